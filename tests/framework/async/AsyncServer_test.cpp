// The network server over real UDP on loopback, talked to by fake clients
// that write the packets a client sends: connectionless requests, and
// sequenced messages through a message channel of their own. The server's
// clock is the test's: it moves only when a test moves it.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Loopback.h"
#include "framework/Console.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/session/SessionLocal.h"
#include "support/ConnectionlessPackets.h"
#include "support/HostSession.h"
#include "support/NullGame.h"
#include "support/NullRenderSystem.h"

namespace {

kaAsyncServer &server = kaAsyncNetwork::server;

// Reads the port at the time of the call, so the server must have opened one before a client asks
// for the address.
netadr_t ServerAddress() {
	netadr_t adr;
	Sys_StringToNetAdr("127.0.0.1", &adr, false);
	adr.port = (unsigned short)server.GetPort();
	return adr;
}

// Game that records what the server asks of it and gives the answers a test has set. The server
// calls it from inside RunFrame, ExecuteMapChange or DropClient, so tests read the records after
// such a call.
class CountingGame : public tavro_test::NullGame {
public:
	gameFrameResult_t RunFrame(const usercmd_t *cmds) override {
		frames++;
		// Copies one command for each client slot, because the pointer belongs to the caller.
		lastCmds.assign(cmds, cmds + MAX_ASYNC_CLIENTS);
		return gameFrameResult_t();
	}
	void ServerClientDisconnect(int clientNum) override { disconnected.push_back(clientNum); }
	void ServerWriteSnapshot(int, int, kaBitMsg &, unsigned char *clientInPVS, int) override {
		// Sets 32 bits, one for each client slot, so each player counts as visible and its
		// commands may be relayed in snapshots.
		memset(clientInPVS, 0xFF, 4);
	}
	bool DownloadRequest(const char *, const char *, const char *paks, char urls[1024]) override {
		askedPaks = paks;
		// The buffer holds 1024 bytes with the closing zero, so a test's answer has to stay below
		// that. An empty answer makes the function return false.
		strcpy(urls, downloadAnswer.c_str());
		return !downloadAnswer.empty();
	}
	// the user info the game hands back corrected, when it corrects it
	const kaDict *SetUserInfo(int, const kaDict &, bool, bool) override { return correct ? &correction : nullptr; }
	bool correct = false;
	kaDict correction;
	std::string downloadAnswer, askedPaks;
	int frames = 0;
	std::vector<usercmd_t> lastCmds;
	std::vector<int> disconnected;
};

// A file system whose pure list is what the test says.
class PureFileSystem : public TestFileSystem {
public:
	void GetPureServerChecksums(int checksums[MAX_PURE_PAKS]) override {
		size_t i = 0;
		for (; i < paks.size(); i++) {
			checksums[i] = paks[i];
		}
		// The closing 0 takes a place in the array too, so paks may hold at most MAX_PURE_PAKS - 1
		// entries.
		checksums[i] = 0;
	}
	std::vector<int> paks;
};

// What came back for a request: the command and the message after it.
struct Reply {
	std::string command;
	byte data[MAX_MESSAGE_SIZE];
	// Reads out of data above, so a Reply has to stay where it is while it is being read. Await
	// overwrites both for each packet.
	kaBitMsg msg;
};

// A client as the server sees it: a port of its own, an identifier, and once
// connected a channel to the server.
class FakeClient {
public:
	explicit FakeClient(int id) : clientId(id) {}

	void Open(const netadr_t &to) {
		// In a void helper a failed assertion leaves just the helper; the test goes on and fails
		// later at the first missing answer.
		ASSERT_TRUE(port.InitForPort(-1));
		serverAdr = to;
	}

	// "-1, command" and what write adds.
	template <typename Writer>
	void Request(const char *command, Writer write) {
		tavro_test::SendConnectionless(port, serverAdr, command, write);
	}

	void SendRaw(const void *data, int size) { port.SendPacket(serverAdr, data, size); }

	// A sequenced message: the unreliable header and what write adds.
	template <typename Writer>
	void SendUnreliable(int gameInitId, Writer write) {
		byte buffer[MAX_MESSAGE_SIZE];
		kaBitMsg msg;
		msg.Init(buffer, sizeof(buffer));
		// The server takes this number as the newest of its messages the client has seen. Drain
		// keeps it current, and a test may set it to claim something else.
		msg.WriteInt(lastServerSequence);
		msg.WriteInt(gameInitId);
		msg.WriteInt(0);  // snapshot acknowledged
		write(msg);
		// Each message is 100 ms later on the channel's own clock, which has nothing to do with
		// the server's clock in services.
		channel.SendMessage(port, sendTime += 100, msg);
		// A message too long for one packet is sent in pieces, and the server can read it when the
		// last has arrived, so all of them go out at once.
		while (channel.UnsentFragmentsLeft()) {
			channel.SendNextFragment(port, sendTime);
		}
	}

	kaPort port;
	kaMsgChannel channel;
	netadr_t serverAdr;
	int clientId;
	int lastServerSequence = 0;
	int sendTime = 0;
};

// Points the game, session and file system globals at members of the fixture and prepares a
// dedicated server on a free port, but doesn't start it. Tests call Spawn, or InitPort alone for a
// stopped server, after they have set their variables.
class ServerTest : public LoopbackTest {
protected:
	void SetUp() override {
		LoopbackTest::SetUp();
		game = &countingGame;
		session = &hostSession;
		fileSystem = &files;
		// This session data is global, so entries such as si_pure from an earlier test would
		// change how the server spawns.
		sessLocal.mapSpawnData.serverInfo.Clear();
		ASSERT_TRUE(ServeArenaOnAFreePort(files));
		// A dedicated server has no player of its own, so the first client to connect gets slot 0.
		// Tests of a listen server set this to 0 before they spawn.
		kaAsyncNetwork::serverDedicated.SetInteger(1);
		services.sys.milliseconds = 1000;
	}

	void TearDown() override {
		// The server goes first, while the game, session and files it may still call exist.
		StopServer(server);
		ForgetSessionSpawnData();
		LoopbackTest::TearDown();
	}

	void Spawn() {
		server.Spawn();
		ASSERT_TRUE(server.active);
	}

	// Runs server frames until the client receives a connectionless reply
	// (false after two seconds), leaving sequenced packets to the channel.
	bool Await(FakeClient &client, Reply &reply) {
		// The clock in services stands still here, so waiting for a reply can't bring a client
		// nearer to its timeout or let a rate limit expire.
		for (int i = 0; i < 2000; i++) {
			server.RunFrame();
			netadr_t from;
			int size;
			while (client.port.GetPacket(from, reply.data, size, sizeof(reply.data))) {
				reply.msg.Init(reply.data, sizeof(reply.data));
				reply.msg.SetSize(size);
				reply.msg.ResetRead();
				// Another leading short means a sequenced packet. It is taken off the port and
				// passed over without reaching the client's channel.
				if (reply.msg.ReadShort() != CONNECTIONLESS_MESSAGE_ID) {
					continue;
				}
				char command[64];
				reply.msg.ReadString(command, sizeof(command));
				reply.command = command;
				// The message is left just behind the command, so the caller goes on reading with
				// the first argument.
				return true;
			}
			usleep(500);
		}
		return false;
	}

	// Server frames, without moving its clock, until done() holds (false
	// when it does not within a moment).
	template <typename Done>
	bool Until(Done done) {
		// The condition is tested before the first frame and once more after the last, so a state
		// that already holds costs no frame.
		for (int i = 0; i < 200 && !done(); i++) {
			server.RunFrame();
			usleep(500);
		}
		return done();
	}

	// "pureClient" with these checksums and their 0.
	void SendPureClient(FakeClient &client, int challenge, const std::vector<int> &checksums) {
		client.Request("pureClient", [&](kaBitMsg &m) {
			m.WriteInt(challenge);
			m.WriteShort(client.clientId);
			for (int checksum : checksums) {
				m.WriteInt(checksum);
			}
			m.WriteInt(0);
		});
	}

	// A pure server with these paks, and a client's challenge that the
	// server answered with its pure list.
	int StartPure(FakeClient &client, const std::vector<int> &paks) {
		// Files and si_pure have to be in place before the spawn. The first connect is then
		// answered with the server's list of paks and a closing 0 and not with a slot. The
		// challenge returned stays valid for the pureClient message and the second connect.
		files.paks = paks;
		sessLocal.mapSpawnData.serverInfo.Set("si_pure", "1");
		server.Spawn();
		client.Open(ServerAddress());
		const int challenge = Challenge(client);
		SendConnect(client, challenge);
		Reply reply;
		EXPECT_TRUE(Await(client, reply));
		EXPECT_EQ(reply.command, "pureServer");
		for (int pak : paks) {
			EXPECT_EQ(reply.msg.ReadInt(), pak);
		}
		EXPECT_EQ(reply.msg.ReadInt(), 0);
		return challenge;
	}

	// A client that asked for a challenge and connected into the slot.
	// The first message with the current game init enters the game; a
	// user-command message without commands sets only the prediction.
	void EnterGame(FakeClient &client, int prediction) {
		client.SendUnreliable(server.GetGameInitId(), [prediction](kaBitMsg &m) {
			m.WriteByte(CLIENT_UNRELIABLE_USERCMD);
			m.WriteShort(prediction);
			m.WriteInt(0);
			m.WriteByte(0);
		});
		// Waits for slot 0, so this helper fits just the client that was given that slot.
		Until([&] { return server.IsClientInGame(0); });
	}

	FakeClient &Join(int clientId, int slot) {
		// Kept through a pointer, so the reference returned here stays valid when a later Join
		// makes the vector grow.
		joined.emplace_back(new FakeClient(clientId));
		FakeClient &client = *joined.back();
		client.Open(ServerAddress());
		EXPECT_EQ(Connect(client), slot) << clientId;
		return client;
	}

	// Frames long enough for what was sent to arrive; nothing may come back.
	bool Silent(FakeClient &client) {
		Reply reply;
		for (int i = 0; i < 100; i++) {
			server.RunFrame();
			netadr_t from;
			int size;
			while (client.port.GetPacket(from, reply.data, size, sizeof(reply.data))) {
				// Two bytes of 0xFF are the short -1 of a connectionless packet. Sequenced packets
				// may still arrive without breaking the silence.
				if (size >= 2 && reply.data[0] == 0xFF && reply.data[1] == 0xFF) {
					return false;
				}
			}
			usleep(1000);
		}
		return true;
	}

	// A "print" reply's opcode and text.
	static std::pair<int, std::string> Print(Reply &reply) {
		EXPECT_EQ(reply.command, "print");
		const int opcode = reply.msg.ReadInt();
		char text[1024];
		reply.msg.ReadString(text, sizeof(text));
		return {opcode, text};
	}

	// Takes the first connectionless reply that comes, so no answer to an earlier request may
	// still be on its way.
	int Challenge(FakeClient &client) {
		tavro_test::SendChallengeRequest(client.port, client.serverAdr, client.clientId);
		Reply reply;
		EXPECT_TRUE(Await(client, reply));
		EXPECT_EQ(reply.command, "challengeResponse");
		return reply.msg.ReadInt();
	}

	void SendConnect(FakeClient &client, int challenge, int protocol = ASYNC_PROTOCOL_VERSION) {
		// The data checksum is the server's own, so a connect isn't refused over the game data.
		// The protocol can be overridden to provoke a refusal.
		tavro_test::SendConnectRequest(client.port, client.serverAdr,
			{server.GetServerDataChecksum(), challenge, client.clientId, 0, "guid-of-it", "", protocol});
	}

	// Challenge and connect: the slot, or -1.
	int Connect(FakeClient &client) {
		SendConnect(client, Challenge(client));
		Reply reply;
		if (!Await(client, reply) || reply.command != "connectResponse") {
			return -1;
		}
		const int slot = reply.msg.ReadInt();
		// The channel is set up after a successful connect with the client's identifier, which the
		// server uses to find the slot. SendUnreliable needs it, so a client whose connect failed
		// can't use that call.
		client.channel.Init(client.serverAdr, client.clientId);
		return slot;
	}

	// Moves the server clock by ms in frames of 16 ms, reading what the
	// client receives on its channel: the count of each unreliable type.
	std::vector<int> RunFor(int ms, FakeClient *client = nullptr, std::vector<int> *pingTimes = nullptr) {
		std::vector<int> types(4, 0);
		// Rounds up to whole frames: 100 ms take 7 frames and move the clock by 112 ms, 1000 ms
		// take 63 frames and 1008 ms. Checks close to a time limit must allow for this.
		for (int t = 0; t < ms; t += 16) {
			services.sys.milliseconds += 16;
			server.RunFrame();
			if (client) {
				Drain(*client, types, pingTimes);
			}
		}
		return types;
	}

	void Drain(FakeClient &client, std::vector<int> &types, std::vector<int> *pingTimes = nullptr) {
		byte data[MAX_MESSAGE_SIZE];
		netadr_t from;
		int size;
		// The server's packets go through a real socket, so they get a moment to arrive. The clock
		// in services doesn't notice the pause.
		usleep(200);
		while (client.port.GetPacket(from, data, size, sizeof(data))) {
			kaBitMsg msg;
			msg.Init(data, sizeof(data));
			msg.SetSize(size);
			msg.ResetRead();
			if (msg.ReadShort() == CONNECTIONLESS_MESSAGE_ID) {
				continue;
			}
			int sequence;
			// False means there is no whole new message to read, so nothing is counted for this
			// packet.
			if (!client.channel.Process(from, client.sendTime, msg, sequence)) {
				continue;
			}
			// The next SendUnreliable reports this number back to the server.
			client.lastServerSequence = sequence;
			msg.ReadInt();  // game init id
			const int type = msg.ReadByte();
			// The type comes from the packet, so it is checked against the four counters before it
			// is used as an index.
			if (type >= 0 && type < 4) {
				types[type]++;
			}
			if (type == SERVER_UNRELIABLE_PING && pingTimes) {
				pingTimes->push_back(msg.ReadInt());  // the server's time of sending
			}
		}
	}

	int CountOf(const std::string &text) const {
		int n = 0;
		for (size_t at = logged.find(text); at != std::string::npos; at = logged.find(text, at + 1)) {
			n++;
		}
		return n;
	}

	CountingGame countingGame;
	HostSession hostSession;
	PureFileSystem files;
	std::vector<std::unique_ptr<FakeClient>> joined;
};

// InitPort opens the socket without a spawn, so active stays false while RunFrame still reads
// packets. A challenge is refused with a text, and getInfo gets no connectionless reply at all.
TEST_F(ServerTest, AStoppedServerAnswersOnlyInfoAndRemoteConsole) {
	ASSERT_TRUE(server.InitPort());
	FakeClient client(7);
	client.Open(ServerAddress());
	Reply reply;

	client.Request("challenge", [](kaBitMsg &m) { m.WriteInt(7); });
	ASSERT_TRUE(Await(client, reply));
	EXPECT_EQ(Print(reply), std::make_pair(int(SERVER_PRINT_TEXT), std::string("#str_04849")));

	client.Request("getInfo", [](kaBitMsg &m) { m.WriteInt(1); });
	EXPECT_TRUE(Silent(client));

	struct {
		const char *setting, *password, *command;
		int opcode;
		const char *answer;
	} cases[] = {
		{"", "", "echo hi", SERVER_PRINT_TEXT, "#str_04846"},         // no password set: never
		{"Secret", "secret", "echo hi", SERVER_PRINT_TEXT, "#str_04847"},  // compared exactly
		{"Secret", "Secret", "echo hi", SERVER_PRINT_RCON, "hi\n"},
		{"Secret", "Secret", "wait", SERVER_PRINT_RCON, "#str_04848"},  // printed nothing
	};
	// The rows share one client and one running clock. The password is changed on the server for
	// each row, and the answer must carry the opcode for a refusal or the one for console output.
	for (const auto &c : cases) {
		services.sys.milliseconds += 2000;  // past the wait after a wrong guess
		kaAsyncNetwork::serverRemoteConsolePassword.SetString(c.setting);
		client.Request("rcon", [&](kaBitMsg &m) {
			m.WriteString(c.password);
			m.WriteString(c.command);
		});
		ASSERT_TRUE(Await(client, reply)) << c.command;
		EXPECT_EQ(Print(reply), std::make_pair(c.opcode, std::string(c.answer))) << c.password;
	}
}

TEST_F(ServerTest, WrongRemoteConsolePasswordsAreLoggedOnceAndGuessedOncePerSecond) {
	ASSERT_TRUE(server.InitPort());
	kaAsyncNetwork::serverRemoteConsolePassword.SetString("right");
	FakeClient client(1);
	client.Open(ServerAddress());
	Reply reply;
	// All requests are queued before the server runs a frame, and its clock doesn't move, so the
	// 21 of them fall into the same moment.
	for (int i = 0; i < 20; i++) {
		client.Request("rcon", [](kaBitMsg &m) {
			m.WriteString("wrong");
			m.WriteString("quit");
		});
	}
	// the right password right after a wrong one waits its turn
	client.Request("rcon", [](kaBitMsg &m) {
		m.WriteString("right");
		m.WriteString("echo in");
	});
	int answers = 0;
	while (Await(client, reply) && answers < 21) {
		// The right password comes last and gets the same refusal, because it arrives within the
		// second after a wrong one.
		EXPECT_EQ(Print(reply).second, "#str_04847");
		// Leaves at once after the last answer, since another Await would wait in vain until it
		// gave up.
		if (++answers == 21) {
			break;
		}
	}
	EXPECT_EQ(answers, 21);
	EXPECT_EQ(CountOf("remote console refused: wrong password"), 1);
}

TEST_F(ServerTest, AFloodOfChallengesIsALineASecondInTheLogWithTheCountLeftOut) {
	Spawn();
	FakeClient client(4);
	client.Open(ServerAddress());
	const auto flood = [&](int challenges) {
		for (int i = 0; i < challenges; i++) {
			// Challenge waits for its reply, so each request is known to be handled before the
			// next one goes out.
			EXPECT_NE(Challenge(client), 0);
		}
	};
	flood(50);
	EXPECT_EQ(CountOf("sending challenge"), 1) << "every challenge is answered, one is logged";
	services.sys.milliseconds += 999;
	flood(10);
	EXPECT_EQ(CountOf("sending challenge"), 1);
	services.sys.milliseconds += 1;
	flood(5);
	EXPECT_EQ(CountOf("sending challenge"), 2);
	// Of the first 50 one was logged and 49 were left out. The 10 sent 999 ms later are left out
	// too, which makes 59, and the first one at 1000 ms prints that count.
	EXPECT_EQ(CountOf("(59 more challenges from it left out of the log)"), 1);
	services.sys.milliseconds += 1000;
	flood(1);
	// The line at 1000 ms was the first of 5, so 4 were left out after it. This shows that the
	// count starts again with each line printed.
	EXPECT_EQ(CountOf("(4 more challenges from it left out of the log)"), 1);
}

TEST_F(ServerTest, ConnectChecksTheProtocolAndTheChallenge) {
	Spawn();
	FakeClient client(3);
	client.Open(ServerAddress());
	Reply reply;

	// 0x10029 has 1 in its high half and 0x29, which is 41, in its low half, one below the
	// server's 1.42. The challenge is wrong as well, but the protocol is looked at first.
	SendConnect(client, 0, 0x10029);
	ASSERT_TRUE(Await(client, reply));
	EXPECT_EQ(Print(reply), std::make_pair(int(SERVER_PRINT_PROTOCOL), std::string("server uses protocol 1.42\n")));

	// A number the server never gave out.
	SendConnect(client, 12345);
	ASSERT_TRUE(Await(client, reply));
	EXPECT_EQ(Print(reply), std::make_pair(int(SERVER_PRINT_BADCHALLENGE), std::string("#str_04840")));

	const int challenge = Challenge(client);
	EXPECT_EQ(Challenge(client), challenge) << "asked again before connecting: the same entry";
	SendConnect(client, challenge);
	ASSERT_TRUE(Await(client, reply));
	ASSERT_EQ(reply.command, "connectResponse");
	EXPECT_EQ(reply.msg.ReadInt(), 0);
	EXPECT_EQ(reply.msg.ReadInt(), server.GetGameInitId());
	// The client has a slot but isn't in the game yet; that takes a message with the current game
	// init id.
	EXPECT_EQ(server.GetClient(0).state, SCS_ACCEPTED);
	EXPECT_STREQ(server.GetClient(0).guid, "guid-of-it");

	// the same challenge again, at once: too soon, not even an answer
	SendConnect(client, challenge);
	// The clock hasn't moved since the connect, so the server drops the request and leaves just a
	// line in the log.
	EXPECT_TRUE(Silent(client));
	EXPECT_EQ(CountOf("reconnect rejected : too soon"), 1);
	// and later: it was used up
	RunFor(2100);
	SendConnect(client, challenge);
	ASSERT_TRUE(Await(client, reply));
	EXPECT_EQ(Print(reply).first, SERVER_PRINT_BADCHALLENGE);
}

// The clients share one address and differ in port and identifier, and slots are handed out in
// rising order.
TEST_F(ServerTest, ThirtyTwoSlotsThenTheServerIsFull) {
	Spawn();
	std::vector<std::unique_ptr<FakeClient>> clients;
	for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
		clients.emplace_back(new FakeClient(100 + i));
		clients.back()->Open(ServerAddress());
		ASSERT_EQ(Connect(*clients.back()), i);
	}
	EXPECT_EQ(server.GetNumClients(), MAX_ASYNC_CLIENTS);
	FakeClient extra(999);
	extra.Open(ServerAddress());
	// A full server still gives out a challenge; the refusal comes with the connect.
	SendConnect(extra, Challenge(extra));
	Reply reply;
	ASSERT_TRUE(Await(extra, reply));
	EXPECT_EQ(Print(reply), std::make_pair(int(SERVER_PRINT_TEXT), std::string("#str_04845")));
}

TEST_F(ServerTest, AHostileClientCannotSpeakForAnotherSlotNorBreakTheServer) {
	Spawn();
	FakeClient &victim = Join(11, 0);
	FakeClient &hostile = Join(12, 1);
	// Lets some time pass, so that a packet wrongly credited to slot 0 would show as a jump back
	// to 0 in the value saved below.
	RunFor(1000);
	const int victimPacketTime = server.GetClientTimeSinceLastPacket(0);

	// the victim's identifier from the hostile port, with a channel of its own
	kaMsgChannel forged;
	forged.Init(ServerAddress(), victim.clientId);
	byte buffer[64];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	msg.WriteInt(0);
	msg.WriteInt(server.GetGameInitId());
	msg.WriteInt(0);
	msg.WriteByte(CLIENT_UNRELIABLE_EMPTY);
	// The packet carries client 11's identifier but comes from the other client's port. A slot is
	// found by address and identifier together, so the sender is told to disconnect and slot 0
	// doesn't change.
	forged.SendMessage(hostile.port, 0, msg);
	Reply reply;
	ASSERT_TRUE(Await(hostile, reply));
	EXPECT_EQ(reply.command, "disconnect");
	EXPECT_EQ(server.GetClient(0).state, SCS_ACCEPTED);
	// Await doesn't move the clock, so an equal value means that no packet was counted for this
	// slot.
	EXPECT_EQ(server.GetClientTimeSinceLastPacket(0), victimPacketTime);

	// lies and floods: short packets, strings without an end, a pure list
	// without its 0, a thousand challenges from one sender
	const byte tiny[] = {11, 0, 1};
	hostile.SendRaw(tiny, sizeof(tiny));
	byte endless[600];
	memset(endless, 'A', sizeof(endless));
	// Marks the packet as connectionless, so the 598 letters after it are read as a command that
	// has no closing zero.
	endless[0] = endless[1] = 0xFF;
	hostile.SendRaw(endless, sizeof(endless));
	hostile.Request("pureClient", [](kaBitMsg &m) {
		m.WriteInt(1);
		m.WriteShort(12);
		for (int i = 0; i < 300; i++) {
			m.WriteInt(i + 1);
		}
	});
	hostile.Request("downloadRequest", [](kaBitMsg &m) {
		m.WriteInt(1);
		m.WriteShort(12);
		m.WriteInt(5);
		for (int i = 0; i < 1000; i++) {
			m.WriteInt(i + 1);
		}
	});
	for (int i = 0; i < 1000; i++) {
		hostile.Request("challenge", [&](kaBitMsg &m) { m.WriteInt(5000 + i); });
	}
	RunFor(200);
	// The pure list and the download request both carry challenge 1, which the server didn't give
	// out. Both may be refused, but the log must not fill up with it.
	EXPECT_LE(CountOf("connection refused: unknown challenge"), 1);
	EXPECT_EQ(server.GetClient(0).state, SCS_ACCEPTED);
	EXPECT_EQ(server.GetNumClients(), 2);
}

// Follows one client through the game: entry, a stretch of 2000 ms in which snapshots and pings
// are counted, then two user commands that have to end up at the right frames.
TEST_F(ServerTest, APlayingClientGetsPacedSnapshotsAndPingsAndDrivesTheGame) {
	Spawn();
	kaAsyncNetwork::serverSnapshotDelay.SetInteger(200);
	FakeClient &client = Join(21, 0);
	std::vector<int> types(4, 0);
	RunFor(100, &client);
	EnterGame(client, 33);
	ASSERT_TRUE(server.IsClientInGame(0));
	EXPECT_EQ(server.GetClientPrediction(0), 33);

	const int framesBefore = countingGame.frames;
	std::vector<int> pingTimes;
	types = RunFor(2000, &client, &pingTimes);
	// Two frames fewer are allowed, because the stretch can begin and end in the middle of a game
	// frame.
	EXPECT_GE(countingGame.frames - framesBefore, 2000 / usercmd_msec - 2);
	// 2000 ms at a delay of 200 ms make 10 snapshots. The bounds 8 and 11 leave room for the 16 ms
	// steps and for where in the stretch the first one falls.
	EXPECT_GE(types[SERVER_UNRELIABLE_SNAPSHOT], 8);
	EXPECT_LE(types[SERVER_UNRELIABLE_SNAPSHOT], 11);
	EXPECT_GE(pingTimes.size(), 2u);
	for (size_t i = 1; i < pingTimes.size(); i++) {
		// Measured by the sending times written in the pings, so delays on the socket play no
		// part.
		EXPECT_GE(pingTimes[i] - pingTimes[i - 1], 500);
	}

	// user commands land in the slot's ring at their frames
	const int frame = server.GetGameFrame() + 2;
	client.SendUnreliable(server.GetGameInitId(), [&](kaBitMsg &m) {
		m.WriteByte(CLIENT_UNRELIABLE_USERCMD);
		m.WriteShort(0);
		// Names the frame of the last command in the message. With two commands the first belongs
		// to frame - 1 and the second to frame, which the different forward moves below confirm.
		m.WriteInt(frame);
		m.WriteByte(2);
		usercmd_t first = {}, second = {};
		first.forwardmove = 64;
		second.forwardmove = 127;
		second.gameTime = 99;
		kaAsyncNetwork::WriteUserCmdDelta(m, first, nullptr);
		// Coded against the command before it, so the server has to decode them in this order.
		kaAsyncNetwork::WriteUserCmdDelta(m, second, &first);
	});
	Until([&] { return server.GetClient(0).gameFrame == frame; });
	EXPECT_EQ(server.GetUserCmd(frame - 1, 0).forwardmove, 64);
	EXPECT_EQ(server.GetUserCmd(frame, 0).forwardmove, 127);
	EXPECT_EQ(server.GetClient(0).gameTime, 99);
}

// With com_showAsyncStats the console shows, right-aligned at the top, the
// server's total rates, each playing client's and the average outgoing rate.
TEST_F(ServerTest, TheConsoleShowsTheServersRatesWhenAsked) {
	struct Texts : NullRenderSystem {
		void DrawSmallStringExt(int x, int y, const char *text, const kaVec4 &, bool, const kaMaterial *) override {
			// Stores the right edge, with 8 pixels for a character, and not x. The rates vary in
			// length, but a right-aligned line always ends at 632, so the checks can compare a
			// fixed beginning.
			drawn.push_back(std::to_string(x + 8 * int(strlen(text))) + " " + std::to_string(y) + " " + text);
		}
		std::vector<std::string> drawn;
	} texts;
	kaRenderSystem *const oldRenderSystem = renderSystem;
	// Replaced before the console is set up and put back after it is shut down, so the console has
	// one renderer for its whole life here.
	renderSystem = &texts;
	console->Init();
	Spawn();
	FakeClient &client = Join(21, 0);
	EnterGame(client, 0);
	RunFor(1500, &client);

	console->ClearNotifyLines();  // the server's prints
	console->Draw(false);
	EXPECT_TRUE(texts.drawn.empty()) << "only when asked";
	com_showAsyncStats.SetBool(true);
	console->Draw(false);
	// Switched off before the checks, since a failing assertion leaves the test early.
	com_showAsyncStats.SetBool(false);
	// Total, one playing client and average make three lines, at heights 0, 16 and 32.
	ASSERT_EQ(texts.drawn.size(), 3u);
	EXPECT_EQ(texts.drawn[0].find("632 0 server out "), 0u) << texts.drawn[0];
	EXPECT_EQ(texts.drawn[1].find("632 16 client 0: out "), 0u) << texts.drawn[1];
	EXPECT_NE(texts.drawn[1].find(" B/s ("), std::string::npos) << texts.drawn[1];
	EXPECT_EQ(texts.drawn[2].find("632 32 avrg out: "), 0u) << texts.drawn[2];
	console->Shutdown();
	renderSystem = oldRenderSystem;
}

TEST_F(ServerTest, SilentClientsTimeOutAndTheirSlotsFreeAfterTheZombieTime) {
	Spawn();
	Join(31, 0);
	// Stays just below the 40 seconds of net_serverClientTimeout. The loop below then goes on
	// frame by frame, for at most 3.2 seconds, so that it stops right at the drop.
	RunFor(39000);
	EXPECT_EQ(server.GetClient(0).state, SCS_ACCEPTED);
	for (int i = 0; i < 200 && server.GetClient(0).state == SCS_ACCEPTED; i++) {
		RunFor(16);
	}
	EXPECT_EQ(server.GetClient(0).state, SCS_DROPPED);
	EXPECT_EQ(countingGame.disconnected, std::vector<int>{0});
	// its last packet is older than the zombie time too
	RunFor(16);
	// The 5 seconds are counted from the last packet and not from the drop. That packet is some 40
	// seconds old, so a single frame is enough to free the slot.
	EXPECT_EQ(server.GetClient(0).state, SCS_UNUSED);
}

TEST_F(ServerTest, AClientThatSaysGoodbyeKeepsItsSlotForTheZombieTime) {
	Spawn();
	FakeClient &client = Join(32, 0);
	byte buffer[8];
	kaBitMsg bye;
	bye.Init(buffer, sizeof(buffer));
	bye.WriteByte(CLIENT_RELIABLE_DISCONNECT);
	// Takes no port, so nothing goes out yet. The disconnect travels with the message that
	// SendUnreliable sends next.
	client.channel.SendReliableMessage(bye);
	client.SendUnreliable(server.GetGameInitId(), [](kaBitMsg &m) { m.WriteByte(CLIENT_UNRELIABLE_EMPTY); });
	Until([&] { return server.GetClient(0).state == SCS_DROPPED; });
	EXPECT_EQ(server.GetClient(0).state, SCS_DROPPED);
	// The goodbye was itself the last packet, so the slot is held from here. After 4912 ms it is
	// still dropped; the next 208 ms pass the 5 seconds and free it.
	RunFor(4900);
	EXPECT_EQ(server.GetClient(0).state, SCS_DROPPED);
	RunFor(200);
	EXPECT_EQ(server.GetClient(0).state, SCS_UNUSED);
}

TEST_F(ServerTest, AClientStillLoadingIsNeverTimedOut) {
	Spawn();
	FakeClient &client = Join(41, 0);
	for (int second = 0; second < 60; second++) {
		// While loading the client has no game init id to give and sends KA_MAP_LOAD in its place.
		// One such message a second carries it through 60 seconds, well past the 40 of the
		// timeout.
		client.SendUnreliable(KA_MAP_LOAD, [](kaBitMsg &m) { m.WriteByte(CLIENT_UNRELIABLE_EMPTY); });
		RunFor(1000);
	}
	EXPECT_EQ(server.GetClient(0).state, SCS_ACCEPTED);
}

TEST_F(ServerTest, AMapChangeKeepsClientsAndSendsANewGameInit) {
	Spawn();
	FakeClient &client = Join(51, 0);
	RunFor(3000);
	const int oldId = server.GetGameInitId();
	// The sequence must go on across the map change, along with the identifier, guid and slot
	// checked below.
	const int sequence = server.GetClient(0).snapshotSequence;
	// Moves the clock without a frame, as a long load would. The zero checked below shows that the
	// map change restarts the client's packet time, so loading doesn't count as silence.
	services.sys.milliseconds += 777;
	server.ExecuteMapChange();
	EXPECT_NE(server.GetGameInitId(), oldId);
	EXPECT_EQ(server.GetClient(0).clientId, 51);
	EXPECT_EQ(server.GetClient(0).snapshotSequence, sequence);
	EXPECT_STREQ(server.GetClient(0).guid, "guid-of-it");
	EXPECT_EQ(server.GetClient(0).state, SCS_ACCEPTED);
	EXPECT_EQ(server.GetClientTimeSinceLastPacket(0), 0);
	std::vector<int> types(4, 0);
	// No server frame runs in this loop, so what is counted here had been sent by the time
	// ExecuteMapChange returned.
	for (int i = 0; i < 100 && !types[SERVER_UNRELIABLE_GAMEINIT]; i++) {
		Drain(client, types);
		usleep(500);
	}
	EXPECT_EQ(types[SERVER_UNRELIABLE_GAMEINIT], 1);
}

TEST_F(ServerTest, KillSendsEachClientFourPackets) {
	Spawn();
	FakeClient &client = Join(61, 0);
	std::vector<int> before(4, 0);
	// Takes away what the connect sent, so that just the packets from Kill are counted below.
	Drain(client, before);
	server.Kill();
	EXPECT_FALSE(server.active);
	EXPECT_EQ(server.GetClient(0).state, SCS_DROPPED);
	int packets = 0;
	byte data[MAX_MESSAGE_SIZE];
	netadr_t from;
	int size;
	while (WaitPacket(client.port, from, data, size, sizeof(data)) && packets < 10) {
		packets++;
		if (packets == 4) {
			// After the fourth packet a fifth gets time to arrive; without the pause a surplus
			// could be missed.
			usleep(50000);
		}
	}
	EXPECT_EQ(packets, 4);
}

// Sends one list after another with the same challenge. A refused list doesn't use the challenge
// up, so the client can try again, and the list that matches comes last because the connect at the
// end depends on it.
TEST_F(ServerTest, APureServerChecksTheClientsPakList) {
	FakeClient client(71);
	const int challenge = StartPure(client, {0x1111, 0x2222});
	Reply reply;

	std::vector<int> tooMany;
	for (int i = 1; i <= MAX_PURE_PAKS; i++) {
		// MAX_PURE_PAKS checksums and their 0 are one more than the server's list can hold. The
		// case below with 127 checksums is the longest that fits.
		tooMany.push_back(i);
	}
	struct {
		std::vector<int> sent;  // without the terminating 0
		const char *answer;     // nullptr: passed
	} cases[] = {
		{{0x1111}, "pak missing ( 0x2222 )\n"},
		{{0x1111, 0x3333}, "pak missing ( 0x2222 )\n"},
		{{0x1111, 0x2222, 0x4444}, "extra pak file referenced ( 0x4444 )\n"},
		{tooMany, "#str_07144"},
		{{0x1111, 0x2222}, nullptr},
	};
	for (const auto &c : cases) {
		SendPureClient(client, challenge, c.sent);
		if (c.answer) {
			ASSERT_TRUE(Await(client, reply));
			EXPECT_EQ(Print(reply), std::make_pair(int(SERVER_PRINT_TEXT), std::string(c.answer)));
		} else {
			// A list that passes isn't answered; the client learns of it through its next connect.
			EXPECT_TRUE(Silent(client));
		}
	}
	// passed: the next connect goes through
	SendConnect(client, challenge);
	ASSERT_TRUE(Await(client, reply));
	EXPECT_EQ(reply.command, "connectResponse");
}

TEST_F(ServerTest, APureListOf127ChecksumsAndItsEndIsRead) {
	std::vector<int> paks;
	for (int i = 1; i < MAX_PURE_PAKS; i++) {
		paks.push_back(i);
	}
	FakeClient client(72);
	const int challenge = StartPure(client, paks);
	SendPureClient(client, challenge, paks);
	// Silence alone could also mean a lost or ignored packet, so the state of the challenge is
	// checked as well.
	EXPECT_TRUE(Silent(client));
	EXPECT_EQ(server.GetChallenge(0).pureState, CHALLENGE_PUREOK);
}

TEST_F(ServerTest, InfoListsThePlayersAndIsAnsweredOncePerMomentPerSender) {
	Spawn();
	sessLocal.mapSpawnData.serverInfo.Set("si_name", "the arena");
	FakeClient player(81), browser(82);
	player.Open(ServerAddress());
	browser.Open(ServerAddress());
	ASSERT_EQ(Connect(player), 0);
	sessLocal.mapSpawnData.userInfo[0].Set("ui_name", "Ana");
	// The five requests are sent before the server runs a frame, so they come from one sender in
	// one moment and a single reply is due.
	for (int i = 0; i < 5; i++) {
		browser.Request("getInfo", [](kaBitMsg &m) { m.WriteInt(4321); });
	}
	Reply reply;
	ASSERT_TRUE(Await(browser, reply));
	ASSERT_EQ(reply.command, "infoResponse");
	// The number from the request comes back, which lets a browser match replies to its questions.
	EXPECT_EQ(reply.msg.ReadInt(), 4321);
	EXPECT_EQ(reply.msg.ReadInt(), ASYNC_PROTOCOL_VERSION);
	kaDict info;
	reply.msg.ReadDeltaDict(info, nullptr);
	EXPECT_STREQ(info.GetString("si_name"), "the arena");
	// Each player entry begins with its slot. The two reads after it just step over values that
	// the test doesn't check, to get to the name.
	EXPECT_EQ(reply.msg.ReadByte(), 0);
	reply.msg.ReadShort();
	reply.msg.ReadInt();
	char name[64];
	reply.msg.ReadString(name, sizeof(name));
	EXPECT_STREQ(name, "Ana");
	// The number after the last valid slot ends the list of players.
	EXPECT_EQ(reply.msg.ReadByte(), MAX_ASYNC_CLIENTS);
	EXPECT_EQ(reply.msg.ReadInt(), -1);
	EXPECT_TRUE(Silent(browser)) << "the other four were not answered";
}

TEST_F(ServerTest, AClientsNameCannotAddCommandsToTheChatLine) {
	Spawn();
	cvarSystem->SetCVarString("injected", "0");
	Join(91, 0);
	// The name closes a quoted argument and goes on with a command of its own. Dropping the client
	// prints its name in a chat line, and if it got there as it stands, the set would run and
	// injected would become 1.
	sessLocal.mapSpawnData.userInfo[0].Set("ui_name", "x\"; set injected 1; echo \"");
	server.DropClient(0, "#str_07134");
	EXPECT_STREQ(cvarSystem->GetCVarString("injected"), "0");
}

TEST_F(ServerTest, AClientCannotBroadcastAHugeUserInfo) {
	Spawn();
	FakeClient &a = Join(101, 0);
	Join(102, 1);
	byte buffer[MAX_MESSAGE_SIZE];
	kaBitMsg info;
	info.Init(buffer, sizeof(buffer));
	info.WriteByte(CLIENT_RELIABLE_CLIENTINFO);
	kaDict big;
	big.Set("ui_name", "big");
	for (int i = 0; i < 4; i++) {
		// Four values of 1000 characters, each well formed, that together make the user info too
		// large.
		big.Set(va("ui_junk%d", i), std::string(1000, 'j').c_str());
	}
	info.WriteDeltaDict(big, nullptr);
	a.channel.SendReliableMessage(info);
	kaBitMsg fine;
	byte fineBuffer[256];
	fine.Init(fineBuffer, sizeof(fineBuffer));
	fine.WriteByte(CLIENT_RELIABLE_CLIENTINFO);
	kaDict small;
	small.Set("ui_name", "small");
	fine.WriteDeltaDict(small, nullptr);
	// Both messages wait in the same reliable channel and arrive in order with the SendUnreliable
	// below. The small one taking effect shows that refusing the first neither dropped the client
	// nor stopped the channel.
	a.channel.SendReliableMessage(fine);
	a.SendUnreliable(server.GetGameInitId(), [](kaBitMsg &m) { m.WriteByte(CLIENT_UNRELIABLE_EMPTY); });
	Until([&] { return sessLocal.mapSpawnData.userInfo[0].GetNumKeyVals() != 0; });
	EXPECT_STREQ(sessLocal.mapSpawnData.userInfo[0].GetString("ui_name"), "small");
	EXPECT_EQ(CountOf("user info refused: too large"), 1);
	EXPECT_EQ(server.GetClient(1).state, SCS_ACCEPTED);
}

TEST_F(ServerTest, AStaleGameInitAfterNewerTrafficGetsTheGameInitAgain) {
	Spawn();
	FakeClient &client = Join(111, 0);
	std::vector<int> types(4, 0);
	struct {
		int seenSequence;  // newest server message the client says it saw
		int gameInits;     // game inits it gets for that
	} cases[] = {
		{1, 0},    // no newer than the game init of the connect: ignored
		{50, 1},  // saw later messages but not the init
	};
	for (const auto &c : cases) {
		// Set anew for each row, because Drain in the row before has moved the number on.
		client.lastServerSequence = c.seenSequence;
		// An id one above the current one is simply an id that doesn't match, which is how the
		// server sees a client that has missed a game init.
		client.SendUnreliable(server.GetGameInitId() + 1, [](kaBitMsg &m) { m.WriteByte(CLIENT_UNRELIABLE_EMPTY); });
		std::fill(types.begin(), types.end(), 0);
		// The clock stands still for these frames, so a game init counted here is the answer to
		// the client's message and not something sent because time has passed.
		for (int i = 0; i < 100; i++) {
			server.RunFrame();
			Drain(client, types);
		}
		EXPECT_EQ(types[SERVER_UNRELIABLE_GAMEINIT], c.gameInits) << c.seenSequence;
		EXPECT_EQ(server.GetClient(0).state, SCS_ACCEPTED);
	}
}

TEST_F(ServerTest, SnapshotsRelayOtherPlayersCommandsAtLeastOneEach) {
	Spawn();
	// The range of this variable begins at 1, so the 0 is raised and each snapshot still carries
	// one command for each other player.
	kaAsyncNetwork::serverMaxUsercmdRelay.SetInteger(0);
	FakeClient &a = Join(121, 0);
	FakeClient &b = Join(122, 1);
	for (FakeClient *c : {&a, &b}) {
		c->SendUnreliable(server.GetGameInitId(), [](kaBitMsg &m) { m.WriteByte(CLIENT_UNRELIABLE_EMPTY); });
	}
	// Both have to be in the game before snapshots are read, otherwise the first one could lack
	// the second player.
	Until([&] { return server.IsClientInGame(0) && server.IsClientInGame(1); });
	ASSERT_TRUE(server.IsClientInGame(1));
	// the next snapshot to a: b's slot with one command, then the end
	bool seen = false;
	for (int frame = 0; frame < 100 && !seen; frame++) {
		services.sys.milliseconds += 16;
		server.RunFrame();
		usleep(300);
		byte data[MAX_MESSAGE_SIZE];
		netadr_t from;
		int size;
		while (!seen && a.port.GetPacket(from, data, size, sizeof(data))) {
			kaBitMsg msg;
			msg.Init(data, sizeof(data));
			msg.SetSize(size);
			msg.ResetRead();
			int sequence;
			// The order matters: the channel must see sequenced packets alone, and it needs the
			// leading short to have been read already.
			if (msg.ReadShort() == CONNECTIONLESS_MESSAGE_ID || !a.channel.Process(from, 0, msg, sequence)) {
				continue;
			}
			msg.ReadInt();
			if (msg.ReadByte() != SERVER_UNRELIABLE_SNAPSHOT) {
				continue;
			}
			seen = true;
			msg.ReadInt();    // sequence
			msg.ReadInt();    // game frame
			msg.ReadInt();    // game time
			msg.ReadByte();   // duplicated commands
			msg.ReadShort();  // ahead time
			// The first entry is slot 1, so the receiver's own slot 0 is left out of what is
			// relayed to it. The next byte is the number of commands for that slot.
			EXPECT_EQ(msg.ReadByte(), 1);
			EXPECT_EQ(msg.ReadByte(), 1);
			usercmd_t cmd;
			kaAsyncNetwork::ReadUserCmdDelta(msg, cmd, nullptr);
			EXPECT_EQ(msg.ReadByte(), MAX_ASYNC_CLIENTS);
		}
	}
	EXPECT_TRUE(seen);
}

// The flag is start-up-only for the user; the running engine's server still
// changes it, without a word about it.
TEST_F(ServerTest, WithoutClientsTheServerIsNotIdle) {
	Spawn();
	commonLocal.SetInitialized(true);
	// Starts from the opposite value, so the check after 100 ms shows that the server really
	// turned the flag off.
	kaAsyncNetwork::idleServer.InternalSetBool(true);
	RunFor(100);
	EXPECT_FALSE(kaAsyncNetwork::idleServer.GetBool());
	Join(131, 0);
	// 31 seconds without a word from the client make the server idle, and they stay below the 40
	// seconds of the timeout, so the slot is still taken when the flag is checked.
	RunFor(31000);
	EXPECT_TRUE(kaAsyncNetwork::idleServer.GetBool());
	EXPECT_STREQ(sessLocal.mapSpawnData.serverInfo.GetString("si_idleServer"), "1");
	EXPECT_EQ(logged.find("can only be set at start-up"), std::string::npos) << logged;
}

}  // namespace

namespace {

TEST_F(ServerTest, ALoweredRateCapsEveryClientFromTheNextFrame) {
	Spawn();
	Join(141, 0);
	Join(142, 1);
	// Half of the rate in use, so the new cap is certain to lie below it and has to show on
	// channels that were opened earlier.
	const int before = server.GetClient(0).channel.GetMaxOutgoingRate();
	kaAsyncNetwork::serverMaxClientRate.SetInteger(before / 2);
	server.RunFrame();
	for (int i = 0; i < 2; i++) {
		EXPECT_EQ(server.GetClient(i).channel.GetMaxOutgoingRate(), before / 2) << i;
	}
}

// With net_serverDedicated at 0 the host's player takes slot 0 during the spawn and is in the game
// at once, without a connect. The first client from outside therefore gets slot 1.
TEST_F(ServerTest, AListenServerKeepsSlotZeroForItsPlayer) {
	kaAsyncNetwork::serverDedicated.SetInteger(0);
	Spawn();
	EXPECT_EQ(server.localClientNum, 0);
	EXPECT_TRUE(server.IsClientInGame(0));
	FakeClient client(151);
	client.Open(ServerAddress());
	EXPECT_EQ(Connect(client), 1);
	RunFor(100);
	// spawning again while it runs changes nothing
	server.Spawn();
	EXPECT_EQ(server.GetClient(1).state, SCS_ACCEPTED);
	server.DropClient(0, "#str_07134");
	EXPECT_EQ(countingGame.disconnected, std::vector<int>{0});
	EXPECT_EQ(server.GetClient(0).state, SCS_DROPPED);
	// a second drop of the same slot does nothing
	server.DropClient(0, "#str_07134");
	// The game must be told of a departure once for each player, so the second drop adds no entry.
	EXPECT_EQ(countingGame.disconnected.size(), 1u);
}

}  // namespace

namespace {

// The listen server's own player takes the game's correction of its user
// info into its variables, all but the read-only ones, without a word.
TEST_F(ServerTest, AListenServersPlayerTakesTheCorrectedUserInfoButLeavesReadOnlyVariables) {
	kaAsyncNetwork::serverDedicated.SetInteger(0);
	Spawn();
	// Belongs to the user info and is read-only as well, so the game's 0 must not get through to
	// it, while the other variable takes its new value.
	cvarSystem->SetCVarString("test_info_chat", "1", CVAR_USERINFO | CVAR_ROM);
	cvarSystem->SetCVarString("test_info_nick", "first", CVAR_USERINFO);
	countingGame.correction.Set("test_info_chat", "0");
	countingGame.correction.Set("test_info_nick", "fixed");
	// Switched on after both entries are in place and off again after the frames, so corrections
	// happen in this stretch and not during the spawn or TearDown.
	countingGame.correct = true;
	logged.clear();
	RunFor(100);
	countingGame.correct = false;
	EXPECT_STREQ(cvarSystem->GetCVarString("test_info_nick"), "fixed");
	EXPECT_STREQ(cvarSystem->GetCVarString("test_info_chat"), "1");
	EXPECT_EQ(logged.find("read only"), std::string::npos) << logged;
	// Taking over a correction must not look like a change made by the player, or it would count
	// as new user info to report.
	EXPECT_FALSE(cvarSystem->GetModifiedFlags() & CVAR_USERINFO);
}

TEST_F(ServerTest, DownloadRequestsAreAnsweredAsTheGameSays) {
	FakeClient client(161);
	const int challenge = StartPure(client, {0x1111});
	// two checksums the server does not know: the placeholder entry and one
	// empty entry for each
	struct {
		const char *answer;  // the game's
		std::vector<int> expected;  // after the request number: bytes, with -1 for an empty string
	} cases[] = {
		{"", {SERVER_DL_NONE}},
		{"1;http://example/paks", {SERVER_DL_REDIRECT}},
		{"0;2;u0;u1;u2", {SERVER_DL_LIST, SERVER_PAK_NO, -1, SERVER_PAK_NO, -1, SERVER_PAK_NO, -1, SERVER_PAK_END}},
	};
	int number = 0;
	// The client asks three times with the same two unknown checksums while the game's answer
	// changes. The request number rises each time, so a late reply to an earlier request can't be
	// taken for the current one.
	for (const auto &c : cases) {
		countingGame.downloadAnswer = c.answer;
		number++;
		client.Request("downloadRequest", [&](kaBitMsg &m) {
			m.WriteInt(challenge);
			m.WriteShort(client.clientId);
			m.WriteInt(number);
			m.WriteInt(0x7777);
			m.WriteInt(0x8888);
			// Ends the list of checksums.
			m.WriteInt(0);
		});
		Reply reply;
		ASSERT_TRUE(Await(client, reply)) << c.answer;
		ASSERT_EQ(reply.command, "downloadInfo");
		EXPECT_EQ(reply.msg.ReadInt(), number);
		for (int e : c.expected) {
			// The expected list mixes bytes and strings; -1 stands for a string here, as no byte
			// can have that value.
			if (e == -1) {
				char name[64];
				reply.msg.ReadString(name, sizeof(name));
				EXPECT_STREQ(name, "") << c.answer;
			} else {
				EXPECT_EQ(reply.msg.ReadByte(), e) << c.answer;
			}
		}
		// one field for each entry: the placeholder and the two unknown ones
		EXPECT_EQ(countingGame.askedPaks, ";;");
	}
}

}  // namespace

namespace {

TEST_F(ServerTest, APureServerWithoutPaksLetsClientsInWithoutTheExchange) {
	sessLocal.mapSpawnData.serverInfo.Set("si_pure", "1");
	Spawn();
	FakeClient &client = Join(171, 0);
	// Connect succeeded at the first try, so no list was demanded. The log tells why.
	EXPECT_GE(CountOf("pure server has no pak files referenced"), 1);
	server.ExecuteMapChange();
	EXPECT_EQ(server.GetClient(0).state, SCS_ACCEPTED);
	// the client, which waits for a list after the game init, gets the empty one
	std::vector<int> list;
	byte reliable[MAX_MESSAGE_SIZE];
	kaBitMsg msg;
	msg.Init(reliable, sizeof(reliable));
	for (int i = 0; i < 40 && list.empty(); i++) {
		// RunFor hands the client's packets to its channel, and reliable messages can be fetched
		// from there afterwards.
		RunFor(16, &client);
		while (client.channel.GetReliableMessage(msg)) {
			if (msg.ReadByte() == SERVER_RELIABLE_PURE) {
				// Reads whole 32-bit numbers up to the end of the message and doesn't stop at the
				// 0, so anything after it would show in the comparison.
				while (msg.RemainingReadBits() >= 32) {
					list.push_back(msg.ReadInt());
				}
			}
		}
	}
	// The list begins with the current game init id; the 0 straight after it is the end of a list
	// without paks.
	EXPECT_EQ(list, (std::vector<int>{server.GetGameInitId(), 0}));
}

// The client is accepted and the server isn't waiting for a pure list from it. A reply with the
// current game init id makes the server order a reload, and one with another id has no effect.
// Neither drops the client.
TEST_F(ServerTest, AReliablePureReplyOutsideThePureWaitGetsAReload) {
	Spawn();
	FakeClient &client = Join(181, 0);
	struct {
		int gameInitId;  // the reply's
		int reloads;
	} cases[] = {
		{server.GetGameInitId() + 1, 0},  // from an old game init: ignored
		{server.GetGameInitId(), 1},
	};
	for (const auto &c : cases) {
		byte buffer[32];
		kaBitMsg pure;
		pure.Init(buffer, sizeof(buffer));
		pure.WriteByte(CLIENT_RELIABLE_PURE);
		pure.WriteInt(c.gameInitId);
		pure.WriteInt(0);
		client.channel.SendReliableMessage(pure);
		// Carries the reliable message to the server. KA_MAP_LOAD keeps the client from entering
		// the game with it.
		client.SendUnreliable(KA_MAP_LOAD, [](kaBitMsg &m) { m.WriteByte(CLIENT_UNRELIABLE_EMPTY); });
		std::vector<int> types(4, 0);
		int reloads = 0;
		byte reliable[MAX_MESSAGE_SIZE];
		kaBitMsg msg;
		msg.Init(reliable, sizeof(reliable));
		for (int i = 0; i < 40; i++) {
			RunFor(16, &client);
			while (client.channel.GetReliableMessage(msg)) {
				// Adds 1 for a reload and 0 for another type, so other reliable messages don't
				// disturb the count.
				reloads += msg.ReadByte() == SERVER_RELIABLE_RELOAD;
			}
		}
		EXPECT_EQ(reloads, c.reloads) << c.gameInitId;
		EXPECT_EQ(server.GetClient(0).state, SCS_ACCEPTED);
	}
}

}  // namespace

namespace {

// A flood of challenge requests from one host: the client in the middle of
// its pure exchange keeps its challenge and connects with it, and the host
// holds no more than its share of the table.
TEST_F(ServerTest, AChallengeFloodLeavesAConnectingClientItsChallenge) {
	FakeClient client(191);
	const int challenge = StartPure(client, {0x1111});
	FakeClient flood(192);
	flood.Open(ServerAddress());
	// Asks for 100 more challenges than the whole table holds, each with an identifier of its own.
	// Without a limit for one address they would push out the entry of the waiting client.
	for (int id = 0; id < MAX_CHALLENGES + 100; id++) {
		flood.Request("challenge", [&](kaBitMsg &m) { m.WriteInt(1000 + id); });
		// The server reads after each 32 requests, so they don't pile up in the socket, where the
		// system may throw packets away.
		if (id % 32 == 31) {
			server.RunFrame();
			usleep(200);
		}
	}
	for (int i = 0; i < 20; i++) {
		server.RunFrame();
		usleep(500);
	}
	int held = 0;
	for (int i = 0; i < MAX_CHALLENGES; i++) {
		held += server.GetChallenge(i).pureState != CHALLENGE_NONE;
	}
	// The flood and the waiting client both come from the loopback address. The 1 leaves room for
	// the client's own entry beside the full share.
	EXPECT_LE(held, MAX_CHALLENGES_PER_ADDRESS + 1);
	EXPECT_GE(held, MAX_CHALLENGES_PER_ADDRESS) << "the host's share is used";

	// The real point of the test: the challenge from before the flood still passes the pure check
	// and then gives the client its slot.
	SendPureClient(client, challenge, {0x1111});
	EXPECT_TRUE(Silent(client));
	SendConnect(client, challenge);
	Reply reply;
	ASSERT_TRUE(Await(client, reply));
	EXPECT_EQ(reply.command, "connectResponse");
}

}  // namespace
