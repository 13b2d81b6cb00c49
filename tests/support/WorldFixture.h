// A render world in a test, with the render system started but no GL
// context: materials by name (blank test materials made on request), the
// real model manager, world-geometry files in memory and helpers that load
// them and catch the drop errors of a load.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "framework/files/FileSystem.h"
#include "renderer/FrameData.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "support/ModelFixture.h"
#include "support/ProcFixture.h"
#include "support/RendererDoubles.h"

namespace tavro_test {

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
	std::string Printed() { return services.TakePrinted(); }
	std::string ErrorOf(const std::function<void()> &call) {
		services.services.common.lastError.clear();
		EXPECT_THROW(call(), kaException);
		return services.services.common.lastError;
	}

	RendererServices services;
	ModelMaterials materials;
	kaRenderWorldLocal *world = nullptr;

private:
	kaFileSystem *oldFileSystem = nullptr;
};

}  // namespace tavro_test
