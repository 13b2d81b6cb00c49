// What entities leave in the world beside their own render presence: smoke
// particle systems that run by themselves once emitted (the bleeding of a
// wound, the trail of a projectile), blood splats and decals thrown onto the
// world, pushes of the physics objects around a point and the kick of a
// player's view. The game installs its own in `gameEffects` while it runs
// (vesk/Game_entityEffects.cpp: smoke particles, splats, decals, the radius push and
// the player view's damage kick). Without a game the null object below
// answers: nothing is drawn or pushed and every emitted system has finished
// at once.
#pragma once

#include "kalib/math/Matrix.h"
#include "kalib/math/Vector.h"

class kaDeclParticle;
class kaDict;
class kaEntity;

class kaGameEffects {
public:
	virtual ~kaGameEffects() {}

	// Emits the particle system started at startTime for this tic; false
	// once the system has finished.
	virtual bool EmitSmoke(const kaDeclParticle *smoke, int startTime, float diversity, const kaVec3 &origin,
		const kaMat3 &axis, int timeGroup) = 0;
	// Throws a splat of the material from the origin along the direction.
	virtual void BloodSplat(const kaVec3 &origin, const kaVec3 &dir, float size, const char *material) = 0;
	// Projects a decal of the material from the origin along the direction.
	virtual void ProjectDecal(const kaVec3 &origin, const kaVec3 &dir, float depth, bool parallel, float size,
		const char *material, float angle) = 0;
	// Pushes the physics objects within the radius away from the origin
	// (players too with pushPlayers), skipping the ignored entity.
	virtual void RadiusPush(const kaVec3 &origin, float radius, float push, const kaEntity *inflictor,
		const kaEntity *ignore, float inflictorScale, bool pushPlayers) = 0;
	// Kicks the player's view as damage from the direction does, by the
	// "kick_" keys of the dictionary.
	virtual void DamageImpulse(kaEntity *player, const kaVec3 &dir, const kaDict &kick) = 0;
};

class kaGameEffectsNull : public kaGameEffects {
public:
	bool EmitSmoke(const kaDeclParticle *, int, float, const kaVec3 &, const kaMat3 &, int) override { return false; }
	void BloodSplat(const kaVec3 &, const kaVec3 &, float, const char *) override {}
	void ProjectDecal(const kaVec3 &, const kaVec3 &, float, bool, float, const char *, float) override {}
	void RadiusPush(const kaVec3 &, float, float, const kaEntity *, const kaEntity *, float, bool) override {}
	void DamageImpulse(kaEntity *, const kaVec3 &, const kaDict &) override {}
};

extern kaGameEffectsNull gameEffectsNull;
extern kaGameEffects *gameEffects;
