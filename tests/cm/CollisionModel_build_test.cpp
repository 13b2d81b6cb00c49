// Collision models built from map sources and render models: names, shared
// vertices and edges, what chopping removes and keeps, patches, and render
// models found through the model manager.
#include "cm/CollisionFixture.h"
#include "cm/MapBuilder.h"

#include <random>

#include "renderer/models/Model.h"
#include "framework/services/ModelManager.h"
#include "renderer/frontend/TriSurf.h"
#include "support/TestRenderModel.h"

using namespace cm_test;

namespace {

class BuildTest : public CollisionTest {
protected:
	void SetUp() override {
		CollisionTest::SetUp();
		MaterialWith("textures/solid", CONTENTS_SOLID);
		MaterialWith("textures/water", CONTENTS_WATER);
		MaterialWith("textures/portal", CONTENTS_AREAPORTAL);
	}
	// The model of one entity, built as the map's world would be.
	cm_model_t *Build(kaMapEntity *entity) {
		entities.emplace_back(entity);
		cm.SetupHash();
		cm_model_t *m = cm.CollisionModelForMapEntity(entity);
		built.push_back(m);
		return m;
	}
	void TearDown() override {
		for (cm_model_t *m : built) {
			if (m) cm.FreeModel(m);
		}
		cm.ShutdownHash();
		CollisionTest::TearDown();
	}
	std::vector<std::unique_ptr<kaMapEntity>> entities;
	std::vector<cm_model_t *> built;
};

}  // namespace

TEST_F(BuildTest, EntitiesAreNamedByTheirKeysOrByPlace) {
	TestMap map;
	map.Add(Entity({BoxBrush(Cube(64))}))
		.Add(Entity({}, {{"name", "emptyEntity"}}))
		.Add(Entity({BoxBrush(Cube(8))}))
		.Add(Entity({BoxBrush(Cube(8))}, {{"name", "door"}}))
		.Add(Entity({BoxBrush(Cube(8))}, {{"model", "door_model"}, {"name", "door2"}}))
		.Add(Entity({BoxBrush(Cube(8))}, {{"model", ""}, {"name", "lift"}}));
	cm.LoadMap(&map);
	ASSERT_EQ(cm.numModels, 5);  // the entity without primitives takes no handle
	const char *names[] = {"worldMap", "unnamed inline model", "door", "door_model", "lift"};
	for (int i = 0; i < 5; i++) {
		EXPECT_STREQ(cm.GetModelName(i), names[i]) << i;
	}
	EXPECT_NE(Printed().find("collision data:\n     5 models\n"), std::string::npos) << Printed();
}

TEST_F(BuildTest, AMapWithTooManyModelsFailsWithoutKeepingAnything) {
	TestMap map("maps/crowd");
	for (int i = 0; i <= CM_MAX_MODELS; i++) {
		map.Add(Entity({BoxBrush(kaBounds(kaVec3(float(i) * 16.0f, 0, 0), kaVec3(float(i) * 16.0f + 8, 8, 8)))}));
	}
	EXPECT_THROW(cm.LoadMap(&map), kaException);
	EXPECT_EQ(services.common.lastError, "kaCollisionModelManagerLocal::BuildModels: more than 2048 collision models");
	// what was built is the loaded map's, so freed with it; a load cut short is
	// never the loaded version of its map
	EXPECT_TRUE(cm.mapLoaded);
	EXPECT_EQ(cm.numModels, CM_MAX_MODELS);
	services.common.Clear();
	TestMap small("maps/crowd");
	small.Add(Entity({BoxBrush(Cube(8))}));
	cm.LoadMap(&small);
	EXPECT_EQ(services.common.dprinted.find("Using loaded version"), std::string::npos);
	EXPECT_EQ(cm.numModels, 1);
}

TEST_F(BuildTest, VerticesSnapToIntegersAndMergeWithinATenth) {
	cm_model_t *m = cm.AllocModel();
	built.push_back(m);
	cm.SetupHash();
	cm.ClearHash(kaBounds(kaVec3(-256, -256, -256), kaVec3(256, 256, 256)));
	int v;
	EXPECT_FALSE(cm.GetVertex(m, kaVec3(63.995f, 10.0f, -0.004f), &v));
	EXPECT_EQ(v, 0);
	EXPECT_EQ(m->vertices[0].point, kaVec3(64, 10, 0));
	EXPECT_TRUE(cm.GetVertex(m, kaVec3(64.05f, 10.0f, 0.0f), &v));
	EXPECT_EQ(v, 0);
	EXPECT_FALSE(cm.GetVertex(m, kaVec3(64.2f, 10.0f, 0.0f), &v));
	EXPECT_EQ(v, 1);
	EXPECT_EQ(m->vertices[1].point.x, 64.2f);

	// wherever a vertex lies against the hash cells, one within the match
	// distance finds it (the arrays grow past their first capacity too)
	std::mt19937 rng(11);
	std::uniform_real_distribution<float> cell(-100.0f, 100.0f), near(-0.09f, 0.09f);
	std::vector<kaVec3> stored;
	for (int i = 0; i < 2000; i++) {
		// a spread of 0.5 keeps vertices apart; quarter offsets meet cell borders
		const kaVec3 p(floorf(cell(rng)) * 4.0f + 0.5f * float(i % 8) + 0.3f, floorf(cell(rng)) * 0.5f + 0.21f,
			floorf(cell(rng)) * 0.5f + 0.13f);
		int num;
		if (!cm.GetVertex(m, p, &num)) {
			stored.push_back(m->vertices[num].point);
		}
	}
	for (size_t i = 0; i < stored.size(); i++) {
		int num;
		ASSERT_TRUE(cm.GetVertex(m, stored[i] + kaVec3(near(rng), near(rng), near(rng)), &num)) << i;
		EXPECT_EQ(m->vertices[num].point, stored[i]);
	}
}

TEST_F(BuildTest, EdgesAreSharedOnlyByTwoPolygonsWalkingThemOppositeWays) {
	cm_model_t *m = cm.AllocModel();
	built.push_back(m);
	cm.SetupHash();
	cm.ClearHash(Cube(256));
	const kaVec3 a(0, 0, 0), b(32, 0, 0);
	int e1, e2, e3, e4;
	EXPECT_FALSE(cm.GetEdge(m, a, b, &e1, -1));
	EXPECT_EQ(e1, 1);  // edge 0 is kept unused
	EXPECT_TRUE(cm.GetEdge(m, b, a, &e2, -1));
	EXPECT_EQ(e2, -1);
	EXPECT_EQ(m->edges[1].numUsers, 2);
	// a third user gets an edge of its own, which a user walking it back
	// shares (the newest such edge first)
	EXPECT_FALSE(cm.GetEdge(m, b, a, &e3, -1));
	EXPECT_EQ(e3, 2);
	EXPECT_FALSE(cm.GetEdge(m, b, a, &e4, -1));
	EXPECT_EQ(e4, 3);
	EXPECT_TRUE(cm.GetEdge(m, a, b, &e4, -1));
	EXPECT_EQ(e4, -3);
	EXPECT_EQ(m->numEdges, 4);
	// both ends on one vertex
	EXPECT_TRUE(cm.GetEdge(m, a, a + kaVec3(0.05f, 0, 0), &e1, -1));
	EXPECT_EQ(e1, 0);
}

TEST_F(BuildTest, FacesCoveredByABrushOfTheSameContentsAreChoppedAway) {
	const kaBounds left(kaVec3(0, 0, 0), kaVec3(64, 64, 64));
	const kaBounds right(kaVec3(64, 0, 0), kaVec3(128, 64, 64));
	const cm_model_t *same = Build(Entity({BoxBrush(left), BoxBrush(right)}));
	EXPECT_EQ(PolygonsInPlane(same, kaVec3(1, 0, 0), 64), 0);
	EXPECT_EQ(PolygonsInPlane(same, kaVec3(-1, 0, 0), -64), 0);
	EXPECT_EQ(same->numRemovedPolygons, 2);
	// the outside of the two is closed: six faces (the tops and sides merge)
	EXPECT_EQ(Polygons(same).size(), 6u);
	EXPECT_EQ(same->numMergedPolygons, 4);

	const cm_model_t *mixed = Build(Entity({BoxBrush(left), BoxBrush(right, "textures/water")}));
	EXPECT_EQ(PolygonsInPlane(mixed, kaVec3(1, 0, 0), 64), 1);
	EXPECT_EQ(PolygonsInPlane(mixed, kaVec3(-1, 0, 0), -64), 1);
	EXPECT_EQ(mixed->contents, CONTENTS_SOLID | CONTENTS_WATER);
}

TEST_F(BuildTest, AFaceOnABrushSideFacingTheSameWayStaysWhole) {
	// a smaller brush inside a larger one, sharing its top plane: the large
	// top stays one polygon over the whole top
	const cm_model_t *m = Build(Entity({BoxBrush(kaBounds(kaVec3(0, 0, 0), kaVec3(128, 128, 64))),
		BoxBrush(kaBounds(kaVec3(32, 32, 32), kaVec3(96, 96, 64)))}));
	bool wholeTop = false;
	for (const cm_polygon_t *p : Polygons(m)) {
		wholeTop = wholeTop || (p->plane.Normal() == kaVec3(0, 0, 1) && p->bounds == kaBounds(kaVec3(0, 0, 64),
			kaVec3(128, 128, 64)));
	}
	EXPECT_TRUE(wholeTop);
	// the inner brush's other faces lie inside the large one
	EXPECT_EQ(PolygonsInPlane(m, kaVec3(0, 0, -1), -32), 0);
}

TEST_F(BuildTest, APatchOnABrushFaceIsCoveredByTheBrushUnlessItComesFirst) {
	// patch polygons carry their primitive number negated, which keeps them
	// out of the same-facing test: lying on the brush's top they go, the
	// brush's own face standing for them; as primitive 0 the test keeps them
	const kaBounds box(kaVec3(0, 0, 0), kaVec3(64, 64, 64));
	const cm_model_t *after = Build(Entity({BoxBrush(box), FlatPatch(kaVec3(0, 0, 0), kaVec3(64, 64, 0), 64)}));
	EXPECT_EQ(PolygonsInPlane(after, kaVec3(0, 0, 1), 64), 1);
	EXPECT_GT(after->numRemovedPolygons, 0);
	const cm_model_t *first = Build(Entity({FlatPatch(kaVec3(0, 0, 0), kaVec3(64, 64, 0), 64), BoxBrush(box)}));
	EXPECT_EQ(PolygonsInPlane(first, kaVec3(0, 0, 1), 64), 2);
}

TEST_F(BuildTest, EveryFaceTakesTheMaterialItsSideNames) {
	// names that repeat, alternate and change between brushes (the second
	// brush starts with the name the first ended with, the last side of each
	// differs from the side before); brushes apart, so no face is chopped
	const std::vector<std::string> first = {"textures/solid", "textures/solid", "textures/water", "textures/solid",
		"textures/water", "textures/solid"};
	const std::vector<std::string> second = {"textures/solid", "textures/water", "textures/water", "textures/solid",
		"textures/solid", "textures/water"};
	const kaVec3 offset(256, 0, 0);
	const cm_model_t *m = Build(Entity({BoxBrush(Cube(32), first),
		BoxBrush(kaBounds(Cube(32)[0] + offset, Cube(32)[1] + offset), second)}));
	const kaVec3 normals[6] = {kaVec3(1, 0, 0), kaVec3(-1, 0, 0), kaVec3(0, 1, 0), kaVec3(0, -1, 0),
		kaVec3(0, 0, 1), kaVec3(0, 0, -1)};
	int faces = 0;
	for (const cm_polygon_t *p : Polygons(m)) {
		const bool inSecond = p->bounds.GetCenter().x > 128;
		for (int i = 0; i < 6; i++) {
			if (p->plane.Normal().Compare(normals[i], 1e-4f)) {
				const std::string &name = (inSecond ? second : first)[size_t(i)];
				EXPECT_EQ(p->material, MaterialWith(name, name == "textures/water" ? CONTENTS_WATER : CONTENTS_SOLID))
					<< (inSecond ? "second" : "first") << " brush, side " << i;
				faces++;
			}
		}
	}
	EXPECT_EQ(faces, 12);
}

TEST_F(BuildTest, SidesWithoutCollisionContentsMakeNoPolygon) {
	const cm_model_t *m = Build(Entity({BoxBrush(Cube(32), {"textures/solid", "textures/solid", "textures/solid",
		"textures/solid", "textures/portal", "textures/solid"})}));
	EXPECT_EQ(m->numPolygons, 5);
	EXPECT_EQ(PolygonsInPlane(m, kaVec3(0, 0, 1), 32), 0);
	EXPECT_EQ(m->contents, CONTENTS_SOLID);
	// a brush of no collision contents at all is neither brush nor polygon
	EXPECT_EQ(Build(Entity({BoxBrush(Cube(32), "textures/portal")}))->numBrushes, 0);
}

TEST_F(BuildTest, DeclarationsThatAreNoMaterialsCollideWithNothing) {
	decls.plainNames = {"textures/plain"};
	// a brush side is warned about in the brush pass (all sides but the
	// last) and again in the side pass
	struct Case {
		const char *what;
		kaMapPrimitive *primitive;
		int brushes, polygons;
		size_t warnings;
	} cases[] = {
		{"a brush of it", BoxBrush(Cube(32), "textures/plain"), 0, 0, 11},
		{"a brush with its top of it", BoxBrush(Cube(32), {"textures/solid", "textures/solid", "textures/solid",
												 "textures/solid", "textures/plain", "textures/solid"}), 1, 5, 2},
		{"a brush with its last side of it", BoxBrush(Cube(32), {"textures/solid", "textures/solid", "textures/solid",
												 "textures/solid", "textures/solid", "textures/plain"}), 1, 5, 1},
		{"a patch of it", FlatPatch(kaVec3(0, 0, 0), kaVec3(64, 64, 0), 0, "textures/plain"), 0, 0, 1},
	};
	for (const Case &c : cases) {
		services.common.Clear();
		const cm_model_t *m = Build(Entity({c.primitive}));
		EXPECT_EQ(m->numBrushes, c.brushes) << c.what;
		EXPECT_EQ(m->numPolygons, c.polygons) << c.what;
		ASSERT_EQ(services.common.warnings.size(), c.warnings) << c.what;
		EXPECT_EQ(services.common.warnings[0],
			"kaCollisionModelManagerLocal: declaration 'textures/plain' is not a material: taken as none");
	}

	// the trace-model material of that kind leaves the trace model's
	// polygons without one, and the map loads
	decls.plainNames = {"_tracemodel"};
	services.common.Clear();
	cm.FreeMap();
	LoadEmptyMap();
	EXPECT_EQ(cm.trmMaterial, nullptr);
	EXPECT_EQ(services.common.warnings.size(), 1u);
	cm.SetupTrmModel(BoxTrm(Cube(8)), nullptr);
	EXPECT_EQ(cm.models[CM_TRACE_MODEL_HANDLE]->rootNode->polygons->polygon->material, nullptr);
}

TEST_F(BuildTest, FiveBrushesOrMoreGetTheirTreeBeforeThePolygons) {
	for (const int count : {4, 5}) {
		std::vector<kaMapPrimitive *> brushes;
		for (int i = 0; i < count; i++) {
			brushes.push_back(BoxBrush(kaBounds(kaVec3(200.0f * float(i), 0, 0), kaVec3(200.0f * float(i) + 64, 64, 64))));
		}
		const cm_model_t *m = Build(Entity(brushes));
		EXPECT_EQ(m->rootNode->axis == -1, count == 4) << count;
		EXPECT_EQ(m->numBrushes, count);
		EXPECT_EQ(m->numPolygons, 6 * count);
	}
}

TEST_F(BuildTest, AFlatPatchBecomesOnePolygon) {
	// four coplanar cells merge, their straight seams joined into one edge
	const cm_model_t *m = Build(Entity({FlatPatch(kaVec3(0, 0, 0), kaVec3(128, 64, 0), 16)}));
	const auto polys = Polygons(m);
	ASSERT_EQ(polys.size(), 1u);
	EXPECT_EQ(polys[0]->numEdges, 4);
	EXPECT_EQ(polys[0]->bounds, kaBounds(kaVec3(0, 0, 16), kaVec3(128, 64, 16)));
	EXPECT_EQ(polys[0]->plane.Normal(), kaVec3(0, 0, 1));
	EXPECT_EQ(m->numEdges, 5);  // the seams lost their users and went
}

TEST_F(BuildTest, TwoSidedMaterialsGetABackPolygon) {
	MaterialWith("textures/grate", CONTENTS_SOLID, CT_TWO_SIDED);
	const cm_model_t *m = Build(Entity({FlatPatch(kaVec3(0, 0, 0), kaVec3(64, 64, 0), 0, "textures/grate")}));
	EXPECT_EQ(PolygonsInPlane(m, kaVec3(0, 0, 1), 0), 1);
	EXPECT_EQ(PolygonsInPlane(m, kaVec3(0, 0, -1), 0), 1);
	// a floor of it stops points from above and from below
	const cmHandle_t h = cm.AddModel(built.back());
	built.pop_back();
	trace_t tr;
	cm.Translation(&tr, kaVec3(32, 32, 10), kaVec3(32, 32, -10), nullptr, mat3_identity, -1, h, vec3_origin,
		mat3_identity);
	EXPECT_LT(tr.fraction, 1.0f);
	cm.Translation(&tr, kaVec3(32, 32, -10), kaVec3(32, 32, 10), nullptr, mat3_identity, -1, h, vec3_origin,
		mat3_identity);
	EXPECT_LT(tr.fraction, 1.0f);
}

// ------------------------------------------------------------ render models

namespace {

// A render model of triangle surfaces, registered with the model manager.
class TriangleModel : public tavro_test::TestRenderModel {
public:
	explicit TriangleModel(const char *name) : TestRenderModel(name) { bounds.Clear(); }
	~TriangleModel() override {
		for (Surf &s : surfs) {
			delete[] s.tri.verts;
			delete[] s.tri.indexes;
		}
	}
	void AddTriangles(const kaMaterial *material, const std::vector<kaVec3> &corners) {
		surfs.emplace_back();
		Surf &s = surfs.back();
		s.tri = srfTriangles_s();
		s.tri.numVerts = s.tri.numIndexes = int(corners.size());
		s.tri.verts = new kaDrawVert[corners.size()];
		s.tri.indexes = new glIndex_t[corners.size()];
		for (size_t i = 0; i < corners.size(); i++) {
			s.tri.verts[i] = kaDrawVert();
			s.tri.verts[i].xyz = corners[i];
			s.tri.indexes[i] = glIndex_t(i);
			bounds.AddPoint(corners[i]);
		}
		s.surface.id = int(surfs.size() - 1);
		s.surface.material = material;
	}
	// The box as twelve triangles, counter-clockwise seen from outside.
	void AddBox(const kaMaterial *material, const kaBounds &b) {
		kaVec3 c[8];
		b.ToPoints(c);
		const int faces[6][4] = {{3, 2, 1, 0}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
		std::vector<kaVec3> corners;
		for (const auto &f : faces) {
			// triangles are listed clockwise, as render surfaces face
			for (int k : {f[0], f[2], f[1], f[0], f[3], f[2]}) {
				corners.push_back(c[k]);
			}
		}
		AddTriangles(material, corners);
	}
	int NumSurfaces() const override { return int(surfs.size()); }
	const modelSurface_t *Surface(int i) const override {
		Surf &s = const_cast<Surf &>(surfs[size_t(i)]);
		s.surface.geometry = &s.tri;
		return &s.surface;
	}
	struct Surf {
		modelSurface_t surface;
		srfTriangles_s tri;
	};
	std::vector<Surf> surfs;
};

class RenderModelTest : public CollisionTest {
protected:
	void TearDown() override {
		for (auto &m : registered) {
			renderModelManager->RemoveModel(m.get());
		}
		CollisionTest::TearDown();
	}
	TriangleModel *Register(const char *name) {
		registered.emplace_back(new TriangleModel(name));
		renderModelManager->AddModel(registered.back().get());
		return registered.back().get();
	}
	std::vector<std::unique_ptr<TriangleModel>> registered;
};

}  // namespace

TEST_F(RenderModelTest, AClosedRenderModelBecomesATraceModel) {
	ModelBuilder world("worldMap");
	world.AddBox(Cube(512), CONTENTS_SOLID, false);
	world.Add(cm);
	Register("models/crate.ase")->AddBox(MaterialWith("textures/crate", CONTENTS_SOLID), Cube(16));

	kaTraceModel trm;
	ASSERT_TRUE(cm.TrmFromModel("models/crate.ase", trm)) << Printed();
	EXPECT_NE(Printed().find("loaded collision model models/crate.ase\n"), std::string::npos);
	EXPECT_EQ(trm.numVerts, 8);
	EXPECT_EQ(trm.numEdges, 12);
	EXPECT_EQ(trm.numPolys, 6);
	EXPECT_TRUE(trm.isConvex);
	EXPECT_EQ(trm.bounds, Cube(16));
	const cmHandle_t h = cm.LoadModel("MODELS/CRATE.ASE", false);
	EXPECT_EQ(h, 1);
	EXPECT_EQ(cm.models[h]->numMergedPolygons, 6);
	// a box is closed and convex: no edge of it lies flat
	EXPECT_EQ(cm.models[h]->numInternalEdges, 0);
}

TEST_F(RenderModelTest, CollisionSurfacesStandForTheModelAndOthersAreSkipped) {
	ModelBuilder world("worldMap");
	world.AddBox(Cube(512), CONTENTS_SOLID, false);
	world.Add(cm);
	const kaMaterial *visible = MaterialWith("textures/visible", CONTENTS_SOLID);
	const kaMaterial *noClip = MaterialWith("textures/noclip", 0);
	kaMaterial *clip = const_cast<kaMaterial *>(MaterialWith("textures/clip", CONTENTS_PLAYERCLIP));
	const std::vector<kaVec3> high = {kaVec3(0, 0, 64), kaVec3(0, 64, 64), kaVec3(64, 0, 64)};
	const std::vector<kaVec3> low = {kaVec3(0, 0, 0), kaVec3(0, 64, 0), kaVec3(64, 0, 0)};

	TriangleModel *plain = Register("models/plain.lwo");
	plain->AddTriangles(visible, high);
	plain->AddTriangles(noClip, low);
	const cmHandle_t p = cm.LoadModel("models/plain.lwo", false);
	ASSERT_GT(p, 0);
	EXPECT_EQ(cm.models[p]->numPolygons, 1);
	EXPECT_EQ(cm.models[p]->bounds[0].z, 64.0f);

	TriangleModel *marked = Register("models/marked.ase");
	marked->AddTriangles(visible, high);
	marked->AddTriangles(clip, low);
	clip->surfaceFlags = SURF_COLLISION;
	const cmHandle_t q = cm.LoadModel("models/marked.ase", false);
	ASSERT_GT(q, 0);
	EXPECT_EQ(cm.models[q]->numPolygons, 1);
	EXPECT_EQ(cm.models[q]->contents, CONTENTS_PLAYERCLIP);
	EXPECT_EQ(cm.models[q]->bounds[1].z, 0.0f);

	// only interchange formats are converted; precaching converts nothing
	Register("models/char.md5mesh")->AddTriangles(visible, high);
	EXPECT_EQ(cm.LoadModel("models/char.md5mesh", false), 0);
	Register("models/later.ase")->AddTriangles(visible, high);
	EXPECT_EQ(cm.LoadModel("models/later.ase", true), 0);
	EXPECT_EQ(cm.numModels, 3);
}
