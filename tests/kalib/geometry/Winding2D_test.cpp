#include "kalib/geometry/Winding2D.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "support/Fnv1a.h"
#include "support/TestServices.h"

namespace {

const bool mathReady = (kaMath::Init(), true);

kaWinding2D MakeWinding(const std::vector<kaVec2> &points) {
	kaWinding2D w;
	for (const kaVec2 &p : points) {
		w.AddPoint(p);
	}
	return w;
}

// Clockwise, so its edge lines face out.
kaWinding2D Square() {
	return MakeWinding({ { 0, 0 }, { 0, 10 }, { 10, 10 }, { 10, 0 } });
}

// n points clockwise around a circle of radius 10, the first at (10, 0) or, with
// a half step, the first two on either side of it.
kaWinding2D Circle(int n, float step = 0.0f) {
	kaWinding2D w;
	for (int i = 0; i < n; i++) {
		const float a = -kaMath::TWO_PI * (float(i) + step) / float(n);
		w.AddPoint(kaVec2(10.0f * cosf(a), 10.0f * sinf(a)));
	}
	return w;
}

void ExpectSamePoints(const kaWinding2D &w, const std::vector<kaVec2> &want, float epsilon, const char *what) {
	ASSERT_EQ(w.GetNumPoints(), int(want.size())) << what;
	for (const kaVec2 &p : want) {
		bool found = false;
		for (int i = 0; i < w.GetNumPoints(); i++) {
			found |= w[i].Compare(p, epsilon);
		}
		EXPECT_TRUE(found) << what << ": " << p.ToString();
	}
}

TEST(Winding2D, ExpandForAxialBox) {
	const kaVec2 box[2] = { { -1, -2 }, { 1, 2 } };
	kaWinding2D square = Square();
	square.ExpandForAxialBox(box);
	ExpectSamePoints(square, { { -1, -2 }, { -1, 12 }, { 11, 12 }, { 11, -2 } }, 0.0f, "square");

	// a diamond gains a bevel at each corner
	kaWinding2D diamond = MakeWinding({ { 0, 5 }, { 5, 10 }, { 10, 5 }, { 5, 0 } });
	diamond.ExpandForAxialBox(box);
	ExpectSamePoints(diamond, { { -1, 3 }, { -1, 7 }, { 4, 12 }, { 6, 12 }, { 11, 7 }, { 11, 3 }, { 6, -2 }, { 4, -2 } }, 1e-4f,
		"diamond");
	// a box at (-1.5, 5) just misses the diamond, one at (-0.9, 5) overlaps it
	EXPECT_FALSE(diamond.PointInside(kaVec2(-1.5f, 5), 0.0f));
	EXPECT_TRUE(diamond.PointInside(kaVec2(-0.9f, 5), 0.0f));

	kaWinding2D empty;
	empty.ExpandForAxialBox(box);
	EXPECT_EQ(empty.GetNumPoints(), 0);
	// only degenerate edges: unchanged
	kaWinding2D dot = MakeWinding({ { 1, 1 }, { 1.05f, 1 }, { 1, 1.05f } });
	dot.ExpandForAxialBox(box);
	ExpectSamePoints(dot, { { 1, 1 }, { 1.05f, 1 }, { 1, 1.05f } }, 0.0f, "dot");
}

TEST(Winding2D, ExpandMovesEdgesOut) {
	kaWinding2D square = Square();
	square.Expand(1);
	const kaVec2 want[4] = { { -1, -1 }, { -1, 11 }, { 11, 11 }, { 11, -1 } };
	for (int i = 0; i < 4; i++) {
		EXPECT_TRUE(square[i].Compare(want[i], 1e-6f)) << i << " " << square[i].ToString();
	}
}

TEST(Winding2D, Split) {
	const kaWinding2D square = Square();
	kaWinding2D *front, *back;
	ASSERT_EQ(square.Split(kaVec3(1, 0, -5), 0.1f, &front, &back), SIDE_CROSS);
	std::unique_ptr<kaWinding2D> f(front), b(back);
	ExpectSamePoints(*front, { { 5, 10 }, { 10, 10 }, { 10, 0 }, { 5, 0 } }, 0.0f, "front");
	ExpectSamePoints(*back, { { 0, 0 }, { 0, 10 }, { 5, 10 }, { 5, 0 } }, 0.0f, "back");
	EXPECT_EQ(front->GetArea(), -50.0f);

	// an edge shared by two windings in opposite directions splits at one point
	const kaWinding2D other = MakeWinding({ { 10, 0 }, { 10, 10 }, { 20, 5 } });
	const kaVec3 slanted(0.6f, 0.8f, -9.1f);
	kaWinding2D *f1, *b1, *f2, *b2;
	ASSERT_EQ(square.Split(slanted, 0.01f, &f1, &b1), SIDE_CROSS);
	ASSERT_EQ(other.Split(slanted, 0.01f, &f2, &b2), SIDE_CROSS);
	std::unique_ptr<kaWinding2D> owned[4] = { std::unique_ptr<kaWinding2D>(f1), std::unique_ptr<kaWinding2D>(b1),
		std::unique_ptr<kaWinding2D>(f2), std::unique_ptr<kaWinding2D>(b2) };
	auto crossingOnSharedEdge = [](const kaWinding2D &w) {
		for (int i = 0; i < w.GetNumPoints(); i++) {
			if (w[i].x == 10.0f && w[i].y > 0.0f && w[i].y < 10.0f) {
				return w[i];
			}
		}
		return kaVec2(-1, -1);
	};
	EXPECT_NEAR(crossingOnSharedEdge(*f1).y, 3.875f, 1e-5f);
	EXPECT_EQ(crossingOnSharedEdge(*f1), crossingOnSharedEdge(*f2));

	struct Whole { const char *name; kaWinding2D w; kaVec3 plane; int side; };
	const Whole cases[] = {
		{ "empty", kaWinding2D(), kaVec3(1, 0, 0), SIDE_BACK },
		{ "in front", Square(), kaVec3(1, 0, 1), SIDE_FRONT },
		{ "behind", Square(), kaVec3(1, 0, -11), SIDE_BACK },
		{ "on the line", MakeWinding({ { 0, 0 }, { 5, 0 } }), kaVec3(0, 1, 0), SIDE_BACK },
	};
	for (const Whole &c : cases) {
		EXPECT_EQ(c.w.Split(c.plane, 0.1f, &front, &back), c.side) << c.name;
		kaWinding2D *whole = c.side == SIDE_FRONT ? front : back;
		EXPECT_EQ(c.side == SIDE_FRONT ? back : front, nullptr) << c.name;
		ASSERT_NE(whole, nullptr) << c.name;
		EXPECT_EQ(whole->GetNumPoints(), c.w.GetNumPoints()) << c.name;
		delete whole;
	}
}

TEST(Winding2D, SplitRefusesPiecesThatDoNotFit) {
	struct Case { float step, cut; int result; int frontPoints; };
	const Case cases[] = {
		{ 0.0f, 9.5f, SIDE_ON, 0 },       // one point cut off: the front piece would need 17
		{ 0.5f, 9.0f, SIDE_CROSS, 16 },   // two cut off: 14 + 2 fit exactly
	};
	for (const Case &c : cases) {
		// the line x = c.cut, its front facing -x
		const kaWinding2D circle = Circle(16, c.step);
		kaWinding2D *front = nullptr, *back = nullptr;
		EXPECT_EQ(circle.Split(kaVec3(-1, 0, c.cut), 0.01f, &front, &back), c.result) << c.cut;
		std::unique_ptr<kaWinding2D> f(front), b(back);
		if (c.result == SIDE_ON) {
			EXPECT_EQ(front, nullptr);
			EXPECT_EQ(back, nullptr);
		} else {
			ASSERT_NE(front, nullptr);
			EXPECT_EQ(front->GetNumPoints(), c.frontPoints);
		}
	}
}

TEST(Winding2D, ClipInPlace) {
	kaWinding2D square = Square();
	EXPECT_TRUE(square.ClipInPlace(kaVec3(1, 0, -5), 0.1f, false));
	ExpectSamePoints(square, { { 5, 10 }, { 10, 10 }, { 10, 0 }, { 5, 0 } }, 0.0f, "clipped");

	kaWinding2D empty;
	EXPECT_FALSE(empty.ClipInPlace(kaVec3(1, 0, 0), 0.1f, true));
	kaWinding2D gone = Square();
	EXPECT_FALSE(gone.ClipInPlace(kaVec3(1, 0, -20), 0.1f, true));
	EXPECT_EQ(gone.GetNumPoints(), 0);
	kaWinding2D segment = MakeWinding({ { 0, 0 }, { 5, 0 } });
	EXPECT_TRUE(segment.ClipInPlace(kaVec3(0, 1, 0), 0.1f, true));
	EXPECT_FALSE(segment.ClipInPlace(kaVec3(0, 1, 0), 0.1f, false));

	// results of 16 points or more are refused and the winding kept as it was
	struct Case { float step, cut; int points; };
	const Case cases[] = { { 0.0f, 9.5f, 16 }, { 0.5f, 9.0f, 16 }, { 0.0f, 9.0f, 15 } };
	for (const Case &c : cases) {
		kaWinding2D circle = Circle(16, c.step);
		EXPECT_TRUE(circle.ClipInPlace(kaVec3(-1, 0, c.cut), 0.01f, false)) << c.cut;
		EXPECT_EQ(circle.GetNumPoints(), c.points) << c.cut;
	}
}

TEST(Winding2D, Measures) {
	ScopedServices services;
	const kaWinding2D square = Square();
	EXPECT_EQ(square.GetArea(), -100.0f);
	std::unique_ptr<kaWinding2D> reversed(square.Reverse());
	EXPECT_EQ(reversed->GetArea(), 100.0f);
	EXPECT_EQ((*reversed)[0], kaVec2(10, 0));
	std::unique_ptr<kaWinding2D> copy(square.Copy());
	EXPECT_EQ((*copy)[3], kaVec2(10, 0));
	EXPECT_EQ(square.GetCenter(), kaVec2(5, 5));
	EXPECT_NEAR(square.GetRadius(kaVec2(5, 5)), sqrtf(50.0f), 1e-5f);
	EXPECT_EQ(kaWinding2D().GetRadius(kaVec2(0, 0)), 0.0f);

	kaVec2 bounds[2];
	MakeWinding({ { 3, -1 }, { -2, 4 }, { 5, 2 } }).GetBounds(bounds);
	EXPECT_EQ(bounds[0], kaVec2(-2, -1));
	EXPECT_EQ(bounds[1], kaVec2(5, 4));
	kaWinding2D().GetBounds(bounds);
	EXPECT_EQ(bounds[0], kaVec2(kaMath::INFINITY, kaMath::INFINITY));
	EXPECT_EQ(bounds[1], kaVec2(-kaMath::INFINITY, -kaMath::INFINITY));

	struct Tiny { kaWinding2D w; bool tiny; };
	const Tiny tiny[] = {
		{ kaWinding2D(), true },
		{ MakeWinding({ { 0, 0 }, { 0, 0.1f }, { 0.1f, 0.1f } }), true },
		{ MakeWinding({ { 0, 0 }, { 0, 5 }, { 5, 0 } }), false },
		{ MakeWinding({ { 0, 0 }, { 0, 5 } }), true },  // two long edges only
	};
	for (const Tiny &t : tiny) {
		EXPECT_EQ(t.w.IsTiny(), t.tiny) << t.w.GetNumPoints();
	}
	EXPECT_FALSE(square.IsHuge());
	EXPECT_TRUE(MakeWinding({ { 0, -131072 } }).IsHuge());

	MakeWinding({ { 1.5f, -3 }, { 120, 0.25f } }).Print();
	EXPECT_EQ(services.common.printed, "(  1.5,  -3.0)\n(120.0,   0.2)\n");
}

TEST(Winding2D, PlaneDistanceAndSide) {
	const kaWinding2D square = Square();
	struct Case { kaVec3 plane; float distance; int side; };
	const Case cases[] = {
		{ { 1, 0, 2 }, 2.0f, SIDE_FRONT },
		{ { 1, 0, -12 }, -2.0f, SIDE_BACK },
		{ { 1, 0, -5 }, 0.0f, SIDE_CROSS },
		{ { 0, 1, -10 }, -0.0f, SIDE_BACK },  // touching: 0 and behind
	};
	for (const Case &c : cases) {
		EXPECT_EQ(square.PlaneDistance(c.plane), c.distance) << c.plane.ToString();
		EXPECT_EQ(square.PlaneSide(c.plane, 0.1f), c.side) << c.plane.ToString();
	}
	EXPECT_EQ(kaWinding2D().PlaneDistance(kaVec3(1, 0, 0)), kaMath::INFINITY);
	EXPECT_EQ(kaWinding2D().PlaneSide(kaVec3(1, 0, 0), 0.1f), SIDE_ON);
}

TEST(Winding2D, PointLineAndRayTests) {
	const kaWinding2D square = Square();
	struct Point { kaVec2 p; float epsilon; bool inside; };
	const Point points[] = {
		// the edge lines are not normalised: 0.5 units out is a distance of 5
		{ { 5, 5 }, 0.0f, true }, { { -1, 5 }, 0.0f, false }, { { 10, 5 }, 0.0f, true }, { { 10.5f, 5 }, 5.0f, true },
		{ { 10.5f, 5 }, 4.0f, false },
	};
	for (const Point &p : points) {
		EXPECT_EQ(square.PointInside(p.p, p.epsilon), p.inside) << p.p.ToString();
	}
	EXPECT_TRUE(kaWinding2D().PointInside(kaVec2(99, 99), 0.0f));

	struct Segment { kaVec2 start, end; bool hit; };
	const Segment segments[] = {
		{ { -5, 5 }, { 5, 5 }, true },     // enters
		{ { 2, 2 }, { 8, 8 }, true },      // wholly inside
		{ { -10, 5 }, { -5, 5 }, false },  // short of it
		{ { 15, 5 }, { 20, 5 }, false },   // beyond it
		{ { -5, 20 }, { 20, 20 }, false }, // passing by
	};
	for (const Segment &s : segments) {
		EXPECT_EQ(square.LineIntersection(s.start, s.end), s.hit) << s.start.ToString() << " " << s.end.ToString();
	}

	float scale1, scale2;
	int edges[2] = { -1, -1 };
	ASSERT_TRUE(square.RayIntersection(kaVec2(2, 5), kaVec2(1, 0), scale1, scale2, edges));
	EXPECT_EQ(scale1, -2.0f);
	EXPECT_EQ(scale2, 8.0f);
	EXPECT_EQ(edges[0], 0);
	EXPECT_EQ(edges[1], 2);
	// from the other side the nearer edge comes first
	ASSERT_TRUE(square.RayIntersection(kaVec2(9, 5), kaVec2(1, 0), scale1, scale2, edges));
	EXPECT_EQ(scale1, 1.0f);
	EXPECT_EQ(edges[0], 2);
	// a line that only touches a corner
	EXPECT_FALSE(square.RayIntersection(kaVec2(20, 0), kaVec2(-1, 1), scale1, scale2, nullptr));
	EXPECT_EQ(scale1, 0.0f);
	EXPECT_FALSE(kaWinding2D().RayIntersection(kaVec2(0, 0), kaVec2(1, 0), scale1, scale2, nullptr));
	// a point whose side is not a number counts as behind the line: the
	// edges to and from it are met, the last edge ending at the first point
	kaWinding2D broken;
	broken.AddPoint(kaVec2(0, 1));
	broken.AddPoint(kaVec2(2, 1));
	broken.AddPoint(kaVec2(1, std::nanf("")));
	ASSERT_TRUE(broken.RayIntersection(kaVec2(-5, 0), kaVec2(1, 0), scale1, scale2, edges));
	EXPECT_EQ(edges[0], 1);
	EXPECT_EQ(edges[1], 2);
}

// The bounds' test before a ray's never refuses a ray the winding's own test
// meets, for lines grazing a corner within the tenth of a unit that counts
// as on the line, along the axes (either zero) and slanted; and it refuses
// most of the rays that pass by.
TEST(Winding2D, RayMayIntersectKeepsEveryRayThatMeets) {
	unsigned seed = 7;
	auto next = [&seed](float lo, float hi) {
		seed = seed * 1103515245u + 12345u;
		return lo + (hi - lo) * float((seed >> 8) & 0xFFFF) / 65535.0f;
	};
	const kaVec2 dirs[] = { { 1, 0 }, { -1, 0 }, { 0, 1 }, { 0, -1 }, { -0.0f, 1 }, { 1, -0.0f }, { 3, 1 }, { -1, 2 } };
	int met = 0, refused = 0;
	for (int k = 0; k < 4000; k++) {
		kaWinding2D w = Circle(3 + k % 6, next(0, 1));
		const kaVec2 at(next(-40, 40), next(-40, 40));
		for (int i = 0; i < w.GetNumPoints(); i++) {
			w[i] = w[i] * next(0.2f, 3.0f) + at;
		}
		kaVec2 bounds[2];
		w.GetBounds(bounds);
		const kaVec2 dir = k % 3 ? dirs[k % 8] : kaVec2(next(-5, 5), next(-5, 5));
		// through a corner, moved off it by about the tenth, else anywhere
		kaVec2 start(next(-60, 60), next(-60, 60));
		if (k % 2) {
			const kaVec2 side(-dir.y, dir.x);
			start = w[k % w.GetNumPoints()] + side * (next(-0.12f, 0.12f) / std::max(side.Length(), 1e-6f)) -
				dir * next(-5, 5);
		}
		float scale1, scale2;
		const bool meets = w.RayIntersection(start, dir, scale1, scale2);
		const bool may = kaWinding2D::RayMayIntersect(bounds, start, dir);
		ASSERT_TRUE(may || !meets) << k;
		met += meets;
		refused += !may;
	}
	EXPECT_GT(met, 500);
	EXPECT_GT(refused, 1000);
}

}  // namespace

namespace {

// The side of each point of the ray's line is found a few points at a time:
// one point off the others' side, at every place in outlines of 3 to 16
// points, is the one whose two edges are met, and a point whose side is not
// a number counts as behind wherever it lies.
TEST(Winding2D, RayIntersectionFindsTheOddPointAnywhere) {
	const float nan = std::nanf("");
	struct Case {
		float others, odd;  // the points' heights above the ray's line y = 0
		bool meets;
	};
	const Case cases[] = {
		{ 5, -5, true },   // one behind, the rest in front
		{ -5, 5, true },   // one in front, the rest behind
		{ 5, nan, true },  // not a number: behind
		{ -5, nan, false },
		{ 5, 0.05f, false },  // on the line
	};
	for (const Case &c : cases) {
		for (int n = 3; n <= MAX_POINTS_ON_WINDING_2D; n++) {
			for (int j = 0; j < n; j++) {
				kaWinding2D w;
				for (int i = 0; i < n; i++) {
					w.AddPoint(kaVec2(float(i), i == j ? c.odd : c.others));
				}
				float scale1, scale2;
				int edges[2] = { -1, -1 };
				const bool meets = w.RayIntersection(kaVec2(-100, 0), kaVec2(1, 0), scale1, scale2, edges);
				ASSERT_EQ(meets, c.meets) << c.odd << " n " << n << " j " << j;
				if (meets) {
					const int before = j > 0 ? j - 1 : n - 1;
					EXPECT_EQ(std::min(edges[0], edges[1]), std::min(before, j)) << c.odd << " n " << n << " j " << j;
					EXPECT_EQ(std::max(edges[0], edges[1]), std::max(before, j)) << c.odd << " n " << n << " j " << j;
				}
			}
		}
	}
}

// Rays against random outlines of 3 to 8 points: anywhere, along the axes
// and through a corner moved off it by about the tenth that counts as on the
// line, so that every path of the test is taken (no crossing, points on the
// line, an edge parallel to the ray, the nearer crossing behind the start).
// Every answer to the bit, recorded, as the avoidance's paths depend on
// them. The points come from an integer sequence and float arithmetic alone,
// the same on every target.
TEST(Winding2D, RayIntersectionAnswersAsItAlwaysDid) {
	uint32_t seed = 99;
	auto next = [&seed](float lo, float hi) {
		seed = seed * 1103515245u + 12345u;
		return lo + (hi - lo) * float((seed >> 8) & 0xFFFF) / 65535.0f;
	};
	uint64_t digest = kFnv1aBasis;
	auto mix = [&digest](uint32_t v) { digest = Fnv1a(&v, sizeof(v), digest); };
	auto bits = [](float f) {
		uint32_t u;
		memcpy(&u, &f, sizeof(u));
		return u;
	};
	const kaVec2 dirs[] = { { 1, 0 }, { 0, -1 }, { -1, 0 }, { 0, 1 }, { 2, 1 }, { -1, 3 } };
	int met = 0;
	for (int k = 0; k < 6000; k++) {
		kaWinding2D w;
		const int n = 3 + k % 6;
		// every draw in its own statement: the order of a call's arguments or
		// of an expression's operands is the compiler's and differs between
		// targets
		const float atX = next(-300, 300);
		const float atY = next(-300, 300);
		const kaVec2 at(atX, atY);
		for (int i = 0; i < n; i++) {
			// on a square's outline, clockwise, or scattered
			const float t = float(i) / float(n) * 4.0f;
			const float f = t - float(int(t));
			const kaVec2 corner[4] = { { -1, -1 }, { -1, 1 }, { 1, 1 }, { 1, -1 } };
			const kaVec2 a = corner[int(t) % 4], b = corner[(int(t) + 1) % 4];
			kaVec2 p = a + (b - a) * f;
			if (k % 4 == 0) {
				p.x = next(-1, 1);
				p.y = next(-1, 1);
			}
			const float size = next(8.0f, 40.0f);
			w.AddPoint(at + p * size);
		}
		kaVec2 dir;
		if (k % 3) {
			dir = dirs[k % 6] * next(0.5f, 300.0f);
		} else {
			dir.x = next(-50, 50);
			dir.y = next(-50, 50);
		}
		kaVec2 start;
		start.x = at.x + next(-80, 80);
		start.y = at.y + next(-80, 80);
		if (k % 2) {
			// through corner k % n, off it across the ray by up to about the tenth
			const kaVec2 side(-dir.y, dir.x);
			const float len = std::fabs(side.x) + std::fabs(side.y);
			const float across = next(-0.15f, 0.15f);
			const float along = next(-2, 2);
			start = w[k % n] + side * (across / len) - dir * along;
		}
		float scale1 = -1, scale2 = -1;
		int edges[2] = { -1, -1 };
		const bool meets = w.RayIntersection(start, dir, scale1, scale2, edges);
		met += meets;
		mix(meets);
		mix(bits(scale1));
		mix(bits(scale2));
		mix(uint32_t(edges[0]));
		mix(uint32_t(edges[1]));
	}
	EXPECT_GT(met, 1500);
	EXPECT_EQ(digest, 0x4eb3a7de5576ec34ull) << std::hex << digest;
}

}  // namespace
