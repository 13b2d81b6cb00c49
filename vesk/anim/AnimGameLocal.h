// The game's side of skeletal animation: the game object's generator,
// cinematic state and look-ups, and what frame commands do to entities.
#pragma once

#include "vesk/anim/AnimGame.h"

// Forwards each request to gameLocal or to the entity passed in and holds no data of its own, so
// it can be installed at any time without set-up. The calls that act on an entity use the pointer
// unchecked: callers must pass a live one.
class kaAnimGameLocal : public kaAnimGame {
public:
	kaRandom &Random() override;
	bool SkippingCinematic() const override;
	const kaDict *FindEntityDefDict(const char *name) override;
	const function_t *FindFunction(const char *name) override;
	kaEntity *FindEntity(const char *name) override;
	bool HasLocalPlayer() const override;
	bool CheatsOk(bool requirePlayer) override;
	// Asked anew on each call, so the answer follows the game's current test model.
	kaTestModelAnims *CurrentTestModel() override;
	void BecomeActive(kaEntity *ent, int thinkFlags) override;
	void BecomeInactive(kaEntity *ent, int thinkFlags) override;
	void CallFrameCommand(kaEntity *ent, const function_t *func) override;
	// Ends in CallFrameCommand once the name is resolved.
	void CallObjectFrameCommand(kaEntity *ent, const char *funcName) override;
	void StartSoundShader(kaEntity *ent, const kaSoundShader *shader, int channel, int shaderFlags) override;
	bool StartSound(kaEntity *ent, const char *soundKey, int channel, int shaderFlags) override;
	bool CanPlayChatterSounds(kaEntity *ent) override;
	void SetSkin(kaEntity *ent, const kaDeclSkin *skin) override;
	void TriggerEntity(kaEntity *target, kaEntity *activator) override;
	void StartFx(const char *fx, kaEntity *ent) override;
};
