// A fixture for the game object: the engine core's real common object,
// console variables, commands and declaration manager over files in memory
// that hold a minimal game (an empty event declaration file, a main script
// and the area-awareness types). The test entity classes below are game
// classes: include this header in one source file of a test program only.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "framework/UsercmdGen.h"
#include "framework/decl/DeclManager.h"
#include "support/EngineCore.h"
#include "sys/sys_public.h"
#include "vesk/Entity.h"
#include "vesk/Game_local.h"
#include "vesk/Player.h"

// An entity of no particular kind.
class TestEntity : public kaEntity {
public:
	KA_GAME_CLASS(TestEntity);
};

KA_GAME_CLASS_DEFINE(TestEntity, kaEntity)
KA_GAME_CLASS_END

class GameTest : public EngineCoreTest {
protected:
	void SetUp() override {
		EngineCoreTest::SetUp();
		static const bool libraryStarted = (kaLib::Init(), true);
		(void)libraryStarted;
		oldFiles = fileSystem;
		fileSystem = &services.files;
		oldSys = sys;
		sys = &services.sys;
		Add("script/vorn_defs.script", "");
		Add("script/vorn_main.script", "void main() {}\n");
		Add("def/aas.def", "entityDef aas_types { \"type0\" \"aas48\" }\n");
	}
	void TearDown() override {
		entities.clear();
		if (started) {
			game->Shutdown();
		}
		declManager->Shutdown();
		fileSystem = oldFiles;
		sys = oldSys;
		Usercmd_SetRate(60);
		EngineCoreTest::TearDown();
	}

	void Add(const std::string &path, const std::string &text) { services.files.AddFile(path, text); }

	// Starts the declarations and the game; the game error Init raised, or "".
	std::string StartGame() {
		declManager->Init();
		started = true;
		try {
			game->Init();
		} catch (const kaException &e) {
			return e.error;
		}
		return "";
	}

	// The game started with a player start defined, its entity table as a
	// map load leaves it: the client slots reserved, nothing else.
	void StartWithEmptyTable() {
		Add("def/start.def", "entityDef info_player_start { }\n");
		ASSERT_EQ(StartGame(), "");
		gameLocal.firstFreeEntity = MAX_CLIENTS;
		gameLocal.numEntities = MAX_CLIENTS;
	}

	// The game error the call raises; "" when it raises none.
	template <class F>
	std::string GameError(F call) {
		commonLocal.ClearErrorHistory();
		try {
			call();
		} catch (const kaException &e) {
			return e.error;
		}
		return "";
	}

	// A new entity of the class, off the active list as its first visual
	// update leaves it once that is presented, so that only the think flags a
	// test sets put it there; the fixture deletes it at the end.
	template <class T>
	T *Spawn(const kaDict &args = kaDict()) {
		kaEntity *ent = gameLocal.SpawnEntityType(T::Type, &args);
		if (ent && ent->thinkFlags == TH_UPDATEVISUALS) {
			ent->thinkFlags = 0;
			ent->activeNode.Remove();
		}
		entities.emplace_back(ent);
		return static_cast<T *>(ent);
	}
	template <class T>
	T *SpawnAt(int entityNumber) {
		kaDict args;
		args.Set("spawn_entnum", std::to_string(entityNumber).c_str());
		return Spawn<T>(args);
	}

	std::vector<std::unique_ptr<kaEntity>> entities;
	kaFileSystem *oldFiles = nullptr;
	kaSys *oldSys = nullptr;
	bool started = false;
};
