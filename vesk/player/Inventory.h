// The inventory: what a player carries. A plain record held inside the
// player: the health and armour limits, the owned weapon slots and active
// powerups, the ammunition counts per ammunition number and the clip of each
// weapon slot, the ammunition recharge and armour drain settings, the items
// (one dictionary each), the PDAs, videos and e-mails held with the PDA
// screen's selections, the level triggers, the pickup notices waiting for
// the HUD and the mission objectives.
//
// Inventory.cpp holds the record, its ammunition rules, armour drain,
// recharge, weapon dropping, pickup notices, the carry-over dictionary of a
// map change and the save image; Inventory_give.cpp the giving of the
// inventory's own statistics.
#pragma once

#include <climits>
#include <cstdint>

#include "kalib/Dict.h"
#include "kalib/Str.h"
#include "kalib/containers/List.h"
#include "vesk/weapons/WeaponOwner.h"

class kaPlayer;
class kaRestoreGame;
class kaSaveGame;

// The ammunition numbers, their count and snapshot bits, and the powers are
// the weapons' (vesk/weapons/WeaponOwner.h).
// Weapon slots: slot i is the class of the player's "def_weapon<i>".
const int MAX_WEAPONS = 32;

// Characters an ammunition class name may have in a recharge record.
const int MAX_AMMO_CLASS_LENGTH = 127;

struct AmmoRecharge_t {
	int interval;          // ms; 0 or less: no recharge
	int lastRechargeTime;  // game time; 0: not started
	char ammoClass[MAX_AMMO_CLASS_LENGTH + 1];
};

struct kaItemInfo {
	kaStr name;  // the text to show, already translated
	kaStr icon;  // the icon's material
};

struct kaObjectiveInfo {
	kaStr title;
	kaStr text;
	kaStr screenshot;
};

struct kaLevelTriggerInfo {
	kaStr levelName;
	kaStr triggerName;
};

class kaInventory {
public:
	int maxHealth;
	int weaponBits;
	int powerupBits;
	int armor;
	int maxArmor;
	int ammoCounts[AMMO_TYPE_COUNT];  // below 0: unlimited
	int clipCounts[MAX_WEAPONS];      // -1: filled when the weapon is next loaded
	int powerupExpiry[MAX_POWERUPS];
	AmmoRecharge_t ammoRecharge[AMMO_TYPE_COUNT];
	int lastAmmoUseTime;
	int depleteArmor;  // armour drains down to this; 0: no drain
	float depleteRate;  // seconds between drain steps
	int depleteAmount;
	int nextDepleteTime;  // 0: not scheduled
	int pdasViewed[4];    // bit j: the PDA at index j was read
	int selPDA;
	int selEmail;
	int selVideo;
	int selAudio;
	bool pdaOpened;
	bool turkeyScore;
	kaList<kaDict *> items;  // owned
	kaList<kaStr> pdas;
	kaList<kaStr> pdaItemNames;
	kaList<kaStr> videos;
	kaList<kaStr> emails;
	bool ammoPulse;
	bool weaponPulse;
	bool armorPulse;
	int lastWeaponNoticeTime;
	kaList<kaLevelTriggerInfo> levelTriggers;
	int nextNoticeTime;
	int nextNoticeLine;
	int noticeBatchStartTime;
	kaList<kaItemInfo> pickupNotices;  // oldest first
	kaList<kaObjectiveInfo> objectives;

	kaInventory();
	~kaInventory() { Clear(); }
	kaInventory(const kaInventory &) = delete;
	kaInventory &operator=(const kaInventory &) = delete;

	void Clear();

	// ---- map changes and save games
	// The keys the next map's player restores from.
	void GetPersistantData(kaDict &dict) const;
	// From the player's spawn arguments with the carried-over keys over them:
	// on the first map the player definition's keys are the start.
	void RestoreInventory(kaPlayer *owner, const kaDict &dict);
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	// ---- ammunition
	ammo_t AmmoIndexForAmmoClass(const char *ammoClassName) const;
	int MaxAmmoForAmmoClass(const kaPlayer *owner, const char *ammoClassName) const;
	const char *AmmoPickupNameForIndex(ammo_t ammonum) const;
	// The first slot whose class uses the ammunition class; -1 when none.
	int WeaponIndexForAmmoClass(const kaDict &spawnArgs, const char *ammoClassName) const;
	ammo_t AmmoIndexForWeaponClass(const char *weaponClassname, int *ammoRequired) const;
	// Shots left: -1 unlimited, else the count divided by the amount.
	int HasAmmo(ammo_t type, int amount) const;
	int HasAmmo(const char *weaponClassname, bool includeClip, const kaPlayer *owner) const;
	bool UseAmmo(ammo_t type, int amount);
	bool HasEmptyClipCannotRefill(const char *weaponClassname, const kaPlayer *owner) const;

	// ---- weapons leaving the player; slot -1 finds the slot by class
	void Drop(const kaDict &spawnArgs, const char *weaponClassname, int weaponIndex);

	// ---- once a tic
	void UpdateArmor();
	void InitRechargeAmmo(const kaPlayer *owner);
	void RechargeAmmo(const kaPlayer *owner);

	// ---- pickup notices
	void AddPickupName(const char *name, const char *icon, kaPlayer *owner);
	// Sets the powerup's bit and its end time msec from now; 0 takes the
	// duration of its definition (Player_powerups.cpp).
	void GivePowerUp(kaPlayer *owner, int powerup, int msec);

	// ---- giving (Inventory_give.cpp); idealWeapon may be null
	bool Give(kaPlayer *owner, const kaDict &spawnArgs, const char *statname, const char *value, int *idealWeapon,
		bool updateHud);
	// Whether the statistic can be given; a Cindral count above its maximum
	// is set to the maximum.
	bool CanGive(const kaPlayer *owner, const kaDict &spawnArgs, const char *statname, const char *value,
		int *idealWeapon);

private:
	// Gives the weapons of a comma-separated list of classes.
	bool GiveWeapons(kaPlayer *owner, const kaDict &spawnArgs, const char *value, int *idealWeapon, bool updateHud);
};

// The first slot whose "def_weapon<i>" names the class (exactly, or
// ignoring case); -1 when none.
int WeaponSlotForClass(const kaDict &spawnArgs, const char *weaponClassname, bool ignoreCase);
