// Traces of segments, exact and swept, against small hand-built surfaces.
#include "renderer/frontend/LocalTrace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "renderer/frontend/TriSurf.h"
#include "support/RendererDoubles.h"

namespace {

using tavro_test::RendererServices;

// Surfaces made through the helper belong to the fixture: TearDown frees each of them before the
// triangle data itself is shut down, so a test must not free one on its own.
class LocalTrace : public ::testing::Test {
protected:
	void SetUp() override { R_InitTriSurfData(); }
	void TearDown() override {
		for (srfTriangles_s *tri : made) R_ReallyFreeStaticTriSurf(tri);
		R_ShutdownTriSurfData();
	}
	// Triangles given as corners; each triangle gets three vertexes of its own.
	srfTriangles_s *Surface(std::initializer_list<kaVec3> corners) {
		srfTriangles_s *tri = R_AllocStaticTriSurf();
		const int n = int(corners.size());
		R_AllocStaticTriSurfVerts(tri, n);
		R_AllocStaticTriSurfIndexes(tri, n);
		memset(static_cast<void *>(tri->verts), 0, n * sizeof(kaDrawVert));
		// Vertexes and indexes run in step, so triangle t has the indexes 3t, 3t + 1 and 3t + 2,
		// and the first index of a hit tells which triangle was struck.
		tri->numVerts = tri->numIndexes = n;
		int i = 0;
		for (const kaVec3 &c : corners) {
			tri->verts[i].xyz = c;
			tri->indexes[i] = i;
			i++;
		}
		made.push_back(tri);
		return tri;
	}
	// The triangle (0,0,0) (0,10,0) (10,0,0) in the plane z = 0, facing +z.
	srfTriangles_s *Floor(float z = 0.0f) {
		return Surface({kaVec3(0, 0, z), kaVec3(0, 10, z), kaVec3(10, 0, z)});
	}

	RendererServices services;
	std::vector<srfTriangles_s *> made;
};

TEST_F(LocalTrace, ASegmentEnteringTheFrontSideHitsAndDerivesThePlanesOnce) {
	srfTriangles_s *tri = Floor();
	ASSERT_EQ(tri->facePlanes, nullptr);
	// The segment falls 10 units, from z = 8 to z = -2, and meets z = 0 after 8 of them, so the
	// fraction is 8 / 10 = 0.8.
	const localTrace_t hit = R_LocalTrace(kaVec3(2, 3, 8), kaVec3(2, 3, -2), 0.0f, tri);
	EXPECT_FLOAT_EQ(hit.fraction, 0.8f);
	EXPECT_NEAR(hit.point.x, 2.0f, 1e-5f);
	EXPECT_NEAR(hit.point.y, 3.0f, 1e-5f);
	EXPECT_NEAR(hit.point.z, 0.0f, 1e-5f);
	EXPECT_NEAR(hit.normal.z, 1.0f, 0.002f);
	EXPECT_EQ(hit.indexes[0], 0);
	EXPECT_EQ(hit.indexes[1], 1);
	EXPECT_EQ(hit.indexes[2], 2);
	ASSERT_NE(tri->facePlanes, nullptr) << "planes are derived on demand";
	EXPECT_TRUE(tri->facePlanesCalculated);
	const kaPlane *planes = tri->facePlanes;
	// A second trace must find the planes of the first and keep them; the same pointer shows that
	// no new array was made.
	R_LocalTrace(kaVec3(2, 3, 8), kaVec3(2, 3, -2), 0.0f, tri);
	EXPECT_EQ(tri->facePlanes, planes);
}

TEST_F(LocalTrace, MissesWithFractionOne) {
	// The row 1.5 from the corner (0,10) guards the end of an edge. Its point lies 0.5 from the
	// line x = 0 and about 0.65 from the line x + y = 10, both within the radius of 1, so a check
	// against endless edge lines alone would report a hit.
	const struct {
		const char *what;
		kaVec3 start, end;
		float radius;
	} cases[] = {
		{"stops short of the plane", kaVec3(2, 3, 8), kaVec3(2, 3, 1), 0.0f},
		{"starts behind the plane", kaVec3(2, 3, -1), kaVec3(2, 3, -8), 0.0f},
		{"crosses from behind", kaVec3(2, 3, -5), kaVec3(2, 3, 5), 0.0f},
		{"runs parallel above it", kaVec3(1, 1, 1), kaVec3(5, 1, 1), 0.0f},
		{"zero length on the plane", kaVec3(2, 3, 0), kaVec3(2, 3, 0), 0.0f},
		{"0.01 outside an edge", kaVec3(-0.01f, 3, 5), kaVec3(-0.01f, 3, -5), 0.0f},
		{"radius 1 beyond an edge's end, 1.5 from the corner", kaVec3(-0.5f, 11.414f, 5),
			kaVec3(-0.5f, 11.414f, -5), 1.0f},
		{"passes far beside it", kaVec3(30, 3, 5), kaVec3(30, 3, -5), 1.0f},
	};
	for (const auto &c : cases) {
		srfTriangles_s *tri = Floor();
		const localTrace_t hit = R_LocalTrace(c.start, c.end, c.radius, tri);
		EXPECT_EQ(hit.fraction, 1.0f) << c.what;
	}
}

TEST_F(LocalTrace, ARadiusReachesPastAnEdge) {
	// Each segment runs from z = 5 to z = -5, so a hit on the floor is at 0.5 whatever the radius:
	// the radius widens the triangle sideways but does not move the hit towards the start.
	const struct {
		kaVec3 start, end;
		float radius;
		float fraction;
	} cases[] = {
		{kaVec3(-0.01f, 3, 5), kaVec3(-0.01f, 3, -5), 1.0f, 0.5f},  // just outside an edge
		{kaVec3(-0.5f, 3, 5), kaVec3(-0.5f, 3, -5), 1.0f, 0.5f},    // half the radius out
		{kaVec3(-0.5f, -0.5f, 5), kaVec3(-0.5f, -0.5f, -5), 1.0f, 0.5f},  // 0.71 from a corner
		{kaVec3(-1.5f, 3, 5), kaVec3(-1.5f, 3, -5), 1.0f, 1.0f},    // beyond the radius
	};
	for (const auto &c : cases) {
		srfTriangles_s *tri = Floor();
		const localTrace_t hit = R_LocalTrace(c.start, c.end, c.radius, tri);
		EXPECT_FLOAT_EQ(hit.fraction, c.fraction) << c.start.x << "," << c.start.y;
		// A miss promises only its fraction here, so the point is compared for hits alone.
		if (hit.fraction < 1.0f) {
			EXPECT_NEAR(hit.point.x, c.start.x, 1e-5f) << "the point stays on the plane outside the triangle";
			EXPECT_NEAR(hit.point.z, 0.0f, 1e-5f);
		}
	}
}

TEST_F(LocalTrace, TheNearerOfTwoTrianglesWinsInEitherOrder) {
	const kaVec3 a[3] = {kaVec3(0, 0, 4), kaVec3(0, 10, 4), kaVec3(10, 0, 4)};
	const kaVec3 b[3] = {kaVec3(0, 0, 1), kaVec3(0, 10, 1), kaVec3(10, 0, 1)};
	// From z = 9 down to z = -1 triangle a is met at (9 - 4) / 10 = 0.5 and b at (9 - 1) / 10 =
	// 0.8. The winner a holds the indexes from 0 when listed first and from 3 when listed last.
	srfTriangles_s *nearFirst = Surface({a[0], a[1], a[2], b[0], b[1], b[2]});
	srfTriangles_s *nearLast = Surface({b[0], b[1], b[2], a[0], a[1], a[2]});
	const localTrace_t first = R_LocalTrace(kaVec3(2, 2, 9), kaVec3(2, 2, -1), 0.0f, nearFirst);
	const localTrace_t last = R_LocalTrace(kaVec3(2, 2, 9), kaVec3(2, 2, -1), 0.0f, nearLast);
	EXPECT_FLOAT_EQ(first.fraction, 0.5f);
	EXPECT_EQ(first.indexes[0], 0);
	EXPECT_FLOAT_EQ(last.fraction, 0.5f);
	EXPECT_EQ(last.indexes[0], 3);
}

}  // namespace
