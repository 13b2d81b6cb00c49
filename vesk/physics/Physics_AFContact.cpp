// The frame constraints of the articulated figures that are not joint
// companions: contacts and their friction, the cone and pyramid limits of
// the joints, and the suspension of a vehicle wheel.
#include "vesk/physics/Physics_AF.h"

#include <cmath>

#include "kalib/Color.h"
#include "kalib/math/Math.h"
#include "kalib/math/Quat.h"
#include "vesk/gamesys/GameCore.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/PhysicsCVars.h"
#include "vesk/physics/Physics_AFMath.h"

namespace {

// A row keeps the linear part in columns 0 to 2 and the angular part in 3 to 5, the order of a
// body's spatial velocity, so the six-element dot product of row and velocity is a speed along the
// row.
void SetRow(kaMatX &J, int row, const kaVec3 &lin, const kaVec3 &ang) {
	for (int i = 0; i < 3; i++) {
		J[row][i] = lin[i];
		J[row][3 + i] = ang[i];
	}
}

// The row of a force along d at lever arm r.
void ForceRow(kaMatX &J, int row, const kaVec3 &d, const kaVec3 &r) {
	// The angular part r x d makes the row times a spatial velocity equal the speed of the point
	// at r along d. With d = (0,0,1) and r = (2,0,0) the row is (0,0,1,0,-2,0); a spin of (0,-1,0)
	// then gives 2, the same as the z component of spin x r.
	SetRow(J, row, d, r.Cross(d));
}

// d with its component along n removed, normalised.
kaVec3 InPlane(const kaVec3 &d, const kaVec3 &n) {
	// n has to be of unit length, or the subtraction takes the wrong share out of d.
	kaVec3 v = d - n * (n * d);
	v.Normalize();
	return v;
}

// Rotates v by the quaternion of half angle (sin, cos) about the unit axis.
kaVec3 TurnAbout(const kaVec3 &v, const kaVec3 &axis, float sinHalf, float cosHalf) {
	const kaQuat q(axis.x * sinHalf, axis.y * sinHalf, axis.z * sinHalf, cosHalf);
	return v * q.ToMat3();
}

// Distance along the axis at which a limit acts. AddEdgeRow uses it both for the lever arm and for
// the position error, which keeps the two in proportion.
const float LIMIT_LEVER = 32.0f;

}  // namespace

//===============================================================
// Contact
//===============================================================

kaAFConstraint_Contact::kaAFConstraint_Contact() : contact(), frictionConstraint(nullptr) {
	type = CONSTRAINT_CONTACT;
	name = "contact";
	InitSize(1);
	fl.allowPrimary = false;
	fl.frameConstraint = true;
}

kaAFConstraint_Contact::~kaAFConstraint_Contact() {
	// Created by ApplyFriction on first use and owned by this contact; still null if that path was
	// not taken.
	delete frictionConstraint;
}

// Fills the one row that keeps the bodies apart: it pushes body1 along the normal and body2, if
// there is one, against it. SetupContactConstraints reuses pooled objects, so the row, its bounds
// and its box fields are written anew on each call.
void kaAFConstraint_Contact::Setup(kaAFBody *b1, kaAFBody *b2, const contactInfo_t &c) {
	assert( b1 );
	body1 = b1;
	body2 = b2;
	contact = c;
	const kaVec3 &n = contact.normal;

	J1.SetSize(1, 6);
	ForceRow(J1, 0, n, contact.point - b1->GetWorldOrigin());
	float vn = kaAFMath::Dot6(J1[0], b1->GetSpatialVelocity().ToFloatPtr());
	if (b2) {
		J2.SetSize(1, 6);
		ForceRow(J2, 0, -n, contact.point - b2->GetWorldOrigin());
		// Added, not subtracted, because J2 is already built on -n. With body1 moving at -5 along
		// the normal and body2 at 1, vn is -5 - 1 = -6: negative means closing.
		vn += kaAFMath::Dot6(J2[0], b2->GetSpatialVelocity().ToFloatPtr());
		c2.SetSize(1);
		c2[0] = 0.0f;
	}
	c1.SetSize(1);
	// Bounce needs a closing speed above 2, so a body that is merely settling is not thrown up
	// again. With vn = -10 and a bouncyness of 0.5, c1 is -5, which asks for a separating speed of
	// 5; with vn = -1 it is 0.
	c1[0] = b1->GetBouncyness() > 0.0f && vn < -2.0f ? vn * b1->GetBouncyness() : 0.0f;
	e[0] = 1e-6f;
	// The contact may push without limit but not pull.
	lo[0] = 0.0f;
	hi[0] = kaMath::INFINITY;
	boxConstraint = nullptr;
	boxIndex[0] = -1;
}

// Gives the contact friction in one of two ways: as a constraint handed to the figure for solving,
// or as an impulse that changes body1's velocity on the spot. The lesser friction of the two
// bodies decides whether there is any.
void kaAFConstraint_Contact::ApplyFriction(float invTimeStep) {
	float friction = body1->GetContactFriction();
	if (body2 && body2->GetContactFriction() < friction) {
		friction = body2->GetContactFriction();
	}
	const float scale = physics ? physics->GetContactFrictionScale() : 1.0f;
	// Leaving here also leaves out the contact motor, whose row is built by the friction
	// constraint's Add.
	if (friction * scale <= 0.0f) {
		return;
	}

	if (!af_useImpulseFriction.GetBool()) {
		if (!frictionConstraint) {
			frictionConstraint = new kaAFConstraint_ContactFriction();
		}
		// The friction constraint is kept and refilled for later contacts. Its Add reads the
		// friction scale through physics, which therefore must be set on this path;
		// SetupContactConstraints does that.
		frictionConstraint->Setup(this);
		frictionConstraint->Add(physics, invTimeStep);
		return;
	}

	// impulse friction on body1 alone
	const kaVec3 &n = contact.normal;
	const kaVec3 r = contact.point - body1->GetWorldOrigin();
	const kaVec3 v = body1->GetLinearVelocity() + body1->GetAngularVelocity().Cross(r);
	// What is left is the sliding velocity of the contact point within the contact plane.
	const kaVec3 vt = v - n * (n * v);
	const float speed2 = vt.LengthSqr();
	// A point that does not slide has no direction to brake in, and the division by speed below
	// would fail.
	if (speed2 <= 0.0f) {
		return;
	}
	const float speed = speed2 * kaMath::InvSqrt(speed2);
	const kaVec3 dir = -vt * (1.0f / speed);
	const kaMat3 worldInvInertia = body1->GetInverseWorldInertia();
	// Change of the point's speed along dir for a unit impulse there: the linear share plus the
	// share from the turning it causes.
	const float k = body1->GetInverseMass() + dir * ((worldInvInertia * r.Cross(dir)).Cross(r));
	// An impulse of speed / k would stop the sliding; friction times scale takes a share of that.
	// With a speed of 3, k = 0.5 and a share of 0.5, j is 3 and the point loses 3 * 0.5 = 1.5 of
	// its speed.
	const float j = friction * scale * speed / k;
	const kaVec3 p = dir * j;
	const kaVec3 angular = r.Cross(p);
	const kaVec6 impulse(p.x, p.y, p.z, angular.x, angular.y, angular.z);
	kaVec6 dv;
	if (!body1->InverseWorldSpatialInertiaMultiply(dv.ToFloatPtr(), impulse.ToFloatPtr())) {
		gameCore->Warning("spatial inertia is not sparse for body %s", body1->GetName().c_str());
		return;
	}
	body1->SetSpatialVelocity(body1->GetSpatialVelocity() + dv);
}

// The point and normal are world values taken for one step, so there is nothing to carry along.
// The figure's own Translate and Rotate walk its constraints array, while contacts are kept in
// contactConstraints.
void kaAFConstraint_Contact::Translate(const kaVec3 &) {
	assert( !"kaAFConstraint_Contact::Translate: contacts are rebuilt every step" );
}

void kaAFConstraint_Contact::Rotate(const kaRotation &) {
	assert( !"kaAFConstraint_Contact::Rotate: contacts are rebuilt every step" );
}

void kaAFConstraint_Contact::GetCenter(kaVec3 &center) {
	center = contact.point;
}

void kaAFConstraint_Contact::DebugDraw() {
	kaVec3 d1, d2;
	contact.normal.PerpendicularPair(d1, d2);
	const kaVec3 &p = contact.point;
	gameCore->DebugLine(colorWhite, p, p + 6.0f * contact.normal, 0, false);
	gameCore->DebugLine(colorWhite, p - 2.0f * d1, p + 2.0f * d1, 0, false);
	gameCore->DebugLine(colorWhite, p - 2.0f * d2, p + 2.0f * d2, 0, false);
}

//===============================================================
// Contact friction
//===============================================================

kaAFConstraint_ContactFriction::kaAFConstraint_ContactFriction() : cc(nullptr) {
	type = CONSTRAINT_FRICTION;
	name = "contactFriction";
	InitSize(2);
	fl.allowPrimary = false;
	fl.frameConstraint = true;
}

// Keeps only a pointer to the contact; Add reads the point and normal through it, so the contact
// has to be set up first.
void kaAFConstraint_ContactFriction::Setup(kaAFConstraint_Contact *contactConstraint) {
	cc = contactConstraint;
	body1 = cc->GetBody1();
	body2 = cc->GetBody2();
}

// Builds one or two friction rows in the contact plane, then a motor row if body1 drives its
// contacts, and registers the result with the figure.
bool kaAFConstraint_ContactFriction::Add(kaPhysics_AF *phys, float) {
	physics = phys;
	const contactInfo_t &contact = cc->GetContact();
	const kaVec3 &n = contact.normal;
	const kaVec3 r1 = contact.point - body1->GetWorldOrigin();
	const kaVec3 r2 = body2 ? contact.point - body2->GetWorldOrigin() : vec3_origin;
	float f = body1->GetContactFriction() * physics->GetContactFrictionScale();

	kaVec3 frictionDir, motorDir;
	const bool oneRow = body1->GetFrictionDirection(frictionDir);
	const bool motor = body1->GetContactMotorDirection(motorDir) && body1->GetContactMotorForce() > 0.0f;
	// Two rows resist sliding in the whole plane, one row only along a given direction. With a
	// motor the count is 2 or 3, and the motor row comes last.
	const int numFrictionRows = oneRow ? 1 : 2;
	const int numRows = numFrictionRows + (motor ? 1 : 0);
	J1.SetSize(numRows, 6);
	c1.SetSize(numRows);
	c1.Zero();
	if (body2) {
		J2.SetSize(numRows, 6);
		c2.SetSize(numRows);
		c2.Zero();
	}

	kaVec3 dirs[2];
	if (oneRow) {
		// The wanted direction may point out of the surface, so only its part within the contact
		// plane is used.
		dirs[0] = InPlane(frictionDir, n);
	} else {
		n.PerpendicularPair(dirs[0], dirs[1]);
		if (body2 && body2->GetContactFriction() < f) {
			f = body2->GetContactFriction();
		}
	}
	for (int i = 0; i < numFrictionRows; i++) {
		ForceRow(J1, i, dirs[i], r1);
		if (body2) {
			ForceRow(J2, i, -dirs[i], r2);
		}
		// Friction works both ways along a row. The box index 0 together with boxConstraint refers
		// these bounds to the contact's only row, the normal force, which makes f a coefficient
		// and not a force.
		lo[i] = -f;
		hi[i] = f;
		boxIndex[i] = 0;
	}
	boxConstraint = cc;

	if (motor) {
		const int w = numFrictionRows;
		// The direction is negated because a positive c1 asks for speed against the row, just as
		// the negative c1 of a bounce asks for speed along it. The contact point of body1 is thus
		// driven along motorDir.
		const kaVec3 m = InPlane(-motorDir, n);
		ForceRow(J1, w, m, r1);
		c1[w] = body1->GetContactMotorVelocity();
		if (body2) {
			ForceRow(J2, w, m, r2);
		}
		lo[w] = -body1->GetContactMotorForce();
		hi[w] = body1->GetContactMotorForce();
		// The motor is bounded by its own force alone, whatever the normal force is.
		boxIndex[w] = -1;
	}
	physics->AddFrameConstraint(this);
	return true;
}

//===============================================================
// Cone limit
//===============================================================

kaAFConstraint_ConeLimit::kaAFConstraint_ConeLimit()
	: coneAnchor(vec3_origin), coneAxis(0.0f, 0.0f, 1.0f), body1Axis(0.0f, 0.0f, 1.0f), cosAngle(-1.0f),
	  sinHalfAngle(1.0f), cosHalfAngle(0.0f), epsilon(0.0f) {
	// The initial cosine and half-angle values are those of a 360 degree cone: cos 180 = -1, sin
	// 90 = 1 and cos 90 = 0.
	type = CONSTRAINT_CONELIMIT;
	name = "coneLimit";
	InitSize(1);
	fl.allowPrimary = false;
	fl.frameConstraint = true;
}

// Anchor and axis are taken in the frame of the master body, or in world space without one, and
// b1Axis in body1's own frame, because Add transforms them that way. coneAngle is the full opening
// in degrees.
void kaAFConstraint_ConeLimit::Setup(kaAFBody *b1, kaAFBody *b2, const kaVec3 &anchor, const kaVec3 &axis,
	float coneAngle, const kaVec3 &b1Axis) {
	body1 = b1;
	body2 = b2;
	coneAxis = axis;
	coneAxis.Normalize();
	coneAnchor = anchor;
	body1Axis = b1Axis;
	body1Axis.Normalize();
	// The edge lies half the opening away from the axis, and a quaternion takes half of its
	// turning angle, hence a quarter. An opening of 90 gives cosAngle = cos 45 = 0.707, with the
	// sine and cosine of 22.5, 0.383 and 0.924.
	const float quarter = coneAngle * 0.25f * kaMath::M_DEG2RAD;
	sinHalfAngle = std::sin(quarter);
	cosHalfAngle = std::cos(quarter);
	cosAngle = std::cos(coneAngle * 0.5f * kaMath::M_DEG2RAD);
}

void kaAFConstraint_ConeLimit::SetAnchor(const kaVec3 &anchor) {
	coneAnchor = anchor;
}

void kaAFConstraint_ConeLimit::SetBody1Axis(const kaVec3 &b1Axis) {
	// Stored as given, while Setup normalises: the caller has to pass a unit vector, since Add
	// compares its dot product with a cosine.
	body1Axis = b1Axis;
}

// Shared last step of both limits. a is the anchor, b the axis of body1, v the edge it has passed
// and axis the middle of the allowed range, all in world space; v must not be parallel to axis, or
// no direction results.
bool kaAFConstraint_Limit::AddEdgeRow(kaPhysics_AF *phys, const kaAFBody *master, const kaVec3 &a,
	const kaVec3 &b, const kaVec3 &v, const kaVec3 &axis, float invTimeStep) {
	// The double cross product leaves the part of axis perpendicular to v, so d points from the
	// edge back inside. For v = (0.6,0,0.8) and axis = (0,0,1) it is (-0.8,0,0.6) once normalised.
	kaVec3 d = v.Cross(axis).Cross(v);
	d.Normalize();

	const kaVec3 edge = a + LIMIT_LEVER * v;
	J1.SetSize(1, 6);
	ForceRow(J1, 0, d, edge - body1->GetWorldOrigin());
	// d * b is negative once b is beyond the edge, which asks for speed back along d. With the
	// vectors above and b = (0.8,0,0.6), d * b is -0.28 and the error at the lever -8.96, before
	// the step rate and reduction factor.
	c1[0] = invTimeStep * LIMIT_ERROR_REDUCTION * (d * (LIMIT_LEVER * b));
	if (body2) {
		J2.SetSize(1, 6);
		ForceRow(J2, 0, -d, edge - master->GetWorldOrigin());
		c2[0] = 0.0f;
	}
	// The row can only push back inside and does not hold the body at the edge.
	lo[0] = 0.0f;
	e[0] = LIMIT_LCP_EPSILON;
	phys->AddFrameConstraint(this);
	return true;
}

bool kaAFConstraint_ConeLimit::Add(kaPhysics_AF *phys, float invTimeStep) {
	if (af_skipLimits.GetBool()) {
		// An inactive limit must not keep the force of an earlier step.
		lm.Zero();
		return false;
	}
	physics = phys;
	const kaAFBody *master = Master();
	kaVec3 a, ax;
	if (master) {
		a = master->GetWorldOrigin() + coneAnchor * master->GetWorldAxis();
		ax = coneAxis * master->GetWorldAxis();
	} else {
		a = coneAnchor;
		ax = coneAxis;
	}
	const kaVec3 b = body1Axis * body1->GetWorldAxis();
	// Larger cosine means smaller angle. With an opening of 90 degrees, an axis 30 degrees off
	// (0.866) is inside 0.707 and brings no row, while one 60 degrees off (0.5) does.
	if (ax * b > cosAngle) {
		lm.Zero();
		return false;
	}

	// Turning the cone's axis within the plane it shares with b gives the edge on the side where b
	// has left the cone.
	kaVec3 n = b.Cross(ax);
	n.Normalize();
	const kaVec3 v = TurnAbout(ax, n, sinHalfAngle, cosHalfAngle);
	return AddEdgeRow(phys, master, a, b, v, ax, invTimeStep);
}

void kaAFConstraint_ConeLimit::Translate(const kaVec3 &translation) {
	// Without body2 the anchor is not tied to a body of the figure and has to be moved with it;
	// otherwise body2 carries it.
	if (!body2) {
		coneAnchor += translation;
	}
}

void kaAFConstraint_ConeLimit::Rotate(const kaRotation &rotation) {
	if (!body2) {
		coneAnchor *= rotation;
		coneAxis *= rotation.ToMat3();
	}
}

void kaAFConstraint_ConeLimit::DebugDraw() {
	const kaAFBody *master = Master();
	const kaVec3 a = master ? master->GetWorldOrigin() + coneAnchor * master->GetWorldAxis() : coneAnchor;
	const kaVec3 ax = master ? coneAxis * master->GetWorldAxis() : coneAxis;
	const kaVec3 b = body1Axis * body1->GetWorldAxis();
	gameCore->DebugLine(colorGreen, a, a + 10.0f * b, 0, false);
	kaVec3 l, m;
	ax.PerpendicularPair(l, m);
	// At 10 units along the edge, the rim has radius 10 sin and lies 10 cos up the axis; both are
	// 7.07 for a half angle of 45. Fabs keeps rounding from putting a negative number under the
	// root.
	const float radius = 10.0f * kaMath::Sqrt(kaMath::Fabs(1.0f - cosAngle * cosAngle));
	const kaVec3 centre = a + 10.0f * cosAngle * ax;
	kaVec3 previous = centre + radius * l;
	for (int i = 1; i <= 8; i++) {
		const float t = float(i) * 45.0f * kaMath::M_DEG2RAD;
		const kaVec3 point = centre + radius * (m * std::sin(t) + l * std::cos(t));
		gameCore->DebugLine(colorMagenta, a, previous, 0, false);
		gameCore->DebugLine(colorMagenta, previous, point, 0, false);
		previous = point;
	}
}

// The angles are written as their sines and cosines, since the opening itself is not kept. Restore
// reads in the same order, so both have to change together.
void kaAFConstraint_ConeLimit::Save(kaSaveGame *saveFile) const {
	kaAFConstraint::Save(saveFile);
	saveFile->WriteVec3(coneAnchor);
	saveFile->WriteVec3(coneAxis);
	saveFile->WriteVec3(body1Axis);
	for (float v : { cosAngle, sinHalfAngle, cosHalfAngle, epsilon }) {
		saveFile->WriteFloat(v);
	}
}

void kaAFConstraint_ConeLimit::Restore(kaRestoreGame *saveFile) {
	kaAFConstraint::Restore(saveFile);
	saveFile->ReadVec3(coneAnchor);
	saveFile->ReadVec3(coneAxis);
	saveFile->ReadVec3(body1Axis);
	for (float *v : { &cosAngle, &sinHalfAngle, &cosHalfAngle, &epsilon }) {
		saveFile->ReadFloat(*v);
	}
}

//===============================================================
// Pyramid limit
//===============================================================

kaAFConstraint_PyramidLimit::kaAFConstraint_PyramidLimit()
	: pyramidAnchor(vec3_origin), pyramidBasis(mat3_identity), body1Axis(0.0f, 0.0f, 1.0f), epsilon(0.0f) {
	type = CONSTRAINT_PYRAMIDLIMIT;
	name = "pyramidLimit";
	InitSize(1);
	fl.allowPrimary = false;
	fl.frameConstraint = true;
	for (int i = 0; i < 2; i++) {
		cosAngle[i] = -1.0f;
		sinHalfAngle[i] = 1.0f;
		cosHalfAngle[i] = 0.0f;
	}
}

void kaAFConstraint_PyramidLimit::Setup(kaAFBody *b1, kaAFBody *b2, const kaVec3 &anchor, const kaVec3 &pyramidAxis,
	const kaVec3 &baseAxis, float angle1, float angle2, const kaVec3 &b1Axis) {
	body1 = b1;
	body2 = b2;
	pyramidBasis[2] = pyramidAxis;
	pyramidBasis[2].Normalize();
	// Only the part of baseAxis perpendicular to the pyramid axis counts: (1,0,1) with axis
	// (0,0,1) gives (1,0,0).
	pyramidBasis[0] = baseAxis - pyramidBasis[2] * (baseAxis * pyramidBasis[2]);
	pyramidBasis[0].Normalize();
	// For base x and axis z this is -y. The sign makes no difference to Add, which uses this
	// vector only to remove a component or as a plane normal.
	pyramidBasis[1] = pyramidBasis[0].Cross(pyramidBasis[2]);
	pyramidAnchor = anchor;
	const float angles[2] = { angle1, angle2 };
	for (int i = 0; i < 2; i++) {
		// Quarter angles for the same reason as in the cone. The first angle is measured in the
		// plane of basis 0 and 2, the second in that of basis 1 and 2.
		const float quarter = angles[i] * 0.25f * kaMath::M_DEG2RAD;
		sinHalfAngle[i] = std::sin(quarter);
		cosHalfAngle[i] = std::cos(quarter);
		cosAngle[i] = std::cos(angles[i] * 0.5f * kaMath::M_DEG2RAD);
	}
	body1Axis = b1Axis;
}

void kaAFConstraint_PyramidLimit::SetAnchor(const kaVec3 &anchor) {
	pyramidAnchor = anchor;
}

void kaAFConstraint_PyramidLimit::SetBody1Axis(const kaVec3 &b1Axis) {
	body1Axis = b1Axis;
}

bool kaAFConstraint_PyramidLimit::Add(kaPhysics_AF *phys, float invTimeStep) {
	if (af_skipLimits.GetBool()) {
		lm.Zero();
		return false;
	}
	physics = phys;
	const kaAFBody *master = Master();
	kaVec3 a;
	kaMat3 basis;
	if (master) {
		a = master->GetWorldOrigin() + pyramidAnchor * master->GetWorldAxis();
		for (int i = 0; i < 3; i++) {
			basis[i] = pyramidBasis[i] * master->GetWorldAxis();
		}
	} else {
		a = pyramidAnchor;
		basis = pyramidBasis;
	}
	const kaVec3 b = body1Axis * body1->GetWorldAxis();

	// Each opening is tested on its own: b is flattened into one plane of the pyramid by removing
	// its component along the other side axis, then compared with the pyramid axis there.
	kaVec3 ax0 = b - basis[1] * (b * basis[1]);
	ax0.Normalize();
	kaVec3 ax1 = b - basis[0] * (b * basis[0]);
	ax1.Normalize();
	const float a0 = basis[2] * ax0;
	const float a1 = basis[2] * ax1;
	if (a0 > cosAngle[0] && a1 > cosAngle[1]) {
		lm.Zero();
		return false;
	}

	// The edge starts at the pyramid axis and is turned once for each opening exceeded. If both
	// are, the two turns add up towards a corner, and still only one row results.
	kaVec3 v = basis[2];
	if (a0 <= cosAngle[0]) {
		kaVec3 n = ax0.Cross(basis[2]);
		n.Normalize();
		v = TurnAbout(v, n, sinHalfAngle[0], cosHalfAngle[0]);
	}
	if (a1 <= cosAngle[1]) {
		kaVec3 n = ax1.Cross(basis[2]);
		n.Normalize();
		v = TurnAbout(v, n, sinHalfAngle[1], cosHalfAngle[1]);
	}
	return AddEdgeRow(phys, master, a, b, v, basis[2], invTimeStep);
}

void kaAFConstraint_PyramidLimit::Translate(const kaVec3 &translation) {
	if (!body2) {
		pyramidAnchor += translation;
	}
}

void kaAFConstraint_PyramidLimit::Rotate(const kaRotation &rotation) {
	if (!body2) {
		pyramidAnchor *= rotation;
		for (int i = 0; i < 3; i++) {
			pyramidBasis[i] *= rotation.ToMat3();
		}
	}
}

void kaAFConstraint_PyramidLimit::DebugDraw() {
	const kaAFBody *master = Master();
	kaVec3 a = pyramidAnchor;
	kaMat3 basis = pyramidBasis;
	if (master) {
		a = master->GetWorldOrigin() + pyramidAnchor * master->GetWorldAxis();
		for (int i = 0; i < 3; i++) {
			basis[i] = pyramidBasis[i] * master->GetWorldAxis();
		}
	}
	const kaVec3 b = body1Axis * body1->GetWorldAxis();
	gameCore->DebugLine(colorGreen, a, a + 10.0f * b, 0, false);
	const kaVec3 edge = 10.0f * basis[2];
	// The axis is turned about basis 1 by the first angle and about basis 0 by the second,
	// alternating, so that neighbours in the array are neighbours around the pyramid.
	const kaVec3 corners[4] = {
		a + TurnAbout(edge, basis[1], sinHalfAngle[0], cosHalfAngle[0]),
		a + TurnAbout(edge, basis[0], sinHalfAngle[1], cosHalfAngle[1]),
		a + TurnAbout(edge, basis[1], -sinHalfAngle[0], cosHalfAngle[0]),
		a + TurnAbout(edge, basis[0], -sinHalfAngle[1], cosHalfAngle[1]),
	};
	for (int i = 0; i < 4; i++) {
		gameCore->DebugLine(colorMagenta, a, corners[i], 0, false);
		gameCore->DebugLine(colorMagenta, corners[i], corners[(i + 1) & 3], 0, false);
	}
}

void kaAFConstraint_PyramidLimit::Save(kaSaveGame *saveFile) const {
	kaAFConstraint::Save(saveFile);
	saveFile->WriteVec3(pyramidAnchor);
	saveFile->WriteMat3(pyramidBasis);
	saveFile->WriteVec3(body1Axis);
	for (float v : { cosAngle[0], cosAngle[1], sinHalfAngle[0], sinHalfAngle[1], cosHalfAngle[0], cosHalfAngle[1],
			 epsilon }) {
		saveFile->WriteFloat(v);
	}
}

void kaAFConstraint_PyramidLimit::Restore(kaRestoreGame *saveFile) {
	kaAFConstraint::Restore(saveFile);
	saveFile->ReadVec3(pyramidAnchor);
	saveFile->ReadMat3(pyramidBasis);
	saveFile->ReadVec3(body1Axis);
	for (float *v : { &cosAngle[0], &cosAngle[1], &sinHalfAngle[0], &sinHalfAngle[1], &cosHalfAngle[0],
			 &cosHalfAngle[1], &epsilon }) {
		saveFile->ReadFloat(*v);
	}
}

//===============================================================
// Suspension
//===============================================================

kaAFConstraint_Suspension::kaAFConstraint_Suspension()
	: localOrigin(vec3_origin), localAxis(mat3_identity), suspensionUp(0.0f), suspensionDown(0.0f),
	  suspensionKCompress(0.0f), suspensionDamping(0.0f), steerAngle(0.0f), tireFriction(2.0f), motorEnabled(false),
	  motorForce(0.0f), motorVelocity(0.0f), wheelModel(nullptr), wheelOffset(vec3_origin), trace() {
	type = CONSTRAINT_SUSPENSION;
	name = "suspension";
	InitSize(3);
	fl.allowPrimary = false;
	fl.frameConstraint = true;
}

// origin and axis come in world space and are stored relative to the body, so the mount follows
// it. The body has to be at its intended pose when this is called.
void kaAFConstraint_Suspension::Setup(const char *suspensionName, kaAFBody *body, const kaVec3 &origin,
	const kaMat3 &axis, kaClipModel *clipModel) {
	name = suspensionName;
	body1 = body;
	body2 = nullptr;
	body->GetWorldAxis().ProjectVector(origin - body->GetWorldOrigin(), localOrigin);
	localAxis = axis * body->GetWorldAxis().Transpose();
	wheelModel = clipModel;
}

// up and down are the wheel's travel above and below the mount; k scales the square of the
// compression, not the compression itself.
void kaAFConstraint_Suspension::SetSuspension(float up, float down, float k, float d, float f) {
	suspensionUp = up;
	suspensionDown = down;
	suspensionKCompress = k;
	suspensionDamping = d;
	tireFriction = f;
}

// The wheel model and the last trace are not written: the model has to come from Setup and the
// trace from the next Evaluate.
void kaAFConstraint_Suspension::Save(kaSaveGame *saveFile) const {
	kaAFConstraint::Save(saveFile);
	saveFile->WriteVec3(localOrigin);
	saveFile->WriteMat3(localAxis);
	for (float v : {suspensionUp, suspensionDown, suspensionKCompress, suspensionDamping, steerAngle, tireFriction,
			 motorForce, motorVelocity}) {
		saveFile->WriteFloat(v);
	}
	saveFile->WriteBool(motorEnabled);
	saveFile->WriteVec3(wheelOffset);
}

void kaAFConstraint_Suspension::Restore(kaRestoreGame *saveFile) {
	kaAFConstraint::Restore(saveFile);
	saveFile->ReadVec3(localOrigin);
	saveFile->ReadMat3(localAxis);
	for (float *v : {&suspensionUp, &suspensionDown, &suspensionKCompress, &suspensionDamping, &steerAngle,
			 &tireFriction, &motorForce, &motorVelocity}) {
		saveFile->ReadFloat(*v);
	}
	saveFile->ReadBool(motorEnabled);
	saveFile->ReadVec3(wheelOffset);
}

kaVec3 kaAFConstraint_Suspension::GetWheelOrigin() const {
	// wheelOffset was stored in the body's frame by the last Evaluate, so the wheel moves along
	// with the body between evaluations.
	return body1->GetWorldOrigin() + wheelOffset * body1->GetWorldAxis();
}

// Sweeps the wheel model from the top of its travel to the bottom and turns a hit into rows: the
// spring along the ground normal, grip to the side and, if enabled, the motor.
void kaAFConstraint_Suspension::Evaluate(float) {
	const kaVec3 &o = body1->GetWorldOrigin();
	const kaMat3 &axisA = body1->GetWorldAxis();
	const kaVec3 p0 = o + localOrigin * axisA;
	const kaMat3 frame = localAxis * axisA;
	const kaVec3 start = p0 + frame[2] * suspensionUp;
	const kaVec3 end = p0 - frame[2] * suspensionDown;
	const kaMat3 steer = kaRotation(vec3_origin, frame[2], steerAngle).ToMat3();
	const kaMat3 steered = frame * steer;

	gameCore->GetClip().Translation(trace, start, end, wheelModel, steered, 1, nullptr);
	// Stored before the test for a hit, so a wheel in the air hangs at the bottom of its travel.
	body1->GetWorldAxis().ProjectVector(trace.endPos - o, wheelOffset);
	if (trace.fraction >= 1.0f) {
		// No ground, no rows: the wheel then exerts no force.
		J1.SetSize(0, 6);
		if (body2) {
			J2.SetSize(0, 6);
		}
		return;
	}

	const kaVec3 &p = trace.contact.point;
	const kaVec3 &n = trace.contact.normal;
	const kaVec3 r1 = p - o;
	const float travel = suspensionUp + suspensionDown;
	// The sooner the wheel is stopped, the more the spring is compressed. With up 4, down 6 and a
	// fraction of 0.3, the travel is 10 and the compression 7.
	const float compression = travel - trace.fraction * travel;
	const kaVec3 w2 = body2 ? body2->GetPointVelocity(p) : vec3_origin;
	const kaVec3 w1 = body1->GetPointVelocity(start);

	const int numRows = motorEnabled ? 3 : 2;
	J1.SetSize(numRows, 6);
	c1.SetSize(numRows);
	c1.Zero();
	if (body2) {
		J2.SetSize(numRows, 6);
		c2.SetSize(numRows);
		c2.Zero();
	}

	ForceRow(J1, 0, n, r1);
	if (body2) {
		ForceRow(J2, 0, -n, p - body2->GetWorldOrigin());
	}
	// Asks for speed out of the ground that grows with compression, while hi[0] limits the force
	// available for it.
	c1[0] = -compression;
	e[0] = 1e-4f;
	lo[0] = 0.0f;
	// This is the distance the wheel dropped before the hit, 3 in the example above. It divides
	// the damping by 1 + 9 = 10, so damping is strongest near the top of the travel.
	const float compressed = trace.fraction * travel;
	hi[0] = suspensionKCompress * compression * compression -
		suspensionDamping * kaMath::Fabs((end - start) * (w2 - w1)) / (1.0f + compressed * compressed);
	// damping larger than the spring force would leave the row's upper bound
	// below its lower one; the row then carries no force
	if (!(hi[0] >= 0.0f)) {
		// The negated test also catches a bound that is not a number, which an ordinary less-than
		// test would let through.
		hi[0] = 0.0f;
	}
	boxIndex[0] = -1;

	// Grip acts across the steered wheel only; along the rolling direction the wheel is free
	// unless the motor row is added.
	const kaVec3 side = InPlane(steered[1], n);
	ForceRow(J1, 1, side, r1);
	if (body2) {
		ForceRow(J2, 1, -side, p - body2->GetWorldOrigin());
	}
	const float scale = physics ? physics->GetContactFrictionScale() : 1.0f;
	lo[1] = -tireFriction * scale;
	hi[1] = tireFriction * scale;
	// The side row's bounds refer to row 0 of this same constraint, so grip depends on the spring
	// force and tireFriction is a coefficient.
	boxConstraint = this;
	boxIndex[1] = 0;

	if (motorEnabled) {
		// Negated for the same sign convention as in the contact motor: a positive motorVelocity
		// drives body1 along steered[0].
		const kaVec3 m = InPlane(-steered[0], n);
		ForceRow(J1, 2, m, r1);
		c1[2] = motorVelocity;
		if (body2) {
			ForceRow(J2, 2, m, p - body2->GetWorldOrigin());
		}
		lo[2] = -motorForce;
		hi[2] = motorForce;
		boxIndex[2] = -1;
	}
}

void kaAFConstraint_Suspension::DebugDraw() {
	if (trace.fraction >= 1.0f) {
		return;
	}
	const kaMat3 frame = localAxis * body1->GetWorldAxis();
	const kaMat3 steered = frame * kaRotation(vec3_origin, frame[2], steerAngle).ToMat3();
	const kaVec3 &p = trace.contact.point;
	gameCore->DebugLine(colorWhite, p, p + 6.0f * steered[2], 0, false);
	gameCore->DebugLine(colorWhite, p - 4.0f * steered[0], p + 4.0f * steered[0], 0, false);
	gameCore->DebugLine(colorWhite, p - 2.0f * steered[1], p + 2.0f * steered[1], 0, false);
}
