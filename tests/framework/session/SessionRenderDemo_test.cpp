// Render demos over the recording doubles. The doubles' render record is one
// int (a positive one ends that frame), their sound record one int too, so
// a demo here is a list of ints: the session's tokens and the records.
#include <string>
#include <vector>

#include "framework/files/DemoFile.h"
#include "framework/session/SessionDoubles.h"
#include "kalib/services/CmdSystem.h"

using namespace session_test;

namespace {

// Demos are built and read back here as plain lists of ints through kaDemoFile, so one comparison
// of vectors covers a whole stream. SetUp zeroes realMicroseconds because testHost is a global
// that outlives a test.
class RenderDemoTest : public SessionTest {
protected:
	void SetUp() override {
		SessionTest::SetUp();
		tavro_test::testHost.realMicroseconds = 0;
	}

	// A failed ASSERT in a helper returns from the helper alone: the failure is recorded, but the
	// calling test goes on without the demo.
	void WriteDemo(const std::string &path, const std::vector<int> &ints) {
		kaDemoFile demo;
		ASSERT_TRUE(demo.OpenForWriting(path.c_str()));
		for (int v : ints) demo.WriteInt(v);
		demo.Close();
	}

	// The ints of a demo file, up to the end of its stream.
	std::vector<int> ReadDemo(const std::string &path) {
		kaDemoFile demo;
		std::vector<int> ints;
		if (!demo.OpenForReading(path.c_str())) return ints;
		int v = 0;
		while (demo.ReadInt(v)) ints.push_back(v);
		return ints;
	}

	// A recording of this build: the version, then each frame as a sound
	// record, a render record inside the frame and the one that ends it.
	static std::vector<int> Frames(int n, bool version = true) {
		// Frames(1) gives 3, 2, then 2, 101 (sound), 1, 0 (a render record that leaves the frame
		// open) and 1, 1 (the one that ends it). Frames count from 1, since a record of 0 would
		// not end its frame.
		std::vector<int> ints;
		if (version) ints = {3, 2};
		for (int i = 1; i <= n; i++) {
			ints.insert(ints.end(), {2, 100 + i, 1, 0, 1, i});
		}
		return ints;
	}

	// One frontend frame of the given length on the host's virtual clock.
	void Frame(int64_t microseconds = 33333) {
		// The tic clock gets two tics whatever the length. At 60 tics a second that matches the
		// default 33333 microseconds, while Frame(500000) moves the virtual clock by half a second
		// and the tics still by two.
		tavro_test::testHost.microseconds += microseconds;
		Com_AdvanceTicClock(2);
		RunFrames(1);
	}
};

}  // namespace

TEST_F(RenderDemoTest, RecordingStartsWithTheVersionAndASecondStartOnlyStops) {
	EXPECT_EQ(Run("stopRecording"), "kaSessionLocal::StopRecordingRenderDemo: not recording\n");
	SpawnMap();
	EXPECT_EQ(Run("recordDemo one"), "recording to demos/one.demo\n");
	EXPECT_EQ(render.world.writing, sessLocal.writeDemo);
	EXPECT_EQ(gameWorld->writing, sessLocal.writeDemo);

	// The second command names another demo, yet it acts as a stop: the first recording is closed,
	// both worlds lose their writer and no file is made for the new name.
	EXPECT_EQ(Run("recordDemo two"), "stopped recording demos/one.demo.\n");
	EXPECT_EQ(sessLocal.writeDemo, nullptr);
	EXPECT_EQ(render.world.writing, nullptr);
	EXPECT_EQ(gameWorld->writing, nullptr);
	EXPECT_EQ(services.files.files.count("demos/two.demo"), 0u);
	EXPECT_EQ(ReadDemo("demos/one.demo"), (std::vector<int>{3, 3}));

	// The name counts as taken whatever the file holds, so the unnamed recording moves on to
	// number 001.
	services.files.AddFile("demos/demo000.demo", "taken");
	EXPECT_EQ(Run("recordDemo"), "recording to demos/demo001.demo\n");
	sessLocal.UnloadMap();
	EXPECT_EQ(sessLocal.writeDemo, nullptr) << "unloading the map ends the recording";
}

TEST_F(RenderDemoTest, PlaybackReadsTheFramesTheElapsedTicsCallFor) {
	struct Case {
		int elapsed;
		int frames;
	};
	// Two tics make a frame and one call reads five at most: 7 tics give 3 frames, 11 give 5, and
	// 20 would give 10 but stop at 5.
	const Case cases[] = {{1, 0}, {2, 1}, {7, 3}, {11, 5}, {20, 5}};
	// Forty frames keep the end of the stream out of reach, as a case starts the demo anew and
	// reads six at most.
	WriteDemo("demos/long.demo", Frames(40));
	for (const Case &c : cases) {
		SCOPED_TRACE(c.elapsed);
		sessLocal.StartPlayingRenderDemo("demos/long");
		ASSERT_NE(sessLocal.readDemo, nullptr);
		// Starting has read the first frame already, so the view's time is taken here and one is
		// taken off demoFrames below. The time rises by one a frame because Frames numbers them
		// so.
		const int shown = sessLocal.demoView.time;
		sessLocal.lastDemoTic = 100;
		sessLocal.latchedTic = 100 + c.elapsed;
		sessLocal.AdvanceRenderDemo(false);
		EXPECT_EQ(sessLocal.demoFrames - 1, c.frames);
		EXPECT_EQ(sessLocal.demoView.time, shown + c.frames) << "the last frame read is shown";
		// An odd tic is kept for the next call: at 107 the mark goes to 106. At 120 it goes to 120
		// although five frames were read, so the backlog is dropped.
		EXPECT_EQ(sessLocal.lastDemoTic, (100 + c.elapsed) & ~1);
	}
}

TEST_F(RenderDemoTest, PlaybackFeedsBothWorldsAndDrawsTheRecordedView) {
	WriteDemo("demos/three.demo", Frames(3));
	EXPECT_EQ(Run("playDemo three"), "reading a v2 render demo\n");
	EXPECT_EQ(sessLocal.saveVersion, 18);
	for (int i = 0; i < 10 && sessLocal.readDemo; i++) {
		Frame();
	}
	// The zeros show that the render record inside a frame reaches the render world too, not just
	// the closing one.
	EXPECT_EQ(render.world.records, (std::vector<int>{0, 1, 0, 2, 0, 3}));
	EXPECT_EQ(gameWorld->records, (std::vector<int>{101, 102, 103}));
	ASSERT_FALSE(render.world.scenes.empty());
	EXPECT_EQ(render.world.scenes.front(), 1);
	EXPECT_EQ(render.world.scenes.back(), 3);
	EXPECT_EQ(sessLocal.readDemo, nullptr) << "the end of the stream ends it";
	EXPECT_EQ(sessLocal.guiActive, mainMenu);
	EXPECT_NE(logged.find("stopped playing demos/three.demo.\n"), std::string::npos);
}

TEST_F(RenderDemoTest, ADemoShotStaysOnScreen) {
	SpawnMap();
	EXPECT_EQ(Run("demoShot"), "recording to demos/shot000.demo\nstopped recording demos/shot000.demo.\n");
	EXPECT_EQ(Run("demoShot"), "recording to demos/shot001.demo\nstopped recording demos/shot001.demo.\n");
	EXPECT_EQ(Run("demoShot hall"), "recording to demos/shot_hall.demo\nstopped recording demos/shot_hall.demo.\n");

	// This demo holds a single frame. Ten frontend frames go past its end, and still the demo is
	// open, its count stays at 1 and the same view is drawn.
	WriteDemo("demos/shot.demo", Frames(1));
	Run("playDemo shot");
	for (int i = 0; i < 10; i++) {
		Frame();
	}
	EXPECT_NE(sessLocal.readDemo, nullptr);
	EXPECT_EQ(sessLocal.demoFrames, 1);
	EXPECT_GE(render.world.scenes.size(), 10u);
	EXPECT_EQ(render.world.scenes.back(), 1);
}

TEST_F(RenderDemoTest, VersionsAndBadTokens) {
	struct Case {
		const char *what;
		std::vector<int> ints;
		const char *error;  // null: plays
		int saveVersion;
	};
	// Token 3 brings the version; a stream without it is taken as old and gets save version 16. In
	// the token 7 case a whole frame (1, 1) comes before the bad token. The saveVersion column is
	// not looked at where an error is expected.
	const Case cases[] = {
		{"no version token: an old demo", Frames(2, false), nullptr, 16},
		{"version 1", {3, 1, 1, 1, 1, 2}, nullptr, 18},
		{"token 7", {3, 2, 1, 1, 7, 0}, "Bad render demo token", 18},
		{"version 9", {3, 9, 1, 1}, "Demo version mismatch.", 0},
		{"version -1", {3, -1, 1, 1}, "Demo version mismatch.", 0},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		WriteDemo("demos/case.demo", c.ints);
		logged.clear();
		sessLocal.StartMenu(false);
		// started from the console, as the frame runs it: an error returns to the menu
		cmdSystem->BufferCommandText(CMD_EXEC_APPEND, "playDemo case");
		RunFrames(3);
		if (c.error) {
			EXPECT_NE(logged.find(c.error), std::string::npos) << logged;
			EXPECT_EQ(sessLocal.readDemo, nullptr);
			EXPECT_EQ(sessLocal.guiActive, mainMenu);
		} else {
			EXPECT_EQ(logged.find("Bad render demo token"), std::string::npos) << logged;
			EXPECT_EQ(sessLocal.saveVersion, c.saveVersion);
			EXPECT_EQ(logged.find("reading a v") != std::string::npos, c.saveVersion == 18);
		}
		sessLocal.Stop();
	}
	EXPECT_EQ(services.files.filesOpen, 0);
}

TEST_F(RenderDemoTest, AMissingDemoReturnsToTheMenuWithSound) {
	// Muted beforehand, so the failed start has to turn the sound on again to pass.
	sound.muted = true;
	EXPECT_NE(Run("playDemo none").find("couldn't open demos/none.demo\n"), std::string::npos);
	EXPECT_EQ(sessLocal.readDemo, nullptr);
	EXPECT_EQ(sessLocal.guiActive, mainMenu);
	EXPECT_FALSE(sound.muted);
	EXPECT_EQ(Run("playDemo"), "");
}

// The timing runs on the session's clock, which moves with frontend frames:
// frames half a second apart report two frames a second, whatever the wall
// clock did meanwhile.
TEST_F(RenderDemoTest, TimingShowsAFramePerFrameAndReportsTheFrontendsRate) {
	WriteDemo("demos/three.demo", Frames(3));
	Run("timeDemo three");
	EXPECT_EQ(sessLocal.timeDemo, TD_YES);
	int frames = 0;
	for (; frames < 10 && sessLocal.readDemo; frames++) {
		// Three frames of 500000 microseconds are 1.5 seconds, so 3 / 1.5 = 2.0 fps. The wall
		// clock moves 0.3 seconds, which would have shown as 10.0 fps.
		tavro_test::testHost.realMicroseconds += 100000;
		Frame(500000);
	}
	EXPECT_EQ(frames, 3) << "one recorded frame per frontend frame";
	EXPECT_EQ(sessLocal.readDemo, nullptr);
	EXPECT_NE(logged.find("3 frames rendered in 1.5 seconds = 2.0 fps\n"), std::string::npos) << logged;
	EXPECT_EQ(sessLocal.timeDemo, TD_NO);
	EXPECT_EQ(tavro_test::testHost.quits, 0);

	Run("timeDemoQuit three");
	EXPECT_EQ(sessLocal.timeDemo, TD_YES_THEN_QUIT);
	for (int i = 0; i < 10 && sessLocal.readDemo; i++) {
		Frame();
	}
	Run("");
	EXPECT_EQ(tavro_test::testHost.quits, 1);
}

TEST_F(RenderDemoTest, TimingTwiceRunsASilentPassFirstAlsoOverADemoShot) {
	WriteDemo("demos/three.demo", Frames(3));
	WriteDemo("demos/shot.demo", Frames(1));
	Run("timeDemo three twice");
	// Three frames of two render records make 6 for the silent pass; the timed pass has read its
	// first frame so far, 2 more.
	EXPECT_EQ(render.world.records.size(), 6u + 2u) << "the whole demo, then the first frame again";
	EXPECT_EQ(sessLocal.timeDemo, TD_YES);
	EXPECT_EQ(sessLocal.demoFrames, 1);

	// The timed demo is still playing, so the next command replaces it. One frame of two records
	// read in two passes makes 4.
	render.world.records.clear();
	Run("timeDemo shot twice");
	EXPECT_EQ(render.world.records.size(), 4u);
	EXPECT_NE(sessLocal.readDemo, nullptr);
}

TEST_F(RenderDemoTest, CompressingRewritesTheStreamAndPutsTheSettingsBack) {
	// Known values to be found again afterwards, first on the failing path with scheme 3 asked
	// for, then after a complete run.
	cvarSystem->SetCVarInteger("com_compressDemos", 1);
	cvarSystem->SetCVarBool("com_preloadDemos", true);
	EXPECT_NE(Run("compressDemo none 3").find("Could not open demos/none.demo for reading\n"), std::string::npos);
	EXPECT_EQ(cvarSystem->GetCVarInteger("com_compressDemos"), 1);
	EXPECT_TRUE(cvarSystem->GetCVarBool("com_preloadDemos"));

	WriteDemo("demos/three.demo", Frames(3));
	EXPECT_EQ(Run("compressDemo three"), "Compressing demos/three.demo to demos/three_compressed.demo...\n.Done\n");
	EXPECT_EQ(ReadDemo("demos/three_compressed.demo"), Frames(3));
	EXPECT_EQ(cvarSystem->GetCVarInteger("com_compressDemos"), 1);
	EXPECT_TRUE(cvarSystem->GetCVarBool("com_preloadDemos"));
	const std::string &compressed = services.files.files["demos/three_compressed.demo"].bytes;
	ASSERT_GT(compressed.size(), 18u);
	EXPECT_EQ(compressed[14], 2) << "scheme 2 by default";

	EXPECT_EQ(Run("compressDemo"), "use: CompressDemo <file> [scheme]\nscheme is the same as com_compressDemo, defaults to 2");
}
