// Decoded pixels of the JPEG fixtures, fixed by digest. The same test runs on the
// decoder with its vector kernels and on the decoder built without them (the form
// the ARM build without NEON runs), so both give these very pixels: sizes that are
// and are not whole blocks, 4:2:0, 4:2:2, 4:4:0, 4:4:4 and grey, restart intervals
// of a row and of three blocks, optimised tables, saturated colours, one
// progressive file; through the row decode and the whole-image decode fed in
// pieces (so the reader starves and takes rows again).
#include <formats/rjpeg.h>

#include "ImageFiles.h"
#include "JpegBits.h"
#include "RowPicture.h"
#include "support/Fnv1a.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The digest of the row decode's result and RGBA rows, and of the whole-image
// decode given 300 more bytes at each step (B, G, R, A).
uint64_t Digest(const std::vector<uint8_t> &file) {
	RowPicture pic;
	image_row_sink sink = pic.Sink();
	rjpeg_handle *h = rjpeg_alloc();
	int w = 0, hh = 0;
	int ok = rjpeg_decode_rows(h, file.data(), unsigned(file.size()), 1, &sink, &w, &hh);
	uint64_t d = Fnv1a(&ok, sizeof(ok));
	d = Fnv1a(pic.px.data(), pic.px.size() * 4, d);

	const unsigned size = unsigned(file.size());
	unsigned avail = size < 300 ? size : 300;
	rjpeg_set_buf_ptr(h, file.data(), size);
	rjpeg_set_avail(h, avail);
	int res = -9;
	uint32_t *image = nullptr;
	unsigned iw = 0, ih = 0;
	if (rjpeg_start(h)) {
		for (int i = 0; i < 100000 && rjpeg_is_valid(h); i++) {
			if (rjpeg_iterate_image(h))
				continue;
			if (!rjpeg_need_more(h) || avail >= size)
				break;
			avail = avail + 300 < size ? avail + 300 : size;
			rjpeg_set_avail(h, avail);
		}
		res = rjpeg_process_image(h, &image, int(size), &iw, &ih, 0);
	}
	d = Fnv1a(&res, sizeof(res), d);
	if (res == 1) {
		d = Fnv1a(image, size_t(iw) * ih * 4, d);
		std::free(image);
	}
	rjpeg_free(h);
	return d;
}

TEST(RjpegDigest, FixturesDecodeToTheirPixels) {
	struct Case { const char *name; uint64_t digest; };
	const Case cases[] = {
		{ "digest-420-restart-rows.jpg", 0x13dfec88ede24dc5ull },
		{ "digest-420-odd.jpg", 0xad9f81e42f1d81adull },
		{ "digest-420-saturated.jpg", 0x8ef0084836d9b155ull },
		{ "digest-422-optimised.jpg", 0x71fe2a413a62c9adull },
		{ "digest-440.jpg", 0x935f77857a69ff95ull },
		{ "digest-444-restart-blocks.jpg", 0xb75eb0cadfa3a00dull },
		{ "digest-grey.jpg", 0x42f05c67cb1e850bull },
		{ "digest-progressive-420.jpg", 0x00dac2bb30d6f2b5ull },
		{ "baseline-420.jpg", 0x800930d79fd983f1ull },
	};
	for (const Case &c : cases) {
		std::vector<uint8_t> file = image_files::JpegFile(c.name);
		ASSERT_FALSE(file.empty()) << c.name;
		uint64_t d = Digest(file);
		EXPECT_EQ(d, c.digest) << c.name << ": 0x" << std::hex << d;
	}
}

void Segment(std::vector<uint8_t> &f, int marker, const std::vector<uint8_t> &body) {
	f.insert(f.end(), { 0xFF, uint8_t(marker), uint8_t((body.size() + 2) >> 8), uint8_t(body.size() + 2) });
	f.insert(f.end(), body.begin(), body.end());
}

// A grey 8 x 8 block whose one AC coefficient dequantises to 65536, which wraps to
// zero in 16 bits, beside a DC of 32000: the block has no AC coefficient, so every
// pixel is the DC's (255 after the clamp). The full transform would wrap the level
// shift of that DC and give black.
TEST(RjpegDigest, AnAcProductThatWrapsToZeroLeavesTheBlockFlat) {
	std::vector<uint8_t> f = { 0xFF, 0xD8 };
	std::vector<uint8_t> dqt = { 0x00, 16, 128 };
	dqt.resize(65, 1);
	Segment(f, 0xDB, dqt);
	Segment(f, 0xC0, { 8, 0, 8, 0, 8, 1, 1, 0x11, 0 });
	std::vector<uint8_t> dc = { 0x00, 1 }, ac = { 0x10, 0, 2 };
	dc.resize(17, 0);
	ac.resize(17, 0);
	dc.push_back(11);                    // '0': a DC difference of 11 bits
	ac.insert(ac.end(), { 0x0A, 0x00 }); // '00': run 0, 10 bits; '01': end of block
	Segment(f, 0xC4, dc);
	Segment(f, 0xC4, ac);
	Segment(f, 0xDA, { 1, 1, 0x00, 0, 63, 0 });
	JpegBits b;
	b.Put(0, 1);
	b.Put(2000, 11);   // x 16 = 32000
	b.Put(0, 2);
	b.Put(512, 10);    // x 128 = 65536
	b.Put(1, 2);
	b.Flush();
	f.insert(f.end(), b.out.begin(), b.out.end());
	f.insert(f.end(), { 0xFF, 0xD9 });
	RowPicture pic;
	image_row_sink sink = pic.Sink();
	rjpeg_handle *h = rjpeg_alloc();
	int w = 0, hh = 0;
	ASSERT_EQ(rjpeg_decode_rows(h, f.data(), unsigned(f.size()), 1, &sink, &w, &hh), 1);
	rjpeg_free(h);
	ASSERT_EQ(pic.px.size(), 64u);
	for (uint32_t px : pic.px)
		EXPECT_EQ(px, 0xFFFFFFFFu);
}

}  // namespace
