// The monster: an actor that moves by its own physics, routes through the
// area-awareness data, fights and talks, and is driven by its script object
// through a set of shared script variables.
//
// The facets live in their own source files: AI.cpp (construction, the
// script links, dormancy, listMonsters), AI_spawn.cpp (spawning, the AAS
// choice, the muzzle flash set-up, the launch points), AI_move.cpp (the
// think, the move kinds, stopping, cinematics, chatter), AI_pathing.cpp
// (path and trajectory prediction), AI_search.cpp (the move record and the
// area searches of the move commands), AI_avoid.cpp (steering around
// obstacles), AI_movecmd.cpp (the move commands, steering and the path
// queries), AI_turn.cpp (turning and flying), AI_aim.cpp (aim, projectile,
// smoke, muzzle flash, kicks), AI_enemy.cpp (choosing, tracking and losing
// the enemy, sight lines, waking and talking), AI_attack.cpp (melee and
// projectile attacks), AI_pain.cpp (pain, death, hiding, joint effects and
// emitters), AI_head.cpp (head and eye control), AI_save.cpp (the save
// image) and the script events: AI_events.cpp (their definitions and the
// event table), AI_events_enemy.cpp, AI_events_move.cpp and
// AI_events_body.cpp.
#pragma once

#include "kalib/containers/HashTable.h"
#include "kalib/containers/List.h"
#include "vesk/pvs/Pvs.h"
#include "vesk/actors/Actor.h"
#include "vesk/ai/AAS.h"
#include "vesk/physics/Physics_Monster.h"
#include "vesk/world/Trajectory.h"
#include "vesk/script/ScriptVariable.h"

class kaAI;
class kaCombatNode;
class kaDeclParticle;
class kaProjectile;
class kaSoundShader;

// The monster's own script events (AI_events.cpp).
extern const kaEventDef AI_FindEnemy;
extern const kaEventDef AI_FindEnemyAI;
extern const kaEventDef AI_FindEnemyInCombatNodes;
extern const kaEventDef AI_ClosestReachableEnemyOfEntity;
extern const kaEventDef AI_HeardSound;
extern const kaEventDef AI_SetEnemy;
extern const kaEventDef AI_ClearEnemy;
extern const kaEventDef AI_MuzzleFlash;
extern const kaEventDef AI_CreateMissile;
extern const kaEventDef AI_AttackMissile;
extern const kaEventDef AI_FireMissileAtTarget;
extern const kaEventDef AI_LaunchMissile;
extern const kaEventDef AI_LaunchProjectile;
extern const kaEventDef AI_AttackMelee;
extern const kaEventDef AI_DirectDamage;
extern const kaEventDef AI_RadiusDamageFromJoint;
extern const kaEventDef AI_BeginAttack;
extern const kaEventDef AI_EndAttack;
extern const kaEventDef AI_MeleeAttackToJoint;
extern const kaEventDef AI_CanBecomeSolid;
extern const kaEventDef AI_BecomeSolid;
extern const kaEventDef AI_BecomeRagdoll;
extern const kaEventDef AI_StopRagdoll;
extern const kaEventDef AI_SetHealth;
extern const kaEventDef AI_GetHealth;
extern const kaEventDef AI_AllowDamage;
extern const kaEventDef AI_IgnoreDamage;
extern const kaEventDef AI_GetCurrentYaw;
extern const kaEventDef AI_TurnTo;
extern const kaEventDef AI_TurnToPos;
extern const kaEventDef AI_TurnToEntity;
extern const kaEventDef AI_MoveStatus;
extern const kaEventDef AI_StopMove;
extern const kaEventDef AI_MoveToCover;
extern const kaEventDef AI_MoveToEnemy;
extern const kaEventDef AI_MoveToEnemyHeight;
extern const kaEventDef AI_MoveOutOfRange;
extern const kaEventDef AI_MoveToAttackPosition;
extern const kaEventDef AI_Wander;
extern const kaEventDef AI_MoveToEntity;
extern const kaEventDef AI_MoveToPosition;
extern const kaEventDef AI_SlideTo;
extern const kaEventDef AI_FacingIdeal;
extern const kaEventDef AI_FaceEnemy;
extern const kaEventDef AI_FaceEntity;
extern const kaEventDef AI_WaitAction;
extern const kaEventDef AI_GetCombatNode;
extern const kaEventDef AI_EnemyInCombatCone;
extern const kaEventDef AI_WaitMove;
extern const kaEventDef AI_GetJumpVelocity;
extern const kaEventDef AI_EntityInAttackCone;
extern const kaEventDef AI_CanSeeEntity;
extern const kaEventDef AI_SetTalkTarget;
extern const kaEventDef AI_GetTalkTarget;
extern const kaEventDef AI_SetTalkState;
extern const kaEventDef AI_EnemyRange;
extern const kaEventDef AI_EnemyRange2D;
extern const kaEventDef AI_GetEnemy;
extern const kaEventDef AI_GetEnemyPos;
extern const kaEventDef AI_GetEnemyEyePos;
extern const kaEventDef AI_PredictEnemyPos;
extern const kaEventDef AI_CanHitEnemy;
extern const kaEventDef AI_CanHitEnemyFromAnim;
extern const kaEventDef AI_CanHitEnemyFromJoint;
extern const kaEventDef AI_EnemyPositionValid;
extern const kaEventDef AI_ChargeAttack;
extern const kaEventDef AI_TestChargeAttack;
extern const kaEventDef AI_TestAnimMoveTowardEnemy;
extern const kaEventDef AI_TestAnimMove;
extern const kaEventDef AI_TestMoveToPosition;
extern const kaEventDef AI_TestMeleeAttack;
extern const kaEventDef AI_TestAnimAttack;
extern const kaEventDef AI_Shrivel;
extern const kaEventDef AI_Burn;
extern const kaEventDef AI_PreBurn;
extern const kaEventDef AI_SetSmokeVisibility;
extern const kaEventDef AI_NumSmokeEmitters;
extern const kaEventDef AI_ClearBurn;
extern const kaEventDef AI_StopThinking;
extern const kaEventDef AI_GetTurnDelta;
extern const kaEventDef AI_GetMoveType;
extern const kaEventDef AI_SetMoveType;
extern const kaEventDef AI_SaveMove;
extern const kaEventDef AI_RestoreMove;
extern const kaEventDef AI_AllowMovement;
extern const kaEventDef AI_JumpFrame;
extern const kaEventDef AI_EnableClip;
extern const kaEventDef AI_DisableClip;
extern const kaEventDef AI_EnableGravity;
extern const kaEventDef AI_DisableGravity;
extern const kaEventDef AI_EnableAFPush;
extern const kaEventDef AI_DisableAFPush;
extern const kaEventDef AI_SetFlySpeed;
extern const kaEventDef AI_SetFlyOffset;
extern const kaEventDef AI_ClearFlyOffset;
extern const kaEventDef AI_GetClosestHiddenTarget;
extern const kaEventDef AI_GetRandomTarget;
extern const kaEventDef AI_TravelDistanceToPoint;
extern const kaEventDef AI_TravelDistanceToEntity;
extern const kaEventDef AI_TravelDistanceBetweenPoints;
extern const kaEventDef AI_TravelDistanceBetweenEntities;
extern const kaEventDef AI_LookAtEntity;
extern const kaEventDef AI_LookAtEnemy;
extern const kaEventDef AI_SetJointMod;
extern const kaEventDef AI_ThrowMoveable;
extern const kaEventDef AI_ThrowAF;
extern const kaEventDef AI_RealKill;
extern const kaEventDef AI_Kill;
extern const kaEventDef AI_WakeOnFlashlight;
extern const kaEventDef AI_LocateEnemy;
extern const kaEventDef AI_KickObstacles;
extern const kaEventDef AI_GetObstacle;
extern const kaEventDef AI_PushPointIntoAAS;
extern const kaEventDef AI_GetTurnRate;
extern const kaEventDef AI_SetTurnRate;
extern const kaEventDef AI_AnimTurn;
extern const kaEventDef AI_AllowHiddenMovement;
extern const kaEventDef AI_TriggerParticles;
extern const kaEventDef AI_FindActorsInBounds;
extern const kaEventDef AI_CanReachPosition;
extern const kaEventDef AI_CanReachEntity;
extern const kaEventDef AI_CanReachEnemy;
extern const kaEventDef AI_GetReachableEntityPosition;
extern const kaEventDef AI_MoveToPositionDirect;
extern const kaEventDef AI_AvoidObstacles;
extern const kaEventDef AI_TriggerFX;
extern const kaEventDef AI_StartEmitter;
extern const kaEventDef AI_GetEmitter;
extern const kaEventDef AI_StopEmitter;

// How a monster moves.
enum moveType_t {
	MOVETYPE_DEAD = 0,
	MOVETYPE_ANIM = 1,
	MOVETYPE_SLIDE = 2,
	MOVETYPE_FLY = 3,
	MOVETYPE_STATIC = 4,
	NUM_MOVETYPES
};

// The move command being carried out; those below MOVE_TO_ENEMY only turn.
enum moveCommand_t {
	MOVE_NONE = 0,
	MOVE_FACE_ENEMY,
	MOVE_FACE_ENTITY,
	MOVE_TO_ENEMY,
	MOVE_TO_ENEMYHEIGHT,
	MOVE_TO_ENTITY,
	MOVE_OUT_OF_RANGE,
	MOVE_TO_ATTACK_POSITION,
	MOVE_TO_COVER,
	MOVE_TO_POSITION,
	MOVE_TO_POSITION_DIRECT,
	MOVE_SLIDE_TO_POSITION,
	MOVE_WANDER,
	NUM_MOVE_COMMANDS
};

extern const char *const moveCommandString[NUM_MOVE_COMMANDS];

enum moveStatus_t {
	MOVE_STATUS_DONE = 0,
	MOVE_STATUS_MOVING,
	MOVE_STATUS_WAITING,  // turning toward something without travelling
	MOVE_STATUS_DEST_NOT_FOUND,
	MOVE_STATUS_DEST_UNREACHABLE,
	MOVE_STATUS_BLOCKED_BY_WALL,
	MOVE_STATUS_BLOCKED_BY_OBJECT,
	MOVE_STATUS_BLOCKED_BY_ENEMY,
	MOVE_STATUS_BLOCKED_BY_MONSTER
};

// How a monster reacts to another entity (bits).
const int ATTACK_IGNORE = 0;
const int ATTACK_ON_DAMAGE = 1;
const int ATTACK_ON_ACTIVATE = 2;
const int ATTACK_ON_SIGHT = 4;

enum talkState_t {
	TALK_NEVER = 0,
	TALK_DEAD,
	TALK_OK,
	TALK_BUSY,
	NUM_TALK_STATES
};

// The events that may end a path prediction (also its finalEvent values).
const int PREDICT_STOP_BLOCKED = 1;
const int PREDICT_STOP_LEDGE = 2;
const int PREDICT_STOP_OBSTACLE = 4;

// The monster's current move: the kind of movement, the command and how far
// it got, the goal, and what the move code keeps between frames. The fields
// are saved in this order.
class kaMoveState {
public:
	kaMoveState();

	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	moveType_t moveType;
	moveCommand_t moveCommand;
	moveStatus_t moveStatus;
	kaVec3 destination;
	kaVec3 direction;  // velocity of a timed slide, or the wander direction
	kaEntityPtr<kaEntity> goalEntity;
	kaVec3 goalEntityOrigin;
	int destinationArea;
	int moveStartTime;
	int moveDuration;
	float speed;
	float moveRange;
	float wanderHeading;
	int nextWanderChange;
	int blockedUntil;
	kaEntityPtr<kaEntity> obstacleEntity;
	kaVec3 progressOrigin;
	int progressTime;
	int attackAnim;
};

// The PVS areas a search asks about for one point, at most.
const int AI_SEARCH_PVS_AREAS = 4;

// Accepts areas that cannot be seen from a point. Holds a PVS handle: lives
// on the stack of the command that runs the search.
class kaAASFindCover : public kaAASCallback {
public:
	explicit kaAASFindCover(const kaVec3 &hideFromPos);
	~kaAASFindCover() override;
	kaAASFindCover(const kaAASFindCover &) = delete;
	kaAASFindCover &operator=(const kaAASFindCover &) = delete;

	bool TestArea(const kaAAS *aas, int areaNum) override;

private:
	pvsHandle_t hidePVS;
	int pvsAreas[AI_SEARCH_PVS_AREAS];
};

// Accepts areas at least the distance away from a point (in the horizontal)
// with a clear line to it.
class kaAASFindAreaOutOfRange : public kaAASCallback {
public:
	kaAASFindAreaOutOfRange(const kaVec3 &targetPos, float maxDist);

	bool TestArea(const kaAAS *aas, int areaNum) override;

private:
	kaVec3 targetPos;
	float maxDistSqr;
};

// Accepts areas from which the monster could hit the target, away from
// where the monster stands. Holds a PVS handle like kaAASFindCover.
class kaAASFindAttackPosition : public kaAASCallback {
public:
	kaAASFindAttackPosition(const kaAI *monster, const kaMat3 &gravityAxis, kaEntity *target,
		const kaVec3 &targetPos, const kaVec3 &fireOffset);
	~kaAASFindAttackPosition() override;
	kaAASFindAttackPosition(const kaAASFindAttackPosition &) = delete;
	kaAASFindAttackPosition &operator=(const kaAASFindAttackPosition &) = delete;

	bool TestArea(const kaAAS *aas, int areaNum) override;

private:
	const kaAI *monster;
	kaEntity *target;
	kaBounds excludeBounds;
	kaVec3 targetPos;
	kaVec3 fireOffset;
	kaMat3 gravityAxis;
	pvsHandle_t targetPVS;
	int pvsAreas[AI_SEARCH_PVS_AREAS];
};

// Where a path prediction ended and why.
struct predictedPath_s {
	kaVec3 finalPos;
	kaVec3 finalVelocity;  // at the start of the last simulated frame
	kaVec3 finalNormal;    // of the last surface hit, zero when none
	int finalTime;
	int finalEvent;  // the PREDICT_STOP_ event, 0 when the time ran out
	kaEntity *blockingEntity;
};

// One traced move of a prediction.
struct pathTrace_s {
	float fraction;
	kaVec3 end;
	kaVec3 normal;
	const kaEntity *blockingEntity;
};

// The result of one obstacle avoidance call.
struct obstaclePath_s {
	kaVec3 seekPos;               // the point to steer for
	kaEntity *firstObstacle;      // the first entity found in the way
	kaVec3 startPosOutside;       // the start moved out of any obstacle
	kaEntity *startPosObstacle;   // the entity the start was inside
	kaVec3 seekPosOutside;
	kaEntity *seekPosObstacle;
};

// A sine close to the library's, cheap enough for every monster's bob.
float FastSine(float x);

// Whether the bounds fit inside the first box of the settings.
bool ValidForBounds(const kaAASSettings *settings, const kaBounds &bounds);

struct particleEmitter_s {
	const kaDeclParticle *particle;
	int time;  // game time the current cycle began; 0 while stopped
	jointHandle_t joint;
};

struct funcEmitter_s {
	char name[64];
	kaEntity *particle;
	jointHandle_t joint;
};

class kaAI : public kaActor {
public:
	KA_GAME_CLASS(kaAI);

	kaAI();
	~kaAI() override;

	void Spawn();
	void Think() override;
	void DormantBegin() override;
	void DormantEnd() override;

	// ---- the script links (AI.cpp)
	void LinkScriptVariables();
	void EnemyDead();

	// ---- spawning (AI_spawn.cpp)
	void SetAAS();
	void InitMuzzleFlash();
	void CalculateAttackOffsets();

	// ---- the think and the move kinds (AI_move.cpp)
	void StopMove(moveStatus_t status);
	void SetChatSound();
	void PlayCinematic();

	// ---- prediction (AI_pathing.cpp)
	static bool PredictPath(const kaEntity *ent, const kaAAS *aas, const kaVec3 &start, const kaVec3 &velocity,
		int totalTime, int frameTime, int stopEvent, predictedPath_s &path);
	// The launch direction of a projectile, as the world's trajectories find it.
	static bool PredictTrajectory(const kaVec3 &firePos, const kaVec3 &target, float projectileSpeed,
		const kaVec3 &projGravity, const kaClipModel *clip, int clipmask, float max_height,
		const kaEntity *ignore, const kaEntity *targetEntity, int drawtime, kaVec3 &aimDir) {
		return ::PredictTrajectory(firePos, target, projectileSpeed, projGravity, clip, clipmask, max_height, ignore,
			targetEntity, drawtime, aimDir);
	}

	// ---- obstacle avoidance (AI_avoid.cpp)
	// The point to steer for from startPos toward seekPos around the solid
	// things in the way; true when a path reaches seekPos (or without AAS).
	static bool FindPathAroundObstacles(const kaPhysics *physics, const kaAAS *aas, const kaEntity *ignore,
		const kaVec3 &startPos, const kaVec3 &seekPos, obstaclePath_s &path);
	static void FreeObstacleAvoidanceNodes();
	static int ObstacleAvoidanceNodesInUse();

	// ---- aim, projectile, smoke, muzzle flash, kicks (AI_aim.cpp)
	bool GetAimDir(const kaVec3 &firePos, kaEntity *aimAtEnt, const kaEntity *ignore, kaVec3 &aimDir) const;
	kaProjectile *CreateProjectile(const kaVec3 &pos, const kaVec3 &dir);
	void SpawnParticles(const char *keyPrefix);
	void KickObstacles(const kaVec3 &dir, float force, kaEntity *alwaysKick);

	// ---- path queries and move commands (AI_movecmd.cpp)
	bool ReachedPos(const kaVec3 &pos, const moveCommand_t moveCommand) const;
	int PointReachableAreaNum(const kaVec3 &pos, const float boundsScale = 2.0f) const;
	bool PathToGoal(aasPath_s &path, int areaNum, const kaVec3 &origin, int goalAreaNum,
		const kaVec3 &goalOrigin) const;
	float TravelDistance(const kaVec3 &start, const kaVec3 &end) const;
	void DrawRoute() const;

	bool MoveDone() const;
	bool FaceEnemy();
	bool FaceEntity(kaEntity *ent);
	bool DirectMoveToPosition(const kaVec3 &pos);
	bool MoveToEnemyHeight();
	bool MoveToEnemy();
	bool MoveToEntity(kaEntity *ent);
	bool MoveOutOfRange(kaEntity *ent, float range);
	bool MoveToAttackPosition(kaEntity *ent, int attackAnim);
	bool MoveToCover(kaEntity *ent, const kaVec3 &hideFromPos);
	bool MoveToPosition(const kaVec3 &pos);
	bool SlideToPosition(const kaVec3 &pos, float time);
	bool WanderAround();
	bool GetMovePos(kaVec3 &goalPos);
	bool NewWanderDir(const kaVec3 &dest);
	bool StepDirection(float dir);
	// Writes the point to steer for; true when an obstacle blocks the monster.
	bool CheckObstacleAvoidance(const kaVec3 &goalPos, kaVec3 &newPos);
	void BlockedFailSafe();

	// ---- turning and flying (AI_turn.cpp)
	bool FacingIdeal();
	bool TurnToward(float yaw);
	bool TurnToward(const kaVec3 &pos);
	void Turn();
	void AdjustFlyingAngles();
	void ApplyImpulse(kaEntity *ent, int id, const kaVec3 &point, const kaVec3 &impulse) override;
	// The harvestable left at the body gibs with it.
	void Gib(const kaVec3 &dir, const char *damageDefName) override;

	// ---- enemies and perception (AI_enemy.cpp)
	void SetEnemy(kaActor *newEnemy);
	void ClearEnemy();
	// Null when the enemy is gone.
	kaActor *GetEnemy() const { return enemy.GetEntity(); }
	int ReactionTo(const kaEntity *ent) const;
	void UpdateEnemyPosition();
	void SetEnemyPosition();
	// Whether the enemy may still be where it was last seen.
	bool EnemyPositionValid() const;
	bool EntityCanSeePos(kaActor *actor, const kaVec3 &actorOrigin, const kaVec3 &pos);
	kaVec3 FirstVisiblePointOnPath(const kaVec3 origin, const kaVec3 &target, int travelFlags) const;
	void Activate(kaEntity *activator);
	void TouchedByFlashlight(kaActor *flashlightOwner);
	void TalkTo(kaActor *actor);
	talkState_t GetTalkState() const;

	// ---- attacks (AI_attack.cpp)
	bool TestMelee() const;
	bool AttackMelee(const char *meleeDefName);
	void DirectDamage(const char *meleeDefName, kaEntity *ent);
	void BeginAttack(const char *name);
	void EndAttack();
	void CreateProjectileClipModel();
	void RemoveProjectile();
	// The last projectile launched, or null.
	kaProjectile *LaunchProjectile(const char *jointname, kaEntity *target, bool clampToAttackCone);
	void GetMuzzle(const char *jointname, kaVec3 &muzzle, kaMat3 &axis);
	void TriggerWeaponEffects(const kaVec3 &muzzle);
	void DamageFeedback(kaEntity *victim, kaEntity *inflictor, int &damage) override;

	// ---- pain, death and effects (AI_pain.cpp)
	bool Pain(kaEntity *inflictor, kaEntity *attacker, int damage, const kaVec3 &dir, int location) override;
	void Killed(kaEntity *inflictor, kaEntity *attacker, int damage, const kaVec3 &dir, int location) override;
	void Hide() override;
	void Show() override;
	bool CanPlayChatterSounds() const override;
	const kaDeclParticle *SpawnParticlesOnJoint(particleEmitter_s &pe, const char *particleName,
		const char *jointName);
	void TriggerParticles(const char *jointName);
	void TriggerFX(const char *jointName, const char *fxName);
	// Null when the emitter cannot be made (no "func_emitter" definition,
	// an unknown joint, a name too long to keep).
	kaEntity *StartEmitter(const char *name, const char *jointName, const char *particleModel);
	kaEntity *GetEmitter(const char *name) const;
	void StopEmitter(const char *name);

	// ---- head and eyes (AI_head.cpp)
	bool UpdateAnimationControllers() override;

	// ---- the save image (AI_save.cpp)
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	// ---- the script events (AI_events.cpp: the table; AI_events_enemy.cpp,
	// AI_events_move.cpp and AI_events_body.cpp: the handlers)
	// enemies, perception and attacks
	void Event_ClosestReachableEnemyOfEntity(kaEntity *team_mate);
	void Event_ClearEnemy();
	void Event_DirectDamage(kaEntity *damageTarget, const char *damageDefName);
	void Event_RadiusDamageFromJoint(const char *jointname, const char *damageDefName);
	void Event_MeleeAttackToJoint(const char *jointname, const char *meleeDefName);
	void Event_EntityInAttackCone(kaEntity *ent);
	void Event_CanSeeEntity(kaEntity *ent);
	void Event_SetTalkTarget(kaEntity *target);
	void Event_GetTalkTarget();
	void Event_SetTalkState(int state);
	void Event_EnemyRange();
	void Event_EnemyRange2D();
	void Event_GetEnemy();
	void Event_GetEnemyPos();
	void Event_GetEnemyEyePos();
	void Event_PredictEnemyPos(float time);
	void Event_CanHitEnemy();
	void Event_CanHitEnemyFromAnim(const char *animname);
	void Event_CanHitEnemyFromJoint(const char *jointname);
	void Event_ChargeAttack(const char *damageDefName);
	void Event_TestChargeAttack();
	void Event_TestMeleeAttack();
	void Event_TestAnimAttack(const char *animname);
	void Event_ThrowMoveable();
	void Event_ThrowAF();
	void Event_WakeOnFlashlight(int enable);
	void Event_FindActorsInBounds(const kaVec3 &mins, const kaVec3 &maxs);
	void Event_Activate(kaEntity *activator);
	void Event_Touch(kaEntity *other, trace_t *trace);
	void Event_FindEnemy(int useFOV);
	void Event_FindEnemyAI(int useFOV);
	void Event_FindEnemyInCombatNodes();
	void Event_HeardSound(int checkReaction);
	void Event_SetEnemy(kaEntity *ent);
	void Event_MuzzleFlash(const char *jointname);
	void Event_CreateMissile(const char *jointname);
	void Event_AttackMissile(const char *jointname);
	void Event_LaunchMissile(const kaVec3 &origin, const kaVec3 &angles);
	void Event_LaunchProjectile(const char *entityDefName);
	void Event_FireMissileAtTarget(const char *jointname, const char *targetname);
	void Event_AttackMelee(const char *meleeDefName);
	void Event_BeginAttack(const char *name);
	void Event_EndAttack();
	void Event_EnemyPositionValid();
	void Event_LocateEnemy();
	void Event_TriggerParticles(const char *jointName);
	void Event_TriggerFX(const char *jointName, const char *fxName);
	void Event_StartEmitter(const char *name, const char *jointName, const char *particleName);
	void Event_GetEmitter(const char *name);
	void Event_StopEmitter(const char *name);
	// movement and navigation
	void Event_RandomPath();
	void Event_GetCurrentYaw();
	void Event_TurnTo(float angle);
	void Event_TurnToPos(const kaVec3 &pos);
	void Event_TurnToEntity(kaEntity *ent);
	void Event_MoveStatus();
	void Event_StopMove();
	void Event_MoveToCover();
	void Event_MoveToEnemy();
	void Event_MoveToEnemyHeight();
	void Event_MoveOutOfRange(kaEntity *entity, float range);
	void Event_MoveToAttackPosition(kaEntity *entity, const char *attack_anim);
	void Event_Wander();
	void Event_MoveToEntity(kaEntity *ent);
	void Event_MoveToPosition(const kaVec3 &pos);
	void Event_SlideTo(const kaVec3 &pos, float time);
	void Event_FacingIdeal();
	void Event_FaceEnemy();
	void Event_FaceEntity(kaEntity *ent);
	void Event_GetCombatNode();
	void Event_EnemyInCombatCone(kaEntity *ent, int use_current_enemy_location);
	void Event_WaitMove();
	void Event_GetJumpVelocity(const kaVec3 &pos, float speed, float max_height);
	void Event_TestAnimMoveTowardEnemy(const char *animname);
	void Event_TestAnimMove(const char *animname);
	void Event_TestMoveToPosition(const kaVec3 &position);
	void Event_GetTurnDelta();
	void Event_GetMoveType();
	void Event_SetMoveType(int moveType);
	void Event_SaveMove();
	void Event_RestoreMove();
	void Event_AllowMovement(float flag);
	void Event_JumpFrame();
	void Event_EnableClip();
	void Event_DisableClip();
	void Event_EnableGravity();
	void Event_DisableGravity();
	void Event_EnableAFPush();
	void Event_DisableAFPush();
	void Event_SetFlySpeed(float speed);
	void Event_SetFlyOffset(int offset);
	void Event_ClearFlyOffset();
	void Event_GetClosestHiddenTarget(const char *type);
	void Event_GetRandomTarget(const char *type);
	void Event_TravelDistanceToPoint(const kaVec3 &pos);
	void Event_TravelDistanceToEntity(kaEntity *ent);
	void Event_TravelDistanceBetweenPoints(const kaVec3 &source, const kaVec3 &dest);
	void Event_TravelDistanceBetweenEntities(kaEntity *source, kaEntity *dest);
	void Event_GetAngles();
	void Event_SetAngles(const kaVec3 &ang);
	void Event_KickObstacles(kaEntity *kickEnt, float force);
	void Event_GetObstacle();
	void Event_PushPointIntoAAS(const kaVec3 &pos);
	void Event_GetTurnRate();
	void Event_SetTurnRate(float rate);
	void Event_AnimTurn(float angles);
	void Event_AllowHiddenMovement(int enable);
	void Event_CanReachPosition(const kaVec3 &pos);
	void Event_CanReachEntity(kaEntity *ent);
	void Event_CanReachEnemy();
	void Event_GetReachableEntityPosition(kaEntity *ent);
	void Event_MoveToPositionDirect(const kaVec3 &pos);
	void Event_AvoidObstacles(int ignore);
	// body state, damage, looks and effects
	void Event_CanBecomeSolid();
	void Event_BecomeSolid();
	void Event_BecomeNonSolid();
	void Event_BecomeRagdoll();
	void Event_StopRagdoll();
	void Event_SetHealth(float newHealth);
	void Event_GetHealth();
	void Event_AllowDamage();
	void Event_IgnoreDamage();
	void Event_WaitAction(const char *waitForState);
	void Event_Shrivel(float shrivel_time);
	void Event_Burn();
	void Event_PreBurn();
	void Event_SetSmokeVisibility(int num, int on);
	void Event_NumSmokeEmitters();
	void Event_ClearBurn();
	void Event_StopThinking();
	void Event_LookAtEntity(kaEntity *ent, float duration);
	void Event_LookAtEnemy(float duration);
	void Event_SetJointMod(int allow);
	void Event_RealKill();
	void Event_Kill();

	// Read by the tests, the console and the script events.
	kaAAS *GetAASObject() const { return aas; }
	kaPhysics_Monster &MonsterPhysics() { return physicsObj; }
	const kaMoveState &Move() const { return move; }
	kaMoveState &Move() { return move; }
	talkState_t TalkState() const { return talkState; }
	bool AllowMove() const { return allowMove; }
	int NumCinematics() const { return numCinematics; }
	int CurrentCinematic() const { return currentCinematic; }
	const kaList<jointHandle_t> &LookJoints() const { return lookJoints; }
	const kaList<kaAngles> &LookJointAngles() const { return lookJointAngles; }
	const kaList<kaVec3> &MissileLaunchOffsets() const { return missileLaunchOffsets; }
	const kaSoundShader *ChatSound() const { return chatSound; }
	int ChatTime() const { return chatTime; }
	float FlySpeed() const { return flySpeed; }
	float IdealYaw() const { return idealYaw; }
	float CurrentYaw() const { return currentYaw; }
	float TurnVelocity() const { return turnVelocity; }
	const renderLight_s &MuzzleFlashLight() const { return muzzleFlashLight; }
	int FlashTime() const { return flashTime; }
	int FocusAlignTime() const { return focusAlignTime; }
	kaActor *Enemy() const { return enemy.GetEntity(); }
	float ProjectileRadius() const { return projectileRadius; }
	float ProjectileSpeed() const { return projectileSpeed; }
	jointHandle_t FocusJoint() const { return focusJoint; }
	const kaMoveState &SavedMove() const { return savedMove; }
	bool IgnoresObstacles() const { return ignoreObstacles; }
	bool GravityDisabled() const { return disableGravity; }
	kaEntity *FocusEntity() const { return focusEntity.GetEntity(); }
	int FocusTime() const { return focusTime; }
	int ForceAlignHeadTime() const { return forceAlignHeadTime; }
	int HitCheckTime() const { return hitCheckTime; }
	kaList<particleEmitter_s> &Particles() { return particles; }

protected:
	kaAAS *aas;
	int travelFlags;

	kaMoveState move;
	kaMoveState savedMove;

	float kickForce;
	bool ignoreObstacles;
	float blockedRadius;
	int blockedMoveTime;
	int blockedAttackTime;

	float idealYaw;
	float currentYaw;
	float turnRate;
	float turnVelocity;
	float animTurnYaw;
	float animTurnAmount;
	float animTurnAngles;

	kaPhysics_Monster physicsObj;

	jointHandle_t flyTiltJoint;
	float flySpeed;
	float flyBobStrength;
	float flyBobHorz;
	float flyBobVert;
	int flyOffset;
	float flySeekScale;
	float flyRollScale;
	float flyRollMax;
	float flyRoll;
	float flyPitchScale;
	float flyPitchMax;
	float flyPitch;

	bool allowMove;
	bool allowHiddenMovement;
	bool disableGravity;
	bool afPushMoveables;

	bool hitCheckResult;
	int hitCheckTime;
	int lastAttackTime;
	float meleeRange;
	float projectileHeightToDistanceRatio;
	kaList<kaVec3> missileLaunchOffsets;
	const kaDict *projectileDef;
	kaClipModel *projectileClipModel;
	float projectileRadius;
	float projectileSpeed;
	kaVec3 projectileVelocity;
	kaVec3 projectileGravity;
	kaEntityPtr<kaProjectile> projectile;
	kaStr attackName;

	const kaSoundShader *chatSound;
	int chatMin;
	int chatMax;
	int chatTime;

	talkState_t talkState;
	kaEntityPtr<kaActor> talkTarget;

	int numCinematics;
	int currentCinematic;

	bool allowJointMod;
	kaEntityPtr<kaEntity> focusEntity;
	kaVec3 currentFocusPos;
	int focusTime;
	int alignHeadTime;
	int forceAlignHeadTime;
	kaAngles eyeAngles;
	kaAngles lookAngles;
	kaAngles destLookAngles;
	kaAngles lookMin;
	kaAngles lookMax;
	kaList<jointHandle_t> lookJoints;
	kaList<kaAngles> lookJointAngles;
	float eyeVerticalOffset;
	float eyeHorizontalOffset;
	float eyeFocusRate;
	float headFocusRate;
	int focusAlignTime;

	float shrivelRate;
	int shrivelStart;

	bool restartParticles;
	bool useBoneAxis;
	kaList<particleEmitter_s> particles;

	renderLight_s muzzleFlashLight;
	int muzzleFlashHandle;
	jointHandle_t flashJoint;
	int muzzleFlashEnd;
	int flashTime;

	kaAngles eyeMin;
	kaAngles eyeMax;
	jointHandle_t focusJoint;
	jointHandle_t orientationJoint;

	kaEntityPtr<kaActor> enemy;
	kaVec3 lastSeenEnemyPos;
	kaVec3 lastSeenEnemyEyeOffset;
	kaVec3 lastSeenReachableEnemyPos;
	kaVec3 lastReachableEnemyPos;
	bool wakeOnFlashlight;
	bool spawnClearMoveables;

	kaHashTable<funcEmitter_s> funcEmitters;
	kaEntityPtr<kaEntity> harvestEntity;

	kaScriptBool AI_TALK;
	kaScriptBool AI_DAMAGE;
	kaScriptBool AI_PAIN;
	kaScriptVariable<float, ev_float, float> AI_SPECIAL_DAMAGE;
	kaScriptBool AI_DEAD;
	kaScriptBool AI_ENEMY_VISIBLE;
	kaScriptBool AI_ENEMY_IN_FOV;
	kaScriptBool AI_ENEMY_DEAD;
	kaScriptBool AI_MOVE_DONE;
	kaScriptBool AI_ONGROUND;
	kaScriptBool AI_ACTIVATED;
	kaScriptBool AI_FORWARD;
	kaScriptBool AI_JUMP;
	kaScriptBool AI_BLOCKED;
	kaScriptBool AI_OBSTACLE_IN_PATH;
	kaScriptBool AI_DEST_UNREACHABLE;
	kaScriptBool AI_HIT_ENEMY;
	kaScriptBool AI_PUSHED;

	// ---- the steps of the think (AI_move.cpp)
	void UpdateAIScript();
	void DeadMove();
	void StaticMove();
	void AnimMove();
	void SlideMove();
	void PushWithAF();
	void PlayChatter();
	// The opening shared by AnimMove and SlideMove: the goal to steer toward.
	void SteerOpening(const kaVec3 &oldorigin, bool anim, kaVec3 &goal);
	// The goal of a timed slide; stops the move once its time is up.
	void TimedSlideGoal(kaVec3 &goal);
	void MoveClosing(const kaVec3 &oldorigin);
	void DebugMoveShapes() const;
	// A chatter time: min from now plus a random share of max - min.
	int NextChatTime() const;

	// ---- turning and flying (AI_turn.cpp)
	void GetMoveDelta(const kaMat3 &oldaxis, const kaMat3 &axis, kaVec3 &delta);
	void FlyMove();
	void FlySeekGoal(kaVec3 &vel, const kaVec3 &goalPos);
	void AddFlyBob(kaVec3 &vel);
	void AdjustFlyHeight(kaVec3 &vel, const kaVec3 &goalPos);
	void AdjustFlySpeed(kaVec3 &vel);
	void FlyTurn();

	// ---- aim, smoke, muzzle flash (AI_aim.cpp)
	void UpdateMuzzleFlash();
	void UpdateParticles();
	bool IsPushableMoveable(const kaEntity *ent) const;
	// A joint position in model space as a world position.
	void AnimatorJointToWorld(const kaVec3 &jointPos, kaVec3 &world) const;

	// ---- death (AI_pain.cpp): the "def_drops" entities and the harvestable
	void SpawnDrops();
	void SpawnHarvest();

	// ---- the save image (AI_save.cpp): rebuilding what is not stored
	void RestoreAAS();
	void RestoreEmitters(kaRestoreGame *savefile);

private:
	// ---- the line-of-fire answer kept for one game time (AI_events_enemy.cpp)
	template <class Check>
	void CachedHitCheck(Check check);
	// Where the named joint is in the world at this game time; a joint the
	// model does not have is a game error.
	kaVec3 JointPoint(const char *jointname);
	// The point a charge at the enemy runs for.
	kaVec3 ChargeGoal(const kaActor *foe) const;
	// Traces the projectile's clip model out of the monster's body to the
	// muzzle and gives where it stops.
	kaVec3 ClearMuzzle(kaProjectile *proj, const kaVec3 &muzzle, const kaMat3 &axis);

	// ---- the pieces of the move commands (AI_movecmd.cpp)
	void StartMove();
	bool FailUnreachable();
	bool PathExistsTo(int goalArea, const kaVec3 &goal) const;
	bool FaceWith(kaEntity *goal, const kaVec3 &pos, moveCommand_t command);
	bool GoalAreaWithPath(kaVec3 &pos);
	bool MoveToNearestGoal(kaEntity *ent, const kaVec3 &target, kaAASCallback &callback, aasGoal_s &goal);
	bool ProbeClear(const kaVec3 &start, const kaVec3 &velocity, int stopEvent, predictedPath_s &path) const;
	bool TryHeading(float heading);

	// A key read as an integer, the way every numeric spawn key reads.
	int IntKey(const char *key, const char *defaultString) const;
	void SetupLookJoints();
	void SetupJoints();
	void SetupPhysics();
	void StartHiddenOrAwake();
	// The projectile's radius, speed and gravity, from a temporary one.
	void MeasureProjectile();
	jointHandle_t JointOrWarn(const char *key) const;
};

void AddMonsterCommands();
void RemoveMonsterCommands();
