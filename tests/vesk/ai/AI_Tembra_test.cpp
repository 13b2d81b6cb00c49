// The Tembra boss in the lit room with the hall's barrel: with no enemy it
// chooses nothing to throw and a throw goes along its facing; with the
// player as its enemy it picks the barrel unless the barrel would fly
// through the boss or is too near the enemy, and of two barrels it may pick
// either.
#include <cstring>
#include <set>

#include "MonsterFixture.h"
#include "vesk/ai/AI_Tembra.h"
#include "vesk/script/Program.h"
#include "vesk/world/Moveable.h"

namespace {

class Tembra : public MonsterInBox {
protected:
	kaAI_Tembra *SpawnBoss(const char *origin, const char *angle) {
		EXPECT_TRUE(world->InitFromMap("maps/testroom"));
		game->InitFromNewMap("maps/testroom.map", world, nullptr, false, false, 0);
		while (game->InitFromNewMapPump()) {
		}
		kaAI *boss = Spawn({{"spawnclass", "kaAI_Tembra"}, {"angle", angle}}, nullptr, origin);
		EXPECT_TRUE(boss && boss->IsType(kaAI_Tembra::Type));
		return static_cast<kaAI_Tembra *>(boss);
	}
	// The entity the last event returned to a script, null for none.
	static kaEntity *Returned() {
		int reference = -1;
		std::memcpy(&reference, GameProgram().returnDef->value.bytePtr, sizeof(reference));
		return reference > 0 ? gameLocal.entities[reference - 1] : nullptr;
	}
	static kaMoveable *Barrel() { return static_cast<kaMoveable *>(gameLocal.FindEntity("barrel")); }
};

TEST_F(Tembra, WithoutAnEnemyNothingIsChosenAndAThrowFollowsTheFacing) {
	kaAI_Tembra *boss = SpawnBoss("-100 0 0", "90");
	ASSERT_NE(Barrel(), nullptr);
	ASSERT_EQ(boss->Enemy(), nullptr);
	GameProgram().ReturnEntity(boss->entityNumber);
	boss->Event_ChooseObjectToThrow(kaVec3(-512, -512, -64), kaVec3(512, 512, 256), 500.0f, 0.0f, 0.0f);
	EXPECT_EQ(Returned(), nullptr) << "the barrel in reach is not looked at";

	Barrel()->EnableDamage(false, 0.0f);
	boss->Event_ThrowObjectAtEnemy(Barrel(), 300.0f);
	const kaVec3 velocity = Barrel()->GetPhysics()->GetLinearVelocity();
	EXPECT_NEAR(velocity.x, 0.0f, 0.01f);
	EXPECT_NEAR(velocity.y, 300.0f, 0.01f) << "along the boss's facing, yaw 90";
	EXPECT_NEAR(velocity.z, 0.0f, 0.01f);
	EXPECT_TRUE(Barrel()->DamageEnabled()) << "a thrown moveable hurts what it hits";

	boss->Event_ThrowObjectAtEnemy(nullptr, 300.0f);  // a script's null is ignored
}

TEST_F(Tembra, TheBarrelIsChosenUnlessItsWayToTheEnemyRunsThroughTheBoss) {
	// the player stands at (-192 -64), the barrel at the hall's middle
	const struct {
		const char *bossOrigin;
		float minDist;
		bool chosen;
	} cases[] = {
		{"100 150 0", 0.0f, true},
		{"-100 -30 0", 0.0f, false},   // on the barrel's line to the player
		{"100 150 0", 1000.0f, false},  // the barrel is nearer the enemy than that
	};
	for (const auto &c : cases) {
		kaAI_Tembra *boss = SpawnBoss(c.bossOrigin, "0");
		game->SpawnPlayer(0);
		Tics(2);
		boss->SetEnemy(static_cast<kaActor *>(gameLocal.GetLocalPlayer()));
		ASSERT_NE(boss->Enemy(), nullptr);
		GameProgram().ReturnEntity(boss->entityNumber);
		boss->Event_ChooseObjectToThrow(kaVec3(-512, -512, -64), kaVec3(512, 512, 256), 600.0f, c.minDist, 32.0f);
		EXPECT_EQ(Returned(), c.chosen ? static_cast<kaEntity *>(Barrel()) : nullptr) << c.bossOrigin;
		game->MapShutdown();
	}
}

TEST_F(Tembra, TheSearchStartsAtARandomObject) {
	kaAI_Tembra *boss = SpawnBoss("100 150 0", "0");
	// a second barrel beside the first, of the same brush model
	kaDict args = Barrel()->spawnArgs;
	args.Set("name", "barrel2");
	args.Set("origin", (Barrel()->GetPhysics()->GetOrigin() + kaVec3(0, 48, 0)).ToString());
	kaEntity *second = nullptr;
	ASSERT_TRUE(gameLocal.SpawnEntityDef(args, &second));
	ASSERT_TRUE(second->IsType(kaMoveable::Type));
	game->SpawnPlayer(0);
	Tics(2);
	boss->SetEnemy(static_cast<kaActor *>(gameLocal.GetLocalPlayer()));
	std::set<kaEntity *> chosen;
	for (int i = 0; i < 32; i++) {
		GameProgram().ReturnEntity(boss->entityNumber);
		boss->Event_ChooseObjectToThrow(kaVec3(-512, -512, -64), kaVec3(512, 512, 256), 600.0f, 0.0f, 32.0f);
		chosen.insert(Returned());
	}
	EXPECT_EQ(chosen, (std::set<kaEntity *>{Barrel(), second}));
	game->MapShutdown();
}

}  // namespace
