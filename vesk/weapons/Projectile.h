// A projectile: the entity weapons, monsters, effects and scripts fire. It
// is spawned from a projectile definition, placed by Create and started by
// Launch; it flies as a rigid body with optional thrust, a trail of smoke
// and a light, and ends by exploding (direct and splash damage, an effect
// model, an explosion light that fades) or by fizzling out silently. Every
// number of its behaviour is a spawn key of its definition, read when used.
#pragma once

#include "vesk/entities/Entity.h"
#include "vesk/physics/Force_Constant.h"
#include "vesk/physics/Physics_RigidBody.h"

class kaDeclParticle;

extern const kaEventDef EV_Explode;
extern const kaEventDef EV_Fizzle;

class kaProjectile : public kaEntity {
public:
	KA_GAME_CLASS(kaProjectile);

	enum projectileState_t {
		SPAWNED = 0,
		CREATED = 1,
		LAUNCHED = 2,
		FIZZLED = 3,
		EXPLODED = 4,
	};
	enum {
		LAUNCH_DETONATE_ON_WORLD = 1 << 0,
		LAUNCH_DETONATE_ON_ACTOR = 1 << 1,
		LAUNCH_RANDOM_SHADER_SPIN = 1 << 2,
		LAUNCH_TRACER = 1 << 3,
		LAUNCH_NO_SPLASH_DAMAGE = 1 << 4,
	};

	kaProjectile();
	~kaProjectile() override;
	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	// Places the projectile at start facing dir (a unit vector); its traces
	// pass through the owner.
	void Create(kaEntity *owner, const kaVec3 &start, const kaVec3 &dir);
	virtual void Launch(const kaVec3 &start, const kaVec3 &dir, const kaVec3 &pushVelocity, float timeSinceFire = 0.0f,
		float launchPower = 1.0f, float damagePower = 1.0f);
	// ignore is the entity already damaged directly, spared by the splash.
	virtual void Explode(const trace_t &collision, kaEntity *ignore);
	void Fizzle();

	void Think() override;
	bool Collide(const trace_t &collision, const kaVec3 &velocity) override;
	void Killed(kaEntity *inflictor, kaEntity *attacker, int damage, const kaVec3 &dir, int location) override;
	void FreeLightDef() override;

	// ---- network state (Projectile_network.cpp)
	void WriteToSnapshot(kaBitMsgDelta &msg) const override;
	void ReadFromSnapshot(const kaBitMsgDelta &msg) override;
	bool ClientReceiveEvent(int event, int time, const kaBitMsg &msg) override;
	void ClientPredictionThink() override;
	// Whether an impact a client predicts detonates; its damage effect
	// with addDamageEffect.
	static bool ClientPredictionCollide(kaEntity *soundEnt, const kaDict &projectileDef, const trace_t &collision,
		const kaVec3 &velocity, bool addDamageEffect);

	void AddDefaultDamageEffect(const trace_t &collision, const kaVec3 &velocity);
	// The impact sound and decal of the surface hit.
	static void DefaultDamageEffect(kaEntity *soundEnt, const kaDict &projectileDef, const trace_t &collision,
		const kaVec3 &velocity);
	static kaVec3 GetVelocity(const kaDict *projectileDef);
	static kaVec3 GetGravity(const kaDict *projectileDef);
	// A new owner, and the damage of the definition with the suffix when
	// such a definition exists.
	void CatchProjectile(kaEntity *newOwner, const char *damageSuffix);

	kaEntity *GetOwner() const { return owner.GetEntity(); }
	int GetProjectileState() const { return state; }
	int LaunchFlags() const { return launchFlags; }
	float DamageFactor() const { return damageFactor; }
	int LightHandle() const { return lightHandle; }
	const kaPhysics_RigidBody &RigidBody() const { return rigidBody; }

	// The projectile's axis for a flight along dir: its z axis is dir.
	static kaMat3 AxisForDirection(const kaVec3 &dir);

protected:
	kaEntityPtr<kaEntity> owner;
	int launchFlags;
	float thrust;
	int thrustEndTime;
	float damageFactor;
	renderLight_s light;
	int lightHandle;
	kaVec3 lightOffset;
	int lightFadeStart;
	int lightFadeEnd;
	kaVec3 lightColor;
	kaForce_Constant thrustForce;
	kaPhysics_RigidBody rigidBody;
	const kaDeclParticle *flySmoke;
	int flySmokeStart;
	int launchTimeGroup;
	int state;
	bool syncFullPhysics;

private:
	// A collision record at the projectile, facing up.
	trace_t CollisionHere() const;
	// One step of a client's projectile towards the state a snapshot shows.
	void StepTowardsState(int newState);
	void RadiusDamageNow(kaEntity *ignore);
	// Throws a random number below maxCount of pieces of the definition,
	// each along a direction drawn within spread of the normal, lifted.
	void ThrowDebris(const char *defName, int maxCount, float spread, float lift);
	void SplashInWater();

	void Event_Explode();
	void Event_Fizzle();
	void Event_Touch(kaEntity *other, trace_t *trace);
	void Event_RadiusDamage(kaEntity *ignore);
	void Event_GetProjectileState();
	void Event_CreateProjectile(kaEntity *owner, const kaVec3 &start, const kaVec3 &dir);
	void Event_LaunchProjectile(const kaVec3 &start, const kaVec3 &dir, const kaVec3 &pushVelocity);
	void Event_SetGravity(float gravity);
};
