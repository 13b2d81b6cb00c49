// The ACES 2.0 module in double precision: the appearance models, the tone
// scale, the per-hue tables and the transform with its inverse.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "renderer/display/aces2.h"
#include "renderer/display/display_info.h"

namespace {

// Checks the module against known constants and, for the most part, against itself: a forward step
// followed by its inverse has to return the input. ACES2_Init fills a parameter block from
// limiting primaries and a peak in nits; two such blocks, P3 at 1000 nits and Rec.709 at 100, are
// built once on first use and shared read-only by the table and transform tests. The tone scale
// and colour model tests set up their own small structs, and the surround has to be chosen before
// ACES2_InitJMhParams runs.
struct Built {
	explicit Built(const double *limit = hdr_prims_p3, double peak = 1000) : p(new aces2Params_t()) {
		ACES2_Init(limit, peak, *p);
	}
	std::unique_ptr<aces2Params_t> p;
};

const Built &P3At1000() {
	static Built built;
	return built;
}

const Built &Rec709At100() {
	static Built built(hdr_prims_rec709, 100);
	return built;
}

}  // namespace

TEST(Aces2, ToneScaleAtOneHundredNits) {
	aces2TSParams_t ts;
	ACES2_InitTSParams(100, ts);
	EXPECT_NEAR(ts.c_t, 0.10013, 1e-12);
	// This value and s_2 below also appear, to the same digits, in mode 13 of Channel in
	// CurveReference.h, so the two must agree.
	EXPECT_NEAR(ts.m_2, 1.0471038, 5e-8);
	EXPECT_NEAR(ts.s_2, 0.9198583, 5e-8);
	EXPECT_NEAR(ts.forwardLimit, 8 * 128.0, 1e-9);  // r_hit = 128
	// scene grey 0.18 lands at 10 nits, the tone scale's own inverse undoes it
	EXPECT_NEAR(ACES2_ToneScaleFwd(0.18, ts), 10.0, 0.01);
	for (double peak : {100.0, 600.0, 1000.0, 4000.0}) {
		ACES2_InitTSParams(peak, ts);
		for (double y : {0.0, 0.001, 0.18, 1.0, 8.0, 60.0}) {
			// The forward scale returns nits while the inverse takes units of 100 nits, hence the
			// division.
			EXPECT_NEAR(ACES2_ToneScaleInv(ACES2_ToneScaleFwd(y, ts) / 100, ts), y, 1e-9 * (1 + y)) << peak;
		}
		// the scene value r_hit (an eighth of the forward clamp) reaches the peak
		EXPECT_NEAR(ACES2_ToneScaleFwd(ts.forwardLimit / 8, ts), peak, 0.01 * peak) << peak;
	}
}

TEST(Aces2, WhiteOfEveryModelIsJ100) {
	const double *sets[] = {ACES2_AP0, ACES2_AP1, hdr_prims_rec709, hdr_prims_p3, hdr_prims_rec2020};
	for (int surround : {0, 1, 2}) {
		ACES2_SetSurround(surround);
		for (const double *prims : sets) {
			aces2JMhParams_t m;
			ACES2_InitJMhParams(prims, m);
			const double white[3] = {1, 1, 1};
			double jmh[3], back[3];
			ACES2_RGBToJMh(white, m, jmh);
			EXPECT_NEAR(jmh[0], 100, 1e-9);
			EXPECT_NEAR(jmh[1], 0, 1e-9);
			EXPECT_NEAR(ACES2_JToY(100, m), 100, 1e-9);
			EXPECT_NEAR(ACES2_YToJ(-18, m), -ACES2_YToJ(18, m), 1e-12);  // the sign is kept
			const double colour[3] = {0.4, 0.1, 0.7};
			ACES2_RGBToJMh(colour, m, jmh);
			ACES2_JMhToRGB(jmh, m, back);
			for (int i = 0; i < 3; i++) EXPECT_NEAR(back[i], colour[i], 1e-9);
		}
	}
	// The loop leaves surround 2 selected; the constants below belong to surround 1.
	ACES2_SetSurround(1);
	aces2JMhParams_t dim;
	ACES2_InitJMhParams(ACES2_AP0, dim);
	EXPECT_NEAR(dim.cz, 0.59 * 1.9272135954999579, 1e-12);
	EXPECT_NEAR(dim.A_w_J, 0.03236802625138552, 1e-12);
	EXPECT_NEAR(dim.F_L_n, 0.007937005275461673, 1e-15);
}

TEST(Aces2, CornersAreHueSamplesAndTheirOwnCusps) {
	const aces2Params_t &p = *P3At1000().p;
	const double k = 10.0;  // peak / 100
	const double corners[6][3] = {{k, 0, 0}, {k, k, 0}, {0, k, 0}, {0, k, k}, {0, 0, k}, {k, 0, k}};
	for (const auto &corner : corners) {
		double jmh[3];
		ACES2_RGBToJMh(corner, p.limit, jmh);
		int found = -1;
		for (int i = 0; i < 360; i++) {
			// Exact equality is meant: a corner's hue has to be in the table as it is, or
			// interpolating between its neighbours would cut the corner off.
			if (p.cusp.samples[i] == jmh[2]) found = i;
		}
		ASSERT_GE(found, 0) << jmh[2];
		// The tables hold sample i at entry i + 1, which leaves entries 0 and 361 for copies of
		// the opposite end.
		EXPECT_EQ(p.cusp.hue[found + 1], jmh[2]);
		EXPECT_NEAR(p.cusp.J[found + 1], jmh[0], 1e-9);
		EXPECT_NEAR(p.cusp.M[found + 1], jmh[1] * 1.0324, 1e-9);
	}
	for (int i = 1; i < 360; i++) ASSERT_LT(p.cusp.samples[i - 1], p.cusp.samples[i]);
	EXPECT_EQ(p.cusp.hue[0], -1);
	EXPECT_EQ(p.cusp.hue[361], 360);
	EXPECT_EQ(p.cusp.J[0], p.cusp.J[360]);
	EXPECT_EQ(p.cusp.M[361], p.cusp.M[1]);
}

// The reach table holds the largest M at J_max that stays inside AP1.
TEST(Aces2, ReachIsTheEdgeOfAp1) {
	const aces2Params_t &p = *P3At1000().p;
	for (int h : {0, 45, 123, 200, 300, 359}) {
		const double reach = p.chroma.reachM[h + 1];
		double inside[3], outside[3];
		// A colour is inside AP1 as long as no channel is negative, so 0.02 less M has to give a
		// smallest channel of at least 0, and 0.02 more a negative one.
		const double a[3] = {p.chroma.J_max, reach - 0.02, static_cast<double>(h)};
		const double b[3] = {p.chroma.J_max, reach + 0.02, static_cast<double>(h)};
		ACES2_JMhToRGB(a, p.reach, inside);
		ACES2_JMhToRGB(b, p.reach, outside);
		EXPECT_GE(std::fmin(inside[0], std::fmin(inside[1], inside[2])), 0) << h;
		EXPECT_LT(std::fmin(outside[0], std::fmin(outside[1], outside[2])), 0) << h;
	}
}

TEST(Aces2, TransformAndInverseRoundTrip) {
	const double colours[][3] = {{0.18, 0.18, 0.18}, {1, 1, 1}, {0.5, 0.2, 0.1}, {0.1, 0.3, 0.2}, {10, 10, 10},
		{0.02, 0.01, 0.03}, {3, 1.5, 0.5}};
	for (const Built *b : {&P3At1000(), &Rec709At100()}) {
		for (const auto &c : colours) {
			double out[3], back[3];
			ACES2_OutputTransformFwd(c, *b->p, out);
			ACES2_OutputTransformInv(out, *b->p, back);
			for (int i = 0; i < 3; i++) EXPECT_NEAR(back[i], c[i], 1e-4 * (1 + c[i])) << c[0] << " " << i;
		}
	}
	// black stays black; grey stays grey
	const double black[3] = {0, 0, 0}, grey[3] = {0.18, 0.18, 0.18};
	double out[3];
	ACES2_OutputTransformFwd(black, *P3At1000().p, out);
	for (double v : out) EXPECT_EQ(v, 0);
	ACES2_OutputTransformFwd(grey, *Rec709At100().p, out);
	EXPECT_NEAR(out[0], 0.1, 0.001);  // 10 nits on a 100-nit display
	EXPECT_NEAR(out[0], out[2], 1e-9);
}

TEST(Aces2, CompressorsUndoThemselves) {
	const aces2Params_t &p = *P3At1000().p;
	for (double h : {10.0, 100.0, 250.0}) {
		const double reachM = ACES2_ReachMForHue(p.chroma, h);
		const double jmh[3] = {60, 40, h};
		double cc[3], back[3];
		// J goes from 60 to 50 here, as a tone curve would change it. The inverse is told the 60
		// to return to, and only M is compared.
		ACES2_ChromaCompressFwd(jmh, 50, p.chroma, reachM, cc);
		ACES2_ChromaCompressInv(cc, 60, p.chroma, reachM, back);
		EXPECT_NEAR(back[1], 40, 1e-9);
		double cusp[2];
		ACES2_CuspForHue(p.cusp, h, cusp);
		const double invUpper = ACES2_GammaInvForHue(p.gammaTable, h);
		// M = 300 has to be outside the gamut at all three hues, which the EXPECT_LT confirms;
		// otherwise the round trip would pass with nothing compressed.
		const double wide[3] = {60, 300, h};
		double gc[3], gi[3];
		ACES2_GamutCompress(wide, 60, p.gamut, cusp, invUpper, reachM, false, gc);
		EXPECT_LT(gc[1], 300);
		// The inverse gets only the result and the tables, so whatever else it needs for this hue
		// has to come from them.
		ACES2_GamutCompressInv(gc, p, gi);
		EXPECT_NEAR(gi[1], 300, 1e-6 * 300) << h;
		EXPECT_NEAR(gi[0], 60, 1e-6 * 60) << h;
	}
	// above J_max gamut compression leaves no colour
	const double bright[3] = {p.gamut.J_max + 1, 50, 30};
	double cusp[2], out[3];
	ACES2_CuspForHue(p.cusp, 30, cusp);
	ACES2_GamutCompress(bright, bright[0], p.gamut, cusp, 1, 100, false, out);
	EXPECT_EQ(out[1], 0);
	EXPECT_EQ(out[0], bright[0]);
}

TEST(Aces2, GuiTableRisesFromZeroAndComesBackThroughTheTransform) {
	const aces2Params_t &p = *Rec709At100().p;
	float gui[256];
	ACES2_BuildGuiInverse(p, gui);
	EXPECT_EQ(gui[0], 0.0f);
	for (int i = 1; i < 256; i++) ASSERT_GE(gui[i], gui[i - 1]);
	for (int i : {16, 64, 128, 200, 250}) {
		// Entry i is the scene grey that the display shows as i / 255, so sending it forward must
		// give that value back.
		const double s[3] = {gui[i], gui[i], gui[i]};
		double out[3];
		ACES2_OutputTransformFwd(s, p, out);
		EXPECT_NEAR(out[1], i / 255.0, 1e-4) << i;
	}
}

TEST(Aces2, PackedTablesCoverTheirScales) {
	const aces2Params_t &p = *P3At1000().p;
	static uint16_t packed[2048 * 4];
	double scales[4];
	ACES2_PackHueTables(p, packed, scales);
	double maxJ = 0;
	for (int i = 1; i <= 360; i++) maxJ = std::fmax(maxJ, p.cusp.J[i]);
	// The 1% margin puts the largest J at 65535 / 1.01 = 64886, which meets both bounds checked
	// below: under 65535, so nothing saturates, and over 60000.
	EXPECT_DOUBLE_EQ(scales[0], 1.01 * maxJ);
	int top[4] = {0, 0, 0, 0};
	for (int k = 0; k < 2048; k++) {
		for (int c = 0; c < 4; c++) top[c] = std::max(top[c], static_cast<int>(packed[4 * k + c]));
	}
	for (int c = 0; c < 4; c++) {
		EXPECT_LT(top[c], 65535) << c;
		EXPECT_GT(top[c], 60000) << c;  // each channel's 16 bits span its range
	}
	// texel 1024 sits at hue 180.0879
	const double h = 1024.5 * 360 / 2048;
	double cusp[2];
	ACES2_CuspForHue(p.cusp, h, cusp);
	// Packing may cost up to one 16-bit step, which is worth scale / 65535. Channel 0 holds the
	// cusp's J and channel 2 the reach M.
	EXPECT_NEAR(packed[4 * 1024] / 65535.0 * scales[0], cusp[0], scales[0] / 65535);
	EXPECT_NEAR(packed[4 * 1024 + 2] / 65535.0 * scales[2], ACES2_ReachMForHue(p.chroma, h), scales[2] / 65535);
}
