// The font tool: strokes drawn into the sheet where the glyph records point,
// the three glyph files read by the renderer's font reader with sizes that
// measure alike, font sources refused with their file and line; the program
// and the sample game's font.
#include "tools/mkfont/FontSource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/services/Font.h"
#include "framework/services/RenderSystem.h"
#include "support/RendererDoubles.h"
#include "support/TempDir.h"
#include "tools/ToolRun.h"

namespace {

// The sheet holds sixteen cells a row, each 8 wide and 16 high, so a character's cell starts at
// column c % 16, row c / 16. For '-', which is 45, that is column 13, row 2, and its point 1,7 is
// the sheet's pixel 105,39. Only full alpha counts as ink.
bool Ink(const kaBitmapFont &font, int c, int x, int y) {
	return font.sheet.At((c % 16) * 8 + x, (c / 16) * 16 + y)[3] == 255;
}

int InkIn(const kaBitmapFont &font, int c) {
	int n = 0;
	for (int y = 0; y < 16; y++) {
		for (int x = 0; x < 8; x++) n += Ink(font, c, x, y);
	}
	return n;
}

// Points the global file system at the doubles' files for the length of one test. The services are
// built before the constructor's body runs and destroyed after the destructor's, so the old
// pointer is back before they go.
class FontTool : public ::testing::Test {
protected:
	FontTool() {
		oldFileSystem = fileSystem;
		fileSystem = &services.services.files;
	}
	~FontTool() override { fileSystem = oldFileSystem; }

	tavro_test::RendererServices services;

private:
	kaFileSystem *oldFileSystem;
};

TEST_F(FontTool, StrokesLandInTheirCells) {
	const kaBitmapFont font = ParseFontSource(
		"sheet \"s.tga\"\n"
		"glyph '-' \"1,7 6,7\"\n"    // a row
		"glyph 'x' \"0,0 7,15\"\n"   // a steep diagonal: one pixel a row
		"glyph '.' \"3,11\"\n"       // a dot
		"glyph 200 \"0,0 / 7,15\"\n" // two dots, by number
		"glyph ' ' \"\"\n",
		"test.glyphs");
	EXPECT_EQ(font.sheetName, "s.tga");
	// Sixteen cells of 8 across and sixteen of 16 down.
	EXPECT_EQ(font.sheet.width, 128);
	EXPECT_EQ(font.sheet.height, 256);
	for (int x = 0; x < 8; x++) EXPECT_EQ(Ink(font, '-', x, 7), x >= 1 && x <= 6) << x;
	// Both ends of a stroke are drawn: x from 1 to 6 is six pixels, not five.
	EXPECT_EQ(InkIn(font, '-'), 6);
	// The stroke goes down 15 rows and across 7 columns. The longer way sets the count, so rows 0
	// to 15 give 16 pixels.
	EXPECT_EQ(InkIn(font, 'x'), 16);
	EXPECT_TRUE(Ink(font, 'x', 0, 0) && Ink(font, 'x', 7, 15));
	EXPECT_EQ(InkIn(font, '.'), 1);
	EXPECT_TRUE(Ink(font, '.', 3, 11));
	// The '/' lifts the pen. The same two points that make a 16-pixel line for 'x' leave just two
	// dots here, in column 8, row 12 of the sheet.
	EXPECT_EQ(InkIn(font, 200), 2);
	EXPECT_EQ(InkIn(font, ' '), 0);
	// A glyph with an empty stroke string still counts as drawn, which tells a blank character
	// from one the source never names.
	EXPECT_TRUE(font.drawn[' '] && font.drawn[200] && !font.drawn['A']);
	// paper is transparent white, so filtering at a glyph's edge does not darken it
	const uint8_t *paper = font.sheet.At(0, 0);
	// This pixel lies in the cell of character 0, which a source may not draw, so no glyph can put
	// ink there.
	EXPECT_EQ(std::vector<int>(paper, paper + 4), (std::vector<int>{255, 255, 255, 0}));
}

// The renderer's reader takes the three files; every size gives a character
// the same width and height in virtual units, and its cell on the sheet.
TEST_F(FontTool, TheRenderersFontReaderLoadsTheGlyphFiles) {
	const kaBitmapFont font = ParseFontSource("sheet \"glyphs.tga\"\nglyph 'A' \"1,11 3,2 6,11\"\n", "test.glyphs");
	for (const int size : FONT_POINT_SIZES) {
		// The one parsed font is encoded once for each point size, and all three files must be in
		// place before the font is registered.
		const std::string file = EncodeGlyphFile(font, size);
		ASSERT_EQ(file.size(), size_t(GLYPH_FILE_BYTES));
		services.services.files.AddFile("fonts/english/fontImage_" + std::to_string(size) + ".dat", file);
	}
	fontInfoEx_t info;
	ASSERT_TRUE(renderSystem->RegisterFont("fonts/english", info));
	EXPECT_TRUE(services.services.common.warnings.empty());
	const fontInfo_t *sizes[3] = {&info.fontInfoSmall, &info.fontInfoMedium, &info.fontInfoLarge};
	for (int s = 0; s < 3; s++) {
		SCOPED_TRACE(FONT_POINT_SIZES[s]);
		const fontInfo_t &f = *sizes[s];
		const glyphInfo_t &a = f.glyphs[int('A')];
		// The scale undoes the point size. At 48 points the height is 48 and the scale 1; at 12
		// points the height is 12, the advance 6 and the scale 4, which again gives 48 and 24.
		EXPECT_EQ(f.glyphScale * float(a.advance), 24.0f);
		EXPECT_EQ(f.glyphScale * float(a.height), 48.0f);
		EXPECT_EQ(f.glyphScale * float(a.top), 36.0f) << "the baseline lies 3/4 down the cell";
		EXPECT_EQ(a.imageWidth * 2, a.imageHeight);
		EXPECT_EQ(a.height, FONT_POINT_SIZES[s]);
		// 'A' is 65: column 1, row 4 of sixteen
		EXPECT_EQ(a.s1, 1.0f / 16);
		EXPECT_EQ(a.t1, 4.0f / 16);
		EXPECT_EQ(a.s2, 2.0f / 16);
		EXPECT_EQ(a.t2, 5.0f / 16);
		EXPECT_STREQ(a.materialName, "glyphs.tga");
		EXPECT_NE(a.material, nullptr);
		// Character 255 is past the last one a source may draw, so its record has no material.
		EXPECT_EQ(f.glyphs[255].material, nullptr);
	}
	// The small font is 12 points and the large one 48, hence the factor of four.
	EXPECT_EQ(info.maxWidthSmall * 4, info.maxWidthLarge);
	bool askedSheet = false;
	// The glyph record holds the bare sheet name; the reader puts the font's folder in front when
	// it asks for the material.
	for (const std::string &name : services.decls.asked) askedSheet |= name == "fonts/english/glyphs.tga (default)";
	EXPECT_TRUE(askedSheet);
}

TEST_F(FontTool, RefusesBadSourcesWithTheirLine) {
	// Several cases sit just past a limit: a sheet name of 23 letters and ".tga" is 27 characters,
	// x 8 and y 16 are one beyond the cell, and 0 and 255 enclose the allowed characters. In the
	// repeated glyph, 'A' and 65 are two spellings of one character.
	const struct {
		const char *text;
		const char *message;
	} cases[] = {
		{"glyph 'A' \"\"", "line 1: the font names no sheet"},
		{"sheet \"s.tga\"\nletter 'A' \"\"", "line 2: unknown statement 'letter'"},
		{"sheet \"s.tga\" sheet \"t.tga\"", "the sheet is named twice"},
		{"sheet \"fonts/s.tga\"", "must be a file name of at most 26 characters"},
		{"sheet \"abcdefghijklmnopqrstuvw.tga\"", "must be a file name of at most 26 characters"},
		{"sheet \"s.png\"", "does not end in .tga"},
		{"sheet \"s.tga\" glyph 'A' \"8,0\"", "character 65: point 8,0 is outside the 8 x 16 cell"},
		{"sheet \"s.tga\" glyph 'A' \"0,16\"", "point 0,16 is outside"},
		{"sheet \"s.tga\" glyph 'A' \"1 2\"", "character 65: expected a point x,y at '1 2'"},
		{"sheet \"s.tga\" glyph 'A' \"1,\"", "expected the y of a point"},
		{"sheet \"s.tga\" glyph 'A' \"1,2x\"", "expected the y of a point"},
		{"sheet \"s.tga\" glyph 'A' \"/ 1,2\"", "an empty stroke before '/'"},
		{"sheet \"s.tga\" glyph 'A' \"1,2 /\"", "an empty stroke after '/'"},
		{"sheet \"s.tga\" glyph 'A' \"\"\n glyph 65 \"\"", "line 2: character 65 is drawn twice"},
		{"sheet \"s.tga\" glyph 0 \"\"", "character 0 is outside 1 to 254"},
		{"sheet \"s.tga\" glyph 255 \"\"", "character 255 is outside 1 to 254"},
		{"sheet \"s.tga\" glyph A \"\"", "expected a character as 'c' or its number, found 'A'"},
		{"sheet \"s.tga\" glyph 'A' 1", "expected strokes in double quotes"},
	};
	for (const auto &c : cases) {
		ExpectRefused(
			[](const std::string &text, const char *name) { ParseFontSource(text, name); },
			"font.glyphs", c.text, c.message);
	}
}

TEST(FontToolProgram, WritesTheSheetAndTheGlyphFiles) {
	TempDir dir;
	dir.Write("f.glyphs", "sheet \"g.tga\"\nglyph 'i' \"3,3 / 3,5 3,11\"\n");
	// The test does not make fonts/english, so the program has to create the output folder itself.
	ToolRun run = RunCommand(std::string(MKFONT) + " " + (dir / "f.glyphs") + " " + (dir / "fonts/english"));
	ASSERT_EQ(run.status, 0) << run.output;
	EXPECT_NE(run.output.find("mkfont: 1 characters from"), std::string::npos) << run.output;
	for (const char *name : {"fontImage_12.dat", "fontImage_24.dat", "fontImage_48.dat"}) {
		EXPECT_EQ(TempDir::Read(dir / "fonts/english/" + name).size(), size_t(GLYPH_FILE_BYTES)) << name;
	}
	// An 18-byte TGA header and four bytes for each of 128 x 256 pixels, uncompressed: 131090
	// bytes.
	EXPECT_EQ(TempDir::Read(dir / "fonts/english/g.tga").size(), 18u + 128 * 256 * 4);

	// Only the last point is wrong, its x of 9 lying outside the cell. The message gives 'i' as
	// its number, 105.
	dir.Write("bad.glyphs", "sheet \"g.tga\"\nglyph 'i' \"3,3 / 3,5 9,11\"\n");
	run = RunCommand(std::string(MKFONT) + " " + (dir / "bad.glyphs") + " " + (dir / "out"));
	EXPECT_EQ(run.status, 1);
	EXPECT_NE(run.output.find("mkfont: file " + (dir / "bad.glyphs") + ", line 2: character 105: point 9,11"),
		std::string::npos) << run.output;
}

// The sample game's font draws every printable ASCII character, each with
// ink of its own, and nothing else.
TEST(SampleFont, DrawsEveryPrintableCharacter) {
	ScopedServices services;
	ASSERT_TRUE(TempDir::Exists(TAVRO_CONTENT "/base/fonts/english/glyphs.tga"));
	const std::string source = TempDir::Read(std::string(TAVRO_SOURCE_DIR) + "/content/src/gen/fonts/english.glyphs");
	const kaBitmapFont font = ParseFontSource(source, "english.glyphs");
	std::vector<std::vector<uint8_t>> cells;
	for (int c = 1; c < 255; c++) {
		EXPECT_EQ(font.drawn[c], c >= 32 && c < 127) << c;
		// Space is drawn but has no ink, so it is checked with the undrawn characters and never
		// reaches the comparison of shapes, where it has no place.
		if (c <= 32 || c >= 127) {
			EXPECT_EQ(InkIn(font, c), 0) << c;
			continue;
		}
		EXPECT_GT(InkIn(font, c), 0) << char(c);
		std::vector<uint8_t> cell;
		for (int y = 0; y < 16; y++) {
			for (int x = 0; x < 8; x++) cell.push_back(Ink(font, c, x, y));
		}
		for (size_t other = 0; other < cells.size(); other++) {
			// Cells are pushed one a character from '!' (33) on, so the index plus 33 gives back
			// the character. Skipping any other character above would make this message name the
			// wrong one.
			EXPECT_NE(cells[other], cell) << char(c) << " looks like " << char(33 + other);
		}
		cells.push_back(cell);
	}
	// The sheet in the content folder must equal the one drawn from the source byte for byte, so
	// an edit to english.glyphs needs the sheet made again.
	EXPECT_EQ(TempDir::Read(TAVRO_CONTENT "/base/fonts/english/glyphs.tga"), EncodeTga(font.sheet, false));
}

}  // namespace
