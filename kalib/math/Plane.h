// The plane a*x + b*y + c*z + d = 0 of brush sides, world and collision geometry,
// windings and frustums. (a, b, c) is the normal and d the negated distance from
// the origin along it, so the signed distance of a point is normal . p + d,
// positive on the side the normal points to.
#pragma once

#include "kalib/math/Vector.h"

class kaMat3;

// Sides of a point or a set of points against a plane.
const int SIDE_FRONT = 0;
const int SIDE_BACK = 1;
const int SIDE_ON = 2;
const int SIDE_CROSS = 3;

// Plane types: the axial ones (below 6) have two zero normal components.
const int PLANETYPE_X = 0;
const int PLANETYPE_Y = 1;
const int PLANETYPE_Z = 2;
const int PLANETYPE_NEGX = 3;
const int PLANETYPE_NEGY = 4;
const int PLANETYPE_NEGZ = 5;
const int PLANETYPE_ZEROX = 6;
const int PLANETYPE_ZEROY = 7;
const int PLANETYPE_ZEROZ = 8;
const int PLANETYPE_NONAXIAL = 9;

class kaPlane {
public:
	float a, b, c, d;

	kaPlane() = default;
	constexpr kaPlane(float a, float b, float c, float d) : a(a), b(b), c(c), d(d) {}
	// dist is the distance from the origin along the normal: d = -dist.
	kaPlane(const kaVec3 &normal, float dist) : a(normal.x), b(normal.y), c(normal.z), d(-dist) {}

	float operator[](int index) const { return (&a)[index]; }
	float &operator[](int index) { return (&a)[index]; }
	// The same plane facing the other way.
	kaPlane operator-() const { return kaPlane(-a, -b, -c, -d); }
	kaPlane operator+(const kaPlane &p) const { return kaPlane(a + p.a, b + p.b, c + p.c, d + p.d); }
	kaPlane operator-(const kaPlane &p) const { return kaPlane(a - p.a, b - p.b, c - p.c, d - p.d); }
	kaPlane &operator=(const kaVec3 &v) {
		a = v.x;
		b = v.y;
		c = v.z;
		d = 0.0f;
		return *this;
	}

	bool Compare(const kaPlane &p) const { return a == p.a && b == p.b && c == p.c && d == p.d; }
	bool Compare(const kaPlane &p, float epsilon) const {
		return kaMath::Fabs(a - p.a) <= epsilon && kaMath::Fabs(b - p.b) <= epsilon &&
			kaMath::Fabs(c - p.c) <= epsilon && kaMath::Fabs(d - p.d) <= epsilon;
	}
	// Each normal component within normalEps, d within distEps.
	bool Compare(const kaPlane &p, float normalEps, float distEps) const {
		return kaMath::Fabs(d - p.d) <= distEps && Normal().Compare(p.Normal(), normalEps);
	}
	bool operator==(const kaPlane &p) const { return Compare(p); }
	bool operator!=(const kaPlane &p) const { return !Compare(p); }

	void Zero() { a = b = c = d = 0.0f; }
	void SetNormal(const kaVec3 &normal) {
		a = normal.x;
		b = normal.y;
		c = normal.z;
	}
	const kaVec3 &Normal() const { return *reinterpret_cast<const kaVec3 *>(&a); }
	kaVec3 &Normal() { return *reinterpret_cast<kaVec3 *>(&a); }
	// The distance of the plane from the origin along its normal (-d).
	float Dist() const { return -d; }
	void SetDist(float dist) { d = -dist; }

	// Scales the normal (only) to unit length and returns its former length;
	// with fixDegenerate the normal is then snapped by kaVec3::SnapAxialNormal.
	float Normalize(bool fixDegenerate = true);
	// Snaps the normal; true when it changed.
	bool FixDegenerateNormal() { return Normal().SnapAxialNormal(); }
	// Snaps the normal and, only when it changed, moves d to the nearest integer
	// when it lies within distEpsilon of it.
	bool FixDegeneracies(float distEpsilon);
	int Type() const;

	// The plane through the three points with the normal (p1 - p2) x (p3 - p2);
	// false when they lie on a line (the normal is then left as Normalize leaves it).
	bool FromPoints(const kaVec3 &p1, const kaVec3 &p2, const kaVec3 &p3, bool fixDegenerate = true);
	// Sets d so the plane passes through the point.
	void FitThroughPoint(const kaVec3 &p) { d = -(Normal() * p); }
	// A plane z = f(x, y) through the points, fitted by least squares from three
	// points up; false (the plane unchanged) when the points lie on one line in x
	// and y, or there are none.
	bool HeightFit(const kaVec3 *points, const int numPoints);

	float Distance(const kaVec3 &v) const { return a * v.x + b * v.y + c * v.z + d; }
	// SIDE_FRONT beyond epsilon, SIDE_BACK below -epsilon, else SIDE_ON.
	int Side(const kaVec3 &v, const float epsilon = 0.0f) const {
		const float dist = Distance(v);
		if (dist > epsilon) {
			return SIDE_FRONT;
		}
		if (dist < -epsilon) {
			return SIDE_BACK;
		}
		return SIDE_ON;
	}

	// The line where this plane meets the other: a point on it and its direction
	// (not normalised); false for parallel planes, outputs untouched.
	bool PlaneIntersection(const kaPlane &plane, kaVec3 &start, kaVec3 &dir) const;

	int GetDimension() const { return 4; }
	const kaVec4 &ToVec4() const { return *reinterpret_cast<const kaVec4 *>(&a); }
	kaVec4 &ToVec4() { return *reinterpret_cast<kaVec4 *>(&a); }
	const float *ToFloatPtr() const { return &a; }
	float *ToFloatPtr() { return &a; }
	const char *ToString(int precision = 2) const;
};

extern const kaPlane plane_origin;

static_assert(sizeof(kaPlane) == 16, "plane layout");
