// The render-system object without a GL context: start-up and its fatal
// error, level loads, uploads, the mode list, gamma and the console variables.
#include <gtest/gtest.h>

#include <cstring>

#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "support/NullImageManager.h"
#include "support/RendererDoubles.h"

namespace {

using tavro_test::RendererServices;

class RenderSystem : public ::testing::Test {
protected:
	// Clear is used and not Shutdown, because the tests that call Init shut down themselves and
	// others never start the system. It wipes the fields they set directly.
	void TearDown() override {
		glConfig = glconfig_t();
		tr.Clear();
	}
	RendererServices services;
};

TEST_F(RenderSystem, InitWithoutGL) {
	// A leftover from an earlier run, which Init has to set back to 0.
	backEnd.frameNumber = 77;
	tr.Init();
	EXPECT_EQ(tr.viewSerial, 1);
	EXPECT_FLOAT_EQ(tr.ambientDirection[0], 0.5f);
	EXPECT_FLOAT_EQ(tr.ambientDirection[1], 0.115f);
	EXPECT_FLOAT_EQ(tr.ambientDirection[2], 0.8925f);
	EXPECT_FLOAT_EQ(tr.ambientDirection[3], 1.0f);
	EXPECT_EQ(backEnd.frameNumber, 0);
	EXPECT_EQ(tr.fallbackMaterial, tavro_test::FakeMaterial(0));
	// The order is part of the check: _default is looked up first, and the answer to that request
	// becomes fallbackMaterial.
	EXPECT_EQ(services.decls.asked, (std::vector<std::string>{"_default", "lights/defaultPointLight (default)",
										"lights/defaultProjectedLight (default)"}));
	EXPECT_NE(tr.frameGuiModel, nullptr);
	EXPECT_NE(tr.demoPlaybackGuiModel, nullptr);
	EXPECT_EQ(services.images.calls, (std::vector<std::string>{"Init"}));
	const float *m = tr.worldSpace.modelMatrix;
	// Ones on the first three diagonal elements sum to 3. Init leaves the last element at 0, so
	// this is not a full identity matrix.
	EXPECT_EQ(m[0] + m[5] + m[10], 3.0f);
	EXPECT_EQ(m[15], 0.0f);
	EXPECT_FALSE(tr.IsOpenGLRunning());

	tr.Shutdown();
	EXPECT_NE(services.TakePrinted().find("kaRenderSystem::Shutdown()\n"), std::string::npos);
	EXPECT_EQ(services.images.calls, (std::vector<std::string>{"Init", "Shutdown"})) << "no purge without GL";
	// Shutdown does not leave everything at zero: the view serial returns to 0, but the back end
	// path and the light scale both come back as 1.
	EXPECT_EQ(tr.viewSerial, 0);
	EXPECT_EQ(tr.backEndPath, 1);
	EXPECT_EQ(tr.maxLightScale, 1.0f);
	EXPECT_EQ(tr.frameGuiModel, nullptr);
	EXPECT_EQ(tavro_test::hostGL.shutdownCalls, 1);
}

TEST_F(RenderSystem, MissingDefaultMaterialIsFatal) {
	services.decls.hasDefault = false;
	EXPECT_THROW(tr.Init(), TestFatalError);
	EXPECT_EQ(services.services.common.lastError, "_default material not found");
	// Shutdown must cope with an Init that stopped half way, and it leaves the object ready for
	// the second attempt below.
	tr.Shutdown();

	tavro_test::NullDeclManager none;  // no declarations at all: nothing can be found
	declManager = &none;
	EXPECT_THROW(tr.Init(), TestFatalError);
	EXPECT_EQ(services.services.common.lastError, "_default material not found");
	tr.Shutdown();
}

TEST_F(RenderSystem, FrameEntryPointsWaitForGL) {
	tr.Init();
	tr.BeginFrame(640, 480);
	// Sizes of 0 would throw inside a running frame. Here the check for GL comes first, so the
	// call returns before the sizes are looked at.
	tr.CropRenderSize(0, 0);  // no error either: nothing runs without GL
	tr.UnCrop();
	tr.CaptureRenderToFile("x.tga");
	int front = -1, back = -1;
	tr.EndFrame(&front, &back);
	// The pointers are left unwritten, so a caller that runs without GL must give its times a
	// starting value.
	EXPECT_EQ(front, -1);
	EXPECT_EQ(tr.frameNumber, 0);
	EXPECT_EQ(frameData, nullptr);
	tr.Shutdown();
}

TEST_F(RenderSystem, RenderWorldsListedInOrder) {
	tr.Init();
	kaRenderWorld *a = tr.AllocRenderWorld();
	kaRenderWorld *b = tr.AllocRenderWorld();
	kaRenderWorld *c = tr.AllocRenderWorld();
	// The world about to be freed is made the main one. FreeRenderWorld has to clear mainWorld as
	// well as the list entry, or the pointer would dangle.
	tr.mainWorld = static_cast<kaRenderWorldLocal *>(b);
	tr.FreeRenderWorld(b);
	EXPECT_EQ(tr.mainWorld, nullptr);
	// Removing the middle world must close the gap and keep the order, a before c. The size is
	// asserted because the elements are indexed next.
	ASSERT_EQ(tr.renderWorlds.Num(), 2);
	EXPECT_EQ(tr.renderWorlds[0], a);
	EXPECT_EQ(tr.renderWorlds[1], c);
	tr.FreeRenderWorld(a);
	tr.FreeRenderWorld(c);
	EXPECT_EQ(tr.renderWorlds.Num(), 0);
	tr.Shutdown();
}

TEST_F(RenderSystem, LevelLoadsStepThroughTheImages) {
	// Five images with a budget of 2 leave 3, then 1, then 0. A step returns true while work
	// remains, so the third one returns false.
	services.images.queued = 5;
	EXPECT_TRUE(tr.EndLevelLoadStep(2));
	EXPECT_TRUE(tr.EndLevelLoadStep(2));
	EXPECT_FALSE(tr.EndLevelLoadStep(2));

	services.images.queued = 1000;
	services.images.calls.clear();
	services.images.budgets.clear();
	tr.EndLevelLoad();
	EXPECT_EQ(services.images.budgets, std::vector<int>{0x7FFFFFFF}) << "one step with the largest budget";
	EXPECT_EQ(services.images.calls, std::vector<std::string>{"EndLevelLoadStart"});

	tavro_test::NullImageManager none;  // no images at all: the load still finishes
	globalImages = &none;
	// With nothing to load the manager must report that it is done, or the load would have no end.
	tr.EndLevelLoad();
	EXPECT_FALSE(tr.EndLevelLoadStep(1));
}

TEST_F(RenderSystem, MapMayAllowNoSpecular) {
	gameEdit = &services.edit;
	services.edit.spawnArgs.Set("allow_nospecular", "1");
	tr.EndLevelLoadFinish();
	EXPECT_TRUE(tr.allowNoSpecular);
	EXPECT_NE(services.TakePrinted().find("This map allows lights to use the 'nospecular' parm on lights\n"),
		std::string::npos);

	// The value of the key decides, not its presence.
	services.edit.spawnArgs.Set("allow_nospecular", "0");
	tr.EndLevelLoadFinish();
	EXPECT_FALSE(tr.allowNoSpecular);
	services.edit.hasWorld = false;
	// Set to true first, so the result shows that the flag is cleared when there is no world
	// entity, and not merely left alone.
	tr.allowNoSpecular = true;
	tr.EndLevelLoadFinish();
	EXPECT_FALSE(tr.allowNoSpecular);
	gameEdit = &services.noGame;
	tr.allowNoSpecular = true;
	tr.EndLevelLoadFinish();
	EXPECT_FALSE(tr.allowNoSpecular);
}

TEST_F(RenderSystem, UploadImageOnlyIntoExistingImages) {
	const unsigned char pixels[16] = {};
	EXPECT_FALSE(tr.UploadImage("_scratch", pixels, 2, 2));
	// Indexing adds the image to the manager's table, so the same upload that was refused above
	// now succeeds. UploadImage itself does not create images.
	tavro_test::TestImage &image = services.images.images["_scratch"];
	EXPECT_TRUE(tr.UploadImage("_scratch", pixels, 2, 2));
	EXPECT_EQ(image.uploads, 1);
	// The very pointer passed in reaches the image, with no copy made in between.
	EXPECT_EQ(image.lastPixels, pixels);
	EXPECT_EQ(image.lastWidth, 2);
	EXPECT_EQ(image.filterSets, 1);
}

TEST_F(RenderSystem, VideoModes) {
	const std::string list = R_GetVidModeListString(true);
	EXPECT_EQ(list.substr(0, 18), "r_custom*;640x480;");
	EXPECT_EQ(list.substr(list.size() - 10), ";7680x2160");
	// Thirty separators follow the custom entry, one for each listed mode. The table has 33 modes,
	// and the values below start at 3, so modes 0 to 2 are left out.
	EXPECT_EQ(std::count(list.begin(), list.end(), ';'), 30);
	// Without the custom entry its place stays as an empty first item, so both strings still line
	// up item by item.
	EXPECT_EQ(std::string(R_GetVidModeListString(false)).substr(0, 9), ";640x480;");
	// ties in width sort by height; the numbers follow the same order
	EXPECT_NE(list.find(";1280x720;1280x800;1280x1024;"), std::string::npos);
	const std::string vals = R_GetVidModeValsString(true);
	EXPECT_EQ(vals.substr(0, 20), "-1;3;4;5;6;9;25;7;10");
	EXPECT_EQ(std::string(R_GetVidModeValsString(false)).substr(0, 5), ";3;4;");

	EXPECT_STREQ(r_vidModes[0].description, "Mode  0: 320x240");
	EXPECT_STREQ(r_vidModes[10].description, "Mode 10: 1366x768");
	// Mode -1 takes the custom size, 720x486 by default. The table runs from 0 to 32, so 33 and -2
	// lie just outside what is accepted.
	struct Case {
		int mode;
		bool ok;
		int width, height;
	} cases[] = {{-1, true, 720, 486}, {0, true, 320, 240}, {32, true, 7680, 2160}, {33, false, 0, 0},
		{-2, false, 0, 0}};
	for (const Case &c : cases) {
		int w = 0, h = 0;
		EXPECT_EQ(R_GetModeInfo(w, h, c.mode), c.ok) << c.mode;
		if (c.ok) {
			EXPECT_EQ(w, c.width) << c.mode;
			EXPECT_EQ(h, c.height) << c.mode;
		}
	}
}

TEST_F(RenderSystem, GammaRamp) {
	unsigned short ramp[256];
	r_brightness.SetFloat(2.0f);
	R_BuildGammaRamp(ramp);
	EXPECT_EQ(ramp[0], 0);
	// Entry i is i * brightness, limited to 255, times 257. Entry 1 gives 2 * 257 = 514 and entry
	// 127 gives 254 * 257. From 128 on the product passes 255 and stays at 65535, which is 255 *
	// 257.
	EXPECT_EQ(ramp[1], 514);
	EXPECT_EQ(ramp[2], 1028);
	EXPECT_EQ(ramp[127], 254 * 257);
	for (int i = 128; i < 256; i++) ASSERT_EQ(ramp[i], 65535) << i;

	r_brightness.SetFloat(1.0f);
	r_gamma.SetFloat(2.0f);
	R_BuildGammaRamp(ramp);
	EXPECT_EQ(ramp[255], 65535);
	// Gamma 2 means the power 1/2: 65535 * sqrt(64 / 255) is about 32831.7, and the added 0.5
	// rounds it to 32832.
	EXPECT_EQ(ramp[64], int(0.5 + 65535.0 * sqrt(64.0 / 255.0)));

	// in shaders the host's ramp is left alone
	R_SetColorMappings();
	EXPECT_EQ(tavro_test::hostGL.gammaSets, 0);
	// The same call now reaches the host. The variables have not changed since ramp was built, so
	// the ramp the host receives must match it.
	r_gammaInShader.SetBool(false);
	R_SetColorMappings();
	EXPECT_EQ(tavro_test::hostGL.gammaSets, 1);
	EXPECT_EQ(tavro_test::hostGL.lastRamp[64], ramp[64]);
}

TEST_F(RenderSystem, ErrorsAreReadOnlyWhenAsked) {
	// with r_ignoreGLErrors, its default, GL is not even asked (there is no context here)
	GL_CheckErrors();
	EXPECT_EQ(services.TakePrinted(), "");
}

}  // namespace
