// The view passes on a real context: views built by hand in frame memory
// with screen-filling quads (identity matrices), drawn through RB_DrawView,
// and read back: ambient stages with their blends and vertex colours, the
// depth fill of opaque and alpha-tested surfaces, stencil shadows masking an
// interaction, fog and blend lights, post-process surfaces, and the
// switches that turn passes off.
#include "renderer/backend/ViewPasses.h"

#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "kalib/services/CmdSystem.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/GLSLProgram.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/display/scene_target.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/gl/gl_caps.h"
#include "renderer/gl/rglgen_symbols.h"
#include "renderer/material/Material.h"
#include "support/BackEndGL.h"
#include "support/EglContext.h"
#include "support/RendererDoubles.h"
#include "support/WorldFrame.h"

namespace {

// The discards of the views' depth and stencil that reached the driver.
int depthDiscards;

void GL_APIENTRY CountingDiscard(GLenum, GLsizei count, const GLenum *attachments) {
	for (GLsizei i = 0; i < count; i++) depthDiscards += attachments[i] == GL_DEPTH_ATTACHMENT;
}

const int SIZE = 16;
const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

typedef std::vector<int> rgb_t;

class ViewPassesGL : public ::testing::Test {
protected:
	void SetUp() override {
		context = std::make_unique<tavro_test::EglContext>(SIZE, SIZE, 3);
		ASSERT_TRUE(context->Ok()) << context->Error();
		tavro_test::StartBackEndGL(context.get(), SIZE);
		kaImageManager *images = globalImages;
		images->imgWhite = Solid("_white", 255, 255, 255, 255);
		images->imgBlack = Solid("_black", 0, 0, 0, 255);
		images->imgFlat = Solid("_flat", 255, 128, 255, 128);  // x in alpha, as the bump upload moves it
		images->imgAlphaNotch = Solid("_alphaNotch", 255, 255, 255, 255);
		images->imgFog = Solid("_fog", 255, 255, 255, 255);
		images->imgFogEnter = Solid("_fogEnter", 255, 255, 255, 255);
		images->imgCurrentRender = Solid("_currentRender", 0, 0, 0, 255);
		images->imgDefault = images->imgWhite;
		regs = {0.0f, 1.0f};
		tavro_test::hostGL.deactivateCalls = 0;
		// the display output discards through a stand-in that counts
		savedDiscard = __rglgen_glDiscardFramebufferEXT;
		__rglgen_glDiscardFramebufferEXT = CountingDiscard;
		hdr_targets.gles_discard_supported = 1;
		hdr_targets.core_view_fbo = context->Framebuffer();
		depthDiscards = 0;
	}
	void TearDown() override {
		tavro_test::StopBackEndGL();
		tavro_test::hostGL.deactivateCalls = 0;
		__rglgen_glDiscardFramebufferEXT = savedDiscard;
		hdr_targets_forget();
	}
	PFNGLDISCARDFRAMEBUFFEREXTPROC savedDiscard = nullptr;

	// A 4 x 4 image of one colour; with halfAlpha the left half has alpha 0.
	kaImage *Solid(const char *name, int r, int g, int b, int a, bool halfAlpha = false) {
		std::vector<unsigned char> pixels;
		for (int y = 0; y < 4; y++) {
			for (int x = 0; x < 4; x++) {
				pixels.insert(pixels.end(), {(unsigned char)r, (unsigned char)g, (unsigned char)b,
					(unsigned char)(halfAlpha && x < 2 ? 0 : a)});
			}
		}
		kaImage *image = &services.images.images[name];
		image->GenerateImage(pixels.data(), 4, 4, TF_NEAREST, false, TR_CLAMP, TD_DEFAULT);
		// the test image manager sets no filter or repeat
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
		return image;
	}
	// A register holding the value.
	int Reg(float value) {
		regs.push_back(value);
		return int(regs.size()) - 1;
	}
	shaderStage_t Stage(int lighting, kaImage *image, int drawState, float r, float g, float b, float a) {
		shaderStage_t stage = {};
		stage.conditionRegister = 1;
		stage.lighting = lighting;
		stage.drawState = drawState;
		stage.colorRegisters[0] = Reg(r);
		stage.colorRegisters[1] = Reg(g);
		stage.colorRegisters[2] = Reg(b);
		stage.colorRegisters[3] = Reg(a);
		stage.texture.image = image;
		return stage;
	}
	kaMaterial *Material(std::vector<shaderStage_t> stages, int coverage = MC_OPAQUE, float sort = SORT_OPAQUE) {
		stageStore.push_back(std::move(stages));
		materials.push_back(std::make_unique<kaMaterial>());
		kaMaterial *m = materials.back().get();
		m->stages = stageStore.back().data();
		m->stageCount = int(stageStore.back().size());
		m->ambientStageCount = 0;
		for (const shaderStage_t &s : stageStore.back()) {
			m->ambientStageCount += s.lighting == SL_AMBIENT;
		}
		m->coverage = coverage;
		m->sort = sort;
		m->cullType = CT_FRONT_SIDED;
		return m;
	}
	void Cache(srfTriangles_s *tri, const void *verts, int bytes, vertCache_s **slot) {
		vertexCache.Alloc(verts, bytes, slot);
		vertexCache.Alloc(tri->indexes, tri->numIndexes * int(sizeof(glIndex_t)), &tri->indexCache, true);
	}
	// The whole screen at depth 0.5, its visible side towards the viewer.
	srfTriangles_s *Quad(unsigned char red = 255) {
		quadVerts.emplace_back(4);
		std::vector<kaDrawVert> &v = quadVerts.back();
		const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
		for (int i = 0; i < 4; i++) {
			v[size_t(i)] = kaDrawVert();
			v[size_t(i)].xyz.Set(corners[i][0], corners[i][1], 0);
			v[size_t(i)].st.Set((corners[i][0] + 1) / 2, (corners[i][1] + 1) / 2);
			v[size_t(i)].normal.Set(0, 0, -1);
			v[size_t(i)].tangents[0].Set(1, 0, 0);
			v[size_t(i)].tangents[1].Set(0, 1, 0);
			v[size_t(i)].color[0] = red;
			v[size_t(i)].color[3] = 255;
		}
		srfTriangles_s *tri = NewTri({0, 2, 1, 2, 3, 1});
		tri->numVerts = 4;
		tri->verts = v.data();
		Cache(tri, v.data(), 4 * int(sizeof(kaDrawVert)), &tri->ambientCache);
		return tri;
	}
	srfTriangles_s *NewTri(std::vector<glIndex_t> indexes) {
		indexStore.push_back(std::move(indexes));
		tris.emplace_back();
		srfTriangles_s *tri = &tris.back();
		*tri = srfTriangles_s();
		tri->numIndexes = int(indexStore.back().size());
		tri->indexes = indexStore.back().data();
		return tri;
	}
	// A box over the left half of the screen, from depth 0.25 to 0.75.
	srfTriangles_s *LeftShadow() {
		shadowVerts.emplace_back();
		std::vector<shadowCache_s> &v = shadowVerts.back();
		const float corners[4][2] = {{-1, -1}, {0, -1}, {-1, 1}, {0, 1}};
		for (float z : {-0.5f, 0.5f}) {
			for (const auto &c : corners) {
				shadowCache_s s;
				s.xyz.Set(c[0], c[1], z, 1.0f);
				v.push_back(s);
			}
		}
		// the near face is the engine's visible side, the far one faces away
		srfTriangles_s *tri = NewTri({0, 2, 1, 2, 3, 1, 4, 5, 6, 6, 5, 7});
		tri->numVerts = 8;
		tri->numShadowIndexesNoCaps = tri->numShadowIndexesNoFrontCaps = 12;
		Cache(tri, v.data(), 8 * int(sizeof(shadowCache_s)), &tri->shadowCache);
		return tri;
	}
	viewDef_s *View(bool view3D) {
		viewDef_s *view = static_cast<viewDef_s *>(R_ClearedFrameAlloc(sizeof(viewDef_s)));
		memcpy(view->projectionMatrix, identity, sizeof(identity));
		memcpy(view->worldSpace.modelMatrix, identity, sizeof(identity));
		memcpy(view->worldSpace.modelViewMatrix, identity, sizeof(identity));
		view->viewport.x1 = view->viewport.y1 = view->scissor.x1 = view->scissor.y1 = 0;
		view->viewport.x2 = view->viewport.y2 = view->scissor.x2 = view->scissor.y2 = SIZE - 1;
		view->renderView.viewOrigin.Set(0, 0, -10);
		view->drawSurfs = static_cast<drawSurf_t **>(R_FrameAlloc(16 * sizeof(drawSurf_t *)));
		view->maxDrawSurfs = 16;
		if (view3D) {
			viewEntity_s *space = static_cast<viewEntity_s *>(R_ClearedFrameAlloc(sizeof(viewEntity_s)));
			*space = view->worldSpace;
			space->scissorRect = view->scissor;
			view->viewEntitys = space;
		}
		return view;
	}
	drawSurf_t *Surf(const viewDef_s *view, const srfTriangles_s *geo, const kaMaterial *material) {
		drawSurf_t *surf = static_cast<drawSurf_t *>(R_ClearedFrameAlloc(sizeof(drawSurf_t)));
		surf->geo = geo;
		surf->space = view->viewEntitys ? view->viewEntitys : &view->worldSpace;
		surf->material = material;
		surf->sort = material ? material->sort : 0.0f;
		surf->shaderRegisters = regs.data();
		surf->scissorRect = view->scissor;
		return surf;
	}
	drawSurf_t *Add(viewDef_s *view, const srfTriangles_s *geo, const kaMaterial *material) {
		drawSurf_t *surf = Surf(view, geo, material);
		view->drawSurfs[view->numDrawSurfs++] = surf;
		return surf;
	}
	viewLight_s *Light(viewDef_s *view, const kaMaterial *lightMaterial) {
		viewLight_s *light = static_cast<viewLight_s *>(R_ClearedFrameAlloc(sizeof(viewLight_s)));
		light->lightShader = lightMaterial;
		light->shaderRegisters = regs.data();
		light->falloffImage = globalImages->imgWhite;
		light->globalLightOrigin.Set(0, 0, -10);
		light->lightProject[0] = kaPlane(0, 0, 0, 0.5f);
		light->lightProject[1] = kaPlane(0, 0, 0, 0.5f);
		light->lightProject[2] = kaPlane(0, 0, 0, 1.0f);
		light->lightProject[3] = kaPlane(0, 0, 0, 0.5f);
		light->scissorRect = view->scissor;
		light->next = view->viewLights;
		view->viewLights = light;
		return light;
	}
	// A frame: red everywhere, then the view.
	void Draw(viewDef_s *view) {
		RB_SetDefaultGLState();
		glScissor(0, 0, SIZE, SIZE);
		glClearColor(1, 0, 0, 1);
		glClear(GL_COLOR_BUFFER_BIT);
		drawViewCommand_t cmd = {};
		cmd.viewDef = view;
		RB_DrawView(&cmd);
		EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
	}
	rgb_t Pixel(int x, int y) {
		const std::vector<uint8_t> p = context->ReadPixels();
		const size_t at = (size_t(y) * SIZE + size_t(x)) * 4;
		return {p[at], p[at + 1], p[at + 2]};
	}
	static bool Near(const rgb_t &got, const rgb_t &want) {
		for (size_t i = 0; i < 3; i++) {
			if (std::abs(got[i] - want[i]) > 2) return false;
		}
		return true;
	}
	void SetCVar(const char *name, const char *value) { cvarSystem->SetCVarString(name, value); }

	tavro_test::RendererServices services;
	std::unique_ptr<tavro_test::EglContext> context;
	std::vector<float> regs;
	std::deque<std::vector<shaderStage_t>> stageStore;
	std::vector<std::unique_ptr<kaMaterial>> materials;
	std::deque<std::vector<kaDrawVert>> quadVerts;
	std::deque<std::vector<shadowCache_s>> shadowVerts;
	std::deque<std::vector<glIndex_t>> indexStore;
	std::deque<srfTriangles_s> tris;
};

TEST_F(ViewPassesGL, ViewWithoutSurfacesIssuesNoGLCall) {
	viewDef_s *view = View(true);
	glViewport(1, 2, 3, 4);
	drawViewCommand_t cmd = {};
	cmd.viewDef = view;
	backEnd.currentRenderCopied = true;
	RB_DrawView(&cmd);
	GLint viewport[4];
	glGetIntegerv(GL_VIEWPORT, viewport);
	EXPECT_EQ(viewport[0], 1);
	EXPECT_EQ(viewport[3], 4);
	EXPECT_EQ(backEnd.viewDef, view);
	EXPECT_FALSE(backEnd.currentRenderCopied);
	EXPECT_EQ(depthDiscards, 0);
	EXPECT_EQ(backEnd.c.surfaces, 0);
}

TEST_F(ViewPassesGL, AmbientStagesDrawWithTheirBlendsAndSwitches) {
	struct Case {
		const char *name;
		bool view3D;
		bool blended;      // a half-transparent blue stage over the first
		bool skippedStage; // a green stage whose condition register is 0
		int vertexColor;
		bool skipAmbient;
		rgb_t want;
	};
	const Case cases[] = {
		{"one stage", true, false, false, SVC_IGNORE, false, {255, 128, 64}},
		{"blended over", true, true, false, SVC_IGNORE, false, {128, 64, 159}},
		{"condition 0", true, false, true, SVC_IGNORE, false, {255, 128, 64}},
		{"vertex colour", true, false, false, SVC_MODULATE, false, {128, 0, 0}},
		{"inverse vertex colour", true, false, false, SVC_INVERSE_MODULATE, false, {127, 128, 64}},
		{"r_skipAmbient leaves the depth fill", true, false, false, SVC_IGNORE, true, {0, 0, 0}},
		{"2D view", false, false, false, SVC_IGNORE, false, {255, 128, 64}},
		{"2D view ignores r_skipAmbient", false, false, false, SVC_IGNORE, true, {255, 128, 64}},
	};
	for (const Case &c : cases) {
		SetCVar("r_skipAmbient", c.skipAmbient ? "1" : "0");
		std::vector<shaderStage_t> stages = {Stage(SL_AMBIENT, globalImages->imgWhite, 0, 1, 0.5f, 0.25f, 1)};
		stages[0].vertexColor = c.vertexColor;
		if (c.blended) {
			stages.push_back(Stage(SL_AMBIENT, globalImages->imgWhite,
				SRCBLEND_SRC_ALPHA | DSTBLEND_ONE_MINUS_SRC_ALPHA, 0, 0, 1, 0.5f));
		}
		if (c.skippedStage) {
			stages.push_back(Stage(SL_AMBIENT, globalImages->imgWhite, 0, 0, 1, 0, 1));
			stages.back().conditionRegister = 0;
		}
		kaMaterial *material = Material(stages);
		viewDef_s *view = View(c.view3D);
		Add(view, Quad(128), material);
		depthDiscards = 0;
		backEnd.c = backEndCounters_t();
		Draw(view);
		EXPECT_TRUE(Near(Pixel(3, 3), c.want)) << c.name << ": " << Pixel(3, 3)[0] << " " << Pixel(3, 3)[1] << " "
											 << Pixel(3, 3)[2];
		EXPECT_TRUE(Near(Pixel(SIZE - 2, SIZE - 2), c.want)) << c.name;
		EXPECT_EQ(depthDiscards, c.view3D ? 1 : 0) << c.name << ": a 3D view's depth is discarded";
		EXPECT_EQ(backEnd.c.surfaces, 1) << c.name;
	}
}

TEST_F(ViewPassesGL, DepthFillCoversWhatTheCoverageAndAlphaTestLetThrough) {
	SetCVar("r_skipAmbient", "1");
	kaImage *halfAlpha = Solid("halfAlpha", 200, 100, 50, 255, true);
	struct Case {
		const char *name;
		int coverage;
		float stageAlpha;
		rgb_t left, right;  // black where depth was written, red where not
	};
	const rgb_t black = {0, 0, 0}, red = {255, 0, 0};
	const Case cases[] = {
		{"opaque", MC_OPAQUE, 1, black, black},
		{"translucent", MC_TRANSLUCENT, 1, red, red},
		{"perforated", MC_PERFORATED, 1, red, black},
		{"perforated, stage alpha 0", MC_PERFORATED, 0, red, red},
	};
	for (const Case &c : cases) {
		shaderStage_t stage = Stage(SL_AMBIENT, halfAlpha, 0, 0, 0, 0, c.stageAlpha);
		stage.hasAlphaTest = true;
		stage.alphaTestRegister = Reg(0.5f);
		viewDef_s *view = View(true);
		Add(view, Quad(), Material({stage}, c.coverage));
		Draw(view);
		EXPECT_EQ(Pixel(2, 8), c.left) << c.name;
		EXPECT_EQ(Pixel(SIZE - 3, 8), c.right) << c.name;
	}
}

TEST_F(ViewPassesGL, StencilShadowsMaskTheInteraction) {
	struct Case {
		const char *name;
		const char *shadows;
		const char *external;
		int dsFlags;
		const char *var, *value;  // set for this case only
		bool translucent;     // the lit surface is in the translucent chain
		bool lit, leftShadowed;
	};
	const Case cases[] = {
		{"depth pass", "1", "1", 0, nullptr, nullptr, false, true, true},
		{"depth fail, all indexes", "1", "0", 0, nullptr, nullptr, false, true, true},
		{"side quads only, depth fail", "1", "2", 0, nullptr, nullptr, false, true, true},
		{"view inside the shadow", "1", "1", DSF_VIEW_INSIDE_SHADOW, nullptr, nullptr, false, true, true},
		{"r_shadows 0", "0", "1", 0, nullptr, nullptr, false, true, false},
		{"r_skipInteractions", "1", "1", 0, "r_skipInteractions", "1", false, false, true},
		{"translucent surfaces ignore shadows", "1", "1", 0, nullptr, nullptr, true, true, false},
		{"r_skipTranslucent", "1", "1", 0, "r_skipTranslucent", "1", true, false, true},
		{"the plain interaction program", "1", "1", 0, "r_usePhong", "0", false, true, true},
	};
	// a light of a quarter: white lit to half, which neither clamps nor hides a
	// fault of a few steps
	const float lightLevel = 0.25f;
	kaMaterial *lightMaterial =
		Material({Stage(SL_AMBIENT, globalImages->imgWhite, 0, lightLevel, lightLevel, lightLevel, 1)});
	kaMaterial *surfaceMaterial = Material({Stage(SL_BUMP, globalImages->imgFlat, 0, 1, 1, 1, 1),
		Stage(SL_DIFFUSE, globalImages->imgWhite, 0, 1, 1, 1, 1)});
	// the level the light gives the quad's pixel: its point faces the light 10 units before the screen
	const auto litLevel = [&](int x, int y) {
		const kaVec3 point(2.0f * (float(x) + 0.5f) / SIZE - 1.0f, 2.0f * (float(y) + 0.5f) / SIZE - 1.0f, 0.0f);
		return tavro_test::LitLevel(255, point, kaVec3(0, 0, -1), kaVec3(0, 0, -10), lightLevel);
	};
	for (const Case &c : cases) {
		SetCVar("r_shadows", c.shadows);
		SetCVar("r_useExternalShadows", c.external);
		SetCVar("r_skipInteractions", "0");
		SetCVar("r_skipTranslucent", "0");
		SetCVar("r_usePhong", "1");
		if (c.var) {
			SetCVar(c.var, c.value);
		}
		viewDef_s *view = View(true);
		srfTriangles_s *quad = Quad();
		Add(view, quad, surfaceMaterial);
		viewLight_s *light = Light(view, lightMaterial);
		light->viewInsideLight = true;
		(c.translucent ? light->translucentInteractions : light->globalInteractions) =
			Surf(view, quad, surfaceMaterial);
		drawSurf_t *shadow = Surf(view, LeftShadow(), nullptr);
		shadow->dsFlags = c.dsFlags;
		light->localShadows = shadow;
		Draw(view);
		// a lit pixel within a step or two of its level, a dark one black
		const auto expectLevel = [&](int x, bool lit, const char *half) {
			const rgb_t got = Pixel(x, 8);
			const int want = lit ? litLevel(x, 8) : 0;
			const rgb_t grey = {want, want, want};
			EXPECT_TRUE(lit ? Near(got, grey) : got == grey)
				<< c.name << ", " << half << ": " << got[0] << " " << got[1] << " " << got[2] << " for " << want;
		};
		expectLevel(SIZE - 4, c.lit, "the right half");
		expectLevel(3, c.lit && !c.leftShadowed, "the left half");
	}
}

TEST_F(ViewPassesGL, FogAndBlendLightsDrawOverTheSurfaces) {
	struct Case {
		const char *name;
		bool fog;
		const char *skipVar;
		bool skip;
		rgb_t want;
	};
	const Case cases[] = {
		{"fog light", true, "r_skipFogLights", false, {0, 255, 0}},
		{"r_skipFogLights", true, "r_skipFogLights", true, {255, 255, 255}},
		{"blend light", false, "r_skipBlendLights", false, {255, 0, 0}},
		{"r_skipBlendLights", false, "r_skipBlendLights", true, {255, 255, 255}},
	};
	kaMaterial *white = Material({Stage(SL_AMBIENT, globalImages->imgWhite, 0, 1, 1, 1, 1)});
	for (const Case &c : cases) {
		SetCVar("r_skipFogLights", "0");
		SetCVar("r_skipBlendLights", "0");
		SetCVar(c.skipVar, c.skip ? "1" : "0");
		kaMaterial *lightMaterial =
			Material({Stage(SL_AMBIENT, globalImages->imgWhite, c.fog ? 0 : (SRCBLEND_DST_COLOR | DSTBLEND_ZERO),
				c.fog ? 0.0f : 1.0f, c.fog ? 1.0f : 0.0f, 0, 1)});
		lightMaterial->fogLight = c.fog;
		lightMaterial->blendLight = !c.fog;
		viewDef_s *view = View(true);
		srfTriangles_s *quad = Quad();
		Add(view, quad, white);
		viewLight_s *light = Light(view, lightMaterial);
		light->globalInteractions = Surf(view, quad, white);
		// a light volume with no faces: nothing behind the surfaces to fog
		srfTriangles_s *volume = NewTri({});
		vertexCache.Alloc(quadVerts.back().data(), 4 * int(sizeof(kaDrawVert)), &volume->ambientCache);
		light->frustumTris = volume;
		Draw(view);
		EXPECT_TRUE(Near(Pixel(8, 8), c.want)) << c.name << ": " << Pixel(8, 8)[0] << " " << Pixel(8, 8)[1] << " "
											 << Pixel(8, 8)[2];
	}
}

TEST_F(ViewPassesGL, PostProcessSurfacesWaitForTheCopyOfTheFrame) {
	kaMaterial *plain = Material({Stage(SL_AMBIENT, globalImages->imgWhite, 0, 0, 0, 1, 1)});
	kaMaterial *post = Material({Stage(SL_AMBIENT, globalImages->imgWhite, 0, 0, 1, 0, 1)}, MC_OPAQUE,
		SORT_POST_PROCESS);
	viewDef_s *view = View(false);
	Add(view, Quad(), plain);
	Add(view, Quad(), post);
	backEnd.viewDef = view;
	backEnd.currentRenderCopied = false;
	RB_SetDefaultGLState();
	RB_BeginDrawingView();
	RB_GLSL_PrepareShaders();
	// stops before the post-process surface, then draws it once copied
	EXPECT_EQ(RB_GLSL_DrawShaderPasses(view->drawSurfs, 2), 1);
	EXPECT_EQ(Pixel(8, 8), (rgb_t{0, 0, 255}));
	SetCVar("r_skipPostProcess", "1");
	EXPECT_EQ(RB_GLSL_DrawShaderPasses(view->drawSurfs + 1, 1), 0);
	EXPECT_FALSE(backEnd.currentRenderCopied);
	SetCVar("r_skipPostProcess", "0");
	EXPECT_EQ(RB_GLSL_DrawShaderPasses(view->drawSurfs + 1, 1), 1);
	EXPECT_TRUE(backEnd.currentRenderCopied);
	EXPECT_EQ(Pixel(8, 8), (rgb_t{0, 255, 0}));
	// the whole view in one frame
	Draw(view);
	EXPECT_EQ(Pixel(8, 8), (rgb_t{0, 255, 0}));
}

TEST_F(ViewPassesGL, SurfaceMatricesCarryTheDepthHacks) {
	viewDef_s *view = View(true);
	view->projectionMatrix[14] = -2.0f;
	viewEntity_s space = view->worldSpace;
	space.modelViewMatrix[12] = 3.0f;  // a translation along x
	drawSurf_t surf = {};
	surf.space = &space;
	backEnd.viewDef = view;
	struct Case {
		bool weapon;
		float modelDepthHack;
		bool applyModelHack;
		float p14;
	};
	const Case cases[] = {
		{false, 0, true, -2.0f}, {true, 0, true, -0.5f}, {true, 0.5f, true, -2.5f}, {true, 0.5f, false, -0.5f},
	};
	for (const Case &c : cases) {
		space.weaponDepthHack = c.weapon;
		space.modelDepthHack = c.modelDepthHack;
		float mvp[16];
		RB_ComputeMVPHack(&surf, c.applyModelHack, mvp);
		EXPECT_FLOAT_EQ(mvp[14], c.p14) << c.weapon << " " << c.modelDepthHack;
		EXPECT_FLOAT_EQ(mvp[12], 3.0f);
		EXPECT_FLOAT_EQ(view->projectionMatrix[14], -2.0f);
	}
}

TEST_F(ViewPassesGL, SurfaceStagesFormOneInteractionPerCombination) {
	struct Case {
		const char *name;
		std::vector<int> kinds;
		int interactions;
	};
	const Case cases[] = {
		{"bump, diffuse", {SL_BUMP, SL_DIFFUSE}, 1},
		{"specular before diffuse", {SL_BUMP, SL_SPECULAR, SL_DIFFUSE}, 1},
		{"second diffuse submits the first", {SL_BUMP, SL_DIFFUSE, SL_DIFFUSE}, 2},
		{"second bump submits the first", {SL_BUMP, SL_DIFFUSE, SL_BUMP, SL_DIFFUSE}, 2},
		{"ambient stages are ignored", {SL_BUMP, SL_AMBIENT, SL_DIFFUSE}, 1},
		{"no bump stage", {SL_DIFFUSE}, 0},
	};
	kaMaterial *lightMaterial = Material({Stage(SL_AMBIENT, globalImages->imgWhite, 0, 1, 1, 1, 1)});
	for (const Case &c : cases) {
		std::vector<shaderStage_t> stages;
		for (int kind : c.kinds) {
			stages.push_back(Stage(kind, kind == SL_BUMP ? globalImages->imgFlat : globalImages->imgWhite,
				kind == SL_AMBIENT ? SRCBLEND_ZERO | DSTBLEND_ONE : 0, 1, 1, 1, 1));
		}
		kaMaterial *material = Material(stages);
		viewDef_s *view = View(true);
		srfTriangles_s *quad = Quad();
		Add(view, quad, material);
		Light(view, lightMaterial)->globalInteractions = Surf(view, quad, material);
		backEnd.c = backEndCounters_t();
		Draw(view);
		// one element draw is the depth fill's
		EXPECT_EQ(backEnd.c.drawElements - 1, c.interactions) << c.name;
	}
}

}  // namespace
