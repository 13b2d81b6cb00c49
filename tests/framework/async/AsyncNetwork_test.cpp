// The network front: its variables and commands, master addresses, the
// frame, the user-command coding and duplication; the server's port choice.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Loopback.h"
#include "framework/Console.h"
#include "framework/async/AsyncNetwork.h"
#include "support/EngineDoubles.h"
#include "support/HostSession.h"
#include "support/NullGame.h"
#include "framework/services/Game.h"
#include "framework/session/Session.h"

namespace {

class RecordingConsole : public kaConsole {
public:
	void Init() override {}
	void Shutdown() override {}
	void LoadGraphics() override {}
	void Print(const char *) override {}
	bool ProcessEvent(const sysEvent_t *, bool) override { return false; }
	bool Active() const override { return active; }
	void Close() override {}
	void ClearNotifyLines() override {}
	void Draw(bool) override {}
	bool active = false;
};

// Keeps the InhibitUsercmd calls in the order they arrive, so a test can compare the whole
// sequence and not just the last state.
class RecordingUsercmdGen : public kaUsercmdGen {
public:
	void Init() override {}
	void Shutdown() override {}
	void InitForNewMap() override {}
	void Clear() override {}
	void HoldKeysStillDown() override {}
	void InhibitUsercmd(inhibit_t reason, bool inhibit) override { calls.push_back({reason, inhibit}); }
	usercmd_t GetDirectUsercmd() override { return usercmd_t(); }
	// Returns a reference, so the command has to be a member that lives as long as the generator.
	const usercmd_t &TicCmd(int) const override { return cmd; }
	void GetPendingViewDelta(float &yaw, float &pitch) const override { yaw = pitch = 0; }
	std::vector<std::pair<inhibit_t, bool>> calls;
	usercmd_t cmd = {};
};

// Sound system that counts hardware shutdowns and remembers the last mute setting. ShutdownHW
// returns true, so the caller sees a shutdown that worked.
class RecordingSound : public HostSoundSystem {
public:
	bool ShutdownHW() override {
		shutdowns++;
		return true;
	}
	void SetMute(bool on) override { muted = on; }
	int shutdowns = 0;
	bool muted = false;
};

// Brings the static network front up on top of the loopback services and takes it down before they
// go. The order in TearDown mirrors SetUp.
class FrontTest : public LoopbackTest {
protected:
	void SetUp() override {
		LoopbackTest::SetUp();
		kaAsyncNetwork::Init();
	}
	void TearDown() override {
		// Tests set these two by hand on the static server, often without a spawn. They are put
		// back before Shutdown, so that it doesn't meet a server that was never started and the
		// next test doesn't inherit the values.
		kaAsyncNetwork::server.active = false;
		kaAsyncNetwork::server.localClientNum = -1;
		kaAsyncNetwork::Shutdown();
		LoopbackTest::TearDown();
	}
	kaAsyncServer &server = kaAsyncNetwork::server;
};

TEST_F(FrontTest, VariablesAreRegisteredWithTheirDefaults) {
	// The flags are bits that must be present; a variable may carry others as well, because the
	// comparison below masks with the same bits.
	struct Case {
		const char *name;
		const char *value;
		int flags;
	};
	const int S = CVAR_SYSTEM, I = CVAR_INTEGER, B = CVAR_BOOL, N = CVAR_NOCHEAT, A = CVAR_ARCHIVE;
	const Case cases[] = {
		{"net_verbose", "0", S | I | N},
		{"net_allowCheats", "0", S | B | CVAR_NETWORKSYNC},
		{"net_serverDedicated", "0", S | I | CVAR_SERVERINFO | N},
		{"net_serverSnapshotDelay", "50", S | I | N},
		{"net_serverMaxClientRate", "16000", S | I | A | N},
		{"net_clientMaxRate", "16000", S | I | A | N},
		{"net_serverMaxUsercmdRelay", "5", S | I | N},
		{"net_serverZombieTimeout", "5", S | I | N},
		{"net_serverClientTimeout", "40", S | I | N},
		{"net_clientServerTimeout", "40", S | I | N},
		{"net_serverDrawClient", "-1", S | I},
		{"net_serverRemoteConsolePassword", "", S | N},
		{"net_clientPrediction", "16", S | I | N},
		{"net_clientMaxPrediction", "1000", S | I | N},
		{"net_clientUsercmdBackup", "5", S | I | N},
		{"net_clientRemoteConsoleAddress", "localhost", S | N},
		{"net_clientRemoteConsolePassword", "", S | N},
		{"net_master0", "localhost:27650", S | CVAR_ROM},
		{"net_master1", "", S | A},
		{"net_master4", "", S | A},
		{"net_LANServer", "0", S | B | N},
		{"net_serverReloadEngine", "0", S | I | N},
		{"si_idleServer", "0", S | B | CVAR_INIT | CVAR_SERVERINFO},
		{"net_clientDownload", "1", S | I | A},
		{"net_ip", "127.0.0.1", S},  // set by the fixture
		{"net_port", "0", S | I},
	};
	for (const Case &c : cases) {
		kaCVar *var = cvarSystem->Find(c.name);
		// An assertion and not an expectation, since the next lines go through the pointer.
		ASSERT_NE(var, nullptr) << c.name;
		EXPECT_STREQ(var->GetString(), c.value) << c.name;
		EXPECT_EQ(var->GetFlags() & c.flags, c.flags) << c.name;
	}
	// ranges hold the integers in bounds
	cvarSystem->SetCVarInteger("net_serverMaxUsercmdRelay", 40);
	// 40 was set by name and 10, the upper bound, is read through the class's static variable, so
	// this also shows that both reach the same variable.
	EXPECT_EQ(kaAsyncNetwork::serverMaxUsercmdRelay.GetInteger(), 10);
}

TEST_F(FrontTest, IntegerVariablesCompleteTheirRange) {
	// Static, so the lambdas can use it without a capture. It also outlives the test body, which
	// is why it is cleared before each use.
	static std::vector<std::string> offered;
	offered.clear();
	cvarSystem->ArgCompletion("net_serverMaxUsercmdRelay ", [](const char *s) { offered.push_back(s); });
	ASSERT_EQ(offered.size(), 10u);
	EXPECT_EQ(offered.front(), "net_serverMaxUsercmdRelay 1");
	EXPECT_EQ(offered.back(), "net_serverMaxUsercmdRelay 10");
	offered.clear();
	// Without the blank after the name the completion still offers whole lines with the blank put
	// in. The range 0 to 2 gives three of them.
	cvarSystem->ArgCompletion("net_verbose", [](const char *s) { offered.push_back(s); });
	EXPECT_EQ(offered, (std::vector<std::string>{"net_verbose 0", "net_verbose 1", "net_verbose 2"}));
}

// The rows run in order on the same client. LANScan prints the opening of a socket, and the rows
// after it expect no such line, so moving rows changes what they print.
TEST_F(FrontTest, CommandsWithoutARunningServer) {
	struct Case {
		const char *line;
		const char *printed;
	};
	const Case cases[] = {
		{"kick", "server is not running\n"},
		{"kick 3", "server is not running\n"},
		{"heartbeat", "server is not running\n"},
		{"connect", "USAGE: connect <serverName>\n"},
		{"connect a b", "USAGE: connect <serverName>\n"},
		{"updateUI", "WARNING: kaAsyncNetwork::UpdateUI_f: wrong arguments\n\n"},
		{"updateUI 1", "WARNING: kaAsyncNetwork::UpdateUI_f: server is not active\n\n"},
		{"reconnect", ""},
		{"LANScan", "Opening IP socket: 127.0.0.1:-1\n"},
		{"listServers", ""},
		{"checkNewVersion", ""},
		{"rcon status", ""},
		{"serverInfo", "no server found\n"},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(Run(c.line), c.printed) << c.line;
	}
	// one argument: the client connects, to the default port when none is given
	EXPECT_EQ(Run("connect 127.0.0.1").rfind("\"127.0.0.1\" resolved to localhost:27666\n", 0), 0u);
	EXPECT_TRUE(kaAsyncNetwork::client.IsActive());
	// The client is static too, so the connection attempt and its socket are ended here and don't
	// reach into the next test.
	kaAsyncNetwork::client.DisconnectFromServer();
	kaAsyncNetwork::client.ClosePort();
}

// The server is just marked active and given a local player in slot 0; nothing is spawned. That is
// enough for the commands, which look at these two values before they do their work.
TEST_F(FrontTest, CommandsOnAListenServer) {
	server.active = true;
	server.localClientNum = 0;
	struct Case {
		const char *line;
		const char *printed;
	};
	const Case cases[] = {
		{"connect 127.0.0.1", "already running a server\n"},
		{"kick", "can't kick the host\n"},
		{"kick 0", "can't kick the host\n"},
		{"kick x", "usage: kick <client number>\n"},
		// the number names one of the 32 slots
		{"kick 32", "usage: kick <client number>\n"},
		{"kick -1", "usage: kick <client number>\n"},
		{"kick 31", ""},
		{"heartbeat", "Sending heartbeat to localhost:27650\n"},
		// slot 3 has no player in the game
		{"updateUI 3", "WARNING: kaAsyncServer::UpdateUI: no info from game\n\n"},
		{"updateUI 32", "WARNING: kaAsyncNetwork::UpdateUI_f: wrong arguments\n\n"},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(Run(c.line), c.printed) << c.line;
	}
	// a dedicated server has no player of its own
	server.localClientNum = -1;
	// The same line was refused above while slot 0 was the host. With localClientNum at -1 no slot
	// is the host's, so the kick goes ahead and prints nothing.
	EXPECT_EQ(Run("kick"), "");
}

// Takes the place of the real serverMapRestart command. The printed line shows that spawnServer
// ran it, and at which point in the output.
void MapRestart_f(const kaCmdArgs &) {
	common->Printf("map restart\n");
}

// Two ways through spawnServer: first a real spawn with a map name from a stopped server, then a
// call without a map on a server marked as running, which has to end in a map restart.
TEST_F(FrontTest, SpawnServerTurnsSingleplayerIntoDeathmatch) {
	cvarSystem->SetCVarString("si_gameType", "SinglePlayer");
	const std::string printed = Run("spawnServer game/arena");
	EXPECT_STREQ(cvarSystem->GetCVarString("si_gameType"), "deathmatch");
	EXPECT_STREQ(cvarSystem->GetCVarString("si_map"), "game/arena");
	// no renderer runs in this program; the server's own report follows
	const std::string warning = "WARNING: OpenGL is not running, net_serverDedicated == 0\n";
	EXPECT_EQ(printed.substr(0, warning.size()), warning);
	EXPECT_NE(printed.find("Server spawned on port"), std::string::npos);
	// The first part really started the server. It is stopped here, so that the second part can
	// set active by hand without a spawned server behind it.
	server.Kill();

	cvarSystem->SetCVarString("si_gameType", "tourney");
	cmdSystem->AddCommand("serverMapRestart", MapRestart_f, CMD_FL_SYSTEM, "test");
	server.active = true;
	cvarSystem->SetCVarInteger("net_serverDedicated", 2);
	// The whole output is compared, so a spawn report between the warning and the restart line
	// would fail. The game type and the map checked below stay as they were, tourney and the map
	// from the first part.
	EXPECT_EQ(Run("spawnServer"), "WARNING: OpenGL is not running, net_serverDedicated == 2\nmap restart\n");
	EXPECT_STREQ(cvarSystem->GetCVarString("si_gameType"), "tourney");
	EXPECT_STREQ(cvarSystem->GetCVarString("si_map"), "game/arena");
}

// Swaps in the recording sound system for the length of one spawnServer with net_serverDedicated
// at 1 and expects it muted and its hardware shut down once.
TEST_F(FrontTest, DedicatedTextServerSilencesTheSound) {
	RecordingSound sound;
	kaSoundSystem *previous = soundSystem;
	soundSystem = &sound;
	cvarSystem->SetCVarInteger("net_serverDedicated", 1);
	// nothing from the front itself: what follows is the server's report
	EXPECT_EQ(Run("spawnServer").find("Opening IP socket"), 0u);
	// Put back before the checks and before TearDown runs, because sound is a local and the global
	// pointer would outlive it.
	soundSystem = previous;
	EXPECT_TRUE(sound.muted);
	EXPECT_EQ(sound.shutdowns, 1);
}

// Walks one master entry through the states its text can put it in. The address has to follow the
// variable's text on the next call, while an unchanged text must not cause a second lookup.
TEST_F(FrontTest, MasterAddressesResolveLazily) {
	netadr_t adr;
	ASSERT_TRUE(kaAsyncNetwork::GetMasterAddress(0, adr));
	// The text localhost:27650 resolves to the loopback type, with the port taken from the text.
	EXPECT_EQ(adr.type, NA_LOOPBACK);
	EXPECT_EQ(adr.port, PORT_MASTER);
	EXPECT_EQ(kaAsyncNetwork::GetMasterAddress().port, PORT_MASTER);
	EXPECT_FALSE(kaAsyncNetwork::GetMasterAddress(1, adr));
	// 5 and -1 lie outside the indexes 0 to 4 and are refused without touching a variable.
	EXPECT_FALSE(kaAsyncNetwork::GetMasterAddress(5, adr));
	EXPECT_FALSE(kaAsyncNetwork::GetMasterAddress(-1, adr));

	// a failure is printed once and not tried again until the text changes
	cvarSystem->SetCVarString("net_master1", "no..such..host");
	// Cleared so that the comparison below covers exactly the two calls. The second call returns
	// false as well but must add no line of its own.
	logged.clear();
	EXPECT_FALSE(kaAsyncNetwork::GetMasterAddress(1, adr));
	EXPECT_FALSE(kaAsyncNetwork::GetMasterAddress(1, adr));
	EXPECT_EQ(logged, "Failed to resolve master1: no..such..host\n");

	cvarSystem->SetCVarString("net_master1", "127.0.0.1:1234");
	ASSERT_TRUE(kaAsyncNetwork::GetMasterAddress(1, adr));
	EXPECT_EQ(adr.port, 1234);
	cvarSystem->SetCVarString("net_master1", "10.9.8.7");
	ASSERT_TRUE(kaAsyncNetwork::GetMasterAddress(1, adr));
	EXPECT_EQ(adr.type, NA_IP);
	EXPECT_EQ(adr.ip[0], 10);
	EXPECT_EQ(adr.port, PORT_MASTER);
	cvarSystem->SetCVarString("net_master1", "");
	EXPECT_FALSE(kaAsyncNetwork::GetMasterAddress(1, adr));
}

// RunFrame tells the command generator in each frame whether to hold commands back. The first
// frame already reports false, though nothing was held back before, and the second reports true
// because the console is open.
TEST_F(FrontTest, FrameHoldsCommandsBackWhileTheConsoleIsOpen) {
	RecordingConsole recordingConsole;
	RecordingUsercmdGen recordingGen;
	kaConsole *previousConsole = console;
	kaUsercmdGen *previousGen = usercmdGen;
	console = &recordingConsole;
	usercmdGen = &recordingGen;
	kaAsyncNetwork::RunFrame();
	recordingConsole.active = true;
	kaAsyncNetwork::RunFrame();
	// Both globals point at locals of this test, so they are put back before anything else can use
	// them.
	console = previousConsole;
	usercmdGen = previousGen;
	const std::vector<std::pair<inhibit_t, bool>> expected = {{INHIBIT_ASYNC, false}, {INHIBIT_ASYNC, true}};
	EXPECT_EQ(recordingGen.calls, expected);
}

// Opens one port on each side and expects a single Shutdown to close both. GetPort returning 0 is
// the sign of a closed port.
TEST_F(FrontTest, ShutdownClosesBothPorts) {
	ASSERT_TRUE(kaAsyncNetwork::client.InitPort());
	EXPECT_NE(kaAsyncNetwork::client.GetPort(), 0);
	// Borrows a port number that is free right now: the holder opens one, its number goes into
	// net_port, and the holder lets go before the server asks for it. The test then doesn't depend
	// on 27666 being free.
	kaPort holder;
	Open(holder);
	net_port.SetInteger(holder.GetPort());
	holder.Close();
	ASSERT_TRUE(server.InitPort());
	net_port.SetString("");
	// Set by hand, to show that Shutdown clears the flag too.
	server.active = true;
	kaAsyncNetwork::Shutdown();
	EXPECT_EQ(kaAsyncNetwork::client.GetPort(), 0);
	EXPECT_EQ(server.GetPort(), 0);
	EXPECT_FALSE(server.active);
}

// With net_port 0 the server takes the first free one of 27666 to 27669.
TEST_F(FrontTest, ServerFallsBackPastATakenPort) {
	kaPort holder;
	if (!holder.InitForPort(PORT_SERVER)) {
		GTEST_SKIP() << "port 27666 is in use on this machine";
	}
	// A server object of its own, so the static one keeps no port from this test.
	kaAsyncServer other;
	ASSERT_TRUE(other.InitPort());
	EXPECT_GT(other.GetPort(), PORT_SERVER);
	// The bounds leave 27667, 27668 and 27669, the three that remain once the holder has 27666.
	EXPECT_LT(other.GetPort(), PORT_SERVER + 4);
	// Asking again while the port is open succeeds.
	EXPECT_TRUE(other.InitPort());
	other.ClosePort();
	EXPECT_EQ(other.GetPort(), 0);
}

// A port named in net_port is the one port tried: while the holder has it InitPort fails and logs
// the number, with no step to the next port as in the fallback case.
TEST_F(FrontTest, ServerPortFromNetPort) {
	kaPort holder;
	Open(holder);
	net_port.SetInteger(holder.GetPort());
	kaAsyncServer other;
	logged.clear();
	EXPECT_FALSE(other.InitPort());
	EXPECT_NE(logged.find("Unable to open server on port " + std::to_string(holder.GetPort()) + " (net_port)\n"),
		std::string::npos)
		<< logged;
	holder.Close();
	// The failed attempt leaves the object usable, so the same server opens the port once it is
	// free.
	EXPECT_TRUE(other.InitPort());
	EXPECT_EQ(other.GetPort(), net_port.GetInteger());
	net_port.SetString("");
}

// ------------------------------------------------------------- user commands

usercmd_t Cmd(int time, int buttons, int forward, int right, int up) {
	usercmd_t cmd = {};
	cmd.gameTime = time;
	// The narrowing casts fix the ranges: 0 to 255 for the buttons and -128 to 127 for the moves.
	// Values outside would wrap.
	cmd.buttons = uint8_t(buttons);
	cmd.forwardmove = int8_t(forward);
	cmd.rightmove = int8_t(right);
	cmd.upmove = int8_t(up);
	return cmd;
}

// Writes one command into an empty message and returns its length in bits. For 14 bits the message
// has begun 2 bytes, 498 of the buffer's 512 bits are free and 62 whole bytes are free, so 498 -
// 496 = 2 bits are unused and 16 - 2 gives 14.
int CodedBits(const usercmd_t &cmd, const usercmd_t *base) {
	byte buffer[64];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	msg.ResetWrite();
	kaAsyncNetwork::WriteUserCmdDelta(msg, cmd, base);
	// the bytes begun, less the bits still free in the last one
	const int unusedInLastByte = msg.RemainingWriteBits() - msg.WritableBytes() * 8;
	return msg.GetSize() * 8 - unusedInLastByte;
}

// Pins the size of a coded command, so a change of the format shows up here. Both ends have to
// agree on these bits.
TEST(UserCmdCoding, SizesOnTheWire) {
	usercmd_t cmd = Cmd(1000, 5, 127, -127, 3);
	cmd.mx = -300;
	cmd.angles[1] = 16384;
	// Without a base the fields go out at full width: 32 bits of time, 8 of buttons, 24 for the
	// three moves, 32 for mx and my and 48 for the three angles make 144.
	EXPECT_EQ(CodedBits(cmd, nullptr), 144);
	// A command equal to its base still costs 14 bits, the floor for a delta.
	EXPECT_EQ(CodedBits(cmd, &cmd), 14);
	usercmd_t later = cmd;
	later.gameTime = 1016;
	// A time 16 ms later adds 5 bits to the 14; the changed buttons then add their 8 and bring it
	// to 27.
	EXPECT_EQ(CodedBits(later, &cmd), 19);
	later.buttons = 4;
	EXPECT_EQ(CodedBits(later, &cmd), 27);
}

TEST(UserCmdCoding, SequenceRoundTripsAgainstEachPrevious) {
	std::vector<usercmd_t> cmds;
	for (int i = 0; i < 12; i++) {
		// The formulas cover both signs and nearly the full range without leaving it. Over the 12
		// commands forward runs from -127 to 126 and right from 127 down to -82.
		usercmd_t cmd = Cmd(5000 + i * 16, i & 7, i * 23 - 127, 127 - i * 19, (i % 3) - 1);
		cmd.mx = int16_t(i * 997 - 6000);
		cmd.my = int16_t(i % 4 == 0 ? 0 : -i);
		cmd.angles[0] = int16_t(-32768 + i * 4000);
		cmd.angles[1] = int16_t(i * 3);
		cmd.angles[2] = 32767;
		// these do not travel
		cmd.gameFrame = 77;
		cmd.duplicateCount = 3;
		cmd.impulse = 9;
		cmd.sequence = 12;
		cmds.push_back(cmd);
	}
	byte buffer[1024];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	msg.ResetWrite();
	for (size_t i = 0; i < cmds.size(); i++) {
		kaAsyncNetwork::WriteUserCmdDelta(msg, cmds[i], i ? &cmds[i - 1] : nullptr);
	}
	msg.ResetRead();
	usercmd_t previous = {};
	for (size_t i = 0; i < cmds.size(); i++) {
		usercmd_t got;
		// Filled with a pattern that is no expected value, so a field the reader forgets to set
		// can't pass as a zero.
		memset(&got, 0xEE, sizeof(got));
		// The base is the command just decoded, not the original, as on a real receiver. An error
		// in one command would therefore carry on into the ones after it.
		kaAsyncNetwork::ReadUserCmdDelta(msg, got, i ? &previous : nullptr);
		usercmd_t expect = cmds[i];
		expect.gameFrame = expect.duplicateCount = expect.sequence = 0;
		expect.impulse = expect.flags = 0;
		// Compares the raw bytes of the whole struct, so the fields that don't travel must come
		// back as 0.
		EXPECT_EQ(memcmp(&got, &expect, sizeof(got)), 0) << "command " << i;
		previous = got;
	}
	// The reader has to end on the byte where the writer stopped, otherwise whatever follows the
	// commands in a message would be misread.
	EXPECT_EQ(msg.GetReadCount(), msg.GetSize());
}

// A repeated command is copied as it is up to a previous count of 24. From 25 on forward and right
// are halved, rounding down, so 127 becomes 63 and -127 becomes -64. The lowest button bit is
// cleared, so 3 becomes 2. The up move is kept.
TEST(UserCmdCoding, DuplicationAfterTwentyFiveRepeatsLetsGo) {
	struct Case {
		int previousCount;
		int forward, right, up;
		int buttons;
		int expectForward, expectRight, expectUp;
		int expectButtons;
	};
	const Case cases[] = {
		{0, 127, -127, 2, 3, 127, -127, 2, 3},
		{24, 127, -127, 2, 3, 127, -127, 2, 3},
		{25, 127, -127, 2, 3, 63, -64, 2, 2},
		{40, 3, -3, -2, 1, 1, -2, -2, 0},
		{25, 4, -4, 0, 0xFF, 2, -2, 0, 0xFE},
	};
	for (const Case &c : cases) {
		usercmd_t previous = Cmd(1000, c.buttons, c.forward, c.right, c.up);
		previous.duplicateCount = c.previousCount;
		previous.angles[1] = 123;
		// Has the same time as the previous command, so it counts as missing and gets overwritten.
		// Frame and time come from the arguments, 61 and 1016, not from the command being
		// repeated.
		usercmd_t current = Cmd(1000, 0, 0, 0, 0);
		ASSERT_TRUE(kaAsyncNetwork::DuplicateUsercmd(previous, current, 61, 1016)) << c.previousCount;
		EXPECT_EQ(current.gameFrame, 61);
		EXPECT_EQ(current.gameTime, 1016);
		EXPECT_EQ(current.duplicateCount, c.previousCount + 1);
		EXPECT_EQ(current.forwardmove, c.expectForward) << c.previousCount;
		EXPECT_EQ(current.rightmove, c.expectRight) << c.previousCount;
		EXPECT_EQ(current.upmove, c.expectUp) << c.previousCount;
		EXPECT_EQ(current.buttons, c.expectButtons) << c.previousCount;
		EXPECT_EQ(current.angles[1], 123);
	}
	// a newer command stays as it is
	usercmd_t newer = Cmd(1017, 1, 5, 5, 5);
	const usercmd_t before = newer;
	// Time 1017 is later than the previous 1016, so the call returns false and must leave each
	// byte alone.
	EXPECT_FALSE(kaAsyncNetwork::DuplicateUsercmd(Cmd(1016, 0, 0, 0, 0), newer, 61, 1016));
	EXPECT_EQ(memcmp(&newer, &before, sizeof(newer)), 0);
}

TEST(UserCmdCoding, InputChangeIgnoresMouseAndTime) {
	const usercmd_t base = Cmd(100, 1, 10, 20, 30);
	usercmd_t other = base;
	other.gameTime = 200;
	other.mx = 5;
	other.my = -5;
	other.gameFrame = 9;
	EXPECT_FALSE(kaAsyncNetwork::UsercmdInputChanged(base, other));
	for (int field = 0; field < 7; field++) {
		// A new copy in each round, so exactly one field differs from base and a comparison that
		// leaves a field out is caught by its number.
		usercmd_t changed = base;
		switch (field) {
			case 0: changed.buttons = 0; break;
			case 1: changed.forwardmove = 0; break;
			case 2: changed.rightmove = 0; break;
			case 3: changed.upmove = 0; break;
			// Rounds 4, 5 and 6 change angles 0, 1 and 2.
			default: changed.angles[field - 4] = 1; break;
		}
		EXPECT_TRUE(kaAsyncNetwork::UsercmdInputChanged(base, changed)) << field;
	}
}

}  // namespace

namespace {

class MenuGame : public tavro_test::NullGame {
public:
	kaUserInterface *StartMenu() override { return menu; }
	// Its own address serves as a recognisable value that isn't null. The test compares it and
	// doesn't read through it.
	kaUserInterface *menu = reinterpret_cast<kaUserInterface *>(&menu);
};

class GuiSession : public HostSession {
public:
	void SetGUI(kaUserInterface *gui, HandleGuiCommand_t handle) override {
		shown.push_back(gui);
		// Counts the calls that came with a command handler; the start menu is expected to come
		// with none.
		handlers += handle ? 1 : 0;
	}
	std::vector<kaUserInterface *> shown;
	int handlers = 0;
};

// The text is compared as a whole and without regard to case: game_startmenu and GAME_StartMenu
// each show the menu, while game_startmenu2 does not, although it begins the same way. That makes
// two entries in shown.
TEST(SessionCommand, OnlyTheStartMenuCommandReachesTheSession) {
	MenuGame menuGame;
	GuiSession gui;
	kaGame *const oldGame = game;
	kaSession *const oldSession = session;
	game = &menuGame;
	session = &gui;
	for (const char *text : {"", "game_startmenu", "GAME_StartMenu", "game_startmenu2", "disconnect"}) {
		kaAsyncNetwork::ExecuteSessionCommand(text);
	}
	// A null text has to be accepted and ignored.
	kaAsyncNetwork::ExecuteSessionCommand(nullptr);
	game = oldGame;
	session = oldSession;
	EXPECT_EQ(gui.shown, (std::vector<kaUserInterface *>{menuGame.menu, menuGame.menu}));
	EXPECT_EQ(gui.handlers, 0) << "the start menu has no command handler";
}

}  // namespace
