/*
 * Checks how kaCmdArgs splits a command line into arguments, substitutes console variables,
 * appends single arguments and joins them again. Both ways of filling it share two limits, 64
 * arguments and 2048 bytes of text including terminators, and exceeding them cuts the line instead
 * of failing. The cases compare plain string lists, while the test services supply the variables
 * and collect warnings.
 */
#include "kalib/CmdArgs.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kalib/services/CmdSystem.h"
#include "support/TestServices.h"

namespace {

using Strings = std::vector<std::string>;

// Copies the text out, so a result stays valid when the object is tokenized again.
Strings Args(const kaCmdArgs &args) {
	Strings out;
	for (int i = 0; i < args.Argc(); i++) {
		out.push_back(args.Argv(i));
	}
	return out;
}

class CmdArgsTest : public ServicesTest {};

TEST_F(CmdArgsTest, TokenizeFollowsTheLexicalRules) {
	services.cvars.Set("x", "abc");
	struct Case {
		const char *text;
		bool keepAsStrings;
		Strings args;
	};
	// A minus joins a directly following number but stays apart from a word or after a space:
	// "-1.5" is one argument, "-x" is two. Backslashes in quotes are literal, and adjacent quoted
	// strings are not merged. With keepAsStrings set, "a+b" still splits, but the plus stays with
	// the b.
	const Case cases[] = {
		{"map \"my level\" -5", false, {"map", "my level", "-5"}},
		{"say $x", false, {"say", "abc"}},
		{"say $", false, {"say"}},
		{"a - b -1.5", false, {"a", "-", "b", "-1.5"}},
		{"connect 127.0.0.1:28004", false, {"connect", "127.0.0.1:28004"}},
		{"exec configs/my.cfg; quit", false, {"exec", "configs/my.cfg", ";", "quit"}},
		{"bind \"\\\" \"echo\"", false, {"bind", "\\", "echo"}},
		{"a \"b\" \"c\"", false, {"a", "b", "c"}},
		{"a+b -5 'q r'", true, {"a", "+b", "-5", "q r"}},
		{"  ", false, {}},
		{"x @ y", false, {"x"}},  // no such punctuation: the line ends there
		// a quoted minus or dollar counts as the mark itself
		{"say \"-\" 5 \"$\"x", false, {"say", "-5", "abc"}},
		{"a -- 5 -x", false, {"a", "--", "5", "-", "x"}},
	};
	kaCmdArgs args;
	for (const Case &c : cases) {
		// The same object serves all the cases, so each call must replace the earlier arguments
		// completely.
		args.TokenizeString(c.text, c.keepAsStrings);
		EXPECT_EQ(Args(args), c.args) << c.text;
	}
	EXPECT_TRUE(services.common.warnings.empty());
	args.TokenizeString(nullptr, false);
	EXPECT_EQ(args.Argc(), 0);
	// An index out of range, negative ones included, gives an empty string and not null, so
	// callers can use the result directly.
	EXPECT_STREQ(args.Argv(0), "");
	EXPECT_STREQ(args.Argv(-1), "");
}

TEST_F(CmdArgsTest, ConsoleVariablesCanBeLeftAlone) {
	services.cvars.Set("rcon_password", "secret");
	kaCmdArgs args;
	// With the third argument false the dollar and the name stay two separate arguments, and the
	// variable's value never enters the line.
	args.TokenizeString("say $rcon_password", false, false);
	EXPECT_EQ(Args(args), Strings({"say", "$", "rcon_password"}));
	args.TokenizeString("say $rcon_password", false);
	EXPECT_EQ(Args(args), Strings({"say", "secret"}));
	// Without a variable system the lookup yields a placeholder instead of dereferencing null.
	kaLib::cvarSystem = nullptr;
	args.TokenizeString("say $rcon_password", false);
	EXPECT_EQ(Args(args), Strings({"say", "<unknown>"}));
}

TEST_F(CmdArgsTest, LimitsCutTheLine) {
	std::string words;
	for (int i = 0; i < 70; i++) {
		words += "w" + std::to_string(i) + " ";
	}
	kaCmdArgs args(words.c_str(), false);
	// The 64 words kept use only 246 bytes, so the argument count is what cuts this line, not the
	// buffer.
	EXPECT_EQ(args.Argc(), 64);
	EXPECT_STREQ(args.Argv(63), "w63");

	// 1000 + 1 and 1000 + 1 bytes fit; the third token would reach 2048
	const std::string k(1000, 'k');
	args.TokenizeString((k + " " + k + " " + k).c_str(), false);
	EXPECT_EQ(args.Argc(), 2);
	const std::string fits(2046, 'f');  // "a" uses 2 bytes: 2 + 2046 reaches 2048
	args.TokenizeString(("a " + fits).c_str(), false);
	EXPECT_EQ(args.Argc(), 1);
	// One character less passes: 2 + 2045 is 2047, and the terminator takes the last byte.
	args.TokenizeString(("a " + fits.substr(1)).c_str(), false);
	EXPECT_EQ(args.Argc(), 2);
}

TEST_F(CmdArgsTest, AppendArgFillsTheBuffer) {
	kaCmdArgs args;
	args.AppendArg("first");
	args.AppendArg(std::string(2000, 'x').c_str());
	args.AppendArg(std::string(100, 'y').c_str());
	ASSERT_EQ(args.Argc(), 3);
	// The first two arguments take 6 and 2001 bytes. Of the 41 left, one is for the terminator, so
	// 40 of the 100 characters remain.
	EXPECT_EQ(std::string(args.Argv(2)), std::string(2048 - 6 - 2001 - 1, 'y'));
	EXPECT_TRUE(services.common.warnings.empty());
	// With the buffer full, an argument is still counted but is empty, and the string copy warns
	// about its zero size.
	args.AppendArg("none");
	ASSERT_EQ(args.Argc(), 4);
	EXPECT_STREQ(args.Argv(3), "");
	EXPECT_EQ(services.common.warnings, Strings({"kaStr::Copynz: destsize < 1"}));
	for (int i = 0; i < 70; i++) {
		args.AppendArg("z");
	}
	EXPECT_EQ(args.Argc(), 64);
	EXPECT_STREQ(args.Argv(63), "");
	int count = 0;
	const char **argv = args.GetArgs(&count);
	EXPECT_EQ(count, 64);
	EXPECT_STREQ(argv[0], "first");
}

TEST_F(CmdArgsTest, ArgsJoinAndEscape) {
	kaCmdArgs args("a b c", false);
	// The defaults start at argument 1, leaving out the command, and an end of -1 means the last
	// argument. A negative start is treated as 0; a start past the end gives nothing, or just a
	// pair of quotes when escaping.
	EXPECT_STREQ(args.Args(), "b c");
	EXPECT_STREQ(args.Args(1, -1, false), "b c");
	EXPECT_STREQ(args.Args(0, 1), "a b");
	EXPECT_STREQ(args.Args(2, 1), "");
	EXPECT_STREQ(args.Args(2, 1, true), "\"\"");
	EXPECT_STREQ(args.Args(-3, 0), "a");

	kaCmdArgs pair;
	pair.AppendArg("x");
	pair.AppendArg("y\\z");
	const char *escaped = pair.Args(0, 1, true);
	// Each argument gets its own quotes and the backslash is doubled: 3 + 1 + 6 = 10 characters.
	EXPECT_STREQ(escaped, "\"x\" \"y\\\\z\"");
	EXPECT_EQ(strlen(escaped), 10u);

	std::string line;
	for (int i = 0; i < 64; i++) {
		line += std::string(39, char('a' + i % 26)) + " ";
	}
	kaCmdArgs many(line.c_str(), false);
	ASSERT_EQ(many.Argc(), 51);  // 51 * 40 bytes fit the buffer
	// Escaped, the line would need 51 * 41 + 50 = 2141 characters, so it is cut to 2047 plus the
	// terminator.
	EXPECT_EQ(strlen(many.Args(0, -1, true)), 2047u);
}

TEST_F(CmdArgsTest, ACopyOwnsItsText) {
	kaCmdArgs source("one two", false);
	kaCmdArgs copy;
	copy = source;
	kaCmdArgs constructed(source);
	// Overwriting the source reveals a copy that still points into the source's text buffer.
	source.TokenizeString("three", false);
	EXPECT_EQ(Args(copy), Strings({"one", "two"}));
	EXPECT_EQ(Args(constructed), Strings({"one", "two"}));
	EXPECT_EQ(Args(source), Strings({"three"}));
}

}  // namespace
