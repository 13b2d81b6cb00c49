// The player's movement: one move per game tic from the tic's user command
// and view angles, with friction, acceleration towards the wished velocity,
// a slide move that clips the velocity against up to five planes, stepping
// up and down stairs, jumping, ducking, swimming, jumping out of water,
// ladders, noclip and spectator flight. Everything is worked in the frame of
// gravity: up is against it, horizontal is across it.
#pragma once

#include "framework/UsercmdGen.h"
#include "kalib/math/Angles.h"
#include "vesk/physics/Physics_Actor.h"

class kaMaterial;

enum pmtype_t {
	PMT_NORMAL = 0,     // full movement
	PMT_DEAD = 1,       // no input, dead height, sliding to a stop
	PMT_SPECTATOR = 2,  // flying through everything but the world
	PMT_FREEZE = 3,     // no movement at all
	PMT_NOCLIP = 4,     // flying through everything, impulses ignored
};

enum waterLevel_t {
	WATER_NONE = 0,
	WATER_FEET = 1,
	WATER_WAIST = 2,
	WATER_HEAD = 3,
};

// Bits of the movement flags.
enum {
	MOVEFLAG_DUCKED = 1,
	MOVEFLAG_JUMPED = 2,         // this move only
	MOVEFLAG_STEPPED_UP = 4,     // this move only
	MOVEFLAG_STEPPED_DOWN = 8,   // this move only
	MOVEFLAG_JUMP_HELD = 16,     // until the up move drops below the jump threshold
	MOVEFLAG_TIME_LAND = 32,     // a hard landing's timer runs
	MOVEFLAG_TIME_KNOCKBACK = 64,  // no ground friction, air control, gravity on the ground
	MOVEFLAG_TIME_WATERJUMP = 128,  // the water jump replaces every other move
	MOVEFLAG_ALL_TIMES = MOVEFLAG_TIME_LAND | MOVEFLAG_TIME_KNOCKBACK | MOVEFLAG_TIME_WATERJUMP,
};

// The snapshot precision of the player's velocities.
const int PLAYER_VELOCITY_EXPONENT_BITS = 5;
const int PLAYER_VELOCITY_MANTISSA_BITS = 10;

// The movement state, copied by value.
struct playerPState_s {
	kaVec3 origin;
	kaVec3 velocity;
	kaVec3 localOrigin;   // relative to the master while bound, else the origin
	kaVec3 pushVelocity;  // received from pushers during this frame
	float stepUp;         // height stepped in the last move, up positive
	int movementType;     // pmtype_t
	int movementFlags;
	int movementTime;     // milliseconds left on the running timer
};

// Moves counted over every player physics object.
extern int c_pmove;

class kaPhysics_Player : public kaPhysics_Actor {
public:
	KA_GAME_CLASS(kaPhysics_Player);

	kaPhysics_Player();

	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	// The tic's input, kept for the next move.
	void SetPlayerInput(const usercmd_t &cmd, const kaAngles &newViewAngles);
	void SetSpeed(float newWalkSpeed, float newCrouchSpeed);
	void SetMaxStepHeight(float newMaxStepHeight) { maxStepHeight = newMaxStepHeight; }
	float GetMaxStepHeight() const { return maxStepHeight; }
	void SetMaxJumpHeight(float newMaxJumpHeight) { maxJumpHeight = newMaxJumpHeight; }
	void SetMovementType(pmtype_t type) { current.movementType = type; }
	pmtype_t GetMovementType() const { return pmtype_t(current.movementType); }
	// Starts the knockback timer unless a timer runs.
	void SetKnockBack(int knockBackTime);
	void SetDebugLevel(bool set) { debugLevel = set; }
	int GetWaterLevel() const { return waterLevel; }
	int GetWaterType() const { return waterType; }
	bool HasJumped() const { return (current.movementFlags & MOVEFLAG_JUMPED) != 0; }
	bool HasSteppedUp() const { return (current.movementFlags & (MOVEFLAG_STEPPED_UP | MOVEFLAG_STEPPED_DOWN)) != 0; }
	float GetStepUp() const { return current.stepUp; }
	bool IsCrouching() const { return (current.movementFlags & MOVEFLAG_DUCKED) != 0; }
	bool OnLadder() const { return onLadder; }
	const kaVec3 &PlayerGetOrigin() const { return current.origin; }
	void ClearPushedVelocity() { current.pushVelocity.Zero(); }
	int GetMovementFlags() const { return current.movementFlags; }
	int GetMovementTime() const { return current.movementTime; }

	// The factor a walking player's velocity keeps after pushing entities of
	// the total mass: 1 up to 20, falling to 0 at 970 and staying there.
	static float PushedMassScale(float totalMass);

	bool Evaluate(int timeStepMSec, int endTimeMSec) override;
	void UpdateTime(int endTimeMSec) override;
	int GetTime() const override;
	void GetImpactInfo(const int id, const kaVec3 &point, impactInfo_s *info) const override;
	void ApplyImpulse(const int id, const kaVec3 &point, const kaVec3 &impulse) override;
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
	playerPState_s current;
	playerPState_s saved;
	float walkSpeed;
	float crouchSpeed;
	float maxStepHeight;
	float maxJumpHeight;
	int debugLevel;
	usercmd_t command;
	kaAngles viewAngles;
	int frameMsec;
	float frameTime;
	float playerSpeed;
	kaVec3 viewForward;
	kaVec3 viewRight;
	bool walking;
	bool groundPlane;
	trace_t groundTrace;
	const kaMaterial *groundMaterial;
	bool onLadder;
	kaVec3 ladderNormal;
	int waterLevel;
	int waterType;

	float CmdScale(const usercmd_t &cmd) const;
	// The command's moves along the view vectors, times the scale; the up
	// move against gravity with withUp.
	kaVec3 WishVelocity(float scale, bool withUp) const;
	void Accelerate(const kaVec3 &wishdir, float wishspeed, float accel);
	bool SlideMove(bool gravity, bool stepUp, bool stepDown, bool push);
	void Friction();
	void WaterJumpMove();
	void WaterMove();
	void FlyMove();
	void AirMove();
	void WalkMove();
	void DeadMove();
	void NoclipMove();
	void SpectatorMove();
	void LadderMove();
	void CorrectAllSolid(trace_t &trace, int contents);
	void CheckGround();
	void CheckDuck();
	void CheckLadder();
	bool CheckJump();
	bool CheckWaterJump();
	void SetWaterLevel();
	void DropTimers();
	void MovePlayer(int msec);
	int PointContents(const kaVec3 &point) const;
	void Debug(const char *what) const;
};
