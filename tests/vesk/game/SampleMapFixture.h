// A fixture for the sample game's box room: the game fixture's real game
// over every file the content build made, the real render system and a
// render world for the map. Include it in one source file of a test program
// only (it holds game classes).
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "framework/services/UserInterface.h"
#include "framework/session/SessionLocal.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/RenderWorldLocal.h"

// A cross build makes no sample content: there the box-room tests skip.
#ifndef TAVRO_CONTENT
#define TAVRO_CONTENT ""
#define TAVRO_NO_SAMPLE_CONTENT 1
#endif

class SampleMap : public GameTest {
protected:
	void SetUp() override {
#ifdef TAVRO_NO_SAMPLE_CONTENT
		skipped = true;
		GTEST_SKIP() << "this build has no sample content";
#endif
		GameTest::SetUp();
		const std::string root = TAVRO_CONTENT "/base";
		for (const auto &entry : std::filesystem::recursive_directory_iterator(root)) {
			if (entry.is_regular_file()) {
				const std::string path = std::filesystem::relative(entry.path(), root).generic_string();
				Add(path, SampleFile(path));
			}
		}
		AddFiles();
		tr.RegisterDeclClasses();
		ASSERT_EQ(StartGame(), "");
		// the sample game's texts, as the engine's start-up loads them
		commonLocal.LanguageDict().Load("strings/english.lang");
		tr.Init();
		// the GUIs' device context with the sample font (the HUD's texts), in
		// the folder of the system's language
		cvarSystem->SetCVarString("sys_lang", "english");
		uiManager->Init();
		world = static_cast<kaRenderWorldLocal *>(tr.AllocRenderWorld());
		// the GUIs (the player's HUD) read their save images by the version
		// the session's load sets; the fixture restores the game alone
		sessLocal.saveVersion = SAVEGAME_VERSION;
	}
	void TearDown() override {
		if (skipped) {
			return;
		}
		game->MapShutdown();
		tr.FreeRenderWorld(world);
		tr.Shutdown();
		GameTest::TearDown();
		// the GUIs the map's entities loaded (the player's HUD and
		// crosshair) stay with the GUI manager until it shuts down, as
		// they do in the engine
		uiManager->Shutdown();
	}

	// A file of the sample game as the content build made it.
	static std::string SampleFile(const std::string &path) {
		std::ifstream in(TAVRO_CONTENT "/base/" + path, std::ios::binary);
		std::stringstream bytes;
		bytes << in.rdbuf();
		return bytes.str();
	}

	// The test's own files over the content's, before the game starts.
	virtual void AddFiles() {}

	// Loads the box room and runs the map's spawn pump to its end, up to the
	// player's spawn.
	void LoadBoxRoom() {
		ASSERT_TRUE(world->InitFromMap("maps/testbox"));
		game->InitFromNewMap("maps/testbox.map", world, nullptr, false, false, 0);
		while (game->InitFromNewMapPump()) {
		}
	}

	// Runs n game tics with no player input.
	void Tics(int n) {
		usercmd_t cmds[MAX_CLIENTS] = {};
		for (int i = 0; i < n; i++) {
			game->RunFrame(cmds);
		}
	}

	// The game's entities of the class T, oldest first.
	template <class T>
	static std::vector<T *> EntitiesOf() {
		std::vector<T *> found;
		for (kaEntity *ent : gameLocal.entities) {
			if (ent && ent->IsType(T::Type)) {
				found.push_back(static_cast<T *>(ent));
			}
		}
		return found;
	}

	kaRenderWorldLocal *world = nullptr;
	bool skipped = false;
};
