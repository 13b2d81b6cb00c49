/*
 * Poses legs and arms in three stages: Init measures two-bone chains in a reference pose, Evaluate
 * solves them again against traced world geometry, and ClearJointMods takes the joint overrides
 * off the animator. The measured lengths, joint-local bend directions and joint-to-bone rotations
 * link the first two stages. Within Evaluate, joints are read, solved in world space and turned
 * back into model space before an override is set. The walk solver also carries ankle and waist
 * heights from call to call for smoothing. Save and Restore share one field order per class, base
 * part first.
 */
#include "vesk/actors/IK.h"
#include "vesk/Game_local.h"

#include <algorithm>

#include "framework/ContentsFlags.h"
#include "framework/services/GameEdit.h"
#include "framework/services/RenderWorld.h"
#include "kalib/Color.h"
#include "kalib/geometry/TraceModel.h"
#include "kalib/geometry/Winding.h"
#include "kalib/math/Math.h"
#include "vesk/actors/ActorCVars.h"
#include "vesk/anim/Anim_Blend.h"
#include "vesk/entities/Entity.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/Clip.h"

namespace {

// The reference pose's joints are built on the heap, up to this size.
const size_t MAX_POSE_BYTES = 1 << 20;

// Ground the walk IK stands on: solid and the IK-only clip.
const int IK_FLOOR_MASK = CONTENTS_SOLID | CONTENTS_IKCLIP;

}  // namespace

kaIK::kaIK()
	: ready(false), applied(false), owner(nullptr), animator(nullptr), poseAnim(0), modelOffset(vec3_origin) {}

// ready records that a derived Init ran to its end, while the cvar is read on each call, so IK can
// be switched at run time without another Init.
bool kaIK::IsInitialized() const {
	return ready && ik_enable.GetBool();
}

// Leaves ready untouched: a derived Init sets it after its joints are measured. The owner and
// animator are stored before the model checks, so a false return can still leave them set.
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
	// Anim number 0 means not found, here and in Restore.
	poseAnim = animator->GetAnim(anim);
	if (!poseAnim) {
		gameLocal.Warning("kaIK::Init: IK for entity '%s' at (%s) has no modified animation.", name,
			where.c_str());
		return false;
	}
	modelOffset = offset;
	return true;
}

// Treats the two bones as sides of a triangle whose base runs from startPos to endPos, and finds
// the corner between them. dir needs a part at right angles to the base, because that part alone
// decides the side to which the corner points.
bool kaIK::SolveTwoBones(const kaVec3 &startPos, const kaVec3 &endPos, const kaVec3 &dir, float len0, float len1,
	kaVec3 &jointPos) {
	kaVec3 vec0 = endPos - startPos;
	const float lengthSqr = vec0.LengthSqr();
	const float lengthInv = kaMath::InvSqrt(lengthSqr);
	const float length = lengthInv * lengthSqr;

	// Lengths 13 and 15 can only form a triangle over a distance from 2 to 28; outside that ySqr
	// below would be negative. The midpoint lies on the line itself, so callers that ignore the
	// result get two bones pointing straight along it.
	if (length > len0 + len1 || length < kaMath::Fabs(len0 - len1)) {
		jointPos = startPos + 0.5f * vec0;
		return false;
	}
	vec0 *= lengthInv;
	// Taking away the share of dir that runs along the base leaves the direction at right angles
	// to it.
	kaVec3 vec1 = dir - vec0 * (dir * vec0);
	vec1.Normalize();

	// The law of cosines gives x, the distance along the base to the foot of the corner's height,
	// and Pythagoras gives that height y. With len0 13, len1 15 and a distance of 14, x = (196 +
	// 169 - 225) / 28 = 5 and y = sqrt(169 - 25) = 12.
	const float x = (length * length + len0 * len0 - len1 * len1) * (0.5f * lengthInv);
	const float ySqr = len0 * len0 - x * x;
	const float y = ySqr * kaMath::InvSqrt(ySqr);
	jointPos = startPos + x * vec0 + y * vec1;
	return true;
}

// The rows are the bone's direction, the part of dir at right angles to it, and their cross
// product. They are unit length and perpendicular, so Transpose() inverts the frame, which
// MeasureChain relies on. The frames measured there and those built in Evaluate must keep the same
// row order, or the stored rotations no longer match.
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

// ---------------------------------------------------------------- the base's pose, joints and save games

std::vector<kaJointMat> kaIK::ReferencePose() const {
	const int numJoints = animator->NumJoints();
	// Compared as size_t and before the vector is allocated, so an oversized joint count ends in
	// the error and not in a huge allocation.
	if (size_t(numJoints) * sizeof(kaJointMat) >= MAX_POSE_BYTES) {
		gameLocal.Error("kaIK: the model of entity '%s' has %d joints, too many", owner->name.c_str(), numJoints);
	}
	// One entry per joint of the animator, so the joint handles found by the Init methods index it
	// directly.
	std::vector<kaJointMat> pose(static_cast<size_t>(numJoints));
	const kaAnim *anim = animator->GetAnim(poseAnim);
	const kaDeclModelDef *modelDef = animator->ModelDef();
	gameEdit->ANIM_CreateAnimFrame(modelDef->ModelHandle(), anim ? anim->MD5Anim(0) : nullptr, numJoints,
		pose.data(), 1, modelDef->GetVisualOffset() + modelOffset, animator->RemoveOrigin());
	return pose;
}

// Runs once per limb at Init. Its results do not depend on where the entity stands, since the
// joints come from the model-space reference pose.
void kaIK::MeasureChain(const kaJointMat &start, const kaJointMat &middle, const kaJointMat &end, const kaVec3 &dir,
	chain_t &chain) {
	// Vectors multiply from the left here, so the transposed axis takes the model-space direction
	// into the joint's own axes. Evaluate multiplies by the animated axis instead, and the bend
	// direction thus turns with the joint.
	chain.startDir = dir * start.ToMat3().Transpose();
	chain.middleDir = dir * middle.ToMat3().Transpose();
	kaMat3 axis;
	chain.length0 = GetBoneAxis(start.ToVec3(), middle.ToVec3(), dir, axis);
	// Holds the joint's rotation relative to its bone: multiplied by the bone's frame it gives
	// back the joint's axis. Evaluate puts the newly solved frame in that place to get the new
	// joint axis.
	chain.boneToStart = start.ToMat3() * axis.Transpose();
	chain.length1 = GetBoneAxis(middle.ToVec3(), end.ToVec3(), dir, axis);
	chain.boneToMiddle = middle.ToMat3() * axis.Transpose();
}

// Callers index the reference pose with the result unchecked, so -1 has to end in the error here.
// The message is a format string and must hold exactly one %s, for the joint name.
int kaIK::RequiredJoint(const char *key, const char *message) const {
	const char *jointName = owner->spawnArgs.GetString(key);
	const int joint = animator->GetJointHandle(jointName);
	if (joint == -1) {
		gameLocal.Error(CAUSE_NOT_FOUND, message, jointName);
	}
	return joint;
}

// Not virtual, like Restore: a call through a kaIK pointer handles just these base fields, so walk
// and reach solvers must be saved and restored through their own type.
void kaIK::Save(kaSaveGame *savefile) const {
	savefile->WriteBool(ready);
	savefile->WriteBool(applied);
	savefile->WriteObject(owner);
	// The anim is stored by name and looked up again on Restore, so the save does not depend on
	// its number. An empty name stands for no anim.
	const kaAnim *anim = animator ? animator->GetAnim(poseAnim) : nullptr;
	savefile->WriteString(anim ? anim->Name() : "");
	savefile->WriteVec3(modelOffset);
}

void kaIK::Restore(kaRestoreGame *savefile) {
	kaStr anim;
	savefile->ReadBool(ready);
	savefile->ReadBool(applied);
	kaClass *object = nullptr;
	savefile->ReadObject(object);
	owner = gameLocal.AsEntity(object);
	savefile->ReadString(anim);
	savefile->ReadVec3(modelOffset);

	// The animator is not in the save; it is fetched again from the restored owner. Without one,
	// poseAnim stays 0.
	animator = owner ? owner->GetAnimator() : nullptr;
	poseAnim = 0;
	if (!animator) {
		return;
	}
	const char *name = owner->name.c_str();
	const kaStr where = owner->GetPhysics()->GetOrigin().ToString(0);
	if (!animator->ModelDef()) {
		gameLocal.Warning("kaIK::Restore: IK for entity '%s' at (%s) has no model set.", name, where.c_str());
	}
	poseAnim = animator->GetAnim(anim.c_str());
	if (!poseAnim) {
		gameLocal.Warning("kaIK::Restore: IK for entity '%s' at (%s) has no modified animation.", name,
			where.c_str());
	}
}

// ---------------------------------------------------------------- walk IK

kaIK_Walk::kaIK_Walk()
	: footClip(nullptr),
	  legCount(0),
	  legMask(0),
	  waistJoint(-1),
	  smoothing(0.75f),
	  waistSmoothing(0.5f),
	  footShift(0.0f),
	  waistShift(0.0f),
	  minWaistFloorDist(0.0f),
	  minWaistAnkleDist(0.0f),
	  footUpTrace(32.0f),
	  footDownTrace(32.0f),
	  tiltWaist(false),
	  usePivot(false),
	  pivotLeg(-1),
	  pivotYaw(0.0f),
	  pivotPoint(vec3_origin),
	  heightsValid(false),
	  lastWaistHeight(0.0f),
	  waistOffset(vec3_origin) {
	// -1 marks a joint that is not set, as it does for pivotLeg, where it makes the first
	// evaluation choose a pivot.
	for (int i = 0; i < MAX_LEGS; i++) {
		footJoint[i] = ankleJoint[i] = kneeJoint[i] = hipJoint[i] = bendJoint[i] = -1;
		hipLocalDir[i] = kneeLocalDir[i] = vec3_origin;
		thighLength[i] = shinLength[i] = 0.0f;
		thighToHip[i] = shinToKnee[i] = mat3_identity;
		lastAnkleHeight[i] = 0.0f;
	}
}

// The foot clip model belongs to this object, which is why Init and Restore delete the old one
// before they replace it.
kaIK_Walk::~kaIK_Walk() {
	delete footClip;
}

bool kaIK_Walk::Init(kaEntity *self, const char *anim, const kaVec3 &offset) {
	if (!self) {
		return false;
	}
	// Clamped because the count bounds loops over arrays of MAX_LEGS: a key of 12 gives 8 legs, a
	// negative one gives 0.
	legCount = std::max(0, std::min(MAX_LEGS, self->spawnArgs.GetInt("ik_numLegs", "0")));
	// An entity without legs succeeds but is not bound, and ready is not set. On a new object
	// Evaluate and ClearJointMods then return at their owner check.
	if (legCount == 0) {
		return true;
	}
	if (!kaIK::Init(self, anim, offset)) {
		return false;
	}
	const std::vector<kaJointMat> pose = ReferencePose();

	legMask = 0;
	for (int i = 0; i < legCount; i++) {
		// Keys count from 1 and arrays from 0, so leg 0 reads "ik_foot1".
		footJoint[i] = RequiredJoint(va("ik_foot%d", i + 1), "kaIK_Walk::Init: invalid foot joint '%s'");
		ankleJoint[i] = RequiredJoint(va("ik_ankle%d", i + 1), "kaIK_Walk::Init: invalid ankle joint '%s'");
		kneeJoint[i] = RequiredJoint(va("ik_knee%d", i + 1), "kaIK_Walk::Init: invalid knee joint '%s'\n");
		hipJoint[i] = RequiredJoint(va("ik_hip%d", i + 1), "kaIK_Walk::Init: invalid hip joint '%s'\n");
		// This joint is optional. When it is missing, the loop below bends the knee towards the
		// model's positive x axis.
		bendJoint[i] = animator->GetJointHandle(self->spawnArgs.GetString(va("ik_dir%d", i + 1)));
		legMask |= 1 << i;
	}
	waistJoint = RequiredJoint("ik_waist", "kaIK_Walk::Init: invalid waist joint '%s'\n");

	for (int i = 0; i < legCount; i++) {
		const kaJointMat &knee = pose[size_t(kneeJoint[i])];
		kaVec3 dir(1.0f, 0.0f, 0.0f);
		if (bendJoint[i] != -1) {
			dir = pose[size_t(bendJoint[i])].ToVec3() - knee.ToVec3();
		}
		// The members of chain_t are references, so MeasureChain writes straight into this leg's
		// array entries.
		chain_t leg = {hipLocalDir[i], kneeLocalDir[i], thighLength[i], shinLength[i], thighToHip[i], shinToKnee[i]};
		MeasureChain(pose[size_t(hipJoint[i])], knee, pose[size_t(ankleJoint[i])], dir, leg);
		lastAnkleHeight[i] = 0.0f;
	}

	const kaDict &args = self->spawnArgs;
	smoothing = args.GetFloat("ik_smoothing", "0.75");
	waistSmoothing = args.GetFloat("ik_waistSmoothing", "0.75");
	footShift = args.GetFloat("ik_footShift", "0");
	waistShift = args.GetFloat("ik_waistShift", "0");
	minWaistFloorDist = args.GetFloat("ik_minWaistFloorDist", "0");
	minWaistAnkleDist = args.GetFloat("ik_minWaistAnkleDist", "0");
	footUpTrace = args.GetFloat("ik_footUpTrace", "32");
	footDownTrace = args.GetFloat("ik_footDownTrace", "32");
	tiltWaist = args.GetInt("ik_tiltWaist", "0") != 0;
	usePivot = args.GetInt("ik_usePivot", "0") != 0;

	// The key gives the full edge length and the polygon needs half of it: 4 makes a square from
	// -2 to 2. With a size of 0 or less no new clip model is built.
	const float size = args.GetFloat("ik_footSize", "4") * 0.5f;
	if (size > 0.0f) {
		const kaVec3 verts[4] = {kaVec3(size, size, 0.0f), kaVec3(-size, size, 0.0f), kaVec3(-size, -size, 0.0f),
			kaVec3(size, -size, 0.0f)};
		kaTraceModel trm;
		trm.SetupPolygon(verts, 4);
		delete footClip;
		footClip = new kaClipModel(trm);
	}
	ready = true;
	return true;
}

kaVec3 kaIK_Walk::FloorTrace(const kaVec3 &start, const kaVec3 &end, const kaMat3 &axis) const {
	trace_t results;
	gameLocal.clip.Translation(results, start, end, footClip, axis, IK_FLOOR_MASK, owner);
	return results.endPos;
}

// The order matters: feet are probed first, ankle targets follow from the floors, the waist from
// the ankles, and hips and knees from both. All reads of the animated pose come before the first
// override.
void kaIK_Walk::Evaluate() {
	// Runs at most once per new game frame, as a second pass would apply the smoothing twice. With
	// all legs disabled it returns before touching a joint.
	if (!owner || !gameLocal.isNewFrame || !legMask) {
		return;
	}
	// Up is against gravity, and heights below are dot products with it, so nothing here assumes
	// that up is the z axis.
	const kaVec3 normal = -owner->GetPhysics()->GetGravityNormal();
	const kaMat3 &modelAxis = owner->GetRenderEntity()->axis;
	const kaMat3 modelAxisT = modelAxis.Transpose();
	const kaVec3 &physicsOrigin = owner->GetPhysics()->GetOrigin();
	const float modelHeight = physicsOrigin * normal;
	const kaVec3 modelOrigin = physicsOrigin + modelOffset * modelAxis;
	const int time = gameLocal.time;

	animator->CreateFrame(time, false);

	// the feet as animated, and the lowest of them
	kaVec3 footPos[MAX_LEGS];
	int lowestFoot = 0;
	float lowestHeight = kaMath::INFINITY;
	for (int i = 0; i < legCount; i++) {
		kaVec3 origin;
		kaMat3 axis;
		animator->GetJointTransform(footJoint[i], time, origin, axis);
		footPos[i] = modelOrigin + origin * modelAxis;
		const float height = footPos[i] * normal;
		// The strict comparison keeps the lower leg number when two feet are equally low.
		if (height < lowestHeight) {
			lowestHeight = height;
			lowestFoot = i;
		}
	}

	// the lowest foot's floor is probed where it stood when it became the lowest
	if (usePivot) {
		const float yaw = modelAxis[0].ToYaw();
		// Normalizing keeps a turn across the wrap small: from 350 to 10 degrees the raw
		// difference is -340, which becomes 20 and keeps the pivot.
		if (lowestFoot != pivotLeg || kaMath::Fabs(kaMath::AngleNormalize180(yaw - pivotYaw)) > 30.0f) {
			pivotLeg = lowestFoot;
			pivotYaw = yaw;
			pivotPoint = footPos[lowestFoot];
		}
		// pivotLeg equals lowestFoot by now. Only the probe below uses footPos, so the pinned
		// point changes which floor is found and not the animated ankle position.
		footPos[pivotLeg] = pivotPoint;
	}

	// Disabled legs keep 0 here; it is not used as a height, since their shift is set to 0 further
	// down.
	float floorHeight[MAX_LEGS] = {};
	for (int i = 0; i < legCount; i++) {
		if (!(legMask & (1 << i))) {
			continue;
		}
		const kaVec3 end =
			FloorTrace(footPos[i] + normal * footUpTrace, footPos[i] - normal * footDownTrace, mat3_identity);
		floorHeight[i] = end * normal;
		if (ik_debug.GetBool() && footClip && gameRenderWorld) {
			const float h = owner->spawnArgs.GetFloat("ik_footSize", "4") * 0.5f;
			kaFixedWinding w;
			w += kaVec3(h, h, 0.0f);
			w += kaVec3(-h, h, 0.0f);
			w += kaVec3(-h, -h, 0.0f);
			w += kaVec3(h, -h, 0.0f);
			gameRenderWorld->DebugWinding(colorRed, w, end, mat3_identity);
		}
	}

	const bool onGround = owner->GetPhysics()->HasGroundContacts();
	bool onPlat = false;
	// The class is looked up by name, and the loop is skipped when it is not found. Standing on
	// such an entity turns ankle smoothing off below, so the feet do not lag behind its movement.
	const kaTypeInfo *platType = kaClass::GetClass("kaPlat");
	for (int i = 0; platType && i < owner->GetPhysics()->GetNumContacts(); i++) {
		const int num = owner->GetPhysics()->GetContact(i).entityNum;
		// The range test must come before the lookup, because the contact's number indexes the
		// entity array.
		const kaEntity *ent = num >= 0 && num < MAX_GENTITIES ? gameLocal.entities[num] : nullptr;
		if (ent && ent->IsType(*platType)) {
			onPlat = true;
		}
	}

	// the ankles lifted or lowered to their floors
	kaVec3 anklePos[MAX_LEGS];
	kaMat3 ankleAxis[MAX_LEGS];
	float smallestShift = kaMath::INFINITY;
	float largestAnkleHeight = -kaMath::INFINITY;
	for (int i = 0; i < legCount; i++) {
		const bool enabled = (legMask & (1 << i)) != 0;
		// The shift is the floor's height relative to the physics origin: a floor at 58 under an
		// origin at 64 gives -6. In the air, or for a disabled leg, it is 0 and the foot follows
		// the animation.
		float shift = onGround && enabled ? floorHeight[i] - modelHeight + footShift : 0.0f;
		// Taken before smoothing, because the waist has its own smoothing below. Shifts of 3 and
		// -6 give -6, so the leg that must reach furthest down decides.
		if (shift < smallestShift) {
			smallestShift = shift;
		}
		kaVec3 origin;
		animator->GetJointTransform(ankleJoint[i], time, origin, ankleAxis[i]);
		anklePos[i] = modelOrigin + origin * modelAxis;
		const float height = anklePos[i] * normal;
		if (!onPlat && heightsValid) {
			// Leaves the given share of the remaining distance: with smoothing 0.75, a last height
			// of 10 and a target of 14, the shift loses 3 and the ankle ends at 11.
			shift -= smoothing * (shift + height - lastAnkleHeight[i]);
		}
		anklePos[i] += normal * shift;
		lastAnkleHeight[i] = height + shift;
		if (lastAnkleHeight[i] > largestAnkleHeight) {
			largestAnkleHeight = lastAnkleHeight[i];
		}
	}

	// the waist drops with the lowest foot
	kaVec3 waistOrigin;
	kaMat3 waistAxis;
	animator->GetJointTransform(waistJoint, time, waistOrigin, waistAxis);
	const kaVec3 waistPos = modelOrigin + waistOrigin * modelAxis;
	waistOffset = normal * (smallestShift + waistShift);

	// Checked only when the waist is being lowered. With an offset of -10, a minimum of 12 and a
	// floor 15 below the waist, the trace stops at 15, dist is 5, and raising by 7 leaves the
	// waist 12 above the floor.
	if (minWaistFloorDist > 0.0f && waistOffset * normal < 0.0f) {
		const kaVec3 start = waistPos;
		const kaVec3 end = waistPos + waistOffset - normal * minWaistFloorDist;
		const kaVec3 reached = FloorTrace(start, end, modelAxis);
		const float dist = (waistPos + waistOffset - reached) * normal;
		if (dist < minWaistFloorDist) {
			waistOffset += normal * (minWaistFloorDist - dist);
		}
	}
	if (minWaistAnkleDist > 0.0f) {
		// The highest ankle is the one nearest the waist, so clearing it clears the others too. A
		// waist at 40 over an ankle at 20 with a minimum of 24 is raised by 4.
		const float dist = (waistPos + waistOffset) * normal - largestAnkleHeight;
		if (dist < minWaistAnkleDist) {
			waistOffset += normal * (minWaistAnkleDist - dist);
		}
	}

	// the first evaluation after a reset only records the heights
	const float waistHeight = (waistPos + waistOffset) * normal;
	// Without earlier heights there is nothing to smooth from, so no joints are overridden in this
	// call. The ankle heights were already recorded in the loop above.
	if (!heightsValid) {
		lastWaistHeight = waistHeight;
		heightsValid = true;
		return;
	}
	waistOffset -= normal * (waistSmoothing * (waistHeight - lastWaistHeight));
	lastWaistHeight = (waistPos + waistOffset) * normal;

	// hips and knees bent to reach the ankles from the moved waist
	kaMat3 hipAxis[MAX_LEGS], kneeAxis[MAX_LEGS];
	// Disabled legs are solved as well: their hips move with the waist, so their knees must bend
	// anew for the ankles to stay at their targets.
	for (int i = 0; i < legCount; i++) {
		kaVec3 origin;
		kaMat3 axis;
		animator->GetJointTransform(hipJoint[i], time, origin, axis);
		const kaVec3 hipPos = modelOrigin + waistOffset + origin * modelAxis;
		const kaVec3 hipDir = hipLocalDir[i] * axis * modelAxis;
		animator->GetJointTransform(kneeJoint[i], time, origin, axis);
		const kaVec3 kneeDir = kneeLocalDir[i] * axis * modelAxis;

		kaVec3 kneePos;
		// The result can be ignored: for an ankle out of reach the midpoint is a usable knee, and
		// the leg points straight at the ankle. Only directions are used from here on.
		SolveTwoBones(hipPos, anklePos[i], kneeDir, thighLength[i], shinLength[i], kneePos);
		kaMat3 boneAxis;
		GetBoneAxis(hipPos, kneePos, hipDir, boneAxis);
		// modelAxisT takes the world-space bone frame into model space, where the overrides are
		// given. In the reference pose the product is just the hip's original axis.
		hipAxis[i] = thighToHip[i] * (boneAxis * modelAxisT);
		GetBoneAxis(kneePos, anklePos[i], kneeDir, boneAxis);
		kneeAxis[i] = shinToKnee[i] * (boneAxis * modelAxisT);

		if (ik_debug.GetBool() && gameRenderWorld) {
			gameRenderWorld->DebugLine(colorCyan, hipPos, kneePos);
			gameRenderWorld->DebugLine(colorRed, kneePos, anklePos[i]);
			gameRenderWorld->DebugLine(colorYellow, kneePos, kneePos + hipDir);
			gameRenderWorld->DebugLine(colorGreen, kneePos, kneePos + kneeDir);
		}
	}

	// every modification set once all are computed: setting one rebuilds the frame
	animator->SetJointAxis(waistJoint, JMT_WORLD_OVERRIDE, waistAxis);
	// Undoes the step from model to world space made for waistPos, now with the offset included.
	animator->SetJointPos(waistJoint, JMT_WORLD_OVERRIDE, (waistPos + waistOffset - modelOrigin) * modelAxisT);
	for (int i = 0; i < legCount; i++) {
		animator->SetJointAxis(hipJoint[i], JMT_WORLD_OVERRIDE, hipAxis[i]);
		animator->SetJointAxis(kneeJoint[i], JMT_WORLD_OVERRIDE, kneeAxis[i]);
		// The ankle gets its animated axis back; otherwise it would turn with the newly bent shin.
		animator->SetJointAxis(ankleJoint[i], JMT_WORLD_OVERRIDE, ankleAxis[i]);
	}
	applied = true;
}

// Must undo exactly the joints that Evaluate overrides, so a joint added there needs its line
// here. It does nothing when no override is set.
void kaIK_Walk::ClearJointMods() {
	if (!owner || !applied) {
		return;
	}
	animator->SetJointAxis(waistJoint, JMT_NONE, mat3_identity);
	animator->SetJointPos(waistJoint, JMT_NONE, vec3_origin);
	for (int i = 0; i < legCount; i++) {
		animator->SetJointAxis(hipJoint[i], JMT_NONE, mat3_identity);
		animator->SetJointAxis(kneeJoint[i], JMT_NONE, mat3_identity);
		animator->SetJointAxis(ankleJoint[i], JMT_NONE, mat3_identity);
	}
	applied = false;
}

void kaIK_Walk::EnableAll() {
	// Sets one bit per leg: 3 legs give 8 - 1 = 7, and no legs give 0.
	legMask = (1 << legCount) - 1;
	// Old heights may belong to another place or pose, so the next Evaluate records new ones
	// before it smooths again.
	heightsValid = false;
}

void kaIK_Walk::DisableAll() {
	legMask = 0;
	heightsValid = false;
}

// Numbers outside the mask's range are ignored. Unlike EnableAll it keeps the recorded heights, so
// the foot eases towards its floor instead of starting afresh.
void kaIK_Walk::EnableLeg(int num) {
	if (num >= 0 && num < MAX_LEGS) {
		legMask |= 1 << num;
	}
}

void kaIK_Walk::DisableLeg(int num) {
	if (num >= 0 && num < MAX_LEGS) {
		legMask &= ~(1 << num);
	}
}

void kaIK_Walk::Save(kaSaveGame *savefile) const {
	kaIK::Save(savefile);
	savefile->WriteClipModel(footClip);
	savefile->WriteInt(legCount);
	savefile->WriteInt(legMask);
	// Arrays are written at their full MAX_LEGS size whatever legCount is, so the layout stays
	// fixed. Changing MAX_LEGS or the order of these lists changes the save format, and Restore
	// must change with it.
	for (const int *joints : {footJoint, ankleJoint, kneeJoint, hipJoint, bendJoint}) {
		for (int i = 0; i < MAX_LEGS; i++) {
			savefile->WriteInt(joints[i]);
		}
	}
	savefile->WriteInt(waistJoint);
	for (const kaVec3 *dirs : {hipLocalDir, kneeLocalDir}) {
		for (int i = 0; i < MAX_LEGS; i++) {
			savefile->WriteVec3(dirs[i]);
		}
	}
	for (const float *lengths : {thighLength, shinLength}) {
		for (int i = 0; i < MAX_LEGS; i++) {
			savefile->WriteFloat(lengths[i]);
		}
	}
	for (const kaMat3 *axes : {thighToHip, shinToKnee}) {
		for (int i = 0; i < MAX_LEGS; i++) {
			savefile->WriteMat3(axes[i]);
		}
	}
	for (float f : {smoothing, waistSmoothing, footShift, waistShift, minWaistFloorDist, minWaistAnkleDist,
			 footUpTrace, footDownTrace}) {
		savefile->WriteFloat(f);
	}
	savefile->WriteBool(tiltWaist);
	savefile->WriteBool(usePivot);
	savefile->WriteInt(pivotLeg);
	savefile->WriteFloat(pivotYaw);
	savefile->WriteVec3(pivotPoint);
	savefile->WriteBool(heightsValid);
	savefile->WriteFloat(lastWaistHeight);
	for (int i = 0; i < MAX_LEGS; i++) {
		savefile->WriteFloat(lastAnkleHeight[i]);
	}
	savefile->WriteVec3(waistOffset);
}

void kaIK_Walk::Restore(kaRestoreGame *savefile) {
	kaIK::Restore(savefile);
	delete footClip;
	// Cleared after the delete so that no dangling pointer is left while the saved clip model is
	// read.
	footClip = nullptr;
	savefile->ReadClipModel(footClip);
	savefile->ReadInt(legCount);
	savefile->ReadInt(legMask);
	for (int *joints : {footJoint, ankleJoint, kneeJoint, hipJoint, bendJoint}) {
		for (int i = 0; i < MAX_LEGS; i++) {
			savefile->ReadInt(joints[i]);
		}
	}
	savefile->ReadInt(waistJoint);
	for (kaVec3 *dirs : {hipLocalDir, kneeLocalDir}) {
		for (int i = 0; i < MAX_LEGS; i++) {
			savefile->ReadVec3(dirs[i]);
		}
	}
	for (float *lengths : {thighLength, shinLength}) {
		for (int i = 0; i < MAX_LEGS; i++) {
			savefile->ReadFloat(lengths[i]);
		}
	}
	for (kaMat3 *axes : {thighToHip, shinToKnee}) {
		for (int i = 0; i < MAX_LEGS; i++) {
			savefile->ReadMat3(axes[i]);
		}
	}
	for (float *f : {&smoothing, &waistSmoothing, &footShift, &waistShift, &minWaistFloorDist, &minWaistAnkleDist,
			 &footUpTrace, &footDownTrace}) {
		savefile->ReadFloat(*f);
	}
	savefile->ReadBool(tiltWaist);
	savefile->ReadBool(usePivot);
	savefile->ReadInt(pivotLeg);
	savefile->ReadFloat(pivotYaw);
	savefile->ReadVec3(pivotPoint);
	savefile->ReadBool(heightsValid);
	savefile->ReadFloat(lastWaistHeight);
	for (int i = 0; i < MAX_LEGS; i++) {
		savefile->ReadFloat(lastAnkleHeight[i]);
	}
	savefile->ReadVec3(waistOffset);

	// the counts index the arrays and the joints the animator's: a save that
	// does not fit this model is refused
	const int numJoints = animator ? animator->NumJoints() : 0;
	// The leg count is checked first, as it bounds the loop below. -1 is valid for pivotLeg and
	// bendJoint, which may be unset, but not for the joints that Evaluate moves.
	bool fits = legCount >= 0 && legCount <= MAX_LEGS && (pivotLeg >= -1 && pivotLeg < MAX_LEGS);
	for (int i = 0; fits && i < legCount; i++) {
		for (int joint : {footJoint[i], ankleJoint[i], kneeJoint[i], hipJoint[i]}) {
			fits = fits && joint >= 0 && joint < numJoints;
		}
		fits = fits && bendJoint[i] >= -1 && bendJoint[i] < numJoints;
	}
	if (fits && legCount > 0 && (waistJoint < 0 || waistJoint >= numJoints)) {
		fits = false;
	}
	if (!fits) {
		savefile->Error("kaIK_Walk::Restore: the saved legs do not fit the model");
	}
}

// ---------------------------------------------------------------- reach IK

kaIK_Reach::kaIK_Reach() : armCount(0), armMask(0) {
	for (int i = 0; i < MAX_ARMS; i++) {
		handJoint[i] = elbowJoint[i] = shoulderJoint[i] = elbowDirJoint[i] = -1;
		shoulderLocalDir[i] = elbowLocalDir[i] = vec3_origin;
		upperArmLength[i] = lowerArmLength[i] = 0.0f;
		upperArmToShoulder[i] = lowerArmToElbow[i] = mat3_identity;
	}
}

bool kaIK_Reach::Init(kaEntity *self, const char *anim, const kaVec3 &offset) {
	if (!self) {
		return false;
	}
	// Clamped to the array size, as for the legs. With no arms the call succeeds without binding
	// an owner or setting ready.
	armCount = std::max(0, std::min(MAX_ARMS, self->spawnArgs.GetInt("ik_numArms", "0")));
	if (armCount == 0) {
		return true;
	}
	if (!kaIK::Init(self, anim, offset)) {
		return false;
	}
	const std::vector<kaJointMat> pose = ReferencePose();

	armMask = 0;
	for (int i = 0; i < armCount; i++) {
		handJoint[i] = RequiredJoint(va("ik_hand%d", i + 1), "kaIK_Reach::Init: invalid hand joint '%s'");
		elbowJoint[i] = RequiredJoint(va("ik_elbow%d", i + 1), "kaIK_Reach::Init: invalid elbow joint '%s'\n");
		shoulderJoint[i] =
			RequiredJoint(va("ik_shoulder%d", i + 1), "kaIK_Reach::Init: invalid shoulder joint '%s'\n");
		elbowDirJoint[i] = animator->GetJointHandle(self->spawnArgs.GetString(va("ik_elbowDir%d", i + 1)));
		armMask |= 1 << i;
	}

	for (int i = 0; i < armCount; i++) {
		const kaJointMat &elbow = pose[size_t(elbowJoint[i])];
		// The default bend is towards negative x, opposite to that of the knees. It is used when
		// the entity names no direction joint the model has.
		kaVec3 dir(-1.0f, 0.0f, 0.0f);
		if (elbowDirJoint[i] != -1) {
			dir = pose[size_t(elbowDirJoint[i])].ToVec3() - elbow.ToVec3();
		}
		chain_t arm = {shoulderLocalDir[i], elbowLocalDir[i], upperArmLength[i], lowerArmLength[i],
			upperArmToShoulder[i], lowerArmToElbow[i]};
		MeasureChain(pose[size_t(shoulderJoint[i])], elbow, pose[size_t(handJoint[i])], dir, arm);
	}
	ready = true;
	return true;
}

// Needs a bound owner, which it uses at once. Positions start from the render entity's origin, not
// from the physics origin and modelOffset as in the walk solver.
void kaIK_Reach::Evaluate() {
	const renderEntity_s *re = owner->GetRenderEntity();
	const kaVec3 &modelOrigin = re->origin;
	const kaMat3 &modelAxis = re->axis;
	const kaMat3 modelAxisT = modelAxis.Transpose();
	const int time = gameLocal.time;

	kaMat3 shoulderAxis[MAX_ARMS], elbowAxis[MAX_ARMS];
	for (int i = 0; i < armCount; i++) {
		kaVec3 origin;
		kaMat3 axis;
		animator->GetJointTransform(shoulderJoint[i], time, origin, axis);
		const kaVec3 shoulderPos = modelOrigin + origin * modelAxis;
		const kaVec3 shoulderDir = shoulderLocalDir[i] * axis * modelAxis;

		// the hand pulled back to whatever stands between it and the shoulder
		animator->GetJointTransform(handJoint[i], time, origin, axis);
		kaVec3 handPos = modelOrigin + origin * modelAxis;
		trace_t trace;
		// The trace starts at the shoulder, so it stops at the first solid on the way out. If
		// nothing is in the way, the hand target stays where the animation put it.
		gameLocal.clip.Translation(trace, shoulderPos, handPos, nullptr, mat3_identity, CONTENTS_SOLID, owner);
		handPos = trace.endPos;

		animator->GetJointTransform(elbowJoint[i], time, origin, axis);
		const kaVec3 elbowDir = elbowLocalDir[i] * axis * modelAxis;
		kaVec3 elbowPos;
		// A hand pulled in closer than the difference of the two lengths gives the midpoint as
		// elbow, and both bones then lie on the shoulder-hand line.
		SolveTwoBones(shoulderPos, handPos, elbowDir, upperArmLength[i], lowerArmLength[i], elbowPos);

		if (ik_debug.GetBool() && gameRenderWorld) {
			gameRenderWorld->DebugLine(colorCyan, shoulderPos, elbowPos);
			gameRenderWorld->DebugLine(colorRed, elbowPos, handPos);
			gameRenderWorld->DebugLine(colorYellow, elbowPos, elbowPos + elbowDir);
			gameRenderWorld->DebugLine(colorGreen, elbowPos, elbowPos + shoulderDir);
		}

		kaMat3 boneAxis;
		GetBoneAxis(shoulderPos, elbowPos, shoulderDir, boneAxis);
		shoulderAxis[i] = upperArmToShoulder[i] * (boneAxis * modelAxisT);
		GetBoneAxis(elbowPos, handPos, elbowDir, boneAxis);
		elbowAxis[i] = lowerArmToElbow[i] * (boneAxis * modelAxisT);
	}

	// A separate loop, so that the second arm is read from the plain animation and not from a
	// frame that already holds the first arm's overrides.
	for (int i = 0; i < armCount; i++) {
		animator->SetJointAxis(shoulderJoint[i], JMT_WORLD_OVERRIDE, shoulderAxis[i]);
		animator->SetJointAxis(elbowJoint[i], JMT_WORLD_OVERRIDE, elbowAxis[i]);
	}
	applied = true;
}

void kaIK_Reach::ClearJointMods() {
	if (!owner || !applied) {
		return;
	}
	for (int i = 0; i < armCount; i++) {
		animator->SetJointAxis(shoulderJoint[i], JMT_NONE, mat3_identity);
		animator->SetJointAxis(elbowJoint[i], JMT_NONE, mat3_identity);
		animator->SetJointAxis(handJoint[i], JMT_NONE, mat3_identity);
	}
	applied = false;
}

// Follows the walk solver's pattern: base fields first, then counts, then arrays at their full
// MAX_ARMS size, in the order Restore reads them.
void kaIK_Reach::Save(kaSaveGame *savefile) const {
	kaIK::Save(savefile);
	savefile->WriteInt(armCount);
	savefile->WriteInt(armMask);
	for (const int *joints : {handJoint, elbowJoint, shoulderJoint, elbowDirJoint}) {
		for (int i = 0; i < MAX_ARMS; i++) {
			savefile->WriteInt(joints[i]);
		}
	}
	for (const kaVec3 *dirs : {shoulderLocalDir, elbowLocalDir}) {
		for (int i = 0; i < MAX_ARMS; i++) {
			savefile->WriteVec3(dirs[i]);
		}
	}
	for (const float *lengths : {upperArmLength, lowerArmLength}) {
		for (int i = 0; i < MAX_ARMS; i++) {
			savefile->WriteFloat(lengths[i]);
		}
	}
	for (const kaMat3 *axes : {upperArmToShoulder, lowerArmToElbow}) {
		for (int i = 0; i < MAX_ARMS; i++) {
			savefile->WriteMat3(axes[i]);
		}
	}
}

void kaIK_Reach::Restore(kaRestoreGame *savefile) {
	kaIK::Restore(savefile);
	savefile->ReadInt(armCount);
	savefile->ReadInt(armMask);
	for (int *joints : {handJoint, elbowJoint, shoulderJoint, elbowDirJoint}) {
		for (int i = 0; i < MAX_ARMS; i++) {
			savefile->ReadInt(joints[i]);
		}
	}
	for (kaVec3 *dirs : {shoulderLocalDir, elbowLocalDir}) {
		for (int i = 0; i < MAX_ARMS; i++) {
			savefile->ReadVec3(dirs[i]);
		}
	}
	for (float *lengths : {upperArmLength, lowerArmLength}) {
		for (int i = 0; i < MAX_ARMS; i++) {
			savefile->ReadFloat(lengths[i]);
		}
	}
	for (kaMat3 *axes : {upperArmToShoulder, lowerArmToElbow}) {
		for (int i = 0; i < MAX_ARMS; i++) {
			savefile->ReadMat3(axes[i]);
		}
	}
	const int numJoints = animator ? animator->NumJoints() : 0;
	// The count is tested before the loop uses it as a bound. The joints tested are the ones
	// Evaluate hands to the animator, so each must exist in the present model.
	bool fits = armCount >= 0 && armCount <= MAX_ARMS;
	for (int i = 0; fits && i < armCount; i++) {
		for (int joint : {handJoint[i], elbowJoint[i], shoulderJoint[i]}) {
			fits = fits && joint >= 0 && joint < numJoints;
		}
	}
	if (!fits) {
		savefile->Error("kaIK_Reach::Restore: the saved arms do not fit the model");
	}
}
