// The Deflate64 decoder on streams written block by block: the 64 KiB window, the
// long lengths, streaming with its 1024-byte look-ahead, truncation and the
// malformed headers.
#include <streams/rinflate64.h>

#include <gtest/gtest.h>

#include "support/DeflateCorpus.h"
#include "support/DeflateWriter.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using deflate_writer::Bytes;
using deflate_writer::Lit;
using deflate_writer::Match;
using deflate_writer::Token;
using deflate_writer::Writer;

// Holds the code of the last call (1 at the end of the stream, 0 when the decoder stopped short of
// it, -2 when it refused the stream) and the output of all calls joined.
struct Result {
	int code = 0;
	Bytes out;
};

// Streams the data in: each call hands in what was not consumed plus up to in_step
// new bytes, marked final once everything is in, with out_step bytes of room.
Result Stream(const Bytes &s, size_t in_step, size_t out_step)
{
	Result r;
	rinflate64_state *st = rinflate64_new();
	size_t at = 0, given = 0;
	// Each call overwrites this buffer from its start, so a match reaching further back than
	// out_step bytes can only be served from history the decoder state keeps itself.
	Bytes piece(out_step);
	for (int calls = 0; calls < 10000000; calls++) {
		// Counting from what was already offered, not from what was consumed, lets the offer grow
		// while nothing is taken: with a step of 1 the decoder sees 1, 2, 3 bytes and so on until
		// it has its look-ahead.
		given = std::min(s.size(), std::max(given, at) + in_step);
		int final = given == s.size();
		uint32_t used = 0, made = 0;
		r.code = rinflate64_process(st, s.data() + at, (uint32_t)(given - at), final, &used, piece.data(),
			(uint32_t)piece.size(), &made);
		r.out.insert(r.out.end(), piece.begin(), piece.begin() + made);
		at += used;
		// A call without progress is normal before the final piece, since more input follows.
		// After it nothing new can arrive, so the loop must end there even if the code is still 0.
		if (r.code != 0 || (final && used == 0 && made == 0))
			break;
	}
	rinflate64_free(st);
	return r;
}

// Expands tokens into the expected bytes, with out as the history before them. A length of 0 marks
// a literal. A distance must lie between 1 and the bytes present, or the index wraps.
Bytes Apply(const std::vector<Token> &tokens, Bytes out = {})
{
	for (const Token &t : tokens) {
		if (t.length == 0)
			out.push_back(t.literal);
		else
			for (uint32_t k = 0; k < t.length; k++)
				out.push_back(out[out.size() - t.distance]);
	}
	return out;
}

TEST(Inflate64, LongestMatchAndFarthestDistance)
{
	// 65535 stored bytes and one more literal, then a match of 65538 bytes (symbol 285
	// with all 16 extra bits set) at distance 65536 (symbol 31 with all 14 set)
	Bytes head = deflate_corpus::Random(65535, 1);
	Writer w(true);
	w.Stored(false, head);
	// The literal brings the history to exactly 65536 bytes, so the farthest distance lands on the
	// first byte of head. The match is two bytes longer than its distance and ends by repeating
	// its own first two.
	std::vector<Token> t = {Lit(7), Match(65538, 65536), Match(1000, 1)};
	w.Fixed(true, t);
	Bytes s = w.Finish(), want = Apply(t, head);
	for (auto [in, out] : {std::pair<size_t, size_t>{SIZE_MAX, 1 << 20}, {1500, 1000}, {4096, 1}, {1, 70000}}) {
		Result r = Stream(s, in, out);
		EXPECT_EQ(r.code, 1) << in << "/" << out;
		EXPECT_TRUE(r.out == want) << in << "/" << out;
	}
	uint32_t made = 0;
	Bytes out(want.size());
	EXPECT_EQ(rinflate64_decode(out.data(), (uint32_t)out.size(), s.data(), (uint32_t)s.size(), &made), 1);
	EXPECT_EQ(made, want.size());
	EXPECT_EQ(rinflate64_decode(out.data(), (uint32_t)out.size() - 1, s.data(), (uint32_t)s.size(), &made), -2)
		<< "one byte too small";
	EXPECT_EQ(made, 0u);
}

TEST(Inflate64, Symbol285TakesSixteenExtraBits)
{
	// the bits of 'a', 285 with extra 997 and distance 1: 1000 more bytes, where the
	// same bits read as DEFLATE would mean a match of 258
	Writer w(true);
	// The low bit, 1, marks the final block and the next two bits hold type 1, fixed codes: 1 + (1
	// << 1) = 3.
	w.bits.Bits(3, 3);
	w.bits.Code(0x30 + 'a', 8);
	w.bits.Code(0xC5, 8); // 285 in the fixed code
	// The base length of 3 plus 997 gives 1000. All 16 bits must be written, or the distance code
	// would be read from the wrong place.
	w.bits.Bits(997, 16);
	w.bits.Code(0, 5); // distance 1
	w.bits.Code(0, 7); // end of block
	Bytes s = w.Finish();
	Bytes out(2000);
	uint32_t made = 0;
	EXPECT_EQ(rinflate64_decode(out.data(), (uint32_t)out.size(), s.data(), (uint32_t)s.size(), &made), 1);
	EXPECT_EQ(made, 1001u);
	EXPECT_TRUE(std::all_of(out.begin(), out.begin() + made, [](uint8_t c) { return c == 'a'; }));
}

TEST(Inflate64, CorporaRoundTripInEveryBlockKind)
{
	const Bytes corpora[] = {deflate_corpus::Text(200000, 2), deflate_corpus::Runs(150000, 3),
		deflate_corpus::Binary(100000, 4)};
	for (const Bytes &data : corpora) {
		std::vector<Token> t = deflate_writer::Tokenize(data, 65536, 65538);
		size_t half = t.size() / 2;
		// Matches in the second half can reach back into output of the first, so history has to
		// survive the change of block.
		std::vector<Token> a(t.begin(), t.begin() + (ptrdiff_t)half), b(t.begin() + (ptrdiff_t)half, t.end());
		Writer w(true);
		w.Fixed(false, a);
		w.DynamicFlat(false, b);
		w.Stored(true, Bytes(data.begin(), data.begin() + 100));
		Bytes s = w.Finish(), want = data;
		want.insert(want.end(), data.begin(), data.begin() + 100);
		for (auto [in, out] : {std::pair<size_t, size_t>{SIZE_MAX, 1 << 20}, {1, 1 << 20}, {3000, 7},
				 {100000, 65536}}) {
			Result r = Stream(s, in, out);
			EXPECT_EQ(r.code, 1) << in << "/" << out;
			EXPECT_TRUE(r.out == want) << in << "/" << out;
		}
	}
}

TEST(Inflate64, WaitsForLookAheadUnlessFinal)
{
	Writer w(true);
	w.Fixed(true, {Lit('o'), Lit('k')});
	Bytes s = w.Finish();
	rinflate64_state *st = rinflate64_new();
	uint8_t out[8];
	// Starting from 9 shows that the call itself writes the zeros.
	uint32_t used = 9, made = 9;
	EXPECT_EQ(rinflate64_process(st, s.data(), (uint32_t)s.size(), 0, &used, out, sizeof(out), &made), 0);
	EXPECT_EQ(used, 0u) << "nothing is taken at a block header with under 1024 bytes";
	EXPECT_EQ(made, 0u);
	EXPECT_EQ(rinflate64_process(st, s.data(), (uint32_t)s.size(), 1, &used, out, sizeof(out), &made), 1);
	EXPECT_EQ(std::string((char *)out, made), "ok");
	EXPECT_EQ(rinflate64_process(st, nullptr, 0, 1, &used, out, sizeof(out), &made), 1);
	EXPECT_EQ(used, 0u);
	EXPECT_EQ(made, 0u);
	rinflate64_free(st);
}

TEST(Inflate64, MalformedAndTruncatedStreamsAreRefused)
{
	auto fixed = [](std::vector<Token> t, bool final = true) {
		Writer w(true);
		w.Fixed(final, t);
		return w.Finish();
	};
	auto dynamic = [](std::vector<uint8_t> lit, std::vector<uint8_t> dist) {
		Writer w(true);
		w.Dynamic(true, {}, lit, dist);
		return w.Finish();
	};
	Bytes long_text = deflate_corpus::Text(5000, 5);
	Bytes whole = fixed(deflate_writer::Tokenize(long_text, 65536, 65538));
	Bytes cut(whole.begin(), whole.begin() + (ptrdiff_t)whole.size() / 2);
	std::vector<uint8_t> no_eob(257, 0), over(257, 0), ok(257, 0), wide(287, 0);
	// Two one-bit codes already form a complete code, so the absent end of block is the only
	// defect.
	no_eob['a'] = 1, no_eob['b'] = 1;
	over['a'] = 1, over['b'] = 1, over[256] = 2; // two one-bit codes leave no room for a third
	// Uses the same distance lengths as the refused cases, so its success pins their failure on
	// the literal/length code.
	ok['a'] = 1, ok[256] = 1;
	wide['a'] = 1, wide[256] = 1;
	Bytes bad_nlen;
	{
		Writer w(true);
		w.Stored(true, Bytes{1, 2, 3}, 4);
		bad_nlen = w.Finish();
	}
	struct Case {
		const char *name;
		Bytes stream;
		int code;
	};
	const Case cases[] = {
		{"whole", whole, 1},
		{"ends in the middle of a block", cut, -2},
		{"ends after a non-final block", fixed({Lit('a')}, false), -2},
		{"reserved block type", Bytes{0x07}, -2},
		{"stored length without its complement", bad_nlen, -2},
		{"end of block without a code", dynamic(no_eob, {0}), -2},
		{"over-subscribed code", dynamic(over, {0}), -2},
		{"287 literal/length codes", dynamic(wide, {0}), -2},
		{"a complete small code", dynamic(ok, {0}), 1},
		{"match before all output", fixed({Lit('a'), Match(3, 2)}), -2},
		{"empty input", Bytes{}, -2},
	};
	for (const Case &c : cases) {
		// Larger than any output here, the longest being 5000 bytes, because a buffer that is too
		// small also gives -2.
		Bytes out(1 << 16);
		uint32_t made = 0;
		EXPECT_EQ(rinflate64_decode(out.data(), (uint32_t)out.size(), c.stream.data(), (uint32_t)c.stream.size(), &made),
			c.code)
			<< c.name;
		EXPECT_EQ(Stream(c.stream, 1, 3).code, c.code) << c.name << " streamed";
	}
}

} // namespace
