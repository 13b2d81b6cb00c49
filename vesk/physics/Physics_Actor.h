// The common base of the walking kinds, players and monsters: one trace-model
// clip model that stands upright along gravity and never turns by itself, a
// mass, the binding to a master with the master's yaw, and the entity stood on.
#pragma once

#include "vesk/physics/Clip.h"
#include "vesk/physics/Physics_Base.h"

class kaPhysics_Actor : public kaPhysics_Base {
public:
	KA_GAME_CLASS(kaPhysics_Actor);

	// No clip model, mass 100, upright along the game's gravity.
	kaPhysics_Actor();
	~kaPhysics_Actor() override;

	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	// Refused with a warning, changing nothing, without an owner, for a model
	// that is not a trace model, or for a density of 0 or less.
	void SetClipModel(kaClipModel *model, float density, int id = 0, bool freeOld = true) override;
	kaClipModel *GetClipModel(int id = 0) const override;
	int GetNumClipModels() const override;
	// Refused with a warning for a mass of 0 or less.
	void SetMass(float mass, int id = -1) override;
	float GetMass(int id = -1) const override;
	void SetContents(int contents, int id = -1) override;
	int GetContents(int id = -1) const override;
	const kaBounds &GetBounds(int id = -1) const override;
	const kaBounds &GetAbsBounds(int id = -1) const override;
	bool IsPushable() const override;
	const kaVec3 &GetOrigin(int id = 0) const override;
	const kaMat3 &GetAxis(int id = 0) const override;
	void SetGravity(const kaVec3 &newGravity) override;
	void ClipTranslation(trace_t &results, const kaVec3 &translation, const kaClipModel *model) const override;
	void ClipRotation(trace_t &results, const kaRotation &rotation, const kaClipModel *model) const override;
	int ClipContents(const kaClipModel *model) const override;
	void DisableClip() override;
	void EnableClip() override;
	void UnlinkClip() override;
	void LinkClip() override;
	bool EvaluateContacts() override;

	// The axis the clip model is linked with: up along the negated gravity.
	const kaMat3 &GetGravityAxis() const { return clipModelAxis; }
	// Stands the clip model upright along gravity again, undoing a turn it
	// was given (a fresh spawn starts so).
	void ResetClipModelAxis() { SetClipModelAxis(); }
	// How far the master turned (degrees of yaw) in the last evaluation.
	float GetMasterDeltaYaw() const { return masterDeltaYaw; }
	// The entity stood on; null when none or when it has gone.
	kaEntity *GetGroundEntity() const;

protected:
	// Builds the upright axis from gravity and relinks the clip model with it.
	void SetClipModelAxis();
	// Links the clip model into the game's clip world for the owner.
	void Link(const kaVec3 &origin, const kaMat3 &axis);
	// One trace of the clip model with its own axis and the clip mask,
	// skipping the owner.
	void Trace(trace_t &results, const kaVec3 &start, const kaVec3 &end) const;
	// While bound: the master's yaw now, how far it turned since the last
	// call, and the new yaw kept.
	void UpdateMasterYaw(const kaMat3 &masterAxis);
	// Binds to the master unless bound already: the local origin becomes the
	// origin in the master's frame; the contacts are cleared either way.
	void BindTo(kaEntity *master, const kaVec3 &origin, kaVec3 &localOrigin);
	// The world point of a point relative to the master while bound, and back;
	// unbound both are the point itself.
	kaVec3 WorldOfLocal(const kaVec3 &local) const;
	kaVec3 LocalOfWorld(const kaVec3 &world) const;
	// x without its part along the plane normal n, a little more when it
	// points into the plane (over-clipping by 1.001).
	static void ClipToPlane(kaVec3 &x, const kaVec3 &n);
	// The snapshot fields both kinds start with: the origin and the velocity
	// in full, the local origin against the origin, the push velocity against
	// zero; velocities to 5 exponent and 10 mantissa bits.
	static void WriteMotion(kaBitMsgDelta &msg, const kaVec3 &origin, const kaVec3 &velocity,
		const kaVec3 &localOrigin, const kaVec3 &pushVelocity);
	static void ReadMotion(const kaBitMsgDelta &msg, kaVec3 &origin, kaVec3 &velocity, kaVec3 &localOrigin,
		kaVec3 &pushVelocity);

	kaClipModel *clipModel;
	kaMat3 clipModelAxis;
	float mass;
	float inverseMass;
	kaEntity *masterEntity;
	float masterYaw;
	float masterDeltaYaw;
	int groundEntityPtr;  // spawn id of the entity stood on, 0 for none
};
