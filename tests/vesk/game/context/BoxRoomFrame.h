// A fixture for whole frames of the sample game's box room drawn on
// llvmpipe with the game running it: a small EGL context, the renderer on
// it, and the middle pixel of a frame of the game's render world.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "renderer/backend/BackEnd.h"
#include "support/EglContext.h"
#include "support/WorldFrame.h"
#include "support/host/TestHost.h"
#include "vesk/game/SampleMapFixture.h"

constexpr int WIDTH = 64, HEIGHT = 48;

class BoxRoomFrame : public SampleMap {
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
	std::vector<int> Middle(const kaVec3 &eye, float yaw) { return Middle(eye, kaAngles(0.0f, yaw, 0.0f).ToMat3()); }
	// One frame of the view from the eye along the axis; its pixel in the middle.
	std::vector<int> Middle(const kaVec3 &eye, const kaMat3 &axis) {
		const std::vector<uint8_t> px =
			tavro_test::DrawFrame(world, tavro_test::ScreenView(eye, axis, gameLocal.time), *context, WIDTH, HEIGHT);
		const size_t at = (size_t(HEIGHT / 2) * WIDTH + WIDTH / 2) * 4;
		return {px[at], px[at + 1], px[at + 2]};
	}
	void RunFrames(int n) {
		usercmd_t cmds[MAX_CLIENTS] = {};
		for (int i = 0; i < n; i++) {
			game->RunFrame(cmds);
		}
	}

	static inline tavro_test::EglContext *context = nullptr;

private:
	static GLExtension_t Loader(const char *name) {
		return reinterpret_cast<GLExtension_t>(context->GetProcAddress(name));
	}
};
