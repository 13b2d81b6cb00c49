// kaSphere: a centre and a radius, with plane, segment and ray tests and the
// sphere around a set of points.
#pragma once

#include "kalib/math/Plane.h"
#include "kalib/math/Vector.h"

class kaSphere {
public:
	kaSphere() = default;
	kaSphere(const kaVec3 &origin, float radius) : origin(origin), radius(radius) {}
	explicit kaSphere(const kaVec3 &point) : origin(point), radius(0.0f) {}

	void SetOrigin(const kaVec3 &o) { origin = o; }
	void SetRadius(float r) { radius = r; }
	const kaVec3 &GetOrigin() const { return origin; }
	float GetRadius() const { return radius; }

	// Signed distance of the nearest point from the plane, 0 when the plane cuts the sphere.
	float PlaneDistance(const kaPlane &plane) const;
	// SIDE_FRONT, SIDE_BACK or SIDE_CROSS, never SIDE_ON.
	int PlaneSide(const kaPlane &plane, float epsilon) const;

	// Whether some point of the segment lies strictly inside: a segment that only
	// touches the sphere does not intersect it.
	bool LineIntersection(const kaVec3 &start, const kaVec3 &end) const;
	// The infinite line through start along dir: scale1 is the larger fraction of
	// dir (where the line leaves), scale2 the smaller (where it enters); either may
	// be negative. A miss returns false and leaves both untouched.
	bool RayIntersection(const kaVec3 &start, const kaVec3 &dir, float &scale1, float &scale2) const;

	// Centred on the middle of the points' axis-aligned bounds (from the vector
	// processor), through the farthest point; no points give radius 0 at the
	// coordinate origin.
	void FromPoints(const kaVec3 *points, const int numPoints);

private:
	kaVec3 origin;
	float radius;
};

// At the origin with radius 0; valid once static initialisation has run.
extern const kaSphere sphere_zero;
