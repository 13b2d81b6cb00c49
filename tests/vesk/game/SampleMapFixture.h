// The sample game's box room on the real declaration manager, render world
// and collision model, with the files the content build made. Include in
// one source file of a test program only (it includes GameFixture.h).
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "GameFixture.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/RenderWorldLocal.h"

class SampleMap : public GameTest {
protected:
	void SetUp() override {
		GameTest::SetUp();
		const std::string root = TAVRO_CONTENT "/base";
		for (const auto &entry : std::filesystem::recursive_directory_iterator(root)) {
			if (entry.is_regular_file()) {
				const std::string path = std::filesystem::relative(entry.path(), root).generic_string();
				Add(path, SampleFile(path));
			}
		}
		// the sample has no locations yet
		Add("def/location.def", "entityDef info_location { \"spawnclass\" \"kaLocationEntity\" }\n");
		ChangeFiles();
		tr.RegisterDeclClasses();
		ASSERT_EQ(StartGame(), "");
		tr.Init();
		world = static_cast<kaRenderWorldLocal *>(tr.AllocRenderWorld());
	}
	void TearDown() override {
		game->MapShutdown();
		tr.FreeRenderWorld(world);
		tr.Shutdown();
		GameTest::TearDown();
	}

	// A file of the sample game as the content build made it.
	static std::string SampleFile(const std::string &path) {
		std::ifstream in(TAVRO_CONTENT "/base/" + path, std::ios::binary);
		std::stringstream bytes;
		bytes << in.rdbuf();
		return bytes.str();
	}

	// Where a test replaces files of the sample before the game starts.
	virtual void ChangeFiles() {}

	// The box room loaded as the session's load steps load it, up to the
	// player's spawn.
	void LoadBoxRoom() {
		ASSERT_TRUE(world->InitFromMap("maps/testbox"));
		game->InitFromNewMap("maps/testbox.map", world, nullptr, false, false, 0);
		while (game->InitFromNewMapPump()) {
		}
	}

	kaRenderWorldLocal *world = nullptr;
};
