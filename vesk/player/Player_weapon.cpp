// The player's weapon entity: made once for the map, cleared for each life,
// loaded with the ideal slot's weapon definition when it holds none and
// presented each tic; the weapon's calls back when it rises or lowers, and
// its script's request for the best weapon. Choosing, switching and firing
// weapons wait for the weapon handling, which is not built; the tic's update
// marks where they come.
#include "vesk/Game_local.h"
#include "vesk/player/Player.h"
#include "vesk/weapons/Weapon.h"

void kaPlayer::SetupWeaponEntity() {
	if (kaWeapon *held = weapon.GetEntity()) {
		held->Clear();
		currentWeapon = -1;
	} else if (!gameLocal.isClient) {
		kaEntity *ent = gameLocal.SpawnEntityType(kaWeapon::Type, nullptr);
		kaWeapon *created = ent && ent->IsType(kaWeapon::Type) ? static_cast<kaWeapon *>(ent) : nullptr;
		weapon = created;
		if (created) {
			created->SetOwner(this);
		}
		currentWeapon = -1;
	}
	for (int i = 0; i < MAX_WEAPONS; i++) {
		const char *weaponClass = spawnArgs.GetString(va("def_weapon%d", i));
		if (weaponClass[0]) {
			kaWeapon::CacheWeapon(weaponClass);
		}
	}
}

void kaPlayer::UpdateWeapon() {
	if (health <= 0) {
		return;
	}
	kaWeapon *held = weapon.GetEntity();
	if (!held || (gameLocal.isClient && !held->GetWorldModel())) {
		return;
	}
	if (!held->IsLinked()) {
		// a slot outside the table, or one without a weapon class, loads
		// nothing: the player carries no weapon then
		if (idealWeapon < 0 || idealWeapon >= MAX_WEAPONS) {
			return;
		}
		const char *weaponClass = spawnArgs.GetString(va("def_weapon%d", idealWeapon));
		if (!weaponClass[0]) {
			return;
		}
		animPrefix = weaponClass;
		held->GetWeaponDef(weaponClass, inventory.clipCounts[idealWeapon]);
		// the slot in hand, which the next map's player takes up again
		currentWeapon = idealWeapon;
	}
	// the selection, the switch and firing come here: they wait for the
	// weapon handling, which is not built
	if (currentWeapon >= 0 && currentWeapon < MAX_WEAPONS) {
		// the inventory keeps the clip in hand, for a switch and a map change
		inventory.clipCounts[currentWeapon] = held->AmmoInClip();
	}
	if (weaponHidden) {
		held->LowerWeapon();
	}
	held->PresentWeapon(drawViewWeapon);
}

void kaPlayer::WeaponRisingCallback() {
	SetState("RaiseWeapon");
	UpdateScript();
}

void kaPlayer::WeaponLoweringCallback() {
	SetState("LowerWeapon");
	UpdateScript();
}

void kaPlayer::NextBestWeapon() {
	if (gameLocal.isClient || !weaponsEnabled) {
		return;
	}
	int best = 0;
	for (int i = MAX_WEAPONS - 1; i > 0; i--) {
		const char *weaponClass = spawnArgs.GetString(va("def_weapon%d", i));
		if (!weaponClass[0] || !(inventory.weaponBits & (1 << i))) {
			continue;
		}
		if (!inventory.HasAmmo(weaponClass, true, this) || !spawnArgs.GetBool(va("weapon%d_best", i))) {
			continue;
		}
		if (inventory.HasEmptyClipCannotRefill(weaponClass, this)) {
			continue;
		}
		best = i;
		break;
	}
	idealWeapon = best;
	weaponChangeTime = gameLocal.time + 150;
}
