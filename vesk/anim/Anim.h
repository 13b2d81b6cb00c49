// Skeletal animation clips: kaMD5Anim is one md5anim file (a joint
// hierarchy, a base pose, per-frame bounds and the animated components of
// every frame) and answers poses, root motion and bounds at any time;
// kaAnimManager (`animationLib`) loads each file once, shares the clips and
// keeps the table of joint names they refer to.
//
// An md5anim file is text:
//
//   MD5Version 10
//   commandline "..."
//   numFrames 11  numJoints 3  frameRate 24  numAnimatedComponents 4
//   hierarchy { "origin" -1 1 0   "hips" 0 8 1   "chest" 1 0 0 }   name parent bits first
//   bounds { ( -8 -8 0 ) ( 8 8 64 ) ... }                          one pair a frame
//   baseframe { ( 0 0 0 ) ( 0 0 0 ) ... }                           translation, quat x y z
//   frame 0 { 0 0.1 ... }                                          numAnimatedComponents floats
//
// A joint's bits say which of its translation x, y, z (1, 2, 4) and rotation
// x, y, z (8, 16, 32) the frames hold, in that order from its first
// component; the rest comes from the base frame. Times are milliseconds.
#pragma once

#include "kalib/Heap.h"
#include "kalib/Str.h"
#include "kalib/bv/Bounds.h"
#include "kalib/containers/HashIndex.h"
#include "kalib/containers/HashTable.h"
#include "kalib/containers/List.h"
#include "kalib/geometry/JointTransform.h"

class kaCmdArgs;
class kaLexer;
class kaRenderModel;

const int MD5ANIM_VERSION = 10;

// The components a joint's bits select, in storage order.
enum {
	ANIM_TX = 1,
	ANIM_TY = 2,
	ANIM_TZ = 4,
	ANIM_QX = 8,
	ANIM_QY = 16,
	ANIM_QZ = 32
};

// Where a time lies between two frames of a clip.
typedef struct frameBlend_s {
	int cycleCount;  // whole cycles before the time
	int frameA;
	int frameB;
	float weightA;
	float weightB;  // the pose is frame A blended towards frame B by this
} frameBlend_t;

typedef struct jointAnimInfo_s {
	int nameIndex;  // in animationLib's joint-name table
	int parentNum;  // -1 for the root, else a lower index
	int animBits;
	int firstComponent;
} jointAnimInfo_t;

// Per-call joint storage: on the stack for ordinary skeletons, from the heap
// for the rare large one, so a big model never runs the stack out.
template <class T, int STACK_COUNT = 128>
class kaJointScratch {
public:
	explicit kaJointScratch(int count);
	~kaJointScratch();
	kaJointScratch(const kaJointScratch &) = delete;
	kaJointScratch &operator=(const kaJointScratch &) = delete;

	T *Ptr() { return data; }
	T &operator[](int index) { return data[index]; }

private:
	alignas(16) T onStack[STACK_COUNT];
	T *data;
};

class kaMD5Anim {
public:
	kaMD5Anim();
	~kaMD5Anim();
	kaMD5Anim(const kaMD5Anim &) = delete;
	kaMD5Anim &operator=(const kaMD5Anim &) = delete;

	// Reads the file. False, with the clip unchanged, when it cannot be
	// read; a malformed file is the lexer's error ("file %s, line %d: %s"),
	// which leaves the clip half filled: it must not be used then.
	bool LoadAnim(const char *filename);
	// The same file again into the same object.
	bool Reload();
	void Free();
	// Bytes held by the lists and the name.
	int Allocated() const;
	size_t Size() const { return sizeof(*this) + size_t(Allocated()); }

	int NumFrames() const { return numFrames; }
	int NumJoints() const { return numJoints; }
	int Length() const { return lengthMs; }
	const kaVec3 &TotalMovementDelta() const { return totalMovementDelta; }
	const char *Name() const { return name.c_str(); }

	void IncreaseRefs() const { refCount++; }
	void DecreaseRefs() const { refCount--; }
	int NumRefs() const { return refCount; }

	// A fixed 1-based frame number, clamped to the clip.
	void GetFrameBlend(int framenum, frameBlend_t &frame) const;
	// cycleLimit: 0 or less loops for ever, n > 0 stops on the last frame
	// once n cycles have passed.
	void ConvertTimeToFrame(int time, int cycleLimit, frameBlend_t &frame) const;
	// joints holds NumJoints() entries: the base frame with the listed
	// joints posed between the two frames.
	void GetInterpolatedFrame(const frameBlend_t &frame, kaJointQuat *joints, const int *index,
		int numIndexes) const;
	// A 0-based frame; frame 0 gives the base frame.
	void GetSingleFrame(int framenum, kaJointQuat *joints, const int *index, int numIndexes) const;
	void GetOrigin(kaVec3 &offset, int currentTime, int cycleLimit) const;
	void GetOriginRotation(kaQuat &rotation, int time, int cycleLimit) const;
	// Relative to the root's position at the time.
	void GetBounds(kaBounds &bounds, int currentTime, int cycleLimit) const;
	// The game error unless the model's skeleton is the clip's.
	void CheckModelHierarchy(const kaRenderModel *model) const;

private:
	int numFrames;
	int frameRate;
	int lengthMs;
	int numJoints;
	int numAnimatedComponents;
	kaList<kaBounds> bounds;
	kaList<jointAnimInfo_t> hierarchy;
	kaList<kaJointQuat> baseFrame;
	kaList<float> frameComponents;
	kaStr name;
	kaVec3 totalMovementDelta;
	mutable int refCount;

	void ParseHeader(kaLexer &parser, int fileLength);
	void ParseHierarchy(kaLexer &parser);
	void ParseFrames(kaLexer &parser);
	void MoveRootToOrigin();
	// The animated components of a 0-based frame.
	const float *FrameComponents(int frame) const { return frameComponents.Ptr() + frame * numAnimatedComponents; }
	int ClampFrame(int frame) const { return frame < 0 ? 0 : frame >= numFrames ? numFrames - 1 : frame; }
	// A joint's animated components of a frame over what the joint holds.
	void ReadJoint(const jointAnimInfo_t &info, const float *components, kaJointQuat &joint) const;
	// The root's translation between the frames of a time, without cycles.
	kaVec3 RootTranslation(const frameBlend_t &frame) const;
};

class kaAnimManager {
public:
	kaAnimManager();
	~kaAnimManager();
	kaAnimManager(const kaAnimManager &) = delete;
	kaAnimManager &operator=(const kaAnimManager &) = delete;

	// The clip of an md5anim file, loaded on first use; null for another
	// extension and for a file that could not be read (remembered until a
	// reload).
	kaMD5Anim *GetAnim(const char *name);
	// The name's index in the joint-name table, added when new.
	int JointIndex(const char *name);
	const char *JointName(int index) const;
	void ReloadAnims();
	void ListAnims() const;
	// Deletes the clips no model definition holds.
	void FlushUnusedAnims();
	void Shutdown();

	// Set by "reexportmodels" for its call: the exporter converts files
	// that are up to date.
	static bool forceExport;

private:
	kaHashTable<kaMD5Anim *> animations;
	kaList<kaStr> jointNames;
	kaHashIndex jointNameHash;
};

extern kaAnimManager animationLib;

// The bodies of the console commands "reloadanims" (a cheat while a player is
// in the game) and "listAnims".
void Cmd_ReloadAnims_f(const kaCmdArgs &args);
void Cmd_ListAnims_f(const kaCmdArgs &args);

// ------------------------------------------------------------------------

template <class T, int STACK_COUNT>
kaJointScratch<T, STACK_COUNT>::kaJointScratch(int count) : data(onStack) {
	if (count > STACK_COUNT) {
		data = static_cast<T *>(Mem_Alloc16(count * int(sizeof(T))));
	}
}

template <class T, int STACK_COUNT>
kaJointScratch<T, STACK_COUNT>::~kaJointScratch() {
	if (data != onStack) {
		Mem_Free16(data);
	}
}
