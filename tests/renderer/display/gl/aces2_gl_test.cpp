// The full ACES 2.0 transform on llvmpipe against the double-precision
// module: tables for the display's peak, the limiting gamut into the output
// container, paper white through the exposure, GUI correction.
#include "PipelineFixture.h"

#include "renderer/display/aces2.h"
#include "renderer/display/aces2_display.h"

using namespace pipeline_test;
using namespace curve_ref;

namespace {

// The composite's output of a linear scene colour in mode 23 before encoding,
// for tables of the limiting gamut (Display P3 unless given).
Rgb Reference(const aces2Params_t &p, const double *container, const Rgb &c, double exposure, double scale,
	const double *limit = hdr_prims_p3) {
	const double in[3] = {c.r * exposure, c.g * exposure, c.b * exposure};
	double out[3], m[9];
	ACES2_OutputTransformFwd(in, p, out);
	EXPECT_TRUE(ACES2_PrimariesMatrix(limit, container, m));
	Rgb y;
	for (int r = 0; r < 3; r++) y[r] = (m[r] * out[0] + m[3 + r] * out[1] + m[6 + r] * out[2]) * scale;
	return y;
}

const Rgb colours[4] = {{0.18, 0.18, 0.18}, {0.6, 0.3, 0.1}, {1, 1, 1}, {0.05, 0.4, 0.9}};

// The module at 100 nits, dim surround, Display P3.
std::unique_ptr<aces2Params_t> DimP3() {
	ACES2_SetSurround(1);
	std::unique_ptr<aces2Params_t> p(new aces2Params_t());
	ACES2_Init(hdr_prims_p3, 100, *p);
	return p;
}

class Aces2Gl : public Pipeline {
protected:
	void SetUp() override {
		Pipeline::SetUp();
		display.hdr_rolloff_mode = 23;
		display.hdr_aces2_gamut = 3;  // auto: no display primaries, so Display P3
		hdr_aces2_peak = 0;
	}
};

}  // namespace

TEST_F(Aces2Gl, SdrMatchesTheModuleAtOneHundredNits) {
	Path(1);
	DrawScene(colours);
	const std::vector<uint8_t> pixels = Present();
	EXPECT_EQ(display.hdr_rolloff_mode, 23);  // the tables were made
	EXPECT_EQ(hdr_aces2_peak, 100.0f);
	std::unique_ptr<aces2Params_t> p(new aces2Params_t());
	ACES2_Init(hdr_prims_p3, 100, *p);
	for (int q = 0; q < 4; q++) {
		const Rgb y = Reference(*p, hdr_prims_rec709, colours[q], 1.0, 1.0);
		for (int i = 0; i < 3; i++) {
			// the per-hue table is 8 bits a channel
			EXPECT_NEAR(Quadrant(pixels, q)[i], Sdr(y[i]) * 255, 3.0) << "quadrant " << q << " channel " << i;
		}
	}
	unsigned gui = 0;
	EXPECT_TRUE(HDR_GuiCorrectionActive(&gui));
	EXPECT_NE(gui, 0u);
}

TEST_F(Aces2Gl, Hdr10UsesThePeakAndScalesPaperWhiteThroughTheExposure) {
	Path(2);
	env.hdrDisplay = true;  // 200 nits paper white, 1000 peak
	DrawScene(colours);
	const std::vector<uint8_t> pixels = Present();
	EXPECT_EQ(hdr_aces2_peak, 1000.0f);
	std::unique_ptr<aces2Params_t> p(new aces2Params_t());
	ACES2_Init(hdr_prims_p3, 1000, *p);
	for (int q = 0; q < 4; q++) {
		const Rgb y = Reference(*p, hdr_prims_rec2020, colours[q], 2.0, 100.0 / 10000);
		for (int i = 0; i < 3; i++) {
			EXPECT_NEAR(Quadrant(pixels, q)[i], Pq(y[i]) * 255, 3.0) << "quadrant " << q << " channel " << i;
		}
	}
	// a drift below half a nit keeps the tables; a whole nit rebuilds them
	env.peak = 1000.3f;
	DrawScene(colours);
	Present();
	EXPECT_EQ(hdr_aces2_peak, 1000.0f);
	env.peak = 1001.0f;
	DrawScene(colours);
	Present();
	EXPECT_EQ(hdr_aces2_peak, 1001.0f);
	// the forgotten context takes the tables with it
	hdr_pipeline_forget();
	EXPECT_FALSE(HDR_GuiCorrectionActive(nullptr));
}

// A surround or limiting gamut the record changes to rebuilds the tables for
// the next picture, which matches the module set up the same way. Bright and
// saturated colours tell the settings apart.
TEST_F(Aces2Gl, SurroundAndGamutChangesRebuildTheTables) {
	const Rgb vivid[4] = {{4, 0.2, 0.1}, {0.05, 0.6, 0.05}, {0.05, 0.05, 0.9}, {0.18, 0.18, 0.18}};
	Path(1);
	DrawScene(vivid);
	Present();
	struct Case {
		int surround, gamut;
		const double *limit;
	};
	const Case cases[] = {{0, 3, hdr_prims_p3}, {2, 0, hdr_prims_rec709}, {1, 3, hdr_prims_p3}};
	std::unique_ptr<aces2Params_t> previous = DimP3();
	const double *previousLimit = hdr_prims_p3;
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "surround " << c.surround << " gamut " << c.gamut);
		display.hdr_aces2_surround = c.surround;
		display.hdr_aces2_gamut = c.gamut;
		DrawScene(vivid);
		const std::vector<uint8_t> pixels = Present();
		ACES2_SetSurround(c.surround);
		std::unique_ptr<aces2Params_t> p(new aces2Params_t());
		ACES2_Init(c.limit, 100, *p);
		double change = 0;  // how far the settings move the reference
		for (int q = 0; q < 4; q++) {
			const Rgb y = Reference(*p, hdr_prims_rec709, vivid[q], 1.0, 1.0, c.limit);
			const Rgb before = Reference(*previous, hdr_prims_rec709, vivid[q], 1.0, 1.0, previousLimit);
			for (int i = 0; i < 3; i++) {
				EXPECT_NEAR(Quadrant(pixels, q)[i], Sdr(y[i]) * 255, 3.0) << "quadrant " << q << " channel " << i;
				change = std::max(change, std::fabs(Sdr(y[i]) - Sdr(before[i])) * 255);
			}
		}
		EXPECT_GT(change, 6.0) << "the tables of the settings before would match too";
		previous = std::move(p);
		previousLimit = c.limit;
	}
	ACES2_SetSurround(1);
}
