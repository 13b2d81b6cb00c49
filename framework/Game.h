// The game as the engine reaches it: start-up and shut-down, the clients'
// and the server's information, the media a spawn dictionary names, and the
// clocks of the two time groups. The game object of vesk/ stands behind the
// pointer; it is null only in programs that link the engine without the game.
#pragma once

class kaDict;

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

	// Makes the clock of the time group current (0 the first, any other the second).
	virtual void SelectTimeGroup(int timeGroup) = 0;
	// The current time of the group's clock, milliseconds.
	virtual int GetTimeGroupTime(int timeGroup) = 0;
};

extern kaGame *game;
