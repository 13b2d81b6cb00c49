// The sound system until the sound system is built: its output is silence
// and no sound world plays.
#include <cstring>

#include "sound/sound.h"

namespace {

class kaSoundSystemNull : public kaSoundSystem {
public:
	void InitHW() override {}
	void ShutdownHW() override {}
	void SetSampleRate(int) override {}
	void SetOutputFloat(bool) override {}
	void MixFrameS16(int16_t *buffer, int frames) override {
		memset(buffer, 0, sizeof(int16_t) * 2 * static_cast<size_t>(frames));
	}
	void MixFrameFloat(float *buffer, int frames) override {
		memset(buffer, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
	}
	kaSoundWorld *GetPlayingSoundWorld() override { return nullptr; }
};

kaSoundSystemNull soundSystemNull;

}  // namespace

kaSoundSystem *soundSystem = &soundSystemNull;
