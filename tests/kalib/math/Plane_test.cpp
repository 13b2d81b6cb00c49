/*
 * Compares planes and Pluecker lines with results worked out by hand. A plane holds a, b, c, d
 * with a*x + b*y + c*z + d = 0, so d is the negated distance along a unit normal, which explains
 * the signs in the expected values. The plane tests cover classification, snapping, fitting and
 * intersection; the line tests then build lines from points, rays and pairs of planes and measure
 * how two lines pass each other.
 */
#include "kalib/math/Plane.h"

#include <gtest/gtest.h>

#include "kalib/math/Pluecker.h"

namespace {

const bool mathReady = (kaMath::Init(), true);

TEST(Plane, Type) {
	struct Case {
		kaPlane plane;
		int type;
	};
	// Types 0 to 2 are the positive axes and 3 to 5 the negative ones; 6, 7 and 8 mean that only
	// x, y or z is zero, and 9 that none is. The length of the normal plays no part, a negative
	// zero counts as zero, and an all-zero normal is classed with -z.
	const Case cases[] = {
		{ { 0, 0, 0, 7 }, 5 }, { { 0, 0, -1, 0 }, 5 }, { { 1, 0, 0, 0 }, 0 }, { { 0.6f, 0.8f, 0, 0 }, 8 },
		{ { 0, 2, 0, 0 }, 1 }, { { 0, 0, 3, 0 }, 2 }, { { -1, 0, 0, 0 }, 3 }, { { 0, -1, 0, 0 }, 4 },
		{ { 0, 0.6f, 0.8f, 0 }, 6 }, { { 0.6f, 0, 0.8f, 0 }, 7 }, { { 0.5f, 0.5f, 0.7f, 0 }, 9 },
		{ { -0.0f, 0, 1, 0 }, 2 },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(c.plane.Type(), c.type) << c.plane.ToString();
	}
}

TEST(Plane, NormalizeAndDegeneracies) {
	kaPlane p(0, 0, 2, 4);
	EXPECT_EQ(p.Normalize(), 2.0f);
	// d is not divided
	EXPECT_EQ(p, kaPlane(0, 0, 1, 4));
	kaPlane nearly(0, 0, 0.9999f, 3);
	nearly.Normalize(false);
	EXPECT_EQ(nearly.c, 1.0f);
	// Scaling alone would leave x at 2.5e-31; the true argument asks for such remains to be
	// snapped away.
	kaPlane snapped(1e-30f, 0, 4, 0);
	snapped.Normalize(true);
	EXPECT_EQ(snapped, kaPlane(0, 0, 1, 0));
	kaPlane zero(0, 0, 0, 5);
	// The returned length is the one before scaling, so 0 reports a normal without direction,
	// which is then replaced by (0, 0, -1).
	EXPECT_EQ(zero.Normalize(), 0.0f);
	EXPECT_EQ(zero, kaPlane(0, 0, -1, 5));

	kaPlane almostAxial(0, 0, 0.99999f, -16.0004f);
	EXPECT_TRUE(almostAxial.FixDegeneracies(0.01f));
	// Once the normal is axial, d is rounded too, as -16.0004 lies within 0.01 of a whole number.
	EXPECT_EQ(almostAxial, kaPlane(0, 0, 1, -16));
	kaPlane slanted(0.6f, 0.8f, 0, -16.0004f);
	EXPECT_FALSE(slanted.FixDegeneracies(0.01f));
	EXPECT_EQ(slanted.d, -16.0004f);
	kaPlane far(0, 0.9999f, 0, 3.4f);
	EXPECT_TRUE(far.FixDegeneracies(0.01f));
	// The normal snaps, but 3.4 is 0.4 away from 3, so d stays; the change to the normal alone
	// makes the result true.
	EXPECT_EQ(far, kaPlane(0, 1, 0, 3.4f));
}

TEST(Plane, PointsAndSides) {
	kaPlane p;
	ASSERT_TRUE(p.FromPoints(kaVec3(0, 0, 5), kaVec3(1, 0, 5), kaVec3(0, 1, 5)));
	// The order of the points picks the side: counterclockwise seen from above gives a normal
	// pointing down, and -5 + d = 0 gives d = 5.
	EXPECT_EQ(p, kaPlane(0, 0, -1, 5));
	EXPECT_EQ(p.Dist(), -5.0f);
	// -2 + 5 = 3, positive and therefore in front.
	EXPECT_EQ(p.Distance(kaVec3(3, 3, 2)), 3.0f);
	EXPECT_EQ(p.Side(kaVec3(3, 3, 2)), SIDE_FRONT);
	EXPECT_EQ(p.Side(kaVec3(3, 3, 6)), SIDE_BACK);
	EXPECT_EQ(p.Side(kaVec3(3, 3, 5.05f), 0.1f), SIDE_ON);
	EXPECT_FALSE(p.FromPoints(kaVec3(0, 0, 0), kaVec3(1, 1, 1), kaVec3(2, 2, 2)));
	p.SetNormal(kaVec3(1, 0, 0));
	p.FitThroughPoint(kaVec3(7, 1, 1));
	EXPECT_EQ(p.d, -7.0f);
	EXPECT_EQ(-p, kaPlane(-1, 0, 0, 7));
	// The first tolerance applies to the normal and the second to d, which differs by 0.3 here.
	EXPECT_TRUE(p.Compare(kaPlane(1.001f, 0, 0, -7.3f), 0.01f, 0.5f));
	EXPECT_FALSE(p.Compare(kaPlane(1.001f, 0, 0, -7.3f), 0.01f, 0.1f));
	// This constructor takes a distance and stores it negated, unlike the one with four floats.
	EXPECT_EQ(kaPlane(kaVec3(0, 1, 0), 3.0f), kaPlane(0, 1, 0, -3));
	EXPECT_EQ(plane_origin, kaPlane(0, 0, 0, 0));
	EXPECT_STREQ(kaPlane(0, 0.5f, -1, 12).ToString(), "0 0.5 -1 12");
}

TEST(Plane, HeightFit) {
	kaPlane p(9, 9, 9, 9);
	const kaVec3 one[] = { { 3, 4, 5 } };
	ASSERT_TRUE(p.HeightFit(one, 1));
	// A single point gives the level plane through it.
	EXPECT_EQ(p, kaPlane(0, 0, 1, -5));

	const kaVec3 two[] = { { 0, 0, 0 }, { 1, 0, 1 } };
	ASSERT_TRUE(p.HeightFit(two, 2));
	EXPECT_TRUE(p.Normal().Compare(kaVec3(-kaMath::SQRT_1OVER2, 0, kaMath::SQRT_1OVER2), 1e-6f));
	EXPECT_NEAR(p.Distance(two[1]), 0.0f, 1e-6f);

	// points on the plane z = 0.5 x - 0.25 y + 2, off it a little either way
	const kaVec3 many[] = { { 0, 0, 2.01f }, { 4, 0, 3.99f }, { 0, 4, 1.0f }, { 4, 4, 3.0f }, { 2, 2, 2.5f } };
	// The two errors of 0.01 tilt a least-squares fit slightly: its x slope is 7.96 / 16 = 0.4975
	// instead of 0.5, hence the wider tolerance on the normal.
	ASSERT_TRUE(p.HeightFit(many, 5));
	kaVec3 normal(-0.5f, 0.25f, 1);
	normal.Normalize();
	EXPECT_TRUE(p.Normal().Compare(normal, 3e-3f)) << p.ToString(4);
	EXPECT_NEAR(p.Distance(kaVec3(2, 2, 2.5f)), 0.0f, 1e-2f);

	// points stacked on one line in x and y, or none: false, the plane untouched
	const kaPlane before = p;
	const kaVec3 column[] = { { 1, 1, 0 }, { 1, 1, 5 }, { 1, 1, 7 } };
	EXPECT_FALSE(p.HeightFit(column, 3));
	// Only x and y count here: about their mean the sums of x*x, y*y and x*y are all 5, so the
	// determinant 5 * 5 - 5 * 5 is 0 and no slope can be solved for.
	const kaVec3 line[] = { { 0, 0, 0 }, { 1, 1, 5 }, { 2, 2, 7 }, { 3, 3, 1 } };
	EXPECT_FALSE(p.HeightFit(line, 4));
	EXPECT_FALSE(p.HeightFit(column, 0));
	EXPECT_EQ(memcmp(&p, &before, sizeof(p)), 0);
}

TEST(Plane, PlaneIntersection) {
	const kaPlane floor(0, 0, 1, -2), wall(1, 0, 0, -3);
	kaVec3 start(9, 9, 9), dir(8, 8, 8);
	ASSERT_TRUE(floor.PlaneIntersection(wall, start, dir));
	// The direction is the cross product of the two normals, (0,0,1) x (1,0,0).
	EXPECT_EQ(dir, kaVec3(0, 1, 0));
	// Any point on the common line would do, so start is tested against both planes and not
	// against fixed coordinates.
	EXPECT_NEAR(floor.Distance(start), 0.0f, 1e-6f);
	EXPECT_NEAR(wall.Distance(start), 0.0f, 1e-6f);
	// not unit normals, at an angle
	const kaPlane a(0, 2, 2, -4), b(3, 0, 1, 1);
	ASSERT_TRUE(a.PlaneIntersection(b, start, dir));
	EXPECT_NEAR(a.Distance(start), 0.0f, 1e-5f);
	EXPECT_NEAR(b.Distance(start), 0.0f, 1e-5f);
	EXPECT_NEAR(a.Normal() * dir, 0.0f, 1e-6f);
	EXPECT_NEAR(b.Normal() * dir, 0.0f, 1e-6f);
	// parallel planes: false, outputs as they were
	start.Set(1, 2, 3);
	dir.Set(4, 5, 6);
	// Opposite normals of different length are still parallel.
	EXPECT_FALSE(floor.PlaneIntersection(kaPlane(0, 0, -2, 7), start, dir));
	EXPECT_EQ(start, kaVec3(1, 2, 3));
	EXPECT_EQ(dir, kaVec3(4, 5, 6));
}

TEST(Pluecker, Lines) {
	const kaPluecker line(kaVec3(1, 2, 3), kaVec3(4, 6, 8));
	// Elements 2, 4 and 5 hold the direction, with x and z negated; 0, 1 and 3 are the cross terms
	// that fix the line's position.
	EXPECT_EQ(line, kaPluecker(1 * 6 - 4 * 2, 1 * 8 - 4 * 3, 1 - 4, 2 * 8 - 6 * 3, 3 - 8, 6 - 2));
	kaPluecker ray;
	ray.FromRay(kaVec3(1, 2, 3), kaVec3(3, 4, 5));
	EXPECT_EQ(ray, line);

	// the sign of the permuted inner product tells on which side one line passes the other
	const kaPluecker xAxis(kaVec3(0, 0, 0), kaVec3(1, 0, 0));
	const kaPluecker above(kaVec3(0, -1, 1), kaVec3(0, 1, 1)), below(kaVec3(0, -1, -1), kaVec3(0, 1, -1));
	const kaPluecker meeting(kaVec3(0, -1, 0), kaVec3(0, 1, 0)), parallel(kaVec3(0, 1, 1), kaVec3(5, 1, 1));
	EXPECT_GT(xAxis * above, 0.0f);
	EXPECT_LT(xAxis * below, 0.0f);
	// Lines that meet or run parallel lie in one plane, and for those the product is zero.
	EXPECT_EQ(xAxis.PermutedInnerProduct(meeting), 0.0f);
	EXPECT_EQ(xAxis.PermutedInnerProduct(parallel), 0.0f);
	EXPECT_EQ(pluecker_origin, kaPluecker(0, 0, 0, 0, 0, 0));
	EXPECT_STREQ(xAxis.ToString(), "0 0 -1 0 0 0");
}

TEST(Pluecker, FromPlanesAndDistance) {
	kaPluecker p;
	ASSERT_TRUE(p.FromPlanes(kaPlane(0, 0, 1, 0), kaPlane(0, 1, 0, 0)));
	// the x axis, up to scale
	EXPECT_EQ(p, kaPluecker(0, 0, -1, 0, 0, 0));
	ASSERT_TRUE(p.FromPlanes(kaPlane(0, 0, 1, -2), kaPlane(1, 0, 0, -3)));
	const kaPluecker expected(kaVec3(3, 0, 2), kaVec3(3, 1, 2));
	// Either sign is accepted, since negating all six elements gives the same line run the other
	// way.
	EXPECT_TRUE(p.Compare(expected * -1.0f, 1e-6f) || p.Compare(expected, 1e-6f)) << p.ToString();
	EXPECT_FALSE(p.FromPlanes(kaPlane(0, 0, 1, 0), kaPlane(0, 0, 2, 5)));

	// skew lines a known distance apart
	struct Case {
		kaVec3 s1, e1, s2, e2;
		float distanceSqr;
	};
	const Case cases[] = {
		{ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 0, 3 }, { 0, 1, 3 }, 9.0f },
		{ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 5, -2 }, { 0, 5, 2 }, 25.0f },
		{ { 1, 1, 1 }, { 2, 2, 1 }, { 0, 0, 4 }, { 1, -1, 4 }, 9.0f },
		{ { 0, 0, 0 }, { 1, 0, 0 }, { 0, -1, 0 }, { 0, 1, 0 }, 0.0f },
	};
	for (const Case &c : cases) {
		const kaPluecker a(c.s1, c.e1), b(c.s2, c.e2);
		EXPECT_NEAR(a.Distance3DSqr(b), c.distanceSqr, 1e-4f) << c.s2.ToString();
	}
	// Parallel lines have no common perpendicular direction to measure along, so -1 comes back
	// instead of the squared distance, which would be 9 + 9 = 18.
	EXPECT_EQ(kaPluecker(kaVec3(0, 0, 0), kaVec3(1, 0, 0)).Distance3DSqr(kaPluecker(kaVec3(0, 3, 3), kaVec3(2, 3, 3))),
		-1.0f);
}

}  // namespace
