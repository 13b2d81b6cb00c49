// Monsters that fight in the box room: a monster class that shows the
// fields its fights change, a mortal script object (with "state_Killed"),
// a monster that can die into a ragdoll, a melee and a drop definition, and
// other actors to pick as enemies. Include it in one source file of a test
// program only (it holds a game class).
#pragma once

#include <string>

#include "MonsterFixture.h"
#include "vesk/player/Player.h"

// The monster with the fields the tests read and set in view.
class kaMonsterProbe : public kaAI {
public:
	KA_GAME_CLASS(kaMonsterProbe);

	using kaAI::AI_DAMAGE;
	using kaAI::AI_DEAD;
	using kaAI::AI_DEST_UNREACHABLE;
	using kaAI::AI_ENEMY_DEAD;
	using kaAI::AI_ENEMY_VISIBLE;
	using kaAI::AI_HIT_ENEMY;
	using kaAI::AI_PAIN;
	using kaAI::AI_SPECIAL_DAMAGE;
	using kaAI::AI_TALK;
	using kaAI::AI_ACTIVATED;
	using kaAI::aas;
	using kaAI::alignHeadTime;
	using kaAI::attackName;
	using kaAI::currentFocusPos;
	using kaAI::destLookAngles;
	using kaAI::eyeAngles;
	using kaAI::flashTime;
	using kaAI::focusEntity;
	using kaAI::focusTime;
	using kaAI::harvestEntity;
	using kaAI::headFocusRate;
	using kaAI::lastAttackTime;
	using kaAI::lastReachableEnemyPos;
	using kaAI::lastSeenEnemyPos;
	using kaAI::lastSeenReachableEnemyPos;
	using kaAI::lookAngles;
	using kaAI::lookMax;
	using kaAI::lookMin;
	using kaAI::muzzleFlashHandle;
	using kaAI::projectileClipModel;
	using kaAI::projectileDef;
	using kaAI::talkState;
	using kaAI::talkTarget;
	using kaAI::wakeOnFlashlight;
	using kaAI::RestoreAAS;
};

KA_GAME_CLASS_DEFINE(kaMonsterProbe, kaAI)
KA_GAME_CLASS_END

inline const char *const COMBAT_DEFS = R"(
model monster_fig
{
	mesh				models/test/figure.md5mesh
	anim af_pose		models/test/figure_idle.md5anim
	anim idle			models/test/figure_idle.md5anim
}

entityDef monster_probe
{
	"spawnclass"		"kaMonsterProbe"
	"scriptobject"		"monster_mortal"
	"model"				"monster_fig"
	"mins"				"-10 -10 0"
	"maxs"				"10 10 70"
	"health"			"100"
	"neverDormant"		"1"
}

entityDef weapon_flashlight
{
	"inherit"			"weapon_test"
	"flashPointLight"	"0"
	"flashTarget"		"300 0 0"
	"flashRight"		"0 -20 0"
	"flashUp"			"0 0 20"
}

entityDef harvest_probe
{
	"spawnclass"		"kaHarvestable"
	"give_item"			"health"
	"give_value"		"10"
}

entityDef melee_probe
{
	"damage"			"30"
	"kickDir"			"1 0 0"
}
)";

class MonstersFight : public MonsterInBox {
protected:
	void AddFiles() override {
		MonsterInBox::AddFiles();
		Add("def/monster_combat.def", COMBAT_DEFS);
		Add("script/vorn_main.script", SampleFile("script/vorn_main.script") + MonsterScript() +
			"object monster_mortal {\n" + MONSTER_FIELDS +
			"boolean AI_OBSTACLE_IN_PATH; boolean AI_DEST_UNREACHABLE; boolean AI_HIT_ENEMY; boolean AI_PUSHED;\n"
			"void init(); void state_Killed(); };\n"
			"void monster_mortal::init() {}\n"
			"void monster_mortal::state_Killed() {}\n");
	}

	// A fighting monster of the probe definition.
	kaMonsterProbe *Fighter(std::initializer_list<std::pair<const char *, const char *>> keys = {},
		const char *origin = "0 0 0") {
		LoadOnce();
		kaDict args;
		args.Set("classname", "monster_probe");
		args.Set("origin", origin);
		for (const auto &kv : keys) {
			args.Set(kv.first, kv.second);
		}
		kaEntity *ent = nullptr;
		EXPECT_EQ(GameError([&] { gameLocal.SpawnEntityDef(args, &ent); }), "");
		EXPECT_TRUE(ent && ent->IsType(kaMonsterProbe::Type));
		return static_cast<kaMonsterProbe *>(ent);
	}

	// An actor of the sample's test definition.
	kaActor *Actor(std::initializer_list<std::pair<const char *, const char *>> keys, const char *origin) {
		LoadOnce();
		kaDict args;
		args.Set("classname", "actor_test");
		args.Set("origin", origin);
		for (const auto &kv : keys) {
			args.Set(kv.first, kv.second);
		}
		kaEntity *ent = nullptr;
		EXPECT_EQ(GameError([&] { gameLocal.SpawnEntityDef(args, &ent); }), "");
		return static_cast<kaActor *>(ent);
	}

	// The player of the box room, standing at its middle looking along +x.
	kaPlayer *ThePlayer() {
		LoadOnce();
		if (!gameLocal.GetLocalPlayer()) {
			game->SpawnPlayer(0);
			Tics(1);
		}
		return static_cast<kaPlayer *>(gameLocal.GetLocalPlayer());
	}

	template <class T>
	static int CountOf() {
		int count = 0;
		for (kaEntity *ent : gameLocal.entities) {
			count += ent && ent->IsType(T::Type);
		}
		return count;
	}
};
