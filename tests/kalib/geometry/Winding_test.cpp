/*
 * Checks kaWinding and the fixed-capacity kaFixedWinding: building, copying, splitting, clipping,
 * merging, hulls, measures and queries. Small helpers build windings and turn them into plain
 * positions, which the tests compare with exact tables, with each other bit for bit, or with a
 * double-precision clipper that shares no code with the winding. Randomised tests use fixed seeds
 * and count the cases that got past their filters, so a filter that skips nearly everything fails
 * the test. Where a winding reports an error or prints, a ScopedServices object in the test
 * catches the text or turns the error into an exception.
 */
#include "kalib/geometry/Winding.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestServices.h"

namespace {

// Set during static initialisation, so kaMath::Init has run before the test runner calls a test.
// The comma operator drops the call's result and yields true.
const bool mathReady = (kaMath::Init(), true);

// Points go in by position only, so their texture coordinates s and t are 0.
kaWinding Make(std::initializer_list<kaVec3> verts) {
	kaWinding w;
	for (const kaVec3 &v : verts) {
		w.AddPoint(v);
	}
	return w;
}

// Side 10 in z = 0, wound so that GetPlane gives +z.
kaWinding Square(float x = 0, float y = 0, float size = 10) {
	return Make({ { x, y, 0 }, { x, y + size, 0 }, { x + size, y + size, 0 }, { x + size, y, 0 } });
}

// Drops s and t. Comparing two results with == is exact and depends on the order, so a winding
// with the same loop but another first point does not match.
std::vector<kaVec3> Positions(const kaWinding &w) {
	std::vector<kaVec3> out;
	for (int i = 0; i < w.GetNumPoints(); i++) {
		out.push_back(w[i].ToVec3());
	}
	return out;
}

// Stricter than ==: s and t count too, and 0 differs from -0.
bool SameBits(const kaVec5 &a, const kaVec5 &b) {
	return memcmp(&a, &b, sizeof(kaVec5)) == 0;
}

TEST(Winding, BaseForPlane) {
	const kaWinding w(kaVec3(0, 0, 1), 5.0f);
	ASSERT_EQ(w.GetNumPoints(), 4);
	// up (1, 0, 0) and right = up x normal = (0, -1, 0), both times 262144
	const float h = 262144.0f;
	// The corners in order are up - right, up + right, -up + right and -up - right, each added to
	// the plane's point (0, 0, 5). GetPlane below depends on this order for its sign.
	const std::vector<kaVec3> expected = { { h, h, 5 }, { h, -h, 5 }, { -h, -h, 5 }, { -h, h, 5 } };
	EXPECT_EQ(Positions(w), expected);
	EXPECT_EQ(w[0].s, 0.0f);
	kaPlane plane;
	w.GetPlane(plane);
	// The four-number plane holds a*x + b*y + c*z + d = 0, so a square at z = 5 has d = -5. The
	// form made from a normal and a distance, used below, takes +dist instead.
	EXPECT_EQ(plane, kaPlane(0, 0, 1, -5));

	// a slanted plane: the square lies on it and faces its way
	kaVec3 normal(1, 2, 3);
	normal.Normalize();
	const kaWinding slanted(kaPlane(normal, 40.0f));
	slanted.GetPlane(plane);
	EXPECT_TRUE(plane.Normal().Compare(normal, 1e-5f));
	// Corners lie up to several hundred thousand units out, where neighbouring floats are 1/32 or
	// more apart, so the distance can't come back as closely as the normal does.
	EXPECT_NEAR(plane.Dist(), 40.0f, 0.1f);
	// a base winding of a fixed winding uses its inline storage
	kaFixedWinding fixed(kaVec3(0, 0, 1), 5.0f);
	EXPECT_EQ(Positions(fixed), expected);
}

TEST(Winding, PlaneAndCentre) {
	const kaWinding w = Square();
	kaPlane plane;
	w.GetPlane(plane);
	EXPECT_EQ(plane, kaPlane(0, 0, 1, -0.0f));
	kaVec3 normal;
	float dist;
	Square(0, 0, 10).GetPlane(normal, dist);
	EXPECT_EQ(normal, kaVec3(0, 0, 1));
	EXPECT_EQ(dist, 0.0f);
	EXPECT_EQ(w.GetCenter(), kaVec3(5, 5, 0));
	// Two points span no plane. Both overloads then give a zero normal and distance rather than
	// leaving their outputs as they were.
	const kaWinding two = Make({ { 0, 0, 0 }, { 1, 0, 0 } });
	two.GetPlane(plane);
	EXPECT_EQ(plane, kaPlane(0, 0, 0, 0));
	two.GetPlane(normal, dist);
	EXPECT_EQ(normal, vec3_origin);
	EXPECT_EQ(dist, 0.0f);
}

TEST(Winding, CopiesAndReversal) {
	// An odd count, so that reversing in place has a middle point, index 2, that must stay put.
	// That point also carries a texture coordinate, which the copies must keep.
	kaWinding w = Make({ { 1, 0, 0 }, { 2, 0, 0 }, { 3, 0, 0 }, { 4, 0, 0 }, { 5, 0, 0 } });
	w[2].s = 7.0f;
	kaWinding *copy = w.Copy();
	kaWinding *reversed = w.Reverse();
	ASSERT_EQ(copy->GetNumPoints(), 5);
	ASSERT_EQ(reversed->GetNumPoints(), 5);
	for (int i = 0; i < 5; i++) {
		EXPECT_TRUE(SameBits((*copy)[i], w[i]));
		EXPECT_TRUE(SameBits((*reversed)[i], w[4 - i]));
	}
	w.ReverseSelf();
	for (int i = 0; i < 5; i++) {
		EXPECT_TRUE(SameBits(w[i], (*reversed)[i]));
	}
	delete copy;
	delete reversed;
	kaWinding empty;
	// Copying no points must work as well. The delete is valid whether Copy gives an empty winding
	// or null.
	delete empty.Copy();

	// after Clear the storage is gone and grows again
	w.Clear();
	EXPECT_EQ(w.GetNumPoints(), 0);
	w.AddPoint(kaVec3(9, 9, 9));
	EXPECT_EQ(w[0], kaVec5(9, 9, 9, 0, 0));
	// assignment and a fixed winding's copy keep the points
	kaFixedWinding fixed = Square();
	kaFixedWinding again(fixed);
	EXPECT_EQ(Positions(again), Positions(Square()));
	w = again;
	EXPECT_EQ(Positions(w), Positions(Square()));
}

TEST(Winding, SplitSides) {
	struct Case {
		kaPlane plane;
		int side;
		int frontPoints, backPoints;  // -1: no winding
	};
	// A crossing adds two points to each piece. For (0.6, 0.8, 0, -3) the corners' distances are
	// -3, 5, 11 and 3: three in front make 3 + 2 = 5 points, one behind makes 1 + 2 = 3. Turning
	// the plane round swaps the two counts.
	const Case cases[] = {
		{ kaPlane(0, 0, 1, 0), SIDE_FRONT, 4, -1 },    // on the plane, facing the same way
		{ kaPlane(0, 0, -1, 0), SIDE_BACK, -1, 4 },    // on the plane, facing the other way
		{ kaPlane(0, 0, 1, 5), SIDE_FRONT, 4, -1 },    // wholly in front
		{ kaPlane(1, 0, 0, 20), SIDE_FRONT, 4, -1 },
		{ kaPlane(1, 0, 0, -20), SIDE_BACK, -1, 4 },   // wholly behind
		{ kaPlane(1, 0, 0, -10), SIDE_BACK, -1, 4 },   // touching with an edge
		{ kaPlane(1, 0, 0, -5), SIDE_CROSS, 4, 4 },
		{ kaPlane(0.6f, 0.8f, 0, -3), SIDE_CROSS, 5, 3 },
		{ kaPlane(-0.6f, -0.8f, 0, 3), SIDE_CROSS, 3, 5 },
	};
	const kaWinding w = Square();
	for (const Case &c : cases) {
		// both outputs are written, the unused one with null
		kaWinding unset;
		// A local's address marks an output as not written. The ASSERT below must stay ahead of
		// the deletes, since it leaves the test before they could free that local.
		kaWinding *front = &unset, *back = &unset;
		EXPECT_EQ(w.Split(c.plane, 0.1f, &front, &back), c.side) << c.plane.ToString();
		ASSERT_TRUE(front != &unset && back != &unset);
		EXPECT_EQ(front ? front->GetNumPoints() : -1, c.frontPoints) << c.plane.ToString();
		EXPECT_EQ(back ? back->GetNumPoints() : -1, c.backPoints) << c.plane.ToString();
		delete front;
		delete back;
	}
}

TEST(Winding, AxialSplitsAreExact) {
	// a square with texture coordinates, cut by x = 3.3 and by -x = -3.3
	kaWinding w = Square();
	// s and t run from 0 to 1 across the square, so a crossing at x = 3.3 must have s = 0.33. This
	// shows that texture coordinates are interpolated along with the position.
	for (int i = 0; i < 4; i++) {
		w[i].s = w[i].x / 10.0f;
		w[i].t = w[i].y / 10.0f;
	}
	const float cut = 3.3f;
	// The same cut from both sides, so the exact coordinate must come out for a normal along +x
	// and along -x.
	for (const kaPlane &plane : { kaPlane(1, 0, 0, -cut), kaPlane(-1, 0, 0, cut) }) {
		kaWinding *front, *back;
		ASSERT_EQ(w.Split(plane, 0.1f, &front, &back), SIDE_CROSS);
		int crossings = 0;
		for (int i = 0; i < front->GetNumPoints(); i++) {
			const kaVec5 &p = (*front)[i];
			// Corners have x = 0 or 10, so any other x belongs to a crossing. The cut meets the
			// edges y = 10 and y = 0, hence two.
			if (p.x != 0 && p.x != 10) {
				// Exact on purpose: plain interpolation along the edge could land a rounding step
				// away from the plane.
				EXPECT_EQ(p.x, cut);
				EXPECT_NEAR(p.s, 0.33f, 1e-6f);
				crossings++;
			}
		}
		EXPECT_EQ(crossings, 2);
		delete front;
		delete back;

		kaWinding clipped = w;
		ASSERT_TRUE(clipped.ClipInPlace(plane, 0.1f, false));
		kaBounds bounds;
		clipped.GetBounds(bounds);
		// The part kept is x >= 3.3 for the +x plane, so the cut is the lower bound, and x <= 3.3
		// for the -x plane, where it is the upper one.
		EXPECT_EQ(plane.a > 0 ? bounds[0].x : bounds[1].x, cut);
	}
}

TEST(Winding, SharedEdgesSplitToIdenticalPoints) {
	std::mt19937 random(5);
	// Keeping the cut between 5 and 95 percent of the edge stops it from falling on an end of p-q.
	std::uniform_real_distribution<float> coord(-1000, 1000), unit(-1, 1), along(0.05f, 0.95f);
	int checked = 0;
	for (int n = 0; n < 2000; n++) {
		const kaVec3 p(coord(random), coord(random), coord(random)), q(coord(random), coord(random), coord(random));
		const kaVec3 r(coord(random), coord(random), coord(random)), s(coord(random), coord(random), coord(random));
		const kaWinding a = Make({ p, q, r });
		// Holds the shared edge as q-p, the opposite direction to a. Interpolating from whichever
		// end comes first would round differently in the two windings and leave a crack between
		// them.
		const kaWinding b = Make({ q, p, s });
		kaVec3 normal(unit(random), unit(random), unit(random));
		if (normal.Normalize() == 0.0f) {
			continue;
		}
		kaVec3 m;
		m.Lerp(p, q, along(random));
		kaPlane plane(normal, normal * m);
		const float dp = plane.Distance(p), dq = plane.Distance(q);
		// An end this close to the plane counts as lying on it, so Split would make no crossing on
		// the edge.
		if (kaMath::Fabs(dp) <= 0.1f || kaMath::Fabs(dq) <= 0.1f) {
			continue;
		}
		kaWinding *fa, *ba, *fb, *bb;
		ASSERT_EQ(a.Split(plane, 0.1f, &fa, &ba), SIDE_CROSS);
		ASSERT_EQ(b.Split(plane, 0.1f, &fb, &bb), SIDE_CROSS);
		// the crossing on p-q appears in all four pieces with the same bits
		const float scale = (q - p).Length();
		int found = 0;
		for (int i = 0; i < fa->GetNumPoints(); i++) {
			const kaVec5 &x = (*fa)[i];
			kaVec3 foot;
			// Projects x onto the line p-q. The dot product divided by the squared length is the
			// fraction along the edge: 0 at p, 1 at q.
			foot.Lerp(p, q, ((x.ToVec3() - p) * (q - p)) / (scale * scale));
			if ((x.ToVec3() - foot).Length() > 1e-4f * scale + 1e-3f) {
				continue;  // not on the shared edge
			}
			const auto holds = [&](const kaWinding &w) {
				for (int j = 0; j < w.GetNumPoints(); j++) {
					if (SameBits(w[j], x)) {
						return true;
					}
				}
				return false;
			};
			// The end of p-q in front of the plane also lies on the edge and is in fa, so p and q
			// are ruled out. What remains is the one crossing.
			found += x.ToVec3() != p && x.ToVec3() != q && holds(*ba) && holds(*fb) && holds(*bb);
		}
		EXPECT_EQ(found, 1) << n;
		checked++;
		delete fa;
		delete ba;
		delete fb;
		delete bb;
	}
	// The distributions may map the seeded engine's output differently from one standard library
	// to another, so this is a loose lower bound and not an exact count.
	EXPECT_GT(checked, 1500);
}

// Double-precision reference: the part of a polygon in front of a plane
// (distance > 0) and the area of a polygon.
struct DPoint {
	double x, y, z;
};

// Adds the cross products of a fan of triangles from point 0 and halves the length of the sum. The
// side 10 square gives two products of length 100, so 0.5 * 200 = 100. Written as i + 1 < size,
// the loop condition can't wrap round on an empty polygon, whose area is 0.
double Area(const std::vector<DPoint> &poly) {
	double cx = 0, cy = 0, cz = 0;
	for (size_t i = 1; i + 1 < poly.size(); i++) {
		const DPoint &a = poly[0], &b = poly[i], &c = poly[i + 1];
		const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
		const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
		cx += uy * vz - uz * vy;
		cy += uz * vx - ux * vz;
		cz += ux * vy - uy * vx;
	}
	return 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
}

// Walks the edges a-b, keeping each a that is not behind the plane and adding a point where the
// edge changes sides. The loop's order is kept, which Area needs.
std::vector<DPoint> FrontPart(const std::vector<DPoint> &poly, const kaPlane &plane) {
	std::vector<DPoint> out;
	auto dist = [&](const DPoint &p) { return double(plane.a) * p.x + double(plane.b) * p.y + double(plane.c) * p.z + plane.d; };
	for (size_t i = 0; i < poly.size(); i++) {
		const DPoint &a = poly[i], &b = poly[(i + 1) % poly.size()];
		const double da = dist(a), db = dist(b);
		if (da >= 0) {
			out.push_back(a);
		}
		// Both comparisons are strict, so a corner exactly on the plane is added once, by the test
		// above, and not again as a crossing.
		if ((da > 0 && db < 0) || (da < 0 && db > 0)) {
			// The fraction of the way from a to b where the distance is 0: with da = -3 and db = 5
			// it is -3 / -8 = 0.375.
			const double f = da / (da - db);
			out.push_back({ a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z) });
		}
	}
	return out;
}

std::vector<DPoint> ToDouble(const kaWinding &w) {
	std::vector<DPoint> out;
	for (int i = 0; i < w.GetNumPoints(); i++) {
		out.push_back({ w[i].x, w[i].y, w[i].z });
	}
	return out;
}

// A random convex polygon: points at sorted angles on a circle in a random plane.
kaWinding RandomConvex(std::mt19937 &random, int numPoints) {
	std::uniform_real_distribution<float> coord(-500, 500), unit(-1, 1), radius(1, 300), turn(0, kaMath::TWO_PI);
	kaVec3 normal(unit(random), unit(random), unit(random));
	normal.Normalize();
	kaVec3 left, up;
	normal.OrthogonalBasis(left, up);
	const kaVec3 center(coord(random), coord(random), coord(random));
	const float r = radius(random);
	std::vector<float> angles(numPoints);
	for (float &a : angles) {
		a = turn(random);
	}
	// Taken in order of angle, points on a circle form a convex loop. Unsorted, the edges would
	// cross each other and the areas would mean nothing.
	std::sort(angles.begin(), angles.end());
	kaWinding w;
	for (float a : angles) {
		w.AddPoint(center + left * (r * cosf(a)) + up * (r * sinf(a)));
	}
	return w;
}

TEST(Winding, SplitAndClipAgreeWithDoubleOracle) {
	std::mt19937 random(6);
	std::uniform_real_distribution<float> unit(-1, 1);
	// At most 24 points, so the pieces also fit the fixed windings used further down.
	std::uniform_int_distribution<int> count(3, 24);
	const float epsilon = 0.1f;
	int crossed = 0;
	for (int n = 0; n < 3000; n++) {
		const kaWinding w = RandomConvex(random, count(random));
		kaVec3 normal(unit(random), unit(random), unit(random));
		if (normal.Normalize() == 0.0f) {
			continue;
		}
		// Halfway between a corner and the centre is inside the polygon. The shift of up to 50
		// units then makes some planes miss the smaller polygons, so all three sides occur.
		const kaVec3 through = w[random() % w.GetNumPoints()].ToVec3() * 0.5f + w.GetCenter() * 0.5f;
		const kaPlane plane(normal, normal * through + unit(random) * 50.0f);

		// the reference sides; a point within reach of the epsilon skips the case,
		// so every point is clearly in front or behind
		double lo = 1e300, hi = -1e300;
		bool near = false;
		for (int i = 0; i < w.GetNumPoints(); i++) {
			const double d = double(plane.a) * w[i].x + double(plane.b) * w[i].y + double(plane.c) * w[i].z + plane.d;
			lo = std::min(lo, d);
			hi = std::max(hi, d);
			// The extra 1e-3 covers the difference between these double distances and the
			// winding's float ones. Without it a point could be on the plane for one and off it
			// for the other.
			near |= std::fabs(d) < epsilon + 1e-3;
		}
		if (near) {
			continue;
		}
		const int side = lo > 0 ? SIDE_FRONT : hi < 0 ? SIDE_BACK : SIDE_CROSS;
		EXPECT_EQ(w.PlaneSide(plane, epsilon), side) << n;
		// The signed distance of the point closest to the plane: the smallest if all are in front,
		// the largest if all are behind, and 0 if the plane passes between them.
		const double nearest = lo > 0 ? lo : hi < 0 ? hi : 0.0;
		EXPECT_NEAR(w.PlaneDistance(plane), nearest, 1e-3 * std::max(1.0, std::fabs(nearest))) << n;

		kaWinding *front, *back;
		// Has to be an ASSERT: the areas below read through front and back, and a winding that is
		// not crossed leaves one of them null.
		ASSERT_EQ(w.Split(plane, epsilon, &front, &back), side) << n;
		const double total = Area(ToDouble(w));
		const double frontArea = Area(FrontPart(ToDouble(w), plane));
		const double tolerance = 1e-3 * total + 1e-2;
		if (side == SIDE_CROSS) {
			crossed++;
			EXPECT_NEAR(front->GetArea(), frontArea, tolerance) << n;
			EXPECT_NEAR(back->GetArea(), total - frontArea, tolerance) << n;
		}

		// the clips keep the same front part
		kaWinding inPlace = w;
		// With the near cases skipped, no polygon here lies in the plane, so clipping leaves
		// nothing just when all points are behind.
		EXPECT_EQ(inPlace.ClipInPlace(plane, epsilon, false), side != SIDE_BACK) << n;
		kaFixedWinding fixedFront = w, fixedBack;
		// The fixed split keeps the front part in the winding itself and writes the back part to
		// its argument.
		EXPECT_EQ(fixedFront.Split(&fixedBack, plane, epsilon), side) << n;
		if (side == SIDE_CROSS) {
			EXPECT_NEAR(inPlace.GetArea(), frontArea, tolerance) << n;
			EXPECT_NEAR(fixedFront.GetArea(), frontArea, tolerance) << n;
			EXPECT_NEAR(fixedBack.GetArea(), total - frontArea, tolerance) << n;
		}
		// Clip takes over the winding it is called on and deletes it when nothing is left, so it
		// gets a heap copy and only its result is deleted here.
		kaWinding *clipped = w.Copy()->Clip(plane, epsilon, false);
		EXPECT_EQ(clipped != nullptr, side != SIDE_BACK) << n;
		delete clipped;
		delete front;
		delete back;
	}
	EXPECT_GT(crossed, 1000);
}

TEST(Winding, ClipKeepsOrDropsPlanarWindings) {
	// lying in the plane: deleted without keepOn, kept as it is with it
	kaWinding *w = new kaWinding(Square());
	EXPECT_EQ(w->Clip(kaPlane(0, 0, 1, 0), 0.1f, true), w);
	EXPECT_EQ(w->GetNumPoints(), 4);
	// This call deletes w, so no delete follows.
	EXPECT_EQ(w->Clip(kaPlane(0, 0, 1, 0), 0.1f, false), nullptr);
	// an empty winding
	kaWinding empty;
	// With no points on either side, an empty winding is treated like one lying in the plane:
	// keepOn alone decides the result.
	EXPECT_TRUE(empty.ClipInPlace(kaPlane(1, 0, 0, 0), 0.1f, true));
	EXPECT_FALSE(empty.ClipInPlace(kaPlane(1, 0, 0, 0), 0.1f, false));
	kaWinding square = Square();
	EXPECT_FALSE(square.ClipInPlace(kaPlane(1, 0, 0, -20), 0.1f, false));
	EXPECT_EQ(square.GetNumPoints(), 0);
}

// A loop that crosses x = 0 at every edge: 2n points alternating at x = -1 and x = 1.
kaWinding ZigZag(int n) {
	kaWinding w;
	for (int i = 0; i < 2 * n; i++) {
		// x alternates, and the closing edge from the last point back to the first crosses x = 0
		// as well.
		w.AddPoint(kaVec3(i % 2 ? 1.0f : -1.0f, float(i), 0.0f));
	}
	return w;
}

TEST(Winding, LoopsPastTheEstimate) {
	ScopedServices services;
	// 16 points and 16 crossings, so each piece would need 8 + 16 = 24 points. A plane crosses a
	// convex loop at most twice, which is what the room set aside for a piece allows for.
	const kaWinding zig = ZigZag(8);
	const kaPlane plane(1, 0, 0, 0);
	kaWinding *front = nullptr, *back = nullptr;
	EXPECT_THROW(zig.Split(plane, 0.1f, &front, &back), TestFatalError);
	EXPECT_EQ(services.common.lastError, "kaWinding::Split: points exceeded estimate.");
	// the clips leave such a loop as it was
	kaWinding clipped = zig;
	// The result is true, as for a successful clip, although points behind the plane remain.
	// Callers can't tell this case from the return value.
	EXPECT_TRUE(clipped.ClipInPlace(plane, 0.1f, false));
	EXPECT_EQ(Positions(clipped), Positions(zig));
	kaWinding *heap = zig.Copy();
	EXPECT_EQ(heap->Clip(plane, 0.1f, false), heap);
	EXPECT_EQ(Positions(*heap), Positions(zig));
	delete heap;
}

TEST(Winding, FixedWindings) {
	kaFixedWinding w = Square();
	kaFixedWinding back;
	// One odd point marks back as untouched: its count stays 1 until a split really writes it.
	back.AddPoint(kaVec3(7, 7, 7));
	// wholly behind: both untouched
	EXPECT_EQ(w.Split(&back, kaPlane(1, 0, 0, -20), 0.1f), SIDE_BACK);
	EXPECT_EQ(Positions(w), Positions(Square()));
	EXPECT_EQ(back.GetNumPoints(), 1);
	// A growable winding lying in the plane is given to the front or the back by its facing; the
	// fixed split reports SIDE_ON and changes neither winding.
	EXPECT_EQ(w.Split(&back, kaPlane(0, 0, 1, 0), 0.1f), SIDE_ON);
	EXPECT_EQ(w.Split(&back, kaPlane(1, 0, 0, 5), 0.1f), SIDE_FRONT);
	EXPECT_EQ(back.GetNumPoints(), 1);
	// Must come last of the splits, as it cuts w down to its front half. back ends with 4 points
	// and not 5, so its old point was replaced.
	EXPECT_EQ(w.Split(&back, kaPlane(1, 0, 0, -5), 0.1f), SIDE_CROSS);
	EXPECT_EQ(w.GetNumPoints(), 4);
	EXPECT_EQ(back.GetNumPoints(), 4);
	kaBounds front, behind;
	w.GetBounds(front);
	back.GetBounds(behind);
	EXPECT_EQ(front, kaBounds(kaVec3(5, 0, 0), kaVec3(10, 10, 0)));
	EXPECT_EQ(behind, kaBounds(kaVec3(0, 0, 0), kaVec3(5, 10, 0)));
	// Clear keeps the inline storage
	w.Clear();
	w.AddPoint(kaVec3(1, 2, 3));
	EXPECT_EQ(w.GetNumPoints(), 1);
}

TEST(Winding, FixedWindingsStopAtTheirCapacity) {
	kaFixedWinding w;
	for (int i = 0; i < MAX_POINTS_ON_WINDING; i++) {
		w.AddPoint(kaVec3(float(i), 0, 0));
	}
	EXPECT_EQ(w.GetNumPoints(), MAX_POINTS_ON_WINDING);
	// A death test runs its statement in a child process, so w still has 64 points for the next
	// check. The text is matched against the error output and has to follow the wording of the
	// check it names.
	EXPECT_DEATH(w.AddPoint(kaVec3(0, 1, 0)), "n <= MAX_POINTS_ON_WINDING");
	EXPECT_DEATH(w.SetNumPoints(65), "n <= MAX_POINTS_ON_WINDING");
	EXPECT_DEATH(w.InsertPoint(kaVec3(0, 1, 0), 3), "n <= MAX_POINTS_ON_WINDING");
	// A growable winding takes the 65th point; only copying it into a fixed one fails.
	kaWinding big;
	for (int i = 0; i < 65; i++) {
		big.AddPoint(kaVec3(float(i), 0, 0));
	}
	EXPECT_DEATH({ kaFixedWinding copy(big); }, "n <= MAX_POINTS_ON_WINDING");
	// a 64-point loop whose front part would need a 65th point
	kaFixedWinding round;
	for (int i = 0; i < MAX_POINTS_ON_WINDING; i++) {
		const float a = kaMath::TWO_PI * i / MAX_POINTS_ON_WINDING;
		round.AddPoint(kaVec3(100 * cosf(a), 100 * sinf(a), 0));
	}
	kaFixedWinding back;
	// Only point 32, at x = -100, is behind, by 0.1. Its neighbours at about x = -99.5 are in
	// front, so the front part needs 63 points and 2 crossings, 65 in all.
	const kaPlane nearlyAll(1, 0, 0, 99.9f);
	EXPECT_DEATH(round.ClipInPlace(nearlyAll, 0.01f, false), "n <= MAX_POINTS_ON_WINDING");
	EXPECT_DEATH(round.Split(&back, nearlyAll, 0.01f), "n <= MAX_POINTS_ON_WINDING");
}

TEST(Winding, Check) {
	ScopedServices services;
	struct Case {
		kaWinding w;
		const char *message;
	};
	// An empty message stands for a valid winding. Square(131062) has its far side at 131062 + 10
	// = 131072, and point 2 is the first corner there, so the limit itself already counts as
	// outside. The tiny triangle has area 0.8 * 1 / 2 = 0.4.
	const Case cases[] = {
		{ Square(), "" },
		{ Make({ { 0, 0, 0 }, { 1, 0, 0 } }), "kaWinding::Check: only 2 points." },
		{ Make({ { 0, 0, 0 }, { 0, 0.8f, 0 }, { 1, 0, 0 } }), "kaWinding::Check: tiny area: 0.400000" },
		{ Square(131062), "kaWinding::Check: point 2 outside world X-axis: 131072.000000" },
		{ Make({ { 0, 0, 0 }, { 0, 10, 0 }, { 10, 10, 1 }, { 10, 0, 0 } }), "kaWinding::Check: point 2 off plane." },
		{ Make({ { 0, 0, 0 }, { 0, 10, 0 }, { 10, 10, 0 }, { 10, 0, 0 }, { 10, 0.05f, 0 } }),
			"kaWinding::Check: edge 3 is degenerate." },
		{ Make({ { 0, 0, 0 }, { 0, 10, 0 }, { 2, 2, 0 }, { 10, 0, 0 } }), "kaWinding::Check: non-convex." },
	};
	for (const Case &c : cases) {
		// Cleared before each call, so the text compared comes from that call alone.
		services.common.Clear();
		EXPECT_EQ(c.w.Check(true), c.message[0] == 0) << c.message;
		EXPECT_EQ(services.common.printed, c.message);
		services.common.Clear();
		c.w.Check(false);
		EXPECT_EQ(services.common.printed, "");
	}
}

TEST(Winding, Measures) {
	const kaWinding w = Make({ { 0, 0, 0 }, { 0, 4, 0 }, { 3, 4, 0 }, { 3, 0, 0 } });
	EXPECT_FLOAT_EQ(w.GetArea(), 12.0f);
	EXPECT_FLOAT_EQ(w.GetRadius(kaVec3(0, 0, 0)), 5.0f);
	EXPECT_FLOAT_EQ(kaWinding::TriangleArea(kaVec3(0, 0, 0), kaVec3(4, 0, 0), kaVec3(0, 3, 0)), 6.0f);
	kaBounds b;
	w.GetBounds(b);
	EXPECT_EQ(b, kaBounds(kaVec3(0, 0, 0), kaVec3(3, 4, 0)));
	kaWinding().GetBounds(b);
	EXPECT_TRUE(b.IsCleared());
	EXPECT_EQ(kaWinding().GetArea(), 0.0f);
	EXPECT_EQ(kaWinding().GetRadius(kaVec3(1, 1, 1)), 0.0f);
	EXPECT_FALSE(w.IsHuge());
	EXPECT_TRUE(Square(-131072.0f).IsHuge());
	EXPECT_FALSE(kaWinding().IsHuge());
	EXPECT_TRUE(kaWinding().IsTiny());
	EXPECT_FALSE(w.IsTiny());
	// Two of the four edges are only 0.1 long. The other two are about 1 long, which is too few
	// for the winding to enclose anything of use.
	EXPECT_TRUE(Make({ { 0, 0, 0 }, { 0, 0.1f, 0 }, { 1, 0, 0 }, { 1, 0.1f, 0 } }).IsTiny());
}

TEST(Winding, PlaneDistanceAndSide) {
	const kaWinding w = Square();
	struct Case {
		kaPlane plane;
		float distance;
		int side;
	};
	// The distance is that of the nearest point when all are on one side: for d = 2 the corners
	// are 2 and 12 away, giving 2. It knows no epsilon, so the 0.05 row gives 0.05 while PlaneSide
	// calls it on the plane.
	const Case cases[] = {
		{ { 1, 0, 0, 2 }, 2, SIDE_FRONT },
		{ { 1, 0, 0, -12 }, -2, SIDE_BACK },
		{ { 1, 0, 0, -5 }, 0, SIDE_CROSS },
		{ { 0, 0, 1, 0 }, 0, SIDE_ON },
		{ { 0, 0, 1, 0.05f }, 0.05f, SIDE_ON },  // within epsilon
		{ { 1, 0, 0, -10 }, 0, SIDE_BACK },      // touching: 0 and -10
	};
	for (const Case &c : cases) {
		EXPECT_EQ(w.PlaneDistance(c.plane), c.distance) << c.plane.ToString();
		EXPECT_EQ(w.PlaneSide(c.plane, 0.1f), c.side) << c.plane.ToString();
	}
	// -0 counts as behind
	const kaWinding behind = Make({ { -0.0f, -0.0f, -0.0f }, { -1, 0, 0 } });
	const float touching = behind.PlaneDistance(kaPlane(1, 1, 1, -0.0f));
	EXPECT_EQ(touching, 0.0f);
	// The comparison above can't tell -0 from 0, so the sign is checked by itself. The points'
	// distances are -0 and -1, and the sign says that the winding touches the plane from behind.
	EXPECT_TRUE(kaMath::SignBitSet(touching));
	EXPECT_EQ(kaWinding().PlaneDistance(kaPlane(1, 0, 0, 0)), kaMath::INFINITY);
	EXPECT_EQ(kaWinding().PlaneSide(kaPlane(1, 0, 0, 0), 0.1f), SIDE_ON);
}

TEST(Winding, PointEdits) {
	ScopedServices services;
	// a square with a point in the middle of each side
	kaWinding w = Make({ { 0, 0, 0 }, { 0, 5, 0 }, { 0, 10, 0 }, { 5, 10, 0 }, { 10, 10, 0 }, { 10, 5, 0 },
		{ 10, 0, 0 }, { 5, 0, 0 } });
	w.RemoveColinearPoints(kaVec3(0, 0, 1), 0.1f);
	EXPECT_EQ(Positions(w), Positions(Make({ { 0, 0, 0 }, { 0, 10, 0 }, { 10, 10, 0 }, { 10, 0, 0 } })));
	// All three points are on one line, yet none goes: removal stops at three points.
	kaWinding triangle = Make({ { 0, 0, 0 }, { 0, 5, 0 }, { 0, 10, 0 } });
	triangle.RemoveColinearPoints(kaVec3(0, 0, 1), 0.1f);
	EXPECT_EQ(triangle.GetNumPoints(), 3);

	// the last point repeats the first: point 0 goes
	kaWinding repeated = Make({ { 0, 0, 0 }, { 0, 10, 0 }, { 10, 10, 0 }, { 0, 0, 0.05f } });
	repeated.RemoveEqualPoints(0.1f);
	EXPECT_EQ(Positions(repeated), Positions(Make({ { 0, 10, 0 }, { 10, 10, 0 }, { 0, 0, 0.05f } })));
	kaWinding cluster = Make({ { 0, 0, 0 }, { 0.01f, 0, 0 }, { 0, 0.01f, 0 } });
	kaWinding same = cluster;
	// With an epsilon of 0 points 0.01 apart are all kept. With 0.1 below, every point is too near
	// its neighbour and the winding ends up empty.
	same.RemoveEqualPoints(0.0f);
	EXPECT_EQ(same.GetNumPoints(), 3);
	cluster.RemoveEqualPoints(0.1f);
	EXPECT_EQ(cluster.GetNumPoints(), 0);

	kaWinding edited = Square();
	edited.RemovePoint(1);
	EXPECT_EQ(Positions(edited), Positions(Make({ { 0, 0, 0 }, { 10, 10, 0 }, { 10, 0, 0 } })));
	edited.InsertPoint(kaVec3(0, 10, 0), 1);
	EXPECT_EQ(Positions(edited), Positions(Square()));
	// A spot equal to the number of points is allowed and appends. There are 5 points after this,
	// so the first bad index to remove is 5 and the first bad spot to insert at is 6.
	edited.InsertPoint(kaVec3(5, 0, 0), 4);
	EXPECT_EQ(edited[4], kaVec5(5, 0, 0, 0, 0));
	EXPECT_THROW(edited.RemovePoint(5), TestFatalError);
	EXPECT_EQ(services.common.lastError, "kaWinding::removePoint: point out of range");
	EXPECT_THROW(edited.RemovePoint(-1), TestFatalError);
	EXPECT_THROW(edited.InsertPoint(vec3_origin, 6), TestFatalError);
	EXPECT_EQ(services.common.lastError, "kaWinding::insertPoint: spot > numPoints");
	EXPECT_THROW(edited.InsertPoint(vec3_origin, -1), TestFatalError);
	EXPECT_EQ(services.common.lastError, "kaWinding::insertPoint: spot < 0");
}

TEST(Winding, InsertPointIfOnEdge) {
	const kaPlane plane(0, 0, 1, 0);
	kaWinding w = Square();
	EXPECT_FALSE(w.InsertPointIfOnEdge(kaVec3(0, 10, 0), plane, 0.1f));     // a corner
	EXPECT_FALSE(w.InsertPointIfOnEdge(kaVec3(0.05f, 0, 0), plane, 0.1f));  // next to one
	EXPECT_FALSE(w.InsertPointIfOnEdge(kaVec3(5, 5, 0), plane, 0.1f));      // inside
	EXPECT_FALSE(w.InsertPointIfOnEdge(kaVec3(0, 5, 1), plane, 0.1f));      // off the plane
	EXPECT_EQ(w.GetNumPoints(), 4);
	// The point is 0.05 off the plane, within epsilon, and goes in as given, without being moved
	// onto the plane or the edge.
	EXPECT_TRUE(w.InsertPointIfOnEdge(kaVec3(5, 10, 0.05f), plane, 0.1f));
	EXPECT_EQ(Positions(w), Positions(Make({ { 0, 0, 0 }, { 0, 10, 0 }, { 5, 10, 0.05f }, { 10, 10, 0 }, { 10, 0, 0 } })));
	// On the closing edge from the last corner to the first, so the new point is added at the end,
	// at index 5.
	EXPECT_TRUE(w.InsertPointIfOnEdge(kaVec3(5, 0, 0), plane, 0.1f));
	EXPECT_EQ(w[5].ToVec3(), kaVec3(5, 0, 0));
}

TEST(Winding, ConvexHullOfPoints) {
	const kaVec3 up(0, 0, 1);
	kaWinding w;
	w.AddToConvexHull(kaVec3(0, 0, 0), up, 0.1f);
	w.AddToConvexHull(kaVec3(0.05f, 0, 0), up, 0.1f);  // within epsilon of the first
	EXPECT_EQ(w.GetNumPoints(), 1);
	w.AddToConvexHull(kaVec3(10, 0, 0), up, 0.1f);
	w.AddToConvexHull(kaVec3(5, 0, 0), up, 0.1f);  // on their line
	EXPECT_EQ(w.GetNumPoints(), 2);
	w.AddToConvexHull(kaVec3(10, 10, 0), up, 0.1f);
	w.AddToConvexHull(kaVec3(0, 10, 0), up, 0.1f);
	ASSERT_EQ(w.GetNumPoints(), 4);
	kaVec3 normal;
	float dist;
	w.GetPlane(normal, dist);
	// The points were added counter-clockwise seen from above, which would face down. The hull
	// orders them itself so that the winding faces along the given normal.
	EXPECT_EQ(normal, up);
	// inside changes nothing; outside replaces the corners it sees
	const std::vector<kaVec3> square = Positions(w);
	w.AddToConvexHull(kaVec3(5, 5, 0), up, 0.1f);
	// the point-at-a-time hull measures along unnormalised edge directions
	w.AddToConvexHull(kaVec3(10.005f, 5, 0), up, 0.1f);
	EXPECT_EQ(Positions(w), square);
	w.AddToConvexHull(kaVec3(20, 5, 0), up, 0.1f);
	EXPECT_EQ(w.GetNumPoints(), 5);
	// the corner between the two edges this point sees goes
	w.AddToConvexHull(kaVec3(30, 30, 0), up, 0.1f);
	EXPECT_EQ(Positions(w), Positions(Make({ { 30, 30, 0 }, { 20, 5, 0 }, { 10, 0, 0 }, { 0, 0, 0 }, { 0, 10, 0 } })));
	EXPECT_TRUE(w.Check(false));

	// random points: every point ends inside, and the hull is a valid winding
	std::mt19937 random(8);
	std::uniform_real_distribution<float> coord(-100, 100);
	for (int n = 0; n < 50; n++) {
		kaWinding hull;
		std::vector<kaVec3> pts;
		for (int i = 0; i < 40; i++) {
			pts.emplace_back(coord(random), coord(random), 0.0f);
			hull.AddToConvexHull(pts.back(), up, 0.1f);
		}
		EXPECT_TRUE(hull.Check(false)) << n;
		for (const kaVec3 &p : pts) {
			// Checked once the hull is complete. The 0.5 leaves room for points that were not
			// added because they were within the hull's own epsilon.
			EXPECT_TRUE(hull.PointInside(up, p, 0.5f)) << n;
		}
	}
}

TEST(Winding, ConvexHullOfWindings) {
	const kaVec3 up(0, 0, 1);
	kaWinding w = Square();
	w.AddToConvexHull(nullptr, up, 0.1f);
	EXPECT_EQ(w.GetNumPoints(), 4);
	const kaWinding other = Square(5, 5);
	w.AddToConvexHull(&other, up, 0.1f);
	// the union of two overlapping squares: a hexagon
	EXPECT_EQ(w.GetNumPoints(), 6);
	EXPECT_TRUE(w.Check(false));
	// The squares cover 100 + 100 - 25 = 175, and the hull fills two corner triangles of 5 * 5 / 2
	// = 12.5 each, giving 200.
	EXPECT_FLOAT_EQ(w.GetArea(), 100 + 100 - 25 + 2 * 12.5f);
	kaWinding empty;
	// An empty winding stays empty; it does not become a copy of the other one.
	empty.AddToConvexHull(&other, up, 0.1f);
	EXPECT_EQ(empty.GetNumPoints(), 0);
}

TEST(Winding, TryMerge) {
	const kaVec3 up(0, 0, 1);
	const kaWinding a = Square(0, 0, 1), b = Square(1, 0, 1);
	// keep 0 drops the straight joints: a 2 x 1 rectangle
	kaWinding *merged = a.TryMerge(b, up, 0);
	ASSERT_NE(merged, nullptr);
	EXPECT_EQ(Positions(*merged), Positions(Make({ { 0, 0, 0 }, { 0, 1, 0 }, { 2, 1, 0 }, { 2, 0, 0 } })));
	delete merged;
	// With keep set, both ends of the shared edge stay although the outline is straight there: 4 +
	// 4 points less the 2 held twice makes 6.
	merged = a.TryMerge(b, up, 1);
	ASSERT_NE(merged, nullptr);
	EXPECT_EQ(merged->GetNumPoints(), 6);
	delete merged;

	struct Case {
		kaWinding other;
		const char *what;
	};
	// Merging needs one edge with the same two ends in both windings and a result that is convex
	// at both of them. The tops and bottoms here lean out past y = 1 and y = 0, which would bend
	// the outline inwards at the joint.
	const Case refused[] = {
		{ Square(5, 5, 1), "no shared edge" },
		{ Square(1, 0.5f, 1), "an edge that is not shared whole" },
		{ Make({ { 1, 0, 0 }, { 1, 1, 0 }, { 1.5f, 3, 0 }, { 2, 0, 0 } }), "reflex at the top end" },
		{ Make({ { 1, 0, 0 }, { 1, 1, 0 }, { 2, 1, 0 }, { 1.5f, -2, 0 } }), "reflex at the bottom end" },
	};
	for (const Case &c : refused) {
		EXPECT_EQ(a.TryMerge(c.other, up, 0), nullptr) << c.what;
	}
}

TEST(Winding, PointAndRayQueries) {
	const kaWinding w = Square();
	const kaVec3 up(0, 0, 1);
	// The point is 3 above the square and still inside: only its place across the normal counts,
	// not its height along it.
	EXPECT_TRUE(w.PointInside(up, kaVec3(5, 5, 3), 0.0f));
	EXPECT_TRUE(w.PointInside(up, kaVec3(10, 5, 0), 0.0f));
	EXPECT_FALSE(w.PointInside(up, kaVec3(10.5f, 5, 0), 0.1f));
	EXPECT_TRUE(kaWinding().PointInside(up, kaVec3(1e6f, 0, 0), 0.0f));

	const kaPlane plane(0, 0, 1, 0);
	struct LineCase {
		kaVec3 start, end;
		bool cull, hit;
	};
	const LineCase lines[] = {
		{ { 5, 5, 5 }, { 5, 5, -5 }, false, true },
		{ { 5, 5, -5 }, { 5, 5, 5 }, false, true },
		{ { 5, 5, -5 }, { 5, 5, 5 }, true, false },  // from behind
		{ { 5, 5, 5 }, { 5, 5, 1 }, false, false },   // short of the plane
		{ { 15, 5, 5 }, { 15, 5, -5 }, false, false },
		{ { 5, 5, 0 }, { 6, 5, 0 }, false, true },    // in the plane: the end point
	};
	for (const LineCase &c : lines) {
		EXPECT_EQ(w.LineIntersection(plane, c.start, c.end, c.cull), c.hit) << c.start.ToString();
	}

	float scale = 9;
	EXPECT_TRUE(w.RayIntersection(plane, kaVec3(5, 5, 10), kaVec3(0, 0, -2), scale));
	// The scale counts lengths of the direction vector, not units: 10 - 2 * 5 = 0, so 5 for a
	// distance of 10.
	EXPECT_EQ(scale, 5.0f);
	EXPECT_FALSE(w.RayIntersection(plane, kaVec3(15, 5, 10), kaVec3(0, 0, -2), scale));
	EXPECT_EQ(scale, 0.0f);
	// the cull passes rays whose edge sides are positive: here those from below
	EXPECT_FALSE(w.RayIntersection(plane, kaVec3(5, 5, 10), kaVec3(0, 0, -1), scale, true));
	EXPECT_TRUE(w.RayIntersection(plane, kaVec3(5, 5, -10), kaVec3(0, 0, 1), scale, true));
	EXPECT_EQ(scale, 10.0f);
	EXPECT_FALSE(kaWinding().RayIntersection(plane, kaVec3(5, 5, -10), kaVec3(0, 0, 1), scale, true));
	// parallel to the plane yet passing the edge test
	const kaWinding point = Make({ { 0, 0, 0 } });
	// Set to 9 again so that the 0 below is seen to be written. A ray parallel to the plane has no
	// single crossing to report.
	scale = 9;
	EXPECT_TRUE(point.RayIntersection(plane, kaVec3(-1, 0, 0), kaVec3(1, 0, 0), scale));
	EXPECT_EQ(scale, 0.0f);

	const kaWinding raised = Make({ { 0, 0, 1 }, { 0, 10, 1 }, { 10, 10, 1 } });
	// True as soon as either winding has a point in front of the other's plane, using the normals
	// and distances passed in. Here the raised points, at 1, are in front of 0. With 1.5 and 1
	// neither winding reaches past the other's plane. In the last call the calling winding's own
	// points, at 1, are in front of -0.5.
	EXPECT_TRUE(w.PlanesConcave(raised, up, up, 0, 1));
	EXPECT_FALSE(w.PlanesConcave(raised, up, up, 1.5f, 1));
	EXPECT_TRUE(raised.PlanesConcave(w, up, up, 1, -0.5f));
}

TEST(Winding, Print) {
	ScopedServices services;
	Make({ { 1, 2.25f, -3 }, { 100.04f, 0, 0 } }).Print();
	// One line per point, position only. 2.25 is exact in binary, so it is a tie when printed to
	// one decimal and goes to the even digit, 2.2.
	EXPECT_EQ(services.common.printed, "(  1.0,   2.2,  -3.0)\n(100.0,   0.0,   0.0)\n");
}

}  // namespace
