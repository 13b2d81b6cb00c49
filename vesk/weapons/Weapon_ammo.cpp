// The ammunition types: game data names ammunition by class name, the
// inventory counts it by number. The entity definition "ammo_types" maps
// names to numbers; a mod adds its own names in "ammo_types_<directory>"
// for its base game's directory and its own, consulted when the game's
// table lacks a name. "ammo_names" gives the text shown at a pickup.
#include <cassert>
#include <cstdio>

#include "kalib/services/CVarSystem.h"
#include "vesk/Game_local.h"
#include "vesk/weapons/Weapon.h"

namespace {

const kaDict &AmmoTypes() {
	const kaDict *types = gameLocal.FindEntityDefDict("ammo_types", false);
	if (!types) {
		gameLocal.Error("Could not find entity definition for 'ammo_types'\n");
	}
	return *types;
}

// The mod tables, the base game directory's first; null where a directory
// is empty or has no table.
const kaDict *ModAmmoTypes(int which) {
	const char *dir = cvarSystem->GetCVarString(which == 0 ? "fs_game_base" : "fs_game");
	if (!dir[0]) {
		return nullptr;
	}
	return gameLocal.FindEntityDefDict(va("ammo_types_%s", dir), false);
}

// The first key whose value is exactly the text; null when none.
const char *KeyWithValue(const kaDict &dict, const char *value) {
	for (int i = 0; i < dict.GetNumKeyVals(); i++) {
		const kaKeyValue *kv = dict.GetKeyVal(i);
		if (kaStr::Cmp(kv->GetValue().c_str(), value) == 0) {
			return kv->GetKey().c_str();
		}
	}
	return nullptr;
}

}  // namespace

ammo_t kaWeapon::GetAmmoNumForName(const char *ammoname) {
	assert(ammoname);
	const kaDict &types = AmmoTypes();
	if (!ammoname[0]) {
		return 0;
	}
	int num = -1;
	bool found = types.GetInt(ammoname, "-1", num);
	for (int which = 0; which < 2 && !found; which++) {
		if (const kaDict *mod = ModAmmoTypes(which)) {
			found = mod->GetInt(ammoname, "-1", num);
		}
	}
	if (!found) {
		gameLocal.Error(CAUSE_NOT_FOUND, "Unknown ammo type '%s'", ammoname);
	}
	if (num < 0 || num >= AMMO_TYPE_COUNT) {
		gameLocal.Error(CAUSE_OUT_OF_RANGE, "Ammo type '%s' value out of range.  Maximum ammo types is %d.\n", ammoname,
			AMMO_TYPE_COUNT);
	}
	return num;
}

const char *kaWeapon::GetAmmoNameForNum(ammo_t ammonum) {
	const kaDict &types = AmmoTypes();
	char text[16];
	snprintf(text, sizeof(text), "%d", ammonum);
	if (const char *name = KeyWithValue(types, text)) {
		return name;
	}
	for (int which = 0; which < 2; which++) {
		if (const kaDict *mod = ModAmmoTypes(which)) {
			if (const char *name = KeyWithValue(*mod, text)) {
				return name;
			}
		}
	}
	return nullptr;
}

const char *kaWeapon::GetAmmoPickupNameForNum(ammo_t ammonum) {
	const kaDict *names = gameLocal.FindEntityDefDict("ammo_names", false);
	if (!names) {
		gameLocal.Error("Could not find entity definition for 'ammo_names'\n");
	}
	const char *name = GetAmmoNameForNum(ammonum);
	if (!name || !name[0]) {
		return "";
	}
	for (int i = 0; i < names->GetNumKeyVals(); i++) {
		const kaKeyValue *kv = names->GetKeyVal(i);
		if (kaStr::Icmp(kv->GetKey().c_str(), name) == 0) {
			return kv->GetValue().c_str();
		}
	}
	return "";
}
