/*
 * Turns sound files into sample data and keeps every sample in one list, found by its normalised
 * name. A look-up leads to Load, which decodes a WAV in one go or falls back to the sound-file
 * reader; PCM is converted to the output rate where possible, OGG data stays compressed, and a
 * sound that cannot be read gets a generated tone. Sample blocks come from one shared allocator,
 * except OGG data lent by the file system. Around a level load, look-ups only mark samples between
 * BeginLevelLoad and EndLevelLoadStart; EndLevelLoadStep is then called until it returns false,
 * and EndLevelLoadFinish gives back empty memory.
 */
#include "sound/snd_cache.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include <audio/audio_resampler.h>
#include <formats/audio_transfer.h>

#include "framework/decl/DeclManager.h"
#include "framework/MemInfo.h"
#include "framework/session/Session.h"
#include "kalib/Heap.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"
#include "sound/snd_decoder.h"
#include "sound/snd_system.h"

// Lives as long as the cache: the kaSoundCache constructor initialises it and the destructor shuts
// it down, so samples can hold blocks only in between.
soundCacheAllocator_t soundCacheAllocator;

namespace {

// Load-time conversion: frames are pulled a block at a time into the pull
// buffer and converted into the output buffer (mono by the one-channel form).
const int PULL_FRAMES = 1024;
const int CONVERT_OUT_FRAMES = 4096;
// Both buffers are shared by all conversions, so just one conversion may run at a time. Two values
// a frame leaves room for stereo.
int16_t pullBuffer[PULL_FRAMES * 2];
int16_t convertOutput[CONVERT_OUT_FRAMES * 2];

// The last converter made, never run itself: a conversion at its bandwidth
// starts as its sibling, which shares its tables (computing them is a fair
// part of converting a short sample) and starts from silence as a new one.
struct ConvertTables {
	double bandwidth = 0.0;
	void *prototype = nullptr;
};
ConvertTables convertTables;

// The caller frees the sibling it gets. Changing the bandwidth frees the old prototype, which is
// in order because ResampleStreamToOutput frees its converter before it returns. With output at
// 44100 Hz, sources at 11025 and 22050 both use bandwidth 1.0 and share one set of tables.
void *NewConverter(double bandwidth) {
	if (!convertTables.prototype || convertTables.bandwidth != bandwidth) {
		sinc_resampler_int16_free(convertTables.prototype);
		convertTables.bandwidth = bandwidth;
		convertTables.prototype = sinc_resampler_int16_init(bandwidth, 3);
		// The bandwidth is already stored at this point, but the null test above makes the next
		// call try again.
		if (!convertTables.prototype) {
			return nullptr;
		}
	}
	return sinc_resampler_int16_sibling(convertTables.prototype);
}

void ReleaseConvertTables() {
	sinc_resampler_int16_free(convertTables.prototype);
	convertTables.prototype = nullptr;
}

// The default sound: 4096 values of a sine, each written twice.
const int DEFAULT_SOUND_VALUES = 8192;
const double PI = 3.14159265358979323846;

// The pull over a WAV decoder of the media decoders.
struct wavPull_t {
	void *decoder;
	int channels;
	// Set once the decoder has nothing more to give, so that later calls return 0 without asking
	// it again.
	bool ended;
};

// Frames that arrive together with the end result are still handed over; the call after that
// returns 0. An error that brings no frames gives -1, which ResampleStreamToOutput tells apart
// from a normal end.
int WavDecoderPull(void *context, int16_t *dest, int maxFrames) {
	wavPull_t *pull = static_cast<wavPull_t *>(context);
	if (pull->ended) {
		return 0;
	}
	size_t read = 0;
	const int result = audio_transfer_read_s16(pull->decoder, AUDIO_TYPE_WAV, dest, size_t(maxFrames), &read);
	if (read == 0 || result == AUDIO_TRANSFER_READ_END || result == -1) {
		pull->ended = true;
	}
	if (read == 0 && result == AUDIO_TRANSFER_READ_ERROR) {
		return -1;
	}
	return int(read);
}

// Every frame of a WAV decoder as 16-bit PCM in a new block of the sample
// heap (null when it has no room).
int16_t *DecodeWholeWAV(void *decoder, int frames, int channels) {
	// LoadWholeWAV limits frames x channels to INT_MAX / 2, so the byte count here still fits an
	// int.
	int16_t *pcm = reinterpret_cast<int16_t *>(soundCacheAllocator.Alloc(frames * channels * 2));
	if (!pcm) {
		return nullptr;
	}
	int got = 0;
	// The decoder may give fewer frames than asked for, so it is asked again from where it
	// stopped. Frames that come with a non-zero result are counted before the loop ends.
	while (got < frames) {
		size_t read = 0;
		const int result = audio_transfer_read_s16(decoder, AUDIO_TYPE_WAV, pcm + size_t(got) * size_t(channels),
			size_t(frames - got), &read);
		got += int(read);
		if (read == 0 || result != 0) {
			break;
		}
	}
	// a decode that stops early leaves silence, not old memory
	memset(pcm + size_t(got) * size_t(channels), 0, size_t(frames - got) * size_t(channels) * sizeof(int16_t));
	return pcm;
}

}  // namespace

// Position counts frames, not values. A source of 2500 frames pulled 1024 at a time gives 1024,
// 1024, 452 and then 0.
int RsMemPull(void *context, int16_t *dest, int maxFrames) {
	rsMemPull_t *pull = static_cast<rsMemPull_t *>(context);
	const int frames = std::min(maxFrames, pull->frames - pull->position);
	if (frames <= 0) {
		return 0;
	}
	memcpy(dest, pull->data + size_t(pull->position) * size_t(pull->channels),
		size_t(frames) * size_t(pull->channels) * sizeof(int16_t));
	pull->position += frames;
	return frames;
}

// Null means "not converted", be it for equal rates, unusable values or lack of memory, and
// callers then keep the sound at its own rate. A returned block belongs to the caller, and
// outFrames is written only together with one.
int16_t *ResampleStreamToOutput(pcmPull_t pull, void *context, int frames, int channels, int sourceRate,
	int *outFrames) {
	if (frames < 1 || sourceRate <= 0 || sourceRate == snd_sampleRate || channels < 1 || channels > 2) {
		return nullptr;
	}
	// From 11025 to 44100 Hz the ratio is 4: 4094 / 4 is cut to 1023, so blocks are 1022 frames
	// and make up to 4 x 1023 + 2 = 4094 outputs, which fits the 4096.
	const double ratio = double(snd_sampleRate) / double(sourceRate);
	// a block makes up to ratio x (frames + 1) + 2 frames, which must fit the
	// output buffer: at high ratios fewer frames are pulled at a time
	const int blockFrames = std::min(PULL_FRAMES, int((CONVERT_OUT_FRAMES - 2) / ratio) - 1);
	// Worked out as a double, so that a long sound is refused by the limit below and does not
	// overflow an int first. 1000 frames at ratio 2 reserve 2064.
	const double capacity = ratio * frames + 64;
	if (blockFrames < 1 || capacity * channels * 2 > double(INT_MAX / 2)) {
		return nullptr;
	}
	const int capacityFrames = int(capacity);
	int16_t *block = reinterpret_cast<int16_t *>(soundCacheAllocator.Alloc(capacityFrames * channels * 2));
	if (!block) {
		return nullptr;
	}
	// converting down, the filter's pass band narrows with the ratio so that
	// nothing above the new Nyquist frequency folds back
	void *resampler = NewConverter(ratio < 1.0 ? ratio : 1.0);
	if (!resampler) {
		soundCacheAllocator.Free(reinterpret_cast<byte *>(block));
		return nullptr;
	}

	// The converter gives each input frame's output its delay late: the first
	// outputs (before the first frame's time) are dropped, and when the input
	// runs out silence goes in until the last frame's output has come out, so
	// the sample starts and ends where its source does.
	const int delay = int(sinc_resampler_int16_delay(resampler));
	// The delay is in input frames, so the ratio turns it into outputs. With a delay of 8, a ratio
	// of 2 and 1000 frames pulled, the first 16 outputs are dropped and the end lies at 2 x 1008 =
	// 2016, which keeps exactly 2000.
	const int64_t lead = int64_t(ceil(ratio * delay));
	int64_t made = 0;  // outputs of the converter so far, kept or not
	int64_t end = -1;  // the first output past the input's end, once known
	int pulled = 0, silence = 0;
	int written = 0;
	bool failed = false;
	int got = pull(context, pullBuffer, blockFrames);
	// A pull that gives nothing at the start skips the loop, and the empty result is refused at
	// the end.
	while (got > 0 && (end < 0 || made < end)) {
		resampler_block_t b = {pullBuffer, convertOutput, uint32_t(got), 0, ratio};
		if (channels == 2) {
			sinc_resampler_int16_process(resampler, &b);
		} else {
			sinc_resampler_int16_process_mono(resampler, &b);
		}
		// Both bounds count from the converter's first output, as made does, so from - made is the
		// offset into this block. A block that lies wholly before the lead has to <= from and is
		// dropped.
		const int64_t from = std::max(made, lead);
		const int64_t to = end < 0 ? made + int64_t(b.output_frames) : std::min(made + int64_t(b.output_frames), end);
		if (to > from) {
			// Reached when the source gives more frames than the caller announced; the conversion
			// is given up before the copy could run past the block.
			if (written + (to - from) > capacityFrames) {
				failed = true;
				break;
			}
			memcpy(block + size_t(channels) * size_t(written), convertOutput + size_t(channels) * size_t(from - made),
				size_t(to - from) * size_t(channels) * sizeof(int16_t));
			written += int(to - from);
		}
		made += int64_t(b.output_frames);
		if (end < 0) {
			pulled += got;
			got = pull(context, pullBuffer, blockFrames);
			// Only a clean end fixes the end point and starts the silence. The whole buffer is
			// cleared because later passes send it again without refilling it. A negative result
			// leaves the end unknown and stops the loop.
			if (got == 0) {
				end = int64_t(ceil(ratio * (pulled + delay)));
				memset(pullBuffer, 0, sizeof(pullBuffer));
			}
		}
		if (end >= 0) {
			// twice the delay of silence brings out everything there is
			got = std::min(blockFrames, 2 * delay + 2 - silence);
			silence += got;
		}
	}
	// Frees just the sibling; the prototype stays for the next conversion.
	sinc_resampler_int16_free(resampler);
	if (failed || written < 1) {
		soundCacheAllocator.Free(reinterpret_cast<byte *>(block));
		return nullptr;
	}
	*outFrames = written;
	return block;
}

// ---------------------------------------------------------------- samples

kaSoundSample::kaSoundSample() {
	fileTime = 0;
	memset(&format, 0, sizeof(format));
	numSamples = 0;
	numBytes = 0;
	nonCacheData = nullptr;
	isMappedView = false;
	amplitudeTable = nullptr;
	amplitudeUnavailable = false;
	isDefault = false;
	loadOnDemand = false;
	isPurged = false;
	referencedThisLoad = false;
}

kaSoundSample::~kaSoundSample() {
	FreeData();
}

// A lent view goes back to the file system and a block to the allocator, so isMappedView has to
// match where nonCacheData came from. Both are reset, which lets the loaders start from a clean
// state.
void kaSoundSample::FreeData() {
	soundCacheAllocator.Free(reinterpret_cast<byte *>(amplitudeTable));
	amplitudeTable = nullptr;
	if (nonCacheData) {
		if (isMappedView) {
			fileSystem->ReleaseFileView(nonCacheData);
		} else {
			soundCacheAllocator.Free(nonCacheData);
		}
	}
	isMappedView = false;
	nonCacheData = nullptr;
}

// Without a buffer to fill, ReadFile serves only to fetch the time. The .ogg name is tried second,
// so a sound requested as .wav counts as present when just its .ogg exists.
fileTime_t kaSoundSample::GetNewTimeStamp() const {
	fileTime_t time = FILE_NOT_FOUND_TIMESTAMP;
	fileSystem->ReadFile(name.c_str(), nullptr, &time);
	if (time == FILE_NOT_FOUND_TIMESTAMP) {
		kaStr oggName = name;
		oggName.SetFileExtension(".ogg");
		fileSystem->ReadFile(oggName.c_str(), nullptr, &time);
	}
	return time;
}

void kaSoundSample::SetPCMFormat(int channels, int rate) {
	format.wFormatTag = WAVE_FORMAT_TAG_PCM;
	format.nChannels = uint16_t(channels);
	format.nSamplesPerSec = uint32_t(rate);
	// Frame size for 16-bit values: stereo takes 4 bytes, so 44100 Hz comes to 176400 bytes a
	// second.
	format.nBlockAlign = uint16_t(channels * 2);
	format.nAvgBytesPerSec = uint32_t(rate * channels * 2);
	format.wBitsPerSample = 16;
	format.cbSize = 0;
}

void kaSoundSample::Load() {
	FreeData();
	// Cleared whatever the outcome, since a sample that ends up with the default tone counts as
	// loaded too; otherwise each look-up would try the missing file again.
	isPurged = false;
	isDefault = false;
	fileTime = GetNewTimeStamp();
	if (fileTime == FILE_NOT_FOUND_TIMESTAMP) {
		common->Warning("Couldn't load sound '%s' using default", name.c_str());
		MakeDefault();
		return;
	}
	kaStr extension;
	name.ExtractFileExtension(extension);
	// A false result leaves no sample data behind, so LoadSoundFile can start over with the same
	// name. After success the conversion has work only if the one inside LoadWholeWAV did not
	// succeed.
	if (!extension.Icmp("wav") && LoadWholeWAV()) {
		ConvertPCMToOutputRate();
		return;
	}
	LoadSoundFile();
}

bool kaSoundSample::LoadWholeWAV() {
	void *buffer = nullptr;
	const int length = fileSystem->ReadFile(name.c_str(), &buffer, nullptr);
	if (length <= 0 || !buffer) {
		fileSystem->FreeFile(buffer);
		return false;
	}
	// the media decoders play what a truncated file holds; a file whose chunks
	// do not fit it is left to the sound-file reader, which refuses it
	{
		kaFile_Memory image(name.c_str(), static_cast<const char *>(buffer), length);
		wavChunks_t chunks;
		kaStr reason;
		if (!kaWaveFile::ScanChunks(&image, chunks, reason)) {
			fileSystem->FreeFile(buffer);
			return false;
		}
	}

	void *decoder = audio_transfer_new(AUDIO_TYPE_WAV);
	unsigned channels = 0, rate = 0;
	uint64_t frames = 0;
	bool ok = decoder != nullptr;
	if (ok) {
		// The decoder is given a pointer into the file's memory, so each path below frees the
		// decoder first and the file after it.
		audio_transfer_set_buffer_ptr(decoder, AUDIO_TYPE_WAV, buffer, size_t(length));
		ok = audio_transfer_start(decoder, AUDIO_TYPE_WAV) && audio_transfer_is_valid(decoder, AUDIO_TYPE_WAV) &&
			audio_transfer_info(decoder, AUDIO_TYPE_WAV, &channels, &rate, &frames);
	}
	// the values must fit the sample's byte count
	ok = ok && channels >= 1 && channels <= 2 && rate > 0 && frames > 0 && frames * channels <= uint64_t(INT_MAX / 2);
	if (!ok) {
		if (decoder) {
			audio_transfer_free(decoder, AUDIO_TYPE_WAV);
		}
		fileSystem->FreeFile(buffer);
		return false;
	}

	int sampleRate = int(rate);
	bool converted = false;
	if (sampleRate != snd_sampleRate) {
		// Converting straight from the decoder means the sound never has to be in the heap at its
		// own rate as well.
		wavPull_t pull = {decoder, int(channels), false};
		int outFrames = 0;
		int16_t *block = ResampleStreamToOutput(WavDecoderPull, &pull, int(frames), int(channels), sampleRate, &outFrames);
		if (block) {
			nonCacheData = reinterpret_cast<byte *>(block);
			sampleRate = snd_sampleRate;
			numSamples = outFrames * int(channels);
			numBytes = numSamples * 2;
			// The attempt may have used up part of the decoder's frames, hence the rewind before
			// the whole file is decoded at its own rate.
			converted = true;
		} else if (!audio_transfer_seek(decoder, AUDIO_TYPE_WAV, 0)) {
			audio_transfer_free(decoder, AUDIO_TYPE_WAV);
			fileSystem->FreeFile(buffer);
			return false;
		}
	}
	if (!converted) {
		numSamples = int(frames) * int(channels);
		numBytes = numSamples * 2;
		// May be null when the heap is full. The sample still counts as loaded, and FetchFromCache
		// answers false for it.
		nonCacheData = reinterpret_cast<byte *>(DecodeWholeWAV(decoder, int(frames), int(channels)));
	}
	audio_transfer_free(decoder, AUDIO_TYPE_WAV);
	fileSystem->FreeFile(buffer);
	SetPCMFormat(int(channels), sampleRate);
	return true;
}

void kaSoundSample::LoadSoundFile() {
	kaWaveFile wave;
	waveformatex_s fileFormat;
	if (wave.Open(name.c_str(), &fileFormat) != 0) {
		common->Warning("Couldn't load sound '%s' using default", name.c_str());
		MakeDefault();
		return;
	}
	// Each refused format prints its own warning and then drops out of the chain to the shared
	// Close and MakeDefault at the end; only the accepted case returns early.
	if (fileFormat.nChannels != 1 && fileFormat.nChannels != 2) {
		common->Warning("kaSoundSample: %s has %i channels, using default", name.c_str(), int(fileFormat.nChannels));
	} else if (fileFormat.wBitsPerSample != 16) {
		common->Warning("kaSoundSample: %s is %dbits, expected 16bits using default", name.c_str(),
			int(fileFormat.wBitsPerSample));
	} else if (fileFormat.nSamplesPerSec != 11025 && fileFormat.nSamplesPerSec != 22050 &&
		fileFormat.nSamplesPerSec != 44100) {
		common->Warning("kaSoundCache: %s is %dHz, expected 11025, 22050 or 44100 Hz. Using default", name.c_str(),
			int(fileFormat.nSamplesPerSec));
	} else {
		format = fileFormat;
		numSamples = wave.GetNumSamples();
		numBytes = wave.GetNumBytes();
		isMappedView = false;
		if (format.wFormatTag == WAVE_FORMAT_TAG_OGG) {
			// a compressed file stays as the file system holds it when it can lend it
			int viewLength = 0;
			fileTime_t viewTime = 0;
			const void *view = fileSystem->GetFileView(wave.GetName(), &viewLength, &viewTime);
			// A view is used only when its length equals the size the reader reported; any other
			// is handed back and the data is read into a block of its own.
			if (view && viewLength == numBytes) {
				nonCacheData = static_cast<byte *>(const_cast<void *>(view));
				isMappedView = true;
			} else if (view) {
				fileSystem->ReleaseFileView(view);
			}
		}
		if (!nonCacheData) {
			nonCacheData = soundCacheAllocator.Alloc(numBytes);
			if (nonCacheData) {
				// A failed read counts as 0 bytes, so the block is then all silence; a short one
				// is filled up with silence.
				const int read = std::max(wave.Read(nonCacheData, numBytes), 0);
				memset(nonCacheData + read, 0, size_t(numBytes - read));
			}
		}
		wave.Close();
		if (format.wFormatTag == WAVE_FORMAT_TAG_PCM) {
			ConvertPCMToOutputRate();
		}
		return;
	}
	wave.Close();
	MakeDefault();
}

void kaSoundSample::ConvertPCMToOutputRate() {
	if (format.wFormatTag != WAVE_FORMAT_TAG_PCM || int(format.nSamplesPerSec) == snd_sampleRate ||
		numSamples < 1 || !nonCacheData || format.nChannels < 1) {
		return;
	}
	const int channels = format.nChannels;
	// numSamples counts the values of all channels, so 10000 stereo values are 5000 frames.
	rsMemPull_t pull = {reinterpret_cast<const int16_t *>(nonCacheData), 0, numSamples / channels, channels};
	int outFrames = 0;
	int16_t *block = ResampleStreamToOutput(RsMemPull, &pull, pull.frames, channels, int(format.nSamplesPerSec),
		&outFrames);
	if (!block) {
		return;
	}
	// The old data goes only once the new block exists, so a failed conversion leaves the sample
	// playable at its own rate. Giving it to the allocator is right because lent views occur only
	// with OGG, which the test at the top turns away.
	soundCacheAllocator.Free(nonCacheData);
	numSamples = outFrames * channels;
	numBytes = numSamples * 2;
	nonCacheData = reinterpret_cast<byte *>(block);
	format.nSamplesPerSec = uint32_t(snd_sampleRate);
	format.nAvgBytesPerSec = uint32_t(channels * snd_sampleRate * 2);
}

void kaSoundSample::MakeDefault() {
	FreeData();
	memset(&format, 0, sizeof(format));
	// A tag of its own, not PCM, so ConvertPCMToOutputRate leaves the tone alone; it is made at
	// the output rate anyway.
	format.wFormatTag = WAVE_FORMAT_TAG_DEFAULT;
	format.nChannels = 1;
	format.wBitsPerSample = 16;
	format.nSamplesPerSec = uint32_t(snd_sampleRate);
	numSamples = DEFAULT_SOUND_VALUES;
	numBytes = DEFAULT_SOUND_VALUES * 2;
	int16_t *pcm = reinterpret_cast<int16_t *>(soundCacheAllocator.Alloc(numBytes));
	if (pcm) {
		for (int i = 0; i < DEFAULT_SOUND_VALUES / 2; i++) {
			// One period is 64 steps written twice, 128 samples, or about 345 Hz at 44100. The
			// 8192 samples hold exactly 64 periods, so the tone joins up when it loops. The peak
			// is half of full scale.
			const int16_t v = int16_t(sin(2.0 * PI * i / 64.0) * 16384.0);
			pcm[2 * i] = pcm[2 * i + 1] = v;
		}
	}
	nonCacheData = reinterpret_cast<byte *>(pcm);
	isDefault = true;
}

// Only the data goes: name, format and lengths stay, and the object remains in the cache, so
// pointers to it keep working. Clearing amplitudeUnavailable gives the table another chance after
// the next load.
void kaSoundSample::PurgeSoundSample() {
	isPurged = true;
	FreeData();
	amplitudeUnavailable = false;
}

void kaSoundSample::Reload(bool force) {
	if (!force) {
		const fileTime_t now = GetNewTimeStamp();
		if (now == FILE_NOT_FOUND_TIMESTAMP) {
			// A sample that already plays the default is left as it is, so a file that stays
			// missing is reported once and not at each reload.
			if (!isDefault) {
				common->Warning("Couldn't load sound '%s' using default", name.c_str());
				PurgeSoundSample();
				// it holds the default sound's data: not purged, or the next
				// look-up would load it again and warn again
				isPurged = false;
				MakeDefault();
			}
			return;
		}
		if (now == fileTime) {
			return;
		}
	}
	common->Printf("reloading %s\n", name.c_str());
	PurgeSoundSample();
	Load();
}

int kaSoundSample::LengthInOutputSamples() const {
	// A sample that was never loaded has a rate of 0, which would otherwise be a division by zero
	// below.
	if (int(format.nSamplesPerSec) == snd_sampleRate || format.nSamplesPerSec == 0) {
		return numSamples;
	}
	// a long compressed file at a low rate may not fit
	return int(std::min<int64_t>(int64_t(numSamples) * snd_sampleRate / int64_t(format.nSamplesPerSec), INT_MAX));
}

bool kaSoundSample::FetchFromCache(int byteOffset, const byte **data, int *position, int *size, bool) const {
	// Rounds down to a whole 16-bit value, so 1001 becomes 1000. An offset exactly at the end is
	// accepted and yields a size of 0. At most SOUND_FETCH_BYTES are offered, so a caller that
	// needs more asks again further on. The pointer is good only until FreeData.
	byteOffset &= ~1;
	if (byteOffset < 0 || numSamples == 0 || byteOffset > numSamples * 2 || !nonCacheData) {
		return false;
	}
	*data = nonCacheData + byteOffset;
	*position = 0;
	*size = std::min(numSamples * 2 - byteOffset, SOUND_FETCH_BYTES);
	return true;
}

void kaSoundSample::EnsureAmplitudeData() {
	// Work is done once: either the table exists or an earlier failure is remembered, and
	// PurgeSoundSample resets both.
	if (amplitudeTable || amplitudeUnavailable || isDefault || isPurged) {
		return;
	}
	const int length = LengthInOutputSamples();
	if (length <= 0) {
		amplitudeUnavailable = true;
		return;
	}
	// Rounded up, so a last partial window gets an entry too. An entry is two 16-bit values, the
	// largest and the smallest, which makes the 4 bytes below.
	const int windows = (length + SOUND_AMPLITUDE_WINDOW - 1) / SOUND_AMPLITUDE_WINDOW;
	int16_t *table = reinterpret_cast<int16_t *>(soundCacheAllocator.Alloc(windows * 4));
	if (!table) {
		amplitudeUnavailable = true;
		return;
	}
	kaSampleDecoder *decoder = kaSampleDecoder::Alloc();
	if (!decoder) {
		soundCacheAllocator.Free(reinterpret_cast<byte *>(table));
		amplitudeUnavailable = true;
		return;
	}
	// Static, so only one table can be built at a time.
	static float piece[MIXBUFFER_SAMPLES];
	int window = 0;
	for (int offset = 0; offset < length && window < windows; offset += MIXBUFFER_SAMPLES) {
		const int count = std::min(length - offset, MIXBUFFER_SAMPLES);
		decoder->Decode(this, offset, count, piece);
		// Windows start afresh with each piece. Entry n covers the samples from n x
		// SOUND_AMPLITUDE_WINDOW as long as MIXBUFFER_SAMPLES is a multiple of the window.
		for (int start = 0; start < count && window < windows; start += SOUND_AMPLITUDE_WINDOW, window++) {
			float largest = -32768.0f, smallest = 32767.0f;
			const int end = std::min(start + SOUND_AMPLITUDE_WINDOW, count);
			for (int i = start; i < end; i++) {
				largest = std::max(largest, piece[i]);
				smallest = std::min(smallest, piece[i]);
			}
			// Decoded values are floats and may lie beyond the 16-bit range, so they are clamped
			// before the cast.
			table[2 * window] = int16_t(std::min(std::max(largest, -32768.0f), 32767.0f));
			table[2 * window + 1] = int16_t(std::min(std::max(smallest, -32768.0f), 32767.0f));
		}
	}
	kaSampleDecoder::Free(decoder);
	amplitudeTable = table;
}

// ---------------------------------------------------------------- the cache

kaSoundCache::kaSoundCache() : deferLoads(false), pendingCursor(0) {
	soundCacheAllocator.Init();
	// the blocks are locked through the host's system object
	soundCacheAllocator.SetLockBaseBlocks(true);
	samples.SetGranularity(256);
	// The list begins as empty slots that FindSound fills from the front, which is why the loops
	// over it test for null.
	samples.AssureSize(1024, nullptr);
	pendingLoads.SetGranularity(256);
}

kaSoundCache::~kaSoundCache() {
	// The samples have to go before the allocator shuts down, because their blocks belong to it.
	for (int i = 0; i < samples.Num(); i++) {
		if (samples[i]) {
			samples[i]->PurgeSoundSample();
			delete samples[i];
		}
	}
	samples.Clear();
	pendingLoads.Clear();
	ReleaseConvertTables();
	soundCacheAllocator.Shutdown();
}

// Names are compared after normalising, so "Sound\Door.WAV" and "sound/door.wav" are one sample.
// The result is never null, but its data may not be there yet: an on-demand or deferred look-up
// returns the sample still purged.
kaSoundSample *kaSoundCache::FindSound(const char *fileName, bool onDemand) {
	kaStr key = fileName;
	key.BackSlashesToSlashes();
	key.ToLower();
	declManager->MediaPrint("%s\n", key.c_str());
	for (int i = 0; i < samples.Num(); i++) {
		kaSoundSample *sample = samples[i];
		if (sample && !sample->name.Cmp(key.c_str())) {
			// This mark is what makes EndLevelLoadStart keep the sample.
			sample->referencedThisLoad = true;
			if (sample->isPurged && !onDemand && !deferLoads) {
				sample->Load();
			}
			return sample;
		}
	}

	kaSoundSample *sample = new kaSoundSample;
	int slot = 0;
	while (slot < samples.Num() && samples[slot]) {
		slot++;
	}
	if (slot < samples.Num()) {
		samples[slot] = sample;
	} else {
		samples.Append(sample);
	}
	sample->name = key;
	sample->loadOnDemand = onDemand;
	// "Purged" here means not loaded yet; it gets a deferred sample into the pending list, and
	// Load clears it.
	sample->isPurged = true;
	sample->referencedThisLoad = true;
	if (!onDemand && !deferLoads) {
		sample->Load();
	}
	return sample;
}

kaSoundSample *kaSoundCache::GetObject(int index) const {
	return index >= 0 && index < samples.Num() ? samples[index] : nullptr;
}

void kaSoundCache::ReloadSounds(bool force) {
	for (int i = 0; i < samples.Num(); i++) {
		if (samples[i]) {
			samples[i]->Reload(force);
		}
	}
}

// Data stays in place unless com_purgeAll is set, so a sound used by both levels is not loaded
// twice. Only the marks are cleared, for the look-ups that follow to set again.
void kaSoundCache::BeginLevelLoad() {
	deferLoads = true;
	for (int i = 0; i < samples.Num(); i++) {
		kaSoundSample *sample = samples[i];
		if (!sample) {
			continue;
		}
		if (com_purgeAll.GetBool()) {
			sample->PurgeSoundSample();
		}
		sample->referencedThisLoad = false;
	}
	soundCacheAllocator.FreeEmptyBaseBlocks();
}

void kaSoundCache::EndLevelLoadStart() {
	common->Printf("----- kaSoundCache::EndLevelLoad -----\n");
	// From here on look-ups load at once again, even while the pending list is being worked off.
	deferLoads = false;
	pendingLoads.SetNum(0, false);
	pendingCursor = 0;
	int64_t referencedBytes = 0, purgedBytes = 0;
	for (int i = 0; i < samples.Num(); i++) {
		kaSoundSample *sample = samples[i];
		if (!sample) {
			continue;
		}
		if (sample->referencedThisLoad) {
			if (sample->isPurged) {
				// Only noted here: loading starts after this loop has purged what the level does
				// not use, so the new data can use that memory.
				pendingLoads.Append(sample);
			} else {
				referencedBytes += sample->numBytes;
			}
		} else if (!sample->isPurged) {
			purgedBytes += sample->numBytes;
			sample->PurgeSoundSample();
		}
	}
	common->Printf("%5ik referenced\n", int(referencedBytes / 1024));
	common->Printf("%5ik purged\n", int(purgedBytes / 1024));
}

// Returns true while entries remain. With 40 pending sounds and a budget of 16, the calls load 16,
// 16 and 8 and return true, true and false.
bool kaSoundCache::EndLevelLoadStep(int budget) {
	int loaded = 0;
	while (pendingCursor < pendingLoads.Num() && loaded < budget) {
		kaSoundSample *sample = pendingLoads[pendingCursor++];
		// A look-up between two steps may have loaded the sample already; it is passed over and
		// does not count against the budget.
		if (sample && sample->isPurged) {
			sample->Load();
			loaded++;
		}
		if (pendingCursor % 16 == 0) {
			session->PacifierUpdate();
		}
	}
	if (pendingCursor < pendingLoads.Num()) {
		return true;
	}
	pendingLoads.SetNum(0, false);
	pendingCursor = 0;
	return false;
}

void kaSoundCache::EndLevelLoadFinish() {
	soundCacheAllocator.FreeEmptyBaseBlocks();
}

// Goes through the samples themselves, not the pending list, so it also works before
// EndLevelLoadStart has built one. Entries still pending are no longer purged afterwards, and
// EndLevelLoadStep passes over them.
void kaSoundCache::DrainPending() {
	for (int i = 0; i < samples.Num(); i++) {
		kaSoundSample *sample = samples[i];
		if (sample && sample->referencedThisLoad && sample->isPurged) {
			sample->Load();
		}
	}
	soundCacheAllocator.FreeEmptyBaseBlocks();
}

void kaSoundCache::EndLevelLoad() {
	EndLevelLoadStart();
	// With this budget the first call loads everything, so the loop has no body.
	while (EndLevelLoadStep(INT_MAX)) {
	}
	soundCacheAllocator.FreeEmptyBaseBlocks();
}

void kaSoundCache::PrintMemInfo(MemInfo_t *mi) {
	kaFile *f = fileSystem->OpenFileWrite(va("%s_sounds.txt", mi->filebase.c_str()), "fs_savepath");
	if (!f) {
		return;
	}
	int count = 0;
	// Stopping at the first empty slot finds all samples, because FindSound fills the slots
	// without gaps.
	while (count < samples.Num() && samples[count]) {
		count++;
	}
	// Indices are sorted instead of the samples, so the numbers that GetObject takes keep their
	// meaning.
	kaList<int> order;
	order.SetNum(count);
	for (int i = 0; i < count; i++) {
		order[i] = i;
	}
	// an exchange sort, largest first
	for (int i = 0; i < count; i++) {
		for (int j = i + 1; j < count; j++) {
			if (samples[order[j]]->numBytes > samples[order[i]]->numBytes) {
				std::swap(order[i], order[j]);
			}
		}
	}
	int total = 0;
	for (int i = 0; i < count; i++) {
		const kaSoundSample *sample = samples[order[i]];
		total += sample->numBytes;
		f->Printf("%s %s\n", kaStr::FormatNumber(sample->numBytes).c_str(), sample->name.c_str());
	}
	mi->soundAssetsTotal = total;
	f->Printf("\nTotal sound bytes allocated: %s\n", kaStr::FormatNumber(total).c_str());
	fileSystem->CloseFile(f);
}
