// Resampler output frames per second for 44100->48000 and 22050->44100,
// ours (float quality 4, 16-bit quality 3) beside libsamplerate SINC_MEDIUM,
// soxr HQ (and soxr at the depth of our filter's stop band) and speexdsp
// quality 3 (float and 16-bit), with each one's SNR on a
// 1 kHz tone and its rejection of a tone above the output Nyquist frequency
// as counters; and the one-channel forms of ours (float) and speexdsp.
#include <audio/audio_resampler.h>

#include <benchmark/benchmark.h>
#include <samplerate.h>
#include <soxr.h>
#include <speex/speex_resampler.h>

#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include "platform/audio/resampler/ToneMeasure.h"

namespace {

// Counted in frames. The converters size their scratch buffers for at most this many input frames,
// so a caller that pushes longer blocks must enlarge those buffers too.
const size_t kBlock = 1024;

// soxr's precision whose stop band, measured here as ours is, is about as
// deep as ours (-120 against -117.5 dB at 22.05 to 44.1 kHz, -116 against
// -112 dB at 44.1 to 48 kHz; HQ's is about 23 dB deeper): the
// vs_soxr_same_depth pairs.
const double kSoxrSameDepthBits = 15.0;

// A converter: pushes one block, appends the frames it made.
using Converter = std::function<void(const float *in, size_t frames, std::vector<float> &out)>;
using Factory = std::function<Converter(double in_rate, double out_rate, std::function<void()> &cleanup)>;

// Makes the resampler state once and returns a closure that feeds it, so filter history carries
// over from block to block. The closure doesn't own the state: the caller runs cleanup once, after
// the last block, and must not call the converter again.
Converter Ours(double in_rate, double out_rate, std::function<void()> &cleanup)
{
	double ratio = out_rate / in_rate;
	void *re = sinc_resampler.init(nullptr, ratio, 4, 0);
	// Room for one block's output with 16 frames to spare, two floats a frame: at 44100 to 48000,
	// 2 * (1024 * 1.0884 + 16) gives 2261 floats. It is held by shared_ptr because std::function
	// needs a copyable closure, and the copies then share one buffer.
	auto buf = std::make_shared<std::vector<float>>(size_t(2 * (kBlock * ratio + 16)));
	cleanup = [re] { sinc_resampler.free(re); };
	return [re, ratio, buf](const float *in, size_t frames, std::vector<float> &out) {
		// The output count goes in as 0 and is read back after the call. The data is interleaved
		// stereo, hence the factor of 2 when appending.
		resampler_block_t b = {in, buf->data(), uint32_t(frames), 0, ratio};
		sinc_resampler.process(re, &b);
		out.insert(out.end(), buf->begin(), buf->begin() + long(2 * b.output_frames));
	};
}

Converter OursS16(double in_rate, double out_rate, std::function<void()> &cleanup)
{
	double ratio = out_rate / in_rate;
	void *re = sinc_resampler_int16_init(ratio, 3);
	auto in16 = std::make_shared<std::vector<int16_t>>(2 * kBlock);
	auto out16 = std::make_shared<std::vector<int16_t>>(size_t(2 * (kBlock * ratio + 16)));
	cleanup = [re] { sinc_resampler_int16_free(re); };
	return [re, ratio, in16, out16](const float *in, size_t frames, std::vector<float> &out) {
		// Full scale of 1.0 maps to 32767, so input must stay within -1 to 1 to fit 16 bits. The
		// test tones peak at 0.5, which rounds to 16384. The conversions to and from float are
		// part of the timed work.
		for (size_t i = 0; i < 2 * frames; i++)
			(*in16)[i] = int16_t(std::lround(in[i] * 32767));
		resampler_block_t b = {in16->data(), out16->data(), uint32_t(frames), 0, ratio};
		sinc_resampler_int16_process(re, &b);
		// Divides by the same 32767 used on the way in, so levels and SNR can be compared with
		// those of the float converters.
		for (size_t i = 0; i < 2 * b.output_frames; i++)
			out.push_back((*out16)[i] / 32767.0f);
	};
}

Converter Samplerate(double in_rate, double out_rate, std::function<void()> &cleanup)
{
	int err = 0;
	SRC_STATE *st = src_new(SRC_SINC_MEDIUM_QUALITY, 2, &err);
	double ratio = out_rate / in_rate;
	auto buf = std::make_shared<std::vector<float>>(size_t(2 * (kBlock * ratio + 64)));
	cleanup = [st] { src_delete(st); };
	return [st, ratio, buf](const float *in, size_t frames, std::vector<float> &out) {
		SRC_DATA d;
		// Zeroing also leaves end_of_input at 0, which tells libsamplerate that more blocks will
		// follow, so it keeps its filter history and doesn't flush the tail.
		std::memset(&d, 0, sizeof(d));
		d.data_in = in;
		d.input_frames = long(frames);
		d.data_out = buf->data();
		d.output_frames = long(buf->size() / 2);
		d.src_ratio = ratio;
		// One call may take just part of the input, so the loop moves on by the frames used and
		// appends what each pass made before the buffer is overwritten.
		while (d.input_frames > 0)
		{
			src_process(st, &d);
			out.insert(out.end(), buf->begin(), buf->begin() + 2 * d.output_frames_gen);
			d.data_in += 2 * d.input_frames_used;
			d.input_frames -= d.input_frames_used;
			// A pass that neither takes nor makes anything would repeat for ever.
			if (!d.input_frames_used && !d.output_frames_gen)
				break;
		}
	};
}

// soxr HQ; a precision above 0 (in bits) replaces HQ's, which sets the
// depth of its filter's stop band.
Converter Soxr(double in_rate, double out_rate, std::function<void()> &cleanup, soxr_datatype_t type,
	double precision = 0)
{
	soxr_error_t err;
	// The same type describes input and output. soxr_process takes untyped pointers, so the branch
	// in the closure must agree with this type: SOXR_INT16_I goes through the 16-bit buffers, and
	// anything else is handled as interleaved float.
	soxr_io_spec_t io = soxr_io_spec(type, type);
	soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
	if (precision > 0)
		q.precision = precision;
	soxr_t s = soxr_create(in_rate, out_rate, 2, &err, &io, &q, nullptr);
	double ratio = out_rate / in_rate;
	auto buf = std::make_shared<std::vector<float>>(size_t(2 * (kBlock * ratio + 64)));
	auto in16 = std::make_shared<std::vector<int16_t>>(2 * kBlock);
	auto out16 = std::make_shared<std::vector<int16_t>>(buf->size());
	cleanup = [s] { soxr_delete(s); };
	return [s, buf, in16, out16, type](const float *in, size_t frames, std::vector<float> &out) {
		size_t idone = 0, odone = 0;
		if (type == SOXR_INT16_I)
		{
			for (size_t i = 0; i < 2 * frames; i++)
				(*in16)[i] = int16_t(std::lround(in[i] * 32767));
			// Capacity is given in frames, half the sample count. odone may be 0 for a block while
			// soxr fills its filter, and then nothing is appended.
			soxr_process(s, in16->data(), frames, &idone, out16->data(), out16->size() / 2, &odone);
			for (size_t i = 0; i < 2 * odone; i++)
				out.push_back((*out16)[i] / 32767.0f);
		}
		else
		{
			soxr_process(s, in, frames, &idone, buf->data(), buf->size() / 2, &odone);
			out.insert(out.end(), buf->begin(), buf->begin() + long(2 * odone));
		}
	};
}

Converter Speex(double in_rate, double out_rate, std::function<void()> &cleanup, bool s16)
{
	int err = 0;
	SpeexResamplerState *st = speex_resampler_init(2, spx_uint32_t(in_rate), spx_uint32_t(out_rate), 3, &err);
	// Drops the leading zeros that the filter's delay would otherwise put at the start of the
	// output.
	speex_resampler_skip_zeros(st);
	double ratio = out_rate / in_rate;
	auto buf = std::make_shared<std::vector<float>>(size_t(2 * (kBlock * ratio + 64)));
	auto in16 = std::make_shared<std::vector<int16_t>>(2 * kBlock);
	auto out16 = std::make_shared<std::vector<int16_t>>(buf->size());
	cleanup = [st] { speex_resampler_destroy(st); };
	return [st, buf, in16, out16, s16](const float *in, size_t frames, std::vector<float> &out) {
		// Both are in-out: they carry the frames offered and the room available into the call, and
		// the frames taken and made out of it. They must therefore be set afresh for each block.
		spx_uint32_t used = spx_uint32_t(frames), made = spx_uint32_t(buf->size() / 2);
		if (s16)
		{
			for (size_t i = 0; i < 2 * frames; i++)
				(*in16)[i] = int16_t(std::lround(in[i] * 32767));
			speex_resampler_process_interleaved_int(st, in16->data(), &used, out16->data(), &made);
			for (size_t i = 0; i < 2 * made; i++)
				out.push_back((*out16)[i] / 32767.0f);
		}
		else
		{
			speex_resampler_process_interleaved_float(st, in, &used, buf->data(), &made);
			out.insert(out.end(), buf->begin(), buf->begin() + long(2 * made));
		}
	};
}

// Tones of ch channels: stereo, or its left channel alone
std::vector<float> Tone(double freq, double rate, size_t frames, int ch, double amp = 0.5)
{
	std::vector<float> v = tone::Stereo(freq, rate, frames, amp);
	// Packs the left samples in place. Going forwards works because the read index 2 * i is never
	// behind the write index i. The resize below then cuts off the leftover half.
	if (ch == 1)
		for (size_t i = 0; i < frames; i++)
			v[i] = v[2 * i];
	v.resize(size_t(ch) * frames);
	return v;
}

// Frames of ch channels converted, as stereo frames for the tone measures
std::vector<float> Convert(const Factory &make, double in_rate, double out_rate, const std::vector<float> &in, int ch = 2)
{
	std::function<void()> cleanup;
	Converter c = make(in_rate, out_rate, cleanup);
	std::vector<float> out, pairs;
	// pos counts frames and the last block may be short: a second at 44100 is 43 blocks of 1024
	// frames and one of 68.
	for (size_t pos = 0; pos < in.size() / ch; pos += kBlock)
		c(in.data() + ch * pos, std::min(kBlock, in.size() / ch - pos), out);
	cleanup();
	if (ch == 2)
		return out;
	// The tone measures read stereo pairs, so each mono sample is written twice.
	for (float v : out)
		pairs.insert(pairs.end(), {v, v});
	return pairs;
}

// Quality is measured first, on converters of its own, so neither that work nor their state
// reaches the timed loop. The make function is therefore called two or three times per run.
void Measure(benchmark::State &state, const Factory &make, double in_rate, double out_rate, int ch = 2)
{
	// quality: a 1 kHz tone at this conversion, and a tone just above the
	// output Nyquist frequency of the reverse, downsampling conversion
	std::vector<float> tone1k = Convert(make, in_rate, out_rate, Tone(1000, in_rate, size_t(in_rate), ch), ch);
	// Measures from a quarter of the way in to an eighth before the end, leaving out the filter's
	// run-in and the cut at the end. For 48000 frames that is 12000 to 42000.
	size_t n = tone1k.size() / 2;
	state.counters["snr_db"] = tone::Snr(tone1k, 1000, out_rate, n / 4, n - n / 8);
	// 5% above half the lower rate when upsampling: 11576.25 Hz for 22050 to 44100, which the
	// 44100 side can carry and the 22050 side can't. For 44100 to 32000 no stopband_db counter is
	// reported.
	double high = in_rate / 2 * 1.05;
	if (out_rate > in_rate) // (the reverse of a downsampling conversion has no stop band to test)
	{
		std::vector<float> stop = Convert(make, out_rate, in_rate, Tone(high, out_rate, size_t(out_rate), ch), ch);
		size_t m = stop.size() / 2;
		// The level left after conversion less the level of the same tone before it, so a more
		// negative figure means deeper rejection.
		state.counters["stopband_db"] = tone::Level(stop, m / 4, m - m / 8) - tone::Level(tone::Stereo(high, out_rate, 1000, 0.5), 0, 1000);
	}

	std::vector<float> in = Tone(1000, in_rate, size_t(in_rate), ch);
	std::function<void()> cleanup;
	Converter c = make(in_rate, out_rate, cleanup);
	std::vector<float> out;
	// Twice the floats of one second of stereo output, so that appending doesn't reallocate inside
	// the timed loop. The clear in each pass keeps this capacity.
	out.reserve(size_t(4 * out_rate));
	size_t frames = 0;
	// One converter serves the whole loop, so set-up isn't timed and later passes start with the
	// filter already filled by the pass before.
	for (auto _ : state)
	{
		out.clear();
		for (size_t pos = 0; pos < in.size() / ch; pos += kBlock)
			c(in.data() + ch * pos, std::min(kBlock, in.size() / ch - pos), out);
		frames += out.size() / ch;
		benchmark::ClobberMemory();
	}
	cleanup();
	// Output frames over elapsed time. Dividing by the output rate gives times real time:
	// 48,000,000 at 48000 is 1000 times.
	state.counters["frames_per_s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

// One channel: our mono form against speexdsp quality 3 set to one channel,
// on the left channel of the same tones.
Converter OursMono(double in_rate, double out_rate, std::function<void()> &cleanup)
{
	double ratio = out_rate / in_rate;
	void *re = sinc_resampler.init(nullptr, ratio, 4, 0);
	auto buf = std::make_shared<std::vector<float>>(size_t(kBlock * ratio + 16));
	cleanup = [re] { sinc_resampler.free(re); };
	return [re, ratio, buf](const float *in, size_t frames, std::vector<float> &out) {
		resampler_block_t b = {in, buf->data(), uint32_t(frames), 0, ratio};
		// State is set up exactly as in Ours; the difference is this call, which reads and writes
		// one float a frame, so no count is doubled.
		resampler_sinc_process_mono(re, &b);
		out.insert(out.end(), buf->begin(), buf->begin() + long(b.output_frames));
	};
}

Converter SpeexMono(double in_rate, double out_rate, std::function<void()> &cleanup)
{
	int err = 0;
	SpeexResamplerState *st = speex_resampler_init(1, spx_uint32_t(in_rate), spx_uint32_t(out_rate), 3, &err);
	speex_resampler_skip_zeros(st);
	auto buf = std::make_shared<std::vector<float>>(size_t(kBlock * out_rate / in_rate + 64));
	cleanup = [st] { speex_resampler_destroy(st); };
	return [st, buf](const float *in, size_t frames, std::vector<float> &out) {
		spx_uint32_t used = spx_uint32_t(frames), made = spx_uint32_t(buf->size());
		// The state has one channel, index 0, and the plain float call counts samples of that
		// channel, so the whole buffer size is the room.
		speex_resampler_process_float(st, 0, in, &used, buf->data(), &made);
		out.insert(out.end(), buf->begin(), buf->begin() + long(made));
	};
}

int RegisterMono()
{
	struct Rates { const char *name; double in, out; };
	const Rates rates[] = {{"44100_48000", 44100, 48000}, {"22050_44100", 22050, 44100}, {"44100_32000", 44100, 32000}};
	const std::pair<const char *, Factory> sides[] = {{"ours", OursMono}, {"peer", SpeexMono}};
	for (const Rates &r : rates)
		for (const auto &side : sides)
		{
			// Copied so the lambda owns its factory: the benchmark runs after this function and
			// its local tables are gone.
			Factory f = side.second;
			benchmark::RegisterBenchmark((std::string(side.first) + "/resample_mono/" + r.name + "/vs_speexdsp_q3").c_str(),
				[f, r](benchmark::State &s) { Measure(s, f, r.in, r.out, 1); })
				->Unit(benchmark::kMillisecond);
		}
	return 0;
}

// Initialising this constant is what registers the cases, before the benchmark program's main runs
// them. The returned 0 has no other use.
const int registeredMono = RegisterMono();

int Register()
{
	struct Rates { const char *name; double in, out; };
	const Rates rates[] = {{"44100_48000", 44100, 48000}, {"22050_44100", 22050, 44100}};
	// These lambdas fix the extra arguments, so the peers fit the three-argument Factory.
	Factory soxr_f = [](double a, double b, std::function<void()> &c) { return Soxr(a, b, c, SOXR_FLOAT32_I); };
	Factory soxr_s = [](double a, double b, std::function<void()> &c) { return Soxr(a, b, c, SOXR_INT16_I); };
	Factory soxr_depth = [](double a, double b, std::function<void()> &c) {
		return Soxr(a, b, c, SOXR_FLOAT32_I, kSoxrSameDepthBits);
	};
	Factory speex_f = [](double a, double b, std::function<void()> &c) { return Speex(a, b, c, false); };
	Factory speex_s = [](double a, double b, std::function<void()> &c) { return Speex(a, b, c, true); };
	for (const Rates &r : rates)
	{
		std::string n = r.name;
		// Capturing by reference is fine here since reg is called only inside this loop pass. The
		// inner lambda outlives it and so copies f and r.
		auto reg = [&](const std::string &name, Factory f) {
			benchmark::RegisterBenchmark(name.c_str(), [f, r](benchmark::State &s) { Measure(s, f, r.in, r.out); })
				->Unit(benchmark::kMillisecond);
		};
		// Ours runs again under each peer's name so that every pair differs only in its ours/ or
		// peer/ prefix.
		reg("ours/resample/" + n + "/vs_samplerate_medium", Ours);
		reg("peer/resample/" + n + "/vs_samplerate_medium", Samplerate);
		reg("ours/resample/" + n + "/vs_soxr_hq", Ours);
		reg("peer/resample/" + n + "/vs_soxr_hq", soxr_f);
		reg("ours/resample/" + n + "/vs_soxr_same_depth", Ours);
		reg("peer/resample/" + n + "/vs_soxr_same_depth", soxr_depth);
		reg("ours/resample_s16/" + n + "/vs_soxr_hq", OursS16);
		reg("peer/resample_s16/" + n + "/vs_soxr_hq", soxr_s);
		reg("ours/resample/" + n + "/vs_speexdsp_q3", Ours);
		reg("peer/resample/" + n + "/vs_speexdsp_q3", speex_f);
		reg("ours/resample_s16/" + n + "/vs_speexdsp_q3", OursS16);
		reg("peer/resample_s16/" + n + "/vs_speexdsp_q3", speex_s);
	}
	return 0;
}

const int registered = Register();

} // namespace
