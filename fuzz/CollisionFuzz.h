// What the collision fuzz targets share: quiet services, one material for
// every name (the trace-model one included), and the manager with a map
// loaded afresh for every input, which starts from nothing an earlier input
// left: no map, and the reused work records of translations and rotations
// cleared.
#pragma once

#include <cstddef>
#include <cstdint>

#include "MemoryFileSystem.h"
#include "QuietCommon.h"
#include "cm/CollisionModel_local.h"
#include "framework/decl/DeclManager.h"
#include "kalib/Dict.h"
#include "kalib/MapFile.h"
#include "kalib/math/Math.h"
#include "kalib/services/FileSystem.h"
#include "renderer/material/Material.h"
#include "support/DeclRecord.h"
#include "support/NullDeclManager.h"

class CollisionFuzzDecls : public tavro_test::NullDeclManager {
public:
	CollisionFuzzDecls() : record(&material, "fuzz/material", DECL_MATERIAL, 0) { material.base = &record; }
	const kaMaterial *FindMaterial(const char *, bool) override { return &material; }
	// the collision model asks for materials by their declaration type
	const kaDecl *FindType(declType_t type, const char *, bool) override {
		return type == DECL_MATERIAL ? &material : nullptr;
	}
	kaMaterial material;
	tavro_test::DeclRecord record;
};

// The services, installed once; the file system then holds the input.
inline MemoryFileSystem &CollisionFuzzServices() {
	static QuietCommon quiet;
	static MemoryFileSystem files;
	static CollisionFuzzDecls *decls = new CollisionFuzzDecls;
	static bool started = (kaMath::Init(), kaDict::Init(), true);
	(void)started;
	kaLib::common = &quiet;
	common = &quiet;
	kaLib::fileSystem = &files;
	fileSystem = &files;
	declManager = decls;
	return files;
}

// The manager as a new input finds it; the input is the file system's file.
inline kaCollisionModelManagerLocal &StartCollisionInput(const uint8_t *data, size_t size) {
	CollisionFuzzServices().SetFile(data, size);
	kaCollisionModelManagerLocal &cm = collisionModelManagerLocal;
	cm.FreeMap();
	CM_ClearWorkRecords();
	return cm;
}

// For a target that keeps one map loaded for every input: the models the
// earlier inputs added (a save names models, read from the input itself) go,
// and the work records are cleared.
inline void KeepCollisionModels(int keptModels) {
	collisionModelManagerLocal.RemoveModelsFrom(keptModels);
	CM_ClearWorkRecords();
}

// Traces and a contents test against every model held: they walk whatever
// the input made of the models.
inline void TraceEveryModel(kaCollisionModelManagerLocal &cm) {
	kaTraceModel box;
	box.SetupBox(kaBounds(kaVec3(-8, -8, -8), kaVec3(8, 8, 8)));
	for (int h = 0; h < cm.numModels; h++) {
		trace_t tr;
		cm.Translation(&tr, kaVec3(-100, -50, -20), kaVec3(100, 60, 30), nullptr, mat3_identity, -1, h, vec3_origin,
			mat3_identity);
		cm.Translation(&tr, kaVec3(-100, -50, -20), kaVec3(100, 60, 30), &box, mat3_identity, -1, h, vec3_origin,
			mat3_identity);
		cm.Contents(vec3_origin, &box, mat3_identity, -1, h, vec3_origin, mat3_identity);
		kaTraceModel trm;
		cm.TrmFromModel(cm.models[h], trm);
	}
}
