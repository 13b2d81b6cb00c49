/*
 * Checks the named colour constants, the packing of float colours into 32-bit integers and back,
 * and the colour lookup for text escapes. Packing puts x in the lowest byte and w in the highest,
 * and the unpacking tests rely on the same order.
 */
#include "kalib/Color.h"
#include "kalib/Str.h"

#include <limits>

#include <gtest/gtest.h>

namespace {

TEST(Color, NamedColours) {
	struct Case {
		// A reference, so the global constant itself is compared and named in the table without a
		// copy.
		const kaVec4 &color;
		kaVec3 rgb;
	};
	const Case cases[] = {
		{ colorBlack, { 0, 0, 0 } }, { colorWhite, { 1, 1, 1 } }, { colorRed, { 1, 0, 0 } },
		{ colorGreen, { 0, 1, 0 } }, { colorBlue, { 0, 0, 1 } }, { colorYellow, { 1, 1, 0 } },
		{ colorMagenta, { 1, 0, 1 } }, { colorCyan, { 0, 1, 1 } }, { colorOrange, { 1, 0.5f, 0 } },
		{ colorPurple, { 0.6f, 0, 0.6f } }, { colorPink, { 0.73f, 0.4f, 0.48f } },
		{ colorBrown, { 0.4f, 0.35f, 0.08f } }, { colorLtGrey, { 0.75f, 0.75f, 0.75f } },
		{ colorMdGrey, { 0.5f, 0.5f, 0.5f } }, { colorDkGrey, { 0.25f, 0.25f, 0.25f } },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(c.color.ToVec3(), c.rgb) << c.rgb.ToString();
		EXPECT_EQ(c.color.w, 1.0f);
	}
	EXPECT_EQ(colorMask[0], 255u);
	EXPECT_EQ(colorMask[1], 0u);
}

TEST(Color, Pack) {
	const float inf = std::numeric_limits<float>::infinity();
	struct Case {
		kaVec4 color;
		uint32_t packed;
	};
	// Each component is multiplied by 255, truncated and cut to its low byte: 0.5 gives 127.5 and
	// then 0x7F. Negative values become 0 instead of wrapping.
	const Case cases[] = {
		{ { 1, 0.5f, 0, 1 }, 0xFF007FFFu },
		// -0 gives 0, 2 gives 510 & 255 = 254, 1.5 gives 382 & 255 = 126: no clamping
		{ { -0.0f, 2, 1.5f, 0 }, 0x007EFE00u },
		{ { -0.5f, 0.999f, 0.002f, -7 }, 0x0000FE00u },
		// products beyond 32 bits saturate like the ARM conversion; NaN gives 0
		{ { 1e30f, inf, std::numeric_limits<float>::quiet_NaN(), -inf }, 0x0000FFFFu },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(PackColor(c.color), c.packed) << c.color.ToString(4);
		// The three-component form leaves the top byte 0, so the expected value is masked.
		EXPECT_EQ(PackColor(c.color.ToVec3()), c.packed & 0x00FFFFFFu) << c.color.ToString(4);
	}
}

TEST(Color, Unpack) {
	kaVec4 c;
	UnpackColor(0xFF00FF00u, c);
	EXPECT_EQ(c, kaVec4(0, 1, 0, 1));
	kaVec3 rgb(9, 9, 9);
	// The top byte 0xAB has no place in a three-component result and is ignored; 0x40 and 0x80
	// become 64 and 128 times 1/255.
	UnpackColor(0xAB8040FFu, rgb);
	EXPECT_EQ(rgb, kaVec3(1, 64 * 0.003921569f, 128 * 0.003921569f));
	// every byte survives a round trip
	for (uint32_t b = 0; b < 256; b++) {
		// Each of the four bytes runs through all 256 values in a different order; b = 1 gives
		// 0x0754FE01. Since packing truncates, a product slightly below b would come back as b -
		// 1.
		const uint32_t packed = b | ((255 - b) << 8) | ((b ^ 0x55) << 16) | ((b * 7 & 255) << 24);
		UnpackColor(packed, c);
		ASSERT_EQ(PackColor(c), packed) << b;
	}
}

}  // namespace

// A colour escape's second byte picks its colour by the low four bits.
TEST(Color, EscapeTable) {
	struct Case {
		char escape;
		kaVec4 colour;
	};
	// The index is the character code modulo 16: 'a' is 0x61 and picks entry 1, red, like '1'; '?'
	// is 0x3F and picks entry 15, black.
	const Case cases[] = {
		{'0', kaVec4(0, 0, 0, 1)}, {'1', kaVec4(1, 0, 0, 1)}, {'2', kaVec4(0, 1, 0, 1)},
		{'3', kaVec4(1, 1, 0, 1)}, {'4', kaVec4(0, 0, 1, 1)}, {'5', kaVec4(0, 1, 1, 1)},
		{'6', kaVec4(1, 0, 1, 1)}, {'7', kaVec4(1, 1, 1, 1)}, {'8', kaVec4(0.5f, 0.5f, 0.5f, 1)},
		{'9', kaVec4(0, 0, 0, 1)}, {'a', kaVec4(1, 0, 0, 1)}, {'?', kaVec4(0, 0, 0, 1)},
	};
	for (const Case &c : cases) {
		const kaVec4 &got = kaStr::ColorForIndex(c.escape);
		EXPECT_TRUE(got == c.colour) << c.escape;
	}
	// 19 & 15 is 3. Comparing addresses shows that the result refers to the table entry itself and
	// not to a copy.
	EXPECT_EQ(&kaStr::ColorForIndex(16 + 3), &g_color_table[3]);
}
