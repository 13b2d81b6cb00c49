// A game core for the game object system's tests: settable clocks and
// network role, entity slots holding TestEntity objects, recorded warnings,
// developer prints, time-group switches and debug lines, a sound world whose
// saved state is a few marker bytes and whose emitters are numbered fakes,
// the null object's trace-model cache and clip world, and no physics on the
// entities; Error throws kaException. GameTest
// installs it with the service doubles and starts the event and class
// systems for each test.
//
// TestEntity is a game class: include this header in one source file of a
// test program only.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/decl/DeclManager.h"
#include "kalib/math/Matrix.h"
#include "kalib/math/Vector.h"
#include "kalib/services/File.h"
#include "support/Caught.h"
#include "support/NullDeclManager.h"
#include "support/TestServices.h"
#include "vesk/gamesys/Class.h"
#include "vesk/gamesys/GameCore.h"

// The entities of the tests: a slot number, a time group and a name.
class TestEntity : public kaClass {
public:
	KA_GAME_CLASS(TestEntity);
	int entityNumber = 0;
	int timeGroup = 0;
	std::string name = "entity";
};

KA_GAME_CLASS_DEFINE(TestEntity, kaClass)
KA_GAME_CLASS_END

inline kaEntity *AsKaEntity(TestEntity *ent) {
	return reinterpret_cast<kaEntity *>(ent);
}
inline const TestEntity *AsTestEntity(const kaEntity *ent) {
	return reinterpret_cast<const TestEntity *>(ent);
}

class TestGameCore : public kaGameCore {
public:
	static const int NUM_SLOTS = 4096;

	TestGameCore() {
		for (int i = 0; i < NUM_SLOTS; i++) {
			slots[i] = nullptr;
			spawnCounts[i] = -1;
		}
	}

	void Warning(const char *fmt, ...) override {
		va_list args;
		va_start(args, fmt);
		warnings.push_back(Format(fmt, args));
		va_end(args);
	}
	[[noreturn]] void Error(const char *fmt, ...) override {
		va_list args;
		va_start(args, fmt);
		lastError = Format(fmt, args);
		va_end(args);
		throw kaException(lastError.c_str(), ERR_GAME);
	}
	void DPrintf(const char *fmt, ...) override {
		va_list args;
		va_start(args, fmt);
		developerPrints += Format(fmt, args);
		va_end(args);
	}

	int GetTime() const override { return time; }
	int GetMSec() const override { return msec; }
	int GetFrameNum() const override { return frameNum; }
	int GetTimeGroupTime(int timeGroup) const override { return groupTime[timeGroup ? 1 : 0]; }
	void SelectTimeGroup(int timeGroup) override {
		selected.push_back(timeGroup);
		time = groupTime[timeGroup ? 1 : 0];
	}

	bool IsMultiplayer() const override { return multiplayer; }
	bool IsClient() const override { return client; }
	int GameState() const override { return gameState; }

	kaEntity *AsEntity(kaClass *object) const override {
		return object->IsType(TestEntity::Type) ? AsKaEntity(static_cast<TestEntity *>(object)) : nullptr;
	}
	int GetEntityNumber(const kaEntity *ent) const override { return AsTestEntity(ent)->entityNumber; }
	int GetTimeGroup(const kaEntity *ent) const override { return AsTestEntity(ent)->timeGroup; }
	const char *GetEntityName(const kaEntity *ent) const override { return AsTestEntity(ent)->name.c_str(); }
	kaEntity *GetEntity(int entityNumber) const override { return AsKaEntity(slots[entityNumber]); }
	int GetSpawnCount(int entityNumber) const override { return spawnCounts[entityNumber]; }
	bool IsScriptThread(const kaClass *object) const override {
		return threadType && object->IsType(*threadType);
	}

	void DebugLine(const kaVec4 &, const kaVec3 &start, const kaVec3 &end, int lifetime, bool depthTest) override {
		lines.push_back({start, end, lifetime, depthTest});
	}
	bool GetLocalPlayerView(kaVec3 &origin, kaMat3 &viewAxis) const override {
		if (!hasPlayer) {
			return false;
		}
		origin = playerOrigin;
		viewAxis = playerAxis;
		return true;
	}

	void WriteSoundWorld(kaFile *file) override { file->Write(soundState.data(), int(soundState.size())); }
	void ReadSoundWorld(kaFile *file) override {
		std::string got(soundState.size(), '\0');
		file->Read(&got[0], int(got.size()));
		soundReads.push_back(got);
	}
	int GetSoundEmitterIndex(const kaSoundEmitter *emitter) const override {
		for (size_t i = 0; i < emitters.size(); i++) {
			if (emitters[i] == emitter) {
				return int(i) + 1;
			}
		}
		return 0;
	}
	kaSoundEmitter *GetSoundEmitter(int index) override {
		return index > 0 && index <= int(emitters.size()) ? emitters[size_t(index) - 1] : nullptr;
	}
	void SaveTraceModels(kaSaveGame *savefile) override { nullCore.SaveTraceModels(savefile); }
	void RestoreTraceModels(kaRestoreGame *savefile) override { nullCore.RestoreTraceModels(savefile); }

	kaClip &GetClip() override { return nullCore.GetClip(); }
	kaRenderWorld *GetRenderWorld() const override { return nullptr; }
	const kaVec3 &GetGravity() const override { return nullCore.GetGravity(); }
	kaClass *EntityObject(kaEntity *ent) const override { return reinterpret_cast<TestEntity *>(ent); }
	kaPhysics *GetPhysics(const kaEntity *) const override { return nullptr; }
	void SetPhysics(kaEntity *, kaPhysics *) override {}
	bool GetMasterPosition(const kaEntity *ent, kaVec3 &origin, kaMat3 &axis) const override {
		return nullCore.GetMasterPosition(ent, origin, axis);
	}

	// Puts the entity into its slot with the next spawn count.
	void Place(TestEntity *ent, int entityNumber) {
		ent->entityNumber = entityNumber;
		slots[entityNumber] = ent;
		spawnCounts[entityNumber] = nextSpawnCount++;
	}
	void Vacate(int entityNumber) {
		slots[entityNumber] = nullptr;
		spawnCounts[entityNumber] = -1;
	}
	// Both clocks, with the slow one current.
	void SetClocks(int slow, int fast) {
		groupTime[0] = slow;
		groupTime[1] = fast;
		time = slow;
	}

	struct Line {
		kaVec3 start, end;
		int lifetime;
		bool depthTest;
	};

	int time = 0;
	int msec = 16;
	int frameNum = 0;
	int groupTime[2] = {0, 0};
	bool multiplayer = false;
	bool client = false;
	int gameState = 3;
	const kaTypeInfo *threadType = nullptr;
	TestEntity *slots[NUM_SLOTS];
	int spawnCounts[NUM_SLOTS];
	int nextSpawnCount = 1;
	bool hasPlayer = false;
	kaVec3 playerOrigin{0.0f, 0.0f, 0.0f};
	kaMat3 playerAxis{1, 0, 0, 0, 1, 0, 0, 0, 1};

	std::vector<std::string> warnings;
	std::string developerPrints;
	std::string lastError;
	std::string soundState = "SND";
	std::vector<std::string> soundReads;
	std::vector<kaSoundEmitter *> emitters;
	std::vector<int> selected;
	std::vector<Line> lines;

private:
	kaGameCoreNull nullCore;

	static std::string Format(const char *fmt, va_list args) {
		char text[kaException::MAX_ERROR_LEN];
		vsnprintf(text, sizeof(text), fmt, args);
		return text;
	}
};

// The doubles installed, the event system and the class registry started.
class GameTest : public ::testing::Test {
protected:
	void SetUp() override {
		oldCommon = common;
		oldCVars = cvarSystem;
		oldDecls = declManager;
		oldGame = gameCore;
		common = &services.common;
		cvarSystem = &services.cvars;
		declManager = &decls;
		gameCore = &game;
		kaEvent::Init();
		kaClass::Init();
		services.common.Clear();
	}
	void TearDown() override {
		kaEvent::Shutdown();
		kaClass::Shutdown();
		common = oldCommon;
		cvarSystem = oldCVars;
		declManager = oldDecls;
		gameCore = oldGame;
	}

	// The message of the game error the call raises; "" when it raises none.
	template <class F>
	std::string GameError(F call) {
		return tavro_test::Caught(call).text;
	}

	ScopedServices services;
	tavro_test::NullDeclManager decls;
	TestGameCore game;

private:
	kaCommon *oldCommon;
	kaCVarSystem *oldCVars;
	kaDeclManager *oldDecls;
	kaGameCore *oldGame;
};
