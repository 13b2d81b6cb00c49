// kaBox: the oriented bounding box, a centre, half sizes and three orthonormal
// axes (the rows of axis). The box covers center + sum of s_i * extents[i] * axis[i]
// for every s_i in [-1, 1].
//
// A box whose first extent is negative (or not a number) is cleared: it holds no
// point, and the first point or box added replaces it.
//
// Corner i takes the sign of axis 0 from bit (i ^ (i >> 1)) & 1, of axis 1 from
// bit (i >> 1) & 1 and of axis 2 from bit i >> 2 (a set bit is +): corners 0-3 go
// around the -axis[2] face, 4-7 around the +axis[2] face, and corner i + 4 lies
// above corner i.
#pragma once

#include "kalib/bv/Bounds.h"
#include "kalib/math/Matrix.h"
#include "kalib/math/Plane.h"
#include "kalib/math/Rotation.h"
#include "kalib/math/Vector.h"

class kaBox {
public:
	kaBox() = default;
	kaBox(const kaVec3 &center, const kaVec3 &extents, const kaMat3 &axis)
		: center(center), extents(extents), axis(axis) {}
	// A box of size 0 at the point, with the identity axis.
	explicit kaBox(const kaVec3 &point) : center(point), extents(0.0f, 0.0f, 0.0f), axis(mat3_identity) {}
	// The box of axis-aligned bounds, with the identity axis.
	explicit kaBox(const kaBounds &bounds)
		: center((bounds[0] + bounds[1]) * 0.5f), extents(bounds[1] - center), axis(mat3_identity) {}
	// Bounds in a local frame placed at origin with the rows of axis as its axes.
	kaBox(const kaBounds &bounds, const kaVec3 &origin, const kaMat3 &axis)
		: center(origin + ((bounds[0] + bounds[1]) * 0.5f) * axis), extents(bounds[1] - (bounds[0] + bounds[1]) * 0.5f),
		  axis(axis) {}

	void Clear() {
		center.Zero();
		extents.Set(-kaMath::INFINITY, -kaMath::INFINITY, -kaMath::INFINITY);
		axis = mat3_identity;
	}
	void Zero() {
		center.Zero();
		extents.Zero();
		axis = mat3_identity;
	}
	bool IsCleared() const { return !(extents[0] >= 0.0f); }

	void SetCenter(const kaVec3 &c) { center = c; }
	void SetExtents(const kaVec3 &e) { extents = e; }
	void SetAxis(const kaMat3 &a) { axis = a; }
	const kaVec3 &GetCenter() const { return center; }
	const kaVec3 &GetExtents() const { return extents; }
	const kaMat3 &GetAxis() const { return axis; }

	// Grows to hold v, choosing the smaller of the box widened on its own axes and
	// a box on a frame along v - center; true when the box changed.
	bool AddPoint(const kaVec3 &v);
	// Grows to hold a, choosing the smallest of four candidate frames; false when
	// a is cleared or already inside.
	bool AddBox(const kaBox &a);

	// Signed distance of the nearest point from the plane, 0 when the plane cuts the box.
	float PlaneDistance(const kaPlane &plane) const;
	// SIDE_FRONT, SIDE_BACK or SIDE_CROSS, never SIDE_ON.
	int PlaneSide(const kaPlane &plane, float epsilon) const;

	// Separating-axis test without epsilon: boxes that touch intersect.
	bool IntersectsBox(const kaBox &a) const;
	// Whether the segment touches the box.
	bool LineIntersection(const kaVec3 &start, const kaVec3 &end) const;
	// The infinite line through start along dir against the box: scale1 and scale2
	// are the entry and exit fractions of dir (either may be negative); both are
	// written first as -INFINITY and +INFINITY.
	bool RayIntersection(const kaVec3 &start, const kaVec3 &dir, float &scale1, float &scale2) const;

	// The box along the principal axes of the points (at least one), holding them all.
	void FromPoints(const kaVec3 *points, const int numPoints);
	// Sweeps are not built for oriented boxes: these leave the box unchanged.
	void FromPointTranslation(const kaVec3 &point, const kaVec3 &translation);
	void FromBoxTranslation(const kaBox &box, const kaVec3 &translation);
	void FromPointRotation(const kaVec3 &point, const kaRotation &rotation);
	void FromBoxRotation(const kaBox &box, const kaRotation &rotation);

	// The eight corners in corner order.
	void ToPoints(kaVec3 points[8]) const;

	// The corners, in loop order, of the outline of the box seen from
	// projectionOrigin: 4 or 6, or 0 from inside the box.
	int GetProjectionSilhouetteVerts(const kaVec3 &projectionOrigin, kaVec3 silVerts[6]) const;
	// The same seen along a direction: 4 along an axis, 6 otherwise, 0 for a zero direction.
	int GetParallelProjectionSilhouetteVerts(const kaVec3 &projectionDir, kaVec3 silVerts[6]) const;

	// The interval of the box along each row of ax, as bounds in that frame.
	void AxisProjection(const kaMat3 &ax, kaBounds &bounds) const;

private:
	kaVec3 center;
	kaVec3 extents;
	kaMat3 axis;
};

// Centre and extents at the origin, identity axis; valid once static
// initialisation has run.
extern const kaBox box_zero;

// Indexed by the mask of the faces a view point lies beyond (1 and 2: the -axis[0]
// and +axis[0] faces, 4 and 8 for axis 1, 16 and 32 for axis 2): the number of
// silhouette corners (0, 4 or 6), then the corner numbers in loop order.
extern const int boxPlaneBitsSilVerts[64][7];
