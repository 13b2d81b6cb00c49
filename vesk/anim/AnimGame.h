// What skeletal animation needs of the game object and of its entities
// beyond the game core's seam (vesk/gamesys/GameCore.h: messages, clocks,
// entity names and numbers) and the script machine's (an entity as a game
// object): the game's random generator, the cinematic state, look-ups of
// entity definitions, entities and script functions, and what frame
// commands and the animator do to an entity (think flags, sounds, skins,
// script calls, triggers, effects). The game object installs itself in
// `animGame` when it starts; until then the null object below answers.
#pragma once

#include "kalib/math/Math.h"
#include "vesk/gamesys/ThinkFlags.h"

class kaDeclSkin;
class kaDict;
class kaEntity;
class kaSoundShader;
class kaTestModelAnims;
struct function_t;

class kaAnimGame {
public:
	virtual ~kaAnimGame() {}

	// The game's generator (seed = seed * 69069 + 1), shared with the rest
	// of the game so that draws stay in order across saves and demos.
	virtual kaRandom &Random() = 0;
	// While a cinematic is being skipped no frames are built.
	virtual bool SkippingCinematic() const = 0;
	// An entity definition's keys (in multiplayer its "_mp" variant first);
	// null when there is none.
	virtual const kaDict *FindEntityDefDict(const char *name) = 0;
	// A function of the game's compiled scripts; null when none.
	virtual const function_t *FindFunction(const char *name) = 0;
	// The entity of that name; null when none.
	virtual kaEntity *FindEntity(const char *name) = 0;
	// Whether a local player is in the game, and whether cheat commands are
	// allowed (printing the refusal when not).
	virtual bool HasLocalPlayer() const = 0;
	virtual bool CheatsOk(bool requirePlayer) = 0;
	// The test model the console commands act on; null when none.
	virtual kaTestModelAnims *CurrentTestModel() = 0;

	virtual void BecomeActive(kaEntity *ent, int thinkFlags) = 0;
	virtual void BecomeInactive(kaEntity *ent, int thinkFlags) = 0;

	// Runs the function on the frame-command thread with the entity as self.
	virtual void CallFrameCommand(kaEntity *ent, const function_t *func) = 0;
	// Runs the function of that name of the entity's script object.
	virtual void CallObjectFrameCommand(kaEntity *ent, const char *funcName) = 0;
	// Sounds on an entity's channel, neither broadcast nor timed.
	virtual void StartSoundShader(kaEntity *ent, const kaSoundShader *shader, int channel, int shaderFlags) = 0;
	// The sound the entity's key names; false when the entity has no such key.
	virtual bool StartSound(kaEntity *ent, const char *soundKey, int channel, int shaderFlags) = 0;
	virtual bool CanPlayChatterSounds(kaEntity *ent) = 0;
	// Null clears the custom skin.
	virtual void SetSkin(kaEntity *ent, const kaDeclSkin *skin) = 0;
	// On the target's clock: its trigger signal, its activation by the
	// activator and its GUIs' trigger.
	virtual void TriggerEntity(kaEntity *target, kaEntity *activator) = 0;
	// Starts an effect declaration placed at the entity and bound to it.
	virtual void StartFx(const char *fx, kaEntity *ent) = 0;
};

// A game without a map: no entities and no scripts, a generator seeded at
// 0, entity definitions straight from the declaration manager.
class kaAnimGameNull : public kaAnimGame {
public:
	kaRandom &Random() override { return random; }
	bool SkippingCinematic() const override { return false; }
	const kaDict *FindEntityDefDict(const char *name) override;
	const function_t *FindFunction(const char *) override { return nullptr; }
	kaEntity *FindEntity(const char *) override { return nullptr; }
	bool HasLocalPlayer() const override { return false; }
	bool CheatsOk(bool) override { return true; }
	kaTestModelAnims *CurrentTestModel() override { return nullptr; }
	void BecomeActive(kaEntity *, int) override {}
	void BecomeInactive(kaEntity *, int) override {}
	void CallFrameCommand(kaEntity *, const function_t *) override {}
	void CallObjectFrameCommand(kaEntity *, const char *) override {}
	void StartSoundShader(kaEntity *, const kaSoundShader *, int, int) override {}
	bool StartSound(kaEntity *, const char *, int, int) override { return false; }
	bool CanPlayChatterSounds(kaEntity *) override { return false; }
	void SetSkin(kaEntity *, const kaDeclSkin *) override {}
	void TriggerEntity(kaEntity *, kaEntity *) override {}
	void StartFx(const char *, kaEntity *) override {}

private:
	kaRandom random;
};

extern kaAnimGame *animGame;
