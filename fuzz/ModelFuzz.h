// What the model fuzz targets share: the quiet common object, one file in
// memory, one material for every name, the triangle-surface allocators and
// the default material, all started once.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "MemoryFileSystem.h"
#include "QuietCommon.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/FileSystem.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/material/Material.h"
#include "support/NullDeclManager.h"

// Every name is the same material, no name too (as the declaration manager
// takes it); a name longer than any field holds is a finding.
class OneMaterialDecls : public tavro_test::NullDeclManager {
public:
	const kaMaterial *FindMaterial(const char *name, bool) override {
		if (name && strlen(name) >= 4096) {
			abort();
		}
		return &material;
	}
	kaMaterial material;
};

inline MemoryFileSystem &StartModelFuzz(const uint8_t *data, size_t size) {
	static QuietCommon quiet;
	static MemoryFileSystem files;
	static OneMaterialDecls decls;
	static const bool started = (kaLib::Init(), kaLib::cvarSystem = cvarSystem, cvarSystem->Init(),
		R_InitTriSurfData(), true);
	(void)started;
	kaLib::common = common = &quiet;
	kaLib::fileSystem = fileSystem = &files;
	declManager = &decls;
	tr.fallbackMaterial = &decls.material;
	files.SetFile(data, size);
	return files;
}
