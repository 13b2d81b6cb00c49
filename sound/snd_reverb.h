// The room reverb of a sound world: the mixer feeds it a mono send each block
// and it adds the wet stereo signal of the listener's EFX effect. The delay
// network is not in this build yet: the reverb takes its parameters and adds
// nothing.
#pragma once

#include <cstdint>

#include "sound/snd_efxfile.h"

class kaSoundReverb {
public:
	kaSoundReverb() { Init(); }

	// Back to the generic room, without parameters of an effect.
	void Init() {
		current = kaEFXFile::startParams;
		target = current;
		stepsLeft = 0;
		hasParameters = false;
		settled = true;
	}
	// in: the mono send at 16-bit scale; out: the interleaved stereo block.
	void ProcessFloat(const float *in, float *out, int numFrames, float wetGain) {
		(void)in, (void)out, (void)numFrames, (void)wetGain;
	}
	void ProcessS16(const int32_t *in, int32_t *out, int numFrames, float wetGain) {
		(void)in, (void)out, (void)numFrames, (void)wetGain;
	}

	// The parameters in force and the ones being approached.
	sndReverbParams_s current;
	sndReverbParams_s target;
	int stepsLeft;       // interpolation blocks still to go
	bool hasParameters;  // an effect was chosen: the world runs the reverb
	bool settled;
};
