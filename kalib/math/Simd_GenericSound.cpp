// The generic sound kernels: sample data to mixer floats at 44100 Hz, mixing with a
// volume ramp per speaker, and the mixed floats to clamped 16-bit samples.
#include "kalib/math/Simd_Generic.h"

#include <cassert>

namespace {

// Writes each frame of `channels` values `repeat` times in a row.
template <int channels, int repeat, class Sample>
inline void RepeatFrames(float *__restrict dest, const Sample *__restrict src, const int frames, const float scale) {
	for (int i = 0; i < frames; i++) {
		for (int r = 0; r < repeat; r++) {
			for (int c = 0; c < channels; c++) {
				dest[(i * repeat + r) * channels + c] = float(src[i * channels + c]) * scale;
			}
		}
	}
}

// The same with the two channels from two arrays.
template <int repeat>
inline void RepeatFramesPlanar(float *__restrict dest, const float *__restrict left, const float *__restrict right, const int frames) {
	for (int i = 0; i < frames; i++) {
		for (int r = 0; r < repeat; r++) {
			dest[(i * repeat + r) * 2] = left[i] * 32768.0f;
			dest[(i * repeat + r) * 2 + 1] = right[i] * 32768.0f;
		}
	}
}

// The repeat count that brings a rate to 44100 Hz; 0 for any other rate.
inline int RepeatForFrequency(int frequency) {
	switch (frequency) {
		case 11025:
			return 4;
		case 22050:
			return 2;
		case 44100:
			return 1;
		default:
			return 0;
	}
}

}  // namespace

bool kaSIMD_Generic::UpSamplePCMToOutput(float *dest, const short *pcm, const int numSamples, const int frequency, const int numChannels) {
	const int repeat = RepeatForFrequency(frequency);
	if (repeat == 0) {
		return false;
	}
	// at the mixer's rate the channels need not be told apart
	if (repeat == 1 || numChannels == 1) {
		switch (repeat) {
			case 1:
				RepeatFrames<1, 1>(dest, pcm, numSamples, 1.0f);
				break;
			case 2:
				RepeatFrames<1, 2>(dest, pcm, numSamples, 1.0f);
				break;
			default:
				RepeatFrames<1, 4>(dest, pcm, numSamples, 1.0f);
				break;
		}
		return true;
	}
	const int frames = numSamples / 2;
	if (repeat == 2) {
		RepeatFrames<2, 2>(dest, pcm, frames, 1.0f);
	} else {
		RepeatFrames<2, 4>(dest, pcm, frames, 1.0f);
	}
	return true;
}

bool kaSIMD_Generic::UpSampleOGGToOutput(float *dest, const float *const *ogg, const int numSamples, const int frequency, const int numChannels) {
	const int repeat = RepeatForFrequency(frequency);
	if (repeat == 0) {
		return false;
	}
	if (numChannels == 1) {
		switch (repeat) {
			case 1:
				RepeatFrames<1, 1>(dest, ogg[0], numSamples, 32768.0f);
				break;
			case 2:
				RepeatFrames<1, 2>(dest, ogg[0], numSamples, 32768.0f);
				break;
			default:
				RepeatFrames<1, 4>(dest, ogg[0], numSamples, 32768.0f);
				break;
		}
		return true;
	}
	const int frames = numSamples / 2;
	switch (repeat) {
		case 1:
			RepeatFramesPlanar<1>(dest, ogg[0], ogg[1], frames);
			break;
		case 2:
			RepeatFramesPlanar<2>(dest, ogg[0], ogg[1], frames);
			break;
		default:
			RepeatFramesPlanar<4>(dest, ogg[0], ogg[1], frames);
			break;
	}
	return true;
}

namespace {

// Frames whose volumes are laid out before they are mixed.
const int RAMP_BLOCK = 32;

// mixBuffer[S j + k] += sample(j, k) * v[k] for every frame j of the mix, the volume
// of each speaker starting at lastV[k] and growing by a running sum of its step.
// The ramp is a chain of additions that cannot run ahead, so it is written out a
// block at a time with the samples beside it, and the block is mixed in one
// contiguous pass that vectorises.
template <int S, class Sample>
void MixRamped(float *mixBuffer, const float *lastV, const float *currentV, Sample sample) {
	float v[S], inc[S];
	for (int k = 0; k < S; k++) {
		v[k] = lastV[k];
		inc[k] = (currentV[k] - lastV[k]) * (1.0f / MIXBUFFER_SAMPLES);
	}
	float volume[RAMP_BLOCK * S], value[RAMP_BLOCK * S];
	for (int j0 = 0; j0 < MIXBUFFER_SAMPLES; j0 += RAMP_BLOCK) {
		for (int j = 0; j < RAMP_BLOCK; j++) {
			for (int k = 0; k < S; k++) {
				volume[j * S + k] = v[k];
				value[j * S + k] = sample(j0 + j, k);
				v[k] += inc[k];
			}
		}
		float *__restrict out = mixBuffer + j0 * S;
		for (int i = 0; i < RAMP_BLOCK * S; i++) {
			out[i] += value[i] * volume[i];
		}
	}
}

}  // namespace

void kaSIMD_Generic::MixSoundTwoSpeakerMono(float *mixBuffer, const float *samples, const int numSamples, const float lastV[2], const float currentV[2]) {
	assert( numSamples == MIXBUFFER_SAMPLES );
	MixRamped<2>(mixBuffer, lastV, currentV, [samples](int j, int) { return samples[j]; });
}

void kaSIMD_Generic::MixSoundTwoSpeakerStereo(float *mixBuffer, const float *samples, const int numSamples, const float lastV[2], const float currentV[2]) {
	assert( numSamples == MIXBUFFER_SAMPLES );
	MixRamped<2>(mixBuffer, lastV, currentV, [samples](int j, int k) { return samples[j * 2 + k]; });
}

void kaSIMD_Generic::MixSoundSixSpeakerMono(float *mixBuffer, const float *samples, const int numSamples, const float lastV[6], const float currentV[6]) {
	assert( numSamples == MIXBUFFER_SAMPLES );
	MixRamped<6>(mixBuffer, lastV, currentV, [samples](int j, int) { return samples[j]; });
}

void kaSIMD_Generic::MixSoundSixSpeakerStereo(float *mixBuffer, const float *samples, const int numSamples, const float lastV[6], const float currentV[6]) {
	assert( numSamples == MIXBUFFER_SAMPLES );
	// the right input feeds the right and back right speakers, the left one the rest
	MixRamped<6>(mixBuffer, lastV, currentV, [samples](int j, int k) { return samples[j * 2 + (k == 1 || k == 5 ? 1 : 0)]; });
}

void kaSIMD_Generic::MixedSoundToSamples(short *samples, const float *mixBuffer, const int numSamples) {
	for (int i = 0; i < numSamples; i++) {
		const float v = mixBuffer[i];
		// clamped first, then truncated toward zero, without a branch
		const float c = v <= -32768.0f ? -32768.0f : (v >= 32767.0f ? 32767.0f : v);
		samples[i] = short(int(c));
	}
}
