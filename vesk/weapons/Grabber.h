// The object grabber: a weapon's way of picking up a physics object at a
// distance (a moveable, a moveable item, a flying projectile or an
// articulated figure), holding it floating ahead of the view, shaking it as
// the hold runs out, and throwing it when the attack button is released.
// A dedicated force pulls the object to its hold point; two beams draw the
// ray from the weapon to it. Every weapon embeds one.
#pragma once

#include "kalib/math/Vector.h"
#include "vesk/effects/Beam.h"
#include "vesk/entities/Entity.h"
#include "vesk/physics/Force.h"

class kaWeaponOwner;

// Pulls one body of a physics object toward a goal, harder the farther it
// is, and damps it near the goal.
class kaForce_Grab : public kaForce {
public:
	KA_GAME_CLASS(kaForce_Grab);

	kaForce_Grab();
	~kaForce_Grab() override;
	// The physics is not saved: the grabber gives it again after a restore.
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	// The damping, when it lies in [0, 1); else the old one stays.
	void Init(float damping);
	void SetPhysics(kaPhysics *physics, int id, const kaVec3 &goal);
	void SetGoalPosition(const kaVec3 &goal) { goalPosition = goal; }
	// As of the last evaluation.
	float GetDistanceToGoal() const { return distanceToGoal; }
	float Damping() const { return damping; }
	const kaPhysics *Physics() const { return physics; }

	void Evaluate(int time) override;
	void RemovePhysics(const kaPhysics *phys) override;

	// The pull on a body of the mass at the distance, before its direction.
	static float PullStrength(float mass, float distance);

private:
	float damping;
	kaVec3 goalPosition;
	float distanceToGoal;
	kaPhysics *physics;  // not owned
	int bodyId;
};

class kaGrabber : public kaEntity {
public:
	KA_GAME_CLASS(kaGrabber);

	// What Update returns, and the weapon shows.
	enum {
		GRAB_NOTHING = 0,
		GRAB_IN_REACH = 1,
		GRAB_HOLDING = 2,
		GRAB_RELEASED = 3,
	};

	kaGrabber();
	~kaGrabber() override;
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	// The beams and the default reach; at the weapon's spawn.
	void Initialize();
	void SetDragDistance(float dist) { reachDistance = dist; }
	// The frame's grab for the player; hide lets go of what is held.
	int Update(kaWeaponOwner *player, bool hide);

	// Whether the monster class (its classname) turns into a ragdoll that
	// can be grabbed.
	static bool grabbableAI(const char *classname);

	kaEntity *HeldEntity() const { return heldEntity.GetEntity(); }
	const kaForce_Grab &HoldForce() const { return holdForce; }
	int ReleaseTime() const { return releaseTime; }
	const kaVec3 &HoldPoint() const { return holdPoint; }

private:
	void StartDrag(kaEntity *grabEnt, int id);
	void StopDrag(bool dropOnly);
	void SpawnBeams();
	void UpdateBeams();
	void ApplyShake();
	// The held object's goal: the hold point in the holder's view.
	kaVec3 GoalPosition(const kaWeaponOwner *player) const;
	kaEntity *TargetInReach(kaWeaponOwner *player, int *bodyId);

	kaEntityPtr<kaEntity> heldEntity;
	kaForce_Grab holdForce;
	kaVec3 savedGravity;
	int heldBodyId;
	kaVec3 holdPoint;  // in the holder's view space
	kaEntityPtr<kaEntity> holder;  // the holder's entity (kaWeaponOwner::Actor)
	int savedButtonFlags;
	bool holdingFigure;
	bool shakeUp;
	int releaseTime;  // 0 while nothing is held
	int lastReleaseTime;
	int lastCloseTime;  // time group 0
	int grabStartTime;  // time group 0
	float reachDistance;
	int savedContents;
	int savedClipMask;
	// the beams are game entities: the map may remove them first
	kaEntityPtr<kaBeam> muzzleBeam;
	kaEntityPtr<kaBeam> targetBeam;
	int warpHandle;
};
