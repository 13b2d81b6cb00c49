// mkwav <sounds.list> <game-folder>
// Makes every sound of the list (see SoundSource.h) under the game folder.
#include "tools/mkwav/SoundSource.h"
#include "tools/toolservices/ToolServices.h"

int main(int argc, char **argv) {
	return RunSourceTool("mkwav", "<sounds.list> <game-folder>", argc, argv,
		[](const std::string &text, const char *source, const std::string &folder) {
			const std::vector<kaSoundRecipe> sounds = ParseSoundSource(text, source);
			for (const kaSoundRecipe &recipe : sounds) {
				WriteWholeFile(folder + "/" + recipe.path, EncodeWav(MakeSamples(recipe), recipe.rate));
			}
			return std::to_string(sounds.size()) + " sounds";
		});
}
