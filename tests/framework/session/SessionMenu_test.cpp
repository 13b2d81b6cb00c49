// The session's menus over recording GUIs: opening the main menu and what it
// is told, the command words, the dispatch of command text by the GUI that
// produced it, message boxes that never wait, the save-game list, and a save
// state taken while a box is open.
#include <cstring>
#include <string>
#include <vector>

#include "framework/async/AsyncNetwork.h"
#include "framework/session/SessionDoubles.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/File.h"

using namespace session_test;

TEST_F(SessionTest, TheMainMenuOpensOverPausedGameSound) {
	SpawnMap();
	sessLocal.StartMenu(true);
	EXPECT_EQ(sessLocal.guiActive, mainMenu);
	EXPECT_EQ(sound.playing, menuWorld);
	EXPECT_TRUE(gameWorld->paused);
	EXPECT_EQ(mainMenu->namedEvents, std::vector<std::string>{"playIntro"});
	EXPECT_STREQ(mainMenu->GetStateString("game_list", ""), "#str_07212") << "no expansion: the untranslated key";
	// The map spawned above is what makes this "1".
	EXPECT_STREQ(mainMenu->GetStateString("inGame", ""), "1");
	EXPECT_STREQ(mainMenu->GetStateString("loadgame_sel_0", ""), "-1");
	EXPECT_EQ(mainMenu->childVars[1], "OS4.rect=34 150 320 16");
	ASSERT_FALSE(mainMenu->events.empty());
	EXPECT_EQ(mainMenu->events[0].evType, SE_NONE) << "an empty event first";
	EXPECT_EQ(mainMenu->activations, 1);
	// A second start of the open menu must change nothing; activating it again would show as a
	// count of 2.
	sessLocal.StartMenu(true);
	EXPECT_EQ(mainMenu->activations, 1) << "already the active menu";
}

TEST_F(SessionTest, MainMenuWords) {
	// Two keys share the command before the loop, so the bind row can show that binding a third
	// key frees both.
	kaKeyInput::SetBinding(K_MOUSE1, "_attack");
	kaKeyInput::SetBinding('a', "_attack");
	// A number after "play" goes with the sound, and without one it is 1. In "play x" the x itself
	// is taken for the number, reads as 0 and leaves no sound name. In "music theme play 2 s" the
	// music word takes "theme" and the play word the remaining two, so one text can hold several
	// commands. "startGame" takes the next word as its map, or the default when there is none, and
	// the words after it go on: "startGame box play snd" still plays snd.
	const struct {
		const char *text;
		std::vector<std::pair<std::string, int>> played;  // on the menus' sound world
		const char *map;                                  // started, or null
	} cases[] = {
		{"play 3 snd_click", {{"snd_click", 3}}, nullptr},
		{"play snd_click", {{"snd_click", 1}}, nullptr},
		{"play x", {{"", 0}}, nullptr},
		{"music theme play 2 s", {{"theme", 2}, {"s", 2}}, nullptr},
		{"startGame", {}, "game/mars_city1"},
		{"startGame box play snd", {{"snd", 1}}, "box"},
		{"LANConnect startGame box", {}, nullptr},
		// the word after it is taken and dropped
		{"punkbuster play snd_click", {}, nullptr},
		{"bind 200 _attack", {}, nullptr},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.text);
		// A row that starts a game leaves the load at step 2 with the intro GUI active. Without
		// both resets the next row would be dispatched in the middle of a load and fail its
		// expected step of 0.
		sessLocal.mapLoadStep = 0;
		sessLocal.StartMenu(false);
		// Cleared only after the menu has opened, so that a row is judged by what its own command
		// did.
		menuWorld->played.clear();
		testGame.menuWords.clear();
		sessLocal.DispatchCommand(mainMenu, c.text);
		EXPECT_EQ(menuWorld->played, c.played);
		// the GUI frame of "startGame" runs the load's first step
		EXPECT_EQ(sessLocal.mapLoadStep, c.map ? 2 : 0);
		if (c.map) {
			EXPECT_STREQ(sessLocal.mapSpawnData.serverInfo.GetString("si_map"), c.map);
			EXPECT_EQ(sessLocal.guiActive, guis.Gui("guis/intro.gui"));
		}
	}
	// Checked once after the loop, because the bind row is the last one; for the same reason
	// menuWords holds only its word.
	EXPECT_STREQ(kaKeyInput::GetBinding(200), "_attack");
	EXPECT_STREQ(kaKeyInput::GetBinding(K_MOUSE1), "") << "bound twice before: the old keys let go";
	EXPECT_STREQ(kaKeyInput::GetBinding('a'), "");
	EXPECT_EQ(testGame.menuWords, std::vector<std::string>{"bind"}) << "the game sees each command first";
}

TEST_F(SessionTest, QuitDropsTheRestAndVideoChangesOnlyWhatDiffers) {
	sessLocal.StartMenu(false);
	// The start of a game behind "quit" must not run: the step stays 0 where the word alone would
	// have left it at 2.
	sessLocal.DispatchCommand(mainMenu, "quit startGame box");
	EXPECT_EQ(tavro_test::testHost.quits, 1);
	EXPECT_EQ(sessLocal.mapLoadStep, 0);
	EXPECT_EQ(sessLocal.guiActive, nullptr);

	sessLocal.StartMenu(false);
	// Spec 2 is what "video high" asks for, so it finds nothing to change and must not run the
	// machine spec's commands. "video low" does differ, and the menu's copy of the value has to
	// follow the variable.
	com_machineSpec.SetInteger(2);
	const size_t before = logged.size();
	sessLocal.DispatchCommand(mainMenu, "video high");
	EXPECT_EQ(logged.find("execMachineSpec", before), std::string::npos);
	sessLocal.DispatchCommand(mainMenu, "video low");
	EXPECT_EQ(com_machineSpec.GetInteger(), 0);
	EXPECT_STREQ(mainMenu->GetStateString("com_machineSpec", ""), "0");
	sessLocal.DispatchCommand(mainMenu, "video restart");
	EXPECT_EQ(mainMenu->namedEvents.back(), "cvar write render");
}

TEST_F(SessionTest, TheServerListsSortWordsChooseAColumnAndTheSameOneAgainReverses) {
	// The sort words act on this list of the client. The checks depend on one another: the
	// direction after each word follows from the column chosen by the word before it.
	const kaServerScan &list = kaAsyncNetwork::client.serverBrowser;
	sessLocal.StartMenu(false);
	sessLocal.DispatchCommand(mainMenu, "sortServerName");
	EXPECT_TRUE(list.IsSortAscending());
	// The same column again, so ascending turns to descending. The further words in the text do
	// not count as another choice.
	sessLocal.DispatchCommand(mainMenu, "sortServerName FilterServers serverList");
	EXPECT_FALSE(list.IsSortAscending());
	// Another column starts ascending again, although the list was descending just before.
	sessLocal.DispatchCommand(mainMenu, "sortPing");
	EXPECT_TRUE(list.IsSortAscending());
}

// The server's start asks through boxes that cannot wait: asking abandons it.
TEST_F(SessionTest, AServerStartThatWouldAskIsAbandoned) {
	sessLocal.StartMenu(false);
	// This setting together with eight players makes the start ask about the server's rate.
	kaSessionLocal::gui_configServerRate.InternalSetString("1");
	cvarSystem->SetCVarInteger("si_maxPlayers", 8);
	sessLocal.DispatchCommand(mainMenu, "startMultiplayer play snd");
	EXPECT_NE(logged.find("MessageBox: modal '#str_04316' cannot block"), std::string::npos);
	EXPECT_EQ(sessLocal.guiActive, mainMenu) << "no server, the menu stays";
	// The sound behind the abandoned start was played, so giving up the start does not end the
	// text.
	EXPECT_EQ(menuWorld->played.size(), 1u) << "the words after it still run";
	EXPECT_EQ(cvarSystem->GetCVarInteger("net_serverMaxClientRate"), 8000);

	// With the question off and four players nothing is asked, and the same text now starts the
	// server.
	kaSessionLocal::gui_configServerRate.InternalSetString("0");
	cvarSystem->SetCVarInteger("si_maxPlayers", 4);
	sessLocal.DispatchCommand(mainMenu, "startMultiplayer play snd");
	EXPECT_EQ(sessLocal.guiActive, nullptr) << "the server starts: the menu goes";
	// The list was not cleared in between: the one entry is from the first attempt, and the second
	// has added none.
	EXPECT_EQ(menuWorld->played.size(), 1u) << "and the rest of the words with it";
}

TEST_F(SessionTest, DispatchByTheGuiThatSpoke) {
	RecordingGui *other = guis.Add("guis/other.gui");
	sessLocal.SetGUI(other, nullptr);
	// Marks the log's end, so that only the lines of the dispatch below are searched.
	const size_t before = logged.size();
	commonLocal.StartupVariable("developer", false);
	cvarSystem->SetCVarBool("developer", true);
	// The last argument is doIngame. Without it, a GUI that is neither a menu of the session nor
	// handled by a callback gets no dispatch, and its command is only logged.
	sessLocal.DispatchCommand(other, "close", false);
	EXPECT_NE(logged.find("kaSessionLocal::DispatchCommand: no dispatch found for command 'close'", before),
		std::string::npos);
	EXPECT_EQ(sessLocal.guiActive, other) << "nothing closes without doIngame";
	sessLocal.DispatchCommand(other, "close");
	EXPECT_EQ(sessLocal.guiActive, nullptr);
	EXPECT_EQ(other->deactivations, 1);
	cvarSystem->SetCVarBool("developer", false);

	// Static, because the handler is a lambda without captures, which can become a plain function
	// pointer; it may use a static variable but not a local one.
	static std::string handled;
	sessLocal.SetGUI(other, [](const char *text) -> const char * {
		handled = text;
		return "";
	});
	// The same word closed this GUI a few lines above. Now the handler gets it first, and the
	// session's own "close" is not reached.
	sessLocal.DispatchCommand(other, "close");
	EXPECT_EQ(handled, "close");
	EXPECT_EQ(sessLocal.guiActive, other) << "a handler's answer ends the dispatch";
}

TEST_F(SessionTest, AMenuEventRunsTheCommandItsGuiAnswers) {
	sessLocal.StartMenu(false);
	// The double returns this text for the event it is given. ProcessEvent must pass it on to the
	// dispatch, where "play" without a number uses 1.
	mainMenu->answers = {"play snd_a"};
	const sysEvent_t click = Key(K_MOUSE1);
	EXPECT_TRUE(sessLocal.ProcessEvent(&click));
	EXPECT_EQ(menuWorld->played, (std::vector<std::pair<std::string, int>>{{"snd_a", 1}}));
}

// ------------------------------------------------------------ message boxes

TEST_F(SessionTest, ABoxThatWouldWaitAnswersAtOnce) {
	sessLocal.StartMenu(false);
	// A yes/no box that is asked to wait would need frames to run while the caller stands still,
	// so it is answered at once as no. Neither command text is needed for that, and the menu stays
	// active.
	const char *answer = sessLocal.MessageBox(MSGBOX_YES_NO, "Sure?", "Question", true, "play yes", "play no");
	// Null is what a box that was opened and left open returns, so an answer given at once has to
	// differ from it.
	ASSERT_NE(answer, nullptr);
	EXPECT_STREQ(answer, "");
	EXPECT_EQ(sessLocal.guiActive, mainMenu);
	EXPECT_FALSE(sessLocal.msgActive);
	EXPECT_NE(logged.find("MessageBox: modal 'Question' cannot block in a libretro core, answering no/cancel"),
		std::string::npos);
	// The box's buttons are filled in before the refusal, although the box is never shown.
	EXPECT_STREQ(msg->GetStateString("visible_left", ""), "1");
	EXPECT_STREQ(msg->GetStateString("left", ""), "#str_04341");
}

TEST_F(SessionTest, AnOpenBoxAnswersThroughItsButtons) {
	sessLocal.StartMenu(false);
	// An OK box has nothing to decide, so even with the wait flag it opens, returns null and is
	// answered by a later event.
	EXPECT_EQ(sessLocal.MessageBox(MSGBOX_OK, "Done", "Info", true, "play snd_ok"), nullptr);
	EXPECT_EQ(sessLocal.guiActive, msg);
	EXPECT_EQ(msg->cursor, (std::pair<float, float>{325, 290}));
	// A single button is the middle one, which is why the answer below is "mid" and gives 0.
	EXPECT_STREQ(msg->GetStateString("visible_mid", ""), "1");
	EXPECT_STREQ(msg->GetStateString("visible_right", ""), "0");

	commonLocal.StartupVariable("developer", false);
	cvarSystem->SetCVarBool("developer", true);
	// Only one box can be open. The second call returns null just as the first did, so the refusal
	// shows only in the log.
	EXPECT_EQ(sessLocal.MessageBox(MSGBOX_OK, "Again", "Info"), nullptr);
	EXPECT_NE(logged.find("message box sanity check: recursed"), std::string::npos);
	cvarSystem->SetCVarBool("developer", false);

	// Pressing the button closes the box, brings back the GUI it covered and only then matters to
	// the menu: the command handed over with the box is played on the menus' sound world.
	msg->answers = {"mid"};
	const sysEvent_t click = Key(K_MOUSE1);
	sessLocal.ProcessEvent(&click);
	EXPECT_EQ(sessLocal.guiActive, mainMenu);
	EXPECT_EQ(sessLocal.msgAnswer, 0);
	EXPECT_EQ(menuWorld->played, (std::vector<std::pair<std::string, int>>{{"snd_ok", 1}}))
		<< "the button's command as the main menu's";
}

TEST_F(SessionTest, ABoxOverNoGuiStillCountsAsOpen) {
	// With no GUI beneath it, the box cannot be known as open by the GUI it covers; it needs a
	// flag of its own, and the second box below tests that flag.
	ASSERT_EQ(sessLocal.guiActive, nullptr);
	sessLocal.MessageBox(MSGBOX_OK_CANCEL, "First", "One");
	EXPECT_EQ(sessLocal.guiActive, msg);
	EXPECT_STREQ(msg->GetStateString("visible_right", ""), "1");
	sessLocal.MessageBox(MSGBOX_OK, "Second", "Two");
	EXPECT_STREQ(msg->GetStateString("title", ""), "One") << "the second box is refused";
	// Stopping brings back what was there before the box, here no GUI at all.
	sessLocal.StopBox();
	EXPECT_EQ(sessLocal.guiActive, nullptr);
	EXPECT_FALSE(sessLocal.msgActive);

	sessLocal.StartMenu(false);
	// With no box open there is nothing to bring back. If StopBox restored the null remembered
	// from the first box, it would close the main menu.
	sessLocal.StopBox();
	EXPECT_EQ(sessLocal.guiActive, mainMenu) << "no box open: nothing to stop";
}

// The box follows its transfer a frame at a time: connecting, the bytes and
// the share of the whole set, closed once the transfer ended whatever its
// status (the caller reads it); its button aborts a running transfer.
TEST_F(SessionTest, TheDownloadBoxShowsItsTransferUntilItEndsAndItsButtonAborts) {
	struct {
		const char *what;
		int endStatus;  // -1: the player presses the button
	} cases[] = {{"done", DL_DONE}, {"failed", DL_FAILED}, {"aborted", -1}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		sessLocal.StartMenu(false);
		// The box keeps following this local through the address it is given, so every branch
		// below must have closed the box before the round ends.
		backgroundDownload_t download;
		// The last two numbers are the share of the whole set already done, 50, and the share
		// reached when this transfer ends, 100.
		sessLocal.DownloadProgressBox(&download, "Getting pak1.pk4", 50, 100);
		ASSERT_EQ(sessLocal.guiActive, msg);
		EXPECT_TRUE(sessLocal.MessageBoxOpen());
		EXPECT_STREQ(msg->GetStateString("title", ""), "Getting pak1.pk4");
		EXPECT_STREQ(msg->GetStateString("message", ""), "Connecting..");
		EXPECT_STREQ(msg->GetStateString("mid", ""), "Cancel");

		download.url.dlstatus = DL_INPROGRESS;
		download.url.dlnow = 2048;
		download.url.dltotal = 8192;
		// The message is rebuilt by the GUI's frame and not when the transfer's numbers change.
		// 2048 of 8192 bytes is a quarter; 50 plus a quarter of the remaining 50 is 62.5, shown as
		// 62.
		sessLocal.GuiFrameEvents();
		EXPECT_STREQ(msg->GetStateString("message", ""), "2.00 KB / 8.00 KB (62%)") << "a quarter of the second half";
		EXPECT_EQ(sessLocal.guiActive, msg) << "open while the transfer runs";

		// The button only asks for the end: it marks the transfer as aborting and closes the box,
		// while completed stays false until the transfer has really stopped.
		if (c.endStatus < 0) {
			sessLocal.HandleMsgCommands("mid");
			EXPECT_EQ(download.url.dlstatus, DL_ABORTING);
			EXPECT_FALSE(download.completed) << "the file system ends it";
		} else if (c.endStatus == DL_FAILED) {
			// the caller's box of the result replaces the ended transfer's at once
			download.url.dlstatus = c.endStatus;
			download.completed = true;
			// No GUI frame runs between the end of the transfer and this call. The old box still
			// counts as open then, and an ordinary box would be refused; one whose transfer is
			// completed has to give way.
			sessLocal.MessageBox(MSGBOX_OK, "the server answered 404", "Download failed");
			EXPECT_EQ(sessLocal.guiActive, msg);
			EXPECT_STREQ(msg->GetStateString("title", ""), "Download failed");
			sessLocal.HandleMsgCommands("mid");
		} else {
			download.url.dlstatus = c.endStatus;
			download.completed = true;
			// The frame notices that the transfer is completed and closes the box, leaving the
			// status for the caller to read.
			sessLocal.GuiFrameEvents();
			EXPECT_EQ(download.url.dlstatus, c.endStatus);
		}
		EXPECT_EQ(sessLocal.guiActive, mainMenu);
		EXPECT_FALSE(sessLocal.MessageBoxOpen());
		// One more frame after the close: the ended transfer must not open the box again or take
		// the menu away.
		sessLocal.GuiFrameEvents();
		EXPECT_EQ(sessLocal.guiActive, mainMenu);
	}
}

// A box that cannot open leaves the transfer running and the GUI as it was.
TEST_F(SessionTest, ARefusedDownloadBoxOpensNothingAndAbortsNothing) {
	sessLocal.StartMenu(false);
	// On a dedicated server no box opens, neither for a download nor for a plain message.
	cvarSystem->SetCVarInteger("net_serverDedicated", 1);
	backgroundDownload_t download;
	download.url.dlstatus = DL_INPROGRESS;
	sessLocal.DownloadProgressBox(&download, "Getting");
	// A refusal must not be taken for a press of Cancel, which would have set the status to
	// aborting.
	EXPECT_EQ(download.url.dlstatus, DL_INPROGRESS);
	EXPECT_EQ(sessLocal.MessageBox(MSGBOX_OK, "x", "y"), nullptr);
	EXPECT_EQ(sessLocal.guiActive, mainMenu);
	EXPECT_FALSE(sessLocal.MessageBoxOpen());
	cvarSystem->SetCVarInteger("net_serverDedicated", 0);
}

// A box opened without waiting is answered a later frame, by its buttons.
TEST_F(SessionTest, ABoxThatDoesNotWaitIsAnsweredByItsButtons) {
	for (const char *button : {"left", "right", "stop"}) {
		SCOPED_TRACE(button);
		sessLocal.StartMenu(false);
		EXPECT_EQ(sessLocal.MessageBox(MSGBOX_YES_NO, "Download?", "Downloads", false, "", ""), nullptr);
		EXPECT_TRUE(sessLocal.MessageBoxOpen());
		// -1 means not answered. The second round opens its box after a first one answered 0, so
		// opening must also forget the last answer.
		EXPECT_EQ(sessLocal.MessageBoxAnswer(), -1);
		sessLocal.HandleMsgCommands(button);
		EXPECT_FALSE(sessLocal.MessageBoxOpen());
		// Left is yes and gives 0, right is no and gives 1. "stop" closes the box without an
		// answer, so a caller that finds it closed with -1 knows that nobody chose.
		EXPECT_EQ(sessLocal.MessageBoxAnswer(), !strcmp(button, "left") ? 0 : !strcmp(button, "right") ? 1 : -1);
	}
}

// A frontend may take a state every frame: building one while a box is open
// (or while the player is dead) must neither open a box nor add a tic.
TEST_F(SessionTest, ASaveStateTakenWhileABoxIsOpen) {
	SpawnMap();
	sessLocal.MessageBox(MSGBOX_OK, "Hello", "Box");
	ASSERT_EQ(sessLocal.guiActive, msg);
	for (const char *health : {"100", "0"}) {
		SCOPED_TRACE(health);
		testGame.persistent.Set("health", health);
		// The open box was activated once already, so only a change from here on would show a box
		// opened by the save.
		const int activations = msg->activations;
		kaFile_Memory state("retro_state.save");
		// The flag covers just the save: it tells the session that a state is being built and not
		// a save game of the player.
		tavro_test::testHost.saveStateActive = true;
		sessLocal.SaveGame("retro_state", true, nullptr, &state);
		tavro_test::testHost.saveStateActive = false;
		EXPECT_EQ(msg->activations, activations);
		EXPECT_STREQ(msg->GetStateString("title", ""), "Box");
		// An ordinary save asks for exactly one tic in the next frame; if a state did so, taking
		// one every frame would change how the game runs.
		EXPECT_FALSE(sessLocal.syncNextTic);
		// A dead player cannot be saved: the file stays empty, and the box the player would be
		// told with is not opened either.
		EXPECT_EQ(state.Length() > 0, health[0] != '0');
	}
}

// ------------------------------------------------------------ the map list

namespace {

// Map declarations by index, each a dictionary; a map's screenshot is its path.
class MapFiles : public TestFileSystem {
public:
	int GetNumMaps() override { return int(maps.size()); }
	// The pointer leads into the vector, and adding a map may move its elements, so all maps are
	// added before the session asks for any.
	const kaDict *GetMapDecl(int index) override {
		return index >= 0 && index < GetNumMaps() ? &maps[size_t(index)] : nullptr;
	}
	// The copy is cut to the caller's buffer length.
	void FindMapScreenshot(const char *path, char *buf, int len) override {
		kaStr::Copynz(buf, va("shot of %s", path), len);
	}
	void AddMap(const char *path, const char *name, bool deathmatch) {
		maps.emplace_back();
		maps.back().Set("path", path);
		maps.back().Set("name", name);
		maps.back().Set("Deathmatch", deathmatch ? "1" : "0");
	}
	std::vector<kaDict> maps;
};

}  // namespace

TEST_F(SessionTest, TheMapListHoldsTheMapsOfTheGameTypeAndTheClickChoosesOne) {
	// The cast below is unchecked and relies on the doubles having made this list, so a missing
	// one ends the test here.
	ASSERT_NE(sessLocal.guiMapList, nullptr);
	RecordingListGui &list = *static_cast<RecordingListGui *>(sessLocal.guiMapList);
	EXPECT_EQ(list.gui, mainMenu);
	EXPECT_EQ(list.name, "mapList");

	MapFiles files;
	files.AddMap("maps/arena", "Arena", true);
	files.AddMap("maps/tower", "", true);  // no name: its path is shown
	files.AddMap("maps/story", "Story", false);
	files.AddMap("maps/pit", "Pit", true);
	// The global is pointed at a local of this test and has to be put back before the local goes.
	kaFileSystem *oldFiles = fileSystem;
	fileSystem = &files;
	sessLocal.StartMenu(false);

	// single player lists the deathmatch maps; the current map stays chosen
	cvarSystem->SetCVarString("si_gameType", "singleplayer");
	// Written in capitals on purpose: the map is matched without regard to case, and si_map then
	// takes the declaration's own spelling.
	cvarSystem->SetCVarString("si_map", "MAPS/PIT");
	sessLocal.DispatchCommand(mainMenu, "MAPScan");
	EXPECT_EQ(list.entries, (std::vector<std::string>{"Arena", "maps/tower", "Pit"}));
	// The ids are the maps' declaration indexes and not their rows: the story map at index 2 is
	// left out, so Pit stands in row 2 with id 3. A click needs the id to find the right
	// declaration.
	EXPECT_EQ(list.ids, (std::vector<int>{0, 1, 3}));
	EXPECT_STREQ(cvarSystem->GetCVarString("si_map"), "maps/pit");
	EXPECT_STREQ(mainMenu->GetStateString("current_levelshot", ""), "shot of maps/pit");

	// a map not in the list leaves the first chosen
	cvarSystem->SetCVarString("si_map", "maps/story");
	sessLocal.DispatchCommand(mainMenu, "MAPScan");
	EXPECT_STREQ(cvarSystem->GetCVarString("si_map"), "maps/arena");

	// a click takes the selected entry's map
	list.SetSelection(1);
	sessLocal.DispatchCommand(mainMenu, "click_mapList");
	EXPECT_STREQ(cvarSystem->GetCVarString("si_map"), "maps/tower");
	EXPECT_STREQ(mainMenu->GetStateString("current_levelshot", ""), "shot of maps/tower");
	// The list has three entries, so nothing belongs to row 7.
	list.SetSelection(7);
	sessLocal.DispatchCommand(mainMenu, "click_mapList");
	EXPECT_STREQ(cvarSystem->GetCVarString("si_map"), "maps/tower") << "no map for the selection: si_map stays";

	// without maps of the game type the list is empty and no map is chosen
	cvarSystem->SetCVarString("si_gameType", "Tourney");
	// No map declares this game type, which also clears the choice left by the click.
	sessLocal.DispatchCommand(mainMenu, "MAPScan");
	EXPECT_TRUE(list.entries.empty());
	EXPECT_STREQ(cvarSystem->GetCVarString("si_map"), "");
	fileSystem = oldFiles;
}

// ------------------------------------------------------------ the load list

TEST_F(SessionTest, TheLoadListNewestFirstWithItsRates) {
	// Added out of order by time, 100, 300 and 200, so the order below has to come from sorting.
	services.files.AddFile("savegames/old.save", "x", 100);
	services.files.AddFile("savegames/new.save", "x", 300);
	services.files.AddFile("savegames/mid.save", "x", 200);
	// The first line is the name shown and the fourth the tic rate the save was made at. A rate
	// equal to the present 60 gets no remark, another one is named in brackets.
	services.files.AddFile("savegames/new.txt", "\"Newest\"\n\"Box\"\n\"\"\n60\n");
	services.files.AddFile("savegames/mid.txt", "\"Middle\"\n\"Box\"\n\"\"\n120\n");
	services.files.AddFile("savegames/old.txt", "\"Oldest\"\n\"Box\"\n\"\"\n0\n");
	sessLocal.StartMenu(false);
	EXPECT_STREQ(mainMenu->GetStateString("loadgame_item_0", ""), "Newest\t300\ttime");
	EXPECT_STREQ(mainMenu->GetStateString("loadgame_item_1", ""), "Middle [Fixed 120 Hz]\t200\ttime");
	EXPECT_STREQ(mainMenu->GetStateString("loadgame_item_2", ""), "Oldest\t100\ttime") << "a rate of 0 is 60";
	EXPECT_STREQ(mainMenu->GetStateString("loadgame_shot", ""), "guis/assets/blankLevelShot");

	// At 90 Hz a save made at 60 gets another remark. The list is built when the menu becomes the
	// active GUI, so it is set again to see the change.
	Usercmd_SetRate(90);
	sessLocal.SetGUI(mainMenu, nullptr);
	EXPECT_STREQ(mainMenu->GetStateString("loadgame_item_0", ""), "Newest [Interpolation]\t300\ttime");
	// The rate is global and would otherwise stay at 90 for the rest of the tests.
	Usercmd_SetRate(60);

	// five saves shrink to three: only the key just past the end goes
	mainMenu->SetStateString("loadgame_item_3", "stale 3");
	mainMenu->SetStateString("loadgame_item_4", "stale 4");
	// The rebuilt list has items 0 to 2 and deletes item 3 as its end mark. Item 4 lies beyond the
	// gap, so a reader that stops at the first missing key does not reach it.
	sessLocal.SetGUI(mainMenu, nullptr);
	EXPECT_STREQ(mainMenu->GetStateString("loadgame_item_3", "gone"), "gone");
	EXPECT_STREQ(mainMenu->GetStateString("loadgame_item_4", "gone"), "stale 4");
}
