// The surfaces of a view without a GL context: view entities and view lights
// made once per view and placed between tics, lights that add nothing
// dropped, draw surfaces with their sort keys, registers, soft-particle
// depth, sky coordinates and GUIs, culled surfaces left out, time groups,
// dynamic models and the interactions of a visible light. The vertex cache
// works in client memory.
#include "renderer/frontend/ViewSurfaces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/services/Game.h"
#include "kalib/math/Angles.h"
#include "kalib/services/Common.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/frontend/Interaction.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/models/Model_local.h"
#include "support/MaterialFixture.h"
#include "support/NullGame.h"
#include "support/ScreenRects.h"
#include "support/TestRenderModel.h"

// The hooks a draw surface reaches, recorded.
namespace {
// Shared by every test of the fixture and filled by the hook definitions that follow. What a test
// expects of them is counted from empty, so leftovers from an earlier test would change its
// result.
std::vector<const drawSurf_t *> guiSurfaces;
std::vector<const kaUserInterface *> guisDrawn;
std::vector<const drawSurf_t *> deformed;
int activeInteractions = 0;
}  // namespace
// Records the surface and its GUI in step, so equal indexes in the two vectors belong to the same
// call. It leaves tr.pc.c_guiSurfs alone, which is why the GUI test can expect that counter to
// stay 0.
void R_RenderGuiSurf(kaUserInterface *gui, drawSurf_t *surf) {
	guiSurfaces.push_back(surf);
	guisDrawn.push_back(gui);
}
void R_DeformDrawSurf(drawSurf_t *surf) {
	deformed.push_back(surf);
}
// Counts the call and links nothing, so R_AddModelSurfaces puts no lit surfaces on a light's
// chains here. The test of those chains calls R_LinkLightSurf itself.
void kaInteraction::AddActiveInteraction() {
	activeInteractions++;
}

namespace {

using tavro_test::TestMaterial;
using tavro_test::TestRenderModel;

// The game's clocks: group 1 runs at 5 s, group 2 at 7 s.
class TwoClocks : public tavro_test::NullGame {
public:
	// Keeps the order of the calls, from which the time group test reads the order in which view
	// entities are handled.
	void SelectTimeGroup(int timeGroup) override { selected.push_back(timeGroup); }
	// Milliseconds: 5000 for group 1 shows up as 5.0 in a material register that reads time. Any
	// other group gets 7000, so a mixed-up group gives a different number.
	int GetTimeGroupTime(int timeGroup) override { return timeGroup == 1 ? 5000 : 7000; }
	std::vector<int> selected;
};

// A model with triangle surfaces; a dynamic one instantiates itself.
class SurfaceModel : public TestRenderModel {
public:
	explicit SurfaceModel(dynamicModelType_t kind = DM_STATIC) : TestRenderModel("surfaces", kind) {}
	int NumSurfaces() const override { return int(surfaces.size()); }
	// Points into the vector, so the surfaces must be complete before a pointer is kept: a later
	// push_back may move them.
	const modelSurface_t *Surface(int i) const override { return &surfaces[size_t(i)]; }
	// Ignores the cached model passed in and hands out the same instance again. Reuse therefore
	// can't be told from the returned pointer, only from the instantiations count.
	kaRenderModel *InstantiateDynamicModel(const renderEntity_s *, const viewDef_s *, kaRenderModel *) override {
		instantiations++;
		return instance;
	}
	std::vector<modelSurface_t> surfaces;
	kaRenderModel *instance = nullptr;
	int instantiations = 0;
};

// A particle model whose instance is a given model of surfaces.
class TestParticles : public kaRenderModelPrt {
public:
	dynamicModelType_t IsDynamicModel() const override { return DM_CONTINUOUS; }
	// Gives null until a test sets instance. The entity that receives the model owns it from then
	// on, so it has to come from new.
	kaRenderModel *InstantiateDynamicModel(const renderEntity_s *, const viewDef_s *, kaRenderModel *) override {
		return instance;
	}
	kaRenderModel *instance = nullptr;
};

// A quad facing the eye at distance x, 10 units wide.
struct Quad {
	// The corners lie in the plane of the given x with y and z from -5 to 5, so the bounds have no
	// thickness along x. Quad(100) spans (100, -5, -5) to (100, 5, 5).
	explicit Quad(float x) {
		const float c[4][2] = {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}};
		for (int i = 0; i < 4; i++) {
			verts[i] = kaDrawVert();
			verts[i].xyz.Set(x, c[i][0], c[i][1]);
		}
		tri.verts = verts;
		tri.numVerts = 4;
		tri.indexes = indexes;
		tri.numIndexes = 6;
		// The vertexes carry no computed tangents. The flag declares them done, so the quad can be
		// used as it stands.
		tri.tangentsCalculated = true;
		tri.bounds.Clear();
		for (auto &v : verts) tri.bounds.AddPoint(v.xyz);
	}
	// Drawing a quad can give it blocks in the vertex cache. A quad local to a test body dies
	// before TearDown calls tr.Shutdown, so the cache is still there to take them back. A quad
	// that was culled passes null handles.
	~Quad() {
		vertexCache.Free(tri.ambientCache);
		vertexCache.Free(tri.indexCache);
	}
	kaDrawVert verts[4];
	// Two triangles that share the diagonal from corner 0 to corner 2.
	int indexes[6] = {0, 1, 2, 0, 2, 3};
	srfTriangles_s tri{};
};

// An entity callback that reports a change without making one, enough to have a cached dynamic
// model made anew.
bool Changed(renderEntity_s *, const renderView_s *) {
	return true;
}
// Reports a change but takes the model away, which the caller must answer with an error. The
// entity stays without a model until a test puts one back.
bool LosesModel(renderEntity_s *re, const renderView_s *) {
	re->hModel = nullptr;
	return true;
}

// Each test starts with a fresh world and one view, and may call MakeView again for the next view
// of the same world. Definitions live in the world and outlast a view, while view entities and
// view lights belong to the view they were made for.
class ViewSurfaces : public tavro_test::MaterialTest {
protected:
	void SetUp() override {
		tr.Init();
		// Has to come before MakeView, which takes the view from frame memory.
		R_InitFrameData();
		world = static_cast<kaRenderWorldLocal *>(tr.AllocRenderWorld());
		game = &clocks;
		MakeView();
	}
	void TearDown() override {
		// The view and its world are about to go, so the global pointer is dropped first. The
		// world is freed before tr.Shutdown ends the system that allocated it.
		tr.currentView = nullptr;
		game = nullptr;
		tr.FreeRenderWorld(world);
		tr.Shutdown();
		// The tic fraction and tic number are globals that tr.Shutdown is not relied on to reset.
		// Left set, they could make the next test interpolate its placements.
		tr_ticFraction = 0.0f;
		com_ticNumber = 0;
		guiSurfaces.clear();
		deformed.clear();
		activeInteractions = 0;
	}
	// A 640x480 view from the origin down +X with a 90 degree field.
	void MakeView() {
		// Frame memory comes cleared and is not freed one by one, so a test can drop the old view
		// simply by making another.
		view = static_cast<viewDef_s *>(R_ClearedFrameAlloc(sizeof(viewDef_s)));
		view->renderWorld = world;
		view->renderView.viewAxis = mat3_identity;
		view->renderView.time = 1000;
		view->floatTime = 1.0f;
		view->viewport.x1 = view->viewport.y1 = 0;
		view->viewport.x2 = 639;
		view->viewport.y2 = 479;
		view->scissor = view->viewport;
		view->scissor.x2 = 639;
		// Column by column, this maps world (x, y, z) to eye (-y, z, -x): the eye looks down its
		// own -Z. The point (100, 5, 3) becomes (-5, 3, -100).
		const float flip[16] = {0, 0, -1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
		memcpy(view->worldSpace.modelViewMatrix, flip, sizeof(flip));
		R_AxisToModelMatrix(mat3_identity, vec3_origin, view->worldSpace.modelMatrix);
		float *p = view->projectionMatrix;
		memset(p, 0, 16 * sizeof(float));
		// A scale of 1 on both axes is a 90 degree field each way. With the values below, an eye z
		// of -3 gives clip z 2.997 - 6 = -3.003 over w 3, about -1, so the near plane is 3 units
		// out.
		p[0] = p[5] = 1.0f;
		p[10] = -0.999f;
		p[11] = -1.0f;
		p[14] = -6.0f;
		const float h = 0.70710678f;
		// The normals point outwards, so a positive distance is outside. The point (100, 500, 0)
		// is about 283 beyond plane 1, while (100, 5, 5) is negative on all five. The last plane
		// cuts off what is behind the eye.
		view->frustum[0] = kaPlane(-h, -h, 0, 0);
		view->frustum[1] = kaPlane(-h, h, 0, 0);
		view->frustum[2] = kaPlane(-h, 0, -h, 0);
		view->frustum[3] = kaPlane(-h, 0, h, 0);
		view->frustum[4] = kaPlane(-1, 0, 0, 0);
		// A definition's viewCount is compared with this serial. Raising it makes the records of
		// the previous view stale, so the setters build new ones for this view.
		tr.viewSerial++;
		tr.sortBias = 0.0f;
		tr.currentView = view;
	}
	kaRenderEntityLocal *Entity(kaRenderModel *model) {
		renderEntity_s re{};
		re.hModel = model;
		re.axis = mat3_identity;
		re.bounds.Zero();
		// A box reaching 1000 units each way. It surrounds the eye, so the entity as a whole is
		// not culled and the tests see the culling of its surfaces.
		re.bounds.ExpandSelf(1000.0f);
		const int handle = world->AddEntityDef(&re);
		kaRenderEntityLocal *def = world->entityDefs[handle];
		// Written directly, so the bounds are the wide box whatever the model reports. Tests that
		// need a small entity overwrite them.
		def->referenceBounds = re.bounds;
		return def;
	}
	kaRenderLightLocal *Light(const kaMaterial *shader) {
		renderLight_s rl{};
		rl.axis = mat3_identity;
		rl.pointLight = true;
		rl.lightRadius.Set(100, 100, 100);
		rl.material = shader;
		const int handle = world->AddLightDef(&rl);
		kaRenderLightLocal *light = world->lightDefs[handle];
		// Set by hand so that Light(nullptr) really leaves the definition without a shader, which
		// the error test needs.
		light->lightShader = shader;
		for (int i = 0; i < 6; i++) {  // a box of 100 around the origin
			kaVec3 n(0, 0, 0);
			// i >> 1 picks the axis and i & 1 the sign: i = 3 gives (0, -1, 0), whose plane is
			// positive for y below -100. The origin has distance -100 to all six planes, so the
			// eye is inside the light.
			n[i >> 1] = (i & 1) ? -1.0f : 1.0f;
			light->frustum[i] = kaPlane(n.x, n.y, n.z, -100.0f);
		}
		return light;
	}
	std::string ErrorOf(const std::function<void()> &call) {
		// Cleared first so that a message from an earlier error can't satisfy the comparison. If
		// the call does not throw, the failure is recorded and an empty string comes back.
		services.services.common.lastError.clear();
		EXPECT_THROW(call(), kaException);
		return services.services.common.lastError;
	}

	kaRenderWorldLocal *world = nullptr;
	viewDef_s *view = nullptr;
	TwoClocks clocks;
};

TEST_F(ViewSurfaces, DefinitionsArePlacedBetweenTicsOnlyWhenTheyMovedLessThan256UnitsOnTheLastTic) {
	struct Case {
		float fraction;
		float move;
		int prevTic, lastTic;
		float expectedX;
	} cases[] = {
		{0.5f, 255.0f, 9, 10, 127.5f},
		{0.25f, 100.0f, 9, 10, 25.0f},
		{0.5f, 256.0f, 9, 10, 256.0f},   // a jump
		{0.5f, 100.0f, 8, 10, 100.0f},   // not on consecutive tics
		{0.5f, 100.0f, 8, 9, 100.0f},    // not updated on the current tic
		{0.0f, 100.0f, 9, 10, 100.0f},
		{1.0f, 100.0f, 9, 10, 100.0f},
	};
	com_ticNumber = 10;
	// The previous origin is zero, so an interpolated result is fraction * move, as in 0.5 * 255 =
	// 127.5. In the rows that must not interpolate, the expected x is the full move. Fractions 0
	// and 1 both mean the current place.
	for (const Case &c : cases) {
		tr_ticFraction = c.fraction;
		kaVec3 origin;
		kaMat3 axis;
		R_InterpolatedPlacement(kaVec3(c.move, 0, 0), mat3_identity, vec3_origin, mat3_identity, c.prevTic, c.lastTic,
			origin, axis);
		EXPECT_FLOAT_EQ(origin.x, c.expectedX) << c.fraction << " " << c.move << " " << c.prevTic;
	}

	// a rotation of 90 degrees about Z is half done at half a tic
	tr_ticFraction = 0.5f;
	// Halfway, the first axis must be (0.7071, 0.7071, 0). Averaging the matrices without
	// normalizing would give (0.5, 0.5, 0), which the tolerance rejects.
	const kaMat3 turned = kaAngles(0, 90, 0).ToMat3();
	kaVec3 origin;
	kaMat3 axis;
	ASSERT_TRUE(R_InterpolatedPlacement(vec3_origin, turned, vec3_origin, mat3_identity, 9, 10, origin, axis));
	EXPECT_NEAR(axis[0].x, std::cos(kaMath::PI / 4), 1e-4f);
	EXPECT_NEAR(axis[0].y, std::sin(kaMath::PI / 4), 1e-4f);
}

TEST_F(ViewSurfaces, ViewRecordsAreMadeOncePerViewAtTheInterpolatedPlace) {
	TestRenderModel model;
	kaRenderEntityLocal *def = Entity(&model);
	def->parms.origin.Set(100, 0, 0);
	def->prevOrigin.Set(0, 0, 0);
	def->prevUpdateTic = 4;
	// The last update has to be on the current tic and the previous one a tic earlier, or the
	// entity would be placed at 100 rather than halfway at 50.
	def->lastUpdateTic = com_ticNumber = 5;
	tr_ticFraction = 0.5f;

	viewEntity_s *first = R_SetEntityDefViewEntity(def);
	// Asking again within a view returns the same record instead of chaining a second one, so
	// callers need not check whether the entity is already in the view.
	EXPECT_EQ(R_SetEntityDefViewEntity(def), first);
	EXPECT_EQ(view->viewEntitys, first);
	EXPECT_EQ(first->next, nullptr);
	EXPECT_FLOAT_EQ(first->modelMatrix[12], 50.0f);
	EXPECT_FLOAT_EQ(first->modelViewMatrix[14], -50.0f) << "eye z of the interpolated origin";

	MakeView();
	viewEntity_s *second = R_SetEntityDefViewEntity(def);
	EXPECT_NE(second, first);
	EXPECT_EQ(view->viewEntitys, second);

	// a parallel light without a direction sits straight up
	TestMaterial shader;
	kaRenderLightLocal *light = Light(&shader);
	// With a zero lightCenter there is no direction to follow, so the origin is pushed 100000
	// units up. The x of 5 is half of the move from 0 to 10, which shows that the light's own
	// origin is interpolated as well.
	light->parms.parallel = true;
	light->parms.lightCenter.Zero();
	light->parms.origin.Set(10, 0, 0);
	light->prevUpdateTic = 4;
	light->lastUpdateTic = 5;
	viewLight_s *vLight = R_SetLightDefViewLight(light);
	EXPECT_EQ(R_SetLightDefViewLight(light), vLight);
	EXPECT_EQ(view->viewLights, vLight);
	EXPECT_TRUE(vLight->interpolated);
	EXPECT_FLOAT_EQ(vLight->globalLightOrigin.x, 5.0f);
	EXPECT_FLOAT_EQ(vLight->globalLightOrigin.z, 100000.0f);
	EXPECT_TRUE(vLight->viewInsideLight);
	// 63 has the low six bits set.
	EXPECT_EQ(vLight->viewSeesShadowPlaneBits, 63);

	// not moving: the definition's own origin is copied
	MakeView();
	tr_ticFraction = 0.0f;
	// Deliberately different from parms.origin, which is still (10, 0, 0). The expected (1, 2, 3)
	// can then only be the copied value, not one derived again.
	light->globalLightOrigin.Set(1, 2, 3);
	vLight = R_SetLightDefViewLight(light);
	EXPECT_FALSE(vLight->interpolated);
	EXPECT_EQ(vLight->globalLightOrigin, kaVec3(1, 2, 3));
}

TEST_F(ViewSurfaces, LightsThatAddNothingLeaveTheView) {
	struct Case {
		const char *text;
		bool kept;
	} cases[] = {
		{"{ }", false},
		{"{ { map x red 0.0005 green 0.0005 blue 0.0005 } }", false},
		{"{ { if 0 map x } }", false},
		{"{ { if 0 map x } { map x red 0.5 green 0 blue 0 } }", true},
		{"{ fogLight { map x } }", true},
		{"{ { map x red parm0 green parm0 blue parm0 } }", true},
	};
	for (const Case &c : cases) {
		TestMaterial shader;
		// The materials whose light is to be dropped may fail to parse, as long as the light is
		// dropped. Those of kept lights must parse, or the case would prove nothing.
		ASSERT_TRUE(shader.ParseText(c.text) || !c.kept) << c.text;
		kaRenderLightLocal *light = Light(&shader);
		// The row that reads parm0 depends on this: its colour is 1 and the light stays. With a
		// parm of 0 the same text would describe a black light.
		light->parms.shaderParms[0] = 1.0f;
		MakeView();
		R_SetLightDefViewLight(light);
		// The counter runs on from case to case, so the difference is checked and not its value.
		const int counted = tr.pc.c_viewLights;
		R_AddLightSurfaces();
		EXPECT_EQ(view->viewLights != nullptr, c.kept) << c.text;
		// A dropped light is also marked as out of the view, so code that compares viewCount with
		// the view's serial no longer takes it for visible.
		EXPECT_EQ(light->viewCount == -1, !c.kept) << c.text;
		EXPECT_EQ(tr.pc.c_viewLights - counted, c.kept ? 1 : 0) << c.text << ": interactions only for kept lights";
		// The light points at this round's shader, so it has to leave the world before the shader
		// goes out of scope.
		world->FreeLightDef(light->index);
	}

	kaRenderLightLocal *light = Light(nullptr);
	R_SetLightDefViewLight(light);
	EXPECT_EQ(ErrorOf([] { R_AddLightSurfaces(); }), "R_AddLightSurfaces: NULL lightShader");
}

TEST_F(ViewSurfaces, ALightVolumeThroughTheNearPlaneGetsTheWholeViewportWithoutClipping) {
	TestMaterial shader;
	kaRenderLightLocal *light = Light(&shader);
	light->parms.pointLight = false;
	// 0.5 is nearer than the near distance of 3, so the corners can't be projected to a useful
	// rectangle and the whole viewport has to stand in.
	Quad volume(0.5f);  // in front of the eye but inside the near distance
	light->frustumTris = &volume.tri;
	viewLight_s *vLight = R_SetLightDefViewLight(light);

	r_useClippedLightScissors.SetInteger(0);
	kaScreenRect r = R_CalcLightScissorRectangle(vLight);
	EXPECT_EQ(r.x1, 0);
	EXPECT_EQ(r.y1, 0);
	EXPECT_EQ(r.x2, 638);
	EXPECT_EQ(r.y2, 478);

	// far away the rectangle is the projected corners, one pixel wider
	Quad far(100.0f);
	light->frustumTris = &far.tri;
	r = R_CalcLightScissorRectangle(vLight);
	// 5 units at distance 100 is 0.05 in device coordinates. The left edge is 0.5 * 0.95 * 639 =
	// 303.5, cut to 303 and widened to 302; the right one is 335.5, cut to 335 and widened to 336.
	EXPECT_EQ(r.x1, int(0.5f * (1.0f - 0.05f) * 639) - 1);
	EXPECT_EQ(r.x2, int(0.5f * (1.0f + 0.05f) * 639) + 1);
	r_useClippedLightScissors.SetInteger(1);
	// The volumes are locals of this test, while the light lives until TearDown frees the world.
	light->frustumTris = nullptr;
}

TEST_F(ViewSurfaces, VisibleModelSurfacesAreAddedWithSortAndRegistersAndCulledOnesAreNot) {
	TestMaterial shader;
	ASSERT_TRUE(shader.ParseText("{ sort 3 { map x red parm0 green time } }"));
	Quad front(100.0f), behind(-100.0f), outside(100.0f), empty(100.0f);
	// The constructor has already taken the bounds from the old corners, so after the move they
	// are cleared and gathered again. Culling by the stale box would keep the surface.
	for (auto &v : outside.verts) v.xyz.y += 500.0f;
	outside.tri.bounds.Clear();
	for (auto &v : outside.verts) outside.tri.bounds.AddPoint(v.xyz);
	empty.tri.numIndexes = 0;
	SurfaceModel model;
	// The front quad is listed twice: two surfaces of one material and one geometry must both be
	// drawn and still get different sort keys.
	for (Quad *q : {&front, &behind, &outside, &empty, &front}) {
		model.surfaces.push_back({0, &shader, &q->tri});
	}
	kaRenderEntityLocal *def = Entity(&model);
	def->parms.shaderParms[0] = 0.75f;
	viewEntity_s *vEntity = R_SetEntityDefViewEntity(def);
	// The scissor rectangle is what makes the entity visible. Without one, as in the second half
	// of this test, its surfaces are not added.
	vEntity->scissorRect = view->scissor;

	R_AddModelSurfaces();
	ASSERT_EQ(view->numDrawSurfs, 2);
	EXPECT_EQ(view->maxDrawSurfs, INITIAL_DRAWSURFS);
	const drawSurf_t *a = view->drawSurfs[0], *b = view->drawSurfs[1];
	EXPECT_EQ(a->geo, &front.tri);
	EXPECT_FLOAT_EQ(a->sort, 3.0f);
	// A small bias grows with each surface so that equal sorts keep the order of adding. Floats
	// near 3 are about 2.4e-7 apart, so the real step is about 9.5e-7, hence the tolerance.
	EXPECT_NEAR(b->sort - a->sort, 0.000001f, 1e-7f);
	EXPECT_EQ(a->space, vEntity);
	EXPECT_EQ(a->dsFlags, 0);
	// Red reads parm0, set to 0.75 above, and green reads the view's time of 1 second.
	EXPECT_FLOAT_EQ(a->shaderRegisters[shader.stages[0].colorRegisters[0]], 0.75f);
	EXPECT_FLOAT_EQ(a->shaderRegisters[shader.stages[0].colorRegisters[1]], 1.0f);
	EXPECT_NE(front.tri.ambientCache, nullptr);
	EXPECT_EQ(front.tri.ambientViewCount, tr.viewSerial);
	// The surface is culled before any vertexes are uploaded for it.
	EXPECT_EQ(behind.tri.ambientCache, nullptr);
	EXPECT_EQ(def->visibleCount, tr.viewSerial);
	EXPECT_EQ(deformed.size(), 2u);
	EXPECT_EQ(tr.pc.c_visibleViewEntities, 1);

	// an entity no portal reached only casts shadows
	MakeView();
	R_SetEntityDefViewEntity(def);
	R_AddModelSurfaces();
	EXPECT_EQ(view->numDrawSurfs, 0);
	EXPECT_EQ(tr.pc.c_shadowViewEntities, 1);
}

TEST_F(ViewSurfaces, TimeGroupsDriveTheEntitysRegistersAndTheViewKeepsItsTime) {
	TestMaterial shader;
	ASSERT_TRUE(shader.ParseText("{ { map x red time } }"));
	Quad quad(100.0f);
	SurfaceModel model;
	model.surfaces.push_back({0, &shader, &quad.tri});
	kaRenderEntityLocal *skipped = Entity(&model);
	skipped->parms.timeGroup = 2;
	// This entity adds no surface in an ordinary view, yet its time group is still selected. It is
	// handled last, so the checks of the view's time also cover the way out for an entity that is
	// skipped.
	skipped->parms.xrayMode = 2;  // only in x-ray views
	kaRenderEntityLocal *drawn = Entity(&model);
	drawn->parms.timeGroup = 1;
	for (kaRenderEntityLocal *def : {skipped, drawn}) {
		R_SetEntityDefViewEntity(def)->scissorRect = view->scissor;
	}

	R_AddModelSurfaces();
	ASSERT_EQ(view->numDrawSurfs, 1);
	EXPECT_FLOAT_EQ(view->drawSurfs[0]->shaderRegisters[shader.stages[0].colorRegisters[0]], 5.0f);
	EXPECT_EQ(view->renderView.time, 1000);
	EXPECT_FLOAT_EQ(view->floatTime, 1.0f);
	EXPECT_EQ(clocks.selected, (std::vector<int>{1, 2})) << "the chain holds the newest view entity first";
}

TEST_F(ViewSurfaces, AGuiOnlyMaterialIsAddedAndItsGuiDrawn) {
	// a material of no stages that is only a GUI: its own, or one of the entity's
	int screens[4] = {};
	// The recording hook stores GUI pointers without looking behind them, so distinct addresses
	// are enough to tell four GUIs apart.
	kaUserInterface *own = reinterpret_cast<kaUserInterface *>(&screens[0]);
	struct Case {
		const char *text;
		int slot;  // the entity's GUI drawn, 0 for the material's own
	} cases[] = {{"{ }", 0}, {"{ guisurf entity }", 1}, {"{ guisurf entity2 }", 2}, {"{ guisurf entity3 noShadows }", 3}};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		TestMaterial shader;
		ASSERT_TRUE(shader.ParseText(c.text));
		ASSERT_EQ(shader.stageCount, 0);
		if (c.slot == 0) {
			shader.gui = own;
		}
		Quad quad(100.0f);
		SurfaceModel model;
		model.surfaces.push_back({0, &shader, &quad.tri});
		kaRenderEntityLocal *def = Entity(&model);
		for (int i = 0; i < 3; i++) {
			def->parms.guis[i] = reinterpret_cast<kaUserInterface *>(&screens[i + 1]);
		}
		MakeView();
		R_SetEntityDefViewEntity(def)->scissorRect = view->scissor;
		guiSurfaces.clear();
		guisDrawn.clear();

		R_AddModelSurfaces();
		ASSERT_EQ(view->numDrawSurfs, 1);
		ASSERT_EQ(guiSurfaces.size(), 1u);
		EXPECT_EQ(guiSurfaces[0], view->drawSurfs[0]);
		// Slots count from 1 and the entity's array from 0, so entity2 draws guis[1].
		EXPECT_EQ(guisDrawn[0], c.slot ? def->parms.guis[c.slot - 1] : own);
		EXPECT_EQ(tr.pc.c_guiSurfs, 0) << "the GUI drawing counts the surface, once";
		world->FreeEntityDef(def->index);
		// Detached before the shader is destroyed, since the pointer leads to an int and not to a
		// GUI.
		shader.gui = nullptr;
	}
}

TEST_F(ViewSurfaces, SurfacesPastTheFirstArrayDoubleIt) {
	TestMaterial shader;
	ASSERT_TRUE(shader.ParseText("{ { map x } }"));
	Quad quad(100.0f);
	renderEntity_s re{};
	for (int i = 0; i < INITIAL_DRAWSURFS; i++) {
		R_AddDrawSurf(&quad.tri, &view->worldSpace, &re, &shader, view->scissor, -1.0f);
	}
	EXPECT_EQ(view->maxDrawSurfs, INITIAL_DRAWSURFS);
	// Filling the array exactly must not grow it; the next surface does. The new array has twice
	// the room and the pointers gathered so far have to move over, or the first surfaces would be
	// lost.
	R_AddDrawSurf(&quad.tri, &view->worldSpace, &re, &shader, view->scissor, -1.0f);
	EXPECT_EQ(view->maxDrawSurfs, 2 * INITIAL_DRAWSURFS);
	EXPECT_EQ(view->numDrawSurfs, INITIAL_DRAWSURFS + 1);
	EXPECT_EQ(view->drawSurfs[0]->geo, &quad.tri) << "the old pointers are copied";
}

TEST_F(ViewSurfaces, ParticleModelsSkipNegativeViewsAndMayGoToTheHalfResolutionPass) {
	TestMaterial shader;
	ASSERT_TRUE(shader.ParseText("{ { map x } }"));
	// Soft particles set a flag of their own. With them off, the particle surface's flags show the
	// half resolution choice alone.
	r_useSoftParticles.SetBool(false);
	displayOutput_t display;
	tr.SetDisplayOutput(&display);
	// The distances differ just to give two separate geometries, by which the loop tells the solid
	// surface from the particles.
	Quad near(100.0f), far(120.0f);
	SurfaceModel solid;
	solid.surfaces.push_back({0, &shader, &near.tri});
	TestParticles particles;
	SurfaceModel *sparks = new SurfaceModel;  // the entity owns its cached instance
	sparks->surfaces.push_back({0, &shader, &far.tri});
	particles.instance = sparks;
	kaRenderEntityLocal *solidDef = Entity(&solid);
	kaRenderEntityLocal *sparksDef = Entity(&particles);
	struct Case {
		int viewId, halfRes;
		int surfaces;     // the solid model's, then the particles' when 2
		int sparksFlags;  // the particle surface's flags
	} cases[] = {{0, 0, 2, 0}, {0, 1, 2, DSF_HALF_RES_PARTICLE}, {-1, 1, 1, 0}, {-3, 0, 1, 0}, {5, 1, 2, DSF_HALF_RES_PARTICLE}};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::to_string(c.viewId) + " " + std::to_string(c.halfRes));
		display.r_particleHalfRes = c.halfRes;
		MakeView();
		// Set after MakeView, which starts from a cleared view. With a negative id the particle
		// model is left out whatever the resolution setting says, and the solid model stays.
		view->renderView.viewId = c.viewId;
		R_SetEntityDefViewEntity(solidDef)->scissorRect = view->scissor;
		R_SetEntityDefViewEntity(sparksDef)->scissorRect = view->scissor;
		R_AddModelSurfaces();
		ASSERT_EQ(view->numDrawSurfs, c.surfaces);
		for (int i = 0; i < view->numDrawSurfs; i++) {
			const drawSurf_t *surf = view->drawSurfs[i];
			EXPECT_EQ(surf->dsFlags, surf->geo == &far.tri ? c.sparksFlags : 0) << i;
			if (c.surfaces == 1) {
				EXPECT_EQ(surf->geo, &near.tri);
			}
		}
	}
	// display is a local of this test, so the render system must let go of it before the test
	// returns.
	tr.SetDisplayOutput(nullptr);
	r_useSoftParticles.SetBool(true);
}

TEST_F(ViewSurfaces, BoundsCheckComparesTheCallbacksBoundsWithTheStoredOnes) {
	TestMaterial shader;
	ASSERT_TRUE(shader.ParseText("{ { map x } }"));
	SurfaceModel model;
	kaRenderEntityLocal *def = Entity(&model);
	r_checkBounds.SetBool(true);
	struct Case {
		// The lambdas capture nothing and so convert to this plain function pointer. They all
		// return false: the bounds are compared even when the callback reports no change.
		bool (*callback)(renderEntity_s *, const renderView_s *);
		bool reported;
	} cases[] = {
		{[](renderEntity_s *re, const renderView_s *) { re->bounds[1].x += 0.5f; return false; }, false},
		{[](renderEntity_s *re, const renderView_s *) { re->bounds[1].x += 2.0f; return false; }, true},
		{[](renderEntity_s *re, const renderView_s *) { re->bounds[0].z -= 3.0f; return false; }, true},
		{[](renderEntity_s *re, const renderView_s *) { re->bounds.Zero(); return false; }, false},
	};
	for (const Case &c : cases) {
		// The previous callback altered the bounds, so each round starts again from the stored
		// ones. Growth of 0.5 is tolerated and growth of 2 is reported; bounds that shrink to
		// nothing are fine, as they still lie inside.
		def->parms.bounds = def->referenceBounds;
		def->parms.callback = c.callback;
		// Empties the log, so that the text taken after the call is the callback check's alone.
		services.TakePrinted();
		R_IssueEntityDefCallback(def);
		EXPECT_EQ(services.TakePrinted(),
			c.reported ? "entity " + std::to_string(def->index) + " callback extended reference bounds\n" : "");
	}
	def->parms.callback = nullptr;
	r_checkBounds.SetBool(false);
}

TEST_F(ViewSurfaces, SoftParticlesGetADepthOnlyWhenFarEnoughInFront) {
	TestMaterial shader;
	ASSERT_TRUE(shader.ParseText("{ { map x } }"));
	renderEntity_s re{};
	const float radius = 10.0f;
	// The near case is 2 + 10.1 - 0.5 = 11.6 units away. Moved forward by its radius it would end
	// up half a unit before the eye, too close to project, so it gets no depth.
	struct Case {
		float distance;
		float radius;
		bool hasDepth;
	} cases[] = {
		{50.0f, radius, true},
		{2.0f + 1.01f * radius - 0.5f, radius, false},
		{50.0f, 0.0f, false},  // a soft particle without radius
	};
	for (const Case &c : cases) {
		Quad quad(c.distance);
		R_AddDrawSurf(&quad.tri, &view->worldSpace, &re, &shader, view->scissor, c.radius);
		// All cases add to the same view, so the surface just added is the last one.
		const drawSurf_t *s = view->drawSurfs[view->numDrawSurfs - 1];
		EXPECT_EQ(s->dsFlags, DSF_SOFT_PARTICLE);
		EXPECT_FLOAT_EQ(s->softParticleRadius, c.radius);
		if (c.hasDepth) {
			// For distance 50 and radius 10, z is -50 + 10.1 + 1 = -38.9, which gives a depth of
			// about 0.9224. The quad itself is at about 0.9395, so the depth lies in front of it
			// by roughly the particle's radius.
			const float z = -c.distance + c.radius * 1.01f + 1.0f;
			EXPECT_FLOAT_EQ(s->softParticleDepth, 0.5f - 0.5f * (-6.0f + z * -0.999f) / z - 1.0f / 65536.0f);
		} else {
			EXPECT_EQ(s->softParticleDepth, 0.0f) << c.distance;
		}
	}
}

TEST_F(ViewSurfaces, SkySurfacesGetCoordinatesFromTheEye) {
	TestMaterial shader;
	ASSERT_TRUE(shader.ParseText("{ { map x } }"));
	shader.materialTexGen = TG_SKYBOX_CUBE;
	Quad quad(100.0f);
	renderEntity_s re{};
	// The coordinates are the vertex minus the eye: the corner (100, -5, -5) seen from (10, 0, 0)
	// gives (90, -5, -5).
	view->renderView.viewOrigin.Set(10, 0, 0);
	R_AddDrawSurf(&quad.tri, &view->worldSpace, &re, &shader, view->scissor, -1.0f);
	const drawSurf_t *s = view->drawSurfs[0];
	ASSERT_NE(s->dynamicTexCoords, nullptr);
	const kaVec3 *coords = static_cast<const kaVec3 *>(vertexCache.Position(s->dynamicTexCoords));
	EXPECT_EQ(coords[0], kaVec3(90, -5, -5));

	// a wobbling sky at rest is the identity transform
	shader.materialTexGen = TG_WOBBLESKY_CUBE;
	R_AddDrawSurf(&quad.tri, &view->worldSpace, &re, &shader, view->scissor, -1.0f);
	s = view->drawSurfs[1];
	EXPECT_NEAR(s->wobbleTransform[0], 1.0f, 1e-5f);
	EXPECT_NEAR(s->wobbleTransform[5], 1.0f, 1e-5f);
	EXPECT_NEAR(s->wobbleTransform[10], 1.0f, 1e-5f);
	EXPECT_FLOAT_EQ(s->wobbleTransform[15], 1.0f);
}

TEST_F(ViewSurfaces, DynamicModelsAreMadeOncePerFrameOrWhenTheCallbackChangedThem) {
	Quad quad(100.0f);
	SurfaceModel *instance = new SurfaceModel;  // the entity owns its cached instance
	SurfaceModel model(DM_CONTINUOUS);
	model.instance = instance;
	kaRenderEntityLocal *def = Entity(&model);

	EXPECT_EQ(R_EntityDefDynamicModel(def), instance);
	EXPECT_EQ(R_EntityDefDynamicModel(def), instance);
	EXPECT_EQ(model.instantiations, 1) << "the frame's other views reuse it";
	// A continuous model is good for one frame, so moving the frame number on is what forces the
	// second instantiation.
	tr.frameNumber++;
	R_EntityDefDynamicModel(def);
	EXPECT_EQ(model.instantiations, 2);

	model.dynamicKind = DM_CACHED;
	tr.frameNumber++;
	R_EntityDefDynamicModel(def);
	EXPECT_EQ(model.instantiations, 2) << "a cached model is kept across frames";
	// The frame number has not moved since the last call, so the third instantiation is owed to
	// the callback's answer alone.
	def->parms.callback = Changed;
	R_EntityDefDynamicModel(def);
	EXPECT_EQ(model.instantiations, 3);
	EXPECT_EQ(tr.pc.c_entityDefCallbacks, 1);

	def->parms.callback = LosesModel;
	EXPECT_EQ(ErrorOf([&] { R_EntityDefDynamicModel(def); }),
		"R_IssueEntityDefCallback: dynamic entity callback didn't set model");
	// The model is still missing after the previous call. Without a callback to blame, the same
	// state is reported by R_EntityDefDynamicModel with a message of its own.
	def->parms.callback = nullptr;
	EXPECT_EQ(ErrorOf([&] { R_EntityDefDynamicModel(def); }), "R_EntityDefDynamicModel: NULL model");
	def->parms.hModel = &model;
}

TEST_F(ViewSurfaces, AVisibleLightPairsWithTheEntitiesOfItsAreasOnce) {
	TestMaterial shader;
	ASSERT_TRUE(shader.ParseText("{ { map x } }"));
	Quad quad(100.0f);
	SurfaceModel model;
	model.surfaces.push_back({0, &shader, &quad.tri});
	kaRenderEntityLocal *inside = Entity(&model);
	kaRenderEntityLocal *outside = Entity(&model);
	inside->referenceBounds = kaBounds(kaVec3(-10, -10, -10), kaVec3(10, 10, 10));
	outside->referenceBounds = inside->referenceBounds;
	// With bounds of 10 around x = 500, the nearest side is 390 beyond the light's plane at x =
	// 100.
	outside->parms.origin.Set(500, 0, 0);
	kaRenderLightLocal *light = Light(&shader);

	portalArea_s area{};
	areaReference_s refs[2]{}, lightRef{};
	// The area's list is a ring that ends where it began, at the area's own entityRefs. The last
	// reference has to point back there, or the walk would not stop.
	area.entityRefs.areaNext = &refs[0];
	refs[0].areaNext = &refs[1];
	refs[1].areaNext = &area.entityRefs;
	refs[0].entity = inside;
	refs[1].entity = outside;
	lightRef.area = &area;
	light->references = &lightRef;

	world->CreateLightDefInteractions(light);
	ASSERT_NE(inside->firstInteraction, nullptr);
	ASSERT_NE(outside->firstInteraction, nullptr);
	// Both entities get an interaction, so the pair is not tested again. -1 marks one whose
	// surfaces are still to be made, 0 one known to have none.
	EXPECT_EQ(inside->firstInteraction->numSurfaces, -1);
	EXPECT_EQ(outside->firstInteraction->numSurfaces, 0) << "culled by the light volume";
	// The lit entity is taken into the view even though no portal showed it, since it may cast a
	// shadow into it. The culled one stays out.
	EXPECT_EQ(inside->viewCount, tr.viewSerial);
	EXPECT_NE(outside->viewCount, tr.viewSerial);

	world->CreateLightDefInteractions(light);
	EXPECT_EQ(inside->firstInteraction->entityNext, nullptr) << "no second interaction";

	// an entity's interactions become active while their light is in the view
	R_SetEntityDefViewEntity(inside)->scissorRect = view->scissor;
	R_AddModelSurfaces();
	EXPECT_EQ(activeInteractions, 0) << "the light is not in this view";
	// Stamped by hand instead of through R_SetLightDefViewLight: the matching serial alone decides
	// whether the interaction becomes active.
	light->viewCount = tr.viewSerial;
	R_AddModelSurfaces();
	EXPECT_EQ(activeInteractions, 1);
	// The reference and its area are locals of this test and must not be reached when the world is
	// freed.
	light->references = nullptr;
}

}  // namespace

namespace {

TEST_F(ViewSurfaces, LightsHiddenFromTheViewLeaveIt) {
	TestMaterial shader;
	ASSERT_TRUE(shader.ParseText("{ { map x } }"));
	struct Case {
		// The view's id is 7. A light is dropped when hideIn equals it, or when onlyIn is set to
		// another id; 0 in either field sets no limit.
		int hideIn, onlyIn;
		bool kept;
	} cases[] = {{7, 0, false}, {8, 0, true}, {0, 8, false}, {0, 7, true}};
	for (const Case &c : cases) {
		kaRenderLightLocal *light = Light(&shader);
		light->parms.hideInViewId = c.hideIn;
		light->parms.onlyInViewId = c.onlyIn;
		MakeView();
		view->renderView.viewId = 7;
		R_SetLightDefViewLight(light);
		R_AddLightSurfaces();
		EXPECT_EQ(view->viewLights != nullptr, c.kept) << c.hideIn << " " << c.onlyIn;
		world->FreeLightDef(light->index);
	}
}

TEST_F(ViewSurfaces, PrelightShadowsNeedSurfacesWithShadowVertexes) {
	TestMaterial shader;
	ASSERT_TRUE(shader.ParseText("{ { map x } }"));
	SurfaceModel prelight;
	prelight.name = "prelight";
	kaRenderLightLocal *light = Light(&shader);
	light->parms.prelightModel = &prelight;
	R_SetLightDefViewLight(light);
	EXPECT_EQ(ErrorOf([] { R_AddLightSurfaces(); }), "no surfs in prelight model 'prelight'");

	Quad quad(100.0f);
	prelight.surfaces.push_back({0, nullptr, &quad.tri});
	// The failed call left the light in the old view, so the next attempt gets a new view and a
	// new light record.
	MakeView();
	R_SetLightDefViewLight(light);
	EXPECT_EQ(ErrorOf([] { R_AddLightSurfaces(); }),
		"R_AddLightSurfaces: prelight model 'prelight' without shadowVertexes");

	shadowCache_s shadows[4] = {};
	// Now the surface passes both checks. The four zeroed vertexes are merely there to be
	// uploaded; their positions are not tested.
	quad.tri.shadowVertexes = shadows;
	MakeView();
	viewLight_s *vLight = R_SetLightDefViewLight(light);
	R_AddLightSurfaces();
	ASSERT_NE(vLight->globalShadows, nullptr);
	EXPECT_EQ(vLight->globalShadows->geo, &quad.tri);
	EXPECT_EQ(vLight->globalShadows->material, nullptr);
	EXPECT_EQ(vLight->globalShadows->space, &view->worldSpace);
	EXPECT_EQ(vLight->globalShadows->dsFlags, DSF_VIEW_INSIDE_SHADOW);
	EXPECT_NE(quad.tri.shadowCache, nullptr);
	// The quad's destructor frees the ambient and index caches but not this one. The pointers to
	// locals are then cleared, before the world is freed with the light still in it.
	vertexCache.Free(quad.tri.shadowCache);
	quad.tri.shadowVertexes = nullptr;
	light->parms.prelightModel = nullptr;
}

using tavro_test::Rect;

TEST_F(ViewSurfaces, LightChainsAndShadowScissorsFollowWhatTheLightLights) {
	TestMaterial shader;
	ASSERT_TRUE(shader.ParseText("{ { map x } }"));
	Quad quad(100.0f);
	kaRenderLightLocal *dark = Light(&shader);
	kaRenderLightLocal *lit = Light(&shader);
	viewLight_s *vDark = R_SetLightDefViewLight(dark);
	viewLight_s *vLit = R_SetLightDefViewLight(lit);
	vDark->scissorRect = vLit->scissorRect = Rect(0, 0, 639, 479);

	tr.vertexProgramsReady = true;
	// The dark light gets a shadow and no lit surface, the other one both. The last argument says
	// that the eye is inside the shadow and turns up as DSF_VIEW_INSIDE_SHADOW.
	R_LinkLightSurf(const_cast<const drawSurf_t **>(&vDark->globalShadows), &quad.tri, nullptr, dark, nullptr,
		Rect(0, 0, 639, 479), true);
	R_LinkLightSurf(const_cast<const drawSurf_t **>(&vLit->localInteractions), &quad.tri, nullptr, lit, &shader,
		Rect(100, 100, 200, 200), false);
	R_LinkLightSurf(const_cast<const drawSurf_t **>(&vLit->globalShadows), &quad.tri, nullptr, lit, nullptr,
		Rect(0, 0, 639, 479), true);
	tr.vertexProgramsReady = false;
	const drawSurf_t *interaction = vLit->localInteractions;
	ASSERT_NE(interaction, nullptr);
	// A null space was passed, which stands for geometry in world coordinates.
	EXPECT_EQ(interaction->space, &view->worldSpace);
	EXPECT_EQ(interaction->dsFlags, 0);
	// The material depends on no parms or time, so its constant registers are shared and none are
	// evaluated for the surface.
	EXPECT_EQ(interaction->shaderRegisters, shader.ConstantRegisters());
	EXPECT_EQ(vLit->globalShadows->dsFlags, DSF_VIEW_INSIDE_SHADOW);

	R_RemoveUnecessaryViewLights();
	EXPECT_EQ(vDark->globalShadows, nullptr) << "a light that lights nothing casts no shadows";
	// The shadow was linked for the full screen, but it can darken no more than the light lights.
	// Both it and the light shrink to the lit surface's 100 to 200.
	EXPECT_TRUE(vLit->globalShadows->scissorRect.Equals(Rect(100, 100, 200, 200)));
	EXPECT_TRUE(vLit->scissorRect.Equals(Rect(100, 100, 200, 200)));
}

}  // namespace
