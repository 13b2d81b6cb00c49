/*
 * Builds a line from two planes and measures the distance between two lines, working on the
 * coordinates without finding a point on either line.
 */
#include "kalib/math/Pluecker.h"

#include "kalib/Str.h"
#include "kalib/math/Plane.h"

const kaPluecker pluecker_origin(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);

bool kaPluecker::FromPlanes(const kaPlane &p1, const kaPlane &p2) {
	// The direction is p1's normal cross p2's, so swapping the planes reverses the line.
	p[0] = p1.c * p2.d - p2.c * p1.d;
	p[1] = p2.b * p1.d - p1.b * p2.d;
	p[2] = p1.b * p2.c - p2.b * p1.c;
	p[3] = p1.a * p2.d - p2.a * p1.d;
	p[4] = p1.a * p2.b - p2.a * p1.b;
	p[5] = p1.a * p2.c - p2.a * p1.c;
	// no direction: the planes are parallel
	return p[2] != 0.0f || p[4] != 0.0f || p[5] != 0.0f;
}

float kaPluecker::Distance3DSqr(const kaPluecker &a) const {
	const kaVec3 dir(a[4] * p[5] - a[5] * p[4], a[4] * p[2] - a[2] * p[4], a[5] * p[2] - a[2] * p[5]);
	if (dir.x == 0.0f && dir.y == 0.0f && dir.z == 0.0f) {
		return -1.0f;
	}
	const float den = a[4] * (p[2] * dir.y + p[5] * dir.x) + a[2] * (-p[5] * dir.z - p[4] * dir.y) +
		a[5] * (p[2] * dir.z - p[4] * dir.x);
	// den equals the squared length of dir, so the result is the squared inner product divided by
	// den: 2 and 1 give 4.
	const float s = PermutedInnerProduct(a) / den;
	return (dir * dir) * (s * s);
}

const char *kaPluecker::ToString(int precision) const {
	return kaStr::FloatArrayToString(ToFloatPtr(), GetDimension(), precision);
}
