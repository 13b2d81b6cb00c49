// Tessellating bezier patches: a 9 x 9 control grid (4 x 4 patches) of a wavy
// surface 512 units across with 64-unit bumps, sampled with 8 x 8 steps per patch
// and adaptively with an error limit of 1 unit and no length limit, both with
// normals. Reports the time per tessellated vertex (counts in vertices).
#include <benchmark/benchmark.h>

#include <cmath>

#include "kalib/geometry/Surface_Patch.h"

namespace {

kaSurface_Patch MakeWavyPatch() {
	kaMath::Init();
	kaSurface_Patch patch(9, 9);
	patch.SetSize(9, 9);
	for (int j = 0; j < 9; j++) {
		for (int i = 0; i < 9; i++) {
			kaDrawVert &v = patch.verts[j * 9 + i];
			memset(&v, 0, sizeof(v));
			v.xyz.Set(float(i) * 64.0f, float(j) * 64.0f, 64.0f * sinf(float(i) * 1.3f) * cosf(float(j) * 0.8f));
			v.st.Set(float(i) / 8.0f, float(j) / 8.0f);
		}
	}
	return patch;
}

template <class Tessellate>
void Run(benchmark::State &state, Tessellate tessellate) {
	const kaSurface_Patch control = MakeWavyPatch();
	int vertices = 0;
	for (auto _ : state) {
		kaSurface_Patch patch = control;
		tessellate(patch);
		vertices = patch.verts.Num();
		benchmark::DoNotOptimize(patch.indexes.Ptr());
	}
	state.counters["vertices"] = double(vertices);
	state.counters["per_vertex"] = benchmark::Counter(double(vertices),
		benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void ExplicitCase(benchmark::State &state) {
	Run(state, [](kaSurface_Patch &patch) { patch.SubdivideExplicit(8, 8, true, false); });
}

void AdaptiveCase(benchmark::State &state) {
	Run(state, [](kaSurface_Patch &patch) { patch.Subdivide(1.0f, 1.0f, -1.0f, true); });
}

BENCHMARK(ExplicitCase)->Name("ours/patch/explicit");
BENCHMARK(AdaptiveCase)->Name("ours/patch/adaptive");

}  // namespace
