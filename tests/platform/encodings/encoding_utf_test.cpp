// UTF conversions and UTF-8 walking, with the truncated sequences placed at the
// very end of heap blocks so that a read past the terminator is caught.
#include <encodings/utf.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using U32 = std::vector<uint32_t>;

// A NUL-terminated copy in a block of exactly its size.
std::unique_ptr<char[]> Exact(const std::string &s)
{
	std::unique_ptr<char[]> p(new char[s.size() + 1]);
	// Copying size() + 1 bytes takes the terminator along, and nothing in the block follows it.
	memcpy(p.get(), s.c_str(), s.size() + 1);
	return p;
}

U32 ToUtf32(const std::string &in, size_t capacity)
{
	// One extra element past the stated capacity holds a marker, so a write beyond the limit
	// shows. The input goes in with its length, and the returned count sets the size of the
	// result.
	U32 out(capacity + 1, 0xDEADu);
	size_t n = utf8_conv_utf32(out.data(), capacity, in.data(), in.size());
	EXPECT_EQ(0xDEADu, out[capacity]) << "written past the capacity";
	out.resize(n);
	return out;
}

TEST(Utf8ToUtf32, DecodesUntilItMustStop)
{
	struct Case { std::string in; size_t capacity; U32 want; };
	// Decoding stops at the first byte it cannot use and keeps what came before. The euro sign
	// shows the arithmetic: 0x2 << 12 | 0x02 << 6 | 0x2C is 0x20AC. "ab\x80" and "cd" are separate
	// literals because c and d are hex digits and would otherwise join the escape.
	const Case cases[] = {
		{"A\xC3\xA9\xE2\x82\xAC", 8, {0x41, 0xE9, 0x20AC}},
		{"A\xC3", 8, {0x41}},                       // cut after a lead byte
		{"abc", 2, {'a', 'b'}},
		{std::string("a\0b", 3), 8, {'a', 0, 'b'}}, // NUL is a character here
		{"\xF0\x9F\x98\x80", 4, {0x1F600}},
		{"\xC0\x80\xED\xA0\x80", 4, {0, 0xD800}},   // overlong and surrogate as decoded
		{"\xF8\x88\x80\x80\x80", 4, {0x200000}},    // five-byte form
		{"\xFC\x84\x80\x80\x80\x80", 4, {0x4000000}},
		{"ab\x80" "cd", 8, {'a', 'b'}},             // stray continuation byte
		{"a\xFE" "b", 8, {'a'}},
		{"\xF0\x9F\x98", 8, {}},
		{"abcdefghijklmnopqrst", 11, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k'}},
		{"abcdefgh\xC3\xA9" "ijklmnop", 20,
			{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0xE9, 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p'}},
		{"", 4, {}},
	};
	for (const Case &c : cases)
		EXPECT_EQ(c.want, ToUtf32(c.in, c.capacity)) << c.in;
	uint32_t out[1];
	// With no room the count is 0, although the input is valid.
	EXPECT_EQ(0u, utf8_conv_utf32(out, 0, "a", 1));
}

TEST(Utf16ToUtf8, EncodesPairsAndRefusesLoneSurrogates)
{
	// On a refusal, want holds the bytes produced before the bad unit: 'a' followed by a lone
	// surrogate fails with "a".
	struct Case { std::vector<uint16_t> in; bool ok; std::string want; };
	const Case cases[] = {
		{{0xD83D, 0xDE00}, true, "\xF0\x9F\x98\x80"},
		{{'a', 0x7FF, 0x800, 0xFFFF}, true, "a\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
		{{0xDE00}, false, ""},
		{{'a', 0xD83D}, false, "a"},        // final high surrogate
		{{'a', 0xD83D, 'b'}, false, "a"},
		{{0xD83D, 0xD83D, 0xDE00}, false, ""},
		{{}, true, ""},
	};
	for (const Case &c : cases)
	{
		// No case expects 99, so a count left unset is noticed.
		size_t needed = 99, written = 99;
		// A null output only measures. The measured size must equal the size written below, on
		// refusals as well, or a caller that allocates from it would get the wrong block.
		EXPECT_EQ(c.ok, utf16_conv_utf8(nullptr, &needed, c.in.data(), c.in.size()));
		// Three bytes per unit are enough: a single unit needs at most three, and a pair needs
		// four for its two units. The extra byte keeps the vector non-empty, so data() cannot be
		// null for empty input and turn the write into a measurement.
		std::vector<uint8_t> out(3 * c.in.size() + 1, 0xAA);
		EXPECT_EQ(c.ok, utf16_conv_utf8(out.data(), &written, c.in.data(), c.in.size()));
		EXPECT_EQ(c.want.size(), needed);
		ASSERT_EQ(c.want.size(), written);
		EXPECT_EQ(c.want, std::string(out.begin(), out.begin() + (long)written));
	}
}

// 'a', e-acute and the euro sign: characters of 1, 2 and 3 bytes.
const char kS[] = "a\xC3\xA9\xE2\x82\xAC";

TEST(Utf8Walking, CopySkipCountAndWalk)
{
	struct CopyCase { size_t size; size_t chars; std::string want; };
	// The size includes the terminator and a character is copied whole or not at all. With size 3
	// there is room for two bytes; 'a' takes one, the two-byte e-acute no longer fits, and the
	// result is "a".
	const CopyCase copies[] = {
		{4, 10, "a\xC3\xA9"}, {5, 10, "a\xC3\xA9"}, {7, 10, kS}, {1, 10, ""},
		{4, 1, "a"}, {3, 10, "a"}, {2, 10, "a"}, {100, 0, ""},
	};
	for (const CopyCase &c : copies)
	{
		char out[16];
		memset(out, 'x', sizeof(out));
		EXPECT_EQ(c.want.size(), utf8cpy(out, c.size, kS, c.chars)) << c.size << " " << c.chars;
		EXPECT_EQ(c.want, std::string(out)) << c.size << " " << c.chars;
		// The case with size 100 claims more than the 16 bytes of out, so its marker position does
		// not exist. It copies zero characters and stays in bounds.
		if (c.size < sizeof(out))
		{
			EXPECT_EQ('x', out[c.size]);
		}
	}
	char untouched = 'x';
	// With size 0 or a null source not even a terminator is written.
	EXPECT_EQ(0u, utf8cpy(&untouched, 0, kS, 3));
	EXPECT_EQ(0u, utf8cpy(&untouched, 1, nullptr, 3));
	EXPECT_EQ('x', untouched);

	EXPECT_EQ(3u, utf8len(kS));
	EXPECT_EQ(0u, utf8len(nullptr));
	EXPECT_EQ(kS + 3, utf8skip(kS, 2));
	EXPECT_EQ(kS, utf8skip(kS, 0));
	const char ab[] = "ab";
	// Skipping more characters than there are stops on the terminator.
	EXPECT_EQ(ab + 2, utf8skip(ab, 5));

	const char *cursor = kS;
	EXPECT_EQ(0x61u, utf8_walk(&cursor));
	EXPECT_EQ(0xE9u, utf8_walk(&cursor));
	EXPECT_EQ(0x20ACu, utf8_walk(&cursor));
	EXPECT_EQ(kS + 6, cursor);
	const char high[] = "\x81\xFD";
	cursor = high;
	EXPECT_EQ(1u, utf8_walk(&cursor)) << "a stray continuation byte gives its low bits";
	EXPECT_EQ(1u, utf8_walk(&cursor)) << "0xF8 and above decode alone";
	EXPECT_EQ(high + 2, cursor);
}

// Sequences cut short by the terminator: every walker stops on the NUL.
TEST(Utf8Walking, TruncatedSequencesStopAtTheTerminator)
{
	// partial is the value built from the bytes present before the terminator: E2 82 gives 0x2 <<
	// 6 | 0x02 = 0x82, and F0 9F 98 gives 0x1F << 6 | 0x18 = 0x7D8.
	struct Case { std::string s; uint32_t partial; };
	const Case cases[] = {
		{"\xC3", 0x03}, {"\xE2\x82", 0x82}, {"\xE2", 0x02}, {"\xF0\x9F\x98", 0x7D8},
		{"\xF0", 0x00}, {"\xF8\x88", 0}, {"\xFC", 0},
	};
	for (const Case &c : cases)
	{
		// The leading 'x' puts a whole character before the cut one, so the length is 2: a cut
		// sequence counts as one character. end points at the terminator.
		auto p = Exact("x" + c.s);
		const char *end = p.get() + c.s.size() + 1;
		EXPECT_EQ(end, utf8skip(p.get(), 10)) << c.s;
		EXPECT_EQ(2u, utf8len(p.get())) << c.s;
		char out[16];
		EXPECT_EQ(c.s.size() + 1, utf8cpy(out, sizeof(out), p.get(), 10)) << c.s;

		if ((uint8_t)c.s[0] >= 0xF8)
			continue; // these lead bytes decode alone
		const char *cursor = p.get() + 1;
		EXPECT_EQ(c.partial, utf8_walk(&cursor)) << c.s;
		EXPECT_EQ(end, cursor) << c.s;
	}
}

TEST(Utf16Strings, ConvertWithTruncation)
{
	const uint16_t in[] = {'a', 0xE9, 0x20AC, 0xD83D, 0xDE00, 0};
	char out[16];
	ASSERT_TRUE(utf16_to_char_string(in, out, sizeof(out)));
	EXPECT_STREQ("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", out);
	// Size 4 leaves three bytes before the terminator, exactly 'a' and e-acute. The euro sign is
	// dropped whole, and truncation still counts as success.
	ASSERT_TRUE(utf16_to_char_string(in, out, 4));
	EXPECT_STREQ("a\xC3\xA9", out);

	const uint16_t bad[] = {'a', 0xDE00, 0};
	// The earlier content shows that a refused conversion leaves the output alone, even though the
	// first unit was valid.
	strcpy(out, "keep");
	EXPECT_FALSE(utf16_to_char_string(bad, out, sizeof(out)));
	EXPECT_STREQ("keep", out);
}

TEST(WideStrings, AllocatingConversions)
{
	// Each element holds a full code point, despite the utf16 in the name: U+1F600 takes one
	// element, not a surrogate pair. The caller releases the result with free.
	uint32_t *wide = utf8_to_utf16_string_alloc("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
	ASSERT_NE(nullptr, wide);
	EXPECT_EQ((U32{0x61, 0xE9, 0x20AC, 0x1F600, 0}), U32(wide, wide + 5));
	char *back = utf16_to_utf8_string_alloc(wide);
	EXPECT_STREQ("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", back);
	free(back);
	free(wide);

	EXPECT_EQ(nullptr, utf8_to_utf16_string_alloc(nullptr));
	EXPECT_EQ(nullptr, utf8_to_utf16_string_alloc(""));
	// Refused are an empty string, a value above 0x10FFFF and any surrogate. Even a well-formed
	// pair is refused, since elements are code points and not UTF-16 units.
	const U32 refused[] = {{0}, {'a', 0x110000, 0}, {'a', 0xD800, 0}, {0xDC00, 0}, {0xD83D, 0xDE00, 0}};
	for (const U32 &r : refused)
		EXPECT_EQ(nullptr, utf16_to_utf8_string_alloc(r.data())) << r[0];
	EXPECT_EQ(nullptr, utf16_to_utf8_string_alloc(nullptr));
	const U32 max = {0x10FFFF, 0};
	back = utf16_to_utf8_string_alloc(max.data());
	EXPECT_STREQ("\xF4\x8F\xBF\xBF", back);
	free(back);
}

TEST(LocalStrings, AreCopies)
{
	char *copy = utf8_to_local_string_alloc("h\xC3\xA9");
	EXPECT_STREQ("h\xC3\xA9", copy);
	free(copy);
	copy = local_to_utf8_string_alloc("x");
	EXPECT_STREQ("x", copy);
	free(copy);
	EXPECT_EQ(nullptr, local_to_utf8_string_alloc(""));
	EXPECT_EQ(nullptr, utf8_to_local_string_alloc(nullptr));

	char out[4] = "old";
	// Empty input differs between the two forms: the allocating one returns null, while this one
	// succeeds and stores an empty string.
	EXPECT_TRUE(local_to_utf8_string("", out, sizeof(out)));
	EXPECT_STREQ("", out);
	EXPECT_TRUE(local_to_utf8_string("abcdef", out, sizeof(out)));
	EXPECT_STREQ("abc", out);
	// A zero size or null buffer fails, as there is no place for a terminator.
	EXPECT_FALSE(local_to_utf8_string("a", out, 0));
	EXPECT_FALSE(local_to_utf8_string("a", nullptr, 4));
}

} // namespace
