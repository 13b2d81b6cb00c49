// The animator: an entity's channels of blend slots, its joint modifiers,
// the frame-command service and its save-game record. Building the joint
// frame from them is Anim_Frame.cpp.
#include <cstring>

#include "vesk/anim/AnimGame.h"
#include "vesk/anim/Anim_Blend.h"
#include "vesk/gamesys/Class.h"
#include "vesk/gamesys/GameCore.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/script/ScriptGame.h"

// Starts without model, entity or joints, which the other methods accept as an empty animator. A
// granularity of 1 keeps the pose lists at the size they need instead of rounding it up.
kaAnimator::kaAnimator()
	: modelDef(nullptr), entity(nullptr), numJoints(0), joints(nullptr), lastFrameTime(-1),
	  finalUpdatePending(false), removeOriginOffset(false), forceUpdate(false), AFPoseBlendWeight(1.0f),
	  AFPoseTime(0) {
	frameBounds.Clear();
	AFPoseBounds.Clear();
	AFPoseJoints.SetGranularity(1);
	AFPoseJointMods.SetGranularity(1);
	AFPoseFrame.SetGranularity(1);
	for (auto &channel : channels) {
		for (kaAnimBlend &blend : channel) {
			blend.Reset(nullptr);
		}
	}
}

kaAnimator::~kaAnimator() {
	FreeData();
}

size_t kaAnimator::Allocated() const {
	size_t size = size_t(jointMods.Allocated()) + size_t(jointMods.Num()) * sizeof(jointMods[0]) +
		size_t(numJoints) * sizeof(joints[0]);
	size += size_t(AFPoseJoints.Allocated() + AFPoseJointMods.Allocated() + AFPoseFrame.Allocated());
	return size;
}

size_t kaAnimator::Size() const {
	return sizeof(*this) + Allocated();
}

// Brings the animator back to having no model; the destructor, SetModel and Restore all begin with
// it. The entity pointer stays, so a new model can be set for the same owner. The slots are reset
// before modelDef is dropped, so none is left referring to the old definition.
void kaAnimator::FreeData() {
	if (entity) {
		animGame->BecomeInactive(entity, TH_ANIMATE);
	}
	for (auto &channel : channels) {
		for (kaAnimBlend &blend : channel) {
			blend.Reset(nullptr);
		}
	}
	jointMods.DeleteContents(true);
	Mem_Free16(joints);
	joints = nullptr;
	numJoints = 0;
	modelDef = nullptr;
	ForceUpdate();
}

void kaAnimator::BecomeActive() {
	if (entity) {
		animGame->BecomeActive(entity, TH_ANIMATE);
	}
}

// Marks the built frame as out of date in two ways: -1 is the time the constructor sets, before
// any frame exists, and forceUpdate makes FrameHasChanged answer true while something is still
// animating.
void kaAnimator::ForceUpdate() {
	lastFrameTime = -1;
	forceUpdate = true;
}

// The old model goes first, even when the new name turns out to be empty or unknown, so a null
// result means an animator without a model, not one that kept its former model.
kaRenderModel *kaAnimator::SetModel(const char *modelname) {
	FreeData();
	if (!modelname || !*modelname) {
		return nullptr;
	}
	modelDef = dynamic_cast<const kaDeclModelDef *>(declManager->FindType(DECL_MODELDEF, modelname, false));
	if (!modelDef) {
		return nullptr;
	}
	kaRenderModel *renderModel = modelDef->ModelHandle();
	if (!renderModel) {
		// The definition is dropped again, so that a modelDef set here always comes with joints
		// set up for it.
		modelDef = nullptr;
		return nullptr;
	}
	modelDef->Touch();
	// Fills numJoints, joints and frameBounds. The array belongs to the animator from here on and
	// is released by FreeData, which is why the old one had to be freed before this call
	// overwrites the pointer.
	modelDef->SetupJoints(&numJoints, &joints, frameBounds, removeOriginOffset);
	renderModel->Reset();
	// The slots get the new definition only now that the model is known to exist.
	for (auto &channel : channels) {
		for (kaAnimBlend &blend : channel) {
			blend.Reset(modelDef);
		}
	}
	return renderModel;
}

kaRenderModel *kaAnimator::ModelHandle() const {
	return modelDef ? modelDef->ModelHandle() : nullptr;
}

// Lends the animator's own array: the pointer is good only until the next SetModel or Restore, and
// is null with a count of 0 when there is no model.
void kaAnimator::GetJoints(int *num, kaJointMat **jointsPtr) {
	*num = numJoints;
	*jointsPtr = joints;
}

// Without a model the list is left as it was, not emptied.
void kaAnimator::GetJointList(const char *jointnames, kaList<jointHandle_t> &jointList) const {
	if (modelDef) {
		modelDef->GetJointList(jointnames, jointList);
	}
}

int kaAnimator::NumAnims() const {
	return modelDef ? modelDef->NumAnims() : 0;
}

const kaAnim *kaAnimator::GetAnim(int index) const {
	return modelDef ? modelDef->GetAnim(index) : nullptr;
}

int kaAnimator::GetAnim(const char *name) const {
	return modelDef ? modelDef->GetAnim(name) : 0;
}

bool kaAnimator::HasAnim(const char *name) const {
	return modelDef && modelDef->HasAnim(name);
}

// Returns the first joint in the definition's order whose parent is the given one, and the joint
// itself when it has no child. With hips 1 under origin 0 and chest 2 under hips, 0 gives 1 and 2
// gives 2. Only a missing model gives -1.
jointHandle_t kaAnimator::GetFirstChild(jointHandle_t jointnum) const {
	if (!modelDef) {
		return -1;
	}
	const int num = modelDef->NumJoints();
	const jointInfo_t *joint = modelDef->Joints();
	for (int i = 0; i < num; i++) {
		if (joint[i].parentNum == jointnum) {
			return joint[i].num;
		}
	}
	return jointnum;
}

jointHandle_t kaAnimator::GetFirstChild(const char *name) const {
	return GetFirstChild(GetJointHandle(name));
}

jointHandle_t kaAnimator::GetJointHandle(const char *name) const {
	const kaRenderModel *model = ModelHandle();
	return model ? model->GetJointHandle(name) : -1;
}

const char *kaAnimator::GetJointName(jointHandle_t handle) const {
	const kaRenderModel *model = ModelHandle();
	return model ? model->GetJointName(handle) : "";
}

// Unlike the look-ups above, this one has no neutral answer: a missing model or a joint outside 0
// to numJoints - 1 is an error.
int kaAnimator::GetChannelForJoint(jointHandle_t joint) const {
	if (!modelDef) {
		gameCore->Error("kaAnimator::GetChannelForJoint: NULL model");
	}
	if (joint < 0 || joint >= numJoints) {
		gameCore->Error("kaAnimator::GetChannelForJoint: invalid joint num (%d)", joint);
	}
	return modelDef->GetJoint(joint)->channel;
}

// The operation is the caller's method name, used only in the message.
void kaAnimator::CheckChannel(int channelNum, const char *operation) const {
	if (channelNum < 0 || channelNum >= ANIM_NumAnimChannels) {
		gameCore->Error("kaAnimator::%s : channel out of range", operation);
	}
}

// The pointer stands for the channel's first slot, not for the animation in it: the next push
// moves that animation to slot 1 and puts another in its place.
kaAnimBlend *kaAnimator::CurrentAnim(int channelNum) {
	CheckChannel(channelNum, "CurrentAnim");
	return &channels[channelNum][0];
}

// ------------------------------------------------------------ channels

void kaAnimator::PushAnims(int channelNum, int currentTime, int blendTime) {
	kaAnimBlend *channel = channels[channelNum];
	// No push when slot 0 contributes nothing, or when it was started at this very time: with a
	// start time and a current time of 1000 the new animation simply takes over the slot, so
	// several starts in one frame don't use up the older slots.
	if (!channel[0].GetWeight(currentTime) || channel[0].startTime == currentTime) {
		return;
	}
	// Runs from the back so that each slot is copied before it is overwritten; what was in the
	// last slot is lost.
	for (int i = ANIM_MaxAnimsPerChannel - 1; i > 0; i--) {
		channel[i] = channel[i - 1];
	}
	// Slot 0 is emptied for the new animation, while its former content, now in slot 1, is faded
	// out over blendTime.
	channel[0].Reset(modelDef);
	channel[1].Clear(currentTime, blendTime);
	ForceUpdate();
}

// The common start of PlayAnim, CycleAnim and SetFrame: checks the channel, pushes the old
// animation down and hands out slot 0. Null, with the channel untouched, when there is no model or
// no animation of that number; the callers then do nothing.
kaAnimBlend *kaAnimator::StartSlot(int channelNum, int animNum, int currentTime, int blendTime,
	const char *operation) {
	CheckChannel(channelNum, operation);
	if (!modelDef || !modelDef->GetAnim(animNum)) {
		return nullptr;
	}
	PushAnims(channelNum, currentTime, blendTime);
	return &channels[channelNum][0];
}

void kaAnimator::PlayAnim(int channelNum, int animNum, int currentTime, int blendTime) {
	kaAnimBlend *slot = StartSlot(channelNum, animNum, currentTime, blendTime, "PlayAnim");
	if (slot) {
		slot->PlayAnim(modelDef, animNum, currentTime, blendTime);
		// The owner may have been put to sleep by ServiceAnims when its last animation ended, so
		// it is woken for the new one.
		BecomeActive();
	}
}

void kaAnimator::CycleAnim(int channelNum, int animNum, int currentTime, int blendTime) {
	kaAnimBlend *slot = StartSlot(channelNum, animNum, currentTime, blendTime, "CycleAnim");
	if (slot) {
		slot->CycleAnim(modelDef, animNum, currentTime, blendTime);
		BecomeActive();
	}
}

void kaAnimator::SetFrame(int channelNum, int animNum, int frame, int currentTime, int blendTime) {
	kaAnimBlend *slot = StartSlot(channelNum, animNum, currentTime, blendTime, "SetFrame");
	if (slot) {
		slot->SetFrame(modelDef, animNum, frame, currentTime, blendTime);
		BecomeActive();
	}
}

// Goes over all slots, not just the current one, since animations pushed down earlier may still be
// fading out.
void kaAnimator::Clear(int channelNum, int currentTime, int cleartime) {
	CheckChannel(channelNum, "Clear");
	for (kaAnimBlend &blend : channels[channelNum]) {
		blend.Clear(currentTime, cleartime);
	}
	ForceUpdate();
}

void kaAnimator::ClearAllAnims(int currentTime, int cleartime) {
	for (int i = 0; i < ANIM_NumAnimChannels; i++) {
		Clear(i, currentTime, cleartime);
	}
	// The physics pose is not held in a slot, so clearing the channels doesn't reach it.
	ClearAFPose();
	ForceUpdate();
}

void kaAnimator::SyncAnimChannels(int channelNum, int fromChannelNum, int currentTime, int blendTime) {
	if (channelNum < 0 || channelNum >= ANIM_NumAnimChannels || fromChannelNum < 0 ||
		fromChannelNum >= ANIM_NumAnimChannels) {
		gameCore->Error("kaAnimator::SyncToChannel : channel out of range");
	}
	const kaAnimBlend &fromBlend = channels[fromChannelNum][0];
	kaAnimBlend &toBlend = channels[channelNum][0];
	// The weight the source is heading for, not the one it has now, so both channels end at the
	// same value even when the source is still blending.
	const float weight = fromBlend.blendEndValue;
	// When both channels already run the same animation over the same times, nothing is pushed or
	// copied and only the weight below is set anew. Syncing a channel to itself takes this path
	// too.
	if (fromBlend.Anim() != toBlend.Anim() || fromBlend.GetStartTime() != toBlend.GetStartTime() ||
		fromBlend.GetEndTime() != toBlend.GetEndTime()) {
		// toBlend refers to the slot, not to its content, so after the push it is the freed slot 0
		// that receives the copy.
		PushAnims(channelNum, currentTime, blendTime);
		toBlend = fromBlend;
		// The copy brought the source's weights along; zeroing them lets this channel blend in
		// from nothing instead of jumping to the source's weight.
		toBlend.blendStartValue = 0.0f;
		toBlend.blendEndValue = 0.0f;
	}
	// The blend is dated one millisecond back, 999 for a current time of 1000, so it has already
	// begun at the current time.
	toBlend.SetWeight(weight, currentTime - 1, blendTime);
	// the source channel fires the commands
	toBlend.allowFrameCommands = false;
	BecomeActive();
}

// ------------------------------------------------------------ joint modifiers

jointMod_t *kaAnimator::FindOrAddJointMod(jointHandle_t jointnum) {
	if (!modelDef || !modelDef->ModelHandle() || jointnum < 0 || jointnum >= numJoints) {
		return nullptr;
	}
	int i = 0;
	// The list is kept in ascending joint order with one modifier a joint. With modifiers on 2, 5
	// and 9, joint 5 finds its own, joint 6 stops at 9 and is inserted at index 2, and joint 12
	// runs off the end and is appended. ClearJoint and Restore rely on this order.
	for (; i < jointMods.Num(); i++) {
		if (jointMods[i]->jointnum == jointnum) {
			return jointMods[i];
		}
		if (jointMods[i]->jointnum > jointnum) {
			break;
		}
	}
	// A new modifier has no effect yet: both kinds are JMT_NONE until SetJointPos or SetJointAxis
	// sets its half, and the other half stays as it is.
	jointMod_t *mod = new jointMod_t;
	mod->jointnum = jointnum;
	mod->mat.Identity();
	mod->pos.Zero();
	mod->transformPos = JMT_NONE;
	mod->transformAxis = JMT_NONE;
	jointMods.Insert(mod, i);
	return mod;
}

// Changes only the position half, so an axis set earlier on the same joint is kept. A joint out of
// range is ignored.
void kaAnimator::SetJointPos(jointHandle_t jointnum, jointModTransform_t transform_type, const kaVec3 &pos) {
	jointMod_t *mod = FindOrAddJointMod(jointnum);
	if (!mod) {
		return;
	}
	mod->pos = pos;
	mod->transformPos = transform_type;
	BecomeActive();
	ForceUpdate();
}

void kaAnimator::SetJointAxis(jointHandle_t jointnum, jointModTransform_t transform_type, const kaMat3 &mat) {
	jointMod_t *mod = FindOrAddJointMod(jointnum);
	if (!mod) {
		return;
	}
	mod->mat = mat;
	mod->transformAxis = transform_type;
	BecomeActive();
	ForceUpdate();
}

void kaAnimator::ClearJoint(jointHandle_t jointnum) {
	if (!modelDef || !modelDef->ModelHandle() || jointnum < 0 || jointnum >= numJoints) {
		return;
	}
	for (int i = 0; i < jointMods.Num(); i++) {
		if (jointMods[i]->jointnum == jointnum) {
			// The list holds pointers, so the modifier is deleted here before its entry is
			// removed.
			delete jointMods[i];
			jointMods.RemoveIndex(i);
			ForceUpdate();
			return;
		}
		// In an ascending list a higher number means that the joint has no modifier.
		if (jointMods[i]->jointnum > jointnum) {
			return;
		}
	}
}

void kaAnimator::ClearAllJoints() {
	// Asked before the deletion, so that clearing an animator without modifiers doesn't force a
	// rebuild.
	if (jointMods.Num()) {
		ForceUpdate();
	}
	jointMods.DeleteContents(true);
}

// ------------------------------------------------------------ service

void kaAnimator::ServiceAnims(int fromtime, int totime) {
	if (!modelDef) {
		return;
	}
	if (modelDef->ModelHandle()) {
		// Fading slots are asked as well as the current one; this has to come before the check
		// below, so that commands due in the span still fire when the animation ends within it.
		for (auto &channel : channels) {
			for (const kaAnimBlend &blend : channel) {
				blend.CallFrameCommands(entity, fromtime, totime);
			}
		}
	}
	// Nothing is left to play at the end of the span, so the owner stops animating. A definition
	// whose model is gone ends up here too.
	if (!IsAnimating(totime)) {
		finalUpdatePending = true;
		if (entity) {
			// presented once more with the stopped pose
			animGame->BecomeInactive(entity, TH_ANIMATE);
			animGame->BecomeActive(entity, TH_UPDATEVISUALS);
		}
	}
}

bool kaAnimator::IsAnimating(int currentTime) const {
	if (!modelDef || !modelDef->ModelHandle()) {
		return false;
	}
	// The pose still counts at its own time: with an AFPoseTime of 500, 500 is animating and 501
	// is not, unless a slot is.
	if (AFPoseJoints.Num() && currentTime <= AFPoseTime) {
		return true;
	}
	for (const auto &channel : channels) {
		for (const kaAnimBlend &blend : channel) {
			if (!blend.IsDone(currentTime)) {
				return true;
			}
		}
	}
	return false;
}

bool kaAnimator::FrameHasChanged(int currentTime) const {
	if (!modelDef || !modelDef->ModelHandle()) {
		return false;
	}
	if (AFPoseJoints.Num() && currentTime <= AFPoseTime) {
		return true;
	}
	for (const auto &channel : channels) {
		for (const kaAnimBlend &blend : channel) {
			if (blend.FrameHasChanged(currentTime)) {
				return true;
			}
		}
	}
	// A forced update alone isn't enough: once everything is done the answer is false, even with
	// the flag set.
	return forceUpdate && IsAnimating(currentTime);
}

// ------------------------------------------------------------ anim queries

animFlags_t kaAnimator::GetAnimFlags(int animnum) const {
	const kaAnim *anim = GetAnim(animnum);
	if (anim) {
		return anim->GetAnimFlags();
	}
	animFlags_t none;
	// Stands for an unknown animation, with no flag set.
	memset(&none, 0, sizeof(none));
	return none;
}

int kaAnimator::NumFrames(int animnum) const {
	const kaAnim *anim = GetAnim(animnum);
	return anim ? anim->NumFrames() : 0;
}

int kaAnimator::NumSyncedAnims(int animnum) const {
	const kaAnim *anim = GetAnim(animnum);
	return anim ? anim->NumAnims() : 0;
}

const char *kaAnimator::AnimName(int animnum) const {
	const kaAnim *anim = GetAnim(animnum);
	return anim ? anim->Name() : "";
}

const char *kaAnimator::AnimFullName(int animnum) const {
	const kaAnim *anim = GetAnim(animnum);
	return anim ? anim->FullName() : "";
}

int kaAnimator::AnimLength(int animnum) const {
	const kaAnim *anim = GetAnim(animnum);
	return anim ? anim->Length() : 0;
}

// The result is a reference, so the fallback is the global vec3_origin and not a local zero
// vector.
const kaVec3 &kaAnimator::TotalMovementDelta(int animnum) const {
	const kaAnim *anim = GetAnim(animnum);
	return anim ? anim->TotalMovementDelta() : vec3_origin;
}

// ------------------------------------------------------------ save games

void kaAnimator::Save(kaSaveGame *savefile) const {
	// The record has no tags: Restore reads the same fields in the same order, so a change to
	// either needs its match in the other. Each list is preceded by its count.
	savefile->WriteModelDef(modelDef);
	savefile->WriteObject(entity ? scriptGame->EntityObject(entity) : nullptr);

	savefile->WriteInt(jointMods.Num());
	for (int i = 0; i < jointMods.Num(); i++) {
		const jointMod_t &mod = *jointMods[i];
		savefile->WriteInt(mod.jointnum);
		savefile->WriteMat3(mod.mat);
		savefile->WriteVec3(mod.pos);
		savefile->WriteInt(mod.transformPos);
		savefile->WriteInt(mod.transformAxis);
	}

	savefile->WriteInt(numJoints);
	// The built matrices are saved too, so a restored animator has its last frame before it builds
	// a new one.
	for (int i = 0; i < numJoints; i++) {
		for (float value : joints[i].mat) {
			savefile->WriteFloat(value);
		}
	}

	savefile->WriteInt(lastFrameTime);
	savefile->WriteBool(finalUpdatePending);
	savefile->WriteBool(forceUpdate);
	savefile->WriteBounds(frameBounds);
	savefile->WriteFloat(AFPoseBlendWeight);

	savefile->WriteInt(AFPoseJoints.Num());
	for (int i = 0; i < AFPoseJoints.Num(); i++) {
		savefile->WriteInt(AFPoseJoints[i]);
	}
	savefile->WriteInt(AFPoseJointMods.Num());
	for (int i = 0; i < AFPoseJointMods.Num(); i++) {
		savefile->WriteInt(AFPoseJointMods[i].mod);
		savefile->WriteMat3(AFPoseJointMods[i].axis);
		savefile->WriteVec3(AFPoseJointMods[i].origin);
	}
	savefile->WriteInt(AFPoseFrame.Num());
	for (int i = 0; i < AFPoseFrame.Num(); i++) {
		const kaQuat &q = AFPoseFrame[i].q;
		savefile->WriteFloat(q.x);
		savefile->WriteFloat(q.y);
		savefile->WriteFloat(q.z);
		savefile->WriteFloat(q.w);
		savefile->WriteVec3(AFPoseFrame[i].t);
	}
	savefile->WriteBounds(AFPoseBounds);
	savefile->WriteInt(AFPoseTime);
	savefile->WriteBool(removeOriginOffset);

	for (const auto &channel : channels) {
		for (const kaAnimBlend &blend : channel) {
			blend.Save(savefile);
		}
	}
}

namespace {

// A count from a save: within [0, max], else the restore error.
int ReadCount(kaRestoreGame *savefile, int max, const char *what) {
	int num;
	savefile->ReadInt(num);
	// The limit is the model's joint count, since no list in the record has more than one entry a
	// joint. Checking here keeps a damaged count from sizing a list.
	if (num < 0 || num > max) {
		savefile->Error("kaAnimator::Restore: %d %s for a model of %d joints", num, what, max);
	}
	return num;
}

// The number is checked before it becomes an enum value. The test takes JMT_NONE as the first kind
// and JMT_WORLD_OVERRIDE as the last, so a kind added after it has to move the bound.
jointModTransform_t ReadTransform(kaRestoreGame *savefile) {
	int kind;
	savefile->ReadInt(kind);
	if (kind < JMT_NONE || kind > JMT_WORLD_OVERRIDE) {
		savefile->Error("kaAnimator::Restore: joint modifier kind %d", kind);
	}
	return jointModTransform_t(kind);
}

}  // namespace

void kaAnimator::Restore(kaRestoreGame *savefile) {
	// Has to come before the entity is read, because it puts the previous owner to sleep.
	FreeData();
	savefile->ReadModelDef(modelDef);
	kaClass *owner;
	savefile->ReadObject(owner);
	entity = owner ? gameCore->AsEntity(owner) : nullptr;

	// every count and joint number is checked against the model the
	// definition names now, which the frame is built for
	const kaRenderModel *model = ModelHandle();
	// A default model counts as having no joints, so a record of 3 joints is refused when the
	// definition now yields only the default.
	const int modelJoints = model && !model->IsDefaultModel() ? model->NumJoints() : 0;

	const int numMods = ReadCount(savefile, modelJoints, "joint modifiers");
	for (int i = 0; i < numMods; i++) {
		jointMod_t *mod = new jointMod_t;
		// Appended before its fields are read, so the list already owns it if one of the reads
		// below ends in an error.
		jointMods.Append(mod);
		savefile->ReadInt(mod->jointnum);
		// Numbers must rise strictly, the order FindOrAddJointMod keeps: 2, 5, 9 passes, while 2,
		// 5, 5 fails on the third.
		if (mod->jointnum < 0 || mod->jointnum >= modelJoints || (i && mod->jointnum <= jointMods[i - 1]->jointnum)) {
			savefile->Error("kaAnimator::Restore: joint modifier on joint %d", mod->jointnum);
		}
		savefile->ReadMat3(mod->mat);
		savefile->ReadVec3(mod->pos);
		mod->transformPos = ReadTransform(savefile);
		mod->transformAxis = ReadTransform(savefile);
	}

	savefile->ReadInt(numJoints);
	if (numJoints != modelJoints) {
		const int saved = numJoints;
		// The array isn't allocated yet, so the count goes back to 0 before the error and never
		// stands beside a null pointer.
		numJoints = 0;
		savefile->Error("kaAnimator::Restore: %d joints saved for a model of %d joints", saved, modelJoints);
	}
	if (numJoints) {
		// Taken from the same allocator that FreeData releases to. With no joints the pointer
		// stays null, as FreeData left it.
		joints = static_cast<kaJointMat *>(Mem_Alloc16(numJoints * int(sizeof(kaJointMat))));
		for (int i = 0; i < numJoints; i++) {
			for (float &value : joints[i].mat) {
				savefile->ReadFloat(value);
			}
		}
	}

	savefile->ReadInt(lastFrameTime);
	savefile->ReadBool(finalUpdatePending);
	savefile->ReadBool(forceUpdate);
	savefile->ReadBounds(frameBounds);
	savefile->ReadFloat(AFPoseBlendWeight);

	AFPoseJoints.SetGranularity(1);
	AFPoseJoints.SetNum(ReadCount(savefile, modelJoints, "pose joints"));
	for (int i = 0; i < AFPoseJoints.Num(); i++) {
		savefile->ReadInt(AFPoseJoints[i]);
		// Pose joints must be in range and strictly ascending, like the modifiers above.
		if (AFPoseJoints[i] < 0 || AFPoseJoints[i] >= modelJoints || (i && AFPoseJoints[i] <= AFPoseJoints[i - 1])) {
			savefile->Error("kaAnimator::Restore: pose joint %d", AFPoseJoints[i]);
		}
	}
	AFPoseJointMods.SetGranularity(1);
	AFPoseJointMods.SetNum(ReadCount(savefile, modelJoints, "pose joint modifiers"));
	for (int i = 0; i < AFPoseJointMods.Num(); i++) {
		int mod;
		savefile->ReadInt(mod);
		if (mod < AFJM_AXIS || mod > AFJM_BOTH) {
			savefile->Error("kaAnimator::Restore: pose joint modifier kind %d", mod);
		}
		AFPoseJointMods[i].mod = AFJointModType_t(mod);
		savefile->ReadMat3(AFPoseJointMods[i].axis);
		savefile->ReadVec3(AFPoseJointMods[i].origin);
	}
	AFPoseFrame.SetGranularity(1);
	AFPoseFrame.SetNum(ReadCount(savefile, modelJoints, "pose frame joints"));
	for (int i = 0; i < AFPoseFrame.Num(); i++) {
		kaQuat &q = AFPoseFrame[i].q;
		savefile->ReadFloat(q.x);
		savefile->ReadFloat(q.y);
		savefile->ReadFloat(q.z);
		savefile->ReadFloat(q.w);
		savefile->ReadVec3(AFPoseFrame[i].t);
	}
	// a live pose is the starting frame of every build: it must be whole
	if (AFPoseJoints.Num() && AFPoseFrame.Num() != modelJoints) {
		// The list of pose joints may be shorter than the skeleton, but the frame may not: 2 pose
		// joints on a model of 3 need a frame of 3.
		savefile->Error("kaAnimator::Restore: a pose of %d joints for a model of %d joints", AFPoseFrame.Num(),
			modelJoints);
	}
	savefile->ReadBounds(AFPoseBounds);
	savefile->ReadInt(AFPoseTime);
	savefile->ReadBool(removeOriginOffset);

	// The slots come last and take the definition read at the start; both loops run in Save's
	// order, by channel and then by slot.
	for (auto &channel : channels) {
		for (kaAnimBlend &blend : channel) {
			blend.Restore(savefile, modelDef);
		}
	}
}
