// Derivations of triangle surfaces: welding, silhouette edges, normals and
// tangents, mirrored vertexes, triangle and vertex removal, the cleanup
// pipeline and deform information.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "kalib/services/CVarSystem.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/TriSurf.h"
#include "support/Caught.h"
#include "support/RendererDoubles.h"
#include "support/TriSurfFixture.h"

namespace {

using tavro_test::RendererServices;

// Drives the surface derivations on small hand-built surfaces and compares the arrays they leave
// behind with fixed lists. The static builders give a surface its positions, texture coordinates
// and indexes, a test runs a derivation on it and then frees it, since the surface belongs to the
// test. The pools start before each body and shut down after it, while the service doubles, being
// a member, outlive both. Warnings and errors land in those doubles, where the tests read them
// back.
class TriSurfDerive : public ::testing::Test {
protected:
	void SetUp() override { R_InitTriSurfData(); }
	void TearDown() override {
		// Turned back on here as well, so that a body that ended early with the cvar off does not
		// leave it that way.
		cvarSystem->SetCVarBool("r_useSilRemap", true);
		R_ShutdownTriSurfData();
	}

	static srfTriangles_s *Surface(std::initializer_list<tavro_test::SurfVert> verts,
		std::initializer_list<int> indexes) {
		return tavro_test::MakeTriSurf(verts, indexes);
	}

	// A closed cube of side 2 with four vertexes of its own per face.
	static srfTriangles_s *Cube() {
		// A corner number holds its position in its bits: 1 picks +x, 2 picks +y and 4 picks +z,
		// so corner 6 is (-1, 1, 1). The corners of every face run the same way round seen from
		// outside, so neighbouring faces cross a shared edge in opposite directions: 0 to 4 in the
		// first face, 4 to 0 in the third. Edge matching depends on that.
		const int faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
		const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
		srfTriangles_s *tri = Surface({}, {});
		R_AllocStaticTriSurfVerts(tri, 24);
		R_AllocStaticTriSurfIndexes(tri, 36);
		// Only position and texture coordinates are set below; the rest of each vertex would
		// otherwise hold whatever was in the block.
		memset(static_cast<void *>(tri->verts), 0, 24 * sizeof(kaDrawVert));
		for (int f = 0; f < 6; f++) {
			for (int k = 0; k < 4; k++) {
				const int c = faces[f][k];
				kaDrawVert &v = tri->verts[4 * f + k];
				v.xyz.Set(c & 1 ? 1.0f : -1.0f, c & 2 ? 1.0f : -1.0f, c & 4 ? 1.0f : -1.0f);
				v.st.Set(st[k][0], st[k][1]);
			}
			const int quad[6] = {0, 1, 2, 0, 2, 3};
			// Face f owns vertexes 4f to 4f + 3, so face 2 gets the indexes 8 9 10 8 10 11. Its
			// two triangles share the diagonal by index, the one edge that pairs up without any
			// welding.
			for (int k = 0; k < 6; k++) tri->indexes[6 * f + k] = 4 * f + quad[k];
		}
		tri->numVerts = 24;
		tri->numIndexes = 36;
		return tri;
	}

	// Two triangles folded at a right angle along the y axis; the second has
	// its own copies (3 and 4) of the fold's vertexes 2 and 0.
	static srfTriangles_s *Fold() {
		// The fold runs from 2 to 0 in the first triangle and from 4 to 3 in the second, so with
		// welded positions it is one edge used in both directions. Both triangles have a positive
		// texture area, so neither counts as mirrored.
		return Surface({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}, {0, 1, 0, 1, 0}, {0, 0, 0, 0, 0},
						   {0, 0, 1, 0, 1}},
			{0, 1, 2, 4, 3, 5});
	}

	// A quad whose second triangle is mapped mirrored.
	static srfTriangles_s *MirroredQuad() {
		// The texture areas as cross products are (1, 0) x (1, 1) = 1 for the first triangle and
		// (1, 1) x (2, 1) = -1 for the second. Vertexes 0 and 2 serve both triangles, 1 and 3 only
		// one each.
		return Surface({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {1, 1, 0, 1, 1}, {0, 1, 0, 2, 1}}, {0, 1, 2, 0, 2, 3});
	}

	// Reads n entries unchecked, so a count that comes from the tested code has to be right before
	// the list is copied.
	static std::vector<int> Indexes(const glIndex_t *list, int n) { return std::vector<int>(list, list + n); }

	// What the vector kernels normalise is only as close as kernelTolerance.
	static void ExpectVec(const kaVec3 &v, float x, float y, float z, const char *what, float tolerance = 1e-4f) {
		EXPECT_NEAR(v.x, x, tolerance) << what;
		EXPECT_NEAR(v.y, y, tolerance) << what;
		EXPECT_NEAR(v.z, z, tolerance) << what;
	}
	// Passed for planes and normals read after R_CleanupTriangles; the results of the single
	// derivations are held to the default 1e-4.
	static constexpr float kernelTolerance = 3e-3f;

	// A reference, so that a test can also clear the list between cases.
	std::vector<std::string> &Warnings() { return services.services.common.warnings; }

	RendererServices services;
};

// Twelve triangles use 36 edges. Welded, each edge is used twice, which leaves 18 and a closed
// hull. Unwelded, only the six face diagonals pair up and the other 24 uses stand alone: 6 + 24 =
// 30.
TEST_F(TriSurfDerive, ACubeIsAPerfectHullOnlyWhenItsCornersAreWelded) {
	struct Case {
		bool remap;
		int distinct, edges;
		bool perfect;
	} cases[] = {{true, 8, 18, true}, {false, 24, 30, false}};
	for (const Case &c : cases) {
		// The switch has to be set before the silhouette indexes are built, because the edges are
		// then found from those indexes.
		cvarSystem->SetCVarBool("r_useSilRemap", c.remap);
		srfTriangles_s *cube = Cube();
		R_CreateSilIndexes(cube);
		std::vector<int> sil = Indexes(cube->silIndexes, 36);
		// std::unique drops only neighbouring repeats, so the count of distinct values needs a
		// sorted list.
		std::sort(sil.begin(), sil.end());
		EXPECT_EQ(std::unique(sil.begin(), sil.end()) - sil.begin(), c.distinct) << c.remap;
		R_IdentifySilEdges(cube, false);
		EXPECT_EQ(cube->numSilEdges, c.edges) << c.remap;
		EXPECT_EQ(cube->perfectHull, c.perfect) << c.remap;
		int unmatched = 0;
		for (int i = 0; i < cube->numSilEdges; i++) {
			const silEdge_t &e = cube->silEdges[i];
			// A second plane equal to the triangle count, 36 / 3 = 12, means that no other
			// triangle shares the edge.
			unmatched += e.plane2 == 12;
			if (i > 0) {
				const silEdge_t &p = cube->silEdges[i - 1];
				// The table is ordered by first plane, then second. Equal pairs are allowed, as
				// the unwelded cube has two outer edges per triangle with the same two planes.
				EXPECT_TRUE(p.plane1 < e.plane1 || (p.plane1 == e.plane1 && p.plane2 <= e.plane2)) << i;
			}
		}
		EXPECT_EQ(unmatched, c.remap ? 0 : 24);
		EXPECT_TRUE(Warnings().empty());
		R_ReallyFreeStaticTriSurf(cube);
	}
	// the lowest vertex at a position names it
	cvarSystem->SetCVarBool("r_useSilRemap", true);
	srfTriangles_s *cube = Cube();
	R_CreateSilIndexes(cube);
	// Slot 12 is 6 * 2, where the plain index is 8, so a 0 here can only come from welding.
	EXPECT_EQ(cube->silIndexes[12], 0);  // face 2 starts at corner 0, first seen as vertex 0
	R_ReallyFreeStaticTriSurf(cube);
}

TEST_F(TriSurfDerive, UnmatchedDuplicatedAndTripledEdges) {
	// In the tripled case triangle 0 uses the edge 0 to 1 and triangle 1 uses it backwards, which
	// gives the matched entry {0, 1, 0, 1}. Triangle 2 comes backwards too, finds the partner
	// taken and is stored as {2, 3, 1, 0}, where 3 is the triangle count. Nine uses less one match
	// make eight entries.
	struct Case {
		std::initializer_list<int> indexes;
		std::vector<std::vector<int>> edges;  // plane1, plane2, vert1, vert2 in table order
		const char *warning;
	} cases[] = {
		// one triangle: three edges whose second plane is the triangle count
		{{0, 1, 2}, {{0, 1, 0, 1}, {0, 1, 1, 2}, {0, 1, 2, 0}}, nullptr},
		// the third definition of a matched edge is stored again without a partner
		{{0, 1, 2, 1, 0, 3, 1, 0, 4},
			{{0, 1, 0, 1}, {0, 3, 1, 2}, {0, 3, 2, 0}, {1, 3, 0, 3}, {1, 3, 3, 1}, {2, 3, 1, 0}, {2, 3, 0, 4},
				{2, 3, 4, 1}},
			"0 duplicated edge directions, 1 tripled edges"},
		// an edge defined twice in the same direction is stored twice
		{{0, 1, 2, 0, 1, 3}, {{0, 2, 0, 1}, {0, 2, 1, 2}, {0, 2, 2, 0}, {1, 2, 0, 1}, {1, 2, 1, 3}, {1, 2, 3, 0}},
			"1 duplicated edge directions, 0 tripled edges"},
	};
	for (const Case &c : cases) {
		// Each case counts its own warnings, so those of the case before have to go.
		Warnings().clear();
		srfTriangles_s *tri = Surface({{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, -1, 0, 0, 0},
										  {0, 0, 1, 0, 0}},
			c.indexes);
		R_CreateSilIndexes(tri);
		R_IdentifySilEdges(tri, false);
		ASSERT_EQ(tri->numSilEdges, int(c.edges.size()));
		// the order among edges of the same two planes is the sort's: compare as sets per plane pair
		std::vector<std::vector<int>> got;
		for (int i = 0; i < tri->numSilEdges; i++) {
			const silEdge_t &e = tri->silEdges[i];
			got.push_back({e.plane1, e.plane2, e.vert1, e.vert2});
		}
		std::vector<std::vector<int>> want = c.edges;
		// Sorting both sides also gives up the check of the plane order, which the cube test
		// makes.
		std::sort(got.begin(), got.end());
		std::sort(want.begin(), want.end());
		EXPECT_EQ(got, want);
		// Each case has at least one edge without a partner, which is enough to rule out a closed
		// hull.
		EXPECT_FALSE(tri->perfectHull);
		if (c.warning) {
			// Fatal on a wrong count, so that the next line does not index an empty list.
			ASSERT_EQ(Warnings().size(), 1u);
			EXPECT_EQ(Warnings()[0], c.warning);
		} else {
			EXPECT_TRUE(Warnings().empty());
		}
		R_ReallyFreeStaticTriSurf(tri);
	}
}

TEST_F(TriSurfDerive, AFullEdgeTableDropsTheRest) {
	// 21846 separate triangles define 65538 edges
	const int numTris = 21846;
	srfTriangles_s *tri = R_AllocStaticTriSurf();
	R_AllocStaticTriSurfVerts(tri, numTris * 3);
	R_AllocStaticTriSurfIndexes(tri, numTris * 3);
	tri->numVerts = tri->numIndexes = numTris * 3;
	for (int i = 0; i < numTris * 3; i++) {
		// The x coordinate differs for every vertex, so welding joins nothing, no two triangles
		// share an edge and each use needs a table entry of its own.
		tri->verts[i].xyz.Set(float(i), float(i % 3), 0.0f);
		tri->indexes[i] = i;
	}
	R_CreateSilIndexes(tri);
	R_IdentifySilEdges(tri, false);
	EXPECT_EQ(tri->numSilEdges, MAX_SIL_EDGES);
	// The list is compared whole: a full table has to give exactly these two warnings and no
	// summary of duplicated or tripled edges.
	EXPECT_EQ(Warnings(), (std::vector<std::string>{"MAX_SIL_EDGES", "MAX_SIL_EDGES"}));
	R_ReallyFreeStaticTriSurf(tri);
}

TEST_F(TriSurfDerive, NormalsAreSmoothedAcrossTextureSeams) {
	srfTriangles_s *fold = Fold();
	// Called without building silhouette indexes or face planes first; the two checks below show
	// that both exist afterwards.
	R_CreateVertexNormals(fold);
	EXPECT_TRUE(fold->facePlanesCalculated);
	ASSERT_NE(fold->silIndexes, nullptr);
	// One over the square root of 2: the face normals (0, 0, -1) and (-1, 0, 0) add up to (-1, 0,
	// -1), which has this length in x and z once normalised.
	const float h = 0.70710678f;
	ExpectVec(fold->verts[0].normal, -h, 0, -h, "fold vertex");
	ExpectVec(fold->verts[4].normal, -h, 0, -h, "its copy");
	ExpectVec(fold->verts[1].normal, 0, 0, -1, "first face only");
	ExpectVec(fold->verts[5].normal, -1, 0, 0, "second face only");
	R_ReallyFreeStaticTriSurf(fold);
}

// The corners lie 2 along x and 3 along y, yet unit tangents are expected, so the edge lengths
// must drop out. In the third row s follows y and t follows x, which swaps the two vectors.
// Without texture area there is no direction to find, and both stay zero.
TEST_F(TriSurfDerive, TangentsFollowTheTextureMappingAndItsPolarity) {
	struct Case {
		float bs, bt, cs, ct;
		kaVec3 t0, t1;
	} cases[] = {
		{1, 0, 0, 1, kaVec3(1, 0, 0), kaVec3(0, 1, 0)},
		{-1, 0, 0, 1, kaVec3(-1, 0, 0), kaVec3(0, 1, 0)},  // mirrored in s
		{0, 1, 1, 0, kaVec3(0, 1, 0), kaVec3(1, 0, 0)},    // s along y
		{0, 0, 0, 0, kaVec3(0, 0, 0), kaVec3(0, 0, 0)},    // no texture area
	};
	for (const Case &c : cases) {
		srfTriangles_s *tri = Surface({{0, 0, 0, 0, 0}, {2, 0, 0, c.bs, c.bt}, {0, 3, 0, c.cs, c.ct}}, {0, 1, 2});
		// Points the opposite way to the normal a triangle wound like this gets from its own
		// plane, (0, 0, -1), so a recomputed normal would show up in the last check.
		for (int i = 0; i < 3; i++) tri->verts[i].normal.Set(0, 0, 1);
		R_DeriveTangentsWithoutNormals(tri);
		EXPECT_TRUE(tri->tangentsCalculated);
		for (int i = 0; i < 3; i++) {
			ExpectVec(tri->verts[i].tangents[0], c.t0.x, c.t0.y, c.t0.z, "tangent 0");
			ExpectVec(tri->verts[i].tangents[1], c.t1.x, c.t1.y, c.t1.z, "tangent 1");
			ExpectVec(tri->verts[i].normal, 0, 0, 1, "normal kept");
		}
		R_ReallyFreeStaticTriSurf(tri);
	}
}

TEST_F(TriSurfDerive, MirroredTrianglesGetTheirOwnCopiesOfSharedVertexes) {
	srfTriangles_s *quad = MirroredQuad();
	// Vertexes 0 and 2 are used with both polarities and are appended as 4 and 5, so the mirrored
	// triangle 0 2 3 becomes 4 5 3. Vertex 3 belongs to that triangle alone and needs no copy.
	// Entry i of mirroredVerts names the source of vertex 4 + i.
	R_DuplicateMirroredVertexes(quad);
	ASSERT_EQ(quad->numMirroredVerts, 2);
	EXPECT_EQ(quad->numVerts, 6);
	EXPECT_EQ(Indexes(quad->mirroredVerts, 2), (std::vector<int>{0, 2}));
	EXPECT_EQ(Indexes(quad->indexes, 6), (std::vector<int>{0, 1, 2, 4, 5, 3}));
	EXPECT_EQ(memcmp(&quad->verts[5], &quad->verts[2], sizeof(kaDrawVert)), 0);
	R_ReallyFreeStaticTriSurf(quad);

	srfTriangles_s *plain = Fold();
	// With nothing mirrored, no array is allocated and the vertex count stays as it was.
	R_DuplicateMirroredVertexes(plain);
	EXPECT_EQ(plain->numMirroredVerts, 0);
	EXPECT_EQ(plain->mirroredVerts, nullptr);
	EXPECT_EQ(plain->numVerts, 6);
	R_ReallyFreeStaticTriSurf(plain);
}

TEST_F(TriSurfDerive, DominantTrianglesTakeTheLargestAndTheLaterOfEqualOnes) {
	// vertex 0 has two triangles of area 1; vertex 1 only the first one
	srfTriangles_s *tri = Surface({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}, {-1, 0, 0, -1, 0},
									  {0, -1, 0, 0, 1}},
		{0, 1, 2, 0, 3, 4});
	R_BuildDominantTris(tri);
	ASSERT_NE(tri->dominantTris, nullptr);
	const dominantTri_s &first = tri->dominantTris[0];
	EXPECT_EQ(first.vert2, 3);
	EXPECT_EQ(first.vert3, 4);
	const dominantTri_s &second = tri->dominantTris[1];
	EXPECT_EQ(second.vert2, 2);  // the corners after it in the winding
	EXPECT_EQ(second.vert3, 0);
	EXPECT_FLOAT_EQ(second.normalizationScale[2], 1.0f);
	EXPECT_FLOAT_EQ(second.normalizationScale[0], 1.0f);
	EXPECT_FLOAT_EQ(second.normalizationScale[1], 1.0f);
	// the second triangle's texture area is negative: polarity -1
	EXPECT_FLOAT_EQ(first.normalizationScale[1], -1.0f);
	EXPECT_FLOAT_EQ(first.normalizationScale[0], -1.0f);
	R_ReallyFreeStaticTriSurf(tri);

	// a smaller later triangle does not win
	tri = Surface({{0, 0, 0, 0, 0}, {2, 0, 0, 1, 0}, {0, 2, 0, 0, 1}, {-1, 0, 0, 1, 0}, {0, -1, 0, 0, 1}},
		{0, 1, 2, 0, 3, 4});
	R_BuildDominantTris(tri);
	EXPECT_EQ(tri->dominantTris[0].vert2, 1);
	// The legs of length 2 span a cross product of length 4, and the scale is one over it; the
	// unit legs above gave 1.
	EXPECT_FLOAT_EQ(tri->dominantTris[0].normalizationScale[2], 0.25f);
	R_ReallyFreeStaticTriSurf(tri);
}

TEST_F(TriSurfDerive, RemovingTrianglesAndVertexes) {
	// duplicates in every rotation go, the opposite winding stays
	srfTriangles_s *tri = Surface({{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}},
		{0, 1, 2, 1, 2, 0, 2, 0, 1, 0, 2, 1, 0, 1, 2});
	// The removals below compare silhouette indexes and shorten both lists together, so these have
	// to exist first.
	R_CreateSilIndexes(tri);
	R_RemoveDuplicatedTriangles(tri);
	EXPECT_EQ(Indexes(tri->indexes, tri->numIndexes), (std::vector<int>{0, 1, 2, 0, 2, 1}));
	EXPECT_EQ(Indexes(tri->silIndexes, tri->numIndexes), (std::vector<int>{0, 1, 2, 0, 2, 1}));
	R_ReallyFreeStaticTriSurf(tri);

	// consecutive degenerate triangles are all removed
	tri = Surface({{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {1, 0, 0, 1, 1}},
		{0, 1, 3, 1, 1, 2, 0, 1, 2, 3, 1, 0});
	R_CreateSilIndexes(tri);
	// Vertexes 1 and 3 share a position, so 0 1 3 and 3 1 0 collapse only once welded, while 1 1 2
	// repeats a plain index. The first two lie side by side: a pass that stepped on after closing
	// a gap would skip the second.
	R_RemoveDegenerateTriangles(tri);
	EXPECT_EQ(Indexes(tri->indexes, tri->numIndexes), (std::vector<int>{0, 1, 2}));
	R_ReallyFreeStaticTriSurf(tri);

	// unused vertexes are squeezed out in order
	tri = Surface({{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {2, 0, 0, 0, 0}, {3, 0, 0, 0, 0}, {4, 0, 0, 0, 0}},
		{4, 1, 3});
	R_CreateSilIndexes(tri);
	// The used vertexes 1, 3 and 4 become 0, 1 and 2, so the index list 4 1 3 turns into 2 0 1,
	// and the silhouette indexes are renumbered with it.
	R_RemoveUnusedVerts(tri);
	EXPECT_EQ(tri->numVerts, 3);
	EXPECT_EQ(Indexes(tri->indexes, 3), (std::vector<int>{2, 0, 1}));
	EXPECT_EQ(Indexes(tri->silIndexes, 3), (std::vector<int>{2, 0, 1}));
	EXPECT_EQ(tri->verts[2].xyz.x, 4.0f);
	EXPECT_EQ(tri->verts[1].xyz.x, 3.0f);
	// a bad index is an error that changes nothing
	tri->indexes[1] = 3;
	EXPECT_THROW(R_RemoveUnusedVerts(tri), kaException);
	EXPECT_EQ(services.services.common.lastError, "R_RemoveUnusedVerts: bad index");
	EXPECT_EQ(tri->numVerts, 3);
	EXPECT_EQ(tri->indexes[0], 2);
	R_ReallyFreeStaticTriSurf(tri);
}

TEST_F(TriSurfDerive, CleanupWeldsDropsDegenerateTrianglesAndDerivesTangents) {
	// a triangle whose two corners are at one position with other texture coordinates
	srfTriangles_s *fold = Fold();
	// The counter is global, so only its growth counts: six indexes mean that tangents were
	// derived once over the whole surface.
	const int before = tr.pc.c_tangentIndexes;
	R_CleanupTriangles(fold, true, true, false);
	EXPECT_EQ(tr.pc.c_tangentIndexes - before, 6);
	// The list holds pairs of a copy and the vertex it repeats, and numDupVerts counts pairs,
	// hence the factor of 2.
	EXPECT_EQ(Indexes(fold->dupVerts, 2 * fold->numDupVerts), (std::vector<int>{3, 2, 4, 0}));
	EXPECT_TRUE(fold->tangentsCalculated);
	EXPECT_TRUE(fold->facePlanesCalculated);
	ASSERT_NE(fold->facePlanes, nullptr);
	ExpectVec(fold->facePlanes[1].Normal(), -1, 0, 0, "second plane", kernelTolerance);
	const float h = 0.70710678f;
	ExpectVec(fold->verts[0].normal, -h, 0, -h, "seam", kernelTolerance);
	ExpectVec(fold->verts[4].normal, -h, 0, -h, "seam copy", kernelTolerance);
	ExpectVec(fold->verts[1].normal, 0, 0, -1, "flat", kernelTolerance);
	EXPECT_EQ(fold->bounds[1], kaVec3(1, 1, 1));
	// Six edge uses, of which the welded fold takes two.
	EXPECT_EQ(fold->numSilEdges, 5);
	R_ReallyFreeStaticTriSurf(fold);

	srfTriangles_s *tri = Surface({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}, {1, 0, 0, 0, 1}},
		{0, 1, 2, 0, 1, 3});
	// Vertexes 1 and 3 share a position, so 0 1 3 is dropped. With all three flags off no
	// silhouette edges are made, but tangents and face planes still are.
	R_CleanupTriangles(tri, false, false, false);
	EXPECT_EQ(tri->numIndexes, 3);
	EXPECT_EQ(tri->silEdges, nullptr);
	EXPECT_TRUE(tri->tangentsCalculated);
	ASSERT_NE(tri->facePlanes, nullptr);
	R_ReallyFreeStaticTriSurf(tri);

	// unsmoothed tangents come from the dominant triangles
	tri = MirroredQuad();
	R_CleanupTriangles(tri, false, true, true);
	ASSERT_NE(tri->dominantTris, nullptr);
	// Four vertexes and the two copies for the mirrored half.
	EXPECT_EQ(tri->numVerts, 6);
	EXPECT_TRUE(tri->tangentsCalculated);
	ExpectVec(tri->verts[1].normal, 0, 0, -1, "unsmoothed normal", kernelTolerance);
	R_ReallyFreeStaticTriSurf(tri);

	tri = Surface({{0, 0, 0, 0, 0}}, {0, 0, 1});
	EXPECT_EQ(tavro_test::Caught([&] { R_CleanupTriangles(tri, true, true, false); }),
		tavro_test::FailureText(ERR_DROP, CAUSE_OUT_OF_RANGE, "R_RangeCheckIndexes: index out of range"));
	R_ReallyFreeStaticTriSurf(tri);
}

TEST_F(TriSurfDerive, DeformInformationHoldsTheSharedIndexLevelData) {
	srfTriangles_s *quad = MirroredQuad();
	for (bool unsmoothed : {false, true}) {
		// Built twice from the same arrays with the same results expected, so the source must come
		// through unchanged. The silhouette indexes keep 0 and 2 where the drawing indexes name
		// the copies 4 and 5, so the diagonal still matches and five edges remain.
		deformInfo_s *info = R_BuildDeformInfo(4, quad->verts, 6, quad->indexes, unsmoothed);
		EXPECT_EQ(info->numSourceVerts, 4);
		EXPECT_EQ(info->numOutputVerts, 6);
		EXPECT_EQ(info->numMirroredVerts, 2);
		EXPECT_EQ(Indexes(info->mirroredVerts, 2), (std::vector<int>{0, 2}));
		EXPECT_EQ(info->numIndexes, 6);
		EXPECT_EQ(Indexes(info->indexes, 6), (std::vector<int>{0, 1, 2, 4, 5, 3}));
		EXPECT_EQ(Indexes(info->silIndexes, 6), (std::vector<int>{0, 1, 2, 0, 2, 3}));
		EXPECT_EQ(Indexes(info->dupVerts, 2 * info->numDupVerts), (std::vector<int>{4, 0, 5, 2}));
		EXPECT_EQ(info->numSilEdges, 5);
		EXPECT_EQ(info->dominantTris != nullptr, unsmoothed);
		// only the caller's surface holds vertexes
		EXPECT_EQ(triVertexAllocator.GetNumUsedBlocks(), 1);
		R_FreeDeformInfo(info);
		EXPECT_EQ(triIndexAllocator.GetNumUsedBlocks(), 1);
		// No count can be negative, so a sum of zero shows that each pool is empty.
		EXPECT_EQ(triSilIndexAllocator.GetNumUsedBlocks() + triSilEdgeAllocator.GetNumUsedBlocks() +
			triDominantTrisAllocator.GetNumUsedBlocks() + triMirroredVertAllocator.GetNumUsedBlocks() +
			triDupVertAllocator.GetNumUsedBlocks(), 0);
	}
	// a bad index fails before anything is allocated
	quad->indexes[5] = 4;
	EXPECT_EQ(tavro_test::Caught([&] { R_BuildDeformInfo(4, quad->verts, 6, quad->indexes, false); }),
		tavro_test::FailureText(ERR_DROP, CAUSE_OUT_OF_RANGE, "R_RangeCheckIndexes: index out of range"));
	EXPECT_EQ(triVertexAllocator.GetNumUsedBlocks(), 1);
	EXPECT_EQ(triIndexAllocator.GetNumUsedBlocks(), 1);
	R_ReallyFreeStaticTriSurf(quad);
}

}  // namespace
