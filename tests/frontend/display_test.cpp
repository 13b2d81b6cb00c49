// The display output end to end: the test core draws a constant linear scene
// into the framebuffer the renderer's display output binds, and the frames the
// test frontend reads back match the references on each output path.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <set>
#include <string>

#include "frontend/Frontend.h"
#include "frontend/testcore/EngineDouble.h"
#include "support/TempDir.h"
#include "renderer/display/CurveReference.h"

using tavro_test::Frontend;
using tavro_test::FrontendOptions;
using tavro_test::VideoCall;

namespace {

struct DisplayCore {
	explicit DisplayCore(FrontendOptions options) : fe(options) {
		EXPECT_TRUE(fe.Open(TAVRO_TEST_CORE)) << fe.Error();
		auto find = reinterpret_cast<engineDouble_t *(*)()>(fe.Symbol("tavro_engine_double"));
		engine = find ? find() : &missing;
		engine->startupCalls = 0;
		engine->present = true;
		engine->clearLinear = true;
		engine->bloomAmount = 0;
	}
	bool Load() {
		const std::string dir = root / "base";
		mkdir(dir.c_str(), 0755);
		return fe.LoadGame((dir + "/pak000.pk4").c_str());
	}
	// A linear scene value as the engine stores it (decoded with the power 2.4).
	void Scene(double r, double g, double b) {
		engine->clearLinearColor[0] = static_cast<float>(std::pow(r, 1 / 2.4));
		engine->clearLinearColor[1] = static_cast<float>(std::pow(g, 1 / 2.4));
		engine->clearLinearColor[2] = static_cast<float>(std::pow(b, 1 / 2.4));
	}
	const uint8_t *Centre() const {
		return &fe.frame[(static_cast<size_t>(fe.frameHeight / 2) * fe.frameWidth + fe.frameWidth / 2) * 4];
	}
	int HardwareFrames() const {
		int n = 0;
		for (const VideoCall &call : fe.video) n += call.kind == VideoCall::HARDWARE;
		return n;
	}

	TempDir root;
	Frontend fe;
	engineDouble_t *engine;
	engineDouble_t missing;
};

FrontendOptions Options(const char *format, std::set<int> pixelFormats) {
	FrontendOptions options;
	options.glesMajor = 3;
	options.variables = {{"vorn_color_format", format}, {"vorn_hdr_precision", "fp16"}};
	options.pixelFormats = pixelFormats;
	return options;
}

}  // namespace

TEST(Display, ToneMappedSdrMatchesTheSoftKnee) {
	DisplayCore t(Options("24bit-tonemapped", {RETRO_PIXEL_FORMAT_XRGB8888}));
	ASSERT_TRUE(t.Load());
	t.engine->bloomAmount = -1;  // the default bloom: this scene stays below its threshold
	t.Scene(0.5, 0.2, 0.9);
	t.fe.Run(3);
	EXPECT_EQ(t.HardwareFrames(), 3);  // exactly one video call per presented frame
	EXPECT_EQ(t.fe.video.size(), 3u);
	const uint8_t *px = t.Centre();
	const double in[3] = {0.5, 0.2, 0.9};
	for (int i = 0; i < 3; i++) {
		EXPECT_NEAR(px[i], curve_ref::Sdr(curve_ref::Channel(0, in[i], 1.0)) * 255, 1.6) << i;
	}
}

TEST(Display, Hdr10CarriesTheFrontendsPaperWhiteInPq) {
	FrontendOptions options = Options("30bit-hdr", {RETRO_PIXEL_FORMAT_XRGB8888, RETRO_PIXEL_FORMAT_HDR10});
	options.hdr.displayInfo = true;
	options.hdr.paperWhite = 300;
	options.hdr.peak = 600;
	DisplayCore t(options);
	ASSERT_TRUE(t.Load());
	t.engine->rolloffMode = 15;
	t.Scene(1.0, 1.0, 1.0);
	t.fe.Run(2);
	for (int i = 0; i < 3; i++) EXPECT_NEAR(t.Centre()[i], curve_ref::Pq(0.03) * 255, 1.0) << i;
	EXPECT_TRUE(t.fe.Logged("[tavro] HDR: paper white 300 nits, peak 600 nits, headroom 2.00x"));
	EXPECT_GE(t.fe.EnvCalls(0x10066), 2);
	EXPECT_EQ(t.fe.EnvCalls(0x10065), 0);
}

TEST(Display, ScRgbPaperWhiteIsTwoAndAHalf) {
	for (bool texture : {true, false}) {
		FrontendOptions options = Options("16bit-scrgb", {RETRO_PIXEL_FORMAT_XRGB8888, RETRO_PIXEL_FORMAT_SCRGB_FP16});
		options.floatSurfaceTexture = texture;
		DisplayCore t(options);
		ASSERT_TRUE(t.Load());
		t.engine->rolloffMode = 15;
		t.Scene(1.0, 1.0, 1.0);
		t.fe.Run(2);
		ASSERT_EQ(t.fe.frameFloat.size(), static_cast<size_t>(t.fe.frameWidth) * t.fe.frameHeight * 4);
		const size_t centre = (static_cast<size_t>(t.fe.frameHeight / 2) * t.fe.frameWidth + t.fe.frameWidth / 2) * 4;
		for (int i = 0; i < 3; i++) EXPECT_NEAR(t.fe.frameFloat[centre + i], 2.5, 0.01) << i;
		// in place only on a float texture with a texture barrier; a renderbuffer
		// surface cannot be read while drawn, the own scene target serves
		const bool barrier = t.fe.hw->get_proc_address("glTextureBarrier") ||
			t.fe.hw->get_proc_address("glTextureBarrierNV");
		EXPECT_EQ(t.fe.Logged("[tavro] HDR: the scene draws into the frontend's surface"), texture && barrier);
	}
}

TEST(Display, ContextLossRebuildsThePipeline) {
	DisplayCore t(Options("24bit-tonemapped", {RETRO_PIXEL_FORMAT_XRGB8888}));
	ASSERT_TRUE(t.Load());
	t.engine->rolloffMode = 15;
	t.Scene(0.25, 0.25, 0.25);
	t.fe.Run(1);
	const int before = t.Centre()[0];
	t.fe.DestroyContext();
	t.fe.ResetContext();
	t.Scene(0.25, 0.25, 0.25);
	t.fe.Run(1);
	EXPECT_NEAR(t.Centre()[0], before, 1);
	EXPECT_NEAR(before, curve_ref::Sdr(0.25) * 255, 1.6);
}
