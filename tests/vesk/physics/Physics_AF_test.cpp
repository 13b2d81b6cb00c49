// The parts of an articulated figure: bodies and their mass properties,
// frictions and directions; the constraint base and the fixed joint's rows,
// moves and save record; and the figure's bodies and constraints by id and
// name, its defaults and the trees it builds.
#include "AFFixture.h"

#include <string>
#include <vector>

#include "kalib/Color.h"
#include "support/HostSession.h"

namespace {

// The fixed joint with its rows in view.
class FixedProbe : public kaAFConstraint_Fixed {
public:
	using kaAFConstraint_Fixed::kaAFConstraint_Fixed;
	// Calls the joint's own Evaluate directly, so its rows can be read without stepping a figure.
	// C1 and Rows2 show what the latest Rows call left, so call Rows first.
	void Rows(float invTimeStep) { Evaluate(invTimeStep); }
	const kaVecX &C1() const { return c1; }
	const kaMatX &Rows2() const { return J2; }
};

class AFParts : public AFTest {
protected:
	// A figure of named unit cubes along x; cube i of density densities[i].
	std::unique_ptr<kaPhysics_AF> Cubes(const std::vector<std::string> &names, const std::vector<float> &densities = {}) {
		// The cubes have half extents of 0.5 and stand 4 apart at height 100, which leaves a gap
		// of 3 between neighbours. Body ids follow the order of names. A name without a density
		// gets density 1, and so a mass of 1.
		auto figure = Figure();
		for (size_t i = 0; i < names.size(); i++) {
			const float density = i < densities.size() ? densities[i] : 1.0f;
			figure->AddBody(BoxBody(names[i].c_str(), kaVec3(0.5f, 0.5f, 0.5f), kaVec3(float(i) * 4, 0, 100),
				mat3_identity, density));
		}
		return figure;
	}
	static std::vector<std::string> Names(const kaAFTree *tree) {
		// The names are copied into std::string so that a whole tree order can be compared with a
		// literal list in one check.
		std::vector<std::string> names;
		for (int i = 0; i < tree->GetSortedBodies().Num(); i++) {
			names.push_back(tree->GetSortedBodies()[i]->GetName().c_str());
		}
		return names;
	}
};

TEST_F(AFParts, ABodyTakesItsMassFromItsShapeAndFallsBackToAUnitBody) {
	// a cube of side 8 and density 1: mass 512, inertia 512 * 128 / 12 about each axis
	std::unique_ptr<kaAFBody> cube(Cube("cube", 4, kaVec3(1, 2, 3)));
	EXPECT_FLOAT_EQ(cube->GetMass(), 512);
	EXPECT_FLOAT_EQ(cube->GetInverseMass(), 1.0f / 512);
	EXPECT_NEAR(cube->GetInertiaTensor()[2][2], 512 * 128 / 12.0f, 0.01f);
	EXPECT_NEAR(cube->GetInverseInertiaTensor()[0][0], 12.0f / (512 * 128), 1e-9f);
	EXPECT_EQ(cube->GetWorldOrigin(), kaVec3(1, 2, 3));
	EXPECT_TRUE(game.warnings.empty());

	// Density 0 gives mass 0, which has no finite inverse, so the body ends up with mass 1 and
	// identity tensors. Comparing the whole warning list also shows that this body warned exactly
	// once.
	std::unique_ptr<kaAFBody> empty(BoxBody("empty", kaVec3(4, 4, 4), vec3_origin, mat3_identity, 0.0f));
	EXPECT_EQ(game.warnings, std::vector<std::string>{"kaAFBody::SetDensity: invalid mass for body 'empty'"});
	EXPECT_EQ(empty->GetMass(), 1.0f);
	EXPECT_EQ(empty->GetInverseMass(), 1.0f);
	EXPECT_TRUE(empty->GetInertiaTensor().Compare(mat3_identity));
	EXPECT_TRUE(empty->GetInverseInertiaTensor().Compare(mat3_identity));
}

TEST_F(AFParts, SmallProductsOfInertiaAreDroppedAndLargerOnesInvertedInFull) {
	// side 1, density 6: the tensor is the identity, so the scale's
	// off-diagonal elements become the tensor's
	struct Case {
		// The cutoff lies somewhere between the first two values: 0.0005 is dropped and 0.002 is
		// kept. Before scaling, the mass is 6 and the inertia about each axis is 6 * (1 + 1) / 12
		// = 1.
		float offDiagonal;
		bool diagonal;
	} cases[] = {{0.0005f, true}, {0.002f, false}, {0.3f, false}};
	for (const Case &c : cases) {
		std::unique_ptr<kaAFBody> body(BoxBody("body", kaVec3(0.5f, 0.5f, 0.5f), vec3_origin, mat3_identity, 6.0f));
		ASSERT_TRUE(body->GetInertiaTensor().Compare(mat3_identity, 1e-5f));
		kaMat3 scale = mat3_identity;
		// Both mirrored elements are set because an inertia tensor is symmetric.
		scale[0][1] = scale[1][0] = c.offDiagonal;
		body->SetDensity(6.0f, scale);
		const kaMat3 &t = body->GetInertiaTensor();
		EXPECT_EQ(t[0][1] == 0.0f, c.diagonal) << c.offDiagonal;
		// This holds in both cases only if the inverse belongs to the tensor actually stored, that
		// is, the one without the small elements when they were dropped.
		EXPECT_TRUE((t * body->GetInverseInertiaTensor()).Compare(mat3_identity, 1e-5f)) << c.offDiagonal;
	}
	// a tensor that cannot be inverted is the unit body's
	std::unique_ptr<kaAFBody> flat(BoxBody("flat", kaVec3(0.5f, 0.5f, 0.5f), vec3_origin, mat3_identity, 6.0f));
	// The first two rows of this scale are equal, so its determinant is 0. Its off-diagonal 1 is
	// far above the cutoff, so the full inversion is tried and fails.
	flat->SetDensity(6.0f, kaMat3(1, 1, 0, 1, 1, 0, 0, 0, 1));
	EXPECT_TRUE(Warned("kaAFBody::SetDensity: invalid inertia tensor for body 'flat'"));
	EXPECT_TRUE(flat->GetInverseInertiaTensor().Compare(mat3_identity));
}

TEST_F(AFParts, FrictionsAndBounceOutOfRangeWarnAndChangeNothing) {
	struct Case {
		// Linear and angular friction are accepted at 0 and at 1 and refused at 1.5 and -0.1.
		// Contact friction may exceed 1, as the accepted 5 shows, but may not be negative.
		float linear, angular, contact;
		bool accepted;
	} cases[] = {{0.5f, 1.5f, 0.2f, false}, {0, 0, 5, true}, {-0.1f, 0, 0, false}, {1, 1, 0, true}, {0, 0, -1, false}};
	for (const Case &c : cases) {
		std::unique_ptr<kaAFBody> body(Cube("body", 1, vec3_origin));
		game.warnings.clear();
		body->SetFriction(c.linear, c.angular, c.contact);
		// A refused call stores none of its three values, even those in range: the first case has
		// a good linear 0.5, yet linear friction stays at -1, the value of a body that was never
		// given one.
		EXPECT_EQ(body->GetContactFriction(), c.accepted ? c.contact : -1.0f);
		EXPECT_EQ(body->GetLinearFriction(), c.accepted ? c.linear : -1.0f);
		EXPECT_EQ(game.warnings.size(), c.accepted ? 0u : 1u);
	}
	// Reads the warning of the last case in the table, so that case has to be a refused one; an
	// accepted case there would leave the list empty.
	EXPECT_EQ(game.warnings.back(), "kaAFBody::SetFriction: friction out of range, linear = 0.0, angular = 0.0, contact = -1.0");

	std::unique_ptr<kaAFBody> body(Cube("body", 1, vec3_origin));
	body->SetBouncyness(1.5f);
	EXPECT_EQ(body->GetBouncyness(), -1.0f);
	EXPECT_EQ(game.warnings.back(), "kaAFBody::SetBouncyness: bouncyness out of range, bounce = 1.5");
	body->SetBouncyness(0.25f);
	EXPECT_EQ(body->GetBouncyness(), 0.25f);
}

TEST_F(AFParts, DirectionsAreKeptOnTheBodyAndTurnWithIt) {
	// The body starts turned by 90 degrees, so world and body directions differ from the outset
	// and a missing conversion between them would show.
	const kaMat3 axis = kaAngles(0, 90, 0).ToMat3();
	auto figure = Figure();
	figure->SetComeToRest(false);  // the bodies turn without the rest test
	figure->SetGravity(vec3_origin);
	kaAFBody *body = BoxBody("body", kaVec3(1, 1, 1), kaVec3(0, 0, 100), axis);
	// Set before AddBody, which hands out the figure's default frictions to bodies that lack their
	// own; friction would slow the spin this test relies on.
	body->SetFriction(0, 0, 0);
	figure->AddBody(body);

	// An arbitrary value that must survive: without a stored direction the getters return false
	// and leave the argument alone.
	kaVec3 dir(7, 7, 7);
	EXPECT_FALSE(body->GetFrictionDirection(dir));
	EXPECT_FALSE(body->GetContactMotorDirection(dir));
	EXPECT_EQ(dir, kaVec3(7, 7, 7));

	// Directions go in as world vectors. These two are the body's own x and z axes at this moment,
	// so after any turn they must match rows 0 and 2 of its world axis.
	body->SetFrictionDirection(axis[0]);
	body->SetContactMotorDirection(axis[2]);
	figure->SetAngularVelocity(kaVec3(0.3f, -0.5f, 1.0f), 0);
	for (int i = 1; i <= 20; i++) {
		ASSERT_TRUE(figure->Evaluate(16, 16 * i));
	}
	// Makes sure the body really turned. Had it stayed put, the checks below would also pass for a
	// direction that never follows the body.
	ASSERT_FALSE(body->GetWorldAxis().Compare(axis, 0.1f));
	ASSERT_TRUE(body->GetFrictionDirection(dir));
	EXPECT_TRUE(dir.Compare(body->GetWorldAxis()[0], 1e-4f)) << dir.ToString();
	ASSERT_TRUE(body->GetContactMotorDirection(dir));
	EXPECT_TRUE(dir.Compare(body->GetWorldAxis()[2], 1e-4f)) << dir.ToString();
}

TEST_F(AFParts, ForcesAtAPointAddTheirTorqueAboutTheOrigin) {
	std::unique_ptr<kaAFBody> body(Cube("body", 1, kaVec3(10, 0, 0)));
	// The point is the body's origin, so the lever arm is zero and only the linear half of the
	// force, the first three elements, changes.
	body->AddForce(kaVec3(10, 0, 0), kaVec3(0, 0, 5));
	EXPECT_EQ(body->GetExternalForce(), kaVec6(0, 0, 5, 0, 0, 0));
	// Forces add up until a step is taken: 5 + 5 gives 10 along z, while the torque comes from
	// this second call alone.
	body->AddForce(kaVec3(12, 0, 0), kaVec3(0, 0, 5));
	// (2, 0, 0) x (0, 0, 5) = (0, -10, 0)
	EXPECT_EQ(body->GetExternalForce(), kaVec6(0, 0, 10, 0, -10, 0));
	// Forces alone do not set the body in motion; its velocity changes only when a figure steps
	// it.
	EXPECT_EQ(body->GetPointVelocity(kaVec3(0, 0, 0)), kaVec3(0, 0, 0));
}

TEST_F(AFParts, AFixedJointCorrectsOnlyTheErrorItsWeldPointHasMoved) {
	auto figure = Cubes({"a", "b"});
	kaAFBody *a = figure->GetBody(0), *b = figure->GetBody(1);
	// The first body is body1 and the second body2, so b is held relative to a. A null body2 welds
	// to the world.
	FixedProbe pair("pair", b, a);
	FixedProbe world("world", a, nullptr);
	// The probes live on the stack and are not added to the figure, so they are given its physics
	// by hand.
	world.SetPhysics(figure.get());
	pair.SetPhysics(figure.get());

	// fresh: nothing to correct; only a weld between bodies has body2 rows
	for (FixedProbe *joint : {&pair, &world}) {
		joint->Rows(60);
		for (int i = 0; i < 6; i++) {
			EXPECT_EQ(joint->C1()[i], 0.0f) << joint->GetName().c_str() << " " << i;
		}
	}
	// The rows work on relative velocity, so body2's linear part enters with a minus sign.
	EXPECT_EQ(pair.Rows2()[0][0], -1.0f);
	// b is 4 units along a's x: its point moves with -(w x a2).z = 4 w.y
	EXPECT_EQ(pair.Rows2()[2][4], 4.0f);
	// Columns 3 to 5 hold the angular part. With a2 = (4, 0, 0), -(w x a2) is (0, -4 w.z, 4 w.y),
	// which puts -4 in row 1, column 5 and 4 in row 2, column 4.
	EXPECT_EQ(pair.Rows2()[1][5], -4.0f);
	// A weld to the world keeps a matrix of six rows, but its first element is 0 where the weld
	// between bodies has -1.
	EXPECT_EQ(world.Rows2().GetNumRows(), 6);
	EXPECT_EQ(world.Rows2()[0][0], 0.0f);

	// moving the figure moves a weld to the world, not one between bodies
	const kaRotation turn(vec3_origin, kaVec3(0, 0, 1), 90);
	// The order matters: moving first and turning about the world origin afterwards swings the
	// added 2 units round onto the y axis. Turned first, the point would end up at x = 2 instead.
	for (FixedProbe *joint : {&pair, &world}) {
		joint->Translate(kaVec3(2, 0, 0));
		joint->Rotate(turn);
		joint->Rows(60);
	}
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(pair.C1()[i], 0.0f) << i;
	}
	// a's origin moved by 2 along x, then turned about z
	const kaVec3 target = turn * kaVec3(2, 0, 100);
	for (int i = 0; i < 3; i++) {
		// The bodies were not moved, so the whole shift of the weld is error. The factor 30 is
		// half the inverse time step of 60; an offset of 2 along y thus gives a correction of size
		// 60.
		EXPECT_NEAR(world.C1()[i], -30 * (target - a->GetWorldOrigin())[i], 1e-3f) << i;
	}
	// and a quarter turn about z to make up: 30 * pi / 2
	EXPECT_NEAR(kaMath::Fabs(world.C1()[5]), 30 * kaMath::PI / 2, 1e-3f);

	kaVec3 center;
	world.GetCenter(center);
	// The centre follows the body, which is still in place, and not the weld point that was moved
	// away from it.
	EXPECT_EQ(center, a->GetWorldOrigin());
	kaVec6 force;
	pair.GetForce(figure->GetBody(0), force);
	EXPECT_EQ(force, vec6_origin);  // never solved
	world.GetForce(b, force);
	EXPECT_EQ(force, vec6_origin);  // not its body
	EXPECT_EQ(pair.GetMultiplier().GetSize(), 6);
}

TEST_F(AFParts, ConstraintForcesAreTheRowsTimesTheMultipliers) {
	auto figure = Cubes({"a", "b", "c"});
	// Without gravity the applied force is the only load, so the weld's share can be worked out by
	// hand.
	figure->SetGravity(vec3_origin);
	kaAFBody *a = figure->GetBody(0), *b = figure->GetBody(1), *c = figure->GetBody(2);
	auto *weld = new kaAFConstraint_Fixed("weld", b, a);
	figure->AddConstraint(weld);
	// at the pair's centre of mass, so that it does not turn
	a->AddForce(kaVec3(2, 0, 100), kaVec3(0, 0, 60));
	// The bodies stand at x = 0 and x = 4 with mass 1 each, so the push at x = 2 is central. A
	// force of 60 on a total mass of 2 accelerates both by 30: a must give up 30 of its 60, and b
	// must receive 30.
	ASSERT_TRUE(figure->Evaluate(16, 16));
	// the weld carries half the force over to b, of the same mass
	kaVec6 onA, onB, onC;
	weld->GetForce(a, onA);
	weld->GetForce(b, onB);
	// c belongs to the figure but not to this weld, so the answer is a zero force and not an
	// error.
	weld->GetForce(c, onC);
	EXPECT_NEAR(onA[2], -30, 1e-3f);
	EXPECT_NEAR(onB[2], 30, 1e-3f);
	EXPECT_EQ(onC, vec6_origin);
}

TEST_F(AFParts, BodiesAndConstraintsSaveAndRestoreTheirState) {
	auto figure = Cubes({"a", "b"});
	kaAFBody *a = figure->GetBody(0);
	a->SetFriction(0.1f, 0.2f, 3);
	a->SetBouncyness(0.5f);
	a->SetFrictionDirection(kaVec3(0, 1, 0));
	figure->SetLinearVelocity(kaVec3(1, 2, 3), 0);
	a->AddForce(a->GetWorldOrigin(), kaVec3(4, 5, 6));
	FixedProbe weld("weld", a, nullptr);
	// Moves the weld 5 above the body, so the record holds an offset that a freshly built joint
	// would not have.
	weld.Translate(kaVec3(0, 0, 5));

	// Records carry on one after the other in the same buffer, so the restore below has to read
	// the body and the weld in this same order.
	const std::string bytes = Save({}, [&](kaSaveGame &f) {
		a->Save(&f);
		weld.Save(&f);
	});
	// The copy differs in size, mass and place (side 6, mass 216), so the values compared below
	// can only have come from the record.
	std::unique_ptr<kaAFBody> copy(Cube("copy", 3, kaVec3(9, 9, 9)));
	FixedProbe weldCopy("weldCopy", copy.get(), nullptr);
	Restore(bytes, [&](kaRestoreGame &f) {
		copy->Restore(&f);
		weldCopy.Restore(&f);
	});
	EXPECT_EQ(copy->GetMass(), a->GetMass());
	EXPECT_EQ(copy->GetLinearFriction(), 0.1f);
	EXPECT_EQ(copy->GetContactFriction(), 3.0f);
	EXPECT_EQ(copy->GetBouncyness(), 0.5f);
	EXPECT_EQ(copy->GetWorldOrigin(), a->GetWorldOrigin());
	EXPECT_EQ(copy->GetLinearVelocity(), kaVec3(1, 2, 3));
	EXPECT_EQ(copy->GetExternalForce(), a->GetExternalForce());
	weldCopy.Rows(60);
	// The restored body is back at a's origin and the restored weld point is 5 above it, so the z
	// correction is -30 * 5 = -150.
	EXPECT_NEAR(weldCopy.C1()[2], -30 * 5, 1e-3f);

	// a record of another kind is the restore error, not an abort
	BallJoint ball("ball", copy.get(), nullptr, vec3_origin);
	const std::string fixedRecord = Save({}, [&](kaSaveGame &f) { weld.Save(&f); });
	EXPECT_EQ(GameError([&] { Restore(fixedRecord, [&](kaRestoreGame &f) { ball.Restore(&f); }); }),
		"constraint 'ball' of kind 2 was saved as kind 1");
}

TEST_F(AFParts, BadBodiesAndConstraintsAreRefusedInTheirOrder) {
	auto figure = Cubes({"a", "b"});
	kaAFBody *a = figure->GetBody(0), *b = figure->GetBody(1);
	// Never given a name either, which is why the error calls it 'noname'.
	kaAFBody loose;  // no clip model
	std::unique_ptr<kaAFBody> stranger(Cube("stranger", 1, vec3_origin));
	// Differs from body 'a' only in case, which is enough to clash: names are compared without
	// regard to case.
	std::unique_ptr<kaAFBody> sameName(Cube("A", 1, vec3_origin));
	auto *weld = new kaAFConstraint_Fixed("weld", b, a);
	figure->AddConstraint(weld);
	// Each of these breaks a single rule, so each reaches its own error. The refused objects stay
	// with the test, on the stack or in a unique_ptr, so the figure must not hold on to them after
	// an error.
	FixedProbe twin("WELD", a, nullptr), foreign1("f1", stranger.get(), nullptr), foreign2("f2", a, stranger.get());
	FixedProbe self("self", a, a);

	EXPECT_EQ(GameError([&] { figure->AddBody(&loose); }), "kaPhysics_AF::AddBody: body 'noname' has no clip model.");
	EXPECT_EQ(GameError([&] { figure->AddBody(a); }), "kaPhysics_AF::AddBody: body 'a' added twice.");
	EXPECT_EQ(GameError([&] { figure->AddBody(sameName.get()); }),
		"kaPhysics_AF::AddBody: a body with the name 'A' already exists.");
	EXPECT_EQ(GameError([&] { figure->AddConstraint(weld); }),
		"kaPhysics_AF::AddConstraint: constraint 'weld' added twice.");
	EXPECT_EQ(GameError([&] { figure->AddConstraint(&twin); }),
		"kaPhysics_AF::AddConstraint: a constraint with the name 'WELD' already exists.");
	EXPECT_EQ(GameError([&] { figure->AddConstraint(&foreign1); }),
		"kaPhysics_AF::AddConstraint: body1 of constraint 'f1' is not part of the articulated figure.");
	EXPECT_EQ(GameError([&] { figure->AddConstraint(&foreign2); }),
		"kaPhysics_AF::AddConstraint: body2 of constraint 'f2' is not part of the articulated figure.");
	EXPECT_EQ(GameError([&] { figure->AddConstraint(&self); }),
		"kaPhysics_AF::AddConstraint: body1 and body2 of constraint 'self' are the same.");

	EXPECT_EQ(GameError([&] { figure->GetBody(2); }), "GetBody: no body with id 2 exists\n");
	EXPECT_EQ(GameError([&] { figure->GetConstraint(-1); }), "GetConstraint: no constraint with id -1 exists\n");
	EXPECT_EQ(GameError([&] { figure->GetBodyId(stranger.get()); }),
		"GetBodyId: body 'stranger' is not part of the articulated figure.\n");
	EXPECT_EQ(GameError([&] { figure->GetBodyId("nobody"); }),
		"GetBodyId: no body with the name 'nobody' is not part of the articulated figure.\n");
	EXPECT_EQ(GameError([&] { figure->DeleteBody(5); }), "DeleteBody: no body with id 5.");
	// Only constraint 0 exists, so 1 is the first id past the end.
	EXPECT_EQ(GameError([&] { figure->DeleteConstraint(1); }), "DeleteConstraint: no constraint with id 1.");
	// The cast picks the overload that takes a body; a bare nullptr would fit the one that takes a
	// name as well. A null body yields -1 without an error.
	EXPECT_EQ(figure->GetBodyId(static_cast<kaAFBody *>(nullptr)), -1);
	EXPECT_EQ(figure->GetBodyId("B"), 1);
	EXPECT_EQ(figure->GetBody("B"), b);
	// Looking up a body by an unknown name returns null, whereas asking for its id, as above, is
	// an error.
	EXPECT_EQ(figure->GetBody("nobody"), nullptr);
	EXPECT_EQ(figure->GetConstraintId("Weld"), 0);
	// The counts show that the refused additions left nothing behind.
	EXPECT_EQ(figure->GetNumBodies(), 2);
	EXPECT_EQ(figure->GetNumConstraints(), 1);

	// Deleting by an unknown name only warns and carries on, unlike deleting by a bad id, which is
	// an error.
	figure->DeleteBody("nobody");
	figure->DeleteConstraint("nothing");
	EXPECT_TRUE(Warned("DeleteBody: no body found in the articulated figure with the name 'nobody' for entity 'ragdoll' "
					   "type 'PhysEntity'."));
	EXPECT_TRUE(Warned("DeleteConstraint: no constriant found in the articulated figure with the name 'nothing' for "
					   "entity 'ragdoll' type 'PhysEntity'."));
}

TEST_F(AFParts, DeletingAndSwappingBodiesKeepsTheClipModelIdsInStep) {
	auto figure = Cubes({"a", "b", "c"});
	kaAFBody *a = figure->GetBody(0), *b = figure->GetBody(1), *c = figure->GetBody(2);
	figure->AddConstraint(new kaAFConstraint_Fixed("ab", b, a));
	figure->AddConstraint(new kaAFConstraint_Fixed("bc", c, b));
	figure->AddConstraint(new kaAFConstraint_Fixed("ca", c, a));

	// swapping ids leaves the clip models as they were
	figure->ForceBodyId(c, 0);
	EXPECT_EQ(figure->GetBody(0), c);
	EXPECT_EQ(figure->GetBody(2), a);
	EXPECT_EQ(c->GetClipModel()->GetId(), 2);
	EXPECT_EQ(a->GetClipModel()->GetId(), 0);

	// deleting body 0 takes its constraints along and renumbers the rest
	figure->DeleteBody(0);
	EXPECT_EQ(figure->GetNumBodies(), 2);
	EXPECT_EQ(figure->GetNumConstraints(), 1);
	EXPECT_EQ(figure->GetConstraint(0)->GetName(), "ab");
	EXPECT_EQ(figure->GetBody(0)->GetClipModel()->GetId(), 0);
	EXPECT_EQ(figure->GetBody(1)->GetClipModel()->GetId(), 1);
	figure->DeleteConstraint("AB");
	EXPECT_EQ(figure->GetNumConstraints(), 0);
}

TEST_F(AFParts, BodiesTakeTheFigureDefaultsTheyLack) {
	auto figure = Figure();
	figure->SetClipMask(CONTENTS_SOLID);
	// The contact value of 1.5 spoils the whole call. The limit is tighter here than in a body's
	// own SetFriction, which accepts a contact friction of 5.
	figure->SetDefaultFriction(0.5f, 0.5f, 1.5f);  // out of range: ignored
	figure->SetDefaultFriction(0.1f, 0.2f, 0.3f);
	kaAFBody *plain = Cube("plain", 1, vec3_origin);
	kaAFBody *own = Cube("own", 1, kaVec3(4, 0, 0));
	// Own values must be in place before AddBody, since that is where the missing ones are filled
	// in.
	own->SetFriction(0.9f, 0.9f, 0.9f);
	own->SetBouncyness(0.1f);
	own->SetClipMask(CONTENTS_WATER);
	figure->AddBody(plain);
	figure->AddBody(own);
	EXPECT_EQ(plain->GetLinearFriction(), 0.1f);
	EXPECT_EQ(plain->GetAngularFriction(), 0.2f);
	EXPECT_EQ(plain->GetContactFriction(), 0.3f);
	// No default bounce was set here, so 0.4 is what a new figure starts with.
	EXPECT_EQ(plain->GetBouncyness(), 0.4f);
	EXPECT_EQ(plain->GetClipMask(), CONTENTS_SOLID);
	EXPECT_EQ(own->GetLinearFriction(), 0.9f);
	EXPECT_EQ(own->GetBouncyness(), 0.1f);
	EXPECT_EQ(own->GetClipMask(), CONTENTS_WATER);

	// A figure whose defaults were never touched shows the built-in frictions.
	auto fresh = Figure();
	fresh->AddBody(Cube("x", 1, vec3_origin));
	EXPECT_EQ(fresh->GetBody(0)->GetLinearFriction(), 0.005f);
	EXPECT_EQ(fresh->GetBody(0)->GetContactFriction(), 0.8f);
}

TEST_F(AFParts, TreesFollowThePrimaryConstraintsAndLoopsGoToTheSolver) {
	auto figure = Cubes({"R", "A", "B", "A1", "A2"});
	kaAFBody *r = figure->GetBody(0), *a = figure->GetBody(1), *b = figure->GetBody(2);
	kaAFBody *a1 = figure->GetBody(3), *a2 = figure->GetBody(4);
	// The first constraint that has a body as body1 and another body as body2 becomes its primary
	// one and makes body2 its parent. The order of these calls therefore decides the tree: with
	// A1-B ahead of A1-A, A1 would hang under B.
	figure->AddConstraint(new BallJoint("A-R", a, r, a->GetWorldOrigin()));
	figure->AddConstraint(new BallJoint("B-R", b, r, b->GetWorldOrigin()));
	figure->AddConstraint(new BallJoint("A1-A", a1, a, a1->GetWorldOrigin()));
	figure->AddConstraint(new BallJoint("A1-B", a1, b, a1->GetWorldOrigin()));  // a second for A1
	figure->AddConstraint(new BallJoint("A2-A", a2, a, a2->GetWorldOrigin()));
	// R as a child of A2 would make it a descendant of itself, by way of A2, A and R, so this
	// constraint cannot be primary.
	figure->AddConstraint(new BallJoint("R-A2", r, a2, r->GetWorldOrigin()));  // closes a loop
	figure->AddConstraint(new BallJoint("R-world", r, nullptr, r->GetWorldOrigin()));
	figure->BuildTrees();

	ASSERT_EQ(figure->GetTrees().Num(), 1);
	// Parents come before their children in the sorted list.
	EXPECT_EQ(Names(figure->GetTrees()[0]), (std::vector<std::string>{"R", "A", "B", "A1", "A2"}));
	std::vector<std::string> auxiliary;
	for (int i = 0; i < figure->GetAuxiliaryConstraints().Num(); i++) {
		auxiliary.push_back(figure->GetAuxiliaryConstraints()[i]->GetName().c_str());
		EXPECT_FALSE(figure->GetAuxiliaryConstraints()[i]->IsPrimary());
	}
	EXPECT_EQ(auxiliary, (std::vector<std::string>{"A1-B", "R-A2", "R-world"}));
	// One primary constraint for each body but the root: 5 - 1 = 4.
	EXPECT_EQ(figure->GetPrimaryConstraints().Num(), 4);
	EXPECT_EQ(a1->GetParent(), a);
	EXPECT_EQ(r->GetParent(), nullptr);
	// The two have no direct joint, but both lead up to the same root: A2 by way of A to R, and B
	// straight to R. Another constraint between them would close a loop.
	EXPECT_TRUE(figure->IsClosedLoop(a2, b));
	EXPECT_TRUE(game.warnings.empty());
}

TEST_F(AFParts, AFigureHeldOnlyByTheWorldIsAForestOfSingleBodies) {
	auto figure = Cubes({"a", "b", "c"});
	for (int i = 0; i < 3; i++) {
		kaAFBody *body = figure->GetBody(i);
		// With no body2 there is no parent to hang from, so such a constraint is never primary and
		// each body remains the root of its own tree.
		figure->AddConstraint(new kaAFConstraint_Fixed(body->GetName() + "-world", body, nullptr));
	}
	figure->BuildTrees();
	EXPECT_EQ(figure->GetPrimaryConstraints().Num(), 0);
	EXPECT_EQ(figure->GetAuxiliaryConstraints().Num(), 3);
	EXPECT_EQ(figure->GetTrees().Num(), 3);
	EXPECT_TRUE(Warned("Articulated figure has multiple separate tree structures for entity 'ragdoll' type 'PhysEntity'."));
	// The bodies have different roots, so joining them would not close a loop.
	EXPECT_FALSE(figure->IsClosedLoop(figure->GetBody(0), figure->GetBody(1)));
}

TEST_F(AFParts, AForcedTotalMassScalesEveryBodyAtTheNextBuild) {
	// unit cubes of density 10 and 30
	auto figure = Cubes({"light", "heavy"}, {10, 30});
	figure->BuildTrees();
	// The id -1 stands for the whole figure: 10 + 30 = 40.
	EXPECT_FLOAT_EQ(figure->GetMass(-1), 40);
	figure->SetMass(-5, -1);  // not positive: the masses stay
	figure->BuildTrees();
	EXPECT_FLOAT_EQ(figure->GetMass(0), 10);

	// Read before the new total is set, as the base for the scaled inertia below.
	const float inertia = figure->GetBody(1)->GetInertiaTensor()[0][0];
	figure->SetMass(50, -1);
	// Comes after the valid request, so it would show if it replaced the total or changed body 0.
	figure->SetMass(1000, 0);  // a body's own mass is not set this way
	// The step rebuilds the trees and applies the pending total. The scale is 50 / 40 = 1.25, so
	// 10 becomes 12.5 and 30 becomes 37.5; inertia grows by the same factor and the inverses
	// shrink by it.
	ASSERT_TRUE(figure->Evaluate(16, 16));
	EXPECT_FLOAT_EQ(figure->GetMass(0), 12.5f);
	EXPECT_FLOAT_EQ(figure->GetMass(1), 37.5f);
	EXPECT_FLOAT_EQ(figure->GetMass(-1), 50);
	EXPECT_FLOAT_EQ(figure->GetBody(1)->GetInverseMass(), 1 / 37.5f);
	EXPECT_FLOAT_EQ(figure->GetBody(1)->GetInertiaTensor()[0][0], inertia * 1.25f);
	EXPECT_FLOAT_EQ(figure->GetBody(1)->GetInverseInertiaTensor()[0][0], 1 / (inertia * 1.25f));
}

TEST_F(AFParts, TheDebugVariablesDrawIntoTheGamesRenderWorld) {
	// two unit cubes welded; the collision model's drawing of a clip model
	// reaches the game's world through the session, its colour through
	// the "cm_drawColor" variable
	class WorldSession : public HostSession {
	public:
		kaRenderWorld *RenderWorld() override { return world; }
		kaRenderWorld *world = nullptr;
	};
	class ColorLog : public TestCVarSystem {
	public:
		// Notes the colours in the order they are set and still passes each call on, so the
		// variable really takes its value.
		void SetCVarString(const char *name, const char *value, int flags = 0) override {
			if (!strcmp(name, "cm_drawColor")) {
				colors.push_back(value);
			}
			TestCVarSystem::SetCVarString(name, value, flags);
		}
		std::vector<std::string> colors;
	};
	PhysRenderWorld world;
	game.renderWorld = &world;
	WorldSession drawing;
	drawing.world = &world;
	// The globals are pointed at objects local to this test, so the old ones are kept and put back
	// at the end; otherwise later tests would use objects that no longer exist.
	kaSession *oldSession = session;
	session = &drawing;
	ColorLog log;
	kaCVarSystem *oldCVars = cvarSystem;
	cvarSystem = &log;

	const std::string cyan = colorCyan.ToString(), blue = colorBlue.ToString(), yellow = colorYellow.ToString(),
		red = colorRed.ToString();
	const int boxEdges = 12;
	struct Case {
		std::vector<std::pair<kaCVar *, const char *>> settings;
		// The exact number of arrows, one for each box edge. Showing both bodies with one
		// highlighted still gives 24, not 36, so the highlighted body is not drawn twice.
		int arrows;
		// Whether any lines were drawn, which here happens only for a highlighted constraint.
		// \"WELD\" finds the weld whatever its case; \"none\" finds nothing, and then the
		// constrained bodies are not drawn either.
		bool cone;
		// Colours are listed in the order they were set: cyan and blue for the two constrained
		// bodies or yellow for a highlighted one, then red once drawing is done. The inertia text
		// shows 0.2 because a unit cube of mass 1 has 1 * 2 / 12 = 0.167, rounded to one decimal.
		std::vector<std::string> colors, texts;
	} cases[] = {
		{{{&af_highlightConstraint, "WELD"}}, 0, true, {}, {}},
		{{{&af_highlightConstraint, "weld"}, {&af_showConstrainedBodies, "1"}}, 2 * boxEdges, true,
			{cyan, blue, red}, {}},
		{{{&af_highlightConstraint, "none"}, {&af_showConstrainedBodies, "1"}}, 0, false, {}, {}},
		{{{&af_highlightBody, "b"}}, boxEdges, false, {yellow, red}, {}},
		{{{&af_showBodies, "1"}}, 2 * boxEdges, false, {}, {}},
		{{{&af_showBodies, "1"}, {&af_highlightBody, "a"}}, 2 * boxEdges, false, {yellow, red}, {}},
		{{{&af_showBodyNames, "1"}}, 0, false, {}, {"a", "b"}},
		{{{&af_showMass, "1"}}, 0, false, {}, {"\n1.00", "\n1.00"}},
		{{{&af_showTotalMass, "1"}}, 0, false, {}, {"\n2.00"}},
		{{{&af_showConstraintNames, "1"}}, 0, false, {}, {"weld"}},
		{{{&af_showInertia, "1"}}, 0, false, {},
			{"\n\n\n( 0.2 0.0 0.0 )\n( 0.0 0.2 0.0 )\n( 0.0 0.0 0.2 )",
				"\n\n\n( 0.2 0.0 0.0 )\n( 0.0 0.2 0.0 )\n( 0.0 0.0 0.2 )"}},
		{{}, 0, false, {}, {}},
	};
	for (const Case &c : cases) {
		auto figure = Cubes({"a", "b"});
		figure->AddConstraint(new kaAFConstraint_Fixed("weld", figure->GetBody(1), figure->GetBody(0)));
		// Keeps the settings alive through the step. They have to be undone when the vector goes
		// out of scope, as the last case, with no settings, expects nothing to be drawn.
		std::vector<std::unique_ptr<CVarSetting>> settings;
		std::string trace;
		for (const auto &setting : c.settings) {
			settings.push_back(std::make_unique<CVarSetting>(*setting.first, setting.second));
			trace += std::string(setting.first->GetName()) + " " + setting.second + " ";
		}
		SCOPED_TRACE(trace);
		// Cleared after the settings are made and just before the step, so that only this case's
		// drawing is counted.
		world.arrows = world.lines = 0;
		world.texts.clear();
		log.colors.clear();
		figure->SetComeToRest(false);
		// The drawing happens within the step, so nothing reaches the world until Evaluate has
		// run.
		ASSERT_TRUE(figure->Evaluate(16, 16));
		EXPECT_EQ(world.arrows, c.arrows);
		EXPECT_EQ(world.lines > 0, c.cone);
		EXPECT_EQ(log.colors, c.colors);
		EXPECT_EQ(world.texts, c.texts);
	}
	cvarSystem = oldCVars;
	session = oldSession;
	game.renderWorld = nullptr;
}

}  // namespace
