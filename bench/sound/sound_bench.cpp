// Sample decoders and the load-time rate conversion, in frames per second,
// ours beside libvorbisfile and soxr on the same data: a compressed sample
// decoded as the mixer asks for it (4096 frames a request) at its own rate
// and converted to the output rate, and PCM converted once at load, up and down.
#include <formats/audio_transfer.h>
#include <vorbis/vorbisfile.h>

#include <benchmark/benchmark.h>
#include <soxr.h>

#include <cstring>
#include <string>
#include <vector>

#include "kalib/math/Simd.h"
#include "sound/snd_cache.h"
#include "sound/snd_decoder.h"
#include "sound/snd_system.h"
#include "tests/platform/formats/vorbis/OggCorpus.h"
#include "tests/platform/formats/vorbis/yardstick/MemoryFile.h"

namespace {

const int kRequestFrames = 4096;

// The static's initializer runs once per process, so every case can call this first. The cache
// allocator must be up before OursConvert, which gives its blocks back to it.
void Start() {
	static const bool started = (kaSIMD::Init(), soundCacheAllocator.Init(), true);
	(void)started;
}

// The counter is multiplied by the iteration count and divided by the time, so callers pass the
// frames of one pass, not of the whole run.
void Frames(benchmark::State &state, int64_t frames) {
	state.counters["frames_per_s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsIterationInvariantRate);
}

// ---------------------------------------------------------------- decode

struct DecodeCase {
	oggcorpus::Spec spec;
	int outputRate;
};

void OursDecode(benchmark::State &state, DecodeCase c) {
	Start();
	// The output rate is shared by the whole program, so each of our cases sets its own and relies
	// on nothing the previous case left.
	snd_SetSampleRate(c.outputRate);
	std::vector<uint8_t> ogg = oggcorpus::Encode(c.spec);
	kaSoundSample sample;
	sample.format.wFormatTag = WAVE_FORMAT_TAG_OGG;
	sample.format.nChannels = uint16_t(c.spec.channels);
	sample.format.nSamplesPerSec = uint32_t(c.spec.rate);
	sample.nonCacheData = ogg.data();
	sample.numBytes = int(ogg.size());
	// The stream is opened once outside the timing just to learn its length. The decoder reports
	// frames, while numSamples counts every channel: 100,000 stereo frames become 200,000 samples.
	void *info = audio_transfer_new(AUDIO_TYPE_OGG);
	audio_transfer_set_buffer_ptr(info, AUDIO_TYPE_OGG, ogg.data(), ogg.size());
	uint64_t fileFrames = 0;
	audio_transfer_start(info, AUDIO_TYPE_OGG);
	audio_transfer_info(info, AUDIO_TYPE_OGG, nullptr, nullptr, &fileFrames);
	audio_transfer_free(info, AUDIO_TYPE_OGG);
	sample.numSamples = int(fileFrames) * c.spec.channels;
	const int length = sample.LengthInOutputSamples();
	// Offsets, request and length all count samples over all channels, so 4096 stereo frames are a
	// request of 8192.
	const int request = kRequestFrames * c.spec.channels;
	std::vector<float> out(static_cast<size_t>(request));
	kaSampleDecoder::Init();
	for (auto _ : state) {
		kaSampleDecoder *decoder = kaSampleDecoder::Alloc();
		// The last request keeps its full size even when less remains: with a length of 20,000 the
		// offsets are 0, 8192 and 16,384. Only length is reported as work done.
		for (int offset = 0; offset < length; offset += request) {
			decoder->Decode(&sample, offset, request, out.data());
			benchmark::ClobberMemory();
		}
		kaSampleDecoder::Free(decoder);
	}
	kaSampleDecoder::Shutdown();
	// The vector owns the bytes; the sample must let go of them before both are destroyed.
	sample.nonCacheData = nullptr;
	Frames(state, length / c.spec.channels);
}

// libvorbisfile's float frames, converted by soxr when the rates differ.
void PeerDecode(benchmark::State &state, DecodeCase c) {
	const std::vector<uint8_t> &ogg = oggcorpus::Encode(c.spec);
	const int channels = c.spec.channels;
	std::vector<float> interleaved(size_t(kRequestFrames) * size_t(channels));
	// Room for four times a request, as a conversion up makes more frames than it takes: 4096
	// frames from 22050 to 48000 Hz give about 8917.
	std::vector<float> converted(interleaved.size() * 4 + 256);
	int64_t made = 0;
	for (auto _ : state) {
		// A new reader at position 0 makes each pass decode the whole stream again.
		Memory m{&ogg, 0};
		ov_callbacks cb = {MemRead, MemSeek, nullptr, MemTell};
		OggVorbis_File vf;
		ov_open_callbacks(&m, &vf, nullptr, 0, cb);
		soxr_t soxr = nullptr;
		// Equal rates leave soxr null, and the loop below then counts the decoded frames directly.
		if (c.spec.rate != c.outputRate) {
			soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
			soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
			soxr_error_t error;
			soxr = soxr_create(c.spec.rate, c.outputRate, unsigned(channels), &error, &io, &q, nullptr);
		}
		made = 0;
		float **pcm;
		int section;
		long frames;
		while ((frames = ov_read_float(&vf, &pcm, kRequestFrames, &section)) > 0) {
			for (long i = 0; i < frames; i++) {
				// vorbisfile gives one array per channel with full scale at 1.0; soxr is set up
				// for interleaved input, and the factor brings the values to the 16-bit range.
				for (int ch = 0; ch < channels; ch++) interleaved[size_t(i * channels + ch)] = pcm[ch][i] * 32768.0f;
			}
			if (soxr) {
				size_t used = 0, out = 0;
				soxr_process(soxr, interleaved.data(), size_t(frames), &used, converted.data(),
					converted.size() / size_t(channels), &out);
				made += int64_t(out);
			} else {
				made += frames;
			}
			benchmark::ClobberMemory();
		}
		soxr_delete(soxr);
		ov_clear(&vf);
	}
	Frames(state, made);
}

// ---------------------------------------------------------------- load-time conversion

struct ConvertCase {
	int channels;
	int fileRate;
	int outputRate;
};

std::vector<int16_t> Pcm(const ConvertCase &c) {
	return oggcorpus::Signal(oggcorpus::Spec{c.channels, c.fileRate, 0, 4.0});
}

void OursConvert(benchmark::State &state, ConvertCase c) {
	Start();
	snd_SetSampleRate(c.outputRate);
	const std::vector<int16_t> pcm = Pcm(c);
	const int frames = int(pcm.size()) / c.channels;
	int outFrames = 0;
	for (auto _ : state) {
		// Built anew each pass, so that nothing a conversion changes in it carries over to the
		// next.
		rsMemPull_t pull = {pcm.data(), 0, frames, c.channels};
		int16_t *block = ResampleStreamToOutput(RsMemPull, &pull, frames, c.channels, c.fileRate, &outFrames);
		benchmark::DoNotOptimize(block);
		// The block belongs to the caller, so freeing it is part of the timed work.
		soundCacheAllocator.Free(reinterpret_cast<byte *>(block));
	}
	Frames(state, outFrames);
}

// soxr HQ, or at precision bits (above 0) in place of HQ's: the depth of the
// filter's stop band (the resampler benchmark's vs_soxr_same_depth).
void PeerConvert(benchmark::State &state, ConvertCase c, double precision) {
	const std::vector<int16_t> pcm = Pcm(c);
	const size_t frames = pcm.size() / size_t(c.channels);
	// The expected output plus 64 spare frames: 1000 frames from 22050 to 48000 Hz get room for
	// 2240. Working in double keeps the fraction of the ratio.
	std::vector<int16_t> out(size_t(double(frames) * c.outputRate / c.fileRate + 64) * size_t(c.channels));
	size_t made = 0;
	for (auto _ : state) {
		soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
		soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
		if (precision > 0) {
			q.precision = precision;
		}
		size_t used = 0;
		// A one-shot call sets up and drops its resampler each pass, so that cost is timed too.
		soxr_oneshot(c.fileRate, c.outputRate, unsigned(c.channels), pcm.data(), frames, &used, out.data(),
			out.size() / size_t(c.channels), &made, &io, &q, nullptr);
		benchmark::ClobberMemory();
	}
	Frames(state, int64_t(made));
}

int Register() {
	// One case without conversion, one up and one down.
	const DecodeCase decodes[] = {
		{{2, 44100, 3, 6.0}, 44100},
		{{2, 22050, 3, 6.0}, 48000},
		{{1, 44100, 3, 6.0}, 32000},
	};
	for (const DecodeCase &c : decodes) {
		// Both sides share this part of the name, such as 2ch_22050_to_48000, so that results can
		// be paired.
		const std::string n = std::to_string(c.spec.channels) + "ch_" + std::to_string(c.spec.rate) + "_to_" +
			std::to_string(c.outputRate);
		benchmark::RegisterBenchmark(("ours/sound/decode/" + n).c_str(), OursDecode, c)->Unit(benchmark::kMillisecond);
		benchmark::RegisterBenchmark(("peer/sound/decode/" + n).c_str(), PeerDecode, c)->Unit(benchmark::kMillisecond);
	}
	const ConvertCase converts[] = {{1, 22050, 48000}, {2, 11025, 44100}, {2, 44100, 32000}, {1, 48000, 44100}};
	for (const ConvertCase &c : converts) {
		const std::string n = std::to_string(c.channels) + "ch_" + std::to_string(c.fileRate) + "_to_" +
			std::to_string(c.outputRate);
		benchmark::RegisterBenchmark(("ours/sound/convert/" + n).c_str(), OursConvert, c)->Unit(benchmark::kMillisecond);
		benchmark::RegisterBenchmark(("peer/sound/convert/" + n).c_str(), PeerConvert, c, 0.0)
			->Unit(benchmark::kMillisecond);
		// Our side is the same run as above, registered again so that the peer's 15-bit case has a
		// partner of the same name.
		benchmark::RegisterBenchmark(("ours/sound/convert/" + n + "_same_depth").c_str(), OursConvert, c)
			->Unit(benchmark::kMillisecond);
		benchmark::RegisterBenchmark(("peer/sound/convert/" + n + "_same_depth").c_str(), PeerConvert, c, 15.0)
			->Unit(benchmark::kMillisecond);
	}
	return 0;
}

// Initializing this constant registers the cases before main runs; its value is not used.
const int registered = Register();

}  // namespace
