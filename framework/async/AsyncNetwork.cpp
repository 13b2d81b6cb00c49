/*
 * Holds the state that the network client and server share: the one instance of each, the net_
 * settings, the table of master servers, the console commands that drive them and the encoding of
 * user commands. Init must run before a master is asked for, since it ties the table's slots to
 * their variables and registers the commands. Each frame goes to the client first and then to the
 * server. Master addresses are looked up on first use and kept until their variable changes. User
 * commands travel either whole or as a difference from a base command that both ends must hold,
 * through a packed path with a field by field fallback that has to produce the same layout.
 */
#include "framework/async/AsyncNetwork.h"

#include <cstring>

#include "framework/Console.h"
#include "framework/services/Game.h"
#include "framework/services/RenderSystem.h"
#include "framework/services/sound.h"
#include "framework/session/Session.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/Common.h"

kaAsyncServer kaAsyncNetwork::server;
kaAsyncClient kaAsyncNetwork::client;
// Slot i belongs to the variable net_master<i>. The address in a slot means something only once
// its resolved flag is set, so read it through GetMasterAddress and not directly.
masterServer_t kaAsyncNetwork::masters[MAX_MASTER_SERVERS];

// The limits appear twice, as the variable's range and as the template arguments of its
// completion; change both together, here and in the other ranged settings.
kaCVar kaAsyncNetwork::verbose("net_verbose", "0", CVAR_SYSTEM | CVAR_INTEGER | CVAR_NOCHEAT,
	"1 = verbose output, 2 = even more verbose output", 0, 2, kaCmdSystem::ArgCompletion_Integer<0, 2>);
kaCVar kaAsyncNetwork::allowCheats("net_allowCheats", "0", CVAR_SYSTEM | CVAR_BOOL | CVAR_NETWORKSYNC,
	"Allow cheats in network game", kaCmdSystem::ArgCompletion_Boolean);
// SpawnServer_f tears down OpenGL and sound for the value 1 alone; with 0 or 2 it expects OpenGL
// to be running.
kaCVar kaAsyncNetwork::serverDedicated("net_serverDedicated", "0",
	CVAR_SYSTEM | CVAR_INTEGER | CVAR_SERVERINFO | CVAR_NOCHEAT,
	"1 = text console dedicated server, 2 = graphical dedicated server", 0, 2,
	kaCmdSystem::ArgCompletion_Integer<0, 2>);
kaCVar kaAsyncNetwork::serverSnapshotDelay("net_serverSnapshotDelay", "50", CVAR_SYSTEM | CVAR_INTEGER | CVAR_NOCHEAT,
	"delay between snapshots in milliseconds");
kaCVar kaAsyncNetwork::serverMaxClientRate("net_serverMaxClientRate", "16000",
	CVAR_SYSTEM | CVAR_INTEGER | CVAR_ARCHIVE | CVAR_NOCHEAT, "maximum rate to a client in bytes/sec");
kaCVar kaAsyncNetwork::clientMaxRate("net_clientMaxRate", "16000",
	CVAR_SYSTEM | CVAR_INTEGER | CVAR_ARCHIVE | CVAR_NOCHEAT,
	"maximum rate requested by client from server in bytes/sec");
kaCVar kaAsyncNetwork::serverMaxUsercmdRelay("net_serverMaxUsercmdRelay", "5",
	CVAR_SYSTEM | CVAR_INTEGER | CVAR_NOCHEAT,
	"maximum number of usercmds from other clients the server relays to a client", 1, 10,
	kaCmdSystem::ArgCompletion_Integer<1, 10>);
kaCVar kaAsyncNetwork::serverZombieTimeout("net_serverZombieTimeout", "5", CVAR_SYSTEM | CVAR_INTEGER | CVAR_NOCHEAT,
	"disconnected client timeout in seconds");
kaCVar kaAsyncNetwork::serverClientTimeout("net_serverClientTimeout", "40", CVAR_SYSTEM | CVAR_INTEGER | CVAR_NOCHEAT,
	"client time out in seconds");
kaCVar kaAsyncNetwork::clientServerTimeout("net_clientServerTimeout", "40", CVAR_SYSTEM | CVAR_INTEGER | CVAR_NOCHEAT,
	"server time out in seconds");
kaCVar kaAsyncNetwork::serverDrawClient("net_serverDrawClient", "-1", CVAR_SYSTEM | CVAR_INTEGER,
	"number of client for which to draw view on server");
kaCVar kaAsyncNetwork::serverRemoteConsolePassword("net_serverRemoteConsolePassword", "", CVAR_SYSTEM | CVAR_NOCHEAT,
	"remote console password");
kaCVar kaAsyncNetwork::clientPrediction("net_clientPrediction", "16", CVAR_SYSTEM | CVAR_INTEGER | CVAR_NOCHEAT,
	"additional client side prediction in milliseconds");
kaCVar kaAsyncNetwork::clientMaxPrediction("net_clientMaxPrediction", "1000", CVAR_SYSTEM | CVAR_INTEGER | CVAR_NOCHEAT,
	"maximum number of milliseconds a client can predict ahead of server.");
kaCVar kaAsyncNetwork::clientUsercmdBackup("net_clientUsercmdBackup", "5", CVAR_SYSTEM | CVAR_INTEGER | CVAR_NOCHEAT,
	"number of usercmds to resend");
kaCVar kaAsyncNetwork::clientRemoteConsoleAddress("net_clientRemoteConsoleAddress", "localhost",
	CVAR_SYSTEM | CVAR_NOCHEAT, "remote console address");
kaCVar kaAsyncNetwork::clientRemoteConsolePassword("net_clientRemoteConsolePassword", "", CVAR_SYSTEM | CVAR_NOCHEAT,
	"remote console password");
// The built-in master is on this machine: nothing is looked up or sent
// outside unless a master is configured.
kaCVar kaAsyncNetwork::master0("net_master0", "localhost:27650", CVAR_SYSTEM | CVAR_ROM,
	"default master server address");
// Masters 1 to 4 start empty, and GetMasterAddress turns an empty variable down before any lookup,
// so an unset master costs nothing.
kaCVar kaAsyncNetwork::master1("net_master1", "", CVAR_SYSTEM | CVAR_ARCHIVE, "1st master server address");
kaCVar kaAsyncNetwork::master2("net_master2", "", CVAR_SYSTEM | CVAR_ARCHIVE, "2nd master server address");
kaCVar kaAsyncNetwork::master3("net_master3", "", CVAR_SYSTEM | CVAR_ARCHIVE, "3rd master server address");
kaCVar kaAsyncNetwork::master4("net_master4", "", CVAR_SYSTEM | CVAR_ARCHIVE, "4th master server address");
kaCVar kaAsyncNetwork::LANServer("net_LANServer", "0", CVAR_SYSTEM | CVAR_BOOL | CVAR_NOCHEAT,
	"config LAN games only - affects clients and servers", kaCmdSystem::ArgCompletion_Boolean);
kaCVar kaAsyncNetwork::serverReloadEngine("net_serverReloadEngine", "0", CVAR_SYSTEM | CVAR_INTEGER | CVAR_NOCHEAT,
	"perform a full reload on next map restart (including flushing referenced pak files) - decreased if > 0");
// CVAR_INIT makes SetFlaggedCVarsFromDict pass this one over although it also carries
// CVAR_SERVERINFO.
kaCVar kaAsyncNetwork::idleServer("si_idleServer", "0", CVAR_SYSTEM | CVAR_BOOL | CVAR_INIT | CVAR_SERVERINFO,
	"game clients are idle", kaCmdSystem::ArgCompletion_Boolean);
// With 0 the client reports the missing archives and disconnects; any other value makes it request
// them. The value 1 adds a question showing the total size when everything is on offer. An
// incomplete offer, or one with the server's leading archive, is asked about under 2 as well.
kaCVar kaAsyncNetwork::clientDownload("net_clientDownload", "1", CVAR_SYSTEM | CVAR_INTEGER | CVAR_ARCHIVE,
	"client pk4 downloads policy: 0 - never, 1 - ask, 2 - always (will still prompt for binary code)");

// ---------------------------------------------------------------- life cycle

void kaAsyncNetwork::Init() {
	// The order here fixes the master numbers, and master 0 is the one the version check uses. If
	// MAX_MASTER_SERVERS grows without a new entry here, the extra slots get a null variable,
	// which GetMasterAddress treats as not configured.
	kaCVar *vars[MAX_MASTER_SERVERS] = {&master0, &master1, &master2, &master3, &master4};
	for (int i = 0; i < MAX_MASTER_SERVERS; i++) {
		masters[i].var = vars[i];
		memset(&masters[i].address, 0, sizeof(masters[i].address));
		// Nothing is looked up during start; the first GetMasterAddress for a slot does that.
		masters[i].resolved = false;
	}

	cmdSystem->AddCommand("spawnServer", SpawnServer_f, CMD_FL_SYSTEM, "spawns a server",
		kaCmdSystem::ArgCompletion_MapName);
	cmdSystem->AddCommand("nextMap", NextMap_f, CMD_FL_SYSTEM, "loads the next map on the server");
	cmdSystem->AddCommand("connect", Connect_f, CMD_FL_SYSTEM, "connects to a server");
	cmdSystem->AddCommand("reconnect", Reconnect_f, CMD_FL_SYSTEM,
		"reconnect to the last server we tried to connect to");
	cmdSystem->AddCommand("serverInfo", GetServerInfo_f, CMD_FL_SYSTEM, "shows server info");
	cmdSystem->AddCommand("LANScan", GetLANServers_f, CMD_FL_SYSTEM, "scans LAN for servers");
	cmdSystem->AddCommand("listServers", ListServers_f, CMD_FL_SYSTEM, "lists scanned servers");
	cmdSystem->AddCommand("rcon", RemoteConsole_f, CMD_FL_SYSTEM, "sends remote console command to server");
	cmdSystem->AddCommand("heartbeat", Heartbeat_f, CMD_FL_SYSTEM, "send a heartbeat to the the master servers");
	cmdSystem->AddCommand("kick", Kick_f, CMD_FL_SYSTEM, "kick a client by connection number");
	cmdSystem->AddCommand("checkNewVersion", CheckNewVersion_f, CMD_FL_SYSTEM,
		"check if a new version of the game is available");
	cmdSystem->AddCommand("updateUI", UpdateUI_f, CMD_FL_SYSTEM,
		"internal - cause a sync down of game-modified userinfo");
}

// Both sides leave their games before their ports close, so whatever they still send on the way
// out has an open port. Keep each ClosePort after its DisconnectFromServer or Kill.
void kaAsyncNetwork::Shutdown() {
	client.serverBrowser.Shutdown();
	client.DisconnectFromServer();
	client.ClearServers();
	client.ClosePort();
	server.Kill();
	server.ClosePort();
}

void kaAsyncNetwork::RunFrame() {
	// Set anew each frame from the console's state, and before the client runs, so opening or
	// closing the console takes effect in the same frame's client work.
	usercmdGen->InhibitUsercmd(INHIBIT_ASYNC, console->Active());
	client.RunFrame();
	server.RunFrame();
}

// Applies the pairs whose variable exists and carries at least one bit of flag. Unknown names are
// skipped and not created, and read-only or start-time variables keep their value even when the
// flag matches, so a dictionary from elsewhere can't alter them.
void kaAsyncNetwork::SetFlaggedCVarsFromDict(const kaDict &dict, int flag) {
	for (int i = 0; i < dict.GetNumKeyVals(); i++) {
		const kaKeyValue *kv = dict.GetKeyVal(i);
		const kaCVar *var = cvarSystem->Find(kv->GetKey().c_str());
		if (!var || !(var->GetFlags() & flag) || (var->GetFlags() & (CVAR_ROM | CVAR_INIT))) {
			continue;
		}
		cvarSystem->SetCVarString(kv->GetKey().c_str(), kv->GetValue().c_str());
	}
}

// Accepts a single command, compared without regard to case; null, empty and unknown text is
// ignored without a message.
void kaAsyncNetwork::ExecuteSessionCommand(const char *sessCmd) {
	if (!sessCmd || !sessCmd[0]) {
		return;
	}
	if (!kaStr::Icmp(sessCmd, "game_startmenu")) {
		session->SetGUI(game->StartMenu(), nullptr);
	}
}

// ------------------------------------------------------------ master servers

void kaAsyncNetwork::ResolveMaster(int index) {
	masterServer_t &master = masters[index];
	// Cleared whatever the lookup yields, so one value of the variable leads to one lookup; the
	// next change sets the mark again.
	master.var->ClearModified();
	netadr_t adr;
	if (!Sys_StringToNetAdr(master.var->GetString(), &adr, true)) {
		common->Printf("Failed to resolve master%d: %s\n", index, master.var->GetString());
		// The zeroed address is how a failure is remembered. GetMasterAddress recognizes it by its
		// type, which relies on NA_BAD being the zero value.
		memset(&master.address, 0, sizeof(master.address));
	} else {
		// Port 0 means the setting named no port. "localhost:27650" keeps 27650, while plain
		// "localhost" gets PORT_MASTER.
		if (adr.port == 0) {
			adr.port = PORT_MASTER;
		}
		master.address = adr;
	}
	// Set after a failure too; otherwise every request for a dead master would repeat the lookup.
	master.resolved = true;
}

// Returns true only with a usable address in adr. A bad index or an empty variable leaves adr
// untouched, whereas a failed lookup overwrites it with the zeroed address, so callers must go by
// the result or clear adr beforehand.
bool kaAsyncNetwork::GetMasterAddress(int index, netadr_t &adr) {
	if (index < 0 || index >= MAX_MASTER_SERVERS) {
		return false;
	}
	masterServer_t &master = masters[index];
	if (!master.var || master.var->GetString()[0] == '\0') {
		return false;
	}
	// a failed resolution is tried again only once the variable changes
	if (!master.resolved || master.var->IsModified()) {
		ResolveMaster(index);
	}
	adr = master.address;
	return adr.type != NA_BAD;
}

netadr_t kaAsyncNetwork::GetMasterAddress() {
	netadr_t adr;
	// Cleared first because the indexed call leaves adr alone when master 0 is not configured. The
	// caller then finds the type NA_BAD and can test for that, as the client's version check does.
	memset(&adr, 0, sizeof(adr));
	GetMasterAddress(0, adr);
	return adr;
}

void kaAsyncNetwork::GetNETServers() {
	client.GetNETServers();
}

// ------------------------------------------------------------- user commands

// Field by field, for a message without room for the whole command or one
// that runs out within it: each field overflows, errors or reads short as the
// message's own calls do.
static void WriteUserCmdFields(kaBitMsg &msg, const usercmd_t &cmd, const usercmd_t *base) {
	// Order and widths must match the packed branches of WriteUserCmdDelta, since the reader can't
	// tell which path wrote the message. gameFrame and duplicateCount are not sent.
	if (base) {
		msg.WriteDeltaIntCounter(base->gameTime, cmd.gameTime);
		msg.WriteDeltaByte(base->buttons, cmd.buttons);
		msg.WriteDeltaShort(base->mx, cmd.mx);
		msg.WriteDeltaShort(base->my, cmd.my);
		msg.WriteDeltaChar(base->forwardmove, cmd.forwardmove);
		msg.WriteDeltaChar(base->rightmove, cmd.rightmove);
		msg.WriteDeltaChar(base->upmove, cmd.upmove);
		msg.WriteDeltaShort(base->angles[0], cmd.angles[0]);
		msg.WriteDeltaShort(base->angles[1], cmd.angles[1]);
		msg.WriteDeltaShort(base->angles[2], cmd.angles[2]);
		return;
	}
	msg.WriteInt(cmd.gameTime);
	msg.WriteByte(cmd.buttons);
	msg.WriteShort(cmd.mx);
	msg.WriteShort(cmd.my);
	msg.WriteChar(cmd.forwardmove);
	msg.WriteChar(cmd.rightmove);
	msg.WriteChar(cmd.upmove);
	msg.WriteShort(cmd.angles[0]);
	msg.WriteShort(cmd.angles[1]);
	msg.WriteShort(cmd.angles[2]);
}

// Mirror of WriteUserCmdFields, and the base must equal the one the writer used. It fills only the
// transmitted fields, so the caller clears the command beforehand.
static void ReadUserCmdFields(const kaBitMsg &msg, usercmd_t &cmd, const usercmd_t *base) {
	if (base) {
		cmd.gameTime = msg.ReadDeltaIntCounter(base->gameTime);
		cmd.buttons = uint8_t(msg.ReadDeltaByte(base->buttons));
		cmd.mx = int16_t(msg.ReadDeltaShort(base->mx));
		cmd.my = int16_t(msg.ReadDeltaShort(base->my));
		cmd.forwardmove = int8_t(msg.ReadDeltaChar(base->forwardmove));
		cmd.rightmove = int8_t(msg.ReadDeltaChar(base->rightmove));
		cmd.upmove = int8_t(msg.ReadDeltaChar(base->upmove));
		cmd.angles[0] = int16_t(msg.ReadDeltaShort(base->angles[0]));
		cmd.angles[1] = int16_t(msg.ReadDeltaShort(base->angles[1]));
		cmd.angles[2] = int16_t(msg.ReadDeltaShort(base->angles[2]));
		return;
	}
	cmd.gameTime = msg.ReadInt();
	cmd.buttons = uint8_t(msg.ReadByte());
	cmd.mx = int16_t(msg.ReadShort());
	cmd.my = int16_t(msg.ReadShort());
	cmd.forwardmove = int8_t(msg.ReadChar());
	cmd.rightmove = int8_t(msg.ReadChar());
	cmd.upmove = int8_t(msg.ReadChar());
	cmd.angles[0] = int16_t(msg.ReadShort());
	cmd.angles[1] = int16_t(msg.ReadShort());
	cmd.angles[2] = int16_t(msg.ReadShort());
}

// The whole command is packed in registers and goes into the message at once;
// the fields between two flushes or refills take at most 57 bits.
void kaAsyncNetwork::WriteUserCmdDelta(kaBitMsg &msg, const usercmd_t &cmd, const usercmd_t *base) {
	kaBitPack::Stage stage;
	kaBitPack pack(msg, stage);
	if (base) {
		// The game time has a group to itself; its last argument must be the same 5 that
		// ReadUserCmdDelta passes. Negative widths further down mark signed fields, positive ones
		// unsigned.
		pack.PutDeltaCounter(base->gameTime, cmd.gameTime, 5);
		pack.Flush();
		pack.PutDelta(base->buttons, cmd.buttons, 8);
		pack.PutDelta(base->mx, cmd.mx, -16);
		pack.PutDelta(base->my, cmd.my, -16);
		pack.Flush();
		pack.PutDelta(base->forwardmove, cmd.forwardmove, -8);
		pack.PutDelta(base->rightmove, cmd.rightmove, -8);
		pack.PutDelta(base->upmove, cmd.upmove, -8);
		pack.PutDelta(base->angles[0], cmd.angles[0], -16);
		pack.Flush();
		pack.PutDelta(base->angles[1], cmd.angles[1], -16);
		pack.PutDelta(base->angles[2], cmd.angles[2], -16);
	} else {
		// Without a base the groups take 32+8+16 = 56, 16+8+8+8+16 = 56 and 16+16 = 32 bits, 144
		// in all or 18 bytes. One more 8-bit field in either of the first two groups would make 64
		// and break the 57-bit limit, so a new field needs its own place between flushes.
		pack.PutBits(cmd.gameTime, 32);
		pack.PutBits(cmd.buttons, 8);
		pack.PutBits(cmd.mx, -16);
		pack.Flush();
		pack.PutBits(cmd.my, -16);
		pack.PutBits(cmd.forwardmove, -8);
		pack.PutBits(cmd.rightmove, -8);
		pack.PutBits(cmd.upmove, -8);
		pack.PutBits(cmd.angles[0], -16);
		pack.Flush();
		pack.PutBits(cmd.angles[1], -16);
		pack.PutBits(cmd.angles[2], -16);
	}
	if (!pack.Commit()) {
		// Starts over from the first field, which relies on a refused Commit having left the
		// message as it was.
		WriteUserCmdFields(msg, cmd, base);
	}
}

// The whole command is taken out of the message's words; a message that ends
// within it is read again field by field.
void kaAsyncNetwork::ReadUserCmdDelta(const kaBitMsg &msg, usercmd_t &cmd, const usercmd_t *base) {
	// Leaves gameFrame and duplicateCount, which are not in the message, at zero. Because this
	// happens before the base is read, base must not point at cmd itself.
	memset(&cmd, 0, sizeof(cmd));
	kaBitUnpack in(msg);
	in.Refill();
	if (base) {
		// The fields are taken in exactly the order WriteUserCmdDelta puts them; a swap on one
		// side shifts every later field.
		cmd.gameTime = in.TakeDeltaCounter(base->gameTime, 5);
		in.Refill();
		cmd.buttons = uint8_t(in.TakeDelta(base->buttons, 8));
		cmd.mx = int16_t(in.TakeDelta(base->mx, -16));
		cmd.my = int16_t(in.TakeDelta(base->my, -16));
		in.Refill();
		cmd.forwardmove = int8_t(in.TakeDelta(base->forwardmove, -8));
		cmd.rightmove = int8_t(in.TakeDelta(base->rightmove, -8));
		cmd.upmove = int8_t(in.TakeDelta(base->upmove, -8));
		cmd.angles[0] = int16_t(in.TakeDelta(base->angles[0], -16));
		in.Refill();
		cmd.angles[1] = int16_t(in.TakeDelta(base->angles[1], -16));
		cmd.angles[2] = int16_t(in.TakeDelta(base->angles[2], -16));
	} else {
		cmd.gameTime = in.TakeBits(32);
		cmd.buttons = uint8_t(in.TakeBits(8));
		cmd.mx = int16_t(in.TakeBits(-16));
		in.Refill();
		cmd.my = int16_t(in.TakeBits(-16));
		cmd.forwardmove = int8_t(in.TakeBits(-8));
		cmd.rightmove = int8_t(in.TakeBits(-8));
		cmd.upmove = int8_t(in.TakeBits(-8));
		cmd.angles[0] = int16_t(in.TakeBits(-16));
		in.Refill();
		cmd.angles[1] = int16_t(in.TakeBits(-16));
		cmd.angles[2] = int16_t(in.TakeBits(-16));
	}
	if (!in.Commit()) {
		// The fields taken so far may hold bits from beyond the end of the message, so they are
		// dropped before the slower read, which begins again at the command's first field.
		memset(&cmd, 0, sizeof(cmd));
		ReadUserCmdFields(msg, cmd, base);
	}
}

// Half of a move, rounded toward minus infinity as an arithmetic shift would.
static int8_t HalfMove(int8_t move) {
	// Widened to int because -128 has no positive counterpart in 8 bits. 5 gives 2, -5 gives -3,
	// -4 gives -2 and -128 gives -64.
	const int m = move;
	return int8_t(m >= 0 ? m / 2 : -((-m + 1) / 2));
}

// Fills the gap when no newer command has come: the current one is replaced by a copy of the
// previous, stamped with the given frame and time, and the result is true. A command with a later
// game time is kept as it is and gives false; an equal time counts as not newer.
bool kaAsyncNetwork::DuplicateUsercmd(const usercmd_t &previousUserCmd, usercmd_t &currentUserCmd, int frame,
	int time) {
	if (currentUserCmd.gameTime > previousUserCmd.gameTime) {
		return false;
	}
	currentUserCmd = previousUserCmd;
	currentUserCmd.gameFrame = frame;
	currentUserCmd.gameTime = time;
	// Counts the repeats in a row, provided the caller hands the result back as the next previous
	// command.
	currentUserCmd.duplicateCount = previousUserCmd.duplicateCount + 1;
	// a player whose commands stopped coming does not keep firing or running
	if (previousUserCmd.duplicateCount >= 25) {
		// Reached once the previous command was already a 25th repeat, that is from the 26th on;
		// until then the buttons and moves are repeated unchanged.
		currentUserCmd.buttons &= uint8_t(~BUTTON_ATTACK);
		int8_t *moves[3] = {&currentUserCmd.forwardmove, &currentUserCmd.rightmove, &currentUserCmd.upmove};
		for (int8_t *move : moves) {
			// The halving builds up over successive repeats: 127 goes to 63, 31, 15, 7, 3 and 1,
			// and -127 to -64, -32, -16, -8, -4 and -2. Values from -2 to 2 stay, as -1 would
			// round to -1 again and never reach zero.
			if (*move >= 3 || *move <= -3) {
				*move = HalfMove(*move);
			}
		}
	}
	return true;
}

// Compares what the player does: buttons, moves and view angles. Times, frame, repeat count and
// the mx and my values are left out, so a plain repeat counts as unchanged, while one whose moves
// were halved does not.
bool kaAsyncNetwork::UsercmdInputChanged(const usercmd_t &previousUserCmd, const usercmd_t &currentUserCmd) {
	return previousUserCmd.buttons != currentUserCmd.buttons ||
		previousUserCmd.forwardmove != currentUserCmd.forwardmove ||
		previousUserCmd.rightmove != currentUserCmd.rightmove || previousUserCmd.upmove != currentUserCmd.upmove ||
		previousUserCmd.angles[0] != currentUserCmd.angles[0] || previousUserCmd.angles[1] != currentUserCmd.angles[1] ||
		previousUserCmd.angles[2] != currentUserCmd.angles[2];
}

// ------------------------------------------------------------------ commands

void kaAsyncNetwork::SpawnServer_f(const kaCmdArgs &args) {
	// Without an argument the map already in si_map is used.
	if (args.Argc() > 1) {
		cvarSystem->SetCVarString("si_map", args.Argv(1));
	}
	// A server can't be spawned in the single player type, so that setting becomes deathmatch;
	// other types stay as set.
	if (kaStr::Icmp(cvarSystem->GetCVarString("si_gameType"), "singleplayer") == 0) {
		cvarSystem->SetCVarString("si_gameType", "deathmatch");
	}
	const bool glRunning = renderSystem->IsOpenGLRunning();
	const int dedicated = serverDedicated.GetInteger();
	if (dedicated == 1) {
		// a text-console server draws and plays nothing; this platform has no
		// console window of its own to show instead
		if (glRunning) {
			renderSystem->ShutdownOpenGL();
		}
		soundSystem->SetMute(true);
		soundSystem->ShutdownHW();
	} else if (!glRunning) {
		// Only a warning: the server is still spawned below.
		common->Warning("OpenGL is not running, net_serverDedicated == %d", dedicated);
	}
	if (!server.active) {
		server.Spawn();
	} else {
		// A running server is not spawned a second time; it restarts its map, with the si_map and
		// game type set above already in place.
		cmdSystem->BufferCommandText(CMD_EXEC_NOW, "serverMapRestart");
	}
}

void kaAsyncNetwork::NextMap_f(const kaCmdArgs &) {
	server.ExecuteMapChange();
}

void kaAsyncNetwork::Connect_f(const kaCmdArgs &args) {
	if (server.active) {
		common->Printf("already running a server\n");
		return;
	}
	// Argc counts the command's own name, so 2 means exactly one argument.
	if (args.Argc() != 2) {
		common->Printf("USAGE: connect <serverName>\n");
		return;
	}
	client.ConnectToServer(args.Argv(1));
}

void kaAsyncNetwork::Reconnect_f(const kaCmdArgs &) {
	client.Reconnect();
}

void kaAsyncNetwork::GetServerInfo_f(const kaCmdArgs &args) {
	client.GetServerInfo(args.Argv(1));
}

void kaAsyncNetwork::GetLANServers_f(const kaCmdArgs &) {
	client.GetLANServers();
}

void kaAsyncNetwork::ListServers_f(const kaCmdArgs &) {
	client.ListServers();
}

void kaAsyncNetwork::RemoteConsole_f(const kaCmdArgs &args) {
	// Everything after the command's name goes on as one string, so a remote command may contain
	// spaces.
	client.RemoteConsole(args.Args(1, -1));
}

void kaAsyncNetwork::Heartbeat_f(const kaCmdArgs &) {
	if (!server.active) {
		common->Printf("server is not running\n");
		return;
	}
	server.MasterHeartbeat(true);
}

void kaAsyncNetwork::Kick_f(const kaCmdArgs &args) {
	if (!server.active) {
		common->Printf("server is not running\n");
		return;
	}
	const char *text = args.Argv(1);
	// the slot number indexes the server's slots: nothing outside them
	const int clientNum = atoi(text);
	// atoi turns text without digits into 0, so without the numeric test "kick bob" would mean
	// slot 0.
	if (!kaStr::IsNumeric(text) || clientNum < 0 || clientNum >= MAX_ASYNC_CLIENTS) {
		common->Printf("usage: kick <client number>\n");
		return;
	}
	// The host plays in a slot of the same table, so its number passes the range test and has to
	// be turned away separately.
	if (clientNum == server.localClientNum) {
		common->Printf("can't kick the host\n");
		return;
	}
	// The reason is handed over as a language key and not as finished text.
	server.DropClient(clientNum, "#str_07134");
}

void kaAsyncNetwork::CheckNewVersion_f(const kaCmdArgs &) {
	// The fromMenu argument is left to its declared default. It decides whether a repeated check
	// is sent or turned down, and whether the player is told when no answer comes.
	client.SendVersionCheck();
}

void kaAsyncNetwork::UpdateUI_f(const kaCmdArgs &args) {
	if (args.Argc() != 2) {
		common->Warning("kaAsyncNetwork::UpdateUI_f: wrong arguments\n");
		return;
	}
	if (!server.active) {
		common->Warning("kaAsyncNetwork::UpdateUI_f: server is not active\n");
		return;
	}
	const int clientNum = atoi(args.Argv(1));
	// The number is used as a server slot, so anything outside 0 to MAX_ASYNC_CLIENTS - 1 stops
	// here.
	if (clientNum < 0 || clientNum >= MAX_ASYNC_CLIENTS) {
		common->Warning("kaAsyncNetwork::UpdateUI_f: wrong arguments\n");
		return;
	}
	server.UpdateUI(clientNum);
}
