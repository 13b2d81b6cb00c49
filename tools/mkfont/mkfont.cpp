// mkfont <font.glyphs> <font-folder>
// Draws the font of the source (see FontSource.h) and writes its sheet and
// its three glyph files into the font folder.
#include "framework/services/Font.h"
#include "tools/mkfont/FontSource.h"
#include "tools/toolservices/ToolServices.h"

int main(int argc, char **argv) {
	return RunSourceTool("mkfont", "<font.glyphs> <font-folder>", argc, argv,
		[](const std::string &text, const char *source, const std::string &folder) {
			const kaBitmapFont font = ParseFontSource(text, source);
			WriteWholeFile(folder + "/" + font.sheetName, EncodeTga(font.sheet, false));
			for (const int size : FONT_POINT_SIZES) {
				WriteWholeFile(folder + "/fontImage_" + std::to_string(size) + ".dat", EncodeGlyphFile(font, size));
			}
			int drawn = 0;
			for (const bool d : font.drawn) drawn += d;
			return std::to_string(drawn) + " characters";
		});
}
