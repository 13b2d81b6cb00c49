// The network client over real UDP on loopback: against a fake server that
// writes the packets a server sends (connectionless answers, and sequenced
// messages through a message channel of its own), and against the engine's
// own server in the same process. The clock is the test's: it moves only
// when a test moves it.
#include "ClientFixture.h"

namespace {

// ---------------------------------------------------------------- connecting

TEST_F(ClientTest, AnAddressWithoutAPortConnectsToTheDefaultPortAndAnExplicitPortIsKept) {
	client.ConnectToServer("127.0.0.1");
	// No port in the text means PORT_SERVER, which the log line below shows as 27666.
	EXPECT_EQ(client.GetServerAddress().port, PORT_SERVER);
	EXPECT_TRUE(LoggedLine("\"127.0.0.1\" resolved to localhost:27666\n"));
	client.ConnectToServer("127.0.0.1:27667");
	EXPECT_EQ(client.GetServerAddress().port, 27667);
	// Nobody answers at these addresses, so the client is still at its first step.
	EXPECT_EQ(client.GetState(), CS_CHALLENGING);
}

TEST_F(ClientTest, AServerIndexOrAnUnresolvableNameGivesAMessageBoxAndNoConnection) {
	client.ConnectToServer("3");
	client.ConnectToServer("no.such.host.invalid");
	// One box for each call: neither failure is silent, and the second is not swallowed by the
	// first.
	ASSERT_EQ(recording.boxes.size(), 2u);
	EXPECT_FALSE(client.IsActive());
}

// Cores started together read the same clock: their connections, and two
// attempts of one core, still differ for the server.
TEST_F(ClientTest, ConnectionIdsDifferBetweenAttemptsAndBetweenCoresOfOneClock) {
	StartConnect();
	const int first = fake.challengeClientId;
	// The id stays within 15 bits, so it reads the same as a signed or an unsigned 16-bit value.
	EXPECT_GE(first, 0);
	EXPECT_LE(first, 0x7FFF);
	StartConnect();
	const int second = fake.challengeClientId;
	EXPECT_NE(second, first) << "a new attempt at the same time";
	// This core is not the fixture's client, so the wait below has to run its frames itself.
	kaAsyncClient other;
	other.ConnectToServer(fake.adr);
	ASSERT_TRUE(Until([&] {
		other.RunFrame();
		return !fake.Commands().empty();
	}));
	EXPECT_NE(fake.challengeClientId, second) << "another core at the same time";
	// Stopped by hand, since the core is a local object that ends with this test.
	StopClient(other);
}

TEST_F(ClientTest, ALostChallengeIsResentAfterASecondOfClientTime) {
	StartConnect();
	EXPECT_LE(fake.challengeClientId, 0x7FFF);
	// 999 ms must bring nothing and the next one the repeat, which pins the interval to 1000 ms
	// exactly.
	Advance(999);
	Settle();
	EXPECT_TRUE(fake.Commands().empty()) << "resent before its time";
	Advance(1);
	// Compares the whole batch, so two challenges at once or a different command would fail as
	// well.
	EXPECT_TRUE(Until([&] { return fake.Commands() == std::vector<std::string>{"challenge"}; }));
}

TEST_F(ClientTest, TheHandshakeConnectsWithTheChallengeAndLoadsTheServersMap) {
	Connect();
	EXPECT_EQ(fake.connectProtocol, ASYNC_PROTOCOL_VERSION);
	// The connect must carry the same id as the challenge, or a server could not match the two.
	EXPECT_EQ(fake.connectClientId, fake.challengeClientId);
	// The slot, the game init and the frame are the fake server's choices. The client has to take
	// them over and not start from its own values.
	EXPECT_EQ(client.GetLocalClientNum(), 3);
	EXPECT_EQ(client.GetGameInitId(), 77);
	EXPECT_EQ(client.GetGameFrame(), 100);
	EXPECT_EQ(recording.mapLoads, 1);
	EXPECT_STREQ(sessLocal.mapSpawnData.serverInfo.GetString("si_map"), "arena");
	for (const char *line : {"sending challenge to localhost:", "received challenge response 0x5151 from localhost:",
			 "sending connect to localhost:", "with challenge 0x5151", "received connect response from localhost:"}) {
		EXPECT_TRUE(LoggedLine(line)) << line;
	}
	// while the map loads the client keeps the server hearing from it
	std::vector<Received> sent;
	services.sys.milliseconds += 600;
	// Called directly, without a client frame: while a map loads, this call is what makes the
	// client send.
	client.PacifierUpdate();
	Until([&] { fake.Commands(&sent); return !sent.empty(); });
	ASSERT_FALSE(sent.empty());
	EXPECT_EQ(sent.back().kind, CLIENT_UNRELIABLE_EMPTY);
	// The message carries KA_MAP_LOAD and not the new game init, because the map is not ready yet.
	EXPECT_EQ(sent.back().gameInitId, KA_MAP_LOAD);
}

TEST_F(ClientTest, AnswersOutOfTurnOrFromAnotherSenderChangeNothing) {
	StartConnect();
	FakeServer other;
	other.Open();
	// The second server knows the client's address, so its packets do arrive and are turned away
	// for their sender alone.
	other.clientAdr = fake.clientAdr;
	AnswerChallenge(other);
	Settle();
	EXPECT_EQ(client.GetState(), CS_CHALLENGING);
	EXPECT_TRUE(LoggedLine("got message 'challengeResponse' from bad source: localhost:"));

	AnswerChallenge(fake);
	ASSERT_TRUE(Until([&] { return client.GetState() == CS_CONNECTING; }));
	// The same answer once more, now from the right server but in the wrong state: the client is
	// past the challenge.
	AnswerChallenge(fake);
	Settle();
	EXPECT_TRUE(LoggedLine("Unwanted challenge response received.\n"));

	// another port of the server's host is not the server
	other.Send("connectResponse", [&](kaBitMsg &m) { WriteConnectResponse(m, 3); });
	// A stranger must not be able to end the connection either, so a disconnect is tried along
	// with the connect answer.
	other.Send("disconnect", [](kaBitMsg &) {});
	Settle();
	EXPECT_EQ(client.GetState(), CS_CONNECTING);
}

TEST_F(ClientTest, APrintFromAnUnknownSenderCountsOnlyAfterARemoteConsoleCommandToIt) {
	FakeServer console;
	console.Open();
	client.InitPort();
	// The fake normally learns the client's address from the client's packets. This one has
	// received none, so the address is put together from the client's own port.
	Sys_StringToNetAdr("127.0.0.1", &console.clientAdr, false);
	console.clientAdr.port = (unsigned short)client.GetPort();
	const auto print = [&](const char *text) {
		console.Send("print", [&](kaBitMsg &m) {
			m.WriteInt(SERVER_PRINT_RCON);
			m.WriteString(text);
		});
		Settle();
	};
	print("before");
	EXPECT_TRUE(LoggedLine("got message 'print' from bad source"));
	EXPECT_FALSE(LoggedLine("before\n"));
	// The port is part of the address, since the console listens on a free port and not on the
	// default one.
	kaAsyncNetwork::clientRemoteConsoleAddress.SetString(va("127.0.0.1:%d", console.port.GetPort()));
	client.RemoteConsole("status");
	std::vector<std::string> got;
	Until([&] {
		got = console.Commands();
		return !got.empty();
	});
	EXPECT_EQ(got, std::vector<std::string>{"rcon"});
	// The same sender and the same kind of message as before. Only the command sent in between
	// makes the difference.
	print("answer");
	EXPECT_TRUE(LoggedLine("answer\n"));
	// Ten seconds later the permission has run out, so the sender is unknown again.
	services.sys.milliseconds += 10000;
	Frame();
	print("too late");
	EXPECT_FALSE(LoggedLine("too late\n"));
}

TEST_F(ClientTest, AnInfoAnswerOfAnotherProtocolIsDroppedAndACutPlayerListEnds) {
	client.InitPort();
	Sys_StringToNetAdr("127.0.0.1", &fake.clientAdr, false);
	fake.clientAdr.port = (unsigned short)client.GetPort();
	// Sends a server info answer with the given protocol and number of players, closed properly or
	// cut inside a further player entry.
	const auto answer = [&](int protocol, int players, bool cut) {
		fake.Send("infoResponse", [&](kaBitMsg &m) {
			m.WriteInt(0);
			m.WriteInt(protocol);
			kaDict info;
			info.Set("si_name", "arena server");
			m.WriteDeltaDict(info, nullptr);
			// 40 entries claim more slots than a server has; a cut one ends the list
			for (int i = 0; i < players; i++) {
				// The slot wraps around, so each entry is valid by itself and only their number is
				// too large.
				m.WriteByte(i % MAX_ASYNC_CLIENTS);
				m.WriteShort(i);
				m.WriteInt(16000);
				m.WriteString("player");
			}
			if (cut) {
				// A slot number with nothing behind it: the entry starts but its fields do not
				// follow.
				m.WriteByte(1);
			} else {
				// The first number that is no slot marks the end of the list.
				m.WriteByte(MAX_ASYNC_CLIENTS);
			}
		});
		Settle();
	};
	// The major version sits in the upper 16 bits and the minor in the lower, so this reads as
	// 1.40.
	answer((1 << 16) + 40, 0, false);
	EXPECT_TRUE(LoggedLine("ignored - protocol 1.40, expected 1.42\n"));
	EXPECT_FALSE(LoggedLine("arena server"));
	answer(ASYNC_PROTOCOL_VERSION, 40, true);
	// The server is still listed: a damaged player list costs only the players, not the whole
	// answer.
	EXPECT_TRUE(LoggedLine(" - protocol 1.42 - arena server\n"));
}

TEST_F(ClientTest, AServerOfAnotherGameDirectoryIsFollowedOnlyIntoAPlainFolder) {
	struct Case {
		const char *game;
		const char *logged;
	};
	for (const Case &c : {Case{"mymod", "The server is running a different mod (-mymod). Restarting..\n"},
			 Case{"../../etc", "refused game directories (-../../etc)\n"},
			 Case{"/tmp", "refused game directories (-/tmp)\n"}}) {
		StartConnect();
		fake.Send("challengeResponse", [&](kaBitMsg &m) {
			m.WriteInt(1);
			m.WriteShort(SERVER_ID);
			m.WriteString("");
			// The game directory the server claims to run. The client may only use it if it is a
			// single plain folder name.
			m.WriteString(c.game);
		});
		Settle();
		EXPECT_TRUE(LoggedLine(c.logged)) << c.game;
		// strcmp gives 0 for equal texts, so just "mymod" is expected to be taken over. For the
		// other two names the variable must stay empty.
		EXPECT_STREQ(cvarSystem->GetCVarString("fs_game"), strcmp(c.game, "mymod") ? "" : "mymod") << c.game;
		EXPECT_NE(client.GetState(), CS_CONNECTING) << c.game;
		// Put back by hand, or the next case would start out in the folder of this one.
		cvarSystem->SetCVarString("fs_game", "");
		// Runs the commands the case has left in the buffer, so that they do not strike in the
		// middle of the next one.
		cmdSystem->ExecuteCommandBuffer();
		client.DisconnectFromServer();
	}
}

TEST_F(ClientTest, TruncatedOrHostileConnectResponsesAreRefusedNamingTheSender) {
	StartConnect();
	AnswerChallenge(fake);
	ASSERT_TRUE(Until([&] { return client.GetState() == CS_CONNECTING; }));
	// Holds one complete answer. The shorter ones are the same bytes sent with a smaller size.
	byte full[256];
	kaBitMsg whole;
	whole.Init(full, sizeof(full));
	whole.WriteShort(CONNECTIONLESS_MESSAGE_ID);
	whole.WriteString("connectResponse");
	// The size of the id and the command name. Cuts begin behind it, so the client recognises the
	// command and fails only on its content.
	const int header = whole.GetSize();
	WriteConnectResponse(whole, 3);
	// every cut within the numbers, and a slot outside the table
	for (int size = header; size < header + 16; size++) {
		// A second message over the same bytes, so whole itself is not changed by the cutting.
		kaBitMsg cut;
		cut.Init(full, sizeof(full));
		cut.SetSize(size);
		fake.SendRaw(cut);
	}
	// Valid slots run from 0 to MAX_ASYNC_CLIENTS - 1. These lie just below, just above and far
	// outside.
	for (int slot : {-1, MAX_ASYNC_CLIENTS, 255}) {
		fake.Send("connectResponse", [&](kaBitMsg &m) { WriteConnectResponse(m, slot); });
	}
	Settle();
	// A bad answer does not end the attempt, so a proper one could still follow.
	EXPECT_EQ(client.GetState(), CS_CONNECTING);
	EXPECT_TRUE(LoggedLine("localhost:" + std::to_string(fake.port.GetPort()) + ": malformed connect response\n"));
}

TEST_F(ClientTest, ARefusalOfTheGameEndsTheAttemptAndABadChallengeStartsAgain) {
	StartConnect();
	AnswerChallenge(fake);
	ASSERT_TRUE(Until([&] { return client.GetState() == CS_CONNECTING; }));
	fake.Send("print", [](kaBitMsg &m) {
		// A bad challenge is no refusal: the client drops what it has and asks for a new
		// challenge.
		m.WriteInt(SERVER_PRINT_BADCHALLENGE);
		m.WriteString("#str_04840");
	});
	ASSERT_TRUE(Until([&] { return client.GetState() == CS_CHALLENGING; }));
	AnswerChallenge(fake);
	ASSERT_TRUE(Until([&] { return client.GetState() == CS_CONNECTING; }));
	fake.Send("print", [](kaBitMsg &m) {
		// A denial by the game has one more number before its text. Left out, the text would be
		// read from the wrong place.
		m.WriteInt(SERVER_PRINT_GAMEDENY);
		m.WriteInt(3);
		m.WriteString("server is full");
	});
	ASSERT_TRUE(Until([&] { return !client.IsActive(); }));
	EXPECT_TRUE(LoggedLine("server is full\n"));
	// Only the denial shows a box. The bad challenge was handled without bothering the player.
	ASSERT_EQ(recording.boxes.size(), 1u);
}

TEST_F(ClientTest, ASilentServerTimesOutAndADisconnectTellsTheServer) {
	EnterGame();
	// 40 seconds of client time, in frames of at most 100 ms
	std::vector<Received> sent;
	// 410 frames of 100 ms are 41 seconds, a little more than the timeout needs. The loop ends as
	// soon as the client has given up.
	for (int i = 0; i < 410 && client.IsActive(); i++) {
		Advance(100);
		// Reading all the time keeps the fake's channel up to date, so the disconnect can be taken
		// from it at the end.
		fake.Commands(&sent);
	}
	EXPECT_FALSE(client.IsActive());
	ASSERT_FALSE(recording.boxes.empty());
	EXPECT_EQ(recording.boxes.back(), "#str_04329|#str_04328");
	// the disconnect went out as a reliable message
	usleep(2000);
	fake.Commands(&sent);
	byte data[MAX_MESSAGE_SIZE];
	kaBitMsg reliable;
	reliable.Init(data, sizeof(data));
	ASSERT_TRUE(fake.channel.GetReliableMessage(reliable));
	EXPECT_EQ(reliable.ReadByte(), CLIENT_RELIABLE_DISCONNECT);
}

// ---------------------------------------------------------------- in game

TEST_F(ClientTest, AFrameOf40MsSendsTwoCommandsAndKeeps8Ms) {
	EnterGame();
	const int frame = client.GetGameFrame();
	std::vector<Received> sent;
	// Empties the socket, so commands from before the measured frame are not counted.
	fake.Commands(&sent);
	sent.clear();
	// The prediction offset adds to the frame's time. From 8 on, the 8 ms left over would make a
	// third command.
	ASSERT_LT(client.GetPredictOffset(), 8);
	// 40 ms are two tics of 16 ms and a rest of 8 ms, which is kept for the next frame.
	Advance(40);
	EXPECT_EQ(client.GetGameFrame(), frame + 2);
	EXPECT_EQ(client.GetGameTimeResidual(), 8);
	Until([&] { fake.Commands(&sent); return sent.size() >= 2; });
	int usercmds = 0;
	for (const Received &r : sent) {
		usercmds += r.kind == CLIENT_UNRELIABLE_USERCMD;
	}
	EXPECT_EQ(usercmds, 2);
}

TEST_F(ClientTest, EachCommandMessageCarriesTheBackup) {
	EnterGame();
	struct Case {
		int backup, commands;
	};
	// A message holds the newest command and the backup ones, so 5 gives 6. The setting is held
	// between 0 and 10: -3 gives 1 command and 20 gives 11.
	for (const Case &c : {Case{5, 6}, Case{-3, 1}, Case{20, 11}, Case{0, 1}}) {
		kaAsyncNetwork::clientUsercmdBackup.SetInteger(c.backup);
		std::vector<Received> sent;
		fake.Commands();
		// Exactly one tic, so the message looked at holds one new command and the rest is backup.
		Advance(16);
		Until([&] { fake.Commands(&sent); return !sent.empty(); });
		ASSERT_FALSE(sent.empty());
		const Received &r = sent.back();
		ASSERT_EQ(r.kind, CLIENT_UNRELIABLE_USERCMD);
		// prediction (16 bits), the newest frame (32), the count (8)
		EXPECT_EQ(r.rest[6], c.commands) << c.backup;
		// The frame is stored low byte first in bytes 2 to 5. The newest command belongs to the
		// frame just finished, one before the current.
		EXPECT_EQ(int(r.rest[2] | r.rest[3] << 8 | r.rest[4] << 16 | r.rest[5] << 24), client.GetGameFrame() - 1);
	}
}

TEST_F(ClientTest, SnapshotsCorrectTheClockAndThePrediction) {
	EnterGame();
	// 1500 ms behind the local clock: the clock is reset to the snapshot's
	const int behind = client.GetGameTime() + 1500;
	// The time sent is 1500 ms behind the client's, too far to be caught up gradually, so the
	// clock jumps.
	SendSnapshot(2, 500, behind - 3000);
	// The second snapshot: entering the game has already taken one.
	ASSERT_TRUE(Until([&] { return clientGame.snapshots.size() == 2; }));
	EXPECT_EQ(client.GetGameTime(), behind - 3000);
	EXPECT_EQ(client.GetGameFrame(), 500);

	// ahead by 10 of 16 wanted: the prediction grows by 1 a snapshot
	kaAsyncNetwork::clientPrediction.SetInteger(16);
	std::vector<int> predictions;
	for (int i = 0; i < 4; i++) {
		// The snapshot's own time is the client's current one, so the clock stays out of it and
		// only the lead of 10 ms acts on the prediction.
		SendSnapshot(3 + i, 500, client.GetGameTime(), 10);
		ASSERT_TRUE(Until([&] { return clientGame.snapshots.size() == size_t(3 + i); }));
		predictions.push_back(client.GetPrediction());
	}
	// Only the steps between neighbours are checked, so the value the prediction starts from does
	// not matter.
	for (size_t i = 1; i < predictions.size(); i++) {
		EXPECT_EQ(predictions[i], predictions[i - 1] + 1) << i;
	}

	// a snapshot of another game init is not read
	fake.gameInitId = 78;
	SendSnapshot(9, 500, client.GetGameTime());
	Settle();
	// Six are the 2 from before and the 4 of the loop. The one for game init 78 is not among them.
	EXPECT_EQ(clientGame.snapshots.size(), 6u);
}

TEST_F(ClientTest, RelayedCommandsAreBoundedByTheirCountAndTheMessage) {
	EnterGame();
	const auto relay = [&](int sequence, int count) {
		SendSnapshot(sequence, 200, 3200, 0, [&](kaBitMsg &m) {
			// Picks a slot other than the client's own, since these are to be the commands of
			// another player. With the local slot at 3 it is 4.
			m.WriteByte(3 == client.GetLocalClientNum() ? 4 : 3);
			m.WriteByte(count);
			usercmd_t cmd = {};
			const usercmd_t *last = nullptr;
			// Every command stays in this array, because the next one is written as a difference
			// to it and needs it unchanged.
			usercmd_t cmds[16];
			for (int k = 0; k < count; k++) {
				cmd.forwardmove = int8_t(k + 1);
				cmd.gameTime = 3200 + 16 * k;
				cmds[k] = cmd;
				kaAsyncNetwork::WriteUserCmdDelta(m, cmds[k], last);
				last = &cmds[k];
			}
			m.WriteByte(MAX_ASYNC_CLIENTS);
		});
	};
	relay(2, 10);
	ASSERT_TRUE(Until([&] { return clientGame.snapshots.size() == 2; }));
	// Snapshot frame 200 and ten commands cover the frames 200 to 209. The last has k = 9 and so a
	// forwardmove of 10.
	EXPECT_EQ(client.GetUserCmd(209, 4).forwardmove, 10);
	EXPECT_EQ(client.GetUserCmd(209, 4).gameFrame, 209);
	// Frame 210 was never sent, so its entry is still blank.
	EXPECT_EQ(client.GetUserCmd(210, 4).gameFrame, 0);
	// One more than a snapshot may carry for a client.
	relay(3, 11);
	Settle();
	EXPECT_TRUE(LoggedLine("snapshot 3 contains too many user commands for client 4"));

	// a list cut in its middle ends with the message
	SendSnapshot(4, 200, 3200, 0, [](kaBitMsg &m) {
		m.WriteByte(5);
		// Ten commands are claimed but a single byte follows. The reading must stop at the end of
		// the message and not trust the count.
		m.WriteByte(10);
		m.WriteByte(0xFF);
	});
	// The fourth snapshot counted by the game, so both this one and the one with too many commands
	// still got there.
	ASSERT_TRUE(Until([&] { return clientGame.snapshots.size() == 4; }));
}

TEST_F(ClientTest, AReliableDisconnectOfAnotherPlayerIsAChatLineThatRunsNothing) {
	EnterGame();
	bool ran = false;
	// The lambda captures nothing so that it can serve as a plain function, and reaches the flag
	// through this static pointer.
	static bool *ranFlag = &ran;
	cmdSystem->AddCommand("evil", [](const kaCmdArgs &) { *ranFlag = true; }, CMD_FL_SYSTEM, "");
	cmdSystem->AddCommand("addChatLine", [](const kaCmdArgs &args) { common->Printf("chat: %s\n", args.Args()); },
		CMD_FL_SYSTEM, "");
	// The quote would end the chat line's argument and the semicolon would start a new command, if
	// the name went into the command text as it is.
	sessLocal.mapSpawnData.userInfo[5].Set("ui_name", "Mal\";evil;\"");
	byte data[256];
	kaBitMsg msg;
	msg.Init(data, sizeof(data));
	msg.WriteByte(SERVER_RELIABLE_DISCONNECT);
	msg.WriteInt(5);
	msg.WriteString("left; evil");
	fake.SendReliable(msg);
	ASSERT_TRUE(Until([&] { return LoggedLine("client 5 left; evil\n"); }));
	EXPECT_FALSE(ran);
	// Quotes and semicolons are taken out of the name and the reason, and the rest remains:
	// Mal";evil;" becomes Malevil.
	EXPECT_TRUE(LoggedLine("chat: Malevil left evil\n")) << logged;
	// The slot is free again, so nothing of the old player may show up for the next.
	EXPECT_EQ(sessLocal.mapSpawnData.userInfo[5].GetNumKeyVals(), 0);

	// the own slot: the game ends with a box
	msg.ResetWrite();
	msg.WriteByte(SERVER_RELIABLE_DISCONNECT);
	msg.WriteInt(3);
	msg.WriteString("kicked");
	fake.SendReliable(msg);
	ASSERT_TRUE(Until([&] { return !client.IsActive(); }));
	EXPECT_EQ(recording.boxes.back(), "#str_04319|kicked");
	EXPECT_EQ(recording.menus, 1);
}

TEST_F(ClientTest, TheServerSetsOnlyTheVariablesOfTheirKind) {
	EnterGame();
	// Three variables that differ only in their flag. All start at 1, and the server tries to set
	// each of them to 2.
	cvarSystem->SetCVarString("test_synced", "1", CVAR_NETWORKSYNC);
	cvarSystem->SetCVarString("test_local", "1", CVAR_SYSTEM);
	cvarSystem->SetCVarString("test_user", "1", CVAR_USERINFO);
	byte data[256];
	kaBitMsg msg;
	msg.Init(data, sizeof(data));
	kaDict vars;
	vars.Set("test_synced", "2");
	vars.Set("test_local", "2");
	vars.Set("test_user", "2");
	msg.WriteByte(SERVER_RELIABLE_SYNCEDCVARS);
	// Both messages carry all three variables, so which ones change depends only on the kind of
	// message.
	msg.WriteDeltaDict(vars, nullptr);
	fake.SendReliable(msg);
	msg.ResetWrite();
	msg.WriteByte(SERVER_RELIABLE_CLIENTINFO);
	msg.WriteByte(3);
	msg.WriteBits(0, 1);
	msg.WriteDeltaDict(vars, nullptr);
	fake.SendReliable(msg);
	// The client info was sent second and reliable messages keep their order, so by now the first
	// one has been handled too.
	ASSERT_TRUE(Until([&] { return !clientGame.userInfoSet.empty(); }));
	EXPECT_EQ(cvarSystem->GetCVarInteger("test_synced"), 2);
	EXPECT_EQ(cvarSystem->GetCVarInteger("test_user"), 2);
	// Neither message may touch it, as it is neither synced nor user info.
	EXPECT_EQ(cvarSystem->GetCVarInteger("test_local"), 1);
}

TEST_F(ClientTest, TruncatedSequencedMessagesAreDroppedWithoutHarm) {
	EnterGame();
	// every kind cut right after its header, and an unknown kind
	for (int kind = 0; kind < 5; kind++) {
		fake.SendUnreliable(fake.gameInitId, kind, [](kaBitMsg &) {});
	}
	byte data[16];
	kaBitMsg msg;
	msg.Init(data, sizeof(data));
	for (int id : {SERVER_RELIABLE_CLIENTINFO, SERVER_RELIABLE_DISCONNECT, SERVER_RELIABLE_APPLYSNAPSHOT}) {
		msg.ResetWrite();
		// Only the id is written, so every field the client wants to read next is beyond the end.
		msg.WriteByte(id);
		fake.SendReliable(msg);
	}
	Settle();
	// None of the broken messages ends the game. They are logged and dropped one at a time.
	EXPECT_EQ(client.GetState(), CS_INGAME);
	EXPECT_TRUE(LoggedLine("unknown unreliable server message 4\n"));
	EXPECT_TRUE(LoggedLine(": malformed snapshot\n"));
	EXPECT_TRUE(LoggedLine(": malformed client info\n"));
}

// ---------------------------------------------------------------- against the engine's server

class ClientServerTest : public ClientTest {
protected:
	void SetUp() override {
		ClientTest::SetUp();
		// Prepares the test's file system while the old one is still in use. If that fails, the
		// pointer is never switched.
		ASSERT_TRUE(ServeArenaOnAFreePort(files));
		oldFiles = fileSystem;
		fileSystem = &files;
	}
	void TearDown() override {
		// The base class shuts down first, still on the test's file system, and only then does the
		// old one return.
		ClientTest::TearDown();
		fileSystem = oldFiles;
	}

	// Both sides' frames, the clock moving by ms each, until done() holds.
	template <typename Done>
	bool Both(Done done, int ms = 16) {
		// At most 600 rounds, at 16 ms each 9.6 seconds of the test's clock. The condition is
		// asked before each round and once more after the last.
		for (int i = 0; i < 600; i++) {
			if (done()) {
				return true;
			}
			services.sys.milliseconds += ms;
			server.RunFrame();
			Frame();
			// A short real pause, because the packets travel through the system's sockets and not
			// by the test's clock.
			usleep(300);
		}
		return done();
	}

	TestFileSystem files;
	kaFileSystem *oldFiles = nullptr;
};

TEST_F(ClientServerTest, AClientJoinsAListenServerAndItsCommandsReachIt) {
	server.Spawn();
	ASSERT_TRUE(server.active);
	netadr_t adr;
	Sys_StringToNetAdr("127.0.0.1", &adr, false);
	// The server took whichever port was free, so the client has to be told.
	adr.port = (unsigned short)server.GetPort();
	client.ConnectToServer(adr);
	ASSERT_TRUE(Both([&] { return client.GetState() == CS_INGAME; }));
	const int slot = client.GetLocalClientNum();
	EXPECT_EQ(slot, 1) << "slot 0 is the listen server's own player";
	// Being in the game is not enough: a frame above 10 shows that the server goes on receiving
	// this client's commands.
	ASSERT_TRUE(Both([&] { return server.GetClient(slot).state == SCS_PLAYING && server.GetClient(slot).gameFrame > 10; }));
	EXPECT_GT(networkSystem->ServerGetClientPrediction(slot), 0);
	EXPECT_GE(networkSystem->ClientGetPrediction(), kaAsyncNetwork::clientPrediction.GetInteger());

	client.DisconnectFromServer();
	// The server learns of it by message and drops the slot, without having to wait for a timeout.
	ASSERT_TRUE(Both([&] { return server.GetClient(slot).state == SCS_DROPPED; }));
}

// ---------------------------------------------------------------- the network system

TEST_F(ClientServerTest, TheNetworkSystemAnswersForWhicheverSideRuns) {
	// neither side: every query 0, every send nothing
	byte data[16];
	kaBitMsg msg;
	msg.Init(data, sizeof(data));
	msg.WriteByte(42);
	EXPECT_EQ(networkSystem->ServerGetClientPing(0), 0);
	EXPECT_EQ(networkSystem->ClientGetPrediction(), 0);
	EXPECT_EQ(networkSystem->ClientGetTimeSinceLastPacket(), 0);
	EXPECT_EQ(networkSystem->ClientGetIncomingPacketLoss(), 0.0f);
	networkSystem->ClientSendReliableMessage(msg);
	EXPECT_TRUE(clientGame.serverReliable.empty());

	// challenging: the client is active but not connected
	client.ConnectToServer(fake.adr);
	// -1 tells an active client that is not yet connected from no client at all, which gives 0.
	EXPECT_EQ(networkSystem->ClientGetPrediction(), -1);
	EXPECT_EQ(networkSystem->ClientGetOutgoingRate(), -1);
	client.DisconnectFromServer();

	// a listen server: the own player's message goes to its game directly
	server.Spawn();
	networkSystem->ClientSendReliableMessage(msg);
	// Slot 0 is the listen server's own player, so the message needs no network to get to the
	// game. The one byte written above arrives with it.
	EXPECT_EQ(clientGame.serverReliable, std::vector<int>{0});
	EXPECT_EQ(clientGame.serverReliableBytes, 1);
	// A slot one past the table gives 0 even though a server is running.
	EXPECT_EQ(networkSystem->ServerGetClientPing(MAX_ASYNC_CLIENTS), 0);
}

}  // namespace
