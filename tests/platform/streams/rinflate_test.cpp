// The raw inflater on streams written block by block: the wrappers' headers and
// trailers, every kind of malformed stream, matches at the edge of the history,
// stops at block boundaries and resuming from them, and output limits.
#include <streams/rinflate.h>

#include <gtest/gtest.h>

#include "support/DeflateWriter.h"
#include "support/InflateDriver.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using deflate_writer::Bytes;
using deflate_writer::Lit;
using deflate_writer::Match;
using deflate_writer::Token;
using deflate_writer::Writer;

Bytes Str(const char *s)
{
	return Bytes(s, s + std::strlen(s));
}

std::vector<Token> Literals(const Bytes &b)
{
	std::vector<Token> t;
	for (uint8_t c : b)
		t.push_back(Lit(c));
	return t;
}

uint32_t Adler(const Bytes &b)
{
	uint32_t a = 1, s = 0;
	for (uint8_t c : b) {
		a = (a + c) % 65521;
		s = (s + a) % 65521;
	}
	return s << 16 | a;
}

uint32_t Crc(const Bytes &b)
{
	uint32_t c = 0xFFFFFFFF;
	for (uint8_t x : b) {
		c ^= x;
		for (int k = 0; k < 8; k++)
			c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
	}
	return ~c;
}

void Put32(Bytes &b, uint32_t v, bool big_endian)
{
	for (int i = 0; i < 4; i++)
		b.push_back((uint8_t)(v >> (big_endian ? 24 - 8 * i : 8 * i)));
}

Bytes ZlibWrap(const Bytes &raw, const Bytes &data, uint8_t cmf = 0x78, uint8_t flg = 0x9C)
{
	Bytes z = {cmf, flg};
	z.insert(z.end(), raw.begin(), raw.end());
	Put32(z, Adler(data), true);
	return z;
}

Bytes GzipWrap(const Bytes &raw, const Bytes &data, uint8_t flags = 0, const Bytes &extra_header = {})
{
	Bytes g = {0x1F, 0x8B, 8, flags, 1, 2, 3, 4, 0, 3};
	g.insert(g.end(), extra_header.begin(), extra_header.end());
	g.insert(g.end(), raw.begin(), raw.end());
	Put32(g, Crc(data), false);
	Put32(g, (uint32_t)data.size(), false);
	return g;
}

// "hello hello hello!" as literals and one overlapping match
const Bytes kHello = Str("hello hello hello!");
Bytes HelloRaw()
{
	Writer w;
	std::vector<Token> t = Literals(Str("hello "));
	t.push_back(Match(11, 6));
	t.push_back(Lit('!'));
	w.Fixed(true, t);
	return w.Finish();
}

TEST(Inflate, WrappersDecodeAndCheckTheirTrailers)
{
	const Bytes raw = HelloRaw();
	Bytes bad_adler = ZlibWrap(raw, kHello);
	bad_adler.back() ^= 1;
	Bytes bad_crc = GzipWrap(raw, kHello);
	bad_crc[bad_crc.size() - 8] ^= 1;
	Bytes bad_size = GzipWrap(raw, kHello);
	bad_size[bad_size.size() - 4] ^= 1;
	// FEXTRA with 3 bytes, FNAME, FCOMMENT and a header CRC that is not verified
	const Bytes gz_fields = {3, 0, 'x', 'y', 'z', 'n', 'a', 'm', 'e', 0, 'c', 0, 0xDE, 0xAD};

	struct Case {
		const char *name;
		Bytes stream;
		int bits, code;
		bool all_output = false; // everything decodes before the failure
	};
	const Case cases[] = {
		{"raw", raw, -15, 1},
		{"zlib", ZlibWrap(raw, kHello), 15, 1},
		{"zlib with a 64 KiB window field", ZlibWrap(raw, kHello, 0x88, 0x1C), 15, 1},
		{"zlib with a preset dictionary", ZlibWrap(raw, kHello, 0x78, 0xBB), 15, -2},
		{"zlib with method 7", ZlibWrap(raw, kHello, 0x77, 0x9D), 15, -2},
		{"zlib with a wrong header check", ZlibWrap(raw, kHello, 0x78, 0x9D), 15, -2},
		{"zlib with a wrong Adler-32", bad_adler, 15, -2, true},
		{"gzip", GzipWrap(raw, kHello), 31, 1},
		{"gzip with every header field", GzipWrap(raw, kHello, 2 | 4 | 8 | 16, gz_fields), 31, 1},
		{"gzip with a reserved flag", GzipWrap(raw, kHello, 0x20), 31, -2},
		{"gzip with method 7", [&] { Bytes g = GzipWrap(raw, kHello); g[2] = 7; return g; }(), 31, -2},
		{"gzip with a wrong CRC-32", bad_crc, 31, -2, true},
		{"gzip with a wrong length", bad_size, 31, -2, true},
		{"detected gzip", GzipWrap(raw, kHello), 47, 1},
		{"detected zlib", ZlibWrap(raw, kHello), 40, 1},
		{"gzip read as zlib", GzipWrap(raw, kHello), 15, -2},
	};
	for (const Case &c : cases) {
		for (size_t step : {c.stream.size(), (size_t)1}) {
			inflate_driver::Result r = inflate_driver::Run(c.stream, c.bits, step, step == 1 ? 1 : 1000);
			EXPECT_EQ(r.code, c.code) << c.name << " step " << step;
			// trailers are checked after all data has been produced
			if (c.code == 1 || c.all_output) {
				EXPECT_TRUE(r.out == kHello) << c.name << " step " << step;
			}
		}
	}
}

TEST(Inflate, MalformedBlocksAreRefused)
{
	auto dynamic = [](std::vector<uint8_t> lit, std::vector<uint8_t> dist, std::vector<Token> t,
					   std::vector<uint8_t> clen = {}, std::vector<std::pair<int, int>> runs = {}) {
		Writer w;
		w.Dynamic(true, t, lit, dist, clen, runs);
		return w.Finish();
	};
	std::vector<uint8_t> lit(257, 0), dist(1, 0);
	lit['a'] = 1, lit[256] = 1; // a complete code of two symbols
	std::vector<uint8_t> over = lit;
	over['b'] = 1; // three codes of one bit
	std::vector<uint8_t> with286(288, 0);
	with286['a'] = 1, with286[256] = 2, with286[286] = 2;
	std::vector<uint8_t> long_dist(30, 0);
	long_dist[0] = 1, long_dist[1] = 1;
	std::vector<uint8_t> lit3(258, 0), dist30(31, 0);
	lit3['a'] = 1, lit3[256] = 2, lit3[257] = 2; // 'a', end of block, length 3
	dist30[0] = 1, dist30[30] = 1;
	std::vector<uint8_t> clen_over(19, 0);
	clen_over[0] = clen_over[1] = clen_over[16] = 1;

	Bytes reserved = {0x07}; // BFINAL 1, BTYPE 3
	Bytes bad_nlen, empty_stored, fixed_dist30, too_far, exactly_far;
	{
		Writer w;
		w.Stored(true, Str("abc"), 1);
		bad_nlen = w.Finish();
	}
	{
		Writer w;
		w.Stored(false, Bytes{});
		w.Stored(true, Str("x"));
		empty_stored = w.Finish();
	}
	{
		Writer w;
		w.bits.Bits(3, 3); // final fixed block
		w.bits.Code(0x30 + 'a', 8);
		w.bits.Code(1, 7);     // length 3
		w.bits.Code(30, 5);    // distance symbol 30
		w.bits.Bits(0, 16);
		fixed_dist30 = w.Finish();
	}
	{
		Writer w;
		w.Fixed(true, {Lit('a'), Lit('b'), Match(3, 3)});
		too_far = w.Finish();
	}
	{
		Writer w;
		w.Fixed(true, {Lit('a'), Lit('b'), Match(3, 2)});
		exactly_far = w.Finish();
	}
	// 16 as the very first code length: nothing to repeat
	std::vector<uint8_t> clen16(19, 0);
	clen16[16] = 1, clen16[1] = 1;
	// a run of zeros running past HLIT + HDIST
	std::vector<uint8_t> clen18(19, 0);
	clen18[18] = 1, clen18[1] = 1;

	struct Case {
		const char *name;
		Bytes stream;
		int code;
		Bytes out;
	};
	const Case cases[] = {
		{"reserved block type", reserved, -2, {}},
		{"stored length without its complement", bad_nlen, -2, {}},
		{"empty stored block", empty_stored, 1, Str("x")},
		{"over-subscribed literal/length code", dynamic(over, dist, {Lit('a')}), -2, {}},
		{"over-subscribed code-length code", dynamic(lit, dist, {Lit('a')}, clen_over), -2, {}},
		{"empty distance code without matches", dynamic(lit, dist, {Lit('a'), Lit('a')}), 1, Str("aa")},
		{"a code for symbol 286 that is not used", dynamic(with286, long_dist, {Lit('a')}), 1, Str("a")},
		{"symbol 286 when met", dynamic(with286, long_dist, {Lit('a'), deflate_writer::Symbol(286)}), -2, Str("a")},
		{"repeat with no previous length", dynamic(lit, dist, {}, clen16, {{16, 0}}), -2, {}},
		{"zeros past the end of the lengths", dynamic(lit, dist, {}, clen18, {{18, 127}, {18, 127}, {18, 127}}), -2,
			{}},
		{"fixed distance symbol 30", fixed_dist30, -2, Str("a")},
		// a distance of 32769 is written with symbol 30
		{"dynamic distance symbol 30", dynamic(lit3, dist30, {Lit('a'), Lit('a'), Match(3, 32769)}), -2, Str("aa")},
		{"match one byte before all output", too_far, -2, Str("ab")},
		{"match reaching exactly the first byte", exactly_far, 1, Str("ababa")},
	};
	for (const Case &c : cases)
		for (size_t step : {c.stream.size(), (size_t)1}) {
			inflate_driver::Result r = inflate_driver::Run(c.stream, -15, step, step == 1 ? 1 : 1000);
			EXPECT_EQ(r.code, c.code) << c.name << " step " << step;
			EXPECT_TRUE(r.out == c.out) << c.name << " step " << step;
		}

}

TEST(Inflate, DictionaryIsHistoryBeforeTheOutput)
{
	Writer w;
	w.Fixed(true, {Match(4, 6), Lit('!')});
	Bytes s = w.Finish();
	for (uint32_t dict_len : {5u, 6u, 40000u}) {
		Bytes dict(dict_len, 'q');
		std::memcpy(dict.data() + dict_len - 5, "abcde", 5);
		rinflate_state *st = rinflate_new(-15);
		rinflate_set_dictionary(st, dict.data(), (uint32_t)dict.size());
		rinflate_set_in(st, s.data(), (uint32_t)s.size());
		uint8_t out[16];
		rinflate_set_out(st, out, sizeof(out));
		uint32_t made = 0;
		int code = rinflate_process(st, nullptr, &made);
		if (dict_len == 5) {
			EXPECT_EQ(code, -2) << "a distance of 6 past 5 bytes of history";
		} else {
			ASSERT_EQ(code, 1) << dict_len;
			EXPECT_EQ(std::string((char *)out, made), "qabc!") << dict_len;
		}
		rinflate_free(st);
	}
}

// A stream of three blocks, stored, fixed and dynamic, the last with a match that
// reaches back 30768 bytes; *data receives what it decodes to.
Bytes ThreeBlocks(Bytes *data)
{
	Bytes a(40000);
	for (size_t i = 0; i < a.size(); i++)
		a[i] = (uint8_t)(i * 7 + i / 100);
	*data = a;
	std::vector<Token> t1 = {Match(258, 10240), Match(100, 5000)};
	for (int i = 0; i < 200; i++)
		t1.push_back(Lit((uint8_t)i));
	std::vector<Token> t2 = {Match(258, 30768), Lit('z'), Match(30, 1)};
	Writer w;
	w.Stored(false, a);
	w.Fixed(false, t1);
	w.DynamicFlat(true, t2);
	for (const auto *ts : {&t1, &t2})
		for (const Token &t : *ts) {
			if (t.length == 0)
				data->push_back(t.literal);
			else
				for (uint32_t k = 0; k < t.length; k++)
					data->push_back((*data)[data->size() - t.distance]);
		}
	return w.Finish();
}

TEST(Inflate, StopsAtBlockBoundariesAndResumesFromThem)
{
	Bytes data;
	Bytes s = ThreeBlocks(&data);

	// a pass with stops: record each stop's bit position and the output before it
	struct Stop {
		int64_t bit;
		size_t out;
	};
	std::vector<Stop> stops;
	Bytes out(data.size() + 64);
	rinflate_state *st = rinflate_new(-15);
	rinflate_set_stop_at_block(st, 1);
	rinflate_set_in(st, s.data(), (uint32_t)s.size());
	rinflate_set_out(st, out.data(), (uint32_t)out.size());
	uint32_t made = 0, total = 0;
	int code;
	while ((code = rinflate_process(st, nullptr, &made)) == 2) {
		total += made;
		stops.push_back({rinflate_tell_bits(st), total});
	}
	total += made;
	ASSERT_EQ(code, 1);
	ASSERT_EQ(total, data.size());
	ASSERT_TRUE(Bytes(out.begin(), out.begin() + total) == data);
	ASSERT_EQ(stops.size(), 3u) << "before the first block and after the first and the second";
	EXPECT_EQ(stops[0].bit, 0);
	EXPECT_EQ(stops[0].out, 0u);

	// a reset state with stop-at-block kept stops again before the first block
	rinflate_reset(st, -15);
	rinflate_set_in(st, s.data(), (uint32_t)s.size());
	rinflate_set_out(st, out.data(), (uint32_t)out.size());
	EXPECT_EQ(rinflate_process(st, nullptr, nullptr), 2);
	rinflate_free(st);

	// resume from each stop in a fresh raw state, with the history as dictionary
	for (const Stop &p : stops) {
		size_t hist = std::min<size_t>(p.out, 32768);
		rinflate_state *r = rinflate_new(-15);
		rinflate_set_dictionary(r, data.data() + p.out - hist, (uint32_t)hist);
		rinflate_set_in(r, s.data() + p.bit / 8, (uint32_t)(s.size() - (size_t)p.bit / 8));
		rinflate_set_start_bit(r, (int)(p.bit % 8));
		Bytes rest(data.size() - p.out + 16);
		rinflate_set_out(r, rest.data(), (uint32_t)rest.size());
		uint32_t n = 0;
		EXPECT_EQ(rinflate_process(r, nullptr, &n), 1) << "resumed at bit " << p.bit;
		EXPECT_EQ(n, data.size() - p.out);
		EXPECT_TRUE(std::equal(data.begin() + (ptrdiff_t)p.out, data.end(), rest.begin())) << p.bit;
		rinflate_free(r);
	}
}

TEST(Inflate, StartBitSkipsTheBitsBeforeABlock)
{
	// five junk bits, then a fixed block holding "hi" from bit 5 on
	Writer w;
	w.bits.Bits(0x15, 5);
	w.Fixed(true, Literals(Str("hi")));
	Bytes s = w.Finish();
	rinflate_state *st = rinflate_new(-15);
	rinflate_set_start_bit(st, 13); // only the low 3 bits count: 5
	uint8_t out[8];
	rinflate_set_out(st, out, sizeof(out));
	rinflate_set_in(st, nullptr, 0);
	EXPECT_EQ(rinflate_process(st, nullptr, nullptr), 0) << "no input: the start bit stays pending";
	rinflate_set_in(st, s.data(), (uint32_t)s.size());
	uint32_t made = 0;
	EXPECT_EQ(rinflate_process(st, nullptr, &made), 1);
	EXPECT_EQ(std::string((char *)out, made), "hi");
	rinflate_free(st);
}

TEST(Inflate, TellBitsCountsFromTheCurrentBuffer)
{
	const Bytes s = HelloRaw();
	rinflate_state *st = rinflate_new(-15);
	uint8_t out[4];
	rinflate_set_out(st, out, sizeof(out));
	rinflate_set_in(st, s.data(), 3);
	uint32_t used = 0;
	EXPECT_EQ(rinflate_process(st, &used, nullptr), 0);
	EXPECT_EQ(used, 3u);
	int64_t held = 24 - rinflate_tell_bits(st);
	EXPECT_GT(held, 0);
	rinflate_set_in(st, s.data() + 3, (uint32_t)s.size() - 3);
	EXPECT_EQ(rinflate_tell_bits(st), -held);
	EXPECT_EQ(rinflate_tell_bits(nullptr), 0);
	rinflate_free(st);
}

TEST(Inflate, ExtendOutGrowsTheBufferInPlace)
{
	const Bytes s = HelloRaw();
	rinflate_state *st = rinflate_new(-15);
	uint8_t out[64];
	rinflate_set_in(st, s.data(), (uint32_t)s.size());
	rinflate_set_out(st, out, 4);
	uint32_t made = 0;
	EXPECT_EQ(rinflate_process(st, nullptr, &made), 0);
	EXPECT_EQ(made, 4u);
	rinflate_extend_out(st, 3); // below what is written: no change
	EXPECT_EQ(rinflate_process(st, nullptr, &made), 0);
	EXPECT_EQ(made, 0u);
	rinflate_extend_out(st, sizeof(out));
	EXPECT_EQ(rinflate_process(st, nullptr, &made), 1);
	EXPECT_EQ(std::string((char *)out, 4 + made), "hello hello hello!");
	// after the end nothing more is taken or given
	uint32_t used = 9;
	EXPECT_EQ(rinflate_process(st, &used, &made), 1);
	EXPECT_EQ(used, 0u);
	EXPECT_EQ(made, 0u);
	rinflate_free(st);
}

TEST(Inflate, OutputNeverPassesItsCapacity)
{
	// 1 MiB of one byte in 16 bytes of stream: every capacity stops at the limit, and
	// the bytes after it stay untouched, across the fast loop's 276-byte threshold
	Writer w;
	std::vector<Token> t = {Lit('z')};
	for (int i = 0; i < 4064; i++)
		t.push_back(Match(258, 1));
	w.Fixed(true, t);
	Bytes bomb = w.Finish();
	for (size_t cap : {0, 1, 15, 16, 273, 274, 275, 276, 277, 300, 4096, 65536}) {
		inflate_driver::Result r = inflate_driver::Run(bomb, -15, bomb.size(), cap, cap);
		EXPECT_EQ(r.code, 0) << cap;
		EXPECT_EQ(r.out.size(), cap);
		EXPECT_FALSE(r.overran) << cap;
	}
	// with pieces of output the limit is the caller's sum
	inflate_driver::Result r = inflate_driver::Run(bomb, -15, 3, 1000, 100000);
	EXPECT_EQ(r.code, 0);
	EXPECT_EQ(r.out.size(), 100000u);
	EXPECT_EQ(r.out, Bytes(100000, 'z'));
	EXPECT_FALSE(r.overran);
}

TEST(Inflate, LongCodesDecodeInBothPaths)
{
	// lengths 1 to 15 on a chain of symbols: the frequent ones short, a few literals
	// and the length and distance symbols with codes of 12 to 15 bits
	std::vector<uint8_t> lit(286, 0), dist(30, 0);
	const int chain[] = {'e', 't', 'a', 256, 'o', 'i', 'n', 's', 'h', 'r', 266, 'd', 'l', 270, 'u'};
	for (int i = 0; i < 15; i++)
		lit[chain[i]] = (uint8_t)(i + 1);
	lit['w'] = 15;
	for (int i = 0; i < 15; i++)
		dist[i] = (uint8_t)(i + 1);
	dist[15] = 15;
	std::vector<Token> t;
	Bytes data;
	for (int i = 0; i < 3000; i++) {
		uint8_t c = "etaoinshrdluw"[i % 13];
		t.push_back(Lit(c));
		data.push_back(c);
		if (i % 50 == 49 && i > 300) {
			// length 13 (symbol 266, 11 bits) at distance 20 (symbol 8, 9 bits), length
			// 23 (symbol 270, 14 bits) at distance 200 (symbol 15, 15 bits)
			uint32_t len = i % 100 == 49 ? 13 : 23, d = i % 100 == 49 ? 20 : 200;
			t.push_back(Match(len, d));
			for (uint32_t k = 0; k < len; k++)
				data.push_back(data[data.size() - d]);
		}
	}
	Writer w;
	w.Dynamic(true, t, lit, dist);
	Bytes s = w.Finish();
	for (size_t step : {s.size(), (size_t)1, (size_t)9}) {
		inflate_driver::Result r = inflate_driver::Run(s, -15, step, step == 1 ? 7 : 1 << 20);
		EXPECT_EQ(r.code, 1) << step;
		EXPECT_TRUE(r.out == data) << step;
		for (size_t i = 0; i < std::min(r.out.size(), data.size()); i++)
			if (r.out[i] != data[i]) {
				ADD_FAILURE() << "first difference at " << i << " of " << data.size() << "/" << r.out.size();
				break;
			}
	}
}

// Literals and overlapping matches (distances 1 to 20, lengths 3 to 258, every 50th
// match at far or beyond when the output is long enough) with the bytes they stand
// for; lengths keeps the match lengths to the ones a code has, when given.
struct Mixed {
	std::vector<Token> tokens;
	Bytes data;
	uint32_t far_matches = 0;
};

Mixed MixedTokens(const char *alphabet, uint32_t count, uint32_t far, const std::vector<uint32_t> &lengths = {})
{
	Mixed m;
	uint32_t x = 7, n = (uint32_t)std::strlen(alphabet);
	auto next = [&x] { return (x = x * 1103515245u + 12345u) >> 16; };
	auto lit = [&](uint8_t c) {
		m.tokens.push_back(Lit(c));
		m.data.push_back(c);
	};
	for (int i = 0; i < 20; i++)
		lit((uint8_t)alphabet[next() % n]);
	for (uint32_t i = 0; i < count; i++) {
		for (uint32_t k = next() % 5; k; k--)
			lit((uint8_t)alphabet[next() % n]);
		uint32_t dist = 1 + i % 20, len = i % 9 == 0 ? 258 : 3 + next() % (i % 2 ? 6 : 40);
		if (far && i % 50 == 49 && m.data.size() >= far + 2000) {
			dist = far + next() % 2000;
			m.far_matches++;
		}
		if (!lengths.empty())
			len = *(std::upper_bound(lengths.begin(), lengths.end(), len) - 1);
		m.tokens.push_back(Match(len, dist));
		for (uint32_t k = 0; k < len; k++)
			m.data.push_back(m.data[m.data.size() - dist]);
	}
	return m;
}

TEST(Inflate, FastLoopMatchesTheBytewisePathAtEveryEnd)
{
	// The whole buffers take the fast loop, one input byte at a time never does: with
	// the input cut short or the output capped at each point near the end, both give
	// the same code and bytes, a prefix of the data; so does the plain fast loop
	// where the processor has the bit-field extract one.
	// The long code: a 15-bit literal, 14- and 15-bit lengths with 5 extra bits and a
	// 2-bit distance code with 13 extra bits, so one symbol pair takes the most bits.
	std::vector<uint8_t> lit(286, 0), dist(30, 0);
	const int chain[] = {'a', 257, 'b', 258, 'c', 260, 'd', 266, 'e', 270, 'f', 256, 'g', 281, 'h'};
	for (int i = 0; i < 15; i++)
		lit[chain[i]] = (uint8_t)(i + 1);
	lit[282] = 15;
	const int dchain[] = {0, 28, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
	for (int i = 0; i < 15; i++)
		dist[dchain[i]] = (uint8_t)(i + 1);
	dist[29] = 15;

	struct Case {
		const char *name;
		Bytes stream;
		Bytes data;
	};
	std::vector<Case> cases;
	{
		Mixed m = MixedTokens("the quick brown fox", 700, 0);
		Writer w;
		w.Fixed(true, m.tokens);
		cases.push_back({"fixed codes", w.Finish(), m.data});
	}
	{
		Mixed m = MixedTokens("\x01\x80\xFF\x7Fzq", 700, 0);
		Writer w;
		w.DynamicFlat(true, m.tokens);
		cases.push_back({"flat dynamic codes", w.Finish(), m.data});
	}
	{
		// the lengths of symbols 257, 258, 260, 266, 270, 281 and 282
		Mixed m = MixedTokens("abcdefgh", 2500, 16385, {3, 4, 6, 13, 23, 131, 163});
		EXPECT_GT(m.far_matches, 10u);
		Writer w;
		w.Dynamic(true, m.tokens, lit, dist);
		cases.push_back({"long codes", w.Finish(), m.data});
	}

	{
		// every distance of 1 to 8 with lengths 3 to 40 and 258, each match after a
		// fresh period of literals: the overlapping copies of short periods
		Mixed m;
		for (uint32_t d = 1; d <= 8; d++)
			for (uint32_t len = 3; len <= 41; len++) {
				for (uint32_t k = 0; k < d; k++) {
					uint8_t c = (uint8_t)('a' + (d * 7 + len * 3 + k) % 26);
					m.tokens.push_back(Lit(c));
					m.data.push_back(c);
				}
				const uint32_t n = len == 41 ? 258 : len;
				m.tokens.push_back(Match(n, d));
				for (uint32_t k = 0; k < n; k++)
					m.data.push_back(m.data[m.data.size() - d]);
			}
		Writer w;
		w.DynamicFlat(true, m.tokens);
		cases.push_back({"short distances", w.Finish(), m.data});
	}

	for (const Case &c : cases) {
		inflate_driver::Result whole = inflate_driver::Run(c.stream, -15, c.stream.size(), 1 << 20);
		EXPECT_EQ(whole.code, 1) << c.name;
		EXPECT_TRUE(whole.out == c.data) << c.name;
		for (size_t cut = 1; cut <= 40; cut++) {
			Bytes part(c.stream.begin(), c.stream.end() - (ptrdiff_t)cut);
			inflate_driver::Result slow = inflate_driver::Run(part, -15, 1, 1 << 20);
			EXPECT_TRUE(std::equal(slow.out.begin(), slow.out.end(), c.data.begin())) << c.name << " cut " << cut;
			for (bool plain : {false, true}) {
				inflate_driver::Result fast = inflate_driver::Run(part, -15, part.size(), 1 << 20, SIZE_MAX, plain);
				EXPECT_EQ(fast.code, slow.code) << c.name << " cut " << cut << " plain " << plain;
				EXPECT_TRUE(fast.out == slow.out) << c.name << " cut " << cut << " plain " << plain;
			}
		}
		for (size_t cap = c.data.size() - 300; cap < c.data.size(); cap++)
			for (bool plain : {false, true}) {
				inflate_driver::Result r = inflate_driver::Run(c.stream, -15, c.stream.size(), cap, cap, plain);
				EXPECT_EQ(r.code, 0) << c.name << " cap " << cap << " plain " << plain;
				EXPECT_FALSE(r.overran) << c.name << " cap " << cap << " plain " << plain;
				EXPECT_TRUE(r.out.size() == cap && std::equal(r.out.begin(), r.out.end(), c.data.begin()))
					<< c.name << " cap " << cap << " plain " << plain;
			}
	}
}

TEST(Inflate, AnErrorStaysUntilReset)
{
	Bytes reserved = {0x07};
	rinflate_state *st = rinflate_new(-15);
	uint8_t out[32];
	rinflate_set_in(st, reserved.data(), 1);
	rinflate_set_out(st, out, sizeof(out));
	EXPECT_EQ(rinflate_process(st, nullptr, nullptr), -2);
	const Bytes s = HelloRaw();
	rinflate_set_in(st, s.data(), (uint32_t)s.size());
	EXPECT_EQ(rinflate_process(st, nullptr, nullptr), -2);
	rinflate_reset(st, -15);
	rinflate_set_in(st, s.data(), (uint32_t)s.size());
	rinflate_set_out(st, out, sizeof(out));
	uint32_t made = 0;
	EXPECT_EQ(rinflate_process(st, nullptr, &made), 1);
	EXPECT_EQ(made, kHello.size());
	rinflate_free(st);
	rinflate_free(nullptr);
	rinflate_reset(nullptr, -15);
}

} // namespace
