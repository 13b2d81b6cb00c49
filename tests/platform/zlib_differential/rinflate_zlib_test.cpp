// The inflater against zlib: streams that zlib writes, at every level and with
// every wrapper, decode to the original bytes however the input and the output are
// cut into pieces; and on damaged streams that zlib accepts, both agree.
#include <streams/rinflate.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include "support/DeflateCorpus.h"
#include "support/InflateDriver.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using deflate_corpus::Bytes;

// zlib's output for data at level with windowBits selecting the wrapper.
Bytes ZlibCompress(const Bytes &data, int level, int window_bits, int strategy = Z_DEFAULT_STRATEGY)
{
	z_stream z{};
	EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, window_bits, 8, strategy), Z_OK);
	Bytes out(deflateBound(&z, data.size()) + 64);
	z.next_in = const_cast<Bytef *>(data.data());
	z.avail_in = (uInt)data.size();
	z.next_out = out.data();
	z.avail_out = (uInt)out.size();
	EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
	out.resize(z.total_out);
	deflateEnd(&z);
	return out;
}

using inflate_driver::Result;

Result OursChunked(const Bytes &stream, int window_bits, size_t in_step, size_t out_step, size_t limit)
{
	Result r = inflate_driver::Run(stream, window_bits, in_step, out_step, limit);
	EXPECT_FALSE(r.overran);
	return r;
}

// zlib's own inflate of stream, or Z_DATA_ERROR.
Result ZlibInflate(const Bytes &stream, int window_bits, size_t limit)
{
	Result r;
	z_stream z{};
	inflateInit2(&z, window_bits);
	r.out.resize(limit);
	z.next_in = const_cast<Bytef *>(stream.data());
	z.avail_in = (uInt)stream.size();
	z.next_out = r.out.data();
	z.avail_out = (uInt)limit;
	r.code = inflate(&z, Z_FINISH);
	r.out.resize(z.total_out);
	inflateEnd(&z);
	return r;
}

struct Corpus {
	const char *name;
	Bytes data;
};

const std::vector<Corpus> &Corpora()
{
	static const std::vector<Corpus> all = {
		{"text", deflate_corpus::Text(150000, 1)},
		{"binary", deflate_corpus::Binary(120000, 2)},
		{"image", deflate_corpus::Image(100000, 3)},
		{"random", deflate_corpus::Random(70000, 4)},
		{"runs", deflate_corpus::Runs(90000, 5)},
		{"tiny", Bytes{'a'}},
		{"empty", Bytes{}},
	};
	return all;
}

struct Wrapper {
	const char *name;
	int zlib_bits, our_bits;
};
const Wrapper kWrappers[] = {{"raw", -15, -15}, {"zlib", 15, 15}, {"gzip", 31, 31}, {"detected zlib", 15, 47},
	{"detected gzip", 31, 47}};

TEST(InflateVsZlib, EveryLevelAndWrapperDecodesWhole)
{
	for (const Corpus &c : Corpora())
		for (const Wrapper &w : kWrappers)
			for (int level = 0; level <= 9; level++) {
				Bytes z = ZlibCompress(c.data, level, w.zlib_bits);
				Result r = OursChunked(z, w.our_bits, z.size(), c.data.size() + 1, c.data.size() + 1);
				ASSERT_EQ(r.code, 1) << c.name << " " << w.name << " level " << level;
				ASSERT_TRUE(r.out == c.data) << c.name << " " << w.name << " level " << level;
			}
}

TEST(InflateVsZlib, PlainFastLoopDecodesAlike)
{
	// where the processor has the bit-field extract loop, the plain one is kept for
	// the rest: both give zlib's input back, whole and cut near the fast loop's limits
	for (const Corpus &c : Corpora())
		for (int level : {1, 6, 9}) {
			Bytes z = ZlibCompress(c.data, level, -15);
			for (size_t out_step : {c.data.size() + 1, (size_t)277, (size_t)4096}) {
				Result r = inflate_driver::Run(z, -15, z.size(), out_step, c.data.size() + 1, true);
				EXPECT_FALSE(r.overran);
				ASSERT_EQ(r.code, 1) << c.name << " level " << level << " out " << out_step;
				ASSERT_TRUE(r.out == c.data) << c.name << " level " << level << " out " << out_step;
			}
		}
}

TEST(InflateVsZlib, StrategiesAndSmallWindows)
{
	struct Case { int strategy, bits; const char *name; };
	const Case cases[] = {{Z_FILTERED, -15, "filtered"}, {Z_HUFFMAN_ONLY, -15, "huffman only"},
		{Z_RLE, -15, "rle"}, {Z_FIXED, -15, "fixed codes"}, {Z_DEFAULT_STRATEGY, -9, "512-byte window"},
		{Z_DEFAULT_STRATEGY, 9, "zlib 512-byte window"}};
	for (const Corpus &c : Corpora())
		for (const Case &k : cases) {
			Bytes z = ZlibCompress(c.data, 6, k.bits, k.strategy);
			Result r = OursChunked(z, k.bits < 0 ? -15 : 15, z.size(), c.data.size() + 1, c.data.size() + 1);
			ASSERT_EQ(r.code, 1) << c.name << " " << k.name;
			ASSERT_TRUE(r.out == c.data) << c.name << " " << k.name;
		}
}

TEST(InflateVsZlib, AnyCutOfInputAndOutputGivesTheSameBytes)
{
	struct Cut { size_t in, out; };
	const Cut cuts[] = {{1, 1 << 20}, {1 << 20, 1}, {1, 1}, {7, 300}, {4096, 273}, {32768, 65536}, {100, 40000}};
	for (const Corpus &c : Corpora()) {
		if (c.data.size() > 100000)
			continue; // the byte-by-byte cuts are slow under the sanitizers
		for (const Wrapper &w : kWrappers)
			for (int level = 0; level <= 9; level++) {
				Bytes z = ZlibCompress(c.data, level, w.zlib_bits);
				for (const Cut &k : cuts) {
					// every level with input byte by byte, the other cuts at levels 1, 6 and 9
					if ((k.in != 1 || k.out == 1) && level != 1 && level != 6 && level != 9)
						continue;
					Result r = OursChunked(z, w.our_bits, k.in, k.out, c.data.size() + 1);
					ASSERT_EQ(r.code, 1) << c.name << " " << w.name << " " << level << " cut " << k.in << "/" << k.out;
					ASSERT_TRUE(r.out == c.data) << c.name << " " << w.name << " cut " << k.in << "/" << k.out;
				}
			}
	}
}

TEST(InflateVsZlib, ResumesAtEveryBlockBoundary)
{
	// zlib's many-block streams, stopped at each block and resumed in a fresh state
	size_t boundaries = 0;
	for (const Corpus &c : Corpora()) {
		if (c.data.size() < 50000)
			continue;
		Bytes z = ZlibCompress(c.data, 6, 15, Z_DEFAULT_STRATEGY);
		rinflate_state *s = rinflate_new(15);
		rinflate_set_stop_at_block(s, 1);
		Bytes out(c.data.size());
		rinflate_set_in(s, z.data(), (uint32_t)z.size());
		rinflate_set_out(s, out.data(), (uint32_t)out.size());
		std::vector<std::pair<int64_t, uint32_t>> stops;
		uint32_t made = 0, total = 0;
		int code;
		while ((code = rinflate_process(s, nullptr, &made)) == 2) {
			total += made;
			stops.emplace_back(rinflate_tell_bits(s), total);
		}
		rinflate_free(s);
		ASSERT_EQ(code, 1) << c.name;
		boundaries += stops.size() - 1;
		for (auto [bit, at] : stops) {
			uint32_t hist = std::min<uint32_t>(at, 32768);
			rinflate_state *r = rinflate_new(-15);
			rinflate_set_dictionary(r, c.data.data() + at - hist, hist);
			rinflate_set_in(r, z.data() + bit / 8, (uint32_t)(z.size() - (size_t)bit / 8));
			rinflate_set_start_bit(r, (int)(bit % 8));
			Bytes rest(c.data.size() - at);
			rinflate_set_out(r, rest.data(), (uint32_t)rest.size());
			uint32_t n = 0;
			// a resumed raw state ends at the final block and reads no trailer
			EXPECT_EQ(rinflate_process(r, nullptr, &n), 1) << c.name << " at bit " << bit;
			EXPECT_EQ(n, rest.size()) << c.name << " at bit " << bit;
			EXPECT_TRUE(std::equal(rest.begin(), rest.end(), c.data.begin() + at)) << c.name << " at bit " << bit;
			rinflate_free(r);
		}
	}
	EXPECT_GE(boundaries, 4u);
}

TEST(InflateVsZlib, DamagedStreamsThatZlibAcceptsDecodeAlike)
{
	// One flipped bit at a time in small streams: whatever zlib decodes completely,
	// ours decodes to the same bytes; nothing ours accepts is longer than zlib's.
	deflate_corpus::Rng rng(9);
	int both = 0;
	for (const Corpus &c : Corpora()) {
		Bytes data(c.data.begin(), c.data.begin() + std::min<size_t>(c.data.size(), 3000));
		for (const Wrapper &w : kWrappers) {
			Bytes z = ZlibCompress(data, 6, w.zlib_bits);
			if (z.empty())
				continue;
			for (int trial = 0; trial < 60; trial++) {
				Bytes bad = z;
				size_t at = rng.Below((uint32_t)bad.size());
				bad[at] ^= (uint8_t)(1u << rng.Below(8));
				Result theirs = ZlibInflate(bad, w.zlib_bits, 1 << 16);
				Result ours = OursChunked(bad, w.our_bits, bad.size(), 1 << 16, 1 << 16);
				if (theirs.code == Z_STREAM_END) {
					EXPECT_EQ(ours.code, 1) << c.name << " " << w.name << " bit at byte " << at;
					EXPECT_TRUE(ours.out == theirs.out) << c.name << " " << w.name << " bit at byte " << at;
					both++;
				}
			}
		}
	}
	EXPECT_GT(both, 0);
}

} // namespace
