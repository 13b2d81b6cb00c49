#include "kalib/geometry/Winding2D.h"

#include <cstdint>
#include <cstring>

#include "kalib/Lib.h"
#include "kalib/geometry/PointSides.h"
#include "kalib/math/Bits.h"
#include "kalib/math/Lanes.h"
#include "kalib/services/Common.h"

namespace {

// Room for a full winding with the extra entry that repeats the first point, and
// for a clipped list of numPoints + 4 points.
const int SCRATCH_POINTS = MAX_POINTS_ON_WINDING_2D + 4;

inline float LineDistance(const kaVec3 &line, const kaVec2 &p) {
	return line.x * p.x + line.y * p.y + line.z;
}

// The points in front of the ray's line (a side value above 0.1) and those
// behind it (below -0.1, or not a number), a bit a point; the rest lie on it.
// Four points' sides at once in the compiler's generic vectors: the same
// subtractions, products and comparisons in the same order as one point's,
// so every lane's side is the bit that point alone gets.
void RaySides(const kaVec2 *points, int numPoints, const kaVec2 &start, const kaVec2 &dir, uint32_t &fronts,
	uint32_t &backs) {
	static_assert(sizeof(kaVec2) == 2 * sizeof(float), "points packed x, y");
	uint32_t f = 0;
	uint32_t b = 0;
	int i = 0;
	const laneFloat_t sx = kaLanes::Splat(start.x), sy = kaLanes::Splat(start.y);
	const laneFloat_t dx = kaLanes::Splat(dir.x), dy = kaLanes::Splat(dir.y);
	const laneFloat_t front = kaLanes::Splat(0.1f), back = kaLanes::Splat(-0.1f);
	// a lane's front bit in the low half of a word, its back bit in the high
	const laneInt_t frontBits = {1, 2, 4, 8};
	const laneInt_t backBits = {1 << 16, 2 << 16, 4 << 16, 8 << 16};
	for (; i + 4 <= numPoints; i += 4) {
		laneFloat_t lo, hi;
		memcpy(&lo, &points[i], sizeof(lo));
		memcpy(&hi, &points[i + 2], sizeof(hi));
		const laneFloat_t xs = KA_LANE_SHUFFLE(lo, hi, 0, 2, 4, 6);
		const laneFloat_t ys = KA_LANE_SHUFFLE(lo, hi, 1, 3, 5, 7);
		const laneFloat_t e = dx * (ys - sy) - dy * (xs - sx);
		laneInt_t bits = ((e > front) & frontBits) | (~(e >= back) & backBits);
		bits |= KA_LANE_SHUFFLE(bits, bits, 2, 3, 0, 1);
		bits |= KA_LANE_SHUFFLE(bits, bits, 1, 0, 3, 2);
		const uint32_t word = uint32_t(bits[0]);
		f |= (word & 0xFu) << i;
		b |= (word >> 16) << i;
	}
	for (; i < numPoints; i++) {
		const float e = dir.x * (points[i].y - start.y) - dir.y * (points[i].x - start.x);
		f |= uint32_t(e > 0.1f) << i;
		b |= uint32_t(!(e >= -0.1f)) << i;
	}
	fronts = f;
	backs = b;
}

// The extra axis-aligned line a corner between two consecutive edge lines needs
// when their normals turn across the x or the y axis.
bool GetAxialBevel(const kaVec3 &plane1, const kaVec3 &plane2, const kaVec2 &point, kaVec3 &bevel) {
	if (kaMath::SignBitSet(plane1.x) != kaMath::SignBitSet(plane2.x)) {
		if (kaMath::Fabs(plane1.x) > 0.1f && kaMath::Fabs(plane2.x) > 0.1f) {
			bevel.x = 0.0f;
			bevel.y = kaMath::SignBitSet(plane1.y) ? -1.0f : 1.0f;
			bevel.z = -(point.x * bevel.x + point.y * bevel.y);
			return true;
		}
	}
	if (kaMath::SignBitSet(plane1.y) != kaMath::SignBitSet(plane2.y)) {
		if (kaMath::Fabs(plane1.y) > 0.1f && kaMath::Fabs(plane2.y) > 0.1f) {
			bevel.x = kaMath::SignBitSet(plane1.x) ? -1.0f : 1.0f;
			bevel.y = 0.0f;
			bevel.z = -(point.x * bevel.x + point.y * bevel.y);
			return true;
		}
	}
	return false;
}

// The point where the segment from p1 to p2 crosses the line, at the fraction of
// the way from p1; coordinates along an axial normal are set exactly.
kaVec2 CrossingPoint(const kaVec3 &plane, const kaVec2 &p1, const kaVec2 &p2, float fraction) {
	kaVec2 mid;
	for (int j = 0; j < 2; j++) {
		if (plane[j] == 1.0f) {
			mid[j] = -plane.z;
		} else if (plane[j] == -1.0f) {
			mid[j] = plane.z;
		} else {
			mid[j] = p1[j] + fraction * (p2[j] - p1[j]);
		}
	}
	return mid;
}

// The sides of the points against a line, with an extra entry repeating the first.
struct LineSides {
	float dists[SCRATCH_POINTS];
	int sides[SCRATCH_POINTS];
	int counts[3];
};

void ClassifyPoints(const kaVec2 *points, int numPoints, const kaVec3 &plane, float epsilon, LineSides &out) {
	out.counts[SIDE_FRONT] = out.counts[SIDE_BACK] = out.counts[SIDE_ON] = 0;
	for (int i = 0; i < numPoints; i++) {
		const float d = LineDistance(plane, points[i]);
		const int side = d > epsilon ? SIDE_FRONT : (d >= -epsilon ? SIDE_ON : SIDE_BACK);
		out.dists[i] = d;
		out.sides[i] = side;
		out.counts[side]++;
	}
	out.dists[numPoints] = out.dists[0];
	out.sides[numPoints] = out.sides[0];
}

// The two edges where the sides change onto a side that is not on the line: their
// numbers and lines. False when there are fewer than two.
bool CrossingEdges(const kaVec2 *points, int numPoints, const int *sides, int edgeNums[2], kaVec3 lines[2]) {
	int numEdges = 0;
	for (int j = 1; j <= numPoints && numEdges < 2; j++) {
		if (sides[j - 1] != sides[j] && sides[j] != SIDE_ON) {
			edgeNums[numEdges] = j - 1;
			lines[numEdges] = kaWinding2D::Line2DFromPoints(points[j - 1], points[j % numPoints], false);
			numEdges++;
		}
	}
	return numEdges == 2;
}

}  // namespace

void kaWinding2D::ExpandForAxialBox(const kaVec2 bounds[2]) {
	if (!numPoints) {
		return;
	}
	kaVec3 planes[MAX_POINTS_ON_WINDING_2D];
	kaVec3 bevel;
	int numPlanes = 0;
	for (int i = 0; i < numPoints; i++) {
		const kaVec2 &p1 = points[i];
		const kaVec2 &p2 = points[(i + 1) % numPoints];
		if ((p2 - p1).LengthSqr() < 0.01f) {
			continue;
		}
		const kaVec3 plane = Line2DFromPoints(p1, p2, true);
		if (numPlanes && GetAxialBevel(planes[numPlanes - 1], plane, p1, bevel)) {
			assert(numPlanes < MAX_POINTS_ON_WINDING_2D);
			planes[numPlanes++] = bevel;
		}
		assert(numPlanes < MAX_POINTS_ON_WINDING_2D);
		planes[numPlanes++] = plane;
	}
	if (!numPlanes) {
		return;
	}
	if (GetAxialBevel(planes[numPlanes - 1], planes[0], points[0], bevel)) {
		assert(numPlanes < MAX_POINTS_ON_WINDING_2D);
		planes[numPlanes++] = bevel;
	}

	// move each line out to the box corner that touches it first
	for (int i = 0; i < numPlanes; i++) {
		kaVec3 &plane = planes[i];
		const float bx = kaMath::SignBitSet(plane.x) ? bounds[1].x : bounds[0].x;
		const float by = kaMath::SignBitSet(plane.y) ? bounds[1].y : bounds[0].y;
		plane.z += plane.x * bx + plane.y * by;
	}

	// the new corners where consecutive lines meet; nearly parallel ones give none
	numPoints = 0;
	for (int i = 0; i < numPlanes; i++) {
		const kaVec3 &u = planes[(i + numPlanes - 1) % numPlanes];
		const kaVec3 &w = planes[i];
		const float uu = u.x * u.x + u.y * u.y;
		const float ww = w.x * w.x + w.y * w.y;
		const float uw = u.x * w.x + u.y * w.y;
		const float det = uu * ww - uw * uw;
		if (kaMath::Fabs(det) < 0.000001f) {
			continue;
		}
		const float fu = (uw * w.z - ww * u.z) / det;
		const float fw = (uw * u.z - uu * w.z) / det;
		points[numPoints++].Set(fu * u.x + fw * w.x, fu * u.y + fw * w.y);
	}
}

void kaWinding2D::Expand(float d) {
	kaVec2 edgeNormals[MAX_POINTS_ON_WINDING_2D];
	for (int i = 0; i < numPoints; i++) {
		const kaVec2 &p1 = points[i];
		const kaVec2 &p2 = points[(i + 1) % numPoints];
		kaVec2 normal(p1.y - p2.y, p2.x - p1.x);
		normal.Normalize();
		edgeNormals[i] = normal * d;
	}
	for (int i = 0; i < numPoints; i++) {
		points[i] += edgeNormals[i] + edgeNormals[(i + numPoints - 1) % numPoints];
	}
}

int kaWinding2D::Split(const kaVec3 &plane, float epsilon, kaWinding2D **front, kaWinding2D **back) const {
	LineSides c;
	ClassifyPoints(points, numPoints, plane, epsilon, c);
	*front = nullptr;
	*back = nullptr;
	if (!c.counts[SIDE_FRONT]) {
		*back = Copy();
		return SIDE_BACK;
	}
	if (!c.counts[SIDE_BACK]) {
		*front = Copy();
		return SIDE_FRONT;
	}

	kaWinding2D *f = new kaWinding2D;
	kaWinding2D *b = new kaWinding2D;
	// a piece that needs more room than the fixed array has refuses the split
	auto add = [](kaWinding2D *w, const kaVec2 &p) {
		if (w->numPoints >= MAX_POINTS_ON_WINDING_2D) {
			return false;
		}
		w->points[w->numPoints++] = p;
		return true;
	};
	bool fits = true;
	for (int i = 0; i < numPoints && fits; i++) {
		const kaVec2 &p1 = points[i];
		if (c.sides[i] == SIDE_ON) {
			fits = add(f, p1) && add(b, p1);
			continue;
		}
		fits = add(c.sides[i] == SIDE_FRONT ? f : b, p1);
		if (!fits || c.sides[i + 1] == SIDE_ON || c.sides[i + 1] == c.sides[i]) {
			continue;
		}
		// interpolated from the front end, so a shared edge splits the same both ways
		const kaVec2 &p2 = points[(i + 1) % numPoints];
		kaVec2 mid;
		if (c.sides[i] == SIDE_FRONT) {
			mid = CrossingPoint(plane, p1, p2, c.dists[i] / (c.dists[i] - c.dists[i + 1]));
		} else {
			mid = CrossingPoint(plane, p2, p1, c.dists[i + 1] / (c.dists[i + 1] - c.dists[i]));
		}
		fits = add(f, mid) && add(b, mid);
	}
	if (!fits) {
		delete f;
		delete b;
		return SIDE_ON;
	}
	*front = f;
	*back = b;
	return SIDE_CROSS;
}

kaWinding2D *kaWinding2D::Copy() const {
	return new kaWinding2D(*this);
}

kaWinding2D *kaWinding2D::Reverse() const {
	kaWinding2D *w = new kaWinding2D;
	for (int i = 0; i < numPoints; i++) {
		w->points[i] = points[numPoints - 1 - i];
	}
	w->numPoints = numPoints;
	return w;
}

bool kaWinding2D::ClipInPlace(const kaVec3 &plane, float epsilon, bool keepOn) {
	if (!numPoints) {
		return false;
	}
	LineSides c;
	ClassifyPoints(points, numPoints, plane, epsilon, c);
	if (keepOn && !c.counts[SIDE_FRONT] && !c.counts[SIDE_BACK]) {
		return true;
	}
	if (!c.counts[SIDE_FRONT]) {
		numPoints = 0;
		return false;
	}
	if (!c.counts[SIDE_BACK]) {
		return true;
	}

	const int maxpts = numPoints + 4;
	kaVec2 newPoints[SCRATCH_POINTS];
	int newNumPoints = 0;
	for (int i = 0; i < numPoints; i++) {
		if (newNumPoints >= maxpts) {
			return true;
		}
		const kaVec2 &p1 = points[i];
		if (c.sides[i] == SIDE_ON) {
			newPoints[newNumPoints++] = p1;
			continue;
		}
		if (c.sides[i] == SIDE_FRONT) {
			newPoints[newNumPoints++] = p1;
		}
		if (c.sides[i + 1] == SIDE_ON || c.sides[i + 1] == c.sides[i]) {
			continue;
		}
		if (newNumPoints >= maxpts) {
			return true;
		}
		const kaVec2 &p2 = points[(i + 1) % numPoints];
		newPoints[newNumPoints++] = CrossingPoint(plane, p1, p2, c.dists[i] / (c.dists[i] - c.dists[i + 1]));
	}
	if (newNumPoints >= MAX_POINTS_ON_WINDING_2D) {
		return true;
	}
	for (int i = 0; i < newNumPoints; i++) {
		points[i] = newPoints[i];
	}
	numPoints = newNumPoints;
	return true;
}

float kaWinding2D::GetArea() const {
	float total = 0.0f;
	for (int i = 2; i < numPoints; i++) {
		const kaVec2 d1 = points[i - 1] - points[0];
		const kaVec2 d2 = points[i] - points[0];
		total += d1.x * d2.y - d1.y * d2.x;
	}
	return total * 0.5f;
}

kaVec2 kaWinding2D::GetCenter() const {
	kaVec2 center(0.0f, 0.0f);
	for (int i = 0; i < numPoints; i++) {
		center += points[i];
	}
	return center * (1.0f / float(numPoints));
}

float kaWinding2D::GetRadius(const kaVec2 &center) const {
	float radius = 0.0f;
	for (int i = 0; i < numPoints; i++) {
		const float r = (points[i] - center).LengthSqr();
		if (r > radius) {
			radius = r;
		}
	}
	return kaMath::Sqrt(radius);
}

void kaWinding2D::GetBounds(kaVec2 bounds[2]) const {
	if (!numPoints) {
		bounds[0].Set(kaMath::INFINITY, kaMath::INFINITY);
		bounds[1].Set(-kaMath::INFINITY, -kaMath::INFINITY);
		return;
	}
	bounds[0] = bounds[1] = points[0];
	for (int i = 1; i < numPoints; i++) {
		for (int j = 0; j < 2; j++) {
			if (points[i][j] < bounds[0][j]) {
				bounds[0][j] = points[i][j];
			} else if (points[i][j] > bounds[1][j]) {
				bounds[1][j] = points[i][j];
			}
		}
	}
}

bool kaWinding2D::IsTiny() const {
	const float EDGE_LENGTH = 0.2f;
	int edges = 0;
	for (int i = 0; i < numPoints; i++) {
		const kaVec2 delta = points[(i + 1) % numPoints] - points[i];
		if (delta.Length() > EDGE_LENGTH) {
			if (++edges == 3) {
				return false;
			}
		}
	}
	return true;
}

bool kaWinding2D::IsHuge() const {
	for (int i = 0; i < numPoints; i++) {
		for (int j = 0; j < 2; j++) {
			if (kaMath::Fabs(points[i][j]) >= 131072.0f) {
				return true;
			}
		}
	}
	return false;
}

void kaWinding2D::Print() const {
	for (int i = 0; i < numPoints; i++) {
		kaLib::common->Printf("(%5.1f, %5.1f)\n", points[i].x, points[i].y);
	}
}

float kaWinding2D::PlaneDistance(const kaVec3 &plane) const {
	return PlaneDistanceOfPoints(numPoints, [&](int i) { return LineDistance(plane, points[i]); });
}

int kaWinding2D::PlaneSide(const kaVec3 &plane, float epsilon) const {
	return PlaneSideOfPoints(numPoints, epsilon, [&](int i) { return LineDistance(plane, points[i]); });
}

bool kaWinding2D::PointInside(const kaVec2 &point, float epsilon) const {
	for (int i = 0; i < numPoints; i++) {
		const kaVec3 line = Line2DFromPoints(points[i], points[i + 1 < numPoints ? i + 1 : 0], false);
		if (LineDistance(line, point) > epsilon) {
			return false;
		}
	}
	return true;
}

bool kaWinding2D::LineIntersection(const kaVec2 &start, const kaVec2 &end) const {
	if (!numPoints) {
		return false;
	}
	LineSides c;
	ClassifyPoints(points, numPoints, Line2DFromPoints(start, end, false), 0.1f, c);
	if (!c.counts[SIDE_FRONT] || !c.counts[SIDE_BACK]) {
		return false;
	}
	int edgeNums[2];
	kaVec3 lines[2];
	if (!CrossingEdges(points, numPoints, c.sides, edgeNums, lines)) {
		return false;
	}
	// both ends in front of the first crossing edge: the segment stays outside
	if (!kaMath::SignBitSet(LineDistance(lines[0], start)) && !kaMath::SignBitSet(LineDistance(lines[0], end))) {
		return false;
	}
	return kaMath::SignBitSet(LineDistance(lines[1], start)) || kaMath::SignBitSet(LineDistance(lines[1], end));
}

bool kaWinding2D::RayIntersection(const kaVec2 &start, const kaVec2 &dir, float &scale1, float &scale2, int *edgeNums) const {
	scale1 = scale2 = 0.0f;
	if (!numPoints) {
		return false;
	}
	// Which points lie in front of the ray's line and which behind, a bit a
	// point (the rest lie on it): four points' sides at a time and without a
	// branch, which no predictor guesses for points scattered about the
	// line. The avoidance asks this of every outline near a leg, and only
	// the lines of the two edges met are made.
	static_assert(MAX_POINTS_ON_WINDING_2D <= 32, "a bit a point");
	uint32_t fronts;
	uint32_t backs;
	RaySides(points, numPoints, start, dir, fronts, backs);
	if (!fronts || !backs) {
		return false;
	}
	// the edges whose end lies in front or behind where their start does not
	// (edge i runs from point i to the next), in rising order: the first two
	const int last = numPoints - 1;
	const uint32_t frontEnds = (fronts >> 1) | ((fronts & 1u) << last);
	const uint32_t backEnds = (backs >> 1) | ((backs & 1u) << last);
	uint32_t changes = (frontEnds & ~fronts) | (backEnds & ~backs);
	if (!(changes & (changes - 1))) {
		return false;
	}
	int localEdgeNums[2];
	localEdgeNums[0] = kaBits::LowestSetBit(changes);
	changes &= changes - 1;
	localEdgeNums[1] = kaBits::LowestSetBit(changes);
	float scales[2];
	for (int k = 0; k < 2; k++) {
		const int next = localEdgeNums[k] + 1 < numPoints ? localEdgeNums[k] + 1 : 0;
		const kaVec3 line = Line2DFromPoints(points[localEdgeNums[k]], points[next], false);
		const float d = line.x * dir.x + line.y * dir.y;
		if (d == 0.0f) {
			return false;
		}
		scales[k] = -LineDistance(line, start) / d;
	}
	// the nearer to start first, picked by index rather than behind a branch,
	// which for rays from all about an outline goes either way
	const int nearer = kaMath::Fabs(scales[0]) > kaMath::Fabs(scales[1]);
	scale1 = scales[nearer];
	scale2 = scales[1 - nearer];
	if (edgeNums) {
		const int e0 = localEdgeNums[nearer];
		const int e1 = localEdgeNums[1 - nearer];
		edgeNums[0] = e0;
		edgeNums[1] = e1;
	}
	return true;
}
