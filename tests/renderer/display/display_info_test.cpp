// The display description asked of the frontend every HDR frame, the values
// derived from it and the output encodings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "renderer/display/aces2.h"
#include "renderer/display/display.h"
#include "renderer/display/display_info.h"
#include "DisplayRecord.h"

namespace {

// What the scripted frontend reports.
struct Report {
	// The defaults describe a frontend that answers both calls and passes HDR10 through, with a
	// headroom of 1000 / 200 = 5; a test changes just the fields it is about.
	bool displayCall = true, outputCall = true;
	int enabled = 1;
	uint32_t flags = 0;
	float paperWhite = 200, peak = 1000;
	int gamutMode = 0;
	uint8_t passThrough = 1;
	int primsValid = 0;
	uint16_t prims[8] = {};
	float displayMax = 0;
};

// The callbacks take no context pointer, so the script they follow and what they saw are globals;
// SetUp puts them back before each test.
Report report;
std::vector<std::string> logged;
std::vector<unsigned> calls;
bool recordsClean = true;

void Put32(uint8_t *p, uint32_t v) {
	memcpy(p, &v, 4);
}

void FillOutput(uint8_t *o) {
	// Before filling the record this checks what the renderer sent: 1 in the first word, the
	// record's length 88 in byte 4, and zeros from byte 8 on.
	if (*reinterpret_cast<uint32_t *>(o) != 1 || o[4] != 88) recordsClean = false;
	for (int i = 8; i < 88; i++) {
		if (o[i]) recordsClean = false;
	}
	// Fields are written by byte offset, not through the renderer's own struct, so a member that
	// moved there shows up as a wrong value in the tests.
	Put32(o + 8, static_cast<uint32_t>(report.enabled));
	Put32(o + 12, report.flags);
	memcpy(o + 16, &report.paperWhite, 4);
	memcpy(o + 20, &report.peak, 4);
	Put32(o + 28, static_cast<uint32_t>(report.gamutMode));
	o[48] = report.passThrough;
}

bool Environment(unsigned cmd, void *data) {
	calls.push_back(cmd);
	uint8_t *bytes = static_cast<uint8_t *>(data);
	if (cmd == RETRO_ENVIRONMENT_GET_HDR_DISPLAY_INFO && report.displayCall) {
		if (bytes[4] != 160) recordsClean = false;
		// The output record is embedded at bytes 32 to 119 of the 160-byte display record; the
		// display's own maximum, primaries and valid flag come after it.
		FillOutput(bytes + 32);
		memcpy(bytes + 120, &report.displayMax, 4);
		memcpy(bytes + 132, report.prims, 16);
		Put32(bytes + 156, static_cast<uint32_t>(report.primsValid));
		return true;
	}
	if (cmd == RETRO_ENVIRONMENT_GET_HDR_OUTPUT_INFO && report.outputCall) {
		FillOutput(bytes);
		return true;
	}
	return false;
}

// The level goes in front of the text so that one substring search in CountLogged can check both.
void Log(int level, const char *text) {
	logged.push_back(std::to_string(level) + " " + text);
}

int CountLogged(const std::string &part) {
	int n = 0;
	for (const std::string &line : logged) n += line.find(part) != std::string::npos;
	return n;
}

class DisplayInfo : public ::testing::Test {
protected:
	void SetUp() override {
		report = Report();
		logged.clear();
		calls.clear();
		recordsClean = true;
		display.record.environment = Environment;
		display.record.log = Log;
		// Forgets which warnings were already given; without it a once-only message counted in one
		// test could be missing in the next.
		hdr_present_reset();
		Output(true, false);
		// A nonzero peak stands for tables already built, so a test can see them invalidated when
		// it drops to 0.
		hdr_aces2_peak = 500;
	}
	void Output(bool pq, bool scrgb) {
		display.record.hdr_output_active = true;
		display.record.hdr_pq_output = pq;
		display.record.hdr_scrgb_output = scrgb;
	}
	display_test::ScopedDisplayRecord display;
};

// Chromaticities in units of 0.0001, as x, y pairs for red, green, blue and white.
const uint16_t displayP3[8] = {6800, 3200, 2650, 6900, 1500, 600, 3127, 3290};

}  // namespace

TEST_F(DisplayInfo, TakesTheFrontendsLuminancesOrKeepsTheDefaults) {
	const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
	struct Case {
		bool displayCall, outputCall;
		float paperWhite, peak;
		float wantPaperWhite, wantPeak, wantH;
	};
	// The wanted headroom is peak over paper white: 1500 / 250 = 6, and 1000 / 200 = 5 where both
	// defaults step in. NaN and infinity fall back just as zero and negative values do.
	const Case cases[] = {
		{true, true, 250, 1500, 250, 1500, 6},
		{false, true, 300, 900, 300, 900, 3},  // the output call when the display call fails
		{false, false, 300, 900, 200, 1000, 5},
		{true, true, 0, 1000, 200, 1000, 5},
		{true, true, -80, -5, 200, 1000, 5},
		{true, true, nan, nan, 200, 1000, 5},
		{true, true, inf, inf, 200, 1000, 5},
		{true, true, 400, 300, 400, 300, 1},  // peak below paper white: no headroom
		{true, true, 0.25f, 100, 0.25f, 100, 100},  // headroom divides by at least 1 nit
	};
	for (const Case &c : cases) {
		report.displayCall = c.displayCall;
		report.outputCall = c.outputCall;
		report.paperWhite = c.paperWhite;
		report.peak = c.peak;
		const hdrDisplay_t d = hdr_present();
		EXPECT_EQ(d.paperWhite, c.wantPaperWhite) << c.paperWhite << " " << c.peak;
		EXPECT_EQ(d.peak, c.wantPeak) << c.paperWhite << " " << c.peak;
		EXPECT_FLOAT_EQ(d.headroom, c.wantH) << c.paperWhite << " " << c.peak;
		EXPECT_TRUE(std::isfinite(d.headroom));
		EXPECT_EQ(hdr_aces2_wanted_peak, c.wantPeak);
	}
	EXPECT_TRUE(recordsClean);
	EXPECT_EQ(CountLogged("2 [tavro] HDR: no headroom above paper white"), 1);
	EXPECT_EQ(CountLogged("1 [tavro] HDR: paper white 250 nits, peak 1500 nits, headroom 6.00x"), 1);
}

TEST_F(DisplayInfo, CallsTheOutputInfoOnlyWhenTheDisplayInfoFails) {
	hdr_present();
	EXPECT_EQ(calls, std::vector<unsigned>{RETRO_ENVIRONMENT_GET_HDR_DISPLAY_INFO});
	calls.clear();
	report.displayCall = false;
	hdr_present();
	EXPECT_EQ(calls, (std::vector<unsigned>{RETRO_ENVIRONMENT_GET_HDR_DISPLAY_INFO,
		RETRO_ENVIRONMENT_GET_HDR_OUTPUT_INFO}));
}

TEST_F(DisplayInfo, SdrIgnoresTheFrontendAndPeakOptionsOverride) {
	Output(false, false);
	report.paperWhite = 300;
	report.peak = 2000;
	hdrDisplay_t d = hdr_present();
	// SDR output fixes both luminances at 100 whatever the frontend says, so a headroom of 1 is
	// normal here and must not be reported.
	EXPECT_EQ(d.paperWhite, 100);
	EXPECT_EQ(d.peak, 100);
	EXPECT_EQ(d.headroom, 1);
	EXPECT_EQ(CountLogged("no headroom"), 0);

	Output(true, false);
	report.primsValid = 1;
	memcpy(report.prims, displayP3, sizeof(displayP3));
	report.displayMax = 0;
	display.record.hdr_peak_display = true;
	EXPECT_EQ(hdr_present().peak, 2000);  // no display maximum: the frontend's peak stays
	report.displayMax = 750;
	EXPECT_EQ(hdr_present().peak, 750);
	// The override beats the display maximum of 750, which had beaten the frontend's 2000.
	display.record.hdr_peak_override = 4000;
	EXPECT_EQ(hdr_present().peak, 4000);
}

TEST_F(DisplayInfo, WarnsOnceAboutAFrontendThatDoesNotShowHdr10) {
	report.enabled = 0;
	for (int i = 0; i < 3; i++) hdr_present();
	// The two complaints are independent, one for output that is off and one for frames altered on
	// the way; each is due once over its three frames.
	report.enabled = 1;
	report.passThrough = 0;
	report.flags = 1;
	for (int i = 0; i < 3; i++) hdr_present();
	EXPECT_EQ(CountLogged("2 [tavro] Color Format is 30-bit HDR but frontend HDR output is off"), 1);
	EXPECT_EQ(CountLogged("2 [tavro] frontend does not pass the HDR10 frame through as is (it re-processes it)"), 1);
	// scRGB output never warns about HDR10
	hdr_present_reset();
	logged.clear();
	Output(true, true);
	report.enabled = 0;
	hdr_present();
	EXPECT_EQ(CountLogged("30-bit"), 0);
}

TEST_F(DisplayInfo, DisplayPrimariesForAces) {
	report.primsValid = 1;
	memcpy(report.prims, displayP3, sizeof(displayP3));
	hdr_present();
	EXPECT_TRUE(hdr_fe.prims_valid);
	EXPECT_TRUE(hdr_aces2_display_valid);
	EXPECT_DOUBLE_EQ(hdr_aces2_display_prims[2], 0.265);
	EXPECT_EQ(hdr_aces2_peak, 0);  // new primaries rebuild the tables
	hdr_aces2_peak = 500;
	hdr_present();
	EXPECT_EQ(hdr_aces2_peak, 500);  // the same primaries do not
	report.prims[5] = 0;             // one chromaticity reported as 0
	hdr_present();
	EXPECT_FALSE(hdr_fe.prims_valid);
	EXPECT_FALSE(hdr_aces2_display_valid);
	EXPECT_EQ(hdr_aces2_peak, 0);
	// primaries on one line cannot form a matrix
	hdr_aces2_peak = 500;
	const uint16_t line[8] = {1000, 1000, 2000, 2000, 3000, 3000, 3127, 3290};
	memcpy(report.prims, line, sizeof(line));
	hdr_present();
	// The frontend's set still counts as valid; it is the ACES display set made from it that is
	// refused, and the tables are marked for a rebuild all the same.
	EXPECT_TRUE(hdr_fe.prims_valid);
	EXPECT_FALSE(hdr_aces2_display_valid);
	EXPECT_EQ(hdr_aces2_peak, 0);
}

TEST_F(DisplayInfo, GamutMatricesIntoTheContainer) {
	// the Rec.709 to Rec.2020 conversion
	const double expect709[9] = {0.6274, 0.0691, 0.0164, 0.3293, 0.9195, 0.0880, 0.0433, 0.0114, 0.8956};
	report.gamutMode = 0;
	hdrDisplay_t d = hdr_present();
	// Matrices are stored by column, so the first row is entries 0, 3 and 6: 0.6274 + 0.3293 +
	// 0.0433 = 1.
	for (int i = 0; i < 9; i++) EXPECT_NEAR(d.gamut[i], expect709[i], 1e-4) << i;

	float m709[9], mP3[9], mMean[9];
	hdr_gamut_matrix(0, true, m709);
	hdr_gamut_matrix(2, true, mP3);
	report.gamutMode = 1;
	d = hdr_present();
	memcpy(mMean, d.gamut, sizeof(mMean));
	// Mode 1 is the average of the matrices of modes 0 and 2, entry by entry.
	for (int i = 0; i < 9; i++) EXPECT_FLOAT_EQ(mMean[i], (m709[i] + mP3[i]) * 0.5f) << i;

	// every row of a container matrix keeps white white
	for (int mode : {0, 1, 2, 3, 7, -1}) {
		// Modes 7 and -1 lie outside the 0 to 3 used elsewhere and still have to give a matrix
		// that keeps white.
		for (bool container2020 : {true, false}) {
			float m[9];
			hdr_gamut_matrix(mode, container2020, m);
			for (int r = 0; r < 3; r++) EXPECT_NEAR(m[r] + m[3 + r] + m[6 + r], 1.0, 1e-5) << mode;
		}
	}
	float same[9];
	hdr_gamut_matrix(0, false, same);
	for (int i = 0; i < 9; i++) EXPECT_NEAR(same[i], i % 4 == 0 ? 1.0 : 0.0, 1e-6);
	// SDR and scRGB use a Rec.709 container
	Output(true, true);
	report.gamutMode = 3;
	d = hdr_present();
	float expect[9];
	hdr_gamut_matrix(3, false, expect);
	for (int i = 0; i < 9; i++) EXPECT_EQ(d.gamut[i], expect[i]);
	EXPECT_GT(d.gamut[0], 1.5f);  // Rec.2020 red is outside Rec.709
}

TEST(PrimariesMatrix, RefusesDegenerateSets) {
	const double rec709[8] = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.329};
	double m[9];
	double zeroY[8] = {0.64, 0.33, 0.30, 0.0, 0.15, 0.06, 0.3127, 0.329};
	double negativeWhite[8] = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, -0.329};
	double collinear[8] = {0.1, 0.1, 0.2, 0.2, 0.3, 0.3, 0.3127, 0.329};
	// Bad sets are tried on both sides: a zero y and collinear primaries in the first argument, a
	// negative white y in the second.
	EXPECT_FALSE(ACES2_PrimariesMatrix(zeroY, rec709, m));
	EXPECT_FALSE(ACES2_PrimariesMatrix(rec709, negativeWhite, m));
	EXPECT_FALSE(ACES2_PrimariesMatrix(collinear, rec709, m));
	ASSERT_TRUE(ACES2_PrimariesMatrix(rec709, rec709, m));
	for (int i = 0; i < 9; i++) EXPECT_NEAR(m[i], i % 4 == 0 ? 1.0 : 0.0, 1e-12);
}

TEST_F(DisplayInfo, OutputEncodings) {
	struct Case {
		bool pq, scrgb;
		float paperWhite;
		float outEnc0, dither, scale;
	};
	// The wanted scale is paper white over 10000 for PQ (200 gives 0.02), over 80 for scRGB (200
	// gives 2.5), and 1 for SDR. The dither is one step of an 8-bit or 10-bit output, and 0 for
	// scRGB.
	const Case cases[] = {
		{false, false, 100, 0, 1 / 255.0f, 1},
		{true, false, 200, 1, 1 / 1023.0f, 0.02f},
		{true, true, 200, 2, 0, 2.5f},  // a paper-white pixel in scRGB is 2.5
		{true, false, 100, 1, 1 / 1023.0f, 0.01f},
	};
	display.record.hdr_scene_encode_scale = 0.5f;
	for (const Case &c : cases) {
		Output(c.pq, c.scrgb);
		const hdrEncoding_t e = hdr_encoding(c.paperWhite, 130);
		EXPECT_EQ(e.outEnc[0], c.outEnc0);
		EXPECT_FLOAT_EQ(e.outEnc[1], c.dither);
		EXPECT_FLOAT_EQ(e.scale, c.scale);
		EXPECT_EQ(e.encScale, 2.0f);
		// The frame number comes back wrapped: 130 went in.
		EXPECT_EQ(e.frame, 2.0f);
	}
	display.record.hdr_scene_encode_scale = 1.0f;
}
