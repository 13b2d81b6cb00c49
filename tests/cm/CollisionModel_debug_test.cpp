// The collision model showing itself: contents names both ways, the drawing
// of models as debug arrows and polygons under the cm_ variables, and the
// printed trace benchmark.
#include "cm/CollisionFixture.h"

#include "kalib/CmdArgs.h"
#include "kalib/Color.h"
#include "kalib/services/CVarSystem.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "support/HostSession.h"

using namespace cm_test;

namespace {

// Keeps the debug arrows and polygons drawn into it.
class RecordingWorld : public kaRenderWorldLocal {
public:
	struct Arrow {
		kaVec4 color;
		kaVec3 start, end;
	};
	void DebugArrow(const kaVec4 &color, const kaVec3 &start, const kaVec3 &end, int size, const int lifetime) override {
		EXPECT_EQ(size, 1);
		EXPECT_EQ(lifetime, 0);
		arrows.push_back({color, start, end});
	}
	void DebugPolygon(const kaVec4 &color, const kaWinding &winding, const int lifeTime, const bool depthTest) override {
		EXPECT_EQ(lifeTime, 0);
		EXPECT_FALSE(depthTest);
		polygons.push_back({color, std::vector<kaVec3>()});
		for (int i = 0; i < winding.GetNumPoints(); i++) {
			polygons.back().second.push_back(winding[i].ToVec3());
		}
	}
	int Count(const kaVec4 &color) const {
		int n = 0;
		for (const Arrow &a : arrows) {
			n += a.color == color;
		}
		return n;
	}
	void Clear() {
		arrows.clear();
		polygons.clear();
	}
	std::vector<Arrow> arrows;
	std::vector<std::pair<kaVec4, std::vector<kaVec3>>> polygons;
};

// The manager with an empty map, over the real console-variable system.
class DebugTest : public ::testing::Test {
protected:
	void SetUp() override {
		static const bool ready = (kaMath::Init(), kaDict::Init(), true);
		(void)ready;
		declManager = &decls;
		oldFiles = fileSystem;
		fileSystem = &rs.services.files;
		kaMapFile map;
		cm.LoadMap(&map);
		rs.TakePrinted();
	}
	void TearDown() override {
		cm.FreeMap();
		fileSystem = oldFiles;
	}
	void Set(const char *name, const char *value) { cvarSystem->Find(name)->SetString(value); }

	// Two floor triangles sharing an edge, and a water triangle 150 units off
	// on every axis.
	cmHandle_t Scene() {
		ModelBuilder b("scene");
		b.AddPolygon({kaVec3(-32, -32, 0), kaVec3(32, -32, 0), kaVec3(32, 32, 0)});
		b.AddPolygon({kaVec3(-32, -32, 0), kaVec3(32, 32, 0), kaVec3(-32, 32, 0)});
		b.AddPolygon({kaVec3(150, 150, 150), kaVec3(170, 150, 150), kaVec3(170, 170, 150)}, CONTENTS_WATER);
		return b.Add(cm);
	}

	tavro_test::RendererServices rs;
	CollisionDecls decls;
	kaCollisionModelManagerLocal &cm = collisionModelManagerLocal;
	RecordingWorld world;
	kaFileSystem *oldFiles = nullptr;
};

// A session whose game draws into the recording world.
class WorldSession : public HostSession {
public:
	kaRenderWorld *RenderWorld() override { return world; }
	kaRenderWorld *world = nullptr;
};

std::vector<std::string> completions;
void Collect(const char *s) {
	completions.push_back(s);
}

}  // namespace

TEST_F(DebugTest, ContentsConvertToNamesAndBack) {
	EXPECT_STREQ(cm.StringFromContents(-1), "solid,opaque,water,playerclip,monsterclip,moveableclip,ikclip,blood,body,"
											"corpse,trigger,aas_solid,aas_obstacle,flashlight_trigger");
	EXPECT_STREQ(cm.StringFromContents(0x200 | 0x800), "");
	EXPECT_STREQ(cm.StringFromContents(CONTENTS_WATER | CONTENTS_SOLID | CONTENTS_AREAPORTAL), "solid,water");
	struct Case {
		const char *text;
		int contents;
	};
	const Case cases[] = {
		{"SOLID , Water", CONTENTS_SOLID | CONTENTS_WATER},
		{"none", 0},
		{"solid,foo", CONTENTS_SOLID},
		{"", 0},
		{"body,corpse,flashlight_trigger", CONTENTS_BODY | CONTENTS_CORPSE | CONTENTS_FLASHLIGHT_TRIGGER},
		{"\"water", 0},  // text the lexer cannot read adds nothing, and stops nothing
		{"0x, trigger", CONTENTS_TRIGGER},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(cm.ContentsFromString(c.text), c.contents) << c.text;
	}
	EXPECT_TRUE(rs.services.common.warnings.empty());
}

TEST_F(DebugTest, TheDrawMaskTakesContentsNames) {
	kaCVar *mask = cvarSystem->Find("cm_drawMask");
	ASSERT_NE(mask, nullptr);
	EXPECT_STREQ(mask->GetDescription(), "collision mask");
	EXPECT_NE(mask->GetFlags() & CVAR_GAME, 0);
	completions.clear();
	mask->GetValueCompletion()(kaCmdArgs("cm_drawMask ", true), Collect);
	ASSERT_EQ(completions.size(), 15u);
	EXPECT_EQ(completions[0], "cm_drawMask none");
	EXPECT_EQ(completions[14], "cm_drawMask flashlight_trigger");
	mask->SetString("water");
	EXPECT_EQ(mask->GetInteger(), 3);
	mask->SetString("none");
	struct Var {
		const char *name, *value;
		int type;
	};
	const Var vars[] = {{"cm_drawColor", "1 0 0 .5", 0}, {"cm_drawFilled", "0", CVAR_BOOL},
		{"cm_drawInternal", "1", CVAR_BOOL}, {"cm_testTimes", "1000", CVAR_INTEGER},
		{"cm_testBox", "-16 -16 0 16 16 64", 0}, {"cm_testLength", "1024", CVAR_FLOAT},
		{"cm_debugCollision", "0", CVAR_BOOL}};
	for (const Var &v : vars) {
		const kaCVar *cvar = cvarSystem->Find(v.name);
		ASSERT_NE(cvar, nullptr) << v.name;
		EXPECT_STREQ(cvar->GetString(), v.value) << v.name;
		EXPECT_EQ(cvar->GetFlags() & (CVAR_BOOL | CVAR_INTEGER | CVAR_FLOAT | CVAR_GAME), v.type | CVAR_GAME) << v.name;
	}
}

TEST_F(DebugTest, ModelsDrawTheirEdgesOnceByMaskAndDistance) {
	const cmHandle_t h = Scene();
	const kaVec4 red(1, 0, 0, 0.5f);
	struct Case {
		const char *mask;
		float radius;
		int arrows;
	};
	const Case cases[] = {
		{"none", 0.0f, 8},     // 5 edges of the floor, the shared one once, and the water's 3
		{"water", 0.0f, 3},
		{"solid", 0.0f, 5},
		{"none", 100.0f, 5},   // the water lies 150 units off
		{"none", 200.0f, 8},
		{"playerclip", 0.0f, 0},
	};
	for (const Case &c : cases) {
		Set("cm_drawMask", c.mask);
		world.Clear();
		cm.DrawModel(&world, h, vec3_origin, mat3_identity, vec3_origin, c.radius);
		EXPECT_EQ(int(world.arrows.size()), c.arrows) << c.mask << " " << c.radius;
		EXPECT_EQ(world.Count(red), c.arrows) << c.mask;
	}
	Set("cm_drawMask", "none");

	// handles that name no model draw nothing; without a world nothing is drawn
	world.Clear();
	for (const cmHandle_t bad : {-1, h + 1, CM_MAX_MODELS + 1}) {
		cm.DrawModel(&world, bad, vec3_origin, mat3_identity, vec3_origin, 0.0f);
	}
	cm.DrawModel(nullptr, h, vec3_origin, mat3_identity, vec3_origin, 0.0f);
	cm.DrawModel(h, vec3_origin, mat3_identity, vec3_origin, 0.0f);
	EXPECT_TRUE(world.arrows.empty());
}

TEST_F(DebugTest, EdgesAndPolygonsDrawAsTheVariablesSay) {
	const cmHandle_t h = Scene();
	cm_model_t *m = cm.models[h];
	// the shared floor edge internal, one water edge used by three polygons
	for (int i = 1; i < m->numEdges; i++) {
		if (m->edges[i].numUsers == 2) m->edges[i].internal = 1;
	}
	const cm_polygon_t *water = nullptr;
	for (const cm_polygon_t *p : Polygons(m)) {
		if (p->contents == CONTENTS_WATER) water = p;
	}
	ASSERT_NE(water, nullptr);
	m->edges[CM_EdgeIndex(water->edges[0])].numUsers = 3;

	cm.DrawModel(&world, h, vec3_origin, mat3_identity, vec3_origin, 0.0f);
	EXPECT_EQ(world.Count(colorGreen), 1);
	EXPECT_EQ(world.Count(colorBlue), 1);
	EXPECT_EQ(world.Count(kaVec4(1, 0, 0, 0.5f)), 6);
	Set("cm_drawInternal", "0");
	Set("cm_drawColor", "0.5 0.5 0 1");
	world.Clear();
	cm.DrawModel(&world, h, vec3_origin, mat3_identity, vec3_origin, 0.0f);
	EXPECT_EQ(world.Count(colorGreen), 0);
	EXPECT_EQ(world.Count(kaVec4(0.5f, 0.5f, 0, 1)), 6);
	Set("cm_drawInternal", "1");

	// normals: one magenta arrow of length 5 per polygon and one cyan per edge
	Set("cm_drawNormals", "1");
	world.Clear();
	cm.DrawModel(&world, h, vec3_origin, mat3_identity, vec3_origin, 0.0f);
	EXPECT_EQ(world.Count(colorMagenta), 3);
	EXPECT_EQ(world.Count(colorCyan), 8);
	for (const RecordingWorld::Arrow &a : world.arrows) {
		if (a.color == colorMagenta) {
			EXPECT_NEAR((a.end - a.start).Length(), 5.0f, 1e-4f);
			EXPECT_NEAR(a.end.z - a.start.z, 5.0f, 1e-4f);
		}
	}
	Set("cm_drawNormals", "0");

	// filled, and placed: the winding in the world, its corners from the last
	// edge back to the first
	Set("cm_drawFilled", "1");
	Set("cm_drawMask", "water");
	world.Clear();
	const kaMat3 turn = kaAngles(0.0f, 90.0f, 0.0f).ToMat3();
	cm.DrawModel(&world, h, kaVec3(1000, 0, 0), turn, vec3_origin, 0.0f);
	ASSERT_EQ(world.polygons.size(), 1u);
	EXPECT_TRUE(world.arrows.empty());
	const std::vector<kaVec3> &corners = world.polygons[0].second;
	ASSERT_EQ(corners.size(), 3u);
	EXPECT_EQ(world.polygons[0].first, kaVec4(0.5f, 0.5f, 0, 1));
	const int last = water->edges[2];
	const kaVec3 &first = m->vertices[m->edges[CM_EdgeIndex(last)].vertexNums[last < 0]].point;
	EXPECT_TRUE(corners[0].Compare(first * turn + kaVec3(1000, 0, 0), 1e-3f)) << corners[0].ToString();
	Set("cm_drawFilled", "0");
	Set("cm_drawMask", "none");

	// a viewer below everything sees only backs: all culled; from above the
	// floor the water, higher up, still shows its back
	Set("cm_backFaceCull", "1");
	world.Clear();
	cm.DrawModel(&world, h, vec3_origin, mat3_identity, kaVec3(0, 0, -50), 0.0f);
	EXPECT_EQ(int(world.arrows.size()), 0);
	world.Clear();
	cm.DrawModel(&world, h, vec3_origin, mat3_identity, kaVec3(0, 0, 50), 0.0f);
	EXPECT_EQ(int(world.arrows.size()), 5);
	Set("cm_backFaceCull", "0");
	Set("cm_drawColor", "1 0 0 .5");
}

TEST_F(DebugTest, TheTraceBenchmarkPrintsItsTimings) {
	ModelBuilder b("room");
	b.AddBox(Cube(512), CONTENTS_SOLID, false);
	b.Add(cm);
	cm.DebugOutput(vec3_origin);
	EXPECT_EQ(rs.TakePrinted(), "");  // off until asked for

	Set("cm_testCollision", "1");
	Set("cm_testTimes", "20000");
	Set("cm_testReset", "1");
	cm.DebugOutput(kaVec3(1, 2, 3));
	EXPECT_EQ(rs.TakePrinted(), " 20K translations:    0 milliseconds, (min = 0, max = 0, av = 0.0)\n"
								" 20K rotation:    0 milliseconds, (min = 0, max = 0, av = 0.0)\n");
	EXPECT_STREQ(cvarSystem->Find("cm_testOrigin")->GetString(), "1.00 2.00 3.00");
	EXPECT_FALSE(cvarSystem->Find("cm_testReset")->GetBool());

	// the count from the console is held to what the benchmark can hold
	Set("cm_testTimes", "2000000000");
	Set("cm_testRotation", "0");
	cm.DebugOutput(vec3_origin);
	EXPECT_EQ(rs.TakePrinted(), "100K translations:    0 milliseconds, (min = 0, max = 0, av = 0.0)\n");
	Set("cm_testTimes", "-5");
	Set("cm_testWalk", "0");
	cm.DebugOutput(kaVec3(99, 99, 99));
	EXPECT_EQ(rs.TakePrinted(), "   0 translations:    0 milliseconds, (min = 0, max = 0, av = 0.0)\n");
	EXPECT_STREQ(cvarSystem->Find("cm_testOrigin")->GetString(), "0.00 0.00 0.00");
}

TEST_F(DebugTest, WithoutAWorldGivenTheGamesRenderWorldIsDrawnInto) {
	const cmHandle_t h = Scene();
	WorldSession game;
	game.world = &world;
	kaSession *oldSession = session;
	session = &game;

	cm.DrawModel(h, vec3_origin, mat3_identity, vec3_origin, 0.0f);
	EXPECT_EQ(world.arrows.size(), 8u) << "every edge once";

	// a translation too long to trace shows itself as a red arrow
	world.Clear();
	const kaTraceModel box = BoxTrm(kaBounds(kaVec3(-8, -8, -8), kaVec3(8, 8, 8)));
	const kaVec3 start(0, 0, 100), end(5000, 0, 100);
	trace_t tr;
	cm.Translation(&tr, start, end, &box, mat3_identity, -1, h, vec3_origin, mat3_identity);
	EXPECT_EQ(tr.fraction, 0.0f);
	ASSERT_EQ(world.arrows.size(), 1u);
	EXPECT_EQ(world.arrows[0].color, colorRed);
	EXPECT_EQ(world.arrows[0].start, start);
	EXPECT_EQ(world.arrows[0].end, end);
	rs.TakePrinted();

	// without a game render world there is nowhere to draw
	world.Clear();
	game.world = nullptr;
	cm.DrawModel(h, vec3_origin, mat3_identity, vec3_origin, 0.0f);
	cm.Translation(&tr, start, end, &box, mat3_identity, -1, h, vec3_origin, mat3_identity);
	EXPECT_TRUE(world.arrows.empty());
	session = oldSession;
	rs.TakePrinted();
}
