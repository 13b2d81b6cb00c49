// Command demos over the recording doubles: the file written after a map's
// spawn, its replay with the consistency check, the end of the log, a demo
// cut short, and the timing of a replay.
#include <string>

#include "framework/session/SessionDoubles.h"
#include "kalib/services/CmdSystem.h"

using namespace session_test;

namespace {

// The spawn data of a single-player map: the server info and 64 empty
// dictionaries of four bytes each, then 32 commands of 32 bytes.
const size_t EMPTY_DICTS_BYTES = 64 * 4 + 32 * 32;

// Each test records a demo, calls Stop so that nothing of the running game is left, and then
// replays the file from the in-memory file system.
class CmdDemoTest : public SessionTest {
protected:
	void SetUp() override {
		SessionTest::SetUp();
		services.files.AddFile("maps/testbox.map", "Version 2");
	}

	// A map spawned from the console and played for the given tics.
	void PlayTics(int tics) {
		// The ASSERTs in SpawnMap and below only leave the helper they stand in. The calling test
		// runs on after a failure here.
		SpawnMap();
		for (int i = 0; i < tics; i++) {
			// One tic is added before each frame, so every Frame call logs one command and the
			// count below comes out equal to tics.
			Com_AdvanceTicClock(1);
			sessLocal.Frame();
		}
		ASSERT_EQ(sessLocal.cmdLogCount, tics);
	}

	// The lookup uses operator[], so a path that was never written gives a new empty entry instead
	// of an error. The result refers to the stored bytes and is no copy.
	const std::string &File(const std::string &path) { return services.files.files[path].bytes; }
};

}  // namespace

TEST_F(CmdDemoTest, WrittenRightAfterTheLoadItHoldsNoRecordsAndReplaysToItsEnd) {
	SpawnMap();
	EXPECT_EQ(Run("writeCmdDemo start"), "writing save data to demos/start.cdemo\n");
	const std::string &demo = File("demos/start.cdemo");
	// The constant is 64 * 4 + 32 * 32 = 1280 bytes. The size must exceed it because the server
	// info is written as well.
	ASSERT_GT(demo.size(), EMPTY_DICTS_BYTES);

	sessLocal.Stop();
	// The recorded spawn is forgotten here, so the single name expected below can only come from
	// the replay.
	testGame.newMaps.clear();
	const std::string out = Run("playCmdDemo start");
	EXPECT_EQ(testGame.newMaps, std::vector<std::string>{"maps/testbox.map"}) << "spawned from the demo's data";
	EXPECT_TRUE(sessLocal.mapSpawned);
	EXPECT_NE(out.find("Command demo completed at logIndex 0\n"), std::string::npos) << out;
	EXPECT_EQ(sessLocal.cmdDemoFile, nullptr);
	EXPECT_EQ(services.files.filesOpen, 0);
}

TEST_F(CmdDemoTest, AReplayIsConsistentTicByTicThenHandsOverToLiveInput) {
	PlayTics(12);
	Run("writeCmdDemo played");
	// What remains after taking off the twelve records is the length of the spawn data, which the
	// last comparison needs.
	const size_t spawnBytes = File("demos/played.cdemo").size() - 12 * sizeof(cmdLogEntry);

	sessLocal.Stop();
	const std::string out = Run("playCmdDemo played.cdemo");
	ASSERT_NE(sessLocal.cmdDemoFile, nullptr) << out;
	EXPECT_EQ(sessLocal.cmdLogCount, 1) << "the first tic runs at once";
	// tics per frame grow by one each frame while the demo plays, up to ten
	int frames = 0;
	// With one tic logged at the start, the count goes 2, 4, 7, 11, and the fifth frame meets the
	// end at 12. The limit of ten keeps a demo that never ends from hanging the test.
	while (sessLocal.cmdDemoFile && frames < 10) {
		Com_AdvanceTicClock(1);
		const int before = sessLocal.cmdLogCount;
		sessLocal.Frame();
		frames++;
		// The frame that reaches the end is left out: it has one record left where five tics were
		// due.
		if (sessLocal.cmdDemoFile) {
			EXPECT_EQ(sessLocal.cmdLogCount - before, frames) << "frame " << frames;
		}
	}
	EXPECT_EQ(sessLocal.cmdDemoFile, nullptr);
	// The end comes during a later frame, after Run has returned, so the text is looked for in
	// logged and not in out.
	EXPECT_NE(logged.find("Command demo completed at logIndex 12\n"), std::string::npos);
	EXPECT_EQ(logged.find("Consistency failure"), std::string::npos);
	EXPECT_TRUE(sessLocal.mapSpawned) << "play goes on";

	Run("writeCmdDemo replayed");
	// Only the length of the first demo is compared, so tics logged after the handover to live
	// input do not matter.
	EXPECT_EQ(File("demos/replayed.cdemo").substr(0, spawnBytes + 12 * sizeof(cmdLogEntry)),
		File("demos/played.cdemo"))
		<< "the replay logged the same tics";
}

TEST_F(CmdDemoTest, ChangedRulesStopTheReplayAtTheFirstDifferentTic) {
	PlayTics(8);
	Run("writeCmdDemo rules");
	sessLocal.Stop();
	// the load's warm-up tics come before the logged ones
	testGame.changedRulesFromTic = testGame.mapTics - 8 + 5;
	// TestGame counts map tics from the spawn, warm-up included. With 10 warm-up tics, mapTics
	// would be 18 after play and the hash would change from tic 15, which is log index 5. The
	// replay spawns the map anew and counts the same way.
	Run("playCmdDemo rules");
	// Index 0 runs in the command, index 1 in the first frame, 2 and 3 in the second, and the
	// third frame reaches 5. Five rounds are therefore enough.
	for (int i = 0; i < 5 && sessLocal.mapSpawned; i++) {
		Com_AdvanceTicClock(1);
		sessLocal.Frame();
	}
	EXPECT_NE(logged.find("Consistency failure on logIndex 5\n"), std::string::npos);
	EXPECT_FALSE(sessLocal.mapSpawned);
	EXPECT_EQ(sessLocal.cmdDemoFile, nullptr);
	EXPECT_EQ(services.files.filesOpen, 0);
}

TEST_F(CmdDemoTest, ALogCutInsideARecordEndsAtTheLastWholeOne) {
	PlayTics(3);
	Run("writeCmdDemo cut");
	std::string &demo = services.files.files["demos/cut.cdemo"].bytes;
	// Ten bytes less leave two whole records and a part of the third.
	demo.resize(demo.size() - 10);
	sessLocal.Stop();
	Run("playCmdDemo cut");
	// The command itself replays record 0 and this frame record 1. The second frame then asks for
	// the broken record and ends the demo at index 2.
	Com_AdvanceTicClock(1);
	sessLocal.Frame();
	Com_AdvanceTicClock(1);
	sessLocal.Frame();
	EXPECT_NE(logged.find("Command demo completed at logIndex 2\n"), std::string::npos) << logged;
	EXPECT_EQ(logged.find("Consistency failure"), std::string::npos);
}

TEST_F(CmdDemoTest, SpawnDataCutShortIsAnErrorNamingTheFile) {
	SpawnMap();
	Run("writeCmdDemo short");
	std::string &demo = services.files.files["demos/short.cdemo"].bytes;
	// No tic was played, so the file ends with the spawn data and the cut falls into its last
	// part, the 32 commands.
	demo.resize(demo.size() - 100);
	sessLocal.Stop();
	try {
		// The direct call lets the exception reach this test. FAIL returns from the test function
		// when nothing is thrown.
		sessLocal.StartPlayingCmdDemo("short");
		FAIL() << "no error";
	} catch (const kaException &e) {
		EXPECT_NE(std::string(e.error).find("demos/short.cdemo"), std::string::npos) << e.error;
	}
	EXPECT_EQ(sessLocal.cmdDemoFile, nullptr);
	EXPECT_EQ(services.files.filesOpen, 0);
	EXPECT_EQ(sessLocal.guiActive, mainMenu);
}

TEST_F(CmdDemoTest, ADemoThatFailsFromTheConsoleLeavesNoLoadBehind) {
	// the console's buffer catches the error: no frame's handler runs after it
	SpawnMap();
	Run("writeCmdDemo gone");
	Run("writeCmdDemo short");
	std::string &shortDemo = services.files.files["demos/short.cdemo"].bytes;
	shortDemo.resize(shortDemo.size() - 100);
	sessLocal.Stop();
	struct Case {
		const char *command;
		bool mapMissing;
	} cases[] = {{"playCmdDemo gone\n", true}, {"timeCmdDemo gone\n", true}, {"playCmdDemo short\n", false}};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.command);
		// TestRenderWorld looks only at whether the name is present, not at its value, so a
		// missing map has to be erased. Setting it again each round undoes the erase of the round
		// before.
		render.world.maps["maps/testbox"] = true;
		if (c.mapMissing) {
			render.world.maps.erase("maps/testbox");
		}
		// The GUI is cleared first, so the main menu found below was put up by the failed command.
		sessLocal.SetGUI(nullptr, nullptr);
		cmdSystem->BufferCommandText(CMD_EXEC_APPEND, c.command);
		Com_ExecuteCommandBuffer();
		// A load that is broken off must take back both the map change flag and the mute, or they
		// would carry over into the next map.
		EXPECT_FALSE(sessLocal.insideMapChange);
		EXPECT_FALSE(sound.muted);
		EXPECT_FALSE(sessLocal.mapSpawned);
		EXPECT_EQ(sessLocal.cmdDemoFile, nullptr);
		EXPECT_EQ(services.files.filesOpen, 0);
		EXPECT_EQ(sessLocal.guiActive, mainMenu);
	}
	// the next map loads as any other
	render.world.maps["maps/testbox"] = true;
	SpawnMap();
}

TEST_F(CmdDemoTest, CommandTexts) {
	EXPECT_EQ(Run("writeCmdDemo a b"), "usage: writeCmdDemo [demoName]\n");
	EXPECT_EQ(Run("exitCmdDemo"), "not reading from a cmdDemo\n");
	EXPECT_EQ(Run("playCmdDemo nothing"), "Couldn't open demos/nothing.cdemo\n");

	SpawnMap();
	services.files.AddFile("demos/cmdDemo000.cdemo", "taken");
	// Without a name the command takes the first free number; 000 is occupied, so it writes 001.
	EXPECT_EQ(Run("writeCmdDemo"), "writing save data to demos/cmdDemo001.cdemo\n");
	PlayTics(4);
	Run("writeCmdDemo four");
	sessLocal.Stop();
	Run("playCmdDemo four");
	// No frame has run since playCmdDemo, so the index counts just the tic that the command ran
	// itself.
	EXPECT_EQ(Run("exitCmdDemo"), "Command demo exited at logIndex 1\n");
	EXPECT_EQ(sessLocal.cmdDemoFile, nullptr);
}

TEST_F(CmdDemoTest, TimingReplaysTheWholeLogInOneCall) {
	// At 60 tics a second this is 3660 / 60 = 61 seconds: one full minute for the minute line and
	// one second beyond it.
	PlayTics(3600 + 60);
	Run("writeCmdDemo minute");
	sessLocal.Stop();
	const std::string out = Run("timeCmdDemo minute");
	EXPECT_EQ(sessLocal.cmdDemoFile, nullptr);
	EXPECT_NE(out.find("minute 1 took 0.0 seconds\n"), std::string::npos) << out;
	EXPECT_NE(out.find("61 seconds of game, replayed in   0.0 seconds\n"), std::string::npos) << out;
	EXPECT_EQ(out.find("Consistency failure"), std::string::npos);
}
