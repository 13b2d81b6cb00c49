/*
 * Checks the file classes that work on memory: formatted and typed writes, growth, seeking, and
 * views over a caller's bytes or a bit message. Data is mostly written through one file object and
 * then compared as raw bytes or read back through a second one. The byte layout is checked on its
 * own, because a matching error in writer and reader would pass a round trip.
 */
#include "kalib/services/File.h"

#include <gtest/gtest.h>

#include <string>

#include "kalib/BitMsg.h"
#include "kalib/math/Matrix.h"
#include "kalib/math/Vector.h"
#include "support/TestServices.h"

namespace {

class FileTest : public ServicesTest {
protected:
	// The global common is pointed at the test's services so that engine errors are recorded and
	// thrown there. TearDown restores it, or the pointer would outlive the services of this test.
	void SetUp() override {
		oldCommon = common;
		common = &services.common;
	}
	void TearDown() override { common = oldCommon; }

	// Takes the length from the file, since the data may hold zero bytes and need not end in one.
	static std::string Bytes(kaFile_Memory &f) { return std::string(f.GetDataPtr(), size_t(f.Length())); }

	kaCommon *oldCommon = nullptr;
};

#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

TEST_F(FileTest, WriteFloatStringTidiesPlainFloatsOnly) {
	struct Case { std::string expected; std::string got; };
	auto format = [](auto... args) {
		kaFile_Memory f("out");
		f.WriteFloatString(args...);
		return Bytes(f);
	};
	// A bare %f, %e or %G loses its trailing zeros, so 1.500000 becomes 1.5. A width, precision or
	// flag leaves printf's own result, as 1.50 and +1.500000 show. Escapes spelled out in the
	// format, a backslash and a letter, are translated by the function itself.
	const Case cases[] = {
		{"1.5", format("%f", 1.5)},
		{"2", format("%f", 2.0)},
		{"0", format("%f", 0.0)},
		{"-0", format("%f", -0.0)},
		{"16 0.5", format("%f %g", 16.0, 0.5)},
		{"0.1234567891", format("%e", 0.12345678912345)},
		{"100000", format("%G", 1e5)},
		{"1.50", format("%1.2f", 1.5)},
		{"  1.5", format("%5.1f", 1.5)},
		{"+1.500000", format("%+f", 1.5)},
		{"7 -3 ff text c %", format("%d %i %x %s %c %%", 7, -3, 255, "text", 'c')},
		{"12345678901 4000000000", format("%lld %u", 12345678901ll, 4000000000u)},
		{"a\tb\vc\nd\\e", format("a\\tb\\vc\\nd\\\\e")},
		{"[  x]", format("[%*s]", 3, "x")},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(c.got, c.expected);
	}
	kaFile_Memory f("out");
	EXPECT_THROW(f.WriteFloatString("a\\qb"), kaException);
	EXPECT_EQ(services.common.lastError, "FS_WriteFloatString: unknown escape character 'q'");
	const char *unknown = "%5k";  // through a variable: the compiler checks literal formats
	EXPECT_THROW(f.WriteFloatString(unknown, 1), kaException);
	EXPECT_EQ(services.common.lastError, "FS_WriteFloatString: invalid format %5k");

	kaFile_Memory p("printf");
	// Printf shares none of this tidying and keeps all six decimals.
	p.Printf("%f|%d", 1.5, 3);
	EXPECT_EQ(Bytes(p), "1.500000|3");
}

TEST_F(FileTest, TypedValuesHaveFixedWidthsAndShortReadsKeepTheDestination) {
	kaFile_Memory f("typed");
	kaVec3 v(1, 2, 3);
	kaMat3 m(1, 2, 3, 4, 5, 6, 7, 8, 9);
	f.WriteInt(-7);
	f.WriteUnsignedInt(0xDEADBEEF);
	f.WriteShort(-2);
	f.WriteUnsignedShort(65535);
	f.WriteChar('c');
	f.WriteUnsignedChar(200);
	f.WriteFloat(2.5f);
	f.WriteBool(true);
	f.WriteString("name");
	f.WriteVec2(kaVec2(1, 2));
	f.WriteVec3(v);
	f.WriteVec4(kaVec4(1, 2, 3, 4));
	kaVec6 six;
	for (int i = 0; i < 6; i++) six.p[i] = float(i);
	f.WriteVec6(six);
	f.WriteMat3(m);
	// The terms follow the writes above in order. A bool takes one byte, and a string takes four
	// for its length plus its characters.
	EXPECT_EQ(f.Length(), 4 + 4 + 2 + 2 + 1 + 1 + 4 + 1 + (4 + 4) + 8 + 12 + 16 + 24 + 36);
	const std::string bytes = Bytes(f);
	// -7 is 0xFFFFFFF9, and its low byte comes first.
	EXPECT_EQ(bytes.substr(0, 4), std::string("\xF9\xFF\xFF\xFF", 4)) << "little-endian";
	// The eight fields before the string take 4 + 4 + 2 + 2 + 1 + 1 + 4 + 1 = 19 bytes, so its
	// length starts at offset 19.
	EXPECT_EQ(bytes.substr(19, 8), std::string("\x04\0\0\0name", 8)) << "length, then no terminator";

	kaFile_Memory in("in", bytes.data(), int(bytes.size()));
	int i; unsigned u; short s; unsigned short us; char c; unsigned char uc; float fl; bool b;
	kaStr str; kaVec2 v2; kaVec3 v3; kaVec4 v4; kaVec6 v6; kaMat3 m3;
	in.ReadInt(i); in.ReadUnsignedInt(u); in.ReadShort(s); in.ReadUnsignedShort(us);
	in.ReadChar(c); in.ReadUnsignedChar(uc); in.ReadFloat(fl); in.ReadBool(b); in.ReadString(str);
	in.ReadVec2(v2); in.ReadVec3(v3); in.ReadVec4(v4); in.ReadVec6(v6); in.ReadMat3(m3);
	EXPECT_EQ(i, -7); EXPECT_EQ(u, 0xDEADBEEF); EXPECT_EQ(s, -2); EXPECT_EQ(us, 65535);
	EXPECT_EQ(c, 'c'); EXPECT_EQ(uc, 200); EXPECT_EQ(fl, 2.5f); EXPECT_TRUE(b); EXPECT_EQ(str, "name");
	EXPECT_TRUE(v2 == kaVec2(1, 2)); EXPECT_TRUE(v3 == v); EXPECT_TRUE(v4 == kaVec4(1, 2, 3, 4));
	EXPECT_EQ(v6.p[5], 5.0f); EXPECT_TRUE(m3 == m);

	// at the end, and with too few bytes, every destination stays as it was
	int keep = 42;
	EXPECT_EQ(in.ReadInt(keep), 0);
	EXPECT_EQ(keep, 42);
	kaFile_Memory three("three", "abc", 3);
	// The return value is the number of bytes found, here 3, although the int was not set. A
	// caller has to compare it with the full width and not with 0.
	EXPECT_EQ(three.ReadInt(keep), 3);
	EXPECT_EQ(keep, 42);
	kaFile_Memory nonzero("bool", "\x07", 1);
	bool flag = false;
	nonzero.ReadBool(flag);
	EXPECT_TRUE(flag) << "any byte but 0 is true";
	// The prefix claims 16 characters but only two follow. The length must be checked against what
	// is left before it is used.
	kaFile_Memory lying("string", "\x10\0\0\0ab", 6);
	kaStr text = "kept";
	lying.ReadString(text);
	EXPECT_EQ(text, "kept") << "a length past the end";
}

TEST_F(FileTest, MemoryFilesGrowSeekAndBorrow) {
	kaFile_Memory f("grow");
	// A step smaller than nearly every piece written, so the buffer has to grow again and again,
	// and by more than one step at a time.
	f.SetGranularity(7);
	std::string written;
	for (int n = 1; n < 300; n += 37) {
		const std::string piece(size_t(n), char('a' + n % 26));
		EXPECT_EQ(f.Write(piece.data(), n), n);
		written += piece;
	}
	EXPECT_EQ(Bytes(f), written);
	EXPECT_EQ(f.Seek(3, FS_SEEK_SET), 0);
	// Writing in the middle replaces bytes and must not cut off what follows, which the
	// comparisons further down confirm.
	EXPECT_EQ(f.Write("XY", 2), 2) << "overwrites in place";
	written.replace(3, 2, "XY");
	EXPECT_EQ(f.Seek(-2, FS_SEEK_END), 0);
	char tail[4] = {};
	EXPECT_EQ(f.Read(tail, 4), 2);
	EXPECT_EQ(std::string(tail, 2), written.substr(written.size() - 2));
	EXPECT_EQ(f.Seek(1, FS_SEEK_END), -1);
	EXPECT_EQ(f.Seek(-1, FS_SEEK_SET), -1);
	EXPECT_EQ(Bytes(f), written);

	const char *kept = f.GetDataPtr();
	// False empties the file but keeps its memory, so the next write lands at the same address.
	f.Clear(false);
	EXPECT_EQ(f.Length(), 0);
	f.Write("z", 1);
	EXPECT_EQ(f.GetDataPtr(), kept) << "the allocation was kept";

	// over the caller's bytes: read-only and not copied
	static const char data[] = "borrowed";
	// The 8 leaves out the array's terminating zero. As the bytes are not copied, they have to
	// outlive the view.
	kaFile_Memory view("view", data, 8);
	EXPECT_EQ(view.GetDataPtr(), data);
	EXPECT_EQ(view.Write("x", 1), 0);
	EXPECT_EQ(view.Length(), 8);
}

TEST_F(FileTest, BitMessageViews) {
	byte buffer[64];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	kaFile_BitMsg out(msg);
	out.WriteInt(0x01020304);
	out.WriteString("bits");
	// Four bytes for the int, four for the string's length and four for its letters.
	EXPECT_EQ(out.Length(), 12);
	EXPECT_EQ(msg.GetSize(), 12);
	// The const reference selects the constructor for reading; the plain msg above gave a file for
	// writing.
	const kaBitMsg &readable = msg;
	kaFile_BitMsg in(readable);
	int value = 0;
	kaStr text;
	in.ReadInt(value);
	in.ReadString(text);
	EXPECT_EQ(value, 0x01020304);
	EXPECT_EQ(text, "bits");
	EXPECT_EQ(in.Write("x", 1), 0) << "a read view";
}

}  // namespace
