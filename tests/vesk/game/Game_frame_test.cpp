// The game tic: the tic lengths on the rate's grid, slow motion in the first
// time group while the second keeps real time, thinking by think flags and
// time groups, frozen time, cinematics and their skip, gravity, the fields of
// view, and the local player's eye in frames drawn between tics.
#include <cmath>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "kalib/services/Common.h"
#include "renderer/FrameData.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "vesk/SysCvar.h"

namespace {

// Writes down the clock each time it thinks.
class Thinker : public kaEntity {
public:
	KA_GAME_CLASS(Thinker);
	void Think() override {
		thinks++;
		msecs.push_back(gameLocal.msec);
		times.push_back(gameLocal.time);
		if (stopAfter && thinks == stopAfter) {
			BecomeInactive(TH_THINK);
		}
		if (commandAt && gameLocal.time >= commandAt) {
			gameLocal.sessionCommand = "map next";
		}
	}
	int thinks = 0;
	int stopAfter = 0;
	int commandAt = 0;
	std::vector<int> msecs, times;
};

// A player walking along x at a constant speed, its eye where it stands.
class Walker : public kaPlayer {
public:
	KA_GAME_CLASS(Walker);
	Walker() {
		memset(&view, 0, sizeof(view));
		view.viewAxis.Identity();
	}
	void Think() override {
		thinks++;
		view.viewOrigin.x += step;
		view.time = gameLocal.time;
	}
	renderView_s *GetRenderView() override { return &view; }
	renderView_s view;
	float step = 10.0f;
	int thinks = 0;
};

KA_GAME_CLASS_DEFINE(Thinker, kaEntity)
KA_GAME_CLASS_END
KA_GAME_CLASS_DEFINE(Walker, kaPlayer)
KA_GAME_CLASS_END

// Keeps the views it is asked to draw.
class ViewWorld : public kaRenderWorldLocal {
public:
	void RenderScene(const renderView_s *renderView) override { views.push_back(*renderView); }
	std::vector<renderView_s> views;
};

class GameFrame : public GameTest {
protected:
	void SetUp() override {
		GameTest::SetUp();
		ASSERT_EQ(StartGame(), "");
		gameLocal.firstFreeEntity = gameLocal.numEntities = MAX_CLIENTS;
	}
	void TearDown() override {
		for (kaCVar *var : {&g_enableSlowmo, &g_stopTime, &g_timeEntities}) {
			var->SetBool(false);
		}
		g_gravity.SetFloat(DEFAULT_GRAVITY);
		g_frameInterpolation.SetBool(true);
		r_aspectRatio.SetInteger(-1);
		gameLocal.inCinematic = false;
		GameTest::TearDown();
	}

	// Sets the tic rate and starts the clocks afresh.
	void Rate(int hz) {
		Usercmd_SetRate(hz);
		gameLocal.ResetSlowTimeVars();
		gameLocal.slow.msecPrecise = USERCMD_MSEC_PRECISE;
	}
	Thinker *ActiveThinker(int timeGroup = 0) {
		Thinker *ent = Spawn<Thinker>();
		ent->timeGroup = timeGroup;
		ent->BecomeActive(TH_THINK);
		return ent;
	}
	gameFrameResult_t Tic() { return game->RunFrame(cmds); }

	usercmd_t cmds[MAX_CLIENTS] = {};
};

TEST_F(GameFrame, TicsStayOnTheRatesMillisecondGrid) {
	struct Case {
		int hz;
		std::vector<int> firstLengths;
	} cases[] = {
		{60, {16, 17, 17, 16, 17, 17}},
		{144, {6, 7, 7, 7, 7, 7, 7}},
		{120, {8, 8, 9, 8, 8, 9}},
		{30, {33, 33, 34}},
		{1000, {1, 1, 1}},
	};
	for (const Case &c : cases) {
		Rate(c.hz);
		Thinker *slow = ActiveThinker(0);
		Thinker *fast = ActiveThinker(1);
		for (int n = 1; n <= 300; n++) {
			Tic();
			ASSERT_EQ(gameLocal.slow.time, n * 1000 / c.hz) << c.hz << " Hz, tic " << n;
			ASSERT_EQ(gameLocal.fast.time, n * 1000 / c.hz) << c.hz << " Hz, tic " << n;
		}
		EXPECT_EQ(std::vector<int>(slow->msecs.begin(), slow->msecs.begin() + c.firstLengths.size()), c.firstLengths)
			<< c.hz;
		EXPECT_EQ(std::vector<int>(fast->msecs.begin(), fast->msecs.begin() + c.firstLengths.size()), c.firstLengths)
			<< c.hz;
		EXPECT_EQ(gameLocal.framenum, 300);
		entities.clear();
	}
	Rate(60);
	for (int n = 0; n < 10; n++) {
		Tic();
	}
	EXPECT_EQ(gameLocal.time, 166);
}

TEST_F(GameFrame, SlowMotionSlowsTheFirstGroupByTwoPercentOfTheGapWhileTheSecondKeepsRealTime) {
	Rate(60);
	Thinker *slow = ActiveThinker(0);
	Thinker *fast = ActiveThinker(1);
	g_enableSlowmo.SetBool(true);
	const float target = USERCMD_MSEC_PRECISE * 0.25f;
	float expected = USERCMD_MSEC_PRECISE;
	int tics = 0;
	while (gameLocal.slowmoState != 2 && tics < 1000) {
		Tic();
		tics++;
		expected += (target - expected) * 0.02f;
		if (gameLocal.slowmoState == 1) {
			ASSERT_NEAR(gameLocal.slowmoMsec, expected, 1e-3f) << tics;
		}
		ASSERT_EQ(slow->msecs.back(), int(gameLocal.slowmoMsec)) << tics;
		ASSERT_EQ(fast->msecs.back(), kaGameLocal::TicMsec(tics, 60)) << tics;
	}
	// it snaps once within 0.02 ms of a quarter speed
	EXPECT_EQ(gameLocal.slowmoMsec, target);
	EXPECT_FLOAT_EQ(target, 4.1666665f);
	EXPECT_GT(tics, 200);
	EXPECT_EQ(gameLocal.fast.time, tics * 1000 / 60);
	EXPECT_LT(gameLocal.slow.time, gameLocal.fast.time / 2);

	g_enableSlowmo.SetBool(false);
	Tic();
	EXPECT_EQ(gameLocal.slowmoState, 3);
	while (gameLocal.slowmoState != 0 && tics < 2000) {
		Tic();
		tics++;
	}
	EXPECT_EQ(gameLocal.slowmoMsec, USERCMD_MSEC_PRECISE);

	// a quick reset is back to real time on the next tic
	g_enableSlowmo.SetBool(true);
	Tic();
	Tic();
	g_enableSlowmo.SetBool(false);
	gameLocal.QuickSlowmoReset();
	Tic();
	EXPECT_EQ(gameLocal.slowmoState, 0);
	EXPECT_EQ(slow->msecs.back(), kaGameLocal::TicMsec(gameLocal.slow.framenum, 60));
}

TEST_F(GameFrame, ActiveEntitiesThinkByTheirFlagsAndLeaveTheListWhenNoneIsLeft) {
	Rate(60);
	Thinker *idle = Spawn<Thinker>();
	Thinker *busy = ActiveThinker();
	Thinker *tired = ActiveThinker();
	tired->stopAfter = 2;
	for (int i = 0; i < 4; i++) {
		Tic();
	}
	EXPECT_EQ(idle->thinks, 0);
	EXPECT_EQ(busy->thinks, 4);
	EXPECT_EQ(tired->thinks, 2);
	EXPECT_FALSE(tired->IsActive());
	EXPECT_EQ(gameLocal.numEntitiesToDeactivate, 0);
	// taking up a flag again in the same tic keeps the entity on the list
	busy->BecomeInactive(TH_THINK);
	busy->BecomeActive(TH_PHYSICS);
	Tic();
	EXPECT_TRUE(busy->IsActive());
	EXPECT_EQ(busy->thinks, 5);
}

TEST_F(GameFrame, StoppedTimeLetsOnlyTheLocalPlayerThink) {
	Rate(60);
	Walker *player = SpawnPlayer<Walker>(0);
	Thinker *other = ActiveThinker();
	Tic();
	g_stopTime.SetBool(true);
	const int thinksBefore = player->thinks;  // its spawn and the first tic
	for (int i = 0; i < 3; i++) {
		Tic();
	}
	EXPECT_EQ(gameLocal.time, 16);
	EXPECT_EQ(gameLocal.framenum, 1);
	EXPECT_EQ(player->thinks - thinksBefore, 3);
	EXPECT_EQ(other->thinks, 1);
}

TEST_F(GameFrame, InACinematicOnlyCinematicEntitiesThinkEachOnceOnItsOwnClock) {
	Rate(60);
	Thinker *extra = ActiveThinker(0);
	Thinker *actor = ActiveThinker(0);
	actor->cinematic = true;
	Thinker *fastActor = ActiveThinker(1);
	fastActor->cinematic = true;
	gameLocal.inCinematic = true;
	g_slowmoStepRate.SetFloat(0.5f);
	g_enableSlowmo.SetBool(true);
	for (int i = 0; i < 3; i++) {
		Tic();
	}
	g_enableSlowmo.SetBool(false);
	g_slowmoStepRate.SetFloat(0.02f);
	EXPECT_EQ(extra->thinks, 0);
	EXPECT_EQ(actor->thinks, 3);
	EXPECT_EQ(fastActor->thinks, 3);
	EXPECT_EQ(fastActor->times, (std::vector<int>{16, 33, 50}));
	EXPECT_EQ(actor->times.back(), gameLocal.slow.time);
	EXPECT_LT(gameLocal.slow.time, 50);
}

TEST_F(GameFrame, ASkippedCinematicRunsToItsEndWithinOneCallAndALoopingOneIsCutOff) {
	Rate(60);
	Thinker *ent = ActiveThinker();
	ent->cinematic = true;
	struct Case {
		bool inCinematic;
		int stopTime, maxSkipTime, commandAt;
		int tics;
		bool sync, warned;
		const char *command;
	} cases[] = {
		// the cinematic ended: tics run up to its stop time
		{false, 500, 10000, 0, 30, true, false, ""},
		// it never ends: cut at the longest skip
		{true, 0, 1000, 0, 61, false, true, ""},
		// map logic asks for a level change: returned at once
		{true, 0, 10000, 300, 18, true, false, "map next"},
	};
	for (const Case &c : cases) {
		const int thinksBefore = ent->thinks;
		const int timeBefore = gameLocal.time;
		gameLocal.inCinematic = c.inCinematic;
		gameLocal.skipCinematic = true;
		gameLocal.cinematicStopTime = timeBefore + c.stopTime;
		gameLocal.cinematicMaxSkipTime = timeBefore + c.maxSkipTime;
		ent->commandAt = c.commandAt ? timeBefore + c.commandAt : 0;
		logged.clear();
		const gameFrameResult_t ret = Tic();
		EXPECT_EQ(ent->thinks - thinksBefore, c.tics) << c.maxSkipTime;
		EXPECT_EQ(ret.syncNextGameFrame, c.sync);
		EXPECT_FALSE(gameLocal.skipCinematic);
		EXPECT_EQ(logged.find("Exceeded maximum cinematic skip length.  Cinematic may be looping infinitely.") !=
					  std::string::npos,
			c.warned)
			<< logged;
		EXPECT_STREQ(ret.sessionCommand, c.command);
		gameLocal.sessionCommand.Clear();
		ent->commandAt = 0;
	}
}

TEST_F(GameFrame, AZeroGravityBecomesOne) {
	g_gravity.SetFloat(0.0f);
	Tic();
	EXPECT_EQ(g_gravity.GetFloat(), 1.0f);
	EXPECT_EQ(gameLocal.GetGravity(), kaVec3(0.0f, 0.0f, -1.0f));
	g_gravity.SetFloat(800.0f);
	Tic();
	EXPECT_EQ(gameLocal.GetGravity(), kaVec3(0.0f, 0.0f, -800.0f));
}

TEST_F(GameFrame, TheFieldOfViewWidensForWideScreensAndGrowsUpwardForNarrowOnes) {
	struct Case {
		int aspect;
		int width, height;  // the screen, for the automatic choice
		float base, fovX, fovY;
	} cases[] = {
		{0, 0, 0, 90, 90, 73.7398f},
		{1, 0, 0, 90, 106.2602f, 73.7398f},
		{2, 0, 0, 90, 100.3889f, 73.7398f},
		{-1, 640, 480, 90, 90, 73.7398f},
		{-1, 1920, 1080, 90, 106.2602f, 73.7398f},
		{-1, 0, 0, 90, 90, 73.7398f},
		// taller than 4:3: the horizontal angle stays
		{-1, 480, 640, 90, 90, 106.2602f},
	};
	for (const Case &c : cases) {
		r_aspectRatio.SetInteger(c.aspect);
		glConfig.vidWidth = c.width;
		glConfig.vidHeight = c.height;
		float fovX = 0, fovY = 0;
		gameLocal.CalcFov(c.base, fovX, fovY);
		EXPECT_NEAR(fovX, c.fovX, 1e-3f) << c.aspect << " " << c.width << "x" << c.height;
		EXPECT_NEAR(fovY, c.fovY, 1e-3f) << c.aspect << " " << c.width << "x" << c.height;
	}
	glConfig = glconfig_t();
}

// Frames drawn between tics show the eye where it is at the frame's time:
// a constant-speed walk moves the same distance every drawn frame.
class BetweenTics : public GameFrame {
protected:
	void SetUp() override {
		GameFrame::SetUp();
		world = new ViewWorld;
		gameRenderWorld = world;
		Rate(60);
		player = SpawnPlayer<Walker>(0);
		player->BecomeActive(TH_THINK);
	}
	void TearDown() override {
		gameRenderWorld = nullptr;
		delete world;
		Com_SetFrameSchedule(60);
		Com_ResetTicClock();
		tr_ticFraction = 0.0f;
		GameFrame::TearDown();
	}

	// Runs the frames at the frame rate, each with the tics that are due,
	// and draws every one; the drawn eyes along x.
	std::vector<float> Frames(int hz, int frames, int teleportAtTic = -1) {
		Com_SetFrameSchedule(hz);
		Com_ResetTicClock();
		int tics = 0;
		world->views.clear();
		for (int i = 0; i < frames; i++) {
			Com_AdvanceTicClock(1);
			for (; tics < com_ticNumber; tics++) {
				player->step = tics == teleportAtTic ? 1000.0f : 10.0f;
				Tic();
			}
			EXPECT_TRUE(game->Draw(0));
		}
		std::vector<float> eyes;
		for (const renderView_s &view : world->views) {
			eyes.push_back(view.viewOrigin.x);
		}
		return eyes;
	}
	static std::vector<float> Steps(const std::vector<float> &eyes) {
		std::vector<float> steps;
		for (size_t i = 1; i < eyes.size(); i++) {
			steps.push_back(eyes[i] - eyes[i - 1]);
		}
		return steps;
	}

	ViewWorld *world = nullptr;
	Walker *player = nullptr;
};

TEST_F(BetweenTics, EveryFrameAt120Or240HzMovesTheEyeByTheSameShareOfATicsWalk) {
	struct Case {
		int hz;
		float step;
	} cases[] = {{120, 5.0f}, {240, 2.5f}, {60, 10.0f}};
	for (const Case &c : cases) {
		const std::vector<float> steps = Steps(Frames(c.hz, 4 * c.hz / 60 + 40));
		// from the second tic on the eye has two tics to draw between
		for (size_t i = 2 * c.hz / 60; i < steps.size(); i++) {
			ASSERT_FLOAT_EQ(steps[i], c.step) << c.hz << " Hz, frame " << i;
		}
	}
}

TEST_F(BetweenTics, TheViewTimeFollowsTheFrameOneTicBehind) {
	Frames(120, 40);
	for (size_t i = 4; i + 1 < world->views.size(); i++) {
		// 16 ms tics drawn at 8 ms frames, a tic late: 0, 8, 16, ...
		const int t0 = world->views[i].time, t1 = world->views[i + 1].time;
		EXPECT_GE(t1 - t0, 8) << i;
		EXPECT_LE(t1 - t0, 9) << i;
		EXPECT_LE(t1, gameLocal.slow.time);
	}
	EXPECT_FLOAT_EQ(tr_ticFraction, 0.0f);
}

TEST_F(BetweenTics, WithoutInterpolationOrAcrossATeleportTheTicsOwnEyeIsDrawn) {
	g_frameInterpolation.SetBool(false);
	const std::vector<float> steps = Steps(Frames(120, 40));
	for (size_t i = 2; i + 1 < steps.size(); i += 2) {
		EXPECT_FLOAT_EQ(steps[i] + steps[i + 1], 10.0f) << i;
		EXPECT_TRUE(steps[i] == 0.0f || steps[i + 1] == 0.0f) << i;
	}
	g_frameInterpolation.SetBool(true);

	// a jump of 1000 units in one tic is drawn at the new place at once
	const std::vector<float> eyes = Frames(120, 40, 10);
	const float before = eyes[19];
	bool between = false;
	for (float eye : eyes) {
		between |= eye > before + 20.0f && eye < before + 990.0f;
	}
	EXPECT_FALSE(between);
}

}  // namespace
