// The drag force.
#include "vesk/physics/Force_Drag.h"

#include "framework/UsercmdGen.h"
#include "kalib/math/Math.h"
#include "vesk/physics/Clip.h"
#include "vesk/physics/Physics.h"

// Drags a body by overwriting its velocities on each Evaluate instead of adding forces. SetPhysics
// picks the body and the point held on it, and SetDragPosition gives the target. Evaluate compares
// the directions and distances of both from the centre of mass.
KA_GAME_CLASS_DEFINE(kaForce_Drag, kaForce)
KA_GAME_CLASS_END

kaForce_Drag::kaForce_Drag() : damping(0.5f), physics(nullptr), id(0), p(vec3_origin), dragPosition(vec3_origin) {}

// A value out of range is ignored and the earlier one stays, 0.5 at first.
void kaForce_Drag::Init(float newDamping) {
	if (newDamping >= 0.0f && newDamping < 1.0f) {
		damping = newDamping;
	}
}

void kaForce_Drag::SetPhysics(kaPhysics *newPhysics, int newId, const kaVec3 &newPoint) {
	physics = newPhysics;
	id = newId;
	p = newPoint;
}

void kaForce_Drag::SetDragPosition(const kaVec3 &pos) {
	dragPosition = pos;
}

kaVec3 kaForce_Drag::GetDraggedPosition() const {
	return physics->GetOrigin(id) + p * physics->GetAxis(id);
}

void kaForce_Drag::Evaluate(int) {
	if (!physics) {
		return;
	}
	const float frameTime = float(usercmd_msec) * 0.001f;

	kaVec3 centerOfMass = vec3_origin;
	const kaClipModel *clipModel = physics->GetClipModel(id);
	if (clipModel && clipModel->IsTraceModel()) {
		float mass;
		kaMat3 inertiaTensor;
		clipModel->GetMassProperties(1.0f, mass, centerOfMass, inertiaTensor);
	}
	// Up to here the centre is in the body's space. Without a trace model it is still zero, which
	// makes the body's origin the centre.
	centerOfMass = physics->GetOrigin(id) + centerOfMass * physics->GetAxis(id);
	const kaVec3 dragOrigin = GetDraggedPosition();

	kaVec3 dir1 = dragPosition - centerOfMass;
	kaVec3 dir2 = dragOrigin - centerOfMass;
	const float l1 = dir1.Normalize();
	const float l2 = dir2.Normalize();

	const float cosine = dir1 * dir2;
	// Rounding can push the dot product of two unit vectors just past 1 or -1, outside the domain
	// of the arc cosine.
	const float angle = cosine <= -1.0f ? 180.0f : (cosine >= 1.0f ? 0.0f : kaMath::ACos(cosine) * kaMath::M_RAD2DEG);
	physics->SetAngularVelocity(dir2.Cross(dir1) * (angle * kaMath::M_DEG2RAD) / frameTime, id);

	// With damping 0.5, l1 10, l2 4 and a frame of 0.016 s, half the old velocity stays and 6 *
	// 0.5 / 0.016 = 187.5 is added along dir1.
	const kaVec3 velocity = physics->GetLinearVelocity(id) * damping + dir1 * ((l1 - l2) * (1.0f - damping) / frameTime);
	physics->SetLinearVelocity(velocity, id);
}

void kaForce_Drag::RemovePhysics(const kaPhysics *phys) {
	if (physics == phys) {
		physics = nullptr;
	}
}
