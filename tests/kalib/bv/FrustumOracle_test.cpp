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

#include "Reference.h"
#include "kalib/geometry/Winding.h"

namespace {

const bool mathReady = (kaMath::Init(), true);

using ref::V;

// Distances below this, relative to the frustum's size, count as touching.
constexpr double kMargin = 2e-5;

// The frustum as the reference sees it, from its fields in double precision.
struct RefFrustum {
	V origin, axis[3];
	double dNear, dFar, dLeft, dUp;
	std::vector<ref::HalfSpace> planes;
	ref::Shape shape;
	double scale;

	explicit RefFrustum(const kaFrustum &f)
		: origin(f.GetOrigin()), dNear(f.GetNearDistance()), dFar(f.GetFarDistance()), dLeft(f.GetLeft()),
		  dUp(f.GetUp()) {
		for (int i = 0; i < 3; i++) {
			axis[i] = f.GetAxis()[i];
		}
		const V n[6] = { axis[0] * -1.0, axis[0], axis[1] * dFar - axis[0] * dLeft, axis[1] * -dFar - axis[0] * dLeft,
			axis[2] * dFar - axis[0] * dUp, axis[2] * -dFar - axis[0] * dUp };
		const double d[6] = { -dNear - axis[0] * origin, dFar + axis[0] * origin, n[2] * origin, n[3] * origin,
			n[4] * origin, n[5] * origin };
		for (int i = 0; i < 6; i++) {
			planes.push_back({ n[i], d[i] });
			shape.normals.push_back(n[i]);
		}
		for (int k = 0; k < 4; k++) {
			const V side = axis[1] * ((k & 2) ? dLeft : -dLeft) + axis[2] * ((k & 1) ? dUp : -dUp);
			shape.corners.push_back(origin + (axis[0] * dFar + side) * (dNear / dFar));
			shape.corners.push_back(origin + axis[0] * dFar + side);
			shape.edges.push_back(axis[0] * dFar + side);
		}
		shape.edges.push_back(axis[1]);
		shape.edges.push_back(axis[2]);
		scale = std::max({ dFar, dLeft, dUp, origin.Length() });
	}

	V Local(const V &p) const { return V((p - origin) * axis[0], (p - origin) * axis[1], (p - origin) * axis[2]); }
	V World(const V &local) const { return origin + axis[0] * local.x + axis[1] * local.y + axis[2] * local.z; }
	// The largest plane distance of p, normalised: above 0 outside.
	double Outside(const V &p) const {
		double worst = -1e300;
		for (const ref::HalfSpace &h : planes) {
			worst = std::max(worst, (h.n * p - h.d) / h.n.Length());
		}
		return worst;
	}
	double Tolerance() const { return kMargin * scale; }
};

kaFrustum RandomFrustum(std::mt19937 &random) {
	std::uniform_real_distribution<float> coord(-60, 60), unit(0, 1);
	kaFrustum f;
	f.SetOrigin(kaVec3(coord(random), coord(random), coord(random)));
	f.SetAxis(ref::RandomAxis(random));
	const float dNear = unit(random) < 0.25f ? 0.0f : 0.5f + 30 * unit(random);
	const float dFar = dNear + 5 + 200 * unit(random);
	f.SetSize(dNear, dFar, dFar * (0.1f + 1.5f * unit(random)), dFar * (0.1f + 1.5f * unit(random)));
	return f;
}

// A point near the frustum: inside it, beside it, behind its apex or beyond its far plane.
kaVec3 NearbyPoint(std::mt19937 &random, const kaFrustum &f) {
	std::uniform_real_distribution<float> s(-1, 1), depth(-0.3f, 1.3f);
	const float x = depth(random) * f.GetFarDistance();
	const float reach = std::max(std::fabs(x), 0.2f * f.GetFarDistance()) * f.GetInvFar();
	const float y = 1.5f * s(random) * f.GetLeft() * reach;
	const float z = 1.5f * s(random) * f.GetUp() * reach;
	return f.GetOrigin() + x * f.GetAxis()[0] + y * f.GetAxis()[1] + z * f.GetAxis()[2];
}

float RandomSize(std::mt19937 &random, const kaFrustum &f) {
	return std::uniform_real_distribution<float>(0.005f, 0.3f)(random) * f.GetFarDistance();
}

kaBox RandomBox(std::mt19937 &random, const kaFrustum &f) {
	const float size = RandomSize(random, f);
	std::uniform_real_distribution<float> part(0.05f, 1);
	return kaBox(NearbyPoint(random, f), kaVec3(size * part(random), size * part(random), size * part(random)),
		ref::RandomAxis(random));
}

kaBounds RandomBounds(std::mt19937 &random, const kaFrustum &f) {
	const float size = RandomSize(random, f);
	std::uniform_real_distribution<float> part(0.05f, 1);
	const kaVec3 c = NearbyPoint(random, f);
	const kaVec3 h(size * part(random), size * part(random), size * part(random));
	return kaBounds(c - h, c + h);
}

kaSphere RandomSphere(std::mt19937 &random, const kaFrustum &f) {
	return kaSphere(NearbyPoint(random, f), RandomSize(random, f));
}

// A convex polygon of 3 to 8 points on a circle about a nearby point.
kaWinding RandomWinding(std::mt19937 &random, const kaFrustum &f) {
	std::uniform_real_distribution<float> unit(0, 1);
	const kaMat3 frame = ref::RandomAxis(random);
	const kaVec3 c = NearbyPoint(random, f);
	const float r = RandomSize(random, f) * 2;
	const int n = 3 + int(random() % 6);
	float angles[8];
	for (int i = 0; i < n; i++) {
		angles[i] = kaMath::TWO_PI * unit(random);
	}
	std::sort(angles, angles + n);
	kaWinding w;
	for (int i = 0; i < n; i++) {
		w.AddPoint(c + r * cosf(angles[i]) * frame[1] + r * sinf(angles[i]) * frame[2]);
	}
	return w;
}

ref::Shape WindingShape(const kaWinding &w) {
	ref::Shape s;
	const int n = w.GetNumPoints();
	for (int i = 0; i < n; i++) {
		s.corners.push_back(w[i].ToVec3());
		s.edges.push_back(V(w[(i + 1) % n].ToVec3()) - V(w[i].ToVec3()));
	}
	kaPlane plane;
	w.GetPlane(plane);
	s.normals.push_back(plane.Normal());
	return s;
}

ref::Shape BoundsShape(const kaBounds &b) {
	return ref::BoxShape(kaBox(b));
}

// The distance from p to the frustum: 0 inside, else to the nearest face, edge or corner.
double DistanceToFrustum(const RefFrustum &f, const V &p) {
	if (f.Outside(p) <= 0) {
		return 0;
	}
	double best = 1e300;
	const std::vector<V> &c = f.shape.corners;	// near k at 2k, far k at 2k + 1
	// faces: the projection on the plane, when it lies in the frustum
	for (const ref::HalfSpace &h : f.planes) {
		const double len = h.n.Length();
		const double d = (h.n * p - h.d) / len;
		if (d <= 0) {
			continue;
		}
		const V q = p - h.n * (d / len);
		if (f.Outside(q) < 1e-9 * f.scale) {
			best = std::min(best, d);
		}
	}
	const int ring[4] = { 0, 1, 3, 2 };
	for (int k = 0; k < 4; k++) {
		const int a = ring[k], b = ring[(k + 1) % 4];
		best = std::min(best, std::sqrt(ref::SegmentDistanceSqr(p, c[2 * a], c[2 * b])));
		best = std::min(best, std::sqrt(ref::SegmentDistanceSqr(p, c[2 * a + 1], c[2 * b + 1])));
		best = std::min(best, std::sqrt(ref::SegmentDistanceSqr(p, c[2 * a], c[2 * a + 1])));
	}
	return best;
}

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
