// Radio chatter up and down on the HUD, phantom objects shaken and thrown at
// the player in their times, and the shockwave's shell pushing what it
// passes and hurting the player once; each across its save image.
#include <algorithm>
#include <string>
#include <vector>

#include "WorldFixture.h"
#include "support/RecordingGui.h"
#include "vesk/world/Moveable.h"
#include "vesk/world/ScriptedEffects.h"

namespace {

// Each test loads a small map, fires one scripted entity by name and steps the game, then reads
// the outcome from the HUD recorder, the recorder entity, the moveables' velocities or the
// player's health. Effects supplies the entity defs, the boxes, the floor and the HUD, and
// Phantoms and Shockwaves add the lookups for their own entity. Expected times count from
// gameLocal.time as read just before Activate, so no tic may run between the two. The HUD and
// Recorder::shots are static and shared by the loads, so a test that counts events clears them
// after loading.
class Effects : public WorldTest {
protected:
	// one area in the player's sight: what sleeps out of it is awake
	void BeforeStart() override { UseOneAreaWorld(); }
	std::string OwnDefs() const override {
		return "entityDef func_radiochatter { \"spawnclass\" \"kaFuncRadioChatter\" }\n"
			   "entityDef func_phantom_objects { \"spawnclass\" \"kaPhantomObjects\" }\n"
			   "entityDef func_shockwave { \"spawnclass\" \"kaShockwave\" }\n"
			   "entityDef moveable { \"spawnclass\" \"kaMoveable\" }\n"
			   "entityDef damage_wave { \"damage\" \"7\" }\n";
	}
	// Stops at the first tic that reaches or passes the time, so it can overshoot by a part of a
	// tic; a time already reached runs nothing.
	void RunUntil(int time) {
		while (gameLocal.time < time) {
			Tics(1);
		}
	}
	// ToString(0) writes the position without decimals, so callers give whole units.
	static std::string Box(const char *name, const kaVec3 &at) {
		return "\"classname\" \"moveable\" " + BrushEntity(name, std::string("\"nodrop\" \"1\" \"origin\" \"") + at.ToString(0) + "\"",
													   kaVec3(-8, -8, -8), kaVec3(8, 8, 8));
	}
	// a floor under the world's middle
	static std::string Floor() { return BoxBrushText(kaVec3(-1024, -1024, -64), kaVec3(1024, 1024, 0)); }
	// outlives the player, who keeps the pointer to the map's end
	static tavro_test::RecordingGui &Hud() {
		static tavro_test::RecordingGui hud("guis/hud.gui");
		return hud;
	}
};

TEST_F(Effects, TheRadioIndicatorStaysUpItsTimeThenTheTargetsFire) {
	struct Case {
		const char *keys;
		// Milliseconds from the activation to the indicator going down, which is also when the
		// target fires: a "time" of 2 seconds gives 2000.
		int downAfter;
	};
	// a sound (none plays here, of no length) sets the time to its length and a little more
	for (const Case &c : {Case{"", 5000}, Case{"\"time\" \"2\"", 2000}, Case{"\"snd_radiochatter\" \"radio_msg\"", 150}}) {
		LoadWithPlayer({std::string("\"classname\" \"func_radiochatter\" \"name\" \"radio\" \"target\" \"rec\" ") + c.keys,
			"\"classname\" \"recorder\" \"name\" \"rec\"", "\"classname\" \"thing\" \"name\" \"other\""});
		// Whatever the load or the previous case recorded goes here, so the exact comparisons
		// below see this activation alone.
		Hud().namedEvents.clear();
		Recorder::shots.clear();
		Player()->hud = &Hud();
		const int start = gameLocal.time;
		Activate("radio", Named("other"));
		EXPECT_EQ(Hud().namedEvents, std::vector<std::string>{"radioChatterUp"}) << c.keys;
		// The 20 ms of slack are a little more than a tic, so the tic in which the event falls due
		// has run even if it came just after downAfter.
		RunUntil(start + c.downAfter + 20);
		EXPECT_EQ(Hud().namedEvents, (std::vector<std::string>{"radioChatterUp", "radioChatterDown"})) << c.keys;
		ASSERT_EQ(Recorder::shots.size(), 1u) << c.keys;
		// "other" pulled the trigger, but the targets are fired in the player's name.
		EXPECT_EQ(Recorder::shots[0].activator, Player()->GetName());
		EXPECT_NEAR(Recorder::shots[0].time - start, c.downAfter, 17) << c.keys;
	}
	// The radio of the last case is still loaded; its own part of the save is just four bytes.
	const std::string image = SaveImage(Named("radio"));
	EXPECT_EQ(image.size(), 4u);
}

TEST_F(Effects, RadioChatterWithoutAHudToShowItDoesNothing) {
	LoadWithPlayer({"\"classname\" \"func_radiochatter\" \"name\" \"radio\" \"target\" \"rec\" \"time\" \"0.1\"",
		"\"classname\" \"recorder\" \"name\" \"rec\""});
	// Cleared after the load, so a HUD the player may have come with is gone before the trigger.
	Player()->hud = nullptr;
	Activate("radio", nullptr);
	// Twenty tics are over 300 ms, well past the 0.1 second in "time", so an empty recorder means
	// the targets were not fired at all rather than late.
	Tics(20);
	EXPECT_TRUE(Recorder::shots.empty());
}

class Phantoms : public Effects {
protected:
	// The targets are listed in the order a, b, c, which is the order of GetTargetTimes(). A
	// failed ASSERT in here leaves only this helper, and the calling test goes on.
	void LoadPhantoms(const std::string &keys) {
		LoadWithPlayer({"\"classname\" \"func_phantom_objects\" \"name\" \"ph\" \"target\" \"a\" \"target1\" \"b\" "
						"\"target2\" \"c\" " + keys,
			Box("a", kaVec3(200, 0, 16)), Box("b", kaVec3(200, 100, 16)), Box("c", kaVec3(200, -100, 16))},
			Floor());
		Tics(1);
		ASSERT_TRUE(Named("ph") && Named("ph")->IsType(kaPhantomObjects::Type));
		EXPECT_TRUE(Named("ph")->IsHidden());
	}
	static kaPhantomObjects *Ph() { return static_cast<kaPhantomObjects *>(Named("ph")); }
	// The effect thinks only while it has something to do, so the flag tells whether it is
	// running.
	static bool Running() { return (Ph()->thinkFlags & TH_THINK) != 0; }
};

TEST_F(Phantoms, EachObjectIsThrownOnceWithinTheTimeAfterItsShake) {
	LoadPhantoms("\"time\" \"3\" \"shake_time\" \"1\" \"speed\" \"500\"");
	const int start = gameLocal.time;
	Activate("ph", Player());
	ASSERT_TRUE(Running());
	// A copy of the plan, because the entity sets an entry to 0 once its object is thrown.
	const kaList<int> times = Ph()->GetTargetTimes();
	ASSERT_EQ(times.Num(), 3);
	EXPECT_EQ(times[0], start + 1000) << "the first throw follows its shake";
	EXPECT_LT(times[0], times[1]);
	EXPECT_LT(times[1], times[2]);
	EXPECT_LE(times[2], start + 3000) << "the throws spread over the rest of the time";
	// the gaps shrink
	EXPECT_GT(times[1] - times[0], times[2] - times[1]);

	const char *names[] = {"a", "b", "c"};
	for (int i = 0; i < 3; i++) {
		// At 100 ms before its throw the object is inside its one second of shaking: it may
		// jitter, but stays far below the throw's speed of 500.
		RunUntil(times[i] - 100);
		EXPECT_LT(Named(names[i])->GetPhysics()->GetLinearVelocity().Length(), 50.0f) << names[i] << " only shakes";
		// The start of the flight is taken about a tic before the throw, as the aim is judged from
		// there and the object has moved on afterwards.
		RunUntil(times[i] - 17);
		const kaVec3 from = Named(names[i])->GetPhysics()->GetOrigin();
		RunUntil(times[i] + 17);
		kaVec3 v = Named(names[i])->GetPhysics()->GetLinearVelocity();
		EXPECT_NEAR(v.Length(), 500.0f, 50.0f) << names[i];
		kaVec3 toEye = Player()->GetEyePosition() - from;
		toEye.Normalize();
		v.Normalize();
		// Both vectors have unit length, so the product is the cosine of the angle between them;
		// 0.8 allows about 37 degrees for the shake and gravity.
		EXPECT_GT(v * toEye, 0.8f) << names[i] << " flies at the player's eye: " << v.ToString();
		EXPECT_EQ(Ph()->GetTargetTimes()[i], 0) << "done";
	}
	Tics(2);
	EXPECT_FALSE(Running()) << "with every object thrown the effect stops";
}

TEST_F(Phantoms, WithAnEndTimeObjectsAreThrownAgainAfterAPause) {
	LoadPhantoms("\"time\" \"1\" \"shake_time\" \"0.5\" \"end_time\" \"10\" \"min_wait\" \"1\" \"max_wait\" \"2\"");
	const int start = gameLocal.time;
	Activate("ph", Player());
	EXPECT_EQ(Ph()->GetEndTime(), start + 10000);
	const int first = Ph()->GetTargetTimes()[0];
	// Run just past the first throw: with an end time its entry gets a new time instead of 0.
	RunUntil(first + 17);
	const int next = Ph()->GetTargetTimes()[0];
	// The new time lies min_wait to max_wait, 1 to 2 seconds, after the throw. The throw may have
	// come a tic before the present time, hence the 17 ms taken off the lower bound.
	EXPECT_GE(next, gameLocal.time - 17 + 1000);
	EXPECT_LT(next, gameLocal.time + 2000);
	const std::string image = SaveImage(Ph());
	RestoreImage(Ph(), image);
	EXPECT_EQ(SaveImage(Ph()), image);
	RunUntil(start + 10100);
	EXPECT_FALSE(Running()) << "past its end";
}

TEST_F(Phantoms, HiddenObjectsAreSkippedAndASecondTriggerStopsTheEffect) {
	LoadPhantoms("");
	Activate("ph", Player());
	EXPECT_TRUE(Running());
	// No tic runs between the two triggers, so it is the second trigger that stops the effect and
	// not the passing of time.
	Activate("ph", Player());
	EXPECT_FALSE(Running());

	Activate("ph", Player());
	// Hidden after the start, so the running effect has to notice that its objects are gone.
	for (const char *n : {"a", "b", "c"}) {
		Named(n)->Hide();
	}
	Tics(2);
	EXPECT_FALSE(Running()) << "nothing left to throw";
}

class Shockwaves : public Effects {
protected:
	static kaShockwave *Wave() { return static_cast<kaShockwave *>(Named("wave")); }
};

TEST_F(Shockwaves, TheShellPushesWhatItPassesWithinItsBox) {
	struct Case {
		const char *height;
		bool pushedAbove;
	};
	// A height of 0 sets no limit, so the box 116 units over the wave is pushed; with 64 that box
	// is out of reach, while "side" at z 16 is pushed in both cases.
	for (const Case &c : {Case{"0", true}, Case{"64", false}}) {
		// the player stands far off: the moveables near it stay awake
		LoadWithPlayer({std::string("\"classname\" \"func_shockwave\" \"name\" \"wave\" \"origin\" \"500 0 0\" "
									"\"duration\" \"500\" \"endsize\" \"256\" \"magnitude\" \"10000\" \"height\" \"") +
							   c.height + "\"",
			Box("side", kaVec3(600, 0, 16)), Box("above", kaVec3(500, 0, 116))}, Floor());
		Tics(1);
		Activate("wave", nullptr);
		EXPECT_TRUE(Wave()->IsActive());
		// About a third of a second of the half second duration: the shell has passed the boxes
		// 100 and 116 units away. The next 20 tics take it beyond its end.
		Tics(20);
		EXPECT_GT(Named("side")->GetPhysics()->GetLinearVelocity().x, 1.0f) << c.height;
		const float up = Named("above")->GetPhysics()->GetLinearVelocity().z;
		EXPECT_EQ(up > 0.0f, c.pushedAbove) << c.height << ": " << up;
		Tics(20);
		EXPECT_FALSE(Wave()->IsActive()) << "one expansion per activation";
	}
	// activated again, the shell starts from the middle and pushes again
	Tics(60);
	// The map is still that of the last case, with height 64, and "side" is within it.
	Activate("wave", nullptr);
	EXPECT_EQ(Wave()->GetCurrentSize(), 0.0f);
	const std::string image = SaveImage(Wave());
	RestoreImage(Wave(), image);
	EXPECT_EQ(SaveImage(Wave()), image);
	// The highest upward speed over the tics is kept, since gravity takes the lift away again.
	float lift = 0.0f;
	for (int i = 0; i < 30; i++) {
		Tics(1);
		lift = std::max(lift, Named("side")->GetPhysics()->GetLinearVelocity().z);
	}
	EXPECT_GT(lift, 1.0f);
}

TEST_F(Shockwaves, ThePlayerIsHurtOncePerActivationAndOnlyWithADamage) {
	struct Case {
		const char *keys;
		bool hurt;
	};
	// the shell's hurting part is wide: many tics find the player in it
	for (const Case &c : {Case{"\"def_player_damage\" \"damage_wave\" \"player_damage_size\" \"200\"", true},
			 Case{"", false}}) {
		LoadWithPlayer({std::string("\"classname\" \"func_shockwave\" \"name\" \"wave\" \"origin\" \"100 0 0\" ") +
							c.keys},
			Floor());
		Tics(1);
		// what one hit of the damage takes
		int health = Player()->health;
		// One direct hit measures the cost, so the test does not rely on how Damage turns the
		// def's 7 into lost health.
		Player()->Damage(nullptr, nullptr, kaVec3(1, 0, 0), "damage_wave", 1.0f, -1);
		const int hit = c.hurt ? health - Player()->health : 0;
		ASSERT_TRUE(!c.hurt || hit > 0);
		// Read again after the measuring hit, which would otherwise be counted as the wave's.
		health = Player()->health;
		Activate("wave", nullptr);
		Tics(70);
		// An exact match: a second hit by the same shell would take twice as much.
		EXPECT_EQ(health - Player()->health, hit) << c.keys;
	}
}

}  // namespace
