/*
 * Checks kaBase64 against known pairs, irregular text, small output buffers and random bytes, and
 * through its string and file outputs. Encode stores the text in the object, and the Decode calls
 * read it from there. DecodeLength gives an upper bound for sizing the buffer; the count Decode
 * returns is the real length.
 */
#include "kalib/Base64.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kalib/services/FileSystem.h"
#include "support/TestServices.h"

namespace {

// The extra byte keeps the buffer from being empty and leaves room for a result longer than
// DecodeLength promises. The string is built from the count, so 0 bytes survive.
std::string DecodeAll(const char *text) {
	kaBase64 b64{ kaStr(text) };
	std::vector<byte> out(b64.DecodeLength() + 1);
	const int n = b64.Decode(out.data(), int(out.size()));
	return std::string((const char *)out.data(), size_t(n));
}

TEST(Base64, EncodeAndDecode) {
	struct Case {
		const char *bytes;
		const char *text;
	};
	const Case cases[] = {
		{ "", "" },
		{ "M", "TQ==" },
		{ "Ma", "TWE=" },
		{ "Man", "TWFu" },
		{ "Many", "TWFueQ==" },
		{ "\xff\xfe\xfd", "//79" },
	};
	for (const Case &c : cases) {
		kaBase64 b64;
		b64.Encode(kaStr(c.bytes));
		EXPECT_STREQ(b64.c_str(), c.text) << c.bytes;
		// Length includes the terminating 0: "TQ==" gives 5.
		EXPECT_EQ(b64.Length(), int(strlen(c.text)) + 1) << c.bytes;
		EXPECT_EQ(DecodeAll(c.text), c.bytes) << c.text;
		EXPECT_LE(int(strlen(c.bytes)), b64.DecodeLength()) << c.text;
	}
}

TEST(Base64, DecodingTolerantText) {
	struct Case {
		const char *text;
		std::string bytes;
	};
	// "T*Fu" has the values 19, 0, 5 and 46, which pack into 76 ('L'), 1 and 110 ('n'). The lone
	// "T" gives 19 << 2 = 0x4c.
	const Case cases[] = {
		{ "TW Fu", "Man" },               // blanks and line breaks are skipped
		{ "TW\nFu\n", "Man" },
		{ "TWFu=TWFu", "Man" },            // '=' ends the text
		{ "TWF", "Ma" },                   // a short last group
		{ "TW", "M" },
		{ "T", std::string(1, '\x4c') },   // a lone value still gives a byte
		{ "T*Fu", std::string("L\x01n", 3) },  // outside the alphabet reads as 'A'
		{ "", "" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(DecodeAll(c.text), c.bytes) << c.text;
	}
	// nothing held decodes to nothing
	kaBase64 empty;
	byte out[4];
	EXPECT_EQ(empty.Decode(out, 4), 0);
	EXPECT_EQ(empty.DecodeLength(), 0);
}

TEST(Base64, DecodeStopsAtTheOutputSize) {
	kaBase64 b64{ kaStr("TWFueSBoYW5kcw==") };  // "Many hands"
	for (int size = 0; size <= 12; size++) {
		std::vector<byte> out(size + 4, 0xEE);
		const int n = b64.Decode(out.data(), size);
		EXPECT_EQ(n, size < 10 ? size : 10) << size;
		EXPECT_EQ(memcmp(out.data(), "Many hands", size_t(n)), 0) << size;
		// Neither the four guard bytes past the size nor the unused room before them may change.
		for (int i = n; i < size + 4; i++) {
			ASSERT_EQ(out[i], 0xEE) << size;
		}
	}
}

// The fixed seed repeats the same bytes on each run, and the lengths 0 to 63 cover every remainder
// of a three-byte group. Decoding a copy shows that the copy carries the text.
TEST(Base64, RandomBytesRoundTrip) {
	std::mt19937 rng(5);
	for (int count = 0; count < 64; count++) {
		std::vector<byte> bytes(count);
		for (byte &b : bytes) {
			b = byte(rng());
		}
		kaBase64 b64;
		b64.Encode(bytes.data(), count);
		kaBase64 copy(b64);
		std::vector<byte> out(copy.DecodeLength());
		ASSERT_EQ(copy.Decode(out.data(), int(out.size())), count);
		out.resize(count);
		ASSERT_EQ(out, bytes);
	}
}

TEST(Base64, DecodeIntoStringAndFile) {
	ScopedServices services;
	kaBase64 b64;
	b64.Encode(kaStr("hello, world"));
	kaStr text;
	b64.Decode(text);
	EXPECT_STREQ(text.c_str(), "hello, world");

	// The zeros inside the data tell the two outputs apart: the file receives all 6 bytes, while
	// the string is already empty at the first.
	const byte raw[] = { 0, 1, 2, 250, 0, 7 };
	b64.Encode(raw, 6);
	kaFile *f = services.files.OpenFileWrite("out.bin");
	ASSERT_NE(f, nullptr);
	b64.Decode(f);
	services.files.CloseFile(f);
	EXPECT_EQ(services.files.files["out.bin"].bytes, std::string((const char *)raw, 6));
	// a string ends at the first 0 byte
	b64.Decode(text);
	EXPECT_STREQ(text.c_str(), "");
}

}  // namespace
