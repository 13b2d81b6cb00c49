// The fixed-size vectors: kaVec2 and kaVec3 (positions, directions, normals),
// kaVec4 (colours, homogeneous points), kaVec5 (a position with texture
// coordinates) and kaVec6 (spatial vectors: linear part, then angular part).
// Plain values laid out as packed float arrays, read as such by the kernels.
#pragma once

#include "kalib/math/Math.h"

class kaAngles;
class kaPolar3;
class kaMat3;

class kaVec2 {
public:
	float x, y;

	kaVec2() = default;
	constexpr kaVec2(float x, float y) : x(x), y(y) {}

	void Set(float nx, float ny) {
		x = nx;
		y = ny;
	}
	void Zero() { x = y = 0.0f; }

	float operator[](int index) const { return (&x)[index]; }
	float &operator[](int index) { return (&x)[index]; }
	kaVec2 operator-() const { return kaVec2(-x, -y); }
	float operator*(const kaVec2 &a) const { return x * a.x + y * a.y; }
	kaVec2 operator*(float a) const { return kaVec2(x * a, y * a); }
	kaVec2 operator/(float a) const {
		const float inv = 1.0f / a;
		return kaVec2(x * inv, y * inv);
	}
	kaVec2 operator+(const kaVec2 &a) const { return kaVec2(x + a.x, y + a.y); }
	kaVec2 operator-(const kaVec2 &a) const { return kaVec2(x - a.x, y - a.y); }
	kaVec2 &operator+=(const kaVec2 &a) { x += a.x; y += a.y; return *this; }
	kaVec2 &operator-=(const kaVec2 &a) { x -= a.x; y -= a.y; return *this; }
	kaVec2 &operator*=(float a) { x *= a; y *= a; return *this; }
	kaVec2 &operator/=(float a) { return *this *= 1.0f / a; }
	friend kaVec2 operator*(float a, const kaVec2 &b) { return kaVec2(b.x * a, b.y * a); }

	bool Compare(const kaVec2 &a) const { return x == a.x && y == a.y; }
	bool Compare(const kaVec2 &a, float epsilon) const {
		return kaMath::Fabs(x - a.x) <= epsilon && kaMath::Fabs(y - a.y) <= epsilon;
	}
	bool operator==(const kaVec2 &a) const { return Compare(a); }
	bool operator!=(const kaVec2 &a) const { return !Compare(a); }

	float LengthSqr() const { return x * x + y * y; }
	float Length() const { return kaMath::Sqrt(LengthSqr()); }
	// Scales to unit length and returns the former length; a zero vector stays zero.
	float Normalize() {
		const float sqrLength = LengthSqr();
		const float invLength = kaMath::InvSqrt(sqrLength);
		x *= invLength;
		y *= invLength;
		return invLength * sqrLength;
	}

	// l <= 0 gives a and l >= 1 gives b exactly.
	void Lerp(const kaVec2 &a, const kaVec2 &b, float l);

	int GetDimension() const { return 2; }
	const float *ToFloatPtr() const { return &x; }
	float *ToFloatPtr() { return &x; }
	// The components through the string formatter's rotating buffers.
	const char *ToString(int precision = 2) const;
};

class kaVec3 {
public:
	float x, y, z;

	kaVec3() = default;
	constexpr kaVec3(float x, float y, float z) : x(x), y(y), z(z) {}

	void Set(float nx, float ny, float nz) {
		x = nx;
		y = ny;
		z = nz;
	}
	void Zero() { x = y = z = 0.0f; }

	float operator[](int index) const { return (&x)[index]; }
	float &operator[](int index) { return (&x)[index]; }
	kaVec3 operator-() const { return kaVec3(-x, -y, -z); }
	float operator*(const kaVec3 &a) const { return x * a.x + y * a.y + z * a.z; }
	kaVec3 operator*(float a) const { return kaVec3(x * a, y * a, z * a); }
	kaVec3 operator/(float a) const {
		const float inv = 1.0f / a;
		return kaVec3(x * inv, y * inv, z * inv);
	}
	kaVec3 operator+(const kaVec3 &a) const { return kaVec3(x + a.x, y + a.y, z + a.z); }
	kaVec3 operator-(const kaVec3 &a) const { return kaVec3(x - a.x, y - a.y, z - a.z); }
	kaVec3 &operator+=(const kaVec3 &a) { x += a.x; y += a.y; z += a.z; return *this; }
	kaVec3 &operator-=(const kaVec3 &a) { x -= a.x; y -= a.y; z -= a.z; return *this; }
	kaVec3 &operator*=(float a) { x *= a; y *= a; z *= a; return *this; }
	kaVec3 &operator/=(float a) { return *this *= 1.0f / a; }
	friend kaVec3 operator*(float a, const kaVec3 &b) { return kaVec3(b.x * a, b.y * a, b.z * a); }

	bool Compare(const kaVec3 &a) const { return x == a.x && y == a.y && z == a.z; }
	bool Compare(const kaVec3 &a, float epsilon) const {
		return kaMath::Fabs(x - a.x) <= epsilon && kaMath::Fabs(y - a.y) <= epsilon && kaMath::Fabs(z - a.z) <= epsilon;
	}
	bool operator==(const kaVec3 &a) const { return Compare(a); }
	bool operator!=(const kaVec3 &a) const { return !Compare(a); }

	kaVec3 Cross(const kaVec3 &a) const { return kaVec3(y * a.z - z * a.y, z * a.x - x * a.z, x * a.y - y * a.x); }
	kaVec3 &Cross(const kaVec3 &a, const kaVec3 &b) {
		*this = a.Cross(b);
		return *this;
	}
	float LengthSqr() const { return x * x + y * y + z * z; }
	// Squared length times its table inverse square root.
	float Length() const {
		const float sqrLength = LengthSqr();
		return sqrLength * kaMath::InvSqrt(sqrLength);
	}
	// Scales to unit length and returns the former length; the zero vector stays
	// zero and gives 0.
	float Normalize() {
		const float sqrLength = LengthSqr();
		const float invLength = kaMath::InvSqrt(sqrLength);
		x *= invLength;
		y *= invLength;
		z *= invLength;
		return invLength * sqrLength;
	}
	// The same with the bit-trick inverse square root.
	float NormalizeFast() {
		const float sqrLength = LengthSqr();
		const float invLength = kaMath::InvSqrtFast(sqrLength);
		x *= invLength;
		y *= invLength;
		z *= invLength;
		return invLength * sqrLength;
	}

	// Two components exactly 0: the third becomes +1 if positive, else -1. Otherwise a
	// component of magnitude exactly 1 (x, then y, then z) zeroes the other two.
	// Returns whether anything changed.
	bool SnapAxialNormal();
	// Removes the component along normal: a backoff below 0 is scaled up by
	// overBounce, any other divided by it.
	kaVec3 &RemovePlaneComponent(const kaVec3 &normal, float overBounce);
	// Replaces z so the point lies on the trackball of that radius.
	kaVec3 &ProjectSelfOntoSphere(float radius);

	// Degrees in [0, 360); a vertical vector (x and y exactly 0) has yaw 0 and
	// pitch 90 (z > 0) or 270.
	float ToYaw() const;
	float ToPitch() const;
	// (-pitch, yaw, 0).
	kaAngles ToAngles() const;
	// (length, yaw, -pitch); not for the zero vector.
	kaPolar3 ToPolar() const;
	// Row 0 the vector itself, row 1 the unit XY perpendicular (-y, x, 0) or
	// (1, 0, 0) for a vertical vector, row 2 their cross product.
	kaMat3 ToMat3() const;
	// Two unit vectors that, with this unit vector, make an orthonormal basis.
	void OrthogonalBasis(kaVec3 &left, kaVec3 &up) const;
	// left = the second row of ToMat3, down = left x this.
	void PerpendicularPair(kaVec3 &left, kaVec3 &down) const;

	void Lerp(const kaVec3 &a, const kaVec3 &b, float l);
	// Spherical interpolation of two unit vectors, without flipping opposite ones.
	void SLerp(const kaVec3 &a, const kaVec3 &b, float t);

	int GetDimension() const { return 3; }
	const kaVec2 &ToVec2() const { return *reinterpret_cast<const kaVec2 *>(this); }
	kaVec2 &ToVec2() { return *reinterpret_cast<kaVec2 *>(this); }
	const float *ToFloatPtr() const { return &x; }
	float *ToFloatPtr() { return &x; }
	const char *ToString(int precision = 2) const;
};

class kaVec4 {
public:
	float x, y, z, w;

	kaVec4() = default;
	constexpr kaVec4(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}

	void Set(float nx, float ny, float nz, float nw) {
		x = nx;
		y = ny;
		z = nz;
		w = nw;
	}
	void Zero() { x = y = z = w = 0.0f; }

	float operator[](int index) const { return (&x)[index]; }
	float &operator[](int index) { return (&x)[index]; }
	kaVec4 operator-() const { return kaVec4(-x, -y, -z, -w); }
	float operator*(const kaVec4 &a) const { return x * a.x + y * a.y + z * a.z + w * a.w; }
	kaVec4 operator*(float a) const { return kaVec4(x * a, y * a, z * a, w * a); }
	kaVec4 operator/(float a) const {
		const float inv = 1.0f / a;
		return kaVec4(x * inv, y * inv, z * inv, w * inv);
	}
	kaVec4 operator+(const kaVec4 &a) const { return kaVec4(x + a.x, y + a.y, z + a.z, w + a.w); }
	kaVec4 operator-(const kaVec4 &a) const { return kaVec4(x - a.x, y - a.y, z - a.z, w - a.w); }
	kaVec4 &operator+=(const kaVec4 &a) { x += a.x; y += a.y; z += a.z; w += a.w; return *this; }
	kaVec4 &operator-=(const kaVec4 &a) { x -= a.x; y -= a.y; z -= a.z; w -= a.w; return *this; }
	kaVec4 &operator*=(float a) { x *= a; y *= a; z *= a; w *= a; return *this; }
	kaVec4 &operator/=(float a) { return *this *= 1.0f / a; }
	friend kaVec4 operator*(float a, const kaVec4 &b) { return kaVec4(b.x * a, b.y * a, b.z * a, b.w * a); }

	bool Compare(const kaVec4 &a) const { return x == a.x && y == a.y && z == a.z && w == a.w; }
	bool Compare(const kaVec4 &a, float epsilon) const {
		return kaMath::Fabs(x - a.x) <= epsilon && kaMath::Fabs(y - a.y) <= epsilon &&
			kaMath::Fabs(z - a.z) <= epsilon && kaMath::Fabs(w - a.w) <= epsilon;
	}
	bool operator==(const kaVec4 &a) const { return Compare(a); }
	bool operator!=(const kaVec4 &a) const { return !Compare(a); }

	float LengthSqr() const { return x * x + y * y + z * z + w * w; }
	float Length() const { return kaMath::Sqrt(LengthSqr()); }
	float Normalize() {
		const float sqrLength = LengthSqr();
		const float invLength = kaMath::InvSqrt(sqrLength);
		x *= invLength;
		y *= invLength;
		z *= invLength;
		w *= invLength;
		return invLength * sqrLength;
	}

	void Lerp(const kaVec4 &a, const kaVec4 &b, float l);

	int GetDimension() const { return 4; }
	const kaVec2 &ToVec2() const { return *reinterpret_cast<const kaVec2 *>(this); }
	kaVec2 &ToVec2() { return *reinterpret_cast<kaVec2 *>(this); }
	const kaVec3 &ToVec3() const { return *reinterpret_cast<const kaVec3 *>(this); }
	kaVec3 &ToVec3() { return *reinterpret_cast<kaVec3 *>(this); }
	const float *ToFloatPtr() const { return &x; }
	float *ToFloatPtr() { return &x; }
	const char *ToString(int precision = 2) const;
};

// A winding point: the position, then the texture coordinates s and t.
class kaVec5 {
public:
	float x, y, z, s, t;

	kaVec5() = default;
	constexpr kaVec5(float x, float y, float z, float s, float t) : x(x), y(y), z(z), s(s), t(t) {}
	constexpr kaVec5(const kaVec3 &xyz, const kaVec2 &st) : x(xyz.x), y(xyz.y), z(xyz.z), s(st.x), t(st.y) {}
	// A position alone has texture coordinates 0.
	kaVec5 &operator=(const kaVec3 &a) {
		x = a.x;
		y = a.y;
		z = a.z;
		s = t = 0.0f;
		return *this;
	}

	void Zero() { x = y = z = s = t = 0.0f; }

	float operator[](int index) const { return (&x)[index]; }
	float &operator[](int index) { return (&x)[index]; }
	bool operator==(const kaVec5 &a) const { return x == a.x && y == a.y && z == a.z && s == a.s && t == a.t; }
	bool operator!=(const kaVec5 &a) const { return !(*this == a); }

	void Lerp(const kaVec5 &a, const kaVec5 &b, float l);

	int GetDimension() const { return 5; }
	const kaVec3 &ToVec3() const { return *reinterpret_cast<const kaVec3 *>(this); }
	kaVec3 &ToVec3() { return *reinterpret_cast<kaVec3 *>(this); }
	const float *ToFloatPtr() const { return &x; }
	float *ToFloatPtr() { return &x; }
	const char *ToString(int precision = 2) const;
};

// Six floats; the articulated-figure solver uses the halves (linear, angular) apart.
class kaVec6 {
public:
	float p[6];

	kaVec6() = default;
	constexpr kaVec6(float a1, float a2, float a3, float a4, float a5, float a6) : p{ a1, a2, a3, a4, a5, a6 } {}
	explicit kaVec6(const float *a) { memcpy(p, a, sizeof(p)); }

	void Zero() { p[0] = p[1] = p[2] = p[3] = p[4] = p[5] = 0.0f; }

	float operator[](int index) const { return p[index]; }
	float &operator[](int index) { return p[index]; }
	kaVec6 operator-() const { return kaVec6(-p[0], -p[1], -p[2], -p[3], -p[4], -p[5]); }
	float operator*(const kaVec6 &a) const {
		return p[0] * a.p[0] + p[1] * a.p[1] + p[2] * a.p[2] + p[3] * a.p[3] + p[4] * a.p[4] + p[5] * a.p[5];
	}
	kaVec6 operator*(float a) const { return kaVec6(p[0] * a, p[1] * a, p[2] * a, p[3] * a, p[4] * a, p[5] * a); }
	kaVec6 operator/(float a) const { return *this * (1.0f / a); }
	kaVec6 operator+(const kaVec6 &a) const {
		return kaVec6(p[0] + a.p[0], p[1] + a.p[1], p[2] + a.p[2], p[3] + a.p[3], p[4] + a.p[4], p[5] + a.p[5]);
	}
	kaVec6 operator-(const kaVec6 &a) const {
		return kaVec6(p[0] - a.p[0], p[1] - a.p[1], p[2] - a.p[2], p[3] - a.p[3], p[4] - a.p[4], p[5] - a.p[5]);
	}
	kaVec6 &operator+=(const kaVec6 &a) { return *this = *this + a; }
	kaVec6 &operator-=(const kaVec6 &a) { return *this = *this - a; }
	kaVec6 &operator*=(float a) { return *this = *this * a; }
	kaVec6 &operator/=(float a) { return *this = *this * (1.0f / a); }
	friend kaVec6 operator*(float a, const kaVec6 &b) { return b * a; }

	bool operator==(const kaVec6 &a) const {
		for (int i = 0; i < 6; i++) {
			if (p[i] != a.p[i]) {
				return false;
			}
		}
		return true;
	}
	bool operator!=(const kaVec6 &a) const { return !(*this == a); }

	int GetDimension() const { return 6; }
	// Half 0 is the linear part, half 1 the angular part.
	const kaVec3 &SubVec3(int index) const { return *reinterpret_cast<const kaVec3 *>(p + index * 3); }
	kaVec3 &SubVec3(int index) { return *reinterpret_cast<kaVec3 *>(p + index * 3); }
	const float *ToFloatPtr() const { return p; }
	float *ToFloatPtr() { return p; }
	const char *ToString(int precision = 2) const;
};

// The polar form of ToPolar: radius, theta (the yaw, degrees) and phi (the negated pitch).
class kaPolar3 {
public:
	float radius, theta, phi;

	kaPolar3(float radius, float theta, float phi) : radius(radius), theta(theta), phi(phi) { assert( radius > 0 ); }
};

extern const kaVec2 vec2_origin;
extern const kaVec3 vec3_origin;
extern const kaVec4 vec4_origin;
extern const kaVec5 vec5_origin;
extern const kaVec6 vec6_origin;
// Six times kaMath::INFINITY.
extern const kaVec6 vec6_infinity;

static_assert(sizeof(kaVec2) == 8 && sizeof(kaVec3) == 12 && sizeof(kaVec4) == 16, "vector layout");
static_assert(sizeof(kaVec5) == 20 && sizeof(kaVec6) == 24, "vector layout");
