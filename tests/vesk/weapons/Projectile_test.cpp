// Projectiles in the sample game's box room: the test weapon's shot flies
// from the eye to the wall ahead, detonates there and leaves its decal; a
// launch's spread comes from the game's seeded generator, within the cone
// and the same for the same seed; the fuse, the fizzle and the explosion
// are final; an effect launches its projectile; a definition without mass
// cannot be launched; the console's test particle as every explosion's
// effect; a burst under water splashes.
#include <cmath>
#include <string>

#include "support/BoxRoomPlayer.h"
#include "vesk/entities/Camera.h"
#include "vesk/entities/Fx.h"
#include "vesk/player/PlayerCVars.h"
#include "vesk/weapons/Projectile.h"
#include "vesk/weapons/Weapon.h"
#include "vesk/weapons/WeaponCVars.h"
#include "vesk/world/Emitter.h"
#include "vesk/world/StaticEntity.h"

namespace {

const char *const PROBE_DEFS = R"(
entityDef projectile_nomass { "spawnclass" "kaProjectile" "mins" "-1 -1 -1" "maxs" "1 1 1" "velocity" "100 0 0" }
entityDef projectile_fused {
	"spawnclass" "kaProjectile" "mins" "-1 -1 -1" "maxs" "1 1 1" "velocity" "10 0 0" "mass" "1" "fuse" "0.5"
}
entityDef projectile_round {
	"inherit" "projectile_fused" "def_damage" "damage_bullet_chaingun" "model_smokespark" "models/test_effect"
}
entityDef weapon_marked {
	"inherit" "weapon_test" "weaponAngleOffsetAverages" "12345" "weaponAngleOffsetScale" "0.125"
	"weaponAngleOffsetMax" "77.5" "weaponOffsetTime" "321.5" "weaponOffsetScale" "0.0625"
}
entityDef weapon_power { "inherit" "weapon_test" "clipSize" "0" "powerAmmo" "1" }
entityDef water_pool { "spawnclass" "kaStaticEntity" "mins" "-32 -32 -32" "maxs" "32 32 32" }
)";

class ProjectileInBox : public BoxRoomPlayer {
protected:
	void AddFiles() override {
		Add("def/projectile_probe.def", PROBE_DEFS);
		Add("fx/launcher.fx", "fx fx/launcher { { duration 1 launch \"projectile_fused\" } }\n");
	}
	static std::vector<kaProjectile *> Projectiles() { return EntitiesOf<kaProjectile>(); }
	kaProjectile *Spawn(const char *def) { return Spawned<kaProjectile>(def); }
};

// The attack button fires one round from the clip: the projectile starts
// at the eye along the view, meets the wall ahead within a few tics,
// explodes there and marks it; it is gone after its remove time.
TEST_F(ProjectileInBox, TheTestWeaponsShotDetonatesOnTheWallAhead) {
	kaWeapon *weapon = Held();
	ASSERT_NE(weapon, nullptr);
	const int decalsBefore = Decals();
	Tics(1, BUTTON_ATTACK);
	Tics(1);
	EXPECT_EQ(weapon->AmmoInClip(), 7);
	std::vector<kaProjectile *> shots = Projectiles();
	ASSERT_EQ(shots.size(), 1u);
	kaProjectile *shot = shots[0];
	EXPECT_EQ(shot->GetOwner(), player);
	EXPECT_TRUE(player->AI_WEAPON_FIRED || shot->GetProjectileState() >= kaProjectile::LAUNCHED);
	Tics(10);
	EXPECT_EQ(shot->GetProjectileState(), kaProjectile::EXPLODED);
	// the box room's far wall lies along +x from the start
	EXPECT_GT(shot->GetPhysics()->GetOrigin().x, player->GetEyePosition().x + 32.0f);
	EXPECT_NEAR(shot->GetPhysics()->GetOrigin().z, player->GetEyePosition().z, 1.0f);
	EXPECT_GT(Decals(), decalsBefore);
	// one round fired and, the wall being no actor, no hit counted
	EXPECT_EQ(player->projectilesFired, 1);
	EXPECT_EQ(player->projectileHits, 0);
	Tics(100);
	EXPECT_TRUE(Projectiles().empty());
	EXPECT_EQ(logged.find("WARNING"), std::string::npos) << logged;
}

// A launch of twenty pellets in a ten-degree cone: every direction within
// the cone, not all the same, and the very same directions from the same
// seed.
TEST_F(ProjectileInBox, ASpreadIsWithinItsConeAndTheSameForTheSameSeed) {
	kaWeapon *weapon = Held();
	ASSERT_NE(weapon, nullptr);
	auto shoot = [&] {
		std::vector<kaVec3> dirs;
		gameLocal.random.SetSeed(1234);
		weapon->ResetAmmoClip();
		weapon->ProcessEvent(&EV_Weapon_AddToClip, 8);
		weapon->ProcessEvent(&EV_Weapon_LaunchProjectiles, 20, 10.0f, 0.0f, 1.0f, 1.0f);
		for (kaProjectile *p : Projectiles()) {
			kaVec3 v = p->GetPhysics()->GetLinearVelocity();
			v.Normalize();
			dirs.push_back(v);
			p->PostEventMS(&EV_Remove, 0);
		}
		Tics(1);
		return dirs;
	};
	const std::vector<kaVec3> first = shoot();
	const std::vector<kaVec3> second = shoot();
	ASSERT_EQ(first.size(), 20u);
	ASSERT_EQ(second.size(), 20u);
	const kaVec3 forward = player->firstPersonAxis[0];
	int apart = 0;
	for (size_t i = 0; i < first.size(); i++) {
		EXPECT_GE(first[i] * forward, std::cos(10.0f * kaMath::M_DEG2RAD) - 1e-4f);
		EXPECT_TRUE(first[i].Compare(second[i], 1e-6f));
		apart += !first[i].Compare(first[0], 1e-4f);
	}
	EXPECT_GT(apart, 10);
}

// A fuse already burnt by the time since firing fizzles the projectile at
// the next event run; a fizzled or exploded projectile stays as it ended.
// An effect's launch action launches its projectile. A definition without
// mass is refused at launch with its name.
TEST_F(ProjectileInBox, FusesEndingsAndADefinitionWithoutMass) {
	ASSERT_NE(Held(), nullptr);
	kaProjectile *fused = Spawn("projectile_fused");
	fused->Create(player, kaVec3(0, 0, 40), kaVec3(1, 0, 0));
	EXPECT_EQ(fused->GetProjectileState(), kaProjectile::CREATED);
	fused->Launch(kaVec3(0, 0, 40), kaVec3(1, 0, 0), vec3_origin, 1.0f);
	EXPECT_EQ(fused->GetProjectileState(), kaProjectile::LAUNCHED);
	Tics(1);
	EXPECT_EQ(fused->GetProjectileState(), kaProjectile::FIZZLED);
	EXPECT_TRUE(fused->IsHidden());
	trace_t here = {};
	here.contact.entityNum = ENTITYNUM_NONE;
	fused->Explode(here, nullptr);
	EXPECT_EQ(fused->GetProjectileState(), kaProjectile::FIZZLED);

	kaProjectile *exploded = Spawn("projectile_fused");
	exploded->Create(player, kaVec3(0, 0, 40), kaVec3(1, 0, 0));
	exploded->Launch(kaVec3(0, 0, 40), kaVec3(1, 0, 0), vec3_origin);
	exploded->Explode(here, nullptr);
	exploded->Fizzle();
	EXPECT_EQ(exploded->GetProjectileState(), kaProjectile::EXPLODED);

	// an effect's launch action launches its projectile along the effect's
	// facing, the effect its owner
	const kaMat3 facing = kaVec3(0, 1, 0).ToMat3();
	const kaVec3 at(0, 0, 40);
	kaEntityFx *fx = kaEntityFx::StartFx("fx/launcher", &at, &facing, nullptr, true);
	ASSERT_NE(fx, nullptr);
	Tics(2);
	kaProjectile *launched = nullptr;
	for (kaProjectile *p : Projectiles()) {
		launched = p->GetOwner() == fx ? p : launched;
	}
	ASSERT_NE(launched, nullptr);
	EXPECT_EQ(launched->GetProjectileState(), kaProjectile::LAUNCHED);
	EXPECT_GT(launched->GetPhysics()->GetLinearVelocity().y, 9.0f);

	kaProjectile *massless = Spawn("projectile_nomass");
	massless->Create(player, kaVec3(0, 0, 40), kaVec3(1, 0, 0));
	EXPECT_EQ(GameError([&] { massless->Launch(kaVec3(0, 0, 40), kaVec3(1, 0, 0), vec3_origin); }),
		"Invalid mass on 'projectile_nomass'\n");
}

// With the console's test particle on, every explosion shows it as its
// effect model, in place of the definition's (here none).
TEST_F(ProjectileInBox, TheConsolesTestParticleStandsInForTheEffect) {
	ASSERT_NE(Held(), nullptr);
	trace_t here = {};
	here.contact.entityNum = ENTITYNUM_NONE;
	g_testParticle.SetInteger(1);
	g_testParticleName.SetString("models/test_effect");
	kaProjectile *shot = Spawn("projectile_fused");
	shot->Create(player, kaVec3(0, 0, 40), kaVec3(1, 0, 0));
	shot->Launch(kaVec3(0, 0, 40), kaVec3(1, 0, 0), vec3_origin);
	shot->Explode(here, nullptr);
	g_testParticle.SetInteger(0);
	ASSERT_NE(shot->GetRenderEntity()->hModel, nullptr);
	EXPECT_STREQ(shot->GetRenderEntity()->hModel->Name(), "models/test_effect");
	EXPECT_FALSE(shot->IsHidden());

	kaProjectile *plain = Spawn("projectile_fused");
	plain->Create(player, kaVec3(0, 0, 40), kaVec3(1, 0, 0));
	plain->Launch(kaVec3(0, 0, 40), kaVec3(1, 0, 0), vec3_origin);
	plain->Explode(here, nullptr);
	EXPECT_TRUE(plain->IsHidden()) << "no effect model to show";
}

// A projectile bursting inside water leaves a splash emitter, started at
// once and gone after a second and a half; a chaingun round's own impact
// effect gives way to the splash, another round keeps its effect.
TEST_F(ProjectileInBox, ABurstUnderWaterSplashes) {
	ASSERT_NE(Held(), nullptr);
	const kaVec3 inWater(64, 0, 40);
	kaEntity *pool = Spawned<kaStaticEntity>("water_pool");
	ASSERT_NE(pool, nullptr);
	pool->SetOrigin(inWater);
	pool->GetPhysics()->SetContents(CONTENTS_WATER);
	trace_t here = {};
	here.endPos = inWater;
	here.contact.entityNum = ENTITYNUM_NONE;

	kaProjectile *round = Spawn("projectile_round");
	round->Create(player, inWater, kaVec3(1, 0, 0));
	EXPECT_EQ(GameError([&] { round->Explode(here, nullptr); }), "") << logged;
	std::vector<kaFuncEmitter *> splashes = EntitiesOf<kaFuncEmitter>();
	ASSERT_EQ(splashes.size(), 1u);
	EXPECT_STREQ(splashes[0]->spawnArgs.GetString("model"), "sludgebulletimpact.prt");
	EXPECT_TRUE((splashes[0]->GetPhysics()->GetOrigin() - inWater).Length() < 0.01f);
	EXPECT_TRUE(round->IsHidden()) << "the splash takes the place of the round's effect";
	Tics(1);
	EXPECT_FALSE(splashes[0]->IsStopped()) << "the splash starts at once";

	kaProjectile *shell = Spawn("projectile_fused");
	shell->Create(player, inWater, kaVec3(1, 0, 0));
	shell->Explode(here, nullptr);
	EXPECT_EQ(EntitiesOf<kaFuncEmitter>().size(), 2u);

	Tics(100);
	EXPECT_TRUE(EntitiesOf<kaFuncEmitter>().empty());

	kaProjectile *dry = Spawn("projectile_round");
	here.endPos = kaVec3(-64, 0, 40);
	dry->Create(player, here.endPos, kaVec3(1, 0, 0));
	dry->Explode(here, nullptr);
	EXPECT_TRUE(EntitiesOf<kaFuncEmitter>().empty());
	EXPECT_FALSE(dry->IsHidden()) << "out of water a round shows its impact effect";
}

// A projectile in flight keeps it through a radius push beside it, and a
// cinematic that starts removes it.
TEST_F(ProjectileInBox, APushLeavesAProjectileInItsFlightAndACinematicRemovesIt) {
	ASSERT_NE(Held(), nullptr);
	kaProjectile *shot = Spawn("projectile_fused");
	shot->Create(player, kaVec3(0, 0, 40), kaVec3(1, 0, 0));
	shot->Launch(kaVec3(0, 0, 40), kaVec3(1, 0, 0), vec3_origin);
	const kaVec3 velocity = shot->GetPhysics()->GetLinearVelocity();
	gameLocal.RadiusPush(kaVec3(-16, 0, 40), 64.0f, 5000.0f, nullptr, nullptr, 1.0f, false);
	EXPECT_EQ(shot->GetPhysics()->GetLinearVelocity(), velocity);

	kaEntityPtr<kaProjectile> kept;
	kept = shot;
	kaDict args;
	args.Set("name", "cutscene");
	kaEntity *camera = gameLocal.SpawnEntityType(kaCameraView::Type, &args);
	ASSERT_NE(camera, nullptr);
	gameLocal.SetCamera(static_cast<kaCamera *>(camera));
	kaEvent::ServiceEvents();
	gameLocal.SetCamera(nullptr);
	EXPECT_EQ(kept.GetEntity(), nullptr);
}

// A projectile made ahead of time is checked when it is launched: a save
// whose weapon holds another entity there restores, and its launch is the
// game error naming the weapon's projectile.
TEST_F(ProjectileInBox, AProjectileMadeAheadOfTimeMustBeOneAtItsLaunch) {
	kaWeapon *weapon = Held();
	ASSERT_NE(weapon, nullptr);
	weapon->GetWeaponDef("weapon_marked", 8);
	Tics(2);
	ASSERT_TRUE(weapon->ProcessEvent(kaEventDef::FindEvent("createProjectile")));
	std::string saved = Save();
	// the weapon's marked offsets, its drop flag, then the projectile's
	// object number: made the first object's, which is no projectile
	const int averages = 12345;
	const float offsets[4] = {0.125f, 77.5f, 321.5f, 0.0625f};
	std::string mark(reinterpret_cast<const char *>(&averages), 4);
	mark.append(reinterpret_cast<const char *>(offsets), sizeof(offsets));
	const size_t at = saved.find(mark);
	ASSERT_NE(at, std::string::npos);
	const int first = 1;
	saved.replace(at + mark.size() + 1, 4, reinterpret_cast<const char *>(&first), 4);
	ASSERT_TRUE(Restore(saved));
	player = static_cast<kaPlayer *>(gameLocal.GetLocalPlayer());
	ASSERT_TRUE(player && player->weapon.GetEntity());
	EXPECT_EQ(GameError([&] {
		player->weapon->ProcessEvent(&EV_Weapon_LaunchProjectiles, 1, 0.0f, 0.0f, 1.0f, 1.0f);
	}),
		"'projectile_test' is not an kaProjectile");
}

// A projectile made ahead of time and removed before the shot is not the
// shot's: the launch makes a new one.
TEST_F(ProjectileInBox, AProjectileMadeAheadAndRemovedBeforeTheShotIsReplaced) {
	kaWeapon *weapon = Held();
	ASSERT_NE(weapon, nullptr);
	Tics(2);
	ASSERT_TRUE(Projectiles().empty());
	ASSERT_TRUE(weapon->ProcessEvent(kaEventDef::FindEvent("createProjectile")));
	ASSERT_EQ(Projectiles().size(), 1u);
	delete Projectiles()[0];
	ASSERT_TRUE(Projectiles().empty());
	weapon->ProcessEvent(&EV_Weapon_LaunchProjectiles, 1, 0.0f, 0.0f, 1.0f, 1.0f);
	const std::vector<kaProjectile *> shots = Projectiles();
	ASSERT_EQ(shots.size(), 1u);
	EXPECT_FALSE(shots[0]->IsHidden());
	EXPECT_EQ(shots[0]->GetBindMaster(), nullptr);
}

// A weapon without a clip draws a shot's power, one more than asked, from the
// inventory's rounds as far as they go, and takes them; an unlimited supply
// gives the whole power and loses nothing.
TEST_F(ProjectileInBox, PowerWithoutAClipIsDrawnFromTheInventory) {
	kaWeapon *weapon = Held();
	ASSERT_NE(weapon, nullptr);
	weapon->GetWeaponDef("weapon_power", 0);
	Tics(2);
	kaInventory &inv = player->inventory;
	const struct {
		int inventory;
		float asked, power;
		int left;
	} cases[] = {{10, 2.0f, 3.0f, 7}, {2, 4.0f, 2.0f, 0}, {-1, 4.0f, 5.0f, -1}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.inventory);
		inv.ammoCounts[1] = c.inventory;
		weapon->ProcessEvent(&EV_Weapon_LaunchProjectiles, 1, 0.0f, 0.0f, 1.0f, c.asked);
		const std::vector<kaProjectile *> shots = Projectiles();
		ASSERT_EQ(shots.size(), 1u);
		EXPECT_FLOAT_EQ(shots[0]->DamageFactor(), c.power);
		EXPECT_EQ(inv.ammoCounts[1], c.left);
		shots[0]->PostEventMS(&EV_Remove, 0);
		Tics(1);
	}
}

}  // namespace
