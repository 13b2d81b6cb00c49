// Decals: a square projected as a box onto a wall of two triangles is cut to
// the square with texture coordinates across it and faded near the ends of
// its depth; triangles facing away are left; links hold 39 vertexes, one
// material each; triangles keep their colours through the stay time, fade to
// the end colour and are dropped once faded, links and all; and the
// projection moved into an entity's space cuts its model where the world
// one would.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kalib/geometry/Winding.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/models/ModelDecal.h"
#include "support/WorldFixture.h"

namespace {

using tavro_test::corners_t;
using tavro_test::SurfaceModel;

// The box: a 16-unit square at x = 90 facing -X, textured 0..1 across, 20 deep
// towards the origin at x = 70, fading over the last 5 units at either end.
const float WINDING_X = 90.0f, ORIGIN_X = 70.0f, FADE_DEPTH = 5.0f;

class Decals : public tavro_test::WorldTest {
protected:
	void SetUp() override {
		WorldTest::SetUp();
		decal = materials.Get("textures/decal");
		decal->ParseText("{ decalInfo 1 0.5 ( 1 0.5 0.25 1 ) ( 0 0 0 0 ) { blend add map _white } }");
		other = materials.Get("textures/decal2");
		other->ParseText("{ decalInfo 1 0.5 ( 1 1 1 1 ) ( 0 0 0 0 ) { blend add map _white } }");
		wall = materials.Get("textures/wall");
		wall->allowOverlays = true;
		view = NewView(vec3_origin);
	}
	void TearDown() override {
		for (kaRenderModelDecal *chain : chains) FreeChain(chain);
		WorldTest::TearDown();
	}
	static void FreeChain(kaRenderModelDecal *link) {
		while (link) {
			kaRenderModelDecal *next = link->next;
			kaRenderModelDecal::Free(link);
			link = next;
		}
	}
	kaRenderModelDecal *Chain() {
		chains.push_back(kaRenderModelDecal::Alloc());
		return chains.back();
	}
	static kaFixedWinding Square(float x = WINDING_X) {
		kaFixedWinding w;
		const float c[4][2] = {{-8, -8}, {8, -8}, {8, 8}, {-8, 8}};
		for (const auto &p : c) w.AddPoint(kaVec5(x, p[0], p[1], (p[0] + 8) / 16, (p[1] + 8) / 16));
		return w;
	}
	decalProjectionInfo_t Projection(const kaMaterial *material, int startTime = 0) {
		decalProjectionInfo_t info;
		EXPECT_TRUE(kaRenderModelDecal::CreateProjectionInfo(info, Square(), kaVec3(ORIGIN_X, 0, 0), true,
			FADE_DEPTH, material, startTime));
		return info;
	}
	// A wall of two triangles in the plane x = at, 64 units square, facing -X
	// (or away), its face planes derived.
	SurfaceModel &Wall(float at, bool away = false) {
		const kaVec3 a(at, -32, -32), b(at, 32, -32), c(at, 32, 32), d(at, -32, 32);
		// (c - a) x (b - a) is the face normal: -X for {a, b, c}
		srfTriangles_s *tri = Tris(away ? corners_t{a, c, b, a, d, c} : corners_t{a, b, c, a, c, d});
		R_DeriveFacePlanes(tri);
		models.push_back(std::make_unique<SurfaceModel>());
		models.back()->surfaces.push_back({0, wall, tri});
		return *models.back();
	}
	// One triangle of three points into the chain.
	static void AddTriangle(kaRenderModelDecal *chain, const kaMaterial *material, int startTime) {
		kaFixedWinding w;
		w.AddPoint(kaVec3(80, 0, 0));
		w.AddPoint(kaVec3(80, 1, 0));
		w.AddPoint(kaVec3(80, 0, 1));
		// in front of both fade planes: no depth fade
		const kaPlane fade[2] = {kaPlane(0, 0, 0, 1), kaPlane(0, 0, 0, 1)};
		chain->AddWinding(w, material, fade, FADE_DEPTH, startTime);
	}
	// The colour of a link's first vertex drawn at the time.
	const unsigned char *DrawnColor(kaRenderModelDecal *link, int time) {
		view = NewView(vec3_origin);
		view->renderView.time = time;
		kaRenderEntityLocal *def = Entity(Wall(80));
		link->AddDecalDrawSurf(R_SetEntityDefViewEntity(def));
		EXPECT_EQ(view->numDrawSurfs, 1);
		const drawSurf_t *surf = view->drawSurfs[0];
		EXPECT_EQ(surf->material, link->material);
		return static_cast<const kaDrawVert *>(vertexCache.Position(surf->geo->ambientCache))[0].color;
	}

	tavro_test::TestMaterial *decal = nullptr, *other = nullptr, *wall = nullptr;
	viewDef_s *view = nullptr;
	std::vector<kaRenderModelDecal *> chains;
	std::vector<std::unique_ptr<SurfaceModel>> models;
};

TEST_F(Decals, ABoxProjectionCutsTheWallToTheSquareWithItsTextureAcross) {
	kaRenderModelDecal *chain = Chain();
	chain->CreateDecal(&Wall(80), Projection(decal));
	const srfTriangles_s &tri = chain->tri;
	EXPECT_EQ(chain->material, decal);
	EXPECT_EQ(chain->next, nullptr);
	ASSERT_GT(tri.numIndexes, 0);
	EXPECT_EQ(tri.numIndexes % 3, 0);
	for (int i = 0; i < tri.numVerts; i++) {
		const kaDrawVert &v = tri.verts[i];
		EXPECT_FLOAT_EQ(v.xyz.x, 80.0f);
		EXPECT_LE(std::fabs(v.xyz.y), 8.01f);
		EXPECT_LE(std::fabs(v.xyz.z), 8.01f);
		EXPECT_NEAR(v.st.x, v.xyz.y / 16 + 0.5f, 1e-4f);
		EXPECT_NEAR(v.st.y, v.xyz.z / 16 + 0.5f, 1e-4f);
		// the start colour at full depth
		EXPECT_EQ(v.color[0], 255);
		EXPECT_EQ(v.color[1], 127);
		EXPECT_EQ(v.color[2], 63);
		EXPECT_FLOAT_EQ(chain->vertDepthFade[i], 1.0f);
	}
	float area = 0;
	for (int i = 0; i < tri.numIndexes; i += 3) {
		area += kaWinding::TriangleArea(tri.verts[tri.indexes[i]].xyz, tri.verts[tri.indexes[i + 1]].xyz,
			tri.verts[tri.indexes[i + 2]].xyz);
	}
	EXPECT_NEAR(area, 256.0f, 0.5f) << "the whole square and nothing more";

	// near either end of the depth the decal fades: 2 units from the far end
	// it keeps 2 / 5 of its colour
	struct Case {
		float wallX;
		float fade;
	} cases[] = {{88, 0.4f}, {72, 0.4f}, {85, 1.0f}};
	for (const Case &c : cases) {
		kaRenderModelDecal *faded = Chain();
		faded->CreateDecal(&Wall(c.wallX), Projection(decal));
		ASSERT_GT(faded->tri.numVerts, 0) << c.wallX;
		EXPECT_NEAR(faded->vertDepthFade[0], c.fade, 1e-4f) << c.wallX;
		EXPECT_NEAR(faded->tri.verts[0].color[0], c.fade * 255.0f, 1.0f) << c.wallX;
	}

	// outside the depth, facing away, or a material without overlays: nothing
	kaRenderModelDecal *none = Chain();
	none->CreateDecal(&Wall(60), Projection(decal));
	none->CreateDecal(&Wall(80, true), Projection(decal));
	wall->allowOverlays = false;
	none->CreateDecal(&Wall(80), Projection(decal));
	EXPECT_EQ(none->tri.numIndexes, 0);
	// unless the projection is forced
	decalProjectionInfo_t forced = Projection(decal);
	forced.force = true;
	none->CreateDecal(&Wall(80), forced);
	EXPECT_GT(none->tri.numIndexes, 0);
}

TEST_F(Decals, AWindingOfOtherThanFourPointsProjectsNothing) {
	kaFixedWinding three;
	for (int i = 0; i < 3; i++) three.AddPoint(kaVec3(90, float(i), float(i * i)));
	decalProjectionInfo_t info;
	EXPECT_FALSE(kaRenderModelDecal::CreateProjectionInfo(info, three, kaVec3(70, 0, 0), true, 5, decal, 0));
	EXPECT_EQ(Printed(), "kaRenderModelDecal::CreateProjectionInfo: winding must have 4 points\n");
}

TEST_F(Decals, LinksHold39VertexesOfOneMaterialEach) {
	kaRenderModelDecal *chain = Chain();
	for (int i = 0; i < 13; i++) AddTriangle(chain, decal, 0);
	EXPECT_EQ(chain->tri.numVerts, 39);
	EXPECT_EQ(chain->tri.numIndexes, 39);
	EXPECT_EQ(chain->next, nullptr);
	AddTriangle(chain, decal, 0);
	ASSERT_NE(chain->next, nullptr);
	EXPECT_EQ(chain->next->tri.numVerts, 3);
	EXPECT_EQ(chain->tri.numVerts, 39);

	// another material fills a link of its own; the first with room for one takes it
	AddTriangle(chain, other, 0);
	ASSERT_NE(chain->next->next, nullptr);
	EXPECT_EQ(chain->next->next->material, other);
	AddTriangle(chain, decal, 0);
	EXPECT_EQ(chain->next->tri.numVerts, 6);
	AddTriangle(chain, other, 0);
	EXPECT_EQ(chain->next->next->tri.numVerts, 6);

	// two projections of different materials onto one wall fill two links
	kaRenderModelDecal *two = Chain();
	two->CreateDecal(&Wall(80), Projection(decal));
	two->CreateDecal(&Wall(80), Projection(other));
	ASSERT_NE(two->next, nullptr);
	EXPECT_EQ(two->material, decal);
	EXPECT_EQ(two->next->material, other);
}

TEST_F(Decals, TrianglesStayThenFadeToTheEndColourAndAreDroppedOnceFaded) {
	// stay 1000 ms, fade 500 ms
	kaRenderModelDecal *chain = Chain();
	AddTriangle(chain, decal, 0);
	const unsigned char *c = DrawnColor(chain, 1000);
	EXPECT_EQ(c[0], 255);
	EXPECT_EQ(c[1], 127);
	c = DrawnColor(chain, 1250);
	EXPECT_EQ(c[0], 127);
	EXPECT_EQ(c[1], 63);
	EXPECT_EQ(c[3], 127);
	EXPECT_EQ(chain->verts[0].color[0], 127) << "the link keeps the colour it was drawn with";

	// a newer triangle outlives an older one; the vertexes move down with it
	AddTriangle(chain, decal, 400);
	chain = kaRenderModelDecal::RemoveFadedDecals(chain, 1500);
	chains[0] = chain;
	ASSERT_NE(chain, nullptr);
	EXPECT_EQ(chain->tri.numIndexes, 3);
	EXPECT_EQ(chain->tri.numVerts, 3);
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(chain->indexes[i], i);
		EXPECT_EQ(chain->indexStartTime[i], 400);
	}
	EXPECT_EQ(kaRenderModelDecal::RemoveFadedDecals(chain, 1899), chain);

	// a chain whose every triangle faded is gone, every link freed
	for (int i = 0; i < 20; i++) AddTriangle(chain, i & 1 ? other : decal, 400);
	ASSERT_NE(chain->next, nullptr);
	chains[0] = kaRenderModelDecal::RemoveFadedDecals(chain, 1900);
	EXPECT_EQ(chains[0], nullptr);
	// an empty link goes too
	EXPECT_EQ(kaRenderModelDecal::RemoveFadedDecals(kaRenderModelDecal::Alloc(), 0), nullptr);
}

TEST_F(Decals, AProjectionInAnEntitysSpaceCutsItsModelWhereTheWorldOneWould) {
	// the same wall in an entity turned a quarter about z and moved: it stands at x = 80 in the world
	const kaMat3 turned(kaVec3(0, 1, 0), kaVec3(-1, 0, 0), kaVec3(0, 0, 1));
	const kaVec3 origin(80, 5, 0);
	// the wall's plane in model space is y = 0: model x runs along world y
	const kaVec3 a(-37, 0, -32), b(27, 0, -32), c(27, 0, 32), d(-37, 0, 32);
	srfTriangles_s *tri = Tris(corners_t{a, b, c, a, c, d});
	models.push_back(std::make_unique<SurfaceModel>());
	models.back()->surfaces.push_back({0, wall, tri});
	kaRenderEntityLocal *def = Entity(*models.back(), origin, turned);

	world->ProjectDecal(def->index, Square(), kaVec3(ORIGIN_X, 0, 0), true, FADE_DEPTH, decal, 0);
	ASSERT_NE(def->decals, nullptr);
	const srfTriangles_s &local = def->decals->tri;
	ASSERT_GT(local.numVerts, 0);
	float area = 0;
	for (int i = 0; i < local.numIndexes; i += 3) {
		area += kaWinding::TriangleArea(local.verts[local.indexes[i]].xyz, local.verts[local.indexes[i + 1]].xyz,
			local.verts[local.indexes[i + 2]].xyz);
	}
	EXPECT_NEAR(area, 256.0f, 0.5f);
	for (int i = 0; i < local.numVerts; i++) {
		// model (x, y, z) is world (80 - y, 5 + x, z)
		const kaVec3 &p = local.verts[i].xyz;
		EXPECT_NEAR(p.y, 0.0f, 1e-3f);
		EXPECT_LE(std::fabs(5 + p.x), 8.01f);
		EXPECT_NEAR(local.verts[i].st.x, (5 + p.x) / 16 + 0.5f, 1e-3f);
		EXPECT_NEAR(local.verts[i].st.y, p.z / 16 + 0.5f, 1e-3f);
	}
	world->RemoveDecals(def->index);
	EXPECT_EQ(def->decals, nullptr);
}

}  // namespace
