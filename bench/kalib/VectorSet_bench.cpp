// kaVectorSet welding 100,000 points that are 20,000 positions in a 1024-unit
// box, each met five times with a jitter of at most 0.004 (epsilon 0.01), in
// random order. The yardstick welds the same points through a
// std::unordered_map of positions quantised to the epsilon (which may split
// near points across a quantisation step; it is the usual quick substitute).
// Reports the inserts per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "kalib/containers/VectorSet.h"

namespace {

constexpr int kPositions = 20000;
constexpr int kRepeats = 5;
constexpr float kEpsilon = 0.01f;

const std::vector<kaVec3> &ThePoints() {
	static const std::vector<kaVec3> points = [] {
		std::mt19937 rng(21);
		std::uniform_real_distribution<float> where(-512.0f, 512.0f), jitter(-0.004f, 0.004f);
		std::vector<kaVec3> out;
		for (int i = 0; i < kPositions; i++) {
			const kaVec3 p(where(rng), where(rng), where(rng));
			for (int k = 0; k < kRepeats; k++) {
				out.push_back(kaVec3(p.x + jitter(rng), p.y + jitter(rng), p.z + jitter(rng)));
			}
		}
		std::shuffle(out.begin(), out.end(), rng);
		return out;
	}();
	return points;
}

void Report(benchmark::State &state, int welded) {
	state.counters["inserts"] = benchmark::Counter(double(ThePoints().size()),
		benchmark::Counter::kIsIterationInvariantRate);
	state.counters["kept"] = welded;
}

void OursNearDuplicates(benchmark::State &state) {
	const std::vector<kaVec3> &points = ThePoints();
	kaVectorSet<kaVec3, 3> set;
	for (auto _ : state) {
		set.Init(kaVec3(-512, -512, -512), kaVec3(512, 512, 512), 32, int(points.size()));
		for (const kaVec3 &p : points) {
			benchmark::DoNotOptimize(set.FindVector(p, kEpsilon));
		}
	}
	Report(state, set.Num());
}

void PeerNearDuplicates(benchmark::State &state) {
	const std::vector<kaVec3> &points = ThePoints();
	std::vector<kaVec3> kept;
	std::unordered_map<uint64_t, int> map;
	auto quantise = [](float f) { return uint64_t(int64_t(std::lround(f / kEpsilon)) & 0x1FFFFF); };
	for (auto _ : state) {
		map.clear();
		map.reserve(points.size());
		kept.clear();
		kept.reserve(points.size());
		for (const kaVec3 &p : points) {
			const uint64_t key = quantise(p.x) | quantise(p.y) << 21 | quantise(p.z) << 42;
			const auto it = map.emplace(key, int(kept.size()));
			if (it.second) {
				kept.push_back(p);
			}
			benchmark::DoNotOptimize(it.first->second);
		}
	}
	Report(state, int(kept.size()));
}

BENCHMARK(OursNearDuplicates)->Name("ours/vectorset/near-duplicates");
BENCHMARK(PeerNearDuplicates)->Name("peer/vectorset/near-duplicates");

}  // namespace
