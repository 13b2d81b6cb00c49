// The targets.
#include "vesk/world/Target.h"
#include "vesk/Game_local.h"

#include <cstring>

#include "cm/CollisionModel.h"
#include "framework/decl/DeclManager.h"
#include "framework/services/ModelManager.h"
#include "framework/services/UserInterface.h"
#include "framework/services/sound.h"
#include "kalib/LangDict.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/Common.h"
#include "vesk/SysCvar.h"
#include "vesk/entities/Light.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/player/Player.h"
#include "vesk/player/PlayerCVars.h"
#include "vesk/script/Thread.h"
#include "vesk/world/Item.h"
#include "vesk/world/Mover.h"
#include "vesk/world/WorldSpawn.h"

// Carries out the map's triggered actions. Each class derived from kaTarget here answers
// EV_Activate, reads its spawn keys and acts on its targets list, the local player, the client
// slots or game-wide state. Most finish inside that one call. Those that take time either turn on
// TH_THINK and clear it when done, or post themselves a later event. An entry of the targets list
// may no longer lead to an entity, so the loops test GetEntity before using it.
const kaEventDef EV_RestoreVolume("<RestoreVolume>", nullptr);
const kaEventDef EV_TipOff("<TipOff>", nullptr);

namespace {

const int SHADERPARM_TIMEOFFSET = 4;

// Converts seconds to whole milliseconds, dropping any fraction: 1.5 becomes 1500.
int Ms(float seconds) {
	return int(seconds * 1000.0f);
}

// Minus the game time in seconds: a material time that starts now.
float TimeNow() {
	// At game time 12000 this gives -12; added to a time of 12 seconds it yields 0.
	return -(0.001f * float(gameLocal.time));
}

// The local player; null on a dedicated server.
kaPlayer *LocalPlayer() {
	return static_cast<kaPlayer *>(gameLocal.GetLocalPlayer());
}

// The players of the client slots, for the targets that act on all of them.
template <typename F>
void ForEachClient(F f) {
	// Players occupy the first numClients entity slots. A slot may be empty, so both the pointer
	// and the type are checked before the cast.
	for (int i = 0; i < gameLocal.numClients && i < MAX_GENTITIES; i++) {
		kaEntity *ent = gameLocal.entities[i];
		if (ent && ent->IsType(kaPlayer::Type)) {
			f(static_cast<kaPlayer *>(ent));
		}
	}
}

}  // namespace

// The common base adds no event handlers; each derived class registers its own EV_Activate.
KA_GAME_CLASS_DEFINE(kaTarget, kaEntity)
KA_GAME_CLASS_END

// ---------------------------------------------------------------- remove and show

KA_GAME_CLASS_DEFINE(kaTarget_Remove, kaTarget)
	KA_GAME_EVENT(EV_Activate, kaTarget_Remove::Event_Activate)
KA_GAME_CLASS_END

void kaTarget_Remove::Event_Activate(kaEntity *) {
	for (int i = 0; i < targets.Num(); i++) {
		if (kaEntity *ent = targets[i].GetEntity()) {
			// Removal is posted rather than done here, so no entity is deleted while the list is
			// being walked.
			ent->PostEventMS(&EV_Remove, 0);
		}
	}
	// The target removes itself too, so it works once.
	PostEventMS(&EV_Remove, 0);
}

KA_GAME_CLASS_DEFINE(kaTarget_Show, kaTarget)
	KA_GAME_EVENT(EV_Activate, kaTarget_Show::Event_Activate)
KA_GAME_CLASS_END

void kaTarget_Show::Event_Activate(kaEntity *) {
	for (int i = 0; i < targets.Num(); i++) {
		if (kaEntity *ent = targets[i].GetEntity()) {
			ent->Show();
		}
	}
	// Like the removing target, this one is spent after a single activation.
	PostEventMS(&EV_Remove, 0);
}

// ---------------------------------------------------------------- damage

KA_GAME_CLASS_DEFINE(kaTarget_Damage, kaTarget)
	KA_GAME_EVENT(EV_Activate, kaTarget_Damage::Event_Activate)
KA_GAME_CLASS_END

void kaTarget_Damage::Event_Activate(kaEntity *) {
	// Read on each activation, with a generic damage as the fallback. This target stays in the map
	// and can hurt its targets again.
	const char *damage = spawnArgs.GetString("def_damage", "damage_generic");
	for (int i = 0; i < targets.Num(); i++) {
		if (kaEntity *ent = targets[i].GetEntity()) {
			// The target passes itself for both entity arguments, and a zero vector because the
			// damage comes from no direction.
			ent->Damage(this, this, vec3_origin, damage, 1.0f, -1);
		}
	}
}

// ---------------------------------------------------------------- shader parameters and times

KA_GAME_CLASS_DEFINE(kaTarget_SetShaderParm, kaTarget)
	KA_GAME_EVENT(EV_Activate, kaTarget_SetShaderParm::Event_Activate)
KA_GAME_CLASS_END

void kaTarget_SetShaderParm::Event_Activate(kaEntity *) {
	kaVec3 color;
	// GetVector reports whether the key exists, so without "_color" the targets keep their colours
	// and the white default goes unused.
	if (spawnArgs.GetVector("_color", "1 1 1", color)) {
		for (int i = 0; i < targets.Num(); i++) {
			if (kaEntity *ent = targets[i].GetEntity()) {
				ent->SetColor(color[0], color[1], color[2]);
			}
		}
	}
	for (int parm = 0; parm < MAX_ENTITY_SHADER_PARMS; parm++) {
		const char *key = va("shaderParm%d", parm);
		float value;
		// Only parameters with a key of their own are sent; the others stay as they are on the
		// targets.
		if (!spawnArgs.GetFloat(key, "0", value)) {
			continue;
		}
		for (int i = 0; i < targets.Num(); i++) {
			if (kaEntity *ent = targets[i].GetEntity()) {
				ent->SetShaderParm(parm, value);
			}
		}
		// The flipped value is stored for the next activation, after this one has been sent: a key
		// of 1 sends 1 now and 0 next time. Values other than 0 and 1 do not toggle.
		if (spawnArgs.GetBool("toggle") && (value == 0.0f || value == 1.0f)) {
			spawnArgs.Set(key, va("%f", value == 0.0f ? 1.0f : 0.0f));
		}
	}
}

KA_GAME_CLASS_DEFINE(kaTarget_SetShaderTime, kaTarget)
	KA_GAME_EVENT(EV_Activate, kaTarget_SetShaderTime::Event_Activate)
KA_GAME_CLASS_END

void kaTarget_SetShaderTime::Event_Activate(kaEntity *) {
	// Taken once before the loop so that all the targets get the same start time and stay in step.
	const float now = TimeNow();
	for (int i = 0; i < targets.Num(); i++) {
		kaEntity *ent = targets[i].GetEntity();
		if (!ent) {
			continue;
		}
		ent->SetShaderParm(SHADERPARM_TIMEOFFSET, now);
		// A light also needs the value passed through SetLightParm, since SetShaderParm alone
		// addresses the entity's model.
		if (ent->IsType(kaLight::Type)) {
			static_cast<kaLight *>(ent)->SetLightParm(SHADERPARM_TIMEOFFSET, now);
		}
	}
}

KA_GAME_CLASS_DEFINE(kaTarget_SetGlobalShaderTime, kaTarget)
	KA_GAME_EVENT(EV_Activate, kaTarget_SetGlobalShaderTime::Event_Activate)
KA_GAME_CLASS_END

void kaTarget_SetGlobalShaderTime::Event_Activate(kaEntity *) {
	const int parm = spawnArgs.GetInt("globalParm");
	// An index outside the global array is ignored without a message.
	if (parm >= 0 && parm < MAX_GLOBAL_SHADER_PARMS) {
		gameLocal.globalShaderParms[parm] = TimeNow();
	}
}

// ---------------------------------------------------------------- colour and light fades

KA_GAME_CLASS_DEFINE(kaTarget_FadeEntity, kaTarget)
	KA_GAME_EVENT(EV_Activate, kaTarget_FadeEntity::Event_Activate)
KA_GAME_CLASS_END

void kaTarget_FadeEntity::Event_Activate(kaEntity *) {
	// With nothing to fade, thinking is never turned on.
	if (!targets.Num()) {
		return;
	}
	cinematic = true;
	BecomeActive(TH_THINK);
	for (int i = 0; i < targets.Num(); i++) {
		if (kaEntity *ent = targets[i].GetEntity()) {
			// The first target still present supplies the starting colour for the whole group, so
			// targets of other colours take on that one as the fade begins.
			ent->GetColor(fadeFrom);
			break;
		}
	}
	fadeStartTime = gameLocal.time;
	// A fade time of 0 makes the end equal the start, and the first Think then applies the final
	// colour.
	fadeEndTime = gameLocal.time + Ms(spawnArgs.GetFloat("fadetime"));
}

void kaTarget_FadeEntity::Think() {
	if (!(thinkFlags & TH_THINK)) {
		BecomeInactive(TH_ALL);
		return;
	}
	kaVec4 fadeTo;
	// The colour faded to is this target's own colour, read again on each think.
	GetColor(fadeTo);
	kaVec4 color;
	// Testing for the end first keeps the division below away from a zero length.
	if (gameLocal.time >= fadeEndTime) {
		color = fadeTo;
		BecomeInactive(TH_THINK);
	} else {
		// A fade from 2000 to 4000 is at 0.5 when the time is 3000.
		const float frac = float(gameLocal.time - fadeStartTime) / float(fadeEndTime - fadeStartTime);
		color.Lerp(fadeFrom, fadeTo, frac);
	}
	for (int i = 0; i < targets.Num(); i++) {
		if (kaEntity *ent = targets[i].GetEntity()) {
			ent->SetColor(color);
		}
	}
}

// The final colour is not written, since Think takes it from the entity itself.
void kaTarget_FadeEntity::Save(kaSaveGame *savefile) const {
	savefile->WriteVec4(fadeFrom);
	savefile->WriteInt(fadeStartTime);
	savefile->WriteInt(fadeEndTime);
}

void kaTarget_FadeEntity::Restore(kaRestoreGame *savefile) {
	savefile->ReadVec4(fadeFrom);
	savefile->ReadInt(fadeStartTime);
	savefile->ReadInt(fadeEndTime);
}

namespace {

// The light fades of the two light targets; what is not a light is named.
void FadeLights(const kaEntity *self, bool in) {
	const float time = self->spawnArgs.GetFloat("fadetime");
	for (int i = 0; i < self->targets.Num(); i++) {
		kaEntity *ent = self->targets[i].GetEntity();
		if (!ent) {
			continue;
		}
		if (!ent->IsType(kaLight::Type)) {
			// A wrong target is reported and skipped; the remaining lights still fade.
			gameLocal.Printf("'%s' targets non-light '%s'", self->GetName(), ent->GetName());
			continue;
		}
		kaLight *light = static_cast<kaLight *>(ent);
		if (in) {
			light->FadeIn(time);
		} else {
			light->FadeOut(time);
		}
	}
}

}  // namespace

KA_GAME_CLASS_DEFINE(kaTarget_LightFadeIn, kaTarget)
	KA_GAME_EVENT(EV_Activate, kaTarget_LightFadeIn::Event_Activate)
KA_GAME_CLASS_END

void kaTarget_LightFadeIn::Event_Activate(kaEntity *) {
	// Both light targets share FadeLights and differ only in the direction flag.
	FadeLights(this, true);
}

KA_GAME_CLASS_DEFINE(kaTarget_LightFadeOut, kaTarget)
	KA_GAME_EVENT(EV_Activate, kaTarget_LightFadeOut::Event_Activate)
KA_GAME_CLASS_END

void kaTarget_LightFadeOut::Event_Activate(kaEntity *) {
	FadeLights(this, false);
}

// ---------------------------------------------------------------- models and spawn keys

KA_GAME_CLASS_DEFINE(kaTarget_Give, kaTarget)
	KA_GAME_EVENT(EV_Activate, kaTarget_Give::Event_Activate)
KA_GAME_CLASS_END

namespace {

// Numbers the items every give target spawns, for their names.
int giveNum = 0;

}  // namespace

void kaTarget_Give::Spawn() {
	if (spawnArgs.GetBool("onSpawn")) {
		// The handler ignores its activator, so a null one will do. The 50 ms delay puts the
		// giving after the spawn call.
		PostEventMS(&EV_Activate, 50, static_cast<kaEntity *>(nullptr));
	}
}

void kaTarget_Give::Event_Activate(kaEntity *) {
	// Items marked for development are given only while the developer cvar is not 0.
	if (spawnArgs.GetBool("development") && developer.GetInteger() == 0) {
		return;
	}
	kaPlayer *player = static_cast<kaPlayer *>(gameLocal.GetLocalPlayer());
	if (!player) {
		return;
	}
	// Any key that begins with "item" counts, so "item", "item2" and "item_x" each give one thing.
	for (const kaKeyValue *kv = spawnArgs.MatchPrefix("item"); kv; kv = spawnArgs.MatchPrefix("item", kv)) {
		// A name without an entity definition is skipped and the rest are still given.
		const kaDict *def = gameLocal.FindEntityDefDict(kv->GetValue().c_str(), false);
		if (!def) {
			continue;
		}
		// The definition is copied because the name is set on it next; writing to the shared one
		// would affect later spawns.
		kaDict args = *def;
		// The first item is named givenitem_0 and the next givenitem_1. The number advances even
		// when the spawn then fails.
		args.Set("name", va("givenitem_%i", giveNum++));
		kaEntity *ent = nullptr;
		// The type check guards the cast: a definition that spawns something other than an item is
		// not handed to the player.
		if (gameLocal.SpawnEntityDef(args, &ent) && ent && ent->IsType(kaItem::Type)) {
			static_cast<kaItem *>(ent)->GiveToPlayer(player);
		}
	}
}

KA_GAME_CLASS_DEFINE(kaTarget_SetModel, kaTarget)
	KA_GAME_EVENT(EV_Activate, kaTarget_SetModel::Event_Activate)
KA_GAME_CLASS_END

void kaTarget_SetModel::Spawn() {
	const char *model = spawnArgs.GetString("newmodel");
	// A name that is a model definition needs no preloading here. The false argument asks for no
	// default to be made when the name is unknown.
	if (declManager->FindType(DECL_MODELDEF, model, false)) {
		return;
	}
	// a plain model: its collision model is loaded now, not on first use
	renderModelManager->FindModel(model);
	collisionModelManager->LoadModel(model, true);
}

void kaTarget_SetModel::Event_Activate(kaEntity *) {
	const char *model = spawnArgs.GetString("newmodel");
	for (int i = 0; i < targets.Num(); i++) {
		if (kaEntity *ent = targets[i].GetEntity()) {
			ent->SetModel(model);
		}
	}
}

KA_GAME_CLASS_DEFINE(kaTarget_SetKeyVal, kaTarget)
	KA_GAME_EVENT(EV_Activate, kaTarget_SetKeyVal::Event_Activate)
KA_GAME_CLASS_END

void kaTarget_SetKeyVal::Event_Activate(kaEntity *) {
	for (int i = 0; i < targets.Num(); i++) {
		kaEntity *ent = targets[i].GetEntity();
		if (!ent) {
			continue;
		}
		// Each "keyval" key holds one pair in the form "key;value", and all pairs are applied to
		// each target.
		for (const kaKeyValue *kv = spawnArgs.MatchPrefix("keyval"); kv; kv = spawnArgs.MatchPrefix("keyval", kv)) {
			const kaStr &text = kv->GetValue();
			const int semi = text.Find(';');
			// Find gives -1 without a semicolon and 0 when the key part is empty; both are
			// skipped.
			if (semi <= 0) {
				continue;
			}
			const kaStr key = text.Left(semi);
			// For "gui_parm1;on" the semicolon is at 9 and the length is 12, so the last 2
			// characters are the value. Only the first semicolon splits, so the value may contain
			// others.
			const kaStr value = text.Right(text.Length() - semi - 1);
			ent->spawnArgs.Set(key.c_str(), value.c_str());
			// Open GUIs hold their own state, so a changed spawn key has to be passed on to each.
			// The prefix matches in either case.
			if (key.Icmpn("gui_", 4) == 0) {
				for (kaUserInterface *gui : ent->renderEntity.guis) {
					if (gui) {
						gui->SetStateString(key.c_str(), value.c_str());
						gui->StateChanged(gameLocal.time);
					}
				}
			}
		}
		// Done once per target, after all its pairs are written, so the entity refreshes from the
		// complete set.
		ent->UpdateChangeableSpawnArgs(nullptr);
		ent->UpdateVisuals();
		ent->Present();
	}
}

// ---------------------------------------------------------------- doors

KA_GAME_CLASS_DEFINE(kaTarget_LockDoor, kaTarget)
	KA_GAME_EVENT(EV_Activate, kaTarget_LockDoor::Event_Activate)
KA_GAME_CLASS_END

void kaTarget_LockDoor::Event_Activate(kaEntity *) {
	const int lock = spawnArgs.GetInt("locked", "1");
	for (int i = 0; i < targets.Num(); i++) {
		kaEntity *ent = targets[i].GetEntity();
		if (ent && ent->IsType(kaDoor::Type)) {
			kaDoor *door = static_cast<kaDoor *>(ent);
			// Each door is toggled on its own: in a mixed group the locked doors open up and the
			// unlocked ones get the "locked" value, 1 by default.
			door->Lock(door->IsLocked() ? 0 : lock);
		}
	}
}

// ---------------------------------------------------------------- script objects

KA_GAME_CLASS_DEFINE(kaTarget_CallObjectFunction, kaTarget)
	KA_GAME_EVENT(EV_Activate, kaTarget_CallObjectFunction::Event_Activate)
KA_GAME_CLASS_END

void kaTarget_CallObjectFunction::Event_Activate(kaEntity *) {
	const char *funcName = spawnArgs.GetString("call");
	for (int i = 0; i < targets.Num(); i++) {
		kaEntity *ent = targets[i].GetEntity();
		// Targets without a script object are passed over quietly; from here on, a mismatch is
		// treated as an error in the map.
		if (!ent || !ent->scriptObject.HasObject()) {
			continue;
		}
		const function_t *func = ent->scriptObject.GetFunction(funcName);
		if (!func) {
			gameLocal.Error("Function '%s' not found on entity '%s' for function call from '%s'", funcName,
				ent->GetName(), GetName());
		}
		// The single parameter is the object the function is called on, so the function cannot ask
		// for further arguments.
		if (func->type->NumParameters() != 1) {
			gameLocal.Error("Function '%s' on entity '%s' has the wrong number of parameters for function call "
							"from '%s'",
				funcName, ent->GetName(), GetName());
		}
		// The object's type must be, or derive from, the type that parameter declares.
		if (!ent->scriptObject.GetTypeDef()->Inherits(func->type->GetParmType(0))) {
			gameLocal.Error("Function '%s' on entity '%s' is the wrong type for function call from '%s'", funcName,
				ent->GetName(), GetName());
		}
		// runs now, before the next target is handled
		kaThread *thread = new kaThread();
		thread->CallFunction(ent, func, true);
		thread->Start();
	}
}

// ---------------------------------------------------------------- sound classes

KA_GAME_CLASS_DEFINE(kaTarget_FadeSoundClass, kaTarget)
	KA_GAME_EVENT(EV_Activate, kaTarget_FadeSoundClass::Event_Activate)
	KA_GAME_EVENT(EV_RestoreVolume, kaTarget_FadeSoundClass::Event_RestoreVolume)
KA_GAME_CLASS_END

void kaTarget_FadeSoundClass::Event_Activate(kaEntity *) {
	const float fadeTime = spawnArgs.GetFloat("fadeTime");
	const float fadeDB = spawnArgs.GetFloat("fadeDB");
	const float fadeDuration = spawnArgs.GetFloat("fadeDuration");
	const int fadeClass = spawnArgs.GetInt("fadeClass");
	// Without a fade time nothing happens at all, and no restore is posted either.
	if (fadeTime == 0.0f) {
		return;
	}
	if (gameSoundWorld) {
		// The sign follows "fadeIn": a fadeDB of 20 is sent as 20 when set and as -20 when not.
		gameSoundWorld->FadeSoundClasses(fadeClass, spawnArgs.GetBool("fadeIn") ? fadeDB : 0.0f - fadeDB, fadeTime);
	}
	// A duration of 0 leaves the class at its faded level.
	if (fadeDuration != 0.0f) {
		PostEventSec(&EV_RestoreVolume, fadeDuration);
	}
}

void kaTarget_FadeSoundClass::Event_RestoreVolume() {
	// what the maps expect: class 0 to the "fadeDB" level, whatever class
	// the activation faded
	const float fadeTime = spawnArgs.GetFloat("fadeTime");
	const float fadeDB = spawnArgs.GetFloat("fadeDB");
	if (gameSoundWorld) {
		gameSoundWorld->FadeSoundClasses(0, fadeDB, fadeTime);
	}
}

// ---------------------------------------------------------------- the session and the level

KA_GAME_CLASS_DEFINE(kaTarget_SessionCommand, kaTarget)
	KA_GAME_EVENT(EV_Activate, kaTarget_SessionCommand::Event_Activate)
KA_GAME_CLASS_END

void kaTarget_SessionCommand::Event_Activate(kaEntity *) {
	// The command is only stored here; a later one stored before it is used replaces it.
	gameLocal.sessionCommand = spawnArgs.GetString("command");
}

KA_GAME_CLASS_DEFINE(kaTarget_EndLevel, kaTarget)
	KA_GAME_EVENT(EV_Activate, kaTarget_EndLevel::Event_Activate)
KA_GAME_CLASS_END

void kaTarget_EndLevel::Event_Activate(kaEntity *) {
	// The end of the game takes precedence: any "nextMap" key is ignored, g_nightmare is switched
	// on and the session disconnects.
	if (spawnArgs.GetBool("endOfGame")) {
		cvarSystem->SetCVarBool("g_nightmare", true);
		gameLocal.sessionCommand = "disconnect";
		return;
	}
	kaStr nextMap;
	// Without a next map no command is stored and the level goes on.
	if (!spawnArgs.GetString("nextMap", "", nextMap)) {
		gameLocal.Printf("kaTarget_EndLevel::Event_Activate: no nextMap key\n");
		return;
	}
	// The trailing space separates the command from the map name appended next, as in "map " plus
	// the name.
	gameLocal.sessionCommand = spawnArgs.GetInt("devmap") ? "devmap " : "map ";
	gameLocal.sessionCommand += nextMap;
}

// ---------------------------------------------------------------- the player

KA_GAME_CLASS_DEFINE(kaTarget_WaitForButton, kaTarget)
	KA_GAME_EVENT(EV_Activate, kaTarget_WaitForButton::Event_Activate)
KA_GAME_CLASS_END

void kaTarget_WaitForButton::Event_Activate(kaEntity *) {
	// A second activation while waiting cancels the wait.
	if (thinkFlags & TH_THINK) {
		BecomeInactive(TH_THINK);
	} else {
		// the button may end a cinematic
		cinematic = true;
		BecomeActive(TH_THINK);
	}
}

void kaTarget_WaitForButton::Think() {
	if (!(thinkFlags & TH_THINK)) {
		BecomeInactive(TH_ALL);
		return;
	}
	kaPlayer *player = LocalPlayer();
	// Only a fresh press counts: a button already held when the wait begins must be released and
	// pressed again.
	if (player && !(player->prevButtons & BUTTON_ATTACK) && (player->usercmd.buttons & BUTTON_ATTACK)) {
		// The press is taken out of the command so that code reading it afterwards does not see an
		// attack.
		player->usercmd.buttons &= ~BUTTON_ATTACK;
		// Cleared before the targets fire: if they trigger this entity again, that begins a new
		// wait instead of cancelling the old one.
		BecomeInactive(TH_THINK);
		ActivateTargets(player);
	}
}

KA_GAME_CLASS_DEFINE(kaTarget_EnableStamina, kaTarget)
	KA_GAME_EVENT(EV_Activate, kaTarget_EnableStamina::Event_Activate)
KA_GAME_CLASS_END

void kaTarget_EnableStamina::Event_Activate(kaEntity *) {
	const bool enable = spawnArgs.GetBool("enable");
	for (int i = 0; i < gameLocal.numClients; i++) {
		if (kaEntity *player = gameLocal.entities[i]) {
			// The cvar is common to all players, so with several clients the value from the last
			// occupied slot stands. Enabling takes the amount from the player's own spawn keys,
			// disabling writes 0.
			pm_stamina.SetFloat(enable ? player->spawnArgs.GetFloat("pm_stamina") : 0.0f);
		}
	}
}

KA_GAME_CLASS_DEFINE(kaTarget_SetFov, kaTarget)
	KA_GAME_EVENT(EV_Activate, kaTarget_SetFov::Event_Activate)
KA_GAME_CLASS_END

int kaTarget_SetFov::Evaluate(float time) {
	// The result is kept for the last time asked, so repeated calls within one frame cost nothing.
	if (time == fovCurrentTime) {
		return fovCurrentValue;
	}
	fovCurrentTime = time;
	const float d = time - fovStartTime;
	// The two end cases come first, so the division is reached only with a duration above 0.
	if (d <= 0.0f) {
		fovCurrentValue = fovStartValue;
	} else if (d >= fovDuration) {
		fovCurrentValue = fovEndValue;
	} else {
		// Going from 90 to 60 over 2000 ms, 500 ms in gives -30 * 0.25 = -7.5, cut to -7, so the
		// result is 83.
		fovCurrentValue = fovStartValue + int(float(fovEndValue - fovStartValue) * (d / fovDuration));
	}
	return fovCurrentValue;
}

void kaTarget_SetFov::Event_Activate(kaEntity *) {
	cinematic = true;
	kaPlayer *player = LocalPlayer();
	// Where there is no local player, the g_fov cvar stands in for the starting value.
	fovStartValue = int(player ? player->DefaultFov() : g_fov.GetFloat());
	fovEndValue = int(spawnArgs.GetFloat("fov"));
	fovStartTime = float(gameLocal.time);
	fovDuration = float(Ms(spawnArgs.GetFloat("time")));
	// Set to a time before the start so the cached value does not match the first time asked for.
	fovCurrentTime = fovStartTime - 1.0f;
	fovCurrentValue = fovStartValue;
	BecomeActive(TH_THINK);
}

void kaTarget_SetFov::Think() {
	if (!(thinkFlags & TH_THINK)) {
		BecomeInactive(TH_ALL);
		return;
	}
	// without a local player (a dedicated server) the change still ends on
	// time, so the target does not think for ever
	kaPlayer *player = LocalPlayer();
	if (player) {
		player->influenceFov = float(Evaluate(float(gameLocal.time)));
	}
	// Evaluate has just given the end value when this becomes true; the influence is then cleared
	// to 0, so this target does not hold the new view angle.
	if (fovStartTime + fovDuration <= float(gameLocal.time)) {
		if (player) {
			player->influenceFov = 0.0f;
		}
		BecomeInactive(TH_THINK);
	}
}

void kaTarget_SetFov::Save(kaSaveGame *savefile) const {
	savefile->WriteFloat(fovStartTime);
	savefile->WriteFloat(fovDuration);
	// The whole-number angles are written as floats, and Restore must read them as floats before
	// converting back.
	savefile->WriteFloat(float(fovStartValue));
	savefile->WriteFloat(float(fovEndValue));
}

void kaTarget_SetFov::Restore(kaRestoreGame *savefile) {
	float value;
	savefile->ReadFloat(fovStartTime);
	savefile->ReadFloat(fovDuration);
	savefile->ReadFloat(value);
	fovStartValue = int(value);
	savefile->ReadFloat(value);
	fovEndValue = int(value);
	// The cached pair is not in the save, so it is invalidated and then worked out again for the
	// current time.
	fovCurrentTime = fovStartTime - 1.0f;
	Evaluate(float(gameLocal.time));
}

// ---------------------------------------------------------------- the player's PDA, objective and tips

KA_GAME_CLASS_DEFINE(kaTarget_GiveEmail, kaTarget)
	KA_GAME_EVENT(EV_Activate, kaTarget_GiveEmail::Event_Activate)
KA_GAME_CLASS_END

void kaTarget_GiveEmail::Event_Activate(kaEntity *) {
	kaPlayer *player = LocalPlayer();
	if (!player) {
		return;
	}
	// An email needs a PDA to go into; a player without one gets a tip saying so instead.
	if (player->GetPDA()) {
		player->GiveEmail(spawnArgs.GetString("email"));
	} else {
		player->ShowTip(spawnArgs.GetString("text_infoTitle"), spawnArgs.GetString("text_PDANeeded"), true);
	}
}

KA_GAME_CLASS_DEFINE(kaTarget_SetPrimaryObjective, kaTarget)
	KA_GAME_EVENT(EV_Activate, kaTarget_SetPrimaryObjective::Event_Activate)
KA_GAME_CLASS_END

void kaTarget_SetPrimaryObjective::Event_Activate(kaEntity *) {
	kaPlayer *player = LocalPlayer();
	// The objective is written straight into the PDA's GUI, so nothing happens before that GUI
	// exists.
	if (!player || !player->pdaGui) {
		return;
	}
	const kaKeyValue *text = spawnArgs.FindKey("text");
	// The language string is used only when the key is missing; a "text" key that is present but
	// empty sets an empty objective.
	player->pdaGui->SetStateString("missionobjective",
		text ? text->GetValue().c_str() : common->GetLanguageDict()->GetString("#str_04253"));
}

// Shows a tip through a chain of posted events: activation shows it, 2 seconds later the player's
// position is noted, and from then on the distance is checked every 100 ms until the tip is
// hidden.
KA_GAME_CLASS_DEFINE(kaTarget_Tip, kaTarget)
	KA_GAME_EVENT(EV_Activate, kaTarget_Tip::Event_Activate)
	KA_GAME_EVENT(EV_TipOff, kaTarget_Tip::Event_TipOff)
	KA_GAME_EVENT(EV_GetPlayerPos, kaTarget_Tip::Event_GetPlayerPos)
KA_GAME_CLASS_END

namespace {

// How far the player walks from where he stood before a tip goes.
const float TIP_WALK_AWAY = 96.0f;

}  // namespace

void kaTarget_Tip::Event_Activate(kaEntity *activator) {
	kaPlayer *player = LocalPlayer();
	if (!player) {
		return;
	}
	if (player->tipShown) {
		// another tip holds the HUD: try again once it has gone
		PostEventSec(&EV_Activate, 5.1f, activator);
		return;
	}
	player->ShowTip(spawnArgs.GetString("text_title"), spawnArgs.GetString("text_tip"), false);
	// Movement in the first 2 seconds does not count, which leaves the player time to read while
	// walking.
	PostEventMS(&EV_GetPlayerPos, 2000);
}

void kaTarget_Tip::Event_GetPlayerPos() {
	if (kaPlayer *player = LocalPlayer()) {
		tipOrigin = player->GetPhysics()->GetOrigin();
		// Without a local player nothing more is posted and the chain ends here.
		PostEventMS(&EV_TipOff, 100);
	}
}

void kaTarget_Tip::Event_TipOff() {
	kaPlayer *player = LocalPlayer();
	if (!player) {
		return;
	}
	// This is the straight distance from the noted point, not the path walked, so pacing back and
	// forth keeps the tip up. Exactly 96 units still keeps it.
	if ((tipOrigin - player->GetPhysics()->GetOrigin()).Length() > TIP_WALK_AWAY) {
		player->HideTip();
	} else {
		PostEventMS(&EV_TipOff, 100);
	}
}

void kaTarget_Tip::Save(kaSaveGame *savefile) const {
	// The distance checks measure from this point, so a tip still up after loading needs it.
	savefile->WriteVec3(tipOrigin);
}

void kaTarget_Tip::Restore(kaRestoreGame *savefile) {
	savefile->ReadVec3(tipOrigin);
}

KA_GAME_CLASS_DEFINE(kaTarget_GiveSecurity, kaTarget)
	KA_GAME_EVENT(EV_Activate, kaTarget_GiveSecurity::Event_Activate)
KA_GAME_CLASS_END

void kaTarget_GiveSecurity::Event_Activate(kaEntity *) {
	kaPlayer *player = LocalPlayer();
	// the clearance is written into the first PDA held
	if (player && player->GetPDA()) {
		player->GiveSecurity(spawnArgs.GetString("text_security"));
	}
}

// ---------------------------------------------------------------- the players' weapons and the level flow

KA_GAME_CLASS_DEFINE(kaTarget_EnableLevelWeapons, kaTarget)
	KA_GAME_EVENT(EV_Activate, kaTarget_EnableLevelWeapons::Event_Activate)
KA_GAME_CLASS_END

void kaTarget_EnableLevelWeapons::Event_Activate(kaEntity *) {
	const bool disable = spawnArgs.GetBool("disable");
	if (gameLocal.world) {
		// The setting is recorded in the world's keys as well as applied to the players present
		// now.
		gameLocal.world->spawnArgs.Set("no_Weapons", disable ? "1" : "0");
	}
	const char *weapon = spawnArgs.GetString("weapon");
	ForEachClient([&](kaPlayer *player) {
		if (disable) {
			player->ProcessEvent(&EV_Player_DisableWeapon);
			// Leaves only the handling of this player; ForEachClient goes on with the next.
			return;
		}
		player->ProcessEvent(&EV_Player_EnableWeapon);
		// An empty "weapon" key leaves the choice alone. Otherwise the selection follows half a
		// second after the weapons are enabled.
		if (weapon[0]) {
			player->PostEventSec(&EV_Player_SelectWeapon, 0.5f, weapon);
		}
	});
}

KA_GAME_CLASS_DEFINE(kaTarget_RemoveWeapons, kaTarget)
	KA_GAME_EVENT(EV_Activate, kaTarget_RemoveWeapons::Event_Activate)
KA_GAME_CLASS_END

void kaTarget_RemoveWeapons::Event_Activate(kaEntity *) {
	ForEachClient([&](kaPlayer *player) {
		// Any key starting with "weapon" names one to take, and the whole list is walked again for
		// each player.
		for (const kaKeyValue *kv = spawnArgs.MatchPrefix("weapon"); kv; kv = spawnArgs.MatchPrefix("weapon", kv)) {
			player->RemoveWeapon(kv->GetValue().c_str());
		}
		// Comes after the removals so that no player is left holding a weapon just taken away.
		player->SelectWeapon(player->fistsSlot, true);
	});
}

KA_GAME_CLASS_DEFINE(kaTarget_LevelTrigger, kaTarget)
	KA_GAME_EVENT(EV_Activate, kaTarget_LevelTrigger::Event_Activate)
KA_GAME_CLASS_END

void kaTarget_LevelTrigger::Event_Activate(kaEntity *) {
	const char *levelName = spawnArgs.GetString("levelName");
	const char *triggerName = spawnArgs.GetString("triggerName");
	// Both names go to each connected player, not just to the one who set this off.
	ForEachClient([&](kaPlayer *player) { player->SetLevelTrigger(levelName, triggerName); });
}
