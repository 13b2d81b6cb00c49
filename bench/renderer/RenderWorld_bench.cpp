// A render world's two costs that grow with its map: milliseconds to load a
// world-geometry file of 10,000 surfaces (a row of 100 rooms, every face of
// every room in 25 tiles: lexing, surface cleanup, area records, one entity
// per area), and microseconds of front-end work for one view of the box room
// lit by one light (the portal flood, view entities and lights, the light's
// interaction with the room, draw surfaces and their sort) with the back end
// switched off. Materials are parsed without images; nothing is drawn.
#include <benchmark/benchmark.h>

#if __has_include("support/ProcFixture.h")
#include <map>
#include <memory>
#include <string>

#include "framework/CVarSystem.h"
#include "framework/CommonLocal.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "renderer/FrameData.h"
#include "renderer/GuiModel.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/material/Image.h"
#include "renderer/material/Material.h"
#include "renderer/models/Model.h"
#include "renderer/models/ModelManager.h"
#include "support/DeclRecord.h"
#include "support/NullDeclManager.h"
#include "support/ProcFixture.h"

namespace {

// Files in memory, read through views.
class ViewFiles : public kaFileSystem {
public:
	int ReadFile(const char *name, void **buffer, fileTime_t *timestamp) override {
		auto it = files.find(name);
		if (timestamp) *timestamp = it == files.end() ? FILE_NOT_FOUND_TIMESTAMP : stamp;
		if (buffer) *buffer = nullptr;
		return it == files.end() ? -1 : int(it->second.size());
	}
	void FreeFile(void *) override {}
	const void *GetFileView(const char *name, int *length, fileTime_t *timestamp) override {
		auto it = files.find(name);
		if (it == files.end()) return nullptr;
		*length = int(it->second.size());
		*timestamp = stamp;
		return it->second.data();
	}
	void ReleaseFileView(const void *) override {}
	kaFile *OpenFileRead(const char *, bool, const char *) override { return nullptr; }
	kaFile *OpenExplicitFileRead(const char *) override { return nullptr; }
	kaFile *OpenFileWrite(const char *, const char *) override { return nullptr; }
	kaFile *OpenExplicitFileWrite(const char *) override { return nullptr; }
	void CloseFile(kaFile *) override {}
	int GetReadCount() override { return 0; }
	std::map<std::string, std::string> files;
	fileTime_t stamp = 1;
};

// Materials parsed from a table of texts, made on first use.
class BenchMaterials : public tavro_test::NullDeclManager {
public:
	const kaMaterial *FindMaterial(const char *name, bool) override {
		std::unique_ptr<Entry> &entry = materials[name];
		if (!entry) {
			entry.reset(new Entry(name, texts.count(name) ? texts[name] : "{ { map _white } }"));
		}
		return &entry->material;
	}
	struct Entry {
		Entry(const std::string &name, const std::string &text) : record(&material, name, DECL_MATERIAL, 0) {
			material.base = &record;
			record.text = text;
			material.Parse(text.c_str(), int(text.size()));
		}
		kaMaterial material;
		tavro_test::DeclRecord record;
	};
	std::map<std::string, std::string> texts = {
		{"textures/test/lit", "{ diffusemap textures/test/lit.tga }"},
		{"lights/defaultPointLight", "{ { colored map _white } }"},
	};
	std::map<std::string, std::unique_ptr<Entry>> materials;
};

ViewFiles files;
BenchMaterials materials;

// The renderer's services without GL: console variables, files and
// materials, triangle and frame memory, the model manager, and GL marked
// running with the back end off, so that views are built and not drawn.
kaRenderWorldLocal *StartWorld() {
	static kaRenderWorldLocal *world = nullptr;
	if (world) {
		return world;
	}
	commonLocal.SetLogHook([](const char *) {});
	kaLib::common = common;
	kaLib::cvarSystem = cvarSystem;
	cvarSystem->Init();
	kaLib::fileSystem = &files;
	fileSystem = &files;
	declManager = &materials;
	globalImages = nullptr;
	R_InitTriSurfData();
	R_InitFrameData();
	tr.frameGuiModel = new kaGuiModel;
	tr.fallbackMaterial = materials.FindMaterial("_default", true);
	renderModelManager->Init();
	glConfig.isInitialized = true;
	glConfig.vidWidth = 1280;
	glConfig.vidHeight = 720;
	world = static_cast<kaRenderWorldLocal *>(tr.AllocRenderWorld());
	return world;
}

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
