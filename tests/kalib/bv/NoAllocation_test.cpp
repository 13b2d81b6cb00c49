// The culling, intersection and projection paths the renderer runs for every
// area, entity and light take nothing from the heap: this program counts every
// operator new while they run.
#include <gtest/gtest.h>

#include "support/AllocationCount.h"

#include "kalib/bv/Frustum.h"
#include "kalib/geometry/Winding.h"
#include "kalib/math/Simd.h"

namespace {

// The comma expression runs both set-up calls, kaMath before kaSIMD, during static initialisation,
// so neither falls inside a counted lambda.
const bool mathReady = (kaMath::Init(), kaSIMD::Init(), true);

using allocationCount::Count;

TEST(NoAllocation, CountingWorks) {
	// The zeros expected below would also come from a counter that sees nothing, so this proves it
	// counts: one allocation for the kaWinding object, one for its points.
	EXPECT_EQ(Count([] { delete new kaWinding(8); }), 2);
}

TEST(NoAllocation, BoxesAndSpheres) {
	const kaVec3 points[] = { { 0, 0, 0 }, { 10, 1, 0 }, { 3, 7, 2 }, { -4, 2, 9 }, { 5, -5, 5 } };
	EXPECT_EQ(Count([&] {
		kaBox box;
		box.FromPoints(points, 5);
		kaBox grown;
		grown.Clear();
		for (const kaVec3 &p : points) {
			grown.AddPoint(p);
		}
		grown.AddBox(kaBox(kaVec3(20, 0, 0), kaVec3(1, 2, 3), kaRotation(vec3_origin, kaVec3(0, 0, 1), 30).ToMat3()));
		(void)box.IntersectsBox(grown);
		// A box seen from outside has an outline of four or six corners, so six entries are
		// enough.
		kaVec3 sil[6];
		(void)grown.GetProjectionSilhouetteVerts(kaVec3(100, 50, 20), sil);
		kaSphere sphere;
		sphere.FromPoints(points, 5);
		float s1, s2;
		(void)sphere.RayIntersection(kaVec3(-20, 0, 0), kaVec3(1, 0, 0), s1, s2);
	}), 0);
}

TEST(NoAllocation, FrustumTests) {
	kaFrustum view;
	view.SetOrigin(kaVec3(0, 0, 0));
	view.SetAxis(mat3_identity);
	view.SetSize(1, 1000, 800, 600);
	const kaBox box(kaVec3(200, 30, 10), kaVec3(20, 40, 60), kaRotation(vec3_origin, kaVec3(1, 1, 0), 40).ToMat3());
	const kaBox light(kaVec3(220, 40, 0), kaVec3(150, 150, 150), mat3_identity);
	const kaSphere sphere(kaVec3(300, -50, 20), 30);
	// At x = 100 the view reaches 800 * 100 / 1000 = 80 to each side and 60 up and down, so this
	// square of half-width 2000 covers the whole cross-section while its corners all lie outside.
	kaFixedWinding portal;
	for (const kaVec3 &p : { kaVec3(100, -2000, -2000), kaVec3(100, 2000, -2000), kaVec3(100, 2000, 2000),
			 kaVec3(100, -2000, 2000) }) {
		portal.AddPoint(p);
	}
	// Copied before counting starts, because a kaWinding takes its point storage from the heap.
	kaWinding heapPortal(portal);
	// Results are discarded, as only the count matters. The view calls use interaction as the last
	// FromProjection, from box, leaves it.
	EXPECT_EQ(Count([&] {
		kaFrustum interaction;
		(void)interaction.FromProjection(box, kaVec3(220, 40, 0), 262144.0f);
		(void)interaction.ConstrainToBox(light);
		(void)interaction.FromProjection(sphere, kaVec3(220, 40, 0), 262144.0f);
		(void)interaction.FromProjection(box, kaVec3(220, 40, 0), 262144.0f);
		(void)view.PlaneSide(kaPlane(0.6f, 0.8f, 0, -100), 0);
		(void)view.CullBox(box);
		(void)view.CullSphere(sphere);
		(void)view.CullFrustum(interaction);
		(void)view.CullWinding(heapPortal);
		(void)view.IntersectsBox(box);
		(void)view.IntersectsSphere(sphere);
		(void)view.IntersectsFrustum(interaction);
		(void)view.IntersectsWinding(heapPortal);
		kaBounds pb;
		(void)view.ProjectionBounds(box, pb);
		(void)view.ProjectionBounds(sphere, pb);
		(void)view.ProjectionBounds(interaction, pb);
		(void)view.ProjectionBounds(portal, pb);
		(void)view.ProjectionBounds(heapPortal, pb);
		(void)view.ClippedProjectionBounds(interaction, light, pb);
		kaPlane planes[6];
		view.ToPlanes(planes);
	}), 0);
}

}  // namespace
