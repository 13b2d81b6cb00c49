// Rigid-body physics against the test map's floor and wall: mass properties
// from the clip model, the bounce impulse, the rest rule, dropping to the
// floor, waking, contact friction, binding and the snapshot.
#include "PhysicsFixture.h"

#include <cmath>
#include <functional>

#include "kalib/BitMsg.h"
#include "kalib/math/Angles.h"
#include "vesk/physics/Physics_RigidBody.h"

namespace {

// Gives a rigid body a shape and a place in the fixture's world, steps it with Evaluate and
// compares its motion, rest state and warnings with worked values. SetUp attaches the shared body
// to an entity, GiveBox and GiveOctahedron shape it, and StepsToRest runs it until it sleeps.
// Tests that need a fresh body make a local one and lend it the same entity, then point the entity
// back at the shared body when done. Giving a body a shape stops it, so the tests set velocities
// after the shape.
class RigidBodyTest : public PhysicsTest {
protected:
	void SetUp() override {
		PhysicsTest::SetUp();
		ent = Spawn(40, "crate");
		body = std::make_unique<kaPhysics_RigidBody>();
		body->SetSelf(Ent(ent));
		ent->physics = body.get();
	}
	void TearDown() override {
		// The entity holds a plain pointer to the body, so it is cleared before the body is
		// destroyed.
		ent->physics = nullptr;
		body.reset();
		PhysicsTest::TearDown();
	}
	// A box of the bounds with its origin at the position.
	void GiveBox(const kaBounds &bounds, const kaVec3 &origin, float density = 1.0f) {
		body->SetOrigin(origin);
		// An accepted clip model is left to the body and not deleted here; one that the body
		// refuses stays with the caller.
		body->SetClipModel(new kaClipModel(BoxTrm(bounds)), density);
	}
	// An octahedron of the size: its lowest point lies straight below its centre.
	void GiveOctahedron(float size, const kaVec3 &origin) {
		kaTraceModel trm;
		// The size is the full width: at 8 the lowest point is 4 below the centre.
		trm.SetupOctahedron(size);
		body->SetOrigin(origin);
		body->SetClipModel(new kaClipModel(trm), 1.0f);
	}
	// Steps of 16 ms until the body rests; the steps taken, or -1.
	int StepsToRest(int maxSteps) {
		for (int i = 1; i <= maxSteps; i++) {
			// The clock moves before the step, so when the body comes to rest game.time is the
			// time at which it did.
			game.time += 16;
			body->Evaluate(16, game.time);
			if (body->IsAtRest()) {
				return i;
			}
		}
		return -1;
	}
	static bool Finite(const kaMat3 &m) {
		for (int i = 0; i < 9; i++) {
			if (!std::isfinite(m.ToFloatPtr()[i])) {
				return false;
			}
		}
		return true;
	}

	PhysEntity *ent = nullptr;
	std::unique_ptr<kaPhysics_RigidBody> body;
};

}  // namespace

TEST_F(RigidBodyTest, TheClipModelGivesMassCentreAndInertiaAndStopsTheBody) {
	EXPECT_EQ(body->GetMass(), 1.0f);
	EXPECT_EQ(body->GetInverseMass(), 1.0f);
	EXPECT_EQ(body->GetInertiaTensor(), mat3_identity);
	EXPECT_EQ(body->GetClipMask(), CONTENTS_SOLID);
	EXPECT_FALSE(body->IsAtRest());
	// no shape yet: nothing moves, nothing is traced
	EXPECT_FALSE(body->Evaluate(16, 16));
	EXPECT_FALSE(body->EvaluateContacts());
	EXPECT_EQ(body->ClipContents(nullptr), 0);

	// Set before there is a shape, to show further down that SetClipModel clears it.
	body->SetLinearVelocity(kaVec3(5, 0, 0));
	// The origin lies at the middle of one end, so the mass centre is 16 units along x and cannot
	// be confused with the origin.
	const kaBounds bounds(kaVec3(0, -8, -4), kaVec3(32, 8, 4));
	GiveBox(bounds, kaVec3(0, 0, 100), 2.0f);
	float mass;
	kaVec3 center;
	kaMat3 inertia;
	BoxTrm(bounds).GetMassProperties(2.0f, mass, center, inertia);
	// A volume of 4096 at density 2 gives a mass of 8192.
	EXPECT_FLOAT_EQ(body->GetMass(), 32 * 16 * 8 * 2.0f);
	EXPECT_FLOAT_EQ(body->GetInverseMass(), 1.0f / body->GetMass());
	EXPECT_EQ(body->GetCenterOfMass(), center);
	EXPECT_NEAR(body->GetCenterOfMass().x, 16.0f, 1e-3f);
	EXPECT_EQ(body->GetInertiaTensor(), inertia);
	// The body keeps a sixth of the true inverse inertia, so the product with the inertia needs
	// the factor of 6 to make 1.
	EXPECT_NEAR(body->GetInverseInertiaTensor()[2][2] * inertia[2][2] * 6.0f, 1.0f, 1e-5f);
	EXPECT_EQ(body->GetLinearVelocity(), vec3_origin);
	EXPECT_EQ(body->GetClipModel()->GetEntity(), Ent(ent));
	// Linking grows the absolute bounds by 1 on every side.
	EXPECT_EQ(body->GetAbsBounds(), kaBounds(kaVec3(0, -8, 96), kaVec3(32, 8, 104)).Expand(1.0f));

	// what breaks the rules changes nothing, with a warning
	kaClipModel *model = body->GetClipModel();
	// Cleared so that the count below covers just the three refused calls: a model that is no
	// trace model, a density of zero and a negative mass.
	game.warnings.clear();
	kaClipModel notATraceModel;
	body->SetClipModel(&notATraceModel, 1.0f);
	kaClipModel *box = new kaClipModel(BoxTrm(cm_test::Cube(4)));
	body->SetClipModel(box, 0.0f);
	body->SetMass(-3.0f);
	EXPECT_EQ(game.warnings.size(), 3u);
	EXPECT_EQ(body->GetClipModel(), model);
	EXPECT_FLOAT_EQ(body->GetMass(), 32 * 16 * 8 * 2.0f);
	// The refused model never passed to the body, so it is freed here.
	delete box;

	// a new mass scales the inertia
	body->SetMass(body->GetMass() * 2.0f);
	EXPECT_FLOAT_EQ(body->GetInertiaTensor()[1][1], inertia[1][1] * 2.0f);
	EXPECT_FLOAT_EQ(body->GetInverseMass(), 1.0f / (32 * 16 * 8 * 4.0f));
}

TEST_F(RigidBodyTest, ALongThinBoxHasItsLargerMomentsClampedToTenTimesTheSmallest) {
	// A box of 2 x 2 x 40 has moments in the ratio 1604 to 8, about 200 to 1, far beyond the limit
	// of 10.
	GiveBox(kaBounds(kaVec3(-1, -1, -20), kaVec3(1, 1, 20)), kaVec3(0, 0, 100));
	const kaMat3 &inertia = body->GetInertiaTensor();
	EXPECT_FLOAT_EQ(inertia[0][0], 10.0f * inertia[2][2]);
	EXPECT_FLOAT_EQ(inertia[1][1], 10.0f * inertia[2][2]);
	EXPECT_TRUE(Warned("kaPhysics_RigidBody::SetClipModel: unbalanced inertia tensor for entity 'crate' type "
					   "'PhysEntity'"));
}

TEST_F(RigidBodyTest, AShapeWhoseInertiaIsLostToRoundingWarnsAndStaysFinite) {
	// far from its own origin the inertia about the mass centre cancels to nothing
	GiveBox(kaBounds(kaVec3(4000, 4000, 4000), kaVec3(4000.01f, 4000.01f, 4000.01f)), kaVec3(0, 0, 100), 1e6f);
	EXPECT_TRUE(Finite(body->GetInertiaTensor()));
	EXPECT_TRUE(Finite(body->GetInverseInertiaTensor()));
	EXPECT_TRUE(Warned("kaPhysics_RigidBody::SetClipModel: degenerate inertia tensor for entity 'crate' type "
					   "'PhysEntity'"));
	// The fallback is the mass times the identity, which can always be inverted.
	EXPECT_EQ(body->GetInertiaTensor(), mat3_identity * body->GetMass());

	// The push acts far from the mass centre, so it sets the body spinning; a bad inverse inertia
	// would show up at once in the axis and the spin.
	body->ApplyImpulse(0, kaVec3(0, 0, 110), kaVec3(1, 0, 0));
	game.time = 16;
	body->Evaluate(16, 16);
	EXPECT_TRUE(Finite(body->GetAxis()));
	EXPECT_TRUE(std::isfinite(body->GetAngularVelocity().Length()));
}

TEST_F(RigidBodyTest, FrictionAndBouncynessTakeOnlyValuesInTheUnitRange) {
	struct Case {
		float linear, angular, contact;
		// One value out of range refuses all three. The first case has a valid linear friction of
		// 0.5, yet the default of 0.6 stays.
		bool taken;
	} cases[] = {
		{0.5f, 0.5f, 1.5f, false},
		{-0.1f, 0.5f, 0.5f, false},
		{0.0f, 1.0f, 0.3f, true},
	};
	for (const Case &c : cases) {
		kaPhysics_RigidBody fresh;
		fresh.SetFriction(c.linear, c.angular, c.contact);
		fresh.SetBouncyness(c.taken ? 1.0f : 1.01f);
		// the friction shows in the damping of a free body: 0.6 by default
		fresh.SetSelf(Ent(ent));
		ent->physics = &fresh;
		// Almost no gravity, so the body hardly falls, but the vector still has a direction.
		fresh.SetGravity(kaVec3(0, 0, -1e-6f));
		fresh.SetOrigin(kaVec3(0, 0, 300));
		fresh.SetClipModel(new kaClipModel(BoxTrm(cm_test::Cube(4))), 1.0f);
		fresh.SetLinearVelocity(kaVec3(100, 0, 0));
		fresh.Evaluate(100, 100);
		// In a step of 0.1 s the default leaves 100 x (1 - 0.1 x 0.6) = 94, where a wrongly taken
		// 0.5 would leave 95. The accepted friction of 0 leaves the full 100.
		const float expected = 100.0f * (1.0f - 0.1f * (c.taken ? c.linear : 0.6f));
		EXPECT_NEAR(fresh.GetLinearVelocity().x, expected, 1e-2f) << c.linear << " " << c.contact;
	}
	ent->physics = body.get();
}

TEST_F(RigidBodyTest, AFloorHitBouncesWithTheRestitutionImpulse) {
	struct Case {
		float speed;      // downwards at the hit
		float height;     // of the lowest point above the floor
		float leaves;     // upwards after it
		int msec;         // long enough to reach the floor
	} cases[] = {
		{100.0f, 1.0f, 60.0f, 16},  // (1 + 0.6) * 100 over the inverse mass
		{5.0f, 0.4f, 5.0f, 100},    // slow: the fixed push of 10
	};
	for (const Case &c : cases) {
		// The lowest point is straight below the centre, so the impulse has no lever arm and must
		// cause no spin.
		GiveOctahedron(8.0f, kaVec3(0, 0, 4.0f + c.height));
		// Without friction the speed after the hit comes from the impulse alone. The first case
		// turns -100 into -100 + 160 = 60, the second -5 into -5 + 10 = 5.
		body->SetFriction(0.0f, 0.0f, 0.0f);
		body->SetLinearVelocity(kaVec3(0, 0, -c.speed));
		ent->collisions = 0;
		game.time += c.msec;
		EXPECT_TRUE(body->Evaluate(c.msec, game.time));
		EXPECT_EQ(ent->collisions, 1);
		EXPECT_NEAR(body->GetLinearVelocity().z, c.leaves, 1e-2f) << c.speed;
		EXPECT_NEAR(body->GetLinearVelocity().x, 0.0f, 1e-3f);
		EXPECT_NEAR(body->GetAngularVelocity().Length(), 0.0f, 1e-3f);
		// a point never rests
		EXPECT_FALSE(body->IsAtRest());
	}
}

TEST_F(RigidBodyTest, ACrateFallsBouncesAndComesToRestThenWakes) {
	GiveBox(cm_test::Cube(8), kaVec3(0, 0, 64));
	body->Activate();
	EXPECT_TRUE(ent->physicsActive);
	// A start other than zero, so the rest time checked below cannot match a default by chance.
	game.time = 1000;
	const int steps = StepsToRest(200);
	// The crate has 56 units to fall, about 0.32 s or 20 steps, so rest within 10 would mean that
	// it stopped in the air.
	ASSERT_GT(steps, 10);
	EXPECT_EQ(body->GetRestStartTime(), game.time);
	EXPECT_FALSE(ent->physicsActive);
	EXPECT_NEAR(body->GetOrigin().z, 8.0f, 0.5f);
	EXPECT_EQ(body->GetLinearVelocity(), vec3_origin);
	// Three points are the fewest that can span an area under the mass centre.
	EXPECT_GE(body->GetNumContacts(), 3);
	// at rest an evaluation does nothing
	const kaVec3 resting = body->GetOrigin();
	EXPECT_FALSE(body->Evaluate(16, game.time + 16));
	EXPECT_EQ(body->GetOrigin(), resting);

	// each of these wakes it; with impacts off, impulses and forces do not
	const std::vector<std::function<void()>> wakers = {
		[&] { body->ApplyImpulse(0, resting, kaVec3(0, 0, 1)); },
		[&] { body->AddForce(0, resting, kaVec3(0, 0, 1)); },
		[&] { body->SetLinearVelocity(vec3_origin); },
		[&] { body->SetAngularVelocity(vec3_origin); },
		[&] { body->SetOrigin(resting); },
		[&] { body->SetAxis(mat3_identity); },
		[&] { body->Translate(vec3_origin); },
	};
	for (size_t i = 0; i < wakers.size(); i++) {
		// Put back to rest each time, so each call is tested alone. A zero velocity or the origin
		// it already has changes nothing about the motion and still has to wake it.
		body->PutToRest();
		wakers[i]();
		EXPECT_FALSE(body->IsAtRest()) << i;
		EXPECT_TRUE(ent->physicsActive) << i;
	}
	// Impacts are turned off while the body is awake, then it is put to rest, so neither call
	// below may start it again.
	body->DisableImpact();
	body->PutToRest();
	body->ApplyImpulse(0, resting, kaVec3(0, 0, 1));
	body->AddForce(0, resting, kaVec3(0, 0, 1));
	EXPECT_TRUE(body->IsAtRest());
	EXPECT_FALSE(body->IsPushable());
}

TEST_F(RigidBodyTest, TheRestRuleNeedsSupportUnderTheMassCentreAndSlowMotion) {
	// A body placed on the floor and dropped is tested once for rest; it rests
	// either way, with a warning when the rule failed.
	struct Case {
		const char *what;
		bool octahedron;
		kaBounds bounds;
		float gravityTilt;  // degrees away from straight down, towards +x
		kaVec3 velocity;
		kaVec3 angularVelocity;
		// The cases bracket the limits: support passes at 40 degrees and fails at 50, sideways
		// speed passes at 10 and fails at 11, downward speed passes at 19 and fails at 21.
		bool rests;
	} cases[] = {
		{"flat box", false, kaBounds(kaVec3(-32, -32, 0), kaVec3(32, 32, 8)), 0, vec3_origin, vec3_origin, true},
		{"one contact", true, kaBounds(), 0, vec3_origin, vec3_origin, false},
		{"support at 40 degrees", false, kaBounds(kaVec3(-32, -32, 0), kaVec3(32, 32, 8)), 40, vec3_origin,
			vec3_origin, true},
		{"support at 50 degrees", false, kaBounds(kaVec3(-32, -32, 0), kaVec3(32, 32, 8)), 50, vec3_origin,
			vec3_origin, false},
		{"mass centre outside", false, kaBounds(kaVec3(-4, -4, 0), kaVec3(4, 4, 64)), 30, vec3_origin,
			vec3_origin, false},
		{"sideways 10", false, kaBounds(kaVec3(-32, -32, 0), kaVec3(32, 32, 8)), 0, kaVec3(10, 0, 0), vec3_origin,
			true},
		{"sideways 11", false, kaBounds(kaVec3(-32, -32, 0), kaVec3(32, 32, 8)), 0, kaVec3(11, 0, 0), vec3_origin,
			false},
		{"down 19", false, kaBounds(kaVec3(-32, -32, 0), kaVec3(32, 32, 8)), 0, kaVec3(0, 0, -19), vec3_origin,
			true},
		{"down 21", false, kaBounds(kaVec3(-32, -32, 0), kaVec3(32, 32, 8)), 0, kaVec3(0, 0, -21), vec3_origin,
			false},
		// the rule sees a sixth of the spin: 3 and 3.3 units
		{"spin 18", false, kaBounds(kaVec3(-32, -32, 0), kaVec3(32, 32, 8)), 0, vec3_origin, kaVec3(0, 0, 18), true},
		{"spin 20", false, kaBounds(kaVec3(-32, -32, 0), kaVec3(32, 32, 8)), 0, vec3_origin, kaVec3(0, 0, 20),
			false},
	};
	for (const Case &c : cases) {
		kaPhysics_RigidBody test;
		test.SetSelf(Ent(ent));
		ent->physics = &test;
		// Tilting gravity acts like tilting the floor. In the tall box the mass centre is 32 up,
		// and at 30 degrees its line along gravity meets the floor 32 x tan 30, about 18.5, to the
		// side, well outside the half width of 4.
		const float tilt = c.gravityTilt * kaMath::M_DEG2RAD;
		test.SetGravity(kaVec3(std::sin(tilt), 0, -std::cos(tilt)) * 1066.0f);
		// Either shape starts with its lowest point 0.1 above the floor; the octahedron's centre
		// is 4 above its point.
		test.SetOrigin(kaVec3(0, 0, c.octahedron ? 4.1f : 0.1f));
		kaTraceModel trm;
		if (c.octahedron) {
			trm.SetupOctahedron(8.0f);
		} else {
			trm.SetupBox(c.bounds);
		}
		test.SetClipModel(new kaClipModel(trm), 1.0f);
		// The velocities go in after the shape, which would clear them.
		test.SetLinearVelocity(c.velocity);
		test.SetAngularVelocity(c.angularVelocity);
		test.DropToFloor();
		game.warnings.clear();
		// the drop ends once the body cannot move along gravity at all
		for (int i = 0; i < 3 && !test.IsAtRest(); i++) {
			EXPECT_TRUE(test.Evaluate(16, 16));
		}
		EXPECT_TRUE(test.IsAtRest()) << c.what;
		// The text names the position, so it is built from where the body has come to rest.
		const bool warned = Warned(va("rigid body not at rest for entity 'crate' type 'PhysEntity' at (%s)",
			test.GetOrigin().ToString(0)));
		// The body is at rest in every case; only the warning tells whether the rule was met.
		EXPECT_EQ(!warned, c.rests) << c.what;
		ent->physics = body.get();
	}
}

TEST_F(RigidBodyTest, ADroppedBodyFallsByStepsOf128ThenRests) {
	GiveBox(kaBounds(kaVec3(-8, -8, 0), kaVec3(8, 8, 16)), kaVec3(0, 0, 300));
	body->DropToFloor();
	// Each evaluation drops the body by at most 128: 300 to 172, then to 44.
	const float expected[] = {172.0f, 44.0f};
	for (float z : expected) {
		EXPECT_TRUE(body->Evaluate(16, 16));
		EXPECT_NEAR(body->GetOrigin().z, z, 0.01f);
		EXPECT_FALSE(body->IsAtRest());
	}
	EXPECT_TRUE(body->Evaluate(16, 16));
	// The third drop is cut short by the floor and leaves the usual small contact gap. The body is
	// not at rest yet, because it still moved; the fourth evaluation finds no way down and ends
	// the drop.
	EXPECT_NEAR(body->GetOrigin().z, 0.25f, 0.05f);
	EXPECT_FALSE(body->IsAtRest());
	EXPECT_TRUE(body->Evaluate(16, 16));
	EXPECT_TRUE(body->IsAtRest());
	EXPECT_TRUE(game.warnings.empty());

	// one standing on the floor rests at once; one inside the wall rests where it is
	kaPhysics_RigidBody inWall;
	inWall.SetSelf(Ent(ent));
	ent->physics = &inWall;
	inWall.SetOrigin(kaVec3(270, 0, 100));
	inWall.SetClipModel(new kaClipModel(BoxTrm(cm_test::Cube(4))), 1.0f);
	inWall.DropToFloor();
	// One evaluation is enough: a body that starts in solid is not moved, only put to rest with a
	// warning.
	inWall.Evaluate(16, 16);
	EXPECT_TRUE(inWall.IsAtRest());
	EXPECT_EQ(inWall.GetOrigin(), kaVec3(270, 0, 100));
	EXPECT_TRUE(Warned("rigid body in solid for entity 'crate' type 'PhysEntity' at (270 0 100)"));
	ent->physics = body.get();
}

TEST_F(RigidBodyTest, ANoTimeStepMovesNothingAndANoContactBodyNeverRests) {
	GiveBox(cm_test::Cube(8), kaVec3(0, 0, 40));
	body->SetLinearVelocity(kaVec3(0, 0, -100));
	// A step of zero length returns false and leaves the origin alone, although the body has a
	// velocity.
	EXPECT_FALSE(body->Evaluate(0, 0));
	EXPECT_EQ(body->GetOrigin(), kaVec3(0, 0, 40));
	EXPECT_EQ(body->GetState().lastTimeStep, 0.0f);

	body->NoContact();
	game.time = 0;
	// 300 steps are 4.8 s, long after a crate with contacts would be asleep.
	EXPECT_EQ(StepsToRest(300), -1);
	EXPECT_EQ(body->GetNumContacts(), 0);
	// Collisions alone hold it up, so it keeps moving a little; hence the wide tolerance.
	EXPECT_NEAR(body->GetOrigin().z, 8.0f, 2.0f);
}

TEST_F(RigidBodyTest, ContactFrictionStopsASlidingCrate) {
	struct Case {
		float contactFriction;
		// The lower bound of -1 in the second case lets the crate end up moving slightly
		// backwards.
		float slowest, fastest;  // the sliding speed after ten steps
	} cases[] = {
		{0.0f, 80.0f, 100.0f},
		{1.0f, -1.0f, 5.0f},
	};
	for (const Case &c : cases) {
		kaPhysics_RigidBody crate;
		crate.SetSelf(Ent(ent));
		ent->physics = &crate;
		crate.SetOrigin(kaVec3(-200, 0, 0.25f));
		crate.SetClipModel(new kaClipModel(BoxTrm(kaBounds(kaVec3(-16, -16, 0), kaVec3(16, 16, 8)))), 1.0f);
		// Linear friction is off, so any loss of sliding speed comes from the contacts.
		crate.SetFriction(0.0f, 0.6f, c.contactFriction);
		crate.SetLinearVelocity(kaVec3(100, 0, 0));
		for (int i = 0; i < 10; i++) {
			crate.Evaluate(16, 16 * (i + 1));
		}
		EXPECT_GE(crate.GetLinearVelocity().x, c.slowest) << c.contactFriction;
		EXPECT_LE(crate.GetLinearVelocity().x, c.fastest) << c.contactFriction;
		// Still near the floor after ten steps, so the crate slid along it and did not take off.
		EXPECT_NEAR(crate.GetOrigin().z, 0.25f, 0.3f);
	}
	ent->physics = body.get();
}

TEST_F(RigidBodyTest, ABoundBodyFollowsItsMasterAndKeepsTheFirstBinding) {
	GiveBox(cm_test::Cube(4), kaVec3(10, 0, 100));
	ent->bound = true;
	// The entity plays its own master: the fixture's bound flag and master position supply the
	// frame. Binding here fixes an offset of (10, 0, 0).
	ent->masterOrigin = kaVec3(0, 0, 100);
	body->SetMaster(Ent(ent), true);
	EXPECT_FALSE(body->IsPushable());
	ent->masterOrigin = kaVec3(50, 0, 100);
	// Taking this second binding would change the offset to -40, and the turn below would then put
	// the body at y = -40, not 10.
	body->SetMaster(Ent(ent), false);  // already bound: no change

	ent->masterAxis = kaAngles(0, 90, 0).ToMat3();
	EXPECT_TRUE(body->Evaluate(100, 100));
	EXPECT_NEAR(body->GetOrigin().x, 50.0f, 1e-3f);
	// The quarter turn swings the offset from +x to +y, giving (50, 10, 100).
	EXPECT_NEAR(body->GetOrigin().y, 10.0f, 1e-3f);
	EXPECT_NEAR(body->GetAxis()[0].y, 1.0f, 1e-5f);  // orientated with the master
	// The speed comes from the distance moved: 10 units along y in 0.1 s.
	EXPECT_NEAR(body->GetLinearVelocity().y, 100.0f, 1e-2f);

	// a step of no time keeps the momenta finite
	ent->masterOrigin = kaVec3(60, 0, 100);
	EXPECT_TRUE(body->Evaluate(0, 100));
	EXPECT_TRUE(std::isfinite(body->GetLinearVelocity().Length()));
	EXPECT_NEAR(body->GetOrigin().x, 60.0f, 1e-3f);

	body->SetMaster(nullptr);
	EXPECT_TRUE(body->IsPushable());
	// Letting go of the master also wakes the body, so it can start to fall.
	EXPECT_TRUE(ent->physicsActive);
}

TEST_F(RigidBodyTest, TheSnapshotCarriesRestPoseAndMomentaButNotTheAngularPush) {
	GiveBox(cm_test::Cube(8), kaVec3(0, 0, 8.25f));
	body->SetAxis(kaAngles(0, 30, 0).ToMat3());
	// Marks the position from which SetPushed measures: 16 units over 100 ms is a push of 160
	// along x.
	body->SaveState();
	body->Translate(kaVec3(16, 0, 0));
	body->SetPushed(100);
	// Gives the rest start time a value of its own to look for in the copy.
	game.time = 500;
	body->PutToRest();

	byte buffer[256];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	kaBitMsgDelta delta;
	delta.Init(nullptr, nullptr, &msg);
	body->WriteToSnapshot(delta);

	kaPhysics_RigidBody copy;
	copy.SetSelf(Ent(ent));
	kaBitMsgDelta reading;
	// The const pointer selects the overload of Init that reads.
	reading.Init(nullptr, nullptr, static_cast<const kaBitMsg *>(&msg));
	copy.ReadFromSnapshot(reading);
	EXPECT_EQ(copy.GetRestStartTime(), 500);
	EXPECT_EQ(copy.GetOrigin(), body->GetOrigin());
	// The axis is compared with a small tolerance, the origin exactly.
	EXPECT_NEAR(copy.GetAxis()[0].y, body->GetAxis()[0].y, 1e-5f);
	// the compressed zero is the smallest number the format holds
	EXPECT_LT(copy.GetState().motion.linearMomentum.Length(), 1e-30f);
	EXPECT_LT(copy.GetState().motion.angularMomentum.Length(), 1e-30f);
	EXPECT_NEAR(copy.GetPushedLinearVelocity().x, 160.0f, 1.0f);
	EXPECT_EQ(copy.GetPushedAngularVelocity(), vec3_origin);
}
