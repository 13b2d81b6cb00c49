// The encoder's streams are fixed: stored files and callers compare them, so a
// faster search or writer must pick the same matches and write the same bits. Each
// corpus's streams at every level, two window sizes and a cut, flushed input are
// digested and the digests recorded; the corpora reach the window's slide, the
// longest match, matches that end at the input's end, stored blocks and the
// smallest inputs. The encoder's tests and its builds with other tunings share them.
#pragma once

#include <gtest/gtest.h>

#include "support/DeflateCorpus.h"
#include "support/DeflateDriver.h"

#include <cstdint>
#include <vector>

namespace deflate_streams {

using deflate_corpus::Bytes;

inline uint64_t Fnv(uint64_t h, const Bytes &b)
{
	for (uint8_t c : b)
		h = (h ^ c) * 0x100000001B3ull;
	return h;
}

inline uint64_t Digest(const Bytes &data)
{
	uint64_t h = 0xCBF29CE484222325ull;
	for (int level = 0; level <= 9; level++)
		h = Fnv(h, deflate_driver::Run(data, level, -15));
	for (int level : {1, 4, 6, 9}) {
		h = Fnv(h, deflate_driver::Run(data, level, -9));
		h = Fnv(h, deflate_driver::Run(data, level, 15, 1000, 1 << 16, true));
	}
	return h;
}

struct Case {
	const char *name;
	Bytes data;
	uint64_t digest;
};

inline std::vector<Case> Recorded()
{
	Bytes wrap = deflate_corpus::Random(32768, 41), tail = deflate_corpus::Text(9000, 42);
	for (int i = 0; i < 3; i++)
		wrap.insert(wrap.end(), wrap.begin(), wrap.begin() + 32768);
	wrap.insert(wrap.end(), tail.begin(), tail.end());
	Bytes to_end = deflate_corpus::Text(5000, 43);
	to_end.insert(to_end.end(), to_end.begin() + 100, to_end.begin() + 700);
	Bytes mixed = deflate_corpus::Binary(60000, 44), img = deflate_corpus::Image(60000, 45);
	mixed.insert(mixed.end(), img.begin(), img.end());
	return {
		{"text", deflate_corpus::Text(200000, 31), 0x2300A0077AAB6FCEull},
		{"binary", deflate_corpus::Binary(150000, 32), 0x2FD4868295C3D66Full},
		{"image", deflate_corpus::Image(150000, 33), 0x5C6A3B768D7F4185ull},
		{"random", deflate_corpus::Random(50000, 34), 0xE68804C5F494AF77ull},
		{"runs", deflate_corpus::Runs(120000, 35), 0x09B99E6C8F89961Full},
		{"window wrap", wrap, 0xD5E2D4FF8C29FDCDull},
		{"match to the end", to_end, 0xF7631E670D732F02ull},
		{"binary then image", mixed, 0x15120D27B92B9D1Cull},
		{"one long run", Bytes(1000, 'x'), 0x3BEE45BD17696D8Eull},
		{"empty", {}, 0x36F24C5B2D0B3959ull},
		{"one byte", {'a'}, 0x2978BF58C61ED9CAull},
		{"three bytes", {'a', 'b', 'c'}, 0x8753FA9E3CBD555Full},
		{"four same bytes", {'z', 'z', 'z', 'z'}, 0x7EBD07C69C89AA51ull},
	};
}

// Random bytes make a literal of every position, so the block closes by its symbol
// count with its last position two bytes before the first piece of input ends; its
// output waits for room while the next piece comes, and that position's chain must
// come from the new bytes: the copy of the bytes there is then found from its start.
inline Bytes PieceEndData()
{
	Bytes data = deflate_corpus::Random(20000, 61);
	data.insert(data.end(), data.begin() + 16411, data.begin() + 16711);
	return data;
}

inline Bytes PieceEndStream(const Bytes &data, int level)
{
	return deflate_driver::Run(data, level, -15, 16413, 100);
}

const uint64_t kPieceEndDigest = 0x273C2083F6A66B4Dull; // levels 4, 6 and 9

// Every recorded stream, for a build of the encoder that must give the same bytes.
inline void ExpectRecordedStreams()
{
	for (const Case &c : Recorded())
		EXPECT_EQ(Digest(c.data), c.digest) << c.name;
	uint64_t h = 0xCBF29CE484222325ull;
	const Bytes data = PieceEndData();
	for (int level : {4, 6, 9})
		h = Fnv(h, PieceEndStream(data, level));
	EXPECT_EQ(h, kPieceEndDigest);
}

} // namespace deflate_streams
