// What the weapons ask of the one who holds a weapon (a player): its
// ammunition and powers, its first-person view, the calls back as the
// weapon rises, lowers and fires, and what its projectiles tell it. The
// holder is an actor of its own; the weapons reach its entity (number, name,
// team, physics) through Actor(). The game object finds the holder behind
// an entity (kaGameLocal::WeaponOwner).
#pragma once

#include <climits>
#include <cstdint>

#include "kalib/math/Matrix.h"
#include "kalib/math/Vector.h"
#include "vesk/actors/Actor.h"

class kaDict;
class kaEntity;
class kaWeapon;

// An ammunition number: it indexes the ammunition counts and the recharge
// records; 0 needs no ammunition.
typedef int ammo_t;
const int AMMO_TYPE_COUNT = 16;
// Bits of an ammunition count and (signed) of a clip in a snapshot.
const int ASYNC_PLAYER_INV_AMMO_BITS = 10;
const int ASYNC_PLAYER_INV_CLIP_BITS = -7;

// a + b held within the int range: counts and amounts from definitions and
// scripts may be as large as an int goes.
inline int SaturatedInt(int64_t value) {
	return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : int(value);
}
inline int SaturatedAdd(int a, int b) {
	return SaturatedInt(int64_t(a) + b);
}

// The powers of the holder, by bit of its inventory's powerup bits.
enum {
	BERSERK = 0,
	INVISIBILITY,
	MEGAHEALTH,
	ADRENALINE,
	INVULNERABILITY,
	EMBERFALL,
	ENVIROSUIT,
	ENVIROTIME,
	MAX_POWERUPS
};

// A holder's own view muzzle flash has this light id plus its entity
// number; the body casts no shadow from it.
const int VIEW_FLASH_LIGHT_ID = 100;

class kaWeaponOwner {
public:
	// The holder as an entity of the world.
	virtual kaActor *Actor() = 0;
	virtual const kaActor *Actor() const = 0;

	// ---- ammunition and powers
	// How many times it holds amount of that type; -1: unlimited, or none
	// needed (type 0 or amount 0).
	virtual int HasAmmo(ammo_t type, int amount) const = 0;
	virtual bool UseAmmo(ammo_t type, int amount) = 0;
	virtual bool PowerUpActive(int powerup) const = 0;
	virtual float PowerUpModifier(int kind) = 0;
	virtual bool Give(const char *statname, const char *value) = 0;
	// Whether an influence holds it (its level is above 0).
	virtual bool Influenced() const = 0;

	// ---- the view
	virtual const kaVec3 &FirstPersonOrigin() const = 0;
	virtual const kaMat3 &FirstPersonAxis() const = 0;
	virtual void CalculateViewWeaponPos(kaVec3 &origin, kaMat3 &axis) = 0;
	virtual kaVec3 GetEyePosition() const = 0;
	virtual bool CanShowWeaponViewmodel() const = 0;
	virtual int AddViewWarp(const kaVec3 &worldOrigin, float centerX, float centerY, float initialRadius,
		float durationMs) = 0;
	virtual void FreeViewWarp(int id) = 0;
	// It stands in an energy beam: its view shows it.
	virtual void SetQrvVision(bool on) = 0;
	virtual bool Noclipping() const = 0;

	// ---- the weapon's calls back
	virtual kaWeapon *HeldWeapon() const = 0;
	// Its weapon was taken from it.
	virtual bool WeaponLost() const = 0;
	virtual void WeaponRisingCallback() = 0;
	virtual void WeaponLoweringCallback() = 0;
	virtual void NextBestWeapon() = 0;
	virtual void WeaponFireFeedback(const kaDict *weaponDef) = 0;
	virtual void StealWeapon(kaWeaponOwner *victim) = 0;
	virtual void AddProjectilesFired(int count) = 0;

	// ---- what its projectiles tell it
	virtual void AddProjectileHits(int count) = 0;
	virtual void SetLastHitTime(int time) = 0;
	virtual void SetMornakProjectile(kaEntity *missile) = 0;
	virtual void GiveHealthPool(float amount) = 0;

protected:
	// Never deleted through the interface: the holder is an entity.
	~kaWeaponOwner() = default;
};
