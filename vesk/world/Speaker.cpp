// The speaker entity.
#include "vesk/world/Speaker.h"
#include "vesk/Game_local.h"

#include "framework/decl/DeclManager.h"
#include "framework/services/GameEdit.h"
#include "vesk/gamesys/ThinkFlags.h"
#include "vesk/gamesys/SaveGame.h"

// Runs a speaker in one of two modes, chosen by its wait value. With a positive wait, a timer
// event plays the sound and posts itself again; timerOn records that this chain is running and a
// trigger starts or stops it. Without a wait, a trigger toggles the sound itself. Both modes start
// sounds through DoSound, which keeps playingUntilTime up to date. The live-edit and sound-swap
// paths reread the sound description through ReparseSound, then start the sound or timer again
// where the keys call for it.
const kaEventDef EV_Speaker_On("On", nullptr);
const kaEventDef EV_Speaker_Off("Off", nullptr);
const kaEventDef EV_Speaker_Timer("<timer>", nullptr);

namespace {

const int SND_CHANNEL_ANY = 0;
// The engine's sound-editing tool.
const int EDITOR_SOUND = 0x40;

}  // namespace

KA_GAME_CLASS_DEFINE(kaSound, kaEntity)
	KA_GAME_EVENT(EV_Activate, kaSound::Event_Trigger)
	KA_GAME_EVENT(EV_Speaker_On, kaSound::Event_On)
	KA_GAME_EVENT(EV_Speaker_Off, kaSound::Event_Off)
	KA_GAME_EVENT(EV_Speaker_Timer, kaSound::Event_Timer)
KA_GAME_CLASS_END

void kaSound::ReadTiming(const kaDict &args) {
	random = args.GetFloat("random", "0");
	wait = args.GetFloat("wait", "0");
	// Keeps the shortest replay delay above zero: wait 2 with random 3 becomes random 1.999, so
	// delays run from about 0.001 to 3.999 seconds.
	if (wait > 0.0f && random >= wait) {
		random = wait - 0.001f;
		gameLocal.Warning("speaker '%s' at (%s) has random >= wait", name.c_str(),
			GetPhysics()->GetOrigin().ToString(0));
	}
}

// CRandomFloat lies between -1 and 1, so wait 5 with random 2 gives 3 to 7 seconds.
float kaSound::ReplayDelay() {
	return wait + random * gameLocal.random.CRandomFloat();
}

void kaSound::Spawn() {
	spawnArgs.GetVector("move", "0 0 0", shakeTranslate);
	spawnArgs.GetAngles("rotate", "0 0 0", shakeRotate);
	ReadTiming(spawnArgs);
	lastSoundVol = 0.0f;
	soundVol = 0.0f;
	// a moving or turning speaker runs its physics each frame
	if (shakeRotate != ang_zero || shakeTranslate != vec3_origin) {
		BecomeActive(TH_THINK);
	}
	// The first sound comes one delay after spawning, not at once. A speaker that waits for a
	// trigger starts with its timer off.
	if (!refSound.waitfortrigger && wait > 0.0f) {
		timerOn = true;
		PostEventSec(&EV_Speaker_Timer, ReplayDelay());
	} else {
		timerOn = false;
	}
}

// Restore reads these fields in exactly this order, so a change here needs the same change there.
void kaSound::Save(kaSaveGame *savefile) const {
	savefile->WriteFloat(lastSoundVol);
	savefile->WriteFloat(soundVol);
	savefile->WriteFloat(random);
	savefile->WriteFloat(wait);
	savefile->WriteBool(timerOn);
	savefile->WriteVec3(shakeTranslate);
	savefile->WriteAngles(shakeRotate);
	savefile->WriteInt(playingUntilTime);
}

void kaSound::Restore(kaRestoreGame *savefile) {
	savefile->ReadFloat(lastSoundVol);
	savefile->ReadFloat(soundVol);
	savefile->ReadFloat(random);
	savefile->ReadFloat(wait);
	savefile->ReadBool(timerOn);
	savefile->ReadVec3(shakeTranslate);
	savefile->ReadAngles(shakeRotate);
	savefile->ReadInt(playingUntilTime);
}

void kaSound::Think() {
	// a bound speaker follows its master; it never shows a model
	RunPhysics();
	BecomeInactive(TH_UPDATEVISUALS);
}

void kaSound::ShowEditingDialog() {
	common->InitTool(EDITOR_SOUND, &spawnArgs);
}

void kaSound::DoSound(bool play) {
	if (play) {
		int length = 0;
		StartSoundShader(refSound.shader, SND_CHANNEL_ANY, refSound.parms.shaderFlags, true, &length);
		// The length is in milliseconds, like the game time it is added to; it stays 0 if the call
		// reports none.
		playingUntilTime = length + gameLocal.time;
	} else {
		StopSound(SND_CHANNEL_ANY, true);
		playingUntilTime = 0;
	}
}

void kaSound::Event_Timer() {
	DoSound(true);
	PostEventSec(&EV_Speaker_Timer, ReplayDelay());
}

void kaSound::Event_Trigger(kaEntity *) {
	if (wait > 0.0f) {
		if (timerOn) {
			// the sound already playing goes on
			timerOn = false;
			// Event_Timer does not look at timerOn, so clearing the flag alone would leave the
			// chain running.
			CancelEvents(&EV_Speaker_Timer);
		} else {
			timerOn = true;
			DoSound(true);
			PostEventSec(&EV_Speaker_Timer, ReplayDelay());
		}
		return;
	}
	bool playing;
	if (gameLocal.isMultiplayer) {
		// clients do not report what their emitters play
		playing = refSound.referenceSound && gameLocal.time < playingUntilTime;
	} else {
		// Single player asks the emitter itself, so a looping sound counts as playing after its
		// nominal length.
		playing = EmitterPlaying();
	}
	DoSound(!playing);
}

void kaSound::Event_On() {
	if (wait > 0.0f) {
		timerOn = true;
		PostEventSec(&EV_Speaker_Timer, ReplayDelay());
	}
	DoSound(true);
}

void kaSound::Event_Off() {
	if (timerOn) {
		timerOn = false;
		CancelEvents(&EV_Speaker_Timer);
	}
	// Unlike a trigger that stops the timer, switching off also cuts the sound now playing.
	DoSound(false);
}

void kaSound::ReparseSound() {
	// the parse starts from nothing: the emitter and the listener stay ours
	kaSoundEmitter *emitter = refSound.referenceSound;
	const int listenerId = refSound.listenerId;
	gameEdit->ParseSpawnArgsToRefSound(&spawnArgs, &refSound);
	refSound.referenceSound = emitter;
	refSound.listenerId = listenerId;
}

bool kaSound::EmitterPlaying() const {
	return refSound.referenceSound && refSound.referenceSound->CurrentlyPlaying();
}

void kaSound::UpdateChangeableSpawnArgs(const kaDict *source) {
	kaEntity::UpdateChangeableSpawnArgs(source);
	if (!source) {
		return;
	}
	// The old sound stops before the new keys are read, so the checks below start from silence.
	FreeSoundEmitter(true);
	// the editor sends the whole set: a key it dropped is gone
	spawnArgs = *source;
	ReparseSound();

	kaVec3 origin;
	kaMat3 axis;
	// A sound offset is turned by the axis before it is added to the entity's position.
	if (GetPhysicsToSoundTransform(origin, axis)) {
		refSound.origin = GetPhysics()->GetOrigin() + origin * axis;
	} else {
		refSound.origin = GetPhysics()->GetOrigin();
	}

	ReadTiming(spawnArgs);
	if (!refSound.waitfortrigger && wait > 0.0f) {
		timerOn = true;
		DoSound(false);
		// The pending timer goes before a new one is posted; otherwise each edit would add another
		// chain.
		CancelEvents(&EV_Speaker_Timer);
		PostEventSec(&EV_Speaker_Timer, ReplayDelay());
	} else if (!refSound.waitfortrigger && !EmitterPlaying()) {
		DoSound(true);
		timerOn = false;
	}
}

void kaSound::SetSound(const char *sound, int) {
	const kaSoundShader *shader = declManager->FindSound(sound);
	// Choosing the shader already in use leaves its emitter, and what it plays, alone.
	if (shader != refSound.shader) {
		FreeSoundEmitter(true);
	}
	ReparseSound();
	// Set after the reparse, which fills refSound from the spawn keys and would overwrite the new
	// shader.
	refSound.shader = shader;
	if (!refSound.waitfortrigger && !EmitterPlaying()) {
		DoSound(true);
	}
}
