// A render world in a test, with the render system started but no GL
// context: materials by name (blank test materials made on request), the
// real model manager, world-geometry files in memory and helpers that load
// them and catch the drop errors of a load; and models of triangle surfaces
// the test makes, freed after every definition that may refer to them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kalib/services/FileSystem.h"
#include "renderer/FrameData.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/frontend/ViewRender.h"
#include "support/ModelFixture.h"
#include "support/ProcFixture.h"
#include "support/RendererDoubles.h"
#include "support/TestRenderModel.h"
#include "support/Caught.h"

namespace tavro_test {

// A model with triangle surfaces whose bounds the test sets (WorldTest's
// Entity sets them to the surfaces').
class SurfaceModel : public TestRenderModel {
public:
	explicit SurfaceModel(const char *name = "models/panel.ase", dynamicModelType_t kind = DM_STATIC)
		: TestRenderModel(name, kind) {}
	int NumSurfaces() const override { return int(surfaces.size()); }
	const modelSurface_t *Surface(int i) const override { return &surfaces[size_t(i)]; }
	// The entity owns its instance: a static copy of this model.
	kaRenderModel *InstantiateDynamicModel(const renderEntity_s *, const viewDef_s *, kaRenderModel *cached) override {
		delete cached;
		SurfaceModel *instance = new SurfaceModel(*this);
		instance->dynamicKind = DM_STATIC;
		return instance;
	}
	std::vector<modelSurface_t> surfaces;
};

typedef std::vector<kaVec3> corners_t;

class WorldTest : public ::testing::Test {
protected:
	void SetUp() override {
		declManager = &materials;
		oldFileSystem = fileSystem;
		fileSystem = &services.services.files;
		materials.Get("_default");
		tr.Init();
		R_InitFrameData();
		world = static_cast<kaRenderWorldLocal *>(tr.AllocRenderWorld());
		services.TakePrinted();
	}
	void TearDown() override {
		tr.currentView = nullptr;
		// definitions and their interactions go before the surfaces they use
		world->FreeDefs();
		R_FreeDeferredTriSurfs(frameData);
		for (srfTriangles_s *tri : tris) {
			R_ReallyFreeStaticTriSurf(tri);
		}
		tr.FreeRenderWorld(world);
		tr.Shutdown();
		glConfig = glconfig_t();
		fileSystem = oldFileSystem;
	}

	// Writes the text as maps/<name>.proc and loads the map.
	bool Load(const std::string &name, const std::string &text, fileTime_t time = 1) {
		services.services.files.AddFile("maps/" + name + ".proc", text, time);
		return world->InitFromMap(("maps/" + name).c_str());
	}
	// Loads the text expecting a drop error; returns its text.
	std::string LoadError(const std::string &text) {
		services.services.common.lastError.clear();
		EXPECT_THROW(Load("bad", text), kaException) << text.substr(0, 200);
		return services.services.common.lastError;
	}
	// Loads the text; the error it raised, if any.
	tavro_test::caught_t LoadCaught(const std::string &text) {
		return tavro_test::Caught([&] { Load("bad", text); });
	}
	std::string Printed() { return services.TakePrinted(); }
	std::string ErrorOf(const std::function<void()> &call) {
		services.services.common.lastError.clear();
		EXPECT_THROW(call(), kaException);
		return services.services.common.lastError;
	}

	// Triangles in groups of three corners, as a surface of the test; texture
	// coordinates are y / 64 and z / 64.
	srfTriangles_s *Tris(const corners_t &corners) {
		srfTriangles_s *tri = R_AllocStaticTriSurf();
		const int n = int(corners.size());
		R_AllocStaticTriSurfVerts(tri, n);
		R_AllocStaticTriSurfIndexes(tri, n);
		for (int i = 0; i < n; i++) {
			tri->verts[i] = kaDrawVert();
			tri->verts[i].xyz = corners[size_t(i)];
			tri->verts[i].st.Set(corners[size_t(i)].y / 64.0f, corners[size_t(i)].z / 64.0f);
			tri->indexes[i] = i;
		}
		tri->numVerts = tri->numIndexes = n;
		R_BoundTriSurf(tri);
		tris.push_back(tri);
		return tri;
	}
	// A triangle in the plane x = at, its visible side towards -X (or +X).
	static corners_t Facing(float y, float z, float size = 10.0f, bool away = false, float at = 200.0f) {
		const kaVec3 a(at, y, z), b(at, y, z + size), c(at, y + size, z);
		// (c - a) x (b - a) is the face normal: -X for {a, c, b}
		return away ? corners_t{a, b, c} : corners_t{a, c, b};
	}
	static corners_t Join(std::initializer_list<corners_t> parts) {
		corners_t all;
		for (const corners_t &p : parts) all.insert(all.end(), p.begin(), p.end());
		return all;
	}
	// An entity of the model placed at the origin, the model's bounds those of its surfaces.
	kaRenderEntityLocal *Entity(SurfaceModel &model, const kaVec3 &origin = vec3_origin,
		const kaMat3 &axis = mat3_identity) {
		model.bounds.Clear();
		for (const modelSurface_t &s : model.surfaces) model.bounds.AddBounds(s.geometry->bounds);
		renderEntity_s re{};
		re.hModel = &model;
		re.axis = axis;
		re.origin = origin;
		return world->entityDefs[world->AddEntityDef(&re)];
	}

	// A view down +X from the eye, 90 degrees wide, over the viewport (and a
	// scissor of all of it), made current.
	viewDef_s *NewView(const kaVec3 &eye, const kaScreenRect &viewport = {0, 0, 639, 479, 0.0f, 1.0f}) {
		viewDef_s *view = static_cast<viewDef_s *>(R_ClearedFrameAlloc(sizeof(viewDef_s)));
		view->renderWorld = world;
		view->renderView.viewOrigin = eye;
		view->renderView.viewAxis = mat3_identity;
		view->renderView.fov_x = view->renderView.fov_y = 90.0f;
		view->viewport = viewport;
		view->scissor = {0, 0, int16_t(viewport.x2 - viewport.x1), int16_t(viewport.y2 - viewport.y1), 0.0f, 1.0f};
		R_SetViewMatrix(view);
		R_SetupViewFrustum(view);
		R_SetupProjection(view);
		tr.viewSerial++;
		tr.currentView = view;
		return view;
	}

	RendererServices services;
	ModelMaterials materials;
	kaRenderWorldLocal *world = nullptr;
	std::vector<srfTriangles_s *> tris;

private:
	kaFileSystem *oldFileSystem = nullptr;
};

}  // namespace tavro_test
