/*
 * Checks the helpers that shrink four-byte texels to the channels worth keeping, using small
 * hand-written blocks. A class number ties them together: classify picks it from the block's
 * contents, and the others use it to give the bytes per texel, pack the texels and say how a
 * sampler rebuilds the four channels. Size and packing also depend on whether a single-channel
 * format is in use, so both must be given the same flag.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "renderer/gl/gles_pack.h"

namespace {

typedef std::vector<unsigned char> Bytes;

// Each inner list is one texel, and its values are appended in order as bytes.
Bytes Texels(std::initializer_list<std::initializer_list<int>> texels) {
	Bytes out;
	for (const auto &t : texels) {
		for (int c : t) out.push_back(static_cast<unsigned char>(c));
	}
	return out;
}

TEST(GlesPack, ClassifiesByWhatTheTexelsHold) {
	// Some texels fit several classes, and the cases pin which one wins. Opaque black is plain
	// grey, and black with alpha 0 counts as grey equal to alpha, but adding a second black texel
	// with alpha 128 makes the block black with alpha.
	struct Case {
		Bytes texels;
		gles_pack_t expected;
	} cases[] = {
		{Texels({{0, 0, 0, 0}, {0, 0, 0, 128}}), GLES_PACK_BLACK_ALPHA},
		{Texels({{0, 0, 0, 255}}), GLES_PACK_GREY},
		{Texels({{0, 0, 0, 0}}), GLES_PACK_GREY_ALPHA_EQUAL},
		{Texels({{255, 255, 255, 10}, {255, 255, 255, 200}}), GLES_PACK_WHITE_ALPHA},
		{Texels({{128, 128, 128, 255}}), GLES_PACK_GREY},
		{Texels({{128, 128, 128, 128}}), GLES_PACK_GREY_ALPHA_EQUAL},
		{Texels({{128, 128, 128, 7}}), GLES_PACK_GREY_ALPHA},
		// black and white texels together are grey with some alpha
		{Texels({{0, 0, 0, 9}, {255, 255, 255, 9}}), GLES_PACK_GREY_ALPHA},
		// one coloured texel anywhere makes the block full colour
		{Texels({{10, 10, 10, 255}, {10, 11, 10, 255}}), GLES_PACK_RGBA},
		{Texels({{1, 2, 3, 4}, {0, 0, 0, 255}}), GLES_PACK_RGBA},
		{Texels({{7, 7, 7, 255}, {7, 7, 7, 255}, {7, 7, 8, 255}}), GLES_PACK_RGBA},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(gles_pack_classify(c.texels.data(), int(c.texels.size() / 4)), c.expected)
			<< "first texel " << int(c.texels[0]) << "," << int(c.texels[1]) << "," << int(c.texels[2]);
	}
	// With no texels to read, the answer is grey and the null pointer is not followed.
	EXPECT_EQ(gles_pack_classify(nullptr, 0), GLES_PACK_GREY);
	EXPECT_EQ(gles_pack_classify(nullptr, -3), GLES_PACK_GREY);
}

TEST(GlesPack, BytesPerTexel) {
	// Rows are indexed by class number; the second column is the size in the single-channel case.
	const int both[6][2] = {{4, 4}, {1, 1}, {2, 1}, {2, 2}, {1, 1}, {2, 1}};
	for (int c = 0; c < 6; c++) {
		EXPECT_EQ(gles_pack_bytes(c, false), both[c][0]) << "class " << c;
		EXPECT_EQ(gles_pack_bytes(c, true), both[c][1]) << "class " << c << " single channel";
	}
	// A number outside the classes is treated as four full bytes.
	EXPECT_EQ(gles_pack_bytes(6, true), 4);
	EXPECT_EQ(gles_pack_bytes(-1, false), 4);
}

TEST(GlesPack, PacksTheKeptBytes) {
	const Bytes src = Texels({{10, 10, 10, 20}, {30, 30, 30, 40}});
	struct Case {
		int packClass;
		bool single;
		Bytes expected;
	} cases[] = {
		{GLES_PACK_GREY_ALPHA, false, {10, 20, 30, 40}},
		{GLES_PACK_BLACK_ALPHA, false, {20, 40}},
		{GLES_PACK_GREY, false, {10, 30}},
		{GLES_PACK_WHITE_ALPHA, true, {20, 40}},
		{GLES_PACK_GREY_ALPHA_EQUAL, false, {10, 20, 30, 40}},
		{GLES_PACK_RGBA, false, src},
	};
	for (const Case &c : cases) {
		// One byte more than the packed size, filled with 0xEE, so that a write past the end is
		// noticed.
		Bytes dst(c.expected.size() + 1, 0xEE);
		gles_pack_texels(c.packClass, c.single, src.data(), 2, dst.data());
		EXPECT_EQ(Bytes(dst.begin(), dst.end() - 1), c.expected) << "class " << c.packClass;
		EXPECT_EQ(dst.back(), 0xEE) << "class " << c.packClass << " wrote past its texels";
	}
}

TEST(GlesPack, SwizzleCodes) {
	// The seventh row is for a number past the last class, which gets the same codes as class 0.
	const int expected[7][4] = {{2, 3, 4, 5}, {2, 2, 2, 1}, {2, 2, 2, 2}, {2, 2, 2, 3}, {0, 0, 0, 2}, {1, 1, 1, 2},
		{2, 3, 4, 5}};
	for (int c = 0; c < 7; c++) {
		// Starts at -1, which is not an expected code, so a channel left unwritten fails.
		int codes[4] = {-1, -1, -1, -1};
		gles_pack_swizzle(c, codes);
		for (int i = 0; i < 4; i++) EXPECT_EQ(codes[i], expected[c][i]) << "class " << c << " channel " << i;
	}
}

}  // namespace
