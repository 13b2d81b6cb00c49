// kaAsyncServer: the engine's multiplayer server, the one static object
// kaAsyncNetwork::server. It owns one UDP port, the table of connection
// challenges, 32 client slots each with its message channel, a ring of user
// commands per slot and the clock of the game frames. The game is reached
// through `game`, the map spawn data through the session.
//
// AsyncServer.cpp holds the life cycle, the map change, the slots and the
// reliable messages sent outside the frame; AsyncServerRequests.cpp the
// connectionless requests; AsyncServerFrame.cpp the frame, the snapshots and
// the intake of the clients' messages.
//
// Everything a remote peer sends is read with bounds: strings with their
// maximum length, lists with a count limit and an end-of-data test, and
// numbers that index a table are checked before use.
#pragma once

#include "framework/UsercmdGen.h"
#include "framework/async/MsgChannel.h"
#include "framework/async/Port.h"
#include "kalib/Dict.h"

class kaCVar;

const int MAX_ASYNC_CLIENTS = 32;
const int MAX_CHALLENGES = 1024;
const int MAX_CHALLENGES_PER_ADDRESS = MAX_CHALLENGES / 16;  // one host's share of the table
const int CHALLENGE_CONNECTING_TIME = 30000;  // server ms a pure exchange keeps its challenge
const int USERCMD_BACKUP = 256;  // frames of user commands per slot, by frame AND 255
const int KA_MAP_LOAD = -2;      // the game-init identifier of a client still loading
const int SERVER_GUID_SIZE = 12;

// Ordered: a test for a connected client asks for at least SCS_ACCEPTED.
enum clientSlotState_t {
	SCS_UNUSED,
	SCS_DROPPED,   // its channel flushes pending reliable messages until the zombie time-out
	SCS_PUREWAIT,  // waiting for the client's reliable pure reply
	SCS_ACCEPTED,  // game init sent
	SCS_PLAYING,   // receives snapshots
};

enum challengeState_t {
	CHALLENGE_NONE,
	CHALLENGE_OK,        // answered; a connect may proceed
	CHALLENGE_PUREWAIT,  // the pure list was sent; waiting for "pureClient"
	CHALLENGE_PUREOK,    // the checksums matched
};

enum serverReliable_t {
	SERVER_RELIABLE_PURE,
	SERVER_RELIABLE_RELOAD,
	SERVER_RELIABLE_CLIENTINFO,
	SERVER_RELIABLE_SYNCEDCVARS,
	SERVER_RELIABLE_PRINT,
	SERVER_RELIABLE_DISCONNECT,
	SERVER_RELIABLE_APPLYSNAPSHOT,
	SERVER_RELIABLE_GAME,
	SERVER_RELIABLE_ENTERGAME,
};

enum serverUnreliable_t {
	SERVER_UNRELIABLE_EMPTY,
	SERVER_UNRELIABLE_PING,
	SERVER_UNRELIABLE_GAMEINIT,
	SERVER_UNRELIABLE_SNAPSHOT,
};

enum clientReliable_t {
	CLIENT_RELIABLE_PURE,
	CLIENT_RELIABLE_CLIENTINFO,
	CLIENT_RELIABLE_PRINT,
	CLIENT_RELIABLE_DISCONNECT,
	CLIENT_RELIABLE_GAME,  // and every higher number
};

enum clientUnreliable_t {
	CLIENT_UNRELIABLE_EMPTY,
	CLIENT_UNRELIABLE_PINGRESPONSE,
	CLIENT_UNRELIABLE_USERCMD,
};

// The opcodes of a connectionless "print".
enum serverPrint_t {
	SERVER_PRINT_TEXT,
	SERVER_PRINT_PROTOCOL,
	SERVER_PRINT_RCON,
	SERVER_PRINT_GAMEDENY,  // followed by the game's answer code
	SERVER_PRINT_BADCHALLENGE,
};

enum serverDownload_t {
	SERVER_DL_REDIRECT = 1,
	SERVER_DL_LIST = 2,
	SERVER_DL_NONE = 3,
};

enum serverPak_t {
	SERVER_PAK_NO,
	SERVER_PAK_YES,
	SERVER_PAK_END,
};

struct challengeEntry_t {
	netadr_t address;
	int clientId;
	int challenge;
	int time;      // server time of creation; the oldest entry is reused
	int pingTime;  // server time the response was sent
	bool connected;
	challengeState_t pureState;
	char guid[SERVER_GUID_SIZE];
};

struct clientSlot_t {
	int clientId;  // the client's choice; with the address it matches packets to the slot
	clientSlotState_t state;
	int prediction;
	int aheadTime;  // how far the client's game time runs ahead of the server's
	int rate;       // asked for, bytes per second
	int ping;
	int gameInitSequence;  // channel sequence of the last game init, -1 none
	int gameFrame;         // of the newest user command received
	int gameTime;
	kaMsgChannel channel;
	int lastConnectTime;
	int lastEmptyTime;  // real time
	int lastPingTime;   // real time
	int lastSnapshotTime;
	int lastPacketTime;
	int lastInputTime;
	int snapshotSequence;
	int ackSnapshotSequence;
	int duplicatedUsercmds;
	char guid[SERVER_GUID_SIZE];
};

// When each of the last senders was last let through, so that what a sender
// provokes (a refusal in the log, an answer) happens at most once per
// period. The table is fixed; a new sender takes the stalest entry.
class kaSenderThrottle {
public:
	kaSenderThrottle();
	void Clear();
	// True, and the sender's time renewed, when it was not let through for
	// this kind of thing in the last period ms.
	bool Allow(const netadr_t &from, int kind, int now, int period);
	// Whether the sender was let through or noted within the last period ms.
	bool Recent(const netadr_t &from, int kind, int now, int period) const;
	void Note(const netadr_t &from, int kind, int now);
	// As Allow, counting what the sender was held back for: when it is let
	// through, leftOut is how often it was held back since the last time.
	bool AllowCounted(const netadr_t &from, int kind, int now, int period, int &leftOut);

private:
	static const int NUM_SENDERS = 64;
	int Find(const netadr_t &from, int kind) const;
	struct sender_t {
		netadr_t address;
		int kind;
		int time;
		bool used;
		int heldBack;  // times held back by AllowCounted since let through
	};
	sender_t senders[NUM_SENDERS];
};

class kaAsyncServer {
public:
	kaAsyncServer();

	// ---- life cycle (AsyncServer.cpp)
	// True when the port is open (or was already).
	bool InitPort();
	void ClosePort();
	// Starts the server and runs the first map change.
	void Spawn();
	// Stops the server.
	void Kill();
	// Loads the map the server info names.
	void ExecuteMapChange();
	int GetPort() const { return serverPort.GetPort(); }
	netadr_t GetBoundAdr() const { return serverPort.GetAdr(); }
	bool IsActive() const { return active; }

	// ---- slots
	void ClearClient(int clientNum);
	void InitClient(int clientNum, int clientId, int clientRate);
	void InitLocalClient(int clientNum);
	void BeginLocalClient();
	// reason: a text or a "#str_" key of the language table.
	void DropClient(int clientNum, const char *reason);
	void SendGameInitToClient(int clientNum);
	bool SendReliablePureToClient(int clientNum);
	bool IsClientInGame(int clientNum) const;
	// 99999 for a slot that is not connected.
	int GetClientPing(int clientNum) const;
	int GetClientPrediction(int clientNum) const;
	int GetClientTimeSinceLastPacket(int clientNum) const;
	int GetClientTimeSinceLastInput(int clientNum) const;
	// -1 (rates) or 0 (ratios) for a slot that is not connected.
	int GetClientOutgoingRate(int clientNum) const;
	int GetClientIncomingRate(int clientNum) const;
	float GetClientOutgoingCompression(int clientNum) const;
	float GetClientIncomingCompression(int clientNum) const;
	float GetClientIncomingPacketLoss(int clientNum) const;
	int GetNumClients() const;
	int GetNumIdleClients() const;
	int GetOutgoingRate() const;
	int GetIncomingRate() const;
	// Read by tests and the statistics display.
	const clientSlot_t &GetClient(int clientNum) const { return clients[clientNum]; }
	const challengeEntry_t &GetChallenge(int index) const { return challenges[index]; }
	int GetGameInitId() const { return gameInitId; }
	int GetServerId() const { return serverId; }
	int GetServerDataChecksum() const { return serverDataChecksum; }
	int GetGameFrame() const { return gameFrame; }
	const usercmd_t &GetUserCmd(int frame, int clientNum) const {
		return userCmds[frame & (USERCMD_BACKUP - 1)][clientNum];
	}

	// ---- reliable messages
	void SendReliableMessage(int clientNum, const kaBitMsg &msg);
	// clientNum outside 0..31: every playing client.
	void SendReliableGameMessage(int clientNum, const kaBitMsg &msg);
	void SendReliableGameMessageExcluding(int clientNum, const kaBitMsg &msg);
	void LocalClientSendReliableMessage(const kaBitMsg &msg);
	void SendUserInfoBroadcast(int userInfoNum, const kaDict &info, bool sendToAll = false);
	// Sends the slot's user info to every client again.
	void UpdateUI(int clientNum);
	void SendUserInfoToClient(int clientNum, int userInfoNum, const kaDict &info);
	void SendSyncedCvarsBroadcast(const kaDict &cvars);
	void SendSyncedCvarsToClient(int clientNum, const kaDict &cvars);
	void SendPrintBroadcast(const char *string);
	void SendPrintToClient(int clientNum, const char *string);
	void SendApplySnapshotToClient(int clientNum, int sequence);
	void SendEnterGameToClient(int clientNum);
	void PrintLocalServerInfo();

	// ---- connectionless requests (AsyncServerRequests.cpp)
	// msg is positioned after the 16-bit -1.
	void ConnectionlessMessage(const netadr_t from, const kaBitMsg &msg);
	// Reads the port and answers only connectionless packets.
	void ProcessConnectionLessMessages();
	// Announces the server to the master servers.
	void MasterHeartbeat(bool force = false);
	// Remote-console output to the sender of the running command.
	void RemoteConsoleOutput(const char *string);

	// ---- the frame (AsyncServerFrame.cpp)
	void RunFrame();
	// One received packet.
	int ProcessMessage(const netadr_t from, kaBitMsg &msg);
	// Keeps the connections alive while a long load blocks the frames.
	void PacifierUpdate();
	void UpdateAsyncStatsAvg();
	void GetAsyncStatsAvgMsg(kaStr &msg) const;

	// Read directly by the network front, the session and the common frame.
	bool active;
	int localClientNum;  // the listen server's own player, -1 on a dedicated server

private:
	int realTime;
	int serverTime;
	kaPort serverPort;
	int serverId;
	int serverDataChecksum;
	challengeEntry_t challenges[MAX_CHALLENGES];
	clientSlot_t clients[MAX_ASYNC_CLIENTS];
	usercmd_t userCmds[USERCMD_BACKUP][MAX_ASYNC_CLIENTS];
	int gameInitId;
	int gameFrame;
	int gameTime;
	int gameTimeResidual;
	netadr_t rconAddress;
	int nextHeartbeatTime;
	int nextAsyncStatsTime;
	bool serverReloadingEngine;
	bool noRconOutput;

	static const int RATE_HISTORY = 60;
	int stats_outrate[RATE_HISTORY];
	int stats_current;
	int stats_average_sum;
	int stats_max;
	int stats_max_index;

	// What the throttles tell apart: each refusal, and each answer a sender
	// can ask for without a connection.
	enum senderEvent_t {
		REFUSED_RCON_UNSET,
		REFUSED_RCON_PASSWORD,
		REFUSED_TOO_SOON,
		REFUSED_CHALLENGE,
		REFUSED_PROTOCOL,
		REFUSED_DATA,
		REFUSED_GAME,
		REFUSED_FULL,
		REFUSED_PURE,
		REFUSED_MESSAGE,
		REFUSED_USERINFO,
		REFUSED_TINY,
		ANSWERED_INFO,
		ANSWERED_DISCONNECT,
		FAILED_RCON,
		LOGGED_CHALLENGE,
	};

	unsigned int challengeSeed;  // for unguessable challenges
	kaSenderThrottle refusalLog;  // refusals printed
	kaSenderThrottle answers;     // rcon guesses, info and disconnect answers
	kaSenderThrottle requestLog;  // connectionless requests printed

	// ---- AsyncServer.cpp
	// The reliable send rule: never to the local player; a full queue drops the client.
	void SendReliable(int clientNum, const kaBitMsg &msg);
	void SendReliableToConnected(const kaBitMsg &msg, int except = -1);
	// To the playing slots (only: that one alone when not -1), as a game message.
	void SendGameMessage(const kaBitMsg &msg, int only, int except);
	void ClearUserCmds();
	kaDict &SessionUserInfo(int clientNum);
	// The slot's user-info name, safe to put into a command line.
	kaStr ClientName(int clientNum) const;

	// ---- AsyncServerRequests.cpp
	void ProcessGetInfoMessage(const netadr_t from, const kaBitMsg &msg);
	void ProcessRemoteConsoleMessage(const netadr_t from, const kaBitMsg &msg);
	void ProcessChallengeMessage(const netadr_t from, const kaBitMsg &msg);
	bool ChallengeInUse(const challengeEntry_t &c) const;
	int ChallengeToReuse(const netadr_t from) const;
	void ProcessConnectMessage(const netadr_t from, const kaBitMsg &msg);
	void ProcessPureMessage(const netadr_t from, const kaBitMsg &msg);
	void ProcessDownloadRequestMessage(const netadr_t from, const kaBitMsg &msg);
	int ValidateChallenge(const netadr_t from, int challenge, int clientId);
	bool SendPureServerMessage(const netadr_t to);
	// clientNum names the sender when from is null.
	bool VerifyChecksumMessage(int clientNum, const netadr_t *from, const kaBitMsg &msg, kaStr &reply);
	void PrintOOB(const netadr_t to, int opcode, const char *string);
	// A refusal: answered, and printed at most once per sender and period.
	// Each refusal kind is its own: every kind is printed once per sender and period.
	static const int REFUSAL_LOG_PERIOD = 10000;
	static const int REQUEST_LOG_PERIOD = 1000;
	void Refuse(const netadr_t to, int kind, int opcode, const char *answer, const char *logged);
	void LogRefusal(const netadr_t from, int kind, const char *logged);
	void LogChallenge(const netadr_t from, int challenge);
	int NewChallenge();
	void SendConnectionless(const netadr_t to, const kaBitMsg &msg);
	static void RConRedirect(const char *string);

	// ---- AsyncServerFrame.cpp
	int UpdateTime(int clamp);
	void ProcessUnreliableClientMessage(int clientNum, const kaBitMsg &msg);
	void ProcessReliableClientMessages(int clientNum);
	void ProcessReliablePure(int clientNum, const kaBitMsg &msg);
	void ReadUserCmds(int clientNum, const kaBitMsg &msg);
	bool SendEmptyToClient(int clientNum, bool force = false);
	bool SendPingToClient(int clientNum);
	bool SendSnapshotToClient(int clientNum);
	void WriteRelayedUserCmds(int clientNum, kaBitMsg &msg, const byte clientInPVS[4]);
	void DuplicateUsercmds(int frame, int time);
	void LocalClientInput();
	void CheckClientTimeouts();
	void UpdateIdleFlag();
	void SendPendingOrEmpty(int clientNum, bool force);
	void ReadPort(bool connectionlessOnly);
	// The unreliable message header: the game-init identifier and the type.
	void BeginUnreliable(kaBitMsg &msg, int type) const;
};
