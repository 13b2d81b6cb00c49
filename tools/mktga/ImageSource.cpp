#include "tools/mktga/ImageSource.h"

#include <set>

#include "tools/toolservices/SourceReader.h"

namespace {

const int MAX_SIZE = 4096;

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
			image.Set(x, y, ((x / cell + y / cell) & 1) ? b : a);
		}
	}
}

void FillRamp(kaRgbaImage &image, const uint8_t a[4], const uint8_t b[4]) {
	const int span = image.width > 1 ? image.width - 1 : 1;
	for (int x = 0; x < image.width; x++) {
		uint8_t c[4];
		for (int i = 0; i < 4; i++) {
			// rounded to nearest: (2 * value + span) / (2 * span)
			const int num = a[i] * (span - x) + b[i] * x;
			c[i] = uint8_t((2 * num + span) / (2 * span));
		}
		for (int y = 0; y < image.height; y++) {
			image.Set(x, y, c);
		}
	}
}

}  // namespace

std::vector<kaImageRecipe> ParseImageSource(const std::string &text, const char *name) {
	kaSourceReader src(text, name);
	std::vector<kaImageRecipe> images;
	std::set<std::string> paths;
	kaToken kind;
	while (src.Next(kind)) {
		if (kind != "solid" && kind != "checker" && kind != "ramp") {
			src.Error("unknown image kind '%s' (solid, checker or ramp)", kind.c_str());
		}
		kaImageRecipe recipe;
		recipe.path = src.ExpectNewGamePath("image path", ".tga", paths).c_str();
		recipe.width = src.ExpectInt(1, MAX_SIZE, "width");
		recipe.height = src.ExpectInt(1, MAX_SIZE, "height");
		recipe.rle = src.Check("rle");
		if (kind == "solid") {
			ReadColor(src, recipe.colors[0]);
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
	}
	return image;
}
