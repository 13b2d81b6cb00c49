// The JPEG decoder on whole files made by cjpeg and libjpeg-turbo's encoder, compared
// with libjpeg-turbo's decoding of the same files, and the driver's behaviours
// that need real files: colour transforms, the sink, restarts, reuse, stepwise use.
#include <formats/rjpeg.h>

#include "JpegPeer.h"

#include "platform/formats/RowPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Picture = RowPicture;

int Ours(const std::vector<uint8_t> &jpeg, Picture &pic, int rgba = 1, rjpeg_handle *h = nullptr) {
	rjpeg_handle *own = h ? h : rjpeg_alloc();
	image_row_sink sink = pic.Sink();
	int w = -1, hh = -1;
	int ok = rjpeg_decode_rows(own, jpeg.data(), unsigned(jpeg.size()), rgba, &sink, &w, &hh);
	if (!h)
		rjpeg_free(own);
	return ok;
}

uint8_t Blend(unsigned x, unsigned k) {
	unsigned t = x * k + 128;
	return uint8_t((t + (t >> 8)) >> 8);
}

// The reference as R, G, B bytes: libjpeg-turbo's RGB, or its CMYK values blended
// the way our decoder turns CMYK into RGB.
bool Reference(const std::vector<uint8_t> &jpeg, std::vector<uint8_t> &rgb, int &w, int &h) {
	std::vector<uint8_t> out;
	int ch = 0;
	if (!jpeg_peer::Decode(jpeg, out, w, h, ch))
		return false;
	rgb.resize(size_t(w) * h * 3);
	for (size_t i = 0; i < size_t(w) * h; i++)
		for (int c = 0; c < 3; c++)
			rgb[i * 3 + c] = ch == 4 ? Blend(out[i * 4 + c], out[i * 4 + 3]) : out[i * 3 + c];
	return true;
}

struct Diff {
	int worst = 0;
	double mean = 0;
};

Diff Compare(const Picture &pic, const std::vector<uint8_t> &rgb) {
	Diff d;
	double sum = 0;
	for (size_t i = 0; i < pic.px.size(); i++)
		for (int c = 0; c < 3; c++) {
			int v = int(pic.px[i] >> (8 * c) & 255) - rgb[i * 3 + c];
			d.worst = std::max(d.worst, std::abs(v));
			sum += std::abs(v);
		}
	d.mean = sum / double(pic.px.size() * 3);
	return d;
}

// Our integer IDCT, row filters and colour conversion each round a little
// differently from libjpeg-turbo's; these bounds are the worst measured on the
// fixtures below (4 and 0.195), with a little room on the mean.
constexpr int kWorst = 4;
constexpr double kMean = 0.21;

TEST(RjpegPeer, MatchesLibjpegTurboOnCjpegFiles) {
	struct Case { const char *args; int width, height, channels; const char *scans = nullptr; };
	const Case cases[] = {
		{ "-quality 75 -sample 2x2", 203, 147, 3 },
		{ "-quality 95 -sample 1x1", 120, 97, 3 },
		{ "-quality 50 -sample 2x1", 161, 80, 3 },
		{ "-quality 85 -sample 1x2", 77, 131, 3 },
		{ "-quality 80 -sample 4x1", 150, 40, 3 },
		{ "-quality 90 -sample 4x2", 99, 70, 3 },
		{ "-quality 30 -sample 2x2 -optimize", 256, 64, 3 },
		{ "-quality 90 -progressive -sample 2x2", 203, 147, 3 },
		{ "-quality 70 -progressive -sample 1x1", 64, 200, 3 },
		{ "-quality 60 -progressive -sample 2x1", 101, 33, 3 },
		{ "-quality 75 -restart 1 -sample 2x2", 203, 147, 3 },
		{ "-quality 75 -restart 3B -sample 1x1", 90, 50, 3 },
		{ "-quality 85 -restart 2 -progressive", 130, 70, 3 },
		{ "-quality 85 -grayscale", 203, 147, 3 },
		{ "-quality 85", 151, 66, 1 },
		{ "-quality 75 -progressive", 151, 66, 1 },
		{ "-quality 90 -rgb", 80, 60, 3 },
		// (a 1-pixel-wide 4:2:0 file is left out: libjpeg-turbo replicates chroma when a
		// component is at most 2 samples wide, where our row filter applies its width-1 rule)
		{ "-quality 75 -sample 2x2", 37, 1, 3 },
		{ "-quality 100 -sample 2x2", 33, 17, 3 },
		{ "-quality 5 -baseline -sample 2x2", 64, 64, 3 },
		// sequential files of several scans: the first interleaves some components,
		// one, or all but the last
		{ "-quality 85 -sample 1x1", 90, 50, 3, "0 1;\n2;\n" },
		{ "-quality 75 -sample 2x2", 203, 147, 3, "0 1;\n2;\n" },
		{ "-quality 75 -sample 2x1", 101, 33, 3, "0 2;\n1;\n" },
		{ "-quality 80 -sample 2x2", 120, 97, 3, "0;\n1 2;\n" },
		{ "-quality 80 -sample 2x2 -restart 1", 120, 97, 3, "1 2;\n0;\n" },
		{ "-quality 90 -sample 1x1", 64, 40, 3, "2;\n1;\n0;\n" },
		// progressive files whose AC bands are refined bit by bit from the fourth bit
		// down, in narrow and wide bands: long zero runs, run-length escapes and
		// end-of-band runs inside refinement scans
		{ "-quality 95", 131, 77, 1,
			"0: 0-0, 0, 1;\n0: 1-63, 0, 3;\n0: 1-63, 3, 2;\n0: 1-63, 2, 1;\n0: 1-63, 1, 0;\n"
			"0: 0-0, 1, 0;\n" },
		{ "-quality 50", 131, 77, 1,
			"0: 0-0, 0, 0;\n0: 1-2, 0, 2;\n0: 3-9, 0, 2;\n0: 10-63, 0, 2;\n0: 10-63, 2, 1;\n"
			"0: 1-2, 2, 1;\n0: 3-9, 2, 1;\n0: 1-2, 1, 0;\n0: 3-9, 1, 0;\n0: 10-63, 1, 0;\n" },
		{ "-quality 90 -sample 2x2", 120, 97, 3,
			"0 1 2: 0-0, 0, 1;\n0: 1-63, 0, 2;\n1: 1-63, 0, 1;\n2: 1-63, 0, 1;\n0: 1-63, 2, 1;\n"
			"1: 1-63, 1, 0;\n0: 1-63, 1, 0;\n2: 1-63, 1, 0;\n0 1 2: 0-0, 1, 0;\n" },
	};
	for (const Case &c : cases) {
		std::vector<uint8_t> img = jpeg_peer::MakeImage(c.width, c.height, c.channels, 3);
		std::vector<uint8_t> jpeg =
			jpeg_peer::Cjpeg(c.args, img, c.width, c.height, c.channels, c.scans);
		ASSERT_FALSE(jpeg.empty()) << c.args;
		std::vector<uint8_t> ref;
		int w, h;
		ASSERT_TRUE(Reference(jpeg, ref, w, h)) << c.args;
		Picture pic;
		ASSERT_EQ(Ours(jpeg, pic), 1) << c.args;
		ASSERT_EQ(pic.width, unsigned(w));
		ASSERT_EQ(pic.height, unsigned(h));
		EXPECT_TRUE(std::all_of(pic.done.begin(), pic.done.end(), [](int d) { return d == 1; })) << c.args;
		Diff d = Compare(pic, ref);
		EXPECT_LE(d.worst, kWorst) << c.args << " " << c.width << "x" << c.height << " " << (c.scans ? c.scans : "");
		EXPECT_LE(d.mean, kMean) << c.args << " " << c.width << "x" << c.height << " " << (c.scans ? c.scans : "");
	}
}

TEST(RjpegPeer, FourChannelFilesBlendWithK) {
	for (bool ycck : { false, true }) {
		std::vector<uint8_t> img = jpeg_peer::MakeImage(70, 45, 4, 9);
		std::vector<uint8_t> jpeg = jpeg_peer::EncodeFourChannel(img, 70, 45, ycck, 90);
		ASSERT_FALSE(jpeg.empty());
		std::vector<uint8_t> ref;
		int w, h;
		ASSERT_TRUE(Reference(jpeg, ref, w, h));
		Picture pic;
		ASSERT_EQ(Ours(jpeg, pic), 1) << ycck;
		Diff d = Compare(pic, ref);
		EXPECT_LE(d.worst, kWorst) << "ycck " << ycck;
		EXPECT_LE(d.mean, kMean) << "ycck " << ycck;
	}
}

// The stepwise whole-image decode, and the driver fed in pieces, give what the
// row decode gives.
TEST(RjpegPeer, StepwiseDecodesMatchTheRowDecode) {
	struct Case { const char *args; int channels; const char *scans = nullptr; };
	const Case cases[] = { { "-quality 80 -sample 2x2", 3 }, { "-quality 80 -progressive", 3 },
		{ "-quality 80 -restart 1", 3 }, { "-quality 80", 1 },
		{ "-quality 80 -sample 2x2", 3, "0 1;\n2;\n" } };
	for (const Case &c : cases) {
		std::vector<uint8_t> img = jpeg_peer::MakeImage(150, 90, c.channels, 4);
		std::vector<uint8_t> jpeg = jpeg_peer::Cjpeg(c.args, img, 150, 90, c.channels, c.scans);
		Picture pic;
		ASSERT_EQ(Ours(jpeg, pic, 0), 1);
		rjpeg_handle *h = rjpeg_alloc();
		// whole file at once
		ASSERT_EQ(rjpeg_set_buf_ptr(h, jpeg.data(), unsigned(jpeg.size())), 1);
		uint32_t *image = nullptr;
		unsigned w = 0, hh = 0;
		int res, calls = 0;
		while ((res = rjpeg_process_image(h, &image, int(jpeg.size()), &w, &hh, 0)) == 0)
			calls++;
		ASSERT_EQ(res, 1) << c.args;
		EXPECT_GT(calls, 5);
		EXPECT_EQ(std::vector<uint32_t>(image, image + size_t(w) * hh), pic.px) << c.args;
		std::free(image);
		rjpeg_free(h);
		// the driver, given the file in pieces, then asked for the image in the other order
		h = rjpeg_alloc();
		rjpeg_set_buf_ptr(h, jpeg.data(), unsigned(jpeg.size()));
		unsigned avail = 700;
		rjpeg_set_avail(h, avail);
		rjpeg_set_out_rgba(h, 1);
		ASSERT_EQ(rjpeg_start(h), 1);
		int waits = 0;
		for (int guard = 0; guard < 100000 && rjpeg_is_valid(h); guard++) {
			if (!rjpeg_iterate_image(h)) {
				if (!rjpeg_need_more(h))
					break;
				waits++;
				avail = std::min<unsigned>(unsigned(jpeg.size()), avail + 311);
				rjpeg_set_avail(h, avail);
			}
		}
		ASSERT_TRUE(rjpeg_is_valid(h)) << c.args;
		res = rjpeg_process_image(h, &image, int(jpeg.size()), &w, &hh, 0);
		while (res == 0)
			res = rjpeg_process_image(h, &image, int(jpeg.size()), &w, &hh, 0);
		ASSERT_EQ(res, 1) << c.args;
		EXPECT_EQ(std::vector<uint32_t>(image, image + size_t(w) * hh), pic.px) << c.args;
		if (std::string(c.args) == "-quality 80 -sample 2x2") {
			EXPECT_GT(waits, 0);
		}
		std::free(image);
		rjpeg_free(h);
	}
}

TEST(RjpegPeer, RefusesWhatItDoesNotDecode) {
	std::vector<uint8_t> img = jpeg_peer::MakeImage(40, 40, 3, 5);
	for (const char *args : { "-arithmetic", "-quality 5" }) {
		std::vector<uint8_t> jpeg = jpeg_peer::Cjpeg(args, img, 40, 40, 3);
		ASSERT_FALSE(jpeg.empty());
		Picture pic;
		EXPECT_EQ(Ours(jpeg, pic), 0) << args;    // arithmetic coding; 16-bit tables
	}
}

}  // namespace
