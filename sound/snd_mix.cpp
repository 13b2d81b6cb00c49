// The mix of one block of a sound world: the reverb effect of the listener's
// area, every playing channel's contribution (volume, distance along the
// portal path, spectral occlusion, panning, ramps, the reverb send), and the
// reverb and enviro-suit effects over the block. Floats at full scale 1 for
// the float output; for the 16-bit output, 32-bit integers at full scale
// 32768 with Q15 gains, products in 64 bits where they may not fit.
#include "sound/snd_mix.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "kalib/math/Math.h"
#include "sound/snd_cache.h"
#include "sound/snd_hrtf.h"
#include "sound/snd_system.h"
#include "sound/snd_world.h"

namespace {

// Below this a block is silence at 16 bits.
const float INAUDIBLE = 1.0f / 32768.0f;

// The channel's samples of the block, and the same as int16 for the 16-bit path.
alignas(16) float inputSamples[MIXBUFFER_SAMPLES * 2];
int16_t srcS16[MIXBUFFER_SAMPLES * 2];
// The head-related convolution's input, the history before the block's
// samples, and the blended filters of the float and the 16-bit path.
float hrtfSrcF[MIXBUFFER_SAMPLES + SOUND_HRTF_HISTORY];
int16_t hrtfSrcS[MIXBUFFER_SAMPLES + SOUND_HRTF_HISTORY];
float hLf[HRTF_MAX_TAPS], hRf[HRTF_MAX_TAPS];
int16_t hLq[HRTF_MAX_TAPS], hRq[HRTF_MAX_TAPS];
float hLf2[HRTF_MAX_TAPS], hRf2[HRTF_MAX_TAPS];
int16_t hLq2[HRTF_MAX_TAPS], hRq2[HRTF_MAX_TAPS];
// each ear's convolved block before its gains
float convF[2][MIXBUFFER_SAMPLES];
int64_t convQ[2][MIXBUFFER_SAMPLES];
int32_t convRun[MIXBUFFER_SAMPLES];
const float RAD2DEG = 57.2957763671875f;

float Clamp01(float f) {
	return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}

// A cached power, at least floor: recomputed only when its key or its
// exponent changes.
float CachedPower(float *cache, float key, float base, float exponent, float floor) {
	if (cache[0] != key || cache[1] != exponent) {
		cache[0] = key;
		cache[1] = exponent;
		cache[2] = std::max(powf(base, exponent), floor);
	}
	return cache[2];
}

}  // namespace

// ---------------------------------------------------------------- integer arithmetic

int Snd_GainQ15(float g) {
	if (g <= 0.0f) {
		return 0;
	}
	if (g >= 2.0f) {
		return 65534;
	}
	return std::min(int(g * 32767.0f + 0.5f), 65534);
}

namespace {

// One value to int16: clamped first, as both ends round to themselves.
inline int16_t FloatToS16(float v) {
	const float x = std::min(std::max(v, -32768.0f), 32767.0f);
	return int16_t(int(x + (x >= 0.0f ? 0.5f : -0.5f)));
}

}  // namespace

void Snd_FloatToS16(int16_t *dst, const float *src, int count) {
	// eight values a step, written out so that they go to vector operations
	const int whole = count & ~7;
	for (int i = 0; i < whole; i += 8) {
		dst[i] = FloatToS16(src[i]);
		dst[i + 1] = FloatToS16(src[i + 1]);
		dst[i + 2] = FloatToS16(src[i + 2]);
		dst[i + 3] = FloatToS16(src[i + 3]);
		dst[i + 4] = FloatToS16(src[i + 4]);
		dst[i + 5] = FloatToS16(src[i + 5]);
		dst[i + 6] = FloatToS16(src[i + 6]);
		dst[i + 7] = FloatToS16(src[i + 7]);
	}
	for (int i = whole; i < count; i++) {
		dst[i] = FloatToS16(src[i]);
	}
}

namespace {

// Gains ramp in Q8 steps over the block; products fit in 32 bits.
template <bool stereo>
void MixTwoSpeakerS16(int32_t *out, const int16_t *src, int numFrames, const int *lastGains, const int *gains) {
	if (numFrames < 1) {
		return;
	}
	const int stepL = ((gains[0] - lastGains[0]) * 256) / numFrames;
	const int stepR = ((gains[1] - lastGains[1]) * 256) / numFrames;
	for (int i = 0; i < numFrames; i++) {
		const int gL = ((lastGains[0] * 256) + i * stepL) >> 8;
		const int gR = ((lastGains[1] * 256) + i * stepR) >> 8;
		const int left = stereo ? src[2 * i] : src[i];
		const int right = stereo ? src[2 * i + 1] : src[i];
		out[2 * i] += (gL * left + 16384) >> 15;
		out[2 * i + 1] += (gR * right + 16384) >> 15;
	}
}

}  // namespace

void Snd_MixTwoSpeakerStereoS16(int32_t *out, const int16_t *src, int numFrames, const int *lastGains,
	const int *gains) {
	MixTwoSpeakerS16<true>(out, src, numFrames, lastGains, gains);
}

void Snd_MixTwoSpeakerMonoS16(int32_t *out, const int16_t *src, int numFrames, const int *lastGains,
	const int *gains) {
	MixTwoSpeakerS16<false>(out, src, numFrames, lastGains, gains);
}

float Snd_Shelf5kAlpha() {
	static float alpha = 0;
	static int lastRate = 0;
	if (snd_sampleRate != lastRate) {
		alpha = 1.0f - expf(-31415.927734375f / float(snd_sampleRate));
		lastRate = snd_sampleRate;
	}
	return alpha;
}

float Snd_ShelfF(float x, float &lowpass, float alpha, float gain) {
	lowpass += alpha * (x - lowpass);
	return lowpass + gain * (x - lowpass);
}

namespace {

inline int32_t ShelfQ(int32_t x, int32_t &lowpass, int alphaQ, int gainQ) {
	lowpass += Snd_MulQ15(alphaQ, x - lowpass);
	return lowpass + Snd_MulQ15(gainQ, x - lowpass);
}

// The send's loop for one layout, the tests on the layout and the shelf
// taken out of it.
template <bool stereo, bool darken>
void ReverbSendS16(int32_t *send, const int16_t *src, int numFrames, int32_t &lowpass, int alphaQ, int hfQ,
	int sendQ) {
	int32_t low = lowpass;
	for (int i = 0; i < numFrames; i++) {
		const int32_t x = stereo ? (int32_t(src[2 * i]) + src[2 * i + 1]) / 2 : src[i];
		const int32_t y = darken ? ShelfQ(x, low, alphaQ, hfQ) : x;
		send[i] += int32_t((int64_t(y) * sendQ + 16384) >> 15);
	}
	lowpass = low;
}

}  // namespace

int32_t Snd_ShelfQ(int32_t x, int32_t &lowpass, int alphaQ, int gainQ) {
	return ShelfQ(x, lowpass, alphaQ, gainQ);
}

void Snd_ShelfS16(int16_t *samples, int count, int32_t &lowpass, int alphaQ, int gainQ) {
	int32_t low = lowpass;
	for (int i = 0; i < count; i++) {
		samples[i] = int16_t(ShelfQ(samples[i], low, alphaQ, gainQ));
	}
	lowpass = low;
}

void Snd_ReverbSendS16(int32_t *send, const int16_t *src, int numFrames, bool stereo, bool darken,
	int32_t &lowpass, int alphaQ, int hfQ, int sendQ) {
	if (stereo) {
		if (darken) {
			ReverbSendS16<true, true>(send, src, numFrames, lowpass, alphaQ, hfQ, sendQ);
		} else {
			ReverbSendS16<true, false>(send, src, numFrames, lowpass, alphaQ, hfQ, sendQ);
		}
	} else if (darken) {
		ReverbSendS16<false, true>(send, src, numFrames, lowpass, alphaQ, hfQ, sendQ);
	} else {
		ReverbSendS16<false, false>(send, src, numFrames, lowpass, alphaQ, hfQ, sendQ);
	}
}

// ---------------------------------------------------------------- the block

void kaSoundWorldLocal::MixLoop(int mixTime, int numFrames, float *out) {
	MixBlock(mixTime, numFrames, out, nullptr);
}

void kaSoundWorldLocal::MixLoop(int mixTime, int numFrames, int32_t *out) {
	MixBlock(mixTime, numFrames, nullptr, out);
}

void kaSoundWorldLocal::SelectReverbEffect() {
	if (!soundSystemLocal.efxLoaded || !kaSoundSystemLocal::s_useReverb.GetBool() || listenerArea < 0) {
		return;
	}
	if (listenerArea == reverbEffectArea && soundSystemLocal.efxGeneration == reverbEffectGeneration) {
		return;
	}
	// by the area's number, its location name, or the map's default
	const kaStr names[3] = {va("%d", listenerArea), listenerAreaName, "default"};
	sndReverbParams_s params;
	for (const kaStr &name : names) {
		if (!soundSystemLocal.efxFile.FindEffect(name, &params)) {
			continue;
		}
		if (name != reverbEffectName) {
			reverbEffectName = name;
			reverb.target = params;
			reverb.settled = false;
			reverb.hasParameters = true;
			reverb.stepsLeft = 24;
		}
		break;
	}
	// a failed look-up is not repeated until the area or the file changes
	reverbEffectArea = listenerArea;
	reverbEffectGeneration = soundSystemLocal.efxGeneration;
}

void kaSoundWorldLocal::MixBlock(int mixTime, int numFrames, float *outF, int32_t *outI) {
	SelectReverbEffect();
	if (outF) {
		memset(reverbSendF, 0, size_t(numFrames) * sizeof(float));
	} else {
		memset(reverbSendI, 0, size_t(numFrames) * sizeof(int32_t));
	}

	if (listenerArea != -1) {
		const int single = kaSoundSystemLocal::s_singleEmitter.GetInteger();
		const bool one = single >= 1 && single < emitters.Num();
		for (int i = one ? single : 1; i < (one ? single + 1 : emitters.Num()); i++) {
			kaSoundEmitterLocal *emitter = emitters[i];
			if (!emitter || !emitter->playing) {
				continue;
			}
			for (kaSoundChannel &chan : emitter->channels) {
				if (chan.triggerState) {
					AddChannelContribution(emitter, &chan, mixTime, numFrames, outF, outI);
				}
			}
		}
	}

	// the reverb runs with the listener outside too, so that its tail dies out
	if (soundSystemLocal.efxLoaded && kaSoundSystemLocal::s_useReverb.GetBool() && reverb.hasParameters) {
		const float wet = kaSoundSystemLocal::s_reverbGain.GetFloat();
		if (outF) {
			reverb.ProcessFloat(reverbSendF, outF, numFrames, wet);
		} else {
			reverb.ProcessS16(reverbSendI, outI, numFrames, wet);
		}
	}
	if (enviroSuitActive) {
		enviroSuitFX.SetParms(kaSoundSystemLocal::s_enviroSuitCutoffFreq.GetFloat(),
			kaSoundSystemLocal::s_enviroSuitCutoffQ.GetFloat(), kaSoundSystemLocal::s_enviroSuitVolumeScale.GetFloat(),
			kaSoundSystemLocal::s_reverbTime.GetFloat(), kaSoundSystemLocal::s_reverbFeedback.GetFloat());
		if (outF) {
			enviroSuitFX.ProcessFloat(outF, numFrames);
		} else {
			enviroSuitFX.ProcessS16(outI, numFrames);
		}
	}
}

// ---------------------------------------------------------------- one channel

void kaSoundWorldLocal::AddChannelContribution(kaSoundEmitterLocal *emitter, kaSoundChannel *chan, int mixTime,
	int numFrames, float *outF, int32_t *outI) {
	assert(chan->triggerState);
	kaSoundSample *sample = chan->leadinSample;
	const kaSoundShader *shader = chan->soundShader;
	if (!sample || (sample->isDefault && !kaSoundSystemLocal::s_playDefaultSound.GetBool()) || !shader) {
		return;
	}
	const kaSoundSystemLocal &sys = soundSystemLocal;
	const int flags = chan->parms.shaderFlags;
	const bool noOcclusion = (flags & SSF_NO_OCCLUSION) || !kaSoundSystemLocal::s_useOcclusion.GetBool();
	const bool slow = slowmoActive && !chan->noSlowmo;
	float maxDistance = chan->parms.maxDistance;
	if (kaSoundSystemLocal::s_slowAttenuate.GetBool() && slow) {
		maxDistance *= slowmoSpeed;
	}

	// the overall volume: the lead-in's own while it plays, the fades
	const bool inLeadin = shader->leadinVolume != 0.0f && mixTime - chan->triggerTime < sample->LengthInOutputSamples();
	const int soundClass = chan->parms.soundClass;
	const float classDb = soundClass >= 0 && soundClass < SOUND_MAX_CLASS_FADES
		? soundClassFade[soundClass].FadeDbAtSampleTime(mixTime)
		: 0.0f;
	float vol = sys.dB2Scale(inLeadin ? shader->leadinVolume : chan->parms.volume) *
		sys.dB2Scale(chan->channelFade.FadeDbAtSampleTime(mixTime)) * sys.dB2Scale(classDb);

	// distance: straight, or along the portal path
	const bool global = emitter->listenerId == listenerPrivateId || (flags & SSF_GLOBAL);
	float distance = 0, spatialize = 1;
	kaVec3 position = listenerPos;
	if (!global) {
		position = (noOcclusion ? emitter->origin : emitter->spatializedOrigin) * UNITS_TO_METERS;
		distance = noOcclusion ? emitter->realDistance : emitter->distance;
		const float minDistance = chan->parms.minDistance;
		if (distance >= maxDistance) {
			vol = 0;
		} else if (distance > minDistance) {
			float f = Clamp01(1.0f - (distance - minDistance) / (maxDistance - minDistance));
			if (kaSoundSystemLocal::s_quadraticFalloff.GetBool()) {
				f *= f;
			}
			vol *= f;
		} else {
			spatialize = minDistance > 0.0f ? distance / minDistance : 1.0f;
		}
	}
	if ((flags & SSF_PRIVATE_SOUND) && emitter->listenerId != listenerPrivateId) {
		vol = 0;
	}
	if ((flags & SSF_ANTI_PRIVATE_SOUND) && emitter->listenerId == listenerPrivateId) {
		vol = 0;
	}
	if (!(flags & SSF_UNCLAMPED)) {
		vol = std::min(vol, 1.0f);
	}
	vol *= sys.dB2Scale(kaSoundSystemLocal::s_volume_dB.GetFloat());
	if (vol < INAUDIBLE && chan->lastVolume < INAUDIBLE) {
		return;  // inaudible: no decoding, no state touched
	}
	chan->lastVolume = vol;

	// the block's samples, straight or through the slow-motion channel
	const bool stereo = sample->format.nChannels == 2;
	const int values = stereo ? 2 * numFrames : numFrames;
	const int offset = mixTime - chan->triggerTime;
	if (!slow) {
		emitter->ResetSlowChannel(chan);
		chan->GatherChannelSamples(stereo ? 2 * offset : offset, values, inputSamples);
	} else {
		kaSlowChannel slowChannel = emitter->GetSlowChannel(chan);
		slowChannel.AttachSoundChannel(chan);
		if (stereo) {
			memset(inputSamples, 0, size_t(values) * sizeof(float));
		} else {
			slowChannel.GatherChannelSamples(offset, numFrames, inputSamples);
		}
		emitter->SetSlowChannel(chan, slowChannel);
	}

	// spectral occlusion: a sound that comes round a corner loses its highs
	const float occlusionHF = kaSoundSystemLocal::s_occlusionGainHF.GetFloat();
	const float extraPath = emitter->distance - emitter->realDistance;
	const bool occlude = !stereo && !global && !noOcclusion && occlusionHF < 0.9999f && extraPath > 0.01f;
	const float occlusionGain = occlude
		? CachedPower(chan->occlusionCache, occlusionHF, std::max(occlusionHF, 0.1f), extraPath, 0.1f)
		: 1.0f;
	const float alpha = Snd_Shelf5kAlpha();
	if (occlude && outF) {
		for (int i = 0; i < numFrames; i++) {
			inputSamples[i] = Snd_ShelfF(inputSamples[i], chan->occlusionLowpassF, alpha, occlusionGain);
		}
	}

	// speaker gains: the same for all with head-related filtering, which
	// places the sound by the filters of its direction
	float ears[6];
	const bool omni = stereo || (flags & SSF_OMNIDIRECTIONAL);
	float azimuth = 0, elevation = 0;
	const bool binaural = !global && !omni && !slow && spatialize == 1.0f &&
		HeadRelatedDirection(position, azimuth, elevation);
	if (binaural) {
		for (float &ear : ears) {
			ear = vol;
		}
	} else if (global || omni) {
		const float all = vol * kaSoundSystemLocal::s_globalFraction.GetFloat();
		for (float &ear : ears) {
			ear = all;
		}
		ears[3] = vol * kaSoundSystemLocal::s_subFraction.GetFloat();
	} else {
		CalcEars(2, position, listenerPos, listenerAxis, ears, spatialize);
		for (float &ear : ears) {
			ear *= vol;
		}
	}
	const int speakerBits = shader->speakerBits ? shader->speakerBits : 0xff;
	const bool clip = kaSoundSystemLocal::s_clipVolumes.GetBool() && !(flags & SSF_UNCLAMPED);
	for (int i = 0; i < 6; i++) {
		if (!(speakerBits & (1 << i))) {
			ears[i] = 0;
		}
		if (clip) {
			ears[i] = std::min(ears[i], 1.0f);
		}
	}
	if (chan->triggerTime == mixTime) {
		memcpy(chan->lastV, ears, sizeof(ears));  // the first block starts at its gains
	}

	// the dry mix, gains ramped over the block
	if (outF && binaural) {
		MixHeadRelatedF(chan, azimuth, elevation, numFrames, ears, outF);
	} else if (outF) {
		const float scale = 1.0f / 32768.0f;
		const float left0 = chan->lastV[0] * scale, right0 = chan->lastV[1] * scale;
		const float stepL = (ears[0] * scale - left0) / float(numFrames);
		const float stepR = (ears[1] * scale - right0) / float(numFrames);
		for (int i = 0; i < numFrames; i++) {
			const float left = left0 + float(i) * stepL, right = right0 + float(i) * stepR;
			const float inL = stereo ? inputSamples[2 * i] : inputSamples[i];
			const float inR = stereo ? inputSamples[2 * i + 1] : inputSamples[i];
			outF[2 * i] += inL * left;
			outF[2 * i + 1] += inR * right;
		}
		chan->hrtfHistoryValid = 0;
	} else {
		Snd_FloatToS16(srcS16, inputSamples, values);
		if (occlude) {
			Snd_ShelfS16(srcS16, numFrames, chan->occlusionLowpassQ, Snd_GainQ15(alpha), Snd_GainQ15(occlusionGain));
		}
		const int last[2] = {Snd_GainQ15(chan->lastV[0]), Snd_GainQ15(chan->lastV[1])};
		const int current[2] = {Snd_GainQ15(ears[0]), Snd_GainQ15(ears[1])};
		if (binaural) {
			MixHeadRelatedS16(chan, azimuth, elevation, numFrames, last, current, outI);
		} else {
			if (stereo) {
				Snd_MixTwoSpeakerStereoS16(outI, srcS16, numFrames, last, current);
			} else {
				Snd_MixTwoSpeakerMonoS16(outI, srcS16, numFrames, last, current);
			}
			chan->hrtfHistoryValid = 0;
		}
	}

	// the reverb send, thinned and darkened with distance
	if (kaSoundSystemLocal::s_useReverb.GetBool() && sys.efxLoaded && !(flags & SSF_PRIVATE_SOUND) && !global) {
		float send = (ears[0] + ears[1]) * 0.5f;
		float hf = 1.0f;
		if (distance > 0.0f) {
			const float m = std::max(chan->parms.minDistance, 0.01f);
			const float rolloff = reverb.target.roomRolloffFactor;
			if (rolloff > 0.0f && distance > m) {
				send *= m / (m + rolloff * (distance - m));
			}
			const float air = reverb.target.airAbsorptionGainHF;
			if (air < 0.9999f) {
				hf = CachedPower(chan->airAbsorptionCache, air, air, distance, 0.05f);
			}
		}
		const bool darken = hf < 0.9999f;
		if (outF) {
			for (int i = 0; i < numFrames; i++) {
				const float x = stereo ? (inputSamples[2 * i] + inputSamples[2 * i + 1]) * 0.5f : inputSamples[i];
				const float y = darken ? Snd_ShelfF(x, chan->sendLowpassF, alpha, hf) : x;
				reverbSendF[i] += send * y;
			}
		} else {
			Snd_ReverbSendS16(reverbSendI, srcS16, numFrames, stereo, darken, chan->sendLowpassQ, Snd_GainQ15(alpha),
				Snd_GainQ15(hf), Snd_GainQ15(send));
		}
	}
	memcpy(chan->lastV, ears, sizeof(ears));
}

bool kaSoundWorldLocal::HeadRelatedDirection(const kaVec3 &position, float &azimuth, float &elevation) const {
	const kaSoundHRTF *filters = soundSystemLocal.hrtf;
	if (!kaSoundSystemLocal::s_HRTF.GetBool() || !filters || !filters->loaded) {
		return false;
	}
	const kaVec3 d = position - listenerPos;
	if (d.LengthSqr() < 1e-8f) {
		return false;  // at the listener: no direction
	}
	const float f = d * listenerAxis[0], l = d * listenerAxis[1], u = d * listenerAxis[2];
	const float n = kaMath::InvSqrt(f * f + l * l + u * u);
	const float up = u * n;
	azimuth = atan2f(-l * n, f * n) * RAD2DEG;
	elevation = asinf(up < -1.0f ? -1.0f : (up > 1.0f ? 1.0f : up)) * RAD2DEG;
	return true;
}

namespace {

// The convolution's input: the channel's last taps - 1 values (or silence
// when they belong to no head-related block) before the block's values.
template <typename T>
void StartConvolution(T *src, T *history, bool valid, int taps, const T *block, int numFrames) {
	const int kept = taps - 1;
	if (!valid) {
		memset(history, 0, size_t(kept) * sizeof(T));
	}
	memcpy(src, history, size_t(kept) * sizeof(T));
	memcpy(src + kept, block, size_t(numFrames) * sizeof(T));
	memcpy(history, src + numFrames, size_t(kept) * sizeof(T));
}

// One ear's convolution of a block: out[i] = the sum over the taps k of
// h[k] * src[taps - 1 + i - k], added tap by tap over the whole block so that
// the inner loop runs along the samples (where it vectorises) while every
// output still sums its taps in the order k = 0, 1, ...
// Four samples a step, written out so that they go to one vector operation.
void ConvolveF(const float *src, const float *h, int taps, int numFrames, float *__restrict out) {
	memset(out, 0, size_t(numFrames) * sizeof(float));
	const int whole = numFrames & ~3;
	for (int k = 0; k < taps; k++) {
		const float c = h[k];
		const float *__restrict in = src + taps - 1 - k;
		for (int i = 0; i < whole; i += 4) {
			out[i] += c * in[i];
			out[i + 1] += c * in[i + 1];
			out[i + 2] += c * in[i + 2];
			out[i + 3] += c * in[i + 3];
		}
		for (int i = whole; i < numFrames; i++) {
			out[i] += c * in[i];
		}
	}
}

// The same on 16-bit values, exactly: products of 16-bit values summed in
// 32 bits over runs of taps short enough that no sum can overflow (given the
// largest tap), each run then added into the 64-bit result.
void ConvolveS16(const int16_t *src, const int16_t *h, int taps, int numFrames, int64_t *__restrict out) {
	int largest = 1;
	for (int k = 0; k < taps; k++) {
		largest = std::max(largest, std::abs(int(h[k])));
	}
	const int run = int(int64_t(INT32_MAX) / (int64_t(largest) * 32768));
	const int whole = numFrames & ~7;
	memset(out, 0, size_t(numFrames) * sizeof(int64_t));
	for (int first = 0; first < taps; first += run) {
		const int last = std::min(taps, first + run);
		int32_t *__restrict sum = convRun;
		memset(sum, 0, size_t(numFrames) * sizeof(int32_t));
		for (int k = first; k < last; k++) {
			const int32_t c = h[k];
			const int16_t *__restrict in = src + taps - 1 - k;
			for (int i = 0; i < whole; i += 8) {
				for (int j = 0; j < 8; j++) {
					sum[i + j] += c * int32_t(in[i + j]);
				}
			}
			for (int i = whole; i < numFrames; i++) {
				sum[i] += c * int32_t(in[i]);
			}
		}
		for (int i = 0; i < numFrames; i++) {
			out[i] += sum[i];
		}
	}
}

}  // namespace

void kaSoundWorldLocal::MixHeadRelatedF(kaSoundChannel *chan, float azimuth, float elevation, int numFrames,
	const float *ears, float *out) {
	const int taps = soundSystemLocal.hrtf->BlendDirection(azimuth, elevation, hLq, hRq, hLf, hRf);
	StartConvolution(hrtfSrcF, chan->hrtfHistoryF, chan->hrtfHistoryValid != 0, taps, inputSamples, numFrames);
	chan->hrtfHistoryValid = 1;
	const float scale = 1.0f / 32768.0f;
	const float left0 = chan->lastV[0] * scale, right0 = chan->lastV[1] * scale;
	const float stepL = (ears[0] * scale - left0) / float(numFrames);
	const float stepR = (ears[1] * scale - right0) / float(numFrames);
	ConvolveF(hrtfSrcF, hLf, taps, numFrames, convF[0]);
	ConvolveF(hrtfSrcF, hRf, taps, numFrames, convF[1]);
	for (int i = 0; i < numFrames; i++) {
		out[2 * i] += convF[0][i] * (left0 + float(i) * stepL);
		out[2 * i + 1] += convF[1][i] * (right0 + float(i) * stepR);
	}
}

void kaSoundWorldLocal::MixHeadRelatedS16(kaSoundChannel *chan, float azimuth, float elevation, int numFrames,
	const int *lastGains, const int *gains, int32_t *out) {
	const int taps = soundSystemLocal.hrtf->BlendDirection(azimuth, elevation, hLq2, hRq2, hLf2, hRf2);
	StartConvolution(hrtfSrcS, chan->hrtfHistoryQ, chan->hrtfHistoryValid != 0, taps, srcS16, numFrames);
	chan->hrtfHistoryValid = 1;
	const int stepL = ((gains[0] - lastGains[0]) * 256) / numFrames;
	const int stepR = ((gains[1] - lastGains[1]) * 256) / numFrames;
	ConvolveS16(hrtfSrcS, hLq2, taps, numFrames, convQ[0]);
	ConvolveS16(hrtfSrcS, hRq2, taps, numFrames, convQ[1]);
	for (int i = 0; i < numFrames; i++) {
		const int64_t l = convQ[0][i], r = convQ[1][i];
		const int64_t gainL = ((lastGains[0] * 256) + i * stepL) >> 8;
		const int64_t gainR = ((lastGains[1] * 256) + i * stepR) >> 8;
		out[2 * i] += int32_t((((l + 16384) >> 15) * gainL + 16384) >> 15);
		out[2 * i + 1] += int32_t((((r + 16384) >> 15) * gainR + 16384) >> 15);
	}
}

void kaSoundWorldLocal::CalcEars(int numSpeakers, kaVec3 spatializedOrigin, kaVec3 listenerPosition,
	kaMat3 axis, float *ears, float spatialize) {
	const kaVec3 svec = spatializedOrigin - listenerPosition;
	kaVec3 ovec(svec * axis[0], svec * axis[1], svec * axis[2]);
	ovec *= kaMath::InvSqrt(ovec.LengthSqr());
	if (numSpeakers == 6) {
		static const kaVec3 speakerVector[6] = {
			kaVec3(0.707f, 0.707f, 0.0f),
			kaVec3(0.707f, -0.707f, 0.0f),
			kaVec3(0.707f, 0.0f, 0.0f),
			kaVec3(0.0f, 0.0f, 0.0f),
			kaVec3(-0.707f, 0.707f, 0.0f),
			kaVec3(-0.707f, -0.707f, 0.0f),
		};
		const float bias = kaSoundSystemLocal::s_dotbias6.GetFloat();
		const float floor = kaSoundSystemLocal::s_minVolume6.GetFloat();
		for (int i = 0; i < 6; i++) {
			if (i == 3) {
				ears[i] = kaSoundSystemLocal::s_subFraction.GetFloat();
				continue;
			}
			ears[i] = std::max((bias + speakerVector[i] * ovec) / (1.0f + bias), floor);
		}
		return;
	}
	// inside the minimum distance the two sides come closer together
	const float bias = kaSoundSystemLocal::s_dotbias2.GetFloat();
	const float decay = kaSoundSystemLocal::s_spatializationDecay.GetFloat();
	const float floor = kaSoundSystemLocal::s_minVolume2.GetFloat();
	const float decayedBias = bias + (1.0f - spatialize) * (decay - bias);
	ears[0] = std::max((bias + ovec.y) / (1.0f + decayedBias), floor);
	ears[1] = std::max((bias - ovec.y) / (1.0f + decayedBias), floor);
	ears[2] = ears[3] = ears[4] = ears[5] = 0;
}
