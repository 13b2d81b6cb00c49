// A bitmap font drawn from strokes on cells of 8 x 16 pixels, and the files
// the renderer reads for it: one glyph sheet (16 x 16 cells, 128 x 256
// pixels, white ink on transparent white; character c in column c % 16 and
// row c / 16, the layout the console's small characters use as well) and
// the glyph files of the 12, 24 and 48 point sizes.
//
//   sheet "glyphs.tga"
//   glyph 'A' "1,11 1,5 3,2 4,2 6,5 6,11 / 1,7 6,7"
//   glyph 32 ""
//
// A glyph's strokes are polylines of pixel points x,y (x 0 to 7 from the
// left, y 0 to 15 from the top; the baseline lies under row 11); "/" starts
// another polyline and a polyline of one point is a dot. Characters 1 to 254
// may be drawn, as a quoted character or a number, each once; the sheet's
// name (a file in the font's folder) has at most 26 characters.
//
// Every size measures a character in the same virtual units: the glyph
// records give the cell in the size's pixels (p / 16 of the art's: 6 x 12 at
// 12 points, 24 x 48 at 48), the baseline 3/4 of the way down, and a glyph
// scale of 48 / p.
#pragma once

#include <string>

#include "tools/mktga/TgaWriter.h"

struct kaBitmapFont {
	std::string sheetName;
	kaRgbaImage sheet;
	bool drawn[256] = {};
};

const int FONT_CELL_WIDTH = 8;
const int FONT_CELL_HEIGHT = 16;

// The font of the source; bad text is a drop error naming the file and line.
kaBitmapFont ParseFontSource(const std::string &text, const char *name);

// The glyph file of one point size (12, 24 or 48).
std::string EncodeGlyphFile(const kaBitmapFont &font, int pointSize);
