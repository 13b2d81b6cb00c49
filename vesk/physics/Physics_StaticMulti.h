// The static physics of an entity made of separate pieces: one clip model
// (or none) and one static state per id. Like the single static kind it
// never moves by itself, has no mass, velocity or contacts, is never pushed,
// and follows a master when bound, all pieces with one pair of flags. The two
// lists always have the same length; a valid id lies within them, -1 selects
// every entry where an operation allows it, and any other id does nothing
// (or falls back to the first entry in the getters).
#pragma once

#include "kalib/containers/List.h"
#include "vesk/physics/Physics_Static.h"

class kaPhysics_StaticMulti : public kaPhysics_StaticCommon {
public:
	KA_GAME_CLASS(kaPhysics_StaticMulti);

	// One entry: the default state and no clip model.
	kaPhysics_StaticMulti();
	// Gives the owner back its default physics when this is its current one,
	// and deletes every clip model.
	~kaPhysics_StaticMulti() override;

	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	// The lists grow to hold the id and are cut after the last clip model.
	void SetClipModel(kaClipModel *model, float density, int id = 0, bool freeOld = true) override;
	// The clip world's default clip model when the id has none.
	kaClipModel *GetClipModel(int id = 0) const override;
	int GetNumClipModels() const override;
	void SetContents(int contents, int id = -1) override;
	int GetContents(int id = -1) const override;
	const kaBounds &GetBounds(int id = -1) const override;
	// With -1 the union of the pieces (in one shared object), relative to the
	// first piece's origin for GetBounds.
	const kaBounds &GetAbsBounds(int id = -1) const override;

	// Follows the master; true whenever bound.
	bool Evaluate(int timeStepMSec, int endTimeMSec) override;

	void SetOrigin(const kaVec3 &newOrigin, int id = -1) override;
	void SetAxis(const kaMat3 &newAxis, int id = -1) override;
	void Translate(const kaVec3 &translation, int id = -1) override;
	void Rotate(const kaRotation &rotation, int id = -1) override;
	const kaVec3 &GetOrigin(int id = 0) const override;
	const kaMat3 &GetAxis(int id = 0) const override;

	// Not supported: a warning and an empty trace.
	void ClipTranslation(trace_t &results, const kaVec3 &translation, const kaClipModel *model) const override;
	void ClipRotation(trace_t &results, const kaRotation &rotation, const kaClipModel *model) const override;
	int ClipContents(const kaClipModel *model) const override;
	void DisableClip() override;
	void EnableClip() override;
	void UnlinkClip() override;
	void LinkClip() override;



	// The number of states in 8 bits, then the states.
	void WriteToSnapshot(kaBitMsgDelta &msg) const override;
	// Applied only when the number sent is the number held.
	void ReadFromSnapshot(const kaBitMsgDelta &msg) override;

	// Takes entry id out; the entries after it move down one place.
	void RemoveIndex(int id = 0, bool freeClipModel = true);

protected:
	kaList<staticPState_s> current;
	kaList<kaClipModel *> clipModels;

	void BindStates(const kaVec3 &masterOrigin, const kaMat3 &masterAxis, bool orientated) override;
	bool IsValidId(int id) const { return id >= 0 && id < clipModels.Num(); }
	// Links the clip model of entry id, if it has one.
	void LinkClipModel(int id);
};
