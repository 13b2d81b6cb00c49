/*
 * Turns any stretch of a sound sample into floats at the output rate, straight from PCM or through
 * an open Ogg Vorbis stream and, where the rates differ, a sinc resampler. Decode picks the path
 * and zeroes whatever the path did not produce, so callers get a full buffer even after a failure.
 * The Ogg path keeps its stream, resampler and surplus frames between calls and seeks only when a
 * request does not start at nextOffset. Idle resamplers wait in a pool common to the decoders, and
 * the scratch buffers are common too, so two decodes must not overlap. A saved resampler state is
 * held as pending and takes effect inside the first resampled read whose rates match.
 */
#include "sound/snd_decoder.h"

#include <algorithm>
#include <cstring>

#include <audio/audio_resampler.h>
#include <formats/audio_transfer.h>

#include "kalib/Heap.h"
#include "kalib/containers/BlockAlloc.h"
#include "kalib/math/Simd.h"
#include "kalib/services/Common.h"
#include "kalib/services/File.h"
#include "sound/snd_cache.h"
#include "sound/snd_system.h"

namespace {

kaBlockAlloc<kaSampleDecoderLocal, 64> sampleDecoderAllocator;

// Idle resamplers, kept so that a later stream of the same rates takes one
// (reset) instead of building a new filter.
struct rsPoolSlot_t {
	// Null marks an empty slot. The channel count is not recorded, because the same resampler
	// serves mono and stereo streams and is reset before reuse.
	void *resampler;
	int inRate;
	int outRate;
};
const int RS_POOL_SLOTS = 8;
rsPoolSlot_t rsPool[RS_POOL_SLOTS];

// The decoded-sample heap: reported by listSoundDecoders; no decode draws on it.
kaDynamicBlockAlloc<byte, 1 << 20, 128> decoderMemoryAllocator;

// Scratch of the compressed path, shared by every decoder on the engine thread.
const int OGG_CHUNK_FRAMES = 4096;
const int RS_INPUT_FRAMES = 4096;
const int RS_OUTPUT_FRAMES = 4160;
// Nothing here survives from one call to the next, as another decoder may run in between. Frames
// that must last go to the decoder's own carryFrames.
float oggInterleaved[OGG_CHUNK_FRAMES * 2];
float oggPlanes[2][OGG_CHUNK_FRAMES];
float rsInput[RS_INPUT_FRAMES * 2];
float rsOutput[RS_OUTPUT_FRAMES * 2];
const float *const oggPlaneTable[2] = {oggPlanes[0], oggPlanes[1]};

// Results other than these two are not errors: the callers then go by the number of frames read,
// and 0 frames ends the stream.
bool ReadError(int result) {
	return result == -1 || result == AUDIO_TRANSFER_READ_ERROR;
}

}  // namespace

// ---------------------------------------------------------------- the pool

void kaSampleDecoder::Init() {
	decoderMemoryAllocator.Init();
	decoderMemoryAllocator.SetLockBaseBlocks(true);
	// nothing decodes into this heap, so it reserves no memory and may not grow
	decoderMemoryAllocator.ReserveBaseBlocks(0);
}

void kaSampleDecoder::Shutdown() {
	decoderMemoryAllocator.Shutdown();
	for (rsPoolSlot_t &slot : rsPool) {
		if (slot.resampler) {
			sinc_resampler.free(slot.resampler);
		}
		// An emptied slot must not keep its pointer, or TakeResampler would hand out a freed
		// resampler.
		slot = rsPoolSlot_t{nullptr, 0, 0};
	}
	sampleDecoderAllocator.Shutdown();
}

kaSampleDecoder *kaSampleDecoder::Alloc() {
	kaSampleDecoderLocal *decoder = sampleDecoderAllocator.Alloc();
	decoder->FreePendingStreamState();
	// Clear is enough here, because Free has already closed the stream and parked the resampler of
	// a decoder that comes back for reuse.
	decoder->Clear();
	return decoder;
}

void kaSampleDecoder::Free(kaSampleDecoder *decoder) {
	if (!decoder) {
		return;
	}
	kaSampleDecoderLocal *local = static_cast<kaSampleDecoderLocal *>(decoder);
	local->FreePendingStreamState();
	local->ClearDecoder();
	sampleDecoderAllocator.Free(local);
}

int kaSampleDecoder::GetNumUsedBlocks() {
	return decoderMemoryAllocator.GetNumUsedBlocks();
}

int kaSampleDecoder::GetUsedBlockMemory() {
	return decoderMemoryAllocator.GetUsedBlockMemory();
}

// ---------------------------------------------------------------- a decoder

kaSampleDecoderLocal::kaSampleDecoderLocal() : pendingState(nullptr), pendingStateSize(0), pendingInRate(0),
	pendingOutRate(0), pendingCarryCount(0) {
	// Clear leaves the pending fields and the carried frames alone, so the constructor sets them
	// itself.
	memset(pendingCarry, 0, sizeof(pendingCarry));
	memset(carryFrames, 0, sizeof(carryFrames));
	Clear();
}

kaSampleDecoderLocal::~kaSampleDecoderLocal() {
	FreePendingStreamState();
	ClearDecoder();
}

// Overwrites atHandle and resampler without releasing them, so both must be released or unset
// beforehand, as ClearDecoder sees to. The pending save state is left out on purpose: Decode
// clears the decoder when a sample first arrives, and a state armed before that must still be
// there afterwards.
void kaSampleDecoderLocal::Clear() {
	currentFormat = WAVE_FORMAT_TAG_PCM;
	hasFailed = false;
	warnedWrap = false;
	currentSample = nullptr;
	nextOffset = 0;
	lastDecodeTime = 0;
	atHandle = nullptr;
	resampler = nullptr;
	resamplerInRate = 0;
	resamplerOutRate = 0;
	resamplerChannels = 0;
	carryCount = 0;
}

// The pending rates keep their old values, which does no harm because ApplyPendingStreamState
// looks at them only when pendingState is set.
void kaSampleDecoderLocal::FreePendingStreamState() {
	Mem_Free(pendingState);
	pendingState = nullptr;
	pendingStateSize = 0;
	pendingCarryCount = 0;
}

void kaSampleDecoderLocal::ClearDecoder() {
	if (atHandle) {
		audio_transfer_free(atHandle, AUDIO_TYPE_OGG);
		atHandle = nullptr;
	}
	ParkResampler();
	Clear();
}

// Puts the resampler into the first empty slot with its rates, or frees it when all eight are
// taken. Its history goes along unchanged, so whoever takes it out has to reset it.
void kaSampleDecoderLocal::ParkResampler() {
	if (!resampler) {
		return;
	}
	rsPoolSlot_t *free = nullptr;
	for (rsPoolSlot_t &slot : rsPool) {
		if (!slot.resampler) {
			free = &slot;
			break;
		}
	}
	if (free) {
		*free = rsPoolSlot_t{resampler, resamplerInRate, resamplerOutRate};
	} else {
		sinc_resampler.free(resampler);
	}
	resampler = nullptr;
	resamplerInRate = 0;
	resamplerOutRate = 0;
	resamplerChannels = 0;
}

bool kaSampleDecoderLocal::TakeResampler(int inRate, int outRate, int channels) {
	// The resampler already running is kept without a reset, since its history joins this request
	// smoothly to the previous one. When only the channel count differs, it is parked and a
	// resampler of the same rates comes back from the pool, reset.
	if (resampler && resamplerInRate == inRate && resamplerOutRate == outRate && resamplerChannels == channels) {
		return true;
	}
	ParkResampler();
	for (rsPoolSlot_t &slot : rsPool) {
		if (slot.resampler && slot.inRate == inRate && slot.outRate == outRate) {
			resampler = slot.resampler;
			slot = rsPoolSlot_t{nullptr, 0, 0};
			sinc_resampler.reset(resampler);
			break;
		}
	}
	if (!resampler) {
		resampler = sinc_resampler.init(nullptr, double(outRate) / double(inRate), 4, 0);
		if (!resampler) {
			return false;
		}
	}
	resamplerInRate = inRate;
	resamplerOutRate = outRate;
	resamplerChannels = channels;
	return true;
}

// A mono stream's state has the stereo form's bytes (both channels equal), so
// saves of either build load in the other.
size_t kaSampleDecoderLocal::ResamplerState(void *buffer, size_t size, int restore) {
	return (resamplerChannels == 1 ? resampler_sinc_state_mono : sinc_resampler.state)(resampler, buffer, size, restore);
}

// Must run after TakeResampler, which sets the rates compared here and may reset the filter, and
// after any seek, which drops the carried frames. On a rate mismatch or a refused state the
// pending data stays for a later try; once applied it is freed, so it takes effect only once.
void kaSampleDecoderLocal::ApplyPendingStreamState() {
	if (!pendingState || pendingInRate != resamplerInRate || pendingOutRate != resamplerOutRate) {
		return;
	}
	if (!ResamplerState(pendingState, size_t(pendingStateSize), 1)) {
		return;
	}
	if (pendingCarryCount > 0) {
		memcpy(carryFrames, pendingCarry, size_t(pendingCarryCount) * 2 * sizeof(float));
		carryCount = pendingCarryCount;
	}
	FreePendingStreamState();
	pendingInRate = pendingOutRate = 0;
}

void kaSampleDecoderLocal::Decode(kaSoundSample *sample, int sampleOffset, int sampleCount, float *dest) {
	if (sample->format.wFormatTag != currentFormat || sample != currentSample) {
		ClearDecoder();
	}
	// Set after the possible ClearDecoder, which zeroes it.
	lastDecodeTime = soundSystemLocal.GetCurrentSampleTime();
	// A failure sticks until the decoder is cleared, by a change of sample or by the caller. Until
	// then the sample plays as silence, without a new attempt or another warning on each call.
	if (hasFailed) {
		memset(dest, 0, size_t(sampleCount) * sizeof(float));
		return;
	}
	int produced = 0;
	if (sample->format.wFormatTag == WAVE_FORMAT_TAG_OGG) {
		produced = DecodeOGG(sample, sampleOffset, sampleCount, dest);
	} else if (sample->format.wFormatTag == WAVE_FORMAT_TAG_PCM) {
		produced = DecodePCM(sample, sampleOffset, sampleCount, dest);
	}
	if (produced < sampleCount) {
		memset(dest + produced, 0, size_t(sampleCount - produced) * sizeof(float));
	}
}

int kaSampleDecoderLocal::DecodePCM(kaSoundSample *sample, int sampleOffset, int sampleCount, float *dest) {
	currentFormat = WAVE_FORMAT_TAG_PCM;
	currentSample = sample;
	const unsigned rate = sample->format.nSamplesPerSec;
	// The shift is the power of two by which the kernel repeats values: 44100 gives 0, 22050 gives
	// 1 and 11025 gives 2. It is held to 31 because shifting a 32-bit value by 32 or more is
	// undefined.
	unsigned shift = rate ? 22050u / rate : 31;
	if (shift > 31) {
		shift = 31;
	}
	if (!sample->nonCacheData) {
		common->Warning("Called kaSampleDecoderLocal::DecodePCM() on kaSoundSample '%s' without nonCacheData\n",
			sample->name.c_str());
		hasFailed = true;
		return 0;
	}
	const byte *data = nullptr;
	int position = 0, size = 0;
	// Offsets count output values, so they are scaled down to stored ones: at 11025, offset 1000
	// becomes value 250, byte 500. The 64-bit product lets the next test reject an offset too
	// large for an int before it is cast.
	const int64_t byteOffset = int64_t(sampleOffset >> shift) * 2;
	if (sampleOffset < 0 || byteOffset > INT32_MAX ||
		!sample->FetchFromCache(int(byteOffset), &data, &position, &size, false)) {
		hasFailed = true;
		return 0;
	}
	// Rounds down to whole stored values and to what the fetch returned. A request for 6 at shift
	// 2 reads 1 value and yields 4 floats; Decode zeroes the other 2.
	const int values = std::min(int(unsigned(sampleCount) >> shift), size / 2);
	// A sample already at the output rate is passed as 44100 whatever that rate is, so with 48000
	// output a 48000 sample has shift 0 and goes to the kernel as 44100.
	const int kernelRate = int(rate) == snd_sampleRate ? 44100 : int(rate);
	// a rate the kernel cannot repeat to the output (a sample whose
	// conversion at load failed) plays as silence
	if (values <= 0 || !SIMDProcessor->UpSamplePCMToOutput(dest, reinterpret_cast<const short *>(data + position),
						   values, kernelRate, sample->format.nChannels)) {
		return 0;
	}
	return values << shift;
}

bool kaSampleDecoderLocal::OpenStream(kaSoundSample *sample) {
	// a failure here sticks for this sample until the decoder is cleared
	currentFormat = WAVE_FORMAT_TAG_OGG;
	// Set before anything can fail, because DecodeOGG opens a stream only while currentSample is
	// null.
	currentSample = sample;
	if (!sample->nonCacheData) {
		common->Warning("Called kaSampleDecoderLocal::DecodeOGG() on kaSoundSample '%s' without nonCacheData\n",
			sample->name.c_str());
		return false;
	}
	atHandle = audio_transfer_new(AUDIO_TYPE_OGG);
	if (!atHandle) {
		return false;
	}
	audio_transfer_set_buffer_ptr(atHandle, AUDIO_TYPE_OGG, sample->nonCacheData, size_t(sample->numBytes));
	if (!audio_transfer_start(atHandle, AUDIO_TYPE_OGG) || !audio_transfer_is_valid(atHandle, AUDIO_TYPE_OGG)) {
		common->Warning("kaSampleDecoderLocal::DecodeOGG() audio_transfer_start() for %s failed\n",
			sample->name.c_str());
		audio_transfer_free(atHandle, AUDIO_TYPE_OGG);
		atHandle = nullptr;
		return false;
	}
	return true;
}

bool kaSampleDecoderLocal::CheckStream(const kaSoundSample *sample) const {
	// the scratch buffers hold two channels; the stream must have what the sample says
	const int channels = sample->format.nChannels;
	unsigned streamChannels = 0;
	audio_transfer_info(atHandle, AUDIO_TYPE_OGG, &streamChannels, nullptr, nullptr);
	if (channels > 2 || streamChannels > 2) {
		common->Warning("Ogg Vorbis files with >2 channels are not supported!\n");
		return false;
	}
	if (channels < 1 || int(streamChannels) != channels || sample->format.nSamplesPerSec == 0) {
		common->Warning("kaSampleDecoderLocal::DecodeOGG() audio_transfer_start() for %s failed\n",
			sample->name.c_str());
		return false;
	}
	return true;
}

bool kaSampleDecoderLocal::SeekStream(const kaSoundSample *sample, int sampleOffset) {
	const int channels = sample->format.nChannels;
	const int rate = int(sample->format.nSamplesPerSec);
	const int frame = sampleOffset / channels;
	// Maps the output frame to a source frame. With 44100 output and a 22050 stereo sample, offset
	// 88200 is frame 44100 and source frame 22050. The product is 64-bit since frame 100000 times
	// 22050 already exceeds an int.
	const int64_t source = rate != snd_sampleRate ? int64_t(frame) * rate / snd_sampleRate : frame;
	if (source < 0 || !audio_transfer_seek(atHandle, AUDIO_TYPE_OGG, uint64_t(source))) {
		// A failed seek to anywhere but 0 is retried at the start, with one warning until the
		// decoder is cleared. DecodeOGG still counts nextOffset from the requested offset, so the
		// following requests stream on from the wrapped position.
		if (source != 0 && audio_transfer_seek(atHandle, AUDIO_TYPE_OGG, 0)) {
			if (!warnedWrap) {
				common->Warning(
					"kaSampleDecoderLocal::DecodeOGG() seek(%d) for %s is past the end; wrapping to the start\n",
					frame, sample->name.c_str());
				warnedWrap = true;
			}
		} else {
			common->Warning("kaSampleDecoderLocal::DecodeOGG() seek(%d) for %s failed\n", frame, sample->name.c_str());
			return false;
		}
	}
	// the filter's history and the carried frames belong to the old position
	carryCount = 0;
	// Parking, rather than keeping, the resampler makes the next TakeResampler supply a reset or
	// new one.
	ParkResampler();
	return true;
}

int kaSampleDecoderLocal::DecodeOGG(kaSoundSample *sample, int sampleOffset, int sampleCount, float *dest) {
	if (!currentSample && !OpenStream(sample)) {
		hasFailed = true;
		return 0;
	}
	if (!CheckStream(sample) || (sampleOffset != nextOffset && !SeekStream(sample, sampleOffset))) {
		hasFailed = true;
		return 0;
	}
	const int channels = sample->format.nChannels;
	const int rate = int(sample->format.nSamplesPerSec);

	nextOffset = sampleOffset;
	int produced = 0;
	int wanted = sampleCount;
	while (wanted >= 1) {
		const int framesWanted = wanted / channels;
		// Less than one frame is left: a stereo request for 5 values decodes 2 frames, and the
		// fifth value is written as zero and counted as produced.
		if (framesWanted == 0) {
			memset(dest + produced, 0, size_t(wanted) * sizeof(float));
			produced += wanted;
			break;
		}
		const int chunk = std::min(framesWanted, OGG_CHUNK_FRAMES);
		int taken = 0;
		if (rate == snd_sampleRate) {
			size_t read = 0;
			const int result = audio_transfer_read_f32(atHandle, AUDIO_TYPE_OGG, oggInterleaved, size_t(chunk), &read);
			if (ReadError(result)) {
				hasFailed = true;
				break;
			}
			taken = int(read);
		} else {
			taken = ReadResampled(channels, rate, chunk);
		}
		if (taken <= 0) {
			break;
		}
		// The kernel takes one plane per channel, while both readers deliver interleaved frames.
		for (int i = 0; i < taken; i++) {
			for (int c = 0; c < channels; c++) {
				oggPlanes[c][i] = oggInterleaved[i * channels + c];
			}
		}
		// The frames are at the output rate by now on either path, so the rate passed is fixed and
		// not the sample's own.
		SIMDProcessor->UpSampleOGGToOutput(dest + produced, oggPlaneTable, taken * channels, 44100, channels);
		produced += taken * channels;
		wanted -= taken * channels;
	}
	// Counts only what was produced. After a short result, a caller that moves on by its full
	// request no longer matches nextOffset and causes a seek.
	nextOffset += produced;
	return produced;
}

int kaSampleDecoderLocal::ReadResampled(int channels, int inRate, int chunk) {
	const int outRate = snd_sampleRate;
	if (!TakeResampler(inRate, outRate, channels)) {
		common->Warning("kaSampleDecoderLocal: could not create resampler for %s\n", currentSample->name.c_str());
		hasFailed = true;
		return 0;
	}
	ApplyPendingStreamState();

	// the frames made beyond the last request come first
	int taken = std::min(carryCount, chunk);
	for (int i = 0; i < taken; i++) {
		for (int c = 0; c < channels; c++) {
			oggInterleaved[i * channels + c] = carryFrames[2 * i + c];
		}
	}
	// The ranges can overlap, hence memmove. If the carry did not fill the chunk, it is empty from
	// here on, so the loop below starts with carryCount at 0.
	memmove(carryFrames, carryFrames + 2 * taken, size_t(carryCount - taken) * 2 * sizeof(float));
	carryCount -= taken;

	const double ratio = double(outRate) / double(inRate);
	// a block makes up to ratio x (frames + 1) + 2 frames, which must fit the
	// output buffer
	const int inputLimit = std::min(RS_INPUT_FRAMES, int((RS_OUTPUT_FRAMES - 2) / ratio) - 1);
	if (inputLimit < 1) {
		common->Warning("kaSampleDecoderLocal: could not create resampler for %s\n", currentSample->name.c_str());
		hasFailed = true;
		return 0;
	}
	while (taken < chunk) {
		const int need = chunk - taken;
		const int64_t sourceFrames = int64_t(need) * inRate / outRate;
		// One frame more than the rounded-down share makes up for the rounding and keeps the read
		// from being empty. At ratio 2, 4096 missing frames ask for 2049 source frames and a
		// single missing one asks for 1. The surplus this can make goes to the carry.
		const int inFrames = std::min(int(std::min<int64_t>(sourceFrames, RS_INPUT_FRAMES - 1)) + 1, inputLimit);
		size_t read = 0;
		const int result = audio_transfer_read_f32(atHandle, AUDIO_TYPE_OGG, rsInput, size_t(inFrames), &read);
		if (ReadError(result)) {
			hasFailed = true;
			break;
		}
		if (read == 0) {
			break;
		}
		resampler_block_t block = {rsInput, rsOutput, uint32_t(read), 0, ratio};
		if (channels == 1) {
			resampler_sinc_process_mono(resampler, &block);
		} else {
			sinc_resampler.process(resampler, &block);
		}
		const int made = int(block.output_frames);
		if (made == 0) {
			if (taken == 0) {
				return 0;
			}
			break;
		}
		const int use = std::min(made, need);
		for (int i = 0; i < use; i++) {
			for (int c = 0; c < channels; c++) {
				oggInterleaved[(taken + i) * channels + c] = rsOutput[i * channels + c];
			}
		}
		// carried frames stay pairs (a mono one twice), as save states hold them
		const int keep = std::min(made - use, DECODER_CARRY_FRAMES - carryCount);
		if (channels == 1) {
			for (int i = 0; i < keep; i++) {
				carryFrames[2 * (carryCount + i)] = carryFrames[2 * (carryCount + i) + 1] = rsOutput[use + i];
			}
		} else {
			memcpy(carryFrames + 2 * carryCount, rsOutput + 2 * use, size_t(keep) * 2 * sizeof(float));
		}
		carryCount += keep;
		taken += use;
	}
	return taken;
}

// ---------------------------------------------------------------- save states

void kaSampleDecoderLocal::WriteStreamState(kaFile *f) {
	if (!resampler) {
		f->WriteInt(0);
		return;
	}
	f->WriteInt(1);
	f->WriteInt(resamplerInRate);
	f->WriteInt(resamplerOutRate);
	// Called without a buffer, the state function only reports the size to allocate.
	const size_t size = ResamplerState(nullptr, 0, 0);
	f->WriteInt(int(size));
	if (size > 0) {
		void *state = Mem_Alloc(int(size));
		ResamplerState(state, size, 0);
		f->Write(state, int(size));
		Mem_Free(state);
	}
	f->WriteInt(carryCount);
	// Two floats per frame for mono as well, so 3 carried frames take 24 bytes.
	f->Write(carryFrames, carryCount * 2 * int(sizeof(float)));
}

// Reads the fields in the order WriteStreamState wrote them: the in-use flag, both rates, the
// state's size and bytes, then the carry count and frames. Nothing touches the running resampler
// here; the data waits for ApplyPendingStreamState.
void kaSampleDecoderLocal::ArmPendingStreamState(kaFile *f) {
	FreePendingStreamState();
	int inUse = 0;
	f->ReadInt(inUse);
	if (!inUse) {
		return;
	}
	f->ReadInt(pendingInRate);
	f->ReadInt(pendingOutRate);
	int size = 0;
	f->ReadInt(size);
	// The size comes from the file, so it is bounded before memory is allocated for it.
	if (size <= 0 || size > DECODER_MAX_STREAM_STATE) {
		return;
	}
	pendingState = static_cast<unsigned char *>(Mem_Alloc(size));
	// a state cut short is no state
	if (f->Read(pendingState, size) != size) {
		FreePendingStreamState();
		return;
	}
	pendingStateSize = size;
	int carry = 0;
	f->ReadInt(carry);
	// The count must fit pendingCarry, which holds 64 pairs. With a count out of range or frames
	// cut short, the resampler state is still used, only without carried frames.
	if (carry >= 1 && carry <= DECODER_CARRY_FRAMES) {
		const int bytes = carry * 2 * int(sizeof(float));
		if (f->Read(pendingCarry, bytes) == bytes) {
			pendingCarryCount = carry;
		}
	}
}
