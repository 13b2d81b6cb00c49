// TGA decode speed on a 1024 x 1024 picture against a plain copy of its pixels;
// 24bit_rgba_widened against a plain loop making the same 32-bit pixels. The
// 512 cases decode a 512 x 512 picture, whose file and rows stay in the cache
// where the larger one's go to memory on a busy machine: the converters' own
// speed rather than the memory's.
#include <formats/rtga.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int kSide = 1024;

struct Rows {
	explicit Rows(int side) : side(side), px(size_t(side) * side) {}
	int side;
	std::vector<uint32_t> px;
	image_row_sink Sink() {
		image_row_sink s = {};
		s.get_row = [](void *u, unsigned y) {
			Rows *rows = static_cast<Rows *>(u);
			return &rows->px[size_t(y) * rows->side];
		};
		s.user = this;
		return s;
	}
};

std::vector<uint8_t> MakeFile(int depth, int side) {
	std::vector<uint8_t> f = { 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(side & 255),
		uint8_t(side >> 8), uint8_t(side & 255), uint8_t(side >> 8), uint8_t(depth), 0x20 };
	for (size_t i = 0; i < size_t(side) * side * (depth / 8); i++)
		f.push_back(uint8_t(i * 31 + (i >> 10)));
	return f;
}

// One file and one set of rows a size and depth, which ours and the yardstick
// both use: at 1024 x 1024 (4 MB each) a fresh pair a run landed wherever the
// heap's state after the cases before put it, and that moved a run's time by
// up to twice, more than the two sides differ.
struct Picture {
	Picture(int depth, int side) : file(MakeFile(depth, side)), rows(side) {}
	std::vector<uint8_t> file;
	Rows rows;
};

Picture &Shared(int depth, int side = kSide) {
	static std::map<std::pair<int, int>, std::unique_ptr<Picture>> pictures;
	std::unique_ptr<Picture> &p = pictures[{depth, side}];
	if (!p)
		p = std::make_unique<Picture>(depth, side);
	return *p;
}

void Tga(benchmark::State &state, int depth, int rgba, int side = kSide) {
	Picture &picture = Shared(depth, side);
	const std::vector<uint8_t> &file = picture.file;
	Rows &rows = picture.rows;
	image_row_sink sink = rows.Sink();
	rtga_state *st = rtga_alloc();
	for (auto _ : state) {
		int w, h;
		rtga_decode_rows(st, file.data(), unsigned(file.size()), rgba, &sink, &w, &h);
		benchmark::DoNotOptimize(rows.px.data());
	}
	rtga_free(st);
	state.counters["Mpixel/s"] = benchmark::Counter(double(side) * side * state.iterations() / 1e6,
		benchmark::Counter::kIsRate);
}

void Copy(benchmark::State &state, int depth, int side = kSide) {
	Picture &picture = Shared(depth, side);
	const std::vector<uint8_t> &file = picture.file;
	Rows &rows = picture.rows;
	for (auto _ : state) {
		// the same bytes moved into the same rows, row by row as the sink takes them
		size_t rowBytes = size_t(side) * (depth / 8);
		for (int y = 0; y < side; y++)
			std::memcpy(reinterpret_cast<uint8_t *>(&rows.px[size_t(y) * side]),
				&file[18 + y * rowBytes], rowBytes);
		benchmark::DoNotOptimize(rows.px.data());
	}
	state.counters["Mpixel/s"] = benchmark::Counter(double(side) * side * state.iterations() / 1e6,
		benchmark::Counter::kIsRate);
}

// The 24-bit picture as ours makes it, by a plain loop: each pixel's blue,
// green and red widened to red, green, blue and an opaque alpha.
void Widen(benchmark::State &state) {
	Picture &picture = Shared(24);
	const std::vector<uint8_t> &file = picture.file;
	Rows &rows = picture.rows;
	for (auto _ : state) {
		for (int y = 0; y < kSide; y++) {
			const uint8_t *in = &file[18 + size_t(y) * kSide * 3];
			uint32_t *out = &rows.px[size_t(y) * kSide];
			for (int x = 0; x < kSide; x++, in += 3)
				out[x] = uint32_t(in[2]) | uint32_t(in[1]) << 8 | uint32_t(in[0]) << 16 | 0xFF000000u;
		}
		benchmark::DoNotOptimize(rows.px.data());
	}
	state.counters["Mpixel/s"] = benchmark::Counter(double(kSide) * kSide * state.iterations() / 1e6,
		benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(Tga, 32bit_bgra, 32, 0)->Name("ours/tga/32bit_bgra");
BENCHMARK_CAPTURE(Copy, 32bit_bgra, 32)->Name("peer/tga/32bit_bgra");
BENCHMARK_CAPTURE(Tga, 32bit_rgba, 32, 1)->Name("ours/tga/32bit_rgba");
BENCHMARK_CAPTURE(Copy, 32bit_rgba, 32)->Name("peer/tga/32bit_rgba");
BENCHMARK_CAPTURE(Tga, 24bit_rgba, 24, 1)->Name("ours/tga/24bit_rgba");
BENCHMARK_CAPTURE(Copy, 24bit_rgba, 24)->Name("peer/tga/24bit_rgba");
BENCHMARK_CAPTURE(Tga, 24bit_rgba, 24, 1)->Name("ours/tga/24bit_rgba_widened");
BENCHMARK(Widen)->Name("peer/tga/24bit_rgba_widened");
BENCHMARK_CAPTURE(Tga, 32bit_rgba_512, 32, 1, 512)->Name("ours/tga/32bit_rgba_512");
BENCHMARK_CAPTURE(Copy, 32bit_rgba_512, 32, 512)->Name("peer/tga/32bit_rgba_512");
BENCHMARK_CAPTURE(Tga, 24bit_rgba_512, 24, 1, 512)->Name("ours/tga/24bit_rgba_512");
BENCHMARK_CAPTURE(Copy, 24bit_rgba_512, 24, 512)->Name("peer/tga/24bit_rgba_512");

}  // namespace
