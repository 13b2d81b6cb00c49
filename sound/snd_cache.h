// Sound samples and the cache that owns them. A sample holds 16-bit PCM at the
// output rate (converted once at load), or a whole compressed Ogg Vorbis file
// that the sample decoders decode while mixing. During a level load samples
// are only noted and loaded afterwards in budgeted steps.
#pragma once

#include <cstdint>

#include "kalib/Lib.h"
#include "kalib/Str.h"
#include "kalib/containers/BlockAlloc.h"
#include "kalib/containers/List.h"
#include "kalib/services/File.h"
#include "sound/snd_wavefile.h"

struct MemInfo_t;

// The heap of every sample's data, resampled data, default-sound data and
// amplitude table.
typedef kaDynamicBlockAlloc<byte, 1 << 20, 1024> soundCacheAllocator_t;
extern soundCacheAllocator_t soundCacheAllocator;

// One amplitude pair (largest, smallest value) per this many output values.
const int SOUND_AMPLITUDE_WINDOW = 512;
// The most PCM bytes FetchFromCache offers at once.
const int SOUND_FETCH_BYTES = 81920;

class kaSoundSample {
public:
	kaSoundSample();
	~kaSoundSample();
	kaSoundSample(const kaSoundSample &) = delete;
	kaSoundSample &operator=(const kaSoundSample &) = delete;

	// Loads the file, or makes the sample the default sound with a warning.
	void Load();
	// Loads the file again when its time changed (always with force).
	void Reload(bool force);
	// Drops the data; the name, format and counts stay.
	void PurgeSoundSample();
	// A sine of 128 values per period at the output rate, 8192 values long.
	void MakeDefault();

	// The time of the sample's file now, -1 when it is missing.
	fileTime_t GetNewTimeStamp() const;
	// The length in values (both channels counted) at the output rate.
	int LengthInOutputSamples() const;
	// Builds the amplitude table when the sample can give one.
	void EnsureAmplitudeData();
	// PCM from the even byte offset on: at most SOUND_FETCH_BYTES; false past
	// the end or without data.
	bool FetchFromCache(int byteOffset, const byte **data, int *position, int *size, bool flag) const;

	kaStr name;
	fileTime_t fileTime;
	waveformatex_s format;
	int numSamples;
	int numBytes;
	byte *nonCacheData;
	bool isMappedView;
	int16_t *amplitudeTable;
	bool amplitudeUnavailable;
	bool isDefault;
	bool loadOnDemand;
	bool isPurged;
	bool referencedThisLoad;

private:
	// The three ways in: a whole WAV file through the media decoders, the
	// sound-file reader, and the conversion of PCM held in memory.
	bool LoadWholeWAV();
	void LoadSoundFile();
	void ConvertPCMToOutputRate();
	// Frees the data (given back when it is a file view) and the amplitude table.
	void FreeData();
	void SetPCMFormat(int channels, int rate);
};

// Pulls up to maxFrames interleaved 16-bit frames into dest: the count, 0 at
// the end, -1 on an error.
typedef int (*pcmPull_t)(void *context, int16_t *dest, int maxFrames);

// Converts a stream of frames at sourceRate to the output rate: a new block of
// the sample heap holding *outFrames interleaved frames, or null when the rates
// agree, nothing came or the conversion failed.
int16_t *ResampleStreamToOutput(pcmPull_t pull, void *context, int frames, int channels, int sourceRate,
	int *outFrames);

// The pull over PCM in memory.
struct rsMemPull_t {
	const int16_t *data;
	int position;  // frames
	int frames;
	int channels;
};
int RsMemPull(void *context, int16_t *dest, int maxFrames);

class kaSoundCache {
public:
	kaSoundCache();
	~kaSoundCache();
	kaSoundCache(const kaSoundCache &) = delete;
	kaSoundCache &operator=(const kaSoundCache &) = delete;

	// The sample of a file name (back slashes and case do not matter), made
	// when new; never null.
	kaSoundSample *FindSound(const char *name, bool onDemand);
	// Null outside 0 .. count - 1.
	kaSoundSample *GetObject(int index) const;
	int GetNumObjects() const { return samples.Num(); }
	void ReloadSounds(bool force);

	void BeginLevelLoad();
	void EndLevelLoadStart();
	// True while samples remain to be loaded.
	bool EndLevelLoadStep(int budget);
	void EndLevelLoadFinish();
	void DrainPending();
	void EndLevelLoad();
	void SetDeferLoads(bool defer) { deferLoads = defer; }
	bool DefersLoads() const { return deferLoads; }

	void PrintMemInfo(MemInfo_t *mi);

private:
	bool deferLoads;
	kaList<kaSoundSample *> samples;
	kaList<kaSoundSample *> pendingLoads;
	int pendingCursor;
};
