// Forces on rigid bodies in the test map: the constant force at a body's
// point, the drag, springs, force fields, and the list that lets destroyed
// physics leave every force.
#include "PhysicsFixture.h"

#include <cmath>

#include "framework/UsercmdGen.h"
#include "kalib/math/Angles.h"
#include "vesk/physics/Force_Constant.h"
#include "vesk/physics/Force_Drag.h"
#include "vesk/physics/Force_Field.h"
#include "vesk/physics/Force_Spring.h"
#include "vesk/physics/Physics_RigidBody.h"

namespace {

class ForceTest : public PhysicsTest {
protected:
	void TearDown() override {
		for (PhysEntity *ent : owners) {
			ent->physics = nullptr;
		}
		bodies.clear();
		PhysicsTest::TearDown();
	}
	// A resting 16-unit crate of its own entity at the position.
	kaPhysics_RigidBody *Crate(const kaVec3 &origin) {
		PhysEntity *ent = Spawn(40 + int(bodies.size()), "crate" + std::to_string(bodies.size()));
		owners.push_back(ent);
		bodies.push_back(std::make_unique<kaPhysics_RigidBody>());
		kaPhysics_RigidBody *body = bodies.back().get();
		body->SetSelf(Ent(ent));
		ent->physics = body;
		body->SetOrigin(origin);
		body->SetClipModel(new kaClipModel(BoxTrm(cm_test::Cube(8))), 1.0f);
		body->PutToRest();
		return body;
	}
	static const kaVec3 &Force(const kaPhysics_RigidBody *body) { return body->GetState().externalForce; }
	static bool Near(const kaVec3 &a, const kaVec3 &b, float epsilon) { return (a - b).Length() <= epsilon; }

	std::vector<PhysEntity *> owners;
	std::vector<std::unique_ptr<kaPhysics_RigidBody>> bodies;
};

}  // namespace

TEST_F(ForceTest, AConstantForceActsAtThePointOfTheBodyAndTurnsWithIt) {
	kaPhysics_RigidBody *body = Crate(kaVec3(0, 0, 100));
	kaForce_Constant force;
	force.Evaluate(0);  // no physics: nothing
	force.SetForce(kaVec3(0, 0, 50));
	force.SetPosition(body, 0, vec3_origin);
	force.Evaluate(0);
	EXPECT_EQ(Force(body), kaVec3(0, 0, 50));
	EXPECT_EQ(body->GetState().externalTorque, vec3_origin);
	EXPECT_FALSE(body->IsAtRest());

	// ten units along the body's x axis, which the yaw turns to the world's y
	body->SetAxis(kaAngles(0, 90, 0).ToMat3());
	force.SetPosition(body, 0, kaVec3(10, 0, 0));
	force.Evaluate(0);
	EXPECT_TRUE(Near(body->GetState().externalTorque, kaVec3(0, 10, 0).Cross(kaVec3(0, 0, 50)), 1e-3f));
}

TEST_F(ForceTest, ADragPullsThePointToTheTargetWithItsDamping) {
	kaPhysics_RigidBody *body = Crate(kaVec3(0, 0, 100));
	const float frameTime = usercmd_msec * 0.001f;
	kaForce_Drag drag;
	drag.SetPhysics(body, 0, kaVec3(10, 0, 0));
	EXPECT_EQ(drag.GetDraggedPosition(), kaVec3(10, 0, 100));

	// at the target: no turn, and the old velocity damped by half
	body->SetLinearVelocity(kaVec3(0, 40, 0));
	drag.SetDragPosition(kaVec3(10, 0, 100));
	drag.Evaluate(0);
	EXPECT_TRUE(Near(body->GetLinearVelocity(), kaVec3(0, 20, 0), 1e-3f));
	EXPECT_TRUE(Near(body->GetAngularVelocity(), vec3_origin, 1e-6f));

	// damping out of range is refused; with 0 the old velocity is forgotten
	drag.Init(1.0f);
	drag.Init(-0.1f);
	drag.SetDragPosition(kaVec3(20, 0, 100));
	drag.Evaluate(0);
	EXPECT_TRUE(Near(body->GetLinearVelocity(), kaVec3(10 * 0.5f / frameTime, 10, 0), 1e-2f));
	drag.Init(0.0f);
	drag.Evaluate(0);
	EXPECT_TRUE(Near(body->GetLinearVelocity(), kaVec3(10 / frameTime, 0, 0), 1e-2f));
}

TEST_F(ForceTest, ASpringPullsWithTheSquareOfItsStretch) {
	struct Case {
		const char *what;
		float distance, restLength, maxLength;
		bool pullA;
		kaVec3 onB;  // B lies along +x from A
	} cases[] = {
		{"twice the rest length", 20, 10, 100, false, kaVec3(-100 * 10 * 10, 0, 0)},
		{"pulling A too", 20, 10, 100, true, kaVec3(-100 * 10 * 10, 0, 0)},
		{"longer than the maximum", 30, 10, 20, false, kaVec3(-100 * 10 * 10, 0, 0)},
		{"compressed", 5, 10, 100, true, kaVec3(100 * 5 * 5, 0, 0)},
	};
	for (const Case &c : cases) {
		kaPhysics_RigidBody *a = Crate(kaVec3(-100, 0, 100));
		kaPhysics_RigidBody *b = Crate(kaVec3(-100 + c.distance, 0, 100));
		kaForce_Spring spring;
		spring.InitSpring(100, 100, 0, c.restLength, c.maxLength, c.pullA);
		spring.SetPosition(a, 0, vec3_origin, b, 0, vec3_origin);
		spring.Evaluate(0);
		EXPECT_TRUE(Near(Force(b), c.onB, 1e-2f)) << c.what;
		EXPECT_TRUE(Near(Force(a), c.pullA ? -c.onB : vec3_origin, 1e-2f)) << c.what;
		a->UnlinkClip();
		b->UnlinkClip();
	}

	// a fixed end is a world point; ends that meet give no force and no NaN
	kaPhysics_RigidBody *b = Crate(kaVec3(50, 50, 100));
	b->SetLinearVelocity(kaVec3(30, 0, 0));
	kaForce_Spring spring;
	spring.InitSpring(100, 100, 1.0f, 10, 100, true);
	spring.SetPosition(nullptr, 0, kaVec3(50, 50, 100), b, 0, vec3_origin);
	spring.Evaluate(0);
	EXPECT_TRUE(std::isfinite(Force(b).Length()));
	EXPECT_TRUE(Near(Force(b), kaVec3(0, 0, 0), 1e-3f));
}

TEST_F(ForceTest, AFieldPushesTheBodiesInItsVolume) {
	kaPhysics_RigidBody *inside = Crate(kaVec3(20, 0, 100));
	kaPhysics_RigidBody *outside = Crate(kaVec3(-200, 0, 100));
	kaClipModel *volume = new kaClipModel(BoxTrm(cm_test::Cube(64)));
	volume->SetPosition(kaVec3(0, 0, 100), mat3_identity);

	kaForce_Field field;
	field.SetClipModel(volume);
	field.Uniform(kaVec3(0, 300, 0));
	field.Evaluate(0);
	EXPECT_TRUE(Near(Force(inside), kaVec3(0, 300, 0), 1e-3f));
	EXPECT_EQ(Force(outside), vec3_origin);
	EXPECT_FALSE(inside->IsAtRest());

	// an explosion pushes away from the origin; with a random turn along the
	// field's direction, still the uniform push's +y
	inside->PutToRest();
	inside->Evaluate(16, 16);
	field.Explosion(50);
	field.applyType = FIELD_APPLY_VELOCITY;
	field.Evaluate(0);
	EXPECT_TRUE(Near(inside->GetLinearVelocity(), kaVec3(50, 0, 0), 1e-2f));
	field.RandomTorque(4);
	field.applyType = FIELD_APPLY_IMPULSE;
	inside->SetLinearVelocity(vec3_origin);
	field.Evaluate(0);
	const kaVec3 v = inside->GetLinearVelocity();
	EXPECT_NEAR(v.y * inside->GetMass(), 50.0f, 1e-2f);
	EXPECT_NEAR(v.x, 0.0f, 1e-3f);
	EXPECT_GT(inside->GetState().motion.angularMomentum.Length(), 0.0f);

	// the players-only flag wins over the monsters-only one; a crate is neither
	for (int flags = 1; flags <= 3; flags++) {
		field.playerOnly = flags & 1;
		field.monsterOnly = flags & 2;
		inside->SetLinearVelocity(vec3_origin);
		field.Evaluate(0);
		EXPECT_EQ(inside->GetLinearVelocity(), vec3_origin) << flags;
	}

	field.playerOnly = field.monsterOnly = false;
	field.applyType = 7;
	EXPECT_EQ(GameError([&] { field.Evaluate(0); }), "kaForce_Field: invalid apply type");
}

TEST_F(ForceTest, ADestroyedPhysicsObjectLeavesEveryForce) {
	const int before = kaForce::GetForceList().Num();
	kaPhysics_RigidBody *body = Crate(kaVec3(0, 0, 100));
	kaPhysics_RigidBody *other = Crate(kaVec3(40, 0, 100));
	{
		kaForce_Constant constant;
		kaForce_Drag drag;
		kaForce_Spring spring;
		EXPECT_EQ(kaForce::GetForceList().Num(), before + 3);
		EXPECT_EQ(kaForce::GetForceList()[before + 1], &drag);
		constant.SetPosition(body, 0, vec3_origin);
		constant.SetForce(kaVec3(1, 0, 0));
		drag.SetPhysics(body, 0, vec3_origin);
		spring.InitSpring(100, 100, 0, 1, 100, true);
		spring.SetPosition(body, 0, vec3_origin, other, 0, vec3_origin);

		owners[0]->physics = nullptr;
		bodies[0].reset();
		// what still points at it would be used here; the spring's end A
		// is now the world point (0, 0, 0), 107.7 units away: the maximum counts
		constant.Evaluate(0);
		drag.Evaluate(0);
		spring.Evaluate(0);
		kaVec3 n(40, 0, 100);
		n.Normalize();
		EXPECT_TRUE(Near(Force(other), -100.0f * 99 * 99 * n, 1.0f));
	}
	EXPECT_EQ(kaForce::GetForceList().Num(), before);
}
