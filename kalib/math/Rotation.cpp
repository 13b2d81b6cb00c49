/*
 * Turns an axis and an angle in degrees into the other rotation forms. The matrix is built from
 * the half-angle quaternion and cached until a setter clears axisValid, and the 4x4 matrix and the
 * angles are both derived from it.
 */
#include "kalib/math/Rotation.h"

#include "kalib/math/Angles.h"
#include "kalib/math/Quat.h"

// The half angle in radians of the quaternion of this rotation.
static float HalfAngle(float degrees) {
	return degrees * (kaMath::M_DEG2RAD * 0.5f);
}

const kaMat3 &kaRotation::ToMat3() const {
	if (axisValid) {
		return axis;
	}
	float s, c;
	kaMath::SinCos(HalfAngle(angle), s, c);
	axis = kaQuat(vec.x * s, vec.y * s, vec.z * s, c).ToMat3();
	axisValid = true;
	return axis;
}

kaQuat kaRotation::ToQuat() const {
	float s, c;
	kaMath::SinCos(HalfAngle(angle), s, c);
	return kaQuat(vec.x * s, vec.y * s, vec.z * s, c);
}

kaMat4 kaRotation::ToMat4() const {
	return ToMat3().ToMat4();
}

kaAngles kaRotation::ToAngles() const {
	return ToMat3().ToAngles();
}

kaVec3 kaRotation::ToAngularVelocity() const {
	return vec * (angle * kaMath::M_DEG2RAD);
}

kaRotation &kaRotation::Normalize180() {
	// For -90, floorf(-0.25) is -1, so the angle becomes 270 and the next test brings it back to
	// -90.
	angle -= floorf(angle / 360.0f) * 360.0f;
	if (angle > 180.0f) {
		angle -= 360.0f;
	} else if (angle < -180.0f) {
		angle += 360.0f;
	}
	return *this;
}

kaRotation &kaRotation::Normalize360() {
	angle -= floorf(angle / 360.0f) * 360.0f;
	if (angle > 360.0f) {
		angle -= 360.0f;
	} else if (angle < 0.0f) {
		angle += 360.0f;
	}
	return *this;
}
