// Entities with an articulated figure: the base that owns the figure and a
// combat model made from the render model, the posed attachment that stands
// for a part of another entity (a head) and passes what hits it on, and the
// map's ragdolls: gibbable, generic and with a separate head.
#pragma once

#include "vesk/EntitySlots.h"
#include "vesk/af/AF.h"
#include "vesk/entities/AnimatedEntity.h"
#include "vesk/physics/Force_Constant.h"

class kaClipModel;
class kaRenderModel;

extern const kaEventDef EV_SetConstraintPosition;
extern const kaEventDef EV_Gib;
extern const kaEventDef EV_Gibbed;

class kaAFEntity_Base : public kaAnimatedEntity {
public:
	KA_GAME_CLASS(kaAFEntity_Base);

	kaAFEntity_Base();
	~kaAFEntity_Base() override;

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	void Think() override;
	void FreeModelDef() override;
	bool UpdateAnimationControllers() override;
	bool GetPhysicsToVisualTransform(kaVec3 &origin, kaMat3 &axis) override;
	// The bounce sound while the figure is active; always false.
	bool Collide(const trace_t &collision, const kaVec3 &velocity) override;
	void GetImpactInfo(kaEntity *ent, int id, const kaVec3 &point, impactInfo_s *info) override;
	void ApplyImpulse(kaEntity *ent, int id, const kaVec3 &point, const kaVec3 &impulse) override;
	void AddForce(kaEntity *ent, int id, const kaVec3 &point, const kaVec3 &force) override;
	void ShowEditingDialog() override;

	// Loads the figure the "articulatedFigure" key names and starts it at
	// the spawn pose; false without the key. A figure that cannot be loaded
	// is the game error.
	virtual bool LoadAF();
	virtual void LinkCombat();
	virtual void UnlinkCombat();

	bool IsActiveAF() const { return af.IsActive(); }
	const char *GetAFName() const { return af.GetName(); }
	kaPhysics_AF *GetAFPhysics() { return af.GetPhysics(); }
	kaAF &GetAF() { return af; }

	void SetCombatModel();
	kaClipModel *GetCombatModel() const { return combatModel; }
	// Switches the combat model's contents off (keeping them) or back on.
	void SetCombatContents(bool enable);

	void LoadState(const kaDict &args);
	void SaveState(kaDict &args) const;
	int BodyForClipModelId(int id) const { return af.BodyForClipModelId(id); }
	void AddBindConstraints() override { af.AddBindConstraints(); }
	void RemoveBindConstraints() override { af.RemoveBindConstraints(); }

	// The bounce sound's volume for a normal speed, or a negative value when
	// the impact is too soft to be heard.
	static float BounceVolume(float speed);
	// Spawns the figures the entity's "def_drop<type>AF" keys name, posed as
	// the entity stands, into the list when one is given; then the entity
	// takes its "skin_drop<type>" skin.
	static void DropAFs(kaEntity *ent, const char *type, kaList<kaEntity *> *list);

protected:
	kaAF af;
	kaClipModel *combatModel;
	int combatModelContents;
	kaVec3 spawnOrigin;
	kaMat3 spawnAxis;
	int nextBounceSoundTime;

	// Shows the entity and wakes its figure with the spawn arguments'
	// initial velocities (the generic and headed figures' activation).
	void WakeFigure();
	void Event_SetConstraintPosition(const char *name, const kaVec3 &pos);
	// Adds the constraints the entity puts on its declared figure in code; a
	// restore adds them again before the figure's saved state is read.
	virtual void AddCodeConstraints() {}
};

class kaAFAttachment : public kaAnimatedEntity {
public:
	KA_GAME_CLASS(kaAFAttachment);

	kaAFAttachment();
	~kaAFAttachment() override;

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	void SetBody(kaEntity *bodyEnt, const char *headModel, jointHandle_t attachJoint);
	void ClearBody();
	kaEntity *GetBody() const { return body; }
	jointHandle_t GetAttachJoint() const { return attachJoint; }

	void Think() override;
	void Hide() override;
	void Show() override;
	void PlayIdleAnim(int blendTime);

	// What reaches the attachment reaches its body, at its joint.
	void GetImpactInfo(kaEntity *ent, int id, const kaVec3 &point, impactInfo_s *info) override;
	void ApplyImpulse(kaEntity *ent, int id, const kaVec3 &point, const kaVec3 &impulse) override;
	void AddForce(kaEntity *ent, int id, const kaVec3 &point, const kaVec3 &force) override;
	void Damage(kaEntity *inflictor, kaEntity *attacker, const kaVec3 &dir, const char *damageDefName,
		float damageScale, int location) override;
	void AddDamageEffect(const trace_t &collision, const kaVec3 &velocity, const char *damageDefName) override;

	void SetCombatModel();
	kaClipModel *GetCombatModel() const { return combatModel; }
	virtual void LinkCombat();
	virtual void UnlinkCombat();

protected:
	kaEntity *body;
	kaClipModel *combatModel;
	int idleAnimNum;
	jointHandle_t attachJoint;

private:
	// The body's clip-model id of the attachment's joint.
	int BodyClipId() const { return -1 - attachJoint; }
};

class kaAFEntity_Gibbable : public kaAFEntity_Base {
public:
	KA_GAME_CLASS(kaAFEntity_Gibbable);

	kaAFEntity_Gibbable();
	~kaAFEntity_Gibbable() override;

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	void Present() override;
	bool Collide(const trace_t &collision, const kaVec3 &velocity) override;
	void Damage(kaEntity *inflictor, kaEntity *attacker, const kaVec3 &dir, const char *damageDefName,
		float damageScale, int location) override;
	virtual void SpawnGibs(const kaVec3 &dir, const char *damageDefName);
	virtual void Gib(const kaVec3 &dir, const char *damageDefName);
	// A figure the grabber threw collides with solids, monster clips and bodies.
	void SetThrown(bool isThrown);
	bool IsGibbed() const { return gibbed; }

protected:
	kaRenderModel *skeletonModel;
	int skeletonModelDefHandle;
	bool gibbed;
	bool thrown;

	void InitSkeletonModel();
	// A map ragdoll's spawn: the combat model, the figure as the physics,
	// resting, and dropping at once unless "nodrop" is set; it takes damage.
	void SettleRagdoll();
	void Event_Gib(const char *damageDefName);
};

class kaAFEntity_Generic : public kaAFEntity_Gibbable {
public:
	KA_GAME_CLASS(kaAFEntity_Generic);

	kaAFEntity_Generic();

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	void Think() override;
	void KeepPhysicsRunning(bool keep) { alwaysRunPhysics = keep; }

protected:
	bool alwaysRunPhysics;

	void Event_Activate(kaEntity *activator);
};

class kaAFEntity_WithAttachedHead : public kaAFEntity_Gibbable {
public:
	KA_GAME_CLASS(kaAFEntity_WithAttachedHead);

	kaAFEntity_WithAttachedHead();
	~kaAFEntity_WithAttachedHead() override;

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	void Think() override;
	void Hide() override;
	void Show() override;
	void ProjectOverlay(const kaVec3 &origin, const kaVec3 &dir, float size, const char *material) override;
	void LinkCombat() override;
	void UnlinkCombat() override;
	void Gib(const kaVec3 &dir, const char *damageDefName) override;
	kaAFAttachment *GetHead() const { return head.GetEntity(); }

protected:
	kaEntityPtr<kaAFAttachment> head;

	void SetupHead();
	void Event_Gib(const char *damageDefName);
	void Event_Activate(kaEntity *activator);
};

// An entity whose articulated figure is built in code, each body drawn with
// a render model of its own.
class kaMultiModelAF : public kaEntity {
public:
	KA_GAME_CLASS(kaMultiModelAF);

	kaMultiModelAF();
	~kaMultiModelAF() override;

	void Spawn();
	void Think() override;
	void Present() override;

	kaPhysics_AF *GetFigurePhysics() { return &figurePhysics; }
	// The model drawn for the body (the model manager's; null draws nothing).
	void SetModelForId(int id, const kaStr &modelName);
	kaRenderModel *GetModelForId(int id) const { return id < bodyModels.Num() ? bodyModels[id] : nullptr; }
	int GetModelDefForId(int id) const { return id < bodyModelDefs.Num() ? bodyModelDefs[id] : -1; }

protected:
	kaPhysics_AF figurePhysics;
	kaList<kaRenderModel *> bodyModels;
	kaList<int> bodyModelDefs;
};

// A chain of identical links hanging from its spawn origin down the world's
// z axis: held to the world at its top, or loose to drop ("drop").
class kaChain : public kaMultiModelAF {
public:
	KA_GAME_CLASS(kaChain);

	void Spawn();
	// Its figure is built from the keys again on a restore, then takes the
	// saved state of its bodies and joints: a restored chain hangs and
	// swings as it did.
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

protected:
	// The figure of the keys, hanging from the origin.
	void Build(const kaVec3 &origin);
	kaVec3 chainOrigin;

	void BuildChain(const kaStr &name, const kaVec3 &origin, float linkLength, float linkWidth, float density,
		int numLinks, bool bindToWorld = true);
};

class kaDeclParticle;

// What every drivable figure shares: the driver, the joints the driver's
// eyes and the steering wheel follow, the wheels' radius, the steering that
// follows the driver's side input at a limited speed, and the wheels' dust.
class kaAFEntity_Vehicle : public kaAFEntity_Base {
public:
	KA_GAME_CLASS(kaAFEntity_Vehicle);

	kaAFEntity_Vehicle();

	void Spawn();
	// The driver and the steering are saved; a restored vehicle reads its
	// keys and finds its parts in the restored figure again, and its
	// driver drives on.
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);
	// A player enters an empty vehicle; the driver leaves it; anyone else is ignored.
	void Use(kaEntity *player);
	kaEntity *GetDriver() const { return driver; }
	// Moves the steering toward the driver's side input; only while driven.
	float GetSteerAngle();
	float CurrentSteerAngle() const { return steerAngle; }

	// The motor velocity and force a forward input of -128 ... 127 asks for.
	static float DriveVelocity(int forwardmove);
	static float DriveForce(int forwardmove);
	// Moves the steering at most steerSpeed toward what the side input asks
	// for; the steering angle of this think.
	float StepSteering(int rightmove);

protected:
	kaEntity *driver;  // a player; its input drives
	jointHandle_t eyesJoint;
	jointHandle_t steeringWheelJoint;
	float wheelRadius;
	float steerAngle;
	float steerSpeed;
	const kaDeclParticle *dustSmoke;

	void ReadVehicleKeys();
	// The driver's input of this think, or none without a driver (steering
	// kept); false without a driver.
	bool DriverInput(float &velocity, float &force, float &steering);
	// The frame's seconds over the wheels' radius: a speed times it is the
	// angle a wheel rolls this think.
	float RollScale() const;
	// The steering wheel turned by the angle about its own third axis.
	void TurnSteeringWheel(float steering);
	// The rolling wheel joint turned about the wheel body's second axis in
	// the chassis' frame.
	void RollWheelJoint(jointHandle_t joint, const kaAFBody *wheel, float angle);
	// Dust at up to two contacts of each wheel body, every 8th frame.
	void ThrowDust(kaAFBody *const *wheels, int numWheels);
	// The animation, and the visuals when they are due.
	void FinishThink();
};

// One chassis body on four suspensions; the wheels are drawn, not simulated.
class kaAFEntity_VehicleSimple : public kaAFEntity_Vehicle {
public:
	KA_GAME_CLASS(kaAFEntity_VehicleSimple);

	kaAFEntity_VehicleSimple();
	~kaAFEntity_VehicleSimple() override;

	void Spawn();
	// The suspensions are added again as the figure is restored, their
	// state then read with the figure's; the wheels' roll is saved.
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);
	void Think() override;

protected:
	void AddSuspensions();
	void AddCodeConstraints() override;

	kaClipModel *wheelModel;
	kaAFConstraint_Suspension *suspension[4];
	jointHandle_t wheelJoints[4];
	float wheelAngles[4];
};

// Four wheel bodies: the rear ones driven, the front ones steered by hinges.
class kaAFEntity_VehicleFourWheels : public kaAFEntity_Vehicle {
public:
	KA_GAME_CLASS(kaAFEntity_VehicleFourWheels);

	kaAFEntity_VehicleFourWheels();

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);
	void Think() override;

	// How far the wheel has rolled, in radians.
	float GetWheelAngle(int wheel) const { return wheelAngles[wheel]; }

protected:
	void FindParts();

	kaAFBody *wheels[4];
	kaAFConstraint_Hinge *steering[2];
	jointHandle_t wheelJoints[4];
	float wheelAngles[4];
};

// Six driven wheel bodies; the front pair and the rear pair steer opposite
// ways. The drive is kept in fields for the self-driving kind to set.
class kaAFEntity_VehicleSixWheels : public kaAFEntity_Vehicle {
public:
	KA_GAME_CLASS(kaAFEntity_VehicleSixWheels);

	kaAFEntity_VehicleSixWheels();

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);
	void Think() override;

	// How far the wheel has rolled, in radians.
	float GetWheelAngle(int wheel) const { return wheelAngles[wheel]; }
	float GetMotorForce() const { return motorForce; }
	float GetMotorVelocity() const { return motorVelocity; }
	float GetWheelSteerAngle() const { return wheelSteerAngle; }

protected:
	void FindParts();

	float motorForce;
	float motorVelocity;
	float wheelSteerAngle;
	kaAFBody *wheels[6];
	kaAFConstraint_Hinge *steering[4];
	jointHandle_t wheelJoints[6];
	float wheelAngles[6];
};

// A six-wheeled vehicle that drives itself along a chain of waypoints,
// starting a waypoint's "call" script when it gets there.
class kaAFEntity_VehicleAutomated : public kaAFEntity_VehicleSixWheels {
public:
	KA_GAME_CLASS(kaAFEntity_VehicleAutomated);

	kaAFEntity_VehicleAutomated();

	void Spawn();
	// The route, the drive values and the steering are saved: a restored
	// vehicle drives on where it was.
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);
	void PostSpawn();
	void Think() override;

	kaEntity *GetWaypoint() const { return waypoint.GetEntity(); }
	float GetCurrentSteering() const { return currentSteering; }
	// The steering toward a target yaw from the vehicle's own (degrees in
	// [0, 360)): positive to the right, within 35 degrees either way.
	static float IdealSteering(float ownYaw, float targetYaw);

	// A waypoint nearer than this is reached.
	static constexpr float WAYPOINT_REACHED = 80.0f;

protected:
	kaEntityPtr<kaEntity> waypoint;  // a removed waypoint reads as none
	float steeringSpeed;
	float currentSteering;
	float idealSteering;
	float originHeight;

	void Event_SetVelocity(float velocity);
	void Event_SetTorque(float torque);
	void Event_SetSteeringSpeed(float speed);
	void Event_SetWayPoint(kaEntity *ent);
};

// A figure pushed about by a jittering steam force on one of its bodies,
// with a steam model that follows that body.
class kaAFEntity_SteamPipe : public kaAFEntity_Base {
public:
	KA_GAME_CLASS(kaAFEntity_SteamPipe);

	kaAFEntity_SteamPipe();
	~kaAFEntity_SteamPipe() override;

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	void Think() override;

	int GetSteamModelDefHandle() const { return steamModelDefHandle; }
	const renderEntity_s &GetSteamRenderEntity() const { return steamRenderEntity; }

protected:
	int steamBody;
	float steamForce;
	float steamUpForce;
	kaForce_Constant force;
	renderEntity_s steamRenderEntity;
	int steamModelDefHandle;

	// The steam's keys, body, force and model, and the thinking: the spawn's
	// and the restore's alike.
	void InitSteam();
	void InitSteamRenderEntity();
};

// A claw whose four fingers are the figure's hinges "claw1" to "claw4".
class kaAFEntity_ClawFourFingers : public kaAFEntity_Base {
public:
	KA_GAME_CLASS(kaAFEntity_ClawFourFingers);

	kaAFEntity_ClawFourFingers();

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	kaAFConstraint_Hinge *GetFinger(int i) const { return fingers[i]; }

protected:
	kaAFConstraint_Hinge *fingers[4];

	// The fingers' hinges by name; the game error when one is missing.
	void FindFingers();
	void Event_SetFingerAngle(float angle);
	void Event_StopFingers();
};
