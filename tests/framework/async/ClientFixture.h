// The network client's test fixture: a fake server over real UDP on
// loopback that writes the packets a server sends, a session and a game
// that note what the client asks of them, and the client frames the tests
// drive with a clock of their own.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Loopback.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/services/NetworkSystem.h"
#include "framework/session/SessionLocal.h"
#include "support/ConnectionlessPackets.h"
#include "support/HostSession.h"
#include "support/NullGame.h"

namespace {

[[maybe_unused]] kaAsyncClient &client = kaAsyncNetwork::client;
[[maybe_unused]] kaAsyncServer &server = kaAsyncNetwork::server;

const int SERVER_ID = 0x1234;

// A session that notes what the client asks of it. Its stop ends the
// connection, as the engine's does.
class RecordingSession : public HostSession {
public:
	void Stop() override {
		stops++;
		if (client.IsActive()) {
			client.DisconnectFromServer();
		}
	}
	void StartMenu(bool) override { menus++; }
	void LoadServerMap() override { mapLoads++; }
	const char *MessageBox(msgBoxType_t, const char *message, const char *title, bool, const char *, const char *,
		bool) override {
		boxes.push_back(std::string(title ? title : "") + "|" + message);
		open = stayOpen;
		return answer.empty() ? nullptr : answer.c_str();
	}
	void DownloadProgressBox(backgroundDownload_t *, const char *title, int start, int end) override {
		progress.push_back(std::string(title) + "|" + std::to_string(start) + "-" + std::to_string(end));
	}
	// A box left open answers once the test closes it.
	bool MessageBoxOpen() const override { return open; }
	int MessageBoxAnswer() const override { return open || answer.empty() ? -1 : 0; }
	int stops = 0, menus = 0, mapLoads = 0;
	std::vector<std::string> boxes;
	std::vector<std::string> progress;
	std::string answer;  // what every box answers; empty: no answer
	bool stayOpen = false;  // a box stays open for the player
	bool open = false;      // until the test closes it
};

// A game that notes what the client hands it.
class ClientGame : public tavro_test::NullGame {
public:
	void ClientReadSnapshot(int, int sequence, int, int, int, int, const kaBitMsg &) override {
		snapshots.push_back(sequence);
	}
	gameFrameResult_t ClientPrediction(int, const usercmd_t *cmds, bool) override {
		predicted.push_back(cmds[3]);
		return gameFrameResult_t();
	}
	void ServerProcessReliableMessage(int clientNum, const kaBitMsg &msg) override {
		serverReliable.push_back(clientNum);
		serverReliableBytes = msg.GetSize();
	}
	const kaDict *SetUserInfo(int clientNum, const kaDict &, bool, bool) override {
		userInfoSet.push_back(clientNum);
		return nullptr;
	}
	std::vector<int> snapshots, serverReliable, userInfoSet;
	std::vector<usercmd_t> predicted;
	int serverReliableBytes = 0;
};

// What the client sent on its channel: the unreliable messages' kinds and
// their contents.
struct Received {
	int kind;
	int gameInitId;
	std::vector<byte> rest;
};

// A server as the client sees it: a port, and once the client connected, a
// channel to it.
class FakeServer {
public:
	void Open() {
		EXPECT_TRUE(port.InitForPort(-1));
		Sys_StringToNetAdr("127.0.0.1", &adr, false);
		adr.port = (unsigned short)port.GetPort();
	}

	// "-1, command" and what write adds, to the client.
	template <typename Writer>
	void Send(const char *command, Writer write) {
		tavro_test::SendConnectionless(port, clientAdr, command, write);
	}

	void SendRaw(const kaBitMsg &msg) { port.SendPacket(clientAdr, msg.GetData(), msg.GetSize()); }

	// A sequenced message: the game-init id, the kind and what write adds.
	template <typename Writer>
	void SendUnreliable(int gameInitId, int kind, Writer write) {
		byte buffer[MAX_MESSAGE_SIZE];
		kaBitMsg msg;
		msg.Init(buffer, sizeof(buffer));
		msg.WriteInt(gameInitId);
		msg.WriteByte(kind);
		write(msg);
		channel.SendMessage(port, sendTime += 10, msg);
		while (channel.UnsentFragmentsLeft()) {
			channel.SendNextFragment(port, sendTime);
		}
	}

	void SendReliable(const kaBitMsg &msg) {
		channel.SendReliableMessage(msg);
		SendUnreliable(gameInitId, SERVER_UNRELIABLE_EMPTY, [](kaBitMsg &) {});
	}

	// Connectionless packets that came: their commands and messages.
	std::vector<std::string> Commands(std::vector<Received> *sequenced = nullptr) {
		std::vector<std::string> commands;
		byte data[MAX_MESSAGE_SIZE];
		netadr_t from;
		int size;
		while (port.GetPacket(from, data, size, sizeof(data))) {
			clientAdr = from;
			kaBitMsg msg;
			msg.Init(data, sizeof(data));
			msg.SetSize(size);
			msg.ResetRead();
			if (msg.ReadShort() == CONNECTIONLESS_MESSAGE_ID) {
				char command[64];
				msg.ReadString(command, sizeof(command));
				commands.push_back(command);
				bodies[command].assign(data + msg.GetReadCount(), data + size);
				if (commands.back() == "connect") {
					connectProtocol = msg.ReadInt();
					msg.ReadInt();
					msg.ReadInt();
					connectClientId = msg.ReadShort();
				} else if (commands.back() == "challenge") {
					challengeClientId = msg.ReadInt();
				}
				continue;
			}
			int sequence;
			if (!channel.Process(from, sendTime, msg, sequence)) {
				continue;
			}
			lastClientSequence = sequence;
			msg.ReadInt();  // last server sequence
			Received r;
			r.gameInitId = msg.ReadInt();
			msg.ReadInt();  // snapshot acknowledged
			r.kind = msg.ReadByte();
			r.rest.resize(size_t(msg.UnreadBytes()));
			msg.ReadData(r.rest.data(), msg.UnreadBytes());
			if (sequenced) {
				sequenced->push_back(r);
			}
		}
		return commands;
	}

	kaPort port;
	netadr_t adr;
	netadr_t clientAdr;
	// the bytes after the command of the last connectionless packet of each command
	std::map<std::string, std::vector<byte>> bodies;
	kaMsgChannel channel;
	int sendTime = 0;
	int gameInitId = 77;
	int connectProtocol = 0, connectClientId = -1, challengeClientId = -1, lastClientSequence = 0;
};

class ClientTest : public LoopbackTest {
protected:
	void SetUp() override {
		LoopbackTest::SetUp();
		game = &clientGame;
		session = &recording;
		services.sys.milliseconds = 1000;
		kaAsyncNetwork::serverDedicated.SetInteger(0);
		kaAsyncNetwork::Init();
		// refused packets are reported at developer level
		cvarSystem->SetCVarBool("developer", true);
		cmdSystem->AddCommand("disconnect", Disconnect_f, CMD_FL_SYSTEM, "");
		usercmd_msec = 16;
		fake.Open();
	}

	void TearDown() override {
		StopClient(client);
		StopServer(server);
		ForgetSessionSpawnData();
		LoopbackTest::TearDown();
	}

	static void Disconnect_f(const kaCmdArgs &) { client.DisconnectFromServer(); }

	// A client frame; an error of the engine ends it, as the engine's frame does.
	static void Frame() {
		try {
			client.RunFrame();
		} catch (const kaException &) {
		}
	}

	// Client frames without moving the clock until done() holds (false when
	// it does not within a moment).
	template <typename Done>
	bool Until(Done done) {
		for (int i = 0; i < 300; i++) {
			if (done()) {
				return true;
			}
			Frame();
			usleep(500);
		}
		return done();
	}

	// Client frames for a moment without moving the clock, so that what was
	// sent arrives and is read.
	void Settle() {
		for (int i = 0; i < 20; i++) {
			Frame();
			usleep(500);
		}
	}

	// The clock moved by ms in client frames of at most 100 ms, the most a
	// frame counts.
	void Advance(int ms) {
		for (; ms > 0; ms -= 100) {
			services.sys.milliseconds += ms < 100 ? ms : 100;
			Frame();
		}
	}

	// The client challenging the fake server: its challenge has come.
	void StartConnect() {
		client.ConnectToServer(fake.adr);
		ASSERT_TRUE(Until([&] { return !fake.Commands().empty(); })) << logged;
	}

	void AnswerChallenge(FakeServer &from, int challenge = 0x5151) {
		from.Send("challengeResponse", [&](kaBitMsg &m) {
			m.WriteInt(challenge);
			m.WriteShort(SERVER_ID);
			m.WriteString(cvarSystem->GetCVarString("fs_game_base"));
			m.WriteString(cvarSystem->GetCVarString("fs_game"));
		});
	}

	void WriteConnectResponse(kaBitMsg &m, int slot) {
		m.WriteInt(slot);
		m.WriteInt(fake.gameInitId);
		m.WriteInt(100);   // game frame
		m.WriteInt(1600);  // game time
		kaDict info;
		info.Set("si_map", "arena");
		m.WriteDeltaDict(info, nullptr);
	}

	// Challenged, answered and connected into slot 3 of the fake server.
	void Connect() {
		StartConnect();
		AnswerChallenge(fake);
		ASSERT_TRUE(Until([&] {
			const std::vector<std::string> commands = fake.Commands();
			return std::find(commands.begin(), commands.end(), "connect") != commands.end();
		}));
		fake.Send("connectResponse", [&](kaBitMsg &m) { WriteConnectResponse(m, 3); });
		ASSERT_TRUE(Until([&] { return client.GetState() == CS_CONNECTED; }));
		fake.channel.Init(fake.clientAdr, SERVER_ID);
	}

	// A snapshot header and what write adds after it.
	template <typename Writer>
	void SendSnapshot(int sequence, int frame, int time, int ahead, Writer write) {
		fake.SendUnreliable(fake.gameInitId, SERVER_UNRELIABLE_SNAPSHOT, [&](kaBitMsg &m) {
			m.WriteInt(sequence);
			m.WriteInt(frame);
			m.WriteInt(time);
			m.WriteByte(0);
			m.WriteShort(ahead);
			write(m);
		});
	}

	void SendSnapshot(int sequence, int frame, int time, int ahead = 0) {
		SendSnapshot(sequence, frame, time, ahead, [](kaBitMsg &m) { m.WriteByte(MAX_ASYNC_CLIENTS); });
	}

	// Connected and in game after the first snapshot.
	void EnterGame() {
		Connect();
		SendSnapshot(1, 100, 1600);
		ASSERT_TRUE(Until([&] { return client.GetState() == CS_INGAME; }));
	}

	bool LoggedLine(const std::string &text) const { return logged.find(text) != std::string::npos; }

	FakeServer fake;
	ClientGame clientGame;
	RecordingSession recording;
};

}  // namespace
