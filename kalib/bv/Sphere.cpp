/*
 * Tests a sphere against planes, segments and infinite lines, and fits one around a point set. The
 * tests compare the centre's offset with the radius; only the fit changes the sphere.
 */
#include "kalib/bv/Sphere.h"

#include "kalib/math/Simd.h"

const kaSphere sphere_zero(vec3_origin, 0.0f);

// Signed gap from plane to surface, 0 when they touch or cross: radius 2 with the centre at -5
// gives -3.
float kaSphere::PlaneDistance(const kaPlane &plane) const {
	const float d = plane.Distance(origin);
	if (d > radius) {
		return d - radius;
	}
	if (d < -radius) {
		return d + radius;
	}
	return 0.0f;
}

int kaSphere::PlaneSide(const kaPlane &plane, float epsilon) const {
	const float d = plane.Distance(origin);
	if (d > radius + epsilon) {
		return SIDE_FRONT;
	}
	if (d < -radius - epsilon) {
		return SIDE_BACK;
	}
	return SIDE_CROSS;
}

bool kaSphere::LineIntersection(const kaVec3 &start, const kaVec3 &end) const {
	kaVec3 r = start - origin;
	const kaVec3 dir = end - start;
	const float a = -(r * dir);
	// Positive when the centre lies ahead of the start. For (0,0,0) to (10,0,0) and centre
	// (4,3,0), a is 40 of 100, so r becomes (0,-3,0).
	if (a > 0.0f) {
		const float lengthSqr = dir.LengthSqr();
		if (a >= lengthSqr) {
			// the closest point is the end
			r = end - origin;
		} else {
			r += dir * (a / lengthSqr);
		}
	}
	// Strict, so a segment that only touches the surface misses.
	return r.LengthSqr() < radius * radius;
}

bool kaSphere::RayIntersection(const kaVec3 &start, const kaVec3 &dir, float &scale1, float &scale2) const {
	const kaVec3 p = start - origin;
	const float a = p * dir;
	const float b = dir * dir;
	const float c = p * p - radius * radius;
	const double d = double(a) * double(a) - double(b) * double(c);
	// Written negated so that a NaN also returns false.
	if (!(d >= 0.0)) {
		return false;
	}
	const double sqrtd = kaMath::Sqrt(float(d));
	const double inva = 1.0 / double(b);
	// scale1 is the farther hit; either fraction can be negative, behind start.
	scale1 = float((sqrtd - a) * inva);
	scale2 = float((-a - sqrtd) * inva);
	return true;
}

void kaSphere::FromPoints(const kaVec3 *points, const int numPoints) {
	kaVec3 mins, maxs;
	SIMDProcessor->MinMax(mins, maxs, points, numPoints);
	// Centred on the points' bounding box, so the sphere holds them all but need not be the
	// smallest.
	origin = (mins + maxs) * 0.5f;
	float radiusSqr = 0.0f;
	for (int i = 0; i < numPoints; i++) {
		const float dist = (points[i] - origin).LengthSqr();
		if (dist > radiusSqr) {
			radiusSqr = dist;
		}
	}
	radius = kaMath::Sqrt(radiusSqr);
}
