// The output stage: the host's request for a frame's stereo samples, mixed
// from the playing world, shaped (headroom pad, peak limiter, soft knee or
// hard clip), optionally swapped, and the sample clock moved on.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "sound/snd_mix.h"
#include "sound/snd_system.h"
#include "sound/snd_world.h"

namespace {

// The largest float output: the float twin of 32767.
const float OUTPUT_MAX = 32767.0f / 32768.0f;
const float KNEE = 0.75f;
const float KNEE_RANGE = OUTPUT_MAX - KNEE;
const int KNEE_S16 = 24576;
const int KNEE_RANGE_S16 = 8191;

// The 16-bit path's mix accumulator.
int32_t accum[MIXBUFFER_SAMPLES * 2];

void HardClip(float *v, int count) {
	for (int i = 0; i < count; i++) {
		v[i] = std::min(std::max(v[i], -1.0f), OUTPUT_MAX);
	}
}

void SoftKnee(float *v, int count) {
	for (int i = 0; i < count; i++) {
		v[i] = Snd_SoftKneeF(v[i]);
	}
}

void SwapChannels(float *v, int frames) {
	for (int i = 0; i < frames; i++) {
		std::swap(v[2 * i], v[2 * i + 1]);
	}
}

void SwapChannels(int16_t *v, int frames) {
	for (int i = 0; i < frames; i++) {
		std::swap(v[2 * i], v[2 * i + 1]);
	}
}

int16_t ShapeS16(int32_t v, bool knee) {
	return knee ? Snd_SoftKneeS16(v) : int16_t(std::min(std::max(v, -32768), 32767));
}

// The picture shows the last 4096 frames heard, at 16-bit scale: the frames
// of a block go to the end of the picture's block.
template <typename T>
void KeepForPicture(float *block, const T *frames, int n, float scale) {
	const int total = MIXBUFFER_SAMPLES * 2;
	const int values = 2 * n;
	memmove(block, block + values, size_t(total - values) * sizeof(float));
	float *tail = block + total - values;
	for (int i = 0; i < values; i++) {
		tail[i] = float(frames[i]) * scale;
	}
}

}  // namespace

// Leaves the line at the knee with slope 1 and approaches full scale.
float Snd_SoftKneeF(float x) {
	const float a = fabsf(x);
	if (a <= KNEE) {
		return x;
	}
	const float e = a - KNEE;
	const float shaped = KNEE + KNEE_RANGE * e / (e + KNEE_RANGE);
	return x < 0.0f ? -shaped : shaped;
}

int16_t Snd_SoftKneeS16(int32_t v) {
	const uint32_t a = v < 0 ? uint32_t(-int64_t(v)) : uint32_t(v);
	if (a <= uint32_t(KNEE_S16)) {
		return int16_t(v);
	}
	const uint64_t e = a - uint32_t(KNEE_S16);
	const int32_t shaped = KNEE_S16 + int32_t(e * KNEE_RANGE_S16 / (e + KNEE_RANGE_S16));
	return int16_t(v < 0 ? -shaped : shaped);
}

float kaSoundSystemLocal::dB2Scale(float dB) const {
	if (dB == 0.0f) {
		return 1.0f;
	}
	if (dB <= -60.0f) {
		return 0.0f;
	}
	if (dB < 60.0f) {
		// the sum rounds up to 120 for the largest floats below 60
		const int step = int((dB + 60.0f) * 10.0f);
		const int last = int(sizeof(volumesDB) / sizeof(volumesDB[0])) - 1;
		return volumesDB[step < last ? step : last];
	}
	return exp2f(dB / 6.0f);
}

void kaSoundSystemLocal::PeakLimit(float *out, int frames) {
	const float headroom = s_headroom_dB.GetFloat();
	if (headroom < -0.01f) {
		const float pad = powf(10.0f, headroom / 20.0f);
		for (int i = 0; i < 2 * frames; i++) {
			out[i] *= pad;
		}
	}
	float envelope = limiterEnvelope, gain = limiterGain;
	for (int i = 0; i < frames; i++) {
		const float peak = std::max(fabsf(out[2 * i]), fabsf(out[2 * i + 1]));
		envelope = peak > envelope ? peak : envelope + limiterRelease * (peak - envelope);
		envelope = std::max(envelope, 0.0f);
		const float target = envelope > 0.999f ? 0.999f / envelope : 1.0f;
		const float c = target < gain ? limiterAttack : limiterRelease;
		gain = target + (gain - target) * c;
		out[2 * i] *= gain;
		out[2 * i + 1] *= gain;
	}
	limiterEnvelope = envelope;
	limiterGain = gain;
	HardClip(out, 2 * frames);
}

void kaSoundSystemLocal::MixFrameFloat(float *out, int numFrames) {
	const int n = std::min(numFrames, MIXBUFFER_SAMPLES);
	outputFloat = true;
	if (n > 0) {
		memset(out, 0, size_t(n) * 2 * sizeof(float));
	}
	if (!isInitialized || numFrames < 1 || shuttingDown) {
		return;
	}
	if (!muted && currentSoundWorld) {
		currentSoundWorld->MixLoop(soundTime, n, out);
	}
	if (s_peakLimiter.GetBool()) {
		PeakLimit(out, n);
	} else if (s_outputLimiter.GetBool()) {
		SoftKnee(out, 2 * n);
	} else {
		HardClip(out, 2 * n);
	}
	if (s_reverse.GetBool()) {
		SwapChannels(out, n);
	}
	KeepForPicture(finalMixBuffer, out, n, 32768.0f);
	soundTime += n;
}

void kaSoundSystemLocal::MixFrameS16(int16_t *out, int numFrames) {
	const int n = std::min(numFrames, MIXBUFFER_SAMPLES);
	outputFloat = false;
	if (numFrames < 1) {
		return;
	}
	memset(accum, 0, size_t(n) * 2 * sizeof(int32_t));
	const bool running = isInitialized && !shuttingDown;
	if (running && !muted && currentSoundWorld) {
		currentSoundWorld->MixLoop(soundTime, n, accum);
	}
	const bool knee = s_outputLimiter.GetBool();
	for (int i = 0; i < 2 * n; i++) {
		out[i] = ShapeS16(accum[i], knee);
	}
	if (s_reverse.GetBool()) {
		SwapChannels(out, n);
	}
	if (running) {
		KeepForPicture(finalMixBuffer, out, n, 1.0f);
		soundTime += n;
	}
}
