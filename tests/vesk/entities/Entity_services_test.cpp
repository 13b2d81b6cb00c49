// The entity's damage path, signals to script threads, activation of
// targets, the command language of entity GUIs and the "curve_" curves.
#include "EntityFixture.h"

namespace {

// The name must match the scriptEvent declared in the fixture's script; that is how tester::again
// reaches Victim::Event_ReArm.
const kaEventDef EV_Test_ReArm("reArm");

}  // namespace

// A recorder that counts its pain and deaths and can set its trigger
// signal again from inside a handler.
class Victim : public Recorder {
public:
	KA_GAME_CLASS(Victim);
	// Pain and Killed write to the same log, so a test sees both which of them was called and in
	// what order, with the damage passed in.
	bool Pain(kaEntity *, kaEntity *, int damage, const kaVec3 &, int) override {
		log.push_back("pain " + std::to_string(damage));
		return true;
	}
	void Killed(kaEntity *, kaEntity *, int damage, const kaVec3 &, int) override {
		log.push_back("killed " + std::to_string(damage));
	}
	void Event_ReArm() {
		// Sets onTrigger, not the handler that is running, so the following signal adds 1 instead
		// of 10 and does not set itself again.
		SetSignal(SIG_TRIGGER, kaThread::CurrentThread(), gameLocal.program.FindFunction("tester::onTrigger"));
	}
};

// Ties the event to its handler. Without this entry a Victim would have no response to the
// script's reArm().
KA_GAME_CLASS_DEFINE(Victim, Recorder)
	KA_GAME_EVENT(EV_Test_ReArm, Victim::Event_ReArm)
KA_GAME_CLASS_END

namespace {

class ServicesTest : public EntityTest {
protected:
	void SetUp() override {
		EntityTest::SetUp();
		// Three amounts for three outcomes: 0 does nothing, 10 hurts an entity with 100 health,
		// and 5000 kills it by far more than it has.
		Add("def/damage.def",
			"entityDef damage_none { \"damage\" \"0\" }\n"
			"entityDef damage_some { \"damage\" \"10\" }\n"
			"entityDef damage_huge { \"damage\" \"5000\" }\n");
		// The handlers add different amounts to r, so its value tells which of them ran and how
		// often.
		Start("scriptEvent void reArm();\n"
			  "object tester { void onTrigger(); void again(); };\n"
			  "void tester::onTrigger() { r = r + 1; }\n"
			  "void tester::again() { r = r + 10; reArm(); }\n");
	}
	// A thread that stays until the test deletes it.
	kaThread *Thread() {
		kaThread *thread = new kaThread();
		thread->ManualDelete();
		threads.emplace_back(thread);
		return thread;
	}
	void TearDown() override {
		// The threads go first, while the game that the base fixture set up is still there.
		threads.clear();
		EntityTest::TearDown();
	}
	std::vector<std::unique_ptr<kaThread>> threads;
};

TEST_F(ServicesTest, DamageTakesTheDeclarationsAmountAndClampsAFatalBlow) {
	Victim *victim = Make<Victim>({{"health", "100"}});
	victim->Damage(nullptr, nullptr, vec3_origin, "damage_some", 1.0f, 0);
	EXPECT_TRUE(victim->log.empty()) << "nothing without takedamage";
	// The blow before this line named a damage of 10, so the missing flag was the one thing that
	// held it off.
	victim->fl.takedamage = true;
	victim->Damage(nullptr, nullptr, vec3_origin, "damage_none", 1.0f, 0);
	EXPECT_TRUE(victim->log.empty()) << "no damage: neither pain nor death";
	victim->Damage(nullptr, nullptr, vec3_origin, "damage_some", 2.0f, 0);
	// 100 - 10 = 90. Had the scale of 2 been applied, 80 would be left.
	EXPECT_EQ(victim->health, 90) << "the base ignores the scale";
	victim->Damage(nullptr, nullptr, vec3_origin, "damage_huge", 1.0f, 0);
	// 90 - 5000 would be -4910, so the health is held at -999. Killed still gets the full 5000, as
	// the log shows.
	EXPECT_EQ(victim->health, -999);
	EXPECT_EQ(victim->log, (std::vector<std::string>{"pain 10", "killed 5000"}));
}

TEST_F(ServicesTest, SignalsRunTheirHandlersOnceAndAHandlerMaySetItsSignalAgain) {
	Victim *ent = Make<Victim>({{"scriptobject", "tester"}});
	const function_t *onTrigger = gameLocal.program.FindFunction("tester::onTrigger");
	const function_t *again = gameLocal.program.FindFunction("tester::again");
	ASSERT_TRUE(onTrigger && again);
	kaThread *thread = Thread();
	ent->SetSignal(SIG_TRIGGER, thread, again);
	ent->Signal(SIG_TRIGGER);
	EXPECT_EQ(GlobalFloat("r"), 10.0f);
	// The signal has to be cleared before its handler runs. Clearing it afterwards would wipe out
	// what the handler has just set.
	EXPECT_TRUE(ent->HasSignal(SIG_TRIGGER)) << "set again by its own handler";
	ent->Signal(SIG_TRIGGER);
	// The second signal runs onTrigger, so r goes from 10 to 11. That handler sets nothing, which
	// leaves the signal empty.
	EXPECT_EQ(GlobalFloat("r"), 11.0f);
	EXPECT_FALSE(ent->HasSignal(SIG_TRIGGER));

	// sixteen threads may wait; a seventeenth is a script error, a new
	// function for a waiting thread is not
	for (int i = 0; i < MAX_SIGNAL_THREADS; i++) {
		// A new thread each time, because an entry belongs to a thread: the same thread again
		// would replace its function and not fill a place.
		ent->SetSignal(SIG_BLOCKED, Thread(), onTrigger);
	}
	// threads[0] is the thread made at the top, so threads[1] is the first one from the loop. It
	// already waits, and with all places taken its function is exchanged without needing another.
	ent->SetSignal(SIG_BLOCKED, threads[1].get(), again);
	const std::string error = GameError([&] { ent->SetSignal(SIG_BLOCKED, Thread(), onTrigger); });
	EXPECT_NE(error.find("Exceeded maximum number of signals per object"), std::string::npos) << error;

	// One number below the range and one above it. The cast is needed because the enum has no
	// names for them.
	for (int bad : {-1, 10}) {
		EXPECT_EQ(GameError([&] { ent->SignalEvent(thread, signalNum_t(bad)); }), "Signal out of range");
		EXPECT_EQ(GameError([&] { ent->ClearSignal(thread, signalNum_t(bad)); }), "Signal out of range");
	}
}

TEST_F(ServicesTest, ActivationCyclesBetweenEntitiesAreBounded) {
	Recorder *a = Make({{"name", "a"}, {"target", "b"}});
	Recorder *b = Make({{"name", "b"}, {"target", "a"}});
	// A spawned before B existed, so its target has to be looked up again. B found A at its own
	// spawn.
	a->FindTargets();
	a->passOn = b->passOn = true;
	// With passOn set, each recorder activates its targets when it is activated itself, so A and B
	// would call each other without end. B hears one activation for each of A's 16 nested runs,
	// and the next run is stopped.
	a->ActivateTargets(a);
	EXPECT_TRUE(Printed("activates its targets more than 16 times inside itself; stopping"));
	EXPECT_EQ(b->log.size(), 16u);
	EXPECT_EQ(b->log[0], "activate a");
}

TEST_F(ServicesTest, GuiCommandsActivatePrintCloseAndCheckTheirArguments) {
	Recorder *player = Make({{"name", "player"}});
	Recorder *panel = Make({{"name", "panel"}, {"target", "door"}});
	Recorder *door = Make({{"name", "door"}});
	Recorder *lift = Make({{"name", "lift"}});
	// The door was made after the panel, so the panel's target can be found only now.
	panel->FindTargets();

	// Without an argument the command activates the panel's targets at once, with the player as
	// activator. The result is false because nothing asked for the GUI to close.
	EXPECT_FALSE(player->HandleGuiCommands(panel, "activate;"));
	EXPECT_EQ(door->log, (std::vector<std::string>{"activate player"}));
	EXPECT_EQ(panel->GetRenderEntity()->shaderParms[7], 1.0f);

	// With a name, that entity is activated by an event and the panel's targets are left alone, so
	// the door's log still has one entry below.
	player->HandleGuiCommands(panel, "activate lift");
	EXPECT_TRUE(lift->log.empty()) << "posted, not run at once";
	kaEvent::ServiceEvents();
	EXPECT_EQ(lift->log, (std::vector<std::string>{"activate player"}));
	EXPECT_EQ(door->log.size(), 1u);

	// The result is true because of the close. Print puts its arguments together without a space,
	// so "a b" comes out as "ab".
	EXPECT_TRUE(player->HandleGuiCommands(panel, "print a b; close"));
	EXPECT_TRUE(Printed("ent gui 0x20 'player': ab\n"));
	// A bad index is reported and skipped, and the commands after it still run.
	player->HandleGuiCommands(panel, "setshaderparm 12 1; setshaderparm 4 0.5");
	EXPECT_TRUE(Printed("shader parm index (12) out of range"));
	EXPECT_EQ(panel->GetRenderEntity()->shaderParms[4], 0.5f);
	// A scope without a function name is a format error that names the panel, while a well-formed
	// but unknown function is a lookup error that names the function.
	EXPECT_EQ(GameFailure([&] { player->HandleGuiCommands(panel, "runScript a::"); }),
		tavro_test::Failure(ERR_GAME, CAUSE_BAD_FORMAT, "'panel'"));
	EXPECT_EQ(GameFailure([&] { player->HandleGuiCommands(panel, "runScript nothing"); }),
		tavro_test::Failure(ERR_GAME, CAUSE_NOT_FOUND, "'nothing'"));
	// Unknown commands are passed over, and "close2" does not count as "close". Without a GUI
	// entity even a real close gives false.
	EXPECT_FALSE(player->HandleGuiCommands(panel, "frobnicate; close2"));
	EXPECT_FALSE(player->HandleGuiCommands(nullptr, "close"));
}

TEST_F(ServicesTest, CurveKeysGiveTheirKindOfSplineWithPointsEveryHundredMilliseconds) {
	// The value is a count followed by that many points of three numbers. Points are 100
	// milliseconds apart from 0, so the one with index 2 is at 200.
	Recorder *mover = Make({{"curve_CatmullRomSpline", "3 ( 0 0 0 1 0 0 2 0 0 )"}});
	std::unique_ptr<kaCurve_Spline<kaVec3>> spline(mover->GetSpline());
	ASSERT_NE(spline, nullptr);
	EXPECT_NE(dynamic_cast<kaCurve_CatmullRomSpline<kaVec3> *>(spline.get()), nullptr);
	ASSERT_EQ(spline->GetNumValues(), 3);
	EXPECT_EQ(spline->GetTime(2), 200.0f);
	EXPECT_EQ(spline->GetValue(1), kaVec3(1, 0, 0));
	EXPECT_EQ(Make()->GetSpline(), nullptr);

	// a count the text cannot hold reads no points
	std::unique_ptr<kaCurve_Spline<kaVec3>> huge(Make({{"curve_nubs", "99999999 ( 0 0 0 )"}})->GetSpline());
	// The text holds one point against a count of 99999999. The curve is still made, but empty, so
	// a caller gets a spline without values and not a null pointer.
	ASSERT_NE(huge, nullptr);
	EXPECT_EQ(huge->GetNumValues(), 0);
}

}  // namespace
