/*
 * Cuts, joins, measures and tests flat convex polygons whose points carry a position plus s and t.
 * Point order is the facing: a loop runs clockwise seen from the side its normal points to, and
 * the hull, merge and inside tests take the sign of their edge normals from that. Cutting takes
 * two passes: Classify gives each point a distance and a side, then a walk round the loop emits
 * kept points and PlaneCrossing points. Scratch arrays live on the stack, while Copy, Reverse,
 * TryMerge and the heap Split hand new windings to the caller.
 */
#include "kalib/geometry/Winding.h"

#include <alloca.h>

#include "kalib/Lib.h"
#include "kalib/geometry/PointSides.h"
#include "kalib/services/Common.h"

// ---------------------------------------------------------------------------
// storage

bool kaWinding::ReAllocate(int n, bool keep) {
	// Rounds up to a multiple of four, so a request for 5 gives 8 and a request for 8 stays 8.
	const int newCapacity = (n + 3) & ~3;
	kaVec5 *newPoints = new kaVec5[newCapacity];
	// a shrinking call keeps what fits: the count never exceeds the storage
	if (numPoints > newCapacity) {
		numPoints = newCapacity;
	}
	if (points) {
		if (keep) {
			memcpy(newPoints, points, numPoints * sizeof(kaVec5));
		}
		// Freed only after the copy above. With keep false the old points are gone but numPoints
		// is not reset, so the caller must write new points or set the count itself.
		delete[] points;
	}
	points = newPoints;
	capacity = newCapacity;
	return true;
}

// Gives the storage back as well as the points. The capacity has to drop with the pointer, or a
// later capacity check would allow writes through null.
void kaWinding::Clear() {
	numPoints = 0;
	delete[] points;
	points = nullptr;
	capacity = 0;
}

// Old points are not kept, since they are overwritten anyway. If the storage is refused the result
// is an empty winding, not a cut-off copy.
kaWinding &kaWinding::operator=(const kaWinding &winding) {
	if (this == &winding) {
		return *this;
	}
	if (!EnsureCapacity(winding.numPoints, false)) {
		numPoints = 0;
		return *this;
	}
	if (winding.numPoints > 0) {
		memcpy(points, winding.points, winding.numPoints * sizeof(kaVec5));
	}
	numPoints = winding.numPoints;
	return *this;
}

// The storage cannot move or grow, so this only answers whether n points fit, and keep has no
// meaning. Where asserts are compiled out the false return is what tells the caller to give up.
bool kaFixedWinding::ReAllocate(int n, bool) {
	assert( n <= MAX_POINTS_ON_WINDING );
	return n <= MAX_POINTS_ON_WINDING;
}

// ---------------------------------------------------------------------------
// base windings, planes, copies

void kaWinding::BaseForPlane(const kaVec3 &normal, const float dist) {
	// Builds a square reaching MAX_WORLD_SIZE from its centre along two axes in the plane, meant
	// to be clipped down later. The up axis is horizontal and at right angles to the normal; a
	// vertical normal leaves no such direction to derive, so x is used. The normal must be of unit
	// length, or org misses the plane and the square is not to size.
	kaVec3 up;
	const float d = normal.x * normal.x + normal.y * normal.y;
	if (d == 0.0f) {
		up.Set(1.0f, 0.0f, 0.0f);
	} else {
		const float inv = kaMath::InvSqrt(d);
		up.Set(-normal.y * inv, normal.x * inv, 0.0f);
	}
	kaVec3 right = up.Cross(normal);
	up *= MAX_WORLD_SIZE;
	right *= MAX_WORLD_SIZE;
	const kaVec3 org = normal * dist;

	if (capacity < 4 && !ReAllocate(4, false)) {
		return;
	}
	// For the normal (0, 0, 1), up is +x and right is -y, so the corners go (+,+), (+,-), (-,-),
	// (-,+): clockwise from above, which GetPlane turns back into +z.
	numPoints = 4;
	points[0] = org - right + up;
	points[1] = org + right + up;
	points[2] = org + right - up;
	points[3] = org - right - up;
}

namespace {

// The mean of the points, as the sums times 1 / count.
kaVec3 PointMean(const kaVec5 *points, int numPoints) {
	kaVec3 sum(0.0f, 0.0f, 0.0f);
	for (int i = 0; i < numPoints; i++) {
		sum += points[i].ToVec3();
	}
	return sum * (1.0f / numPoints);
}

}  // namespace

void kaWinding::GetPlane(kaPlane &plane) const {
	if (numPoints < 3) {
		plane.Zero();
		return;
	}
	// The mean stands in for a third point. It lies strictly inside a convex loop that has area,
	// so the cross product holds up even when points 0, 1 and 2 are on one line; points 0 and 1
	// must still differ.
	const kaVec3 center = PointMean(points, numPoints);
	const kaVec3 v1 = points[1].ToVec3() - center;
	const kaVec3 v2 = points[0].ToVec3() - center;
	plane.SetNormal(v1.Cross(v2));
	plane.Normalize(true);
	plane.FitThroughPoint(points[0].ToVec3());
}

// The same construction with the other sign for the distance: here normal . p = dist, so a loop
// facing +z at height 8 gives dist 8, where a kaPlane holds d = -8.
void kaWinding::GetPlane(kaVec3 &normal, float &dist) const {
	if (numPoints < 3) {
		normal.Zero();
		dist = 0.0f;
		return;
	}
	const kaVec3 center = PointMean(points, numPoints);
	const kaVec3 v1 = points[1].ToVec3() - center;
	const kaVec3 v2 = points[0].ToVec3() - center;
	normal = v1.Cross(v2);
	normal.Normalize();
	dist = points[0].ToVec3() * normal;
}

// The caller owns the new winding. Its capacity comes from the point count, not from the capacity
// of this one.
kaWinding *kaWinding::Copy() const {
	kaWinding *w = new kaWinding(numPoints);
	if (numPoints > 0) {
		memcpy(w->points, points, numPoints * sizeof(kaVec5));
	}
	w->numPoints = numPoints;
	return w;
}

// Walking the points backwards turns the facing round, so GetPlane on the result gives the
// opposite normal. The caller owns the new winding.
kaWinding *kaWinding::Reverse() const {
	kaWinding *w = new kaWinding(numPoints);
	for (int i = 0; i < numPoints; i++) {
		w->points[i] = points[numPoints - 1 - i];
	}
	w->numPoints = numPoints;
	return w;
}

void kaWinding::ReverseSelf() {
	// Swaps pairs from both ends up to the middle; with an odd count the middle point is already
	// in place.
	for (int i = 0; i < numPoints / 2; i++) {
		const kaVec5 v = points[i];
		points[i] = points[numPoints - 1 - i];
		points[numPoints - 1 - i] = v;
	}
}

// ---------------------------------------------------------------------------
// clipping and splitting

namespace {

// Distances and sides of every point, with one extra entry repeating the first
// so that the last point's successor is at i + 1. counts is indexed by side.
inline void Classify(const kaVec5 *points, int numPoints, const kaPlane &plane, float epsilon, float *dists,
	byte *sides, int counts[3]) {
	// counted in locals: an increment through the array waits on the one before
	int front = 0, on = 0, back = 0;
	// Points within epsilon of the plane count as on it, the limits included. With epsilon 0.1, a
	// distance of 0.05 is on, 0.3 is front and -0.3 is back.
	for (int i = 0; i < numPoints; i++) {
		const float dot = plane.Distance(points[i].ToVec3());
		dists[i] = dot;
		if (dot > epsilon) {
			sides[i] = SIDE_FRONT;
			front++;
		} else if (dot >= -epsilon) {
			sides[i] = SIDE_ON;
			on++;
		} else {
			sides[i] = SIDE_BACK;
			back++;
		}
	}
	counts[SIDE_FRONT] = front;
	counts[SIDE_ON] = on;
	counts[SIDE_BACK] = back;
	// This writes one entry past the points, so both arrays need room for numPoints + 1.
	if (numPoints > 0) {
		sides[numPoints] = sides[0];
		dists[numPoints] = dists[0];
	}
}

// The point after point i of a loop of numPoints, without a division.
inline int NextPoint(int i, int numPoints) {
	return i + 1 < numPoints ? i + 1 : 0;
}

// Where the edge from p1 (distance d1) to p2 (distance d2) meets the plane,
// interpolated from p1. Coordinates on an axial plane are the plane's own.
// Inline: a clip's few crossings paid more for the call than for the sums.
inline kaVec5 PlaneCrossing(const kaVec5 &p1, const kaVec5 &p2, float d1, float d2, const kaPlane &plane) {
	// The two distances must have opposite signs, which keeps the divisor away from zero. With d1
	// = 3 and d2 = -1 the crossing is 3 / 4 of the way to p2.
	const float dot = d1 / (d1 - d2);
	kaVec5 mid;
	for (int j = 0; j < 3; j++) {
		// Interpolation would leave a rounding error on the one coordinate that is known exactly.
		// For the normal (0, 0, 1) with d = -8, z becomes 8 whatever p1 and p2 are.
		if (plane[j] == 1.0f) {
			mid[j] = -plane.d;
		} else if (plane[j] == -1.0f) {
			mid[j] = plane.d;
		} else {
			mid[j] = p1[j] + dot * (p2[j] - p1[j]);
		}
	}
	mid.s = p1.s + dot * (p2.s - p1.s);
	mid.t = p1.t + dot * (p2.t - p1.t);
	return mid;
}

}  // namespace

// This winding is left unchanged. The caller owns whatever is returned through front and back;
// both are set only for SIDE_CROSS, otherwise one of them is a full copy and the other is null.
int kaWinding::Split(const kaPlane &plane, const float epsilon, kaWinding **front, kaWinding **back) const {
	assert( numPoints > 0 );
	assert( ((numPoints+4) * sizeof( float ))<KA_MAX_ALLOCA_SIZE );
	assert( ((numPoints+4) * sizeof( byte ))<KA_MAX_ALLOCA_SIZE );
	float *dists = static_cast<float *>(alloca((numPoints + 4) * sizeof(float)));
	byte *sides = static_cast<byte *>(alloca((numPoints + 4) * sizeof(byte)));
	int counts[3];
	Classify(points, numPoints, plane, epsilon, dists, sides, counts);

	*front = *back = nullptr;
	if (!counts[SIDE_FRONT] && !counts[SIDE_BACK]) {
		// on the plane: the side the winding itself faces
		kaPlane windingPlane;
		GetPlane(windingPlane);
		if (windingPlane.Normal() * plane.Normal() > 0.0f) {
			*front = Copy();
			return SIDE_FRONT;
		}
		*back = Copy();
		return SIDE_BACK;
	}
	if (!counts[SIDE_FRONT]) {
		*back = Copy();
		return SIDE_BACK;
	}
	if (!counts[SIDE_BACK]) {
		*front = Copy();
		return SIDE_FRONT;
	}

	// A convex loop crosses a plane at most twice, so either part has at most two points more than
	// the original and the estimate leaves a margin.
	const int maxpts = numPoints + 4;
	kaWinding *f = new kaWinding(maxpts);
	kaWinding *b = new kaWinding(maxpts);
	// only a loop that is not convex can need more; stop before writing past the estimate
	auto append = [&](kaWinding *w, const kaVec5 &p) {
		if (w->numPoints >= maxpts) {
			delete f;
			delete b;
			kaLib::common->FatalError("kaWinding::Split: points exceeded estimate.");
		}
		w->points[w->numPoints++] = p;
	};
	for (int i = 0; i < numPoints; i++) {
		const kaVec5 &p1 = points[i];
		if (sides[i] == SIDE_ON) {
			// A point on the plane belongs to both parts, and it closes each of them without a
			// crossing point.
			append(f, p1);
			append(b, p1);
			continue;
		}
		append(sides[i] == SIDE_FRONT ? f : b, p1);
		// Only an edge that goes straight from one side to the other needs a new point. If the
		// next point is on the plane, it will be added to both parts itself, and a crossing here
		// would double it.
		if (sides[i + 1] == SIDE_ON || sides[i + 1] == sides[i]) {
			continue;
		}
		const kaVec5 &p2 = points[NextPoint(i, numPoints)];
		// from the front end, so the shared edge of a neighbour splits to the same point
		const kaVec5 mid = sides[i] == SIDE_FRONT ? PlaneCrossing(p1, p2, dists[i], dists[i + 1], plane)
												  : PlaneCrossing(p2, p1, dists[i + 1], dists[i], plane);
		append(f, mid);
		append(b, mid);
	}
	*front = f;
	*back = b;
	return SIDE_CROSS;
}

namespace {

// The front part of the loop into newPoints (room for maxpts); -1 when it would
// need more, which only a loop that is not convex can.
int ClipPoints(const kaVec5 *points, int numPoints, const float *dists, const byte *sides, const kaPlane &plane,
	kaVec5 *newPoints, int maxpts) {
	// For a square with sides front, front, back, back, the output is points 0 and 1, the crossing
	// on edge 1-2 and the crossing on edge 3-0: four points in the original order.
	int newNumPoints = 0;
	for (int i = 0; i < numPoints; i++) {
		const kaVec5 &p1 = points[i];
		if (newNumPoints >= maxpts) {
			return -1;
		}
		if (sides[i] == SIDE_ON) {
			newPoints[newNumPoints++] = p1;
			continue;
		}
		if (sides[i] == SIDE_FRONT) {
			newPoints[newNumPoints++] = p1;
		}
		if (sides[i + 1] == SIDE_ON || sides[i + 1] == sides[i]) {
			continue;
		}
		if (newNumPoints >= maxpts) {
			return -1;
		}
		newPoints[newNumPoints++] = PlaneCrossing(p1, points[NextPoint(i, numPoints)], dists[i], dists[i + 1], plane);
	}
	return newNumPoints;
}

}  // namespace

// Deletes the winding when nothing is left, so it must have been made with new, and the caller
// must go on with the returned pointer only.
kaWinding *kaWinding::Clip(const kaPlane &plane, const float epsilon, const bool keepOn) {
	assert( numPoints > 0 );
	if (!ClipInPlace(plane, epsilon, keepOn)) {
		delete this;
		return nullptr;
	}
	return this;
}

// Returns false, with the winding emptied, when no point is in front of the plane; true means
// there is still a winding, cut or not.
bool kaWinding::ClipInPlace(const kaPlane &plane, const float epsilon, const bool keepOn) {
	assert( ((numPoints+4) * sizeof( float ))<KA_MAX_ALLOCA_SIZE );
	assert( ((numPoints+4) * sizeof( byte ))<KA_MAX_ALLOCA_SIZE );
	float *dists = static_cast<float *>(alloca((numPoints + 4) * sizeof(float)));
	byte *sides = static_cast<byte *>(alloca((numPoints + 4) * sizeof(byte)));
	int counts[3];
	Classify(points, numPoints, plane, epsilon, dists, sides, counts);

	// This has to come before the next test: a winding lying in the plane has no front points
	// either and would be emptied there.
	if (keepOn && !counts[SIDE_FRONT] && !counts[SIDE_BACK]) {
		return true;
	}
	if (!counts[SIDE_FRONT]) {
		numPoints = 0;
		return false;
	}
	if (!counts[SIDE_BACK]) {
		return true;
	}

	const int maxpts = numPoints + 4;
	assert( (maxpts * sizeof( kaVec5 ))<KA_MAX_ALLOCA_SIZE );
	kaVec5 *newPoints = static_cast<kaVec5 *>(alloca(maxpts * sizeof(kaVec5)));
	const int newNumPoints = ClipPoints(points, numPoints, dists, sides, plane, newPoints, maxpts);
	// a loop the estimate cannot hold, or storage that cannot grow, stays as it was
	if (newNumPoints < 0 || !EnsureCapacity(newNumPoints, false)) {
		return true;
	}
	// The old points need not survive the capacity call, because the clipped loop is complete in
	// newPoints by now.
	numPoints = newNumPoints;
	memcpy(points, newPoints, newNumPoints * sizeof(kaVec5));
	return true;
}

// The front part stays in this winding and the back part goes to back, which must be another
// object since it is emptied before the points are read. Unlike the heap version, a winding in the
// plane gives SIDE_ON, and back is not touched unless the plane really cuts.
int kaFixedWinding::Split(kaFixedWinding *back, const kaPlane &plane, const float epsilon) {
	float dists[MAX_POINTS_ON_WINDING + 4];
	byte sides[MAX_POINTS_ON_WINDING + 4];
	int counts[3];
	Classify(points, numPoints, plane, epsilon, dists, sides, counts);

	if (!counts[SIDE_BACK]) {
		return counts[SIDE_FRONT] ? SIDE_FRONT : SIDE_ON;
	}
	if (!counts[SIDE_FRONT]) {
		return SIDE_BACK;
	}

	back->numPoints = 0;
	// The front part is gathered here because the loop still reads the original points. This
	// winding is written only after the loop, so an early return for lack of room leaves it whole.
	kaFixedWinding out;
	for (int i = 0; i < numPoints; i++) {
		const kaVec5 &p1 = points[i];
		if (!out.EnsureCapacity(out.numPoints + 1, true) || !back->EnsureCapacity(back->numPoints + 1, true)) {
			return SIDE_FRONT;
		}
		if (sides[i] == SIDE_ON) {
			out.points[out.numPoints++] = p1;
			back->points[back->numPoints++] = p1;
			continue;
		}
		if (sides[i] == SIDE_FRONT) {
			out.points[out.numPoints++] = p1;
		} else {
			back->points[back->numPoints++] = p1;
		}
		if (sides[i + 1] == SIDE_ON || sides[i + 1] == sides[i]) {
			continue;
		}
		if (!out.EnsureCapacity(out.numPoints + 1, true) || !back->EnsureCapacity(back->numPoints + 1, true)) {
			return SIDE_FRONT;
		}
		const kaVec5 mid = PlaneCrossing(p1, points[NextPoint(i, numPoints)], dists[i], dists[i + 1], plane);
		out.points[out.numPoints++] = mid;
		back->points[back->numPoints++] = mid;
	}
	numPoints = out.numPoints;
	memcpy(points, out.points, out.numPoints * sizeof(kaVec5));
	return SIDE_CROSS;
}

// ---------------------------------------------------------------------------
// checks and queries

bool kaWinding::Check(bool print) const {
	// The tests run from cheap to dear and stop at the first failure, and later ones lean on
	// earlier ones: an area of at least 1 is established before the plane is derived from the
	// points.
	if (numPoints < 3) {
		if (print) {
			kaLib::common->Printf("kaWinding::Check: only %i points.", numPoints);
		}
		return false;
	}
	const float area = GetArea();
	if (area < 1.0f) {
		if (print) {
			kaLib::common->Printf("kaWinding::Check: tiny area: %f", area);
		}
		return false;
	}
	kaPlane plane;
	GetPlane(plane);
	for (int i = 0; i < numPoints; i++) {
		const kaVec3 &p1 = points[i].ToVec3();
		for (int j = 0; j < 3; j++) {
			if (p1[j] >= MAX_WORLD_COORD || p1[j] <= -MAX_WORLD_COORD) {
				if (print) {
					kaLib::common->Printf("kaWinding::Check: point %d outside world %c-axis: %f", i, 'X' + j, p1[j]);
				}
				return false;
			}
		}
		if (kaMath::Fabs(plane.Distance(p1)) > 0.1f) {
			if (print) {
				kaLib::common->Printf("kaWinding::Check: point %d off plane.", i);
			}
			return false;
		}
		const kaVec3 dir = points[NextPoint(i, numPoints)].ToVec3() - p1;
		// Checked before the edge normal is made, because the direction of a very short edge is
		// mostly rounding error.
		if (dir.Length() < 0.1f) {
			if (print) {
				kaLib::common->Printf("kaWinding::Check: edge %d is degenerate.", i);
			}
			return false;
		}
		// Points out of the loop. For a convex winding no other point lies further along it than
		// the edge itself, give or take 0.1.
		kaVec3 edgeNormal = plane.Normal().Cross(dir);
		edgeNormal.Normalize();
		const float limit = p1 * edgeNormal + 0.1f;
		for (int j = 0; j < numPoints; j++) {
			if (j != i && points[j].ToVec3() * edgeNormal > limit) {
				if (print) {
					kaLib::common->Printf("kaWinding::Check: non-convex.");
				}
				return false;
			}
		}
	}
	return true;
}

// Adds up a fan of triangles from point 0, each cross product being twice a triangle's area. A 2
// by 2 square gives 4 + 4, halved to 4. Fewer than three points give 0, and since lengths cannot
// cancel, the loop has to be convex.
float kaWinding::GetArea() const {
	float total = 0.0f;
	for (int i = 2; i < numPoints; i++) {
		const kaVec3 d1 = points[i - 1].ToVec3() - points[0].ToVec3();
		const kaVec3 d2 = points[i].ToVec3() - points[0].ToVec3();
		total += d1.Cross(d2).Length();
	}
	return total * 0.5f;
}

// Compares squared lengths and takes a single root at the end; an empty winding gives 0.
float kaWinding::GetRadius(const kaVec3 &center) const {
	float radius = 0.0f;
	for (int i = 0; i < numPoints; i++) {
		const float r = (points[i].ToVec3() - center).LengthSqr();
		if (r > radius) {
			radius = r;
		}
	}
	return kaMath::Sqrt(radius);
}

kaVec3 kaWinding::GetCenter() const {
	// an empty winding has no mean; the origin rather than 0 * (1 / 0)
	if (numPoints == 0) {
		return vec3_origin;
	}
	return PointMean(points, numPoints);
}

void kaWinding::GetBounds(kaBounds &bounds) const {
	if (numPoints == 0) {
		bounds.Clear();
		return;
	}
	// Both corners start at a real point, so minimum never exceeds maximum and one coordinate can
	// only widen one side at a time.
	bounds[0] = bounds[1] = points[0].ToVec3();
	for (int i = 1; i < numPoints; i++) {
		for (int j = 0; j < 3; j++) {
			if (points[i][j] < bounds[0][j]) {
				bounds[0][j] = points[i][j];
			} else if (points[i][j] > bounds[1][j]) {
				bounds[1][j] = points[i][j];
			}
		}
	}
}

// ---------------------------------------------------------------------------
// point edits

void kaWinding::RemoveEqualPoints(const float epsilon) {
	// Each point is compared with its surviving predecessor, point 0 with the last one. With a
	// positive epsilon, points that all coincide leave an empty winding, because the last one left
	// is its own predecessor.
	for (int i = 0; i < numPoints; i++) {
		const kaVec3 delta = points[i].ToVec3() - points[(i + numPoints - 1) % numPoints].ToVec3();
		if (delta.LengthSqr() >= epsilon * epsilon) {
			continue;
		}
		numPoints--;
		memmove(points + i, points + i + 1, (numPoints - i) * sizeof(kaVec5));
		// The next point has moved into this slot, so the same index is looked at again.
		i--;
	}
}

void kaWinding::RemoveColinearPoints(const kaVec3 &normal, const float epsilon) {
	// Stops at three points, so a triangle is never reduced to a line.
	for (int i = 0; numPoints > 3 && i < numPoints; i++) {
		const kaVec3 &prev = points[(i + numPoints - 1) % numPoints].ToVec3();
		const kaVec3 &next = points[NextPoint(i, numPoints)].ToVec3();
		const kaVec3 &p = points[i].ToVec3();
		// Lies in the plane at right angles to the edge from prev to p. Being of unit length, it
		// makes epsilon the distance of next from that edge's line.
		kaVec3 edgeNormal = (p - prev).Cross(normal);
		edgeNormal.Normalize();
		if (kaMath::Fabs(next * edgeNormal - p * edgeNormal) > epsilon) {
			continue;
		}
		numPoints--;
		memmove(points + i, points + i + 1, (numPoints - i) * sizeof(kaVec5));
		i--;
	}
}

namespace {

// Replaces the hull loop of n points by p and every hull point that is not
// between two edges p sees, into out; the count of out, or 0 when p lies inside
// the hull or no edge turns from unseen to seen. hullDirs are the outward edge
// directions in the plane.
int HullWithPoint(const kaVec5 *hull, int n, const kaVec5 &p, const kaVec3 *hullDirs, bool *hullSide,
	float epsilon, kaVec5 *out) {
	// Two thresholds are used: p must be at least epsilon beyond some edge to count as outside,
	// but then edges it misses by no more than epsilon count as seen too. Corners that would end
	// up almost on a new edge are dropped that way.
	bool outside = false;
	for (int j = 0; j < n; j++) {
		const float d = (p.ToVec3() - hull[j].ToVec3()) * hullDirs[j];
		if (d >= epsilon) {
			outside = true;
		}
		hullSide[j] = d >= -epsilon;
	}
	if (!outside) {
		return 0;
	}
	// the first edge that turns from not seen to seen
	int j;
	for (j = 0; j < n; j++) {
		if (!hullSide[j] && hullSide[(j + 1) % n]) {
			break;
		}
	}
	if (j >= n) {
		return 0;
	}
	out[0] = p;
	int count = 1;
	// The walk starts at the first seen edge, and a corner goes only if the edges on both sides of
	// it are seen. On a square, a p that sees edges 3 and 0 replaces corner 0 and leaves p, 1, 2,
	// 3; one that sees only edge 0 gives p, 1, 2, 3, 0. So out needs room for n + 1 points.
	j = (j + 1) % n;
	for (int k = 0; k < n; k++) {
		if (hullSide[(j + k) % n] && hullSide[(j + k + 1) % n]) {
			continue;
		}
		out[count++] = hull[(j + k + 1) % n];
	}
	return count;
}

}  // namespace

void kaWinding::AddToConvexHull(const kaWinding *winding, const kaVec3 &normal, const float epsilon) {
	if (!winding) {
		return;
	}
	// Each added point can lengthen the hull by one at most, so this covers the whole loop and the
	// storage and scratch arrays need no growing inside it.
	const int maxPts = numPoints + winding->numPoints;
	if (!EnsureCapacity(maxPts, true)) {
		return;
	}
	assert( (maxPts * sizeof( kaVec5 ))<KA_MAX_ALLOCA_SIZE );
	assert( (maxPts * sizeof( kaVec3 ))<KA_MAX_ALLOCA_SIZE );
	assert( (maxPts * sizeof( bool ))<KA_MAX_ALLOCA_SIZE );
	kaVec5 *hullPoints = static_cast<kaVec5 *>(alloca(maxPts * sizeof(kaVec5)));
	kaVec3 *hullDirs = static_cast<kaVec3 *>(alloca(maxPts * sizeof(kaVec3)));
	bool *hullSide = static_cast<bool *>(alloca(maxPts * sizeof(bool)));

	for (int i = 0; i < winding->numPoints && numPoints > 0; i++) {
		const int n = numPoints;
		// Computed afresh for each point, since the previous one may have changed the hull. An
		// empty winding never gets here and stays empty.
		for (int j = 0; j < n; j++) {
			kaVec3 dir = points[(j + 1) % n].ToVec3() - points[j].ToVec3();
			dir.Normalize();
			hullDirs[j] = normal.Cross(dir);
		}
		const int count = HullWithPoint(points, n, winding->points[i], hullDirs, hullSide, epsilon, hullPoints);
		if (count > 0) {
			numPoints = count;
			memcpy(points, hullPoints, count * sizeof(kaVec5));
		}
	}
}

// Builds the hull up from nothing: one point, then two distinct points, then a triangle wound to
// face along normal. From three points on, HullWithPoint does the work, and a point it finds
// inside changes nothing.
void kaWinding::AddToConvexHull(const kaVec3 &point, const kaVec3 &normal, const float epsilon) {
	switch (numPoints) {
		case 0:
			if (EnsureCapacity(numPoints + 1, true)) {
				points[0] = point;
				numPoints = 1;
			}
			return;
		case 1:
			if (!EnsureCapacity(numPoints + 1, true) || points[0].ToVec3().Compare(point, epsilon)) {
				return;
			}
			points[1] = point;
			numPoints = 2;
			return;
		case 2: {
			if (!EnsureCapacity(numPoints + 1, true) || points[0].ToVec3().Compare(point, epsilon) ||
				points[1].ToVec3().Compare(point, epsilon)) {
				return;
			}
			// three points on one line make no plane
			const kaVec3 dir = (point - points[0].ToVec3()).Cross(points[1].ToVec3() - points[0].ToVec3());
			if (dir[0] == 0.0f && dir[1] == 0.0f && dir[2] == 0.0f) {
				return;
			}
			// Picks the order that runs clockwise seen from normal. With points (0,0) and (0,1), a
			// new point (1,0) and the normal +z, the product is positive and the point goes last.
			if (dir * normal > 0.0f) {
				points[2] = point;
			} else {
				points[2] = points[1];
				points[1] = point;
			}
			numPoints = 3;
			return;
		}
		default:
			break;
	}

	assert( (numPoints * sizeof( kaVec3 ))<KA_MAX_ALLOCA_SIZE );
	assert( (numPoints * sizeof( bool ))<KA_MAX_ALLOCA_SIZE );
	assert( ((numPoints+1) * sizeof( kaVec5 ))<KA_MAX_ALLOCA_SIZE );
	kaVec3 *hullDirs = static_cast<kaVec3 *>(alloca(numPoints * sizeof(kaVec3)));
	bool *hullSide = static_cast<bool *>(alloca(numPoints * sizeof(bool)));
	kaVec5 *hullPoints = static_cast<kaVec5 *>(alloca((numPoints + 1) * sizeof(kaVec5)));
	// one point at a time needs no unit directions: only their signs are compared
	for (int j = 0; j < numPoints; j++) {
		hullDirs[j] = normal.Cross(points[(j + 1) % numPoints].ToVec3() - points[j].ToVec3());
	}
	kaVec5 p;
	p = point;
	const int count = HullWithPoint(points, numPoints, p, hullDirs, hullSide, epsilon, hullPoints);
	if (count == 0 || !EnsureCapacity(count, false)) {
		return;
	}
	numPoints = count;
	memcpy(points, hullPoints, count * sizeof(kaVec5));
}

// Returns a new winding owned by the caller, or null when no edge is shared or the union would not
// be convex; neither input changes. Both must face along planeNormal, because a shared edge is
// only recognised when the two loops walk it in opposite directions.
kaWinding *kaWinding::TryMerge(const kaWinding &w, const kaVec3 &planeNormal, int keep) const {
	const kaWinding *f1 = this;
	const kaWinding *f2 = &w;
	const int count1 = f1->numPoints;
	const int count2 = f2->numPoints;

	// a shared edge, walked in opposite directions
	int i, j = 0;
	const kaVec3 *p1 = nullptr, *p2 = nullptr;
	for (i = 0; i < count1; i++) {
		p1 = &f1->points[i].ToVec3();
		p2 = &f1->points[(i + 1) % count1].ToVec3();
		for (j = 0; j < count2; j++) {
			const kaVec3 &p3 = f2->points[j].ToVec3();
			const kaVec3 &p4 = f2->points[(j + 1) % count2].ToVec3();
			int k;
			for (k = 0; k < 3; k++) {
				if (kaMath::Fabs((*p1)[k] - p4[k]) > 0.1f || kaMath::Fabs((*p2)[k] - p3[k]) > 0.1f) {
					break;
				}
			}
			if (k == 3) {
				break;
			}
		}
		if (j < count2) {
			break;
		}
	}
	if (i == count1) {
		return nullptr;
	}

	// the joint at p1 must not turn inwards
	kaVec3 back = f1->points[(i + count1 - 1) % count1].ToVec3();
	// Points out of the edge of f1 that leads into p1. The point of f2 after the joint must not
	// lie beyond it, or the union would have a dent there.
	kaVec3 normal = planeNormal.Cross(*p1 - back);
	normal.Normalize();
	back = f2->points[(j + 2) % count2].ToVec3();
	const float dot1 = (back - *p1) * normal;
	if (dot1 > 0.005f) {
		return nullptr;
	}
	// Between the two limits the edges run straight on, and the joint is a point in the middle of
	// a side, not a corner.
	const bool keep1 = dot1 < -0.005f;

	// nor the joint at p2
	back = f1->points[(i + 2) % count1].ToVec3();
	normal = planeNormal.Cross(back - *p2);
	normal.Normalize();
	back = f2->points[(j + count2 - 1) % count2].ToVec3();
	const float dot2 = (back - *p2) * normal;
	if (dot2 > 0.005f) {
		return nullptr;
	}
	const bool keep2 = dot2 < -0.005f;

	// Each loop gives all its points but one, so the two ends of the shared edge appear once each.
	// Two equal squares side by side give 6 points, or 4 with keep 0, when both joints are
	// straight.
	kaWinding *merged = new kaWinding(count1 + count2);
	for (int k = (i + 1) % count1; k != i; k = (k + 1) % count1) {
		if (k == (i + 1) % count1 && keep == 0 && !keep2) {
			continue;
		}
		merged->points[merged->numPoints++] = f1->points[k];
	}
	for (int l = (j + 1) % count2; l != j; l = (l + 1) % count2) {
		if (l == (j + 1) % count2 && keep == 0 && !keep1) {
			continue;
		}
		merged->points[merged->numPoints++] = f2->points[l];
	}
	return merged;
}

void kaWinding::RemovePoint(int point) {
	if (point < 0 || point >= numPoints) {
		kaLib::common->FatalError("kaWinding::removePoint: point out of range");
	}
	numPoints--;
	memmove(points + point, points + point + 1, (numPoints - point) * sizeof(kaVec5));
}

// Puts the point before the one now at spot; spot equal to numPoints appends. Storage that cannot
// grow leaves the winding as it was.
void kaWinding::InsertPoint(const kaVec3 &point, int spot) {
	if (spot > numPoints) {
		kaLib::common->FatalError("kaWinding::insertPoint: spot > numPoints");
	}
	if (spot < 0) {
		kaLib::common->FatalError("kaWinding::insertPoint: spot < 0");
	}
	if (!EnsureCapacity(numPoints + 1, true)) {
		return;
	}
	memmove(points + spot + 1, points + spot, (numPoints - spot) * sizeof(kaVec5));
	points[spot] = point;
	numPoints++;
}

// Returns true only if a point was added. A point within epsilon of a corner gives false, so no
// near-duplicates arise, and an accepted point goes in exactly as given, not moved onto the edge.
bool kaWinding::InsertPointIfOnEdge(const kaVec3 &point, const kaPlane &plane, const float epsilon) {
	if (kaMath::Fabs(plane.Distance(point)) > epsilon) {
		return false;
	}
	for (int i = 0; i < numPoints; i++) {
		const kaVec3 &p1 = points[i].ToVec3();
		const kaVec3 &p2 = points[NextPoint(i, numPoints)].ToVec3();
		// off the edge's line
		kaVec3 normal = (p2 - p1).Cross(plane.Normal());
		normal.Normalize();
		if (kaMath::Fabs(point * normal - p1 * normal) > epsilon) {
			continue;
		}
		// before p1, at p1, past p2 or at p2
		const kaVec3 along = plane.Normal().Cross(normal);
		// The direction along is the unit direction of the edge, so these are distances past p1
		// and past p2. On an edge 10 long with epsilon 0.1, a point 4 along has 4 and -6 and is
		// inserted, one at 10.05 is at the corner, and one at 12 is left to the other edges.
		const float dist1 = point * along - p1 * along;
		if (dist1 <= -epsilon) {
			continue;
		}
		if (dist1 < epsilon) {
			return false;
		}
		const float dist2 = point * along - p2 * along;
		if (dist2 >= epsilon) {
			continue;
		}
		if (dist2 > -epsilon) {
			return false;
		}
		if (!EnsureCapacity(numPoints + 1, true)) {
			return false;
		}
		memmove(points + i + 2, points + i + 1, (numPoints - i - 1) * sizeof(kaVec5));
		points[i + 1] = point;
		numPoints++;
		return true;
	}
	return false;
}

// True when fewer than three edges are longer than 0.2, which leaves nothing that could pass for a
// polygon; an empty winding counts as tiny.
bool kaWinding::IsTiny() const {
	int edges = 0;
	for (int i = 0; i < numPoints; i++) {
		const kaVec3 delta = points[NextPoint(i, numPoints)].ToVec3() - points[i].ToVec3();
		if (delta.Length() > 0.2f) {
			if (++edges == 3) {
				return false;
			}
		}
	}
	return true;
}

// True once a single coordinate reaches the world limit, as with a base winding that was not
// clipped on every side.
bool kaWinding::IsHuge() const {
	for (int i = 0; i < numPoints; i++) {
		for (int j = 0; j < 3; j++) {
			if (points[i][j] <= -MAX_WORLD_COORD || points[i][j] >= MAX_WORLD_COORD) {
				return true;
			}
		}
	}
	return false;
}

void kaWinding::Print() const {
	for (int i = 0; i < numPoints; i++) {
		kaLib::common->Printf("(%5.1f, %5.1f, %5.1f)\n", points[i][0], points[i][1], points[i][2]);
	}
}

float kaWinding::PlaneDistance(const kaPlane &plane) const {
	return PlaneDistanceOfPoints(numPoints, [&](int i) { return plane.Distance(points[i].ToVec3()); });
}

int kaWinding::PlaneSide(const kaPlane &plane, const float epsilon) const {
	return PlaneSideOfPoints(numPoints, epsilon, [&](int i) { return plane.Distance(points[i].ToVec3()); });
}

// Planes are given as normal . p = dist. Two faces that meet convexly lie behind each other's
// planes, so one point more than 0.2 in front of the other plane is enough to say concave.
bool kaWinding::PlanesConcave(const kaWinding &w2, const kaVec3 &normal1, const kaVec3 &normal2, float dist1,
	float dist2) const {
	for (int i = 0; i < numPoints; i++) {
		if (normal2 * points[i].ToVec3() - dist2 > 0.2f) {
			return true;
		}
	}
	for (int i = 0; i < w2.numPoints; i++) {
		if (normal1 * w2.points[i].ToVec3() - dist1 > 0.2f) {
			return true;
		}
	}
	return false;
}

bool kaWinding::PointInside(const kaVec3 &normal, const kaVec3 &point, const float epsilon) const {
	for (int i = 0; i < numPoints; i++) {
		const kaVec3 &p1 = points[i].ToVec3();
		const kaVec3 &p2 = points[NextPoint(i, numPoints)].ToVec3();
		// Points into the loop and keeps the length of the edge, so with a unit normal the value
		// tested is distance times edge length: epsilon 1 on an edge 10 long lets a point be 0.1
		// outside.
		const kaVec3 edgeNormal = (p2 - p1).Cross(normal);
		if ((point - p1) * edgeNormal < -epsilon) {
			return false;
		}
	}
	return true;
}

bool kaWinding::LineIntersection(const kaPlane &windingPlane, const kaVec3 &start, const kaVec3 &end,
	bool backFaceCull) const {
	// Segments with both ends strictly on one side are out. An end exactly on the plane still
	// counts as reaching it.
	const float front = windingPlane.Distance(start);
	const float back = windingPlane.Distance(end);
	if (front < 0.0f && back < 0.0f) {
		return false;
	}
	if (backFaceCull && front < 0.0f) {
		return false;
	}
	if (front > 0.0f && back > 0.0f) {
		return false;
	}
	// A segment nearly parallel to the plane would divide by almost nothing, so its end is taken
	// instead. With front = 3 and back = -1 the hit is 3 / 4 of the way to end.
	const kaVec3 mid = kaMath::Fabs(front - back) < 0.0001f ? end : start + (end - start) * (front / (front - back));
	for (int i = 0; i < numPoints; i++) {
		const kaVec3 &p1 = points[i].ToVec3();
		const kaVec3 &p2 = points[NextPoint(i, numPoints)].ToVec3();
		const kaVec3 edgeNormal = (p2 - p1).Cross(windingPlane.Normal());
		if ((mid - p1) * edgeNormal < 0.0f) {
			return false;
		}
	}
	return true;
}

// Tests the whole line through start, so a winding behind start gives true with a negative scale.
// The hit point is start + dir * scale, with scale counted in lengths of dir.
bool kaWinding::RayIntersection(const kaPlane &windingPlane, const kaVec3 &start, const kaVec3 &dir, float &scale,
	bool backFaceCull) const {
	scale = 0.0f;
	// the ray against each edge line: the side of the permuted inner product
	bool firstSide = false;
	for (int i = 0; i < numPoints; i++) {
		const kaVec3 &p1 = points[i].ToVec3();
		const kaVec3 &p2 = points[NextPoint(i, numPoints)].ToVec3();
		// The sign tells on which side of the edge the line passes. It goes through a convex loop
		// when the sign is the same for every edge, which needs no hit point or division.
		const bool side = dir * (p2 - start).Cross(p1 - start) > 0.0f;
		if (i == 0) {
			firstSide = side;
		} else if (side != firstSide) {
			return false;
		}
	}
	if (backFaceCull && !firstSide) {
		return false;
	}
	const float d = windingPlane.Normal() * dir;
	// A line parallel to the plane has no single hit point, so scale keeps its 0 and the division
	// is avoided.
	if (d == 0.0f) {
		return true;
	}
	// For the plane z = 0, a start at height 5 and dir (0, 0, -1), this is -5 / -1 = 5.
	scale = -(windingPlane.Normal() * start + windingPlane.d) / d;
	return true;
}

// The cross product's length is the area of the parallelogram on the two sides, twice the
// triangle. Point order does not matter, and points on one line give 0.
float kaWinding::TriangleArea(const kaVec3 &a, const kaVec3 &b, const kaVec3 &c) {
	return 0.5f * (b - a).Cross(c - a).Length();
}
