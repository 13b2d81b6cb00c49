// The 16-bit mixer's integer arithmetic: Q15 gains, the float-to-int16
// conversion, the ramped two-speaker adds and the 5 kHz shelf.
#pragma once

#include <cstdint>

// A gain in Q15: 0 for 0 or less, 65534 for 2 or more, else g * 32767
// rounded and at most 65534.
int Snd_GainQ15(float g);
// Rounds half away from zero and saturates to -32768 .. 32767.
void Snd_FloatToS16(int16_t *dst, const float *src, int count);
// Adds the source into the interleaved int32 output with Q15 gains ramped
// from lastGains[0..1] to gains[0..1] over the block.
void Snd_MixTwoSpeakerStereoS16(int32_t *out, const int16_t *src, int numFrames, const int *lastGains,
	const int *gains);
void Snd_MixTwoSpeakerMonoS16(int32_t *out, const int16_t *src, int numFrames, const int *lastGains,
	const int *gains);
// The output's soft knee: values beyond 0.75 of full scale bend toward the
// largest output, 32767 / 32768 (float) or 32767 (16-bit).
float Snd_SoftKneeF(float x);
int16_t Snd_SoftKneeS16(int32_t v);
// The one-pole coefficient of the 5 kHz shelf at the current output rate.
float Snd_Shelf5kAlpha();
// One value through the shelf: the low part follows x by alpha, the high
// part is scaled by gain. Float and Q15 forms.
float Snd_ShelfF(float x, float &lowpass, float alpha, float gain);
int32_t Snd_ShelfQ(int32_t x, int32_t &lowpass, int alphaQ, int gainQ);
// The Q15 shelf over a block of 16-bit values in place, as Snd_ShelfQ value
// by value.
void Snd_ShelfS16(int16_t *samples, int count, int32_t &lowpass, int alphaQ, int gainQ);
// The reverb send of a 16-bit block: each frame's value (for stereo the two
// sides' sum halved toward zero), through the Q15 shelf when darken, scaled
// by sendQ with rounding and added into send.
void Snd_ReverbSendS16(int32_t *send, const int16_t *src, int numFrames, bool stereo, bool darken,
	int32_t &lowpass, int alphaQ, int hfQ, int sendQ);
