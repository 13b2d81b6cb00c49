// The game tic: the tic lengths on the rate's grid, slow motion in the first
// time group while the second keeps real time (and by the player's power),
// thinking by think flags and time groups in the order of movers and teams,
// frozen time, cinematics and their skip, gravity, the tic's result, the
// Escape key, the fields of view, the debug drawing of entities and their
// targets, and the local player's eye in frames drawn between tics.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "framework/ContentsFlags.h"
#include "kalib/Color.h"
#include "kalib/services/Common.h"
#include "renderer/FrameData.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "support/DebugDrawWorld.h"
#include "vesk/commands/DebugLines.h"
#include "vesk/SysCvar.h"
#include "vesk/entities/Camera.h"
#include "vesk/physics/Physics_Monster.h"
#include "vesk/player/PlayerCVars.h"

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

// A player walking along x at a constant speed, its eye where it stands;
// it keeps the sounds its events start.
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
	void Event_StartSoundShader(const char *sound, int) { sounds.push_back(sound); }
	renderView_s view;
	float step = 10.0f;
	int thinks = 0;
	std::vector<std::string> sounds;
};

// Writes its name into the log when it thinks, and where it is drawn then;
// a test may give it physics of its own, which it does not run.
class Ordered : public kaEntity {
public:
	KA_GAME_CLASS(Ordered);
	~Ordered() override { SetPhysics(nullptr); }
	void Think() override {
		log->push_back(GetName());
		origins.push_back(renderEntity.origin);
	}
	void Use(kaPhysics *phys) {
		own.reset(phys);
		phys->SetSelf(this);
		SetPhysics(phys);
	}
	std::vector<std::string> *log = nullptr;
	std::vector<kaVec3> origins;
	std::unique_ptr<kaPhysics> own;
};

// Static physics that keeps the last time it was given without moving.
class TimeKeeping : public kaPhysics_Static {
public:
	void UpdateTime(int endTime) override { updatedTo = endTime; }
	int updatedTo = -1;
};

KA_GAME_CLASS_DEFINE(Thinker, kaEntity)
KA_GAME_CLASS_END
KA_GAME_CLASS_DEFINE(Walker, kaPlayer)
	KA_GAME_EVENT(EV_StartSoundShader, Walker::Event_StartSoundShader)
KA_GAME_CLASS_END
KA_GAME_CLASS_DEFINE(Ordered, kaEntity)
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
		for (kaCVar *var : {&g_enableSlowmo, &g_stopTime, &g_timeEntities, &g_showTargets, &g_showEntityInfo,
				 &g_showActiveEntities, &pm_thirdPersonDeath}) {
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
	Ordered *Named(const char *name, std::vector<std::string> &log, kaPhysics *phys = nullptr) {
		kaDict args;
		args.Set("name", name);
		Ordered *ent = Spawn<Ordered>(args);
		ent->log = &log;
		if (phys) {
			ent->Use(phys);
		}
		ent->BecomeActive(TH_THINK);
		return ent;
	}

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
	TimeKeeping waiting;
	waiting.SetSelf(extra);
	extra->SetPhysics(&waiting);
	gameLocal.inCinematic = true;
	g_slowmoStepRate.SetFloat(0.5f);
	g_enableSlowmo.SetBool(true);
	for (int i = 0; i < 3; i++) {
		Tic();
	}
	g_enableSlowmo.SetBool(false);
	g_slowmoStepRate.SetFloat(0.02f);
	EXPECT_EQ(extra->thinks, 0);
	// the entity left out still takes the time, so that it does not catch up afterwards
	EXPECT_EQ(waiting.updatedTo, gameLocal.slow.time);
	extra->SetPhysics(nullptr);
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

// The rider thinks first and is bound to the mover afterwards: the team's
// master moves to the front, so the rider sees the mover's move of the same
// tic, never the one before.
TEST_F(GameFrame, AMoversRiderMovesWithItInTheSameTic) {
	Rate(60);
	std::vector<std::string> log;
	Ordered *rider = Named("rider", log);
	GlidingMover *mover = Spawn<GlidingMover>();
	mover->Glide(kaVec3(600.0f, 0.0f, 0.0f));
	rider->Bind(mover, true);
	for (int i = 0; i < 5; i++) {
		Tic();
		ASSERT_EQ(rider->origins.size(), size_t(i + 1));
		EXPECT_FLOAT_EQ(rider->origins.back().x, 0.6f * float(gameLocal.time)) << "tic " << i;
		EXPECT_EQ(rider->origins.back(), mover->GetPhysics()->GetOrigin());
	}
}

TEST_F(GameFrame, MoversThinkFirstThenActorsThenTheRestInTheirOrder) {
	Rate(60);
	std::vector<std::string> log;
	Named("a", log);
	Named("walker", log, new kaPhysics_Monster);
	Named("b", log);
	Named("door", log, new kaPhysics_Parametric);
	Named("c", log);
	const std::vector<std::string> order = {"door", "walker", "a", "b", "c"};
	Tic();
	EXPECT_EQ(log, order);
	EXPECT_FALSE(gameLocal.sortPushers);
	log.clear();
	Tic();
	EXPECT_EQ(log, order) << "the order stays";
}

TEST_F(GameFrame, TheTicsResultCarriesThePlayersStateAndHowRecentlyItFought) {
	Rate(60);
	Walker *player = SpawnPlayer<Walker>(0);
	for (int i = 0; i < 900; i++) {
		Tic();
	}
	struct Case {
		int damagedAgo, hitAgo;  // ms before the tic's time, 0 for never
		int combat;
	} cases[] = {
		{0, 0, 0},
		{2000, 0, 10},
		{0, 5000, 25},
		{2000, 5000, 35},
		{10000, 0, 0},
		{9999, 9999, 98},
	};
	player->health = 42;
	player->heartRate = 95;
	player->stamina = 61.9f;
	for (const Case &c : cases) {
		const int now = gameLocal.time + kaGameLocal::TicMsec(gameLocal.framenum + 1, 60);
		player->lastDamageTime = c.damagedAgo ? now - c.damagedAgo : 0;
		player->hitFeedbackTime = c.hitAgo ? now - c.hitAgo : 0;
		const gameFrameResult_t ret = Tic();
		ASSERT_EQ(gameLocal.time, now);
		EXPECT_EQ(ret.combat, c.combat) << c.damagedAgo << " " << c.hitAgo;
		EXPECT_EQ(ret.health, 42);
		EXPECT_EQ(ret.heartRate, 95);
		EXPECT_EQ(ret.stamina, 61);
	}
}

TEST_F(GameFrame, TheEmberfallPowerSlowsTimeAndItsEndPlaysTheStopSound) {
	Rate(60);
	Walker *player = SpawnPlayer<Walker>(0);
	player->spawnArgs.Set("snd_emberfall_stop", "emberfall_stop");
	g_slowmoStepRate.SetFloat(0.5f);
	player->inventory.powerupBits = 1 << EMBERFALL;
	Tic();
	EXPECT_EQ(gameLocal.slowmoState, 1);
	while (gameLocal.slowmoState == 1) {
		Tic();
	}
	EXPECT_EQ(gameLocal.slowmoState, 2);
	EXPECT_TRUE(player->sounds.empty());
	player->inventory.powerupBits = 0;
	Tic();
	EXPECT_EQ(gameLocal.slowmoState, 3);
	EXPECT_EQ(player->sounds, std::vector<std::string>{"emberfall_stop"});
	g_slowmoStepRate.SetFloat(0.02f);
}

TEST_F(GameFrame, EscapeSkipsACinematicAndOtherwiseOpensTheMainMenu) {
	kaUserInterface *gui = nullptr;
	EXPECT_EQ(game->HandleESC(&gui), ESC_MAIN) << "no player";
	SpawnPlayer<Walker>(0);
	EXPECT_EQ(game->HandleESC(&gui), ESC_MAIN);
	EXPECT_FALSE(gameLocal.skipCinematic);
	gameLocal.inCinematic = true;
	EXPECT_EQ(game->HandleESC(&gui), ESC_IGNORE);
	EXPECT_TRUE(gameLocal.skipCinematic);
	gameLocal.skipCinematic = false;
}

// The console's lines are drawn once a frame, after its tics; with time
// stopped no tic runs but the lines still show.
TEST_F(GameFrame, TheConsolesDebugLinesShowEveryFrameAlsoWithTimeStopped) {
	Rate(60);
	DebugDrawWorld world;
	gameRenderWorld = &world;
	SpawnPlayer<Walker>(0);  // the command is a cheat of a living player
	Cmd_AddDebugLine_f(kaCmdArgs("addline 0 0 0 10 0 0 1", false));
	Tic();
	EXPECT_EQ(world.lines.size(), 1u);
	g_stopTime.SetBool(true);
	world.Clear();
	Tic();
	ASSERT_EQ(world.lines.size(), 1u);
	EXPECT_EQ(world.lines[0].end, kaVec3(10, 0, 0));
	Cmd_RemoveDebugLine_f(kaCmdArgs("removeline 0", false));
	gameRenderWorld = nullptr;
}

// A client's prediction draws the console's lines once per new frame, not
// again for a tic it predicts over.
TEST_F(GameFrame, AClientsPredictionDrawsTheConsolesDebugLinesOnANewFrame) {
	Rate(60);
	DebugDrawWorld world;
	gameRenderWorld = &world;
	SpawnPlayer<Walker>(0);
	Cmd_AddDebugLine_f(kaCmdArgs("addline 0 0 0 10 0 0 1", false));
	usercmd_t cmds[MAX_CLIENTS] = {};
	gameLocal.ClientPrediction(0, cmds, false);
	ASSERT_TRUE(gameLocal.isNewFrame);
	EXPECT_EQ(world.lines.size(), 1u);
	world.Clear();
	gameLocal.time -= gameLocal.msec;
	gameLocal.ClientPrediction(0, cmds, false);
	ASSERT_FALSE(gameLocal.isNewFrame);
	EXPECT_TRUE(world.lines.empty());
	Cmd_RemoveDebugLine_f(kaCmdArgs("removeline 0", false));
	gameRenderWorld = nullptr;
}

// Keeps what the debug drawing draws.
class DebugWorld : public kaRenderWorldLocal {
public:
	void DebugBounds(const kaVec4 &color, const kaBounds &bounds, const kaVec3 &org, const int) override {
		boxes.push_back({color, kaBounds(bounds[0] + org, bounds[1] + org)});
	}
	void DebugArrow(const kaVec4 &color, const kaVec3 &start, const kaVec3 &end, int size, const int) override {
		arrows.push_back({color, start, end, size});
	}
	void DrawText(const char *text, const kaVec3 &, float, const kaVec4 &, const kaMat3 &, const int, const int,
		bool) override {
		texts.push_back(text);
	}
	struct box_t {
		kaVec4 color;
		kaBounds bounds;
	};
	struct arrow_t {
		kaVec4 color;
		kaVec3 start, end;
		int size;
	};
	std::vector<box_t> boxes;
	std::vector<arrow_t> arrows;
	std::vector<std::string> texts;
};

class DebugDrawing : public GameFrame {
protected:
	void SetUp() override {
		GameFrame::SetUp();
		world = new DebugWorld;
		gameRenderWorld = world;
		SpawnPlayer<Walker>(0);
	}
	void TearDown() override {
		gameRenderWorld = nullptr;
		delete world;
		GameFrame::TearDown();
	}
	// A box of 16 units at the point.
	TestEntity *Box(const char *name, const char *origin, const char *target = nullptr) {
		kaDict args;
		args.Set("name", name);
		args.Set("origin", origin);
		args.Set("mins", "-8 -8 -8");
		args.Set("maxs", "8 8 8");
		if (target) {
			args.Set("target", target);
		}
		return Spawn<TestEntity>(args);
	}
	// The boxes drawn around the point.
	std::vector<kaVec4> BoxesAt(const kaVec3 &point) const {
		std::vector<kaVec4> colors;
		for (const DebugWorld::box_t &box : world->boxes) {
			if (box.bounds.GetCenter() == point) {
				colors.push_back(box.color);
			}
		}
		return colors;
	}

	DebugWorld *world = nullptr;
};

// Near entities are drawn bright and named, farther ones fainter and
// unnamed, those beyond 512 units not at all; each target gets an arrow and
// a small box.
TEST_F(DebugDrawing, TargetsAreDrawnWithArrowsFadingWithDistance) {
	TestEntity *near = Box("near", "64 0 0", "post");
	Box("post", "100 0 0");
	TestEntity *far = Box("far", "300 0 0");
	Box("beyond", "1000 0 0");
	TestEntity *hidden = Box("hidden", "0 64 0");
	hidden->Hide();
	near->FindTargets();
	g_showTargets.SetBool(true);
	Tic();

	const std::vector<kaVec4> nearBoxes = BoxesAt(kaVec3(64, 0, 0));
	ASSERT_EQ(nearBoxes.size(), 1u);
	const float nearFrac = (512.0f - 56.0f) / 512.0f;  // from the player to the near face
	EXPECT_NEAR(nearBoxes[0].x, colorOrange.x * nearFrac, 1e-2f);
	EXPECT_NEAR(nearBoxes[0].w, nearFrac, 1e-2f);
	ASSERT_EQ(BoxesAt(kaVec3(300, 0, 0)).size(), 1u);
	EXPECT_LT(BoxesAt(kaVec3(300, 0, 0))[0].w, nearBoxes[0].w);
	EXPECT_TRUE(BoxesAt(kaVec3(1000, 0, 0)).empty());
	ASSERT_EQ(BoxesAt(kaVec3(0, 64, 0)).size(), 1u);
	EXPECT_NEAR(BoxesAt(kaVec3(0, 64, 0))[0].y, colorLtGrey.y * (512.0f - 56.0f) / 512.0f, 1e-2f) << "hidden: grey";

	// names within 128 units only
	auto named = [&](const std::string &text) {
		return std::find(world->texts.begin(), world->texts.end(), text) != world->texts.end();
	};
	EXPECT_TRUE(named("near"));
	EXPECT_TRUE(named("post"));
	EXPECT_TRUE(named("#" + std::to_string(near->entityNumber)));
	EXPECT_FALSE(named("far"));
	EXPECT_FALSE(named("#" + std::to_string(far->entityNumber)));

	// the weapon's grabber beams wait at the origin, the one aiming at the
	// other: their arrow is not the boxes'
	std::vector<DebugWorld::arrow_t> arrows;
	for (const DebugWorld::arrow_t &a : world->arrows) {
		if (a.start != vec3_origin || a.end != vec3_origin) {
			arrows.push_back(a);
		}
	}
	ASSERT_EQ(arrows.size(), 1u);
	EXPECT_EQ(arrows[0].start, kaVec3(64, 0, 0));
	EXPECT_EQ(arrows[0].end, kaVec3(100, 0, 0));
	EXPECT_EQ(arrows[0].size, 10);
	// the target's mark: a box of 4 units at its origin, besides its own
	EXPECT_EQ(BoxesAt(kaVec3(100, 0, 0)).size(), 2u);

	world->boxes.clear();
	g_showTargets.SetBool(false);
	Tic();
	EXPECT_TRUE(world->boxes.empty());
}

TEST_F(DebugDrawing, EntityInfoColoursByContentsAndActiveEntitiesByDormancy) {
	TestEntity *solid = Box("solid", "64 0 0");
	solid->GetPhysics()->SetContents(CONTENTS_SOLID);
	TestEntity *trigger = Box("trigger", "0 64 0");
	trigger->GetPhysics()->SetContents(CONTENTS_TRIGGER);
	TestEntity *sleeper = Box("sleeper", "-64 0 0");
	sleeper->GetPhysics()->SetContents(0);
	sleeper->BecomeActive(TH_THINK);
	sleeper->fl.isDormant = true;

	g_showEntityInfo.SetBool(true);
	Tic();
	EXPECT_EQ(BoxesAt(kaVec3(64, 0, 0)), std::vector<kaVec4>{colorGreen});
	EXPECT_EQ(BoxesAt(kaVec3(0, 64, 0)), std::vector<kaVec4>{colorOrange});
	EXPECT_EQ(BoxesAt(kaVec3(-64, 0, 0)), std::vector<kaVec4>{colorMdGrey});
	g_showEntityInfo.SetBool(false);

	world->boxes.clear();
	g_showActiveEntities.SetBool(true);
	Tic();
	EXPECT_EQ(BoxesAt(kaVec3(-64, 0, 0)), std::vector<kaVec4>{colorYellow});
	EXPECT_TRUE(BoxesAt(kaVec3(64, 0, 0)).empty()) << "not thinking";
}

// The physics' and the graphs' debug texts face the local player's view.
TEST_F(DebugDrawing, TheDebugTextsFaceTheLocalPlayersView) {
	kaPlayer *player = static_cast<kaPlayer *>(gameLocal.GetLocalPlayer());
	ASSERT_NE(player, nullptr);
	player->SetOrigin(kaVec3(10, 20, 0));
	player->viewAngles = kaAngles(0, 90, 0);
	kaVec3 origin;
	kaMat3 axis;
	ASSERT_TRUE(gameCore->GetLocalPlayerView(origin, axis));
	EXPECT_EQ(origin, kaVec3(10, 20, 0));
	EXPECT_EQ(axis, kaAngles(0, 90, 0).ToMat3());
	gameLocal.localClientNum = 1;
	EXPECT_FALSE(gameCore->GetLocalPlayerView(origin, axis)) << "no local player";
	gameLocal.localClientNum = 0;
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

// The player's own camera and the death view show the tic's view as it is:
// every other frame at 120 Hz repeats the one before.
TEST_F(BetweenTics, APrivateCameraOrTheDeathViewIsDrawnAsTheTicLeftIt) {
	kaCameraView *camera = Spawn<kaCameraView>();
	struct Case {
		const char *name;
		bool privateCamera, deathView;
	} cases[] = {{"private camera", true, false}, {"death view", false, true}};
	for (const Case &c : cases) {
		player->privateCamera = c.privateCamera ? camera : nullptr;
		pm_thirdPersonDeath.SetBool(c.deathView);
		const std::vector<float> steps = Steps(Frames(120, 40));
		for (size_t i = 2; i + 1 < steps.size(); i += 2) {
			EXPECT_FLOAT_EQ(steps[i] + steps[i + 1], 10.0f) << c.name << " " << i;
			EXPECT_TRUE(steps[i] == 0.0f || steps[i + 1] == 0.0f) << c.name << " " << i;
		}
	}
	player->privateCamera = nullptr;
	pm_thirdPersonDeath.SetBool(false);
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
