/*
 * Binds an IK object to an animated entity and solves the geometry of its bones. Init checks the
 * entity's model and stores the pose anim and offset, but does not set ready, so IsInitialized
 * stays false until a derived class sets it. The two static solvers use no object state and take
 * dir as the side the joint bends to.
 */
#include "vesk/IK.h"

#include "kalib/math/Math.h"
#include "vesk/Entity.h"
#include "vesk/SysCvar.h"
#include "vesk/anim/Anim_Blend.h"

kaIK::kaIK()
	: ready(false), applied(false), owner(nullptr), animator(nullptr), poseAnim(0), modelOffset(vec3_origin) {}

bool kaIK::IsInitialized() const {
	return ready && ik_enable.GetBool();
}

bool kaIK::Init(kaEntity *self, const char *anim, const kaVec3 &offset) {
	if (!self) {
		return false;
	}
	owner = self;
	animator = self->GetAnimator();
	const char *name = self->name.c_str();
	const kaStr where = self->GetPhysics()->GetOrigin().ToString(0);
	if (!animator || !animator->ModelDef()) {
		gameLocal.Warning("kaIK::Init: IK for entity '%s' at (%s) has no model set.", name, where.c_str());
		return false;
	}
	if (!animator->ModelDef()->ModelHandle()) {
		gameLocal.Warning("kaIK::Init: IK for entity '%s' at (%s) uses default model.", name, where.c_str());
		return false;
	}
	if (!animator->ModelHandle()) {
		gameLocal.Warning("kaIK::Init: IK for entity '%s' at (%s) has no model set.", name, where.c_str());
		return false;
	}
	poseAnim = animator->GetAnim(anim);
	if (!poseAnim) {
		gameLocal.Warning("kaIK::Init: IK for entity '%s' at (%s) has no modified animation.", name,
			where.c_str());
		return false;
	}
	modelOffset = offset;
	return true;
}

bool kaIK::SolveTwoBones(const kaVec3 &startPos, const kaVec3 &endPos, const kaVec3 &dir, float len0, float len1,
	kaVec3 &jointPos) {
	kaVec3 vec0 = endPos - startPos;
	const float lengthSqr = vec0.LengthSqr();
	const float lengthInv = kaMath::InvSqrt(lengthSqr);
	const float length = lengthInv * lengthSqr;

	// The bones cannot span the distance, or cannot fold up that far: lengths 5 and 2 reach only
	// from 3 to 7.
	if (length > len0 + len1 || length < kaMath::Fabs(len0 - len1)) {
		jointPos = startPos + 0.5f * vec0;
		return false;
	}
	vec0 *= lengthInv;
	kaVec3 vec1 = dir - vec0 * (dir * vec0);
	vec1.Normalize();

	// Law of cosines: x runs along the line to the end, y at right angles towards dir. Bones of 5
	// and 5 over a distance of 8 give x = 4 and y = 3.
	const float x = (length * length + len0 * len0 - len1 * len1) * (0.5f * lengthInv);
	const float ySqr = len0 * len0 - x * x;
	const float y = ySqr * kaMath::InvSqrt(ySqr);
	jointPos = startPos + x * vec0 + y * vec1;
	return true;
}

float kaIK::GetBoneAxis(const kaVec3 &startPos, const kaVec3 &endPos, const kaVec3 &dir, kaMat3 &axis) {
	axis[0] = endPos - startPos;
	const float lengthSqr = axis[0].LengthSqr();
	const float lengthInv = kaMath::InvSqrt(lengthSqr);
	axis[0] *= lengthInv;
	axis[1] = dir - axis[0] * (dir * axis[0]);
	axis[1].Normalize();
	axis[2].Cross(axis[1], axis[0]);
	return lengthSqr * lengthInv;
}
