// Projectiles that steer. A guided projectile turns toward its enemy each tic
// with a limited turn rate and a random wander that fades as it closes in,
// optionally with a final burst of speed after which it flies straight. The
// Mornak missile, the hand-held artifact's, accelerates along its speed
// curve to its target, kills it in a short orbit and flies back to the
// player who threw it, where it vanishes.
#pragma once

#include "vesk/weapons/Projectile.h"

class kaDeclParticle;

extern const kaEventDef EV_SetEnemy;

class kaGuidedProjectile : public kaProjectile {
public:
	KA_GAME_CLASS(kaGuidedProjectile);

	kaGuidedProjectile();
	~kaGuidedProjectile() override;
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	void Think() override;
	void Launch(const kaVec3 &start, const kaVec3 &dir, const kaVec3 &pushVelocity, float timeSinceFire = 0.0f,
		float launchPower = 1.0f, float damagePower = 1.0f) override;
	// Where the projectile steers to.
	virtual void GetSeekPos(kaVec3 &out);

	void SetEnemy(kaEntity *ent) { enemy = ent; }
	kaEntity *GetEnemy() const { return enemy.GetEntity(); }
	float Speed() const { return speed; }
	const kaAngles &Heading() const { return heading; }
	const kaAngles &WanderAngles() const { return wanderAngles; }
	bool Unguided() const { return unguided; }

protected:
	float speed;
	kaEntityPtr<kaEntity> enemy;
	kaAngles wanderScale;
	kaAngles wanderAngles;
	kaAngles heading;
	int nextWanderTime;
	float turnRate;  // degrees per tic on each angle
	float clampDistance;
	bool burstMode;
	bool unguided;
	float burstDistance;
	float burstSpeedScale;

private:
	void Event_SetEnemy(kaEntity *ent) { SetEnemy(ent); }
};

class kaMornakMissile : public kaGuidedProjectile {
public:
	KA_GAME_CLASS(kaMornakMissile);

	kaMornakMissile();
	~kaMornakMissile() override;
	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	void Think() override;
	void Launch(const kaVec3 &start, const kaVec3 &dir, const kaVec3 &pushVelocity, float timeSinceFire = 0.0f,
		float launchPower = 1.0f, float damagePower = 1.0f) override;
	void GetSeekPos(kaVec3 &out) override;

	// Damages the enemy along dir, feeds its health to a throwing player and
	// starts the way back.
	void KillTarget(const kaVec3 &dir);
	void ReturnToOwner();

	bool Killing() const { return killing; }
	bool Returning() const { return returning; }
	const kaVec3 &Destination() const { return destination; }

private:
	kaVec3 startVelocity;
	kaVec3 endVelocity;
	float accelSeconds;
	int launchTime;
	bool killing;
	bool returning;
	kaVec3 destination;  // the point seeked without an actor enemy; zero none
	kaVec3 orbitCenter;
	int orbitStart;
	int killSmokeStart;
	const kaDeclParticle *killSmoke;
};
