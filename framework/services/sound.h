// The sound system as the rest of the engine and the game see it: sound
// shaders with their playback parameters, emitters placed in sound worlds,
// and the sound system object that owns the samples, makes the worlds and
// mixes the playing one for the host.
#pragma once

#include <cstdint>

#include "framework/decl/DeclManager.h"
#include "framework/VideoFrame.h"
#include "kalib/Str.h"

class kaDemoFile;
class kaFile;
class kaMat3;
class kaRenderWorld;
class kaSoundChannel;
class kaSoundSample;
class kaVec3;
struct MemInfo_t;

// Playback flags of a shader ("looping", "global", ...), carried in
// soundShaderParms_t::shaderFlags.
const int SSF_PRIVATE_SOUND = 0x1;       // heard only by the listener whose id the emitter carries
const int SSF_ANTI_PRIVATE_SOUND = 0x2;  // heard by every listener but that one
const int SSF_NO_OCCLUSION = 0x4;        // heard straight, not along the portal path
const int SSF_GLOBAL = 0x8;              // no distance, no panning, no reverb send
const int SSF_OMNIDIRECTIONAL = 0x10;    // not panned
const int SSF_LOOPING = 0x20;
const int SSF_PLAY_ONCE = 0x40;
const int SSF_UNCLAMPED = 0x80;          // volume not limited to full scale
const int SSF_NO_FLICKER = 0x100;
const int SSF_NO_DUPS = 0x200;

// Speaker masks of a shader ("mask_left", ...).
const int SPEAKERMASK_LEFT = 0x1;
const int SPEAKERMASK_RIGHT = 0x2;
const int SPEAKERMASK_CENTER = 0x4;
const int SPEAKERMASK_LFE = 0x8;
const int SPEAKERMASK_BACKLEFT = 0x10;
const int SPEAKERMASK_BACKRIGHT = 0x20;

// Sound classes: groups of sounds faded together.
const int SOUND_MAX_CLASSES = 4;
// Sound files (and, separately, lead-ins) one shader may name.
const int SOUND_MAX_LIST_WAVS = 32;

// Playback parameters: a shader's own, an emitter's overrides (a zero float
// or class means "the shader's"), and those in force on a channel.
struct soundShaderParms_t {
	float minDistance;  // metres: full volume inside
	float maxDistance;  // metres: silent beyond
	float volume;       // dB
	float shakes;
	int shaderFlags;    // SSF_ bits
	int soundClass;     // 0 .. SOUND_MAX_CLASSES - 1
};

// A sound declaration ("sound name { ... }"): the sound files an effect may
// play, lead-ins played first, and the parameters it plays them with. The
// samples belong to the sound system's sample cache; the lists only point at
// them. Declarations no file holds name one sound file, the shader's name.
class kaSoundShader : public kaDecl {
public:
	kaSoundShader();
	~kaSoundShader() override;

	bool SetDefaultText() override;
	const char *DefaultDefinition() const override;
	bool Parse(const char *text, const int textLength) override;
	void FreeData() override;
	size_t Size() const override;
	void List() const override;

	virtual const char *GetDescription() const { return description.c_str(); }
	virtual float GetMinDistance() const { return parms.minDistance; }
	virtual float GetMaxDistance() const { return parms.maxDistance; }
	virtual const kaSoundShader *GetAltSound() const { return altSound; }
	// Whether one of the sound files (not the lead-ins) is the default sound.
	virtual bool HasDefaultSound() const;
	virtual const soundShaderParms_t *GetParms() const { return &parms; }
	virtual int GetNumSounds() const { return leadinCount + soundCount; }
	// The file name of sound index, lead-ins first; "" outside the range.
	virtual const char *GetSound(int index) const;
	// Warns for every sound that is compressed Ogg: shakes need PCM to measure;
	// true when it warned.
	virtual bool CheckShakesAndOgg() const;

	// The state of a new shader.
	void Init();

	soundShaderParms_t parms;
	bool loadOnDemand;
	int speakerBits;  // SPEAKERMASK_ bits
	const kaSoundShader *altSound;
	kaStr description;
	float leadinVolume;
	kaSoundSample *leadinSounds[SOUND_MAX_LIST_WAVS];
	int leadinCount;
	kaSoundSample *sounds[SOUND_MAX_LIST_WAVS];
	int soundCount;

private:
	bool ParseShader(kaLexer &src);
	// The sound-file token, moved under "sound/vo/<language>/" when the
	// language is not English and such a file exists.
	kaStr LocalizedName(const kaToken &token) const;
};

// An emitter: a point of a sound world from which sounds play, with eight
// channels of one shader each. The game keeps one per sounding entity.
class kaSoundEmitter {
public:
	virtual ~kaSoundEmitter() {}

	// Frees the emitter at once, or when its sounds have ended.
	virtual void Free(bool immediate) = 0;
	// Origin in game units; listenerId is the entity that owns the emitter.
	virtual void UpdateEmitter(const kaVec3 &origin, int listenerId, const soundShaderParms_t *parms) = 0;
	// The length of the started sound in milliseconds, 0 when nothing started.
	virtual int StartSound(const kaSoundShader *shader, int channel, float diversity = 0, int shaderFlags = 0,
		bool allowSlow = true) = 0;
	// Channel 0 is every channel in these three.
	virtual void ModifySound(int channel, const soundShaderParms_t *parms) = 0;
	virtual void StopSound(int channel) = 0;
	// To dB over seconds.
	virtual void FadeSound(int channel, float to, float over) = 0;
	virtual bool CurrentlyPlaying() const = 0;
	virtual float CurrentAmplitude() = 0;
	virtual int Index() const = 0;
};

// A sound world: the emitters of one scene, its listener and its time base.
// The sound system makes one per render world; its user owns and deletes it.
class kaSoundWorld {
public:
	virtual ~kaSoundWorld() {}

	virtual void ClearAllSoundEmitters() = 0;
	virtual void StopAllSounds() = 0;
	virtual kaSoundEmitter *AllocSoundEmitter() = 0;
	// Null for index 0.
	virtual kaSoundEmitter *EmitterForIndex(int index) = 0;
	// The length of the emitter list, slot 0 included: the indexes
	// EmitterForIndex takes lie below it.
	virtual int NumEmitters() const = 0;
	virtual float CurrentShakeAmplitudeForPosition(int time, const kaVec3 &listenerPosition) = 0;
	// Once per game frame; gameTime in milliseconds.
	virtual void PlaceListener(const kaVec3 &origin, const kaMat3 &axis, int listenerId, int gameTime,
		const kaStr &areaName) = 0;
	virtual void FadeSoundClasses(int soundClass, float to, float over) = 0;
	// Plays a sound shader or a sound file at once; channel -1 is the first one.
	virtual void PlayShaderDirectly(const char *name, int channel = -1) = 0;

	virtual void StartWritingDemo(kaDemoFile *demo) = 0;
	virtual void StopWritingDemo() = 0;
	virtual void ProcessDemoCommand(kaDemoFile *demo) = 0;

	virtual void Pause() = 0;
	virtual void UnPause() = 0;
	virtual bool IsPaused() = 0;

	virtual void WriteToSaveGame(kaFile *savefile) = 0;
	virtual void ReadFromSaveGame(kaFile *savefile) = 0;

	virtual void SetSlowmo(bool active) = 0;
	virtual void SetSlowmoSpeed(float speed) = 0;
	virtual void SetEnviroSuit(bool active) = 0;

	virtual void ReadFromSaveGameSoundChannel(kaFile *savefile, kaSoundChannel *channel) = 0;
	virtual void ReadFromSaveGameSoundShaderParams(kaFile *savefile, soundShaderParms_t *parms) = 0;
	virtual void WriteToSaveGameSoundChannel(kaFile *savefile, kaSoundChannel *channel) = 0;
	virtual void WriteToSaveGameSoundShaderParams(kaFile *savefile, soundShaderParms_t *parms) = 0;

	// The mixer's effect state of this world (filters, reverb, streams), in
	// the sound system's own format, for the host's save states.
	virtual void WriteDSPState(kaFile *file) = 0;
	virtual void ReadDSPState(kaFile *file) = 0;
};

// One decoding channel, for the console's decoder overlay.
struct soundDecoderInfo_t {
	kaStr name;
	kaStr format;  // "OGG" or "WAV"
	int numChannels;
	int sampleRate;
	int lengthInSamples;  // at the output rate
	int memoryBytes;
	int looping;
	float lastVolume;
	int startTime;
	int currentTime;
};

class kaSoundSystem {
public:
	virtual ~kaSoundSystem() {}

	// Start-up (the sample cache, the decoders, the commands) and shutdown.
	virtual void Init() = 0;
	virtual void Shutdown() = 0;

	// Start and stop the output; the render system pairs them with the GL
	// context. False from ShutdownHW when the output was not running.
	virtual bool InitHW() = 0;
	virtual bool ShutdownHW() = 0;

	// A muted system mixes silence.
	virtual void SetMute(bool muteOn) = 0;

	// A 256 x 128 picture of the output (waveform: an oscilloscope trace, else
	// stereo level meters) in a buffer the sound system owns; the empty record
	// while the output does not run.
	virtual videoFrame_t ImageForTime(int milliseconds, bool waveform) = 0;

	// The next decoding channel after index (-1 to start): its number, or -1
	// when there is none.
	virtual int GetSoundDecoderInfo(int index, soundDecoderInfo_t &info) = 0;

	// A new sound world for the render world's areas and portals; the caller
	// deletes it.
	virtual kaSoundWorld *AllocSoundWorld(kaRenderWorld *renderWorld) = 0;
	// The one world that is mixed (null: none).
	virtual void SetPlayingSoundWorld(kaSoundWorld *soundWorld) = 0;
	virtual kaSoundWorld *GetPlayingSoundWorld() = 0;

	// A map load: BeginLevelLoad, then EndLevelLoadStart, EndLevelLoadStep
	// with a budget of samples per frame until it answers 0, and
	// EndLevelLoadFinish; EndLevelLoad does the three at once.
	virtual void BeginLevelLoad() = 0;
	virtual void EndLevelLoad(const char *mapName) = 0;
	virtual void EndLevelLoadStart(const char *mapName) = 0;
	virtual int EndLevelLoadStep(int budget) = 0;
	virtual void EndLevelLoadFinish() = 0;
	// While set, samples asked for are only noted; DrainPendingSamples loads them.
	virtual void SetDeferSampleLoads(bool defer) = 0;
	virtual void DrainPendingSamples() = 0;

	// Interleaved stereo frames of the playing world (at most 4096 per
	// call); silence when nothing plays.
	virtual void MixFrameFloat(float *out, int numFrames) = 0;
	virtual void MixFrameS16(int16_t *out, int numFrames) = 0;
	// The output format of the mixer's final stage.
	virtual void SetOutputFloat(bool on) = 0;

	// The sample memory report.
	virtual void PrintMemInfo(MemInfo_t *mi) = 0;

	// The output rate, as snd_SetSampleRate, for the host.
	virtual void SetSampleRate(int rate) = 0;
	// Installs the sound shader class for sound declarations
	// (declAllocators.sound); the start-up calls it before the declaration
	// manager's Init.
	virtual void RegisterDeclClasses() = 0;
};

// Never null: a program that links no sound system has one that plays nothing.
extern kaSoundSystem *soundSystem;

// The output rate: 96000, 48000 and 32000 are taken, any other value becomes
// 44100. Samples loaded afterwards are converted to it.
void snd_SetSampleRate(int rate);
