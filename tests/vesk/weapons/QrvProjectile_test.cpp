// The energy projectile in the sample game's box room: beams to the actors
// in reach, the flying beams hurting only the first target every 333 ms,
// the player in a beam seeing the QRV overlay until the beams go, and the
// explosion: no beam damage without an owner, never to the players'
// entities, no splash when it hit nothing directly, beams removed.
#include "support/BoxRoomPlayer.h"
#include "vesk/weapons/QrvProjectile.h"

namespace {

const char *const QRV_DEFS = R"(
entityDef projectile_qrv_test {
	"spawnclass" "kaQRVProjectile" "mins" "-1 -1 -1" "maxs" "1 1 1" "mass" "1" "velocity" "0 0 0"
	"remove_time" "100000" "damageRadius" "300" "def_damageFreq" "damage_actor_test" "def_damage" "damage_actor_test"
	"beam_WidthFly" "2" "beam_WidthExplode" "8"
}
)";

class QrvInBox : public BoxRoomPlayer {
protected:
	void AddFiles() override { Add("def/projectile_qrv.def", QRV_DEFS); }
	kaQRVProjectile *Fired(kaEntity *shooter, const kaVec3 &at) {
		kaQRVProjectile *shot = Spawned<kaQRVProjectile>("projectile_qrv_test");
		if (shot) {
			shot->Create(shooter, at, kaVec3(1, 0, 0));
			shot->Launch(at, kaVec3(1, 0, 0), vec3_origin);
		}
		return shot;
	}
	kaActor *Actor(const kaVec3 &at) {
		kaDict args;
		args.Set("classname", "actor_test");
		args.Set("origin", at.ToString());
		kaEntity *ent = nullptr;
		gameLocal.SpawnEntityDef(args, &ent);
		EXPECT_TRUE(ent && ent->IsType(kaActor::Type));
		// the test actor stands in for a monster: awake and vulnerable
		if (ent) {
			ent->fl.takedamage = true;
			ent->BecomeActive(TH_THINK);
		}
		return static_cast<kaActor *>(ent);
	}
	static trace_t Nothing() {
		trace_t tr = {};
		tr.fraction = 1.0f;
		return tr;
	}
};

// Two actors in reach: both beamed, only the first listed is hurt, once
// each 333 ms; the player in reach sees the overlay until the beams go.
TEST_F(QrvInBox, OnlyTheFirstBeamHurtsWhileItsTargetLives) {
	ASSERT_NE(Held(), nullptr);
	kaActor *a = Actor(kaVec3(150, 80, 0));
	kaActor *b = Actor(kaVec3(150, -80, 0));
	ASSERT_TRUE(a && b);
	Tics(1);
	kaQRVProjectile *shot = Fired(nullptr, kaVec3(100, 0, 40));
	ASSERT_NE(shot, nullptr);
	ASSERT_EQ(shot->NumBeams(), 3) << "two actors and the player";
	EXPECT_TRUE(player->playerView.qrvVision);
	for (int i = 0; i < 3; i++) {
		EXPECT_GE(shot->Beam(i).beamHandle, 0);
		EXPECT_FLOAT_EQ(shot->Beam(i).beamEntity.shaderParms[11], 2.0f);
	}
	kaEntity *first = shot->Beam(0).target.GetEntity();
	std::vector<int> before;
	for (int i = 0; i < 3; i++) before.push_back(shot->Beam(i).target.GetEntity()->health);
	const int launched = gameLocal.time;
	while (gameLocal.time < launched + 1100) {
		Tics(1);
	}
	// three steps of more than 333 ms each on the tics of 16 ms
	EXPECT_EQ(first->health, before[0] - 3 * 10);
	for (int i = 1; i < 3; i++) {
		EXPECT_EQ(shot->Beam(i).target.GetEntity()->health, before[i]) << i;
	}
	shot->FreeBeams();
	EXPECT_FALSE(player->playerView.qrvVision);
	for (int i = 0; i < 3; i++) EXPECT_EQ(shot->Beam(i).beamHandle, -1);
}

// Without an owner the explosion deals no beam damage; having hit nothing
// directly it has no splash and the beams go at once.
TEST_F(QrvInBox, AnOwnerlessExplosionHurtsNoBeamTargetAndRemovesTheBeams) {
	ASSERT_NE(Held(), nullptr);
	kaActor *a = Actor(kaVec3(150, 80, 0));
	ASSERT_NE(a, nullptr);
	Tics(1);
	kaQRVProjectile *shot = Fired(nullptr, kaVec3(100, 0, 40));
	ASSERT_NE(shot, nullptr);
	ASSERT_GE(shot->NumBeams(), 1);
	const int health = a->health;
	shot->Explode(Nothing(), nullptr);
	EXPECT_EQ(a->health, health);
	EXPECT_TRUE(shot->LaunchFlags() & kaProjectile::LAUNCH_NO_SPLASH_DAMAGE);
	Tics(1);
	for (int i = 0; i < shot->NumBeams(); i++) EXPECT_EQ(shot->Beam(i).beamHandle, -1);
}

// The explosion hurts the beam targets it reaches, but never a player's
// entity; the beams widen and go 750 ms later.
TEST_F(QrvInBox, TheExplosionBeamsSpareThePlayersEntities) {
	ASSERT_NE(Held(), nullptr);
	kaActor *shooter = Actor(kaVec3(-150, 0, 0));
	kaActor *b = Actor(kaVec3(150, 80, 0));
	ASSERT_TRUE(shooter && b);
	Tics(1);
	kaQRVProjectile *shot = Fired(shooter, kaVec3(100, 0, 40));
	ASSERT_NE(shot, nullptr);
	ASSERT_EQ(shot->NumBeams(), 2) << "the player and b; the owner takes no beam";
	const int health = b->health;
	const int playerHealth = player->health;
	shot->Explode(Nothing(), b);
	EXPECT_EQ(b->health, health - 10);
	EXPECT_EQ(player->health, playerHealth);
	for (int i = 0; i < 2; i++) {
		EXPECT_FLOAT_EQ(shot->Beam(i).beamEntity.shaderParms[11], 8.0f) << "the beams widen";
	}
	EXPECT_FALSE(shot->LaunchFlags() & kaProjectile::LAUNCH_NO_SPLASH_DAMAGE);
	EXPECT_GE(shot->Beam(0).beamHandle, 0) << "removed 750 ms later";
	Tics(50);
	EXPECT_EQ(shot->Beam(0).beamHandle, -1);
}

}  // namespace
