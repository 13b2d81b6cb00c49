// The composite pass on llvmpipe against the double-precision references:
// every tone curve on the SDR path, the shoulder and PQ code values on
// HDR10, linear values on scRGB, dither, supersample resolves and the
// Filmic Log tables.
#include "PipelineFixture.h"

using namespace pipeline_test;
using namespace curve_ref;

namespace {

// The curve applied to a linear colour, as the composite does (no bloom,
// expansion or hue preservation).
Rgb Curve(int mode, const Rgb &c, double H) {
	switch (mode) {
	case 19: return Jodie(c);
	case 20: return AcesFitted(c);
	case 21: return Neutral(c);
	case 22: return Agx(c);
	}
	return {ShoulderedChannel(mode, c.r, H), ShoulderedChannel(mode, c.g, H), ShoulderedChannel(mode, c.b, H)};
}

// The Filmic Log curve from the display output's tables with the program's lookups.
Rgb FilmicLog(const Rgb &c) {
	const uint16_t *desat = filmic_desat_table();
	float film[3];
	filmic_uniforms(display.hdr_filmiclog_contrast, display.hdr_filmiclog_maxev, film);
	Rgb t, out;
	for (int i = 0; i < 3; i++) t[i] = Clamp((std::log2(std::max(c[i], 1e-10)) + FILMIC_LOG_MIDDLE) * 0.04, 0, 1);
	// grey and near-grey colours: a trilinear read of the 33^3 table
	Rgb d = {t.r * 32, t.g * 32, t.b * 32};
	auto at = [&](int r, int g, int b, int ch) {
		r = std::min(r, 32), g = std::min(g, 32), b = std::min(b, 32);
		return desat[(r + 33 * b + 1089 * g) * 3 + ch] / 65535.0;
	};
	const int r0 = static_cast<int>(d.r), g0 = static_cast<int>(d.g), b0 = static_cast<int>(d.b);
	const double fr = d.r - r0, fg = d.g - g0, fb = d.b - b0;
	for (int ch = 0; ch < 3; ch++) {
		double v = 0;
		for (int k = 0; k < 8; k++) {
			const int dr = k & 1, dg = (k >> 1) & 1, db = k >> 2;
			v += at(r0 + dr, g0 + dg, b0 + db, ch) * (dr ? fr : 1 - fr) * (dg ? fg : 1 - fg) * (db ? fb : 1 - fb);
		}
		const double s = Clamp(v * film[0], 0, 1);
		out[ch] = std::pow(filmic_contrast_at(display.hdr_filmiclog_contrast, s * 255), 2.2) * film[2];
	}
	return out;
}

// Expected 8-bit SDR code of a linear colour through a curve.
void ExpectSdr(const uint8_t *px, const Rgb &curved, double tolerance, const std::string &what) {
	for (int i = 0; i < 3; i++) {
		const double want = Sdr(curved[i]) * 255;
		EXPECT_NEAR(px[i], want, tolerance) << what << " channel " << i;
	}
}

const Rgb sceneColours[4] = {{0.18, 0.18, 0.18}, {0.6, 0.3, 0.1}, {1.0, 1.0, 1.0}, {0.05, 0.4, 0.9}};

}  // namespace

TEST_F(Pipeline, ProgramsBuildAndFindTheirUniforms) {
	Path(1);
	ASSERT_TRUE(hdr_programs_ready());
	EXPECT_NE(hdr_programs.composite, 0u);
	EXPECT_NE(hdr_programs.bright, 0u);
	EXPECT_NE(hdr_programs.blur, 0u);
	EXPECT_NE(hdr_programs.down, 0u);
	EXPECT_NE(hdr_programs.downKaris, 0u);
	EXPECT_NE(hdr_programs.up, 0u);
	for (int u : {CU_SCENE, CU_PARMS, CU_GAMUT, CU_OUT_ENC, CU_ACES, CU_GT, CU_FILM, CU_FILM_LUT, CU_FILM_DESAT,
			CU_BLOOM_T, CU_BLOOM_W, CU_SSAA, CU_EXPAND, CU_HL_DESAT, CU_FRAME, CU_ENC_SCALE}) {
		EXPECT_GE(hdr_programs.composite_u[u], 0) << u;
	}
	EXPECT_GE(hdr_programs.upRadius, 0);
	ldr_program_ready();
	EXPECT_NE(hdr_programs.blit, 0u);
	// built once: a second call makes nothing new
	const unsigned composite = hdr_programs.composite;
	ASSERT_TRUE(hdr_programs_ready());
	EXPECT_EQ(hdr_programs.composite, composite);
}

// Tone-mapped SDR at H = 1: every curve of modes 0 to 22 against its reference.
TEST_F(Pipeline, EveryCurveMatchesItsReferenceOnSdr) {
	Path(1);
	for (int mode = 0; mode <= 22; mode++) {
		display.hdr_rolloff_mode = mode;
		DrawScene(sceneColours);
		const std::vector<uint8_t> pixels = Present();
		for (int q = 0; q < 4; q++) {
			const Rgb curved = mode == 18 ? FilmicLog(sceneColours[q]) : Curve(mode, sceneColours[q], 1.0);
			// dither and rounding give one code; the Filmic Log tables are 8 bits
			ExpectSdr(Quadrant(pixels, q), curved, mode == 18 ? 3.0 : 1.6, "mode " + std::to_string(mode) +
				" quadrant " + std::to_string(q));
		}
	}
}

// HDR10 at 200 nits paper white and 1000 peak: the shoulder spends the
// headroom of 5 and the PQ code values follow.
TEST_F(Pipeline, Hdr10EncodesPqOfTheShoulderedCurve) {
	Path(2);
	env.hdrDisplay = true;
	const Rgb colours[4] = {{1, 1, 1}, {4, 4, 4}, {0.5, 0.5, 0.5}, {40, 40, 40}};
	for (int mode : {0, 1, 3, 4, 9, 15, 21}) {
		display.hdr_rolloff_mode = mode;
		DrawScene(colours);
		const std::vector<uint8_t> pixels = Present();
		for (int q = 0; q < 4; q++) {
			const Rgb curved = Curve(mode, colours[q], 5.0);
			for (int i = 0; i < 3; i++) {
				// grey stays grey through the Rec.2020 container
				const double want = Pq(curved[i] * 200 / 10000) * 255;
				EXPECT_NEAR(Quadrant(pixels, q)[i], want, 1.6) << "mode " << mode << " quadrant " << q;
			}
		}
	}
	// paper white itself: PQ of 200 nits
	display.hdr_rolloff_mode = 4;
	DrawScene(colours);
	EXPECT_NEAR(Quadrant(Present(), 0)[1], Pq(0.02) * 255, 1.0);
	EXPECT_TRUE(Logged("1 [tavro] HDR: paper white 200 nits, peak 1000 nits, headroom 5.00x"));
}

// scRGB writes linear Rec.709 at 80 nits per unit, unclamped and undithered:
// paper white at 200 nits is 2.5, a Rec.2020 red leaves the Rec.709 range.
TEST_F(Pipeline, ScRgbWritesLinearValuesUnclamped) {
	FloatSurface();
	Path(3);
	env.hdrDisplay = true;
	env.gamutMode = 3;  // the frontend expands from Rec.2020
	display.hdr_rolloff_mode = 15;  // linear up to paper white
	const Rgb colours[4] = {{1, 1, 1}, {0.5, 0, 0}, {0.25, 0.25, 0.25}, {3, 3, 3}};
	DrawScene(colours);
	EXPECT_NE(R_DisplayViewFramebuffer(), surfaceFbo);  // no barrier: the own scene target
	EXPECT_EQ(R_DisplayFinishFrame(), DISPLAY_NEW_PICTURE);
	const std::vector<float> px = ReadFloats();
	float m[9];
	hdr_gamut_matrix(3, false, m);
	for (int ch = 0; ch < 3; ch++) {
		EXPECT_NEAR(FloatAt(px, 0, ch), 2.5, 0.01) << ch;
		EXPECT_NEAR(FloatAt(px, 1, ch), m[ch] * 0.5 * 2.5, 0.01) << ch;
		EXPECT_NEAR(FloatAt(px, 2, ch), 0.25 * 2.5, 0.01) << ch;
	}
	EXPECT_GT(FloatAt(px, 1, 0), 1.0f);
	EXPECT_LT(FloatAt(px, 1, 1), 0.0f);  // below 0, kept
	// above paper white the shoulder rises toward the headroom of 5
	double k, a;
	Shoulder(15, 5.0, Gt(), k, a);
	EXPECT_NEAR(FloatAt(px, 3, 0), ShoulderedChannel(15, 3.0, 5.0) * 2.5, 0.02);
}

// With a texture barrier and a float texture surface the scene is drawn into
// the frontend's surface and the composite reads it in place; chromatic
// aberration or supersampling bring the own scene target back.
TEST_F(Pipeline, InPlaceOnTheFrontendsFloatSurface) {
	FloatSurface();
	env.offerBarrier = true;
	Path(3);
	display.hdr_rolloff_mode = 15;
	const Rgb colours[4] = {{1, 1, 1}, {0.5, 0.25, 0.1}, {0.25, 0.25, 0.25}, {0.1, 0.2, 0.4}};
	DrawScene(colours);
	EXPECT_EQ(R_DisplayViewFramebuffer(), surfaceFbo);
	EXPECT_TRUE(hdr_targets.hdr_inplace);
	EXPECT_EQ(hdr_targets.hdr_fbo, 0u);
	EXPECT_TRUE(Logged("1 [tavro] HDR: the scene draws into the frontend's surface"));
	EXPECT_EQ(R_DisplayFinishFrame(), DISPLAY_NEW_PICTURE);
	EXPECT_EQ(env.barriers, 1);
	const std::vector<float> px = ReadFloats();
	for (int q = 0; q < 4; q++) {
		for (int ch = 0; ch < 3; ch++) EXPECT_NEAR(FloatAt(px, q, ch), colours[q][ch] * 2.5, 0.01) << q << " " << ch;
	}
	display.hdr_chroma_ab = 1;
	R_DisplayBindScene(CurrentFramebuffer());
	EXPECT_FALSE(hdr_targets.hdr_inplace);
	EXPECT_NE(hdr_targets.hdr_fbo, 0u);
	EXPECT_EQ(R_DisplayViewFramebuffer(), hdr_targets.hdr_fbo);
	display.hdr_chroma_ab = 0;
	R_DisplayBindScene(CurrentFramebuffer());
	EXPECT_TRUE(hdr_targets.hdr_inplace);
	ssaa_apply(2);
	R_DisplayBindScene(CurrentFramebuffer());
	EXPECT_FALSE(hdr_targets.hdr_inplace);
	EXPECT_EQ(hdr_targets.hdr_w, 2 * W);
	ssaa_apply(1);
}

// Between two codes the dither spreads the pixels over both, averaging to
// the value in between.
TEST_F(Pipeline, DitherAveragesBetweenCodes) {
	Path(1);
	display.hdr_rolloff_mode = 15;
	const double code = 127.5;
	const double v = std::pow(code / 255, 2.4);
	DrawUniform({v, v, v});
	const std::vector<uint8_t> pixels = Present();
	double sum = 0;
	int low = 0, high = 0;
	for (int i = 0; i < W * H; i++) {
		sum += pixels[i * 4];
		low += pixels[i * 4] == 127;
		high += pixels[i * 4] == 128;
	}
	EXPECT_EQ(low + high, W * H);
	EXPECT_GT(low, W * H / 4);
	EXPECT_GT(high, W * H / 4);
	EXPECT_NEAR(sum / (W * H), code, 0.1);
}

// The headroom the back end keeps in a 10-bit scene: values stored at half
// brightness come back through the reciprocal of the encode scale.
TEST_F(Pipeline, EncodeScaleRestoresTheSceneBrightness) {
	Path(1, false);
	display.hdr_scene_encode_scale = 0.5f;
	display.hdr_rolloff_mode = 9;
	DrawScene(sceneColours);
	const std::vector<uint8_t> pixels = Present();
	for (int q = 0; q < 4; q++) {
		// a 10-bit scene holds each value to 1/1023 of twice the range
		ExpectSdr(Quadrant(pixels, q), Curve(9, sceneColours[q], 1.0), 2.5, "quadrant " + std::to_string(q));
	}
}

// Supersampled scenes are resolved per output pixel; stripes one scene pixel
// wide average by the curve's weighting.
TEST_F(Pipeline, SupersampledSceneResolvesItsBlocks) {
	Path(1);
	ssaa_apply(2);
	ASSERT_EQ(hdr_ssaa, 2);
	display.hdr_rolloff_mode = 15;
	R_DisplayBindScene(CurrentFramebuffer());
	ASSERT_EQ(hdr_targets.hdr_w, 2 * W);
	glBindFramebuffer(GL_FRAMEBUFFER, R_DisplayViewFramebuffer());
	glViewport(0, 0, 2 * W, 2 * H);
	glEnable(GL_SCISSOR_TEST);
	const double a = 0.8, b = 0.1;
	for (int x = 0; x < 2 * W; x++) {
		glScissor(x, 0, 1, 2 * H);
		const float s = Encode(x % 2 ? b : a, 1);
		glClearColor(s, s, s, 1);
		glClear(GL_COLOR_BUFFER_BIT);
	}
	glDisable(GL_SCISSOR_TEST);
	const std::vector<uint8_t> pixels = Present();
	// weights 1 / (1 + peak) of the stored values
	const double sa = std::pow(a, 1 / 2.4), sb = std::pow(b, 1 / 2.4);
	const double wa = 1 / (1 + sa), wb = 1 / (1 + sb);
	const double s = (sa * wa + sb * wb) / (wa + wb);
	EXPECT_NEAR(Quadrant(pixels, 0)[0], Sdr(std::pow(s, 2.4)) * 255, 1.6);
	ssaa_apply(1);
}

TEST_F(Pipeline, StockSupersamplingAveragesTwoByTwo) {
	Path(0);
	ssaa_apply(2);
	R_DisplayBindScene(CurrentFramebuffer());
	ASSERT_NE(hdr_targets.ldr_fbo, 0u);
	EXPECT_EQ(R_DisplayViewFramebuffer(), hdr_targets.ldr_fbo);
	glViewport(0, 0, 2 * W, 2 * H);
	glEnable(GL_SCISSOR_TEST);
	for (int x = 0; x < 2 * W; x++) {
		glScissor(x, 0, 1, 2 * H);
		const float v = x % 2 ? 1.0f : 0.0f;
		glClearColor(v, v, v, 1);
		glClear(GL_COLOR_BUFFER_BIT);
	}
	glDisable(GL_SCISSOR_TEST);
	const std::vector<uint8_t> pixels = Present();
	EXPECT_NEAR(Quadrant(pixels, 0)[0], 127.5, 1.0);
	ssaa_apply(1);
	EXPECT_EQ(hdr_targets.ldr_fbo, 0u);
	EXPECT_EQ(hdr_programs.blit, 0u);
}

TEST_F(Pipeline, StockPathDrawsStraightIntoTheFrontend) {
	Path(0);
	R_DisplayBindScene(CurrentFramebuffer());
	EXPECT_EQ(R_DisplayViewFramebuffer(), ctx->Framebuffer());
	EXPECT_EQ(hdr_targets.hdr_fbo, 0u);
	EXPECT_EQ(hdr_targets.ldr_fbo, 0u);
	glClearColor(0.2f, 0.4f, 0.6f, 1);
	glClear(GL_COLOR_BUFFER_BIT);
	const std::vector<uint8_t> pixels = Present();
	EXPECT_NEAR(pixels[0], 51, 1);
	EXPECT_NEAR(pixels[2], 153, 1);
}

TEST_F(Pipeline, TinyOutputsGetOnePixelBloomTargets) {
	int w, h;
	hdr_bloom_size(3, 2, 0, w, h);
	EXPECT_EQ(w * 10 + h, 11);
	hdr_bloom_size(40, 20, 2, w, h);
	EXPECT_EQ(w * 10 + h, 21);
	hdr_conv_size(64, 64, 5, w, h);
	EXPECT_EQ(w * 10 + h, 11);
	R_DisplaySetOutputSize(2, 3);
	Path(1);
	R_DisplayBindScene(CurrentFramebuffer());
	EXPECT_FALSE(hdr_targets.hdr_bloom_tex_bad);
	EXPECT_NE(hdr_targets.hdr_conv_fbo[5], 0u);
}

// Bloom of a uniform scene is uniform: the bright pass's value, blurred with
// weights that sum to 1 (or accumulated over the pyramid and weighted by
// 1/levels), added with the total band weight 0.36.
TEST_F(Pipeline, BloomAddsTheBrightPassToAUniformScene) {
	Path(1);
	display.hdr_rolloff_mode = 15;
	const double v = 0.75;
	// the bright pass of a grey v at threshold 0.7 and knee 0.25
	const double sk = std::pow(Clamp(v - 0.7 + 0.25, 0, 0.5), 2) / (4 * 0.25);
	const double b0 = v * std::max(sk, v - 0.7) / v / 0.3;
	const double bright = b0 / (1 + b0);
	struct Case {
		bool convolution;
		int width, height;
		int levels;
	};
	const Case cases[] = {{false, W, H, 0}, {true, W, H, 1}, {true, 128, 64, 3}};
	for (const Case &c : cases) {
		hdr_pipeline_forget();
		R_DisplaySetOutputSize(c.width, c.height);
		display.hdr_bloom_convolution = c.convolution;
		EXPECT_EQ(hdr_bloom_levels(c.width, c.height, c.convolution), c.levels);
		display.hdr_bloom_amount = 0;
		DrawUniform({v, v, v});
		const int plain = Present()[0];
		display.hdr_bloom_amount = 1;
		DrawUniform({v, v, v});
		const std::vector<uint8_t> pixels = Present();
		EXPECT_NEAR(plain, Sdr(v) * 255, 1.6);
		EXPECT_NEAR(pixels[0], Sdr(v + 0.36 * bright) * 255, 1.6) << c.levels;
		EXPECT_FALSE(hdr_targets.hdr_bloom_tex_bad);
	}
	// halation tints the bloom
	display.hdr_halation = 2;
	DrawUniform({v, v, v});
	const std::vector<uint8_t> tinted = Present();
	EXPECT_NEAR(tinted[2], Sdr(v + 0.36 * bright * 0.45) * 255, 1.6);
}

TEST_F(Pipeline, BloomLevelsFollowTheSceneSize) {
	struct Case {
		int w, h, levels;
	};
	const Case cases[] = {{15, 1000, 1}, {16, 16, 1}, {32, 32, 2}, {64, 63, 2}, {127, 200, 3}, {256, 256, 5},
		{511, 4096, 5}, {512, 512, 6}, {1920, 1080, 6}};
	for (const Case &c : cases) EXPECT_EQ(hdr_bloom_levels(c.w, c.h, true), c.levels) << c.w << "x" << c.h;
	EXPECT_EQ(hdr_bloom_levels(1920, 1080, false), 0);
	display.hdr_bloom_select = true;
	hdr_gt_s0_last = 0.6f;
	EXPECT_EQ(hdr_bloom_threshold(21), 0.76f);
	EXPECT_EQ(hdr_bloom_threshold(3), 0.6f);
	EXPECT_EQ(hdr_bloom_threshold(4), 0.7f);
	display.hdr_bloom_select = false;
	EXPECT_EQ(hdr_bloom_threshold(21), 0.7f);
}

// Chromatic aberration moves red and blue apart toward the corners and
// leaves the centre alone; it also keeps the own scene target.
TEST_F(Pipeline, ChromaticAberrationGrowsTowardTheCorners) {
	Path(1);
	display.hdr_rolloff_mode = 15;
	display.hdr_chroma_ab = 3;
	const Rgb q[4] = {{0.2, 0.2, 0.2}, {0.8, 0.8, 0.8}, {0.8, 0.8, 0.8}, {0.2, 0.2, 0.2}};
	DrawScene(q);
	const std::vector<uint8_t> pixels = Present();
	const uint8_t *centreish = Quadrant(pixels, 0);
	EXPECT_NEAR(centreish[0], centreish[1], 1.6);
	EXPECT_NEAR(hdr_chroma_amount(3), 0.00884f, 1e-7);
	EXPECT_EQ(hdr_chroma_amount(4), hdr_chroma_amount(3));
	EXPECT_EQ(hdr_chroma_amount(0), 0.0f);
	display.hdr_chroma_ab = 0;
}

// The composite is built again for each frame's configuration, and draws
// exactly what the one that makes every choice from the uniforms draws:
// every curve on SDR, and each way of tone-mapping on HDR10 and scRGB with
// the choices a curve leaves open (supersampling, aberration, bloom, range
// expansion, highlight hues) on.
TEST_F(Pipeline, ProgramsBuiltForAConfigurationDrawWhatTheGeneralOneDraws) {
	FloatSurface();
	const Rgb colours[4] = {{0.18, 0.18, 0.18}, {0.6, 0.3, 0.1}, {3, 1.5, 0.2}, {0.05, 0.4, 9}};
	struct Options {
		int ssaa, chroma, expand;
		float bloom;
		bool hlDesat;
	};
	const Options plain = {1, 0, 0, 0, false};
	const Options finishing[] = {{2, 0, 1, 0, false}, {1, 3, 2, 1, true}, {2, 1, 0, 1, false}};
	auto draw = [&](bool general) {
		DrawScene(colours);
		hdr_targets.hdr_frame_counter = 7;  // the same dither
		// the frame's variant is marked as failed: the general program stays
		if (general) hdr_composite_use(HDR_COMPOSITE_RUN_TIME);
		EXPECT_EQ(R_DisplayFinishFrame(), DISPLAY_NEW_PICTURE);
		return ReadFloats();
	};
	auto compare = [&](int path, int mode, const Options &o) {
		Path(path);
		env.hdrDisplay = path > 1;
		display.hdr_rolloff_mode = mode;
		ssaa_apply(o.ssaa);
		display.hdr_chroma_ab = o.chroma;
		display.hdr_expand_mode = o.expand;
		display.hdr_bloom_amount = o.bloom;
		display.hdr_hl_desat = o.hlDesat;
		const std::vector<float> built = draw(false);
		const hdrCompositeVariant_t variant = hdr_programs.compositeVariant;
		EXPECT_EQ(variant.curve, mode) << "path " << path;
		EXPECT_EQ(variant.output, path - 1) << "mode " << mode;
		hdr_programs.compositeFailed = variant;
		const std::vector<float> general = draw(true);
		hdr_programs.compositeFailed = HDR_COMPOSITE_RUN_TIME;
		ASSERT_EQ(built.size(), general.size());
		int differing = 0;
		for (size_t i = 0; i < built.size(); i++) differing += built[i] != general[i];
		EXPECT_EQ(differing, 0) << "path " << path << " mode " << mode << " ssaa " << o.ssaa << " chroma "
								<< o.chroma << " expand " << o.expand << " bloom " << o.bloom;
	};
	for (int mode = 0; mode < HDR_CURVE_COUNT; mode++) compare(1, mode, plain);
	// each way of tone-mapping (per channel, GT, Filmic Log, Neutral, AgX,
	// ACES 2) with the finishing on HDR10, where expansion runs, and scRGB
	for (int mode : {0, 3, 18, 21, 22, 23}) {
		for (const Options &o : finishing) compare(2, mode, o);
		compare(3, mode, finishing[2]);
	}
	ssaa_apply(1);
}
