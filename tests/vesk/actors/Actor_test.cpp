// The actor in the sample game's box room, on the real declarations, script
// program, animator and clip world: the sample's test actor playing its
// state machine with its channels in step, a headed actor with attachments
// and copied joints, damage through groups, caps, pain and death, the
// script states with their lock-up guard, the enemy list, the field of
// view, and a save and restore in the middle of a walk.
#include <cstring>
#include <string>

#include "kalib/services/File.h"
#include "vesk/actors/Actor.h"
#include "support/AASBuilder.h"
#include "vesk/ai/AAS_local.h"
#include "vesk/game/SampleMapFixture.h"
#include "vesk/script/Thread.h"
#include "vesk/world/WorldSpawn.h"

namespace {

// Test cases beside the sample's own actor: a headed actor with an
// attachment, script objects that hand over states without end or name a
// state function they lack, and script functions that call the actor's
// events on the entities the test puts into globals.
const char *const CASES_DEF = R"(
model actor_case_head
{
	mesh							models/test/figure.md5mesh
	anim idle						models/test/figure_idle.md5anim
	anim walk						models/test/figure_walk.md5anim
	anim blink						models/test/figure_pain.md5anim
}

entityDef actor_case_attachment
{
	"spawnclass"		"kaAnimatedEntity"
	"joint"				"flash"
	"origin"			"2 0 0"
	"noclipmodel"		"1"
	"remove"			"1"
}

entityDef actor_case_headed
{
	"spawnclass"		"kaActor"
	"scriptobject"		"actor_test"
	"model"				"actor_test"
	"mins"				"-10 -10 0"
	"maxs"				"10 10 70"
	"health"			"100"
	"def_head"			"actor_case_head"
	"head_joint"		"head"
	"copy_joint_world hips"	"hips"
	"copy_joint chest"	"chest"
	"copy_joint nowhere"	"chest"
	"copy_joint head"	""
	"def_attach"		"actor_case_attachment"
	"eye_height"		"50"
	"fov"				"360"
}

entityDef actor_case_looping
{
	"spawnclass"		"kaActor"
	"scriptobject"		"actor_looping"
	"model"				"actor_test"
	"mins"				"-10 -10 0"
	"maxs"				"10 10 70"
}

entityDef actor_case_badstate
{
	"spawnclass"		"kaActor"
	"scriptobject"		"actor_badstate"
	"model"				"actor_test"
	"mins"				"-10 -10 0"
	"maxs"				"10 10 70"
}

model actor_case_model
{
	mesh							models/test/figure.md5mesh
	channel torso					( *chest -head )
	channel legs					( *origin -*chest )
	channel head					( head )
	anim idle						models/test/figure_idle.md5anim
	anim walk						models/test/figure_walk.md5anim
	anim blink						models/test/figure_pain.md5anim
	anim melee						models/test/figure_melee.md5anim {
		prevent_idle_override
	}
}

entityDef actor_case_plain
{
	"spawnclass"		"kaActor"
	"scriptobject"		"actor_quiet"
	"model"				"actor_case_model"
	"mins"				"-10 -10 0"
	"maxs"				"10 10 70"
	"health"			"100"
}

model actor_case_ragdoll_model
{
	mesh							models/test/figure.md5mesh
	channel torso					( *chest -head )
	channel legs					( *origin -*chest )
	channel head					( head )
	anim af_pose					models/test/figure_idle.md5anim
	anim idle						models/test/figure_idle.md5anim
}

entityDef actor_case_ragdoll
{
	"spawnclass"		"kaActor"
	"scriptobject"		"actor_quiet"
	"model"				"actor_case_ragdoll_model"
	"mins"				"-10 -10 0"
	"maxs"				"10 10 70"
	"health"			"100"
	"ragdoll"			"ragdoll_test"
	"def_attach"		"actor_case_attachment"
}

entityDef damage_actor_none
{
	"damage"			"0"
}

entityDef damage_actor_gib
{
	"damage"			"1000"
	"gib"				"1"
}
)";

const char *const CASES_SCRIPT = R"(
object actor_looping {
	float		runs;
	void		init();
	void		state_A();
	void		state_B();
};
void actor_looping::init() { setState("state_A"); }
void actor_looping::state_A() { runs = runs + 1; setState("state_B"); }
void actor_looping::state_B() { runs = runs + 1; setState("state_A"); }

object actor_badstate {
	void		init();
};
void actor_badstate::init() { animState(1, "Torso_Missing", 0); }

object actor_quiet {
	void		init();
	void		Waiting();
};
void actor_quiet::init() {}
void actor_quiet::Waiting() { while (1) { waitFrame(); } }

entity a; entity e; entity r; float f; string s;
void nextOf() { r = a.nextEnemy(e); }
void restartState() { a.setNextState("state_Idle"); }
void painAnimOf() { s = a.getPainAnim(); }
void headScale() { f = a.getDamageGroupScale("head"); }
void capAt() { a.setDamageCap(f); }
void angry() { a.setAnimPrefix("angry"); }
void checkMissing() { a.checkAnim(2, "fly"); }
void idleBoth() { a.idleAnim(1, "idle"); a.idleAnim(2, "idle"); }
void torsoMelee() { f = a.playAnim(1, "melee"); }
void torsoWalk() { f = a.playAnim(1, "walk"); }
void legsFly() { f = a.idleAnim(2, "fly"); }
)";

class ActorInBox : public SampleMap {
protected:
	void AddFiles() override {
		Add("def/actor_cases.def", CASES_DEF);
		Add("script/vorn_main.script", SampleFile("script/vorn_main.script") + CASES_SCRIPT);
	}

	// The box room with an actor of the definition standing in it.
	kaActor *Spawn(const char *classname, const char *origin = "0 0 0",
		std::initializer_list<std::pair<const char *, const char *>> keys = {}) {
		if (!gameLocal.world) {
			LoadBoxRoom();
		}
		kaDict args;
		args.Set("classname", classname);
		args.Set("origin", origin);
		for (const auto &kv : keys) {
			args.Set(kv.first, kv.second);
		}
		kaEntity *ent = nullptr;
		EXPECT_TRUE(gameLocal.SpawnEntityDef(args, &ent));
		return static_cast<kaActor *>(ent);
	}

	// Game tics, each followed by the actor's script and channel states as
	// the player's and the monsters' think run them.
	void Tics(kaActor *actor, int n) {
		usercmd_t cmds[MAX_CLIENTS] = {};
		for (int i = 0; i < n; i++) {
			game->RunFrame(cmds);
			actor->UpdateScript();
			actor->UpdateAnimState();
		}
	}

	static float &Field(kaActor *actor, const char *name) {
		return *reinterpret_cast<float *>(actor->scriptObject.GetVariable(name, ev_float));
	}
	static byte *Global(const char *name) {
		return gameLocal.program.GetDef(nullptr, name, &def_namespace)->value.bytePtr;
	}
	static void SetEntity(const char *name, kaEntity *ent) {
		const int num = ent ? ent->entityNumber + 1 : 0;
		memcpy(Global(name), &num, sizeof(num));
	}
	static kaEntity *GetEntity(const char *name) {
		int num = 0;
		memcpy(&num, Global(name), sizeof(num));
		return num ? gameLocal.entities[num - 1] : nullptr;
	}
	static void SetFloat(const char *name, float v) { memcpy(Global(name), &v, sizeof(v)); }
	static float GetFloat(const char *name) {
		float v = 0;
		memcpy(&v, Global(name), sizeof(v));
		return v;
	}

	// Runs a script function of the test's to its end; the error it raised, or "".
	std::string Run(const char *function) {
		kaThread *thread = new kaThread(gameLocal.program.FindFunction(function));
		thread->ManualDelete();
		const std::string err = GameError([&] { thread->Execute(); });
		delete thread;
		return err;
	}

	static const kaAnimBlend *Channel(kaActor *actor, int channel) {
		return actor->GetAnimator()->CurrentAnim(channel);
	}
};

// The sample's actor idles until its flag is set, then walks: the legs play
// the state's anim and the idle torso follows them in step; clearing the
// flag brings both back to the idle anim.
TEST_F(ActorInBox, TheSampleActorPlaysItsStatesWithItsChannelsInStep) {
	logged.clear();
	kaActor *actor = Spawn("actor_test");
	ASSERT_NE(actor, nullptr);
	ASSERT_NE(actor->ScriptThread(), nullptr);
	EXPECT_EQ(logged.find("WARNING"), std::string::npos) << logged;
	EXPECT_NEAR(actor->FovCosine(), 0.7071f, 1e-4f);
	EXPECT_FLOAT_EQ(actor->EyeHeight(), 64.0f) << "no eye data: 6 below the bounds' top";

	Tics(actor, 3);
	EXPECT_STREQ(actor->CurrentState()->Name(), "actor_test::state_Idle");
	EXPECT_STREQ(actor->GetAnimState(ANIMCHANNEL_LEGS), "Legs_Idle");
	EXPECT_STREQ(Channel(actor, ANIMCHANNEL_LEGS)->AnimName(), "idle");
	EXPECT_STREQ(Channel(actor, ANIMCHANNEL_TORSO)->AnimName(), "idle");

	Field(actor, "walking") = 1;
	Tics(actor, 2);
	EXPECT_STREQ(actor->CurrentState()->Name(), "actor_test::state_Walk");
	EXPECT_TRUE(actor->InAnimState(ANIMCHANNEL_LEGS, "Legs_Walk"));
	const kaAnimBlend *legs = Channel(actor, ANIMCHANNEL_LEGS);
	const kaAnimBlend *torso = Channel(actor, ANIMCHANNEL_TORSO);
	EXPECT_STREQ(legs->AnimName(), "walk");
	EXPECT_STREQ(torso->AnimName(), "walk") << "the idle torso follows the legs";
	EXPECT_EQ(torso->GetStartTime(), legs->GetStartTime());
	EXPECT_EQ(torso->GetCycleCount(), legs->GetCycleCount());

	Field(actor, "walking") = 0;
	Tics(actor, 2);
	EXPECT_STREQ(actor->CurrentState()->Name(), "actor_test::state_Idle");
	EXPECT_STREQ(Channel(actor, ANIMCHANNEL_LEGS)->AnimName(), "idle");
	EXPECT_STREQ(Channel(actor, ANIMCHANNEL_TORSO)->AnimName(), "idle");
	EXPECT_EQ(Field(actor, "stateChanges"), 3.0f);
}

TEST_F(ActorInBox, AHeadedActorSpawnsItsHeadAttachmentsAndCopiedJoints) {
	logged.clear();
	kaActor *actor = Spawn("actor_case_headed", "16 0 0");
	ASSERT_NE(actor, nullptr);
	kaAFAttachment *head = actor->GetHead();
	ASSERT_NE(head, nullptr);
	EXPECT_EQ(std::string(head->GetName()), std::string(actor->GetName()) + "_head");
	EXPECT_EQ(head->GetBindMaster(), actor);
	EXPECT_EQ(head->GetBindJoint(), actor->GetAnimator()->GetJointHandle("head"));

	// the attachment first, then the head
	ASSERT_EQ(actor->Attachments().Num(), 2);
	kaEntity *attached = actor->Attachments()[0].ent.GetEntity();
	ASSERT_NE(attached, nullptr);
	EXPECT_EQ(attached->GetBindJoint(), actor->GetAnimator()->GetJointHandle("flash"));
	EXPECT_EQ(actor->Attachments()[0].channel, ANIMCHANNEL_TORSO);
	EXPECT_EQ(actor->Attachments()[1].ent.GetEntity(), head);

	// one world and one local copy; the unknown joint warns, the empty value is skipped silently
	ASSERT_EQ(actor->CopyJoints().Num(), 2);
	EXPECT_NE(logged.find("Unknown copy_joint 'nowhere' on entity"), std::string::npos) << logged;
	EXPECT_EQ(logged.find("copy_joint 'head'"), std::string::npos);
	int worldCopies = 0;
	for (int i = 0; i < actor->CopyJoints().Num(); i++) {
		worldCopies += actor->CopyJoints()[i].mod == JMT_WORLD_OVERRIDE;
	}
	EXPECT_EQ(worldCopies, 1);

	EXPECT_FLOAT_EQ(actor->EyeHeight(), 50.0f);
	EXPECT_FLOAT_EQ(actor->FovCosine(), -1.0f);
	EXPECT_TRUE(actor->CheckFOV(actor->GetEyePosition() - kaVec3(100, 0, 0)));

	// hiding hides the head; the gib removes the attachment that asks for it
	actor->Hide();
	EXPECT_TRUE(head->IsHidden());
	actor->Show();
	EXPECT_FALSE(head->IsHidden());
	Tics(actor, 1);  // gibs wait for a game time past the last gib's
	actor->fl.takedamage = true;
	actor->spawnArgs.Set("gib", "1");
	actor->Damage(nullptr, nullptr, kaVec3(1, 0, 0), "damage_actor_gib", 1.0f, -1);
	EXPECT_EQ(actor->health, -900);
	EXPECT_TRUE(actor->IsGibbed());
	EXPECT_TRUE(head->IsHidden());
	Tics(actor, 1);
	EXPECT_EQ(actor->Attachments()[0].ent.GetEntity(), nullptr) << "removed";
	EXPECT_EQ(actor->Attachments()[1].ent.GetEntity(), head) << "the head stays";
}

// Damage scaled by the def and the joint's group, capped, and turned into
// pain or death.
TEST_F(ActorInBox, DamageIsScaledByGroupCappedAndTurnsIntoPainOrDeath) {
	kaActor *actor = Spawn("actor_test");
	const int head = actor->GetAnimator()->GetJointHandle("head");
	const int hips = actor->GetAnimator()->GetJointHandle("hips");
	EXPECT_STREQ(actor->GetDamageGroup(head), "head");
	EXPECT_STREQ(actor->GetDamageGroup(-1), "");
	EXPECT_FLOAT_EQ(actor->DamageScale(head), 2.0f);
	EXPECT_EQ(actor->GetDamageForLocation(10, head), 20);
	actor->fl.takedamage = true;

	struct Case {
		float scale;
		int location;
		int cap;
		int health;
		int expected;
	};
	const Case cases[] = {
		{1.5f, -1, -1, 100, 85},    // 10 x 1.5
		{1.5f, head, -1, 100, 70},  // then twice that at the head
		{1.0f, hips, -1, 100, 90},  // no group: scale 1
		{3.0f, -1, 50, 60, 50},     // held at the cap, and pain instead of death
		{3.0f, -1, -1, 60, 30},
	};
	SetEntity("a", actor);
	for (const Case &c : cases) {
		actor->health = c.health;
		SetFloat("f", float(c.cap));
		ASSERT_EQ(Run("capAt"), "");
		actor->Damage(nullptr, nullptr, kaVec3(1, 0, 0), "damage_actor_test", c.scale, c.location);
		EXPECT_EQ(actor->health, c.expected) << c.scale << " at " << c.location << " cap " << c.cap;
	}
	SetFloat("f", -1.0f);
	ASSERT_EQ(Run("capAt"), "");
	EXPECT_EQ(GameError([&] { actor->Damage(nullptr, nullptr, vec3_origin, "damage_nowhere", 1.0f, -1); }),
		"Unknown damageDef 'damage_nowhere'");

	// health 10, 2000 damage: -999, and no gib without the actor's own "gib" key
	actor->health = 10;
	actor->Damage(nullptr, nullptr, kaVec3(1, 0, 0), "damage_actor_gib", 2.0f, -1);
	EXPECT_EQ(actor->health, -999);
	EXPECT_FALSE(actor->IsGibbed());
	// nor in multiplayer with it
	actor->spawnArgs.Set("gib", "1");
	gameLocal.isMultiplayer = true;
	actor->Damage(nullptr, nullptr, kaVec3(1, 0, 0), "damage_actor_gib", 2.0f, -1);
	gameLocal.isMultiplayer = false;
	EXPECT_FALSE(actor->IsGibbed());
	// and without a "ragdoll" figure there is no ragdoll
	EXPECT_FALSE(actor->StartRagdoll());
}

// The pain anim by the hit's group and the prefix, the debounce and the threshold.
TEST_F(ActorInBox, PainPicksItsAnimByGroupAndPrefixAfterItsDelayAndThreshold) {
	kaActor *actor = Spawn("actor_test", "0 0 0", {{"pain_delay", "1"}, {"pain_threshold", "8"}});
	Tics(actor, 1);  // the states are set: pain is enabled
	SetEntity("a", actor);
	const int head = actor->GetAnimator()->GetJointHandle("head");
	const int hips = actor->GetAnimator()->GetJointHandle("hips");
	struct Case {
		bool prefixed;
		int location;
		const char *anim;
	};
	const Case cases[] = {
		{false, head, "pain_head"},
		{false, hips, "pain"},
		{false, -1, "pain"},
		{true, head, "pain_head"},  // no "angry_pain_head": the plain group anim
		{true, hips, "pain"},       // no "angry_pain" either
	};
	for (const Case &c : cases) {
		if (c.prefixed) {
			ASSERT_EQ(Run("angry"), "");
		}
		actor->ClearPain();
		EXPECT_TRUE(actor->Pain(nullptr, nullptr, 10, vec3_origin, c.location)) << c.location;
		EXPECT_STREQ(actor->PainAnim().c_str(), c.anim) << c.prefixed << " " << c.location;
	}
	EXPECT_NE(Run("checkMissing").find("Can't find anim 'angry_fly' for '"), std::string::npos);

	EXPECT_FALSE(actor->Pain(nullptr, nullptr, 10, vec3_origin, -1)) << "within the delay";
	actor->ClearPain();
	EXPECT_FALSE(actor->Pain(nullptr, nullptr, 7, vec3_origin, -1)) << "below the threshold";
	EXPECT_FALSE(actor->Pain(nullptr, nullptr, 10, vec3_origin, -1)) << "the one below the threshold began a delay";
}

// Idle channels follow a channel that plays a non-idle anim, unless that
// anim keeps them out; the channel states' end test and enable.
TEST_F(ActorInBox, IdleChannelsFollowAnOverridingAnimAndTheStatesKeepTheirBlends) {
	kaActor *actor = Spawn("actor_case_plain");
	actor->SetAnimState(ANIMCHANNEL_TORSO, "Waiting", 0);
	actor->SetAnimState(ANIMCHANNEL_LEGS, "Waiting", 0);
	SetEntity("a", actor);
	ASSERT_EQ(Run("idleBoth"), "");
	ASSERT_TRUE(actor->AnimState(ANIMCHANNEL_LEGS).IsIdle());

	ASSERT_EQ(Run("torsoMelee"), "");
	EXPECT_EQ(GetFloat("f"), 1.0f);
	EXPECT_STREQ(Channel(actor, ANIMCHANNEL_TORSO)->AnimName(), "melee");
	EXPECT_STREQ(Channel(actor, ANIMCHANNEL_LEGS)->AnimName(), "idle") << "kept out by the anim's flag";

	Tics(actor, 1);
	ASSERT_EQ(Run("torsoWalk"), "");
	const kaAnimBlend *legs = Channel(actor, ANIMCHANNEL_LEGS);
	EXPECT_STREQ(legs->AnimName(), "walk");
	EXPECT_EQ(legs->GetStartTime(), Channel(actor, ANIMCHANNEL_TORSO)->GetStartTime());
	EXPECT_FALSE(actor->AnimState(ANIMCHANNEL_TORSO).IsIdle());

	// done from four frames (166 ms) before the end
	const kaAnimState &torso = actor->AnimState(ANIMCHANNEL_TORSO);
	const int end = Channel(actor, ANIMCHANNEL_TORSO)->GetEndTime();
	ASSERT_GT(end, gameLocal.time + 166);
	while (gameLocal.time < end) {
		EXPECT_EQ(torso.AnimDone(4), gameLocal.time >= end - 166) << gameLocal.time << " of " << end;
		Tics(actor, 1);
	}

	// a missing idle anim still marks the channel idle
	actor->AnimState(ANIMCHANNEL_LEGS).idleFlag = false;
	ASSERT_EQ(Run("legsFly"), "");
	EXPECT_EQ(GetFloat("f"), 0.0f);
	EXPECT_TRUE(actor->AnimState(ANIMCHANNEL_LEGS).IsIdle());

	// enabling an enabled state changes nothing; a disabled one without a
	// state function only takes the blend frames
	kaAnimState &legsState = actor->AnimState(ANIMCHANNEL_LEGS);
	legsState.blendFrames = 3;
	legsState.Enable(7);
	EXPECT_EQ(legsState.blendFrames, 3);
	kaAnimState &headState = actor->AnimState(ANIMCHANNEL_HEAD);
	ASSERT_TRUE(headState.Disabled());
	headState.Enable(5);
	EXPECT_FALSE(headState.Disabled());
	EXPECT_EQ(headState.blendFrames, 5);
	EXPECT_EQ(headState.lastBlendFrames, 5);
	EXPECT_TRUE(headState.stateName.IsEmpty());
}

// Without a head the actor blinks on its own eyelids channel, between the
// blink times from now.
TEST_F(ActorInBox, AnActorWithoutAHeadBlinksOnItsOwnEyelids) {
	kaActor *actor = Spawn("actor_case_plain");
	actor->CheckBlink();
	EXPECT_EQ(Channel(actor, ANIMCHANNEL_EYELIDS)->AnimNum(), 0) << "no eye focus before a state";
	actor->SetAnimState(ANIMCHANNEL_TORSO, "Waiting", 0);
	actor->CheckBlink();
	EXPECT_STREQ(Channel(actor, ANIMCHANNEL_EYELIDS)->AnimName(), "blink");
}

// The "ragdoll" figure loads at spawn and stays still until the actor
// becomes a ragdoll; then it falls from where the actor hangs.
TEST_F(ActorInBox, ARagdollStartsFromTheCurrentPoseAndFalls) {
	kaActor *actor = Spawn("actor_case_ragdoll", "0 0 40");
	ASSERT_TRUE(actor->GetAF().IsLoaded());
	EXPECT_FALSE(actor->IsActiveAF());
	Tics(actor, 1);

	// harmless damage puts the figure to rest and wakes the physics
	actor->BecomeInactive(TH_PHYSICS);
	actor->fl.takedamage = true;
	actor->Damage(nullptr, nullptr, kaVec3(1, 0, 0), "damage_actor_none", 1.0f, -1);
	EXPECT_EQ(actor->health, 100);
	EXPECT_TRUE(actor->thinkFlags & TH_PHYSICS);

	ASSERT_TRUE(actor->StartRagdoll());
	EXPECT_TRUE(actor->IsActiveAF());
	EXPECT_EQ(actor->GetPhysics(), actor->GetAFPhysics());
	EXPECT_TRUE(actor->StartRagdoll()) << "already a ragdoll";
	const float startZ = actor->GetAFPhysics()->GetOrigin(0).z;
	Tics(actor, 120);
	EXPECT_EQ(actor->Attachments()[0].ent.GetEntity(), nullptr) << "the attachment asked to be removed";
	EXPECT_LT(actor->GetAFPhysics()->GetOrigin(0).z, startZ - 20.0f);
	actor->StopRagdoll();
	EXPECT_FALSE(actor->IsActiveAF());
}

// The player teleports onto the sample's actor by the actor's own teleport
// (the player's has rules of its own): whatever stands where an actor
// arrives is telefragged, unless the one arriving is hidden.
TEST_F(ActorInBox, ATeleportOntoAnActorTelefragsIt) {
	const struct {
		bool hidden;
		int health;
	} cases[] = {{true, 100}, {false, -900}};
	for (const auto &c : cases) {
		kaActor *actor = Spawn("actor_test", "100 0 0");
		actor->fl.takedamage = true;
		if (!gameLocal.GetLocalPlayer()) {
			game->SpawnPlayer(0);
		}
		kaActor *player = static_cast<kaActor *>(gameLocal.GetLocalPlayer());
		ASSERT_NE(player, nullptr);
		player->kaActor::Teleport(kaVec3(-100, 0, 0), ang_zero, nullptr);
		if (c.hidden) {
			player->Hide();
		}
		logged.clear();
		player->kaActor::Teleport(actor->GetPhysics()->GetOrigin(), ang_zero, nullptr);
		EXPECT_EQ(actor->health, c.health) << c.hidden;
		EXPECT_EQ(logged.find("telefragged") != std::string::npos, !c.hidden) << logged;
		player->Show();
		actor->PostEventMS(&EV_Remove, 0);
	}
}

TEST_F(ActorInBox, UpdateScriptStopsAfterTwentyHandOversAndResumesNextTic) {
	kaActor *actor = Spawn("actor_case_looping");
	logged.clear();
	Tics(actor, 1);
	EXPECT_NE(logged.find("kaActor::UpdateScript: exited loop to prevent lockup"), std::string::npos) << logged;
	EXPECT_EQ(Field(actor, "runs"), 19.0f) << "the constructor took the first pass";
	Tics(actor, 1);
	EXPECT_EQ(Field(actor, "runs"), 39.0f) << "the next tic goes on for twenty more";
}

TEST_F(ActorInBox, AnUnknownStateFunctionIsAScriptError) {
	kaActor *actor = Spawn("actor_case_badstate");
	const std::string err = GameError([&] { actor->UpdateScript(); });
	EXPECT_NE(err.find("Unknown function 'Torso_Missing' in 'actor_badstate'"), std::string::npos) << err;
}

TEST_F(ActorInBox, SetNextStateToTheCurrentStateRestartsIt) {
	kaActor *actor = Spawn("actor_test");
	Tics(actor, 2);
	EXPECT_EQ(Field(actor, "stateChanges"), 1.0f);
	SetEntity("a", actor);
	EXPECT_EQ(Run("restartState"), "");
	EXPECT_EQ(actor->CurrentState(), nullptr);
	Tics(actor, 1);
	EXPECT_EQ(Field(actor, "stateChanges"), 2.0f) << "the state ran again from its start";
	EXPECT_STREQ(actor->CurrentState()->Name(), "actor_test::state_Idle");
}

// Enemies are the actors that link themselves into this one's list.
TEST_F(ActorInBox, TheEnemyListIsWalkedPastHiddenEnemiesAndNextEnemyAdvances) {
	kaActor *actor = Spawn("actor_test");
	kaActor *near = Spawn("actor_test", "40 0 0");
	kaActor *hidden = Spawn("actor_test", "10 0 0");
	kaActor *far = Spawn("actor_test", "-100 0 0");
	kaActor *stranger = Spawn("actor_test", "0 40 0");
	for (kaActor *enemy : {near, hidden, far}) {
		enemy->enemyNode.AddToEnd(actor->enemyList);
	}
	hidden->Hide();
	near->health = 50;
	far->health = 80;

	EXPECT_TRUE(actor->HasEnemies());
	EXPECT_EQ(actor->ClosestEnemyToPoint(vec3_origin), near) << "the hidden one is nearer";
	EXPECT_EQ(actor->EnemyWithMostHealth(), far);
	near->health = far->health = -9999;
	EXPECT_EQ(actor->EnemyWithMostHealth(), nullptr);

	SetEntity("a", actor);
	struct Case {
		kaEntity *from;
		kaEntity *next;
	};
	const Case cases[] = {{nullptr, near}, {actor, near}, {near, far}, {hidden, far}, {far, nullptr}};
	for (const Case &c : cases) {
		SetEntity("e", c.from);
		EXPECT_EQ(Run("nextOf"), "");
		EXPECT_EQ(GetEntity("r"), c.next) << (c.from ? c.from->GetName() : "null");
	}
	SetEntity("e", stranger);
	EXPECT_NE(Run("nextOf").find("is not in '" + std::string(actor->GetName()) + "' enemy list"), std::string::npos);
	SetEntity("e", gameLocal.world);
	EXPECT_NE(Run("nextOf").find("cannot be an enemy"), std::string::npos);

	for (kaActor *enemy : {near, hidden, far}) {
		enemy->Show();
	}
	EXPECT_TRUE(actor->HasEnemies());
	for (kaActor *enemy : {near, hidden, far}) {
		enemy->Hide();
	}
	EXPECT_FALSE(actor->HasEnemies());
}

TEST_F(ActorInBox, TheFieldOfViewCountsOnlyTheHorizontalDirection) {
	kaActor *actor = Spawn("actor_test");
	const kaVec3 eye = actor->GetEyePosition();
	struct Case {
		float fov;
		kaVec3 offset;
		bool inView;
	};
	const Case cases[] = {
		{90.0f, kaVec3(100, 0, 0), true},
		{90.0f, kaVec3(100, 99, 0), true},
		{90.0f, kaVec3(100, 101, 0), false},
		{90.0f, kaVec3(100, 0, 1000), true},  // height does not count
		{90.0f, kaVec3(0, 0, 100), false},    // straight above: no direction, dot 0
		{180.0f, kaVec3(0, 0, 100), true},    // in view when the cosine is 0 or less
		{360.0f, kaVec3(-100, 0, 0), true},
		{0.0f, kaVec3(-100, 0, 0), true},  // cosine 1: everything
	};
	for (const Case &c : cases) {
		actor->SetFOV(c.fov);
		EXPECT_EQ(actor->CheckFOV(eye + c.offset), c.inView) << c.fov << " " << c.offset.ToString();
	}
	EXPECT_TRUE(actor->PointVisible(eye + kaVec3(100, 0, 0)));
	EXPECT_FALSE(actor->PointVisible(eye + kaVec3(10000, 0, 0))) << "beyond the wall";
	kaActor *other = Spawn("actor_test", "100 0 0");
	EXPECT_TRUE(actor->CanSee(other, true));
	other->Hide();
	EXPECT_FALSE(actor->CanSee(other, false));
}

// The navigation location: the walkable area at the floor under the actor,
// looked for within the size class's width, the point pushed into it.
TEST_F(ActorInBox, TheNavigationLocationIsTheWalkableAreaAtTheActorsFloor) {
	kaActor *actor = Spawn("actor_test");
	kaVec3 floor;
	ASSERT_TRUE(actor->GetFloorPos(64.0f, floor));
	kaVec3 pos;
	int areaNum = -1;
	EXPECT_FALSE(actor->GetAASLocation(nullptr, pos, areaNum));
	EXPECT_EQ(areaNum, 0);
	EXPECT_EQ(pos, floor);

	const struct {
		float offset;  // where the area starts beside the floor point
		int flags;
		bool found;
	} cases[] = {
		{ -100.0f, AREA_FLOOR | AREA_REACHABLE_WALK, true },
		{ 10.0f, AREA_FLOOR | AREA_REACHABLE_WALK, true },
		{ 30.0f, AREA_FLOOR | AREA_REACHABLE_WALK, false },
		{ -100.0f, AREA_FLOOR | AREA_REACHABLE_FLY, false },
	};
	for (const auto &c : cases) {
		AASBuilder b;
		b.AddArea(kaBounds(floor + kaVec3(c.offset, -100, 0), floor + kaVec3(c.offset + 200, 100, 100)), c.flags);
		kaAASLocal aas;
		aas.file = new kaAASFileLocal;
		b.Build(*static_cast<kaAASFileLocal *>(aas.file));
		aas.SetupRouting();
		areaNum = -1;
		EXPECT_EQ(actor->GetAASLocation(&aas, pos, areaNum), c.found) << c.offset;
		EXPECT_EQ(areaNum, c.found ? 1 : 0) << c.offset;
		EXPECT_NEAR(pos.x, floor.x + (c.found && c.offset > 0.0f ? c.offset : 0.0f), 1e-3f) << c.offset;
	}
}

// Saved in the middle of a walk, restored, and walking on in step.
TEST_F(ActorInBox, ARestoredActorKeepsItsStatesAndWalksOn) {
	kaActor *actor = Spawn("actor_test");
	kaActor *enemy = Spawn("actor_test", "50 0 0");
	enemy->enemyNode.AddToEnd(actor->enemyList);
	Field(actor, "walking") = 1;
	Tics(actor, 3);
	const std::string name = actor->GetName();

	kaFile_Memory out("save");
	game->SaveGame(&out);
	const std::string bytes(out.GetDataPtr(), size_t(out.Length()));

	kaFile_Memory in("save", bytes.data(), int(bytes.size()));
	ASSERT_TRUE(game->InitFromSaveGame("maps/testbox.map", world, nullptr, &in));
	kaActor *restored = static_cast<kaActor *>(gameLocal.FindEntity(name.c_str()));
	ASSERT_NE(restored, nullptr);
	ASSERT_TRUE(restored->IsType(kaActor::Type));
	EXPECT_STREQ(restored->CurrentState()->Name(), "actor_test::state_Walk");
	EXPECT_TRUE(restored->InAnimState(ANIMCHANNEL_LEGS, "Legs_Walk"));
	EXPECT_STREQ(restored->GetDamageGroup(restored->GetAnimator()->GetJointHandle("head")), "head");
	ASSERT_TRUE(restored->enemyList.Next());
	EXPECT_TRUE(restored->enemyList.Next()->IsType(kaActor::Type));

	Field(restored, "walking") = 0;
	Tics(restored, 2);
	EXPECT_STREQ(restored->CurrentState()->Name(), "actor_test::state_Idle");
	EXPECT_STREQ(Channel(restored, ANIMCHANNEL_TORSO)->AnimName(), "idle");
}

}  // namespace
