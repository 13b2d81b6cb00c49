// Quaternions: kaQuat (x, y, z, then the scalar part w) for joint blending, and
// the compressed kaCQuat of snapshots, which keeps x, y, z and stands for the
// quaternion whose w is rebuilt non-negative.
#pragma once

#include "kalib/math/Vector.h"

class kaAngles;
class kaRotation;
class kaMat3;
class kaMat4;
class kaCQuat;

class kaQuat {
public:
	float x, y, z, w;

	kaQuat() = default;
	constexpr kaQuat(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}

	void Set(float nx, float ny, float nz, float nw) {
		x = nx;
		y = ny;
		z = nz;
		w = nw;
	}

	float operator[](int index) const { return (&x)[index]; }
	float &operator[](int index) { return (&x)[index]; }
	kaQuat operator-() const { return kaQuat(-x, -y, -z, -w); }
	kaQuat operator+(const kaQuat &a) const { return kaQuat(x + a.x, y + a.y, z + a.z, w + a.w); }
	kaQuat operator-(const kaQuat &a) const { return kaQuat(x - a.x, y - a.y, z - a.z, w - a.w); }
	// The Hamilton product: this rotation after a.
	kaQuat operator*(const kaQuat &a) const {
		return kaQuat(w * a.x + x * a.w + y * a.z - z * a.y, w * a.y + y * a.w + z * a.x - x * a.z,
			w * a.z + z * a.w + x * a.y - y * a.x, w * a.w - x * a.x - y * a.y - z * a.z);
	}
	kaQuat operator*(float a) const { return kaQuat(x * a, y * a, z * a, w * a); }
	friend kaQuat operator*(float a, const kaQuat &b) { return b * a; }
	kaQuat &operator+=(const kaQuat &a) { return *this = *this + a; }
	kaQuat &operator-=(const kaQuat &a) { return *this = *this - a; }
	kaQuat &operator*=(const kaQuat &a) { return *this = *this * a; }
	kaQuat &operator*=(float a) { return *this = *this * a; }

	bool Compare(const kaQuat &a) const { return x == a.x && y == a.y && z == a.z && w == a.w; }
	bool Compare(const kaQuat &a, float epsilon) const {
		return kaMath::Fabs(x - a.x) <= epsilon && kaMath::Fabs(y - a.y) <= epsilon &&
			kaMath::Fabs(z - a.z) <= epsilon && kaMath::Fabs(w - a.w) <= epsilon;
	}
	bool operator==(const kaQuat &a) const { return Compare(a); }
	bool operator!=(const kaQuat &a) const { return !Compare(a); }

	// The conjugate, which inverts a unit quaternion.
	kaQuat Inverse() const { return kaQuat(-x, -y, -z, w); }
	float Length() const { return kaMath::Sqrt(x * x + y * y + z * z + w * w); }
	kaQuat &Normalize() {
		const float len = Length();
		if (len != 0.0f) {
			const float inv = 1.0f / len;
			x *= inv;
			y *= inv;
			z *= inv;
			w *= inv;
		}
		return *this;
	}
	// The non-negative w of a unit quaternion with these x, y, z.
	float CalcW() const { return kaMath::Sqrt(kaMath::Fabs(1.0f - (x * x + y * y + z * z))); }

	kaAngles ToAngles() const;
	kaRotation ToRotation() const;
	// The rotation matrix; the quaternion is not normalised first.
	kaMat3 ToMat3() const;
	kaMat4 ToMat4() const;
	kaCQuat ToCQuat() const;
	// The unit axis times the rotation angle in radians.
	kaVec3 ToAngularVelocity() const;

	// Spherical interpolation along the shorter arc with the polynomial sine and
	// arc tangent; t <= 0 gives from, t >= 1 gives to.
	kaQuat &Slerp(const kaQuat &from, const kaQuat &to, float t);

	int GetDimension() const { return 4; }
	const float *ToFloatPtr() const { return &x; }
	float *ToFloatPtr() { return &x; }
	const char *ToString(int precision = 2) const;
};

class kaCQuat {
public:
	float x, y, z;

	kaCQuat() = default;
	constexpr kaCQuat(float x, float y, float z) : x(x), y(y), z(z) {}

	void Set(float nx, float ny, float nz) {
		x = nx;
		y = ny;
		z = nz;
	}
	float operator[](int index) const { return (&x)[index]; }
	float &operator[](int index) { return (&x)[index]; }
	bool operator==(const kaCQuat &a) const { return x == a.x && y == a.y && z == a.z; }
	bool operator!=(const kaCQuat &a) const { return !(*this == a); }

	// w = sqrt(|1 - (x^2 + y^2 + z^2)|).
	kaQuat ToQuat() const;
	kaAngles ToAngles() const;
	kaRotation ToRotation() const;
	kaMat3 ToMat3() const;
	kaMat4 ToMat4() const;

	int GetDimension() const { return 3; }
	const float *ToFloatPtr() const { return &x; }
	float *ToFloatPtr() { return &x; }
	const char *ToString(int precision = 2) const;
};
