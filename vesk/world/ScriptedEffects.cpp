// Radio chatter, phantom objects and shockwaves.
#include "vesk/world/ScriptedEffects.h"
#include "vesk/Game_local.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/ContentsFlags.h"
#include "framework/decl/DeclManager.h"
#include "framework/services/RenderWorld.h"
#include "framework/services/UserInterface.h"
#include "framework/services/sound.h"
#include "kalib/Color.h"
#include "vesk/gamesys/ThinkFlags.h"
#include "vesk/af/AFEntity.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/Clip.h"
#include "vesk/player/Player.h"
#include "vesk/world/Moveable.h"
#include "vesk/world/Trajectory.h"
#include "vesk/world/WorldCVars.h"

// Holds three independent effects that are started by activation. Radio chatter raises a HUD
// indicator, plays a sound and fires its targets when a posted event lowers the indicator again.
// Phantom objects shake their targets and hurl them at an actor, following a schedule built at
// activation and worked off in Think. A shockwave grows a box frame by frame, pushing bodies and
// hurting the player as its edge passes them.
const kaEventDef EV_ResetRadioHud("<resetradiohud>", "e");

namespace {

const int SND_CHANNEL_RADIO = 11;
// Pause after a radio message before the indicator goes down, in ms.
const int RADIO_TAIL_MS = 150;
const float PHANTOM_MAX_HEIGHT = 256.0f;
const float PHANTOM_DAMAGE_TIME = 2.5f;
const int MAX_SHOCKWAVE_CLIPS = 4096;
// Articulated figures take a hundredth of the push.
const float SHOCKWAVE_FIGURE_SCALE = 0.01f;

// The player an effect shows to: the entity when it is a player, else the
// local one.
kaPlayer *ChoosePlayer(kaEntity *ent) {
	if (ent && ent->IsType(kaPlayer::Type)) {
		return static_cast<kaPlayer *>(ent);
	}
	kaEntity *local = gameLocal.GetLocalPlayer();
	// Null when there is no local player either, so callers have to test the result.
	return local && local->IsType(kaPlayer::Type) ? static_cast<kaPlayer *>(local) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- radio chatter

KA_GAME_CLASS_DEFINE(kaFuncRadioChatter, kaEntity)
	KA_GAME_EVENT(EV_Activate, kaFuncRadioChatter::Event_Activate)
	KA_GAME_EVENT(EV_ResetRadioHud, kaFuncRadioChatter::Event_ResetRadioHud)
KA_GAME_CLASS_END

void kaFuncRadioChatter::Spawn() {
	// This delay is used when no sound is set; a sound replaces it with its own length.
	time = spawnArgs.GetFloat("time", "5.0");
}

void kaFuncRadioChatter::Save(kaSaveGame *savefile) const {
	savefile->WriteFloat(time);
}

void kaFuncRadioChatter::Restore(kaRestoreGame *savefile) {
	savefile->ReadFloat(time);
}

void kaFuncRadioChatter::Event_Activate(kaEntity *activator) {
	kaPlayer *player = ChoosePlayer(activator);
	if (!player || !player->hud) {
		return;
	}
	player->hud->HandleNamedEvent("radioChatterUp");
	const char *sound = spawnArgs.GetString("snd_radiochatter");
	if (sound[0]) {
		int length = 0;
		player->StartSoundShader(declManager->FindSound(sound), SND_CHANNEL_RADIO, SSF_GLOBAL, false, &length);
		// The length is in milliseconds and the event delay in seconds: a sound of 2850 ms gives
		// 3.0.
		time = float(length + RADIO_TAIL_MS) / 1000.0f;
	}
	PostEventSec(&EV_ResetRadioHud, time, player);
}

void kaFuncRadioChatter::Event_ResetRadioHud(kaEntity *ent) {
	kaPlayer *player = ChoosePlayer(ent);
	if (!player) {
		return;
	}
	if (player->hud) {
		player->hud->HandleNamedEvent("radioChatterDown");
	}
	// Targets fire at the end of the message, and even if the player no longer has a HUD.
	ActivateTargets(player);
}

// ---------------------------------------------------------------- phantom objects

KA_GAME_CLASS_DEFINE(kaPhantomObjects, kaEntity)
	KA_GAME_EVENT(EV_Activate, kaPhantomObjects::Event_Activate)
KA_GAME_CLASS_END

kaPhantomObjects::kaPhantomObjects() {
	// out of the player's reach the effect sleeps
	fl.neverDormant = false;
	targetTime.SetGranularity(16);
	targetPos.SetGranularity(16);
}

void kaPhantomObjects::Spawn() {
	shakeTime = spawnArgs.GetFloat("shake_time", "1");
	// The "time" key includes the shaking: 5 seconds with 1 of shaking leave 4 to spread the
	// throws over. It does not go below zero when the shaking is longer.
	throwTime = std::max(0.0f, spawnArgs.GetFloat("time", "5") - shakeTime);
	speed = spawnArgs.GetFloat("speed", "1200");
	minWait = int(1000.0f * spawnArgs.GetFloat("min_wait", "1"));
	maxWait = int(1000.0f * spawnArgs.GetFloat("max_wait", "3"));
	shakeAngles = spawnArgs.GetVector("shake_ang", "65 65 65");
	// The entity itself is neither seen nor solid; it acts on its targets.
	Hide();
	GetPhysics()->SetContents(0);
}

void kaPhantomObjects::Save(kaSaveGame *savefile) const {
	savefile->WriteInt(endTime);
	savefile->WriteFloat(throwTime);
	savefile->WriteFloat(shakeTime);
	savefile->WriteVec3(shakeAngles);
	savefile->WriteFloat(speed);
	savefile->WriteInt(minWait);
	savefile->WriteInt(maxWait);
	savefile->WriteInt(target.GetSpawnId());
	// One count serves both lists, because activation sizes them together.
	savefile->WriteInt(targetTime.Num());
	for (int i = 0; i < targetTime.Num(); i++) {
		savefile->WriteInt(targetTime[i]);
	}
	for (int i = 0; i < targetPos.Num(); i++) {
		savefile->WriteVec3(targetPos[i]);
	}
}

void kaPhantomObjects::Restore(kaRestoreGame *savefile) {
	savefile->ReadInt(endTime);
	savefile->ReadFloat(throwTime);
	savefile->ReadFloat(shakeTime);
	savefile->ReadVec3(shakeAngles);
	savefile->ReadFloat(speed);
	savefile->ReadInt(minWait);
	savefile->ReadInt(maxWait);
	int spawnId = 0;
	savefile->ReadInt(spawnId);
	target.SetSpawnId(spawnId);
	int num = 0;
	savefile->ReadInt(num);
	// The count comes from the save game and sizes two lists, so it is checked before use.
	if (num < 0 || num > MAX_GENTITIES) {
		savefile->Error("kaPhantomObjects '%s': %d targets", name.c_str(), num);
	}
	targetTime.SetNum(num);
	targetPos.SetNum(num);
	for (int i = 0; i < num; i++) {
		savefile->ReadInt(targetTime[i]);
	}
	for (int i = 0; i < num; i++) {
		savefile->ReadVec3(targetPos[i]);
	}
}

void kaPhantomObjects::Event_Activate(kaEntity *activator) {
	if (thinkFlags & TH_THINK) {
		// a second trigger switches the effect off
		BecomeInactive(TH_THINK);
		return;
	}
	// Done before the lists are sized, as targetTime and targetPos are matched to targets by
	// index.
	RemoveNullTargets();
	if (!targets.Num()) {
		return;
	}
	kaEntity *actor = activator && activator->IsType(kaActor::Type) ? activator : gameLocal.GetLocalPlayer();
	if (!actor || !actor->IsType(kaActor::Type)) {
		return;
	}
	target = static_cast<kaActor *>(actor);
	const float endSeconds = spawnArgs.GetFloat("end_time", "0");
	// Zero stands for no end time, and Think then throws each object just once.
	endTime = endSeconds != 0.0f ? gameLocal.time + int(1000.0f * endSeconds) : 0;

	const int n = targets.Num();
	targetTime.SetNum(n);
	targetPos.SetNum(n);
	const kaVec3 eye = target.GetEntity()->GetEyePosition();
	// the gaps shrink towards the last throws
	float t = 0.0f;
	for (int i = 0; i < n; i++) {
		targetTime[i] = int(1000.0f * t);
		targetPos[i] = eye;
		const float u = gameLocal.random.RandomFloat();
		// With 4 targets and u at 0 the gaps are 0.6, 0.475, 0.35 and 0.225, so the objects are
		// due at 0, 0.6, 1.075 and 1.425 with t ending at 1.65.
		t += 0.1f + 0.5f * (1.0f + u) * (1.0f - float(i) / float(n));
	}
	const float first = float(gameLocal.time) + 1000.0f * shakeTime;
	for (int i = 0; i < n; i++) {
		// Scales the schedule to throwTime, after a first pause for shaking. With throwTime 4 and
		// t 1.65, the last of those four at 1425 ms falls about 3455 ms after the first throw. The
		// final gap follows the last object, so it is due before throwTime is up.
		targetTime[i] = int(first + (throwTime / t) * float(targetTime[i]));
	}
	BecomeActive(TH_THINK);
}

void kaPhantomObjects::Think() {
	if (CheckDormant()) {
		return;
	}
	if (!(thinkFlags & TH_THINK)) {
		BecomeInactive(thinkFlags);
		return;
	}
	kaActor *actor = target.GetEntity();
	// Death, the end time or a cinematic stops further frames, but the current one is still
	// carried out as long as the actor exists.
	if (!actor || actor->health <= 0 || (endTime && gameLocal.time > endTime) || gameLocal.inCinematic) {
		BecomeInactive(TH_THINK);
		if (!actor) {
			return;
		}
	}
	const kaVec3 eye = actor->GetEyePosition();
	int counted = 0;
	// Both lengths are tested because the target list can change after activation.
	for (int i = 0; i < targets.Num() && i < targetTime.Num(); i++) {
		kaEntity *obj = targets[i].GetEntity();
		// A time of zero marks an object that has had its only throw.
		if (!obj || obj->IsHidden() || !targetTime[i]) {
			continue;
		}
		counted++;
		// Seconds until the throw; negative once it is due.
		const float d = float(targetTime[i] - gameLocal.time) / 1000.0f;
		if (d > shakeTime) {
			continue;
		}
		kaPhysics *phys = obj->GetPhysics();
		const kaVec3 origin = phys->GetOrigin();
		trace_t tr;
		gameLocal.clip.Translation(tr, origin, eye, nullptr, mat3_identity, CONTENTS_OPAQUE, obj);
		// The aim follows the eye only while the object has a clear line to it. Behind cover the
		// last position seen is kept, so the throw goes there.
		if (tr.fraction >= 1.0f || gameLocal.GetTraceEntity(tr) == actor) {
			targetPos[i] = eye;
		}
		if (d >= 0.0f) {
			// the shake grows as the throw comes nearer
			const float grow = shakeTime > 0.0f ? 1.0f - d / shakeTime : 1.0f;
			const float s1 = gameLocal.random.CRandomFloat();
			const float s2 = gameLocal.random.CRandomFloat();
			const float s3 = gameLocal.random.CRandomFloat();
			// With a shakeTime of 1, an object due in 0.25 seconds shakes at 0.75 of the full
			// angles, in a new random direction each frame.
			phys->SetAngularVelocity(kaVec3(shakeAngles.x * s1, shakeAngles.y * s2, shakeAngles.z * s3) * grow);
			continue;
		}
		kaVec3 dir;
		// Finds a launch direction that allows for the object's gravity and for obstacles; dir is
		// then scaled to the throwing speed.
		PredictTrajectory(origin, targetPos[i], speed, phys->GetGravity(), phys->GetClipModel(),
			phys->GetClipMask(), PHANTOM_MAX_HEIGHT, obj, actor, ai_debugTrajectory.GetBool() ? gameLocal.msec : 0, dir);
		phys->SetLinearVelocity(dir * speed);
		if (!endTime) {
			targetTime[i] = 0;
		} else {
			// a range given the wrong way round waits the shorter time
			targetTime[i] = gameLocal.time + minWait + gameLocal.random.RandomInt(std::max(0, maxWait - minWait));
		}
		if (obj->IsType(kaMoveable::Type)) {
			// The thrown object can do damage for a limited time.
			static_cast<kaMoveable *>(obj)->EnableDamage(true, PHANTOM_DAMAGE_TIME);
		}
	}
	// Objects still waiting are counted too, so the effect ends only when no visible target has a
	// throw left.
	if (!counted) {
		BecomeInactive(TH_THINK);
	}
}

// ---------------------------------------------------------------- shockwave

KA_GAME_CLASS_DEFINE(kaShockwave, kaEntity)
	KA_GAME_EVENT(EV_Activate, kaShockwave::Event_Activate)
KA_GAME_CLASS_END

void kaShockwave::Spawn() {
	duration = spawnArgs.GetInt("duration", "1000");
	startSize = spawnArgs.GetFloat("startsize", "8");
	endSize = spawnArgs.GetFloat("endsize", "512");
	magnitude = spawnArgs.GetFloat("magnitude", "100");
	height = spawnArgs.GetFloat("height", "0");
	playerDamageSize = spawnArgs.GetFloat("player_damage_size", "20");
	// Last in Spawn, since the wave should start with its settings already read.
	if (spawnArgs.GetBool("start_on")) {
		ProcessEvent(&EV_Activate, this);
	}
}

void kaShockwave::Save(kaSaveGame *savefile) const {
	savefile->WriteBool(isActive);
	savefile->WriteInt(startTime);
	savefile->WriteInt(duration);
	savefile->WriteFloat(startSize);
	savefile->WriteFloat(endSize);
	savefile->WriteFloat(currentSize);
	savefile->WriteFloat(magnitude);
	savefile->WriteFloat(height);
	savefile->WriteBool(playerDamaged);
	savefile->WriteFloat(playerDamageSize);
}

void kaShockwave::Restore(kaRestoreGame *savefile) {
	savefile->ReadBool(isActive);
	savefile->ReadInt(startTime);
	savefile->ReadInt(duration);
	savefile->ReadFloat(startSize);
	savefile->ReadFloat(endSize);
	savefile->ReadFloat(currentSize);
	savefile->ReadFloat(magnitude);
	savefile->ReadFloat(height);
	savefile->ReadBool(playerDamaged);
	savefile->ReadFloat(playerDamageSize);
}

void kaShockwave::Event_Activate(kaEntity *) {
	isActive = true;
	// Each activation may hurt the player once more.
	playerDamaged = false;
	startTime = gameLocal.time;
	// every expansion starts from the middle: one that began where the last
	// ended would pass nothing until it outgrew it
	currentSize = 0.0f;
	BecomeActive(TH_THINK);
}

void kaShockwave::Think() {
	if (!isActive) {
		BecomeInactive(TH_THINK);
		return;
	}
	// The next Think sees isActive cleared and drops the think flag. This test also keeps a
	// duration of 0 from reaching the division below.
	if (gameLocal.time >= startTime + duration) {
		isActive = false;
		return;
	}
	// Grows linearly: from 8 to 512 in 1000 ms, the radius after 250 ms is 8 + 0.25 * 504 = 134.
	const float r = startSize + (float(gameLocal.time - startTime) / float(duration)) * (endSize - startSize);
	const kaVec3 p = GetPhysics()->GetOrigin();
	// A height of 0 makes the box as tall as it is wide; otherwise the height is split evenly
	// above and below the origin.
	const float h = height != 0.0f ? height * 0.5f : r;
	const kaBounds box(kaVec3(p.x - r, p.y - r, p.z - h), kaVec3(p.x + r, p.y + r, p.z + h));
	if (g_debugShockwave.GetBool() && gameRenderWorld) {
		gameRenderWorld->DebugBounds(colorRed, box, vec3_origin, 0);
	}

	std::vector<kaClipModel *> clips(MAX_SHOCKWAVE_CLIPS);
	const int num = gameLocal.clip.ClipModelsTouchingBounds(box, -1, clips.data(), MAX_SHOCKWAVE_CLIPS);
	std::vector<kaEntity *> done;
	for (int i = 0; i < num; i++) {
		kaEntity *ent = clips[size_t(i)]->GetEntity();
		if (!ent || ent->IsHidden()) {
			continue;
		}
		const bool figure = ent->IsType(kaAFEntity_Base::Type);
		const bool pushed = figure || ent->IsType(kaMoveable::Type);
		const bool player = ent->IsType(kaPlayer::Type);
		// an entity of several clip models is met once
		if ((!pushed && !player) || std::find(done.begin(), done.end(), ent) != done.end()) {
			continue;
		}
		done.push_back(ent);
		kaPhysics *phys = ent->GetPhysics();
		const kaVec3 v = phys->GetOrigin() - p;
		const float dist = v.Length();
		// A body exactly at the centre has no direction and gets a zero vector instead of a
		// division by zero.
		const kaVec3 dir = dist > 0.0f ? v / dist : kaVec3(0.0f, 0.0f, 0.0f);
		// a player is an articulated figure too: pushed, then hurt
		if (pushed && currentSize < dist && dist <= r) {
			// The added 4 makes the push mostly upward: a level direction (1, 0, 0) becomes about
			// (0.24, 0, 0.97).
			kaVec3 up(dir.x, dir.y, dir.z + 4.0f);
			up.Normalize();
			const float scale = figure ? SHOCKWAVE_FIGURE_SCALE : 1.0f;
			// Multiplying by the mass makes heavy and light bodies pick up speed alike.
			const kaVec3 force = up * phys->GetMass() * magnitude * scale;
			const float b = phys->GetBounds().GetRadius();
			const float s1 = gameLocal.random.CRandomFloat();
			const float s2 = gameLocal.random.CRandomFloat();
			// A random point off the centre also sets the body spinning.
			const kaVec3 at = phys->GetOrigin() + kaVec3(b * s1, b * s2, 0.0f);
			for (int j = 0; j < phys->GetNumClipModels(); j++) {
				phys->AddForce(j, at, force);
			}
		}
		if (player) {
			const char *damage = spawnArgs.GetString("def_player_damage");
			// The player is hurt inside a band behind the edge: at radius 134 and a size of 20,
			// from just over 114 to 134. The band is wider than a frame's step may be, so
			// playerDamaged limits the harm to one hit.
			if (box.IntersectsBounds(phys->GetAbsBounds()) && r - playerDamageSize < dist && dist <= r && damage[0] &&
				!playerDamaged) {
				playerDamaged = true;
				ent->Damage(nullptr, nullptr, dir, damage, 1.0f, -1);
			}
		}
	}
	// Set after the loop, because the push test needs the previous radius as its inner edge.
	currentSize = r;
}
