/*
 * Checks oriented boxes against slower double-precision calculations on their corners, face planes
 * and separating gap. Random boxes come from generators with fixed seeds, and most loops print the
 * trial number on failure, so a failing case can be found again. Where float rounding could tip a
 * yes or no answer, the case is skipped or given a small tolerance. The silhouette table is
 * instead checked in full, against edges derived from the corner numbering.
 */
#include "kalib/bv/Box.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <utility>

#include <gtest/gtest.h>

#include "Reference.h"

namespace {

// The comma expression runs kaMath::Init() while globals are initialised, before main starts the
// tests, and stores true.
const bool mathReady = (kaMath::Init(), true);

kaBox Cleared() {
	kaBox b;
	b.Clear();
	return b;
}

// Whether p lies in the box, with a tolerance in length units; a box whose axes
// are not orthonormal holds nothing.
bool Holds(const kaBox &box, const kaVec3 &p, double tolerance) {
	// The axes are checked first because the projections below are lengths only along unit axes: a
	// zero axis would project every point to 0 and so accept it. Pairing i with (i + 1) % 3 covers
	// all three pairs.
	const kaMat3 &axis = box.GetAxis();
	for (int i = 0; i < 3; i++) {
		if (std::fabs(ref::V(axis[i]) * ref::V(axis[i]) - 1) > 1e-4 ||
			std::fabs(ref::V(axis[i]) * ref::V(axis[(i + 1) % 3])) > 1e-4) {
			return false;
		}
	}
	const ref::V d = ref::V(p) - ref::V(box.GetCenter());
	for (int i = 0; i < 3; i++) {
		if (std::fabs(d * ref::V(box.GetAxis()[i])) > box.GetExtents()[i] + tolerance) {
			return false;
		}
	}
	return true;
}

// Exact comparison, for results that must be taken over unchanged; a box describing the same
// volume with reordered axes counts as different.
bool SameBox(const kaBox &a, const kaBox &b) {
	return a.GetCenter() == b.GetCenter() && a.GetExtents() == b.GetExtents() && a.GetAxis() == b.GetAxis();
}

// Half sizes start at 0.1, so a random box is never flat; with spread 40 they reach up to 20.
kaBox RandomBox(std::mt19937 &random, float spread) {
	std::uniform_real_distribution<float> coord(-spread, spread), size(0.1f, spread * 0.5f);
	return kaBox(kaVec3(coord(random), coord(random), coord(random)), kaVec3(size(random), size(random), size(random)),
		ref::RandomAxis(random));
}

TEST(Box, CornerOrderAndConstructors) {
	const kaBox box(kaBounds(kaVec3(-1, -2, -3), kaVec3(1, 2, 3)));
	kaVec3 corners[8];
	box.ToPoints(corners);
	const int signs[8][3] = { { -1, -1, -1 }, { 1, -1, -1 }, { 1, 1, -1 }, { -1, 1, -1 },
		{ -1, -1, 1 }, { 1, -1, 1 }, { 1, 1, 1 }, { -1, 1, 1 } };
	for (int i = 0; i < 8; i++) {
		EXPECT_EQ(corners[i], kaVec3(signs[i][0] * 1.0f, signs[i][1] * 2.0f, signs[i][2] * 3.0f)) << i;
	}
	// bounds placed in a turned frame
	const kaMat3 axis(kaVec3(0, 1, 0), kaVec3(-1, 0, 0), kaVec3(0, 0, 1));
	// The bounds' centre (3, 1, 1) is carried along the rows of axis: (10, 0, 0) + 3 * (0, 1, 0) +
	// 1 * (-1, 0, 0) + 1 * (0, 0, 1) = (9, 3, 1).
	const kaBox placed(kaBounds(kaVec3(2, 0, 0), kaVec3(4, 2, 2)), kaVec3(10, 0, 0), axis);
	EXPECT_EQ(placed.GetCenter(), kaVec3(9, 3, 1));
	EXPECT_EQ(placed.GetExtents(), kaVec3(1, 1, 1));
	EXPECT_TRUE(SameBox(box_zero, kaBox(vec3_origin, vec3_origin, mat3_identity)));
	EXPECT_TRUE(Cleared().IsCleared());
	EXPECT_FALSE(box_zero.IsCleared());

	// the sweeps are not built for boxes: nothing changes
	kaBox b = placed;
	const kaRotation rotation(kaVec3(1, 2, 3), kaVec3(0, 0, 1), 45);
	b.FromPointTranslation(kaVec3(1, 1, 1), kaVec3(5, 0, 0));
	b.FromBoxTranslation(box, kaVec3(5, 0, 0));
	b.FromPointRotation(kaVec3(1, 1, 1), rotation);
	b.FromBoxRotation(box, rotation);
	// A byte comparison is stricter than SameBox: even a 0 that became -0 would show.
	EXPECT_EQ(std::memcmp(&b, &placed, sizeof(b)), 0);
}

TEST(Box, AddPoint) {
	kaBox b = Cleared();
	EXPECT_TRUE(b.AddPoint(kaVec3(1, 2, 3)));
	EXPECT_TRUE(SameBox(b, kaBox(kaVec3(1, 2, 3), vec3_origin, mat3_identity)));

	// a second point: a flat box whose first axis runs from the first to the second
	EXPECT_TRUE(b.AddPoint(kaVec3(1, 2, 7)));
	// The points are 4 apart along z, so the centre lies at z = 5 and the half size 2 falls on the
	// first axis.
	EXPECT_TRUE(b.GetAxis()[0].Compare(kaVec3(0, 0, 1), 1e-6f));
	EXPECT_TRUE(b.GetCenter().Compare(kaVec3(1, 2, 5), 1e-5f));
	EXPECT_NEAR(b.GetExtents()[0], 2.0f, 1e-5f);
	EXPECT_NEAR(b.GetExtents()[1], 0.0f, 1e-6f);
	EXPECT_NEAR(b.GetExtents()[2], 0.0f, 1e-6f);

	// a point inside changes nothing
	const kaBox cube(kaVec3(0, 0, 0), kaVec3(1, 1, 1), mat3_identity);
	kaBox c = cube;
	// This point lies on two faces of the cube, so the boundary counts as inside.
	EXPECT_FALSE(c.AddPoint(kaVec3(1, -1, 0.5f)));
	EXPECT_TRUE(SameBox(c, cube));

	// every point added stays inside, whichever frame wins
	std::mt19937 random(3);
	std::uniform_real_distribution<float> coord(-50, 50);
	for (int trial = 0; trial < 200; trial++) {
		kaBox grown = Cleared();
		kaVec3 points[12];
		for (kaVec3 &p : points) {
			p.Set(coord(random), coord(random), coord(random) * 0.2f);
			grown.AddPoint(p);
		}
		// All points are tested again after the last one is added, since a later point may change
		// the frame and must not push out an earlier one.
		for (const kaVec3 &p : points) {
			ASSERT_TRUE(Holds(grown, p, 1e-3)) << trial;
		}
	}
}

TEST(Box, AddBox) {
	const kaBox big(kaVec3(0, 0, 0), kaVec3(10, 10, 10), mat3_identity);
	const kaBox small(kaVec3(1, 1, 1), kaVec3(1, 2, 3), kaRotation(vec3_origin, kaVec3(0, 0, 1), 30).ToMat3());
	kaBox b = big;
	// The small box reaches at most 1 + sqrt(14), about 4.7, from the origin on each axis, well
	// within 10. AddBox returns false when the box did not have to grow.
	EXPECT_FALSE(b.AddBox(small));
	EXPECT_TRUE(SameBox(b, big));
	EXPECT_FALSE(b.AddBox(Cleared()));
	EXPECT_TRUE(SameBox(b, big));
	b = small;
	EXPECT_TRUE(b.AddBox(big));
	// When the added box holds the whole receiver, its frame is taken over too, not just its
	// volume.
	EXPECT_TRUE(SameBox(b, big));
	b = Cleared();
	EXPECT_TRUE(b.AddBox(small));
	EXPECT_TRUE(SameBox(b, small));

	// the union holds both boxes; two boxes about one centre (no line between the
	// centres to build a frame on) give a solid box, not a flat one
	std::mt19937 random(5);
	for (int trial = 0; trial < 2000; trial++) {
		kaBox a = RandomBox(random, 40);
		kaBox other = RandomBox(random, 40);
		if (trial % 4 == 0) {
			other.SetCenter(a.GetCenter());
		}
		kaBox sum = a;
		sum.AddBox(other);
		kaVec3 corners[16];
		a.ToPoints(corners);
		other.ToPoints(corners + 8);
		for (const kaVec3 &p : corners) {
			ASSERT_TRUE(Holds(sum, p, 1e-3)) << trial;
		}
	}
}

TEST(Box, PlaneTests) {
	std::mt19937 random(7);
	for (int trial = 0; trial < 5000; trial++) {
		const kaBox box = RandomBox(random, 20);
		const kaVec3 n = ref::RandomDirection(random);
		const kaPlane plane(n, std::uniform_real_distribution<float>(-30, 30)(random));
		kaVec3 corners[8];
		box.ToPoints(corners);
		// Signed distance is linear, so its extremes over a box lie at corners. The expected
		// distance is that of the nearest corner, negative behind the plane, or 0 when the plane
		// cuts the box.
		double lo = 1e300, hi = -1e300;
		for (const kaVec3 &c : corners) {
			const double d = ref::V(n) * ref::V(c) + plane.d;
			lo = std::min(lo, d);
			hi = std::max(hi, d);
		}
		const double expected = lo > 0 ? lo : hi < 0 ? hi : 0;
		EXPECT_NEAR(box.PlaneDistance(plane), expected, 1e-3) << trial;
		const int side = box.PlaneSide(plane, 0.5f);
		// The side is tested with an epsilon of 0.5. Values within 0.001 of that limit, such as lo
		// = 0.5005, match no branch and are not judged.
		if (lo > 0.501) {
			EXPECT_EQ(side, SIDE_FRONT) << trial;
		} else if (hi < -0.501) {
			EXPECT_EQ(side, SIDE_BACK) << trial;
		} else if (lo < 0.499 && hi > -0.499) {
			EXPECT_EQ(side, SIDE_CROSS) << trial;
		}
	}
}

TEST(Box, IntersectsBoxAgainstSeparatingAxes) {
	// face to face at exactly the sum of the half sizes
	const kaBox a(kaVec3(0, 0, 0), kaVec3(1, 1, 1), mat3_identity);
	// The centres are 3 apart and the half sizes add up to 1 + 2 = 3, so mere touching counts as
	// an intersection.
	EXPECT_TRUE(a.IntersectsBox(kaBox(kaVec3(3, 0, 0), kaVec3(2, 1, 1), mat3_identity)));
	EXPECT_FALSE(a.IntersectsBox(kaBox(kaVec3(3.001f, 0, 0), kaVec3(2, 1, 1), mat3_identity)));

	std::mt19937 random(9);
	int decided = 0;
	for (int trial = 0; trial < 20000 / ref::kCaseDivisor; trial++) {
		const kaBox b1 = RandomBox(random, 10);
		const kaBox b2 = RandomBox(random, 10);
		const double gap = ref::Separation(ref::BoxShape(b1), ref::BoxShape(b2));
		if (std::fabs(gap) < 1e-3) {
			continue;
		}
		decided++;
		// A negative gap means overlap. Both call orders are checked because the answer must not
		// depend on which box is the receiver.
		ASSERT_EQ(b1.IntersectsBox(b2), gap < 0) << trial << " gap " << gap;
		ASSERT_EQ(b2.IntersectsBox(b1), gap < 0) << trial << " gap " << gap;
	}
	// Keeps the skip above from hollowing out the test: about 95 percent of the cases must really
	// be compared.
	EXPECT_GT(decided, 19000 / ref::kCaseDivisor);
}

TEST(Box, SegmentsAndRays) {
	const kaBox cube(kaVec3(0, 0, 0), kaVec3(1, 1, 1), mat3_identity);
	float s1, s2;
	// parallel to the x slab with the start outside it
	EXPECT_FALSE(cube.RayIntersection(kaVec3(2, 0, 0), kaVec3(0, 1, 0), s1, s2));
	EXPECT_EQ(s1, -kaMath::INFINITY);
	EXPECT_TRUE(cube.RayIntersection(kaVec3(0.5f, 0, 0), kaVec3(0, 2, 0), s1, s2));
	// Scales count in multiples of the direction, not in length: with direction (0, 2, 0) the face
	// at y = -1 is reached at -0.5.
	EXPECT_FLOAT_EQ(s1, -0.5f);
	EXPECT_FLOAT_EQ(s2, 0.5f);

	std::mt19937 random(13);
	std::uniform_real_distribution<float> coord(-15, 15);
	for (int trial = 0; trial < 20000 / ref::kCaseDivisor; trial++) {
		const kaBox box = RandomBox(random, 8);
		const kaVec3 start(coord(random), coord(random), coord(random));
		const kaVec3 end(coord(random), coord(random), coord(random));
		// Each axis gives two half-spaces, n * p <= c + extent and -n * p <= -c + extent; for a
		// unit cube at the origin these are x <= 1 and -x <= 1.
		std::vector<ref::HalfSpace> slabs;
		for (int i = 0; i < 3; i++) {
			const ref::V n(box.GetAxis()[i]);
			const double c = n * ref::V(box.GetCenter());
			slabs.push_back({ n, c + box.GetExtents()[i] });
			slabs.push_back({ n * -1.0, -c + box.GetExtents()[i] });
		}
		double t0, t1;
		// A hit must survive a margin of 1e-3 and a miss one of -1e-3; a segment that only grazes
		// the box passes neither and is not judged.
		const bool robustHit = ref::ClipSegment(slabs, start, end, 1e-3, t0, t1);
		const bool robustMiss = !ref::ClipSegment(slabs, start, end, -1e-3, t0, t1);
		if (robustHit || robustMiss) {
			ASSERT_EQ(box.LineIntersection(start, end), robustHit) << trial;
		}

		// the line through both points: entry and exit fractions
		const kaVec3 dir = end - start;
		// The line is stood in for by a segment from start - 1e4 * dir to start + 1e4 * dir. A
		// fraction t on it maps to the scale (t - 0.5) * 2e4, so t = 0.50005 is scale 1.
		const ref::V far = ref::V(start) + ref::V(dir) * 1e4;
		const ref::V near = ref::V(start) - ref::V(dir) * 1e4;
		const bool lineHit = ref::ClipSegment(slabs, near, far, 1e-3, t0, t1);
		const bool lineMiss = !ref::ClipSegment(slabs, near, far, -1e-3, t0, t1);
		if (lineHit) {
			ASSERT_TRUE(box.RayIntersection(start, dir, s1, s2)) << trial;
			// The calls above wrote t0 and t1 for boxes with a margin, so the true box is clipped
			// again. Dividing 1e-3 by the length of dir turns a length tolerance into one on the
			// scale.
			ref::ClipSegment(slabs, near, far, 0, t0, t1);
			const double length = ref::V(dir).Length();
			EXPECT_NEAR(s1, (t0 - 0.5) * 2e4, 1e-3 / length + 1e-4 * std::fabs(s1)) << trial;
			EXPECT_NEAR(s2, (t1 - 0.5) * 2e4, 1e-3 / length + 1e-4 * std::fabs(s2)) << trial;
		} else if (lineMiss) {
			ASSERT_FALSE(box.RayIntersection(start, dir, s1, s2)) << trial;
		}
	}
}

TEST(Box, FromPoints) {
	// points along a long thin slab: the principal axis comes last
	std::mt19937 random(17);
	std::uniform_real_distribution<float> along(-40, 40), across(-2, 2);
	const kaMat3 frame = ref::RandomAxis(random);
	std::vector<kaVec3> points;
	for (int i = 0; i < 200; i++) {
		// The spread is up to 40 along frame[0], 2 along frame[1] and 0.2 along frame[2], which
		// gives three clearly different principal directions.
		points.push_back(kaVec3(5, -3, 8) + along(random) * frame[0] + across(random) * frame[1] +
			0.1f * across(random) * frame[2]);
	}
	kaBox box;
	box.FromPoints(points.data(), int(points.size()));
	for (const kaVec3 &p : points) {
		ASSERT_TRUE(Holds(box, p, 1e-3));
	}
	// fabs because an axis may point either way along its direction.
	EXPECT_GT(std::fabs(box.GetAxis()[2] * frame[0]), 0.999f);
	EXPECT_GT(std::fabs(box.GetAxis()[0] * frame[2]), 0.99f);
	for (int i = 0; i < 3; i++) {
		EXPECT_NEAR(box.GetAxis()[i].Length(), 1.0f, 1e-5f);
		EXPECT_NEAR(box.GetAxis()[i] * box.GetAxis()[(i + 1) % 3], 0.0f, 1e-5f);
	}

	// a single point and an axis-aligned set
	box.FromPoints(&points[0], 1);
	EXPECT_TRUE(box.GetCenter().Compare(points[0], 1e-4f));
	EXPECT_TRUE(box.GetExtents().Compare(vec3_origin, 1e-4f));
	const kaVec3 grid[] = { { 0, 0, 0 }, { 4, 0, 0 }, { 0, 2, 0 }, { 4, 2, 0 }, { 0, 0, 1 }, { 4, 0, 1 },
		{ 0, 2, 1 }, { 4, 2, 1 } };
	box.FromPoints(grid, 8);
	EXPECT_TRUE(box.GetCenter().Compare(kaVec3(2, 1, 0.5f), 1e-5f));
	kaVec3 sorted = box.GetExtents();
	// Nothing is sorted here: FromPoints itself must order the axes from shortest to longest, so
	// the 4 by 2 by 1 grid gives half sizes 0.5, 1, 2.
	EXPECT_TRUE(sorted.Compare(kaVec3(0.5f, 1, 2), 1e-5f)) << sorted.x << " " << sorted.y << " " << sorted.z;
}

// The table's outlines against the box's edges: for every mask of faces a view
// point can lie beyond, the loop is made of box edges, and its edges are exactly
// those between a face seen and a face not seen.
TEST(Box, SilhouetteTable) {
	// the faces at each corner: bit 2i for the -axis[i] face, 2i + 1 for +axis[i]
	auto cornerFaces = [](int corner) {
		// Corners 0 to 3 run round a face, so x is the xor of the two low bits. Corner 2 has x =
		// 1, y = 1, z = 0 and gives 2 | 8 | 16 = 26, the +x, +y and -z faces.
		const int sx = ((corner ^ (corner >> 1)) & 1), sy = (corner >> 1) & 1, sz = corner >> 2;
		return (1 << sx) | (4 << sy) | (16 << sz);
	};
	for (int mask = 1; mask < 64; mask++) {
		// No point can lie beyond two opposite faces, so a mask with both bits of a pair is
		// invalid and its row must have count 0.
		const bool valid = (mask & 3) != 3 && (mask & 12) != 12 && (mask & 48) != 48;
		const int *row = boxPlaneBitsSilVerts[mask];
		if (!valid) {
			EXPECT_EQ(row[0], 0) << mask;
			continue;
		}
		std::set<std::pair<int, int>> expected, loop;
		for (int a = 0; a < 8; a++) {
			for (int b = a + 1; b < 8; b++) {
				const int shared = cornerFaces(a) & cornerFaces(b);
				// shared & (shared - 1) drops the lowest set bit. Corners 1 and 2 share 22 & 26 =
				// 18, two faces, hence an edge; corners 0 and 2 share only 16, a face diagonal.
				if ((shared & (shared - 1)) == 0) {
					continue;	// not an edge: fewer than two faces in common
				}
				const int seen = shared & mask;
				if (seen != 0 && seen != shared) {
					expected.insert({ a, b });
				}
			}
		}
		// A row holds its count, then the corner indices; the modulo closes the loop. Storing the
		// smaller index first makes the comparison independent of winding and starting corner.
		for (int k = 0; k < row[0]; k++) {
			const int a = row[1 + k], b = row[1 + (k + 1) % row[0]];
			loop.insert({ std::min(a, b), std::max(a, b) });
		}
		EXPECT_EQ(loop, expected) << mask;
	}

	const kaBox cube(kaVec3(0, 0, 0), kaVec3(1, 1, 1), mat3_identity);
	kaVec3 corners[8], sil[6];
	cube.ToPoints(corners);
	// in front of the -x face only
	ASSERT_EQ(cube.GetProjectionSilhouetteVerts(kaVec3(-5, 0, 0), sil), 4);
	const int face[] = { 7, 4, 0, 3 };
	for (int k = 0; k < 4; k++) {
		EXPECT_EQ(sil[k], corners[face[k]]) << k;
	}
	// From inside the box no face is seen, so there is no outline.
	EXPECT_EQ(cube.GetProjectionSilhouetteVerts(kaVec3(0.5f, 0, 0), sil), 0);
	// Seeing two faces or three both give six corners, the most sil has to hold.
	EXPECT_EQ(cube.GetProjectionSilhouetteVerts(kaVec3(-5, 5, 0), sil), 6);
	ASSERT_EQ(cube.GetParallelProjectionSilhouetteVerts(kaVec3(0, 0, 1), sil), 4);
	for (int k = 0; k < 4; k++) {
		EXPECT_EQ(sil[k], corners[k]) << k;
	}
	EXPECT_EQ(cube.GetParallelProjectionSilhouetteVerts(kaVec3(0.3f, -0.5f, 0.8f), sil), 6);
	EXPECT_EQ(cube.GetParallelProjectionSilhouetteVerts(kaVec3(0.6f, 0.8f, 0), sil), 6);
	EXPECT_EQ(cube.GetParallelProjectionSilhouetteVerts(vec3_origin, sil), 0);
}

TEST(Box, AxisProjection) {
	std::mt19937 random(19);
	const kaBox box = RandomBox(random, 10);
	const kaMat3 ax = ref::RandomAxis(random);
	kaBounds bounds;
	box.AxisProjection(ax, bounds);
	kaVec3 corners[8];
	box.ToPoints(corners);
	for (int i = 0; i < 3; i++) {
		double lo = 1e300, hi = -1e300;
		for (const kaVec3 &c : corners) {
			lo = std::min(lo, ref::V(c) * ref::V(ax[i]));
			hi = std::max(hi, ref::V(c) * ref::V(ax[i]));
		}
		// Each result is the range of the corners' dot products with ax[i], measured from the
		// world origin rather than the box centre.
		EXPECT_NEAR(bounds[0][i], lo, 1e-4);
		EXPECT_NEAR(bounds[1][i], hi, 1e-4);
	}
}

}  // namespace
