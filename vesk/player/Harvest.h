// Harvestable bodies: the invisible companion of a body that a player with
// the right weapon harvests by touching it, and the map's headed ragdoll
// that brings its own. They are the player's, whose weapon and inventory the
// harvest reaches.
#pragma once

#include "vesk/EntitySlots.h"
#include "vesk/af/AFEntity.h"

class kaEntityFx;
class kaPlayer;

// The invisible companion of a body that can be harvested: a trigger around
// the body that a player with the right weapon touches, and the timed burn,
// effect, give and removal that follow.
class kaHarvestable : public kaEntity {
public:
	KA_GAME_CLASS(kaHarvestable);

	kaHarvestable();
	~kaHarvestable() override;

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	// Attaches the harvestable to the body.
	void Init(kaEntity *parent);
	void SetParent(kaEntity *parent) { parentEnt = parent; }
	void Think() override;
	// The body is gibbed: its harvest sound stops.
	void Gib();

	kaClipModel *GetTrigger() const { return trigger; }
	int GetStartTime() const { return startTime; }
	bool Given() const { return given; }

protected:
	kaEntityPtr<kaEntity> parentEnt;
	float triggerSize;
	kaClipModel *trigger;
	float giveDelay;
	float removeDelay;
	bool given;
	kaEntityPtr<kaPlayer> player;
	int startTime;
	bool fxFollowPlayer;
	kaEntityPtr<kaEntityFx> fx;
	kaStr fxOrient;

	void BeginBurn();
	void BeginFX();
	bool GetFxOrientationAxis(kaMat3 &axis) const;
	// The body's bounds grown by the size, relative to the body's origin.
	void CalcTriggerBounds(float size, kaBounds &bounds) const;
	void Event_SpawnHarvestTrigger();
	void Event_Touch(kaEntity *other, trace_t *trace);
};

// A map's ragdoll with a head that can be harvested.
class kaAFEntity_Harvest : public kaAFEntity_WithAttachedHead {
public:
	KA_GAME_CLASS(kaAFEntity_Harvest);

	~kaAFEntity_Harvest() override;

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	void Think() override;
	void Gib(const kaVec3 &dir, const char *damageDefName) override;
	kaHarvestable *GetHarvestable() const { return harvestEnt.GetEntity(); }

protected:
	kaEntityPtr<kaHarvestable> harvestEnt;

	void Event_SpawnHarvestEntity();
};
