// The constraint kinds of the articulated figures: their rows from the
// poses, limits, friction companions, steering, springs, contacts and the
// wheel suspension.
#include "AFFixture.h"

namespace {

// A kind with its rows open to the test.
template <class T>
class Open : public T {
public:
	using T::T;
	// Evaluate works the rows out again from the bodies' present poses, so a test that moves a
	// body has to call this again before it reads Rows1, C1 or the bounds.
	void Rows(float invTimeStep) { this->Evaluate(invTimeStep); }
	void Friction(float invTimeStep) { this->ApplyFriction(invTimeStep); }
	const kaMatX &Rows1() const { return T::J1; }
	const kaMatX &Rows2() const { return T::J2; }
	const kaVecX &C1() const { return this->c1; }
	float Lo(int i) const { return this->lo[i]; }
	float Hi(int i) const { return this->hi[i]; }
	int Box(int i) const { return this->boxIndex[i]; }
	const kaAFConstraint *BoxConstraint() const { return this->boxConstraint; }
	void SetLm(const kaVecX &v) { this->lm = v; }
};

// Serves as the size of a whole correction vector: one bound on it covers every row at once. An
// empty vector gives 0.
float MaxAbs(const kaVecX &v) {
	float m = 0.0f;
	for (int i = 0; i < v.GetSize(); i++) {
		m = std::max(m, std::fabs(v[i]));
	}
	return m;
}

// A matrix without rows counts as finite, so the caller checks the row count first.
bool AllFinite(const kaMatX &m) {
	for (int i = 0; i < m.GetNumRows(); i++) {
		for (int j = 0; j < m.GetNumColumns(); j++) {
			if (!std::isfinite(m[i][j])) {
				return false;
			}
		}
	}
	return true;
}

// The axis is taken by value because Normalize changes it in place; callers can pass any non-zero
// direction, such as (1, 2, 3).
kaMat3 Turn(kaVec3 axis, float degrees) {
	axis.Normalize();
	return kaRotation(vec3_origin, axis, degrees).ToMat3();
}

::testing::AssertionResult Near(const kaVec3 &actual, const kaVec3 &expected, float epsilon = 1e-3f) {
	if (actual.Compare(expected, epsilon)) {
		return ::testing::AssertionSuccess();
	}
	// Both vectors go into the message because EXPECT_TRUE alone would only report that the
	// comparison was false.
	return ::testing::AssertionFailure() << "(" << actual.x << " " << actual.y << " " << actual.z << ") is not ("
										 << expected.x << " " << expected.y << " " << expected.z << ")";
}

}  // namespace

// Gives each test a figure with two free bodies and no constraints. A constraint passed to
// AddConstraint is left to the figure; one that is not added stays with the test, which deletes it
// or keeps it on the stack.
class AFJoint : public AFTest {
protected:
	void SetUp() override {
		AFTest::SetUp();
		figure = Figure();
		// two bodies in unrelated poses, so that a frame mix-up shows
		a = BoxBody("a", kaVec3(2, 2, 8), kaVec3(10, 20, 300), Turn(kaVec3(1, 2, 3), 40));
		b = BoxBody("b", kaVec3(2, 2, 8), kaVec3(14, 18, 316), Turn(kaVec3(-2, 1, 0.5f), 70));
		// The order of the two calls sets the body numbers: a is 0 and b is 1, which the friction
		// test relies on when it sets velocities by index.
		figure->AddBody(a);
		figure->AddBody(b);
	}
	// the figure's clip models leave the clip world before it goes
	void TearDown() override {
		figure.reset();
		AFTest::TearDown();
	}
	std::unique_ptr<kaPhysics_AF> figure;
	kaAFBody *a = nullptr, *b = nullptr;
};

TEST_F(AFJoint, JointsSetUpFromTheCurrentPosesAskForNoCorrection) {
	const kaVec3 anchor(12, 19, 308);
	const kaVec3 axis(0.3f, -0.4f, 0.8f);
	// The cast gives both list entries the same type; with a bare nullptr the element type of the
	// list could not be deduced.
	for (kaAFBody *second : { b, static_cast<kaAFBody *>(nullptr) }) {
		SCOPED_TRACE(second ? "to a body" : "to the world");
		auto *ball = new Open<kaAFConstraint_BallAndSocketJoint>("ball", a, second);
		ball->SetAnchor(anchor);
		auto *universal = new Open<kaAFConstraint_UniversalJoint>("universal", a, second);
		universal->SetAnchor(anchor);
		// The shafts are neither of equal length nor at right angles (they are 45 degrees apart),
		// and the joint must still start without an error.
		universal->SetShafts(kaVec3(0, 0, 1), kaVec3(1, 0, 1));
		auto *hinge = new Open<kaAFConstraint_Hinge>("hinge", a, second);
		hinge->SetAnchor(anchor);
		hinge->SetAxis(axis);
		auto *slider = new Open<kaAFConstraint_Slider>("slider", a, second);
		slider->SetAxis(axis);
		auto *plane = new Open<kaAFConstraint_Plane>("plane", a, second);
		plane->SetPlane(axis, anchor);

		// 60 is the inverse of the time step. An error enters the ball joint's c1 multiplied by 60
		// * 0.5 = 30, so the bound of 1e-3 below allows an anchor error of only about 3e-5 units.
		ball->Rows(60.0f);
		universal->Rows(60.0f);
		hinge->Rows(60.0f);
		slider->Rows(60.0f);
		plane->Rows(60.0f);
		EXPECT_LT(MaxAbs(ball->C1()), 1e-3f);
		EXPECT_LT(MaxAbs(universal->C1()), 1e-3f);
		EXPECT_LT(MaxAbs(hinge->C1()), 1e-3f);
		EXPECT_LT(MaxAbs(slider->C1()), 1e-3f);
		EXPECT_LT(MaxAbs(plane->C1()), 1e-3f);
		EXPECT_TRUE(Near(ball->GetAnchor(), anchor));
		// The angle counts from the pose in which the hinge was set up, so it is 0 although the
		// bodies' orientations have nothing in common.
		EXPECT_NEAR(hinge->GetAngle(), 0.0f, 1e-3f);
		if (second) {
			// J2 is minus the velocity of body2's point: the rows see no
			// relative motion when both bodies move together
			for (int i = 0; i < 3; i++) {
				EXPECT_NEAR(ball->Rows1()[i][i] + ball->Rows2()[i][i], 0.0f, 1e-6f);
			}
		}
		// The list type is spelled out because the five pointers have different types. None of
		// these joints was added to the figure, so they are deleted here, through the base class.
		for (kaAFConstraint *c : std::initializer_list<kaAFConstraint *>{ ball, universal, hinge, slider, plane }) {
			delete c;
		}
	}
}

TEST_F(AFJoint, JointRowsCorrectHalfTheErrorPerStepInTheDirectionOfTheTarget) {
	auto *ball = new Open<kaAFConstraint_BallAndSocketJoint>("ball", a, nullptr);
	ball->SetAnchor(a->GetWorldOrigin());
	figure->AddConstraint(ball);
	// the body is moved 2 units along x off its world anchor
	figure->Translate(kaVec3(2, 0, 0));
	// Until this call a translation of the figure takes the world anchor along; after it the
	// anchor stays behind. The first move therefore leaves no error and the second leaves all of
	// its 2 units.
	figure->LockWorldConstraints(true);
	ball->Rows(60.0f);
	// J1 V1 = -c1 asks for a velocity of -60 units/s along x: back to the anchor
	EXPECT_NEAR(ball->C1()[0], 0.0f, 1e-4f);  // the constraint moved with the figure
	figure->Translate(kaVec3(2, 0, 0));
	ball->Rows(60.0f);
	// The anchor lies at -2 from the body, so c1 = -30 * -2 = 60. The velocity of -60 held for
	// 1/60 s covers 1 unit, half of the error.
	EXPECT_NEAR(ball->C1()[0], -(60.0f * 0.5f) * -2.0f, 1e-3f);
	EXPECT_NEAR(ball->C1()[1], 0.0f, 1e-4f);
}

TEST_F(AFJoint, UniversalJointShaftsAndHingeSteeringKeepTheirInvariants) {
	kaAFConstraint_UniversalJoint universal("u", a, b);
	universal.SetAnchor(kaVec3(12, 19, 308));
	// The limit is set before the shafts on purpose: SetShafts has to carry the new first shaft
	// over into a limit that already exists.
	universal.SetConeLimit(kaVec3(0, 0, 1), 60);
	// These point in opposite directions, so their cross product is zero and cannot supply a
	// perpendicular axis. The lengths 3 and 7 also have to be normalized away.
	universal.SetShafts(kaVec3(0, 0, 3), kaVec3(0, 0, -7));  // parallel shafts
	EXPECT_NEAR(universal.GetAxis1().Length(), 1.0f, 1e-5f);
	kaVec3 s1, s2;
	universal.GetShafts(s1, s2);
	EXPECT_EQ(universal.GetConeLimit()->GetBody1Axis(), s1);

	kaAFConstraint_Hinge hinge("h", a, b);
	hinge.SetAnchor(kaVec3(12, 19, 308));
	hinge.SetAxis(kaVec3(0, 0, 1));
	// Limit and steering exclude each other: the limit set here must be gone once SetSteerAngle
	// creates the steering.
	hinge.SetLimit(kaVec3(1, 0, 0), 90, kaVec3(1, 0, 0));
	hinge.SetSteerSpeed(5);  // no steering yet: nothing happens
	EXPECT_EQ(hinge.GetSteering(), nullptr);
	hinge.SetSteerAngle(30);
	EXPECT_EQ(hinge.GetConeLimit(), nullptr);
	ASSERT_NE(hinge.GetSteering(), nullptr);
	// The speed has to be given again, since the earlier call came before there was any steering
	// to store it in. The angle of 30 must survive this call.
	hinge.SetSteerSpeed(5);
	EXPECT_EQ(hinge.GetSteering()->GetSteerAngle(), 30.0f);
	EXPECT_EQ(hinge.GetSteering()->GetSteerSpeed(), 5.0f);
}

TEST_F(AFJoint, ASteeredHingeReachesItsAngleAtTheSteeringSpeedAndKeepsItsSteeringThroughASave) {
	// body a swings about a world hinge along z through its origin; b hangs
	// on nothing: the angle is measured from a to b
	figure->SetComeToRest(false);
	// With no gravity and no coming to rest, only the steering turns body b, and the figure cannot
	// fall asleep before the angle is reached.
	figure->SetGravity(vec3_origin);
	auto *hinge = new kaAFConstraint_Hinge("steer", b, a);
	hinge->SetAnchor(b->GetWorldOrigin());
	// This is a's own z axis expressed in world space. The weld below holds a in place, and the
	// hinge's anchor is b's origin, so b turns on the spot.
	hinge->SetAxis(kaVec3(0, 0, 1) * a->GetWorldAxis());
	auto *weld = new kaAFConstraint_Fixed("weld", a, nullptr);
	figure->AddConstraint(weld);
	figure->AddConstraint(hinge);
	hinge->SetSteerAngle(20);
	hinge->SetSteerSpeed(1);
	figure->EnableCollision(false);
	for (int i = 1; i <= 10; i++) {
		ASSERT_TRUE(figure->Evaluate(16, 16 * i));
	}
	// at most a degree per step
	EXPECT_NEAR(hinge->GetAngle(), 10.0f, 0.6f);
	// At one degree per step the 20 degrees are reached after about 20 steps; the remaining 40
	// show that the hinge stops there and holds.
	for (int i = 11; i <= 60; i++) {
		ASSERT_TRUE(figure->Evaluate(16, 16 * i));
	}
	EXPECT_NEAR(hinge->GetAngle(), 20.0f, 0.5f);

	const std::string bytes = Save({}, [&](kaSaveGame &save) { hinge->Save(&save); });
	// Built with the same name and bodies but never steered, so any steering found after Restore
	// must have come from the saved bytes.
	kaAFConstraint_Hinge fresh("steer", b, a);
	EXPECT_EQ(fresh.GetSteering(), nullptr);
	Restore(bytes, [&](kaRestoreGame &restore) { fresh.Restore(&restore); });
	ASSERT_NE(fresh.GetSteering(), nullptr);
	EXPECT_EQ(fresh.GetSteering()->GetSteerAngle(), 20.0f);
	EXPECT_EQ(fresh.GetSteering()->GetSteerSpeed(), 1.0f);
}

TEST_F(AFJoint, BallJointLimitsReplaceEachOtherAndFollowTheAnchorAndTheFigure) {
	auto *ball = new kaAFConstraint_BallAndSocketJoint("ball", a, nullptr);
	figure->AddConstraint(ball);
	ball->SetAnchor(kaVec3(0, 0, 0));
	ball->SetPyramidLimit(kaVec3(0, 0, -1), kaVec3(1, 0, 0), 60, 30, kaVec3(0, 0, -1));
	// Setting one kind of limit removes the other, so a joint has a cone or a pyramid but not
	// both.
	ball->SetConeLimit(kaVec3(0, 0, -1), 60, kaVec3(0, 0, -1));
	EXPECT_EQ(ball->GetPyramidLimit(), nullptr);
	ASSERT_NE(ball->GetConeLimit(), nullptr);
	// The limit keeps an anchor of its own, which must follow the joint's; otherwise the cone
	// would stay at the old point.
	ball->SetAnchor(kaVec3(1, 2, 3));
	EXPECT_EQ(ball->GetConeLimit()->GetAnchor(), kaVec3(1, 2, 3));
	figure->Translate(kaVec3(10, 0, 0));
	EXPECT_EQ(ball->GetAnchor(), kaVec3(11, 2, 3));
	EXPECT_EQ(ball->GetConeLimit()->GetAnchor(), kaVec3(11, 2, 3));
	const kaRotation quarter(vec3_origin, kaVec3(0, 0, 1), 90);
	figure->Rotate(quarter);
	// Compared with a tolerance because the rotation rounds; the translations above use small
	// whole numbers and can be compared exactly.
	EXPECT_TRUE(Near(ball->GetAnchor(), kaVec3(11, 2, 3) * quarter));
	ball->SetNoLimit();
	EXPECT_EQ(ball->GetConeLimit(), nullptr);

	// bound to body b, the limit's data lives in b's space and does not move
	kaAFConstraint_BallAndSocketJoint bound("bound", a, b);
	bound.SetAnchor(kaVec3(1, 2, 3));
	bound.SetConeLimit(kaVec3(0, 0, -1), 60, kaVec3(0, 0, -1));
	const kaVec3 before = bound.GetConeLimit()->GetAnchor();
	bound.Translate(kaVec3(5, 5, 5));
	bound.Rotate(kaRotation(vec3_origin, kaVec3(0, 0, 1), 90));
	EXPECT_EQ(bound.GetConeLimit()->GetAnchor(), before);
}

TEST_F(AFJoint, ConeAndPyramidLimitsAddTheirRowOnlyOutside) {
	const float invStep = 60.0f;
	struct Case {
		const char *what;
		bool pyramid;
		kaVec3 turnAxis;
		// Limit angles are full openings, so half of each counts. The cone of 90 allows 45
		// degrees: 40 is inside, 50 outside. The pyramid of 60/30 allows 30 degrees about B1 and
		// 15 about B0, so a turn of 20 is inside about the first and outside about the second.
		float degrees;
		bool outside;
	};
	// the body axis starts on the limit axis (world z) and is turned
	const Case cases[] = {
		{"cone 90, 40 degrees", false, kaVec3(1, 0, 0), 40, false},
		{"cone 90, 50 degrees", false, kaVec3(1, 0, 0), 50, true},
		{"pyramid 60/30, 20 degrees about B1", true, kaVec3(0, 1, 0), 20, false},
		{"pyramid 60/30, 20 degrees about B0", true, kaVec3(1, 0, 0), 20, true},
		{"pyramid 60/30, 35 degrees about B1", true, kaVec3(0, 1, 0), 35, true},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		kaAFBody *body = BoxBody("limited", kaVec3(1, 1, 1), kaVec3(0, 0, 200), Turn(c.turnAxis, c.degrees));
		auto f = Figure();
		f->AddBody(body);
		Open<kaAFConstraint_ConeLimit> cone;
		Open<kaAFConstraint_PyramidLimit> pyramid;
		cone.Setup(body, nullptr, kaVec3(0, 0, 200), kaVec3(0, 0, 1), 90, kaVec3(0, 0, 1));
		// basis row 0 (B0) is x, row 1 (B1) = B0 x B2 is -y
		pyramid.Setup(body, nullptr, kaVec3(0, 0, 200), kaVec3(0, 0, 1), kaVec3(1, 0, 0), 60, 30, kaVec3(0, 0, 1));
		// Add works out the row and returns whether it is needed. Inside the limit it returns
		// false, and there is no row to look at.
		const bool added = c.pyramid ? pyramid.Add(f.get(), invStep) : cone.Add(f.get(), invStep);
		EXPECT_EQ(added, c.outside);
		if (!added) {
			continue;
		}
		const auto &rows = c.pyramid ? pyramid.Rows1() : cone.Rows1();
		const float c1 = c.pyramid ? pyramid.C1()[0] : cone.C1()[0];
		ASSERT_EQ(rows.GetNumRows(), 1);
		// The first three entries of a row act on linear velocity, so they give the direction in
		// which the limit pushes.
		const kaVec3 d(rows[0][0], rows[0][1], rows[0][2]);
		const kaVec3 bAxis = kaVec3(0, 0, 1) * body->GetWorldAxis();
		// The factor is 0.3 * 60 * 32 = 576 times the component of the body axis along the push
		// direction, which makes c1 grow with the distance past the limit.
		EXPECT_NEAR(c1, 0.3f * invStep * 32.0f * (d * bAxis), 1e-3f);
		// the row pushes the axis back: its direction points towards the
		// limit axis, so the error term is negative (the axis is beyond)
		EXPECT_LT(d * bAxis, 0.0f);
		// A lower bound of 0 lets the row push the axis back inside but never hold it at the edge.
		EXPECT_EQ((c.pyramid ? pyramid.Lo(0) : cone.Lo(0)), 0.0f);
		// The setting lasts only as long as this object, so the next case runs with limits on
		// again. The same pose that just gave a row must now give none.
		CVarSetting skip(af_skipLimits, "1");
		EXPECT_FALSE(c.pyramid ? pyramid.Add(f.get(), invStep) : cone.Add(f.get(), invStep));
	}
}

TEST_F(AFJoint, AConeLimitedPendulumStaysInsideItsCone) {
	// a body hanging from a world ball joint, pushed sideways hard
	auto f = Figure();
	f->SetComeToRest(false);
	kaAFBody *bob = Cube("bob", 2, kaVec3(0, 0, 236));
	f->AddBody(bob);
	auto *ball = new kaAFConstraint_BallAndSocketJoint("pivot", bob, nullptr);
	ball->SetAnchor(kaVec3(0, 0, 300));
	ball->SetConeLimit(kaVec3(0, 0, -1), 60, kaVec3(0, 0, -1));
	f->AddConstraint(ball);
	// The arm is 64 units long. At the gravity of 1066 that the step tests expect, 400 units/s
	// would lift the body 400^2 / (2 * 1066), about 75 units, which is higher than the pivot.
	f->SetLinearVelocity(kaVec3(400, 0, 0), 0);
	float widest = 0.0f;
	for (int i = 1; i <= 120; i++) {
		ASSERT_TRUE(f->Evaluate(16, 16 * i));
		const kaVec3 arm = bob->GetWorldOrigin() - kaVec3(0, 0, 300);
		// The arm points down at rest, so -arm.z / length is the cosine of the angle from the
		// vertical: 1 when hanging, 0 when level.
		widest = std::max(widest, kaMath::ACos(-arm.z / arm.Length()) * kaMath::M_RAD2DEG);
	}
	// half the opening, plus what the swing overshoots while the row,
	// correcting 0.3 of the error per step, catches it (free, it would
	// swing past 90 degrees)
	EXPECT_LT(widest, 30.0f + 8.0f);
	// The lower bound makes sure that the body really swung out to the limit; a body that hardly
	// moved would also pass the check above.
	EXPECT_GT(widest, 25.0f);
}

TEST_F(AFJoint, JointFrictionComesFromTheLastForceAndTheFrictionSettings) {
	auto *ball = new kaAFConstraint_BallAndSocketJoint("ball", a, b);
	ball->SetAnchor(kaVec3(12, 19, 308));
	figure->AddConstraint(ball);
	ball->SetFriction(0.5f);
	EXPECT_EQ(ball->GetFriction(), 0.5f);
	{
		// The forced value takes the place of the joint's own 0.5. The inner block ends the
		// override before the checks that follow.
		CVarSetting force(af_forceFriction, "2");
		EXPECT_EQ(ball->GetFriction(), 2.0f);
	}
	// a companion of a joint that carried no force adds no row
	kaAFConstraint_BallAndSocketJointFriction companion;
	// No step has run yet, so the ball joint has no force from which the friction could take its
	// bound.
	companion.Setup(ball);
	EXPECT_FALSE(companion.Add(figure.get(), 60.0f));

	// impulse friction with no second body damps body1's turning only
	auto *single = new Open<kaAFConstraint_Hinge>("single", a, nullptr);
	single->SetAnchor(a->GetWorldOrigin());
	single->SetAxis(kaVec3(0, 0, 1));
	single->SetFriction(0.1f);
	figure->AddConstraint(single);
	figure->SetAngularVelocity(kaVec3(0, 0, 3), 0);
	figure->SetAngularVelocity(kaVec3(0, 0, 3), 1);
	CVarSetting impulse(af_useJointImpulseFriction, "1");
	// Only this hinge's friction is applied, straight to the velocity of a. Body b hangs on a by
	// the ball joint, but no solve passes the change on, so its speed stays at exactly 3.
	single->Friction(60.0f);
	EXPECT_LT(a->GetAngularVelocity().z, 3.0f);
	EXPECT_EQ(b->GetAngularVelocity().z, 3.0f);
}

TEST_F(AFJoint, SpringsPullQuadraticallyPushOnlyOutsideTheirLengthsAndNeverMakeNaN) {
	figure->SetComeToRest(false);
	auto *spring = new Open<kaAFConstraint_Spring>("spring", a, nullptr);
	figure->AddConstraint(spring);

	// at its rest length: the compress case with no compression leaves
	// only the damping term (zero here: nothing moves)
	spring->SetAnchor(a->GetWorldOrigin(), a->GetWorldOrigin() + kaVec3(0, 0, 10));
	spring->SetSpring(2, 3, 1, 10);
	// Cancels whatever linear force the body already carries. Applied at the origin, it adds no
	// torque.
	a->AddForce(a->GetWorldOrigin(), -a->GetExternalForce().SubVec3(0));
	spring->Rows(60.0f);
	EXPECT_EQ(spring->Rows1().GetNumRows(), 0);
	EXPECT_EQ(a->GetExternalForce().SubVec3(0), kaVec3(0, 0, 0));

	// 4 units stretched: 2 * 4^2 = 32 towards the other end
	spring->SetSpring(2, 3, 0, 6);
	// The spring adds to the body's external force instead of replacing it, so the 32 can be read
	// directly only because the force was 0 before.
	spring->Rows(60.0f);
	EXPECT_NEAR(a->GetExternalForce()[2], 32.0f, 1e-3f);

	// stretch 0: no force, but the maximum length still draws the ends in
	spring->SetSpring(0, 3, 0, 6);
	spring->SetLimit(0, 8);
	// The 32 from the last case is still in the external force, so the check is that nothing was
	// added to it.
	const float before = a->GetExternalForce()[2];
	spring->Rows(60.0f);
	EXPECT_EQ(a->GetExternalForce()[2], before);
	ASSERT_EQ(spring->Rows1().GetNumRows(), 1);
	EXPECT_EQ(spring->Lo(0), 0.0f);
	// The ends are 10 apart and the maximum is 8, so the error is 2 and c1 = -30 * 2 = -60. With a
	// lower bound of 0 the row can only draw the ends together.
	EXPECT_NEAR(spring->C1()[0], -(60.0f * 0.5f) * 2.0f, 1e-3f);

	// a maximum below the minimum is refused
	spring->SetLimit(5, 3);
	EXPECT_TRUE(Warned("spring 'spring': the length limits 5 to 3 are left out"));

	// coincident ends: no direction, no force, no row, no NaN in a step
	spring->SetAnchor(a->GetWorldOrigin(), a->GetWorldOrigin());
	spring->SetSpring(2, 3, 1, 4);
	// A length of 0 is under the minimum of 2, which would normally call for a row, but with
	// coincident ends there is no direction to push along.
	spring->SetLimit(2, 8);
	spring->Rows(60.0f);
	EXPECT_EQ(spring->Rows1().GetNumRows(), 0);
	for (int i = 0; i < 3; i++) {
		EXPECT_TRUE(std::isfinite(a->GetExternalForce()[i]));
	}
	figure->EnableCollision(false);
	ASSERT_TRUE(figure->Evaluate(16, 16));
	EXPECT_TRUE(std::isfinite(a->GetWorldOrigin().x));
}

TEST_F(AFJoint, TheKindsThatCannotBeBuiltFailWhenMade) {
	// The constructor itself raises the error, so building the object inside the lambda is the
	// whole check.
	EXPECT_EQ(tavro_test::Caught([&] { kaAFConstraint_CylindricalJoint c("c", a, b); }), ERR_GAME);
	EXPECT_EQ(tavro_test::Caught([&] { kaAFConstraint_Line l("l", a, b); }), ERR_GAME);
}

//===============================================================
// Contacts
//===============================================================

TEST_F(AFJoint, ContactRowsBounceAboveTwoUnitsPerSecondAndPushOnly) {
	struct Case {
		float bouncyness, approach, c1;
	};
	// The bounce is bouncyness times approach speed: 0.5 * -10 = -5, which by J1 V1 = -c1 asks for
	// 5 units/s away from the surface. At 1.5 units/s the contact is too slow to bounce, and
	// without bouncyness nothing is returned at any speed.
	const Case cases[] = { {0.5f, -10.0f, -5.0f}, {0.5f, -1.5f, 0.0f}, {0.0f, -10.0f, 0.0f} };
	for (const Case &c : cases) {
		SCOPED_TRACE(c.approach);
		a->SetBouncyness(c.bouncyness);
		a->SetSpatialVelocity(kaVec6(0, 0, c.approach, 0, 0, 0));
		contactInfo_t info = contactInfo_t();
		info.point = a->GetWorldOrigin() - kaVec3(0, 0, 8);
		info.normal.Set(0, 0, 1);
		Open<kaAFConstraint_Contact> contact;
		contact.Setup(a, nullptr, info);
		EXPECT_NEAR(contact.C1()[0], c.c1, 1e-5f);
		EXPECT_EQ(contact.Lo(0), 0.0f);
		// 1e30 stands for no upper bound: the contact may push as hard as needed, while the lower
		// bound of 0 keeps it from pulling.
		EXPECT_EQ(contact.Hi(0), 1e30f);
	}
}

TEST_F(AFJoint, ContactFrictionRowsLieInTheContactPlaneWithTheMotorUnbounded) {
	struct Case {
		kaVec3 normal, d1, d2;
	};
	const Case cases[] = {
		{kaVec3(0, 0, 1), kaVec3(1, 0, 0), kaVec3(0, -1, 0)},
		{kaVec3(1, 0, 0), kaVec3(0, 1, 0), kaVec3(0, 0, -1)},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.normal.ToString(0));
		contactInfo_t info = contactInfo_t();
		info.point = a->GetWorldOrigin();
		info.normal = c.normal;
		kaAFConstraint_Contact contact;
		contact.SetPhysics(figure.get());
		contact.Setup(a, nullptr, info);
		Open<kaAFConstraint_ContactFriction> friction;
		friction.Setup(&contact);
		ASSERT_TRUE(friction.Add(figure.get(), 60.0f));
		ASSERT_EQ(friction.Rows1().GetNumRows(), 2);
		EXPECT_EQ(kaVec3(friction.Rows1()[0][0], friction.Rows1()[0][1], friction.Rows1()[0][2]), c.d1);
		EXPECT_EQ(kaVec3(friction.Rows1()[1][0], friction.Rows1()[1][1], friction.Rows1()[1][2]), c.d2);
		// Box index 0 together with the box constraint ties the friction to row 0 of the contact,
		// so the friction available depends on how hard the contact presses.
		EXPECT_EQ(friction.Box(0), 0);
		EXPECT_EQ(friction.BoxConstraint(), &contact);
	}

	// a wheel: friction along its axle and a motor
	a->SetFrictionDirection(kaVec3(0, 1, 0));
	a->SetContactMotorDirection(kaVec3(1, 0, 0));
	a->SetContactMotorForce(300);
	a->SetContactMotorVelocity(50);
	contactInfo_t info = contactInfo_t();
	info.point = a->GetWorldOrigin();
	info.normal.Set(0, 0, 1);
	kaAFConstraint_Contact contact;
	contact.Setup(a, nullptr, info);
	Open<kaAFConstraint_ContactFriction> friction;
	friction.Setup(&contact);
	friction.Add(figure.get(), 60.0f);
	ASSERT_EQ(friction.Rows1().GetNumRows(), 2);
	EXPECT_EQ(friction.Box(0), 0);
	// An index of -1 ties the motor row to no other row: its limits are the motor force itself,
	// -300 to 300, whatever the contact carries.
	EXPECT_EQ(friction.Box(1), -1);
	EXPECT_EQ(friction.Lo(1), -300.0f);
	EXPECT_EQ(friction.Hi(1), 300.0f);
	EXPECT_EQ(friction.C1()[1], 50.0f);
}

TEST_F(AFJoint, ImpulseContactFrictionSlowsASlidingBodyWithoutAFrameConstraint) {
	CVarSetting impulse(af_useImpulseFriction, "1");
	a->SetFriction(0.01f, 0.01f, 0.5f);
	a->SetSpatialVelocity(kaVec6(30, 0, 0, 0, 0, 0));
	// No time step runs in this test, so the bodies have to be evaluated by hand before the
	// friction impulse is applied.
	figure->EvaluateBodies(0.016f);
	contactInfo_t info = contactInfo_t();
	// The offset is turned into world space, which puts the point at the middle of the box's lower
	// face in the body's tilted pose.
	info.point = a->GetWorldOrigin() - kaVec3(0, 0, 8) * a->GetWorldAxis();
	info.normal.Set(0, 0, 1);
	Open<kaAFConstraint_Contact> contact;
	contact.SetPhysics(figure.get());
	contact.Setup(a, nullptr, info);
	contact.Friction(60.0f);
	EXPECT_LT(a->GetLinearVelocity().x, 30.0f);
	// The impulse changed the velocity directly, so no friction constraint was created for the
	// solver.
	EXPECT_EQ(contact.GetFrictionConstraint(), nullptr);

	// Only the third value, the contact friction, is cleared. The velocity must then stay exactly
	// the same, which shows that the other two play no part here.
	a->SetFriction(0.01f, 0.01f, 0.0f);
	const kaVec6 before = a->GetSpatialVelocity();
	contact.Friction(60.0f);
	EXPECT_EQ(a->GetSpatialVelocity(), before);
}

//===============================================================
// Suspension
//===============================================================

TEST_F(AFJoint, AWheelSweepsItsTravelAndPushesOnlyWhereItTouches) {
	kaTraceModel trm;
	trm.SetupBox(kaBounds(kaVec3(-4, -4, -4), kaVec3(4, 4, 4)));
	kaClipModel wheel(trm);
	struct Case {
		const char *what;
		float height;  // of the chassis origin above the floor
		bool motor;
		// Touching the ground takes two rows, the suspension force and the friction; the motor
		// adds a third. A wheel in the air adds none.
		int rows;
	};
	const Case cases[] = {
		{"in the air", 200, false, 0},
		{"on the ground", 20, false, 2},
		{"on the ground with the motor", 20, true, 3},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		kaAFBody *chassis = BoxBody("chassis", kaVec3(16, 8, 4), kaVec3(0, 0, c.height));
		auto f = Figure();
		f->AddBody(chassis);
		// The wheel finds the floor with its own sweep, so the ground cases hold even with the
		// figure's collision off.
		f->EnableCollision(false);
		auto *s = new Open<kaAFConstraint_Suspension>();
		s->Setup("suspension0", chassis, kaVec3(0, 0, c.height), mat3_identity, &wheel);
		// The wheel can travel 8 up and 24 down, and its box reaches 4 below its centre. From a
		// height of 20 the lowest point would be 20 - 24 - 4 = -8, so it meets the floor; from 200
		// it hangs at the full 24.
		s->SetSuspension(8, 24, 200, 400, 0.8f);
		s->EnableMotor(c.motor);
		s->SetMotorForce(1000);
		s->SetMotorVelocity(100);
		// The constraint is given its figure without being added to it, so it remains the test's
		// to delete at the end of the loop.
		s->SetPhysics(f.get());
		s->Rows(60.0f);
		EXPECT_EQ(s->Rows1().GetNumRows(), c.rows);
		if (c.rows == 0) {
			EXPECT_TRUE(Near(s->GetWheelOffset(), kaVec3(0, 0, -24)));
		} else {
			EXPECT_EQ(s->Lo(0), 0.0f);
			EXPECT_GE(s->Hi(0), 0.0f);
			EXPECT_TRUE(AllFinite(s->Rows1()));
			// Friction is tied to row 0, the suspension force, so a wheel that presses less also
			// grips less.
			EXPECT_EQ(s->Box(1), 0);
		}
		if (c.motor) {
			EXPECT_EQ(s->Lo(2), -1000.0f);
			EXPECT_EQ(s->Hi(2), 1000.0f);
			EXPECT_EQ(s->Box(2), -1);
		}
		delete s;
	}
}

TEST_F(AFJoint, AWheelWhoseDampingExceedsItsSpringCarriesNoForceRatherThanABadBound) {
	kaTraceModel trm;
	trm.SetupBox(kaBounds(kaVec3(-4, -4, -4), kaVec3(4, 4, 4)));
	kaClipModel wheel(trm);
	kaAFBody *chassis = BoxBody("chassis", kaVec3(16, 8, 4), kaVec3(0, 0, 20));
	auto f = Figure();
	f->AddBody(chassis);
	chassis->SetSpatialVelocity(kaVec6(0, 0, -500, 0, 0, 0));
	Open<kaAFConstraint_Suspension> s;
	s.Setup("suspension0", chassis, kaVec3(0, 0, 20), mat3_identity, &wheel);
	// A stiffness of 1 against a damping of 10000, with the chassis moving at 500 units/s, lets
	// the damping term outweigh the spring by far.
	s.SetSuspension(8, 24, 1, 10000, 0.8f);
	s.SetPhysics(f.get());
	s.Rows(60.0f);
	ASSERT_EQ(s.Rows1().GetNumRows(), 2);
	EXPECT_EQ(s.Lo(0), 0.0f);
	// An upper bound under the lower bound of 0 would leave the solver no valid force. With both
	// at 0 the row stays in the system but carries nothing.
	EXPECT_EQ(s.Hi(0), 0.0f);
}
