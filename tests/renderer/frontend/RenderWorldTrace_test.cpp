// Traces against what a render world draws: the area tree alone, one entity's
// drawn or collision surfaces, every entity in the areas a segment touches,
// and one entity's GUI surfaces; and the debug shapes broken into lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kalib/bv/Box.h"
#include "kalib/bv/Sphere.h"
#include "kalib/geometry/Winding.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "support/WorldFixture.h"

namespace {

using tavro_test::corners_t;
using tavro_test::SurfaceModel;

// Adds two materials to the world fixture, made afresh for each test. The wall has one plain stage
// and is opaque; the glass is translucent, so ModelTrace passes through it while Trace stops at
// it. The panels built from them stand at different distances, so the position of a hit tells
// which surface answered.
class Trace : public tavro_test::WorldTest {
protected:
	void SetUp() override {
		WorldTest::SetUp();
		wall = Material("textures/wall", "{ { map textures/wall } }");
		glass = Material("textures/glass", "{ translucent { blend add map textures/glass } }");
	}
	// Fetches the named material and parses the given text into it. A parse failure is recorded
	// under the material's name, but the pointer still comes back and the test runs on.
	tavro_test::TestMaterial *Material(const char *name, const char *text) {
		tavro_test::TestMaterial *m = materials.Get(name);
		EXPECT_TRUE(m->ParseText(text)) << name;
		return m;
	}
	// Room 0 of the two rooms, 256 units on a side, is x 0 to 256; solid beyond x 512.
	void LoadRooms() {
		// Keeps the generated map up to its nodes block and puts two splitting planes in its
		// place. In a child, 0 is solid, a positive number is another node and -1 - n is area n.
		// The root splits at x = 256: behind it lies area 0 (-1), in front node 1, which splits at
		// x = 512 into area 1 (-2) behind and solid in front.
		tavro_test::procRow_t row;
		row.material = "textures/wall";
		std::string text = tavro_test::ProcRow(row);
		text = text.substr(0, text.find("nodes {")) + "nodes { 2\n( 1 0 0 -256 ) 1 -1\n( 1 0 0 -512 ) 0 -2\n}\n";
		ASSERT_TRUE(Load("two", text));
	}

	tavro_test::TestMaterial *wall = nullptr;
	tavro_test::TestMaterial *glass = nullptr;
};

TEST_F(Trace, FastWorldTraceStopsAtTheFirstSolidLeaf) {
	modelTrace_s trace;
	// Filled with junk so that the values expected below, zeros and nulls included, must have been
	// written by the trace, which has to set them even when no area tree is loaded.
	memset(static_cast<void *>(&trace), 0x7f, sizeof(trace));
	EXPECT_FALSE(world->FastWorldTrace(trace, kaVec3(0, 0, 0), kaVec3(100, 0, 0))) << "no area tree";
	EXPECT_EQ(trace.fraction, 1.0f);
	EXPECT_EQ(trace.point, kaVec3(0, 0, 0));
	EXPECT_EQ(trace.material, nullptr);
	EXPECT_EQ(trace.entity, nullptr);
	EXPECT_EQ(trace.jointNumber, 0);

	LoadRooms();
	// The segment is 600 units long and meets the plane x = 512 after 412 of them, a fraction of
	// about 0.687. The ray travels along +X, yet the reported normal is also +X, since the plane's
	// own direction is kept.
	EXPECT_TRUE(world->FastWorldTrace(trace, kaVec3(100, 1, 2), kaVec3(700, 1, 2)));
	EXPECT_FLOAT_EQ(trace.fraction, 412.0f / 600.0f);
	EXPECT_NEAR(trace.point.x, 512.0f, 0.01f);
	EXPECT_EQ(trace.normal, kaVec3(1, 0, 0)) << "the splitting plane's, not flipped";
	EXPECT_TRUE(world->FastWorldTrace(trace, kaVec3(700, 1, 2), kaVec3(600, 1, 2)));
	EXPECT_EQ(trace.fraction, 0.0f) << "a segment that starts in solid hits at once";
	// Ends at x = 500, past the split between the rooms but 12 units short of solid, so crossing
	// from one area to the next is no hit by itself.
	EXPECT_FALSE(world->FastWorldTrace(trace, kaVec3(100, 1, 2), kaVec3(500, 1, 2)));

	// beside the root, a child 0 is solid too: a hit at the start
	ASSERT_TRUE(Load("half", "mapProcFile003\nmodel { _area0 0 }\ninterAreaPortals { 1 0 }\nnodes { 1 ( 0 1 0 0 ) 0 -1 }\n"));
	// Both ends have y above 0, in front of the single plane y = 0, so the segment never crosses
	// it. The plane's front child is 0, so the segment lies in solid from the start, and the
	// normal is that of the node that led there.
	EXPECT_TRUE(world->FastWorldTrace(trace, kaVec3(5, 10, 0), kaVec3(9, 20, 0)));
	EXPECT_EQ(trace.fraction, 0.0f);
	EXPECT_EQ(trace.point, kaVec3(5, 10, 0));
	EXPECT_EQ(trace.normal, kaVec3(0, 1, 0));
}

TEST_F(Trace, ModelTraceTakesDrawnOpaqueSurfacesOrOnlyCollisionOnes) {
	tavro_test::TestMaterial *clip = Material("textures/clip", "{ collision }");
	// three panels one behind the other across the ray along +X: glass, wall, clip
	SurfaceModel model;
	model.surfaces.push_back({0, glass, Tris(Facing(-20, -20, 40, false, 100))});
	model.surfaces.push_back({1, wall, Tris(Facing(-20, -20, 40, false, 150))});
	// Copied while the model holds just glass and wall, so the two models differ by the clip panel
	// alone and a different hit can come from nothing else.
	SurfaceModel withClip = model;
	withClip.surfaces.push_back({2, clip, Tris(Facing(-20, -20, 40, false, 180))});
	// turned a quarter about Z: local +X is world +Y
	const kaMat3 quarter(0, 1, 0, -1, 0, 0, 0, 0, 1);
	kaRenderEntityLocal *plain = Entity(model, kaVec3(0, 0, 0), quarter);
	// With the quarter turn, a panel at local x 150 stands across world y = 150, so the rays below
	// run along +Y.
	kaRenderEntityLocal *clipped = Entity(withClip, kaVec3(0, 0, 0), quarter);

	modelTrace_s trace;
	// A stale fraction, to show that even a call with an unknown handle resets the result to a
	// miss. Unlike GuiTrace, ModelTrace prints nothing for such a handle.
	trace.fraction = 0.5f;
	EXPECT_FALSE(world->ModelTrace(trace, 999, kaVec3(0, 0, 0), kaVec3(0, 300, 0), 0));
	EXPECT_EQ(trace.fraction, 1.0f);
	EXPECT_EQ(Printed(), "") << "no message";

	// world x 5 is local y -5, inside the panels' triangles
	ASSERT_TRUE(world->ModelTrace(trace, plain->index, kaVec3(5, 0, 2), kaVec3(5, 300, 2), 0));
	// The ray is 300 long and the wall stands at 150, hence 0.5. A hit on the glass at 100 would
	// have given a third.
	EXPECT_FLOAT_EQ(trace.fraction, 0.5f) << "the wall, past the translucent glass";
	EXPECT_NEAR(trace.point.y, 150.0f, 0.01f);
	EXPECT_NEAR(trace.point.x, 5.0f, 0.01f);
	// The panels face local -X, back towards the ray, which the entity's axis turns into world -Y.
	// A normal left in local space would show up in x instead.
	EXPECT_NEAR(trace.normal.y, -1.0f, 0.01f) << "the face normal turned with the entity";
	EXPECT_NEAR(trace.normal.x, 0.0f, 1e-5f);
	EXPECT_EQ(trace.material, wall);
	EXPECT_EQ(trace.entity, &plain->parms);
	EXPECT_EQ(trace.jointNumber, -1);

	// The same ray on the model with a clip panel. The wall at 150 is nearer, but one collision
	// surface is enough to make ModelTrace ignore the drawn ones, so the hit moves back to 180.
	ASSERT_TRUE(world->ModelTrace(trace, clipped->index, kaVec3(5, 0, 2), kaVec3(5, 300, 2), 0));
	EXPECT_EQ(trace.material, clip) << "only the collision surface counts";
	EXPECT_NEAR(trace.point.y, 180.0f, 0.01f);
}

TEST_F(Trace, WorldTraceLooksAtEveryEntityInTheAreasTheSegmentTouches) {
	LoadRooms();
	// The four models stand in line along +X: monster at 20, player at 40, smoke at 60, glass pane
	// at 100. Each hides those behind it, so the entity that is hit shows which nearer ones were
	// passed over.
	tavro_test::TestMaterial *smoke = Material("muzzlesmokepuff", "{ { map textures/smoke } }");
	SurfaceModel pane;
	pane.surfaces.push_back({0, glass, Tris(Facing(-20, -20, 40, false, 100))});
	SurfaceModel puff;
	puff.surfaces.push_back({0, smoke, Tris(Facing(-20, -20, 40, false, 60))});
	// Player and monster are both DM_CACHED and use the same material. Apart from distance they
	// differ in the model's path alone, which is how the player's model is told from the
	// monster's.
	SurfaceModel player("models/md5/characters/player/vesk_spplayer.md5mesh", DM_CACHED);
	player.surfaces.push_back({0, wall, Tris(Facing(-20, -20, 40, false, 40))});
	SurfaceModel monster("models/md5/monsters/imp.md5mesh", DM_CACHED);
	monster.surfaces.push_back({0, wall, Tris(Facing(-20, -20, 40, false, 20))});
	const kaRenderEntityLocal *paneDef = Entity(pane);
	Entity(puff);
	const kaRenderEntityLocal *playerDef = Entity(player);
	const kaRenderEntityLocal *monsterDef = Entity(monster);

	// skipDynamic passes over both cached models, and the smoke is passed over too, so the pane at
	// 100 answers. skipPlayer alone does not spare the monster, which stays the nearest hit at 20.
	const struct {
		bool skipDynamic, skipPlayer;
		float x;                   // where the hit is
		const kaRenderEntityLocal *entity;
	} cases[] = {
		{true, true, 100, paneDef},     // translucent surfaces count here
		{false, true, 20, monsterDef},
		{false, false, 20, monsterDef},
	};
	for (const auto &c : cases) {
		modelTrace_s trace;
		// The segment runs through both rooms but ends at 500, short of the wall at 512. Its y -5
		// and z 2 lie within every panel and off the diagonals, away from the edge the two
		// triangles share.
		ASSERT_TRUE(world->Trace(trace, kaVec3(1, -5, 2), kaVec3(500, -5, 2), 0, c.skipDynamic, c.skipPlayer));
		EXPECT_NEAR(trace.point.x, c.x, 0.01f) << c.skipDynamic << c.skipPlayer;
		EXPECT_EQ(trace.entity, &c.entity->parms);
	}
	// without the monster, the player and the smoke are next
	world->FreeEntityDef(monsterDef->index);
	modelTrace_s trace;
	ASSERT_TRUE(world->Trace(trace, kaVec3(1, -5, 2), kaVec3(500, -5, 2), 0, false, false));
	EXPECT_EQ(trace.entity, &playerDef->parms);
	ASSERT_TRUE(world->Trace(trace, kaVec3(1, -5, 2), kaVec3(500, -5, 2), 0, false, true));
	EXPECT_EQ(trace.entity, &paneDef->parms) << "the player's model and the smoke are left out";

	// the area models are traced as well: the far wall of room 1
	world->FreeEntityDef(paneDef->index);
	ASSERT_TRUE(world->Trace(trace, kaVec3(300, -5, 2), kaVec3(900, -5, 2), 0, true, true));
	EXPECT_NEAR(trace.point.x, 512.0f, 0.01f);
	EXPECT_EQ(trace.material, wall);
	// The hit is credited to entity 1, the definition that carries room 1's area model, so level
	// geometry is reported in the same way as a placed entity.
	EXPECT_EQ(trace.entity, &world->entityDefs[1]->parms);
	EXPECT_FALSE(world->Trace(trace, kaVec3(300, -5, 2), kaVec3(400, -5, 2), 0, true, true));
	// On a miss the reported point is the end of the segment.
	EXPECT_EQ(trace.point, kaVec3(400, -5, 2));
}

TEST_F(Trace, GuiTraceAnswersTheFirstGuiSurfaceInSurfaceOrder) {
	// The number after "entity" in guisurf is the guiId a trace returns: 2 for the screen, 3 for
	// the nearer surface. The two ids tell below which material was in force at the hit.
	tavro_test::TestMaterial *screen = Material("guis/screen", "{ guisurf entity2 }");
	tavro_test::TestMaterial *near = Material("guis/near", "{ guisurf entity3 }");
	tavro_test::TestMaterial *deforming = Material("textures/flag", "{ deform sprite { map textures/flag } }");
	SurfaceModel model;
	// texture coordinates run y / 64 and z / 64: the screen's GUI spans its 64 units from (0, 0),
	// the others' from (64, 64), the whole unit below the centre of their texture range
	model.surfaces.push_back({0, wall, Tris(Facing(0, 0, 128, false, 50))});
	model.surfaces.push_back({1, screen, Tris(Facing(0, 0, 64, false, 200))});
	model.surfaces.push_back({2, near, Tris(Facing(0, 0, 128, false, 100))});
	kaRenderEntityLocal *def = Entity(model);

	// A miss is reported as x = -1 with guiId 0. A handle out of range and a freed slot give that
	// same result, but each prints its own message.
	EXPECT_EQ(world->GuiTrace(77, kaVec3(0, 0, 0), kaVec3(1, 0, 0)).x, -1.0f);
	EXPECT_EQ(Printed(), "kaRenderWorld::GuiTrace: invalid handle 77\n");
	const int freed = Entity(model)->index;
	world->FreeEntityDef(freed);
	EXPECT_EQ(world->GuiTrace(freed, kaVec3(0, 0, 0), kaVec3(1, 0, 0)).guiId, 0);
	EXPECT_EQ(Printed(), "kaRenderWorld::GuiTrace: handle " + std::to_string(freed) + " is NULL\n");

	// At y 16 and z 32 the ray goes through all three squares. The wall is no GUI and is passed
	// over, and the screen is earlier in the list than the nearer GUI. Its coordinates are 16 / 64
	// = 0.25 and 32 / 64 = 0.5.
	guiTraceResult_s hit = world->GuiTrace(def->index, kaVec3(0, 16, 32), kaVec3(300, 16, 32));
	EXPECT_EQ(hit.guiId, 2) << "the screen comes first, though the other is nearer";
	EXPECT_NEAR(hit.x, 0.25f, 1e-5f);
	EXPECT_NEAR(hit.y, 0.5f, 1e-5f);
	EXPECT_EQ(world->GuiTrace(def->index, kaVec3(0, -30, 32), kaVec3(300, -30, 32)).x, -1.0f) << "beside them";

	// a custom material takes the place of every drawn one, but leaves a deforming one out
	def->parms.customMaterial = near;
	// The definition refers to this model, so the change takes effect without an update. Left as
	// the wall, surface 0 would take the custom GUI too and, being first in the list, answer
	// before the screen; its GUI starts at 64, so it could not give 0.25.
	model.surfaces[0].material = deforming;
	hit = world->GuiTrace(def->index, kaVec3(0, 16, 32), kaVec3(300, 16, 32));
	EXPECT_EQ(hit.guiId, 3) << "the screen turned into the other GUI";
	EXPECT_NEAR(hit.x, 0.25f, 1e-5f) << "on the screen, past the deforming surface";
	def->parms.customMaterial = nullptr;

	// only static models without a callback are traced
	def->parms.callback = [](renderEntity_s *, const renderView_s *) { return false; };
	EXPECT_EQ(world->GuiTrace(def->index, kaVec3(0, 16, 32), kaVec3(300, 16, 32)).guiId, 0);
	def->parms.callback = nullptr;
	model.dynamicKind = DM_CACHED;
	EXPECT_EQ(world->GuiTrace(def->index, kaVec3(0, 16, 32), kaVec3(300, 16, 32)).guiId, 0);
	model.dynamicKind = DM_STATIC;
}

// ------------------------------------------------------------ debug shapes

struct debugLine_t {
	// One recorded call of DebugLine. The colour is not kept, as no test looks at it.
	kaVec3 start, end;
	int lifetime;
	bool depthTest;
};

// A world whose debug lines are recorded.
class LineWorld : public kaRenderWorldLocal {
public:
	// The shape functions of the base class draw through this virtual call, so overriding it
	// captures their output. Lines are kept in the order drawn, which the tests rely on when they
	// pick out a line by its index.
	void DebugLine(const kaVec4 &, const kaVec3 &start, const kaVec3 &end, const int lifetime,
		const bool depthTest) override {
		lines.push_back({start, end, lifetime, depthTest});
	}
	std::vector<debugLine_t> lines;
};

class DebugShapes : public ::testing::Test {
protected:
	// Every line end's distance from the point lies within [lo, hi].
	void ExpectEndsWithin(const kaVec3 &point, float lo, float hi, const char *what) {
		// With lo equal to hi, every end must lie at that one distance, give or take 0.01 for
		// rounding.
		for (const debugLine_t &l : shapes.lines) {
			for (const kaVec3 &p : {l.start, l.end}) {
				const float d = (p - point).Length();
				EXPECT_GE(d, lo - 0.01f) << what;
				EXPECT_LE(d, hi + 0.01f) << what;
			}
		}
	}
	// Declared before the world, so the services exist when the world is constructed and are still
	// there when it is destroyed.
	tavro_test::RendererServices services;
	LineWorld shapes;
};

TEST_F(DebugShapes, ShapesBreakIntoLines) {
	const kaVec4 red(1, 0, 0, 1);
	kaWinding square(4);
	for (const kaVec3 &p : {kaVec3(0, 0, 0), kaVec3(1, 0, 0), kaVec3(1, 1, 0), kaVec3(0, 1, 0)}) square.AddPoint(p);
	kaWinding line(2);
	// Given just one point here; the "two-point winding" case adds the second when it draws. That
	// case must therefore run once only, as another run would add a third point and change the
	// count.
	line.AddPoint(kaVec3(0, 0, 0));
	kaFrustum frustum;
	frustum.SetOrigin(kaVec3(0, 0, 0));
	frustum.SetAxis(mat3_identity);
	frustum.SetSize(4, 100, 50, 50);
	// The same frustum with a near distance of 0, so its near rectangle shrinks to the origin.
	// That leaves four far edges and four lines from the origin, 8 in all, against 12 edges, or 16
	// with the origin joined to the near corners.
	kaFrustum apexFrustum = frustum;
	apexFrustum.SetSize(0, 100, 50, 50);
	viewDef_s view = {};
	view.viewport = {0, 0, 639, 479, 0.0f, 1.0f};
	view.renderView.fov_x = view.renderView.fov_y = 90.0f;
	view.renderView.viewAxis = mat3_identity;
	kaScreenRect rect = {0, 0, 639, 479, 0.0f, 1.0f};
	// Each count is written as the sum that produces it. An arrow is a shaft and three head steps
	// of two lines, 7 in all; the axis shape is six such arrows, 42. A cone takes 18 steps of
	// three lines, or of two when its top radius is 0 and there is no second ring.
	struct Case {
		const char *name;
		std::function<void()> draw;
		size_t lines;
	} cases[] = {
		{"arrow", [&] { shapes.DebugArrow(red, kaVec3(0, 0, 0), kaVec3(0, 0, 10), 2, 5); }, 1 + 3 * 2},
		{"winding", [&] { shapes.DebugWinding(red, square, kaVec3(0, 0, 5), mat3_identity, 0, true); }, 4},
		{"two-point winding", [&] { line.AddPoint(kaVec3(1, 1, 1)); shapes.DebugWinding(red, line, vec3_origin,
			mat3_identity); }, 2},
		{"circle", [&] { shapes.DebugCircle(red, kaVec3(0, 0, 0), kaVec3(0, 0, 1), 5, 8); }, 8},
		{"circle without steps", [&] { shapes.DebugCircle(red, kaVec3(0, 0, 0), kaVec3(0, 0, 1), 5, 0); }, 0},
		{"sphere", [&] { shapes.DebugSphere(red, kaSphere(kaVec3(1, 2, 3), 4)); }, 24 * 24 * 2},
		{"bounds", [&] { shapes.DebugBounds(red, kaBounds(kaVec3(0, 0, 0), kaVec3(1, 2, 3)), kaVec3(5, 5, 5)); }, 12},
		{"box", [&] { shapes.DebugBox(red, kaBox(kaVec3(0, 0, 0), kaVec3(1, 2, 3), mat3_identity)); }, 12},
		{"frustum from its origin", [&] { shapes.DebugFrustum(red, frustum, true); }, 16},
		{"frustum", [&] { shapes.DebugFrustum(red, frustum, false); }, 12},
		{"frustum without a near plane", [&] { shapes.DebugFrustum(red, apexFrustum, true); }, 8},
		{"cone", [&] { shapes.DebugCone(red, kaVec3(0, 0, 0), kaVec3(0, 0, 10), 2, 4); }, 18 * 3},
		{"pointed cone", [&] { shapes.DebugCone(red, kaVec3(0, 0, 0), kaVec3(0, 0, 10), 0, 4); }, 18 * 2},
		{"axis", [&] { shapes.DebugAxis(kaVec3(0, 0, 0), mat3_identity); }, 6 * 7},
		{"screen rectangle", [&] { shapes.DebugScreenRect(red, rect, &view); }, 4},
	};
	for (const Case &c : cases) {
		// Drawing is put off into the case's function so that the list can be emptied just before
		// it, and each count covers one shape.
		shapes.lines.clear();
		c.draw();
		EXPECT_EQ(shapes.lines.size(), c.lines) << c.name;
	}

	// cleared bounds draw nothing; the primitives themselves keep nothing
	shapes.lines.clear();
	kaBounds cleared;
	// Clearing turns the bounds inside out, so that they hold no point at all; a box drawn from
	// them would have no sensible corners.
	cleared.Clear();
	shapes.DebugBounds(red, cleared);
	EXPECT_TRUE(shapes.lines.empty());
	EXPECT_EQ(shapes.DrawTextLength("text", 1.0f), 0);
}

TEST_F(DebugShapes, LinesKeepTheShapesGeometry) {
	const kaVec4 red(1, 0, 0, 1);
	// The trailing 7 and true are lifetime and depth test, and both must reach the single lines.
	// Every line is a chord, so its ends lie exactly on the sphere though its middle does not.
	shapes.DebugSphere(red, kaSphere(kaVec3(1, 2, 3), 4), 7, true);
	ExpectEndsWithin(kaVec3(1, 2, 3), 4, 4, "sphere");
	EXPECT_EQ(shapes.lines[0].lifetime, 7);
	EXPECT_TRUE(shapes.lines[0].depthTest);

	shapes.lines.clear();
	shapes.DebugCircle(red, kaVec3(1, 1, 1), kaVec3(1, 0, 0), 5, 16);
	ExpectEndsWithin(kaVec3(1, 1, 1), 5, 5, "circle");
	EXPECT_NEAR((shapes.lines.back().end - shapes.lines.front().start).Length(), 0.0f, 1e-4f) << "closed";

	// the arrow head: a ring of three around the shaft, size 2 back from the end
	shapes.lines.clear();
	shapes.DebugArrow(red, kaVec3(0, 0, 0), kaVec3(0, 0, 10), 2, 3);
	ASSERT_EQ(shapes.lines.size(), 7u);
	EXPECT_EQ(shapes.lines[1].end, kaVec3(0, 0, 10));
	EXPECT_NEAR(shapes.lines[1].start.z, 8.0f, 1e-5f);
	EXPECT_NEAR(kaVec3(shapes.lines[1].start.x, shapes.lines[1].start.y, 0).Length(), 1.0f, 1e-5f);
	EXPECT_FALSE(shapes.lines[1].depthTest);
	r_debugArrowStep.SetInteger(10);
	shapes.lines.clear();
	shapes.DebugArrow(red, kaVec3(0, 0, 0), kaVec3(0, 0, 10), 2, 3);
	EXPECT_EQ(shapes.lines.size(), 1u) << "a step of 10 or less draws the shaft alone";

	// the screen rectangle lies one unit past the near plane, across the view's field
	viewDef_s view = {};
	view.viewport = {0, 0, 640, 480, 0.0f, 1.0f};
	view.renderView.fov_x = view.renderView.fov_y = 90.0f;
	view.renderView.viewAxis = mat3_identity;
	shapes.lines.clear();
	// The rectangle covers the whole viewport, so its corners fall on the edges of the field. Half
	// of 90 degrees has a tangent of 1, so at 4 units ahead the edges lie 4 units to either side.
	// Positive y is left, and the first line runs along the bottom from left to right.
	shapes.DebugScreenRect(red, {0, 0, 640, 480, 0.0f, 1.0f}, &view);
	ASSERT_EQ(shapes.lines.size(), 4u);
	EXPECT_NEAR(shapes.lines[0].start.x, 4.0f, 1e-5f) << "r_znear + 1";
	EXPECT_NEAR(shapes.lines[0].start.y, 4.0f, 1e-4f) << "the left edge of a 90 degree field";
	EXPECT_NEAR(shapes.lines[0].start.z, -4.0f, 1e-4f);
	EXPECT_NEAR(shapes.lines[0].end.y, -4.0f, 1e-4f);
}

}  // namespace
