// kaAsyncNetwork: the engine's networking in one place. A static class that
// owns the one network server and the one network client, the network
// console variables and commands, the master-server addresses, the bit
// coding of user commands shared by client and server, and the frame the
// common object runs.
#pragma once

#include "framework/UsercmdGen.h"
#include "framework/async/AsyncClient.h"
#include "framework/async/AsyncServer.h"
#include "kalib/BitMsg.h"
#include "kalib/services/CVarSystem.h"

// The UDP game protocol: major version in the high 16 bits, minor in the low.
const int ASYNC_PROTOCOL_MAJOR = 1;
const int ASYNC_PROTOCOL_MINOR = 42;
const int ASYNC_PROTOCOL_VERSION = (ASYNC_PROTOCOL_MAJOR << 16) + ASYNC_PROTOCOL_MINOR;

const int PORT_SERVER = 27666;     // a server address without a port
const int NUM_SERVER_PORTS = 8;    // the LAN scan asks PORT_SERVER and the next seven
const int PORT_MASTER = 27650;     // a master address without a port
const int MAX_MASTER_SERVERS = 5;  // net_master0 to net_master4

// A connectionless packet starts with this 16-bit value and a command text.
const int CONNECTIONLESS_MESSAGE_ID = -1;

struct masterServer_t {
	kaCVar *var;       // the master's text: host or host:port
	netadr_t address;  // NA_BAD until it resolved
	bool resolved;     // a resolution was tried
};

class kaAsyncNetwork {
public:
	kaAsyncNetwork() = delete;

	// Binds the master records to their variables and registers the commands.
	static void Init();
	// The browser, the client and the server stop and close their ports.
	static void Shutdown();
	// User commands are held back while the console is open; then the
	// client's frame and the server's.
	static void RunFrame();

	// The address of master index, resolved on first use and again after its
	// variable changed; false while it is empty or does not resolve.
	static bool GetMasterAddress(int index, netadr_t &adr);
	// Master 0's address, NA_BAD when it is unset or does not resolve.
	static netadr_t GetMasterAddress();
	static void GetNETServers();

	// Without a base every field at its width; with one the game time in
	// counter coding and each other field as a changed bit and, when it
	// changed, its value.
	static void WriteUserCmdDelta(kaBitMsg &msg, const usercmd_t &cmd, const usercmd_t *base);
	// The command is cleared first, so that fields not sent are 0. A message
	// that runs out reads -1 into the fields: the caller tests what is left.
	static void ReadUserCmdDelta(const kaBitMsg &msg, usercmd_t &cmd, const usercmd_t *base);
	// When no newer command came for the frame: the previous one again with
	// this frame and time, losing the attack button and half its large moves
	// once it has been repeated 25 times. False when current is newer.
	static bool DuplicateUsercmd(const usercmd_t &previousUserCmd, usercmd_t &currentUserCmd, int frame, int time);
	// Buttons, moves or view angles differ (mouse deltas and times do not count).
	static bool UsercmdInputChanged(const usercmd_t &previousUserCmd, const usercmd_t &currentUserCmd);
	// What a predicted game frame asks of the session: "game_startmenu"
	// (any case) shows the game's start menu; other texts are ignored.
	static void ExecuteSessionCommand(const char *sessCmd);
	// Sets from the dictionary only the variables of the kind the server may
	// set (user info, or synced settings), never one that is read-only or
	// set at start-up alone; the other keys are passed over in silence.
	static void SetFlaggedCVarsFromDict(const kaDict &dict, int flag);

	static kaAsyncServer server;
	static kaAsyncClient client;

	static kaCVar verbose;
	static kaCVar allowCheats;
	static kaCVar serverDedicated;
	static kaCVar serverSnapshotDelay;
	static kaCVar serverMaxClientRate;
	static kaCVar clientMaxRate;
	static kaCVar serverMaxUsercmdRelay;
	static kaCVar serverZombieTimeout;
	static kaCVar serverClientTimeout;
	static kaCVar clientServerTimeout;
	static kaCVar serverDrawClient;
	static kaCVar serverRemoteConsolePassword;
	static kaCVar clientPrediction;
	static kaCVar clientMaxPrediction;
	static kaCVar clientUsercmdBackup;
	static kaCVar clientRemoteConsoleAddress;
	static kaCVar clientRemoteConsolePassword;
	static kaCVar master0;
	static kaCVar master1;
	static kaCVar master2;
	static kaCVar master3;
	static kaCVar master4;
	static kaCVar LANServer;
	static kaCVar serverReloadEngine;
	static kaCVar idleServer;
	static kaCVar clientDownload;

private:
	static masterServer_t masters[MAX_MASTER_SERVERS];

	static void ResolveMaster(int index);

	static void SpawnServer_f(const kaCmdArgs &args);
	static void NextMap_f(const kaCmdArgs &args);
	static void Connect_f(const kaCmdArgs &args);
	static void Reconnect_f(const kaCmdArgs &args);
	static void GetServerInfo_f(const kaCmdArgs &args);
	static void GetLANServers_f(const kaCmdArgs &args);
	static void ListServers_f(const kaCmdArgs &args);
	static void RemoteConsole_f(const kaCmdArgs &args);
	static void Heartbeat_f(const kaCmdArgs &args);
	static void Kick_f(const kaCmdArgs &args);
	static void CheckNewVersion_f(const kaCmdArgs &args);
	static void UpdateUI_f(const kaCmdArgs &args);
};
