// The generic vector kernels against plain scalar loops over the same data (seeded
// random values); the peer loops are compiled without the loop vectoriser, so the
// ratio shows what the vectorised forms gain.
//   dot/<n>: Dot of two float arrays of n, FLOP/s (a multiply and an add each)
//   muladd/<n>: MulAdd of two arrays into a third (single precision), FLOP/s
//   muladd-constant/<n>: MulAdd with a constant (double precision), FLOP/s
//   matvec/<n>: MatX_MultiplyVecX of an n x n matrix, FLOP/s
//   skin/4-weights/<n>: TransformVerts of n vertices with 4 weights each on 64 joints,
//     time per vertex
//   tangents/grid: DeriveTangents of a 64 x 64 vertex grid, time per vertex
//   planes/grid: DeriveTriPlanes of the same grid, time per triangle
//   mix/two-stereo, mix/six-mono: one mix of 4096 frames, frames per second (items)
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "kalib/geometry/DrawVert.h"
#include "kalib/geometry/JointTransform.h"
#include "kalib/math/MatX.h"
#include "kalib/math/Plane.h"
#include "kalib/math/Simd.h"

#if defined(__GNUC__) && !defined(__clang__)
// GCC can switch off its loop vectoriser for a single function with this attribute. Clang defines
// __GNUC__ as well, hence the second test. Keeping the loops out of line stops them from being
// merged into the benchmark bodies and optimised with their known arguments.
#define KA_SCALAR_LOOP __attribute__((noinline, optimize("no-tree-vectorize")))
#else
// The optimize attribute belongs to GCC, so on this branch the macro only prevents inlining.
#define KA_SCALAR_LOOP __attribute__((noinline))
#endif

namespace {

// The comma expression runs both initialisers, left to right, during static initialisation and so
// before any benchmark starts. The kernels are reached through SIMDProcessor, and the plain loops
// call kaMath::InvSqrtFast. The variable's value is not used; it only gives the calls a place to
// run.
const bool ready = (kaMath::Init(), kaSIMD::Init(), true);

// Values lie in -1 .. 1 and depend only on n and the seed. Each ours/peer pair passes the same
// seeds and therefore works on identical data.
std::vector<float> RandomFloats(int n, unsigned seed) {
	std::mt19937 rng(seed);
	std::uniform_real_distribution<float> value(-1.0f, 1.0f);
	std::vector<float> v(static_cast<size_t>(n));
	for (float &f : v) {
		f = value(rng);
	}
	return v;
}

// ---------------------------------------------------------------------------
// The plain loops

KA_SCALAR_LOOP float ScalarDot(const float *a, const float *b, int n) {
	float sum = 0.0f;
	for (int i = 0; i < n; i++) {
		// Each addition needs the sum before it, so the loop is bound by the latency of one add
		// after another.
		sum += a[i] * b[i];
	}
	return sum;
}

KA_SCALAR_LOOP void ScalarMulAdd(float *d, const float *a, const float *b, int n) {
	for (int i = 0; i < n; i++) {
		d[i] += a[i] * b[i];
	}
}

KA_SCALAR_LOOP void ScalarMulAddConstant(float *d, float c, const float *b, int n) {
	for (int i = 0; i < n; i++) {
		// The product of two floats is exact in a double (24 + 24 significant bits fit in 53), so
		// precision is lost only in the double addition and in the final rounding to float.
		d[i] = float(double(d[i]) + double(c) * double(b[i]));
	}
}

KA_SCALAR_LOOP void ScalarMatVec(float *d, const float *m, const float *v, int rows, int columns) {
	for (int r = 0; r < rows; r++) {
		float sum = 0.0f;
		for (int c = 0; c < columns; c++) {
			// The matrix is stored row by row: with 16 columns, row 2, column 3 is element 2 * 16
			// + 3 = 35.
			sum += m[r * columns + c] * v[c];
		}
		d[r] = sum;
	}
}

// The index array holds two ints per weight: the byte offset of the joint matrix, and a flag that
// is nonzero on a vertex's last weight. Weights of one vertex are consecutive, and j runs on
// across vertices, so no per-vertex count is needed.
KA_SCALAR_LOOP void ScalarSkin(kaDrawVert *verts, int numVerts, const kaJointMat *joints, const kaVec4 *weights, const int *index) {
	int j = 0;
	for (int v = 0; v < numVerts; v++) {
		kaVec3 p(0.0f, 0.0f, 0.0f);
		bool last;
		// The body runs before the flag is tested, so each vertex must have at least one weight.
		// If the last flag were missing, the loop would go on into the next vertex's weights.
		do {
			// The stored offset is in bytes, so it is divided by the matrix size to index the
			// array. With 48-byte matrices, offset 240 means joint 5.
			const float *m = joints[index[j * 2] / int(sizeof(kaJointMat))].ToFloatPtr();
			const kaVec4 &w = weights[j];
			// The matrix is three rows of four, with the translation in the fourth column.
			// Multiplying that column by w.w means x, y and z are expected to be scaled by the
			// weight already. The random values in this benchmark need no such meaning, as only
			// the time matters.
			p.x += m[0] * w.x + m[1] * w.y + m[2] * w.z + m[3] * w.w;
			p.y += m[4] * w.x + m[5] * w.y + m[6] * w.z + m[7] * w.w;
			p.z += m[8] * w.x + m[9] * w.y + m[10] * w.z + m[11] * w.w;
			last = index[j * 2 + 1] != 0;
			j++;
		} while (!last);
		verts[v].xyz = p;
	}
}

// Indexes are taken three at a time, so numIndexes must be a multiple of 3 and planes must have
// room for numIndexes / 3 entries.
KA_SCALAR_LOOP void ScalarPlanes(kaPlane *planes, const kaDrawVert *verts, const int *indexes, int numIndexes) {
	for (int i = 0; i < numIndexes; i += 3) {
		const kaVec3 &a = verts[indexes[i]].xyz, &b = verts[indexes[i + 1]].xyz, &c = verts[indexes[i + 2]].xyz;
		// The order of the cross product decides which side the normal faces. For corners (0,0,0),
		// (1,0,0), (0,1,0) it is (0,1,0) x (1,0,0) = (0,0,-1).
		kaVec3 n = (c - a).Cross(b - a);
		n *= kaMath::InvSqrtFast(n * n);
		// The fourth value is chosen so that n * p + d is zero for points on the plane. With n =
		// (0,0,-1) and a at height 5, n * a is -5 and d is 5.
		planes[i / 3] = kaPlane(n.x, n.y, n.z, -(n * a));
	}
}

KA_SCALAR_LOOP void ScalarTangents(kaPlane *planes, kaDrawVert *verts, int numVerts, const int *indexes, int numIndexes) {
	// Marks the vertices already written in this call. The first triangle to touch a vertex
	// assigns its vectors and later ones add to them, so results left over from the previous pass
	// never leak in. The allocation is part of the measured time.
	std::vector<bool> used(static_cast<size_t>(numVerts), false);
	for (int i = 0; i < numIndexes; i += 3) {
		kaDrawVert *corner[3] = { &verts[indexes[i]], &verts[indexes[i + 1]], &verts[indexes[i + 2]] };
		const kaVec3 d0 = corner[1]->xyz - corner[0]->xyz, d1 = corner[2]->xyz - corner[0]->xyz;
		const kaVec2 s0 = corner[1]->st - corner[0]->st, s1 = corner[2]->st - corner[0]->st;
		// Same facing as in ScalarPlanes, since d1 is the edge to the third corner and d0 the edge
		// to the second.
		kaVec3 n = d1.Cross(d0);
		n *= kaMath::InvSqrtFast(n * n);
		planes[i / 3] = kaPlane(n.x, n.y, n.z, -(n * corner[0]->xyz));
		// Twice the signed area of the triangle in texture space; it is negative where the texture
		// is mirrored. A grid cell's first triangle has s0 = (1/64, 0) and s1 = (0, 1/64), giving
		// 1/4096.
		const float area = s0.x * s1.y - s0.y * s1.x;
		kaVec3 t0 = d0 * s1.y - d1 * s0.y, t1 = d1 * s0.x - d0 * s1.x;
		// The exact tangents would be divided by the area. As they are normalised anyway, only its
		// sign matters, and applying that sign keeps them pointing along increasing s and t on
		// mirrored triangles.
		const float sign = area < 0.0f ? -1.0f : 1.0f;
		t0 *= sign * kaMath::InvSqrtFast(t0 * t0);
		t1 *= sign * kaMath::InvSqrtFast(t1 * t1);
		for (int k = 0; k < 3; k++) {
			const size_t v = static_cast<size_t>(indexes[i + k]);
			// A vertex shared by several triangles collects the sum of their unit vectors. The
			// sums are not normalised here.
			if (used[v]) {
				corner[k]->normal += n;
				corner[k]->tangents[0] += t0;
				corner[k]->tangents[1] += t1;
			} else {
				corner[k]->normal = n;
				corner[k]->tangents[0] = t0;
				corner[k]->tangents[1] = t1;
				used[v] = true;
			}
		}
	}
}

// S is the number of output channels, interleaved in mix. The sample callback maps a frame and a
// channel to an input value, so one loop serves both stereo and mono sources.
template <int S, class Sample>
KA_SCALAR_LOOP void ScalarMix(float *mix, const float *lastV, const float *currentV, Sample sample) {
	float v[S], inc[S];
	for (int k = 0; k < S; k++) {
		v[k] = lastV[k];
		// Volume moves linearly from lastV to currentV over the buffer. Frame 0 uses lastV exactly
		// and the last frame is one step short of currentV. With 4096 frames, going from 0.25 to
		// 0.75 adds 0.5 / 4096, about 0.000122, per frame.
		inc[k] = (currentV[k] - lastV[k]) * (1.0f / MIXBUFFER_SAMPLES);
	}
	for (int j = 0; j < MIXBUFFER_SAMPLES; j++) {
		for (int k = 0; k < S; k++) {
			// Adds to what is in the buffer instead of replacing it, so that several sounds can
			// share one mix.
			mix[j * S + k] += sample(j, k) * v[k];
			v[k] += inc[k];
		}
	}
}

// ---------------------------------------------------------------------------
// Array kernels

// Floating-point operations per second, shown as FLOP=<n>G/s.
void SetFlops(benchmark::State &state, double perIteration) {
	// The rate flag divides the total by the elapsed time. A dot product of 4096 elements counts
	// as 8192 operations per pass.
	state.counters["FLOP"] = benchmark::Counter(double(state.iterations()) * perIteration, benchmark::Counter::kIsRate);
}

// The time per item (vertex, triangle), shown as <unit>=<n>ns, and items per second.
void SetItems(benchmark::State &state, const char *unit, size_t perIteration) {
	const double items = double(state.iterations()) * double(perIteration);
	// Inverting the rate turns items per second into seconds per item: 8192000 vertices in 0.08192
	// s show as 10 ns.
	state.counters[unit] = benchmark::Counter(items, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
	state.SetItemsProcessed(int64_t(items));
}

void OursDot(benchmark::State &state) {
	const int n = int(state.range(0));
	const std::vector<float> a = RandomFloats(n, 1), b = RandomFloats(n, 2);
	for (auto _ : state) {
		float dot;
		SIMDProcessor->Dot(dot, a.data(), b.data(), n);
		// The result is otherwise unused, so this keeps the compiler from treating the work as
		// dead.
		benchmark::DoNotOptimize(dot);
	}
	SetFlops(state, 2.0 * n);
}

void PeerDot(benchmark::State &state) {
	const int n = int(state.range(0));
	const std::vector<float> a = RandomFloats(n, 1), b = RandomFloats(n, 2);
	for (auto _ : state) {
		benchmark::DoNotOptimize(ScalarDot(a.data(), b.data(), n));
	}
	SetFlops(state, 2.0 * n);
}

void OursMulAdd(benchmark::State &state) {
	const int n = int(state.range(0));
	const std::vector<float> a = RandomFloats(n, 1), b = RandomFloats(n, 2);
	// d is never reset, so the products pile up from pass to pass. Each product is at most 1 in
	// magnitude, so the values grow slowly and stay far from overflow.
	std::vector<float> d = RandomFloats(n, 3);
	for (auto _ : state) {
		SIMDProcessor->MulAdd(d.data(), a.data(), b.data(), n);
		benchmark::ClobberMemory();
	}
	SetFlops(state, 2.0 * n);
}

void PeerMulAdd(benchmark::State &state) {
	const int n = int(state.range(0));
	const std::vector<float> a = RandomFloats(n, 1), b = RandomFloats(n, 2);
	std::vector<float> d = RandomFloats(n, 3);
	for (auto _ : state) {
		ScalarMulAdd(d.data(), a.data(), b.data(), n);
		benchmark::ClobberMemory();
	}
	SetFlops(state, 2.0 * n);
}

void OursMulAddConstant(benchmark::State &state) {
	const int n = int(state.range(0));
	const std::vector<float> b = RandomFloats(n, 2);
	std::vector<float> d = RandomFloats(n, 3);
	for (auto _ : state) {
		// With so small a constant, d hardly drifts: a million passes move an element by about 1
		// at most.
		SIMDProcessor->MulAdd(d.data(), 1e-6f, b.data(), n);
		benchmark::ClobberMemory();
	}
	SetFlops(state, 2.0 * n);
}

void PeerMulAddConstant(benchmark::State &state) {
	const int n = int(state.range(0));
	const std::vector<float> b = RandomFloats(n, 2);
	std::vector<float> d = RandomFloats(n, 3);
	for (auto _ : state) {
		ScalarMulAddConstant(d.data(), 1e-6f, b.data(), n);
		benchmark::ClobberMemory();
	}
	SetFlops(state, 2.0 * n);
}

void OursMatVec(benchmark::State &state) {
	const int n = int(state.range(0));
	const std::vector<float> m = RandomFloats(n * n, 4), v = RandomFloats(n, 5);
	kaMatX mat(n, n);
	kaVecX vec(n), dst(n);
	// One block copy fills the matrix, which relies on its storage being n * n consecutive floats
	// with no gap between rows.
	memcpy(mat.ToFloatPtr(), m.data(), sizeof(float) * m.size());
	memcpy(vec.ToFloatPtr(), v.data(), sizeof(float) * v.size());
	for (auto _ : state) {
		SIMDProcessor->MatX_MultiplyVecX(dst, mat, vec);
		benchmark::ClobberMemory();
	}
	// Each of the n * n elements costs a multiply and an add, so n = 100 makes 20000 operations
	// per pass.
	SetFlops(state, 2.0 * n * n);
}

void PeerMatVec(benchmark::State &state) {
	const int n = int(state.range(0));
	const std::vector<float> m = RandomFloats(n * n, 4), v = RandomFloats(n, 5);
	std::vector<float> d(static_cast<size_t>(n));
	for (auto _ : state) {
		ScalarMatVec(d.data(), m.data(), v.data(), n, n);
		benchmark::ClobberMemory();
	}
	SetFlops(state, 2.0 * n * n);
}

// ---------------------------------------------------------------------------
// Skinning and surface derivation

struct SkinData {
	std::vector<kaDrawVert> verts;
	std::vector<kaJointMat> joints;
	std::vector<kaVec4> weights;
	// Two entries per weight, joint byte offset and then last-weight flag, so index is twice as
	// long as weights.
	std::vector<int> index;
};

// numVerts vertices of 4 weights each on random joints of 64.
SkinData Skin(int numVerts) {
	const int numJoints = 64;
	SkinData s;
	s.verts.resize(size_t(numVerts));
	// Twelve floats fill one joint matrix. Each vertex gets 16, four per weight, of which the
	// fourth goes unused because the weight itself is fixed below.
	const std::vector<float> j = RandomFloats(numJoints * 12, 6), w = RandomFloats(numVerts * 16, 7);
	s.joints.resize(numJoints);
	for (int i = 0; i < numJoints; i++) {
		memcpy(s.joints[size_t(i)].ToFloatPtr(), &j[size_t(i) * 12], 48);
	}
	std::mt19937 rng(8);
	for (int v = 0; v < numVerts; v++) {
		for (int k = 0; k < 4; k++) {
			const float *f = &w[size_t(v * 16 + k * 4)];
			// Four weights of 0.25 add up to 1 for each vertex.
			s.weights.emplace_back(f[0], f[1], f[2], 0.25f);
			s.index.push_back(int(rng() % numJoints) * int(sizeof(kaJointMat)));
			// The comparison is stored as 1 for the fourth weight and 0 for the others, which ends
			// the vertex there.
			s.index.push_back(k == 3);
		}
	}
	return s;
}

void OursSkin(benchmark::State &state) {
	SkinData s = Skin(int(state.range(0)));
	for (auto _ : state) {
		// The kernel is also told the total number of weights, 4096 for 1024 vertices, whereas
		// ScalarSkin finds its way by the flags alone.
		SIMDProcessor->TransformVerts(s.verts.data(), int(s.verts.size()), s.joints.data(), s.weights.data(), s.index.data(),
			int(s.weights.size()));
		benchmark::ClobberMemory();
	}
	SetItems(state, "per-vertex", s.verts.size());
}

void PeerSkin(benchmark::State &state) {
	SkinData s = Skin(int(state.range(0)));
	for (auto _ : state) {
		ScalarSkin(s.verts.data(), int(s.verts.size()), s.joints.data(), s.weights.data(), s.index.data());
		benchmark::ClobberMemory();
	}
	SetItems(state, "per-vertex", s.verts.size());
}

struct GridData {
	std::vector<kaDrawVert> verts;
	std::vector<int> indexes;
};

// A 64 x 64 grid of vertices with a rippled height and texture coordinates.
const GridData &Grid() {
	// Built on first use and then shared by the tangent and plane benchmarks, so it has to stay
	// unchanged.
	static const GridData data = [] {
		const int side = 64;
		GridData g;
		g.verts.resize(side * side);
		const std::vector<float> h = RandomFloats(side * side, 9);
		for (int y = 0; y < side; y++) {
			for (int x = 0; x < side; x++) {
				kaDrawVert &v = g.verts[size_t(y * side + x)];
				v = kaDrawVert();
				v.xyz.Set(float(x), float(y), h[size_t(y * side + x)]);
				v.st.Set(float(x) / side, float(y) / side);
			}
		}
		// The last row and column start no cell, leaving 63 x 63 cells of two triangles: 7938
		// triangles and 23814 indexes.
		for (int y = 0; y + 1 < side; y++) {
			for (int x = 0; x + 1 < side; x++) {
				const int i = y * side + x;
				// The cell at i = 0 gives triangles (0, 1, 64) and (1, 65, 64). Both wind the same
				// way, so their normals face the same side.
				g.indexes.insert(g.indexes.end(), { i, i + 1, i + side, i + 1, i + side + 1, i + side });
			}
		}
		return g;
	}();
	return data;
}

void OursTangents(benchmark::State &state) {
	// Copied because deriving tangents writes normals and tangents into the vertices, and the
	// shared grid must not change.
	GridData g = Grid();
	std::vector<kaPlane> planes(g.indexes.size() / 3);
	for (auto _ : state) {
		SIMDProcessor->DeriveTangents(planes.data(), g.verts.data(), int(g.verts.size()), g.indexes.data(), int(g.indexes.size()));
		benchmark::ClobberMemory();
	}
	SetItems(state, "per-vertex", g.verts.size());
}

void PeerTangents(benchmark::State &state) {
	GridData g = Grid();
	std::vector<kaPlane> planes(g.indexes.size() / 3);
	for (auto _ : state) {
		ScalarTangents(planes.data(), g.verts.data(), int(g.verts.size()), g.indexes.data(), int(g.indexes.size()));
		benchmark::ClobberMemory();
	}
	SetItems(state, "per-vertex", g.verts.size());
}

void OursPlanes(benchmark::State &state) {
	// A reference is enough here, since the vertices are only read and the results go to planes.
	const GridData &g = Grid();
	std::vector<kaPlane> planes(g.indexes.size() / 3);
	for (auto _ : state) {
		SIMDProcessor->DeriveTriPlanes(planes.data(), g.verts.data(), int(g.verts.size()), g.indexes.data(), int(g.indexes.size()));
		benchmark::ClobberMemory();
	}
	SetItems(state, "per-triangle", planes.size());
}

void PeerPlanes(benchmark::State &state) {
	const GridData &g = Grid();
	std::vector<kaPlane> planes(g.indexes.size() / 3);
	for (auto _ : state) {
		ScalarPlanes(planes.data(), g.verts.data(), g.indexes.data(), int(g.indexes.size()));
		benchmark::ClobberMemory();
	}
	SetItems(state, "per-triangle", planes.size());
}

// ---------------------------------------------------------------------------
// Mixing

void OursMixTwoStereo(benchmark::State &state) {
	const std::vector<float> samples = RandomFloats(MIXBUFFER_SAMPLES * 2, 10);
	std::vector<float> mix(MIXBUFFER_SAMPLES * 2, 0.0f);
	// One channel fades up and the other down, so both volume steps are nonzero and differ in
	// sign.
	const float lastV[2] = { 0.25f, 1.0f }, currentV[2] = { 0.75f, 0.5f };
	for (auto _ : state) {
		// mix is not cleared between passes. Samples and volumes are at most 1 in magnitude, so an
		// element changes by no more than about 1 per pass.
		SIMDProcessor->MixSoundTwoSpeakerStereo(mix.data(), samples.data(), MIXBUFFER_SAMPLES, lastV, currentV);
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * MIXBUFFER_SAMPLES);
}

void PeerMixTwoStereo(benchmark::State &state) {
	const std::vector<float> samples = RandomFloats(MIXBUFFER_SAMPLES * 2, 10);
	std::vector<float> mix(MIXBUFFER_SAMPLES * 2, 0.0f);
	const float lastV[2] = { 0.25f, 1.0f }, currentV[2] = { 0.75f, 0.5f };
	const float *s = samples.data();
	for (auto _ : state) {
		// Stereo input is interleaved, so frame j, channel k is sample j * 2 + k.
		ScalarMix<2>(mix.data(), lastV, currentV, [s](int j, int k) { return s[j * 2 + k]; });
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * MIXBUFFER_SAMPLES);
}

void OursMixSixMono(benchmark::State &state) {
	const std::vector<float> samples = RandomFloats(MIXBUFFER_SAMPLES, 11);
	std::vector<float> mix(MIXBUFFER_SAMPLES * 6, 0.0f);
	// The six channels cover rising, falling and constant volume (0.5 to 0.5), as well as fades
	// from and to silence.
	const float lastV[6] = { 0.25f, 1.0f, 0.5f, 0.0f, 0.125f, 0.75f }, currentV[6] = { 0.75f, 0.5f, 0.5f, 1.0f, 0.0f, 0.25f };
	for (auto _ : state) {
		SIMDProcessor->MixSoundSixSpeakerMono(mix.data(), samples.data(), MIXBUFFER_SAMPLES, lastV, currentV);
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * MIXBUFFER_SAMPLES);
}

void PeerMixSixMono(benchmark::State &state) {
	const std::vector<float> samples = RandomFloats(MIXBUFFER_SAMPLES, 11);
	std::vector<float> mix(MIXBUFFER_SAMPLES * 6, 0.0f);
	const float lastV[6] = { 0.25f, 1.0f, 0.5f, 0.0f, 0.125f, 0.75f }, currentV[6] = { 0.75f, 0.5f, 0.5f, 1.0f, 0.0f, 0.25f };
	const float *s = samples.data();
	for (auto _ : state) {
		// The channel argument is ignored: one mono sample feeds all six outputs, each at its own
		// volume.
		ScalarMix<6>(mix.data(), lastV, currentV, [s](int j, int) { return s[j]; });
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * MIXBUFFER_SAMPLES);
}

}  // namespace

// The short length shows call and setup overhead, the long one the speed of the inner loop. At
// 4096 floats each array takes 16 KB.
BENCHMARK(OursDot)->Name("ours/dot")->Arg(64)->Arg(4096);
BENCHMARK(PeerDot)->Name("peer/dot")->Arg(64)->Arg(4096);
BENCHMARK(OursMulAdd)->Name("ours/muladd")->Arg(4096);
BENCHMARK(PeerMulAdd)->Name("peer/muladd")->Arg(4096);
BENCHMARK(OursMulAddConstant)->Name("ours/muladd-constant")->Arg(4096);
BENCHMARK(PeerMulAddConstant)->Name("peer/muladd-constant")->Arg(4096);
BENCHMARK(OursMatVec)->Name("ours/matvec")->Arg(16)->Arg(100);
BENCHMARK(PeerMatVec)->Name("peer/matvec")->Arg(16)->Arg(100);
BENCHMARK(OursSkin)->Name("ours/skin/4-weights")->Arg(1024)->Arg(8192);
BENCHMARK(PeerSkin)->Name("peer/skin/4-weights")->Arg(1024)->Arg(8192);
BENCHMARK(OursTangents)->Name("ours/tangents/grid");
BENCHMARK(PeerTangents)->Name("peer/tangents/grid");
BENCHMARK(OursPlanes)->Name("ours/planes/grid");
BENCHMARK(PeerPlanes)->Name("peer/planes/grid");
BENCHMARK(OursMixTwoStereo)->Name("ours/mix/two-stereo");
BENCHMARK(PeerMixTwoStereo)->Name("peer/mix/two-stereo");
BENCHMARK(OursMixSixMono)->Name("ours/mix/six-mono");
BENCHMARK(PeerMixSixMono)->Name("peer/mix/six-mono");
