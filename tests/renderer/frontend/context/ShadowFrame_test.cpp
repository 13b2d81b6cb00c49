// Stencil shadows in whole frames on llvmpipe: a pillar standing in the lit
// box room casts its shadow on the floor from a point light. The shadowed
// floor is black and the floor beside it at the level the light gives it,
// from an eye outside the volume (depth pass), inside it (depth fail),
// outside the light's box where only the clipped volume's rear caps close it;
// a mirror shows the shadow darker; r_shadows 0 takes the shadow away, and
// the other ways of drawing or building the same volumes give the same frame.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "renderer/frontend/TriSurf.h"
#include "renderer/frontend/ViewRender.h"
#include "support/ContentFrame.h"
#include "support/WorldFixture.h"

namespace {

using tavro_test::SurfaceModel;

// The light, the floor point under the pillar's shadow and one beside it in
// the light, and the grey of the lit material.
const kaVec3 LIGHT(380, 0, 0);
const kaVec3 SHADOWED(168, 0, -256), BESIDE(168, 100, -256);
const int LIT_GREY = 128;

class ShadowFrame : public tavro_test::ContentFrame<128, 96> {
protected:
	void AddFiles() override {
		services.services.files.AddFile("materials/shadowframe.mtr",
			"textures/test/mirror\n{\n\tmirror\n\t{\n\t\tblend GL_DST_COLOR, GL_ZERO\n\t\tmap _white\n\t}\n}\n");
	}
	void SetUp() override {
		ContentFrame::SetUp();
		ASSERT_TRUE(LoadLitRoom());
		AddLight(LIGHT, 300);
		pillar = Box(kaVec3(240, -16, -255), kaVec3(272, 16, -56), declManager->FindMaterial("textures/test/lit"));
	}
	void TearDown() override {
		r_shadows.SetBool(true);
		r_useExternalShadows.SetInteger(1);
		r_useTurboShadow.SetBool(true);
		r_useShadowVertexProgram.SetBool(true);
		r_useInteractionScissors.SetInteger(2);
		world->FreeDefs();
		R_FreeDeferredTriSurfs(frameData);
		models.clear();
		for (srfTriangles_s *tri : tris) R_ReallyFreeStaticTriSurf(tri);
		ContentFrame::TearDown();
	}

	// An entity of a surface of quads (four corners each) with their normals,
	// ready to light and to cast shadows.
	kaRenderEntityLocal *Quads(const std::vector<kaVec3> &corners, const std::vector<kaVec3> &normals,
		const kaMaterial *material) {
		const int numQuads = int(normals.size());
		srfTriangles_s *tri = R_AllocStaticTriSurf();
		R_AllocStaticTriSurfVerts(tri, numQuads * 4);
		R_AllocStaticTriSurfIndexes(tri, numQuads * 6);
		for (int q = 0; q < numQuads; q++) {
			for (int k = 0; k < 4; k++) {
				kaDrawVert &v = tri->verts[q * 4 + k];
				v = kaDrawVert();
				v.xyz = corners[size_t(q * 4 + k)];
				v.normal = normals[size_t(q)];
				v.st.Set(k == 1 || k == 2 ? 1.0f : 0.0f, k >= 2 ? 1.0f : 0.0f);
			}
			// (c - a) x (b - a) along the normal
			const kaVec3 &a = tri->verts[q * 4].xyz, &b = tri->verts[q * 4 + 1].xyz, &c = tri->verts[q * 4 + 2].xyz;
			const bool turn = (c - a).Cross(b - a) * normals[size_t(q)] < 0.0f;
			const int order[6] = {0, 1, 2, 0, 2, 3}, turned[6] = {0, 2, 1, 0, 3, 2};
			for (int i = 0; i < 6; i++) tri->indexes[q * 6 + i] = q * 4 + (turn ? turned[i] : order[i]);
		}
		tri->numVerts = numQuads * 4;
		tri->numIndexes = numQuads * 6;
		R_CleanupTriangles(tri, false, true, false);
		tris.push_back(tri);
		models.emplace_back(new SurfaceModel("models/pillar.ase"));
		models.back()->surfaces.push_back({0, material, tri});
		models.back()->bounds = tri->bounds;
		renderEntity_s re{};
		re.hModel = models.back().get();
		re.axis = mat3_identity;
		for (int i = 0; i < 4; i++) re.shaderParms[i] = 1.0f;
		return world->entityDefs[world->AddEntityDef(&re)];
	}
	// A closed box seen from outside.
	kaRenderEntityLocal *Box(const kaVec3 &mins, const kaVec3 &maxs, const kaMaterial *material) {
		std::vector<kaVec3> corners, normals;
		for (int axis = 0; axis < 3; axis++) {
			const int u = (axis + 1) % 3, v = (axis + 2) % 3;
			for (int side = 0; side < 2; side++) {
				kaVec3 normal(0, 0, 0);
				normal[axis] = side ? 1.0f : -1.0f;
				normals.push_back(normal);
				const int uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
				for (const auto &c : uv) {
					kaVec3 p;
					p[axis] = side ? maxs[axis] : mins[axis];
					p[u] = c[0] ? maxs[u] : mins[u];
					p[v] = c[1] ? maxs[v] : mins[v];
					corners.push_back(p);
				}
			}
		}
		return Quads(corners, normals, material);
	}
	// The view axis from the eye towards the target, level sideways.
	static kaMat3 LookAt(const kaVec3 &eye, const kaVec3 &target) {
		kaVec3 forward = target - eye;
		forward.Normalize();
		kaVec3 left = kaVec3(0, 0, 1).Cross(forward);
		left.Normalize();
		return kaMat3(forward, left, forward.Cross(left));
	}
	// The view looking at the middle of the two floor points.
	static renderView_s FloorView(const kaVec3 &eye) { return View(eye, LookAt(eye, (SHADOWED + BESIDE) * 0.5f)); }
	// The mean red of the 3 x 3 pixels where the view shows the point.
	static int Red(const std::vector<uint8_t> &px, const renderView_s &view, const kaVec3 &point) {
		viewDef_s def{};
		def.renderView = view;
		R_SetViewMatrix(&def);
		R_SetupProjection(&def);
		kaVec4 eye, clip;
		R_TransformModelToClip(point, def.worldSpace.modelViewMatrix, def.projectionMatrix, eye, clip);
		const int x = int((clip.x / clip.w + 1.0f) * 0.5f * WIDTH), y = int((clip.y / clip.w + 1.0f) * 0.5f * HEIGHT);
		EXPECT_TRUE(clip.w > 0 && x > 0 && x < WIDTH - 1 && y > 0 && y < HEIGHT - 1) << point.ToString() << " is off the view";
		int sum = 0;
		for (int dy = -1; dy <= 1; dy++) {
			for (int dx = -1; dx <= 1; dx++) sum += Pixel(px, std::min(std::max(x + dx, 0), WIDTH - 1),
				std::min(std::max(y + dy, 0), HEIGHT - 1))[0];
		}
		return sum / 9;
	}
	// The level the light alone gives the floor at the point.
	static int FloorLevel(const kaVec3 &point) {
		return tavro_test::LitLevel(LIT_GREY, point, kaVec3(0, 0, 1), LIGHT);
	}
	// The shadowed point black (the light is the only one), the point beside
	// it as the light alone lights it; with lit, both as the light lights them.
	static ::testing::AssertionResult Shadowed(int shadowed, int beside, bool lit = false) {
		const int wantShadowed = lit ? FloorLevel(SHADOWED) : 0, wantBeside = FloorLevel(BESIDE);
		if (std::abs(shadowed - wantShadowed) <= 2 && std::abs(beside - wantBeside) <= 2) {
			return ::testing::AssertionSuccess();
		}
		return ::testing::AssertionFailure() << "shadowed " << shadowed << " for " << wantShadowed << ", beside "
											 << beside << " for " << wantBeside;
	}
	static ::testing::AssertionResult Unshadowed(int shadowed, int beside) { return Shadowed(shadowed, beside, true); }
	// The shadowed point clearly darker than the lit one beside it, for views
	// where a pixel's level moves by several steps from one pixel to the next.
	static ::testing::AssertionResult Darker(int shadowed, int beside) {
		if (beside > 40 && shadowed * 2 < beside) {
			return ::testing::AssertionSuccess();
		}
		return ::testing::AssertionFailure() << "shadowed " << shadowed << ", beside " << beside;
	}
	// Pixels whose colours differ by more than a few steps.
	static int Differing(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
		int n = 0;
		for (size_t i = 0; i + 3 < a.size(); i += 4) {
			for (size_t c = 0; c < 3; c++) {
				if (std::abs(int(a[i + c]) - int(b[i + c])) > 4) {
					n++;
					break;
				}
			}
		}
		return n;
	}
	// The shadow-volume flags of the pillar's volume in the last frame.
	int PillarShadowFlags() const {
		const viewLight_s *vLight = world->lightDefs[0]->viewLight;
		const srfTriangles_s *shadow = pillar->firstInteraction->surfaces[0].shadowTris;
		for (const drawSurf_t *s = vLight ? vLight->globalShadows : nullptr; s; s = s->nextOnLight) {
			if (s->geo == shadow) return s->dsFlags;
		}
		return -1;
	}
	// At most one pixel in 200 may differ, along the volumes' silhouettes.
	static constexpr int FEW_PIXELS = WIDTH * HEIGHT / 200;

	kaRenderEntityLocal *pillar = nullptr;
	std::vector<std::unique_ptr<SurfaceModel>> models;
	std::vector<srfTriangles_s *> tris;
};

TEST_F(ShadowFrame, ThePillarsShadowIsDarkerThanTheFloorBesideItFromOutsideTheVolume) {
	// in the light, off the line from the light through the pillar: depth pass
	const renderView_s view = FloorView(kaVec3(150, -150, -100));
	const std::vector<uint8_t> px = Frame(view);
	EXPECT_TRUE(Shadowed(Red(px, view, SHADOWED), Red(px, view, BESIDE)));
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
	EXPECT_EQ(PillarShadowFlags(), 0) << "drawn as seen from outside";
	ASSERT_NE(world->entityDefs[pillar->index]->firstInteraction, nullptr);
	const kaInteraction *inter = pillar->firstInteraction;
	ASSERT_GT(inter->numSurfaces, 0);
	ASSERT_NE(inter->surfaces[0].shadowTris, nullptr) << "the pillar casts a volume";

	// every pass through the volumes counts alike, and the shadow scissor of
	// the polyhedra keeps all of it
	r_useExternalShadows.SetInteger(0);
	EXPECT_LE(Differing(Frame(view), px), FEW_PIXELS) << "depth fail with every cap";
	r_useExternalShadows.SetInteger(1);
	r_useInteractionScissors.SetInteger(-1);
	EXPECT_LE(Differing(Frame(view), px), FEW_PIXELS) << "the shadow's own scissor";
	r_useInteractionScissors.SetInteger(2);

	// without shadows the light reaches both points
	r_shadows.SetBool(false);
	const std::vector<uint8_t> bare = Frame(view);
	EXPECT_TRUE(Unshadowed(Red(bare, view, SHADOWED), Red(bare, view, BESIDE)));
}

TEST_F(ShadowFrame, FromInsideTheVolumeEveryFormOfItGivesTheSameShadow) {
	// on the line from the light through the pillar: depth fail
	const renderView_s view = FloorView(kaVec3(100, 0, -170));
	const std::vector<uint8_t> px = Frame(view);
	EXPECT_TRUE(Shadowed(Red(px, view, SHADOWED), Red(px, view, BESIDE)));
	EXPECT_EQ(PillarShadowFlags(), DSF_VIEW_INSIDE_SHADOW);
	const srfTriangles_s *shadow = pillar->firstInteraction->surfaces[0].shadowTris;
	ASSERT_NE(shadow, nullptr);
	EXPECT_EQ(shadow->shadowVertexes, nullptr) << "the vertex-program form";

	// the CPU form extrudes its own vertexes the same way
	r_useShadowVertexProgram.SetBool(false);
	world->FreeInteractions();
	EXPECT_LE(Differing(Frame(view), px), FEW_PIXELS) << "the CPU turbo form";
	shadow = pillar->firstInteraction->surfaces[0].shadowTris;
	ASSERT_NE(shadow, nullptr);
	EXPECT_NE(shadow->shadowVertexes, nullptr);
	EXPECT_EQ(shadow->shadowCapPlaneBits, 64);

	// the volume clipped to the light shadows the same floor
	r_useTurboShadow.SetBool(false);
	world->FreeInteractions();
	const std::vector<uint8_t> clipped = Frame(view);
	EXPECT_TRUE(Shadowed(Red(clipped, view, SHADOWED), Red(clipped, view, BESIDE)));
	shadow = pillar->firstInteraction->surfaces[0].shadowTris;
	ASSERT_NE(shadow, nullptr);
	EXPECT_NE(shadow->shadowCapPlaneBits & 63, 0);
}

TEST_F(ShadowFrame, FromOutsideTheLightTheClippedVolumeIsClosedByItsRearCaps) {
	// beyond the light's -X face, in line with the light and the pillar: the
	// ray to the floor enters the clipped volume through its rear cap
	const renderView_s view = FloorView(kaVec3(40, 0, -220));
	r_useTurboShadow.SetBool(false);
	const std::vector<uint8_t> px = Frame(view);
	EXPECT_TRUE(Shadowed(Red(px, view, SHADOWED), Red(px, view, BESIDE)));
	EXPECT_EQ(PillarShadowFlags(), DSF_VIEW_INSIDE_SHADOW);
	const srfTriangles_s *shadow = pillar->firstInteraction->surfaces[0].shadowTris;
	ASSERT_NE(shadow, nullptr);
	ASSERT_LT(shadow->numShadowIndexesNoCaps, shadow->numShadowIndexesNoFrontCaps) << "rear caps to draw";
	const viewLight_s *vLight = world->lightDefs[0]->viewLight;
	ASSERT_NE(vLight, nullptr);
	EXPECT_FALSE(vLight->viewInsideLight);
	EXPECT_NE(vLight->viewSeesShadowPlaneBits & shadow->shadowCapPlaneBits, 0);
	r_useExternalShadows.SetInteger(0);
	EXPECT_LE(Differing(Frame(view), px), FEW_PIXELS) << "depth fail with every cap";
}

TEST_F(ShadowFrame, TheShadowShowsInAMirror) {
	// a mirror standing before the +Y wall, turned to the room
	const kaMaterial *mirror = declManager->FindMaterial("textures/test/mirror");
	ASSERT_TRUE(mirror->needsSubview);
	Quads({kaVec3(100, 250, -256), kaVec3(400, 250, -256), kaVec3(400, 250, 0), kaVec3(100, 250, 0)},
		{kaVec3(0, -1, 0)}, mirror);
	const kaVec3 eye(150, -200, -100);
	// the floor points as the mirror shows them
	const kaVec3 shadowed(SHADOWED.x, 500 - SHADOWED.y, SHADOWED.z), beside(BESIDE.x, 500 - BESIDE.y, BESIDE.z);
	const renderView_s view = View(eye, LookAt(eye, (shadowed + beside) * 0.5f));
	// the mirror shows the floor at a grazing angle: a few pixels across the
	// shadow, each some steps brighter than the next along the light
	const std::vector<uint8_t> px = Frame(view);
	EXPECT_TRUE(Darker(Red(px, view, shadowed), Red(px, view, beside)));
	r_shadows.SetBool(false);
	const std::vector<uint8_t> bare = Frame(view);
	EXPECT_FALSE(Darker(Red(bare, view, shadowed), Red(bare, view, beside))) << "r_shadows 0";
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A frame's views are drawn when its commands run, at its end. A map load
// draws the screen it captures, then unloads the map and begins the level
// load before the frame ends: the light going and the level load's purge
// in between leave the queued view's surfaces to the frame's end.
TEST_F(ShadowFrame, AViewQueuedBeforeItsLightGoesAndALevelLoadBeginsIsDrawnWhole) {
	const renderView_s view = FloorView(kaVec3(150, -150, -100));
	const std::vector<uint8_t> px = Frame(view);
	tr.BeginFrame(WIDTH, HEIGHT);
	world->RenderScene(&view);
	world->FreeLightDef(0);
	tr.BeginLevelLoad();
	tr.EndFrame(nullptr, nullptr);
	const std::vector<uint8_t> queued = context->ReadPixels();
	tr.EndLevelLoad();
	EXPECT_EQ(services.services.common.warnings, std::vector<std::string>());
	EXPECT_TRUE(Shadowed(Red(queued, view, SHADOWED), Red(queued, view, BESIDE)));
	EXPECT_LE(Differing(queued, px), FEW_PIXELS) << "the view as it was queued";
}

}  // namespace
