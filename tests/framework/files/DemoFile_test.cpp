/*
 * Writes demos through kaDemoFile and reads them back, checking both the values and the bytes on
 * disk. The fixture's writer stores one fixed sequence of values under a chosen compression
 * scheme, and the tests must read it in that same order, since values are fetched one after
 * another. The remaining cases cover the layout of hash strings and files that can't be read as
 * demos.
 */
#include "framework/files/DemoFile.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/files/FileSystemFixture.h"
#include "kalib/Dict.h"
#include "kalib/math/Vector.h"
#include "kalib/services/CVarSystem.h"
#include "support/Caught.h"
#include "support/TempDir.h"

namespace {

class DemoFileTest : public FileSystemFixture {
protected:
	void SetUp() override {
		FileSystemFixture::SetUp();
		fileSystem->Init();
	}
	// The cvars are put back while the file system fixture is still up, so a scheme or preload
	// setting doesn't carry over into another test.
	void TearDown() override {
		Set("com_compressDemos", "0");
		Set("com_preloadDemos", "0");
		FileSystemFixture::TearDown();
	}
	// A demo of each kind of value, written with the scheme.
	void WriteDemo(const char *name, int scheme) {
		// Set before the file is opened, because the header written there records the scheme.
		Set("com_compressDemos", std::to_string(scheme));
		kaDemoFile demo;
		ASSERT_TRUE(demo.OpenForWriting(name));
		demo.WriteInt(-5);
		demo.WriteHashString("worldspawn");
		demo.WriteHashString("player");
		demo.WriteHashString("worldspawn");
		demo.WriteFloat(0.25f);
		demo.WriteBool(true);
		demo.WriteVec3(kaVec3(1, 2, 3));
		kaDict dict;
		dict.Set("classname", "light");
		demo.WriteDict(dict);
		demo.Close();
	}
};

TEST_F(DemoFileTest, EverySchemeReadsBackWhatWasWritten) {
	for (int scheme = 0; scheme < 4; scheme++) {
		for (const char *preload : {"0", "1"}) {
			WriteDemo("demos/a.demo", scheme);
			// The header is 18 bytes: 14 of magic, counting its final zero byte, then the scheme
			// as a 4-byte little-endian int.
			const std::string bytes = TempDir::Read(tree.Path("save/base/demos/a.demo"));
			ASSERT_GE(bytes.size(), 18u);
			EXPECT_EQ(bytes.substr(0, 14), std::string("skarn 3 RDEMO\0", 14));
			EXPECT_EQ(bytes.substr(14, 4), std::string(1, char(scheme)) + std::string(3, '\0'));

			Set("com_preloadDemos", preload);
			kaDemoFile demo;
			ASSERT_TRUE(demo.OpenForReading("demos/a.demo")) << scheme;
			int i = 0;
			float f = 0;
			bool b = false;
			kaVec3 v;
			kaDict dict;
			demo.ReadInt(i);
			EXPECT_EQ(i, -5) << scheme;
			EXPECT_STREQ(demo.ReadHashString(), "worldspawn");
			EXPECT_STREQ(demo.ReadHashString(), "player");
			EXPECT_STREQ(demo.ReadHashString(), "worldspawn");
			demo.ReadFloat(f);
			demo.ReadBool(b);
			demo.ReadVec3(v);
			demo.ReadDict(dict);
			EXPECT_EQ(f, 0.25f);
			EXPECT_TRUE(b);
			EXPECT_TRUE(v == kaVec3(1, 2, 3));
			EXPECT_STREQ(dict.GetString("classname"), "light");
			// exhausted: the end of a demo reads as 0, through the demo or as a kaFile
			i = 7;
			EXPECT_EQ(demo.ReadInt(i), 0);
			EXPECT_EQ(i, 0) << scheme;
			kaFile &file = demo;
			// Nonzero values go in first, so that the zeros checked below prove that a failed read
			// clears its output and doesn't leave it alone.
			i = 7;
			b = true;
			v.Set(4, 5, 6);
			EXPECT_EQ(file.ReadInt(i), 0);
			EXPECT_EQ(file.ReadBool(b), 0);
			EXPECT_EQ(file.ReadVec3(v), 0);
			EXPECT_EQ(i, 0) << scheme;
			EXPECT_FALSE(b);
			EXPECT_TRUE(v == kaVec3(0, 0, 0));
		}
	}
}

TEST_F(DemoFileTest, HashStringsAreWrittenOnceThenByIndex) {
	// Scheme 0 leaves the body uncompressed, so its bytes can be compared directly.
	WriteDemo("demos/b.demo", 0);
	const std::string bytes = TempDir::Read(tree.Path("save/base/demos/b.demo"));
	const std::string body = bytes.substr(18);
	// A new string is index -1, a 4-byte length and the characters without a terminator: 4 + 4 +
	// 10 = 18 bytes for worldspawn. Its second use is just index 0, 4 bytes.
	const std::string expected = std::string("\xFB\xFF\xFF\xFF", 4)  // -5
		+ std::string("\xFF\xFF\xFF\xFF\x0A\0\0\0worldspawn", 18)
		+ std::string("\xFF\xFF\xFF\xFF\x06\0\0\0player", 14)
		+ std::string("\0\0\0\0", 4);
	EXPECT_EQ(body.substr(0, expected.size()), expected);
}

TEST_F(DemoFileTest, FilesThatAreNoDemos) {
	tree.Write("base/demos/text.demo", "just some text here");
	kaDemoFile demo;
	EXPECT_FALSE(demo.OpenForReading("demos/text.demo"));
	EXPECT_FALSE(demo.OpenForReading("demos/missing.demo"));
	EXPECT_EQ(services.common.warnings.size(), 2u);

	// a string index the demo never defined
	Set("com_compressDemos", "0");
	ASSERT_TRUE(demo.OpenForWriting("demos/bad.demo"));
	// Read as a hash string, this int is index 3. It isn't -1, so no new string follows, and the
	// table is still empty, so the read must raise a drop error.
	demo.WriteInt(3);
	demo.Close();
	ASSERT_TRUE(demo.OpenForReading("demos/bad.demo"));
	EXPECT_EQ(tavro_test::Caught([&] { demo.ReadHashString(); }), tavro_test::Failure(ERR_DROP, CAUSE_BAD_FORMAT));
}

}  // namespace
