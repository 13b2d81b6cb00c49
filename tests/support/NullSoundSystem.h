// Sound-system and sound-world doubles that do nothing: a test derives from
// them and overrides what it watches. Header only, needs no sound library.
#pragma once

#include <cstring>

#include "framework/services/sound.h"

namespace tavro_test {

// Replaces sound output with silence at three levels: the emitter, the world that would own
// emitters, and the system that would own worlds. The three are not linked: the system allocates
// no world and the world no emitter, so a test that needs the chain overrides the allocators and
// returns its own objects. No class here has state, so pausing, muting or choosing a world changes
// no later answer. The two mixing methods are the exception to doing nothing, as they fill the
// caller's buffer.
class NullSoundEmitter : public kaSoundEmitter {
public:
	void Free(bool) override {}
	void UpdateEmitter(const kaVec3 &, int, const soundShaderParms_t *) override {}
	int StartSound(const kaSoundShader *, int, float, int, bool) override { return 0; }
	void ModifySound(int, const soundShaderParms_t *) override {}
	void StopSound(int) override {}
	void FadeSound(int, float, float) override {}
	bool CurrentlyPlaying() const override { return false; }
	float CurrentAmplitude() override { return 0; }
	int Index() const override { return 0; }
};

// Loops and look-ups must cope with null here, since neither AllocSoundEmitter nor EmitterForIndex
// yields an object.
class NullSoundWorld : public kaSoundWorld {
public:
	void ClearAllSoundEmitters() override {}
	void StopAllSounds() override {}
	kaSoundEmitter *AllocSoundEmitter() override { return nullptr; }
	kaSoundEmitter *EmitterForIndex(int) override { return nullptr; }
	// The count is 1, yet EmitterForIndex(0) is null, so a loop starting at 0 must test each
	// pointer.
	int NumEmitters() const override { return 1; }
	float CurrentShakeAmplitudeForPosition(int, const kaVec3 &) override { return 0; }
	void PlaceListener(const kaVec3 &, const kaMat3 &, int, int, const kaStr &) override {}
	void FadeSoundClasses(int, float, float) override {}
	void PlayShaderDirectly(const char *, int) override {}
	void StartWritingDemo(kaDemoFile *) override {}
	void StopWritingDemo() override {}
	void ProcessDemoCommand(kaDemoFile *) override {}
	void Pause() override {}
	void UnPause() override {}
	// Stays false after Pause too; a test that follows pausing has to override all three methods.
	bool IsPaused() override { return false; }
	void WriteToSaveGame(kaFile *) override {}
	void ReadFromSaveGame(kaFile *) override {}
	void SetSlowmo(bool) override {}
	void SetSlowmoSpeed(float) override {}
	void SetEnviroSuit(bool) override {}
	void ReadFromSaveGameSoundChannel(kaFile *, kaSoundChannel *) override {}
	void ReadFromSaveGameSoundShaderParams(kaFile *, soundShaderParms_t *) override {}
	void WriteToSaveGameSoundChannel(kaFile *, kaSoundChannel *) override {}
	void WriteToSaveGameSoundShaderParams(kaFile *, soundShaderParms_t *) override {}
	void WriteDSPState(kaFile *) override {}
	void ReadDSPState(kaFile *) override {}
};

// Set-up succeeds and mixing gives silence, so a caller can run its whole frame loop against this
// without a sound device.
class NullSoundSystem : public kaSoundSystem {
public:
	void Init() override {}
	void Shutdown() override {}
	// Reports success although nothing was opened, so start-up code that gives up on a failure
	// carries on.
	bool InitHW() override { return true; }
	bool ShutdownHW() override { return true; }
	void SetMute(bool) override {}
	videoFrame_t ImageForTime(int, bool) override { return videoFrame_t{0, 0, nullptr, 0}; }
	// A negative answer ends a loop that walks the decoders until there are none; 0 could pass for
	// a valid index. The info record is not written.
	int GetSoundDecoderInfo(int, soundDecoderInfo_t &) override { return -1; }
	kaSoundWorld *AllocSoundWorld(kaRenderWorld *) override { return nullptr; }
	void SetPlayingSoundWorld(kaSoundWorld *) override {}
	// Null even after SetPlayingSoundWorld, which does not keep its argument.
	kaSoundWorld *GetPlayingSoundWorld() override { return nullptr; }
	void BeginLevelLoad() override {}
	void EndLevelLoad(const char *) override {}
	void EndLevelLoadStart(const char *) override {}
	int EndLevelLoadStep(int) override { return 0; }
	void EndLevelLoadFinish() override {}
	void SetDeferSampleLoads(bool) override {}
	void DrainPendingSamples() override {}
	// The buffer must be cleared, or the caller would go on to use stale samples. It holds two
	// floats a frame, so 512 frames clear 1024 floats, 4096 bytes. The count must not be negative:
	// the cast to size_t would turn it into a huge size.
	void MixFrameFloat(float *out, int numFrames) override {
		memset(out, 0, sizeof(float) * 2 * static_cast<size_t>(numFrames));
	}
	// The same for 16-bit samples: 512 frames of two samples clear 2048 bytes.
	void MixFrameS16(int16_t *out, int numFrames) override {
		memset(out, 0, sizeof(int16_t) * 2 * static_cast<size_t>(numFrames));
	}
	void SetOutputFloat(bool) override {}
	void PrintMemInfo(MemInfo_t *) override {}
	void SetSampleRate(int) override {}
	void RegisterDeclClasses() override {}
};

}  // namespace tavro_test
