// Projection bounds, clipped projection bounds and the exact intersection tests
// on small hand-made cases; FrustumBoundsOracle_test checks them on random ones.
#include "kalib/bv/Frustum.h"

#include <cmath>

#include <gtest/gtest.h>

#include "kalib/geometry/Winding.h"

namespace {

const bool mathReady = (kaMath::Init(), true);

// Looking along +x from the origin, left +y, up +z: near 10, far 100, the far
// rectangle 50 wide each side and 25 high, so Y = 2 y / x and Z = 4 z / x.
kaFrustum View(float dNear = 10) {
	kaFrustum f;
	f.SetOrigin(vec3_origin);
	f.SetAxis(mat3_identity);
	f.SetSize(dNear, 100, 50, 25);
	return f;
}

kaBox AxisBox(const kaVec3 &mins, const kaVec3 &maxs) {
	return kaBox(kaBounds(mins, maxs));
}

bool HoldsNoPoint(const kaBounds &b) {
	return b[0].x > b[1].x && b[0].y > b[1].y && b[0].z > b[1].z;
}

kaWinding Polygon(std::initializer_list<kaVec3> points) {
	kaWinding w;
	for (const kaVec3 &p : points) {
		w.AddPoint(p);
	}
	return w;
}

TEST(FrustumProjection, Boxes) {
	const kaFrustum f = View();
	kaBounds pb;
	// wholly beyond the left plane
	EXPECT_FALSE(f.ProjectionBounds(AxisBox(kaVec3(40, 30, -1), kaVec3(50, 40, 1)), pb));
	EXPECT_TRUE(HoldsNoPoint(pb));

	// wholly inside the side planes: the range of the corners' projections
	ASSERT_TRUE(f.ProjectionBounds(AxisBox(kaVec3(40, -4, -2), kaVec3(80, 8, 4)), pb));
	EXPECT_TRUE(pb.Compare(kaBounds(kaVec3(40, -0.2f, -0.2f), kaVec3(80, 0.4f, 0.4f)), 1e-6f))
		<< pb[0].y << " " << pb[1].y << " " << pb[0].z << " " << pb[1].z;
	// the same through axis-aligned bounds
	kaBounds again;
	ASSERT_TRUE(f.ProjectionBounds(kaBounds(kaVec3(40, -4, -2), kaVec3(80, 8, 4)), again));
	EXPECT_EQ(again, pb);

	// holding the apex: the whole view, from behind the apex
	ASSERT_TRUE(f.ProjectionBounds(AxisBox(kaVec3(-5, -1, -1), kaVec3(20, 1, 1)), pb));
	EXPECT_EQ(pb, kaBounds(kaVec3(-5, -1, -1), kaVec3(20, 1, 1)));

	// a wall across the whole view: all four corner rays pass through it
	ASSERT_TRUE(f.ProjectionBounds(AxisBox(kaVec3(60, -100, -100), kaVec3(70, 100, 100)), pb));
	EXPECT_TRUE(pb.Compare(kaBounds(kaVec3(60, -1, -1), kaVec3(70, 1, 1)), 1e-5f));

	// cut by the left and up planes only: the left-up corner ray reaches the far corner
	ASSERT_TRUE(f.ProjectionBounds(AxisBox(kaVec3(60, 10, 5), kaVec3(70, 100, 100)), pb));
	EXPECT_TRUE(pb[1].Compare(kaVec3(70, 1, 1), 1e-5f)) << pb[1].x << " " << pb[1].y << " " << pb[1].z;
	EXPECT_TRUE(pb[0].Compare(kaVec3(60, 10 * 2 / 70.0f, 5 * 4 / 70.0f), 1e-5f));

	// cut by the left plane alone
	ASSERT_TRUE(f.ProjectionBounds(AxisBox(kaVec3(60, 10, -5), kaVec3(70, 100, 5)), pb));
	EXPECT_TRUE(pb.Compare(kaBounds(kaVec3(60, 20 / 70.0f, -20 / 60.0f), kaVec3(70, 1, 20 / 60.0f)), 1e-5f));
}

TEST(FrustumProjection, Segments) {
	const kaFrustum f = View();
	kaBounds pb;
	pb.Clear();
	int startCull, endCull;
	// the nearer end is outside the side planes but still lowers the minimum distance
	f.AddLocalLineToProjectionBoundsSetCull(kaVec3(20, 30, 0), kaVec3(50, 0, 0), startCull, endCull, pb);
	EXPECT_EQ(startCull, 1);
	EXPECT_EQ(endCull, 0);
	EXPECT_FLOAT_EQ(pb[0].x, 20.0f);
	EXPECT_FLOAT_EQ(pb[1].x, 50.0f);
	EXPECT_FLOAT_EQ(pb[1].y, 1.0f);	// the crossing of the left plane
	// an end behind the apex: no lower than 0
	f.AddLocalLineToProjectionBoundsSetCull(kaVec3(-10, 0, 0), kaVec3(50, 0, 0), startCull, endCull, pb);
	EXPECT_EQ(startCull, 15);
	EXPECT_EQ(pb[0].x, 0.0f);

	// only the planes the ends disagree on are crossed
	pb.Clear();
	f.AddLocalLineToProjectionBoundsUseCull(kaVec3(50, 30, -30), kaVec3(50, 30, 30), 1 | 8, 1 | 4, pb);
	EXPECT_TRUE(HoldsNoPoint(pb));
	f.AddLocalLineToProjectionBoundsUseCull(kaVec3(50, 0, -30), kaVec3(50, 0, 30), 8, 4, pb);
	EXPECT_TRUE(pb.Compare(kaBounds(kaVec3(50, 0, -1), kaVec3(50, 0, 1)), 1e-6f));
	f.AddLocalLineToProjectionBoundsUseCull(kaVec3(50, 0, 0), kaVec3(50, 0, 0), 3, 3, pb);

	// the faces of bounds as planes: crossings behind the start count
	float s1, s2;
	const kaBounds unit(kaVec3(-1, -1, -1), kaVec3(1, 1, 1));
	EXPECT_TRUE(f.BoundsRayIntersection(unit, kaVec3(5, 0, 0), kaVec3(1, 0, 0), s1, s2));
	EXPECT_FLOAT_EQ(s1, -6.0f);
	EXPECT_FLOAT_EQ(s2, -4.0f);
	EXPECT_FALSE(f.BoundsRayIntersection(unit, kaVec3(5, 5, 0), kaVec3(1, 0, 0), s1, s2));
	EXPECT_GT(s1, s2);
}

TEST(FrustumProjection, SpheresFrustumsAndWindings) {
	const kaFrustum f = View();
	kaBounds pb;
	ASSERT_TRUE(f.ProjectionBounds(kaSphere(kaVec3(50, 0, 0), 5), pb));
	EXPECT_EQ(pb, kaBounds(kaVec3(0, -1, -1), kaVec3(100, 1, 1)));
	EXPECT_FALSE(f.ProjectionBounds(kaSphere(kaVec3(50, 40, 0), 5), pb));
	EXPECT_TRUE(HoldsNoPoint(pb));

	// a frustum whose apex lies in this one's view
	kaFrustum other = View();
	other.SetOrigin(kaVec3(-5, 0, 0));
	ASSERT_TRUE(f.ProjectionBounds(other, pb));
	EXPECT_EQ(pb, kaBounds(kaVec3(5, -1, -1), kaVec3(95, 1, 1)));
	// a narrow frustum along the axis, wholly inside
	other.SetOrigin(kaVec3(20, 0, 0));
	other.SetSize(10, 50, 5, 5);
	ASSERT_TRUE(f.ProjectionBounds(other, pb));
	EXPECT_TRUE(pb.Compare(kaBounds(kaVec3(30, -10 / 70.0f, -20 / 70.0f), kaVec3(70, 10 / 70.0f, 20 / 70.0f)), 1e-5f));
	// beyond the right plane
	other.SetOrigin(kaVec3(20, -100, 0));
	EXPECT_FALSE(f.ProjectionBounds(other, pb));
	EXPECT_TRUE(HoldsNoPoint(pb));

	EXPECT_FALSE(f.ProjectionBounds(kaWinding(), pb));
	EXPECT_TRUE(HoldsNoPoint(pb));
	// one point: the segment from it to itself
	ASSERT_TRUE(f.ProjectionBounds(Polygon({ { 50, 5, 5 } }), pb));
	EXPECT_TRUE(pb.Compare(kaBounds(kaVec3(50, 0.2f, 0.4f), kaVec3(50, 0.2f, 0.4f)), 1e-6f));
	// a portal larger than the view at distance 50: the corner rays pass through it
	ASSERT_TRUE(f.ProjectionBounds(Polygon({ { 50, -100, -100 }, { 50, 100, -100 }, { 50, 100, 100 },
		{ 50, -100, 100 } }), pb));
	EXPECT_TRUE(pb.Compare(kaBounds(kaVec3(50, -1, -1), kaVec3(50, 1, 1)), 1e-5f));
	// and wound the other way
	ASSERT_TRUE(f.ProjectionBounds(Polygon({ { 50, -100, 100 }, { 50, 100, 100 }, { 50, 100, -100 },
		{ 50, -100, -100 } }), pb));
	EXPECT_TRUE(pb.Compare(kaBounds(kaVec3(50, -1, -1), kaVec3(50, 1, 1)), 1e-5f));
}

// A light at (0, 0, 0) with a cube of radius 100 as its volume and an entity at
// (50, 0, 0): the interaction frustum from the light around the entity, seen from
// a view looking along +y.
TEST(FrustumProjection, ClipToBox) {
	kaFrustum c;
	ASSERT_TRUE(c.FromProjection(AxisBox(kaVec3(45, -5, -5), kaVec3(55, 5, 5)), vec3_origin, 1000));
	const kaBox light(kaVec3(0, 0, 0), kaVec3(100, 100, 100), mat3_identity);
	float fractions[4];
	int planes[4];
	c.ClipFrustumToBox(light, fractions, planes);
	for (int i = 0; i < 4; i++) {
		// every corner ray leaves through the +x face
		EXPECT_EQ(planes[i], 2) << i;
		EXPECT_NEAR(fractions[i] * c.GetFarDistance(), 100, 1e-2f) << i;
	}
	// a box holding the whole frustum: fractions above 1
	c.ClipFrustumToBox(kaBox(kaVec3(0, 0, 0), kaVec3(2000, 2000, 2000), mat3_identity), fractions, planes);
	for (int i = 0; i < 4; i++) {
		EXPECT_GT(fractions[i], 1.0f) << i;
	}
	// a face nearer than 1 beyond the near plane
	c.ClipFrustumToBox(kaBox(kaVec3(0, 0, 0), kaVec3(30, 30, 30), mat3_identity), fractions, planes);
	for (int i = 0; i < 4; i++) {
		EXPECT_FLOAT_EQ(fractions[i], (c.GetNearDistance() + 1) * c.GetInvFar()) << i;
	}

	// corner rays parallel to a pair of box faces from an apex on one of them: the
	// division by the zero component would give 0 / 0 for the two left corners
	const float h = kaMath::SQRT_1OVER2;
	kaFrustum turned;
	turned.SetOrigin(kaVec3(5, 0, 0));
	turned.SetAxis(kaMat3(kaVec3(h, h, 0), kaVec3(-h, h, 0), kaVec3(0, 0, 1)));
	turned.SetSize(1, 10, 10, 10);
	const kaBox slab(kaBounds(kaVec3(-5, -100, -100), kaVec3(5, 100, 100)));
	turned.ClipFrustumToBox(slab, fractions, planes);
	const float expected[4] = { 100 / (10 * kaMath::SQRT_TWO), 0.2f, 0.2f, 100 / (10 * kaMath::SQRT_TWO) };
	const int expectedPlanes[4] = { 8, 2, 2, 8 };
	for (int i = 0; i < 4; i++) {
		EXPECT_NEAR(fractions[i], expected[i], 1e-5f) << i;
		EXPECT_EQ(planes[i], expectedPlanes[i]) << i;
	}
	kaFrustum view = View(1);
	view.SetOrigin(kaVec3(-20, 0, 0));
	kaBounds pb;
	view.ClippedProjectionBounds(turned, slab, pb);
	for (int i = 0; i < 3; i++) {
		EXPECT_TRUE(std::isfinite(pb[0][i]) && std::isfinite(pb[1][i])) << i;
	}
	EXPECT_LE(pb[0].x, pb[1].x);
}

TEST(FrustumProjection, ClipLine) {
	const kaFrustum f = View();
	const kaVec3 local[] = { { 50, 0, 0 }, { 60, 5, 5 }, { 50, 30, 0 }, { 60, 40, 5 }, { 50, -40, 0 }, { 0, 10, 0 },
		{ 0, -10, 0 } };
	// the caller's frame: moved by (1000, 0, 0)
	kaVec3 world[7];
	for (int i = 0; i < 7; i++) {
		world[i] = local[i] + kaVec3(1000, 0, 0);
	}
	kaVec3 start(7, 7, 7), end(7, 7, 7);
	int startClip, endClip;
	ASSERT_TRUE(f.ClipLine(local, world, 0, 1, start, end, startClip, endClip));
	EXPECT_EQ(start, world[0]);
	EXPECT_EQ(end, world[1]);
	EXPECT_EQ(startClip, -1);
	EXPECT_EQ(endClip, -1);
	// wholly beyond the left plane: untouched
	start = end = kaVec3(7, 7, 7);
	EXPECT_FALSE(f.ClipLine(local, world, 2, 3, start, end, startClip, endClip));
	EXPECT_EQ(start, kaVec3(7, 7, 7));
	// across the view: clipped on the right plane at the start, the left at the end
	ASSERT_TRUE(f.ClipLine(local, world, 4, 2, start, end, startClip, endClip));
	EXPECT_EQ(startClip, 1);
	EXPECT_EQ(endClip, 0);
	EXPECT_TRUE(start.Compare(kaVec3(1050, -25, 0), 1e-3f));
	EXPECT_TRUE(end.Compare(kaVec3(1050, 25, 0), 1e-3f));
	// crossings exactly at the apex count here, not in the projection segments
	ASSERT_TRUE(f.ClipLine(local, world, 5, 6, start, end, startClip, endClip));
	EXPECT_EQ(start, kaVec3(1000, 0, 0));
	EXPECT_EQ(end, kaVec3(1000, 0, 0));
	EXPECT_EQ(startClip, 0);
	kaBounds pb;
	pb.Clear();
	int startCull, endCull;
	f.AddLocalLineToProjectionBoundsSetCull(local[5], local[6], startCull, endCull, pb);
	EXPECT_EQ(startCull, 1);
	EXPECT_EQ(endCull, 2);
	EXPECT_GT(pb[0].y, pb[1].y);
}

TEST(FrustumProjection, ClippedBounds) {
	// a view looking along +y at the interaction of a light at the origin, its
	// volume a cube of radius 100, with an entity at (50, 0, 0)
	kaFrustum view;
	view.SetOrigin(kaVec3(50, -200, 0));
	view.SetAxis(kaMat3(kaVec3(0, 1, 0), kaVec3(-1, 0, 0), kaVec3(0, 0, 1)));
	view.SetSize(1, 1000, 1000, 1000);
	kaFrustum c;
	ASSERT_TRUE(c.FromProjection(AxisBox(kaVec3(45, -5, -5), kaVec3(55, 5, 5)), vec3_origin, 1000));
	const kaBox light(kaVec3(0, 0, 0), kaVec3(100, 100, 100), mat3_identity);
	c.ConstrainToBox(light);
	kaBounds pb;
	EXPECT_TRUE(view.ClippedProjectionBounds(c, light, pb));
	// the stretch from the near plane at x 45 to the box face at x 100, widening
	// from 5 to 100 * 5 / 45 each side; Y = (50 - x) / (200 + y)
	EXPECT_NEAR(pb[0].x, 200 - 100 * 5 / 45.0f, 0.01f);
	EXPECT_NEAR(pb[1].x, 200 + 100 * 5 / 45.0f, 0.01f);
	EXPECT_NEAR(pb[1].y, 5 / (200 - 5.0f), 1e-4f);
	EXPECT_NEAR(pb[0].y, -50 / (200 - 100 * 5 / 45.0f), 1e-4f);

	// the view's apex inside the clip frustum: the overlap of the depth ranges
	kaFrustum inside = view;
	inside.SetOrigin(kaVec3(80, 0, 0));
	EXPECT_TRUE(inside.ClippedProjectionBounds(c, light, pb));
	EXPECT_EQ(pb[0].y, -1.0f);
	EXPECT_EQ(pb[1].z, 1.0f);
	EXPECT_LE(pb[0].x, pb[1].x);
	// with a box elsewhere along the view the ranges do not meet
	EXPECT_TRUE(inside.ClippedProjectionBounds(c, kaBox(kaVec3(0, 500, 0), kaVec3(10, 10, 10), mat3_identity), pb));
	EXPECT_GT(pb[0].x, pb[1].x);

	// nothing of the clipped part in view
	kaFrustum away = view;
	away.SetAxis(kaMat3(kaVec3(0, -1, 0), kaVec3(1, 0, 0), kaVec3(0, 0, 1)));
	EXPECT_TRUE(away.ClippedProjectionBounds(c, light, pb));
	EXPECT_GT(pb[0].x, pb[1].x);
}

TEST(FrustumIntersection, Volumes) {
	const kaFrustum f = View();
	// bounds around the whole frustum, and a bar through it with every corner outside
	EXPECT_TRUE(f.IntersectsBounds(kaBounds(kaVec3(-200, -200, -200), kaVec3(200, 200, 200))));
	EXPECT_TRUE(f.IntersectsBounds(kaBounds(kaVec3(50, -100, -1), kaVec3(51, 100, 1))));
	EXPECT_FALSE(f.IntersectsBounds(kaBounds(kaVec3(5, -100, -1), kaVec3(6, 100, 1))));
	// a diamond beside the edge where the left and up planes meet: beyond neither
	// plane alone, yet apart
	const kaMat3 diamond = kaRotation(vec3_origin, kaVec3(1, 0, 0), 45).ToMat3();
	const kaVec3 half(0.1f, 5 * kaMath::SQRT_1OVER2, 5 * kaMath::SQRT_1OVER2);
	EXPECT_FALSE(f.CullBox(kaBox(kaVec3(50, 28, 15.5f), half, diamond)));
	EXPECT_FALSE(f.IntersectsBox(kaBox(kaVec3(50, 28, 15.5f), half, diamond)));
	EXPECT_TRUE(f.IntersectsBox(kaBox(kaVec3(50, 27, 14.5f), half, diamond)));
	const kaMat3 turned = kaRotation(vec3_origin, kaVec3(1, 1, 0), 30).ToMat3();
	EXPECT_TRUE(f.IntersectsBox(kaBox(kaVec3(50, 0, 0), kaVec3(200, 1, 1), turned)));

	kaFrustum other = View();
	other.SetOrigin(kaVec3(50, -200, 0));
	other.SetAxis(kaMat3(kaVec3(0, 1, 0), kaVec3(-1, 0, 0), kaVec3(0, 0, 1)));
	other.SetSize(1, 400, 1, 1);
	EXPECT_TRUE(f.IntersectsFrustum(other));
	EXPECT_TRUE(other.IntersectsFrustum(f));
	other.SetOrigin(kaVec3(50, -200, 40));
	EXPECT_FALSE(f.IntersectsFrustum(other));
}

TEST(FrustumIntersection, Spheres) {
	const kaFrustum f = View();
	struct Case {
		kaVec3 center;
		float radius;
		bool hit;
	};
	const float slant = std::sqrt(100.0f * 100 + 50 * 50);
	const Case cases[] = {
		{ { 50, 0, 0 }, 0, true },	// the centre inside, whatever the radius
		{ { 5, 0, 0 }, 5.01f, true },	// before the near face
		{ { 5, 0, 0 }, 4.99f, false },
		{ { 105, 0, 0 }, 4.99f, false },	// beyond the far face
		{ { 105, 0, 0 }, 5.01f, true },
		// beside the left face, along its normal from (50, 25, 0)
		{ { 50 - 50 * 5 / slant, 25 + 100 * 5 / slant, 0 }, 5.01f, true },
		{ { 50 - 50 * 5 / slant, 25 + 100 * 5 / slant, 0 }, 4.99f, false },
		// beyond the far left edge and the far corner
		{ { 103, 54, 0 }, 4.99f, false },
		{ { 103, 54, 0 }, 5.01f, true },
		{ { 103, 54, 37 }, 13.0f, true },
		{ { 103, 54, 37 }, 12.99f, false },
		// beyond the near corner and the edge where two side planes meet
		{ { 7, -7, 4.5f }, 4.13f, true },	// sqrt(17) from (10, -5, 2.5)
		{ { 7, -7, 4.5f }, 4.11f, false },
		{ { 50, 30, 16 }, 5.0f, false },
		{ { 50, 30, 16 }, 6.0f, true },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(f.IntersectsSphere(kaSphere(c.center, c.radius)), c.hit)
			<< c.center.x << " " << c.center.y << " " << c.center.z << " r " << c.radius;
	}
}

TEST(FrustumIntersection, Windings) {
	const kaFrustum f = View();
	EXPECT_FALSE(f.IntersectsWinding(kaWinding()));
	// its plane has the whole frustum on one side
	EXPECT_FALSE(f.IntersectsWinding(Polygon({ { 5, -100, -100 }, { 5, 100, -100 }, { 5, 100, 100 } })));
	// covering the whole view: found by the frustum's edges
	EXPECT_TRUE(f.IntersectsWinding(Polygon({ { 50, -100, -100 }, { 50, 100, -100 }, { 50, 100, 100 },
		{ 50, -100, 100 } })));
	EXPECT_TRUE(f.IntersectsWinding(Polygon({ { 50, -100, 100 }, { 50, 100, 100 }, { 50, 100, -100 },
		{ 50, -100, -100 } })));
	// a small one inside, and one beside the view
	EXPECT_TRUE(f.IntersectsWinding(Polygon({ { 50, 0, 0 }, { 50, 1, 0 }, { 50, 1, 1 } })));
	EXPECT_FALSE(f.IntersectsWinding(Polygon({ { 50, 30, 0 }, { 50, 40, 0 }, { 60, 40, 1 } })));
	// across a corner of the view without a point inside
	EXPECT_TRUE(f.IntersectsWinding(Polygon({ { 50, 10, 20 }, { 50, 40, -5 }, { 50, 40, 20 } })));
	EXPECT_FALSE(f.IntersectsWinding(Polygon({ { 50, 26, 20 }, { 50, 40, 6 }, { 50, 40, 20 } })));
}

}  // namespace
