// The manager: its table and handles, the trace-model model, custom trace
// models from small closed models, the model queries and the printouts.
#include "cm/CollisionFixture.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <cmath>

using namespace cm_test;

namespace {

// A pyramid over a regular n-gon: n + 1 polygons, n + 1 vertices, 2n edges.
void AddPyramid(ModelBuilder &b, int n) {
	// The base corners run counterclockwise seen from above, on a circle of radius 32 in the plane
	// z = 0.
	std::vector<kaVec3> base;
	for (int i = 0; i < n; i++) {
		const float a = 2.0f * kaMath::PI * float(i) / float(n);
		base.push_back(kaVec3(32.0f * cosf(a), 32.0f * sinf(a), 0.0f));
	}
	const kaVec3 apex(0.0f, 0.0f, 48.0f);
	// A face's front is the side from which its corners run counterclockwise, so the base is added
	// in reverse to face down, away from the apex. The sides take the corners in their own order
	// and face outward.
	b.AddPolygon(std::vector<kaVec3>(base.rbegin(), base.rend()));
	for (int i = 0; i < n; i++) {
		// The modulo closes the ring: for n = 15 the last side joins corner 14 to corner 0.
		// Without it a pair of edges would be used by one polygon only and the hull would be open.
		b.AddPolygon({base[i], base[(i + 1) % n], apex});
	}
}

}  // namespace

// This runs on the global manager without the fixture, since the fixture's manager has a map
// loaded. It therefore swaps the global common for its own and puts the old one back at the end.
// The checks are EXPECTs, which carry on after a failure, so the restoring line is still reached.
TEST(CollisionManager, WithoutMapEveryHandleIsInvalidAndTheListIsEmpty) {
	ScopedServices services;
	kaCommon *old = common;
	common = &services.common;
	kaCollisionModelManagerLocal &cm = collisionModelManagerLocal;
	// An earlier test may have left a map loaded in the shared manager, so it is freed before
	// anything is checked.
	cm.FreeMap();

	cm.ListModels();
	EXPECT_EQ(services.common.printed, "   0 KB in 0 models\n");
	services.common.Clear();
	// The three refused calls each print one line, in the order of the calls. The trace-model
	// handle, which ModelInfo admits once a map is loaded, is refused here as well.
	kaBounds bounds;
	EXPECT_FALSE(cm.GetModelBounds(0, bounds));
	cm.ModelInfo(0);
	cm.ModelInfo(CM_TRACE_MODEL_HANDLE);
	EXPECT_EQ(services.common.printed, "kaCollisionModelManagerLocal::GetModelBounds: invalid model handle\n"
									   "kaCollisionModelManagerLocal::ModelInfo: invalid model handle\n"
									   "kaCollisionModelManagerLocal::ModelInfo: invalid model handle\n");
	services.common.Clear();

	// the queries refuse instead of touching a table that is not there
	trace_t tr;
	// A start away from the origin shows that the refused trace really writes its start to endPos,
	// and does not merely leave a zero there.
	const kaVec3 start(1, 2, 3);
	cm.Translation(&tr, start, kaVec3(9, 9, 9), nullptr, mat3_identity, -1, 0, vec3_origin, mat3_identity);
	EXPECT_EQ(tr.fraction, 0.0f);
	EXPECT_EQ(tr.endPos, start);
	EXPECT_EQ(cm.Contents(start, nullptr, mat3_identity, -1, 0, vec3_origin, mat3_identity), 0);
	EXPECT_EQ(services.common.printed, "kaCollisionModelManagerLocal::Translation: invalid model\n"
									   "kaCollisionModelManagerLocal::Contents: invalid model\n");
	// The handle comes back even though no table exists, so the return value alone does not tell a
	// caller that a trace model was set up.
	EXPECT_EQ(cm.SetupTrmModel(BoxTrm(Cube(8)), nullptr), CM_TRACE_MODEL_HANDLE);
	EXPECT_THROW(cm.LoadModel("models/box", false), kaException);  // "no free slots": there is no table
	common = old;
}

TEST(CollisionManager, MissingTraceModelMaterialIsFatal) {
	ScopedServices services;
	CollisionDecls decls;
	// Makes the lookup of the trace-model material fail, which LoadMap must treat as fatal.
	decls.haveTraceModelMaterial = false;
	kaCommon *oldCommon = common;
	kaDeclManager *oldDecls = declManager;
	common = &services.common;
	declManager = &decls;
	kaCollisionModelManagerLocal &cm = collisionModelManagerLocal;
	kaMapFile map;
	try {
		cm.LoadMap(&map);
		// Reached only when LoadMap returns normally. It records the failure without leaving the
		// test, so the clean-up below still runs.
		ADD_FAILURE() << "no fatal error";
	} catch (const TestFatalError &e) {
		EXPECT_STREQ(e.what(), "_tracemodel material not found");
	}
	// Exactly one lookup is expected: LoadMap stops at the missing material and asks for nothing
	// else.
	EXPECT_EQ(decls.lookups, std::vector<std::string>{"_tracemodel"});
	// the fatal error ends the program; here the table it left is released
	cm.mapLoaded = true;
	// LoadMap was cut short by the exception, so the flag is set by hand before the release. The
	// fakes stay in place until FreeMap is done, and only then do the old pointers return.
	cm.FreeMap();
	common = oldCommon;
	declManager = oldDecls;
}

TEST_F(CollisionTest, LoadMapMakesTheTableAndKeepsAnUnchangedMap) {
	EXPECT_TRUE(cm.mapLoaded);
	EXPECT_EQ(cm.maxModels, CM_MAX_MODELS);
	// The trace-model model has its slot in the table already but is not counted as a model, so
	// the count starts at 0 and the first model added gets handle 0.
	EXPECT_EQ(cm.numModels, 0);
	ASSERT_NE(cm.models[CM_TRACE_MODEL_HANDLE], nullptr);
	EXPECT_EQ(cm.trmMaterial, FakeMaterial(0));

	// the same map with the same time stamp: nothing changes
	ModelBuilder box("models/box");
	box.AddBox(Cube(16));
	ASSERT_EQ(box.Add(cm), 0);
	// Gives the loaded map the time stamp of the default-made map file below, so that LoadMap
	// takes the two for the same map.
	cm.mapFileTime = 0;
	kaMapFile same;
	cm.LoadMap(&same);
	// The box added by hand is still counted. A real reload would have dropped it, so this shows
	// that the table was kept.
	EXPECT_EQ(cm.numModels, 1);
	EXPECT_EQ(services.common.dprinted, "Using loaded version\n");

	EXPECT_THROW(cm.LoadMap(nullptr), kaException);
	EXPECT_EQ(services.common.lastError, "kaCollisionModelManagerLocal::LoadMap: NULL mapFile");
}

TEST_F(CollisionTest, LoadModelFindsLoadedModelsIgnoringCase) {
	ModelBuilder box("models/Box");
	box.AddBox(Cube(16));
	ModelBuilder other("models/other");
	other.AddBox(Cube(4));
	ASSERT_EQ(box.Add(cm), 0);
	ASSERT_EQ(other.Add(cm), 1);
	// The flag passed as second argument differs between these two calls, yet both find their
	// model by name in the table.
	EXPECT_EQ(cm.LoadModel("MODELS/box", false), 0);
	EXPECT_EQ(cm.LoadModel("models/OTHER", true), 1);
	EXPECT_EQ(services.files.readCount, 0);
	// nothing can be read or converted yet: a new name gives 0
	EXPECT_EQ(cm.LoadModel("models/missing", false), 0);
	// 0 is also the handle of models/Box in this test, so the return value cannot show that the
	// load gave nothing. The unchanged count does.
	EXPECT_EQ(cm.numModels, 2);
	EXPECT_STREQ(cm.GetModelName(1), "models/other");
}

TEST_F(CollisionTest, AMapWithoutWorldGeometryHasAnEmptyWorld) {
	// the fixture's map has no entities: handle 0 is empty space for every
	// query, and no handle is taken for it
	const kaTraceModel box = BoxTrm(Cube(8));
	// The segment crosses z = 0, so the same trace that runs free in the empty world hits the
	// floor added at the end of the test.
	const kaVec3 start(10, 20, 30), end(10, 20, -30);
	// The cast gives both list entries one type. A plain nullptr beside &box would leave the
	// loop's initializer list without a type to deduce.
	for (const kaTraceModel *trm : {static_cast<const kaTraceModel *>(nullptr), &box}) {
		const std::string which = trm ? "box" : "point";
		trace_t tr;
		cm.Translation(&tr, start, end, trm, mat3_identity, -1, 0, vec3_origin, mat3_identity);
		EXPECT_EQ(tr.fraction, 1.0f) << which;
		EXPECT_EQ(tr.endPos, end) << which;
		// Start and end are equal, so this is a position test and not a sweep. Empty space must
		// answer 1 here too, where a solid would give 0.
		cm.Translation(&tr, start, start, trm, mat3_identity, -1, 0, vec3_origin, mat3_identity);
		EXPECT_EQ(tr.fraction, 1.0f) << which << ", standing";
		cm.Rotation(&tr, start, kaRotation(vec3_origin, kaVec3(0, 0, 1), 90.0f), trm, mat3_identity, -1, 0,
			vec3_origin, mat3_identity);
		EXPECT_EQ(tr.fraction, 1.0f) << which << ", turning";
		EXPECT_EQ(cm.Contents(start, trm, mat3_identity, -1, 0, vec3_origin, mat3_identity), 0) << which;
	}
	contactInfo_t contacts[4];
	EXPECT_EQ(cm.Contacts(contacts, 4, start, kaVec6(0, 0, -1, 0, 0, 0), 1.0f, &box, mat3_identity, -1, 0,
				  vec3_origin, mat3_identity),
		0);
	EXPECT_EQ(Printed(), "");
	EXPECT_EQ(cm.numModels, 0);

	// a model that takes handle 0 is traced there instead; other empty slots
	// stay invalid
	ModelBuilder floor("models/floor");
	floor.AddPolygon({kaVec3(-64, -64, 0), kaVec3(64, -64, 0), kaVec3(64, 64, 0), kaVec3(-64, 64, 0)});
	ASSERT_EQ(floor.Add(cm), 0);
	trace_t tr;
	cm.Translation(&tr, start, end, nullptr, mat3_identity, -1, 0, vec3_origin, mat3_identity);
	// The point stops a quarter unit before the floor: from z = 30 toward -30 it covers 29.75 of
	// 60 units and ends at z = 0.25.
	EXPECT_FLOAT_EQ(tr.endPos.z, 0.25f);
	// Handle 1 is as empty as handle 0 was above, but it is refused: the fraction is 0 and a
	// message is printed, where the empty world gave 1 in silence.
	cm.Translation(&tr, start, end, nullptr, mat3_identity, -1, 1, vec3_origin, mat3_identity);
	EXPECT_EQ(tr.fraction, 0.0f);
	EXPECT_EQ(Printed(), "kaCollisionModelManagerLocal::Translation: invalid model\n");
}

TEST_F(CollisionTest, TraceModelModelHoldsTheTraceModel) {
	// a box: polygons in reverse order on the root and a brush of its planes
	const kaTraceModel box = BoxTrm(kaBounds(kaVec3(-8, -8, 0), kaVec3(8, 8, 32)));
	ASSERT_EQ(cm.SetupTrmModel(box, nullptr), CM_TRACE_MODEL_HANDLE);
	const cm_model_t *m = cm.models[CM_TRACE_MODEL_HANDLE];
	int n = 0;
	// Each reference is linked in at the head of the list, so the walk meets the last polygon
	// first: n = 0 is trmPolygons[5] and n = 5 is trmPolygons[0].
	for (const cm_polygonRef_t *p = m->rootNode->polygons; p; p = p->next, n++) {
		EXPECT_EQ(p->polygon, cm.trmPolygons[5 - n]->polygon);
		// -1 has every bit set, so a trace with any nonzero content mask meets these polygons.
		EXPECT_EQ(p->polygon->contents, -1);
		EXPECT_EQ(p->polygon->material, FakeMaterial(0));
	}
	EXPECT_EQ(n, 6);
	ASSERT_NE(m->rootNode->brushes, nullptr);
	EXPECT_EQ(m->rootNode->brushes->brush->numPlanes, 6);
	// Unlike the polygon list, the brush keeps its planes in the order of trmPolygons.
	EXPECT_EQ(m->rootNode->brushes->brush->planes[1], cm.trmPolygons[1]->polygon->plane);
	// The box reaches from z = 0 to 32 but only 8 units sideways, so a distance of 32 can belong
	// to no face but the top.
	EXPECT_EQ(m->rootNode->brushes->brush->planes[1].Dist(), 32.0f);
	EXPECT_TRUE(m->isConvex);
	EXPECT_EQ(m->contents, 0);
	EXPECT_EQ(m->numVertices, 8);
	EXPECT_EQ(m->numEdges, 12);

	// a material of the caller's, and a trace model that is not convex: no brush
	kaTraceModel concave = box;
	concave.isConvex = false;
	cm.SetupTrmModel(concave, FakeMaterial(3));
	// m was fetched before this second setup and is still good: SetupTrmModel refills the same
	// model instead of putting a new one in the slot.
	EXPECT_EQ(m->rootNode->brushes, nullptr);
	EXPECT_EQ(m->rootNode->polygons->polygon->material, FakeMaterial(3));

	// an invalid trace model leaves the model empty
	cm.SetupTrmModel(kaTraceModel(), nullptr);
	EXPECT_EQ(m->rootNode->polygons, nullptr);
	EXPECT_EQ(m->rootNode->brushes, nullptr);
}

TEST_F(CollisionTest, ModelQueriesCheckHandlesAndNumbers) {
	ModelBuilder box("models/box");
	box.AddBox(kaBounds(kaVec3(0, 0, 0), kaVec3(16, 32, 64)));
	const cmHandle_t h = box.Add(cm);
	cm.SetupTrmModel(BoxTrm(Cube(8)), nullptr);

	kaBounds bounds;
	ASSERT_TRUE(cm.GetModelBounds(h, bounds));
	EXPECT_EQ(bounds, kaBounds(kaVec3(0, 0, 0), kaVec3(16, 32, 64)));
	int contents = 0;
	ASSERT_TRUE(cm.GetModelContents(h, contents));
	EXPECT_EQ(contents, CONTENTS_SOLID);

	kaVec3 a, b, c, d;
	ASSERT_TRUE(cm.GetModelEdge(h, 5, a, b));
	// Polygons refer to edges by signed numbers. The query ignores the sign, so 5 and -5 give the
	// same two ends in the same order.
	ASSERT_TRUE(cm.GetModelEdge(h, -5, c, d));
	EXPECT_EQ(a, c);
	EXPECT_EQ(b, d);
	const int numEdges = cm.models[h]->numEdges;
	ASSERT_TRUE(cm.GetModelVertex(h, 0, a));

	services.common.Clear();
	struct Case {
		bool ok;
		const char *message;
	};
	// The queries run while this table is being initialized. Elements of a braced list are
	// evaluated from first to last, so the messages are printed in the order of the rows and can
	// be compared as one string below. A new row has to print exactly its own message.
	const Case cases[] = {
		{cm.GetModelEdge(h, numEdges, a, b), "kaCollisionModelManagerLocal::GetModelEdge: invalid edge number\n"},
		{cm.GetModelEdge(h, INT_MIN, a, b), "kaCollisionModelManagerLocal::GetModelEdge: invalid edge number\n"},
		{cm.GetModelEdge(-1, 1, a, b), "kaCollisionModelManagerLocal::GetModelEdge: invalid model handle\n"},
		{cm.GetModelVertex(h, 8, a), "kaCollisionModelManagerLocal::GetModelVertex: invalid vertex number\n"},
		{cm.GetModelVertex(h, -1, a), "kaCollisionModelManagerLocal::GetModelVertex: invalid vertex number\n"},
		{cm.GetModelVertex(7, 0, a), "kaCollisionModelManagerLocal::GetModelVertex: invalid model handle\n"},
		// the trace-model handle is never below the model count
		{cm.GetModelBounds(CM_TRACE_MODEL_HANDLE, bounds),
			"kaCollisionModelManagerLocal::GetModelBounds: invalid model handle\n"},
		{cm.GetModelContents(2049, contents), "kaCollisionModelManagerLocal::GetModelContents: invalid model handle\n"},
		{*cm.GetModelName(h + 1) != '\0', "kaCollisionModelManagerLocal::GetModelName: invalid model handle\n"},
	};
	std::string expected;
	for (const Case &k : cases) {
		EXPECT_FALSE(k.ok) << k.message;
		expected += k.message;
	}
	EXPECT_EQ(Printed(), expected);

	// ModelInfo admits the trace-model handle
	services.common.Clear();
	// The trace model set up at the top of the test is a box, hence the 8 vertices.
	cm.ModelInfo(CM_TRACE_MODEL_HANDLE);
	EXPECT_EQ(Printed().find("     8 vertices"), 0u) << Printed();
	services.common.Clear();
	cm.ModelInfo(2049);
	cm.ModelInfo(7);
	// 2049 lies outside the table, while 7 is a possible slot that holds no model. ModelInfo tells
	// the two apart, though GetModelVertex calls 7 an invalid handle.
	EXPECT_EQ(Printed(), "kaCollisionModelManagerLocal::ModelInfo: invalid model handle\n"
						 "kaCollisionModelManagerLocal::ModelInfo: invalid model\n");
}

TEST_F(CollisionTest, ModelPolygonOfAContactGivesItsCorners) {
	ModelBuilder floor("floor");
	floor.AddPolygon({kaVec3(-64, -64, 0), kaVec3(64, -64, 0), kaVec3(64, 64, 0), kaVec3(-64, 64, 0)});
	floor.AddPolygon({kaVec3(64, -64, 0), kaVec3(128, -64, 0), kaVec3(64, 64, 0)});
	const cmHandle_t h = floor.Add(cm);
	trace_t tr;
	// The point falls at (100, -40), beyond the square's edge at x = 64 and inside the triangle,
	// whose slanted side is at x = 116 for that y. The contact must therefore name the second
	// polygon.
	cm.Translation(&tr, kaVec3(100, -40, 10), kaVec3(100, -40, -10), nullptr, mat3_identity, -1, h, vec3_origin,
		mat3_identity);
	// The contact is filled in only for a trace that hit something, so the test stops here if this
	// one did not.
	ASSERT_LT(tr.fraction, 1.0f);
	kaFixedWinding w;
	ASSERT_TRUE(cm.GetModelPolygon(h, tr.contact.modelFeature, w));
	ASSERT_EQ(w.GetNumPoints(), 3);
	EXPECT_EQ(w[0].ToVec3(), kaVec3(64, -64, 0));
	EXPECT_EQ(w[1].ToVec3(), kaVec3(128, -64, 0));
	EXPECT_EQ(w[2].ToVec3(), kaVec3(64, 64, 0));
	EXPECT_FALSE(cm.GetModelPolygon(h, 0, w));
}

TEST_F(CollisionTest, TrmFromModelNeedsASmallClosedHull) {
	ModelBuilder world("worldMap");
	// The world is added first to take handle 0, which TrmFromModel refuses. The models tested
	// below then get higher handles.
	world.AddBox(Cube(512), CONTENTS_SOLID, false);
	world.Add(cm);

	ModelBuilder box("models/box");
	box.AddBox(Cube(16));
	box.Add(cm);
	kaTraceModel trm;
	ASSERT_TRUE(cm.TrmFromModel("models/box", trm));
	EXPECT_EQ(trm.type, TRMS_CUSTOM);
	EXPECT_EQ(trm.numVerts, 8);
	EXPECT_EQ(trm.numEdges, 12);
	EXPECT_EQ(trm.numPolys, 6);
	EXPECT_TRUE(trm.isConvex);
	EXPECT_EQ(trm.bounds, Cube(16));
	EXPECT_EQ(trm.offset, vec3_origin);

	ModelBuilder pyramid16("models/pyramid16");
	// 15 sides and the base make 16 polygons, which is the most a trace model takes. With n = 16
	// below there are 17, one too many.
	AddPyramid(pyramid16, 15);
	pyramid16.Add(cm);
	EXPECT_TRUE(cm.TrmFromModel("models/pyramid16", trm));
	EXPECT_EQ(trm.numPolys, 16);

	ModelBuilder pyramid17("models/pyramid17");
	AddPyramid(pyramid17, 16);
	pyramid17.Add(cm);
	ModelBuilder open("models/open");
	// A lone triangle has three edges, each used by a single polygon, so it encloses nothing.
	open.AddPolygon({kaVec3(0, 0, 0), kaVec3(8, 0, 0), kaVec3(8, 8, 0)});
	open.Add(cm);

	struct Case {
		const char *model;
		const char *message;
	};
	// worldMap is loaded, yet it is reported as not found, because it holds handle 0.
	const Case cases[] = {
		{"worldMap", "kaCollisionModelManagerLocal::TrmFromModel: model worldMap not found.\n"},
		{"models/pyramid17", "kaCollisionModelManagerLocal::TrmFromModel: model models/pyramid17 has too many "
							 "polygons.\n"},
		{"models/open", "kaCollisionModelManagerLocal::TrmFromModel: model models/open has dangling edges, the "
						"model has to be an enclosed hull.\n"},
	};
	for (const Case &c : cases) {
		services.common.Clear();
		EXPECT_FALSE(cm.TrmFromModel(c.model, trm)) << c.model;
		// Only the start of the output is compared, because the model's information may come after
		// the message.
		EXPECT_EQ(Printed().find(c.message), 0u) << Printed();
		// the failing model's information follows its message
		if (std::string(c.model) != "worldMap") {
			EXPECT_NE(Printed().find(" vertices ("), std::string::npos);
		}
	}
}

TEST_F(CollisionTest, TrmFromModelIsConvexUnlessAVertexStandsOutMoreThanAHundredth) {
	ModelBuilder world("worldMap");  // handle 0 is never a trace model
	world.AddBox(Cube(512), CONTENTS_SOLID, false);
	world.Add(cm);
	// The two lifts lie on either side of the tolerance: a corner 0.01 above the top plane still
	// counts as convex, one 0.02 above does not.
	for (const float lift : {0.01f, 0.02f}) {
		// a box with its top at z = 0 and one top corner lifted: the top plane
		// stays the exact plane z = 0
		ModelBuilder b(lift == 0.01f ? "models/a" : "models/b");
		b.AddBox(kaBounds(kaVec3(-16, -16, -32), kaVec3(16, 16, 0)), CONTENTS_SOLID, true, false);
		for (PolySpec &p : b.polys) {
			// The top is recognized while all its corners are still at exactly z = 0, so this
			// check has to come before the corner is moved.
			bool top = true;
			for (const kaVec3 &v : p.points) {
				top = top && v.z == 0.0f;
			}
			if (top) {
				// A plane worked out from the corners could tilt with the lifted one. Fixing it
				// makes the corner's distance from the plane exactly the lift.
				p.explicitPlane = true;
				p.plane = kaPlane(0, 0, 1, 0);
			}
			// The corner is moved in each of the three faces that share it. Moving it in the top
			// alone would split it into two vertices and leave dangling edges, and TrmFromModel
			// would refuse the model.
			for (kaVec3 &v : p.points) {
				if (v == kaVec3(16, 16, 0)) {
					v.z = lift;
				}
			}
		}
		b.Add(cm);
		kaTraceModel trm;
		ASSERT_TRUE(cm.TrmFromModel(b.name.c_str(), trm)) << Printed();
		// Comparing floats for equality is exact here, since lift is a copy of the same constant.
		EXPECT_EQ(trm.isConvex, lift == 0.01f) << lift;
	}
}

TEST_F(CollisionTest, FreeingATreeFreesSharedPolygonsOnce) {
	// polygons that straddle split planes are reached from several leaves
	ModelBuilder b("models/soup");
	// The multipliers scatter 40 overlapping boxes, each 90 by 70 by 80 units, over the area,
	// enough to make the builder split the tree.
	for (int i = 0; i < 40; i++) {
		const float x = float(i * 37 % 500) - 250.0f;
		const float y = float(i * 91 % 500) - 250.0f;
		b.AddBox(kaBounds(kaVec3(x, y, -40), kaVec3(x + 90, y + 70, 40)));
	}
	// The test holds the built model by pointer and frees it itself at the end.
	cm_model_t *m = b.Build(cm);
	EXPECT_GT(m->numNodes, 1);
	// More references than polygons means that some polygon hangs in several leaves, which is the
	// case FreeModel has to get right. The 240 polygons are 40 boxes of 6 faces.
	EXPECT_GT(m->numPolygonRefs, m->numPolygons);
	EXPECT_EQ(m->numPolygons, 240);
	EXPECT_EQ(m->numBrushes, 40);
	cm.FreeModel(m);  // the sanitizers see a double free or a leak
}

TEST_F(CollisionTest, ListAndInfoPrintTheStatistics) {
	ModelBuilder box("models/box");
	box.AddBox(Cube(16));
	box.Add(cm);
	const cm_model_t *m = cm.models[0];
	cm.ListModels();
	const std::string line = va("%4d: %5d KB   %s\n", 0, m->usedMemory >> 10, "models/box");
	// With a single model loaded, the total line repeats that model's size in whole kilobytes.
	EXPECT_EQ(Printed(), line + va("%4d KB in %d models\n", m->usedMemory >> 10, 1));

	services.common.Clear();
	// -1 is accepted here, while GetModelEdge refuses it as an invalid handle.
	cm.ModelInfo(-1);
	const std::string info = Printed();
	EXPECT_EQ(info.find("     8 vertices ("), 0u) << info;
	for (const char *text : {"    13 edges (", "     6 polygons (", "     1 brushes (", " polygon refs (",
			 " brush refs (", "     0 internal edges\n", " sharp edges\n", "     0 contained polygons removed\n",
			 "     0 polygons merged\n", " KB total memory used\n"}) {
		EXPECT_NE(info.find(text), std::string::npos) << text;
	}
	// The texts above may stand anywhere in the output, so the number of line ends is checked too.
	// It catches a line added or dropped.
	EXPECT_EQ(std::count(info.begin(), info.end(), '\n'), 12);
}

// The query setup's inline forms against the forms they stand for, on the
// entries that decide them: signed zeros, the smallest denormal, one ulp off
// one, infinities and NaNs.
TEST(CollisionSetup, InlineRotationTestAndBoundsGrowthMatchTheMatrixAndBoundsForms) {
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	const float denormal = std::numeric_limits<float>::denorm_min();
	const float entries[] = {0.0f, -0.0f, 1.0f, -1.0f, denormal, -denormal, std::nextafter(1.0f, 2.0f),
		std::nextafter(1.0f, 0.0f), inf, -inf, nan, 0.5f};
	int rotated = 0;
	for (int at = 0; at < 9; at++) {
		for (float e : entries) {
			kaMat3 m = mat3_identity;
			// Entries 0, 4 and 8 are the diagonal. Writing 1 there, or 0 elsewhere, leaves the
			// identity as it was, so the loop includes unrotated matrices.
			m.ToFloatPtr()[at] = e;
			EXPECT_EQ(CM_IsRotated(m), !m.IsIdentity()) << "entry " << at << " = " << e;
			rotated += CM_IsRotated(m);
		}
	}
	EXPECT_GT(rotated, 9 * 6);  // the table reaches both answers
	EXPECT_FALSE(CM_IsRotated(mat3_identity));
	EXPECT_TRUE(CM_IsRotated(kaRotation(vec3_origin, kaVec3(0, 0, 1), 90.0f).ToMat3()));

	// every ordered run of three of the entries as points, from cleared bounds
	for (float a : entries) {
		for (float b : entries) {
			for (float c : entries) {
				// Cycling the three values gives each axis its own order of them: x sees a, b, c,
				// y sees b, c, a and z sees c, a, b. Comparisons with a NaN are false, so the
				// order of points and operands can decide the result.
				const kaVec3 points[] = {kaVec3(a, b, c), kaVec3(b, c, a), kaVec3(c, a, b)};
				kaBounds plain, inlined;
				plain.Clear();
				inlined.Clear();
				for (const kaVec3 &p : points) {
					plain.AddPoint(p);
					CM_AddPoint(inlined, p);
					// Bytes are compared because == would take 0 and -0 for equal and a NaN for
					// different from itself. The check follows every point, since a later one
					// could cover up an earlier difference.
					ASSERT_EQ(memcmp(&plain, &inlined, sizeof(plain)), 0) << a << " " << b << " " << c;
				}
			}
		}
	}
}
