// A monster in a save game of the box room: saved, restored and saved again
// its actor part and its own write the same bytes, it comes back with its enemy, projectile
// definition, emitters, physics and script links, and what is rebuilt rather than
// stored (the muzzle flash, the projectile's clip model) starts afresh.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "CombatFixture.h"
#include "kalib/services/File.h"
#include "vesk/gamesys/SaveGame.h"

namespace {

class MonsterSaves : public MonstersFight {
protected:
	std::string SaveGame() {
		kaFile_Memory file("save");
		game->SaveGame(&file);
		return std::string(file.GetDataPtr(), size_t(file.Length()));
	}
	bool RestoreGame(const std::string &bytes) {
		kaFile_Memory file("save", bytes.data(), int(bytes.size()));
		bool restored = false;
		const std::string err =
			GameError([&] { restored = game->InitFromSaveGame("maps/testbox.map", world, nullptr, &file); });
		EXPECT_EQ(err, "");
		return restored;
	}
	// The monster's actor part and its own part of the save image, as a
	// save game writes them; references to other objects write as none.
	static std::string ActorAndMonsterImage(const kaAI *monster) {
		kaFile_Memory file("image");
		{
			kaSaveGame save(&file);
			monster->kaActor::Save(&save);
			monster->kaAI::Save(&save);
		}
		return std::string(file.GetDataPtr(), size_t(file.Length()));
	}
	// Where two images first differ, npos when they are equal.
	static size_t FirstDifference(const std::string &a, const std::string &b) {
		const size_t n = std::min(a.size(), b.size());
		for (size_t i = 0; i < n; i++) {
			if (a[i] != b[i]) {
				return i;
			}
		}
		return a.size() == b.size() ? std::string::npos : n;
	}
	static kaMonsterProbe *Named(const char *name) {
		kaEntity *ent = gameLocal.FindEntity(name);
		EXPECT_TRUE(ent && ent->IsType(kaMonsterProbe::Type)) << name;
		return static_cast<kaMonsterProbe *>(ent);
	}
};

TEST_F(MonsterSaves, ASavedMonsterComesBackWholeAndSavesTheSameBytes) {
	kaPlayer *player = ThePlayer();
	kaMonsterProbe *monster =
		Fighter({ { "name", "gunner" }, { "def_projectile", "projectile_test" }, { "flashRadius", "100" },
					{ "flashColor", "1 0.5 0" }, { "look_joint head", "0.5 0.5 0" } },
			"120 40 0");
	Fighter({ { "name", "unarmed" } }, "120 -40 0");
	monster->SetEnemy(player);
	player->savingThrowTime = 1234;  // the player keeps its window too
	monster->BeginAttack("melee_probe");
	ASSERT_NE(monster->LaunchProjectile(nullptr, player, false), nullptr);
	ASSERT_NE(monster->muzzleFlashHandle, -1);
	monster->CreateProjectile(kaVec3(130, 40, 40), kaVec3(1, 0, 0));  // prepared, not launched
	ASSERT_NE(monster->projectileClipModel, nullptr);
	ASSERT_NE(monster->StartEmitter("exhaust", "flash", "smoke_probe.prt"), nullptr);
	const std::string wholeImage = ActorAndMonsterImage(monster);

	const std::string first = SaveGame();
	ASSERT_TRUE(RestoreGame(first));
	kaMonsterProbe *back = Named("gunner");
	ASSERT_NE(back, nullptr);
	const std::string whole = ActorAndMonsterImage(back);
	EXPECT_EQ(whole.size(), wholeImage.size());
	EXPECT_EQ(FirstDifference(whole, wholeImage), std::string::npos);

	EXPECT_EQ(back->GetEnemy(), gameLocal.GetLocalPlayer());
	EXPECT_EQ(static_cast<kaPlayer *>(gameLocal.GetLocalPlayer())->savingThrowTime, 1234);
	EXPECT_EQ(back->GetEnemy()->enemyList.Next(), back);
	EXPECT_EQ(back->attackName, "melee_probe");
	EXPECT_EQ(back->projectileDef, gameLocal.FindEntityDefDict("projectile_test", false));
	EXPECT_EQ(back->GetPhysics(), &back->MonsterPhysics());
	EXPECT_EQ(back->LookJoints().Num(), 1);
	ASSERT_NE(back->GetEmitter("exhaust"), nullptr);
	EXPECT_TRUE(back->GetEmitter("exhaust")->IsBoundTo(back));
	EXPECT_EQ(back->muzzleFlashHandle, -1);  // the flash comes back unlit
	EXPECT_EQ(back->projectileClipModel, nullptr);
	EXPECT_EQ(Named("unarmed")->projectileDef, nullptr);
	EXPECT_FALSE(back->AI_DEAD);  // the script links are made again

	// it fights on
	Tics(3);
	EXPECT_NE(back->LaunchProjectile(nullptr, back->GetEnemy(), false), nullptr);
}

// A move whose kind, command or status is none of their values is the
// restore error (the command names its text by its value).
TEST_F(MonsterSaves, AMoveOfNoKnownKindCommandOrStatusIsTheRestoreError) {
	const struct {
		int32_t type, command, status;
		const char *field;  // what the error names
	} cases[] = {
		{NUM_MOVETYPES, MOVE_NONE, MOVE_STATUS_DONE, "move type 5"},
		{MOVETYPE_ANIM, NUM_MOVE_COMMANDS, MOVE_STATUS_DONE, "move command 13"},
		{MOVETYPE_ANIM, -1, MOVE_STATUS_DONE, "move command -1"},
		{MOVETYPE_ANIM, MOVE_WANDER, MOVE_STATUS_BLOCKED_BY_MONSTER + 1, "move status 9"},
	};
	for (const auto &c : cases) {
		std::string bytes(256, '\0');
		memcpy(&bytes[0], &c.type, 4);
		memcpy(&bytes[4], &c.command, 4);
		memcpy(&bytes[8], &c.status, 4);
		kaFile_Memory file("move", bytes.data(), int(bytes.size()));
		kaRestoreGame savefile(&file);
		kaMoveState move;
		EXPECT_EQ(GameFailure([&] { move.Restore(&savefile); }),
			tavro_test::Failure(ERR_GAME, CAUSE_BAD_FORMAT, c.field));
	}
}

TEST_F(MonsterSaves, ARagdollAndAGoneProjectileDefinitionComeBack) {
	ThePlayer();
	kaMonsterProbe *limp = Fighter({ { "name", "limp" }, { "ragdoll", "ragdoll_test" } }, "100 0 0");
	limp->Killed(nullptr, nullptr, 200, kaVec3(1, 0, 0), 0);
	ASSERT_TRUE(limp->IsActiveAF());
	kaMonsterProbe *gunner = Fighter({ { "name", "gunner" }, { "def_projectile", "projectile_test" } }, "0 80 0");
	gunner->spawnArgs.Set("def_projectile", "projectile_gone");
	Tics(2);

	ASSERT_TRUE(RestoreGame(SaveGame()));
	kaMonsterProbe *body = Named("limp");
	EXPECT_TRUE(body->IsActiveAF());
	EXPECT_NE(body->GetPhysics(), &body->MonsterPhysics());
	EXPECT_TRUE(body->AI_DEAD);
	const kaDict *gone = Named("gunner")->projectileDef;
	ASSERT_NE(gone, nullptr);
	EXPECT_EQ(gone, gameLocal.FindEntityDefDict("projectile_gone", false));
	Tics(2);
}

// Navigation data is taken again only for the gravity it was made for.
TEST_F(MonsterSaves, AMonsterOfAnotherGravityComesBackWithoutNavigation) {
	ThePlayer();
	AddAAS("aas_fits", kaBounds(kaVec3(-16, -16, 0), kaVec3(16, 16, 72)));
	const struct {
		const char *gravityDir;
		bool navigates;
	} cases[] = {
		{ "0 0 -1", true },
		{ "0 0.01 -1", false },
		{ "0 0 -2", false },
	};
	for (const auto &c : cases) {
		kaMonsterProbe *monster = Fighter({ { "use_aas", "aas_fits" }, { "gravityDir", c.gravityDir } }, "100 0 0");
		ASSERT_EQ(monster->aas, aas) << c.gravityDir;
		monster->aas = nullptr;  // as a restore's empty monster has it
		monster->RestoreAAS();
		EXPECT_EQ(monster->aas, c.navigates ? aas : nullptr) << c.gravityDir;
		delete monster;
	}
}

// The player's spots on the navigation sets and its smoothed origin come
// back from a save as they were.
TEST_F(MonsterSaves, ThePlayersNavigationSpotsComeBackFromASave) {
	kaPlayer *player = ThePlayer();
	player->aasLocations.SetNum(2);
	player->aasLocations[0] = {3, kaVec3(10, 20, 0)};
	player->aasLocations[1] = {0, kaVec3(-5, 0, 1)};
	player->smoothedOrigin = kaVec3(7, 8, 9);
	ASSERT_TRUE(RestoreGame(SaveGame()));
	const kaPlayer *back = static_cast<kaPlayer *>(gameLocal.GetLocalPlayer());
	ASSERT_NE(back, nullptr);
	ASSERT_EQ(back->aasLocations.Num(), 2);
	EXPECT_EQ(back->aasLocations[0].areaNumber, 3);
	EXPECT_EQ(back->aasLocations[0].position, kaVec3(10, 20, 0));
	EXPECT_EQ(back->aasLocations[1].areaNumber, 0);
	EXPECT_EQ(back->aasLocations[1].position, kaVec3(-5, 0, 1));
	EXPECT_EQ(back->smoothedOrigin, kaVec3(7, 8, 9));
}

}  // namespace
