// The monster's script events in the box room: the table's names and
// letters as the scripts see them, the handlers that answer in place of the
// entity's, and the body, movement and perception events at their edges.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "MonsterFixture.h"
#include "tools/mkmd5/Md5Figure.h"
#include "vesk/gamesys/ThinkFlags.h"
#include "vesk/ai/CombatNode.h"
#include "vesk/script/Thread.h"
#include "vesk/weapons/Projectile.h"
#include "vesk/world/Misc.h"
#include "vesk/world/Moveable.h"

namespace {

// The fields a test sets that no event reaches without the enemy code.
struct MonsterFields : kaAI {
	static constexpr kaEntityPtr<kaActor> kaAI::*enemyField = &MonsterFields::enemy;
	static constexpr kaVec3 kaAI::*lastSeenField = &MonsterFields::lastSeenEnemyPos;
	static constexpr kaStr kaAI::*attackField = &MonsterFields::attackName;
	static constexpr int kaAI::*lastAttackField = &MonsterFields::lastAttackTime;
	static constexpr kaEntityPtr<kaProjectile> kaAI::*projectileField = &MonsterFields::projectile;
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
		Add("def/target_case.def", "entityDef target_case { \"spawnclass\" \"TestEntity\" }\n"
								   "entityDef target_other { \"spawnclass\" \"TestEntity\" }\n"
								   "entityDef melee_case { \"damage\" \"5\" }\n");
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

// Enemies by sight among all that think: the closest seen wins, the hidden,
// the dead and the monster's own side never count, and the view cone
// counts only when asked.
TEST_F(MonsterEvents, TheClosestActorInSightIsTheEnemyAmongAllThatThink) {
	kaAI *monster = Spawn({{"name", "m"}, {"team", "2"}});
	// other monsters, of the other side unless of its own
	const auto actor = [&](const char *name, const char *origin, const char *team) {
		return Spawn({{"name", name}, {"team", team}}, nullptr, origin);
	};
	kaActor *ahead = actor("ahead", "200 0 0", "1");
	kaActor *behind = actor("behind", "-120 0 0", "1");
	kaActor *friendly = actor("friendly", "40 0 0", "2");
	kaActor *dead = actor("dead", "60 0 0", "1");
	ASSERT_TRUE(ahead && behind && friendly && dead);
	dead->health = 0;
	Tics(1);
	ASSERT_TRUE(ahead->IsActive() && behind->IsActive() && friendly->IsActive() && dead->IsActive());

	const auto find = [&](int useFOV) {
		monster->ProcessEvent(&AI_FindEnemyAI, useFOV);
		return ReturnedEntity();
	};
	EXPECT_EQ(find(1), ahead->entityNumber + 1) << "the nearer one is behind the monster";
	EXPECT_EQ(find(0), behind->entityNumber + 1);
	behind->Hide();
	EXPECT_EQ(find(0), ahead->entityNumber + 1);

	// at the same distance the one earlier among the thinking entities wins
	behind->Show();
	behind->GetPhysics()->SetOrigin(kaVec3(0, 200, 0));
	ahead->GetPhysics()->SetOrigin(kaVec3(0, -200, 0));
	kaEntity *first = nullptr;
	for (kaEntity *ent = gameLocal.activeEntities.Next(); ent && !first; ent = ent->activeNode.Next()) {
		first = ent == ahead || ent == behind ? ent : nullptr;
	}
	ASSERT_TRUE(first);
	EXPECT_EQ(find(0), first->entityNumber + 1);

	ahead->health = 0;
	behind->health = 0;
	EXPECT_EQ(find(0), 0) << "none left alive";
}

// Hides: the target of the declaration nearest to walk to where the enemy,
// from where it was last seen, cannot see; the box room's lit block hides the
// strip behind it from the far side of the room.
TEST_F(MonsterEvents, TheClosestHiddenTargetIsOfTheTypeAndOutOfTheEnemysSight) {
	kaAI *monster = Monster("-150 0 0");
	kaActor *player = Player();
	ASSERT_TRUE(player);
	const auto target = [&](const char *def, const char *name, const char *origin) {
		kaDict args;
		args.Set("classname", def);
		args.Set("name", name);
		args.Set("origin", origin);
		kaEntity *ent = nullptr;
		gameLocal.SpawnEntityDef(args, &ent);
		EXPECT_TRUE(ent) << name;
		return ent;
	};
	kaEntity *seen = target("target_case", "seen", "-100 0 1");
	kaEntity *hiddenFar = target("target_case", "hiddenFar", "-252 -80 1");
	kaEntity *hiddenNear = target("target_case", "hiddenNear", "-252 50 1");
	kaEntity *otherType = target("target_other", "otherType", "-252 10 1");
	player->GetPhysics()->SetOrigin(kaVec3(200, 0, 1));
	monster->*MonsterFields::lastSeenField = kaVec3(200, 0, 1);
	const auto ask = [&](std::initializer_list<kaEntity *> targets) {
		monster->targets.Clear();
		for (kaEntity *ent : targets) {
			monster->targets.Append(kaEntityPtr<kaEntity>());
			monster->targets[monster->targets.Num() - 1] = ent;
		}
		monster->ProcessEvent(&AI_GetClosestHiddenTarget, "target_case");
		return ReturnedEntity();
	};
	const auto number = [](const kaEntity *ent) { return ent ? ent->entityNumber + 1 : 0; };
	EXPECT_EQ(ask({hiddenNear}), 0) << "no enemy";
	SetEnemy(monster, player);
	const struct {
		std::initializer_list<kaEntity *> targets;
		kaEntity *answer;
	} cases[] = {
		{{hiddenNear}, hiddenNear},
		{{seen}, nullptr},
		{{otherType}, nullptr},
		{{seen, hiddenFar, otherType, hiddenNear}, hiddenNear},
		{{seen, hiddenFar}, hiddenFar},
		{{seen, otherType}, nullptr},
		{{}, nullptr},
	};
	for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
		EXPECT_EQ(ask(cases[i].targets), number(cases[i].answer)) << "case " << i;
	}
	monster->targets.Clear();
	SetEnemy(monster, nullptr);
}

// A charge stops the move under way; with an enemy it starts the attack and
// runs straight for the enemy, a flyer for the enemy's eyes raised by its
// fly offset.
TEST_F(MonsterEvents, AChargeRunsStraightAtTheEnemy) {
	kaAI *monster = Monster("-100 0 0");
	kaActor *player = Player();
	ASSERT_TRUE(player);
	player->GetPhysics()->SetOrigin(kaVec3(100, 50, 1));
	monster->ProcessEvent(&AI_MoveToPosition, kaVec3(0, 100, 1));
	monster->ProcessEvent(&AI_ChargeAttack, "melee_case");
	EXPECT_EQ(monster->Move().moveCommand, MOVE_NONE);
	EXPECT_EQ(monster->Move().moveStatus, MOVE_STATUS_DEST_NOT_FOUND);
	EXPECT_EQ(monster->*MonsterFields::attackField, "") << "no enemy, no attack";

	SetEnemy(monster, player);
	monster->ProcessEvent(&AI_ChargeAttack, "melee_case");
	EXPECT_EQ(monster->*MonsterFields::attackField, "melee_case");
	EXPECT_EQ(monster->*MonsterFields::lastAttackField, gameLocal.time);
	EXPECT_EQ(monster->Move().moveCommand, MOVE_TO_POSITION_DIRECT);
	EXPECT_EQ(monster->Move().destination, kaVec3(100, 50, 1));
	EXPECT_NEAR(monster->IdealYaw(), kaVec3(200, 50, 0).ToYaw(), 0.01f);

	monster->ProcessEvent(&AI_SetMoveType, int(MOVETYPE_FLY));
	monster->ProcessEvent(&AI_SetFlyOffset, 20);
	monster->ProcessEvent(&AI_ChargeAttack, "melee_case");
	EXPECT_EQ(monster->Move().destination, player->GetEyePosition() + kaVec3(0, 0, 20));
	SetEnemy(monster, nullptr);
}

// A monster that fights from combat nodes finds a client actor in the view
// of a node it targets and picks a node by where the fight is.
TEST_F(CombatNodes, AClientInATargetedNodesViewIsTheEnemy) {
	kaActor *player = Player();
	ASSERT_TRUE(player);
	Tics(1);
	kaAI *monster = Spawn({{"team", "1"}}, nullptr, "-200 100 0");
	kaCombatNode *node = Node({{"origin", "-100 0 0"}, {"max", "200"}, {"height", "400"}});
	// asked as in a game frame, with the player's view known
	const auto find = [&] {
		gameLocal.SetupPlayerPVS();
		monster->ProcessEvent(&AI_FindEnemyInCombatNodes);
		gameLocal.FreePlayerPVS();
		return ReturnedEntity();
	};
	EXPECT_EQ(find(), 0) << "no nodes targeted";
	monster->targets.Append(kaEntityPtr<kaEntity>());
	monster->targets[0] = node;
	EXPECT_EQ(find(), player->entityNumber + 1);
	node->ProcessEvent(&EV_Activate, static_cast<kaEntity *>(nullptr));
	EXPECT_EQ(find(), 0) << "a disabled node";
	node->ProcessEvent(&EV_Activate, static_cast<kaEntity *>(nullptr));
	player->GetPhysics()->SetOrigin(kaVec3(-150, 0, 1));
	EXPECT_EQ(find(), 0) << "behind the node";
}

TEST_F(CombatNodes, TheCombatNodeIsNearerThanTheFight) {
	kaActor *player = Player();
	ASSERT_TRUE(player);
	player->GetPhysics()->SetOrigin(kaVec3(150, 0, 1));
	struct NodeAt {
		const char *origin;
		const char *angle;
		bool off;
	};
	const struct {
		const char *team;
		bool enemy;
		std::initializer_list<NodeAt> nodes;
		int answer;  // index of the node, -1 for none
	} cases[] = {
		// the enemy seen at the player's place: the nearest node facing it
		{"0", true, {{"-100 100 0", "0", false}, {"-150 100 0", "0", true}, {"-180 100 0", "180", false}}, 0},
		{"0", true, {}, -1},
		{"0", true, {{"200 100 0", "180", false}}, -1},  // farther than the enemy
		// no enemy: the player's side takes the node nearest the player, if
		// nearer to it than the monster is, whichever way the node faces
		{"0", false, {{"-100 100 0", "0", false}, {"100 0 0", "180", false}}, 1},
		{"0", false, {{"-250 100 0", "0", false}}, -1},
		{"1", false, {{"100 0 0", "0", false}}, -1},
	};
	for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
		const auto &c = cases[i];
		kaAI *monster = Spawn({{"team", c.team}}, nullptr, "-200 100 0");
		std::vector<kaCombatNode *> nodes;
		for (const NodeAt &at : c.nodes) {
			nodes.push_back(Node({{"origin", at.origin}, {"angle", at.angle}, {"max", "400"}, {"height", "400"},
				{"start_off", at.off ? "1" : "0"}}));
			monster->targets.Append(kaEntityPtr<kaEntity>());
			monster->targets[monster->targets.Num() - 1] = nodes.back();
		}
		if (c.enemy) {
			SetEnemy(monster, player);
			SetVisible(monster, true);
			monster->*MonsterFields::lastSeenField = player->GetPhysics()->GetOrigin();
		}
		monster->ProcessEvent(&AI_GetCombatNode);
		EXPECT_EQ(ReturnedEntity(), c.answer < 0 ? 0 : nodes[c.answer]->entityNumber + 1) << "case " << i;
		SetEnemy(monster, nullptr);
		for (kaCombatNode *node : nodes) {
			delete node;
		}
		delete monster;
	}
}

// A figure with the "pistol" joint the projectile launch fires from.
const char *const GUNNER_FIGURE = R"(figure gunner
material "textures/test/wall"
joint origin ( 0 0 0 )
joint pistol parent origin ( 12 0 48 )
box origin ( -8 -8 0 ) ( 8 8 60 )
anim idle frames 2 rate 24
turn pistol ( 0 1 0 ) 0 2
)";

// Missiles made at a muzzle, carried, and launched; projectiles of a named
// declaration fired from the pistol.
class MonsterMissiles : public MonsterEvents {
protected:
	void AddFiles() override {
		MonsterEvents::AddFiles();
		kaMd5Figure figure;
		figure.Parse(GUNNER_FIGURE, "gunner.fig");
		Add("models/test/gunner.md5mesh", figure.MeshText());
		Add("models/test/gunner_idle.md5anim", figure.AnimText(figure.anims[0]));
		Add("def/gunner_case.def", "model gunner_case { mesh models/test/gunner.md5mesh\n"
								   "anim idle models/test/gunner_idle.md5anim }\n");
	}
	kaAI *Gunner(const char *model, const char *origin = "0 0 0") {
		return Spawn({{"name", "g"}, {"model", model}, {"def_projectile", "projectile_test"}}, nullptr, origin);
	}
	template <class T>
	static int CountOf() {
		int count = 0;
		for (kaEntity *ent : gameLocal.entities) {
			count += ent && ent->IsType(T::Type);
		}
		return count;
	}
};

TEST_F(MonsterMissiles, ACarriedMissileIsTheOneLaunched) {
	kaAI *bare = Monster();
	const size_t start = logged.size();
	bare->ProcessEvent(&AI_CreateMissile, "");
	EXPECT_EQ(ReturnedEntity(), 0);
	bare->ProcessEvent(&AI_LaunchMissile, kaVec3(0, 0, 40), kaVec3(0, 0, 0));
	EXPECT_EQ(ReturnedEntity(), 0);
	EXPECT_NE(logged.find("m (monster_case) doesn't have a projectile specified", start), std::string::npos);

	kaAI *monster = Gunner("gunner_case", "0 100 0");
	monster->ProcessEvent(&AI_CreateMissile, "pistol");
	kaProjectile *carried = monster->*MonsterFields::projectileField;
	ASSERT_TRUE(carried);
	EXPECT_EQ(ReturnedEntity(), carried->entityNumber + 1);
	EXPECT_EQ(carried->GetBindMaster(), monster);
	EXPECT_NE(carried->GetBindJoint(), kaActor::NO_JOINT);

	Tics(1);
	monster->ProcessEvent(&AI_LaunchMissile, kaVec3(20, 100, 40), kaVec3(0, 90, 0));
	EXPECT_EQ(ReturnedEntity(), carried->entityNumber + 1);
	EXPECT_EQ(carried->GetBindMaster(), nullptr);
	EXPECT_GT(carried->GetPhysics()->GetLinearVelocity().y, 1999.0f) << "along the angles' yaw";
	EXPECT_EQ(monster->*MonsterFields::projectileField, nullptr);
	EXPECT_EQ(monster->*MonsterFields::lastAttackField, gameLocal.time);

	// nothing carried: a new one; a launch point past the wall starts inside
	monster->MonsterPhysics().SetOrigin(kaVec3(236, 0, 0));
	monster->ProcessEvent(&AI_LaunchMissile, kaVec3(300, 0, 40), kaVec3(0, 0, 0));
	kaEntity *fresh = gameLocal.entities[ReturnedEntity() - 1];
	ASSERT_TRUE(fresh && fresh != carried);
	EXPECT_LT(fresh->GetPhysics()->GetOrigin().x, 256.0f);
}

TEST_F(MonsterMissiles, AProjectileOfADeclarationFliesFromThePistol) {
	kaAI *monster = Gunner("gunner_case");
	const int before = CountOf<kaProjectile>();
	monster->ProcessEvent(&AI_LaunchProjectile, "projectile_test");
	EXPECT_EQ(CountOf<kaProjectile>(), before + 1);
	EXPECT_EQ(monster->*MonsterFields::projectileField, nullptr);
	EXPECT_EQ(monster->*MonsterFields::lastAttackField, 0) << "not an attack of its own";
	kaProjectile *shot = nullptr;
	for (kaEntity *ent : gameLocal.entities) {
		if (ent && ent->IsType(kaProjectile::Type)) {
			shot = static_cast<kaProjectile *>(ent);
		}
	}
	ASSERT_TRUE(shot);
	EXPECT_EQ(shot->GetOwner(), monster);
	EXPECT_GT(shot->GetPhysics()->GetLinearVelocity().x, 1999.0f) << "no enemy: straight ahead";
	delete monster;

	const struct {
		const char *model;
		const char *def;
		const char *error;
		errorCause_t cause;
	} cases[] = {
		{"gunner_case", "no_such_projectile", "Could not spawn entityDef 'no_such_projectile'", CAUSE_NOT_FOUND},
		{"gunner_case", "target_case", "'TestEntity' is not an kaProjectile", CAUSE_BAD_FORMAT},
		{"actor_test", "projectile_test", "Unknown joint 'pistol' on monster_case", CAUSE_NOT_FOUND},
	};
	for (const auto &c : cases) {
		kaAI *gunner = Gunner(c.model);
		const int count = EntityCount();
		EXPECT_EQ(GameFailure([&] { gunner->ProcessEvent(&AI_LaunchProjectile, c.def); }),
			tavro_test::Failure(ERR_GAME, c.cause, c.error));
		EXPECT_EQ(EntityCount(), count) << "nothing left behind: " << c.def;
		delete gunner;
	}
}

}  // namespace
