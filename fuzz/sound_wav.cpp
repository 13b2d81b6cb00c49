// Any bytes as a sound file loaded through the sample cache: the whole-file
// WAV path with its conversion to the output rate, the sound-file reader, or
// the Ogg path; then stretches decoded as the mixer asks for them, the
// amplitude table, a reload and a purge.
//
// Input: one byte that picks the output rate and the file's name (".wav",
// another extension so only the sound-file reader reads it, or ".ogg"), then
// the file.
#include <algorithm>

#include "SoundFuzz.h"
#include "sound/snd_cache.h"
#include "sound/snd_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	OneNameFileSystem &files = SoundFuzzStart();
	if (size < 1) {
		return 0;
	}
	static const int rates[4] = {32000, 44100, 48000, 96000};
	static const char *const names[3] = {"sound/fuzz.wav", "sound/fuzz.snd", "sound/fuzz.ogg"};
	files.name = names[(data[0] >> 2) % 3];
	files.SetFile(data + 1, size - 1);
	snd_SetSampleRate(rates[data[0] & 3]);

	soundSystemLocal.Init();
	soundSystemLocal.InitHW();
	kaSoundSample *sample = soundSystemLocal.soundCache->FindSound(files.name.c_str(), false);
	kaSampleDecoder *decoder = kaSampleDecoder::Alloc();
	static float out[8192];
	const int64_t length = sample->LengthInOutputSamples();
	// a stream read on, a jump back, and requests at and past the end
	for (int64_t offset : {int64_t(0), int64_t(4096), int64_t(100), length - 7, length + 3000}) {
		offset = std::min<int64_t>(offset, INT32_MAX);
		decoder->Decode(sample, int(offset), 4096, out);
	}
	kaSampleDecoder::Free(decoder);
	sample->EnsureAmplitudeData();
	sample->Reload(true);
	sample->PurgeSoundSample();
	soundSystemLocal.Shutdown();
	return 0;
}
