// kaBounds: the axis-aligned box of the whole system, a minimum and a maximum
// corner. A plain value (six floats: min x, y, z, then max x, y, z) that render
// entities, clip models, area records and save games embed and copy as raw bytes.
//
// Cleared bounds have +kaMath::INFINITY as minimum and -kaMath::INFINITY as
// maximum, so they hold no point and the first AddPoint makes both corners equal
// to it. Nothing here repairs bounds whose minimum exceeds their maximum.
//
// Corner i takes x from b[(i ^ (i >> 1)) & 1], y from b[(i >> 1) & 1] and z from
// b[i >> 2]: corners 0-3 go around the low-z face, 4-7 around the high-z face in
// the same sense, and corner i + 4 lies above corner i.
#pragma once

#include "kalib/math/Matrix.h"
#include "kalib/math/Plane.h"
#include "kalib/math/Rotation.h"
#include "kalib/math/Vector.h"

class kaBounds {
public:
	kaBounds() = default;
	constexpr kaBounds(const kaVec3 &mins, const kaVec3 &maxs) : b{ mins, maxs } {}
	explicit constexpr kaBounds(const kaVec3 &point) : b{ point, point } {}

	const kaVec3 &operator[](int index) const { return b[index]; }
	kaVec3 &operator[](int index) { return b[index]; }

	void Clear() {
		b[0][0] = b[0][1] = b[0][2] = kaMath::INFINITY;
		b[1][0] = b[1][1] = b[1][2] = -kaMath::INFINITY;
	}
	void Zero() {
		b[0].Zero();
		b[1].Zero();
	}
	bool IsCleared() const { return b[0][0] > b[1][0]; }

	bool Compare(const kaBounds &a) const { return b[0].Compare(a.b[0]) && b[1].Compare(a.b[1]); }
	bool Compare(const kaBounds &a, float epsilon) const {
		return b[0].Compare(a.b[0], epsilon) && b[1].Compare(a.b[1], epsilon);
	}
	bool operator==(const kaBounds &a) const { return Compare(a); }
	bool operator!=(const kaBounds &a) const { return !Compare(a); }

	kaVec3 GetCenter() const { return (b[0] + b[1]) * 0.5f; }
	// The radius of the sphere about the origin, or about center, that holds the bounds.
	float GetRadius() const;
	float GetRadius(const kaVec3 &center) const;

	// Grows to hold v (both corners may move on one axis); true when anything changed.
	bool AddPoint(const kaVec3 &v);
	// Grows to hold a; true when anything changed. Cleared bounds change nothing.
	bool AddBounds(const kaBounds &a) {
		bool expanded = false;
		for (int i = 0; i < 3; i++) {
			if (a.b[0][i] < b[0][i]) {
				b[0][i] = a.b[0][i];
				expanded = true;
			}
			if (a.b[1][i] > b[1][i]) {
				b[1][i] = a.b[1][i];
				expanded = true;
			}
		}
		return expanded;
	}
	// The union.
	kaBounds operator+(const kaBounds &a) const;
	kaBounds &operator+=(const kaBounds &a) {
		AddBounds(a);
		return *this;
	}
	// Shrunk by a: the region where a placed with its origin stays inside. Asserts
	// that this is larger than a on every axis.
	kaBounds operator-(const kaBounds &a) const;

	// Both corners moved by t.
	kaBounds operator+(const kaVec3 &t) const { return kaBounds(b[0] + t, b[1] + t); }
	kaBounds &operator+=(const kaVec3 &t) {
		b[0] += t;
		b[1] += t;
		return *this;
	}
	kaBounds Translate(const kaVec3 &t) const { return *this + t; }
	kaBounds &TranslateSelf(const kaVec3 &t) { return *this += t; }
	// Every face moved outwards by d.
	kaBounds Expand(float d) const {
		return kaBounds(kaVec3(b[0].x - d, b[0].y - d, b[0].z - d), kaVec3(b[1].x + d, b[1].y + d, b[1].z + d));
	}
	kaBounds &ExpandSelf(float d) { return *this = Expand(d); }

	// Limits included.
	bool ContainsPoint(const kaVec3 &p) const {
		return p.x >= b[0].x && p.y >= b[0].y && p.z >= b[0].z && p.x <= b[1].x && p.y <= b[1].y && p.z <= b[1].z;
	}
	// Touching faces intersect.
	bool IntersectsBounds(const kaBounds &a) const {
		return !(a.b[1].x < b[0].x || a.b[1].y < b[0].y || a.b[1].z < b[0].z || a.b[0].x > b[1].x ||
			a.b[0].y > b[1].y || a.b[0].z > b[1].z);
	}

	// Signed distance of the nearest point from the plane, 0 when the plane cuts the bounds.
	float PlaneDistance(const kaPlane &plane) const;
	// SIDE_FRONT, SIDE_BACK or SIDE_CROSS, never SIDE_ON.
	int PlaneSide(const kaPlane &plane, float epsilon) const;
	// Whether the segment touches the bounds (touching counts).
	bool LineIntersection(const kaVec3 &start, const kaVec3 &end) const;
	// Whether the ray from start along dir meets the bounds; scale is the fraction
	// along dir of the entry, 0 from inside, negative for bounds behind the start.
	// scale is written once a crossing axis is found, also when the result is false.
	bool RayIntersection(const kaVec3 &start, const kaVec3 &dir, float &scale) const;

	// The constructors below overwrite the bounds; none reads the old contents.
	// Axis-aligned hull of bounds turned by axis and moved to origin.
	void FromTransformedBounds(const kaBounds &bounds, const kaVec3 &origin, const kaMat3 &axis);
	// Min and max of the points; no points give cleared bounds.
	void FromPoints(const kaVec3 *points, const int numPoints);
	// Hull of a point moved along translation.
	void FromPointTranslation(const kaVec3 &point, const kaVec3 &translation);
	// Hull of placed bounds moved along translation.
	void FromBoundsTranslation(const kaBounds &bounds, const kaVec3 &origin, const kaMat3 &axis,
		const kaVec3 &translation);
	// Hull of the arc a point sweeps; a turn of 180 degrees or more gives the cube
	// about the rotation's origin that holds the whole circle. May build and cache
	// the rotation's matrix.
	void FromPointRotation(const kaVec3 &point, const kaRotation &rotation);
	// Hull of placed bounds swept by the rotation, the same way.
	void FromBoundsRotation(const kaBounds &bounds, const kaVec3 &origin, const kaMat3 &axis,
		const kaRotation &rotation);

	// The eight corners in corner order.
	void ToPoints(kaVec3 points[8]) const;

	const float *ToFloatPtr() const { return &b[0].x; }
	float *ToFloatPtr() { return &b[0].x; }

private:
	kaVec3 b[2];
};

static_assert(sizeof(kaBounds) == 24, "bounds are stored as six floats");

// Both corners at the origin; valid once static initialisation has run.
extern const kaBounds bounds_zero;
