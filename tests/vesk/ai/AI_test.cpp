// The monster in the sample game's box room: spawning from its entityDef
// with its script links, the navigation data it picks, its move kinds,
// stopping, cinematics, listMonsters, path and trajectory prediction, the
// move record and the out-of-range search.
#include <cmath>
#include <cstring>
#include <string>

#include "MonsterFixture.h"
#include "vesk/ai/AAS_local.h"
#include "vesk/ai/AI.h"
#include "framework/decl/DeclManager.h"
#include "framework/services/sound.h"
#include "vesk/ai/AICVars.h"
#include "vesk/game/SampleMapFixture.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/script/Thread.h"

namespace {

// Spawn keys that decide the talk state, the contents and whether the
// monster starts hidden.
TEST_F(MonsterInBox, SpawnKeysSetTalkStateContentsAndHiding) {
	const struct {
		std::initializer_list<std::pair<const char *, const char *>> keys;
		talkState_t talk;
		int contents;
		bool hidden;
	} cases[] = {
		{ {}, TALK_NEVER, CONTENTS_BODY, false },
		{ { { "npc_name", "" } }, TALK_BUSY, CONTENTS_BODY, false },
		{ { { "npc_name", "Ola" }, { "talks", "1" } }, TALK_OK, CONTENTS_BODY, false },
		{ { { "use_combat_bbox", "1" } }, TALK_NEVER, CONTENTS_BODY | CONTENTS_SOLID, false },
		{ { { "big_monster", "1" } }, TALK_NEVER, 0, false },
		{ { { "trigger_anim", "run" } }, TALK_NEVER, CONTENTS_BODY, false },
		{ { { "trigger_anim", "1" } }, TALK_NEVER, 0, true },
		{ { { "hide", "1" } }, TALK_NEVER, 0, true },
	};
	int n = 0;
	for (const auto &c : cases) {
		kaAI *monster = Spawn(c.keys);
		ASSERT_NE(monster, nullptr) << n;
		EXPECT_EQ(monster->TalkState(), c.talk) << n;
		EXPECT_EQ(monster->MonsterPhysics().GetContents(), c.contents) << n;
		EXPECT_EQ(monster->IsHidden(), c.hidden) << n;
		EXPECT_EQ(monster->Move().moveStatus, MOVE_STATUS_DONE) << n;
		EXPECT_TRUE(monster->AllowMove()) << n;
		delete monster;
		n++;
	}
}

TEST_F(MonsterInBox, ACinematicMonsterSpawnsHiddenWithoutGravity) {
	kaAI *plain = Spawn();
	EXPECT_EQ(plain->MonsterPhysics().GetGravity(), kaVec3(0, 0, -1066));
	kaAI *cine = Spawn({ { "num_cinematics", "1" } });
	EXPECT_TRUE(cine->IsHidden());
	EXPECT_EQ(cine->MonsterPhysics().GetGravity(), vec3_origin);
}

// Without health, without navigation data, and with navigation data too
// small for the monster.
TEST_F(MonsterInBox, SpawnWarnsAndRefusesWithItsMessages) {
	size_t start = logged.size();
	kaAI *monster = Spawn({ { "health", "0" }, { "name", "m1" } });
	EXPECT_EQ(monster->health, 1);
	EXPECT_NE(logged.find("entity 'm1' doesn't have health set", start), std::string::npos) << logged;
	EXPECT_NE(logged.find("WARNING: m1 has no AAS file\n", start), std::string::npos) << logged;
	EXPECT_EQ(monster->GetAASObject(), nullptr);

	AddAAS("aas_small", kaBounds(kaVec3(-8, -8, 0), kaVec3(8, 8, 64)));
	std::string err;
	Spawn({ { "use_aas", "aas_small" }, { "name", "m2" } }, &err);
	EXPECT_NE(err.find("m2 cannot use use_aas aas_small"), std::string::npos) << err;
	RemoveAAS();

	AddAAS("aas_fits", kaBounds(kaVec3(-16, -16, 0), kaVec3(16, 16, 72)));
	kaAI *fits = Spawn({ { "use_aas", "aas_fits" } });
	EXPECT_EQ(fits->GetAASObject(), aas);
	EXPECT_EQ(fits->MonsterPhysics().GetMaxStepHeight(), aas->GetSettings()->maxStepHeight);
}

// A monster whose model declaration is missing is named in a warning and
// spawns all the same.
TEST_F(MonsterInBox, AMonsterWithoutItsModelDeclarationIsNamedInAWarning) {
	const size_t start = logged.size();
	kaAI *monster = Spawn({{"model", "actor_nosuchmodel"}, {"name", "m3"}});
	ASSERT_NE(monster, nullptr);
	EXPECT_NE(logged.find("monster 'm3' (monster_case): model declaration 'actor_nosuchmodel' not found", start),
		std::string::npos) << logged;
	const size_t quiet = logged.size();
	Spawn({{"name", "m4"}});
	EXPECT_EQ(logged.find("model declaration", quiet), std::string::npos) << "a monster with its model";
	Tics(3);
	EXPECT_GT(monster->health, 0) << "the game goes on with it";
}

// Look joints count with a share of pitch or yaw; unknown joints warn, as
// does a missing focus joint; the projectile is measured from a temporary one.
TEST_F(MonsterInBox, SpawnReadsJointsAndMeasuresTheProjectile) {
	LoadOnce();
	const size_t start = logged.size();
	const int before = EntityCount();
	kaAI *monster = Spawn({ { "name", "m" },
		{ "look_joint head", "10 20 5" },
		{ "look_joint chest", "0 0 30" },
		{ "look_joint nowhere", "5 5 0" },
		{ "bone_focus", "nope" },
		{ "def_projectile", "projectile_test" } });
	ASSERT_EQ(monster->LookJoints().Num(), 1);
	EXPECT_EQ(monster->LookJoints()[0], monster->GetAnimator()->GetJointHandle("head"));
	EXPECT_EQ(monster->LookJointAngles()[0], kaAngles(10, 20, 0));
	EXPECT_NE(logged.find("Unknown look_joint 'nowhere' on entity m", start), std::string::npos) << logged;
	EXPECT_NE(logged.find("Joint 'nope' not found on 'm'", start), std::string::npos) << logged;
	EXPECT_EQ(monster->FocusJoint(), kaActor::NO_JOINT);
	EXPECT_FLOAT_EQ(monster->ProjectileSpeed(), 2000.0f);
	EXPECT_FLOAT_EQ(monster->ProjectileRadius(), kaBounds(kaVec3(-1, -1, -1), kaVec3(1, 1, 1)).GetRadius());
	EXPECT_EQ(EntityCount(), before + 1);  // the temporary projectile is gone
}

// Chatter waits between its minimum and maximum; a hidden monster has none.
TEST_F(MonsterInBox, ChatterIsChosenForAMonsterInView) {
	LoadOnce();
	const int now = gameLocal.time;
	kaAI *talker = Spawn({ { "snd_chatter", "player/footstep" }, { "chatter_min", "2" }, { "chatter_max", "3" } });
	EXPECT_NE(talker->ChatSound(), nullptr);
	EXPECT_GE(talker->ChatTime(), now + 2000);
	EXPECT_LT(talker->ChatTime(), now + 3000);
	kaAI *hidden = Spawn({ { "snd_chatter", "player/footstep" }, { "hide", "1" } });
	EXPECT_EQ(hidden->ChatSound(), nullptr);
	kaAI *quiet = Spawn({ { "snd_chatter", "player/footstep" }, { "no_idle_chatter", "1" } });
	EXPECT_EQ(quiet->ChatSound(), nullptr);

	// without a pause every tic chatters, and a chatter sets the next time;
	// a dead monster keeps its time
	kaAI *chatty = Spawn({ { "snd_chatter", "player/footstep" }, { "chatter_min", "0" }, { "chatter_max", "0" } });
	Tics(1);
	EXPECT_EQ(chatty->ChatTime(), gameLocal.time);
	*reinterpret_cast<int *>(chatty->scriptObject.GetVariable("AI_DEAD", ev_boolean)) = 1;
	const int lastChat = chatty->ChatTime();
	Tics(2);
	EXPECT_EQ(chatty->ChatTime(), lastChat);
}

TEST_F(MonsterInBox, AScriptObjectWithoutAFieldFailsTheSpawnNamingTheFirstMissing) {
	const struct {
		const char *object;
		const char *field;
	} cases[] = {
		{ "monster_nopushed", "AI_PUSHED" },
		{ "monster_noroute", "AI_DEST_UNREACHABLE" },
	};
	for (const auto &c : cases) {
		std::string err;
		Spawn({ { "scriptobject", c.object } }, &err);
		EXPECT_NE(err.find(std::string("Missing '") + c.field + "' field in script object '" + c.object + "'"),
			std::string::npos)
			<< err;
	}
}

TEST_F(MonsterInBox, MonstersAreRemovedWhenSwitchedOff) {
	LoadOnce();
	g_monsters.SetBool(false);
	kaAI *monster = Spawn({ { "name", "gone" } });
	g_monsters.SetBool(true);
	ASSERT_NE(monster, nullptr);
	Tics(1);
	EXPECT_EQ(gameLocal.FindEntity("gone"), nullptr);
}

TEST_F(MonsterInBox, ListMonstersPrintsEachMonster) {
	LoadOnce();
	EXPECT_EQ(Run("listMonsters"), " Num  EntityDef            Name\n"
								   "------------------------------------------------\n"
								   "...0 monsters\n");
	kaAI *monster = Spawn({ { "name", "m" } });
	const std::string line = va("%4i: %-20s %-20s %s  move: %d\n", monster->entityNumber, "monster_case", "m",
		"NULL state", 1);
	const std::string out = Run("listMonsters");
	EXPECT_NE(out.find(line), std::string::npos) << out;
	EXPECT_NE(out.find("...1 monsters\n"), std::string::npos) << out;
}

// A timed slide past its end lands on the destination; sliding without a
// fly speed keeps only the vertical velocity; a stop keeps the obstacle.
TEST_F(MonsterInBox, MoveKindsFollowTheMoveRecord) {
	kaAI *monster = Spawn();
	Tics(1);
	kaMoveState &move = monster->Move();
	move.moveType = MOVETYPE_ANIM;
	move.moveCommand = MOVE_SLIDE_TO_POSITION;
	move.moveStatus = MOVE_STATUS_MOVING;
	move.destination = kaVec3(40, 20, 0);
	move.direction = kaVec3(100, 50, 0);
	move.moveStartTime = gameLocal.time - 1000;
	move.moveDuration = 400;
	Tics(1);
	EXPECT_NEAR(monster->MonsterPhysics().GetOrigin().x, 40.0f, 0.01f);
	EXPECT_NEAR(monster->MonsterPhysics().GetOrigin().y, 20.0f, 0.01f);
	EXPECT_EQ(move.moveStatus, MOVE_STATUS_DONE);
	EXPECT_EQ(move.moveCommand, MOVE_NONE);

	kaAI *slider = Spawn({ { "fly_speed", "0" } }, nullptr, "-100 0 100");
	Tics(1);
	slider->Move().moveType = MOVETYPE_SLIDE;
	slider->Move().moveCommand = MOVE_TO_POSITION;
	slider->Move().destination = kaVec3(100, 100, 100);
	slider->MonsterPhysics().SetLinearVelocity(kaVec3(50, 50, -10));
	Tics(1);
	const kaVec3 v = slider->MonsterPhysics().GetLinearVelocity();
	EXPECT_EQ(v.x, 0.0f);
	EXPECT_EQ(v.y, 0.0f);

	// hidden, it runs its script but does not move
	kaAI *hidden = Spawn({ { "hide", "1" } }, nullptr, "100 100 0");
	Tics(1);
	const kaVec3 before = hidden->MonsterPhysics().GetOrigin();
	hidden->Move().moveCommand = MOVE_SLIDE_TO_POSITION;
	hidden->Move().destination = kaVec3(150, 100, 0);
	hidden->Move().moveStartTime = gameLocal.time - 1000;
	Tics(2);
	EXPECT_EQ(hidden->MonsterPhysics().GetOrigin(), before);
	EXPECT_EQ(hidden->Move().moveCommand, MOVE_SLIDE_TO_POSITION);

	move.obstacleEntity = slider;
	monster->StopMove(MOVE_STATUS_BLOCKED_BY_OBJECT);
	EXPECT_EQ(move.obstacleEntity.GetEntity(), slider);
	EXPECT_EQ(move.moveStatus, MOVE_STATUS_BLOCKED_BY_OBJECT);
	EXPECT_EQ(move.destination, monster->MonsterPhysics().GetOrigin());
	EXPECT_EQ(move.direction, vec3_origin);
}

// A walk toward a position within the arrival box ends the move as arrived;
// farther away the walk's own step is taken.
TEST_F(MonsterInBox, AWalkToANearPositionEndsOnIt) {
	const struct {
		float distance;
		bool onIt;
	} cases[] = { { 1.0f, true }, { 100.0f, false } };
	for (const auto &c : cases) {
		kaAI *monster = Spawn();
		Tics(2);
		monster->ProcessEvent(&AI_PlayCycle, int(ANIMCHANNEL_LEGS), "walk");
		Tics(2);
		const kaVec3 start = monster->MonsterPhysics().GetOrigin();
		monster->Move().moveCommand = MOVE_TO_POSITION;
		monster->Move().destination = start + kaVec3(c.distance, 0, 0);
		Tics(1);
		const kaVec3 end = monster->MonsterPhysics().GetOrigin();
		EXPECT_GT(end.x, start.x) << c.distance;
		EXPECT_EQ(monster->Move().moveStatus == MOVE_STATUS_DONE, c.onIt) << c.distance;
		if (!c.onIt) {
			EXPECT_NE(end.x, monster->Move().destination.x) << c.distance;
		}
		delete monster;
	}
}

// The cinematic sequence shows the monster for each anim key and warns at
// the first missing one.
TEST_F(MonsterInBox, ACinematicWithoutItsAnimKeyWarns) {
	kaAI *monster = Spawn({ { "num_cinematics", "2" }, { "anim1", "idle" }, { "name", "cine" } });
	ASSERT_TRUE(monster->IsHidden());
	monster->PlayCinematic();
	EXPECT_FALSE(monster->IsHidden());
	EXPECT_EQ(monster->CurrentCinematic(), 1);
	const size_t start = logged.size();
	monster->PlayCinematic();
	EXPECT_NE(logged.find("missing 'anim2' key on cine", start), std::string::npos) << logged;
	EXPECT_FALSE(monster->IsHidden());
	monster->PlayCinematic();
	EXPECT_TRUE(monster->IsHidden());
	EXPECT_EQ(monster->CurrentCinematic(), 0);
}

// The bytes of a save written by the call.
template <class F>
std::string Saved(F write) {
	kaFile_Memory file("move.sav");
	{
		kaSaveGame save(&file);
		write(save);
	}
	return std::string(file.GetDataPtr(), size_t(file.Length()));
}

TEST_F(MonsterInBox, AFreshMoveRecordSavesItsInitialValues) {
	const kaMoveState move;
	const std::string bytes = Saved([&](kaSaveGame &save) { move.Save(&save); });
	const std::string expected = Saved([](kaSaveGame &save) {
		for (int v : { 1, 0, 0 }) {
			save.WriteInt(v);
		}
		save.WriteVec3(kaVec3(0, 0, 0));
		save.WriteVec3(kaVec3(1, 0, 0));
		save.WriteInt(0);
		save.WriteVec3(kaVec3(0, 0, 0));
		for (int v : { 0, 0, 0 }) {
			save.WriteInt(v);
		}
		for (float v : { 0.0f, 0.0f, 0.0f }) {
			save.WriteFloat(v);
		}
		for (int v : { 0, 0, 0 }) {
			save.WriteInt(v);
		}
		save.WriteVec3(kaVec3(0, 0, 0));
		save.WriteInt(0);
		save.WriteInt(0);
	});
	EXPECT_EQ(bytes, expected);

	kaMoveState changed;
	changed.moveType = MOVETYPE_FLY;
	changed.destination = kaVec3(1, 2, 3);
	changed.attackAnim = 7;
	const std::string changedBytes = Saved([&](kaSaveGame &save) { changed.Save(&save); });
	kaFile_Memory in("move.sav", changedBytes.data(), int(changedBytes.size()));
	kaRestoreGame restore(&in);
	kaMoveState back;
	back.Restore(&restore);
	EXPECT_EQ(back.moveType, MOVETYPE_FLY);
	EXPECT_EQ(back.destination, kaVec3(1, 2, 3));
	EXPECT_EQ(back.attackAnim, 7);
}

// Predictions from the middle of the room toward its +x wall (x 256).
TEST_F(MonsterInBox, PathPredictionStopsOrSlidesAtWalls) {
	kaAI *monster = Spawn();
	Tics(1);
	const kaVec3 start(200, 0, 0);
	const struct {
		kaVec3 velocity;
		int totalTime;
		int stopEvent;
		bool stopped;
		int event;
		float x, y;  // where it ends, within the tolerance
		float tolerance;
	} cases[] = {
		{ kaVec3(400, 0, 0), 1000, PREDICT_STOP_BLOCKED, true, PREDICT_STOP_BLOCKED, 246, 0, 0.3f },
		{ kaVec3(400, 100, 0), 500, 0, false, 0, 246, 50, 2.5f },  // slides along the wall
		{ kaVec3(100, 0, 0), 0, PREDICT_STOP_BLOCKED, false, 0, 200, 0, 0.0f },
		{ kaVec3(100, 0, 0), 200, PREDICT_STOP_BLOCKED, false, 0, 220, 0, 0.1f },
	};
	int n = 0;
	for (const auto &c : cases) {
		predictedPath_s path;
		EXPECT_EQ(kaAI::PredictPath(monster, nullptr, start, c.velocity, c.totalTime, 100, c.stopEvent, path), c.stopped)
			<< n;
		EXPECT_EQ(path.finalEvent, c.event) << n;
		EXPECT_NEAR(path.finalPos.x, c.x, c.tolerance) << n;
		EXPECT_NEAR(path.finalPos.y, c.y, c.tolerance) << n;
		if (!c.stopped) {
			EXPECT_EQ(path.finalTime, c.totalTime) << n;
		}
		n++;
	}
}

// Predictions over hand-built navigation: a floor, and beyond x 100 a second
// area whose floor is raised by the height given, or a ledge area. The
// navigation traces the origin; the clip world only the entities.
TEST_F(MonsterInBox, PathPredictionStepsUpAndStopsAtLedgesOverNavigation) {
	kaAI *monster = Spawn();
	Tics(1);
	const int floor = AREA_FLOOR | AREA_REACHABLE_WALK;
	const struct {
		float stepHeight;
		int flags;  // of the area beyond
		bool blocker;  // a monster stands in the way at x 60
		int stopEvent;
		bool stopped;
		int event;
		float minX, maxX;  // where it ends
	} cases[] = {
		{ 10, floor, false, PREDICT_STOP_BLOCKED, false, 0, 110, 235 },            // steps up
		{ 20, floor, false, PREDICT_STOP_BLOCKED, true, PREDICT_STOP_BLOCKED, 99, 100.1f },
		{ 20, floor, false, 0, false, 0, 99, 100.1f },                             // stays at the step
		{ 0, floor | AREA_LEDGE, false, PREDICT_STOP_LEDGE, true, PREDICT_STOP_LEDGE, 99, 100.1f },
		{ 0, floor | AREA_LEDGE, false, 0, false, 0, 110, 235 },
		{ 0, floor | AREA_LEDGE, true, PREDICT_STOP_LEDGE, false, 0, 29, 40.1f },  // the monster first
	};
	int n = 0;
	for (const auto &c : cases) {
		AASBuilder b;
		b.AddArea(kaBounds(kaVec3(-240, -240, 0), kaVec3(100, 240, 100)));
		b.AddArea(kaBounds(kaVec3(100, -240, c.stepHeight), kaVec3(240, 240, 100)), c.flags);
		kaAASLocal nav;
		nav.file = new kaAASFileLocal;
		b.Build(*static_cast<kaAASFileLocal *>(nav.file));
		nav.SetupRouting();
		kaAI *blocker = c.blocker ? Spawn({}, nullptr, "60 0 0") : nullptr;
		predictedPath_s path;
		EXPECT_EQ(kaAI::PredictPath(monster, &nav, kaVec3(0, 0, 1), kaVec3(400, 0, 0), 300, 100, c.stopEvent, path),
			c.stopped)
			<< n;
		EXPECT_EQ(path.finalEvent, c.event) << n;
		EXPECT_GE(path.finalPos.x, c.minX) << n;
		EXPECT_LE(path.finalPos.x, c.maxX) << n;
		delete blocker;
		n++;
	}
}

// Launch directions in the room (ceiling at 256) at a target entity; the
// block against the -x wall (x -248 to -224, up to 160) stands between the
// fire point and a point behind it.
TEST_F(MonsterInBox, TrajectoryPredictionPrefersTheFlatterFreeArc) {
	kaAI *target = Spawn({}, nullptr, "200 0 1");
	Tics(1);
	const kaVec3 firePos(0, 0, 40);
	const kaVec3 gravity(0, 0, -1066);
	const struct {
		kaVec3 aimAt;
		float speed;
		kaVec3 gravity;
		float maxHeight;
		bool found;
		float minZ, maxZ;  // of the direction found
	} cases[] = {
		{ kaVec3(200, 0, 40), 0, gravity, 1000, true, 0, 0 },            // no speed: straight
		{ kaVec3(200, 0, 40), 600, vec3_origin, 1000, true, 0, 0 },      // no gravity: straight
		{ kaVec3(-252, 0, 40), 600, vec3_origin, 1000, false, 0, 0 },    // straight into the block
		{ kaVec3(200, 0, 40), 600, gravity, 1000, true, 0.2f, 0.6f },    // the flatter of two arcs
		{ kaVec3(200, 0, 40), 600, gravity, 10, false, 0, 0 },           // its apex is too high
		{ kaVec3(200, 0, 40), 100, gravity, 1000, false, 0, 0 },         // too slow to reach
	};
	int n = 0;
	for (const auto &c : cases) {
		kaVec3 dir;
		EXPECT_EQ(kaAI::PredictTrajectory(firePos, c.aimAt, c.speed, c.gravity, nullptr, CONTENTS_SOLID,
					  c.maxHeight, nullptr, target, 0, dir),
			c.found)
			<< n;
		EXPECT_NEAR(dir.Length(), 1.0f, 1e-4f) << n;
		if (c.found) {
			EXPECT_GE(dir.z, c.minZ - 1e-4f) << n;
			EXPECT_LE(dir.z, c.maxZ + 1e-4f) << n;
		} else {
			kaVec3 straight = c.aimAt - firePos;
			straight.Normalize();
			EXPECT_NEAR(dir * straight, 1.0f, 1e-4f) << n;
		}
		n++;
	}
}

// Out-of-range searches from the room's centre over its one area (centre
// near the origin).
TEST_F(MonsterInBox, OutOfRangeAcceptsClearAreasFarEnoughInTheHorizontal) {
	LoadOnce();
	AddAAS("aas_room", kaBounds(kaVec3(-16, -16, 0), kaVec3(16, 16, 72)));
	const kaVec3 center = aas->AreaCenter(1);
	const struct {
		kaVec3 target;
		float dist;
		bool accepted;
	} cases[] = {
		{ center + kaVec3(0, 0, 100), 0, true },
		{ center + kaVec3(0, 0, 100), -50, true },
		{ center + kaVec3(0, 0, 150), 10, false },  // straight above
		{ center + kaVec3(100, 0, 50), 90, true },
		{ center + kaVec3(100, 0, 50), 110, false },
	};
	int n = 0;
	for (const auto &c : cases) {
		kaAASFindAreaOutOfRange search(c.target, c.dist);
		EXPECT_EQ(search.TestArea(aas, 1), c.accepted) << n;
		n++;
	}
}

}  // namespace
