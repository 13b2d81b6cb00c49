// The movers: the three stages of a scripted move and their split, the
// rotation targets, script waits that end with the move; the two-position
// team that opens as one and reverses in place; the door that opens by
// touch, waits and closes its portal, its locks and its blocked reversal,
// the spectator it lets through and the multiplayer shot that opens it;
// the platform; the rotater, bobber, pendulum and riser.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "WorldFixture.h"
#include "vesk/script/Thread.h"
#include "vesk/weapons/Projectile.h"
#include "vesk/world/Mover.h"

namespace {

class Movers : public WorldTest {
protected:
	std::string MainScript() const override {
		return "scriptEvent void moveToPos(vector pos);\n"
			   "scriptEvent void waitFor(entity e);\n"
			   "scriptEvent entity getEntity(string name);\n"
			   "float done;\n"
			   "void go() { entity m = sys.getEntity(\"m\"); m.moveToPos('64 0 0'); sys.waitFor(m); done = 1; }\n";
	}
	float Done() {
		const kaVarDef *def = gameLocal.program.GetDef(nullptr, "done", &def_namespace);
		float v = -1.0f;
		if (def) {
			memcpy(&v, def->value.bytePtr, sizeof v);
		}
		return v;
	}
	static kaMover *Mover(const char *name = "m") { return static_cast<kaMover *>(Named(name)); }
	static kaDoor *Door(const char *name) { return static_cast<kaDoor *>(Named(name)); }
	static void Send(kaEntity *ent, const char *event, const kaEventArg &a) {
		ent->ProcessEvent(kaEventDef::FindEvent(event), a);
	}
	static void Send(kaEntity *ent, const char *event, const kaEventArg &a, const kaEventArg &b) {
		ent->ProcessEvent(kaEventDef::FindEvent(event), a, b);
	}
	void RunFor(int ms) {
		const int end = gameLocal.time + ms;
		while (gameLocal.time < end) {
			Tics(1);
		}
	}
	// A mover "m" of a 16-unit box at the origin.
	void LoadMover(const std::string &keys) {
		ASSERT_EQ(Load({"\"classname\" \"func_mover\" " +
						BrushEntity("m", keys, kaVec3(-8, -8, -8), kaVec3(8, 8, 8))}),
			"");
	}
};

TEST_F(Movers, AMoveSplitsIntoSnappedStagesAndLandsOnItsTarget) {
	struct Case {
		const char *keys;
		kaVec3 to;
		int travel, accel, linear, decel;
	};
	const Case cases[] = {
		// the ramps alone cover more than the distance: all ramp
		{"\"move_speed\" \"100\" \"accel_time\" \"0.48\" \"decel_time\" \"0.48\"", kaVec3(25, 0, 0), 960, 480, 0, 480},
		// the ramps longer than the travel time share it in proportion
		{"\"move_time\" \"0.96\" \"accel_time\" \"0.8\" \"decel_time\" \"0.8\"", kaVec3(0, 0, 40), 960, 480, 0, 480},
		// a 1000 ms travel rises to the next physics frame
		{"\"move_time\" \"1\"", kaVec3(0, 30, 0), 1008, 0, 1008, 0},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.keys);
		LoadMover(c.keys);
		kaMover *m = Mover();
		m->MoveToPos(c.to);
		EXPECT_EQ(m->GetTravelTime(), c.travel);
		EXPECT_EQ(m->TransStages().accelMs, c.accel);
		EXPECT_EQ(m->TransStages().linearMs, c.linear);
		EXPECT_EQ(m->TransStages().decelMs, c.decel);
		const float full = 1000.0f / (float(c.travel) - 0.5f * float(c.accel + c.decel));
		EXPECT_TRUE(m->GetOriginDelta().Compare(c.to * full, 0.01f));
		RunFor(c.travel / 2);
		EXPECT_FALSE(m->GetPhysics()->GetOrigin().Compare(c.to, 0.5f)) << "still on the way";
		RunFor(c.travel / 2 + 100);
		EXPECT_TRUE(m->GetPhysics()->GetOrigin().Compare(c.to, 0.001f)) << m->GetPhysics()->GetOrigin().ToString();
		EXPECT_EQ(m->GetPendingCommand(), CMD_NONE);
		game->MapShutdown();
	}
}

TEST_F(Movers, AMoveToWhereItIsEndsAtOnce) {
	LoadMover("");
	Mover()->MoveToPos(vec3_origin);
	EXPECT_EQ(Mover()->GetPendingCommand(), CMD_NONE);
}

TEST_F(Movers, RotationsUpAndDownGoTheLongWayRoundAndHaltThere) {
	LoadMover("\"angle\" \"20\" \"move_time\" \"0.5\"");
	Send(Mover(), "rotateUpTo", 1, 10.0f);
	EXPECT_FLOAT_EQ(Mover()->GetTargetAngles().yaw, 370.0f);
	RunFor(700);
	kaAngles ang;
	Mover()->Physics().GetLocalAngles(ang);
	EXPECT_NEAR(ang.yaw, 10.0f, 0.01f) << "normalised at the end";
	EXPECT_EQ(Mover()->Physics().GetAngularExtrapolationType(), EXTRAPOLATION_NONE);
	Send(Mover(), "rotateDownTo", 1, 30.0f);
	EXPECT_FLOAT_EQ(Mover()->GetTargetAngles().yaw, -330.0f);
}

TEST_F(Movers, ASpinWithoutDecelerationNeverEnds) {
	LoadMover("\"move_time\" \"0.5\"");
	Mover()->ProcessEvent(kaEventDef::FindEvent("rotate"), kaVec3(0, 90, 0));
	RunFor(2000);
	kaAngles ang;
	Mover()->Physics().GetLocalAngles(ang);
	// 90 degrees a second on past the half second's target, to the tic
	EXPECT_NEAR(ang.yaw, 180.0f, 6.0f);
	EXPECT_EQ(Mover()->GetPendingCommand(), CMD_ROTATE) << "never reported done";
}

TEST_F(Movers, AScriptWaitingForAMoveGoesOnWhenItEnds) {
	LoadMover("\"move_time\" \"0.5\"");
	kaThread *thread = new kaThread(gameLocal.program.FindFunction("go"));
	thread->DelayedStart(0);
	RunFor(300);
	EXPECT_EQ(Done(), 0.0f);
	RunFor(400);
	EXPECT_EQ(Done(), 1.0f);
	EXPECT_TRUE(Mover()->GetPhysics()->GetOrigin().Compare(kaVec3(64, 0, 0), 0.001f));
}

// ---------------------------------------------------------------- doors

class Doors : public Movers {
protected:
	// A door "d" along x, opening along +x, with the keys; a player. Its
	// brush is 62 wide: the clip's one-unit margin on each side makes its
	// absolute bounds 64 wide.
	void LoadDoor(const std::string &keys, const std::vector<std::string> &more = {}, bool withPlayer = false) {
		std::vector<std::string> ents = {"\"classname\" \"func_door\" " +
											 BrushEntity("d", keys, kaVec3(101, -32, 0), kaVec3(163, 32, 8)),
			"\"classname\" \"thing\" \"name\" \"other\""};
		ents.insert(ents.end(), more.begin(), more.end());
		if (withPlayer) {
			LoadWithPlayer(ents);
		} else {
			ASSERT_EQ(Load(ents), "");
		}
		Tics(1);
	}
	static kaEntity *Other() { return Named("other"); }
	static trace_t TriggerTrace(const kaDoor *door) {
		trace_t trace = {};
		trace.contact.id = door->TouchTrigger() ? door->TouchTrigger()->GetId() : -1;
		return trace;
	}
	static void TouchDoor(const char *name, kaEntity *by) {
		trace_t trace = TriggerTrace(Door(name));
		Door(name)->ProcessEvent(&EV_Touch, by, &trace);
	}
	static float X(const char *name) { return Named(name)->GetPhysics()->GetOrigin().x; }
};

TEST_F(Doors, ATouchOpensTheLipShortOfItsWidthWaitsAndCloses) {
	LoadDoor("\"angle\" \"0\"");
	kaDoor *d = Door("d");
	ASSERT_NE(d->TouchTrigger(), nullptr);
	EXPECT_FLOAT_EQ(d->GetPosition2().x - d->GetPosition1().x, 56.0f);
	EXPECT_EQ(d->GetTravelMs(), 144) << "140 ms raised to the frame";
	TouchDoor("d", Other());
	EXPECT_EQ(d->GetMoverState(), BIN_1TO2);
	RunFor(200);
	EXPECT_EQ(d->GetMoverState(), BIN_POS2);
	EXPECT_FLOAT_EQ(X("d") - d->GetPosition1().x, 56.0f);
	RunFor(2700);
	EXPECT_EQ(d->GetMoverState(), BIN_POS2) << "waits 3 seconds";
	RunFor(500);
	EXPECT_EQ(d->GetMoverState(), BIN_POS1);
	EXPECT_FLOAT_EQ(X("d"), d->GetPosition1().x);
}

TEST_F(Doors, ATeamOpensAsOneAndAUseHalfWayReversesInPlace) {
	LoadDoor("\"angle\" \"0\" \"team\" \"pair\" \"time\" \"1\"",
		{"\"classname\" \"func_door\" " +
			BrushEntity("e", "\"angle\" \"180\" \"team\" \"pair\" \"time\" \"1\"", kaVec3(37, -32, 0), kaVec3(99, 32, 8))});
	kaDoor *d = Door("d");
	kaDoor *e = Door("e");
	EXPECT_EQ(e->GetMoveMaster(), d);
	EXPECT_EQ(e->TouchTrigger(), nullptr) << "the master holds the trigger";
	const float d1 = X("d"), e1 = X("e");
	TouchDoor("d", Other());
	EXPECT_EQ(e->GetMoverState(), BIN_1TO2) << "same frame";
	RunFor(400);
	const float travelled = X("d") - d1;
	EXPECT_GT(travelled, 10.0f);
	EXPECT_NEAR(e1 - X("e"), travelled, 0.01f);
	d->Use_BinaryMover(Other());
	EXPECT_EQ(d->GetMoverState(), BIN_2TO1);
	Tics(1);
	EXPECT_NEAR(X("d") - d1, travelled, 2.0f) << "goes back from where it is";
	RunFor(380);
	EXPECT_EQ(d->GetMoverState(), BIN_POS1);
	EXPECT_EQ(e->GetMoverState(), BIN_POS1);
	EXPECT_FLOAT_EQ(X("e"), e1);
}

// Maps loaded one after another in one process give each door of a team its
// own brush, whatever the maps before held: five of them, each door wider
// than the one before.
TEST_F(Doors, EachMapLoadedGivesTheTeamsDoorsTheirOwnBrushes) {
	for (int map = 0; map < 5; map++) {
		SCOPED_TRACE(map);
		const float w = 40.0f + 8.0f * float(map);
		std::vector<std::string> ents = {"\"classname\" \"func_door\" " +
				BrushEntity("d", "\"angle\" \"0\" \"team\" \"pair\"", kaVec3(0, -32, 0), kaVec3(w, 32, 8)),
			"\"classname\" \"func_door\" " +
				BrushEntity("e", "\"angle\" \"180\" \"team\" \"pair\"", kaVec3(-w, -32, 0), kaVec3(0, 32, 8))};
		ASSERT_EQ(Load(ents), "");
		for (const char *name : {"d", "e"}) {
			const kaBounds b = Door(name)->GetPhysics()->GetBounds();
			EXPECT_NEAR(b[1].x - b[0].x, w, 0.5f) << name;
			EXPECT_NEAR(std::fabs(Door(name)->GetPosition2().x - Door(name)->GetPosition1().x), w - 6.0f, 0.5f)
				<< name << ": the travel follows the width";
		}
		game->MapShutdown();
	}
}

TEST_F(Doors, LocksIgnoreTouchesAndActivationUnlocks) {
	struct Case {
		int locked;
		moverState_t after;
	};
	for (const Case c : {Case{1, BIN_1TO2}, Case{2, BIN_POS1}}) {
		SCOPED_TRACE(c.locked);
		LoadDoor("\"angle\" \"0\" \"locked\" \"" + std::to_string(c.locked) + "\"");
		TouchDoor("d", Other());
		EXPECT_EQ(Door("d")->GetMoverState(), BIN_POS1);
		Activate("d", Other());
		EXPECT_EQ(Door("d")->IsLocked(), 0);
		EXPECT_EQ(Door("d")->GetMoverState(), c.after);
		game->MapShutdown();
	}
}

TEST_F(Doors, AToggleInTheTeamMeansNoTouchTrigger) {
	LoadDoor("\"angle\" \"0\" \"team\" \"t\"",
		{"\"classname\" \"func_door\" " +
			BrushEntity("e", "\"angle\" \"180\" \"team\" \"t\" \"toggle\" \"1\"", kaVec3(37, -32, 0), kaVec3(99, 32, 8))});
	EXPECT_EQ(Door("d")->TouchTrigger(), nullptr);
	EXPECT_TRUE(Door("d")->spawnArgs.GetBool("toggle"));
	Activate("d", Other());
	RunFor(300);
	EXPECT_EQ(Door("d")->GetMoverState(), BIN_POS2);
	RunFor(4000);
	EXPECT_EQ(Door("d")->GetMoverState(), BIN_POS2) << "a toggled door stays";
	Activate("d", Other());
	RunFor(300);
	EXPECT_EQ(Door("d")->GetMoverState(), BIN_POS1);
}

TEST_F(Doors, PlayerOnlyDoorsIgnoreOtherToucher) {
	LoadDoor("\"angle\" \"0\" \"player_only\" \"1\"", {}, true);
	TouchDoor("d", Other());
	EXPECT_EQ(Door("d")->GetMoverState(), BIN_POS1);
	TouchDoor("d", Player());
	EXPECT_EQ(Door("d")->GetMoverState(), BIN_1TO2);
}

// A spectator touching a closed door is put through it, half-way to the
// other side of its trigger along the door's thin axis (z, for this flat
// door), at most once a second for that spectator.
TEST_F(Doors, ASpectatorPassesAClosedDoorOnceASecond) {
	LoadDoor("\"angle\" \"0\"", {}, true);
	kaPlayer *player = static_cast<kaPlayer *>(Player());
	// flying, touching no trigger between the passes
	player->noclip = true;
	RunFor(1100);
	kaDoor *d = Door("d");
	const kaBounds trigger = d->TouchTrigger()->GetAbsBounds();
	const kaVec3 centre = trigger.GetCenter();
	// the spectator's collision with the door sends the spectator's touch
	trace_t trace = {};
	trace.endPos = centre + kaVec3(0.0f, 0.0f, 50.0f);
	trace.contact.entityNum = d->entityNumber;
	player->spectating = true;
	player->Collide(trace, vec3_origin);
	player->spectating = false;
	EXPECT_EQ(d->GetMoverState(), BIN_POS1) << "no touch of the trigger";
	EXPECT_FLOAT_EQ(player->GetPhysics()->GetOrigin().z, (centre.z + trigger[0].z) * 0.5f);
	const int passed = gameLocal.time;
	EXPECT_EQ(player->lastSpectateTeleport, passed);
	trace.endPos = centre - kaVec3(0.0f, 0.0f, 50.0f);
	RunFor(500);
	const kaVec3 before = player->GetPhysics()->GetOrigin();
	Send(d, "spectatorTouch", player, &trace);
	EXPECT_EQ(player->GetPhysics()->GetOrigin(), before) << "within the second";
	EXPECT_EQ(player->lastSpectateTeleport, passed);
	RunFor(600);
	Send(d, "spectatorTouch", player, &trace);
	EXPECT_FLOAT_EQ(player->GetPhysics()->GetOrigin().z, (centre.z + trigger[1].z) * 0.5f);
	EXPECT_GT(player->lastSpectateTeleport, passed);
}

class ShotDoors : public Doors {
protected:
	std::string OwnDefs() const override {
		return "entityDef projectile_probe { \"spawnclass\" \"kaProjectile\" \"mins\" \"-1 -1 -1\" "
			   "\"maxs\" \"1 1 1\" }\n";
	}
	// A projectile's hit on the door.
	static void Shoot(kaDoor *door) {
		kaEntity *ent = nullptr;
		gameLocal.SpawnEntityDef(*gameLocal.FindEntityDefDict("projectile_probe", false), &ent);
		ASSERT_TRUE(ent && ent->IsType(kaProjectile::Type));
		trace_t trace = {};
		trace.contact.entityNum = door->entityNumber;
		trace.endPos = door->GetPhysics()->GetOrigin();
		ent->Collide(trace, kaVec3(100.0f, 0.0f, 0.0f));
	}
};

// In multiplayer a shot opens a closed door that opens to a touch; single
// player doors ignore shots.
TEST_F(ShotDoors, AShotOpensAClosedDoorInMultiplayer) {
	LoadDoor("\"angle\" \"0\"", {"\"classname\" \"func_door\" " +
									 BrushEntity("still", "\"angle\" \"0\" \"no_touch\" \"1\"",
										 kaVec3(301, -32, 0), kaVec3(363, 32, 8))});
	Shoot(Door("d"));
	EXPECT_EQ(Door("d")->GetMoverState(), BIN_POS1) << "single player";
	gameLocal.isMultiplayer = true;
	Shoot(Door("still"));
	Shoot(Door("d"));
	gameLocal.isMultiplayer = false;
	EXPECT_EQ(Door("still")->GetMoverState(), BIN_POS1) << "no touch";
	EXPECT_EQ(Door("d")->GetMoverState(), BIN_1TO2);
}

TEST_F(Doors, ABlockedDoorReversesAndACrusherKeepsPushing) {
	for (const bool crusher : {false, true}) {
		SCOPED_TRACE(crusher);
		LoadDoor(std::string("\"angle\" \"0\" \"crusher\" \"") + (crusher ? "1" : "0") + "\"");
		Activate("d", Other());
		RunFor(50);
		Door("d")->ProcessEvent(&EV_TeamBlocked, Door("d"), Other());
		EXPECT_TRUE(Door("d")->IsBlocked());
		EXPECT_EQ(Door("d")->GetMoverState(), crusher ? BIN_1TO2 : BIN_2TO1);
		game->MapShutdown();
	}
}

// ---------------------------------------------------------------- platforms

TEST_F(Doors, APlatformRestsItsHeightLowAndOnlyALivingPlayerSendsItUp) {
	struct Case {
		const char *keys;
		float width, rise, stripWidth;
	};
	// 64 tall: the lip short of it; "height" overrides; a platform narrower
	// than the trigger's margins gets a one-unit strip through its middle
	const Case cases[] = {{"", 128, 56, 62}, {"\"height\" \"100\"", 128, 100, 62}, {"", 40, 56, 1}};
	// all in one map, apart along y
	std::vector<std::string> ents = {"\"classname\" \"thing\" \"name\" \"other\""};
	for (int i = 0; i < 3; i++) {
		const float h = cases[i].width / 2, y = 200.0f * float(i);
		ents.push_back("\"classname\" \"func_plat\" " +
					   BrushEntity("p" + std::to_string(i), cases[i].keys, kaVec3(300 - h, y - h, 0), kaVec3(300 + h, y + h, 64)));
	}
	LoadWithPlayer(ents);
	for (int i = 0; i < 3; i++) {
		const Case &c = cases[i];
		SCOPED_TRACE(i);
		kaPlat *p = static_cast<kaPlat *>(Named(("p" + std::to_string(i)).c_str()));
		EXPECT_NEAR(p->GetPosition2().z - p->GetPosition1().z, c.rise, 0.01f);
		EXPECT_NEAR(p->GetPhysics()->GetOrigin().z, p->GetPosition1().z, 0.01f) << "rests low";
		ASSERT_NE(p->Trigger(), nullptr);
		const kaBounds &t = p->Trigger()->GetBounds();
		EXPECT_NEAR(t[1].x - t[0].x, c.stripWidth, 0.01f);
		trace_t trace = {};
		trace.contact.id = p->Trigger()->GetId();
		p->ProcessEvent(&EV_Touch, Named("other"), &trace);
		EXPECT_EQ(p->GetMoverState(), BIN_POS1) << "not for a thing";
		Player()->health = 0;
		p->ProcessEvent(&EV_Touch, Player(), &trace);
		EXPECT_EQ(p->GetMoverState(), BIN_POS1) << "not for a dead player";
		Player()->health = 100;
		p->ProcessEvent(&EV_Touch, Player(), &trace);
		EXPECT_EQ(p->GetMoverState(), BIN_1TO2);
	}
}

// ---------------------------------------------------------------- periodic movers

class Periodic : public Movers {
protected:
	std::string LoadPeriodic(const std::string &cls, const std::string &keys) {
		// no player to wake it: it must never go dormant
		return Load({"\"classname\" \"" + cls + "\" " +
					 BrushEntity("p", "\"neverdormant\" \"1\" " + keys, kaVec3(-8, -8, -96), kaVec3(8, 8, 8))});
	}
	static kaVec3 Origin() { return Named("p")->GetPhysics()->GetOrigin(); }
	static float Yaw() { return Named("p")->GetPhysics()->GetAxis().ToAngles().yaw; }
};

TEST_F(Periodic, ARotaterSpinsFromSpawnAndEachActivationTogglesIt) {
	ASSERT_EQ(LoadPeriodic("func_rotating", "\"start_on\" \"1\""), "");
	const int start = gameLocal.time;
	RunFor(500);
	EXPECT_NEAR(Yaw(), 0.1f * float(gameLocal.time - start), 2.0f) << "100 degrees a second";
	Activate("p", Named("p"));
	const float stopped = Yaw();
	RunFor(300);
	EXPECT_NEAR(Yaw(), stopped, 0.01f);
	Activate("p", Named("p"));
	RunFor(200);
	EXPECT_GT(Yaw(), stopped + 10.0f) << "on again from where it stood";
}

TEST_F(Periodic, ABobberSwingsItsAmplitudeOverItsPeriod) {
	ASSERT_EQ(LoadPeriodic("func_bobbing", ""), "");
	float lo = 1e9f, hi = -1e9f;
	while (gameLocal.time < 8100) {
		Tics(1);
		lo = std::min(lo, Origin().z);
		hi = std::max(hi, Origin().z);
	}
	// 32 units by 4 seconds by the square root of a half each way
	EXPECT_NEAR(hi, 90.5f, 0.5f);
	EXPECT_NEAR(lo, -90.5f, 0.5f);
}

TEST_F(Periodic, ARiserRisesItsHeightEachSecondOfItsTime) {
	ASSERT_EQ(LoadPeriodic("func_riser", ""), "");
	Activate("p", Named("p"));
	RunFor(4200);
	EXPECT_NEAR(Origin().z, 128.0f, 0.01f);
}

TEST_F(Periodic, APendulumWithoutAFrequencyTakesItFromItsLengthAndABadOneStopsTheLoad) {
	ASSERT_EQ(LoadPeriodic("func_pendulum", ""), "");
	// 96 below the origin (less the clip's margin) under the default gravity
	const float freq = std::sqrt(1066.0f / (3.0f * 97.0f)) / (2.0f * kaMath::PI);
	float hi = 0.0f;
	while (gameLocal.time < int(2000.0f / freq)) {
		Tics(1);
		hi = std::max(hi, Named("p")->GetPhysics()->GetAxis().ToAngles().roll);
	}
	EXPECT_NEAR(hi, 30.0f * std::sqrt(0.5f) / freq, 0.5f);
	game->MapShutdown();
	EXPECT_NE(LoadPeriodic("func_pendulum", "\"freq\" \"0\"").find("Invalid frequency on entity 'p'"), std::string::npos);
}

}  // namespace
