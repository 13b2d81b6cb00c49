// The joint kinds of the articulated figures: ball-and-socket, universal
// joint and hinge with their friction companions and the hinge's steering,
// the slider, the plane, the spring, and the two kinds that cannot be built.
//
// "v * A" takes a body-space vector to world space; "A.Transpose() * v" a
// world vector into the body's axes.
#include "vesk/physics/Physics_AF.h"

#include "kalib/Color.h"
#include "kalib/math/Math.h"
#include "kalib/math/Quat.h"
#include "vesk/gamesys/GameCore.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/PhysicsCVars.h"

namespace {

// The correction of a joint's positional error: half of it per step.
kaVec3 Correction(float invTimeStep, const kaVec3 &error) {
	// The result has the opposite sign of the error, and the rows measure body1's motion, so the
	// solver is asked for a velocity along the error. With the factor at one half, an error of 2
	// units at invTimeStep 60 gives -60: a speed of 60 units per second, which covers 1 unit in
	// that step.
	return -(invTimeStep * ERROR_REDUCTION) * error;
}

// Turns a direction only. For a position, the callers first subtract the body's world origin.
kaVec3 ToBody(const kaAFBody *body, const kaVec3 &worldVec) {
	return body->GetWorldAxis().Transpose() * worldVec;
}

// Writes nine entries and leaves the rest alone, so the matrix must already have its size. The
// angular half of a row starts at column 3.
void SetBlock(kaMatX &J, int row, int column, const kaMat3 &m) {
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			J[row + i][column + j] = m[i][j];
		}
	}
}

// Rows 0..2 of a point joint: the velocity of body1's point minus that of
// body2's (or of nothing).
void PointRows(kaMatX &J1, kaMatX &J2, int numRows, const kaVec3 &a1, const kaVec3 *a2) {
	// Sizes and clears all numRows rows, not just the three filled here. Joints with four or five
	// rows must therefore write their extra rows after this call.
	J1.Zero(numRows, 6);
	SetBlock(J1, 0, 0, mat3_identity);
	// The point moves at v + w x a1, and w x a1 equals -(a1 x w), hence the minus on the skew
	// matrix. body2 gets both signs reversed.
	SetBlock(J1, 0, 3, -AF_SkewSymmetric(a1));
	J2.Zero(numRows, 6);
	if (a2) {
		SetBlock(J2, 0, 0, -mat3_identity);
		SetBlock(J2, 0, 3, AF_SkewSymmetric(*a2));
	}
}

// Columns 0 to 2 hold the linear part and 3 to 5 the angular part. All six are written, so a row
// filled here needs no clearing beforehand.
void SetRow(kaMatX &J, int row, const kaVec3 &lin, const kaVec3 &ang) {
	for (int i = 0; i < 3; i++) {
		J[row][i] = lin[i];
		J[row][3 + i] = ang[i];
	}
}

// (-v.y, v.x, 0) normalised, or (1, 0, 0) for a vertical vector.
kaVec3 HorizontalPerpendicular(const kaVec3 &v) {
	// For (3, 4, z) the squared length is 25 and the result (-0.8, 0.6, 0). The zero test also
	// keeps InvSqrt from being given 0.
	const float l = v.x * v.x + v.y * v.y;
	if (l == 0.0f) {
		return kaVec3(1.0f, 0.0f, 0.0f);
	}
	return kaVec3(-v.y, v.x, 0.0f) * kaMath::InvSqrt(l);
}

}  // namespace

//===============================================================
// What the joints share
//===============================================================

const kaAFBody *kaAFConstraint::Master() const {
	// Gives the frame that the second half of a joint is stored in: body2 if there is one, else
	// the master body of the physics. Null means that the stored values are plain world
	// coordinates.
	if (body2) {
		return body2;
	}
	return physics ? physics->GetMasterBody() : nullptr;
}

// A positive af_forceFriction replaces the joint's own value and the scale as well, so it gives
// friction even to a joint set to 0. Otherwise a friction of 0.5 with a scale of 2 yields 1.
float kaAFConstraint::JointFriction(float jointFriction) const {
	if (af_forceFriction.GetFloat() > 0.0f) {
		return af_forceFriction.GetFloat();
	}
	return jointFriction * (physics ? physics->GetJointFrictionScale() : 1.0f);
}

void kaAFConstraint::ApplyImpulseFriction(float f) {
	const float m1 = body1->GetInverseMass();
	const float m2 = body2 ? body2->GetInverseMass() : 0.0f;
	const kaVec3 relative = body2 ? body1->GetAngularVelocity() - body2->GetAngularVelocity()
								  : body1->GetAngularVelocity();
	const float k = f / (m1 + m2);
	kaVec6 v = body1->GetSpatialVelocity();
	// SubVec3(1) is the angular half of the spatial velocity; the linear half stays as it was. The
	// relative spin was read before either body is written, so both changes use the same value.
	v.SubVec3(1) -= m1 * k * relative;
	body1->SetSpatialVelocity(v);
	if (body2) {
		v = body2->GetSpatialVelocity();
		v.SubVec3(1) += m2 * k * relative;
		body2->SetSpatialVelocity(v);
	}
}

// Three blue lines through a joint point.
static void DrawCross(const kaVec3 &p) {
	gameCore->DebugLine(colorBlue, p - kaVec3(5, 0, 0), p + kaVec3(5, 0, 0), 0, false);
	gameCore->DebugLine(colorBlue, p - kaVec3(0, 5, 0), p + kaVec3(0, 5, 0), 0, false);
	gameCore->DebugLine(colorBlue, p - kaVec3(0, 0, 5), p + kaVec3(0, 0, 5), 0, false);
}

// Chooses between the direct impulse and a friction constraint for the solver. fc is a reference
// to the joint's own pointer, so a companion made here stays with the joint, is used again on
// later steps and is deleted by the joint's destructor.
template <class Joint, class Friction>
void kaAFConstraint::ApplyJointFriction(Joint *joint, Friction *&fc, float f, float invTimeStep) {
	if (af_useImpulseFriction.GetBool() || af_useJointImpulseFriction.GetBool()) {
		ApplyImpulseFriction(f);
		return;
	}
	// Made on first need, so a joint without friction, or one running on impulses, carries no
	// companion.
	if (!fc) {
		fc = new Friction();
		fc->Setup(joint);
	}
	fc->Add(physics, invTimeStep);
}

//===============================================================
// The limit of a ball-and-socket or universal joint
//===============================================================

kaAFJointLimit::~kaAFJointLimit() {
	SetNone();
}

// The pointers must be cleared after the delete: the other methods test them to see which limit
// exists, and the destructor comes through here once more.
void kaAFJointLimit::SetNone() {
	delete cone;
	cone = nullptr;
	delete pyramid;
	pyramid = nullptr;
}

// Getting one kind deletes the other, so at most one of cone and pyramid exists at a time. An
// existing cone is handed back with its old settings; the joints call Setup on the result straight
// away.
kaAFConstraint_ConeLimit *kaAFJointLimit::Cone(kaPhysics_AF *physics) {
	delete pyramid;
	pyramid = nullptr;
	if (!cone) {
		cone = new kaAFConstraint_ConeLimit();
		cone->SetPhysics(physics);
	}
	return cone;
}

kaAFConstraint_PyramidLimit *kaAFJointLimit::Pyramid(kaPhysics_AF *physics) {
	delete cone;
	cone = nullptr;
	if (!pyramid) {
		pyramid = new kaAFConstraint_PyramidLimit();
		pyramid->SetPhysics(physics);
	}
	return pyramid;
}

// Takes the anchor in the form the joint keeps as anchor2: in body2's axes, or in world space
// without a body2. With no limit set, nothing happens and the later Setup passes the anchor
// instead.
void kaAFJointLimit::SetAnchor(const kaVec3 &anchor) {
	if (cone) {
		cone->SetAnchor(anchor);
	}
	if (pyramid) {
		pyramid->SetAnchor(anchor);
	}
}

void kaAFJointLimit::SetBody1Axis(const kaVec3 &body1Axis) {
	if (cone) {
		cone->SetBody1Axis(body1Axis);
	}
	if (pyramid) {
		pyramid->SetBody1Axis(body1Axis);
	}
}

void kaAFJointLimit::SetEpsilon(float e) {
	if (cone) {
		cone->SetEpsilon(e);
	}
	if (pyramid) {
		pyramid->SetEpsilon(e);
	}
}

// The else relies on cone and pyramid excluding each other. Without a limit no row is added and
// the joint turns freely.
void kaAFJointLimit::Add(kaPhysics_AF *physics, float invTimeStep) {
	if (cone) {
		cone->Add(physics, invTimeStep);
	} else if (pyramid) {
		pyramid->Add(physics, invTimeStep);
	}
}

void kaAFJointLimit::Translate(const kaVec3 &translation) {
	if (cone) {
		cone->Translate(translation);
	} else if (pyramid) {
		pyramid->Translate(translation);
	}
}

void kaAFJointLimit::Rotate(const kaRotation &rotation) {
	if (cone) {
		cone->Rotate(rotation);
	} else if (pyramid) {
		pyramid->Rotate(rotation);
	}
}

void kaAFJointLimit::DebugDraw() {
	if (cone) {
		cone->DebugDraw();
	}
	if (pyramid) {
		pyramid->DebugDraw();
	}
}

// Nothing is written to tell which limit exists. Restore reads into the limit the joint has at
// that time, so the same kind must be set up before it is called.
void kaAFJointLimit::Save(kaSaveGame *saveFile) const {
	if (cone) {
		cone->Save(saveFile);
	}
	if (pyramid) {
		pyramid->Save(saveFile);
	}
}

void kaAFJointLimit::Restore(kaRestoreGame *saveFile) {
	if (cone) {
		cone->Restore(saveFile);
	}
	if (pyramid) {
		pyramid->Restore(saveFile);
	}
}

//===============================================================
// Ball-and-socket joint
//===============================================================

kaAFConstraint_BallAndSocketJoint::kaAFConstraint_BallAndSocketJoint(const kaStr &name, kaAFBody *body1,
	kaAFBody *body2)
	: friction(0.0f), fc(nullptr) {
	// body2 may be null, which ties body1 to the world or to the master body. body1 is required,
	// since the methods read its pose without a test.
	assert( body1 );
	type = CONSTRAINT_BALLANDSOCKETJOINT;
	this->name = name;
	this->body1 = body1;
	this->body2 = body2;
	InitSize(3);
	fl.allowPrimary = true;
	fl.noCollision = true;
}

kaAFConstraint_BallAndSocketJoint::~kaAFConstraint_BallAndSocketJoint() {
	delete fc;
}

// Stores one world point twice, once per side. The two copies coincide now; the distance that
// later opens between them is the error Evaluate works off.
void kaAFConstraint_BallAndSocketJoint::SetAnchor(const kaVec3 &worldPosition) {
	anchor1 = ToBody(body1, worldPosition - body1->GetWorldOrigin());
	anchor2 = body2 ? ToBody(body2, worldPosition - body2->GetWorldOrigin()) : worldPosition;
	limit.SetAnchor(anchor2);
}

// Reads the point from body2's side, while GetCenter reads it from body1's. The two answers differ
// by the current positional error of the joint.
kaVec3 kaAFConstraint_BallAndSocketJoint::GetAnchor() const {
	return body2 ? body2->GetWorldOrigin() + anchor2 * body2->GetWorldAxis() : anchor2;
}

void kaAFConstraint_BallAndSocketJoint::SetNoLimit() {
	limit.SetNone();
}

// The axes come in world space and are turned into the bodies' axes as they stand at this moment,
// so the bodies must be in their intended pose when a limit is set. anchor2 is passed as it is
// now; a later SetAnchor updates the limit.
void kaAFConstraint_BallAndSocketJoint::SetConeLimit(const kaVec3 &coneAxis, float coneAngle, const kaVec3 &body1Axis) {
	limit.Cone(physics)->Setup(body1, body2, anchor2, body2 ? ToBody(body2, coneAxis) : coneAxis, coneAngle,
		ToBody(body1, body1Axis));
}

void kaAFConstraint_BallAndSocketJoint::SetPyramidLimit(const kaVec3 &pyramidAxis, const kaVec3 &baseAxis,
	float angle1, float angle2, const kaVec3 &body1Axis) {
	limit.Pyramid(physics)->Setup(body1, body2, anchor2, body2 ? ToBody(body2, pyramidAxis) : pyramidAxis,
		body2 ? ToBody(body2, baseAxis) : baseAxis, angle1, angle2, ToBody(body1, body1Axis));
}

void kaAFConstraint_BallAndSocketJoint::SetLimitEpsilon(float e) {
	limit.SetEpsilon(e);
}

float kaAFConstraint_BallAndSocketJoint::GetFriction() const {
	return JointFriction(friction);
}

// Builds three rows that hold body1's anchor on the target point, then lets the limit add its own
// constraint. Rotation is left free by these rows.
void kaAFConstraint_BallAndSocketJoint::Evaluate(float invTimeStep) {
	const kaAFBody *master = Master();
	const kaVec3 a1 = anchor1 * body1->GetWorldAxis();
	kaVec3 a2, error;
	if (master) {
		a2 = anchor2 * master->GetWorldAxis();
		error = (master->GetWorldOrigin() + a2) - (body1->GetWorldOrigin() + a1);
	} else {
		// Without any master anchor2 is already a world position, and a2 stays unset. That does no
		// harm, because PointRows reads it only when there is a body2, and then there is a master
		// too.
		error = anchor2 - (body1->GetWorldOrigin() + a1);
	}
	c1.SubVec3(0) = Correction(invTimeStep, error);
	// Bounds the correcting speed, so that a joint pulled far apart is drawn together over several
	// steps instead of with one huge velocity.
	c1.Clamp(-ERROR_REDUCTION_MAX, ERROR_REDUCTION_MAX);
	// The test is for body2, not for master: the master body moves the target point but gets no
	// entries in J2, so these rows put no reaction on it.
	PointRows(J1, J2, 3, a1, body2 ? &a2 : nullptr);

	limit.Add(physics, invTimeStep);
}

// Zero or negative friction ends here, before a companion is made or an impulse applied.
void kaAFConstraint_BallAndSocketJoint::ApplyFriction(float invTimeStep) {
	const float f = GetFriction();
	if (f <= 0.0f) {
		return;
	}
	ApplyJointFriction(this, fc, f, invTimeStep);
}

// An anchor in body2's axes moves along with that body. Only a world anchor has to be shifted by
// hand, and the limit is told in either case.
void kaAFConstraint_BallAndSocketJoint::Translate(const kaVec3 &translation) {
	if (!body2) {
		anchor2 += translation;
	}
	limit.Translate(translation);
}

void kaAFConstraint_BallAndSocketJoint::Rotate(const kaRotation &rotation) {
	if (!body2) {
		anchor2 *= rotation;
	}
	limit.Rotate(rotation);
}

void kaAFConstraint_BallAndSocketJoint::GetCenter(kaVec3 &center) {
	center = body1->GetWorldOrigin() + anchor1 * body1->GetWorldAxis();
}

void kaAFConstraint_BallAndSocketJoint::DebugDraw() {
	kaVec3 center;
	GetCenter(center);
	DrawCross(center);
	if (af_showLimits.GetBool()) {
		limit.DebugDraw();
	}
}

// The friction companion is left out, as ApplyFriction makes a new one when it is needed. The
// order of the values must match Restore.
void kaAFConstraint_BallAndSocketJoint::Save(kaSaveGame *saveFile) const {
	kaAFConstraint::Save(saveFile);
	saveFile->WriteVec3(anchor1);
	saveFile->WriteVec3(anchor2);
	saveFile->WriteFloat(friction);
	limit.Save(saveFile);
}

void kaAFConstraint_BallAndSocketJoint::Restore(kaRestoreGame *saveFile) {
	kaAFConstraint::Restore(saveFile);
	saveFile->ReadVec3(anchor1);
	saveFile->ReadVec3(anchor2);
	saveFile->ReadFloat(friction);
	limit.Restore(saveFile);
}

bool kaAFConstraint_BallAndSocketJointFriction::Add(kaPhysics_AF *phys, float) {
	if (!BoundRows(phys, 3)) {
		return false;
	}
	// Three rows, one per world axis, with +1 for body1 and -1 for body2, so they measure the
	// difference of the angular velocities. Friction thus acts about every direction, which fits a
	// joint that turns freely.
	J1.Zero(3, 6);
	J1[0][3] = J1[1][4] = J1[2][5] = 1.0f;
	if (body2) {
		J2.Zero(3, 6);
		J2[0][3] = J2[1][4] = J2[2][5] = -1.0f;
	}
	physics->AddFrameConstraint(this);
	return true;
}

//===============================================================
// Universal joint
//===============================================================

kaAFConstraint_UniversalJoint::kaAFConstraint_UniversalJoint(const kaStr &name, kaAFBody *body1, kaAFBody *body2)
	: friction(0.0f), fc(nullptr) {
	assert( body1 );
	type = CONSTRAINT_UNIVERSALJOINT;
	this->name = name;
	this->body1 = body1;
	this->body2 = body2;
	// Three rows hold the point and the fourth stops twist about the shafts, which leaves two free
	// rotations.
	InitSize(4);
	fl.allowPrimary = true;
	fl.noCollision = true;
}

kaAFConstraint_UniversalJoint::~kaAFConstraint_UniversalJoint() {
	delete fc;
}

void kaAFConstraint_UniversalJoint::SetAnchor(const kaVec3 &worldPosition) {
	anchor1 = ToBody(body1, worldPosition - body1->GetWorldOrigin());
	anchor2 = body2 ? ToBody(body2, worldPosition - body2->GetWorldOrigin()) : worldPosition;
	limit.SetAnchor(anchor2);
}

kaVec3 kaAFConstraint_UniversalJoint::GetAnchor() const {
	return body2 ? body2->GetWorldOrigin() + anchor2 * body2->GetWorldAxis() : anchor2;
}

// The shafts are expected to point away from each other: a straight joint has s2 = -s1, as the
// negated s2 in CarriedAxis2 shows. Neither may have zero length. They need not be unit vectors,
// as both are normalised here.
void kaAFConstraint_UniversalJoint::SetShafts(const kaVec3 &cardanShaft1, const kaVec3 &cardanShaft2) {
	kaVec3 s1 = cardanShaft1, s2 = cardanShaft2;
	const float l1 = s1.Normalize();
	const float l2 = s2.Normalize();
	assert( l1 != 0.0f && l2 != 0.0f );
	(void)l1;
	(void)l2;
	kaVec3 cross = s1.Cross(s2);
	// Parallel shafts, which includes the straight joint, have no cross product. Any direction
	// perpendicular to s1 serves then, as long as both bodies store the same one.
	if (cross.Normalize() == 0.0f) {
		kaVec3 up;
		s1.OrthogonalBasis(cross, up);
		cross.Normalize();
	}
	shaft1 = ToBody(body1, s1);
	axis1 = ToBody(body1, cross);
	if (body2) {
		shaft2 = ToBody(body2, s2);
		axis2 = ToBody(body2, cross);
	} else {
		shaft2 = s2;
		axis2 = cross;
	}
	// A limit that already exists follows the new shaft. One set up later takes shaft1 by itself.
	limit.SetBody1Axis(shaft1);
}

void kaAFConstraint_UniversalJoint::SetNoLimit() {
	limit.SetNone();
}

// Differs from the ball-and-socket version in that body1's axis is not a parameter: the limit
// measures shaft1, so the shafts must be set by the time it is used.
void kaAFConstraint_UniversalJoint::SetConeLimit(const kaVec3 &coneAxis, float coneAngle) {
	limit.Cone(physics)->Setup(body1, body2, anchor2, body2 ? ToBody(body2, coneAxis) : coneAxis, coneAngle, shaft1);
}

void kaAFConstraint_UniversalJoint::SetPyramidLimit(const kaVec3 &pyramidAxis, const kaVec3 &baseAxis, float angle1,
	float angle2) {
	limit.Pyramid(physics)->Setup(body1, body2, anchor2, body2 ? ToBody(body2, pyramidAxis) : pyramidAxis,
		body2 ? ToBody(body2, baseAxis) : baseAxis, angle1, angle2, shaft1);
}

void kaAFConstraint_UniversalJoint::SetLimitEpsilon(float e) {
	limit.SetEpsilon(e);
}

float kaAFConstraint_UniversalJoint::GetFriction() const {
	return JointFriction(friction);
}

// Takes the bend out of d2, so that what remains between it and d1 is twist alone. The result is
// d2 turned about the common perpendicular v by the rotation that brings -s2 onto s1. For s1 =
// (1,0,0) and s2 = (0,1,0), v is (0,0,1): a d2 along v stays, and one along -y becomes +x.
kaVec3 kaAFConstraint_UniversalJoint::CarriedAxis2(const kaVec3 &s1, const kaVec3 &s2, const kaVec3 &d2) const {
	kaVec3 v = s1.Cross(s2);
	// Parallel shafts leave no perpendicular to turn about, so d2 is returned unchanged.
	if (v.Normalize() == 0.0f) {
		return d2;
	}
	const kaMat3 m1(s1, v, v.Cross(s1));
	const kaMat3 m2(-s2, v, v.Cross(-s2));
	// The transpose reads d2 as coordinates in the m2 frame, and m1 puts the same coordinates back
	// in its own frame. Both frames share v as their second axis, which is why the turn is about
	// v.
	return d2 * (m2.Transpose() * m1);
}

void kaAFConstraint_UniversalJoint::Evaluate(float invTimeStep) {
	const kaAFBody *master = Master();
	const kaMat3 &axisA1 = body1->GetWorldAxis();
	const kaVec3 a1 = anchor1 * axisA1;
	const kaVec3 s1 = shaft1 * axisA1;
	const kaVec3 d1 = axis1 * axisA1;
	kaVec3 a2, s2, d2;
	if (master) {
		const kaMat3 &am = master->GetWorldAxis();
		a2 = anchor2 * am;
		s2 = shaft2 * am;
		d2 = axis2 * am;
		c1.SubVec3(0) = Correction(invTimeStep, (master->GetWorldOrigin() + a2) - (body1->GetWorldOrigin() + a1));
	} else {
		s2 = shaft2;
		d2 = axis2;
		c1.SubVec3(0) = Correction(invTimeStep, anchor2 - (body1->GetWorldOrigin() + a1));
	}
	PointRows(J1, J2, 4, a1, body2 ? &a2 : nullptr);
	SetRow(J1, 3, vec3_origin, s1);
	if (body2) {
		// The sign is plus, unlike in the other joints' rows for body2, because s2 points the
		// opposite way to s1. On a straight joint the row is w1 * s1 - w2 * s1, the relative
		// twist.
		SetRow(J2, 3, vec3_origin, s2);
	}
	d2 = CarriedAxis2(s1, s2, d2);
	// The triple product is the sine of the angle from d1 to d2 about s1. It is 0 when the axes
	// agree, and d2 must have been carried over first, or bending would count as twist.
	c1[3] = -(invTimeStep * ERROR_REDUCTION) * (d1.Cross(d2) * s1);
	c1.Clamp(-ERROR_REDUCTION_MAX, ERROR_REDUCTION_MAX);

	limit.Add(physics, invTimeStep);
}

void kaAFConstraint_UniversalJoint::ApplyFriction(float invTimeStep) {
	const float f = GetFriction();
	if (f <= 0.0f) {
		return;
	}
	ApplyJointFriction(this, fc, f, invTimeStep);
}

void kaAFConstraint_UniversalJoint::Translate(const kaVec3 &translation) {
	if (!body2) {
		anchor2 += translation;
	}
	limit.Translate(translation);
}

// The anchor is a position and takes the whole rotation, origin included. The shaft and axis are
// directions, so only the matrix may be applied to them.
void kaAFConstraint_UniversalJoint::Rotate(const kaRotation &rotation) {
	if (!body2) {
		anchor2 *= rotation;
		shaft2 *= rotation.ToMat3();
		axis2 *= rotation.ToMat3();
	}
	limit.Rotate(rotation);
}

void kaAFConstraint_UniversalJoint::GetCenter(kaVec3 &center) {
	center = body1->GetWorldOrigin() + anchor1 * body1->GetWorldAxis();
}

void kaAFConstraint_UniversalJoint::DebugDraw() {
	const kaAFBody *master = Master();
	const kaMat3 &axisA1 = body1->GetWorldAxis();
	const kaVec3 a1 = body1->GetWorldOrigin() + anchor1 * axisA1;
	const kaVec3 s1 = shaft1 * axisA1;
	const kaVec3 d1 = axis1 * axisA1;
	kaVec3 a2 = anchor2, s2 = shaft2, d2 = axis2;
	if (master) {
		const kaMat3 &am = master->GetWorldAxis();
		a2 = master->GetWorldOrigin() + anchor2 * am;
		s2 = shaft2 * am;
		d2 = axis2 * am;
	}
	// With the bend removed, the two green lines fall together on an intact joint; an angle
	// between them shows the twist error.
	d2 = CarriedAxis2(s1, s2, d2);
	gameCore->DebugLine(colorCyan, a1, a1 + 5.0f * s1, 0, false);
	gameCore->DebugLine(colorBlue, a2, a2 + 5.0f * s2, 0, false);
	gameCore->DebugLine(colorGreen, a1, a1 + 5.0f * d1, 0, false);
	gameCore->DebugLine(colorGreen, a2, a2 + 5.0f * d2, 0, false);
	if (af_showLimits.GetBool()) {
		limit.DebugDraw();
	}
}

void kaAFConstraint_UniversalJoint::Save(kaSaveGame *saveFile) const {
	kaAFConstraint::Save(saveFile);
	for (const kaVec3 *v : { &anchor1, &anchor2, &shaft1, &shaft2, &axis1, &axis2 }) {
		saveFile->WriteVec3(*v);
	}
	saveFile->WriteFloat(friction);
	limit.Save(saveFile);
}

// The list of vectors must keep the order used in Save. As in the ball-and-socket joint, the limit
// is read only into a limit that is already there.
void kaAFConstraint_UniversalJoint::Restore(kaRestoreGame *saveFile) {
	kaAFConstraint::Restore(saveFile);
	for (kaVec3 *v : { &anchor1, &anchor2, &shaft1, &shaft2, &axis1, &axis2 }) {
		saveFile->ReadVec3(*v);
	}
	saveFile->ReadFloat(friction);
	limit.Restore(saveFile);
}

bool kaAFConstraint_UniversalJointFriction::Add(kaPhysics_AF *phys, float) {
	if (!BoundRows(phys, 2)) {
		return false;
	}
	kaVec3 s1, s2;
	joint->GetShafts(s1, s2);
	// The two rows lie across body1's shaft. For a shaft (0,0,1) they are (1,0,0) and (0,-1,0).
	// Twist about the shaft gets no friction, since the joint's fourth row already holds it.
	s1 = s1 * body1->GetWorldAxis();
	const kaVec3 dir1 = HorizontalPerpendicular(s1);
	const kaVec3 dir2 = dir1.Cross(s1);
	J1.Zero(2, 6);
	SetRow(J1, 0, vec3_origin, dir1);
	SetRow(J1, 1, vec3_origin, dir2);
	if (body2) {
		J2.Zero(2, 6);
		SetRow(J2, 0, vec3_origin, -dir1);
		SetRow(J2, 1, vec3_origin, -dir2);
	}
	physics->AddFrameConstraint(this);
	return true;
}

//===============================================================
// Hinge
//===============================================================

kaAFConstraint_Hinge::kaAFConstraint_Hinge(const kaStr &name, kaAFBody *body1, kaAFBody *body2)
	: friction(0.0f), coneLimit(nullptr), steering(nullptr), fc(nullptr) {
	assert( body1 );
	type = CONSTRAINT_HINGE;
	this->name = name;
	this->body1 = body1;
	this->body2 = body2;
	// Three rows hold the point and two the direction of the axis, leaving one rotation free.
	InitSize(5);
	fl.allowPrimary = true;
	fl.noCollision = true;
	// Keeps the pose of body1 relative to body2 at construction. GetAngle measures from it, so the
	// bodies must already stand in the pose that is to count as angle 0.
	initialAxis = body2 ? body1->GetWorldAxis() * body2->GetWorldAxis().Transpose() : body1->GetWorldAxis();
}

kaAFConstraint_Hinge::~kaAFConstraint_Hinge() {
	delete coneLimit;
	delete fc;
	delete steering;
}

void kaAFConstraint_Hinge::SetAnchor(const kaVec3 &worldPosition) {
	anchor1 = ToBody(body1, worldPosition - body1->GetWorldOrigin());
	anchor2 = body2 ? ToBody(body2, worldPosition - body2->GetWorldOrigin()) : worldPosition;
	if (coneLimit) {
		coneLimit->SetAnchor(anchor2);
	}
}

kaVec3 kaAFConstraint_Hinge::GetAnchor() const {
	return body2 ? body2->GetWorldOrigin() + anchor2 * body2->GetWorldAxis() : anchor2;
}

// Both sides store the same world direction, so the axis error in Evaluate starts at 0. The vector
// may have any length but zero.
void kaAFConstraint_Hinge::SetAxis(const kaVec3 &axis) {
	kaVec3 normAxis = axis;
	normAxis.Normalize();
	axis1 = ToBody(body1, normAxis);
	axis2 = body2 ? ToBody(body2, normAxis) : normAxis;
}

kaVec3 kaAFConstraint_Hinge::GetAxis() const {
	return body2 ? axis2 * body2->GetWorldAxis() : axis2;
}

void kaAFConstraint_Hinge::SetNoLimit() {
	delete coneLimit;
	coneLimit = nullptr;
}

// The cone is made once and set up anew on each later call. The axes come in world space, and
// anchor2 is the current one; SetAnchor passes on later changes.
void kaAFConstraint_Hinge::SetLimit(const kaVec3 &axis, float angle, const kaVec3 &body1Axis) {
	if (!coneLimit) {
		coneLimit = new kaAFConstraint_ConeLimit();
		coneLimit->SetPhysics(physics);
	}
	coneLimit->Setup(body1, body2, anchor2, body2 ? ToBody(body2, axis) : axis, angle, ToBody(body1, body1Axis));
}

void kaAFConstraint_Hinge::SetLimitEpsilon(float e) {
	if (coneLimit) {
		coneLimit->SetEpsilon(e);
	}
}

float kaAFConstraint_Hinge::GetFriction() const {
	return JointFriction(friction);
}

float kaAFConstraint_Hinge::GetAngle() const {
	if (!body2) {
		// the angle is measured against a second body only
		return 0.0f;
	}
	// Read from left to right, this takes a vector of body1 to the world, into body2's axes, and
	// back through the starting pose. What is left is the turn since construction, expressed in
	// body1's own axes, which is why the next test can use axis1 without converting it.
	const kaMat3 relative = body1->GetWorldAxis() * body2->GetWorldAxis().Transpose() * initialAxis.Transpose();
	const kaRotation rotation = relative.ToRotation();
	const float angle = rotation.GetAngle();
	// The rotation is known by a vector and an angle, and the vector may point along the axis or
	// against it. The sign is moved to the angle so that the result always refers to axis1: 30
	// degrees about -axis1 is returned as -30.
	return rotation.GetVec() * axis1 >= 0.0f ? angle : -angle;
}

// Steering and a cone limit are not used together, so the limit is deleted. The steering part is
// made on the first call and from then on only gets a new target angle.
void kaAFConstraint_Hinge::SetSteerAngle(float degrees) {
	SetNoLimit();
	if (!steering) {
		steering = new kaAFConstraint_HingeSteering();
		steering->Setup(this);
	}
	steering->SetSteerAngle(degrees);
}

// Takes effect only after SetSteerAngle has made the steering part; before that the value is
// dropped. A new steering part starts with speed 0, which means no bound on the speed.
void kaAFConstraint_Hinge::SetSteerSpeed(float speed) {
	if (steering) {
		steering->SetSteerSpeed(speed);
	}
}

void kaAFConstraint_Hinge::Evaluate(float invTimeStep) {
	const kaAFBody *master = Master();
	const kaMat3 &axisA1 = body1->GetWorldAxis();
	const kaVec3 x1 = axis1 * axisA1;
	kaVec3 u, w;
	// u and w span the plane across the hinge axis. Holding rotation about these two leaves only
	// the turn about x1.
	x1.OrthogonalBasis(u, w);
	const kaVec3 a1 = anchor1 * axisA1;
	kaVec3 a2, x2;
	if (master) {
		const kaMat3 &am = master->GetWorldAxis();
		a2 = anchor2 * am;
		x2 = axis2 * am;
		c1.SubVec3(0) = Correction(invTimeStep, (master->GetWorldOrigin() + a2) - (body1->GetWorldOrigin() + a1));
	} else {
		x2 = axis2;
		c1.SubVec3(0) = Correction(invTimeStep, anchor2 - (body1->GetWorldOrigin() + a1));
	}
	PointRows(J1, J2, 5, a1, body2 ? &a2 : nullptr);
	SetRow(J1, 3, vec3_origin, u);
	SetRow(J1, 4, vec3_origin, w);
	if (body2) {
		// body2 uses the same u and w, not ones derived from its own axis, so the rows measure the
		// relative spin about a single pair of directions.
		SetRow(J2, 3, vec3_origin, -u);
		SetRow(J2, 4, vec3_origin, -w);
	}
	// The cross product is the axis about which x1 must turn to meet x2, with the sine of the
	// angle as its length. For x1 = (0,0,1) and x2 tilted slightly to (0.1,0,1) it is (0,0.1,0): a
	// turn about +y, which moves z toward x. It has no part along x1, so its shares along u and w
	// are all of it.
	const kaVec3 c = x1.Cross(x2);
	c1[3] = -(invTimeStep * ERROR_REDUCTION) * (c * u);
	c1[4] = -(invTimeStep * ERROR_REDUCTION) * (c * w);
	c1.Clamp(-ERROR_REDUCTION_MAX, ERROR_REDUCTION_MAX);

	// Steering comes first if both parts exist, for instance when SetLimit was called after
	// SetSteerAngle.
	if (steering) {
		steering->Add(physics, invTimeStep);
	} else if (coneLimit) {
		coneLimit->Add(physics, invTimeStep);
	}
}

void kaAFConstraint_Hinge::ApplyFriction(float invTimeStep) {
	const float f = GetFriction();
	if (f <= 0.0f) {
		return;
	}
	ApplyJointFriction(this, fc, f, invTimeStep);
}

void kaAFConstraint_Hinge::Translate(const kaVec3 &translation) {
	if (!body2) {
		anchor2 += translation;
	}
	// Only the cone limit has an anchor to shift; the steering and friction parts take their
	// directions from the hinge on each Add.
	if (coneLimit) {
		coneLimit->Translate(translation);
	}
}

void kaAFConstraint_Hinge::Rotate(const kaRotation &rotation) {
	if (!body2) {
		anchor2 *= rotation;
		axis2 *= rotation.ToMat3();
	}
	if (coneLimit) {
		coneLimit->Rotate(rotation);
	}
}

void kaAFConstraint_Hinge::GetCenter(kaVec3 &center) {
	center = body1->GetWorldOrigin() + anchor1 * body1->GetWorldAxis();
}

void kaAFConstraint_Hinge::DebugDraw() {
	const kaMat3 &axisA1 = body1->GetWorldAxis();
	const kaVec3 a1 = body1->GetWorldOrigin() + anchor1 * axisA1;
	const kaVec3 x1 = axis1 * axisA1;
	kaVec3 u, w;
	x1.OrthogonalBasis(u, w);
	gameCore->DebugLine(colorBlue, a1 - 4.0f * x1, a1 + 4.0f * x1, 0, false);
	gameCore->DebugLine(colorBlue, a1 - 2.0f * u, a1 + 2.0f * u, 0, false);
	gameCore->DebugLine(colorBlue, a1 - 2.0f * w, a1 + 2.0f * w, 0, false);
	if (af_showLimits.GetBool() && coneLimit) {
		coneLimit->DebugDraw();
	}
}

void kaAFConstraint_Hinge::Save(kaSaveGame *saveFile) const {
	kaAFConstraint::Save(saveFile);
	for (const kaVec3 *v : { &anchor1, &anchor2, &axis1, &axis2 }) {
		saveFile->WriteVec3(*v);
	}
	saveFile->WriteMat3(initialAxis);
	saveFile->WriteFloat(friction);
	// Each part is preceded by a flag for its presence, unlike the limits of the other joints.
	// Restore must read the three in this order: limit, steering, friction.
	const kaAFConstraint *parts[3] = { coneLimit, steering, fc };
	for (const kaAFConstraint *part : parts) {
		saveFile->WriteBool(part != nullptr);
		if (part) {
			part->Save(saveFile);
		}
	}
}

void kaAFConstraint_Hinge::Restore(kaRestoreGame *saveFile) {
	kaAFConstraint::Restore(saveFile);
	for (kaVec3 *v : { &anchor1, &anchor2, &axis1, &axis2 }) {
		saveFile->ReadVec3(*v);
	}
	saveFile->ReadMat3(initialAxis);
	saveFile->ReadFloat(friction);
	bool present;
	saveFile->ReadBool(present);
	// A missing part is created before it is read, since Restore fills an object and does not make
	// one. The steering and friction parts also need Setup to know their hinge.
	if (present) {
		if (!coneLimit) {
			coneLimit = new kaAFConstraint_ConeLimit();
			coneLimit->SetPhysics(physics);
		}
		coneLimit->Restore(saveFile);
	}
	saveFile->ReadBool(present);
	if (present) {
		if (!steering) {
			steering = new kaAFConstraint_HingeSteering();
			steering->Setup(this);
		}
		steering->Restore(saveFile);
	}
	saveFile->ReadBool(present);
	if (present) {
		if (!fc) {
			fc = new kaAFConstraint_HingeFriction();
			fc->Setup(this);
		}
		fc->Restore(saveFile);
	}
}

bool kaAFConstraint_HingeFriction::Add(kaPhysics_AF *phys, float) {
	if (!BoundRows(phys, 1)) {
		return false;
	}
	J1.Zero(1, 6);
	// One row about the hinge axis, the only rotation the joint leaves free. Each body uses its
	// own stored copy of the axis, turned to world space.
	SetRow(J1, 0, vec3_origin, joint->axis1 * body1->GetWorldAxis());
	if (body2) {
		J2.Zero(1, 6);
		SetRow(J2, 0, vec3_origin, -(joint->axis2 * body2->GetWorldAxis()));
	}
	physics->AddFrameConstraint(this);
	return true;
}

kaAFConstraint_HingeSteering::kaAFConstraint_HingeSteering()
	: hinge(nullptr), steerAngle(0.0f), steerSpeed(0.0f), epsilon(LCP_EPSILON) {
	type = CONSTRAINT_HINGESTEERING;
	InitSize(1);
	fl.frameConstraint = true;
}

// The bodies are copied from the hinge, so it must have them by now. The hinge owns this object
// and deletes it in its destructor, so the plain pointer stays valid.
void kaAFConstraint_HingeSteering::Setup(kaAFConstraint_Hinge *h) {
	hinge = h;
	body1 = h->GetBody1();
	body2 = h->GetBody2();
}

bool kaAFConstraint_HingeSteering::Add(kaPhysics_AF *phys, float invTimeStep) {
	physics = phys;
	const float angle = hinge->GetAngle();
	J1.Zero(1, 6);
	SetRow(J1, 0, vec3_origin, hinge->axis1 * body1->GetWorldAxis());
	if (body2) {
		J2.Zero(1, 6);
		SetRow(J2, 0, vec3_origin, -(hinge->axis2 * body2->GetWorldAxis()));
	}
	// Both values are in degrees, and a steerSpeed other than 0 caps how many degrees one step may
	// ask for. With target 30, angle 10 and steerSpeed 5 the difference 20 is cut to 5; as the
	// angle nears the target the request shrinks with it.
	float speed = steerAngle - angle;
	if (steerSpeed != 0.0f) {
		speed = speed < -steerSpeed ? -steerSpeed : (speed > steerSpeed ? steerSpeed : speed);
	}
	// Degrees per step become radians per second: 5 degrees at invTimeStep 60 make about 5.24. The
	// whole remaining angle is asked for, not a fraction of it as in the joints' error
	// corrections.
	c1[0] = speed * kaMath::M_DEG2RAD * invTimeStep;
	physics->AddFrameConstraint(this);
	return true;
}

// Writes just its own numbers. The hinge and the bodies come from Setup, which the hinge calls
// before it restores a newly made steering part.
void kaAFConstraint_HingeSteering::Save(kaSaveGame *saveFile) const {
	saveFile->WriteFloat(steerAngle);
	saveFile->WriteFloat(steerSpeed);
	saveFile->WriteFloat(epsilon);
}

void kaAFConstraint_HingeSteering::Restore(kaRestoreGame *saveFile) {
	saveFile->ReadFloat(steerAngle);
	saveFile->ReadFloat(steerSpeed);
	saveFile->ReadFloat(epsilon);
}

//===============================================================
// Slider
//===============================================================

kaAFConstraint_Slider::kaAFConstraint_Slider(const kaStr &name, kaAFBody *body1, kaAFBody *body2) : axis(vec3_origin) {
	assert( body1 );
	type = CONSTRAINT_SLIDER;
	this->name = name;
	this->body1 = body1;
	this->body2 = body2;
	InitSize(5);
	fl.allowPrimary = true;
	fl.noCollision = true;
	// The current relative position and orientation become the ones to keep, so the bodies must be
	// in place before the slider is constructed. The axis is still zero here and has to be given
	// through SetAxis before the first Evaluate.
	if (body2) {
		offset = ToBody(body2, body1->GetWorldOrigin() - body2->GetWorldOrigin());
		relativeAxis = body1->GetWorldAxis() * body2->GetWorldAxis().Transpose();
	} else {
		offset = body1->GetWorldOrigin();
		relativeAxis = body1->GetWorldAxis();
	}
}

void kaAFConstraint_Slider::SetAxis(const kaVec3 &ax) {
	kaVec3 normAxis = ax;
	normAxis.Normalize();
	// Kept in body2's axes, so the slide direction turns with that body; without one it is a world
	// direction.
	axis = body2 ? ToBody(body2, normAxis) : normAxis;
}

void kaAFConstraint_Slider::Evaluate(float invTimeStep) {
	const kaAFBody *master = Master();
	kaVec3 x, ofs;
	kaMat3 r;
	if (master) {
		const kaMat3 &am = master->GetWorldAxis();
		x = axis * am;
		ofs = (master->GetWorldOrigin() + offset * am) - body1->GetWorldOrigin();
		// The rotation that takes body1 from its present orientation to the one it should have,
		// found by undoing the first and applying the second. It is the identity when there is no
		// error.
		r = body1->GetWorldAxis().Transpose() * (relativeAxis * am);
	} else {
		x = axis;
		ofs = offset - body1->GetWorldOrigin();
		r = body1->GetWorldAxis().Transpose() * relativeAxis;
	}
	kaVec3 u, w;
	x.OrthogonalBasis(u, w);

	// Rows 0 to 2 stop all relative rotation, and rows 3 and 4 stop movement along u and w.
	// Movement along x has no row, and that is the slide.
	J1.Zero(5, 6);
	SetBlock(J1, 0, 3, mat3_identity);
	SetRow(J1, 3, u, vec3_origin);
	SetRow(J1, 4, w, vec3_origin);
	J2.Zero(5, 6);
	if (body2) {
		SetBlock(J2, 0, 3, -mat3_identity);
		SetRow(J2, 3, -u, vec3_origin);
		SetRow(J2, 4, -w, vec3_origin);
	}
	const kaRotation rotation = r.ToRotation();
	// GetAngle is in degrees, while the angular rows work in radians, hence the conversion before
	// the error is scaled.
	c1.SubVec3(0) = Correction(invTimeStep, rotation.GetVec() * -(rotation.GetAngle() * kaMath::M_DEG2RAD));
	// Only the parts of the offset across the slide direction count as error. The part along x is
	// how far the slider has travelled and is left out.
	c1[3] = -(invTimeStep * ERROR_REDUCTION) * (u * ofs);
	c1[4] = -(invTimeStep * ERROR_REDUCTION) * (w * ofs);
	c1.Clamp(-ERROR_REDUCTION_MAX, ERROR_REDUCTION_MAX);
}

// With a body2 the offset is relative to it and follows by itself; a world offset must be moved.
void kaAFConstraint_Slider::Translate(const kaVec3 &translation) {
	if (!body2) {
		offset += translation;
	}
}

void kaAFConstraint_Slider::Rotate(const kaRotation &rotation) {
	if (!body2) {
		offset *= rotation;
	}
}

// The target of body1's origin: where the slide line passes.
void kaAFConstraint_Slider::GetCenter(kaVec3 &center) {
	const kaAFBody *master = Master();
	center = master ? master->GetWorldOrigin() + offset * master->GetWorldAxis() : offset;
}

void kaAFConstraint_Slider::DebugDraw() {
	const kaAFBody *master = Master();
	const kaVec3 dir = master ? axis * master->GetWorldAxis() : axis;
	kaVec3 center;
	GetCenter(center);
	gameCore->DebugLine(colorGreen, center, center + dir, 0, false);
}

void kaAFConstraint_Slider::Save(kaSaveGame *saveFile) const {
	kaAFConstraint::Save(saveFile);
	saveFile->WriteVec3(axis);
	saveFile->WriteVec3(offset);
	saveFile->WriteMat3(relativeAxis);
}

void kaAFConstraint_Slider::Restore(kaRestoreGame *saveFile) {
	kaAFConstraint::Restore(saveFile);
	saveFile->ReadVec3(axis);
	saveFile->ReadVec3(offset);
	saveFile->ReadMat3(relativeAxis);
}

//===============================================================
// Plane
//===============================================================

kaAFConstraint_Plane::kaAFConstraint_Plane(const kaStr &name, kaAFBody *body1, kaAFBody *body2) {
	assert( body1 );
	type = CONSTRAINT_PLANE;
	this->name = name;
	this->body1 = body1;
	this->body2 = body2;
	InitSize(1);
	fl.allowPrimary = true;
	fl.noCollision = true;
}

// The anchor is stored for both sides, but the normal only for body2's side, so the plane turns
// with body2 and not with body1. The normal is kept at the length given; the difference in
// Evaluate is a distance only for a unit vector.
void kaAFConstraint_Plane::SetPlane(const kaVec3 &normal, const kaVec3 &anchor) {
	anchor1 = ToBody(body1, anchor - body1->GetWorldOrigin());
	if (body2) {
		anchor2 = ToBody(body2, anchor - body2->GetWorldOrigin());
		planeNormal = ToBody(body2, normal);
	} else {
		anchor2 = anchor;
		planeNormal = normal;
	}
}

void kaAFConstraint_Plane::Evaluate(float invTimeStep) {
	const kaAFBody *master = Master();
	kaVec3 n, p2;
	if (master) {
		n = planeNormal * master->GetWorldAxis();
		p2 = master->GetWorldOrigin() + anchor2 * master->GetWorldAxis();
	} else {
		n = planeNormal;
		p2 = anchor2;
	}
	const kaVec3 a1 = anchor1 * body1->GetWorldAxis();
	const kaVec3 p1 = body1->GetWorldOrigin() + a1;
	J1.SetSize(1, 6);
	// The speed of body1's point along n is v * n + w * (a1 x n), which gives the two halves of
	// this row. Movement within the plane and all rotation about the point stay free.
	SetRow(J1, 0, n, a1.Cross(n));
	if (body2) {
		J2.SetSize(1, 6);
		// The lever arm runs to body1's point p1, not to anchor2: body1 may have slid far from the
		// anchor, and the plane bears on it where it is now.
		SetRow(J2, 0, -n, (p1 - body2->GetWorldOrigin()).Cross(-n));
	}
	c1[0] = -(invTimeStep * ERROR_REDUCTION) * (p1 * n - p2 * n);
	c1.Clamp(-ERROR_REDUCTION_MAX, ERROR_REDUCTION_MAX);
}

void kaAFConstraint_Plane::Translate(const kaVec3 &translation) {
	if (!body2) {
		anchor2 += translation;
	}
}

void kaAFConstraint_Plane::Rotate(const kaRotation &rotation) {
	if (!body2) {
		// The anchor turns about the rotation's origin; the normal is a direction and takes only
		// the matrix.
		anchor2 *= rotation;
		planeNormal *= rotation.ToMat3();
	}
}

void kaAFConstraint_Plane::DebugDraw() {
	const kaAFBody *master = Master();
	const kaVec3 n = master ? planeNormal * master->GetWorldAxis() : planeNormal;
	const kaVec3 p1 = body1->GetWorldOrigin() + anchor1 * body1->GetWorldAxis();
	const kaVec3 l = HorizontalPerpendicular(n);
	const kaVec3 d = l.Cross(n);
	gameCore->DebugLine(colorCyan, p1 - 4.0f * l, p1 + 4.0f * l, 0, false);
	gameCore->DebugLine(colorCyan, p1 - 4.0f * d, p1 + 4.0f * d, 0, false);
	gameCore->DebugLine(colorCyan, p1, p1 + 4.0f * n, 0, false);
}

void kaAFConstraint_Plane::Save(kaSaveGame *saveFile) const {
	kaAFConstraint::Save(saveFile);
	saveFile->WriteVec3(anchor1);
	saveFile->WriteVec3(anchor2);
	saveFile->WriteVec3(planeNormal);
}

void kaAFConstraint_Plane::Restore(kaRestoreGame *saveFile) {
	kaAFConstraint::Restore(saveFile);
	saveFile->ReadVec3(anchor1);
	saveFile->ReadVec3(anchor2);
	saveFile->ReadVec3(planeNormal);
}

//===============================================================
// The kinds that cannot be built
//===============================================================

kaAFConstraint_CylindricalJoint::kaAFConstraint_CylindricalJoint(const kaStr &, kaAFBody *, kaAFBody *) {
	// The arguments are neither named nor stored, so no bodies, type or matrix sizes are set here,
	// and the methods below do nothing.
	gameCore->Error("kaAFConstraint_CylindricalJoint: the cylindrical joint is not implemented");
}
void kaAFConstraint_CylindricalJoint::DebugDraw() {}
void kaAFConstraint_CylindricalJoint::Translate(const kaVec3 &) {}
void kaAFConstraint_CylindricalJoint::Rotate(const kaRotation &) {}
void kaAFConstraint_CylindricalJoint::Evaluate(float) {}
void kaAFConstraint_CylindricalJoint::ApplyFriction(float) {}

kaAFConstraint_Line::kaAFConstraint_Line(const kaStr &, kaAFBody *, kaAFBody *) {
	gameCore->Error("kaAFConstraint_Line: the line constraint is not implemented");
}
void kaAFConstraint_Line::DebugDraw() {}
void kaAFConstraint_Line::Translate(const kaVec3 &) {}
void kaAFConstraint_Line::Rotate(const kaRotation &) {}
void kaAFConstraint_Line::Evaluate(float) {}
void kaAFConstraint_Line::ApplyFriction(float) {}

//===============================================================
// Spring
//===============================================================

kaAFConstraint_Spring::kaAFConstraint_Spring(const kaStr &name, kaAFBody *body1, kaAFBody *body2)
	: kstretch(1.0f), kcompress(1.0f), damping(1.0f), restLength(0.0f), minLength(0.0f), maxLength(0.0f) {
	assert( body1 );
	type = CONSTRAINT_SPRING;
	this->name = name;
	this->body1 = body1;
	this->body2 = body2;
	InitSize(1);
	// Unlike the joints above, the spring has a row only while a length limit is exceeded;
	// Evaluate adds and removes it from step to step.
	fl.allowPrimary = false;
}

// The two ends may be different points, in contrast to the joints with one shared anchor. Their
// distance is the length of the spring.
void kaAFConstraint_Spring::SetAnchor(const kaVec3 &worldAnchor1, const kaVec3 &worldAnchor2) {
	anchor1 = ToBody(body1, worldAnchor1 - body1->GetWorldOrigin());
	anchor2 = body2 ? ToBody(body2, worldAnchor2 - body2->GetWorldOrigin()) : worldAnchor2;
}

void kaAFConstraint_Spring::SetSpring(float stretch, float compress, float d, float rest) {
	// Testing for the valid range and negating it also turns away NaN, which fails each
	// comparison. A refused call changes nothing, not even the damping, which itself is not
	// checked.
	if (!(stretch >= 0.0f && compress >= 0.0f && rest >= 0.0f)) {
		gameCore->Warning("spring '%s': negative constants or rest length (%g, %g, %g) are left out", name.c_str(),
			stretch, compress, rest);
		return;
	}
	kstretch = stretch;
	kcompress = compress;
	damping = d;
	restLength = rest;
}

void kaAFConstraint_Spring::SetLimit(float minLen, float maxLen) {
	// The maximum must reach the minimum, so a minimum of 5 with a maximum of 0 is refused,
	// although a maximum of 0 means no upper bound in Evaluate. A minimum above 0 therefore needs
	// a maximum as well.
	if (!(minLen >= 0.0f && maxLen >= 0.0f && maxLen >= minLen)) {
		gameCore->Warning("spring '%s': the length limits %g to %g are left out", name.c_str(), minLen, maxLen);
		return;
	}
	minLength = minLen;
	maxLength = maxLen;
}

// Works in two ways. The spring force is added to the bodies directly, while the length limits go
// to the solver as a row, which exists only when the length is outside them.
void kaAFConstraint_Spring::Evaluate(float invTimeStep) {
	const kaAFBody *master = Master();
	const kaVec3 a1 = body1->GetWorldOrigin() + anchor1 * body1->GetWorldAxis();
	const kaVec3 velocity1 = body1->GetPointVelocity(a1);
	kaVec3 a2, velocity2;
	if (master) {
		a2 = master->GetWorldOrigin() + anchor2 * master->GetWorldAxis();
		velocity2 = master->GetPointVelocity(a2);
	} else {
		a2 = anchor2;
		velocity2.Zero();
	}

	kaVec3 dir = a2 - a1;
	const float d2 = dir * dir;
	// dir still has its full length here, so this must come before Normalize. The dot product over
	// the squared length is the relative speed along the spring divided by its length: at length 4
	// and speed 8 it is 32 / 16 = 2, times the damping. Ends that coincide would divide by zero
	// and get 0.
	const float dampingForce = d2 != 0.0f ? damping * kaMath::Fabs((velocity2 - velocity1) * dir) / d2 : 0.0f;
	const float length = dir.Normalize();
	// Coincident ends have no direction: no force and no limit row, rather
	// than a push along a direction made of rounding errors.
	const bool hasDirection = length > 0.0f;

	kaVec3 force;
	bool applyForce = false;
	if (length > restLength) {
		if (kstretch > 0.0f) {
			const float d = length - restLength;
			// The force grows with the square of the stretch: 3 units beyond rest with kstretch 2
			// give 18, less the damping. It points from a1 to a2, so body1 is pulled toward the
			// other end; the compress case pushes it away.
			force = dir * (d * d * kstretch - dampingForce);
			applyForce = true;
		}
	} else if (kcompress > 0.0f) {
		const float d = restLength - length;
		force = -dir * (d * d * kcompress - dampingForce);
		applyForce = true;
	}
	if (applyForce && hasDirection) {
		body1->AddForce(a1, force);
		if (master) {
			// Master hands out a const body, hence the cast. The reaction also goes to the
			// physics' master body when there is no body2, which differs from the solver rows,
			// where only body2 takes part.
			const_cast<kaAFBody *>(master)->AddForce(a2, -force);
		}
	}

	float error = 0.0f;
	kaVec3 n;
	bool limit = false;
	// The direction n is the way body1 must move to mend the length: away from the other end when
	// too short, toward it when too long. A minLength of 0 can never trigger, and a maxLength of 0
	// switches the upper limit off.
	if (hasDirection && length < minLength) {
		error = minLength - length;
		n = -dir;
		limit = true;
	} else if (hasDirection && maxLength > 0.0f && length > maxLength) {
		error = length - maxLength;
		n = dir;
		limit = true;
	}
	if (limit) {
		J1.SetSize(1, 6);
		SetRow(J1, 0, n, (a1 - body1->GetWorldOrigin()).Cross(n));
		if (body2) {
			J2.SetSize(1, 6);
			SetRow(J2, 0, -n, (a2 - body2->GetWorldOrigin()).Cross(-n));
		}
		c1.SetSize(1);
		// With minLength 4 and length 3 the error is 1, and at invTimeStep 60 with a factor of one
		// half c1 is -30: the ends are to part at 30 units per second.
		c1[0] = -(invTimeStep * ERROR_REDUCTION) * error;
		// A lower bound of 0 lets the row act along n but not against it, so the limit can push
		// the length back into range and does not hold it there.
		lo[0] = 0.0f;
	} else {
		// Empty matrices take away the row of an earlier step, so that a spring back within its
		// limits is no longer constrained.
		J1.SetSize(0, 0);
		J2.SetSize(0, 0);
	}
	c1.Clamp(-ERROR_REDUCTION_MAX, ERROR_REDUCTION_MAX);
}

void kaAFConstraint_Spring::Translate(const kaVec3 &translation) {
	if (!body2) {
		anchor2 += translation;
	}
}

void kaAFConstraint_Spring::Rotate(const kaRotation &rotation) {
	if (!body2) {
		anchor2 *= rotation;
	}
}

// Halfway between the two ends, since the spring has no single joint point.
void kaAFConstraint_Spring::GetCenter(kaVec3 &center) {
	const kaAFBody *master = Master();
	const kaVec3 a1 = body1->GetWorldOrigin() + anchor1 * body1->GetWorldAxis();
	const kaVec3 a2 = master ? master->GetWorldOrigin() + anchor2 * master->GetWorldAxis() : anchor2;
	center = (a1 + a2) * 0.5f;
}

void kaAFConstraint_Spring::DebugDraw() {
	const kaAFBody *master = Master();
	const kaVec3 a1 = body1->GetWorldOrigin() + anchor1 * body1->GetWorldAxis();
	const kaVec3 a2 = master ? master->GetWorldOrigin() + anchor2 * master->GetWorldAxis() : anchor2;
	gameCore->DebugLine(colorGreen, a1, a2, 0, false);
}

void kaAFConstraint_Spring::Save(kaSaveGame *saveFile) const {
	kaAFConstraint::Save(saveFile);
	saveFile->WriteVec3(anchor1);
	saveFile->WriteVec3(anchor2);
	// The six numbers must stay in the same order here and in Restore, as nothing in the data
	// tells them apart.
	for (float v : { kstretch, kcompress, damping, restLength, minLength, maxLength }) {
		saveFile->WriteFloat(v);
	}
}

void kaAFConstraint_Spring::Restore(kaRestoreGame *saveFile) {
	kaAFConstraint::Restore(saveFile);
	saveFile->ReadVec3(anchor1);
	saveFile->ReadVec3(anchor2);
	for (float *v : { &kstretch, &kcompress, &damping, &restLength, &minLength, &maxLength }) {
		saveFile->ReadFloat(*v);
	}
}
