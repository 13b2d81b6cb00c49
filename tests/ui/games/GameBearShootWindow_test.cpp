// The bear-shoot game played frame by frame from its GUI keys: a shot that
// lands and bounces, one that flies off the screen, hits that score and
// level up into a patrolling helicopter, the clock running out once, the
// wind indicator, and the save record restored exactly or refused.
#include "ui/GuiTestSupport.h"
#include "MinigameTestSupport.h"
#include "kalib/services/CVarSystem.h"
#include "ui/games/GameBearShootWindow.h"

namespace {

// Plays the game through its window: a GUI text builds it, Frame(t) moves it on to time t in
// milliseconds, and the outcome is read from the game's fields, the gui state and the counted
// events and sounds. Requests such as a new game, a shot or a continue are flags that wait for the
// next Frame. Times must therefore carry on from the last frame, usually in steps of 16 ms. Many
// tests write positions, scores or clock values straight into the game to reach a situation
// without playing up to it.
class BearShoot : public gui_test::MinigameTest {
protected:
	// The keys are pasted into the window's definition, so "onNewGame 1" is already set when the
	// window is built, but the game does not run until a Frame has seen it.
	kaGameBearShootWindow *LoadGame(const std::string &keys = "") {
		EXPECT_TRUE(Load("windowDef Desktop { rect 0, 0, 640, 480 gameBearShootDef game { rect 0, 0, 640, 480 " +
			keys + " } }"));
		return As<kaGameBearShootWindow>("game");
	}
	// Starts a game at time t and leaves the wind calm.
	kaGameBearShootWindow *Start(int t = 1000) {
		kaGameBearShootWindow *g = LoadGame("onNewGame 1");
		Frame(t);
		g->windForce = 0.0f;
		// 1 << 30 ms is about 12 days, later than any time reached here, so no frame draws a new
		// wind and the 0 stays.
		g->windUpdateTime = 1 << 30;
		return g;
	}
	// Angle and force are static members, so they outlast the game object and keep their values
	// until set again. The shot itself leaves in the next Frame.
	void Fire(kaGameBearShootWindow *g, float angle, float force) {
		kaGameBearShootWindow::bearTurretAngle.SetFloat(angle);
		kaGameBearShootWindow::bearTurretForce.SetFloat(force);
		g->onFire = true;
	}
	// Frames of 16 ms from t until the condition holds; the time reached.
	template <class F>
	int RunUntil(int t, F done, int maxFrames = 2000) {
		// The condition is tested before each frame, so one that already holds returns t
		// unchanged. The limit of 2000 frames is 32 seconds of game time and turns a condition
		// that never comes true into a failure, not an endless loop.
		for (int i = 0; i < maxFrames && !done(); i++) {
			t += 16;
			Frame(t);
		}
		EXPECT_TRUE(done()) << "not reached by time " << t;
		return t;
	}
};

TEST_F(BearShoot, ANewGameStartsFromItsKeyAndTheBearLandsAndBounces) {
	kaGameBearShootWindow *g = LoadGame("onNewGame 1");
	EXPECT_FALSE(g->gamerunning);
	Frame(1000);
	EXPECT_TRUE(g->gamerunning);
	EXPECT_EQ(State("gamerunning"), "1");
	EXPECT_EQ(State("onNewGame"), "0");
	EXPECT_EQ(State("time_remaining"), "60.0");
	ASSERT_EQ(g->entities.Num(), 7);
	EXPECT_EQ(decls.NameOf(g->entities[1]->material), "game/bearshoot/turret_base");
	EXPECT_EQ(g->entities[1]->material->sort, SORT_GUI);

	g->windForce = 0.0f;
	g->windUpdateTime = 1 << 30;
	Fire(g, 0.0f, 200.0f);
	Frame(1016);
	EXPECT_EQ(gui.Count("DisableFireButton"), 1);
	EXPECT_EQ(sounds.Count("arcade_sargeshoot"), 1);
	// placed at (176, 334) moving (200, 0), then one step of gravity and motion
	EXPECT_FLOAT_EQ(g->bear->velocity.x, 200.0f);
	// Gravity changes the velocity before the motion uses it: 240 * 0.016 = 3.84, and that same
	// frame already moves the bear down by 3.84 * 0.016, about 0.06.
	EXPECT_FLOAT_EQ(g->bear->velocity.y, 240.0f * 0.016f);
	EXPECT_FLOAT_EQ(g->bear->position.x, 176.0f + 200.0f * 0.016f);
	EXPECT_FLOAT_EQ(g->bear->position.y, 334.0f + 3.84f * 0.016f);
	EXPECT_TRUE(g->gunBlast->visible);
	EXPECT_TRUE(g->gunBlast->fadeOut);

	const int landed = RunUntil(1016, [&] { return g->bearIsShrinking; });
	EXPECT_LT(g->bear->velocity.y, 0.0f) << "a fast landing bounces and ends the shot";
	EXPECT_NEAR(g->bear->position.y, 380.0f, 2.0f) << "from the ground line";
	EXPECT_EQ(sounds.Count("arcade_balloonpop"), 1);
	EXPECT_EQ(g->bearShrinkStartTime, landed);
	EXPECT_FALSE(g->bearHitTarget);

	// a miss shrinks away in 750 ms and gives the fire button back
	RunUntil(landed, [&] { return gui.Count("EnableFireButton") > 0; });
	EXPECT_FALSE(g->bearIsShrinking);
	EXPECT_EQ(g->bearScale, 0.0f);
	EXPECT_GE(g->gui->GetTime() - landed, 750);
	// The end of the shrinking is noticed only on a frame. 46 frames make 736 ms and 47 make 752,
	// the first time not below 750; the limit allows one frame of delay.
	EXPECT_LE(g->gui->GetTime() - landed, 766);
}

TEST_F(BearShoot, ASlowBearStopsDeadAndAFastOneOffTheScreenShrinksAway) {
	kaGameBearShootWindow *g = Start();
	g->bear->SetVisible(true);
	// This is already below the ground line at 380 and slow, so the bear is put back on the line
	// and stopped, with no bounce and no shrinking.
	g->bear->position.Set(300.0f, 390.0f);
	g->bear->velocity.Set(10.0f, 5.0f);
	Frame(1016);
	EXPECT_EQ(g->bear->position.y, 380.0f);
	EXPECT_EQ(g->bear->velocity.x, 0.0f);
	EXPECT_EQ(g->bear->velocity.y, 0.0f);
	EXPECT_FALSE(g->bearIsShrinking);

	// 660 is past the right edge of the 640-wide window, which ends the shot without a landing.
	g->bear->position.Set(660.0f, 100.0f);
	g->bear->velocity.Set(300.0f, 0.0f);
	Frame(1032);
	EXPECT_TRUE(g->bearIsShrinking);
	RunUntil(1032, [&] { return gui.Count("EnableFireButton") > 0; });
}

TEST_F(BearShoot, HitsScoreAndTheFifthRaisesTheLevelIntoAPatrol) {
	kaGameBearShootWindow *g = Start();
	// Four hits are already counted, so the single hit below is the fifth, which raises the level.
	g->goalsHit = 4;
	const float before = g->timeRemaining;
	// a bear placed inside the helicopter's hit box
	g->bear->SetVisible(true);
	g->bear->position.Set(570.0f, 110.0f);
	g->bear->velocity.Set(50.0f, 0.0f);
	Frame(1016);
	EXPECT_TRUE(g->bearHitTarget);
	EXPECT_FALSE(g->bear->visible);
	EXPECT_LT(g->bear->velocity.x, 0.0f) << "bounced off backwards";
	EXPECT_EQ(decls.NameOf(g->helicopter->material), "game/bearshoot/helicopter_broken");
	EXPECT_EQ(State("player_score"), "5");
	EXPECT_EQ(State("current_level"), "2");
	EXPECT_EQ(g->currentLevel, 2);
	// The new level adds 30 seconds, and the same frame still takes its 16 ms off the clock.
	EXPECT_NEAR(g->timeRemaining, before + 30.0f - 0.016f, 1e-3);
	EXPECT_EQ(sounds.Count("arcade_levelcomplete1"), 1);
	EXPECT_EQ(sounds.played.back().second, 3);

	// the wreck falls until it is hidden, then returns patrolling at 30 px/s
	int t = RunUntil(1016, [&] { return !g->helicopter->visible; });
	EXPECT_EQ(decls.NameOf(g->goal->material), "game/bearshoot/goal_dead");
	EXPECT_EQ(sounds.Count("arcade_beargroan"), 1);
	t = RunUntil(t, [&] { return gui.Count("EnableFireButton") > 0; });
	EXPECT_GE(t - 1016, 2000) << "a hit shrinks for two seconds";
	EXPECT_TRUE(g->helicopter->visible);
	EXPECT_FLOAT_EQ(g->helicopter->position.y, 100.0f + 30.0f * 0.016f) << "back at 100, one step on";
	EXPECT_EQ(g->helicopter->velocity.y, 30.0f);
	EXPECT_EQ(g->goal->velocity.y, 30.0f);
	float lowest = 1000.0f, highest = -1000.0f;
	// 1500 frames are 24 seconds. At 30 px/s the way from 100 down to 241 and back up to 30 takes
	// about 12, so both ends are reached.
	for (int i = 0; i < 1500; i++) {
		t += 16;
		Frame(t);
		lowest = std::min(lowest, g->helicopter->position.y);
		highest = std::max(highest, g->helicopter->position.y);
		ASSERT_NEAR(g->goal->position.y - g->helicopter->position.y, 64.0f, 0.01f) << "the goal moves along";
	}
	// it turns at the first whole pixel at or past each end
	EXPECT_GE(highest, 241.0f);
	// One step is 30 * 0.016 = 0.48 px, so the helicopter passes either end by less than half a
	// pixel.
	EXPECT_LT(highest, 241.5f);
	EXPECT_LT(lowest, 30.0f);
	EXPECT_GT(lowest, 29.5f);
}

TEST_F(BearShoot, TheClockRunsOutOnceAndContinueGivesAMinuteMore) {
	kaGameBearShootWindow *g = Start();
	// The first frame leaves 0.004 seconds, which already prints as 0.0 though the game is not
	// over. The second takes the clock below zero, where it is held at 0, and the third shows that
	// GameOver is not sent again.
	g->timeRemaining = 0.02f;
	Frame(1016);
	EXPECT_EQ(State("time_remaining"), "0.0");
	Frame(1032);
	Frame(1048);
	EXPECT_EQ(gui.Count("GameOver"), 1);
	EXPECT_EQ(g->timeRemaining, 0.0f);
	EXPECT_EQ(State("time_remaining"), "0.0");

	// The frame that grants the 60 seconds also runs the clock, leaving 59.984, and sets the key
	// back to 0 so that the request counts once.
	g->onContinue = true;
	Frame(1064);
	EXPECT_FALSE(g->gameOver);
	EXPECT_NEAR(g->timeRemaining, 60.0f - 0.016f, 1e-4);
	EXPECT_EQ(State("onContinue"), "0");
}

TEST_F(BearShoot, TheWindIndicatorShowsTheForce) {
	kaGameBearShootWindow *g = LoadGame("onNewGame 1");
	int negative = 0, positive = 0;
	for (int t = 1000; t < 1000 + 40 * 16; t += 16) {
		// An update time in the past makes this frame draw a new wind, so the loop checks 40
		// draws.
		g->windUpdateTime = 0;
		Frame(t);
		const float f = g->windForce;
		ASSERT_GE(std::fabs(f), 25.0f);
		ASSERT_LE(std::fabs(f), 100.0f);
		const float w = float(int(std::fabs(f)));
		EXPECT_EQ(g->wind->width, w);
		EXPECT_EQ(g->wind->height, 40.0f);
		// Wind to the right starts at 500 and wind to the left ends at 501. A force of -40.7 has
		// the whole width 40 and so starts at 461.
		EXPECT_EQ(g->wind->position.x, f >= 0.0f ? 500.0f : 501.0f - w) << f;
		EXPECT_EQ(g->wind->rotation, f > 0.0f ? 0.0f : 180.0f);
		EXPECT_GE(g->windUpdateTime, t + 7000);
		EXPECT_LT(g->windUpdateTime, t + 12000);
		(f < 0.0f ? negative : positive)++;
	}
	EXPECT_GT(negative, 0);
	EXPECT_GT(positive, 0);
}

TEST_F(BearShoot, ASaveRestoresTheEntitiesAndRolesAndPlaysOnAlike) {
	kaGameBearShootWindow *g = Start();
	Fire(g, 30.0f, 260.0f);
	// The wind's update time is still far off, so this force stays fixed and no random draw can
	// make the two games differ in the frame compared below.
	g->windForce = -40.0f;
	int t = 1000;
	for (int i = 0; i < 20; i++) Frame(t += 16);
	const std::string record = Save(g);
	Frame(t + 16);
	const std::string next = Save(g);

	// Loaded without onNewGame, so a running game in the copy can only come from the record.
	Load("windowDef Desktop { rect 0, 0, 640, 480 gameBearShootDef game { rect 0, 0, 640, 480 } }");
	kaGameBearShootWindow *copy = As<kaGameBearShootWindow>("game");
	Restore(copy, record);
	EXPECT_EQ(Save(copy), record);
	ASSERT_EQ(copy->entities.Num(), 7);
	// The roles are stored as indexes, so after a restore they must point into the copy's own
	// entity list.
	EXPECT_EQ(copy->bear, copy->entities[2]);
	EXPECT_EQ(copy->gunBlast, copy->entities[6]);
	EXPECT_EQ(decls.NameOf(copy->bear->material), "game/bearshoot/bear");
	EXPECT_TRUE(copy->gamerunning);
	Frame(t + 16);
	EXPECT_EQ(Save(copy), next) << "the restored game goes on as the saved one did";
}

TEST_F(BearShoot, ADamagedSaveRecordIsRefusedAndTheGameReset) {
	kaGameBearShootWindow *g = Start();
	const std::string record = Save(g);
	// the six role indexes end the record
	std::string badRole = record;
	// Seven entities have the indexes 0 to 6, so 7 is the first one outside.
	const int big = 7;
	memcpy(&badRole[badRole.size() - 4], &big, 4);
	const std::string truncated = record.substr(0, record.size() / 2);
	std::string hugeCount = record;
	// the entity count follows the window's own record, the booleans and
	// fourteen fields
	kaFile_Memory base("save");
	g->kaWindow::WriteToSaveGame(&base);
	// The sum is 52 bytes past the window's own record and follows the order in which the fields
	// are saved. A field added or resized before the count moves it, and this offset must change
	// too.
	const size_t countAt = size_t(base.Length()) + 8 + 4 * 2 + 1 + 4 * 2 + 2 + 4 + 1 + 4 * 5;
	const int huge = 0x7fffffff;
	memcpy(&hugeCount[countAt], &huge, 4);
	for (const std::string &bad : {badRole, truncated, hugeCount}) {
		TakeLogged();
		Restore(g, bad);
		EXPECT_TRUE(Warned("damaged bear-shoot save record"));
		// A refusal leaves a complete but stopped game, with its seven entities and roles in
		// place. The same window then takes a Frame and the next bad record.
		ASSERT_EQ(g->entities.Num(), 7);
		EXPECT_EQ(g->bear, g->entities[2]);
		EXPECT_FALSE(g->gamerunning);
		Frame(2000);
	}
}

}  // namespace
