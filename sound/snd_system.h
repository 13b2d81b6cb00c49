// The sound system object: the sample cache, the current map's reverb
// effects, the head-related filters, the output clock and rate, and the
// sound system's console variables and commands.
#pragma once

#include <cstdint>

#include "framework/services/sound.h"
#include "kalib/math/Simd.h"  // MIXBUFFER_SAMPLES: the most frames one mix call makes
#include "kalib/services/CVarSystem.h"
#include "sound/snd_efxfile.h"

class kaSoundCache;
class kaSoundHRTF;
class kaSoundWorldLocal;

// The output rate in Hz; 44100 until the host sets it.
extern int snd_sampleRate;

// The visualisation picture.
const int SOUND_GRAPH_WIDTH = 256;
const int SOUND_GRAPH_HEIGHT = 128;

class kaSoundSystemLocal : public kaSoundSystem {
public:
	kaSoundSystemLocal();
	~kaSoundSystemLocal() override;

	void Init() override;
	void Shutdown() override;
	bool InitHW() override;
	bool ShutdownHW() override;
	void SetMute(bool muteOn) override { muted = muteOn; }
	videoFrame_t ImageForTime(int milliseconds, bool waveform) override;
	int GetSoundDecoderInfo(int index, soundDecoderInfo_t &info) override;
	kaSoundWorld *AllocSoundWorld(kaRenderWorld *renderWorld) override;
	// Only worlds this system made are mixed: any other leaves none playing.
	void SetPlayingSoundWorld(kaSoundWorld *soundWorld) override;
	kaSoundWorld *GetPlayingSoundWorld() override;
	void BeginLevelLoad() override;
	void EndLevelLoad(const char *mapName) override;
	void EndLevelLoadStart(const char *mapName) override;
	int EndLevelLoadStep(int budget) override;
	void EndLevelLoadFinish() override;
	void SetDeferSampleLoads(bool defer) override;
	void DrainPendingSamples() override;
	void MixFrameFloat(float *out, int numFrames) override;
	void MixFrameS16(int16_t *out, int numFrames) override;
	void SetOutputFloat(bool on) override { outputFloat = on; }
	void PrintMemInfo(MemInfo_t *mi) override;
	void SetSampleRate(int rate) override { snd_SetSampleRate(rate); }
	void RegisterDeclClasses() override;

	// The limiter's reset and coefficients for a rate (44100 for 0 or less).
	void SetLimiterRate(int rate);
	int SamplesToMilliseconds(int samples) const;
	int MillisecondsToSamples(int ms) const;
	int GetCurrentSampleTime() const { return soundTime; }
	// A gain of dB at 6 dB per doubling; -60 and below is silence.
	float dB2Scale(float dB) const;

	bool outputFloat;
	kaEFXFile efxFile;
	bool efxLoaded;
	kaSoundHRTF *hrtf;
	int efxGeneration;
	kaSoundCache *soundCache;
	kaSoundWorldLocal *currentSoundWorld;
	bool isInitialized;
	bool muted;
	bool shuttingDown;
	int meterTops[256];
	int meterTopsTime[256];
	float volumesDB[1200];
	int soundTime;
	float finalMixStore[6 * MIXBUFFER_SAMPLES + 16];
	float *finalMixBuffer;
	float limiterEnvelope;
	float limiterGain;
	float limiterAttack;
	float limiterRelease;
	uint32_t *graph;

	static kaCVar s_useReverb;
	static kaCVar s_reverbGain;
	static kaCVar s_quadraticFalloff;
	static kaCVar s_drawSounds;
	static kaCVar s_showStartSound;
	static kaCVar s_useOcclusion;
	static kaCVar s_occlusionGainHF;
	static kaCVar s_maxSoundsPerShader;
	static kaCVar s_constantAmplitude;
	static kaCVar s_minVolume6;
	static kaCVar s_dotbias6;
	static kaCVar s_minVolume2;
	static kaCVar s_dotbias2;
	static kaCVar s_spatializationDecay;
	static kaCVar s_meterTopTime;
	static kaCVar s_volume_dB;
	static kaCVar s_playDefaultSound;
	static kaCVar s_subFraction;
	static kaCVar s_globalFraction;
	static kaCVar s_doorDistanceAdd;
	static kaCVar s_singleEmitter;
	static kaCVar s_numberOfSpeakers;
	static kaCVar s_clipVolumes;
	static kaCVar s_slowAttenuate;
	static kaCVar s_enviroSuitCutoffFreq;
	static kaCVar s_enviroSuitCutoffQ;
	static kaCVar s_reverbTime;
	static kaCVar s_reverbFeedback;
	static kaCVar s_enviroSuitVolumeScale;
	static kaCVar s_skipEmberfallFX;
	static kaCVar s_outputLimiter;
	static kaCVar s_peakLimiter;
	static kaCVar s_headroom_dB;
	static kaCVar s_HRTF;
	static kaCVar s_reverse;
	static kaCVar s_decompressionLimit;

private:
	// The state Init starts from.
	void ResetState();
	void DrawWaveform(const float *mix, int now);
	void DrawMeters(const float *mix, int now);
	void AddCommands();
	// The float output's pad and smooth peak limiter, then the clip.
	void PeakLimit(float *out, int frames);
};

extern kaSoundSystemLocal soundSystemLocal;
