// The room tool: plans become a map source file and a world-geometry file
// that the project's own lexer reads back by the world-geometry grammar.
// The map and the geometry agree (faces on brush sides, texture coordinates
// from the sides' texture vectors), faces face into their rooms, portals into
// their first area, the area tree finds every room and opening half and puts
// the walls and the outside in solid space, and the brushes seal the rooms.
// Bad plans are refused with their file and line.
#include "tools/mkroom/RoomWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kalib/Lexer.h"
#include "kalib/MapFile.h"
#include "kalib/geometry/Winding.h"
#include "support/TempDir.h"
#include "support/TestServices.h"
#include "tools/ToolRun.h"

namespace {

// ------------------------------------------------ the world-geometry file read back

struct ProcVert {
	kaVec3 xyz;
	float s, t;
	kaVec3 normal;
};

struct ProcSurface {
	std::string material;
	std::vector<ProcVert> verts;
	std::vector<int> indexes;
};

struct ProcModel {
	std::string name;
	std::vector<ProcSurface> surfaces;
};

struct ProcPortal {
	int area1, area2;
	std::vector<kaVec3> points;
};

struct ProcNode {
	kaPlane plane;
	int children[2];
};

struct ProcFile {
	std::vector<ProcModel> models;
	int numAreas = -1;
	std::vector<ProcPortal> portals;
	std::vector<ProcNode> nodes;

	const ProcModel *Model(const std::string &name) const {
		for (const ProcModel &m : models) {
			if (m.name == name) return &m;
		}
		return nullptr;
	}
	// The area of a point by the nodes, as the renderer walks them.
	int PointInArea(const kaVec3 &p) const {
		int n = 0;
		for (;;) {
			const ProcNode &node = nodes[size_t(n)];
			n = node.children[node.plane.Distance(p) > 0.0f ? 0 : 1];
			if (n == 0) return -1;
			if (n < 0) return -1 - n;
		}
	}
};

// The file as the renderer's loader reads it: the lexer with its flags, the
// sections in any order; any error is the lexer's drop error.
ProcFile ReadProc(const std::string &text) {
	kaLexer src(LEXER_NO_STRING_CONCAT | LEXER_NO_DOLLAR_DIRECTIVES);
	src.LoadMemory(text.data(), int(text.size()), "maps/test.proc");
	ProcFile proc;
	kaToken token;
	EXPECT_TRUE(src.ReadToken(&token));
	EXPECT_EQ(token.Icmp("mapProcFile003"), 0);
	while (src.ReadToken(&token)) {
		if (token == "model") {
			src.ExpectTokenString("{");
			ProcModel model;
			src.ExpectAnyToken(&token);
			model.name = token.c_str();
			const int numSurfaces = src.ParseInt();
			for (int i = 0; i < numSurfaces; i++) {
				ProcSurface s;
				src.ExpectTokenString("{");
				src.ExpectAnyToken(&token);
				s.material = token.c_str();
				const int numVerts = src.ParseInt(), numIndexes = src.ParseInt();
				for (int v = 0; v < numVerts; v++) {
					float f[8];
					src.Parse1DMatrix(8, f);
					s.verts.push_back({kaVec3(f[0], f[1], f[2]), f[3], f[4], kaVec3(f[5], f[6], f[7])});
				}
				for (int x = 0; x < numIndexes; x++) s.indexes.push_back(src.ParseInt());
				src.ExpectTokenString("}");
				model.surfaces.push_back(s);
			}
			src.ExpectTokenString("}");
			proc.models.push_back(model);
		} else if (token == "interAreaPortals") {
			src.ExpectTokenString("{");
			proc.numAreas = src.ParseInt();
			const int numPortals = src.ParseInt();
			for (int i = 0; i < numPortals; i++) {
				ProcPortal p;
				const int numPoints = src.ParseInt();
				p.area1 = src.ParseInt();
				p.area2 = src.ParseInt();
				for (int k = 0; k < numPoints; k++) {
					kaVec3 v;
					src.Parse1DMatrix(3, v.ToFloatPtr());
					p.points.push_back(v);
				}
				proc.portals.push_back(p);
			}
			src.ExpectTokenString("}");
		} else if (token == "nodes") {
			src.ExpectTokenString("{");
			const int numNodes = src.ParseInt();
			for (int i = 0; i < numNodes; i++) {
				ProcNode n;
				src.Parse1DMatrix(4, n.plane.ToFloatPtr());
				n.children[0] = src.ParseInt();
				n.children[1] = src.ParseInt();
				proc.nodes.push_back(n);
			}
			src.ExpectTokenString("}");
		} else {
			ADD_FAILURE() << "unknown section " << token.c_str();
			break;
		}
	}
	return proc;
}

// ------------------------------------------------------------------ fixture

class RoomTool : public ServicesTest {
protected:
	void SetUp() override {
		kaDict::Init();
		kaMath::Init();
	}
	void TearDown() override {
		map.reset();  // its dictionaries go before the dictionaries' pools
		kaDict::Shutdown();
	}

	// Makes both files from the plan and reads them back.
	void Make(const std::string &text) {
		plan = ParseRoomSource(text, "maps/test.room");
		world = BuildRoomWorld(plan);
		proc = ReadProc(WriteProcText(world));
		kaMapFile written;
		FillMapFile(written, plan, world);
		ASSERT_TRUE(written.Write("maps/test.map", "map", true));
		map = std::make_unique<kaMapFile>();
		ASSERT_TRUE(map->Parse("maps/test.map"));
		EXPECT_EQ(map->GetGeometryCRC(), written.GetGeometryCRC());
	}

	// A triangle's face normal as the renderer derives it.
	static kaVec3 FaceNormal(const ProcVert &a, const ProcVert &b, const ProcVert &c) {
		kaVec3 n = (c.xyz - a.xyz).Cross(b.xyz - a.xyz);
		n.Normalize();
		return n;
	}

	// Every triangle of the model faces the way its vertex normals say, and
	// every vertex's texture coordinates are those of a map brush side it
	// lies on. An area's faces have open space of their area in front and a
	// world brush behind; an entity's faces point out of its box.
	void ExpectFacesAgreeWithTheMap(const ProcModel &model, int area, const kaRoomBox *box = nullptr) {
		for (const ProcSurface &s : model.surfaces) {
			ASSERT_EQ(s.indexes.size() % 6, 0u);
			ASSERT_EQ(s.verts.size() * 6, s.indexes.size() * 4) << "four corners and two triangles a quad";
			for (size_t i = 0; i < s.indexes.size(); i += 3) {
				SCOPED_TRACE(model.name + " " + s.material + " triangle " + std::to_string(i / 3));
				const ProcVert &a = s.verts[size_t(s.indexes[i])], &b = s.verts[size_t(s.indexes[i + 1])],
							   &c = s.verts[size_t(s.indexes[i + 2])];
				const kaVec3 n = FaceNormal(a, b, c);
				EXPECT_TRUE(n.Compare(a.normal, 1e-5f));
				const kaVec3 middle = (a.xyz + b.xyz + c.xyz) * (1.0f / 3.0f);
				if (box) {
					EXPECT_LT(n * ((box->mins + box->maxs) * 0.5f - middle), 0.0f);
					continue;
				}
				EXPECT_EQ(proc.PointInArea(middle + n * 2.0f), area);
				EXPECT_FALSE(InBrush(middle + n * 2.0f));
				EXPECT_TRUE(InBrush(middle - n * 2.0f));
			}
			for (const ProcVert &v : s.verts) ExpectOnABrushSide(v, s.material);
		}
	}

	void ExpectOnABrushSide(const ProcVert &v, const std::string &material) {
		for (int e = 0; e < map->GetNumEntities(); e++) {
			const kaMapEntity *ent = map->GetEntity(e);
			for (int p = 0; p < ent->GetNumPrimitives(); p++) {
				const kaMapBrush *brush = static_cast<const kaMapBrush *>(ent->GetPrimitive(p));
				for (int k = 0; k < brush->GetNumSides(); k++) {
					const kaMapBrushSide *side = brush->GetSide(k);
					if (!side->GetPlane().Normal().Compare(v.normal, 1e-5f) ||
						fabsf(side->GetPlane().Distance(v.xyz)) > 1e-3f || material != side->GetMaterial()) {
						continue;
					}
					kaVec4 tex[2];
					side->GetTextureVectors(tex);
					EXPECT_NEAR(tex[0].ToVec3() * v.xyz + tex[0].w, v.s, 1e-3f);
					EXPECT_NEAR(tex[1].ToVec3() * v.xyz + tex[1].w, v.t, 1e-3f);
					return;
				}
			}
		}
		ADD_FAILURE() << "vertex ( " << v.xyz.x << " " << v.xyz.y << " " << v.xyz.z << " ) of " << material
					  << " lies on no brush side of its material and normal";
	}

	// The area of faces of a model facing along the axis direction.
	static float FaceArea(const ProcModel &model, const kaVec3 &normal) {
		float area = 0.0f;
		for (const ProcSurface &s : model.surfaces) {
			for (size_t i = 0; i < s.indexes.size(); i += 3) {
				const ProcVert &a = s.verts[size_t(s.indexes[i])], &b = s.verts[size_t(s.indexes[i + 1])],
							   &c = s.verts[size_t(s.indexes[i + 2])];
				if (a.normal.Compare(normal, 1e-5f)) area += 0.5f * (c.xyz - a.xyz).Cross(b.xyz - a.xyz).Length();
			}
		}
		return area;
	}

	// Inside a world brush of the map (its sides' planes all have the point behind them).
	bool InBrush(const kaVec3 &p) const {
		const kaMapEntity *worldspawn = map->GetEntity(0);
		for (int i = 0; i < worldspawn->GetNumPrimitives(); i++) {
			const kaMapBrush *brush = static_cast<const kaMapBrush *>(worldspawn->GetPrimitive(i));
			bool inside = true;
			for (int k = 0; k < brush->GetNumSides() && inside; k++) {
				inside = brush->GetSide(k)->GetPlane().Distance(p) < 0.0f;
			}
			if (inside) return true;
		}
		return false;
	}

	kaRoomPlan plan;
	kaRoomWorld world;
	ProcFile proc;
	std::unique_ptr<kaMapFile> map;
};

const char BOX[] =
	"thickness 16\n"
	"room box {\n"
	"  mins ( -256 -256 0 ) maxs ( 256 256 256 )\n"
	"  walls \"textures/test/wall\" floor \"textures/test/floor\"\n"
	"}\n"
	"entity info_player_start { \"origin\" \"0 0 1\" \"angle\" \"90\" }\n";

// A hall and a side room joined through a 64 x 96 doorway in a 16-unit wall,
// a door in the doorway, a pillar from floor to ceiling, and a light.
const char TWO_ROOMS[] =
	"thickness 16\n"
	"texturescale 64\n"
	"worldspawn { \"gravity\" \"800\" }\n"
	"room hall { mins ( -256 -256 0 ) maxs ( 256 256 256 ) walls \"t/wall\" floor \"t/floor\" ceiling \"t/roof\" }\n"
	"room side { mins ( 272 -128 0 ) maxs ( 528 128 128 ) walls \"t/side\" }\n"
	"opening side hall { mins ( 256 -32 0 ) maxs ( 272 32 96 ) material \"t/jamb\" }\n"
	"solid { mins ( -32 -32 0 ) maxs ( 32 32 256 ) material \"t/pillar\" }\n"
	"brush func_door { mins ( 262 -32 0 ) maxs ( 266 32 96 ) material \"t/door\" \"speed\" \"100\" }\n"
	"entity light { \"origin\" \"400 0 64\" \"light_radius\" \"200 200 200\" }\n"
	"entity info_player_start { \"origin\" \"-128 0 1\" }\n";

TEST_F(RoomTool, TheBoxRoomReadsBackAsOneClosedArea) {
	Make(BOX);
	ASSERT_EQ(proc.models.size(), 1u);
	const ProcModel &area = proc.models[0];
	EXPECT_EQ(area.name, "_area0");
	ASSERT_EQ(area.surfaces.size(), 2u);
	EXPECT_EQ(area.surfaces[0].material, "textures/test/wall");
	EXPECT_EQ(area.surfaces[0].verts.size(), 5u * 4) << "four walls and the ceiling";
	EXPECT_EQ(area.surfaces[1].material, "textures/test/floor");
	EXPECT_EQ(area.surfaces[1].verts.size(), 4u);
	ExpectFacesAgreeWithTheMap(area, 0);
	// the floor's texture repeats every 128 units
	EXPECT_FLOAT_EQ(FaceArea(area, kaVec3(0, 0, 1)), 512.0f * 512.0f);
	for (const ProcVert &v : area.surfaces[1].verts) {
		EXPECT_FLOAT_EQ(std::fabs(v.s), 2.0f);
		EXPECT_FLOAT_EQ(std::fabs(v.t), 2.0f);
	}
	EXPECT_EQ(proc.numAreas, 1);
	EXPECT_TRUE(proc.portals.empty());

	EXPECT_EQ(proc.PointInArea(kaVec3(0, 0, 128)), 0);
	EXPECT_EQ(proc.PointInArea(kaVec3(255, -255, 1)), 0);
	for (const kaVec3 &p : {kaVec3(264, 0, 128), kaVec3(0, -300, 128), kaVec3(0, 0, -8), kaVec3(0, 0, 1000),
			 kaVec3(-1e6f, 0, 0)}) {
		EXPECT_EQ(proc.PointInArea(p), -1) << p.x << " " << p.y << " " << p.z;
	}

	ASSERT_EQ(map->GetNumEntities(), 2);
	EXPECT_STREQ(map->GetEntity(0)->keyValues.GetString("classname"), "worldspawn");
	EXPECT_EQ(map->GetEntity(0)->GetNumPrimitives(), 6) << "six wall brushes";
	EXPECT_STREQ(map->GetEntity(1)->keyValues.GetString("classname"), "info_player_start");
	EXPECT_STREQ(map->GetEntity(1)->keyValues.GetString("origin"), "0 0 1");
	EXPECT_STREQ(map->GetEntity(1)->keyValues.GetString("angle"), "90");
	const unsigned crc = map->GetGeometryCRC();
	EXPECT_NE(crc, 0u);
	// a room with another wall is another map
	std::string moved = BOX;
	moved.replace(moved.find("-256 -256 0"), 11, "-200 -256 0");
	Make(moved);
	EXPECT_NE(map->GetGeometryCRC(), crc);
	EXPECT_EQ(proc.PointInArea(kaVec3(-230, 0, 128)), -1);
}

TEST_F(RoomTool, TwoRoomsMeetAtThePortalOfTheirOpening) {
	Make(TWO_ROOMS);
	EXPECT_EQ(proc.numAreas, 2);
	ASSERT_NE(proc.Model("_area0"), nullptr);
	ASSERT_NE(proc.Model("_area1"), nullptr);
	ExpectFacesAgreeWithTheMap(*proc.Model("_area0"), 0);
	ExpectFacesAgreeWithTheMap(*proc.Model("_area1"), 1);

	// the portal: in the wall's middle, over the doorway, facing into its first area (side)
	ASSERT_EQ(proc.portals.size(), 1u);
	const ProcPortal &portal = proc.portals[0];
	EXPECT_EQ(portal.area1, 1);
	EXPECT_EQ(portal.area2, 0);
	ASSERT_EQ(portal.points.size(), 4u);
	kaWinding w;
	for (const kaVec3 &p : portal.points) {
		EXPECT_FLOAT_EQ(p.x, 264.0f);
		EXPECT_TRUE(fabsf(p.y) == 32.0f && (p.z == 0.0f || p.z == 96.0f));
		w.AddPoint(p);
	}
	kaPlane plane;
	w.GetPlane(plane);
	EXPECT_GT(plane.Distance(kaVec3(400, 0, 64)), 0.0f) << "the side room is in front";
	EXPECT_LT(plane.Distance(kaVec3(0, 0, 64)), 0.0f);
	EXPECT_FLOAT_EQ(w.GetArea(), 64.0f * 96.0f);

	const struct {
		kaVec3 p;
		int area;
	} points[] = {
		{kaVec3(-128, 0, 64), 0}, {kaVec3(400, 0, 64), 1}, {kaVec3(260, 0, 48), 0}, {kaVec3(268, 0, 48), 1},
		{kaVec3(264, 0, 100), -1}, {kaVec3(264, 100, 48), -1}, {kaVec3(400, 0, 200), -1},
		{kaVec3(0, 0, 128), 0},  // inside the pillar: the tree knows areas, not solids
		{kaVec3(600, 0, 64), -1}, {kaVec3(400, -200, 64), -1},
	};
	for (const auto &c : points) {
		EXPECT_EQ(proc.PointInArea(c.p), c.area) << c.p.x << " " << c.p.y << " " << c.p.z;
		EXPECT_EQ(world.PointInArea(c.p), c.area) << c.p.x << " " << c.p.y << " " << c.p.z;
	}

	// the hall's +x wall keeps its area less the doorway; the doorway's sides
	// are split in the middle of the wall between the two areas
	const ProcModel &hall = *proc.Model("_area0"), &side = *proc.Model("_area1");
	EXPECT_FLOAT_EQ(FaceArea(hall, kaVec3(-1, 0, 0)), 512.0f * 256 - 64 * 96 + 64 * 256 /* pillar */);
	EXPECT_FLOAT_EQ(FaceArea(side, kaVec3(1, 0, 0)), 256.0f * 128 - 64 * 96);
	EXPECT_FLOAT_EQ(FaceArea(hall, kaVec3(0, 1, 0)), 512.0f * 256 + 8 * 96 + 64 * 256);
	EXPECT_FLOAT_EQ(FaceArea(side, kaVec3(0, -1, 0)), 256.0f * 128 + 8 * 96);
	EXPECT_FLOAT_EQ(FaceArea(hall, kaVec3(0, 0, 1)), 512.0f * 512 + 8 * 64) << "the doorway's floor half";
	EXPECT_FLOAT_EQ(FaceArea(hall, kaVec3(0, 0, -1)), 512.0f * 512 + 8 * 64) << "and its lintel half";
	int pillarQuads = 0;
	for (const ProcSurface &s : hall.surfaces) pillarQuads += s.material == "t/pillar" ? int(s.verts.size()) / 4 : 0;
	EXPECT_EQ(pillarQuads, 4) << "the pillar's top and bottom stand against the ceiling and floor";

	// the door is a model of its own, named after the entity
	const ProcModel *door = proc.Model("func_door_1");
	ASSERT_NE(door, nullptr);
	ASSERT_EQ(door->surfaces.size(), 1u);
	EXPECT_EQ(door->surfaces[0].verts.size(), 24u);
	ExpectFacesAgreeWithTheMap(*door, -1, &plan.entities[0].box);
	ASSERT_EQ(map->GetNumEntities(), 4);
	const kaDict &doorKeys = map->GetEntity(1)->keyValues;
	EXPECT_STREQ(doorKeys.GetString("classname"), "func_door");
	EXPECT_STREQ(doorKeys.GetString("name"), "func_door_1");
	EXPECT_STREQ(doorKeys.GetString("model"), "func_door_1");
	EXPECT_STREQ(doorKeys.GetString("speed"), "100");
	EXPECT_EQ(map->GetEntity(1)->GetNumPrimitives(), 1);
	EXPECT_STREQ(map->GetEntity(0)->keyValues.GetString("gravity"), "800");

	// sealed: every point a half wall outside a room is in a brush, unless it
	// is in the doorway (sampled off the planes the plan's numbers fall on)
	for (const kaRoomDef &room : plan.rooms) {
		for (int k = 0; k < 3; k++) {
			const int u = (k + 1) % 3, v = (k + 2) % 3;
			for (const float side : {room.box.mins[k] - 8, room.box.maxs[k] + 8}) {
				for (float a = room.box.mins[u] - 6; a <= room.box.maxs[u] + 6; a += 4) {
					for (float b = room.box.mins[v] - 6; b <= room.box.maxs[v] + 6; b += 4) {
						kaVec3 p;
						p[k] = side;
						p[u] = a;
						p[v] = b;
						const bool doorway = p.x > 256 && p.x < 272 && fabsf(p.y) < 32 && p.z > 0 && p.z < 96;
						EXPECT_EQ(InBrush(p), !doorway) << room.name << ": " << p.x << " " << p.y << " " << p.z;
					}
				}
			}
		}
	}
	// and no brush reaches into open space
	for (const kaVec3 &p : {kaVec3(255, 0, 48), kaVec3(273, 0, 48), kaVec3(264, 31, 95), kaVec3(264, 0, 1)}) {
		EXPECT_FALSE(InBrush(p)) << p.x << " " << p.y << " " << p.z;
	}
}

// An opening's portal material fills it with one world brush of its own,
// for the navigation to split at; nothing of it is drawn.
TEST_F(RoomTool, AnOpeningsPortalFillsItWithABrushOfItsMaterial) {
	std::string text = TWO_ROOMS;
	const std::string jamb = "material \"t/jamb\"";
	text.replace(text.find(jamb), jamb.size(), jamb + " portal \"t/portal\"");
	Make(text.c_str());
	const kaMapEntity *worldspawn = map->GetEntity(0);
	int portals = 0;
	for (int i = 0; i < worldspawn->GetNumPrimitives(); i++) {
		const kaMapBrush *brush = static_cast<const kaMapBrush *>(worldspawn->GetPrimitive(i));
		if (strcmp(brush->GetSide(0)->GetMaterial(), "t/portal")) continue;
		portals++;
		ASSERT_EQ(brush->GetNumSides(), 6);
		for (int k = 0; k < 6; k++) {
			EXPECT_STREQ(brush->GetSide(k)->GetMaterial(), "t/portal");
			const kaPlane &plane = brush->GetSide(k)->GetPlane();
			EXPECT_LT(plane.Distance(kaVec3(264, 0, 48)), 0.0f) << "the doorway's middle is inside";
			for (const kaVec3 &corner : {kaVec3(256, -32, 0), kaVec3(272, 32, 96)}) {
				EXPECT_LE(plane.Distance(corner), 0.0f) << "its corners are on it";
			}
		}
	}
	EXPECT_EQ(portals, 1);
	EXPECT_EQ(proc.portals.size(), 1u);
	for (const ProcModel &model : proc.models) {
		for (const ProcSurface &surface : model.surfaces) EXPECT_NE(surface.material, "t/portal") << model.name;
	}
}

// A brush entity's side that names its own material is a surface of its own
// (a screen on one face of a box), in the model and in the map's brush alike.
TEST_F(RoomTool, ABrushEntitysSideTakesItsOwnMaterial) {
	Make(std::string(BOX) +
		"brush func_static { mins ( 200 -128 0 ) maxs ( 208 0 128 ) material \"t/box\" xmin \"t/screen\" "
		"\"name\" \"panel\" }\n");
	const ProcModel *panel = proc.Model("panel");
	ASSERT_NE(panel, nullptr);
	ASSERT_EQ(panel->surfaces.size(), 2u);
	EXPECT_EQ(panel->surfaces[0].material, "t/screen");
	EXPECT_EQ(panel->surfaces[0].verts.size(), 4u) << "the -x face alone";
	EXPECT_EQ(panel->surfaces[1].material, "t/box");
	EXPECT_EQ(panel->surfaces[1].verts.size(), 20u);
	for (const ProcVert &v : panel->surfaces[0].verts) {
		EXPECT_FLOAT_EQ(v.xyz.x, 200.0f);
	}
	ExpectFacesAgreeWithTheMap(*panel, -1, &plan.entities.back().box);
}

// A brush entity that turns about a point of its own gives it as its
// "origin": its model's corners are relative to that point, and the map's
// brush, read back relative to the origin as the game reads it, spans the
// same box (the map file holds it in world coordinates).
TEST_F(RoomTool, ABrushEntitysOwnOriginMakesItsModelRelativeToIt) {
	Make(std::string(BOX) +
		"brush func_rotating { mins ( 100 -16 32 ) maxs ( 132 16 96 ) material \"t/box\" \"name\" \"spinner\" "
		"\"origin\" \"116 0 64\" }\n");
	const ProcModel *spinner = proc.Model("spinner");
	ASSERT_NE(spinner, nullptr);
	kaVec3 lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
	for (const ProcSurface &s : spinner->surfaces) {
		for (const ProcVert &v : s.verts) {
			for (int k = 0; k < 3; k++) {
				lo[k] = std::min(lo[k], v.xyz[k]);
				hi[k] = std::max(hi[k], v.xyz[k]);
			}
		}
	}
	EXPECT_TRUE(lo.Compare(kaVec3(-16, -16, -32), 1e-4f)) << lo.x << " " << lo.y << " " << lo.z;
	EXPECT_TRUE(hi.Compare(kaVec3(16, 16, 32), 1e-4f)) << hi.x << " " << hi.y << " " << hi.z;
	const kaMapEntity *ent = map->GetEntity(map->GetNumEntities() - 1);
	EXPECT_STREQ(ent->keyValues.GetString("origin"), "116 0 64");
	const kaMapBrush *brush = static_cast<const kaMapBrush *>(ent->GetPrimitive(0));
	for (const kaVec3 &inside : {kaVec3(-15, -15, -31), kaVec3(15, 15, 31)}) {
		bool in = true;
		for (int k = 0; k < brush->GetNumSides(); k++) in = in && brush->GetSide(k)->GetPlane().Distance(inside) < 0.0f;
		EXPECT_TRUE(in) << "the brush about the origin";
	}
}

TEST_F(RoomTool, RefusesBadPlansWithTheirLine) {
	const std::string room = "room a { mins ( 0 0 0 ) maxs ( 100 100 100 ) walls \"w\" }\n";
	const std::string two = room + "room b { mins ( 116 0 0 ) maxs ( 200 100 100 ) walls \"w\" }\n";
	const struct {
		std::string text;
		const char *message;
	} cases[] = {
		{"", "line 1: the plan has no room"},
		{room + "rooom b {}", "line 2: unknown statement 'rooom'"},
		{"room a { mins ( 0 0 0 ) maxs ( 0 100 100 ) walls \"w\" }", "line 1: room a is empty: its x runs from 0 to 0"},
		{"room a { mins ( 0 0 0 ) walls \"w\" }", "room a needs mins and maxs"},
		{"room a { mins ( 0 0 0 ) maxs ( 1 1 1 ) }", "room a names no walls material"},
		{"room a { mins ( 0 0 0 ) mins ( 0 0 0 ) }", "'mins' is given twice"},
		{"room a { mins ( 0 0 0 ) maxs ( 1 1 1 ) walls \"w\"", "the block is not closed with '}'"},
		{"room a { mins ( 0 0 0 ) maxs ( 1 1 1 ) walls \"w\" \"k\" \"v\" }", "this block takes no key/value pairs"},
		{"room a { mins ( 0 0 0 ) maxs ( 1 1 1 ) walls \"../w\" }", "material '../w' is not a relative path"},
		{"room a { mins ( 0 0 0 ) maxs ( 99999 1 1 ) walls \"w\" }", "coordinate 99999 is outside"},
		{room + "room A { mins ( 200 0 0 ) maxs ( 300 1 1 ) walls \"w\" }", "line 2: room 'A' is defined twice"},
		{room + "thickness 8", "line 2: 'thickness' must come before the first room"},
		{room + "room b { mins ( 110 0 0 ) maxs ( 200 100 100 ) walls \"w\" }",
			"line 2: room b comes closer than a wall's thickness (16) to room a"},
		{two + "opening a c { mins ( 100 0 0 ) maxs ( 116 10 10 ) }", "line 3: no room is named 'c' before this line"},
		{two + "opening a a { }", "an opening joins two different rooms"},
		{two + "opening a b { mins ( 100 0 0 ) maxs ( 110 10 10 ) }",
			"line 3: the opening from a to b must span the wall from x 100 to x 116"},
		{two + "opening a b { mins ( 100 -10 0 ) maxs ( 116 10 10 ) }",
			"the opening's y from -10 to 10 leaves the walls of a and b"},
		{room + "room b { mins ( 116 116 0 ) maxs ( 200 200 100 ) walls \"w\" }\n"
				"opening a b { mins ( 100 100 0 ) maxs ( 116 116 10 ) }",
			"rooms a and b do not face each other across one wall"},
		{two + "opening a b { mins ( 100 0 0 ) maxs ( 116 10 10 ) }\n"
			   "opening a b { mins ( 100 20 0 ) maxs ( 116 30 10 ) }",
			"line 4: the opening comes closer than a wall's thickness to the opening of line 3"},
		{room + "solid { mins ( 50 50 0 ) maxs ( 150 60 10 ) material \"s\" }",
			"line 2: the solid lies in no single room"},
		{room + "solid { mins ( 50 50 0 ) maxs ( 60 60 10 ) }", "the solid names no material"},
		{room + "entity light { \"origin\" \"500 0 0\" }", "line 2: entity light at ( 500 0 0 ) is outside every room"},
		{room + "entity light { }", "entity light has no \"origin\""},
		{room + "entity light { \"origin\" \"1 2\" }", "\"origin\" \"1 2\" is not three numbers"},
		{room + "entity light { \"origin\" \"1 2 3 4\" }", "is not three numbers"},
		{room + "entity light { \"origin\" \"1 1 1\" \"classname\" \"x\" }", "key \"classname\" is set by the tool"},
		{room + "entity light { \"origin\" \"1 1 1\" \"Origin\" \"2 2 2\" }", "key \"Origin\" is given twice"},
		{room + "entity light { \"origin\" \"1 1 1\" mins ( 0 0 0 ) }", "unexpected 'mins' in the block"},
		{room + "brush func_door { mins ( 1 1 1 ) maxs ( 2 2 2 ) material \"d\" \"model\" \"m\" }",
			"key \"model\" is set by the tool"},
		{room + "brush func_rotating { mins ( 1 1 1 ) maxs ( 2 2 2 ) material \"d\" \"origin\" \"1 1\" }",
			"\"origin\" \"1 1\" is not three numbers"},
		{room + "brush func_door { mins ( 1 1 1 ) maxs ( 2 2 2 ) }", "brush entity func_door names no material"},
		{room + "brush func_door { mins ( 1 1 1 ) maxs ( 2 2 2 ) xmin \"s\" }", "brush entity func_door names no material"},
		{room + "entity light { \"origin\" \"1 1 1\" xmax \"s\" }", "unexpected 'xmax' in the block"},
		{room + "entity a { \"origin\" \"1 1 1\" \"name\" \"x\" }\nentity b { \"origin\" \"1 1 1\" \"name\" \"X\" }",
			"line 3: entity name \"X\" is used twice"},
		{room + "worldspawn { } worldspawn { }", "worldspawn is given twice"},
		{"thickness 0", "thickness 0 is outside 1 to 4096"},
	};
	for (const auto &c : cases) {
		ExpectRefused(
			[](const std::string &text, const char *name) { ParseRoomSource(text, name); },
			"maps/bad.room", c.text, c.message);
	}
}

TEST(RoomToolProgram, WritesTheMapAndItsGeometryOrNamesTheBadLine) {
	TempDir dir;
	dir.Write("box.room", BOX);
	mkdir((dir / "maps").c_str(), 0700);
	ToolRun run = RunCommand(std::string(MKROOM) + " " + (dir / "box.room") + " " + (dir / "maps/box"));
	ASSERT_EQ(run.status, 0) << run.output;
	EXPECT_NE(run.output.find("mkroom: 1 rooms, 0 portals, 2 entities from"), std::string::npos) << run.output;
	EXPECT_EQ(TempDir::Read(dir / "maps/box.map").substr(0, 10), "Version 2\n");
	EXPECT_EQ(TempDir::Read(dir / "maps/box.proc").substr(0, 15), "mapProcFile003\n");

	dir.Write("bad.room", std::string(BOX) + "entity light { \"origin\" \"0 0 -50\" }\n");
	run = RunCommand(std::string(MKROOM) + " " + (dir / "bad.room") + " " + (dir / "maps/bad"));
	EXPECT_EQ(run.status, 1);
	EXPECT_NE(run.output.find("mkroom: file " + (dir / "bad.room") +
				  ", line 7: entity light at ( 0 0 -50 ) is outside"),
		std::string::npos) << run.output;
	EXPECT_FALSE(TempDir::Exists(dir / "maps/bad.map"));
	EXPECT_EQ(RunCommand(std::string(MKROOM) + " " + (dir / "box.room")).status, 2);
}

}  // namespace
