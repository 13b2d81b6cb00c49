// Triggers: invisible volumes that fire their targets and a script function
// when something touches them or when they are activated. kaTrigger is the
// base of every kind: its volume, the "call" function and the enable and
// disable pair. kaTrigger_Multi is the general one (wait, delay, random
// spreads, requirements, touch filters, facing, arming); the others fire for
// one named entity, on a timer, after a count, hurt what touches them, fade
// the screen, or run their function on everything inside them.
#pragma once

#include "kalib/Str.h"
#include "vesk/entities/Entity.h"

class kaClipModel;
struct function_t;

extern const kaEventDef EV_Enable;
extern const kaEventDef EV_Disable;
extern const kaEventDef EV_TriggerAction;
extern const kaEventDef EV_Timer;

class kaTrigger : public kaEntity {
public:
	KA_GAME_CLASS(kaTrigger);

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	// Trigger contents on and the clip linked again; off and unlinked.
	virtual void Enable();
	virtual void Disable();

	const function_t *GetScriptFunction() const { return scriptFunction; }
	// Starts the "call" function in a new thread at the next script run.
	void CallScript() const;
	// The triggers near the local player, their targets and functions, for
	// one frame (g_showTriggers).
	static void DrawDebugInfo();

protected:
	// Sets the contents of every clip model of the physics.
	void SetAllContents(int contents);
	// The warning's "name at (origin)" words.
	const char *OriginText() const;

	const function_t *scriptFunction = nullptr;

private:
	void Event_Enable();
	void Event_Disable();
};

// The wait, delay and random spreads of a trigger that fires again after a
// while, and the game time it is ready again.
struct triggerTiming_t {
	float wait = 0.0f;
	float random = 0.0f;
	float delay = 0.0f;
	float randomDelay = 0.0f;
	int readyTime = 0;

	// Reads the keys; spreads as long as their times are shortened with a
	// warning naming the class and the trigger.
	void Spawn(const kaDict &args, const char *className, const char *where);
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);
	bool Ready() const;
	// Blocks the trigger until the next millisecond, and past the delay and
	// its spread when it has one. True when the action is to run now; false
	// when it was posted to the trigger to run after the delay.
	bool Fire(kaEntity *trigger, kaEntity *activator);
	// After the action: ready again after the wait and its spread. Without a
	// wait the trigger removes itself, blocked for `removedBlockMs` meanwhile.
	void Rearm(kaEntity *trigger, int removedBlockMs);
};

class kaTrigger_Multi : public kaTrigger {
public:
	KA_GAME_CLASS(kaTrigger_Multi);

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	// Whether a player activator faces the trigger's first axis closely
	// enough ("facing", "angleLimit"); others always do.
	bool CheckFacing(kaEntity *activator) const;
	void TriggerAction(kaEntity *activator);

private:
	void Event_Touch(kaEntity *other, trace_t *trace);
	void Event_Trigger(kaEntity *activator);
	void Event_TriggerAction(kaEntity *activator);
	// Acts now or after the delay.
	void Fire(kaEntity *activator);

	triggerTiming_t timing;
	kaStr requires;
	int removeItem = 0;
	bool touchPlayers = false;
	bool touchOthers = false;
	bool triggerFirst = false;
	bool triggerWithSelf = false;
};

// Fires only for the entity of one name.
class kaTrigger_EntityName : public kaTrigger {
public:
	KA_GAME_CLASS(kaTrigger_EntityName);

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);
	void TriggerAction(kaEntity *activator);

private:
	void Event_Touch(kaEntity *other, trace_t *trace);
	void Event_Trigger(kaEntity *activator);
	void Event_TriggerAction(kaEntity *activator);
	void Fire(kaEntity *activator);

	triggerTiming_t timing;
	bool triggerFirst = false;
	kaStr entityName;
};

// Fires its targets every "wait" seconds while it is on.
class kaTrigger_Timer : public kaTrigger {
public:
	KA_GAME_CLASS(kaTrigger_Timer);

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);
	void Enable() override;
	void Disable() override;

private:
	void Event_Timer();
	void Event_Use(kaEntity *activator);
	void SwitchOn();
	void SwitchOff();

	float random = 0.0f;
	float wait = 0.0f;
	bool on = false;
	float delay = 0.0f;
	kaStr onName;
	kaStr offName;
};

// Fires on every "count"th activation.
class kaTrigger_Count : public kaTrigger {
public:
	KA_GAME_CLASS(kaTrigger_Count);

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

private:
	void Event_Trigger(kaEntity *activator);
	void Event_TriggerAction(kaEntity *activator);

	int countGoal = 0;
	int countSoFar = 0;
	float delay = 0.0f;
};

// Damages what touches it, at most once per "delay" for the whole volume.
class kaTrigger_Hurt : public kaTrigger {
public:
	KA_GAME_CLASS(kaTrigger_Hurt);

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

private:
	void Event_Touch(kaEntity *other, trace_t *trace);
	void Event_Toggle(kaEntity *activator);

	bool on = false;
	float delay = 0.0f;
	int readyTime = 0;
};

// Fades the local player's screen to its colour, then fires its targets.
class kaTrigger_Fade : public kaTrigger {
public:
	KA_GAME_CLASS(kaTrigger_Fade);

private:
	void Event_Trigger(kaEntity *activator);
};

// While on, runs its function on every entity inside it at every tic; its
// volume itself no longer collides.
class kaTrigger_Touch : public kaTrigger {
public:
	KA_GAME_CLASS(kaTrigger_Touch);

	~kaTrigger_Touch() override;
	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);
	void Think() override;
	void Enable() override;
	void Disable() override;
	void TouchEntities();

private:
	void Event_Trigger(kaEntity *activator);

	kaClipModel *touchModel = nullptr;
};
