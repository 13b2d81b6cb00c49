// Pluecker coordinates of a line. For the line through start and end, p2, p4 and
// p5 hold the direction start - end as (x, z, -y), and p0, p1, p3 the moment
// start x end as (z, -y, x). The sign of the permuted inner product of two lines
// tells on which side one passes the other.
#pragma once

#include "kalib/math/Vector.h"

class kaPlane;

class kaPluecker {
public:
	float p[6];

	kaPluecker() = default;
	constexpr kaPluecker(float a1, float a2, float a3, float a4, float a5, float a6) : p{ a1, a2, a3, a4, a5, a6 } {}
	kaPluecker(const kaVec3 &start, const kaVec3 &end) { FromLine(start, end); }

	float operator[](int index) const { return p[index]; }
	float &operator[](int index) { return p[index]; }
	kaPluecker operator-() const { return kaPluecker(-p[0], -p[1], -p[2], -p[3], -p[4], -p[5]); }
	kaPluecker operator*(float a) const { return kaPluecker(p[0] * a, p[1] * a, p[2] * a, p[3] * a, p[4] * a, p[5] * a); }
	kaPluecker operator+(const kaPluecker &a) const {
		return kaPluecker(p[0] + a[0], p[1] + a[1], p[2] + a[2], p[3] + a[3], p[4] + a[4], p[5] + a[5]);
	}
	kaPluecker operator-(const kaPluecker &a) const {
		return kaPluecker(p[0] - a[0], p[1] - a[1], p[2] - a[2], p[3] - a[3], p[4] - a[4], p[5] - a[5]);
	}
	// The permuted inner product.
	float operator*(const kaPluecker &a) const { return PermutedInnerProduct(a); }

	bool Compare(const kaPluecker &a) const {
		for (int i = 0; i < 6; i++) {
			if (p[i] != a[i]) {
				return false;
			}
		}
		return true;
	}
	bool Compare(const kaPluecker &a, float epsilon) const {
		for (int i = 0; i < 6; i++) {
			if (kaMath::Fabs(p[i] - a[i]) > epsilon) {
				return false;
			}
		}
		return true;
	}
	bool operator==(const kaPluecker &a) const { return Compare(a); }
	bool operator!=(const kaPluecker &a) const { return !Compare(a); }

	void Zero() { p[0] = p[1] = p[2] = p[3] = p[4] = p[5] = 0.0f; }

	void FromLine(const kaVec3 &start, const kaVec3 &end) {
		p[0] = start.x * end.y - end.x * start.y;
		p[1] = start.x * end.z - end.x * start.z;
		p[2] = start.x - end.x;
		p[3] = start.y * end.z - end.y * start.z;
		p[4] = start.z - end.z;
		p[5] = end.y - start.y;
	}
	// The line from start along dir, formed from dir directly.
	void FromRay(const kaVec3 &start, const kaVec3 &dir) {
		p[0] = start.x * dir.y - start.y * dir.x;
		p[1] = start.x * dir.z - start.z * dir.x;
		p[2] = -dir.x;
		p[3] = start.y * dir.z - start.z * dir.y;
		p[4] = -dir.z;
		p[5] = dir.y;
	}
	// The line where two planes meet; false when they are parallel.
	bool FromPlanes(const kaPlane &p1, const kaPlane &p2);

	// 0 when the lines meet or are parallel; otherwise the sign tells the side.
	float PermutedInnerProduct(const kaPluecker &a) const {
		return p[0] * a.p[4] + p[1] * a.p[5] + p[2] * a.p[3] + p[4] * a.p[0] + p[5] * a.p[1] + p[3] * a.p[2];
	}
	// The squared distance between the two lines; -1 for parallel lines.
	float Distance3DSqr(const kaPluecker &a) const;

	int GetDimension() const { return 6; }
	const float *ToFloatPtr() const { return p; }
	float *ToFloatPtr() { return p; }
	const char *ToString(int precision = 2) const;
};

extern const kaPluecker pluecker_origin;
