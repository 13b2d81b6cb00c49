// The frustum's set-up, culling, segment and construction behaviours on small
// hand-made cases; FrustumOracle_test checks the same operations on random ones.
#include "kalib/bv/Frustum.h"

#include <cmath>

#include <gtest/gtest.h>

#include "kalib/geometry/Winding.h"

namespace {

const bool mathReady = (kaMath::Init(), true);

// Looking along +x from the origin, left +y, up +z: near 10, far 100, the far
// rectangle 50 wide each side and 25 high.
kaFrustum View(float dNear = 10) {
	kaFrustum f;
	f.SetOrigin(vec3_origin);
	f.SetAxis(mat3_identity);
	f.SetSize(dNear, 100, 50, 25);
	return f;
}

kaWinding Polygon(std::initializer_list<kaVec3> points) {
	kaWinding w;
	for (const kaVec3 &p : points) {
		w.AddPoint(p);
	}
	return w;
}

TEST(Frustum, SizesAndCorners) {
	kaFrustum f = View();
	EXPECT_EQ(f.GetInvFar(), 0.01f);
	EXPECT_TRUE(f.IsValid());
	f.MoveFarDistance(200);
	EXPECT_EQ(f.GetFarDistance(), 200.0f);
	EXPECT_EQ(f.GetLeft(), 100.0f);
	EXPECT_EQ(f.GetUp(), 50.0f);
	EXPECT_EQ(f.GetInvFar(), 0.005f);
	f.MoveFarDistance(100);

	kaVec3 index[8], cornerVecs[4], again[8], faces[8];
	f.ToIndexPointsAndCornerVecs(index, cornerVecs);
	f.ToIndexPoints(again);
	f.ToPoints(faces);
	// bits: 1 up, 2 left, 4 far
	EXPECT_EQ(index[0], kaVec3(10, -5, -2.5f));
	EXPECT_EQ(index[3], kaVec3(10, 5, 2.5f));
	EXPECT_EQ(index[5], kaVec3(100, -50, 25));
	EXPECT_EQ(cornerVecs[2], kaVec3(100, 50, -25));
	// face order (+left +up), (-left +up), (-left -up), (+left -up) is index 3, 1, 0, 2
	const int faceToIndex[4] = { 3, 1, 0, 2 };
	for (int k = 0; k < 4; k++) {
		EXPECT_EQ(again[k], index[k]);
		EXPECT_EQ(again[4 + k], index[4 + k]);
		EXPECT_TRUE(faces[k].Compare(index[faceToIndex[k]], 1e-5f)) << k;
		EXPECT_EQ(faces[4 + k], index[4 + faceToIndex[k]]) << k;
	}
	const float ones[4] = { 1, 1, 1, 1 };
	kaVec3 clipped[8];
	f.ToClippedPoints(ones, clipped);
	for (int i = 0; i < 8; i++) {
		EXPECT_EQ(clipped[i], faces[i]) << i;
	}
	const float nears[4] = { 0.1f, 0.1f, 0.1f, 0.1f };
	f.ToClippedPoints(nears, clipped);
	for (int k = 0; k < 4; k++) {
		EXPECT_TRUE(clipped[4 + k].Compare(faces[k], 1e-5f)) << k;
	}

	kaBounds b;
	f.AxisProjection(mat3_identity, b);
	EXPECT_EQ(b, kaBounds(kaVec3(10, -50, -25), kaVec3(100, 50, 25)));
	float lo, hi;
	f.AxisProjection(kaVec3(0, 1, 0), lo, hi);
	EXPECT_EQ(lo, -50.0f);
	EXPECT_EQ(hi, 50.0f);
	f.AxisProjection(index, cornerVecs, kaVec3(-1, 0, 0), lo, hi);
	EXPECT_EQ(lo, -100.0f);
	EXPECT_EQ(hi, -10.0f);
}

TEST(FrustumDeathTest, InvalidSizes) {
	kaFrustum f;
	EXPECT_DEATH(f.SetSize(10, 10, 1, 1), "dFar > dNear");
	EXPECT_DEATH(f.SetSize(-1, 10, 1, 1), "dNear >= 0");
	EXPECT_DEATH(f.SetSize(1, 10, 0, 1), "dLeft > 0");
	f = View();
	EXPECT_DEATH(f.MoveFarDistance(10), "dFar > this->dNear");
}

TEST(Frustum, Planes) {
	const kaFrustum f = View();
	kaPlane planes[6];
	f.ToPlanes(planes);
	EXPECT_EQ(planes[0], kaPlane(-1, 0, 0, 10));
	EXPECT_EQ(planes[1], kaPlane(1, 0, 0, -100));
	kaVec3 corners[8];
	f.ToPoints(corners);
	for (int i = 2; i < 6; i++) {
		EXPECT_NEAR(planes[i].Normal().Length(), 1.0f, 1e-6f);
		EXPECT_EQ(planes[i].d, 0.0f);
		// facing out: the axis point is behind, and each plane holds two far corners
		EXPECT_LT(planes[i].Distance(kaVec3(50, 0, 0)), 0.0f) << i;
		int on = 0;
		for (const kaVec3 &c : corners) {
			const float d = planes[i].Distance(c);
			EXPECT_LT(d, 1e-4f) << i;
			on += d > -1e-4f;
		}
		EXPECT_EQ(on, 4) << i;
	}

	struct Case {
		kaPlane plane;
		float epsilon;
		float distance;
		int side;
	};
	const Case cases[] = {
		{ kaPlane(1, 0, 0, -5), 0, 5, SIDE_FRONT },
		{ kaPlane(-1, 0, 0, 5), 0, -5, SIDE_BACK },
		{ kaPlane(1, 0, 0, -50), 0, 0, SIDE_CROSS },
		// the farthest corner 0.05 in front, compared with +epsilon
		{ kaPlane(-1, 0, 0, 10.05f), 0.1f, 0, SIDE_BACK },
		{ kaPlane(0, 1, 0, -50.5f), 0, -0.5f, SIDE_BACK },
		{ kaPlane(0, 1, 0, -49.5f), 0, 0, SIDE_CROSS },
		{ kaPlane(0, 0, -1, -26), 0, -1, SIDE_BACK },
	};
	for (const Case &c : cases) {
		EXPECT_NEAR(f.PlaneDistance(c.plane), c.distance, 1e-5f) << c.plane.d;
		EXPECT_EQ(f.PlaneSide(c.plane, c.epsilon), c.side) << c.plane.d;
	}
}

TEST(Frustum, Points) {
	const kaFrustum f = View();
	struct Case {
		kaVec3 p;
		bool contained;
	};
	const Case cases[] = {
		{ { 10, 0, 0 }, true }, { { 100, 0, 0 }, true }, { { 50, 25, 0 }, true }, { { 50, -25, 12.5f }, true },
		{ { 9.99f, 0, 0 }, false }, { { 100.01f, 0, 0 }, false }, { { 50, 25.01f, 0 }, false },
		{ { 50, 0, -12.51f }, false }, { { -50, 0, 0 }, false },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(f.ContainsPoint(c.p), c.contained) << c.p.x << " " << c.p.y << " " << c.p.z;
		EXPECT_EQ(f.CullPoint(c.p), !c.contained);
	}
}

TEST(Frustum, CullVolumes) {
	const kaFrustum f = View();
	// bounds about the apex with no near distance, and short of the near plane with one
	EXPECT_FALSE(View(0).CullBounds(kaBounds(kaVec3(-1, -1, -1), kaVec3(1, 1, 1))));
	EXPECT_TRUE(View(10).CullBounds(kaBounds(kaVec3(-1, -1, -1), kaVec3(1, 1, 1))));
	EXPECT_FALSE(f.CullBounds(kaBounds(kaVec3(-1, -1, -1), kaVec3(10, 1, 1))));
	EXPECT_TRUE(f.CullBounds(kaBounds(kaVec3(50, 27, 0), kaVec3(52, 28, 1))));
	EXPECT_FALSE(f.CullBounds(kaBounds(kaVec3(50, 27, 0), kaVec3(60, 28, 1))));
	EXPECT_TRUE(f.CullBounds(kaBounds(kaVec3(50, -28, -13), kaVec3(52, -27, 13))));

	// a box turned 45 degrees reaches further than its centre suggests
	const kaMat3 turned = kaRotation(vec3_origin, kaVec3(0, 0, 1), 45).ToMat3();
	EXPECT_FALSE(f.CullBox(kaBox(kaVec3(50, 28, 0), kaVec3(3, 3, 1), turned)));
	EXPECT_TRUE(f.CullBox(kaBox(kaVec3(50, 30, 0), kaVec3(3, 3, 1), mat3_identity)));
	EXPECT_TRUE(f.CullBox(kaBox(kaVec3(105, 0, 0), kaVec3(3, 3, 3), turned)));

	// a small sphere on the axis halfway is kept; spheres beyond each plane are culled
	EXPECT_FALSE(f.CullSphere(kaSphere(kaVec3(55, 0, 0), 1)));
	EXPECT_TRUE(f.CullSphere(kaSphere(kaVec3(5, 0, 0), 4.9f)));
	EXPECT_FALSE(f.CullSphere(kaSphere(kaVec3(5, 0, 0), 5.1f)));
	EXPECT_TRUE(f.CullSphere(kaSphere(kaVec3(50, 30, 0), 4)));
	EXPECT_FALSE(f.CullSphere(kaSphere(kaVec3(50, 30, 0), 5)));
	EXPECT_TRUE(f.CullSphere(kaSphere(kaVec3(50, 0, -16), 3)));

	kaFrustum other = View();
	other.SetOrigin(kaVec3(0, 200, 0));
	EXPECT_TRUE(f.CullFrustum(other));
	// looking down -y across the view
	other.SetAxis(kaMat3(kaVec3(0, -1, 0), kaVec3(1, 0, 0), kaVec3(0, 0, 1)));
	other.SetOrigin(kaVec3(80, 120, 0));
	EXPECT_FALSE(f.CullFrustum(other));
	other.SetOrigin(kaVec3(0, 90, -200));
	EXPECT_TRUE(f.CullFrustum(other));
}

TEST(Frustum, CullWindings) {
	const kaFrustum f = View();
	int bits[4];
	EXPECT_TRUE(f.CullLocalWinding(nullptr, 0, bits));
	// each point beyond another plane: not culled
	const kaVec3 spread[] = { { 50, 30, 0 }, { 50, -30, 0 }, { 50, 0, 20 }, { 5, 0, 0 } };
	EXPECT_FALSE(f.CullLocalWinding(spread, 4, bits));
	EXPECT_EQ(bits[0], 4);
	EXPECT_EQ(bits[1], 8);
	EXPECT_EQ(bits[2], 16);
	EXPECT_EQ(bits[3], 1);
	const kaVec3 beyond[] = { { 120, 0, 0 }, { 150, 90, -40 } };
	EXPECT_TRUE(f.CullLocalWinding(beyond, 2, bits));
	EXPECT_EQ(bits[1], 2 | 4 | 32);
	EXPECT_FALSE(f.CullWinding(Polygon({ { 50, 30, 0 }, { 50, -30, 0 }, { 50, 0, 20 } })));
	EXPECT_TRUE(f.CullWinding(Polygon({ { 50, 30, 0 }, { 60, 35, 0 }, { 50, 30, 20 } })));
	EXPECT_TRUE(f.CullWinding(kaWinding()));
}

TEST(Frustum, Segments) {
	const kaFrustum f = View();
	struct Case {
		kaVec3 start, end;
		bool hit;
	};
	const Case cases[] = {
		{ { 50, 0, 0 }, { 60, 1, 1 }, true },	// wholly inside
		{ { 0, 0, 0 }, { 50, 0, 0 }, true },	// ends inside, through the near face
		{ { 50, -40, 0 }, { 50, 40, 0 }, true },	// through both side faces
		{ { 50, 25, 0 }, { 50, 40, 0 }, false },	// from a face outwards
		{ { 50, 25, 0 }, { 50, 20, 0 }, true },	// from a face inwards, ending inside
		{ { 10, 0, 0 }, { 100, 0, 0 }, true },	// from the near face to the far face
		{ { 0, 0, 0 }, { 0, 0, 30 }, false },
		{ { 50, 30, -30 }, { 50, 30, 30 }, false },
		{ { 200, 0, 0 }, { 0, 0, 0 }, true },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(f.LineIntersection(c.start, c.end), c.hit) << c.start.y << " " << c.end.y;
	}

	float s1, s2;
	EXPECT_FALSE(f.RayIntersection(kaVec3(0, 100, 0), kaVec3(1, 0, 0), s1, s2));
	EXPECT_EQ(s1, kaMath::INFINITY);
	EXPECT_EQ(s2, -kaMath::INFINITY);
	EXPECT_TRUE(f.RayIntersection(kaVec3(0, 0, 0), kaVec3(10, 0, 0), s1, s2));
	EXPECT_FLOAT_EQ(s1, 1.0f);
	EXPECT_FLOAT_EQ(s2, 10.0f);
	// from inside the line crosses faces on both sides of the start
	EXPECT_TRUE(f.RayIntersection(kaVec3(50, 0, 0), kaVec3(0, 5, 0), s1, s2));
	EXPECT_FLOAT_EQ(s1, -5.0f);
	EXPECT_FLOAT_EQ(s2, 5.0f);
}

TEST(Frustum, FromProjectionOfBoxes) {
	kaFrustum f = View();
	const kaMat3 before = f.GetAxis();
	const kaBox box(kaVec3(0, 0, 0), kaVec3(4, 4, 4), kaRotation(vec3_origin, kaVec3(0, 0, 1), 30).ToMat3());
	// from the box's centre: nothing to aim at
	EXPECT_FALSE(f.FromProjection(box, kaVec3(0, 0, 0), 1000));
	EXPECT_EQ(f.GetNearDistance(), 0.0f);
	EXPECT_EQ(f.GetFarDistance(), 0.0f);
	EXPECT_EQ(f.GetInvFar(), 0.0f);
	EXPECT_EQ(f.GetAxis(), before);
	EXPECT_FALSE(f.IsValid());
	// from inside the box: the first pass's axes stay
	EXPECT_FALSE(f.FromProjection(box, kaVec3(1, 0, 0), 1000));
	EXPECT_EQ(f.GetNearDistance(), 0.0f);
	EXPECT_EQ(f.GetFarDistance(), 0.0f);
	EXPECT_TRUE(f.GetAxis()[0].Compare(kaVec3(-1, 0, 0), 1e-6f));

	// a cube seen along an axis
	const kaBox cube(kaVec3(100, 0, 0), kaVec3(5, 5, 5), mat3_identity);
	ASSERT_TRUE(f.FromProjection(cube, kaVec3(0, 0, 0), 1000));
	EXPECT_TRUE(f.GetAxis()[0].Compare(kaVec3(1, 0, 0), 1e-5f));
	EXPECT_EQ(f.GetOrigin(), vec3_origin);
	EXPECT_EQ(f.GetFarDistance(), 1000.0f);
	EXPECT_FLOAT_EQ(f.GetNearDistance(), 95.0f);
	EXPECT_NEAR(f.GetLeft(), f.GetUp(), 1e-3f);
	EXPECT_NEAR(f.GetLeft(), 1000.0f * 5 / 95, 1e-2f);

	// the same through axis-aligned bounds
	kaFrustum g;
	ASSERT_TRUE(g.FromProjection(kaBounds(kaVec3(95, -5, -5), kaVec3(105, 5, 5)), kaVec3(0, 0, 0), 1000));
	EXPECT_EQ(g.GetAxis(), f.GetAxis());
	EXPECT_EQ(g.GetLeft(), f.GetLeft());
}

TEST(Frustum, FromProjectionOfSpheres) {
	kaFrustum f = View();
	ASSERT_TRUE(f.FromProjection(kaSphere(kaVec3(0, 10, 0), 6), kaVec3(0, 0, 0), 100));
	EXPECT_FLOAT_EQ(f.GetNearDistance(), 4.0f);
	EXPECT_FLOAT_EQ(f.GetLeft(), 75.0f);
	EXPECT_FLOAT_EQ(f.GetUp(), 75.0f);
	EXPECT_TRUE(f.GetAxis()[0].Compare(kaVec3(0, 1, 0), 1e-6f));
	const kaVec3 origin = f.GetOrigin();
	EXPECT_FALSE(f.FromProjection(kaSphere(kaVec3(0, 7, 0), 6), kaVec3(0, 0, 0), 100));
	EXPECT_EQ(f.GetNearDistance(), 0.0f);
	EXPECT_EQ(f.GetFarDistance(), 0.0f);
	EXPECT_EQ(f.GetOrigin(), origin);
	EXPECT_FLOAT_EQ(f.GetLeft(), 75.0f);
}

TEST(Frustum, Constraints) {
	kaFrustum f = View();
	// a sphere behind the near plane: 1 beyond it
	EXPECT_FALSE(f.ConstrainToSphere(kaSphere(kaVec3(-20, 0, 0), 5)));
	EXPECT_EQ(f.GetFarDistance(), 11.0f);
	EXPECT_FLOAT_EQ(f.GetLeft(), 5.5f);
	// a box beyond the far plane moves it out, the sides keeping their slope
	const kaMat3 turned = kaRotation(vec3_origin, kaVec3(0, 0, 1), 90).ToMat3();
	EXPECT_TRUE(f.ConstrainToBox(kaBox(kaVec3(190, 0, 0), kaVec3(3, 10, 1), turned)));
	EXPECT_FLOAT_EQ(f.GetFarDistance(), 200.0f);
	EXPECT_FLOAT_EQ(f.GetLeft(), 100.0f);
	EXPECT_FLOAT_EQ(f.GetUp(), 50.0f);
	EXPECT_TRUE(f.ConstrainToBounds(kaBounds(kaVec3(-5, -5, -5), kaVec3(40, 5, 5))));
	EXPECT_FLOAT_EQ(f.GetFarDistance(), 40.0f);
	EXPECT_FLOAT_EQ(f.GetInvFar(), 1 / 40.0f);
	EXPECT_TRUE(f.ConstrainToSphere(kaSphere(kaVec3(30, 100, 0), 5)));
	EXPECT_FLOAT_EQ(f.GetFarDistance(), 35.0f);
	const kaFrustum other = View();
	EXPECT_TRUE(f.ConstrainToFrustum(other));
	EXPECT_FLOAT_EQ(f.GetFarDistance(), 100.0f);
}

}  // namespace
