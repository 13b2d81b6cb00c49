// The articulated-figure driver: builds a figure's bodies and constraints
// from its declaration on an animated entity's model, places them on the
// animated joints while the entity is animated, and writes the simulated
// bodies back into the animator as a pose while the figure is the entity's
// physics. Owned by value by the figure entities and the actor.
#pragma once

#include <functional>

#include "kalib/Str.h"
#include "kalib/containers/List.h"
#include "kalib/math/Matrix.h"
#include "kalib/math/Vector.h"
#include "vesk/anim/Anim_Blend.h"
#include "vesk/physics/Physics_AF.h"

class kaDeclAF;
class kaDeclAF_Body;
class kaDeclAF_Constraint;
class kaDict;
class kaEntity;
class kaJointMat;
class kaSaveGame;
class kaRestoreGame;
struct impactInfo_s;

// One link from a body to the joint it drives.
struct jointConversion_s {
	int bodyId;
	jointHandle_t jointHandle;
	AFJointModType_t jointMod;
	kaVec3 bodyOriginInJoint;  // body origin relative to the joint, in the joint's frame of the load pose
	kaMat3 bodyAxisInJoint;  // body axis relative to the joint's axis in the load pose
};

// An entity's clip model touching a body of the figure.
struct afTouch_s {
	kaEntity *touchedEntity;
	kaClipModel *touchedClipModel;
	kaAFBody *touchingBody;
};

class kaAF {
public:
	kaAF();
	~kaAF();
	kaAF(const kaAF &) = delete;
	kaAF &operator=(const kaAF &) = delete;

	void Save(kaSaveGame *savefile) const;
	// The figure is built again from its declaration; addConstraints, when
	// given, then adds what its owner adds in code, before the bodies' and
	// constraints' saved state is read.
	void Restore(kaRestoreGame *savefile, const std::function<void()> &addConstraints = nullptr);

	// Must come before Load.
	void SetAnimator(kaAnimator *a) { animator = a; }
	// Builds the figure on the owner's model; false (after a warning) when
	// the animator, the declaration, its origin body, the model or the
	// "af_pose" anim is missing. A body on a joint the model lacks is the
	// game error.
	bool Load(kaEntity *ent, const char *fileName);
	void Start();
	// Poses the bodies on the current animation, with the velocities of the
	// last inheritVelocityTime ms when that is at least 1, then starts.
	void StartFromCurrentPose(int inheritVelocityTime);
	void Stop();
	void Rest();
	bool IsLoaded() const { return isLoaded && owner != nullptr; }
	bool IsActive() const { return isActive; }
	const char *GetName() const { return name.c_str(); }
	kaPhysics_AF *GetPhysics() { return &physicsObj; }
	const kaPhysics_AF *GetPhysics() const { return &physicsObj; }

	void SetupPose(kaEntity *ent, int time);
	void ChangePose(kaEntity *ent, int time);
	// Writes the simulated pose into the animator; true when it changed.
	bool UpdateAnimation();
	kaBounds GetBounds() const;
	void GetPhysicsToVisualTransform(kaVec3 &origin, kaMat3 &axis) const;
	// Room for 4096 entries.
	int EntitiesTouchingAF(afTouch_s touchList[]) const;
	// A body id for a clip-model id: ids >= 0 are bodies, negative ones
	// joints (bitwise not), a joint out of range gives body 0.
	int BodyForClipModelId(int id) const;

	void GetImpactInfo(kaEntity *ent, int id, const kaVec3 &point, impactInfo_s *info);
	void ApplyImpulse(kaEntity *ent, int id, const kaVec3 &point, const kaVec3 &impulse);
	void AddForce(kaEntity *ent, int id, const kaVec3 &point, const kaVec3 &force);

	// The owner's "bindConstraint <name>" keys tie bodies to the world.
	void AddBindConstraints();
	void RemoveBindConstraints();
	bool HasBindConstraints() const { return hasBindConstraints; }
	void SetConstraintPosition(const char *name, const kaVec3 &pos);

	// The body poses as "body <name>" keys and back.
	void SaveState(kaDict &args) const;
	void LoadState(const kaDict &args);
	// Pushes bodies that start in solid out of it; true when one was.
	bool TestSolid() const;

	const kaList<jointConversion_s> &GetJointMods() const { return jointMods; }

	// The declaration's constraint kinds as the figure's.
	static constraintType_t ConstraintType(int declType);

private:
	void SetBase(kaAFBody *body, const kaJointMat *joints);
	void AddBody(kaAFBody *body, const kaJointMat *joints, const char *jointName, AFJointModType_t mod);
	bool LoadBody(const kaDeclAF_Body *fb, const kaJointMat *joints);
	bool LoadConstraint(const kaDeclAF_Constraint *fc);
	// Drops the bodies and constraints the declaration no longer has.
	void RemoveUnusedBodiesAndConstraints(const kaDeclAF *file);
	// The owner's model placed on the figure: axis and origin.
	void RenderFrame(kaMat3 &renderAxis, kaVec3 &renderOrigin) const;
	const char *OwnerName() const;
	const char *OwnerOrigin() const;
	// SetupPose and ChangePose: false when the pose cannot be taken at time.
	bool CanPose(kaEntity *ent, int time) const;
	// Puts the bodies on their animated joints at that time; a non-zero
	// invDelta (1 / seconds since the last pose) gives them the velocity of
	// the move.
	void PoseBodies(kaEntity *ent, int time, float invDelta);

	kaStr name;
	kaPhysics_AF physicsObj;
	kaEntity *owner;
	kaAnimator *animator;
	int modifiedAnim;
	kaVec3 baseOrigin;
	kaMat3 baseAxis;
	kaList<jointConversion_s> jointMods;
	kaList<int> jointBody;
	int poseTime;
	int restStartTime;
	bool isLoaded;
	bool isActive;
	bool hasBindConstraints;
};
