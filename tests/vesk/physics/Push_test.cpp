// Pushing in a room with a floor and a low ceiling over one corner: a door
// box (static physics) translates or turns into crates and riders, which are
// monster bodies of 32 x 32 x 64 boxes.
#include "PhysicsFixture.h"

#include "vesk/physics/Physics_Monster.h"
#include "vesk/physics/Physics_Static.h"
#include "vesk/physics/Push.h"

namespace {

// The origin is at the feet, so a body placed at z has its top at z + 64. The door has the same
// shape.
const kaBounds kBody(kaVec3(-16, -16, 0), kaVec3(16, 16, 64));

class PushTest : public PhysicsTest {
protected:
	void SetUp() override {
		PhysicsTest::SetUp();
		// The ceiling's underside is at 200 and covers x from -700 to -500 only: tests at x = -600
		// are beneath it, those near 0 have open space above.
		LoadWorld({
			cm_test::BoxBrush(Bounds(-1024, -1024, -16, 1024, 1024, 0)),   // floor
			cm_test::BoxBrush(Bounds(-700, -100, 200, -500, 100, 216)),    // ceiling
		});
		doorEntity = Spawn(40, "door");
		door = std::make_unique<kaPhysics_Static>();
		doorEntity->physics = door.get();
		door->SetSelf(Ent(doorEntity));
		door->SetClipBox(kBody, 1.0f);
		door->SetOrigin(kaVec3(0, 0, 0.25f));
	}
	void TearDown() override {
		// The owners are found through the clip models, so this has to run while the bodies still
		// exist.
		for (auto &b : bodies) {
			Phys(b->GetClipModel()->GetEntity())->physics = nullptr;
		}
		bodies.clear();
		doorEntity->physics = nullptr;
		door.reset();
		PhysicsTest::TearDown();
	}

	kaPhysics_Monster *Body(int num, const char *name, const kaVec3 &origin, float mass = 100.0f) {
		bodies.push_back(std::make_unique<kaPhysics_Monster>());
		kaPhysics_Monster *m = bodies.back().get();
		PhysEntity *owner = Spawn(num, name);
		owner->physics = m;
		m->SetSelf(Ent(owner));
		m->SetClipModel(new kaClipModel(BoxTrm(kBody)), 1.0f);
		m->SetClipMask(CONTENTS_SOLID | CONTENTS_BODY);
		m->SetMass(mass);
		m->SetOrigin(origin);
		// Contacts are found from the model, the mask and the origin, so this comes last. They
		// hold for this moment only: a body added or moved later needs another evaluation.
		m->EvaluateContacts();
		return m;
	}
	// The door moved to the origin, pushing.
	float PushDoorTo(const kaVec3 &origin, int flags, trace_t &results) {
		const kaVec3 from = door->GetOrigin();
		// The push is given both the place to reach and the way there. It returns the mass it
		// moved. A test that pushes on from the new place sets the door's origin itself first.
		return game.push.ClipTranslationalPush(results, Ent(doorEntity), flags, origin, origin - from);
	}

	PhysEntity *doorEntity = nullptr;
	std::unique_ptr<kaPhysics_Static> door;
	std::vector<std::unique_ptr<kaPhysics_Monster>> bodies;
};

TEST_F(PushTest, ADoorPushesACrateByWhatRemainsOfItsMoveAfterContact) {
	kaPhysics_Monster *crate = Body(50, "crate", kaVec3(60, 0, 0.25f), 75.0f);
	trace_t results;
	// The door's face is at 16 and the crate's at 60 - 16 = 44. Of the move of 40, 28 closes the
	// gap and 12 carries the crate, to about 72.
	EXPECT_EQ(PushDoorTo(kaVec3(40, 0, 0.25f), 0, results), 75.0f);
	EXPECT_EQ(results.fraction, 1.0f);
	// the gap of 28 closed, to the contact distance
	EXPECT_NEAR(crate->GetOrigin().x, 60.0f + 12.0f, 0.3f);
	EXPECT_EQ(game.push.GetNumPushedEntities(), 1);
}

TEST_F(PushTest, AnImpulsePushAlongXGivesTenTimesTheMassAlongXAndUp) {
	kaPhysics_Monster *crate = Body(50, "crate", kaVec3(60, 0, 0.25f), 75.0f);
	trace_t results;
	// The impulse grows with the mass, so the mass cancels out: 750 / 75 = 10 units per second on
	// each of the two axes.
	PushDoorTo(kaVec3(40, 0, 0.25f), PUSHOPT_APPLY_IMPULSE, results);
	// the impulse (750, 0, 750) on a mass of 75
	EXPECT_TRUE(crate->GetLinearVelocity().Compare(kaVec3(10, 0, 10), 1e-4f));
}

TEST_F(PushTest, ARiderGoesTheWholeMoveUntilTheCeilingBlocksItThenItIsCrushedOrBlocks) {
	door->SetOrigin(kaVec3(-600, 0, -63.75f));  // its top at 0.25, flush with the floor
	kaPhysics_Monster *rider = Body(51, "rider", kaVec3(-600, 0, 0.5f));
	// Standing on the door is what makes it a rider: it is carried the full 100, from 0.5 to
	// 100.5, with the gap of 0.25 kept.
	ASSERT_TRUE(rider->IsGroundEntity(40));

	trace_t results;
	// The door starts down through the floor brush, which does not stop it; the fraction is cut by
	// what it pushes, not by the world in its own way.
	EXPECT_EQ(PushDoorTo(kaVec3(-600, 0, 36.25f), 0, results), 100.0f);  // up by 100
	EXPECT_EQ(results.fraction, 1.0f);
	EXPECT_NEAR(rider->GetOrigin().z, 100.5f, 0.01f);

	// further up the rider meets the ceiling at 200: the door is blocked by it
	door->SetOrigin(kaVec3(-600, 0, 36.25f));
	// The rider was carried here by the push, so its contacts are found again against the door at
	// its new place.
	rider->EvaluateContacts();
	// Begins a new record, so that the rider's state from before the first push, at 0.5, is not
	// the one still held.
	game.push.InitSavingPushedEntityPositions();
	// The rider's head is at 164.5, leaving 35.5 below the ceiling for a move of 100. No mass is
	// moved, and the contact names the rider, not the ceiling.
	EXPECT_EQ(PushDoorTo(kaVec3(-600, 0, 136.25f), 0, results), 0.0f);
	EXPECT_EQ(results.fraction, 0.0f);
	EXPECT_EQ(results.contact.entityNum, 51);
	EXPECT_NEAR(rider->GetOrigin().z, 100.5f, 0.01f);
	EXPECT_EQ(game.happened, std::vector<std::string>{"gib rider"});

	// crushing, the door goes on and the rider stays
	game.happened.clear();
	// The same move is now completed, yet the result is still 0 because the rider was not moved.
	EXPECT_EQ(PushDoorTo(kaVec3(-600, 0, 136.25f), PUSHOPT_CRUSH, results), 0.0f);
	EXPECT_EQ(results.fraction, 1.0f);
	EXPECT_EQ(game.happened, std::vector<std::string>{"damage_crush rider"});
	EXPECT_NEAR(rider->GetOrigin().z, 100.5f, 0.01f);
}

TEST_F(PushTest, AProjectileInTheWayExplodesInsteadOfBlocking) {
	Body(50, "rocket", kaVec3(60, 0, 0.25f));
	// The rocket ends at 76 and the wall begins at 76.5, so the rocket cannot give way by the 12
	// units the door needs.
	Body(52, "wall", kaVec3(92.5f, 0, 0.25f));  // right behind it, against another
	game.projectiles.push_back(Ent(game.slots[50]));
	game.noclipPlayers.push_back(Ent(game.slots[52]));  // and never pushed
	trace_t results;
	EXPECT_EQ(PushDoorTo(kaVec3(40, 0, 0.25f), 0, results), 0.0f);
	// The explosion clears the way: the door makes its whole move, with no mass pushed.
	EXPECT_EQ(results.fraction, 1.0f);
	EXPECT_EQ(game.happened, std::vector<std::string>{"explode rocket"});
}

TEST_F(PushTest, TheFlagsChooseWhatIsPushed) {
	const struct {
		int flags;
		bool moveable, noclip, pushed;
	} cases[] = {
		{0, false, false, true},
		{0, false, true, false},
		{PUSHOPT_ONLY_MOVEABLES, false, false, false},
		{PUSHOPT_ONLY_MOVEABLES, true, false, true},
	};
	int num = 50;
	for (const auto &c : cases) {
		// The crates stay until TearDown, so each case gets its own lane, 200 units further along
		// y, clear of the earlier ones.
		kaPhysics_Monster *crate = Body(num, "crate", kaVec3(60, 200.0f * float(num - 50), 0.25f));
		door->SetOrigin(kaVec3(0, 200.0f * float(num - 50), 0.25f));
		if (c.moveable) {
			game.moveables.push_back(Ent(game.slots[num]));
		}
		if (c.noclip) {
			game.noclipPlayers.push_back(Ent(game.slots[num]));
		}
		trace_t results;
		PushDoorTo(kaVec3(40, 200.0f * float(num - 50), 0.25f), c.flags, results);
		// A pushed crate ends near 72 and an untouched one stays at 60, so 61 tells them apart.
		EXPECT_EQ(crate->GetOrigin().x > 61.0f, c.pushed) << c.flags << c.moveable << c.noclip;
		num++;
	}

	// the entity the pusher stands on
	kaPhysics_Monster *walker = Body(60, "walker", kaVec3(500, 0, 64.5f));
	kaPhysics_Monster *under = Body(61, "under", kaVec3(500, 0, 0.25f));
	// Body evaluated the walker's contacts before there was anything below it; only now can it
	// find the entity it stands on, 0.25 beneath its feet.
	walker->EvaluateContacts();
	trace_t results;
	// Here the walker is the pusher. Going down by 4.5 would take it 4.25 into the body below,
	// which the flag leaves alone.
	game.push.ClipTranslationalPush(results, Ent(game.slots[60]), PUSHOPT_SKIP_GROUND_ENTITIES, kaVec3(500, 0, 60),
		kaVec3(0, 0, -4.5f));
	EXPECT_NEAR(under->GetOrigin().z, 0.25f, 1e-4f);
}

TEST_F(PushTest, AnEntityPushedTwiceIsRecordedOnceAndRestoredToItsFirstState) {
	kaPhysics_Monster *crate = Body(50, "crate", kaVec3(60, 0, 0.25f));
	game.push.InitSavingPushedEntityPositions();
	trace_t results;
	PushDoorTo(kaVec3(40, 0, 0.25f), 0, results);
	door->SetOrigin(kaVec3(40, 0, 0.25f));
	// The door's face at 56 already meets the crate, so nearly all of the 40 reaches it: from
	// about 72 to about 112.
	PushDoorTo(kaVec3(80, 0, 0.25f), 0, results);
	EXPECT_GT(crate->GetOrigin().x, 100.0f);
	EXPECT_EQ(game.push.GetNumPushedEntities(), 1);
	// Goes back to 60, the place before the first push, and not to 72, where the second one found
	// it.
	game.push.RestorePushedEntityPositions();
	EXPECT_EQ(crate->GetOrigin(), kaVec3(60, 0, 0.25f));
}

TEST_F(PushTest, ATurningPlatformTurnsARiderAndKeepsItUpright) {
	door->SetOrigin(kaVec3(-300, 0, -63.75f));
	kaPhysics_Monster *rider = Body(51, "rider", kaVec3(-300, 0, 0.5f));
	game.actors.push_back(Ent(game.slots[51]));
	game.deltaViewAngles[Ent(game.slots[51])] = kaAngles(0, 10, 0);

	kaVec3 newOrigin = door->GetOrigin();
	kaMat3 newAxis = kaAngles(0, 90, 0).ToMat3();
	trace_t results;
	// The new origin and axis are passed by reference and may be changed by the push; a push that
	// succeeds leaves them as asked.
	game.push.ClipPush(results, Ent(doorEntity), 0, door->GetOrigin(), mat3_identity, newOrigin, newAxis);
	EXPECT_EQ(results.fraction, 1.0f);
	EXPECT_EQ(newOrigin, door->GetOrigin());
	EXPECT_TRUE(newAxis.Compare(kaAngles(0, 90, 0).ToMat3(), 1e-5f));
	// An actor's body axis is not turned. The turn goes into its view angles instead: 10 + 90 =
	// 100 degrees of yaw.
	EXPECT_EQ(rider->GetAxis(), mat3_identity);
	EXPECT_NEAR(game.deltaViewAngles[Ent(game.slots[51])].yaw, 100.0f, 1e-3f);
}

TEST_F(PushTest, ABlockedClipPushSetsTheNewPlaceBackToTheOld) {
	door->SetOrigin(kaVec3(-600, 0, 36.25f));
	Body(51, "rider", kaVec3(-600, 0, 100.5f));
	kaVec3 newOrigin(-600, 0, 136.25f);
	kaMat3 newAxis = mat3_identity;
	trace_t results;
	// The rider on top has 35.5 units of room for a move of 100, so the push fails and writes the
	// old place over the requested one.
	game.push.ClipPush(results, Ent(doorEntity), 0, door->GetOrigin(), mat3_identity, newOrigin, newAxis);
	EXPECT_LT(results.fraction, 1.0f);
	EXPECT_EQ(newOrigin, kaVec3(-600, 0, 36.25f));
	EXPECT_EQ(newAxis, mat3_identity);
}

}  // namespace
