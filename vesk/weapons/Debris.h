// A short-lived physical piece: the debris and shrapnel an exploding
// projectile throws, the pieces of an exploding barrel, the brass a weapon
// ejects. The caller spawns it from a definition, places it with Create and
// throws it with Launch; it tumbles as a rigid body with an optional trail
// of smoke and a bounce sound played once, and ends by its fuse (explode or
// fizzle), by damage, or at once after its first step when it has no fuse.
// Being hidden marks the end: a hidden piece neither explodes nor fizzles.
#pragma once

#include "vesk/entities/Entity.h"
#include "vesk/physics/Physics_RigidBody.h"

class kaDeclParticle;
class kaSoundShader;

class kaDebris : public kaEntity {
public:
	KA_GAME_CLASS(kaDebris);

	kaDebris();
	~kaDebris() override;
	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	// Places the piece (owner may be null; its traces pass over the owner).
	void Create(kaEntity *owner, const kaVec3 &start, const kaMat3 &axis);
	// Throws it along the axis Create gave it, every number from its keys.
	void Launch();
	void Explode();
	void Fizzle();

	void Think() override;
	bool Collide(const trace_t &collision, const kaVec3 &velocity) override;
	void Killed(kaEntity *inflictor, kaEntity *attacker, int damage, const kaVec3 &dir, int location) override;

	kaEntity *GetOwner() const { return owner.GetEntity(); }
	const kaPhysics_RigidBody &RigidBody() const { return rigidBody; }
	kaPhysics_RigidBody &RigidBody() { return rigidBody; }
	int FlySmokeStart() const { return flySmokeStart; }
	const kaSoundShader *BounceSound() const { return bounceSound; }

private:
	// Emits the named smoke once from the piece, and keeps it as the trail.
	void StartSmoke(const char *key);
	void Event_Explode();
	void Event_Fizzle();

	kaEntityPtr<kaEntity> owner;
	kaPhysics_RigidBody rigidBody;
	const kaDeclParticle *flySmoke;
	int flySmokeStart;
	const kaSoundShader *bounceSound;
};
