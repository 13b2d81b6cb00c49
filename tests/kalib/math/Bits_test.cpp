#include "kalib/math/Bits.h"

#include <gtest/gtest.h>

namespace {

// The builtin forms and the portable ones answer alike, so a compiler
// without the builtins gets the same results.
TEST(Bits, LowestSetBit) {
	struct Case {
		uint64_t v;
		int bit;
	};
	const Case cases[] = {
		{1, 0}, {2, 1}, {3, 0}, {0x80000000u, 31}, {0x100000000ull, 32}, {0x8000000000000000ull, 63},
		{~0ull, 0}, {0xFFFFFFFF00000000ull, 32}, {0x0001000000010000ull, 16}, {0xA000000000000000ull, 61},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(kaBits::LowestSetBit(c.v), c.bit) << std::hex << c.v;
		EXPECT_EQ(kaBits::LowestSetBitPortable(c.v), c.bit) << std::hex << c.v;
	}
	// every bit, with and without every bit above it set
	for (int bit = 0; bit < 64; bit++) {
		const uint64_t alone = uint64_t(1) << bit;
		const uint64_t withHigher = ~(alone - 1);
		EXPECT_EQ(kaBits::LowestSetBitPortable(alone), bit);
		EXPECT_EQ(kaBits::LowestSetBitPortable(withHigher), bit);
		EXPECT_EQ(kaBits::LowestSetBit(withHigher), bit);
	}
	static_assert(kaBits::LowestSetBitPortable(0x40) == 6, "usable in constant expressions");
}

TEST(Bits, BitWidth) {
	struct Case {
		uint32_t v;
		int width;
	};
	const Case cases[] = {
		{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {255, 8}, {256, 9}, {0x7FFFFFFFu, 31}, {0x80000000u, 32},
		{~0u, 32},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(kaBits::BitWidth(c.v), c.width) << std::hex << c.v;
		EXPECT_EQ(kaBits::BitWidthPortable(c.v), c.width) << std::hex << c.v;
	}
	// every highest bit, with and without every bit below it set
	for (int bit = 0; bit < 32; bit++) {
		const uint32_t alone = uint32_t(1) << bit;
		const uint32_t withLower = alone | (alone - 1);
		EXPECT_EQ(kaBits::BitWidthPortable(alone), bit + 1);
		EXPECT_EQ(kaBits::BitWidthPortable(withLower), bit + 1);
		EXPECT_EQ(kaBits::BitWidth(withLower), bit + 1);
	}
}

}  // namespace
