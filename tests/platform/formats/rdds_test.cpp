// DDS decoder: header acceptance, sizes, block and uncompressed layouts, the
// premultiplied and HDR paths, sliced decoding, and the GPU mip layout.
#include <formats/rdds.h>

#include "BlockBits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Overwrites four bytes in place, low byte first; the vector must already reach at + 4.
void Put32(std::vector<uint8_t> &f, size_t at, uint32_t v) {
	for (int i = 0; i < 4; i++)
		f[at + i] = uint8_t(v >> (8 * i));
}

// Puts the first character in the lowest byte, so Put32 writes the code in reading order. The
// string needs at least four characters.
uint32_t Cc(const char *s) {
	return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
		uint32_t(uint8_t(s[3])) << 24;
}

// Describes a DDS file, by default a 4 x 4 DXT1 one without block data, and Bytes() serialises it.
// A test changes just the fields it is about.
struct Dds {
	uint32_t width = 4, height = 4, mips = 0, flags = 4, fourcc = Cc("DXT1"), bits = 0;
	uint32_t masks[4] = {};
	int dxgi = -1;
	std::vector<uint8_t> data;
	std::vector<uint8_t> Bytes() const {
		// The magic and the 124-byte header make 128 bytes; the DX10 extension adds 20.
		std::vector<uint8_t> f(dxgi >= 0 ? 148 : 128, 0);
		Put32(f, 0, 0x20534444u);
		Put32(f, 4, 124);
		Put32(f, 12, height);
		Put32(f, 16, width);
		Put32(f, 28, mips);
		Put32(f, 80, flags);
		// A DXGI number of 0 or more takes precedence: the fourcc field is then ignored in favour
		// of DX10.
		Put32(f, 84, dxgi >= 0 ? Cc("DX10") : fourcc);
		Put32(f, 88, bits);
		for (int i = 0; i < 4; i++)
			Put32(f, 92 + 4 * i, masks[i]);
		if (dxgi >= 0)
			Put32(f, 128, uint32_t(dxgi));
		f.insert(f.end(), data.begin(), data.end());
		return f;
	}
};

// The outcome of one full decode; px is filled only when code is 1.
struct Result {
	int code = 0;
	unsigned width = 0, height = 0, calls = 0;
	std::vector<uint32_t> px;
};

// Stands for the real file length, so that a test can pass a wrong size, negative ones included.
constexpr int kWholeFile = 0x7FFFFFFF;

// Calls the decoder until it returns something other than 0, which means more work is left; 1 is
// success and the failures tested here are -2.
Result Decode(const std::vector<uint8_t> &file, int rgba = 1, unsigned cap = 0, int size = kWholeFile) {
	Result r;
	rdds_state *st = rdds_alloc();
	rdds_set_max_pixels(st, cap);
	rdds_set_buf_ptr(st, file.data());
	uint32_t *image = nullptr;
	// The bound turns a decoder that never finishes into a result with code 0 instead of a hang.
	for (r.calls = 1; r.calls < 1000000; r.calls++) {
		r.code = rdds_process_image(st, &image, size != kWholeFile ? size : int(file.size()), &r.width,
			&r.height, rgba);
		if (r.code != 0)
			break;
		// The image pointer must stay null until the decode is complete.
		EXPECT_EQ(image, nullptr);
	}
	if (r.code == 1) {
		// On success the image belongs to the caller and is released with free, so the pixels are
		// copied out first.
		r.px.assign(image, image + size_t(r.width) * r.height);
		std::free(image);
	}
	rdds_free(st);
	return r;
}

// Red sits in the lowest byte, which on a little-endian machine is the byte order R, G, B, A in
// memory.
uint32_t Rgba(unsigned r, unsigned g, unsigned b, unsigned a) {
	return r | g << 8 | b << 16 | a << 24;
}

TEST(RddsHeader, AcceptsAndRefuses) {
	// Format 0 marks a header that must be refused; any other number is the format the parser must
	// report.
	struct Case { const char *what; Dds dds; int format; };
	std::vector<Case> cases;
	// Each case edits a fresh default header, so it differs from an accepted DXT1 file only by its
	// own change.
	auto add = [&](const char *what, int format, auto edit) {
		Dds d;
		edit(d);
		cases.push_back({ what, d, format });
	};
	add("DXT1", 1, [](Dds &) {});
	// The premultiplied DXT2 and DXT4 have format numbers of their own, apart from DXT3 and DXT5
	// with the same block layouts.
	add("DXT2", 3, [](Dds &d) { d.fourcc = Cc("DXT2"); });
	add("DXT3", 2, [](Dds &d) { d.fourcc = Cc("DXT3"); });
	add("DXT4", 5, [](Dds &d) { d.fourcc = Cc("DXT4"); });
	add("DXT5", 4, [](Dds &d) { d.fourcc = Cc("DXT5"); });
	add("BC4S", 6, [](Dds &d) { d.fourcc = Cc("BC4S"); });
	add("ATI2", 7, [](Dds &d) { d.fourcc = Cc("ATI2"); });
	add("DXGI 98", 10, [](Dds &d) { d.dxgi = 98; });
	add("DXGI 95", 8, [](Dds &d) { d.dxgi = 95; });
	add("DXGI 96", 9, [](Dds &d) { d.dxgi = 96; });
	add("DXGI 87 (B8G8R8A8)", 0, [](Dds &d) { d.dxgi = 87; });
	add("DXGI 85", 0, [](Dds &d) { d.dxgi = 85; });
	add("unknown FourCC", 0, [](Dds &d) { d.fourcc = Cc("ABCD"); });
	add("zero width", 0, [](Dds &d) { d.width = 0; });
	add("zero height", 0, [](Dds &d) { d.height = 0; });
	// 0x8000 * 0x8000 is exactly 2^30, the first count that no longer fits in 30 bits.
	add("pixel count past 30 bits", 0, [](Dds &d) { d.width = 0x8000; d.height = 0x8000; });
	add("RGB 32", 11, [](Dds &d) { d.flags = 0x40; d.bits = 32; });
	add("RGB 12 bits", 0, [](Dds &d) { d.flags = 0x40; d.bits = 12; });
	add("neither RGB nor luminance", 0, [](Dds &d) { d.flags = 0x2; d.bits = 32; });
	add("luminance 8", 11, [](Dds &d) { d.flags = 0x20000; d.bits = 8; });
	for (const Case &c : cases) {
		std::vector<uint8_t> f = c.dds.Bytes();
		rdds_header h;
		// The comparison with a bool also fixes the return value: exactly 1 for accepted, 0 for
		// refused.
		EXPECT_EQ(rdds_parse_header(f.data(), unsigned(f.size()), &h), c.format != 0) << c.what;
		if (c.format) {
			EXPECT_EQ(h.format, c.format) << c.what;
		}
	}
	Dds d;
	std::vector<uint8_t> f = d.Bytes();
	rdds_header h;
	// One byte less than the shortest header.
	EXPECT_EQ(rdds_parse_header(f.data(), 127, &h), 0);
	f[0] = 'X';
	EXPECT_EQ(rdds_parse_header(f.data(), 128, &h), 0);
	// Rebuilding the bytes restores the magic, so the size field is the only thing wrong in the
	// last check.
	f = d.Bytes();
	Put32(f, 4, 123);
	EXPECT_EQ(rdds_parse_header(f.data(), 128, &h), 0);
}

TEST(RddsDecode, SizesAndFailures) {
	Dds d;
	d.width = d.height = 1;
	std::vector<uint8_t> f = d.Bytes();
	EXPECT_EQ(Decode(f).code, -2);          // 128 bytes: the block is missing
	// Even a 1 x 1 image needs one whole 8-byte block: 128 + 8 = 136.
	f.resize(136, 0);
	EXPECT_EQ(Decode(f).code, 1);
	// This is the smallest int, spelled so that no literal overflows; a negative size has to fail
	// like a short file.
	EXPECT_EQ(Decode(f, 1, 0, -1 - 0x7FFFFFFF).code, -2);
	// the pixel cap holds before the image is allocated
	Dds big;
	big.width = big.height = 8;
	big.data.assign(32, 0);
	// 8 x 8 is 64 pixels, so a cap of 63 refuses the image and a cap equal to the count lets it
	// through.
	EXPECT_EQ(Decode(big.Bytes(), 1, 63).code, -2);
	EXPECT_EQ(Decode(big.Bytes(), 1, 64).code, 1);
	rdds_state *st = rdds_alloc();
	uint32_t *image;
	unsigned w, h;
	EXPECT_EQ(rdds_process_image(st, &image, 136, &w, &h, 1), -2);  // no buffer
	EXPECT_EQ(rdds_process_image(nullptr, &image, 136, &w, &h, 1), -2);
	rdds_free(st);
	rdds_free(nullptr);
}

TEST(RddsDecode, EdgeBlocksWriteOnlyVisiblePixels) {
	// 5 x 5 BC1: 2 x 2 blocks, 32 data bytes; block k is a solid colour k
	const unsigned colors[4] = { 0xF800, 0x07E0, 0x001F, 0xFFFF };
	Dds d;
	d.width = d.height = 5;
	// Equal endpoints with all indices 0 make every pixel the first endpoint, whichever palette
	// mode applies.
	for (unsigned c : colors)
		d.data.insert(d.data.end(), { uint8_t(c), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 8), 0, 0, 0, 0 });
	for (int rgba : { 1, 0 }) {
		Result r = Decode(d.Bytes(), rgba);
		ASSERT_EQ(r.code, 1);
		ASSERT_EQ(r.px.size(), 25u);
		// Only red and blue depend on the byte order; green and white read the same either way.
		uint32_t red = rgba ? Rgba(255, 0, 0, 255) : Rgba(0, 0, 255, 255);
		uint32_t blue = rgba ? Rgba(0, 0, 255, 255) : Rgba(255, 0, 0, 255);
		// The four probes fall in the four blocks: column 4 starts the second, row 4 the third,
		// and pixel 24 is the one visible pixel of the last.
		EXPECT_EQ(r.px[0], red);
		EXPECT_EQ(r.px[4], Rgba(0, 255, 0, 255));
		EXPECT_EQ(r.px[4 * 5], blue);
		EXPECT_EQ(r.px[24], Rgba(255, 255, 255, 255));
	}
	// One byte short in the last block fails the whole decode, although that block shows a single
	// pixel.
	d.data.pop_back();
	EXPECT_EQ(Decode(d.Bytes()).code, -2);
}

TEST(RddsDecode, ScratchFormatsAndPremultipliedAlpha) {
	struct Case { const char *what; uint32_t fourcc; std::vector<uint8_t> block; uint32_t want; };
	// BC2 alpha nibbles 8 -> 136; red endpoint 31 -> 255
	std::vector<uint8_t> bc2(16, 0x88);
	// Zero indices select the first colour endpoint, 0xF800, stored low byte first in the next
	// line.
	bc2[12] = bc2[13] = bc2[14] = bc2[15] = 0;
	bc2[8] = 0x00; bc2[9] = 0xF8; bc2[10] = 0x00; bc2[11] = 0xF8;
	std::vector<uint8_t> bc2zero = bc2;
	// With alpha 0 there is nothing to divide by, and the expected pixel is all zeros rather than
	// the stored red.
	std::fill(bc2zero.begin(), bc2zero.begin() + 8, 0);
	// Index 0 picks the first endpoint, 200. The BC5 block below repeats this for red and adds a
	// second half whose first endpoint, 30, goes to green.
	std::vector<uint8_t> bc4 = { 200, 10, 0, 0, 0, 0, 0, 0 };
	std::vector<uint8_t> bc5 = { 200, 10, 0, 0, 0, 0, 0, 0, 30, 40, 0, 0, 0, 0, 0, 0 };
	// In the first case red 255 under alpha 136 would divide to more than 255, so the result has
	// to be clamped.
	const Case cases[] = {
		{ "DXT2 un-premultiplies", Cc("DXT2"), bc2, Rgba(255, 0, 0, 136) },
		{ "DXT2 alpha 0 is black", Cc("DXT2"), bc2zero, Rgba(0, 0, 0, 0) },
		{ "DXT3 keeps colour", Cc("DXT3"), bc2, Rgba(255, 0, 0, 136) },
		{ "BC4 to red", Cc("ATI1"), bc4, Rgba(200, 0, 0, 255) },
		{ "BC5 to red and green", Cc("BC5U"), bc5, Rgba(200, 30, 0, 255) },
	};
	for (const Case &c : cases) {
		Dds d;
		d.fourcc = c.fourcc;
		d.data = c.block;
		Result r = Decode(d.Bytes());
		ASSERT_EQ(r.code, 1) << c.what;
		for (uint32_t p : r.px)
			ASSERT_EQ(p, c.want) << c.what;
	}
	// the rounding of un-premultiplying: red 64 under alpha 128 -> (64*255+64)/128 = 128
	uint8_t block[64] = {};
	block[0] = 64; block[3] = 128;
	uint32_t out[1];
	rdds_emit_edge(block, out, 1, 1, 0, 0, 1, 1);
	EXPECT_EQ(out[0], Rgba(128, 0, 0, 128));
	// The last two arguments now both change to 0: the red value lands in the blue position and
	// stays 64, undivided by alpha.
	rdds_emit_edge(block, out, 1, 1, 0, 0, 0, 0);
	EXPECT_EQ(out[0], Rgba(0, 0, 64, 128));
}

TEST(RddsDecode, UncompressedLayouts) {
	struct Case {
		const char *what; uint32_t flags, bits; std::vector<uint32_t> masks;
		std::vector<uint8_t> pixel; uint32_t want;
	};
	// Channels of other widths are scaled to 8 bits with rounding. The 565 pixel is 0x8420, red
	// 16, green 33, blue 0; the 4444 pixel is 0x4321, so alpha 4 becomes 4 * 17 = 68. An alpha
	// mask beyond a 24-bit pixel finds only zeros and gives alpha 0, while an absent mask gives
	// 255.
	const Case cases[] = {
		{ "32-bit, no masks: B, G, R, A bytes", 0x40, 32, { 0, 0, 0, 0 }, { 1, 2, 3, 4 }, Rgba(3, 2, 1, 4) },
		{ "24-bit, no masks", 0x40, 24, { 0, 0, 0, 0 }, { 1, 2, 3 }, Rgba(3, 2, 1, 255) },
		{ "32-bit RGBA masks", 0x40, 32, { 0xFF, 0xFF00, 0xFF0000, 0xFF000000 }, { 1, 2, 3, 4 }, Rgba(1, 2, 3, 4) },
		{ "24-bit alpha mask past the pixel", 0x40, 24, { 0xFF, 0xFF00, 0xFF0000, 0xFF000000 }, { 1, 2, 3 }, Rgba(1, 2, 3, 0) },
		{ "565", 0x40, 16, { 0xF800, 0x07E0, 0x001F, 0 }, { 0x20, 0x84 }, Rgba((16 * 255 + 15) / 31, (33 * 255 + 31) / 63, 0, 255) },
		{ "4444", 0x40, 16, { 0x0F00, 0x00F0, 0x000F, 0xF000 }, { 0x21, 0x43 }, Rgba(51, 34, 17, 68) },
		{ "10-bit channels", 0x40, 32, { 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000 }, { 0xFF, 0x03, 0, 0xC0 }, Rgba(255, 0, 0, 255) },
		{ "luminance and alpha", 0x20000, 16, { 0xFF, 0, 0, 0xFF00 }, { 9, 200 }, Rgba(9, 9, 9, 200) },
		{ "luminance 8", 0x20000, 8, { 0xFF, 0, 0, 0 }, { 77 }, Rgba(77, 77, 77, 255) },
		{ "alpha only", 0x40, 8, { 0, 0, 0, 0xFF }, { 77 }, Rgba(0, 0, 0, 77) },
	};
	for (const Case &c : cases) {
		Dds d;
		// Three pixels a row also cover rows that are no multiple of four bytes: with 24 bits a
		// row is 9 bytes, followed directly by the next.
		d.flags = c.flags; d.bits = c.bits; d.width = 3; d.height = 2;
		for (int i = 0; i < 4; i++)
			d.masks[i] = c.masks[i];
		for (int i = 0; i < 6; i++)
			d.data.insert(d.data.end(), c.pixel.begin(), c.pixel.end());
		for (int rgba : { 1, 0 }) {
			Result r = Decode(d.Bytes(), rgba);
			ASSERT_EQ(r.code, 1) << c.what;
			// For the other byte order green and alpha stay in place while red and blue trade
			// ends.
			uint32_t want = rgba ? c.want : (c.want & 0xFF00FF00u) | (c.want >> 16 & 0xFF) | (c.want & 0xFF) << 16;
			for (uint32_t p : r.px)
				ASSERT_EQ(p, want) << c.what << " rgba " << rgba;
		}
	}
}

TEST(RddsDecode, WideImagesAreSlicedAcrossCalls) {
	Dds d;
	d.flags = 0x40; d.bits = 32; d.width = 1000; d.height = 100;
	// Each pixel carries its own number, low byte in blue, so a row decoded into the wrong place
	// shows.
	for (int i = 0; i < 1000 * 100; i++)
		d.data.insert(d.data.end(), { uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16), 255 });
	Result r = Decode(d.Bytes());
	ASSERT_EQ(r.code, 1);
	// That is 1 + 6 + 1 = 8: the last call handles the 4 rows left after 96 and returns the image
	// itself.
	EXPECT_EQ(r.calls, 1u + 100u / 16u + 1u);   // header call, 16 rows a call
	EXPECT_EQ(r.px[12345], Rgba(12345 >> 16 & 255, 12345 >> 8 & 255, 12345 & 255, 255));
}

// A BC6H mode-11 block: endpoints e0 and e1 (10 bits each channel), pixel 1 at e1.
std::vector<uint8_t> Bc6hBlock(unsigned e0, unsigned e1) {
	std::vector<uint8_t> b(16, 0);
	BlockBits bits(b.data());
	auto put = [&](unsigned v, int n) { bits.Put(v, n); };
	put(3, 5);
	for (int i = 0; i < 3; i++)
		put(e0, 10);
	for (int i = 0; i < 3; i++)
		put(e1, 10);
	// The 3-bit index of pixel 0 leaves it at e0, as do the zero bits after pixel 1 for all the
	// others.
	put(0, 3);
	put(15, 4);
	return b;
}

TEST(RddsDecode, Bc6hToneMapsByThePeak) {
	// 561 unquantises to half 3.996, 495 to 1.0, 462 to 0.5005
	struct Case { unsigned e0, e1; uint8_t at0, at1; };
	// With a peak of 3.996 the peak goes to 255 and 1.0 to 135, well above its linear share of
	// about 64. With a peak of 1.0 the result is plain scaling: 0.5005 * 255 = 127.6, rounded to
	// 128.
	const Case cases[] = { { 495, 561, 135, 255 }, { 462, 495, 128, 255 } };
	for (const Case &c : cases) {
		Dds d;
		d.dxgi = 95;
		d.data = Bc6hBlock(c.e0, c.e1);
		Result r = Decode(d.Bytes());
		ASSERT_EQ(r.code, 1);
		EXPECT_EQ(r.px[0], Rgba(c.at0, c.at0, c.at0, 255)) << c.e0;
		EXPECT_EQ(r.px[1], Rgba(c.at1, c.at1, c.at1, 255)) << c.e0;
	}
}

TEST(RddsGpuLayout, ListsTheLevelsThatFit) {
	Dds d;
	d.width = d.height = 256;
	// 256 x 256 in BC1 is 64 * 64 blocks of 8 bytes, 32768 in all.
	d.data.assign(32768, 0);
	rdds_state *st = rdds_alloc();
	rdds_gpu_layout layout;
	std::vector<uint8_t> f = d.Bytes();
	rdds_set_buf_ptr(st, f.data());
	ASSERT_EQ(rdds_get_gpu_layout(st, int(f.size()), &layout), 1);
	EXPECT_EQ(layout.upload_format, 1);
	// A mip count of 0 in the header still means one level.
	EXPECT_EQ(layout.level_count, 1);
	EXPECT_EQ(layout.offsets[0], 128);
	EXPECT_EQ(layout.sizes[0], 32768);
	// The header claims 20 levels, but halving 256 down to 1 gives only 9, and the list must stop
	// there.
	d.mips = 20;
	// The 4 x 4, 2 x 2 and 1 x 1 levels each take a whole block, hence three final eights.
	d.data.assign(32768 + 8192 + 2048 + 512 + 128 + 32 + 8 + 8 + 8, 0);
	f = d.Bytes();
	rdds_set_buf_ptr(st, f.data());
	ASSERT_EQ(rdds_get_gpu_layout(st, int(f.size()), &layout), 1);
	EXPECT_EQ(layout.level_count, 9);
	EXPECT_EQ(layout.widths[8], 1);
	EXPECT_EQ(layout.sizes[8], 8);
	// Levels lie back to back, so the last one ends exactly at the end of the file.
	EXPECT_EQ(layout.offsets[8], int(f.size()) - 8);
	// a first level that does not fit, and formats without a GPU upload
	EXPECT_EQ(rdds_get_gpu_layout(st, 200, &layout), 0);
	d.fourcc = Cc("ATI1");
	f = d.Bytes();
	rdds_set_buf_ptr(st, f.data());
	EXPECT_EQ(rdds_get_gpu_layout(st, int(f.size()), &layout), 0);
	EXPECT_EQ(rdds_get_gpu_layout(nullptr, int(f.size()), &layout), 0);
	rdds_free(st);
}

}  // namespace
