/*
 * Opens a sound for the sample loader and hands out its bytes. Open tries the ".ogg" name first:
 * OpenOGG reads that file whole, uses a decoder only to learn channels, rate and length, and keeps
 * the compressed bytes in memory. Otherwise ScanChunks finds the chunks, ReadMMIO parses the
 * format and ResetFile seeks to the samples, in that order, since the later steps use the offsets
 * the scan stored. Read then serves from memory or from the open file, as readsFromMemory says,
 * and Close releases whichever is held.
 */
#include "sound/snd_wavefile.h"

#include <climits>
#include <cstring>

#include <formats/audio_transfer.h>

#include "kalib/Heap.h"
#include "kalib/math/Simd.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"

namespace {

// Built byte by byte, so neither the host's byte order nor the pointer's alignment matters: 10 01
// 00 00 in hex gives 272. Widening before the shift keeps a high top byte out of a signed int.
uint32_t ReadLittle32(const byte *p) {
	return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t ReadLittle16(const byte *p) {
	return uint16_t(p[0] | p[1] << 8);
}

// A chunk id for messages: its four bytes, anything unprintable as '?'.
kaStr ChunkName(const byte *id) {
	char name[5];
	for (int i = 0; i < 4; i++) {
		name[i] = id[i] >= 32 && id[i] < 127 ? char(id[i]) : '?';
	}
	name[4] = '\0';
	return name;
}

}  // namespace

kaWaveFile::kaWaveFile() {
	memset(&format, 0, sizeof(format));
	file = nullptr;
	memset(&chunks, 0, sizeof(chunks));
	numSamples = 0;
	numBytes = 0;
	fileTime = 0;
	readsFromMemory = false;
	memoryData = nullptr;
	memoryCursor = nullptr;
	memorySize = 0;
	isOgg = false;
}

kaWaveFile::~kaWaveFile() {
	Close();
	memset(&format, 0, sizeof(format));
}

bool kaWaveFile::ScanChunks(kaFile *f, wavChunks_t &out, kaStr &reason) {
	memset(&out, 0, sizeof(out));
	const int64_t total = f->Length();
	byte header[12];
	if (f->Seek(0, FS_SEEK_SET) != 0 || f->Read(header, 12) != 12 || memcmp(header, "RIFF", 4) != 0 ||
		memcmp(header + 8, "WAVE", 4) != 0) {
		reason = "not a RIFF WAVE file";
		return false;
	}
	bool haveFormat = false;
	bool haveData = false;
	int64_t pos = 12;
	// the chunks are walked one after another, so that an id inside another
	// chunk's body is never taken for a chunk
	while (!(haveFormat && haveData) && pos < total) {
		byte chunk[8];
		if (total - pos < 8 || f->Seek(long(pos), FS_SEEK_SET) != 0 || f->Read(chunk, 8) != 8) {
			reason = "a chunk header is cut off by the end of the file";
			return false;
		}
		// Held in 64 bits, so a claimed size near 4 GB stays positive and is caught by the
		// comparison below instead of wrapping.
		const int64_t size = ReadLittle32(chunk + 4);
		const int64_t body = pos + 8;
		if (size > total - body) {
			reason = kaStr::Format("chunk '%s' claims %lld bytes, past the end of the file",
				ChunkName(chunk).c_str(), (long long)size);
			return false;
		}
		// The first chunk of each kind counts; a repeated one is stepped over like an unknown id.
		if (!memcmp(chunk, "fmt ", 4) && !haveFormat) {
			if (size < 16) {
				reason = kaStr::Format("the format chunk has %d bytes, fewer than 16", int(size));
				return false;
			}
			out.fmtOffset = int(body);
			out.fmtSize = int(size);
			haveFormat = true;
		} else if (!memcmp(chunk, "data", 4) && !haveData) {
			if (size == 0) {
				reason = "the data chunk is empty";
				return false;
			}
			out.dataOffset = int(body);
			out.dataSize = int(size);
			haveData = true;
		}
		// RIFF pads odd bodies to an even length: a 7-byte body at 20 puts the next header at 28.
		// Without the extra byte each later id would be read one byte off.
		pos = body + size + (size & 1);
	}
	if (!haveFormat) {
		reason = "no format chunk";
		return false;
	}
	if (!haveData) {
		reason = "no data chunk";
		return false;
	}
	return true;
}

int kaWaveFile::Open(const char *name, waveformatex_s *formatOut) {
	memoryData = nullptr;
	memoryCursor = nullptr;
	readsFromMemory = false;
	if (!name) {
		return -1;
	}

	kaStr oggName = name;
	oggName.SetFileExtension(".ogg");
	// Without a buffer this only asks whether the file exists. Once it does, the choice is final:
	// if OpenOGG fails, the file named by the caller is not tried.
	if (fileSystem->ReadFile(oggName.c_str(), nullptr, nullptr) != -1) {
		return OpenOGG(oggName.c_str(), formatOut);
	}

	memset(&format, 0, sizeof(format));
	openedName = name;
	file = fileSystem->OpenFileRead(name);
	if (!file) {
		numSamples = 0;
		return -1;
	}
	if (file->Length() <= 0) {
		Close();
		return -1;
	}
	kaStr reason;
	if (!ScanChunks(file, chunks, reason)) {
		common->Warning("WAV file '%s' refused: %s", name, reason.c_str());
		Close();
		return -1;
	}
	if (ReadMMIO() != 0) {
		Close();
		return -1;
	}
	fileTime = file->Timestamp();
	if (ResetFile() != 0) {
		Close();
		return -1;
	}
	// Counts two-byte values over all channels, not frames: 400 bytes of 16-bit stereo give 200,
	// which is 100 frames.
	numSamples = chunks.dataSize / 2;
	numBytes = chunks.dataSize;
	if (formatOut) {
		*formatOut = format;
	}
	return 0;
}

int kaWaveFile::ReadMMIO() {
	memset(&format, 0, sizeof(format));
	if (!file || chunks.fmtSize < 16) {
		return -1;
	}
	// The first 16 bytes are common to all format chunks; an extension is left unread, so cbSize
	// is set to 0.
	byte fmt[16];
	if (file->Seek(chunks.fmtOffset, FS_SEEK_SET) != 0 || file->Read(fmt, 16) != 16) {
		return -1;
	}
	format.wFormatTag = ReadLittle16(fmt);
	format.nChannels = ReadLittle16(fmt + 2);
	format.nSamplesPerSec = ReadLittle32(fmt + 4);
	format.nAvgBytesPerSec = ReadLittle32(fmt + 8);
	format.nBlockAlign = ReadLittle16(fmt + 12);
	format.wBitsPerSample = ReadLittle16(fmt + 14);
	format.cbSize = 0;
	return format.wFormatTag == WAVE_FORMAT_TAG_PCM ? 0 : -1;
}

int kaWaveFile::ResetFile() {
	if (readsFromMemory) {
		memoryCursor = memoryData;
		return 0;
	}
	if (!file || chunks.dataSize <= 0) {
		return -1;
	}
	return file->Seek(chunks.dataOffset, FS_SEEK_SET) == 0 ? 0 : -1;
}

int kaWaveFile::OpenOGG(const char *name, waveformatex_s *formatOut) {
	memset(&format, 0, sizeof(format));
	if (formatOut) {
		memset(formatOut, 0, sizeof(*formatOut));
	}
	openedName = name;
	file = fileSystem->OpenFileRead(name);
	if (!file) {
		return -1;
	}
	const int length = file->Length();
	byte *bytes = static_cast<byte *>(Mem_Alloc(length));
	void *decoder = nullptr;
	bool ok = bytes && file->Read(bytes, length) == length;
	if (ok) {
		decoder = audio_transfer_new(AUDIO_TYPE_OGG);
		ok = decoder != nullptr;
	}
	if (ok) {
		audio_transfer_set_buffer_ptr(decoder, AUDIO_TYPE_OGG, bytes, size_t(length));
		ok = audio_transfer_start(decoder, AUDIO_TYPE_OGG) && audio_transfer_is_valid(decoder, AUDIO_TYPE_OGG);
	}
	unsigned channels = 0, rate = 0;
	uint64_t frames = 0;
	if (ok) {
		ok = audio_transfer_info(decoder, AUDIO_TYPE_OGG, &channels, &rate, &frames);
	}
	// the length in values must fit the sample's counters
	if (ok && channels > 0 && frames * channels > uint64_t(INT_MAX)) {
		// Checked in 64 bits before numSamples is narrowed to int below.
		ok = false;
	}
	if (!ok) {
		if (decoder) {
			// The decoder goes before the bytes it was given to read.
			audio_transfer_free(decoder, AUDIO_TYPE_OGG);
		}
		Mem_Free(bytes);
		common->Warning("Opening OGG file '%s' with audio_transfer failed\n", name);
		fileSystem->CloseFile(file);
		file = nullptr;
		return -1;
	}

	fileTime = file->Timestamp();
	// An unknown length is only warned about: the open still succeeds, with numSamples 0.
	if (frames == 0) {
		common->Warning("Couldn't get sound length of '%s' with audio_transfer\n", name);
	}
	format.wFormatTag = WAVE_FORMAT_TAG_OGG;
	format.nChannels = uint16_t(channels);
	format.nSamplesPerSec = rate;
	format.wBitsPerSample = 16;
	numSamples = int(frames * channels);
	audio_transfer_free(decoder, AUDIO_TYPE_OGG);
	fileSystem->CloseFile(file);
	file = nullptr;

	readsFromMemory = true;
	memoryData = memoryCursor = bytes;
	// Here numBytes is the compressed size, while numSamples counts decoded values; for a WAV both
	// describe the same bytes.
	memorySize = numBytes = length;
	isOgg = true;
	if (formatOut) {
		*formatOut = format;
	}
	return 0;
}

int kaWaveFile::Read(byte *buffer, int length, int *bytesRead) {
	if (bytesRead) {
		*bytesRead = 0;
	}
	if (readsFromMemory) {
		if (!memoryCursor) {
			return -1;
		}
		// A request is cut to what is left: with 100 bytes and the cursor at 80, asking for 50
		// gives 20, and the next call gives 0.
		const int left = memorySize - int(memoryCursor - memoryData);
		int count = length < left ? length : left;
		if (count < 0) {
			count = 0;
		}
		SIMDProcessor->Memcpy(buffer, memoryCursor, count);
		memoryCursor += count;
		if (bytesRead) {
			*bytesRead = count;
		}
		return count;
	}
	if (!buffer || !file) {
		return -1;
	}
	const int count = file->Read(buffer, length);
	if (bytesRead) {
		*bytesRead = count;
	}
	return count;
}

// Can be called repeatedly: the pointers are nulled, so the destructor finds nothing more to
// release after an explicit Close. The format, counts and name stay readable.
int kaWaveFile::Close() {
	if (isOgg && readsFromMemory && memoryData) {
		Mem_Free(memoryData);
		memoryData = nullptr;
		memoryCursor = nullptr;
		readsFromMemory = false;
	}
	if (file) {
		fileSystem->CloseFile(file);
		file = nullptr;
	}
	return 0;
}
