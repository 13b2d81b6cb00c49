// Projection bounds and exact intersections on random frustums and shapes against
// a double-precision brute-force reference. The part of a volume inside the side
// planes is a convex region; the reference finds its corners by intersecting
// every three of its bounding planes. The projection bounds must hold the corners
// of that region shrunk by a margin, must stay within [-1, 1], and (for boxes and
// frustums, whose bounds are tight but for the minimum distance) must lie within
// the corners of the region grown by the margin.
#include "kalib/bv/Frustum.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "FrustumReference.h"
#include "kalib/geometry/Winding.h"

namespace {

// Tests the projection bounds and intersection answers of kaFrustum against slower double
// arithmetic. For the bounds, each trial draws a frustum and a shape and collects the side planes
// and the shape's faces in a Region. CheckProjection then compares the float result with the
// corners of that Region, once shrunk and once grown by the frustum's tolerance. Spheres are
// checked by their distance beyond the side planes, and intersections by the sign of a separation
// gap. The math library is initialised here, during static initialisation, so it is ready before a
// test body runs.
const bool mathReady = (kaMath::Init(), true);

using ref::HalfSpace;
using ref::V;
using namespace frustum_ref;

// The coverage limits at the ends of the tests are fractions of this count, so they scale with the
// divisor.
constexpr int kCases = 20000 / ref::kCaseDivisor;

// A convex region as half-spaces with unit normals; the fixed ones (a polygon's
// own plane) are not moved when the region is shrunk or grown.
struct Region {
	// A point p is inside when n * p <= d for every plane; fixed runs parallel to this list.
	std::vector<HalfSpace> planes;
	std::vector<bool> fixed;

	void Add(const HalfSpace &h, bool isFixed = false) {
		// Dividing n and d by the length turns d into a distance, so that Corners can move planes
		// in world units: n (0, 0, 2) with d 10 becomes (0, 0, 1) with d 5. The normal must not be
		// zero.
		const double length = h.n.Length();
		planes.push_back({ h.n * (1 / length), h.d / length });
		fixed.push_back(isFixed);
	}
	// The corners of the region with every movable plane pushed out by grow
	// (inwards when negative).
	std::vector<V> Corners(double grow, double scale) const {
		std::vector<V> corners;
		const size_t n = planes.size();
		std::vector<double> d(n);
		for (size_t i = 0; i < n; i++) {
			// A polygon's plane is held as two opposite half-spaces with the same offset; pulling
			// both inwards would leave no point between them, so fixed planes keep their d.
			d[i] = planes[i].d + (fixed[i] ? 0 : grow);
		}
		for (size_t i = 0; i < n; i++) {
			for (size_t j = i + 1; j < n; j++) {
				const V nij = planes[i].n.Cross(planes[j].n);
				for (size_t k = j + 1; k < n; k++) {
					const double det = nij * planes[k].n;
					// With unit normals the determinant depends on the angles alone. Near 0 the
					// three planes share no single point, as with two opposite box faces.
					if (std::fabs(det) < 1e-9) {
						continue;
					}
					// Cramer's rule for three planes: x <= 2, y <= 3 and z <= 4 meet at (2, 3, 4).
					const V p = (planes[j].n.Cross(planes[k].n) * d[i] + planes[k].n.Cross(planes[i].n) * d[j] +
						nij * d[k]) * (1 / det);
					bool inside = true;
					for (size_t m = 0; m < n && inside; m++) {
						// The three planes that made p are tested too, so the slack must absorb
						// their rounding. It grows with the scale of the scene.
						inside = planes[m].n * p - d[m] <= 1e-9 * scale;
					}
					if (inside) {
						// Where more than three planes meet, as at a frustum's apex, the same
						// corner is stored several times; the callers only take minima and maxima
						// or test for emptiness.
						corners.push_back(p);
					}
				}
			}
		}
		return corners;
	}
};

// Planes 0 and 1, the near and far ones, are left out because projection bounds also cover what
// lies before the near plane or beyond the far one.
void AddSidePlanes(Region &region, const RefFrustum &f) {
	for (int i = 2; i < 6; i++) {
		region.Add(f.planes[i]);
	}
}

void AddBox(Region &region, const kaBox &box) {
	for (int i = 0; i < 3; i++) {
		const V a(box.GetAxis()[i]);
		// Each axis gives a slab: a centre at 10 along it with extent 2 yields a * p <= 12 and -a
		// * p <= -8.
		const double c = a * V(box.GetCenter());
		region.Add({ a, c + box.GetExtents()[i] });
		region.Add({ a * -1.0, -c + box.GetExtents()[i] });
	}
}

void AddWinding(Region &region, const kaWinding &w) {
	V n;
	double d;
	PolygonPlane(w, n, d);
	region.Add({ n, d }, true);
	region.Add({ n * -1.0, -d }, true);
	const int count = w.GetNumPoints();
	V center;
	for (int i = 0; i < count; i++) {
		// The average of the points lies inside a convex polygon, which gives the edges below a
		// side to face away from.
		center = center + V(w[i].ToVec3()) * (1.0 / count);
	}
	for (int i = 0; i < count; i++) {
		const V a(w[i].ToVec3()), b(w[(i + 1) % count].ToVec3());
		V out = (b - a).Cross(n);
		// The cross product points in or out depending on the winding order; flipping it away from
		// the centre makes both orders work.
		if (out * (center - a) > 0) {
			out = out * -1.0;
		}
		region.Add({ out, out * a });
	}
}

// Inverted on all three axes, the form required along with a false result.
bool HoldsNoPoint(const kaBounds &b) {
	return b[0].x > b[1].x && b[0].y > b[1].y && b[0].z > b[1].z;
}

// One inverted axis is enough to hold nothing, so this is weaker than HoldsNoPoint.
bool Empty(const kaBounds &b) {
	return b[0].x > b[1].x || b[0].y > b[1].y || b[0].z > b[1].z;
}

// Checks projection bounds against the region; returns false on the first fault.
::testing::AssertionResult CheckProjection(const RefFrustum &r, const Region &region, bool result, const kaBounds &pb,
	bool tight) {
	const double tolerance = r.Tolerance();
	// Corners of the shrunk region are surely in the true one and must be held; the grown region
	// surely covers it and limits how wide the bounds may be.
	const std::vector<V> inner = region.Corners(-tolerance, r.scale);
	const std::vector<V> outer = region.Corners(tolerance, r.scale);
	if (!result && !HoldsNoPoint(pb)) {
		return ::testing::AssertionFailure() << "false with bounds that hold a point";
	}
	if (tight && outer.empty() && !Empty(pb)) {
		return ::testing::AssertionFailure() << "bounds of nothing";
	}
	// The region is empty or thinner than the margin, so either answer is accepted from here on.
	if (inner.empty()) {
		return ::testing::AssertionSuccess();
	}
	if (!result || Empty(pb)) {
		return ::testing::AssertionFailure() << "empty bounds of " << inner.size() << " corners";
	}
	// No tolerance here: the limits of the view must be kept exactly.
	if (pb[0].y < -1 || pb[1].y > 1 || pb[0].z < -1 || pb[1].z > 1) {
		return ::testing::AssertionFailure() << "Y or Z beyond 1: " << pb[0].y << " " << pb[1].y << " " << pb[0].z
											 << " " << pb[1].z;
	}
	// the side ratios of a point at distance x move by about dFar / (x dLeft) per unit
	auto ratioTolerance = [&](double x, double size) { return 1e-5 + 4 * tolerance * r.dFar / (x * size); };
	for (const V &c : inner) {
		const V l = r.Local(c);
		if (l.x < pb[0].x - 4 * tolerance || l.x > pb[1].x + 4 * tolerance) {
			return ::testing::AssertionFailure() << "X " << l.x << " outside " << pb[0].x << " " << pb[1].x;
		}
		// Scaled so that the left and up planes lie at 1: with far 100 and left 50, a point at x
		// 50, y 10 gives 10 * 100 / (50 * 50) = 0.4.
		const double y = l.y * r.dFar / (l.x * r.dLeft), z = l.z * r.dFar / (l.x * r.dUp);
		const double ty = ratioTolerance(l.x, r.dLeft), tz = ratioTolerance(l.x, r.dUp);
		if (y < pb[0].y - ty || y > pb[1].y + ty || z < pb[0].z - tz || z > pb[1].z + tz) {
			return ::testing::AssertionFailure() << "Y, Z " << y << " " << z << " outside " << pb[0].y << " "
												 << pb[1].y << " " << pb[0].z << " " << pb[1].z;
		}
	}
	if (!tight) {
		return ::testing::AssertionSuccess();
	}
	// The ranges start inverted and grow with each corner. No minimum for X is kept, since the
	// minimum distance need not be tight.
	double maxX = -1e300, minY = 1, maxY = -1, minZ = 1, maxZ = -1;
	for (const V &c : outer) {
		const V l = r.Local(c);
		maxX = std::max(maxX, l.x);
		// So close to the apex the division by x says nothing about direction. Later corners can
		// only widen these ranges, so the result does not depend on their order.
		if (l.x < 100 * tolerance) {
			// at the apex: the whole view, and the depth of the whole volume
			minY = minZ = -1;
			maxY = maxZ = 1;
			maxX = 1e300;
			continue;
		}
		const double y = l.y * r.dFar / (l.x * r.dLeft), z = l.z * r.dFar / (l.x * r.dUp);
		const double ty = ratioTolerance(l.x, r.dLeft), tz = ratioTolerance(l.x, r.dUp);
		minY = std::min(minY, y - ty);
		maxY = std::max(maxY, y + ty);
		minZ = std::min(minZ, z - tz);
		maxZ = std::max(maxZ, z + tz);
	}
	if (pb[1].x > maxX + 4 * tolerance || pb[0].y < minY || pb[1].y > maxY || pb[0].z < minZ || pb[1].z > maxZ) {
		return ::testing::AssertionFailure() << "wider than the region: X " << pb[1].x << " > " << maxX << ", Y "
											 << pb[0].y << " " << pb[1].y << " in " << minY << " " << maxY << ", Z "
											 << pb[0].z << " " << pb[1].z << " in " << minZ << " " << maxZ;
	}
	return ::testing::AssertionSuccess();
}

TEST(FrustumBoundsOracle, BoxesAndBounds) {
	// A fixed seed repeats the same cases on each run, so the trial number in a failure message
	// finds the case again.
	std::mt19937 random(201);
	for (int trial = 0; trial < kCases; trial++) {
		const kaFrustum f = RandomFrustum(random);
		const RefFrustum r(f);
		kaBounds pb;
		const kaBox box = RandomBox(random, f);
		Region region;
		AddSidePlanes(region, r);
		AddBox(region, box);
		// pb is passed by reference, so CheckProjection sees the filled bounds whatever order the
		// arguments are evaluated in.
		ASSERT_TRUE(CheckProjection(r, region, f.ProjectionBounds(box, pb), pb, true)) << "box " << trial;

		const kaBounds bounds = RandomBounds(random, f);
		Region boundsRegion;
		AddSidePlanes(boundsRegion, r);
		// The reference treats the bounds as a box, while the call below goes through the overload
		// for kaBounds.
		AddBox(boundsRegion, kaBox(bounds));
		ASSERT_TRUE(CheckProjection(r, boundsRegion, f.ProjectionBounds(bounds, pb), pb, true)) << "bounds " << trial;
	}
}

TEST(FrustumBoundsOracle, FrustumsAndWindings) {
	std::mt19937 random(203);
	for (int trial = 0; trial < kCases; trial++) {
		const kaFrustum f = RandomFrustum(random);
		const RefFrustum r(f);
		kaBounds pb;
		kaFrustum other = RandomFrustum(random);
		// Moved near the first frustum, so that the two volumes have a chance to meet.
		other.SetOrigin(NearbyPoint(random, f));
		const RefFrustum otherRef(other);
		Region region;
		AddSidePlanes(region, r);
		for (const HalfSpace &h : otherRef.planes) {
			region.Add(h);
		}
		ASSERT_TRUE(CheckProjection(r, region, f.ProjectionBounds(other, pb), pb, true)) << "frustum " << trial;

		const kaWinding winding = RandomWinding(random, f);
		Region windingRegion;
		AddSidePlanes(windingRegion, r);
		AddWinding(windingRegion, winding);
		const bool wr = f.ProjectionBounds(winding, pb);
		// Not tight: a winding's bounds may be wider than the region but must still hold it.
		ASSERT_TRUE(CheckProjection(r, windingRegion, wr, pb, false)) << "winding " << trial;
	}
}

TEST(FrustumBoundsOracle, Spheres) {
	std::mt19937 random(205);
	for (int trial = 0; trial < kCases; trial++) {
		const kaFrustum f = RandomFrustum(random);
		const RefFrustum r(f);
		const kaSphere sphere = RandomSphere(random, f);
		kaBounds pb;
		if (f.ProjectionBounds(sphere, pb)) {
			// A sphere that is not rejected gets the whole view from the apex to the far distance,
			// not a fitted range.
			ASSERT_EQ(pb, kaBounds(kaVec3(0, -1, -1), kaVec3(f.GetFarDistance(), 1, 1))) << trial;
			continue;
		}
		ASSERT_TRUE(HoldsNoPoint(pb)) << trial;
		double beyond = -1e300;
		for (int i = 2; i < 6; i++) {
			const HalfSpace &h = r.planes[i];
			// The largest signed distance beyond a side plane. A centre 12 beyond with radius 5
			// clears the plane by 7; one that is 3 beyond still reaches 2 inside, and false would
			// be wrong.
			beyond = std::max(beyond, (h.n * V(sphere.GetOrigin()) - h.d) / h.n.Length());
		}
		ASSERT_GT(beyond - sphere.GetRadius(), -r.Tolerance()) << trial;
	}
}

// A light interaction seen from a view: the clip frustum from the light's origin
// around an entity's box, its far plane on the far side of the light's box.
TEST(FrustumBoundsOracle, ClippedBounds) {
	std::mt19937 random(207);
	int checked = 0, throughClipPoints = 0;
	for (int trial = 0; trial < kCases; trial++) {
		const kaFrustum view = RandomFrustum(random);
		const RefFrustum r(view);
		const kaVec3 lightOrigin = NearbyPoint(random, view);
		const float size = RandomSize(random, view) * 2;
		std::uniform_real_distribution<float> part(0.2f, 1), s(-1, 1);
		const kaVec3 lightExtents(size * part(random), size * part(random), size * part(random));
		const kaBox light(lightOrigin + 0.3f * kaVec3(s(random) * lightExtents.x, s(random) * lightExtents.y,
			s(random) * lightExtents.z), lightExtents, ref::RandomAxis(random));
		const float entitySize = size * 0.3f * part(random);
		// At up to 1.2 times the light's extents, the entity can also lie partly or wholly outside
		// the light's box.
		const kaBox entity(lightOrigin + 1.2f * kaVec3(s(random) * lightExtents.x, s(random) * lightExtents.y,
			s(random) * lightExtents.z), kaVec3(entitySize * part(random), entitySize * part(random),
			entitySize * part(random)), ref::RandomAxis(random));
		kaFrustum clip;
		// No frustum can be built when the light is too close to the entity's box or inside it;
		// the count of checked cases guards against skipping too many.
		if (!clip.FromProjection(entity, lightOrigin, 262144.0f)) {
			continue;
		}
		// Must come before ToPoints and the clipping below, which work on the constrained frustum.
		clip.ConstrainToBox(light);
		checked++;
		// the clip frustum's near face in the light's box: the clip points bound the part
		kaVec3 clipCorners[8];
		clip.ToPoints(clipCorners);
		bool nearInside = true;
		for (int i = 0; i < 4; i++) {
			const kaVec3 d = clipCorners[i] - light.GetCenter();
			for (int j = 0; j < 3; j++) {
				nearInside &= kaMath::Fabs(d * light.GetAxis()[j]) <= light.GetExtents()[j];
			}
		}
		throughClipPoints += nearInside;

		float fractions[4];
		int planes[4];
		clip.ClipFrustumToBox(light, fractions, planes);
		for (float fraction : fractions) {
			ASSERT_TRUE(std::isfinite(fraction)) << trial;
		}

		kaBounds pb;
		// True is expected even when nothing is in view; an empty part shows in the bounds
		// instead.
		ASSERT_TRUE(view.ClippedProjectionBounds(clip, light, pb)) << trial;
		for (int i = 0; i < 3; i++) {
			ASSERT_TRUE(std::isfinite(pb[0][i]) && std::isfinite(pb[1][i])) << trial;
		}
		const RefFrustum clipRef(clip);
		Region region;
		AddSidePlanes(region, r);
		// A near plane at distance 0 passes through the apex and cuts nothing off the side planes.
		// The far plane is skipped because the light's box, added below, ends the region.
		for (int i = clip.GetNearDistance() > 0 ? 0 : 2; i < 6; i++) {
			if (i != 1) {
				region.Add(clipRef.planes[i]);
			}
		}
		AddBox(region, light);
		ASSERT_TRUE(CheckProjection(r, region, true, pb, false)) << "clipped " << trial;
	}
	EXPECT_GT(checked, kCases / 2);
	// Makes sure that enough trials have their whole near face inside the light's box.
	EXPECT_GT(throughClipPoints, checked / 3) << checked;
}

TEST(FrustumBoundsOracle, Intersections) {
	std::mt19937 random(209);
	int decided = 0, hits = 0;
	for (int trial = 0; trial < kCases; trial++) {
		const kaFrustum f = RandomFrustum(random);
		const RefFrustum r(f);
		const double tolerance = r.Tolerance();
		auto check = [&](bool answer, double gap) {
			// A positive gap means apart, a negative one overlapping. Within the tolerance float
			// rounding may tip the answer either way, so such cases are not counted.
			if (std::fabs(gap) > tolerance) {
				decided++;
				hits += answer;
				EXPECT_EQ(answer, gap < 0) << "gap " << gap;
			}
		};
		const kaBounds bounds = RandomBounds(random, f);
		check(f.IntersectsBounds(bounds), ref::Separation(r.shape, BoundsShape(bounds)));
		const kaBox box = RandomBox(random, f);
		check(f.IntersectsBox(box), ref::Separation(r.shape, ref::BoxShape(box)));
		const kaSphere sphere = RandomSphere(random, f);
		// A centre 7 away with radius 5 leaves a gap of 2, so a miss is expected.
		check(f.IntersectsSphere(sphere), DistanceToFrustum(r, sphere.GetOrigin()) - sphere.GetRadius());
		kaFrustum other = RandomFrustum(random);
		other.SetOrigin(NearbyPoint(random, f));
		check(f.IntersectsFrustum(other), ref::Separation(r.shape, RefFrustum(other).shape));
		const kaWinding winding = RandomWinding(random, f);
		check(f.IntersectsWinding(winding), ref::Separation(r.shape, WindingShape(winding)));
		// The lambda only records failures; this stops at the first bad trial and names it.
		ASSERT_FALSE(HasFailure()) << trial;
	}
	// Each trial makes five checks, so on average more than four of them must be clear of the
	// margin.
	EXPECT_GT(decided, kCases * 4);
	// Together with the next limit this demands a mix of hits and misses, so a test that gave one
	// constant answer could not go unnoticed.
	EXPECT_GT(hits, decided / 4);
	EXPECT_LT(hits, decided * 3 / 4);
}

}  // namespace
