// Any bytes as a sound world's state in a save game, read into a fresh
// world, which is then unpaused and mixed in both formats with the listener
// placed: a state the world takes must hold only what its emitters and the
// mixer can run with, and one it refuses ends in the sound world's error.
//
// Input: a record as RecordFromInput (SoundFuzz.h) makes it, over a real
// world's state whose head is what comes before the emitter count.
// The real world has a looping sound, a fading one-shot and a freed emitter;
// every shader name finds one of the two shaders, and the one sound file is
// the only sample there is.
#include <memory>
#include <string>
#include <vector>

#include "SoundFuzz.h"
#include "kalib/services/File.h"
#include "sound/snd_emitter.h"
#include "sound/snd_world.h"
#include "support/DeclRecord.h"
#include "support/NullDeclManager.h"
#include "platform/formats/WavImage.h"

namespace {

// Two shaders over the one sound file; any other name is the looping one,
// as a missing shader becomes a default one.
class TwoShaders : public tavro_test::NullDeclManager {
public:
	void Make() {
		Parse(loop, loopRecord, "{ minDistance 1 maxDistance 40 looping \"sound/fuzz.wav\" }");
		Parse(once, onceRecord, "{ minDistance 1 maxDistance 40 shakes 0.5 \"sound/fuzz.wav\" }");
	}
	const kaSoundShader *FindSound(const char *name, bool) override {
		return name && !strcmp(name, "fuzz/once") ? &once : &loop;
	}

	kaSoundShader loop, once;

private:
	static void Parse(kaSoundShader &shader, tavro_test::DeclRecord &record, const char *text) {
		shader.base = &record;
		shader.Parse(text, int(strlen(text)));
	}
	tavro_test::DeclRecord loopRecord{&loop, "fuzz/loop", DECL_SOUND, 0};
	tavro_test::DeclRecord onceRecord{&once, "fuzz/once", DECL_SOUND, 1};
};

const int START_TIME = 10 * 44100;

struct SaveFuzzWorld {
	SaveFuzzWorld() {
		OneNameFileSystem &files = SoundFuzzStart();
		std::vector<int16_t> ramp(4410);
		for (size_t i = 0; i < ramp.size(); i++) {
			ramp[i] = int16_t(int(i % 2000) * 16 - 16000);
		}
		const std::vector<uint8_t> wav = wavimage::Pcm16(ramp, 1, 44100);
		files.name = "sound/fuzz.wav";
		files.SetFile(wav.data(), wav.size());
		snd_SetSampleRate(44100);
		soundSystemLocal.Init();
		soundSystemLocal.InitHW();
		shaders.Make();
		declManager = &shaders;

		soundSystemLocal.soundTime = START_TIME;
		std::unique_ptr<kaSoundWorldLocal> world(Make());
		soundSystemLocal.SetPlayingSoundWorld(world.get());
		soundShaderParms_t parms = {};
		kaSoundEmitter *looping = world->AllocSoundEmitter();
		looping->UpdateEmitter(kaVec3(60, 20, 0), 1, &parms);
		looping->StartSound(&shaders.loop, 1);
		kaSoundEmitter *fading = world->AllocSoundEmitter();
		fading->UpdateEmitter(kaVec3(40, -30, 0), 2, &parms);
		fading->StartSound(&shaders.once, 2);
		kaSoundEmitter *freed = world->AllocSoundEmitter();
		freed->StartSound(&shaders.loop, 1);
		freed->Free(false);
		world->PlaceListener(kaVec3(50, 0, 0), mat3_identity, 7, 0, "");
		std::vector<int16_t> out(735 * 2);
		soundSystemLocal.MixFrameS16(out.data(), 735);
		fading->FadeSound(0, -20, 1);
		kaFile_Memory file("save");
		world->WriteToSaveGame(&file);
		state.assign(file.GetDataPtr(), size_t(file.Length()));
		soundSystemLocal.SetPlayingSoundWorld(nullptr);
	}
	static kaSoundWorldLocal *Make() {
		return static_cast<kaSoundWorldLocal *>(soundSystemLocal.AllocSoundWorld(nullptr));
	}
	TwoShaders shaders;
	std::string state;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static SaveFuzzWorld fuzz;
	if (size < 1) {
		return 0;
	}
	// the listener, the clocks and the saved time come before the count
	const std::string bytes = RecordFromInput(fuzz.state, 64, data, size);
	soundSystemLocal.soundTime = START_TIME + 3 * 44100;
	std::unique_ptr<kaSoundWorldLocal> world(SaveFuzzWorld::Make());
	soundSystemLocal.SetPlayingSoundWorld(world.get());
	kaFile_Memory file("fuzz.save", bytes.data(), int(bytes.size()));
	try {
		world->ReadFromSaveGame(&file);
	} catch (const kaException &) {
	}
	world->UnPause();
	std::vector<int16_t> s16(735 * 2);
	std::vector<float> f32(735 * 2);
	soundSystemLocal.MixFrameS16(s16.data(), 735);
	world->PlaceListener(kaVec3(50, 0, 0), mat3_identity, 7, 16, "");
	soundSystemLocal.MixFrameFloat(f32.data(), 735);
	world->CurrentShakeAmplitudeForPosition(32, kaVec3(50, 0, 0));
	for (int i = 1; i < world->emitters.Num(); i++) {
		world->emitters[i]->CurrentlyPlaying();
		world->emitters[i]->CurrentAmplitude();
	}
	soundSystemLocal.SetPlayingSoundWorld(nullptr);
	return 0;
}
