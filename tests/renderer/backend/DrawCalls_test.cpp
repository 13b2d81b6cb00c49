// Stage texture matrices and colours, the interaction's submission test,
// stage image binding with cinematics and the per-view light scale, without a
// GL context: images with a texture name count their binds, GL stays off.
#include "renderer/backend/DrawCalls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/material/Cinematic.h"
#include "renderer/material/Material.h"
#include "support/MaterialFixture.h"

namespace {

using tavro_test::RendererServices;
using tavro_test::TestImage;

// An image that binds without GL: it only counts.
struct CountingImage : TestImage {
	// The name 5 never exists in GL. It only marks the image as having a texture, so that a bind
	// is counted and nothing has to be loaded.
	CountingImage() {
		textureName = 5;
		kind = TT_2D;
	}
};

class DrawCalls : public ::testing::Test {
protected:
	void SetUp() override {
		globalImages = &images;
		images.imgBlack = &black;
		images.imgFlat = &flat;
		images.imgDefault = &defaultImage;
		images.imgCinematic = &cinematic;
		backEnd = backEndState_t();
		view = viewDef_s();
		backEnd.viewDef = &view;
	}
	void TearDown() override {
		// The back end still points at this fixture's view, which dies with the test, so the whole
		// state is reset. maxLightScale is a global that the light scale test changes.
		backEnd = backEndState_t();
		tr.maxLightScale = 1.0f;
	}
	RendererServices services;
	tavro_test::TestImageManager images;
	CountingImage black, flat, defaultImage, cinematic, stageImage, bump, diffuse, specular;
	viewDef_s view;
};

// Each pair is a translation and the value expected after reduction. Beyond 40 in either direction
// the whole part is dropped toward zero, so 123.75 gives 0.75 and -41.5 gives -0.5. Exactly 40 and
// -40 are still kept whole. The second row uses the negated value, so both signs are covered in
// every pass.
TEST_F(DrawCalls, TextureMatricesKeepTheFractionOfLargeTranslations) {
	const float translations[][2] = {{123.75f, 0.75f}, {-41.5f, -0.5f}, {40.0f, 40.0f}, {-40.0f, -40.0f}, {3.25f, 3.25f}};
	for (const auto &t : translations) {
		// registers: 0 unused, then the two rows a0 a1 a2, b0 b1 b2
		const float regs[7] = {0, 2, 3, t[0], 4, 5, -t[0]};
		shaderStage_t stage = {};
		stage.texture.hasMatrix = true;
		// The stage matrix holds register indices, not values. Entry [0][2] is 3, so the first
		// row's translation is read from regs[3], which is t[0].
		stage.texture.matrix[0][0] = 1, stage.texture.matrix[0][1] = 2, stage.texture.matrix[0][2] = 3;
		stage.texture.matrix[1][0] = 4, stage.texture.matrix[1][1] = 5, stage.texture.matrix[1][2] = 6;

		float m[16];
		RB_GetShaderTextureMatrix(regs, &stage.texture, m);
		// The result is laid out by columns for GL: the first row's 2 and 3 land in elements 0 and
		// 4, the second row's 4 and 5 in 1 and 5, and the translations in 12 and 13.
		const float expected[16] = {2, 4, 0, 0, 3, 5, 0, 0, 0, 0, 1, 0, t[1], -t[1], 0, 1};
		for (int i = 0; i < 16; i++) {
			EXPECT_EQ(m[i], expected[i]) << t[0] << " element " << i;
		}

		kaImage *image = nullptr;
		kaVec4 rows[2];
		stage.texture.image = &stageImage;
		// A null colour pointer is allowed when only the image and the matrix rows are wanted.
		R_SetDrawInteraction(&stage, regs, &image, rows, nullptr);
		EXPECT_EQ(image, &stageImage);
		// The rows are meant for a dot product with a four-part texture coordinate, so the
		// translation sits in the fourth component and the third stays 0.
		EXPECT_TRUE(rows[0] == kaVec4(2, 3, 0, t[1])) << t[0];
		EXPECT_TRUE(rows[1] == kaVec4(4, 5, 0, -t[1])) << t[0];

		// The register indices are still in the stage, so identity rows show that hasMatrix alone
		// decides whether they are read.
		stage.texture.hasMatrix = false;
		RB_SetDrawInteraction(&stage, regs, &image, rows, nullptr);
		EXPECT_TRUE(rows[0] == kaVec4(1, 0, 0, 0));
		EXPECT_TRUE(rows[1] == kaVec4(0, 1, 0, 0));
	}
}

TEST_F(DrawCalls, StageColoursAreClampedToTheUnitRange) {
	const float regs[4] = {1.7f, -0.2f, 0.5f, 1.0f};
	shaderStage_t stage = {};
	// Each colour component reads the register of the same number, so the red of 1.7 is clamped to
	// 1 and the green of -0.2 to 0.
	for (int i = 0; i < 4; i++) stage.colorRegisters[i] = i;
	kaImage *image;
	kaVec4 rows[2];
	// The 9s lie outside the unit range, so a component that was not written would fail the checks
	// below.
	float color[4] = {9, 9, 9, 9};
	R_SetDrawInteraction(&stage, regs, &image, rows, color);
	EXPECT_EQ(color[0], 1.0f);
	EXPECT_EQ(color[1], 0.0f);
	EXPECT_EQ(color[2], 0.5f);
	EXPECT_EQ(color[3], 1.0f);
	EXPECT_EQ(image, nullptr);
}

// The pointers refer to an interaction local to one loop pass, so the list is cleared before each
// submission and only its size is used.
std::vector<const drawInteraction_t *> drawn;
void Draw(const drawInteraction_t *din) { drawn.push_back(din); }

// An interaction is drawn only with a bump image and at least one of diffuse or specular that has
// both a colour and an image other than black. The rows take these away one at a time. In "diffuse
// colour, but black diffuse image", for example, diffuse has a colour but no image and specular
// has an image but no colour, so neither adds light.
TEST_F(DrawCalls, InteractionsAreDrawnOnlyWhenTheyAddLight) {
	struct Case {
		bool bump, diffuse, specular;  // images set
		float diffuseRed, specularGreen;
		int ambient;
		kaCVar *skip;                  // console variable set, or null
		bool draws;
		const char *what;
	};
	const Case cases[] = {
		{true, true, true, 1, 1, 0, nullptr, true, "lit"},
		{false, true, true, 1, 1, 0, nullptr, false, "no bump stage"},
		{true, true, true, 0, 0, 0, nullptr, false, "black colours"},
		{true, false, false, 1, 1, 0, nullptr, false, "no images: both black"},
		{true, false, true, 1, 0, 0, nullptr, false, "diffuse colour, but black diffuse image"},
		{true, false, true, 0, 1, 0, nullptr, true, "specular alone"},
		{true, true, true, 0, 1, 1, nullptr, false, "ambient lights have no specular"},
		{true, true, true, 1, 0, 0, &r_skipDiffuse, false, "diffuse skipped"},
		{true, true, true, 0, 1, 0, &r_skipSpecular, false, "specular skipped"},
		{true, true, true, 1, 0, 0, &r_skipBump, true, "flat bump"},
		{false, true, true, 1, 0, 0, &r_skipBump, false, "skipped bump still needs a bump stage"},
	};
	for (const Case &c : cases) {
		if (c.skip) c.skip->SetBool(true);
		drawInteraction_t din = {};
		din.bumpImage = c.bump ? &bump : nullptr;
		din.diffuseImage = c.diffuse ? &diffuse : nullptr;
		din.specularImage = c.specular ? &specular : nullptr;
		// Only one channel is ever set, a different one for each colour, so a single non-zero
		// component must be enough to count as light.
		din.diffuseColor.Set(c.diffuseRed, 0, 0, 1);
		din.specularColor.Set(0, c.specularGreen, 0, 1);
		din.ambientLight = c.ambient;
		drawn.clear();
		RB_SubmittInteraction(&din, Draw);
		EXPECT_EQ(drawn.size(), c.draws ? 1u : 0u) << c.what;
		// The image replacements are checked only with a bump stage; without one the interaction
		// is dropped and its images do not matter.
		if (c.bump) {
			EXPECT_EQ(din.bumpImage, c.skip == &r_skipBump ? &flat : &bump) << c.what;
			EXPECT_EQ(din.diffuseImage, c.diffuse && c.skip != &r_skipDiffuse ? &diffuse : &black) << c.what;
			// Specular is replaced by black for three separate reasons: no image, the skip
			// variable, or an ambient light.
			const bool keepsSpecular = c.specular && c.skip != &r_skipSpecular && !c.ambient;
			EXPECT_EQ(din.specularImage, keepsSpecular ? &specular : &black) << c.what;
		}
		if (c.skip) c.skip->SetBool(false);
	}
}

// Hands out a frame, or none, and keeps the times asked for.
class TestCinematic : public kaCinematic {
public:
	// Both answers report VIDEO_PLAY, so the caller can tell a missing frame only by its null
	// image.
	videoFrame_t ImageForTime(int milliseconds) override {
		times.push_back(milliseconds);
		return hasFrame ? videoFrame_t{8, 4, pixels, VIDEO_PLAY} : videoFrame_t{0, 0, nullptr, VIDEO_PLAY};
	}
	bool hasFrame = true;
	unsigned char pixels[8 * 4 * 4] = {};
	std::vector<int> times;
};

TEST_F(DrawCalls, StageImagesAndCinematicFramesAreBound) {
	textureStage_t texture = {};
	texture.image = &stageImage;
	RB_BindVariableStageImage(&texture, nullptr);
	EXPECT_EQ(stageImage.bindCounter, 1);

	TestCinematic video;
	texture.cinematic = &video;
	view.floatTime = 2.5f;
	// The time asked for is the view time plus this parameter, in milliseconds: (2.5 - 0.25) *
	// 1000 = 2250.
	view.renderView.shaderParms[11] = -0.25f;
	RB_BindVariableStageImage(&texture, nullptr);
	EXPECT_EQ(video.times, std::vector<int>{2250});
	EXPECT_EQ(cinematic.uploads, 1);
	EXPECT_EQ(cinematic.lastPixels, video.pixels);
	EXPECT_EQ(cinematic.lastWidth, 8);
	EXPECT_EQ(cinematic.lastHeight, 4);
	EXPECT_EQ(stageImage.bindCounter, 1) << "the cinematic stands in for the image";

	video.hasFrame = false;
	RB_BindVariableStageImage(&texture, nullptr);
	EXPECT_EQ(black.bindCounter, 1) << "no frame shows black";

	// The cinematic is still set on the stage, so this shows that the variable is tested before
	// the video is asked: two times were recorded so far, and there must be no third.
	r_skipDynamicTextures.SetBool(true);
	RB_BindVariableStageImage(&texture, nullptr);
	EXPECT_EQ(defaultImage.bindCounter, 1);
	EXPECT_EQ(video.times.size(), 2u) << "the video is not asked";
	r_skipDynamicTextures.SetBool(false);
}

// A light material with the stages given, held only for the test.
struct LightMaterial {
	explicit LightMaterial(std::vector<shaderStage_t> s) : stages(std::move(s)) {
		material.stageCount = int(stages.size());
		material.stages = stages.data();
	}
	// The material only borrows the vector's storage, so it is detached before either member is
	// destroyed. For the same reason the vector must not grow after construction.
	~LightMaterial() {
		material.stageCount = 0;
		material.stages = nullptr;
	}
	std::vector<shaderStage_t> stages;
	tavro_test::TestMaterial material;
};

shaderStage_t ColourStage(int r, int g, int b) {
	shaderStage_t s = {};
	// The arguments are indices into the light's registers, not colour values.
	s.colorRegisters[0] = r, s.colorRegisters[1] = g, s.colorRegisters[2] = b, s.colorRegisters[3] = 0;
	return s;
}

// The brightest component of all lit stages is multiplied by r_lightScale, giving 1.2 * 2 = 2.4 in
// the first case. With a limit of 1, the scale is reduced to 2 / 2.4 and overBright makes up the
// factor of 2.4. With a limit of 4 nothing is reduced. In the last case 1.2 * 0.5 is 0.6, and the
// maximum is held at 1.
TEST_F(DrawCalls, LightScaleFollowsTheBrightestLitLightStage) {
	const float regs[5] = {1.0f, 0.5f, 3.0f, 1.2f, 0.0f};
	LightMaterial bright({ColourStage(1, 1, 1), ColourStage(4, 3, 1)});  // brightest 1.2
	LightMaterial brighter({ColourStage(2, 2, 2)});                      // 3.0
	drawSurf_t surf = {};
	viewLight_s lit = {}, unlit = {};
	lit.lightShader = &bright.material;
	lit.shaderRegisters = regs;
	// One surface in any interaction list makes a light count. The second light has none yet, so
	// its brighter 3.0 must be ignored.
	lit.translucentInteractions = &surf;
	unlit.lightShader = &brighter.material;
	unlit.shaderRegisters = regs;
	lit.next = &unlit;
	view.viewLights = &lit;

	struct Case {
		float lightScale, maxLightScale;
		float maxValue, scale, overBright;
	};
	const Case cases[] = {
		{2.0f, 1.0f, 2.4f, 2.0f / 2.4f, 2.4f},
		{2.0f, 4.0f, 2.4f, 2.0f, 1.0f},
		{0.5f, 1.0f, 1.0f, 0.5f, 1.0f},  // never below 1
	};
	for (const Case &c : cases) {
		r_lightScale.SetFloat(c.lightScale);
		tr.maxLightScale = c.maxLightScale;
		RB_DetermineLightScale();
		EXPECT_FLOAT_EQ(backEnd.c.maxLightValue, c.maxValue) << c.lightScale << " " << c.maxLightScale;
		EXPECT_FLOAT_EQ(backEnd.lightScale, c.scale);
		EXPECT_FLOAT_EQ(backEnd.overBright, c.overBright);
	}

	// The maximum is now taken from the second light in the list: 3.0 * 2 = 6.
	unlit.localInteractions = &surf;  // now the brighter light counts too
	r_lightScale.SetFloat(2.0f);
	tr.maxLightScale = 1.0f;
	RB_DetermineLightScale();
	EXPECT_FLOAT_EQ(backEnd.c.maxLightValue, 6.0f);
}

}  // namespace
