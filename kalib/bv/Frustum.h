// kaFrustum: the truncated pyramid of a view or a projected light. An apex
// (origin), three orthonormal axes (rows: axis[0] forward, axis[1] left, axis[2]
// up), the near and far distances along axis[0], and the half width and half
// height of the far rectangle.
//
// Frustum space: a point p has the local coordinates x = (p - origin) . axis[0],
// y = (p - origin) . axis[1], z = (p - origin) . axis[2]; the frustum holds the
// points with dNear <= x <= dFar, |y| <= x * dLeft / dFar and |z| <= x * dUp / dFar.
// The operations whose names begin with Local take their arguments in that space.
//
// Two corner numberings:
// - Index points and corner vectors are numbered by bits: 1 means +up, 2 means
//   +left, 4 means far. cornerVecs[k] = dFar * axis[0] +- dLeft * axis[1] +-
//   dUp * axis[2]; indexPoints[k] is the near corner on that ray, indexPoints[4 + k]
//   the far one. This numbering is not cyclic: around the near face it runs 0, 1, 3, 2.
// - ToPoints and ToClippedPoints go around each face: corners 0 to 3 are the near
//   corners (+left +up), (-left +up), (-left -up), (+left -up), 4 to 7 the far ones
//   in the same order.
//
// Cull operations return true only when a shape is certainly outside; the
// Intersects operations are exact. Sign tests use the float's sign bit, so -0
// counts as negative.
#pragma once

#include "kalib/bv/Bounds.h"
#include "kalib/bv/Box.h"
#include "kalib/bv/Sphere.h"
#include "kalib/math/Matrix.h"
#include "kalib/math/Plane.h"
#include "kalib/math/Vector.h"

class kaWinding;

class kaFrustum {
public:
	kaFrustum() = default;

	void SetOrigin(const kaVec3 &o) { origin = o; }
	void SetAxis(const kaMat3 &a) { axis = a; }
	// Asserts dNear >= 0, dFar > dNear, dLeft > 0 and dUp > 0.
	void SetSize(float dNear, float dFar, float dLeft, float dUp);
	// A new far distance (above dNear) that keeps the side planes where they are.
	void MoveFarDistance(float dFar);

	const kaVec3 &GetOrigin() const { return origin; }
	const kaMat3 &GetAxis() const { return axis; }
	float GetNearDistance() const { return dNear; }
	float GetFarDistance() const { return dFar; }
	float GetLeft() const { return dLeft; }
	float GetUp() const { return dUp; }
	float GetInvFar() const { return invFar; }
	// A frustum that failed to build has dNear == dFar == 0.
	bool IsValid() const { return dFar > dNear; }

	// The eight corners in index order, with and without the corner vectors.
	void ToIndexPoints(kaVec3 indexPoints[8]) const;
	void ToIndexPointsAndCornerVecs(kaVec3 indexPoints[8], kaVec3 cornerVecs[4]) const;

	// The smallest and largest dot product of dir with a corner.
	void AxisProjection(const kaVec3 &dir, float &min, float &max) const;
	// The same with corners given in another frame, chosen by this frustum's axes.
	void AxisProjection(const kaVec3 indexPoints[8], const kaVec3 cornerVecs[4], const kaVec3 &dir, float &min,
		float &max) const;
	// Signed distance of the nearest corner from the plane, 0 when the plane cuts the frustum.
	float PlaneDistance(const kaPlane &plane) const;
	// SIDE_FRONT when the nearest corner is more than epsilon in front, SIDE_BACK
	// when the farthest is less than +epsilon in front, else SIDE_CROSS.
	int PlaneSide(const kaPlane &plane, float epsilon) const;

	// A point on a plane is contained.
	bool CullPoint(const kaVec3 &point) const;
	bool ContainsPoint(const kaVec3 &point) const { return !CullPoint(point); }
	// A box in frustum space: centre, half sizes along the rows of localAxis.
	bool CullLocalBox(const kaVec3 &localOrigin, const kaVec3 &extents, const kaMat3 &localAxis) const;
	bool CullBounds(const kaBounds &bounds) const;
	bool CullBox(const kaBox &box) const;
	bool CullSphere(const kaSphere &sphere) const;
	// Another frustum in this frustum's space, with its corners from ToIndexPointsAndCornerVecs.
	bool CullLocalFrustum(const kaFrustum &localFrustum, const kaVec3 indexPoints[8], const kaVec3 cornerVecs[4]) const;
	bool CullFrustum(const kaFrustum &frustum) const;
	// Whether the frustum given by its axes and corners lies wholly outside the
	// bounds, all in one space.
	bool BoundsCullLocalFrustum(const kaBounds &bounds, const kaFrustum &localFrustum, const kaVec3 indexPoints[8],
		const kaVec3 cornerVecs[4]) const;
	// Points in frustum space; pointCull[i] gets the planes point i lies beyond
	// (1 near, 2 far, 4 left, 8 right, 16 up, 32 down). True when every point lies
	// beyond one and the same plane, or there are no points.
	bool CullLocalWinding(const kaVec3 *points, const int numPoints, int *pointCull) const;
	bool CullWinding(const kaWinding &winding) const;

	// Whether the segment touches the inside: true when it crosses a face within
	// that face, or an end lies strictly inside. A segment that starts on a plane
	// does not cross it there.
	bool LocalLineIntersection(const kaVec3 &start, const kaVec3 &end) const;
	// The line through start along dir: scale1 and scale2 are the smallest and
	// largest fractions where it crosses a face (1e30 and -1e30 without one);
	// returns whether start lies strictly inside.
	bool LocalRayIntersection(const kaVec3 &start, const kaVec3 &dir, float &scale1, float &scale2) const;
	bool LineIntersection(const kaVec3 &start, const kaVec3 &end) const;
	// True when the start is inside or the line crosses a face.
	bool RayIntersection(const kaVec3 &start, const kaVec3 &dir, float &scale1, float &scale2) const;

	// The frustum from projectionOrigin that just encloses the volume, with far
	// distance dFar (> 0). False, with dNear, dFar and invFar 0, when the origin
	// lies inside the volume or within 1 unit of it.
	bool FromProjection(const kaBounds &bounds, const kaVec3 &projectionOrigin, const float dFar);
	bool FromProjection(const kaBox &box, const kaVec3 &projectionOrigin, const float dFar);
	bool FromProjection(const kaSphere &sphere, const kaVec3 &projectionOrigin, const float dFar);

	// The far plane moved to the far side of the volume along axis[0] (at least 1
	// beyond the near plane); true when the volume reaches beyond the near plane.
	bool ConstrainToBounds(const kaBounds &bounds);
	bool ConstrainToBox(const kaBox &box);
	bool ConstrainToSphere(const kaSphere &sphere);
	bool ConstrainToFrustum(const kaFrustum &frustum);

	// Near, far, then the four side planes, normals facing out, relative to origin.
	void ToPlanes(kaPlane planes[6]) const;
	// The corners in face order (see above).
	void ToPoints(kaVec3 points[8]) const;
	// The near corners, then origin + fractions[i] * the corner vector of corner i.
	void ToClippedPoints(const float fractions[4], kaVec3 points[8]) const;
	// The interval of the corners along each row of ax (world dot products).
	void AxisProjection(const kaMat3 &ax, kaBounds &bounds) const;

	// Exact tests: true when the shapes share a point.
	bool IntersectsBounds(const kaBounds &bounds) const;
	bool IntersectsBox(const kaBox &box) const;
	bool IntersectsSphere(const kaSphere &sphere) const;
	bool IntersectsFrustum(const kaFrustum &frustum) const;
	bool IntersectsWinding(const kaWinding &winding) const;
	// Whether an edge of eight corners in this frustum's space (two faces of four
	// in cyclic order, i + 4 opposite i) meets this frustum; the first face's ring
	// only with testFirstSide.
	bool LocalFrustumIntersectsFrustum(const kaVec3 points[8], const bool testFirstSide) const;
	// Whether an edge of this frustum's corners, given in the bounds' space in the
	// same cyclic order, meets the bounds; the near ring only when dNear > 0.
	bool LocalFrustumIntersectsBounds(const kaVec3 points[8], const kaBounds &bounds) const;

	// Projection bounds: bounds over (X, Y, Z) with X = x, Y = y * dFar / (x * dLeft)
	// and Z = z * dFar / (x * dUp) of the part of a volume inside the four side
	// planes; Y and Z stay within [-1, 1]. The side planes have the cull bits 1
	// left, 2 right, 4 up and 8 down.
	//
	// Adds to bounds the crossings of the segment (in frustum space) with the side
	// planes and its ends inside them, and returns the ends' cull bits. The nearer
	// end lowers the minimum X to its own distance (at least 0) wherever it lies.
	void AddLocalLineToProjectionBoundsSetCull(const kaVec3 &start, const kaVec3 &end, int &startCull, int &endCull,
		kaBounds &bounds) const;
	// Adds the crossings with the planes whose bits the two ends' cull bits differ in.
	void AddLocalLineToProjectionBoundsUseCull(const kaVec3 &start, const kaVec3 &end, int startCull, int endCull,
		kaBounds &bounds) const;
	// The line through start along dir against the faces of bounds, taken as planes:
	// scale1 and scale2 are the smallest and largest fractions of dir at a face
	// crossing within the bounds (1e30 and -1e30 without one); true when there is one.
	bool BoundsRayIntersection(const kaBounds &bounds, const kaVec3 &start, const kaVec3 &dir, float &scale1,
		float &scale2) const;
	// The projection bounds of a volume, overwritten. False when it lies wholly
	// beyond one side plane (a winding also when it has no points); the bounds
	// then hold no point. True does not promise bounds that hold a point. With the
	// apex inside a box or frustum, Y and Z span [-1, 1] and X the volume's depth.
	bool ProjectionBounds(const kaBounds &bounds, kaBounds &projectionBounds) const;
	bool ProjectionBounds(const kaBox &box, kaBounds &projectionBounds) const;
	// X from 0 to dFar, Y and Z from -1 to 1, unless the sphere is wholly beyond a side plane.
	bool ProjectionBounds(const kaSphere &sphere, kaBounds &projectionBounds) const;
	bool ProjectionBounds(const kaFrustum &frustum, kaBounds &projectionBounds) const;
	bool ProjectionBounds(const kaWinding &winding, kaBounds &projectionBounds) const;

	// For each corner ray (face order), the fraction of its corner vector where it
	// leaves the box and the face it leaves through (bits 1, 2: -axis[0], +axis[0]
	// of the box; 4, 8 and 16, 32 likewise), at least 1 unit beyond the near plane.
	void ClipFrustumToBox(const kaBox &box, float clipFractions[4], int clipPlanes[4]) const;
	// Clips the segment between two of localPoints (in this frustum's space) to the
	// four side planes and applies the fractions to the same points in another
	// frame (points). startClip and endClip are the planes (0 left, 1 right, 2 up,
	// 3 down) the clipped ends lie on, or -1. False, with start and end untouched,
	// when the segment lies outside the side planes.
	bool ClipLine(const kaVec3 *localPoints, const kaVec3 *points, int startIndex, int endIndex, kaVec3 &start,
		kaVec3 &end, int &startClip, int &endClip) const;
	// The projection bounds of the part of clipBox inside clipFrustum's side planes
	// and beyond its near plane. Always true; the bounds hold no point when nothing
	// of that part lies inside this frustum's side planes.
	bool ClippedProjectionBounds(const kaFrustum &clipFrustum, const kaBox &clipBox, kaBounds &projectionBounds) const;

private:
	enum { PROJECTION_CULLED, PROJECTION_DONE, PROJECTION_CORNER_RAYS };

	kaVec3 origin;
	kaMat3 axis;
	float dNear;
	float dFar;
	float dLeft;
	float dUp;
	float invFar;

	kaVec3 ToLocal(const kaVec3 &p) const {
		const kaVec3 d = p - origin;
		return kaVec3(d * axis[0], d * axis[1], d * axis[2]);
	}
	// Index points 0 to 3, the near corners.
	void NearIndexPoints(kaVec3 indexPoints[4]) const;
	// The other frustum with its origin and axes expressed in this frustum's space.
	kaFrustum LocalFrustum(const kaFrustum &frustum) const;
	// The values n . corner + base of the corners lowest and highest along n.
	void CornerExtremes(const kaVec3 &n, float base, float &dMin, float &dMax) const;
	// The value of a point on one of the six planes (positive outside) and whether
	// the point at fraction f of a segment lies within that plane's face.
	float PlaneValue(int plane, const kaVec3 &p) const;
	bool InFace(int plane, const kaVec3 &start, const kaVec3 &dir, float f) const;
	// MoveFarDistance to a far extent, or to 1 beyond the near plane when it does not reach that far.
	bool MoveFarToExtent(float extent);
	// The corner vector of corner i (0 to 3) in face order.
	kaVec3 CornerVec(int i) const;

	// The side-plane values of a point in frustum space (negative outside) and their cull bits.
	void SideValues(const kaVec3 &p, float values[4]) const;
	static int SideCull(const float values[4]);
	// Where a segment crosses one side plane (0 left, 1 right, 2 up, 3 down): the
	// fraction, the distance and the coordinate across (z for left and right, y for
	// up and down). False when it does not cross, or crosses outside the face or at
	// x <= 0 (x < 0 with apexCounts).
	bool CrossSide(int side, const kaVec3 &start, const kaVec3 &end, float vs, float ve, bool apexCounts, float &f,
		float &x, float &across) const;
	void AddSideCrossing(int side, const kaVec3 &start, const kaVec3 &end, float vs, float ve, kaBounds &bounds) const;
	// The projection of eight corners of a box or frustum (two faces of four in
	// cyclic order, i + 4 opposite i), the first face's ring only with firstFace:
	// culled, done, or corner rays to trace for the planes in outside.
	int ProjectCorners(const kaVec3 points[8], bool firstFace, kaBounds &bounds, int &outside) const;
	// Whether the other frustum's apex lies in this frustum, faces included.
	bool ContainsApexOf(const kaFrustum &frustum) const;
	// The smallest and largest dot product of axis[0] with the other frustum's corners.
	void DepthRange(const kaFrustum &frustum, float &min, float &max) const;
};
