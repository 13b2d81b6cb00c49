// Exact intersection tests: the cheap cull tests first, then the edges of each
// shape against the other. Two convex shapes share a point exactly when an edge
// of one meets the other (an edge lying inside counts), so testing both edge sets
// decides every case.
#include "kalib/bv/Frustum.h"

#include <alloca.h>

#include "kalib/bv/FrustumLocal.h"
#include "kalib/geometry/Winding.h"

using namespace kaFrustumLocal;

namespace {

// The edges of eight corners in cyclic order (0-3 around one face, 4-7 around the
// opposite one, i + 4 opposite i): joining edges, first face, opposite face.
const int cyclicEdges[12][2] = { { 0, 4 }, { 1, 5 }, { 2, 6 }, { 3, 7 }, { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 0 },
	{ 4, 5 }, { 5, 6 }, { 6, 7 }, { 7, 4 } };

// Whether test(a, b) holds for an edge, in the order above; the first face's
// edges are skipped without firstFace.
template <class Test>
bool AnyEdge(const kaVec3 points[8], bool firstFace, Test test) {
	for (int e = 0; e < 12; e++) {
		if (!firstFace && e >= 4 && e < 8) {
			continue;
		}
		if (test(points[cyclicEdges[e][0]], points[cyclicEdges[e][1]])) {
			return true;
		}
	}
	return false;
}

// Index points reordered to go around each face: 0, 1, 3, 2 and 4, 5, 7, 6.
void MakeCyclic(kaVec3 points[8]) {
	const kaVec3 t2 = points[2];
	points[2] = points[3];
	points[3] = t2;
	const kaVec3 t6 = points[6];
	points[6] = points[7];
	points[7] = t6;
}

// The corners of a box with the given centre, half sizes and axis rows, in box corner order.
void BoxToPoints(const kaVec3 &center, const kaVec3 &extents, const kaMat3 &axis, kaVec3 points[8]) {
	kaBox(center, extents, axis).ToPoints(points);
}

}  // namespace

bool kaFrustum::LocalFrustumIntersectsFrustum(const kaVec3 points[8], const bool testFirstSide) const {
	return AnyEdge(points, testFirstSide,
		[this](const kaVec3 &a, const kaVec3 &b) { return LocalLineIntersection(a, b); });
}

bool kaFrustum::LocalFrustumIntersectsBounds(const kaVec3 points[8], const kaBounds &bounds) const {
	return AnyEdge(points, dNear > 0.0f,
		[&bounds](const kaVec3 &a, const kaVec3 &b) { return bounds.LineIntersection(a, b); });
}

bool kaFrustum::IntersectsBounds(const kaBounds &bounds) const {
	const kaVec3 center = (bounds[0] + bounds[1]) * 0.5f;
	const kaVec3 extents = bounds[1] - center;
	const kaVec3 localOrigin = ToLocal(center);
	const kaMat3 localAxis = axis.Transpose();
	if (CullLocalBox(localOrigin, extents, localAxis)) {
		return false;
	}
	kaVec3 indexPoints[8], cornerVecs[4];
	ToIndexPointsAndCornerVecs(indexPoints, cornerVecs);
	if (BoundsCullLocalFrustum(bounds, *this, indexPoints, cornerVecs)) {
		return false;
	}
	MakeCyclic(indexPoints);
	if (LocalFrustumIntersectsBounds(indexPoints, bounds)) {
		return true;
	}
	kaVec3 points[8];
	BoxToPoints(localOrigin, extents, localAxis, points);
	return LocalFrustumIntersectsFrustum(points, true);
}

bool kaFrustum::IntersectsBox(const kaBox &box) const {
	const kaMat3 &boxAxis = box.GetAxis();
	kaMat3 localAxis;
	for (int i = 0; i < 3; i++) {
		localAxis[i].Set(boxAxis[i] * axis[0], boxAxis[i] * axis[1], boxAxis[i] * axis[2]);
	}
	const kaVec3 localOrigin = ToLocal(box.GetCenter());
	if (CullLocalBox(localOrigin, box.GetExtents(), localAxis)) {
		return false;
	}

	// this frustum in the box's frame, against the box as bounds there
	kaFrustum inBox = *this;
	const kaVec3 d = origin - box.GetCenter();
	inBox.origin.Set(d * boxAxis[0], d * boxAxis[1], d * boxAxis[2]);
	for (int i = 0; i < 3; i++) {
		inBox.axis[i].Set(axis[i] * boxAxis[0], axis[i] * boxAxis[1], axis[i] * boxAxis[2]);
	}
	kaVec3 indexPoints[8], cornerVecs[4];
	inBox.ToIndexPointsAndCornerVecs(indexPoints, cornerVecs);
	const kaBounds boxBounds(-box.GetExtents(), box.GetExtents());
	if (BoundsCullLocalFrustum(boxBounds, inBox, indexPoints, cornerVecs)) {
		return false;
	}
	MakeCyclic(indexPoints);
	if (LocalFrustumIntersectsBounds(indexPoints, boxBounds)) {
		return true;
	}
	kaVec3 points[8];
	BoxToPoints(localOrigin, box.GetExtents(), localAxis, points);
	return LocalFrustumIntersectsFrustum(points, true);
}

bool kaFrustum::IntersectsFrustum(const kaFrustum &frustum) const {
	const kaFrustum local1 = LocalFrustum(frustum);
	kaVec3 indexPoints1[8], cornerVecs1[4];
	local1.ToIndexPointsAndCornerVecs(indexPoints1, cornerVecs1);
	if (CullLocalFrustum(local1, indexPoints1, cornerVecs1)) {
		return false;
	}
	const kaFrustum local2 = frustum.LocalFrustum(*this);
	kaVec3 indexPoints2[8], cornerVecs2[4];
	local2.ToIndexPointsAndCornerVecs(indexPoints2, cornerVecs2);
	if (frustum.CullLocalFrustum(local2, indexPoints2, cornerVecs2)) {
		return false;
	}
	MakeCyclic(indexPoints1);
	if (LocalFrustumIntersectsFrustum(indexPoints1, frustum.dNear > 0.0f)) {
		return true;
	}
	MakeCyclic(indexPoints2);
	return frustum.LocalFrustumIntersectsFrustum(indexPoints2, dNear > 0.0f);
}

bool kaFrustum::IntersectsWinding(const kaWinding &winding) const {
	const int n = winding.GetNumPoints();
	assert( (n * sizeof( kaVec3 ))<size_t(KA_MAX_ALLOCA_SIZE) );
	assert( (n * sizeof( int ))<size_t(KA_MAX_ALLOCA_SIZE) );
	if (n < 1) {
		return false;
	}
	kaVec3 *localPoints = static_cast<kaVec3 *>(alloca(n * sizeof(kaVec3)));
	int *pointCull = static_cast<int *>(alloca(n * sizeof(int)));
	for (int i = 0; i < n; i++) {
		localPoints[i] = ToLocal(winding[i].ToVec3());
	}
	if (CullLocalWinding(localPoints, n, pointCull)) {
		return false;
	}

	// the whole frustum on one side of the winding's plane
	kaPlane plane;
	winding.GetPlane(plane);
	float dMin, dMax;
	CornerExtremes(plane.Normal(), plane.Distance(origin), dMin, dMax);
	if (dMin > 0.0f || dMax < 0.0f) {
		return false;
	}

	for (int i = 0; i < n; i++) {
		const int j = (i + 1) % n;
		if ((pointCull[i] & pointCull[j]) == 0 && LocalLineIntersection(localPoints[i], localPoints[j])) {
			return true;
		}
	}
	kaVec3 indexPoints[8];
	ToIndexPoints(indexPoints);
	MakeCyclic(indexPoints);
	return AnyEdge(indexPoints, dNear > 0.0f,
		[&](const kaVec3 &a, const kaVec3 &b) { return winding.LineIntersection(plane, a, b, false); });
}

bool kaFrustum::IntersectsSphere(const kaSphere &sphere) const {
	if (CullSphere(sphere)) {
		return false;
	}
	const kaVec3 p = ToLocal(sphere.GetOrigin());
	const float r = sphere.GetRadius();
	const float rSqr = r * r;

	// the lateral excess at the depth clamped to the frustum
	const float s = p.x <= dNear ? dNear * invFar : (p.x >= dFar ? 1.0f : p.x * invFar);
	const float ey = kaMath::Fabs(p.y) - dLeft * s;
	const float ez = kaMath::Fabs(p.z) - dUp * s;
	if (dNear <= p.x && p.x <= dFar && ey <= 0.0f && ez <= 0.0f) {
		return true;
	}

	// By symmetry the centre folded onto the left and up sides has the same nearest
	// point, folded. That point lies inside a face when the centre's foot on the
	// face's plane lies within the face; otherwise on an edge or a corner.
	const kaVec3 q(p.x, kaMath::Fabs(p.y), kaMath::Fabs(p.z));
	const float nearLeft = dNear * dLeft * invFar;
	const float nearUp = dNear * dUp * invFar;
	if (q.x < dNear && q.y <= nearLeft && q.z <= nearUp) {
		return dNear - q.x < r;
	}
	if (q.x > dFar && q.y <= dLeft && q.z <= dUp) {
		return q.x - dFar < r;
	}
	for (int k = 1; k < 3; k++) {
		const float size = k == 1 ? dLeft : dUp;
		const float otherSize = k == 1 ? dUp : dLeft;
		const float across = k == 1 ? q.z : q.y;
		const float value = dFar * q[k] - size * q.x;
		if (value <= 0.0f) {
			continue;
		}
		const float lengthSqr = dFar * dFar + size * size;
		const float footX = q.x + value * size / lengthSqr;
		if (dNear <= footX && footX <= dFar && across <= otherSize * footX * invFar) {
			return value * value < rSqr * lengthSqr;
		}
	}

	// the edges on the folded sides: near left, near up, far left, far up and the
	// left-up corner ray
	const kaVec3 nearCorner(dNear, nearLeft, nearUp);
	const kaVec3 farCorner(dFar, dLeft, dUp);
	const kaVec3 edges[5][2] = {
		{ kaVec3(dNear, nearLeft, -nearUp), nearCorner },
		{ kaVec3(dNear, -nearLeft, nearUp), nearCorner },
		{ kaVec3(dFar, dLeft, -dUp), farCorner },
		{ kaVec3(dFar, -dLeft, dUp), farCorner },
		{ nearCorner, farCorner },
	};
	int best = 0;
	float bestDistSqr = kaMath::INFINITY;
	bool bestAtCorner = false;
	for (int e = 0; e < 5; e++) {
		const kaVec3 &a = edges[e][0];
		const kaVec3 dir = edges[e][1] - a;
		const float lengthSqr = dir.LengthSqr();
		float t = lengthSqr > 0.0f ? ((q - a) * dir) / lengthSqr : 0.0f;
		const bool atCorner = !(t > 0.0f && t < 1.0f);
		t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
		const kaVec3 closest = a + t * dir;
		const float distSqr = (closest - q).LengthSqr();
		if (distSqr < bestDistSqr) {
			best = e;
			bestDistSqr = distSqr;
			bestAtCorner = atCorner;
		}
	}
	if (bestAtCorner) {
		return bestDistSqr <= rSqr;
	}
	return kaSphere(q, r).LineIntersection(edges[best][0], edges[best][1]);
}
