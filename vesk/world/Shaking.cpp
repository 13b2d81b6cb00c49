// Liquids, shaking models, earthquakes, render and area-awareness portals
// and the portal sky.
#include "vesk/world/Shaking.h"
#include "vesk/Game_local.h"

#include "framework/ContentsFlags.h"
#include "framework/decl/DeclManager.h"
#include "framework/services/RenderWorld.h"
#include "framework/services/sound.h"
#include "vesk/gamesys/ThinkFlags.h"
#include "vesk/AASAreaContents.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/Clip.h"
#include "vesk/player/Player.h"

namespace {

// Runs map entities that hold a small state and pass it on to other systems: physics for swinging
// models, sound and a radius push for quakes, the render world for portals, and navigation areas
// for the AAS entities. Spawn takes the first state from the spawn args and Event_Activate changes
// it. The portal and AAS entities apply their flag again in Restore, because its effect lies
// outside the entity. The earthquake also posts Activate to itself as a timer and tells that from
// a trigger by the activator.
const int SND_CHANNEL_ANY = 0;
// Everything a closed render portal blocks.
const int PORTAL_BLOCKED = 7;
const float QUAKE_PUSH_RADIUS = 256.0f;
// Multiplied by the current sound shake amplitude, so an amplitude of 0.2 pushes with 300 and
// silence with 0.
const float QUAKE_PUSH_SCALE = 1500.0f;

}  // namespace

KA_GAME_CLASS_DEFINE(kaLiquid, kaEntity)
	KA_GAME_EVENT(EV_Touch, kaLiquid::Event_Touch)
KA_GAME_CLASS_END

// ---------------------------------------------------------------- shaking

KA_GAME_CLASS_DEFINE(kaShaking, kaEntity)
	KA_GAME_EVENT(EV_Activate, kaShaking::Event_Activate)
KA_GAME_CLASS_END

void kaShaking::Spawn() {
	physicsObj.SetSelf(this);
	// The new physics gets its own copy of the clip model, and the position and axis below, from
	// the physics it replaces. All of this has to come before SetPhysics. An entity without a clip
	// model swings without one.
	if (const kaClipModel *clip = GetPhysics()->GetClipModel()) {
		physicsObj.SetClipModel(new kaClipModel(clip), 1.0f);
	}
	physicsObj.SetOrigin(GetPhysics()->GetOrigin());
	physicsObj.SetAxis(GetPhysics()->GetAxis());
	physicsObj.SetClipMask(CONTENTS_SOLID);
	SetPhysics(&physicsObj);
	active = false;
	if (!spawnArgs.GetBool("start_off")) {
		BeginShaking();
	}
}

void kaShaking::Save(kaSaveGame *savefile) const {
	savefile->WriteBool(active);
	savefile->WriteStaticObject(physicsObj);
}

void kaShaking::Restore(kaRestoreGame *savefile) {
	savefile->ReadBool(active);
	savefile->ReadStaticObject(physicsObj);
	// The swing itself is restored with physicsObj, so it goes on in its old phase; BeginShaking
	// would draw a new one.
	RestorePhysics(&physicsObj);
}

void kaShaking::BeginShaking() {
	active = true;
	// A random start time keeps models with the same period from swinging in step.
	const int phase = gameLocal.random.RandomInt(1000);
	const kaAngles shake = spawnArgs.GetAngles("shake", "0.5 0.5 0.5");
	const int period = int(spawnArgs.GetFloat("period", "0.05") * 1000.0f);
	// The time passed is a quarter of the period: 0.05 s becomes 50 ms, and 12 ms after
	// truncation. The present orientation is the middle of the swing.
	physicsObj.SetAngularExtrapolation(extrapolation_t(EXTRAPOLATION_NOSTOP | EXTRAPOLATION_DECELSINE), phase,
		int(float(period) * 0.25f), GetPhysics()->GetAxis().ToAngles(), shake, ang_zero);
}

void kaShaking::Event_Activate(kaEntity *) {
	if (!active) {
		BeginShaking();
		return;
	}
	active = false;
	// hold the orientation the swing has reached
	physicsObj.SetAngularExtrapolation(EXTRAPOLATION_NONE, 0, 0, physicsObj.GetAxis().ToAngles(), ang_zero,
		ang_zero);
}

// ---------------------------------------------------------------- earthquake

KA_GAME_CLASS_DEFINE(kaEarthQuake, kaEntity)
	KA_GAME_EVENT(EV_Activate, kaEarthQuake::Event_Activate)
KA_GAME_CLASS_END

void kaEarthQuake::Spawn() {
	// With no "wait" key this is 15 while the first post below uses 0, so the quake starts at once
	// and then repeats. A wait of zero or less makes it a single quake.
	wait = spawnArgs.GetFloat("wait", "15");
	random = spawnArgs.GetFloat("random", "5");
	triggered = spawnArgs.GetBool("triggered", "0");
	playerOriented = spawnArgs.GetBool("playerOriented", "0");
	shakeTime = spawnArgs.GetFloat("shakeTime", "0");
	nextTriggerTime = 0;
	shakeStopTime = 0;
	disabled = false;
	if (!triggered) {
		// the first timed quake comes at once unless the map sets a wait
		PostEventSec(&EV_Activate, spawnArgs.GetFloat("wait", "0"), this);
	}
	BecomeInactive(TH_THINK);
}

void kaEarthQuake::Save(kaSaveGame *savefile) const {
	savefile->WriteInt(nextTriggerTime);
	savefile->WriteInt(shakeStopTime);
	savefile->WriteFloat(wait);
	savefile->WriteFloat(random);
	savefile->WriteBool(triggered);
	savefile->WriteBool(playerOriented);
	savefile->WriteBool(disabled);
	savefile->WriteFloat(shakeTime);
}

void kaEarthQuake::Restore(kaRestoreGame *savefile) {
	savefile->ReadInt(nextTriggerTime);
	savefile->ReadInt(shakeStopTime);
	savefile->ReadFloat(wait);
	savefile->ReadFloat(random);
	savefile->ReadBool(triggered);
	savefile->ReadBool(playerOriented);
	savefile->ReadBool(disabled);
	savefile->ReadFloat(shakeTime);
	// A quake saved in mid-shake has to think again, as Think does the pushing and ends the shake.
	if (shakeStopTime > gameLocal.time) {
		BecomeActive(TH_THINK);
	}
}

float kaEarthQuake::NextWait() {
	// With wait 15 and random 5, a random value of 0.5 gives 17.5 seconds.
	return wait + random * gameLocal.random.CRandomFloat();
}

void kaEarthQuake::Event_Activate(kaEntity *activator) {
	// Set only for triggered quakes: triggers that come before the wait is over are dropped.
	if (nextTriggerTime > gameLocal.time) {
		return;
	}
	// A quake that passes itself as activator is running on its timer. While disabled it returns
	// before the post below, so the timer stops there.
	if (disabled && activator == this) {
		return;
	}
	kaEntity *player = gameLocal.GetLocalPlayer();
	if (!player) {
		return;
	}
	nextTriggerTime = 0;
	if (!triggered && activator != this) {
		// a trigger switches a timed quake off and on; switched on, it
		// quakes now and its timer runs again from the post below
		disabled = !disabled;
		if (disabled) {
			return;
		}
	}
	ActivateTargets(activator);

	const kaSoundShader *shader = declManager->FindSound(spawnArgs.GetString("snd_quake"));
	// A player-oriented quake plays from the player, so distance to the entity doesn't weaken it.
	kaEntity *source = playerOriented ? player : this;
	source->StartSoundShader(shader, SND_CHANNEL_ANY, SSF_GLOBAL, false, nullptr);

	// With a shakeTime of 0 the quake is just its sound and its targets; Think isn't started.
	if (shakeTime > 0.0f) {
		shakeStopTime = gameLocal.time + int(1000.0f * shakeTime);
		BecomeActive(TH_THINK);
	}
	if (wait > 0.0f) {
		if (triggered) {
			// A triggered quake notes when it may next be set off, while a timed one posts its own
			// next quake.
			nextTriggerTime = gameLocal.time + int(1000.0f * NextWait());
		} else {
			PostEventSec(&EV_Activate, NextWait(), this);
		}
	} else if (shakeTime == 0.0f) {
		// A single quake without shaking is finished now. One that shakes must live until Think
		// reaches shakeStopTime, and is removed there.
		PostEventMS(&EV_Remove, 0);
	}
}

void kaEarthQuake::Think() {
	if (thinkFlags & TH_THINK) {
		if (gameLocal.time > shakeStopTime) {
			BecomeInactive(TH_THINK);
			if (wait <= 0.0f) {
				PostEventMS(&EV_Remove, 0);
			}
			return;
		}
		const kaPlayer *player = static_cast<const kaPlayer *>(gameLocal.GetLocalPlayer());
		// The shake follows the loudness of the sounds at the player's view, so the push fades
		// with them. Without a player or a sound world it is 0.
		const float shake = player && gameSoundWorld ? gameSoundWorld->CurrentShakeAmplitudeForPosition(
														   gameLocal.time, player->firstPersonOrigin)
													 : 0.0f;
		gameLocal.RadiusPush(GetPhysics()->GetOrigin(), QUAKE_PUSH_RADIUS, QUAKE_PUSH_SCALE * shake, this, this,
			1.0f, true);
	}
	BecomeInactive(TH_UPDATEVISUALS);
}

// ---------------------------------------------------------------- render portal

KA_GAME_CLASS_DEFINE(kaFuncPortal, kaEntity)
	KA_GAME_EVENT(EV_Activate, kaFuncPortal::Event_Activate)
KA_GAME_CLASS_END

void kaFuncPortal::Spawn() {
	// The bounds are widened by 32 units so that a portal near the entity, not just inside it, is
	// found. A portal of 0 means there is none, and the other methods then do nothing.
	portal = gameRenderWorld ? gameRenderWorld->FindPortal(GetPhysics()->GetAbsBounds().Expand(32.0f)) : 0;
	if (portal > 0) {
		state = spawnArgs.GetBool("start_on");
		ApplyState();
	}
}

void kaFuncPortal::Save(kaSaveGame *savefile) const {
	savefile->WriteInt(portal);
	savefile->WriteBool(state);
}

void kaFuncPortal::Restore(kaRestoreGame *savefile) {
	savefile->ReadInt(portal);
	savefile->ReadBool(state);
	if (portal > 0) {
		ApplyState();
	}
}

void kaFuncPortal::ApplyState() const {
	// A true state closes the portal, so "start_on" means it starts blocked.
	gameLocal.SetPortalState(portal, state ? PORTAL_BLOCKED : 0);
}

void kaFuncPortal::Event_Activate(kaEntity *) {
	if (portal > 0) {
		state = !state;
		ApplyState();
	}
}

// ---------------------------------------------------------------- area-awareness portal and obstacle

namespace {

// Closes (true) or opens the areas of the kind that the entity touches.
void SetAreaState(const kaEntity *ent, int areaContents, bool closed) {
	gameLocal.SetAASAreaState(ent->GetPhysics()->GetAbsBounds(), areaContents, closed);
}

}  // namespace

KA_GAME_CLASS_DEFINE(kaFuncAASPortal, kaEntity)
	KA_GAME_EVENT(EV_Activate, kaFuncAASPortal::Event_Activate)
KA_GAME_CLASS_END

void kaFuncAASPortal::Spawn() {
	state = spawnArgs.GetBool("start_on");
	SetAreaState(this, AREACONTENTS_CLUSTERPORTAL, state);
}

void kaFuncAASPortal::Save(kaSaveGame *savefile) const {
	savefile->WriteBool(state);
}

void kaFuncAASPortal::Restore(kaRestoreGame *savefile) {
	savefile->ReadBool(state);
	// The area state belongs to the navigation data, so the loaded flag has to be applied to it
	// again.
	SetAreaState(this, AREACONTENTS_CLUSTERPORTAL, state);
}

void kaFuncAASPortal::Event_Activate(kaEntity *) {
	state = !state;
	SetAreaState(this, AREACONTENTS_CLUSTERPORTAL, state);
}

KA_GAME_CLASS_DEFINE(kaFuncAASObstacle, kaEntity)
	KA_GAME_EVENT(EV_Activate, kaFuncAASObstacle::Event_Activate)
KA_GAME_CLASS_END

void kaFuncAASObstacle::Spawn() {
	state = spawnArgs.GetBool("start_on");
	// Works like the AAS portal but on obstacle areas: "start_on" closes those that the entity's
	// bounds touch, and each trigger flips them.
	SetAreaState(this, AREACONTENTS_OBSTACLE, state);
}

void kaFuncAASObstacle::Save(kaSaveGame *savefile) const {
	savefile->WriteBool(state);
}

void kaFuncAASObstacle::Restore(kaRestoreGame *savefile) {
	savefile->ReadBool(state);
	SetAreaState(this, AREACONTENTS_OBSTACLE, state);
}

void kaFuncAASObstacle::Event_Activate(kaEntity *) {
	state = !state;
	SetAreaState(this, AREACONTENTS_OBSTACLE, state);
}

// ---------------------------------------------------------------- portal sky

KA_GAME_CLASS_DEFINE(kaPortalSky, kaEntity)
	KA_GAME_EVENT(EV_PostSpawn, kaPortalSky::Event_PostSpawn)
	KA_GAME_EVENT(EV_Activate, kaPortalSky::Event_Activate)
KA_GAME_CLASS_END

void kaPortalSky::Spawn() {
	if (!spawnArgs.GetBool("triggered")) {
		// Posted 1 ms ahead instead of being set here, so the sky isn't handed over in the middle
		// of spawning. A "triggered" sky waits for its activation.
		PostEventMS(&EV_PostSpawn, 1);
	}
}

void kaPortalSky::Event_PostSpawn() {
	gameLocal.SetPortalSkyEnt(this);
}

void kaPortalSky::Event_Activate(kaEntity *) {
	// Triggering hands over this sky at any time, also one that already did so after spawning.
	gameLocal.SetPortalSkyEnt(this);
}
