// The sound-file reader of the sample loader: uncompressed RIFF WAVE files
// read from an open file, and Ogg Vorbis files read whole into memory and only
// inspected; their data stays compressed for the sample decoders. A file of
// the same name with the extension ".ogg" is preferred to the one named.
#pragma once

#include <cstdint>

#include "kalib/Lib.h"
#include "kalib/Str.h"
#include "kalib/services/File.h"

// Format tags of a sample.
const int WAVE_FORMAT_TAG_DEFAULT = 0;  // the built-in default sound
const int WAVE_FORMAT_TAG_PCM = 1;
const int WAVE_FORMAT_TAG_OGG = 2;      // a whole compressed Ogg Vorbis file

struct waveformatex_s {
	uint16_t wFormatTag;
	uint16_t nChannels;
	uint32_t nSamplesPerSec;
	uint32_t nAvgBytesPerSec;
	uint16_t nBlockAlign;
	uint16_t wBitsPerSample;
	uint16_t cbSize;
};

// Where the format and the sample bytes of a RIFF WAVE file lie.
struct wavChunks_t {
	int fmtOffset;  // the format chunk's body
	int fmtSize;
	int dataOffset;  // the first sample byte
	int dataSize;
};

class kaWaveFile {
public:
	kaWaveFile();
	~kaWaveFile();
	kaWaveFile(const kaWaveFile &) = delete;
	kaWaveFile &operator=(const kaWaveFile &) = delete;

	// 0 on success, -1 on failure (the file then closed); fills *format when given.
	int Open(const char *name, waveformatex_s *format = nullptr);
	int OpenOGG(const char *name, waveformatex_s *format);
	// Reads the RIFF header and the PCM format; 0 or -1.
	int ReadMMIO();
	// Positions the reader at the first sample byte; 0 or -1.
	int ResetFile();
	// The bytes copied or read (also in *bytesRead), or -1.
	int Read(byte *buffer, int length, int *bytesRead = nullptr);
	int Close();

	const waveformatex_s &GetFormat() const { return format; }
	int GetNumSamples() const { return numSamples; }
	int GetNumBytes() const { return numBytes; }
	fileTime_t Timestamp() const { return fileTime; }
	bool IsOgg() const { return isOgg; }
	// The file opened: the name asked for, or the same name ending in ".ogg".
	const char *GetName() const { return openedName.c_str(); }

	// Walks the chunks of a RIFF WAVE file from its start: every chunk must
	// lie inside the file, the format chunk must hold at least 16 bytes and the
	// data chunk at least one. False with the reason when they do not.
	static bool ScanChunks(kaFile *f, wavChunks_t &chunks, kaStr &reason);

private:
	waveformatex_s format;
	kaStr openedName;
	kaFile *file;
	wavChunks_t chunks;
	int numSamples;
	int numBytes;
	fileTime_t fileTime;
	bool readsFromMemory;
	byte *memoryData;
	byte *memoryCursor;
	int memorySize;
	bool isOgg;
};
