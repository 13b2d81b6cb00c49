/*
 * Turns the text of an image list into recipes, and one recipe at a time into pixels. Parsing
 * checks sizes, cell sizes, palette characters and row lengths as it reads; the fill functions
 * then index and divide by these values without checking them again. A failed check does not
 * return, so one bad statement ends the whole parse and no partial list comes back. Recipes hold
 * parameters, not pixels, so an image's memory is taken only when MakeImage runs.
 */
#include "tools/mktga/ImageSource.h"

#include <set>

#include "tools/toolservices/SourceReader.h"

namespace {

const int MAX_SIZE = 4096;

// Alpha has no default: a colour of three numbers fails at its closing bracket, where the fourth
// is expected.
void ReadColor(kaSourceReader &src, uint8_t color[4]) {
	src.Expect("(");
	for (int i = 0; i < 4; i++) {
		color[i] = uint8_t(src.ExpectInt(0, 255, "colour channel"));
	}
	src.Expect(")");
}

void FillSolid(kaRgbaImage &image, const uint8_t color[4]) {
	for (int y = 0; y < image.height; y++) {
		for (int x = 0; x < image.width; x++) {
			image.Set(x, y, color);
		}
	}
}

void FillChecker(kaRgbaImage &image, int cell, const uint8_t a[4], const uint8_t b[4]) {
	for (int y = 0; y < image.height; y++) {
		for (int x = 0; x < image.width; x++) {
			// The parity of column plus row picks the colour. With cells of 32, pixel (40, 10) is
			// in cell 1 + 0, odd, so b; pixel (40, 40) is in cell 1 + 1, even, so a.
			image.Set(x, y, ((x / cell + y / cell) & 1) ? b : a);
		}
	}
}

void FillRamp(kaRgbaImage &image, const uint8_t a[4], const uint8_t b[4]) {
	// The last column is width - 1, so dividing by that lands exactly on b there. A width of 1
	// would divide by zero; with a span of 1 its single column is a.
	const int span = image.width > 1 ? image.width - 1 : 1;
	for (int x = 0; x < image.width; x++) {
		uint8_t c[4];
		for (int i = 0; i < 4; i++) {
			// rounded to nearest: (2 * value + span) / (2 * span)
			const int num = a[i] * (span - x) + b[i] * x;
			// From 0 to 255 over 5 columns the span is 4; at x = 1 num is 255 and (510 + 4) / 8
			// gives 64, the nearest to 63.75.
			c[i] = uint8_t((2 * num + span) / (2 * span));
		}
		for (int y = 0; y < image.height; y++) {
			image.Set(x, y, c);
		}
	}
}

// The colours, then the rows, of a pixel picture.
void ReadPicture(kaSourceReader &src, kaImageRecipe &recipe) {
	while (src.Check("colour")) {
		const kaStr key = src.ExpectString("colour's character");
		if (key.Length() != 1) src.Error("a colour's character is one character, not '%s'", key.c_str());
		for (const auto &entry : recipe.palette) {
			if (entry.first == key[0]) src.Error("the character '%s' has a colour already", key.c_str());
		}
		std::array<uint8_t, 4> color;
		ReadColor(src, color.data());
		recipe.palette.emplace_back(key[0], color);
	}
	if (recipe.palette.empty()) src.Error("a pixel picture needs its colours (colour \"c\" ( r g b a ))");
	while (src.Check("row")) {
		const kaStr row = src.ExpectString("row");
		// This check and the next keep every row inside the image, which FillPicture relies on
		// when it sets pixels without testing bounds.
		if (row.Length() > recipe.width) src.Error("the row is %d pixels, the image %d wide", row.Length(), recipe.width);
		if (int(recipe.rows.size()) == recipe.height) src.Error("more rows than the image's height of %d", recipe.height);
		for (int i = 0; i < row.Length(); i++) {
			bool known = false;
			for (const auto &entry : recipe.palette) known = known || entry.first == row[i];
			if (!known) src.Error("the row's character '%c' has no colour", row[i]);
		}
		recipe.rows.push_back(row.c_str());
	}
}

void FillPicture(kaRgbaImage &image, const kaImageRecipe &recipe) {
	// Laid down first, so that short or absent rows show the first colour. ReadPicture refuses an
	// empty palette, which front() needs.
	FillSolid(image, recipe.palette.front().second.data());
	for (size_t y = 0; y < recipe.rows.size(); y++) {
		for (size_t x = 0; x < recipe.rows[y].size(); x++) {
			for (const auto &entry : recipe.palette) {
				if (entry.first == recipe.rows[y][x]) image.Set(int(x), int(y), entry.second.data());
			}
		}
	}
}

}  // namespace

std::vector<kaImageRecipe> ParseImageSource(const std::string &text, const char *name) {
	kaSourceReader src(text, name);
	std::vector<kaImageRecipe> images;
	// Lives across all statements, so a path repeated anywhere in the list is refused.
	std::set<std::string> paths;
	kaToken kind;
	while (src.Next(kind)) {
		if (kind != "solid" && kind != "checker" && kind != "ramp" && kind != "pixels") {
			src.Error("unknown image kind '%s' (solid, checker, ramp or pixels)", kind.c_str());
		}
		kaImageRecipe recipe;
		recipe.path = src.ExpectNewGamePath("image path", ".tga", paths).c_str();
		recipe.width = src.ExpectInt(1, MAX_SIZE, "width");
		recipe.height = src.ExpectInt(1, MAX_SIZE, "height");
		recipe.rle = src.Check("rle");
		// A solid image keeps the recipe's default kind, so only its colour is read.
		if (kind == "solid") {
			ReadColor(src, recipe.colors[0]);
		} else if (kind == "pixels") {
			recipe.kind = kaImageRecipe::PIXELS;
			ReadPicture(src, recipe);
		} else {
			recipe.kind = kind == "checker" ? kaImageRecipe::CHECKER : kaImageRecipe::RAMP;
			if (kind == "checker") {
				recipe.cell = src.ExpectInt(1, MAX_SIZE, "cell size");
			}
			ReadColor(src, recipe.colors[0]);
			ReadColor(src, recipe.colors[1]);
		}
		images.push_back(std::move(recipe));
	}
	return images;
}

kaRgbaImage MakeImage(const kaImageRecipe &recipe) {
	kaRgbaImage image(recipe.width, recipe.height);
	switch (recipe.kind) {
		case kaImageRecipe::SOLID: FillSolid(image, recipe.colors[0]); break;
		case kaImageRecipe::CHECKER: FillChecker(image, recipe.cell, recipe.colors[0], recipe.colors[1]); break;
		case kaImageRecipe::RAMP: FillRamp(image, recipe.colors[0], recipe.colors[1]); break;
		case kaImageRecipe::PIXELS: FillPicture(image, recipe); break;
	}
	return image;
}
