// The game as the engine reaches it: start-up and shut-down, the clients'
// and the server's information, loading and unloading a map step by step,
// the game tic and the drawing of a client's view, the menu hooks, the media
// a spawn dictionary names, and the clocks of the two time groups. The game
// object of vesk/ stands behind the pointer; a program that links the engine
// without the game has one without a map behind it, never a null pointer.
#pragma once

class kaBitMsg;
class kaCmdArgs;
class kaDict;
class kaFile;
class kaRenderWorld;
class kaSoundWorld;
class kaUserInterface;
struct usercmd_t;

// What a game tic hands back to the session.
struct gameFrameResult_t {
	char sessionCommand[1024];  // "" or the level change map logic asked for
	int consistencyHash;
	int health;     // the local player's, single player only
	int heartRate;
	int stamina;
	int combat;     // 0 to 100, from the time since the player last took or dealt damage
	bool syncNextGameFrame;  // a cinematic was skipped: run the next tic at once
};

// What the game made of the Escape key.
enum escReply_t {
	ESC_IGNORE = 0,  // the game used it (a cinematic skipped, a GUI closed)
	ESC_MAIN = 1,    // the session opens the main menu
	ESC_GUI = 2,     // the session shows the GUI handed back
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

	// Starts a map: mapName with ".map", the map's worlds, the network role
	// and the random seed. Loads the map, the collision map and the map's
	// scripts and spawns the world entity; the pump spawns the rest.
	virtual void InitFromNewMap(const char *mapName, kaRenderWorld *renderWorld, kaSoundWorld *soundWorld,
		bool isServer, bool isClient, int randomSeed) = 0;
	// Spawns the next batch of map entities, or finishes the map; true while
	// more calls are needed. One call per frontend frame.
	virtual bool InitFromNewMapPump() = 0;
	// Restores a game from a save file; false when it cannot (the session
	// then starts the map anew).
	virtual bool InitFromSaveGame(const char *mapName, kaRenderWorld *renderWorld, kaSoundWorld *soundWorld,
		kaFile *saveGameFile) = 0;
	// Rebuilds the visuals of up to budget restored entities; true while some remain.
	virtual bool RestoreVisualsStep(int budget) = 0;
	virtual void SaveGame(kaFile *saveGameFile) = 0;
	// Ends the running map: entities, scripts, the clip world.
	virtual void MapShutdown() = 0;
	// The player of the client, after the map is populated.
	virtual void SpawnPlayer(int clientNum) = 0;

	// One game tic (or a skipped cinematic's run of them) with every
	// client's user command.
	virtual gameFrameResult_t RunFrame(const usercmd_t *clientCmds) = 0;
	// Draws the client's view; false when there is none.
	virtual bool Draw(int clientNum) = 0;
	virtual escReply_t HandleESC(kaUserInterface **gui) = 0;
	// The network game's menu; null in single player.
	virtual kaUserInterface *StartMenu() = 0;
	// The game's answer to a command of a GUI it drives; null closes it.
	virtual const char *HandleGuiCommands(const char *menuCommand) = 0;
	// Sees every main-menu command word first.
	virtual void HandleMainMenuCommands(const char *menuCommand, kaUserInterface *gui) = 0;
	// True while a screen of the game's own (the player's open PDA) takes
	// the mouse as its cursor: the host then hands on the motion as a
	// cursor's, as it does for the session's GUIs, not as looking.
	virtual bool GuiTakesMouse() const { return false; }
	// May replace the name of the map's loading GUI (1024 characters); the
	// game keeps the session's choice unless it overrides this.
	virtual void GetMapLoadingGUI(char gui[1024]) { (void)gui; }

	// ---- the network server's side. The defaults are a game without
	// network play: every client is let in and gets an empty snapshot.
	// The game type to use for the map (a 1024-character buffer).
	virtual void GetBestGameType(const char *map, const char *gameType, char buf[1024]);
	// The text of the client's statistics (len bytes with its NUL).
	virtual void GetClientStats(int clientNum, char *data, const int len) {
		(void)clientNum;
		if (len > 0) {
			data[0] = '\0';
		}
	}
	// Moves the client's player to the team; -1 makes it a spectator.
	virtual void SwitchTeam(int clientNum, int team) { (void)clientNum, (void)team; }
	// 0 lets the client in; any other answer refuses it (1: a wrong
	// password) with the reason written (1024 characters).
	virtual int ServerAllowClient(int numClients, const char *IP, const char *guid, const char *password,
		char reason[1024]) {
		(void)numClients, (void)IP, (void)guid, (void)password;
		reason[0] = '\0';
		return 0;
	}
	virtual void ServerClientConnect(int clientNum, const char *guid) { (void)clientNum, (void)guid; }
	virtual void ServerClientBegin(int clientNum) { (void)clientNum; }
	virtual void ServerClientDisconnect(int clientNum) { (void)clientNum; }
	// Queues the game's reliable start-up messages for the client.
	virtual void ServerWriteInitialReliableMessages(int clientNum) { (void)clientNum; }
	// Writes the client's snapshot and marks in clientInPVS (numPVSClients
	// bits) the slots the client can see.
	virtual void ServerWriteSnapshot(int clientNum, int sequence, kaBitMsg &msg, unsigned char *clientInPVS,
		int numPVSClients) {
		(void)clientNum, (void)sequence, (void)msg, (void)clientInPVS, (void)numPVSClients;
	}
	// Whether the snapshot the client acknowledged was applied.
	virtual bool ServerApplySnapshot(int clientNum, int sequence) { (void)clientNum, (void)sequence; return false; }
	virtual void ServerProcessReliableMessage(int clientNum, const kaBitMsg &msg) { (void)clientNum, (void)msg; }
	// Whether downloads are offered for the ";"-joined pak names; the answer
	// (1024 characters) is ";"-separated: a type (1 redirect, 2 list) and
	// one URL, or one URL per pak entry.
	virtual bool DownloadRequest(const char *IP, const char *guid, const char *paks, char urls[1024]) {
		(void)IP, (void)guid, (void)paks;
		urls[0] = '\0';
		return false;
	}
	// Limits how often the local player's user info may change.
	virtual void ThrottleUserInfo() {}

	// ---- a network client's game
	// Reads the game's part of a snapshot from the server.
	virtual void ClientReadSnapshot(int clientNum, int sequence, int gameFrame, int gameTime, int dupeUsercmds,
		int aheadOfServer, const kaBitMsg &msg) {
		(void)clientNum, (void)sequence, (void)gameFrame, (void)gameTime, (void)dupeUsercmds, (void)aheadOfServer,
			(void)msg;
	}
	// Applies the stored snapshot the server acknowledged; false when it cannot.
	virtual bool ClientApplySnapshot(int clientNum, int sequence) { (void)clientNum, (void)sequence; return true; }
	// A reliable game message from the server, positioned after the engine's id byte.
	virtual void ClientProcessReliableMessage(int clientNum, const kaBitMsg &msg) { (void)clientNum, (void)msg; }
	// One predicted game frame with the 32 players' commands of the frame.
	virtual gameFrameResult_t ClientPrediction(int clientNum, const usercmd_t *clientCmds, bool lastPredictFrame) {
		(void)clientNum, (void)clientCmds, (void)lastPredictFrame;
		gameFrameResult_t result = {};
		return result;
	}

	// The game's part of "reloadImages" and "vid_restart", with the command's
	// arguments, before the renderer reloads its own.
	virtual void ReloadImages(const kaCmdArgs &args) = 0;

	// Loads what the spawn dictionary names (models, sounds, GUIs, materials,
	// effects, ...); a null dictionary ends a content build.
	virtual void CacheDictionaryMedia(const kaDict *dict) = 0;

	// The engine's tic rate changed: the game's exact tic length follows it
	// (a rate of 0 or less counts as 60). Called before Init too.
	virtual void SetUsercmdRate(int rate) = 0;

	// Makes the clock of the time group current (0 the first, any other the second).
	virtual void SelectTimeGroup(int timeGroup) = 0;
	// The current time of the group's clock, milliseconds.
	virtual int GetTimeGroupTime(int timeGroup) = 0;
};

inline void kaGame::GetBestGameType(const char *map, const char *gameType, char buf[1024]) {
	(void)map;
	int i = 0;
	for (; gameType[i] && i < 1023; i++) {
		buf[i] = gameType[i];
	}
	buf[i] = '\0';
}

extern kaGame *game;
