// BCn block decoders: interpolation rounding for every endpoint pair against exact
// rational rounding, the table-driven BC2/BC3 forms against the colour-block forms,
// and the fixed cases of each format.
#include <formats/rdds_bcdec.h>

#include "BlockBits.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

// round(n / d) with halves rounded up, in exact integers
int Round(int n, int d) { return (2 * n + d) / (2 * d); }

using Block = std::array<uint8_t, 64>;

// Packs both 565 endpoints and the 32 index bits low byte first, as a BC1 colour block stores
// them, and decodes into a tight 4 x 4 image of 16 bytes a row.
Block DecodeColor(unsigned c0, unsigned c1, uint32_t indices, int onlyOpaque, bool bgra = false) {
	uint8_t b[8] = { uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8), uint8_t(indices),
		uint8_t(indices >> 8), uint8_t(indices >> 16), uint8_t(indices >> 24) };
	Block out{};
	if (bgra)
		rdds_bcdec__color_block_bgra(b, out.data(), 16, onlyOpaque);
	else
		rdds_bcdec__color_block(b, out.data(), 16, onlyOpaque);
	return out;
}

// pixels 0..3 take indices 0..3
constexpr uint32_t kRamp = 0 | 1 << 2 | 2 << 4 | 3 << 6;

TEST(RddsColorBlock, EveryEndpointPairRoundsExactly) {
	// 64 x 64 pairs cover every green pair and every red and blue pair
	for (unsigned i = 0; i < 64; i++) {
		for (unsigned j = 0; j < 64; j++) {
			// Green takes all six bits of i, red the low five, and blue runs against red, so a
			// swap of the two shows up. For i = 33: red 1, green 33, blue 30.
			unsigned c0 = (i & 31) << 11 | i << 5 | (31 - (i & 31));
			unsigned c1 = (j & 31) << 11 | j << 5 | (31 - (j & 31));
			unsigned r0 = i & 31, r1 = j & 31, b0 = 31 - r0, b1 = 31 - r1;
			for (int opaque : { 0, 1 }) {
				Block px = DecodeColor(c0, c1, kRamp, opaque);
				// Without the opaque flag the order of the raw 16-bit endpoints picks the palette;
				// equal endpoints fall on the three-colour side.
				bool four = opaque || c0 > c1;
				// Rows 2 and 3 start as zeros. In three-colour mode row 3 is left that way, which
				// is the expected transparent black.
				int want[4][4] = {
					{ Round(r0 * 255, 31), Round(i * 255, 63), Round(b0 * 255, 31), 255 },
					{ Round(r1 * 255, 31), Round(j * 255, 63), Round(b1 * 255, 31), 255 },
				};
				if (four) {
					// The thirds are rounded once from the raw endpoints, not from their 8-bit
					// forms, so the divisors are 3 * 31 = 93 and 3 * 63 = 189. Red 31 against 0
					// gives 62 * 255 / 93 = 170.
					int w2[4] = { Round((2 * r0 + r1) * 255, 93), Round((2 * i + j) * 255, 189),
						Round((2 * b0 + b1) * 255, 93), 255 };
					int w3[4] = { Round((2 * r1 + r0) * 255, 93), Round((2 * j + i) * 255, 189),
						Round((2 * b1 + b0) * 255, 93), 255 };
					std::memcpy(want[2], w2, sizeof(w2));
					std::memcpy(want[3], w3, sizeof(w3));
				} else {
					// The midpoint halves the sum, hence 2 * 31 = 62 and 2 * 63 = 126.
					int w2[4] = { Round((r0 + r1) * 255, 62), Round((i + j) * 255, 126),
						Round((b0 + b1) * 255, 62), 255 };
					std::memcpy(want[2], w2, sizeof(w2));
				}
				for (int p = 0; p < 4; p++)
					for (int ch = 0; ch < 4; ch++)
						ASSERT_EQ(px[p * 4 + ch], want[p][ch])
							<< "c0 " << c0 << " c1 " << c1 << " opaque " << opaque << " pixel " << p;
				// The BGRA form is held to the RGBA result just verified, with bytes 0 and 2
				// exchanged.
				Block bgra = DecodeColor(c0, c1, kRamp, opaque, true);
				for (int p = 0; p < 4; p++) {
					ASSERT_EQ(bgra[p * 4], px[p * 4 + 2]);
					ASSERT_EQ(bgra[p * 4 + 2], px[p * 4]);
				}
			}
		}
	}
}

TEST(RddsColorBlock, FixedCases) {
	// equal endpoints: three colours, index 3 transparent black, index 2 white
	Block px = DecodeColor(0xFFFF, 0xFFFF, kRamp, 0);
	const uint8_t white[4] = { 255, 255, 255, 255 }, clear[4] = { 0, 0, 0, 0 };
	EXPECT_EQ(std::memcmp(&px[8], white, 4), 0);
	EXPECT_EQ(std::memcmp(&px[12], clear, 4), 0);
	// Pure red is the larger endpoint, so even without the flag this is the four-colour palette:
	// two thirds of 255 is 170, one third 85.
	px = DecodeColor(0xF800, 0x0000, kRamp, 0);
	EXPECT_EQ(px[8], 170); EXPECT_EQ(px[9], 0); EXPECT_EQ(px[10], 0);
	EXPECT_EQ(px[12], 85); EXPECT_EQ(px[13], 0); EXPECT_EQ(px[14], 0);
	// inside BC2 and BC3 blocks the same colours are four-colour in either order
	uint8_t bc3[16] = { 255, 255, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, uint8_t(kRamp), 0, 0, 0 };
	Block out{};
	// Both alpha endpoints are 255 and the alpha indices are 0, so alpha is 255 and pixel 3 can
	// differ from white only through the colour palette.
	rdds_decode_block_bc3(bc3, out.data(), 16);
	EXPECT_EQ(std::memcmp(&out[8], white, 4), 0);
	EXPECT_EQ(std::memcmp(&out[12], white, 4), 0);
}

TEST(RddsAlphaBlock, EveryEndpointPair) {
	for (int x0 = 0; x0 < 256; x0++) {
		for (int x1 = 0; x1 < 256; x1++) {
			// pixel k takes index k & 7
			uint64_t bits = 0;
			// Packing runs from pixel 15 down so that pixel 0 ends in the lowest three bits; the
			// 48 bits then go out low byte first after the two endpoints.
			for (int k = 15; k >= 0; k--)
				bits = bits << 3 | uint64_t(k & 7);
			uint8_t b[8] = { uint8_t(x0), uint8_t(x1) };
			for (int k = 0; k < 6; k++)
				b[2 + k] = uint8_t(bits >> (8 * k));
			uint8_t out[32] = {};
			// Rows are 8 bytes apart and pixels 2 bytes apart, the spacing needed to write one
			// channel among others; the check below indexes the output the same way.
			rdds_bcdec__smooth_alpha_block(b, out, 8, 2);
			int want[8] = { x0, x1 };
			// A larger first endpoint selects six interpolated values. Otherwise, equality
			// included, there are four, and indices 6 and 7 become the constants 0 and 255.
			if (x0 > x1) {
				// Adding 3 before dividing by 7 rounds to nearest; an odd divisor never gives an
				// exact half. The same holds for adding 2 with 5.
				for (int i = 1; i <= 6; i++)
					want[i + 1] = ((7 - i) * x0 + i * x1 + 3) / 7;
			} else {
				for (int i = 1; i <= 4; i++)
					want[i + 1] = ((5 - i) * x0 + i * x1 + 2) / 5;
				want[6] = 0;
				want[7] = 255;
			}
			for (int k = 0; k < 16; k++)
				ASSERT_EQ(out[(k >> 2) * 8 + (k & 3) * 2], want[k & 7]) << x0 << " " << x1 << " " << k;
		}
	}
	// Literal palettes for 255 to 0 and for 0 to 255, independent of the formulas above: (6 * 255
	// + 3) / 7 = 219 and (255 + 2) / 5 = 51.
	const int a[8] = { 255, 0, 219, 182, 146, 109, 73, 36 }, b[8] = { 0, 255, 51, 102, 153, 204, 0, 255 };
	for (int k = 0; k < 8; k++) {
		// The three index bytes hold 0 to 7 in three bits each, low bits first, so pixel k of the
		// first two rows takes palette entry k.
		uint8_t blk[8] = { 255, 0, 0b10001000, 0b11000110, 0b11111010, 0, 0, 0 };
		uint8_t out[16];
		rdds_bcdec__smooth_alpha_block(blk, out, 4, 1);
		EXPECT_EQ(out[k], a[k]) << k;
		// Reversing the endpoints under unchanged indices moves the block to the palette with
		// constant 0 and 255.
		blk[0] = 0; blk[1] = 255;
		rdds_bcdec__smooth_alpha_block(blk, out, 4, 1);
		EXPECT_EQ(out[k], b[k]) << k;
	}
}

TEST(RddsDirect, TablesMatchTheColourBlock) {
	uint8_t block[16];
	for (unsigned i = 0; i < 64; i++) {
		for (unsigned j = 0; j < 64; j++) {
			// Red and green draw on different loop variables, so the pairs come in both orders, c0
			// above c1 and below it.
			unsigned c0 = (i & 31) << 11 | j << 5 | (i >> 1), c1 = (j & 31) << 11 | i << 5 | (j >> 1);
			// The unsigned multiplication wraps and scatters i over all 32 bits, giving the
			// sixteen pixels varied indices.
			uint32_t idx = (i * 2654435761u) ^ j;
			for (int k = 0; k < 8; k++)
				block[k] = uint8_t((i * 37 + j * 11) >> (k & 3)) ^ uint8_t(k * 29);
			uint8_t color[8] = { uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8),
				uint8_t(idx), uint8_t(idx >> 8), uint8_t(idx >> 16), uint8_t(idx >> 24) };
			std::memcpy(block + 8, color, 8);
			struct Pair { void (*direct)(const uint8_t *, uint8_t *, int); void (*plain)(const uint8_t *, uint8_t *, int); };
			const Pair pairs[] = {
				{ rdds_bcdec_bc2_direct, rdds_decode_block_bc2 },
				{ rdds_bcdec_bc2_direct_bgra, rdds_decode_block_bc2_bgra },
				{ rdds_bcdec_bc3_direct, rdds_decode_block_bc3 },
				{ rdds_bcdec_bc3_direct_bgra, rdds_decode_block_bc3_bgra },
			};
			for (const Pair &p : pairs) {
				// A row holds 16 bytes of pixels in a stride of 20. Both buffers start as zeros
				// and are compared whole, so a write into the gap by just one of the decoders
				// fails too.
				uint8_t a[4 * 20] = {}, b[4 * 20] = {};
				p.direct(block, a, 20);
				p.plain(block, b, 20);
				ASSERT_EQ(std::memcmp(a, b, sizeof(a)), 0) << i << " " << j;
			}
		}
	}
}

TEST(RddsBc7, NoModeAndSolidBlocks) {
	uint8_t zero[16] = {};
	Block out;
	// A non-zero fill proves that the decoder writes the zeros itself for a block with no mode bit
	// set.
	out.fill(0xAA);
	rdds_bcdec_bc7(zero, out.data(), 16);
	for (uint8_t v : out)
		EXPECT_EQ(v, 0);
	// mode 6, both endpoints R=0x40|p G=0x20|p B=0x10|p A=0x7F|p with p = 1: every
	// pixel (0x81, 0x41, 0x21, 0xFF)
	uint8_t m6[16] = {};
	BlockBits bits(m6);
	auto put = [&](unsigned v, int n) { bits.Put(v, n); };
	// BC7 gives its mode by the position of the lowest set bit: six zeros and then a one is mode
	// 6.
	put(1 << 6, 7);
	// Fields go channel by channel, both endpoints of a channel together, not endpoint by
	// endpoint.
	for (unsigned v : { 0x40u, 0x20u, 0x10u, 0x7Fu }) {
		put(v, 7);
		put(v, 7);
	}
	// One p bit per endpoint becomes the lowest bit of each of its channels: 0x40 << 1 | 1 = 0x81.
	// The index bits stay zero, and with equal endpoints they could not change the colour.
	put(1, 1);
	put(1, 1);
	rdds_bcdec_bc7(m6, out.data(), 16);
	for (int p = 0; p < 16; p++) {
		EXPECT_EQ(out[p * 4], 0x81);
		EXPECT_EQ(out[p * 4 + 1], 0x41);
		EXPECT_EQ(out[p * 4 + 2], 0x21);
		EXPECT_EQ(out[p * 4 + 3], 0xFF);
	}
}

TEST(RddsBc6h, ReservedModesAreZeroAndHalvesConvertExactly) {
	for (uint8_t mode : { 19, 23, 27, 31 }) {
		uint8_t b[16];
		// The filler leaves non-zero bits behind the mode, so a decoder that went on to read
		// endpoints would have something to show.
		std::memset(b, 0x5A, sizeof(b));
		b[0] = uint8_t((b[0] & 0xE0) | mode);
		float out[48];
		// Bytes of 0x7F form a huge finite float, so each 0.0 below must have been written.
		std::memset(out, 0x7F, sizeof(out));
		rdds_bcdec_bc6h_float(b, out, 0);
		for (float f : out)
			EXPECT_EQ(f, 0.0f) << int(mode);
	}
	// mode 11 (one region, 10-bit endpoints): endpoint 495 unquantises to half 1.0
	// and endpoint 0 to 0; pixel 1 takes endpoint 1 with index 15
	uint8_t b[16] = {};
	BlockBits bits(b);
	auto put = [&](unsigned v, int n) { bits.Put(v, n); };
	put(3, 5);
	// All three channels of endpoint 0 come first, then those of endpoint 1 in the order R, G, B.
	put(0, 10); put(0, 10); put(0, 10);
	put(495, 10); put(1023, 10); put(1, 10);
	// Pixel 0 is the anchor: its index has three stored bits, the top one being an implied zero.
	// Pixel 1 has all four, and 15 selects endpoint 1 outright.
	put(0, 3);
	put(15, 4);
	float out[48];
	rdds_bcdec_bc6h_float(b, out, 0);
	EXPECT_EQ(out[0], 0.0f);
	// Floats are three to a pixel, so pixel 1 starts at out[3]. 495 widens to 31712, and 31712 *
	// 31 >> 6 = 15360 = 0x3C00, half 1.0.
	EXPECT_EQ(out[3], 1.0f);
	// 0xFFFF unquantised is the largest finite half after scaling
	EXPECT_EQ(out[4], 65504.0f);
	// endpoint 1 of 10 bits: ((1 << 16) + 0x8000) >> 10 = 96, half 46 (subnormal)
	EXPECT_EQ(out[5], 46.0f / 1024.0f / 16384.0f);
}

}  // namespace
