// The render system on a real context: GL start-up with its messages and
// configuration, the second start-up, the fallback from the ES 3.1 renderer,
// a context recreation, and frames that clear and present.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cstring>

#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "renderer/gl/gl_caps.h"
#include "support/EglSuite.h"
#include "support/RendererDoubles.h"

namespace {

using tavro_test::RendererServices;

const char *hiddenEntryPoint = nullptr;

class RenderSystemGL : public tavro_test::EglSuite<64, 32, 3> {
protected:
	static GLExtension_t Loader(const char *name) {
		if (hiddenEntryPoint && !strcmp(name, hiddenEntryPoint)) return nullptr;
		return Lookup<GLExtension_t>(name);
	}
	void SetUp() override {
		EglSuite::SetUp();
		if (HasFatalFailure()) return;
		hiddenEntryPoint = nullptr;
		tavro_test::hostGL.loader = Loader;
		tr.Init();
		glConfig.vidWidth = 64;
		glConfig.vidHeight = 32;
	}
	void TearDown() override {
		tr.Shutdown();
		glConfig = glconfig_t();
	}
	RendererServices services;
};

TEST_F(RenderSystemGL, StartsOnTheCurrentContext) {
	tr.InitOpenGL();
	const std::string printed = services.TakePrinted();
	EXPECT_EQ(printed.find("----- Initializing OpenGL -----\n"), 0u) << printed;
	EXPECT_NE(printed.find("OpenGL vendor: "), std::string::npos);
	EXPECT_NE(printed.find("OpenGL version: OpenGL ES 3"), std::string::npos);
	EXPECT_NE(printed.find("using GLSL renderSystem\n"), std::string::npos);
	EXPECT_NE(printed.find("Will apply r_gamma and r_brightness in shaders (r_gammaInShader 1)\n"), std::string::npos);
	EXPECT_TRUE(printed.find("...using GL_OES_compressed_ETC1_RGB8_texture\n") != std::string::npos ||
		printed.find("X..GL_OES_compressed_ETC1_RGB8_texture not found\n") != std::string::npos);

	EXPECT_TRUE(tr.IsOpenGLRunning());
	EXPECT_STREQ(glConfig.version_string, reinterpret_cast<const char *>(glGetString(GL_VERSION)));
	EXPECT_GT(glConfig.maxTextureSize, 255);
	EXPECT_GE(glConfig.maxTextureUnits, 1);
	EXPECT_LE(glConfig.maxTextureUnits, 8);
	EXPECT_EQ(glConfig.maxTextureCoords, glConfig.maxTextureUnits);
	EXPECT_EQ(glConfig.stencilBits, 8);
	EXPECT_TRUE(glConfig.cubeMapAvailable);
	EXPECT_FALSE(glConfig.textureNonPowerOfTwoAvailable);
	EXPECT_FALSE(glConfig.fragmentProgramAvailable);
	EXPECT_EQ(glConfig.anisotropicFilterAvailable, context->HasExtension("GL_EXT_texture_filter_anisotropic"));
	EXPECT_EQ(glConfig.rendererLevel, 2);
	EXPECT_EQ(glCaps.is_gles, 1);
	EXPECT_EQ(tr.stencilIncrOp, 0x8507);
	EXPECT_EQ(tr.backEndPath, 2);
	EXPECT_EQ(tr.maxLightScale, 999.0f);
	EXPECT_NE(frameData, nullptr);
	EXPECT_EQ(r_mode.GetInteger(), -1);
	EXPECT_EQ(r_customWidth.GetInteger(), 64);
	EXPECT_EQ(tavro_test::hostGL.lastParms.width, 64);
	EXPECT_EQ(tavro_test::hostGL.lastParms.height, 32);
	EXPECT_EQ(tavro_test::hostGL.inputInits, 1);
	EXPECT_EQ(r_programWarm, 0) << "the warm-up count is balanced";
	ASSERT_EQ(services.commands.commands.count("reloadGLSLprograms"), 1u);
	EXPECT_EQ(services.commands.commands["reloadGLSLprograms"].flags, CMD_FL_RENDERER);
	EXPECT_EQ(services.commands.commands["reloadGLSLprograms"].description, "reloads GLSL programs");
	EXPECT_EQ(services.images.calls.back(), "ReloadAllImages");

	// a second start-up through the object does nothing; the start-up itself is fatal
	tr.InitOpenGL();
	EXPECT_EQ(tavro_test::hostGL.initCalls, 1);
	EXPECT_THROW(R_InitOpenGL(), TestFatalError);
	EXPECT_EQ(services.services.common.lastError, "R_InitOpenGL called while active");
	r_programWarm = 0;
}

TEST_F(RenderSystemGL, RefusedHostTriesOnceMoreThenGivesUp) {
	tavro_test::hostGL.refusalsLeft = 1;
	tr.InitOpenGL();
	EXPECT_TRUE(tr.IsOpenGLRunning());
	EXPECT_EQ(tavro_test::hostGL.initCalls, 2);
	EXPECT_EQ(r_mode.GetInteger(), 3);
	EXPECT_EQ(r_customWidth.GetInteger(), 1920);
	EXPECT_EQ(tavro_test::hostGL.lastParms.width, 640) << "mode 3";
	tr.ShutdownOpenGL();

	tavro_test::hostGL.refuseInit = true;
	EXPECT_THROW(tr.InitOpenGL(), TestFatalError);
	EXPECT_EQ(services.services.common.lastError, "Unable to initialize OpenGL");
	EXPECT_FALSE(tr.IsOpenGLRunning());
	r_programWarm = 0;
}

TEST_F(RenderSystemGL, Es31RendererFallsBackWithAWarning) {
	tavro_test::hostGL.requestedRenderer = 3;
	hiddenEntryPoint = "glFenceSync";
	tr.InitOpenGL();
	EXPECT_EQ(glConfig.rendererLevel, 2);
	const std::vector<std::string> &warnings = services.services.common.warnings;
	ASSERT_FALSE(warnings.empty());
	EXPECT_EQ(warnings.back(), "The ES 3.1 renderer needs fences; using the ES 3 renderer");
}

TEST_F(RenderSystemGL, HardwareGammaIsHandedToTheHost) {
	r_gammaInShader.SetBool(false);
	r_brightness.SetFloat(2.0f);
	tr.InitOpenGL();
	EXPECT_NE(services.TakePrinted().find(
				  "Will apply r_gamma and r_brightness in hardware (possibly on all screens; r_gammaInShader 0)\n"),
		std::string::npos);
	EXPECT_EQ(tavro_test::hostGL.gammaSets, 1);
	EXPECT_EQ(tavro_test::hostGL.lastRamp[1], 514);
}

TEST_F(RenderSystemGL, ContextRecreationKeepsWorldsAndFrameMemory) {
	tr.InitOpenGL();
	kaRenderWorld *world = tr.AllocRenderWorld();
	frameData_t *frame = frameData;
	services.images.calls.clear();
	R_ReinitOpenGL();
	EXPECT_TRUE(tr.IsOpenGLRunning());
	EXPECT_EQ(frameData, frame);
	ASSERT_EQ(tr.renderWorlds.Num(), 1);
	EXPECT_EQ(static_cast<kaRenderWorld *>(tr.renderWorlds[0]), world);
	EXPECT_EQ(services.images.calls, (std::vector<std::string>{"PurgeAllImages", "ReloadAllImages"}));
	tr.FreeRenderWorld(world);
}

TEST_F(RenderSystemGL, FramesClearAndPresent) {
	tr.InitOpenGL();
	context->MakeCurrent();
	struct Case {
		const char *clear;
		unsigned char r, g, b;
	} cases[] = {{"2", 0, 0, 0}, {"1 0 0", 255, 0, 0}, {"0.0", 102, 0, 64}};
	for (const Case &c : cases) {
		r_clear.SetString(c.clear);
		glClearColor(0.2f, 0.9f, 0.2f, 1.0f);
		glClear(GL_COLOR_BUFFER_BIT);
		tr.BeginFrame(64, 32);
		tr.EndFrame(nullptr, nullptr);
		EXPECT_EQ(tr.TakePicture(), DISPLAY_NEW_PICTURE) << c.clear;
		const std::vector<uint8_t> px = context->ReadPixels();
		EXPECT_NEAR(px[0], c.r, 1) << c.clear;
		EXPECT_NEAR(px[1], c.g, 1) << c.clear;
		EXPECT_NEAR(px[2], c.b, 1) << c.clear;
	}
	// "0" does not clear: what was there stays
	r_clear.SetString("0");
	glClearColor(0.2f, 0.9f, 0.2f, 1.0f);
	glClear(GL_COLOR_BUFFER_BIT);
	tr.BeginFrame(64, 32);
	tr.EndFrame(nullptr, nullptr);
	EXPECT_NEAR(context->ReadPixels()[1], 230, 1);
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RenderSystemGL, GLErrorsReportedByName) {
	tr.InitOpenGL();
	r_ignoreGLErrors.SetBool(false);
	services.TakePrinted();
	glLineWidth(-1.0f);
	GL_CheckErrors();
	EXPECT_EQ(services.TakePrinted(), "GL_CheckErrors: GL_INVALID_VALUE\n");
	GL_CheckErrors();
	EXPECT_EQ(services.TakePrinted(), "") << "the queue was read empty";
	r_ignoreGLErrors.SetBool(true);
	glEnable(0x1234);
	GL_CheckErrors();
	EXPECT_EQ(services.TakePrinted(), "");
	EXPECT_EQ(glGetError(), GLenum(GL_INVALID_ENUM)) << "left unread while ignored";
}

}  // namespace
