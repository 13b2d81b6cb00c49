// Map entities that move the world around the player: a liquid surface (all
// its behaviour is in its model), a model that shakes its orientation, a
// sound-driven earthquake that pushes physics objects, a render portal that
// opens and closes, area-awareness portals and obstacles that monsters route
// through or around, and the camera the portal sky is seen from.
#pragma once

#include "vesk/entities/Entity.h"
#include "vesk/physics/Physics_Parametric.h"

class kaLiquid : public kaEntity {
public:
	KA_GAME_CLASS(kaLiquid);

	void Spawn() {}
	void Save(kaSaveGame *) const {}
	void Restore(kaRestoreGame *) {}

private:
	void Event_Touch(kaEntity *, trace_t *) {}
};

class kaShaking : public kaEntity {
public:
	KA_GAME_CLASS(kaShaking);

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	bool IsShaking() const { return active; }

private:
	kaPhysics_Parametric physicsObj;
	bool active = false;

	void BeginShaking();
	void Event_Activate(kaEntity *activator);
};

class kaEarthQuake : public kaEntity {
public:
	KA_GAME_CLASS(kaEarthQuake);

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);
	void Think() override;

	bool IsDisabled() const { return disabled; }
	int GetNextTriggerTime() const { return nextTriggerTime; }
	int GetShakeStopTime() const { return shakeStopTime; }

private:
	int nextTriggerTime = 0;  // no activation before this time
	int shakeStopTime = 0;
	float wait = 0.0f;        // seconds between quakes on average
	float random = 0.0f;      // their random spread
	bool triggered = false;   // quakes only when triggered
	bool playerOriented = false;
	bool disabled = false;    // a timed quake switched off by a trigger
	float shakeTime = 0.0f;   // seconds one quake pushes objects

	void Event_Activate(kaEntity *activator);
	// The pause to the next quake, in seconds.
	float NextWait();
};

// Opens and closes the render portal it stands in.
class kaFuncPortal : public kaEntity {
public:
	KA_GAME_CLASS(kaFuncPortal);

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	int GetPortal() const { return portal; }
	bool IsClosed() const { return state; }

private:
	int portal = 0;
	bool state = false;  // closed

	void Event_Activate(kaEntity *activator);
	void ApplyState() const;
};

// Closes (true) or opens the area-awareness areas between clusters that it
// touches.
class kaFuncAASPortal : public kaEntity {
public:
	KA_GAME_CLASS(kaFuncAASPortal);

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	bool IsClosed() const { return state; }

private:
	bool state = false;

	void Event_Activate(kaEntity *activator);
};

// The same for the switchable obstacle areas.
class kaFuncAASObstacle : public kaEntity {
public:
	KA_GAME_CLASS(kaFuncAASObstacle);

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	bool IsClosed() const { return state; }

private:
	bool state = false;

	void Event_Activate(kaEntity *activator);
};

// Where the sky seen through portal-sky surfaces is drawn from; the last one
// to take it wins.
class kaPortalSky : public kaEntity {
public:
	KA_GAME_CLASS(kaPortalSky);

	void Spawn();

private:
	void Event_PostSpawn();
	void Event_Activate(kaEntity *activator);
};
