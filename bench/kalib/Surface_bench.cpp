// Splitting and clipping triangle surfaces: bumpy height-field grids of 5 x 5 and
// 65 x 65 vertices (32 and 8192 triangles), cut by a slanted plane through their
// middle. Reports the time per source triangle; the splits include building both
// pieces and their edge tables.
#include <benchmark/benchmark.h>

#include <cmath>

#include "kalib/geometry/Surface.h"

namespace {

// Vertices are stored row by row, so (i, j) sits at j * n + i; n of 5 gives 2 * 4 * 4 = 32
// triangles.
kaSurface MakeGrid(int n) {
	kaMath::Init();
	kaSurface s;
	for (int j = 0; j < n; j++) {
		for (int i = 0; i < n; i++) {
			kaDrawVert v;
			// Clears the vertex fields that are not set below, which would otherwise hold
			// indeterminate values.
			memset(&v, 0, sizeof(v));
			v.xyz.Set(float(i), float(j), 0.4f * sinf(float(i) * 0.9f) * cosf(float(j) * 0.7f));
			v.st.Set(float(i) / float(n), float(j) / float(n));
			s.verts.Append(v);
		}
	}
	for (int j = 0; j + 1 < n; j++) {
		for (int i = 0; i + 1 < n; i++) {
			const int v = j * n + i;
			// Both triangles share the diagonal v to v + n + 1 and wind the same way: with n = 5,
			// i = 1, j = 2 they are 11, 12, 17 and 11, 17, 16.
			const int tri[6] = { v, v + 1, v + n + 1, v, v + n + 1, v + n };
			for (int k : tri) {
				s.indexes.Append(k);
			}
		}
	}
	s.GenerateEdgeIndexes();
	return s;
}

kaPlane MiddlePlane(int n) {
	kaVec3 normal(1.0f, 0.35f, 0.2f);
	normal.Normalize();
	const kaVec3 middle(0.5f * float(n - 1), 0.5f * float(n - 1), 0.0f);
	// The dot product is the plane's distance from the origin only because the normal has unit
	// length by now.
	return kaPlane(normal, normal * middle);
}

void SetPerTriangle(benchmark::State &state, const kaSurface &s) {
	// Inverted rate, so seconds per triangle: 1000 iterations over 32 triangles in 1 ms report
	// 31.25 ns.
	state.counters["per_triangle"] = benchmark::Counter(double(s.indexes.Num() / 3),
		benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void SplitCase(benchmark::State &state) {
	const int n = int(state.range(0));
	const kaSurface grid = MakeGrid(n);
	const kaPlane plane = MiddlePlane(n);
	for (auto _ : state) {
		kaSurface *front, *back;
		benchmark::DoNotOptimize(grid.Split(plane, 0.01f, &front, &back));
		// The caller owns both pieces; freeing them is part of the measured time.
		delete front;
		delete back;
	}
	SetPerTriangle(state, grid);
}

void ClipCase(benchmark::State &state) {
	const int n = int(state.range(0));
	const kaSurface grid = MakeGrid(n);
	const kaPlane plane = MiddlePlane(n);
	for (auto _ : state) {
		// Clipping changes the surface, so each iteration starts from a fresh copy, whose cost is
		// timed too.
		kaSurface s = grid;
		benchmark::DoNotOptimize(s.ClipInPlace(plane, 0.01f, false));
	}
	SetPerTriangle(state, grid);
}

void EdgesCase(benchmark::State &state) {
	const int n = int(state.range(0));
	kaSurface grid = MakeGrid(n);
	for (auto _ : state) {
		grid.GenerateEdgeIndexes();
		benchmark::DoNotOptimize(grid.edges.Ptr());
	}
	SetPerTriangle(state, grid);
}

BENCHMARK(SplitCase)->Name("ours/surface/split")->Arg(5)->Arg(65);
BENCHMARK(ClipCase)->Name("ours/surface/clip")->Arg(5)->Arg(65);
BENCHMARK(EdgesCase)->Name("ours/surface/edges")->Arg(65);

}  // namespace
