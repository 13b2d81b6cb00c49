// The client's connection: its port and status GUI, the handshake with a
// server (challenge, connect), what arrives outside the channel from servers
// and master servers, server queries, the remote console, disconnection and
// the connection time-out.
#include <cstring>

#include "framework/async/AsyncNetwork.h"
#include "framework/decl/DeclManager.h"
#include "framework/services/UserInterface.h"
#include "framework/session/SessionLocal.h"
#include "kalib/LangDict.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"
#include "kalib/services/Sys.h"

namespace {

// Takes a client from an address to a running game and handles the packets that come back on its
// one port. ConnectToServer resets the state and starts challenging; SetupConnection repeats the
// current request until the challenge response, and then the connect response, moves clientState
// on. ProcessMessage splits packets by their leading id: connectionless ones are dispatched by
// command word and sender, the rest go through the channel once connected. Resends and the
// time-out run on clientTime, the remote console's answer window on realTime. Queries and the
// remote console share the port and work without a connection.
const int SETUP_CONNECTION_RESEND = 1000;  // client time between challenges or connects
const int RCON_ANSWER_TIME = 10000;        // real time a remote-console target may answer
const int NUM_DISCONNECT_PACKETS = 3;
const char *const NET_MENU_GUI = "guis/netmenu.gui";

// Address and port: a packet from another port of the server's host is not the server's.
bool SameAddress(const netadr_t &a, const netadr_t &b) {
	return Sys_CompareNetAdrBase(a, b) && a.port == b.port;
}

// A game directory a server may name: one plain folder name (or none), never
// a path that leads elsewhere.
bool PlainDirectoryName(const char *name) {
	for (const char *c = name; *c; c++) {
		// Dots, slashes and colons all fail the test, so "../base" is refused at its first
		// character. An empty name passes, since the loop never runs.
		const bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
			*c == '_' || *c == '-';
		if (!plain) {
			return false;
		}
	}
	return true;
}

// "-1, command" in a message over the buffer, ready for the command's fields.
void BeginConnectionless(kaBitMsg &msg, byte *buffer, int size, const char *command) {
	msg.Init(buffer, size);
	msg.WriteShort(CONNECTIONLESS_MESSAGE_ID);
	msg.WriteString(command);
}

}  // namespace

// The update and download members set here are mostly left alone by Clear, so they outlast a new
// connection attempt, which calls Clear again.
kaAsyncClient::kaAsyncClient()
	: active(false),
	  clientState(CS_DISCONNECTED),
	  netMenuGui(nullptr),
	  updateState(UPDATE_NONE),
	  updateRequestTime(0),
	  updateDirect(false),
	  updateMime(0),
	  updateAskedByUser(false),
	  updateFile(nullptr),
	  downloadedBytes(0),
	  downloadTotalBytes(0),
	  downloadQuestion(QUESTION_NONE),
	  downloadAllAvailable(false),
	  downloadTemporary(nullptr),
	  downloadNumber(0),
	  downloadListCount(0) {
	memset(downloadPureChecksums, 0, sizeof(downloadPureChecksums));
	Clear();
}

// Resets what belongs to one connection and nothing else: the port, the status GUI and the channel
// are not touched, so ConnectToServer shuts the channel down itself.
void kaAsyncClient::Clear() {
	active = false;
	realTime = 0;
	clientTime = 0;
	clientId = 0;
	dataChecksum = 0;
	clientNum = 0;
	clientState = CS_DISCONNECTED;
	prediction = 0;
	predictOffset = 0;
	memset(&serverAddress, 0, sizeof(serverAddress));
	serverId = 0;
	serverChallenge = 0;
	lastServerSequence = 0;
	memset(&rconAddress, 0, sizeof(rconAddress));
	rconTime = 0;
	// Far enough in the past that the first request goes out at once: with clientTime 0 the
	// difference is 9999, above the resend interval of 1000.
	lastConnectTime = -9999;
	lastEmptyTime = -9999;
	// A value not above zero keeps CheckTimeout idle until a first packet has come through the
	// channel.
	lastPacketTime = -9999;
	lastSnapshotTime = -9999;
	snapshotSequence = 0;
	snapshotGameFrame = 0;
	snapshotGameTime = 0;
	gameInitId = -1;
	gameFrame = 0;
	gameTime = 0;
	gameTimeResidual = 0;
	memset(userCmds, 0, sizeof(userCmds));
	downloadRequestId = -1;
	downloadCount = -1;
	memset(downloadChecksums, 0, sizeof(downloadChecksums));
	download.completed = true;
	updateAskedByUser = false;
}

// ---------------------------------------------------------------- port and menus

bool kaAsyncClient::InitPort() {
	if (!clientPort.GetPort() && !clientPort.InitForPort(-1)) {
		common->Printf("Couldn't open client network port.\n");
		return false;
	}
	netMenuGui = uiManager->FindGui(NET_MENU_GUI, true, false, true);
	return true;
}

void kaAsyncClient::ClosePort() {
	clientPort.Close();
}

// Reads and drops packets until none is waiting, so answers meant for an earlier attempt are not
// taken for answers to the next one.
void kaAsyncClient::ClearPendingPackets() {
	// Static to keep a full message buffer off the stack; the contents are never looked at.
	static byte buffer[MAX_MESSAGE_SIZE];
	netadr_t from;
	int size;
	while (clientPort.GetPacket(from, buffer, size, sizeof(buffer))) {
	}
}

// Handed to the session as the handler of the status GUI. An empty string means the command was
// handled, null that it is unknown.
const char *kaAsyncClient::HandleGuiCommand(const char *cmd) {
	if (!kaStr::Icmp(cmd, "abort") || !kaStr::Icmp(cmd, "pure_abort")) {
		common->DPrintf("connection aborted\n");
		cmdSystem->BufferCommandText(CMD_EXEC_NOW, "disconnect");
		return "";
	}
	common->DWarning("kaAsyncClient::HandleGuiCommand: unknown cmd %s", cmd);
	return nullptr;
}

// Sends nothing to a server and leaves the port open; ClosePort does that separately. With the GUI
// pointer null, later SetStatus calls do nothing.
void kaAsyncClient::Shutdown() {
	netMenuGui = nullptr;
	updateMessage.Clear();
	updateUrl.Clear();
	updateFileName.Clear();
	updateFallbackUrl.Clear();
	download.url.url.Clear();
	downloadList.Clear();
	downloadQuestion = QUESTION_NONE;
	downloadNumber = 0;
	// a transfer that still runs keeps its file until the file system ends it
	if (downloadTemporary && download.completed) {
		fileSystem->CloseFile(downloadTemporary);
		downloadTemporary = nullptr;
		download.f = nullptr;
	}
}

void kaAsyncClient::SetStatus(const char *text) {
	if (netMenuGui) {
		netMenuGui->SetStateString("status", text);
	}
}

// Without a language dictionary the text comes back as it is, so a message then shows its key
// instead of failing.
const char *kaAsyncClient::Localized(const char *text) {
	const kaLangDict *strings = common->GetLanguageDict();
	return strings ? strings->GetString(text) : text;
}

void kaAsyncClient::SendConnectionless(const netadr_t to, const kaBitMsg &msg) {
	clientPort.SendPacket(to, msg.GetData(), msg.GetSize());
}

// ---------------------------------------------------------------- connecting

void kaAsyncClient::ConnectToServer(const netadr_t adr) {
	session->Stop();
	if (!InitPort()) {
		return;
	}
	if (kaAsyncNetwork::serverDedicated.GetInteger()) {
		common->Printf("Can't connect to a server as dedicated\n");
		return;
	}
	// Done before the state is reset, so that nothing from an earlier server is still queued when
	// the new handshake begins.
	ClearPendingPackets();
	// the port and the status GUI stay; everything of an earlier connection goes
	channel.Shutdown();
	// Clear sets clientId to 0, so the old id is saved first for ConnectionId to avoid.
	const int lastId = clientId;
	Clear();
	serverAddress = adr;
	clientId = ConnectionId(lastId);
	dataChecksum = declManager->GetChecksum();
	active = true;
	// No packet leaves here; SetupConnection sends the challenge when it next runs, without
	// waiting, because Clear put lastConnectTime far back.
	clientState = CS_CHALLENGING;
	SetStatus(va(Localized("#str_06749"), Sys_NetAdrToString(adr)));
	session->SetGUI(netMenuGui, HandleGuiCommand);
}

// The server tells connections of one host apart by this id: cores started
// together read the same clock, but never hold the same port, so the port
// (scattered over the 15 bits) tells them apart; a new attempt never reuses
// the id of the one before.
int kaAsyncClient::ConnectionId(int lastId) const {
	// The multiplier is odd, so ports that differ in their low 15 bits still differ in those bits
	// after the multiplication.
	const unsigned scattered = unsigned(clientPort.GetPort()) * 0x5BD1u;
	int id = int((unsigned(kaLib::sys->GetMilliseconds()) + scattered) & 0x7FFFu);
	if (id == lastId) {
		// The mask wraps the step: if 32767 was the last id, the new one is 0.
		id = (id + 1) & 0x7FFF;
	}
	return id;
}

// A number picks an entry of the server browser, as printed by ListServers; other text is resolved
// as an address. Both failures return before the other overload stops the session, so a mistyped
// address does not end the current game.
void kaAsyncClient::ConnectToServer(const char *address) {
	netadr_t adr;
	if (kaStr::IsNumeric(address)) {
		const int index = atoi(address);
		if (index < 0 || index >= serverBrowser.Num()) {
			session->MessageBox(MSGBOX_OK, va(Localized("#str_06733"), index), Localized("#str_06735"), true);
			return;
		}
		adr = serverBrowser[index].adr;
	} else if (!Sys_StringToNetAdr(address, &adr, true)) {
		session->MessageBox(MSGBOX_OK, va(Localized("#str_06734"), address), Localized("#str_06735"), true);
		return;
	}
	// Port 0 means none was given. The default must be filled in before connecting, since later
	// replies are compared by port as well.
	if (!adr.port) {
		adr.port = PORT_SERVER;
	}
	common->Printf("\"%s\" resolved to %s\n", address, Sys_NetAdrToString(adr));
	ConnectToServer(adr);
}

// Nothing to do before a server was ever tried.
void kaAsyncClient::Reconnect() {
	if (serverAddress.type != NA_BAD) {
		ConnectToServer(serverAddress);
	}
}

// Meant to be called repeatedly: it sends at most one request per second of client time and picks
// it by state. After a request at 5000 a call at 5400 does nothing and one at 6000 sends again.
// This repetition is what makes up for lost packets in the handshake.
void kaAsyncClient::SetupConnection() {
	if (clientTime - lastConnectTime < SETUP_CONNECTION_RESEND) {
		return;
	}
	byte buffer[MAX_MESSAGE_SIZE];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	msg.WriteShort(CONNECTIONLESS_MESSAGE_ID);
	if (clientState == CS_CHALLENGING) {
		common->Printf("sending challenge to %s\n", Sys_NetAdrToString(serverAddress));
		msg.WriteString("challenge");
		msg.WriteInt(clientId);
	} else if (clientState == CS_CONNECTING) {
		common->Printf("sending connect to %s with challenge 0x%x\n", Sys_NetAdrToString(serverAddress),
			unsigned(serverChallenge));
		msg.WriteString("connect");
		msg.WriteInt(ASYNC_PROTOCOL_VERSION);
		msg.WriteInt(dataChecksum);
		// The number the server gave in its challenge response goes back unchanged, together with
		// the clientId first sent in the challenge.
		msg.WriteInt(serverChallenge);
		msg.WriteShort(clientId);
		msg.WriteInt(kaAsyncNetwork::clientMaxRate.GetInteger());
		msg.WriteString(cvarSystem->GetCVarString("com_guid"));
		// Read anew for each request, so a password typed at the prompt in ProcessPrintMessage
		// goes out with the next resend.
		msg.WriteString(cvarSystem->GetCVarString("password"), -1, false);
		msg.WriteShort(0);
	} else {
		return;
	}
	SendConnectionless(serverAddress, msg);
	// ProcessConnectResponseMessage also measures from this time to get its first prediction.
	lastConnectTime = clientTime;
}

// A connected client tells the server first, which needs the channel, and only then shuts the
// channel down. Before that state there is no channel to speak through, so only the local state is
// reset.
void kaAsyncClient::DisconnectFromServer() {
	// The comparison relies on the order of the states: those from CS_CONNECTED up have a channel.
	if (clientState >= CS_CONNECTED) {
		fileSystem->ClearPureChecksums();
		byte buffer[MAX_MESSAGE_SIZE];
		kaBitMsg msg;
		msg.Init(buffer, sizeof(buffer));
		msg.WriteByte(CLIENT_RELIABLE_DISCONNECT);
		msg.WriteString("disconnect");
		// a full queue (the channel warns) does not stop the disconnection
		channel.SendReliableMessage(msg);
		// the server hears it even when one or two are lost
		for (int i = 0; i < NUM_DISCONNECT_PACKETS; i++) {
			SendEmptyToServer(true);
		}
	}
	// While restarting, the channel and the state are kept; the client only stops being active.
	if (clientState != CS_RESTARTING) {
		channel.Shutdown();
		clientState = CS_DISCONNECTED;
	}
	active = false;
}

// ---------------------------------------------------------------- queries

void kaAsyncClient::SendGetInfo(const netadr_t to) {
	byte buffer[64];
	kaBitMsg msg;
	BeginConnectionless(msg, buffer, sizeof(buffer), "getInfo");
	// The browser's current challenge goes along, and the challenge read from the answer is put in
	// the server's record for the browser.
	msg.WriteInt(serverBrowser.GetChallenge());
	SendConnectionless(to, msg);
}

void kaAsyncClient::GetServerInfo(const netadr_t adr) {
	if (InitPort()) {
		SendGetInfo(adr);
	}
}

// With no address given it asks the connected server, else prints the local server's own
// information, else reports that there is none.
void kaAsyncClient::GetServerInfo(const char *address) {
	netadr_t adr;
	if (address && address[0]) {
		if (!Sys_StringToNetAdr(address, &adr, true)) {
			common->Printf("Couldn't get server address for \"%s\"\n", address);
			return;
		}
	} else if (active) {
		adr = serverAddress;
	} else if (kaAsyncNetwork::server.active) {
		kaAsyncNetwork::server.PrintLocalServerInfo();
		return;
	} else {
		common->Printf("no server found\n");
		return;
	}
	if (!adr.port) {
		adr.port = PORT_SERVER;
	}
	GetServerInfo(adr);
}

void kaAsyncClient::GetLANServers() {
	if (!InitPort()) {
		return;
	}
	kaAsyncNetwork::LANServer.SetBool(true);
	serverBrowser.SetupLANScan();
	netadr_t broadcast;
	memset(&broadcast, 0, sizeof(broadcast));
	broadcast.type = NA_BROADCAST;
	// One request goes to each port from PORT_SERVER up to PORT_SERVER + NUM_SERVER_PORTS - 1, so
	// servers on the later ports of a host hear it too.
	for (int i = 0; i < NUM_SERVER_PORTS; i++) {
		broadcast.port = (unsigned short)(PORT_SERVER + i);
		SendGetInfo(broadcast);
	}
}

void kaAsyncClient::GetNETServers() {
	kaAsyncNetwork::LANServer.SetBool(false);
	// The old list goes even when no master can be asked: the return below leaves it empty.
	ClearServers();
	serverBrowser.NetScan();
	serverBrowser.StartServers(true);
	const netadr_t master = kaAsyncNetwork::GetMasterAddress();
	if (master.type == NA_BAD || !InitPort()) {
		return;
	}
	byte buffer[MAX_MESSAGE_SIZE];
	kaBitMsg msg;
	BeginConnectionless(msg, buffer, sizeof(buffer), "getServers");
	msg.WriteInt(ASYNC_PROTOCOL_VERSION);
	msg.WriteString(cvarSystem->GetCVarString("fs_game"));
	// Each filter gets two bits, room for the values 0 to 3. The order and widths are part of the
	// message, so they cannot change on this side alone.
	msg.WriteBits(cvarSystem->GetCVarInteger("gui_filter_password"), 2);
	msg.WriteBits(cvarSystem->GetCVarInteger("gui_filter_players"), 2);
	msg.WriteBits(cvarSystem->GetCVarInteger("gui_filter_gameType"), 2);
	SendConnectionless(master, msg);
}

void kaAsyncClient::ListServers() {
	for (int i = 0; i < serverBrowser.Num(); i++) {
		const networkServer_t &s = serverBrowser[i];
		// The index printed is the number ConnectToServer accepts in place of an address.
		common->Printf("%3d: %s %dms (%s)\n", i, s.serverInfo.GetString("si_name"), s.ping, Sys_NetAdrToString(s.adr));
	}
}

void kaAsyncClient::ClearServers() {
	serverBrowser.Clear();
}

void kaAsyncClient::RemoteConsole(const char *command) {
	if (!InitPort()) {
		return;
	}
	netadr_t adr;
	// While a connection is active the command goes to that server, and the configured
	// remote-console address is not looked at.
	if (active) {
		adr = serverAddress;
	} else if (!Sys_StringToNetAdr(kaAsyncNetwork::clientRemoteConsoleAddress.GetString(), &adr, true)) {
		common->Printf("can't resolve %s\n", kaAsyncNetwork::clientRemoteConsoleAddress.GetString());
		return;
	}
	if (!adr.port) {
		adr.port = PORT_SERVER;
	}
	// Address and time together open the window in which ConnectionlessMessage accepts answers
	// from this target. Every new command starts the 10 seconds again and closes the window for an
	// earlier target.
	rconAddress = adr;
	rconTime = realTime;
	byte buffer[MAX_MESSAGE_SIZE];
	kaBitMsg msg;
	BeginConnectionless(msg, buffer, sizeof(buffer), "rcon");
	msg.WriteString(kaAsyncNetwork::clientRemoteConsolePassword.GetString());
	msg.WriteString(command ? command : "");
	SendConnectionless(adr, msg);
}

// ---------------------------------------------------------------- receiving

void kaAsyncClient::ProcessMessage(const netadr_t from, kaBitMsg &msg) {
	const int id = msg.ReadShort();
	if (id == CONNECTIONLESS_MESSAGE_ID) {
		ConnectionlessMessage(from, msg);
		return;
	}
	// Sequenced packets mean something only once the connect response has set up the channel.
	if (clientState < CS_CONNECTED) {
		return;
	}
	if (msg.RemainingReadBits() < 32) {
		common->DPrintf("%s: tiny packet\n", Sys_NetAdrToString(from));
		return;
	}
	// the channel's peer alone, port and all: another sender cannot speak for the server
	if (!SameAddress(from, channel.GetRemoteAddress()) || (id & 0xFFFF) != (serverId & 0xFFFF)) {
		// Only the low 16 bits of the ids are compared above, so the sign of a short does not
		// matter: -2 and 65534 match.
		common->DPrintf("%s: sequenced server packet without connection\n", Sys_NetAdrToString(from));
		return;
	}
	int sequence;
	// A packet the channel turns down changes nothing below, so it does not put off the time-out
	// either.
	if (!channel.Process(from, clientTime, msg, sequence)) {
		return;
	}
	lastServerSequence = sequence;
	lastPacketTime = clientTime;
	// Reliable messages go first because they can change the state that the unreliable part
	// depends on.
	ProcessReliableServerMessages();
	// a reliable message may have ended the connection
	if (clientState >= CS_CONNECTED) {
		ProcessUnreliableServerMessage(msg);
	}
}

// The order of the tests decides who may say what. Info responses are taken from any host, since
// queries go to servers the client is not connected to; lists and version news only from the
// master's host, on any port; the rest only from the current server or a recent remote-console
// target.
void kaAsyncClient::ConnectionlessMessage(const netadr_t from, const kaBitMsg &msg) {
	char command[2048];
	msg.ReadString(command, sizeof(command));
	if (!kaStr::Icmp(command, "infoResponse")) {
		ProcessInfoResponseMessage(from, msg);
		return;
	}
	const netadr_t master = kaAsyncNetwork::GetMasterAddress();
	if (master.type != NA_BAD && Sys_CompareNetAdrBase(from, master)) {
		if (!kaStr::Icmp(command, "servers")) {
			ProcessServersListMessage(from, msg);
			return;
		}
		if (!kaStr::Icmp(command, "newVersion")) {
			ProcessVersionMessage(from, msg);
			return;
		}
	}
	const bool fromServer = active && SameAddress(from, serverAddress);
	// A remote-console target passes for every command below, so the handlers for connect
	// responses and disconnects compare the sender with serverAddress once more.
	const bool fromRcon = SameAddress(from, rconAddress) && realTime - rconTime < RCON_ANSWER_TIME;
	if (!fromServer && !fromRcon) {
		common->DPrintf("got message '%s' from bad source: %s\n", command, Sys_NetAdrToString(from));
		return;
	}
	if (!kaStr::Icmp(command, "challengeResponse")) {
		ProcessChallengeResponseMessage(from, msg);
	} else if (!kaStr::Icmp(command, "connectResponse")) {
		ProcessConnectResponseMessage(from, msg);
	} else if (!kaStr::Icmp(command, "disconnect")) {
		ProcessDisconnectMessage(from);
	} else if (!kaStr::Icmp(command, "print")) {
		ProcessPrintMessage(from, msg);
	} else if (!kaStr::Icmp(command, "pureServer")) {
		ProcessPureMessage(from, msg);
	} else if (!kaStr::Icmp(command, "downloadInfo")) {
		ProcessDownloadInfoMessage(from, msg);
	} else {
		common->DPrintf("ignored message from %s: %s\n", Sys_NetAdrToString(from), command);
	}
}

void kaAsyncClient::Malformed(const netadr_t from, const char *what) const {
	common->Printf("%s: malformed %s\n", Sys_NetAdrToString(from), what);
}

void kaAsyncClient::ProcessChallengeResponseMessage(const netadr_t from, const kaBitMsg &msg) {
	if (clientState != CS_CHALLENGING) {
		common->Printf("Unwanted challenge response received.\n");
		return;
	}
	// 48 bits cover the challenge (32) and the server id (16) read next.
	if (msg.RemainingReadBits() < 48) {
		Malformed(from, "challenge response");
		return;
	}
	serverChallenge = msg.ReadInt();
	// ProcessMessage later expects this id at the head of each sequenced packet.
	serverId = msg.ReadShort();
	char serverGameBase[1024];
	char serverGame[1024];
	msg.ReadString(serverGameBase, sizeof(serverGameBase));
	msg.ReadString(serverGame, sizeof(serverGame));
	// Icmp gives 0 for equal names, so a difference in either name, letter case aside, leads to a
	// restart. The handshake stops here and begins again with the reconnect.
	if (kaStr::Icmp(cvarSystem->GetCVarString("fs_game_base"), serverGameBase) ||
		kaStr::Icmp(cvarSystem->GetCVarString("fs_game"), serverGame)) {
		ChangeGameDirectories(serverGameBase, serverGame);
		return;
	}
	common->Printf("received challenge response 0x%x from %s\n", unsigned(serverChallenge),
		Sys_NetAdrToString(from));
	// Lets SetupConnection send the connect request at its next call instead of waiting out the
	// second since the last challenge.
	lastConnectTime = -9999;
	clientState = CS_CONNECTING;
	serverAddress = from;
}

// The server runs another game directory: the engine restarts in it and
// connects again, unless the server's names are no plain folder names or
// name the expansion that is not installed.
void kaAsyncClient::ChangeGameDirectories(const char *serverGameBase, const char *serverGame) {
	if (!PlainDirectoryName(serverGameBase) || !PlainDirectoryName(serverGame)) {
		common->Printf("%s: refused game directories (%s-%s)\n", Sys_NetAdrToString(serverAddress), serverGameBase,
			serverGame);
		// Appended to the command buffer, so the disconnection does not run in the middle of
		// handling this packet.
		cmdSystem->BufferCommandText(CMD_EXEC_APPEND, "disconnect\n");
		return;
	}
	const bool expansion = !kaStr::Icmp(serverGameBase, "vesk") || !kaStr::Icmp(serverGame, "vesk");
	if (expansion && !fileSystem->HasVesk()) {
		common->Printf("The server is running Vorn3: Cindervale expansion pack. CIN is not installed on this client. "
					   "Aborting the connection..\n");
		cmdSystem->BufferCommandText(CMD_EXEC_APPEND, "disconnect\n");
		return;
	}
	common->Printf("The server is running a different mod (%s-%s). Restarting..\n", serverGameBase, serverGame);
	// Both names must be set before the reload, which is to start in them. The reconnect is
	// appended rather than run, so it follows the reload.
	cvarSystem->SetCVarString("fs_game_base", serverGameBase);
	cvarSystem->SetCVarString("fs_game", serverGame);
	cmdSystem->BufferCommandText(CMD_EXEC_NOW, "reloadEngine");
	cmdSystem->BufferCommandText(CMD_EXEC_APPEND, "reconnect\n");
}

// Accepted once, in CS_CONNECTING and from the server's own address and port. Since requests are
// resent, a second response can arrive after the first; the state test at the top drops it before
// it can start the game again.
void kaAsyncClient::ProcessConnectResponseMessage(const netadr_t from, const kaBitMsg &msg) {
	if (clientState >= CS_CONNECTED) {
		common->Printf("Duplicate connect received.\n");
		return;
	}
	if (clientState != CS_CONNECTING) {
		common->Printf("Connect response packet while not connecting.\n");
		return;
	}
	if (!SameAddress(from, serverAddress)) {
		common->Printf("Connect response from a different server.\n");
		common->Printf("%s should have been %s\n", Sys_NetAdrToString(from), Sys_NetAdrToString(serverAddress));
		return;
	}
	if (msg.RemainingReadBits() < 4 * 32) {
		Malformed(from, "connect response");
		return;
	}
	// The fields are read into locals and checked first, so a bad packet leaves the channel and
	// the connection state as they were.
	const int slot = msg.ReadInt();
	const int initId = msg.ReadInt();
	const int frame = msg.ReadInt();
	const int time = msg.ReadInt();
	kaDict serverInfo;
	msg.ReadDeltaDict(serverInfo, nullptr);
	// the slot indexes the command ring and the session's user info
	if (slot < 0 || slot >= MAX_ASYNC_CLIENTS) {
		Malformed(from, "connect response");
		return;
	}
	common->Printf("received connect response from %s\n", Sys_NetAdrToString(from));
	channel.Init(from, clientId);
	clientNum = slot;
	clientState = CS_CONNECTED;
	// The time-out starts only with the first packet through the new channel, so a long map load
	// before it does not count as silence.
	lastPacketTime = -9999;
	InitGame(initId, frame, time, serverInfo);
	session->SetGUI(nullptr, nullptr);
	session->LoadServerMap();
	// The client time since the last connect request gives the first prediction, held between 0
	// and the configured maximum: 120 ms stay 120, but become 100 if the maximum is 100.
	const int elapsed = clientTime - lastConnectTime;
	const int maxPrediction = kaAsyncNetwork::clientMaxPrediction.GetInteger();
	prediction = predictOffset = elapsed < 0 ? 0 : elapsed > maxPrediction ? maxPrediction : elapsed;
}

void kaAsyncClient::ProcessDisconnectMessage(const netadr_t from) {
	if (clientState == CS_DISCONNECTED) {
		common->Printf("Disconnect packet while not connected.\n");
		return;
	}
	if (!SameAddress(from, serverAddress)) {
		common->Printf("Disconnect packet from unknown server.\n");
		return;
	}
	// The game stops before the box opens, and the menu starts once the box call returns.
	session->Stop();
	session->MessageBox(MSGBOX_OK, Localized("#str_04320"), nullptr, true);
	session->StartMenu();
}

void kaAsyncClient::ProcessPrintMessage(const netadr_t from, const kaBitMsg &msg) {
	if (msg.RemainingReadBits() < 32) {
		Malformed(from, "print");
		return;
	}
	const int opcode = msg.ReadInt();
	int reason = 0;
	// Only a denial carries a second integer, the reason, ahead of the text; reading it for other
	// opcodes would eat into the string.
	if (opcode == SERVER_PRINT_GAMEDENY) {
		if (msg.RemainingReadBits() < 32) {
			Malformed(from, "print");
			return;
		}
		reason = msg.ReadInt();
	}
	char text[1024];
	msg.ReadString(text, sizeof(text));
	// The server may send a string key, which is shown in the client's own language; without a
	// dictionary the text is shown as sent.
	const char *shown = Localized(text);
	common->Printf("%s\n", shown);
	SetStatus(shown);
	if (opcode == SERVER_PRINT_GAMEDENY) {
		// Reason 3 ends the attempt after a message and reason 1 asks for a password. Other
		// reasons only show the text, and the state stays as it is, so requests go on.
		if (reason == 3) {
			session->MessageBox(MSGBOX_OK, shown, Localized("#str_04323"), true);
			ClearPendingPackets();
			cmdSystem->BufferCommandText(CMD_EXEC_NOW, "disconnect");
		} else if (reason == 1) {
			// Denials already waiting in the port would otherwise bring the prompt up again after
			// an answer.
			ClearPendingPackets();
			SetStatus(Localized("#str_04322"));
			const char *answer =
				session->MessageBox(MSGBOX_PROMPT, shown, Localized("#str_04321"), true, "passprompt_ok");
			if (answer && answer[0]) {
				cvarSystem->SetCVarString("password", "");
				cvarSystem->SetCVarString("password", answer);
			} else {
				cmdSystem->BufferCommandText(CMD_EXEC_NOW, "disconnect");
			}
		}
	} else if (opcode == SERVER_PRINT_BADCHALLENGE && clientState >= CS_CONNECTING) {
		// The server does not accept the challenge held here, so repeating the connect request
		// cannot succeed; reconnecting fetches a new one.
		cmdSystem->BufferCommandText(CMD_EXEC_NOW, "reconnect");
	}
}

void kaAsyncClient::ProcessInfoResponseMessage(const netadr_t from, const kaBitMsg &msg) {
	const bool verbose = from.type == NA_LOOPBACK || cvarSystem->GetCVarBool("developer");
	// 64 bits cover the challenge and the protocol number.
	if (msg.RemainingReadBits() < 64) {
		Malformed(from, "info response");
		return;
	}
	networkServer_t server;
	memset(server.nickname, 0, sizeof(server.nickname));
	memset(server.pings, 0, sizeof(server.pings));
	memset(server.rate, 0, sizeof(server.rate));
	server.adr = from;
	server.ping = -1;
	server.number = 0;
	server.clients = 0;
	server.challenge = msg.ReadInt();
	const int protocol = msg.ReadInt();
	if (protocol != ASYNC_PROTOCOL_VERSION) {
		common->Printf("server %s ignored - protocol %d.%d, expected %d.%d\n", Sys_NetAdrToString(from),
			protocol >> 16, protocol & 0xFFFF, ASYNC_PROTOCOL_MAJOR, ASYNC_PROTOCOL_MINOR);
		return;
	}
	kaDict &serverInfo = server.serverInfo;
	msg.ReadDeltaDict(serverInfo, nullptr);
	if (verbose) {
		common->Printf("server IP = %s\n", Sys_NetAdrToString(from));
		serverInfo.Print();
	}
	// at most one entry per slot, and no further than the packet
	for (int n = 0; n < MAX_ASYNC_CLIENTS && msg.RemainingReadBits() >= 8; n++) {
		const int num = msg.ReadByte();
		// A number outside the slots ends the list, as does an entry too short for its ping (16
		// bits) and rate (32).
		if (num >= MAX_ASYNC_CLIENTS || msg.RemainingReadBits() < 48) {
			break;
		}
		const int ping = msg.ReadShort();
		const int rate = msg.ReadInt();
		// Entries are packed from index 0 in the order received; the slot number is only checked
		// and printed. The loop's limit keeps this index below MAX_ASYNC_CLIENTS.
		char *name = server.nickname[server.clients];
		msg.ReadString(name, sizeof(server.nickname[0]));
		server.pings[server.clients] = short(ping);
		server.rate[server.clients] = rate;
		server.clients++;
		if (verbose) {
			common->Printf("client %2d: %s, ping = %d, rate = %d\n", num, name, ping, rate);
		}
	}
	const int index = serverBrowser.InfoResponse(server);
	common->Printf("%d: server %s - protocol %d.%d - %s\n", index, Sys_NetAdrToString(from), ASYNC_PROTOCOL_MAJOR,
		ASYNC_PROTOCOL_MINOR, serverInfo.GetString("si_name"));
}

void kaAsyncClient::ProcessServersListMessage(const netadr_t from, const kaBitMsg &msg) {
	const netadr_t master = kaAsyncNetwork::GetMasterAddress();
	if (master.type == NA_BAD || !Sys_CompareNetAdrBase(from, master)) {
		common->DPrintf("received a server list from %s - not a valid master\n", Sys_NetAdrToString(from));
		return;
	}
	// each entry is 6 bytes; a cut one at the end is not an entry
	while (msg.RemainingReadBits() >= 48) {
		const int a = msg.ReadByte();
		const int b = msg.ReadByte();
		const int c = msg.ReadByte();
		const int d = msg.ReadByte();
		// a port above 32767 is a port all the same, not a negative number
		const int port = msg.ReadShort() & 0xFFFF;
		// The count of servers so far serves as the new entry's number, and the address is passed
		// on as text with its port.
		serverBrowser.AddServer(serverBrowser.NumNetServers(), va("%i.%i.%i.%i:%i", a, b, c, d, port));
	}
}

// The limit is set in seconds and compared in milliseconds: with a limit of 40 and the last packet
// at 10000, it trips once clientTime is above 50000. True tells the caller that the connection has
// been given up.
bool kaAsyncClient::CheckTimeout() {
	if (lastPacketTime > 0 &&
		lastPacketTime + kaAsyncNetwork::clientServerTimeout.GetInteger() * 1000 < clientTime) {
		// Closes a box that may still be open before the time-out message is shown.
		session->StopBox();
		session->MessageBox(MSGBOX_OK, Localized("#str_04328"), Localized("#str_04329"), true);
		cmdSystem->BufferCommandText(CMD_EXEC_NOW, "disconnect");
		return true;
	}
	return false;
}
