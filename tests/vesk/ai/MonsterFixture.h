// The box room of the sample game with monsters of a test definition:
// spawning with spawn keys, hand-built navigation over the room's floor, and
// running game tics.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "support/AASBuilder.h"
#include "framework/decl/DeclManager.h"
#include "framework/services/sound.h"
#include "vesk/ai/AAS_local.h"
#include "vesk/ai/AI.h"
#include "vesk/game/SampleMapFixture.h"

inline const char *const MONSTER_FIELDS =
	"boolean AI_TALK; boolean AI_DAMAGE; boolean AI_PAIN; float AI_SPECIAL_DAMAGE; boolean AI_DEAD;\n"
	"boolean AI_ENEMY_VISIBLE; boolean AI_ENEMY_IN_FOV; boolean AI_ENEMY_DEAD; boolean AI_MOVE_DONE;\n"
	"boolean AI_ONGROUND; boolean AI_ACTIVATED; boolean AI_FORWARD; boolean AI_JUMP; boolean AI_BLOCKED;\n";

// A quiet monster with every field (and the state a death enters), and two
// that lack some.
inline std::string MonsterScript() {
	return std::string("object monster_quiet {\n") + MONSTER_FIELDS +
		   "boolean AI_OBSTACLE_IN_PATH; boolean AI_DEST_UNREACHABLE; boolean AI_HIT_ENEMY; boolean AI_PUSHED;\n"
		   "void init(); void state_Killed(); };\n"
		   "void monster_quiet::init() {}\n"
		   "void monster_quiet::state_Killed() {}\n"
		   "object monster_nopushed {\n" +
		   MONSTER_FIELDS +
		   "boolean AI_OBSTACLE_IN_PATH; boolean AI_DEST_UNREACHABLE; boolean AI_HIT_ENEMY;\n"
		   "void init(); };\n"
		   "void monster_nopushed::init() {}\n"
		   "object monster_noroute {\n" +
		   MONSTER_FIELDS +
		   "boolean AI_HIT_ENEMY; boolean AI_PUSHED;\n"
		   "void init(); };\n"
		   "void monster_noroute::init() {}\n";
}

inline const char *const MONSTER_DEF = R"(
entityDef monster_case
{
	"spawnclass"		"kaAI"
	"scriptobject"		"monster_quiet"
	"model"				"actor_test"
	"mins"				"-10 -10 0"
	"maxs"				"10 10 70"
	"health"			"100"
	"neverDormant"		"1"
}
)";

class MonsterInBox : public SampleMap {
protected:
	void AddFiles() override {
		Add("def/monster_cases.def", MONSTER_DEF);
		Add("script/vorn_main.script", SampleFile("script/vorn_main.script") + MonsterScript());
	}
	void SetUp() override {
		// sound shaders as the sound system makes them, for the chatter
		oldSoundAllocator = declAllocators.sound;
		declAllocators.sound = kaDeclAllocator<kaSoundShader>;
		SampleMap::SetUp();
	}
	void TearDown() override {
		if (!skipped) {
			RemoveAAS();
		}
		SampleMap::TearDown();
		declAllocators.sound = oldSoundAllocator;
	}

	void LoadOnce() {
		if (!gameLocal.world) {
			LoadBoxRoom();
		}
	}

	// A monster of the test's definition; the error its spawn raised in err.
	kaAI *Spawn(std::initializer_list<std::pair<const char *, const char *>> keys = {}, std::string *err = nullptr,
		const char *origin = "0 0 0") {
		LoadOnce();
		kaDict args;
		args.Set("classname", "monster_case");
		args.Set("origin", origin);
		for (const auto &kv : keys) {
			args.Set(kv.first, kv.second);
		}
		kaEntity *ent = nullptr;
		const std::string error = GameError([&] { gameLocal.SpawnEntityDef(args, &ent); });
		if (err) {
			*err = error;
		} else {
			EXPECT_EQ(error, "");
		}
		return static_cast<kaAI *>(ent);
	}

	// A navigation set of the name with one area over the room's floor (or
	// the areas given, unlinked), made for figures within the box.
	void AddAAS(const char *name, const kaBounds &box, std::initializer_list<kaBounds> areas = {}) {
		AASBuilder b;
		b.settings.boundingBoxes[0] = box;
		b.settings.numBoundingBoxes = 1;
		if (areas.size() == 0) {
			b.AddArea(kaBounds(kaVec3(-240, -240, 0), kaVec3(240, 240, 100)));
		}
		for (const kaBounds &area : areas) {
			b.AddArea(area);
		}
		InstallAAS(name, b);
	}
	// The built navigation set under the name, for the game's monsters.
	void InstallAAS(const char *name, AASBuilder &b) {
		aas = new kaAASLocal;
		aas->file = new kaAASFileLocal;
		b.Build(*static_cast<kaAASFileLocal *>(aas->file));
		aas->SetupRouting();
		gameLocal.aasList.Append(aas);
		gameLocal.aasNames.Append(name);
	}
	void RemoveAAS() {
		if (aas) {
			gameLocal.aasList.Remove(aas);
			gameLocal.aasNames.RemoveIndex(gameLocal.aasNames.Num() - 1);
			delete aas;
			aas = nullptr;
		}
	}


	static int EntityCount() {
		int count = 0;
		for (kaEntity *ent : gameLocal.entities) {
			count += ent != nullptr;
		}
		return count;
	}

	// The script's view of one of the monster's boolean variables.
	static bool ScriptBool(kaAI *monster, const char *name) {
		return *reinterpret_cast<int *>(monster->scriptObject.GetVariable(name, ev_boolean)) != 0;
	}

	kaAASLocal *aas = nullptr;
	kaDecl *(*oldSoundAllocator)() = nullptr;
};
