// The static model: loading by extension into the default cube, naming,
// finishing (back sides, deform bounds, partial loads, missing geometry),
// purging, surfaces by id, the console dumps and the render-demo payload.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/files/DemoFile.h"
#include "support/ModelFixture.h"

namespace {

using tavro_test::ModelTest;
using tavro_test::TestMaterial;

using StaticModel = ModelTest;

// Each file is absent, so the load has to fall back, and the checks after it hold for all the
// names: the model keeps the name it was asked for and counts as loaded although nothing was read.
// Only the warnings and the reloadable flag differ from case to case.
TEST_F(StaticModel, UnloadableFilesBecomeTheDefaultCube) {
	struct Case {
		const char *name;
		bool reloadable;
		std::vector<std::string> warnings;
	};
	// A name without an extension gives two warnings, the unknown type and then the failed load,
	// and leaves the model not reloadable. The upper-case ".LWO" expects no unknown-type warning,
	// so the extension has to match regardless of case.
	const Case cases[] = {
		{"models/crate", false,
			{"kaRenderModelStatic::InitFromFile: unknown type for model: 'models/crate'",
				"Couldn't load model: 'models/crate'"}},
		{"models/crate.LWO", true, {"Couldn't load model: 'models/crate.LWO'"}},
		{"models/crate.ase", true, {"Couldn't load model: 'models/crate.ase'"}},
	};
	for (const Case &c : cases) {
		// The warnings collect in the shared service, so without this the second case would also
		// see those of the first.
		services.services.common.warnings.clear();
		kaRenderModelStatic model;
		model.InitFromFile(c.name);
		std::vector<std::string> got;
		// Messages from the format loaders themselves are left out; the rest must match in number
		// and order. The search for "ASE" is case-sensitive, so the expected warning naming
		// 'models/crate.ase' is kept.
		for (const std::string &w : Warnings()) {
			if (w.find("lwGetObject") == std::string::npos && w.find("ASE") == std::string::npos) got.push_back(w);
		}
		EXPECT_EQ(got, c.warnings) << c.name;
		EXPECT_STREQ(model.Name(), c.name);
		EXPECT_TRUE(model.IsDefaultModel());
		EXPECT_TRUE(model.IsLoaded());
		EXPECT_EQ(model.IsReloadable(), c.reloadable) << c.name;
		ASSERT_EQ(model.NumSurfaces(), 1);
		const srfTriangles_s *tri = model.Surface(0)->geometry;
		// Six faces with four corners of their own make 24 vertices; six faces of two triangles
		// make 6 * 2 * 3 = 36 indexes.
		EXPECT_EQ(tri->numVerts, 24);
		EXPECT_EQ(tri->numIndexes, 36);
		EXPECT_TRUE(tri->generateNormals);
		EXPECT_EQ(model.Surface(0)->material, tr.fallbackMaterial);
		const kaBounds b = model.Bounds();
		EXPECT_EQ(b[0], kaVec3(-8, -8, -8));
		EXPECT_EQ(b[1], kaVec3(8, 8, 8));
		EXPECT_TRUE(tri->perfectHull) << "the cube is closed";
	}
}

TEST_F(StaticModel, DefaultCubeCornersAndTextureCoordinates) {
	kaRenderModelStatic model;
	model.InitEmpty("cube");
	model.MakeDefaultModel();
	const srfTriangles_s *tri = model.Surface(0)->geometry;
	// The first face: its four corners in order, then its two triangles.
	const kaVec3 corners[4] = {{-8, 8, 8}, {8, 8, 8}, {8, -8, 8}, {-8, -8, 8}};
	// In the order of the corners above: the texture runs once across the face, from (0, 0) at the
	// first corner to (1, 1) at the one diagonally opposite.
	const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(tri->verts[i].xyz, corners[i]) << i;
		EXPECT_EQ(tri->verts[i].st.x, st[i][0]);
		EXPECT_EQ(tri->verts[i].st.y, st[i][1]);
	}
	const std::vector<int> first(tri->indexes, tri->indexes + 6);
	// Both triangles share the diagonal from corner 0 to corner 2 and run the same way round.
	EXPECT_EQ(first, (std::vector<int>{0, 1, 2, 0, 2, 3}));
	// Normals were derived, smoothed across the faces meeting at a corner.
	EXPECT_GT(tri->verts[0].normal.z, 0.5f);
}

TEST_F(StaticModel, AreaNamesMakeStaticWorldModels) {
	struct Case {
		const char *name;
		bool world;
	};
	// The prefix "_area" must match exactly and at the start: "_AREA0" fails by its case, "_are"
	// is too short, and "x_area1" has the text one character too late.
	const Case cases[] = {{"_area0", true}, {"_area12", true}, {"_AREA0", false}, {"_are", false}, {"x_area1", false}};
	for (const Case &c : cases) {
		kaRenderModelStatic model;
		model.InitEmpty(c.name);
		EXPECT_EQ(model.IsStaticWorldModel(), c.world) << c.name;
		EXPECT_FALSE(model.IsReloadable());
		EXPECT_EQ(model.NumSurfaces(), 0);
	}
}

TEST_F(StaticModel, BackSidesFollowAllOriginalsReversedWithIdZero) {
	TestMaterial *twoSided = materials.Get("textures/glass");
	twoSided->createBackSides = true;
	const kaMaterial *plain = materials.Get("textures/wall");
	kaRenderModelStatic model;
	model.InitEmpty("glass");
	// The three quads differ in height (z = 0, 2 and 4), so a copy can be traced to its original
	// by its bounds.
	model.AddSurface(Surf(5, twoSided, Quad()));
	model.AddSurface(Surf(6, plain, Quad(kaVec3(0, 0, 2))));
	model.AddSurface(Surf(7, twoSided, Quad(kaVec3(0, 0, 4))));
	model.FinishSurfaces();

	ASSERT_EQ(model.NumSurfaces(), 5);
	// The originals keep places 0 to 2. The copies are appended in the originals' order: place 3
	// is from surface 0 and place 4 from surface 2, while the plain surface 1 gets none.
	const int ids[5] = {5, 6, 7, 0, 0};
	for (int i = 0; i < 5; i++) EXPECT_EQ(model.Surface(i)->id, ids[i]) << i;
	EXPECT_EQ(model.Surface(3)->material, twoSided);
	// The copy of surface 0 sits in the same plane, facing the other way.
	const srfTriangles_s *front = model.Surface(0)->geometry;
	const srfTriangles_s *back = model.Surface(3)->geometry;
	EXPECT_EQ(back->bounds[0], front->bounds[0]);
	EXPECT_EQ(model.Surface(4)->geometry->bounds[0].z, 4.0f);
	// The cross product of two edges of the first triangle, not normalised. Reversed winding flips
	// its sign, so the dot product of a front and its back is negative.
	auto facing = [](const srfTriangles_s *t) {
		const kaVec3 &a = t->verts[t->indexes[0]].xyz;
		return (t->verts[t->indexes[1]].xyz - a).Cross(t->verts[t->indexes[2]].xyz - a);
	};
	EXPECT_LT(facing(front) * facing(back), 0.0f);
	EXPECT_EQ(model.Bounds()[0], kaVec3(0, 0, 0));
	EXPECT_EQ(model.Bounds()[1], kaVec3(1, 1, 4));
	EXPECT_GT(twoSided->surfaceArea, 3.99f) << "two quads and their two copies";
	EXPECT_LT(twoSided->surfaceArea, 4.01f);
}

TEST_F(StaticModel, DeformingSurfacesGetRoomyCubeBounds) {
	TestMaterial *wavy = materials.Get("textures/flag");
	wavy->deformKind = DFRM_TURB;
	kaRenderModelStatic model;
	model.InitEmpty("flag");
	model.AddSurface(Surf(0, wavy, Quad(kaVec3(10, 0, 0))));
	model.FinishSurfaces();
	// Centre (10.5, 0.5, 0); half-size = |(-0.5, -0.5, 0)| + 20.
	const float r = kaMath::Sqrt(0.5f) + 20.0f;
	// r is about 20.707, so the lowest x is near -10.207, the highest y near 21.207 and the lowest
	// z near -20.707. The flat quad gets a cube, with the same half-size on each axis.
	const kaBounds b = model.Bounds();
	EXPECT_NEAR(b[0].x, 10.5f - r, 1e-4f);
	EXPECT_NEAR(b[1].y, 0.5f + r, 1e-4f);
	EXPECT_NEAR(b[0].z, -r, 1e-4f);
	EXPECT_EQ(b[0], model.Surface(0)->geometry->bounds[0]);
}

TEST_F(StaticModel, PartialLoadOnlyBoundsAndKeepsTheOrigin) {
	kaRenderModelStatic model;
	model.InitEmpty("far");
	model.partialLoad = true;
	srfTriangles_s *tri = Quad(kaVec3(100, 100, 100));
	// Cleared so that the maximum checked below has to be worked out from the vertices during
	// finishing.
	tri->bounds.Zero();
	model.AddSurface(Surf(0, materials.Get("textures/wall"), tri));
	model.FinishSurfaces();
	// The quad reaches from (100, 100, 100) to (101, 101, 100), so the minimum of zero does not
	// come from its vertices: the model's bounds still take in the origin.
	EXPECT_EQ(model.Bounds()[0], kaVec3(0, 0, 0));
	EXPECT_EQ(model.Bounds()[1], kaVec3(101, 101, 100));
	EXPECT_EQ(tri->silEdges, nullptr) << "no cleanup";
}

TEST_F(StaticModel, MissingGeometryOrMaterialIsADropErrorAfterDefaulting) {
	struct Case {
		bool geometry, material;
		const char *error;
	};
	// With both missing, the geometry is reported, so it has to be checked before the material.
	const Case cases[] = {
		{false, true, "Model broken, surface 1 had NULL geometry"},
		{false, false, "Model broken, surface 1 had NULL geometry"},
		{true, false, "Model broken, surface 1 had NULL shader"},
	};
	for (const Case &c : cases) {
		kaRenderModelStatic model;
		model.InitEmpty("broken");
		// A sound surface goes first, so that the index 1 in the message must point at the broken
		// one.
		model.AddSurface(Surf(0, materials.Get("textures/wall"), Quad()));
		srfTriangles_s *tri = c.geometry ? Quad() : nullptr;
		model.AddSurface(Surf(1, c.material ? materials.Get("textures/wall") : nullptr, tri));
		EXPECT_THROW(model.FinishSurfaces(), kaException);
		EXPECT_EQ(services.services.common.lastError, c.error);
		// The model is already replaced when the exception leaves FinishSurfaces: both added
		// surfaces are gone and the 24 vertices are the cube's, not a quad's four.
		EXPECT_TRUE(model.IsDefaultModel());
		ASSERT_EQ(model.NumSurfaces(), 1);
		EXPECT_EQ(model.Surface(0)->geometry->numVerts, 24);
	}
}

TEST_F(StaticModel, PurgeReleasesSurfacesAndKeepsBounds) {
	kaRenderModelStatic model;
	model.InitEmpty("models/a.lwo");
	model.AddSurface(Surf(0, materials.Get("textures/wall"), Quad()));
	model.FinishSurfaces();
	const kaBounds before = model.Bounds();
	model.PurgeModel();
	EXPECT_FALSE(model.IsLoaded());
	EXPECT_EQ(model.NumSurfaces(), 0);
	EXPECT_EQ(model.Bounds()[1], before[1]);
	EXPECT_STREQ(model.Name(), "models/a.lwo");
}

TEST_F(StaticModel, SurfacesByIdKeepTheOrderOfTheRest) {
	kaRenderModelStatic model;
	model.InitEmpty("ids");
	const kaMaterial *m = materials.Get("textures/wall");
	// Holds a duplicate id and two negative ones, the negatives apart from each other so that
	// removal has to cope with gaps.
	const int ids[] = {3, -1, 7, -2, 3};
	for (int id : ids) model.AddSurface(Surf(id, m, Quad()));
	model.numOverlaySurfaces = 2;
	// The base count is the total less the overlays, 5 - 2 = 3, whatever the ids are.
	EXPECT_EQ(model.NumBaseSurfaces(), 3);

	int found = -1;
	EXPECT_TRUE(model.FindSurfaceWithId(3, found));
	// Of the two surfaces with id 3 the first is found, and the deletion below takes only that
	// one: -1, 7, -2, 3 remain, and without the negatives 7, 3.
	EXPECT_EQ(found, 0);
	EXPECT_FALSE(model.FindSurfaceWithId(9, found));
	EXPECT_TRUE(model.DeleteSurfaceWithId(3));
	EXPECT_FALSE(model.DeleteSurfaceWithId(9));
	model.DeleteSurfacesWithNegativeId();
	std::vector<int> left;
	for (int i = 0; i < model.NumSurfaces(); i++) left.push_back(model.Surface(i)->id);
	EXPECT_EQ(left, (std::vector<int>{7, 3}));
}

TEST_F(StaticModel, PrintAndListDescribeTheSurfaces) {
	kaRenderModelStatic model;
	model.InitEmpty("models/box.ase");
	model.MakeDefaultModel();
	// Discards what was printed so far, since the next comparison is with the whole text.
	Printed();
	model.Print();
	EXPECT_EQ(Printed(),
		"models/box.ase\n"
		"Static model.\n"
		"bounds: (-8.000000 -8.000000 -8.000000) to (8.000000 8.000000 8.000000)\n"
		"    verts  tris material\n"
		" 0:    24    12 _default (smoothed)\n");

	model.List();
	char expected[128];
	// The size is taken from Memory() because it varies with the build. The leading "C" marks
	// closed geometry; the open quad below has a blank there.
	snprintf(expected, sizeof(expected), "C%4ik   1   24   12 models/box.ase (DEFAULTED)\n", model.Memory() / 1024);
	EXPECT_EQ(Printed(), expected);

	// An open surface, no default, and bounds that hold nothing.
	kaRenderModelStatic open;
	open.InitEmpty("open");
	open.AddSurface(Surf(0, materials.Get("textures/wall"), Quad()));
	open.FinishSurfaces();
	open.bounds.Clear();
	open.List();
	snprintf(expected, sizeof(expected), " %4ik   1    4    2 open (EMPTY BOUNDS)\n", open.Memory() / 1024);
	EXPECT_EQ(Printed(), expected);
	// Only x is set again after the clearing, 120000 units wide, which is enough for the other
	// remark.
	open.bounds[0].x = -60000;
	open.bounds[1].x = 60000;
	open.List();
	EXPECT_NE(Printed().find("open (HUGE BOUNDS)\n"), std::string::npos);
}

TEST_F(StaticModel, MemoryCountsTheNameTheEntriesAndTheGeometry) {
	kaRenderModelStatic model;
	model.InitEmpty("short");
	const int empty = model.Memory();
	EXPECT_EQ(empty, int(sizeof(kaRenderModelStatic)));
	srfTriangles_s *tri = Quad();
	model.AddSurface(Surf(0, materials.Get("textures/wall"), tri));
	EXPECT_EQ(model.Memory(), empty + 12 + R_TriSurfMemory(tri));
	model.InitEmpty("a name much longer than the inline buffer of the string");
	EXPECT_GT(model.Memory(), empty);
}

TEST_F(StaticModel, InstantiatingAStaticModelIsADropError) {
	// The count is kept by reference outside the object, so it can still be read after the
	// deletion.
	struct Counted : kaRenderModelStatic {
		explicit Counted(int &n) : deletions(n) {}
		~Counted() override { deletions++; }
		int &deletions;
	};
	int deletions = 0;
	kaRenderModelStatic model;
	model.InitEmpty("models/still.lwo");
	// The call takes over the cached model even though it throws, so the test must not delete it.
	EXPECT_THROW(model.InstantiateDynamicModel(nullptr, nullptr, new Counted(deletions)), kaException);
	EXPECT_EQ(deletions, 1);
	EXPECT_EQ(services.services.common.lastError, "InstantiateDynamicModel called on static model 'models/still.lwo'");
	EXPECT_EQ(model.IsDynamicModel(), DM_STATIC);
}

TEST_F(StaticModel, DemoPayloadReadsBackTheSameSurfaces) {
	kaRenderModelStatic model;
	model.InitEmpty("models/pair.lwo");
	model.AddSurface(Surf(4, materials.Get("textures/wall"), Quad()));
	model.AddSurface(Surf(9, materials.Get("textures/floor"), Quad(kaVec3(0, 0, 3))));
	model.FinishSurfaces();
	tr.frameNumber = 77;
	{
		// The scope ends the writer before the same file is opened for reading.
		kaDemoFile demo;
		ASSERT_TRUE(demo.OpenForWriting("demos/model.demo"));
		model.WriteToDemoFile(&demo);
		demo.Close();
	}
	EXPECT_EQ(model.lastArchivedFrame, 77);
	tr.frameNumber = 0;

	kaRenderModelStatic read;
	{
		kaDemoFile demo;
		ASSERT_TRUE(demo.OpenForReading("demos/model.demo"));
		int command = 0;
		// WriteToDemoFile puts a command number before the payload, and ReadFromDemoFile does not
		// expect it, so the caller has to take it off first.
		demo.ReadInt(command);
		EXPECT_EQ(command, 11);
		read.ReadFromDemoFile(&demo);
	}
	EXPECT_STREQ(read.Name(), "models/pair.lwo");
	ASSERT_EQ(read.NumSurfaces(), 2);
	for (int i = 0; i < 2; i++) {
		const srfTriangles_s *a = model.Surface(i)->geometry;
		const srfTriangles_s *b = read.Surface(i)->geometry;
		// The ids 4 and 9 are not carried over; surfaces read back have id 0.
		EXPECT_EQ(read.Surface(i)->id, 0);
		EXPECT_EQ(read.Surface(i)->material, model.Surface(i)->material);
		ASSERT_EQ(b->numIndexes, a->numIndexes);
		ASSERT_EQ(b->numVerts, a->numVerts);
		EXPECT_EQ(std::vector<int>(b->indexes, b->indexes + b->numIndexes),
			std::vector<int>(a->indexes, a->indexes + a->numIndexes));
		for (int v = 0; v < a->numVerts; v++) {
			EXPECT_EQ(b->verts[v].xyz, a->verts[v].xyz);
			EXPECT_EQ(b->verts[v].st, a->verts[v].st);
			EXPECT_EQ(b->verts[v].normal, a->verts[v].normal);
			EXPECT_EQ(b->verts[v].tangents[1], a->verts[v].tangents[1]);
			EXPECT_EQ(b->verts[v].color[0], a->verts[v].color[0]);
		}
	}
	EXPECT_EQ(read.Bounds()[1], model.Bounds()[1]);
}

TEST_F(StaticModel, DemoPayloadWithBadCountsOrIndexesIsADropError) {
	struct Case {
		int numIndexes, index, numVerts;
		const char *error;
	};
	// The third case has sound counts, but three vertices allow only the indexes 0 to 2, so 5 is
	// refused.
	const Case cases[] = {
		{-3, 0, 3, "bad index count in model 'bad'"},
		{3, 0, -1, "bad vertex count in model 'bad'"},
		{3, 5, 3, "R_RangeCheckIndexes: index out of range"},
	};
	for (const Case &c : cases) {
		{
			kaDemoFile demo;
			ASSERT_TRUE(demo.OpenForWriting("demos/bad.demo"));
			// The payload is written by hand without the command number, as ReadFromDemoFile
			// starts at the name.
			demo.WriteHashString("bad");
			demo.WriteInt(1);
			demo.WriteHashString("textures/wall");
			demo.WriteInt(c.numIndexes);
			// Only the middle index takes the case's value, giving 0, 5, 0 in the third case. A
			// negative count writes no entries here or in the vertex loop.
			for (int i = 0; i < c.numIndexes; i++) demo.WriteInt(i == 1 ? c.index : 0);
			demo.WriteInt(c.numVerts);
			for (int v = 0; v < c.numVerts; v++) {
				for (int f = 0; f < 14; f++) demo.WriteFloat(0);
				for (int b = 0; b < 4; b++) demo.WriteUnsignedChar(0);
			}
			demo.Close();
		}
		kaRenderModelStatic read;
		kaDemoFile demo;
		ASSERT_TRUE(demo.OpenForReading("demos/bad.demo"));
		EXPECT_THROW(read.ReadFromDemoFile(&demo), kaException);
		EXPECT_NE(services.services.common.lastError.find(c.error), std::string::npos)
			<< services.services.common.lastError;
	}
}

}  // namespace
