// A render world's two costs that grow with its map: milliseconds to load a
// world-geometry file of 10,000 surfaces (a row of 100 rooms, every face of
// every room in 25 tiles: lexing, surface cleanup, area records, one entity
// per area), and microseconds of front-end work for one view of the box room
// lit by one light (the portal flood, view entities and lights, the light's
// interaction with the room, draw surfaces and their sort) with the back end
// switched off. Materials are parsed without images; nothing is drawn.
#include <benchmark/benchmark.h>

#if __has_include("support/ProcFixture.h")
#include "BenchWorld.h"
#include "support/ProcFixture.h"

namespace {

using tavro_bench::files;
using tavro_bench::StartWorld;

void LoadTenThousandSurfaces(benchmark::State &state) {
	kaRenderWorldLocal *world = StartWorld();
	tavro_test::procRow_t row;
	row.rooms = 100;
	row.tiles = 5;
	row.endWalls = false;
	files.files["maps/big.proc"] = tavro_test::ProcRow(row);
	int surfaces = 0;
	for (auto _ : state) {
		state.PauseTiming();
		world->FreeWorld();
		state.ResumeTiming();
		if (!world->InitFromMap("maps/big")) {
			state.SkipWithError("the world file did not load");
			return;
		}
		surfaces = 0;
		for (int i = 0; i < world->localModels.Num(); i++) {
			surfaces += world->localModels[i]->NumSurfaces();
		}
	}
	world->FreeWorld();
	state.counters["surfaces"] = surfaces;
	state.SetItemsProcessed(int64_t(state.iterations()));
}

void BoxRoomView(benchmark::State &state) {
	kaRenderWorldLocal *world = StartWorld();
	tavro_test::procRow_t row;
	row.rooms = 1;
	row.size = 512;
	row.material = "textures/test/lit";
	files.files["maps/box.proc"] = tavro_test::ProcRow(row);
	world->FreeWorld();
	if (!world->InitFromMap("maps/box")) {
		state.SkipWithError("the world file did not load");
		return;
	}
	renderLight_s light{};
	light.axis = mat3_identity;
	light.origin.Set(400, 0, 0);
	light.pointLight = true;
	light.lightRadius.Set(400, 400, 400);
	light.shaderParms[0] = light.shaderParms[1] = light.shaderParms[2] = light.shaderParms[3] = 1.0f;
	world->AddLightDef(&light);
	renderView_s view{};
	view.width = SCREEN_WIDTH;
	view.height = SCREEN_HEIGHT;
	view.fov_x = 90.0f;
	view.fov_y = 73.74f;
	view.viewOrigin.Set(100, 0, 0);
	view.viewAxis = mat3_identity;
	r_skipBackEnd.SetBool(true);
	for (auto _ : state) {
		tr.BeginFrame(glConfig.vidWidth, glConfig.vidHeight);
		world->RenderScene(&view);
		tr.EndFrame(nullptr, nullptr);
	}
	r_skipBackEnd.SetBool(false);
	world->FreeWorld();
	state.SetItemsProcessed(int64_t(state.iterations()));
}

}  // namespace

BENCHMARK(LoadTenThousandSurfaces)->Name("ours/renderer/world_load_10000_surfaces")->Unit(benchmark::kMillisecond);
BENCHMARK(BoxRoomView)->Name("ours/renderer/front_end_box_room_view")->Unit(benchmark::kMicrosecond);
#endif
