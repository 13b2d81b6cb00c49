// The world entity.
#include "vesk/world/WorldSpawn.h"

#include <cstdlib>

#include "kalib/services/FileSystem.h"
#include "vesk/Game_local.h"
#include "vesk/SysCvar.h"
#include "vesk/player/PlayerCVars.h"
#include "vesk/script/Thread.h"

// Sets up level-wide state as the world entity spawns: it publishes itself as gameLocal.world,
// turns map keys into console variables, then starts the level script's threads. Restore repeats
// only the console variables, because starting the script again would run its functions a second
// time. Both removal events end in the same error.
KA_GAME_CLASS_DEFINE(kaWorldspawn, kaEntity)
	KA_GAME_EVENT(EV_Remove, kaWorldspawn::Event_Remove)
	KA_GAME_EVENT(EV_SafeRemove, kaWorldspawn::Event_Remove)
KA_GAME_CLASS_END

kaWorldspawn::~kaWorldspawn() {
	// If gameLocal.world already points to another world, that pointer must survive this
	// destructor.
	if (gameLocal.world == this) {
		gameLocal.world = nullptr;
	}
}

void kaWorldspawn::Spawn() {
	gameLocal.world = this;
	ApplyCVars();
	StartLevelScript();
}

void kaWorldspawn::Save(kaSaveGame *) const {}

void kaWorldspawn::Restore(kaRestoreGame *) {
	ApplyCVars();
}

void kaWorldspawn::ApplyCVars() const {
	const char *gravity = spawnArgs.GetString("gravity", va("%f", DEFAULT_GRAVITY));
	g_gravity.SetFloat(float(atof(gravity)));
	if (atoi(spawnArgs.GetString("no_stamina", "0")) != 0) {
		pm_stamina.SetFloat(0.0f);
	}
}

void kaWorldspawn::StartLevelScript() {
	kaStr scriptName = gameLocal.GetMapName();
	scriptName.SetFileExtension(".script");
	if (fileSystem && fileSystem->ReadFile(scriptName.c_str(), nullptr, nullptr) > 0) {
		gameLocal.program.CompileFile(scriptName.c_str());
		if (const function_t *func = gameLocal.program.FindFunction("main")) {
			kaThread *thread = new kaThread(func);
			thread->DelayedStart(0);
		}
	}

	// Matching is by prefix, so keys "call", "call1" and "call_doors" each start a thread. A
	// missing "main" is passed over, but an unknown name here is an error.
	for (const kaKeyValue *kv = spawnArgs.MatchPrefix("call"); kv; kv = spawnArgs.MatchPrefix("call", kv)) {
		const function_t *func = gameLocal.program.FindFunction(kv->GetValue().c_str());
		if (!func) {
			gameLocal.Error("Function '%s' not found in script for '%s' key on worldspawn",
				kv->GetValue().c_str(), kv->GetKey().c_str());
		}
		kaThread *thread = new kaThread(func);
		thread->DelayedStart(0);
	}
}

void kaWorldspawn::Event_Remove() {
	gameLocal.Error("Tried to remove world");
}
