// The GUI model without a GL context: surfaces per material and colour,
// pictures and triangle lists clipped with their texture coordinates, the
// full-screen view and views under a model matrix (the view surfaces are
// recorded here), and the render-demo payload.
#include "renderer/GuiModel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/files/DemoFile.h"
#include "kalib/services/FileSystem.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/frontend/TriSurf.h"
#include "support/Caught.h"
#include "support/MaterialFixture.h"

namespace {

// One recorded R_AddDrawSurf call. Geometry, space and scissor are copied by value, so they can be
// read after the frame's memory is gone, as in the test that calls tr.Shutdown() before its
// checks. The view and the material are bare pointers: follow the view pointer only while that
// view still exists.
struct Added {
	viewDef_s *view;
	std::vector<kaDrawVert> verts;
	std::vector<int> indexes;
	bool hasCache;
	viewEntity_s space;
	float parms[4];
	const kaMaterial *material;
	kaScreenRect scissor;
	float radius;
};
// Filled in call order, so entry 0 is the first surface emitted. The list outlives a test, which
// is why SetUp empties it.
std::vector<Added> added;

}  // namespace

// Stands outside the unnamed namespace because it needs external linkage: the model's calls to
// R_AddDrawSurf link to this definition. Its signature has to match the renderer's declaration, or
// those calls no longer resolve here.
void R_AddDrawSurf(const srfTriangles_s *tri, const viewEntity_s *space, const renderEntity_s *renderEntity,
	const kaMaterial *material, const kaScreenRect &scissor, float softParticleRadius) {
	Added a;
	// Sampled during the call, so a test can tell which view was current while the model was
	// emitting, although EmitFullScreen puts the previous view back before it returns.
	a.view = tr.currentView;
	a.verts.assign(tri->verts, tri->verts + tri->numVerts);
	a.indexes.assign(tri->indexes, tri->indexes + tri->numIndexes);
	a.hasCache = tri->ambientCache != nullptr;
	a.space = *space;
	// The size is that of the destination, so the first four shaderParms are kept. The tests find
	// the GUI colour there.
	memcpy(a.parms, renderEntity->shaderParms, sizeof(a.parms));
	a.material = material;
	a.scissor = scissor;
	a.radius = softParticleRadius;
	added.push_back(a);
}

// The back end records the command lists it is given.
std::vector<std::vector<int>> executed;
void RB_ExecuteBackEndCommands(const emptyCommand_t *cmds) {
	// Opened before the loop, so a call with a null list still counts as one execution, with no
	// commands.
	executed.emplace_back();
	for (; cmds; cmds = cmds->next) {
		executed.back().push_back(cmds->commandId);
	}
}

namespace {

using tavro_test::RendererServices;
using tavro_test::TestMaterial;

// Materials by name; any other name is made on request.
class NamedMaterials : public tavro_test::TestDeclManager {
public:
	// Repeated lookups of a name give the same pointer, since the map owns the material until its
	// entry is erased. Tests compare materials by address and depend on this. An unknown name
	// gives null unless makeDefault is set.
	const kaMaterial *FindMaterial(const char *name, bool makeDefault) override {
		auto it = byName.find(name);
		if (it != byName.end()) return it->second.get();
		if (!makeDefault) return nullptr;
		return (byName[name] = std::make_unique<TestMaterial>(name)).get();
	}
	std::map<std::string, std::unique_ptr<TestMaterial>> byName;
};

class GuiModel : public ::testing::Test {
protected:
	void SetUp() override {
		declManager = &decls;
		oldFileSystem = fileSystem;
		fileSystem = &services.services.files;
		// Twice the 640 by 480 virtual screen in both directions, so a mix-up of virtual and real
		// pixels changes the numbers that the tests compare.
		glConfig.vidWidth = 1280;
		glConfig.vidHeight = 960;
		glConfig.isInitialized = true;
		R_InitFrameData();
		tr.cropStack[0] = {0, 0, 1280, 960};
		tr.currentRenderCrop = 0;
		// Has to precede model.Clear() below, because Clear gives the first surface this material.
		tr.fallbackMaterial = decls.FindMaterial("_default", true);
		a = decls.FindMaterial("gui/a", true);
		b = decls.FindMaterial("gui/b", true);
		added.clear();
		executed.clear();
		model.Clear();
	}
	void TearDown() override {
		vertexCache.EndFrame();
		vertexCache.EndFrame();
		R_ShutdownFrameData();
		tr.Clear();
		glConfig = glconfig_t();
		fileSystem = oldFileSystem;
		// Reset here and not at the end of the test that sets it, because a failed ASSERT leaves
		// that test early.
		r_lockSurfaces.SetBool(false);
	}
	// Vertexes of surface i as "x,y s,t" texts.
	std::vector<std::string> Corners(int i) const {
		// After Clear the model still has one surface with numVerts 0, so Corners(0) gives an
		// empty list when nothing was drawn. %g drops trailing zeros, hence expected texts such as
		// "10" and "0.5".
		std::vector<std::string> out;
		const guiModelSurface_t &s = model.surfaces[i];
		for (int v = 0; v < s.numVerts; v++) {
			const kaDrawVert &d = model.verts[s.firstVert + v];
			char text[64];
			snprintf(text, sizeof(text), "%g,%g %g,%g", d.xyz.x, d.xyz.y, d.st.x, d.st.y);
			out.push_back(text);
		}
		return out;
	}
	std::vector<int> Indexes(int i) const {
		const guiModelSurface_t &s = model.surfaces[i];
		// The values are returned as stored: they count from the surface's firstVert and are
		// positions in model.verts only when that is 0.
		return std::vector<int>(model.indexes.Ptr() + s.firstIndex, model.indexes.Ptr() + s.firstIndex + s.numIndexes);
	}

	RendererServices services;
	NamedMaterials decls;
	kaFileSystem *oldFileSystem = nullptr;
	const kaMaterial *a = nullptr, *b = nullptr;
	kaGuiModel model;
};

TEST_F(GuiModel, PicturesAreClippedToTheScreenWithTheirTextureCoordinates) {
	struct Case {
		float x, y, w, h;
		std::vector<std::string> corners;  // empty: nothing added
	};
	// A cut moves the texture coordinate by the share of the picture lost. At x = -10 with width
	// 20 half is gone, so s starts at 0.5; at y = -30 with height 40, t starts at 30 / 40 = 0.75;
	// at y = 470, 10 of 40 units remain and t ends at 0.25. Pictures that merely touch the screen
	// from outside, such as x = 640, and one of zero width add nothing.
	const Case cases[] = {
		{10, 20, 30, 40, {"10,20 0,0", "40,20 1,0", "40,60 1,1", "10,60 0,1"}},
		{-10, 0, 20, 10, {"0,0 0.5,0", "10,0 1,0", "10,10 1,1", "0,10 0.5,1"}},
		{630, 0, 20, 10, {"630,0 0,0", "640,0 0.5,0", "640,10 0.5,1", "630,10 0,1"}},
		{0, -30, 10, 40, {"0,0 0,0.75", "10,0 1,0.75", "10,10 1,1", "0,10 0,1"}},
		{0, 470, 10, 40, {"0,470 0,0", "10,470 1,0", "10,480 1,0.25", "0,480 0,0.25"}},
		{-30, 0, 20, 10, {}},
		{640, 0, 20, 10, {}},
		{0, 480, 10, 10, {}},
		{0, 0, 0, 10, {}},
	};
	for (const Case &c : cases) {
		model.Clear();
		model.DrawStretchPic(c.x, c.y, c.w, c.h, 0, 0, 1, 1, a);
		EXPECT_EQ(Corners(0), c.corners) << c.x << "," << c.y;
		if (!c.corners.empty()) {
			EXPECT_EQ(Indexes(0), (std::vector<int>{3, 0, 2, 2, 0, 1}));
			const kaDrawVert &v = model.verts[0];
			EXPECT_EQ(v.xyz.z, 0.0f);
			EXPECT_TRUE(v.normal == kaVec3(0, 0, 1) && v.tangents[0] == kaVec3(1, 0, 0) &&
				v.tangents[1] == kaVec3(0, 1, 0));
		}
	}
}

TEST_F(GuiModel, SurfacesChangeOnlyWithMaterialOrColourAfterDrawing) {
	model.SetColor(1, 0, 0, 1);  // nothing drawn yet: the first surface takes it
	model.DrawStretchPic(0, 0, 8, 8, 0, 0, 1, 1, a);
	model.DrawStretchPic(8, 0, 8, 8, 0, 0, 1, 1, a);
	model.SetColor(1, 0, 0, 1);  // the same colour
	model.DrawStretchTri(kaVec2(0, 0), kaVec2(4, 0), kaVec2(0, 4), kaVec2(0, 0), kaVec2(1, 0), kaVec2(0, 1), a);
	ASSERT_EQ(model.surfaces.Num(), 1);
	EXPECT_EQ(model.surfaces[0].material, a);
	EXPECT_EQ(model.surfaces[0].color[0], 1.0f);
	EXPECT_EQ(model.surfaces[0].color[1], 0.0f);
	EXPECT_EQ(model.surfaces[0].numVerts, 11);
	// The second picture starts at vertex 4, so its 3, 0, 2 becomes 7, 4, 6. The triangle starts
	// at vertex 8 and is stored as 1, 0, 2 above that, with its first two corners exchanged.
	EXPECT_EQ(Indexes(0), (std::vector<int>{3, 0, 2, 2, 0, 1, 7, 4, 6, 6, 4, 5, 9, 8, 10}))
		<< "indexes count from the surface's first vertex";

	model.SetColor(0, 1, 0, 1);
	// Surface 1 exists before anything is drawn in the new colour: SetColor itself opens it when
	// the current surface already holds vertexes.
	ASSERT_EQ(model.surfaces.Num(), 2);
	EXPECT_EQ(model.surfaces[1].material, a) << "a new colour keeps the material";
	model.DrawStretchPic(0, 0, 8, 8, 0, 0, 1, 1, a);
	model.DrawStretchPic(0, 0, 8, 8, 0, 0, 1, 1, b);
	ASSERT_EQ(model.surfaces.Num(), 3);
	EXPECT_EQ(model.surfaces[2].material, b);
	EXPECT_EQ(model.surfaces[2].color[1], 1.0f) << "a new material keeps the colour";
	// Surface 0 has 11 vertexes and 6 + 6 + 3 = 15 indexes, surface 1 has 4 and 6, so surface 2
	// begins at vertex 15 and index 21.
	EXPECT_EQ(model.surfaces[2].firstVert, 15);
	EXPECT_EQ(model.surfaces[2].firstIndex, 21);
	EXPECT_EQ(Indexes(2), (std::vector<int>{3, 0, 2, 2, 0, 1}));

	model.Clear();
	ASSERT_EQ(model.surfaces.Num(), 1);
	EXPECT_EQ(model.surfaces[0].material, tr.fallbackMaterial);
	EXPECT_EQ(model.surfaces[0].color[1], 1.0f);
	EXPECT_EQ(model.surfaces[0].color[0], 1.0f) << "white again";
	EXPECT_EQ(model.verts.Num(), 0);
	EXPECT_GE(model.verts.NumAllocated(), 1000) << "storage is kept";
}

TEST_F(GuiModel, CallsWithoutGLOrMaterialAreDropped) {
	model.DrawStretchPic(0, 0, 8, 8, 0, 0, 1, 1, nullptr);
	model.DrawStretchTri(kaVec2(0, 0), kaVec2(4, 0), kaVec2(0, 4), kaVec2(0, 0), kaVec2(1, 0), kaVec2(0, 1), nullptr);
	glConfig.isInitialized = false;
	// Blue is already 1 in the white that Clear sets, so the check on red decides: it would be 0
	// if this call had taken effect.
	model.SetColor(0, 0, 1, 1);
	model.DrawStretchPic(0, 0, 8, 8, 0, 0, 1, 1, a);
	kaDrawVert v[3] = {};
	const int idx[3] = {0, 1, 2};
	model.DrawStretchPic(v, idx, 3, 3, a, false, 0, 0, 640, 480);
	EXPECT_EQ(model.verts.Num(), 0);
	EXPECT_EQ(model.surfaces.Num(), 1);
	EXPECT_EQ(model.surfaces[0].color[2], 1.0f);
	EXPECT_EQ(model.surfaces[0].color[0], 1.0f);
}

// The z of 2 and the colour byte 7 are markers. The unclipped path hands the colour through; the
// clipped path keeps z but has 255 in the colour.
kaDrawVert Vert(float x, float y, float s, float t) {
	kaDrawVert v = {};
	v.xyz.Set(x, y, 2);
	v.st.Set(s, t);
	v.color[0] = 7;
	return v;
}

TEST_F(GuiModel, TriangleListsAreCopiedOrClipped) {
	// unclipped: copied as they are, indexes raised past the surface's vertexes
	model.DrawStretchPic(0, 0, 8, 8, 0, 0, 1, 1, a);
	const kaDrawVert tri[3] = {Vert(0, 0, 0, 0), Vert(100, 0, 1, 0), Vert(0, 100, 0, 1)};
	const int idx[3] = {0, 1, 2};
	model.DrawStretchPic(tri, idx, 3, 3, a, false, 0, 0, 640, 480);
	ASSERT_EQ(model.surfaces.Num(), 1);
	EXPECT_EQ(model.verts[4].color[0], 7);
	EXPECT_EQ(Indexes(0), (std::vector<int>{3, 0, 2, 2, 0, 1, 4, 5, 6}));

	// clipped, wholly inside: three vertexes of the screen plane, no source colour
	model.Clear();
	model.DrawStretchPic(tri, idx, 3, 3, a, true, 0, 0, 640, 480);
	EXPECT_EQ(Corners(0), (std::vector<std::string>{"0,0 0,0", "100,0 1,0", "0,100 0,1"}));
	EXPECT_EQ(model.verts[0].color[0], 255);
	EXPECT_EQ(model.verts[0].xyz.z, 2.0f);
	EXPECT_TRUE(model.verts[0].normal == kaVec3(0, 0, 1));

	// crossing x = 50: a quadrilateral as a fan of two triangles
	model.Clear();
	// The corners are (0,0), (100,0) and (0,100). Keeping x up to 50 leaves (0,0), (50,0), (50,50)
	// and (0,100). Over this triangle s is x / 100, so both new corners get 0.5. The loop finds
	// them by x, so the check doesn't depend on which corner comes first.
	model.DrawStretchPic(tri, idx, 3, 3, a, true, 0, 0, 50, 480);
	const std::vector<std::string> corners = Corners(0);
	ASSERT_EQ(corners.size(), 4u);
	EXPECT_EQ(Indexes(0), (std::vector<int>{0, 1, 2, 0, 2, 3}));
	int onEdge = 0;
	for (int i = 0; i < 4; i++) {
		const kaDrawVert &v = model.verts[i];
		EXPECT_LE(v.xyz.x, 50.0f);
		if (v.xyz.x == 50.0f) {
			onEdge++;
			EXPECT_FLOAT_EQ(v.st.x, 0.5f) << "the texture coordinates follow the cut";
		}
	}
	EXPECT_EQ(onEdge, 2);

	// wholly outside: nothing
	model.Clear();
	model.DrawStretchPic(tri, idx, 3, 3, a, true, 200, 200, 640, 480);
	EXPECT_EQ(model.verts.Num(), 0);
	EXPECT_EQ(model.indexes.Num(), 0);
}

TEST_F(GuiModel, FullScreenViewHoldsEverySurfaceInTheVirtualScreen) {
	// an empty first surface: nothing, whatever follows
	model.SetColor(0, 0, 0, 1);
	// Appended by hand, because SetColor on an undrawn surface recolours it in place and opens no
	// second one.
	model.surfaces.Alloc() = {a, {1, 1, 1, 1}, 0, 0, 0, 0};
	model.EmitFullScreen();
	EXPECT_TRUE(added.empty());
	EXPECT_EQ(frameData->cmdHead->next, nullptr);

	model.Clear();
	tr.frameTimeSeconds = 2.5f;
	model.SetColor(0.25f, 0.5f, 0.75f, 1);
	model.DrawStretchPic(0, 0, 8, 8, 0, 0, 1, 1, a);
	model.DrawStretchPic(0, 0, 8, 8, 0, 0, 1, 1, b);
	viewDef_s previous = {};
	tr.currentView = &previous;
	model.EmitFullScreen();
	EXPECT_EQ(tr.currentView, &previous);

	const emptyCommand_t *cmd = frameData->cmdHead->next;
	ASSERT_NE(cmd, nullptr);
	ASSERT_EQ(cmd->commandId, RC_DRAW_VIEW);
	const viewDef_s *view = static_cast<const drawViewCommand_t *>(cmd)->viewDef;
	EXPECT_EQ(view->renderView.width, 640);
	EXPECT_EQ(view->renderView.height, 480);
	EXPECT_EQ(view->viewport.x1, 0);
	EXPECT_EQ(view->viewport.x2, 1279);
	EXPECT_EQ(view->viewport.y2, 959);
	EXPECT_EQ(view->scissor.x1, 0);
	EXPECT_EQ(view->scissor.x2, 1279);
	EXPECT_EQ(view->scissor.y2, 959);
	// Column-major orthographic projection of the virtual screen. 0.003125 is 2 / 640, so x = 0
	// maps to -1 and x = 640 to 2 - 1 = 1. The y scale is negative with an offset of 1, so y = 0
	// maps to 1, the top, and y = 480 to -1.
	const float projection[16] = {0.003125f, 0, 0, 0, 0, -2.0f / 480, 0, 0, 0, 0, -2, 0, -1, 1, -1, 1};
	for (int i = 0; i < 16; i++) {
		EXPECT_FLOAT_EQ(view->projectionMatrix[i], projection[i]) << i;
		EXPECT_EQ(view->worldSpace.modelViewMatrix[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
		EXPECT_EQ(view->worldSpace.modelMatrix[i], 0.0f) << i;
	}
	EXPECT_EQ(view->floatTime, 2.5f);
	EXPECT_EQ(view->maxDrawSurfs, 2);
	EXPECT_NE(view->drawSurfs, nullptr);
	EXPECT_EQ(view->viewEntitys, nullptr);

	ASSERT_EQ(added.size(), 2u);
	for (const Added &s : added) {
		EXPECT_EQ(s.view, view) << "the new view is current while its surfaces are added";
		EXPECT_TRUE(s.hasCache);
		EXPECT_EQ(s.verts.size(), 4u);
		EXPECT_EQ(s.indexes, (std::vector<int>{3, 0, 2, 2, 0, 1}));
		EXPECT_EQ(s.parms[0], 0.25f);
		EXPECT_EQ(s.parms[2], 0.75f);
		EXPECT_FALSE(s.space.weaponDepthHack);
		EXPECT_EQ(s.radius, -1.0f);
		EXPECT_EQ(s.scissor.x2, 1279);
	}
	EXPECT_EQ(added[0].material, a);
	EXPECT_EQ(added[1].material, b);
}

TEST_F(GuiModel, EditorViewsKeepTheirRectangle) {
	viewDef_s editor = {};
	// This flag on the current view makes EmitFullScreen take over that view's rectangle and
	// scissor instead of the full screen.
	editor.isEditor = true;
	editor.renderView.x = 10;
	editor.renderView.y = 20;
	editor.renderView.width = 300;
	editor.renderView.height = 200;
	editor.scissor.x1 = 1;
	editor.scissor.x2 = 99;
	tr.currentView = &editor;
	model.DrawStretchPic(0, 0, 8, 8, 0, 0, 1, 1, a);
	model.EmitFullScreen();
	ASSERT_EQ(added.size(), 1u);
	const viewDef_s *view = added[0].view;
	EXPECT_EQ(view->renderView.x, 10);
	EXPECT_EQ(view->renderView.height, 200);
	EXPECT_EQ(view->viewport.x1, 10);
	// x + width = 10 + 300, and below y + height = 20 + 200: this path doesn't subtract one,
	// unlike the full-screen viewport, whose 1280 pixels end at 1279.
	EXPECT_EQ(view->viewport.x2, 310);
	EXPECT_EQ(view->viewport.y1, 20);
	EXPECT_EQ(view->viewport.y2, 220);
	EXPECT_EQ(view->scissor.x1, 1);
	EXPECT_EQ(view->scissor.x2, 99);
}

TEST_F(GuiModel, SurfacesGoIntoTheCurrentViewUnderTheModelMatrix) {
	viewDef_s view = {};
	view.scissor.x2 = 33;
	float scale[16] = {};
	for (int i = 0; i < 4; i++) scale[i * 5] = 2.0f;
	memcpy(view.worldSpace.modelViewMatrix, scale, sizeof(scale));
	float translate[16] = {};
	for (int i = 0; i < 4; i++) translate[i * 5] = 1.0f;
	translate[12] = 5.0f;
	tr.currentView = &view;
	tr.primaryView = &view;
	model.DrawStretchPic(0, 0, 8, 8, 0, 0, 1, 1, a);

	model.EmitToCurrentView(translate, true);
	ASSERT_EQ(added.size(), 1u);
	EXPECT_EQ(added[0].view, &view);
	EXPECT_TRUE(added[0].space.weaponDepthHack);
	EXPECT_EQ(added[0].space.modelMatrix[12], 5.0f);
	EXPECT_EQ(added[0].space.modelViewMatrix[0], 2.0f);
	EXPECT_EQ(added[0].space.modelViewMatrix[12], 10.0f) << "the model matrix goes first";
	EXPECT_EQ(added[0].scissor.x2, 33);

	// locked surfaces: the newest eye of the primary view
	r_lockSurfaces.SetBool(true);
	// Entry 1 gets a scale of 3 while the view keeps 2, so element 12 tells which was used: 3 * 5
	// = 15 from the locked view, 2 * 5 = 10 from the view itself.
	for (int i = 0; i < 4; i++) tr.lockedViews[1].worldSpace.modelViewMatrix[i * 5] = 3.0f;
	model.EmitToCurrentView(translate, false);
	ASSERT_EQ(added.size(), 2u);
	EXPECT_EQ(added[1].space.modelViewMatrix[12], 15.0f);

	tr.currentView = nullptr;
	model.EmitToCurrentView(translate, false);
	EXPECT_EQ(added.size(), 2u) << "no view is being built";
}

TEST_F(GuiModel, TheFramesTwoDimensionalDrawingIsAViewBeforeTheSwap) {
	tr.Init();
	tr.BeginFrame(1280, 960);
	tr.SetColor4(1, 0, 0, 1);
	tr.DrawStretchPic(-5, 0, 10, 10, 0, 0, 1, 1, a);
	tr.EndFrame(nullptr, nullptr);
	// The second frame draws nothing. If the first frame's picture were still held, it would be
	// emitted again and a second RC_DRAW_VIEW would show.
	tr.BeginFrame(1280, 960);
	tr.EndFrame(nullptr, nullptr);
	// Shut down before the checks, because a failed ASSERT would leave the test with tr still
	// initialised. The recorded geometry is a copy and stays readable.
	tr.Shutdown();

	ASSERT_EQ(executed.size(), 2u);
	EXPECT_EQ(executed[0], (std::vector<int>{RC_NOP, RC_SET_BUFFER, RC_DRAW_VIEW, RC_SWAP_BUFFERS}));
	EXPECT_EQ(executed[1], (std::vector<int>{RC_NOP, RC_SET_BUFFER, RC_SWAP_BUFFERS})) << "emptied after the frame";
	ASSERT_EQ(added.size(), 1u);
	EXPECT_EQ(added[0].material, a);
	EXPECT_EQ(added[0].parms[0], 1.0f);
	EXPECT_EQ(added[0].parms[1], 0.0f);
	EXPECT_EQ(added[0].verts[0].st.x, 0.5f) << "clipped at the left edge";
}

TEST_F(GuiModel, DemoPayloadReadsBackWithMaterialsByName) {
	model.SetColor(0.5f, 1, 1, 0.25f);
	model.DrawStretchPic(-4, 0, 8, 8, 0, 0, 1, 1, a);
	model.DrawStretchPic(0, 0, 8, 8, 0, 0, 1, 1, b);
	model.DrawStretchTri(kaVec2(0, 0), kaVec2(4, 0), kaVec2(0, 4), kaVec2(0, 0), kaVec2(1, 0), kaVec2(0, 1), b);
	{
		kaDemoFile demo;
		ASSERT_TRUE(demo.OpenForWriting("demos/gui.demo"));
		model.WriteToDemo(&demo);
		demo.Close();
	}
	const kaMaterial *oldB = b;
	// a different declaration under the same name
	std::unique_ptr<TestMaterial> oldA = std::move(decls.byName["gui/a"]);
	// Moving the pointer out leaves a null entry under the name, and FindMaterial would return
	// that null. Erasing the entry makes the next lookup create a new material. oldA keeps the
	// first one alive, so the pointer a stays valid and the new object can't get the same address,
	// on which the EXPECT_NE below relies.
	decls.byName.erase("gui/a");

	kaGuiModel read;
	read.Clear();
	{
		kaDemoFile demo;
		ASSERT_TRUE(demo.OpenForReading("demos/gui.demo"));
		read.ReadFromDemo(&demo);
	}
	ASSERT_EQ(read.verts.Num(), model.verts.Num());
	EXPECT_EQ(memcmp(read.verts.Ptr(), model.verts.Ptr(), model.verts.Num() * sizeof(kaDrawVert)), 0);
	ASSERT_EQ(read.indexes.Num(), model.indexes.Num());
	EXPECT_EQ(memcmp(read.indexes.Ptr(), model.indexes.Ptr(), model.indexes.Num() * sizeof(int)), 0);
	ASSERT_EQ(read.surfaces.Num(), 2);
	for (int i = 0; i < 2; i++) {
		const guiModelSurface_t &w = model.surfaces[i], &r = read.surfaces[i];
		EXPECT_EQ(memcmp(w.color, r.color, sizeof(w.color)), 0);
		EXPECT_EQ(w.firstVert, r.firstVert);
		EXPECT_EQ(w.numVerts, r.numVerts);
		EXPECT_EQ(w.firstIndex, r.firstIndex);
		EXPECT_EQ(w.numIndexes, r.numIndexes);
	}
	EXPECT_STREQ(read.surfaces[0].material->GetName(), "gui/a");
	EXPECT_NE(read.surfaces[0].material, a);
	EXPECT_EQ(read.surfaces[1].material, oldB);

	// drawing goes on in the last surface read
	read.DrawStretchPic(0, 0, 8, 8, 0, 0, 1, 1, read.surfaces[1].material);
	EXPECT_EQ(read.surfaces.Num(), 2);
	// Surface 1 came back with a picture and a triangle, 4 + 3 vertexes, and the new picture adds
	// 4.
	EXPECT_EQ(read.surfaces[1].numVerts, 11);
}

TEST_F(GuiModel, MalformedDemoPayloadIsADropError) {
	struct Case {
		int numVerts, index, firstVert, numVerts2;
		const char *what;
	};
	// The fields are the vertex count, the third index, the surface's first vertex and the
	// surface's vertex count. With 3 vertexes the valid indexes are 0 to 2, so 3 and -1 are
	// refused; a first vertex of 1 with 3 vertexes would need a list of 4.
	const Case cases[] = {
		{-1, 0, 0, 3, "a negative vertex count"},
		{3, 3, 0, 3, "an index past the surface"},
		{3, 0, 1, 3, "vertexes past the list"},
		{3, -1, 0, 3, "a negative index"},
	};
	for (const Case &c : cases) {
		{
			kaDemoFile demo;
			ASSERT_TRUE(demo.OpenForWriting("demos/bad.demo"));
			demo.WriteInt(c.numVerts);
			// A vertex is 14 floats and one int in the payload. For a count of -1 the loop writes
			// none and the index count follows directly.
			for (int i = 0; i < c.numVerts; i++) {
				for (int f = 0; f < 14; f++) demo.WriteFloat(0);
				demo.WriteInt(0);
			}
			demo.WriteInt(3);
			demo.WriteInt(0);
			demo.WriteInt(1);
			demo.WriteInt(c.index);
			demo.WriteInt(1);
			demo.WriteInt(0);
			for (int f = 0; f < 4; f++) demo.WriteFloat(1);
			demo.WriteInt(c.firstVert);
			demo.WriteInt(c.numVerts2);
			demo.WriteInt(0);
			demo.WriteInt(3);
			demo.WriteHashString("gui/a");
			demo.Close();
		}
		kaGuiModel read;
		read.Clear();
		// Fills the model first, so the counts after the error show that earlier content is gone
		// too, not merely that nothing was added.
		read.DrawStretchPic(0, 0, 8, 8, 0, 0, 1, 1, a);
		kaDemoFile demo;
		ASSERT_TRUE(demo.OpenForReading("demos/bad.demo"));
		EXPECT_EQ(tavro_test::Caught([&] { read.ReadFromDemo(&demo); }),
			tavro_test::Failure(ERR_DROP, CAUSE_BAD_FORMAT, "demos/bad.demo"))
			<< c.what;
		EXPECT_EQ(read.verts.Num(), 0) << "nothing of the bad payload stays";
		EXPECT_EQ(read.surfaces.Num(), 1);
	}

	// a payload cut short anywhere
	for (int cut : {0, 1, 10, 16, 17, 18}) {
		{
			kaDemoFile demo;
			ASSERT_TRUE(demo.OpenForWriting("demos/cut.demo"));
			// 1 vertex of 15 values, 1 index, 1 surface of 9 values and its name
			const int values = 1 + 15 + 2 + 1 + 9;
			// Written whatever the cut is, so cuts 0 and 1 give the same file: a vertex count of 1
			// and nothing more.
			demo.WriteInt(1);
			// Value 0 is the vertex count, 1 to 15 the vertex, 16 the index count and 17 the
			// index. Cut 10 therefore ends inside the vertex, 16 before the index count, 17
			// between that count and its index, and 18 before the surface count.
			for (int i = 1; i < values && i < cut; i++) demo.WriteInt(i == 16 || i == 18 ? 1 : 0);
			demo.Close();
		}
		kaGuiModel read;
		read.Clear();
		kaDemoFile demo;
		ASSERT_TRUE(demo.OpenForReading("demos/cut.demo"));
		EXPECT_EQ(tavro_test::Caught([&] { read.ReadFromDemo(&demo); }),
			tavro_test::Failure(ERR_DROP, CAUSE_BAD_FORMAT, "demos/cut.demo"))
			<< cut;
		EXPECT_EQ(read.verts.Num(), 0);
	}
}

}  // namespace
