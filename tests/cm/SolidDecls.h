// Declarations where every material is one solid material, "_tracemodel"
// included: enough for the collision manager to load a map, by type or by name.
#pragma once

#include "cm/ModelBuilder.h"
#include "support/NullDeclManager.h"

namespace cm_test {

class SolidDecls : public tavro_test::NullDeclManager {
public:
	const kaDecl *FindType(declType_t type, const char *, bool) override {
		return type == DECL_MATERIAL ? FakeMaterial(0) : nullptr;
	}
	const kaMaterial *FindMaterial(const char *, bool) override { return FakeMaterial(0); }
};

}  // namespace cm_test
