// TGA decoder: header checks, the three decode paths, short files, the row sink,
// the pixel cap, and the stepwise interface fed whole and in pieces.
#include <formats/rtga.h>

#include "RowPicture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

// The defaults describe a 1x1 uncompressed 24-bit image with no pixel bytes. Nothing ties the size
// of cmap or pixels to the header fields, so a test can make a short or inconsistent file just by
// leaving bytes out.
struct Tga {
	uint8_t type = 2, cmapType = 0, cmapBits = 0, depth = 24, descriptor = 0x20;
	uint16_t cmapFirst = 0, cmapLength = 0, width = 1, height = 1;
	std::vector<uint8_t> id, cmap, pixels;

	// Writes the 18 header bytes, then id, colour map and pixels, in the order the decoder expects
	// them. Sixteen-bit fields go low byte first: a width of 300 (0x012C) becomes 0x2C, 0x01. The
	// four zeros after cmapBits are the image origin.
	std::vector<uint8_t> Bytes() const {
		std::vector<uint8_t> b = { uint8_t(id.size()), cmapType, type,
			uint8_t(cmapFirst), uint8_t(cmapFirst >> 8), uint8_t(cmapLength),
			uint8_t(cmapLength >> 8), cmapBits, 0, 0, 0, 0, uint8_t(width),
			uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8), depth, descriptor };
		b.insert(b.end(), id.begin(), id.end());
		b.insert(b.end(), cmap.begin(), cmap.end());
		b.insert(b.end(), pixels.begin(), pixels.end());
		return b;
	}
};

using Picture = RowPicture;

// Runs the whole-file row decode into pic and returns the decoder's result. Pass st to decode
// under settings already made on a state, such as a pixel cap; otherwise a temporary state with
// default settings is used. The reported width and height are dropped, so tests that check them
// call rtga_decode_rows themselves.
int Decode(const std::vector<uint8_t> &file, Picture &pic, int rgba = 1, rtga_state *st = nullptr) {
	rtga_state *own = st ? st : rtga_alloc();
	image_row_sink sink = pic.Sink();
	int w = -1, h = -1;
	int ok = rtga_decode_rows(own, file.data(), unsigned(file.size()), rgba, &sink, &w, &h);
	// Only the state allocated here is freed. One passed in still belongs to the caller, who goes
	// on using it.
	if (!st)
		rtga_free(own);
	return ok;
}

// Red sits in the lowest byte and alpha in the highest, so Rgba(3, 2, 1, 4) is 0x04010203.
uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
	return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

// Run-length encodes 'pixelBytes'-sized pixels, mixing repeat and raw packets and
// letting packets cross row boundaries.
std::vector<uint8_t> RleEncode(const std::vector<uint8_t> &raw, int pixelBytes) {
	std::vector<uint8_t> out;
	size_t n = raw.size() / pixelBytes, i = 0;
	auto same = [&](size_t a, size_t b) {
		return std::memcmp(&raw[a * pixelBytes], &raw[b * pixelBytes], pixelBytes) == 0;
	};
	while (i < n) {
		size_t run = 1;
		// A packet header keeps the count minus one in seven bits, so 128 pixels is the most one
		// packet can hold. Row ends are not looked at, which is how packets come to cross them.
		while (i + run < n && run < 128 && same(i, i + run))
			run++;
		// Two or more equal pixels make a repeat packet: the top bit set, then the pixel once.
		// Three equal pixels give the header 0x82.
		if (run > 1) {
			out.push_back(uint8_t(0x80 | (run - 1)));
			out.insert(out.end(), &raw[i * pixelBytes], &raw[(i + 1) * pixelBytes]);
		} else {
			// A raw packet grows until a pixel equals the one before it. For A B C C it takes A B
			// C and leaves the second C to start the next packet, which still decodes to the same
			// pixels.
			while (i + run < n && run < 128 && !same(i + run - 1, i + run))
				run++;
			out.push_back(uint8_t(run - 1));
			out.insert(out.end(), &raw[i * pixelBytes], &raw[(i + run) * pixelBytes]);
		}
		i += run;
	}
	return out;
}

// The files carry a header and no pixel bytes, so the accepted cases also rely on missing pixels
// being filled in rather than refused. 16384 is the largest side allowed, and 16385 fails in
// either direction.
TEST(RtgaHeader, AcceptsAndRefuses) {
	struct Case { const char *what; uint16_t width, height; uint8_t type, depth; bool ok; };
	const Case cases[] = {
		{ "widest", 16384, 1, 2, 24, true },
		{ "tallest", 1, 16384, 2, 32, true },
		{ "too wide", 16385, 1, 2, 24, false },
		{ "too tall", 1, 16385, 2, 24, false },
		{ "zero width", 0, 1, 2, 24, false },
		{ "zero height", 1, 0, 2, 24, false },
		{ "type 0", 1, 1, 0, 24, false },
		{ "type 4", 1, 1, 4, 24, false },
		{ "type 12", 1, 1, 12, 24, false },
		{ "depth 15", 1, 1, 2, 15, false },
		{ "grey 8", 1, 1, 3, 8, true },
		{ "rle 16", 1, 1, 10, 16, true },
	};
	for (const Case &c : cases) {
		Tga t;
		t.width = c.width; t.height = c.height; t.type = c.type; t.depth = c.depth;
		Picture pic;
		EXPECT_EQ(Decode(t.Bytes(), pic), c.ok ? 1 : 0) << c.what;
		// A refused header must be turned down before the sink hears of the picture, so begin is
		// counted as well as the result.
		EXPECT_EQ(pic.begins, c.ok ? 1 : 0) << c.what;
		if (c.ok) {
			EXPECT_TRUE(pic.AllRowsOnce()) << c.what;
		}
	}
}

TEST(RtgaHeader, ShortBufferAndColourMapChecks) {
	Tga t;
	std::vector<uint8_t> b = t.Bytes();
	Picture pic;
	rtga_state *st = rtga_alloc();
	image_row_sink sink = pic.Sink();
	// Both start at 7 so that the later check for 0 proves the failing call wrote the width.
	int w = 7, h = 7;
	// One byte less than the fixed 18-byte header.
	EXPECT_EQ(rtga_decode_rows(st, b.data(), 17, 1, &sink, &w, &h), 0);
	EXPECT_EQ(pic.begins, 0);
	EXPECT_EQ(w, 0);
	// 18 bytes of a 1x1 24-bit image, no pixel bytes: one opaque black pixel
	EXPECT_EQ(rtga_decode_rows(st, b.data(), 18, 1, &sink, &w, &h), 1);
	EXPECT_EQ(w, 1);
	EXPECT_EQ(pic.px[0], 0xFF000000u);
	rtga_free(st);

	struct Case { const char *what; uint16_t length; uint8_t bits; size_t bytes; bool ok; };
	// The third case needs 4 x 3 = 12 map bytes and has 11. In the last, 15-bit entries round up
	// to two bytes, so 3 x 2 = 6 is exactly enough.
	const Case cases[] = {
		{ "no entries", 0, 24, 0, false },
		{ "entry size 8", 2, 8, 2, false },
		{ "map longer than the file", 4, 24, 11, false },
		{ "15-bit entries take 2 bytes", 3, 15, 6, true },
	};
	for (const Case &c : cases) {
		Tga m;
		m.type = 1; m.cmapType = 1; m.depth = 8; m.cmapLength = c.length; m.cmapBits = c.bits;
		// No pixel byte follows the map, so the outcome of each case depends on the map checks and
		// not on the pixel data.
		m.cmap.assign(c.bytes, 0x11);
		Picture p;
		EXPECT_EQ(Decode(m.Bytes(), p), c.ok ? 1 : 0) << c.what;
	}
}

// When the sink turns the picture down the decode fails, yet the caller still learns the size, and
// no row is asked for.
TEST(RtgaHeader, ReportsSizeWhenBeginRefuses) {
	Tga t;
	t.width = 3; t.height = 2;
	std::vector<uint8_t> b = t.Bytes();
	Picture pic;
	pic.refuse = true;
	image_row_sink sink = pic.Sink();
	rtga_state *st = rtga_alloc();
	int w = 0, h = 0;
	EXPECT_EQ(rtga_decode_rows(st, b.data(), unsigned(b.size()), 1, &sink, &w, &h), 0);
	EXPECT_EQ(w, 3);
	EXPECT_EQ(h, 2);
	EXPECT_EQ(pic.getRows, 0);
	rtga_free(st);
}

TEST(RtgaHeader, PixelCapRefusesBeforeAnyAllocation) {
	// 18 bytes that claim 16384 x 16384: refused by default before begin
	Tga t;
	// Each side is within its own limit, so only the product, 268435456 pixels, can cause the
	// refusal.
	t.width = 16384; t.height = 16384;
	std::vector<uint8_t> b = t.Bytes();
	Picture pic;
	EXPECT_EQ(Decode(b, pic), 0);
	EXPECT_EQ(pic.begins, 0);
	rtga_state *st = rtga_alloc();
	// A non-null marker that is never dereferenced: finding nullptr afterwards proves that the
	// failing call cleared the pointer.
	uint32_t *image = reinterpret_cast<uint32_t *>(1);
	unsigned w = 0, h = 0;
	ASSERT_EQ(rtga_set_buf_ptr(st, b.data()), 1);
	EXPECT_EQ(rtga_process_image(st, &image, int(b.size()), &w, &h, 1), -2);
	EXPECT_EQ(image, nullptr);
	// a caller's cap applies the same way
	Tga small;
	// 100 pixels in all. A cap of 99 refuses them and a cap of 100 lets them through, so the limit
	// is inclusive. Both decodes must use st, since the cap is held by the state.
	small.width = 10; small.height = 10;
	std::vector<uint8_t> sb = small.Bytes();
	rtga_set_max_pixels(st, 99);
	Picture p2;
	EXPECT_EQ(Decode(sb, p2, 1, st), 0);
	rtga_set_max_pixels(st, 100);
	EXPECT_EQ(Decode(sb, p2, 1, st), 1);
	rtga_free(st);
}

// File pixels are stored blue, green, red, alpha. With rgba set, red and blue change places;
// without it the file order is kept. Pixels with no alpha of their own get 255. In the run-length
// cases 0x80 heads a repeat packet of one pixel and 0x00 a raw packet of one.
TEST(RtgaPixels, ChannelLayouts) {
	struct Case { const char *what; uint8_t type, depth; std::vector<uint8_t> px; int rgba; uint32_t want; };
	const Case cases[] = {
		{ "32-bit rgba order", 2, 32, { 1, 2, 3, 4 }, 1, Rgba(3, 2, 1, 4) },
		{ "32-bit file order", 2, 32, { 1, 2, 3, 4 }, 0, Rgba(1, 2, 3, 4) },
		{ "24-bit", 2, 24, { 1, 2, 3 }, 1, Rgba(3, 2, 1, 255) },
		{ "24-bit file order", 2, 24, { 1, 2, 3 }, 0, Rgba(1, 2, 3, 255) },
		{ "16-bit is grey and alpha", 2, 16, { 0x40, 0x80 }, 1, Rgba(0x40, 0x40, 0x40, 0x80) },
		{ "8-bit grey", 3, 8, { 0x33 }, 0, Rgba(0x33, 0x33, 0x33, 255) },
		{ "rle 24-bit", 10, 24, { 0x80, 1, 2, 3 }, 1, Rgba(3, 2, 1, 255) },
		{ "rle 32-bit file order", 10, 32, { 0x00, 1, 2, 3, 4 }, 0, Rgba(1, 2, 3, 4) },
	};
	for (const Case &c : cases) {
		Tga t;
		t.type = c.type; t.depth = c.depth; t.pixels = c.px;
		Picture pic;
		ASSERT_EQ(Decode(t.Bytes(), pic, c.rgba), 1) << c.what;
		EXPECT_EQ(pic.px[0], c.want) << c.what;
	}
}

// Rows of every width from 1 to 40 in both channel orders: the wide steps,
// the steps that must stop short of the row's end, and the pixels after them.
TEST(RtgaPixels, WideRowsMatchPixelByPixel) {
	// The fixed seed gives the same bytes on each run, so a failing width can be reproduced.
	std::mt19937 rng(5);
	for (uint8_t depth : { uint8_t(24), uint8_t(32) })
		for (int rgba : { 0, 1 })
			for (uint16_t width = 1; width <= 40; width++) {
				const int bytes = depth / 8;
				Tga t;
				// The default descriptor stores rows from the top down, so pixel i of the file is
				// also pixel i of the picture.
				t.depth = depth; t.width = width; t.height = 3;
				t.pixels.resize(size_t(width) * 3 * bytes);
				for (uint8_t &b : t.pixels)
					b = uint8_t(rng());
				Picture pic;
				ASSERT_EQ(Decode(t.Bytes(), pic, rgba), 1);
				for (size_t i = 0; i < size_t(width) * 3; i++) {
					const uint8_t *p = &t.pixels[i * bytes];
					const uint8_t a = bytes == 4 ? p[3] : 255;
					// The expected value is built one pixel at a time from the file bytes,
					// independently of how many pixels the decoder handles per step.
					const uint32_t want = rgba ? Rgba(p[2], p[1], p[0], a) : Rgba(p[0], p[1], p[2], a);
					ASSERT_EQ(pic.px[i], want) << int(depth) << "-bit, rgba " << rgba << ", width " << width
						<< ", pixel " << i;
				}
			}
}

// Descriptor 0x20 puts the first file row at the top and 0x00 puts it at the bottom.
TEST(RtgaPixels, Orientation) {
	for (uint8_t descriptor : { uint8_t(0x20), uint8_t(0x00) }) {
		Tga t;
		t.type = 3; t.depth = 8; t.width = 2; t.height = 3; t.descriptor = descriptor;
		t.pixels = { 10, 11, 20, 21, 30, 31 };
		Picture pic;
		ASSERT_EQ(Decode(t.Bytes(), pic), 1);
		// For 0x00 the first file row lands in picture row 2, so 11 is expected at index 5 and 30
		// at index 0. For 0x20 they are at 1 and 4. Looking for 11 in the second column also shows
		// that columns are not mirrored.
		int fileRow0 = descriptor ? 0 : 2;
		EXPECT_EQ(pic.px[fileRow0 * 2 + 1] & 0xFF, 11u) << int(descriptor);
		EXPECT_EQ(pic.px[(2 - fileRow0) * 2] & 0xFF, 30u) << int(descriptor);
	}
}

// Index 200 is outside the ten entries and must give entry 0, while 9 is the last valid index.
// Entry 3 is stored as 3, 103, 203 in blue, green, red order and so reads as Rgba(203, 103, 3,
// 255). The run-length form wraps the same three indexes in one raw packet, header 0x02.
TEST(RtgaPixels, ColourMapIndexBeyondLengthShowsEntryZero) {
	for (uint8_t type : { uint8_t(1), uint8_t(9) }) {
		Tga t;
		t.type = type; t.cmapType = 1; t.depth = 8; t.cmapBits = 24; t.cmapLength = 10;
		t.width = 3;
		for (int i = 0; i < 10; i++)
			t.cmap.insert(t.cmap.end(), { uint8_t(i), uint8_t(i + 100), uint8_t(i + 200) });
		if (type == 1)
			t.pixels = { 200, 3, 9 };
		else
			t.pixels = { 0x02, 200, 3, 9 };
		Picture pic;
		ASSERT_EQ(Decode(t.Bytes(), pic), 1) << int(type);
		EXPECT_EQ(pic.px[0], Rgba(200, 100, 0, 255)) << int(type);
		EXPECT_EQ(pic.px[1], Rgba(203, 103, 3, 255)) << int(type);
		EXPECT_EQ(pic.px[2], Rgba(209, 109, 9, 255)) << int(type);
	}
}

TEST(RtgaPixels, RunLengthMatchesRawAcrossRows) {
	std::mt19937 rng(7);
	for (int pixelBytes : { 1, 2, 3, 4 }) {
		Tga raw;
		raw.width = 37; raw.height = 11;
		raw.depth = uint8_t(pixelBytes * 8);
		raw.type = pixelBytes == 1 ? 3 : 2;
		// The pattern changes every 23 pixels while rows are 37 wide, so the two drift apart and
		// packets start and end at varying columns.
		for (int i = 0; i < 37 * 11; i++) {
			// long runs, some crossing row ends, between noisy stretches
			int v = (i / 23) % 2 ? int(rng() % 256) : (i / 23) * 7;
			for (int k = 0; k < pixelBytes; k++)
				raw.pixels.push_back(uint8_t(v + k));
		}
		Tga rle = raw;
		// The run-length types are the raw ones plus 8: 2 becomes 10 and 3 becomes 11.
		rle.type = uint8_t(raw.type + 8);
		rle.pixels = RleEncode(raw.pixels, pixelBytes);
		for (int rgba : { 0, 1 }) {
			Picture a, b;
			ASSERT_EQ(Decode(raw.Bytes(), a, rgba), 1);
			ASSERT_EQ(Decode(rle.Bytes(), b, rgba), 1);
			EXPECT_EQ(a.px, b.px) << pixelBytes << " rgba " << rgba;
			EXPECT_TRUE(b.AllRowsOnce());
		}
	}
	// one repeat packet that spans the end of row 0 and the start of row 1
	Tga t;
	t.type = 11; t.depth = 8; t.width = 3; t.height = 2;
	// One raw pixel 5, then 0x83 repeating 9 four times, then one raw pixel 6. With rows of three,
	// two of the nines end row 0 and two begin row 1.
	t.pixels = { 0x00, 5, 0x83, 9, 0x00, 6 };
	Picture pic;
	ASSERT_EQ(Decode(t.Bytes(), pic), 1);
	const uint8_t want[] = { 5, 9, 9, 9, 9, 6 };
	for (int i = 0; i < 6; i++)
		EXPECT_EQ(pic.px[i] & 0xFF, want[i]) << i;
}

TEST(RtgaPixels, ShortFilesFillEveryRow) {
	struct Case { uint8_t type, depth; uint32_t fill; };
	// Missing bytes read as zero, but 24-bit pixels still get opaque alpha, so the two depths have
	// different fill values.
	const Case cases[] = { { 2, 32, 0x00000000u }, { 2, 24, 0xFF000000u } };
	for (const Case &c : cases) {
		Tga t;
		t.type = c.type; t.depth = c.depth; t.width = 4; t.height = 6; t.descriptor = 0;
		// Three of the six rows are present. Stored bottom-up, they fill picture rows 3 to 5 and
		// leave rows 0 to 2 to the filler.
		t.pixels.assign(size_t(4) * 3 * (c.depth / 8), 0x7F);
		Picture pic;
		ASSERT_EQ(Decode(t.Bytes(), pic), 1);
		EXPECT_TRUE(pic.AllRowsOnce());
		EXPECT_EQ(pic.px[0], c.fill) << int(c.depth);          // bottom-up: top rows missing
		EXPECT_NE(pic.px[5 * 4], c.fill) << int(c.depth);
	}
	// run-length data that stops early reads zeros for the rest
	Tga r;
	r.type = 10; r.depth = 24; r.width = 5; r.height = 5;
	// A single repeat packet covers 2 of the 25 pixels; the decode must still succeed and deliver
	// all five rows.
	r.pixels = { 0x81, 1, 2, 3 };
	Picture pic;
	ASSERT_EQ(Decode(r.Bytes(), pic), 1);
	EXPECT_TRUE(pic.AllRowsOnce());
}

// Rows for which the sink gives no memory must still reach the picture with their pixels intact;
// the last pixel, 6, is checked at index 1 * 3 + 2.
TEST(RtgaSink, NullRowsGoThroughTheScratchRow) {
	Tga t;
	t.type = 3; t.depth = 8; t.width = 3; t.height = 2; t.descriptor = 0x20;
	t.pixels = { 1, 2, 3, 4, 5, 6 };
	Picture pic;
	pic.nullRows = true;
	ASSERT_EQ(Decode(t.Bytes(), pic), 1);
	EXPECT_TRUE(pic.AllRowsOnce());
	EXPECT_EQ(pic.px[5] & 0xFF, 6u);
}

// Decodes a file through the stepwise interface, feeding 'piece' bytes at a time
// (0: the whole file at once); returns the image and the count of waits.
std::vector<uint32_t> Stepwise(rtga_state *st, const std::vector<uint8_t> &file, unsigned piece,
	int &waits, int &result) {
	std::vector<uint32_t> out;
	uint32_t *image = nullptr;
	unsigned w = 0, h = 0, avail = 0;
	waits = 0;
	rtga_set_buf_ptr(st, const_cast<uint8_t *>(file.data()));
	// The bound turns a decode that never finishes into a failed check instead of a hung test.
	for (int guard = 0; guard < 100000; guard++) {
		if (piece) {
			// The amount made available is a running total from the start of the file, not the
			// size of the latest piece, and it is held at the file size.
			avail = std::min<unsigned>(unsigned(file.size()), avail + piece);
			rtga_set_avail(st, avail);
		}
		result = rtga_process_image(st, &image, int(file.size()), &w, &h, 1);
		if (result == 2)
			waits++;
		// 1 and -2 are final. Any other result, including 2 for waiting on bytes, means the call
		// has to be repeated.
		if (result == 1 || result == -2)
			break;
	}
	if (result == 1) {
		// On success the image holds w x h pixels and belongs to the caller, so it is copied out
		// before being released with free.
		out.assign(image, image + size_t(w) * h);
		std::free(image);
	}
	return out;
}

TEST(RtgaStepwise, WholeAndInPiecesMatchTheRowDecode) {
	std::vector<std::vector<uint8_t>> files;
	Tga t;
	t.width = 300; t.height = 250; t.depth = 32;
	for (int i = 0; i < 300 * 250 * 4; i++)
		t.pixels.push_back(uint8_t(i * 7));
	files.push_back(t.Bytes());
	Tga r = t;
	r.type = 10;
	// Neighbouring pixels differ by 28 in each byte, so no two are equal and the encoder emits
	// only raw packets, 586 of them for 75000 pixels.
	r.pixels = RleEncode(t.pixels, 4);
	files.push_back(r.Bytes());
	Tga m;
	m.type = 1; m.cmapType = 1; m.depth = 8; m.cmapBits = 32; m.cmapLength = 256;
	// The two id bytes move the colour map to offset 20 and the pixels to 20 + 1024 = 1044, so the
	// map and pixel offsets must both allow for the id.
	m.width = 260; m.height = 260; m.id = { 'h', 'i' };
	for (int i = 0; i < 1024; i++)
		m.cmap.push_back(uint8_t(i ^ 0x5A));
	for (int i = 0; i < 260 * 260; i++)
		m.pixels.push_back(uint8_t(i * 13));
	files.push_back(m.Bytes());

	rtga_state *st = rtga_alloc();
	for (size_t f = 0; f < files.size(); f++) {
		Picture pic;
		ASSERT_EQ(Decode(files[f], pic, 1, st), 1);
		// 997 is not a multiple of the 4-byte pixel, so pieces end inside pixels as well as inside
		// rows. The same state serves the row decode and all three stepwise runs, which must not
		// disturb one another.
		for (unsigned piece : { 0u, 997u, 40000u }) {
			int waits = 0, result = 0;
			std::vector<uint32_t> img = Stepwise(st, files[f], piece, waits, result);
			EXPECT_EQ(result, 1) << f << " " << piece;
			EXPECT_EQ(img, pic.px) << f << " " << piece;
			// One row of the first file takes 1200 bytes, more than a piece of 997, so the decoder
			// has to wait at least once.
			if (piece == 997 && f == 0) {
				EXPECT_GT(waits, 0);
			}
			if (piece == 0) {
				EXPECT_EQ(rtga_need_more(st), 0);
			}
		}
	}
	rtga_free(st);
}

TEST(RtgaStepwise, HeaderReadyAndFailures) {
	Tga m;
	m.type = 1; m.cmapType = 1; m.depth = 8; m.cmapBits = 24; m.cmapLength = 2;
	m.cmap.assign(6, 1);
	m.id = { 'x' };
	std::vector<uint8_t> b = m.Bytes();
	// The header counts as ready once the id and map are there too: 18 + 1 + 6 = 25 bytes, so 24
	// is one short.
	EXPECT_EQ(rtga_header_ready(b.data(), 24), 0);
	EXPECT_EQ(rtga_header_ready(b.data(), 25), 1);
	EXPECT_EQ(rtga_header_ready(nullptr, 25), 0);
	EXPECT_EQ(rtga_header_ready(b.data(), 17), 0);
	rtga_state *st = rtga_alloc();
	uint32_t *image = nullptr;
	unsigned w, h;
	EXPECT_EQ(rtga_process_image(st, &image, 10, &w, &h, 1), -2);   // no buffer
	rtga_set_buf_ptr(st, b.data());
	EXPECT_EQ(rtga_process_image(st, &image, -1, &w, &h, 1), -2);
	EXPECT_EQ(rtga_process_image(nullptr, &image, 10, &w, &h, 1), -2);
	EXPECT_EQ(rtga_process_image(st, nullptr, 10, &w, &h, 1), -2);
	// 20 bytes end inside the colour map, which starts at offset 19. The full length is still
	// passed to the call, so this is a wait (2) and not a failure.
	rtga_set_avail(st, 20);
	EXPECT_EQ(rtga_process_image(st, &image, int(b.size()), &w, &h, 1), 2);
	EXPECT_EQ(rtga_need_more(st), 1);
	rtga_free(st);
	rtga_free(nullptr);
}

}  // namespace
