// The frustum's tests on random frustums and shapes against a double-precision
// brute-force reference: a culled shape is really disjoint, an exact test agrees
// with the reference wherever the reference is clear by a margin, and the
// constructions enclose what they are built around.
#include "kalib/bv/Frustum.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "FrustumReference.h"
#include "kalib/geometry/Winding.h"

namespace {

const bool mathReady = (kaMath::Init(), true);

using ref::V;
using namespace frustum_ref;

constexpr int kCases = 20000 / ref::kCaseDivisor;

TEST(FrustumOracle, PointsAndPlanes) {
	std::mt19937 random(101);
	for (int trial = 0; trial < kCases; trial++) {
		const kaFrustum f = RandomFrustum(random);
		const RefFrustum r(f);
		const kaVec3 p = NearbyPoint(random, f);
		const double outside = r.Outside(p);
		if (std::fabs(outside) > r.Tolerance()) {
			ASSERT_EQ(f.CullPoint(p), outside > 0) << trial;
			ASSERT_EQ(f.ContainsPoint(p), outside < 0) << trial;
		}

		// a plane through a nearby point: the corners decide distance and side
		const kaVec3 n = ref::RandomDirection(random);
		const kaPlane plane(n, n * NearbyPoint(random, f));
		double lo = 1e300, hi = -1e300;
		for (const V &c : r.shape.corners) {
			const double d = V(n) * c + plane.d;
			lo = std::min(lo, d);
			hi = std::max(hi, d);
		}
		const double expected = lo > 0 ? lo : hi < 0 ? hi : 0;
		ASSERT_NEAR(f.PlaneDistance(plane), expected, r.Tolerance()) << trial;
		if (lo > r.Tolerance()) {
			ASSERT_EQ(f.PlaneSide(plane, 0), SIDE_FRONT) << trial;
		} else if (hi < -r.Tolerance()) {
			ASSERT_EQ(f.PlaneSide(plane, 0), SIDE_BACK) << trial;
		} else if (lo < -r.Tolerance() && hi > r.Tolerance()) {
			ASSERT_EQ(f.PlaneSide(plane, 0), SIDE_CROSS) << trial;
		}
		float min, max;
		f.AxisProjection(n, min, max);
		ASSERT_NEAR(min, lo - plane.d, r.Tolerance()) << trial;
		ASSERT_NEAR(max, hi - plane.d, r.Tolerance()) << trial;
	}
}

// The largest, over the frustum's planes, of the smallest distance of the corners
// beyond it: above 0 every corner lies beyond one and the same plane.
double BeyondOnePlane(const RefFrustum &f, const std::vector<V> &corners) {
	double best = -1e300;
	for (const ref::HalfSpace &h : f.planes) {
		double least = 1e300;
		for (const V &c : corners) {
			least = std::min(least, (h.n * c - h.d) / h.n.Length());
		}
		best = std::max(best, least);
	}
	return best;
}

// Every cull that says outside is right: the reference finds the shapes apart.
// And the culls are as sharp as their rule: a shape that no plane of the frustum
// has wholly beyond it is kept, and one wholly beyond a plane is culled when it
// lies in front of the apex. (Behind the apex a shape can be beyond both planes
// of a side pair; the tests look only at the plane on the side of its centre.)
TEST(FrustumOracle, CullsAreConservative) {
	std::mt19937 random(103);
	int culled[5] = {};
	for (int trial = 0; trial < kCases; trial++) {
		const kaFrustum f = RandomFrustum(random);
		const RefFrustum r(f);
		const double tolerance = r.Tolerance();
		auto check = [&](bool answer, double separation, double beyond, double front) {
			if (answer) {
				EXPECT_GT(separation, -tolerance);
			}
			if (beyond < -tolerance) {
				EXPECT_FALSE(answer);
			} else if (beyond > tolerance && front > tolerance) {
				EXPECT_TRUE(answer);
			}
			return answer;
		};
		auto nearestDepth = [&](const ref::Shape &shape) {
			double least = 1e300;
			for (const V &c : shape.corners) {
				least = std::min(least, r.Local(c).x);
			}
			return least;
		};
		auto shapeCheck = [&](bool answer, const ref::Shape &shape) {
			return check(answer, ref::Separation(r.shape, shape), BeyondOnePlane(r, shape.corners),
				nearestDepth(shape));
		};

		const kaBounds bounds = RandomBounds(random, f);
		culled[0] += shapeCheck(f.CullBounds(bounds), BoundsShape(bounds));
		const kaBox box = RandomBox(random, f);
		culled[1] += shapeCheck(f.CullBox(box), ref::BoxShape(box));
		const kaSphere sphere = RandomSphere(random, f);
		const double radius = sphere.GetRadius();
		culled[2] += check(f.CullSphere(sphere), DistanceToFrustum(r, sphere.GetOrigin()) - radius,
			r.Outside(sphere.GetOrigin()) - radius, r.Local(sphere.GetOrigin()).x - radius);
		kaFrustum other = RandomFrustum(random);
		other.SetOrigin(NearbyPoint(random, f));
		culled[3] += shapeCheck(f.CullFrustum(other), RefFrustum(other).shape);
		const kaWinding winding = RandomWinding(random, f);
		culled[4] += shapeCheck(f.CullWinding(winding), WindingShape(winding));
		ASSERT_FALSE(HasFailure()) << trial;
	}
	// the shapes are placed so that a fair share of each kind is culled
	for (int count : culled) {
		EXPECT_GT(count, kCases / 10);
	}
}

TEST(FrustumOracle, SegmentsAndRays) {
	std::mt19937 random(107);
	for (int trial = 0; trial < kCases; trial++) {
		const kaFrustum f = RandomFrustum(random);
		const RefFrustum r(f);
		const kaVec3 start = NearbyPoint(random, f);
		const kaVec3 end = NearbyPoint(random, f);
		const double margin = r.Tolerance();
		double t0, t1;
		const bool hit = ref::ClipSegment(r.planes, start, end, margin, t0, t1);
		const bool miss = !ref::ClipSegment(r.planes, start, end, -margin, t0, t1);
		if (hit || miss) {
			ASSERT_EQ(f.LineIntersection(start, end), hit) << trial;
		}

		// the infinite line: where it enters and leaves
		const kaVec3 dir = end - start;
		const double length = V(dir).Length();
		if (length < 1e-3 * r.scale) {
			continue;
		}
		const double reach = 10 * r.scale / length;
		const V a = V(start) - V(dir) * reach, b = V(start) + V(dir) * reach;
		float s1, s2;
		const bool answer = f.RayIntersection(start, dir, s1, s2);
		if (ref::ClipSegment(r.planes, a, b, margin, t0, t1)) {
			ASSERT_TRUE(answer) << trial;
			ref::ClipSegment(r.planes, a, b, 0, t0, t1);
			const double tolerance = 20 * margin / length;
			ASSERT_NEAR(s1, -reach + 2 * reach * t0, tolerance) << trial;
			ASSERT_NEAR(s2, -reach + 2 * reach * t1, tolerance) << trial;
		} else if (!ref::ClipSegment(r.planes, a, b, -margin, t0, t1)) {
			ASSERT_FALSE(answer) << trial;
		}
	}
}

// The frustum from a point around a volume holds the volume, its near plane
// touches it, and a side plane touches it in each direction.
TEST(FrustumOracle, FromProjectionEncloses) {
	std::mt19937 random(109);
	int built = 0;
	for (int trial = 0; trial < kCases / 2; trial++) {
		const kaFrustum view = RandomFrustum(random);
		const kaBox box = RandomBox(random, view);
		const kaVec3 from = NearbyPoint(random, view);
		kaFrustum f;
		f.SetOrigin(vec3_origin);
		f.SetAxis(mat3_identity);
		const bool ok = f.FromProjection(box, from, 1e4f);
		kaVec3 corners[8];
		box.ToPoints(corners);
		double nearest = 1e300;
		for (const kaVec3 &c : corners) {
			nearest = std::min(nearest, (V(c) - V(from)) * V(f.GetAxis()[0]));
		}
		if (!ok) {
			EXPECT_EQ(f.GetFarDistance(), 0.0f);
			ASSERT_LE(nearest, 1.0 + 1e-3) << trial;
			continue;
		}
		built++;
		const RefFrustum r(f);
		double maxY = 0, maxZ = 0;
		for (const kaVec3 &c : corners) {
			const V local = r.Local(c);
			ASSERT_LT(r.Outside(c), 1e-5 * local.Length()) << trial;
			maxY = std::max(maxY, std::fabs(local.y / local.x));
			maxZ = std::max(maxZ, std::fabs(local.z / local.x));
		}
		ASSERT_NEAR(f.GetNearDistance(), nearest, 1e-5 * nearest) << trial;
		ASSERT_NEAR(f.GetLeft() * f.GetInvFar(), maxY, 1e-5 * (1 + maxY)) << trial;
		ASSERT_NEAR(f.GetUp() * f.GetInvFar(), maxZ, 1e-5 * (1 + maxZ)) << trial;

		const kaSphere sphere = RandomSphere(random, view);
		if (f.FromProjection(sphere, from, 1e4f)) {
			const RefFrustum s(f);
			const V local = s.Local(sphere.GetOrigin());
			const double dist = local.Length();
			EXPECT_NEAR(local.y, 0, 1e-5 * dist);
			EXPECT_NEAR(f.GetNearDistance(), dist - sphere.GetRadius(), 1e-5 * dist);
			// the side planes are tangent to the sphere
			for (int i = 2; i < 6; i++) {
				const ref::HalfSpace &h = s.planes[i];
				EXPECT_NEAR((h.n * V(sphere.GetOrigin()) - h.d) / h.n.Length(), -sphere.GetRadius(), 1e-4 * dist);
			}
		}
	}
	EXPECT_GT(built, kCases / 8);
}

}  // namespace
