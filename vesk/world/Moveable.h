// Loose props the map places: moveables (one rigid body under gravity that
// bounces with a sound, hurts what it hits hard, breaks when killed and may
// follow a spline for its first moments), barrels (which turn as they roll)
// and exploding barrels (which burn, explode with splash damage, a light and
// a burn mark, and come back where they stood or go).
#pragma once

#include "framework/services/RenderWorld.h"
#include "kalib/math/Curve.h"
#include "vesk/entities/Entity.h"
#include "vesk/physics/Physics_RigidBody.h"

extern const kaEventDef EV_BecomeNonSolid;
extern const kaEventDef EV_SetOwnerFromSpawnArgs;
extern const kaEventDef EV_IsAtRest;
extern const kaEventDef EV_EnableDamage;
extern const kaEventDef EV_Respawn;
extern const kaEventDef EV_TriggerTargets;

class kaMoveable : public kaEntity {
public:
	KA_GAME_CLASS(kaMoveable);

	kaMoveable();
	~kaMoveable() override;
	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	void Think() override;
	void Hide() override;
	void Show() override;
	bool Collide(const trace_t &collision, const kaVec3 &velocity) override;
	void Killed(kaEntity *inflictor, kaEntity *attacker, int damage, const kaVec3 &dir, int location) override;
	void WriteToSnapshot(kaBitMsgDelta &msg) const override;
	void ReadFromSnapshot(const kaBitMsgDelta &msg) override;

	bool AllowStep() const { return allowStep; }
	// Switches collision damage on or off; with a duration (seconds) it
	// switches back after that long.
	void EnableDamage(bool enable, float duration);
	void SetAttacker(kaEntity *ent) { attacker = ent; }
	void BecomeNonSolid();
	const kaMaterial *GetRenderModelMaterial() const;

	const kaPhysics_RigidBody &RigidBody() const { return physicsObj; }
	bool DamageEnabled() const { return canDamage; }
	bool FollowingSpline() const { return initialSpline != nullptr; }

protected:
	// Builds the initial spline to run from the time; false when there is none.
	void InitInitialSpline(int startTime);
	// Steers along the initial spline; false once it has ended.
	bool FollowInitialSplinePath();

	void Event_Activate(kaEntity *activator);
	void Event_BecomeNonSolid();
	void Event_SetOwnerFromSpawnArgs();
	void Event_IsAtRest();
	void Event_EnableDamage(float enable);

	kaPhysics_RigidBody physicsObj;
	kaStr brokenModel;
	kaStr damage;
	kaStr monsterDamage;
	kaEntity *attacker;
	kaStr fxCollide;
	int nextCollideFxTime;
	float minDamageVelocity;
	float maxDamageVelocity;
	kaCurve_Spline<kaVec3> *initialSpline;
	kaVec3 initialSplineDir;
	bool explode;
	bool unbindOnDeath;
	bool allowStep;
	bool canDamage;
	int nextDamageTime;
	int nextSoundTime;
};

// A moveable that turns about its long axis as it rolls.
class kaBarrel : public kaMoveable {
public:
	KA_GAME_CLASS(kaBarrel);

	kaBarrel();
	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	void Think() override;
	bool GetPhysicsToVisualTransform(kaVec3 &origin, kaMat3 &axis) override;
	void ClientPredictionThink() override;
	void BarrelThink();

	float AdditionalRotation() const { return additionalRotation; }

private:
	float radius;
	int barrelAxis;
	kaVec3 lastOrigin;
	kaMat3 lastAxis;
	float additionalRotation;
	kaMat3 additionalAxis;
};

class kaExplodingBarrel : public kaBarrel {
public:
	KA_GAME_CLASS(kaExplodingBarrel);

	enum explode_state_t { BARREL_INTACT, BARREL_BURNING, BARREL_BURNT_OUT, BARREL_EXPLODED };
	// The network event that tells clients the barrel exploded: the first
	// number after the entity's two sound events (a barrel sends no damage
	// effects), as peers number it.
	static const int EVENT_EXPLODE = EVENT_STOPSOUNDSHADER + 1;

	kaExplodingBarrel();
	~kaExplodingBarrel() override;
	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	void Think() override;
	void Damage(kaEntity *inflictor, kaEntity *attacker, const kaVec3 &dir, const char *damageDefName,
		float damageScale, int location) override;
	void Killed(kaEntity *inflictor, kaEntity *attacker, int damage, const kaVec3 &dir, int location) override;
	void WriteToSnapshot(kaBitMsgDelta &msg) const override;
	void ReadFromSnapshot(const kaBitMsgDelta &msg) override;
	bool ClientReceiveEvent(int event, int time, const kaBitMsg &msg) override;

	bool IsStable() const { return stable; }
	void SetStability(bool stability) { stable = stability; }
	void StartBurning();
	void StopBurning();

	int State() const { return state; }
	int LightHandle() const { return lightDefHandle; }
	const renderLight_s &Light() const { return light; }

private:
	void AddParticles(const char *name, bool burn);
	void AddLight(const char *name);
	void ExplodingEffects();
	// The pieces of the "def_debris" keys, thrown from where the barrel was.
	void ThrowDebris();

	void Event_Activate(kaEntity *activator);
	void Event_Respawn();
	void Event_Explode();
	void Event_TriggerTargets();

	int state;
	kaVec3 spawnOrigin;
	kaMat3 spawnAxis;
	int particleModelDefHandle;
	int lightDefHandle;
	renderEntity_s particleRenderEntity;
	renderLight_s light;
	int particleTime;
	int lightTime;
	float time;
	bool stable;
};
