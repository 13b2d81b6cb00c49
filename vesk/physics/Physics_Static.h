// The physics of an entity that does not move by itself: one clip model (or
// none) at an origin and axis, moved only when told or when bound to a
// master, which then holds it at a fixed offset. No mass, no velocity, no
// contacts; never pushed. Every entity carries one as its default physics.
#pragma once

#include "vesk/physics/Physics_Base.h"

// The state of a static body: its world position and the position relative
// to the master while bound (equal to the world position otherwise). The
// master is at masterOrigin with masterAxis.
struct staticPState_s {
	kaVec3 origin;
	kaMat3 axis;
	kaVec3 localOrigin;
	kaMat3 localAxis;

	// The origin and axis made local to the master; with orientated the
	// axis too, else the world axis is kept as the local one.
	void Bind(const kaVec3 &masterOrigin, const kaMat3 &masterAxis, bool orientated);
	// Back where the master holds it; true when the origin or axis changed.
	bool Follow(const kaVec3 &masterOrigin, const kaMat3 &masterAxis, bool orientated);
	void SetOrigin(const kaVec3 &newOrigin, bool bound, const kaVec3 &masterOrigin, const kaMat3 &masterAxis);
	void SetAxis(const kaMat3 &newAxis, bool followMaster, const kaMat3 &masterAxis);
	void Translate(const kaVec3 &translation);
	void Rotate(const kaRotation &rotation, bool bound, const kaVec3 &masterOrigin, const kaMat3 &masterAxis);

	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);
	// The world position in full, the local one against it: one bit for each
	// local value equal to its world value.
	void WriteToSnapshot(kaBitMsgDelta &msg) const;
	void ReadFromSnapshot(const kaBitMsgDelta &msg);
};

// What the static kinds share beyond the defaults: no clip mask, a fixed
// gravity, no contacts, never pushed, and the binding to a master. Each kind
// registers with kaPhysics as its superclass.
class kaPhysics_StaticCommon : public kaPhysics_Defaults {
public:
	void SetClipMask(int mask, int id = -1) override;
	int GetClipMask(int id = -1) const override;

	bool IsPushable() const override;

	void SetGravity(const kaVec3 &newGravity) override;
	// Down at the strength g_gravity had at the first call.
	const kaVec3 &GetGravity() const override;
	const kaVec3 &GetGravityNormal() const override;

	int GetNumContacts() const override;
	// Every field zero, naming no entity, whatever the index.
	const contactInfo_t &GetContact(int num) const override;
	void ClearContacts() override;
	void AddContactEntity(kaEntity *e) override;
	void RemoveContactEntity(kaEntity *e) override;
	bool HasGroundContacts() const override;
	bool IsGroundEntity(int entityNum) const override;
	bool IsGroundClipModel(int entityNum, int id) const override;

	// A second master while bound changes nothing; null unbinds, and the
	// local values keep what they hold.
	void SetMaster(kaEntity *master, const bool orientated = true) override;

protected:
	bool hasMaster = false;
	bool isOrientated = false;  // while bound: the axis follows the master's

	// Makes the states local to the master when a bind begins.
	virtual void BindStates(const kaVec3 &masterOrigin, const kaMat3 &masterAxis, bool orientated) = 0;
	// Gives the owner back its default physics when this is its current one.
	void ReleaseOwner();
	// The master's position while bound; the origin and identity otherwise.
	void MasterPosition(bool bound, kaVec3 &masterOrigin, kaMat3 &masterAxis) const;
};

class kaPhysics_Static : public kaPhysics_StaticCommon {
public:
	KA_GAME_CLASS(kaPhysics_Static);

	kaPhysics_Static();
	// Gives the owner back its default physics when this is its current one,
	// and deletes the clip model.
	~kaPhysics_Static() override;

	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	void SetClipModel(kaClipModel *model, float density, int id = 0, bool freeOld = true) override;
	// The clip world's default clip model when there is none.
	kaClipModel *GetClipModel(int id = 0) const override;
	int GetNumClipModels() const override;
	void SetContents(int contents, int id = -1) override;
	int GetContents(int id = -1) const override;
	const kaBounds &GetBounds(int id = -1) const override;
	// Without a clip model, a point at the origin in one shared object.
	const kaBounds &GetAbsBounds(int id = -1) const override;

	// Follows the master; true when the origin or axis changed.
	bool Evaluate(int timeStepMSec, int endTimeMSec) override;

	void SetOrigin(const kaVec3 &newOrigin, int id = -1) override;
	void SetAxis(const kaMat3 &newAxis, int id = -1) override;
	void Translate(const kaVec3 &translation, int id = -1) override;
	void Rotate(const kaRotation &rotation, int id = -1) override;
	const kaVec3 &GetOrigin(int id = 0) const override;
	const kaMat3 &GetAxis(int id = 0) const override;

	// Against solid only.
	void ClipTranslation(trace_t &results, const kaVec3 &translation, const kaClipModel *model) const override;
	void ClipRotation(trace_t &results, const kaRotation &rotation, const kaClipModel *model) const override;
	int ClipContents(const kaClipModel *model) const override;
	void DisableClip() override;
	void EnableClip() override;
	void UnlinkClip() override;
	void LinkClip() override;


	void WriteToSnapshot(kaBitMsgDelta &msg) const override;
	void ReadFromSnapshot(const kaBitMsgDelta &msg) override;

protected:
	staticPState_s current;
	kaClipModel *clipModel;

	void BindStates(const kaVec3 &masterOrigin, const kaMat3 &masterAxis, bool orientated) override;
	void LinkClipModel();
};
