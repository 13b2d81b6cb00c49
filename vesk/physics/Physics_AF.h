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
	// body2, else the figure's master body, else null.
	const kaAFBody *Master() const;
	// The friction value of a joint this step: af_forceFriction when it is
	// set, else the joint's friction times the figure's scale.
	float JointFriction(float jointFriction) const;
	// Impulse friction of a joint: the relative angular velocity damped by
	// the friction value over the inverse masses.
	void ApplyImpulseFriction(float f);
	// The friction of a joint this step: impulse friction when the console
	// asks for it, else the joint's companion row, made on first use.
	template <class Joint, class Friction>
	void ApplyJointFriction(Joint *joint, Friction *&fc, float f, float invTimeStep);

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

class kaAFConstraint_BallAndSocketJoint;
class kaAFConstraint_UniversalJoint;
class kaAFConstraint_Hinge;
class kaAFConstraint_ConeLimit;
class kaAFConstraint_PyramidLimit;
class kaAFConstraint_BallAndSocketJointFriction;
class kaAFConstraint_UniversalJointFriction;
class kaAFConstraint_HingeFriction;
class kaAFConstraint_HingeSteering;
class kaAFConstraint_ContactFriction;

// The joint friction companions: rows on the relative angular velocity with
// a torque bounded by the joint's friction times its last force. They take
// the joint's bodies and move with the joint, so they keep no state of
// their own to evaluate, translate or rotate.
template <class Joint>
class kaAFJointFriction : public kaAFConstraint {
public:
	void Setup(Joint *j) {
		joint = j;
		body1 = j->GetBody1();
		body2 = j->GetBody2();
	}
	void Translate(const kaVec3 &) override {}
	void Rotate(const kaRotation &) override {}

protected:
	kaAFJointFriction(const char *frictionName, int rows) : joint(nullptr) {
		type = CONSTRAINT_FRICTION;
		name = frictionName;
		InitSize(rows);
		fl.frameConstraint = true;
	}
	void Evaluate(float) override {}
	void ApplyFriction(float) override {}
	// Takes the figure and bounds the first rows by this step's friction
	// torque; false when there is none, and nothing is to be added.
	bool BoundRows(kaPhysics_AF *phys, int rows) {
		physics = phys;
		const float f = joint->GetFriction() * joint->GetMultiplier().Length();
		if (f == 0.0f) {
			return false;
		}
		for (int i = 0; i < rows; i++) {
			lo[i] = -f;
			hi[i] = f;
		}
		return true;
	}

	Joint *joint;
};

class kaAFConstraint_BallAndSocketJointFriction : public kaAFJointFriction<kaAFConstraint_BallAndSocketJoint> {
public:
	kaAFConstraint_BallAndSocketJointFriction() : kaAFJointFriction("ballAndSocketJointFriction", 3) {}
	bool Add(kaPhysics_AF *phys, float invTimeStep);
};

class kaAFConstraint_UniversalJointFriction : public kaAFJointFriction<kaAFConstraint_UniversalJoint> {
public:
	kaAFConstraint_UniversalJointFriction() : kaAFJointFriction("universalJointFriction", 2) {}
	bool Add(kaPhysics_AF *phys, float invTimeStep);
};

class kaAFConstraint_HingeFriction : public kaAFJointFriction<kaAFConstraint_Hinge> {
public:
	kaAFConstraint_HingeFriction() : kaAFJointFriction("hingeFriction", 1) {}
	bool Add(kaPhysics_AF *phys, float invTimeStep);
};

// Drives a hinge towards an angle, at most steerSpeed degrees per step
// (0: no limit).
class kaAFConstraint_HingeSteering : public kaAFConstraint {
public:
	kaAFConstraint_HingeSteering();
	void Setup(kaAFConstraint_Hinge *h);
	void SetSteerAngle(float degrees) { steerAngle = degrees; }
	void SetSteerSpeed(float speed) { steerSpeed = speed; }
	float GetSteerAngle() const { return steerAngle; }
	float GetSteerSpeed() const { return steerSpeed; }
	void SetEpsilon(float e) { epsilon = e; }
	bool Add(kaPhysics_AF *phys, float invTimeStep);
	void Translate(const kaVec3 &) override {}
	void Rotate(const kaRotation &) override {}
	void Save(kaSaveGame *saveFile) const override;
	void Restore(kaRestoreGame *saveFile) override;

protected:
	void Evaluate(float) override {}
	void ApplyFriction(float) override {}

private:
	kaAFConstraint_Hinge *hinge;
	float steerAngle;
	float steerSpeed;
	float epsilon;
};

// The limit a ball-and-socket or universal joint may carry: a cone, a
// pyramid or none. Setting one kind drops the other; the holder owns it.
class kaAFJointLimit {
public:
	kaAFJointLimit() = default;
	~kaAFJointLimit();
	kaAFJointLimit(const kaAFJointLimit &) = delete;
	kaAFJointLimit &operator=(const kaAFJointLimit &) = delete;

	void SetNone();
	// The limit of that kind, made when missing.
	kaAFConstraint_ConeLimit *Cone(kaPhysics_AF *physics);
	kaAFConstraint_PyramidLimit *Pyramid(kaPhysics_AF *physics);
	kaAFConstraint_ConeLimit *GetCone() const { return cone; }
	kaAFConstraint_PyramidLimit *GetPyramid() const { return pyramid; }

	void SetAnchor(const kaVec3 &anchor);
	void SetBody1Axis(const kaVec3 &body1Axis);
	void SetEpsilon(float e);
	void Add(kaPhysics_AF *physics, float invTimeStep);
	void Translate(const kaVec3 &translation);
	void Rotate(const kaRotation &rotation);
	void DebugDraw();
	// The record of the limit in place; the restoring joint has set up the
	// same kind already.
	void Save(kaSaveGame *saveFile) const;
	void Restore(kaRestoreGame *saveFile);

private:
	kaAFConstraint_ConeLimit *cone = nullptr;
	kaAFConstraint_PyramidLimit *pyramid = nullptr;
};

// Holds a point of body1 on a point of body2 (or of the world) and leaves
// the three rotations free; a cone or pyramid limit may bound them.
class kaAFConstraint_BallAndSocketJoint : public kaAFConstraint {
public:
	kaAFConstraint_BallAndSocketJoint(const kaStr &name, kaAFBody *body1, kaAFBody *body2);
	~kaAFConstraint_BallAndSocketJoint() override;

	void SetAnchor(const kaVec3 &worldPosition);
	kaVec3 GetAnchor() const;
	void SetNoLimit();
	// Axes in world space, angles in degrees.
	void SetConeLimit(const kaVec3 &coneAxis, float coneAngle, const kaVec3 &body1Axis);
	void SetPyramidLimit(const kaVec3 &pyramidAxis, const kaVec3 &baseAxis, float angle1, float angle2,
		const kaVec3 &body1Axis);
	void SetLimitEpsilon(float e);
	void SetFriction(float f) { friction = f; }
	float GetFriction() const;
	kaAFConstraint_ConeLimit *GetConeLimit() const { return limit.GetCone(); }
	kaAFConstraint_PyramidLimit *GetPyramidLimit() const { return limit.GetPyramid(); }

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
	kaVec3 anchor1;
	kaVec3 anchor2;
	float friction;
	kaAFJointLimit limit;
	kaAFConstraint_BallAndSocketJointFriction *fc;
};

// A ball joint whose rotation about the two shafts is coupled, leaving the
// two bending rotations free.
class kaAFConstraint_UniversalJoint : public kaAFConstraint {
public:
	kaAFConstraint_UniversalJoint(const kaStr &name, kaAFBody *body1, kaAFBody *body2);
	~kaAFConstraint_UniversalJoint() override;

	void SetAnchor(const kaVec3 &worldPosition);
	kaVec3 GetAnchor() const;
	// World directions; a zero shaft is a programming error.
	void SetShafts(const kaVec3 &cardanShaft1, const kaVec3 &cardanShaft2);
	void GetShafts(kaVec3 &cardanShaft1, kaVec3 &cardanShaft2) const {
		cardanShaft1 = shaft1;
		cardanShaft2 = shaft2;
	}
	const kaVec3 &GetAxis1() const { return axis1; }
	void SetNoLimit();
	void SetConeLimit(const kaVec3 &coneAxis, float coneAngle);
	void SetPyramidLimit(const kaVec3 &pyramidAxis, const kaVec3 &baseAxis, float angle1, float angle2);
	void SetLimitEpsilon(float e);
	void SetFriction(float f) { friction = f; }
	float GetFriction() const;
	kaAFConstraint_ConeLimit *GetConeLimit() const { return limit.GetCone(); }
	kaAFConstraint_PyramidLimit *GetPyramidLimit() const { return limit.GetPyramid(); }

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
	// body2's cross axis in world space carried across the joint
	kaVec3 CarriedAxis2(const kaVec3 &s1, const kaVec3 &s2, const kaVec3 &d2) const;

	kaVec3 anchor1, anchor2;
	kaVec3 shaft1, shaft2;
	kaVec3 axis1, axis2;
	float friction;
	kaAFJointLimit limit;
	kaAFConstraint_UniversalJointFriction *fc;
};

// Holds a point and an axis of body1 on those of body2 (or of the world),
// leaving one rotation; a cone limit may bound it, a steering companion
// drive it to an angle.
class kaAFConstraint_Hinge : public kaAFConstraint {
public:
	kaAFConstraint_Hinge(const kaStr &name, kaAFBody *body1, kaAFBody *body2);
	~kaAFConstraint_Hinge() override;

	void SetAnchor(const kaVec3 &worldPosition);
	kaVec3 GetAnchor() const;
	void SetAxis(const kaVec3 &axis);
	kaVec3 GetAxis() const;
	void SetNoLimit();
	void SetLimit(const kaVec3 &axis, float angle, const kaVec3 &body1Axis);
	void SetLimitEpsilon(float e);
	void SetFriction(float f) { friction = f; }
	float GetFriction() const;
	// Degrees; 0 in the relative pose of construction. Needs body2.
	float GetAngle() const;
	void SetSteerAngle(float degrees);
	void SetSteerSpeed(float speed);
	kaAFConstraint_ConeLimit *GetConeLimit() const { return coneLimit; }
	kaAFConstraint_HingeSteering *GetSteering() const { return steering; }
	const kaVec3 &GetAxis1() const { return axis1; }

	void DebugDraw() override;
	void Translate(const kaVec3 &translation) override;
	void Rotate(const kaRotation &rotation) override;
	void GetCenter(kaVec3 &center) override;
	void Save(kaSaveGame *saveFile) const override;
	void Restore(kaRestoreGame *saveFile) override;

protected:
	friend class kaAFConstraint_HingeSteering;
	friend class kaAFConstraint_HingeFriction;
	void Evaluate(float invTimeStep) override;
	void ApplyFriction(float invTimeStep) override;

private:
	kaVec3 anchor1, anchor2;
	kaVec3 axis1, axis2;
	kaMat3 initialAxis;
	float friction;
	kaAFConstraint_ConeLimit *coneLimit;
	kaAFConstraint_HingeSteering *steering;
	kaAFConstraint_HingeFriction *fc;
};

// Keeps body1's orientation relative to body2 (or the world) and lets it
// move along one axis only.
class kaAFConstraint_Slider : public kaAFConstraint {
public:
	kaAFConstraint_Slider(const kaStr &name, kaAFBody *body1, kaAFBody *body2);
	void SetAxis(const kaVec3 &ax);

	void DebugDraw() override;
	void Translate(const kaVec3 &translation) override;
	void Rotate(const kaRotation &rotation) override;
	void GetCenter(kaVec3 &center) override;
	void Save(kaSaveGame *saveFile) const override;
	void Restore(kaRestoreGame *saveFile) override;

protected:
	void Evaluate(float invTimeStep) override;
	void ApplyFriction(float) override {}

private:
	kaVec3 axis;
	kaVec3 offset;
	kaMat3 relativeAxis;
};

// Keeps a point of body1 on a plane of body2 (or of the world).
class kaAFConstraint_Plane : public kaAFConstraint {
public:
	kaAFConstraint_Plane(const kaStr &name, kaAFBody *body1, kaAFBody *body2);
	void SetPlane(const kaVec3 &normal, const kaVec3 &anchor);

	void DebugDraw() override;
	void Translate(const kaVec3 &translation) override;
	void Rotate(const kaRotation &rotation) override;
	void Save(kaSaveGame *saveFile) const override;
	void Restore(kaRestoreGame *saveFile) override;

protected:
	void Evaluate(float invTimeStep) override;
	void ApplyFriction(float) override {}

private:
	kaVec3 anchor1, anchor2;
	kaVec3 planeNormal;
};

// Declared kinds that cannot be built: every operation is the game error.
class kaAFConstraint_CylindricalJoint : public kaAFConstraint {
public:
	kaAFConstraint_CylindricalJoint(const kaStr &name, kaAFBody *body1, kaAFBody *body2);
	void DebugDraw() override;
	void Translate(const kaVec3 &translation) override;
	void Rotate(const kaRotation &rotation) override;

protected:
	void Evaluate(float invTimeStep) override;
	void ApplyFriction(float invTimeStep) override;
};

class kaAFConstraint_Line : public kaAFConstraint {
public:
	kaAFConstraint_Line(const kaStr &name, kaAFBody *body1, kaAFBody *body2);
	void DebugDraw() override;
	void Translate(const kaVec3 &translation) override;
	void Rotate(const kaRotation &rotation) override;

protected:
	void Evaluate(float invTimeStep) override;
	void ApplyFriction(float invTimeStep) override;
};

// A damped spring between a point of body1 and one of body2 (or of the
// world); it adds forces and, outside [minLength, maxLength], a pushing row.
class kaAFConstraint_Spring : public kaAFConstraint {
public:
	kaAFConstraint_Spring(const kaStr &name, kaAFBody *body1, kaAFBody *body2);
	void SetAnchor(const kaVec3 &worldAnchor1, const kaVec3 &worldAnchor2);
	// Negative constants or lengths, or a maximum below the minimum, are
	// refused with a warning.
	void SetSpring(float stretch, float compress, float damping, float restLength);
	void SetLimit(float minLength, float maxLength);

	void DebugDraw() override;
	void Translate(const kaVec3 &translation) override;
	void Rotate(const kaRotation &rotation) override;
	void GetCenter(kaVec3 &center) override;
	void Save(kaSaveGame *saveFile) const override;
	void Restore(kaRestoreGame *saveFile) override;

protected:
	void Evaluate(float invTimeStep) override;
	void ApplyFriction(float) override {}

private:
	kaVec3 anchor1, anchor2;
	float kstretch;
	float kcompress;
	float damping;
	float restLength;
	float minLength;
	float maxLength;
};

// One non-penetration row at a contact point: pushes, never pulls.
class kaAFConstraint_Contact : public kaAFConstraint {
public:
	kaAFConstraint_Contact();
	~kaAFConstraint_Contact() override;

	void Setup(kaAFBody *b1, kaAFBody *b2, const contactInfo_t &c);
	const contactInfo_t &GetContact() const { return contact; }
	kaAFConstraint_ContactFriction *GetFrictionConstraint() const { return frictionConstraint; }

	void DebugDraw() override;
	void Translate(const kaVec3 &translation) override;
	void Rotate(const kaRotation &rotation) override;
	void GetCenter(kaVec3 &center) override;

protected:
	void Evaluate(float) override {}
	void ApplyFriction(float invTimeStep) override;

private:
	contactInfo_t contact;
	kaAFConstraint_ContactFriction *frictionConstraint;
};

// The friction rows of a contact, bounded by the contact's force, and the
// body's contact motor.
class kaAFConstraint_ContactFriction : public kaAFConstraint {
public:
	kaAFConstraint_ContactFriction();
	void Setup(kaAFConstraint_Contact *cc);
	bool Add(kaPhysics_AF *phys, float invTimeStep);

	void DebugDraw() override {}
	void Translate(const kaVec3 &) override {}
	void Rotate(const kaRotation &) override {}

protected:
	void Evaluate(float) override {}
	void ApplyFriction(float) override {}

private:
	kaAFConstraint_Contact *cc;
};

// Keeps an axis of body1 inside a cone about an axis of body2 (or of the
// world); adds its row only while the axis is outside.
// The limits hold body1's axis inside a shape around an axis of the
// reference body: while the axis is outside, one row pushes it back along
// the shape's edge. They are added anew each step, so there is nothing of
// theirs to evaluate.
class kaAFConstraint_Limit : public kaAFConstraint {
protected:
	void Evaluate(float) override {}
	void ApplyFriction(float) override {}
	// The row of a force at the lever's end along the edge direction v (the
	// limit's axis turned onto its edge), which brings body1's axis b back
	// towards the axis; anchored at a, against the reference body master.
	bool AddEdgeRow(kaPhysics_AF *phys, const kaAFBody *master, const kaVec3 &a, const kaVec3 &b, const kaVec3 &v,
		const kaVec3 &axis, float invTimeStep);
};

class kaAFConstraint_ConeLimit : public kaAFConstraint_Limit {
public:
	kaAFConstraint_ConeLimit();
	// Anchor and cone axis in the reference body's space (world without
	// one), body1Axis in body1's space; the angle is the full opening.
	void Setup(kaAFBody *b1, kaAFBody *b2, const kaVec3 &coneAnchor, const kaVec3 &coneAxis, float coneAngle,
		const kaVec3 &body1Axis);
	void SetAnchor(const kaVec3 &coneAnchor);
	void SetBody1Axis(const kaVec3 &body1Axis);
	void SetEpsilon(float e) { epsilon = e; }
	float GetEpsilon() const { return epsilon; }
	const kaVec3 &GetAnchor() const { return coneAnchor; }
	const kaVec3 &GetBody1Axis() const { return body1Axis; }
	bool Add(kaPhysics_AF *phys, float invTimeStep);

	void DebugDraw() override;
	void Translate(const kaVec3 &translation) override;
	void Rotate(const kaRotation &rotation) override;
	void Save(kaSaveGame *saveFile) const override;
	void Restore(kaRestoreGame *saveFile) override;

private:
	kaVec3 coneAnchor;
	kaVec3 coneAxis;
	kaVec3 body1Axis;
	float cosAngle;
	float sinHalfAngle;
	float cosHalfAngle;
	float epsilon;
};

// The same inside a four-sided pyramid with two half angles.
class kaAFConstraint_PyramidLimit : public kaAFConstraint_Limit {
public:
	kaAFConstraint_PyramidLimit();
	void Setup(kaAFBody *b1, kaAFBody *b2, const kaVec3 &pyramidAnchor, const kaVec3 &pyramidAxis,
		const kaVec3 &baseAxis, float pyramidAngle1, float pyramidAngle2, const kaVec3 &body1Axis);
	void SetAnchor(const kaVec3 &pyramidAnchor);
	void SetBody1Axis(const kaVec3 &body1Axis);
	void SetEpsilon(float e) { epsilon = e; }
	const kaVec3 &GetAnchor() const { return pyramidAnchor; }
	const kaVec3 &GetBody1Axis() const { return body1Axis; }
	bool Add(kaPhysics_AF *phys, float invTimeStep);

	void DebugDraw() override;
	void Translate(const kaVec3 &translation) override;
	void Rotate(const kaRotation &rotation) override;
	void Save(kaSaveGame *saveFile) const override;
	void Restore(kaRestoreGame *saveFile) override;

private:
	kaVec3 pyramidAnchor;
	kaMat3 pyramidBasis;
	kaVec3 body1Axis;
	float cosAngle[2];
	float sinHalfAngle[2];
	float cosHalfAngle[2];
	float epsilon;
};

// One wheel of a vehicle without a wheel body: a sweep along the
// suspension, and where it hits a spring row, a tyre friction row and a
// drive row on the chassis.
class kaAFConstraint_Suspension : public kaAFConstraint {
public:
	kaAFConstraint_Suspension();
	void Setup(const char *name, kaAFBody *body, const kaVec3 &origin, const kaMat3 &axis, kaClipModel *clipModel);
	void SetSuspension(float up, float down, float k, float d, float f);
	void SetSteerAngle(float degrees) { steerAngle = degrees; }
	void EnableMotor(bool enable) { motorEnabled = enable; }
	void SetMotorForce(float force) { motorForce = force; }
	void SetMotorVelocity(float vel) { motorVelocity = vel; }
	const kaVec3 &GetWheelOffset() const { return wheelOffset; }
	kaVec3 GetWheelOrigin() const;

	void DebugDraw() override;
	void Translate(const kaVec3 &) override {}
	void Rotate(const kaRotation &) override {}
	// Its frame on the body, its settings, the motor and where the wheel
	// last met the ground; the wheel model stays the owner's.
	void Save(kaSaveGame *saveFile) const override;
	void Restore(kaRestoreGame *saveFile) override;

protected:
	void Evaluate(float invTimeStep) override;
	void ApplyFriction(float) override {}

private:
	kaVec3 localOrigin;
	kaMat3 localAxis;
	float suspensionUp;
	float suspensionDown;
	float suspensionKCompress;
	float suspensionDamping;
	float steerAngle;
	float tireFriction;
	bool motorEnabled;
	float motorForce;
	float motorVelocity;
	kaClipModel *wheelModel;
	kaVec3 wheelOffset;
	trace_t trace;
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
	// Places the body; its clip model follows with the figure's next update.
	void SetWorldOrigin(const kaVec3 &origin) { current->worldOrigin = origin; }
	void SetWorldAxis(const kaMat3 &axis) { current->worldAxis = axis; }
	const kaVec3 &GetLinearVelocity() const { return current->spatialVelocity.SubVec3(0); }
	const kaVec3 &GetAngularVelocity() const { return current->spatialVelocity.SubVec3(1); }
	kaVec3 GetPointVelocity(const kaVec3 &point) const;
	const kaVec6 &GetSpatialVelocity() const { return current->spatialVelocity; }
	void SetSpatialVelocity(const kaVec6 &v) { current->spatialVelocity = v; }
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
	void SetImpulseThreshold(float threshold) { impulseThreshold = threshold; }
	void SetForcePushable(bool enable) { forcePushable = enable; }
	void LockWorldConstraints(bool lock) { worldConstraintsLocked = lock; }
	void EnableCollision(bool enable) { enableCollision = enable; }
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

	// The save-game record; a save of another number of bodies or
	// constraints than this figure's is the restore error.
	void Save(kaSaveGame *saveFile) const;
	void Restore(kaRestoreGame *saveFile);

	void SetClipModel(kaClipModel *model, float density, int id = 0, bool freeOld = true) override;
	void SetContents(int contents, int id = -1) override;
	int GetContents(int id = -1) const override;
	const kaBounds &GetBounds(int id = -1) const override;
	void UpdateTime(int endTimeMSec) override;
	int GetTime() const override;
	void GetImpactInfo(const int id, const kaVec3 &point, impactInfo_s *info) const override;
	void ApplyImpulse(const int id, const kaVec3 &point, const kaVec3 &impulse) override;
	void AddForce(const int id, const kaVec3 &point, const kaVec3 &force) override;
	bool IsPushable() const override;
	void SaveState() override;
	void RestoreState() override;
	void SetOrigin(const kaVec3 &newOrigin, int id = -1) override;
	void SetAxis(const kaMat3 &newAxis, int id = -1) override;
	void Translate(const kaVec3 &translation, int id = -1) override;
	void Rotate(const kaRotation &rotation, int id = -1) override;
	void ClipTranslation(trace_t &results, const kaVec3 &translation, const kaClipModel *model) const override;
	void ClipRotation(trace_t &results, const kaRotation &rotation, const kaClipModel *model) const override;
	int ClipContents(const kaClipModel *model) const override;
	void DisableClip() override;
	void EnableClip() override;
	void UnlinkClip() override;
	void LinkClip() override;
	void SetMaster(kaEntity *master, const bool orientated = true) override;
	void SetPushed(int deltaTime) override;
	const kaVec3 &GetPushedLinearVelocity(const int id = 0) const override;
	const kaVec3 &GetPushedAngularVelocity(const int id = 0) const override;
	// A snapshot whose body count is not this figure's is read to its end
	// and left unapplied with a warning.
	void WriteToSnapshot(kaBitMsgDelta &msg) const override;
	void ReadFromSnapshot(const kaBitMsgDelta &msg) override;
	int GetNumContactConstraints() const { return contactConstraints.Num(); }
	kaAFConstraint_Contact *GetContactConstraint(int i) const { return contactConstraints[i]; }
	int GetNumCollisions() const { return collisions.Num(); }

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
	const kaEntity *SetupCollisionForBody(kaAFBody *body) const;
	bool CollisionImpulse(float timeStep, kaAFBody *body, const trace_t &collision);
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
	kaList<kaAFConstraint_Contact *> contactConstraints;  // in use this step
	kaList<kaAFConstraint_Contact *> contactPool;  // owned; grows, never shrinks
	int jointFrameRows;  // rows the joints' limits and friction added last step
	kaList<int> contactBodies;
	kaList<AFCollision_s> collisions;
	bool changedAF;
	// the trees are built again after a restore; the saved changedAF stays as
	// it was, so that a restored figure saves what it was restored from
	bool restoredTrees;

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
