// The player's weapon handling in the sample game's box room: a second
// weapon class beside the test weapon, whose requests write the ideal slot
// only and whose switch puts the weapon in hand away and raises the new one;
// the rules of selection, cycling and the best weapon; firing from the
// clip, the end of an attack, reloads, and a lost weapon that cannot fire.
#include <string>

#include "support/BoxRoomPlayer.h"
#include "support/TetraModel.h"
#include "vesk/weapons/Weapon.h"
#include "vesk/world/Item.h"

namespace {

const char *const SECOND_DEFS = R"(
entityDef weapon_second {
	"weapon_scriptobject" "weapon_test" "model_view" "weapon_test_view" "model_world" "weapon_test_world"
	"joint_attach" "chest" "ammoType" "ammo_test" "ammoRequired" "1" "clipSize" "4"
	"def_dropItem" "moveable_item_second"
}
entityDef moveable_item_second {
	"spawnclass" "kaMoveableItem" "clipmodel" "models/drop_tetra.ase"
	"inv_weapon" "weapon_second" "inv_ammo_test" "4"
}
)";


class PlayerWeapons : public BoxRoomPlayer {
protected:
	void AddFiles() override {
		Add("def/weapon_second.def", SECOND_DEFS);
		Add("models/drop_tetra.ase", tavro_test::TETRA_ASE);
	}
	// The box room's player with the test weapon risen, slot 2 (the second
	// weapon) owned and cycled, slot 3 naming the test weapon but not owned.
	void BeforeRise() override {
		player->spawnArgs.Set("def_weapon2", "weapon_second");
		player->spawnArgs.Set("weapon2_cycle", "1");
		player->spawnArgs.Set("def_weapon3", "weapon_test");
		player->spawnArgs.Set("weapon3_cycle", "1");
		player->inventory.weaponBits |= 1 << 2;
	}
};

// A selection only names the ideal slot; the weapon in hand lowers, and
// once it is holstered the new class is loaded (its clip from the
// inventory) and raised, the old slot remembered as the previous one.
TEST_F(PlayerWeapons, ASwitchPutsTheWeaponAwayAndRaisesTheNewOne) {
	kaWeapon *weapon = Held();
	ASSERT_NE(weapon, nullptr);
	ASSERT_EQ(weapon->Status(), WEAPON_STATUS_READY);
	player->SelectWeapon(2, false);
	EXPECT_EQ(player->idealWeapon, 2);
	EXPECT_EQ(player->currentWeapon, 1);
	Tics(2);
	EXPECT_EQ(weapon->Status(), WEAPON_STATUS_LOWERING);
	EXPECT_STREQ(weapon->WeaponDef()->GetName(), "weapon_test");
	Tics(60);
	EXPECT_EQ(player->currentWeapon, 2);
	EXPECT_EQ(player->previousWeapon, 1);
	EXPECT_STREQ(weapon->WeaponDef()->GetName(), "weapon_second");
	EXPECT_EQ(weapon->Status(), WEAPON_STATUS_READY);
	EXPECT_EQ(weapon->AmmoInClip(), 4);
	// the test weapon's clip went back to the inventory's keeping
	EXPECT_EQ(player->inventory.clipCounts[1], 8);
	EXPECT_EQ(logged.find("WARNING"), std::string::npos) << logged;
}

// What a selection does from the ideal slot 1, the previous slot 2.
TEST_F(PlayerWeapons, SelectionsThatAreRefusedLeaveTheIdealSlot) {
	ASSERT_NE(Held(), nullptr);
	player->previousWeapon = 2;
	const struct {
		const char *what;
		int slot;
		bool force;
		const char *key;
		const char *value;
		int ammo;
		int ideal;
	} cases[] = {
		{"an owned slot", 2, false, nullptr, nullptr, 16, 2},
		{"an unowned slot", 3, false, nullptr, nullptr, 16, 1},
		{"an unowned slot, forced", 3, true, nullptr, nullptr, 16, 3},
		{"a slot without a class", 5, true, nullptr, nullptr, 16, 1},
		{"outside the table", 32, true, nullptr, nullptr, 16, 1},
		{"without ammunition", 2, false, nullptr, nullptr, 0, 1},
		{"without ammunition, allowed empty", 2, false, "weapon2_allowempty", "1", 0, 2},
		{"the ideal toggle slot again", 1, false, "weapon1_toggle", "1", 16, 2},
		{"the ideal toggle slot, nothing to go back to", 1, false, "weapon1_toggle", "1", 0, 1},
		{"weapons disabled", 2, false, nullptr, nullptr, 16, 1},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		player->idealWeapon = 1;
		player->inventory.ammoCounts[1] = c.ammo;
		player->inventory.clipCounts[1] = player->inventory.clipCounts[2] = 0;
		player->weapon.GetEntity()->ResetAmmoClip();
		if (c.key) {
			player->spawnArgs.Set(c.key, c.value);
		}
		if (c.ammo == 0 && c.key && kaStr::Cmp(c.key, "weapon1_toggle") == 0) {
			// slot 1 itself may be chosen empty; slot 2 to go back to may not
			player->spawnArgs.Set("weapon1_allowempty", "1");
		}
		player->weaponsEnabled = kaStr::Cmp(c.what, "weapons disabled") != 0;
		player->SelectWeapon(c.slot, c.force);
		EXPECT_EQ(player->idealWeapon, c.ideal);
		if (c.key) {
			player->spawnArgs.Delete(c.key);
		}
		player->spawnArgs.Delete("weapon1_allowempty");
	}
	player->weaponsEnabled = true;
	EXPECT_NE(logged.find("Invalid weapon\n"), std::string::npos);
}

// Next and previous step through the owned, cycled slots with ammunition,
// wrapping; a search where nothing passes ends with nothing changed. The
// best weapon is the highest owned "best" slot with ammunition, else 0.
TEST_F(PlayerWeapons, CyclingAndTheBestWeapon) {
	ASSERT_NE(Held(), nullptr);
	player->NextWeapon();
	EXPECT_EQ(player->idealWeapon, 2);
	EXPECT_EQ(player->weaponChangeTime, gameLocal.time + 150);
	player->NextWeapon();  // wraps past 31 to slot 1, the weapon in hand
	EXPECT_EQ(player->idealWeapon, 2);
	player->idealWeapon = 1;
	player->PrevWeapon();  // wraps below 0 to 31, down to slot 2
	EXPECT_EQ(player->idealWeapon, 2);

	player->inventory.ammoCounts[1] = 0;
	player->inventory.clipCounts[1] = player->inventory.clipCounts[2] = 0;
	player->weapon.GetEntity()->ResetAmmoClip();
	player->idealWeapon = 1;
	player->NextWeapon();
	player->PrevWeapon();
	EXPECT_EQ(player->idealWeapon, 1);

	player->NextBestWeapon();
	EXPECT_EQ(player->idealWeapon, 0);
	player->inventory.ammoCounts[1] = 10;
	player->spawnArgs.Set("weapon2_best", "1");
	player->NextBestWeapon();
	EXPECT_EQ(player->idealWeapon, 2);

	EXPECT_TRUE(player->WeaponAvailable("weapon_second"));
	EXPECT_FALSE(player->WeaponAvailable("WEAPON_SECOND"));
	player->inventory.weaponBits |= 1 << 4;
	player->CacheWeapons();
	EXPECT_FALSE(player->inventory.weaponBits & (1 << 4));
}

// The attack button fires from the clip while held and ends the attack when
// released; a reload fills the clip from the inventory and the player's
// script knows it; a lost weapon does not fire until a switch completes or
// ideal and current agree again.
TEST_F(PlayerWeapons, FiringReloadingAndALostWeapon) {
	kaWeapon *weapon = Held();
	ASSERT_NE(weapon, nullptr);
	Tics(1, BUTTON_ATTACK);
	EXPECT_TRUE(player->AI_ATTACK_HELD);
	Tics(20, BUTTON_ATTACK);
	const int clip = weapon->AmmoInClip();
	EXPECT_LT(clip, 8);
	EXPECT_EQ(player->inventory.clipCounts[1], clip);
	Tics(1);
	EXPECT_FALSE(player->AI_ATTACK_HELD);
	Tics(30);
	EXPECT_EQ(weapon->AmmoInClip(), clip);

	const int rounds = player->inventory.ammoCounts[1];
	player->Reload();
	Tics(2);
	EXPECT_EQ(weapon->Status(), WEAPON_STATUS_RELOADING);
	EXPECT_TRUE(player->AI_RELOAD);
	Tics(60);
	EXPECT_EQ(weapon->AmmoInClip(), 8);
	EXPECT_EQ(player->inventory.ammoCounts[1], rounds - (8 - clip));
	EXPECT_FALSE(player->AI_RELOAD);

	// the combat update clears the flag when ideal and current agree, so
	// it is set while a switch is under way
	player->idealWeapon = 2;
	player->weaponLost = true;
	Tics(1, BUTTON_ATTACK);
	EXPECT_FALSE(player->AI_ATTACK_HELD);
	Tics(60);
	EXPECT_FALSE(player->weaponLost);
	EXPECT_EQ(player->currentWeapon, 2);
}

// While the Mornak's missile is out the player cannot switch to the Mornak:
// the combat update takes the wish back; once the missile is gone it can.
TEST_F(PlayerWeapons, NoSwitchToTheMornakWhileItsMissileIsOut) {
	kaWeapon *missile = Held();  // any entity stands for the missile
	ASSERT_NE(missile, nullptr);
	player->mornakSlot = 2;
	player->SetMornakProjectile(missile);
	player->SelectWeapon(2, false);
	Tics(60);
	EXPECT_EQ(player->idealWeapon, 1);
	EXPECT_EQ(player->currentWeapon, 1);
	player->SetMornakProjectile(nullptr);
	player->SelectWeapon(2, false);
	Tics(60);
	EXPECT_EQ(player->currentWeapon, 2);
}

// The weapon in hand leaves as a moveable item that carries the player's
// ammunition for it and, under a key naming the slot, its clip.
// A toggle group's slot stands for the owned slot after the ideal one in
// its list, wrapping round; with none of them owned it names the first
// one tried, which only a forced selection takes.
TEST_F(PlayerWeapons, AToggleGroupCyclesThroughItsOwnedSlots) {
	ASSERT_NE(Held(), nullptr);
	player->spawnArgs.Set("def_weapon4", "weapon_second");
	player->spawnArgs.Set("weapontoggle4", "3, 2, 1");
	player->spawnArgs.Set("def_weapon5", "weapon_second");
	player->spawnArgs.Set("weapontoggle5", "3");
	player->BuildWeaponToggleGroups();
	WeaponToggle_t *group = nullptr;
	ASSERT_TRUE(player->weaponToggleGroups.Get("weapontoggle4", &group));
	EXPECT_EQ(group->toggleList.Num(), 3);
	ASSERT_TRUE(player->weaponToggleGroups.Get("weapontoggle5", &group));
	ASSERT_EQ(group->toggleList.Num(), 1);
	EXPECT_EQ(group->toggleList[0], 3);

	ASSERT_EQ(player->idealWeapon, 1);
	player->SelectWeapon(4, false);
	EXPECT_EQ(player->idealWeapon, 2) << "3 is not owned; 2 is next after 1, wrapping";
	player->SelectWeapon(4, false);
	EXPECT_EQ(player->idealWeapon, 1);
	player->SelectWeapon(5, false);
	EXPECT_EQ(player->idealWeapon, 1) << "no slot of the group is owned";
	player->SelectWeapon(5, true);
	EXPECT_EQ(player->idealWeapon, 3);
}

class WeaponDrop : public PlayerWeapons {
protected:
	// The second weapon risen in hand.
	kaWeapon *SecondInHand() {
		kaWeapon *weapon = Held();
		if (weapon) {
			player->SelectWeapon(2, false);
			Tics(60);
		}
		EXPECT_EQ(player->currentWeapon, 2);
		return weapon;
	}
	// The one moveable item in the world, or none.
	static kaMoveableItem *Dropped() {
		const std::vector<kaMoveableItem *> items = EntitiesOf<kaMoveableItem>();
		EXPECT_EQ(items.size(), 1u);
		return items.size() == 1 ? items[0] : nullptr;
	}
};

// A dying player's weapon lies where its world model was.
TEST_F(WeaponDrop, AKilledPlayersWeaponLiesInTheWorldCarryingItsClip) {
	kaWeapon *weapon = SecondInHand();
	ASSERT_NE(weapon, nullptr);
	const int clip = weapon->AmmoInClip();
	ASSERT_GT(clip, 0);
	const int total = weapon->AmmoAvailable() + clip;
	player->Kill(false, false);
	ASSERT_TRUE(player->AI_DEAD);
	kaMoveableItem *item = Dropped();
	ASSERT_NE(item, nullptr);
	EXPECT_EQ(item->spawnArgs.GetInt("inv_ammo_test"), total);
	EXPECT_EQ(item->spawnArgs.GetInt("inv_inclip_02ammo_test"), clip);
	EXPECT_EQ(item->GetPhysics()->GetLinearVelocity(), vec3_origin);
	EXPECT_EQ(logged.find("WARNING"), std::string::npos) << logged;
}

// A living player throws the weapon ahead and up and loses it.
TEST_F(WeaponDrop, AWeaponDroppedAliveIsThrownAndLost) {
	kaWeapon *weapon = SecondInHand();
	ASSERT_NE(weapon, nullptr);
	const int clip = weapon->AmmoInClip();
	player->DropWeapon(false);
	kaMoveableItem *item = Dropped();
	ASSERT_NE(item, nullptr);
	EXPECT_EQ(item->spawnArgs.GetInt("inv_inclip_02ammo_test"), clip);
	EXPECT_GT(item->GetPhysics()->GetLinearVelocity().z, 0.0f);
	EXPECT_TRUE(player->weaponLost);
	EXPECT_FALSE(player->inventory.weaponBits & (1 << 2));
	EXPECT_EQ(player->idealWeapon, 1);
}

}  // namespace
