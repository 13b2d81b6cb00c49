// The hot paths of every trace and every portal flood take nothing from the heap:
// this program counts every operator new while they run.
#include <gtest/gtest.h>

#include "support/AllocationCount.h"

#include "kalib/bv/Bounds.h"
#include "kalib/geometry/TraceModel.h"
#include "kalib/geometry/Winding.h"

namespace {

// The initializer runs during static initialization, ahead of the test bodies; the comma
// expression only supplies the value true.
const bool mathReady = (kaMath::Init(), true);

using allocationCount::Count;

// A control for the zero counts below: one object plus one further allocation during its
// construction must register as 2. If the counter were not hooked in, the other tests would pass
// without proving anything.
TEST(NoAllocation, CountingWorks) {
	EXPECT_EQ(Count([] { delete new kaWinding(8); }), 2);
}

// The box and axis are built outside the lambda, so only the sweeps and the ray test are counted.
// The angles include a negative one and one beyond a half turn.
TEST(NoAllocation, BoundsSweeps) {
	const kaBounds local(kaVec3(-8, -8, 0), kaVec3(8, 8, 72));
	const kaMat3 axis = kaRotation(vec3_origin, kaVec3(0, 0, 1), 30).ToMat3();
	EXPECT_EQ(Count([&] {
		kaBounds b;
		for (float angle : { 45.0f, -120.0f, 200.0f }) {
			const kaRotation rotation(kaVec3(1, 2, 3), kaVec3(0, 0.6f, 0.8f), angle);
			b.FromPointRotation(kaVec3(10, 0, 0), rotation);
			b.FromBoundsRotation(local, kaVec3(100, 0, 0), axis, rotation);
		}
		b.FromBoundsTranslation(local, kaVec3(100, 0, 0), axis, kaVec3(0, 0, -50));
		float scale;
		(void)b.RayIntersection(kaVec3(0, 0, 0), kaVec3(1, 0, 0), scale);
	}), 0);
}

TEST(NoAllocation, FixedWindingClipsAndSplits) {
	kaFixedWinding w(kaVec3(0, 0, 1), 16.0f);
	EXPECT_EQ(Count([&] {
		kaFixedWinding back;
		for (int i = 0; i < 24; i++) {
			const float a = kaMath::TWO_PI * i / 24;
			kaVec3 normal(cosf(a), sinf(a), 0.1f);
			normal.Normalize();
			// The plane faces inward at 1000 units, so each clip keeps the side around the z axis
			// and the 24 turns cut the huge winding down to a 24-gon.
			const kaPlane plane(-normal, -1000.0f);
			// Split works on a copy, because w has to stay whole for the clip that follows.
			kaFixedWinding piece = w;
			piece.Split(&back, plane, 0.1f);
			w.ClipInPlace(plane, 0.1f, false);
		}
		kaBounds bounds;
		w.GetBounds(bounds);
		kaPlane plane;
		w.GetPlane(plane);
		// In the plane z = 16 the polygon's sides lie about 1003 from the center. The point at x =
		// 2000 sees the seven sides with directions within 45 degrees of +x (at 60 degrees it
		// reaches only 1000), so their six inner corners go and one point comes: 24 - 6 + 1 = 19.
		w.AddToConvexHull(kaVec3(2000, 0, 16), kaVec3(0, 0, 1), 0.1f);
		w.RemoveColinearPoints(kaVec3(0, 0, 1), 0.1f);
	}), 0);
	// the 24-gon, grown by the far point
	EXPECT_EQ(w.GetNumPoints(), 19);
	// a heap winding clipped within its capacity does not reallocate either
	kaWinding heap(kaVec3(0, 0, 1), 16.0f);
	// The capacity is reserved outside the counted lambda; growing it inside would be counted.
	heap.EnsureCapacity(16, true);
	EXPECT_EQ(Count([&] { heap.ClipInPlace(kaPlane(1, 0, 0, 100), 0.1f, false); }), 0);
}

TEST(NoAllocation, TraceModelSetups) {
	const kaBounds b(kaVec3(-16, -16, 0), kaVec3(16, 16, 68));
	const kaVec3 triangle[] = { { 0, 0, 0 }, { 10, 0, 0 }, { 0, 10, 0 } };
	kaFixedWinding w;
	for (const kaVec3 &v : triangle) {
		w.AddPoint(v);
	}
	EXPECT_EQ(Count([&] {
		// One model is reused for each shape in turn, so a setup also has to replace the previous
		// shape without touching the heap.
		kaTraceModel trm;
		trm.SetupBox(b);
		trm.SetupBox(b.Expand(1));
		trm.SetupOctahedron(b);
		trm.SetupDodecahedron(b);
		trm.SetupCylinder(b, 8);
		trm.SetupCone(b, 8);
		trm.SetupBone(40, 8);
		trm.Rotate(kaRotation(vec3_origin, kaVec3(0, 0, 1), 30).ToMat3());
		trm.Translate(kaVec3(1, 2, 3));
		trm.Shrink(0.5f);
		// A stack array with room for the largest possible edge count keeps the silhouette query
		// free of allocation on the caller's side too.
		int sil[TRM_MAX_EDGES];
		trm.GetProjectionSilhouetteEdges(kaVec3(100, 0, 0), sil);
		float mass;
		kaVec3 com;
		kaMat3 inertia;
		trm.GetMassProperties(1, mass, com, inertia);
		trm.SetupPolygon(w);
		trm.GetMassProperties(1, mass, com, inertia);
	}), 0);
}

}  // namespace
