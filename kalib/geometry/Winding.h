// kaWinding: a convex polygon in 3D, an ordered loop of points with texture
// coordinates. Edge i runs from point i to point (i + 1) mod numPoints; the loop's
// direction fixes the normal GetPlane returns, (point 1 - centre) x (point 0 - centre).
//
// kaWinding keeps its points in a heap array that grows in steps of 4 points;
// kaFixedWinding keeps up to MAX_POINTS_ON_WINDING points inside the object and
// never allocates: growing it past that fails the assertion
// "n <= MAX_POINTS_ON_WINDING". Every operation grows a winding only through the
// virtual ReAllocate, so all of them work on either kind.
//
// Clipping and splitting classify points as front (distance > epsilon), back
// (< -epsilon) or on the plane. Split interpolates each crossing from the edge's
// front end, so two windings that share an edge get bitwise-identical points on
// it; the clips interpolate from the edge's first point. Coordinates on axial
// planes (a normal component of exactly +-1) are set to the plane's distance.
#pragma once

#include "kalib/bv/Bounds.h"
#include "kalib/math/Plane.h"
#include "kalib/math/Vector.h"

const int MAX_POINTS_ON_WINDING = 64;

// World coordinates lie below this magnitude (Check, IsHuge).
const float MAX_WORLD_COORD = 131072.0f;
// The half-size of BaseForPlane's square: twice the world limit.
const float MAX_WORLD_SIZE = 262144.0f;

class kaWinding {
public:
	kaWinding() : numPoints(0), points(nullptr), capacity(0) {}
	// Empty, with room for n points.
	explicit kaWinding(const int n) : kaWinding() { EnsureCapacity(n, false); }
	// BaseForPlane of the plane: dist is the distance along the normal.
	kaWinding(const kaVec3 &normal, const float dist) : kaWinding() { BaseForPlane(normal, dist); }
	explicit kaWinding(const kaPlane &plane) : kaWinding() { BaseForPlane(plane.Normal(), plane.Dist()); }
	kaWinding(const kaWinding &winding) : kaWinding() { *this = winding; }
	virtual ~kaWinding() { delete[] points; }

	// Makes room without keeping the old points; a target that cannot hold the
	// source becomes empty.
	kaWinding &operator=(const kaWinding &winding);

	const kaVec5 &operator[](const int index) const {
		assert( index >= 0 && index < numPoints );
		return points[index];
	}
	kaVec5 &operator[](const int index) {
		assert( index >= 0 && index < numPoints );
		return points[index];
	}

	// Appends a point; a position alone gets texture coordinates 0.
	void AddPoint(const kaVec5 &v) {
		if (EnsureCapacity(numPoints + 1, true)) {
			points[numPoints++] = v;
		}
	}
	void AddPoint(const kaVec3 &v) {
		if (EnsureCapacity(numPoints + 1, true)) {
			points[numPoints++] = v;
		}
	}
	kaWinding &operator+=(const kaVec5 &v) {
		AddPoint(v);
		return *this;
	}
	kaWinding &operator+=(const kaVec3 &v) {
		AddPoint(v);
		return *this;
	}

	int GetNumPoints() const { return numPoints; }
	// The count changes only when the storage holds it; new points are not initialised.
	void SetNumPoints(int n) {
		if (EnsureCapacity(n, true)) {
			numPoints = n;
		}
	}
	bool EnsureCapacity(int n, bool keep) {
		if (n > capacity) {
			return ReAllocate(n, keep);
		}
		return true;
	}
	// Room for at least n points (the next multiple of 4), keeping the first points
	// when keep is set. Always true for the heap form.
	virtual bool ReAllocate(int n, bool keep = false);
	// No points and no storage.
	virtual void Clear();

	// A square of half-size MAX_WORLD_SIZE centred on the plane.
	void BaseForPlane(const kaVec3 &normal, const float dist);
	void BaseForPlane(const kaPlane &plane) { BaseForPlane(plane.Normal(), plane.Dist()); }
	// The plane through the points, normalised with near-axial normals snapped;
	// all zeros for fewer than 3 points.
	void GetPlane(kaPlane &plane) const;
	// The unit normal (not snapped) and dist = normal . point 0.
	void GetPlane(kaVec3 &normal, float &dist) const;

	// New heap windings the caller deletes.
	kaWinding *Copy() const;
	kaWinding *Reverse() const;
	void ReverseSelf();

	// Three-way split into new heap windings; the other output stays null unless
	// the winding crosses. A winding on the plane goes to the side its own normal faces.
	int Split(const kaPlane &plane, const float epsilon, kaWinding **front, kaWinding **back) const;
	// Keeps the part in front of the plane. Returns null after deleting this winding
	// when nothing is in front; a winding on the plane survives only with keepOn.
	kaWinding *Clip(const kaPlane &plane, const float epsilon, const bool keepOn = false);
	// The same in place: false, with no points, when nothing is in front.
	bool ClipInPlace(const kaPlane &plane, const float epsilon, const bool keepOn = false);

	// Validity: at least 3 points, area 1 or more, inside the world, on its plane,
	// no degenerate edge, convex. Prints the first fault when print is set.
	bool Check(bool print = true) const;
	float GetArea() const;
	float GetRadius(const kaVec3 &center) const;
	kaVec3 GetCenter() const;
	// Cleared bounds for an empty winding.
	void GetBounds(kaBounds &bounds) const;

	// Drops each point within epsilon of its predecessor.
	void RemoveEqualPoints(const float epsilon);
	// Drops points within epsilon of the line of their neighbours; keeps at least 3.
	void RemoveColinearPoints(const kaVec3 &normal, const float epsilon);
	// Grows into the convex hull of this and the points of winding, in the plane of
	// normal; null adds nothing.
	void AddToConvexHull(const kaWinding *winding, const kaVec3 &normal, const float epsilon);
	void AddToConvexHull(const kaVec3 &point, const kaVec3 &normal, const float epsilon);
	// A new heap winding joining this and w across a shared edge, or null when they
	// share none or the union is not convex. keep 0 drops straight joints.
	kaWinding *TryMerge(const kaWinding &w, const kaVec3 &planeNormal, int keep) const;
	// Out of range ends in FatalError.
	void RemovePoint(int point);
	void InsertPoint(const kaVec3 &point, int spot);
	// Inserts the point into the first edge it lies on strictly between the ends.
	bool InsertPointIfOnEdge(const kaVec3 &point, const kaPlane &plane, const float epsilon);

	// Fewer than 3 edges longer than 0.2.
	bool IsTiny() const;
	// A coordinate of magnitude MAX_WORLD_COORD or more.
	bool IsHuge() const;
	void Print() const;

	// The smallest distance of a winding wholly in front, the largest of one wholly
	// behind (-0 counts as behind), 0 for one that crosses.
	float PlaneDistance(const kaPlane &plane) const;
	int PlaneSide(const kaPlane &plane, const float epsilon) const;
	// Whether some point of either winding lies more than 0.2 in front of the other's plane.
	bool PlanesConcave(const kaWinding &w2, const kaVec3 &normal1, const kaVec3 &normal2, float dist1,
		float dist2) const;
	bool PointInside(const kaVec3 &normal, const kaVec3 &point, const float epsilon) const;
	bool LineIntersection(const kaPlane &windingPlane, const kaVec3 &start, const kaVec3 &end,
		bool backFaceCull = false) const;
	// scale is the fraction along dir where the ray meets the plane; a ray parallel
	// to the plane that passes the edges gives true with scale 0.
	bool RayIntersection(const kaPlane &windingPlane, const kaVec3 &start, const kaVec3 &dir, float &scale,
		bool backFaceCull = false) const;

	static float TriangleArea(const kaVec3 &a, const kaVec3 &b, const kaVec3 &c);

protected:
	int numPoints;
	kaVec5 *points;
	int capacity;
};

class kaFixedWinding : public kaWinding {
public:
	kaFixedWinding() { UseInline(); }
	explicit kaFixedWinding(const int n) {
		UseInline();
		EnsureCapacity(n, false);
	}
	kaFixedWinding(const kaVec3 &normal, const float dist) {
		UseInline();
		BaseForPlane(normal, dist);
	}
	explicit kaFixedWinding(const kaPlane &plane) {
		UseInline();
		BaseForPlane(plane.Normal(), plane.Dist());
	}
	kaFixedWinding(const kaWinding &winding) {
		UseInline();
		kaWinding::operator=(winding);
	}
	kaFixedWinding(const kaFixedWinding &winding) : kaWinding() {
		UseInline();
		kaWinding::operator=(winding);
	}
	// The storage is inline: nothing to free.
	~kaFixedWinding() override { points = nullptr; }

	kaFixedWinding &operator=(const kaWinding &winding) {
		kaWinding::operator=(winding);
		return *this;
	}
	kaFixedWinding &operator=(const kaFixedWinding &winding) {
		kaWinding::operator=(winding);
		return *this;
	}

	// Asserts n <= MAX_POINTS_ON_WINDING; the storage never changes.
	bool ReAllocate(int n, bool keep = false) override;
	// No points; the storage stays.
	void Clear() override { numPoints = 0; }

	using kaWinding::Split;
	// Keeps the front part and puts the back part in back. SIDE_ON when every point
	// is on the plane; SIDE_FRONT or SIDE_BACK leave both windings as they were.
	int Split(kaFixedWinding *back, const kaPlane &plane, const float epsilon);

protected:
	kaVec5 inlinePoints[MAX_POINTS_ON_WINDING];

private:
	void UseInline() {
		points = inlinePoints;
		capacity = MAX_POINTS_ON_WINDING;
	}
};
