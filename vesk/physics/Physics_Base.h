// The defaults every physics kind starts from (the owner and the answers of
// a body without motion of its own), and the common base of the moving
// kinds: the clip mask, the gravity and the contact bookkeeping, and a
// do-nothing answer for every other operation of the interface.
#pragma once

#include "kalib/containers/List.h"
#include "vesk/physics/Physics.h"

// The answers of a body without mass, velocity, time, contacts of its own,
// pushes or blocks, and its owner: what the moving kinds start from and
// what the static kinds keep. It registers no class of its own.
class kaPhysics_Defaults : public kaPhysics {
public:
	void SetSelf(kaEntity *e) override;
	void SetMass(float mass, int id = -1) override;
	float GetMass(int id = -1) const override;

	void UpdateTime(int endTimeMSec) override;
	int GetTime() const override;
	void GetImpactInfo(const int id, const kaVec3 &point, impactInfo_s *info) const override;
	void ApplyImpulse(const int id, const kaVec3 &point, const kaVec3 &impulse) override;
	void AddForce(const int id, const kaVec3 &point, const kaVec3 &force) override;
	void Activate() override;
	void PutToRest() override;
	bool IsAtRest() const override;
	int GetRestStartTime() const override;
	void SaveState() override;
	void RestoreState() override;

	void SetLinearVelocity(const kaVec3 &newLinearVelocity, int id = 0) override;
	void SetAngularVelocity(const kaVec3 &newAngularVelocity, int id = 0) override;
	const kaVec3 &GetLinearVelocity(int id = 0) const override;
	const kaVec3 &GetAngularVelocity(int id = 0) const override;

	bool EvaluateContacts() override;

	void SetPushed(int deltaTime) override;
	const kaVec3 &GetPushedLinearVelocity(const int id = 0) const override;
	const kaVec3 &GetPushedAngularVelocity(const int id = 0) const override;
	const trace_t *GetBlockingInfo() const override;
	kaEntity *GetBlockingEntity() const override;
	int GetLinearEndTime() const override;
	int GetAngularEndTime() const override;

protected:
	// Reads the owner: an entity restoring its own physics must be named as
	// its owner (or none), as the physics hands itself back to its owner as it
	// goes; any other is the restore error, raised before it is taken.
	void RestoreSelf(kaRestoreGame *savefile);

	kaEntity *self = nullptr;
};

class kaPhysics_Base : public kaPhysics_Defaults {
public:
	KA_GAME_CLASS(kaPhysics_Base);

	// Takes the game's gravity.
	kaPhysics_Base();
	// Gives the owner back its default physics when this is its current one
	// and leaves the entities it touched.
	~kaPhysics_Base() override;

	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	void SetClipModel(kaClipModel *model, float density, int id = 0, bool freeOld = true) override;
	kaClipModel *GetClipModel(int id = 0) const override;
	int GetNumClipModels() const override;
	void SetContents(int contents, int id = -1) override;
	int GetContents(int id = -1) const override;
	void SetClipMask(int mask, int id = -1) override;
	int GetClipMask(int id = -1) const override;
	const kaBounds &GetBounds(int id = -1) const override;
	const kaBounds &GetAbsBounds(int id = -1) const override;

	bool Evaluate(int timeStepMSec, int endTimeMSec) override;
	bool IsPushable() const override;

	void SetOrigin(const kaVec3 &newOrigin, int id = -1) override;
	void SetAxis(const kaMat3 &newAxis, int id = -1) override;
	void Translate(const kaVec3 &translation, int id = -1) override;
	void Rotate(const kaRotation &rotation, int id = -1) override;
	const kaVec3 &GetOrigin(int id = 0) const override;
	const kaMat3 &GetAxis(int id = 0) const override;

	// The direction is the vector scaled to unit length (zero stays zero).
	void SetGravity(const kaVec3 &newGravity) override;
	const kaVec3 &GetGravity() const override;
	const kaVec3 &GetGravityNormal() const override;
	void ClipTranslation(trace_t &results, const kaVec3 &translation, const kaClipModel *model) const override;
	void ClipRotation(trace_t &results, const kaRotation &rotation, const kaClipModel *model) const override;
	int ClipContents(const kaClipModel *model) const override;
	void DisableClip() override;
	void EnableClip() override;
	void UnlinkClip() override;
	void LinkClip() override;

	int GetNumContacts() const override;
	const contactInfo_t &GetContact(int num) const override;
	void ClearContacts() override;
	// Each entity is listed once; references to entities that are gone are
	// dropped on the way.
	void AddContactEntity(kaEntity *e) override;
	void RemoveContactEntity(kaEntity *e) override;
	// A contact supports the object when its normal points against gravity.
	bool HasGroundContacts() const override;
	bool IsGroundEntity(int entityNum) const override;
	bool IsGroundClipModel(int entityNum, int id) const override;

	void SetMaster(kaEntity *master, const bool orientated = true) override;

	void WriteToSnapshot(kaBitMsgDelta &msg) const override;
	void ReadFromSnapshot(const kaBitMsgDelta &msg) override;

	// For the kinds:
	// At most 10 contacts of the clip model along gravity, added to the list.
	void AddGroundContacts(const kaClipModel *clipModel);
	// Tells every entity in the contacts (but the owner) that the owner touches it.
	void AddContactEntitiesForContacts();
	// Wakes the physics of every entity that touches this object.
	void ActivateContactEntities();
	// Whether the object lies more than 128 units outside the world's bounds.
	bool IsOutsideWorld() const;
	// The velocities as debug arrows and arcs in the render world.
	void DrawVelocity(int id, float linearScale, float angularScale) const;

protected:
	// A checked reference to an entity: its slot number and the slot's spawn
	// count; 0 for none.
	static int SpawnId(const kaEntity *ent);
	// The entity a spawn id names; null when its slot's spawn count changed.
	static kaEntity *EntityOfSpawnId(int spawnId);
	// The entity in a slot of the game's table; null outside it.
	static kaEntity *EntityInSlot(int entityNum);

	int clipMask;
	kaVec3 gravityVector;
	kaVec3 gravityNormal;
	kaList<contactInfo_t> contacts;
	// spawn ids: a reference to a slot whose entity changed resolves to null
	kaList<int> contactEntities;
};
