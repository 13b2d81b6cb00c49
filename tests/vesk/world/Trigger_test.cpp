// The triggers: the multiple trigger's re-arm time, delay, spreads, arming,
// touch filters, facing and requirements; the entity-name trigger, the
// timer, the counter, the hurting volume, the touch volume and the
// activator.
#include <cstring>
#include <string>
#include <vector>

#include "WorldFixture.h"
#include "vesk/world/Trigger.h"

namespace {

// Loads small text maps, touches or activates the trigger "t", runs tics and reads what the
// recorder noted in Recorder::shots. The time stands still between tics, so calls made back to
// back share one time stamp, and actions a trigger posts show up only after a tic. The shots are
// static: the set-up empties them but a reload inside a test does not, so a test that loads
// several maps clears them itself or has to count from the old total. RunTo drives the time-based
// checks.
class Triggers : public WorldTest {
protected:
	// A trigger of the class and keys named "t" aimed at the recorder "r",
	// and a thing "other" that is no player.
	void LoadTrigger(const std::string &keys, bool withPlayer = false) {
		// The keys are added last, after the name and target, so they must bring the class name
		// themselves. The recorder and the thing come before the trigger in the map text.
		const std::vector<std::string> ents = {"\"classname\" \"recorder\" \"name\" \"r\"",
			"\"classname\" \"thing\" \"name\" \"other\"", "\"name\" \"t\" \"target\" \"r\" " + keys};
		if (withPlayer) {
			LoadWithPlayer(ents);
		} else {
			// An ASSERT leaves only this helper, not the test that called it: after a failed load
			// the test goes on, and Named("t") may be null there.
			ASSERT_EQ(Load(ents), "");
		}
	}
	// Tics until the game time reaches ms, the thing touching the trigger
	// before each when `touching`.
	void RunTo(int ms, bool touching = false) {
		// Stops at the first tic at or past ms, so the time may overshoot by part of a tic. The
		// touch comes before the tic and so carries the time before it.
		while (gameLocal.time < ms) {
			// A trigger may remove itself while the loop runs, and Touch uses the entity without a
			// null check.
			if (touching && Named("t")) {
				Touch("t", Named("other"));
			}
			Tics(1);
		}
	}
};

TEST_F(Triggers, AThingStandingInsideFiresOncePerWait) {
	LoadTrigger("\"classname\" \"trigger_multiple\" \"anyTouch\" \"1\"");
	const int start = gameLocal.time;
	// With the default wait the shots fall near 0, 500, 1000 and 1500 ms. Even if each gap is the
	// longest allowed, 517 ms, the fourth comes at 1551, inside the 1600, while a fifth could not
	// come before 2000.
	RunTo(start + 1600, true);
	const std::vector<int> times = ShotTimes();
	ASSERT_EQ(times.size(), 4u);
	EXPECT_EQ(times[0], start);
	for (size_t i = 1; i < times.size(); i++) {
		// ready 500 ms later, met on the first tic from then on
		EXPECT_GE(times[i] - times[i - 1], 500);
		EXPECT_LT(times[i] - times[i - 1], 518);
	}
	EXPECT_EQ(Recorder::shots[0].activator, "other");
}

TEST_F(Triggers, ANegativeWaitFiresOnceAndTheTriggerIsGoneAfterTheFrame) {
	LoadTrigger("\"classname\" \"trigger_multiple\" \"anyTouch\" \"1\" \"wait\" \"-1\"");
	Touch("t", Named("other"));
	// No tic lies between the two touches, so the second meets a trigger that is spent but still
	// in the map. It has to be refused by the trigger's own state, not by its removal.
	Touch("t", Named("other"));
	EXPECT_EQ(Recorder::shots.size(), 1u);
	EXPECT_NE(Named("t"), nullptr) << "not removed inside the handler";
	Tics(1);
	EXPECT_EQ(Named("t"), nullptr);
}

TEST_F(Triggers, ADelayedActionFiresExactlyAfterTheDelayAndTheSpreadOnlyBlocks) {
	LoadTrigger("\"classname\" \"trigger_multiple\" \"anyTouch\" \"1\" \"delay\" \"2\" \"random_delay\" \"1\" "
				"\"triggerWithSelf\" \"1\"");
	const int touched = gameLocal.time;
	Touch("t", Named("other"));
	// The loop ends at the first tic from 1980 ms on. With tics of at most 17 ms that is 1996 at
	// the latest, still short of the 2000 ms delay, so any shot here would be early. The touches
	// on the way must not bring the action forward.
	RunTo(touched + 1980, true);
	EXPECT_TRUE(Recorder::shots.empty());
	RunTo(touched + 2100);
	ASSERT_EQ(Recorder::shots.size(), 1u);
	// posted 2000 ms ahead: it runs on the first tic at or after that
	EXPECT_GE(Recorder::shots[0].time, touched + 2000);
	EXPECT_LT(Recorder::shots[0].time, touched + 2017);
	EXPECT_EQ(Recorder::shots[0].activator, "t") << "triggerWithSelf";
}

TEST_F(Triggers, SpreadsAsLongAsTheirTimesAreCorrectedWithAWarning) {
	LoadTrigger("\"classname\" \"trigger_multiple\" \"random\" \"1\" \"wait\" \"0.5\" \"random_delay\" \"3\" "
				"\"delay\" \"2\" \"origin\" \"10 20 30\"");
	EXPECT_NE(logged.find("kaTrigger_Multi 't' at (10 20 30) has random >= wait"), std::string::npos) << logged;
	EXPECT_NE(logged.find("kaTrigger_Multi 't' at (10 20 30) has random_delay >= delay"), std::string::npos);
}

TEST_F(Triggers, TriggerFirstIgnoresTouchesUntilAnActivationArmsIt) {
	LoadTrigger("\"classname\" \"trigger_multiple\" \"anyTouch\" \"1\" \"triggerFirst\" \"1\" "
				"\"toggleTriggerFirst\" \"1\"");
	Touch("t", Named("other"));
	// Three steps: the first touch is dropped, the activation arms the trigger without a shot, and
	// the next touch fires.
	Activate("t", Named("other"));
	EXPECT_TRUE(Recorder::shots.empty()) << "the activation only arms it";
	Touch("t", Named("other"));
	EXPECT_EQ(Recorder::shots.size(), 1u);
	// 600 ms is longer than the default wait of 500, so the re-arm time cannot be what stops the
	// last touch; the toggled flag is.
	RunTo(gameLocal.time + 600);
	Touch("t", Named("other"));
	EXPECT_EQ(Recorder::shots.size(), 1u) << "the firing touch disarmed it again";
}

TEST_F(Triggers, TheTouchFiltersSayWhoMayTouch) {
	struct Case {
		const char *keys;
		// Whether a touch by the player and one by the thing should fire. Both are added to the
		// shot counts below as 0 or 1.
		bool player, other;
	} cases[] = {
		{"", true, false},
		{"\"anyTouch\" \"1\"", true, true},
		{"\"noTouch\" \"1\"", false, false},
		{"\"noClient\" \"1\"", false, true},
	};
	for (const Case &c : cases) {
		// The count builds up over the three tries of a case. For "noClient" it goes 0 after the
		// player's touch, 1 after the thing's and 2 after the activation, which passes the touch
		// filters.
		Recorder::shots.clear();
		LoadTrigger(std::string("\"classname\" \"trigger_multiple\" \"wait\" \"0\" ") + c.keys, true);
		Touch("t", Player());
		EXPECT_EQ(Recorder::shots.size(), size_t(c.player)) << c.keys;
		Tics(1);
		Touch("t", Named("other"));
		EXPECT_EQ(Recorder::shots.size(), size_t(c.player) + c.other) << c.keys;
		Tics(1);
		Activate("t", Named("other"));
		EXPECT_EQ(Recorder::shots.size(), size_t(c.player) + c.other + 1) << "activations always fire";
		// Ends the map so that the next case loads into a fresh one. The tear-down checks the game
		// state and does not shut it down twice.
		game->MapShutdown();
	}
}

TEST_F(Triggers, ASpectatorNeverTouchesAndAFacingTriggerWantsThePlayersEyes) {
	LoadTrigger("\"classname\" \"trigger_multiple\" \"wait\" \"0\" \"facing\" \"1\" \"anyTouch\" \"1\"", true);
	kaPlayer *player = Player();
	struct Case {
		float yaw;
		bool spectating;
		bool fires;
	} cases[] = {{29.0f, false, true}, {-29.0f, false, true}, {31.0f, false, false}, {0.0f, true, false}};
	for (const Case &c : cases) {
		Recorder::shots.clear();
		player->viewAngles = kaAngles(0.0f, c.yaw, 0.0f);
		player->spectating = c.spectating;
		Touch("t", player);
		EXPECT_EQ(Recorder::shots.size(), size_t(c.fires)) << c.yaw;
		Tics(1);
	}
	// The player now looks 90 degrees away, well outside the limit, to show that the view of a
	// player who is not the toucher has no say.
	player->spectating = false;
	player->viewAngles = kaAngles(0.0f, 90.0f, 0.0f);
	Recorder::shots.clear();
	Touch("t", Named("other"));
	EXPECT_EQ(Recorder::shots.size(), 1u) << "what is no player always faces it";
}

TEST_F(Triggers, ARequirementStopsAPlayerWithoutTheItemButNotOthers) {
	LoadTrigger("\"classname\" \"trigger_multiple\" \"anyTouch\" \"1\" \"wait\" \"0\" \"requires\" \"key\"", true);
	Touch("t", Player());
	Activate("t", Player());
	EXPECT_TRUE(Recorder::shots.empty());
	// Still the same tic: the player's two refused tries must not start a wait or use up the
	// trigger, or this touch would not fire.
	Touch("t", Named("other"));
	EXPECT_EQ(Recorder::shots.size(), 1u);
}

TEST_F(Triggers, AnUnknownFunctionWarnsAndTheTargetsStillFire) {
	// The load must still succeed, since LoadTrigger expects no game error; the unknown name may
	// only reach the log.
	LoadTrigger("\"classname\" \"trigger_multiple\" \"call\" \"nowhere\"");
	EXPECT_NE(logged.find("trigger 't' at (0 0 0) calls unknown function 'nowhere'"), std::string::npos) << logged;
	Activate("t", Named("other"));
	EXPECT_EQ(Recorder::shots.size(), 1u);
}

TEST_F(Triggers, TheEntityNameTriggerFiresForItsOneNameExactly) {
	// A missing name is a game error that ends the load, unlike the bad spreads and the unknown
	// function, which only warn.
	EXPECT_EQ(Load({"\"classname\" \"trigger_entityname\" \"name\" \"t\""}),
		"kaTrigger_EntityName 't' at (0 0 0) doesn't have 'entityname' key specified");
	LoadTrigger("\"classname\" \"trigger_entityname\" \"entityname\" \"Other\" \"wait\" \"0\"");
	Touch("t", Named("other"));
	Activate("t", Named("other"));
	EXPECT_TRUE(Recorder::shots.empty()) << "names compare with case";
	// Renames the same entity, so that the letter case of its name is the one thing that differs
	// from the refused tries.
	Named("other")->SetName("Other");
	Touch("t", Named("Other"));
	EXPECT_EQ(Recorder::shots.size(), 1u);
}

// The save images of the multiple and the entity-name triggers: the base's
// function name, the wait, spreads and ready time, then each one's own
// fields; read back, they restore the saved state.
TEST_F(Triggers, TheRearmingTriggersSaveTheirTimingFirstAndReadItBack) {
	const std::string timing =
		"\"wait\" \"2\" \"random\" \"0.5\" \"delay\" \"1\" \"random_delay\" \"0.25\" \"triggerFirst\" \"1\" ";
	const auto layout = [](kaSaveGame &f) {
		// Empty because no "call" key is given. The values carry no tags in the file, so a changed
		// order or type shifts everything read after it.
		f.WriteString("");
		f.WriteFloat(2.0f);
		f.WriteFloat(0.5f);
		f.WriteFloat(1.0f);
		f.WriteFloat(0.25f);
		// The ready time, still 0 because the trigger has not fired yet.
		f.WriteInt(0);
	};
	struct Case {
		std::string keys;
		// The lambdas below capture nothing, so they convert to this plain function pointer.
		void (*rest)(kaSaveGame &);
	};
	const Case cases[] = {
		{"\"classname\" \"trigger_multiple\" \"requires\" \"key_red\" \"removeItem\" \"1\" \"noClient\" \"1\" "
		 "\"triggerWithSelf\" \"1\"",
			[](kaSaveGame &f) {
				f.WriteString("key_red");
				f.WriteInt(1);
				// "noClient" makes the player's touch flag the one false value. Touches by others,
				// "triggerFirst" from the shared timing keys and "triggerWithSelf" are all on.
				f.WriteBool(false);
				f.WriteBool(true);
				f.WriteBool(true);
				f.WriteBool(true);
			}},
		{"\"classname\" \"trigger_entityname\" \"entityname\" \"other\"",
			[](kaSaveGame &f) {
				f.WriteBool(true);
				f.WriteString("other");
			}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.keys);
		LoadTrigger(timing + c.keys);
		std::string expected;
		{
			kaFile_Memory file("expected");
			kaSaveGame f(&file);
			layout(f);
			c.rest(f);
			// The image is binary and holds zero bytes, so its size must come from the file's
			// length, not from a terminator.
			expected.assign(file.GetDataPtr(), size_t(file.Length()));
		}
		const std::string image = SaveImage(Named("t"));
		EXPECT_TRUE(image == expected);
		Activate("t", Named("other"));  // arms it
		Activate("t", Named("other"));  // fires after the delay, blocked meanwhile
		// Arming clears the trigger-first flag and firing moves the ready time, so the image must
		// differ by now; otherwise the restore below would prove nothing.
		EXPECT_FALSE(SaveImage(Named("t")) == image);
		RestoreImage(Named("t"), image);
		EXPECT_TRUE(SaveImage(Named("t")) == image);
		// The action was posted 1 s ahead, and 1500 ms carries the game past it. The event is no
		// part of the entity's image, so restoring the fields does not call it back.
		RunTo(gameLocal.time + 1500);
		EXPECT_EQ(Recorder::shots.size(), 1u) << "the posted action still fires";
		Recorder::shots.clear();
		game->MapShutdown();
	}
}

TEST_F(Triggers, TheCounterFiresOnTheCountsActivation) {
	struct Case {
		const char *keys;
		// The numbers of the activations that fire: a count of 3 with "repeat" starts again after
		// the third and fires on the sixth too. A count of 0 fires at the first activation, and -1
		// does not fire or remove the trigger.
		std::vector<int> firesAfter;  // of six activations
		bool removed;
	} cases[] = {
		{"\"count\" \"3\"", {3}, true},
		{"\"count\" \"3\" \"repeat\" \"1\"", {3, 6}, false},
		{"\"count\" \"0\"", {1}, true},
		{"\"count\" \"-1\"", {}, false},
	};
	for (const Case &c : cases) {
		Recorder::shots.clear();
		LoadTrigger(std::string("\"classname\" \"trigger_count\" ") + c.keys);
		std::vector<int> fires;
		// Without "repeat" the trigger goes away after firing, so the loop must look it up each
		// time and may end before six.
		for (int i = 1; i <= 6 && Named("t"); i++) {
			Activate("t", Named("other"));
			EXPECT_EQ(Recorder::shots.size(), fires.size()) << "the action runs from the event queue";
			Tics(1);
			if (Recorder::shots.size() > fires.size()) {
				fires.push_back(i);
			}
		}
		EXPECT_EQ(fires, c.firesAfter) << c.keys;
		EXPECT_EQ(Named("t") == nullptr, c.removed) << c.keys;
		game->MapShutdown();
	}
}

TEST_F(Triggers, ATimerWithoutKeysWarnsAndOneThatWaitsNegativelyFiresOncePerSwitchOn) {
	// With no keys given the spread is no smaller than the wait, which is enough for the warning.
	LoadTrigger("\"classname\" \"trigger_timer\"");
	EXPECT_NE(logged.find("kaTrigger_Timer 't' at (0 0 0) has random >= wait"), std::string::npos) << logged;
	game->MapShutdown();

	LoadTrigger("\"classname\" \"trigger_timer\" \"wait\" \"-1\" \"delay\" \"0.5\" \"onName\" \"OTHER\"");
	// The filter needs a name to compare, so an activation by nobody leaves the timer off.
	Activate("t", nullptr);
	RunTo(gameLocal.time + 1000);
	EXPECT_TRUE(Recorder::shots.empty()) << "no activator, no switching with a name filter";
	Activate("t", Named("other"));
	const int on = gameLocal.time;
	// 2000 ms leaves ample room for a second shot if the timer repeated; the one expected comes
	// after the 0.5 s delay.
	RunTo(on + 2000);
	ASSERT_EQ(Recorder::shots.size(), 1u) << "names compare without case";
	EXPECT_GE(Recorder::shots[0].time, on + 500);
	EXPECT_EQ(Recorder::shots[0].activator, "t");
	Activate("t", Named("other"));  // off
	RunTo(gameLocal.time + 1000);
	EXPECT_EQ(Recorder::shots.size(), 1u);
	Activate("t", Named("other"));  // on again
	RunTo(gameLocal.time + 1000);
	EXPECT_EQ(Recorder::shots.size(), 2u);
}

TEST_F(Triggers, TheHurtVolumeHitsOneToucherPerDelayAndToggles) {
	LoadTrigger("\"classname\" \"trigger_hurt\"");
	const int start = gameLocal.time;
	// Every hit fires the target, so the recorder counts hits. The default delay is 1 s and the
	// fourth hit would be due at 3000 ms or later, past the 2900 of the loop.
	while (gameLocal.time < start + 2900) {
		Touch("t", Named("other"));
		Touch("t", Named("r"));
		Touch("t", Named("other"));
		Tics(1);
	}
	EXPECT_EQ(Recorder::shots.size(), 3u) << "at 0, 1 and 2 s, one toucher each";
	Activate("t", nullptr);
	// Counted after the switch-off, so that only later touches can change it.
	const size_t hits = Recorder::shots.size();
	RunTo(gameLocal.time + 1500, true);
	EXPECT_EQ(Recorder::shots.size(), hits) << "switched off";
	Activate("t", nullptr);
	// The last hit is over 1500 ms old, so the first touch hits at once, and the 1 s delay keeps
	// the rest of these 100 ms to that single hit.
	RunTo(gameLocal.time + 100, true);
	EXPECT_EQ(Recorder::shots.size(), hits + 1);
}

TEST_F(Triggers, APlayerOnlyHurtVolumeDealsItsDamageToPlayersAlone) {
	LoadTrigger("\"classname\" \"trigger_hurt\" \"playerOnly\" \"1\" \"delay\" \"0\"", true);
	// the whole hit reaches the health: no armour takes a share of it
	Player()->inventory.armor = 0;
	const int health = Player()->health;
	Touch("t", Named("other"));
	// A refused toucher must not fire the targets either.
	EXPECT_TRUE(Recorder::shots.empty());
	Touch("t", Player());
	EXPECT_EQ(Player()->health, health - 5) << "damage_painTrigger";
	ASSERT_EQ(Recorder::shots.size(), 1u);
	EXPECT_EQ(Recorder::shots[0].activator, Player()->GetName());
}

// The fade trigger fades the local player's screen to its colour (opaque
// black by default) over its time, and its targets fire with its activator
// once the fade is complete; without a local player it does nothing.
TEST_F(Triggers, TheFadeTriggerFadesTheScreenThenFiresItsTargets) {
	const struct {
		const char *keys;
		kaVec4 color;
		int ms;
	} cases[] = {
		{"\"fadeColor\" \"1 0 0 0.5\" \"fadeTime\" \"0.25\"", kaVec4(1, 0, 0, 0.5f), 250},
		{"", kaVec4(0, 0, 0, 1), 500},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.keys);
		Recorder::shots.clear();
		LoadTrigger(std::string("\"classname\" \"trigger_fade\" ") + c.keys, true);
		ASSERT_NE(Player(), nullptr);
		const int start = gameLocal.time;
		Activate("t", Player());
		EXPECT_EQ(Player()->playerView.fadeToColor, c.color);
		// The screen fade ends on the client's clock while the targets fire on the game's, so the
		// two are checked against different times.
		EXPECT_EQ(Player()->playerView.fadeEndTime, gameLocal.realClientTime + c.ms);
		RunTo(start + c.ms + 50);
		ASSERT_EQ(Recorder::shots.size(), 1u);
		// Exact to the millisecond, unlike the delay test: 250 and 500 ms after the start must
		// each fall on a tic.
		EXPECT_EQ(Recorder::shots[0].time, start + c.ms);
		EXPECT_EQ(Recorder::shots[0].activator, Player()->GetName());
		game->MapShutdown();
	}
	Recorder::shots.clear();
	LoadTrigger("\"classname\" \"trigger_fade\"");
	Activate("t", Named("other"));
	// Longer than the default fade of 500 ms, so targets posted in spite of the missing player
	// would have shown up.
	RunTo(gameLocal.time + 600);
	EXPECT_TRUE(Recorder::shots.empty());
}

}  // namespace

namespace {

class Volumes : public WorldTest {
protected:
	// Compiled into the main script during the set-up, before a map loads, so that "call"
	// "touched" finds its function.
	std::string MainScript() const override {
		return "float hits;\nvoid touched() { hits = hits + 1; }\n";
	}
	float Hits() {
		// -1 tells a missing script variable from a count of 0. The value is copied out of the raw
		// bytes rather than read through a cast pointer.
		float f = -1.0f;
		if (const kaVarDef *def = gameLocal.program.GetDef(nullptr, "hits", &def_namespace)) {
			memcpy(&f, def->value.bytePtr, sizeof(f));
		}
		return f;
	}
};

// The touch volume runs its function on the player standing in it at every
// tic while it is on; what has no trace model is never reported.
TEST_F(Volumes, TheTouchVolumeCallsItsFunctionForTheBodiesInsideEveryTic) {
	// The player starts at the origin and the thing stands 8 units away, both within the box from
	// -64 to 64. The thing's absence from the shots is therefore not due to its place.
	LoadWithPlayer({"\"classname\" \"recorder\" \"name\" \"r\"", "\"classname\" \"thing\" \"origin\" \"8 0 0\"",
		"\"classname\" \"trigger_touch\" " +
			BrushEntity("t", "\"call\" \"touched\" \"start_on\" \"1\" \"target\" \"r\"", kaVec3(-64, -64, -16),
				kaVec3(64, 64, 128))});
	Tics(10);
	const float hits = Hits();
	// One of the ten tics may pass without a call. Each call also fires the target once, hence the
	// equal counts.
	EXPECT_GE(hits, 9.0f);
	EXPECT_EQ(Recorder::shots.size(), size_t(hits));
	for (const Recorder::Shot &s : Recorder::shots) {
		EXPECT_EQ(s.activator, Player()->GetName());
	}
	Activate("t", nullptr);
	Tics(10);
	EXPECT_LE(Hits(), hits + 1.0f) << "switched off";
}

// The activator touches the trigger it stands in, once without "stay_on".
TEST_F(Volumes, TheActivatorSetsOffTheTriggerItStandsIn) {
	ASSERT_EQ(Load({"\"classname\" \"recorder\" \"name\" \"r\"",
				"\"classname\" \"trigger_multiple\" " +
					BrushEntity("t", "\"noClient\" \"1\" \"wait\" \"0\" \"target\" \"r\"", kaVec3(200, -32, 0),
						kaVec3(264, 32, 64)),
				"\"classname\" \"func_activator\" \"name\" \"a\" \"origin\" \"232 0 32\""}),
		"");
	// With a wait of 0 the trigger would fire again on later touches, so a single shot in five
	// tics shows that the activator stopped by itself, as its cleared think flag confirms.
	Tics(5);
	ASSERT_EQ(Recorder::shots.size(), 1u);
	EXPECT_EQ(Recorder::shots[0].activator, "a");
	EXPECT_FALSE(Named("a")->thinkFlags & TH_THINK);
	Activate("a", nullptr);
	Tics(1);
	EXPECT_EQ(Recorder::shots.size(), 2u) << "switched on again";

	// a disabled trigger is out of the clip world until enabled
	Named("t")->ProcessEvent(&EV_Disable);
	Activate("a", nullptr);
	Tics(3);
	EXPECT_EQ(Recorder::shots.size(), 2u);
	// The activator is not activated again here: having found nothing to touch, it is still
	// trying, and it sets off the trigger on the first tic after the enabling.
	Named("t")->ProcessEvent(&EV_Enable);
	Tics(1);
	EXPECT_EQ(Recorder::shots.size(), 3u);
}

}  // namespace
