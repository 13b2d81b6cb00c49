// The four running checksums against their published check values and bitwise
// reference definitions, over every way of splitting the input.
#include <encodings/adler32.h>
#include <encodings/crc32.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Sum = std::function<uint32_t(uint32_t, const uint8_t *, uint32_t)>;

Bytes RandomBytes(size_t n, uint32_t seed)
{
	// A fixed seed gives the same bytes on each run, so a failing length or split can be
	// reproduced.
	std::mt19937 rng(seed);
	Bytes b(n);
	for (auto &c : b)
		c = (uint8_t)rng();
	return b;
}

// Bitwise definitions, one bit at a time, as the oracles.
uint32_t RefCrc32(uint32_t crc, const uint8_t *p, size_t n)
{
	// The complement here and the one on return cancel between calls, so a returned value can be
	// passed back in to continue, and 0 is the start value.
	crc = ~crc;
	for (size_t i = 0; i < n; i++) {
		crc ^= p[i];
		for (int k = 0; k < 8; k++)
			crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
	}
	return ~crc;
}

uint32_t RefCrcMsb(uint32_t crc, const uint8_t *p, size_t n, uint32_t poly, int width)
{
	// The full-width mask is a separate case because shifting a 32-bit value by 32 is undefined.
	// For width 16, top is 0x8000 and mask is 0xFFFF. The width must be at least 8, since each
	// byte is shifted up by width - 8.
	uint32_t top = 1u << (width - 1), mask = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1;
	crc &= mask;
	for (size_t i = 0; i < n; i++) {
		crc ^= (uint32_t)p[i] << (width - 8);
		for (int k = 0; k < 8; k++)
			crc = (crc & top) ? ((crc << 1) ^ poly) & mask : (crc << 1) & mask;
	}
	return crc;
}

uint32_t RefAdler(uint32_t adler, const uint8_t *p, size_t n)
{
	uint32_t a = adler & 0xFFFF, b = adler >> 16;
	for (size_t i = 0; i < n; i++) {
		// Reducing after every byte keeps both sums below 65521, so no addition can overflow. From
		// 1, the byte 'a' (97) gives a = 98 and b = 98, which pack to 0x00620062.
		a = (a + p[i]) % 65521;
		b = (b + a) % 65521;
	}
	return a | b << 16;
}

// Pairs an implementation with its oracle under one signature. The start value also serves as a
// key: the Adler-32 block test picks its rows by start == 1.
struct Checksum {
	const char *name;
	uint32_t start;
	Sum ours;
	Sum reference;
};

const std::vector<Checksum> &All()
{
	// Built on the first call and kept, so the returned reference stays valid. The lambdas fix the
	// polynomial and width, or convert between the int of the CRC-16 function and the uint32_t of
	// Sum.
	static const std::vector<Checksum> all = {
		{"crc32", 0, encoding_crc32, RefCrc32},
		{"crc32 by the tables", 0, rd_probe_crc32_tables, RefCrc32},
		{"crc32_ogg", 0, encoding_crc32_ogg,
			[](uint32_t c, const uint8_t *p, uint32_t n) { return RefCrcMsb(c, p, n, 0x04C11DB7u, 32); }},
		{"crc16_ccitt", 0xFFFF,
			[](uint32_t c, const uint8_t *p, uint32_t n) { return (uint32_t)encoding_crc16_ccitt((int)c, p, n); },
			[](uint32_t c, const uint8_t *p, uint32_t n) { return RefCrcMsb(c, p, n, 0x1021, 16); }},
		{"adler32", 1, encoding_adler32, RefAdler},
		{"adler32 portable probe", 1, rd_probe_adler32, RefAdler},
		{"adler32 vector probe", 1, rd_probe_adler32_on, RefAdler},
	};
	return all;
}

TEST(Checksums, PublishedCheckValues)
{
	const uint8_t *check = (const uint8_t *)"123456789";
	struct Case { const char *name; uint32_t got, want; };
	const Case cases[] = {
		{"crc32", encoding_crc32(0, check, 9), 0xCBF43926u},
		{"crc32_ogg", encoding_crc32_ogg(0, check, 9), 0x89A1897Fu},
		{"crc16 from 0xFFFF", (uint32_t)encoding_crc16_ccitt(0xFFFF, check, 9), 0x29B1u},
		{"crc16 from 0", (uint32_t)encoding_crc16_ccitt(0, check, 9), 0x31C3u},
		{"adler32", encoding_adler32(1, check, 9), 0x091E01DEu},
		{"adler32 of one 'a'", encoding_adler32(1, "a", 1), 0x00620062u},
		{"adler32 of nothing", encoding_adler32(1, nullptr, 0), 1u},
		{"crc32 of nothing", encoding_crc32(0, nullptr, 0), 0u},
		{"crc32_ogg keeps a value over nothing", encoding_crc32_ogg(0x1234, nullptr, 0), 0x1234u},
	};
	for (const Case &c : cases)
		EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(Checksums, MatchTheBitwiseDefinitionAtEveryLength)
{
	// Lengths run from 0 to 300 inclusive, so the empty input is compared too. ASSERT stops at the
	// first mismatch, the shortest failing length of that checksum.
	Bytes data = RandomBytes(300, 1);
	for (const Checksum &c : All())
		for (uint32_t n = 0; n <= data.size(); n++)
			ASSERT_EQ(c.ours(c.start, data.data(), n), c.reference(c.start, data.data(), n))
				<< c.name << " length " << n;
}

TEST(Checksums, AnySplitGivesTheWholeResult)
{
	// 40 bytes cover splits inside an 8-byte slice and a 16-byte Adler-32 step.
	Bytes data = RandomBytes(40, 2);
	for (const Checksum &c : All()) {
		uint32_t whole = c.ours(c.start, data.data(), (uint32_t)data.size());
		// Two cut points with i <= j give three pieces, 861 combinations for 40 bytes. Pieces are
		// empty when i is 0, i equals j or j is 40, so a call over nothing must hand the running
		// value through unchanged.
		for (uint32_t i = 0; i <= data.size(); i++)
			for (uint32_t j = i; j <= data.size(); j++) {
				uint32_t v = c.ours(c.start, data.data(), i);
				v = c.ours(v, data.data() + i, j - i);
				v = c.ours(v, data.data() + j, (uint32_t)data.size() - j);
				ASSERT_EQ(v, whole) << c.name << " split at " << i << " and " << j;
			}
	}
}

// Long data at every alignment and tail: whole 64-byte folding steps, the
// 16-byte steps after them and the bytes after those.
TEST(Checksums, Crc32FoldingAgreesWithTheTables)
{
	if (!rd_probe_crc32_folding())
		GTEST_SKIP() << "no carry-less multiplication here: the tables are the only path";
	// The furthest read ends at 15 + 69000 = 69015, inside the 70000 bytes.
	Bytes data = RandomBytes(70000, 3);
	for (uint32_t offset = 0; offset < 16; offset++)
		for (uint32_t n : {64u, 65u, 79u, 80u, 127u, 128u, 143u, 191u, 1000u, 4096u, 65535u, 69000u}) {
			// Unsigned multiplication wraps, giving each offset its own running value; offset 0
			// starts from 0.
			const uint32_t start = offset * 0x9E3779B9u;
			ASSERT_EQ(encoding_crc32(start, data.data() + offset, n),
				rd_probe_crc32_tables(start, data.data() + offset, n))
				<< "offset " << offset << " length " << n;
		}
}

TEST(Checksums, AdlerReducesOnlyAfterFullBlocks)
{
	// All-0xFF data drives both sums fastest towards overflow; the block lengths
	// around 5552 and the misaligned starts reach every tail of a block.
	for (uint32_t n : {5551u, 5552u, 5553u, 11104u, 11105u, 100000u}) {
		// The spare bytes keep the reads at offsets 1 and 2 inside the vector.
		Bytes ff(n + 3, 0xFF);
		for (uint32_t off = 0; off < 3; off++)
			for (const Checksum &c : All()) {
				// The CRC rows start from 0 or 0xFFFF and are passed over, as RefAdler is the only
				// oracle used here.
				if (c.start != 1)
					continue;
				EXPECT_EQ(c.ours(1, ff.data() + off, n), RefAdler(1, ff.data() + off, n))
					<< c.name << " " << n << " bytes at offset " << off;
				// a running value with both sums at their largest
				EXPECT_EQ(c.ours(0xFFF0FFF0u, ff.data() + off, n), RefAdler(0xFFF0FFF0u, ff.data() + off, n))
					<< c.name << " " << n << " bytes from a large running value";
			}
	}
	EXPECT_EQ(rd_probe_adler32_widest(), 16);
}

TEST(Checksums, Crc16KeepsSixteenBits)
{
	Bytes data = RandomBytes(21, 4);
	// The first three starts all reduce to 0xFFFF and the last to 0. Length 0 matters because no
	// byte is processed, yet the result must still be cut to sixteen bits.
	for (int start : {0x1FFFF, -1, 0x7FFFFFFF, 0x10000})
		for (uint32_t n : {0u, 5u, 21u}) {
			int v = encoding_crc16_ccitt(start, data.data(), n);
			EXPECT_GE(v, 0);
			EXPECT_LT(v, 65536);
			EXPECT_EQ(v, encoding_crc16_ccitt(start & 0xFFFF, data.data(), n)) << start;
		}
}

} // namespace
