// Objects a player takes over: a mounted object binds the player who touches
// or triggers it, limits how far the player may look and may start a script
// function; a mounted weapon also turns its turret with the player's view and
// fires projectiles while the attack button is held.
#pragma once

#include "kalib/math/Matrix.h"
#include "vesk/entities/Entity.h"

class kaPlayer;
class kaSoundShader;
struct function_t;

class kaFuncMountedObject : public kaEntity {
public:
	KA_GAME_CLASS(kaFuncMountedObject);

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);
	void Think() override;

	// The yaw range and the pitch limit the mounted player may look through,
	// in degrees: the object's yaw +- harc, each in (-180, 180].
	void GetAngleRestrictions(int &yawMin, int &yawMax, int &pitchLimit) const;

	bool IsMounted() const { return isMounted; }
	kaPlayer *GetMountedPlayer() const { return mountedPlayer; }

protected:
	int harc = 0;
	int varc = 0;
	bool isMounted = false;
	const function_t *scriptFunction = nullptr;
	kaPlayer *mountedPlayer = nullptr;

	// The settings that come from the keys alone; warnings only at spawn.
	void ReadKeys(bool warn);

private:
	void Event_Touch(kaEntity *other, trace_t *trace);
	void Event_Activate(kaEntity *activator);
};

class kaFuncMountedWeapon : public kaFuncMountedObject {
public:
	KA_GAME_CLASS(kaFuncMountedWeapon);

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);
	void Think() override;

	const kaEntity *GetTurret() const { return turret; }
	float GetFireDelay() const { return weaponFireDelay; }
	const kaVec3 &GetMuzzleOrigin() const { return muzzleOrigin; }

private:
	kaEntity *turret = nullptr;
	kaVec3 muzzleOrigin;
	kaMat3 muzzleAxis;
	float weaponLastFireTime = 0.0f;
	float weaponFireDelay = 0.0f;
	const kaDict *projectile = nullptr;
	const kaSoundShader *soundFireWeapon = nullptr;

	void ReadWeaponKeys(bool warn);
	void Event_PostSpawn();
	void Fire();
};
