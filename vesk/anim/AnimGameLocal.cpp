// What the animation code asks of the game, answered by the game object and
// its entities; the game installs it in `animGame` when it starts.
#include "vesk/anim/AnimGameLocal.h"
#include "vesk/Game_local.h"

#include "vesk/anim/TestModel.h"
#include "vesk/entities/Entity.h"
#include "vesk/entities/Fx.h"
#include "vesk/script/Thread.h"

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

// The game's test model pointer is a plain entity, so its type is checked before the cast; no test
// model and an entity of another type both give null.
kaTestModelAnims *kaAnimGameLocal::CurrentTestModel() {
	kaEntity *current = gameLocal.testmodel;
	return current && current->IsType(kaTestModel::Type) ? &static_cast<kaTestModel *>(current)->Anims() : nullptr;
}

void kaAnimGameLocal::BecomeActive(kaEntity *ent, int thinkFlags) {
	ent->BecomeActive(thinkFlags);
}

void kaAnimGameLocal::BecomeInactive(kaEntity *ent, int thinkFlags) {
	ent->BecomeInactive(thinkFlags);
}

// Without a frame-command thread the call is dropped silently. Otherwise the function is set up on
// the thread and executed at once, before this returns.
void kaAnimGameLocal::CallFrameCommand(kaEntity *ent, const function_t *func) {
	if (!gameLocal.frameCommandThread) {
		return;
	}
	gameLocal.frameCommandThread->CallFunction(ent, func, true);
	gameLocal.frameCommandThread->Execute();
}

// Looks the name up in the entity's own script object and passes the result to CallFrameCommand,
// so it is dropped in the same way when there is no thread. A missing function is a game error for
// any entity but a test model.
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

// The result is the entity's own answer, which tells the caller whether its key named a sound;
// StartSoundShader above has the shader already and reports nothing.
bool kaAnimGameLocal::StartSound(kaEntity *ent, const char *soundKey, int channel, int shaderFlags) {
	return ent->StartSound(soundKey, channel, shaderFlags, false, nullptr);
}

bool kaAnimGameLocal::CanPlayChatterSounds(kaEntity *ent) {
	return ent->CanPlayChatterSounds();
}

void kaAnimGameLocal::SetSkin(kaEntity *ent, const kaDeclSkin *skin) {
	ent->SetSkin(skin);
}

// The clock object has to be a named local: it keeps the target's time group in force until the
// function ends, so the signal, the activation event and the GUI trigger all run on it. An unnamed
// temporary would be gone before the first of them.
void kaAnimGameLocal::TriggerEntity(kaEntity *target, kaEntity *activator) {
	SetTimeState clock(target->timeGroup);
	target->Signal(SIG_TRIGGER);
	target->ProcessEvent(&EV_Activate, activator);
	target->TriggerGuis();
}

// No position or axis is given, so the effect takes its place from the entity.
void kaAnimGameLocal::StartFx(const char *fx, kaEntity *ent) {
	kaEntityFx::StartFx(fx, nullptr, nullptr, ent, true);
}
