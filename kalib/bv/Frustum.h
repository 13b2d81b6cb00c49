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

private:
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
};
