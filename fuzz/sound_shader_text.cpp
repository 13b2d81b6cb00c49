// Any text as a sound shader declaration: parsed (made default on errors)
// with the sample cache running, so that every sound file it names is looked
// up; then its accessors and its listing.
#include "SoundFuzz.h"
#include "support/DeclRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	OneNameFileSystem &files = SoundFuzzStart();
	files.name.clear();
	soundSystemLocal.Init();
	{
		kaSoundShader shader;
		tavro_test::DeclRecord record(&shader, "fuzz/shader", DECL_SOUND, 0);
		shader.base = &record;
		try {
			shader.Parse(reinterpret_cast<const char *>(data), int(size));
		} catch (const kaException &) {
		}
		for (int i = -1; i <= shader.GetNumSounds(); i++) {
			shader.GetSound(i);
		}
		shader.HasDefaultSound();
		shader.CheckShakesAndOgg();
		shader.List();
		shader.FreeData();
	}
	soundSystemLocal.Shutdown();
	return 0;
}
