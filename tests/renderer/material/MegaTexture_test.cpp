// Mega-textures: the levels of a file's header, refused headers, the window
// paging arithmetic, and the builder command from a TGA picture to the tile
// file with its reduced levels.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "kalib/CmdArgs.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/material/MegaTexture.h"
#include "support/Caught.h"
#include "support/RecordingImages.h"

extern kaCVar r_showMegaTextureLabels;

namespace {

using tavro_test::RecordingImages;
using tavro_test::RendererServices;

// Files whose writes are seen at once by every reader, as on a disk.
class LiveFiles : public kaFileSystem {
public:
	class LiveFile : public kaFile {
	public:
		// The handle shares the bytes with the map entry but has a position of its own, so a
		// reader sees what a writer adds while both are open.
		LiveFile(const std::string &name, std::shared_ptr<std::string> bytes) : name(name), bytes(bytes) {}
		const char *GetName() override { return name.c_str(); }
		const char *GetFullPath() override { return name.c_str(); }
		int Read(void *buffer, int len) override {
			// A position at or past the end reads nothing. Testing for it first also keeps the
			// unsigned subtraction from wrapping, and a read that crosses the end returns the
			// shorter count.
			const size_t n = pos >= bytes->size() ? 0 : std::min(size_t(len), bytes->size() - pos);
			memcpy(buffer, bytes->data() + pos, n);
			pos += n;
			return int(n);
		}
		int Write(const void *buffer, int len) override {
			// Writes overwrite in place and grow the file when needed. After a seek past the end
			// the gap is filled with zero bytes by resize.
			if (bytes->size() < pos + size_t(len)) bytes->resize(pos + size_t(len));
			memcpy(&(*bytes)[pos], buffer, size_t(len));
			pos += size_t(len);
			return len;
		}
		int Length() override { return int(bytes->size()); }
		fileTime_t Timestamp() override { return 0; }
		int Tell() override { return int(pos); }
		int Seek(long offset, fsOrigin_t origin) override {
			pos = size_t((origin == FS_SEEK_SET ? 0 : origin == FS_SEEK_END ? long(bytes->size()) : long(pos)) + offset);
			return 0;
		}
		int WriteFloatString(const char *, ...) override { return 0; }
		std::string name;
		std::shared_ptr<std::string> bytes;
		size_t pos = 0;
	};

	// Reports a length, or -1 for an unknown path, but hands out no contents: the buffer is set to
	// null. Code that needs the bytes has to open the file.
	int ReadFile(const char *path, void **buffer, fileTime_t *) override {
		auto it = files.find(path);
		if (buffer) *buffer = nullptr;
		return it == files.end() ? -1 : int(it->second->size());
	}
	void FreeFile(void *) override {}
	const void *GetFileView(const char *, int *, fileTime_t *) override { return nullptr; }
	void ReleaseFileView(const void *) override {}
	kaFile *OpenFileRead(const char *path, bool, const char *) override {
		auto it = files.find(path);
		if (it == files.end()) return nullptr;
		// Counts the handles still open. CloseFile takes them off again, and the fixture expects 0
		// at the end of a test.
		open++;
		return new LiveFile(path, it->second);
	}
	kaFile *OpenExplicitFileRead(const char *path) override { return OpenFileRead(path, true, nullptr); }
	kaFile *OpenFileWrite(const char *path, const char *) override {
		// Opening for writing puts a new empty string in the map, as truncation would. A handle
		// opened earlier on the same path keeps the old bytes.
		files[path] = std::make_shared<std::string>();
		open++;
		return new LiveFile(path, files[path]);
	}
	kaFile *OpenExplicitFileWrite(const char *path) override { return OpenFileWrite(path, nullptr); }
	void CloseFile(kaFile *f) override {
		if (f) {
			open--;
			delete f;
		}
	}
	int GetReadCount() override { return 0; }

	void Add(const std::string &path, const std::string &bytes) { files[path] = std::make_shared<std::string>(bytes); }
	std::map<std::string, std::shared_ptr<std::string>> files;
	int open = 0;
};

// Builds the 12 header bytes: three 32-bit integers, low byte first. i / 4 picks the value and i %
// 4 its byte, so 128 becomes 80 00 00 00 in hex. The cast to unsigned lets -1 come out as four FF
// bytes.
std::string Header(int tileSize, int wide, int high) {
	std::string h(12, '\0');
	const int values[3] = {tileSize, wide, high};
	for (int i = 0; i < 12; i++) h[size_t(i)] = char(uint32_t(values[i / 4]) >> (8 * (i % 4)));
	return h;
}

class Mega : public ::testing::Test {
protected:
	Mega() {
		globalImages = &images;
		old = fileSystem;
		fileSystem = &live;
	}
	~Mega() override {
		fileSystem = old;
		// The textures made in a test body are destroyed before the fixture, so a count above 0
		// means that a file was left open, including after an error that was thrown.
		EXPECT_EQ(live.open, 0);
	}
	RendererServices services;
	RecordingImages images;
	LiveFiles live;
	kaFileSystem *old;
};

// Offsets count tiles, with the header taking the place of tile 0: 1 + 32 * 16 = 513, then + 16 *
// 8 = 641, then + 8 * 4 = 673. Halving stops at 4 x 2, the first level that fits into the window
// of 4 x 4 tiles.
TEST_F(Mega, LevelsFollowTheHeader) {
	live.Add("megaTextures/terrain.mega", Header(128, 32, 16));
	kaMegaTexture mega;
	// The extension is replaced when the file is opened, yet the level images keep the name as
	// given, as MEGA_terrain.png_2 shows below.
	ASSERT_TRUE(mega.InitFromMegaFile("terrain.png"));
	ASSERT_EQ(mega.levelCount, 4);
	const int expected[4][3] = {{32, 16, 1}, {16, 8, 513}, {8, 4, 641}, {4, 2, 673}};
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(mega.levels[i].tilesWide, expected[i][0]) << i;
		EXPECT_EQ(mega.levels[i].tilesHigh, expected[i][1]) << i;
		EXPECT_EQ(mega.levels[i].tileOffset, expected[i][2]) << i;
		// The fourth window parameter tells how many windows of 4 tiles fit across the level, so
		// 32 tiles give 8.
		EXPECT_EQ(mega.levels[i].windowParms[3], float(expected[i][0]) / 4.0f) << i;
		EXPECT_EQ(mega.levels[i].slotTiles[3][3][0], MEGA_NO_TILE);
		EXPECT_EQ(mega.levels[i].owner, &mega);
	}
	EXPECT_EQ(mega.levels[2].image, images.GetImage("MEGA_terrain.png_2"));
	EXPECT_EQ(mega.pagedOrigin.x, MEGA_NO_ORIGIN);

	live.Add("megaTextures/small.mega", Header(128, 4, 4));
	kaMegaTexture small;
	ASSERT_TRUE(small.InitFromMegaFile("small"));
	EXPECT_EQ(small.levelCount, 1);
	// By the general formula this centre would put the corner at (0.9 - 0.5) * 4 + 0.5 = 2.1, so
	// tile 2. A level that fits into the window ignores the centre: its corner stays at (0, 0) and
	// the parameter is a fixed 0.25.
	float center[2] = {0.9f, 0.9f};
	small.levels[0].UpdateForCenter(center);
	EXPECT_EQ(small.levels[0].windowParms[0], 0.25f);
	EXPECT_EQ(small.levels[0].slotTiles[2][1][0], 2);  // corner (0, 0): slot (x, y) holds tile (x, y)
	EXPECT_EQ(small.levels[0].slotTiles[2][1][1], 1);
}

// The header is checked before levels are built. Halving rounds up, so a width of 8193 needs 13
// levels (8193, 4097, ... 5, 3) where 8192 needs 12. The 8192 x 8192 row has 2^26 tiles of 65536
// bytes, or 2^42 bytes. The last row ends before the 12 header bytes do.
TEST_F(Mega, BadFilesAreRefusedWithTheirMessage) {
	struct Case {
		std::string header;
		const char *printed;
	} cases[] = {
		{Header(63, 4, 4), "kaMegaTexture: bad header on megaTextures/bad.mega\n"},
		{Header(128, 0, 4), "kaMegaTexture: bad header on megaTextures/bad.mega\n"},
		{Header(128, 4, -1), "kaMegaTexture: bad header on megaTextures/bad.mega\n"},
		{Header(128, 8193, 1), "kaMegaTexture: bad header on megaTextures/bad.mega\n"},  // more than 12 levels
		{Header(128, 8192, 8192), "kaMegaTexture: bad header on megaTextures/bad.mega\n"},  // past 32-bit offsets
		{"short", "kaMegaTexture: bad header on megaTextures/bad.mega\n"},
	};
	for (const Case &c : cases) {
		live.Add("megaTextures/bad.mega", c.header);
		kaMegaTexture mega;
		// Throws away what was printed earlier, so that the comparison sees the message of this
		// file alone.
		services.TakePrinted();
		EXPECT_FALSE(mega.InitFromMegaFile("bad"));
		EXPECT_EQ(services.TakePrinted(), c.printed);
	}
	kaMegaTexture missing;
	EXPECT_FALSE(missing.InitFromMegaFile("nothing.tga"));
	EXPECT_EQ(services.TakePrinted(), "kaMegaTexture: failed to open megaTextures/nothing.mega\n");
	live.Add("megaTextures/wide.mega", Header(128, 8192, 1));
	kaMegaTexture wide;
	EXPECT_TRUE(wide.InitFromMegaFile("wide"));
	// This is the largest level count accepted, reached by halving 8192 down to 4.
	EXPECT_EQ(wide.levelCount, 12);
}

TEST_F(Mega, TheWindowFollowsTheCentre) {
	// The file holds the header block and no tiles. Reads beyond it return 0 bytes, which is
	// enough here because the test looks at the tile numbers and not at the pixels.
	live.Add("megaTextures/terrain.mega", Header(128, 32, 16) + std::string(65536 - 12, '\0'));
	kaMegaTexture mega;
	ASSERT_TRUE(mega.InitFromMegaFile("terrain"));
	kaTextureLevel &level = mega.levels[0];  // windowParms[3] = 8
	float center[2] = {0.7f, 0.25f};
	level.UpdateForCenter(center);
	// The parameter is minus the corner divided by 4: -20 / 4 = -5 and -6 / 4 = -1.5.
	EXPECT_EQ(level.windowParms[0], -5.0f);  // corner 20: (5.6 - 0.5) * 4 + 0.5 = 20.9
	EXPECT_EQ(level.windowParms[1], -1.5f);  // corner 6: (2 - 0.5) * 4 + 0.5 = 6.5
	// every tile lands in the slot of its coordinates modulo 4
	for (int x = 0; x < 4; x++) {
		for (int y = 0; y < 4; y++) {
			// A tile that stays inside the moving window keeps its slot. Across, tiles 20 to 23
			// fill slots 0 to 3; down, tiles 6 to 9 fill slots 2, 3, 0 and 1.
			EXPECT_EQ(level.slotTiles[x][y][0] & 3, x);
			EXPECT_EQ(level.slotTiles[x][y][1] & 3, y);
			EXPECT_GE(level.slotTiles[x][y][0], 20);
			EXPECT_LT(level.slotTiles[x][y][0], 24);
		}
	}
	// Tile 21 belongs in slot 1 (21 & 3), so asking for it in slot 0 has to be refused.
	EXPECT_THROW(level.UpdateTile(0, 0, 21, 0), kaException);
	EXPECT_EQ(services.services.common.lastError, "kaTextureLevel::UpdateTile: bad coordinate mod");

	// a change of the label switch reloads every tile at the next origin
	mega.centerPlanes[0][3] = 0.7f;
	mega.centerPlanes[1][3] = 0.25f;
	mega.SetViewOrigin(kaVec3(1, 2, 3));
	EXPECT_EQ(mega.pagedOrigin, kaVec3(1, 2, 3));
	cvarSystem->SetCVarBool("r_showMegaTextureLabels", true);
	// The origin is the same as before, so it is the changed switch that makes this call do work.
	// Handling the change also clears the modified flag.
	mega.SetViewOrigin(kaVec3(1, 2, 3));
	EXPECT_FALSE(r_showMegaTextureLabels.IsModified());
	EXPECT_EQ(mega.levels[3].slotTiles[0][0][0], 0);  // reloaded after the invalidation
	EXPECT_EQ(mega.pagedOrigin, kaVec3(1, 2, 3));
	// The switch is a global variable that outlives the test, so it is turned off again for the
	// tests that follow.
	cvarSystem->SetCVarBool("r_showMegaTextureLabels", false);
}

TEST_F(Mega, TheSurfaceMappingTakesTheCornerVertexes) {
	// a 10 x 20 quad at x = 100 whose texture coordinates run from 0.25 to 0.75
	const float corners[4][4] = {{100, 0, 0.25f, 0.25f}, {110, 0, 0.75f, 0.25f}, {100, 20, 0.25f, 0.75f},
		{110, 20, 0.75f, 0.75f}};
	kaDrawVert verts[4];
	memset(static_cast<void *>(verts), 0, sizeof(verts));
	for (int i = 0; i < 4; i++) {
		verts[i].xyz.Set(corners[i][0], corners[i][1], 7.0f);
		verts[i].st.Set(corners[i][2], corners[i][3]);
	}
	srfTriangles_s quad = {};
	quad.verts = verts;
	quad.numVerts = 4;
	kaMegaTexture mega;
	mega.SetMappingForSurface(&quad);
	EXPECT_EQ(mega.mappedSurface, &quad);
	// Evaluates one mapping plane at a point: a dot product plus a constant. Plane 0 gives the
	// first texture coordinate and plane 1 the second.
	auto map = [&mega](int i, const kaVec3 &p) {
		return p.x * mega.centerPlanes[i][0] + p.y * mega.centerPlanes[i][1] + p.z * mega.centerPlanes[i][2] +
			mega.centerPlanes[i][3];
	};
	for (int v = 0; v < 4; v++) {
		EXPECT_NEAR(map(0, verts[v].xyz), verts[v].st.x, 1e-4f) << v;
		EXPECT_NEAR(map(1, verts[v].xyz), verts[v].st.y, 1e-4f) << v;
	}
	// The first coordinate grows by 0.5 over 10 units, so the slope is 0.05. At x = 100 it must be
	// 0.25, which makes the constant 0.25 - 100 * 0.05 = -4.75. Height plays no part.
	EXPECT_NEAR(mega.centerPlanes[0][0], 0.05f, 1e-6f);
	EXPECT_NEAR(mega.centerPlanes[0][3], -4.75f, 1e-4f);
	EXPECT_EQ(mega.centerPlanes[0][2], 0.0f);

	// the current surface is not mapped again
	mega.centerPlanes[0][3] = 9.0f;
	mega.SetMappingForSurface(&quad);
	EXPECT_EQ(mega.centerPlanes[0][3], 9.0f);

	// one vertex: both axes fall on it, and the mapping is its texture coordinates everywhere
	srfTriangles_s point = {};
	// The one vertex is corner 1, with texture coordinates (0.75, 0.25). There is no extent to
	// divide by, so the slopes have to come out as 0 and the constants carry the coordinates.
	point.verts = verts + 1;
	point.numVerts = 1;
	mega.SetMappingForSurface(&point);
	EXPECT_EQ(mega.centerPlanes[0][0], 0.0f);
	EXPECT_EQ(mega.centerPlanes[0][3], 0.75f);
	EXPECT_EQ(mega.centerPlanes[1][3], 0.25f);

	// a surface without vertexes becomes current and leaves the planes
	srfTriangles_s empty = {};
	mega.SetMappingForSurface(&empty);
	// The surface is remembered although it gave no mapping, and the planes still hold the values
	// of the single vertex.
	EXPECT_EQ(mega.mappedSurface, &empty);
	EXPECT_EQ(mega.centerPlanes[1][3], 0.25f);
}

// Zero has no power of two below it and gives 1, so the result can serve as a size or a divisor.
TEST_F(Mega, RoundDownToPowerOfTwo) {
	const int cases[][2] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {1000, 512}, {1024, 1024}, {1025, 1024}};
	for (const auto &c : cases) EXPECT_EQ(RoundDownToPowerOfTwo(c[0]), c[1]) << c[0];
}

// A 24-bit bottom-up TGA whose pixel (x, y) of file row y is (x, y, x + y).
std::string Tga(int width, int height, int type = 2, int bits = 24) {
	std::string t(18, '\0');
	t[2] = char(type);
	t[12] = char(width & 255);
	// Sizes are split into a low and a high byte: 300 is stored as 44 and 1.
	t[13] = char(width >> 8);
	t[14] = char(height & 255);
	t[15] = char(height >> 8);
	t[16] = char(bits);
	for (int y = 0; y < height && type == 2; y++) {
		for (int x = 0; x < width; x++) {
			t += char((x + y) & 255);  // B
			t += char(y & 255);        // G
			t += char(x & 255);        // R
			if (bits == 32) t += char(200);
		}
	}
	return t;
}

// Runs the builder as the console would: the first word of the line is the command name and the
// second is the file argument.
void Build(const char *line) {
	kaCmdArgs args;
	args.TokenizeString(line, false);
	kaMegaTexture::MakeMegaTexture_f(args);
}

TEST_F(Mega, TheBuilderWritesTilesAndReducedLevels) {
	Build("makeMegaTexture");
	EXPECT_EQ(services.TakePrinted(), "USAGE: makeMegaTexture <filebase>\n");
	Build("makeMegaTexture none");
	EXPECT_EQ(services.TakePrinted(), "Opening megaTextures/none.tga.\nCouldn't open megaTextures/none.tga\n");

	// Both sides are rounded down to a power of two: 1000 x 300 becomes 512 x 256, which is 4 x 2
	// tiles of 128. Picture data beyond that is left out.
	live.Add("megaTextures/t.tga", Tga(1000, 300));
	Build("makeMegaTexture t.bmp");
	const std::string printed = services.TakePrinted();
	EXPECT_EQ(printed.substr(0, printed.find("0 blockRowsRemaining")),
		"Opening megaTextures/t.tga.\nWriting 4 x 2 size 128 tiles to megaTextures/t.mega.\n1 blockRowsRemaining\n");
	EXPECT_NE(printed.find("generating 2 x 1 block mip level\nrow 0\ngenerating 1 x 1 block mip level\n"),
		std::string::npos);
	EXPECT_NE(printed.find("Creating megaTextures/t_preview.tga.\n"), std::string::npos);
	const std::string &mega = *live.files["megaTextures/t.mega"];
	// One block for the header, then 8, 2 and 1 tiles for the three levels, at 128 * 128 * 4 =
	// 65536 bytes a block.
	ASSERT_EQ(mega.size(), size_t(1 + 8 + 2 + 1) * 65536);
	EXPECT_EQ(mega.substr(0, 12), Header(128, 4, 2));
	// Reads one byte of a stored pixel. The block index includes the header block, and the four
	// channels are in the order red, green, blue, alpha.
	auto pixel = [&](int tile, int x, int y, int c) { return uint8_t(mega[size_t(tile * 65536 + 4 * (y * 128 + x) + c)]); };
	// tile (1, 1) of level 0 starts at picture pixel (128, 128)
	EXPECT_EQ(pixel(1 + 5, 3, 2, 0), 131);
	EXPECT_EQ(pixel(1 + 5, 3, 2, 1), 130);
	EXPECT_EQ(pixel(1 + 5, 3, 2, 2), uint8_t(261));
	EXPECT_EQ(pixel(1 + 5, 3, 2, 3), 255);
	// level 1, tile 0, pixel (1, 0): the average of level 0 tile 0's pixels (2..3, 0..1)
	EXPECT_EQ(pixel(9, 1, 0, 0), (2 + 3 + 2 + 3) / 4);
	EXPECT_EQ(pixel(9, 1, 0, 1), (0 + 0 + 1 + 1) / 4);
	// its right half comes from level 0 tile (1, 0), its lower half from tile (0, 1)
	EXPECT_EQ(pixel(9, 64, 0, 0), 128);
	EXPECT_EQ(pixel(9, 0, 64, 1), 128);
	// the last level averages the two tiles of level 1 and zeros
	EXPECT_EQ(pixel(11, 0, 64, 3), 0);
	EXPECT_EQ(pixel(11, 0, 0, 3), 255);
}

TEST_F(Mega, TheBuilderRefusesPicturesItCannotRead) {
	struct Case {
		std::string tga;
		errorCause_t cause;
		const char *error;
	} cases[] = {
		{Tga(256, 128, 1), CAUSE_UNSUPPORTED,
			"LoadTGA( megaTextures/p.tga ): Only type 2 (RGB), 3 (gray), and 10 (RGB) TGA images supported\n"},
		{Tga(256, 128, 2, 16), CAUSE_UNSUPPORTED,
			"LoadTGA( megaTextures/p.tga ): Only 32 or 24 bit images supported (no colormaps)\n"},
		{Tga(256, 128).substr(0, 1000), CAUSE_BAD_FORMAT, "LoadTGA( megaTextures/p.tga ): incomplete file\n"},
	};
	for (const Case &c : cases) {
		live.Add("megaTextures/p.tga", c.tga);
		// A refusal is a thrown error and not a return value, so its level, cause and text are
		// compared together. The files opened before the throw must be closed as well, since the
		// fixture checks the count.
		EXPECT_EQ(tavro_test::Caught([&] { Build("makeMegaTexture p"); }),
			tavro_test::FailureText(ERR_DROP, c.cause, c.error));
	}
	std::string mapped = Tga(256, 128);
	// Byte 1 of a TGA header says whether a colour map follows. It is tested apart from the
	// picture type, which is still 2 here.
	mapped[1] = 1;
	live.Add("megaTextures/p.tga", mapped);
	EXPECT_EQ(tavro_test::Caught([&] { Build("makeMegaTexture p"); }),
		tavro_test::FailureText(
			ERR_DROP, CAUSE_UNSUPPORTED, "LoadTGA( megaTextures/p.tga ): colormaps not supported\n"));

	// run-length packets: a raw packet may run on into the next row, a run may not
	std::string rle = Tga(128, 128, 10, 32);
	for (int row = 0; row < 128; row++) {
		// The high bit marks a run and the low seven bits hold the length minus one, so 126 stands
		// for 127 pixels. The raw packet after it adds the one pixel that completes the row of
		// 128.
		rle += char(0x80 | 126);  // 127 pixels of one colour
		rle += std::string("\x10\x20\x30\x40", 4);
		rle += char(0);  // one raw pixel
		rle += std::string("\x01\x02\x03\x04", 4);
	}
	live.Add("megaTextures/r.tga", rle);
	Build("makeMegaTexture r");
	const std::string &mega = *live.files["megaTextures/r.mega"];
	ASSERT_EQ(mega.size(), size_t(2) * 65536);
	// Pixels are stored in the picture as blue, green, red, alpha and come out as red, green,
	// blue, alpha, so the first and third bytes change places. Alpha is taken from a 32-bit
	// picture as it is.
	EXPECT_EQ(mega.substr(65536, 4), "\x30\x20\x10\x40");
	EXPECT_EQ(mega.substr(65536 + 4 * 127, 4), "\x03\x02\x01\x04");
	std::string across = Tga(128, 128, 10, 24);
	across += char(0x80 | 126);
	across += "abc";
	// 127 pixels are already placed in a row of 128, so the second pixel of this run would fall
	// into the next row. That stops the build before the missing rest of the picture matters.
	across += char(0x80 | 1);  // two pixels with one left in the row
	across += "def";
	live.Add("megaTextures/r.tga", across);
	EXPECT_THROW(Build("makeMegaTexture r"), kaException);
	EXPECT_EQ(services.services.common.lastError, "TGA had RLE across columns, probably breaks block");
}

}  // namespace
