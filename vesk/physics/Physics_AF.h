// Articulated-figure physics: rigid bodies held together by constraints and
// simulated as one physics object.
//
// Every constraint writes, each step, a few linear equations (rows) on the
// spatial velocities of its two bodies. The constraints that join the bodies
// into trees (the primary constraints, one per body and its parent) are
// solved exactly in time linear in the number of bodies by a block
// factorisation along each tree; every other row (loop-closing joints,
// limits, friction, contacts) goes through the symmetric LCP solver, which
// sees the trees through their responses to unit row forces.
//
// Spatial vectors are [linear x, y, z | angular x, y, z] in world space, for
// velocities and forces alike. A body's axis holds its axes as rows: v * axis
// takes a body-space vector to world space, axis.Transpose() * v (or
// ProjectVector) a world vector to body space.
#pragma once

#include "kalib/Str.h"
#include "kalib/Timer.h"
#include "kalib/containers/List.h"
#include "kalib/math/Lcp.h"
#include "kalib/math/MatX.h"
#include "kalib/math/Rotation.h"
#include "vesk/physics/Clip.h"
#include "vesk/physics/Physics_Base.h"

class kaAFBody;
class kaAFTree;
class kaPhysics_AF;

// The kind numbers of the constraints; 7 and 8 are given to no kind and all
// the friction kinds share 12.
enum constraintType_t {
	CONSTRAINT_INVALID = 0,
	CONSTRAINT_FIXED = 1,
	CONSTRAINT_BALLANDSOCKETJOINT = 2,
	CONSTRAINT_UNIVERSALJOINT = 3,
	CONSTRAINT_HINGE = 4,
	CONSTRAINT_HINGESTEERING = 5,
	CONSTRAINT_SLIDER = 6,
	CONSTRAINT_CYLINDRICALJOINT = 7,
	CONSTRAINT_LINE = 8,
	CONSTRAINT_PLANE = 9,
	CONSTRAINT_SPRING = 10,
	CONSTRAINT_CONTACT = 11,
	CONSTRAINT_FRICTION = 12,
	CONSTRAINT_CONELIMIT = 13,
	CONSTRAINT_PYRAMIDLIMIT = 14,
	CONSTRAINT_SUSPENSION = 15,
};

// Shared by the joint kinds: the fraction of a positional error corrected per
// step, that of a limit, the largest correction velocity, and the softening
// of an auxiliary row (the default and that of a limit row).
const float ERROR_REDUCTION = 0.5f;
const float LIMIT_ERROR_REDUCTION = 0.3f;
const float ERROR_REDUCTION_MAX = 256.0f;
const float LCP_EPSILON = 1e-7f;
const float LIMIT_LCP_EPSILON = 1e-4f;

// The skew-symmetric matrix of v: S(v) w = v x w.
kaMat3 AF_SkewSymmetric(const kaVec3 &v);

//===============================================================
// Constraints
//===============================================================

class kaAFConstraint {
public:
	kaAFConstraint();
	virtual ~kaAFConstraint();
	kaAFConstraint(const kaAFConstraint &) = delete;
	kaAFConstraint &operator=(const kaAFConstraint &) = delete;

	constraintType_t GetType() const { return type; }
	const kaStr &GetName() const { return name; }
	kaAFBody *GetBody1() const { return body1; }
	kaAFBody *GetBody2() const { return body2; }
	void SetPhysics(kaPhysics_AF *p) { physics = p; }
	const kaVecX &GetMultiplier() const { return lm; }
	bool IsPrimary() const { return fl.isPrimary; }
	bool AllowsPrimary() const { return fl.allowPrimary; }
	bool IsFrameConstraint() const { return fl.frameConstraint; }
	bool NoCollision() const { return fl.noCollision; }
	int GetNumRows() const { return J1.GetNumRows(); }

	// A changed body makes the figure rebuild its trees before the next step.
	virtual void SetBody1(kaAFBody *body);
	virtual void SetBody2(kaAFBody *body);
	virtual void DebugDraw();
	// The spatial force the last solve applied to the body; zero for a body
	// the constraint does not hold.
	virtual void GetForce(kaAFBody *body, kaVec6 &force);
	// Moves the data kept in world space when the whole figure moves.
	virtual void Translate(const kaVec3 &translation);
	virtual void Rotate(const kaRotation &rotation);
	virtual void GetCenter(kaVec3 &center);
	virtual void Save(kaSaveGame *saveFile) const;
	// A record of another kind is the restore error.
	virtual void Restore(kaRestoreGame *saveFile);

protected:
	friend class kaPhysics_AF;
	friend class kaAFTree;

	// Writes the rows of this step; invTimeStep is 1 / step in seconds.
	virtual void Evaluate(float invTimeStep);
	virtual void ApplyFriction(float invTimeStep);
	// Sizes the rows (all zero); the bounds, epsilons and box indexes always
	// have room for six.
	void InitSize(int size);

	constraintType_t type;
	kaStr name;
	kaAFBody *body1;
	kaAFBody *body2;  // null: the world
	kaPhysics_AF *physics;

	kaMatX J1, J2;  // rows x 6: coefficients of the bodies' spatial velocities
	kaVecX c1, c2;  // right-hand sides
	kaVecX lo, hi, e;  // bounds and softening of auxiliary rows
	kaAFConstraint *boxConstraint;
	int boxIndex[6];

	// the tree solver's workspace
	kaMatX invI;
	kaMatX J;
	kaVecX s;
	kaVecX lm;  // multipliers of the last solve
	int firstIndex;  // first row in the auxiliary system

	struct constraintFlags_s {
		bool allowPrimary : 1;
		bool frameConstraint : 1;
		bool noCollision : 1;
		bool isPrimary : 1;
		bool zeroSolution : 1;
	} fl;
};

// Welds body1 to body2 (or to the world, or to the master's proxy body while
// the figure is bound) in the relative pose they had when it was set up.
class kaAFConstraint_Fixed : public kaAFConstraint {
public:
	kaAFConstraint_Fixed(const kaStr &name, kaAFBody *body1, kaAFBody *body2);

	void SetBody1(kaAFBody *body) override;
	void SetBody2(kaAFBody *body) override;
	void DebugDraw() override;
	void Translate(const kaVec3 &translation) override;
	void Rotate(const kaRotation &rotation) override;
	void GetCenter(kaVec3 &center) override;
	void Save(kaSaveGame *saveFile) const override;
	void Restore(kaRestoreGame *saveFile) override;

protected:
	void Evaluate(float invTimeStep) override;
	void ApplyFriction(float invTimeStep) override;

private:
	void InitOffset();

	kaVec3 offset;  // body1's origin in body2's space (world space without body2)
	kaMat3 relativeAxis;  // body1's axis relative to body2's (world axis without body2)
};

//===============================================================
// Bodies
//===============================================================

struct AFBodyState_t {
	kaVec3 worldOrigin;
	kaMat3 worldAxis;
	kaVec6 spatialVelocity;
	kaVec6 externalForce;  // force, then torque about the origin
};

class kaAFBody {
public:
	kaAFBody();
	// The clip model must be a trace model; the body starts at its pose.
	kaAFBody(const kaStr &name, kaClipModel *clipModel, float density);
	~kaAFBody();
	kaAFBody(const kaAFBody &) = delete;
	kaAFBody &operator=(const kaAFBody &) = delete;

	void Init();
	const kaStr &GetName() const { return name; }
	const kaVec3 &GetWorldOrigin() const { return current->worldOrigin; }
	const kaMat3 &GetWorldAxis() const { return current->worldAxis; }
	const kaVec3 &GetLinearVelocity() const { return current->spatialVelocity.SubVec3(0); }
	const kaVec3 &GetAngularVelocity() const { return current->spatialVelocity.SubVec3(1); }
	kaVec3 GetPointVelocity(const kaVec3 &point) const;
	const kaVec6 &GetExternalForce() const { return current->externalForce; }
	kaAFBody *GetParent() const { return parent; }
	const kaList<kaAFBody *> &GetChildren() const { return children; }
	kaClipModel *GetClipModel() const { return clipModel; }
	kaAFConstraint *GetPrimaryConstraint() const { return primaryConstraint; }
	kaAFTree *GetTree() const { return tree; }
	const kaVecX &GetTotalForce() const { return totalForce; }
	const kaVecX &GetAuxForce() const { return auxForce; }
	const kaMatX &GetInverseWorldSpatialInertia() const { return inverseWorldSpatialInertia; }
	int GetNumResponses() const { return numResponses; }

	// Deletes the present model unless it is the new one.
	void SetClipModel(kaClipModel *clipModel);
	// Mass properties from the clip model at that density; a mass that is not
	// positive and finite, or an inertia that cannot be inverted, is replaced
	// by mass 1 and the identity with a warning.
	void SetDensity(float density, const kaMat3 &inertiaScale = mat3_identity);
	float GetMass() const { return mass; }
	float GetInverseMass() const { return inverseMass; }
	const kaVec3 &GetCenterOfMass() const { return centerOfMass; }
	const kaMat3 &GetInertiaTensor() const { return inertiaTensor; }
	const kaMat3 &GetInverseInertiaTensor() const { return inverseInertiaTensor; }
	kaMat3 GetInverseWorldInertia() const;

	// Frictions 0..1 (contact friction only >= 0) and bounce 0..1; out of
	// range they warn and change nothing.
	void SetFriction(float linear, float angular, float contact);
	float GetLinearFriction() const { return linearFriction; }
	float GetAngularFriction() const { return angularFriction; }
	float GetContactFriction() const { return contactFriction; }
	void SetBouncyness(float bounce);
	float GetBouncyness() const { return bouncyness; }
	void SetClipMask(int mask);
	int GetClipMask() const { return clipMask; }
	void SetSelfCollision(bool enable) { fl.selfCollision = enable; }
	bool GetSelfCollision() const { return fl.selfCollision; }
	// Directions are given in world space and kept in body space, so that
	// they turn with the body.
	void SetFrictionDirection(const kaVec3 &dir);
	bool GetFrictionDirection(kaVec3 &dir) const;
	void SetContactMotorDirection(const kaVec3 &dir);
	bool GetContactMotorDirection(kaVec3 &dir) const;
	void SetContactMotorVelocity(float vel) { contactMotorVelocity = vel; }
	float GetContactMotorVelocity() const { return contactMotorVelocity; }
	void SetContactMotorForce(float force) { contactMotorForce = force; }
	float GetContactMotorForce() const { return contactMotorForce; }

	// A force at a world point into the current external force.
	void AddForce(const kaVec3 &point, const kaVec3 &force);
	// r = inverseWorldSpatialInertia * v in its block form; false (r untouched)
	// when the inertia does not have that form.
	bool InverseWorldSpatialInertiaMultiply(float *r, const float *v) const;

	void Save(kaSaveGame *saveFile) const;
	void Restore(kaRestoreGame *saveFile);

private:
	friend class kaPhysics_AF;
	friend class kaAFTree;

	kaStr name;
	kaAFBody *parent;
	kaList<kaAFBody *> children;
	kaClipModel *clipModel;
	kaAFConstraint *primaryConstraint;
	kaList<kaAFConstraint *> constraints;
	kaAFTree *tree;
	float linearFriction;
	float angularFriction;
	float contactFriction;
	float bouncyness;
	int clipMask;
	kaVec3 frictionDirection;
	kaVec3 contactMotorDirection;
	float contactMotorVelocity;
	float contactMotorForce;

	float mass;
	float inverseMass;
	kaVec3 centerOfMass;
	kaMat3 inertiaTensor;
	kaMat3 inverseInertiaTensor;

	AFBodyState_t state[2];
	AFBodyState_t *current;
	AFBodyState_t *next;
	AFBodyState_t saved;
	kaVec3 restOrigin;
	kaMat3 restAxis;

	kaMatX inverseWorldSpatialInertia;
	kaMatX I, invI;
	kaMatX J;
	kaVecX s;
	kaVecX totalForce;
	kaVecX auxForce;
	kaVecX acceleration;
	float *response;  // slots of 8 floats, 16-byte aligned, lent by the figure for one step
	int *responseIndex;
	int numResponses;
	int maxAuxiliaryIndex;
	int maxSubTreeAuxiliaryIndex;

	struct bodyFlags_s {
		bool clipMaskSet : 1;
		bool selfCollision : 1;
		bool spatialInertiaSparse : 1;
		bool useFrictionDirection : 1;
		bool useContactMotorDirection : 1;
		bool zeroSolution : 1;
	} fl;
};

//===============================================================
// Trees of primary constraints
//===============================================================

class kaAFTree {
public:
	// The root first, every body after its parent; the game error when no
	// body lacks a parent.
	void SortBodies();
	void SetMaxSubTreeAuxiliaryIndex();
	// False when a block could not be inverted (each failure warns).
	bool Factor() const;
	void Solve(int auxiliaryIndex = 0) const;
	void Response(const kaAFConstraint *constraint, int row, int auxiliaryIndex) const;
	void CalculateForces(float timeStep) const;
	void DebugDraw(const kaVec4 &color) const;

	const kaList<kaAFBody *> &GetSortedBodies() const { return sortedBodies; }

private:
	friend class kaPhysics_AF;

	void SortBodies_r(kaList<kaAFBody *> &sortedList, kaAFBody *body);

	kaList<kaAFBody *> sortedBodies;
};

//===============================================================
// The physics object
//===============================================================

struct AFPState_s {
	int atRest;  // game time of coming to rest; -1 while active
	float noMoveTime;
	float activateTime;
	float lastTimeStep;
	kaVec6 pushVelocity;
};

struct AFCollision_s {
	trace_t trace;
	kaAFBody *body;
};

class kaPhysics_AF : public kaPhysics_Base {
public:
	KA_GAME_CLASS(kaPhysics_AF);

	kaPhysics_AF();
	~kaPhysics_AF() override;
	kaPhysics_AF(const kaPhysics_AF &) = delete;
	kaPhysics_AF &operator=(const kaPhysics_AF &) = delete;

	// The figure owns what is added; errors for a body without clip model,
	// twice added or of a name already used, and for constraints likewise or
	// with bodies that are not the figure's.
	int AddBody(kaAFBody *body);
	void AddConstraint(kaAFConstraint *constraint);
	// For this step only.
	void AddFrameConstraint(kaAFConstraint *constraint);
	// Swaps the body into place id; the clip model ids stay.
	void ForceBodyId(kaAFBody *body, int newId);
	int GetBodyId(kaAFBody *body) const;
	int GetBodyId(const char *bodyName) const;
	int GetConstraintId(kaAFConstraint *constraint) const;
	int GetConstraintId(const char *constraintName) const;
	int GetNumBodies() const { return bodies.Num(); }
	int GetNumConstraints() const { return constraints.Num(); }
	kaAFBody *GetBody(const char *bodyName) const;
	kaAFBody *GetBody(int id) const;
	kaAFBody *GetMasterBody() const { return masterBody; }
	kaAFConstraint *GetConstraint(const char *constraintName) const;
	kaAFConstraint *GetConstraint(int id) const;
	// Deletes the body with every constraint that holds it.
	void DeleteBody(const char *bodyName);
	void DeleteBody(int id);
	void DeleteConstraint(const char *constraintName);
	void DeleteConstraint(int id);
	int GetBodyContactConstraints(int id, kaAFConstraint *contacts[], int maxContacts) const;
	void UpdateClipModels();
	// Both bodies under one root.
	bool IsClosedLoop(const kaAFBody *body1, const kaAFBody *body2) const;

	void SetDefaultFriction(float linear, float angular, float contact);
	void SetSuspendSpeed(const kaVec2 &velocity, const kaVec2 &acceleration);
	void SetSuspendTime(float minTime, float maxTime);
	void SetSuspendTolerance(float noMoveTime, float translationTolerance, float rotationTolerance);
	void SetTimeScaleRamp(float start, float end);
	void SetJointFrictionDent(float dent, float start, float end);
	void SetContactFrictionDent(float dent, float start, float end);
	void EnableImpact() { noImpact = false; }
	void DisableImpact() { noImpact = true; }
	void SetSelfCollision(bool enable) { selfCollision = enable; }
	void SetChanged() { changedAF = true; }
	void SetTimeScale(float ts) { timeScale = ts; }
	void SetComeToRest(bool enable) { comeToRest = enable; }
	float GetJointFrictionScale() const;
	float GetContactFrictionScale() const;
	float GetTotalMass() const { return totalMass; }
	float GetLastTimeStep() const { return current.lastTimeStep; }
	const kaList<kaAFTree *> &GetTrees() const { return trees; }
	const kaList<kaAFConstraint *> &GetPrimaryConstraints() const { return primaryConstraints; }
	const kaList<kaAFConstraint *> &GetAuxiliaryConstraints() const { return auxiliaryConstraints; }
	// How many times the LCP solver ran (for the solver's own checks).
	int GetNumLCPSolves() const { return numLCPSolves; }

	// One step: true when the figure was simulated.
	bool Evaluate(int timeStepMSec, int endTimeMSec) override;
	bool EvaluateContacts() override;
	void Activate() override;
	void PutToRest() override;
	bool IsAtRest() const override;
	int GetRestStartTime() const override;
	int GetNumClipModels() const override;
	kaClipModel *GetClipModel(int id = 0) const override;
	void SetMass(float mass, int id = -1) override;
	float GetMass(int id = -1) const override;
	const kaBounds &GetAbsBounds(int id = -1) const override;
	const kaVec3 &GetOrigin(int id = 0) const override;
	const kaMat3 &GetAxis(int id = 0) const override;
	// A body's velocity; the figure wakes.
	void SetLinearVelocity(const kaVec3 &newLinearVelocity, int id = 0) override;
	void SetAngularVelocity(const kaVec3 &newAngularVelocity, int id = 0) override;
	const kaVec3 &GetLinearVelocity(int id = 0) const override;
	const kaVec3 &GetAngularVelocity(int id = 0) const override;

	// The parts of a step, in the order Evaluate runs them.
	void BuildTrees();
	void EvaluateBodies(float timeStep);
	void EvaluateConstraints(float timeStep);
	void ApplyFriction(float timeStep, float endTimeMSec);
	void AddFrameConstraints();
	void RemoveFrameConstraints();
	// False when a tree could not be factored.
	bool PrimaryFactor();
	void PrimaryForces(float timeStep);
	void AuxiliaryForces(float timeStep);
	void Evolve(float timeStep);
	void ClearExternalForce();
	void SwapStates();
	void AddGravity();
	void AddPushVelocity(const kaVec6 &pushVelocity);
	void Rest();
	// The most auxiliary rows one step solves, and the most rows times bodies.
	static const int MAX_AUXILIARY_ROWS = 511;
	static const int MAX_AUXILIARY_RESPONSES = 32768;

private:
	void SetupContactConstraints();
	void VerifyContactConstraints();
	void CheckForCollisions(float timeStep);
	bool ApplyCollisions(float timeStep);
	bool TestIfAtRest(float timeStep);
	void DebugDraw();
	// A step that cannot go on: the figure rests where it was.
	void Abandon(const char *why);
	bool NextStateIsFinite() const;
	const char *OwnerName() const;
	const char *OwnerClass() const;
	static float FrictionDentScale(float t, float dent, float start, float end);
	// The timing printout starts over with the next step.
	static void ResetTimingReset();

	kaList<kaAFTree *> trees;
	kaList<kaAFBody *> bodies;
	kaList<kaAFConstraint *> constraints;
	kaList<kaAFConstraint *> primaryConstraints;
	kaList<kaAFConstraint *> auxiliaryConstraints;
	kaList<kaAFConstraint *> frameConstraints;
	kaList<kaAFConstraint *> contactConstraints;
	kaList<int> contactBodies;
	kaList<AFCollision_s> collisions;
	bool changedAF;

	float linearFriction;
	float angularFriction;
	float contactFriction;
	float bouncyness;
	float totalMass;
	float forceTotalMass;

	kaVec2 suspendVelocity;
	kaVec2 suspendAcceleration;
	float noMoveTime;
	float noMoveTranslation;
	float noMoveRotation;
	float minMoveTime;
	float maxMoveTime;
	float impulseThreshold;

	float timeScale;
	float timeScaleRampStart;
	float timeScaleRampEnd;

	float jointFrictionScale;
	float jointFrictionDent;
	float jointFrictionDentStart;
	float jointFrictionDentEnd;
	float jointFrictionDentScale;

	float contactFrictionScale;
	float contactFrictionDent;
	float contactFrictionDentStart;
	float contactFrictionDentEnd;
	float contactFrictionDentScale;

	bool enableCollision;
	bool selfCollision;
	bool comeToRest;
	bool linearTime;
	bool noImpact;
	bool worldConstraintsLocked;
	bool forcePushable;

	AFPState_s current;
	AFPState_s saved;

	kaAFBody *masterBody;
	kaLCP *lcp;
	int numLCPSolves;

	// the auxiliary system's storage, kept between steps so that a warm
	// figure allocates nothing
	kaVecX responseStore;
	kaList<int> responseIndexStore;
	kaVecX jmkStore;
	kaVecX rhsStore, loStore, hiStore, lmStore;
	kaList<int> boxIndexStore;
};
