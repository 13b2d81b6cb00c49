/*
 * Tests the string class itself: how it stores and grows its text, compares, searches, edits,
 * hashes and copies into fixed buffers. Most tests loop over a table, and where a family of
 * methods shares one table an enum in each row picks the call. Misuse is checked in two ways:
 * broken preconditions must kill a child process, while size and memory failures must arrive as
 * exceptions through the test services. A recurring theme is an argument that points into the
 * string being changed, which must give the same result as a separate copy would.
 */
#include "kalib/Str.h"

#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "support/TestServices.h"

// The sanitizers' allocator and the ARM emulator do not honour an address-space
// limit the way the C heap does natively.
#if !defined(TAVRO_SANITIZE) && !defined(__arm__)
#define TAVRO_LIMITED_HEAP_TEST 1
#include <sys/resource.h>
#include <unistd.h>
#endif

// ------------------------------------------------------------------ storage

TEST(StrStorage, InlineUpTo19BytesThenHeapIn32ByteSteps) {
	struct Case {
		int length;
		int allocated;  // 0 while the text lives inline
	};
	// The terminator counts towards the capacity. 19 characters and a terminator make 20 bytes and
	// stay inline, 20 characters need 21 and get 32, and 32 characters need 33 and get 64.
	const Case cases[] = {{0, 0}, {19, 0}, {20, 32}, {31, 32}, {32, 64}, {63, 64}, {64, 96}};
	for (const Case &c : cases) {
		const std::string text(size_t(c.length), 'x');
		// Default construction followed by assignment, construction from text and copying are
		// three separate ways to fill a string, and all must choose the same capacity.
		kaStr assigned;
		assigned = text.c_str();
		const kaStr constructed(text.c_str());
		const kaStr copied(constructed);
		// The list needs one element type. The address of assigned is a pointer to non-const,
		// unlike the other two, hence the cast.
		for (const kaStr *s : {(const kaStr *)&assigned, &constructed, &copied}) {
			EXPECT_EQ(s->Length(), c.length);
			EXPECT_EQ(s->Allocated(), c.allocated) << c.length;
			EXPECT_EQ(std::string(s->c_str()), text);
		}
	}
}

TEST(StrStorage, BufferGrowsByAppendingAndNeverShrinks) {
	kaStr s;
	int reallocations = 0;
	int last = s.Allocated();
	for (int i = 0; i < 200; i++) {
		s += 'a';
		if (s.Allocated() != last) {
			reallocations++;
			last = s.Allocated();
			EXPECT_EQ(last % 32, 0);
		}
		// Allocated() is 0 while the text is inline, so the inline size stands in for it. The
		// capacity must be strictly greater than the length to leave room for the terminator.
		EXPECT_GT(s.Allocated() ? s.Allocated() : kaStr::STR_ALLOC_BASE, s.Length());
	}
	// 200 characters and the terminator need 201 bytes, which rounds up to 224, or seven steps of
	// 32.
	EXPECT_EQ(reallocations, 7);  // 32, 64, ... 224
	s = "short";
	// A shorter text and Empty() both keep the heap buffer; Clear() is the call that gives it back
	// and returns the string to inline storage.
	EXPECT_EQ(s.Allocated(), 224);
	s.Empty();
	EXPECT_EQ(s.Allocated(), 224);
	s.Clear();
	EXPECT_EQ(s.Allocated(), 0);
	EXPECT_STREQ(s.c_str(), "");
	// a direct request below the capacity changes nothing
	s = std::string(40, 'q').c_str();
	s.ReAllocate(10, true);
	// 40 characters and the terminator had rounded up to 64 bytes, and the request for 10 must
	// neither shrink the buffer nor cut the text.
	EXPECT_EQ(s.Allocated(), 64);
	EXPECT_EQ(s.Length(), 40);
}

TEST(StrStorage, FreeDataLeavesAnEmptyInlineString) {
	// One length is stored inline and the other on the heap, so both kinds of storage are
	// released. The string has to be usable again afterwards.
	for (int length : {5, 50}) {
		kaStr s(std::string(size_t(length), 'z').c_str());
		s.FreeData();
		EXPECT_EQ(s.Length(), 0);
		EXPECT_EQ(s.Allocated(), 0);
		EXPECT_STREQ(s.c_str(), "");
		s = "again";
		EXPECT_STREQ(s.c_str(), "again");
	}
}

TEST(StrStorage, NumberConstructors) {
	struct Case {
		float value;
		const char *text;
	};
	// Zeros are removed only behind the decimal point, so 100 keeps its own. The last row is the
	// exact value of the float nearest to 1e20; its 21 digits no longer fit inline.
	const Case floats[] = {{1.5f, "1.5"}, {100.0f, "100"}, {0.0f, "0"}, {0.5f, "0.5"},
		{-3.0f, "-3"}, {-0.25f, "-0.25"}, {1e20f, "100000002004087734272"}};
	for (const Case &c : floats) {
		EXPECT_STREQ(kaStr(c.value).c_str(), c.text) << c.value;
	}
	EXPECT_STREQ(kaStr(0).c_str(), "0");
	EXPECT_STREQ(kaStr(-42).c_str(), "-42");
	// INT_MIN has no positive counterpart in an int, so a conversion that negates first would
	// overflow.
	EXPECT_STREQ(kaStr(INT_MIN).c_str(), "-2147483648");
	EXPECT_STREQ(kaStr((const char *)nullptr).c_str(), "");
}

TEST(StrStorage, AssignmentFromItsOwnText) {
	// The first text is stored inline, the second on the heap.
	for (const char *text : {"abcdef", "abcdefghijklmnopqrstuvwxyz0123456789"}) {
		kaStr s(text);
		// Source and destination overlap, shifted by two characters. The text must be moved within
		// the buffer, and the buffer must not be released before it has been read.
		s = s.c_str() + 2;
		EXPECT_EQ(std::string(s.c_str()), std::string(text + 2));
		EXPECT_EQ(s.Length(), int(strlen(text)) - 2);
		s = s.c_str();
		EXPECT_EQ(std::string(s.c_str()), std::string(text + 2));
		// Self-assignment must not free or empty the text it is about to copy. Assigning a null
		// pointer, two lines on, gives an empty string.
		s = s;
		EXPECT_EQ(std::string(s.c_str()), std::string(text + 2));
		s = (const char *)nullptr;
		EXPECT_STREQ(s.c_str(), "");
	}
}

TEST(StrStorage, AppendingAndInsertingItsOwnTextWhileGrowing) {
	// each of these grows the buffer while reading from it
	kaStr a("0123456789abcdef");
	// The 16 characters start inline, and doubling them needs 33 bytes, so the text moves to the
	// heap while the argument still points at the inline bytes.
	a += a.c_str();
	EXPECT_STREQ(a.c_str(), "0123456789abcdef0123456789abcdef");
	// Offset 30 names the last two characters, "ef". The first character appended lands on the
	// terminator that ends the source, so the source's length has to be known before copying
	// begins.
	a += a.c_str() + 30;
	EXPECT_STREQ(a.c_str(), "0123456789abcdef0123456789abcdefef");
	kaStr b("0123456789abcdef0123456789");
	// Doubling 26 characters needs 53 bytes where 32 were allocated. The old heap buffer is also
	// the source, so it may be freed only after both copies are made.
	b += b;
	EXPECT_STREQ(b.c_str(), "0123456789abcdef01234567890123456789abcdef0123456789");
	kaStr c("0123456789abcdefghij");
	// The source at offset 10 lies behind the insertion point at 2, so opening a gap of ten
	// characters moves the source as well. The inserted text must be what stood there before the
	// move.
	c.Insert(c.c_str() + 10, 2);
	EXPECT_STREQ(c.c_str(), "01abcdefghij23456789abcdefghij");
}

TEST(StrStorage, ConcatenationAndInsert) {
	const kaStr a("abc");
	EXPECT_STREQ((a + kaStr("def")).c_str(), "abcdef");
	EXPECT_STREQ((a + "xyz").c_str(), "abcxyz");
	EXPECT_STREQ(("xyz" + a).c_str(), "xyzabc");
	// A null operand counts as empty text on either side of the operator. The cast gives the bare
	// nullptr a type, so that the const char * form is chosen.
	EXPECT_STREQ((a + (const char *)nullptr).c_str(), "abc");
	EXPECT_STREQ(((const char *)nullptr + a).c_str(), "abc");
	kaStr b(a);
	b += (const char *)nullptr;
	b.Append((const char *)nullptr);
	EXPECT_STREQ(b.c_str(), "abc");

	struct Case {
		int index;
		const char *result;
	};
	// An index outside the text is clamped: -5 inserts at the front and 99 at the end.
	const Case inserts[] = {{-5, "XYabc"}, {0, "XYabc"}, {1, "aXYbc"}, {3, "abcXY"}, {99, "abcXY"}};
	for (const Case &c : inserts) {
		kaStr s("abc");
		s.Insert("XY", c.index);
		EXPECT_STREQ(s.c_str(), c.result) << c.index;
	}
}

TEST(StrStorage, SubstringsAndSmallEdits) {
	const kaStr s("Hello, World");
	struct Case {
		int start, count;
		const char *mid;
	};
	// The count is clipped to what is left, and a start at or past the length of 12 gives an empty
	// result, as does a count of zero or less. A negative start is not forgiven;
	// BrokenContractsAbort covers it.
	const Case mids[] = {{0, 5, "Hello"}, {7, 100, "World"}, {12, 1, ""}, {50, 3, ""}, {3, 0, ""},
		{3, -2, ""}};
	for (const Case &c : mids) {
		EXPECT_STREQ(s.Mid(c.start, c.count).c_str(), c.mid) << c.start << "," << c.count;
	}
	EXPECT_STREQ(kaStr().Mid(0, 4).c_str(), "");
	kaStr self("abcdef");
	// The result is written into the very string it is taken from.
	EXPECT_STREQ(self.Mid(1, 3, self), "bcd");
	EXPECT_STREQ(s.Right(5).c_str(), "World");
	EXPECT_STREQ(s.Right(50).c_str(), "Hello, World");
	EXPECT_STREQ(s.Left(4).c_str(), "Hell");
	EXPECT_EQ(s.Last('o'), 8);
	EXPECT_EQ(s.Last('z'), -1);
	EXPECT_EQ(s[0], 'H');
	// Reading the index equal to the length is allowed and yields the terminator. One further
	// breaks the contract.
	EXPECT_EQ(s[s.Length()], '\0');

	kaStr lower("ABC xyz \xC0\xDE\xDF\xE0\xBF");
	lower.ToLower();
	// Lowering adds 32 to the Latin-1 capitals too: 0xC0 becomes 0xE0 and 0xDE becomes 0xFE. 0xDF
	// is treated the same way and becomes 0xFF, while 0xE0 and 0xBF stay as they are.
	EXPECT_STREQ(lower.c_str(), "abc xyz \xE0\xFE\xFF\xE0\xBF");
	kaStr cap("abcdef");
	// A cap above the length changes nothing. Only the cap of 3 shortens the text.
	cap.CapLength(10);
	EXPECT_STREQ(cap.c_str(), "abcdef");
	cap.CapLength(3);
	EXPECT_STREQ(cap.c_str(), "abc");
	cap.Fill('-', 25);
	EXPECT_EQ(std::string(cap.c_str()), std::string(25, '-'));
}

TEST(StrStorage, BrokenContractsAbort) {
	// Each death check runs its statement in a child process and matches the text against what the
	// child prints to stderr, so s stays intact for the next one. Index 3 would be the terminator;
	// 4 and -1 are the first indexes out of range on either side.
	kaStr s("abc");
	EXPECT_DEATH((void)s[4], "index");
	EXPECT_DEATH((void)s[-1], "index");
	EXPECT_DEATH(s.ReAllocate(0, true), "amount > 0");
	EXPECT_DEATH((void)kaStr::Cmpn("a", "b", -1), "n >= 0");
	EXPECT_DEATH((void)kaStr::Icmpn("a", "b", -1), "n >= 0");
	EXPECT_DEATH((void)kaStr::IcmpnPath("a", "b", -1), "n >= 0");
	EXPECT_DEATH((void)s.Icmp(nullptr), "text");
	// An empty pattern matches whatever is printed, so this line requires only that the process
	// dies.
	EXPECT_DEATH((void)(s == (const char *)nullptr), "");
	EXPECT_DEATH((void)s.Mid(-1, 2), "start >= 0");
}

TEST_F(ServicesTest, ImpossibleSizesEndThroughFatalError) {
	kaStr s;
	// Rounding INT_MAX up to a multiple of 32 gives 2147483648, one more than an int holds, so the
	// size has to be refused before it is rounded.
	EXPECT_THROW(s.ReAllocate(INT_MAX, true), TestFatalError);
	EXPECT_EQ(services.common.lastKind, ERR_FATAL);
}

#ifdef TAVRO_LIMITED_HEAP_TEST
// Under a small address-space limit the C heap refuses, and the string ends
// through FatalError instead of writing through a null buffer.
static void GrowUnderMemoryLimit() {
	// This is a plain function and not a ServicesTest, so it creates its own services for
	// FatalError to report through.
	ScopedServices services;
	struct rlimit limit;
	// The limit is 512 MiB and the request below is 1 GiB, so the allocation cannot succeed. An
	// ordinary process cannot raise a lowered hard limit again, which is why this function must
	// run only in the child of a death test.
	limit.rlim_cur = limit.rlim_max = 512u << 20;
	setrlimit(RLIMIT_AS, &limit);
	kaStr s("a heap string of more than twenty bytes");
	try {
		s.ReAllocate(1 << 30, true);
	} catch (const TestFatalError &e) {
		// The message goes to stderr because that is where EXPECT_EXIT looks for its pattern.
		fprintf(stderr, "%s\n", e.what());
		// Leaves at once, without running exit handlers in the forked child. Code 3 marks the
		// expected path; reaching the exit with 0 below means the allocation went through, and the
		// test fails.
		_exit(3);
	}
	_exit(0);
}

// GoogleTest runs suites whose names end in DeathTest before the others, which keeps the fork
// ahead of tests that might start threads.
TEST(StrStorageDeathTest, FailedAllocationEndsThroughFatalError) {
	EXPECT_EXIT(GrowUnderMemoryLimit(), ::testing::ExitedWithCode(3), "kaStr::ReAllocate: out of memory");
}
#endif

// -------------------------------------------------------------- comparisons

TEST(StrCompare, Family) {
	// Picks the comparison for a row. The length n matters only to CMPN, ICMPN and NPATH; the
	// other rows carry a 0 that is not passed on.
	enum Fn { CMP, CMPN, ICMP, ICMPN, NOCOLOR, PATH, NPATH };
	struct Case {
		Fn fn;
		const char *a, *b;
		int n;
		int expected;
	};
	// A caret followed by a space is no colour code, so "^ Hello" is compared from its caret,
	// which sorts before 'h'. In the path forms a file sorts after a folder at the same level,
	// hence "maps/x.map" after "maps/sub/y.map". In the last row the six characters end at 'a' and
	// 'b', and the slash that makes 'b' a folder lies just past them, so the lookup for it is not
	// bound by n; plain byte order would give -1.
	const Case cases[] = {
		{CMP, "abc", "abc", 0, 0},
		{CMP, "B", "a", 0, -1},  // upper case sorts before lower case
		{CMP, "abc", "ab", 0, 1},
		{CMP, "", "a", 0, -1},
		{CMP, "\xE9", "a", 0, 1},  // bytes compare unsigned
		{CMP, "zzzz", "a", 0, 1},  // the sign, not the difference
		{CMPN, "abcx", "abcy", 3, 0},
		{CMPN, "abcx", "abcy", 4, -1},
		{CMPN, "ab", "ab", 10, 0},
		{CMPN, "a", "b", 0, 0},
		{ICMP, "ABC", "abd", 0, -1},
		{ICMP, "HeLLo", "hello", 0, 0},
		{ICMP, "\xC9", "\xE9", 0, -1},  // folding is ASCII only
		{ICMP, "[", "a", 0, -1},        // 'A'-'Z' fold down, '[' stays
		{ICMPN, "ABCx", "abcY", 3, 0},
		{ICMPN, "ABCx", "abcY", 4, -1},
		{NOCOLOR, "^1Hello", "hello", 0, 0},
		{NOCOLOR, "^1He^7llo^", "hello^", 0, 0},
		{NOCOLOR, "^ Hello", "hello", 0, -1},
		{NOCOLOR, "^", "", 0, 1},
		{PATH, "maps/x.map", "maps/sub/y.map", 0, 1},
		{PATH, "maps/sub/y.map", "maps/x.map", 0, -1},
		{PATH, "a\\b", "A/B", 0, 0},
		{PATH, "a/b", "a/c", 0, -1},
		{PATH, "abc", "abd", 0, -1},
		{PATH, "a/x/1", "a/y/2", 0, -1},  // both go on into folders: the bytes decide
		{NPATH, "maps/a.map", "MAPS\\b.map", 5, 0},
		{NPATH, "maps/a.map", "maps/b/c", 6, 1},
	};
	for (const Case &c : cases) {
		int got = 0;
		switch (c.fn) {
		case CMP: got = kaStr::Cmp(c.a, c.b); break;
		case CMPN: got = kaStr::Cmpn(c.a, c.b, c.n); break;
		case ICMP: got = kaStr::Icmp(c.a, c.b); break;
		case ICMPN: got = kaStr::Icmpn(c.a, c.b, c.n); break;
		case NOCOLOR: got = kaStr::IcmpNoColor(c.a, c.b); break;
		case PATH: got = kaStr::IcmpPath(c.a, c.b); break;
		case NPATH: got = kaStr::IcmpnPath(c.a, c.b, c.n); break;
		}
		EXPECT_EQ(got, c.expected) << c.fn << " '" << c.a << "' '" << c.b << "' " << c.n;
	}
}

TEST(StrCompare, MembersAndOperators) {
	const kaStr s("Textures/Base");
	EXPECT_EQ(s.Cmp("Textures/Base"), 0);
	EXPECT_EQ(s.Icmp("textures/base"), 0);
	// Nine characters cover "Textures/" and stop before the parts that differ.
	EXPECT_EQ(s.Cmpn("Textures/X", 9), 0);
	EXPECT_EQ(s.Icmpn("TEXTURES", 8), 0);
	EXPECT_EQ(s.IcmpPath("textures\\base"), 0);
	// Only as many characters as the argument has are compared, with case and slash direction
	// ignored. "texturez" fails on its eighth character.
	EXPECT_EQ(s.IcmpPrefixPath("textures\\"), 0);
	EXPECT_NE(s.IcmpPrefixPath("texturez"), 0);
	EXPECT_EQ(kaStr("^2ok").IcmpNoColor("OK"), 0);
	EXPECT_TRUE(s == "Textures/Base");
	EXPECT_TRUE("Textures/Base" == s);
	EXPECT_TRUE(s == kaStr("Textures/Base"));
	EXPECT_TRUE(s != "textures/base");
	EXPECT_TRUE("x" != s);
}

// -------------------------------------------------------- search and filter

TEST(StrSearch, FindCharAndFindText) {
	struct CharCase {
		const char *text;
		char c;
		int start, end;
		int expected;
	};
	// The end index is inclusive and -1 means the whole text: the 'c' at index 2 is missed with an
	// end of 1 and found with 2. The terminator is never a match, even when the range reaches past
	// it.
	const CharCase chars[] = {
		{"abcabc", 'b', 0, -1, 1}, {"abcabc", 'b', 2, -1, 4}, {"abcabc", 'c', 0, 1, -1},
		{"abcabc", 'c', 0, 2, 2}, {"abc", 'z', 0, -1, -1}, {"", 'a', 0, -1, -1},
		{"abc", 'c', 0, 100, 2},  // a range past the text stops at its end
		{"abc", '\0', 0, 100, -1},
	};
	for (const CharCase &c : chars) {
		EXPECT_EQ(kaStr::FindChar(c.text, c.c, c.start, c.end), c.expected) << c.text << " " << c.c;
	}
	struct TextCase {
		const char *text, *pattern;
		bool casesensitive;
		int start, end;
		int expected;
	};
	// Here the end is exclusive, unlike in FindChar: "world" fills indexes 6 to 10, so an end of
	// 10 misses it and 11 finds it. An empty pattern is found at the start index. In
	// "a_b__pip_pipe" the try at index 4 matches "_pip" and then fails, and the search must go on
	// to 8.
	const TextCase texts[] = {
		{"hello world", "world", true, 0, -1, 6}, {"hello world", "WORLD", true, 0, -1, -1},
		{"hello world", "WORLD", false, 0, -1, 6}, {"hello world", "o", true, 5, -1, 7},
		{"hello world", "world", true, 0, 10, -1}, {"hello world", "world", true, 0, 11, 6},
		{"hello", "", true, 3, -1, 3}, {"ab", "abc", true, 0, -1, -1},
		{"abc", "c", true, 0, 50, 2}, {"a[b", "[B", false, 0, -1, 1},
		// first bytes that match without the rest, a find at the very end
		{"a_b__pip_pipe", "_pipe", true, 0, -1, 8}, {"aab", "ab", true, 0, -1, 1},
		{"xab", "ab", true, 0, -1, 1}, {"xab", "ab", true, 0, 2, -1}, {"_pip", "_pipe", true, 0, -1, -1},
	};
	for (const TextCase &c : texts) {
		EXPECT_EQ(kaStr::FindText(c.text, c.pattern, c.casesensitive, c.start, c.end), c.expected)
			<< c.text << " / " << c.pattern;
	}
	const kaStr s("Path/To/File");
	EXPECT_EQ(s.Find('/'), 4);
	EXPECT_EQ(s.Find('/', 5), 7);
	EXPECT_EQ(s.Find("to", false), 5);
	EXPECT_EQ(s.Find("to"), -1);
}

TEST(StrSearch, Filter) {
	struct Case {
		const char *filter, *name;
		bool casesensitive;
		bool matches;
	};
	// A '*' takes the first place where the literal run after it occurs and never tries a later
	// one. For "*b*a" on "ab", the first star stops at the 'b', nothing is left for the 'a', and
	// the match fails. A '?' or a set must consume one character, so neither matches at the end of
	// the name. The name may go on after the filter is used up, which is why an empty filter
	// matches everything.
	const Case cases[] = {
		{"*.map", "test.map", true, true},
		{"*.map", "test.mapx", true, true},  // only a prefix needs to match
		{"*.map", "test.ma", true, false},
		{"te?t", "test", true, true},
		{"a?", "a", true, false},
		{"?", "", true, false},
		{"[a-c]x", "bx", true, true},
		{"[a-c]x", "dx", true, false},
		{"[a-c]x", "cx", true, true},
		{"abc", "abcdef", true, true},
		{"abc", "ab", true, false},
		{"", "anything", true, true},
		{"*", "", true, true},
		{"ABC", "abc", true, false},
		{"ABC", "abc", false, true},
		{"*MAP", "x.map", false, true},
		{"[A-C]", "b", false, true},
		{"[xyz]1", "y1", true, true},
		{"[xyz]1", "w1", true, false},
		{"[[x", "[x", true, true},
		{"[[x", "ax", true, false},
		{"*[[x", "ab[x", true, true},  // "[[" in a star's run is a literal '['
		{"*a*b", "xxaxxb", true, true},
		{"*b*a", "ab", true, false},  // no backtracking past the first match
		{"*a?c", "zabc", true, true},
		{"[]]]x", "]x", true, true},  // "]]" inside a set is the item ']'
		{"[a-]x", "-x", true, true},  // '-' before the closing ']' is a plain item
		{"[a", "a", true, true},      // a set that runs off the filter's end uses it up
		{"[a", "b", true, false},
		{"[", "x", true, false},
		{"[ab", "", true, false},
		{"maps/*/[0-9]*", "maps/e1/3.map", true, true},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(kaStr::Filter(c.filter, c.name, c.casesensitive), c.matches)
			<< "'" << c.filter << "' on '" << c.name << "' cs=" << c.casesensitive;
	}
	// In the member form the string is the name and the argument is the filter.
	EXPECT_TRUE(kaStr("weapon_shotgun").Filter("WEAPON_*", false));
}

// ------------------------------------------------------------------- edits

TEST(StrEdit, Replace) {
	struct Case {
		const char *text, *old, *nw, *result;
	};
	// Matches are taken from left to right without overlap: "aaa" holds one "aa", and the last 'a'
	// stays. An empty search text changes nothing. The last row grows five characters to 34, so
	// the edit also has to leave inline storage.
	const Case cases[] = {
		{"aaaa", "aa", "b", "bb"},
		{"aaa", "aa", "b", "ba"},
		{"abc", "x", "y", "abc"},
		{"abc", "", "y", "abc"},
		{"a.b.c", ".", "::", "a::b::c"},
		{"a.b.c", ".", "", "abc"},
		{"Aa", "a", "b", "Ab"},  // case-sensitive
		{"short", "o", "a much longer replacement text", "sha much longer replacement textrt"},
	};
	for (const Case &c : cases) {
		kaStr s(c.text);
		s.Replace(c.old, c.nw);
		EXPECT_STREQ(s.c_str(), c.result) << c.text << " " << c.old << " -> " << c.nw;
		EXPECT_EQ(s.Length(), int(strlen(c.result)));
	}
	// the texts may come from the string itself
	kaStr self("xyxy");
	// The search text is the "xy" at offset 2 and the replacement is the whole "xyxy". Both must
	// be read as they were before the edit; two matches of two characters then become eight.
	self.Replace(self.c_str() + 2, self.c_str());
	EXPECT_STREQ(self.c_str(), "xyxyxyxy");
}

TEST(StrEdit, StripFamily) {
	// The C and S forms strip a character or a text as often as it occurs at that end, the ONCE
	// forms at most one time.
	enum Fn { LEAD_C, LEAD_S, LEAD_ONCE, TRAIL_C, TRAIL_S, TRAIL_ONCE, WHITESPACE, QUOTES };
	struct Case {
		Fn fn;
		const char *text, *arg;
		const char *result;
		bool returned;  // for the Once forms
	};
	// An empty argument strips nothing; it would match forever without shortening the text.
	// Trailing control bytes such as 0x01 count as whitespace but 0xA0 does not, so bytes must be
	// compared unsigned: as a signed char 0xA0 is negative and would look smaller than a space.
	// StripQuotes acts only when the text starts with a quote, so a lone closing quote stays.
	const Case cases[] = {
		{LEAD_C, "xxabcx", "x", "abcx", false},
		{LEAD_C, "xxx", "x", "", false},
		{LEAD_C, "", "x", "", false},
		{LEAD_S, "#str_#str_12", "#str_", "12", false},
		{LEAD_S, "abab", "", "abab", false},
		{LEAD_S, "aaa", "aa", "a", false},
		{LEAD_ONCE, "abab", "ab", "ab", true},
		{LEAD_ONCE, "abab", "b", "abab", false},
		{LEAD_ONCE, "abab", "", "abab", false},
		{LEAD_ONCE, "a", "abc", "a", false},
		{TRAIL_C, "xabcxx", "x", "xabc", false},
		{TRAIL_S, "a.tga.tga", ".tga", "a", false},
		{TRAIL_S, "abc", "", "abc", false},
		{TRAIL_ONCE, "a.tga.tga", ".tga", "a.tga", true},
		{TRAIL_ONCE, "a.tga", ".jpg", "a.tga", false},
		{TRAIL_ONCE, "ga", ".tga", "ga", false},
		{WHITESPACE, "text \t\r\n\x01", "", "text", false},
		{WHITESPACE, " \t", "", "", false},
		{WHITESPACE, "keep\xA0", "", "keep\xA0", false},
		{QUOTES, "\"abc\"", "", "abc", false},
		{QUOTES, "\"abc", "", "abc", false},
		{QUOTES, "\"", "", "", false},
		{QUOTES, "abc\"", "", "abc\"", false},
		{QUOTES, "", "", "", false},
	};
	for (const Case &c : cases) {
		kaStr s(c.text);
		// Stays false for the methods whose result is not read, which is why their rows say false.
		bool returned = false;
		switch (c.fn) {
		// Passing arg[0] selects the overload for a single character, while passing arg selects
		// the one for a text.
		case LEAD_C: s.StripLeading(c.arg[0]); break;
		case LEAD_S: s.StripLeading(c.arg); break;
		case LEAD_ONCE: returned = s.StripLeadingOnce(c.arg); break;
		case TRAIL_C: s.StripTrailing(c.arg[0]); break;
		case TRAIL_S: s.StripTrailing(c.arg); break;
		case TRAIL_ONCE: returned = s.StripTrailingOnce(c.arg); break;
		case WHITESPACE: s.StripTrailingWhitespace(); break;
		case QUOTES: s.StripQuotes(); break;
		}
		EXPECT_STREQ(s.c_str(), c.result) << c.fn << " '" << c.text << "' '" << c.arg << "'";
		EXPECT_EQ(s.Length(), int(strlen(c.result)));
		EXPECT_EQ(returned, c.returned) << c.fn << " '" << c.text << "'";
	}
	kaStr self("abcabc");
	// The argument is the second "abc" of the string itself. Removing the first one shifts the
	// text under that pointer, so the argument has to be kept apart for the second round to match
	// and leave nothing.
	self.StripLeading(self.c_str() + 3);
	EXPECT_STREQ(self.c_str(), "");
}

// ------------------------------------------------ colours, hashes, classes

TEST(StrColors, EscapesAreSkipped) {
	struct Case {
		const char *text;
		int length;
		const char *plain;
	};
	// An escape is a caret and the character after it, unless that is a space or the end of the
	// text. So "^^x" loses both carets and keeps only the 'x', while "a^" and "^ a" stay whole.
	const Case cases[] = {
		{"^1red^7", 3, "red"}, {"a^", 2, "a^"}, {"^ a", 3, "^ a"}, {"^^x", 1, "x"},
		{"^a^Zb", 1, "b"}, {"", 0, ""}, {"plain", 5, "plain"},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(kaStr::LengthWithoutColors(c.text), c.length) << c.text;
		char buffer[32];
		// The static RemoveColors edits the text in place, so it needs a writable copy and not the
		// literal.
		strcpy(buffer, c.text);
		EXPECT_STREQ(kaStr::RemoveColors(buffer), c.plain) << c.text;
		kaStr s(c.text);
		s.RemoveColors();
		EXPECT_STREQ(s.c_str(), c.plain);
		EXPECT_EQ(s.Length(), int(strlen(c.plain)));
	}
	EXPECT_EQ(kaStr::LengthWithoutColors(nullptr), 0);
}

TEST(StrHash, SumsOfBytesTimesPosition) {
	EXPECT_EQ(kaStr::Hash(""), 0);
	// Weights start at 119 and rise by one for each character: 97 * 119 + 98 * 120 = 23303.
	EXPECT_EQ(kaStr::Hash("ab"), 'a' * 119 + 'b' * 120);
	EXPECT_EQ(kaStr::Hash("\xFF"), 255 * 119);  // bytes count unsigned
	EXPECT_EQ(kaStr::IHash("AB"), kaStr::Hash("ab"));
	EXPECT_NE(kaStr::Hash("AB"), kaStr::Hash("ab"));
	// FileNameHash ignores case, slash direction and everything from the dot on, so both names
	// hash as "models/a".
	EXPECT_EQ(kaStr("Models/a.tga").FileNameHash(), kaStr("models\\a.ase").FileNameHash());
	// The sum is cut to ten bits: 23303 & 1023 = 775.
	EXPECT_EQ(kaStr("ab.x").FileNameHash(), ('a' * 119 + 'b' * 120) & 1023);
	// This sum is 3325495000, more than a signed 32-bit int can hold. The result must still be a
	// valid index from 0 to 1023 and not a negative number.
	const std::string longName(5000, '\xFE');
	const int hash = kaStr(longName.c_str()).FileNameHash();
	EXPECT_GE(hash, 0);
	EXPECT_LE(hash, 1023);
}

// Names the sum cannot tell apart (bytes +1, -2, +1 at three neighbouring
// places weigh nothing), short and long, mostly differ in their checks.
TEST(StrHash, TheCheckTellsApartNamesOfOneSum) {
	// In "bab" and "aca" the bytes differ by 1, -2 and 1 at weights 119, 120 and 121, and 119 -
	// 240 + 121 = 0. The digits 241 and 322 differ in the same way.
	const char *const pairs[][2] = {
		{ "bab", "aca" },
		{ "textures/base/bab.tga", "textures/base/aca.tga" },
		{ "models/mapobjects/item0241.lwo", "models/mapobjects/item0322.lwo" },
	};
	for (const auto &pair : pairs) {
		int check0, check1;
		// The sums have to be equal first, or a difference in the checks would prove nothing.
		ASSERT_EQ(kaStr::Hash(pair[0], check0), kaStr::Hash(pair[1], check1)) << pair[0];
		EXPECT_NE(check0, check1) << pair[0];
	}
}

// The hashes take eight bytes a step: every length from 0 to 40 (whole words
// and every tail) over bytes at the folding's edges ('@' and '[' beside 'A'
// and 'Z', bytes past 0x7F whose low seven bits are letters) gives the sum
// taken a byte at a time.
TEST(StrHash, WordStepsGiveTheByteSums) {
	const unsigned char mix[] = {'A', 'Z', '@', '[', 'a', 'z', 0xC1, 0xDA, 0xFF, 0x80, 0x7F, '/', '1', ' ', 0x01};
	for (int length = 0; length <= 40; length++) {
		for (int start = 0; start < int(sizeof(mix)); start++) {
			std::string text;
			// Unsigned arithmetic makes wrapping well defined, so these sums can be compared with
			// the hash after a cast to int.
			unsigned expected = 0, expectedFolded = 0;
			for (int i = 0; i < length; i++) {
				// A step of 7 shares no factor with the 15 bytes of the table, so any 15 positions
				// in a row use each byte once, and the start shifts which byte meets which
				// position.
				const unsigned char b = mix[(start + i * 7) % sizeof(mix)];
				text += char(b);
				const unsigned folded = b >= 'A' && b <= 'Z' ? b + 32u : b;
				expected += b * unsigned(i + 119);
				expectedFolded += folded * unsigned(i + 119);
			}
			EXPECT_EQ(kaStr::Hash(text.c_str()), int(expected)) << length << " " << start;
			EXPECT_EQ(kaStr::IHash(text.c_str()), int(expectedFolded)) << length << " " << start;
			// the forms with a check give the same sums, and texts that fold
			// alike the same folded check
			std::string lower = text;
			for (char &c : lower) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
			// Both start outside the valid range of 0 to 255. Two checks that were never written
			// would compare equal, and the range test at the end of the loop would then catch
			// them. By that point the folded hash has overwritten the plain one's check.
			int check = -1, lowerCheck = -1;
			EXPECT_EQ(kaStr::Hash(text.c_str(), check), int(expected));
			EXPECT_EQ(kaStr::IHash(text.c_str(), check), int(expectedFolded));
			kaStr::IHash(lower.c_str(), lowerCheck);
			EXPECT_EQ(check, lowerCheck) << length << " " << start;
			EXPECT_TRUE(check >= 0 && check <= 255);
		}
	}
	// the 32-bit sum wraps as the byte loop's does
	const std::string longName(100000, '\xFF');
	unsigned expected = 0;
	for (unsigned i = 0; i < longName.size(); i++) expected += 255u * (i + 119);
	EXPECT_EQ(kaStr::Hash(longName.c_str()), int(expected));
}

TEST(StrClasses, NumericLowerUpper) {
	struct Case {
		const char *text;
		bool numeric, lower, upper;
	};
	// A minus sign is accepted only in front and at most one point is allowed, but no digit is
	// required: "", "-" and "." all count as numeric. The letter tests cover bytes above 0x7F as
	// well, and the 'e' in "1e5" makes it lower case and not numeric.
	const Case cases[] = {
		{"-12.5", true, false, false}, {"1.2.3", false, false, false}, {"", true, false, false},
		{"-", true, false, false}, {".", true, false, false}, {"12-", false, false, false},
		{"abc", false, true, false}, {"ABC", false, false, true}, {"\xE0", false, true, false},
		{"\xC0", false, false, true}, {"\xD7", false, false, true}, {"1e5", false, true, false},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(kaStr::IsNumeric(c.text), c.numeric) << c.text;
		EXPECT_EQ(kaStr::HasLower(c.text), c.lower) << c.text;
		EXPECT_EQ(kaStr::HasUpper(c.text), c.upper) << c.text;
	}
	// A null text has no letters of either kind and must not be read.
	EXPECT_FALSE(kaStr::HasLower(nullptr));
	EXPECT_FALSE(kaStr::HasUpper(nullptr));
}

// ----------------------------------------------------------- fixed buffers

TEST_F(ServicesTest, CopynzCutsAndPads) {
	char buffer[8];
	memset(buffer, '#', sizeof(buffer));
	// Seven characters and the terminator fill the 8 bytes. The cut is silent, as the empty
	// warning list below confirms.
	kaStr::Copynz(buffer, "abcdefghijklmnopqrst", sizeof(buffer));
	EXPECT_STREQ(buffer, "abcdefg");
	memset(buffer, '#', sizeof(buffer));
	kaStr::Copynz(buffer, "ab", sizeof(buffer));
	// Compares all eight bytes, zeros included, since a plain string comparison would stop at the
	// first zero and miss an unpadded '#'.
	EXPECT_EQ(std::string(buffer, sizeof(buffer)), std::string("ab\0\0\0\0\0\0", 8));
	EXPECT_TRUE(services.common.warnings.empty());

	kaStr::Copynz(buffer, nullptr, sizeof(buffer));
	kaStr::Copynz(buffer, "x", 0);
	// A null source and a size below 1 each produce one warning, in call order, and leave the
	// buffer as it was.
	EXPECT_EQ(services.common.warnings,
		(std::vector<std::string>{"kaStr::Copynz: NULL src", "kaStr::Copynz: destsize < 1"}));
	EXPECT_EQ(std::string(buffer, 2), std::string("ab"));
}

TEST_F(ServicesTest, AppendToFixedBuffer) {
	char buffer[8] = "abc";
	// Three characters are in place, so four of the seven offered fit before the terminator. The
	// rest is dropped without a warning.
	kaStr::Append(buffer, sizeof(buffer), "defghij");
	EXPECT_STREQ(buffer, "abcdefg");
	// full: the room left is one byte, so nothing more fits
	kaStr::Append(buffer, sizeof(buffer), "x");
	EXPECT_STREQ(buffer, "abcdefg");
	EXPECT_EQ(services.common.warnings.size(), 0u);

	// Four characters fill the array and leave no terminator within its size. That is an error and
	// not a cut, because there is no valid end to append at.
	char unterminated[4] = {'a', 'b', 'c', 'd'};
	EXPECT_THROW(kaStr::Append(unterminated, sizeof(unterminated), "x"), kaException);
	EXPECT_EQ(services.common.lastError, "kaStr::Append: already overflowed");
}
