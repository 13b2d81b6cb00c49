// Image files: name resolution with the JPEG fallback, power-of-two scaling,
// the BMP and PCX readers and their refusals, cube-map face sets, TGA writing
// and prefetches.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "ImageTestFiles.h"
#include "renderer/material/ImageCVars.h"
#include "renderer/material/ImageFiles.h"

namespace {

using image_test::Bmp;
using image_test::Bytes;
using image_test::Pcx;
using image_test::Pixels;
using image_test::SolidTga;
using image_test::Tga;

// The default folder is relative to the working directory. A file that does not open gives an
// empty string here, which shows up only later as a failed load.
std::string TestJpeg() {
	const char *dir = getenv("TAVRO_TEST_DATA");
	std::ifstream in(std::string(dir ? dir : "tests/data") + "/formats/baseline-420.jpg", std::ios::binary);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

class ImageFiles : public ::testing::Test {
protected:
	// image_roundDown is global and one test switches it off, so it is set back for the tests that
	// follow.
	void TearDown() override {
		image_roundDown.SetBool(true);
		R_ShutdownImageDecoders();
	}
	// Loads without power-of-two scaling.
	void Load(const char *name, Pixels &p, fileTime_t *time = nullptr, bool powerOf2 = false) {
		R_LoadImage(name, &p.data, &p.width, &p.height, time, powerOf2);
	}
	void Add(const std::string &name, const std::string &bytes, fileTime_t time = 1) {
		services.files.AddFile(name, bytes, time);
	}
	image_test::ImageServices services;
};

TEST_F(ImageFiles, NamesGetTheirExtensionAndFallBackToJpeg) {
	Add("textures/wall.jpg", TestJpeg(), 7);
	Add("a.bm", "anything");
	Add("a.tga", SolidTga(2, 2, 1, 2, 3));
	struct Case {
		const char *name;
		int width, height;
	} cases[] = {
		{"textures/wall", 19, 13},   // .tga added, missing, the .jpg read
		{"Textures/Wall.TGA", 19, 13},  // lowered first
		{"textures/wall.jpg", 19, 13},
		{"a.bm", 0, 0},  // has an extension and is shorter than 5 characters
		{"a.tga", 2, 2},
		{"a.gif", 0, 0},
	};
	for (const Case &c : cases) {
		Pixels p;
		fileTime_t time = 0;
		Load(c.name, p, &time);
		EXPECT_EQ(c.width, p.width) << c.name;
		EXPECT_EQ(c.height, p.height) << c.name;
		// Pixels and size go together: a failed load leaves a null pointer and zero for both
		// sides.
		EXPECT_EQ(c.width != 0, p.data != nullptr) << c.name;
	}
	fileTime_t time = 0;
	// All three outputs may be null. The time is that of the file finally found, here the .jpg
	// behind the missing .tga.
	R_LoadImage("textures/wall", nullptr, nullptr, nullptr, &time, false);
	EXPECT_EQ(7, time);  // the time stamp alone
	EXPECT_TRUE(services.Warnings().empty());
	// Each file buffer or view was given back, also by the loads that failed.
	EXPECT_EQ(0, services.files.buffersOut + services.files.viewsOut);
}

TEST_F(ImageFiles, PowerOfTwoRoundsDownOrUp) {
	// 300 lies between 256 and 512 and 200 between 128 and 256, so both directions show on both
	// sides. The single colour survives any resampling.
	Add("odd.tga", SolidTga(300, 200, 9, 9, 9));
	Pixels down;
	Load("odd.tga", down, nullptr, true);
	EXPECT_EQ(256, down.width);
	EXPECT_EQ(128, down.height);
	EXPECT_EQ(9, down.data[0]);
	image_roundDown.SetBool(false);
	Pixels up;
	Load("odd.tga", up, nullptr, true);
	EXPECT_EQ(512, up.width);
	EXPECT_EQ(256, up.height);

	// Rounding up is still on and would take 5000 to 8192, but the height stops at 4096. Of the
	// three loads only this one warns.
	Add("tall.tga", SolidTga(1, 5000, 9, 9, 9));
	Pixels tall;
	Load("tall.tga", tall, nullptr, true);
	EXPECT_EQ(4096, tall.height);
	ASSERT_EQ(1u, services.Warnings().size());
	EXPECT_NE(std::string::npos, services.Warnings()[0].find("scaled from 1x5000 to 1x4096"));
}

TEST_F(ImageFiles, OversizedTgaIsRefusedQuietly) {
	// An uncompressed true-colour header: type at byte 2, width at 12, height at 14, bits per
	// pixel at 16. All 16385 * 4 pixel bytes follow, so missing data cannot be the reason for the
	// refusal.
	Bytes header(18);
	header[2] = 2;
	image_test::Put16(header, 12, 16385);
	image_test::Put16(header, 14, 1);
	header[16] = 32;
	Add("big.tga", std::string(header.begin(), header.end()) + std::string(16385 * 4, '\0'));
	Pixels p;
	fileTime_t time = 0;
	Load("big.tga", p, &time);
	EXPECT_EQ(nullptr, p.data);
	EXPECT_EQ(0, p.width);
	EXPECT_EQ(FILE_NOT_FOUND_TIMESTAMP, time);  // the time of the missing big.jpg
	EXPECT_TRUE(services.Warnings().empty());
	EXPECT_EQ("", services.TakePrinted());
}

TEST_F(ImageFiles, BrokenJpegWarnsWithItsName) {
	// Begins with the JPEG start marker, but no valid segment follows it.
	Add("bad.jpg", "\xFF\xD8 not really");
	Pixels p;
	Load("bad.jpg", p);
	EXPECT_EQ(nullptr, p.data);
	ASSERT_EQ(1u, services.Warnings().size());
	EXPECT_EQ("rjpeg was unable to load JPG bad.jpg\n", services.Warnings()[0]);
}

// 24-bit rows of three pixels need three bytes of padding each.
std::vector<Bytes> ThreeByTwo24() {
	return {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {11, 12, 13, 14, 15, 16, 17, 18, 19}};
}

// A row is 9 bytes of pixels stored in 12. A reader that ignored the padding would start the
// second row 3 bytes early. Pixels are stored blue first, so 11, 12, 13 loads as 13, 12, 11.
TEST_F(ImageFiles, BmpRowsKeepTheirPaddingAndOrder) {
	Add("up.bmp", Bmp(24, 3, 2, ThreeByTwo24()));
	Add("down.bmp", Bmp(24, 3, 2, ThreeByTwo24(), true));
	Pixels up, down;
	Load("up.bmp", up);
	Load("down.bmp", down);
	ASSERT_EQ(3, up.width);
	ASSERT_EQ(2, up.height);
	// the first stored row is the bottom one unless the height is negative
	EXPECT_EQ(std::vector<int>({13, 12, 11, 255}), up.Texel(0, 0));
	EXPECT_EQ(std::vector<int>({9, 8, 7, 255}), up.Texel(2, 1));
	EXPECT_EQ(std::vector<int>({3, 2, 1, 255}), down.Texel(0, 0));
	EXPECT_EQ(std::vector<int>({19, 18, 17, 255}), down.Texel(2, 1));
}

TEST_F(ImageFiles, BmpPixelFormats) {
	Bytes palette(1024);
	// Palette entries are four bytes, blue first, so entry 5 starts at byte 20 and gives red 10,
	// green 20, blue 30. The fourth byte is not used as alpha, which stays 255.
	palette[5 * 4] = 30, palette[5 * 4 + 1] = 20, palette[5 * 4 + 2] = 10;
	Add("p8.bmp", Bmp(8, 1, 1, {{5}}, false, palette));
	// The bytes form 0x7C41, low byte first. Each 5-bit part is shifted left by 3: 31 becomes 248,
	// 2 becomes 16 and 1 becomes 8, so full red is 248 and not 255.
	Add("p16.bmp", Bmp(16, 1, 1, {{0x41, 0x7C}}));  // 11111 00010 00001
	// Only the 32-bit format brings its own alpha, the fourth byte.
	Add("p32.bmp", Bmp(32, 1, 1, {{1, 2, 3, 4}}));
	struct Case {
		const char *name;
		std::vector<int> texel;
	} cases[] = {
		{"p8.bmp", {10, 20, 30, 255}},
		{"p16.bmp", {248, 16, 8, 255}},
		{"p32.bmp", {3, 2, 1, 4}},
	};
	for (const Case &c : cases) {
		Pixels p;
		Load(c.name, p);
		ASSERT_TRUE(p.data) << c.name;
		EXPECT_EQ(c.texel, p.Texel(0, 0)) << c.name;
	}
}

TEST_F(ImageFiles, BadBmpIsRefusedWithItsName) {
	// Most cases start from a valid one-pixel file and spoil one property, so the message can be
	// tied to that property.
	std::string wrongId = Bmp(24, 1, 1, {{1, 2, 3}});
	wrongId[0] = 'X';
	std::string wrongSize = Bmp(24, 1, 1, {{1, 2, 3}}) + "extra";
	std::string compressed = Bmp(24, 1, 1, {{1, 2, 3}});
	// Byte 30 begins the compression field; 0 means uncompressed.
	compressed[30] = 1;
	std::string tooLarge = Bmp(24, 1, 1, {{1, 2, 3}});
	tooLarge[18] = 100;  // 100 pixels a row in a file holding one
	std::string hugeRows = Bmp(32, 1, 1, {{1, 2, 3, 4}});
	// Bytes 22 to 25 hold the height. This makes it 0x7F7F7F, or 8355711 rows of 4 bytes, in a
	// file with 4 bytes of pixels; it must be refused before rows are read.
	hugeRows[22] = hugeRows[23] = hugeRows[24] = 0x7F;
	struct Case {
		std::string bytes;
		const char *message;
	} cases[] = {
		{wrongId, "only Windows-style BMP files supported"},
		{wrongSize, "header size does not match file size"},
		{compressed, "only uncompressed BMP files supported"},
		{Bmp(4, 1, 1, {{1}}), "monochrome and 4-bit BMP files not supported"},
		{Bmp(12, 1, 1, {{1, 2}}), "illegal pixel_size '12'"},
		{tooLarge, "more than its"},
		{hugeRows, "more than its"},
		{"BM", "only Windows-style"},
	};
	for (const Case &c : cases) {
		// Warnings and files are emptied for each case, since all cases share one file name and
		// expect exactly one warning.
		services.Warnings().clear();
		services.files.files.clear();
		Add("bad.bmp", c.bytes);
		Pixels p;
		Load("bad.bmp", p);
		EXPECT_EQ(nullptr, p.data) << c.message;
		ASSERT_EQ(1u, services.Warnings().size()) << c.message;
		EXPECT_NE(std::string::npos, services.Warnings()[0].find(c.message)) << services.Warnings()[0];
		EXPECT_NE(std::string::npos, services.Warnings()[0].find("bad.bmp")) << services.Warnings()[0];
	}
	// The refusals must give their file buffers back as well.
	EXPECT_EQ(0, services.files.buffersOut + services.files.viewsOut);
}

TEST_F(ImageFiles, PcxRunsAndPalette) {
	// a 3 x 2 picture: a run of 2 cut at the row end, a zero run, single values
	Add("pic.pcx", Pcx(2, 1, {0xC4, 9, 0xC0, 77, 3, 4, 0xC2, 5}));
	Pixels p;
	Load("pic.pcx", p);
	ASSERT_EQ(3, p.width);
	ASSERT_EQ(2, p.height);
	// A byte with its top two bits set is a run whose length is the low six bits. 0xC4 asks for
	// four nines, but the row ends after three and the fourth is dropped. 0xC0 is a run of none,
	// so 77 leaves no pixel. Then come 3 and 4, and 0xC2 asks for two fives where one fits.
	const int expected[6] = {9, 9, 9, 3, 4, 5};
	for (int i = 0; i < 6; i++) {
		// The texel is the palette's colour for the index: red is the index, green 255 minus the
		// index and blue 7.
		EXPECT_EQ(std::vector<int>({expected[i], 255 - expected[i], 7, 255}), p.Texel(i % 3, i / 3)) << i;
	}
}

TEST_F(ImageFiles, BadPcxIsRefused) {
	// The header stores the last column and row, not the size, so 1024 means 1025 pixels across.
	// The message prints both forms.
	Add("wide.pcx", Pcx(1024, 0, {1}));
	// The first byte is the PCX id, but 200 bytes cannot hold a 128-byte header and a 768-byte
	// palette.
	Add("tiny.pcx", std::string(200, '\x0A'));
	Pixels wide, shortRuns, tiny;
	Load("wide.pcx", wide);
	EXPECT_EQ("Bad pcx file wide.pcx (1025 x 1) (1024 x 0)\n", services.TakePrinted());
	Load("tiny.pcx", tiny);
	ASSERT_EQ(1u, services.Warnings().size());
	EXPECT_NE(std::string::npos, services.Warnings()[0].find("tiny.pcx"));
	EXPECT_FALSE(wide.data || tiny.data);

	// the palette's bytes are read as runs before the file ends: a malformed
	// file needs runs beyond all of it
	std::string cut = Pcx(1023, 1023, {});
	// The header asks for 1024 x 1024 pixels and passes the size check. A run yields at most 63
	// pixels for two bytes, so the palette's bytes cannot fill the picture.
	Add("cut.pcx", cut);
	Load("cut.pcx", shortRuns);
	EXPECT_EQ(nullptr, shortRuns.data);
	EXPECT_EQ("PCX file cut.pcx was malformed", services.TakePrinted());
}

class CubeFiles : public ImageFiles {
protected:
	// The red byte of texel t on face i is i * 10 + t, so in a 2 x 2 set each value names its face
	// and texel. Larger sets wrap in the byte and serve for size checks only. Face times run from
	// 10 to 15.
	void AddFaces(const char *base, const char *const suffixes[6], int size) {
		for (int i = 0; i < 6; i++) {
			Bytes rgba;
			for (int t = 0; t < size * size; t++) rgba.insert(rgba.end(), {(unsigned char)(i * 10 + t), 0, 0, 255});
			Add(std::string(base) + suffixes[i], Tga(size, size, rgba), 10 + i);
		}
	}
};

// The position in each list is the face's index in the result, so the order matters.
const char *const native[6] = {"_px.tga", "_nx.tga", "_py.tga", "_ny.tga", "_pz.tga", "_nz.tga"};
const char *const camera[6] = {"_forward.tga", "_back.tga", "_left.tga", "_right.tga", "_up.tga", "_down.tga"};

TEST_F(CubeFiles, NativeFacesLoadInOrder) {
	AddFaces("env/sky", native, 2);
	unsigned char *faces[6];
	int size = 0;
	fileTime_t time = 0;
	ASSERT_TRUE(R_LoadCubeImages("env/sky", CF_NATIVE, faces, &size, &time));
	EXPECT_EQ(2, size);
	EXPECT_EQ(15, time);  // the newest face
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(i * 10, faces[i][0]) << i;
		// A successful load hands six separate buffers to the caller, who frees them with
		// R_StaticFree.
		R_StaticFree(faces[i]);
	}
	time = 0;
	// Without a face array the call only gathers the time stamps. The time was reset first, so the
	// 15 must come from this call.
	EXPECT_TRUE(R_LoadCubeImages("env/sky", CF_NATIVE, nullptr, nullptr, &time));
	EXPECT_EQ(15, time);
}

TEST_F(CubeFiles, CameraFacesAreTurned) {
	AddFaces("cam", camera, 2);
	unsigned char *faces[6];
	int size = 0;
	ASSERT_TRUE(R_LoadCubeImages("cam", CF_CAMERA, faces, &size, nullptr));
	// stored texels 0 1 / 2 3 (plus the face's base value)
	const int expected[6][4] = {
		{0, 2, 1, 3},  // rotate
		{3, 1, 2, 0},  // rotate, mirror, flip
		{2, 3, 0, 1},  // flip vertically
		{1, 0, 3, 2},  // mirror
		{0, 2, 1, 3},
		{0, 2, 1, 3},
	};
	// An expected entry is the stored texel that ends up at place t. On face 0 the rows 0 1 / 2 3
	// turn into 0 2 / 1 3, so place 1 holds texel 2.
	for (int i = 0; i < 6; i++) {
		for (int t = 0; t < 4; t++) {
			EXPECT_EQ(i * 10 + expected[i][t], faces[i][t * 4]) << i << " " << t;
		}
		R_StaticFree(faces[i]);
	}
}

TEST_F(CubeFiles, MismatchedOrMissingFacesFail) {
	AddFaces("cam", camera, 64);
	// Face 4 gets another height, so the mismatch appears after four faces have loaded.
	Add("cam_up.tga", SolidTga(64, 32, 1, 1, 1));
	unsigned char *faces[6];
	int size = 0;
	fileTime_t time = 5;
	EXPECT_FALSE(R_LoadCubeImages("cam", CF_CAMERA, faces, &size, &time));
	ASSERT_EQ(1u, services.Warnings().size());
	EXPECT_EQ("Mismatched sizes on cube map 'cam'", services.Warnings()[0]);
	EXPECT_EQ(0, time);
	// A failed load leaves nothing for the caller to free: all six pointers are null, including
	// those of faces already read.
	for (unsigned char *f : faces) EXPECT_EQ(nullptr, f);

	services.Warnings().clear();
	// A missing face fails without a warning, with or without a face array.
	services.files.files.erase("cam_up.tga");
	EXPECT_FALSE(R_LoadCubeImages("cam", CF_CAMERA, faces, &size, &time));
	EXPECT_FALSE(R_LoadCubeImages("cam", CF_CAMERA, nullptr, nullptr, &time));
	EXPECT_TRUE(services.Warnings().empty());
	for (unsigned char *f : faces) EXPECT_EQ(nullptr, f);
}

TEST_F(ImageFiles, WriteTgaSwapsRedAndBlueAndOnlyMarksTheFlip) {
	const Bytes rgba = {1, 2, 3, 4, 5, 6, 7, 8};
	R_WriteTGA("shot.tga", rgba.data(), 1, 2, true);
	R_WriteTGA("shot2.tga", rgba.data(), 2, 1);
	const Bytes &flipped = services.files.written["shot.tga"];
	ASSERT_EQ(18u + 8u, flipped.size());
	// Width 1 is at byte 12, height 2 at byte 14 and 32 bits at byte 16. The last byte would carry
	// 0x20 for rows stored from the top; the flip clears it, and the rows below keep their order.
	EXPECT_EQ(Bytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 32, 0}), Bytes(flipped.begin(), flipped.begin() + 18));
	EXPECT_EQ(Bytes({3, 2, 1, 4, 7, 6, 5, 8}), Bytes(flipped.begin() + 18, flipped.end()));
	EXPECT_EQ(0x20, services.files.written["shot2.tga"][17]);
	// With no base path given, the file goes under the save path.
	EXPECT_EQ("fs_savepath", services.files.writeBases[0]);
}

TEST_F(ImageFiles, WritePalTgaHasItsColourMap) {
	Bytes palette(768);
	palette[3] = 10, palette[4] = 20, palette[5] = 30;
	const Bytes indexes = {1, 0, 1};
	R_WritePalTGA("pal.tga", indexes.data(), palette.data(), 3, 1);
	const Bytes &f = services.files.written["pal.tga"];
	// The pixels start at 786: 18 bytes of header and 256 colours of 3 bytes.
	ASSERT_EQ(3u + 786u, f.size());
	EXPECT_EQ(Bytes({0, 1, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0, 3, 0, 1, 0, 8, 0x20}), Bytes(f.begin(), f.begin() + 18));
	// Entry 1 starts at 18 + 3 = 21 and is stored blue first, so 10, 20, 30 is written as 30, 20,
	// 10.
	EXPECT_EQ(Bytes({30, 20, 10}), Bytes(f.begin() + 21, f.begin() + 24));
	EXPECT_EQ(indexes, Bytes(f.begin() + 786, f.end()));
}

TEST_F(ImageFiles, PrefetchTriesTheJpegWhenTheTgaDoesNotStart) {
	// Only b.tga can start, so "a" goes on to its .jpg while "b" stops at once. A .pcx has no
	// second choice even when it does not start.
	services.files.prefetchable["b.tga"] = true;
	R_PrefetchImage("Textures/A");
	R_PrefetchImage("b");
	R_PrefetchImage("c.pcx");
	EXPECT_EQ(std::vector<std::string>({"textures/a.tga", "textures/a.jpg", "b.tga", "c.pcx"}),
		services.files.prefetched);
}

}  // namespace
