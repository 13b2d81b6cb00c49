// The encoder's streams inflate with zlib, byte for byte, at every level, window
// size and wrapper, also when the input arrives a byte at a time; zlib refuses any
// code that is not complete, so this also checks the length limiting.
#include <streams/rdeflate.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include "support/DeflateCorpus.h"
#include "support/DeflateDriver.h"

#include <cstdint>
#include <vector>

namespace {

using deflate_corpus::Bytes;

// zlib's inflate of a whole stream: the bytes, or an empty vector with *ok false.
Bytes ZlibInflate(const Bytes &stream, int window_bits, size_t limit, bool *ok)
{
	z_stream z{};
	inflateInit2(&z, window_bits);
	Bytes out(limit + 1);
	z.next_in = const_cast<Bytef *>(stream.data());
	z.avail_in = (uInt)stream.size();
	z.next_out = out.data();
	z.avail_out = (uInt)out.size();
	*ok = inflate(&z, Z_FINISH) == Z_STREAM_END && z.avail_in == 0;
	out.resize(z.total_out);
	inflateEnd(&z);
	return out;
}

void ExpectZlibDecodes(const Bytes &stream, int bits, const Bytes &data, const char *what, int level)
{
	bool ok = false;
	int zbits = bits < 0 ? -15 : bits < 16 ? 15 : 31;
	Bytes out = ZlibInflate(stream, zbits, data.size(), &ok);
	EXPECT_TRUE(ok) << what << " level " << level << " bits " << bits;
	EXPECT_TRUE(out == data) << what << " level " << level << " bits " << bits;
}

struct Corpus {
	const char *name;
	Bytes data;
};

TEST(DeflateVsZlib, ZlibInflatesEveryLevelWindowAndWrapper)
{
	const Corpus corpora[] = {{"text", deflate_corpus::Text(120000, 1)}, {"binary", deflate_corpus::Binary(90000, 2)},
		{"image", deflate_corpus::Image(90000, 3)}, {"random", deflate_corpus::Random(40000, 4)},
		{"runs", deflate_corpus::Runs(60000, 5)}, {"empty", {}}};
	for (const Corpus &c : corpora)
		for (int level = -1; level <= 9; level++)
			for (int bits : {-15, -10, 15, 9, 31, 24}) {
				Bytes z = deflate_driver::Run(c.data, level, bits);
				ExpectZlibDecodes(z, bits, c.data, c.name, level);
			}
}

TEST(DeflateVsZlib, InputByteByByteAndTinyOutput)
{
	const Bytes data = deflate_corpus::Text(30000, 6);
	for (int level : {0, 1, 4, 6, 9}) {
		ExpectZlibDecodes(deflate_driver::Run(data, level, 15, 1), 15, data, "byte by byte", level);
		ExpectZlibDecodes(deflate_driver::Run(data, level, 15, SIZE_MAX, 1), 15, data, "1-byte output", level);
		ExpectZlibDecodes(deflate_driver::Run(data, level, -15, 999, 77, true), -15, data, "flushed", level);
	}
}

TEST(DeflateVsZlib, LengthLimitingKeepsCodesComplete)
{
	// literals with Fibonacci frequencies over 30 byte values would want codes far
	// longer than 15 bits; all 256 values also occur once, and at level -1 every byte
	// is a literal, so the block is coded dynamically from these frequencies
	Bytes data;
	uint64_t a = 1, b = 1;
	for (int v = 0; v < 30 && data.size() < 2000000; v++) {
		data.insert(data.end(), (size_t)a, (uint8_t)v);
		uint64_t next = a + b;
		a = b;
		b = next;
	}
	for (int v = 0; v < 256; v++)
		data.push_back((uint8_t)v);
	deflate_corpus::Rng rng(7);
	for (size_t i = data.size() - 1; i > 0; i--)
		std::swap(data[i], data[rng.Below((uint32_t)i + 1)]);
	for (int level : {-1, 6}) {
		Bytes z = deflate_driver::Run(data, level, -15);
		ExpectZlibDecodes(z, -15, data, "fibonacci literals", level);
	}
	// one distance only: a single distance code of one bit
	Bytes unit = deflate_corpus::Random(40, 8), rep;
	for (int i = 0; i < 50; i++)
		rep.insert(rep.end(), unit.begin(), unit.end());
	ExpectZlibDecodes(deflate_driver::Run(rep, 6, -15), -15, rep, "one distance", 6);
}

} // namespace
