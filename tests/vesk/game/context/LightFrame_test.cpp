// Whole frames of the sample game's box room drawn on llvmpipe with the
// game running it: the map's light lights the block of lit material behind
// the start until the map's script switches the light off, while the
// fullbright walls keep their colour.
#include <gtest/gtest.h>

#include <vector>

#include "renderer/backend/BackEnd.h"
#include "support/EglContext.h"
#include "support/host/TestHost.h"
#include "vesk/Light.h"
#include "vesk/game/SampleMapFixture.h"
#include "vesk/script/Thread.h"

namespace {

const int WIDTH = 64, HEIGHT = 48;

class LightFrame : public SampleMap {
protected:
	static void SetUpTestSuite() { context = new tavro_test::EglContext(WIDTH, HEIGHT, 3); }
	static void TearDownTestSuite() {
		delete context;
		context = nullptr;
	}
	void SetUp() override {
		ASSERT_TRUE(context->Ok()) << context->Error();
		context->MakeCurrent();
		tavro_test::hostGL.loader = Loader;
		SampleMap::SetUp();
		if (skipped) {
			return;
		}
		glConfig.vidWidth = WIDTH;
		glConfig.vidHeight = HEIGHT;
		tr.InitOpenGL();
	}
	void TearDown() override {
		SampleMap::TearDown();
		glConfig = glconfig_t();
		r_programWarm = 0;
		tavro_test::hostGL.loader = nullptr;
	}

	// One frame of the view from the eye turned by the yaw; its pixel in the middle.
	std::vector<int> Middle(const kaVec3 &eye, float yaw) {
		renderView_s view{};
		view.width = SCREEN_WIDTH;
		view.height = SCREEN_HEIGHT;
		view.fov_x = 90.0f;
		view.fov_y = 73.74f;
		view.viewOrigin = eye;
		view.viewAxis = kaAngles(0.0f, yaw, 0.0f).ToMat3();
		view.time = gameLocal.time;
		tr.BeginFrame(WIDTH, HEIGHT);
		world->RenderScene(&view);
		tr.EndFrame(nullptr, nullptr);
		const std::vector<uint8_t> px = context->ReadPixels();
		const size_t at = (size_t(HEIGHT / 2) * WIDTH + WIDTH / 2) * 4;
		return {px[at], px[at + 1], px[at + 2]};
	}
	void RunFrames(int n) {
		usercmd_t cmds[MAX_CLIENTS] = {};
		for (int i = 0; i < n; i++) {
			game->RunFrame(cmds);
		}
	}

	static tavro_test::EglContext *context;

private:
	static GLExtension_t Loader(const char *name) {
		return reinterpret_cast<GLExtension_t>(context->GetProcAddress(name));
	}
};

tavro_test::EglContext *LightFrame::context = nullptr;

TEST_F(LightFrame, TheScriptSwitchesTheLightOffAndTheLitBlockGoesDark) {
	LoadBoxRoom();
	game->SpawnPlayer(0);
	RunFrames(2);
	kaEntity *light = gameLocal.FindEntity("boxlight");
	ASSERT_NE(light, nullptr);
	ASSERT_TRUE(light->IsType(kaLight::Type));

	// from the start, looking back along -x at the block under the light
	const kaVec3 eye(0, 0, 80);
	const std::vector<int> lit = Middle(eye, 180.0f);
	EXPECT_GT(lit[0], 60) << "the light falls on the block";
	EXPECT_EQ(lit[0], lit[1]) << "grey texture, white light";
	const std::vector<int> wall = Middle(eye, 0.0f);
	EXPECT_EQ(wall, (std::vector<int>{96, 128, 160})) << "the fullbright wall ahead";

	const function_t *func = gameLocal.program.FindFunction("testbox_lightOff");
	ASSERT_NE(func, nullptr);
	kaThread *thread = new kaThread(func);
	thread->ManualDelete();
	thread->Execute();
	delete thread;
	RunFrames(1);

	EXPECT_EQ(static_cast<kaLight *>(light)->CurrentLevel(), 0);
	const std::vector<int> dark = Middle(eye, 180.0f);
	EXPECT_LT(dark[0], lit[0] / 4) << "switched off";
	EXPECT_EQ(Middle(eye, 0.0f), wall) << "the fullbright wall stays as it was";
}

}  // namespace
