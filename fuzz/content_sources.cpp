// The content tools' source readers on any text: the first byte picks the
// reader (room plan, font, image list, sound list), the rest is the text. A
// room plan that reads is built into its world, written as world geometry
// and filled into a map; a font is encoded into its glyph files.
#include <cstdint>
#include <string>

#include "QuietCommon.h"
#include "kalib/MapFile.h"
#include "tools/mkfont/FontSource.h"
#include "tools/mkroom/RoomWorld.h"
#include "tools/mktga/ImageSource.h"
#include "tools/mkwav/SoundSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static QuietCommon common;
	static bool started = false;
	kaLib::common = &common;
	if (!started) {
		kaDict::Init();
		kaMath::Init();
		started = true;
	}
	if (size < 1) {
		return 0;
	}
	const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
	try {
		switch (data[0] % 4) {
			case 0: {
				const kaRoomPlan plan = ParseRoomSource(text, "fuzz.room");
				const kaRoomWorld world = BuildRoomWorld(plan);
				WriteProcText(world);
				kaMapFile map;
				FillMapFile(map, plan, world);
				break;
			}
			case 1: {
				const kaBitmapFont font = ParseFontSource(text, "fuzz.glyphs");
				EncodeGlyphFile(font, 12);
				EncodeTga(font.sheet, true);
				break;
			}
			case 2:
				for (const kaImageRecipe &image : ParseImageSource(text, "fuzz.images")) {
					EncodeTga(MakeImage(image), image.rle);
				}
				break;
			default:
				for (const kaSoundRecipe &sound : ParseSoundSource(text, "fuzz.sounds")) {
					EncodeWav(MakeSamples(sound), sound.rate);
				}
				break;
		}
	} catch (const kaException &) {
	}
	return 0;
}
