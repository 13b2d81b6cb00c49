// Rigid-body physics: one body with one trace-model clip model that tumbles,
// bounces, slides and comes to rest. Each evaluation takes one explicit Euler
// step of the body's position, orientation and momenta, sweeps the clip model
// from the old pose to the new one, answers a hit with an impulse, then
// gathers contacts and either puts the body to rest or rubs it along them. A
// resting body turns its owner's physics think off until something wakes it.
#pragma once

#include "kalib/math/Ode.h"
#include "vesk/physics/Physics_Base.h"

// What the integrator steps: 18 floats in this order.
struct rigidBodyOdeState_s {
	kaVec3 position;  // the body's origin in the world
	kaMat3 orientation;
	kaVec3 linearMomentum;
	kaVec3 angularMomentum;
};

struct rigidBodyPState_s {
	int atRest;  // game time the body came to rest; -1 while it moves
	float lastTimeStep;  // seconds
	kaVec3 localOrigin;  // relative to the master while bound
	kaMat3 localAxis;
	kaVec6 pushVelocity;  // linear then angular, from pushers since the last evaluation
	kaVec3 externalForce;
	kaVec3 externalTorque;
	rigidBodyOdeState_s motion;
};

class kaPhysics_RigidBody : public kaPhysics_Base {
public:
	KA_GAME_CLASS(kaPhysics_RigidBody);

	kaPhysics_RigidBody();
	~kaPhysics_RigidBody() override;

	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	// Each value is taken only when all three lie in [0, 1].
	void SetFriction(const float linear, const float angular, const float contact);
	void SetBouncyness(const float b);
	// The next evaluation drops the body to the floor and rests it there.
	void DropToFloor();
	// No contacts are gathered: the body never rests by itself.
	void NoContact();
	void EnableImpact();
	void DisableImpact();

	// Needs an owner, a trace model and a positive density: otherwise a
	// warning and nothing changes. Mass, centre of mass and inertia come from
	// the model; both momenta become zero.
	void SetClipModel(kaClipModel *model, float density, int id = 0, bool freeOld = true) override;
	kaClipModel *GetClipModel(int id = 0) const override;
	int GetNumClipModels() const override;
	// A mass of 0 or less warns and changes nothing.
	void SetMass(float mass, int id = -1) override;
	float GetMass(int id = -1) const override;
	void SetContents(int contents, int id = -1) override;
	int GetContents(int id = -1) const override;
	const kaBounds &GetBounds(int id = -1) const override;
	const kaBounds &GetAbsBounds(int id = -1) const override;

	bool Evaluate(int timeStepMSec, int endTimeMSec) override;
	int GetTime() const override;
	void GetImpactInfo(const int id, const kaVec3 &point, impactInfo_s *info) const override;
	void ApplyImpulse(const int id, const kaVec3 &point, const kaVec3 &impulse) override;
	void AddForce(const int id, const kaVec3 &point, const kaVec3 &force) override;
	void Activate() override;
	void PutToRest() override;
	bool IsAtRest() const override;
	int GetRestStartTime() const override;
	bool IsPushable() const override;
	void SaveState() override;
	void RestoreState() override;

	void SetOrigin(const kaVec3 &newOrigin, int id = -1) override;
	void SetAxis(const kaMat3 &newAxis, int id = -1) override;
	void Translate(const kaVec3 &translation, int id = -1) override;
	void Rotate(const kaRotation &rotation, int id = -1) override;
	const kaVec3 &GetOrigin(int id = 0) const override;
	const kaMat3 &GetAxis(int id = 0) const override;
	void SetLinearVelocity(const kaVec3 &newLinearVelocity, int id = 0) override;
	void SetAngularVelocity(const kaVec3 &newAngularVelocity, int id = 0) override;
	// Both answer in one vector shared by every rigid body: copy it before
	// the next call.
	const kaVec3 &GetLinearVelocity(int id = 0) const override;
	const kaVec3 &GetAngularVelocity(int id = 0) const override;

	void ClipTranslation(trace_t &results, const kaVec3 &translation, const kaClipModel *model) const override;
	void ClipRotation(trace_t &results, const kaRotation &rotation, const kaClipModel *model) const override;
	int ClipContents(const kaClipModel *model) const override;
	void DisableClip() override;
	void EnableClip() override;
	void UnlinkClip() override;
	void LinkClip() override;

	bool EvaluateContacts() override;

	void SetMaster(kaEntity *master, const bool orientated = true) override;
	void SetPushed(int deltaTime) override;
	const kaVec3 &GetPushedLinearVelocity(const int id = 0) const override;
	const kaVec3 &GetPushedAngularVelocity(const int id = 0) const override;

	void WriteToSnapshot(kaBitMsgDelta &msg) const override;
	void ReadFromSnapshot(const kaBitMsgDelta &msg) override;

	const rigidBodyPState_s &GetState() const { return current; }
	const kaVec3 &GetCenterOfMass() const { return centerOfMass; }
	const kaMat3 &GetInertiaTensor() const { return inertiaTensor; }
	const kaMat3 &GetInverseInertiaTensor() const { return inverseInertiaTensor; }
	float GetInverseMass() const { return inverseMass; }

private:
	rigidBodyPState_s current;
	rigidBodyPState_s saved;
	float linearFriction;
	float angularFriction;
	float contactFriction;
	float bouncyness;
	kaClipModel *clipModel;
	float mass;
	float inverseMass;
	kaVec3 centerOfMass;
	kaMat3 inertiaTensor;
	kaMat3 inverseInertiaTensor;
	kaODE *integrator;
	bool dropToFloor;
	bool testSolid;
	bool noImpact;
	bool noContact;
	bool hasMaster;
	bool isOrientated;

	friend void RigidBodyDerivatives(const float t, const void *clientData, const float *state, float *derivatives);

	// The mass centre in the world and the world inverse inertia tensor of
	// the current pose.
	kaVec3 MassCenter() const;
	kaMat3 WorldInverseInertia() const;
	kaVec3 AngularVelocityOf(const kaMat3 &worldInverseInertia) const;
	void Integrate(const float deltaTime, rigidBodyPState_s &next);
	bool CheckForCollisions(const float deltaTime, rigidBodyPState_s &next, trace_t &collision);
	bool CollisionImpulse(const trace_t &collision, kaVec3 &impulse);
	void ContactFriction(float deltaTime);
	bool TestIfAtRest() const;
	void Rest();
	void DropToFloorAndRest();
	bool FollowMaster(float timeStep);
	void DebugDraw();
	void Link(int id);
	// The mass and inertia as given, with the inertia balanced and inverted.
	void SetMassProperties(float newMass, const kaVec3 &newCenterOfMass, const kaMat3 &newInertiaTensor);
	// The owner's name, class and the position, for messages.
	const char *OwnerName() const;
	const char *OwnerClass() const;
};
