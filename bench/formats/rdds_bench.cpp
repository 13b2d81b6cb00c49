// BC1 and BC3 decode speed: a 1024 x 1024 DDS file of varied blocks decoded
// whole through the DDS decoder's sliced calls.
#include <formats/rdds.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kSide = 1024;

// The result is 128 header bytes, zero where nothing is put, then one block for each 4 x 4 pixels:
// 256 x 256 = 65536 blocks, which is 524288 bytes at 8 a block and 1048576 at 16.
std::vector<uint8_t> MakeDds(const char *fourcc, unsigned blockBytes) {
	std::vector<uint8_t> f(128, 0);
	// Values go in low byte first, whatever the byte order of the machine.
	auto put = [&](size_t at, uint32_t v) {
		for (int i = 0; i < 4; i++)
			f[at + i] = uint8_t(v >> (8 * i));
	};
	put(0, 0x20534444u);
	put(4, 124);
	put(12, kSide);
	put(16, kSide);
	put(80, 4);
	// The first character takes the lowest byte, so put lays "DXT1" down in reading order at bytes
	// 84 to 87.
	put(84, uint32_t(uint8_t(fourcc[0])) | uint32_t(uint8_t(fourcc[1])) << 8 |
		uint32_t(uint8_t(fourcc[2])) << 16 | uint32_t(uint8_t(fourcc[3])) << 24);
	std::mt19937 rng(1);
	for (size_t i = 0; i < size_t(kSide / 4) * (kSide / 4) * blockBytes; i++)
		f.push_back(uint8_t(rng()));
	return f;
}

void Decode(benchmark::State &state, const char *fourcc, unsigned blockBytes, int rgba) {
	std::vector<uint8_t> file = MakeDds(fourcc, blockBytes);
	rdds_state *st = rdds_alloc();
	for (auto _ : state) {
		rdds_set_buf_ptr(st, file.data());
		uint32_t *image = nullptr;
		unsigned w, h;
		// A return of 0 means the decode has more to do, so the same call is repeated until it
		// returns something else.
		while (rdds_process_image(st, &image, int(file.size()), &w, &h, rgba) == 0) {
		}
		benchmark::DoNotOptimize(image);
		// The image belongs to the caller after each decode and is freed inside the loop, so its
		// release is part of the time.
		std::free(image);
	}
	rdds_free(st);
	state.counters["Mpixel/s"] = benchmark::Counter(double(kSide) * kSide * state.iterations() / 1e6,
		benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(Decode, bc1, "DXT1", 8, 1)->Name("ours/dds/bc1_rgba");
BENCHMARK_CAPTURE(Decode, bc1, "DXT1", 8, 0)->Name("ours/dds/bc1_bgra");
BENCHMARK_CAPTURE(Decode, bc3, "DXT5", 16, 1)->Name("ours/dds/bc3_rgba");

}  // namespace
