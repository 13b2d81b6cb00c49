// GUIs on world surfaces: the texture axes that lay a GUI's screen over a
// surface, a GUI drawn through a recording GUI into the current view under the
// surface's matrix, its nesting limit, and the GUI manager's commands.
#include "renderer/frontend/GuiSurf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "framework/services/UserInterface.h"
#include "kalib/CmdArgs.h"
#include "renderer/GuiModel.h"
#include "renderer/RenderCommands.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/frontend/TriSurf.h"
#include "support/MaterialFixture.h"
#include "support/NullUserInterface.h"
#include "support/RendererDoubles.h"
#include "support/TriSurfFixture.h"

namespace {

struct Added {
	viewDef_s *view;
	int numVerts;
	viewEntity_s space;
};
std::vector<Added> added;

}  // namespace

// The view surfaces the GUI model emits are recorded here.
void R_AddDrawSurf(const srfTriangles_s *tri, const viewEntity_s *space, const renderEntity_s *, const kaMaterial *,
	const kaScreenRect &, float) {
	added.push_back({tr.currentView, tri->numVerts, *space});
}

namespace {

using tavro_test::RendererServices;
using tavro_test::TestMaterial;

// Draws one full-screen picture per redraw and records what it saw; with
// nested set, it draws the same surface again from inside its own drawing.
class RecordingGui : public NullUserInterface {
public:
	const char *Name() const override { return "guis/recording.gui"; }
	void Redraw(int time) override {
		times.push_back(time);
		depths.push_back(tr.guiDepth);
		tr.frameGuiModel->DrawStretchPic(0, 0, 640, 480, 0, 0, 1, 1, &material);
		if (nested) R_RenderGuiSurf(this, nested);
	}
	TestMaterial material;
	drawSurf_t *nested = nullptr;
	std::vector<int> times, depths;
};

class RecordingGuis : public NullUserInterfaceManager {
public:
	void Reload(bool all) override { reloads.push_back(all); }
	void ListGuis() const override { listed++; }
	std::vector<bool> reloads;
	mutable int listed = 0;
};

class GuiSurf : public ::testing::Test {
protected:
	void SetUp() override {
		R_InitTriSurfData();
		R_InitFrameData();
		glConfig.vidWidth = 640;
		glConfig.vidHeight = 480;
		glConfig.isInitialized = true;
		tr.frameGuiModel = &model;
		model.Clear();
		added.clear();
	}
	void TearDown() override {
		for (srfTriangles_s *tri : made) R_ReallyFreeStaticTriSurf(tri);
		vertexCache.EndFrame();
		vertexCache.EndFrame();
		R_ShutdownFrameData();
		R_ShutdownTriSurfData();
		tr.Clear();
		glConfig = glconfig_t();
		r_skipGuiShaders.SetInteger(0);
		uiManager = oldGuis;
	}
	srfTriangles_s *Surface(std::initializer_list<tavro_test::SurfVert> verts,
		std::initializer_list<int> indexes) {
		made.push_back(tavro_test::MakeTriSurf(verts, indexes));
		return made.back();
	}
	// A 64 x 48 rectangle in the plane x = 0 facing +x, st (s0,t0)-(s0+1,t0+1):
	// s runs along +y, t along -z.
	srfTriangles_s *Screen(float s0 = 0.0f, float t0 = 0.0f) {
		return Surface({{0, 0, 48, s0, t0}, {0, 64, 48, s0 + 1, t0}, {0, 64, 0, s0 + 1, t0 + 1},
							{0, 0, 0, s0, t0 + 1}},
			{0, 1, 2, 0, 2, 3});
	}
	static kaVec3 Apply(const float m[16], float x, float y) {
		return kaVec3(m[0] * x + m[4] * y + m[12], m[1] * x + m[5] * y + m[13], m[2] * x + m[6] * y + m[14]);
	}
	static void ExpectVec(const kaVec3 &v, float x, float y, float z, const char *what) {
		EXPECT_NEAR(v.x, x, 1e-3f) << what;
		EXPECT_NEAR(v.y, y, 1e-3f) << what;
		EXPECT_NEAR(v.z, z, 1e-3f) << what;
	}
	// A view at time 1234 and a draw surface of the geometry in an entity
	// moved by (100, 0, 0).
	void View(const srfTriangles_s *tri) {
		view = viewDef_s();
		view.renderView.time = 1234;
		for (int i = 0; i < 4; i++) view.worldSpace.modelViewMatrix[i * 5] = 1.0f;
		tr.currentView = &view;
		space = viewEntity_s();
		for (int i = 0; i < 4; i++) space.modelMatrix[i * 5] = 1.0f;
		space.modelMatrix[12] = 100.0f;
		space.weaponDepthHack = true;
		surf = drawSurf_s();
		surf.geo = tri;
		surf.space = &space;
	}

	RendererServices services;
	kaUserInterfaceManager *const oldGuis = uiManager;  // a test may install its own
	kaGuiModel model;
	std::vector<srfTriangles_s *> made;
	viewDef_s view;
	viewEntity_s space;
	drawSurf_s surf;
};

TEST_F(GuiSurf, TheTextureAxesOfAQuadSpanItsRectangle) {
	kaVec3 origin, axis[3];
	R_SurfaceToTextureAxis(Screen(), origin, axis);
	ExpectVec(axis[0], 0, 64, 0, "per unit of s");
	ExpectVec(axis[1], 0, 0, -48, "per unit of t");
	ExpectVec(axis[2], 1, 0, 0, "the first triangle's normal");
	ExpectVec(origin, 0, 0, 48, "at st (0,0)");
}

TEST_F(GuiSurf, TheOriginIsAtTheWholeUnitBelowTheCentreOfTheSTRange) {
	kaVec3 origin, axis[3];
	R_SurfaceToTextureAxis(Screen(2.3f, -0.7f), origin, axis);
	// s centre 2.8 gives 2, t centre -0.2 gives -1: 0.3 and 0.3 units before the corner
	ExpectVec(origin, 0, -0.3f * 64, 48 + 0.3f * 48, "");
}

TEST_F(GuiSurf, CollinearTextureCoordinatesCollapseTheGuiToAPoint) {
	srfTriangles_s *tri = Surface({{0, 0, 0, 0, 0}, {0, 64, 0, 1, 1}, {0, 64, 48, 2, 2}}, {0, 1, 2});
	kaVec3 origin(9, 9, 9), axis[3] = {kaVec3(9, 9, 9), kaVec3(9, 9, 9), kaVec3(9, 9, 9)};
	R_SurfaceToTextureAxis(tri, origin, axis);
	ExpectVec(origin, 0, 0, 0, "origin");
	for (const kaVec3 &a : axis) ExpectVec(a, 0, 0, 0, "axis");
}

TEST_F(GuiSurf, AGuiDrawsOntoTheSurfaceInTheCurrentView) {
	RecordingGui gui;
	View(Screen());
	R_RenderGuiSurf(&gui, &surf);

	EXPECT_EQ(gui.times, std::vector<int>{1234});
	EXPECT_EQ(gui.depths, std::vector<int>{1});
	EXPECT_EQ(tr.guiDepth, 0);
	EXPECT_EQ(tr.pc.c_guiSurfs, 1);
	EXPECT_EQ(model.surfaces.Num() > 0 ? model.surfaces[0].numVerts : 0, 0) << "the GUI model is cleared after";
	ASSERT_EQ(added.size(), 1u);
	EXPECT_EQ(added[0].view, &view);
	EXPECT_EQ(added[0].numVerts, 4);
	EXPECT_TRUE(added[0].space.weaponDepthHack);
	// the GUI's screen corners land on the rectangle's corners, in world space
	const float *m = added[0].space.modelMatrix;
	ExpectVec(Apply(m, 0, 0), 100, 0, 48, "top left");
	ExpectVec(Apply(m, 640, 480), 100, 64, 0, "bottom right");
	ExpectVec(kaVec3(m[8], m[9], m[10]), 1, 0, 0, "the GUI's depth axis is the normal");
}

TEST_F(GuiSurf, NestedGuisStopAtFourLevelsAndSkippingDrawsNothing) {
	RecordingGui gui;
	View(Screen());
	gui.nested = &surf;
	R_RenderGuiSurf(&gui, &surf);
	EXPECT_EQ(gui.depths, (std::vector<int>{1, 2, 3, 4}));
	EXPECT_EQ(tr.guiDepth, 0);

	RecordingGui skipped;
	added.clear();
	r_skipGuiShaders.SetInteger(1);
	R_RenderGuiSurf(&skipped, &surf);
	EXPECT_TRUE(skipped.times.empty());
	EXPECT_TRUE(added.empty());
	r_skipGuiShaders.SetInteger(2);
	R_RenderGuiSurf(&skipped, &surf);
	EXPECT_EQ(skipped.times.size(), 1u) << "other values are left to the GUI system";
}

TEST_F(GuiSurf, TheCommandsForwardToTheGuiManager) {
	R_ReloadGuis_f(kaCmdArgs("reloadGuis", false));
	R_ListGuis_f(kaCmdArgs("listGuis", false));
	EXPECT_EQ(services.TakePrinted(), "Checking for changed gui files...\n") << "without a GUI system";

	RecordingGuis guis;
	uiManager = &guis;
	const struct {
		const char *line;
		bool all;
		const char *printed;
	} cases[] = {
		{"reloadGuis", false, "Checking for changed gui files...\n"},
		{"reloadGuis ALL", true, "Reloading all gui files...\n"},
		{"reloadGuis changed", false, "Checking for changed gui files...\n"},
	};
	for (const auto &c : cases) {
		guis.reloads.clear();
		R_ReloadGuis_f(kaCmdArgs(c.line, false));
		EXPECT_EQ(guis.reloads, std::vector<bool>{c.all}) << c.line;
		EXPECT_EQ(services.TakePrinted(), c.printed) << c.line;
	}
	R_ListGuis_f(kaCmdArgs("listGuis", false));
	EXPECT_EQ(guis.listed, 1);
}

}  // namespace
