// The game module's entry: the record of services the engine hands it and
// the record it hands back.
#pragma once

class kaAASFileManager;
class kaCVarSystem;
class kaCmdSystem;
class kaCollisionModelManager;
class kaCommon;
class kaDeclManager;
class kaFileSystem;
class kaGame;
class kaGameEdit;
class kaNetworkSystem;
class kaRenderModelManager;
class kaRenderSystem;
class kaSoundSystem;
class kaSys;
class kaUserInterfaceManager;

// The record the engine hands the game module (version 9): the engine's
// services, one pointer each.
struct gameImport_t {
	int version;
	kaSys *sys;
	kaCommon *common;
	kaCmdSystem *cmdSystem;
	kaCVarSystem *cvarSystem;
	kaFileSystem *fileSystem;
	kaNetworkSystem *networkSystem;
	kaRenderSystem *renderSystem;
	kaSoundSystem *soundSystem;
	kaRenderModelManager *renderModelManager;
	kaUserInterfaceManager *uiManager;
	kaDeclManager *declManager;
	kaAASFileManager *AASFileManager;
	kaCollisionModelManager *collisionModelManager;
};

// What the game module hands back.
struct gameExport_t {
	int version;
	kaGame *game;
	kaGameEdit *gameEdit;
};

const int GAME_API_VERSION = 9;

extern gameExport_t gameExport;
gameExport_t *GetGameAPI(gameImport_t *import);
// The same without an import record: the library's pointers and the export
// record from the game's own; answers the interface version.
int TestGameAPI();
