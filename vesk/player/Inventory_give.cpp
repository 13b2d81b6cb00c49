// Giving the inventory's own statistics: ammunition, armour and weapon
// lists, from items, the player's definition and the carry-over of a map
// change. The statistics of the player's body (health, stamina, heart
// rate, air) are the player's.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "framework/services/UserInterface.h"
#include "vesk/Game_local.h"
#include "vesk/player/Inventory.h"
#include "vesk/player/Player.h"
#include "vesk/weapons/Weapon.h"

namespace {

// Compares just the length of the prefix, so the bare prefix matches as well.
bool HasPrefix(const char *name, const char *prefix, bool ignoreCase) {
	const int length = int(strlen(prefix));
	return (ignoreCase ? kaStr::Icmpn(name, prefix, length) : kaStr::Cmpn(name, prefix, length)) == 0;
}

// This list and the branches of GivePowers belong together: a name added here without a branch
// there would be given as MEGAHEALTH.
bool IsPowerup(const char *statname) {
	for (const char *powerup : {"invulnerability", "emberfall", "envirosuit", "berserk", "mega"}) {
		if (kaStr::Icmp(statname, powerup) == 0) {
			return true;
		}
	}
	return false;
}

// These keys describe an item instead of giving something. Give refuses them without a warning,
// and CanGive answers false for them.
bool IsItemDescription(const char *statname) {
	return kaStr::Icmp(statname, "item") == 0 || kaStr::Icmp(statname, "icon") == 0 ||
		kaStr::Icmp(statname, "name") == 0;
}

// The powerups a statistic gives, for its value in seconds.
void GivePowers(kaPlayer *owner, const char *statname, const char *value) {
	const double seconds = atof(value ? value : "");
	// "30" gives 30000 ms. Negative values become 0, and large ones are held at half the int range
	// before the conversion, which would otherwise be undefined. A null value or text without a
	// number also gives 0, which stands for the definition's duration.
	const int msec = int(std::max(0.0, std::min(double(INT_MAX / 2), seconds * 1000.0)));
	if (kaStr::Icmp(statname, "invulnerability") == 0) {
		owner->GivePowerUp(INVULNERABILITY, msec);
	} else if (kaStr::Icmp(statname, "emberfall") == 0) {
		owner->GivePowerUp(EMBERFALL, msec);
	} else if (kaStr::Icmp(statname, "envirosuit") == 0) {
		// The suit sets two powers with the same duration, so they must be given together.
		owner->GivePowerUp(ENVIROSUIT, msec);
		owner->GivePowerUp(ENVIROTIME, msec);
	} else if (kaStr::Icmp(statname, "berserk") == 0) {
		owner->GivePowerUp(BERSERK, msec);
	} else {
		owner->inventory.GivePowerUp(owner, MEGAHEALTH, msec);
	}
}

}  // namespace

// The branches run from special to general: "ammo_cindral" also starts with "ammo_" and must be
// tested first. False means nothing was taken, though a Cindral count may still have been cut to
// its maximum.
bool kaInventory::Give(kaPlayer *owner, const kaDict &spawnArgs, const char *statname, const char *value,
	int *idealWeapon, bool updateHud) {
	if (kaStr::Icmp(statname, "ammo_cindral") == 0) {
		const ammo_t n = AmmoIndexForAmmoClass(statname);
		const int maxAmmo = MaxAmmoForAmmoClass(owner, statname);
		// For this class a maximum of 0 means no limit, and the amount is added below without a
		// cap. Neither path sets the pulse or adds a notice.
		if (maxAmmo > 0) {
			if (ammoCounts[n] >= maxAmmo) {
				ammoCounts[n] = maxAmmo;
				return false;
			}
			const int sum = SaturatedAdd(ammoCounts[n], atoi(value));
			ammoCounts[n] = sum < maxAmmo ? sum : maxAmmo;
			return true;
		}
		ammoCounts[n] = SaturatedAdd(ammoCounts[n], atoi(value));
		return true;
	}
	if (HasPrefix(statname, "ammo_", true)) {
		const ammo_t n = AmmoIndexForAmmoClass(statname);
		const int maxAmmo = MaxAmmoForAmmoClass(owner, statname);
		// Here a missing maximum reads as 0, so a class without a "max_" key is refused once its
		// count is 0 or more.
		if (ammoCounts[n] >= maxAmmo) {
			return false;
		}
		const int amount = atoi(value);
		// An amount of 0 counts as taken but sets no pulse and adds no notice.
		if (amount == 0) {
			return true;
		}
		// The sum is held within the int range before it is capped: 90 and 20 with a maximum of
		// 100 give 100.
		const int sum = SaturatedAdd(ammoCounts[n], amount);
		ammoCounts[n] = sum < maxAmmo ? sum : maxAmmo;
		ammoPulse = true;
		const char *pickupName = AmmoPickupNameForIndex(n);
		if (pickupName[0]) {
			AddPickupName(pickupName, "", owner);
		}
		return true;
	}
	if (kaStr::Icmp(statname, "armor") == 0) {
		if (armor >= maxArmor) {
			return false;
		}
		const int amount = atoi(value);
		if (amount == 0) {
			return true;
		}
		const int sum = SaturatedAdd(armor, amount);
		armor = sum < maxArmor ? sum : maxArmor;
		armorPulse = true;
		// the drain starts again a full interval after the pickup
		nextDepleteTime = 0;
		return true;
	}
	// Accepted so that it brings no warning, but nothing in the inventory changes.
	if (HasPrefix(statname, "inclip_", false)) {
		return true;
	}
	if (IsPowerup(statname)) {
		GivePowers(owner, statname, value);
		return true;
	}
	if (kaStr::Icmp(statname, "weapon") == 0) {
		return GiveWeapons(owner, spawnArgs, value, idealWeapon, updateHud);
	}
	if (IsItemDescription(statname)) {
		return false;
	}
	gameLocal.Warning("Unknown stat '%s' added to player's inventory", statname);
	return false;
}

// Returns true if at least one weapon of the list was taken; unknown or refused ones are skipped
// and do not stop the rest.
bool kaInventory::GiveWeapons(
	kaPlayer *owner, const kaDict &spawnArgs, const char *value, int *idealWeapon, bool updateHud) {
	if (!value) {
		return false;
	}
	bool given = false;
	const bool noWeapons = gameLocal.world && gameLocal.world->spawnArgs.GetInt("no_Weapons", "0") != 0;
	for (const char *pos = value; *pos;) {
		const char *end = strchr(pos, ',');
		const kaStr token = end ? kaStr(pos).Left(int(end - pos)) : kaStr(pos);
		// The position moves on before the checks, so a skipped entry cannot repeat the loop.
		// "a,,b" gives "a", an empty entry that is passed over, and "b". Spaces are not trimmed
		// and would make a class unknown.
		pos = end ? end + 1 : pos + strlen(pos);
		if (token.IsEmpty()) {
			continue;
		}
		const int slot = WeaponSlotForClass(spawnArgs, token.c_str(), false);
		if (slot < 0) {
			gameLocal.Warning("Unknown weapon '%s'", token.c_str());
			continue;
		}
		const bool owned = (weaponBits & (1 << slot)) != 0;
		const kaDict *def = gameLocal.FindEntityDefDict(token.c_str(), false);
		// a weapon that needs no ammunition is not given twice
		if (gameLocal.isMultiplayer && def && owned && def->GetInt("ammoRequired") == 0) {
			continue;
		}
		if (noWeapons && token != "weapon_fists" && token != "weapon_mornak") {
			continue;
		}
		// In multiplayer an owned weapon that needs ammunition gets past this and counts as given
		// again.
		if (!gameLocal.isMultiplayer && owned) {
			continue;
		}
		// With several new weapons the last one that qualifies is the one selected. Slots that are
		// among the owner's three active Cindral slots do not cause a switch.
		if (idealWeapon && !gameLocal.isClient &&
			gameLocal.userInfo[owner->entityNumber].GetBool("ui_autoSwitch", "0") &&
			slot != owner->cindralActiveSlot1 && slot != owner->cindralActiveSlot2 &&
			slot != owner->cindralActiveSlot3) {
			*idealWeapon = slot;
		}
		// one notice a second: the weapons taken meanwhile go silently
		if (owner->hud && updateHud && lastWeaponNoticeTime + 1000 < gameLocal.time) {
			owner->hud->SetStateInt("newWeapon", slot);
			owner->hud->HandleNamedEvent("newWeapon");
			lastWeaponNoticeTime = gameLocal.time;
		}
		weaponPulse = true;
		// Slot 4 sets the value 16; setting a bit already there changes nothing.
		weaponBits |= 1 << slot;
		given = true;
	}
	return given;
}

// Apart from the Cindral limit and the item descriptions the answer is yes, even for full armour,
// which Give itself then refuses.
bool kaInventory::CanGive(const kaPlayer *owner, const kaDict &spawnArgs, const char *statname, const char *value,
	int *idealWeapon) {
	(void)spawnArgs;
	(void)value;
	(void)idealWeapon;
	if (kaStr::Icmp(statname, "ammo_cindral") == 0) {
		const int maxAmmo = MaxAmmoForAmmoClass(owner, statname);
		const ammo_t n = AmmoIndexForAmmoClass(statname);
		if (maxAmmo >= 1 && ammoCounts[n] >= maxAmmo) {
			// the test sets the count to the maximum, as giving does
			ammoCounts[n] = maxAmmo;
			return false;
		}
		return true;
	}
	return !IsItemDescription(statname);
}
