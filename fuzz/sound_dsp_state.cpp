// Any bytes as the mixer's section of a host save state, read into a playing
// sound world, which then mixes in both formats: a section taken must hold
// only what the reverb, the enviro suit and the channels can run with.
//
// Input: one byte that picks how the section is made, then
//   0: the whole section;
//   1: patches over a real world's section, four bytes each (a 24-bit
//      offset and the byte put there), with what is left over appended;
//   2: a real world's section up to its emitter count, then the input
//      (count and records).
#include <memory>
#include <string>

#include "SoundFuzz.h"
#include "kalib/services/File.h"
#include "sound/snd_world.h"

namespace {

struct DSPFuzzWorld {
	DSPFuzzWorld() {
		SoundFuzzStart();
		snd_SetSampleRate(44100);
		soundSystemLocal.Init();
		soundSystemLocal.InitHW();
		soundSystemLocal.efxLoaded = true;
		world.reset(Make());
		kaFile_Memory file("dsp");
		world->WriteDSPState(&file);
		section.assign(file.GetDataPtr(), size_t(file.Length()));
	}
	kaSoundWorldLocal *Make() {
		kaSoundWorldLocal *w = static_cast<kaSoundWorldLocal *>(soundSystemLocal.AllocSoundWorld(nullptr));
		w->AllocSoundEmitter();
		w->AllocSoundEmitter();
		w->SetEnviroSuit(true);
		w->reverb.hasParameters = true;
		return w;
	}
	std::unique_ptr<kaSoundWorldLocal> world;
	std::string section;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static DSPFuzzWorld fuzz;
	if (size < 1) {
		return 0;
	}
	const size_t head = 12 + sizeof(kaSoundReverb) + 4 + sizeof(kaEnviroSuitFX);
	const std::string bytes = RecordFromInput(fuzz.section, head, data, size);
	std::unique_ptr<kaSoundWorldLocal> world(fuzz.Make());
	soundSystemLocal.SetPlayingSoundWorld(world.get());
	kaFile_Memory file("dsp", bytes.data(), int(bytes.size()));
	world->ReadDSPState(&file);
	static short s16[2 * 512];
	static float f[2 * 512];
	for (int block = 0; block < 2; block++) {
		soundSystemLocal.MixFrameS16(s16, 512);
		soundSystemLocal.MixFrameFloat(f, 512);
	}
	soundSystemLocal.SetPlayingSoundWorld(nullptr);
	return 0;
}
