// Collision tests: the manager with a map loaded (an empty map file, so only
// the table and the trace-model model exist) and the test services behind it.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cm/CollisionModel_local.h"
#include "cm/ModelBuilder.h"
#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "kalib/MapFile.h"
#include "kalib/math/Math.h"
#include "support/NullDeclManager.h"
#include "support/TestServices.h"

namespace cm_test {

// Finds "_tracemodel" when told to.
class CollisionDecls : public tavro_test::NullDeclManager {
public:
	const kaMaterial *FindMaterial(const char *name, bool) override {
		lookups.push_back(name);
		return haveTraceModelMaterial && std::string(name) == "_tracemodel" ? FakeMaterial(0) : nullptr;
	}
	bool haveTraceModelMaterial = true;
	std::vector<std::string> lookups;
};

// The manager with a map of no entities loaded.
class CollisionTest : public ::testing::Test {
protected:
	void SetUp() override {
		static const bool mathReady = (kaMath::Init(), true);
		(void)mathReady;
		oldCommon = common;
		oldDecls = declManager;
		common = &services.common;
		declManager = &decls;
		LoadEmptyMap();
		services.common.Clear();
	}
	void TearDown() override {
		cm.FreeMap();
		common = oldCommon;
		declManager = oldDecls;
	}

	void LoadEmptyMap() {
		kaMapFile map;
		cm.LoadMap(&map);
	}

	const std::string &Printed() { return services.common.printed; }

	kaCollisionModelManagerLocal &cm = collisionModelManagerLocal;
	ScopedServices services;
	CollisionDecls decls;
	kaCommon *oldCommon = nullptr;
	kaDeclManager *oldDecls = nullptr;
};

inline kaTraceModel BoxTrm(const kaBounds &b) {
	kaTraceModel trm;
	trm.SetupBox(b);
	return trm;
}

inline kaBounds Cube(float half) {
	return kaBounds(kaVec3(-half, -half, -half), kaVec3(half, half, half));
}

}  // namespace cm_test
