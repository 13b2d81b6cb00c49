// Formatted input from file streams: the conversions, where the stream is left,
// and the bounds on what string conversions may store.
#include <streams/file_stream.h>

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <cmath>
#include <memory>
#include <string>

#include "support/TempDir.h"

namespace {

// unique_ptr calls the deleter only for a non-null pointer, so a failed open never reaches
// filestream_close.
struct StreamCloser
{
	void operator()(filestream_handle *s) const { filestream_close(s); }
};
using Stream = std::unique_ptr<filestream_handle, StreamCloser>;

class FileStreamScanf : public ::testing::Test
{
protected:
	// Each call writes a new file (f0, f1, ...). In s = Over(...) the new stream is opened before
	// the old one closes, so reusing one name would overwrite a file still being read.
	Stream Over(const std::string &text)
	{
		return Stream(filestream_open(dir_.Write("f" + std::to_string(n_++), text).c_str(), 1, 0));
	}
	TempDir dir_;
	int n_ = 0;
};

TEST_F(FileStreamScanf, IntegersAndWhereTheStreamStops)
{
	struct Case { const char *text, *format; int result; int64_t value; int64_t pos; };
	// The width counts the sign, so %3d takes "-12" from "-12345". A lone "-" is given back
	// (position 0), but "0xg" counts as a converted 0 with the prefix used up (position 2).
	// Unknown or incomplete conversions end the scan with 0.
	const Case cases[] = {
		{"12 abc", "%d %d", 1, 12, 3},
		{"-12345", "%3d", 1, -12, 3},
		{"0x1F", "%i", 1, 31, 4}, {"017", "%i", 1, 15, 3}, {"-0x10", "%i", 1, -16, 5}, {"9", "%i", 1, 9, 1},
		{"0xg", "%x", 1, 0, 2}, {"ff", "%x", 1, 255, 2}, {"0x1", "%1x", 1, 0, 1}, {"777", "%o", 1, 511, 3},
		{"  +42z", "%u", 1, 42, 5}, {"abc", "%d", 0, 0, 0}, {"-", "%d", 0, 0, 0},
		{"%5", "%%%d", 1, 5, 2}, {"b1", "a%d", 0, 0, 0}, {"7", "%Ld", 0, 0, 0}, {"7", "%q", 0, 0, 0},
		{"7", "%", 0, 0, 0},
	};
	for (const Case &c : cases)
	{
		Stream s = Over(c.text);
		// Both start at 0, so a failed conversion shows as value 0. Formats with one conversion
		// ignore the extra argument.
		int v = 0, w = 0;
		EXPECT_EQ(c.result, filestream_scanf(s.get(), c.format, &v, &w)) << c.text << " " << c.format;
		EXPECT_EQ(c.value, v) << c.text << " " << c.format;
		EXPECT_EQ(c.pos, filestream_tell(s.get())) << c.text << " " << c.format;
	}
}

TEST_F(FileStreamScanf, SizesStoreTheirTypes)
{
	Stream s = Over("300 70000 -9000000000 -5 123 456 789 -1 4000000000");
	signed char hh = 0;
	short h = 0;
	long long ll = 0;
	long l = 0;
	size_t z = 0;
	ptrdiff_t t = 0;
	int64_t i64 = 0;
	int i32 = 0;
	intmax_t j = 0;
	EXPECT_EQ(9, filestream_scanf(s.get(), "%hhd %hd %lld %ld %zu %td %I64d %I32d %jd", &hh, &h, &ll, &l, &z, &t, &i64,
		&i32, &j));
	// Values too large for the type keep their low bits: 300 - 256 = 44, and 70000 - 65536 = 4464
	// below.
	EXPECT_EQ(44, hh);
	EXPECT_EQ(4464, h);
	EXPECT_EQ(-9000000000LL, ll);
	EXPECT_EQ(-5L, l);
	EXPECT_EQ(123u, z);
	EXPECT_EQ(456, t);
	EXPECT_EQ(789, i64);
	EXPECT_EQ(-1, i32);
	EXPECT_EQ(4000000000, j);

	// %n stores the characters used so far, in its own type, and is not counted
	s = Over("42x");
	int n = -1;
	EXPECT_EQ(0, filestream_scanf(s.get(), "%*d%n", &n));
	EXPECT_EQ(2, n);
	s = Over("42 ");
	n = -1;
	EXPECT_EQ(0, filestream_scanf(s.get(), "%*d %n", &n));
	EXPECT_EQ(-1, n) << "the text ended before the %n";
	s = Over("abc");
	long long big = -1;
	signed char small = -1;
	EXPECT_EQ(0, filestream_scanf(s.get(), "ab%lln%hhn", &big, &small));
	EXPECT_EQ(2, big);
	EXPECT_EQ(2, small);

	// %p takes a whole pointer
	s = Over("0x7fff12345678 ff");
	void *p = nullptr, *q = nullptr;
	// The 0x prefix is optional, as the second value shows. Where pointers have 32 bits, the low
	// half of the first value is expected.
	EXPECT_EQ(2, filestream_scanf(s.get(), "%p %p", &p, &q));
	EXPECT_EQ((uintptr_t)0xFF, (uintptr_t)q);
	EXPECT_EQ(sizeof(void *) == 8 ? (uintptr_t)0x7fff12345678ull : (uintptr_t)0x12345678u, (uintptr_t)p);
}

TEST_F(FileStreamScanf, FloatingPoint)
{
	Stream s = Over("3.25 -1e400 1.2345 2.5e-3x 0.1");
	float f = 0, g = 0;
	double d = 0, e = 0, ld = 0;
	// %4g takes "1.23" and %*d the "45" left over; %*s takes the "x" after 2.5e-3. Suppressed
	// conversions are not counted, hence 5. %Lf stores a double here, so its argument must be a
	// double, not a long double.
	EXPECT_EQ(5, filestream_scanf(s.get(), "%f %le %4g%*d %Lf%*s %lf", &f, &d, &g, &e, &ld))
		<< "%*s stores nothing and needs no width";
	EXPECT_EQ(3.25f, f);
	// A number beyond the range of double becomes an infinity of the same sign and still counts as
	// converted.
	EXPECT_EQ(-INFINITY, d);
	EXPECT_EQ(1.23f, g) << "the width bounds the text parsed";
	EXPECT_EQ(2.5e-3, e);
	EXPECT_EQ(0.1, ld);

	s = Over("x");
	EXPECT_EQ(0, filestream_scanf(s.get(), "%f", &f));
	s = Over("1.5");
	// h names no floating type, so the conversion is refused although the text is a valid number.
	EXPECT_EQ(0, filestream_scanf(s.get(), "%hf", &f));
}

TEST_F(FileStreamScanf, StringsNeedAWidth)
{
	char buf[8];
	memset(buf, 'x', sizeof(buf));
	Stream s = Over("hello world");
	EXPECT_EQ(0, filestream_scanf(s.get(), "%s", buf));
	EXPECT_EQ('x', buf[0]) << "nothing is stored without a bound";
	EXPECT_EQ(0, filestream_scanf(s.get(), "%[a-z]", buf));
	EXPECT_EQ('x', buf[0]);

	s = Over("hello world");
	EXPECT_EQ(1, filestream_scanf(s.get(), "%3s", buf));
	EXPECT_STREQ("hel", buf);
	EXPECT_EQ(3, filestream_tell(s.get()));
	// The width leaves out the terminator, so 7 is the largest that fits buf[8].
	EXPECT_EQ(1, filestream_scanf(s.get(), "%7s", buf));
	EXPECT_STREQ("lo", buf);

	struct Case { const char *text, *format; int result; const char *want; };
	// A ] placed first belongs to the set, a reversed range z-a works as a-z, a leading - and a ^
	// that is not first are literal, and a set without its closing ] fails. An expected "x" means
	// out was left untouched.
	const Case sets[] = {
		{",abc", "%7[^,]", 0, "x"}, {"ab c,def", "%7[^,]", 1, "ab c"}, {"]a]b", "%7[]a]", 1, "]a]"},
		{"abcz!", "%7[z-a]", 1, "abcz"}, {"a-b", "%7[-a]", 1, "a-"}, {"^x", "%7[x^]", 1, "^x"}, {"abc", "%7[abc", 0, "x"},
	};
	for (const Case &c : sets)
	{
		char out[8] = "x";
		s = Over(c.text);
		EXPECT_EQ(c.result, filestream_scanf(s.get(), c.format, out)) << c.text << " " << c.format;
		EXPECT_STREQ(c.want, out) << c.text << " " << c.format;
	}

	// The final zero of this initializer ends the string compared below; %c and %2c fill only the
	// three places before it.
	char chars[4] = "...";
	s = Over(" xyz");
	EXPECT_EQ(2, filestream_scanf(s.get(), "%c%2c", chars, chars + 1));
	EXPECT_STREQ(" xy", chars) << "%c skips no white space and stores no terminator";
	s = Over("ab");
	EXPECT_EQ(0, filestream_scanf(s.get(), "%3c", chars)) << "too few characters";
}

TEST_F(FileStreamScanf, WideConversionsDecodeUtf8)
{
	// Filled with 9 so that the terminating 0 checked below must come from the scan. Six elements
	// hold a width of 5 and the terminator.
	uint32_t wide[6] = {9, 9, 9, 9, 9, 9};
	Stream s = Over("\xC3\xA9\xE2\x82\xAC!\xF0\x9F\x98\x80 rest");
	EXPECT_EQ(1, filestream_scanf(s.get(), "%5l[^!]", wide));
	EXPECT_EQ(0xE9u, wide[0]);
	EXPECT_EQ(0x20ACu, wide[1]);
	EXPECT_EQ(0u, wide[2]);
	uint32_t c = 0;
	EXPECT_EQ(2, filestream_scanf(s.get(), "!%lc%5ls", &c, wide));
	EXPECT_EQ(0x1F600u, c);
	EXPECT_EQ((uint32_t)'r', wide[0]);

	// A stray continuation byte, a sequence cut off by the end, and a lead byte followed by ASCII.
	// The literals are split because a hex escape would otherwise take the letters a and b as
	// further digits.
	const char *bad[] = {"\x80" "abc", "ab\xE2\x82", "\xE2" "ab"};
	for (const char *text : bad)
	{
		s = Over(text);
		EXPECT_EQ(0, filestream_scanf(s.get(), "%5ls", wide)) << text;
	}
}

TEST_F(FileStreamScanf, StreamStateAroundTheScan)
{
	Stream s = Over("");
	int v = 0;
	// Text that ends before the first conversion gives -1, while text that does not match gives 0.
	EXPECT_EQ(-1, filestream_scanf(s.get(), "%d", &v));

	// read-ahead from character input is respected and dropped
	s = Over("x12 34 y");
	EXPECT_EQ('x', filestream_getc(s.get()));
	int a = 0, b = 0;
	// The character input has already buffered the text past the x, so the scan must start at
	// logical position 1, not where the file itself stands.
	EXPECT_EQ(1, filestream_scanf(s.get(), "%d", &a));
	EXPECT_EQ(1, filestream_scanf(s.get(), "%d", &b));
	EXPECT_EQ(12, a);
	EXPECT_EQ(34, b);
	EXPECT_EQ(' ', filestream_getc(s.get()));
	EXPECT_EQ('y', filestream_getc(s.get()));

	// one call sees at most 4095 bytes; the next goes on from there
	std::string text = std::string(4094, ' ') + "123";
	s = Over(text);
	// The first call sees 4094 spaces and the "1", 4095 bytes together, and so converts 1; the
	// second starts at "23".
	EXPECT_EQ(1, filestream_scanf(s.get(), "%d", &a));
	EXPECT_EQ(1, a);
	EXPECT_EQ(1, filestream_scanf(s.get(), "%d", &a));
	EXPECT_EQ(23, a);
}

} // namespace
