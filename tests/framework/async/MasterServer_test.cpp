// The exchange with master servers on loopback: a stub master (the fake
// server's port) gets the server's heartbeats and the client's list and
// version queries, and answers them; answers from any other sender are
// refused.
#include "ClientFixture.h"
#include "support/NullDeclManager.h"
#include "framework/async/MasterMessage.h"

namespace {

class MasterServerTest : public ClientTest {
protected:
	tavro_test::NullDeclManager decls;
	kaDeclManager *oldDecls = nullptr;

	void SetUp() override {
		ClientTest::SetUp();
		// no map declarations: a server's map name stands for itself
		oldDecls = declManager;
		declManager = &decls;
		master.Open();
		UseMaster(0, "127.0.0.1", master);
		client.serverBrowser.Clear();
		ASSERT_TRUE(client.InitPort());
		Sys_StringToNetAdr("127.0.0.1", &master.clientAdr, false);
		master.clientAdr.port = (unsigned short)client.GetPort();
		// the client's clock starts here
		Frame();
	}

	void TearDown() override {
		kaAsyncNetwork::master0.InternalSetString("localhost:27650");
		for (int i = 1; i < MAX_MASTER_SERVERS; i++) {
			cvarSystem->SetCVarString(va("net_master%d", i), "");
		}
		kaAsyncNetwork::LANServer.SetBool(false);
		client.serverBrowser.Clear();
		ClientTest::TearDown();
		declManager = oldDecls;
	}

	// master 0 is read-only to the user: the engine's own setting
	static void UseMaster(int index, const char *ip, FakeServer &at) {
		const char *address = va("%s:%d", ip, at.port.GetPort());
		if (index == 0) {
			kaAsyncNetwork::master0.InternalSetString(address);
		} else {
			cvarSystem->SetCVarString(va("net_master%d", index), address);
		}
	}

	// What came to the stub: true once the command did.
	bool Got(FakeServer &at, const char *command, int times = 1) {
		int seen = 0;
		Until([&] {
			for (const std::string &c : at.Commands()) {
				seen += c == command;
			}
			return seen >= times;
		});
		return seen >= times;
	}

	// A reader over the last body of the command.
	kaBitMsg Body(FakeServer &at, const char *command) {
		std::vector<byte> &body = at.bodies[command];
		kaBitMsg msg;
		msg.Init(body.data(), int(body.size()));
		msg.SetSize(int(body.size()));
		msg.ResetRead();
		return msg;
	}

	void SendNewVersion(FakeServer &from, const char *url, const char *fallback) {
		from.Send("newVersion", [&](kaBitMsg &m) {
			m.WriteString("version 2 is out");
			m.WriteByte(1);
			m.WriteString(url);
			m.WriteByte(0);
			m.WriteString(fallback);
		});
	}

	FakeServer master;
};

TEST_F(MasterServerTest, TheServerBeatsToEveryResolvedMasterUnlessItIsALanServer) {
	FakeServer second;
	second.Open();
	UseMaster(2, "127.0.0.1", second);
	ASSERT_TRUE(server.InitPort());
	server.MasterHeartbeat(true);
	EXPECT_TRUE(Got(master, "heartbeat"));
	EXPECT_TRUE(Got(second, "heartbeat"));
	EXPECT_TRUE(master.bodies["heartbeat"].empty());

	kaAsyncNetwork::LANServer.SetBool(true);
	server.MasterHeartbeat(true);
	EXPECT_TRUE(LoggedLine("net_LANServer is enabled. Not sending heartbeats\n"));
	Settle();
	EXPECT_TRUE(master.Commands().empty());
}

TEST_F(MasterServerTest, TheMastersListFillsTheBrowserWhichAsksEachServer) {
	cvarSystem->SetCVarString("fs_game", "vesk");
	kaServerScan::gui_filter_password.SetInteger(1);
	kaServerScan::gui_filter_players.SetInteger(2);
	kaServerScan::gui_filter_gameType.SetInteger(3);
	client.GetNETServers();
	ASSERT_TRUE(Got(master, "getServers"));
	kaBitMsg asked = Body(master, "getServers");
	EXPECT_EQ(asked.ReadInt(), ASYNC_PROTOCOL_VERSION);
	char game[16];
	asked.ReadString(game, sizeof(game));
	EXPECT_STREQ(game, "vesk");
	EXPECT_EQ(asked.ReadBits(2), 1);
	EXPECT_EQ(asked.ReadBits(2), 2);
	EXPECT_EQ(asked.ReadBits(2), 3);
	kaServerScan::gui_filter_password.SetInteger(0);
	kaServerScan::gui_filter_players.SetInteger(0);
	kaServerScan::gui_filter_gameType.SetInteger(0);

	// two servers, the second on a port above 32767
	FakeServer high;
	high.Open();
	master.Send("servers", [&](kaBitMsg &m) {
		for (const FakeServer *s : {&fake, &high}) {
			m.WriteData(s->adr.ip, 4);
			m.WriteShort(short(s->adr.port));
		}
	});
	ASSERT_TRUE(Until([&] { return client.serverBrowser.NumNetServers() == 2; })) << logged;
	// the browser's scan runs since the list was asked for: the listed servers are asked at once
	EXPECT_TRUE(Got(fake, "getInfo"));
	EXPECT_TRUE(Got(high, "getInfo"));
	EXPECT_EQ(Body(fake, "getInfo").ReadInt(), client.serverBrowser.GetChallenge());
	EXPECT_EQ(client.serverBrowser.NumPending(), 2);

	fake.Send("infoResponse", [&](kaBitMsg &m) {
		m.WriteInt(client.serverBrowser.GetChallenge());
		m.WriteInt(ASYNC_PROTOCOL_VERSION);
		kaDict info;
		info.Set("si_name", "Cindervale arena");
		m.WriteDeltaDict(info, nullptr);
		m.WriteByte(0);
		m.WriteShort(40);
		m.WriteInt(20000);
		m.WriteString("rook");
		m.WriteByte(MAX_ASYNC_CLIENTS);
	});
	ASSERT_TRUE(Until([&] { return client.serverBrowser.Num() == 1; }));
	const networkServer_t &listed = client.serverBrowser[0];
	EXPECT_EQ(listed.clients, 1);
	EXPECT_STREQ(listed.nickname[0], "rook");
	EXPECT_EQ(listed.ping, 0);
	EXPECT_TRUE(LoggedLine("0: server localhost:")) << logged;
	EXPECT_EQ(client.serverBrowser.NumPending(), 1);
}

TEST_F(MasterServerTest, AnswersFromAnotherHostThanMaster0AreRefused) {
	// master 0 lives on another loopback address; the stub's answers come
	// from 127.0.0.1
	UseMaster(0, "127.0.0.2", master);
	client.SendVersionCheck(true);
	master.Send("servers", [](kaBitMsg &m) {
		const byte entry[6] = {10, 0, 0, 5, 0x12, 0x6C};
		m.WriteData(entry, sizeof(entry));
	});
	SendNewVersion(master, "http://up.test/patch.exe", "");
	Settle();
	EXPECT_TRUE(LoggedLine("got message 'servers' from bad source: localhost:"));
	EXPECT_TRUE(LoggedLine("got message 'newVersion' from bad source: localhost:"));
	EXPECT_EQ(client.serverBrowser.NumNetServers(), 0);
	EXPECT_EQ(client.GetUpdateState(), UPDATE_SENT);
}

TEST_F(MasterServerTest, AVersionQueryWithoutAnswerEndsAfterTwoSecondsOfClientTime) {
	cvarSystem->SetCVarString("si_version", "skarn 1.0.2");
	client.SendVersionCheck(true);
	ASSERT_TRUE(Got(master, "versionCheck"));
	kaBitMsg asked = Body(master, "versionCheck");
	EXPECT_EQ(asked.ReadInt(), ASYNC_PROTOCOL_VERSION);
	char text[32];
	asked.ReadString(text, sizeof(text));
	EXPECT_STREQ(text, "skarn 1.0.2");
	asked.ReadString(text, sizeof(text));
	EXPECT_STREQ(text, cvarSystem->GetCVarString("com_guid"));

	Advance(2000);
	EXPECT_EQ(client.GetUpdateState(), UPDATE_SENT);
	Advance(1);
	EXPECT_EQ(client.GetUpdateState(), UPDATE_DONE);
	EXPECT_TRUE(LoggedLine("No update available\n"));
	// asked from the menu: the user is told
	ASSERT_EQ(recording.boxes.size(), 1u);
	EXPECT_EQ(recording.boxes[0], "#str_04837|#str_04839");

	client.SendVersionCheck();
	EXPECT_TRUE(LoggedLine("up-to-date check was already performed\n"));
	Settle();
	EXPECT_TRUE(master.Commands().empty());
}

TEST_F(MasterServerTest, AnAnnouncedUpdateIsFetchedAndItsFailureReportedToTheMaster) {
	client.SendVersionCheck(true);
	ASSERT_TRUE(Got(master, "versionCheck"));
	SendNewVersion(master, "http://up.test/files/patch2.exe", "");
	ASSERT_TRUE(Until([&] { return client.GetUpdateState() == UPDATE_READY; }));
	EXPECT_TRUE(LoggedLine("A new version is available\n"));

	// accepted: the address names no host here, so the download fails and
	// the master hears of its start and its failure; the update is finished
	// a frame after its transfer ended
	recording.answer = "yes";
	Frame();
	EXPECT_EQ(client.GetUpdateState(), UPDATE_DOWNLOADING);
	Frame();
	EXPECT_EQ(client.GetUpdateState(), UPDATE_DONE);
	ASSERT_EQ(recording.progress.size(), 1u);
	EXPECT_EQ(recording.progress[0], "Downloading patch2.exe\n|0-100");
	EXPECT_TRUE(LoggedLine("no fallback URL\n"));
	EXPECT_EQ(recording.boxes.back(), "#str_04336|#str_04335\ncould not connect to up.test");
	ASSERT_TRUE(Got(master, "versionDL", 2));
	kaBitMsg report = Body(master, "versionDL");
	EXPECT_EQ(report.ReadInt(), ASYNC_PROTOCOL_VERSION);
	EXPECT_EQ(report.ReadShort(), VERSION_DL_FAILED);

	// an answer nobody waits for
	SendNewVersion(master, "http://up.test/files/patch3.exe", "");
	Settle();
	EXPECT_TRUE(LoggedLine("ProcessVersionMessage: version reply, != UPDATE_SENT\n"));
}

TEST_F(MasterServerTest, AnUpdateIsSavedOnlyUnderAPlainNameAndOpenedOnlyOnTheWeb) {
	recording.answer = "yes";
	struct {
		const char *url;
		const char *fallback;
		const char *logged;
	} cases[] = {
		{"http://up.test/..", "", "refused update file name '..'"},
		{"http://up.test/c:patch.exe", "", "refused update file name 'c:patch.exe'"},
		{"http://up.test/patch.exe", "file:///bin/sh", "refused to open 'file:///bin/sh': not a web address"},
	};
	for (const auto &c : cases) {
		logged.clear();
		client.SendVersionCheck(true);
		SendNewVersion(master, c.url, c.fallback);
		ASSERT_TRUE(Until([&] { return client.GetUpdateState() == UPDATE_READY; })) << c.url;
		EXPECT_TRUE(Until([&] { return client.GetUpdateState() == UPDATE_DONE; })) << c.url;
		EXPECT_TRUE(LoggedLine(c.logged)) << c.url << "\n" << logged;
	}
}

}  // namespace
