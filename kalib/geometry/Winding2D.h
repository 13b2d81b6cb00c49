// kaWinding2D: a small convex polygon in the plane, held by value with room for 16
// points. Obstacle avoidance projects obstacle boxes into it, grows it by the
// mover's box, and asks which points lie inside and where paths cross it.
//
// Edge i runs from point i to point (i + 1) mod numPoints. A 2D line is a kaVec3
// (a, b, c): the points with a x + b y + c = 0, the signed distance of p being
// a p.x + b p.y + c, positive in front. For points running clockwise (x to the
// right, y up) the edge lines from Line2DFromPoints face out of the polygon, and the
// inside tests take the negative side of every edge as inside.
#pragma once

#include <cassert>

#include "kalib/math/Plane.h"
#include "kalib/math/Vector.h"

const int MAX_POINTS_ON_WINDING_2D = 16;

class kaWinding2D {
public:
	kaWinding2D() : numPoints(0) {}

	void Clear() { numPoints = 0; }
	// Callers append at most MAX_POINTS_ON_WINDING_2D points.
	void AddPoint(const kaVec2 &point) {
		assert(numPoints < MAX_POINTS_ON_WINDING_2D);
		points[numPoints++] = point;
	}
	int GetNumPoints() const { return numPoints; }
	const kaVec2 &operator[](int index) const {
		assert(index >= 0 && index < numPoints);
		return points[index];
	}
	kaVec2 &operator[](int index) {
		assert(index >= 0 && index < numPoints);
		return points[index];
	}

	// The line through p1 and p2 with normal (p1.y - p2.y, p2.x - p1.x), unit length
	// when normalize is set.
	// Inline: the inside and ray tests make an edge's line for every edge they
	// ask of, in the avoidance's hot loops.
	static kaVec3 Line2DFromPoints(const kaVec2 &p1, const kaVec2 &p2, bool normalize) {
		kaVec2 normal(p1.y - p2.y, p2.x - p1.x);
		if (normalize) {
			normal.Normalize();
		}
		return kaVec3(normal.x, normal.y, -(normal * p1));
	}

	// For clockwise points: the positions at which a box with the bounds (minimum,
	// maximum, relative to the position) overlaps the polygon, with axial bevels at
	// the corners. The edge lines and bevels together must stay within 16.
	void ExpandForAxialBox(const kaVec2 bounds[2]);
	// Pushes every edge out by d (for clockwise points).
	void Expand(float d);

	// New heap windings in front of and behind the line, which the caller deletes;
	// both pointers are set to null first. Returns SIDE_FRONT or SIDE_BACK when the
	// winding goes whole to one side (an empty one goes to the back), SIDE_CROSS
	// when it is split, and SIDE_ON, making no windings, when a piece would need
	// more than MAX_POINTS_ON_WINDING_2D points.
	int Split(const kaVec3 &plane, float epsilon, kaWinding2D **front, kaWinding2D **back) const;
	kaWinding2D *Copy() const;
	// The points in reverse order.
	kaWinding2D *Reverse() const;
	// Keeps the part in front of the line; false when nothing is left. A result that
	// would not fit (16 points or more) leaves the winding as it was, kept.
	bool ClipInPlace(const kaVec3 &plane, float epsilon, bool keepOn);

	// Signed: positive for counter-clockwise points.
	float GetArea() const;
	kaVec2 GetCenter() const;
	float GetRadius(const kaVec2 &center) const;
	// Minimum and maximum; an empty winding gives cleared bounds.
	void GetBounds(kaVec2 bounds[2]) const;
	// Fewer than 3 edges longer than 0.2.
	bool IsTiny() const;
	// A coordinate of magnitude 131072 or more.
	bool IsHuge() const;
	void Print() const;

	// The nearest distance of a winding wholly on one side, 0 for a crossing one,
	// kaMath::INFINITY for an empty one.
	float PlaneDistance(const kaVec3 &plane) const;
	int PlaneSide(const kaVec3 &plane, float epsilon) const;
	// No edge line has the point more than epsilon in front.
	bool PointInside(const kaVec2 &point, float epsilon) const;
	// Whether the segment crosses into the polygon.
	bool LineIntersection(const kaVec2 &start, const kaVec2 &end) const;
	// Where the ray's line passes the boundary, as multiples of dir from start,
	// scale1 the nearer to start in absolute value; edgeNums (when given) receives
	// the numbers of the two edges passed.
	bool RayIntersection(const kaVec2 &start, const kaVec2 &dir, float &scale1, float &scale2, int *edgeNums = nullptr) const;
	// False when RayIntersection is sure to find nothing for a winding of
	// finite points with these bounds (GetBounds): no corner of them lies on
	// each side of the ray's line beyond what it takes as on the line. A
	// cheap test before it where the bounds are at hand.
	static bool RayMayIntersect(const kaVec2 bounds[2], const kaVec2 &start, const kaVec2 &dir) {
		// RayIntersection's side value of a point rises or falls with each of its
		// coordinates alone, rounding included, so the bounds' corners chosen by
		// the signs of dir hold the lowest and the highest value of any point;
		// here, as the avoidance asks it of every outline near each leg
		const bool upX = dir.x >= 0.0f, upY = dir.y >= 0.0f;
		const kaVec2 &lo = bounds[0], &hi = bounds[1];
		const float lowest = dir.x * ((upX ? lo.y : hi.y) - start.y) - dir.y * ((upY ? hi.x : lo.x) - start.x);
		const float highest = dir.x * ((upX ? hi.y : lo.y) - start.y) - dir.y * ((upY ? lo.x : hi.x) - start.x);
		return lowest < -0.1f && highest > 0.1f;
	}

private:
	int numPoints;
	kaVec2 points[MAX_POINTS_ON_WINDING_2D];
};
