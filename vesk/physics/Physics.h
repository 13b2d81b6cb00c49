// The physics interface of every entity.
//
// An entity owns one current physics object. It holds the entity's position
// and orientation, links the entity's clip models into the clip world, moves
// the entity when the entity's physics run evaluates it once per game frame,
// and answers what the game asks about the entity's motion. Every other part
// of the game reaches a physics object through these operations only.
//
// An id selects a clip model or body within the object: kinds with a single
// clip model ignore it, kinds with several take -1 for all of them where
// their operations say so. Positions are world units, times milliseconds,
// angles degrees; an axis holds forward, left and up as its rows, and a local
// vector v is the world vector v * axis + origin.
//
// A bind team's physics run relies on this, frame by frame: every member's
// state is kept (SaveState) with its clip taken out of collision unless it is
// solid for the team; the members are evaluated in team order until one
// reports a blocking entity; then the members evaluated before it return to
// their kept state (RestoreState) and every member's time moves on without
// motion (UpdateTime); an unblocked run asks each member whether its linear
// or angular move ended within the frame.
#pragma once

#include "cm/CollisionModel.h"
#include "kalib/bv/Bounds.h"
#include "kalib/math/Matrix.h"
#include "kalib/math/Rotation.h"
#include "kalib/math/Vector.h"
#include "vesk/gamesys/Class.h"

class kaBitMsgDelta;
class kaClipModel;
class kaEntity;
class kaRestoreGame;

// What an impact at a point meets.
struct impactInfo_s {
	float invMass;
	kaMat3 invInertiaTensor;
	kaVec3 position;
	kaVec3 velocity;
};

class kaPhysics : public kaClass {
public:
	KA_GAME_CLASS(kaPhysics);
	~kaPhysics() override;

	// The owner; never null.
	virtual void SetSelf(kaEntity *e) = 0;
	// Takes the model (linked at the current position) and owns it; the old
	// one is deleted with freeOld unless it is the same model.
	virtual void SetClipModel(kaClipModel *model, float density, int id = 0, bool freeOld = true) = 0;
	// A box clip model of the bounds as clip model 0, the old one deleted.
	virtual void SetClipBox(const kaBounds &bounds, float density);
	virtual kaClipModel *GetClipModel(int id = 0) const = 0;
	virtual int GetNumClipModels() const = 0;
	virtual void SetMass(float mass, int id = -1) = 0;
	virtual float GetMass(int id = -1) const = 0;
	virtual void SetContents(int contents, int id = -1) = 0;
	virtual int GetContents(int id = -1) const = 0;
	// What this object's own traces collide with.
	virtual void SetClipMask(int mask, int id = -1) = 0;
	virtual int GetClipMask(int id = -1) const = 0;
	virtual const kaBounds &GetBounds(int id = -1) const = 0;
	virtual const kaBounds &GetAbsBounds(int id = -1) const = 0;

	// Moves the object to the end time; true when it moved or turned.
	virtual bool Evaluate(int timeStepMSec, int endTimeMSec) = 0;
	// The time moves on without motion.
	virtual void UpdateTime(int endTimeMSec) = 0;
	virtual int GetTime() const = 0;
	virtual void GetImpactInfo(const int id, const kaVec3 &point, impactInfo_s *info) const = 0;
	virtual void ApplyImpulse(const int id, const kaVec3 &point, const kaVec3 &impulse) = 0;
	virtual void AddForce(const int id, const kaVec3 &point, const kaVec3 &force) = 0;
	virtual void Activate() = 0;
	virtual void PutToRest() = 0;
	virtual bool IsAtRest() const = 0;
	virtual int GetRestStartTime() const = 0;
	virtual bool IsPushable() const = 0;
	virtual void SaveState() = 0;
	virtual void RestoreState() = 0;

	// While bound the position given is relative to the master.
	virtual void SetOrigin(const kaVec3 &newOrigin, int id = -1) = 0;
	virtual void SetAxis(const kaMat3 &newAxis, int id = -1) = 0;
	virtual void Translate(const kaVec3 &translation, int id = -1) = 0;
	virtual void Rotate(const kaRotation &rotation, int id = -1) = 0;
	virtual const kaVec3 &GetOrigin(int id = 0) const = 0;
	virtual const kaMat3 &GetAxis(int id = 0) const = 0;
	virtual void SetLinearVelocity(const kaVec3 &newLinearVelocity, int id = 0) = 0;
	virtual void SetAngularVelocity(const kaVec3 &newAngularVelocity, int id = 0) = 0;
	virtual const kaVec3 &GetLinearVelocity(int id = 0) const = 0;
	virtual const kaVec3 &GetAngularVelocity(int id = 0) const = 0;

	virtual void SetGravity(const kaVec3 &newGravity) = 0;
	virtual const kaVec3 &GetGravity() const = 0;
	virtual const kaVec3 &GetGravityNormal() const = 0;
	// This object's clip model moved from where it is, against the model
	// alone when one is given, else against the clip world without the owner.
	virtual void ClipTranslation(trace_t &results, const kaVec3 &translation, const kaClipModel *model) const = 0;
	virtual void ClipRotation(trace_t &results, const kaRotation &rotation, const kaClipModel *model) const = 0;
	virtual int ClipContents(const kaClipModel *model) const = 0;
	// Disabled clip models stay linked and are ignored by every query.
	virtual void DisableClip() = 0;
	virtual void EnableClip() = 0;
	virtual void UnlinkClip() = 0;
	virtual void LinkClip() = 0;

	virtual bool EvaluateContacts() = 0;
	virtual int GetNumContacts() const = 0;
	virtual const contactInfo_t &GetContact(int num) const = 0;
	// Empties the contacts and leaves the entities they touched.
	virtual void ClearContacts() = 0;
	// An entity touching this object (resting on it, mostly).
	virtual void AddContactEntity(kaEntity *e) = 0;
	virtual void RemoveContactEntity(kaEntity *e) = 0;
	virtual bool HasGroundContacts() const = 0;
	virtual bool IsGroundEntity(int entityNum) const = 0;
	virtual bool IsGroundClipModel(int entityNum, int id) const = 0;

	// Keeps the object relative to the master (null unbinds), and to its
	// orientation too when orientated.
	virtual void SetMaster(kaEntity *master, const bool orientated = true) = 0;
	// The move a pusher made since the kept state, as a velocity.
	virtual void SetPushed(int deltaTime) = 0;
	virtual const kaVec3 &GetPushedLinearVelocity(const int id = 0) const = 0;
	virtual const kaVec3 &GetPushedAngularVelocity(const int id = 0) const = 0;
	// What blocked the last evaluation; null when nothing did.
	virtual const trace_t *GetBlockingInfo() const = 0;
	virtual kaEntity *GetBlockingEntity() const = 0;
	// When the current move ends (game time); 0 when there is none.
	virtual int GetLinearEndTime() const = 0;
	virtual int GetAngularEndTime() const = 0;

	virtual void WriteToSnapshot(kaBitMsgDelta &msg) const = 0;
	virtual void ReadFromSnapshot(const kaBitMsgDelta &msg) = 0;

	// The time rounded up to a whole number of game tics.
	static int SnapTimeToPhysicsFrame(int t);

protected:
	// A count read from a save game, refused unless count items of at least
	// itemBytes bytes each fit in what is left of the file.
	static void CheckRestoredCount(kaRestoreGame *savefile, int count, int itemBytes, const char *what);
	// The trace of a query a kind does not run: every field zero, and a
	// contact that names no entity.
	static void ZeroTrace(trace_t &results);
	// The contact of kinds that have none: every field zero, naming no entity.
	static const contactInfo_t &NoContact();
};
