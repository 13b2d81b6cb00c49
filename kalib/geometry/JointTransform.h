// The two forms of a skeletal joint transform. Animation blends joints as
// kaJointQuat (rotation quaternion and translation) and skins with kaJointMat (a
// 3x4 matrix); the vector kernels convert whole arrays between them, so both are
// plain records of packed floats.
#pragma once

#include "kalib/math/Matrix.h"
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

	// The rotation as the axis whose rows are the stored columns (what the
	// quaternion's ToMat3 gives), and the translation; the setters write them back.
	kaMat3 ToMat3() const {
		return kaMat3(mat[0], mat[4], mat[8], mat[1], mat[5], mat[9], mat[2], mat[6], mat[10]);
	}
	kaVec3 ToVec3() const { return kaVec3(mat[3], mat[7], mat[11]); }
	void SetRotation(const kaMat3 &m) {
		for (int r = 0; r < 3; r++) {
			mat[r * 4 + 0] = m[0][r];
			mat[r * 4 + 1] = m[1][r];
			mat[r * 4 + 2] = m[2][r];
		}
	}
	void SetTranslation(const kaVec3 &t) {
		mat[3] = t.x;
		mat[7] = t.y;
		mat[11] = t.z;
	}

	const float *ToFloatPtr() const { return mat; }
	float *ToFloatPtr() { return mat; }
};

// Straight-line, so that a walk down the skeleton keeps the rows in registers;
// every element is the three products summed left to right, plus a's
// translation in the fourth column.
inline kaJointMat &kaJointMat::operator*=(const kaJointMat &a) {
	const float *m = mat, *n = a.mat;
	const float m0 = m[0], m1 = m[1], m2 = m[2], m3 = m[3];
	const float m4 = m[4], m5 = m[5], m6 = m[6], m7 = m[7];
	const float m8 = m[8], m9 = m[9], m10 = m[10], m11 = m[11];
	for (int r = 0; r < 3; r++) {
		const float a0 = n[r * 4 + 0], a1 = n[r * 4 + 1], a2 = n[r * 4 + 2], a3 = n[r * 4 + 3];
		mat[r * 4 + 0] = a0 * m0 + a1 * m4 + a2 * m8;
		mat[r * 4 + 1] = a0 * m1 + a1 * m5 + a2 * m9;
		mat[r * 4 + 2] = a0 * m2 + a1 * m6 + a2 * m10;
		mat[r * 4 + 3] = a0 * m3 + a1 * m7 + a2 * m11 + a3;
	}
	return *this;
}

static_assert(sizeof(kaJointQuat) == 28, "kaJointQuat layout");
static_assert(sizeof(kaJointMat) == 48, "kaJointMat layout");
