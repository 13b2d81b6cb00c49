// CRC-32 and Adler-32 against zlib's on large, misaligned buffers.
#include <encodings/adler32.h>
#include <encodings/crc32.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// Both checksums must equal zlib's over a megabyte of repeatable pseudo-random bytes, from their
// usual start values and from arbitrary ones.
TEST(ChecksumsVsZlib, AgreeOnLargeBuffers)
{
	std::mt19937 rng(3);
	std::vector<uint8_t> data(1 << 20);
	for (auto &c : data)
		c = (uint8_t)rng();
	for (uint32_t off : {0u, 1u, 7u}) {
		const uint8_t *p = data.data() + off;
		// The length shrinks with the offset, so each run ends at the buffer's last byte.
		uint32_t n = (uint32_t)data.size() - off;
		EXPECT_EQ(encoding_crc32(0, p, n), (uint32_t)crc32(0, p, n)) << off;
		EXPECT_EQ(encoding_crc32(0x12345678u, p, n), (uint32_t)crc32(0x12345678u, p, n)) << off;
		EXPECT_EQ(encoding_adler32(1, p, n), (uint32_t)adler32(1, p, n)) << off;
		// The remainder is 6356: the low sum starts below Adler's modulus, the high sum at zero.
		EXPECT_EQ(encoding_adler32(0xDEAD0BEEu % 65521, p, n), (uint32_t)adler32(0xDEAD0BEEu % 65521, p, n));
	}
}

} // namespace
