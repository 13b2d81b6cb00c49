/*
 * Wraps Euler angles into a standard range and converts them to axis vectors, matrices, a
 * quaternion, an axis with an angle, or an angular velocity. The vectors and matrices share one
 * set of sines and cosines, while the rotation goes through the half-angle quaternion unless a
 * single axis turns. Angular velocity builds on that rotation. The conversions take degrees and
 * leave the angles unchanged; only the two normalizers write to them.
 */
#include "kalib/math/Angles.h"

#include "kalib/Str.h"
#include "kalib/math/Matrix.h"
#include "kalib/math/Quat.h"
#include "kalib/math/Rotation.h"

const kaAngles ang_zero(0.0f, 0.0f, 0.0f);

kaAngles &kaAngles::Normalize360() {
	// Indexing from pitch relies on pitch, yaw and roll being declared in that order, side by
	// side.
	for (int i = 0; i < 3; i++) {
		(&pitch)[i] = kaMath::AngleNormalize360((&pitch)[i]);
	}
	return *this;
}

kaAngles &kaAngles::Normalize180() {
	// With every angle in [0, 360) first, one subtraction is enough: 270 becomes -90, while 180
	// stays.
	Normalize360();
	for (int i = 0; i < 3; i++) {
		if ((&pitch)[i] > 180.0f) {
			(&pitch)[i] -= 360.0f;
		}
	}
	return *this;
}

// The sines and cosines of the three angles.
struct AngleTrig {
	float sp, cp, sy, cy, sr, cr;

	explicit AngleTrig(const kaAngles &a) {
		kaMath::SinCos(a.pitch * kaMath::M_DEG2RAD, sp, cp);
		kaMath::SinCos(a.yaw * kaMath::M_DEG2RAD, sy, cy);
		kaMath::SinCos(a.roll * kaMath::M_DEG2RAD, sr, cr);
	}
	kaVec3 Forward() const { return kaVec3(cp * cy, cp * sy, -sp); }
	kaVec3 Right() const { return kaVec3(-sr * sp * cy + cr * sy, -sr * sp * sy - cr * cy, -sr * cp); }
	kaVec3 Up() const { return kaVec3(cr * sp * cy + sr * sy, cr * sp * sy - sr * cy, cr * cp); }
};

void kaAngles::ToVectors(kaVec3 *forward, kaVec3 *right, kaVec3 *up) const {
	const AngleTrig t(*this);
	if (forward) {
		*forward = t.Forward();
	}
	if (right) {
		*right = t.Right();
	}
	if (up) {
		*up = t.Up();
	}
}

// Roll turns about the forward axis and cannot move it, so its sine and cosine are skipped.
kaVec3 kaAngles::ToForward() const {
	float sp, cp, sy, cy;
	kaMath::SinCos(pitch * kaMath::M_DEG2RAD, sp, cp);
	kaMath::SinCos(yaw * kaMath::M_DEG2RAD, sy, cy);
	return kaVec3(cp * cy, cp * sy, -sp);
}

kaMat3 kaAngles::ToMat3() const {
	const AngleTrig t(*this);
	// The middle row is left, hence the negated right vector; zero angles give the identity.
	return kaMat3(t.Forward(), -t.Right(), t.Up());
}

kaMat4 kaAngles::ToMat4() const {
	return ToMat3().ToMat4();
}

kaQuat kaAngles::ToQuat() const {
	float sx, cx, sy, cy, sz, cz;
	kaMath::SinCos(roll * kaMath::M_DEG2RAD * 0.5f, sx, cx);
	kaMath::SinCos(pitch * kaMath::M_DEG2RAD * 0.5f, sy, cy);
	kaMath::SinCos(yaw * kaMath::M_DEG2RAD * 0.5f, sz, cz);
	const float sxcy = sx * cy, cxcy = cx * cy, sxsy = sx * sy, cxsy = cx * sy;
	// Yaw alone leaves (0, 0, -sin(yaw/2), cos(yaw/2)), a turn about (0, 0, -1), matching the axis
	// ToRotation uses for yaw.
	return kaQuat(cxsy * sz - sxcy * cz, -cxsy * cz - sxcy * sz, sxsy * cz - cxcy * sz, cxcy * cz + sxsy * sz);
}

kaRotation kaAngles::ToRotation() const {
	// turns about a single axis need no quaternion
	if (pitch == 0.0f) {
		if (yaw == 0.0f) {
			return kaRotation(vec3_origin, kaVec3(-1.0f, 0.0f, 0.0f), roll);
		}
		if (roll == 0.0f) {
			return kaRotation(vec3_origin, kaVec3(0.0f, 0.0f, -1.0f), yaw);
		}
	} else if (yaw == 0.0f && roll == 0.0f) {
		return kaRotation(vec3_origin, kaVec3(0.0f, -1.0f, 0.0f), pitch);
	}

	const kaQuat q = ToQuat();
	// This is half the turn, since w is the cosine of the half angle; it is doubled on return.
	const float angle = kaMath::ACos(q.w);
	// Without a turn the vector part has no usable direction to normalize, so a fixed axis is
	// given.
	if (angle == 0.0f) {
		return kaRotation(vec3_origin, kaVec3(0.0f, 0.0f, 1.0f), 0.0f);
	}
	kaVec3 vec(q.x, q.y, q.z);
	vec.Normalize();
	vec.SnapAxialNormal();
	return kaRotation(vec3_origin, vec, angle * 2.0f * kaMath::M_RAD2DEG);
}

kaVec3 kaAngles::ToAngularVelocity() const {
	const kaRotation rotation = ToRotation();
	return rotation.GetVec() * (rotation.GetAngle() * kaMath::M_DEG2RAD);
}

const char *kaAngles::ToString(int precision) const {
	return kaStr::FloatArrayToString(ToFloatPtr(), GetDimension(), precision);
}
