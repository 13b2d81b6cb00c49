// A monster moved by its animation rather than simulated: each frame the AI
// hands over a move delta (or asks for flight, or a move by the velocity);
// the delta is walked along the floor with steps up and down, slid along
// walls, and given up to gravity when there is no floor. The outcome is a
// move result and the entity run into.
#pragma once

#include "vesk/physics/Physics_Actor.h"

enum moveResult_t {
	MOVE_OK = 0,       // moved the whole way, or did not need to move
	MOVE_SLIDING = 1,  // moved, but slid along a surface
	MOVE_BLOCKED = 2,  // stopped by surfaces
	MOVE_STEPPED = 3,  // set down on a floor within the step height, or climbed a step
	MOVE_FALLING = 4,  // moving down through the air
};

// The snapshot precision of the monster's velocities.
const int MONSTER_VELOCITY_EXPONENT_BITS = 5;
const int MONSTER_VELOCITY_MANTISSA_BITS = 10;

struct monsterPState_s {
	int atRest;  // game time it came to rest; -1 while moving
	bool onGround;
	kaVec3 origin;
	kaVec3 velocity;
	kaVec3 localOrigin;   // relative to the master while bound, else the origin
	kaVec3 pushVelocity;  // received from pushers since the last evaluation
};

class kaPhysics_Monster : public kaPhysics_Actor {
public:
	KA_GAME_CLASS(kaPhysics_Monster);

	kaPhysics_Monster();

	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	// The move of the next evaluation; wakes the monster unless it is zero.
	void SetDelta(const kaVec3 &d);
	void SetMaxStepHeight(float newMaxStepHeight) { maxStepHeight = newMaxStepHeight; }
	float GetMaxStepHeight() const { return maxStepHeight; }
	bool OnGround() const { return current.onGround; }
	kaEntity *GetSlideMoveEntity() const { return blockingEntity; }
	moveResult_t GetMoveResult() const { return moveResult; }
	void ForceDeltaMove(bool force) { forceDeltaMove = force; }
	void UseFlyMove(bool force) { fly = force; }
	void UseVelocityMove(bool force) { useVelocityMove = force; }
	void EnableImpact() { noImpact = false; }
	void DisableImpact() { noImpact = true; }

	bool Evaluate(int timeStepMSec, int endTimeMSec) override;
	void UpdateTime(int endTimeMSec) override;
	int GetTime() const override;
	void GetImpactInfo(const int id, const kaVec3 &point, impactInfo_s *info) const override;
	void ApplyImpulse(const int id, const kaVec3 &point, const kaVec3 &impulse) override;
	void Activate() override;
	void PutToRest() override;
	bool IsAtRest() const override;
	int GetRestStartTime() const override;
	void SaveState() override;
	void RestoreState() override;
	void SetOrigin(const kaVec3 &newOrigin, int id = -1) override;
	void SetAxis(const kaMat3 &newAxis, int id = -1) override;
	void Translate(const kaVec3 &translation, int id = -1) override;
	void Rotate(const kaRotation &rotation, int id = -1) override;
	void SetLinearVelocity(const kaVec3 &newLinearVelocity, int id = 0) override;
	const kaVec3 &GetLinearVelocity(int id = 0) const override;
	void SetPushed(int deltaTime) override;
	const kaVec3 &GetPushedLinearVelocity(const int id = 0) const override;
	void SetMaster(kaEntity *master, const bool orientated = true) override;
	void WriteToSnapshot(kaBitMsgDelta &msg) const override;
	void ReadFromSnapshot(const kaBitMsgDelta &msg) override;

private:
	monsterPState_s current;
	monsterPState_s saved;
	float maxStepHeight;
	float minFloorCosine;
	kaVec3 delta;
	bool forceDeltaMove;
	bool fly;
	bool useVelocityMove;
	bool noImpact;
	moveResult_t moveResult;
	kaEntity *blockingEntity;

	void CheckGround(monsterPState_s &state);
	moveResult_t SlideMove(kaVec3 &start, kaVec3 &velocity, const kaVec3 &d);
	moveResult_t StepMove(kaVec3 &start, kaVec3 &velocity, const kaVec3 &d);
	void Rest();
};
