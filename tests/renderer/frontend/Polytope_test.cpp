// Polytope surfaces of convex volumes and the reordering of triangle lists.
#include <gtest/gtest.h>

#include <vector>

#include "kalib/geometry/Winding.h"
#include "kalib/services/CVarSystem.h"
#include "renderer/frontend/Polytope.h"
#include "support/RendererDoubles.h"

namespace {

using tavro_test::RendererServices;

class Polytope : public ::testing::Test {
protected:
	void SetUp() override { R_InitTriSurfData(); }
	void TearDown() override {
		cvarSystem->SetCVarBool("r_orderIndexes", true);
		R_ShutdownTriSurfData();
	}
	RendererServices services;
};

TEST_F(Polytope, ACubeHasFourVertexesAndTwoTrianglesPerFace) {
	// the box [-1, 1] x [-2, 2] x [-3, 3], normals out
	kaPlane planes[6];
	for (int axis = 0; axis < 3; axis++) {
		for (int side = 0; side < 2; side++) {
			kaVec3 normal(0, 0, 0);
			normal[axis] = side ? 1.0f : -1.0f;
			planes[2 * axis + side] = kaPlane(normal.x, normal.y, normal.z, -float(axis + 1));
		}
	}
	kaWinding *windings[6] = {};
	srfTriangles_s *tri = R_PolytopeSurface(6, planes, windings);
	EXPECT_EQ(tri->numVerts, 24);
	ASSERT_EQ(tri->numIndexes, 36);
	EXPECT_EQ(tri->bounds[0], kaVec3(-1, -2, -3));
	EXPECT_EQ(tri->bounds[1], kaVec3(1, 2, 3));
	for (int face = 0; face < 6; face++) {
		ASSERT_NE(windings[face], nullptr);
		EXPECT_EQ(windings[face]->GetNumPoints(), 4);
		for (int k = 0; k < 4; k++) {
			const kaDrawVert &v = tri->verts[4 * face + k];
			EXPECT_FLOAT_EQ(planes[face].Distance(v.xyz), 0.0f) << face;
			EXPECT_EQ(v.xyz, (*windings[face])[k].ToVec3());
			EXPECT_EQ(v.normal, kaVec3(0, 0, 0));
		}
		// the fan of the face's own four vertexes
		const std::vector<int> fan(tri->indexes + 6 * face, tri->indexes + 6 * face + 6);
		const int b = 4 * face;
		EXPECT_EQ(fan, (std::vector<int>{b, b + 1, b + 2, b, b + 2, b + 3}));
		delete windings[face];
	}
	// every triangle turns the same way relative to its face's outward normal
	int outward = 0;
	for (int t = 0; t < 12; t++) {
		const kaVec3 &a = tri->verts[tri->indexes[3 * t]].xyz;
		const kaVec3 &b = tri->verts[tri->indexes[3 * t + 1]].xyz;
		const kaVec3 &c = tri->verts[tri->indexes[3 * t + 2]].xyz;
		outward += (c - a).Cross(b - a) * planes[t / 2].Normal() > 0.0f;
	}
	EXPECT_TRUE(outward == 0 || outward == 12) << outward;
	R_ReallyFreeStaticTriSurf(tri);
}

TEST_F(Polytope, PlanesThatEncloseNothingGiveAnEmptySurface) {
	// x <= 0 and x >= 5
	const kaPlane planes[2] = {kaPlane(1, 0, 0, 0), kaPlane(-1, 0, 0, 5)};
	kaWinding *const untouched = reinterpret_cast<kaWinding *>(16);
	kaWinding *windings[2] = {untouched, untouched};
	srfTriangles_s *tri = R_PolytopeSurface(2, planes, windings);
	EXPECT_EQ(tri->numVerts, 0);
	EXPECT_EQ(tri->numIndexes, 0);
	EXPECT_EQ(tri->verts, nullptr);
	EXPECT_EQ(tri->indexes, nullptr);
	EXPECT_EQ(windings[0], untouched);
	EXPECT_EQ(windings[1], untouched);
	R_ReallyFreeStaticTriSurf(tri);

	// one plane alone is the whole square on it, without windings asked for
	tri = R_PolytopeSurface(1, planes, nullptr);
	EXPECT_EQ(tri->numVerts, 4);
	EXPECT_EQ(tri->numIndexes, 6);
	R_ReallyFreeStaticTriSurf(tri);

	const kaPlane seven[7] = {};
	EXPECT_THROW(R_PolytopeSurface(7, seven, nullptr), kaException);
	EXPECT_EQ(services.services.common.lastError, "R_PolytopeSurface: more than 6 planes");
	EXPECT_EQ(srfTrianglesAllocator.GetAllocCount(), 0);
}

TEST_F(Polytope, OrderingRunsThroughEdgeNeighbours) {
	struct Case {
		bool enabled;
		std::vector<int> in, out;
	} cases[] = {
		// the neighbour of the first triangle moves up behind it
		{true, {0, 1, 2, 5, 6, 7, 2, 1, 3}, {0, 1, 2, 2, 1, 3, 5, 6, 7}},
		{false, {0, 1, 2, 5, 6, 7, 2, 1, 3}, {0, 1, 2, 5, 6, 7, 2, 1, 3}},
		// a strip is followed through B-C when A-B has no neighbour
		{true, {0, 1, 2, 3, 4, 5, 2, 1, 4, 4, 1, 6}, {0, 1, 2, 2, 1, 4, 4, 1, 6, 3, 4, 5}},
		// of two neighbours on the first corner's list, the later triangle comes first
		{true, {0, 1, 2, 1, 0, 3, 1, 0, 4}, {0, 1, 2, 1, 0, 4, 1, 0, 3}},
		// no shared edge: the order stays
		{true, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}},
	};
	for (const Case &c : cases) {
		cvarSystem->SetCVarBool("r_orderIndexes", c.enabled);
		std::vector<int> list = c.in;
		R_OrderIndexes(int(list.size()), list.data());
		EXPECT_EQ(list, c.out);
	}
	// a list that is not vertex numbers is left alone
	std::vector<int> bad = {0, 1, -2, 2, 1, 0};
	R_OrderIndexes(6, bad.data());
	EXPECT_EQ(bad, (std::vector<int>{0, 1, -2, 2, 1, 0}));
}

}  // namespace
