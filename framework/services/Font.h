// Fonts: pre-rendered glyph sheets that the GUIs draw text from. A font is a
// folder of three glyph files, one per point size, each describing 256 glyphs
// and the sheet images they sit on; RegisterFont reads them into the records
// below. The GUI's device context picks a size by text scale and draws each
// glyph as a stretched picture.
#pragma once

class kaMaterial;

const int GLYPHS_PER_FONT = 256;
const int FONT_NAME_LENGTH = 64;
const int GLYPH_MATERIAL_NAME_LENGTH = 32;

// The point sizes of a font, in the order of its per-size records.
constexpr int FONT_POINT_SIZES[3] = { 12, 24, 48 };

// A glyph file: 256 glyph records of 80 bytes, the glyph scale (float) and a
// 64-byte name that nobody reads, all little-endian.
const int GLYPH_RECORD_BYTES = 80;
const int GLYPH_FILE_SCALE_OFFSET = GLYPHS_PER_FONT * GLYPH_RECORD_BYTES;
const int GLYPH_FILE_BYTES = GLYPH_FILE_SCALE_OFFSET + 4 + 64;
static_assert(GLYPH_FILE_BYTES == 20548, "glyph file size");

// One glyph, in font pixels.
struct glyphInfo_t {
	int height;       // glyph height
	int top;          // distance from the baseline up to the glyph's top
	int bottom;
	int pitch;
	int advance;      // horizontal advance to the next character
	int imageWidth;   // size of the glyph picture
	int imageHeight;
	float s1;         // texture coordinates of the picture: left, top,
	float t1;
	float s2;         // right, bottom
	float t2;
	const kaMaterial *material;  // the sheet; null for character 255
	char materialName[GLYPH_MATERIAL_NAME_LENGTH];  // the sheet's name inside the font folder
};

// One point size of a font.
struct fontInfo_t {
	glyphInfo_t glyphs[GLYPHS_PER_FONT];  // by character code
	float glyphScale;                     // multiplies every glyph measure
	char name[FONT_NAME_LENGTH];          // the glyph file it was read from
};

// A whole font, filled by RegisterFont into a record the caller owns.
struct fontInfoEx_t {
	fontInfo_t fontInfoSmall;   // 12 points
	fontInfo_t fontInfoMedium;  // 24 points
	fontInfo_t fontInfoLarge;   // 48 points
	int maxHeight;              // of the size in use; kept by the GUI's device context
	int maxWidth;
	int maxHeightSmall;         // the largest glyph height and advance of each size
	int maxWidthSmall;
	int maxHeightMedium;
	int maxWidthMedium;
	int maxHeightLarge;
	int maxWidthLarge;
	char name[FONT_NAME_LENGTH];  // set by the GUI, cleared by RegisterFont
};

// Glyphs are never rasterised at run time: these hooks have nothing to do.
void R_InitFreeType();
void R_DoneFreeType();
