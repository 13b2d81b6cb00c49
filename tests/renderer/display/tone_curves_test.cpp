// The CPU side of the tone curves: option names, the knee constants against
// the curves' formulas, the shoulder, the GT parameters and the Filmic Log
// tables.
#include <gtest/gtest.h>

#include <string>

#include "renderer/display/display.h"
#include "renderer/display/tone_curves.h"
#include "CurveReference.h"
#include "DisplayRecord.h"

using namespace curve_ref;
using display_test::ScopedDisplayRecord;

TEST(ToneCurves, OptionValuesSelectCurvesExactly) {
	const char *names[] = {"reinhard", "aces", "hejl", "gt", "hable", "lottes", "drago", "unreal", "filmicalu",
		"rplain", "rext", "expo", "hable2017", "aces2", "tumblin", "ward", "schlick", "devlin", "filmiclog", "jodie",
		"acesfit", "neutral", "agx", "aces2full"};
	for (int mode = 0; mode < 24; mode++) {
		EXPECT_EQ(hdr_rolloff_from_string(names[mode]), mode) << names[mode];
		EXPECT_STREQ(hdr_rolloff_name(mode), names[mode]);
	}
	for (const char *other : {"GT", "aces2 ", "", "agx-punchy"}) {
		EXPECT_EQ(hdr_rolloff_from_string(other), 0) << '"' << other << '"';
	}
	EXPECT_EQ(hdr_rolloff_from_string(nullptr), 0);
	EXPECT_EQ(hdr_rolloff_name(24), nullptr);
}

// Every channel curve lands on paper white at 1.0, and the program's knee
// constants are the curves' own values around it (to the rounding of the
// curves' published scale factors; their slope, which sets the shoulder, to
// 1e-5).
TEST(ToneCurves, ChannelCurvesMeetPaperWhiteAndTheirKneeConstants) {
	for (int mode = 1; mode <= 17; mode++) {
		EXPECT_NEAR(Channel(mode, 1.0, 1.0), 1.0, 1e-6) << "mode " << mode;
		if (mode == 3) continue;
		double below, above;
		hdr_curve_knee(mode, below, above);
		EXPECT_NEAR(below, Channel(mode, 0.9999, 1.0), 2e-7) << "mode " << mode;
		EXPECT_NEAR(above, Channel(mode, 1.0001, 1.0), 2e-7) << "mode " << mode;
		const double slope = (Channel(mode, 1.0001, 1.0) - Channel(mode, 0.9999, 1.0)) / 0.0002;
		EXPECT_NEAR((above - below) / 0.0002, slope, 1e-5 * slope) << "mode " << mode;
	}
}

TEST(ToneCurves, GtDefaultsAndNormaliser) {
	const hdrGtParams_t p = hdr_gt_params(0.22, 0.40);
	EXPECT_NEAR(p.s0, 0.532, 1e-12);
	EXPECT_NEAR(p.d, 0.468, 1e-12);
	EXPECT_NEAR(p.normaliser, 1.208, 0.001);
	ScopedDisplayRecord display;  // the curve's settings at their defaults
	const Gt gt(0.22f, 0.40f);
	for (double x : {0.0, 0.05, 0.22, 0.5, 0.532, 0.9999, 1.0, 1.0001, 3.0, 40.0}) {
		EXPECT_NEAR(hdr_curve_gt(x), gt(x), 1e-12) << x;
	}
	EXPECT_NEAR(hdr_curve_gt(1.0), 1.0, 1e-6);
	// above paper white the normalised curve flattens toward 1/r
	EXPECT_NEAR(hdr_curve_gt(1e6), p.normaliser, 1e-7);
	// a linear length of 1 would divide by zero: the shoulder keeps a length
	const hdrGtParams_t edge = hdr_gt_params(0.22, 1.0);
	EXPECT_GT(edge.d, 0);
	EXPECT_TRUE(std::isfinite(1.0 / edge.d));
}

TEST(ToneCurves, ShoulderSpendsTheHeadroom) {
	ScopedDisplayRecord display;
	struct Case {
		int mode;
		float H;
	};
	const Case cases[] = {{1, 4.0f}, {2, 5.0f}, {7, 2.5f}, {15, 10.0f}, {17, 1.5f}, {3, 4.0f}};
	for (const Case &c : cases) {
		const hdrCurveUniforms_t u = hdr_curve_uniforms(c.mode, c.H);
		double k, a;
		Shoulder(c.mode, c.H, Gt(), k, a);
		EXPECT_NEAR(u.aces[1], k, 1e-5 * k) << "mode " << c.mode;
		EXPECT_NEAR(u.aces[0], a, 1e-5 * a) << "mode " << c.mode;
		// far above paper white the shoulder approaches the headroom
		EXPECT_NEAR(1 + u.aces[0] * u.aces[1], c.H, 1e-4) << "mode " << c.mode;
		EXPECT_EQ(u.parms[1], c.H);
		EXPECT_EQ(u.parms[2], static_cast<float>(c.mode));
	}
	// no headroom: everything above paper white clips to 1
	for (float H : {1.0f, 1.00005f, 0.5f}) {
		const hdrCurveUniforms_t u = hdr_curve_uniforms(4, H);
		EXPECT_EQ(u.aces[0], 0.0f);
		EXPECT_EQ(u.aces[1], 0.0f);
	}
	// the soft knee at SDR approaches 1 from 0.75
	EXPECT_LT(Channel(0, 100.0, 1.0), 1.0);
	EXPECT_GT(Channel(0, 100.0, 1.0), 0.99);
	EXPECT_EQ(Channel(0, 0.75, 1.0), 0.75);
}

TEST(ToneCurves, UniformsFollowSettings) {
	ScopedDisplayRecord display;
	display.record.hdr_gt_toe = 0.30f;
	display.record.hdr_gt_shoulder = 0.50f;
	display.record.hdr_expand_mode = 2;
	display.record.hdr_hl_desat = true;
	const hdrCurveUniforms_t gt = hdr_curve_uniforms(3, 4.0f);
	EXPECT_FLOAT_EQ(gt.gt[0], 0.30f);
	EXPECT_FLOAT_EQ(gt.gt[1], 0.65f);
	EXPECT_FLOAT_EQ(gt.gt[2], 0.35f);
	EXPECT_FLOAT_EQ(gt.gt[3], 1 / 0.35f);
	EXPECT_FLOAT_EQ(hdr_gt_s0_last, 0.65f);
	EXPECT_EQ(gt.expand[0], 2.0f);
	EXPECT_EQ(gt.hlDesat, 1.0f);
	for (int mode : {21, 22, 23}) EXPECT_EQ(hdr_curve_uniforms(mode, 4.0f).hlDesat, 0.0f) << mode;
	display.record.hdr_hl_desat = false;
	EXPECT_EQ(hdr_curve_uniforms(4, 4.0f).hlDesat, 0.0f);
}

// ------------------------------------------------------------ Filmic Log

TEST(FilmicLog, ContrastTablesMeetTheirSamplesAndRise) {
	const int entries[6] = {0, 1, 64, 128, 192, 255};
	const double rows[3][6] = {
		{0, 0.000970, 0.102725, 0.344214, 0.725563, 1},
		{0, 0.000221, 0.043148, 0.286756, 0.802192, 1},
		{0, 0.000014, 0.007336, 0.192879, 0.885589, 1},
	};
	const int measured[3] = {0, 3, 6};
	for (int t = 0; t < 3; t++) {
		const float *table = filmic_contrast_table(measured[t]);
		for (int k = 0; k < 6; k++) {
			EXPECT_EQ(table[entries[k]], static_cast<float>(rows[t][k])) << "table " << measured[t] << " entry "
				<< entries[k];
		}
	}
	for (int c = 0; c < 7; c++) {
		const float *table = filmic_contrast_table(c);
		for (int i = 1; i < 256; i++) {
			ASSERT_GE(table[i], table[i - 1]) << "table " << c << " entry " << i;
		}
	}
	// the tables in between lie between their neighbours, contrast rising with the index
	for (int i : {64, 128, 192}) {
		for (int c = 1; c < 7; c++) {
			const float lo = filmic_contrast_table(c - 1)[i], hi = filmic_contrast_table(c)[i];
			if (i == 192) EXPECT_GT(hi, lo) << c;
			else EXPECT_LT(hi, lo) << c;
		}
	}
	EXPECT_EQ(filmic_contrast_table(-1), filmic_contrast_table(3));
}

TEST(FilmicLog, DesaturationTableMeetsItsSamples) {
	const uint16_t *t = filmic_desat_table();
	auto entry = [&](int r, int g, int b) { return &t[(r + 33 * b + 1089 * g) * 3]; };
	struct Case {
		int r, g, b;
		uint16_t out[3];
	};
	const Case cases[] = {
		{16, 16, 16, {32768, 32768, 32768}},
		{20, 10, 5, {40959, 20480, 10240}},
		{32, 0, 0, {65535, 65535, 65535}},
		{0, 32, 0, {65535, 65535, 65535}},
		{0, 0, 32, {65535, 65535, 65535}},
		{0, 0, 0, {0, 0, 0}},
	};
	for (const Case &c : cases) {
		const uint16_t *e = entry(c.r, c.g, c.b);
		for (int i = 0; i < 3; i++) EXPECT_EQ(e[i], c.out[i]) << c.r << "," << c.g << "," << c.b << " channel " << i;
	}
	uint8_t bytes[FILMIC_DESAT_ENTRIES * 3];
	filmic_desat_bytes(bytes);
	EXPECT_EQ(bytes[(20 + 33 * 5 + 1089 * 10) * 3], 40959 >> 8);
}

// The mode-18 pipeline on the CPU with the program's lookups: scene 1.0
// comes out at display 1.0 for every contrast and range.
static double FilmicChannel(int contrast, double maxEv, double c) {
	float film[3];
	filmic_uniforms(contrast, maxEv, film);
	const double t = Clamp((std::log2(std::max(c, 1e-10)) + FILMIC_LOG_MIDDLE) * 0.04, 0, 1);
	const double s = Clamp(t * film[0], 0, 1);  // grey passes the desaturation unchanged
	return std::pow(std::max(filmic_contrast_at(contrast, s * 255), 0.0), 2.2) * film[2];
}

TEST(FilmicLog, SceneWhiteMapsToPaperWhiteAndRangesReachTheTop) {
	for (int contrast = 0; contrast < 7; contrast++) {
		for (double range : {4.0260687, 6.0, 8.0, 10.0}) {
			EXPECT_NEAR(FilmicChannel(contrast, range, 1.0), 1.0, 2e-6) << contrast << " " << range;
		}
	}
	float film[3];
	filmic_uniforms(3, 4.0, film);  // "4" is below 4.5: the default range
	EXPECT_NEAR((4.0260687 + FILMIC_LOG_MIDDLE) * 0.04 * film[0], 1.0, 1e-6);
	filmic_uniforms(3, 10.0, film);
	EXPECT_NEAR((std::log2(1024.0) + FILMIC_LOG_MIDDLE) * 0.04 * film[0], 1.0, 1e-6);
	const double top = FilmicChannel(3, 4.0, 16.3);
	EXPECT_NEAR(FilmicChannel(3, 4.0, 1000.0), top, 0.01 * top);
	filmic_uniforms(3, std::nan(""), film);
	EXPECT_TRUE(std::isfinite(film[0]) && std::isfinite(film[2]));
}
