// WAV decoding throughput in MB/s of file data, per codec, through the
// sound-file front as the sample cache reads it.
#include <formats/audio_transfer.h>

#include <benchmark/benchmark.h>

#include <random>

#include "platform/formats/WavImage.h"

namespace {

using namespace wavimage;

// Fills a file with seeded noise, the same on each run, then patches the fields where arbitrary
// bytes wouldn't be valid for the codec.
std::vector<uint8_t> Make(uint32_t tag, uint32_t ch, uint32_t align, uint32_t bits, size_t bytes,
	const std::vector<uint8_t> &extra = {})
{
	std::mt19937 rng(9);
	// Keeps whole blocks only: 4194304 bytes at an align of 6 become 4194300.
	std::vector<uint8_t> data(bytes - bytes % align);
	for (auto &b : data)
		b = uint8_t(rng());
	// In IMA ADPCM the third byte of each channel's 4-byte block header is a step index, which
	// must be 0 to 88.
	if (tag == 0x11)
		for (size_t i = 0; i < data.size(); i += align)
			for (uint32_t c = 0; c < ch; c++)
				data[i + 4 * c + 2] %= 89;
	// An MS ADPCM block opens with one predictor index per channel, kept here to 0 to 6.
	if (tag == 2)
		for (size_t i = 0; i < data.size(); i += align)
			for (uint32_t c = 0; c < ch; c++)
				data[i + c] %= 7;
	// Random bits could form NaNs or huge values, so samples are drawn from -1 to 1 in steps of
	// 0.0001.
	if (tag == 3)
		for (size_t i = 0; i + 4 <= data.size(); i += 4)
		{
			float f = float(int(rng() % 20001) - 10000) / 10000.0f;
			std::memcpy(&data[i], &f, 4);
		}
	return File(Fmt(tag, ch, 44100, align, bits, extra), data);
}

// Takes the file by value, so the bytes behind the handle's pointer last until the handle is freed
// at the end.
void Decode(benchmark::State &state, std::vector<uint8_t> file, bool f32)
{
	void *h = audio_transfer_new(1);
	audio_transfer_set_buffer_ptr(h, 1, file.data(), file.size());
	audio_transfer_start(h, 1);
	unsigned ch = 0;
	uint64_t len = 0;
	audio_transfer_info(h, 1, &ch, nullptr, &len);
	// Length is in frames, so both buffers hold length times channels and one read takes the whole
	// file.
	std::vector<int16_t> s(size_t(len) * ch);
	std::vector<float> f(size_t(len) * ch);
	for (auto _ : state)
	{
		size_t n;
		// Without going back to the start, later iterations would have nothing left to decode.
		audio_transfer_seek(h, 1, 0);
		if (f32)
			audio_transfer_read_f32(h, 1, f.data(), size_t(len), &n);
		else
			audio_transfer_read_s16(h, 1, s.data(), size_t(len), &n);
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
	audio_transfer_free(h, 1);
}

const std::vector<uint8_t> ms_extra = {32, 0, 0, 0, 7, 0, 0, 1, 0, 0, 0, 2, 0, 0xFF, 0, 0, 0, 0, 0xC0, 0, 0x40, 0,
	0xF0, 0, 0, 0, 0xCC, 1, 0x30, 0xFF, 0x88, 1, 0x18, 0xFF};

const size_t kBytes = 4 << 20;

// Each case makes its file when it runs: made at registration, the seven
// 4 MiB files cost every start of the benchmark program about half a second.
int Register()
{
	struct Case { const char *name; uint32_t tag, ch, align, bits; std::vector<uint8_t> extra; bool f32; };
	const Case cases[] = {
		{"ours/wav/pcm16_s16", 1, 2, 4, 16, {}, false},
		{"ours/wav/pcm16_f32", 1, 2, 4, 16, {}, true},
		{"ours/wav/pcm24_s16", 1, 2, 6, 24, {}, false},
		{"ours/wav/float_s16", 3, 2, 8, 32, {}, false},
		{"ours/wav/ulaw_s16", 7, 1, 1, 8, {}, false},
		{"ours/wav/ima_stereo_s16", 0x11, 2, 2048, 4, {2, 0, 0, 0}, false},
		{"ours/wav/ms_stereo_s16", 2, 2, 2048, 4, ms_extra, false},
	};
	for (const Case &c : cases)
		benchmark::RegisterBenchmark(c.name, [c](benchmark::State &state) {
			// Make runs before Decode is entered, so it stays outside the timed loop.
			Decode(state, Make(c.tag, c.ch, c.align, c.bits, kBytes, c.extra), c.f32);
		})->Unit(benchmark::kMillisecond);
	return 0;
}

const int registered = Register();

} // namespace
