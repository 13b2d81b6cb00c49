// The session's frame over recording doubles of the renderer, the sound
// system, the GUIs and the game: how many tics a frame runs, the session
// commands a tic returns, the map load a step per frame with its log, its
// census and its failures, what each frame draws, and Escape.
#include <string>
#include <vector>

#include "framework/Console.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/files/DemoFile.h"
#include "framework/session/SessionDoubles.h"

using namespace session_test;

namespace {

// The search resumes one character past each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
int Count(const std::string &text, const std::string &what) {
	int n = 0;
	for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
	return n;
}

}  // namespace

// Each row: frames elapsed since the last tic, then what the frame runs.
TEST_F(SessionTest, TicsPerFrame) {
	struct Case {
		const char *what;
		// How far the tic clock moves past lastGameTic before the row's frame; it is the whole
		// backlog that frame sees.
		int elapsed;
		int hitchMs;
		bool recording;
		// 0 leaves the fixed tic off, so the backlog decides; 3 runs three tics even with nothing
		// elapsed.
		int fixedTic;
		bool sync;
		int tics;
	};
	const Case cases[] = {
		{"one tic behind", 1, 0, false, 0, false, 1},
		{"25 behind runs ten and drops the rest", 25, 0, false, 0, false, 10},
		{"a 100 ms hitch skips 6 of 10 tics", 10, 100, false, 0, false, 4},
		{"recording with one tic elapsed runs none", 1, 0, true, 0, false, 0},
		{"recording with five elapsed runs two", 5, 0, true, 0, false, 2},
		{"a fixed tic of 3 runs three with none elapsed", 0, 0, false, 3, false, 3},
		{"after a save exactly one", 7, 0, false, 0, true, 1},
	};
	SpawnMap();
	kaDemoFile recordingDemo;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		// Each row starts caught up. The row that records with one tic elapsed runs none, and a
		// tic left over from it would make the next row's five into six.
		sessLocal.lastGameTic = com_ticNumber;
		testGame.tics = 0;
		Com_AdvanceTicClock(c.elapsed);
		sessLocal.hitchMs = c.hitchMs;
		sessLocal.writeDemo = c.recording ? &recordingDemo : nullptr;
		kaSessionLocal::com_fixedTic.SetInteger(c.fixedTic);
		sessLocal.syncNextTic = c.sync;
		sessLocal.Frame();
		// writeDemo points at a local of this test and com_fixedTic is shared by all sessions, so
		// both are put back before the next row.
		sessLocal.writeDemo = nullptr;
		kaSessionLocal::com_fixedTic.SetInteger(0);
		EXPECT_EQ(testGame.tics, c.tics);
		// A frame that ran tics must end level with the latched tic, also when it ran fewer than
		// had elapsed: of 25 behind, the 15 not run are gone and do not return in the next frame.
		// A row that ran none makes no claim here.
		if (c.tics > 0) {
			EXPECT_EQ(sessLocal.lastGameTic, sessLocal.latchedTic);
		}
	}
}

TEST_F(SessionTest, AMenuFreezesTheGameAndItsTimeIsNeverCaughtUp) {
	SpawnMap();
	sessLocal.StartMenu(false);
	// If the time under the menu were kept as a backlog, the first frame after ExitMenu would run
	// its full ten tics; the one tic expected below shows that nothing was kept.
	RunFrames(3600);
	EXPECT_EQ(testGame.tics, 0);
	sessLocal.ExitMenu();
	RunFrames(1);
	EXPECT_EQ(testGame.tics, 1);
	EXPECT_FALSE(gameWorld->paused) << "the game's sound goes on with the game";
}

TEST_F(SessionTest, SessionCommandsOfATic) {
	SpawnMap();
	testGame.commands = {"died"};
	RunFrames(1);
	EXPECT_FALSE(sessLocal.mapSpawned);
	EXPECT_EQ(sessLocal.guiActive, guis.Gui("guis/restart.gui"));

	// Each command ends or replaces the map it was given in, so the next one needs a map spawned
	// anew.
	SpawnMap();
	testGame.commands = {"disconnect"};
	// The log grows over the whole test; searching from this mark finds only what the disconnect
	// printed.
	const size_t before = logged.size();
	RunFrames(2);
	EXPECT_NE(logged.find("StopRecordingRenderDemo: not recording", before), std::string::npos);
	EXPECT_FALSE(sessLocal.mapSpawned);
	EXPECT_EQ(sessLocal.guiActive, mainMenu) << "disconnected to the main menu";

	SpawnMap();
	testGame.commands = {"map next"};
	RunFrames(1);
	// The tic only schedules the load: step 1 is still to be run. A start from the menu, as in the
	// next test, has already run it and stands at 2.
	EXPECT_EQ(sessLocal.mapLoadStep, 1);
	EXPECT_STREQ(sessLocal.mapSpawnData.serverInfo.GetString("si_map"), "next");
	EXPECT_TRUE(sessLocal.autosavePending);
}

// Ten frames of fixed steps plus one per further slice of each service, the
// first step run by the GUI frame of the menu word that starts the game.
TEST_F(SessionTest, AMapLoadsAStepPerFrame) {
	// Each of these makes its service ask for further slices, and every slice costs one more
	// loading frame: two of the game, three of the sound system, four of the renderer.
	testGame.pumpsLeft = 2;
	sound.soundStepsLeft = 3;
	render.mediaStepsLeft = 4;
	render.world.maps["maps/testbox"] = true;
	sessLocal.StartMenu(false);
	mainMenu->answers = {"startGame testbox"};
	RunFrames(1);
	// the menu's GUI frame ran the session's frame: the load's first step
	ASSERT_EQ(sessLocal.mapLoadStep, 2);
	EXPECT_EQ(sessLocal.guiActive, guis.Gui("guis/intro.gui"));

	int frames = 0;
	// The bound keeps a load that never finishes from hanging the test; a good one takes 18
	// rounds.
	while (sessLocal.mapLoadStep != 0 && frames < 100) {
		const int tics = testGame.tics;
		// Both values are read before the frame, since the frame itself may move the load to its
		// next step. Step 9 is the warm-up.
		const bool warmup = sessLocal.mapLoadStep == 9;
		RunFrames(1);
		frames++;
		// The frame that finishes the load sets the step to 0 and leaves the map change, so that
		// one is left out here and checked after the loop.
		if (sessLocal.mapLoadStep != 0) {
			EXPECT_TRUE(G_SessionInsideMapChange()) << "frame " << frames;
		}
		if (!warmup) {
			EXPECT_EQ(testGame.tics, tics) << "a loading frame runs no tic but the warm-up's";
		}
	}
	// Ten fixed steps and nine further slices make 19; one is taken off because the menu's frame
	// ran the first step before the loop began.
	EXPECT_EQ(frames, 10 + 2 + 3 + 4 - 1);
	EXPECT_EQ(testGame.tics, 10) << "only the warm-up tics";
	EXPECT_EQ(testGame.playersSpawned, 1);
	EXPECT_EQ(testGame.newMaps, std::vector<std::string>{"maps/testbox.map"});
	EXPECT_STREQ(testGame.serverInfo.GetString("si_gameType"), "singleplayer");
	EXPECT_TRUE(sessLocal.mapSpawned);
	EXPECT_FALSE(G_SessionInsideMapChange());
	EXPECT_EQ(sessLocal.guiActive, nullptr) << "the menu that started the load goes";
	EXPECT_FALSE(sound.muted);
	EXPECT_EQ(sound.playing, gameWorld);
	// The 1 is the menu's own frame, which ran before the loop.
	EXPECT_EQ(render.frames, 1 + frames) << "one screen a frame, the loading frames too";

	// Counting instead of finding also catches a header or census that is printed twice, for
	// instance once per slice.
	for (const char *line : {"----- Map Initialization -----\n", "Map: testbox\n", " msec to load testbox\n",
			 "map load I/O census: begin 0ms(0/0/0) geometry 0ms(0/0/0) spawn+pump 0ms(0/0/0) players 0ms(0/0/0) "
			 "media 0ms(0/0/0) | total 0ms (phase ms(osProbeMiss/pakOpen/viewBorrow))\n"}) {
		EXPECT_EQ(Count(logged, line), 1) << line;
	}
	EXPECT_LT(logged.find("Map: testbox"), logged.find("msec to load testbox"));
	EXPECT_EQ(guis.found.back(), "guis/map/loading.gui");
	EXPECT_EQ(sessLocal.bytesNeededForMapLoad, 200 * 1024 * 1024) << "no map definition at machine spec 0";
}

TEST_F(SessionTest, TheSameMapAgainSkipsTheLevelLoadAndItsMedia) {
	LoadMap("testbox");
	EXPECT_EQ(render.beginLevelLoads, 1);
	// Work the second load must not touch: with five further slices each for media and sound, a
	// whole load would take 20 frames and not ten.
	render.mediaStepsLeft = 5;
	sound.soundStepsLeft = 5;
	EXPECT_EQ(LoadMap("testbox"), 10) << "steps 5 to 8 do no work";
	EXPECT_TRUE(sessLocal.sameMapReload);
	EXPECT_EQ(render.beginLevelLoads, 1);
	EXPECT_EQ(sound.beginLevelLoads, 1);
	EXPECT_EQ(render.mediaStarts, 1);
	EXPECT_EQ(sessLocal.bytesNeededForMapLoad, 30 * 1024 * 1024);
	EXPECT_EQ(guis.endLevelLoads, 2) << "the GUIs are aged at every load";
}

TEST_F(SessionTest, TheLoadingGuiIsNamedAfterTheMapsLastPart) {
	guis.Add("guis/map/b.gui");
	LoadMap("a/b");
	// Only the GUI's name is cut to the last part; si_map and the map path keep the folder.
	EXPECT_STREQ(sessLocal.mapSpawnData.serverInfo.GetString("si_map"), "a/b");
	EXPECT_EQ(sessLocal.mapPath, "maps/a/b");
	EXPECT_EQ(guis.found.back(), "guis/map/b.gui");
	// No GUI named c was added, so the general loading GUI is used.
	LoadMap("a/c");
	EXPECT_EQ(guis.found.back(), "guis/map/loading.gui");
}

TEST_F(SessionTest, BytesExpectedOfAMapWithoutDefinition) {
	// Without a definition the guess is 200 MB (209715200 bytes) up to spec 1 and twice that from
	// spec 2 on; an unknown spec of -1 counts as low.
	for (const auto &row : {std::pair<int, int>{-1, 209715200}, {1, 209715200}, {2, 419430400}, {3, 419430400}}) {
		com_machineSpec.SetInteger(row.first);
		EXPECT_EQ(sessLocal.GetBytesNeededForMapLoad("testbox"), row.second) << "spec " << row.first;
	}
}

TEST_F(SessionTest, ADevmapStartSchedulesNoAutosave) {
	sessLocal.StartNewGame("testbox", true);
	EXPECT_STREQ(sessLocal.mapSpawnData.serverInfo.GetString("devmap"), "1");
	EXPECT_FALSE(sessLocal.autosavePending);
	// The same map without devmap: the autosave was missing because of the flag and not because of
	// the map.
	sessLocal.StartNewGame("testbox", false);
	EXPECT_TRUE(sessLocal.autosavePending);
}

// The world step raises; the common frame catches it, stops the session and
// opens the menu. The next load of the same map is a whole one.
TEST_F(SessionTest, AFailedLoadLeavesTheSessionAbleToLoadAgain) {
	// The renderer's double has no such world yet, which is what makes the world step raise.
	sessLocal.StartNewGame("nowhere");
	RunFrames(2);
	EXPECT_NE(logged.find("couldn't load maps/nowhere"), std::string::npos);
	EXPECT_EQ(sessLocal.mapLoadStep, 0);
	// The error leaves the load in the middle of a step. Were this flag or the map change left
	// set, the session would still believe itself inside a load.
	EXPECT_FALSE(sessLocal.advancingLoad);
	EXPECT_FALSE(G_SessionInsideMapChange());
	EXPECT_FALSE(sound.muted);
	EXPECT_EQ(sessLocal.guiActive, mainMenu);
	RunFrames(1);
	EXPECT_EQ(mainMenu->redraws, 1) << "the menu is drawn again";

	render.world.maps["maps/nowhere"] = true;
	// Taken after the failure, since the failed load may have begun a level load of its own. One
	// more means a whole load; a reload of the same map begins none.
	const int begins = render.beginLevelLoads;
	EXPECT_EQ(LoadMap("nowhere"), 10);
	EXPECT_TRUE(sessLocal.mapSpawned);
	EXPECT_EQ(render.beginLevelLoads, begins + 1) << "not taken for a reload of the map that failed";
}

TEST_F(SessionTest, WhatAFrameDraws) {
	console->Init();
	console->Print("a line\n");
	RunFrames(1);
	console->Shutdown();
	EXPECT_GT(render.pictures, 0) << "no map, no GUI: the console's background over the whole screen";

	sessLocal.StartMenu(false);
	RunFrames(1);
	EXPECT_EQ(mainMenu->redraws, 1);

	SpawnMap();
	RecordingGui *driven = guis.Add("guis/pda.gui");
	driven->state.Set("gameDraw", "1");
	sessLocal.SetGUI(driven, nullptr);
	const int draws = testGame.draws;
	RunFrames(1);
	EXPECT_EQ(driven->redraws, 0) << "a GUI the game draws is not drawn by the session";
	EXPECT_EQ(testGame.draws, draws + 1);

	tavro_test::testHost.saveStateActive = true;
	const int frames = render.frames;
	sessLocal.UpdateScreen(false);
	EXPECT_EQ(render.frames, frames) << "nothing is drawn while a save state is built";
}

TEST_F(SessionTest, EscapeWithoutAMenu) {
	SpawnMap();
	RecordingGui *other = guis.Add("guis/mpmenu.gui");
	const struct {
		escReply_t reply;
		kaUserInterface *opened;
	} cases[] = {{ESC_IGNORE, nullptr}, {ESC_MAIN, mainMenu}, {ESC_GUI, other}};
	for (const auto &c : cases) {
		// Each row leaves its GUI open, and this test is about Escape with none active.
		sessLocal.SetGUI(nullptr, nullptr);
		testGame.escReply = c.reply;
		// Offered in every row, so the first two also show that the game's GUI is ignored unless
		// the reply asks for it.
		testGame.escGui = other;
		const sysEvent_t esc = Key(K_ESCAPE);
		EXPECT_TRUE(sessLocal.ProcessEvent(&esc));
		EXPECT_EQ(sessLocal.guiActive, c.opened) << "reply " << c.reply;
	}

	sessLocal.SetGUI(nullptr, nullptr);
	// The key event does not carry Shift, so it is pressed in the key state. The game's reply is
	// still ESC_GUI from the last row: without the check for Shift, this Escape would open the
	// other GUI.
	kaKeyInput::PreliminaryKeyEvent(K_SHIFT, true);
	const sysEvent_t esc = Key(K_ESCAPE);
	sessLocal.ProcessEvent(&esc);
	kaKeyInput::PreliminaryKeyEvent(K_SHIFT, false);
	EXPECT_EQ(sessLocal.guiActive, nullptr) << "Shift and Escape are the console's";
}

// The client whose view a server's frame draws: on a dedicated server the
// one asked for while it is in the game, else none; on a listen server
// client 0.
TEST_F(SessionTest, TheClientAServerDraws) {
	// The server is shared by all tests, so what is set here is undone at the end.
	kaAsyncServer &server = kaAsyncNetwork::server;
	server.active = true;
	cvarSystem->SetCVarInteger("net_serverDedicated", 1);
	cvarSystem->SetCVarInteger("net_serverDrawClient", 2);
	EXPECT_EQ(sessLocal.GetLocalClientNum(), -1) << "not in the game";
	server.InitLocalClient(2);
	EXPECT_EQ(sessLocal.GetLocalClientNum(), 2);
	// Client 2 is still in the game, so the -1 comes from the number 40 alone.
	cvarSystem->SetCVarInteger("net_serverDrawClient", 40);
	EXPECT_EQ(sessLocal.GetLocalClientNum(), -1) << "no such client";
	// net_serverDrawClient still says 40; a listen server does not look at it.
	cvarSystem->SetCVarInteger("net_serverDedicated", 0);
	EXPECT_EQ(sessLocal.GetLocalClientNum(), 0) << "the listen server's";
	server.ClearClient(2);
	server.localClientNum = -1;
	server.active = false;
	cvarSystem->SetCVarInteger("net_serverDrawClient", -1);
}
