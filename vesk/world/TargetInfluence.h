// A target that switches a region of the map, and the local player's
// senses, into an altered state for a while: lights, speakers and GUIs
// near it (or among its targets) that carry alternative settings in their
// own keys swap to them with fades and flashes, the player's influence
// level and field of view change, and after a set time, or at the next
// activation, everything is put back.
#pragma once

#include "vesk/world/Target.h"

class kaUserInterface;

extern const kaEventDef EV_RestoreInfluence;
extern const kaEventDef EV_GatherEntities;
extern const kaEventDef EV_Flash;
extern const kaEventDef EV_ClearFlash;

class kaTarget_SetInfluence : public kaTarget {
public:
	KA_GAME_CLASS(kaTarget_SetInfluence);

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);
	void Think() override;

	const kaList<int> &GetLights() const { return lightEntities; }
	const kaList<int> &GetGuis() const { return guiEntities; }
	const kaList<int> &GetSounds() const { return soundEntities; }
	bool AwaitingRestore() const { return awaitingRestore; }

private:
	// The GUIs an activation replaced, one per render-entity slot.
	struct SavedGui_s {
		kaUserInterface *gui[3] = {nullptr, nullptr, nullptr};
	};

	void Event_Activate(kaEntity *activator);
	void Event_RestoreInfluence();
	void Event_GatherEntities();
	void Event_Flash(float flash, int out);
	void Event_ClearFlash(float flash);

	// The entity in the slot when it is of the type; null otherwise.
	static kaEntity *EntityOfType(int entityNumber, const kaTypeInfo &type);
	void FadeWorldSounds();

	kaList<int> lightEntities;
	kaList<int> guiEntities;
	kaList<int> soundEntities;
	kaList<int> staticEntities;
	float flashIn = 0.0f;
	float flashOut = 0.0f;
	float delay = 0.0f;
	kaStr flashInSound;
	kaStr flashOutSound;
	kaEntityPtr<kaEntity> switchToView;
	float fovStartTime = 0.0f;
	float fovDuration = 0.0f;
	float fovStartValue = 0.0f;
	float fovEndValue = 0.0f;
	float fovCurrentTime = 0.0f;
	float fovCurrentValue = 0.0f;
	bool worldSoundsFaded = false;
	bool awaitingRestore = false;
	kaList<SavedGui_s> savedGuis;
};
