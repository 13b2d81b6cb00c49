// The server's connectionless requests: info, remote console, challenge,
// connect with its checks, the pure-pak exchange, download requests, and the
// heartbeats to the master servers.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "framework/async/AsyncNetwork.h"
#include "framework/async/AsyncServer.h"
#include "framework/services/Game.h"
#include "framework/session/SessionLocal.h"
#include "kalib/containers/List.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"
#include "kalib/services/Sys.h"

namespace {

// a reconnect within this much server time of the last one is ignored
const int RECONNECT_DELAY = 2000;
// after a wrong remote-console password the sender waits this long
const int RCON_RETRY_DELAY = 1000;
// the answers a sender can ask without a connection come this often
const int INFO_ANSWER_PERIOD = 100;
// Added to serverTime once a round of heartbeats goes out, so an unforced round comes at most once
// per this much server time.
const int HEARTBEAT_PERIOD = 300000;
// Size of the buffer that collects console output while a remote command runs. What gathers in it
// is sent as one print message, so it has to leave room in MAX_MESSAGE_SIZE for the message id,
// the word "print" and the opcode.
const int RCON_BUFFER = 952;
// characters of a player's name in an info answer: 32 of them and the
// server info fit one message
const int MAX_INFO_NAME = 64;

// Stricter than Sys_CompareNetAdrBase alone, which leaves the port out. A challenge is honoured
// only from the exact port it was recorded for, while slots and table shares are matched on the
// base address.
bool SameAddress(const netadr_t &a, const netadr_t &b) {
	return Sys_CompareNetAdrBase(a, b) && a.port == b.port;
}

}  // namespace

void kaAsyncServer::SendConnectionless(const netadr_t to, const kaBitMsg &msg) {
	serverPort.SendPacket(to, msg.GetData(), msg.GetSize());
}

// Layout of a print message: the connectionless id as a short, "print", the opcode, then the text.
// The game's denial in ProcessConnectMessage carries one more int before its text, so it is built
// there by hand.
void kaAsyncServer::PrintOOB(const netadr_t to, int opcode, const char *string) {
	byte buffer[MAX_MESSAGE_SIZE];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	msg.WriteShort(CONNECTIONLESS_MESSAGE_ID);
	msg.WriteString("print");
	msg.WriteInt(opcode);
	msg.WriteString(string);
	SendConnectionless(to, msg);
}

// The limit is per address and kind and runs on realTime, so one kind of refusal does not hide
// another from the same sender.
void kaAsyncServer::LogRefusal(const netadr_t from, int kind, const char *logged) {
	if (refusalLog.Allow(from, kind, realTime, REFUSAL_LOG_PERIOD)) {
		common->Printf("%s: %s\n", Sys_NetAdrToString(from), logged);
	}
}

// A flood of challenges from one address is a line a second in the log, with
// the count of those it left out.
void kaAsyncServer::LogChallenge(const netadr_t from, int challenge) {
	int leftOut = 0;
	if (!requestLog.AllowCounted(from, LOGGED_CHALLENGE, realTime, REQUEST_LOG_PERIOD, leftOut)) {
		return;
	}
	if (leftOut > 0) {
		common->Printf("sending challenge 0x%x to %s (%d more challenges from it left out of the log)\n",
			unsigned(challenge), Sys_NetAdrToString(from), leftOut);
	} else {
		common->Printf("sending challenge 0x%x to %s\n", unsigned(challenge), Sys_NetAdrToString(from));
	}
}

// The answer goes out each time; just the log line is rate limited. The answer may be a "#str_"
// id, while the logged text is plain words.
void kaAsyncServer::Refuse(const netadr_t to, int kind, int opcode, const char *answer, const char *logged) {
	PrintOOB(to, opcode, answer);
	LogRefusal(to, kind, logged);
}

// Reads the command word, which leaves msg at the first field of that command for the handler.
// Names match without regard to case, and an unknown command gets no answer.
void kaAsyncServer::ConnectionlessMessage(const netadr_t from, const kaBitMsg &msg) {
	char command[2048];
	msg.ReadString(command, sizeof(command));
	if (!kaStr::Icmp(command, "getInfo")) {
		ProcessGetInfoMessage(from, msg);
		return;
	}
	if (!kaStr::Icmp(command, "rcon")) {
		ProcessRemoteConsoleMessage(from, msg);
		return;
	}
	// The remote console is handled above this test, so it works with no game running. Everything
	// below relies on a running server and is turned down with a text; an info request on an
	// inactive server is dropped silently in its own handler.
	if (!active) {
		PrintOOB(from, SERVER_PRINT_TEXT, "#str_04849");
		return;
	}
	if (!kaStr::Icmp(command, "challenge")) {
		ProcessChallengeMessage(from, msg);
	} else if (!kaStr::Icmp(command, "connect")) {
		ProcessConnectMessage(from, msg);
	} else if (!kaStr::Icmp(command, "pureClient")) {
		ProcessPureMessage(from, msg);
	} else if (!kaStr::Icmp(command, "downloadRequest")) {
		ProcessDownloadRequestMessage(from, msg);
	}
}

void kaAsyncServer::ProcessGetInfoMessage(const netadr_t from, const kaBitMsg &msg) {
	if (!active) {
		return;
	}
	// a short request gets a long answer: a forged sender gets few of them
	if (!answers.Allow(from, ANSWERED_INFO, realTime, INFO_ANSWER_PERIOD)) {
		return;
	}
	common->DPrintf("Sending info response to %s\n", Sys_NetAdrToString(from));
	// Sent back unchanged, so the sender can match the answer to its request.
	const int challenge = msg.ReadInt();
	byte buffer[MAX_MESSAGE_SIZE];
	kaBitMsg out;
	out.Init(buffer, sizeof(buffer));
	out.WriteShort(CONNECTIONLESS_MESSAGE_ID);
	out.WriteString("infoResponse");
	out.WriteInt(challenge);
	out.WriteInt(ASYNC_PROTOCOL_VERSION);
	out.WriteDeltaDict(sessLocal.mapSpawnData.serverInfo, nullptr);
	for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
		// Relies on the order of the slot states: whatever sorts below SCS_ACCEPTED is not listed
		// as a player.
		if (clients[i].state < SCS_ACCEPTED) {
			continue;
		}
		// the ping and the name are the clients' say: both held to what fits
		const int ping = clients[i].ping;
		out.WriteByte(i);
		// Held to the range of a signed short, so a ping of 40000 is sent as 32767 instead of
		// wrapping to a negative number.
		out.WriteShort(ping < -32768 ? -32768 : ping > 32767 ? 32767 : ping);
		out.WriteInt(clients[i].channel.GetMaxOutgoingRate());
		out.WriteString(sessLocal.mapSpawnData.userInfo[i].GetString("ui_name", "Player"), MAX_INFO_NAME);
	}
	// Ends the player list. Slot numbers run from 0 to MAX_ASYNC_CLIENTS - 1, so this value cannot
	// be taken for another player.
	out.WriteByte(MAX_ASYNC_CLIENTS);
	out.WriteInt(-1);
	SendConnectionless(from, out);
}

// ------------------------------------------------------------ remote console

void kaAsyncServer::RConRedirect(const char *string) {
	// BeginRedirect is given a plain function without an object, so the call gets back to the
	// server through the global instance.
	kaAsyncNetwork::server.RemoteConsoleOutput(string);
}

// Sends one piece of redirected output to the address stored in rconAddress. Clearing the flag
// tells ProcessRemoteConsoleMessage that the sender has already had an answer.
void kaAsyncServer::RemoteConsoleOutput(const char *string) {
	noRconOutput = false;
	PrintOOB(rconAddress, SERVER_PRINT_RCON, string);
}

void kaAsyncServer::ProcessRemoteConsoleMessage(const netadr_t from, const kaBitMsg &msg) {
	const char *password = kaAsyncNetwork::serverRemoteConsolePassword.GetString();
	// An empty password turns the remote console off. Without this test an empty guess would pass
	// the comparison below.
	if (!password[0]) {
		Refuse(from, REFUSED_RCON_UNSET, SERVER_PRINT_TEXT, "#str_04846", "remote console refused: no password set");
		return;
	}
	// one guess per sender and period; the password is compared exactly
	char given[1024];
	msg.ReadString(given, sizeof(given));
	// For RCON_RETRY_DELAY after a noted failure even the right password is refused, with the same
	// answer as a wrong one, and that attempt is noted as well. The answer therefore does not show
	// whether a guess made too early was right.
	if (answers.Recent(from, FAILED_RCON, realTime, RCON_RETRY_DELAY) || strcmp(given, password) != 0) {
		answers.Note(from, FAILED_RCON, realTime);
		Refuse(from, REFUSED_RCON_PASSWORD, SERVER_PRINT_TEXT, "#str_04847", "remote console refused: wrong password");
		return;
	}
	char command[1024];
	msg.ReadString(command, sizeof(command));
	common->Printf("rcon from %s: %s\n", Sys_NetAdrToString(from), command);
	// Both must be set before the redirect starts: the callback sends to rconAddress and clears
	// noRconOutput.
	rconAddress = from;
	noRconOutput = true;
	char redirect[RCON_BUFFER];
	common->BeginRedirect(redirect, sizeof(redirect), RConRedirect);
	// Run at once, not queued: a queued command would execute after EndRedirect and its output
	// would not reach the sender.
	cmdSystem->BufferCommandText(CMD_EXEC_NOW, command);
	common->EndRedirect();
	// Tested after EndRedirect, so output handed over at the very end counts too. A command that
	// printed nothing is still answered.
	if (noRconOutput) {
		PrintOOB(rconAddress, SERVER_PRINT_RCON, "#str_04848");
	}
}

// ------------------------------------------------------------ challenge and connect

int kaAsyncServer::NewChallenge() {
	// a small generator over the seed drawn at start-up (xorshift)
	unsigned int x = challengeSeed;
	// The three shifts turn a nonzero seed into another nonzero one, while zero would stay zero.
	// From a seed of 1 the steps give 8193, 8193 and 270369. The server time is mixed into the
	// returned value alone and not into the stored seed.
	x ^= x << 13;
	x ^= x >> 17;
	x ^= x << 5;
	challengeSeed = x;
	return int(x ^ unsigned(serverTime));
}

// A challenge a client is connecting or connected with: one in the pure
// exchange (for a while), or one whose client holds a slot.
bool kaAsyncServer::ChallengeInUse(const challengeEntry_t &c) const {
	// The time limit keeps a client that went quiet during the pure exchange from holding its
	// entry for good.
	if ((c.pureState == CHALLENGE_PUREWAIT || c.pureState == CHALLENGE_PUREOK) &&
		serverTime - c.time < CHALLENGE_CONNECTING_TIME) {
		return true;
	}
	if (!c.connected) {
		return false;
	}
	// The connected mark alone is not enough, as the client may have left since. A slot that is
	// not unused must still carry the same client id and base address; the port is not compared.
	for (const clientSlot_t &slot : clients) {
		if (slot.state != SCS_UNUSED && slot.clientId == c.clientId &&
			Sys_CompareNetAdrBase(slot.channel.GetRemoteAddress(), c.address)) {
			return true;
		}
	}
	return false;
}

// The entry a new challenge takes: a flood of requests pushes out neither
// the challenges clients are connecting or connected with, nor, once its
// address holds its share of the table, anyone else's; the oldest entry
// otherwise.
int kaAsyncServer::ChallengeToReuse(const netadr_t from) const {
	// an empty entry counts as older than any: after a map change the
	// server time starts again at that of the empty ones
	const auto age = [&](int j) {
		// Returns a time, so the smaller value is the older entry.
		return challenges[j].pureState == CHALLENGE_NONE ? INT_MIN : challenges[j].time;
	};
	// Three candidates from one pass: own is the oldest entry of this address not in use, free the
	// oldest of anyone's not in use, and oldest the oldest of all, in use or not.
	int own = -1, ownCount = 0, free = -1, oldest = 0;
	for (int j = 0; j < MAX_CHALLENGES; j++) {
		const challengeEntry_t &c = challenges[j];
		const bool inUse = ChallengeInUse(c);
		// Entries in use count towards the address's share but cannot become own. With entries of
		// times 100 (in use), 300 and 500, the count is 3 and own is the one of time 300.
		if (c.pureState != CHALLENGE_NONE && Sys_CompareNetAdrBase(c.address, from)) {
			ownCount++;
			if (!inUse && (own < 0 || age(j) < age(own))) {
				own = j;
			}
		}
		if (!inUse && (free < 0 || age(j) < age(free))) {
			free = j;
		}
		if (age(j) < age(oldest)) {
			oldest = j;
		}
	}
	// An address at its share replaces its own entry. If all of its entries are in use, own is
	// still -1 and the general choice below applies, where an entry in use is taken only when no
	// other is left.
	if (ownCount >= MAX_CHALLENGES_PER_ADDRESS && own >= 0) {
		return own;
	}
	return free >= 0 ? free : oldest;
}

void kaAsyncServer::ProcessChallengeMessage(const netadr_t from, const kaBitMsg &msg) {
	const int clientId = msg.ReadInt();
	int i;
	// A repeated request finds its earlier entry and is given the same challenge again, so
	// resending after a lost answer does not use up another entry.
	for (i = 0; i < MAX_CHALLENGES; i++) {
		const challengeEntry_t &c = challenges[i];
		if (!c.connected && Sys_CompareNetAdrBase(c.address, from) && c.clientId == clientId) {
			break;
		}
	}
	if (i == MAX_CHALLENGES) {
		i = ChallengeToReuse(from);
		challengeEntry_t &c = challenges[i];
		c.address = from;
		c.clientId = clientId;
		c.challenge = NewChallenge();
		c.time = serverTime;
		c.connected = false;
		c.pureState = CHALLENGE_NONE;
		memset(c.guid, 0, sizeof(c.guid));
	}
	challengeEntry_t &c = challenges[i];
	// Renewed on each request, because the ping logged at connect is measured from here. The time
	// that ages the entry stays at its creation.
	c.pingTime = serverTime;
	LogChallenge(from, c.challenge);
	byte buffer[MAX_MESSAGE_SIZE];
	kaBitMsg out;
	out.Init(buffer, sizeof(buffer));
	out.WriteShort(CONNECTIONLESS_MESSAGE_ID);
	out.WriteString("challengeResponse");
	out.WriteInt(c.challenge);
	out.WriteShort(serverId);
	out.WriteString(cvarSystem->GetCVarString("fs_game_base"));
	out.WriteString(cvarSystem->GetCVarString("fs_game"));
	SendConnectionless(from, out);
	// From here on ValidateChallenge accepts the entry. A repeated request also takes an entry
	// back out of the pure exchange, which then starts over at the next connect on a pure server.
	c.pureState = CHALLENGE_OK;
}

// Returns the index of the sender's challenge or -1. The connect, pure and download handlers
// simply return on -1, as logging and any answer have been dealt with here.
int kaAsyncServer::ValidateChallenge(const netadr_t from, int challenge, int clientId) {
	for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
		const clientSlot_t &c = clients[i];
		if (c.state == SCS_UNUSED) {
			continue;
		}
		const netadr_t adr = c.channel.GetRemoteAddress();
		// The same client is one at the same base address with either its client id or its port
		// unchanged. If it last connected at 10000, a request at 11500 is dropped with just a log
		// line, and one at 12000 goes on to the challenge check.
		if (Sys_CompareNetAdrBase(adr, from) && (c.clientId == clientId || adr.port == from.port)) {
			if (serverTime - c.lastConnectTime < RECONNECT_DELAY) {
				LogRefusal(from, REFUSED_TOO_SOON, "reconnect rejected : too soon");
				return -1;
			}
			break;
		}
	}
	for (int i = 0; i < MAX_CHALLENGES; i++) {
		if (SameAddress(challenges[i].address, from) && challenges[i].challenge == challenge &&
			challenges[i].pureState != CHALLENGE_NONE) {
			return i;
		}
	}
	Refuse(from, REFUSED_CHALLENGE, SERVER_PRINT_BADCHALLENGE, "#str_04840", "connection refused: unknown challenge");
	return -1;
}

// On a pure server a client passes through here at least twice when there is a pak list to send.
// The first connect gets the list and leaves the entry in CHALLENGE_PUREWAIT, ProcessPureMessage
// moves it to CHALLENGE_PUREOK, and the next connect is given a slot. The fields must be read in
// the order they were written, so guid and password come after the challenge check.
void kaAsyncServer::ProcessConnectMessage(const netadr_t from, const kaBitMsg &msg) {
	const kaDict &serverInfo = sessLocal.mapSpawnData.serverInfo;
	const int protocol = msg.ReadInt();
	if (protocol != ASYNC_PROTOCOL_VERSION) {
		Refuse(from, REFUSED_PROTOCOL, SERVER_PRINT_PROTOCOL,
			va("server uses protocol %d.%d\n", ASYNC_PROTOCOL_MAJOR, ASYNC_PROTOCOL_MINOR),
			"connection refused: wrong protocol");
		return;
	}
	const int dataChecksum = msg.ReadInt();
	const int challenge = msg.ReadInt();
	const int clientId = msg.ReadShort();
	const int clientRate = msg.ReadInt();
	const bool pure = serverInfo.GetInt("si_pure") != 0;
	// Without pure mode differing data is final. With it the comparison waits until after the pak
	// exchange, further down.
	if (!pure && dataChecksum != serverDataChecksum) {
		Refuse(from, REFUSED_DATA, SERVER_PRINT_TEXT, "#str_04842", "connection refused: different data");
		return;
	}
	const int ichallenge = ValidateChallenge(from, challenge, clientId);
	if (ichallenge == -1) {
		return;
	}
	challengeEntry_t &entry = challenges[ichallenge];
	char guid[SERVER_GUID_SIZE];
	msg.ReadString(guid, sizeof(guid));
	// The client has not yet passed the pak check, so the list is sent again in case the first one
	// was lost.
	if (entry.pureState == CHALLENGE_PUREWAIT) {
		SendPureServerMessage(from);
		return;
	}
	char password[17];
	msg.ReadString(password, sizeof(password));
	int numClients = 0;
	for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
		// Adds 1 for each slot at SCS_PUREWAIT or above, which relies on the order of the states.
		// The game gets the count to decide whether there is room.
		numClients += clients[i].state >= SCS_PUREWAIT;
	}
	char reason[1024];
	reason[0] = '\0';
	const int denied = game->ServerAllowClient(numClients, Sys_NetAdrToString(from), guid, password, reason);
	if (denied) {
		// The game filled this buffer, so its end is fixed before the text is written out as a
		// string.
		reason[sizeof(reason) - 1] = '\0';
		byte buffer[MAX_MESSAGE_SIZE];
		kaBitMsg out;
		out.Init(buffer, sizeof(buffer));
		out.WriteShort(CONNECTIONLESS_MESSAGE_ID);
		out.WriteString("print");
		out.WriteInt(SERVER_PRINT_GAMEDENY);
		out.WriteInt(denied);
		out.WriteString(reason);
		SendConnectionless(from, out);
		if (refusalLog.Allow(from, REFUSED_GAME, realTime, REFUSAL_LOG_PERIOD)) {
			common->DPrintf("game denied connection for %s\n", Sys_NetAdrToString(from));
		}
		return;
	}
	if (pure && entry.pureState != CHALLENGE_PUREOK) {
		// False means there was no pak list to send. The entry then must not enter
		// CHALLENGE_PUREWAIT, since no reply would come to move it on, and the connect continues.
		if (SendPureServerMessage(from)) {
			entry.pureState = CHALLENGE_PUREWAIT;
			return;
		}
	}
	if (pure && dataChecksum != serverDataChecksum) {
		Refuse(from, REFUSED_DATA, SERVER_PRINT_TEXT, "#str_04844", "connection refused: different data");
		return;
	}
	common->Printf("challenge from %s connecting with %d ping\n", Sys_NetAdrToString(from),
		serverTime - entry.pingTime);
	entry.connected = true;

	// Three passes, each run only if the one before found nothing. The first gives a returning
	// client its former slot whatever its state, so that it does not take up a second one.
	int slot = -1;
	for (int i = 0; i < MAX_ASYNC_CLIENTS && slot < 0; i++) {
		const netadr_t adr = clients[i].channel.GetRemoteAddress();
		if (Sys_CompareNetAdrBase(adr, from) && (clients[i].clientId == clientId || adr.port == from.port)) {
			slot = i;
		}
	}
	// Next comes a slot last used from the same address whose state is no higher than SCS_DROPPED,
	// which is taken over before a fresh one is used.
	for (int i = 0; i < MAX_ASYNC_CLIENTS && slot < 0; i++) {
		if (clients[i].state <= SCS_DROPPED &&
			Sys_CompareNetAdrBase(clients[i].channel.GetRemoteAddress(), from)) {
			slot = i;
		}
	}
	for (int i = 0; i < MAX_ASYNC_CLIENTS && slot < 0; i++) {
		if (clients[i].state == SCS_UNUSED) {
			slot = i;
		}
	}
	// The challenge entry is not wiped on this path, so a later connect with the same challenge is
	// considered again.
	if (slot < 0) {
		Refuse(from, REFUSED_FULL, SERVER_PRINT_TEXT, "#str_04845", "connection refused: server full");
		return;
	}
	clientSlot_t &c = clients[slot];
	c.channel.Init(from, serverId);
	memset(c.guid, 0, sizeof(c.guid));
	kaStr::Copynz(c.guid, guid, sizeof(c.guid));

	common->Printf("sending connect response to %s\n", Sys_NetAdrToString(from));
	byte buffer[MAX_MESSAGE_SIZE];
	kaBitMsg out;
	out.Init(buffer, sizeof(buffer));
	out.WriteShort(CONNECTIONLESS_MESSAGE_ID);
	out.WriteString("connectResponse");
	out.WriteInt(slot);
	out.WriteInt(gameInitId);
	out.WriteInt(gameFrame);
	out.WriteInt(gameTime);
	out.WriteDeltaDict(serverInfo, nullptr);
	SendConnectionless(from, out);

	InitClient(slot, clientId, clientRate);
	// Set after InitClient, so these starting values hold whatever it writes to the slot.
	c.gameInitSequence = 1;
	c.snapshotSequence = 1;
	// The challenge is used up: once its entry is wiped, another connect needs a new one.
	memset(&entry, 0, sizeof(entry));
}

// ------------------------------------------------------------ pure exchange

bool kaAsyncServer::SendPureServerMessage(const netadr_t to) {
	int checksums[MAX_PURE_PAKS];
	fileSystem->GetPureServerChecksums(checksums);
	// The list ends at its first 0, so a 0 in front means it is empty. The caller learns from
	// false that nothing was sent.
	if (!checksums[0]) {
		common->Warning("pure server has no pak files referenced");
		return false;
	}
	common->DPrintf("client %s: sending pure pak list\n", Sys_NetAdrToString(to));
	byte buffer[MAX_MESSAGE_SIZE];
	kaBitMsg out;
	out.Init(buffer, sizeof(buffer));
	out.WriteShort(CONNECTIONLESS_MESSAGE_ID);
	out.WriteString("pureServer");
	for (int i = 0; i < MAX_PURE_PAKS && checksums[i]; i++) {
		out.WriteInt(checksums[i]);
	}
	// The closing 0 tells the reader where the list stops; VerifyChecksumMessage expects the same
	// form in the reply.
	out.WriteInt(0);
	SendConnectionless(to, out);
	return true;
}

void kaAsyncServer::ProcessPureMessage(const netadr_t from, const kaBitMsg &msg) {
	const int challenge = msg.ReadInt();
	const int clientId = msg.ReadShort();
	const int ichallenge = ValidateChallenge(from, challenge, clientId);
	if (ichallenge == -1) {
		return;
	}
	// Only a client that was sent the list may answer it. A failed check leaves the state as it
	// is, so the client can send another reply, or connect again and get the list once more.
	if (challenges[ichallenge].pureState != CHALLENGE_PUREWAIT) {
		common->DPrintf("client %s: got pure message, not in CHALLENGE_PUREWAIT\n", Sys_NetAdrToString(from));
		return;
	}
	kaStr reply;
	if (VerifyChecksumMessage(-1, &from, msg, reply)) {
		common->DPrintf("client %s: passed pure checks\n", Sys_NetAdrToString(from));
		challenges[ichallenge].pureState = CHALLENGE_PUREOK;
	} else {
		Refuse(from, REFUSED_PURE, SERVER_PRINT_TEXT, reply.c_str(), "connection refused: pure check failed");
	}
}

// The client's list must equal the server's in content and order, and reply is set only on
// failure. If the server has A, B: a client with A lacks B, one with A, B, C has C extra, and one
// with B, A is told that A is missing. The sender is named in the log by address if from is given,
// otherwise by clientNum.
bool kaAsyncServer::VerifyChecksumMessage(int clientNum, const netadr_t *from, const kaBitMsg &msg, kaStr &reply) {
	const kaStr who = from ? kaStr(Sys_NetAdrToString(*from)) : kaStr(va("%d", clientNum));
	// at most 127 checksums and their 0, as a pure list holds them; a
	// message that runs out before its 0 is refused the same way
	int client[MAX_PURE_PAKS];
	int numClient = 0;
	for (;;) {
		const bool ranOut = msg.RemainingReadBits() < 32;
		const int checksum = ranOut ? 0 : msg.ReadInt();
		if (!ranOut && !checksum) {
			break;
		}
		if (ranOut || numClient == MAX_PURE_PAKS - 1) {
			common->Warning("MAX_PURE_PAKS ( %d ) exceeded in kaAsyncServer::ProcessPureMessage\n", MAX_PURE_PAKS);
			reply = "#str_07144";
			return false;
		}
		client[numClient++] = checksum;
	}
	int server[MAX_PURE_PAKS];
	fileSystem->GetPureServerChecksums(server);
	// Makes sure the loop below meets a 0 inside the array.
	server[MAX_PURE_PAKS - 1] = 0;
	int i = 0;
	for (; server[i]; i++) {
		// The count is tested first, as entries of client from numClient on were never filled.
		if (i >= numClient || client[i] != server[i]) {
			common->DPrintf("client %s: pak missing ( 0x%x )\n", who.c_str(), unsigned(server[i]));
			reply = va("pak missing ( 0x%x )\n", unsigned(server[i]));
			return false;
		}
	}
	if (i < numClient) {
		common->DPrintf("client %s: extra pak file referenced ( 0x%x )\n", who.c_str(), unsigned(client[i]));
		reply = va("extra pak file referenced ( 0x%x )\n", unsigned(client[i]));
		return false;
	}
	return true;
}

// ------------------------------------------------------------ downloads

void kaAsyncServer::ProcessDownloadRequestMessage(const netadr_t from, const kaBitMsg &msg) {
	const int challenge = msg.ReadInt();
	const int clientId = msg.ReadShort();
	const int dlRequest = msg.ReadInt();
	const int ichallenge = ValidateChallenge(from, challenge, clientId);
	if (ichallenge == -1) {
		return;
	}
	// Downloads are for a client that has been sent the pak list and has not passed the check yet.
	if (challenges[ichallenge].pureState != CHALLENGE_PUREWAIT) {
		common->DPrintf("client %s: got download request message, not in CHALLENGE_PUREWAIT\n",
			Sys_NetAdrToString(from));
		return;
	}
	struct pakEntry_t {
		kaStr name;
		int size;
	};
	// the first entry stands for the game code archive, which is never offered
	kaList<pakEntry_t> paks;
	paks.Append(pakEntry_t{"", 0});
	int numUnknown = 0;
	// as many checksums as a pure list holds, and no further than the message
	while (paks.Num() < MAX_PURE_PAKS && msg.RemainingReadBits() >= 32) {
		const int checksum = msg.ReadInt();
		if (!checksum) {
			break;
		}
		char path[1024];
		const int size = fileSystem->ValidateDownloadPakForChecksum(checksum, path);
		pakEntry_t entry;
		entry.size = size;
		// A size of 0 marks a pak the server does not know. It is appended all the same, with an
		// empty name, so that later entries keep their positions.
		if (!size) {
			common->Warning("client requested an unknown pak 0x%x", unsigned(checksum));
			numUnknown++;
		} else {
			path[sizeof(path) - 1] = '\0';
			entry.name = path;
		}
		paks.Append(entry);
	}
	// the names joined by ";", one field for each entry: the game pairs its
	// URLs with the entries by position
	kaStr joined;
	// Paks a.pk4, an unknown one and b.pk4 give ";a.pk4;;b.pk4": the leading empty field is the
	// game code entry, the one in the middle the unknown pak.
	for (int i = 0; i < paks.Num(); i++) {
		if (i > 0) {
			joined += ";";
		}
		joined += paks[i].name;
	}
	common->DPrintf("got download request for %d paks - %s\n", paks.Num() - numUnknown, joined.c_str());

	byte buffer[MAX_MESSAGE_SIZE];
	kaBitMsg out;
	out.Init(buffer, sizeof(buffer));
	out.WriteShort(CONNECTIONLESS_MESSAGE_ID);
	out.WriteString("downloadInfo");
	out.WriteInt(dlRequest);
	char urls[1024];
	urls[0] = '\0';
	if (!game->DownloadRequest(Sys_NetAdrToString(from), challenges[ichallenge].guid, joined.c_str(), urls)) {
		common->DPrintf("game: no downloads\n");
		out.WriteByte(SERVER_DL_NONE);
		SendConnectionless(from, out);
		return;
	}
	urls[sizeof(urls) - 1] = '\0';
	kaList<kaStr> fields;
	// Split by hand so that empty fields survive. Dropping them, as strtok does, would shift each
	// later URL onto the wrong pak.
	for (const char *field = urls;;) {
		const char *end = strchr(field, ';');
		if (!end) {
			fields.Append(kaStr(field));
			break;
		}
		kaStr text;
		for (const char *c = field; c < end; c++) {
			text.Append(*c);
		}
		fields.Append(text);
		field = end + 1;
	}
	int at = 0;
	int type = 0;
	// The first field that reads as a nonzero number is the type; empty or non-numeric fields
	// before it are skipped. The list follows right after it: in "7;;u1" the type is 7, the empty
	// field belongs to paks[0] and u1 to paks[1].
	while (at < fields.Num() && (type = atoi(fields[at].c_str())) == 0) {
		at++;
	}
	at++;
	if (at >= fields.Num()) {
		return;
	}
	// A redirect is one URL for the whole request, so no entries per pak follow.
	if (type == SERVER_DL_REDIRECT) {
		common->DPrintf("download request: redirect to URL %s\n", fields[at].c_str());
		out.WriteByte(SERVER_DL_REDIRECT);
		out.WriteString(fields[at].c_str());
		SendConnectionless(from, out);
		return;
	}
	if (type != SERVER_DL_LIST) {
		common->DPrintf("wrong op type %d\n", type);
		return;
	}
	out.WriteByte(SERVER_DL_LIST);
	int count = 0;
	int totalSize = 0;
	// URLs past the last pak entry name nothing and are left out
	for (int i = 0; at + i < fields.Num() && i < paks.Num(); i++) {
		const pakEntry_t &pak = paks[i];
		const kaStr &url = fields[at + i];
		byte scratchBuffer[MAX_MESSAGE_SIZE];
		kaBitMsg entry;
		entry.Init(scratchBuffer, sizeof(scratchBuffer));
		// A pak needs both a known size and a URL to be offered. The others are still listed by
		// name with SERVER_PAK_NO, and the game code entry, with its size of 0, is always among
		// them.
		const bool offered = pak.size && url.Length();
		entry.WriteByte(offered ? SERVER_PAK_YES : SERVER_PAK_NO);
		entry.WriteString(pak.name.c_str());
		if (offered) {
			entry.WriteString(url.c_str());
			entry.WriteInt(pak.size);
		}
		// Each entry is built in its own message first, so its size is known before it is added.
		// With 100 bytes writable, one of 94 leaves 6 and goes in, while one of 95 ends the list.
		// The reserve keeps room for the closing SERVER_PAK_END.
		if (out.WritableBytes() - entry.GetSize() < 6) {
			break;
		}
		out.WriteData(entry.GetData(), entry.GetSize());
		if (offered) {
			count++;
			totalSize += pak.size;
		}
	}
	out.WriteByte(SERVER_PAK_END);
	common->DPrintf("download request: download %d paks, %d bytes\n", count, totalSize);
	SendConnectionless(from, out);
}

// ------------------------------------------------------------ master heartbeats

void kaAsyncServer::MasterHeartbeat(bool force) {
	if (kaAsyncNetwork::LANServer.GetBool()) {
		if (force) {
			common->Printf("net_LANServer is enabled. Not sending heartbeats\n");
		}
		return;
	}
	if (force) {
		nextHeartbeatTime = 0;
	}
	if (serverTime < nextHeartbeatTime) {
		return;
	}
	// Set before the loop, so the next round is a full period away even if no master address was
	// found.
	nextHeartbeatTime = serverTime + HEARTBEAT_PERIOD;
	for (int i = 0; i < MAX_MASTER_SERVERS; i++) {
		netadr_t adr;
		// An entry without an address is passed over and the remaining masters are still tried.
		if (!kaAsyncNetwork::GetMasterAddress(i, adr)) {
			continue;
		}
		common->Printf("Sending heartbeat to %s\n", Sys_NetAdrToString(adr));
		// Ample for the 12 bytes sent: 2 for the id, and 9 letters with their closing 0.
		byte buffer[64];
		kaBitMsg out;
		out.Init(buffer, sizeof(buffer));
		out.WriteShort(CONNECTIONLESS_MESSAGE_ID);
		out.WriteString("heartbeat");
		SendConnectionless(adr, out);
	}
}
