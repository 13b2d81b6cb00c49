/*
 * Exercises string formatting, path editing and text encoding conversion, mostly by walking tables
 * of inputs and expected results. Boundary cases sit in pairs, one that just fits and one a single
 * character longer, so the table itself shows where a limit lies. The test that expects warnings
 * and errors runs on ServicesTest and reads them back from services.common, clearing that record
 * between steps. Several tests pass a pointer into the string being changed, or keep two results
 * at once, to pin down how storage may be shared.
 */
#include "kalib/Str.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestServices.h"

// --------------------------------------------------------------- formatting

TEST(StrFormat, VaRotatesFourBuffersAndCutsAt16383) {
	char *first = va("%d", 1);
	std::vector<char *> next;
	for (int i = 2; i <= 5; i++) {
		next.push_back(va("%d", i));
	}
	EXPECT_EQ(next[3], first);  // the fifth call reuses the first buffer
	EXPECT_NE(next[0], first);
	EXPECT_NE(next[1], first);
	EXPECT_NE(next[2], first);
	// The loop variable starts at 2, so next[0] holds the second call and next[3] the fifth. The
	// fifth call wrote "5" over the "1" that first pointed at, while calls two to four kept their
	// text.
	EXPECT_STREQ(next[0], "2");
	EXPECT_STREQ(next[2], "4");
	EXPECT_STREQ(first, "5");

	const std::string longText(20000, 'v');
	const char *cut = va("%s", longText.c_str());
	EXPECT_EQ(strlen(cut), 16383u);
}

TEST_F(ServicesTest, SnPrintfCutsWarnsAndRefusesHugeOutput) {
	char buffer[16];
	memset(buffer, '#', sizeof(buffer));
	// The size passed is 5 although the array has 16 bytes, so the '#' at index 5 proves that
	// nothing is written past the given size. Four characters and the terminator are stored, and
	// the result is the size, 5, neither the 4 stored nor the 10 wanted.
	EXPECT_EQ(kaStr::snPrintf(buffer, 5, "%s", "0123456789"), 5);
	EXPECT_STREQ(buffer, "0123");
	EXPECT_EQ(buffer[5], '#');
	EXPECT_EQ(services.common.warnings,
		std::vector<std::string>{"kaStr::snPrintf: overflow of 10 in 5\n"});

	// Drops the overflow warning recorded above. Without this the check for an empty warning list
	// below would fail on it.
	services.common.Clear();
	EXPECT_EQ(kaStr::snPrintf(buffer, sizeof(buffer), "%d-%s", 42, "ok"), 5);
	EXPECT_STREQ(buffer, "42-ok");
	// Five characters and the terminator fill the size of 6, so the 5 returned here is a true
	// length. A cut shows as a result equal to the size, which is how a caller tells the two
	// apart.
	EXPECT_EQ(kaStr::snPrintf(buffer, 6, "%s", "12345"), 5);  // exactly fits
	EXPECT_TRUE(services.common.warnings.empty());

	const std::string huge(32000, 'h');
	EXPECT_THROW(kaStr::snPrintf(buffer, sizeof(buffer), "%s", huge.c_str()), kaException);
	EXPECT_EQ(services.common.lastError, "kaStr::snPrintf: overflowed buffer");
	// The buffer must still end in a zero byte after the call has thrown.
	EXPECT_EQ(buffer[15], '\0');
	services.common.Clear();
	// One character fewer, 31999, is an ordinary cut that returns the size of 16 and raises no
	// error. The refusal therefore starts at exactly 32000 characters.
	EXPECT_EQ(kaStr::snPrintf(buffer, sizeof(buffer), "%s", huge.c_str() + 1), 16);
	EXPECT_EQ(services.common.errorCount, 0);
}

TEST(StrFormat, VsnPrintfAndTheC99Forms) {
	char buffer[8];
	struct Case {
		const char *text;
		int vsn, c99;
	};
	// With 8 bytes, seven characters are the longest text that fits. Past that vsnPrintf reports
	// -1, while the C99 form returns the length the whole text would have had, 18 for the last
	// row.
	const Case cases[] = {{"", 0, 0}, {"abc", 3, 3}, {"1234567", 7, 7}, {"12345678", -1, 8},
		{"a much longer text", -1, 18}};
	for (const Case &c : cases) {
		EXPECT_EQ(V3_snprintfC99(buffer, sizeof(buffer), "%s", c.text), c.c99) << c.text;
		EXPECT_EQ(strlen(buffer), std::min<size_t>(strlen(c.text), 7));
		// vsnPrintf takes a va_list, which only a variadic function can build from plain
		// arguments. C++ allows no function definition inside another function, so a static member
		// of a local struct serves.
		struct Call {
			static int Vsn(char *dest, int size, const char *fmt, ...) {
				va_list args;
				va_start(args, fmt);
				// The result is held in a variable because va_end has to run before the function
				// returns.
				int r = kaStr::vsnPrintf(dest, size, fmt, args);
				va_end(args);
				return r;
			}
		};
		EXPECT_EQ(Call::Vsn(buffer, sizeof(buffer), "%s", c.text), c.vsn) << c.text;
	}
}

TEST(StrFormat, SprintfIntoAString) {
	kaStr s("old contents");
	EXPECT_EQ(sprintf(s, "%s=%d", "x", 12), 4);
	EXPECT_STREQ(s.c_str(), "x=12");
	const std::string longText(40000, 'L');
	// An overlong text is reported as -1, yet the string keeps the first 31998 characters. The
	// next two calls fix the limit: 31998 returns its own length, 31999 already returns -1.
	EXPECT_EQ(sprintf(s, "%s", longText.c_str()), -1);
	EXPECT_EQ(s.Length(), 31998);
	EXPECT_EQ(sprintf(s, "%s", longText.substr(0, 31998).c_str()), 31998);
	EXPECT_EQ(sprintf(s, "%s", longText.substr(0, 31999).c_str()), -1);
	EXPECT_EQ(s.Length(), 31998);
}

TEST(StrFormat, FormatHasNoLengthLimit) {
	EXPECT_STREQ(kaStr::Format("%s %d", "n", 7).c_str(), "n 7");
	// The angle brackets add two characters, so the results are 16001, 16002 and 50002 long. The
	// last is well beyond the 31998 at which sprintf into a kaStr stops.
	for (size_t length : {15999u, 16000u, 50000u}) {
		const std::string text(length, 'f');
		const kaStr s = kaStr::Format("<%s>", text.c_str());
		EXPECT_EQ(std::string(s.c_str()), "<" + text + ">");
		EXPECT_EQ(s.Length(), int(length) + 2);
	}
}

TEST(StrFormat, FormatNumberGroupsThousandsIn11Columns) {
	struct Case {
		int n;
		const char *text;
	};
	// Results are padded on the left to 11 characters: 1,234,567 takes nine and gets two spaces.
	// The width is a minimum, so 2,147,483,647 keeps all 13 characters. Groups after the first
	// keep their zeros, as in 1,000,001, and a negative number gets no commas.
	const Case cases[] = {
		{0, "          0"}, {12, "         12"}, {999, "        999"}, {1000, "      1,000"},
		{1234567, "  1,234,567"}, {1000000, "  1,000,000"}, {1000001, "  1,000,001"},
		{2147483647, "2,147,483,647"}, {-1234, "      -1234"},
	};
	for (const Case &c : cases) {
		EXPECT_STREQ(kaStr::FormatNumber(c.n).c_str(), c.text) << c.n;
	}
	// the caller's rotating buffers are left alone
	const char *held = va("held");
	kaStr::FormatNumber(1234567);
	EXPECT_STREQ(held, "held");
}

TEST(StrFormat, Units) {
	struct Case {
		float value;
		Measure_t measure;
		int unit;
		const char *text;
	};
	// The unit is an index from 0 for B to 3 for GB, and each step divides by 1024. A value moves
	// up only when it is greater than 1024: 1024 stays "1024.00 B", while 1536 becomes 1536 / 1024
	// = 1.50 KB. Bandwidth appends "/s" to the same units.
	const Case cases[] = {
		{1024.0f, MEASURE_SIZE, 0, "1024.00 B"},
		{1536.0f, MEASURE_SIZE, 1, "1.50 KB"},
		{1048576.0f, MEASURE_SIZE, 1, "1024.00 KB"},
		{3145728.0f, MEASURE_BANDWIDTH, 2, "3.00 MB/s"},
		{2147483648.0f, MEASURE_SIZE, 3, "2.00 GB"},
		{0.0f, MEASURE_BANDWIDTH, 0, "0.00 B/s"},
	};
	for (const Case &c : cases) {
		kaStr s;
		EXPECT_EQ(s.BestUnit("%.2f", c.value, c.measure), c.unit) << c.value;
		EXPECT_STREQ(s.c_str(), c.text);
	}
	kaStr s;
	// SetUnit uses the unit it is given instead of picking one, so 512 is shown as 512 / 1024 =
	// 0.5 KB.
	s.SetUnit("%.1f", 512.0f, 1, MEASURE_SIZE);
	EXPECT_STREQ(s.c_str(), "0.5 KB");
}

TEST(StrFormat, FloatArrayToString) {
	struct Case {
		std::vector<float> values;
		int precision;
		const char *text;
	};
	// Zeros are dropped only behind a decimal point, and the point goes with them: 100.00 becomes
	// "100", while 10 at precision 0 must not shrink to "1". The precision rounds, so 1.23456 at 3
	// gives "1.235". An empty array gives an empty text.
	const Case cases[] = {
		{{0.5f, 10.0f}, 3, "0.5 10"},
		{{2.0f, 3.0f}, 0, "2 3"},
		{{1.0f, 2.5f}, 2, "1 2.5"},
		{{0.0f, -0.25f, 100.0f}, 2, "0 -0.25 100"},
		{{10.0f}, 0, "10"},
		{{1.23456f}, 3, "1.235"},
		{{}, 2, ""},
	};
	for (const Case &c : cases) {
		EXPECT_STREQ(kaStr::FloatArrayToString(c.values.data(), int(c.values.size()), c.precision), c.text);
	}
	// long arrays stop at the buffer's end
	const std::vector<float> many(5000, 123456.75f);
	// Each value prints as nine characters and a separator, so the whole array would need about
	// 50000 characters.
	const char *text = kaStr::FloatArrayToString(many.data(), int(many.size()), 2);
	EXPECT_EQ(strlen(text), 16383u);
	// the four results of one statement stay apart
	const float one = 1, two = 2;
	const char *a = kaStr::FloatArrayToString(&one, 1, 0);
	const char *b = kaStr::FloatArrayToString(&two, 1, 0);
	EXPECT_STREQ(a, "1");
	EXPECT_STREQ(b, "2");
}

// ------------------------------------------------------ paths and file names

TEST(StrPath, Editing) {
	// Selects the method a row is run through. A failed check prints it as a number, counted from
	// 0 in this order.
	enum Fn {
		DEFAULT_PATH, APPEND_PATH, STRIP_FILENAME, STRIP_PATH, STRIP_EXT, STRIP_ABS_EXT, SET_EXT,
		DEFAULT_EXT, BACKSLASHES
	};
	struct Case {
		Fn fn;
		const char *text, *arg, *result;
	};
	// DefaultPath leaves a text with a leading slash alone. AppendPath puts one slash between the
	// parts and turns backslashes round. StripFileExtension ignores dots in folder names, while
	// StripAbsoluteFileExtension cuts at the first dot anywhere, so "a.b/c.tga" becomes "a". Both
	// extension setters take the extension with or without its dot, but DefaultFileExtension keeps
	// one that is already there.
	const Case cases[] = {
		{DEFAULT_PATH, "maps/a.map", "base/", "base/maps/a.map"},
		{DEFAULT_PATH, "/abs/a.map", "base/", "/abs/a.map"},
		{APPEND_PATH, "base", "/x\\y", "base/x/y"},
		{APPEND_PATH, "base/", "x", "base/x"},
		{APPEND_PATH, "", "/x", "x"},
		{APPEND_PATH, "base", "", "base"},
		{STRIP_FILENAME, "a/b/c", "", "a/b"},
		{STRIP_FILENAME, "/abc", "", ""},
		{STRIP_FILENAME, "abc", "", ""},
		{STRIP_FILENAME, "a/b/", "", "a/b"},
		{STRIP_PATH, "a/b/c.tga", "", "c.tga"},
		{STRIP_PATH, "c.tga", "", "c.tga"},
		{STRIP_PATH, "a/b/", "", ""},
		{STRIP_EXT, "a.b/c.tga", "", "a.b/c"},
		{STRIP_EXT, "a.b/c", "", "a.b/c"},
		{STRIP_EXT, "file.tar.gz", "", "file.tar"},
		{STRIP_ABS_EXT, "a.b/c.tga", "", "a"},
		{STRIP_ABS_EXT, "abc", "", "abc"},
		{SET_EXT, "gfx/a.b/pic.jpg", "tga", "gfx/a.b/pic.tga"},
		{SET_EXT, "gfx/a.b/pic", "tga", "gfx/a.b/pic.tga"},
		{SET_EXT, "maps/a.map", ".lin", "maps/a.lin"},
		{DEFAULT_EXT, "dir.x/auto", ".cfg", "dir.x/auto.cfg"},
		{DEFAULT_EXT, "dir.x/auto", "cfg", "dir.x/auto.cfg"},
		{DEFAULT_EXT, "dir/auto.txt", ".cfg", "dir/auto.txt"},
		{BACKSLASHES, "a\\b\\c/d", "", "a/b/c/d"},
	};
	for (const Case &c : cases) {
		kaStr s(c.text);
		switch (c.fn) {
		case DEFAULT_PATH: s.DefaultPath(c.arg); break;
		case APPEND_PATH: s.AppendPath(c.arg); break;
		case STRIP_FILENAME: s.StripFilename(); break;
		case STRIP_PATH: s.StripPath(); break;
		case STRIP_EXT: s.StripFileExtension(); break;
		case STRIP_ABS_EXT: s.StripAbsoluteFileExtension(); break;
		case SET_EXT: s.SetFileExtension(c.arg); break;
		case DEFAULT_EXT: s.DefaultFileExtension(c.arg); break;
		case BACKSLASHES: s.BackSlashesToSlashes(); break;
		}
		EXPECT_STREQ(s.c_str(), c.result) << c.fn << " '" << c.text << "' '" << c.arg << "'";
		// Compares the reported length with the real one, so an edit that moves the terminator
		// without adjusting the length fails here.
		EXPECT_EQ(s.Length(), int(strlen(c.result)));
	}
	kaStr s("base");
	s.AppendPath(nullptr);
	EXPECT_STREQ(s.c_str(), "base");
	// an extension taken from the string itself
	kaStr self("name.ext");
	// Offset 5 points at "ext" inside the string being edited. The argument has to survive the
	// removal of the old extension, or the result would lose it.
	self.SetFileExtension(self.c_str() + 5);
	EXPECT_STREQ(self.c_str(), "name.ext");
}

TEST(StrPath, Extraction) {
	struct Case {
		const char *text, *path, *name, *base, *extension;
	};
	// The base ends at the first dot of the name and the extension starts after the last, so
	// "file.tar.gz" gives "file" and "gz" and the middle part is in neither. A trailing slash
	// belongs to the name: "x/abc/" has the name "abc/", though its path is the whole text.
	const Case cases[] = {
		{"maps/a.b/file", "maps/a.b/", "file", "file", ""},
		{"file.tar.gz", "", "file.tar.gz", "file", "gz"},
		{"x/abc/", "x/abc/", "abc/", "abc/", ""},
		{"abc/", "abc/", "abc/", "abc/", ""},
		{"dir/pic.tga", "dir/", "pic.tga", "pic", "tga"},
		{"a.", "", "a.", "a", ""},
		{".cfg", "", ".cfg", "", "cfg"},
		{"x", "", "x", "x", ""},
		{"", "", "", "", ""},
	};
	for (const Case &c : cases) {
		const kaStr s(c.text);
		// Starts out non-empty so that a method which leaves its output untouched when there is
		// nothing to extract is caught.
		kaStr out("previous");
		s.ExtractFilePath(out);
		EXPECT_STREQ(out.c_str(), c.path) << "path of " << c.text;
		s.ExtractFileName(out);
		EXPECT_STREQ(out.c_str(), c.name) << "name of " << c.text;
		s.ExtractFileBase(out);
		EXPECT_STREQ(out.c_str(), c.base) << "base of " << c.text;
		s.ExtractFileExtension(out);
		EXPECT_STREQ(out.c_str(), c.extension) << "extension of " << c.text;
	}
	kaStr media;
	kaStr::StripMediaName("Textures\\Base\\Wall.TGA", media);
	EXPECT_STREQ(media.c_str(), "textures/base/wall");
	EXPECT_TRUE(kaStr::CheckExtension("pic.TGA", ".tga"));
	EXPECT_FALSE(kaStr::CheckExtension("pic.tga", ".jpg"));
	EXPECT_FALSE(kaStr::CheckExtension("a", ".tga"));
	EXPECT_TRUE(kaStr::CheckExtension("a", ""));
}

// ----------------------------------------------------------- text encodings

TEST(StrEncoding, Utf8ToIso8859) {
	struct Case {
		const char *in;
		char replacement;
		size_t outSize;
		const char *out;  // null: the conversion fails
	};
	// A character outside the target set is replaced once, however many bytes it took, and a
	// replacement of 0 drops it. Malformed input fails the whole conversion. The output size
	// includes the terminator: "abc" fits in 4, "abcd" does not, and a size of 0 cannot even hold
	// an empty text.
	const Case cases[] = {
		{"\xC3\xA9", '?', 8, "\xE9"},
		{"\xC3\xBF", '?', 8, "?"},  // U+00FF does not count as representable
		{"\xC3\xBF", 0, 8, ""},
		{"\xC0\x80", '?', 8, nullptr},  // overlong
		{"\xC2\xA0x", '?', 8, "\xA0x"},
		{"a\xE2\x82\xAC" "b", '?', 8, "a?b"},
		{"\xF0\x9F\x98\x80", '#', 8, "#"},
		{"\xE0\x80\x80", '?', 8, nullptr},  // overlong three-byte form
		{"\xED\xA0\x80", '?', 8, nullptr},  // a surrogate
		{"\xF0\x80\x80\x80", '?', 8, nullptr},
		{"\xF4\x90\x80\x80", '?', 8, nullptr},  // past U+10FFFF
		{"\xF5\x80\x80\x80", '?', 8, nullptr},
		{"\x80", '?', 8, nullptr},
		{"\xC3", '?', 8, nullptr},      // the continuation is missing
		{"\xE2\x82", '?', 8, nullptr},
		{"abc", '?', 4, "abc"},
		{"abcd", '?', 4, nullptr},  // output full
		{"", '?', 1, ""},
		{"a", '?', 0, nullptr},
	};
	for (const Case &c : cases) {
		char out[16];
		const char *result = V3_UTF8toISO8859_1(c.in, out, c.outSize, c.replacement);
		if (!c.out) {
			EXPECT_EQ(result, nullptr) << c.in;
		} else {
			// Success returns the output buffer itself. The assertion ends the test on a mismatch,
			// before the buffer is read as a string.
			ASSERT_EQ(result, out) << c.in;
			EXPECT_STREQ(out, c.out);
		}
	}
}

TEST(StrEncoding, Iso8859ToUtf8RoundTrip) {
	char latin[256];
	for (int i = 1; i < 256; i++) {
		latin[i - 1] = char(i);
	}
	latin[255] = '\0';
	char utf8[512];
	ASSERT_EQ(V3_ISO8859_1toUTF8(latin, utf8, sizeof(utf8)), utf8);
	// Bytes 1 to 127 stay single and the 128 bytes from 0x80 up take two each, 383 in all.
	EXPECT_EQ(strlen(utf8), 127u + 2u * 128u);
	EXPECT_EQ(V3_UTF8CountCodepoints(utf8, size_t(-1)), 255);
	char back[256];
	ASSERT_EQ(V3_UTF8toISO8859_1(utf8, back, sizeof(back), '?'), back);
	latin[254] = '?';  // 255 is never representable on the way back
	EXPECT_STREQ(back, latin);

	char small[4];
	// The text needs 1 + 2 bytes and a terminator, exactly the 4 available. Each of the next two
	// needs 5 and fails instead of being cut.
	EXPECT_STREQ(V3_ISO8859_1toUTF8("a\xE9", small, sizeof(small)), "a\xC3\xA9");
	EXPECT_EQ(V3_ISO8859_1toUTF8("ab\xE9", small, sizeof(small)), nullptr);
	EXPECT_EQ(V3_ISO8859_1toUTF8("abcd", small, sizeof(small)), nullptr);
}

TEST(StrEncoding, CountAndCutCodepoints) {
	const char *text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // 1 + 2 + 3 + 4 + 1 bytes
	struct CountCase {
		size_t limit;
		int count;
	};
	// The characters end at byte offsets 1, 3, 6, 10 and 11. A limit inside a character does not
	// count it, so 2 still gives 1 and 5 gives 2.
	const CountCase counts[] = {{size_t(-1), 5}, {0, 0}, {1, 1}, {2, 1}, {3, 2}, {5, 2}, {6, 3},
		{10, 4}, {11, 5}, {100, 5}};
	for (const CountCase &c : counts) {
		EXPECT_EQ(V3_UTF8CountCodepoints(text, c.limit), c.count) << c.limit;
	}
	EXPECT_EQ(V3_UTF8CountCodepoints("a\xE2\x82", size_t(-1)), 1);  // a cut-short sequence

	struct CutCase {
		int n;
		int kept;
	};
	// Kept is the byte length left: two characters take 1 + 2 = 3 bytes. A count of 0 cuts
	// nothing, and a count past the end keeps all 11 bytes.
	const CutCase cuts[] = {{0, 11}, {1, 1}, {2, 3}, {3, 6}, {4, 10}, {5, 11}, {9, 11}};
	for (const CutCase &c : cuts) {
		char buffer[16];
		// The cut is made in place, so each row needs a fresh copy.
		strcpy(buffer, text);
		EXPECT_EQ(V3_UTF8CutOffAfterNCodepoints(buffer, c.n), c.kept) << c.n;
		EXPECT_EQ(strlen(buffer), size_t(c.kept));
	}
	// a lead byte whose sequence runs past the terminator stops there
	char broken[8] = "ab\xF0";
	EXPECT_EQ(V3_UTF8CutOffAfterNCodepoints(broken, 5), 3);
}
