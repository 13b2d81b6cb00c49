// Cameras: the md5camera reader and its refusals, the frame a time shows
// (rates, tic rate, cuts, blends, presentation between tics), plays, loops
// and their end, the fixed camera's view and its switch, and the script's
// camera events.
#include <string>

#include "EntityFixture.h"
#include "kalib/Lexer.h"
#include "kalib/services/File.h"
#include "support/NullRenderWorld.h"
#include "vesk/entities/Camera.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/script/EventDeclarations.h"

namespace {

// An md5camera text: numFrames frames whose position x is the frame's
// number and whose field of view is 60 + the number.
std::string CameraFile(int numFrames, int frameRate, const std::string &cuts = "") {
	// The cuts are split first because numCuts stands ahead of the list in the text: "1 2" gives
	// the count 2, then the list. Extra spaces add no cut.
	int numCuts = 0;
	std::string cutList;
	for (size_t i = 0; i < cuts.size();) {
		size_t next = cuts.find(' ', i);
		if (next == std::string::npos) {
			next = cuts.size();
		}
		if (next > i) {
			numCuts++;
			cutList += cuts.substr(i, next - i) + " ";
		}
		i = next + 1;
	}
	std::string text = "MD5Version 10\ncommandline \"\"\nnumFrames " + std::to_string(numFrames) + "\nframeRate " +
					   std::to_string(frameRate) + "\nnumCuts " + std::to_string(numCuts) + "\ncuts { " + cutList +
					   "}\ncamera {\n";
	for (int i = 0; i < numFrames; i++) {
		// Frame 5 reads "( 5 0 0 ) ( 0 0 0 ) 65", so viewOrigin.x tells which frame, or which
		// blend of two, a view shows.
		text += "( " + std::to_string(i) + " 0 0 ) ( 0 0 0 ) " + std::to_string(60 + i) + "\n";
	}
	return text + "}\n";
}

// Camera paths of known length and a clock set by hand, so that the frame expected at a time
// follows by arithmetic.
class CameraTest : public EntityTest {
protected:
	void SetUp() override {
		EntityTest::SetUp();
		Add("cameras/path.md5camera", CameraFile(60, 30));
		Add("cameras/cut.md5camera", CameraFile(20, 10, "10"));
		Add("cameras/single.md5camera", CameraFile(1, 30));
		gameRenderWorld = &world;
		// the script waits for a camera through the generated declarations
		Add("script/vorn_defs.script", ScriptEventDeclarations().c_str());
		// The camera files and the full event declarations must be added before Start builds the
		// program. The scripts look their entities up when they run, so a test can make "cam1" or
		// "fixed" later.
		Start("void play() { e = sys.getEntity(\"cam1\"); e.start(); sys.waitFor(e); r = 1; }\n"
			  "void view() { sys.setCamera(sys.getEntity(\"fixed\")); }\n"
			  "void first() { sys.firstPerson(); }\n"
			  "void wrong() { sys.setCamera(sys.getEntity(\"plain\")); }\n");
		At(1000);
	}

	// The game clock of both the game and its slowed group at the time.
	void At(int time) {
		gameLocal.slow.time = gameLocal.time = time;
		gameLocal.slow.msec = gameLocal.msec = 16;
		gameLocal.slow.msecPrecise = gameLocal.msecPrecise = USERCMD_MSEC_PRECISE;
	}

	kaCameraAnim *Anim(const char *file, const char *cycle = "0") {
		// The counter keeps names apart within a test and makes the first camera "cam1", which the
		// play script looks up. Files are given without their extension.
		const std::string name = "cam" + std::to_string(++cameras);
		return Make<kaCameraAnim>(
			{{"name", name.c_str()}, {"anim", "intro"}, {"anim intro", file}, {"cycle", cycle}});
	}

	// The view the camera shows at the game time, drawn at viewTime (the
	// game time when 0).
	renderView_s View(kaCamera *cam, int time, int viewTime = 0) {
		// The clock moves first, and asking for the view is not a plain read: GetViewParms can end
		// the play, use up a cycle or move playStart. Some tests call View for that effect alone
		// and drop the result.
		At(time);
		renderView_s view;
		memset(&view, 0, sizeof(view));
		view.time = viewTime ? viewTime : time;
		cam->GetViewParms(&view);
		return view;
	}

	// The md5camera reader's error for the text, if any.
	tavro_test::caught_t ParseFailure(const std::string &text) {
		kaLexer src(LEXER_ALLOW_PATH_NAMES | LEXER_NO_STRING_ESCAPES | LEXER_NO_STRING_CONCAT);
		src.LoadMemory(text.c_str(), int(text.size()), "bad.md5camera");
		int rate = 0;
		kaList<int> cuts;
		kaList<cameraFrame_t> frames;
		return GameFailure([&] { ParseCameraAnim(src, int(text.size()), rate, cuts, frames); });
	}

	NullRenderWorld world;
	int cameras = 0;
};

TEST_F(CameraTest, ReaderRefusesBadCountsRatesAndCuts) {
	EXPECT_EQ(ParseFailure(CameraFile(3, 30, "1 2")).text, "");
	const std::string good = CameraFile(3, 30);
	// The cut numbers must lie in 1 to numFrames - 1 and rise strictly, which "0", "3" of 3
	// frames, "2 1" and "2 2" each break. The last text loses 10 characters and so stops at "( 0
	// 0", inside the last frame's second vector.
	struct {
		std::string text;
		const char *error;  // the fixed text, else the place it names
	} cases[] = {
		{"MD5Version 9\n" + good.substr(good.find('\n') + 1), "Invalid version 9.  Should be version 10"},
		{CameraFile(0, 30), "Invalid number of frames: 0"},
		{"MD5Version 10 commandline \"\" numFrames 2000000000 frameRate 30 numCuts 0", "Invalid number of frames"},
		{CameraFile(3, 0), "Invalid framerate: 0"},
		{CameraFile(3, 1001), "Invalid framerate: 1001"},
		{"MD5Version 10 commandline \"\" numFrames 2 frameRate 30 numCuts 3 cuts { 1 1 1 }",
			"Invalid number of camera cuts: 3"},
		{CameraFile(3, 30, "0"), "file bad.md5camera, line"},
		{CameraFile(3, 30, "3"), "file bad.md5camera, line"},
		{CameraFile(4, 30, "2 1"), "file bad.md5camera, line"},
		{CameraFile(4, 30, "2 2"), "file bad.md5camera, line"},
		{good.substr(0, good.size() - 10), "file bad.md5camera, line"},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(ParseFailure(c.text), tavro_test::Failure(ERR_DROP, CAUSE_BAD_FORMAT, c.error)) << c.text;
	}
}

TEST_F(CameraTest, RawFrameFollowsTheRateOrTheTicsAndCutsSkipFrames) {
	const cameraFramePos_t at500 = CameraRawFrame(500, 30, false, 0.0f);
	EXPECT_EQ(at500.index, 15);
	EXPECT_EQ(at500.fraction, 0.0f);
	// 516 ms x 30 / 1000 is 15.48, split into index 15 and fraction 0.48.
	const cameraFramePos_t at516 = CameraRawFrame(516, 30, false, 0.0f);
	EXPECT_EQ(at516.index, 15);
	EXPECT_NEAR(at516.fraction, 0.48f, 1e-5f);
	// -10 ms is frame -0.3, which must round down; rounding towards zero would give frame 0.
	EXPECT_EQ(CameraRawFrame(-10, 30, false, 0.0f).index, -1) << "before the start is before the first frame";
	// INT_MAX ms at 1000 frames per second would be frame INT_MAX; the index is held at half of
	// that.
	EXPECT_EQ(CameraRawFrame(INT_MAX, 1000, false, 0.0f).index, INT_MAX / 2) << "no overflow";

	// the tics of the 16/17 ms grid, from any tic: one frame per tic
	for (int start : {0, 1, 2, 7}) {
		for (int n = 0; n < 200; n++) {
			int from = 0, to = 0;
			for (int t = 1; t <= start; t++) {
				// from is the time after the first start tics and to the time n tics later. One
				// tic lasts 16 or 17 ms, which the plain rate would make frame 0.96 or 1.02; in
				// tic mode both must be frame 1 with no fraction.
				from += kaGameLocal::TicMsec(t, 60);
			}
			to = from;
			for (int t = start + 1; t <= start + n; t++) {
				to += kaGameLocal::TicMsec(t, 60);
			}
			const cameraFramePos_t pos = CameraRawFrame(to - from, 60, true, USERCMD_MSEC_PRECISE);
			ASSERT_EQ(pos.index, n) << "start " << start;
			ASSERT_EQ(pos.fraction, 0.0f);
		}
	}

	kaList<int> cuts;
	cuts.Append(10);
	cuts.Append(15);
	struct {
		// A cut is compared with the index as already moved by the cuts before it. Raw 13 passes
		// cut 10 and becomes 14, short of 15; raw 14 becomes 15, meets the second cut and ends as
		// 16.
		int raw, index, passed;
	} skips[] = {{9, 9, 0}, {10, 11, 1}, {13, 14, 1}, {14, 16, 2}, {-1, -1, 0}};
	for (const auto &s : skips) {
		cameraFramePos_t pos = {s.raw, 0.0f, 0};
		CameraSkipCuts(cuts, pos);
		EXPECT_EQ(pos.index, s.index) << s.raw;
		EXPECT_EQ(pos.cuts, s.passed) << s.raw;
	}
}

TEST_F(CameraTest, AnimShowsFramesBlendsAndNeverBlendsAcrossACut) {
	kaCameraAnim *cam = Anim("cameras/path");
	EXPECT_EQ(cam->frameRate, 30);
	EXPECT_EQ(cam->frames.Num(), 60);
	EXPECT_TRUE(cam->cinematic);
	At(1000);
	cam->Start();
	EXPECT_EQ(gameLocal.GetCamera(), cam);
	EXPECT_EQ(cam->playStart, 1000);
	EXPECT_FLOAT_EQ(View(cam, 1500).viewOrigin.x, 15.0f);
	EXPECT_NEAR(View(cam, 1516).viewOrigin.x, 15.48f, 1e-4f);
	float fovX, fovY;
	// The field of view blends like the position: 75 and 76 at 0.48 give 75.48.
	gameLocal.CalcFov(75.48f, fovX, fovY);
	EXPECT_NEAR(View(cam, 1516).fov_x, fovX, 1e-3f);

	kaCameraAnim *cut = Anim("cameras/cut");
	At(1000);
	cut->Start();
	EXPECT_FLOAT_EQ(View(cut, 1950).viewOrigin.x, 9.5f) << "raw 9.5 blends frames 9 and 10";
	EXPECT_FLOAT_EQ(View(cut, 2000).viewOrigin.x, 11.0f) << "raw 10 is frame 11 exactly";
	// drawn between tics across the cut: the tic's frame, not a blend of the shots
	EXPECT_FLOAT_EQ(View(cut, 2010, 1990).viewOrigin.x, 11.1f);
	EXPECT_FLOAT_EQ(View(cut, 2000, 1990).viewOrigin.x, 11.0f);
	// between tics inside one shot: the view's time
	EXPECT_FLOAT_EQ(View(cut, 1500, 1450).viewOrigin.x, 4.5f);
}

TEST_F(CameraTest, PlaysEndLoopAndStop) {
	// 20 frames, one cut, 10 per second: a play of 1900 ms
	kaCameraAnim *cut = Anim("cameras/cut", "-1");
	Recorder *target = Make<Recorder>({{"name", "after"}});
	cut->targets.Append(kaEntityPtr<kaEntity>());
	cut->targets[0] = target;
	At(1000);
	cut->Start();
	// 1850 ms is raw 18.5, which the cut moves to 19.5, past the last frame 19. The play is over
	// and playStart goes to 2900, 50 ms ahead of the clock.
	View(cut, 1000 + 1850);
	EXPECT_EQ(cut->playStart, 1000 + 1900) << "the loop moves on by (frames - cuts) x 1000 / rate";
	// One call makes up for the missed plays: from 2900 to 1901050 there are 999 whole plays of
	// 1900 ms.
	View(cut, 1000 + 1900 * 1000 + 50);
	EXPECT_EQ(cut->playStart, 1000 + 1900 * 1000) << "a far time catches up";
	EXPECT_EQ(gameLocal.GetCamera(), cut);
	// Stop gives up the game's camera and activates the targets; the activator is null because
	// Start was called directly.
	cut->Stop();
	EXPECT_EQ(target->log, std::vector<std::string>{"activate null"});
	EXPECT_EQ(gameLocal.GetCamera(), nullptr);

	kaCameraAnim *twice = Anim("cameras/path", "2");
	At(1000);
	twice->Start();
	EXPECT_EQ(twice->cyclesLeft, 2);
	// 1990 ms is raw 59.7, past the last frame 59, so the second play now starts at 3000.
	View(twice, 1000 + 1990);
	EXPECT_EQ(gameLocal.GetCamera(), twice) << "the first play ended, the second runs";
	EXPECT_EQ(twice->cyclesLeft, 1);
	// 3990 ms into the second and last play is raw 119.7. The same call still fills in frame 59
	// and gives up the game's camera.
	EXPECT_FLOAT_EQ(View(twice, 1000 + 2000 + 3990).viewOrigin.x, 59.0f) << "the last frame shows";
	EXPECT_EQ(gameLocal.GetCamera(), nullptr);
	EXPECT_FALSE(twice->thinkFlags & TH_THINK);

	kaCameraAnim *single = Anim("cameras/single");
	At(1000);
	single->Start();
	EXPECT_FLOAT_EQ(View(single, 1000000).viewOrigin.x, 0.0f);
	EXPECT_EQ(gameLocal.GetCamera(), single) << "a one-frame path never ends";
}

TEST_F(CameraTest, ThinkEndsThePlayWhileTheCinematicIsSkipped) {
	kaCameraAnim *cam = Anim("cameras/path");
	At(1000);
	cam->Start();
	At(1000 + 2000);
	cam->Think();
	EXPECT_EQ(gameLocal.GetCamera(), cam) << "no skip: the view ends it";
	gameLocal.skipCinematic = true;
	// 1966 ms is raw 58.98, so index 58, and the limit 60 + 0 - 2 = 58 has to be exceeded.
	At(1000 + 1966);
	cam->Think();
	EXPECT_EQ(gameLocal.GetCamera(), cam) << "raw 58 is not past frames + cuts - 2";
	At(1000 + 2000);
	cam->Think();
	EXPECT_EQ(gameLocal.GetCamera(), nullptr);
	gameLocal.skipCinematic = false;
}

TEST_F(CameraTest, MissingKeysAndFilesAreGameErrors) {
	EXPECT_EQ(GameError([&] { Make<kaCameraAnim>({{"name", "c1"}, {"anim", "intro"}}); }),
		"Missing 'anim intro' key on 'c1'");
	EXPECT_EQ(GameFailure([&] { Make<kaCameraAnim>({{"name", "c2"}, {"anim", "x"}, {"anim x", "cameras/none"}}); }),
		tavro_test::Failure(ERR_GAME, CAUSE_NOT_FOUND, "'cameras/none.md5camera'"));
	EXPECT_EQ(GameFailure([&] { gameLocal.SpawnEntityType(kaCamera::Type); }),
		tavro_test::Failure(ERR_GAME, CAUSE_NOT_FOUND, "Cannot instantiate abstract class kaCamera"));
}

TEST_F(CameraTest, ViewCameraRidesAimsAndSwitchesWithTrigger) {
	// The aim stands 100 units straight above the rider, so the forward axis must be +z.
	Recorder *rider = Make<Recorder>({{"name", "rider"}, {"origin", "10 20 30"}});
	Recorder *aim = Make<Recorder>({{"name", "aim"}, {"origin", "10 20 130"}});
	kaCameraView *cam = Make<kaCameraView>(
		{{"name", "view"}, {"fov", "70"}, {"attachedTo", "rider"}, {"attachedView", "aim"}, {"trigger", "1"}});
	EXPECT_STREQ(cam->spawnArgs.GetString("cameraTarget"), "view");
	// Pending events run first, so that the entities named by attachedTo and attachedView are
	// resolved before the pointers are read.
	kaEvent::ServiceEvents();
	EXPECT_EQ(cam->attachedTo, rider);
	EXPECT_EQ(cam->attachedView, aim);
	renderView_s view;
	memset(&view, 0, sizeof(view));
	cam->GetViewParms(&view);
	EXPECT_EQ(view.viewOrigin, kaVec3(10, 20, 30));
	EXPECT_NEAR(view.viewAxis[0].z, 1.0f, 1e-6f) << "looks up at the aim";
	float fovX, fovY;
	gameLocal.CalcFov(70.0f, fovX, fovY);
	EXPECT_FLOAT_EQ(view.fov_x, fovX);

	cam->ProcessEvent(&EV_Activate, static_cast<kaEntity *>(rider));
	EXPECT_EQ(gameLocal.GetCamera(), cam);
	EXPECT_TRUE(gameLocal.inCinematic);
	cam->ProcessEvent(&EV_Activate, static_cast<kaEntity *>(rider));
	EXPECT_EQ(gameLocal.GetCamera(), nullptr);
	EXPECT_FALSE(gameLocal.inCinematic);

	// The key is changed after spawning and still counts, so it is read at the activation itself.
	cam->spawnArgs.Set("trigger", "0");
	cam->ProcessEvent(&EV_Activate, static_cast<kaEntity *>(rider));
	EXPECT_EQ(gameLocal.GetCamera(), nullptr) << "without trigger activation does nothing";
}

TEST_F(CameraTest, ScriptsStartWaitForAndSwitchCameras) {
	kaCameraAnim *cam = Anim("cameras/path");
	kaThread *thread = new kaThread(gameLocal.program.FindFunction("play"));
	thread->Execute();
	EXPECT_EQ(gameLocal.GetCamera(), cam);
	EXPECT_EQ(cam->waitThread, thread->GetThreadNum());
	EXPECT_EQ(GlobalFloat("r"), 0.0f) << "the thread waits for the camera";
	View(cam, gameLocal.time + 2000);
	EXPECT_EQ(gameLocal.GetCamera(), nullptr);
	EXPECT_EQ(cam->waitThread, 0);
	// The thread itself sets r, so it has to run on through the serviced events before r is read.
	kaEvent::ServiceEvents();
	EXPECT_EQ(GlobalFloat("r"), 1.0f) << "the end woke it";

	kaCameraView *fixed = Make<kaCameraView>({{"name", "fixed"}});
	Make<Recorder>({{"name", "plain"}});
	EXPECT_EQ(RunScript("view"), "");
	EXPECT_EQ(gameLocal.GetCamera(), fixed);
	EXPECT_TRUE(gameLocal.inCinematic);
	EXPECT_EQ(RunScript("first"), "");
	EXPECT_EQ(gameLocal.GetCamera(), nullptr);
	EXPECT_FALSE(gameLocal.inCinematic);
	EXPECT_NE(RunScript("wrong").find("Entity is not a camera"), std::string::npos);
}

TEST_F(CameraTest, SaveAndRestoreKeepThePlayAndReadThePathAgain) {
	Recorder *rider = Make<Recorder>({{"name", "rider"}});
	kaCameraView *view = Make<kaCameraView>({{"name", "view"}, {"fov", "75"}, {"attachedTo", "rider"}});
	kaEvent::ServiceEvents();
	kaCameraAnim *cam = Make<kaCameraAnim>(
		{{"name", "anim"}, {"anim", "a"}, {"anim a", "cameras/cut"}, {"cycle", "3"}, {"old_origin", "0 0 -8"}});
	At(1000);
	cam->Start();
	cam->activator = rider;
	cam->waitThread = 7;
	// This view uses up one of the three cycles, so the state saved is that of a play under way:
	// cyclesLeft 2 and playStart 2900.
	View(cam, 1000 + 1850);

	std::string bytes;
	{
		kaFile_Memory file("camera.sav");
		kaSaveGame save(&file);
		// The order of adding is the order in which the restored entities are indexed below.
		save.AddObject(rider);
		save.AddObject(view);
		save.AddObject(cam);
		save.WriteObjectList();
		save.Close();
		bytes.assign(file.GetDataPtr(), size_t(file.Length()));
	}
	kaFile_Memory file("camera.sav", bytes.data(), int(bytes.size()));
	kaRestoreGame restore(&file);
	restore.CreateObjects();
	// The originals give up their names so that the restored copies can take them without a clash.
	for (kaEntity *ent : {static_cast<kaEntity *>(rider), static_cast<kaEntity *>(view), static_cast<kaEntity *>(cam)}) {
		ent->SetName("");
	}
	restore.RestoreObjects();
	ASSERT_EQ(restore.GetRestoredEntities().Num(), 3);
	const kaCameraView *viewCopy = static_cast<kaCameraView *>(restore.GetRestoredEntities()[1]);
	EXPECT_EQ(viewCopy->fov, 75.0f);
	EXPECT_EQ(viewCopy->attachedTo, restore.GetRestoredEntities()[0]);
	const kaCameraAnim *copy = static_cast<kaCameraAnim *>(restore.GetRestoredEntities()[2]);
	EXPECT_EQ(copy->playStart, cam->playStart);
	EXPECT_EQ(copy->cyclesLeft, 2);
	EXPECT_EQ(copy->waitThread, 7);
	EXPECT_EQ(copy->originOffset, kaVec3(0, 0, 8));
	EXPECT_EQ(copy->activator.GetSpawnId(), cam->activator.GetSpawnId());
	EXPECT_EQ(copy->frameRate, 10);
	EXPECT_EQ(copy->frames.Num(), 20) << "the path is read from the file again";
	EXPECT_EQ(copy->cutFrames.Num(), 1);
	for (int i = 0; i < restore.GetRestoredEntities().Num(); i++) {
		kaEntity *restored = restore.GetRestoredEntities()[i];
		restored->SetName("");
		// The copies carry the entity numbers of the originals, which still live. Without a number
		// of its own, a deleted copy leaves the original's place in the entity table alone.
		restored->entityNumber = ENTITYNUM_NONE;
		delete restored;
	}
}

}  // namespace
