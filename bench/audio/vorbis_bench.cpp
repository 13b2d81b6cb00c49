// Vorbis decoding in times real time, ours beside libvorbis, on files oggenc
// makes at start-up from the test corpus's signals.
#include <formats/rvorbis.h>
#include <vorbis/vorbisfile.h>

#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "platform/formats/vorbis/OggCorpus.h"
#include "platform/formats/vorbis/yardstick/MemoryFile.h"

namespace {

const oggcorpus::Spec kSpecs[] = {{2, 44100, 3, 6.0}, {2, 48000, 8, 4.0}, {1, 22050, 1, 6.0}};

// Gives names such as 2ch_44100_q3. The strings stay in a static map, whose entries don't move, so
// the returned pointer remains valid after the call.
const char *Name(const oggcorpus::Spec &s)
{
	static std::map<std::string, std::string> names;
	std::string &n = names[s.Name()];
	n = std::to_string(s.channels) + "ch_" + std::to_string(s.rate) + "_q" + std::to_string(s.quality);
	return n.c_str();
}

void SetRate(benchmark::State &state, const oggcorpus::Spec &spec)
{
	// The library multiplies the value by the iteration count and divides by the time: a 6-second
	// stream decoded in 10 ms shows 600.
	state.counters["x_realtime"] = benchmark::Counter(spec.seconds, benchmark::Counter::kIsIterationInvariantRate);
}

// Encoding happens before the loop, while opening, decoding to the end and closing are timed, as
// in the other decoders here.
void OursFloat(benchmark::State &state, oggcorpus::Spec spec)
{
	const std::vector<uint8_t> &ogg = oggcorpus::Encode(spec);
	std::vector<float> buf(4096 * size_t(spec.channels));
	for (auto _ : state)
	{
		rvorbis *v = rvorbis_open_memory(ogg.data(), int(ogg.size()), nullptr, nullptr);
		// The size passed is the whole buffer's count of floats, 4096 per channel, and a result of
		// 0 or less ends the stream.
		while (rvorbis_get_samples_float_interleaved(v, spec.channels, buf.data(), int(buf.size())) > 0)
			benchmark::ClobberMemory();
		rvorbis_close(v);
	}
	SetRate(state, spec);
}

void OursS16(benchmark::State &state, oggcorpus::Spec spec)
{
	const std::vector<uint8_t> &ogg = oggcorpus::Encode(spec);
	std::vector<int16_t> buf(4096 * size_t(spec.channels));
	for (auto _ : state)
	{
		rvorbis *v = rvorbis_open_memory(ogg.data(), int(ogg.size()), nullptr, nullptr);
		while (rvorbis_get_samples_s16_interleaved(v, spec.channels, buf.data(), int(buf.size())) > 0)
			benchmark::ClobberMemory();
		rvorbis_close(v);
	}
	SetRate(state, spec);
}

void OursPushS16(benchmark::State &state, oggcorpus::Spec spec)
{
	const std::vector<uint8_t> &ogg = oggcorpus::Encode(spec);
	std::vector<int16_t> buf(4096 * size_t(spec.channels));
	for (auto _ : state)
	{
		rvorbis_stream_t *s = rvorbis_stream_new();
		size_t pos = 0;
		int r;
		// Each pass offers the rest of the file and moves on by what was used. The output room is
		// 4096 frames, not samples, and the same buffer is refilled. A nonzero result ends the
		// loop.
		do
		{
			size_t used = 0, made = 0;
			rvorbis_stream_set_in(s, ogg.data() + pos, ogg.size() - pos);
			rvorbis_stream_set_out_s16(s, buf.data(), 4096);
			r = rvorbis_stream_process(s, &used, &made);
			pos += used;
			benchmark::ClobberMemory();
		} while (r == 0);
		rvorbis_stream_free(s);
	}
	SetRate(state, spec);
}

void PeerFloat(benchmark::State &state, oggcorpus::Spec spec)
{
	const std::vector<uint8_t> &ogg = oggcorpus::Encode(spec);
	for (auto _ : state)
	{
		// Made anew each iteration so reading starts at byte 0. The null close callback leaves the
		// bytes alone when ov_clear runs, since the vector owns them.
		Memory m{&ogg, 0};
		ov_callbacks cb = {MemRead, MemSeek, nullptr, MemTell};
		OggVorbis_File vf;
		ov_open_callbacks(&m, &vf, nullptr, 0, cb);
		float **pcm;
		int section;
		// libvorbis points pcm at its own per-channel buffers, so no output buffer is needed and
		// nothing is interleaved, unlike in OursFloat.
		while (ov_read_float(&vf, &pcm, 4096, &section) > 0)
			benchmark::ClobberMemory();
		ov_clear(&vf);
	}
	SetRate(state, spec);
}

void PeerS16(benchmark::State &state, oggcorpus::Spec spec)
{
	const std::vector<uint8_t> &ogg = oggcorpus::Encode(spec);
	// Counted in bytes: 8192 per channel hold the same 4096 16-bit samples as our side.
	std::vector<char> buf(8192 * size_t(spec.channels));
	for (auto _ : state)
	{
		Memory m{&ogg, 0};
		ov_callbacks cb = {MemRead, MemSeek, nullptr, MemTell};
		OggVorbis_File vf;
		ov_open_callbacks(&m, &vf, nullptr, 0, cb);
		int section;
		// The 0, 2, 1 ask for little-endian, two-byte, signed samples.
		while (ov_read(&vf, buf.data(), int(buf.size()), 0, 2, 1, &section) > 0)
			benchmark::ClobberMemory();
		ov_clear(&vf);
	}
	SetRate(state, spec);
}

int Register()
{
	for (const oggcorpus::Spec &s : kSpecs)
	{
		std::string n = Name(s);
		benchmark::RegisterBenchmark(("ours/vorbis/float/" + n).c_str(), OursFloat, s)->Unit(benchmark::kMillisecond);
		benchmark::RegisterBenchmark(("peer/vorbis/float/" + n).c_str(), PeerFloat, s)->Unit(benchmark::kMillisecond);
		benchmark::RegisterBenchmark(("ours/vorbis/s16/" + n).c_str(), OursS16, s)->Unit(benchmark::kMillisecond);
		benchmark::RegisterBenchmark(("peer/vorbis/s16/" + n).c_str(), PeerS16, s)->Unit(benchmark::kMillisecond);
		benchmark::RegisterBenchmark(("ours/vorbis/push_s16/" + n).c_str(), OursPushS16, s)->Unit(benchmark::kMillisecond);
		// The pull decoder again: the push case is set against the same peer as s16.
		benchmark::RegisterBenchmark(("peer/vorbis/push_s16/" + n).c_str(), PeerS16, s)->Unit(benchmark::kMillisecond);
	}
	return 0;
}

const int registered = Register();

} // namespace
