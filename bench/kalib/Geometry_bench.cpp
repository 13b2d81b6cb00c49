// The geometry paths every clip-world trace runs, timed per item on fixed random
// data (seeded): the sweep bounds of a rotation, a winding split by a plane, and
// the set-up of a trace model. None of them allocates (the allocation test in
// tests/kalib/geometry counts it).
//   bounds/point-rotation, bounds/bounds-rotation: 1024 turns of under 180 degrees
//     about random axes, each on a fresh rotation so the matrix is built as in a trace
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "kalib/bv/Bounds.h"

namespace {

const bool mathReady = (kaMath::Init(), true);

constexpr int kCases = 1024;

struct RotationCase {
	kaRotation rotation;
	kaBounds bounds;
	kaVec3 origin;
	kaMat3 axis;
};

const std::vector<RotationCase> &RotationCases() {
	static const std::vector<RotationCase> cases = [] {
		std::mt19937 random(11);
		std::uniform_real_distribution<float> coord(-200, 200), size(1, 40), angle(-179, 179);
		std::vector<RotationCase> out(kCases);
		for (RotationCase &c : out) {
			kaVec3 vec(coord(random), coord(random), coord(random));
			vec.Normalize();
			c.rotation = kaRotation(kaVec3(coord(random), coord(random), coord(random)), vec, angle(random));
			const kaVec3 half(size(random), size(random), size(random));
			c.bounds = kaBounds(-half, half);
			c.origin = kaVec3(coord(random), coord(random), coord(random));
			c.axis = kaRotation(vec3_origin, kaVec3(0, 0, 1), angle(random)).ToMat3();
		}
		return out;
	}();
	return cases;
}

void OursPointRotation(benchmark::State &state) {
	const std::vector<RotationCase> &cases = RotationCases();
	for (auto _ : state) {
		for (const RotationCase &c : cases) {
			const kaRotation fresh = c.rotation;
			kaBounds b;
			b.FromPointRotation(c.origin, fresh);
			benchmark::DoNotOptimize(b);
		}
	}
	state.SetItemsProcessed(state.iterations() * kCases);
}

void OursBoundsRotation(benchmark::State &state) {
	const std::vector<RotationCase> &cases = RotationCases();
	for (auto _ : state) {
		for (const RotationCase &c : cases) {
			const kaRotation fresh = c.rotation;
			kaBounds b;
			b.FromBoundsRotation(c.bounds, c.origin, c.axis, fresh);
			benchmark::DoNotOptimize(b);
		}
	}
	state.SetItemsProcessed(state.iterations() * kCases);
}

}  // namespace

BENCHMARK(OursPointRotation)->Name("ours/bounds/point-rotation");
BENCHMARK(OursBoundsRotation)->Name("ours/bounds/bounds-rotation");
