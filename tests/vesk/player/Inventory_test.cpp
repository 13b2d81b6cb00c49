// The inventory of a spawned player: shots left and spending, ammunition
// recharge and armour drain over game time, pickup notices, the weapons'
// ammunition by class and what leaves with a dropped weapon, giving the
// inventory's statistics, the carry-over dictionary of a map change with its
// counts from outside, and the save image written, read and written again.
#include <climits>
#include <cstring>
#include <string>

#include "kalib/services/File.h"
#include "vesk/SysCvar.h"
#include "vesk/game/GameFixture.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/player/Inventory.h"

namespace {

class InventoryTest : public GameTest {
protected:
	void SetUp() override {
		GameTest::SetUp();
		Add("def/ammo.def",
			"entityDef ammo_types { \"ammo_shells\" \"1\" \"ammo_cells\" \"3\" }\n"
			"entityDef ammo_names { \"AMMO_SHELLS\" \"Shells\" }\n");
		Add("def/weapons.def",
			"entityDef weapon_shotgun { \"ammoType\" \"ammo_shells\" \"ammoRequired\" \"2\" \"minclipsize\" \"2\" }\n"
			"entityDef weapon_plasma { \"ammoType\" \"ammo_cells\" \"ammoRequired\" \"1\" }\n"
			"entityDef weapon_fists { }\n");
		ASSERT_EQ(StartGame(), "");
		player = SpawnPlayer<kaPlayer>(0);
		ASSERT_NE(player, nullptr);
		player->spawnArgs.Set("def_weapon1", "weapon_fists");
		player->spawnArgs.Set("def_weapon2", "weapon_shotgun");
		player->spawnArgs.Set("def_weapon5", "weapon_plasma");
		player->spawnArgs.Set("max_ammo_shells", "50");
	}
	kaInventory &Inventory() { return player->inventory; }

	kaPlayer *player = nullptr;
};

TEST_F(InventoryTest, ClearingLeavesClipsToBeFilledAndNoticesFromTheFirstLine) {
	kaInventory &inv = Inventory();
	inv.items.Append(new kaDict);
	inv.clipCounts[4] = 7;
	inv.nextNoticeLine = 3;
	inv.pdas.Append("personal");
	inv.Clear();
	for (int clip : inv.clipCounts) {
		EXPECT_EQ(clip, -1);
	}
	EXPECT_EQ(inv.items.Num(), 0);
	EXPECT_EQ(inv.pdas.Num(), 0);
	EXPECT_EQ(inv.nextNoticeLine, 1);
}

// Shots left are the count over the amount; number 0, an amount of 0 and a
// negative (unlimited) count are unlimited; a number outside the table names
// no ammunition at all.
TEST_F(InventoryTest, ShotsLeftAndSpending) {
	const struct {
		ammo_t type;
		int amount, count;
		int shots;
		bool used;
		int countAfter;
	} cases[] = {
		{0, 5, 9, -1, true, 4},  // number 0 counts nothing, but its count is spent as any
		{3, 0, 9, -1, true, 9},
		{1, 1, -5, -1, true, -5},
		{1, 3, 7, 2, true, 4},
		{1, 3, 2, 0, false, 2},
		{16, 1, 9, 0, false, 9},
		{-1, 1, 9, 0, false, 9},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.amount) + " " + std::to_string(c.count));
		kaInventory &inv = Inventory();
		inv.Clear();
		if (c.type >= 0 && c.type < AMMO_TYPE_COUNT) {
			inv.ammoCounts[c.type] = c.count;
		}
		gameLocal.time = 700;
		EXPECT_EQ(inv.HasAmmo(c.type, c.amount), c.shots);
		EXPECT_EQ(inv.UseAmmo(c.type, c.amount), c.used);
		if (c.type >= 0 && c.type < AMMO_TYPE_COUNT) {
			EXPECT_EQ(inv.ammoCounts[c.type], c.countAfter);
		}
		EXPECT_EQ(inv.lastAmmoUseTime, c.used && c.count >= 0 && c.type >= 0 && c.type < AMMO_TYPE_COUNT ? 700 : 0);
	}
}

// One shell every second, from a record whose last recharge was 2.5 s ago:
// two shells now, the remainder kept for the next half second; the player's
// "max_" key caps the count.
TEST_F(InventoryTest, AmmunitionRechargesByWholeIntervalsUpToTheMaximum) {
	kaInventory &inv = Inventory();
	player->spawnArgs.Set("ammorecharge_ammo_shells", "1");
	inv.InitRechargeAmmo(player);
	EXPECT_EQ(inv.ammoRecharge[1].interval, 1000);
	EXPECT_STREQ(inv.ammoRecharge[1].ammoClass, "ammo_shells");
	inv.ammoCounts[1] = 10;
	gameLocal.time = 10000;
	inv.ammoRecharge[1].lastRechargeTime = 7500;
	inv.RechargeAmmo(player);
	EXPECT_EQ(inv.ammoCounts[1], 12);
	EXPECT_EQ(inv.ammoRecharge[1].lastRechargeTime, 9500);
	gameLocal.time = 10499;
	inv.RechargeAmmo(player);
	EXPECT_EQ(inv.ammoCounts[1], 12);
	gameLocal.time = 10500;
	inv.RechargeAmmo(player);
	EXPECT_EQ(inv.ammoCounts[1], 13);
	gameLocal.time = 100000;
	inv.RechargeAmmo(player);
	EXPECT_EQ(inv.ammoCounts[1], 50);
	// a restored record from as long before as an int goes: the whole
	// intervals up to now, the remainder kept
	inv.ammoRecharge[1].lastRechargeTime = INT_MIN;
	inv.RechargeAmmo(player);
	EXPECT_EQ(inv.ammoCounts[1], 50);
	EXPECT_EQ(inv.ammoRecharge[1].lastRechargeTime, 99352);

	// a class the table does not name stops the set-up with its message
	player->spawnArgs.Set("ammorecharge_ammo_bogus", "1");
	EXPECT_EQ(GameError([&] { inv.InitRechargeAmmo(player); }), "Unknown ammo type 'ammo_bogus'");
}

// An interval of any text is an int: far beyond the range it is the
// largest (a recharge that never comes), not a conversion out of range.
TEST_F(InventoryTest, RechargeIntervalsOfAnyTextStayInts) {
	const struct {
		const char *text;
		int interval;
	} cases[] = {{"0.0015", 1}, {"1e40", INT_MAX}, {"-1e40", INT_MIN}, {"nan", 0}, {"", 0}};
	for (const auto &c : cases) {
		player->spawnArgs.Set("ammorecharge_ammo_shells", c.text);
		Inventory().InitRechargeAmmo(player);
		EXPECT_EQ(Inventory().ammoRecharge[1].interval, c.interval) << c.text;
		gameLocal.time = 5000;
		Inventory().RechargeAmmo(player);
	}
}

// Armour 105 drains to 100, one point every two seconds, the first step a
// whole interval after the drain was scheduled.
TEST_F(InventoryTest, ArmourDrainsInStepsDownToItsLevel) {
	kaInventory &inv = Inventory();
	inv.armor = 105;
	inv.depleteArmor = 100;
	inv.depleteRate = 2.0f;
	inv.depleteAmount = 1;
	inv.nextDepleteTime = 0;
	gameLocal.time = 1000;
	inv.UpdateArmor();
	EXPECT_EQ(inv.nextDepleteTime, 3000);
	EXPECT_EQ(inv.armor, 105);
	for (const auto &step : {std::pair<int, int>{3000, 105}, {3001, 104}, {4000, 104}, {5002, 103}}) {
		gameLocal.time = step.first;
		inv.UpdateArmor();
		EXPECT_EQ(inv.armor, step.second) << step.first;
	}
	for (int t = 6000; t < 40000; t += 500) {
		gameLocal.time = t;
		inv.UpdateArmor();
	}
	EXPECT_EQ(inv.armor, 100);
}

TEST_F(InventoryTest, ANoticeRepeatedInARowIsQueuedOnce) {
	kaInventory &inv = Inventory();
	inv.AddPickupName("Shells", "icon_shells", player);
	inv.AddPickupName("SHELLS", "", player);
	inv.AddPickupName("Cells", "", player);
	inv.AddPickupName("Shells", "", player);
	ASSERT_EQ(inv.pickupNotices.Num(), 3);
	EXPECT_EQ(inv.pickupNotices[0].icon, "icon_shells");
	EXPECT_EQ(inv.pickupNotices[2].name, "Shells");
}

// The ammunition of weapon classes: by definition, with the clip of the slot
// that holds the class; a class without a definition warns once a process.
TEST_F(InventoryTest, WeaponClassesAndTheirAmmunition) {
	kaInventory &inv = Inventory();
	inv.ammoCounts[1] = 7;
	inv.clipCounts[2] = 3;
	int required = -1;
	EXPECT_EQ(inv.AmmoIndexForWeaponClass("weapon_shotgun", &required), 1);
	EXPECT_EQ(required, 2);
	EXPECT_EQ(inv.HasAmmo("weapon_shotgun", false, player), 3);
	EXPECT_EQ(inv.HasAmmo("weapon_shotgun", true, player), 6);
	EXPECT_EQ(inv.HasAmmo("weapon_fists", true, player), -1 + -1);  // its clip -1 too
	EXPECT_EQ(inv.WeaponIndexForAmmoClass(player->spawnArgs, "AMMO_CELLS"), 5);
	EXPECT_EQ(inv.WeaponIndexForAmmoClass(player->spawnArgs, "ammo_none"), -1);
	EXPECT_EQ(inv.MaxAmmoForAmmoClass(player, "ammo_shells"), 50);
	EXPECT_STREQ(inv.AmmoPickupNameForIndex(1), "Shells");

	logged.clear();
	EXPECT_EQ(inv.AmmoIndexForWeaponClass("weapon_gone", &required), 0);
	EXPECT_EQ(required, 0);
	inv.AmmoIndexForWeaponClass("weapon_gone", nullptr);
	size_t first = logged.find("Unknown weapon in decl 'weapon_gone'");
	EXPECT_NE(first, std::string::npos) << logged;
	EXPECT_EQ(logged.find("Unknown weapon in decl", first + 1), std::string::npos) << "once a process";

	// an empty clip that the ammunition cannot fill to its least size
	inv.clipCounts[2] = 0;
	inv.ammoCounts[1] = 3;  // one shot of two rounds
	EXPECT_TRUE(inv.HasEmptyClipCannotRefill("weapon_shotgun", player));
	inv.ammoCounts[1] = 4;
	EXPECT_FALSE(inv.HasEmptyClipCannotRefill("weapon_shotgun", player));
	EXPECT_FALSE(inv.HasEmptyClipCannotRefill("weapon_plasma", player));  // no least size

	// a dropped weapon takes all ammunition of its type along
	inv.weaponBits = (1 << 2) | (1 << 5);
	inv.Drop(player->spawnArgs, "WEAPON_SHOTGUN", -1);
	EXPECT_EQ(inv.weaponBits, 1 << 5);
	EXPECT_EQ(inv.ammoCounts[1], 0);
	EXPECT_EQ(inv.clipCounts[2], -1);
	EXPECT_EQ(GameError([&] { inv.Drop(player->spawnArgs, "weapon_bfg", -1); }), "Unknown weapon 'weapon_bfg'");
}

TEST_F(InventoryTest, GivingAmmunitionArmourAndWeapons) {
	kaInventory &inv = Inventory();
	inv.ammoCounts[1] = 45;
	EXPECT_TRUE(inv.Give(player, player->spawnArgs, "ammo_shells", "8", nullptr, false));
	EXPECT_EQ(inv.ammoCounts[1], 50);
	EXPECT_TRUE(inv.ammoPulse);
	ASSERT_EQ(inv.pickupNotices.Num(), 1);
	EXPECT_EQ(inv.pickupNotices[0].name, "Shells");
	EXPECT_FALSE(inv.Give(player, player->spawnArgs, "ammo_shells", "8", nullptr, false)) << "at the maximum";

	inv.armor = 90;
	inv.maxArmor = 100;
	inv.nextDepleteTime = 5000;
	EXPECT_TRUE(inv.Give(player, player->spawnArgs, "armor", "25", nullptr, false));
	EXPECT_EQ(inv.armor, 100);
	EXPECT_EQ(inv.nextDepleteTime, 0);

	logged.clear();
	inv.weaponBits = 0;
	EXPECT_TRUE(inv.Give(player, player->spawnArgs, "weapon", "weapon_pistol,weapon_shotgun", nullptr, false));
	EXPECT_EQ(inv.weaponBits, 1 << 2);
	EXPECT_NE(logged.find("Unknown weapon 'weapon_pistol'"), std::string::npos) << logged;
	EXPECT_FALSE(inv.Give(player, player->spawnArgs, "weapon", "weapon_shotgun", nullptr, false)) << "owned already";
	EXPECT_FALSE(inv.Give(player, player->spawnArgs, "bogus", "1", nullptr, false));
	EXPECT_NE(logged.find("Unknown stat 'bogus' added to player's inventory"), std::string::npos) << logged;
}

// What the next map's player restores from: counts by class, clips, the
// items with "inv_" keys under their own numbers, the PDAs, the weapons.
TEST_F(InventoryTest, TheCarryOverComesBackOnTheNextMap) {
	kaInventory &inv = Inventory();
	inv.armor = 77;
	inv.ammoCounts[1] = 12;
	inv.ammoCounts[3] = 40;
	inv.clipCounts[2] = 5;
	inv.weaponBits = 1 << 2;
	kaDict *plain = new kaDict;
	plain->Set("name", "no inventory keys");
	kaDict *card = new kaDict;
	card->Set("inv_name", "Red card");
	card->Set("inv_icon", "guis/red");
	inv.items.Append(plain);
	inv.items.Append(card);
	inv.pdas.Append("personal");
	inv.levelTriggers.Alloc() = {"maps/next", "relay"};
	kaDict carried;
	inv.GetPersistantData(carried);
	EXPECT_STREQ(carried.GetString("ammo_cells"), "40");
	EXPECT_STREQ(carried.GetString("items"), "1");
	EXPECT_STREQ(carried.GetString("item_0 inv_name"), "Red card");

	kaDict args = player->spawnArgs;
	args.Copy(carried);
	args.Delete("pda_0");  // a PDA the dictionary does not name
	kaInventory next;
	next.RestoreInventory(player, args);
	EXPECT_EQ(next.armor, 77);
	EXPECT_EQ(next.ammoCounts[1], 12);
	EXPECT_EQ(next.ammoCounts[3], 40);
	EXPECT_EQ(next.clipCounts[2], 5);
	EXPECT_EQ(next.clipCounts[3], -1);
	EXPECT_EQ(next.weaponBits, 1 << 2);
	EXPECT_EQ(next.maxHealth, 100);
	ASSERT_EQ(next.items.Num(), 1);
	EXPECT_STREQ(next.items[0]->GetString("inv_icon"), "guis/red");
	ASSERT_EQ(next.pdas.Num(), 1);
	EXPECT_EQ(next.pdas[0], "default");
	ASSERT_EQ(next.levelTriggers.Num(), 1);
	EXPECT_EQ(next.levelTriggers[0].triggerName, "relay");
}

// A player definition's start: its "weapon" list, or on the hardest skill
// its "weapon_nightmare" list, which an easier definition may lack.
TEST_F(InventoryTest, TheStartingWeaponsFollowTheSkill) {
	kaDict args = player->spawnArgs;
	args.Set("weapon", "weapon_fists,weapon_shotgun");
	const struct {
		int skill;
		int bits;
	} cases[] = {{1, (1 << 1) | (1 << 2)}, {3, 0}};
	for (const auto &c : cases) {
		g_skill.SetInteger(c.skill);
		kaInventory inv;
		inv.RestoreInventory(player, args);
		EXPECT_EQ(inv.weaponBits, c.bits) << c.skill;
	}
	g_skill.SetInteger(1);
}

// Counts in a carry-over that no carry-over writes (below 0, or beyond the
// keys there are) make no more entries than there are keys.
TEST_F(InventoryTest, CarryOverCountsFromOutsideStayWithinTheDictionary) {
	kaDict args = player->spawnArgs;
	args.Set("items", "2147483647");
	args.Set("pdas", "-3");
	args.Set("videos", "100000");
	args.Set("levelTriggers", "99999999");
	kaInventory inv;
	inv.RestoreInventory(player, args);
	EXPECT_LE(inv.items.Num(), args.GetNumKeyVals());
	EXPECT_EQ(inv.pdas.Num(), 0);
	EXPECT_LE(inv.videos.Num(), args.GetNumKeyVals());
	EXPECT_LE(inv.levelTriggers.Num(), args.GetNumKeyVals());
}

std::string SavedImage(const kaInventory &inv) {
	kaFile_Memory file("inventory");
	{
		kaSaveGame savefile(&file);
		inv.Save(&savefile);
	}
	return std::string(file.GetDataPtr(), size_t(file.Length()));
}

// The save image read back into a fresh inventory writes the same bytes.
TEST_F(InventoryTest, TheSaveImageReadBackWritesTheSameBytes) {
	kaInventory &inv = Inventory();
	inv.armor = 33;
	inv.ammoCounts[3] = 9;
	inv.clipCounts[7] = 2;
	inv.powerupBits = 5;
	kaDict *item = new kaDict;
	item->Set("inv_name", "Key");
	inv.items.Append(item);
	inv.pdas.Append("personal");
	inv.pdaItemNames.Append("pda item");
	inv.videos.Append("video1");
	inv.emails.Append("mail1");
	inv.pickupNotices.Alloc() = {"Shells", "icon"};
	inv.objectives.Alloc() = {"Find it", "somewhere", "shot"};
	inv.levelTriggers.Alloc() = {"maps/a", "t"};
	player->spawnArgs.Set("ammorecharge_ammo_cells", "0.5");
	inv.InitRechargeAmmo(player);
	const std::string image = SavedImage(inv);

	kaFile_Memory file("inventory", image.data(), int(image.size()));
	kaRestoreGame restore(&file);
	kaInventory back;
	back.Restore(&restore);
	EXPECT_EQ(SavedImage(back), image);
	ASSERT_EQ(back.objectives.Num(), 1);
	EXPECT_EQ(back.objectives[0].title, "Find it");
	EXPECT_STREQ(back.ammoRecharge[3].ammoClass, "ammo_cells");

	// a list count below 0 is the restore's error, not a list
	std::string broken = image;
	const int itemsAt = 4 * (10 + 16 + 32 + 8);
	const int bad = -1;
	memcpy(&broken[size_t(itemsAt)], &bad, 4);
	kaFile_Memory brokenFile("inventory", broken.data(), int(broken.size()));
	kaRestoreGame brokenRestore(&brokenFile);
	kaInventory none;
	EXPECT_EQ(GameFailure([&] { none.Restore(&brokenRestore); }), tavro_test::Failure(ERR_GAME, CAUSE_BAD_FORMAT));
}

}  // namespace
