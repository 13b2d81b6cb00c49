// What entities leave in the world beside their own render presence: smoke
// particle systems that run by themselves once emitted (the bleeding of a
// wound, the trail of a projectile) and blood splats thrown onto the world.
// The game's particle system installs itself in `gameEffects` when it is
// built; until then the null object below answers: nothing is drawn and
// every emitted system has finished at once.
#pragma once

#include "kalib/math/Matrix.h"
#include "kalib/math/Vector.h"

class kaDeclParticle;

class kaGameEffects {
public:
	virtual ~kaGameEffects() {}

	// Emits the particle system started at startTime for this tic; false
	// once the system has finished.
	virtual bool EmitSmoke(const kaDeclParticle *smoke, int startTime, float diversity, const kaVec3 &origin,
		const kaMat3 &axis, int timeGroup) = 0;
	// Throws a splat of the material from the origin along the direction.
	virtual void BloodSplat(const kaVec3 &origin, const kaVec3 &dir, float size, const char *material) = 0;
};

class kaGameEffectsNull : public kaGameEffects {
public:
	bool EmitSmoke(const kaDeclParticle *, int, float, const kaVec3 &, const kaMat3 &, int) override { return false; }
	void BloodSplat(const kaVec3 &, const kaVec3 &, float, const char *) override {}
};

extern kaGameEffects *gameEffects;
