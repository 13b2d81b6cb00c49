// The game as the engine reaches it: start-up and shut-down, the clients'
// and the server's information, the media a spawn dictionary names, and the
// clocks of the two time groups. The game object of vesk/ stands behind the
// pointer; it is null only in programs that link the engine without the game.
#pragma once

#include "framework/UsercmdGen.h"

class kaDict;
class kaFile;
class kaRenderWorld;
class kaSoundWorld;
class kaUserInterface;

// What one game tic hands back to the session.
struct gameFrameResult_t {
	// A session command ("map <name>", "devmap <name>", "died",
	// "disconnect") or empty.
	char sessionCommand[1024];
	int consistencyHash;  // equal commands from an equal spawn give equal hashes
	int health, heartRate, stamina, combat;
	bool syncNextGameFrame;  // the session runs exactly one tic next frame
};

// What the game does with the Escape key.
enum escReply_t {
	ESC_IGNORE = 0,  // the game used it
	ESC_MAIN = 1,    // the session opens the main menu
	ESC_GUI = 2,     // the session shows the GUI the game returned
};

class kaGame {
public:
	virtual ~kaGame() {}

	// Once, at the engine's game start-up step: the game's declaration types
	// and folders, its classes and events, and the compiled script program.
	virtual void Init() = 0;
	// Once, at engine shut-down.
	virtual void Shutdown() = 0;

	virtual void SetLocalClient(int clientNum) = 0;
	// Stores a client's user info; the corrected copy when the game changed
	// it (with canModify), else null and the engine keeps what it sent.
	virtual const kaDict *SetUserInfo(int clientNum, const kaDict &userInfo, bool isClient, bool canModify) = 0;
	// Null unless the client has a player.
	virtual const kaDict *GetUserInfo(int clientNum) = 0;
	virtual void SetServerInfo(const kaDict &serverInfo) = 0;
	// The player state a client carries from map to map.
	virtual const kaDict &GetPersistentPlayerInfo(int clientNum) = 0;
	virtual void SetPersistentPlayerInfo(int clientNum, const kaDict &playerInfo) = 0;

	// Loads what the spawn dictionary names (models, sounds, GUIs, materials,
	// effects, ...); a null dictionary ends a content build.
	virtual void CacheDictionaryMedia(const kaDict *dict) = 0;

	// The map and its frames as the session drives them. Until the game
	// loads maps these answer as a game without a map would: nothing is
	// spawned, a tic returns an empty result and there is no view.
	//
	// Loads the map source and starts the stepwise spawning of its entities.
	virtual bool InitFromNewMap(const char *mapName, kaRenderWorld *renderWorld, kaSoundWorld *soundWorld,
		bool isServer, bool isClient, int randSeed) {
		(void)mapName, (void)renderWorld, (void)soundWorld, (void)isServer, (void)isClient, (void)randSeed;
		return true;
	}
	// Spawns the next slice of entities; true while more calls are needed.
	virtual bool InitFromNewMapPump() { return false; }
	// Restores the game from the save file after the session's header.
	virtual bool InitFromSaveGame(const char *mapName, kaRenderWorld *renderWorld, kaSoundWorld *soundWorld,
		kaFile *saveGameFile) {
		(void)mapName, (void)renderWorld, (void)soundWorld, (void)saveGameFile;
		return false;
	}
	// Rebuilds the visuals of up to budget restored entities; true while
	// some remain.
	virtual bool RestoreVisualsStep(int budget) { (void)budget; return false; }
	// Writes the game's state after the session's header.
	virtual void SaveGame(kaFile *saveGameFile) { (void)saveGameFile; }
	virtual void MapShutdown() {}
	virtual void SpawnPlayer(int clientNum) { (void)clientNum; }
	// One tic with the user commands of every client.
	virtual gameFrameResult_t RunFrame(const usercmd_t *clientCmds) {
		(void)clientCmds;
		return gameFrameResult_t();
	}
	// Draws the client's view; false when there is none.
	virtual bool Draw(int clientNum) { (void)clientNum; return false; }
	virtual escReply_t HandleESC(kaUserInterface **gui) { (void)gui; return ESC_MAIN; }
	// The answer to the text of a GUI the game drives: null closes the menu.
	virtual const char *HandleGuiCommands(const char *menuCommand) { (void)menuCommand; return nullptr; }
	// Sees every word of the main menu's commands first.
	virtual void HandleMainMenuCommands(const char *menuCommand, kaUserInterface *gui) {
		(void)menuCommand, (void)gui;
	}
	// May replace the loading GUI's name (1024 characters).
	virtual void GetMapLoadingGUI(char gui[1024]) { (void)gui; }

	// Makes the clock of the time group current (0 the first, any other the second).
	virtual void SelectTimeGroup(int timeGroup) = 0;
	// The current time of the group's clock, milliseconds.
	virtual int GetTimeGroupTime(int timeGroup) = 0;
};

extern kaGame *game;
