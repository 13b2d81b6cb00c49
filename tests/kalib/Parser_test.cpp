/*
 * Drives kaParser through its public calls and compares the tokens, values and messages that come
 * out. Most tests hand a text to the fixture, which loads it into a memory block of exactly that
 * size, reads until a read fails and returns the tokens, while the test services collect the
 * warnings. The include tests register files with the test file service and let the parser open
 * them. The parser stays loaded after such a read, so a test can go on reading behind a failed
 * expansion. Warnings add up until they are cleared, and global defines live outside the parser
 * objects, so tests that add some remove them again.
 */
#include "kalib/Parser.h"

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/Caught.h"
#include "support/ExactBuffer.h"
#include "support/TestServices.h"

namespace {

using Strings = std::vector<std::string>;

// The tests in one fixture object share one parser and one buffer. Each Parse replaces the
// previous source and flags, but the warnings in services.common stay until a test clears them.
class ParserTest : public ServicesTest {
protected:
	// Reads every token of the text; warnings and errors are collected as
	// warnings unless the flags say otherwise.
	std::vector<kaToken> Parse(const std::string &text, int flags = LEXER_ERRORS_AS_WARNINGS) {
		buffer.reset(new ExactBuffer(text));
		// A parser that still holds a source refuses another load with a fatal error, so the old
		// one has to go before LoadMemory.
		parser.FreeSource();
		parser.SetFlags(flags);
		parser.LoadMemory(buffer->data(), buffer->length(), "test");
		std::vector<kaToken> tokens;
		kaToken token;
		// A false return means either the end of the text or an error that was turned into a
		// warning. In the second case the rest of the text is still unread, and tests fetch it
		// with further ReadToken calls.
		while (parser.ReadToken(&token)) {
			tokens.push_back(token);
		}
		return tokens;
	}
	Strings Texts(const std::string &text, int flags = LEXER_ERRORS_AS_WARNINGS) {
		Strings out;
		for (const kaToken &t : Parse(text, flags)) {
			out.push_back(t.c_str());
		}
		return out;
	}
	// The warnings without their "file test, line N: " frame.
	Strings Messages() const {
		Strings out;
		for (const std::string &w : services.common.warnings) {
			const size_t colon = w.find(": ");
			out.push_back(colon == std::string::npos ? w : w.substr(colon + 2));
		}
		return out;
	}
	bool Warned(const std::string &message) const {
		// The whole message has to match. Tests for messages they know only in part search
		// Messages() with find instead.
		for (const std::string &m : Messages()) {
			if (m == message) {
				return true;
			}
		}
		return false;
	}

	// Declared before the parser, so it is destroyed after it: members go in reverse order.
	std::unique_ptr<ExactBuffer> buffer;
	kaParser parser;
};

// ---------------------------------------------------------------- defines

TEST_F(ParserTest, DefinesExpand) {
	struct Case {
		const char *text;
		Strings texts;
	};
	// A space before the parenthesis makes it part of the body: "F (x) x" has no parameters and
	// expands to "(x) x". An empty list "F()" also gives a define without parameters, so the
	// parentheses of its use come through as tokens. Strings join after expansion, so "a" and B
	// give "ab". A define that names itself keeps that name unexpanded.
	const Case cases[] = {
		{"#define A 1 2\nA A", {"1", "2", "1", "2"}},
		{"#define F(x, y) x ## y\nF(a, b) F(1, 2)", {"ab", "12"}},
		{"#define C(a, b, c) a ## b ## c\nC(x, y, z)", {"xyz"}},
		{"#define S(x) # x\nS(a + b)", {"a+b"}},
		{"#define F(x, y) x | y\nF((a, b), c)", {"(", "a", ",", "b", ")", "|", "c"}},
		{"#define F (x) x\nF", {"(", "x", ")", "x"}},
		{"#define F() 1\nF()", {"1", "(", ")"}},
		{"#define E\nE x E", {"x"}},
		{"#define A A + 1\nA", {"A", "+", "1"}},
		{"#define A A + 1\n#define F(x) x\nF(A)", {"A", "+", "1"}},
		{"#define B \"b\"\nx \"a\" B", {"x", "ab"}},
		{"#define I(x) x\n#define J I(7)\nJ", {"7"}},
		{"#define A 1\n#undef A\nA", {"A"}},
		{"#define A 1\n#define A 2\nA", {"2"}},
		{"#define F(x) [x]\nF(F(1))", {"[", "[", "1", "]", "]"}},
		{"#define L(x) x \\\n + 1\nL(2)", {"2", "+", "1"}},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(Texts(c.text), c.texts) << c.text;
	}
	// The loop does not clear the warnings, so these two checks look at the messages of all cases
	// together.
	EXPECT_TRUE(Warned("recursive define (removed recursion)"));
	EXPECT_TRUE(Warned("redefinition of 'A'"));

	std::vector<kaToken> tokens = Parse("#define A 1 2\n\nA A");
	ASSERT_EQ(tokens.size(), 4u);
	EXPECT_EQ(tokens[0].linesCrossed, 2);  // the name's
	EXPECT_EQ(tokens[0].line, 3);
	EXPECT_EQ(tokens[1].linesCrossed, 0);
	// The #define of S starts in the middle of a line, which the parser accepts. A merged token
	// takes its type from what was merged: two names give a name, "1" and "2" give the number 12.
	// The subtype of a string is its length, 2 for "qr".
	tokens = Parse("#define F(x, y) x ## y\nF(a, b) F(1, 2) #define S(x) #x\nS(q r)");
	EXPECT_EQ(tokens[0].type, TT_NAME);
	EXPECT_EQ(tokens[1].type, TT_NUMBER);
	EXPECT_EQ(tokens[1].GetIntValue(), 12);
	EXPECT_EQ(tokens[2].type, TT_STRING);
	EXPECT_STREQ(tokens[2].c_str(), "qr");
	EXPECT_EQ(tokens[2].subtype, 2);
}

TEST_F(ParserTest, DefineArgumentWarningsAndErrors) {
	struct Case {
		const char *text;
		Strings texts;
		const char *message;
	};
	// Each row gives the tokens delivered before the read stops and one message that must be among
	// the warnings. Too few or too many arguments still expand with what was accepted, while a
	// missing parameter list or an impossible merge yields no token.
	const Case cases[] = {
		{"#define F(x, y) x y\nF(a)", {"a"}, "too few define parameters"},
		{"#define F(x, y) x y\nF(a,,b)", {"a"}, "too many comma's"},
		{"#define F(x, y) x y\nF(a,b,c)", {"a", "b"}, "too many define parameters"},
		{"#define F(x, y) x ## y\nF(a, 1.5)", {}, "can't merge 'a' with '1.5'"},
		{"#define F(x, y) x ## y\nF(0x1, 2)", {}, "can't merge '0x1' with '2'"},
		{"#define F(x) x\nF x", {}, "define 'F' missing parameters"},
		{"#define F(x) x\nF", {}, "define 'F' missing parameters"},
		{"#define F(x) x\nF(a", {}, "define 'F' incomplete"},
		{"#define S(x) # y\nS(1)", {"y"}, "stringizing operator without define parameter"},
		{"#define F(", {}, "expected define parameter"},
		{"#define F(1)", {}, "invalid define parameter"},
		{"#define F(a, a)", {}, "two the same define parameters"},
		{"#define F(a", {}, "define parameters not terminated"},
		{"#define F(a b)", {}, "define not terminated"},
		{"#define F ## a", {}, "define with misplaced ##"},
		{"#define F a ##", {}, "define with misplaced ##"},
		{"#define", {}, "#define without name"},
		{"#define 1", {}, "expected name after #define, found '1'"},
		{"#undef", {}, "undef without name"},
		{"#undef \"s\"", {}, "expected name but found 's'"},
	};
	for (const Case &c : cases) {
		// Without this a message left by an earlier row could satisfy the check of a later one.
		services.common.Clear();
		EXPECT_EQ(Texts(c.text), c.texts) << c.text;
		EXPECT_TRUE(Warned(c.message)) << c.text << ": " << (Messages().empty() ? "" : Messages()[0]);
	}
	// 128 arguments are refused, 127 are fine
	std::string args;
	// Builds 127 arguments separated by 126 commas. F takes one parameter, so the accepted call
	// expands to the first x alone. One more argument reaches 128, and the use is refused without
	// giving a token.
	for (int i = 0; i < 127; i++) {
		args += i ? ",x" : "x";
	}
	services.common.Clear();
	EXPECT_EQ(Texts("#define F(a) a\nF(" + args + ")"), Strings({"x"}));
	EXPECT_FALSE(Warned("define 'F' with too many parameters"));
	EXPECT_EQ(Texts("#define F(a) a\nF(" + args + ",x)"), Strings());
	EXPECT_TRUE(Warned("define 'F' with too many parameters"));
}

TEST_F(ParserTest, BuiltinDefinesNeedToBeAdded) {
	EXPECT_EQ(Texts("__LINE__"), Strings({"__LINE__"}));
	buffer.reset(new ExactBuffer("\n__LINE__ __FILE__ __DATE__ __TIME__ __STDC__ x"));
	parser.FreeSource();
	parser.LoadMemory(buffer->data(), buffer->length(), "file.gui");
	parser.AddBuiltinDefines();
	kaToken token;
	ASSERT_TRUE(parser.ReadToken(&token));
	EXPECT_EQ(token.type, TT_NUMBER);
	EXPECT_STREQ(token.c_str(), "2");
	EXPECT_EQ(token.subtype, TT_DECIMAL | TT_INTEGER | TT_VALUES_COMPUTED);
	EXPECT_EQ(token.GetIntValue(), 2);
	ASSERT_TRUE(parser.ReadToken(&token));
	EXPECT_EQ(token.type, TT_NAME);
	// The file name arrives as a name token, so it does not join with the date string that follows
	// it.
	EXPECT_STREQ(token.c_str(), "file.gui");
	ASSERT_TRUE(parser.ReadToken(&token));  // __DATE__ and __TIME__ join: both are strings
	EXPECT_EQ(token.type, TT_STRING);
	// The quotes are part of the text: 11 characters of date and 8 of time, each with two quotes,
	// give 13 and 10.
	EXPECT_EQ(token.Length(), 13 + 10);
	EXPECT_EQ(token[0], '"');
	ASSERT_TRUE(parser.ReadToken(&token));
	EXPECT_STREQ(token.c_str(), "x");
	// __STDC__ leaves a warning but no token, and the same read goes on to x.
	EXPECT_TRUE(Warned("__STDC__ not supported\n"));

	buffer.reset(new ExactBuffer("#define __LINE__ 1\n#undef __FILE__\n__FILE__"));
	parser.FreeSource();
	parser.LoadMemory(buffer->data(), buffer->length(), "b");
	parser.SetFlags(LEXER_ERRORS_AS_WARNINGS);
	parser.AddBuiltinDefines();
	EXPECT_FALSE(parser.ReadToken(&token));
	EXPECT_TRUE(Warned("can't redefine '__LINE__'"));
	ASSERT_TRUE(parser.ReadToken(&token));  // the rest of the failed directive
	EXPECT_STREQ(token.c_str(), "1");
	// Unlike the refused #define, a refused #undef does not fail the read. The same call goes on
	// to __FILE__, which still expands to the source's name, b.
	ASSERT_TRUE(parser.ReadToken(&token));
	EXPECT_TRUE(Warned("can't undef '__FILE__'"));
	EXPECT_STREQ(token.c_str(), "b");
}

TEST_F(ParserTest, AddedAndGlobalDefines) {
	// Global defines are static state of kaParser. The fixture's parser existed before they were
	// added, yet each later load sees the current set: G expands in the first text and is a plain
	// name after its removal.
	ASSERT_TRUE(kaParser::AddGlobalDefine("G 7"));
	ASSERT_TRUE(kaParser::AddGlobalDefine("H(x) x x"));
	EXPECT_EQ(Texts("G H(1)"), Strings({"7", "1", "1"}));
	EXPECT_TRUE(kaParser::RemoveGlobalDefine("G"));
	EXPECT_FALSE(kaParser::RemoveGlobalDefine("G"));
	EXPECT_EQ(Texts("G H(2)"), Strings({"G", "2", "2"}));
	// Also keeps H from leaking into other tests that run in the same process.
	kaParser::RemoveAllGlobalDefines();
	EXPECT_EQ(Texts("H(2)"), Strings({"H", "(", "2", ")"}));

	define_t *define = kaParser::DefineFromString("F(a, b) a + b");
	ASSERT_NE(define, nullptr);
	EXPECT_STREQ(define->name, "F");
	EXPECT_EQ(define->numparms, 2);
	kaParser::PrintDefine(define);
	EXPECT_EQ(services.common.printed,
		"define->name = F\ndefine->flags = 0\ndefine->builtin = 0\ndefine->numparms = 2\n");
	define_t *copy = kaParser::CopyDefine(define);
	EXPECT_EQ(kaParser::FindDefine(copy, "F"), copy);
	EXPECT_EQ(kaParser::FindDefine(copy, "G"), nullptr);
	// The define and its copy are separate objects, both owned by the caller, so each is freed on
	// its own. The same holds for what CopyFirstDefine returns further down.
	kaParser::FreeDefine(define);
	kaParser::FreeDefine(copy);

	kaParser p;
	ASSERT_TRUE(p.AddDefine("K 3"));
	const std::string text = "K";
	p.LoadMemory(text.data(), int(text.size()), "k");
	kaToken token;
	ASSERT_TRUE(p.ReadToken(&token));
	EXPECT_STREQ(token.c_str(), "3");
	define = p.CopyFirstDefine();
	ASSERT_NE(define, nullptr);
	EXPECT_STREQ(define->name, "K");
	kaParser::FreeDefine(define);
	// the defines outlive the source only when asked
	p.FreeSource(true);
	p.LoadMemory(text.data(), int(text.size()), "k");
	ASSERT_TRUE(p.ReadToken(&token));
	EXPECT_STREQ(token.c_str(), "3");
	p.FreeSource(false);
	p.LoadMemory(text.data(), int(text.size()), "k");
	ASSERT_TRUE(p.ReadToken(&token));
	EXPECT_STREQ(token.c_str(), "K");
}

// ---------------------------------------------------------------- bounds

TEST_F(ParserTest, DefinesThatExpandIntoEachOtherStop) {
	// the read that meets them fails; the rest of the text reads on
	kaToken token;
	EXPECT_EQ(Texts("#define A B\n#define B A\nA after"), Strings());
	// A is level 1 and B level 2, so level 128 is a B and the refused level 129 is an A again,
	// which is why the message names A. The pair F and G below works out the same way.
	EXPECT_EQ(Messages(), Strings({"define 'A' nested more than 128 deep"}));
	ASSERT_TRUE(parser.ReadToken(&token));
	EXPECT_STREQ(token.c_str(), "after");
	services.common.Clear();
	EXPECT_EQ(Texts("#define F(x) G(x)\n#define G(x) F(x)\nF(1) after"), Strings());
	EXPECT_EQ(Messages(), Strings({"define 'F' nested more than 128 deep"}));
	ASSERT_TRUE(parser.ReadToken(&token));
	EXPECT_STREQ(token.c_str(), "after");

	// each level doubles the tokens: stopped long before two million
	std::string laughs = "#define A0 x\n";
	// A0 is one x and every level doubles it, so A21 stands for 2^21 = 2097152 tokens from a text
	// of a few hundred bytes.
	for (int i = 1; i <= 21; i++) {
		laughs += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + " A" + std::to_string(i - 1) + "\n";
	}
	services.common.Clear();
	std::vector<kaToken> tokens = Parse(laughs + "A21 after");
	ASSERT_EQ(Messages().size(), 1u);
	EXPECT_NE(Messages()[0].find("expands to more than 65536 tokens"), std::string::npos) << Messages()[0];
	EXPECT_LE(tokens.size(), 65536u);
	// The failed expansion also drops its tokens that were still waiting to be read, so the next
	// one is "after" and not a remaining A name or x.
	ASSERT_TRUE(parser.ReadToken(&token));
	EXPECT_STREQ(token.c_str(), "after");

	// a short text of such names: each runs to its limit until the source's
	// budget is spent, which the text's length bounds, not the names' count
	std::string many = laughs;
	for (int i = 0; i < 200; i++) {
		many += "A21 ";
	}
	services.common.Clear();
	buffer.reset(new ExactBuffer(many + "after"));
	kaParser p(buffer->data(), buffer->length(), "many", LEXER_ERRORS_AS_WARNINGS);
	int reads = 0;
	// Each A21 may fail a read, and false also stands for the end of the text, so the loop reads
	// past failures and stops only at "after". The cap turns a parser that never gets there into a
	// failed test instead of a hang. The token is compared only after a successful read.
	for (; reads < 1000000; reads++) {
		if (p.ReadToken(&token) && token == "after") {
			break;
		}
	}
	EXPECT_LT(reads, 1000000) << "never came to the end";
	bool spent = false;
	for (const std::string &m : Messages()) {
		spent |= m.find("expands to more tokens than the text read so far allows") != std::string::npos;
	}
	EXPECT_TRUE(spent) << Messages().size() << " messages, the first: " << (Messages().empty() ? "" : Messages()[0]);
	// 200 uses that each ran to 65536 tokens would make about 13 million, so the total stays this
	// low only if they share a budget.
	EXPECT_LT(p.TokensMade(), 16 * DEFINE_EXPANSION_LIMIT);

	// uses nested in arguments
	std::string nested = "#define F(x) x\n";
	// No parenthesis is ever closed, so each use sits in the argument list of the one before it.
	// Nesting through arguments counts towards the same limit of 128 as nesting through bodies.
	for (int i = 0; i < 5000; i++) {
		nested += "F(";
	}
	services.common.Clear();
	EXPECT_EQ(Texts(nested), Strings());
	EXPECT_TRUE(Warned("define 'F' nested more than 128 deep"));

	// the same in throwing mode unwinds without leaking
	EXPECT_THROW(Parse("#define A B\n#define B A\nA", 0), kaException);
}

TEST_F(ParserTest, DirectivesInsideParameterListsStop) {
	std::string text;
	// None of the lists is closed, so each #define is met while the parameter list of the previous
	// one is being read.
	for (int i = 0; i < 2000; i++) {
		text += "#define F" + std::to_string(i) + "(";
	}
	Parse(text);
	EXPECT_TRUE(Warned("directives nested more than 32 deep"));
}

// A define's parameter list is read through directives; one that redefines or
// undefines the define being read is refused instead of freeing it mid-read.
TEST_F(ParserTest, ADefineCannotBeRedefinedWhileItIsRead) {
	Texts("#define G( #define G(y) y\n x) [x]\nG(1)");
	EXPECT_TRUE(Warned("can't redefine 'G'"));
	services.common.Clear();
	Texts("#define H( #undef H\n x) x\nH(2)");
	EXPECT_TRUE(Warned("can't undef 'H'"));
}

// Nested defines could double a stringized or merged token at every level:
// one token they make is bounded.
TEST_F(ParserTest, TokensMadeByDefinesAreBounded) {
	std::string names;
	// Each name is 1001 bytes long with its leading n, so 70 of them make 70070 bytes. None comes
	// near the limit of 65536 alone, only the stringized argument passes it.
	for (int i = 0; i < 70; i++) {
		names += " n" + std::string(1000, 'a' + i % 26);
	}
	Texts("#define S(x) #x\nS(" + names + ")");
	EXPECT_TRUE(Warned("define 'S' stringizes to more than 65536 bytes"));
	services.common.Clear();
	// The halves are 40001 and 30001 bytes, each below the limit, and their sum of 70002 is above
	// it.
	Texts("#define M(a, b) a##b\nM(x" + std::string(40000, 'y') + ", z" + std::string(30000, 'w') + ")");
	EXPECT_TRUE(Warned("define 'M' merges to more than 65536 bytes"));
}

// The clean text from the marker is read by a parser of its own, which
// expands again what was read. A caller that asks for it over and over while
// pushed-back tokens are read leaves the marker at the script's start: the
// same text is not expanded again.
TEST_F(ParserTest, TheSameCleanTextFromTheMarkerIsMadeOnce) {
	std::string doubling = "#define A0 x\n";
	// A14 ends as 2^14 = 16384 x tokens. The bodies put in on the way add up to 32766 names and
	// those 16384 x, 49150 in all, which stays below 65536.
	for (int i = 1; i <= 14; i++) {
		doubling += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + " A" + std::to_string(i - 1) + "\n";
	}
	const struct {
		const char *what;
		std::string text;
	} cases[] = {
		{"an expansion near the limit", doubling + "A14"},
		// two defines using each other with unbalanced parentheses: every use
		// runs into the budget
		{"defines that fail", "#define G(x) F(ne G(x) F(x[)\n#define F(x) $$c.txt)F G(x) 2(x[)\nF(0)r"},
	};
	for (const auto &c : cases) {
		services.common.Clear();
		buffer.reset(new ExactBuffer(c.text));
		kaParser p(buffer->data(), buffer->length(), "marker", LEXER_ERRORS_AS_WARNINGS);
		kaToken token;
		kaStr first, out;
		p.ReadToken(&token);
		// The first case still has thousands of expanded tokens waiting after 100 rounds, so its
		// position in the script does not move and the clean text asked for is the same each time.
		for (int i = 0; i < 100; i++) {
			p.SetMarker();
			p.GetStringFromMarker(out, true);
			if (i == 0) {
				first = out;
			}
			EXPECT_STREQ(out.c_str(), first.c_str()) << c.what << ", round " << i;
			p.ReadToken(&token);
		}
		// what reading made, and one clean text the same again
		EXPECT_LT(p.TokensMade(), 4 * DEFINE_EXPANSION_LIMIT) << c.what;
	}
}

// Clean texts that differ each time may together expand no more than reading
// the script may: one budget for each token read from it.
TEST_F(ParserTest, CleanTextsFromTheMarkerShareABudget) {
	ASSERT_TRUE(kaParser::AddGlobalDefine("A(x) x x x x x x x x"));
	ASSERT_TRUE(kaParser::AddGlobalDefine("H A(A(A(A(A(a)))))"));
	ASSERT_TRUE(kaParser::AddGlobalDefine("V(x) x x x x x x x x x x x x x x x x"));
	buffer.reset(new ExactBuffer("H V(V(c d))"));
	kaParser p(buffer->data(), buffer->length(), "marker", LEXER_ERRORS_AS_WARNINGS);
	kaToken token;
	// H wraps a in five uses of A, and each gives eight copies: 8^5 = 32768. Reading all of them
	// leaves V(V(c d)) as the next thing in the script.
	for (int i = 0; i < 32768; i++) {
		ASSERT_TRUE(p.ReadToken(&token));
		ASSERT_STREQ(token.c_str(), "a");
	}
	// the texts end before the next pushed-back "c" or "d": in turn "H V(V(" and "H V(V(c"
	kaStr out;
	int rounds = 0;
	for (; p.ReadToken(&token); rounds++) {
		// Putting the token back makes it the end of the text from the marker. As c and d
		// alternate, each round asks for a different text than the round before, so reusing the
		// last result does not help.
		p.UnreadToken(&token);
		p.GetStringFromMarker(out, true);
		if (rounds == 0) {
			// No marker was set, so the text starts with the script. It consists of the 32768
			// letters of H without spaces between them, and the unfinished V use adds nothing.
			EXPECT_EQ(out.Length(), 32768);
		}
		p.ReadToken(&token);
	}
	// Each V gives 16 copies, so V(V(c d)) is 16 * 16 * 2 = 512 tokens, and one round consumes one
	// of them. A lower count would mean that the failing clean texts disturbed the reading itself.
	EXPECT_EQ(rounds, 512);
	bool stopped = false;
	for (const std::string &m : Messages()) {
		stopped |= m.find("expands to more tokens than the text read so far allows") != std::string::npos;
	}
	EXPECT_TRUE(stopped);
	EXPECT_LT(p.TokensMade(), 16 * DEFINE_EXPANSION_LIMIT);
	// The defines are static and would otherwise expand in texts of later tests.
	kaParser::RemoveAllGlobalDefines();
}

TEST_F(ParserTest, ManyAdjacentStringsJoin) {
	std::string text;
	for (int i = 0; i < 100000; i++) {
		text += "\"a\" ";
	}
	std::vector<kaToken> tokens = Parse(text + "x");
	ASSERT_EQ(tokens.size(), 2u);
	EXPECT_EQ(tokens[0].Length(), 100000);
	// For strings the subtype is the length, and it has to follow the join.
	EXPECT_EQ(tokens[0].subtype, 100000);
	EXPECT_EQ(Texts("\"a\" \"b\"", LEXER_NO_STRING_CONCAT | LEXER_ERRORS_AS_WARNINGS), Strings({"a", "b"}));
}

// ---------------------------------------------------------------- conditionals

TEST_F(ParserTest, Conditionals) {
	struct Case {
		const char *text;
		Strings texts;
	};
	// An #elif goes by its own value even after a branch that was taken, so the first row delivers
	// both a and b. In a skipped part, nested conditionals are still counted, but unknown
	// directives and includes are passed over without a message. A directive may follow other
	// tokens on its line.
	const Case cases[] = {
		{"#if 1\na\n#elif 1\nb\n#else\nc\n#endif\nd", {"a", "b", "d"}},
		{"#if 0\na\n#else\nb\n#endif", {"b"}},
		{"#if 0\na\n#elif 0\nb\n#elif 2\nc\n#endif", {"c"}},
		{"#if 0\n#define X 1\n#endif\n#ifdef X\nyes\n#else\nno\n#endif", {"no"}},
		{"#define X\n#ifdef X\nyes\n#endif\n#ifndef X\nno\n#endif", {"yes"}},
		{"#if 0\n#if 1\na\n#endif\nb\n#endif\nc", {"c"}},
		{"#if 0\n#unknown directive\n#include \"nowhere\"\n#endif\nok", {"ok"}},
		{"#if 1 // comment\na\n#endif", {"a"}},
		{"a #if 0\nb\n#endif c", {"a", "c"}},
		{"#if defined(X) || !defined Y\nin\n#endif", {"in"}},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(Texts(c.text), c.texts) << c.text;
	}
	// The streamed message is evaluated only when the check fails, and then there is at least one
	// warning to index.
	EXPECT_TRUE(Messages().empty()) << Messages()[0];
}

TEST_F(ParserTest, DirectiveMessages) {
	struct Case {
		const char *text;
		const char *message;
	};
	const Case cases[] = {
		{"#if 0\n#else\n#else\n#endif", "#else after #else"},
		{"#elif 1", "misplaced #elif"},
		{"#if 0\n#else\n#elif 1", "misplaced #elif"},
		{"#else", "misplaced #else"},
		{"#endif", "misplaced #endif"},
		{"#if 1\nx", "missing #endif"},
		{"#ifdef", "#ifdef without name"},
		{"#ifndef 1", "expected name after #ifdef, found '1'"},
		{"#", "found '#' without name"},
		{"#\nif", "found '#' at end of line"},
		{"#1", "unknown precompiler directive '1'"},
		{"#foo", "unknown precompiler directive 'foo'"},
		{"#line 10", "#line directive not supported"},
		{"#pragma once", "#pragma directive not supported"},
		{"#error \"stop here\"", "#error: stop here"},
		{"#error", "#error without string"},
		{"#warning \"careful\"", "#warning: careful"},
		{"#warning", "#warning without string"},
		{"#include", "#include without file name"},
		{"#include 5", "#include without file name"},
		{"#include \"missing.txt\"", "file 'missing.txt' not found"},
		{"#include <>", "#include without file name between < >"},
		{"#include <a.txt", "#include missing trailing >"},
	};
	for (const Case &c : cases) {
		services.common.Clear();
		Parse(c.text);
		EXPECT_TRUE(Warned(c.message)) << c.text << ": " << (Messages().empty() ? "" : Messages()[0]);
	}
	// a warning directive without a string ends the read there
	EXPECT_EQ(Texts("a #warning\nb"), Strings({"a"}));
	// An unsupported #line drops the rest of its line, "5 6", and the read goes on, whereas the
	// #warning above ends it.
	EXPECT_EQ(Texts("#line 5 6\nb"), Strings({"b"}));

	// the message names the file and the line of the directive
	services.common.Clear();
	EXPECT_EQ(tavro_test::Caught([&] { Parse("\n\n#error \"x\"", 0); }),
		tavro_test::FailureText(ERR_DROP, CAUSE_BAD_FORMAT, "file test, line 3: #error: x"));
}

// ---------------------------------------------------------------- includes

TEST_F(ParserTest, IncludesSearchNextToTheFileThenAsGiven) {
	// "parts/a.txt" is found in the folder of the including file. There is no guis/b.txt, so
	// "b.txt" is then looked up under the name as written.
	services.files.AddFile("guis/main.gui", "#include \"parts/a.txt\"\nmain #include \"b.txt\" end");
	services.files.AddFile("guis/parts/a.txt", "#define A from_a\nA");
	services.files.AddFile("b.txt", "b #if 1\n");
	services.files.AddFile("inc/c.txt", "c");
	kaParser p("guis/main.gui", LEXER_ERRORS_AS_WARNINGS);
	ASSERT_TRUE(p.IsLoaded());
	Strings texts;
	std::vector<int> crossed;
	kaToken token;
	while (p.ReadToken(&token)) {
		texts.push_back(token.c_str());
		crossed.push_back(token.linesCrossed);
	}
	EXPECT_EQ(texts, Strings({"from_a", "main", "b", "end"}));
	// leaving a script adds a line; an open conditional is dropped with a warning
	EXPECT_EQ(crossed, std::vector<int>({1, 2, 0, 1}));
	EXPECT_TRUE(Warned("missing #endif"));
	p.FreeSource();
	// Giving up the source must hand back each file view the parser took, those of the includes as
	// well.
	EXPECT_EQ(services.files.viewsOut, 0);

	services.files.AddFile("angle.txt", "#include <c.txt> #include <nothing.txt>");
	kaParser angle("angle.txt", LEXER_ERRORS_AS_WARNINGS);
	// The path has to be set before the first read, because an include is opened while reading. It
	// is put in front of names in angle brackets, so <c.txt> becomes inc/c.txt.
	angle.SetIncludePath("inc");
	ASSERT_TRUE(angle.ReadToken(&token));
	EXPECT_STREQ(token.c_str(), "c");
	EXPECT_FALSE(angle.ReadToken(&token));
	EXPECT_TRUE(Warned("file 'inc/nothing.txt' not found"));
	kaParser none("angle.txt", LEXER_ERRORS_AS_WARNINGS | LEXER_NO_BASE_INCLUDES);
	EXPECT_FALSE(none.ReadToken(&token));

	kaParser missing;
	// A missing main file is reported by the return value and leaves the parser unloaded, without
	// an exception.
	EXPECT_EQ(missing.LoadFile("nothing.gui"), 0);
	EXPECT_FALSE(missing.IsLoaded());
}

TEST_F(ParserTest, RecursiveAndDeepIncludesStop) {
	services.files.AddFile("self.txt", "s #include \"self.txt\" t");
	kaParser self("self.txt", LEXER_ERRORS_AS_WARNINGS);
	Strings texts;
	kaToken token;
	while (self.ReadToken(&token)) {
		texts.push_back(token.c_str());
	}
	// The refused include does not fail the read: t, behind the directive, still arrives.
	EXPECT_EQ(texts, Strings({"s", "t"}));
	EXPECT_EQ(Messages(), Strings({"'self.txt' recursively included"}));

	// an unfinished angle include at the very end of a file names that file: the
	// directive ends with the file, which is still open, so it is refused
	services.files.AddFile("a", "#include <a");
	services.files.AddFile("open.txt", "#include \"a\"\nafter");
	services.common.Clear();
	kaParser open("open.txt", LEXER_ERRORS_AS_WARNINGS);
	texts.clear();
	while (open.ReadToken(&token)) {
		texts.push_back(token.c_str());
	}
	EXPECT_EQ(texts, Strings({"after"}));
	EXPECT_TRUE(Warned("'a' recursively included"));

	for (int i = 0; i < 100; i++) {
		services.files.AddFile("f" + std::to_string(i), "#include \"f" + std::to_string(i + 1) + "\" x");
	}
	services.common.Clear();
	kaParser deep("f0", LEXER_ERRORS_AS_WARNINGS);
	EXPECT_FALSE(deep.ReadToken(&token));
	// f0 is the first open file and f63 the 64th, so f64 is the first one refused. Here the read
	// fails, unlike at a recursive include, and f63 stays the current file.
	EXPECT_TRUE(Warned("#include of 'f64' nested more than 64 deep"));
	EXPECT_EQ(deep.GetFileName(), std::string("f63"));
}

// ---------------------------------------------------------------- evaluation

class ParserEvalTest : public ParserTest {
protected:
	// The value #eval gives, or the message it fails with.
	std::string Eval(const std::string &expression, const char *directive = "#eval ") {
		services.common.Clear();
		// The newline ends the expression, as #eval takes the rest of its line, and "end" shows
		// that reading continues behind it.
		std::vector<kaToken> tokens = Parse(std::string(directive) + expression + "\nend");
		if (!services.common.warnings.empty()) {
			return "error: " + Messages()[0];
		}
		std::string out;
		for (const kaToken &t : tokens) {
			// The other texts are joined without a space, which turns the separate "-" and "3"
			// into "-3".
			if (t != "end") {
				out += t.c_str();
			}
		}
		return out;
	}
};

TEST_F(ParserEvalTest, IntegerExpressions) {
	struct Case {
		const char *expression;
		const char *result;
	};
	// Results are 32-bit and wrap: 65536 * 65536 is 2^32, so 0. Division truncates toward zero, so
	// -7 / 2 is -3 with remainder -1. A shift by 32 moves the bit out, while 260 acts like 4 and
	// gives 16. The operators & ^ | bind in that order: 6 & 3 is 2, 8 ^ 1 is 9, and 2 | 9 is 11. A
	// fraction is cut before the sum, so 1.5 + 1 is 2.
	const Case cases[] = {
		{"7 - 10", "-3"},
		{"(2 + 3) * 4", "20"},
		{"2 + 3 * 4", "14"},
		{"2 * (3 + 4)", "14"},
		{"7 / 2", "3"},
		{"-7 / 2", "-3"},
		{"-7 % 2", "-1"},
		{"1 << 32", "0"},
		{"1 << 260", "16"},
		{"-1 >> 40", "-1"},
		{"-8 >> 1", "-4"},
		{"1 ? 2 : 3", "2"},
		{"0 ? 1 : 0", "0"},
		{"1 ? 5", "5"},
		{"0 ? 1 : 2 ? 3 : 4", "3"},  // left to right: (0 ? 1 : 2) ? 3 : 4
		{"!0 + 1", "2"},
		{"1 + !2", "1"},
		{"~0", "-1"},
		{"1 && 0 || 1", "1"},
		{"3 > 2 == 1", "1"},
		{"6 & 3 | 8 ^ 1", "11"},
		{"2 >= 2 && 1 <= 0", "0"},
		{"5 != 4", "1"},
		{"defined X", "0"},
		{"0x10 + 010 + 0b1", "25"},
		{"2147483647 + 1", "-2147483648"},
		{"-2147483648 / -1", "-2147483648"},
		{"-2147483648 % -1", "0"},
		{"65536 * 65536", "0"},
		{"1.5 + 1", "2"},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(Eval(c.expression), c.result) << c.expression;
	}
	EXPECT_EQ(Eval("#define X 4\n#eval X * X", ""), "16");
	EXPECT_EQ(Eval("#define X\n#eval defined(X) + defined X", ""), "2");

	// #eval pushes back the "-" and then the number
	std::vector<kaToken> tokens = Parse("#eval 7 - 10");
	ASSERT_EQ(tokens.size(), 2u);
	EXPECT_EQ(tokens[0].subtype, PUNC_SUB);
	EXPECT_EQ(tokens[1].subtype, TT_INTEGER | TT_DECIMAL | TT_LONG);
	EXPECT_EQ(tokens[1].GetIntValue(), 3);
}

TEST_F(ParserEvalTest, FloatExpressions) {
	struct Case {
		const char *expression;
		const char *result;
	};
	// Integers count as floating point here, so 1 / 4 is 0.25 and not 0. The result is written
	// with two decimals even where it is a truth value, as in "1.00".
	const Case cases[] = {
		{"1 / 4", "0.25"},
		{"1 / 0.5", "2.00"},
		{"0.1 + 0.2", "0.30"},
		{"2 - 3.5", "-1.50"},
		{"1 > 0.5", "1.00"},
		{"!0.0", "1.00"},
		{"0.0 ? 1 : 2", "2.00"},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(Eval(c.expression, "#evalfloat "), c.result) << c.expression;
	}
	EXPECT_EQ(Eval("1 % 2", "#evalfloat "), "error: illigal operator '%' on floating point operands\n");
	EXPECT_EQ(Eval("1 / 0", "#evalfloat "), "error: divide by zero in #if/#elif\n");
	std::vector<kaToken> tokens = Parse("#evalfloat 1 / 4");
	ASSERT_EQ(tokens.size(), 1u);
	EXPECT_EQ(tokens[0].subtype, TT_DECIMAL | TT_LONG | TT_FLOAT);
	EXPECT_EQ(tokens[0].GetFloatValue(), 0.25f);
}

TEST_F(ParserEvalTest, ExpressionErrors) {
	struct Case {
		const char *expression;
		const char *message;
	};
	const Case cases[] = {
		{"", "no value after #if/#elif"},
		{"1 / 0", "divide by zero in #if/#elif\n"},
		{"1 % 0", "divide by zero in #if/#elif\n"},
		{"1 +", "trailing operator in #if/#elif"},
		{"(1", "too many ( in #if/#elif"},
		{"1)", "too many ) in #if/#elsif"},
		{"1 2", "syntax error in #if/#elif"},
		{"1 defined X", "syntax error in #if/#elif"},
		{"x", "can't Evaluate 'x', not defined"},
		{"\"s\"", "can't Evaluate 's'"},
		{"1 = 2", "invalid operator '=' in #if/#elif"},
		{"1 ++ 2", "++ or -- used in #if/#elif"},
		{"1 !", "! or ~ after value in #if/#elif"},
		{"1 * * 2", "operator '*' after operator in #if/#elif"},
		{"- - 1", "misplaced minus sign in #if/#elif"},
		{"- (1)", "misplaced minus sign in #if/#elif"},
		{"1 : 2", ": without ? in #if/#elif"},
		{"1 ? 2 ? 3 : 4 : 5", "? after ? in #if/#elif"},
		{"defined", "defined() without name in #if/#elif"},
		{"defined(X", "defined missing ) in #if/#elif"},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(Eval(c.expression), std::string("error: ") + c.message) << c.expression;
	}
	// Makes 65 values with 64 operators between them, and it is the values that run out.
	std::string many = "1";
	for (int i = 0; i < 64; i++) {
		many += "+1";
	}
	EXPECT_EQ(Eval(many), "error: out of value space\n");
	// parentheses nest up to 128 deep
	const std::string deep(129, '(');
	EXPECT_EQ(Eval(deep + "1" + std::string(129, ')')), "error: #if/#elif nested more than 128 deep");
	// Dropping the first character leaves 128 opening parentheses, the deepest nesting accepted.
	EXPECT_EQ(Eval(deep.substr(1) + "1" + std::string(128, ')')), "1");
	EXPECT_EQ(Eval("#define A A\n#eval A", ""), "error: recursive define (removed recursion)");
	services.common.Clear();
	// Eval returns just the first message, which here comes from the #define. Parsing once more
	// and searching all messages also finds the one from #eval.
	Parse("#define A A\n#eval A");
	EXPECT_TRUE(Warned("can't Evaluate 'A', not defined"));
	// a failed #if ends the read
	EXPECT_EQ(Texts("a\n#if 1 +\nb\n#endif"), Strings({"a"}));
}

TEST_F(ParserEvalTest, DollarDirectives) {
	struct Case {
		const char *text;
		Strings texts;
	};
	// The closing parenthesis ends the expression, so it may run over several lines. A negative
	// result is two tokens, the sign and the magnitude, even for 2147483648, which does not fit a
	// signed int. When the evaluation fails, the "$" comes through as a plain token, followed by
	// what was not yet consumed.
	const Case cases[] = {
		{"$evalint((2 + 3) * 4)", {"20"}},
		{"$evalint(2 + 3 * 4) x", {"14", "x"}},
		{"$evalint(1 - 3)", {"-", "2"}},
		{"$evalint(-2147483648 / -1)", {"-", "2147483648"}},
		{"$evalfloat(1 / 4)", {"0.25"}},
		{"$evalfloat(1 /\n 0.5)", {"2.00"}},
		{"$foo", {"$", "foo"}},
		{"$evalint(x)", {"$", ")"}},
		{"$ 1", {"$", "1"}},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(Texts(c.text), c.texts) << c.text;
	}
	EXPECT_TRUE(Warned("can't Evaluate 'x', not defined"));
	services.common.Clear();
	EXPECT_EQ(Texts("$evalint(1)", LEXER_NO_DOLLAR_DIRECTIVES | LEXER_ERRORS_AS_WARNINGS),
		Strings({"$", "evalint", "(", "1", ")"}));
	EXPECT_EQ(Texts("$\nevalint"), Strings({"$", "evalint"}));
	EXPECT_TRUE(Warned("found '$' at end of line"));
	std::vector<kaToken> tokens = Parse("$evalint(7) $evalfloat(0.5)");
	ASSERT_EQ(tokens.size(), 2u);
	EXPECT_EQ(tokens[0].subtype, 0x10023);
	EXPECT_EQ(tokens[0].GetIntValue(), 7);
	EXPECT_EQ(tokens[1].subtype, 0x100A2);
	EXPECT_EQ(tokens[1].GetFloatValue(), 0.5f);
	// The integer value of the same token is 0.5 with its fraction cut off.
	EXPECT_EQ(tokens[1].GetUnsignedIntValue(), 0u);
}

// ---------------------------------------------------------------- reading family

TEST_F(ParserTest, ReadingThroughDefines) {
	buffer.reset(new ExactBuffer("#define N -5\n#define V ( 1 N 3 )\nN V x y\nz { a\n{\nb\n}\n}\nq"));
	parser.LoadMemory(buffer->data(), buffer->length(), "read");
	parser.SetFlags(LEXER_ERRORS_AS_WARNINGS);
	// N expands to two tokens, "-" and "5", and ParseInt has to take the sign from the define as
	// well. The matrix below meets the same pair inside its parentheses.
	EXPECT_EQ(parser.ParseInt(), -5);
	float m[3];
	ASSERT_TRUE(parser.Parse1DMatrix(3, m));
	EXPECT_EQ(m[1], -5.0f);
	// A check that does not match leaves the token in place, so x is still there for the peek,
	// which does not consume it either. The type check then takes it.
	EXPECT_FALSE(parser.CheckTokenString("y"));
	EXPECT_TRUE(parser.PeekTokenString("x"));
	kaToken token;
	EXPECT_TRUE(parser.CheckTokenType(TT_NAME, 0, &token));
	EXPECT_TRUE(parser.ReadTokenOnLine(&token));
	EXPECT_STREQ(token.c_str(), "y");
	EXPECT_FALSE(parser.ReadTokenOnLine(&token));
	EXPECT_STREQ(token.c_str(), "y");  // left as it was
	// The failed read on the line above did not use up z, it is still the next token.
	ASSERT_TRUE(parser.ExpectTokenString("z"));
	kaStr out;
	// The section is rebuilt from tokens and not copied: a crossed line becomes "\r\n", and the
	// contents of the inner block are indented by a tab.
	EXPECT_STREQ(parser.ParseBracedSection(out, 0), "{a \r\n{ \r\n\tb \r\n} \r\n} ");
	// The token that does not match is consumed: once a and b below are read back, nothing is left
	// in the source.
	EXPECT_FALSE(parser.ExpectTokenString("r"));
	EXPECT_EQ(services.common.warnings.back(), "file read, line 9: expected 'r' but found 'q'");

	// put back any number of tokens, the last one first
	kaToken a, b;
	a = "a";
	a.type = TT_NAME;
	b = "b";
	b.type = TT_NAME;
	parser.UnreadToken(&a);
	parser.UnreadToken(&b);
	ASSERT_TRUE(parser.ReadToken(&token));
	EXPECT_STREQ(token.c_str(), "b");
	ASSERT_TRUE(parser.ReadToken(&token));
	EXPECT_STREQ(token.c_str(), "a");
	EXPECT_FALSE(parser.ReadToken(&token));
	// Reading again at the end keeps returning false.
	EXPECT_FALSE(parser.ReadToken(&token));
}

TEST_F(ParserTest, RestOfLineAndMarker) {
	buffer.reset(new ExactBuffer("start  a  \"b\" c\nnext /* c */ line\nlast"));
	parser.LoadMemory(buffer->data(), buffer->length(), "marker");
	kaToken token;
	ASSERT_TRUE(parser.ReadToken(&token));
	parser.SetMarker();
	for (int i = 0; i < 3; i++) {
		ASSERT_TRUE(parser.ReadToken(&token));
	}
	kaStr out;
	parser.GetStringFromMarker(out);
	// The raw text starts at the first token after the marker and keeps the inner spaces and
	// quotes. The clean form is made of the token texts alone, so both are gone.
	EXPECT_STREQ(out.c_str(), "a  \"b\" c");
	parser.GetStringFromMarker(out, true);
	EXPECT_STREQ(out.c_str(), "abc");
	EXPECT_STREQ(parser.ParseRestOfLine(out), "");  // "next" stands on the next line
	// "next" has been read from the script and put back, so the marker lies behind it. That is why
	// the text taken from this marker further down is "line" without "next".
	parser.SetMarker();
	ASSERT_TRUE(parser.ReadToken(&token));
	EXPECT_STREQ(token.c_str(), "next");
	EXPECT_STREQ(parser.ParseRestOfLine(out), "line");
	// the text ends where the token put back begins
	parser.GetStringFromMarker(out);
	EXPECT_STREQ(out.c_str(), "line");
	EXPECT_TRUE(parser.SkipRestOfLine());
	ASSERT_TRUE(parser.ReadToken(&token));
	EXPECT_STREQ(token.c_str(), "last");
	// There is no line left to skip after the last token.
	EXPECT_FALSE(parser.SkipRestOfLine());

	// without a marker the text starts at the beginning
	parser.FreeSource();
	buffer.reset(new ExactBuffer("x y"));
	parser.LoadMemory(buffer->data(), buffer->length(), "m");
	ASSERT_TRUE(parser.ReadToken(&token));
	parser.SetMarker();
	parser.GetStringFromMarker(out);
	EXPECT_STREQ(out.c_str(), "x");
	kaStr ws;
	ASSERT_TRUE(parser.ReadToken(&token));
	EXPECT_EQ(parser.GetLastWhiteSpace(ws), 1);
}

TEST_F(ParserTest, MisuseIsFatal) {
	kaParser p;
	kaToken token;
	// Using the parser in the wrong order raises the fatal error of the test services, not the
	// kaException that a bad text causes.
	EXPECT_THROW(p.ReadToken(&token), TestFatalError);
	EXPECT_EQ(services.common.lastError, "kaParser::ReadSourceToken: not loaded");
	p.LoadMemory("a", 1, "m");
	EXPECT_THROW(p.LoadMemory("a", 1, "m"), TestFatalError);
	EXPECT_EQ(services.common.lastError, "kaParser::loadMemory: another source already loaded");
	EXPECT_THROW(p.LoadFile("a"), TestFatalError);
	EXPECT_EQ(services.common.lastError, "kaParser::loadFile: another source already loaded");
	EXPECT_STREQ(p.GetPunctuationFromId(PUNC_MERGE), "##");
	EXPECT_EQ(p.GetPunctuationId("..."), PUNC_PARMS);
}

// Every prefix of a text with each construct, in a block of exactly that size.
TEST_F(ParserTest, ASourceCutAtAnyByteIsNeverReadPastItsEnd) {
	const std::string text =
		"#define F(x, y) x ## y # x\n#define G F(a, b)\n#if defined(G) && 1 + 2 * 3 > (4 ? 5 : 6)\n"
		"G \"s\" \"t\" $evalint(1 << 3) $evalfloat(1 / 4)\n#else\nno\n#endif\n#eval 7 - 10\n#undef G\nend";
	// The bound is inclusive, so the run goes from the empty text to the whole one.
	for (size_t cut = 0; cut <= text.size(); cut++) {
		// The parser of the previous round has already been destroyed, so its block can be
		// replaced.
		buffer.reset(new ExactBuffer(text.substr(0, cut)));
		kaParser p(buffer->data(), buffer->length(), "cut", LEXER_NO_ERRORS | LEXER_NO_WARNINGS);
		kaToken token;
		int count = 0;
		// The whole text yields far fewer than 1000 tokens, so reaching the cap means a cut made
		// the parser repeat itself. Each round stops at the first failed read.
		while (count < 1000 && p.ReadToken(&token)) {
			count++;
		}
		EXPECT_LT(count, 1000) << cut;
	}
}

}  // namespace
