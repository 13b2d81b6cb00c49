// The effect entity and the teleporter.
#include "vesk/entities/Fx.h"
#include "vesk/Game_local.h"

#include <cstring>

#include "framework/decl/DeclManager.h"
#include "framework/services/ModelManager.h"
#include "framework/services/sound.h"
#include "kalib/BitMsg.h"
#include "vesk/entities/GameEffects.h"
#include "vesk/net/GameNetwork.h"
#include "vesk/entities/EntityCVars.h"
#include "vesk/gamesys/SaveGame.h"

namespace {

// Plays a declared effect by stepping one run-time state per declared action. Setup looks up the
// declaration and sizes the state list, Start stamps the start time into the states, and Run,
// called from the think methods, turns elapsed time into lights, models, sounds, shakes and
// spawned entities. Event_Trigger drives that sequence and posts the event on which Event_ClearFx
// stops it and chooses between restart, removal and waiting. startedAt ties the steps together:
// Setup acts only while it is negative, and Stop makes it negative again. On a client,
// ReadFromSnapshot can start the effect instead.
const int SND_CHANNEL_ANY = 0;
// Indexes into the shaderParms of render lights and models; slots 0 to 2 hold the colour that
// ApplyFade scales.
const int SHADERPARM_ALPHA = 3;
const int SHADERPARM_TIMEOFFSET = 4;
const int SHADERPARM_DIVERSITY = 5;

}  // namespace

const kaEventDef EV_Fx_KillFx("_killfx");
// Carries one entity, the activator, so that the handler still knows whom to act on after the
// delay.
const kaEventDef EV_Fx_Action("_fxAction", "e");

// EV_Fx_Action has no entry here although Event_Trigger posts it; the handler is in the
// kaTeleporter table.
KA_GAME_CLASS_DEFINE(kaEntityFx, kaEntity)
	KA_GAME_EVENT(EV_Activate, kaEntityFx::Event_Trigger)
	KA_GAME_EVENT(EV_Fx_KillFx, kaEntityFx::Event_ClearFx)
KA_GAME_CLASS_END

kaEntityFx::kaEntityFx() : startedAt(-1), nextTriggerTime(-1), effect(nullptr) {
	actions.SetGranularity(16);
	fl.networkSync = true;
}

kaEntityFx::~kaEntityFx() {
	// Must come before effect is cleared, because CleanUp returns at once without a declaration
	// and would leave the render definitions in the world.
	CleanUp();
	effect = nullptr;
}

// ---------------------------------------------------------------- the declaration

void kaEntityFx::Setup(const char *fx) {
	// A repeated Setup does nothing until Stop puts startedAt back to -1, so retriggering a
	// running effect keeps its states and render handles.
	if (startedAt >= 0) {
		return;
	}
	// a client without a name takes its effect from the server's snapshot
	// (ReadFromSnapshot)
	if (gameLocal.isClient && (!fx || !fx[0])) {
		// startedAt stays -1 here, which ReadFromSnapshot requires before it will start an effect.
		return;
	}
	declName = fx ? fx : "";
	// Set before the lookup, so a name that yields no declaration also counts as set up and is not
	// looked up again before a Stop.
	startedAt = 0;
	effect = static_cast<const kaDeclFX *>(declManager->FindType(DECL_FX, declName.c_str()));
	if (!effect) {
		return;
	}
	// actions[i] is the state of effect->events[i]; the other methods rely on the two lists
	// sharing their index.
	actions.SetNum(effect->events.Num());
	for (int i = 0; i < effect->events.Num(); i++) {
		kaFXLocalAction &laction = actions[i];
		memset(&laction, 0, sizeof(laction));
		laction.delay = ActionDelay(effect->events[i]);
		// The memset leaves zeros, but -1 is the mark for "not running" and "no definition", so
		// these three have to be set by hand.
		laction.startTime = -1;
		laction.lightDefHandle = -1;
		laction.modelDefHandle = -1;
	}
}

float kaEntityFx::ActionDelay(const kaFXSingleAction &fxaction) {
	if (fxaction.random1 != 0.0f || fxaction.random2 != 0.0f) {
		// Picks a point between the two bounds: with random1 0.5, random2 1.5 and a random value
		// of 0.25 the delay is 0.75 seconds. The fixed delay counts only when both bounds are
		// zero.
		return fxaction.random1 + gameLocal.random.RandomFloat() * (fxaction.random2 - fxaction.random1);
	}
	return fxaction.delay;
}

const char *kaEntityFx::EffectName() const {
	return effect ? effect->GetName() : nullptr;
}

const char *kaEntityFx::Joint() const {
	return effect ? effect->joint.c_str() : nullptr;
}

void kaEntityFx::Start(int time) {
	if (!effect) {
		return;
	}
	// Overwrites the 0 that Setup left. Done and the snapshot reader treat only values above 0 as
	// a started effect.
	startedAt = time;
	for (int i = 0; i < actions.Num(); i++) {
		kaFXLocalAction &laction = actions[i];
		laction.startTime = time;
		// These flags let the one-shot actions fire once per Start, although Run reaches them on
		// every tic of their duration.
		laction.soundStarted = false;
		laction.shakeStarted = false;
		laction.decalDropped = false;
		laction.launched = false;
	}
}

void kaEntityFx::Stop() {
	CleanUp();
	// Going back to -1 rather than 0 lets the next Setup run in full and draw new random delays.
	startedAt = -1;
}

int kaEntityFx::Duration() const {
	if (!effect) {
		return 0;
	}
	int max = 0;
	for (int i = 0; i < effect->events.Num(); i++) {
		const kaFXSingleAction &fxaction = effect->events[i];
		// Seconds to milliseconds: a delay of 0.5 and a duration of 2 end at 2500. An action with
		// delay 1 and duration 1 ends at 2000, so the two together give 2500.
		const int d = int((fxaction.delay + fxaction.duration) * 1000.0f);
		if (d > max) {
			max = d;
		}
	}
	return max;
}

bool kaEntityFx::Done() const {
	// Both -1 and 0 mean that nothing has started, so neither counts as done. An effect started at
	// 4000 that lasts 2500 is done from 6501 on.
	return startedAt > 0 && gameLocal.time > startedAt + Duration();
}

void kaEntityFx::CleanUpSingleAction(const kaFXSingleAction &fxaction, kaFXLocalAction &laction) {
	// An action with a sibling draws through that sibling's state, so the definition is left for
	// the sibling's own cleanup to free.
	if (laction.lightDefHandle != -1 && fxaction.sibling == -1 && fxaction.type != FX_ATTACHLIGHT) {
		if (gameRenderWorld) {
			gameRenderWorld->FreeLightDef(laction.lightDefHandle);
		}
		// Forgetting the handle keeps a second cleanup from freeing it twice; Event_ClearFx calls
		// CleanUp again right after Stop.
		laction.lightDefHandle = -1;
	}
	if (laction.modelDefHandle != -1 && fxaction.sibling == -1 && fxaction.type != FX_ATTACHENTITY) {
		if (gameRenderWorld) {
			gameRenderWorld->FreeEntityDef(laction.modelDefHandle);
		}
		laction.modelDefHandle = -1;
	}
	laction.startTime = -1;
}

void kaEntityFx::CleanUp() {
	if (!effect) {
		return;
	}
	for (int i = 0; i < effect->events.Num() && i < actions.Num(); i++) {
		CleanUpSingleAction(effect->events[i], actions[i]);
	}
}

// ---------------------------------------------------------------- running

void kaEntityFx::ApplyFade(const kaFXSingleAction &fxaction, kaFXLocalAction &laction, int time, int actualStart) {
	if (fxaction.fadeInTime == 0.0f && fxaction.fadeOutTime == 0.0f) {
		return;
	}
	// Fade-in wins when both times are set, and the fade-out time is then ignored. Either fade is
	// measured from the action's actual start.
	const float fadeTime = fxaction.fadeInTime != 0.0f ? fxaction.fadeInTime : fxaction.fadeOutTime;
	float fadePct = float(time - actualStart) / (1000.0f * fadeTime);
	if (fadePct > 1.0f) {
		fadePct = 1.0f;
	}
	// With a fade-in of 0.5 seconds the factor is 0.5 after 250 ms. With only a fade-out of 2
	// seconds it is 0.75 after 500 ms and reaches 0 at 2000 ms.
	const float factor = fxaction.fadeInTime != 0.0f ? fadePct : 1.0f - fadePct;
	if (laction.modelDefHandle != -1) {
		for (int i = 0; i < 3; i++) {
			// A model's colour slots take the factor itself, while a light's declared colour is
			// multiplied by it: 0.8 at factor 0.5 gives 0.4.
			laction.renderEntity.shaderParms[i] = factor;
		}
		if (gameRenderWorld) {
			gameRenderWorld->UpdateEntityDef(laction.modelDefHandle, &laction.renderEntity);
		}
	}
	if (laction.lightDefHandle != -1) {
		for (int i = 0; i < 3; i++) {
			laction.renderLight.shaderParms[i] = fxaction.lightColor[i] * factor;
		}
		if (gameRenderWorld) {
			gameRenderWorld->UpdateLightDef(laction.lightDefHandle, &laction.renderLight);
		}
	}
}

void kaEntityFx::Run(int time) {
	if (!effect) {
		return;
	}
	for (int i = 0; i < effect->events.Num() && i < actions.Num(); i++) {
		const kaFXSingleAction &fxaction = effect->events[i];
		kaFXLocalAction &laction = actions[i];
		// Covers actions that have ended as well as those never started, so Run may be called on
		// an idle effect.
		if (laction.startTime == -1) {
			continue;
		}
		int actualStart = laction.startTime;
		if (laction.delay != 0.0f) {
			// With startTime 1000 and a delay of 0.5 the action is skipped up to 1499 and begins
			// at 1500, which then becomes actualStart.
			if (float(laction.startTime) + laction.delay * 1000.0f > float(time)) {
				continue;
			}
			actualStart = laction.startTime + int(laction.delay * 1000.0f);
		}
		// The elapsed share of the duration: an action of 2 seconds that began at 1500 stands at
		// 0.5 at 2500 and ends at 3500.
		const float pct = float(time - actualStart) / (fxaction.duration * 1000.0f);
		if (pct >= 1.0f) {
			// Ending stops the stepping but leaves a light or model in the world; CleanUp frees it
			// later. A restarted action therefore finds its handle still set and reuses the
			// definition.
			laction.startTime = -1;
			if (fxaction.restart != 0.0f) {
				// Drawn again for each round, so an action with random bounds repeats at uneven
				// intervals.
				laction.delay = ActionDelay(fxaction);
				laction.startTime = time;
			}
			continue;
		}
		if (fxaction.fire.Length()) {
			for (int j = 0; j < effect->events.Num() && j < actions.Num(); j++) {
				if (effect->events[j].name.Icmp(fxaction.fire.c_str()) == 0) {
					// Takes away the wait of the actions with this name, ignoring case. Those
					// later in the list are no longer held back in this same pass, earlier ones
					// from the next Run on.
					actions[j].delay = 0.0f;
				}
			}
		}
		// An action can drive another's light or model, for instance to fade it. Its timing still
		// comes from its own state; only the handles and one-shot flags are the sibling's. An
		// index outside the list falls back to its own state.
		const bool ownState = fxaction.sibling < 0 || fxaction.sibling >= actions.Num();
		kaFXLocalAction &useAction = ownState ? laction : actions[fxaction.sibling];
		RunAction(fxaction, useAction, time, actualStart);
	}
}

void kaEntityFx::RunAction(const kaFXSingleAction &fxaction, kaFXLocalAction &useAction, int time, int actualStart) {
	switch (fxaction.type) {
	case FX_ATTACHLIGHT:
	case FX_LIGHT:
		RunLight(fxaction, useAction, time, actualStart);
		break;
	case FX_PARTICLE:
	case FX_MODEL:
	case FX_ATTACHENTITY:
		RunModel(fxaction, useAction, time, actualStart);
		break;
	case FX_DECAL:
		if (!useAction.decalDropped) {
			useAction.decalDropped = true;
			gameEffects->ProjectDecal(GetPhysics()->GetOrigin(), GetPhysics()->GetGravity(), 8.0f, true,
				fxaction.size, fxaction.data.c_str(), 0.0f);
		}
		break;
	case FX_SOUND:
		if (!useAction.soundStarted) {
			useAction.soundStarted = true;
			StartSoundShader(declManager->FindSound(fxaction.data.c_str()), SND_CHANNEL_ANY, 0, false, nullptr);
			// Lights added earlier carry the emitter known at that time, so they are handed the
			// current one after the sound has been started.
			for (int i = 0; i < actions.Num(); i++) {
				kaFXLocalAction &other = actions[i];
				if (other.lightDefHandle != -1 && gameRenderWorld) {
					other.renderLight.soundEmitter = refSound.referenceSound;
					gameRenderWorld->UpdateLightDef(other.lightDefHandle, &other.renderLight);
				}
			}
		}
		break;
	case FX_SHAKE:
		if (!useAction.shakeStarted) {
			useAction.shakeStarted = true;
			RunShake(fxaction);
		}
		break;
	case FX_LAUNCH:
		// A client marks the launch as done without spawning anything; the projectile is created
		// where the game is not a client.
		if (gameLocal.isClient) {
			useAction.launched = true;
		} else if (!useAction.launched) {
			useAction.launched = true;
			RunLaunch(fxaction);
		}
		break;
	case FX_SHOCKWAVE:
		if (gameLocal.isClient) {
			// Shock waves share this flag with shakes, so two such actions that use one state
			// through sibling fire only once between them.
			useAction.shakeStarted = true;
		} else if (!useAction.shakeStarted) {
			useAction.shakeStarted = true;
			RunShockwave(fxaction);
		}
		break;
	default:
		break;
	}
}

void kaEntityFx::RunLight(const kaFXSingleAction &fxaction, kaFXLocalAction &useAction, int time, int actualStart) {
	// Without a render world the handle stays -1 and the light is built again on the next tic,
	// until one can be added.
	if (useAction.lightDefHandle == -1) {
		// FX_ATTACHLIGHT creates no light of its own; it fades one already held in the state it
		// uses.
		if (fxaction.type == FX_LIGHT) {
			memset(&useAction.renderLight, 0, sizeof(useAction.renderLight));
			renderLight_s &rl = useAction.renderLight;
			rl.origin = GetPhysics()->GetOrigin() + fxaction.offset;
			rl.axis = GetPhysics()->GetAxis();
			rl.lightRadius.Set(fxaction.lightRadius, fxaction.lightRadius, fxaction.lightRadius);
			rl.material = declManager->FindMaterial(fxaction.data.c_str(), false);
			for (int i = 0; i < 3; i++) {
				rl.shaderParms[i] = fxaction.lightColor[i];
			}
			rl.shaderParms[SHADERPARM_ALPHA] = 1.0f;
			// The negated creation time in seconds, -5 for a light made at 5000 ms, so that a
			// material adding it to the clock starts from zero.
			rl.shaderParms[SHADERPARM_TIMEOFFSET] = -0.001f * float(time);
			rl.soundEmitter = refSound.referenceSound;
			rl.pointLight = true;
			if (fxaction.noshadows) {
				rl.noShadows = true;
			}
			if (gameRenderWorld) {
				useAction.lightDefHandle = gameRenderWorld->AddLightDef(&rl);
			}
		}
		if (fxaction.noshadows) {
			// Reaches the models that exist at this moment, those of other actions included, and
			// turns off their shadows along with the light's.
			for (int i = 0; i < actions.Num(); i++) {
				kaFXLocalAction &other = actions[i];
				if (other.modelDefHandle != -1 && gameRenderWorld) {
					other.renderEntity.noShadow = true;
					gameRenderWorld->UpdateEntityDef(other.modelDefHandle, &other.renderEntity);
				}
			}
		}
	}
	ApplyFade(fxaction, useAction, time, actualStart);
}

void kaEntityFx::RunModel(const kaFXSingleAction &fxaction, kaFXLocalAction &useAction, int time, int actualStart) {
	renderEntity_s &re = useAction.renderEntity;
	// Built on the first step and kept from then on. Without trackOrigin the model stays where it
	// was created even if the effect moves.
	if (useAction.modelDefHandle == -1) {
		memset(&re, 0, sizeof(re));
		re.origin = GetPhysics()->GetOrigin() + fxaction.offset;
		// A declared axis replaces the entity's orientation, so such a model does not turn with
		// what the effect is bound to.
		re.axis = fxaction.explicitAxis ? fxaction.axis : GetPhysics()->GetAxis();
		re.hModel = renderModelManager->FindModel(fxaction.data.c_str());
		for (int i = 0; i < 4; i++) {
			re.shaderParms[i] = 1.0f;
		}
		re.shaderParms[SHADERPARM_TIMEOFFSET] = -0.001f * float(time);
		re.shaderParms[SHADERPARM_DIVERSITY] = 0.0f;
		// The bounds come from the model, so they are left zeroed when none was found.
		if (re.hModel) {
			re.bounds = re.hModel->Bounds(&re);
		}
		if (gameRenderWorld) {
			useAction.modelDefHandle = gameRenderWorld->AddEntityDef(&re);
		}
	} else if (fxaction.trackOrigin) {
		re.origin = GetPhysics()->GetOrigin() + fxaction.offset;
		re.axis = fxaction.explicitAxis ? fxaction.axis : GetPhysics()->GetAxis();
		if (gameRenderWorld) {
			gameRenderWorld->UpdateEntityDef(useAction.modelDefHandle, &re);
		}
	}
	ApplyFade(fxaction, useAction, time, actualStart);
}

void kaEntityFx::RunShake(const kaFXSingleAction &fxaction) {
	kaDict args;
	args.Set("kick_time", va("%f", fxaction.shakeTime));
	args.Set("kick_amplitude", va("%f", fxaction.shakeAmplitude));
	const kaVec3 &origin = GetPhysics()->GetOrigin();
	// Compared squared to spare a root: a shakeDistance of 100 gives 10000, and a player exactly
	// 100 away is already out of range. A distance of 0 kicks nobody.
	const float distSqr = fxaction.shakeDistance * fxaction.shakeDistance;
	for (int j = 0; j < gameLocal.numClients; j++) {
		kaEntity *player = gameLocal.GetClientByNum(j);
		if (!player || (player->GetPhysics()->GetOrigin() - origin).LengthSqr() >= distSqr) {
			continue;
		}
		// Spares the player who carries the effect, in multiplayer only; in single player the
		// carrier is shaken too.
		if (gameLocal.isMultiplayer && fxaction.shakeIgnoreMaster && GetBindMaster() == player) {
			continue;
		}
		gameEffects->DamageImpulse(player, fxaction.offset, args);
	}
	if (fxaction.shakeImpulse != 0.0f && fxaction.shakeDistance != 0.0f) {
		const kaEntity *ignore = nullptr;
		if (gameLocal.isMultiplayer) {
			// In multiplayer the push skips either the bind master or the effect itself, never
			// both. In single player it is given nobody to skip.
			ignore = fxaction.shakeIgnoreMaster ? GetBindMaster() : this;
		}
		gameEffects->RadiusPush(origin, fxaction.shakeDistance, fxaction.shakeImpulse, this, ignore, 1.0f, true);
	}
}

const kaDict *kaEntityFx::SpawnedDef(const char *kind, const char *defName, bool makeDefault) {
	const kaDict *def = gameLocal.FindEntityDefDict(defName, makeDefault);
	if (!def) {
		gameLocal.Warning("%s '%s' not found", kind, defName);
		return nullptr;
	}
	// an effect whose action spawns an effect of its own declaration would
	// start itself again and again
	const char *fx = def->GetString("fx");
	// Names are compared without case, as the same declaration could be written either way. The
	// check is left out while no effect is loaded.
	if (fx[0] && effect && kaStr::Icmp(fx, effect->GetName()) == 0) {
		gameLocal.Warning("%s '%s' starts the effect '%s' again", kind, defName, fx);
		return nullptr;
	}
	return def;
}

void kaEntityFx::RunLaunch(const kaFXSingleAction &fxaction) {
	const kaDict *def = SpawnedDef("projectile", fxaction.data.c_str(), false);
	if (!def) {
		return;
	}
	kaEntity *ent = nullptr;
	gameLocal.SpawnEntityDef(*def, &ent, false);
	// The first row of the axis is the forward direction, so the projectile leaves the way the
	// effect faces.
	gameLocal.LaunchProjectile(ent, this, GetPhysics()->GetOrigin(), GetPhysics()->GetAxis()[0]);
}

void kaEntityFx::RunShockwave(const kaFXSingleAction &fxaction) {
	const char *shockDefName = fxaction.data.Length() ? fxaction.data.c_str() : "func_shockwave";
	const kaDict *def = SpawnedDef("shockwave", shockDefName, false);
	if (!def) {
		return;
	}
	kaEntity *ent = nullptr;
	if (!gameLocal.SpawnEntityDef(*def, &ent) || !ent) {
		return;
	}
	// The wave is placed after spawning, from the effect's origin, and then lives for the
	// milliseconds in its own "duration" key.
	ent->SetOrigin(GetPhysics()->GetOrigin() + fxaction.offset);
	ent->PostEventMS(&EV_Remove, ent->spawnArgs.GetInt("duration"));
}

// ---------------------------------------------------------------- the entity

void kaEntityFx::Spawn() {
	// Leaves nextTriggerTime at -1 and sets nothing up; the trigger and think methods test the
	// same variable.
	if (g_skipFX.GetBool()) {
		return;
	}
	nextTriggerTime = 0;
	effect = nullptr;
	const char *fx = "";
	if (spawnArgs.GetString("fx", "", &fx)) {
		declName = fx;
	}
	// A "triggered" effect puts off Setup until Event_Trigger. Others are set up now but start by
	// themselves only with "test", "start" or a nonzero "restart".
	if (!spawnArgs.GetBool("triggered", "0")) {
		Setup(fx);
		if (spawnArgs.GetBool("test", "0") || spawnArgs.GetBool("start", "0") ||
			spawnArgs.GetFloat("restart", "0") != 0.0f) {
			PostEventMS(&EV_Activate, 0, this);
		}
	}
}

void kaEntityFx::Think() {
	if (g_skipFX.GetBool()) {
		return;
	}
	// The flag is on only between Event_Trigger and Event_ClearFx; physics and presentation go on
	// without it, so a bound idle effect still follows.
	if (thinkFlags & TH_THINK) {
		Run(gameLocal.time);
	}
	RunPhysics();
	Present();
}

void kaEntityFx::ClientPredictionThink() {
	// Prediction may think through the same frame more than once, and the actions are stepped only
	// for a new one.
	if (gameLocal.isNewFrame) {
		Run(gameLocal.time);
	}
	RunPhysics();
	Present();
}

void kaEntityFx::Event_Trigger(kaEntity *activator) {
	if (g_skipFX.GetBool() || gameLocal.time < nextTriggerTime) {
		return;
	}
	const char *fx = "";
	if (spawnArgs.GetString("fx", "", &fx)) {
		Setup(fx);
		Start(gameLocal.time);
		// The end is fixed at the start from Duration, so Event_ClearFx arrives without Run having
		// to watch for the last action.
		PostEventMS(&EV_Fx_KillFx, Duration());
		BecomeActive(TH_THINK);
	}
	const float fxActionDelay = spawnArgs.GetFloat("fxActionDelay");
	// With fxActionDelay 2.5 a trigger at 10000 blocks others until 12500. Without a delay the 1
	// ms step still swallows a second trigger in the same tic.
	nextTriggerTime = fxActionDelay != 0.0f ? gameLocal.time + int(fxActionDelay * 1000.0f) : gameLocal.time + 1;
	PostEventSec(&EV_Fx_Action, fxActionDelay, activator);
}

void kaEntityFx::Event_ClearFx() {
	if (g_skipFX.GetBool()) {
		return;
	}
	Stop();
	CleanUp();
	BecomeInactive(TH_THINK);

	if (spawnArgs.GetBool("test")) {
		PostEventMS(&EV_Activate, 0, this);
		return;
	}
	const float restart = spawnArgs.GetFloat("restart");
	// With no restart time, an effect that is not "triggered" is removed, and a "triggered" one
	// stays to wait for its next activation.
	if (restart != 0.0f || !spawnArgs.GetBool("triggered")) {
		if (restart == 0.0f) {
			PostEventSec(&EV_Remove, 0.1f);
		} else {
			// The restart value is an upper bound: 4 gives a random wait of up to 4 seconds.
			PostEventSec(&EV_Activate, restart * gameLocal.random.RandomFloat(), this);
		}
	}
}

kaEntityFx *kaEntityFx::StartFx(const char *fx, const kaVec3 *useOrigin, const kaMat3 *useAxis, kaEntity *ent,
	bool bind) {
	if (g_skipFX.GetBool() || !fx || !fx[0]) {
		return nullptr;
	}
	kaDict args;
	args.Set("start", "1");
	args.Set("fx", fx);
	kaEntityFx *nfx = static_cast<kaEntityFx *>(gameLocal.SpawnEntityType(kaEntityFx::Type, &args));
	if (!nfx) {
		return nullptr;
	}
	// Null when no declaration was loaded, in which case the effect is placed like one without a
	// joint.
	const char *joint = nfx->Joint();
	if (ent && joint && joint[0]) {
		nfx->BindToJoint(ent, joint, true);
		// Set after the bind, so that zero means no offset from the joint rather than the world's
		// origin.
		nfx->SetOrigin(vec3_origin);
	} else {
		// The given point wins, then the entity's origin, then zero; the axis below is chosen in
		// the same order.
		nfx->SetOrigin(useOrigin ? *useOrigin : ent ? ent->GetPhysics()->GetOrigin() : vec3_origin);
		nfx->SetAxis(useAxis ? *useAxis : ent ? ent->GetPhysics()->GetAxis() : mat3_identity);
	}
	if (bind && ent && ent != gameLocal.world) {
		nfx->Bind(ent, true);
	}
	nfx->Show();
	return nfx;
}

// ---------------------------------------------------------------- snapshots and save games

void kaEntityFx::WriteToSnapshot(kaBitMsgDelta &msg) const {
	GetPhysics()->WriteToSnapshot(msg);
	WriteBindToSnapshot(msg);
	// The index is remapped on both sides, because server and client may number their declarations
	// differently. -1 stands for no effect.
	msg.WriteInt(effect ? gameLocal.ServerRemapDecl(-1, DECL_FX, effect->Index()) : -1);
	msg.WriteInt(startedAt);
}

void kaEntityFx::ReadFromSnapshot(const kaBitMsgDelta &msg) {
	GetPhysics()->ReadFromSnapshot(msg);
	ReadBindFromSnapshot(msg);
	// Both numbers are read before the early return below, otherwise the rest of the message would
	// be read out of step.
	const int fxIndex = gameLocal.ClientRemapDecl(DECL_FX, msg.ReadInt());
	const int start = msg.ReadInt();
	// Snapshots keep repeating the same start, so an effect already loaded or dismissed is not
	// started again.
	if (fxIndex == -1 || start <= 0 || effect || startedAt >= 0) {
		return;
	}
	// too old to be seen any more
	if (gameLocal.time - start > spawnArgs.GetInt("effect_lapse", "1000")) {
		// Marks the effect as dealt with, so that later snapshots return above. By default one
		// that began at 5000 is dropped at 6200, being 1200 ms old.
		startedAt = 0;
		return;
	}
	if (fxIndex < 0 || fxIndex >= declManager->GetNumDecls(DECL_FX)) {
		gameLocal.Error("FX at index %d not found", fxIndex);
	}
	const kaDecl *fx = declManager->DeclByIndex(DECL_FX, fxIndex);
	if (!fx) {
		gameLocal.Error("FX at index %d not found", fxIndex);
	}
	Setup(fx->GetName());
	// Uses the server's start time rather than the present, so a late client joins partway: at 400
	// ms an undelayed action of 2 seconds stands at 0.2.
	Start(start);
}

void kaEntityFx::Save(kaSaveGame *savefile) const {
	savefile->WriteInt(startedAt);
	savefile->WriteInt(nextTriggerTime);
	savefile->WriteFX(effect);
	savefile->WriteString(declName.c_str());
	savefile->WriteInt(actions.Num());
	for (int i = 0; i < actions.Num(); i++) {
		const kaFXLocalAction &laction = actions[i];
		// A handle has meaning only in the current render world, so the file records whether there
		// was a definition and, if so, its contents. Restore must read the fields in this same
		// order.
		savefile->WriteBool(laction.lightDefHandle != -1);
		if (laction.lightDefHandle != -1) {
			savefile->WriteRenderLight(laction.renderLight);
		}
		savefile->WriteBool(laction.modelDefHandle != -1);
		if (laction.modelDefHandle != -1) {
			savefile->WriteRenderEntity(laction.renderEntity);
		}
		savefile->WriteFloat(laction.delay);
		savefile->WriteInt(laction.startTime);
		savefile->WriteBool(laction.soundStarted);
		savefile->WriteBool(laction.shakeStarted);
		savefile->WriteBool(laction.decalDropped);
		savefile->WriteBool(laction.launched);
	}
}

void kaEntityFx::Restore(kaRestoreGame *savefile) {
	savefile->ReadInt(startedAt);
	savefile->ReadInt(nextTriggerTime);
	savefile->ReadFX(effect);
	savefile->ReadString(declName);
	int num;
	savefile->ReadInt(num);
	// one state for every action of the declaration, no more
	const int expected = effect ? effect->events.Num() : 0;
	// Zero is accepted beside the declared count, since Run and CleanUp also stop at the length of
	// the state list.
	if (num != expected && num != 0) {
		savefile->Error("kaEntityFx::Restore: effect '%s' has %d actions, not %d", declName.c_str(), num, expected);
	}
	actions.SetNum(num);
	for (int i = 0; i < actions.Num(); i++) {
		kaFXLocalAction &laction = actions[i];
		memset(&laction, 0, sizeof(laction));
		bool hasObject;
		savefile->ReadBool(hasObject);
		laction.lightDefHandle = -1;
		if (hasObject) {
			savefile->ReadRenderLight(laction.renderLight);
			if (gameRenderWorld) {
				// Adds the saved light anew and takes the new handle. Without a render world the
				// handle stays -1, and the model below is treated the same way.
				laction.lightDefHandle = gameRenderWorld->AddLightDef(&laction.renderLight);
			}
		}
		savefile->ReadBool(hasObject);
		laction.modelDefHandle = -1;
		if (hasObject) {
			savefile->ReadRenderEntity(laction.renderEntity);
			if (gameRenderWorld) {
				laction.modelDefHandle = gameRenderWorld->AddEntityDef(&laction.renderEntity);
			}
		}
		savefile->ReadFloat(laction.delay);
		savefile->ReadInt(laction.startTime);
		// With the flags restored, a sound, shake, decal or launch that had already happened is
		// not repeated after loading.
		savefile->ReadBool(laction.soundStarted);
		savefile->ReadBool(laction.shakeStarted);
		savefile->ReadBool(laction.decalDropped);
		savefile->ReadBool(laction.launched);
	}
}

// ---------------------------------------------------------------- the teleporter

KA_GAME_CLASS_DEFINE(kaTeleporter, kaEntityFx)
	KA_GAME_EVENT(EV_Fx_Action, kaTeleporter::Event_DoAction)
KA_GAME_CLASS_END

void kaTeleporter::Event_DoAction(kaEntity *activator) {
	if (!activator) {
		return;
	}
	const float angle = spawnArgs.GetFloat("angle");
	// Only the yaw is taken from the "angle" key, with pitch and roll at zero: 90 gives the angles
	// 0, 90, 0.
	activator->Teleport(GetPhysics()->GetOrigin(), kaAngles(0.0f, angle, 0.0f), nullptr);
}
