// The figure entities on the box figure: the map ragdoll that rests, drops
// and wakes, holds to what it is bound to and falls by the game's gravity,
// the bounce sound's volume, gibbing with its gib figures, the head
// attachment that passes what hits it on, and the headed ragdoll.
#include "AFFixture.h"

#include <vector>

#include "kalib/services/File.h"
#include "vesk/af/AFEntity.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/SysCvar.h"
#include "vesk/script/EventDeclarations.h"
#include "vesk/script/Thread.h"
#include "vesk/gamesys/Event.h"

// Records the damage and impulses an attachment passes on.
class HitLog : public kaEntity {
public:
	KA_GAME_CLASS(HitLog);
	// Only the definition's name and the location are kept, as one string such as "damage
	// damage_test 3", so a test can compare the whole log at once.
	void Damage(kaEntity *, kaEntity *, const kaVec3 &, const char *damageDefName, float, int location) override {
		hits.push_back(std::string("damage ") + damageDefName + " " + std::to_string(location));
	}
	void ApplyImpulse(kaEntity *, int id, const kaVec3 &, const kaVec3 &) override {
		hits.push_back("impulse " + std::to_string(id));
	}
	std::vector<std::string> hits;
};

// Defined under its own name outside the unnamed namespace; the not_a_figure definition below
// names it as its spawnclass.
KA_GAME_CLASS_DEFINE(HitLog, kaEntity)
KA_GAME_CLASS_END

// Counts the impulses that reach an entity's own physics.
class ImpulseCount : public kaPhysics_Static {
public:
	// Doesn't call the base class, so an impulse is counted and has no other effect.
	void ApplyImpulse(const int, const kaVec3 &, const kaVec3 &) override { impulses++; }
	int impulses = 0;
};

namespace {

class AFEntityTest : public AFTest {
protected:
	void SetUp() override {
		AFTest::SetUp();
		// These are added before any test calls Start(). The damage amounts matter: damage_test
		// takes off exactly 1 point, while damage_gib and damage_gone do none and differ only in
		// gibNonSolid.
		Add("def/ragdoll.def",
			"entityDef damage_test { \"damage\" \"1\" }\n"
			"entityDef damage_gib { \"damage\" \"0\" }\n"
			"entityDef damage_gone { \"damage\" \"0\" \"gibNonSolid\" \"1\" }\n"
			"entityDef gib_piece { \"spawnclass\" \"kaAFEntity_Generic\" \"model\" \"figure_test\"\n"
			"  \"articulatedFigure\" \"figure_test\" }\n"
			"entityDef not_a_figure { \"spawnclass\" \"HitLog\" }\n"
			"entityDef damage_thrown_ragdoll { \"damage\" \"5\" }\n"
			"model figure_small { mesh models/small.md5mesh }\n");
		// A skeleton of two joints against the box figure's four, for the test that needs a
		// mismatch.
		kaMd5Figure small;
		small.Parse("joint origin ( 0 0 0 )\njoint top parent origin ( 0 0 10 )\n", "small.fig");
		figures.Add("models/small.md5mesh", small);
	}
	// The game's clock and both its time groups.
	static void SetTime(int t) { gameLocal.time = gameLocal.slow.time = gameLocal.fast.time = t; }

	// The given keys are set last, so they can replace the default model and figure as well as add
	// to them.
	kaAFEntity_Generic *Ragdoll(std::initializer_list<std::pair<const char *, const char *>> keys = {}) {
		kaDict args;
		args.Set("model", "figure_test");
		args.Set("articulatedFigure", "figure_test");
		for (const auto &kv : keys) {
			args.Set(kv.first, kv.second);
		}
		return Spawn<kaAFEntity_Generic>(args);
	}
};

TEST_F(AFEntityTest, AMapRagdollLiesAtItsSpawnPlaceAndDropsUnlessTold) {
	Start();
	struct Case {
		const char *nodrop;
		bool atRest;
	};
	for (const Case &c : {Case{"0", false}, Case{"1", true}}) {
		kaAFEntity_Generic *ragdoll = Ragdoll({{"origin", "100 0 0"}, {"nodrop", c.nodrop}});
		EXPECT_TRUE(ragdoll->IsActiveAF());
		EXPECT_EQ(ragdoll->GetPhysics(), ragdoll->GetAFPhysics());
		EXPECT_EQ(ragdoll->GetPhysics()->IsAtRest(), c.atRest) << c.nodrop;
		EXPECT_TRUE(ragdoll->fl.takedamage);
		// The declaration's body heights, 32 for the hips and 65 for the head, are added to the
		// spawn origin.
		ExpectNear(ragdoll->GetAFPhysics()->GetBody("hips")->GetWorldOrigin(), kaVec3(100, 0, 32));
		ExpectNear(ragdoll->GetAFPhysics()->GetBody("head")->GetWorldOrigin(), kaVec3(100, 0, 65));
		EXPECT_NE(ragdoll->GetCombatModel(), nullptr);
	}

	// saved body poses in the spawn arguments win over the declaration's
	kaAFEntity_Generic *posed = Ragdoll({{"body head", "5 6 7 0 0 0"}});
	// The first three numbers of a saved pose are the body's origin and the last three its angles,
	// so the head leaves its declared place at (0 0 65) for (5 6 7).
	ExpectNear(posed->GetAFPhysics()->GetBody("head")->GetWorldOrigin(), kaVec3(5, 6, 7));

	kaDict args;
	args.Set("model", "figure_test");
	// With no "articulatedFigure" key there is nothing to load, and the spawn ends in a game error
	// whose text GameError returns.
	EXPECT_NE(GameError([&] { Spawn<kaAFEntity_Generic>(args); }).find("Couldn't load af file on entity"),
		std::string::npos);
}

TEST_F(AFEntityTest, ActivationWakesARestingRagdollWithItsInitialVelocities) {
	Start();
	kaAFEntity_Generic *now = Ragdoll({{"nodrop", "1"}, {"init_velocity", "0 0 50"}, {"init_avelocity", "1 0 0"}});
	kaAFEntity_Generic *later = Ragdoll({{"nodrop", "1"}, {"init_velocity", "0 0 50"}, {"init_velocityDelay", "1"}});
	// Counted before the activations, because spawning may have queued events of its own; only the
	// difference is checked.
	const int queued = kaEvent::NumQueuedEvents();
	now->ProcessEvent(&EV_Activate, static_cast<kaEntity *>(nullptr));
	later->ProcessEvent(&EV_Activate, static_cast<kaEntity *>(nullptr));
	EXPECT_FALSE(now->GetPhysics()->IsAtRest());
	ExpectNear(now->GetPhysics()->GetLinearVelocity(), kaVec3(0, 0, 50));
	ExpectNear(now->GetPhysics()->GetAngularVelocity(), kaVec3(1, 0, 0));
	EXPECT_FALSE(later->GetPhysics()->IsAtRest());
	// The delayed ragdoll is awake at once but still has no speed: waking it and pushing it are
	// separate steps.
	ExpectNear(later->GetPhysics()->GetLinearVelocity(), vec3_origin);
	EXPECT_EQ(kaEvent::NumQueuedEvents(), queued + 1);  // the delayed velocity
}

// Pinned at its hips to a mover gliding 100 units a second, the figure
// goes along; unbound it lets go and falls.
TEST_F(AFEntityTest, ABoundFigureHoldsToItsMasterThroughItsBindConstraints) {
	Start();
	// The rest of the key after "bindConstraint" is the constraint's name, pin, by which it is
	// looked up below; the value gives its type and the body it holds.
	kaAFEntity_Generic *ragdoll = Ragdoll({{"origin", "0 0 100"}, {"bindConstraint pin", "fixed hips"}});
	kaDict args;
	args.Set("origin", "0 0 100");
	GlidingMover *master = Spawn<GlidingMover>(args);
	master->Glide(kaVec3(100, 0, 0));
	// the figure falls by the game's gravity, which an empty map leaves at 1
	g_gravity.SetFloat(1000.0f);
	gameLocal.UpdateGravity();
	const kaAFBody *hips = ragdoll->GetAFPhysics()->GetBody("hips");
	ASSERT_NE(hips, nullptr);
	// The key is only read into a constraint when the figure is bound, since until then there is
	// no master to hold to.
	EXPECT_EQ(ragdoll->GetAFPhysics()->GetConstraint("pin"), nullptr) << "not before the bind";
	ragdoll->Bind(master, true);
	EXPECT_NE(ragdoll->GetAFPhysics()->GetConstraint("pin"), nullptr);

	const kaVec3 start = hips->GetWorldOrigin();
	usercmd_t cmds[MAX_CLIENTS] = {};
	// At 100 units a second, sixty frames must carry the mover more than 90 units, so they span
	// about a second: long enough for an unheld figure to fall far beyond the 3 units allowed
	// below.
	for (int i = 0; i < 60; i++) {
		game->RunFrame(cmds);
	}
	const kaVec3 moved = hips->GetWorldOrigin() - start;
	const float travelled = master->GetPhysics()->GetOrigin().x;
	EXPECT_GT(travelled, 90.0f);
	EXPECT_NEAR(moved.x, travelled, 3.0f);
	EXPECT_NEAR(moved.z, 0.0f, 3.0f) << "held up against gravity";

	ragdoll->Unbind();
	// Unbinding removes the constraint itself, so a later bind would have to add it anew.
	EXPECT_EQ(ragdoll->GetAFPhysics()->GetConstraint("pin"), nullptr);
	const float height = hips->GetWorldOrigin().z;
	for (int i = 0; i < 30; i++) {
		game->RunFrame(cmds);
	}
	// Half a second of free fall at 1000 is 0.5 * 1000 * 0.25 = 125 units, so a drop of more than
	// 50 can't be mistaken for the joints settling.
	EXPECT_LT(hips->GetWorldOrigin().z, height - 50.0f);
	g_gravity.SetFloat(DEFAULT_GRAVITY);
}

TEST_F(AFEntityTest, AChangedGravityReachesTheMapsFiguresOnly) {
	Start();
	kaAFEntity_Generic *ragdoll = Ragdoll();
	HitLog *other = Spawn<HitLog>();
	// The log entity's own gravity is noted first, because the point is that it stays as it was,
	// whatever its value.
	const kaVec3 before = other->GetPhysics()->GetGravity();
	g_gravity.SetFloat(500.0f);
	gameLocal.UpdateGravity();
	// The variable holds a positive strength; it reaches the figure as a vector pointing down.
	EXPECT_EQ(ragdoll->GetPhysics()->GetGravity(), kaVec3(0, 0, -500));
	EXPECT_EQ(other->GetPhysics()->GetGravity(), before);
	g_gravity.SetFloat(DEFAULT_GRAVITY);
	// Resetting the variable isn't enough: this call is what carries it to the game and its
	// figures.
	gameLocal.UpdateGravity();
}

TEST(AFEntityBounce, TheBounceSoundGrowsFromSilenceAt80ToFullAt200) {
	// Between the limits the volume is the square root of (speed - 80) / 120, so 140 gives
	// sqrt(0.5), about 0.707. The -1 entries stand for any negative result, which 80 itself still
	// gives, and speeds above 200 stay at 1.
	const std::pair<float, float> speeds[] = {{80, -1}, {79, -1}, {81, std::sqrt(1.0f / 120.0f)},
		{140, std::sqrt(60.0f) / std::sqrt(120.0f)}, {200, 1}, {500, 1}};
	for (const auto &s : speeds) {
		const float volume = kaAFEntity_Base::BounceVolume(s.first);
		if (s.second < 0) {
			EXPECT_LT(volume, 0.0f) << s.first;
		} else {
			EXPECT_NEAR(volume, s.second, 1e-4f) << s.first;
		}
	}
}

TEST_F(AFEntityTest, ARagdollGibsBelowMinus20WithGibsFlyingApart) {
	Start();
	// Needed for the whole effect: with blood effects off gibbing does little more than set the
	// flag, and no gib figures would be there to check.
	g_bloodEffects.SetBool(true);
	SetTime(1000);
	gameLocal.nextGibTime = 0;
	kaAFEntity_Generic *ragdoll =
		Ragdoll({{"gib", "1"}, {"def_dropGibAF1", "gib_piece"}, {"def_dropGibAF2", "gib_piece"}});
	// One point of damage takes -19 to -20, which is still whole, and the second takes it to -21,
	// which gibs. The limit itself doesn't count.
	ragdoll->health = -19;
	ragdoll->Damage(nullptr, nullptr, kaVec3(0, 0, 1), "damage_test", 1.0f, -1);
	EXPECT_EQ(ragdoll->health, -20);
	EXPECT_FALSE(ragdoll->IsGibbed());

	// The number of entities before the blow, so the search below starts where the gib figures
	// were added and doesn't pick up the ragdoll itself.
	const int first = gameLocal.numEntities;
	ragdoll->Damage(nullptr, nullptr, kaVec3(0, 0, 1), "damage_test", 1.0f, -1);
	EXPECT_TRUE(ragdoll->IsGibbed());
	EXPECT_TRUE(ragdoll->noGrab);
	EXPECT_EQ(ragdoll->GetPhysics()->GetContents(), CONTENTS_CORPSE);
	EXPECT_TRUE(ragdoll->GetRenderEntity()->noShadow);
	// The time now, 1000, plus the 200 ms during which no other figure may gib.
	EXPECT_EQ(gameLocal.nextGibTime, 1200);
	// the two gib figures fly along the direction, the first back, the second on
	std::vector<kaEntity *> gibs;
	for (int i = first; i < gameLocal.numEntities; i++) {
		if (gameLocal.entities[i] && gameLocal.entities[i]->IsType(kaAFEntity_Generic::Type)) {
			gibs.push_back(gameLocal.entities[i]);
		}
	}
	ASSERT_EQ(gibs.size(), 2u);
	// The damage direction (0 0 1) scaled by 75, with the sign alternating between the gibs.
	ExpectNear(gibs[0]->GetPhysics()->GetLinearVelocity(), kaVec3(0, 0, -75), 0.5f);
	ExpectNear(gibs[1]->GetPhysics()->GetLinearVelocity(), kaVec3(0, 0, 75), 0.5f);
	for (kaEntity *gib : gibs) {
		EXPECT_EQ(gib->GetPhysics()->GetContents(), 0);
		EXPECT_TRUE(gib->noGrab);
	}

	// within the game-wide 200 ms another ragdoll is not blown apart
	kaAFEntity_Generic *second = Ragdoll({{"gib", "1"}});
	// One millisecond before the limit of 1200 the event is refused and the ragdoll stays whole;
	// at 1201 the next one goes through.
	SetTime(1199);
	second->ProcessEvent(&EV_Gib, "damage_gib");
	EXPECT_FALSE(second->IsGibbed());
	kaAFEntity_Generic *third = Ragdoll({{"gib", "1"}});
	SetTime(1201);
	third->ProcessEvent(&EV_Gib, "damage_gone");
	EXPECT_TRUE(third->IsGibbed());
	EXPECT_TRUE(third->GetPhysics()->IsAtRest());  // a non-solid gib is put away
	EXPECT_EQ(third->GetPhysics()->GetContents(), 0);

	// 4 s after gibbing the ragdoll and its gibs are gone
	entities.front().release();  // the fixture's first entity is the ragdoll
	// The ragdoll was released from its pointer, not deleted, because the removal posted by the
	// gibbing deletes it below; if the fixture kept it, it would be freed twice. The empty slot is
	// dropped as well.
	entities.erase(entities.begin());
	// Both numbers are read now, since the entities can't be asked once they have been removed.
	const int ragdollNum = ragdoll->entityNumber;
	const int gibNum = gibs[0]->entityNumber;
	// The 4 seconds run from the gibbing at 1000, so 4999 is checked as just too early and 5001 as
	// just late enough.
	SetTime(1000 + 3999);
	kaEvent::ServiceEvents();
	EXPECT_EQ(gameLocal.entities[ragdollNum], ragdoll);
	SetTime(1000 + 4001);
	kaEvent::ServiceEvents();
	EXPECT_EQ(gameLocal.entities[ragdollNum], nullptr);
	EXPECT_EQ(gameLocal.entities[gibNum], nullptr);

	// The second ragdoll was refused earlier and is still whole, so the call gets as far as
	// looking up the definition, which doesn't exist.
	EXPECT_NE(GameError([&] { second->Gib(kaVec3(0, 0, 1), "damage_missing"); }).find("Unknown damageDef"),
		std::string::npos);
}

TEST_F(AFEntityTest, AThrownRagdollDamagesWhatItHitsAndGibsOnItsFirstCollision) {
	Start();
	g_bloodEffects.SetBool(false);
	kaAFEntity_Generic *ragdoll = Ragdoll({{"gib", "1"}});
	HitLog *wall = Spawn<HitLog>();
	wall->fl.takedamage = true;
	ragdoll->SetThrown(true);
	// The mask has to reach each body, because the figure collides through its bodies one by one.
	for (int i = 0; i < ragdoll->GetAFPhysics()->GetNumBodies(); i++) {
		EXPECT_EQ(ragdoll->GetAFPhysics()->GetBody(i)->GetClipMask(), 273);
	}
	trace_t hit = {};
	// The trace is filled in by hand instead of being run. A joint is stored in the contact id as
	// -1 - joint, so joint 2 becomes -3, and the wall must be told location 2 again.
	hit.contact.entityNum = wall->entityNumber;
	hit.contact.id = -1 - 2;  // the wall's joint 2
	hit.contact.normal.Set(-1, 0, 0);
	ragdoll->Collide(hit, kaVec3(300, 0, 0));
	EXPECT_EQ(wall->hits, (std::vector<std::string>{"damage damage_thrown_ragdoll 2"}));
	EXPECT_TRUE(ragdoll->IsGibbed());
	ragdoll->Collide(hit, kaVec3(300, 0, 0));  // once only
	// The same hit given a second time adds nothing to the log: the first collision ended the
	// throw's damage.
	EXPECT_EQ(wall->hits.size(), 1u);
}

TEST_F(AFEntityTest, ASkeletonModelMustHaveTheJointsOfTheModel) {
	Start();
	// The gib skeleton has two joints and the model four. The gib model replaces the drawn one on
	// the same joints, so a different count is refused at spawn.
	EXPECT_NE(GameError([&] { Ragdoll({{"model_gib", "figure_small"}}); })
				  .find("gib model 'models/small.md5mesh' has different number of joints than model"),
		std::string::npos);
	Ragdoll({{"model_gib", "figure_test"}});  // the same skeleton
}

// If the second switching off saved the contents again it would save 0, and switching on would
// then bring back 0. Switching on twice must be just as harmless.
TEST_F(AFEntityTest, CombatContentsSwitchedOffTwiceKeepTheFirstContents) {
	Start();
	kaAFEntity_Generic *ragdoll = Ragdoll();
	kaClipModel *combat = ragdoll->GetCombatModel();
	ASSERT_TRUE(combat);
	const int contents = combat->GetContents();
	// With contents of 0 the checks below would pass without showing anything.
	ASSERT_NE(contents, 0);
	ragdoll->SetCombatContents(false);
	ragdoll->SetCombatContents(false);
	EXPECT_EQ(combat->GetContents(), 0);
	ragdoll->SetCombatContents(true);
	EXPECT_EQ(combat->GetContents(), contents);
	ragdoll->SetCombatContents(true);
	EXPECT_EQ(combat->GetContents(), contents);
}

// The combat model takes its shape from the drawn model: without one (a body
// spawned but not drawn yet, or one whose drawing a client dropped) linking
// it would leave an empty model in the clip world, which traces and contents
// tests would take for the world's.
TEST_F(AFEntityTest, ACombatModelStaysOutOfTheClipWorldWhileTheBodyIsNotDrawn) {
	Start();
	kaAFEntity_Generic *ragdoll = Ragdoll();
	kaClipModel *combat = ragdoll->GetCombatModel();
	ASSERT_TRUE(combat);
	ragdoll->FreeModelDef();
	// A handle of -1 means the body isn't drawn; both calls below are then made as they would be
	// for a drawn one, and the model must still stay unlinked.
	ASSERT_EQ(ragdoll->GetModelDefHandle(), -1);
	ragdoll->SetCombatModel();
	ragdoll->LinkCombat();
	EXPECT_FALSE(combat->IsLinked());
}

TEST_F(AFEntityTest, ImpulsesReachAnActiveFigureOnceAndAnIdleOneAndTheEntitysOwnPhysics) {
	Start();
	// Spawned at rest, so the chest has no speed of its own and the impulse alone accounts for
	// what is measured.
	kaAFEntity_Generic *ragdoll = Ragdoll({{"nodrop", "1"}});
	kaAFBody *chest = ragdoll->GetAFPhysics()->GetBody("chest");
	const int chestJoint = ragdoll->GetAnimator()->GetJointHandle("chest");
	// ~joint equals -1 - joint, the id a trace gives for a hit on a joint: joint 2 becomes -3. An
	// impulse applied twice, once by the figure and once by the entity's physics, would show as
	// double the speed.
	ragdoll->ApplyImpulse(nullptr, ~chestJoint, chest->GetWorldOrigin(), kaVec3(0, 0, 1000));
	// once, on the body of the joint the id names
	EXPECT_NEAR(chest->GetLinearVelocity().z, 1000.0f * chest->GetInverseMass(), 1e-3f);

	// an idle figure: the entity moves by physics of its own
	ragdoll->GetAF().Stop();
	ImpulseCount own;
	ragdoll->SetPhysics(&own);
	// Clears the speed left by the first impulse, so the second is measured alone.
	chest->SetSpatialVelocity(kaVec6(0, 0, 0, 0, 0, 0));
	ragdoll->ApplyImpulse(nullptr, ~chestJoint, chest->GetWorldOrigin(), kaVec3(0, 0, 1000));
	EXPECT_NEAR(chest->GetLinearVelocity().z, 1000.0f * chest->GetInverseMass(), 1e-3f);
	EXPECT_EQ(own.impulses, 1);
	// The counter lives on this function's stack and the ragdoll outlives it, so the entity has to
	// let go of it before the test returns.
	ragdoll->SetPhysics(nullptr);
}

TEST_F(AFEntityTest, DroppedFiguresTakeTheDroppersPoseAndOtherClassesStayOutOfTheList) {
	Start();
	// The two keys differ by their ending, and only the first names a figure class; the second
	// names the log entity.
	kaAFEntity_Generic *ragdoll = Ragdoll({{"origin", "0 50 0"}, {"nodrop", "1"},
		{"def_dropDeathAF", "gib_piece"}, {"def_dropDeathAF2", "not_a_figure"}});
	const int first = gameLocal.numEntities;
	kaList<kaEntity *> list;
	// The type "Death" is put into the key, which makes the call look for keys that begin with
	// def_dropDeathAF.
	kaAFEntity_Base::DropAFs(ragdoll, "Death", &list);
	ASSERT_EQ(list.Num(), 1);
	EXPECT_TRUE(list[0]->IsType(kaAFEntity_Generic::Type));
	ExpectNear(list[0]->GetPhysics()->GetOrigin(), ragdoll->GetPhysics()->GetOrigin());
	int spawned = 0;
	for (int i = first; i < gameLocal.numEntities; i++) {
		spawned += gameLocal.entities[i] != nullptr;
	}
	// Both definitions were spawned, although the list holds one: an entity of another class is
	// created but not reported to the caller.
	EXPECT_EQ(spawned, 2);
}

TEST_F(AFEntityTest, AnAttachmentPassesWhatHitsItOnToItsBodyAtItsJoint) {
	Start();
	kaAFAttachment *loose = Spawn<kaAFAttachment>();
	loose->Damage(nullptr, nullptr, kaVec3(0, 0, 1), "damage_test", 1.0f, 3);  // no body: nothing

	kaDict bodyArgs;
	// A value other than 1, to show that the head receives a plain yes and not a copy of the text.
	bodyArgs.Set("bleed", "3");
	HitLog *body = Spawn<HitLog>(bodyArgs);
	kaAFAttachment *head = Spawn<kaAFAttachment>();
	// The last argument is the joint the head sits on. From here on it replaces whatever location
	// or id a hit on the head came with.
	head->SetBody(body, "figure_test", 3);
	EXPECT_TRUE(head->fl.takedamage);
	EXPECT_STREQ(head->spawnArgs.GetString("bleed"), "1");
	head->Damage(nullptr, nullptr, kaVec3(0, 0, 1), "damage_test", 1.0f, 7);
	head->ApplyImpulse(nullptr, 0, vec3_origin, kaVec3(1, 0, 0));
	// The damage came in at location 7 and is passed on at joint 3; the impulse came with id 0 and
	// is passed on as -1 - 3 = -4, the form for a hit on a joint.
	EXPECT_EQ(body->hits, (std::vector<std::string>{"damage damage_test 3", "impulse -4"}));

	head->ClearBody();
	// Clearing the body also hides the head. That it no longer passes damage on is checked at the
	// end of the test.
	EXPECT_TRUE(head->IsHidden());

	// the idle anim starts once and is not started again while it plays
	kaDict idleArgs;
	idleArgs.Set("model", "figure_test");
	kaAFAttachment *idle = Spawn<kaAFAttachment>(idleArgs);
	SetTime(100);
	idle->PlayIdleAnim(0);
	ASSERT_EQ(idle->GetAnimator()->CurrentAnim(ANIMCHANNEL_ALL)->AnimNum(), idle->GetAnimator()->GetAnim("idle"));
	EXPECT_EQ(idle->GetAnimator()->CurrentAnim(ANIMCHANNEL_ALL)->GetStartTime(), 100);
	// The clock moves on, so an animation started again would show 200 as its start time instead
	// of 100.
	SetTime(200);
	idle->PlayIdleAnim(0);
	EXPECT_EQ(idle->GetAnimator()->CurrentAnim(ANIMCHANNEL_ALL)->GetStartTime(), 100);
	head->Damage(nullptr, nullptr, kaVec3(0, 0, 1), "damage_test", 1.0f, 7);
	// Still the two entries from before ClearBody: the last blow went nowhere.
	EXPECT_EQ(body->hits.size(), 2u);
}

TEST_F(AFEntityTest, AHeadedRagdollBindsItsHeadToTheJointAndHidesItWhenGibbed) {
	Start();
	g_bloodEffects.SetBool(false);
	kaDict args;
	// The head takes its name from the body's, with "_head" added.
	args.Set("name", "corpse");
	args.Set("model", "figure_test");
	args.Set("articulatedFigure", "figure_test");
	args.Set("def_head", "figure_test");
	args.Set("head_joint", "head");
	args.Set("gib", "1");
	kaAFEntity_WithAttachedHead *corpse = Spawn<kaAFEntity_WithAttachedHead>(args);
	kaAFAttachment *head = corpse->GetHead();
	ASSERT_TRUE(head);
	EXPECT_STREQ(head->GetName(), "corpse_head");
	EXPECT_EQ(head->GetBody(), corpse);
	EXPECT_EQ(head->GetBindMaster(), corpse);
	// Being bound to the joint, not just to the entity, is what makes the head follow the corpse's
	// pose.
	EXPECT_EQ(head->GetBindJoint(), corpse->GetAnimator()->GetJointHandle("head"));

	corpse->ProcessEvent(&EV_Gib, "damage_gib");
	EXPECT_TRUE(corpse->IsGibbed());  // without blood effects only the flag
	EXPECT_TRUE(head->IsHidden());

	// the head's removal is posted with the body's destruction
	entities.clear();
	// A posted removal waits in the queue until the events are serviced, so the head is only gone
	// after this call.
	kaEvent::ServiceEvents();

	// The same arguments with a joint the model doesn't have. The spawn must stop with an error
	// that names both the joint and the key.
	args.Set("head_joint", "neck");
	EXPECT_NE(GameError([&] { Spawn<kaAFEntity_WithAttachedHead>(args); })
				  .find("Joint 'neck' not found for 'head_joint' on"),
		std::string::npos);
}

TEST_F(AFEntityTest, ASavedRagdollComesBackActiveWithItsBodiesWhereTheyWere) {
	Start();
	kaAFEntity_Generic *ragdoll = Ragdoll({{"name", "doll"}, {"origin", "10 20 0"}, {"nodrop", "1"}});
	kaAFBody *head = ragdoll->GetAFPhysics()->GetBody("head");
	// Moved off its declared place, which would be (10 20 65), so a copy that merely loaded the
	// figure again would fail the check below.
	head->SetWorldOrigin(kaVec3(12, 25, 60));
	kaAFEntity_Generic *copy = RestoreEntity<kaAFEntity_Generic>(SaveEntity(ragdoll), ragdoll);
	ASSERT_NE(copy, nullptr);
	EXPECT_STREQ(copy->GetName(), "doll");
	EXPECT_TRUE(copy->IsActiveAF());
	EXPECT_EQ(copy->GetPhysics(), copy->GetAFPhysics());
	EXPECT_STREQ(copy->GetAFName(), "figure_test");
	ASSERT_EQ(copy->GetAFPhysics()->GetNumBodies(), 3);
	ExpectNear(copy->GetAFPhysics()->GetBody("head")->GetWorldOrigin(), kaVec3(12, 25, 60));
	// The hips weren't touched and come back at the spawn origin plus their height of 32.
	ExpectNear(copy->GetAFPhysics()->GetBody("hips")->GetWorldOrigin(), kaVec3(10, 20, 32));
	EXPECT_TRUE(copy->GetPhysics()->IsAtRest());
	// The restored copy isn't one of the fixture's spawned entities here, so the test hands it
	// back itself.
	DeleteRestored(copy);
}

}  // namespace

// A script's trace that hit an active figure through a joint names the joint
// and the body it moves with; a hit by a body's own clip model, an idle
// figure or a miss names nothing.
TEST_F(AFEntityTest, AScriptTraceThroughAJointNamesTheJointAndItsBody) {
	// Both scripts have to be added before Start(). The main function is empty because the test
	// calls traced() by name once per case.
	Add("script/vorn_defs.script", ScriptEventDeclarations().c_str());
	Add("script/vorn_main.script", "#include \"script/player.script\"\nstring joint; string body;\nvoid main() {}\n"
		"void traced() { joint = sys.getTraceJoint(); body = sys.getTraceBody(); }\n");
	Start();
	kaAFEntity_Generic *ragdoll = Ragdoll({{"origin", "100 0 0"}});
	ASSERT_TRUE(ragdoll->IsActiveAF());
	const jointHandle_t chest = ragdoll->GetAnimator()->GetJointHandle("chest");
	struct Case {
		float fraction;
		int id;
		const char *joint, *body;
	};
	// The chest is joint 2, so its id is -3. An id of 1 isn't negative and so names a body's own
	// clip model, and a fraction of 1 means that the trace reached its end without a hit, even
	// though the id still names the joint.
	for (const Case &c : {Case{0.5f, -1 - chest, "chest", "chest"}, Case{0.5f, 1, "", ""}, Case{1.0f, -1 - chest, "", ""}}) {
		// The trace is shared by all script threads, so it is cleared first and no case sees
		// fields left by the one before.
		kaThread::trace = trace_t();
		kaThread::trace.fraction = c.fraction;
		kaThread::trace.contact.entityNum = ragdoll->entityNumber;
		kaThread::trace.contact.id = c.id;
		ASSERT_EQ(RunScript("traced"), "");
		// A script's string is stored as characters in the global's own memory, so the address is
		// read directly as text.
		EXPECT_STREQ(reinterpret_cast<const char *>(Global("joint")), c.joint) << c.id << " " << c.fraction;
		EXPECT_STREQ(reinterpret_cast<const char *>(Global("body")), c.body) << c.id << " " << c.fraction;
	}
}
