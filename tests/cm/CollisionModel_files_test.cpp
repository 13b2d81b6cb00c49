// The collision file: written at a map's first load and read at the next,
// refused and rebuilt when stale or broken, the same bytes when written
// again; the models of single entities; and the world-geometry BSP that
// removes the world's polygons in solid space.
#include "cm/CollisionFixture.h"
#include "cm/LevelBrushes.h"
#include "cm/MapBuilder.h"
#include "support/Fnv1a.h"

#include <string>

using namespace cm_test;

namespace {

// A file that takes no bytes, as on a full disk.
class FullFile : public kaFile_Memory {
public:
	int Write(const void *, int) override { return 0; }
};

// Records the base path of every file opened for writing; may refuse them,
// or give files that take nothing.
class DevFiles : public TestFileSystem {
public:
	kaFile *OpenFileWrite(const char *relativePath, const char *basePath) override {
		bases[relativePath] = basePath;
		if (full) {
			return new FullFile;
		}
		return refuse ? nullptr : TestFileSystem::OpenFileWrite(relativePath, basePath);
	}
	void CloseFile(kaFile *f) override {
		if (dynamic_cast<FullFile *>(f)) {
			delete f;
			return;
		}
		TestFileSystem::CloseFile(f);
	}
	std::map<std::string, std::string> bases;
	bool refuse = false;
	bool full = false;
};

class FilesTest : public CollisionTest {
protected:
	void SetUp() override {
		CollisionTest::SetUp();
		fileSystem = &files;
		kaLib::fileSystem = &files;
		MaterialWith("textures/solid", CONTENTS_SOLID);
		MaterialWith("textures/water", CONTENTS_WATER);
	}
	void TearDown() override {
		CollisionTest::TearDown();
		fileSystem = &services.files;
	}

	// A closed room of six wall brushes with a pool of water in it, and a
	// door entity.
	static TestMap *RoomMap(const char *name = "maps/test") {
		TestMap *map = new TestMap(name);
		std::vector<kaMapPrimitive *> walls;
		const float in = 256.0f, out = 272.0f, top = 256.0f;
		walls.push_back(BoxBrush(kaBounds(kaVec3(-out, -out, -16), kaVec3(out, out, 0))));
		walls.push_back(BoxBrush(kaBounds(kaVec3(-out, -out, top), kaVec3(out, out, top + 16))));
		walls.push_back(BoxBrush(kaBounds(kaVec3(-out, -out, 0), kaVec3(-in, out, top))));
		walls.push_back(BoxBrush(kaBounds(kaVec3(in, -out, 0), kaVec3(out, out, top))));
		walls.push_back(BoxBrush(kaBounds(kaVec3(-in, -out, 0), kaVec3(in, -in, top))));
		walls.push_back(BoxBrush(kaBounds(kaVec3(-in, in, 0), kaVec3(in, out, top))));
		walls.push_back(BoxBrush(kaBounds(kaVec3(-64, -64, 0), kaVec3(64, 64, 32)), "textures/water"));
		walls.push_back(FlatPatch(kaVec3(100, 100, 0), kaVec3(200, 200, 0), 48));
		walls.push_back(FlatPatch(kaVec3(-200, -200, 0), kaVec3(200, 200, 0), 100));
		map->Add(Entity(walls, {{"classname", "worldspawn"}}));
		map->Add(Entity({BoxBrush(kaBounds(kaVec3(-8, -64, 0), kaVec3(8, 64, 128)))}, {{"name", "door"}}));
		map->SetGeometryCRC();
		return map;
	}
	void Load(kaMapFile *map) {
		maps.emplace_back(map);
		cm.LoadMap(map);
	}
	// Loads the map afresh with only the one file there (none when empty).
	void LoadWithOnly(kaMapFile *map, const std::string &path, const std::string &text) {
		cm.FreeMap();
		services.common.Clear();
		files.files.clear();
		if (!text.empty()) {
			files.AddFile(path, text);
		}
		Load(map);
	}
	std::string File(const std::string &name) {
		auto it = files.files.find(name);
		return it == files.files.end() ? "" : it->second.bytes;
	}
	std::string Warnings() {
		std::string all;
		for (const std::string &w : services.common.warnings) {
			all += w + "\n";
		}
		return all;
	}

	DevFiles files;
	std::vector<std::unique_ptr<kaMapFile>> maps;
};

}  // namespace

TEST_F(FilesTest, AMapIsBuiltAndWrittenOnceAndReadNextTime) {
	Load(RoomMap());
	EXPECT_NE(Printed().find("writing maps/test.cm\n"), std::string::npos) << Printed();
	EXPECT_EQ(files.bases["maps/test.cm"], "fs_devpath");
	const std::string written = File("maps/test.cm");
	ASSERT_EQ(written.find("CM \"1.00\"\n\n"), 0u) << written.substr(0, 40);
	EXPECT_NE(written.find(va("\n%u\n\n", maps.back()->GetGeometryCRC())), std::string::npos);
	ASSERT_EQ(cm.numModels, 2);
	const cm_model_t *built = cm.models[0];
	// polygons reached from several nodes are written, and counted, once
	EXPECT_GT(built->numPolygonRefs, built->numPolygons);
	const size_t worldStart = written.find("collisionModel \"worldMap\"");
	const size_t polygonsAt = written.find("\tpolygons /* polygonMemory = */ ", worldStart);
	const size_t brushesAt = written.find("\tbrushes", polygonsAt);
	const std::string polygonText = written.substr(polygonsAt, brushesAt - polygonsAt);
	EXPECT_EQ(std::count(polygonText.begin(), polygonText.end(), '\n') - 2, built->numPolygons);
	// the figure sizes a reader's store: never less than the polygons take
	// here, and counted as a build with 8-byte pointers lays them out
	const int figure = atoi(polygonText.c_str() + strlen("\tpolygons /* polygonMemory = */ "));
	EXPECT_GE(figure, built->polygonMemory);
	if (sizeof(void *) == 8) {
		EXPECT_EQ(figure, built->polygonMemory);
	}
	const int polygons = built->numPolygons, brushes = built->numBrushes, vertices = built->numVertices;
	const int internal = built->numInternalEdges;

	// the next load of the unchanged map reads the file: its brushes carry no
	// material, and nothing is written
	cm.FreeMap();
	services.common.Clear();
	Load(RoomMap());
	EXPECT_EQ(Printed().find("writing"), std::string::npos) << Printed();
	ASSERT_EQ(cm.numModels, 2);
	const cm_model_t *read = cm.models[0];
	EXPECT_STREQ(cm.GetModelName(1), "door");
	EXPECT_EQ(read->numPolygons, polygons);
	EXPECT_EQ(read->numBrushes, brushes);
	EXPECT_EQ(read->numVertices, vertices);
	EXPECT_EQ(read->numInternalEdges, internal);
	const cm_node_t *n = read->rootNode;
	while (!n->brushes && n->axis != -1) {
		n = n->children[0];
	}
	ASSERT_NE(n->brushes, nullptr);
	EXPECT_EQ(n->brushes->brush->material, nullptr);
	EXPECT_EQ(read->contents, CONTENTS_SOLID | CONTENTS_WATER);

	// written again, the models read give the same bytes
	cm.WriteCollisionModelsToFile("maps/again", 0, cm.numModels, maps.back()->GetGeometryCRC());
	EXPECT_EQ(File("maps/again.cm"), written);

	// and the read models answer traces as the built ones did
	trace_t tr;
	cm.Translation(&tr, kaVec3(0, 0, 90), kaVec3(0, 0, -100), nullptr, mat3_identity, CONTENTS_SOLID, 0,
		vec3_origin, mat3_identity);
	EXPECT_NEAR(tr.endPos.z, 0.25f, 1e-4f);
}

TEST_F(FilesTest, StaleOrForeignFilesAreRefusedAndRebuilt) {
	TestMap *probe = RoomMap();
	const unsigned crc = probe->GetGeometryCRC();
	delete probe;
	struct Case {
		std::string text;
		std::string message;
		bool printed;  // a print, not a warning
	};
	const Case cases[] = {
		{"XM \"1.00\" 1\n", "maps/test.cm is not an CM file.", false},
		{"CM \"1.0\"\n\n1\n", "maps/test.cm has version 1.0 instead of 1.00", false},
		{"CM \"1.00\"\n\nworldMap\n", "maps/test.cm has no map file CRC", false},
		{va("CM \"1.00\"\n\n%u\n\n", crc + 1), "maps/test.cm is out of date\n", true},
	};
	for (const Case &c : cases) {
		LoadWithOnly(RoomMap(), "maps/test.cm", c.text);
		const std::string said = c.printed ? Printed() : Warnings();
		EXPECT_NE(said.find(c.message), std::string::npos) << c.message << "\n" << said;
		EXPECT_EQ(cm.numModels, 2) << c.message;
		EXPECT_NE(Printed().find("writing maps/test.cm\n"), std::string::npos) << c.message;
		EXPECT_EQ(File("maps/test.cm").find(va("CM \"1.00\"\n\n%u\n\n", crc)), 0u) << c.message;
	}
}

TEST_F(FilesTest, ModelFilesAreReadWhateverTheirChecksum) {
	// an older file: a brush's contents as a number, its memory totals too
	// small to hold its records (they then come from the heap)
	files.AddFile("models/crates.cm", R"(CM "1.00"
7
collisionModel "models/crates" {
	vertices { 3
		( 0 0 0 ) ( 64 0 0 ) ( 0 64 0 )
	}
	edges { 4
		( 0 0 ) 0 0  ( 0 1 ) 0 1  ( 1 2 ) 0 1  ( 2 0 ) 0 1
	}
	nodes {
		( 0 32 )
		( -1 0 )
		( -1 0 )
	}
	polygons 8 {
		3 ( 1 2 3 ) ( 0 0 1 ) 0 ( 0 0 0 ) ( 64 64 0 ) "textures/solid"
	}
	brushes 8 {
		1 { ( 0 0 1 ) 8 } ( 0 0 0 ) ( 16 16 8 ) 1
		1 { ( 0 0 1 ) 8 } ( 40 0 0 ) ( 56 16 8 ) "SOLID , water"
		1 { ( 0 0 1 ) 8 } ( 0 40 0 ) ( 16 56 8 ) "solid,rubble"
		1 { ( 0 0 1 ) 8 } ( 40 40 0 ) ( 56 56 8 ) ""
	}
}
)");
	const cmHandle_t h = cm.LoadModel("models/crates", false);
	ASSERT_EQ(h, 0) << Warnings();
	ASSERT_EQ(cm.numModels, 1);  // handle 0: the table was empty
	const cm_model_t *m = cm.models[h];
	std::vector<int> contents;
	for (const cm_node_t *n : {m->rootNode, m->rootNode->children[0], m->rootNode->children[1]}) {
		for (const cm_brushRef_t *r = n->brushes; r; r = r->next) {
			contents.push_back(r->brush->contents);
			EXPECT_EQ(r->brush->material, nullptr);
			EXPECT_EQ(r->brush->primitiveIndex, 0);
		}
	}
	std::sort(contents.begin(), contents.end());
	EXPECT_EQ(contents, (std::vector<int>{0, 1, 1, CONTENTS_SOLID | CONTENTS_WATER}));
	EXPECT_EQ(m->numPolygons, 1);
	EXPECT_EQ(m->contents, CONTENTS_SOLID | CONTENTS_WATER);
	EXPECT_EQ(m->numNodes, 3);
	// a file without the model asked for
	files.AddFile("models/other.cm", "CM \"1.00\" 0 collisionModel \"models/else\" { nodes { ( -1 0 ) } }");
	EXPECT_EQ(cm.LoadModel("models/other", false), 0);
	EXPECT_NE(Warnings().find("collision file for 'models/other' contains different model"), std::string::npos);
}

TEST_F(FilesTest, BrokenFilesAreRefusedAtTheirLineAndTheMapRebuilt) {
	TestMap *probe = RoomMap();
	const unsigned crc = probe->GetGeometryCRC();
	delete probe;
	const std::string head = va("CM \"1.00\"\n%u\n", crc);
	const std::string vertices = "\tvertices { 3 ( 0 0 0 ) ( 64 0 0 ) ( 0 64 0 ) }\n";
	const std::string edges = "\tedges { 4 ( 0 0 ) 0 0 ( 0 1 ) 0 1 ( 1 2 ) 0 1 ( 2 0 ) 0 1 }\n";
	const std::string nodes = "\tnodes { ( -1 0 ) }\n";
	const std::string polygon = "3 ( 1 2 3 ) ( 0 0 1 ) 0 ( 0 0 0 ) ( 64 64 0 ) \"textures/solid\"";
	const std::string polygons = "\tpolygons { " + polygon + " }\n";
	auto model = [&](const std::string &body) { return head + "collisionModel \"worldMap\" {\n" + body + "}\n"; };
	std::string deep;
	for (int i = 0; i < 1100; i++) deep += "( 0 0 ) ";
	std::string longPolygon = "65 (";
	for (int i = 0; i < 65; i++) longPolygon += " 1";
	longPolygon += " ) ( 0 0 1 ) 0 ( 0 0 0 ) ( 64 64 0 ) \"textures/solid\"";
	struct Case {
		const char *name;
		std::string text;
		const char *message;
	};
	const Case cases[] = {
		{"truncated", head + "collisionModel \"worldMap\" {\n" + vertices + edges + nodes + "\tpolygons { 3 ( 1 2",
			"couldn't read"},
		{"vertex count beyond the file", model("\tvertices { 100000000 ( 0 0 0 ) }\n"), "bad numVertices"},
		{"negative edge count", model(vertices + "\tedges { -4 }\n"), "bad numEdges"},
		{"edge of a missing vertex", model(vertices + "\tedges { 2 ( 0 0 ) 0 0 ( 0 3 ) 0 1 }\n"), "bad vertex 3"},
		{"edges before vertices", model(edges + vertices), "bad vertex"},
		{"polygon of a missing edge", model(vertices + edges + nodes +
			"\tpolygons { 3 ( 1 2 -4 ) ( 0 0 1 ) 0 ( 0 0 0 ) ( 1 1 0 ) \"x\" }\n"), "bad edge number -4"},
		{"edge zero", model(vertices + edges + nodes +
			"\tpolygons { 3 ( 1 0 3 ) ( 0 0 1 ) 0 ( 0 0 0 ) ( 1 1 0 ) \"x\" }\n"), "bad edge number 0"},
		{"polygon longer than traces hold", model(vertices + edges + nodes + "\tpolygons { " + longPolygon + " }\n"),
			"polygon with 65 edges"},
		{"node axis", model(vertices + edges + "\tnodes { ( 5 0 ) }\n"), "bad axis 5"},
		{"tree too deep", model("\tnodes { " + deep + " }\n"), "tree deeper than"},
		{"polygons before the nodes", model(vertices + edges + polygons + nodes), "before the nodes"},
		{"vertices twice", model(vertices + vertices), "vertices given twice"},
		{"no nodes", model(vertices + edges), "has no nodes"},
		{"bad section", model(vertices + "\tlights { }\n"), "bad token \"lights\""},
		{"bad token between models", model(vertices + edges + nodes) + "junk\n", "bad token \"junk\""},
		{"brush plane count", model(nodes + "\tbrushes { 99999999 { } ( 0 0 0 ) ( 1 1 1 ) \"solid\" }\n"),
			"brush with 99999999 planes"},
	};
	for (const Case &c : cases) {
		LoadWithOnly(RoomMap(), "maps/test.cm", c.text);
		const std::string warned = Warnings();
		EXPECT_NE(warned.find("file maps/test.cm, line "), std::string::npos) << c.name << "\n" << warned;
		EXPECT_NE(warned.find(c.message), std::string::npos) << c.name << "\n" << warned;
		// nothing of the broken file stays: the map's own two models, built
		ASSERT_EQ(cm.numModels, 2) << c.name;
		EXPECT_STREQ(cm.GetModelName(1), "door") << c.name;
		EXPECT_GT(cm.models[0]->numBrushes, 0) << c.name;
		EXPECT_EQ(File("maps/test.cm").find(head.substr(0, 10)), 0u) << c.name;
	}
}

TEST_F(FilesTest, WorldPolygonsInTheSolidSpaceOfTheWorldBspAreRemoved) {
	// one plane z = 0: open space above, solid below
	const std::string nodes = "nodes { 1 ( 0 0 1 0 ) -1 0 }\n";
	const std::string sections = "model { \"_area0\" 0 }\nshadowModel { \"s\" 0 0 0 0 0 }\n"
								 "interAreaPortals { 1 0 }\n";
	auto make = [&]() {
		TestMap *map = new TestMap("maps/bsp");
		map->Add(Entity({BoxBrush(kaBounds(kaVec3(0, 0, -128), kaVec3(64, 64, -64))),
			BoxBrush(kaBounds(kaVec3(0, 0, 64), kaVec3(64, 64, 128))),
			BoxBrush(kaBounds(kaVec3(200, 0, -32), kaVec3(264, 64, 32)))}));
		map->Add(Entity({BoxBrush(kaBounds(kaVec3(0, 0, -128), kaVec3(64, 64, -64)))}, {{"name", "buried"}}));
		return map;
	};
	struct Case {
		const char *name;
		std::string proc;
		int worldPolygons;
		const char *warning;
	};
	const Case cases[] = {
		// the buried box goes, and the bottom of the box crossing the plane
		{"tree", "mapProcFile003\n" + sections + nodes, 11, nullptr},
		{"other case id", "MAPPROCFILE003 " + nodes, 11, nullptr},
		{"no nodes", "mapProcFile003\n" + sections, 18, nullptr},
		{"child before its node", "mapProcFile003 nodes { 3 ( 0 0 1 0 ) 2 0 ( 0 0 1 0 ) -1 0 ( 0 0 1 0 ) 1 0 }", 18,
			"node 2 has bad child 1"},
		{"cycle", "mapProcFile003 nodes { 2 ( 0 0 1 0 ) 1 0 ( 0 0 1 0 ) 1 0 }", 18, "node 1 has bad child 1"},
		{"shared child", "mapProcFile003 nodes { 2 ( 0 0 1 0 ) 1 1 ( 0 0 1 0 ) -1 0 }", 18,
			"node 0 has bad child 1"},
		{"child out of range", "mapProcFile003 nodes { 1 ( 0 0 1 0 ) 5 0 }", 18, "node 0 has bad child 5"},
		{"count beyond the file", "mapProcFile003 nodes { 900000 ( 0 0 1 0 ) -1 0 }", 18, "bad numProcNodes"},
		{"bad id", "mapProcFile002 " + nodes, 18, "bad id 'mapProcFile002' instead of 'mapProcFile003'"},
		{"bad section", "mapProcFile003 areas { } " + nodes, 18, "LoadProcBSP: bad token \"areas\""},
		{"missing", "", 18, "couldn't load maps/bsp.proc"},
	};
	for (const Case &c : cases) {
		LoadWithOnly(make(), "maps/bsp.proc", c.proc);
		ASSERT_EQ(cm.numModels, 2) << c.name;
		EXPECT_EQ(cm.models[0]->numPolygons, c.worldPolygons) << c.name << "\n" << Warnings();
		// only the world is chopped by the world's tree
		EXPECT_EQ(cm.models[1]->numPolygons, 6) << c.name;
		if (c.warning) {
			EXPECT_NE(Warnings().find(c.warning), std::string::npos) << c.name << "\n" << Warnings();
		} else {
			EXPECT_EQ(Warnings(), "") << c.name;
		}
		EXPECT_EQ(cm.procNodes, nullptr);  // held only while the map is built
	}
}

TEST_F(FilesTest, AFilePolygonOfADeclarationThatIsNoMaterialCollidesWithNothing) {
	decls.plainNames = {"textures/plain"};
	files.AddFile("models/plain.cm", R"(CM "1.00" 0 collisionModel "models/plain" {
	vertices { 3 ( 0 0 0 ) ( 64 0 0 ) ( 0 64 0 ) }
	edges { 4 ( 0 0 ) 0 0  ( 0 1 ) 0 1  ( 1 2 ) 0 1  ( 2 0 ) 0 1 }
	nodes { ( -1 0 ) }
	polygons { 3 ( 1 2 3 ) ( 0 0 1 ) 0 ( 0 0 0 ) ( 64 64 0 ) "textures/plain" }
	brushes { }
}
)");
	const cmHandle_t h = cm.LoadModel("models/plain", false);
	ASSERT_EQ(cm.numModels, 1) << Warnings();
	const cm_polygon_t *p = cm.models[h]->rootNode->polygons->polygon;
	EXPECT_EQ(p->material, nullptr);
	EXPECT_EQ(p->contents, 0);
	EXPECT_NE(Warnings().find("declaration 'textures/plain' is not a material"), std::string::npos);
	trace_t tr;
	cm.Translation(&tr, kaVec3(8, 8, 10), kaVec3(8, 8, -10), nullptr, mat3_identity, -1, h, vec3_origin, mat3_identity);
	EXPECT_EQ(tr.fraction, 1.0f);
	// written back without a material name
	cm.WriteCollisionModelsToFile("models/again", h, h + 1, 0);
	EXPECT_NE(File("models/again.cm").find("\"\"\n"), std::string::npos);
}

TEST_F(FilesTest, OneEntityIsWrittenToItsOwnFile) {
	kaMapEntity *door = Entity({BoxBrush(kaBounds(kaVec3(-8, -32, 0), kaVec3(8, 32, 96)))}, {{"name", "door"}});
	kaMapEntity *empty = Entity({}, {{"name", "nothing"}});
	EXPECT_TRUE(cm.WriteCollisionModelForMapEntity(door, "models/door", true));
	EXPECT_NE(Printed().find("writing models/door.cm\n"), std::string::npos);
	EXPECT_EQ(files.bases["models/door.cm"], "fs_devpath");
	EXPECT_EQ(File("models/door.cm").find("CM \"1.00\"\n\n0\n\ncollisionModel \"models/door\" {\n"), 0u);
	EXPECT_EQ(cm.numModels, 0);  // the model never enters the table
	EXPECT_EQ(cm.LoadModel("models/door", false), 0);
	ASSERT_EQ(cm.numModels, 1);
	EXPECT_EQ(cm.models[0]->numPolygons, 6);

	EXPECT_FALSE(cm.WriteCollisionModelForMapEntity(empty, "models/nothing", true));
	EXPECT_EQ(File("models/nothing.cm"), "");
	files.refuse = true;
	services.common.Clear();
	EXPECT_FALSE(cm.WriteCollisionModelForMapEntity(door, "models/door2", false));
	EXPECT_NE(Printed().find("kaCollisionModelManagerLocal::WriteCollisionModelForMapEntity: Error opening file "
							 "models/door2.cm\n"),
		std::string::npos);
	// a map whose file cannot be written still loads
	services.common.Clear();
	Load(RoomMap("maps/readonly"));
	EXPECT_EQ(cm.numModels, 2);
	EXPECT_NE(Warnings().find("kaCollisionModelManagerLocal::WriteCollisionModelsToFile: Error opening file "
							  "maps/readonly.cm\n"),
		std::string::npos);
	// nor is a file that could not be wholly written taken for written
	files.refuse = false;
	files.full = true;
	services.common.Clear();
	EXPECT_FALSE(cm.WriteCollisionModelForMapEntity(door, "models/door3", false));
	EXPECT_NE(Printed().find("WriteCollisionModelForMapEntity: Error writing file models/door3.cm\n"),
		std::string::npos);
	cm.FreeMap();
	Load(RoomMap("maps/full"));
	EXPECT_NE(Warnings().find("WriteCollisionModelsToFile: Error writing file maps/full.cm\n"), std::string::npos);
	delete door;
	delete empty;
}

TEST_F(FilesTest, MergedPolygonsAreWrittenWhereTheReaderPutsThem) {
	// one split at x = 0; two squares on either side of it, merged into a
	// rectangle that straddles the split (the reader files it at the root);
	// another polygon made between them in the same leaf
	cm_model_t *m = cm.AllocModel();
	m->name = "models/merged";
	m->rootNode = cm.AllocNode(m, 8);
	m->rootNode->axis = 0;
	m->rootNode->dist = 0.0f;
	for (cm_node_t *&child : m->rootNode->children) {
		child = cm.AllocNode(m, 8);
		child->axis = -1;
		child->parent = m->rootNode;
	}
	m->numNodes = 3;
	cm.SetupHash();
	cm.ClearHash(Cube(512));
	const kaMaterial *stone = FakeMaterial(1);
	auto add = [&](std::vector<kaVec3> pts) {
		kaFixedWinding w;
		for (const kaVec3 &p : pts) w.AddPoint(p);
		kaVec3 n = (pts[1] - pts[0]).Cross(pts[2] - pts[1]);
		n.Normalize();
		kaPlane plane;
		plane.SetNormal(n);
		plane.FitThroughPoint(pts[0]);
		cm.CreatePolygon(m, &w, plane, stone, 1);
	};
	add({kaVec3(0, 0, 0), kaVec3(64, 0, 0), kaVec3(64, 64, 0), kaVec3(0, 64, 0)});
	add({kaVec3(100, 0, 8), kaVec3(164, 0, 8), kaVec3(164, 64, 8)});
	add({kaVec3(-64, 0, 0), kaVec3(0, 0, 0), kaVec3(0, 64, 0), kaVec3(-64, 64, 0)});
	add({kaVec3(-200, 0, 50), kaVec3(200, 0, 50), kaVec3(200, 64, 50)});
	cm.FinishModel(m);
	cm.ShutdownHash();
	ASSERT_EQ(m->numMergedPolygons, 1);
	const cmHandle_t h = cm.AddModel(m);
	cm.WriteCollisionModelsToFile("models/merged", h, h + 1, 0);
	const std::string first = File("models/merged.cm");

	cm.FreeMap();
	LoadEmptyMap();
	ASSERT_EQ(cm.LoadModel("models/merged", false), 0) << Warnings();
	cm.WriteCollisionModelsToFile("models/again", 0, 1, 0);
	EXPECT_EQ(File("models/again.cm"), first);
}

// A level of box brushes on a grid, many touching or overlapping, is chopped,
// merged and marked into the same collision file, byte for byte, as it
// always was: a faster build writes what the slower one did.
TEST_F(FilesTest, ALevelOfTouchingBrushesIsWrittenAsItAlwaysWas) {
	TestMap *map = new TestMap("maps/level");
	std::vector<kaMapPrimitive *> brushes;
	for (const kaBounds &b : LevelBrushes(150, 16, 8)) {
		brushes.push_back(BoxBrush(b));
	}
	map->Add(Entity(brushes, {{"classname", "worldspawn"}}));
	map->SetGeometryCRC();
	Load(map);
	const std::string written = File("maps/level.cm");
	ASSERT_FALSE(written.empty());
	const cm_model_t *world = cm.models[0];
	EXPECT_GT(world->numInternalEdges, 100);
	const uint64_t digest = Fnv1a(written);
	// the same on every target: the file's memory figures do not count the
	// writer's pointers
	const uint64_t recorded = 0x4d756710d951c883ull;
	EXPECT_EQ(digest, recorded) << std::hex << "Which is 0x" << digest << std::dec << " of " << written.size() << " bytes";
}

// The 1,000-brush level the build benchmark times, 200,000 node visits of its
// internal-edge pass among them, is written as it always was too: the pass's
// answer depends on the order in which it tests pairs of polygons.
TEST_F(FilesTest, TheBenchmarkLevelIsWrittenAsItAlwaysWas) {
	TestMap *map = new TestMap("maps/bench");
	std::vector<kaMapPrimitive *> brushes;
	for (const kaBounds &b : LevelBrushes(1000)) {
		brushes.push_back(BoxBrush(b));
	}
	map->Add(Entity(brushes, {{"classname", "worldspawn"}}));
	map->SetGeometryCRC();
	Load(map);
	const std::string written = File("maps/bench.cm");
	ASSERT_FALSE(written.empty());
	EXPECT_GT(cm.models[0]->numInternalEdges, 500);
	const uint64_t digest = Fnv1a(written);
	const uint64_t recorded = 0x8945b01cb2763483ull;
	EXPECT_EQ(digest, recorded) << std::hex << "Which is 0x" << digest << std::dec << " of " << written.size() << " bytes";
}

// Coplanar faces of touching brushes merge, each merge making edges that the
// next may share: a floor of tiles in two materials, with steps and a wall on
// it, is merged into the same collision file, byte for byte, as it always was.
TEST_F(FilesTest, AFloorOfTilesIsMergedAndWrittenAsItAlwaysWas) {
	MaterialWith("textures/stone", CONTENTS_SOLID);
	TestMap *map = new TestMap("maps/tiles");
	std::vector<kaMapPrimitive *> brushes;
	for (int x = 0; x < 8; x++) {
		for (int y = 0; y < 8; y++) {
			const kaVec3 corner(x * 64.0f, y * 64.0f, 0.0f);
			const char *material = (x / 4 + y / 3) % 2 ? "textures/stone" : "textures/solid";
			brushes.push_back(BoxBrush(kaBounds(corner, corner + kaVec3(64, 64, 16)), material));
		}
	}
	for (int i = 0; i < 6; i++) {
		const float x = 64.0f + 32.0f * float(i);
		brushes.push_back(BoxBrush(kaBounds(kaVec3(x, 128, 16), kaVec3(x + 32, 256, 24 + 8.0f * float(i)))));
	}
	brushes.push_back(BoxBrush(kaBounds(kaVec3(0, 448, 16), kaVec3(512, 464, 128)), "textures/stone"));
	map->Add(Entity(brushes, {{"classname", "worldspawn"}}));
	map->SetGeometryCRC();
	Load(map);
	const std::string written = File("maps/tiles.cm");
	ASSERT_FALSE(written.empty());
	EXPECT_GT(cm.models[0]->numMergedPolygons, 50) << cm.models[0]->numMergedPolygons;
	const uint64_t digest = Fnv1a(written);
	const uint64_t recorded = 0x22372808712f6d05ull;
	EXPECT_EQ(digest, recorded) << std::hex << "Which is 0x" << digest << std::dec << " of " << written.size() << " bytes";
}
