/*
 * Checks a sphere's plane, segment, ray and point-fitting operations against values worked out by
 * hand. The segment test is also compared on random cases with a double-precision distance from
 * the centre to the segment, which shares no code with the sphere class. Both set-up calls run
 * during static initialisation, ahead of the tests.
 */
#include "kalib/bv/Sphere.h"

#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "Reference.h"
#include "kalib/math/Simd.h"

namespace {

const bool mathReady = (kaMath::Init(), kaSIMD::Init(), true);

TEST(Sphere, Planes) {
	const kaSphere s(kaVec3(1, 2, 3), 2);
	struct Case {
		kaPlane plane;
		float epsilon;
		float distance;
		int side;
	};
	// The distance is the centre's signed plane distance moved towards zero by the radius, or 0
	// when the plane cuts or touches the sphere: for z = 0 it is 3 - 2 = 1. Epsilon changes only
	// the side, and a distance equal to it still counts as crossing.
	const Case cases[] = {
		{ kaPlane(0, 0, 1, -1), 0, 0, SIDE_CROSS },	// the plane exactly radius in front of the centre
		{ kaPlane(0, 0, 1, 0), 0, 1, SIDE_FRONT },
		{ kaPlane(0, 0, 1, 0), 1, 1, SIDE_CROSS },
		{ kaPlane(0, 0, -1, 0), 0, -1, SIDE_BACK },
		{ kaPlane(1, 0, 0, -1), 0, 0, SIDE_CROSS },
		{ kaPlane(-1, 0, 0, 10), 0.5f, 7, SIDE_FRONT },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(s.PlaneDistance(c.plane), c.distance) << c.plane.d;
		EXPECT_EQ(s.PlaneSide(c.plane, c.epsilon), c.side) << c.plane.d;
	}
	EXPECT_EQ(sphere_zero.GetOrigin(), vec3_origin);
	EXPECT_EQ(sphere_zero.GetRadius(), 0.0f);
}

TEST(Sphere, Segments) {
	const kaSphere s(kaVec3(0, 0, 0), 1);
	struct Case {
		kaVec3 start, end;
		bool hit;
	};
	// A hit needs a point strictly closer to the centre than the radius, so touching at y = 1
	// misses. The zero-length segment is judged by its single point.
	const Case cases[] = {
		{ { -2, 1, 0 }, { 2, 1, 0 }, false },	// tangent
		{ { -2, 0.99f, 0 }, { 2, 0.99f, 0 }, true },
		{ { 3, 3, 0 }, { 0.5f, 0, 0 }, true },	// the end inside
		{ { 0.2f, 0, 0 }, { 5, 0, 0 }, true },	// the start inside, pointing out
		{ { 0.2f, 0, 0 }, { 0.2f, 0, 0 }, true },
		{ { 2, 0, 0 }, { 5, 0, 0 }, false },	// heading away
		{ { 5, 0, 0 }, { 2, 0, 0 }, false },	// stopping short
		{ { 1, 0, 0 }, { 1, 1, 0 }, false },	// from the surface outwards
	};
	for (const Case &c : cases) {
		EXPECT_EQ(s.LineIntersection(c.start, c.end), c.hit) << c.start.x << " " << c.end.x;
	}

	std::mt19937 random(23);
	std::uniform_real_distribution<float> coord(-10, 10), size(0.1f, 6);
	for (int trial = 0; trial < 20000 / ref::kCaseDivisor; trial++) {
		const kaSphere sphere(kaVec3(coord(random), coord(random), coord(random)), size(random));
		const kaVec3 a(coord(random), coord(random), coord(random)), b(coord(random), coord(random), coord(random));
		const double d = std::sqrt(ref::SegmentDistanceSqr(sphere.GetOrigin(), a, b)) - sphere.GetRadius();
		// Within 1e-3 of touching, float rounding may decide either way, so those cases are
		// skipped.
		if (std::fabs(d) > 1e-3) {
			ASSERT_EQ(sphere.LineIntersection(a, b), d < 0) << trial;
		}
	}
}

TEST(Sphere, Rays) {
	const kaSphere s(kaVec3(0, 0, 0), 2);
	float s1 = 7, s2 = 8;
	// a miss leaves both untouched
	EXPECT_FALSE(s.RayIntersection(kaVec3(-5, 3, 0), kaVec3(1, 0, 0), s1, s2));
	EXPECT_EQ(s1, 7.0f);
	EXPECT_EQ(s2, 8.0f);
	// from inside: enters behind the start and leaves ahead of it
	EXPECT_TRUE(s.RayIntersection(kaVec3(1, 0, 0), kaVec3(2, 0, 0), s1, s2));
	// Fractions are in units of the direction's length, and s1 is the exit: 1 + 2 * 0.5 = 2 and 1
	// + 2 * -1.5 = -2.
	EXPECT_FLOAT_EQ(s1, 0.5f);
	EXPECT_FLOAT_EQ(s2, -1.5f);
	EXPECT_TRUE(s.RayIntersection(kaVec3(-6, 0, 0), kaVec3(1, 0, 0), s1, s2));
	EXPECT_FLOAT_EQ(s1, 8.0f);
	EXPECT_FLOAT_EQ(s2, 4.0f);
}

TEST(Sphere, FromPoints) {
	kaSphere s(kaVec3(9, 9, 9), 9);
	s.FromPoints(nullptr, 0);
	EXPECT_EQ(s.GetOrigin(), vec3_origin);
	EXPECT_EQ(s.GetRadius(), 0.0f);
	const kaVec3 one(3, -4, 5);
	s.FromPoints(&one, 1);
	EXPECT_EQ(s.GetOrigin(), one);
	EXPECT_EQ(s.GetRadius(), 0.0f);
	const kaVec3 two[] = { { 0, 0, 0 }, { 6, 8, 0 } };
	s.FromPoints(two, 2);
	EXPECT_EQ(s.GetOrigin(), kaVec3(3, 4, 0));
	EXPECT_FLOAT_EQ(s.GetRadius(), 5.0f);
	// The centre is the middle of the points' bounds, (-1, 0, 0) to (3, 2, 1), not their average.
	// The farthest point gives the radius: 4 + 1 + 0.25 = 5.25 squared.
	const kaVec3 many[] = { { -1, 0, 0 }, { 3, 0, 0 }, { 1, 2, 0 }, { 1, 0, 1 } };
	s.FromPoints(many, 4);
	EXPECT_EQ(s.GetOrigin(), kaVec3(1, 1, 0.5f));
	EXPECT_FLOAT_EQ(s.GetRadius(), sqrtf(5.25f));
}

}  // namespace
