// The monster's script events in the box room: the table's names and
// letters as the scripts see them, the handlers that answer in place of the
// entity's, and the body, movement and perception events at their edges.
#include <cmath>
#include <cstring>

#include "MonsterFixture.h"
#include "vesk/ThinkFlags.h"
#include "vesk/ai/CombatNode.h"
#include "vesk/script/Thread.h"
#include "vesk/world/Misc.h"
#include "vesk/world/Moveable.h"

namespace {

// The fields a test sets that no event reaches without the enemy code.
struct MonsterFields : kaAI {
	static constexpr kaEntityPtr<kaActor> kaAI::*enemyField = &MonsterFields::enemy;
	static constexpr kaVec3 kaAI::*lastSeenField = &MonsterFields::lastSeenEnemyPos;
};

const char *const EVENT_SCRIPT = R"(
float r1; float r2; float done; entity e1; vector v1;
void killThenAsk() { $m.kill(); r1 = $m.getHealth(); }
void shrivelOver2() { $m.shrivel(2); done = 1; }
void waitForIdle() { $m.waitAction("busy"); done = 1; }
void restoreSlide() { $m.slideTo('100 0 0', 2); $m.saveMove(); $m.stopMove(); $m.restoreMove(); }
void jumpWithoutSpeed() { v1 = $m.getJumpVelocity('64 0 0', 0, 32); }
void talkState4() { $m.setTalkState(4); }
void talkStateMinus1() { $m.setTalkState(-1); }
void badMoveType() { $m.setMoveType(5); }
void noTarget() { e1 = $m.getRandomTarget("no_such_def"); }
void lookAtSelf() { $m.lookAt($m, 2); }
void lookAtBarrel() { $m.lookAt($b, 1); }
)";

class MonsterEvents : public MonsterInBox {
protected:
	void AddFiles() override {
		MonsterInBox::AddFiles();
		Add("script/vorn_main.script", SampleFile("script/vorn_main.script") + MonsterScript() + EVENT_SCRIPT);
		Add("def/target_case.def", "entityDef target_case { \"spawnclass\" \"TestEntity\" }\n");
	}

	// The plain entity the scripts call $b.
	kaEntity *Target(const char *origin) {
		kaDict args;
		args.Set("classname", "target_case");
		args.Set("name", "b");
		args.Set("origin", origin);
		kaEntity *ent = nullptr;
		gameLocal.SpawnEntityDef(args, &ent);
		return ent;
	}
	// The monster the scripts call $m.
	kaAI *Monster(const char *origin = "0 0 0") { return Spawn({{"name", "m"}}, nullptr, origin); }

	static float ReturnedFloat() {
		float f;
		memcpy(&f, gameLocal.program.returnDef->value.bytePtr, sizeof(f));
		return f;
	}
	static kaVec3 ReturnedVector() {
		float v[3];
		memcpy(v, gameLocal.program.returnDef->value.bytePtr, sizeof(v));
		return kaVec3(v[0], v[1], v[2]);
	}
	// The entity number plus one, 0 for null, as scripts hold entities.
	static int ReturnedEntity() {
		int e;
		memcpy(&e, gameLocal.program.returnDef->value.bytePtr, sizeof(e));
		return e;
	}
	// Starts the function on a thread of its own that runs on with the tics.
	void StartThread(const char *function) {
		const function_t *func = gameLocal.program.FindFunction(function);
		ASSERT_TRUE(func) << function;
		(new kaThread(func))->Execute();
	}
	// The box room's player, spawned on the first call.
	kaActor *Player() {
		LoadOnce();
		if (!gameLocal.GetLocalPlayer()) {
			game->SpawnPlayer(0);
		}
		return static_cast<kaActor *>(gameLocal.GetLocalPlayer());
	}
	static void SetEnemy(kaAI *monster, kaActor *foe) {
		monster->*MonsterFields::enemyField = foe;
	}
	static void SetVisible(kaAI *monster, bool visible) {
		*reinterpret_cast<int *>(monster->scriptObject.GetVariable("AI_ENEMY_VISIBLE", ev_boolean)) = visible;
	}
};

struct EventRow {
	const char *name;
	const char *args;
	int result;
};

// Every event of the monster with its argument and result letters.
const EventRow EVENTS[] = {
	{"activate", "e", 0}, {"<touch>", "et", 0}, {"findEnemy", "d", 'e'}, {"findEnemyAI", "d", 'e'},
	{"findEnemyInCombatNodes", "", 'e'}, {"closestReachableEnemyOfEntity", "E", 'e'}, {"heardSound", "d", 'e'},
	{"setEnemy", "E", 0}, {"clearEnemy", "", 0}, {"muzzleFlash", "s", 0}, {"createMissile", "s", 'e'},
	{"attackMissile", "s", 'e'}, {"fireMissileAtTarget", "ss", 'e'}, {"launchMissile", "vv", 'e'},
	{"launchProjectile", "s", 0}, {"attackMelee", "s", 'd'}, {"directDamage", "es", 0},
	{"radiusDamageFromJoint", "ss", 0}, {"attackBegin", "s", 0}, {"attackEnd", "", 0},
	{"meleeAttackToJoint", "ss", 'd'}, {"randomPath", "", 'e'}, {"canBecomeSolid", "", 'f'},
	{"becomeSolid", "", 0}, {"becomeNonSolid", "", 0}, {"becomeRagdoll", "", 'd'}, {"stopRagdoll", "", 0},
	{"setHealth", "f", 0}, {"getHealth", "", 'f'}, {"allowDamage", "", 0}, {"ignoreDamage", "", 0},
	{"getCurrentYaw", "", 'f'}, {"turnTo", "f", 0}, {"turnToPos", "v", 0}, {"turnToEntity", "E", 0},
	{"moveStatus", "", 'd'}, {"stopMove", "", 0}, {"moveToCover", "", 0}, {"moveToEnemy", "", 0},
	{"moveToEnemyHeight", "", 0}, {"moveOutOfRange", "ef", 0}, {"moveToAttackPosition", "es", 0},
	{"wander", "", 0}, {"moveToEntity", "e", 0}, {"moveToPosition", "v", 0}, {"slideTo", "vf", 0},
	{"facingIdeal", "", 'd'}, {"faceEnemy", "", 0}, {"faceEntity", "E", 0}, {"waitAction", "s", 0},
	{"getCombatNode", "", 'e'}, {"enemyInCombatCone", "Ed", 'd'}, {"waitMove", "", 0},
	{"getJumpVelocity", "vff", 'v'}, {"entityInAttackCone", "E", 'd'}, {"canSee", "E", 'd'},
	{"setTalkTarget", "E", 0}, {"getTalkTarget", "", 'e'}, {"setTalkState", "d", 0}, {"enemyRange", "", 'f'},
	{"enemyRange2D", "", 'f'}, {"getEnemy", "", 'e'}, {"getEnemyPos", "", 'v'}, {"getEnemyEyePos", "", 'v'},
	{"predictEnemyPos", "f", 'v'}, {"canHitEnemy", "", 'd'}, {"canHitEnemyFromAnim", "s", 'd'},
	{"canHitEnemyFromJoint", "s", 'd'}, {"enemyPositionValid", "", 'd'}, {"chargeAttack", "s", 0},
	{"testChargeAttack", "", 'f'}, {"testAnimMoveTowardEnemy", "s", 'd'}, {"testAnimMove", "s", 'd'},
	{"testMoveToPosition", "v", 'd'}, {"testMeleeAttack", "", 'd'}, {"testAnimAttack", "s", 'd'},
	{"shrivel", "f", 0}, {"burn", "", 0}, {"preBurn", "", 0}, {"setSmokeVisibility", "dd", 0},
	{"numSmokeEmitters", "", 'd'}, {"clearBurn", "", 0}, {"stopThinking", "", 0}, {"getTurnDelta", "", 'f'},
	{"getMoveType", "", 'd'}, {"setMoveType", "d", 0}, {"saveMove", "", 0}, {"restoreMove", "", 0},
	{"allowMovement", "f", 0}, {"<jumpframe>", "", 0}, {"enableClip", "", 0}, {"disableClip", "", 0},
	{"enableGravity", "", 0}, {"disableGravity", "", 0}, {"enableAFPush", "", 0}, {"disableAFPush", "", 0},
	{"setFlySpeed", "f", 0}, {"setFlyOffset", "d", 0}, {"clearFlyOffset", "", 0},
	{"getClosestHiddenTarget", "s", 'e'}, {"getRandomTarget", "s", 'e'}, {"travelDistanceToPoint", "v", 'f'},
	{"travelDistanceToEntity", "e", 'f'}, {"travelDistanceBetweenPoints", "vv", 'f'},
	{"travelDistanceBetweenEntities", "ee", 'f'}, {"lookAt", "Ef", 0}, {"lookAtEnemy", "f", 0},
	{"setBoneMod", "d", 0}, {"throwMoveable", "", 0}, {"throwAF", "", 0}, {"getAngles", "", 'v'},
	{"setAngles", "v", 0}, {"<kill>", "", 0}, {"kill", "", 0}, {"wakeOnFlashlight", "d", 0},
	{"locateEnemy", "", 0}, {"kickObstacles", "Ef", 0}, {"getObstacle", "", 'e'}, {"pushPointIntoAAS", "v", 'v'},
	{"getTurnRate", "", 'f'}, {"setTurnRate", "f", 0}, {"animTurn", "f", 0}, {"allowHiddenMovement", "d", 0},
	{"triggerParticles", "s", 0}, {"findActorsInBounds", "vv", 'e'}, {"canReachPosition", "v", 'd'},
	{"canReachEntity", "E", 'd'}, {"canReachEnemy", "", 'd'}, {"getReachableEntityPosition", "e", 'v'},
	{"moveToPositionDirect", "v", 0}, {"avoidObstacles", "d", 0}, {"triggerFX", "ss", 0},
	{"startEmitter", "sss", 'e'}, {"getEmitter", "s", 'e'}, {"stopEmitter", "s", 0},
};

// Each event is defined with its letters, and the scripts' declarations of
// those a script can name compiled into the game's program; the events the
// entity and the moveable define are answered by the monster's own handlers.
TEST_F(MonsterEvents, EveryEventIsDefinedWithItsLettersAndDeclaredToScripts) {
	EXPECT_EQ(sizeof(EVENTS) / sizeof(EVENTS[0]), 135u);
	for (const EventRow &row : EVENTS) {
		const kaEventDef *ev = kaEventDef::FindEvent(row.name);
		ASSERT_TRUE(ev) << row.name;
		EXPECT_STREQ(ev->GetFormatspec(), row.args) << row.name;
		EXPECT_EQ(ev->GetReturnLetter(), row.result) << row.name;
		if (row.name[0] != '<' && !strchr(row.args, 't')) {
			const kaVarDef *def = gameLocal.program.GetDefList(row.name);
			ASSERT_TRUE(def && def->FunctionRecord()) << row.name;
			EXPECT_EQ(def->FunctionRecord()->eventdef, ev) << row.name;
		}
	}
	for (const kaEventDef *ev : {&EV_GetAngles, &EV_SetAngles, &EV_BecomeNonSolid}) {
		ASSERT_TRUE(kaAI::Type.RespondsTo(*ev)) << ev->GetName();
		EXPECT_NE(kaAI::Type.handlerMap[ev->GetEventNumber()], kaEntity::Type.handlerMap[ev->GetEventNumber()])
			<< ev->GetName();
	}
	// the monster's angles are its yaw, not its physics' axis
	kaAI *monster = Monster();
	monster->ProcessEvent(&EV_SetAngles, kaVec3(10.0f, 30.0f, 5.0f));
	monster->ProcessEvent(&EV_GetAngles);
	EXPECT_EQ(ReturnedVector(), kaVec3(0.0f, 30.0f, 0.0f));
	EXPECT_EQ(monster->CurrentYaw(), 30.0f);
}

TEST_F(MonsterEvents, HealthConvertsTowardZeroAndTheKillComesWhenPostedEventsRun) {
	kaAI *monster = Monster();
	const struct {
		float value;
		int health;
		bool dead;
	} cases[] = {{0.9f, 0, true}, {1.5f, 1, false}, {-3.7f, -3, true}};
	for (const auto &c : cases) {
		monster->fl.takedamage = false;
		monster->ProcessEvent(&AI_SetHealth, c.value);
		EXPECT_EQ(monster->health, c.health) << c.value;
		EXPECT_EQ(ScriptBool(monster, "AI_DEAD"), c.dead) << c.value;
		EXPECT_TRUE(monster->fl.takedamage);
	}
	monster->ProcessEvent(&AI_SetHealth, 100.0f);
	ASSERT_EQ(RunScript("killThenAsk"), "");
	EXPECT_EQ(GlobalFloat("r1"), 100.0f) << "the posted kill has not run yet";
	Tics(1);
	EXPECT_EQ(monster->health, 0);
}

// The shrivel stops casting a shadow a quarter of the way and ends with the
// body's parameter at one half; a non-positive time ends at once.
TEST_F(MonsterEvents, AShrivelRunsOverItsTimeAndEndsHalfShrivelled) {
	kaAI *monster = Monster();
	StartThread("shrivelOver2");
	EXPECT_EQ(GlobalFloat("done"), 0.0f);
	const int start = gameLocal.time;
	bool shadowless = false;
	while (GlobalFloat("done") == 0.0f && gameLocal.time - start < 3000) {
		Tics(1);
		if (!shadowless && monster->GetRenderEntity()->noShadow) {
			shadowless = true;
			EXPECT_NEAR(gameLocal.time - start, 500, 40);
		}
	}
	EXPECT_TRUE(shadowless);
	EXPECT_NEAR(gameLocal.time - start, 2000, 40);
	EXPECT_EQ(monster->GetRenderEntity()->shaderParms[8], 0.5f);
}

// A wait for an action ends on the first frame the wait state is clear.
TEST_F(MonsterEvents, WaitActionEndsWhenTheWaitStateClears) {
	kaAI *monster = Monster();
	StartThread("waitForIdle");
	EXPECT_STREQ(monster->WaitState(), "busy");
	Tics(3);
	EXPECT_EQ(GlobalFloat("done"), 0.0f);
	monster->SetWaitState("");
	Tics(2);
	EXPECT_EQ(GlobalFloat("done"), 1.0f);
}

TEST_F(MonsterEvents, SmokeVisibilityOutOfRangeWarnsAndANegativeIndexSetsEvery) {
	kaAI *monster = Monster();
	monster->Particles().SetNum(2);
	for (int i = 0; i < 2; i++) {
		monster->Particles()[i] = particleEmitter_s{};
	}
	const size_t start = logged.size();
	monster->ProcessEvent(&AI_SetSmokeVisibility, 5, 1);
	EXPECT_NE(logged.find("Particle #5 out of range (2 particles) on entity 'm'", start), std::string::npos)
		<< logged.substr(start);
	EXPECT_EQ(monster->Particles()[0].time, 0);
	monster->ProcessEvent(&AI_SetSmokeVisibility, -1, 1);
	EXPECT_EQ(monster->Particles()[0].time, gameLocal.time);
	EXPECT_EQ(monster->Particles()[1].time, gameLocal.time);
	EXPECT_TRUE(monster->thinkFlags & TH_UPDATEPARTICLES);
	monster->ProcessEvent(&AI_SetSmokeVisibility, 1, 0);
	EXPECT_EQ(monster->Particles()[1].time, 0);
	monster->ProcessEvent(&AI_NumSmokeEmitters);
	EXPECT_EQ(ReturnedFloat(), 2.0f);
	monster->Particles().Clear();
}

// A look at the monster itself is a look at nothing; a second look at the
// same entity only lasts longer, without restarting the head's alignment.
TEST_F(MonsterEvents, LooksAtItselfClearTheFocusAndRepeatedLooksOnlyLastLonger) {
	kaAI *monster = Monster();
	ASSERT_TRUE(Target("100 0 0"));
	ASSERT_EQ(RunScript("lookAtBarrel"), "");
	EXPECT_STREQ(monster->FocusEntity()->GetName(), "b");
	const int forced = monster->ForceAlignHeadTime();
	EXPECT_EQ(forced, gameLocal.time + 1000);
	EXPECT_EQ(monster->FocusTime(), gameLocal.time + 1000);
	Tics(5);
	ASSERT_EQ(RunScript("lookAtBarrel"), "");
	EXPECT_EQ(monster->ForceAlignHeadTime(), forced);
	EXPECT_EQ(monster->FocusTime(), gameLocal.time + 1000);
	ASSERT_EQ(RunScript("lookAtSelf"), "");
	EXPECT_EQ(monster->FocusEntity(), nullptr);
	EXPECT_EQ(monster->FocusTime(), gameLocal.time + 2000);
}

TEST_F(MonsterEvents, ClipGravityAvoidanceAndFlySpeedSwitches) {
	kaAI *monster = Monster();
	monster->ProcessEvent(&AI_DisableGravity);
	monster->ProcessEvent(&AI_EnableClip);
	EXPECT_FALSE(monster->GravityDisabled()) << "the clip switch also switches gravity";
	EXPECT_EQ(monster->MonsterPhysics().GetClipMask(), CONTENTS_SOLID | CONTENTS_MONSTERCLIP | CONTENTS_BODY);
	monster->ProcessEvent(&AI_DisableClip);
	EXPECT_TRUE(monster->GravityDisabled());
	EXPECT_EQ(monster->MonsterPhysics().GetClipMask(), 0);

	for (const auto &c : {std::pair<int, bool>{2, true}, {1, false}, {0, true}}) {
		monster->ProcessEvent(&AI_AvoidObstacles, c.first);
		EXPECT_EQ(monster->IgnoresObstacles(), c.second) << c.first;
	}

	// a move at the fly speed follows it; a move at another speed keeps its own
	monster->Move().speed = monster->FlySpeed();
	monster->ProcessEvent(&AI_SetFlySpeed, 150.0f);
	EXPECT_EQ(monster->Move().speed, 150.0f);
	monster->Move().speed = 40.0f;
	monster->ProcessEvent(&AI_SetFlySpeed, 200.0f);
	EXPECT_EQ(monster->Move().speed, 40.0f);
	EXPECT_EQ(monster->FlySpeed(), 200.0f);
}

TEST_F(MonsterEvents, TurnDeltaIsZeroWithoutATurnRateAndTheShortWayRound) {
	kaAI *monster = Monster();
	monster->ProcessEvent(&EV_SetAngles, kaVec3(0.0f, -170.0f, 0.0f));
	monster->ProcessEvent(&AI_TurnTo, 170.0f);
	monster->ProcessEvent(&AI_SetTurnRate, 0.0f);
	monster->ProcessEvent(&AI_GetTurnDelta);
	EXPECT_EQ(ReturnedFloat(), 0.0f);
	monster->ProcessEvent(&AI_SetTurnRate, 90.0f);
	monster->ProcessEvent(&AI_GetTurnDelta);
	EXPECT_NEAR(ReturnedFloat(), -20.0f, 0.001f);
}

TEST_F(MonsterEvents, ARestoredSlideRunsItsSavedTimeAndBadValuesAreGameErrors) {
	kaAI *monster = Monster();
	ASSERT_EQ(RunScript("restoreSlide"), "");
	EXPECT_EQ(monster->Move().moveCommand, MOVE_SLIDE_TO_POSITION);
	EXPECT_EQ(monster->Move().moveDuration, 2000);
	EXPECT_EQ(monster->SavedMove().moveDuration, 2000);

	// without an enemy a jump has no velocity and the speed is not checked
	ASSERT_EQ(RunScript("jumpWithoutSpeed"), "");
	EXPECT_NE(RunScript("badMoveType").find("Invalid movetype 5"), std::string::npos);
	EXPECT_NE(RunScript("talkState4").find("Invalid talk state (4)"), std::string::npos);
	EXPECT_NE(RunScript("talkStateMinus1").find("Invalid talk state (-1)"), std::string::npos);
	kaActor *player = Player();
	ASSERT_TRUE(player);
	SetEnemy(monster, player);
	EXPECT_NE(RunScript("jumpWithoutSpeed").find("Invalid speed.  speed must be > 0."), std::string::npos);
	SetEnemy(monster, nullptr);
}

// Becoming solid asks what stands in the monster's bounds: a player there
// keeps it non-solid and is not pushed; away from the player it may. A
// monster made non-solid takes no damage and leaves the clip world.
TEST_F(MonsterEvents, ThePlayerInTheWayKeepsTheMonsterNonSolid) {
	kaActor *player = Player();
	ASSERT_TRUE(player);
	const kaVec3 at = player->GetPhysics()->GetOrigin();
	kaAI *monster = Monster("150 100 0");
	monster->ProcessEvent(&AI_CanBecomeSolid);
	EXPECT_EQ(ReturnedFloat(), 1.0f);

	monster->ProcessEvent(&EV_BecomeNonSolid);
	EXPECT_FALSE(monster->fl.takedamage);
	EXPECT_EQ(monster->MonsterPhysics().GetContents(), 0);
	EXPECT_FALSE(monster->MonsterPhysics().GetClipModel()->IsLinked());
	monster->MonsterPhysics().SetOrigin(at);
	const kaVec3 before = player->GetPhysics()->GetLinearVelocity();
	monster->ProcessEvent(&AI_CanBecomeSolid);
	EXPECT_EQ(ReturnedFloat(), 0.0f);
	EXPECT_EQ(player->GetPhysics()->GetLinearVelocity(), before) << "a player is never pushed";

	monster->ProcessEvent(&AI_BecomeSolid);
	EXPECT_TRUE(monster->fl.takedamage);
	EXPECT_EQ(monster->MonsterPhysics().GetContents(), CONTENTS_BODY);
	EXPECT_TRUE(monster->MonsterPhysics().GetClipModel()->IsLinked());
}

// Over two unlinked areas: a spot in the monster's own area is reachable,
// one in the other or off the navigation is not; an entity is reached at
// the floor below it.
TEST_F(MonsterEvents, ReachQuestionsFollowTheNavigation) {
	LoadOnce();
	AddAAS("aas_split", kaBounds(kaVec3(-16, -16, 0), kaVec3(16, 16, 72)),
		{kaBounds(kaVec3(-240, -240, 0), kaVec3(60, 240, 100)), kaBounds(kaVec3(120, -240, 0), kaVec3(240, 240, 100))});
	kaAI *monster = Spawn({{"name", "m"}, {"use_aas", "aas_split"}}, nullptr, "-80 0 0");
	Tics(2);
	const struct {
		kaVec3 pos;
		float reachable;
	} spots[] = {{kaVec3(0, 100, 1), 1.0f}, {kaVec3(180, 0, 1), 0.0f}, {kaVec3(0, 0, 900), 0.0f}};
	for (const auto &c : spots) {
		monster->ProcessEvent(&AI_CanReachPosition, c.pos);
		EXPECT_EQ(ReturnedFloat(), c.reachable) << c.pos.ToString();
	}
	kaEntity *target = Target("0 100 40");
	ASSERT_TRUE(target);
	const kaEventArg targetArg('E', reinterpret_cast<intptr_t>(target));
	monster->ProcessEvent(&AI_CanReachEntity, targetArg);
	EXPECT_EQ(ReturnedFloat(), 1.0f);
	target->GetPhysics()->SetOrigin(kaVec3(180, 0, 40));
	monster->ProcessEvent(&AI_CanReachEntity, targetArg);
	EXPECT_EQ(ReturnedFloat(), 0.0f);
	monster->ProcessEvent(&AI_CanReachEntity, kaEventArg('E', 0));
	EXPECT_EQ(ReturnedFloat(), 0.0f) << "nothing to reach";
	monster->ProcessEvent(&AI_TravelDistanceToPoint, kaVec3(180, 0, 1));
	EXPECT_EQ(ReturnedFloat(), -1.0f) << "no route between the areas";
}

// A pick among no matching targets is null and draws no random number.
TEST_F(MonsterEvents, ARandomTargetWithoutAMatchIsNullAndLeavesTheSeed) {
	Monster();
	const int seed = gameLocal.random.GetSeed();
	ASSERT_EQ(RunScript("noTarget"), "");
	EXPECT_EQ(GlobalEntity("e1"), 0);
	EXPECT_EQ(gameLocal.random.GetSeed(), seed);
}

// The answers that need an enemy fail plainly without one.
TEST_F(MonsterEvents, WithoutAnEnemyTheEnemyQuestionsGiveTheirFailureValues) {
	kaAI *monster = Monster();
	const struct {
		const kaEventDef *ev;
		float answer;
	} cases[] = {{&AI_EnemyRange, 1e30f}, {&AI_EnemyRange2D, 1e30f}, {&AI_TestChargeAttack, 0.0f},
		{&AI_CanHitEnemy, 0.0f}, {&AI_CanReachEnemy, 0.0f}, {&AI_GetEnemy, 0.0f}};
	for (const auto &c : cases) {
		gameLocal.program.returnDef->value.bytePtr[0] = 0x55;
		monster->ProcessEvent(c.ev);
		EXPECT_EQ(ReturnedFloat(), c.answer) << c.ev->GetName();
	}
	monster->ProcessEvent(&AI_PredictEnemyPos, 1.0f);
	EXPECT_EQ(ReturnedVector(), monster->MonsterPhysics().GetOrigin());
}

// The attack cone is half the "attack_cone" key either side of the ideal
// yaw, the edge itself outside.
TEST_F(MonsterEvents, TheAttackConeRefusesItsEdge) {
	kaAI *monster = Monster();
	kaEntity *target = Target("0 0 0");
	ASSERT_TRUE(target);
	const kaVec3 eye = monster->GetEyePosition();
	for (const auto &c : {std::pair<float, int>{34.9f, 1}, {35.0f, 0}, {-34.9f, 1}, {-35.1f, 0}}) {
		const float yaw = c.first * kaMath::M_DEG2RAD;
		target->GetPhysics()->SetOrigin(eye + kaVec3(std::cos(yaw), std::sin(yaw), 0.0f) * 100.0f);
		monster->ProcessEvent(&AI_EntityInAttackCone, kaEventArg('E', reinterpret_cast<intptr_t>(target)));
		EXPECT_EQ(ReturnedFloat(), float(c.second)) << c.first;
	}
}

// Two answers in one game time trace once: the second comes from the
// first, whichever event asked.
TEST_F(MonsterEvents, TheLineOfFireIsCheckedOncePerGameTime) {
	kaAI *monster = Monster("150 100 0");
	kaActor *player = Player();
	ASSERT_TRUE(player);
	SetEnemy(monster, player);
	SetVisible(monster, true);
	Tics(1);
	monster->ProcessEvent(&AI_CanHitEnemy);
	const float first = ReturnedFloat();
	EXPECT_EQ(monster->HitCheckTime(), gameLocal.time);
	// a wall between them now would change a fresh answer, not this one
	const kaVec3 playerAt = player->GetPhysics()->GetOrigin();
	player->GetPhysics()->SetOrigin(kaVec3(5000, 5000, 5000));
	monster->ProcessEvent(&AI_CanHitEnemy);
	EXPECT_EQ(ReturnedFloat(), first);
	EXPECT_EQ(first, 1.0f) << "the box room's floor is clear between them";
	// the next game time traces again, and meets the wall
	Tics(1);
	player->GetPhysics()->SetOrigin(kaVec3(5000, 5000, 5000));
	monster->ProcessEvent(&AI_CanHitEnemy);
	EXPECT_EQ(ReturnedFloat(), 0.0f);
	player->GetPhysics()->SetOrigin(playerAt);
	SetEnemy(monster, nullptr);
}

// Combat nodes: the region is between "min" and "max" along the facing, in
// the cone, in the height band; activation toggles; "markUsed" switches off
// only single-use nodes.
class CombatNodes : public MonsterEvents {
protected:
	kaCombatNode *Node(std::initializer_list<std::pair<const char *, const char *>> keys) {
		LoadOnce();
		kaDict args;
		args.Set("classname", "ai_combat_node_case");
		args.Set("origin", "0 0 0");
		args.Set("angle", "0");
		for (const auto &kv : keys) {
			args.Set(kv.first, kv.second);
		}
		kaEntity *ent = nullptr;
		EXPECT_EQ(GameError([&] { gameLocal.SpawnEntityDef(args, &ent); }), "");
		return static_cast<kaCombatNode *>(ent);
	}
	void AddFiles() override {
		MonsterEvents::AddFiles();
		Add("def/combat_node_case.def", "entityDef ai_combat_node_case { \"spawnclass\" \"kaCombatNode\" }\n");
	}
};

TEST_F(CombatNodes, TheRegionLiesBetweenItsDistancesInsideTheConeAndBand) {
	kaAI *actor = Monster();
	const struct {
		const char *max;
		const char *fov;
		kaVec3 pos;
		bool inView;
	} cases[] = {
		{"0", "60", kaVec3(0, 0, 0), true},       // dist 0 is within 0..0
		{"0", "60", kaVec3(10, 0, 0), false},     // "max" 0: nothing in front
		{"200", "60", kaVec3(100, 0, 0), true},   // straight ahead
		{"200", "60", kaVec3(100, 60, 0), false}, // outside the 30 degrees
		{"200", "60", kaVec3(100, 55, 0), true},
		{"200", "60", kaVec3(250, 0, 0), false},  // beyond "max"
		{"200", "180", kaVec3(1, 199, 0), true},  // the half-space in front
		{"200", "180", kaVec3(-1, 10, 0), false},
		{"200", "60", kaVec3(100, 0, 300), false},  // above the band
	};
	for (const auto &c : cases) {
		kaCombatNode *node = Node({{"max", c.max}, {"fov", c.fov}, {"height", "200"}});
		EXPECT_EQ(node->EntityInView(actor, c.pos), c.inView) << c.max << " " << c.fov << " " << c.pos.ToString();
		delete node;
	}
	kaCombatNode *node = Node({{"max", "200"}, {"height", "200"}});
	actor->health = 0;
	EXPECT_FALSE(node->EntityInView(actor, kaVec3(100, 0, 0))) << "the dead are never in view";
	actor->health = 100;
	EXPECT_FALSE(node->EntityInView(nullptr, kaVec3(100, 0, 0)));
	delete node;
}

TEST_F(CombatNodes, ActivationTogglesAndOnlySingleUseNodesAreUsedUp) {
	kaCombatNode *node = Node({{"start_off", "1"}});
	EXPECT_TRUE(node->IsDisabled());
	node->ProcessEvent(&EV_Activate, static_cast<kaEntity *>(nullptr));
	EXPECT_FALSE(node->IsDisabled());
	node->ProcessEvent(&EV_Activate, static_cast<kaEntity *>(nullptr));
	EXPECT_TRUE(node->IsDisabled());

	kaCombatNode *reusable = Node({});
	reusable->ProcessEvent(&EV_CombatNode_MarkUsed);
	EXPECT_FALSE(reusable->IsDisabled());
	kaCombatNode *once = Node({{"use_once", "1"}});
	once->ProcessEvent(&EV_CombatNode_MarkUsed);
	EXPECT_TRUE(once->IsDisabled());
}

// The enemy's cone asks the node where the enemy stands: now or where it
// was last seen; a "neverLeave" node always holds it; no targets, no cone.
TEST_F(CombatNodes, TheEnemyIsInTheConeOfATargetedNode) {
	kaCombatNode *node = Node({{"name", "node"}, {"max", "200"}, {"height", "400"}});
	kaAI *monster = Monster();
	kaActor *player = Player();
	ASSERT_TRUE(player);
	const kaEventArg nodeArg('E', reinterpret_cast<intptr_t>(node));
	monster->ProcessEvent(&AI_EnemyInCombatCone, nodeArg, 1);
	EXPECT_EQ(ReturnedFloat(), 0.0f) << "no enemy";
	SetEnemy(monster, player);
	monster->ProcessEvent(&AI_EnemyInCombatCone, nodeArg, 1);
	EXPECT_EQ(ReturnedFloat(), 0.0f) << "no targets";
	monster->targets.Append(kaEntityPtr<kaEntity>());
	monster->targets[0] = node;

	player->GetPhysics()->SetOrigin(kaVec3(100, 0, 0));
	monster->*MonsterFields::lastSeenField = kaVec3(-100, 0, 0);
	monster->ProcessEvent(&AI_EnemyInCombatCone, nodeArg, 1);
	EXPECT_EQ(ReturnedFloat(), 1.0f);
	monster->ProcessEvent(&AI_EnemyInCombatCone, nodeArg, 0);
	EXPECT_EQ(ReturnedFloat(), 0.0f) << "last seen behind the node";
	node->spawnArgs.Set("neverLeave", "1");
	monster->ProcessEvent(&AI_EnemyInCombatCone, nodeArg, 0);
	EXPECT_EQ(ReturnedFloat(), 1.0f);
	SetEnemy(monster, nullptr);
}

}  // namespace
