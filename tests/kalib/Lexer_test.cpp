/*
 * Checks kaLexer from single tokens up to whole files. The early tests pass a text and flags to a
 * helper that collects tokens until reading stops, then compare texts, types, subtypes, values and
 * line data; later ones drive a lexer by hand through its error modes, file loading, expectations,
 * number parsing and section readers. Format errors are raised as exceptions unless a flag turns
 * them into warnings or silences them, so the flags of a case decide whether its failure shows up
 * as a throw, a recorded warning or a false return. The last test folds the results for a large
 * body of text into one digest.
 */
#include "kalib/Lexer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kalib/MD5.h"
#include "support/Caught.h"
#include "support/ExactBuffer.h"
#include "support/TestServices.h"

namespace {

// Stops at the first false from ReadToken, which means either the end of the text or an error that
// the flags kept from being thrown; callers who care must tell them apart by the tokens or
// warnings. The tokens are used after the buffer and lexer are gone, so a token has to hold its
// own text.
std::vector<kaToken> Lex(const std::string &text, int flags = 0) {
	ExactBuffer buffer(text);
	kaLexer lexer(buffer.data(), buffer.length(), "test", flags);
	std::vector<kaToken> tokens;
	kaToken token;
	while (lexer.ReadToken(&token)) {
		tokens.push_back(token);
	}
	return tokens;
}

std::vector<std::string> Texts(const std::vector<kaToken> &tokens) {
	std::vector<std::string> out;
	for (const kaToken &t : tokens) {
		// Built from the length and not from the terminator, because an escape can put a zero byte
		// inside a token.
		out.push_back(std::string(t.c_str(), size_t(t.Length())));
	}
	return out;
}

using Strings = std::vector<std::string>;
using tavro_test::Caught;
using tavro_test::FailureText;

class LexerTest : public ServicesTest {};

// ---------------------------------------------------------------- tokens

TEST_F(LexerTest, NumbersTakeTheirSubtypeAndValues) {
	struct Case {
		const char *text;
		int flags;
		const char *tokenText;
		int subtype;  // without TT_VALUES_COMPUTED
		unsigned int intValue;
		double floatValue;
	};
	const Case cases[] = {
		{"0x1F", 0, "0x1F", 0x5, 31, 31},
		{"0XfF", 0, "0XfF", 0x5, 255, 255},
		{"0b101", 0, "0b101", 0x11, 5, 5},
		{"017", 0, "017", 0x9, 15, 15},
		{"0", 0, "0", 0x9, 0, 0},
		{"10UL", 0, "10", 0x63, 10, 10},
		{"7lu", 0, "7", 0x63, 7, 7},
		{"3ll", 0, "3", 0x23, 3, 3},
		{"1.5f", 0, "1.5", 0x182, 1, 1.5},
		{"1.5 ", 0, "1.5", 0x282, 1, 1.5},
		{"1.5L", 0, "1.5", 0x482, 1, 1.5},
		{"2e3", 0, "2e3", 0x282, 2000, 2000},
		{"5.e-1", 0, "5.e-1", 0x282, 0, 0.5},
		{".5", 0, ".5", 0x282, 0, 0.5},
		{"4294967296", 0, "4294967296", 0x3, 0, 0},  // wraps
		{"1e999999999", 0, "1e999999999", 0x282, 0xFFFFFFFFu, INFINITY},
		{"1e-999999999", 0, "1e-999999999", 0x282, 0, 0},
		{"-", 0, "-", -1, 0, 0},  // not a number: punctuation
		{"1.#INF ", LEXER_ALLOW_SPECIAL_FLOATS, "1.#INF", 0xA82, 0xFFFFFFFFu, INFINITY},
		{"10.1.1.1", LEXER_ALLOW_IP_ADDRESSES, "10.1.1.1", 0x4000, 1315852292u, 1315852292.0},
		{"127.0.0.1:28004", LEXER_ALLOW_IP_ADDRESSES, "127.0.0.1:28004", 0xC000, 127000000100ull % 4294967296ull,
			double(127000000100ull % 4294967296ull)},
		// an octet of four digits is taken as it stands
		{"1000.1.1.1", LEXER_ALLOW_IP_ADDRESSES, "1000.1.1.1", 0x4000, 1000100100100ull % 4294967296ull,
			double(1000100100100ull % 4294967296ull)},
	};
	for (const Case &c : cases) {
		std::vector<kaToken> tokens = Lex(c.text, c.flags);
		ASSERT_EQ(tokens.size(), 1u) << c.text;
		// The reference is not const because the value getters write into the token.
		kaToken &t = tokens[0];
		EXPECT_STREQ(t.c_str(), c.tokenText) << c.text;
		if (c.subtype < 0) {
			EXPECT_EQ(t.type, TT_PUNCTUATION) << c.text;
			EXPECT_EQ(t.GetFloatValue(), 0.0f) << c.text;
			continue;
		}
		EXPECT_EQ(t.type, TT_NUMBER) << c.text;
		// Has to come before the getters: the first of them works out the values and sets
		// TT_VALUES_COMPUTED in the subtype, which the last check of the loop then expects.
		EXPECT_EQ(t.subtype, c.subtype) << c.text;
		EXPECT_EQ(t.GetUnsignedIntValue(), c.intValue) << c.text;
		EXPECT_EQ(t.GetDoubleValue(), c.floatValue) << c.text;
		EXPECT_EQ(t.subtype, c.subtype | TT_VALUES_COMPUTED) << c.text;
	}
}

TEST_F(LexerTest, SpecialFloatsAreNaNsOrAnError) {
	struct Case {
		const char *text;
		int subtype;
		uint64_t bits;
	};
	const Case cases[] = {
		{"1.#IND", 0x1282, 0xFFF8000000000000ull},
		{"1.#QNAN", 0x2282, 0x7FF8000000000000ull},
		{"1.#SNAN7", 0x2282, 0x7FF8000000000000ull},
	};
	for (const Case &c : cases) {
		std::vector<kaToken> tokens = Lex(c.text, LEXER_ALLOW_SPECIAL_FLOATS);
		ASSERT_EQ(tokens.size(), 1u) << c.text;
		EXPECT_STREQ(tokens[0].c_str(), c.text);
		EXPECT_EQ(tokens[0].subtype, c.subtype) << c.text;
		double v = tokens[0].GetDoubleValue();
		// NaN compares unequal to itself, so the bit patterns are compared. They also tell the
		// sign apart: 1.#IND has the top bit set, the other two have not.
		uint64_t bits;
		memcpy(&bits, &v, sizeof(bits));
		EXPECT_EQ(bits, c.bits) << c.text;
		EXPECT_EQ(tokens[0].GetUnsignedIntValue(), 0u) << c.text;
	}
	EXPECT_EQ(Caught([&] { Lex("1.#INF"); }),
		FailureText(ERR_DROP, CAUSE_BAD_FORMAT, "file test, line 1: parsed 1.#INF"));
	// cut short by the end of the buffer
	EXPECT_EQ(Texts(Lex("1.#I", LEXER_ALLOW_SPECIAL_FLOATS)), Strings({"1.#I"}));
}

TEST_F(LexerTest, NumberBoundariesAndSuffixesSplitTokens) {
	struct Case {
		const char *text;
		int flags;
		Strings texts;
	};
	// "09" splits because the leading 0 starts an octal number and 9 is no octal digit. "1.5E3"
	// splits because just the small e opens an exponent. With LEXER_ALLOW_NUMBER_NAMES, letters
	// after the digits turn the whole run into one token.
	const Case cases[] = {
		{"09", 0, {"0", "9"}},
		{"1.5E3", 0, {"1.5", "E3"}},
		{"0x", 0, {"0x"}},
		{"1st", LEXER_ALLOW_NUMBER_NAMES, {"1st"}},
		{"1st", 0, {"1", "st"}},
		{"0x1fg", LEXER_ALLOW_NUMBER_NAMES, {"0x1fg"}},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(Texts(Lex(c.text, c.flags)), c.texts) << c.text;
	}
	std::vector<kaToken> name = Lex("1st", LEXER_ALLOW_NUMBER_NAMES);
	EXPECT_EQ(name[0].type, TT_NAME);
	// The subtype of a name is its length, here three characters.
	EXPECT_EQ(name[0].subtype, 3);
}

TEST_F(LexerTest, DotsInNumbersNeedTheAddressFlag) {
	EXPECT_EQ(Caught([&] { Lex("127.0.0.1"); }),
		FailureText(ERR_DROP, CAUSE_BAD_FORMAT, "file test, line 1: more than one dot in number"));
	// The flag permits several dots but then insists on exactly three; this text has two.
	EXPECT_EQ(Caught([&] { Lex("1.2.3", LEXER_ALLOW_IP_ADDRESSES); }),
		FailureText(ERR_DROP, CAUSE_BAD_FORMAT, "file test, line 1: ip address should have three dots"));
}

TEST_F(LexerTest, PunctuationTakesTheLongestMatch) {
	struct Case {
		const char *text;
		std::vector<int> ids;
	};
	// No entry covers ">>>=", so the lexer takes the longest piece that is listed, ">>", and
	// starts again at ">=". In the same way ".." is too short for "..." and falls apart into two
	// dots.
	const Case cases[] = {
		{">>=", {PUNC_RSHIFT_ASSIGN}},
		{">>", {PUNC_RSHIFT}},
		{">=", {PUNC_LOGIC_GEQ}},
		{"...", {PUNC_PARMS}},
		{"..", {PUNC_DOT, PUNC_DOT}},
		{">>>=", {PUNC_RSHIFT, PUNC_LOGIC_GEQ}},
		{"\\#$", {PUNC_BACKSLASH, PUNC_PRECOMP, PUNC_DOLLAR}},
		{"##", {PUNC_MERGE}},
		{"->*", {PUNC_POINTER, PUNC_MUL}},
		{"{}[]()", {46, 47, 48, 49, 44, 45}},
	};
	for (const Case &c : cases) {
		std::vector<kaToken> tokens = Lex(c.text);
		std::vector<int> ids;
		for (const kaToken &t : tokens) {
			EXPECT_EQ(t.type, TT_PUNCTUATION) << c.text;
			ids.push_back(t.subtype);
		}
		EXPECT_EQ(ids, c.ids) << c.text;
	}
	kaLexer lexer;
	EXPECT_STREQ(lexer.GetPunctuationFromId(1), ">>=");
	EXPECT_STREQ(lexer.GetPunctuationFromId(52), "$");
	// Ids run from 1 to 52 in the default table. An id beyond it yields a placeholder text, and a
	// text that is not listed yields id 0, which is why 0 can't serve as an id.
	EXPECT_STREQ(lexer.GetPunctuationFromId(53), "unknown punctuation");
	EXPECT_EQ(lexer.GetPunctuationId("::"), PUNC_SCOPE);
	EXPECT_EQ(lexer.GetPunctuationId(":::"), 0);

	EXPECT_EQ(Caught([&] { Lex("a @"); }),
		FailureText(ERR_DROP, CAUSE_BAD_FORMAT, "file test, line 1: unknown punctuation @"));
}

TEST_F(LexerTest, ACustomPunctuationTableSurvivesAReload) {
	// Listed shortest first on purpose for the longest match: "==>=>=" must still split into
	// "==>", "=>" and "=", giving 3, 2, 1. The entry with a null text ends the table.
	static const punctuation_t table[] = {{"=", 1}, {"=>", 2}, {"==>", 3}, {nullptr, 0}};
	const std::string text = "==>=>= +";
	kaLexer lexer(LEXER_NO_ERRORS);
	lexer.SetPunctuations(table);
	for (int pass = 0; pass < 2; pass++) {
		lexer.LoadMemory(text.data(), int(text.size()), "custom");
		std::vector<int> ids;
		kaToken token;
		while (lexer.ReadToken(&token)) {
			ids.push_back(token.subtype);
		}
		EXPECT_EQ(ids, std::vector<int>({3, 2, 1}));  // "+" is not in the table
		EXPECT_TRUE(lexer.HadError());
		// The script has to be freed before the next pass, as loading over a loaded one is an
		// error. The custom table stays in place, which the second pass depends on.
		lexer.FreeSource();
	}
	EXPECT_STREQ(lexer.GetPunctuationFromId(2), "=>");
}

TEST_F(LexerTest, NamesStopWhereTheFlagsSay) {
	struct Case {
		const char *text;
		int flags;
		Strings texts;
	};
	// Path names run on through slash, backslash, colon and dot, and may begin with a dot. Under
	// LEXER_ONLY_STRINGS a minus continues a token but a plus ends it, though a plus may begin
	// one: "a+b" gives "a" and "+b". Quotes still group text with blanks and are removed.
	const Case cases[] = {
		{"a_1 b2", 0, {"a_1", "b2"}},
		{"textures/base/wall.tga", 0, {"textures", "/", "base", "/", "wall", ".", "tga"}},
		{"textures/base/wall.tga", LEXER_ALLOW_PATH_NAMES, {"textures/base/wall.tga"}},
		{"./a\\b:c .x", LEXER_ALLOW_PATH_NAMES, {"./a\\b:c", ".x"}},
		{"a+b", LEXER_ONLY_STRINGS, {"a", "+b"}},
		{"-5 x-y 'q' \"r s\"", LEXER_ONLY_STRINGS, {"-5", "x-y", "q", "r s"}},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(Texts(Lex(c.text, c.flags)), c.texts) << c.text;
	}
}

// ---------------------------------------------------------------- white space and lines

TEST_F(LexerTest, CommentsAndLinesCrossed) {
	struct Case {
		const char *text;
		Strings texts;
		std::vector<int> lines;
		std::vector<int> crossed;
	};
	const Case cases[] = {
		{"", {}, {}, {}},
		{"  \n // only\n /* comments */ \n", {}, {}, {}},
		// the character right after a block comment is kept
		{"a/*x*/b", {"a", "b"}, {1, 1}, {0, 0}},
		{"a/*x*/ b", {"a", "b"}, {1, 1}, {0, 0}},
		{"a/*x*//*y*/b", {"a", "b"}, {1, 1}, {0, 0}},
		// a newline right after the comment is not counted, one after a blank is
		{"/*c*/\nX", {"X"}, {1}, {0}},
		{"/*c*/ \nX", {"X"}, {2}, {1}},
		{"/*\n\n*/X", {"X"}, {3}, {2}},
		{"a // rest\nb", {"a", "b"}, {1, 2}, {0, 1}},
		{"a/b", {"a", "/", "b"}, {1, 1, 1}, {0, 0, 0}},
		{"a\r\n\r\nb", {"a", "b"}, {1, 3}, {0, 2}},
		{"x/", {"x", "/"}, {1, 1}, {0, 0}},
	};
	for (const Case &c : cases) {
		std::vector<kaToken> tokens = Lex(c.text);
		EXPECT_EQ(Texts(tokens), c.texts) << c.text;
		std::vector<int> lines, crossed;
		for (const kaToken &t : tokens) {
			lines.push_back(t.line);
			crossed.push_back(t.linesCrossed);
		}
		EXPECT_EQ(lines, c.lines) << c.text;
		EXPECT_EQ(crossed, c.crossed) << c.text;
	}
	EXPECT_TRUE(services.common.warnings.empty());
	// A second opening mark inside a block comment gives a warning and not an error; with no flags
	// set, an error would throw out of Lex.
	Lex("/* a /* b */ c");
	ASSERT_EQ(services.common.warnings.size(), 1u);
	EXPECT_EQ(services.common.warnings[0], "file test, line 1: nested comment");
}

TEST_F(LexerTest, ANulByteEndsTheScript) {
	// The explicit length is needed, since a string built from the bare literal would stop at the
	// zero byte and the lexer would never see it.
	const std::string text("a b\0c d", 7);
	EXPECT_EQ(Texts(Lex(text)), Strings({"a", "b"}));
	// The zero byte cuts the string before its closing quote. The error is silenced, and the
	// half-read string must not come out as a token.
	EXPECT_EQ(Texts(Lex(std::string("\"x\0y\"", 5), LEXER_NO_ERRORS)), Strings());
	EXPECT_EQ(Texts(Lex(std::string("/*\0*/z", 6))), Strings());
}

TEST_F(LexerTest, WhiteSpaceSpansAndLines) {
	const std::string text = "one /* c */ \n  two";
	kaLexer lexer(text.data(), int(text.size()), "ws");
	kaToken token;
	ASSERT_TRUE(lexer.ReadToken(&token));
	ASSERT_TRUE(lexer.ReadToken(&token));
	kaStr ws;
	// The span covers the comment as well as the blanks. "one" fills offsets 0 to 2 and "two"
	// starts at 15, so it runs from 3 up to but not including 15, 12 characters in all.
	EXPECT_EQ(lexer.GetLastWhiteSpace(ws), 12);
	EXPECT_STREQ(ws.c_str(), " /* c */ \n  ");
	EXPECT_EQ(lexer.GetLastWhiteSpaceStart(), 3);
	EXPECT_EQ(lexer.GetLastWhiteSpaceEnd(), 15);
	EXPECT_TRUE(token.WhiteSpaceBeforeToken());
	EXPECT_EQ(lexer.GetLineNum(), 2);
	EXPECT_EQ(lexer.NumLinesCrossed(), 1);
	EXPECT_FALSE(lexer.ReadToken(&token));
	EXPECT_TRUE(lexer.EndOfFile());
	// Reset returns to the start of the same text and sets the line back to 1, without a new load.
	lexer.Reset();
	ASSERT_TRUE(lexer.ReadToken(&token));
	EXPECT_STREQ(token.c_str(), "one");
	EXPECT_EQ(token.line, 1);
}

TEST_F(LexerTest, StartLineOfAMemoryScript) {
	const std::string text = "a\nb";
	kaLexer lexer;
	lexer.LoadMemory(text.data(), int(text.size()), "m", 10);
	kaToken token;
	lexer.ReadToken(&token);
	// The last argument of LoadMemory numbers the first line, so a script cut from a larger text
	// can report lines of that text.
	EXPECT_EQ(token.line, 10);
	lexer.ReadToken(&token);
	EXPECT_EQ(token.line, 11);
	EXPECT_EQ(lexer.GetFileTime(), 0);
}

// ---------------------------------------------------------------- quoted text

TEST_F(LexerTest, StringsJoinUnlessTheFlagsSayOtherwise) {
	struct Case {
		const char *text;
		int flags;
		Strings texts;
	};
	const Case cases[] = {
		{"\"a\" \"b\"", 0, {"ab"}},
		{"\"a\"\n// c\n\"b\" x", 0, {"ab", "x"}},
		{"\"a\" 'b'", LEXER_ALLOW_MULTICHAR_LITERALS, {"a", "b"}},
		{"'a' 'b'", 0, {"ab"}},
		{"\"a\" \"b\"", LEXER_NO_STRING_CONCAT, {"a", "b"}},
		{"\"a\" \\\n \"b\"", LEXER_NO_STRING_CONCAT | LEXER_BACKSLASH_STRING_CONCAT, {"ab"}},
		{"\"a\" \"b\"", LEXER_NO_STRING_CONCAT | LEXER_BACKSLASH_STRING_CONCAT, {"a", "b"}},
		{"\"\"", 0, {""}},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(Texts(Lex(c.text, c.flags)), c.texts) << c.text;
	}
	// the line after a join counts the lines passed, one without a join does not
	std::vector<kaToken> tokens = Lex("\"a\"\n\n\"b\" c");
	ASSERT_EQ(tokens.size(), 2u);
	EXPECT_EQ(tokens[1].line, 3);
	// The subtype of a string is its length after joining, 2 for "ab".
	EXPECT_EQ(tokens[0].subtype, 2);
	tokens = Lex("\"a\"\n\nc");
	EXPECT_EQ(tokens[1].line, 3);
	// The search for a second string runs over both newlines before it meets c. Unless it steps
	// back afterwards, c would not report the two lines it crossed.
	EXPECT_EQ(tokens[1].linesCrossed, 2);
}

TEST_F(LexerTest, EscapesDecode) {
	struct Case {
		const char *text;
		std::string value;
		int warnings;
	};
	// Digits after a backslash are decimal, unlike in C: \101 is 101, the letter e, and \012 is
	// 12, or 0x0c. Letters past f go on counting, so z is 35 and \x1z is 16 + 35 = 51, the
	// character 3. A value above 255 becomes 255 with one warning, as 256 does in both notations.
	const Case cases[] = {
		{R"("\x41\101")", "Ae", 0},
		{R"("\012")", "\x0c", 0},
		{R"("\n\t\r\v\b\f\a\\\"\'\?")", "\n\t\r\v\b\f\a\\\"'?", 0},
		{R"("\xg")", "\x10", 0},  // every letter is a digit: g is 16
		{R"("\x")", std::string(1, '\0'), 0},
		{R"("\256")", std::string(1, char(255)), 1},
		{R"("\x1z")", "3", 0},  // 1 * 16 + 35
		{R"("\x100")", std::string(1, char(255)), 1},
	};
	for (const Case &c : cases) {
		// Cleared for each case, because the count below must cover this text alone.
		services.common.Clear();
		std::vector<kaToken> tokens = Lex(c.text);
		ASSERT_EQ(tokens.size(), 1u) << c.text;
		EXPECT_EQ(std::string(tokens[0].c_str(), size_t(tokens[0].Length())), c.value) << c.text;
		EXPECT_EQ(int(services.common.warnings.size()), c.warnings) << c.text;
	}
	EXPECT_EQ(Texts(Lex(R"("a\nb")", LEXER_NO_STRING_ESCAPES)), Strings({"a\\nb"}));
}

TEST_F(LexerTest, AnEndlessEscapeIsCutToOneByte) {
	// So many digits would overflow an int if they were simply added up. The value has to end at
	// 255, and the whole run must be consumed so that the following token is still found.
	std::string text = "\"\\x" + std::string(200000, 'f') + "\" next";
	std::vector<kaToken> tokens = Lex(text);
	ASSERT_EQ(tokens.size(), 2u);
	EXPECT_EQ(tokens[0].Length(), 1);
	EXPECT_EQ((unsigned char)tokens[0][0], 255);
	EXPECT_STREQ(tokens[1].c_str(), "next");
	text = "\"\\" + std::string(200000, '9') + "\"";
	tokens = Lex(text);
	ASSERT_EQ(tokens.size(), 1u);
	EXPECT_EQ((unsigned char)tokens[0][0], 255);
}

TEST_F(LexerTest, TokensOfAnyLengthAreKeptWhole) {
	// runs of every length around the buffer's growth steps
	for (int n = 0; n < 200; n++) {
		const std::string a(size_t(n), 'a'), b(size_t(2 * n + 1), 'b');
		std::vector<kaToken> tokens = Lex("\"" + a + "\\t" + b + "\" " + a + "_" + b);
		ASSERT_EQ(tokens.size(), 2u) << n;
		EXPECT_EQ(std::string(tokens[0].c_str()), a + "\t" + b) << n;
		// The string holds n letters, one tab and 2n + 1 letters, so its length and subtype are 3n
		// + 2: 2 for n = 0 and 599 for n = 199.
		EXPECT_EQ(tokens[0].subtype, 3 * n + 2) << n;
		EXPECT_EQ(std::string(tokens[1].c_str()), a + "_" + b) << n;
	}
	// About a million characters, which shows that names have no fixed limit on their length
	// either.
	const std::string name(1 << 20, 'n');
	std::vector<kaToken> tokens = Lex(name + " x");
	ASSERT_EQ(tokens.size(), 2u);
	EXPECT_EQ(tokens[0].Length(), 1 << 20);
}

TEST_F(LexerTest, QuotedTextErrors) {
	struct Case {
		const char *text;
		const char *message;
	};
	const Case cases[] = {
		{"\"abc", "missing trailing quote"},
		{"\"ab\ncd\"", "newline inside string"},
		{"\"\\q\"", "unknown escape char"},
		{"\"\\", "unknown escape char"},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(Caught([&] { Lex(c.text); }),
			FailureText(ERR_DROP, CAUSE_BAD_FORMAT, std::string("file test, line 1: ") + c.message)) << c.text;
	}
	// After a string, the backslash announces another one in this mode, so finding x there is an
	// error and not a fresh token.
	EXPECT_EQ(Caught([&] { Lex("\"a\" \\ x", LEXER_NO_STRING_CONCAT | LEXER_BACKSLASH_STRING_CONCAT); }),
		FailureText(ERR_DROP, CAUSE_BAD_FORMAT, "file test, line 1: expecting string after '' terminated line"));

	// unknown escape: value 0, then the letter as text
	std::vector<kaToken> tokens = Lex("\"\\q\"", LEXER_ERRORS_AS_WARNINGS);
	ASSERT_EQ(tokens.size(), 1u);
	// The length is given because the first byte is zero; a comparison by terminator would see an
	// empty string.
	EXPECT_EQ(std::string(tokens[0].c_str(), 2), std::string("\0q", 2));
}

TEST_F(LexerTest, LiteralsKeepTheirFirstByte) {
	// LEXER_NO_STRING_CONCAT keeps the two literals from joining into one token. The byte 0xe9
	// must come back as 233, so it has to be read as unsigned even where char is signed.
	std::vector<kaToken> tokens = Lex("'ab' '\xe9'", LEXER_NO_STRING_CONCAT);
	ASSERT_EQ(tokens.size(), 2u);
	EXPECT_EQ(tokens[0].type, TT_LITERAL);
	EXPECT_EQ(tokens[0].subtype, 'a');
	EXPECT_EQ(tokens[1].subtype, 0xe9);
	// Just 'ab' is reported. Either of the two flags tried below keeps that message quiet, and an
	// empty literal takes subtype 0.
	ASSERT_EQ(services.common.warnings.size(), 1u);
	EXPECT_EQ(services.common.warnings[0], "file test, line 1: literal is not one character long");
	services.common.Clear();
	Lex("'ab'", LEXER_ALLOW_MULTICHAR_LITERALS);
	Lex("'ab'", LEXER_NO_WARNINGS);
	EXPECT_TRUE(services.common.warnings.empty());
	EXPECT_EQ(Lex("''", LEXER_NO_WARNINGS)[0].subtype, 0);
}

// ---------------------------------------------------------------- error modes and bounds

TEST_F(LexerTest, ErrorModes) {
	const std::string text = "a\n@";
	{
		kaLexer lexer(text.data(), int(text.size()), "modes.txt");
		kaToken token;
		EXPECT_TRUE(lexer.ReadToken(&token));
		EXPECT_EQ(Caught([&] { lexer.ReadToken(&token); }),
			FailureText(ERR_DROP, CAUSE_BAD_FORMAT, "file modes.txt, line 2: unknown punctuation @"));
		// The error is noted in the lexer before the exception leaves ReadToken, so a caller who
		// catches it can still ask.
		EXPECT_TRUE(lexer.HadError());
	}
	{
		kaLexer lexer(text.data(), int(text.size()), "modes.txt", LEXER_ERRORS_AS_WARNINGS);
		kaToken token;
		lexer.ReadToken(&token);
		EXPECT_FALSE(lexer.ReadToken(&token));
		ASSERT_EQ(services.common.warnings.size(), 1u);
		EXPECT_EQ(services.common.warnings[0], "file modes.txt, line 2: unknown punctuation @");
		EXPECT_TRUE(lexer.HadError());
	}
	services.common.Clear();
	{
		kaLexer lexer(text.data(), int(text.size()), "modes.txt", LEXER_NO_ERRORS);
		kaToken token;
		lexer.ReadToken(&token);
		EXPECT_FALSE(lexer.HadError());
		// With LEXER_NO_ERRORS nothing is thrown or printed, so the false return looks like the
		// end of the text and HadError is what tells them apart.
		EXPECT_FALSE(lexer.ReadToken(&token));
		EXPECT_TRUE(lexer.HadError());
		EXPECT_TRUE(services.common.warnings.empty());
		lexer.Warning("w %d", 1);
		// LEXER_NO_ERRORS did not hold back the first warning; it takes LEXER_NO_WARNINGS to drop
		// the second, and the flags can change while a script is loaded.
		lexer.SetFlags(LEXER_NO_WARNINGS);
		lexer.Warning("w %d", 2);
		ASSERT_EQ(services.common.warnings.size(), 1u);
		EXPECT_EQ(services.common.warnings[0], "file modes.txt, line 2: w 1");
	}
	// a message longer than the buffer is cut
	kaLexer lexer(LEXER_ERRORS_AS_WARNINGS);
	lexer.LoadMemory("", 0, "long");
	services.common.Clear();
	lexer.Error("%s", std::string(5000, 'x').c_str());
	ASSERT_EQ(services.common.warnings.size(), 1u);
	// The limit applies to the message alone: 1023 characters remain of 5000, and the file and
	// line are put in front afterwards.
	EXPECT_EQ(services.common.warnings[0], "file long, line 1: " + std::string(1023, 'x'));
}

TEST_F(LexerTest, MisuseIsAnErrorOrFatal) {
	kaLexer lexer;
	kaToken token;
	// Wrong use of the lexer carries CAUSE_INTERNAL, whereas faults in the text carry
	// CAUSE_BAD_FORMAT.
	EXPECT_EQ(Caught([&] { lexer.ReadToken(&token); }),
		FailureText(ERR_DROP, CAUSE_INTERNAL, "kaLexer::ReadToken: no file loaded"));
	lexer.LoadMemory("a", 1, "m");
	EXPECT_EQ(Caught([&] { lexer.LoadMemory("a", 1, "m"); }),
		FailureText(ERR_DROP, CAUSE_INTERNAL, "kaLexer::LoadMemory: another script already loaded"));
	EXPECT_EQ(Caught([&] { lexer.LoadFile("x"); }),
		FailureText(ERR_DROP, CAUSE_INTERNAL, "kaLexer::LoadFile: another script already loaded"));

	// The refused loads above must leave the first script in place, so its token can still be
	// read.
	ASSERT_TRUE(lexer.ReadToken(&token));
	lexer.UnreadToken(&token);
	// There is room for one put-back token. A second one is fatal, but the first is kept and comes
	// out once more below.
	EXPECT_THROW(lexer.UnreadToken(&token), TestFatalError);
	EXPECT_EQ(services.common.lastError, "kaLexer::unreadToken, unread token twice\n");
	kaToken again;
	ASSERT_TRUE(lexer.ReadToken(&again));
	EXPECT_STREQ(again.c_str(), "a");
	EXPECT_FALSE(lexer.ReadToken(&again));
}

// Every prefix of a text that uses each construct, in a block of exactly
// that size: the lexer stops at the end without reading past it.
TEST_F(LexerTest, ABufferCutAtAnyByteIsNeverReadPastItsEnd) {
	const std::string text =
		"name_1 0x1F 0b10 017 1.5e+3f 2.5L 10UL 1.#QNAN 127.0.0.1:28004 ... >>= "
		"\"str\\x41\\101\\n\" \\\n \"joined\" 'l' /* block */x // line\n"
		"a/b/c.d -5 $x \"\\\"q\" 1e5";
	// Each set includes LEXER_NO_ERRORS, since a cut inside a string or an address is malformed
	// and would otherwise end the loop with an exception.
	const int modes[] = {
		LEXER_NO_ERRORS | LEXER_NO_WARNINGS,
		LEXER_NO_ERRORS | LEXER_ALLOW_IP_ADDRESSES | LEXER_ALLOW_SPECIAL_FLOATS | LEXER_ALLOW_NUMBER_NAMES,
		LEXER_NO_ERRORS | LEXER_NO_STRING_CONCAT | LEXER_BACKSLASH_STRING_CONCAT | LEXER_ALLOW_PATH_NAMES,
		LEXER_NO_ERRORS | LEXER_ONLY_STRINGS | LEXER_NO_STRING_ESCAPES,
	};
	for (int mode : modes) {
		for (size_t cut = 0; cut <= text.size(); cut++) {
			ExactBuffer buffer(text.substr(0, cut));
			kaLexer lexer(buffer.data(), buffer.length(), "cut", mode);
			kaToken token;
			int count = 0;
			// False from ReadToken may be an error in the middle of the text, so reading goes on
			// until EndOfFile agrees. The limit of 1000 turns a lexer that makes no progress into
			// a failure instead of a hang.
			while (count < 1000 && (lexer.ReadToken(&token) || !lexer.EndOfFile())) {
				count++;
				kaStr rest;
				// Now and then the rest of the line is taken as raw text, so that this path meets
				// the cuts as well.
				if (count % 7 == 0) {
					lexer.ReadRestOfLine(rest);
				}
			}
			EXPECT_LT(count, 1000) << cut;
			// Goes back to the start so the same block also tests the exact section reader.
			lexer.Reset();
			kaStr section;
			lexer.ParseBracedSectionExact(section, 0);
		}
	}
}

// ---------------------------------------------------------------- files

TEST_F(LexerTest, FilesComeAsViewsAndAreGivenBack) {
	services.files.AddFile("scripts/a.txt", "alpha beta", 1234);
	{
		kaLexer lexer("scripts/a.txt");
		ASSERT_TRUE(lexer.IsLoaded());
		EXPECT_EQ(services.files.viewsOut, 1);
		EXPECT_STREQ(lexer.GetFileName(), "scripts/a.txt");
		EXPECT_EQ(lexer.GetFileTime(), 1234);
		kaToken token;
		ASSERT_TRUE(lexer.ReadToken(&token));
		EXPECT_STREQ(token.c_str(), "alpha");
		// Freeing gives the view back and allows a new load on the same lexer. The second view is
		// given back when the lexer is destroyed at the end of the block.
		lexer.FreeSource();
		EXPECT_EQ(services.files.viewsOut, 0);
		EXPECT_FALSE(lexer.IsLoaded());
		EXPECT_EQ(lexer.LoadFile("scripts/a.txt"), 1);
	}
	EXPECT_EQ(services.files.viewsOut, 0);

	kaLexer missing;
	// A file that isn't there is reported by the return value alone, with no warning or error, so
	// callers can treat it as optional.
	EXPECT_EQ(missing.LoadFile("scripts/none.txt"), 0);
	EXPECT_FALSE(missing.IsLoaded());
	EXPECT_TRUE(services.common.warnings.empty());
	EXPECT_EQ(services.common.errorCount, 0);
}

TEST_F(LexerTest, OSPathsAreReadWholeAndTheBaseFolderIsPrefixed) {
	services.files.AddFile("/abs/file.cfg", "x 1", 77);
	services.files.AddFile("base/rel.txt", "y", 5);
	{
		// The third argument marks a path of the operating system. Such a file is read into memory
		// and closed at once, so neither a view nor an open file remains.
		kaLexer lexer("/abs/file.cfg", 0, true);
		ASSERT_TRUE(lexer.IsLoaded());
		EXPECT_EQ(services.files.viewsOut, 0);
		EXPECT_EQ(services.files.filesOpen, 0);
		EXPECT_EQ(lexer.GetFileTime(), 77);
		EXPECT_STREQ(lexer.GetFileName(), "/abs/file.cfg");
		kaStr line;
		EXPECT_STREQ(lexer.ParseRestOfLine(line), "x 1");
	}
	// The folder is put in front of ordinary names, and GetFileName shows the result, but an
	// operating system path stays as given.
	kaLexer::SetBaseFolder("base");
	{
		kaLexer lexer("rel.txt");
		EXPECT_TRUE(lexer.IsLoaded());
		EXPECT_STREQ(lexer.GetFileName(), "base/rel.txt");
		kaLexer os("/abs/file.cfg", 0, true);
		EXPECT_TRUE(os.IsLoaded());
	}
	// The folder is set through a static function and outlasts the lexers, so it is set back here
	// to keep later tests from inheriting it.
	kaLexer::SetBaseFolder("");
}

// ---------------------------------------------------------------- expectations and checks

class LexerReadTest : public LexerTest {
protected:
	// Lets one lexer serve many texts. FreeSource has to precede LoadMemory, which refuses to load
	// over a loaded script, and the flags are set before the first token is read.
	void Load(const std::string &text, int flags = 0) {
		source = text;
		lexer.FreeSource();
		lexer.SetFlags(flags);
		lexer.LoadMemory(source.data(), int(source.size()), "read");
	}
	// Holds the text for as long as the lexer may read it. Members are destroyed in reverse order,
	// so declaring it first makes it outlive the lexer.
	std::string source;
	kaLexer lexer;
};

TEST_F(LexerReadTest, ExpectationsReportWhatWasFound) {
	struct Case {
		const char *text;
		int type;
		int subtype;
		const char *message;  // null: accepted
	};
	// For numbers the subtype is a set of wanted properties, and the message names them. When hex
	// and octal are both asked for, just octal appears. For punctuation the subtype is an id: -1
	// is reported as a bug, and an unknown id such as 99 is shown by the placeholder text.
	const Case cases[] = {
		{"5", TT_NUMBER, TT_INTEGER | TT_DECIMAL, nullptr},
		{"1.5", TT_NUMBER, TT_FLOAT, nullptr},
		{"x", TT_NUMBER, 0, "expected a number but found 'x'"},
		{"1.5", TT_NUMBER, TT_INTEGER | TT_DECIMAL, "expected decimal integer but found '1.5'"},
		{"5", TT_NUMBER, TT_HEX | TT_OCTAL | TT_UNSIGNED | TT_LONG, "expected octal unsigned long but found '5'"},
		{"5", TT_NUMBER, TT_FLOAT, "expected float but found '5'"},
		{"(", TT_PUNCTUATION, PUNC_PARENTHESESOPEN, nullptr},
		{"(", TT_PUNCTUATION, PUNC_BRACEOPEN, "expected '{' but found '('"},
		{"(", TT_PUNCTUATION, 99, "expected 'unknown punctuation' but found '('"},
		{"(", TT_PUNCTUATION, -1, "BUG: wrong punctuation subtype"},
		{"\"s\"", TT_NAME, 0, "expected a name but found 's'"},
		{"a", 9, 0, "expected a unknown type but found 'a'"},
		{"'c'", TT_STRING, 0, "expected a string but found 'c'"},
		{"\"s\"", TT_LITERAL, 0, "expected a literal but found 's'"},
		{"", TT_NAME, 0, "couldn't read expected token"},
	};
	for (const Case &c : cases) {
		// Turning errors into warnings lets a failed expectation return 0 and leave its message to
		// be compared.
		Load(c.text, LEXER_ERRORS_AS_WARNINGS);
		services.common.Clear();
		kaToken token;
		EXPECT_EQ(lexer.ExpectTokenType(c.type, c.subtype, &token), c.message ? 0 : 1) << c.text;
		if (c.message) {
			ASSERT_EQ(services.common.warnings.size(), 1u) << c.text;
			EXPECT_EQ(services.common.warnings[0], std::string("file read, line 1: ") + c.message);
		} else {
			EXPECT_TRUE(services.common.warnings.empty()) << c.text;
		}
	}
	Load("(");
	EXPECT_EQ(Caught([&] { lexer.ExpectTokenString("{"); }),
		FailureText(ERR_DROP, CAUSE_BAD_FORMAT, "file read, line 1: expected '{' but found '('"));
	Load("");
	EXPECT_EQ(Caught([&] { lexer.ExpectTokenString("{"); }),
		FailureText(ERR_DROP, CAUSE_BAD_FORMAT, "file read, line 1: couldn't find expected '{'"));
	kaToken token;
	EXPECT_EQ(Caught([&] { lexer.ExpectAnyToken(&token); }),
		FailureText(ERR_DROP, CAUSE_BAD_FORMAT, "file read, line 1: couldn't read expected token"));
}

TEST_F(LexerReadTest, ChecksAndPeeksGiveTheTokenBackThroughTheText) {
	Load("alpha 12 beta");
	kaToken token;
	EXPECT_FALSE(lexer.CheckTokenString("beta"));
	EXPECT_TRUE(lexer.PeekTokenString("alpha"));
	EXPECT_TRUE(lexer.CheckTokenString("alpha"));
	// A failed peek and a successful one both leave 12 in place, as does the failed check for a
	// name; just the last check consumes it.
	EXPECT_FALSE(lexer.PeekTokenType(TT_NUMBER, TT_FLOAT, &token));
	EXPECT_TRUE(lexer.PeekTokenType(TT_NUMBER, TT_INTEGER, &token));
	EXPECT_STREQ(token.c_str(), "12");
	EXPECT_FALSE(lexer.CheckTokenType(TT_NAME, 0, &token));
	EXPECT_TRUE(lexer.CheckTokenType(TT_NUMBER, TT_DECIMAL, &token));
	// the unread slot stays free: a put-back token and a failed check coexist
	ASSERT_TRUE(lexer.ReadToken(&token));
	lexer.UnreadToken(&token);
	EXPECT_FALSE(lexer.CheckTokenString("gamma"));
	ASSERT_TRUE(lexer.ReadToken(&token));
	EXPECT_STREQ(token.c_str(), "beta");
	EXPECT_FALSE(lexer.ReadToken(&token));
	// At the end of the text, checks and peeks answer false and raise nothing, although no flag
	// here would hold an error back. The Expect calls differ in this.
	EXPECT_FALSE(lexer.CheckTokenString("beta"));
	EXPECT_FALSE(lexer.PeekTokenString("beta"));
}

TEST_F(LexerReadTest, SkippingAndLines) {
	Load("a b\nc { d { e } f } g\nh i\nj");
	kaToken token;
	EXPECT_TRUE(lexer.SkipRestOfLine());
	ASSERT_TRUE(lexer.ReadToken(&token));
	EXPECT_STREQ(token.c_str(), "c");
	EXPECT_EQ(token.linesCrossed, 1);
	// Reads the opening brace itself and counts depth, so the inner pair around e doesn't end it
	// and g comes next.
	EXPECT_TRUE(lexer.SkipBracedSection());
	EXPECT_TRUE(lexer.ReadTokenOnLine(&token));
	EXPECT_STREQ(token.c_str(), "g");
	EXPECT_FALSE(lexer.ReadTokenOnLine(&token));
	// When the next token lies on another line, the caller's token is emptied and h stays unread.
	EXPECT_STREQ(token.c_str(), "");
	kaStr rest;
	EXPECT_STREQ(lexer.ParseRestOfLine(rest), "");  // h stands on the next line
	ASSERT_TRUE(lexer.ReadToken(&token));
	EXPECT_STREQ(lexer.ParseRestOfLine(rest), "i");
	// The string looked for is consumed too, so a second search for the same one runs to the end
	// and fails.
	EXPECT_TRUE(lexer.SkipUntilString("j"));
	EXPECT_FALSE(lexer.SkipUntilString("j"));
	EXPECT_FALSE(lexer.SkipRestOfLine());

	Load("name { a } b");
	EXPECT_TRUE(lexer.SkipBracedSection(true));  // a first token that is no brace ends it
	ASSERT_TRUE(lexer.ReadToken(&token));
	EXPECT_STREQ(token.c_str(), "{");
	Load("a } b");
	// With false the opening brace counts as already read, so the first closing brace ends the
	// section.
	EXPECT_TRUE(lexer.SkipBracedSection(false));
	ASSERT_TRUE(lexer.ReadToken(&token));
	EXPECT_STREQ(token.c_str(), "b");
	Load("{ a { b }");
	EXPECT_FALSE(lexer.SkipBracedSection());

	Load("first   rest of\tthe line  \nnext");
	ASSERT_TRUE(lexer.ReadToken(&token));
	rest = "kept:";
	EXPECT_STREQ(lexer.ReadRestOfLine(rest), "kept:   rest of the line");
	EXPECT_EQ(lexer.GetLineNum(), 2);
	ASSERT_TRUE(lexer.ReadToken(&token));
	EXPECT_STREQ(token.c_str(), "next");
}

TEST_F(LexerReadTest, TypedValues) {
	struct IntCase {
		const char *text;
		int value;
		const char *message;
	};
	// The minus is a token of its own, so "- 7" works and the message for "-2.75" shows the number
	// without its sign. A float is cut to 2 when positive but refused after a minus. 0xFFFFFFFF
	// keeps its 32 bits and reads as -1.
	const IntCase ints[] = {
		{"42", 42, nullptr},
		{"- 7", -7, nullptr},
		{"-2147483648", INT_MIN, nullptr},
		{"0xFFFFFFFF", -1, nullptr},
		{"2.75", 2, nullptr},
		{"-2.75", 0, "expected integer but found '2.75'"},
		{"x", 0, "expected integer value, found 'x'"},
		{"", 0, "couldn't read expected integer"},
	};
	for (const IntCase &c : ints) {
		Load(c.text, LEXER_ERRORS_AS_WARNINGS);
		services.common.Clear();
		EXPECT_EQ(lexer.ParseInt(), c.value) << c.text;
		if (c.message) {
			ASSERT_FALSE(services.common.warnings.empty()) << c.text;
			EXPECT_EQ(services.common.warnings[0], std::string("file read, line 1: ") + c.message);
		} else {
			EXPECT_TRUE(services.common.warnings.empty()) << c.text;
		}
	}
	Load("1 0 0.5 x", LEXER_ERRORS_AS_WARNINGS);
	EXPECT_TRUE(lexer.ParseBool());
	EXPECT_FALSE(lexer.ParseBool());
	EXPECT_FALSE(lexer.ParseBool());  // 0.5 has the integer value 0
	services.common.Clear();
	EXPECT_FALSE(lexer.ParseBool());
	// One failure leaves two warnings: the first from the number that was expected, the second
	// naming the boolean.
	ASSERT_EQ(services.common.warnings.size(), 2u);
	EXPECT_EQ(services.common.warnings[1], "file read, line 1: couldn't read expected boolean");

	Load("1.5 -2 - 0.25 7 name");
	EXPECT_EQ(lexer.ParseFloat(), 1.5f);
	EXPECT_EQ(lexer.ParseFloat(), -2.0f);
	EXPECT_EQ(lexer.ParseFloat(), -0.25f);
	// Starts as true to show that success sets it to false. Given this pointer, a failure becomes
	// a warning plus the flag even with no flags on the lexer; without it, the same failure
	// throws, as the last line shows.
	bool error = true;
	EXPECT_EQ(lexer.ParseFloat(&error), 7.0f);
	EXPECT_FALSE(error);
	services.common.Clear();
	EXPECT_EQ(lexer.ParseFloat(&error), 0.0f);
	EXPECT_TRUE(error);
	ASSERT_EQ(services.common.warnings.size(), 1u);
	EXPECT_EQ(services.common.warnings[0], "file read, line 1: expected float value, found 'name'");
	// The failed call consumed "name", so this one meets the end of the text and gives the other
	// message.
	EXPECT_EQ(lexer.ParseFloat(&error), 0.0f);
	EXPECT_TRUE(error);
	EXPECT_EQ(services.common.warnings[1], "file read, line 1: couldn't read expected floating point number");
	EXPECT_THROW(lexer.ParseFloat(), kaException);
}

TEST_F(LexerReadTest, Matrices) {
	Load("( ( 1 2 3 ) ( 4 5 -6 ) ) ( 7 8 ) ((( 1 ) ( 2 )) ((3) (4)))");
	float m[6] = {};
	// Values land in one flat array row by row: ( 1 2 3 ) fills m[0] to m[2] and ( 4 5 -6 ) fills
	// m[3] to m[5]. The caller must provide room for the product of the sizes.
	ASSERT_TRUE(lexer.Parse2DMatrix(2, 3, m));
	EXPECT_EQ(std::vector<float>(m, m + 6), std::vector<float>({1, 2, 3, 4, 5, -6}));
	ASSERT_TRUE(lexer.Parse1DMatrix(2, m));
	EXPECT_EQ(m[0], 7);
	EXPECT_EQ(m[1], 8);
	float c[4] = {};
	ASSERT_TRUE(lexer.Parse3DMatrix(2, 2, 1, c));
	EXPECT_EQ(std::vector<float>(c, c + 4), std::vector<float>({1, 2, 3, 4}));

	Load("( 1 2 3 )", LEXER_ERRORS_AS_WARNINGS);
	EXPECT_FALSE(lexer.Parse1DMatrix(2, m));
	// The size is exact: after two numbers the closing parenthesis must follow, so the 3 is an
	// error and is not skipped.
	EXPECT_EQ(services.common.warnings.back(), "file read, line 1: expected ')' but found '3'");
	Load("1 2", LEXER_ERRORS_AS_WARNINGS);
	EXPECT_FALSE(lexer.Parse2DMatrix(1, 2, m));
}

TEST_F(LexerReadTest, BracedSections) {
	Load("{ a \"s t\"\n { 1.5 } } after");
	kaStr out;
	// Rebuilt from tokens, so the original spacing is lost: strings get their quotes back, tokens
	// after the first brace are followed by a blank, and a line change becomes \r\n.
	EXPECT_STREQ(lexer.ParseBracedSection(out), "{a \"s t\" \r\n{ 1.5 } } ");
	kaToken token;
	ASSERT_TRUE(lexer.ReadToken(&token));
	EXPECT_STREQ(token.c_str(), "after");

	Load("{ a", LEXER_ERRORS_AS_WARNINGS);
	// Without a closing brace the part gathered so far is still returned. Without an opening one,
	// as in the next text, the old content of out is cleared.
	EXPECT_STREQ(lexer.ParseBracedSection(out), "{a ");
	EXPECT_EQ(services.common.warnings.back(), "file read, line 1: missing closing brace");
	Load("( a )", LEXER_ERRORS_AS_WARNINGS);
	EXPECT_STREQ(lexer.ParseBracedSection(out), "");

	const std::string exact = "{\n  inner // kept\n\t{\n    deep\n  }\n}\nrest";
	Load(exact);
	// The exact reader keeps comments, and a tab argument replaces the indentation by depth: with
	// 0, inner gets no tab and deep gets one; with 1, they get one and two. Called without it, the
	// blanks stay as written.
	EXPECT_STREQ(lexer.ParseBracedSectionExact(out, 0), "{\ninner // kept\n{\n\tdeep\n}\n}");
	// The section holds five newlines, yet the line number stays at 1; code that reports lines
	// after an exact read depends on this.
	EXPECT_EQ(lexer.GetLineNum(), 1);
	Load(exact);
	EXPECT_STREQ(lexer.ParseBracedSectionExact(out, 1), "{\n\tinner // kept\n\t{\n\t\tdeep\n\t}\n}");
	Load(exact);
	EXPECT_STREQ(lexer.ParseBracedSectionExact(out), "{\n  inner // kept\n\t{\n    deep\n  }\n}");
	// An unclosed section returns everything up to the end and raises no error, although no flag
	// is set.
	Load("{ never closed");
	EXPECT_STREQ(lexer.ParseBracedSectionExact(out), "{ never closed");
}

// ---------------------------------------------------------------- corpus

// Everything the lexer makes of the sample game's text files and of a text of
// awkward cases, under the flag sets its users take, folded into one digest
// that was recorded before the token reading was last made faster, and again
// by the same lexer whenever the sample game's texts change: the tokens'
// texts, types, subtypes, values, lines and white-space spans, and every
// warning with its line.
TEST_F(LexerTest, ACorpusLexesAsItAlwaysDid) {
	std::vector<std::string> paths;
	for (const auto &entry : std::filesystem::recursive_directory_iterator(TAVRO_SAMPLE_SOURCES)) {
		if (entry.is_regular_file()) {
			paths.push_back(entry.path().string());
		}
	}
	// The order in which a directory is walked is not specified, and the digest depends on the
	// order of the texts, so the paths are sorted.
	std::sort(paths.begin(), paths.end());
	std::vector<std::string> texts;
	for (const std::string &path : paths) {
		// Binary mode keeps the line ends as they are on disk; a translation would shift the
		// white-space offsets that go into the record.
		std::ifstream in(path, std::ios::binary);
		texts.push_back(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
	}
	// Catches a wrong or empty folder here, where the cause is plain, and not as a mismatch of the
	// digest.
	ASSERT_GE(texts.size(), 20u);
	texts.push_back(
		"a/b.c:d x-y 0 07 08 0x1F 0XaG 0b101 0B2 1.5 .5 5. 1e5 1.5e-3 1.2.3 1.2.3.4 1.#INF 2.#QNAN3 9x\n"
		"\"q\\n\\t\\x41\\x4142\\101\\777\\q\" \"a\" \"b\" \"c\"\\\n\"d\" 'x' 'xy' '' \"\" \"\\\n"
		">>= <<= ... ## && || >= <= == != *= /= %= += -= ++ -- &= |= ^= >> << -> :: .* ^ ~ ? $ # \\ @ `\n"
		"/* one\n two */x/**/y /* /* nested */ z // end\n\"unterminated\n/* open");
	// Comments that stop exactly at the end of the buffer, then a zero byte in the middle, whose
	// text needs its length of 9 spelled out.
	texts.push_back("tail // a comment at the very end");
	texts.push_back("tail /* a comment at the very end */");
	texts.push_back(std::string("nul\0after", 9));
	// Each set either turns errors into warnings or silences them, so no text can end the run with
	// an exception.
	const int flagSets[] = {
		LEXER_ERRORS_AS_WARNINGS,
		LEXER_NO_STRING_CONCAT | LEXER_ALLOW_PATH_NAMES | LEXER_ALLOW_MULTICHAR_LITERALS | LEXER_ERRORS_AS_WARNINGS,
		LEXER_NO_ERRORS | LEXER_NO_WARNINGS | LEXER_NO_STRING_CONCAT | LEXER_NO_STRING_ESCAPES |
			LEXER_ALLOW_PATH_NAMES | LEXER_ALLOW_IP_ADDRESSES,
		LEXER_NO_ERRORS | LEXER_ONLY_STRINGS | LEXER_NO_STRING_ESCAPES,
		LEXER_ERRORS_AS_WARNINGS | LEXER_ALLOW_NUMBER_NAMES | LEXER_ALLOW_SPECIAL_FLOATS |
			LEXER_NO_STRING_CONCAT | LEXER_BACKSLASH_STRING_CONCAT,
	};
	std::string record;
	int tokens = 0;
	for (const int flags : flagSets) {
		for (const std::string &text : texts) {
			ExactBuffer buffer(text);
			kaLexer lexer(buffer.data(), buffer.length(), "corpus", flags);
			kaToken token;
			while (lexer.ReadToken(&token)) {
				char line[160];
				// The subtype is written before the values are asked for, because the getters add
				// a flag to it.
				snprintf(line, sizeof(line), "%d %d %d %d %d %d|", token.type, token.subtype, token.line,
					token.linesCrossed, lexer.GetLastWhiteSpaceStart(), lexer.GetLastWhiteSpaceEnd());
				record += line;
				if (token.type == TT_NUMBER) {
					// Seventeen significant digits are enough to tell any two different doubles
					// apart.
					snprintf(line, sizeof(line), "%u %.17g|", token.GetUnsignedIntValue(), token.GetDoubleValue());
					record += line;
				}
				record.append(token.c_str(), size_t(token.Length()));
				record += '\n';
				tokens++;
			}
			// Reading may stop at an error as well as at the end, so the line, the offset and the
			// error state record where and why each text stopped.
			record += "end " + std::to_string(lexer.GetLineNum()) + " " + std::to_string(lexer.GetFileOffset()) +
				" " + std::to_string(lexer.HadError()) + "\n";
		}
	}
	// The warnings of the whole run come last, in the order they were given, so a changed or moved
	// message alters the digest too.
	for (const std::string &w : services.common.warnings) {
		record += w + "\n";
	}
	services.common.warnings.clear();
	const unsigned digest = MD5_BlockChecksum(record.data(), int(record.size()));
	// Checked beside the digest because a different count points to tokens split or lost, while an
	// equal count with another digest points to their contents, positions or warnings.
	EXPECT_EQ(tokens, 87589);
	EXPECT_EQ(digest, 0xfc197d55u);
}

}  // namespace
