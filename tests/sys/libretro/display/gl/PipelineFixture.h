// The host's display pipeline on a real OpenGL ES context (llvmpipe through
// the EGL surfaceless platform): the context's framebuffer object plays the
// frontend's framebuffer, a scripted environment answers the HDR calls, and
// the scene is drawn as quadrants of known linear colours.
#pragma once

#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/EglContext.h"
#include "support/EngineDoubles.h"
#include "sys/libretro/display/bloom.h"
#include "sys/libretro/display/composite.h"
#include "sys/libretro/display/display.h"
#include "sys/libretro/display/display_info.h"
#include "sys/libretro/display/programs.h"
#include "sys/libretro/display/scene_target.h"
#include "sys/libretro/display/tone_curves.h"
#include "sys/libretro/libretro_host.h"

#include "../CurveReference.h"

namespace pipeline_test {

using curve_ref::Rgb;

// What the callbacks below read and record. They are plain functions without a user pointer, so
// their state has to be global; SetUp replaces it whole for each test.
struct Env {
	tavro_test::EglContext *ctx = nullptr;
	bool hdrDisplay = false;
	float paperWhite = 200, peak = 1000;
	int gamutMode = 0;
	std::vector<std::string> log;
	int videoCalls = 0;
	unsigned fbo = 0;  // the frontend's framebuffer, the context's own unless set
	std::vector<std::string> setVariables;  // "key=value" of SET_VARIABLE
	bool offerBarrier = false;  // answer glTextureBarrier with a counting stand-in
	int barriers = 0;
};
inline Env env;

// Serves both the host, as its framebuffer callback, and the fixture's own reads, so the two
// follow a switch to env.fbo together.
inline uintptr_t CurrentFramebuffer() {
	return env.fbo ? env.fbo : env.ctx->Framebuffer();
}

inline void CountingBarrier() {
	env.barriers++;
}

inline retro_proc_address_t ProcAddress(const char *name) {
	if (env.offerBarrier && !strcmp(name, "glTextureBarrier")) return CountingBarrier;
	return reinterpret_cast<retro_proc_address_t>(env.ctx->GetProcAddress(name));
}

// Two commands get an answer; false for the rest tells the host that the frontend does not support
// them.
inline bool Environment(unsigned cmd, void *data) {
	if (cmd == RETRO_ENVIRONMENT_SET_VARIABLE && data) {
		const retro_variable *var = static_cast<const retro_variable *>(data);
		env.setVariables.push_back(std::string(var->key) + "=" + var->value);
		return true;
	}
	if (cmd == RETRO_ENVIRONMENT_GET_HDR_DISPLAY_INFO && env.hdrDisplay) {
		// The reply is written by byte offset, counted from byte 32 of the caller's block, up to
		// offset 48 after that. The block must therefore hold at least 81 bytes, and the offsets
		// must move together with the structure the host passes.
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

// An entry is the level as a number, a space and the text, cut at 2047 characters; Logged searches
// these entries.
inline void Log(retro_log_level level, const char *fmt, ...) {
	char text[2048];
	va_list args;
	va_start(args, fmt);
	vsnprintf(text, sizeof(text), fmt, args);
	va_end(args);
	env.log.push_back(std::to_string(level) + " " + text);
}

inline void Video(const void *, unsigned, unsigned, size_t) {
	env.videoCalls++;
}

// Gives each test a fresh GL context and a host wired to the callbacks above. A test picks the
// output with Path, draws with DrawScene or DrawUniform, calls Present and looks at single pixels
// with Quadrant; for a float surface the reads are ReadFloats and FloatAt.
class Pipeline : public ::testing::Test {
protected:
	// Both divide by 4, so quadrants are equal and their centres fall on whole pixel indices.
	static constexpr int W = 32, H = 16;

	void SetUp() override {
		ctx.reset(new tavro_test::EglContext(W, H, 3));
		// The skip returns from this SetUp alone; a derived SetUp has to ask IsSkipped before it
		// goes on.
		if (!ctx->Ok()) GTEST_SKIP() << ctx->Error();
		ctx->MakeCurrent();
		// Reset before the callbacks are installed, since they go through env.ctx.
		env = Env();
		env.ctx = ctx.get();
		host.hw_render = retro_hw_render_callback();
		host.hw_render.get_current_framebuffer = CurrentFramebuffer;
		host.hw_render.get_proc_address = ProcAddress;
		host.scr_width = W;
		host.scr_height = H;
		host.environ_cb = Environment;
		host.log_cb = Log;
		host.video_cb = Video;
		host.libretro_shared_context = true;
		engine.render.glRunning = false;
		hdr_pipeline_forget();
		hdr_present_reset();
		// These settings are globals shared by the tests of the program, so each test starts from
		// the same plain values whatever the last one chose.
		hdr_rolloff_mode = 0;
		hdr_bloom_amount = 0;
		hdr_bloom_convolution = false;
		hdr_ssaa = 1;
		hdr_chroma_ab = 0;
		hdr_halation = 0;
		host.display.hdr_scene_encode_scale = 1;
		hdr_expand_mode = 0;
		hdr_hl_desat = false;
	}

	// the engine's services the pipeline calls: the renderer's GL is not up
	ScopedEngineDoubles engine;

	void TearDown() override {
		host.display.hdr_output_active = host.hdr_pq_output = host.hdr_scrgb_output = false;
		host.display.hdr_fp16_scene = host.display.hdr_fp32_scene = false;
		hdr_ssaa = 1;
		// TearDown runs after a skipped SetUp too, when no working context may exist. The GL names
		// are deleted here because ctx itself goes later, with the fixture's members.
		if (ctx && ctx->Ok()) {
			hdr_pipeline_forget();
			if (surfaceFbo) glDeleteFramebuffers(1, &surfaceFbo);
			if (surfaceTex) glDeleteTextures(1, &surfaceTex);
		}
		host.environ_cb = nullptr;
		host.log_cb = nullptr;
		host.video_cb = nullptr;
		host.hw_render = retro_hw_render_callback();
	}

	// 1 tone-mapped SDR, 2 HDR10, 3 scRGB; 0 stock.
	void Path(int path, bool fp16 = true) {
		// The flags add up: path 1 sets the first, path 2 the first two and path 3 all three, so
		// scRGB is told from HDR10 by hdr_scrgb_output.
		host.display.hdr_output_active = path > 0;
		host.hdr_pq_output = path >= 2;
		host.hdr_scrgb_output = path == 3;
		host.display.hdr_fp16_scene = fp16;
		host.display.hdr_fp32_scene = false;
	}

	// The scene as four quadrants of linear colours (bottom left, bottom
	// right, top left, top right), stored with the encode scale.
	void DrawScene(const Rgb q[4]) {
		hdr_bind_scene();
		glBindFramebuffer(GL_FRAMEBUFFER, GLimp_ViewFramebuffer());
		// The scene is hdr_ssaa times the output in each direction: with 2 it is 64 x 32 and a
		// quadrant 32 x 16.
		const int w = hdr_ssaa * host.scr_width, h = hdr_ssaa * host.scr_height;
		glViewport(0, 0, w, h);
		glEnable(GL_SCISSOR_TEST);
		for (int i = 0; i < 4; i++) {
			// A clear obeys the scissor box and not the viewport, which keeps each colour in its
			// quadrant. i % 2 picks the column and i / 2 the row: at 32 x 16, i = 3 starts at (16,
			// 8).
			glScissor((i % 2) * w / 2, (i / 2) * h / 2, w / 2, h / 2);
			const double s = host.display.hdr_scene_encode_scale;
			glClearColor(Encode(q[i].r, s), Encode(q[i].g, s), Encode(q[i].b, s), 1.0f);
			glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
		}
		// Left on, the last quadrant's box would cut whatever is drawn next.
		glDisable(GL_SCISSOR_TEST);
	}

	void DrawUniform(const Rgb &c) {
		const Rgb q[4] = {c, c, c, c};
		DrawScene(q);
	}

	// The inverse of a 2.4 power curve, then the scale: 0.25 at scale 1 is stored as about 0.561.
	// v must not be negative, or pow gives NaN.
	static float Encode(double v, double scale) {
		return static_cast<float>(std::pow(v, 1 / 2.4) * scale);
	}

	// Presents and reads the frontend's framebuffer, bottom row first.
	std::vector<uint8_t> Present() {
		// The target is bound again after the swap, so the read does not depend on what the swap
		// leaves bound.
		GLimp_SwapBuffers();
		glBindFramebuffer(GL_FRAMEBUFFER, CurrentFramebuffer());
		std::vector<uint8_t> pixels(W * H * 4);
		glPixelStorei(GL_PACK_ALIGNMENT, 1);
		glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
		return pixels;
	}

	// The centre pixel of quadrant i.
	static const uint8_t *Quadrant(const std::vector<uint8_t> &pixels, int i) {
		// For i = 3 this is pixel (24, 12). The pointer returned is good as long as the vector
		// lives unchanged.
		const int x = (i % 2) * W / 2 + W / 4, y = (i / 2) * H / 2 + H / 4;
		return &pixels[(y * W + x) * 4];
	}

	// A float texture as the frontend's surface, as an FP16 scRGB frontend may offer.
	GLuint FloatSurface() {
		// Also sets env.fbo, so presents and reads go to this surface from here on. TearDown
		// deletes one surface, so call this once per test.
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
		// GL ES takes a GL_FLOAT read from a floating-point colour buffer, so FloatSurface has to
		// come first.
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
