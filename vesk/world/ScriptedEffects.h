// Scripted effects: radio chatter that raises and lowers the HUD's radio
// indicator around a message, phantom objects that shake their targets and
// hurl them one by one at an actor, and a shockwave, an expanding shell that
// shoves moveables and ragdolls outwards and hurts the player once.
#pragma once

#include "kalib/containers/List.h"
#include "vesk/entities/Entity.h"

class kaActor;

extern const kaEventDef EV_ResetRadioHud;

class kaFuncRadioChatter : public kaEntity {
public:
	KA_GAME_CLASS(kaFuncRadioChatter);

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	float GetTime() const { return time; }

private:
	float time = 0.0f;  // seconds the indicator stays up

	void Event_Activate(kaEntity *activator);
	void Event_ResetRadioHud(kaEntity *player);
};

class kaPhantomObjects : public kaEntity {
public:
	KA_GAME_CLASS(kaPhantomObjects);

	kaPhantomObjects();

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);
	void Think() override;

	int GetEndTime() const { return endTime; }
	const kaList<int> &GetTargetTimes() const { return targetTime; }

private:
	int endTime = 0;          // 0: no time limit, each object thrown once
	float throwTime = 0.0f;   // seconds over which all are thrown
	float shakeTime = 0.0f;   // seconds of shaking before each throw
	kaVec3 shakeAngles;
	float speed = 0.0f;
	int minWait = 0, maxWait = 0;  // ms between an object's throws
	kaEntityPtr<kaActor> target;
	kaList<int> targetTime;   // per target: the next throw, 0 when done
	kaList<kaVec3> targetPos; // per target: where it last saw the actor

	void Event_Activate(kaEntity *activator);
};

class kaShockwave : public kaEntity {
public:
	KA_GAME_CLASS(kaShockwave);

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);
	void Think() override;

	bool IsActive() const { return isActive; }
	float GetCurrentSize() const { return currentSize; }

private:
	bool isActive = false;
	int startTime = 0;
	int duration = 0;
	float startSize = 0.0f, endSize = 0.0f;
	float currentSize = 0.0f;  // the shell's radius at the last think
	float magnitude = 0.0f;
	float height = 0.0f;       // of the affected box; 0 for a cube
	bool playerDamaged = false;
	float playerDamageSize = 0.0f;

	void Event_Activate(kaEntity *activator);
};
