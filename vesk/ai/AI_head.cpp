// Head and eye control: each animated frame the monster picks what to look
// at, turns its look joints toward it within limits and with smoothing,
// turns its eyes further within tighter limits, re-aims the head only now
// and then, and makes its eyes converge on a point ahead.
#include "kalib/Color.h"
#include "vesk/Game_local.h"
#include "vesk/ai/AI.h"
#include "vesk/ai/AICVars.h"

namespace {

// How far ahead the default focus point and the eyes' meeting point lie.
const float FOCUS_AHEAD = 512.0f;
const float EYE_CONVERGE_AHEAD = 64.0f;
const float DEBUG_EYE_LINE = 32.0f;
// Below this (degrees) the eyes cover the turn and the head may wait; a
// focus this close to straight ahead re-aims the head at once.
const float ALIGN_TOLERANCE = 0.1f;

kaAngles Clamped(const kaAngles &a, const kaAngles &min, const kaAngles &max) {
	kaAngles r;
	for (int i = 0; i < 3; i++) {
		r[i] = a[i] < min[i] ? min[i] : (a[i] > max[i] ? max[i] : a[i]);
	}
	return r;
}

// A difference of angles through the back the short way, when the limits
// allow the full circle.
float ShortWay(float diff, float min, float max) {
	if (min != -180.0f || max != 180.0f) {
		return diff;
	}
	if (diff > 180.0f) {
		return diff - 360.0f;
	}
	if (diff <= -180.0f) {
		return diff + 360.0f;
	}
	return diff;
}

}  // namespace

bool kaAI::UpdateAnimationControllers() {
	if (AI_DEAD) {
		return kaActor::UpdateAnimationControllers();
	}
	const int now = gameLocal.time;

	// the frame the look angles are measured in
	kaVec3 orientationJointPos(vec3_origin);
	kaMat3 orientationJointAxis(mat3_identity);
	float orientationJointYaw = currentYaw;
	if (orientationJoint == NO_JOINT) {
		orientationJointAxis = viewAxis;
		orientationJointPos = physicsObj.GetOrigin();
		orientationJointYaw = currentYaw;
	} else {
		GetJointWorldTransform(orientationJoint, now, orientationJointPos, orientationJointAxis);
		orientationJointYaw = orientationJointAxis[2].ToYaw();
		orientationJointAxis = kaAngles(0.0f, orientationJointYaw, 0.0f).ToMat3();
	}

	kaAFAttachment *headEnt = head.GetEntity();
	kaVec3 eyepos(vec3_origin);
	if (focusJoint != NO_JOINT) {
		kaMat3 axis(mat3_identity);
		if (headEnt) {
			headEnt->GetJointWorldTransform(focusJoint, now, eyepos, axis);
		} else {
			GetJointWorldTransform(focusJoint, now, eyepos, axis);
		}
		eyeOffset.z = eyepos.z - physicsObj.GetOrigin().z;
		if (ai_debugMove.GetBool() && gameRenderWorld) {
			// seen through walls, for one frame
			gameRenderWorld->DebugLine(colorRed, eyepos, eyepos + orientationJointAxis[0] * DEBUG_EYE_LINE,
				gameLocal.msec, false);
		}
	} else {
		eyepos = GetEyePosition();
	}

	// every joint above is read before any joint below is set
	if (headEnt) {
		CopyJointsFromBodyToHead();
	}
	kaActor::UpdateAnimationControllers();

	kaVec3 focusPos;
	kaEntity *focusEnt = focusEntity.GetEntity();
	if (!allowJointMod || !eyeFocusEnabled || now >= focusTime) {
		focusPos = eyepos + orientationJointAxis[0] * FOCUS_AHEAD;
	} else if (!focusEnt) {
		focusPos = currentFocusPos;
	} else if (focusEnt == enemy.GetEntity()) {
		focusPos = lastSeenEnemyPos + lastSeenEnemyEyeOffset -
				   eyeVerticalOffset * focusEnt->GetPhysics()->GetGravityNormal();
	} else if (focusEnt->IsType(kaActor::Type)) {
		focusPos = static_cast<kaActor *>(focusEnt)->GetEyePosition() -
				   eyeVerticalOffset * focusEnt->GetPhysics()->GetGravityNormal();
	} else {
		focusPos = focusEnt->GetPhysics()->GetOrigin();
	}
	currentFocusPos = currentFocusPos + (focusPos - currentFocusPos) * eyeFocusRate;

	// the yaw from the orientation frame's origin, not from the eyes: an
	// offset eye joint would make the head swing between two angles
	kaAngles newLookAngles;
	newLookAngles.yaw = kaMath::AngleNormalize180((focusPos - orientationJointPos).ToYaw() - orientationJointYaw);
	kaVec3 dir = focusPos - eyepos;
	dir.NormalizeFast();
	const kaVec3 localDir(dir * orientationJointAxis[0], dir * orientationJointAxis[1], dir * orientationJointAxis[2]);
	newLookAngles.pitch = -kaMath::AngleNormalize180(localDir.ToPitch());
	newLookAngles.roll = 0.0f;

	const kaAngles diff = newLookAngles - lookAngles;
	if (eyeAngles != diff) {
		eyeAngles = Clamped(diff, eyeMin, eyeMax);
		if ((diff - eyeAngles).Compare(ang_zero, ALIGN_TOLERANCE)) {
			alignHeadTime = now + int((0.5f + 0.5f * gameLocal.random.RandomFloat()) * float(focusAlignTime));
		} else {
			// the eyes cannot cover it: the head turns now
			alignHeadTime = now;
		}
	}
	if (kaMath::Fabs(newLookAngles.yaw) < ALIGN_TOLERANCE) {
		alignHeadTime = now;
	}
	if (now >= alignHeadTime || now < forceAlignHeadTime) {
		alignHeadTime = now + int((0.5f + 0.5f * gameLocal.random.RandomFloat()) * float(focusAlignTime));
		destLookAngles = Clamped(newLookAngles, lookMin, lookMax);
		destLookAngles.roll = 0.0f;
	}

	kaAngles step = destLookAngles - lookAngles;
	step.pitch = ShortWay(step.pitch, lookMin.pitch, lookMax.pitch);
	step.yaw = ShortWay(step.yaw, lookMin.yaw, lookMax.yaw);
	lookAngles += step * headFocusRate;
	lookAngles.Normalize180();

	for (int i = 0; i < lookJoints.Num(); i++) {
		const kaAngles jointAngles(lookAngles.pitch * lookJointAngles[i].pitch,
			lookAngles.yaw * lookJointAngles[i].yaw, 0.0f);
		animator.SetJointAxis(lookJoints[i], JMT_WORLD, jointAngles.ToMat3());
	}

	if (move.moveType == MOVETYPE_FLY) {
		AdjustFlyingAngles();
	}

	kaAnimator *eyeAnimator = headEnt ? headEnt->GetAnimator() : &animator;
	if (!eyeFocusEnabled) {
		eyeAnimator->ClearJoint(leftEyeJoint);
		eyeAnimator->ClearJoint(rightEyeJoint);
		return true;
	}
	const kaMat3 eyeAxis = (lookAngles + eyeAngles).ToMat3();
	const kaMat3 axis = eyeAxis * orientationJointAxis;
	const kaVec3 left = axis[1] * eyeHorizontalOffset;
	if (headEnt) {
		eyepos -= headEnt->GetPhysics()->GetOrigin();
		const kaMat3 headTranspose = headEnt->GetPhysics()->GetAxis().Transpose();
		eyeAnimator->SetJointPos(leftEyeJoint, JMT_WORLD_OVERRIDE,
			eyepos + (axis[0] * EYE_CONVERGE_AHEAD + left) * headTranspose);
		eyeAnimator->SetJointPos(rightEyeJoint, JMT_WORLD_OVERRIDE,
			eyepos + (axis[0] * EYE_CONVERGE_AHEAD - left) * headTranspose);
	} else {
		eyepos += axis[0] * EYE_CONVERGE_AHEAD - physicsObj.GetOrigin();
		eyeAnimator->SetJointPos(leftEyeJoint, JMT_WORLD_OVERRIDE, eyepos + left);
		eyeAnimator->SetJointPos(rightEyeJoint, JMT_WORLD_OVERRIDE, eyepos - left);
	}
	return true;
}
