// The geometry paths every clip-world trace runs, timed per item on fixed random
// data (seeded): the sweep bounds of a rotation, a winding split by a plane, and
// the set-up of a trace model. None of them allocates (the allocation test in
// tests/kalib/geometry counts it).
//   bounds/point-rotation, bounds/bounds-rotation: 1024 turns of under 180 degrees
//     about random axes, each on a fresh rotation so the matrix is built as in a trace
//   winding/fixed-split, winding/clip-in-place: 1024 convex polygons of 4 to 16
//     points, each cut by a plane through it, on fixed windings (the copy included)
//   trace-model/<shape>: the set-up of a fresh model from one of 1024 bounds, as
//     the clip models and articulated figures make them; box-resize keeps one box
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "kalib/bv/Bounds.h"
#include "kalib/geometry/TraceModel.h"
#include "kalib/geometry/Winding.h"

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

struct SplitCase {
	kaFixedWinding winding;
	kaPlane plane;
};

const std::vector<SplitCase> &SplitCases() {
	static const std::vector<SplitCase> cases = [] {
		std::mt19937 random(12);
		std::uniform_real_distribution<float> unit(-1, 1), radius(16, 512), turn(0, kaMath::TWO_PI);
		std::uniform_int_distribution<int> count(4, 16);
		std::vector<SplitCase> out(kCases);
		for (SplitCase &c : out) {
			kaVec3 normal(unit(random), unit(random), unit(random));
			normal.Normalize();
			kaVec3 left, up;
			normal.OrthogonalBasis(left, up);
			const kaVec3 center = kaVec3(unit(random), unit(random), unit(random)) * 4096.0f;
			const float r = radius(random);
			const int n = count(random);
			// a regular polygon turned by a random start angle
			const float start = turn(random);
			for (int i = 0; i < n; i++) {
				const float a = start - kaMath::TWO_PI * i / n;
				c.winding.AddPoint(center + left * (r * cosf(a)) + up * (r * sinf(a)));
			}
			kaVec3 cut(unit(random), unit(random), unit(random));
			cut.Normalize();
			c.plane = kaPlane(cut, cut * center + unit(random) * r * 0.5f);
		}
		return out;
	}();
	return cases;
}

void OursFixedSplit(benchmark::State &state) {
	const std::vector<SplitCase> &cases = SplitCases();
	for (auto _ : state) {
		for (const SplitCase &c : cases) {
			kaFixedWinding front = c.winding, back;
			benchmark::DoNotOptimize(front.Split(&back, c.plane, 0.1f));
		}
	}
	state.SetItemsProcessed(state.iterations() * kCases);
}

void OursClipInPlace(benchmark::State &state) {
	const std::vector<SplitCase> &cases = SplitCases();
	for (auto _ : state) {
		for (const SplitCase &c : cases) {
			kaFixedWinding front = c.winding;
			benchmark::DoNotOptimize(front.ClipInPlace(c.plane, 0.1f, false));
		}
	}
	state.SetItemsProcessed(state.iterations() * kCases);
}

const std::vector<kaBounds> &ModelBounds() {
	static const std::vector<kaBounds> cases = [] {
		std::mt19937 random(13);
		std::uniform_real_distribution<float> size(4, 64);
		std::vector<kaBounds> out(kCases);
		for (kaBounds &b : out) {
			const kaVec3 half(size(random), size(random), size(random));
			b = kaBounds(-half, half);
		}
		return out;
	}();
	return cases;
}

template <class Setup>
void OursTraceModel(benchmark::State &state, Setup setup) {
	const std::vector<kaBounds> &cases = ModelBounds();
	for (auto _ : state) {
		for (const kaBounds &b : cases) {
			kaTraceModel trm;
			setup(trm, b);
			benchmark::DoNotOptimize(trm);
		}
	}
	state.SetItemsProcessed(state.iterations() * kCases);
}

void OursBoxResize(benchmark::State &state) {
	const std::vector<kaBounds> &cases = ModelBounds();
	kaTraceModel trm;
	trm.SetupBox(cases[0]);
	for (auto _ : state) {
		for (const kaBounds &b : cases) {
			trm.SetupBox(b);
			benchmark::DoNotOptimize(trm);
		}
	}
	state.SetItemsProcessed(state.iterations() * kCases);
}

}  // namespace

BENCHMARK_CAPTURE(OursTraceModel, box, [](kaTraceModel &t, const kaBounds &b) { t.SetupBox(b); })
	->Name("ours/trace-model/box");
BENCHMARK(OursBoxResize)->Name("ours/trace-model/box-resize");
BENCHMARK_CAPTURE(OursTraceModel, cylinder, [](kaTraceModel &t, const kaBounds &b) { t.SetupCylinder(b, 8); })
	->Name("ours/trace-model/cylinder-8");
BENCHMARK_CAPTURE(OursTraceModel, dodecahedron, [](kaTraceModel &t, const kaBounds &b) { t.SetupDodecahedron(b); })
	->Name("ours/trace-model/dodecahedron");
BENCHMARK_CAPTURE(OursTraceModel, polygon, [](kaTraceModel &t, const kaBounds &b) {
	kaVec3 points[8];
	b.ToPoints(points);
	t.SetupPolygon(points, 4);
})->Name("ours/trace-model/polygon-4");
BENCHMARK(OursFixedSplit)->Name("ours/winding/fixed-split");
BENCHMARK(OursClipInPlace)->Name("ours/winding/clip-in-place");
BENCHMARK(OursPointRotation)->Name("ours/bounds/point-rotation");
BENCHMARK(OursBoundsRotation)->Name("ours/bounds/bounds-rotation");
