// Projection bounds: the part of a volume inside the frustum's four side planes,
// as bounds in projection space (X the distance along axis[0], Y and Z the side
// ratios, from -1 on the right and down planes to +1 on the left and up planes).
// Each volume's bounds come from the points where its edges cross the side
// planes, its corners inside them, and the points where the frustum's corner rays
// (the lines where two side planes meet) pass through it.
#include "kalib/bv/Frustum.h"

#include <alloca.h>

#include "kalib/bv/FrustumLocal.h"
#include "kalib/geometry/Winding.h"

using namespace kaFrustumLocal;

namespace {

bool SingleBit(int bits) {
	return bits != 0 && (bits & (bits - 1)) == 0;
}

// Y or Z kept within [-1, 1], which rounding can pass by an ulp at a side plane;
// 0 over 0 (a distance that underflows on the axis) becomes 0.
float ClampUnit(float v) {
	if (v >= -1.0f && v <= 1.0f) {
		return v;
	}
	return v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : 0.0f);
}

void AddProjected(kaBounds &bounds, float x, float y, float z) {
	bounds.AddPoint(kaVec3(x, ClampUnit(y), ClampUnit(z)));
}

// The corner rays in tracing order: the signs of their left and up offsets and
// the bits of the two side planes that meet along them.
struct CornerRay {
	float left, up;
	int bits;
};
const CornerRay cornerRays[4] = {
	{ -1.0f, -1.0f, 2 | 8 },	// right-down
	{ -1.0f, 1.0f, 2 | 4 },	// right-up
	{ 1.0f, -1.0f, 1 | 8 },	// left-down
	{ 1.0f, 1.0f, 1 | 4 },	// left-up
};

// For each corner ray whose two planes both cut the volume, trace(dir, s1, s2)
// gives the fractions of the world direction dir where the ray meets the volume,
// or false; both points are added with the ray's Y and Z.
template <class Trace>
void AddCornerRays(const kaFrustum &f, int outside, kaBounds &bounds, Trace trace) {
	const kaMat3 &axis = f.GetAxis();
	for (const CornerRay &ray : cornerRays) {
		if ((outside & ray.bits) != ray.bits) {
			continue;
		}
		const kaVec3 dir =
			f.GetFarDistance() * axis[0] + (ray.left * f.GetLeft()) * axis[1] + (ray.up * f.GetUp()) * axis[2];
		float s1, s2;
		if (trace(dir, s1, s2)) {
			bounds.AddPoint(kaVec3(s1 * f.GetFarDistance(), ray.left, ray.up));
			bounds.AddPoint(kaVec3(s2 * f.GetFarDistance(), ray.left, ray.up));
		}
	}
}

// The ray from start along dir in a box's frame (relative to its centre, along its axes).
void ToBoxFrame(const kaBox &box, const kaVec3 &start, const kaVec3 &dir, kaVec3 &localStart, kaVec3 &localDir) {
	const kaVec3 d = start - box.GetCenter();
	const kaMat3 &a = box.GetAxis();
	localStart.Set(d * a[0], d * a[1], d * a[2]);
	localDir.Set(dir * a[0], dir * a[1], dir * a[2]);
}

// The edges of eight corners that go around two opposite faces (0-3 and 4-7,
// i + 4 opposite i): the four joining the faces, then each face's ring.
const int faceEdges[2][4][2] = {
	{ { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 0 } },
	{ { 4, 5 }, { 5, 6 }, { 6, 7 }, { 7, 4 } },
};

}  // namespace

void kaFrustum::SideValues(const kaVec3 &p, float values[4]) const {
	values[0] = dLeft * p.x - dFar * p.y;
	values[1] = dLeft * p.x + dFar * p.y;
	values[2] = dUp * p.x - dFar * p.z;
	values[3] = dUp * p.x + dFar * p.z;
}

int kaFrustum::SideCull(const float values[4]) {
	return (SignBit(values[0]) ? 1 : 0) | (SignBit(values[1]) ? 2 : 0) | (SignBit(values[2]) ? 4 : 0) |
		(SignBit(values[3]) ? 8 : 0);
}

bool kaFrustum::CrossSide(int side, const kaVec3 &start, const kaVec3 &end, float vs, float ve, bool apexCounts,
	float &f, float &x, float &across) const {
	if (!Crosses(vs, ve)) {
		return false;
	}
	f = vs / (vs - ve);
	x = start.x + f * (end.x - start.x);
	if (apexCounts ? !(x >= 0.0f) : !(x > 0.0f)) {
		return false;
	}
	// within the face: inside the two neighbouring planes
	if (side < 2) {
		across = start.z + f * (end.z - start.z);
		return kaMath::Fabs(across) <= invFar * dUp * x;
	}
	across = start.y + f * (end.y - start.y);
	return kaMath::Fabs(across) <= dLeft * invFar * x;
}

void kaFrustum::AddSideCrossing(int side, const kaVec3 &start, const kaVec3 &end, float vs, float ve,
	kaBounds &bounds) const {
	float f, x, across;
	if (!CrossSide(side, start, end, vs, ve, false, f, x, across)) {
		return;
	}
	if (side < 2) {
		AddProjected(bounds, x, side == 0 ? 1.0f : -1.0f, dFar * across / (dUp * x));
	} else {
		AddProjected(bounds, x, dFar * across / (x * dLeft), side == 2 ? 1.0f : -1.0f);
	}
}

void kaFrustum::AddLocalLineToProjectionBoundsSetCull(const kaVec3 &start, const kaVec3 &end, int &startCull,
	int &endCull, kaBounds &bounds) const {
	float vs[4], ve[4];
	SideValues(start, vs);
	SideValues(end, ve);
	for (int side = 0; side < 4; side++) {
		AddSideCrossing(side, start, end, vs[side], ve[side], bounds);
	}
	startCull = SideCull(vs);
	endCull = SideCull(ve);
	if (startCull == 0 && start.x > 0.0f) {
		AddProjected(bounds, start.x, start.y * dFar / (start.x * dLeft), start.z * dFar / (start.x * dUp));
	}
	if (endCull == 0 && end.x > 0.0f) {
		AddProjected(bounds, end.x, end.y * dFar / (end.x * dLeft), end.z * dFar / (end.x * dUp));
	}
	// the nearer end pulls the minimum distance down, inside the side planes or not
	if (start.x < bounds[0].x) {
		bounds[0].x = start.x < 0.0f ? 0.0f : start.x;
	}
	if (end.x < bounds[0].x) {
		bounds[0].x = end.x < 0.0f ? 0.0f : end.x;
	}
}

void kaFrustum::AddLocalLineToProjectionBoundsUseCull(const kaVec3 &start, const kaVec3 &end, int startCull,
	int endCull, kaBounds &bounds) const {
	// only the planes the two ends disagree on can be crossed
	const int clip = startCull ^ endCull;
	if (clip == 0) {
		return;
	}
	float vs[4], ve[4];
	SideValues(start, vs);
	SideValues(end, ve);
	for (int side = 0; side < 4; side++) {
		if (clip & (1 << side)) {
			AddSideCrossing(side, start, end, vs[side], ve[side], bounds);
		}
	}
}

bool kaFrustum::BoundsRayIntersection(const kaBounds &bounds, const kaVec3 &start, const kaVec3 &dir, float &scale1,
	float &scale2) const {
	const kaVec3 end = start + dir;
	scale1 = kaMath::INFINITY;
	scale2 = -kaMath::INFINITY;
	for (int face = 0; face < 6; face++) {
		const int i = face % 3;
		const float value = bounds[face / 3][i];
		const float d1 = start[i] - value;
		const float d2 = end[i] - value;
		if (d1 == d2) {
			continue;
		}
		const float f = d1 / (d1 - d2);
		const int j = (i + 1) % 3;
		const int k = (i + 2) % 3;
		const float pj = start[j] + f * dir[j];
		const float pk = start[k] + f * dir[k];
		if (pj >= bounds[0][j] && pj <= bounds[1][j] && pk >= bounds[0][k] && pk <= bounds[1][k]) {
			if (f < scale1) {
				scale1 = f;
			}
			if (f > scale2) {
				scale2 = f;
			}
		}
	}
	return scale1 <= scale2;
}

int kaFrustum::ProjectCorners(const kaVec3 points[8], bool firstFace, kaBounds &bounds, int &outside) const {
	int cull[8];
	for (int i = 0; i < 4; i++) {
		AddLocalLineToProjectionBoundsSetCull(points[i], points[i + 4], cull[i], cull[i + 4], bounds);
	}
	int culled = cull[0];
	outside = cull[0];
	for (int i = 1; i < 8; i++) {
		culled &= cull[i];
		outside |= cull[i];
	}
	if (culled != 0) {
		return PROJECTION_CULLED;
	}
	if (outside == 0) {
		return PROJECTION_DONE;
	}
	for (int face = firstFace ? 0 : 1; face < 2; face++) {
		for (const auto &edge : faceEdges[face]) {
			AddLocalLineToProjectionBoundsUseCull(points[edge[0]], points[edge[1]], cull[edge[0]], cull[edge[1]],
				bounds);
		}
	}
	// one plane alone cuts the volume: no corner ray can pass through it
	return SingleBit(outside) ? PROJECTION_DONE : PROJECTION_CORNER_RAYS;
}

bool kaFrustum::ProjectionBounds(const kaBounds &bounds, kaBounds &projectionBounds) const {
	return ProjectionBounds(kaBox(bounds), projectionBounds);
}

bool kaFrustum::ProjectionBounds(const kaBox &box, kaBounds &projectionBounds) const {
	const kaVec3 &center = box.GetCenter();
	const kaVec3 &extents = box.GetExtents();
	const kaMat3 &boxAxis = box.GetAxis();

	// the apex inside the box: the whole view, at the box's depth
	const kaVec3 d = origin - center;
	bool inside = true;
	for (int i = 0; i < 3; i++) {
		const float di = d * boxAxis[i];
		inside &= -extents[i] <= di && di <= extents[i];
	}
	if (inside) {
		const float reach = BoxReach(box, axis[0]);
		const float base = axis[0] * center;
		projectionBounds[0].Set(base - reach - axis[0] * origin, -1.0f, -1.0f);
		projectionBounds[1].Set(base + reach - axis[0] * origin, 1.0f, 1.0f);
		return true;
	}

	projectionBounds.Clear();
	kaVec3 points[8];
	box.ToPoints(points);
	for (kaVec3 &p : points) {
		p = ToLocal(p);
	}
	int outside;
	switch (ProjectCorners(points, true, projectionBounds, outside)) {
	case PROJECTION_CULLED:
		return false;
	case PROJECTION_DONE:
		return true;
	}
	const kaBounds local(-extents, extents);
	AddCornerRays(*this, outside, projectionBounds, [&](const kaVec3 &dir, float &s1, float &s2) {
		kaVec3 localStart, localDir;
		ToBoxFrame(box, origin, dir, localStart, localDir);
		BoundsRayIntersection(local, localStart, localDir, s1, s2);
		return s1 <= s2 && s1 >= 0.0f;
	});
	return true;
}

bool kaFrustum::ProjectionBounds(const kaSphere &sphere, kaBounds &projectionBounds) const {
	projectionBounds.Clear();
	const kaVec3 c = sphere.GetOrigin() - origin;
	const float x = c * axis[0];
	const float rSqr = sphere.GetRadius() * sphere.GetRadius();
	float d = dFar * kaMath::Fabs(c * axis[1]) - x * dLeft;
	if (d > 0.0f && d * d > rSqr * (dFar * dFar + dLeft * dLeft)) {
		return false;
	}
	d = dFar * kaMath::Fabs(c * axis[2]) - x * dUp;
	if (d > 0.0f && d * d > rSqr * (dFar * dFar + dUp * dUp)) {
		return false;
	}
	projectionBounds[0].Set(0.0f, -1.0f, -1.0f);
	projectionBounds[1].Set(dFar, 1.0f, 1.0f);
	return true;
}

bool kaFrustum::ContainsApexOf(const kaFrustum &frustum) const {
	const kaVec3 p = ToLocal(frustum.origin);
	return dNear <= p.x && p.x <= dFar && kaMath::Fabs(p.y) <= dLeft * p.x * invFar &&
		kaMath::Fabs(p.z) <= dUp * p.x * invFar;
}

bool kaFrustum::ProjectionBounds(const kaFrustum &frustum, kaBounds &projectionBounds) const {
	// the apex inside the other frustum: the whole view, at the other's depth
	if (frustum.ContainsApexOf(*this)) {
		float min, max;
		DepthRange(frustum, min, max);
		const float base = axis[0] * origin;
		projectionBounds[0].Set(min - base, -1.0f, -1.0f);
		projectionBounds[1].Set(max - base, 1.0f, 1.0f);
		return true;
	}

	projectionBounds.Clear();
	kaVec3 points[8];
	frustum.ToPoints(points);
	for (kaVec3 &p : points) {
		p = ToLocal(p);
	}
	int outside;
	switch (ProjectCorners(points, frustum.dNear > 0.0f, projectionBounds, outside)) {
	case PROJECTION_CULLED:
		return false;
	case PROJECTION_DONE:
		return true;
	}
	const kaVec3 localOrigin = frustum.ToLocal(origin);
	AddCornerRays(*this, outside, projectionBounds, [&](const kaVec3 &dir, float &s1, float &s2) {
		const kaVec3 localDir(dir * frustum.axis[0], dir * frustum.axis[1], dir * frustum.axis[2]);
		frustum.LocalRayIntersection(localOrigin, localDir, s1, s2);
		return s1 <= s2 && s1 >= 0.0f;
	});
	return true;
}

bool kaFrustum::ProjectionBounds(const kaWinding &winding, kaBounds &projectionBounds) const {
	const int n = winding.GetNumPoints();
	assert( (n * sizeof( kaVec3 ))<size_t(KA_MAX_ALLOCA_SIZE) );
	assert( (n * sizeof( int ))<size_t(KA_MAX_ALLOCA_SIZE) );
	projectionBounds.Clear();
	if (n < 1) {
		return false;
	}
	kaVec3 *points = static_cast<kaVec3 *>(alloca(n * sizeof(kaVec3)));
	int *cull = static_cast<int *>(alloca(n * sizeof(int)));
	for (int i = 0; i < n; i++) {
		points[i] = ToLocal(winding[i].ToVec3());
	}

	// every other edge gives the cull bits of both its ends; an odd count wraps to point 0
	int culled = -1;
	int outside = 0;
	for (int i = 0; i < n; i += 2) {
		const int j = (i + 1) % n;
		AddLocalLineToProjectionBoundsSetCull(points[i], points[j], cull[i], cull[j], projectionBounds);
		culled &= cull[i] & cull[j];
		outside |= cull[i] | cull[j];
	}
	if (culled != 0) {
		return false;
	}
	if (outside == 0) {
		return true;
	}
	for (int i = 1; i < n; i += 2) {
		const int j = (i + 1) % n;
		AddLocalLineToProjectionBoundsUseCull(points[i], points[j], cull[i], cull[j], projectionBounds);
	}
	if (SingleBit(outside)) {
		return true;
	}

	kaPlane plane;
	winding.GetPlane(plane);
	AddCornerRays(*this, outside, projectionBounds, [&](const kaVec3 &dir, float &s1, float &s2) {
		if (!winding.RayIntersection(plane, origin, dir, s1, false)) {
			return false;
		}
		s2 = s1;
		return true;
	});
	return true;
}

void kaFrustum::ClipFrustumToBox(const kaBox &box, float clipFractions[4], int clipPlanes[4]) const {
	const kaVec3 &extents = box.GetExtents();
	const kaMat3 &boxAxis = box.GetAxis();
	const kaVec3 d = origin - box.GetCenter();
	const kaVec3 localOrigin(d * boxAxis[0], d * boxAxis[1], d * boxAxis[2]);
	const float nearest = (dNear + 1.0f) * invFar;
	for (int i = 0; i < 4; i++) {
		const kaVec3 cornerVec = CornerVec(i);
		for (int j = 0; j < 3; j++) {
			const float dj = cornerVec * boxAxis[j];
			const bool negative = SignBit(dj);
			const int bit = (negative ? 1 : 2) << (2 * j);
			// a ray parallel to a pair of faces never leaves through them; dividing
			// would give an infinity, or 0 / 0 with the origin on a face
			float f = kaMath::INFINITY;
			if (dj != 0.0f) {
				f = ((negative ? -extents[j] : extents[j]) - localOrigin[j]) / dj;
			}
			if (j == 0 || f < clipFractions[i]) {
				clipFractions[i] = f;
				clipPlanes[i] = bit;
			}
		}
		// no clipped corner nearer than 1 unit beyond the near plane
		if (clipFractions[i] < nearest) {
			clipFractions[i] = nearest;
		}
	}
}

bool kaFrustum::ClipLine(const kaVec3 *localPoints, const kaVec3 *points, int startIndex, int endIndex, kaVec3 &start,
	kaVec3 &end, int &startClip, int &endClip) const {
	startClip = endClip = -1;
	float scale1 = kaMath::INFINITY;
	float scale2 = -kaMath::INFINITY;
	const kaVec3 &s = localPoints[startIndex];
	const kaVec3 &e = localPoints[endIndex];
	float vs[4], ve[4];
	SideValues(s, vs);
	SideValues(e, ve);
	for (int side = 0; side < 4; side++) {
		float f, x, across;
		if (!CrossSide(side, s, e, vs[side], ve[side], true, f, x, across)) {
			continue;
		}
		if (f < scale1) {
			scale1 = f;
			startClip = side;
		}
		if (f > scale2) {
			scale2 = f;
			endClip = side;
		}
	}
	const int startCull = SideCull(vs);
	const int endCull = SideCull(ve);
	if (startCull == 0 && endCull == 0) {
		start = points[startIndex];
		end = points[endIndex];
		return true;
	}
	if (scale1 > scale2) {
		return false;
	}
	const kaVec3 dir = points[endIndex] - points[startIndex];
	if (startCull != 0) {
		start = points[startIndex] + scale1 * dir;
	} else {
		start = points[startIndex];
		startClip = -1;
	}
	if (endCull != 0) {
		end = points[startIndex] + scale2 * dir;
	} else {
		end = points[endIndex];
		endClip = -1;
	}
	return true;
}

namespace {

// The box faces at each corner (bits 1, 2: -axis[0], +axis[0]; 4, 8 and 16, 32 likewise).
const int boxCornerFaces[8] = { 0x15, 0x16, 0x1a, 0x19, 0x25, 0x26, 0x2a, 0x29 };

// The box edges in clipping order.
const int boxEdges[12][2] = { { 0, 4 }, { 1, 5 }, { 2, 6 }, { 3, 7 }, { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 0 },
	{ 4, 5 }, { 5, 6 }, { 6, 7 }, { 7, 4 } };

// The two far corners (face order) on each side plane: left, right, up, down.
const int capPointIndex[4][2] = { { 0, 3 }, { 1, 2 }, { 0, 1 }, { 2, 3 } };

}  // namespace

bool kaFrustum::ClippedProjectionBounds(const kaFrustum &clipFrustum, const kaBox &clipBox,
	kaBounds &projectionBounds) const {
	const kaFrustum &c = clipFrustum;
	const kaVec3 &extents = clipBox.GetExtents();
	const kaMat3 &boxAxis = clipBox.GetAxis();

	// the apex inside the clip frustum: the whole view, where both depth ranges overlap
	if (c.ContainsApexOf(*this)) {
		float frustumMin, frustumMax;
		DepthRange(c, frustumMin, frustumMax);
		const float boxCenter = axis[0] * clipBox.GetCenter();
		const float reach = BoxReach(clipBox, axis[0]);
		const float boxMin = boxCenter - reach;
		const float boxMax = boxCenter + reach;
		const float base = axis[0] * origin;
		projectionBounds[0].Set((frustumMin > boxMin ? frustumMin : boxMin) - base, -1.0f, -1.0f);
		projectionBounds[1].Set((frustumMax < boxMax ? frustumMax : boxMax) - base, 1.0f, 1.0f);
		return true;
	}

	// The clip points below bound the part of the clip frustum in the box only when
	// its near face lies in the box. Otherwise the box's faces cut the near face
	// too, along lines that no edge of the clip frustum or the box follows; the
	// box's own projection bounds hold that part then.
	kaVec3 nearCorners[4];
	c.NearIndexPoints(nearCorners);
	for (const kaVec3 &corner : nearCorners) {
		const kaVec3 d = corner - clipBox.GetCenter();
		for (int i = 0; i < 3; i++) {
			if (kaMath::Fabs(d * boxAxis[i]) > extents[i]) {
				ProjectionBounds(clipBox, projectionBounds);
				return true;
			}
		}
	}

	projectionBounds.Clear();
	float clipFractions[4];
	int clipPlanes[4];
	c.ClipFrustumToBox(clipBox, clipFractions, clipPlanes);

	// the clip frustum's near corners and where its corner rays leave the box
	kaVec3 clipPoints[8];
	LocalFrustum(c).ToClippedPoints(clipFractions, clipPoints);
	int pointCull[8];
	for (int i = 0; i < 4; i++) {
		AddLocalLineToProjectionBoundsSetCull(clipPoints[i], clipPoints[i + 4], pointCull[i], pointCull[i + 4],
			projectionBounds);
	}
	const int nearAnd = pointCull[0] & pointCull[1] & pointCull[2] & pointCull[3];
	const int farAnd = pointCull[4] & pointCull[5] & pointCull[6] & pointCull[7];
	int outside = 0;
	for (int cull : pointCull) {
		outside |= cull;
	}
	if (outside != 0) {
		for (int face = 0; face < 2; face++) {
			if (face == 0 ? (nearAnd != 0 || !(c.dNear > 0.0f)) : farAnd != 0) {
				continue;
			}
			for (const auto &edge : faceEdges[face]) {
				AddLocalLineToProjectionBoundsUseCull(clipPoints[edge[0]], clipPoints[edge[1]], pointCull[edge[0]],
					pointCull[edge[1]], projectionBounds);
			}
		}
	}

	// when the corner rays leave through different faces, the box's own edges can
	// reach beyond the clip points
	const bool oneFace =
		clipPlanes[0] == clipPlanes[1] && clipPlanes[1] == clipPlanes[2] && clipPlanes[2] == clipPlanes[3];
	if ((farAnd == 0 || (nearAnd & farAnd) != 0) && !oneFace) {
		const int used = clipPlanes[0] | clipPlanes[1] | clipPlanes[2] | clipPlanes[3];
		kaVec3 corners[8], inClip[8], inView[8];
		clipBox.ToPoints(corners);
		int boxCull[8];
		for (int i = 0; i < 8; i++) {
			inClip[i] = c.ToLocal(corners[i]);
			inView[i] = ToLocal(corners[i]);
			const kaVec3 &p = inClip[i];
			// a corner on no face the rays leave through counts as beyond all four
			// side planes. Behind the apex the bits below still hold (each names a
			// plane the corner lies beyond), so such corners are tested as others:
			// an edge from behind the apex can pass through the clip frustum.
			if ((boxCornerFaces[i] & used) == 0) {
				boxCull[i] = 15;
				continue;
			}
			boxCull[i] = 0;
			if (kaMath::Fabs(p.y) > c.dLeft * c.invFar * p.x) {
				boxCull[i] |= SignBit(p.y) ? 2 : 1;
			}
			if (kaMath::Fabs(p.z) > c.dUp * c.invFar * p.x) {
				boxCull[i] |= SignBit(p.z) ? 8 : 4;
			}
		}
		// the clipped ends found on each side plane of the clip frustum
		kaVec3 planeEnds[4][12];
		int planeEndCull[4][12];
		int numPlaneEnds[4] = { 0, 0, 0, 0 };
		for (const auto &edge : boxEdges) {
			if (boxCull[edge[0]] & boxCull[edge[1]]) {
				continue;
			}
			kaVec3 start, end;
			int startClip, endClip;
			if (!c.ClipLine(inClip, inView, edge[0], edge[1], start, end, startClip, endClip)) {
				continue;
			}
			int startCull, endCull;
			AddLocalLineToProjectionBoundsSetCull(start, end, startCull, endCull, projectionBounds);
			// a clipped end lies on a side face of the clip frustum: the stretch of
			// that face out to its clipped far corners
			const int clips[2] = { startClip, endClip };
			const kaVec3 *ends[2] = { &start, &end };
			const int endCulls[2] = { startCull, endCull };
			for (int k = 0; k < 2; k++) {
				const int plane = clips[k];
				if (plane < 0) {
					continue;
				}
				for (int cap : capPointIndex[plane]) {
					AddLocalLineToProjectionBoundsUseCull(clipPoints[4 + cap], *ends[k], pointCull[4 + cap],
						endCulls[k], projectionBounds);
				}
				// and to the ends found on the same plane before: where that face
				// crosses a box face no corner ray leaves through, its edge runs
				// between two clipped box edges
				for (int other = 0; other < numPlaneEnds[plane]; other++) {
					AddLocalLineToProjectionBoundsUseCull(planeEnds[plane][other], *ends[k],
						planeEndCull[plane][other], endCulls[k], projectionBounds);
				}
				if (numPlaneEnds[plane] < 12) {
					planeEnds[plane][numPlaneEnds[plane]] = *ends[k];
					planeEndCull[plane][numPlaneEnds[plane]] = endCulls[k];
					numPlaneEnds[plane]++;
				}
			}
			outside |= startCull | endCull;
		}
	}
	if (SingleBit(outside)) {
		return true;
	}

	// the corner rays through the part of the clip frustum before the box's far side
	const kaVec3 inClipOrigin = c.ToLocal(origin);
	const kaBounds local(-extents, extents);
	AddCornerRays(*this, outside, projectionBounds, [&](const kaVec3 &dir, float &s1, float &s2) {
		const kaVec3 inClipDir(dir * c.axis[0], dir * c.axis[1], dir * c.axis[2]);
		c.LocalRayIntersection(inClipOrigin, inClipDir, s1, s2);
		if (!(s1 <= s2 && s1 >= 0.0f)) {
			return false;
		}
		kaVec3 boxStart, boxDir;
		float s3, s4;
		ToBoxFrame(clipBox, origin, dir, boxStart, boxDir);
		BoundsRayIntersection(local, boxStart, boxDir, s3, s4);
		return s3 <= s4 && s4 > s1 && s3 < s2;
	});
	return true;
}
