/*
 * Draws a font's stroke text into a sheet of pixels and encodes the glyph file that describes the
 * sheet's cells. ParseFontSource reads the statements in turn: a glyph's text goes through
 * ParseStrokes to polylines, and DrawLine inks them into the character's cell. EncodeGlyphFile
 * takes the finished font but uses only its sheet name, since the cells follow from the character
 * numbers alone. Both functions work out a character's column and row for themselves, so a change
 * of layout must be made in both.
 */
#include "tools/mkfont/FontSource.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/services/Font.h"
#include "tools/toolservices/SourceReader.h"

namespace {

// The sheet has as many rows as columns, so this also sets its height and divides the vertical
// texture coordinates.
const int SHEET_COLUMNS = 16;
const int SHEET_PREFIX_LENGTH = 6;  // the reader skips this much of the stored sheet name
const int SHEET_NAME_LENGTH = GLYPH_MATERIAL_NAME_LENGTH - SHEET_PREFIX_LENGTH;
const int GLYPH_NAME_BYTES = 64;
// Ink and paper differ in alpha only, so blending neighbouring pixels when the sheet is scaled
// gives white at every edge.
const uint8_t INK[4] = {255, 255, 255, 255};
const uint8_t PAPER[4] = {255, 255, 255, 0};

struct Point {
	int x, y;
};

// The polylines of a stroke text; false with a message on bad text.
bool ParseStrokes(const char *text, std::vector<std::vector<Point>> &lines, std::string &problem) {
	// One polyline is open from the start and each '/' opens the next, so lines.back() is valid
	// throughout the loop.
	lines.assign(1, {});
	const char *p = text;
	for (;;) {
		while (*p == ' ' || *p == '\t') p++;
		if (!*p) break;
		if (*p == '/') {
			if (lines.back().empty()) {
				problem = "an empty stroke before '/'";
				return false;
			}
			lines.emplace_back();
			p++;
			continue;
		}
		char *end;
		const long x = strtol(p, &end, 10);
		if (end == p || *end != ',') {
			problem = std::string("expected a point x,y at '") + p + "'";
			return false;
		}
		p = end + 1;
		const long y = strtol(p, &end, 10);
		// The y must end at a blank, a '/' or the end of the text: "1,5/2,2" passes and "1,5,2" is
		// refused.
		if (end == p || (*end && *end != ' ' && *end != '\t' && *end != '/')) {
			problem = std::string("expected the y of a point at '") + p + "'";
			return false;
		}
		// Checked while still long: strtol clamps a number too large for it, so such a number
		// fails here before the casts to int.
		if (x < 0 || x >= FONT_CELL_WIDTH || y < 0 || y >= FONT_CELL_HEIGHT) {
			problem = "point " + std::to_string(x) + "," + std::to_string(y) + " is outside the 8 x 16 cell";
			return false;
		}
		lines.back().push_back({int(x), int(y)});
		p = end;
	}
	// An empty last polyline has two causes: a text without points, which is a valid blank glyph
	// and gives no lines, or a '/' with nothing after it, which is an error.
	if (lines.back().empty()) {
		if (lines.size() > 1) {
			problem = "an empty stroke after '/'";
			return false;
		}
		lines.clear();
	}
	return true;
}

// Every pixel of the segment, both ends included.
void DrawLine(kaRgbaImage &sheet, int ox, int oy, Point a, Point b) {
	// Bresenham's line for every direction, with dy kept negative. Both tests use the same e2, so
	// one pass can step in x and y together. From 0,0 to 3,1 err starts at 2 and the pixels are
	// 0,0 1,0 2,1 3,1.
	const int dx = abs(b.x - a.x), dy = -abs(b.y - a.y);
	const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
	int err = dx + dy;
	for (;;) {
		sheet.Set(ox + a.x, oy + a.y, INK);
		if (a.x == b.x && a.y == b.y) return;
		const int e2 = 2 * err;
		if (e2 >= dy) {
			err += dy;
			a.x += sx;
		}
		if (e2 <= dx) {
			err += dx;
			a.y += sy;
		}
	}
}

// Relies on src.Error not returning, as c has no value after the last else. The range keeps c a
// valid index of kaBitmapFont::drawn.
int ReadCharacter(kaSourceReader &src) {
	kaToken token;
	if (!src.Next(token)) {
		src.Error("expected a character at the end of the text");
	}
	int c;
	if (token.type == TT_LITERAL && token.Length() == 1) {
		// Through unsigned char, so that a byte above 127 stays positive where char is signed.
		c = static_cast<unsigned char>(token[0]);
	} else if (token.type == TT_NUMBER && (token.subtype & TT_INTEGER)) {
		c = token.GetIntValue();
	} else {
		src.Error("expected a character as 'c' or its number, found '%s'", token.c_str());
	}
	if (c < 1 || c > 254) {
		src.Error("character %d is outside 1 to 254", c);
	}
	return c;
}

// Low byte first, whatever the host's byte order. It overwrites bytes in place, so out must
// already reach at + 4.
void Put32(std::string &out, size_t at, uint32_t v) {
	for (int i = 0; i < 4; i++) out[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

void PutFloat(std::string &out, size_t at, float f) {
	uint32_t v;
	memcpy(&v, &f, sizeof(v));
	Put32(out, at, v);
}

}  // namespace

kaBitmapFont ParseFontSource(const std::string &text, const char *name) {
	kaSourceReader src(text, name);
	kaBitmapFont font;
	font.sheet = kaRgbaImage(SHEET_COLUMNS * FONT_CELL_WIDTH, SHEET_COLUMNS * FONT_CELL_HEIGHT);
	for (int y = 0; y < font.sheet.height; y++) {
		for (int x = 0; x < font.sheet.width; x++) font.sheet.Set(x, y, PAPER);
	}
	kaToken word;
	while (src.Next(word)) {
		if (word == "sheet") {
			if (!font.sheetName.empty()) {
				src.Error("the sheet is named twice");
			}
			const kaStr sheet = src.ExpectGamePath("sheet name", ".tga");
			if (sheet.Length() > SHEET_NAME_LENGTH || strchr(sheet.c_str(), '/')) {
				src.Error("sheet name '%s' must be a file name of at most %d characters", sheet.c_str(),
					SHEET_NAME_LENGTH);
			}
			font.sheetName = sheet.c_str();
		} else if (word == "glyph") {
			const int c = ReadCharacter(src);
			if (font.drawn[c]) {
				src.Error("character %d is drawn twice", c);
			}
			// Set even when the strokes are empty, so a blank such as character 32 counts as drawn
			// and cannot be given again.
			font.drawn[c] = true;
			const kaStr strokes = src.ExpectString("strokes");
			std::vector<std::vector<Point>> lines;
			std::string problem;
			if (!ParseStrokes(strokes.c_str(), lines, problem)) {
				src.Error("character %d: %s", c, problem.c_str());
			}
			// The top left pixel of the cell: 'A' is 65, column 1 and row 4, so 8,64.
			const int ox = (c % SHEET_COLUMNS) * FONT_CELL_WIDTH, oy = (c / SHEET_COLUMNS) * FONT_CELL_HEIGHT;
			for (const std::vector<Point> &line : lines) {
				for (size_t i = 0; i < line.size(); i++) {
					// The last point is joined to itself, which makes a polyline of one point a
					// dot.
					DrawLine(font.sheet, ox, oy, line[i], line[i + 1 < line.size() ? i + 1 : i]);
				}
			}
		} else {
			src.Error("unknown statement '%s' (sheet or glyph)", word.c_str());
		}
	}
	if (font.sheetName.empty()) {
		src.Error("the font names no sheet");
	}
	return font;
}

// Every character gets a record, drawn or not. At 12 points the cell is 6 x 12 with 9 above the
// baseline and 3 below; at 48 it is 24 x 48 with 36 and 12.
std::string EncodeGlyphFile(const kaBitmapFont &font, int pointSize) {
	std::string out(GLYPH_FILE_BYTES, '\0');
	// the art's pixels in the size's pixels: 3/4, 3/2 or 3
	const int width = FONT_CELL_WIDTH * pointSize / 16, height = FONT_CELL_HEIGHT * pointSize / 16;
	const std::string stored = "fonts/" + font.sheetName;
	for (int c = 0; c < GLYPHS_PER_FONT; c++) {
		const size_t at = size_t(c) * GLYPH_RECORD_BYTES;
		const int column = c % SHEET_COLUMNS, row = c / SHEET_COLUMNS;
		Put32(out, at + 0, uint32_t(height));
		Put32(out, at + 4, uint32_t(height * 3 / 4));  // top: baseline to the cell's top
		Put32(out, at + 8, uint32_t(height / 4));      // bottom: below the baseline
		Put32(out, at + 12, uint32_t(width));          // pitch
		Put32(out, at + 16, uint32_t(width));          // advance
		Put32(out, at + 20, uint32_t(width));
		Put32(out, at + 24, uint32_t(height));
		// The cell's edges as fractions of the sheet: 'A' runs from 0.0625 to 0.125 across and
		// from 0.25 to 0.3125 down.
		PutFloat(out, at + 28, float(column) / SHEET_COLUMNS);
		PutFloat(out, at + 32, float(row) / SHEET_COLUMNS);
		PutFloat(out, at + 36, float(column + 1) / SHEET_COLUMNS);
		PutFloat(out, at + 40, float(row + 1) / SHEET_COLUMNS);
		// No length check here: ParseFontSource has limited the name so that it fits the field
		// together with "fonts/".
		memcpy(&out[at + 48], stored.data(), stored.size());
	}
	// Size times scale is the same for each file: 12 x 4, 24 x 2 and 48 x 1.
	PutFloat(out, GLYPH_FILE_SCALE_OFFSET, 48.0f / float(pointSize));
	const std::string fileName = "fontImage_" + std::to_string(pointSize) + ".dat";
	memcpy(&out[GLYPH_FILE_SCALE_OFFSET + 4], fileName.data(), std::min(fileName.size(), size_t(GLYPH_NAME_BYTES - 1)));
	return out;
}
