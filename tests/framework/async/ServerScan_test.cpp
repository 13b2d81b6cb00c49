// The server browser: LAN and internet scans with their challenges, the
// bound on requests in flight and their time-outs, the filters, the GUI
// list's lines, sorting and the selected server's variables.
#include "ClientFixture.h"
#include "support/NullDeclManager.h"
#include "support/NullUserInterface.h"

namespace {

// A list widget that keeps its lines in order.
class RecordingList : public kaListGUI {
public:
	void Config(kaUserInterface *, const char *) override { configured = true; }
	// An id already present keeps its place and only its text changes; a new id goes to the end.
	// The order of entries is therefore the order in which ids were first added since the last
	// Clear, which the sorting test reads through Ids.
	void Add(int id, const char *text) override {
		for (auto &e : entries) {
			if (e.first == id) {
				e.second = text;
				return;
			}
		}
		entries.emplace_back(id, text);
	}
	void Push(const char *text) override { entries.emplace_back(int(entries.size()), text); }
	bool Del(int) override { return false; }
	void Clear() override { entries.clear(); }
	int Num() override { return int(entries.size()); }
	int GetSelection(char *, int, int) const override { return selection; }
	void SetSelection(int index) override { selection = index; }
	int GetNumSelections() override { return selection >= 0; }
	bool IsConfigured() const override { return configured; }
	void SetStateChanges(bool) override {}
	void Shutdown() override { configured = false; }

	std::vector<int> Ids() const {
		std::vector<int> ids;
		for (const auto &e : entries) {
			ids.push_back(e.first);
		}
		return ids;
	}

	std::vector<std::pair<int, std::string>> entries;
	int selection = -1;
	bool configured = false;
};

// Each list it hands out is the same member, so the tests can look straight into what the browser
// wrote. The manager keeps ownership, and the member is mutable because AllocListGUI is const.
class ListManager : public NullUserInterfaceManager {
public:
	kaListGUI *AllocListGUI() const override { return &list; }
	mutable RecordingList list;
};

class BrowserTest : public ClientTest {
protected:
	tavro_test::NullDeclManager decls;
	kaDeclManager *oldDecls = nullptr;

	void SetUp() override {
		ClientTest::SetUp();
		// no map declarations: a server's map name stands for itself
		oldDecls = declManager;
		declManager = &decls;
		oldGuis = uiManager;
		uiManager = &guis;
		// The filters are static and outlive a test, so they are set back to 0 here. The manager
		// is swapped before GUIConfig so that the browser's lines land in guis.list.
		for (kaCVar *filter : {&kaServerScan::gui_filter_password, &kaServerScan::gui_filter_players,
				 &kaServerScan::gui_filter_gameType, &kaServerScan::gui_filter_idle, &kaServerScan::gui_filter_game}) {
			filter->SetInteger(0);
		}
		browser.Clear();
		browser.GUIConfig(&gui, "serverList");
		ASSERT_TRUE(client.InitPort());
	}

	void TearDown() override {
		// The browser is shut down and emptied while the test's managers are still in place. Both
		// globals are put back before the fixture's members they point to are destroyed.
		browser.Shutdown();
		browser.Clear();
		uiManager = oldGuis;
		ClientTest::TearDown();
		declManager = oldDecls;
	}

	// An answer of the server at the address to the current scan.
	networkServer_t Answer(const char *address, std::initializer_list<std::pair<const char *, const char *>> info,
		int clients = 0) {
		networkServer_t s;
		memset(s.nickname, 0, sizeof(s.nickname));
		Sys_StringToNetAdr(address, &s.adr, false);
		s.ping = -1;
		s.number = 0;
		s.clients = clients;
		for (int i = 0; i < clients; i++) {
			snprintf(s.nickname[i], sizeof(s.nickname[i]), "player %d", i);
		}
		// Read at the time of the call, so that the browser accepts the answer; a test that wants
		// it refused changes the value afterwards.
		s.challenge = browser.GetChallenge();
		for (const auto &kv : info) {
			s.serverInfo.Set(kv.first, kv.second);
		}
		return s;
	}

	// Refers to the client's own browser, which already exists because base classes are built
	// before members.
	kaServerScan &browser = client.serverBrowser;
	ListManager guis;
	StateGui gui;
	kaUserInterfaceManager *oldGuis = nullptr;
};

TEST_F(BrowserTest, ALanScanListsAServerOnceAndIgnoresOtherChallengesAndLateAnswers) {
	browser.SetupLANScan();
	services.sys.milliseconds += 25;
	networkServer_t a = Answer("127.0.0.1:27666", {{"si_name", "A"}});
	EXPECT_EQ(browser.InfoResponse(a), 0);
	EXPECT_EQ(browser[0].ping, 25);
	// A duplicate returns 1 although the list still holds one server, and an ignored answer
	// returns 0, the same as the first server's index. The result alone does not tell whether a
	// server was listed, hence the checks of Num.
	EXPECT_EQ(browser.InfoResponse(a), 1);
	EXPECT_TRUE(LoggedLine("kaServerScan::InfoResponse LAN_SCAN: duplicate server localhost:27666"));
	networkServer_t stale = Answer("127.0.0.1:27667", {});
	stale.challenge--;
	EXPECT_EQ(browser.InfoResponse(stale), 0);
	EXPECT_TRUE(LoggedLine("ignoring response from localhost:27667, wrong challenge"));
	EXPECT_EQ(browser.Num(), 1);

	// 25 + 974 = 999 ms since the scan began, still open; one more millisecond makes 1000 and the
	// next frame ends it.
	services.sys.milliseconds += 974;
	browser.RunFrame();
	EXPECT_EQ(browser.GetState(), LAN_SCAN);
	services.sys.milliseconds += 1;
	browser.RunFrame();
	EXPECT_EQ(browser.GetState(), SCAN_NONE);
	EXPECT_TRUE(LoggedLine("Scanned for servers on the LAN\n"));
	// This answer carries the browser's own challenge, so it is refused because the scan is over,
	// not for a wrong challenge.
	networkServer_t late = Answer("127.0.0.1:27668", {});
	EXPECT_EQ(browser.InfoResponse(late), 0);
	EXPECT_EQ(browser.Num(), 1);
}

TEST_F(BrowserTest, AHundredListedServersAreAskedAtMost32AtATimeUntilAllAnsweredOrTimedOut) {
	browser.StartServers(true);
	for (int i = 0; i < 100; i++) {
		browser.AddServer(i, va("127.0.0.1:%d", 21000 + i));
	}
	browser.AddServer(100, "not an address");
	EXPECT_TRUE(LoggedLine("kaServerScan::AddServer: failed to parse server not an address"));
	EXPECT_EQ(browser.NumNetServers(), 100);
	browser.NetScan();
	EXPECT_EQ(browser.NumPending(), 32);

	// the first ten answer; the others never do
	services.sys.milliseconds += 30;
	for (int i = 0; i < 10; i++) {
		networkServer_t s = Answer(va("127.0.0.1:%d", 21000 + i), {});
		EXPECT_EQ(browser.InfoResponse(s), i);
		EXPECT_EQ(browser[i].ping, 30);
		EXPECT_EQ(browser[i].number, i);
	}
	// Each answer frees its slot, 32 - 10 = 22, but new requests do not go out from InfoResponse;
	// the slots are filled again in RunFrame.
	EXPECT_EQ(browser.NumPending(), 22);
	int rounds = 0;
	// The 90 silent servers take at least three groups of up to 32. The count of rounds keeps a
	// scan that never finishes from hanging the test.
	while (browser.GetState() == NET_SCAN && rounds++ < 20) {
		browser.RunFrame();
		EXPECT_LE(browser.NumPending(), 32);
		services.sys.milliseconds += 500;
	}
	EXPECT_EQ(browser.GetState(), SCAN_NONE);
	EXPECT_TRUE(LoggedLine("Scanned 100 servers.\n"));
	// Port 21099 belongs to the last server added, so its time-out shows that the scan got to the
	// end of the list.
	EXPECT_TRUE(LoggedLine("timeout localhost:21099"));
	EXPECT_EQ(browser.Num(), 10);
	EXPECT_EQ(browser.NumPending(), 0);
}

TEST_F(BrowserTest, TheScanWaitsForTheMastersListWhileNoRequestIsPending) {
	browser.StartServers(true);
	browser.NetScan();
	// Nine frames, the last at 9000 ms, must all leave the scan open although no server is known
	// yet.
	for (int elapsed = 0; elapsed < 9000; elapsed += 1000) {
		services.sys.milliseconds += 1000;
		browser.RunFrame();
		ASSERT_EQ(browser.GetState(), NET_SCAN) << elapsed;
	}
	// an entry restarts the wait; it ends 1.5 s after the last one
	browser.AddServer(0, "127.0.0.1:21500");
	browser.RunFrame();
	services.sys.milliseconds += 1000;
	browser.RunFrame();
	EXPECT_EQ(browser.GetState(), NET_SCAN);
	// 1000 + 501 = 1501 ms after the entry, just past the limit.
	services.sys.milliseconds += 501;
	browser.RunFrame();
	EXPECT_EQ(browser.GetState(), SCAN_NONE);
}

TEST_F(BrowserTest, TheFiltersHideServersInTheirOrder) {
	using Info = std::initializer_list<std::pair<const char *, const char *>>;
	struct {
		kaCVar *filter;
		int value;
		Info info;
		// Weighed against si_maxPlayers by the players filter: at 1 a server with 4 of 4 is hidden
		// and one with 0 of 4 shown; at 2 the empty one is hidden and 2 of 4 shown.
		int clients;
		bool hidden;
	} cases[] = {
		{&kaServerScan::gui_filter_password, 1, {{"si_usePass", "0"}}, 0, true},
		{&kaServerScan::gui_filter_password, 1, {{"si_usePass", "1"}}, 0, false},
		{&kaServerScan::gui_filter_password, 2, {{"si_usePass", "1"}}, 0, true},
		{&kaServerScan::gui_filter_players, 1, {{"si_maxPlayers", "4"}}, 4, true},
		{&kaServerScan::gui_filter_players, 1, {{"si_maxPlayers", "4"}}, 0, false},
		{&kaServerScan::gui_filter_players, 2, {{"si_maxPlayers", "4"}}, 0, true},
		{&kaServerScan::gui_filter_players, 2, {{"si_maxPlayers", "4"}}, 2, false},
		{&kaServerScan::gui_filter_gameType, 3, {{"si_gameType", "team dm"}}, 0, false},
		{&kaServerScan::gui_filter_gameType, 3, {{"si_gameType", "CTF"}}, 0, true},
		{&kaServerScan::gui_filter_gameType, 3, {{"si_gameType", "Capture Duel"}}, 0, false},
		{&kaServerScan::gui_filter_gameType, 0, {{"si_gameType", "CTF"}}, 0, false},
		{&kaServerScan::gui_filter_idle, 0, {{"si_idleServer", "1"}}, 0, true},
		{&kaServerScan::gui_filter_idle, 1, {{"si_idleServer", "1"}}, 0, false},
		// the expansion is not installed here
		{&kaServerScan::gui_filter_game, 0, {{"fs_game", "VESK"}}, 0, true},
		{&kaServerScan::gui_filter_game, 1, {{"fs_game", "othermod"}}, 0, true},
		{&kaServerScan::gui_filter_game, 1, {}, 0, false},
		{&kaServerScan::gui_filter_game, 2, {}, 0, true},
	};
	int row = 0;
	for (const auto &c : cases) {
		c.filter->SetInteger(c.value);
		const networkServer_t s = Answer("127.0.0.1:27666", c.info, c.clients);
		EXPECT_EQ(browser.IsFiltered(s), c.hidden) << "row " << row;
		// Back to 0 before the next row, so that each row is judged by its own filter alone.
		c.filter->SetInteger(0);
		row++;
	}
}

TEST_F(BrowserTest, ListLinesShowTheDefaultNameTheIconsAndAnUnknownPing) {
	browser.SetupLANScan();
	// Fields left out here still keep their column: the line below has empty text between its tabs
	// for the missing game type, so later columns do not shift.
	networkServer_t plain = Answer("127.0.0.1:27666", {{"si_maxPlayers", "8"}, {"si_map", "maps/arena"}});
	networkServer_t rich = Answer("127.0.0.1:27667",
		{{"si_name", "Cindervale"}, {"sv_punkbuster", "1"}, {"fs_game_base", "vesk"}, {"si_maxPlayers", "4"},
			{"si_gameType", "CTF"}},
		3);
	browser.InfoResponse(plain);
	browser.InfoResponse(rich);
	ASSERT_EQ(guis.list.entries.size(), 2u);
	// a LAN answer's ping is the time since the scan began
	EXPECT_EQ(guis.list.entries[0].second, "skarn 3 Server\t\tmtr_vorn3Icon\t0/8\t0\t\tmaps/arena\t");
	EXPECT_EQ(guis.list.entries[1].second, "Cindervale\tmtr_PB\tmtr_vorn3XPIcon\t3/4\t0\tCTF\t\t");
	networkServer_t unknown = plain;
	unknown.ping = -1;
	// Id 0 is already listed, so the line is replaced in place and the list does not grow.
	browser.GUIAdd(0, unknown);
	EXPECT_EQ(guis.list.entries[0].second, "skarn 3 Server\t\tmtr_vorn3Icon\t0/8\tna\t\tmaps/arena\t");
}

TEST_F(BrowserTest, TheCurrentColumnAgainReversesTheListAndTheSelectionFillsTheGui) {
	browser.SetupLANScan();
	const struct {
		const char *address;
		const char *name;
		// Time passed since the previous answer, not the ping itself. The pings add up from the
		// start of the scan: 30, 30 + 10 = 40 and 40 + 20 = 60.
		int after;
	} servers[] = {{"127.0.0.1:27666", "^1bravo", 30}, {"127.0.0.1:27667", "Alpha", 10}, {"127.0.0.1:27668", "charlie", 20}};
	for (const auto &s : servers) {
		services.sys.milliseconds += s.after;
		networkServer_t answer = Answer(s.address, {{"si_name", s.name}, {"si_usePass", "1"}}, 2);
		browser.InfoResponse(answer);
	}
	// The ids are the order of arrival, so Alpha, ^1bravo, charlie reads 1, 0, 2.
	browser.SetSorting(SORT_BY_NAME);
	EXPECT_EQ(guis.list.Ids(), (std::vector<int>{1, 0, 2}));
	browser.SetSorting(SORT_BY_NAME);
	EXPECT_EQ(guis.list.Ids(), (std::vector<int>{2, 0, 1}));
	EXPECT_FALSE(browser.IsSortAscending());
	// A new column starts ascending again, though the name column was left descending: 30, 40, 60
	// is 0, 1, 2.
	browser.SetSorting(SORT_BY_PING);
	EXPECT_EQ(guis.list.Ids(), (std::vector<int>{0, 1, 2}));

	guis.list.selection = 2;
	browser.GUIUpdateSelected();
	EXPECT_STREQ(gui.Get("server_name"), "charlie");
	// The GUI counts players from 1 while Answer names them from 0. With two clients, player3 has
	// to be blank.
	EXPECT_STREQ(gui.Get("player2"), "player 1");
	EXPECT_STREQ(gui.Get("player3"), "");
	EXPECT_STREQ(gui.Get("server_IP"), "localhost:27668");
	EXPECT_STREQ(gui.Get("server_passworded"), "PASSWORD REQUIRED");
	guis.list.selection = -1;
	browser.GUIUpdateSelected();
	EXPECT_STREQ(gui.Get("server_name"), "");

	networkServer_t best;
	// The lowest ping is the 30 of the first server to answer.
	ASSERT_TRUE(browser.GetBestPing(best));
	EXPECT_STREQ(best.serverInfo.GetString("si_name"), "^1bravo");
}

}  // namespace
