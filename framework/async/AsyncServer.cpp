/*
 * Runs the server side of a network game: it opens the port, starts and changes maps, keeps one
 * slot for each client and queues the reliable messages that clients get. Spawn opens the port,
 * resets the slots and calls ExecuteMapChange, which is run again for a later map and keeps
 * connected clients; Kill drops everyone and ends the run. A slot's state decides what it takes
 * part in, and most functions here test it before they send or report. The user info, server info
 * and synced settings live in the session's mapSpawnData, which serves both as current values and
 * as the base for delta messages. Reliable messages to remote clients pass through SendReliable,
 * which drops a client whose queue is full.
 */
#include "framework/async/AsyncServer.h"

#include <cstring>
#include <random>

#include "framework/async/AsyncNetwork.h"
#include "framework/decl/DeclManager.h"
#include "framework/services/Game.h"
#include "framework/session/SessionLocal.h"
#include "kalib/LangDict.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"
#include "kalib/services/Sys.h"

namespace {

// without net_port the server takes the first free one of these
const int SERVER_PORTS_TRIED = 4;
// a connected client that has not changed its input for this long is idle
const int IDLE_TIME = 30000;
// What the ping, prediction and time getters report for a slot below SCS_ACCEPTED. The rate
// getters give -1 there, and the compression and loss getters 0.
const int UNCONNECTED = 99999;

bool IsValidSlot(int clientNum) {
	return clientNum >= 0 && clientNum < MAX_ASYNC_CLIENTS;
}

int HostMilliseconds() {
	return kaLib::sys->GetMilliseconds();
}

}  // namespace

// ------------------------------------------------------------ sender throttle

kaSenderThrottle::kaSenderThrottle() {
	Clear();
}

void kaSenderThrottle::Clear() {
	memset(senders, 0, sizeof(senders));
}

int kaSenderThrottle::Find(const netadr_t &from, int kind) const {
	for (int i = 0; i < NUM_SENDERS; i++) {
		const sender_t &s = senders[i];
		if (s.used && s.kind == kind && Sys_CompareNetAdrBase(s.address, from)) {
			return i;
		}
	}
	return -1;
}

// A sender noted at 1000 with a period of 500 is recent at 1499 and no longer at 1500. Each kind
// of request is timed apart, so one kind does not hold back another from the same address.
bool kaSenderThrottle::Recent(const netadr_t &from, int kind, int now, int period) const {
	const int i = Find(from, kind);
	// a clock that went back (a new map) lets the sender through again
	return i >= 0 && now >= senders[i].time && now - senders[i].time < period;
}

// Records a sender that was let through. An entry for the same address and kind is reused, else
// the first free one, else the one with the oldest time, whose sender is forgotten together with
// its count.
void kaSenderThrottle::Note(const netadr_t &from, int kind, int now) {
	int i = Find(from, kind);
	if (i < 0) {
		i = 0;
		for (int j = 0; j < NUM_SENDERS; j++) {
			if (!senders[j].used) {
				i = j;
				break;
			}
			if (senders[j].time < senders[i].time) {
				i = j;
			}
		}
	}
	// An entry taken over from another sender starts its count at 0. For the same sender the count
	// must survive this call, because AllowCounted reads it only after Note.
	if (!senders[i].used || senders[i].kind != kind || !Sys_CompareNetAdrBase(senders[i].address, from)) {
		senders[i].heldBack = 0;
	}
	senders[i].address = from;
	senders[i].kind = kind;
	senders[i].time = now;
	senders[i].used = true;
}

// A refused attempt does not renew the time, so a sender that never pauses still gets through once
// per period: noted at 0 with a period of 1000, it is refused at 300 and 900 and let through at
// 1000.
bool kaSenderThrottle::Allow(const netadr_t &from, int kind, int now, int period) {
	if (Recent(from, kind, now, period)) {
		return false;
	}
	Note(from, kind, now);
	return true;
}

// Like Allow, but it also tells how many attempts were refused since the last one let through. Let
// through at 0, refused at 300 and 600, let through at 1000: leftOut is then 2 and the count
// starts again. On a refusal leftOut is 0.
bool kaSenderThrottle::AllowCounted(const netadr_t &from, int kind, int now, int period, int &leftOut) {
	leftOut = 0;
	if (Recent(from, kind, now, period)) {
		// Recent was true, so Find gives a valid index here; after Note below it does so too.
		senders[Find(from, kind)].heldBack++;
		return false;
	}
	Note(from, kind, now);
	sender_t &s = senders[Find(from, kind)];
	leftOut = s.heldBack;
	s.heldBack = 0;
	return true;
}

// ------------------------------------------------------------ life cycle

kaAsyncServer::kaAsyncServer()
	: active(false),
	  localClientNum(-1),
	  realTime(0),
	  serverTime(0),
	  serverId(0),
	  serverDataChecksum(0),
	  gameInitId(0),
	  gameFrame(0),
	  gameTime(0),
	  gameTimeResidual(0),
	  nextHeartbeatTime(0),
	  nextAsyncStatsTime(0),
	  serverReloadingEngine(false),
	  noRconOutput(true),
	  stats_current(0),
	  stats_average_sum(0),
	  stats_max(0),
	  stats_max_index(0) {
	memset(challenges, 0, sizeof(challenges));
	memset(userCmds, 0, sizeof(userCmds));
	memset(&rconAddress, 0, sizeof(rconAddress));
	memset(stats_outrate, 0, sizeof(stats_outrate));
	for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
		ClearClient(i);
	}
	// challenges must not be guessable from the clock or an unseeded rand()
	std::random_device device;
	challengeSeed = device();
}

// An open port is kept, so a changed net_port counts only after ClosePort. A port set in net_port
// is the only one tried; without it the ports 27666 to 27669 are tried in turn.
bool kaAsyncServer::InitPort() {
	if (serverPort.GetPort()) {
		return true;
	}
	const int wanted = net_port.GetInteger();
	if (wanted) {
		if (!serverPort.InitForPort(wanted)) {
			common->Printf("Unable to open server on port %d (net_port)\n", wanted);
			return false;
		}
		return true;
	}
	// the port is bound without address reuse, so a port that another
	// server holds fails here and the next one is tried
	for (int i = 0; i < SERVER_PORTS_TRIED; i++) {
		if (serverPort.InitForPort(PORT_SERVER + i)) {
			return true;
		}
	}
	common->Printf("Unable to open server network port.\n");
	return false;
}

void kaAsyncServer::ClosePort() {
	serverPort.Close();
}

void kaAsyncServer::ClearUserCmds() {
	memset(userCmds, 0, sizeof(userCmds));
}

void kaAsyncServer::Spawn() {
	session->Stop();
	if (active || !InitPort()) {
		return;
	}
	// what waited on the port belongs to no connection of this run
	static byte discard[MAX_MESSAGE_SIZE];
	netadr_t from;
	int size;
	// The loop has no body because reading a packet is what removes it from the port.
	while (serverPort.GetPacket(from, discard, size, sizeof(discard))) {
	}
	if (!kaAsyncNetwork::allowCheats.GetBool()) {
		cvarSystem->ResetFlaggedVariables(CVAR_CHEAT);
	}
	ClearUserCmds();
	memset(challenges, 0, sizeof(challenges));
	for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
		ClearClient(i);
	}
	refusalLog.Clear();
	answers.Clear();
	requestLog.Clear();
	common->Printf("Server spawned on port %i.\n", serverPort.GetPort());
	serverDataChecksum = declManager->GetChecksum();
	// Must be set before ExecuteMapChange, which returns at once while the server is not active.
	active = true;
	nextHeartbeatTime = 0;
	nextAsyncStatsTime = 0;
	// Masking keeps the id between 0 and 32767, so it fits 16 bits and can never equal
	// CONNECTIONLESS_MESSAGE_ID. A clock of 100000 gives 1696.
	serverId = HostMilliseconds() & 0x7FFF;
	ExecuteMapChange();
}

// Loads the map named in si_map for a new server or a running one. It may end early in two ways: a
// map that is not found queues a disconnect, and a wanted engine reload queues a new spawnServer
// that comes back here with serverReloadingEngine set.
void kaAsyncServer::ExecuteMapChange() {
	if (!active) {
		return;
	}
	kaDict &serverInfo = sessLocal.mapSpawnData.serverInfo;
	fileSystem->ClearPureChecksums();

	char bestGameType[1024];
	game->GetBestGameType(cvarSystem->GetCVarString("si_map"), cvarSystem->GetCVarString("si_gametype"),
		bestGameType);
	cvarSystem->SetCVarString("si_gametype", bestGameType);
	// Runs at once, not queued, so that the map name read below comes from the rescanned server
	// info; serverInfo is a reference and sees the change.
	cmdSystem->BufferCommandText(CMD_EXEC_NOW, "rescanSI");

	kaStr mapPath = va("maps/%s", serverInfo.GetString("si_map"));
	mapPath.SetFileExtension(".map");
	const findFile_t found = fileSystem->FindFile(mapPath.c_str(), !serverReloadingEngine);
	if (found == FIND_NO) {
		common->Printf("Can't find map %s\n", mapPath.c_str());
		cmdSystem->BufferCommandText(CMD_EXEC_APPEND, "disconnect\n");
		return;
	}
	bool reload = false;
	if (found == FIND_ADDON) {
		common->Printf("map %s is in an addon pak - reloading\n", mapPath.c_str());
		if (!serverReloadingEngine) {
			if (kaAsyncNetwork::serverReloadEngine.GetInteger()) {
				common->Printf("net_serverReloadEngine enabled - doing a full reload\n");
			}
			reload = true;
		}
	} else if (!serverReloadingEngine && kaAsyncNetwork::serverReloadEngine.GetInteger()) {
		common->Printf("net_serverReloadEngine enabled - doing a full reload\n");
		reload = true;
	}
	if (reload) {
		// Remote clients are told of the reload and their slots set to SCS_DROPPED directly.
		// DropClient would send them a disconnect message as well.
		byte buffer[MAX_MESSAGE_SIZE];
		kaBitMsg msg;
		msg.Init(buffer, sizeof(buffer));
		msg.WriteByte(SERVER_RELIABLE_RELOAD);
		for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
			if (clients[i].state >= SCS_PUREWAIT && i != localClientNum) {
				SendReliable(i, msg);
				clients[i].state = SCS_DROPPED;
			}
		}
		cmdSystem->BufferCommandText(CMD_EXEC_NOW, "reloadEngine");
		// The next pass finds this set and skips the reload, even for an addon map; without it the
		// server would reload without end. That pass clears it again once the map is found.
		serverReloadingEngine = true;
		cmdSystem->BufferCommandText(CMD_EXEC_APPEND, "spawnServer\n");
		// A positive value counts the reloads left: 2 becomes 1, then 0, and then only addon maps
		// cause a reload. A negative value is never counted down, so it asks for a reload at every
		// map change.
		if (kaAsyncNetwork::serverReloadEngine.GetInteger() >= 1) {
			kaAsyncNetwork::serverReloadEngine.SetInteger(kaAsyncNetwork::serverReloadEngine.GetInteger() - 1);
		}
		return;
	}

	// The clock goes back to 0 before the slots are set up, because InitClient stamps each slot's
	// times with serverTime. Stamps from the old map would otherwise lie in the future.
	serverTime = 0;
	serverReloadingEngine = false;
	gameFrame = 0;
	gameTime = 0;
	gameTimeResidual = 0;
	// The exclusive or with the clock gives the new map a different id from the last, as long as
	// the clock is not 0. The pure list carries the id.
	gameInitId ^= HostMilliseconds();
	ClearUserCmds();

	if (kaAsyncNetwork::serverDedicated.GetInteger()) {
		localClientNum = -1;
	} else {
		InitLocalClient(0);
	}
	const bool pure = serverInfo.GetInt("si_pure") != 0;
	for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
		if (clients[i].state < SCS_PUREWAIT || i == localClientNum) {
			continue;
		}
		// The slot's own id and rate are passed back in, so a connected client keeps them while
		// the rest of its game state starts anew.
		InitClient(i, clients[i].clientId, clients[i].rate);
		SendGameInitToClient(i);
		if (pure) {
			// Has to follow InitClient, which sets every slot it handles to SCS_ACCEPTED.
			clients[i].state = SCS_PUREWAIT;
		}
	}

	session->LoadServerMap();

	if (localClientNum >= 0) {
		BeginLocalClient();
	} else {
		game->SetLocalClient(-1);
	}
	// The lists wait until the map is loaded, since the checksums cleared at the top are brought
	// up to date only here. A client sent an empty list will not answer it, so its slot goes to
	// SCS_ACCEPTED instead of waiting for a reply.
	if (pure) {
		fileSystem->UpdatePureServerChecksums();
		for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
			if (clients[i].state == SCS_PUREWAIT && !SendReliablePureToClient(i)) {
				clients[i].state = SCS_ACCEPTED;
			}
		}
	}
	MasterHeartbeat(true);
}

void kaAsyncServer::Kill() {
	if (!active) {
		return;
	}
	// The slots are dropped while the server is still active; DropClient queues the disconnect
	// messages that the rounds below send.
	for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
		DropClient(i, "#str_07135");
	}
	// the frames stop now: the disconnect messages go out in four rounds
	for (int round = 0; round < 4; round++) {
		for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
			if (clients[i].state == SCS_DROPPED) {
				SendPendingOrEmpty(i, true);
			}
		}
	}
	fileSystem->ClearPureChecksums();
	// Cleared before the session stops, so a call to Kill from there would return at once.
	active = false;
	session->Stop();
}

// ------------------------------------------------------------ slots

void kaAsyncServer::ClearClient(int clientNum) {
	clientSlot_t &c = clients[clientNum];
	c.clientId = 0;
	c.state = SCS_UNUSED;
	c.prediction = 0;
	c.aheadTime = 0;
	c.rate = 0;
	c.ping = 0;
	c.gameInitSequence = 0;
	c.gameFrame = 0;
	c.gameTime = 0;
	// the slot forgets its peer too: a connect from that host takes no
	// preference for it
	netadr_t none;
	memset(&none, 0, sizeof(none));
	c.channel.Init(none, -1);
	c.channel.Shutdown();
	c.lastConnectTime = 0;
	c.lastEmptyTime = 0;
	c.lastPingTime = 0;
	c.lastSnapshotTime = 0;
	c.lastPacketTime = 0;
	c.lastInputTime = 0;
	c.snapshotSequence = 0;
	c.ackSnapshotSequence = 0;
	c.duplicatedUsercmds = 0;
	memset(c.guid, 0, sizeof(c.guid));
}

kaDict &kaAsyncServer::SessionUserInfo(int clientNum) {
	return sessLocal.mapSpawnData.userInfo[clientNum];
}

// Prepares a slot for a new game, both for a connected client at a map change and for the local
// player. The guid and the channel's connection are left as they are, so they must be set
// beforehand where they matter; the guid is handed to the game at the end.
void kaAsyncServer::InitClient(int clientNum, int clientId, int clientRate) {
	SessionUserInfo(clientNum).Clear();
	clientSlot_t &c = clients[clientNum];
	const int maxRate = kaAsyncNetwork::serverMaxClientRate.GetInteger();
	c.clientId = clientId;
	c.state = SCS_ACCEPTED;
	c.prediction = 0;
	c.aheadTime = 0;
	c.ping = 0;
	c.gameFrame = 0;
	c.gameTime = 0;
	c.ackSnapshotSequence = 0;
	c.duplicatedUsercmds = 0;
	// No game init has been sent for this game yet; SendGameInitToClient stores the real sequence
	// number.
	c.gameInitSequence = -1;
	c.channel.ResetRate();
	// A rate of 0 means the client named none and gets the server's maximum. The wish is kept
	// uncapped and only the channel is limited: with a wish of 25000 and a maximum of 16000 the
	// channel gets 16000, and a higher maximum takes effect at the next InitClient.
	c.rate = clientRate ? clientRate : maxRate;
	c.channel.SetMaxOutgoingRate(c.rate < maxRate ? c.rate : maxRate);
	c.lastConnectTime = serverTime;
	c.lastEmptyTime = serverTime;
	c.lastPingTime = serverTime;
	c.lastSnapshotTime = serverTime;
	c.lastPacketTime = serverTime;
	c.lastInputTime = serverTime;
	for (int i = 0; i < USERCMD_BACKUP; i++) {
		memset(&userCmds[i][clientNum], 0, sizeof(usercmd_t));
	}
	game->ServerClientConnect(clientNum, c.guid);
}

// The local player has no network peer, so its channel gets an empty address. The state and user
// info are set after InitClient, which would overwrite the one with SCS_ACCEPTED and clear the
// other.
void kaAsyncServer::InitLocalClient(int clientNum) {
	localClientNum = clientNum;
	InitClient(clientNum, 0, 0);
	netadr_t none;
	memset(&none, 0, sizeof(none));
	clients[clientNum].channel.Init(none, serverId);
	clients[clientNum].state = SCS_PLAYING;
	SessionUserInfo(clientNum) = *cvarSystem->MoveCVarsToDict(CVAR_USERINFO);
}

// Called once the map is loaded. The game gets the user info before the client begins, so that the
// player enters with its name and settings known.
void kaAsyncServer::BeginLocalClient() {
	game->SetLocalClient(localClientNum);
	game->SetUserInfo(localClientNum, SessionUserInfo(localClientNum), false, false);
	game->ServerClientBegin(localClientNum);
}

void kaAsyncServer::SendGameInitToClient(int clientNum) {
	if (kaAsyncNetwork::verbose.GetInteger()) {
		common->Printf("sending gameinit to client %d: gameInitId = %d, gameFrame = %d, gameTime = %d\n",
			clientNum, gameInitId, gameFrame, gameTime);
	}
	clientSlot_t &c = clients[clientNum];
	// The rest of an earlier long message goes out first, so that the game init does not start in
	// the middle of it.
	while (c.channel.UnsentFragmentsLeft()) {
		c.channel.SendNextFragment(serverPort, serverTime);
	}
	byte buffer[MAX_MESSAGE_SIZE];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	BeginUnreliable(msg, SERVER_UNRELIABLE_GAMEINIT);
	msg.WriteInt(gameFrame);
	msg.WriteInt(gameTime);
	msg.WriteDeltaDict(sessLocal.mapSpawnData.serverInfo, nullptr);
	// The sequence number of this message is kept as the mark of where the new game starts for
	// this client.
	c.gameInitSequence = c.channel.SendMessage(serverPort, serverTime, msg);
}

// Sends the archive checksums as a list ended by 0, after the current gameInitId. Returns false
// when the list is empty, which is sent all the same. The closing 0 is written apart from the
// loop, so a completely filled array is ended as well.
bool kaAsyncServer::SendReliablePureToClient(int clientNum) {
	int checksums[MAX_PURE_PAKS];
	fileSystem->GetPureServerChecksums(checksums);
	// the client waits for a list after the game init: without archives it
	// gets the empty one, which it does not answer
	const bool listed = checksums[0] != 0;
	if (!listed) {
		common->Warning("pure server has no pak files referenced");
	}
	common->DPrintf("client %d: sending pure pak list (reliable channel) @ gameInitId %d\n", clientNum, gameInitId);
	byte buffer[MAX_MESSAGE_SIZE];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	msg.WriteByte(SERVER_RELIABLE_PURE);
	msg.WriteInt(gameInitId);
	for (int i = 0; i < MAX_PURE_PAKS && checksums[i]; i++) {
		msg.WriteInt(checksums[i]);
	}
	msg.WriteInt(0);
	SendReliable(clientNum, msg);
	return listed;
}

bool kaAsyncServer::IsClientInGame(int clientNum) const {
	return clients[clientNum].state == SCS_PLAYING;
}

// This getter and those after it index the slots directly: clientNum has to be from 0 to
// MAX_ASYNC_CLIENTS - 1.
int kaAsyncServer::GetClientPing(int clientNum) const {
	return clients[clientNum].state < SCS_ACCEPTED ? UNCONNECTED : clients[clientNum].ping;
}

int kaAsyncServer::GetClientPrediction(int clientNum) const {
	return clients[clientNum].state < SCS_ACCEPTED ? UNCONNECTED : clients[clientNum].prediction;
}

int kaAsyncServer::GetClientTimeSinceLastPacket(int clientNum) const {
	return clients[clientNum].state < SCS_ACCEPTED ? UNCONNECTED : serverTime - clients[clientNum].lastPacketTime;
}

// Counted in server time, which restarts at a map change together with the slot's stamp, so idle
// time does not carry over to the next map.
int kaAsyncServer::GetClientTimeSinceLastInput(int clientNum) const {
	return clients[clientNum].state < SCS_ACCEPTED ? UNCONNECTED : serverTime - clients[clientNum].lastInputTime;
}

int kaAsyncServer::GetClientOutgoingRate(int clientNum) const {
	return clients[clientNum].state < SCS_ACCEPTED ? -1 : clients[clientNum].channel.GetOutgoingRate();
}

int kaAsyncServer::GetClientIncomingRate(int clientNum) const {
	return clients[clientNum].state < SCS_ACCEPTED ? -1 : clients[clientNum].channel.GetIncomingRate();
}

float kaAsyncServer::GetClientOutgoingCompression(int clientNum) const {
	return clients[clientNum].state < SCS_ACCEPTED ? 0.0f : clients[clientNum].channel.GetOutgoingCompression();
}

float kaAsyncServer::GetClientIncomingCompression(int clientNum) const {
	return clients[clientNum].state < SCS_ACCEPTED ? 0.0f : clients[clientNum].channel.GetIncomingCompression();
}

float kaAsyncServer::GetClientIncomingPacketLoss(int clientNum) const {
	return clients[clientNum].state < SCS_ACCEPTED ? 0.0f : clients[clientNum].channel.GetIncomingPacketLoss();
}

int kaAsyncServer::GetNumClients() const {
	int n = 0;
	for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
		n += clients[i].state >= SCS_ACCEPTED;
	}
	return n;
}

int kaAsyncServer::GetNumIdleClients() const {
	int n = 0;
	for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
		// Exactly IDLE_TIME is not idle yet: with the last input at 10000 a client is idle from
		// 40001 on. The comparison adds 1 or 0.
		n += clients[i].state >= SCS_ACCEPTED && serverTime - clients[i].lastInputTime > IDLE_TIME;
	}
	return n;
}

int kaAsyncServer::GetOutgoingRate() const {
	int rate = 0;
	for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
		rate += clients[i].state >= SCS_ACCEPTED ? clients[i].channel.GetOutgoingRate() : 0;
	}
	return rate;
}

int kaAsyncServer::GetIncomingRate() const {
	int rate = 0;
	for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
		rate += clients[i].state >= SCS_ACCEPTED ? clients[i].channel.GetIncomingRate() : 0;
	}
	return rate;
}

kaStr kaAsyncServer::ClientName(int clientNum) const {
	// the name goes into a command line: nothing in it may end the quoted
	// text or start another command
	kaStr name = sessLocal.mapSpawnData.userInfo[clientNum].GetString("ui_name");
	// Only the copy is changed and its length stays the same; the stored ui_name is left alone.
	// The name Bob";x becomes Bob__x.
	for (int i = 0; i < name.Length(); i++) {
		const char c = name[i];
		if (c == '"' || c == ';' || c == '\n' || c == '\r' || c == '\\') {
			name[i] = '_';
		}
	}
	return name;
}

// Tells the client and the other remote players, then the console and the game, and leaves the
// slot in SCS_DROPPED, where its channel can still deliver the disconnect message. A second drop
// of the same slot does nothing. For the local player no message is sent.
void kaAsyncServer::DropClient(int clientNum, const char *reason) {
	if (!IsValidSlot(clientNum) || clients[clientNum].state < SCS_PUREWAIT) {
		return;
	}
	if (clientNum != localClientNum) {
		byte buffer[MAX_MESSAGE_SIZE];
		kaBitMsg msg;
		msg.Init(buffer, sizeof(buffer));
		msg.WriteByte(SERVER_RELIABLE_DISCONNECT);
		msg.WriteInt(clientNum);
		// The reason is sent as it was given, here often a string id; only the server's own
		// console and chat line use the translated text.
		msg.WriteString(reason);
		SendReliable(clientNum, msg);
		// a full queue dropped the slot already, with all that follows
		if (clients[clientNum].state < SCS_PUREWAIT) {
			return;
		}
		for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
			if (i != clientNum && i != localClientNum && clients[i].state >= SCS_ACCEPTED) {
				SendReliable(i, msg);
			}
		}
	}
	const char *translated = common->GetLanguageDict()->GetString(reason);
	common->Printf("client %d %s\n", clientNum, translated);
	cmdSystem->BufferCommandText(CMD_EXEC_NOW,
		va("addChatLine \"%s^0 %s\"", ClientName(clientNum).c_str(), translated));
	game->ServerClientDisconnect(clientNum);
	clients[clientNum].state = SCS_DROPPED;
}

// ------------------------------------------------------------ reliable messages

void kaAsyncServer::SendReliable(int clientNum, const kaBitMsg &msg) {
	if (clientNum == localClientNum) {
		return;
	}
	if (!clients[clientNum].channel.SendReliableMessage(msg)) {
		// The queue has to be emptied before the drop. DropClient sends its disconnect message
		// through this function again, and with the queue still full the two would call each other
		// without end.
		clients[clientNum].channel.ClearReliableMessages();
		DropClient(clientNum, "#str_07136");
	}
}

void kaAsyncServer::SendReliableToConnected(const kaBitMsg &msg, int except) {
	for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
		if (i != except && i != localClientNum && clients[i].state >= SCS_ACCEPTED) {
			SendReliable(i, msg);
		}
	}
}

void kaAsyncServer::SendReliableMessage(int clientNum, const kaBitMsg &msg) {
	if (IsValidSlot(clientNum)) {
		SendReliable(clientNum, msg);
	}
}

// Puts the game's type byte before the message and queues it for slots in SCS_PLAYING. A negative
// only means everyone and an except of -1 leaves nobody out. The message must leave one byte free
// in MAX_MESSAGE_SIZE.
void kaAsyncServer::SendGameMessage(const kaBitMsg &msg, int only, int except) {
	byte buffer[MAX_MESSAGE_SIZE];
	kaBitMsg out;
	out.Init(buffer, sizeof(buffer));
	out.WriteByte(SERVER_RELIABLE_GAME);
	out.WriteData(msg.GetData(), msg.GetSize());
	for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
		if ((only < 0 || i == only) && i != except && i != localClientNum && clients[i].state == SCS_PLAYING) {
			SendReliable(i, out);
		}
	}
}

void kaAsyncServer::SendReliableGameMessage(int clientNum, const kaBitMsg &msg) {
	// A number that is no slot sends to everyone in the game, unlike SendReliableMessage, which
	// then sends nothing.
	SendGameMessage(msg, IsValidSlot(clientNum) ? clientNum : -1, -1);
}

void kaAsyncServer::SendReliableGameMessageExcluding(int clientNum, const kaBitMsg &msg) {
	SendGameMessage(msg, -1, clientNum);
}

// The local player's messages skip the network and reach the game within this call.
void kaAsyncServer::LocalClientSendReliableMessage(const kaBitMsg &msg) {
	if (localClientNum < 0) {
		common->Printf("LocalClientSendReliableMessage: no local client\n");
		return;
	}
	game->ServerProcessReliableMessage(localClientNum, msg);
}

// Passes a player's user info to the game, which may return a corrected version, and sends the
// result on. An accepted change goes as a delta to all but its owner, who has it already; a
// correction, or sendToAll, goes whole to everyone, the owner included.
void kaAsyncServer::SendUserInfoBroadcast(int userInfoNum, const kaDict &info, bool sendToAll) {
	const kaDict *corrected = game->SetUserInfo(userInfoNum, info, false, true);
	const kaDict used = corrected ? *corrected : info;
	if (userInfoNum == localClientNum) {
		common->DPrintf("local user info modified by server\n");
		// the game's correction reaches the player's own variables; the
		// read-only ones (the chat flag) are the program's to set
		kaAsyncNetwork::SetFlaggedCVarsFromDict(used, CVAR_USERINFO);
		// The values just set come from the server; left flagged, they would look like changes
		// made by the player.
		cvarSystem->ClearModifiedFlags(CVAR_USERINFO);
	}
	byte buffer[MAX_MESSAGE_SIZE];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	msg.WriteByte(SERVER_RELIABLE_CLIENTINFO);
	msg.WriteByte(userInfoNum);
	const bool whole = corrected || sendToAll;
	// The bit tells the reader whether a base applies: 1 for a delta on the info it holds, 0 for a
	// whole dictionary.
	msg.WriteBits(whole ? 0 : 1, 1);
	msg.WriteDeltaDict(used, whole ? nullptr : &SessionUserInfo(userInfoNum));
	SendReliableToConnected(msg, whole ? -1 : userInfoNum);
	// Stored last, because the delta above needs the previous info as its base.
	SessionUserInfo(userInfoNum) = used;
}

void kaAsyncServer::UpdateUI(int clientNum) {
	if (!IsValidSlot(clientNum)) {
		return;
	}
	const kaDict *info = game->GetUserInfo(clientNum);
	if (!info) {
		common->Warning("kaAsyncServer::UpdateUI: no info from game\n");
		return;
	}
	// The info comes from the game, so the owner may not have it yet; sendToAll makes it go whole
	// to everyone.
	SendUserInfoBroadcast(clientNum, *info, true);
}

// Sends one player's info to one client. It goes whole, so it does not depend on what that client
// already holds.
void kaAsyncServer::SendUserInfoToClient(int clientNum, int userInfoNum, const kaDict &info) {
	if (clients[clientNum].state < SCS_ACCEPTED) {
		return;
	}
	byte buffer[MAX_MESSAGE_SIZE];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	msg.WriteByte(SERVER_RELIABLE_CLIENTINFO);
	msg.WriteByte(userInfoNum);
	msg.WriteBits(0, 1);
	msg.WriteDeltaDict(info, nullptr);
	SendReliable(clientNum, msg);
}

void kaAsyncServer::SendSyncedCvarsBroadcast(const kaDict &cvars) {
	byte buffer[MAX_MESSAGE_SIZE];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	msg.WriteByte(SERVER_RELIABLE_SYNCEDCVARS);
	// The base is the set stored by the previous broadcast, so a client must hold that set to read
	// the delta; SendSyncedCvarsToClient gives it a whole one. The new set becomes the base only
	// after the message is written.
	msg.WriteDeltaDict(cvars, &sessLocal.mapSpawnData.syncedVars);
	SendReliableToConnected(msg);
	sessLocal.mapSpawnData.syncedVars = cvars;
}

void kaAsyncServer::SendSyncedCvarsToClient(int clientNum, const kaDict &cvars) {
	if (clients[clientNum].state < SCS_ACCEPTED) {
		return;
	}
	byte buffer[MAX_MESSAGE_SIZE];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	msg.WriteByte(SERVER_RELIABLE_SYNCEDCVARS);
	msg.WriteDeltaDict(cvars, nullptr);
	SendReliable(clientNum, msg);
}

void kaAsyncServer::SendPrintBroadcast(const char *string) {
	byte buffer[MAX_MESSAGE_SIZE];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	msg.WriteByte(SERVER_RELIABLE_PRINT);
	msg.WriteString(string);
	SendReliableToConnected(msg);
}

void kaAsyncServer::SendPrintToClient(int clientNum, const char *string) {
	if (clients[clientNum].state < SCS_ACCEPTED) {
		return;
	}
	byte buffer[MAX_MESSAGE_SIZE];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	msg.WriteByte(SERVER_RELIABLE_PRINT);
	msg.WriteString(string);
	SendReliable(clientNum, msg);
}

void kaAsyncServer::SendApplySnapshotToClient(int clientNum, int sequence) {
	// Enough for the type byte and the 4-byte sequence number.
	byte buffer[16];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	msg.WriteByte(SERVER_RELIABLE_APPLYSNAPSHOT);
	msg.WriteInt(sequence);
	SendReliable(clientNum, msg);
}

void kaAsyncServer::SendEnterGameToClient(int clientNum) {
	byte buffer[4];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	msg.WriteByte(SERVER_RELIABLE_ENTERGAME);
	SendReliable(clientNum, msg);
}

void kaAsyncServer::PrintLocalServerInfo() {
	const kaDict &serverInfo = sessLocal.mapSpawnData.serverInfo;
	common->Printf("server '%s' IP = %s\nprotocol %d.%d\n", serverInfo.GetString("si_name"),
		Sys_NetAdrToString(serverPort.GetAdr()), ASYNC_PROTOCOL_MAJOR, ASYNC_PROTOCOL_MINOR);
	serverInfo.Print();
	for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
		if (clients[i].state < SCS_ACCEPTED) {
			continue;
		}
		common->Printf("client %2d: %s, ping = %d, rate = %d\n", i,
			sessLocal.mapSpawnData.userInfo[i].GetString("ui_name", "Player"), clients[i].ping,
			clients[i].channel.GetMaxOutgoingRate());
	}
}
