// Any text as an EFX reverb file: read into effects (warnings for what does
// not parse), then looked up by the names the mixer uses.
#include "SoundFuzz.h"
#include "sound/snd_efxfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	OneNameFileSystem &files = SoundFuzzStart();
	files.name = "efxs/fuzz.efx";
	files.SetFile(data, size);
	kaEFXFile efx;
	try {
		efx.LoadFile(files.name.c_str());
	} catch (const kaException &) {
	}
	sndReverbParams_s params;
	for (const char *name : {"0", "1", "default", ""}) {
		efx.FindEffect(name, &params);
	}
	return 0;
}
