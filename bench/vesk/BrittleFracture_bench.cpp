// Breakable glass: a 256 x 256 pane of two triangles cut into its shards
// (the default shard area of 200, several hundred shards) with the search
// for their neighbours, as a glass entity's spawn does it; and one frame of
// 500 dropped shards falling in an empty world: their rigid bodies stepped
// 16 ms and the glass's model rebuilt from them. Reports milliseconds per
// cut and per frame; a 60 Hz frame has 16.7 ms for everything. No
// yardstick: no library cuts glass this way.
#include <benchmark/benchmark.h>

#include <memory>

#include "QuietHost.h"
#include "cm/CollisionModel.h"
#include "framework/decl/DeclManager.h"
#include "kalib/MapFile.h"
#include "renderer/TriSurfData.h"
#include "renderer/models/Model_local.h"
#include "cm/SolidDecls.h"
#include "support/NullModelManager.h"
#include "vesk/Game_local.h"
#include "vesk/gamesys/Event.h"
#include "vesk/gamesys/GameCore.h"
#include "vesk/physics/Clip.h"
#include "vesk/world/BrittleFracture.h"

namespace {

const bool mathReady = (kaMath::Init(), true);

constexpr int kFrameMsec = 16;

// The game's clock, clip world, gravity and entities, as the physics ask
// for them.
class GlassBenchCore : public kaGameCoreNull {
public:
	int GetTime() const override { return gameLocal.time; }
	int GetMSec() const override { return kFrameMsec; }
	kaClip &GetClip() override { return gameLocal.clip; }
	const kaVec3 &GetGravity() const override { return gameLocal.gravity; }
	int GetEntityNumber(const kaEntity *ent) const override { return ent->entityNumber; }
	kaEntity *GetEntity(int num) const override {
		return num >= 0 && num < MAX_GENTITIES ? gameLocal.entities[num] : nullptr;
	}
	int GetSpawnCount(int num) const override {
		return num >= 0 && num < MAX_GENTITIES ? gameLocal.spawnIds[num] : -1;
	}
	kaPhysics *GetPhysics(const kaEntity *ent) const override { return ent->GetPhysics(); }
};

// One pane model, and static models for what the glass allocates.
class PaneModels : public tavro_test::NullModelManager {
public:
	explicit PaneModels(float size) {
		pane.InitEmpty("pane");
		srfTriangles_s *tri = pane.AllocSurfaceTriangles(4, 6);
		const float h = size * 0.5f;
		const kaVec3 corners[4] = {{-h, -h, 0}, {h, -h, 0}, {-h, h, 0}, {h, h, 0}};
		for (int i = 0; i < 4; i++) {
			tri->verts[i] = kaDrawVert();
			tri->verts[i].xyz = corners[i];
		}
		const glIndex_t indexes[6] = {0, 2, 1, 1, 2, 3};
		for (int i = 0; i < 6; i++) {
			tri->indexes[i] = indexes[i];
		}
		tri->numVerts = 4;
		tri->numIndexes = 6;
		pane.AddSurface({0, nullptr, tri});
	}
	kaRenderModel *FindModel(const char *) override { return &pane; }
	kaRenderModel *CheckModel(const char *) override { return &pane; }
	kaRenderModel *AllocModel() override { return new kaRenderModelStatic; }
	void FreeModel(kaRenderModel *model) override { delete model; }
	kaRenderModelStatic pane;
};

// The game's services for one benchmark: every material solid, an empty clip
// world, the pane's models; everything put back at the end.
class GlassScene {
public:
	explicit GlassScene(float paneSize) {
		oldDecls = declManager;
		declManager = &noDecls;
		oldCore = gameCore;
		gameCore = &core;
		QuietEngineText();
		tavro_bench::StartTriSurfData();
		models = std::make_unique<PaneModels>(paneSize);
		oldModels = renderModelManager;
		renderModelManager = models.get();
		kaEvent::Init();
		kaClass::Init();
		gameLocal.Clear();
		gameLocal.firstFreeEntity = gameLocal.numEntities = MAX_CLIENTS;
		gameLocal.gravity.Set(0.0f, 0.0f, -1066.0f);
		collisionModelManager->LoadMap(&emptyMap);
		gameLocal.clip.Init();
	}
	~GlassScene() {
		gameLocal.clip.Shutdown();
		collisionModelManager->FreeMap();
		gameLocal.Clear();
		// every shard's trace model stays in the cache a save writes whole,
		// as a map's end empties it
		kaClipModel::ClearTraceModelCache();
		kaClass::Shutdown();
		kaEvent::Shutdown();
		renderModelManager = oldModels;
		models.reset();
		LoudEngineText();
		gameCore = oldCore;
		declManager = oldDecls;
	}
	kaBrittleFracture *Spawn(const char *maxShardArea) {
		kaDict args;
		args.Set("model", "pane");
		args.Set("origin", "0 0 1000");
		args.Set("maxShardArea", maxShardArea);
		return static_cast<kaBrittleFracture *>(gameLocal.SpawnEntityType(kaBrittleFracture::Type, &args));
	}

private:
	cm_test::SolidDecls noDecls;
	kaDeclManager *oldDecls = nullptr;
	GlassBenchCore core;
	kaGameCore *oldCore = nullptr;
	std::unique_ptr<PaneModels> models;
	kaRenderModelManager *oldModels = nullptr;
	kaMapFile emptyMap;
};

void BM_CutPane(benchmark::State &state) {
	GlassScene scene(256.0f);
	int shards = 0;
	for (auto _ : state) {
		kaBrittleFracture *glass = scene.Spawn("200");
		shards = glass->GetNumShards();
		state.PauseTiming();
		delete glass;
		state.ResumeTiming();
	}
	state.counters["shards"] = double(shards);
}

void BM_FallingShards(benchmark::State &state) {
	GlassScene scene(256.0f);
	// a smaller shard area gives the 500 shards of the frame
	kaBrittleFracture *glass = scene.Spawn("190");
	glass->Break();
	gameLocal.time = gameLocal.previousTime = 1000;
	glass->Shatter(kaVec3(0, 0, 1000), kaVec3(0, 0, -100), gameLocal.time);
	renderView_s view{};
	for (auto _ : state) {
		gameLocal.previousTime = gameLocal.time;
		gameLocal.time += kFrameMsec;
		glass->Think();
		view.time = gameLocal.time;
		glass->UpdateRenderEntity(glass->GetRenderEntity(), &view);
	}
	state.counters["shards"] = double(glass->GetNumShards());
	delete glass;
}

// 200 frames: the shards are still falling, none has faded out yet
BENCHMARK(BM_CutPane)->Name("ours/glass/cut256")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FallingShards)->Name("ours/glass/fall500")->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
