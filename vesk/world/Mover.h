// Movers: the map entities that travel and turn on a programmed path.
// kaMover is the one scripts drive (moves, rotations, bobbing, swaying and
// splines, each in an acceleration, a constant-speed and a deceleration
// stage, with script waits); kaSplinePath carries a curve for movers to
// follow. kaMover_Binary travels between two rest positions as a team of
// movers that act as one; kaDoor is the binary mover that opens by touch,
// locks, reverses when blocked and closes its portal and navigation areas.
// Each class has a source of its own (Mover.cpp with the spline path,
// Mover_Binary.cpp, Door.cpp, Plat.cpp, Mover_Periodic.cpp, Rotater.cpp,
// Bobber.cpp, Pendulum.cpp, Riser.cpp); MoverLocal.h holds what they share.
#pragma once

#include "kalib/Str.h"
#include "kalib/containers/List.h"
#include "vesk/AASAreaContents.h"
#include "vesk/entities/Entity.h"
#include "vesk/physics/Physics_Parametric.h"

class kaClipModel;

// Sets the state key on every GUI of the entity, changed now, and updates
// its visuals.
void SetEntityGuisKey(kaEntity *ent, const char *key, const char *val);


// ---------------------------------------------------------------- kaMover

enum moveStage_t { STAGE_ACCEL = 0, STAGE_LINEAR = 1, STAGE_DECEL = 2, STAGE_DONE = 3 };
enum moverCommand_t { CMD_NONE = 0, CMD_ROTATE = 1, CMD_MOVE = 2, CMD_SPLINE = 3 };

// One motion split into its stages; the stored stage starts next.
template <class T>
struct moverStages_t {
	moveStage_t stage = STAGE_ACCEL;
	int accelMs = 0;
	int linearMs = 0;
	int decelMs = 0;
	T velocity;
};

class kaMover : public kaEntity {
public:
	KA_GAME_CLASS(kaMover);

	kaMover();

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	void Hide() override;
	void Show() override;
	void Killed(kaEntity *inflictor, kaEntity *attacker, int damage, const kaVec3 &dir, int location) override;
	void WriteToSnapshot(kaBitMsgDelta &msg) const override;
	void ReadFromSnapshot(const kaBitMsgDelta &msg) override;

	virtual void DoneMoving();
	virtual void DoneRotating();
	virtual void BeginMove(kaThread *thread = nullptr);
	virtual void BeginRotation(kaThread *thread, bool stopWhenDone);

	void SetPortalState(bool open);
	void FindGuiTargets();
	void SetGuiStates(const char *state);
	void SetGuiState(const char *key, const char *val) const;
	void MoveToPos(const kaVec3 &pos);
	void VectorForDir(float angle, kaVec3 &vec);
	void UpdateMoveSound(moveStage_t stage);
	void UpdateRotationSound(moveStage_t stage);

	// For tests and debugging.
	const moverStages_t<kaVec3> &TransStages() const { return transStages; }
	const moverStages_t<kaAngles> &RotStages() const { return rotStages; }
	int GetTravelTime() const { return travelTime; }
	int GetAccelTime() const { return accelTime; }
	int GetDecelTime() const { return decelTime; }
	moverCommand_t GetPendingCommand() const { return pendingCommand; }
	const kaAngles &GetTargetAngles() const { return targetAngles; }
	const kaVec3 &GetOriginDelta() const { return originDelta; }
	kaPhysics_Parametric &Physics() { return parametricPhysics; }

protected:
	kaPhysics_Parametric parametricPhysics;
	moverStages_t<kaVec3> transStages;
	moverStages_t<kaAngles> rotStages;
	int moveWaiterThread = 0;
	int rotateWaiterThread = 0;
	kaAngles targetAngles;
	kaAngles angleDelta;
	kaVec3 targetOrigin;
	kaVec3 originDelta;
	float speed = 0.0f;
	int travelTime = 0;
	int decelTime = 0;
	int accelTime = 0;
	bool haltAtTarget = false;
	bool followSplineAngles = true;
	kaEntityPtr<kaEntity> splineSource;
	// A restored spline move's timing until its post-restore event attaches
	// the spline; a save taken before then (a state saved right after one is
	// loaded) writes it again instead of dropping the move.
	struct splineRestore_t {
		bool pending = false;
		int start = 0, total = 0, accel = 0, decel = 0, useAngles = 0;
	} splineRestore;
	moverCommand_t pendingCommand = CMD_NONE;
	float crushDamage = 0.0f;
	int portalHandle = 0;
	kaList<kaEntityPtr<kaEntity>> guiTargetEntities;

	// Snaps the ramp times to the physics frame; the travel time grows by
	// what they gained.
	void SnapRamps();
	void StartSpline(kaEntity *source);

	void Event_StopMoving();
	void Event_StopRotating();
	void Event_SetMoveSpeed(float s);
	void Event_SetMoveTime(float t);
	void Event_SetAccelTime(float t);
	void Event_SetDecelTime(float t);
	void Event_MoveTo(kaEntity *ent);
	void Event_MoveToPos(const kaVec3 &pos);
	void Event_MoveDir(float angle, float distance);
	void Event_MoveAccelerateTo(float s, float time);
	void Event_MoveDecelerateTo(float s, float time);
	void Event_RotateDownTo(int axis, float angle);
	void Event_RotateUpTo(int axis, float angle);
	void Event_RotateTo(const kaAngles &angles);
	void Event_Rotate(const kaAngles &angles);
	void Event_RotateOnce(const kaAngles &angles);
	void Event_Bob(float period, float phase, const kaVec3 &depth);
	void Event_Sway(float s, float phase, const kaAngles &depth);
	void Event_OpenPortal();
	void Event_ClosePortal();
	void Event_SetSound(const char *) {}
	void Event_EnableSplineAngles();
	void Event_DisableSplineAngles();
	void Event_RemoveInitialSplineAngles();
	void Event_StartSpline(kaEntity *source);
	void Event_StopSpline();
	void Event_IsMoving();
	void Event_IsRotating();
	void Event_Activate(kaEntity *activator);
	void Event_SetCallback();
	void Event_FindGuiTargets();
	void Event_TeamBlocked(kaEntity *part, kaEntity *blocker);
	void Event_PartBlocked(kaEntity *blocker);
	void Event_UpdateMove();
	void Event_UpdateRotation();
	void Event_PostRestore(int start, int total, int accel, int decel, int useAngles);
	void Event_InitGuiTargets();

	void GuiTargetsFromKeys(kaList<kaEntityPtr<kaEntity>> &list) const;
};

class kaSplinePath : public kaEntity {
public:
	KA_GAME_CLASS(kaSplinePath);
	void Spawn() {}
};

// ---------------------------------------------------------------- kaMover_Binary

enum moverState_t { BIN_POS1 = 0, BIN_POS2 = 1, BIN_1TO2 = 2, BIN_2TO1 = 3 };

class kaMover_Binary : public kaEntity {
public:
	KA_GAME_CLASS(kaMover_Binary);

	kaMover_Binary();
	~kaMover_Binary() override;

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	void PreBind() override;
	void PostBind() override;
	void ForgetTeam() override;
	void WriteToSnapshot(kaBitMsgDelta &msg) const override;
	void ReadFromSnapshot(const kaBitMsgDelta &msg) override;

	void InitSpeed(const kaVec3 &mpos1, const kaVec3 &mpos2, float mspeed, float maccelTime, float mdecelTime);
	void InitTime(const kaVec3 &mpos1, const kaVec3 &mpos2, float mtime, float maccelTime, float mdecelTime);
	void GotoPosition1();
	void GotoPosition2();
	void Use_BinaryMover(kaEntity *activator);
	void SetMoverState(moverState_t newstate, int time);
	void MatchActivateTeam(moverState_t newstate, int time);
	void SetBlocked(bool b);
	bool IsBlocked() const { return blockedFlag; }
	void Enable(bool b) { useEnabled = b; }
	kaEntity *GetActivator() const { return activator.GetEntity(); }
	kaMover_Binary *GetActivateChain() const { return nextInTeam; }
	kaMover_Binary *GetMoveMaster() const { return teamMaster; }
	void JoinActivateTeam(kaMover_Binary *master);
	void BindTeam(kaEntity *bindTo);
	void SetPortalState(bool open);
	void SetGuiStates(const char *state);
	void SetGuiState(const char *key, const char *val) const;
	void UpdateBuddies(int val);
	static void GetMovedir(float angle, kaVec3 &movedir);
	moverState_t GetMoverState() const { return travelState; }
	int GetTravelMs() const { return travelMs; }
	const kaVec3 &GetPosition1() const { return position1; }
	const kaVec3 &GetPosition2() const { return position2; }
	kaPhysics_Parametric &Physics() { return parametricPhysics; }

protected:
	kaVec3 position1;
	kaVec3 position2;
	moverState_t travelState = BIN_POS1;
	kaMover_Binary *teamMaster = nullptr;
	kaMover_Binary *nextInTeam = nullptr;
	int reservedSounds[5] = {};
	float waitTime = 0.0f;
	float crushDamage = 0.0f;
	int travelMs = 1;
	int accelTime = 0;
	int decelTime = 0;
	kaEntityPtr<kaEntity> activator;
	int stateTime = 0;
	kaStr teamName;
	bool useEnabled = false;
	int moveWaiterThread = 0;
	int buddyUpdateMode = 0;
	kaList<kaStr> buddyNames;
	kaPhysics_Parametric parametricPhysics;
	int portalHandle = 0;
	bool blockedFlag = false;
	bool playerOnly = false;
	kaList<kaEntityPtr<kaEntity>> guiTargetEntities;

	kaMover_Binary *Master();
	// The end of both timings: at least 1 ms of travel, resting at position 1.
	void RestAtPosition1();
	void UpdateMoverSound(moverState_t state);
	void FindGuiTargets();
	// The physics' remaining travel time of the master, never negative.
	int RemainingTravel();

	void Event_Use_BinaryMover(kaEntity *activator);
	void Event_Enable();
	void Event_Disable();
	void Event_OpenPortal();
	void Event_ClosePortal();
	void Event_SetCallback();
	void Event_ReturnToPos1();
	void Event_MatchActivateTeam(int newstate, int time);
	void Event_Reached_BinaryMover();
	void Event_FindGuiTargets();
	void Event_InitGuiTargets();
};

// ---------------------------------------------------------------- kaDoor

class kaDoor : public kaMover_Binary {
public:
	KA_GAME_CLASS(kaDoor);

	kaDoor();
	~kaDoor() override;

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	void Think() override;
	void Hide() override;
	void Show() override;
	void PreBind() override;
	void PostBind() override;

	bool IsOpen() const { return travelState != BIN_POS1; }
	bool IsNoTouch() const { return noTouch; }
	int IsLocked() const { return spawnArgs.GetInt("locked"); }
	bool AllowPlayerOnly(kaEntity *ent) const;
	void SetCompanion(kaDoor *door) { companionDoor = door; }
	void SetAASAreaState(bool closed);
	void Open() { GotoPosition2(); }
	void Close() { GotoPosition1(); }
	void Lock(int f);
	void Use(kaEntity *other, kaEntity *activator);
	void CalcTriggerBounds(float size, kaBounds &bounds);
	void GetLocalTriggerPosition(const kaClipModel *trigger);
	const kaClipModel *TouchTrigger() const { return touchTrigger; }

private:
	float triggerSize = 1.0f;
	bool crusher = false;
	bool noTouch = false;
	bool aasAreasClosed = false;
	kaStr buddyName;
	kaClipModel *touchTrigger = nullptr;
	kaClipModel *lockedSoundTrigger = nullptr;
	int nextLockedSoundTime = 0;
	kaVec3 triggerLocalOrigin;
	kaMat3 triggerLocalAxis;
	kaStr requiredItem;
	int removeRequiredItem = 0;
	kaStr syncLockName;
	int thinAxis = 0;
	kaDoor *companionDoor = nullptr;
	// When this door last moved a spectator through (not saved).

	// Whether the "syncLock" door, when there is one, rests at position 1.
	bool SyncLockAllows() const;
	void HideOrShowTeam(bool hide);
	void ActivateKeyTargets(const char *prefix);

	void Event_Reached_BinaryMover();
	void Event_TeamBlocked(kaEntity *blockedEntity, kaEntity *blockingEntity);
	void Event_PartBlocked(kaEntity *blockingEntity);
	void Event_Touch(kaEntity *other, trace_t *trace);
	void Event_Activate(kaEntity *activator);
	void Event_StartOpen();
	void Event_SpawnDoorTrigger();
	void Event_SpawnSoundTrigger();
	void Event_Open() { Open(); }
	void Event_Close() { Close(); }
	void Event_Lock(int f) { Lock(f); }
	void Event_IsOpen();
	void Event_IsLocked();
	void Event_SpectatorTouch(kaEntity *other, trace_t *trace);
	void Event_OpenPortal();
	void Event_ClosePortal();
};

// ---------------------------------------------------------------- periodic movers

// A mover on a fixed law of time: it needs no script, and clients rebuild
// its motion from the physics' few parameters.
class kaMover_Periodic : public kaEntity {
public:
	KA_GAME_CLASS(kaMover_Periodic);

	kaMover_Periodic();

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	void Think() override;
	void WriteToSnapshot(kaBitMsgDelta &msg) const override;
	void ReadFromSnapshot(const kaBitMsgDelta &msg) override;
	kaPhysics_Parametric &Physics() { return physicsObj; }

protected:
	kaPhysics_Parametric physicsObj;
	float damage = 0.0f;

	// The physics every periodic mover starts from.
	void SetupPhysics();
	void Event_TeamBlocked(kaEntity *, kaEntity *) {}
	void Event_PartBlocked(kaEntity *blockingEntity);
};

// Spins about one axis; each activation stops or restarts it.
class kaRotater : public kaMover_Periodic {
public:
	KA_GAME_CLASS(kaRotater);

	kaRotater();
	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

private:
	kaEntityPtr<kaEntity> activatedBy;
	void Event_Activate(kaEntity *activator);
};

// Bobs along one axis for ever.
class kaBobber : public kaMover_Periodic {
public:
	KA_GAME_CLASS(kaBobber);
	void Spawn();
};

// Swings about its roll axis for ever.
class kaPendulum : public kaMover_Periodic {
public:
	KA_GAME_CLASS(kaPendulum);
	void Spawn();
};

// Rises once each time it is activated.
class kaRiser : public kaMover_Periodic {
public:
	KA_GAME_CLASS(kaRiser);
	void Spawn();

private:
	void Event_Activate(kaEntity *activator);
};

// ---------------------------------------------------------------- platforms

// A lift: it rests low, a living player stepping on it sends it up, and it
// comes back down after its wait.
class kaPlat : public kaMover_Binary {
public:
	KA_GAME_CLASS(kaPlat);

	kaPlat();
	~kaPlat() override;

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	void Think() override;
	void PreBind() override;
	void PostBind() override;
	const kaClipModel *Trigger() const { return trigger; }

private:
	kaClipModel *trigger = nullptr;
	kaVec3 localTriggerOrigin;
	kaMat3 localTriggerAxis;

	void GetLocalTriggerPosition(const kaClipModel *triggerModel);
	void SpawnPlatTrigger(const kaVec3 &pos);
	void Event_TeamBlocked(kaEntity *blockedEntity, kaEntity *blockingEntity);
	void Event_PartBlocked(kaEntity *blockingEntity);
	void Event_Touch(kaEntity *other, trace_t *trace);
};
