// Helpers shared by the frustum's source files: sign-bit tests, the plane
// numbering of the segment tests and the extreme-corner selection.
#pragma once

#include "kalib/bv/Box.h"
#include "kalib/math/Math.h"

namespace kaFrustumLocal {

// The six planes in the order the segment tests visit them.
enum { PLANE_NEAR, PLANE_FAR, PLANE_LEFT, PLANE_RIGHT, PLANE_UP, PLANE_DOWN, NUM_PLANES };

inline bool SignBit(float f) {
	return kaMath::SignBitSet(f);
}

// A segment whose ends have the plane values d1 and d2 crosses the plane: the
// start is not on it and the signs differ.
inline bool Crosses(float d1, float d2) {
	return d1 != 0.0f && SignBit(d1) != SignBit(d2);
}

// The signs of the side offsets of the corners in face order: (+left +up),
// (-left +up), (-left -up), (+left -up).
const float faceLeftSign[4] = { 1.0f, -1.0f, -1.0f, 1.0f };
const float faceUpSign[4] = { 1.0f, 1.0f, -1.0f, -1.0f };

// The half-width of a box along a unit direction.
inline float BoxReach(const kaBox &box, const kaVec3 &dir) {
	const kaVec3 &e = box.GetExtents();
	const kaMat3 &a = box.GetAxis();
	return kaMath::Fabs(e[0] * (dir * a[0])) + kaMath::Fabs(e[1] * (dir * a[1])) + kaMath::Fabs(e[2] * (dir * a[2]));
}

// The index points with the smallest and largest value along a direction n, from
// n . axis[1], n . axis[2] of the frustum whose corners they are and
// cornerDot(k) = n . cornerVecs[k]: the corner ray is chosen by the side signs,
// then its near or far end by the sign along the ray.
template <class CornerDot>
inline void ExtremeCorners(float nLeft, float nUp, CornerDot cornerDot, int &iMin, int &iMax) {
	const int kMin = (SignBit(nLeft) ? 2 : 0) + (SignBit(nUp) ? 1 : 0);
	iMin = kMin + (SignBit(cornerDot(kMin)) ? 4 : 0);
	const int kMax = kMin ^ 3;
	iMax = kMax + (SignBit(-cornerDot(kMax)) ? 4 : 0);
}

}  // namespace kaFrustumLocal
