// The player's weapon: the one weapon entity, made once for the map and
// cleared for each life, loaded with the definition of the slot in hand.
// Requests (selection, next and previous, the best weapon) only write the
// ideal slot; each tic's combat update puts the weapon in hand away and,
// once it is holstered, loads and raises the ideal slot's weapon. Firing,
// the end of an attack and reloads go to the weapon's script; the weapon
// calls back when it rises or lowers.
#include <cassert>

#include "framework/services/UserInterface.h"
#include "kalib/Lexer.h"
#include "vesk/Game_local.h"
#include "vesk/SysCvar.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/player/Player.h"
#include "vesk/weapons/Weapon.h"

kaWeapon *kaPlayer::HeldWeapon() const {
	return weapon.GetEntity();
}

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

namespace {

bool Owns(const kaInventory &inventory, int slot) {
	return (unsigned(inventory.weaponBits) & (1u << unsigned(slot))) != 0;
}

}  // namespace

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
	if (g_dragEntity.GetBool()) {
		StopFiring();
		held->LowerWeapon();
		dragEntity.Update(this);
	} else if (ActiveGui()) {
		Weapon_GUI();
	} else if (focusActor && focusActor->health > 0) {
		Weapon_NPC();
	} else {
		Weapon_Combat();
	}
	if (weaponHidden) {
		held->LowerWeapon();
	}
	held->PresentWeapon(drawViewWeapon);
}

void kaPlayer::SelectWeapon(int slot, bool force) {
	if (!weaponsEnabled || slot < 0 || slot >= MAX_WEAPONS || spectating || gameLocal.inCinematic || health < 0 ||
		gameLocal.isClient) {
		return;
	}
	if (slot != pdaSlot && gameLocal.world && gameLocal.world->spawnArgs.GetBool("no_Weapons")) {
		// a map without weapons: every choice is the fists, shown and hidden
		// in turn
		slot = fistsSlot;
		weaponHidden = !weaponHidden;
		kaWeapon *held = weapon.GetEntity();
		if (weaponHidden && held) {
			held->LowerWeapon();
		} else if (held) {
			held->RaiseWeapon();
		}
		if (slot < 0) {
			return;
		}
	}
	const kaStr weaponClass = spawnArgs.GetString(va("def_weapon%d", slot));
	if (!weaponClass[0]) {
		gameLocal.Printf("Invalid weapon\n");
		return;
	}
	const int asked = slot;
	slot = ToggledSlot(slot);
	if (!force && !Owns(inventory, slot)) {
		return;
	}
	// the ammunition asked of is that of the slot chosen, not the one toggled to
	if (!inventory.HasAmmo(weaponClass.c_str(), true, this) && !spawnArgs.GetBool(va("weapon%d_allowempty", asked))) {
		return;
	}
	if (previousWeapon >= 0 && idealWeapon == slot && spawnArgs.GetBool(va("weapon%d_toggle", slot))) {
		// a toggle slot chosen again goes back to the weapon before it
		const char *previousClass = spawnArgs.GetString(va("def_weapon%d", previousWeapon));
		if (!inventory.HasAmmo(previousClass, true, this) &&
			!spawnArgs.GetBool(va("weapon%d_allowempty", previousWeapon))) {
			return;
		}
		idealWeapon = previousWeapon;
		UpdateHudWeapon(true);
	} else if (pdaSlot >= 0 && slot == pdaSlot && inventory.pdas.Num() == 0) {
		// no PDA to show
		ShowTip(spawnArgs.GetString("text_infoTitle"), spawnArgs.GetString("text_noPDA"), true);
	} else {
		idealWeapon = slot;
		UpdateHudWeapon(true);
	}
}

int kaPlayer::ToggledSlot(int slot) const {
	WeaponToggle_t *group = nullptr;
	if (!weaponToggleGroups.Get(va("weapontoggle%d", slot), &group) || group->toggleList.Num() == 0) {
		return slot;
	}
	const kaList<int> &list = group->toggleList;
	const int n = list.Num();
	const int at = list.FindIndex(idealWeapon);
	const int start = at < 0 ? 0 : (at + 1) % n;
	for (int i = 0; i < n; i++) {
		const int entry = list[(start + i) % n];
		if (entry >= 0 && entry < MAX_WEAPONS && Owns(inventory, entry)) {
			return entry;
		}
	}
	return list[start];
}

void kaPlayer::BuildWeaponToggleGroups() {
	for (const kaKeyValue *kv = spawnArgs.MatchPrefix("weapontoggle"); kv; kv = spawnArgs.MatchPrefix("weapontoggle", kv)) {
		if (kv->GetKey().Length() >= int(sizeof(WeaponToggle_t::name))) {
			// the group's name holds 63 characters: a longer key could
			// never be looked up by its slot anyway
			gameLocal.Warning("weapon toggle key '%s' is too long", kv->GetKey().c_str());
			continue;
		}
		WeaponToggle_t group{};
		kaStr::Copynz(group.name, kv->GetKey().c_str(), int(sizeof(group.name)));
		kaLexer src(kv->GetValue().c_str(), kv->GetValue().Length(), "toggleData");
		kaToken token;
		while (src.ReadToken(&token)) {
			group.toggleList.Append(token.GetIntValue());
			// the separator between two slots
			src.ReadToken(&token);
		}
		weaponToggleGroups.Set(group.name, group);
	}
}

void kaPlayer::SaveWeaponToggleGroups(kaSaveGame *savefile) const {
	savefile->WriteInt(weaponToggleGroups.Num());
	for (int i = 0; i < weaponToggleGroups.Num(); i++) {
		WeaponToggle_t *group = nullptr;
		weaponToggleGroups.GetIndex(i, &group);
		savefile->WriteString(group->name);
		savefile->WriteInt(group->toggleList.Num());
		for (int j = 0; j < group->toggleList.Num(); j++) {
			savefile->WriteInt(group->toggleList[j]);
		}
	}
}

void kaPlayer::RestoreWeaponToggleGroups(kaRestoreGame *savefile) {
	weaponToggleGroups.Clear();
	int count = 0;
	savefile->ReadInt(count);
	if (count < 0) {
		savefile->Error("kaPlayer::Restore: weapon toggle group count %d", count);
	}
	for (int i = 0; i < count; i++) {
		WeaponToggle_t group{};
		kaStr name;
		savefile->ReadString(name);
		kaStr::Copynz(group.name, name.c_str(), int(sizeof(group.name)));
		int slots = 0;
		savefile->ReadInt(slots);
		if (slots < 0 || slots > MAX_WEAPONS) {
			savefile->Error("kaPlayer::Restore: weapon toggle group '%s' of %d slots", group.name, slots);
		}
		for (int j = 0; j < slots; j++) {
			int slot = 0;
			savefile->ReadInt(slot);
			group.toggleList.Append(slot);
		}
		weaponToggleGroups.Set(group.name, group);
	}
}

void kaPlayer::NextWeapon() {
	CycleWeapon(1);
}

void kaPlayer::PrevWeapon() {
	CycleWeapon(-1);
}

// The next slot up (step 1) or down (-1) from the ideal one that is cycled,
// owned and has ammunition; one full turn of the slots at most, so that
// owned slots none of which passes leave the choice as it was.
void kaPlayer::CycleWeapon(int step) {
	if (!weaponsEnabled || spectating || weaponHidden || gameLocal.inCinematic || health < 0 || gameLocal.isClient ||
		inventory.weaponBits == 0 || (gameLocal.world && gameLocal.world->spawnArgs.GetBool("no_Weapons"))) {
		return;
	}
	int slot = idealWeapon;
	for (int tried = 0; tried < MAX_WEAPONS; tried++) {
		slot = (slot + step + MAX_WEAPONS) % MAX_WEAPONS;
		const char *weaponClass = spawnArgs.GetString(va("def_weapon%d", slot));
		if (!spawnArgs.GetBool(va("weapon%d_cycle", slot)) || !weaponClass[0] || !Owns(inventory, slot)) {
			continue;
		}
		if (!inventory.HasAmmo(weaponClass, true, this) && slot != cindralSlot) {
			continue;
		}
		if (slot != currentWeapon && slot != idealWeapon) {
			idealWeapon = slot;
			weaponChangeTime = gameLocal.time + 150;
			UpdateHudWeapon(true);
		}
		return;
	}
}

bool kaPlayer::WeaponAvailable(const char *weaponClass) const {
	for (int i = 0; i < MAX_WEAPONS; i++) {
		if (Owns(inventory, i) && kaStr::Cmp(spawnArgs.GetString(va("def_weapon%d", i)), weaponClass) == 0) {
			return true;
		}
	}
	return false;
}

void kaPlayer::CacheWeapons() {
	if (inventory.weaponBits == 0) {
		return;
	}
	for (int i = 0; i < MAX_WEAPONS; i++) {
		if (!Owns(inventory, i)) {
			continue;
		}
		const char *weaponClass = spawnArgs.GetString(va("def_weapon%d", i));
		if (weaponClass[0]) {
			kaWeapon::CacheWeapon(weaponClass);
		} else {
			inventory.weaponBits = int(unsigned(inventory.weaponBits) & ~(1u << unsigned(i)));
		}
	}
}

// Loads the definition of the slot now in hand, its clip from the inventory;
// the animation prefix is the class without its "weapon_".
void kaPlayer::LoadCurrentWeapon() {
	kaWeapon *held = weapon.GetEntity();
	const char *weaponClass = spawnArgs.GetString(va("def_weapon%d", currentWeapon));
	animPrefix = weaponClass;
	held->GetWeaponDef(weaponClass, inventory.clipCounts[currentWeapon]);
	animPrefix.Strip("weapon_");
}

void kaPlayer::Weapon_Combat() {
	kaWeapon *held = weapon.GetEntity();
	if (influenceLevel || !weaponsEnabled || gameLocal.inCinematic || privateCamera || !held) {
		return;
	}
	held->RaiseWeapon();
	if (held->IsReloading()) {
		if (!AI_RELOAD) {
			AI_RELOAD = true;
			SetState("ReloadWeapon");
			UpdateScript();
		}
	} else {
		AI_RELOAD = false;
	}
	// no switch to the Mornak while its missile is still out
	if (idealWeapon == mornakSlot && mornakSlot >= 0 && mornakProjectile.GetEntity()) {
		idealWeapon = currentWeapon;
	}
	if (idealWeapon != currentWeapon) {
		if (weaponNetCatchup) {
			currentWeapon = idealWeapon;
			weaponLost = false;
			LoadCurrentWeapon();
			held->NetCatchup();
			if (const function_t *catchup = scriptObject.GetFunction("NetCatchup")) {
				SetState(catchup);
				UpdateScript();
			}
			weaponNetCatchup = false;
		} else {
			if (held->IsReady()) {
				held->PutAway();
			}
			if (held->IsHolstered() && idealWeapon >= 0 && idealWeapon < MAX_WEAPONS) {
				if (currentWeapon >= 0 && currentWeapon != pdaSlot &&
					!spawnArgs.GetBool(va("weapon%d_toggle", currentWeapon))) {
					previousWeapon = currentWeapon;
				}
				currentWeapon = idealWeapon;
				weaponLost = false;
				LoadCurrentWeapon();
				held->Raise();
			}
		}
	} else {
		weaponLost = false;
		if (held->IsHolstered()) {
			if (!held->AmmoAvailable()) {
				NextBestWeapon();
			} else {
				held->Raise();
				if (const function_t *raise = scriptObject.GetFunction("RaiseWeapon")) {
					SetState(raise);
				}
			}
		}
	}
	AI_WEAPON_FIRED = false;
	if (!influenceLevel) {
		if ((usercmd.buttons & BUTTON_ATTACK) && !weaponLost) {
			FireWeapon();
		} else if (prevButtons & BUTTON_ATTACK) {
			AI_ATTACK_HELD = false;
			held->EndAttack();
		}
	}
	if (currentWeapon >= 0 && currentWeapon < MAX_WEAPONS) {
		// the inventory keeps the clip in hand, for a switch and a map change
		inventory.clipCounts[currentWeapon] = held->AmmoInClip();
		if (hud && currentWeapon == idealWeapon) {
			UpdateHudAmmo(hud);
		}
	}
}

void kaPlayer::LowerWeapon() {
	kaWeapon *held = weapon.GetEntity();
	if (held && !held->IsHidden()) {
		held->LowerWeapon();
	}
}

void kaPlayer::RaiseWeapon() {
	kaWeapon *held = weapon.GetEntity();
	if (held && held->IsHidden()) {
		held->RaiseWeapon();
	}
}

void kaPlayer::FireWeapon() {
	kaWeapon *held = weapon.GetEntity();
	if (privateCamera || !held) {
		return;
	}
	if (g_editEntityMode.GetInteger() && gameLocal.editEntities) {
		// the edit mode takes the click as a pick
		kaVec3 viewPoint;
		kaMat3 viewAxis;
		GetViewPos(viewPoint, viewAxis);
		if (gameLocal.EditModePick(viewPoint, viewAxis[0], this)) {
			return;
		}
	}
	if (!weaponHidden && held->IsReady()) {
		if (held->AmmoInClip() || held->AmmoAvailable()) {
			AI_ATTACK_HELD = true;
			held->BeginAttack();
			if (mornakSlot >= 0 && currentWeapon == mornakSlot) {
				// the thrown missile leaves nothing in hand
				if (hud) {
					hud->HandleNamedEvent("mornakNotReady");
				}
				SelectWeapon(previousWeapon, false);
			}
			if (cindralSlot >= 0 && currentWeapon == cindralSlot && cindralActiveSlot1 >= 0 &&
				Owns(inventory, cindralActiveSlot1) && held->Status() == WEAPON_STATUS_READY &&
				idealWeapon == cindralSlot) {
				if (previousWeapon == cindralSlot || previousWeapon == -1) {
					NextBestWeapon();
				} else {
					SelectWeapon(cindralSlot, false);
				}
			}
		} else {
			NextBestWeapon();
		}
	}
	CloseTipAndObjective();
}

void kaPlayer::StopFiring() {
	AI_ATTACK_HELD = false;
	AI_WEAPON_FIRED = false;
	AI_RELOAD = false;
	if (kaWeapon *held = weapon.GetEntity()) {
		held->EndAttack();
	}
}

void kaPlayer::WeaponFireFeedback(const kaDict *weaponDef) {
	// the model blinks at once
	nextBlinkTime = 0;
	AI_WEAPON_FIRED = true;
	playerView.WeaponFireFeedback(weaponDef);
}

void kaPlayer::Reload() {
	if (gameLocal.isClient || spectating || gameLocal.inCinematic || influenceLevel) {
		return;
	}
	kaWeapon *held = weapon.GetEntity();
	if (held && held->IsLinked()) {
		held->Reload();
	}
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
	UpdateHudWeapon(true);
}
