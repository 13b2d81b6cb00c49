// The game's network messages: their sizes, the first byte of each reliable
// message, and the snapshot records the server keeps for each client.
#pragma once

#include "kalib/BitMsg.h"
#include "vesk/EntitySlots.h"

// One bit per entity number.
const int ENTITY_PVS_SIZE = (MAX_GENTITIES + 31) >> 5;
// Bytes of one entity's state in a snapshot.
const int MAX_ENTITY_STATE_SIZE = 512;
// Bytes of a game message built by the game.
const int MAX_GAME_MESSAGE_SIZE = 8192;
// A client's unacknowledged snapshots kept by the server.
const int MAX_PENDING_SNAPSHOTS = 64;

// The game's reliable messages: the first byte of each.
enum gameReliableMessage_t {
	GAME_RELIABLE_MESSAGE_INIT_DECL_REMAP = 0,
	GAME_RELIABLE_MESSAGE_REMAP_DECL = 1,
	GAME_RELIABLE_MESSAGE_SPAWN_PLAYER = 2,
	GAME_RELIABLE_MESSAGE_DELETE_ENT = 3,
	GAME_RELIABLE_MESSAGE_CHAT = 4,
	GAME_RELIABLE_MESSAGE_TCHAT = 5,
	GAME_RELIABLE_MESSAGE_SOUND_EVENT = 6,
	GAME_RELIABLE_MESSAGE_SOUND_INDEX = 7,
	GAME_RELIABLE_MESSAGE_DB = 8,
	GAME_RELIABLE_MESSAGE_KILL = 9,
	GAME_RELIABLE_MESSAGE_DROPWEAPON = 10,
	GAME_RELIABLE_MESSAGE_RESTART = 11,
	GAME_RELIABLE_MESSAGE_SERVERINFO = 12,
	GAME_RELIABLE_MESSAGE_TOURNEYLINE = 13,
	GAME_RELIABLE_MESSAGE_CALLVOTE = 14,
	GAME_RELIABLE_MESSAGE_CASTVOTE = 15,
	GAME_RELIABLE_MESSAGE_STARTVOTE = 16,
	GAME_RELIABLE_MESSAGE_UPDATEVOTE = 17,
	GAME_RELIABLE_MESSAGE_PORTALSTATES = 18,
	GAME_RELIABLE_MESSAGE_PORTAL = 19,
	GAME_RELIABLE_MESSAGE_VCHAT = 20,
	GAME_RELIABLE_MESSAGE_STARTSTATE = 21,
	GAME_RELIABLE_MESSAGE_MENU = 22,
	GAME_RELIABLE_MESSAGE_WARMUPTIME = 23,
	GAME_RELIABLE_MESSAGE_EVENT = 24,
};

// A game message written into the buffer from its start.
inline void InitMessage(kaBitMsg &msg, byte *buffer, int size) {
	msg.Init(buffer, size);
	msg.ResetWrite();
	msg.ResetRead();
}

// An entity's state as last written for one client: the base of the next
// delta. Entity number ENTITYNUM_NONE holds the player and game state.
struct entityState_s {
	int entityNumber;
	kaBitMsg state;
	byte stateBuf[MAX_ENTITY_STATE_SIZE];
	entityState_s *next;
};

// One snapshot written for (or read by) a client, until it is applied or
// dropped.
struct snapshot_s {
	int sequence;
	entityState_s *firstEntityState;
	int pvs[ENTITY_PVS_SIZE];
	snapshot_s *next;
};
