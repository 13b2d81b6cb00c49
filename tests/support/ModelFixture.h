// Render models in a test: materials by name (made on request, with their
// records), the triangle-surface allocators, the "_default" fallback material,
// a file system in memory, and a helper that makes a quad surface.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "kalib/services/FileSystem.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/models/Model_local.h"
#include "support/MaterialFixture.h"

namespace tavro_test {

// Materials by name; any other name is made on request.
class ModelMaterials : public TestDeclManager {
public:
	const kaMaterial *FindMaterial(const char *name, bool makeDefault) override {
		asked.push_back(name);
		auto it = byName.find(name);
		if (it != byName.end()) return it->second.get();
		if (!makeDefault) return nullptr;
		return (byName[name] = std::make_unique<TestMaterial>(name)).get();
	}
	TestMaterial *Get(const std::string &name) {
		FindMaterial(name.c_str(), true);
		return byName[name].get();
	}
	std::map<std::string, std::unique_ptr<TestMaterial>> byName;
};

class ModelTest : public ::testing::Test {
protected:
	void SetUp() override {
		declManager = &materials;
		oldFileSystem = fileSystem;
		fileSystem = &services.services.files;
		R_InitTriSurfData();
		tr.fallbackMaterial = materials.Get("_default");
	}
	void TearDown() override {
		tr.fallbackMaterial = nullptr;
		R_ShutdownTriSurfData();
		fileSystem = oldFileSystem;
	}

	const std::vector<std::string> &Warnings() { return services.services.common.warnings; }
	std::string Printed() { return services.TakePrinted(); }

	// A unit quad in the z = 0 plane moved by offset, with two triangles.
	static srfTriangles_s *Quad(const kaVec3 &offset = kaVec3(0, 0, 0)) {
		srfTriangles_s *tri = R_AllocStaticTriSurf();
		R_AllocStaticTriSurfVerts(tri, 4);
		R_AllocStaticTriSurfIndexes(tri, 6);
		memset(static_cast<void *>(tri->verts), 0, 4 * sizeof(kaDrawVert));
		const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
		for (int i = 0; i < 4; i++) {
			tri->verts[i].xyz = kaVec3(corners[i][0], corners[i][1], 0) + offset;
			tri->verts[i].st.Set(corners[i][0], corners[i][1]);
			tri->verts[i].color[0] = static_cast<unsigned char>(10 * i);
		}
		const int indexes[6] = {0, 2, 1, 0, 3, 2};
		memcpy(tri->indexes, indexes, sizeof(indexes));
		tri->numVerts = 4;
		tri->numIndexes = 6;
		R_BoundTriSurf(tri);
		return tri;
	}
	static modelSurface_t Surf(int id, const kaMaterial *material, srfTriangles_s *geometry) {
		modelSurface_t s;
		s.id = id;
		s.material = material;
		s.geometry = geometry;
		return s;
	}

	RendererServices services;
	ModelMaterials materials;

private:
	kaFileSystem *oldFileSystem = nullptr;
};

}  // namespace tavro_test
