// Euler angles in degrees: pitch (about the left axis, positive looks down), yaw
// (about the up axis) and roll (about the forward axis). Matrices made from them
// have the rows forward, left, up.
#pragma once

#include "kalib/math/Vector.h"

class kaQuat;
class kaRotation;
class kaMat3;
class kaMat4;

class kaAngles {
public:
	float pitch, yaw, roll;

	kaAngles() = default;
	constexpr kaAngles(float pitch, float yaw, float roll) : pitch(pitch), yaw(yaw), roll(roll) {}
	explicit kaAngles(const kaVec3 &v) : pitch(v.x), yaw(v.y), roll(v.z) {}

	void Set(float p, float y, float r) {
		pitch = p;
		yaw = y;
		roll = r;
	}
	kaAngles &Zero() {
		pitch = yaw = roll = 0.0f;
		return *this;
	}

	float operator[](int index) const {
		assert( ( index >= 0 ) && ( index < 3 ) );
		return (&pitch)[index];
	}
	float &operator[](int index) {
		assert( ( index >= 0 ) && ( index < 3 ) );
		return (&pitch)[index];
	}
	kaAngles operator-() const { return kaAngles(-pitch, -yaw, -roll); }
	kaAngles operator+(const kaAngles &a) const { return kaAngles(pitch + a.pitch, yaw + a.yaw, roll + a.roll); }
	kaAngles operator-(const kaAngles &a) const { return kaAngles(pitch - a.pitch, yaw - a.yaw, roll - a.roll); }
	kaAngles operator*(float a) const { return kaAngles(pitch * a, yaw * a, roll * a); }
	kaAngles operator/(float a) const {
		const float inv = 1.0f / a;
		return kaAngles(pitch * inv, yaw * inv, roll * inv);
	}
	kaAngles &operator+=(const kaAngles &a) { return *this = *this + a; }
	kaAngles &operator-=(const kaAngles &a) { return *this = *this - a; }
	kaAngles &operator*=(float a) { return *this = *this * a; }
	kaAngles &operator/=(float a) { return *this = *this / a; }
	friend kaAngles operator*(float a, const kaAngles &b) { return b * a; }

	bool Compare(const kaAngles &a) const { return pitch == a.pitch && yaw == a.yaw && roll == a.roll; }
	bool Compare(const kaAngles &a, float epsilon) const {
		return kaMath::Fabs(pitch - a.pitch) <= epsilon && kaMath::Fabs(yaw - a.yaw) <= epsilon &&
			kaMath::Fabs(roll - a.roll) <= epsilon;
	}
	bool operator==(const kaAngles &a) const { return Compare(a); }
	bool operator!=(const kaAngles &a) const { return !Compare(a); }

	// Each angle into [0, 360); angles already there stay as they are, bit for bit.
	kaAngles &Normalize360();
	// Each angle into (-180, 180].
	kaAngles &Normalize180();

	// Writes whichever of the three is not null.
	void ToVectors(kaVec3 *forward, kaVec3 *right = nullptr, kaVec3 *up = nullptr) const;
	kaVec3 ToForward() const;
	kaQuat ToQuat() const;
	kaRotation ToRotation() const;
	// Rows forward, left, up.
	kaMat3 ToMat3() const;
	// ToMat3 transposed into the upper left block.
	kaMat4 ToMat4() const;
	// The rotation axis times its angle in radians.
	kaVec3 ToAngularVelocity() const;

	int GetDimension() const { return 3; }
	const float *ToFloatPtr() const { return &pitch; }
	float *ToFloatPtr() { return &pitch; }
	const char *ToString(int precision = 2) const;
};

extern const kaAngles ang_zero;
