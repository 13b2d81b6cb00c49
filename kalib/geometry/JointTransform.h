// The two forms of a skeletal joint transform. Animation blends joints as
// kaJointQuat (rotation quaternion and translation) and skins with kaJointMat (a
// 3x4 matrix); the vector kernels convert whole arrays between them, so both are
// plain records of packed floats.
#pragma once

#include "kalib/math/Quat.h"
#include "kalib/math/Vector.h"

class kaJointQuat {
public:
	kaQuat q;
	kaVec3 t;
};

// Three rows of four floats: row r holds row r of the rotation R in its first three
// elements and component r of the translation t in its fourth, so element (r, c) is
// mat[r * 4 + c] and the transform maps p to R p + t.
class kaJointMat {
public:
	float mat[3 * 4];

	// The rotation as a quaternion (neither renormalised nor sign-canonicalised) and
	// the translation column.
	kaJointQuat ToJointQuat() const;

	// This transform followed by a: R = a.R R, t = a.R t + a.t.
	kaJointMat &operator*=(const kaJointMat &a);
	// This transform followed by the inverse of a (a.R a rotation):
	// t = a.R^T (t - a.t), R = a.R^T R.
	kaJointMat &operator/=(const kaJointMat &a);

	const float *ToFloatPtr() const { return mat; }
	float *ToFloatPtr() { return mat; }
};

static_assert(sizeof(kaJointQuat) == 28, "kaJointQuat layout");
static_assert(sizeof(kaJointMat) == 48, "kaJointMat layout");
