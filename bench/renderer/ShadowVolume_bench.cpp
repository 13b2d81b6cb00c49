// Microseconds to build the shadow volume of a 10,000-triangle mesh for one
// point light, in each form the renderer builds: clipped to the light's six
// shadow frustums (static), extruded to infinity with shadow vertexes of its
// own (CPU turbo) or with indexes only (vertex program), and the GPU
// placeholder. The mesh is a bumpy sheet of 50 x 100 quads under the light,
// crossing the planes between its frustums, so that about half of it casts
// and its bumps make silhouettes. Each build starts from no cull data.
#include <benchmark/benchmark.h>

#if __has_include("support/ProcFixture.h")
#include <cmath>

#include "BenchWorld.h"
#include "renderer/frontend/Interaction.h"
#include "renderer/frontend/ShadowVolume.h"
#include "renderer/frontend/ViewRender.h"

namespace {

const int QUADS_X = 50, QUADS_Y = 100;

// The sheet at about z = -60, x and y from -90 to 90, seen from below.
srfTriangles_s *BumpySheet() {
	static srfTriangles_s *tri = nullptr;
	if (tri) {
		return tri;
	}
	const int columns = QUADS_X + 1, rows = QUADS_Y + 1;
	tri = R_AllocStaticTriSurf();
	R_AllocStaticTriSurfVerts(tri, columns * rows);
	R_AllocStaticTriSurfIndexes(tri, QUADS_X * QUADS_Y * 6);
	for (int j = 0; j < rows; j++) {
		for (int i = 0; i < columns; i++) {
			kaDrawVert &v = tri->verts[j * columns + i];
			v = kaDrawVert();
			const float x = -90.0f + 180.0f * i / QUADS_X, y = -90.0f + 180.0f * j / QUADS_Y;
			v.xyz.Set(x, y, -60.0f + 12.0f * sinf(x * 0.21f) * cosf(y * 0.17f));
			v.st.Set(float(i), float(j));
		}
	}
	int n = 0;
	for (int j = 0; j < QUADS_Y; j++) {
		for (int i = 0; i < QUADS_X; i++) {
			const int a = j * columns + i, b = a + 1, c = a + columns + 1, d = a + columns;
			// (c - a) x (b - a) points down: the visible side is the underside
			const int quad[6] = {a, b, c, a, c, d};
			for (int k : quad) tri->indexes[n++] = k;
		}
	}
	tri->numVerts = columns * rows;
	tri->numIndexes = n;
	R_CleanupTriangles(tri, false, true, false);
	return tri;
}

// The point light of one case in the program's world, which the case frees
// at its end: the world's other cases free every light when they load a map.
int AddLight(kaRenderWorldLocal *world) {
	renderLight_s rl{};
	rl.axis = mat3_identity;
	rl.pointLight = true;
	rl.lightRadius.Set(100, 100, 100);
	return world->AddLightDef(&rl);
}

enum form_t { CLIPPED, TURBO, VERTEX_PROGRAM, GPU };

void BuildShadowVolume(benchmark::State &state, form_t form) {
	kaRenderWorldLocal *world = tavro_bench::StartWorld();
	const int lightHandle = AddLight(world);
	kaRenderLightLocal *light = world->lightDefs[lightHandle];
	srfTriangles_s *tri = BumpySheet();
	kaRenderEntityLocal entity;
	R_AxisToModelMatrix(mat3_identity, vec3_origin, entity.modelMatrix);
	r_useTurboShadow.SetBool(form != CLIPPED);
	tr.vertexProgramsReady = form == VERTEX_PROGRAM || form == GPU;
	r_gpuShadowVolumes = form == GPU;
	const shadowGen_t mode = form == CLIPPED ? SG_STATIC : SG_DYNAMIC;
	int indexes = 0, verts = 0;
	for (auto _ : state) {
		srfCullInfo_t cullInfo = {};
		srfTriangles_s *shadow = R_CreateShadowVolume(&entity, tri, light, mode, cullInfo);
		state.PauseTiming();
		if (!shadow) {
			state.SkipWithError("no volume");
			break;
		}
		indexes = shadow->numIndexes;
		verts = shadow->numVerts;
		R_ReallyFreeStaticTriSurf(shadow);
		R_FreeInteractionCullInfo(cullInfo);
		state.ResumeTiming();
	}
	world->FreeLightDef(lightHandle);
	r_gpuShadowVolumes = false;
	tr.vertexProgramsReady = false;
	r_useTurboShadow.SetBool(true);
	state.counters["triangles"] = tri->numIndexes / 3;
	state.counters["indexes"] = indexes;
	state.counters["verts"] = verts;
}

}  // namespace

BENCHMARK_CAPTURE(BuildShadowVolume, clipped, CLIPPED)
	->Name("ours/renderer/shadow_volume_10000_tris/clipped")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BuildShadowVolume, turbo, TURBO)
	->Name("ours/renderer/shadow_volume_10000_tris/turbo")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BuildShadowVolume, vertex_program, VERTEX_PROGRAM)
	->Name("ours/renderer/shadow_volume_10000_tris/vertex_program")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BuildShadowVolume, gpu, GPU)
	->Name("ours/renderer/shadow_volume_10000_tris/gpu")->Unit(benchmark::kMicrosecond);
#endif
