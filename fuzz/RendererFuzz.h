// What a renderer fuzz target stands on: a declaration manager whose every
// name is one material (drawn and opaque, with one blank stage), the quiet
// common object, the one-file file system with the input, and the triangle
// and frame memory the renderer's readers fill.
#pragma once

#include <cstdint>

#include "support/DeclRecord.h"
#include "support/NullDeclManager.h"
#include "MemoryFileSystem.h"
#include "QuietCommon.h"
#include "kalib/services/CVarSystem.h"
#include "renderer/FrameData.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/material/Material.h"

class OneMaterial : public tavro_test::NullDeclManager {
public:
	explicit OneMaterial(const char *name) : record(&material, name, DECL_MATERIAL, 0) {
		material.base = &record;
		material.stages = &stage;
		material.stageCount = 1;
		material.coverage = MC_OPAQUE;
	}
	const kaMaterial *FindMaterial(const char *, bool) override { return &material; }
	kaMaterial material;
	shaderStage_t stage = {};
	tavro_test::DeclRecord record;
};

// The services of one run, with the input as the file system's one file.
inline MemoryFileSystem &StartRendererFuzz(OneMaterial &decls, const uint8_t *data, size_t size) {
	static QuietCommon quiet;
	static MemoryFileSystem files;
	kaLib::common = &quiet;
	common = &quiet;
	kaLib::fileSystem = &files;
	fileSystem = &files;
	declManager = &decls;
	tr.fallbackMaterial = &decls.material;
	static bool started =
		(kaLib::Init(), kaLib::cvarSystem = cvarSystem, cvarSystem->Init(), R_InitTriSurfData(), R_InitFrameData(), true);
	(void)started;
	files.SetFile(data, size);
	return files;
}
