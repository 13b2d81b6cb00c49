/*
 * Compiles small map texts into area files and checks the brushes, the tree, the stored tables,
 * the messages and the written bytes. The fixture points the engine's global services at doubles,
 * so materials, entity definitions and files come from what a test put there. Some tests run a
 * whole command line or build and compare what was printed and stored; others call single stages
 * by hand. Those keep the compile's order: settings, brushes, tree, portals, removal of the
 * outside, then the subdivisions and merges.
 */
#include "tools/compilers/aas/AASBuild.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "framework/ContentsFlags.h"
#include "framework/decl/DeclManager.h"
#include "framework/services/GameEdit.h"
#include "kalib/CmdArgs.h"
#include "kalib/Dict.h"
#include "kalib/MapFile.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/Sys.h"
#include "renderer/material/Material.h"
#include "support/Caught.h"
#include "support/NullDeclManager.h"
#include "support/NullGame.h"
#include "tools/compilers/aas/AASCommands.h"
#include "tools/compilers/aas/AASMaps.h"
#include "vesk/ai/AASFile.h"

namespace {

using aas_test::Box;
using aas_test::MapEntity;
using tavro_test::Caught;

// Materials by name with the contents their names say; any other is solid.
class ContentsMaterials : public tavro_test::NullDeclManager {
public:
	// Names are matched exactly and the result is not null, so a misspelt name in a map text
	// quietly counts as solid.
	const kaMaterial *FindMaterial(const char *name, bool) override {
		static const std::map<std::string, int> contents = {
			{ "textures/solid", CONTENTS_SOLID },
			{ "textures/water", CONTENTS_WATER },
			{ "textures/clip", CONTENTS_MONSTERCLIP },
			{ "textures/aassolid", CONTENTS_AAS_SOLID },
			{ "textures/portal", CONTENTS_AREAPORTAL },
			{ "textures/obstacle", CONTENTS_AAS_OBSTACLE },
			{ "textures/nothing", 0 },
		};
		// A reference to the map's own slot, empty when the name is new. Filling it in place keeps
		// one object per name, and the pointer handed out stays good while this object lives.
		std::unique_ptr<kaMaterial> &m = materials[name];
		if (!m) {
			m.reset(new kaMaterial);
			auto it = contents.find(name);
			m->contentsFlags = it != contents.end() ? it->second : CONTENTS_SOLID;
		}
		return m.get();
	}
	std::map<std::string, std::unique_ptr<kaMaterial>> materials;
};

// Entity definitions by name.
class DefEdit : public tavro_test::NullGameEdit {
public:
	// Null for an unknown name is how a test brings out the messages about missing definitions.
	// The pointer leads into defs and ends with its entry.
	const kaDict *FindEntityDefDict(const char *name, bool) const override {
		auto it = defs.find(name);
		return it != defs.end() ? &it->second : nullptr;
	}
	std::map<std::string, kaDict> defs;
};

// The commands as registered.
class RecordingCmds : public TestCmdSystem {
public:
	struct command_s {
		cmdFunction_t function;
		int flags;
		std::string description;
		argCompletion_t completion;
	};
	void AddCommand(const char *name, cmdFunction_t function, int flags, const char *description,
		argCompletion_t completion) override {
		// Registering a name again replaces its entry, so RunCommand can add the commands before
		// every line and the map does not grow.
		commands[name] = { function, flags, description, completion };
	}
	std::map<std::string, command_s> commands;
};

// The world's brushes with one material each, and entities with any keys.
struct WorldBrush {
	kaBounds bounds;
	std::string material;
};

// A brush's place in the vector becomes its primitive number on entity 0. The entities are
// appended as they stand, so the text must hold whole blocks with their braces.
std::string MapWith(const std::vector<WorldBrush> &world, const std::string &entities) {
	std::string text = "Version 2\n{\n\"classname\" \"worldspawn\"\n";
	for (const WorldBrush &b : world) {
		text += aas_test::BrushText(aas_test::BoxPlanes(b.bounds), b.material);
	}
	return text + "}\n" + entities;
}

std::vector<WorldBrush> Solid(const std::vector<kaBounds> &boxes) {
	std::vector<WorldBrush> out;
	for (const kaBounds &b : boxes) {
		out.push_back({ b, "textures/solid" });
	}
	return out;
}

// Stands in the middle of the room in x and y. It is the inside point from which a build tells the
// room from the outside, and entity 1 when it directly follows the world.
const char *const PLAYER = "{\n\"classname\" \"info_player_start\"\n\"origin\" \"160 160 100\"\n}\n";

// The open room (32..288)^3 with its floor lowered to lowerFloorTop and a
// platform of the old floor's height left over x 32..160.
std::vector<kaBounds> RoomWithStep(float lowerFloorTop) {
	// The side walls are rebuilt to reach down to the lower floor, or the room would leak below
	// its old floor. The platform is a slab from z 16 to 32: with lowerFloorTop 24 the new floor
	// overlaps it, while with -96 the floor spans -112 to -96, the drop is 32 + 96 = 128 and open
	// space runs under the platform too.
	std::vector<kaBounds> walls = aas_test::RoomWalls();
	walls[0] = Box(16, 16, 16, 160, 304, 32);
	walls.push_back(Box(16, 16, lowerFloorTop - 16, 304, 304, lowerFloorTop));
	walls[2] = Box(16, 16, lowerFloorTop, 32, 304, 288);
	walls[3] = Box(288, 16, lowerFloorTop, 304, 304, 288);
	walls[4] = Box(32, 16, lowerFloorTop, 288, 32, 288);
	walls[5] = Box(32, 288, lowerFloorTop, 288, 304, 288);
	return walls;
}

// Swaps four global service pointers for doubles. The old ones are taken after the base SetUp and
// put back before the base TearDown, so the two fixtures nest; a new global has to be added to
// both halves.
class AASBuild : public aas_test::MapTest {
protected:
	void SetUp() override {
		MapTest::SetUp();
		oldDecls = declManager;
		oldEdit = gameEdit;
		oldCmds = cmdSystem;
		oldSys = sys;
		declManager = &materials;
		gameEdit = &edit;
		cmdSystem = &cmds;
		sys = &services.sys;
		// Makes the player start a valid position, so the maps need no entity of the size class
		// itself.
		settings.playerFlood = true;
	}
	void TearDown() override {
		declManager = oldDecls;
		gameEdit = oldEdit;
		cmdSystem = oldCmds;
		sys = oldSys;
		MapTest::TearDown();
	}

	// The size class of the sample game under the given name.
	void AddType(const char *name) {
		// The command lines find these keys through the "aas_types" definition. BuildMap does not
		// use them and passes the fixture's settings instead, so a value changed here does not
		// reach the tests that call it.
		kaDict &d = edit.defs[name];
		const char *const keys[][2] = { { "mins", "-16 -16 0" }, { "maxs", "16 16 72" }, { "usePatches", "0" },
			{ "writeBrushMap", "0" }, { "playerFlood", "1" }, { "allowSwimReachabilities", "0" },
			{ "allowFlyReachabilities", "0" }, { "fileExtension", "aas48" }, { "gravity", "0 0 -1066" },
			{ "maxStepHeight", "14" }, { "maxBarrierHeight", "32" }, { "maxWaterJumpHeight", "20" },
			{ "maxFallHeight", "64" }, { "minFloorCos", "0.7" }, { "tt_barrierJump", "100" },
			{ "tt_startCrouching", "100" }, { "tt_waterJump", "100" }, { "tt_startWalkOffLedge", "100" } };
		for (const auto &kv : keys) {
			d.Set(kv[0], kv[1]);
		}
	}

	// Calls the recorded function directly with the split line, name included. Errors reach the
	// caller as exceptions, and at() throws for a name that was not registered.
	void RunCommand(const std::string &line) {
		AAS_AddCommands();
		kaCmdArgs args(line.c_str(), false);
		cmds.commands.at(args.Argv(0)).function(args);
	}

	// The name goes without an extension: ".map" is added for the source file, and Build gets the
	// bare name.
	bool BuildMap(const std::string &text, const char *name = "maps/test") {
		services.files.AddFile(std::string(name) + ".map", text);
		return builder.Build(name, &settings);
	}

	// Null when nothing is stored under the path. The pointer leads into the stored entry, so copy
	// the bytes before another build writes the same path.
	const std::string *Written(const char *path) {
		auto it = services.files.files.find(path);
		return it != services.files.files.end() ? &it->second.bytes : nullptr;
	}

	ContentsMaterials materials;
	DefEdit edit;
	RecordingCmds cmds;
	kaAASSettings settings;
	// Declared after settings and the doubles so that it is destroyed before them; it is handed
	// pointers to the settings.
	kaAASBuild builder;

private:
	kaDeclManager *oldDecls = nullptr;
	kaGameEdit *oldEdit = nullptr;
	kaCmdSystem *oldCmds = nullptr;
	kaSys *oldSys = nullptr;
};

TEST_F(AASBuild, CommandsAreToolsWithMapNameCompletion) {
	AAS_AddCommands();
	const std::map<std::string, std::string> descriptions = {
		{ "runAAS", "compiles an AAS file for a map" },
		{ "runAASDir", "compiles AAS files for all maps in a folder" },
		{ "runReach", "calculates reachability for an AAS file" },
	};
	// The loop below looks up three names and would not notice a fourth command, so the count is
	// checked first.
	ASSERT_EQ(cmds.commands.size(), 3u);
	for (const auto &d : descriptions) {
		const RecordingCmds::command_s &c = cmds.commands.at(d.first);
		EXPECT_EQ(c.description, d.second);
		EXPECT_EQ(c.flags, CMD_FL_TOOL);
		EXPECT_EQ(c.completion, kaCmdSystem::ArgCompletion_MapName);
	}
}

TEST_F(AASBuild, CommandLines) {
	// The type exists but no map is added, so a complete line ends in the load error, and its path
	// shows how the name was read: "e1\base" becomes maps/e1/base.map. runAAS accepts a leading
	// "Maps/" as it is, whereas runReach puts "maps/" in front of whatever it gets.
	AddType("aas48");
	edit.defs["aas_types"].Set("type0", "aas48");
	struct Case {
		const char *line;
		const char *printed;  // what the command prints before it stops
		const char *error;    // the error it stops with, or null
	} cases[] = {
		{ "runAAS",
			"runAAS [options] <mapfile>\noptions:\n"
			"  -usePatches        = use bezier patches for collision detection.\n"
			"  -writeBrushMap     = write a brush map with the AAS geometry.\n"
			"  -playerFlood       = use player spawn points as valid AAS positions.\n",
			nullptr },
		{ "runAASDir", "runAASDir <folder>\n", nullptr },
		{ "runReach", "runReach [options] <mapfile>\n", nullptr },
		{ "runAAS e1\\base", "", "Couldn't load map file: 'maps/e1/base.map'" },
		{ "runAAS Maps/e1/base", "", "Couldn't load map file: 'Maps/e1/base.map'" },
		{ "runReach maps/e1/base", "", "Couldn't load map file: 'maps/maps/e1/base.map'" },
		// the single option is also the map name; the console splits the
		// leading '-' off as an argument of its own
		{ "runAAS -usePatches", "usePatches = true\n", "Couldn't load map file: 'maps/usePatches.map'" },
		{ "runAAS e1/base --noOptimize", "noOptimize = true\n", "Couldn't load map file: 'maps/noOptimize.map'" },
		{ "runAAS -writeBrushMap -playerFlood -other e1/base",
			"writeBrushMap = true\nplayerFlood = true\n", "Couldn't load map file: 'maps/e1/base.map'" },
	};
	// An option the command does not know, such as -other, prints nothing and does not stop it.
	for (const Case &c : cases) {
		services.common.Clear();
		const tavro_test::caught_t caught = Caught([&] { RunCommand(c.line); });
		EXPECT_EQ(services.common.printed, c.printed) << c.line;
		EXPECT_EQ(caught.raised, c.error != nullptr) << c.line;
		if (c.error) {
			EXPECT_EQ(caught.text, c.error) << c.line;
		}
	}

	// Without the list of types the command stops before it looks for the map.
	edit.defs.erase("aas_types");
	EXPECT_EQ(Caught([&] { RunCommand("runAAS e1/base"); }).text, "Unable to find entityDef for 'aas_types'");
}

TEST_F(AASBuild, EveryTypeIsBuiltWithOneSeparatorBetweenTypes) {
	AddType("aas48");
	kaDict &types = edit.defs["aas_types"];
	types.Set("type0", "aas48");
	// A key that is not a type key, set between two that are; it must be passed over without a
	// warning.
	types.Set("name", "not a type");
	types.Set("type1", "aas_missing");
	// The map has no entities besides the world, so its build stops after one printed line and the
	// separators are easy to compare.
	services.files.AddFile("maps/room.map", aas_test::MapText(aas_test::Boxes(aas_test::RoomWalls()), {}));
	RunCommand("runAAS room");
	// The line is printed between types: two types give one separator, and it appears although the
	// second type turns out to be missing.
	const std::string separator(55, '=');
	EXPECT_EQ(services.common.printed, "no entities in map that use aas48\n" + separator + "\n");
	EXPECT_EQ(services.common.warnings, std::vector<std::string>{ "Unable to find 'aas_missing' in def/aas.def" });

	// one folder, two maps, one type: the separator stands between the maps
	types.Delete("type1");
	services.files.AddFile("maps/set/a.map", aas_test::MapText(aas_test::Boxes(aas_test::RoomWalls()), {}));
	services.files.AddFile("maps/set/b.map", aas_test::MapText(aas_test::Boxes(aas_test::RoomWalls()), {}));
	services.common.Clear();
	RunCommand("runAASDir set");
	EXPECT_EQ(services.common.printed,
		"no entities in map that use aas48\n" + separator + "\nno entities in map that use aas48\n");
}

TEST_F(AASBuild, BrushesFromTheMapSource) {
	// The second obstacle has its class in capitals and a solid material: it is still taken, which
	// shows that the class is compared without case and that the material decides the contents.
	// The brush of func_static must not turn up in the list.
	const std::string entities =
		"{\n\"classname\" \"func_aas_obstacle\"\n\"origin\" \"100 0 0\"\n\"angle\" \"90\"\n" +
		aas_test::BrushText(aas_test::BoxPlanes(Box(0, 0, 0, 32, 8, 8)), "textures/obstacle") + "}\n" +
		"{\n\"classname\" \"FUNC_AAS_OBSTACLE\"\n\"origin\" \"0 200 0\"\n" +
		aas_test::BrushText(aas_test::BoxPlanes(Box(0, 0, 0, 8, 8, 8))) + "}\n" +
		"{\n\"classname\" \"func_static\"\n" + aas_test::BrushText(aas_test::BoxPlanes(Box(0, 0, 0, 8, 8, 8))) +
		"}\n" + PLAYER;
	kaMapFile map;
	// Five world brushes, of which "textures/nothing" gives none. The numbering still counts it,
	// hence the primitives 0, 2, 3 and 4 below.
	ASSERT_TRUE(ReadMap(map,
		MapWith({ { Box(0, 0, 0, 8, 8, 8), "textures/water" }, { Box(0, 0, 0, 8, 8, 8), "textures/nothing" },
					{ Box(0, 0, 0, 8, 8, 8), "textures/portal" }, { Box(0, 0, 0, 8, 8, 8), "textures/clip" },
					{ Box(0, 0, 0, 8, 8, 8), "textures/aassolid" } },
			entities)));
	builder.UseSettings(&settings);
	kaBrushList list = builder.AddBrushesForMapFile(&map, kaBrushList());
	// For the turned obstacle, the local box x 0..32, y 0..8 becomes x -8..0, y 0..32 after the
	// quarter turn; the origin then adds 100 to x, which gives 92..100.
	struct Expected {
		int entity, primitive, contents;
		kaBounds bounds;
	} expected[] = {
		{ 0, 0, AREACONTENTS_WATER, Box(0, 0, 0, 8, 8, 8) },
		{ 0, 2, AREACONTENTS_CLUSTERPORTAL, Box(0, 0, 0, 8, 8, 8) },
		{ 0, 3, AREACONTENTS_SOLID, Box(0, 0, 0, 8, 8, 8) },
		{ 0, 4, AREACONTENTS_SOLID, Box(0, 0, 0, 8, 8, 8) },
		// turned a quarter about the up axis, then moved to the origin
		{ 1, 0, AREACONTENTS_OBSTACLE, Box(92, 0, 0, 100, 32, 8) },
		{ 2, 0, AREACONTENTS_SOLID, Box(0, 200, 0, 8, 208, 8) },
	};
	// Asserted before the loop, which uses the position in the list as an index into expected.
	ASSERT_EQ(list.Num(), int(sizeof(expected) / sizeof(expected[0])));
	int i = 0;
	for (const kaBrush *b = list.Head(); b; b = b->Next(), i++) {
		const Expected &e = expected[i];
		EXPECT_EQ(b->GetEntityNum(), e.entity) << i;
		EXPECT_EQ(b->GetPrimitiveNum(), e.primitive) << i;
		EXPECT_EQ(b->GetContents(), e.contents) << i;
		EXPECT_TRUE(b->GetBounds().Compare(e.bounds, 0.01f)) << i;
	}
	EXPECT_NE(services.common.printed.find("     6 brushes\n"), std::string::npos);
	list.Free();
}

TEST_F(AASBuild, SolidSideMakesTheBrushSolid) {
	kaMapFile map;
	std::string brush = aas_test::BrushText(aas_test::BoxPlanes(Box(0, 0, 0, 8, 8, 8)), "textures/water");
	// the last side's material becomes solid
	const size_t last = brush.rfind("textures/water");
	// Both names have 14 characters. One side of the six changes, so five water sides and a solid
	// one must add up to a solid brush.
	brush.replace(last, 14, "textures/solid");
	ASSERT_TRUE(ReadMap(map, "Version 2\n{\n\"classname\" \"worldspawn\"\n" + brush + "}\n"));
	builder.UseSettings(&settings);
	kaBrushList list = builder.AddBrushesForMapFile(&map, kaBrushList());
	ASSERT_EQ(list.Num(), 1);
	EXPECT_EQ(list.Head()->GetContents(), AREACONTENTS_SOLID);
	list.Free();
}

// Every stored table agrees with itself: faces name the areas that list
// them with the right sign, edges chain around each face (only floor faces
// keep theirs in an optimised file), and the tree's children stay inside
// their lists.
void ExpectConsistentFile(const kaAASFileLocal &f, bool optimized) {
	// The loops start at 1 because entry 0 is reserved: references carry a sign, and 0 has none.
	// An ASSERT in this helper ends the helper and not the calling test.
	ASSERT_GT(f.areas.Num(), 1);
	for (int a = 1; a < f.areas.Num(); a++) {
		const aasArea_s &area = f.areas[a];
		for (int i = 0; i < area.numFaces; i++) {
			// A positive number means the area lies on the side stored in areas[0], a negative one
			// on the side in areas[1].
			const int faceNum = f.faceIndex[area.firstFace + i];
			const aasFace_s &face = f.faces[std::abs(faceNum)];
			EXPECT_EQ(face.areas[faceNum > 0 ? 0 : 1], a) << "area " << a << " face " << faceNum;
		}
	}
	for (int fi = 1; fi < f.faces.Num(); fi++) {
		const aasFace_s &face = f.faces[fi];
		if (optimized && !(face.flags & FACE_FLOOR)) {
			EXPECT_EQ(face.numEdges, 0) << "face " << fi;
			continue;
		}
		ASSERT_GE(face.numEdges, 3) << "face " << fi;
		for (int i = 0; i < face.numEdges; i++) {
			// A negative number walks the edge backwards: with e1 = -7 the end is
			// edges[7].vertexNum[0]. The modulo takes the last edge round to the first, so the
			// loop must close.
			const int e1 = f.edgeIndex[face.firstEdge + i];
			const int e2 = f.edgeIndex[face.firstEdge + (i + 1) % face.numEdges];
			const int end = f.edges[std::abs(e1)].vertexNum[e1 > 0 ? 1 : 0];
			const int start = f.edges[std::abs(e2)].vertexNum[e2 > 0 ? 0 : 1];
			EXPECT_EQ(end, start) << "face " << fi;
		}
	}
	for (int n = 1; n < f.nodes.Num(); n++) {
		for (int c : f.nodes[n].children) {
			// A positive child is a node and a negative one an area with its sign turned, so -3
			// must be below the number of areas. Zero takes the second branch and passes.
			EXPECT_TRUE(c > 0 ? c < f.nodes.Num() : -c < f.areas.Num()) << "node " << n;
		}
	}
}

TEST_F(AASBuild, SealedRoomBuildsAFileThatLoadsAsItWasStored) {
	// a floor whose top lies a little off the unit grid is stored on it
	std::vector<kaBounds> walls = aas_test::RoomWalls();
	walls[0] = Box(16, 16, 16, 304, 304, 32.005f);
	ASSERT_TRUE(BuildMap(MapWith(Solid(walls), PLAYER)));

	const char *const banners[] = { "[Brush Load]", "[Brush Merge]", "[Brush BSP]", "[Portalize BSP]",
		"[Remove Outside]", "[Gravitational Subdivision]", "[Merge Portals]", "[Melt Portals]",
		"[Ledge Subdivision]", "[Merge Leaf Nodes]", "[Merge Portals]", "[Melt Portals]", "[Store AAS]",
		"[Reachability]", "[Clustering]", "[Write AAS]" };
	size_t at = 0;
	// Each search starts at the last match, which checks the order as well as the presence. The
	// banners that occur twice have others between them, so the second search cannot find the
	// first one again.
	for (const char *banner : banners) {
		at = services.common.printed.find(std::string(banner) + "\n", at);
		ASSERT_NE(at, std::string::npos) << banner;
	}
	EXPECT_NE(services.common.printed.find("     0 seconds to create AAS\n", at), std::string::npos);

	const kaAASFileLocal &built = *builder.GetFile();
	ExpectConsistentFile(built, true);
	// the room is one floor area
	EXPECT_EQ(built.areas.Num(), 2);
	// Entry 0 is reserved, so the room is area 1. The mask leaves the other flags out of the
	// comparison.
	EXPECT_EQ(built.areas[1].flags & (AREA_FLOOR | AREA_GAP | AREA_LEDGE), AREA_FLOOR);
	for (int i = 0; i < built.vertices.Num(); i++) {
		for (int j = 0; j < 3; j++) {
			// A number equal to its own floor is whole, so the floor's 32.005 must have been
			// stored as 32.
			EXPECT_EQ(built.vertices[i][j], std::floor(built.vertices[i][j])) << i;
		}
	}
	int floorFaces = 0;
	for (int i = 1; i < built.faces.Num(); i++) {
		floorFaces += (built.faces[i].flags & FACE_FLOOR) != 0;
	}
	EXPECT_EQ(floorFaces, 1);

	const std::string *bytes = Written("maps/test.aas48");
	ASSERT_NE(bytes, nullptr);
	// A fresh object reads the written file and is compared with the builder's own tables, so
	// writer and reader have to agree. Sizes are asserted before the loops that use one index on
	// both sides.
	kaAASFileLocal loaded;
	ASSERT_TRUE(loaded.Load("maps/test.aas48", 0)) << ::testing::PrintToString(services.common.warnings);
	EXPECT_EQ(loaded.planeList.Num(), built.planeList.Num());
	EXPECT_EQ(loaded.vertices.Num(), built.vertices.Num());
	for (int i = 0; i < built.vertices.Num(); i++) {
		EXPECT_EQ(loaded.vertices[i], built.vertices[i]);
	}
	ASSERT_EQ(loaded.edges.Num(), built.edges.Num());
	ASSERT_EQ(loaded.faces.Num(), built.faces.Num());
	ASSERT_EQ(loaded.areas.Num(), built.areas.Num());
	ASSERT_EQ(loaded.nodes.Num(), built.nodes.Num());
	for (int i = 0; i < built.faces.Num(); i++) {
		const aasFace_s &a = loaded.faces[i], &b = built.faces[i];
		EXPECT_EQ(std::make_tuple(a.planeNum, a.flags, a.numEdges, a.firstEdge, a.areas[0], a.areas[1]),
			std::make_tuple(b.planeNum, b.flags, b.numEdges, b.firstEdge, b.areas[0], b.areas[1]))
			<< i;
	}
	for (int i = 0; i < built.nodes.Num(); i++) {
		const aasNode_s &a = loaded.nodes[i], &b = built.nodes[i];
		EXPECT_EQ(std::make_tuple(a.planeNum, a.children[0], a.children[1]),
			std::make_tuple(b.planeNum, b.children[0], b.children[1]))
			<< i;
	}
	for (const auto &index : { std::make_pair(&loaded.edgeIndex, &built.edgeIndex),
			 std::make_pair(&loaded.faceIndex, &built.faceIndex) }) {
		ASSERT_EQ(index.first->Num(), index.second->Num());
		for (int i = 0; i < index.first->Num(); i++) {
			EXPECT_EQ((*index.first)[i], (*index.second)[i]) << i;
		}
	}

	// a second compile gives the same bytes
	const std::string first = *bytes;
	// A new builder, so nothing kept from the first compile can influence the second. `first` is a
	// copy because this build stores under the same path.
	kaAASBuild again;
	ASSERT_TRUE(again.Build("maps/test", &settings));
	EXPECT_EQ(*Written("maps/test.aas48"), first);
}

TEST_F(AASBuild, ReachabilityIsRecomputedOverTheStoredFile) {
	services.files.AddFile("maps/test.map", MapWith(Solid(aas_test::RoomWalls()), PLAYER));
	// The map is present and the area file is not, so the error must name the area file.
	EXPECT_EQ(Caught([&] { builder.BuildReachability("maps/test", &settings); }).text,
		"Couldn't load AAS file: 'maps/test.aas48'");

	ASSERT_TRUE(builder.Build("maps/test", &settings));
	// The build prints the same banners, so its output is cleared before the recomputation is
	// checked.
	services.common.Clear();
	ASSERT_TRUE(builder.BuildReachability("maps/test", &settings));
	const size_t reach = services.common.printed.find("[Reachability]\n");
	EXPECT_NE(reach, std::string::npos);
	EXPECT_NE(services.common.printed.find("[Clustering]\n", reach), std::string::npos);
	EXPECT_NE(services.common.printed.find("     0 seconds to calculate reachability\n"), std::string::npos);
	kaAASFileLocal loaded;
	EXPECT_TRUE(loaded.Load("maps/test.aas48", 0));
}

TEST_F(AASBuild, LeakWritesTheLeakFileAndNoAreaFile) {
	// Called with false, RoomWalls leaves the room open. A leak is reported by the return value
	// and not by an error.
	EXPECT_FALSE(BuildMap(MapWith(Solid(aas_test::RoomWalls(false)), PLAYER), "maps/hole"));
	EXPECT_NE(services.common.printed.find("maps/hole.map has no outside"), std::string::npos);
	EXPECT_NE(Written("maps/hole.lin"), nullptr);
	EXPECT_EQ(Written("maps/hole.aas48"), nullptr);
	// The absent .proc file is no more than a warning: the build goes on after it and then finds
	// the leak.
	EXPECT_EQ(services.common.warnings,
		(std::vector<std::string>{ "kaAASBuild::LoadProcBSP: couldn't load maps/hole.proc",
			"reached outside from entity 1 (info_player_start)" }));
}

TEST_F(AASBuild, BadInputWritesNothingAndLeavesThePreviousFile) {
	// An earlier result under the path a build would write; each case below must leave these bytes
	// as they are.
	services.files.AddFile("maps/test.aas48", "previous");
	struct Case {
		const char *what;
		std::string map;  // empty: no map file
		const char *error;
		const char *printed;
	} cases[] = {
		{ "no map", "", "Couldn't load map file: 'maps/test.map'", nullptr },
		{ "point entities only", "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n" + std::string(PLAYER),
			"maps/test.map is empty", nullptr },
		{ "no entity of the type", MapWith(Solid(aas_test::RoomWalls()), "{\n\"classname\" \"light\"\n}\n"),
			nullptr, "no entities in map that use aas48\n" },
	};
	for (const Case &c : cases) {
		services.common.Clear();
		// A map added by the case before must go, or the case without one would find it.
		services.files.files.erase("maps/test.map");
		if (!c.map.empty()) {
			services.files.AddFile("maps/test.map", c.map);
		}
		// The inner check is reached when Build returns; an error leaves the lambda before it. A
		// map without a fitting entity returns true, since there is nothing to build and nothing
		// failed.
		const tavro_test::caught_t caught = Caught([&] { EXPECT_TRUE(builder.Build("maps/test", &settings)); });
		if (c.error) {
			EXPECT_EQ(caught.text, c.error) << c.what;
		} else {
			EXPECT_FALSE(caught.raised) << c.what;
			EXPECT_NE(services.common.printed.find(c.printed), std::string::npos) << c.what;
		}
		EXPECT_EQ(*Written("maps/test.aas48"), "previous") << c.what;
	}
}

TEST_F(AASBuild, DegenerateBrushIsSkippedWithAWarning) {
	std::vector<kaPlane> open = aas_test::BoxPlanes(Box(40, 40, 40, 60, 60, 60));
	open.pop_back();  // no top: not closed
	// Puts the open brush in front of the walls in the same entity: the header of MapWith's text
	// is cut off by its length, so the bad brush becomes primitive 0, the number in the warning,
	// and the walls follow it.
	const std::string map = "Version 2\n{\n\"classname\" \"worldspawn\"\n" + aas_test::BrushText(open) +
		MapWith(Solid(aas_test::RoomWalls()), PLAYER).substr(strlen("Version 2\n{\n\"classname\" \"worldspawn\"\n"));
	ASSERT_TRUE(BuildMap(map));
	EXPECT_EQ(services.common.warnings, (std::vector<std::string>{ "brush primitive 0 on entity 0 is degenerate",
											"kaAASBuild::LoadProcBSP: couldn't load maps/test.proc" }));
	EXPECT_NE(Written("maps/test.aas48"), nullptr);
}

TEST_F(AASBuild, FloorEdgesOverADropBecomeLedges) {
	struct Case {
		float lowerFloorTop;
		int ledges;
	} cases[] = {
		{ 24, 0 },   // a step down of 8 is walked
		{ -96, 1 },  // a drop of 128 is a ledge along the upper floor's edge
	};
	// Faces of every kind keep their edges without optimisation, so the consistency check can
	// follow all the chains.
	settings.noOptimize = true;
	for (const Case &c : cases) {
		services.common.Clear();
		ASSERT_TRUE(BuildMap(MapWith(Solid(RoomWithStep(c.lowerFloorTop)), PLAYER)))
			<< c.lowerFloorTop << services.common.printed << ::testing::PrintToString(services.common.warnings);
		// Asserted, since the first ledge is read below when one is expected.
		ASSERT_EQ(builder.GetLedges().Num(), c.ledges) << c.lowerFloorTop;
		const kaAASFileLocal &f = *builder.GetFile();
		ExpectConsistentFile(f, false);
		int ledgeAreas = 0;
		for (int a = 1; a < f.areas.Num(); a++) {
			// An area may be floor or gap but not both: the subdivision has to part the two.
			EXPECT_NE(f.areas[a].flags & (AREA_FLOOR | AREA_GAP), AREA_FLOOR | AREA_GAP) << a;
			ledgeAreas += (f.areas[a].flags & AREA_LEDGE) != 0;
		}
		EXPECT_EQ(ledgeAreas > 0, c.ledges > 0) << c.lowerFloorTop;
		if (c.ledges) {
			// the upper floor's edge, moved out by the box's half width
			const kaLedge &ledge = builder.GetLedges()[0];
			// The platform ends at x 160 and the box's half width is 16, which gives 176. Along y
			// the room's 256 units lose 16 at each wall, which leaves 224.
			EXPECT_FLOAT_EQ(ledge.start.x, 176.0f);
			EXPECT_FLOAT_EQ(ledge.end.x, 176.0f);
			EXPECT_FLOAT_EQ(std::fabs(ledge.end.y - ledge.start.y), 224.0f);
			EXPECT_GT(builder.NumLedgeSubdivisions(), 0);
		}
	}

	// the brush maps of the tree's cells and of the ledges' volumes
	settings.writeBrushMap = true;
	ASSERT_TRUE(BuildMap(MapWith(Solid(RoomWithStep(-96)), PLAYER)));
	builder.Shutdown();  // the ledge map is the builder's until then
	ASSERT_NE(Written("maps/test_aas48.map"), nullptr);
	const std::string *ledgeMap = Written("maps/test_aas48_ledge.map");
	ASSERT_NE(ledgeMap, nullptr);
	size_t brushes = 0;
	// One "brushDef3" stands for one brush. Starting one character after each hit keeps the loop
	// from finding the same one again.
	for (size_t at = ledgeMap->find("brushDef3"); at != std::string::npos; at = ledgeMap->find("brushDef3", at + 1)) {
		brushes++;
	}
	EXPECT_EQ(brushes, 1u);
	EXPECT_NE(ledgeMap->find("textures/base_trim/bluetex4q_ed"), std::string::npos);
}

}  // namespace

namespace {

// The world's brushes of the map text, taken from the builder.
kaBrushList BrushesOf(kaAASBuild &builder, const kaMapFile &map, const kaAASSettings &settings) {
	// The settings must be in place before brushes are gathered, as usePatches among them decides
	// what is taken. The caller frees the list.
	builder.UseSettings(&settings);
	return builder.AddBrushesForMapFile(&map, kaBrushList());
}

TEST_F(AASBuild, WorldGeometryCullsTheSidesInItsSolidSpace) {
	kaMapFile map;
	// inside the solid below z 100, outside it, and across it
	ASSERT_TRUE(ReadMap(map, MapWith(Solid({ Box(0, 0, 0, 8, 8, 8), Box(0, 0, 200, 8, 8, 208),
												Box(0, 0, 96, 8, 8, 104) }),
								 "")));
	// In the node ( 0 0 1 -100 ) -1 0 the plane is z = 100, the child in front is open and the
	// child 0 behind is solid. The low box loses its 6 sides, the high one none, and the box from
	// 96 to 104 its bottom alone, because sides that cross the plane stay: 6 + 0 + 1 = 7.
	const std::string header = "mapProcFile003\nmodel { \"_area0\" 0 }\ninterAreaPortals { 0 0 }\n";
	struct Case {
		const char *what;
		std::string text;  // empty: no file
		fileTime_t time;
		bool loaded;
		int culled;
		const char *warning;
		const char *error;
	} cases[] = {
		{ "a solid half-space", header + "nodes { 1\n( 0 0 1 -100 ) -1 0\n}\n", 10, true, 7, nullptr, nullptr },
		{ "no nodes", header, 10, true, 0, nullptr, nullptr },
		{ "older than the map", header + "nodes { 1\n( 0 0 1 -100 ) -1 0\n}\n", 5, false, 0, nullptr, nullptr },
		{ "missing", "", 10, false, 0, "kaAASBuild::LoadProcBSP: couldn't load maps/test.proc", nullptr },
		{ "another id", "mapProcFile002\n", 10, false, 0,
			"kaAASBuild::LoadProcBSP: bad id 'mapProcFile002' instead of 'mapProcFile003'", nullptr },
		{ "a negative count", header + "nodes { -1\n}\n", 10, false, 0, nullptr,
			"kaAASBuild::ParseProcNodes: bad numProcNodes" },
		{ "an unknown section", header + "areas { }\n", 10, false, 0, nullptr,
			"kaAASBuild::LoadProcBSP: bad token \"areas\"" },
		// a child that names no node later in the list is open space
		{ "a child pointing back", header + "nodes { 2\n( 0 0 1 -100 ) -1 1\n( 0 0 1 -50 ) -1 0\n}\n", 10, true, 6,
			nullptr, nullptr },
	};
	for (const Case &c : cases) {
		services.common.Clear();
		services.files.files.erase("maps/test.proc");
		if (!c.text.empty()) {
			services.files.AddFile("maps/test.proc", c.text, c.time);
		}
		// A new builder for each case, so nodes loaded by one case cannot cull sides in the next.
		kaAASBuild cull;
		kaBrushList brushes = BrushesOf(cull, map, settings);
		// Gathering the brushes prints too, so the output is cleared once more and what remains
		// comes from the load and the clipping.
		services.common.Clear();
		bool loaded = false;
		// 10 is the map's time. A file stamped 5 is older and passed over without a warning, while
		// one stamped 10 is used.
		const tavro_test::caught_t caught = Caught([&] { loaded = cull.LoadProcBSP("maps/test.map", 10); });
		EXPECT_EQ(caught.raised, c.error != nullptr) << c.what;
		if (c.error) {
			EXPECT_NE(caught.text.find(c.error), std::string::npos) << c.what << ": " << caught.text;
			// The continue skips the release at the end of the loop, so the list is freed here as
			// well.
			brushes.Free();
			continue;
		}
		EXPECT_EQ(loaded, c.loaded) << c.what;
		EXPECT_EQ(services.common.warnings,
			c.warning ? std::vector<std::string>{ c.warning } : std::vector<std::string>{}) << c.what;
		if (loaded) {
			cull.ClipBrushSidesWithProcBSP(brushes);
		}
		int culled = 0;
		for (const kaBrush *b = brushes.Head(); b; b = b->Next()) {
			for (int i = 0; i < b->GetNumSides(); i++) {
				// Culled sides stay on their brush and are marked with this flag, so counting
				// flags counts them.
				culled += (b->GetSide(i)->GetFlags() & SFL_USED_SPLITTER) != 0;
			}
		}
		EXPECT_EQ(culled, c.culled) << c.what;
		// A file without nodes loads but gives nothing to clip by, so the summary line must then
		// be absent.
		EXPECT_EQ(services.common.printed.find("brush sides clipped") != std::string::npos, cull.NumProcNodes() > 0)
			<< c.what;
		brushes.Free();
	}
}

// A flat 3 x 3 patch of the material at height 32, or one collapsed to a point.
std::string PatchText(const char *material, bool collapsed, int dx = 0) {
	std::string text = "{\npatchDef2\n{\n\"" + std::string(material) + "\"\n( 3 3 0 0 0 )\n(\n";
	for (int c = 0; c < 3; c++) {
		text += "( ";
		for (int r = 0; r < 3; r++) {
			// Points stand 32 apart, so a patch covers x 0 to 64 and one with dx 64 starts on the
			// far edge of the first. Collapsed, all nine points are the same and dx has no effect.
			const int x = collapsed ? 0 : c * 32 + dx, y = collapsed ? 0 : r * 32;
			text += "( " + std::to_string(x) + " " + std::to_string(y) + " 32 0 0 ) ";
		}
		text += ")\n";
	}
	return text + ")\n}\n}\n";
}

TEST_F(AASBuild, PatchesBecomeThinBrushesWhenAsked) {
	struct Case {
		const char *what;
		bool usePatches;
		const char *material;
		bool collapsed;
		int brushes;
		const char *warning;
	} cases[] = {
		{ "not asked", false, "textures/solid", false, 0, nullptr },
		// the tessellation drops the straight middle column and row: one cell
		// each, and the two side by side stay two brushes
		{ "two flat patches", true, "textures/solid", false, 2, nullptr },
		{ "no area contents", true, "textures/nothing", false, 0, nullptr },
		{ "collapsed", true, "textures/solid", true, 0, "patch primitive 0 on entity 0 is completely degenerate" },
	};
	for (const Case &c : cases) {
		services.common.Clear();
		kaMapFile map;
		std::string patches = PatchText(c.material, c.collapsed);
		// The expected count also picks the case: the one that wants two brushes gets a second
		// patch beside the first.
		if (c.brushes == 2) {
			patches += PatchText(c.material, c.collapsed, 64);
		}
		ASSERT_TRUE(ReadMap(map, "Version 2\n{\n\"classname\" \"worldspawn\"\n" + patches + "}\n")) << c.what;
		settings.usePatches = c.usePatches;
		kaAASBuild brushes;
		kaBrushList list = BrushesOf(brushes, map, settings);
		EXPECT_EQ(list.Num(), c.brushes) << c.what;
		for (const kaBrush *b = list.Head(); b; b = b->Next()) {
			EXPECT_TRUE(b->GetFlags() & BFL_PATCH) << c.what;
			EXPECT_EQ(b->GetContents(), AREACONTENTS_SOLID) << c.what;
		}
		EXPECT_EQ(services.common.warnings,
			c.warning ? std::vector<std::string>{ c.warning } : std::vector<std::string>{}) << c.what;
		// patch brushes are never merged into one
		list.Merge(kaAASBuild::MergeAllowed);
		EXPECT_EQ(list.Num(), c.brushes) << c.what;
		list.Free();
	}
}

}  // namespace

namespace {

// Walks down from the root, taking child 0 for a point in front of or on the plane and child 1 for
// one behind, until a node has no children. Splits and merges change the tree, so look a leaf up
// again after either.
kaBrushBSPNode *LeafAt(const kaBrushBSP &bsp, const kaVec3 &p) {
	kaBrushBSPNode *node = bsp.GetRootNode();
	while (node->GetChild(0)) {
		node = node->GetChild(node->GetPlane().Distance(p) >= 0.0f ? 0 : 1);
	}
	return node;
}

// The room with the platform, its tree built as the compile builds it, with
// the space above the pit cut at the platform's top and joined to the space
// above the platform: one leaf that stands on the platform and opens onto
// the pit beside it.
TEST_F(AASBuild, ALeafOverFloorAndGapIsSplitAtTheGapsEdge) {
	kaMapFile map;
	ASSERT_TRUE(ReadMap(map, MapWith(Solid(RoomWithStep(-96)), PLAYER)));
	builder.UseSettings(&settings);
	kaBrushList list = builder.AddBrushesForMapFile(&map, kaBrushList());
	for (kaBrush *b = list.Head(); b; b = b->Next()) {
		// Brushes grow by the size class's box, so the tree shows where the box's origin can be
		// and not the room itself: the platform's edge moves from x 160 to 176.
		b->ExpandForAxialBox(settings.boundingBoxes[0]);
		b->SetContents(b->GetContents() | (1 << 24));
	}
	kaBrushBSP bsp;
	// The order matters: portals are cut from the finished tree, and the flood from the player
	// start passes through them to find what is inside.
	bsp.Build(list, 1, kaAASBuild::ExpandedChopAllowed, kaAASBuild::ExpandedMergeAllowed);
	bsp.Portalize();
	kaList<kaStr> classes;
	classes.Append("info_player_start");
	ASSERT_TRUE(bsp.RemoveOutside(&map, 1, classes));

	// the platform's top, moved out by the box, lies at z 32 and its edge at x 176
	const kaVec3 overPlatform(100, 160, 100), overPit(240, 160, 100);
	kaBrushBSPNode *platform = LeafAt(bsp, overPlatform);
	kaBrushBSPNode *pit = LeafAt(bsp, overPit);
	ASSERT_NE(platform, pit);
	// The plane is z = 32, so child 0 is the part above it, level with the space over the
	// platform.
	ASSERT_TRUE(pit->Split(kaPlane(0, 0, 1, -32), -1));
	kaBrushBSPPortal *between = nullptr;
	for (kaBrushBSPPortal *p = platform->GetPortals(); p; p = p->NextOn(platform)) {
		// The portal wanted is the one whose other side is the upper part just made.
		if (p->Other(platform) == pit->GetChild(0)) {
			between = p;
		}
	}
	ASSERT_NE(between, nullptr);
	// The comparison gives the platform's side of the portal: 1 when it is the portal's second
	// node, otherwise 0.
	ASSERT_TRUE(bsp.TryMergeLeafNodes(between, between->GetNode(1) == platform));
	// The state the test needs: both points in a single leaf, which has floor under one part and a
	// gap under the other.
	ASSERT_EQ(LeafAt(bsp, overPlatform), LeafAt(bsp, overPit));

	builder.GravitationalSubdivision(bsp);
	EXPECT_EQ(builder.NumGravSubdivisions(), 1);
	// Looked up afresh, as the merge and the subdivision have replaced the leaves that platform
	// and pit pointed to.
	kaBrushBSPNode *floor = LeafAt(bsp, overPlatform), *gap = LeafAt(bsp, overPit);
	ASSERT_NE(floor, gap);
	EXPECT_EQ(floor->GetFlags() & (AREA_FLOOR | AREA_GAP), AREA_FLOOR);
	EXPECT_EQ(gap->GetFlags() & (AREA_FLOOR | AREA_GAP), AREA_GAP);
	const kaBrushBSPNode *split = floor->GetParent();
	// Sharing a parent shows that one cut parted the two, and that parent holds its plane.
	ASSERT_EQ(split, gap->GetParent());
	// The plane may face either way, so normal and distance are compared without their sign; both
	// forms are the plane x = 176.
	EXPECT_EQ(std::fabs(split->GetPlane().Normal().x), 1.0f);
	EXPECT_FLOAT_EQ(std::fabs(split->GetPlane().Distance(kaVec3(0, 0, 0))), 176.0f);
	EXPECT_NE(services.common.printed.find("[Gravitational Subdivision]\n\r     1 subdivisions\n"), std::string::npos);

	// the floor and the gap beside it stay two leaves: the gap's own gap opens
	// into the pit below, not onto the floor
	builder.MergeLeafNodes(bsp);
	// Merging must not undo the cut: the points still lie in different leaves, and the one on the
	// platform has kept its floor flag without gaining the gap's.
	EXPECT_NE(LeafAt(bsp, overPlatform), LeafAt(bsp, overPit));
	EXPECT_EQ(LeafAt(bsp, overPlatform)->GetFlags() & (AREA_FLOOR | AREA_GAP), AREA_FLOOR);
}

}  // namespace
