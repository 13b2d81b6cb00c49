// Weapons leaving a player on the sample game's deathmatch map: the drop of
// the weapon in hand as an item carrying its ammunition (the key of its
// clip names the slot in two digits; no grenade left to throw, no drop; a
// dead player keeps the weapon), the stealing melee hit and what it hands
// over, and the player's small services: the give test and leaving a
// vehicle.
#include <string>

#include "support/DeathmatchPlayers.h"
#include "support/TetraModel.h"
#include "vesk/af/AFEntity.h"
#include "vesk/weapons/Weapon.h"
#include "vesk/world/Item.h"

namespace {

// Slot 0 the fists, 1 the stealing melee weapon, 2 grenades, 3 a weapon
// that needs no ammunition, 7 shells; each but the fists drops as an item.
const char *const TRANSFER_AMMO = R"(
entityDef ammo_types { "ammo_test" "1" "ammo_grenades" "2" "ammo_shells" "3" }
entityDef ammo_names { "ammo_test" "Test cells" "ammo_grenades" "Grenades" "ammo_shells" "Shells" }
)";
const char *const TRANSFER_DEFS = R"(
entityDef weapon_fists { "inherit" "weapon_test" "ammoType" "" "ammoRequired" "0" "clipSize" "0" }
entityDef weapon_thief {
	"inherit" "weapon_test_mp" "def_dropItem" "item_thief" "def_melee" "melee_thief" "melee_distance" "4096"
	"stealing" "1"
}
entityDef melee_thief { "damage" "1" }
entityDef item_thief { "spawnclass" "kaMoveableItem" "clipmodel" "models/drop_tetra.ase" "inv_weapon" "weapon_thief" "inv_ammo_test" "8" }
entityDef weapon_grenade {
	"inherit" "weapon_test" "ammoType" "ammo_grenades" "clipSize" "1" "def_dropItem" "item_grenade"
}
entityDef item_grenade { "spawnclass" "kaMoveableItem" "clipmodel" "models/drop_tetra.ase" "inv_weapon" "weapon_grenade" "inv_ammo_grenades" "1" }
entityDef weapon_endless {
	"inherit" "weapon_test" "ammoRequired" "0" "clipSize" "0" "def_dropItem" "item_endless"
}
entityDef item_endless { "spawnclass" "kaMoveableItem" "clipmodel" "models/drop_tetra.ase" "inv_weapon" "weapon_endless" "inv_ammo_test" "8" }
entityDef weapon_shells {
	"inherit" "weapon_test" "ammoType" "ammo_shells" "clipSize" "4" "def_dropItem" "item_shells"
}
entityDef item_shells { "spawnclass" "kaMoveableItem" "clipmodel" "models/drop_tetra.ase" "inv_weapon" "weapon_shells" "inv_ammo_shells" "4" }
entityDef vehicle_test {
	"inherit" "ragdoll_test" "spawnclass" "kaAFEntity_Vehicle" "eyesJoint" "head" "steeringWheelJoint" "chest"
}
)";

class WeaponTransfer : public DeathmatchPlayers {
protected:
	void AddFiles() override {
		Add("def/ammo.def", TRANSFER_AMMO);
		Add("def/transfer.def", TRANSFER_DEFS);
		Add("models/drop_tetra.ase", tavro_test::TETRA_ASE);
	}
	void BeforePlay(kaPlayer *p) override {
		const char *const slots[][2] = {{"def_weapon0", "weapon_fists"}, {"def_weapon1", "weapon_thief"},
			{"def_weapon2", "weapon_grenade"}, {"def_weapon3", "weapon_endless"}, {"def_weapon7", "weapon_shells"}};
		for (const auto &slot : slots) {
			p->spawnArgs.Set(slot[0], slot[1]);
		}
		// given again whenever the player is placed
		p->spawnArgs.Set("weapon", "weapon_fists,weapon_thief,weapon_grenade,weapon_endless,weapon_shells");
		p->spawnArgs.Set("weapon0_cycle", "1");
		p->spawnArgs.Set("ammo_grenades", "3");
		p->spawnArgs.Set("ammo_shells", "10");
	}
	// The player's slot risen in hand.
	kaWeapon *InHand(kaPlayer *p, int slot) {
		p->SelectWeapon(slot, false);
		Run(60);
		EXPECT_EQ(p->currentWeapon, slot);
		kaWeapon *held = p->weapon.GetEntity();
		EXPECT_TRUE(held && held->IsReady());
		return held;
	}
	static std::vector<kaMoveableItem *> Items() { return EntitiesOf<kaMoveableItem>(); }
};

// What a living player's drop leaves: the item's ammunition key holds all
// the player had for the weapon, the clip key names the slot in two digits.
TEST_F(WeaponTransfer, ADropCarriesTheAmmunitionUnderKeysThatNameTheSlot) {
	const struct {
		int slot;
		const char *ammoKey;
		const char *clipKey;
	} cases[] = {
		{7, "inv_ammo_shells", "inv_inclip_07ammo_shells"},
		{1, "inv_ammo_test", "inv_inclip_01ammo_test"},
	};
	kaPlayer *p = players[0];
	for (const auto &c : cases) {
		SCOPED_TRACE(c.slot);
		kaWeapon *held = InHand(p, c.slot);
		ASSERT_NE(held, nullptr);
		const int clip = held->AmmoInClip();
		const int total = held->AmmoAvailable() + clip;
		p->DropWeapon(false);
		const std::vector<kaMoveableItem *> items = Items();
		ASSERT_EQ(items.size(), 1u);
		EXPECT_EQ(items[0]->spawnArgs.GetInt(c.ammoKey), total);
		EXPECT_EQ(items[0]->spawnArgs.GetInt(c.clipKey), clip);
		EXPECT_TRUE(p->weaponLost);
		EXPECT_FALSE(p->inventory.weaponBits & (1 << c.slot));
		delete items[0];
		p->weaponLost = false;
	}
}

// A weapon that needs no ammunition counts -1 rounds: from an empty clip
// that is the legal endless total, which the item carries; the clip a
// fresh load of an endless supply leaves at -1 makes the drop refused.
TEST_F(WeaponTransfer, AnEndlessWeaponDropsWithMinusOneOnlyFromAnEmptyClip) {
	cvarSystem->SetCVarBool("developer", true);
	kaPlayer *p = players[0];
	ASSERT_NE(InHand(p, 3), nullptr);
	ASSERT_EQ(p->weapon.GetEntity()->AmmoInClip(), -1);
	logged.clear();
	p->DropWeapon(false);
	EXPECT_TRUE(Items().empty());
	EXPECT_NE(logged.find("kaPlayer::DropWeapon: bad ammo setup\n"), std::string::npos) << logged;
	EXPECT_FALSE(p->weaponLost);
	cvarSystem->SetCVarBool("developer", false);

	ASSERT_NE(InHand(p, 1), nullptr);
	p->inventory.clipCounts[3] = 0;
	ASSERT_NE(InHand(p, 3), nullptr);
	ASSERT_EQ(p->weapon.GetEntity()->AmmoInClip(), 0);
	p->DropWeapon(false);
	const std::vector<kaMoveableItem *> items = Items();
	ASSERT_EQ(items.size(), 1u);
	EXPECT_STREQ(items[0]->spawnArgs.GetString("inv_ammo_test"), "-1");
	EXPECT_STREQ(items[0]->spawnArgs.GetString("inv_inclip_03ammo_test"), "0");
}

// A grenade in hand with none beyond it is not thrown away.
TEST_F(WeaponTransfer, NoGrenadeBeyondTheClipNoDrop) {
	kaPlayer *p = players[0];
	kaWeapon *held = InHand(p, 2);
	ASSERT_NE(held, nullptr);
	const int clip = held->AmmoInClip();
	ASSERT_GT(clip, 0);
	p->inventory.ammoCounts[2] = clip;
	p->DropWeapon(false);
	EXPECT_TRUE(Items().empty());
	EXPECT_FALSE(p->weaponLost);
	p->inventory.ammoCounts[2] = clip + 1;
	p->DropWeapon(false);
	EXPECT_EQ(Items().size(), 1u);
	EXPECT_TRUE(p->weaponLost);
}

// A killed player's weapon lies in the world, yet the body keeps it.
TEST_F(WeaponTransfer, ADeadPlayersDropKeepsTheWeapon) {
	kaPlayer *p = players[1];
	ASSERT_EQ(p->currentWeapon, 1);
	p->Kill(false, false);
	ASSERT_TRUE(p->AI_DEAD);
	const std::vector<kaMoveableItem *> items = Items();
	ASSERT_EQ(items.size(), 1u);
	EXPECT_EQ(items[0]->GetPhysics()->GetLinearVelocity(), vec3_origin);
	EXPECT_TRUE(p->inventory.weaponBits & (1 << 1));
	EXPECT_EQ(p->currentWeapon, 1);
	EXPECT_EQ(p->idealWeapon, 1);
	EXPECT_FALSE(p->weaponLost);
}

// The thief takes the victim's weapon and all its ammunition; the thief's
// own clip for the slot stays; the victim is left with its fists.
TEST_F(WeaponTransfer, AStealHandsTheWeaponAndItsAmmunitionToTheThief) {
	kaPlayer *thief = players[0];
	kaPlayer *victim = players[1];
	kaWeapon *stolen = victim->weapon.GetEntity();
	ASSERT_TRUE(stolen && stolen->CanDrop());
	const int total = stolen->AmmoAvailable() + stolen->AmmoInClip();
	thief->inventory.weaponBits &= ~(1u << 1);
	thief->inventory.ammoCounts[1] = 5;
	thief->inventory.clipCounts[1] = 3;
	thief->idealWeapon = thief->currentWeapon = 0;
	thief->StealWeapon(victim);
	EXPECT_TRUE(thief->inventory.weaponBits & (1 << 1));
	EXPECT_EQ(thief->idealWeapon, 1);
	EXPECT_EQ(thief->inventory.ammoCounts[1], 5 + total);
	EXPECT_EQ(thief->inventory.clipCounts[1], 3);
	EXPECT_FALSE(victim->inventory.weaponBits & (1 << 1));
	EXPECT_EQ(victim->inventory.ammoCounts[1], 0);
	EXPECT_TRUE(victim->weaponLost);
	EXPECT_EQ(victim->idealWeapon, 0);
	EXPECT_EQ(stolen->Status(), WEAPON_STATUS_HOLSTERED);

	// a victim who just lost a weapon steals nothing back until the next comes up
	const int thiefAmmo = thief->inventory.ammoCounts[1];
	victim->inventory.weaponBits |= 1 << 1;
	victim->StealWeapon(thief);
	EXPECT_TRUE(thief->inventory.weaponBits & (1 << 1));
	EXPECT_EQ(thief->inventory.ammoCounts[1], thiefAmmo);
}

// The stealing melee steals from another player unless the thief is
// berserk or the victim a team mate that team damage spares.
TEST_F(WeaponTransfer, TheStealingMeleeSparesTeamMatesUnlessTeamDamageIsOn) {
	const struct {
		const char *what;
		gameType_t gameType;
		int victimTeam;
		bool teamDamage;
		bool berserk;
		bool steals;
	} cases[] = {
		{"deathmatch", GAME_DM, 0, false, false, true},
		{"berserk", GAME_DM, 0, false, true, false},
		{"team mate", GAME_TDM, 0, false, false, false},
		{"team mate with team damage", GAME_TDM, 0, true, false, true},
		{"other team", GAME_TDM, 1, false, false, true},
	};
	kaPlayer *thief = players[0];
	kaPlayer *victim = players[1];
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		gameLocal.gameType = c.gameType;
		gameLocal.serverInfo.Set("si_teamDamage", c.teamDamage ? "1" : "0");
		thief->team = 0;
		victim->team = c.victimTeam;
		thief->inventory.powerupBits = c.berserk ? 1 << BERSERK : 0;
		// the victim armed again with the thief's weapon in slot 1
		victim->inventory.weaponBits |= 1 << 1;
		victim->currentWeapon = victim->idealWeapon = 1;
		victim->weaponLost = thief->weaponLost = false;
		thief->inventory.weaponBits &= ~(1u << 1);
		thief->weapon.GetEntity()->ProcessEvent(&EV_Weapon_Melee);
		EXPECT_EQ((thief->inventory.weaponBits & (1 << 1)) != 0, c.steals);
		EXPECT_EQ(victim->weaponLost, c.steals);
	}
	gameLocal.gameType = GAME_DM;
}

TEST_F(WeaponTransfer, WhatCanBeGivenToAPlayer) {
	kaPlayer *p = players[0];
	p->health = p->inventory.maxHealth;
	p->heartRate = 200;
	p->airCounter = 0;
	const struct {
		const char *stat;
		bool alive;
	} cases[] = {
		{"health", false},
		{"HEALTH", false},
		{"heartRate", true},
		{"air", true},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(p->CanGive(c.stat, "10"), c.alive) << c.stat;
	}
	p->health = 10;
	EXPECT_TRUE(p->CanGive("health", "10"));
	p->AI_DEAD = true;
	for (const char *stat : {"health", "heartRate", "air", "stamina"}) {
		EXPECT_FALSE(p->CanGive(stat, "10")) << stat;
	}
	p->AI_DEAD = false;
}

// Using a vehicle while driving gets out, whatever is ahead.
TEST_F(WeaponTransfer, UsingAVehicleWhileDrivingGetsOut) {
	kaPlayer *p = players[0];
	kaEntity *ent = nullptr;
	kaDict args = *gameLocal.FindEntityDefDict("vehicle_test", false);
	args.Set("origin", (p->GetPhysics()->GetOrigin() + kaVec3(40.0f, 0.0f, 0.0f)).ToString());
	gameLocal.SpawnEntityDef(args, &ent, false);
	ASSERT_TRUE(ent && ent->IsType(kaAFEntity_Vehicle::Type));
	kaAFEntity_Vehicle *vehicle = static_cast<kaAFEntity_Vehicle *>(ent);
	vehicle->Use(p);
	p->Hide();
	ASSERT_EQ(p->GetBindMaster(), vehicle);
	p->UseVehicle();
	EXPECT_EQ(p->GetBindMaster(), nullptr);
	EXPECT_EQ(vehicle->GetDriver(), nullptr);
	EXPECT_FALSE(p->IsHidden());
}

}  // namespace
