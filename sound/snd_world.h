// A sound world: the emitters of one scene, the listener, the scene's clock
// and effect state, the paths through the render world's portals by which
// sounds reach the listener, and the mix of one block of the playing world.
#pragma once

#include <cstdint>

#include "kalib/Str.h"
#include "kalib/containers/List.h"
#include "kalib/math/Matrix.h"
#include "kalib/math/Simd.h"
#include "sound/snd_emitter.h"
#include "sound/snd_fx.h"
#include "sound/snd_reverb.h"

// One area on the path of the portal search, on the search's stack.
struct soundPortalTrace_s {
	int portalArea;
	const soundPortalTrace_s *prevStack;
};

const int SOUND_MAX_CLASS_FADES = SOUND_MAX_CLASSES;
// Bounds on a save's values: any float (positions, distances, gains), a
// volume in dB, and how far a channel's start or fade lies from the saved
// time in samples (about six hours at 48 kHz).
const float SOUND_SAVE_MAX_VALUE = 1e9f;
const float SOUND_SAVE_MAX_DB = 200.0f;
const int64_t SOUND_SAVE_MAX_SPAN = int64_t(1) << 30;
// The most emitters a save game or demo may hold.
const int SOUND_MAX_EMITTERS = 65536;
// Portals a sound crosses at most on its way to the listener.
const int SOUND_MAX_PORTAL_DEPTH = 10;

class kaSoundWorldLocal : public kaSoundWorld {
public:
	kaSoundWorldLocal();
	~kaSoundWorldLocal() override;
	kaSoundWorldLocal(const kaSoundWorldLocal &) = delete;
	kaSoundWorldLocal &operator=(const kaSoundWorldLocal &) = delete;

	void ClearAllSoundEmitters() override;
	void StopAllSounds() override;
	kaSoundEmitter *AllocSoundEmitter() override;
	kaSoundEmitter *EmitterForIndex(int index) override;
	int NumEmitters() const override { return emitters.Num(); }
	float CurrentShakeAmplitudeForPosition(int time, const kaVec3 &listenerPosition) override;
	void PlaceListener(const kaVec3 &origin, const kaMat3 &axis, int listenerId, int gameTime,
		const kaStr &areaName) override;
	void FadeSoundClasses(int soundClass, float to, float over) override;
	void PlayShaderDirectly(const char *name, int channel = -1) override;

	void StartWritingDemo(kaDemoFile *demo) override;
	void StopWritingDemo() override;
	void ProcessDemoCommand(kaDemoFile *demo) override;

	void Pause() override;
	void UnPause() override;
	bool IsPaused() override { return pauseTime >= 0; }

	void WriteToSaveGame(kaFile *savefile) override;
	void ReadFromSaveGame(kaFile *savefile) override;

	void SetSlowmo(bool active) override { slowmoActive = active; }
	void SetSlowmoSpeed(float speed) override { slowmoSpeed = speed; }
	void SetEnviroSuit(bool active) override;

	void ReadFromSaveGameSoundChannel(kaFile *savefile, kaSoundChannel *channel) override;
	void ReadFromSaveGameSoundShaderParams(kaFile *savefile, soundShaderParms_t *parms) override;
	void WriteToSaveGameSoundChannel(kaFile *savefile, kaSoundChannel *channel) override;
	void WriteToSaveGameSoundShaderParams(kaFile *savefile, soundShaderParms_t *parms) override;

	void WriteDSPState(kaFile *file) override;
	void ReadDSPState(kaFile *file) override;

	void Init(kaRenderWorld *renderWorld);
	void Shutdown();
	kaSoundEmitterLocal *AllocLocalSoundEmitter();
	// Ends finished channels and spatialises the playing emitters.
	void ForegroundUpdate(int currentTime);
	// Moves every playing channel's start by offset samples.
	void OffsetSoundTime(int offset);
	// The shortest path, in game units, from soundOrigin in soundArea to the
	// listener through at most ten portals: lowers def->distance and sets the
	// point the sound is heard from.
	void ResolveOrigin(int stackDepth, const soundPortalTrace_s *prevStack, int soundArea, float dist,
		const kaVec3 &soundOrigin, kaSoundEmitterLocal *def);
	float FindAmplitude(kaSoundEmitterLocal *emitter, int localTime, const kaVec3 *listenerPosition, int channel,
		bool shakesOnly);

	// The mix of numFrames stereo frames starting at output sample mixTime,
	// added to out: floats at full scale 1, or 32-bit integers at full scale
	// 32768 for the 16-bit output.
	void MixLoop(int mixTime, int numFrames, float *out);
	void MixLoop(int mixTime, int numFrames, int32_t *out);
	// One playing channel into the block (outF for the float output, outI for
	// the 16-bit one: the other is null).
	void AddChannelContribution(kaSoundEmitterLocal *emitter, kaSoundChannel *chan, int mixTime, int numFrames,
		float *outF, int32_t *outI);
	// The direction of a position (metres) from the listener in degrees, when
	// head-related filtering is on, ready and the position is not the
	// listener's own.
	bool HeadRelatedDirection(const kaVec3 &position, float &azimuth, float &elevation) const;
	// A mono channel's block through the blended filters of its direction,
	// with the gains ramped from lastV to ears over the block.
	void MixHeadRelatedF(kaSoundChannel *chan, float azimuth, float elevation, int numFrames, const float *ears,
		float *out);
	void MixHeadRelatedS16(kaSoundChannel *chan, float azimuth, float elevation, int numFrames, const int *lastGains,
		const int *gains, int32_t *out);
	// The six speaker gains of a position (metres) for the listener.
	void CalcEars(int numSpeakers, kaVec3 spatializedOrigin, kaVec3 listenerPos, kaMat3 listenerAxis, float *ears,
		float spatialize);

	kaRenderWorld *renderWorld;
	kaDemoFile *writeDemo;
	kaMat3 listenerAxis;  // rows forward, left, up
	kaVec3 listenerPos;   // metres
	int listenerPrivateId;
	kaVec3 listenerOrigin;  // game units
	int listenerArea;       // -1 outside the world
	kaStr listenerAreaName;
	int randomSeed;
	kaSoundReverb reverb;
	kaEnviroSuitFX enviroSuitFX;
	kaStr reverbEffectName;
	int reverbEffectArea;
	int reverbEffectGeneration;
	float reverbSendF[MIXBUFFER_SAMPLES];
	int32_t reverbSendI[MIXBUFFER_SAMPLES];
	int gameMsec;
	int gameSampleTime;
	int pauseTime;  // -1 when not paused
	kaList<kaSoundEmitterLocal *> emitters;
	kaSoundFade soundClassFade[SOUND_MAX_CLASS_FADES];
	kaSoundEmitterLocal *localSound;
	bool slowmoActive;
	float slowmoSpeed;
	bool enviroSuitActive;

private:
	// One emitter's values of a save game, its channels' times moved by delta.
	// One live emitter's record; its listed channels' times move from the
	// saved clock to now.
	void ReadEmitter(kaFile *savefile, kaSoundEmitterLocal *def, int now, int savedTime);
	// What a save may hold: values past these come only from a damaged file,
	// and within them the mixer's arithmetic stays in range.
	static bool SaveValueFits(float value);
	static bool SaveParmsFit(const soundShaderParms_t &parms);
	bool SaveEmitterFits(const kaSoundEmitterLocal *def) const;
	// The time moved from the saved clock to now; false when it lies too far
	// from the saved time.
	static bool MoveSavedTime(int &time, int savedTime, int now);
	// A demo's allocation of a slot: a new one at the end, or one cleared.
	void AnnounceEmitter(int index);
	// The emitter a demo's emitter command names.
	kaSoundEmitterLocal *DemoEmitter(int index, int code);
	void ReplayEmitterCommand(kaDemoFile *demo, int code, kaSoundEmitterLocal *def);
	// A save state's mixer section checked whole, then applied; false with
	// the reason (null when the section ends early) and the world unchanged.
	bool RestoreDSPState(kaFile *f, const char *&why);
	void MixBlock(int mixTime, int numFrames, float *outF, int32_t *outI);
	void SelectReverbEffect();
	void DrawEmitter(const kaSoundEmitterLocal *emitter);
	int Now() const;
};
