// Emitters and their channels: the points of a sound world from which
// sounds play, eight channels of one sound shader each, the volume fades,
// and the slow-motion channels through which a slowed world pulls samples.
#pragma once

#include <cstdint>

#include "framework/services/sound.h"
#include "kalib/math/Vector.h"
#include "sound/snd_fx.h"

class kaDemoFile;
class kaRenderWorld;
class kaSampleDecoder;
class kaSoundSample;
class kaSoundWorldLocal;

const int SOUND_MAX_CHANNELS = 8;
// Samples of history the head-related convolution keeps per channel.
const int SOUND_HRTF_HISTORY = 287;
// Game units to metres and back.
const float UNITS_TO_METERS = 0.0254f;
const float METERS_TO_UNITS = 39.37008f;
// The tag that opens every sound record of a demo.
const int SOUND_DEMO_TAG = 2;
// The demo commands after the tag: the world's, then its emitters'.
enum {
	SCMD_STATE = 0,
	SCMD_PLACE_LISTENER = 1,
	SCMD_ALLOC_EMITTER = 2,
	SCMD_FREE = 3,
	SCMD_UPDATE = 4,
	SCMD_START = 5,
	SCMD_MODIFY = 6,
	SCMD_STOP = 7,
	SCMD_FADE = 8,
};

// A fade linear in dB between two sample times.
class kaSoundFade {
public:
	void Clear() {
		fadeStartTime = fadeEndTime = 0;
		fadeStartVolume = fadeEndVolume = 0;
	}
	float FadeDbAtSampleTime(int time) const;

	int fadeStartTime = 0;
	int fadeEndTime = 0;
	float fadeStartVolume = 0;
	float fadeEndVolume = 0;
};

// A position in whole samples and a fraction of one.
struct FracTime {
	int time;
	float fraction;
	void Set(int t) {
		time = t;
		fraction = 0;
	}
};

class kaSoundChannel {
public:
	kaSoundChannel();
	~kaSoundChannel();
	kaSoundChannel(const kaSoundChannel &) = delete;
	kaSoundChannel &operator=(const kaSoundChannel &) = delete;

	// Stops the channel and zeroes its state, but for noSlowmo.
	void Clear();
	// Playing, with a decoder from the pool.
	void Start();
	// Not playing; the decoder goes back to the pool.
	void Stop();
	// Exactly sampleCount values from sampleOffset (in values: a stereo
	// sample delivers interleaved pairs); zeros where the sound has none. A
	// looping channel plays its sample once and then the shader's first sound
	// over and over.
	void GatherChannelSamples(int sampleOffset, int sampleCount, float *dest) const;
	bool Looping() const { return (parms.shaderFlags & SSF_LOOPING) != 0; }

	bool triggerState;
	int triggerTime;      // output sample at which the first sample plays
	int triggerGameTime;  // the world's game time in samples at the start
	soundShaderParms_t parms;
	kaSoundSample *leadinSample;
	int triggerChannel;  // the caller's channel id
	const kaSoundShader *soundShader;
	kaSampleDecoder *decoder;
	float reserved;

	// the mixer's state from block to block
	float lastVolume;
	float lastV[6];
	float sendLowpassF;
	int32_t sendLowpassQ;
	float occlusionLowpassF;
	int32_t occlusionLowpassQ;
	float hrtfHistoryF[SOUND_HRTF_HISTORY];
	int16_t hrtfHistoryQ[SOUND_HRTF_HISTORY];
	int hrtfHistoryValid;
	float occlusionCache[3];      // the gain per metre, the extra path, the gain
	float airAbsorptionCache[3];  // the effect's gain, the distance, the gain

	// A decoder stream state a save state handed back, given to the decoder
	// by the next gather.
	mutable unsigned char *pendingStreamState;
	mutable int pendingStreamStateSize;

	kaSoundFade channelFade;
	bool stopped;
	bool paused;
	bool noSlowmo;

private:
	void ClearMixerState();
};

// A channel as heard in slow motion: its samples at the world's slow-motion
// speed, low-passed, one value per output frame.
class kaSlowChannel {
public:
	kaSlowChannel() { Reset(); }

	void Reset();
	void AttachSoundChannel(const kaSoundChannel *channel) { chan = channel; }
	// The playing world's speed, 0 when no world plays.
	float GetSlowmoSpeed() const;
	void GenerateSlowChannel(FracTime &playPos, int sampleCount, float *finalBuffer);
	void GatherChannelSamples(int sampleOffset, int sampleCount, float *dest);

	bool active;  // it made the last block
	const kaSoundChannel *chan;
	FracTime curPosition;
	int triggerOffset;
	FracTime newPosition;
	int newSampleOffset;
	SoundFX_LowpassFast lowpass;
};

class kaSoundEmitterLocal : public kaSoundEmitter {
public:
	kaSoundEmitterLocal();
	~kaSoundEmitterLocal() override;
	kaSoundEmitterLocal(const kaSoundEmitterLocal &) = delete;
	kaSoundEmitterLocal &operator=(const kaSoundEmitterLocal &) = delete;

	void Free(bool immediate) override;
	void UpdateEmitter(const kaVec3 &origin, int listenerId, const soundShaderParms_t *parms) override;
	int StartSound(const kaSoundShader *shader, int channel, float diversity = 0, int shaderFlags = 0,
		bool allowSlow = true) override;
	void ModifySound(int channel, const soundShaderParms_t *parms) override;
	void StopSound(int channel) override;
	void FadeSound(int channel, float to, float over) override;
	bool CurrentlyPlaying() const override { return playing; }
	float CurrentAmplitude() override;
	int Index() const override { return index; }

	void Clear();
	static void OverrideParms(const soundShaderParms_t *base, const soundShaderParms_t *over, soundShaderParms_t *out);
	void CheckForCompletion(int currentTime);
	void Spatialize(kaVec3 listenerPos, int listenerArea, kaRenderWorld *renderWorld);
	void PauseAll();
	void UnPauseAll();
	kaSlowChannel GetSlowChannel(const kaSoundChannel *chan) const { return slowChannels[chan - channels]; }
	void SetSlowChannel(const kaSoundChannel *chan, const kaSlowChannel &slow) { slowChannels[chan - channels] = slow; }
	void ResetSlowChannel(const kaSoundChannel *chan) { slowChannels[chan - channels].Reset(); }

	kaSoundWorldLocal *soundWorld;
	int index;
	int removeStatus;  // 0 in use, 1 freed but sounding, 2 reusable
	kaVec3 origin;     // game units
	int listenerId;
	soundShaderParms_t parms;  // overrides: 0 means the shader's
	float maxDistance;         // metres
	int lastValidPortalArea;
	bool playing;
	bool hasShakes;
	kaVec3 spatializedOrigin;  // game units
	float realDistance;        // metres
	float distance;            // metres, along the portal path
	kaSoundChannel channels[SOUND_MAX_CHANNELS];
	kaSlowChannel slowChannels[SOUND_MAX_CHANNELS];
	int ampTime;
	float amplitude;

private:
	// The world's demo being recorded, with the sound tag and the code
	// written; null when none is.
	kaDemoFile *DemoRecord(int code) const;
	static void WriteParms(kaDemoFile *demo, const soundShaderParms_t &parms);
	// Ends a channel: stopped, no decoder, its sample purged when loaded on demand.
	static void EndChannel(kaSoundChannel &chan);
	int GameMilliseconds() const;
};

// Permuted orders of 0 .. length - 1.
int Factorial(int n);
void PermuteList_r(int *list, int length, int permute, int maxPermute);
void GeneratePermutedList(int *list, int length, int permute);
void TestPermutations();
