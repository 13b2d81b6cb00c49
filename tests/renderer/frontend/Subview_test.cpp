// Subviews in a loaded room without a GL context: the precise screen cull,
// a mirror's reflected view with its clip plane, scissor and area origin, a
// mirror seen from behind or skipped, two mirrors facing each other, and the
// texture-rendered mirror, x-ray and remote-camera stages made once per
// frame. The views queued are read from the frame's command list.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "renderer/RenderCommands.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/frontend/ViewRender.h"
#include "renderer/frontend/ViewSurfaces.h"
#include "renderer/material/Material.h"
#include "support/WorldFixture.h"

namespace {

using tavro_test::corners_t;
using tavro_test::SurfaceModel;

class Subview : public tavro_test::WorldTest {
protected:
	void SetUp() override {
		WorldTest::SetUp();
		tavro_test::procRow_t row;
		row.rooms = 1;
		row.size = 1024;
		ASSERT_TRUE(Load("room", tavro_test::ProcRow(row)));
		mirror = materials.Get("textures/mirror");
		ASSERT_TRUE(mirror->ParseText("{ mirror { blend GL_DST_COLOR, GL_ZERO map _white } }"));
		ASSERT_TRUE(mirror->needsSubview);
		services.images.imgScratch = &services.images.images["_scratch"];
		services.images.imgScratch2 = &services.images.images["_scratch2"];
		R_ToggleSmpFrame();
	}
	void TearDown() override {
		r_skipSubviews.SetInteger(0);
		tr.guiDepth = 0;
		WorldTest::TearDown();
	}
	// A square of side size in the plane x = at, centred on (y, z), its visible side towards -X (or +X).
	static corners_t Square(float at, float y, float z, float size, bool towardsPlusX = false) {
		const float h = size * 0.5f;
		const kaVec3 a(at, y - h, z - h), b(at, y + h, z - h), c(at, y + h, z + h), d(at, y - h, z + h);
		// (c - a) x (b - a) is the visible side's normal: +X for {a, d, c}
		return towardsPlusX ? corners_t{a, d, c, a, c, b} : corners_t{a, b, c, a, c, d};
	}
	kaRenderEntityLocal *Surface(const corners_t &corners, const kaMaterial *material) {
		models.emplace_back(new SurfaceModel);
		models.back()->surfaces.push_back({0, material, Tris(corners)});
		return Entity(*models.back());
	}
	// The views R_RenderView queues for a 640 x 480 view from the eye, in queue order.
	std::vector<const viewDef_s *> Render(const kaVec3 &eye, const kaMat3 &axis = mat3_identity) {
		R_ToggleSmpFrame();
		tr.frameNumber++;
		viewDef_s *view = static_cast<viewDef_s *>(R_ClearedFrameAlloc(sizeof(viewDef_s)));
		view->renderView.width = 640;
		view->renderView.height = 480;
		view->renderView.fov_x = 90.0f;
		view->renderView.fov_y = 73.74f;
		view->renderView.viewOrigin = eye;
		view->renderView.viewAxis = axis;
		view->renderView.viewId = 7;
		view->viewport = {0, 0, 639, 479, 0.0f, 1.0f};
		view->scissor = view->viewport;
		view->initialViewAreaOrigin = eye;
		view->renderWorld = world;
		tr.primaryView = view;
		R_RenderView(view);
		std::vector<const viewDef_s *> views;
		for (const emptyCommand_t *cmd = frameData->cmdHead; cmd; cmd = cmd->next) {
			if (cmd->commandId == RC_DRAW_VIEW) {
				views.push_back(static_cast<const drawViewCommand_t *>(cmd)->viewDef);
			}
		}
		return views;
	}

	tavro_test::TestMaterial *mirror = nullptr;
	std::vector<std::unique_ptr<SurfaceModel>> models;
};

TEST_F(Subview, APreciseCullGivesTheVisiblePartOrCullsWhatFacesAway) {
	const kaRenderEntityLocal *def = Surface(Square(300, 0, 0, 100), mirror);
	const std::vector<const viewDef_s *> views = Render(kaVec3(0, 0, 0));
	ASSERT_FALSE(views.empty());
	viewDef_s *main = const_cast<viewDef_s *>(views.back());
	tr.currentView = main;
	drawSurf_t surf{};
	surf.geo = def->parms.hModel->Surface(0)->geometry;
	surf.space = R_SetEntityDefViewEntity(const_cast<kaRenderEntityLocal *>(def));
	kaBounds ndc;
	ASSERT_FALSE(R_PreciseCullSurface(&surf, ndc));
	// 50 units either side at 300: a sixth of the half-width
	EXPECT_NEAR(ndc[0].x, -1.0f / 6, 1e-4f);
	EXPECT_NEAR(ndc[1].x, 1.0f / 6, 1e-4f);
	EXPECT_GT(ndc[0].z, 0.0f);
	EXPECT_LT(ndc[1].z, 1.0f);

	const struct {
		const char *name;
		corners_t corners;
		int guiDepth;
		bool culled;
	} cases[] = {
		{"facing away", Square(300, 0, 0, 100, true), 0, true},
		{"facing away in a nested GUI", Square(300, 0, 0, 100, true), 1, false},
		{"behind the eye", Square(-300, 0, 0, 100, true), 0, true},
		{"beyond the left side, facing", Square(300, 600, 0, 100), 0, true},
	};
	for (const auto &c : cases) {
		srfTriangles_s *tri = Tris(c.corners);
		surf.geo = tri;
		surf.space = &main->worldSpace;
		tr.guiDepth = c.guiDepth;
		EXPECT_EQ(R_PreciseCullSurface(&surf, ndc), c.culled) << c.name;
		EXPECT_EQ(ndc.IsCleared(), c.culled) << c.name;
	}
	tr.currentView = nullptr;
}

TEST_F(Subview, AMirrorIsDrawnFromTheEyeReflectedInItsPlane) {
	const kaRenderEntityLocal *first = Surface(Square(300, 0, 0, 100), mirror);
	const kaMat3 axis = kaAngles(0, 20, 0).ToMat3();
	const std::vector<const viewDef_s *> views = Render(kaVec3(10, -40, 5), axis);
	ASSERT_EQ(views.size(), 2u) << "the mirror's view is queued before the view that shows it";
	const viewDef_s *sub = views[0], *main = views[1];
	EXPECT_TRUE(sub->isSubview);
	EXPECT_TRUE(sub->isMirror);
	EXPECT_FALSE(main->isMirror);
	EXPECT_EQ(sub->superView, main);
	ASSERT_NE(sub->subviewSurface, nullptr);
	EXPECT_EQ(sub->subviewSurface->material, mirror);
	EXPECT_EQ(sub->renderView.viewId, 0);
	EXPECT_TRUE(sub->renderView.viewOrigin.Compare(kaVec3(590, -40, 5), 1e-3f)) << sub->renderView.viewOrigin.ToString();
	for (int i = 0; i < 3; i++) {
		const kaVec3 want(-axis[i].x, axis[i].y, axis[i].z);
		EXPECT_TRUE(sub->renderView.viewAxis[i].Compare(want, 1e-5f)) << i;
	}
	ASSERT_EQ(sub->numClipPlanes, 1);
	EXPECT_TRUE(sub->clipPlanes[0].Compare(kaPlane(-1, 0, 0, 300), 1e-5f)) << "facing the eye's side";
	EXPECT_TRUE(sub->initialViewAreaOrigin.Compare(kaVec3(284, 0, 0), 1e-3f));
	// the scissor is the mirror on the screen, one pixel more on every side
	kaScreenRect want;
	want.Clear();
	tr.currentView = const_cast<viewDef_s *>(main);
	for (const kaVec3 &corner : {kaVec3(300, -50, -50), kaVec3(300, 50, 50), kaVec3(300, -50, 50), kaVec3(300, 50, -50)}) {
		kaVec3 ndc;
		R_GlobalToNormalizedDeviceCoordinates(corner, ndc);
		want.AddPoint(320.0f * (ndc.x + 1), 240.0f * (ndc.y + 1));
	}
	tr.currentView = nullptr;
	EXPECT_NEAR(sub->scissor.x1, want.x1 - 1, 1);
	EXPECT_NEAR(sub->scissor.x2, want.x2 + 1, 1);
	EXPECT_NEAR(sub->scissor.y1, want.y1 - 1, 1);
	EXPECT_NEAR(sub->scissor.y2, want.y2 + 1, 1);

	// a mirror partly off the screen's left side is scissored to its visible part
	world->FreeEntityDef(first->index);
	Surface(Square(300, 330, 0, 100), mirror);
	const std::vector<const viewDef_s *> edge = Render(kaVec3(0, 0, 0));
	ASSERT_EQ(edge.size(), 2u);
	EXPECT_EQ(edge[0]->scissor.x1, 0);
	EXPECT_NEAR(edge[0]->scissor.x2, int(320.0f * (1.0f - 280.0f / 300.0f)) + 1, 1);
}

TEST_F(Subview, MirrorsSeenFromBehindSkippedOrFacingEachOtherStop) {
	tavro_test::TestMaterial *twoSided = materials.Get("textures/twosidedmirror");
	ASSERT_TRUE(twoSided->ParseText("{ mirror twoSided { blend GL_DST_COLOR, GL_ZERO map _white } }"));
	const kaRenderEntityLocal *behind = Surface(Square(300, 0, 0, 100, true), twoSided);
	EXPECT_EQ(Render(kaVec3(0, 0, 0)).size(), 1u) << "seen from behind";
	world->FreeEntityDef(behind->index);
	// a mirror whose first triangle has no plane reflects nothing: that
	// triangle faces no eye
	corners_t flat = Square(300, 0, 0, 100);
	flat[1] = flat[0];
	const kaRenderEntityLocal *planeless = Surface(flat, mirror);
	EXPECT_EQ(Render(kaVec3(0, 0, 0)).size(), 1u) << "no plane";
	world->FreeEntityDef(planeless->index);

	// A at x 300 facing the eye, B at x -300 facing A
	Surface(Square(300, 0, 0, 200), mirror);
	Surface(Square(-300, 0, 0, 200, true), mirror);
	r_skipSubviews.SetInteger(1);
	EXPECT_EQ(Render(kaVec3(0, 0, 0)).size(), 1u) << "subviews skipped";
	r_skipSubviews.SetInteger(0);
	const std::vector<const viewDef_s *> views = Render(kaVec3(0, 0, 0));
	ASSERT_EQ(views.size(), 3u) << "B in A, then A again is the surface looked through";
	const viewDef_s *inB = views[0], *inA = views[1], *main = views[2];
	EXPECT_EQ(inA->superView, main);
	EXPECT_EQ(inB->superView, inA);
	EXPECT_TRUE(inA->isMirror);
	EXPECT_FALSE(inB->isMirror) << "a mirror in a mirror turns the world back";
	EXPECT_TRUE(inA->renderView.viewOrigin.Compare(kaVec3(600, 0, 0), 1e-3f));
	EXPECT_TRUE(inB->renderView.viewOrigin.Compare(kaVec3(-1200, 0, 0), 1e-3f));
}

TEST_F(Subview, RenderStagesAreRenderedOncePerFrameIntoTheirImages) {
	tavro_test::TestMaterial *xray = materials.Get("textures/xray");
	ASSERT_TRUE(xray->ParseText("{ { blend add xrayRenderMap 256 128 } }"));
	tavro_test::TestMaterial *camera = materials.Get("textures/camera");
	ASSERT_TRUE(camera->ParseText("{ { remoteRenderMap 128 128 } }"));
	tavro_test::TestMaterial *glass = materials.Get("textures/glassmirror");
	ASSERT_TRUE(glass->ParseText("{ { mirrorRenderMap 64 64 } }"));
	ASSERT_TRUE(xray->needsSubview && camera->needsSubview && glass->needsSubview);

	// two surfaces of the x-ray material: one render
	const int left = Surface(Square(300, -120, 0, 60), xray)->index;
	const int right = Surface(Square(300, 120, 0, 60), xray)->index;
	std::vector<const viewDef_s *> views = Render(kaVec3(0, 0, 0));
	ASSERT_EQ(views.size(), 2u);
	const textureStage_t &stage = xray->stages[0].texture;
	EXPECT_TRUE(views[0]->isXraySubview);
	EXPECT_TRUE(views[0]->isSubview);
	EXPECT_FALSE(views[0]->isMirror);
	EXPECT_EQ(views[0]->renderView.width, 640);
	EXPECT_EQ(views[0]->renderView.height, 480);
	EXPECT_EQ(views[0]->superView, views[1]);
	EXPECT_EQ(stage.image, services.images.imgScratch2);
	EXPECT_EQ(stage.lastRenderFrame, tr.frameNumber);
	EXPECT_EQ(Render(kaVec3(0, 0, 0)).size(), 2u) << "again in the next frame";
	world->FreeEntityDef(left);
	world->FreeEntityDef(right);

	// a camera surface shows its entity's remote view, none without one
	kaRenderEntityLocal *screen = Surface(Square(300, 0, 0, 60), camera);
	EXPECT_EQ(Render(kaVec3(0, 0, 0)).size(), 1u);
	renderView_s remote{};
	remote.viewId = 3;
	remote.viewOrigin.Set(-200, 100, 50);
	remote.viewAxis = mat3_identity;
	remote.fov_x = remote.fov_y = 60.0f;
	renderEntity_s parms = screen->parms;
	parms.remoteView = &remote;
	world->UpdateEntityDef(screen->index, &parms);
	views = Render(kaVec3(0, 0, 0));
	ASSERT_EQ(views.size(), 2u);
	EXPECT_EQ(views[0]->renderView.viewOrigin, remote.viewOrigin);
	EXPECT_EQ(views[0]->renderView.viewId, 0);
	EXPECT_EQ(views[0]->initialViewAreaOrigin, remote.viewOrigin);
	EXPECT_EQ(views[0]->renderView.width, 640);
	EXPECT_EQ(camera->stages[0].texture.image, services.images.imgScratch) << "a stage without an image";
	world->FreeEntityDef(screen->index);

	// a stage without a size has nothing to render into
	tavro_test::TestMaterial *sizeless = materials.Get("textures/sizeless");
	ASSERT_TRUE(sizeless->ParseText("{ { blend add xrayRenderMap 0 0 } }"));
	const kaRenderEntityLocal *empty = Surface(Square(300, 0, 0, 60), sizeless);
	EXPECT_EQ(Render(kaVec3(0, 0, 0)).size(), 1u);
	world->FreeEntityDef(empty->index);

	// a mirror rendered into a texture is a reflected view too
	Surface(Square(300, 0, 0, 60), glass);
	views = Render(kaVec3(0, 0, 0));
	ASSERT_EQ(views.size(), 2u);
	EXPECT_TRUE(views[0]->isMirror);
	EXPECT_TRUE(views[0]->renderView.viewOrigin.Compare(kaVec3(600, 0, 0), 1e-3f));
	EXPECT_EQ(glass->stages[0].texture.image, services.images.imgScratch);
}

}  // namespace
