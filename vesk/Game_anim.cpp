// What the animation code asks of the game, answered by the game object and
// its entities: the game object's generator, cinematic state and look-ups,
// and what frame commands do to entities. The game installs it in
// `animGame` when it starts (kaGameLocal::AnimServices).
#include "vesk/Game_local.h"

#include "vesk/anim/AnimGame.h"
#include "vesk/commands/TestModel.h"
#include "vesk/entities/Entity.h"
#include "vesk/entities/Fx.h"
#include "vesk/script/Thread.h"

namespace {

// Keeps no state of its own: calls about the game read gameLocal, and calls about an entity go to
// that entity's own methods. Entity pointers are used without a null check, so the caller must
// pass a live entity.
class kaAnimGameLocal : public kaAnimGame {
public:
	kaRandom &Random() override;
	bool SkippingCinematic() const override;
	const kaDict *FindEntityDefDict(const char *name) override;
	const function_t *FindFunction(const char *name) override;
	kaEntity *FindEntity(const char *name) override;
	bool HasLocalPlayer() const override;
	bool CheatsOk(bool requirePlayer) override;
	kaTestModelAnims *CurrentTestModel() override;
	void BecomeActive(kaEntity *ent, int thinkFlags) override;
	void BecomeInactive(kaEntity *ent, int thinkFlags) override;
	void CallFrameCommand(kaEntity *ent, const function_t *func) override;
	void CallObjectFrameCommand(kaEntity *ent, const char *funcName) override;
	void StartSoundShader(kaEntity *ent, const kaSoundShader *shader, int channel, int shaderFlags) override;
	bool StartSound(kaEntity *ent, const char *soundKey, int channel, int shaderFlags) override;
	bool CanPlayChatterSounds(kaEntity *ent) override;
	void SetSkin(kaEntity *ent, const kaDeclSkin *skin) override;
	void TriggerEntity(kaEntity *target, kaEntity *activator) override;
	void StartFx(const char *fx, kaEntity *ent) override;
};

// Hands out the game's own generator by reference, so each draw by the animation code advances the
// sequence the rest of the game uses.
kaRandom &kaAnimGameLocal::Random() {
	return gameLocal.random;
}

bool kaAnimGameLocal::SkippingCinematic() const {
	return gameLocal.skipCinematic;
}

const kaDict *kaAnimGameLocal::FindEntityDefDict(const char *name) {
	return gameLocal.FindEntityDefDict(name, false);
}

const function_t *kaAnimGameLocal::FindFunction(const char *name) {
	return gameLocal.program.FindFunction(name);
}

kaEntity *kaAnimGameLocal::FindEntity(const char *name) {
	return gameLocal.FindEntity(name);
}

bool kaAnimGameLocal::HasLocalPlayer() const {
	return gameLocal.GetLocalPlayer() != nullptr;
}

bool kaAnimGameLocal::CheatsOk(bool requirePlayer) {
	return gameLocal.CheatsOk(requirePlayer);
}

kaTestModelAnims *kaAnimGameLocal::CurrentTestModel() {
	kaEntity *current = gameLocal.testmodel;
	// The game keeps the test model as a plain kaEntity, so its type is checked before the cast.
	// No test model, or an entity of another type, gives null.
	return current && current->IsType(kaTestModel::Type) ? &static_cast<kaTestModel *>(current)->Anims() : nullptr;
}

void kaAnimGameLocal::BecomeActive(kaEntity *ent, int thinkFlags) {
	// Goes through the entity instead of setting thinkFlags directly, because the entity also
	// keeps the active list and the deactivation count in step.
	ent->BecomeActive(thinkFlags);
}

void kaAnimGameLocal::BecomeInactive(kaEntity *ent, int thinkFlags) {
	ent->BecomeInactive(thinkFlags);
}

// Runs the function on the one thread the game keeps for frame commands. Without that thread the
// command is dropped silently.
void kaAnimGameLocal::CallFrameCommand(kaEntity *ent, const function_t *func) {
	if (!gameLocal.frameCommandThread) {
		return;
	}
	gameLocal.frameCommandThread->CallFunction(ent, func, true);
	gameLocal.frameCommandThread->Execute();
}

// Finds the function by name in the entity's script object at each call, then runs it through
// CallFrameCommand. A missing function is an error except on a test model.
void kaAnimGameLocal::CallObjectFrameCommand(kaEntity *ent, const char *funcName) {
	const function_t *func = ent->scriptObject.GetFunction(funcName);
	if (!func) {
		// a test model plays another entity's anims without its script object
		if (ent->IsType(kaTestModel::Type)) {
			return;
		}
		gameLocal.Error("Unknown function '%s' called for frame command on entity '%s'", funcName, ent->name.c_str());
	}
	CallFrameCommand(ent, func);
}

void kaAnimGameLocal::StartSoundShader(kaEntity *ent, const kaSoundShader *shader, int channel, int shaderFlags) {
	ent->StartSoundShader(shader, channel, shaderFlags, false, nullptr);
}

bool kaAnimGameLocal::StartSound(kaEntity *ent, const char *soundKey, int channel, int shaderFlags) {
	return ent->StartSound(soundKey, channel, shaderFlags, false, nullptr);
}

bool kaAnimGameLocal::CanPlayChatterSounds(kaEntity *ent) {
	return ent->CanPlayChatterSounds();
}

void kaAnimGameLocal::SetSkin(kaEntity *ent, const kaDeclSkin *skin) {
	ent->SetSkin(skin);
}

void kaAnimGameLocal::TriggerEntity(kaEntity *target, kaEntity *activator) {
	// The target's time group is selected first, so that whatever the trigger sets off reads the
	// target's clock and not that of the entity being animated.
	SetTimeState clock(target->timeGroup);
	// Three separate reactions in a fixed order: script signal, activate event, then GUIs. Of
	// these only the event is given the activator.
	target->Signal(SIG_TRIGGER);
	target->ProcessEvent(&EV_Activate, activator);
	target->TriggerGuis();
}

void kaAnimGameLocal::StartFx(const char *fx, kaEntity *ent) {
	kaEntityFx::StartFx(fx, nullptr, nullptr, ent, true);
}

// The single instance, shared by all callers; with no fields there is nothing to reset between
// maps.
kaAnimGameLocal animGameLocal;

}  // namespace

// The way out of the unnamed namespace: callers get the interface type, and the reference stays
// good because the object is static.
kaAnimGame &kaGameLocal::AnimServices() {
	return animGameLocal;
}
