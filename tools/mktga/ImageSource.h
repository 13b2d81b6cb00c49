// The images of an image list, one statement each, by path inside the game
// directory:
//
//   solid   "guis/assets/white.tga" 4 4 ( 255 255 255 255 )
//   checker "textures/test/floor.tga" 64 64 32 ( 200 200 200 255 ) ( 60 60 60 255 )
//   ramp    "textures/test/ramp.tga" 256 4 rle ( 0 0 0 255 ) ( 255 255 255 255 )
//   pixels  "ui/assets/cursor.tga" 16 16
//       colour "." ( 0 0 0 0 )  colour "#" ( 0 0 0 255 )
//       row "#"  row "##"  row "#.#"
//
// A size is 1 to 4096 pixels; "rle" after the size asks for a run-length
// encoded file. A checker's cells are squares of the given size, the first
// colour at the top left; a ramp runs from the first colour at the left edge
// to the second at the right edge, each channel rounded to the nearest value.
// A pixel picture names its colours by one character each, then gives its
// rows from the top, a character a pixel from the left; the pixels its rows
// leave out, to the right and below, are its first colour.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "tools/mktga/TgaWriter.h"

struct kaImageRecipe {
	enum Kind { SOLID, CHECKER, RAMP, PIXELS };
	std::string path;
	Kind kind = SOLID;
	int width = 0, height = 0;
	int cell = 1;  // checkers
	bool rle = false;
	uint8_t colors[2][4] = {};
	// pixel pictures: the characters' colours and the rows
	std::vector<std::pair<char, std::array<uint8_t, 4>>> palette;
	std::vector<std::string> rows;
};

// Every image of the list; bad text is a drop error naming the file and line.
// The pixels are made one image at a time, by MakeImage.
std::vector<kaImageRecipe> ParseImageSource(const std::string &text, const char *name);

kaRgbaImage MakeImage(const kaImageRecipe &recipe);
