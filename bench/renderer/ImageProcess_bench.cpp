// Mip-chain generation and resampling of RGBA images, in input Mpixel/s.
#include <benchmark/benchmark.h>

#include <vector>

#include "renderer/FrameData.h"
#include "renderer/material/ImageProcess.h"

namespace {

// Four bytes a texel from a fixed seed, so that every run works on the same pixels.
std::vector<unsigned char> Noise(int texels) {
	std::vector<unsigned char> b(size_t(texels) * 4);
	unsigned s = 12345;
	for (unsigned char &c : b) {
		s = s * 1103515245u + 12345u;
		c = (unsigned char)(s >> 16);
	}
	return b;
}

// A whole chain from side x side down to 1 x 1.
void MipChain(benchmark::State &state) {
	const int side = int(state.range(0));
	const std::vector<unsigned char> base = Noise(side * side);
	for (auto _ : state) {
		const unsigned char *level = base.data();
		int w = side, h = side;
		while (w > 1 || h > 1) {
			unsigned char *next = R_MipMap(level, w, h, false);
			// The base level belongs to the vector and must not be freed here; a later level is
			// freed only once the next has been made from it.
			if (level != base.data()) R_StaticFree(const_cast<unsigned char *>(level));
			level = next;
			// Halves down to 1 and stays there: a side of 256 takes 8 passes, one of 1024 takes
			// 10.
			w = w > 1 ? w / 2 : 1;
			h = h > 1 ? h / 2 : 1;
		}
		benchmark::DoNotOptimize(level[0]);
		// Frees the final 1 x 1 level. The side must be above 1, so that this is an allocated
		// level and not the vector's memory.
		R_StaticFree(const_cast<unsigned char *>(level));
	}
	// Counts the base level alone, 65,536 texels for a side of 256, though the time covers the
	// whole chain.
	state.counters["Mpixel/s"] =
		benchmark::Counter(double(side) * side * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

// A non-power-of-two image to the power of two below it.
void Resample(benchmark::State &state) {
	const int inW = int(state.range(0)), inH = int(state.range(1));
	const std::vector<unsigned char> in = Noise(inW * inH);
	for (auto _ : state) {
		int w = int(state.range(2)), h = int(state.range(3));
		unsigned char *out = R_ResampleTexture(in.data(), inW, inH, w, h);
		benchmark::DoNotOptimize(out[0]);
		R_StaticFree(out);
	}
	state.counters["Mpixel/s"] =
		benchmark::Counter(double(inW) * inH * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(MipChain)->Arg(256)->Arg(1024)->Name("image/mipchain");
// The arguments are the input width and height, then the width and height asked for.
BENCHMARK(Resample)->Args({300, 200, 256, 128})->Args({1000, 1000, 512, 512})->Name("image/resample");
