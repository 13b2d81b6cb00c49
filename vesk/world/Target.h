// Targets: invisible point entities that act when something activates them,
// most of them on the entities of their own target list. Activation runs at
// once, inside the activator's call. These act on entities, lights,
// materials, models, spawn keys, scripts and sound classes, and on the
// player, the session and the level.
#pragma once

#include "kalib/math/Vector.h"
#include "vesk/entities/Entity.h"

extern const kaEventDef EV_RestoreVolume;
extern const kaEventDef EV_TipOff;

class kaTarget : public kaEntity {
public:
	KA_GAME_CLASS(kaTarget);
};

// Removes its targets, then itself.
class kaTarget_Remove : public kaTarget {
public:
	KA_GAME_CLASS(kaTarget_Remove);

private:
	void Event_Activate(kaEntity *activator);
};

// Shows its targets, then removes itself.
class kaTarget_Show : public kaTarget {
public:
	KA_GAME_CLASS(kaTarget_Show);

private:
	void Event_Activate(kaEntity *activator);
};

// Damages its targets with "def_damage".
class kaTarget_Damage : public kaTarget {
public:
	KA_GAME_CLASS(kaTarget_Damage);

private:
	void Event_Activate(kaEntity *activator);
};

// Sets the colour and shader parameters of its targets; with "toggle" a
// parameter of 0 or 1 takes the other value the next time.
class kaTarget_SetShaderParm : public kaTarget {
public:
	KA_GAME_CLASS(kaTarget_SetShaderParm);

private:
	void Event_Activate(kaEntity *activator);
};

// Starts the time of its targets' materials now.
class kaTarget_SetShaderTime : public kaTarget {
public:
	KA_GAME_CLASS(kaTarget_SetShaderTime);

private:
	void Event_Activate(kaEntity *activator);
};

// Starts the time of one of the game's global shader parameters now.
class kaTarget_SetGlobalShaderTime : public kaTarget {
public:
	KA_GAME_CLASS(kaTarget_SetGlobalShaderTime);

private:
	void Event_Activate(kaEntity *activator);
};

// Fades its targets' colour to its own over "fadetime" seconds.
class kaTarget_FadeEntity : public kaTarget {
public:
	KA_GAME_CLASS(kaTarget_FadeEntity);

	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);
	void Think() override;

private:
	void Event_Activate(kaEntity *activator);

	kaVec4 fadeFrom = kaVec4(0.0f, 0.0f, 0.0f, 0.0f);
	int fadeStartTime = 0;
	int fadeEndTime = 0;
};

// Fades its target lights in or out over "fadetime" seconds.
class kaTarget_LightFadeIn : public kaTarget {
public:
	KA_GAME_CLASS(kaTarget_LightFadeIn);

private:
	void Event_Activate(kaEntity *activator);
};

class kaTarget_LightFadeOut : public kaTarget {
public:
	KA_GAME_CLASS(kaTarget_LightFadeOut);

private:
	void Event_Activate(kaEntity *activator);
};

// Spawns the items its "item" keys name and gives them to the local player;
// "onSpawn" gives them once the map has started.
class kaTarget_Give : public kaTarget {
public:
	KA_GAME_CLASS(kaTarget_Give);

	void Spawn();

private:
	void Event_Activate(kaEntity *activator);
};

// Gives its targets the model "newmodel".
class kaTarget_SetModel : public kaTarget {
public:
	KA_GAME_CLASS(kaTarget_SetModel);

	void Spawn();

private:
	void Event_Activate(kaEntity *activator);
};

// Writes the "key;value" texts of its "keyval" keys into its targets' spawn
// keys, and the "gui_" ones into their GUIs.
class kaTarget_SetKeyVal : public kaTarget {
public:
	KA_GAME_CLASS(kaTarget_SetKeyVal);

private:
	void Event_Activate(kaEntity *activator);
};

// Unlocks its target doors that are locked and locks the others at the
// "locked" level.
class kaTarget_LockDoor : public kaTarget {
public:
	KA_GAME_CLASS(kaTarget_LockDoor);

private:
	void Event_Activate(kaEntity *activator);
};

// Runs the "call" function of each target's script object, at once.
class kaTarget_CallObjectFunction : public kaTarget {
public:
	KA_GAME_CLASS(kaTarget_CallObjectFunction);

private:
	void Event_Activate(kaEntity *activator);
};

// Fades a sound class of the game's sound world, and back later.
class kaTarget_FadeSoundClass : public kaTarget {
public:
	KA_GAME_CLASS(kaTarget_FadeSoundClass);

private:
	void Event_Activate(kaEntity *activator);
	void Event_RestoreVolume();
};

// Hands the session a command ("command").
class kaTarget_SessionCommand : public kaTarget {
public:
	KA_GAME_CLASS(kaTarget_SessionCommand);

private:
	void Event_Activate(kaEntity *activator);
};

// Ends the level: the session loads "nextMap", or the game ends.
class kaTarget_EndLevel : public kaTarget {
public:
	KA_GAME_CLASS(kaTarget_EndLevel);

private:
	void Event_Activate(kaEntity *activator);
};

// Waits for the local player to press the attack button, then fires its
// targets; a second activation cancels the wait.
class kaTarget_WaitForButton : public kaTarget {
public:
	KA_GAME_CLASS(kaTarget_WaitForButton);

	void Think() override;

private:
	void Event_Activate(kaEntity *activator);
};

// Turns the stamina rule on (at the players' "pm_stamina") or off.
class kaTarget_EnableStamina : public kaTarget {
public:
	KA_GAME_CLASS(kaTarget_EnableStamina);

private:
	void Event_Activate(kaEntity *activator);
};

// Moves the local player's field of view to "fov" over "time" seconds, then
// gives the normal one back.
class kaTarget_SetFov : public kaTarget {
public:
	KA_GAME_CLASS(kaTarget_SetFov);

	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);
	void Think() override;
	// The field of view at the time (ms).
	int Evaluate(float time);

private:
	void Event_Activate(kaEntity *activator);

	float fovStartTime = 0.0f;
	float fovDuration = 0.0f;
	int fovStartValue = 0;
	int fovEndValue = 0;
	float fovCurrentTime = 0.0f;
	int fovCurrentValue = 0;
};

// Gives the local player the e-mail "email"; without a PDA it tells the
// player one is needed.
class kaTarget_GiveEmail : public kaTarget {
public:
	KA_GAME_CLASS(kaTarget_GiveEmail);

	void Spawn() {}

private:
	void Event_Activate(kaEntity *activator);
};

// Writes the mission objective "text" into the local player's PDA screen.
class kaTarget_SetPrimaryObjective : public kaTarget {
public:
	KA_GAME_CLASS(kaTarget_SetPrimaryObjective);

private:
	void Event_Activate(kaEntity *activator);
};

// Shows a tip to the local player and takes it down once the player has
// walked away from where he stood two seconds after it appeared.
class kaTarget_Tip : public kaTarget {
public:
	KA_GAME_CLASS(kaTarget_Tip);

	void Spawn() {}
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	const kaVec3 &TipOrigin() const { return tipOrigin; }

private:
	void Event_Activate(kaEntity *activator);
	void Event_TipOff();
	void Event_GetPlayerPos();

	kaVec3 tipOrigin = kaVec3(0.0f, 0.0f, 0.0f);
};

// Gives the local player the security clearance "text_security".
class kaTarget_GiveSecurity : public kaTarget {
public:
	KA_GAME_CLASS(kaTarget_GiveSecurity);

private:
	void Event_Activate(kaEntity *activator);
};

// Takes the players' weapons away ("disable") or gives them back, then
// selects "weapon".
class kaTarget_EnableLevelWeapons : public kaTarget {
public:
	KA_GAME_CLASS(kaTarget_EnableLevelWeapons);

private:
	void Event_Activate(kaEntity *activator);
};

// Removes the weapons its "weapon" keys name from every player, who is left
// with the fists.
class kaTarget_RemoveWeapons : public kaTarget {
public:
	KA_GAME_CLASS(kaTarget_RemoveWeapons);

private:
	void Event_Activate(kaEntity *activator);
};

// Arms the trigger "triggerName" of the level "levelName" for every player.
class kaTarget_LevelTrigger : public kaTarget {
public:
	KA_GAME_CLASS(kaTarget_LevelTrigger);

private:
	void Event_Activate(kaEntity *activator);
};
