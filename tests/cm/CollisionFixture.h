// Collision tests: the manager with a map loaded (an empty map file, so only
// the table and the trace-model model exist) and the test services behind it.
// Include it in one source per test program: it defines the host's services
// that the renderer layer reaches.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cm/CollisionModel_local.h"
#include "cm/ModelBuilder.h"
#include "framework/decl/DeclManager.h"
#include "kalib/Dict.h"
#include "kalib/MapFile.h"
#include "kalib/math/Math.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"
#include "support/DeclRecord.h"
#include "support/NullDeclManager.h"
#include "support/RendererDoubles.h"
#include "support/TestServices.h"

namespace cm_test {

// Finds "_tracemodel" when told to, and makes any other material asked for
// with a default (solid unless a test set it otherwise). The names in
// plainNames are material declarations that are no materials, as they are
// while the renderer's declaration classes are not installed.
class CollisionDecls : public tavro_test::NullDeclManager {
public:
	const kaDecl *FindType(declType_t type, const char *name, bool makeDefault) override {
		if (type != DECL_MATERIAL) {
			return nullptr;
		}
		lookups.push_back(name);
		if (plainNames.count(name)) {
			return &PlainDecl(name);
		}
		if (std::string(name) == "_tracemodel") {
			return haveTraceModelMaterial ? FakeMaterial(0) : nullptr;
		}
		return makeDefault ? NamedMaterial(name) : nullptr;
	}
	const kaMaterial *FindMaterial(const char *name, bool makeDefault) override {
		return dynamic_cast<const kaMaterial *>(FindType(DECL_MATERIAL, name, makeDefault));
	}
	bool haveTraceModelMaterial = true;
	std::vector<std::string> lookups;
	std::set<std::string> plainNames;

private:
	// One plain declaration per name, on the heap like the manager's, so that
	// reading material fields from one is caught by the address sanitizer.
	struct Plain {
		explicit Plain(const std::string &name) : decl(new kaDecl), record(decl.get(), name, DECL_MATERIAL, 0) {
			decl->base = &record;
		}
		std::unique_ptr<kaDecl> decl;
		tavro_test::DeclRecord record;
	};
	kaDecl &PlainDecl(const std::string &name) {
		std::unique_ptr<Plain> &p = plain[name];
		if (!p) {
			p = std::make_unique<Plain>(name);
		}
		return *p->decl;
	}
	std::map<std::string, std::unique_ptr<Plain>> plain;
};

// The manager with a map of no entities loaded.
class CollisionTest : public ::testing::Test {
protected:
	void SetUp() override {
		static const bool mathReady = (kaMath::Init(), kaDict::Init(), true);
		(void)mathReady;
		oldCommon = common;
		oldDecls = declManager;
		oldFiles = fileSystem;
		common = &services.common;
		declManager = &decls;
		fileSystem = &services.files;
		LoadEmptyMap();
		services.common.Clear();
	}
	void TearDown() override {
		cm.FreeMap();
		common = oldCommon;
		declManager = oldDecls;
		fileSystem = oldFiles;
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
	kaFileSystem *oldFiles = nullptr;
};

inline kaTraceModel BoxTrm(const kaBounds &b) {
	kaTraceModel trm;
	trm.SetupBox(b);
	return trm;
}

inline kaBounds Cube(float half) {
	return kaBounds(kaVec3(-half, -half, -half), kaVec3(half, half, half));
}

// Every polygon of a model once, in the order a walk of its tree meets them.
inline std::vector<const cm_polygon_t *> Polygons(const cm_model_t *m) {
	std::vector<const cm_polygon_t *> out;
	std::vector<const cm_node_t *> stack{m->rootNode};
	while (!stack.empty()) {
		const cm_node_t *n = stack.back();
		stack.pop_back();
		for (const cm_polygonRef_t *r = n->polygons; r; r = r->next) {
			if (r->polygon && std::find(out.begin(), out.end(), r->polygon) == out.end()) {
				out.push_back(r->polygon);
			}
		}
		if (n->axis != -1) {
			stack.push_back(n->children[0]);
			stack.push_back(n->children[1]);
		}
	}
	return out;
}

// The polygons of a model lying in the plane normal * p = dist.
inline int PolygonsInPlane(const cm_model_t *m, const kaVec3 &normal, float dist) {
	int n = 0;
	for (const cm_polygon_t *p : Polygons(m)) {
		n += p->plane.Normal().Compare(normal, 1e-4f) && fabsf(p->plane.Dist() - dist) < 1e-3f;
	}
	return n;
}

}  // namespace cm_test
