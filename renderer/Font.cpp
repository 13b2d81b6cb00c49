// Fonts: RegisterFont reads a font folder's three glyph files into the
// caller's record and finds the sheet material of every glyph.
#include "framework/services/Font.h"

#include <cstdio>
#include <cstring>

#include "framework/decl/DeclManager.h"
#include "kalib/Str.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/material/Material.h"

namespace {

// The stored sheet name starts with a folder prefix of this many characters;
// the sheet is looked up inside the font's own folder instead.
const int SHEET_PREFIX_LENGTH = 6;
const int SHEET_NAME_BYTES = 32;

int ReadInt(const byte *p) {
	int v;
	memcpy(&v, p, sizeof(v));
	return LittleInt(v);
}

float ReadFloat(const byte *p) {
	float v;
	memcpy(&v, p, sizeof(v));
	return LittleFloat(v);
}

// The glyph records and the scale of a whole glyph file (GLYPH_FILE_BYTES).
void ParseGlyphFile(const byte *file, fontInfo_t &out) {
	for (int i = 0; i < GLYPHS_PER_FONT; i++) {
		const byte *p = file + i * GLYPH_RECORD_BYTES;
		glyphInfo_t &g = out.glyphs[i];
		g.height = ReadInt(p + 0);
		g.top = ReadInt(p + 4);
		g.bottom = ReadInt(p + 8);
		g.pitch = ReadInt(p + 12);
		g.advance = ReadInt(p + 16);
		g.imageWidth = ReadInt(p + 20);
		g.imageHeight = ReadInt(p + 24);
		g.s1 = ReadFloat(p + 28);
		g.t1 = ReadFloat(p + 32);
		g.s2 = ReadFloat(p + 36);
		g.t2 = ReadFloat(p + 40);
		// p + 44 is a handle that only meant something to the program that wrote the file
		const int kept = SHEET_NAME_BYTES - SHEET_PREFIX_LENGTH;
		memcpy(g.materialName, p + 48 + SHEET_PREFIX_LENGTH, kept);
		memset(g.materialName + kept, 0, sizeof(g.materialName) - kept);
	}
	out.glyphScale = ReadFloat(file + GLYPH_FILE_SCALE_OFFSET);
}

// Reads and parses one glyph file; false when it is missing or not exactly a
// glyph file's size, also when the bytes handed over differ in size from what
// the length query promised (the file changed in between).
bool ReadGlyphFile(const char *fileName, fontInfo_t &out) {
	if (fileSystem->ReadFile(fileName, nullptr, nullptr) != GLYPH_FILE_BYTES) {
		return false;
	}
	int length = 0;
	fileTime_t stamp;
	const void *view = fileSystem->GetFileView(fileName, &length, &stamp);
	if (view) {
		const bool whole = length == GLYPH_FILE_BYTES;
		if (whole) {
			ParseGlyphFile(static_cast<const byte *>(view), out);
		}
		fileSystem->ReleaseFileView(view);
		return whole;
	}
	void *buffer = nullptr;
	length = fileSystem->ReadFile(fileName, &buffer, nullptr);
	const bool whole = buffer && length == GLYPH_FILE_BYTES;
	if (whole) {
		ParseGlyphFile(static_cast<const byte *>(buffer), out);
	}
	if (buffer) {
		fileSystem->FreeFile(buffer);
	}
	return whole;
}

// Finds the sheet material of glyphs 0 to 254 in the font's folder, drawn in
// the GUI sort, and gives the size's largest glyph height and advance.
// Character 255 is left without a material and is not measured.
void ResolveGlyphMaterials(const char *fontName, fontInfo_t &font, int &maxHeight, int &maxWidth) {
	maxHeight = 0;
	maxWidth = 0;
	for (int i = 0; i < GLYPHS_PER_FONT - 1; i++) {
		glyphInfo_t &g = font.glyphs[i];
		char materialName[1024];
		snprintf(materialName, sizeof(materialName), "%s/%s", fontName, g.materialName);
		const kaMaterial *material = declManager->FindMaterial(materialName, true);
		g.material = material;
		if (material && material->sort != SORT_GUI) {
			// the declaration manager owns its materials; the handle is const only for its users
			const_cast<kaMaterial *>(material)->sort = SORT_GUI;
		}
		if (g.height > maxHeight) {
			maxHeight = g.height;
		}
		if (g.advance > maxWidth) {
			maxWidth = g.advance;
		}
	}
}

}  // namespace

void R_InitFreeType() {}
void R_DoneFreeType() {}

bool kaRenderSystemLocal::RegisterFont(const char *fontName, fontInfoEx_t &font) {
	memset(&font, 0, sizeof(font));
	fontInfo_t *sizes[3] = { &font.fontInfoSmall, &font.fontInfoMedium, &font.fontInfoLarge };
	int *maxima[3][2] = {
		{ &font.maxHeightSmall, &font.maxWidthSmall },
		{ &font.maxHeightMedium, &font.maxWidthMedium },
		{ &font.maxHeightLarge, &font.maxWidthLarge },
	};
	for (int s = 0; s < 3; s++) {
		fontInfo_t &size = *sizes[s];
		char fileName[1024];
		snprintf(fileName, sizeof(fileName), "%s/fontImage_%i.dat", fontName, FONT_POINT_SIZES[s]);
		kaStr::Copynz(size.name, fileName, sizeof(size.name));
		if (!ReadGlyphFile(fileName, size)) {
			common->Warning("RegisterFont: couldn't find font: '%s'", fileName);
			return false;
		}
		ResolveGlyphMaterials(fontName, size, *maxima[s][0], *maxima[s][1]);
	}
	return true;
}
