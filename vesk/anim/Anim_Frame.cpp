// Building an animator's joint frame: the channels blended over the default
// pose (or an articulated figure's pose), the joint modifiers applied in the
// single pass from parents to children; the figure's pose itself, the frame
// bounds with their cache, the root's movement and single joints.
#include "kalib/math/Simd.h"
#include "kalib/services/CVarSystem.h"
#include "vesk/anim/AnimCVars.h"
#include "vesk/anim/AnimGame.h"
#include "vesk/anim/Anim_Blend.h"
#include "vesk/gamesys/GameCore.h"

namespace {

// Horizontal extent beyond which GetBounds warns while g_debugBounds is set; height is not
// checked.
const float BIG_BOUNDS = 2048.0f;

// A joint's rotation by a modifier, given its own rotation and its parent's
// in model space (identity for the root).
kaMat3 ModifiedAxis(jointModTransform_t kind, const kaMat3 &mat, const kaMat3 &own, const kaMat3 &parent) {
	// Vectors are rows, so the left factor applies first and own * parent leads from joint space
	// to model space. The local kinds put mat before the parent's rotation, JMT_WORLD puts it
	// after, and the overrides drop the joint's own rotation.
	switch (kind) {
	case JMT_LOCAL:
		return mat * (own * parent);
	case JMT_LOCAL_OVERRIDE:
		return mat * parent;
	case JMT_WORLD:
		return (own * parent) * mat;
	case JMT_WORLD_OVERRIDE:
		return mat;
	default:
		return own * parent;
	}
}

// Take a parent at (10,0,0) that turns +x onto +y, own (5,0,0) and pos (1,0,0). JMT_LOCAL gives
// (10,6,0), JMT_LOCAL_OVERRIDE (10,1,0), JMT_WORLD (11,5,0), JMT_WORLD_OVERRIDE (1,0,0), and no
// modifier (10,5,0).
kaVec3 ModifiedPosition(jointModTransform_t kind, const kaVec3 &pos, const kaVec3 &own, const kaVec3 &parentPos,
	const kaMat3 &parent) {
	switch (kind) {
	case JMT_LOCAL:
		return parentPos + (own + pos) * parent;
	case JMT_LOCAL_OVERRIDE:
		return parentPos + pos * parent;
	case JMT_WORLD:
		return parentPos + own * parent + pos;
	case JMT_WORLD_OVERRIDE:
		return pos;
	default:
		return parentPos + own * parent;
	}
}

}  // namespace

bool kaAnimator::Tracing() const {
	// A value of -2 traces every animator that has an entity, any other value only the entity of
	// that number. An animator without an entity is not traced.
	const int debug = g_debugAnim.GetInteger();
	return entity && (debug == -2 || debug == gameCore->GetEntityNumber(entity));
}

bool kaAnimator::HasAFPose() const {
	// the pose's lists survive a change of model; one made for another
	// skeleton is left out
	return AFPoseJoints.Num() && AFPoseFrame.Num() == numJoints && AFPoseJoints[AFPoseJoints.Num() - 1] < numJoints;
}

// Returns true only when the joint matrices were rebuilt. False does not mean that they are
// unusable: they may already be current for this time, or nothing may have moved since the last
// build.
bool kaAnimator::CreateFrame(int currentTime, bool force) {
	static kaCVar r_showSkel("r_showSkel", "0", CVAR_RENDERER | CVAR_INTEGER, "", 0, 2,
		kaCmdSystem::ArgCompletion_Integer<0, 2>);

	if (animGame->SkippingCinematic()) {
		return false;
	}
	if (!modelDef || !modelDef->ModelHandle() || !joints || numJoints <= 0) {
		return false;
	}
	if (!force && !r_showSkel.GetInteger()) {
		if (lastFrameTime == currentTime) {
			return false;
		}
		// An idle animator keeps its last matrices, except when no frame time is recorded (-1) or
		// one final update is still owed after a change.
		if (lastFrameTime != -1 && !finalUpdatePending && !IsAnimating(currentTime)) {
			return false;
		}
	}
	// Recorded before the remaining early returns, so a second unforced call for the same time
	// stops at the test above even if this one builds nothing.
	lastFrameTime = currentTime;
	finalUpdatePending = false;

	const bool tracing = Tracing();
	if (tracing) {
		common->Printf("---------------\n%d: entity '%s':\n", gameCore->GetTime(), gameCore->GetEntityName(entity));
		common->Printf("model '%s':\n", modelDef->GetModelName());
	}

	const kaJointQuat *defaultPose = HasAFPose() ? AFPoseFrame.Ptr() : modelDef->GetDefaultPose();
	if (!defaultPose) {
		return false;
	}
	kaJointScratch<kaJointQuat> frame(numJoints);
	SIMDProcessor->Memcpy(frame.Ptr(), defaultPose, numJoints * int(sizeof(kaJointQuat)));
	// Joint modifiers alone are reason enough to go on: they are then applied to the starting
	// pose. With neither blends nor modifiers, the joints keep their previous matrices.
	if (!BlendChannels(currentTime, frame.Ptr(), tracing) && !jointMods.Num()) {
		return false;
	}
	// The matrices are still relative to their parents after the conversion;
	// TransformWithModifiers brings them into model space.
	SIMDProcessor->ConvertJointQuatsToJointMats(joints, frame.Ptr(), numJoints);
	TransformWithModifiers();
	return true;
}

// Blends into frame, which must already hold a complete starting pose, and reports whether
// anything contributed. Blends earlier in a channel claim weight first, and a channel stops once
// its weight reaches 1.
bool kaAnimator::BlendChannels(int currentTime, kaJointQuat *frame, bool tracing) const {
	bool hasAnim = false;
	float baseBlend = 0.0f;
	for (const kaAnimBlend &blend : channels[ANIMCHANNEL_ALL]) {
		if (blend.BlendAnim(currentTime, ANIMCHANNEL_ALL, numJoints, frame, baseBlend, removeOriginOffset, false,
				tracing)) {
			hasAnim = true;
			if (baseBlend >= 1.0f) {
				break;
			}
		}
	}

	// the partial channels share the room the whole body left
	if (baseBlend < 1.0f) {
		for (int i = ANIMCHANNEL_TORSO; i <= ANIMCHANNEL_HEAD; i++) {
			if (!modelDef->NumJointsOnChannel(i)) {
				continue;
			}
			// Each partial channel starts from a copy of the base weight, not from what the
			// previous channel reached. With 0.25 taken by the whole body, torso and head each
			// have 0.75 left.
			float weight = baseBlend;
			for (const kaAnimBlend &blend : channels[i]) {
				if (blend.BlendAnim(currentTime, i, numJoints, frame, weight, removeOriginOffset, false, tracing)) {
					hasAnim = true;
					if (weight >= 1.0f) {
						break;
					}
				}
			}
			if (tracing && !AFPoseJoints.Num() && !weight) {
				common->Printf("%d: %s using default pose in model '%s'\n", gameCore->GetTime(), channelNames[i],
					modelDef->GetModelName());
			}
		}
	}

	// the eyelids override whatever lies below them
	if (modelDef->NumJointsOnChannel(ANIMCHANNEL_EYELIDS)) {
		// This stands outside the test of baseBlend, so eyelid anims are blended even when the
		// whole-body channel has taken the full weight.
		float weight = baseBlend;
		for (const kaAnimBlend &blend : channels[ANIMCHANNEL_EYELIDS]) {
			if (blend.BlendAnim(currentTime, ANIMCHANNEL_EYELIDS, numJoints, frame, weight, removeOriginOffset, true,
					tracing)) {
				hasAnim = true;
				if (weight >= 1.0f) {
					break;
				}
			}
		}
	}

	// Comes last so that the figure's pose lies over all channels. It counts as animation, which
	// makes CreateFrame build the joints even when no anim is playing.
	if (HasAFPose()) {
		BlendAFPose(frame);
		hasAnim = true;
	}
	return hasAnim;
}

// Requires jointMods sorted by joint number with one entry per joint, and parents numbered below
// their children. Runs of joints between modifiers go to the SIMD transform in one call. With 10
// joints and modifiers on 3 and 7, the order is 1-2, joint 3, 4-6, joint 7, 8-9.
void kaAnimator::TransformWithModifiers() {
	const int *parents = modelDef->JointParents();
	int firstMod = 0;
	if (jointMods.Num() && jointMods[0]->jointnum == 0) {
		const jointMod_t &mod = *jointMods[0];
		joints[0].SetRotation(ModifiedAxis(mod.transformAxis, mod.mat, joints[0].ToMat3(), mat3_identity));
		// At the root only JMT_LOCAL adds to the animated position; the other kinds, JMT_WORLD
		// included, replace it.
		switch (mod.transformPos) {
		case JMT_NONE:
			break;
		case JMT_LOCAL:
			joints[0].SetTranslation(joints[0].ToVec3() + mod.pos);
			break;
		default:
			joints[0].SetTranslation(mod.pos);
			break;
		}
		firstMod = 1;
	}
	// even an overriding root position carries the model's offset
	joints[0].SetTranslation(joints[0].ToVec3() + modelDef->GetVisualOffset());

	int next = 1;
	for (int i = firstMod; i < jointMods.Num(); i++) {
		const jointMod_t &mod = *jointMods[i];
		const int j = mod.jointnum;
		// The list is sorted, so all later modifiers lie beyond this skeleton too.
		if (j >= numJoints) {
			break;
		}
		if (next < j) {
			SIMDProcessor->TransformJoints(joints, parents, next, j - 1);
		}
		// The parent is final by now, because its number is below j and everything up to j - 1 has
		// been transformed. Joint j itself is still relative to it.
		const kaJointMat &parent = joints[parents[j]];
		const kaMat3 parentAxis = parent.ToMat3();
		const kaMat3 axis = ModifiedAxis(mod.transformAxis, mod.mat, joints[j].ToMat3(), parentAxis);
		const kaVec3 pos =
			ModifiedPosition(mod.transformPos, mod.pos, joints[j].ToVec3(), parent.ToVec3(), parentAxis);
		joints[j].SetRotation(axis);
		joints[j].SetTranslation(pos);
		next = j + 1;
	}
	if (next < numJoints) {
		SIMDProcessor->TransformJoints(joints, parents, next, numJoints - 1);
	}
}

// ------------------------------------------------------------ the figure's pose

bool kaAnimator::BlendAFPose(kaJointQuat *blendFrame) const {
	if (!AFPoseJoints.Num()) {
		return false;
	}
	// Only the listed joints move towards the figure's pose; the others keep what the channels
	// gave them. The frame sizes are not compared here, so the caller has to check HasAFPose()
	// first.
	SIMDProcessor->BlendJoints(blendFrame, AFPoseFrame.Ptr(), AFPoseBlendWeight, AFPoseJoints.Ptr(),
		AFPoseJoints.Num());
	return true;
}

// First step of making a pose, followed by SetAFPoseJointMod for the driven joints and then
// FinishAFPose. The joint list is sized to the skeleton and then emptied without giving up its
// storage, so that later inserts have room.
void kaAnimator::InitAFPose() {
	if (!modelDef) {
		return;
	}
	const int num = modelDef->NumJoints();
	AFPoseJoints.SetNum(num);
	AFPoseJoints.SetNum(0, false);
	AFPoseJointMods.SetNum(num);
	AFPoseFrame.SetNum(num);
}

void kaAnimator::SetAFPoseJointMod(jointHandle_t jointNum, AFJointModType_t mod, const kaMat3 &axis,
	const kaVec3 &origin) {
	// Before InitAFPose has sized the array, every joint number fails this test and is ignored.
	if (jointNum < 0 || jointNum >= AFPoseJointMods.Num()) {
		return;
	}
	AFPoseJointMods[jointNum].mod = mod;
	AFPoseJointMods[jointNum].axis = axis;
	AFPoseJointMods[jointNum].origin = origin;

	// the first entry not below the joint
	int lo = 0, hi = AFPoseJoints.Num();
	// Binary search that keeps the list ascending and free of duplicates. Inserting 7 into {2,5,9}
	// ends with lo at 2 and gives {2,5,7,9}. Setting a listed joint again only overwrites its
	// modifier.
	while (lo < hi) {
		const int mid = (lo + hi) / 2;
		if (AFPoseJoints[mid] < jointNum) {
			lo = mid + 1;
		} else {
			hi = mid;
		}
	}
	if (lo == AFPoseJoints.Num() || AFPoseJoints[lo] != jointNum) {
		AFPoseJoints.Insert(jointNum, lo);
	}
}

// Takes frame 0 of the anim as a base, puts the driven joints where the figure has them in model
// space, and stores the result relative to parents, as the channel blending needs it. The early
// returns leave an earlier pose unchanged.
void kaAnimator::FinishAFPose(int animNum, const kaBounds &bounds, int time) {
	const kaAnim *anim = modelDef ? modelDef->GetAnim(animNum) : nullptr;
	if (!anim) {
		return;
	}
	const int num = modelDef->NumJoints();
	if (!num) {
		return;
	}
	const kaMD5Anim *md5anim = anim->MD5Anim(0);
	if (!md5anim) {
		return;
	}
	if (num != md5anim->NumJoints()) {
		gameCore->Warning("Model '%s' has different # of joints than anim '%s'", modelDef->GetModelName(),
			md5anim->Name());
		return;
	}
	// joints set for another skeleton cannot be posed on this one
	while (AFPoseJoints.Num() && AFPoseJoints[AFPoseJoints.Num() - 1] >= num) {
		AFPoseJoints.RemoveIndex(AFPoseJoints.Num() - 1);
	}
	if (AFPoseJointMods.Num() < num) {
		AFPoseJointMods.SetNum(num);
	}
	AFPoseFrame.SetNum(num);

	kaJointScratch<kaJointQuat> jointFrame(num);
	md5anim->GetSingleFrame(0, jointFrame.Ptr(), modelDef->GetChannelJoints(ANIMCHANNEL_ALL),
		modelDef->NumJointsOnChannel(ANIMCHANNEL_ALL));
	if (removeOriginOffset) {
		jointFrame[0].t.Zero();
	}
	kaJointScratch<kaJointMat> jointMats(num);
	SIMDProcessor->ConvertJointQuatsToJointMats(jointMats.Ptr(), jointFrame.Ptr(), num);

	const int *parents = modelDef->JointParents();
	int i = 0;
	if (AFPoseJoints.Num() && AFPoseJoints[0] == 0) {
		const kaAFPoseJointMod &mod = AFPoseJointMods[0];
		// AFJM_ORIGIN supplies only a position and AFJM_AXIS only a rotation; otherwise both are
		// taken. The part not supplied stays as the anim has it.
		if (mod.mod != AFJM_ORIGIN) {
			jointMats[0].SetRotation(mod.axis);
		}
		if (mod.mod != AFJM_AXIS) {
			jointMats[0].SetTranslation(mod.origin);
		}
		i = 1;
	}
	int next = 1;
	for (; i < AFPoseJoints.Num(); i++) {
		const int j = AFPoseJoints[i];
		if (next < j) {
			SIMDProcessor->TransformJoints(jointMats.Ptr(), parents, next, j - 1);
		}
		const kaJointMat &parent = jointMats[parents[j]];
		const kaAFPoseJointMod &mod = AFPoseJointMods[j];
		const kaMat3 parentAxis = parent.ToMat3();
		// The modifier's axis and origin are already in model space and are stored without the
		// parent's transform. Whatever it does not supply is still parent-relative and must be
		// carried through the parent.
		if (mod.mod == AFJM_ORIGIN) {
			jointMats[j].SetRotation(jointMats[j].ToMat3() * parentAxis);
		} else {
			jointMats[j].SetRotation(mod.axis);
		}
		if (mod.mod == AFJM_AXIS) {
			jointMats[j].SetTranslation(parent.ToVec3() + jointMats[j].ToVec3() * parentAxis);
		} else {
			jointMats[j].SetTranslation(mod.origin);
		}
		next = j + 1;
	}
	if (next < num) {
		SIMDProcessor->TransformJoints(jointMats.Ptr(), parents, next, num - 1);
	}
	// Back to parent-relative form, the form of the default pose and of the frame that BlendAFPose
	// blends into.
	SIMDProcessor->UntransformJoints(jointMats.Ptr(), parents, 1, num - 1);
	SIMDProcessor->ConvertJointMatsToJointQuats(AFPoseFrame.Ptr(), jointMats.Ptr(), num);

	// the driven joints' ancestors are locked to the pose too
	kaJointScratch<bool> marked(num);
	for (int j = 0; j < num; j++) {
		marked[j] = false;
	}
	// The climb ends at the root's negative parent or at a marked joint, whose ancestors are
	// marked already. If joint 6 hangs on 4, 4 on 1 and 1 on the root, driving 6 marks 6, 4, 1 and
	// 0.
	for (int k = 0; k < AFPoseJoints.Num(); k++) {
		for (int j = AFPoseJoints[k]; j >= 0 && !marked[j]; j = parents[j]) {
			marked[j] = true;
		}
	}
	// Rebuilding in index order restores the ascending order. The list now also holds ancestors
	// that were given no modifier, so a new pose has to start from InitAFPose again.
	AFPoseJoints.SetNum(0, false);
	for (int j = 0; j < num; j++) {
		if (marked[j]) {
			AFPoseJoints.Append(j);
		}
	}

	AFPoseBounds = bounds;
	AFPoseTime = time;
	ForceUpdate();
}

void kaAnimator::ClearAFPose() {
	// A rebuild is needed only if a pose was in effect. Emptying the joint list is what switches
	// the pose off; AFPoseFrame keeps its size for the next one.
	if (AFPoseJoints.Num()) {
		ForceUpdate();
	}
	AFPoseBlendWeight = 1.0f;
	AFPoseJoints.SetNum(0, false);
	AFPoseBounds.Clear();
	AFPoseTime = 0;
}

// ------------------------------------------------------------ bounds and movement

bool kaAnimator::GetBounds(int currentTime, kaBounds &bounds) {
	if (!modelDef || !modelDef->ModelHandle()) {
		return false;
	}
	// Counts the contributions, the figure's bounds being one of them, so that a result with none
	// can fall back on the cached bounds.
	int count = 0;
	if (AFPoseJoints.Num()) {
		bounds = AFPoseBounds;
		count = 1;
	} else {
		bounds.Clear();
	}
	for (const auto &channel : channels) {
		for (const kaAnimBlend &blend : channel) {
			if (blend.AddBounds(currentTime, bounds, removeOriginOffset)) {
				count++;
			}
		}
	}

	if (!count) {
		// the last animated frame's bounds, or the model's
		if (!frameBounds.IsCleared()) {
			// The cached bounds were stored with the visual offset included, so it must not be
			// added again.
			bounds = frameBounds;
			return true;
		}
		bounds.Zero();
		return false;
	}

	bounds.TranslateSelf(modelDef->GetVisualOffset());
	if (g_debugBounds.GetBool()) {
		const float x = bounds[1][0] - bounds[0][0];
		const float y = bounds[1][1] - bounds[0][1];
		if (x > BIG_BOUNDS || y > BIG_BOUNDS) {
			if (entity) {
				gameCore->Warning("big frameBounds on entity '%s' with model '%s': %f,%f",
					gameCore->GetEntityName(entity), modelDef->GetModelName(), x, y);
			} else {
				gameCore->Warning("big frameBounds on model '%s': %f,%f", modelDef->GetModelName(), x, y);
			}
		}
	}
	frameBounds = bounds;
	return true;
}

void kaAnimator::GetOrigin(int currentTime, kaVec3 &pos) const {
	pos.Zero();
	if (!modelDef || !modelDef->ModelHandle() || !modelDef->NumJoints()) {
		return;
	}
	float weight = 0.0f;
	for (const kaAnimBlend &blend : channels[ANIMCHANNEL_ALL]) {
		blend.BlendOrigin(currentTime, pos, weight, removeOriginOffset);
	}
	// The root joint may belong to a partial channel, whose blends then use the weight that the
	// whole-body channel left.
	const int rootChannel = modelDef->Joints()[0].channel;
	if (rootChannel != ANIMCHANNEL_ALL) {
		for (const kaAnimBlend &blend : channels[rootChannel]) {
			blend.BlendOrigin(currentTime, pos, weight, removeOriginOffset);
		}
	}
	pos += modelDef->GetVisualOffset();
}

// The visual offset that GetOrigin adds is left out here, since it cancels in a difference of two
// positions.
void kaAnimator::GetDelta(int fromtime, int totime, kaVec3 &delta) const {
	delta.Zero();
	if (!modelDef || !modelDef->ModelHandle() || !modelDef->NumJoints() || fromtime == totime) {
		return;
	}
	float weight = 0.0f;
	for (const kaAnimBlend &blend : channels[ANIMCHANNEL_ALL]) {
		blend.BlendDelta(fromtime, totime, delta, weight);
	}
	const int rootChannel = modelDef->Joints()[0].channel;
	if (rootChannel != ANIMCHANNEL_ALL) {
		for (const kaAnimBlend &blend : channels[rootChannel]) {
			blend.BlendDelta(fromtime, totime, delta, weight);
		}
	}
}

bool kaAnimator::GetDeltaRotation(int fromtime, int totime, kaMat3 &delta) const {
	delta.Identity();
	if (!modelDef || !modelDef->ModelHandle() || !modelDef->NumJoints() || fromtime == totime) {
		return false;
	}
	kaQuat q(0.0f, 0.0f, 0.0f, 1.0f);
	float weight = 0.0f;
	for (const kaAnimBlend &blend : channels[ANIMCHANNEL_ALL]) {
		blend.BlendDeltaRotation(fromtime, totime, q, weight);
	}
	const int rootChannel = modelDef->Joints()[0].channel;
	if (rootChannel != ANIMCHANNEL_ALL) {
		for (const kaAnimBlend &blend : channels[rootChannel]) {
			blend.BlendDeltaRotation(fromtime, totime, q, weight);
		}
	}
	// Without any contributing blend, delta stays the identity, and false tells the caller that it
	// was not animated.
	if (weight > 0.0f) {
		delta = q.ToMat3();
		return true;
	}
	return false;
}

// ------------------------------------------------------------ single joints

bool kaAnimator::GetJointTransform(jointHandle_t jointHandle, int currentTime, kaVec3 &offset, kaMat3 &axis) {
	if (!modelDef || jointHandle < 0 || jointHandle >= modelDef->NumJoints()) {
		return false;
	}
	// The result is ignored because false also covers joints that are already current. An idle
	// animator therefore answers with its last built frame.
	CreateFrame(currentTime, false);
	if (!joints || jointHandle >= numJoints) {
		return false;
	}
	offset = joints[jointHandle].ToVec3();
	axis = joints[jointHandle].ToMat3();
	return true;
}

bool kaAnimator::GetJointLocalTransform(jointHandle_t jointHandle, int currentTime, kaVec3 &offset, kaMat3 &axis) {
	if (!GetJointTransform(jointHandle, currentTime, offset, axis)) {
		return false;
	}
	// Undoes offset = parentPos + local * parentAxis; the transpose is the inverse of a rotation.
	// With the parent at (10,0,0) turning +x onto +y, a joint at (10,5,0) gives (5,0,0). The root
	// has no parent and keeps its model-space values.
	if (jointHandle > 0) {
		const kaJointMat &parent = joints[modelDef->JointParents()[jointHandle]];
		const kaMat3 parentAxisT = parent.ToMat3().Transpose();
		offset = (offset - parent.ToVec3()) * parentAxisT;
		axis = axis * parentAxisT;
	}
	return true;
}
