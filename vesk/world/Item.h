// Items: what a player picks up by walking into it or by triggering it. The
// item decides when the pickup happens, what becomes of the item afterwards
// (hidden, removed, respawned) and how it waits (spinning and bobbing); what
// the player receives is the inventory's business, read from the item's
// "inv_" keys. Servers decide pickups and respawns, clients follow through
// the item's events and one snapshot bit.
//
// Beside the plain item: power-ups; objectives with their completion
// entities, video discs, PDAs and item removers (the player's records of
// them); moveable items, which lie in the world as rigid bodies and are what
// entities drop when they die or gib.
#pragma once

#include "kalib/containers/List.h"
#include "vesk/entities/Entity.h"
#include "vesk/physics/Physics_RigidBody.h"

class kaAnimatedEntity;
class kaDeclParticle;
class kaMaterial;
class kaPlayer;

extern const kaEventDef EV_DropToFloor;
extern const kaEventDef EV_RespawnItem;
extern const kaEventDef EV_RespawnFx;
extern const kaEventDef EV_GetPlayerPos;
extern const kaEventDef EV_HideObjective;
extern const kaEventDef EV_CamShot;

class kaItem : public kaEntity {
public:
	KA_GAME_CLASS(kaItem);

	// Network events, after the entity's own.
	enum {
		EVENT_PICKUP = EVENT_MAXEVENTS,
		EVENT_RESPAWN,
		EVENT_RESPAWNFX,
	};
	// Seconds a picked-up item of a multiplayer game takes to come back when
	// its "respawn" key says 0.
	static constexpr float MULTIPLAYER_RESPAWN_SECONDS = 20.0f;
	// Milliseconds a picked-up item that does not come back lingers hidden.
	static constexpr int REMOVE_DELAY_MS = 5000;

	kaItem();
	~kaItem() override;
	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	void Think() override;
	void Present() override;
	void ClientPredictionThink() override;
	void WriteToSnapshot(kaBitMsgDelta &msg) const override;
	void ReadFromSnapshot(const kaBitMsgDelta &msg) override;
	bool ClientReceiveEvent(int event, int time, const kaBitMsg &msg) override;

	// The item's "inv_" keys with the prefix taken off.
	void GetAttributes(kaDict &attributes) const;
	virtual bool GiveToPlayer(kaPlayer *player);
	// Gives the item to the player and takes it out of the world; false
	// (the item untouched) when the player took nothing.
	virtual bool Pickup(kaPlayer *player);

	bool TouchPickup() const { return touchPickup; }
	bool Spinning() const { return spinning; }
	const kaVec3 &SpawnOrigin() const { return spawnOrigin; }

	// The highlight shell's pulse for the view: once per view time.
	static bool ModelCallback(renderEntity_s *renderEntity, const renderView_s *renderView);

protected:
	void Event_DropToFloor();
	void Event_Touch(kaEntity *other, trace_t *trace);
	void Event_Trigger(kaEntity *activator);
	void Event_Respawn();
	void Event_RespawnFx();

private:
	bool UpdateRenderEntity(renderEntity_s *renderEntity, const renderView_s *renderView);
	void FreeShell();

	kaVec3 spawnOrigin;
	bool spinning;
	bool pulsing;
	bool touchPickup;
	int shellHandle;
	const kaMaterial *shellMaterial;
	bool lookedAt;
	int lookStartTime;
	int lastPulseCycle;
	int lastShellViewTime;
	renderEntity_s shell;
};

// A timed power ("type", for "time" seconds).
class kaItemPowerup : public kaItem {
public:
	KA_GAME_CLASS(kaItemPowerup);

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);
	bool GiveToPlayer(kaPlayer *player) override;

private:
	int duration = 0;  // seconds
	int powerupType = 0;
};

// Shows the player an objective when triggered and enables its completion
// entity; the notice closes once the player walks away from where it stood.
class kaObjective : public kaItem {
public:
	KA_GAME_CLASS(kaObjective);

	// How far the player walks from where it stood before the notice closes.
	static constexpr float HIDE_DISTANCE = 64.0f;

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

private:
	void Event_Trigger(kaEntity *activator);
	void Event_HideObjective(kaEntity *entity);
	void Event_GetPlayerPos();
	void Event_CamShot();

	kaVec3 hideOrigin;
};

// Gives its "video".
class kaVideoCDItem : public kaItem {
public:
	KA_GAME_CLASS(kaVideoCDItem);
	bool GiveToPlayer(kaPlayer *player) override;
};

// Gives its "pda_name".
class kaPDAItem : public kaItem {
public:
	KA_GAME_CLASS(kaPDAItem);
	bool GiveToPlayer(kaPlayer *player) override;
};

// An item lying in the world as a rigid body; a trigger box that follows it
// makes it touchable.
class kaMoveableItem : public kaItem {
public:
	KA_GAME_CLASS(kaMoveableItem);

	// Milliseconds a dropped item lies in the world when its dropper says 0.
	static constexpr int DROP_REMOVE_DELAY_MS = 300000;

	kaMoveableItem();
	~kaMoveableItem() override;
	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	void Think() override;
	bool Collide(const trace_t &collision, const kaVec3 &velocity) override;
	void WriteToSnapshot(kaBitMsgDelta &msg) const override;
	void ReadFromSnapshot(const kaBitMsgDelta &msg) override;
	bool Pickup(kaPlayer *player) override;

	// The trigger box goes where the item is, unturned.
	void LinkPickupTrigger();
	// The smoke of "smoke_gib", then the item removes itself.
	void Gib(const kaVec3 &dir, const char *damageDefName);

	const kaPhysics_RigidBody &RigidBody() const { return physicsObj; }
	const kaClipModel *PickupTrigger() const { return pickupTrigger; }

	// Spawns the item class and throws it; it becomes touchable activateDelay
	// ms later (at once for 0) and goes removeDelay ms later (5 minutes for
	// 0). Null when the class does not spawn.
	static kaEntity *DropItem(const char *classname, const kaVec3 &origin, const kaMat3 &axis,
		const kaVec3 &velocity, int activateDelay, int removeDelay);
	// Drops the items the entity's "def_drop<kind>Item" keys name, at their
	// joints; the dropped items join the list when one is given.
	static void DropItems(kaAnimatedEntity *ent, const char *kind, kaList<kaEntity *> *list);

private:
	void Event_DropToFloor() {}
	void Event_Gib(const char *damageDefName);

	kaPhysics_RigidBody physicsObj;
	kaClipModel *pickupTrigger;
	const kaDeclParticle *smokeTrail;
	int smokeTrailTime;
	int nextBounceSoundTime;
};

// A moveable item that gives its "pda_name".
class kaMoveablePDAItem : public kaMoveableItem {
public:
	KA_GAME_CLASS(kaMoveablePDAItem);
	bool GiveToPlayer(kaPlayer *player) override;
};

// Takes the inventory item "remove" from the player that triggers it.
class kaItemRemover : public kaEntity {
public:
	KA_GAME_CLASS(kaItemRemover);

	void Spawn() {}
	void RemoveItem(kaPlayer *player);

private:
	void Event_Trigger(kaEntity *activator);
};

// Completes the objective of its "objectivetitle" once that objective has
// been shown.
class kaObjectiveComplete : public kaItemRemover {
public:
	KA_GAME_CLASS(kaObjectiveComplete);

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

private:
	void Event_Trigger(kaEntity *activator);
	void Event_HideObjective(kaEntity *entity);
	void Event_GetPlayerPos();

	kaVec3 hideOrigin;
};
