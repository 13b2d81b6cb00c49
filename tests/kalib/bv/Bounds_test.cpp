#include "kalib/bv/Bounds.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

const bool mathReady = (kaMath::Init(), true);

kaBounds Box(float x0, float y0, float z0, float x1, float y1, float z1) {
	return kaBounds(kaVec3(x0, y0, z0), kaVec3(x1, y1, z1));
}

kaBounds Cleared() {
	kaBounds b;
	b.Clear();
	return b;
}

TEST(Bounds, ClearedAndGrowing) {
	kaBounds b;
	b.FromPoints(nullptr, 0);
	EXPECT_TRUE(b.IsCleared());
	EXPECT_EQ(b, Box(1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f));
	EXPECT_TRUE(b.AddPoint(kaVec3(1, 2, 3)));
	EXPECT_EQ(b, kaBounds(kaVec3(1, 2, 3)));
	EXPECT_FALSE(b.AddPoint(kaVec3(1, 2, 3)));
	EXPECT_TRUE(b.AddPoint(kaVec3(0, 5, 3)));
	EXPECT_EQ(b, Box(0, 2, 3, 1, 5, 3));
	EXPECT_FALSE(b.AddPoint(kaVec3(0.5f, 3, 3)));

	const kaVec3 points[] = { { 4, -1, 2 }, { -2, 6, 0 }, { 1, 1, 9 } };
	b.FromPoints(points, 3);
	EXPECT_EQ(b, Box(-2, -1, 0, 4, 6, 9));

	// a cleared operand leaves the union unchanged, from either side
	EXPECT_EQ(b + Cleared(), b);
	EXPECT_EQ(Cleared() + b, b);
	EXPECT_EQ(b + Box(-5, 0, 0, 0, 7, 1), Box(-5, -1, 0, 4, 7, 9));
	EXPECT_EQ(bounds_zero, kaBounds(vec3_origin));
	// stored as min x, y, z, then max x, y, z
	const kaBounds stored = Box(1, 2, 3, 4, 5, 6);
	const float *raw = stored.ToFloatPtr();
	EXPECT_EQ(std::vector<float>(raw, raw + 6), std::vector<float>({ 1, 2, 3, 4, 5, 6 }));
}

TEST(Bounds, ClearedBoundsAgainstPlanesAndLines) {
	const kaBounds b = Cleared();
	EXPECT_FALSE(b.LineIntersection(kaVec3(-100, 3, 7), kaVec3(200, -5, 1)));
	const kaPlane plane(0.6f, 0.8f, 0, -5);
	EXPECT_EQ(b.PlaneDistance(plane), 0.0f);
	EXPECT_EQ(b.PlaneSide(plane, 0.1f), SIDE_CROSS);
}

TEST(Bounds, Radius) {
	EXPECT_FLOAT_EQ(Box(-3, 0, 0, 2, 1, 1).GetRadius(), sqrtf(11.0f));
	// about a centre, per axis the farther face
	EXPECT_FLOAT_EQ(Box(-3, 0, 0, 2, 1, 1).GetRadius(kaVec3(1, 0, 0)), sqrtf(16.0f + 1 + 1));
	EXPECT_EQ(bounds_zero.GetRadius(), 0.0f);
}

TEST(Bounds, CornerOrder) {
	kaVec3 p[8];
	Box(1, 2, 3, 4, 5, 6).ToPoints(p);
	const kaVec3 expected[8] = { { 1, 2, 3 }, { 4, 2, 3 }, { 4, 5, 3 }, { 1, 5, 3 },
		{ 1, 2, 6 }, { 4, 2, 6 }, { 4, 5, 6 }, { 1, 5, 6 } };
	for (int i = 0; i < 8; i++) {
		EXPECT_EQ(p[i], expected[i]) << i;
	}
}

TEST(Bounds, ShrinkByBounds) {
	EXPECT_EQ(Box(0, 0, 0, 10, 10, 10) - Box(-1, -2, -3, 1, 2, 3), Box(1, 2, 3, 9, 8, 7));
	// the result would be empty on z: the size check of the operator fails
	EXPECT_DEATH((void)(Box(0, 0, 0, 10, 10, 2) - Box(-1, -1, -1, 1, 1, 1)),
		"Bounds\\.cpp:[0-9]+: .*operator-.*Assertion .*b\\[1\\]\\[2\\] - b\\[0\\]\\[2\\] > "
		"a\\.b\\[1\\]\\[2\\] - a\\.b\\[0\\]\\[2\\].* failed");
}

TEST(Bounds, RayEdgeCases) {
	const kaBounds b = Box(-1, -1, -1, 1, 1, 1);
	float scale = 99.0f;
	EXPECT_TRUE(b.RayIntersection(kaVec3(0.5f, 0, 0), kaVec3(1, 0, 0), scale));
	EXPECT_EQ(scale, 0.0f);
	// outside on x, moving along y only
	scale = 99.0f;
	EXPECT_FALSE(b.RayIntersection(kaVec3(5, 0, 0), kaVec3(0, 1, 0), scale));
	EXPECT_EQ(scale, 0.0f);
	// the box behind the start is reported with a negative scale
	EXPECT_TRUE(b.RayIntersection(kaVec3(5, 0, 0), kaVec3(2, 0, 0), scale));
	EXPECT_EQ(scale, -2.0f);
	// the scale is written for a miss once a crossing axis is chosen
	EXPECT_FALSE(b.RayIntersection(kaVec3(5, 5, 0), kaVec3(-1, 0, 0), scale));
	EXPECT_EQ(scale, 4.0f);
	// a corner touch counts
	EXPECT_TRUE(b.RayIntersection(kaVec3(3, 3, 0), kaVec3(-1, -1, 0), scale));
	EXPECT_EQ(scale, 2.0f);
}

TEST(Bounds, Translations) {
	kaBounds b;
	b.FromPointTranslation(kaVec3(1, 2, 3), vec3_origin);
	EXPECT_EQ(b, kaBounds(kaVec3(1, 2, 3)));
	b.FromPointTranslation(kaVec3(1, 2, 3), kaVec3(-4, 5, 0));
	EXPECT_EQ(b, Box(-3, 2, 3, 1, 7, 3));

	const kaBounds local = Box(-1, -2, -3, 1, 2, 3);
	b.FromBoundsTranslation(local, kaVec3(10, 0, 0), mat3_identity, kaVec3(0, -1, 2));
	EXPECT_EQ(b, Box(9, -3, -3, 11, 2, 5));
	// one bit away from the identity takes the transformed path, which rounds differently
	const kaBounds odd = Box(0.1f, 0.2f, 0.3f, 0.7f, 1.9f, 2.3f);
	kaMat3 nearly = mat3_identity;
	nearly[1][1] = nextafterf(1.0f, 2.0f);
	kaBounds direct, transformed, viaTransform;
	direct.FromBoundsTranslation(odd, kaVec3(1000.3f, 0, 0), mat3_identity, vec3_origin);
	transformed.FromBoundsTranslation(odd, kaVec3(1000.3f, 0, 0), nearly, vec3_origin);
	viaTransform.FromTransformedBounds(odd, kaVec3(1000.3f, 0, 0), nearly);
	EXPECT_EQ(transformed, viaTransform);
	EXPECT_NE(direct, transformed);
	EXPECT_EQ(direct, odd + kaVec3(1000.3f, 0, 0));
}

TEST(Bounds, TransformedBounds) {
	// a quarter turn about z swaps the x and y extents
	const kaMat3 quarter(0, 1, 0, -1, 0, 0, 0, 0, 1);
	kaBounds b;
	b.FromTransformedBounds(Box(0, 0, 0, 4, 2, 2), kaVec3(10, 0, 0), quarter);
	EXPECT_TRUE(b.Compare(Box(8, 0, 0, 10, 4, 2), 1e-6f));
}

// Samples of the path a point takes under the rotation, angle fraction 0 to 1.
template <class F>
void SampleArc(const kaVec3 &point, const kaRotation &rotation, int steps, F &&visit) {
	for (int s = 0; s <= steps; s++) {
		const kaRotation part(rotation.GetOrigin(), rotation.GetVec(), rotation.GetAngle() * s / steps);
		visit(part * point);
	}
}

TEST(Bounds, PointRotationHullsTheArc) {
	std::mt19937 random(1);
	std::uniform_real_distribution<float> coord(-50, 50), angle(-179.9f, 179.9f);
	for (int n = 0; n < 200; n++) {
		kaVec3 vec(coord(random), coord(random), coord(random));
		vec.Normalize();
		const kaRotation rotation(kaVec3(coord(random), coord(random), coord(random)), vec, angle(random));
		const kaVec3 point(coord(random), coord(random), coord(random));
		kaBounds b, samples = Cleared();
		b.FromPointRotation(point, rotation);
		SampleArc(point, rotation, 2000, [&](const kaVec3 &p) { samples.AddPoint(p); });
		// holds every sample and is no larger than the arc
		EXPECT_TRUE(b.Compare(samples, 0.02f)) << n;
		EXPECT_TRUE(b.Expand(0.01f).ContainsPoint(samples[0]) && b.Expand(0.01f).ContainsPoint(samples[1])) << n;
	}
	// a point on the axis does not move
	kaBounds b;
	b.FromPointRotation(kaVec3(1, 2, 7), kaRotation(kaVec3(1, 2, 0), kaVec3(0, 0, 1), 90.0f));
	EXPECT_TRUE(b.Compare(kaBounds(kaVec3(1, 2, 7)), 1e-5f));
}

TEST(Bounds, HalfTurnsAndMoreTakeTheCubeAboutTheRotationOrigin) {
	const kaVec3 origin(100, -50, 20);
	const kaVec3 point(103, -50, 24);  // 5 from the origin
	for (float angle : { 180.0f, -180.0f, 270.0f, 720.0f }) {
		kaBounds b;
		b.FromPointRotation(point, kaRotation(origin, kaVec3(0, 0, 1), angle));
		EXPECT_TRUE(b.Compare(Box(95, -55, 15, 105, -45, 25), 1e-4f)) << angle;
	}
	// just below half a turn the arc is used: the point stays above z = 24
	kaBounds arc;
	arc.FromPointRotation(point, kaRotation(origin, kaVec3(0, 0, 1), 179.9f));
	EXPECT_EQ(arc[0].z, 24.0f);
	EXPECT_EQ(arc[1].z, 24.0f);

	// bounds (1, 1, 1)-(3, 3, 3) about the coordinate origin
	kaBounds b;
	b.FromBoundsRotation(Box(1, 1, 1, 3, 3, 3), vec3_origin, mat3_identity, kaRotation(vec3_origin, kaVec3(0, 0, 1), 180));
	const float r = kaVec3(1, 1, 1).Length() + kaVec3(2, 2, 2).Length();
	EXPECT_EQ(b, Box(-r, -r, -r, r, r, r));

	// placed bounds far from the coordinate origin, turned about a point near them:
	// every sample of the sweep lies in the cube
	const kaBounds local = Box(-2, -1, -1, 2, 1, 3);
	const kaVec3 placed(500, 300, -40);
	const kaMat3 axis = kaRotation(vec3_origin, kaVec3(0, 0.6f, 0.8f), 30).ToMat3();
	const kaRotation spin(kaVec3(505, 300, -40), kaVec3(1, 0, 0), 360);
	b.FromBoundsRotation(local, placed, axis, spin);
	kaVec3 corners[8];
	local.ToPoints(corners);
	for (const kaVec3 &c : corners) {
		SampleArc(placed + c * axis, spin, 720, [&](const kaVec3 &p) { EXPECT_TRUE(b.ContainsPoint(p)) << p.ToString(); });
	}
}

TEST(Bounds, BoundsRotationHullsEveryCorner) {
	std::mt19937 random(2);
	std::uniform_real_distribution<float> coord(-20, 20), angle(-170, 170);
	for (int n = 0; n < 50; n++) {
		kaVec3 vec(coord(random), coord(random), coord(random));
		vec.Normalize();
		const kaRotation rotation(kaVec3(coord(random), coord(random), coord(random)), vec, angle(random));
		const kaMat3 axis = kaRotation(vec3_origin, kaVec3(0, 0, 1), coord(random) * 9).ToMat3();
		const kaVec3 origin(coord(random), coord(random), coord(random));
		kaBounds local = Cleared();
		local.AddPoint(kaVec3(coord(random), coord(random), coord(random)));
		local.AddPoint(kaVec3(coord(random), coord(random), coord(random)));
		kaBounds b, samples = Cleared();
		b.FromBoundsRotation(local, origin, axis, rotation);
		kaVec3 corners[8];
		local.ToPoints(corners);
		for (const kaVec3 &c : corners) {
			SampleArc(origin + c * axis, rotation, 1000, [&](const kaVec3 &p) { samples.AddPoint(p); });
		}
		EXPECT_TRUE(b.Compare(samples, 0.02f)) << n;
	}
}

// Brute force in double precision: the range of t over which start + t * dir lies
// in the box, or none; margin widens (or, negative, narrows) the box.
bool LineRange(const kaBounds &b, const kaVec3 &start, const kaVec3 &dir, double margin, double &t0, double &t1) {
	t0 = -1e300;
	t1 = 1e300;
	for (int i = 0; i < 3; i++) {
		const double lo = double(b[0][i]) - margin, hi = double(b[1][i]) + margin, s = start[i], d = dir[i];
		if (d == 0.0) {
			if (s < lo || s > hi) {
				return false;
			}
			continue;
		}
		double a = (lo - s) / d, c = (hi - s) / d;
		if (a > c) {
			std::swap(a, c);
		}
		t0 = std::max(t0, a);
		t1 = std::min(t1, c);
	}
	return t0 <= t1;
}

struct RandomRays {
	std::mt19937 random{ 3 };
	std::uniform_real_distribution<float> coord{ -100, 100 };
	std::uniform_int_distribution<int> roll{ 0, 5 };

	kaBounds NextBox() {
		kaBounds b = Cleared();
		b.AddPoint(kaVec3(coord(random), coord(random), coord(random)));
		b.AddPoint(kaVec3(coord(random), coord(random), coord(random)));
		return b;
	}
	kaVec3 NextDir() {
		kaVec3 d(coord(random), coord(random), coord(random));
		// axis-parallel components are common in traces
		for (int i = 0; i < 3; i++) {
			if (roll(random) == 0) {
				d[i] = 0.0f;
			}
		}
		return d;
	}
	kaVec3 NextPoint() { return kaVec3(coord(random), coord(random), coord(random)); }
};

TEST(Bounds, RayAgreesWithDoubleOracle) {
	RandomRays rays;
	int hits = 0, behind = 0, inside = 0, checked = 0;
	for (int n = 0; n < 20000; n++) {
		const kaBounds b = rays.NextBox();
		const kaVec3 start = rays.NextPoint(), dir = rays.NextDir();
		double t0, t1, n0, n1;
		const bool wide = LineRange(b, start, dir, 1e-3, t0, t1);
		const bool narrow = LineRange(b, start, dir, -1e-3, n0, n1);
		if (wide != narrow) {
			continue;  // too close to an edge for float to be judged
		}
		checked++;
		float scale = 12345.0f;
		const bool hit = b.RayIntersection(start, dir, scale);
		ASSERT_EQ(hit, wide) << n;
		if (!hit) {
			continue;
		}
		hits++;
		if (b.ContainsPoint(start)) {
			inside++;
			EXPECT_EQ(scale, 0.0f) << n;
		} else {
			// the entry ahead, or for bounds behind the start the nearest face behind
			const double expected = n0 > 0 ? (t0 + n0) / 2 : (t1 + n1) / 2;
			behind += expected < 0;
			EXPECT_NEAR(scale, expected, 1e-3 * std::max(1.0, std::fabs(expected))) << n;
		}
	}
	EXPECT_GT(checked, 19000);
	EXPECT_GT(hits, 2000);
	EXPECT_GT(behind, 500);
	EXPECT_GT(inside, 100);
}

TEST(Bounds, SegmentAndPlaneAgreeWithDoubleOracle) {
	RandomRays rays;
	for (int n = 0; n < 20000; n++) {
		const kaBounds b = rays.NextBox();
		const kaVec3 start = rays.NextPoint(), end = rays.NextPoint();
		double t0, t1, n0, n1;
		const bool wide = LineRange(b, start, end - start, 1e-3, t0, t1) && t1 >= -1e-5 && t0 <= 1 + 1e-5;
		const bool narrow = LineRange(b, start, end - start, -1e-3, n0, n1) && n1 >= 1e-5 && n0 <= 1 - 1e-5;
		if (wide == narrow) {
			ASSERT_EQ(b.LineIntersection(start, end), wide) << n;
		}

		// the plane against the nearest and farthest corner
		kaVec3 normal = rays.NextDir();
		if (normal.Normalize() == 0.0f) {
			continue;
		}
		const kaPlane plane(normal, rays.coord(rays.random));
		kaVec3 corners[8];
		b.ToPoints(corners);
		double lo = 1e300, hi = -1e300;
		for (const kaVec3 &c : corners) {
			const double d = double(plane.a) * c.x + double(plane.b) * c.y + double(plane.c) * c.z + plane.d;
			lo = std::min(lo, d);
			hi = std::max(hi, d);
		}
		const double expected = lo > 0 ? lo : hi < 0 ? hi : 0.0;
		EXPECT_NEAR(b.PlaneDistance(plane), expected, 1e-3) << n;
		const float epsilon = 0.5f;
		if (std::fabs(lo - epsilon) > 1e-3 && std::fabs(hi + epsilon) > 1e-3) {
			const int side = lo > epsilon ? SIDE_FRONT : hi < -epsilon ? SIDE_BACK : SIDE_CROSS;
			EXPECT_EQ(b.PlaneSide(plane, epsilon), side) << n;
		}
	}
}

TEST(Bounds, InlineOverlaps) {
	const kaBounds b = Box(0, 0, 0, 2, 2, 2);
	EXPECT_TRUE(b.IntersectsBounds(Box(2, 2, 2, 3, 3, 3)));
	EXPECT_FALSE(b.IntersectsBounds(Box(2.001f, 0, 0, 3, 3, 3)));
	EXPECT_TRUE(b.ContainsPoint(kaVec3(2, 0, 1)));
	EXPECT_FALSE(b.ContainsPoint(kaVec3(2, -0.001f, 1)));
	EXPECT_EQ(b.Expand(1), Box(-1, -1, -1, 3, 3, 3));
	EXPECT_EQ(b.GetCenter(), kaVec3(1, 1, 1));
	EXPECT_FALSE(Cleared().IntersectsBounds(b));
}

}  // namespace
