// Whole frames on llvmpipe with the sample game's content: its materials and
// images read through the real declaration and image managers, the render
// system started on an EGL context of W x H pixels, a render world, world
// files of rows of box rooms (support/ProcFixture.h) and frames read back.
// Tests that include it are built with TAVRO_CONTENT (the content's folder)
// and may add files of their own before SetUp loads the declarations.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/decl/DeclManager.h"
#include "framework/services/ModelManager.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "renderer/material/Image.h"
#include "support/EglContext.h"
#include "support/ProcFixture.h"
#include "support/RendererDoubles.h"
#include "support/WorldFrame.h"

namespace tavro_test {

// The real managers, taken before any double takes their places.
inline kaDeclManager *const contentDecls = declManager;
inline kaImageManager *const contentImages = globalImages;

template <int W, int H>
class ContentFrame : public ::testing::Test {
protected:
	static const int WIDTH = W, HEIGHT = H;

	static void SetUpTestSuite() { context = new EglContext(WIDTH, HEIGHT, 3); }
	static void TearDownTestSuite() {
		delete context;
		context = nullptr;
	}
	void SetUp() override {
		ASSERT_TRUE(context->Ok()) << context->Error();
		current = context;
		context->MakeCurrent();
		hostGL.loader = Loader;
		oldFileSystem = fileSystem;
		fileSystem = &services.services.files;
		AddContent(TAVRO_CONTENT "/base");
		AddFiles();
		declManager = contentDecls;
		globalImages = contentImages;
		tr.RegisterDeclClasses();
		declManager->Init();
		tr.Init();
		glConfig.vidWidth = WIDTH;
		glConfig.vidHeight = HEIGHT;
		tr.InitOpenGL();
		world = static_cast<kaRenderWorldLocal *>(tr.AllocRenderWorld());
		services.TakePrinted();
	}
	void TearDown() override {
		tr.FreeRenderWorld(world);
		tr.Shutdown();
		declManager->Shutdown();
		glConfig = glconfig_t();
		fileSystem = oldFileSystem;
		r_programWarm = 0;
	}
	// Files of the test's own, added after the content.
	virtual void AddFiles() {}

	// Every file of the game directory, by its path inside it.
	void AddContent(const std::string &root) {
		for (const auto &entry : std::filesystem::recursive_directory_iterator(root)) {
			if (!entry.is_regular_file()) {
				continue;
			}
			std::ifstream in(entry.path(), std::ios::binary);
			std::stringstream bytes;
			bytes << in.rdbuf();
			services.services.files.AddFile(std::filesystem::relative(entry.path(), root).generic_string(),
				bytes.str());
		}
	}
	bool LoadRow(const procRow_t &row) {
		services.services.files.AddFile("maps/row.proc", ProcRow(row), 1);
		return world->InitFromMap("maps/row");
	}
	// One room of 512 units, x 0 to 512, walled with the lit material.
	bool LoadLitRoom() {
		procRow_t row;
		row.rooms = 1;
		row.size = 512;
		row.material = "textures/test/lit";
		return LoadRow(row);
	}
	// The 640 x 480 view of the world from the eye (down +X unless turned).
	static renderView_s View(const kaVec3 &eye, const kaMat3 &axis = mat3_identity) {
		return ScreenView(eye, axis, 1000);
	}
	// One frame of the view, its pixels bottom row first.
	std::vector<uint8_t> Frame(const renderView_s &view) { return DrawFrame(world, view, *context, WIDTH, HEIGHT); }
	std::vector<uint8_t> Frame(const kaVec3 &eye) { return Frame(View(eye)); }
	static std::vector<int> Pixel(const std::vector<uint8_t> &px, int x, int y) {
		const size_t at = (size_t(y) * WIDTH + x) * 4;
		return {px[at], px[at + 1], px[at + 2]};
	}
	// A white point light of the default material.
	int AddLight(const kaVec3 &origin, float radius) {
		renderLight_s rl{};
		rl.axis = mat3_identity;
		rl.origin = origin;
		rl.pointLight = true;
		rl.lightRadius.Set(radius, radius, radius);
		for (int i = 0; i < 4; i++) rl.shaderParms[i] = 1.0f;
		return world->AddLightDef(&rl);
	}

	static EglContext *context;
	RendererServices services;
	kaRenderWorldLocal *world = nullptr;

private:
	static GLExtension_t Loader(const char *name) {
		return reinterpret_cast<GLExtension_t>(current->GetProcAddress(name));
	}
	static inline EglContext *current = nullptr;
	kaFileSystem *oldFileSystem = nullptr;
};

template <int W, int H>
EglContext *ContentFrame<W, H>::context = nullptr;

}  // namespace tavro_test
