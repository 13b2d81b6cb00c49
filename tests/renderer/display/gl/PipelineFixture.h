// The renderer's display output on a real OpenGL ES context (llvmpipe through
// the EGL surfaceless platform): the context's framebuffer object plays the
// frontend's framebuffer, a display record of the test's own is installed,
// a scripted environment answers the HDR calls, and the scene is drawn as
// quadrants of known linear colours.
#pragma once

#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "renderer/RenderSystemLocal.h"
#include "renderer/display/bloom.h"
#include "renderer/display/composite.h"
#include "renderer/display/display.h"
#include "renderer/display/display_info.h"
#include "renderer/display/programs.h"
#include "renderer/display/scene_target.h"
#include "renderer/display/tone_curves.h"
#include "support/EglContext.h"
#include "support/host/TestHost.h"

#include "../CurveReference.h"

namespace pipeline_test {

using curve_ref::Rgb;

struct Env {
	tavro_test::EglContext *ctx = nullptr;
	bool hdrDisplay = false;
	float paperWhite = 200, peak = 1000;
	int gamutMode = 0;
	std::vector<std::string> log;
	unsigned fbo = 0;  // the frontend's framebuffer, the context's own unless set
	std::vector<std::string> setVariables;  // "key=value" of each option set
	bool offerBarrier = false;  // answer glTextureBarrier with a counting stand-in
	int barriers = 0;
};
inline Env env;

inline uintptr_t CurrentFramebuffer() {
	return env.fbo ? env.fbo : env.ctx->Framebuffer();
}

inline void CountingBarrier() {
	env.barriers++;
}

inline GLExtension_t ProcAddress(const char *name) {
	if (env.offerBarrier && !strcmp(name, "glTextureBarrier")) return CountingBarrier;
	return reinterpret_cast<GLExtension_t>(env.ctx->GetProcAddress(name));
}

inline void SetOption(const char *key, const char *value) {
	env.setVariables.push_back(std::string(key) + "=" + value);
}

inline bool Environment(unsigned cmd, void *data) {
	if (cmd == RETRO_ENVIRONMENT_GET_HDR_DISPLAY_INFO && env.hdrDisplay) {
		uint8_t *o = static_cast<uint8_t *>(data) + 32;
		const int32_t on = 1;
		memcpy(o + 8, &on, 4);
		memcpy(o + 16, &env.paperWhite, 4);
		memcpy(o + 20, &env.peak, 4);
		memcpy(o + 28, &env.gamutMode, 4);
		o[48] = 1;
		return true;
	}
	return false;
}

inline void Log(int level, const char *text) {
	env.log.push_back(std::to_string(level) + " " + text);
}

// The record the display output runs on, which the host would own.
inline displayOutput_t display;

class Pipeline : public ::testing::Test {
protected:
	static constexpr int W = 32, H = 16;

	void SetUp() override {
		ctx.reset(new tavro_test::EglContext(W, H, 3));
		if (!ctx->Ok()) GTEST_SKIP() << ctx->Error();
		ctx->MakeCurrent();
		env = Env();
		env.ctx = ctx.get();
		tavro_test::hostGL.loader = ProcAddress;
		display = displayOutput_t();
		display.environment = Environment;
		display.setOption = SetOption;
		display.log = Log;
		// no bloom unless a test asks for it
		display.hdr_bloom_amount = 0;
		tr.SetDisplayOutput(&display);
		glConfig.isInitialized = false;  // the renderer's GL is not up
		hdr_pipeline_forget();
		hdr_present_reset();
		hdr_ssaa = 1;
		ssaa_push_cvar = false;
		R_DisplaySetOutputSize(W, H);
		hdr_frame.frontend = CurrentFramebuffer();
	}

	void TearDown() override {
		hdr_ssaa = 1;
		if (ctx && ctx->Ok()) {
			hdr_pipeline_forget();
			if (surfaceFbo) glDeleteFramebuffers(1, &surfaceFbo);
			if (surfaceTex) glDeleteTextures(1, &surfaceTex);
		}
		tr.SetDisplayOutput(nullptr);
		tavro_test::hostGL.loader = nullptr;
		glConfig = glconfig_t();
		hdr_frame = hdrFrame_t{0, 1920, 1080, DISPLAY_NO_PICTURE};
	}

	// 1 tone-mapped SDR, 2 HDR10, 3 scRGB; 0 stock.
	void Path(int path, bool fp16 = true) {
		display.hdr_output_active = path > 0;
		display.hdr_pq_output = path >= 2;
		display.hdr_scrgb_output = path == 3;
		display.hdr_fp16_scene = fp16;
		display.hdr_fp32_scene = false;
	}

	// The scene as four quadrants of linear colours (bottom left, bottom
	// right, top left, top right), stored with the encode scale.
	void DrawScene(const Rgb q[4]) {
		R_DisplayBindScene(CurrentFramebuffer());
		glBindFramebuffer(GL_FRAMEBUFFER, R_DisplayViewFramebuffer());
		const int w = hdr_ssaa * hdr_frame.width, h = hdr_ssaa * hdr_frame.height;
		glViewport(0, 0, w, h);
		glEnable(GL_SCISSOR_TEST);
		for (int i = 0; i < 4; i++) {
			glScissor((i % 2) * w / 2, (i / 2) * h / 2, w / 2, h / 2);
			const double s = display.hdr_scene_encode_scale;
			glClearColor(Encode(q[i].r, s), Encode(q[i].g, s), Encode(q[i].b, s), 1.0f);
			glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
		}
		glDisable(GL_SCISSOR_TEST);
	}

	void DrawUniform(const Rgb &c) {
		const Rgb q[4] = {c, c, c, c};
		DrawScene(q);
	}

	static float Encode(double v, double scale) {
		return static_cast<float>(std::pow(v, 1 / 2.4) * scale);
	}

	// Finishes the picture and reads the frontend's framebuffer, bottom row
	// first.
	std::vector<uint8_t> Present() {
		EXPECT_EQ(R_DisplayFinishFrame(), DISPLAY_NEW_PICTURE);
		glBindFramebuffer(GL_FRAMEBUFFER, CurrentFramebuffer());
		std::vector<uint8_t> pixels(W * H * 4);
		glPixelStorei(GL_PACK_ALIGNMENT, 1);
		glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
		return pixels;
	}

	// The centre pixel of quadrant i.
	static const uint8_t *Quadrant(const std::vector<uint8_t> &pixels, int i) {
		const int x = (i % 2) * W / 2 + W / 4, y = (i / 2) * H / 2 + H / 4;
		return &pixels[(y * W + x) * 4];
	}

	// A float texture as the frontend's surface, as an FP16 scRGB frontend may offer.
	GLuint FloatSurface() {
		glGenTextures(1, &surfaceTex);
		glBindTexture(GL_TEXTURE_2D, surfaceTex);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
		glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, W, H, 0, GL_RGBA, GL_HALF_FLOAT, nullptr);
		glGenFramebuffers(1, &surfaceFbo);
		glBindFramebuffer(GL_FRAMEBUFFER, surfaceFbo);
		glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, surfaceTex, 0);
		EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
		env.fbo = surfaceFbo;
		return surfaceFbo;
	}

	std::vector<float> ReadFloats() {
		glBindFramebuffer(GL_FRAMEBUFFER, CurrentFramebuffer());
		std::vector<float> px(W * H * 4);
		glReadPixels(0, 0, W, H, GL_RGBA, GL_FLOAT, px.data());
		return px;
	}

	static float FloatAt(const std::vector<float> &px, int q, int ch) {
		const int x = (q % 2) * W / 2 + W / 4, y = (q / 2) * H / 2 + H / 4;
		return px[(y * W + x) * 4 + ch];
	}

	bool Logged(const std::string &text) const {
		for (const std::string &line : env.log) {
			if (line.find(text) != std::string::npos) return true;
		}
		return false;
	}

	std::unique_ptr<tavro_test::EglContext> ctx;
	GLuint surfaceTex = 0, surfaceFbo = 0;
};

}  // namespace pipeline_test
