// mktga <images.list> <game-folder>
// Makes every image of the list (see ImageSource.h) under the game folder.
#include "tools/mktga/ImageSource.h"
#include "tools/toolservices/ToolServices.h"

int main(int argc, char **argv) {
	return RunSourceTool("mktga", "<images.list> <game-folder>", argc, argv,
		[](const std::string &text, const char *source, const std::string &folder) {
			const std::vector<kaImageRecipe> images = ParseImageSource(text, source);
			for (const kaImageRecipe &recipe : images) {
				WriteWholeFile(folder + "/" + recipe.path, EncodeTga(MakeImage(recipe), recipe.rle));
			}
			return std::to_string(images.size()) + " images";
		});
}
