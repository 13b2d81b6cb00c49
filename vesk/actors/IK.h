// Inverse kinematics: bends chosen joints of an animated entity after its
// animation has posed it, through joint modifications of its animator that
// are set each frame and cleared before the next animation step. The base
// binds the IK to an entity and the modified anim whose first frame is the
// reference pose, and holds the two geometric steps every kind uses.
#pragma once

#include <vector>

#include "kalib/geometry/JointTransform.h"
#include "kalib/math/Matrix.h"
#include "kalib/math/Vector.h"

class kaAnimator;
class kaClipModel;
class kaEntity;
class kaRestoreGame;
class kaSaveGame;

class kaIK {
public:
	kaIK();
	virtual ~kaIK() {}

	// Binds to the entity and finds the modified anim; false, with a
	// warning, when the entity has no usable model or no such anim.
	virtual bool Init(kaEntity *self, const char *anim, const kaVec3 &modelOffset);
	virtual void Evaluate() {}
	virtual void ClearJointMods() { applied = false; }

	// Ready, and IK switched on (ik_enable).
	bool IsInitialized() const;

	// The middle joint of two bones from start to end bending towards dir;
	// false, with the midpoint, when the ends are too far apart or too close.
	static bool SolveTwoBones(const kaVec3 &startPos, const kaVec3 &endPos, const kaVec3 &dir, float len0,
		float len1, kaVec3 &jointPos);
	// The frame of a bone from start to end bending towards dir; its length.
	static float GetBoneAxis(const kaVec3 &startPos, const kaVec3 &endPos, const kaVec3 &dir, kaMat3 &axis);

	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	bool IsApplied() const { return applied; }

protected:
	// The model-space joints of the modified anim's first frame.
	std::vector<kaJointMat> ReferencePose() const;
	// Where a chain of two bones keeps what its solve needs, as measured in
	// the reference pose: the bend direction in the start and middle joints'
	// axes, the two lengths, and each joint's axis relative to its bone's frame.
	struct chain_t {
		kaVec3 &startDir;
		kaVec3 &middleDir;
		float &length0;
		float &length1;
		kaMat3 &boneToStart;
		kaMat3 &boneToMiddle;
	};
	static void MeasureChain(const kaJointMat &start, const kaJointMat &middle, const kaJointMat &end,
		const kaVec3 &dir, chain_t &chain);
	// The animator's joint of the entity's key; the game error (the message
	// with the name) when the model has no such joint.
	int RequiredJoint(const char *key, const char *message) const;

	bool ready;
	bool applied;
	kaEntity *owner;
	kaAnimator *animator;
	int poseAnim;
	kaVec3 modelOffset;
};

// Keeps the feet of a legged model on uneven ground: each tic the enabled
// feet are traced down to the floor, the waist drops so that the lowest foot
// reaches its floor, and hip and knee of every leg bend so that each ankle
// lands at its height, the heights smoothed over the tics.
class kaIK_Walk : public kaIK {
public:
	static constexpr int MAX_LEGS = 8;

	kaIK_Walk();
	~kaIK_Walk() override;

	// Reads the legs from the entity's "ik_" keys; an unknown joint is a game error.
	bool Init(kaEntity *self, const char *anim, const kaVec3 &modelOffset) override;
	void Evaluate() override;
	void ClearJointMods() override;

	void EnableAll();
	void DisableAll();
	void EnableLeg(int num);
	void DisableLeg(int num);

	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	int LegCount() const { return legCount; }
	const kaVec3 &WaistOffset() const { return waistOffset; }
	const kaClipModel *FootClip() const { return footClip; }

private:
	kaClipModel *footClip;
	int legCount;
	int legMask;
	int footJoint[MAX_LEGS];
	int ankleJoint[MAX_LEGS];
	int kneeJoint[MAX_LEGS];
	int hipJoint[MAX_LEGS];
	int bendJoint[MAX_LEGS];
	int waistJoint;
	kaVec3 hipLocalDir[MAX_LEGS];
	kaVec3 kneeLocalDir[MAX_LEGS];
	float thighLength[MAX_LEGS];
	float shinLength[MAX_LEGS];
	kaMat3 thighToHip[MAX_LEGS];
	kaMat3 shinToKnee[MAX_LEGS];
	float smoothing;
	float waistSmoothing;
	float footShift;
	float waistShift;
	float minWaistFloorDist;
	float minWaistAnkleDist;
	float footUpTrace;
	float footDownTrace;
	bool tiltWaist;
	bool usePivot;
	int pivotLeg;
	float pivotYaw;
	kaVec3 pivotPoint;
	bool heightsValid;
	float lastWaistHeight;
	float lastAnkleHeight[MAX_LEGS];
	kaVec3 waistOffset;

	// Where the floor trace from above the point to below it along the up
	// direction ends, with the foot's clip model and the axis.
	kaVec3 FloorTrace(const kaVec3 &start, const kaVec3 &end, const kaMat3 &axis) const;
};

// Bends up to two arms so that each hand stays clear of solid geometry on
// the straight line from its shoulder: the hand is pulled back to where a
// trace from the shoulder stops, and shoulder and elbow are solved again.
class kaIK_Reach : public kaIK {
public:
	static constexpr int MAX_ARMS = 2;

	kaIK_Reach();

	// Reads the arms from the entity's "ik_" keys; an unknown joint is a game error.
	bool Init(kaEntity *self, const char *anim, const kaVec3 &modelOffset) override;
	void Evaluate() override;
	void ClearJointMods() override;

	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	int ArmCount() const { return armCount; }

private:
	int armCount;
	int armMask;
	int handJoint[MAX_ARMS];
	int elbowJoint[MAX_ARMS];
	int shoulderJoint[MAX_ARMS];
	int elbowDirJoint[MAX_ARMS];
	kaVec3 shoulderLocalDir[MAX_ARMS];
	kaVec3 elbowLocalDir[MAX_ARMS];
	float upperArmLength[MAX_ARMS];
	float lowerArmLength[MAX_ARMS];
	kaMat3 upperArmToShoulder[MAX_ARMS];
	kaMat3 lowerArmToElbow[MAX_ARMS];
};
