// Small map entities: a plain spawnable entity, the player's start (also a
// teleporter's destination), the activator that touches triggers while it
// is on, the path corners monsters and scripts chain through, and the
// locations.
#pragma once

#include "vesk/entities/Entity.h"

class kaPlayer;

extern const kaEventDef EV_TeleportStage;
// The script's random pick of a path corner among an entity's targets.
extern const kaEventDef AI_RandomPath;

// An entity with no behaviour of its own.
class kaSpawnableEntity : public kaEntity {
public:
	KA_GAME_CLASS(kaSpawnableEntity);
};

// Where a player starts; activated, it teleports the player to itself, at
// once or in three visual stages ("visualFx").
class kaPlayerStart : public kaEntity {
public:
	KA_GAME_CLASS(kaPlayerStart);

	// The network event that teleports a player on the clients.
	static const int EVENT_TELEPORTPLAYER = EVENT_MAXEVENTS;

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);
	bool ClientReceiveEvent(int event, int time, const kaBitMsg &msg) override;
	void TeleportPlayer(kaPlayer *player);

	int GetTeleportStage() const { return teleportStage; }

private:
	void Event_TeleportPlayer(kaEntity *activator);
	void Event_TeleportStage(kaEntity *player);

	int teleportStage = 0;
};

// Touches the triggers it stands in while it thinks; activations switch it
// on and off.
class kaActivator : public kaEntity {
public:
	KA_GAME_CLASS(kaActivator);

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);
	void Think() override;

private:
	void Event_Activate(kaEntity *activator);

	bool stayOn = false;
};

// A waypoint; its targets are the corners that follow it.
class kaPathCorner : public kaEntity {
public:
	KA_GAME_CLASS(kaPathCorner);

	// A random path corner among source's targets other than ignore; null
	// when there is none.
	static kaPathCorner *RandomPath(const kaEntity *source, const kaEntity *ignore);
	// Every path corner's box for one frame (ai_showPaths).
	static void DrawDebugInfo();

private:
	void Event_RandomPath();
};

// A location entity names the render areas it stands in and those connected
// to them; the game spreads the names over the areas when a map is populated.
class kaLocationEntity : public kaEntity {
public:
	KA_GAME_CLASS(kaLocationEntity);

	// Without a "location" key the entity's name is the location's.
	void Spawn();

	// The name the player's display shows.
	const char *GetLocation() const { return spawnArgs.GetString("location"); }
};
