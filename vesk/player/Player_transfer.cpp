// Weapons leaving a player in multiplayer: the drop of the weapon in hand as
// an item that carries its ammunition (on death or on request) and the
// stealing melee hit that hands the victim's weapon to the thief; and the
// small services weapon, world and console code ask of the player: a weapon
// removed by spawn key, the view model test, vehicles, an FX on a joint and
// the level triggers.
#include <cassert>

#include "framework/ContentsFlags.h"
#include "kalib/services/Common.h"
#include "vesk/Game_local.h"
#include "vesk/af/AFEntity.h"
#include "vesk/entities/Fx.h"
#include "vesk/physics/Clip.h"
#include "vesk/player/Player.h"
#include "vesk/weapons/Weapon.h"

namespace {

// A dropped weapon lies this long (ms) before it goes.
const int WEAPON_DROP_TIME = 20000;
// How far ahead of the eye a vehicle is entered.
const float VEHICLE_REACH = 80.0f;

}  // namespace

void kaPlayer::DropWeapon(bool died) {
	assert(!gameLocal.isClient);
	kaWeapon *held = weapon.GetEntity();
	if (spectating || weaponLost || !held) {
		return;
	}
	if ((!died && !held->IsReady()) || held->IsReloading()) {
		return;
	}
	const int available = held->AmmoAvailable();
	const int inClip = held->AmmoInClip();
	// a grenade in hand with none left beyond it is not thrown away
	const char *ammoName = kaWeapon::GetAmmoNameForNum(held->GetAmmoType());
	if (ammoName && kaStr::Icmp(ammoName, "ammo_grenades") == 0 && available <= inClip) {
		return;
	}
	const int total = available + inClip;
	if (total < -1) {
		gameLocal.DPrintf("kaPlayer::DropWeapon: bad ammo setup\n");
		return;
	}
	kaEntity *item;
	if (died) {
		item = held->DropItem(vec3_origin, 0, WEAPON_DROP_TIME, died);
	} else {
		kaVec3 forward, up;
		viewAngles.ToVectors(&forward, nullptr, &up);
		item = held->DropItem(250.0f * forward + 150.0f * up, 500, WEAPON_DROP_TIME, died);
	}
	if (!item) {
		return;
	}
	if (const kaKeyValue *ammoKey = item->spawnArgs.MatchPrefix("inv_ammo_")) {
		const kaStr key = ammoKey->GetKey();
		item->spawnArgs.Set(key, va("%i", total));
		kaStr clipKey = key;
		clipKey.Insert("inclip_", 4);
		clipKey.Insert(va("%.2d", currentWeapon), 11);
		item->spawnArgs.Set(clipKey, va("%i", inClip));
	}
	if (!died) {
		inventory.Drop(spawnArgs, item->spawnArgs.GetString("inv_weapon"), -1);
		held->ResetAmmoClip();
		NextWeapon();
		held->WeaponStolen();
		weaponLost = true;
	}
}

void kaPlayer::StealWeapon(kaWeaponOwner *from) {
	assert(!gameLocal.isClient);
	// every holder of a weapon is a player
	kaPlayer *victim = static_cast<kaPlayer *>(from);
	kaWeapon *stolen = victim->weapon.GetEntity();
	if (!stolen || !stolen->CanDrop() || weaponLost) {
		return;
	}
	const int slot = victim->currentWeapon;
	if (slot < 0 || slot >= MAX_WEAPONS || !(victim->inventory.weaponBits & (1u << slot))) {
		return;
	}
	const kaStr weaponClass = spawnArgs.GetString(va("def_weapon%d", slot));
	const kaDict *def = gameLocal.FindEntityDefDict(weaponClass.c_str(), false);
	int total = stolen->AmmoAvailable() + stolen->AmmoInClip();
	if (total < -1) {
		gameLocal.DPrintf("kaPlayer::StealWeapon: bad ammo setup\n");
		const kaKeyValue *ammoKey = def ? def->MatchPrefix("inv_ammo_") : nullptr;
		total = ammoKey ? atoi(ammoKey->GetValue().c_str()) : 0;
	}
	stolen->WeaponStolen();
	victim->inventory.Drop(victim->spawnArgs, nullptr, slot);
	victim->SelectWeapon(victim->fistsSlot, false);
	victim->weaponLost = true;

	Give("weapon", weaponClass.c_str());
	const ammo_t ammo = inventory.AmmoIndexForWeaponClass(weaponClass.c_str(), nullptr);
	idealWeapon = slot;
	if (ammo >= 0 && ammo < AMMO_TYPE_COUNT) {
		inventory.ammoCounts[ammo] = SaturatedAdd(inventory.ammoCounts[ammo], total);
	}
}

void kaPlayer::RemoveWeapon(const char *key) {
	// a key the player's definition lacks names no weapon to remove
	const char *weaponClass = key && key[0] ? spawnArgs.GetString(key) : "";
	if (weaponClass[0]) {
		inventory.Drop(spawnArgs, weaponClass, -1);
	}
}

bool kaPlayer::CanShowWeaponViewmodel() const {
	return drawViewWeapon;
}

void kaPlayer::UseVehicle() {
	kaEntity *master = GetBindMaster();
	if (master && master->IsType(kaAFEntity_Vehicle::Type)) {
		Show();
		static_cast<kaAFEntity_Vehicle *>(master)->Use(this);
		return;
	}
	const kaVec3 start = GetEyePosition();
	const kaVec3 end = start + viewAngles.ToForward() * VEHICLE_REACH;
	trace_t trace;
	gameLocal.clip.Translation(trace, start, end, nullptr, mat3_identity, CONTENTS_SOLID | CONTENTS_RENDERMODEL, this);
	if (trace.fraction >= 1.0f) {
		return;
	}
	const int hit = trace.contact.entityNum;
	kaEntity *ent = hit >= 0 && hit < MAX_GENTITIES ? gameLocal.entities[hit] : nullptr;
	if (ent && ent->IsType(kaAFEntity_Vehicle::Type)) {
		Hide();
		static_cast<kaAFEntity_Vehicle *>(ent)->Use(this);
	}
}

void kaPlayer::StartFxOnBone(const char *fx, const char *bone) {
	const jointHandle_t joint = animator.GetJointHandle(bone);
	if (joint == NO_JOINT) {
		gameLocal.Printf("Cannot find bone %s\n", bone);
		return;
	}
	// without the joint's pose the FX starts at the body's own place
	kaVec3 origin = GetPhysics()->GetOrigin();
	kaMat3 axis = GetPhysics()->GetAxis();
	kaVec3 offset;
	kaMat3 jointAxis;
	if (animator.GetJointTransform(joint, gameLocal.time, offset, jointAxis)) {
		origin += offset * axis;
		axis = jointAxis * axis;
	}
	kaEntityFx::StartFx(fx, &origin, &axis, this, true);
}

void kaPlayer::SetLevelTrigger(const char *levelName, const char *triggerName) {
	if (levelName && levelName[0] && triggerName && triggerName[0]) {
		kaLevelTriggerInfo trigger;
		trigger.levelName = levelName;
		trigger.triggerName = triggerName;
		inventory.levelTriggers.Append(trigger);
	}
}
