// Debris in the sample game's box room: a piece without a fuse is gone after
// its first step; a random launch speed lies within half and one and a half
// times the definition's, along the axis it was placed with; the bounce
// sound plays once; the ways a piece ends and that an ended piece stays
// ended; an exploding projectile throws its debris and shrapnel; the weapon
// ejects a shell from the view model's eject joint; the melee strike, a
// powerup handed out in place of a projectile, and the flashlight's beam
// touching a trigger; a blood splat on the view model; a saved piece in
// flight; a network client's instant-hit impact.
#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "framework/decl/DeclManager.h"
#include "support/BoxRoomPlayer.h"
#include "support/NullSoundSystem.h"
#include "vesk/script/Program.h"
#include "vesk/weapons/Debris.h"
#include "vesk/weapons/Projectile.h"
#include "vesk/weapons/WeaponCVars.h"

// An entity that writes down the damage it is dealt.
class DamageProbe : public kaEntity {
public:
	KA_GAME_CLASS(DamageProbe);
	void Damage(kaEntity *inflictor, kaEntity *attacker, const kaVec3 &, const char *damageDefName, float scale,
		int) override {
		dealt.push_back({inflictor, attacker, damageDefName, scale});
	}
	struct Dealt {
		kaEntity *inflictor, *attacker;
		std::string def;
		float scale;
	};
	std::vector<Dealt> dealt;
};

KA_GAME_CLASS_DEFINE(DamageProbe, kaEntity)
KA_GAME_CLASS_END

namespace {

const char *const PROBE_DEFS = R"(
entityDef debris_probe {
	"spawnclass" "kaDebris" "model" "weapon_test_world" "mass" "1" "velocity" "100 0 0" "random_velocity" "1"
	"snd_fly" "debris/fly"
}
entityDef debris_massless { "spawnclass" "kaDebris" "model" "weapon_test_world" }
entityDef debris_fused {
	"spawnclass" "kaDebris" "model" "models/debris_box" "mass" "1" "gravity" "800" "bounce" "0.5"
	"fuse" "5" "health" "10" "snd_bounce" "debris/bounce" "snd_explode" "debris/explode"
	"snd_fizzle" "debris/fizzle" "smoke_detonate" "debris_smoke" "smoke_fuse" "debris_smoke"
}
entityDef debris_volatile { "inherit" "debris_fused" "detonate_on_death" "1" }
entityDef projectile_debris { "inherit" "debris_probe" "velocity" "50 0 0" "random_velocity" "0" }
entityDef projectile_shrapnel { "inherit" "debris_probe" "velocity" "80 0 0" "random_velocity" "0" }
entityDef projectile_scatter {
	"spawnclass" "kaProjectile" "mins" "-1 -1 -1" "maxs" "1 1 1" "velocity" "10 0 0" "mass" "1"
	"debris_count" "6"
}
entityDef weapon_brass {
	"inherit" "weapon_test" "def_ejectBrass" "debris_probe" "def_melee" "melee_probe" "melee_distance" "4096"
	"impact_damage_effect" "1" "mtr_strike" "textures/decals/test_hole"
}
entityDef projectile_instant {
	"spawnclass" "kaProjectile" "net_instanthit" "1" "detonate_on_world" "1" "impact_damage_effect" "1"
	"snd_impact" "instant/hit" "mtr_detonate" "textures/decals/test_hole"
}
entityDef weapon_instant { "inherit" "weapon_test" "def_projectile" "projectile_instant" }
entityDef weapon_badbrass { "inherit" "weapon_test" "def_ejectBrass" "projectile_scatter" }
entityDef melee_probe { "snd_miss" "melee/miss" "snd_metal" "melee/metal" }
entityDef weapon_flashlight {
	"inherit" "weapon_test" "flashPointLight" "0" "flashTarget" "300 0 0" "flashRight" "0 -20 0" "flashUp" "0 0 20"
}
entityDef damage_probe { "spawnclass" "DamageProbe" "mins" "-16 -16 -40" "maxs" "16 16 40" "health" "100" }
entityDef monster_hunter_invul { "inherit" "damage_probe" }
entityDef weapon_unseen { "inherit" "weapon_test" "model_view" "models/gone_view" }
entityDef weapon_unseen_brass { "inherit" "weapon_brass" "model_view" "models/gone_view" }
entityDef trigger_flashlight {
	"spawnclass" "kaTrigger_Multi" "flashlight_trigger" "1" "anyTouch" "1" "wait" "0" "call" "flashlight_touched"
	"mins" "-16 -16 -16" "maxs" "16 16 16"
}
)";

const char *const PROBE_SCRIPT = "float touched;\nvoid flashlight_touched() { touched = touched + 1; }\n";

// One emitter for each entity that sounds; every start and stop written
// down with the emitter it went to.
class SoundLog : public tavro_test::NullSoundWorld {
public:
	struct Emitter : tavro_test::NullSoundEmitter {
		int StartSound(const kaSoundShader *shader, int channel, float, int, bool) override {
			log->push_back({this, std::string(shader->GetName()) + " " + std::to_string(channel)});
			return 100;
		}
		void StopSound(int channel) override { log->push_back({this, "stop " + std::to_string(channel)}); }
		std::vector<std::pair<const kaSoundEmitter *, std::string>> *log = nullptr;
	};
	kaSoundEmitter *AllocSoundEmitter() override {
		emitters.emplace_back();
		emitters.back().log = &log;
		return &emitters.back();
	}
	// What the entity's emitter was asked, in order.
	std::vector<std::string> Of(const kaEntity *ent) const {
		std::vector<std::string> said;
		for (const auto &entry : log) {
			if (entry.first == ent->refSound.referenceSound) {
				said.push_back(entry.second);
			}
		}
		return said;
	}
	std::deque<Emitter> emitters;
	std::vector<std::pair<const kaSoundEmitter *, std::string>> log;
};

class FiringInBox : public BoxRoomPlayer {
protected:
	void AddFiles() override {
		Add("def/debris_probe.def", PROBE_DEFS);
		Add("script/vorn_main.script", SampleFile("script/vorn_main.script") + PROBE_SCRIPT);
		// sound shaders as the sound system makes them, so that starts name them
		oldSoundAllocator = declAllocators.sound;
		declAllocators.sound = kaDeclAllocator<kaSoundShader>;
	}
	void TearDown() override {
		gameSoundWorld = oldSoundWorld;
		BoxRoomPlayer::TearDown();
		declAllocators.sound = oldSoundAllocator;
	}
	// The box room with its player; sounds from now on are logged.
	kaWeapon *Ready() {
		kaWeapon *weapon = Held();
		oldSoundWorld = gameSoundWorld;
		gameSoundWorld = &sounds;
		return weapon;
	}
	// A piece placed in the middle of the room, in the air, and thrown.
	kaDebris *Thrown(const char *def, const kaMat3 &axis = mat3_identity) {
		kaDebris *piece = Spawned<kaDebris>(def);
		piece->Create(player, player->GetEyePosition(), axis);
		piece->Launch();
		return piece;
	}
	// Whether the entity of that number is still the one given.
	static bool Alive(const kaEntity *ent, int number) { return gameLocal.entities[number] == ent; }
	static std::vector<kaDebris *> Pieces() { return EntitiesOf<kaDebris>(); }
	// What the last event returned to a script.
	static float Returned() {
		float value = -1.0f;
		memcpy(&value, GameProgram().returnDef->value.bytePtr, sizeof(value));
		return value;
	}

	SoundLog sounds;
	kaSoundWorld *oldSoundWorld = nullptr;
	kaDecl *(*oldSoundAllocator)() = nullptr;
};

// Without a fuse a piece runs one step at its launch and is removed at the
// next event run; its fly sound starts all the same. Its random speed lies
// in [50, 150) of the definition's 100 along the first row of its axis. A
// definition without mass is refused with its name.
TEST_F(FiringInBox, APieceWithoutFuseFliesOneStepAtItsRandomSpeed) {
	ASSERT_NE(Ready(), nullptr);
	const kaMat3 sideways = kaAngles(0, 90, 0).ToMat3();
	float slowest = 1e9f, fastest = 0.0f;
	for (int seed = 0; seed < 40; seed++) {
		gameLocal.random.SetSeed(seed * 7919);
		kaDebris *piece = Thrown("debris_probe", sideways);
		const int number = piece->entityNumber;
		const kaVec3 velocity = piece->GetPhysics()->GetLinearVelocity();
		const float along = velocity * sideways[0];
		slowest = along < slowest ? along : slowest;
		fastest = along > fastest ? along : fastest;
		EXPECT_GE(along, 50.0f);
		EXPECT_LT(along, 150.0f);
		EXPECT_TRUE(piece->noGrab);
		EXPECT_EQ(piece->GetOwner(), player);
		EXPECT_EQ(piece->GetPhysics(), &piece->RigidBody());
		if (seed == 0) {
			EXPECT_EQ(sounds.Of(piece), (std::vector<std::string>{"debris/fly 3"}));
		}
		Tics(1);
		EXPECT_FALSE(Alive(piece, number));
	}
	EXPECT_LT(slowest, 70.0f);
	EXPECT_GT(fastest, 130.0f);

	kaDebris *massless = Spawned<kaDebris>("debris_massless");
	massless->Create(nullptr, player->GetEyePosition(), mat3_identity);
	EXPECT_EQ(GameError([&] { massless->Launch(); }), "Invalid mass on 'debris_massless'\n");
}

// A fused piece falls to the floor and bounces on it: the bounce sound
// plays at the first collision only, and the piece lives on to its fuse.
TEST_F(FiringInBox, TheBounceSoundPlaysAtTheFirstCollisionOnly) {
	ASSERT_NE(Ready(), nullptr);
	kaDebris *piece = Thrown("debris_fused");
	const int number = piece->entityNumber;
	ASSERT_NE(piece->BounceSound(), nullptr);
	Tics(90);
	ASSERT_TRUE(Alive(piece, number));
	EXPECT_EQ(piece->BounceSound(), nullptr);
	EXPECT_LT(piece->GetPhysics()->GetOrigin().z, player->GetEyePosition().z - 32.0f) << "it fell";
	const std::vector<std::string> said = sounds.Of(piece);
	EXPECT_EQ(std::count(said.begin(), said.end(), "debris/bounce 3"), 1);
	Tics(300);
	EXPECT_FALSE(Alive(piece, number)) << "the fuse fizzled it";
}

// Damage ends a piece as its definition says; an ended piece is hidden and
// neither explodes nor fizzles again; a network client fizzles a piece but
// leaves its removal to the server.
TEST_F(FiringInBox, APieceEndsOnceAsItsDefinitionSays) {
	ASSERT_NE(Ready(), nullptr);
	const struct {
		const char *def;
		bool client;
		const char *sound;
		bool smoke;
		bool removed;
	} cases[] = {
		{"debris_volatile", false, "debris/explode 3", true, true},
		{"debris_fused", false, "debris/fizzle 3", true, true},
		{"debris_fused", true, "debris/fizzle 3", true, false},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.def) + (c.client ? " on a client" : ""));
		kaDebris *piece = Thrown(c.def);
		const int number = piece->entityNumber;
		EXPECT_TRUE(piece->fl.takedamage);
		gameLocal.isClient = c.client;
		piece->Killed(player, player, 10, kaVec3(1, 0, 0), 0);
		piece->Explode();
		piece->Fizzle();
		gameLocal.isClient = false;
		EXPECT_TRUE(piece->IsHidden());
		EXPECT_FALSE(piece->fl.takedamage);
		EXPECT_EQ(piece->FlySmokeStart() != 0, c.smoke);
		const std::vector<std::string> said = sounds.Of(piece);
		EXPECT_EQ(std::count(said.begin(), said.end(), c.sound), 1);
		EXPECT_EQ(said.back(), c.sound);
		EXPECT_EQ(piece->RigidBody().GetContents(), 0);
		Tics(1);
		EXPECT_EQ(!Alive(piece, number), c.removed);
		if (Alive(piece, number)) {
			piece->PostEventMS(&EV_Remove, 0);
			Tics(1);
		}
	}
}

// An exploding projectile throws fewer pieces of debris and of shrapnel
// than its count, from where it exploded, the debris rising and the
// shrapnel steeper; over a few seeds some throw pieces.
TEST_F(FiringInBox, AnExplosionThrowsDebrisAndShrapnel) {
	ASSERT_NE(Ready(), nullptr);
	int thrown = 0;
	for (int seed = 1; seed <= 6; seed++) {
		gameLocal.random.SetSeed(seed * 104729);
		kaProjectile *shot = Spawned<kaProjectile>("projectile_scatter");
		const kaVec3 at = player->GetEyePosition();
		shot->Create(player, at, kaVec3(1, 0, 0));
		shot->Launch(at, kaVec3(1, 0, 0), vec3_origin);
		trace_t here = {};
		here.endPos = at;
		here.contact.normal.Set(0, 0, 1);
		here.contact.entityNum = ENTITYNUM_NONE;
		shot->Explode(here, nullptr);
		int debris = 0, shrapnel = 0;
		for (kaDebris *piece : Pieces()) {
			const bool isShrapnel = kaStr::Cmp(piece->GetEntityDefName(), "projectile_shrapnel") == 0;
			(isShrapnel ? shrapnel : debris)++;
			EXPECT_EQ(piece->GetOwner(), player);
			// (one step from there at the launch)
			EXPECT_TRUE(piece->RigidBody().GetOrigin().Compare(at + kaVec3(0, 0, 2), 2.0f));
			kaVec3 dir = piece->RigidBody().GetLinearVelocity();
			dir.Normalize();
			// shrapnel's rise is at least 8 in a direction no longer than
			// 8 * sqrt(6): above 19 degrees
			EXPECT_GT(dir.z, isShrapnel ? 0.33f : -1e-3f);
		}
		EXPECT_LT(debris, 6);
		EXPECT_LT(shrapnel, 6);
		thrown += debris + shrapnel;
		Tics(1);
		EXPECT_TRUE(Pieces().empty()) << "pieces without a fuse last one step";
	}
	EXPECT_GT(thrown, 4);
}

// The weapon ejects a shell from the view model's eject joint, thrown along
// the view and spinning; a brass definition that makes no debris is refused
// with the weapon's key.
TEST_F(FiringInBox, TheWeaponEjectsItsShellFromTheEjectJoint) {
	kaWeapon *weapon = Ready();
	ASSERT_NE(weapon, nullptr);
	// no shell with brass turned off, on a network client, with the view
	// model hidden by the user, or without an eject joint
	const struct {
		const char *what;
		const char *def;
		bool showBrass, client, showGun;
	} none[] = {
		{"brass off", "weapon_brass", false, false, true},
		{"a client", "weapon_brass", true, true, true},
		{"no view model shown", "weapon_brass", true, false, false},
		{"no eject joint", "weapon_unseen_brass", true, false, true},
	};
	for (const auto &c : none) {
		SCOPED_TRACE(c.what);
		weapon->GetWeaponDef(c.def, 8);
		Tics(2);
		g_showBrass.SetBool(c.showBrass);
		player->drawViewWeapon = c.showGun;
		gameLocal.isClient = c.client;
		weapon->ProcessEvent(&EV_Weapon_EjectBrass);
		gameLocal.isClient = false;
		player->drawViewWeapon = true;
		g_showBrass.SetBool(true);
		EXPECT_TRUE(Pieces().empty());
	}

	weapon->GetWeaponDef("weapon_brass", 8);
	Tics(2);
	weapon->ProcessEvent(&EV_Weapon_EjectBrass);
	const std::vector<kaDebris *> shells = Pieces();
	ASSERT_EQ(shells.size(), 1u);
	kaVec3 joint;
	kaMat3 jointAxis;
	ASSERT_TRUE(weapon->GetGlobalJointTransform(true, weapon->GetAnimator()->GetJointHandle("eject"), joint,
		jointAxis));
	// (a piece without a fuse takes its one step at the launch)
	EXPECT_TRUE(shells[0]->RigidBody().GetOrigin().Compare(joint, 3.0f));
	const kaMat3 &view = player->firstPersonAxis;
	EXPECT_TRUE(shells[0]->RigidBody().GetLinearVelocity().Compare((view[0] + view[1] + view[2]) * 40.0f, 1.0f));
	EXPECT_GT(shells[0]->RigidBody().GetAngularVelocity().Length(), 0.0f);
	Tics(1);

	weapon->GetWeaponDef("weapon_badbrass", 8);
	Tics(2);
	EXPECT_EQ(GameError([&] { weapon->ProcessEvent(&EV_Weapon_EjectBrass); }),
		"'projectile_scatter' is not an kaDebris");
}

// A melee strike on the room's wall hurts nothing; it leaves a decal and
// the surface's sound, and a second strike 100 ms later is silent and
// leaves none but still raises the strike smoke. Without a melee
// definition the strike is refused with the weapon's class name.
TEST_F(FiringInBox, AMeleeStrikeMarksTheWallOncePerFifthOfASecond) {
	kaWeapon *weapon = Ready();
	ASSERT_NE(weapon, nullptr);
	weapon->GetWeaponDef("weapon_brass", 8);
	Tics(2);
	const int decals = Decals();
	sounds.log.clear();
	weapon->ProcessEvent(&EV_Weapon_Melee);
	EXPECT_EQ(Returned(), 0.0f);
	const int firstSmoke = weapon->StrikeSmokeStartTime();
	EXPECT_EQ(firstSmoke, gameLocal.time);
	EXPECT_GT(Decals(), decals);
	EXPECT_EQ(sounds.Of(weapon), (std::vector<std::string>{"melee/metal 4"}));
	const int marked = Decals();
	Tics(6);
	weapon->ProcessEvent(&EV_Weapon_Melee);
	EXPECT_GT(weapon->StrikeSmokeStartTime(), firstSmoke);
	EXPECT_EQ(Decals(), marked);
	EXPECT_EQ(sounds.Of(weapon).size(), 1u);

	weapon->GetWeaponDef("weapon_test", 8);
	EXPECT_EQ(GameError([&] { weapon->ProcessEvent(&EV_Weapon_Melee); }), "No meleeDef on 'weapon_test'");
}

// A network client spawns no projectile of its shot but shows the instant
// hit's impact on the wall ahead at once: its sound and its mark.
TEST_F(FiringInBox, AClientShowsTheImpactOfAnInstantHitAtOnce) {
	kaWeapon *weapon = Ready();
	ASSERT_NE(weapon, nullptr);
	weapon->GetWeaponDef("weapon_instant", 8);
	Tics(2);
	const int decals = Decals();
	sounds.log.clear();
	gameLocal.isClient = true;
	weapon->ProcessEvent(&EV_Weapon_LaunchProjectiles, 1, 0.0f, 0.0f, 1.0f, 1.0f);
	gameLocal.isClient = false;
	EXPECT_GT(Decals(), decals);
	const std::vector<std::string> said = sounds.Of(weapon);
	EXPECT_TRUE(std::any_of(said.begin(), said.end(), [](const std::string &s) { return s.rfind("instant/hit ", 0) == 0; }))
		<< (said.empty() ? "" : said[0]);
	EXPECT_TRUE(EntitiesOf<kaProjectile>().empty());
}

// A powerup handed out in place of a projectile: given for its duration,
// one round taken from the inventory when the call says so; nothing from a
// hidden weapon, nor when the inventory has no round for it.
TEST_F(FiringInBox, APowerupIsHandedOutInPlaceOfAProjectile) {
	kaWeapon *weapon = Ready();
	ASSERT_NE(weapon, nullptr);
	const int type = weapon->GetAmmoType();
	const struct {
		const char *what;
		bool hidden;
		int ammo;
		int useAmmo;
		bool given;
		int ammoAfter;
	} cases[] = {
		{"using a round", false, 5, 1, true, 4},
		{"free", false, 0, 0, true, 0},
		{"without rounds", false, 0, 1, false, 0},
		{"hidden", true, 5, 1, false, 5},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		player->inventory.powerupBits = 0;
		player->inventory.ammoCounts[type] = c.ammo;
		if (c.hidden) {
			weapon->Hide();
		}
		weapon->ProcessEvent(&EV_Weapon_LaunchPowerup, "enviroTime", 5.0f, c.useAmmo);
		weapon->Show();
		EXPECT_EQ(player->PowerUpActive(ENVIROTIME), c.given);
		EXPECT_EQ(player->inventory.ammoCounts[type], c.ammoAfter);
		if (c.given) {
			EXPECT_NEAR(player->inventory.powerupExpiry[ENVIROTIME] - gameLocal.time, 5000, 20);
		}
	}
}

// The lit flashlight's beam touches a flashlight trigger ahead of its
// owner each frame, the owner as the toucher; not when it is off, nor when
// its owner is no target.
TEST_F(FiringInBox, TheFlashlightsBeamTouchesATriggerAhead) {
	kaWeapon *weapon = Ready();
	ASSERT_NE(weapon, nullptr);
	weapon->GetWeaponDef("weapon_flashlight", 8);
	Tics(30);
	kaDict dict = *gameLocal.FindEntityDefDict("trigger_flashlight", false);
	const kaVec3 ahead = player->GetEyePosition() + player->firstPersonAxis[0] * 150.0f;
	dict.Set("origin", va("%f %f %f", ahead.x, ahead.y, ahead.z));
	kaEntity *trigger = nullptr;
	gameLocal.SpawnEntityDef(dict, &trigger, false);
	ASSERT_NE(trigger, nullptr);
	const struct {
		const char *what;
		bool on;
		bool notarget;
		bool touched;
	} cases[] = {
		{"off", false, false, false},
		{"on", true, false, true},
		{"on, its owner no target", true, true, false},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		weapon->ProcessEvent(&EV_Weapon_Flashlight, int(c.on));
		player->fl.notarget = c.notarget;
		const float before = GlobalFloat("touched");
		Tics(5);
		EXPECT_EQ(GlobalFloat("touched") > before, c.touched);
	}
}

// A blood splat lies over the view model once until the weapon is next put
// away: a second asks nothing of the game's generator; a view model that
// is missing takes none.
TEST_F(FiringInBox, ABloodSplatLiesOverTheViewModelOnce) {
	kaWeapon *weapon = Ready();
	ASSERT_NE(weapon, nullptr);
	Tics(2);
	ASSERT_GE(weapon->GetModelDefHandle(), 0);
	EXPECT_TRUE(weapon->BloodSplat(2.0f));
	EXPECT_NE(world->entityDefs[weapon->GetModelDefHandle()]->overlay, nullptr);
	const int seed = gameLocal.random.GetSeed();
	EXPECT_TRUE(weapon->BloodSplat(2.0f));
	EXPECT_EQ(gameLocal.random.GetSeed(), seed);

	weapon->GetWeaponDef("weapon_unseen", 8);
	Tics(2);
	EXPECT_FALSE(weapon->BloodSplat(2.0f));
}

// A save of the room with a piece in flight, its bounce and fuse still to
// come, restored runs on to the very bytes the game would have.
TEST_F(FiringInBox, ASavedPieceInFlightRestoredRunsOnToTheSameBytes) {
	// (the sound log's emitters keep no index a save could name)
	ASSERT_NE(Held(), nullptr);
	// the drawn frames bring the HUD's windows up to date and a restore
	// does at once; this test draws no frame, so the HUD stays out of it
	player->hud = player->crosshairGui = nullptr;
	Thrown("debris_fused");
	Tics(3);
	const std::string saved = Save();
	Tics(40);
	const std::string straight = Save();
	ASSERT_TRUE(Restore(saved));
	const std::vector<kaDebris *> pieces = Pieces();
	ASSERT_EQ(pieces.size(), 1u);
	EXPECT_EQ(pieces[0]->GetPhysics(), &pieces[0]->RigidBody());
	EXPECT_NE(pieces[0]->BounceSound(), nullptr);
	Tics(40);
	EXPECT_TRUE(Save() == straight) << "the restored game runs on as the saved one did";
}

// A melee strike on something that takes damage deals the melee damage as
// the owner's, scaled by the owner's berserk, a quarter of that on the
// invulnerable hunter, and answers that it hit.
TEST_F(FiringInBox, AMeleeStrikeDealsItsDamageScaledByTheOwnersPowers) {
	kaWeapon *weapon = Ready();
	ASSERT_NE(weapon, nullptr);
	weapon->GetWeaponDef("weapon_brass", 8);
	Tics(2);
	const struct {
		const char *def;
		bool berserk;
		float scale;
	} cases[] = {
		{"damage_probe", false, 1.0f},
		{"damage_probe", true, 30.0f},
		{"monster_hunter_invul", true, 7.5f},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.def) + (c.berserk ? " with berserk" : ""));
		kaDict dict = *gameLocal.FindEntityDefDict(c.def, false);
		const kaVec3 ahead = player->GetEyePosition() + player->firstPersonAxis[0] * 64.0f;
		dict.Set("origin", va("%f %f %f", ahead.x, ahead.y, ahead.z));
		kaEntity *ent = nullptr;
		gameLocal.SpawnEntityDef(dict, &ent, false);
		ASSERT_TRUE(ent && ent->IsType(DamageProbe::Type));
		DamageProbe *probe = static_cast<DamageProbe *>(ent);
		// solid to the shot, as a monster's combat model is, and hurt by it
		probe->GetPhysics()->SetContents(1);
		probe->fl.takedamage = true;
		player->inventory.powerupBits = c.berserk ? 1 << BERSERK : 0;
		weapon->ProcessEvent(&EV_Weapon_Melee);
		EXPECT_EQ(Returned(), 1.0f);
		ASSERT_EQ(probe->dealt.size(), 1u);
		EXPECT_EQ(probe->dealt[0].inflictor, player);
		EXPECT_EQ(probe->dealt[0].attacker, player);
		EXPECT_EQ(probe->dealt[0].def, "melee_probe");
		EXPECT_FLOAT_EQ(probe->dealt[0].scale, c.scale);
		probe->PostEventMS(&EV_Remove, 0);
		Tics(1);
	}
}

}  // namespace
