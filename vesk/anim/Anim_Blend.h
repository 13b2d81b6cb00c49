// Anims, model definitions and the animator.
//
// A model definition ("model" declarations in .def files) ties an md5mesh to
// its anims, its default skin, a visual offset and the joints of four body
// channels:
//
//   model player_test {
//       mesh      models/test/figure.md5mesh
//       offset    ( 0 0 0 )
//       channel torso ( *chest )                 a joint and everything below it
//       channel legs ( *origin -*chest )         "-" takes joints away again
//       anim idle models/test/figure_idle.md5anim
//       anim walk models/test/figure_walk.md5anim {
//           frame 3 footstep                   a frame command on frame 3 (from 1)
//           random_cycle_start
//       }
//   }
//
// kaAnim is one named anim: up to three md5anim clips played in sync, its
// flags and its frame commands. kaAnimBlend is one blend slot: an anim
// playing from a time, cycling, played a number of times or frozen on a
// frame, with a weight ramp and a rate. kaAnimator holds an entity's five
// channels of three slots each, the joint modifiers laid over them and an
// articulated figure's pose, and builds the joint frame the mesh is skinned
// with. Times are game milliseconds; anim numbers count from 1 (0 is none).
#pragma once

#include "framework/decl/DeclManager.h"
#include "framework/services/GameEdit.h"
#include "kalib/Str.h"
#include "kalib/bv/Bounds.h"
#include "kalib/containers/List.h"
#include "kalib/geometry/JointTransform.h"
#include "kalib/math/Matrix.h"
#include "renderer/models/Model.h"
#include "vesk/anim/Anim.h"

class kaDeclModelDef;
class kaDeclSkin;
class kaDict;
class kaEntity;
class kaLexer;
class kaRestoreGame;
class kaSaveGame;
class kaSoundShader;
struct function_t;

const int ANIM_NumAnimChannels = 5;
const int ANIM_MaxAnimsPerChannel = 3;
const int ANIM_MaxSyncedAnims = 3;

enum {
	ANIMCHANNEL_ALL = 0,
	ANIMCHANNEL_TORSO = 1,
	ANIMCHANNEL_LEGS = 2,
	ANIMCHANNEL_HEAD = 3,
	ANIMCHANNEL_EYELIDS = 4
};

// "all", "torso", "legs", "head", "eyelids".
extern const char *channelNames[ANIM_NumAnimChannels];

// Blend and frame counts from scripts and tools are frames at 24 a second.
inline int FRAME2MS(int framenum) {
	return (framenum * 1000) / 24;
}

typedef enum {
	JMT_NONE,
	JMT_LOCAL,           // in the parent's frame, added
	JMT_LOCAL_OVERRIDE,  // in the parent's frame, in place of the animation
	JMT_WORLD,           // in model space, added
	JMT_WORLD_OVERRIDE   // in model space, in place of the animation
} jointModTransform_t;

typedef enum {
	AFJM_AXIS,
	AFJM_ORIGIN,
	AFJM_BOTH
} AFJointModType_t;

// The kinds of frame commands, with their keywords in the declaration text.
typedef enum {
	FC_SCRIPTFUNCTION,        // call
	FC_SCRIPTFUNCTIONOBJECT,  // object_call
	FC_EVENTFUNCTION,         // event
	FC_SOUND,                 // sound
	FC_SOUND_VOICE,           // sound_voice
	FC_SOUND_VOICE2,          // sound_voice2
	FC_SOUND_BODY,            // sound_body
	FC_SOUND_BODY2,           // sound_body2
	FC_SOUND_BODY3,           // sound_body3
	FC_SOUND_WEAPON,          // sound_weapon
	FC_SOUND_ITEM,            // sound_item
	FC_SOUND_GLOBAL,          // sound_global
	FC_SOUND_CHATTER,         // sound_chatter
	FC_SKIN,                  // skin
	FC_TRIGGER,               // trigger
	FC_TRIGGER_SMOKE_PARTICLE,  // triggerSmokeParticle
	FC_MELEE,                 // melee
	FC_DIRECTDAMAGE,          // direct_damage
	FC_BEGINATTACK,           // attack_begin
	FC_ENDATTACK,             // attack_end
	FC_MUZZLEFLASH,           // muzzle_flash
	FC_CREATEMISSILE,         // create_missile
	FC_LAUNCHMISSILE,         // launch_missile
	FC_FIREMISSILEATTARGET,   // fire_missile_at_target
	FC_FOOTSTEP,              // footstep
	FC_LEFTFOOT,              // leftfoot
	FC_RIGHTFOOT,             // rightfoot
	FC_ENABLE_EYE_FOCUS,      // enableEyeFocus
	FC_DISABLE_EYE_FOCUS,     // disableEyeFocus
	FC_FX,                    // fx
	FC_DISABLE_GRAVITY,       // disableGravity
	FC_ENABLE_GRAVITY,        // enableGravity
	FC_JUMP,                  // jump
	FC_ENABLE_CLIP,           // enableClip
	FC_DISABLE_CLIP,          // disableClip
	FC_ENABLE_WALK_IK,        // enableWalkIK
	FC_DISABLE_WALK_IK,       // disableWalkIK
	FC_ENABLE_LEG_IK,         // enableLegIK
	FC_DISABLE_LEG_IK,        // disableLegIK
	FC_RECORDDEMO,            // recordDemo
	FC_AVIGAME,               // aviGame
	FC_LAUNCH_PROJECTILE,     // launch_projectile
	FC_TRIGGER_FX,            // trigger_fx
	FC_START_EMITTER,         // start_emitter
	FC_STOP_EMITTER,          // stop_emitter
	FC_NUM_COMMANDS
} frameCommandType_t;

typedef struct frameLookup_s {
	int numCommands;
	int firstCommand;
} frameLookup_t;

typedef struct frameCommand_s {
	frameCommandType_t type;
	kaStr *string;  // owned; null for a kind without a text argument
	union {
		const function_t *function;
		const kaSoundShader *soundShader;
		const kaDeclSkin *skin;
		int index;  // a joint or an integer argument
	};
} frameCommand_t;

typedef struct animFlags_s {
	bool prevent_idle_override : 1;
	bool random_cycle_start : 1;
	bool ai_no_turn : 1;
	bool anim_turn : 1;
} animFlags_t;

class kaAnim {
public:
	kaAnim();
	// A copy for a model definition that inherits the anim: every clip gets
	// one more reference, every command text is duplicated.
	kaAnim(const kaDeclModelDef *modelDef, const kaAnim *anim);
	~kaAnim();
	kaAnim(const kaAnim &) = delete;
	kaAnim &operator=(const kaAnim &) = delete;

	// num is 1 to 3; clears the flags and the commands.
	void SetAnim(const kaDeclModelDef *modelDef, const char *sourcename, const char *animname, int num,
		const kaMD5Anim *md5anims[ANIM_MaxSyncedAnims]);
	const char *Name() const { return name.c_str(); }
	const char *FullName() const { return fullName.c_str(); }
	// Null when there is no first clip; the index is not checked.
	const kaMD5Anim *MD5Anim(int num) const { return anims[0] ? anims[num] : nullptr; }
	const kaDeclModelDef *ModelDef() const { return modelDef; }
	int Length() const;
	int NumFrames() const;
	int NumAnims() const { return numAnims; }
	const kaVec3 &TotalMovementDelta() const;
	bool GetOrigin(kaVec3 &offset, int animNum, int time, int cyclecount) const;
	bool GetOriginRotation(kaQuat &rotation, int animNum, int currentTime, int cyclecount) const;

	// Parses one command for a 1-based frame from the rest of the line;
	// null, or the text of what is wrong.
	const char *AddFrameCommand(const kaDeclModelDef *modelDef, int framenum, kaLexer &src);
	// Fires the commands of the frames after from up to to (0-based),
	// wrapping past the last frame.
	void CallFrameCommands(kaEntity *ent, int from, int to) const;
	bool HasFrameCommands() const { return frameCommands.Num() > 0; }
	// The first 0-based frame with a command of that kind, -1 when none.
	int FindFrameForFrameCommand(frameCommandType_t framecommand, const frameCommand_t **command) const;
	void SetAnimFlags(const animFlags_t &animflags) { flags = animflags; }
	const animFlags_t &GetAnimFlags() const { return flags; }

private:
	const kaDeclModelDef *modelDef;
	const kaMD5Anim *anims[ANIM_MaxSyncedAnims];
	int numAnims;
	kaStr name;
	kaStr fullName;
	kaList<frameLookup_t> frameLookup;
	kaList<frameCommand_t> frameCommands;
	animFlags_t flags;

	void ReleaseClips();
	void FreeCommands();
	void RunFrameCommand(kaEntity *ent, const frameCommand_t &command, int frame) const;
};

typedef struct jointInfo_s {
	jointHandle_t num;
	jointHandle_t parentNum;
	int channel;  // 0 when the joint belongs to no partial channel
} jointInfo_t;

class kaDeclModelDef : public kaDecl {
public:
	kaDeclModelDef();
	~kaDeclModelDef() override;

	const char *DefaultDefinition() const override;
	bool Parse(const char *text, const int textLength) override;
	void FreeData() override;
	size_t Size() const override;

	// The data of another definition in place of this one's ("inherit").
	void CopyDecl(const kaDeclModelDef *decl);
	kaRenderModel *ModelHandle() const { return modelHandle; }
	const kaDeclSkin *GetSkin() const { return skin; }
	const kaDeclSkin *GetDefaultSkin() const { return skin; }
	const kaVec3 &GetVisualOffset() const { return offset; }
	const jointInfo_t *Joints() const { return joints.Ptr(); }
	const int *JointParents() const { return jointParents.Ptr(); }
	int NumJoints() const { return joints.Num(); }
	const char *GetModelName() const;
	const kaJointQuat *GetDefaultPose() const { return modelHandle->GetDefaultPose(); }
	// Asks the model manager for the mesh again, so this level uses it.
	void Touch() const;
	// Allocates the joint matrices of the default pose (16-byte aligned;
	// the caller frees the old array first) and the model's bounds.
	void SetupJoints(int *numJoints, kaJointMat **jointList, kaBounds &frameBounds, bool removeOriginOffset) const;

	int NumAnims() const { return anims.Num() + 1; }
	const kaAnim *GetAnim(int index) const;
	// By name: a name ending in a digit is a full name; otherwise one of the
	// anims of that base name, at random.
	int GetAnim(const char *name) const;
	int GetSpecificAnim(const char *name) const;
	bool HasAnim(const char *name) const;

	const jointInfo_t *FindJoint(const char *name) const;
	const jointInfo_t *GetJoint(int jointHandle) const;
	const char *GetJointName(int jointHandle) const;
	// "a b *c -d": names, "-" removes, "*" takes the descendants too.
	void GetJointList(const char *jointnames, kaList<jointHandle_t> &jointList) const;
	int NumJointsOnChannel(int channel) const;
	const int *GetChannelJoints(int channel) const;

private:
	kaVec3 offset;
	kaList<jointInfo_t> joints;
	kaList<int> jointParents;
	kaList<int> channelJoints[ANIM_NumAnimChannels];
	kaRenderModel *modelHandle;
	kaList<kaAnim *> anims;
	const kaDeclSkin *skin;

	bool ParseStatement(kaLexer &src, const kaToken &token, int &numDefaultAnims);
	bool ParseInherit(kaLexer &src, int &numDefaultAnims);
	bool ParseMesh(kaLexer &src);
	bool ParseAnim(kaLexer &src, int numDefaultAnims);
	bool ParseAnimBody(kaLexer &src, kaAnim *anim);
	bool ParseRemove(kaLexer &src, int &numDefaultAnims);
	bool ParseChannel(kaLexer &src);
	void SetupSkeleton();
};

class kaAnimBlend {
public:
	kaAnimBlend();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile, const kaDeclModelDef *modelDef);
	void Reset(const kaDeclModelDef *_modelDef);

	const char *AnimFullName() const;
	const char *AnimName() const;
	const kaAnim *Anim() const;
	int AnimNum() const { return animNum; }

	void CycleAnim(const kaDeclModelDef *modelDef, int animNum, int currentTime, int blendTime);
	void PlayAnim(const kaDeclModelDef *modelDef, int animNum, int currentTime, int blendTime);
	void SetFrame(const kaDeclModelDef *modelDef, int animNum, int frame, int currentTime, int blendTime);
	void Clear(int currentTime, int clearTime);
	bool IsDone(int currentTime) const;
	bool FrameHasChanged(int currentTime) const;

	float GetWeight(int currentTime) const;
	float GetFinalWeight() const { return blendEndValue; }
	void SetWeight(float newweight, int currentTime, int blendTime);
	int NumSyncedAnims() const;
	bool SetSyncedAnimWeight(int num, float weight);

	int GetCycleCount() const { return cycle; }
	void SetCycleCount(int count);
	void SetPlaybackRate(int currentTime, float newRate);
	float GetPlaybackRate() const { return rate; }
	void SetStartTime(int startTime);
	int GetStartTime() const { return animNum ? startTime : 0; }
	int GetEndTime() const { return animNum ? endTime : 0; }
	int PlayLength() const;
	int AnimTime(int currentTime) const;
	int GetFrameNumber(int currentTime) const;
	int NumFrames() const;
	int Length() const;
	void AllowMovement(bool allow) { allowMove = allow; }
	void AllowFrameCommands(bool allow) { allowFrameCommands = allow; }

	void CallFrameCommands(kaEntity *ent, int fromtime, int totime) const;
	bool BlendAnim(int currentTime, int channel, int numJoints, kaJointQuat *blendFrame, float &blendWeight,
		bool removeOriginOffset, bool overrideBlend, bool printInfo) const;
	bool BlendOrigin(int currentTime, kaVec3 &blendPos, float &blendWeight, bool removeOriginOffset) const;
	void BlendDelta(int fromtime, int totime, kaVec3 &blendDelta, float &blendWeight) const;
	void BlendDeltaRotation(int fromtime, int totime, kaQuat &blendDelta, float &blendWeight) const;
	bool AddBounds(int currentTime, kaBounds &bounds, bool removeOriginOffset) const;

private:
	friend class kaAnimator;

	const kaDeclModelDef *modelDef;
	int startTime;
	int endTime;  // -1: never (cycling or frozen)
	int timeOffset;
	float rate;
	int blendStartTime;
	int blendDuration;
	float blendStartValue;
	float blendEndValue;
	float animWeights[ANIM_MaxSyncedAnims];
	short cycle;
	short frame;
	short animNum;
	bool allowMove;
	bool allowFrameCommands;

	// Resets with the definition and answers the anim to start, or null
	// (after a warning when its clip does not fit the model).
	const kaAnim *StartAnim(const kaDeclModelDef *modelDef, int animNum, int currentTime, int blendTime);
	// The anim whose root movement between the times counts, with its
	// weight; null when the slot moves nothing.
	const kaAnim *MovingAnim(int fromtime, int totime, float &weight) const;
	// The anim times of two game times, the second past the first when
	// the anim wrapped between them.
	void AnimTimes(const kaAnim *anim, int fromtime, int totime, int &from, int &to) const;
};

class kaAFPoseJointMod {
public:
	kaAFPoseJointMod() : mod(AFJM_AXIS), axis(mat3_identity), origin(0.0f, 0.0f, 0.0f) {}

	AFJointModType_t mod;
	kaMat3 axis;
	kaVec3 origin;
};

typedef struct jointMod_s {
	jointHandle_t jointnum;
	kaMat3 mat;
	kaVec3 pos;
	jointModTransform_t transformPos;
	jointModTransform_t transformAxis;
} jointMod_t;

class kaAnimator {
public:
	kaAnimator();
	~kaAnimator();
	kaAnimator(const kaAnimator &) = delete;
	kaAnimator &operator=(const kaAnimator &) = delete;

	size_t Allocated() const;
	size_t Size() const;

	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	void SetEntity(kaEntity *ent) { entity = ent; }
	kaEntity *GetEntity() const { return entity; }
	void RemoveOriginOffset(bool remove) { removeOriginOffset = remove; }
	bool RemoveOrigin() const { return removeOriginOffset; }

	void GetJointList(const char *jointnames, kaList<jointHandle_t> &jointList) const;

	int NumAnims() const;
	const kaAnim *GetAnim(int index) const;
	int GetAnim(const char *name) const;
	bool HasAnim(const char *name) const;

	void ServiceAnims(int fromtime, int totime);
	bool IsAnimating(int currentTime) const;

	void GetJoints(int *numJoints, kaJointMat **jointsPtr);
	int NumJoints() const { return numJoints; }
	jointHandle_t GetFirstChild(jointHandle_t jointnum) const;
	jointHandle_t GetFirstChild(const char *name) const;

	kaRenderModel *SetModel(const char *modelname);
	kaRenderModel *ModelHandle() const;
	const kaDeclModelDef *ModelDef() const { return modelDef; }

	void ForceUpdate();
	void ClearForceUpdate() { forceUpdate = false; }
	bool ForceUpdatePending() const { return forceUpdate; }
	bool CreateFrame(int animtime, bool force);
	bool FrameHasChanged(int animtime) const;
	void GetDelta(int fromtime, int totime, kaVec3 &delta) const;
	bool GetDeltaRotation(int fromtime, int totime, kaMat3 &delta) const;
	void GetOrigin(int currentTime, kaVec3 &pos) const;
	bool GetBounds(int currentTime, kaBounds &bounds);

	kaAnimBlend *CurrentAnim(int channelNum);
	void Clear(int channelNum, int currentTime, int cleartime);
	void SetFrame(int channelNum, int animnum, int frame, int currenttime, int blendtime);
	void CycleAnim(int channelNum, int animnum, int currenttime, int blendtime);
	void PlayAnim(int channelNum, int animnum, int currenttime, int blendTime);
	void SyncAnimChannels(int channelNum, int fromChannelNum, int currenttime, int blendTime);

	void SetJointPos(jointHandle_t jointnum, jointModTransform_t transform_type, const kaVec3 &pos);
	void SetJointAxis(jointHandle_t jointnum, jointModTransform_t transform_type, const kaMat3 &mat);
	void ClearJoint(jointHandle_t jointnum);
	void ClearAllJoints();

	void InitAFPose();
	void SetAFPoseJointMod(jointHandle_t jointNum, AFJointModType_t mod, const kaMat3 &axis, const kaVec3 &origin);
	void FinishAFPose(int animnum, const kaBounds &bounds, int time);
	void SetAFPoseBlendWeight(float blendWeight) { AFPoseBlendWeight = blendWeight; }
	bool BlendAFPose(kaJointQuat *blendFrame) const;
	void ClearAFPose();

	void ClearAllAnims(int currentTime, int cleartime);

	jointHandle_t GetJointHandle(const char *name) const;
	const char *GetJointName(jointHandle_t handle) const;
	int GetChannelForJoint(jointHandle_t joint) const;
	bool GetJointTransform(jointHandle_t jointHandle, int currenttime, kaVec3 &offset, kaMat3 &axis);
	bool GetJointLocalTransform(jointHandle_t jointHandle, int currentTime, kaVec3 &offset, kaMat3 &axis);

	animFlags_t GetAnimFlags(int animnum) const;
	int NumFrames(int animnum) const;
	int NumSyncedAnims(int animnum) const;
	const char *AnimName(int animnum) const;
	const char *AnimFullName(int animnum) const;
	int AnimLength(int animnum) const;
	const kaVec3 &TotalMovementDelta(int animnum) const;

private:
	void FreeData();
	void PushAnims(int channel, int currentTime, int blendTime);
	// Slot 0 of the channel, the older anims pushed back, ready to start an
	// anim; null when the model definition has no such anim.
	kaAnimBlend *StartSlot(int channelNum, int animNum, int currentTime, int blendTime, const char *operation);
	// The joint's modifier, made (and placed in order) when there is none;
	// null for a joint outside the model.
	jointMod_t *FindOrAddJointMod(jointHandle_t jointnum);
	void CheckChannel(int channelNum, const char *operation) const;
	void BecomeActive();
	bool Tracing() const;
	// Builds the blend frame; false when neither an anim nor the figure's
	// pose contributes.
	bool BlendChannels(int currentTime, kaJointQuat *frame, bool tracing) const;
	// Model space from the parent-relative joints, the modifiers applied
	// on the way down.
	void TransformWithModifiers();
	// Whether the figure's pose fits the model it is laid over.
	bool HasAFPose() const;

	const kaDeclModelDef *modelDef;
	kaEntity *entity;

	kaAnimBlend channels[ANIM_NumAnimChannels][ANIM_MaxAnimsPerChannel];
	kaList<jointMod_t *> jointMods;
	int numJoints;
	kaJointMat *joints;

	int lastFrameTime;        // time of the last built frame; -1 forces the next build
	bool finalUpdatePending;  // every anim has stopped: one more build
	bool removeOriginOffset;
	bool forceUpdate;

	kaBounds frameBounds;

	float AFPoseBlendWeight;
	kaList<int> AFPoseJoints;
	kaList<kaAFPoseJointMod> AFPoseJointMods;
	kaList<kaJointQuat> AFPoseFrame;
	kaBounds AFPoseBounds;
	int AFPoseTime;
};

// The model definition of an entity definition's "model" key; null without
// one or when it has no mesh.
const kaDeclModelDef *ANIM_GetModelDefFromEntityDef(const kaDict *args);

// The game edit interface's animation operations: entity definitions, their
// model definitions and md5anims posed without an entity. The game's edit
// interface derives from it.
class kaAnimGameEdit : public kaGameEdit {
public:
	kaRenderModel *ANIM_GetModelFromEntityDef(const char *classname) override;
	const kaVec3 &ANIM_GetModelOffsetFromEntityDef(const char *classname) override;
	kaRenderModel *ANIM_GetModelFromEntityDef(const kaDict *args) override;
	kaRenderModel *ANIM_GetModelFromName(const char *modelName) override;
	const kaMD5Anim *ANIM_GetAnimFromEntityDef(const char *classname, const char *animname) override;
	int ANIM_GetNumAnimsFromEntityDef(const kaDict *args) override;
	const char *ANIM_GetAnimNameFromEntityDef(const kaDict *args, int animNum) override;
	const kaMD5Anim *ANIM_GetAnim(const char *fileName) override;
	int ANIM_GetLength(const kaMD5Anim *anim) override;
	int ANIM_GetNumFrames(const kaMD5Anim *anim) override;
	void ANIM_CreateAnimFrame(const kaRenderModel *model, const kaMD5Anim *anim, int numJoints, kaJointMat *frame,
		int time, const kaVec3 &offset, bool remove_origin_offset) override;
	kaRenderModel *ANIM_CreateMeshForAnim(kaRenderModel *model, const char *classname, const char *animname,
		int frame, bool remove_origin_offset) override;
};
