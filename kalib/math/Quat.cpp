/*
 * Converts unit quaternions to other forms of rotation and blends between two of them. ToMat4 and
 * ToAngles go through ToMat3, and kaCQuat, which stores x, y and z alone, rebuilds w in ToQuat
 * before each conversion.
 */
#include "kalib/math/Quat.h"

#include "kalib/Str.h"
#include "kalib/math/Angles.h"
#include "kalib/math/Matrix.h"
#include "kalib/math/Rotation.h"

kaMat3 kaQuat::ToMat3() const {
	const float x2 = x + x, y2 = y + y, z2 = z + z;
	const float xx = x * x2, xy = x * y2, xz = x * z2;
	const float yy = y * y2, yz = y * z2, zz = z * z2;
	const float wx = w * x2, wy = w * y2, wz = w * z2;
	// A quarter turn about z, with z = w = 0.7071, gives the rows (0,-1,0), (1,0,0), (0,0,1).
	return kaMat3(1.0f - (yy + zz), xy - wz, xz + wy,
		xy + wz, 1.0f - (xx + zz), yz - wx,
		xz - wy, yz + wx, 1.0f - (xx + yy));
}

kaMat4 kaQuat::ToMat4() const {
	return ToMat3().ToMat4();
}

kaAngles kaQuat::ToAngles() const {
	return ToMat3().ToAngles();
}

kaRotation kaQuat::ToRotation() const {
	// w is the cosine of half the rotation angle, hence the doubling below. At angle 0 the vector
	// part gives no axis, so z is used.
	const float angle = kaMath::ACos(w);
	if (angle == 0.0f) {
		return kaRotation(vec3_origin, kaVec3(0.0f, 0.0f, 1.0f), 0.0f);
	}
	kaVec3 vec(x, y, z);
	vec.Normalize();
	vec.SnapAxialNormal();
	return kaRotation(vec3_origin, vec, angle * 2.0f * kaMath::M_RAD2DEG);
}

kaCQuat kaQuat::ToCQuat() const {
	// A quaternion and its negative are the same rotation, so the one whose w ToQuat can rebuild
	// as a non-negative root is stored.
	if (w < 0.0f) {
		return kaCQuat(-x, -y, -z);
	}
	return kaCQuat(x, y, z);
}

kaVec3 kaQuat::ToAngularVelocity() const {
	kaVec3 vec(x, y, z);
	vec.Normalize();
	// the full rotation angle, like every other conversion to angular velocity
	return vec * (2.0f * kaMath::ACos(w));
}

kaQuat &kaQuat::Slerp(const kaQuat &from, const kaQuat &to, float t) {
	if (t <= 0.0f) {
		return *this = from;
	}
	if (t >= 1.0f || from == to) {
		return *this = to;
	}
	float cosom = from.x * to.x + from.y * to.y + from.z * to.z + from.w * to.w;
	kaQuat target = to;
	// the shorter of the two arcs between the orientations
	if (cosom < 0.0f) {
		target = -to;
		cosom = -cosom;
	}
	float scale0, scale1;
	if (1.0f - cosom > 1e-6f) {
		// scale0 holds the squared sine here, so scale0 * sinom is the sine itself. Nearly equal
		// orientations take the linear branch, since the sine would be close to zero.
		scale0 = 1.0f - cosom * cosom;
		const float sinom = kaMath::InvSqrt(scale0);
		const float omega = kaMath::ATanApprox(scale0 * sinom, cosom);
		scale0 = kaMath::SinApprox((1.0f - t) * omega) * sinom;
		scale1 = kaMath::SinApprox(t * omega) * sinom;
	} else {
		scale0 = 1.0f - t;
		scale1 = t;
	}
	return *this = scale0 * from + scale1 * target;
}

const char *kaQuat::ToString(int precision) const {
	return kaStr::FloatArrayToString(ToFloatPtr(), GetDimension(), precision);
}

kaQuat kaCQuat::ToQuat() const {
	// Fabs keeps a squared sum that rounding pushed just above 1 from putting a negative number
	// under the root.
	return kaQuat(x, y, z, kaMath::Sqrt(kaMath::Fabs(1.0f - (x * x + y * y + z * z))));
}

kaAngles kaCQuat::ToAngles() const {
	return ToQuat().ToAngles();
}

kaRotation kaCQuat::ToRotation() const {
	return ToQuat().ToRotation();
}

kaMat3 kaCQuat::ToMat3() const {
	return ToQuat().ToMat3();
}

kaMat4 kaCQuat::ToMat4() const {
	return ToQuat().ToMat4();
}

const char *kaCQuat::ToString(int precision) const {
	return kaStr::FloatArrayToString(ToFloatPtr(), GetDimension(), precision);
}
