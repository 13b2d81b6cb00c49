// Microseconds to add one deformed surface to a view, without GL (the vertex
// cache keeps its blocks in client memory): 2,000 quads turned to face the
// eye as sprites, the same 8,000 vertexes moved along their normals, and a
// particle stage of 1,000 per 4,096 square units spawned over the quads by
// area (about 17,500 asked for, held to the 4,369 whose vertexes fit in one
// frame-memory block). Each case evaluates the material's registers, builds
// the new geometry in frame memory and copies its vertexes once into the
// frame-temporary cache.
#include <benchmark/benchmark.h>

#if __has_include("support/ProcFixture.h")

#include <memory>
#include <string>

#include "BenchWorld.h"
#include "framework/decl/DeclParticle.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/frontend/ViewRender.h"
#include "renderer/frontend/ViewSurfaces.h"
#include "renderer/models/Model_local.h"

namespace {

const int QUADS = 2000;
// Surfaces added between frame ends, so that frame memory stays small.
const int SURFACES_PER_FRAME = 16;

// The bench's materials, with the particle system the particle deform names.
class DeformDecls : public tavro_bench::BenchMaterials {
public:
	DeformDecls() : particleRecord(&particles, "bench/sparks", DECL_PARTICLE, 0) {
		particles.base = &particleRecord;
		texts["bench/sprite"] = "{ deform sprite { blend add map _white } }";
		texts["bench/expand"] = "{ deform expand 2 { blend add map _white } }";
		texts["bench/particle"] = "{ deform particle bench/sparks { blend add map _white } }";
		texts["bench/spark"] = "{ { blend add map _white } }";
	}
	const kaDecl *FindType(declType_t type, const char *name, bool) override {
		return type == DECL_PARTICLE && std::string(name) == "bench/sparks" ? &particles : nullptr;
	}
	kaDeclParticle particles;
	tavro_test::DeclRecord particleRecord;
};

// Quads in a row of columns in front of the eye, facing it.
srfTriangles_s *Quads() {
	static srfTriangles_s *tri = nullptr;
	if (tri) {
		return tri;
	}
	tri = R_AllocStaticTriSurf();
	R_AllocStaticTriSurfVerts(tri, QUADS * 4);
	R_AllocStaticTriSurfIndexes(tri, QUADS * 6);
	for (int q = 0; q < QUADS; q++) {
		const float y = float(q % 50) * 8.0f - 200.0f, z = float(q / 50) * 8.0f - 160.0f;
		const float corners[4][2] = {{0, 0}, {6, 0}, {6, 6}, {0, 6}};
		for (int k = 0; k < 4; k++) {
			kaDrawVert &v = tri->verts[q * 4 + k];
			v = kaDrawVert();
			v.xyz.Set(300.0f, y + corners[k][0], z + corners[k][1]);
			v.normal.Set(-1, 0, 0);
			v.tangents[0].Set(0, 1, 0);
			v.tangents[1].Set(0, 0, 1);
			v.st.Set(corners[k][0] / 6.0f, corners[k][1] / 6.0f);
		}
		const int quad[6] = {0, 1, 2, 0, 2, 3};
		for (int i = 0; i < 6; i++) tri->indexes[q * 6 + i] = q * 4 + quad[i];
	}
	tri->numVerts = QUADS * 4;
	tri->numIndexes = QUADS * 6;
	R_BoundTriSurf(tri);
	return tri;
}

// Installed behind declManager on every call, after the world's start-up
// installed its own.
DeformDecls &Decls() {
	static DeformDecls *decls = nullptr;
	tavro_bench::StartWorld();
	if (!decls) {
		decls = new DeformDecls;
		declManager = decls;
		const std::string text =
			"particle bench/sparks { { count 1000 material \"bench/spark\" time 1.5 size 2 speed 10 } }";
		decls->particles.Parse(text.c_str(), int(text.size()));
	}
	declManager = decls;
	return *decls;
}

// A fresh view down +X from the origin, made current.
viewDef_s *NewView(kaRenderWorldLocal *world) {
	viewDef_s *view = static_cast<viewDef_s *>(R_ClearedFrameAlloc(sizeof(viewDef_s)));
	view->renderWorld = world;
	view->renderView.viewAxis = mat3_identity;
	view->renderView.fov_x = view->renderView.fov_y = 90.0f;
	view->renderView.time = 5000;
	view->viewport = {0, 0, 639, 479, 0.0f, 1.0f};
	view->scissor = view->viewport;
	R_SetViewMatrix(view);
	R_SetupViewFrustum(view);
	R_SetupProjection(view);
	tr.viewSerial++;
	tr.currentView = view;
	return view;
}

void AddDeformedSurface(benchmark::State &state, const char *materialName) {
	kaRenderWorldLocal *world = tavro_bench::StartWorld();
	DeformDecls &decls = Decls();
	const kaMaterial *material = decls.FindMaterial(materialName, true);
	srfTriangles_s *tri = Quads();
	kaRenderModelStatic model;
	model.InitEmpty("models/bench/deformed");
	modelSurface_t surface{0, material, tri};
	model.AddSurface(surface);
	renderEntity_s re{};
	re.hModel = &model;
	re.axis = mat3_identity;
	re.shaderParms[5] = 0.25f;
	kaRenderEntityLocal *def = world->entityDefs[world->AddEntityDef(&re)];

	viewDef_s *view = nullptr;
	viewEntity_s *space = nullptr;
	int n = 0;
	const drawSurf_t *last = nullptr;
	for (auto _ : state) {
		if (n-- == 0) {
			state.PauseTiming();
			R_ToggleSmpFrame();
			vertexCache.EndFrame();
			view = NewView(world);
			space = R_SetEntityDefViewEntity(def);
			n = SURFACES_PER_FRAME - 1;
			state.ResumeTiming();
		}
		R_AddDrawSurf(tri, space, &def->parms, material, view->scissor, -1.0f);
		last = view->drawSurfs[view->numDrawSurfs - 1];
	}
	// the last surface added: the deformed one, or the last stage's particles
	state.counters["verts"] = last ? last->geo->numVerts : 0;
	state.counters["deformed"] = last && last->geo != tri;
	world->FreeEntityDef(def->index);
	// the model's surface is the bench's own
	model.surfaces.Clear();
	R_ToggleSmpFrame();
}

}  // namespace

BENCHMARK_CAPTURE(AddDeformedSurface, sprite, "bench/sprite")
	->Name("ours/renderer/deform_2000_quads/sprite")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(AddDeformedSurface, expand, "bench/expand")
	->Name("ours/renderer/deform_2000_quads/expand")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(AddDeformedSurface, particle, "bench/particle")
	->Name("ours/renderer/deform_2000_quads/particle_1000")->Unit(benchmark::kMicrosecond);

#endif
