/*
 * Converts a joint matrix to quaternion form, and undoes a joint transform by multiplying with its
 * transposed rotation.
 */
#include "kalib/geometry/JointTransform.h"

kaJointQuat kaJointMat::ToJointQuat() const {
	const float *m = mat;
	kaJointQuat jq;
	const float trace = m[0 * 4 + 0] + m[1 * 4 + 1] + m[2 * 4 + 2];
	if (trace > 0.0f) {
		// For a rotation, t is 4w², so t * s is w: the identity gives t = 4, s = 0.25, w = 1.
		const float t = trace + 1.0f;
		const float s = kaMath::InvSqrt(t) * 0.5f;
		jq.q.w = t * s;
		jq.q.x = (m[1 * 4 + 2] - m[2 * 4 + 1]) * s;
		jq.q.y = (m[2 * 4 + 0] - m[0 * 4 + 2]) * s;
		jq.q.z = (m[0 * 4 + 1] - m[1 * 4 + 0]) * s;
	} else {
		static const int next[3] = { 1, 2, 0 };
		// the largest diagonal element; ties keep the lower index
		int i = 0;
		if (m[1 * 4 + 1] > m[0 * 4 + 0]) {
			i = 1;
		}
		if (m[2 * 4 + 2] > m[i * 4 + i]) {
			i = 2;
		}
		const int j = next[i];
		const int k = next[j];
		// Choosing the largest diagonal keeps t, four times q[i] squared, away from zero: a half
		// turn about x still gives t = 4.
		const float t = (m[i * 4 + i] - (m[j * 4 + j] + m[k * 4 + k])) + 1.0f;
		const float s = kaMath::InvSqrt(t) * 0.5f;
		float q[3];
		q[i] = t * s;
		jq.q.w = (m[j * 4 + k] - m[k * 4 + j]) * s;
		q[j] = (m[i * 4 + j] + m[j * 4 + i]) * s;
		q[k] = (m[i * 4 + k] + m[k * 4 + i]) * s;
		jq.q.x = q[0];
		jq.q.y = q[1];
		jq.q.z = q[2];
	}
	jq.t.Set(m[0 * 4 + 3], m[1 * 4 + 3], m[2 * 4 + 3]);
	return jq;
}

kaJointMat &kaJointMat::operator/=(const kaJointMat &a) {
	// Subtracted first, so the loop can rotate the translation as a fourth column.
	mat[0 * 4 + 3] -= a.mat[0 * 4 + 3];
	mat[1 * 4 + 3] -= a.mat[1 * 4 + 3];
	mat[2 * 4 + 3] -= a.mat[2 * 4 + 3];
	float dst[12];
	for (int r = 0; r < 3; r++) {
		for (int c = 0; c < 4; c++) {
			dst[r * 4 + c] = a.mat[0 * 4 + r] * mat[0 * 4 + c] + a.mat[1 * 4 + r] * mat[1 * 4 + c] +
				a.mat[2 * 4 + r] * mat[2 * 4 + c];
		}
	}
	for (int i = 0; i < 12; i++) {
		mat[i] = dst[i];
	}
	return *this;
}
