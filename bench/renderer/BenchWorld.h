// A render world for the renderer's benchmarks: console variables, files in
// memory read through views, materials parsed from a table of texts without
// images, triangle and frame memory, the model manager, and GL marked
// running with nothing drawn unless a benchmark asks for it.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "MemoryFiles.h"
#include "QuietHost.h"
#include "TriSurfData.h"
#include "framework/CommonLocal.h"
#include "framework/services/ModelManager.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/File.h"
#include "kalib/services/FileSystem.h"
#include "renderer/FrameData.h"
#include "renderer/GuiModel.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/material/Image.h"
#include "renderer/material/Material.h"
#include "renderer/models/Model.h"
#include "support/DeclRecord.h"
#include "support/NullDeclManager.h"
#include "support/NullImageManager.h"

namespace tavro_bench {

// Files in memory, read through views.
class ViewFiles : public kaMemoryFiles {
public:
	ViewFiles() { views = true; }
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

inline ViewFiles files;
inline BenchMaterials materials;

// The renderer's services without GL: console variables, files and
// materials, triangle and frame memory, the model manager, the program's
// vertex cache in client memory (started here once, so that every world case
// draws through the same cache whichever ran first), and GL marked running
// with the back end off, so that views are built and not drawn.
inline kaRenderWorldLocal *StartWorld() {
	// installed on every call: the models' benchmarks put their own files and
	// declarations behind the pointers in between, and the GL cases their own
	// configuration
	static tavro_test::NullImageManager noImages;
	kaLib::fileSystem = &files;
	fileSystem = &files;
	declManager = &materials;
	globalImages = &noImages;
	glConfig.isInitialized = true;
	glConfig.vidWidth = 1280;
	glConfig.vidHeight = 720;
	static kaRenderWorldLocal *world = nullptr;
	if (world) {
		return world;
	}
	QuietEngineText();
	kaLib::common = common;
	kaLib::cvarSystem = cvarSystem;
	cvarSystem->Init();
	StartTriSurfData();
	R_InitFrameData();
	tr.frameGuiModel = new kaGuiModel;
	tr.fallbackMaterial = materials.FindMaterial("_default", true);
	renderModelManager->Init();
	vertexCache.Init();
	world = static_cast<kaRenderWorldLocal *>(tr.AllocRenderWorld());
	return world;
}

}  // namespace tavro_bench
