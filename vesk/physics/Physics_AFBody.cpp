// The rigid bodies of the articulated figures.
#include "vesk/physics/Physics_AF.h"

#include <cmath>

#include "vesk/gamesys/GameCore.h"
#include "vesk/gamesys/SaveGame.h"

namespace {

// The axis becomes identity rather than zero, because a zero matrix would flatten every vector
// multiplied by it.
void ResetState(AFBodyState_t &state) {
	state.worldOrigin.Zero();
	state.worldAxis.Identity();
	state.spatialVelocity.Zero();
	state.externalForce.Zero();
}

// Walks the nine floats of the matrix as one run. One NaN or infinity is enough to fail the whole
// matrix.
bool IsFiniteMatrix(const kaMat3 &m) {
	for (int i = 0; i < 9; i++) {
		if (!std::isfinite(m.ToFloatPtr()[i])) {
			return false;
		}
	}
	return true;
}

}  // namespace

kaAFBody::kaAFBody() {
	Init();
}

// The body takes ownership of clipModel and deletes it in the destructor. Init has to run first:
// it clears the clip model pointer and points current at a state, and both are used right after
// it.
kaAFBody::kaAFBody(const kaStr &name, kaClipModel *clipModel, float density) {
	assert( clipModel );
	assert( clipModel->IsTraceModel() );
	Init();
	this->name = name;
	this->clipModel = clipModel;
	SetDensity(density);
	// The body starts at the pose of its clip model. Copying current to next afterwards makes both
	// states begin alike.
	current->worldOrigin = clipModel->GetOrigin();
	current->worldAxis = clipModel->GetAxis();
	*next = *current;
}

kaAFBody::~kaAFBody() {
	delete clipModel;
}

// Overwrites pointers without freeing anything, so running it on a body that already holds a clip
// model would leak that model.
void kaAFBody::Init() {
	name = "noname";
	parent = nullptr;
	clipModel = nullptr;
	primaryConstraint = nullptr;
	tree = nullptr;
	// Minus one lies outside the ranges SetFriction and SetBouncyness accept, so it marks a value
	// that has not been set on this body.
	linearFriction = -1.0f;
	angularFriction = -1.0f;
	contactFriction = -1.0f;
	bouncyness = -1.0f;
	clipMask = 0;
	frictionDirection.Zero();
	contactMotorDirection.Zero();
	contactMotorVelocity = 0.0f;
	contactMotorForce = 0.0f;
	mass = 1.0f;
	inverseMass = 1.0f;
	centerOfMass.Zero();
	inertiaTensor.Identity();
	inverseInertiaTensor.Identity();
	// Both point into the body's own state array. The pointers tell which of the two entries is
	// current, so code should go through them and not assume state[0].
	current = &state[0];
	next = &state[1];
	ResetState(state[0]);
	ResetState(state[1]);
	ResetState(saved);
	restOrigin.Zero();
	restAxis.Identity();
	s.Zero(6);
	totalForce.Zero(6);
	auxForce.Zero(6);
	acceleration.Zero(6);
	response = nullptr;
	responseIndex = nullptr;
	numResponses = 0;
	maxAuxiliaryIndex = 0;
	maxSubTreeAuxiliaryIndex = 0;
	fl.clipMaskSet = false;
	fl.selfCollision = true;
	fl.spatialInertiaSparse = false;
	fl.useFrictionDirection = false;
	fl.useContactMotorDirection = false;
	fl.zeroSolution = true;
}

// The old model is freed only if it differs from the new one; otherwise passing the same pointer
// again would store a deleted model. Mass and inertia stay as they were until SetDensity is
// called.
void kaAFBody::SetClipModel(kaClipModel *model) {
	if (clipModel && clipModel != model) {
		delete clipModel;
	}
	clipModel = model;
}

// Derives mass, inertia and both inverses from the clip model, which must not be null. Bad results
// are replaced by unit values with a warning, so the caller gets no error code.
void kaAFBody::SetDensity(float density, const kaMat3 &inertiaScale) {
	clipModel->GetMassProperties(density, mass, centerOfMass, inertiaTensor);

	// Written as a negated comparison so that NaN fails too; mass <= 0 would let it through.
	if (!(mass > 0.0f) || !std::isfinite(mass)) {
		gameCore->Warning("kaAFBody::SetDensity: invalid mass for body '%s'", name.c_str());
		mass = 1.0f;
		centerOfMass.Zero();
		inertiaTensor.Identity();
	}

	const float comEpsilon = 1e-4f;
	if (kaMath::Fabs(centerOfMass.x) > comEpsilon || kaMath::Fabs(centerOfMass.y) > comEpsilon ||
		kaMath::Fabs(centerOfMass.z) > comEpsilon) {
		gameCore->Warning("kaAFBody::SetDentity: center of mass not at origin for body '%s'", name.c_str());
	}
	// The origin is treated as the center of mass whatever the model reports: GetPointVelocity and
	// AddForce both measure their lever arms from worldOrigin.
	centerOfMass.Zero();

	// Must follow the mass check, which has already replaced zero, negative and NaN masses by 1.
	inverseMass = 1.0f / mass;

	if (!inertiaScale.Compare(mat3_identity)) {
		inertiaTensor *= inertiaScale;
	}

	const float diagonalEpsilon = 1e-3f;
	kaMat3 &t = inertiaTensor;
	// A nearly diagonal tensor is made exactly diagonal and inverted entry by entry: a diagonal of
	// 2, 4, 5 gives 0.5, 0.25, 0.2. A zero on the diagonal yields infinity here, which the finite
	// check further down catches.
	if (kaMath::Fabs(t[0][1]) <= diagonalEpsilon && kaMath::Fabs(t[0][2]) <= diagonalEpsilon &&
		kaMath::Fabs(t[1][0]) <= diagonalEpsilon && kaMath::Fabs(t[1][2]) <= diagonalEpsilon &&
		kaMath::Fabs(t[2][0]) <= diagonalEpsilon && kaMath::Fabs(t[2][1]) <= diagonalEpsilon) {
		t[0][1] = t[0][2] = t[1][0] = t[1][2] = t[2][0] = t[2][1] = 0.0f;
		inverseInertiaTensor.Zero();
		for (int i = 0; i < 3; i++) {
			inverseInertiaTensor[i][i] = 1.0f / t[i][i];
		}
	} else {
		inverseInertiaTensor = inertiaTensor;
		if (!inverseInertiaTensor.InverseSelf()) {
			inverseInertiaTensor.Zero();  // caught below
		}
	}

	// A tensor that cannot be inverted would spread infinities through every
	// step of the figure: the body turns as a unit body instead.
	if (!IsFiniteMatrix(inverseInertiaTensor) || !IsFiniteMatrix(inertiaTensor) ||
		!(inverseInertiaTensor[0][0] > 0.0f && inverseInertiaTensor[1][1] > 0.0f && inverseInertiaTensor[2][2] > 0.0f)) {
		// Only the turning behavior falls back; mass and inverseMass keep the values computed
		// above.
		gameCore->Warning("kaAFBody::SetDensity: invalid inertia tensor for body '%s'", name.c_str());
		inertiaTensor.Identity();
		inverseInertiaTensor.Identity();
	}
}

// All three values are taken or none: 0.5, 0.5, -0.1 leaves the old friction untouched. Contact
// friction has no upper limit, unlike the other two.
void kaAFBody::SetFriction(float linear, float angular, float contact) {
	if (linear < 0.0f || linear > 1.0f || angular < 0.0f || angular > 1.0f || contact < 0.0f) {
		gameCore->Warning(
			"kaAFBody::SetFriction: friction out of range, linear = %.1f, angular = %.1f, contact = %.1f",
			double(linear), double(angular), double(contact));
		return;
	}
	linearFriction = linear;
	angularFriction = angular;
	contactFriction = contact;
}

void kaAFBody::SetBouncyness(float bounce) {
	if (bounce < 0.0f || bounce > 1.0f) {
		gameCore->Warning("kaAFBody::SetBouncyness: bouncyness out of range, bounce = %.1f", double(bounce));
		return;
	}
	bouncyness = bounce;
}

void kaAFBody::SetClipMask(int mask) {
	clipMask = mask;
	fl.clipMaskSet = true;
}

// Takes a world direction and stores it in the body's frame, so it turns with the body. With the
// body's x axis along world y, a dir of (0,1,0) is stored as (1,0,0); once the body is back at
// identity, GetFrictionDirection returns (1,0,0).
void kaAFBody::SetFrictionDirection(const kaVec3 &dir) {
	current->worldAxis.ProjectVector(dir, frictionDirection);
	fl.useFrictionDirection = true;
}

// Returns false and leaves dir unwritten when no direction was set, so the caller must test the
// result.
bool kaAFBody::GetFrictionDirection(kaVec3 &dir) const {
	if (fl.useFrictionDirection) {
		dir = frictionDirection * current->worldAxis;
		return true;
	}
	return false;
}

// Kept in the body's frame by the same projection as the friction direction, and turned back to
// world space by the getter.
void kaAFBody::SetContactMotorDirection(const kaVec3 &dir) {
	current->worldAxis.ProjectVector(dir, contactMotorDirection);
	fl.useContactMotorDirection = true;
}

bool kaAFBody::GetContactMotorDirection(kaVec3 &dir) const {
	if (fl.useContactMotorDirection) {
		dir = contactMotorDirection * current->worldAxis;
		return true;
	}
	return false;
}

// Linear velocity plus angular velocity crossed with the arm, all in world space. Turning at
// (0,0,2), a point at arm (1,0,0) gains (0,2,0).
kaVec3 kaAFBody::GetPointVelocity(const kaVec3 &point) const {
	const kaVec3 r = point - current->worldOrigin;
	return current->spatialVelocity.SubVec3(0) + current->spatialVelocity.SubVec3(1).Cross(r);
}

// Adds to what is already there, so several forces can be applied in one step. A force (0,0,10) at
// arm (2,0,0) also adds the torque (0,-20,0); a force through worldOrigin adds none.
void kaAFBody::AddForce(const kaVec3 &point, const kaVec3 &force) {
	current->externalForce.SubVec3(0) += force;
	current->externalForce.SubVec3(1) += (point - current->worldOrigin).Cross(force);
}

// Turns the body-space inverse into world space with the current axis, so the result is stale once
// the body rotates.
kaMat3 kaAFBody::GetInverseWorldInertia() const {
	return current->worldAxis.Transpose() * inverseInertiaTensor * current->worldAxis;
}

// Shortcut for an inverse inertia whose only nonzero entries are the first three diagonal ones and
// the lower right 3x3 block: 12 products instead of 36. On false r is not written and the caller
// must do the full multiply. r and v must not overlap, since v[3] and v[4] are still read after
// r[3] and r[4] are stored.
bool kaAFBody::InverseWorldSpatialInertiaMultiply(float *r, const float *v) const {
	if (!fl.spatialInertiaSparse) {
		return false;
	}
	const float *m = inverseWorldSpatialInertia.ToFloatPtr();
	r[0] = m[0 * 6 + 0] * v[0];
	r[1] = m[1 * 6 + 1] * v[1];
	r[2] = m[2 * 6 + 2] * v[2];
	r[3] = m[3 * 6 + 3] * v[3] + m[3 * 6 + 4] * v[4] + m[3 * 6 + 5] * v[5];
	r[4] = m[4 * 6 + 3] * v[3] + m[4 * 6 + 4] * v[4] + m[4 * 6 + 5] * v[5];
	r[5] = m[5 * 6 + 3] * v[3] + m[5 * 6 + 4] * v[4] + m[5 * 6 + 5] * v[5];
	return true;
}

// The order of the writes is the format: Restore reads the same fields in the same sequence, so a
// change here needs the matching change there.
void kaAFBody::Save(kaSaveGame *saveFile) const {
	saveFile->WriteFloat(linearFriction);
	saveFile->WriteFloat(angularFriction);
	saveFile->WriteFloat(contactFriction);
	saveFile->WriteFloat(bouncyness);
	saveFile->WriteInt(clipMask);
	saveFile->WriteVec3(frictionDirection);
	saveFile->WriteVec3(contactMotorDirection);
	saveFile->WriteFloat(contactMotorVelocity);
	saveFile->WriteFloat(contactMotorForce);
	saveFile->WriteFloat(mass);
	saveFile->WriteFloat(inverseMass);
	saveFile->WriteVec3(centerOfMass);
	saveFile->WriteMat3(inertiaTensor);
	saveFile->WriteMat3(inverseInertiaTensor);
	saveFile->WriteVec3(current->worldOrigin);
	saveFile->WriteMat3(current->worldAxis);
	saveFile->WriteVec6(current->spatialVelocity);
	saveFile->WriteVec6(current->externalForce);
	saveFile->WriteVec3(restOrigin);
	saveFile->WriteMat3(restAxis);
}

// Fills an already built body: the name, clip model and links to parent and constraints are not in
// the stream and stay as they are. The pose goes into whichever state current points at.
void kaAFBody::Restore(kaRestoreGame *saveFile) {
	saveFile->ReadFloat(linearFriction);
	saveFile->ReadFloat(angularFriction);
	saveFile->ReadFloat(contactFriction);
	saveFile->ReadFloat(bouncyness);
	saveFile->ReadInt(clipMask);
	saveFile->ReadVec3(frictionDirection);
	saveFile->ReadVec3(contactMotorDirection);
	saveFile->ReadFloat(contactMotorVelocity);
	saveFile->ReadFloat(contactMotorForce);
	saveFile->ReadFloat(mass);
	saveFile->ReadFloat(inverseMass);
	saveFile->ReadVec3(centerOfMass);
	saveFile->ReadMat3(inertiaTensor);
	saveFile->ReadMat3(inverseInertiaTensor);
	saveFile->ReadVec3(current->worldOrigin);
	saveFile->ReadMat3(current->worldAxis);
	saveFile->ReadVec6(current->spatialVelocity);
	saveFile->ReadVec6(current->externalForce);
	saveFile->ReadVec3(restOrigin);
	saveFile->ReadMat3(restAxis);
}
