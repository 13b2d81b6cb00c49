// The encoder: its exact bytes where the format leaves no choice, and round trips
// through the inflater at every level, window size and wrapper, however the input
// and output are cut.
#include <streams/rdeflate.h>
#include <streams/rinflate.h>

#include <gtest/gtest.h>

#include "support/DeflateCorpus.h"
#include "support/DeflateDriver.h"
#include "support/DeflateStreams.h"
#include "support/InflateDriver.h"

#include <cstdint>
#include <vector>

namespace {

using deflate_corpus::Bytes;

Bytes Inflated(const Bytes &stream, int window_bits)
{
	inflate_driver::Result r = inflate_driver::Run(stream, window_bits, stream.size(), 1 << 24);
	EXPECT_EQ(r.code, 1);
	return r.out;
}

// The inflater's window selector for an encoder one.
int InflateBits(int bits)
{
	return bits < 0 ? -15 : bits < 16 ? 15 : 31;
}

TEST(Deflate, EmptyInputGivesOneFinalFixedBlock)
{
	struct Case {
		int bits;
		Bytes want;
	};
	const Case cases[] = {
		{-15, {0x03, 0x00}},
		{15, {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}},
		{9, {0x18, 0x95, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}},
		{31, {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 0xFF, 0x03, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}},
	};
	for (const Case &c : cases)
		EXPECT_EQ(deflate_driver::Run({}, 6, c.bits), c.want) << c.bits;
}

TEST(Deflate, RoundTripsAtEveryLevelWindowAndWrapper)
{
	const Bytes corpora[] = {deflate_corpus::Text(70000, 1), deflate_corpus::Binary(50000, 2),
		deflate_corpus::Random(20000, 3), deflate_corpus::Runs(40000, 4), Bytes(70000, 'x'), Bytes{'a'}};
	for (const Bytes &data : corpora)
		for (int level : {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10})
			for (int bits : {-15, -9, 8, 15, 31, 25, 47}) {
				Bytes z = deflate_driver::Run(data, level, bits);
				ASSERT_TRUE(Inflated(z, InflateBits(bits)) == data) << "level " << level << " bits " << bits;
			}
}

TEST(Deflate, CutsOfInputAndOutputAndFlushesRoundTrip)
{
	const Bytes data = deflate_corpus::Text(40000, 5);
	struct Cut {
		size_t in, out;
		bool flush;
	};
	const Cut cuts[] = {{1, 1 << 16, false}, {SIZE_MAX, 1, false}, {7, 3, false}, {1000, 100, true},
		{33000, 1 << 16, true}};
	for (int level : {0, 1, 6, 9})
		for (const Cut &c : cuts) {
			Bytes z = deflate_driver::Run(data, level, 31, c.in, c.out, c.flush);
			ASSERT_TRUE(Inflated(z, 31) == data) << level << " cut " << c.in << "/" << c.out;
		}
}

TEST(Deflate, StoredBlocksHoldAtMost16382Bytes)
{
	const Bytes data = deflate_corpus::Random(40000, 6);
	Bytes z = deflate_driver::Run(data, 0, -15);
	// walk the stored blocks: header byte, LEN, NLEN, bytes
	size_t at = 0, total = 0;
	int blocks = 0;
	for (;;) {
		ASSERT_LT(at + 5, z.size() + 1);
		uint8_t head = z[at];
		uint32_t len = z[at + 1] | z[at + 2] << 8;
		EXPECT_EQ((head >> 1) & 3, 0) << "stored";
		EXPECT_LE(len, 16382u);
		EXPECT_EQ(len ^ 0xFFFFu, (uint32_t)(z[at + 3] | z[at + 4] << 8));
		at += 5 + len;
		total += len;
		blocks++;
		if (head & 1)
			break;
	}
	EXPECT_EQ(at, z.size());
	EXPECT_EQ(total, data.size());
	EXPECT_EQ(blocks, 3);
}

TEST(Deflate, FlushEndsOnAByteBoundaryAndDecodesSoFar)
{
	const Bytes data = deflate_corpus::Text(5000, 7);
	rdeflate_state *s = rdeflate_new(6, -15);
	Bytes out(20000);
	rdeflate_set_in(s, data.data(), (uint32_t)data.size());
	rdeflate_set_out(s, out.data(), (uint32_t)out.size());
	uint32_t made = 0;
	EXPECT_EQ(rdeflate_process(s, nullptr, &made), 0);
	rdeflate_flush(s);
	uint32_t more = 0;
	EXPECT_EQ(rdeflate_process(s, nullptr, &more), 0);
	made += more;
	ASSERT_GE(made, 4u);
	EXPECT_EQ(Bytes(out.begin() + made - 4, out.begin() + made), (Bytes{0, 0, 0xFF, 0xFF}));
	inflate_driver::Result r = inflate_driver::Run(Bytes(out.begin(), out.begin() + made), -15, made, 1 << 16);
	EXPECT_EQ(r.code, 0) << "the stream goes on";
	EXPECT_TRUE(r.out == data) << "everything before the flush decodes";
	rdeflate_free(s);
}

TEST(Deflate, LongRunsUseTheLongestMatches)
{
	const Bytes data(70000, 0x41);
	Bytes z = deflate_driver::Run(data, 9, -15);
	EXPECT_LT(z.size(), 70000u / 258 * 2 + 64) << "about 13 bits per 258 bytes";
	EXPECT_TRUE(Inflated(z, -15) == data);
}

TEST(Deflate, GzipEndsWithCrcAndLength)
{
	const Bytes data = deflate_corpus::Binary(3000, 8);
	Bytes z = deflate_driver::Run(data, 6, 31);
	uint32_t crc = 0xFFFFFFFF;
	for (uint8_t b : data) {
		crc ^= b;
		for (int k = 0; k < 8; k++)
			crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
	}
	crc = ~crc;
	size_t n = z.size();
	EXPECT_EQ((uint32_t)(z[n - 8] | z[n - 7] << 8 | z[n - 6] << 16 | (uint32_t)z[n - 5] << 24), crc);
	EXPECT_EQ((uint32_t)(z[n - 4] | z[n - 3] << 8 | z[n - 2] << 16 | (uint32_t)z[n - 1] << 24), data.size());
}

TEST(Deflate, SmallWindowsLimitMatchDistances)
{
	// a 300-byte random unit repeated: only matches at distance 300 exist, which a
	// 256-byte window cannot use; a 512-byte window (bits 9) can
	Bytes unit = deflate_corpus::Random(300, 9), data;
	for (int i = 0; i < 40; i++)
		data.insert(data.end(), unit.begin(), unit.end());
	Bytes small = deflate_driver::Run(data, 9, -8), wide = deflate_driver::Run(data, 9, -9);
	EXPECT_GT(small.size(), data.size() * 9 / 10);
	EXPECT_LT(wide.size(), 600u);
	EXPECT_TRUE(Inflated(small, -15) == data);
	EXPECT_TRUE(Inflated(wide, -15) == data);
}

TEST(Deflate, MatchesReachTheWholeWindowAcrossSlides)
{
	// a random 32 KiB unit repeated: its only matches lie exactly one window back,
	// and the window slides three times on the way
	Bytes unit = deflate_corpus::Random(32768, 11), data;
	for (int i = 0; i < 5; i++)
		data.insert(data.end(), unit.begin(), unit.end());
	for (int level : {1, 6, 9}) {
		Bytes z = deflate_driver::Run(data, level, -15);
		EXPECT_LT(z.size(), unit.size() + 4096) << "level " << level;
		EXPECT_TRUE(Inflated(z, -15) == data) << "level " << level;
	}
}

TEST(Deflate, MatchHeldAtAFullBlockStaysInThatBlock)
{
	// Bytes without a repeated 3-byte sequence are all literals, one symbol per byte,
	// and cheapest stored. At byte 16381, the last symbol the block can gather, a
	// 4-byte match is found and held for lazy evaluation; at 16382 a 5-byte match
	// replaces it, so the block fills with a match still held. It must go into the
	// full block: the stored copy of that block holds byte 16382, and a coded next
	// block starting with the match would repeat it.
	deflate_corpus::Rng rng(11);
	Bytes data;
	std::vector<bool> seen(1 << 24);
	while (data.size() < 40000) {
		uint8_t c = (uint8_t)rng.Next();
		size_t n = data.size();
		if (n >= 2) {
			uint32_t gram = (uint32_t)data[n - 2] << 16 | (uint32_t)data[n - 1] << 8 | c;
			if (seen[gram])
				continue;
			seen[gram] = true;
		}
		data.push_back(c);
	}
	// the planted bytes may make a chance match elsewhere, so plant around 16381
	const Bytes clean = data;
	for (size_t p = 16371; p <= 16391; p++) {
		const size_t a = 1000, b = 5000;
		data = clean;
		for (size_t i = 1; i < 4; i++)
			data[b + i - 1] = data[a + i];
		data[b + 3] = data[p + 4];
		data[b + 4] = data[p + 5];
		for (size_t i = 0; i < 4; i++)
			data[p + i] = data[a + i];
		data[b - 1] = (uint8_t)(data[p] + 1);
		data[a + 4] = (uint8_t)(data[p + 4] + 1);
		// text after the match, so that the next block is coded, not stored
		const Bytes text = deflate_corpus::Text(data.size() - p - 8, 12);
		std::copy(text.begin(), text.end(), data.begin() + (ptrdiff_t)p + 8);
		for (int level : {4, 6, 9}) {
			Bytes z = deflate_driver::Run(data, level, -15);
			EXPECT_TRUE(Inflated(z, -15) == data) << "level " << level << " planted at " << p;
		}
	}
}

TEST(Deflate, FinishedStateKeepsReturningOne)
{
	rdeflate_state *s = rdeflate_new(1, -15);
	uint8_t out[16];
	rdeflate_set_in(s, "abc", 3);
	rdeflate_set_out(s, out, sizeof(out));
	rdeflate_finish(s);
	EXPECT_EQ(rdeflate_process(s, nullptr, nullptr), 1);
	uint32_t used = 7, made = 7;
	EXPECT_EQ(rdeflate_process(s, &used, &made), 1);
	EXPECT_EQ(used, 0u);
	EXPECT_EQ(made, 0u);
	rdeflate_free(s);
}

TEST(Deflate, StreamsStayTheSameBytes)
{
	for (const deflate_streams::Case &c : deflate_streams::Recorded())
		EXPECT_EQ(deflate_streams::Digest(c.data), c.digest) << c.name;
}

TEST(Deflate, PositionAtAPieceEndJoinsItsChainByTheBytesThatCameLater)
{
	const Bytes data = deflate_streams::PieceEndData();
	uint64_t h = 0xCBF29CE484222325ull;
	for (int level : {4, 6, 9}) {
		const Bytes stream = deflate_streams::PieceEndStream(data, level);
		EXPECT_TRUE(Inflated(stream, -15) == data) << "level " << level;
		h = deflate_streams::Fnv(h, stream);
	}
	EXPECT_EQ(h, deflate_streams::kPieceEndDigest);
}

// With a whole buffer the symbols go out eight bytes at a time; near the end of a
// buffer, a byte at a time. Every cut of the output gives the same stream.
TEST(Deflate, OutputCutsGiveTheSameStream)
{
	Bytes data = deflate_corpus::Text(30000, 51), bin = deflate_corpus::Binary(20000, 52);
	data.insert(data.end(), bin.begin(), bin.end());
	for (int level : {1, 6, 9}) {
		const Bytes whole = deflate_driver::Run(data, level, -15);
		for (size_t out_step : {1, 7, 8, 9, 15, 4097})
			EXPECT_TRUE(deflate_driver::Run(data, level, -15, SIZE_MAX, out_step) == whole)
				<< "level " << level << " output in pieces of " << out_step;
	}
}

} // namespace
