// The parameter file of a video: keywords, the input block's ranges with
// padding, steps and time codes, the input directory and the frame-rate
// conversion, and the names handed out.
#include "tools/compilers/roq/RoqParam.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Caught.h"
#include "support/TestServices.h"

namespace {

// Points the global common at the fake one for the length of a test, so that printed messages can
// be searched.
class RoqParamTest : public ServicesTest {
protected:
	void SetUp() override {
		oldCommon = common;
		common = &services.common;
	}
	void TearDown() override { common = oldCommon; }

	// Uses up the parameter's frames: each call for a name moves on to the next, so a second call
	// on the same object would find none left.
	std::vector<std::string> Names(roqParam &param) {
		std::vector<std::string> names;
		while (param.MoreFrames()) names.push_back(param.GetNextImageFilename().c_str());
		return names;
	}
	// The name given here is what the errors quote as their place, together with the line.
	void Read(roqParam &param, const std::string &text) { param.InitFromText(text.c_str(), int(text.size()), "t.param"); }
	// The file's reading ends in a format error that names this place.
	void ExpectRefused(const char *text, const char *place) {
		roqParam param;
		EXPECT_EQ(tavro_test::Caught([&] { Read(param, text); }), tavro_test::Failure(ERR_DROP, CAUSE_BAD_FORMAT, place))
			<< text;
	}

	kaCommon *oldCommon = nullptr;
};

TEST_F(RoqParamTest, InputLinesExpandToNames) {
	// Leading zeros in a range set the width of the number, and a range may run downwards. With a
	// step, [0001-0010+3] gives 1, 4, 7 and 10. A ^ in a name stands for a space.
	struct Case {
		const char *text;
		// Converting 24 to 30 frames a second repeats each fourth frame: eight inputs give ten
		// names, with f3 and f7 doubled. Under timecode the first four digits of the number also
		// name a directory.
		int frames;
		std::vector<std::string> some;  // the first names, then the last
	} cases[] = {
		{"input\nframes/shot*.tga [0001-0120]\nend_input", 120, {"frames/shot0001.tga", "frames/shot0002.tga", "frames/shot0120.tga"}},
		{"input\nframes/shot*.tga [1-120]\nend_input", 120, {"frames/shot1.tga", "frames/shot2.tga", "frames/shot120.tga"}},
		{"input\nshot*.tga [0120-0001]\nend_input", 120, {"shot0120.tga", "shot0119.tga", "shot0001.tga"}},
		{"input\nshot*.tga [0001-0010+3]\nend_input", 4, {"shot0001.tga", "shot0004.tga", "shot0007.tga", "shot0010.tga"}},
		{"input\ntitle^card.tga\nend_input", 1, {"title card.tga"}},
		{"input_dir base\ninput\ntitle^card.tga\nend_input", 1, {"base/title card.tga"}},
		{"24_fps_in_30_fps_out\ninput\nf*.tga [0-7]\nend_input", 10,
			{"f0.tga", "f1.tga", "f2.tga", "f3.tga", "f3.tga", "f4.tga", "f5.tga", "f6.tga", "f7.tga", "f7.tga"}},
		{"timecode\ninput\nt/*.tga [01000000-01000029]\nend_input", 30, {"t/0100/01000000.tga", "t/0100/01000001.tga", "t/0100/01000029.tga"}},
		{"input\na.tga\nb*.tga [1-2]\nend_input", 3, {"a.tga", "b1.tga", "b2.tga"}},
		{"input\nx.tga\nend_input\ninput\ny.tga\nend_input", 1, {"y.tga"}},  // a later block replaces the first
		{"nosuchword filename out.roq", 0, {}},
	};
	for (const Case &c : cases) {
		roqParam param;
		Read(param, c.text);
		const std::vector<std::string> names = Names(param);
		ASSERT_EQ(int(names.size()), c.frames) << c.text;
		// A list as long as the frame count is compared in full. Otherwise its last entry is kept
		// for the final name: with 120 frames and three entries, two are checked from the front
		// and the third against frame 120. The empty case takes the first branch, which keeps 0 -
		// 1 from wrapping.
		const size_t head = c.some.size() == size_t(c.frames) ? c.some.size() : c.some.size() - 1;
		for (size_t i = 0; i < head; i++) EXPECT_EQ(names[i], c.some[i]) << c.text;
		if (head < c.some.size()) {
			EXPECT_EQ(names.back(), c.some.back()) << c.text;
		}
	}
}

TEST_F(RoqParamTest, KeywordsActInTheOrderRead) {
	// A later keyword works on what earlier ones left. timecode replaces both sizes, even one just
	// given; fullsearch multiplies the normal size by 1.5 and drops the fraction, so 8001 gives
	// 12001, but a size read after it simply replaces the product.
	struct Case {
		const char *text;
		int first, normal;
	} cases[] = {
		{"", 57344, 20000},
		{"normalframesize 8000 timecode", 12288, 4500},
		{"fullsearch normalframesize 8000", 57344, 8000},
		{"normalframesize 8001 FULLSEARCH", 57344, 12001},
		{"firstframesize 9000", 9000, 20000},
	};
	for (const Case &c : cases) {
		roqParam param;
		Read(param, c.text);
		EXPECT_EQ(param.FirstFrameSize(), c.first) << c.text;
		EXPECT_EQ(param.NormalFrameSize(), c.normal) << c.text;
	}
	roqParam param;
	Read(param, "filename videos/out.roq has_sound scaleable no_alpha\n");
	EXPECT_STREQ(param.RoqFilename(), "videos/out.roq");
	EXPECT_STREQ(param.RoqTempFilename(), "/out.roq.temp");
	EXPECT_TRUE(param.HasSound() && param.IsScaleable() && param.NoAlpha());
}

TEST_F(RoqParamTest, FrameSizesPastTheirRangeAreRefusedWithTheLine) {
	struct Case {
		const char *text, *place;  // the place the error names, if any
	} cases[] = {
		{"normalframesize 2000000000\nfullsearch", "t.param line 1\n"},
		{"firstframesize 99999999999", "t.param line 1\n"},
		{"\nfirstframesize -5", "t.param line 2\n"},
		{"normalframesize 1.5e9", "t.param line 1\n"},
		{"normalframesize\n", "t.param line 1\n"},
		{"normalframesize 1073741824\nfullsearch", "t.param line 2\n"},
		{"normalframesize 700000000 fullsearch fullsearch", "t.param line 1\n"},
	};
	for (const Case &c : cases) ExpectRefused(c.text, c.place);
	roqParam largest;
	// 715827882 * 1.5 is 1073741823, so both sizes end at or just under 1073741824 and must pass.
	Read(largest, "firstframesize 1073741824 normalframesize 715827882 fullsearch");
	EXPECT_EQ(largest.FirstFrameSize(), 1073741824);
	EXPECT_EQ(largest.NormalFrameSize(), 1073741823);
}

TEST_F(RoqParamTest, BadRangesAndMissingFilesAreReported) {
	struct Case {
		const char *text, *place;  // the place the error names, if any
	} cases[] = {
		{"input\nf*.tga [12x\nend_input", ""},
		{"input\nf*.tga [1-2x\nend_input", ""},
		{"input\nf*.tga [1-2+0]\nend_input", "t.param line 2\n"},
		// numbers past nine digits are held there; the frames still must fit
		{"input\nf*.tga [0-99999999999999999999]\ng*.tga [0-999999999]\nend_input", "t.param line 3\n"},
	};
	for (const Case &c : cases) ExpectRefused(c.text, c.place);
	roqParam missing;
	// A file that cannot be opened is no format error: the call returns, prints a message and
	// leaves no frames.
	missing.InitFromFile("nothere.param");
	EXPECT_EQ(missing.NumberOfFrames(), 0);
	EXPECT_NE(services.common.printed.find("Error: can't open param file nothere.param\n"), std::string::npos);
}

}  // namespace
