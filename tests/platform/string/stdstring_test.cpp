// String utilities: bounded appends, trimming, wrapping, tokens, decoding,
// numbers and extension lists.
#include <string/stdstring.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Owns the heap string it is given: copies the text, then frees the buffer, so expectations can
// compare by value. A null pointer becomes "(null)", which makes an unexpected null a readable
// mismatch.
std::string Take(char *heap)
{
	std::string s = heap ? heap : "(null)";
	free(heap);
	return s;
}

TEST(StringAppend, AdvancesOnlyWhenTheWholeSourceFits)
{
	char buf[8] = "";
	size_t pos = 0;
	EXPECT_EQ(0, strlcpy_append(buf, sizeof(buf), &pos, "abc"));
	EXPECT_EQ(3u, pos);
	EXPECT_EQ(0, strlcpy_append(buf, sizeof(buf), &pos, "defg"));
	EXPECT_EQ(7u, pos);
	EXPECT_EQ(-1, strlcpy_append(buf, sizeof(buf), &pos, "h"));
	EXPECT_EQ(7u, pos);
	EXPECT_STREQ("abcdefg", buf);

	// From 5 there is room for two characters and the terminator: "xyz" is cut to "xy", the call
	// reports -1, and pos still advances to 7, the end of what was stored.
	pos = 5;
	EXPECT_EQ(-1, strlcpy_append(buf, sizeof(buf), &pos, "xyz")) << "cut";
	EXPECT_EQ(7u, pos);
	EXPECT_STREQ("abcdexy", buf);
	// A position beyond the buffer is pulled back to size - 1, here 7, and is not used as a write
	// offset.
	pos = 20;
	EXPECT_EQ(-1, strlcpy_append(buf, sizeof(buf), &pos, "x"));
	EXPECT_EQ(7u, pos);
	pos = 2;
	EXPECT_EQ(-1, strlcpy_append(buf, 0, &pos, "x"));
	EXPECT_EQ(-1, strlcpy_append(buf, sizeof(buf), &pos, nullptr));
	EXPECT_EQ(-1, strlcpy_append(nullptr, sizeof(buf), &pos, "x"));
	EXPECT_EQ(2u, pos);
}

TEST(StringEdits, CaseAndTrimming)
{
	char s[] = "Hello, World! 123 \xC3\xA9";
	EXPECT_STREQ("HELLO, WORLD! 123 \xC3\xA9", string_to_upper(s));
	EXPECT_STREQ("hello, world! 123 \xC3\xA9", string_to_lower(s));
	char w[] = "hello big  world";
	EXPECT_STREQ("Hello Big  World", string_ucwords(w));
	EXPECT_EQ(nullptr, string_ucwords(nullptr));

	struct Case { const char *in, *left, *right, *both; };
	// Rows give the input and the expected left, right and two-sided trims. A vertical tab is
	// stripped at the front but kept at the end, so "\vabc" becomes "abc" while "abc\v" stays as
	// it is; input of whitespace alone becomes empty.
	const Case cases[] = {
		{" \t\v\fabc \t\r\n", "abc \t\r\n", " \t\v\fabc", "abc"},
		{"abc\v", "abc\v", "abc\v", "abc\v"},
		{"\vabc", "abc", "\vabc", "abc"},
		{"  \n ", "", "", ""},
		{"", "", "", ""},
		{"a b", "a b", "a b", "a b"},
	};
	for (const Case &c : cases)
	{
		std::string l = c.in, r = c.in, b = c.in;
		EXPECT_STREQ(c.left, string_trim_whitespace_left(&l[0])) << c.in;
		EXPECT_STREQ(c.right, string_trim_whitespace_right(&r[0])) << c.in;
		EXPECT_STREQ(c.both, string_trim_whitespace(&b[0])) << c.in;
	}
	EXPECT_EQ(nullptr, string_trim_whitespace(nullptr));
}

TEST(StringEdits, Characters)
{
	char s[] = "banana";
	EXPECT_EQ(3u, string_remove_all_chars(s, 'a'));
	EXPECT_STREQ("bnn", s);
	string_replace_all_chars(s, 'n', 'm');
	EXPECT_STREQ("bmm", s);
	char ws[] = "a b\tc\nd\re\vf";
	string_replace_whitespace_with_single_character(ws, '_');
	EXPECT_STREQ("a_b_c_d_e\vf", ws);
	char runs[] = "a  \t b\n\nc ";
	string_replace_multi_space_with_single_space(runs);
	EXPECT_STREQ("a b\nc ", runs);
	char out[32];
	EXPECT_EQ(4u, string_remove_all_whitespace(out, " a b\tc\v\n"));
	EXPECT_STREQ("abc\v", out);
	string_copy_only_ascii(out, "a\x01 b\x7f\xC3\xA9~");
	EXPECT_STREQ("a b~", out);
	EXPECT_EQ(3u, string_count_occurrences_single_character("a/b/c/", '/'));
	EXPECT_EQ(3, string_index_last_occurance("a/b/c", '/'));
	EXPECT_EQ(-1, string_index_last_occurance("abc", '/'));
	EXPECT_EQ(4, string_find_index_substring_string("hello world", "o w"));
	EXPECT_EQ(-1, string_find_index_substring_string("hello", "z"));
}

TEST(StringReplace, NonOverlappingOccurrences)
{
	struct Case { std::string in; size_t len; const char *pattern, *replacement, *want; };
	// Matching goes left to right and resumes after the matched text, so "aaa" with "aa" gives "b"
	// plus the leftover "a". The len column limits how much input is read: "abcabc" with 3 yields
	// "abX". A null pattern or replacement returns an unchanged copy.
	const Case cases[] = {
		{"aaa", 3, "aa", "b", "ba"},
		{"a.b.c", 5, ".", "::", "a::b::c"},
		{"a-b-c", 5, "-", "", "abc"},
		{"abc", 3, "x", "y", "abc"},
		{"abcabc", 3, "c", "X", "abX"},
		{"xx", 2, "xx", "long", "long"},
		{"abc", 3, nullptr, "y", "abc"},
		{"abc", 3, "b", nullptr, "abc"},
	};
	for (const Case &c : cases)
	{
		size_t plen = c.pattern ? strlen(c.pattern) : 0, rlen = c.replacement ? strlen(c.replacement) : 0;
		EXPECT_EQ(c.want, Take(string_replace_substring(c.in.c_str(), c.len, c.pattern, plen, c.replacement, rlen)))
			<< c.in << " " << (c.pattern ? c.pattern : "null");
	}
	EXPECT_EQ(nullptr, string_replace_substring(nullptr, 0, "a", 1, "b", 1));
}

TEST(StringTokenize, WalksToTheLastToken)
{
	char text[] = "a,b";
	// The cursor carries the state of the walk. Taking the last token sets it to null, and a call
	// with a null cursor value returns null, which is how a loop ends.
	char *cursor = text;
	EXPECT_EQ("a", Take(string_tokenize(&cursor, ",")));
	EXPECT_EQ("b", Take(string_tokenize(&cursor, ",")));
	EXPECT_EQ(nullptr, cursor);
	EXPECT_EQ(nullptr, string_tokenize(&cursor, ","));

	char multi[] = "a::b::";
	cursor = multi;
	std::vector<std::string> tokens;
	while (char *t = string_tokenize(&cursor, "::"))
		tokens.push_back(Take(t));
	EXPECT_EQ((std::vector<std::string>{"a", "b", ""}), tokens);
	cursor = multi;
	EXPECT_EQ(nullptr, string_tokenize(&cursor, ""));
	EXPECT_EQ(nullptr, string_tokenize(nullptr, ","));
}

TEST(StringNumbers, DecimalAndHexadecimal)
{
	struct Case { const char *text; unsigned dec, hex; };
	// One bad character makes the whole result 0 and not a partial value: "12a" is 0 in decimal
	// but 0x12A in hex, and "12g" is 0 in both. A sign or leading space is bad too.
	const Case cases[] = {
		{"123", 123, 0x123}, {"007", 7, 7}, {"", 0, 0}, {nullptr, 0, 0}, {"12a", 0, 0x12A}, {"-1", 0, 0},
		{"0xff", 0, 255}, {"FF", 0, 255}, {"0XaB", 0, 0xAB}, {"0x", 0, 0}, {"12g", 0, 0}, {" 1", 0, 0},
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(c.dec, string_to_unsigned(c.text)) << (c.text ? c.text : "null");
		EXPECT_EQ(c.hex, string_hex_to_unsigned(c.text)) << (c.text ? c.text : "null");
	}
}

TEST(StringPercentDecode, DecodesValidEscapesOnly)
{
	struct Case { const char *src; size_t size; int64_t result; const char *want; };
	// Incomplete or non-hex escapes stay as plain text, so "%41%4a%" decodes to "AJ%" with length
	// 3. If the output is too small, what fits is still written and terminated: "abcdef" into 3
	// bytes leaves "ab" and returns -1.
	const Case cases[] = {
		{"a%20b", 16, 3, "a b"}, {"a%2", 16, 3, "a%2"}, {"a%zz", 16, 4, "a%zz"}, {"%41%4a%", 16, 3, "AJ%"},
		{"abc", 4, 3, "abc"}, {"abcdef", 3, -1, "ab"}, {"%41bc", 2, -1, "A"}, {"", 1, 0, ""},
	};
	for (const Case &c : cases)
	{
		// The largest size in the table is 16, so the seventeenth byte serves as a guard. After
		// each call out[size] must still hold 'x', which exposes a write one past the stated size.
		char out[17];
		memset(out, 'x', sizeof(out));
		EXPECT_EQ(c.result, string_percent_decode(out, c.size, c.src)) << c.src << " " << c.size;
		EXPECT_STREQ(c.want, out) << c.src << " " << c.size;
		EXPECT_EQ('x', out[c.size]) << c.src;
	}
	char out[4];
	EXPECT_EQ(-1, string_percent_decode(out, 0, "a"));
	EXPECT_EQ(-1, string_percent_decode(nullptr, 4, "a"));
	EXPECT_EQ(-1, string_percent_decode(out, 4, nullptr));
}

TEST(StringExtensionLists, FindAppendMerge)
{
	const char list[] = "png|jpg|tga";
	for (const char *ext : {"png", "jpg", "tga"})
		EXPECT_TRUE(string_ext_list_find(list, 11, ext, strlen(ext))) << ext;
	// "g|t" does occur in the list as bytes, but spans a separator, so a plain substring search
	// would accept it. "jp" and "pngx" check that whole items are compared.
	for (const char *ext : {"jp", "pngx", "", "g|t"})
		EXPECT_FALSE(string_ext_list_find(list, 11, ext, strlen(ext))) << ext;
	EXPECT_FALSE(string_ext_list_find(list, 3, "jpg", 3)) << "only the first list_len bytes count";
	EXPECT_FALSE(string_ext_list_find(list, 0, "png", 3));

	char buf[16] = "png";
	int64_t len = 3;
	string_ext_list_append_dedup(buf, &len, sizeof(buf), "jpg", 3);
	EXPECT_STREQ("png|jpg", buf);
	EXPECT_EQ(7, len);
	string_ext_list_append_dedup(buf, &len, sizeof(buf), "png", 3);
	string_ext_list_append_dedup(buf, &len, sizeof(buf), "", 0);
	EXPECT_STREQ("png|jpg", buf);
	// The two extra bytes are the separator and the terminator. Sizes below the real 16 are passed
	// to test the exact limit; an item that does not fit is dropped whole.
	string_ext_list_append_dedup(buf, &len, 12, "tga", 3);
	EXPECT_STREQ("png|jpg|tga", buf) << "7 + 3 + 2 bytes fit in 12";
	string_ext_list_append_dedup(buf, &len, 15, "bmp", 3);
	EXPECT_STREQ("png|jpg|tga", buf) << "11 + 3 + 2 bytes do not fit in 15";

	char merged[32] = "";
	int64_t mlen = 0;
	string_ext_list_merge_dedup(merged, &mlen, sizeof(merged), "jpg||png|jpg|bmp");
	EXPECT_STREQ("jpg|png|bmp", merged);
	EXPECT_EQ(11, mlen);
	string_ext_list_merge_dedup(merged, &mlen, sizeof(merged), nullptr);
	string_ext_list_merge_dedup(merged, &mlen, sizeof(merged), "");
	EXPECT_STREQ("jpg|png|bmp", merged);
}

std::string Wrap(const std::string &src, int width, unsigned max_lines, size_t size = 64)
{
	std::vector<char> out(size + 1, 'x');
	size_t n = word_wrap(out.data(), size, src.c_str(), src.size(), width, 0, max_lines);
	EXPECT_EQ('x', out[size]) << src;
	return n ? std::string(out.data(), n) : "";
}

// Same guard byte as in Wrap, with the added rule that the returned length stays below size and
// matches the terminated text, so cut output is still a valid string.
std::string WrapWide(const std::string &src, int width, int glyph, unsigned max_lines, size_t size = 64)
{
	std::vector<char> out(size + 1, 'x');
	size_t n = word_wrap_wideglyph(out.data(), size, src.c_str(), src.size(), width, glyph, max_lines);
	EXPECT_EQ('x', out[size]) << src;
	EXPECT_LT(n, size) << src;
	EXPECT_EQ(n, strlen(out.data())) << src;
	return std::string(out.data(), n);
}

TEST(WordWrap, BreaksAtSpacesByCharacters)
{
	struct Case { std::string src; int width; unsigned max_lines; std::string want; };
	// Width counts characters, not bytes, so the two-byte letters take one column. The breaking
	// space turns into the newline; a word longer than the width stays whole; a newline in the
	// input restarts the count. With max_lines 2 the rest stays on the second line, and 0 sets no
	// limit.
	const Case cases[] = {
		{"hello world", 6, 2, "hello\nworld"},
		{"aa bb cc dd", 3, 2, "aa\nbb cc dd"},
		{"aa bb cc dd", 3, 0, "aa\nbb\ncc\ndd"},
		{"h\xC3\xA9llo w\xC3\xB6rld", 6, 0, "h\xC3\xA9llo\nw\xC3\xB6rld"},
		{"abcdefghij kl", 4, 0, "abcdefghij\nkl"},
		{"short", 10, 0, "short"},
		{"one\ntwo three", 5, 0, "one\ntwo\nthree"},
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(c.want, Wrap(c.src, c.width, c.max_lines)) << c.src;
		EXPECT_EQ(c.want, WrapWide(c.src, c.width, 100, c.max_lines)) << c.src;
	}
	// The 11 characters need 12 bytes with the terminator; word_wrap then gives nothing at all,
	// whereas word_wrap_wideglyph cuts the text.
	EXPECT_EQ("", Wrap("hello world", 6, 2, 11)) << "no room for the whole text";
}

TEST(WordWrap, WideGlyphs)
{
	// six CJK characters of 3 bytes, each two columns wide
	const std::string cjk = "\xE4\xB8\x80\xE4\xBA\x8C\xE4\xB8\x89\xE5\x9B\x9B\xE4\xBA\x94\xE5\x85\xAD";
	// At width 5 two glyphs take four columns and a third would need six, so a line holds two
	// glyphs, 6 bytes.
	EXPECT_EQ(cjk.substr(0, 6) + "\n" + cjk.substr(6, 6) + "\n" + cjk.substr(12), WrapWide(cjk, 5, 200, 0));
	EXPECT_EQ(cjk.substr(0, 6) + "\n" + cjk.substr(6), WrapWide(cjk, 5, 200, 2));
	// a wide glyph that fills the line starts the next one
	EXPECT_EQ("ab \n" + cjk.substr(0, 9), WrapWide("ab " + cjk.substr(0, 9), 4, 100, 0));
	// an ordinary character that fills it moves the last glyph after the last space down
	EXPECT_EQ("ab \n" + cjk.substr(0, 3) + "cd", WrapWide("ab " + cjk.substr(0, 3) + "cd", 5, 100, 0));
	// never past the buffer
	EXPECT_EQ("hello\nw", WrapWide("hello world", 6, 100, 2, 8));
	// Seven bytes are usable: two glyphs take 6, and the third is left out whole, not split inside
	// its 3 bytes.
	EXPECT_EQ(cjk.substr(0, 6), WrapWide(cjk, 5, 200, 0, 8));
	EXPECT_EQ("hel", WrapWide("hel", 6, 100, 0, 4));
	EXPECT_EQ("he", WrapWide("hello", 6, 100, 0, 3));
}

TEST(WordWrap, OffsetsFollowTheBreaks)
{
	const std::string src = "hello world", dst = "hello\nworld";
	struct Case { size_t src_len, want; };
	const Case cases[] = {{0, 0}, {3, 3}, {5, 5}, {6, 6}, {8, 8}, {11, 11}};
	for (const Case &c : cases)
		EXPECT_EQ(c.want, word_wrap_offset(src.c_str(), c.src_len, dst.c_str(), dst.size())) << c.src_len;
	// a break inserted where the text had none
	EXPECT_EQ(4u, word_wrap_offset("abc", 3, "abc\n", 4));
	EXPECT_EQ(2u, word_wrap_offset("abz", 3, "abc", 3)) << "the walk stops at a real difference";
}

} // namespace
