// kaDynamicBlockAlloc against malloc/free on the renderer's vertex arrays: a
// working set of 2048 live arrays of kaDrawVert in which every step frees one
// array and allocates another. The counts follow the mix of a level's
// surfaces: half are decals and sprites of 4 to 64 vertices, a third model
// surfaces of up to 1000, the rest larger world and model surfaces up to 20000
// (1.2 MB, past the allocator's 1 MB base blocks). Both sides touch the first
// vertex of every array. Reports the time per free-and-allocate pair.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "kalib/containers/BlockAlloc.h"
#include "kalib/geometry/DrawVert.h"

namespace {

constexpr int kLive = 2048;
constexpr int kSteps = 65536;

struct Step {
	int slot;
	int count;
};

int VertexCount(std::mt19937 &rng) {
	const unsigned r = rng() % 100;
	if (r < 50) {
		return int(4 + rng() % 61);
	}
	if (r < 85) {
		return int(65 + rng() % 936);
	}
	if (r < 98) {
		return int(1000 + rng() % 4001);
	}
	return int(5000 + rng() % 15001);
}

struct Mix {
	std::vector<int> initial;
	std::vector<Step> steps;
};

const Mix &TheMix() {
	static const Mix mix = [] {
		std::mt19937 rng(12);
		Mix m;
		for (int i = 0; i < kLive; i++) {
			m.initial.push_back(VertexCount(rng));
		}
		for (int i = 0; i < kSteps; i++) {
			m.steps.push_back(Step{ int(rng() % kLive), VertexCount(rng) });
		}
		return m;
	}();
	return mix;
}

void Report(benchmark::State &state) {
	state.counters["per_alloc_free"] = benchmark::Counter(double(kSteps),
		benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Runs the mix through alloc(count) and release(pointer).
template <class AllocFn, class FreeFn>
void RunMix(benchmark::State &state, AllocFn alloc, FreeFn release) {
	const Mix &mix = TheMix();
	std::vector<kaDrawVert *> live(kLive);
	for (int i = 0; i < kLive; i++) {
		live[i] = alloc(mix.initial[i]);
		live[i]->xyz.x = 1.0f;
	}
	for (auto _ : state) {
		for (const Step &s : mix.steps) {
			release(live[s.slot]);
			live[s.slot] = alloc(s.count);
			live[s.slot]->xyz.x = 1.0f;
		}
		benchmark::ClobberMemory();
	}
	for (kaDrawVert *v : live) {
		release(v);
	}
	Report(state);
}

void OursVertexMix(benchmark::State &state) {
	kaDynamicBlockAlloc<kaDrawVert, 1048576, 1024> allocator;
	allocator.Init();
	RunMix(state, [&](int n) { return allocator.Alloc(n); }, [&](kaDrawVert *v) { allocator.Free(v); });
	state.counters["base_blocks"] = allocator.GetNumBaseBlocks();
}

void PeerVertexMix(benchmark::State &state) {
	RunMix(state, [](int n) { return (kaDrawVert *)malloc(size_t(n) * sizeof(kaDrawVert)); },
		[](kaDrawVert *v) { free(v); });
}

BENCHMARK(OursVertexMix)->Name("ours/dynamicblockalloc/vertex-mix");
BENCHMARK(PeerVertexMix)->Name("peer/dynamicblockalloc/vertex-mix");

}  // namespace
