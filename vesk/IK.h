// Inverse kinematics: bends chosen joints of an animated entity after its
// animation has posed it, through joint modifications of its animator that
// are set each frame and cleared before the next animation step. The base
// binds the IK to an entity and the modified anim whose first frame is the
// reference pose, and holds the two geometric steps every kind uses.
#pragma once

#include "kalib/math/Matrix.h"
#include "kalib/math/Vector.h"

class kaAnimator;
class kaEntity;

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

protected:
	bool ready;
	bool applied;
	kaEntity *owner;
	kaAnimator *animator;
	int poseAnim;
	kaVec3 modelOffset;
};
