// The back end's small functions: program build counts, stage-program names,
// the colour epilogue's parameters and the specular boost under the host's
// scene settings, filter blends and stage drop weights, the texture matrix
// baked into light planes, the rectangle post-process stages need copied,
// and the depth readers of a view.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/BackEndUtils.h"
#include "renderer/backend/GLSLProgram.h"
#include "renderer/material/MaterialServices.h"
#include "support/MaterialFixture.h"

namespace {

using tavro_test::MaterialTest;
using tavro_test::TestMaterial;

// The host's display-output record the renderer reads.
displayOutput_t hostDisplay;

// The host's scene settings, put back to a plain 8-bit scene afterwards.
struct SceneSettings {
	// unbounded is on by default but has an effect only for a float scene, so the default record
	// still describes a plain scene.
	bool output = false, fp16 = false, fp32 = false, unbounded = true, lumaClamp = false;
	float scale = 1.0f, specularGain = 2.0f;
	// Writes every setting, so a case does not inherit anything from the one applied before it.
	void Apply() const {
		hostDisplay.hdr_output_active = output;
		hostDisplay.hdr_fp16_scene = fp16;
		hostDisplay.hdr_fp32_scene = fp32;
		hostDisplay.hdr_unbounded_blend = unbounded;
		hostDisplay.hdr_luma_clamp = lumaClamp;
		hostDisplay.hdr_scene_encode_scale = scale;
		hostDisplay.hdr_specular_gain = specularGain;
	}
};

class BackEndUtils : public MaterialTest {
protected:
	// Hooks the host record up to the renderer, empties the remembered gamma power and makes a
	// view of 640x480 current. The viewport edges are inclusive, hence 639 and 479.
	BackEndUtils() {
		tr.SetDisplayOutput(&hostDisplay);
		rbGammaMemo = rbGammaMemo_t();
		view = std::make_unique<viewDef_s>();
		view->viewport.x1 = view->viewport.y1 = 0;
		view->viewport.x2 = 639;
		view->viewport.y2 = 479;
		backEnd.viewDef = view.get();
	}
	// The view is freed along with the fixture, so the global back end must stop pointing to it.
	// The host record outlives the test, so its settings are put back too.
	~BackEndUtils() override {
		SceneSettings().Apply();
		tr.SetDisplayOutput(nullptr);
		backEnd.viewDef = nullptr;
	}
	// A draw surface of a parsed material with a scissor, added to the view.
	drawSurf_t *Surface(const std::string &body, int x1, int y1, int x2, int y2) {
		// The surface keeps plain pointers to the material and its registers, so the fixture owns
		// the material for as long as the test runs.
		materials.push_back(std::make_unique<TestMaterial>());
		EXPECT_TRUE(materials.back()->ParseText(body)) << body << (Warnings().empty() ? "" : Warnings().back());
		surfs.push_back(std::make_unique<drawSurf_t>());
		drawSurf_t *surf = surfs.back().get();
		surf->material = materials.back().get();
		surf->shaderRegisters = materials.back()->registerValues;
		surf->scissorRect.x1 = int16_t(x1);
		surf->scissorRect.y1 = int16_t(y1);
		surf->scissorRect.x2 = int16_t(x2);
		surf->scissorRect.y2 = int16_t(y2);
		list.push_back(surf);
		// push_back may move the array, so the view's pointer and count are refreshed on each
		// call. A test that shortens list itself must update numDrawSurfs as well.
		view->drawSurfs = list.data();
		view->numDrawSurfs = int(list.size());
		return surf;
	}

	std::unique_ptr<viewDef_s> view;
	// Held through unique_ptr, so that growing these vectors does not move the objects. The tests
	// keep raw pointers to earlier surfaces while they add more.
	std::vector<std::unique_ptr<TestMaterial>> materials;
	std::vector<std::unique_ptr<drawSurf_t>> surfs;
	std::vector<drawSurf_t *> list;
};

const char *const colorProcess =
	"{ { program colorProcess\nvertexParm 0 0.5\nvertexParm 1 1\nfragmentMap 0 _currentRender } }";

TEST(ProgramCounts, BuildsOutsideWarmUpAreMisses) {
	// A build counts as a miss only when it is not marked as warm and no warm-up is under way,
	// that is, when r_programWarm is 0. Every build raises r_programCount.
	const struct {
		bool warm;
		int warmCount;
		int misses;
	} cases[] = {{false, 0, 1}, {false, 1, 0}, {true, 0, 0}, {true, 2, 0}};
	for (const auto &c : cases) {
		r_programCount = r_programMisses = 0;
		r_programWarm = c.warmCount;
		R_ProgramBuilt(c.warm);
		EXPECT_EQ(r_programCount, 1);
		EXPECT_EQ(r_programMisses, c.misses) << c.warm << " " << c.warmCount;
	}
	// These counters are globals, so they are cleared for the tests that follow.
	r_programCount = r_programMisses = r_programWarm = 0;
}

TEST(StagePrograms, NamesWithoutExtensionOrCase) {
	// Slot 0 means the name is not a stage program. The whole name has to match: heatHazeMask
	// begins like a known program and still gets 0.
	const struct {
		const char *name;
		int slot;
	} cases[] = {
		{"heatHaze", 1}, {"HEATHAZE", 1}, {"heatHazeWithMask.vfp", 2}, {"heatHazeWithMaskAndVertex", 3},
		{"colorProcess.vfp", 4}, {"bumpyEnvironment", 5}, {"heatHazeMask", 0}, {"interaction", 0}, {"", 0},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(R_GLSLStageProgram(c.name), c.slot) << c.name;
	}
	// The lookup gives 1 even for a name that is in no table.
	EXPECT_EQ(R_FindARBProgram(0x8620, "anything.vfp"), 1);
}

TEST_F(BackEndUtils, EpilogueParametersFollowTheScene) {
	r_brightness.SetFloat(1.5f);
	r_gamma.SetFloat(1.2f);
	// Read back from the variables, so that the expected values start from the same floats as the
	// code. The results are compared with ==, not with a tolerance.
	const float b = r_brightness.GetFloat(), g = r_gamma.GetFloat();
	// The encoding scale is raised to the gamma before it multiplies the brightness: 1.5 * 2^1.2
	// is about 3.45 for the scale of 2 used below.
	const float encoded = b * powf(2.0f, g);
	struct Case {
		const char *what;
		bool inShader, filter;
		SceneSettings scene;
		// The brightness is in the first and third places and 1 / gamma in the fourth. The second
		// is the clamp mode: 2 for an unbounded float scene, 1 where luminance is clamped,
		// otherwise 0. With hardware gamma the others are 1, but the mode is still set.
		float parms[4];
	};
	SceneSettings plain, fp16, fp32Clamped, luma, scaled;
	fp16.fp16 = true;
	fp32Clamped.fp32 = true;
	fp32Clamped.unbounded = false;
	fp32Clamped.lumaClamp = true;
	luma.lumaClamp = true;
	scaled.scale = 2.0f;
	const Case cases[] = {
		{"hardware gamma", false, false, scaled, {1, 0, 1, 1}},
		{"hardware gamma, float scene", false, false, fp16, {1, 2, 1, 1}},
		{"plain", true, false, plain, {b, 0, b, 1 / g}},
		{"float unbounded", true, false, fp16, {b, 2, b, 1 / g}},
		{"float clamped with luminance clamp", true, false, fp32Clamped, {b, 1, b, 1 / g}},
		{"luminance clamp", true, false, luma, {b, 1, b, 1 / g}},
		{"encoded", true, false, scaled, {encoded, 0, encoded, 1 / g}},
		{"encoded, filter blend", true, true, scaled, {b, 0, b, 1 / g}},
	};
	for (const Case &c : cases) {
		r_gammaInShader.SetBool(c.inShader);
		c.scene.Apply();
		// Filled with -1, a value no case expects, so a parameter that is not written shows up.
		float p[4] = {-1, -1, -1, -1};
		RB_GLSLEpilogueParms(c.filter, p);
		for (int i = 0; i < 4; i++) {
			EXPECT_EQ(p[i], c.parms[i]) << c.what << " [" << i << "]";
		}
		// Unlike the parameters, this does not depend on where gamma is applied: with hardware
		// gamma and a scale of 2 it still returns the encoded value.
		EXPECT_EQ(RB_HDRGammaBrightness(c.filter), c.scene.scale != 1.0f && !c.filter ? encoded : b) << c.what;
	}
	r_gammaInShader.SetBool(true);
}

TEST_F(BackEndUtils, EncodingPowerIsOnlyComputedForAScale) {
	r_gamma.SetFloat(1.2f);
	RB_HDRGammaBrightness(false);
	EXPECT_FALSE(rbGammaMemo.valid) << "scale 1 needs no power";
	// The scale is changed alone, with nothing else applied, and the memo must stay unused until a
	// blend that is not a filter asks for it.
	hostDisplay.hdr_scene_encode_scale = 2.0f;
	RB_HDRGammaBrightness(true);
	EXPECT_FALSE(rbGammaMemo.valid) << "nor does a filter blend";
	RB_HDRGammaBrightness(false);
	ASSERT_TRUE(rbGammaMemo.valid);
	EXPECT_EQ(rbGammaMemo.power, powf(2.0f, r_gamma.GetFloat()));
	r_gamma.SetFloat(2.0f);
	// The remembered power belongs to gamma 1.2. With gamma 2 it must become 2^2 = 4, or the old
	// brightness would be kept.
	EXPECT_EQ(RB_HDRGammaBrightness(false), r_brightness.GetFloat() * 4.0f) << "a new gamma recomputes";
}

TEST_F(BackEndUtils, SpecularBoostOnlyWhereValuesAboveOneSurvive) {
	SceneSettings off, scaled, fp32, fp32Clamped;
	scaled.output = true;
	scaled.scale = 0.5f;
	fp32.output = fp32.fp32 = true;
	fp32Clamped.output = fp32Clamped.fp32 = true;
	fp32Clamped.unbounded = false;
	SceneSettings scaledNoOutput = scaled;
	scaledNoOutput.output = false;
	// The boost is the host's gain of 2 when output is active and the scene can hold more than 1,
	// either through a scale other than 1 or through an unbounded float format. Otherwise it is 1.
	// The last row has the scale but no active output.
	const struct {
		SceneSettings scene;
		float boost;
	} cases[] = {{off, 1}, {scaled, 2}, {fp32, 2}, {fp32Clamped, 1}, {scaledNoOutput, 1}};
	for (const auto &c : cases) {
		c.scene.Apply();
		EXPECT_EQ(RB_HDRSpecularBoost(), c.boost);
	}
}

TEST(BlendWords, FilterBlendsAndDropWeights) {
	// A filter blend multiplies by a colour already in the target, or scales the target by the
	// source colour. Adding and the alpha blends do neither.
	const int add = GLS_SRCBLEND_ONE | GLS_DSTBLEND_ONE;
	const int alpha = GLS_SRCBLEND_SRC_ALPHA | GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA;
	const int premultiplied = GLS_SRCBLEND_ONE | GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA;
	const int filter = GLS_SRCBLEND_DST_COLOR | GLS_DSTBLEND_ZERO;
	// The weights say which source channels matter. Blends with source alpha need only alpha,
	// since it scales the colour as well. Filters and the opaque write get no weights, because a
	// black source still changes the target there.
	const struct {
		int bits;
		bool filter;
		bool dropped;       // RB_StageDropWeights' answer
		float weights[4];   // of a surface whose alpha is read
		// When nothing reads the target's alpha, the pure add can ignore its own and the weight
		// falls to 0. The other blends keep 1, because alpha is a factor in their colour result.
		float unreadAlpha;  // the fourth weight when it is not
	} cases[] = {
		{add, false, true, {1, 1, 1, 1}, 0},
		{alpha, false, true, {0, 0, 0, 1}, 1},
		{premultiplied, false, true, {1, 1, 1, 1}, 1},
		{GLS_SRCBLEND_SRC_ALPHA | GLS_DSTBLEND_ONE, false, true, {0, 0, 0, 1}, 1},
		{filter, true, false, {0, 0, 0, 0}, 0},
		{GLS_SRCBLEND_ONE_MINUS_DST_COLOR | GLS_DSTBLEND_ONE, true, false, {0, 0, 0, 0}, 0},
		{GLS_SRCBLEND_ZERO | GLS_DSTBLEND_SRC_COLOR, true, false, {0, 0, 0, 0}, 0},
		{GLS_SRCBLEND_ONE | GLS_DSTBLEND_ONE_MINUS_SRC_COLOR, true, false, {0, 0, 0, 0}, 0},
		{GLS_SRCBLEND_ONE | GLS_DSTBLEND_ZERO, false, false, {0, 0, 0, 0}, 0},
	};
	drawSurf_t read = {}, unread = {};
	unread.dsFlags = DSF_ALPHA_UNREAD;
	for (const auto &c : cases) {
		// The depth mask bit is added to show that bits outside the blend factors do not change
		// the answer.
		EXPECT_EQ(RB_FilterBlend(c.bits | GLS_DEPTHMASK), c.filter) << c.bits;
		float w[4] = {-1, -1, -1, -1};
		EXPECT_EQ(RB_StageDropWeights(&read, c.bits, w), c.dropped) << c.bits;
		for (int i = 0; i < 4; i++) EXPECT_EQ(w[i], c.weights[i]) << c.bits << " [" << i << "]";
		RB_StageDropWeights(&unread, c.bits, w);
		EXPECT_EQ(w[3], c.unreadAlpha) << c.bits;
	}
}

TEST(LightPlanes, TextureMatrixBakedIntoSAndT) {
	// s' = 2s + 3t + 0.5, t' = -t + 1, as a column-major texture matrix
	float m[16] = {};
	m[0] = 2, m[4] = 3, m[12] = 0.5f, m[5] = -1, m[13] = 1, m[10] = m[15] = 1;
	// Each plane picks out one coordinate, so the baked planes can be read straight from the
	// matrix rows.
	const kaPlane s(1, 0, 0, 0), t(0, 1, 0, 0), falloff(0, 0, 1, 0), d(0, 0, 0, 1);
	kaPlane four[4] = {s, t, falloff, d};
	RB_BakeTextureMatrixIntoTexgen(four, 4, m);
	// s becomes 2 * s + 3 * t + 0.5 * d. As d is (0, 0, 0, 1) here, the offset ends up only in the
	// last component.
	EXPECT_TRUE(four[0] == kaPlane(2, 3, 0, 0.5f));
	EXPECT_TRUE(four[1] == kaPlane(0, -1, 0, 1));
	EXPECT_TRUE(four[2] == falloff);
	EXPECT_TRUE(four[3] == d);
	// With three planes the last one, (0, 0, 2, 1), is the divisor, so the offsets are multiplied
	// by it: 0.5 of it adds (0, 0, 1, 0.5) to s, and 1 of it adds (0, 0, 2, 1) to t.
	kaPlane three[3] = {s, t, kaPlane(0, 0, 2, 1)};
	RB_BakeTextureMatrixIntoTexgen(three, 3, m);
	EXPECT_TRUE(three[0] == kaPlane(2, 3, 1, 0.5f));
	EXPECT_TRUE(three[1] == kaPlane(0, -1, 2, 1));
}

TEST_F(BackEndUtils, CopyRectangleOfPostProcessSurfaces) {
	drawSurf_t *process = Surface(colorProcess, 10, 20, 110, 220);
	int r[4] = {-1, -1, -1, -1};
	ASSERT_TRUE(RB_CurrentRenderCopyRect(&process, 1, r));
	// The result is x, y, width and height. The scissor is padded by 3 on each side and its edges
	// are inclusive, so the width is 110 - 10 + 1 + 6 = 107 and the height 220 - 20 + 1 + 6 = 207.
	EXPECT_EQ(r[0], 7);
	EXPECT_EQ(r[1], 17);
	EXPECT_EQ(r[2], 107);
	EXPECT_EQ(r[3], 207);

	// a second surface near the corner widens the rectangle, clamped to the view
	drawSurf_t *corner = Surface(colorProcess, 600, 0, 639, 479);
	drawSurf_t *both[2] = {process, corner};
	ASSERT_TRUE(RB_CurrentRenderCopyRect(both, 2, r));
	EXPECT_EQ(r[0], 7);
	// Padding the top edge at 0 would give -3, so it is clamped. On the right the view ends at
	// 640, which leaves 640 - 7 = 633.
	EXPECT_EQ(r[1], 0);
	EXPECT_EQ(r[2], 633);
	EXPECT_EQ(r[3], 480);

	// surfaces that read nothing need nothing copied
	drawSurf_t *plain = Surface("{ { blend add map x } }", 0, 0, 10, 10);
	view->numDrawSurfs = 0;
	ASSERT_TRUE(RB_CurrentRenderCopyRect(&plain, 1, r));
	// True with an empty rectangle means that nothing has to be copied. False, in the next test,
	// means that the whole viewport does.
	EXPECT_EQ(r[0] + r[1] + r[2] + r[3], 0);

	// a haze of 2% per unit: 1 unit in 640 pixels pads by 12 + 3
	drawSurf_t *haze = Surface(
		"{ { program heatHaze\nvertexParm 0 0\nvertexParm 1 1\nfragmentMap 0 _currentRender\nfragmentMap 1 n } }", 100,
		100, 200, 200);
	ASSERT_TRUE(RB_CurrentRenderCopyRect(&haze, 1, r));
	EXPECT_EQ(r[0], 100 - 15);
	// The vertical pad is smaller because 2% is taken of the height: 480 * 0.02 is 9.6, cut to 9,
	// plus the same 3.
	EXPECT_EQ(r[1], 100 - 12);
	EXPECT_EQ(r[2], 100 + 2 * 15 + 1);
	EXPECT_EQ(r[3], 100 + 2 * 12 + 1);
}

TEST_F(BackEndUtils, WholeViewportCopies) {
	struct Case {
		const char *what;
		const char *body;
		int scissorX2;
	};
	// False is the cautious answer wherever the read area cannot be bounded. A deform of 60 at 2%
	// per unit reaches 768 pixels, more than the 640 of the view, and a haze without its second
	// parameter gives no amount to pad by. The scissor ending at 5 lies before its start at 10.
	const Case cases[] = {
		{"a haze deform of 60 in 640 pixels", "{ { program heatHaze\nvertexParm 0 0\nvertexParm 1 60\nfragmentMap 0 "
											  "_currentRender } }",
			110},
		{"a haze with one parameter", "{ { program heatHaze\nvertexParm 0 0\nfragmentMap 0 _currentRender } }", 110},
		{"the frame as a plain stage image", "{ { blend add map _currentRender } }", 110},
		{"a stage program of its own", "{ { program bumpyEnvironment\nfragmentMap 0 _currentRender } }", 110},
		{"an empty scissor", colorProcess, 5},
	};
	for (const Case &c : cases) {
		// Surface appends, so the list is emptied to keep earlier cases out of the view. The old
		// surfaces stay owned by surfs.
		list.clear();
		drawSurf_t *surf = Surface(c.body, 10, 20, c.scissorX2, 220);
		int r[4];
		EXPECT_FALSE(RB_CurrentRenderCopyRect(&surf, 1, r)) << c.what;
	}

	// the view at an offset, no scissors, or an off-centre projection
	list.clear();
	drawSurf_t *surf = Surface(colorProcess, 10, 20, 110, 220);
	int r[4];
	view->viewport.x1 = 8;
	EXPECT_FALSE(RB_CurrentRenderCopyRect(&surf, 1, r));
	view->viewport.x1 = 0;
	r_useScissor.SetBool(false);
	EXPECT_FALSE(RB_CurrentRenderCopyRect(&surf, 1, r));
	r_useScissor.SetBool(true);
	view->projectionMatrix[8] = 0.1f;
	EXPECT_FALSE(RB_CurrentRenderCopyRect(&surf, 1, r));
	view->projectionMatrix[8] = 0.0f;
	// With every setting back in place the same surface is bounded again, so each refusal above
	// came from the one value that was changed.
	EXPECT_TRUE(RB_CurrentRenderCopyRect(&surf, 1, r));

	// an opaque surface of the view or a light that reads the copy needs all of it
	Surface("{ { blend add map _currentRender } }", 0, 0, 5, 5);
	// The sort is set by hand after parsing. The surface is only in the view's list, not in the
	// array passed in, so the function has to search the view too.
	materials.back()->sort = SORT_OPAQUE;
	EXPECT_FALSE(RB_CurrentRenderCopyRect(&surf, 1, r));
	list.pop_back();
	view->numDrawSurfs = int(list.size());
	EXPECT_TRUE(RB_CurrentRenderCopyRect(&surf, 1, r));
	viewLight_s light = {};
	light.lightShader = materials.back().get();
	view->viewLights = &light;
	EXPECT_FALSE(RB_CurrentRenderCopyRect(&surf, 1, r));
	// The light is a local and the view outlives it, so the pointer must be cleared before the
	// test returns.
	view->viewLights = nullptr;
}

TEST_F(BackEndUtils, AlphaAfterTheLastReaderIsUnread) {
	// view A: plain, reading, plain; view B: plain, plain
	Surface("{ { blend add map x } }", 0, 0, 1, 1);
	Surface("{ { blend add map _currentRender } }", 0, 0, 1, 1);
	Surface("{ { blend add map x } }", 0, 0, 1, 1);
	// Each view gets its own array, since list is reused and would otherwise be overwritten by the
	// surfaces of the second view.
	std::vector<drawSurf_t *> aSurfs = list;
	list.clear();
	Surface("{ { blend add map x } }", 0, 0, 1, 1);
	Surface("{ { blend add map x } }", 0, 0, 1, 1);
	std::vector<drawSurf_t *> bSurfs = list;
	viewDef_s a{}, b{};
	a.drawSurfs = aSurfs.data();
	a.numDrawSurfs = 3;
	a.viewLights = nullptr;
	b.drawSurfs = bSurfs.data();
	b.numDrawSurfs = 2;
	b.viewLights = nullptr;
	drawViewCommand_t drawA{}, drawB{};
	drawA.commandId = drawB.commandId = RC_DRAW_VIEW;
	drawA.viewDef = &a;
	drawB.viewDef = &b;
	copyRenderCommand_t copy{};
	copy.commandId = RC_COPY_RENDER;
	emptyCommand_t head{};
	head.commandId = RC_NOP;
	head.next = &drawA;
	drawA.next = &drawB;
	drawB.next = nullptr;
	copy.next = nullptr;

	// Gives one character per surface, 8 for unread and - for read, with the views separated by a
	// space. It also clears the flags, so each expectation shows only the latest call to
	// RB_MarkAlphaUnread.
	auto flags = [&]() {
		std::string text;
		for (drawSurf_t *surf : aSurfs) text += surf->dsFlags & DSF_ALPHA_UNREAD ? '8' : '-';
		text += ' ';
		for (drawSurf_t *surf : bSurfs) text += surf->dsFlags & DSF_ALPHA_UNREAD ? '8' : '-';
		for (auto &surf : surfs) surf->dsFlags = 0;
		return text;
	};
	RB_MarkAlphaUnread(&head);
	EXPECT_EQ(flags(), "--- --") << "only on the HDR path";
	hostDisplay.hdr_output_active = true;
	RB_MarkAlphaUnread(&head);
	// The last reader is the middle surface of the first view. It and the one before it must keep
	// their alpha, while everything drawn later is free to ignore it.
	EXPECT_EQ(flags(), "--8 88");
	drawB.next = &copy;
	RB_MarkAlphaUnread(&head);
	EXPECT_EQ(flags(), "--- --") << "a later copy reads everything before it";
	drawB.next = nullptr;
	viewLight_s blend = {};
	// materials[1] is the one that maps _currentRender. As a blend light it runs after the
	// surfaces of its view, so even the third surface is now read, but the second view is not
	// affected.
	blend.lightShader = materials[1].get();
	materials[1]->blendLight = true;
	a.viewLights = &blend;
	RB_MarkAlphaUnread(&head);
	EXPECT_EQ(flags(), "--- 88") << "a blend light reads after every surface of its view";
	r_clear.SetString("0");
	RB_MarkAlphaUnread(&head);
	EXPECT_EQ(flags(), "--- --") << "a frame that is not cleared keeps its alpha";
}

TEST_F(BackEndUtils, DepthReadersOfAView) {
	// The answer is 0 for no reader, 1 when only soft particles need depth, and 2 when something
	// else reads it.
	EXPECT_EQ(RB_ViewDepthReaders(), 0);
	drawSurf_t *particle = Surface("{ { blend add map x } }", 0, 0, 10, 10);
	particle->dsFlags = DSF_SOFT_PARTICLE;
	EXPECT_EQ(RB_ViewDepthReaders(), 0) << "no radius";
	particle->softParticleRadius = 4.0f;
	EXPECT_EQ(RB_ViewDepthReaders(), 1);
	EXPECT_TRUE(RB_DepthCaptureWanted()) << "r_enableDepthCapture -1 with soft particles";
	EXPECT_TRUE(RB_DepthSoftOnly());
	// A view with id -1 gets no depth capture, although the particle in it has not changed.
	view->renderView.viewId = -1;
	EXPECT_FALSE(RB_DepthCaptureWanted());
	view->renderView.viewId = 0;
	// At -1 the capture follows the soft particles, so turning them off ends it. At 1, set next,
	// it is wanted regardless of them.
	r_useSoftParticles.SetBool(false);
	EXPECT_FALSE(RB_DepthCaptureWanted());
	r_enableDepthCapture.SetInteger(1);
	EXPECT_TRUE(RB_DepthCaptureWanted());
	r_useSoftParticles.SetBool(true);
	r_enableDepthCapture.SetInteger(-1);

	// no texture barrier here: the in-place path stays idle
	float inv[2] = {-1, -1};
	EXPECT_FALSE(RB_DepthCaptureInPlace());
	EXPECT_FALSE(RB_DepthInPlace(inv));
	EXPECT_EQ(inv[0], 0.0f);

	Surface("{ { program p\nfragmentMap 0 _currentDepth } }", 0, 0, 10, 10);
	// The soft particle is still in the view. The stage that maps _currentDepth raises the answer
	// to 2, which also rules out the path meant for soft particles alone.
	EXPECT_EQ(RB_ViewDepthReaders(), 2);
	EXPECT_FALSE(RB_DepthSoftOnly());
	EXPECT_TRUE(RB_MaterialReadsCurrentDepth(materials.back().get()));
	EXPECT_FALSE(RB_MaterialReadsCurrentDepth(nullptr));
	list.clear();
	view->numDrawSurfs = 0;
	r_showDepth.SetBool(true);
	// The view is empty here, so the debug display by itself counts as a full reader of depth.
	EXPECT_EQ(RB_ViewDepthReaders(), 2);
	r_showDepth.SetBool(false);
}

TEST_F(BackEndUtils, HalfResolutionParticles) {
	drawSurf_t *particle = Surface("{ { blend add map x vertexColor } }", 0, 0, 10, 10);
	EXPECT_FALSE(RB_LowResEligible(particle)) << "not flagged for the pass";
	// The flag only makes a surface a candidate. Its material is examined as well, and a stage
	// that reads depth or runs a program keeps it at full resolution, as the next two surfaces
	// show.
	particle->dsFlags = DSF_HALF_RES_PARTICLE;
	EXPECT_TRUE(RB_LowResEligible(particle));
	drawSurf_t *reads = Surface("{ { blend add map _currentDepth } }", 0, 0, 10, 10);
	reads->dsFlags = DSF_HALF_RES_PARTICLE;
	EXPECT_FALSE(RB_LowResEligible(reads));
	drawSurf_t *program = Surface("{ { blend add program heatHaze } }", 0, 0, 10, 10);
	program->dsFlags = DSF_HALF_RES_PARTICLE;
	EXPECT_FALSE(RB_LowResEligible(program));
	// The list begins with an eligible particle and the run is still 0 with a scale of 1, so
	// eligibility alone does not start the reduced pass.
	EXPECT_EQ(RB_LowResRun(list.data(), int(list.size())), 0);
	EXPECT_EQ(RB_LowResScale(), 1.0f);
}

}  // namespace
