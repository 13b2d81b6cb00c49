// Emitters, splats, smoke and text labels.
#include "vesk/world/Emitter.h"
#include "vesk/Game_local.h"

#include "framework/decl/DeclManager.h"
#include "framework/decl/DeclParticle.h"
#include "kalib/Color.h"
#include "kalib/BitMsg.h"
#include "vesk/effects/SmokeParticles.h"
#include "vesk/SysCvar.h"
#include "vesk/gamesys/ThinkFlags.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/player/Player.h"

namespace {

// These are indices into renderEntity.shaderParms, through which the emitter controls the particle
// model.
const int SHADERPARM_TIMEOFFSET = 4;
const int SHADERPARM_PARTICLE_STOPTIME = 8;
const int SND_CHANNEL_ANY = 0;

const kaEventDef EV_Splat("<Splat>");
const kaEventDef EV_Remark("<Remark>");
// Bounds the list of remembered marks, and with it what goes into a savegame.
const int MAX_SPLAT_MARKS = 32;

}  // namespace

// ---------------------------------------------------------------- emitter

KA_GAME_CLASS_DEFINE(kaFuncEmitter, kaStaticEntity)
	KA_GAME_EVENT(EV_Activate, kaFuncEmitter::Event_Activate)
KA_GAME_CLASS_END

void kaFuncEmitter::Spawn() {
	if (spawnArgs.GetBool("start_off")) {
		// The flag records that the emitter is off; the particles themselves are stopped through
		// the shader parameter. That time is one millisecond and not zero, because zero is the
		// value Event_Activate writes to let the emitter run.
		hidden = true;
		// a stop time in the past: the particle model emits nothing
		renderEntity.shaderParms[SHADERPARM_PARTICLE_STOPTIME] = kaMath::M_MS2SEC * 1.0f;
		UpdateVisuals();
	} else {
		hidden = false;
	}
}

void kaFuncEmitter::Save(kaSaveGame *savefile) const {
	savefile->WriteBool(hidden);
}

void kaFuncEmitter::Restore(kaRestoreGame *savefile) {
	savefile->ReadBool(hidden);
}

void kaFuncEmitter::Event_Activate(kaEntity *) {
	// Without "cycleTrigger" activations switch the emitter on and off in turn. With it each one
	// starts the effect afresh and none turns it off.
	if (hidden || spawnArgs.GetBool("cycleTrigger")) {
		renderEntity.shaderParms[SHADERPARM_PARTICLE_STOPTIME] = 0.0f;
		// The negated current time in seconds makes the effect count from this activation: at 5000
		// ms the offset is -5.
		renderEntity.shaderParms[SHADERPARM_TIMEOFFSET] = -kaMath::M_MS2SEC * gameLocal.time;
		hidden = false;
	} else {
		// A stop time of now ends new emission.
		renderEntity.shaderParms[SHADERPARM_PARTICLE_STOPTIME] = kaMath::M_MS2SEC * gameLocal.time;
		hidden = true;
	}
	UpdateVisuals();
}

// ReadFromSnapshot must read the same fields in the same order and with the same bit widths, or
// all that follows in the message is misread.
void kaFuncEmitter::WriteToSnapshot(kaBitMsgDelta &msg) const {
	msg.WriteBits(hidden ? 1 : 0, 1);
	msg.WriteFloat(renderEntity.shaderParms[SHADERPARM_PARTICLE_STOPTIME]);
	msg.WriteFloat(renderEntity.shaderParms[SHADERPARM_TIMEOFFSET]);
}

void kaFuncEmitter::ReadFromSnapshot(const kaBitMsgDelta &msg) {
	hidden = msg.ReadBits(1) != 0;
	renderEntity.shaderParms[SHADERPARM_PARTICLE_STOPTIME] = msg.ReadFloat();
	renderEntity.shaderParms[SHADERPARM_TIMEOFFSET] = msg.ReadFloat();
	// Visuals are refreshed only when the snapshot brought a difference.
	if (msg.HasChanged()) {
		UpdateVisuals();
	}
}

// ---------------------------------------------------------------- splat

KA_GAME_CLASS_DEFINE(kaFuncSplat, kaFuncEmitter)
	KA_GAME_EVENT(EV_Activate, kaFuncSplat::Event_Activate)
	KA_GAME_EVENT(EV_Splat, kaFuncSplat::Event_Splat)
	KA_GAME_EVENT(EV_Remark, kaFuncSplat::Event_Remark)
KA_GAME_CLASS_END

void kaFuncSplat::Save(kaSaveGame *savefile) const {
	savefile->WriteInt(marks.Num());
	for (int i = 0; i < marks.Num(); i++) {
		savefile->WriteString(marks[i].material);
		savefile->WriteFloat(marks[i].angle);
	}
}

void kaFuncSplat::Restore(kaRestoreGame *savefile) {
	int num = 0;
	savefile->ReadInt(num);
	marks.Clear();
	for (int i = 0; i < num; i++) {
		// Alloc adds an element to the list and returns it, so each mark is read straight into
		// place.
		Splatted &mark = marks.Alloc();
		savefile->ReadString(mark.material);
		savefile->ReadFloat(mark.angle);
	}
	// the world the marks go on is whole once the restore has ended
	if (marks.Num()) {
		PostEventMS(&EV_Remark, 0);
	}
}

// Projects the decal from the entity's origin along the third row of its axis, so turning the
// entity aims the splat. Both Event_Splat and Event_Remark go through here, which makes a repeated
// mark match the first.
void kaFuncSplat::Mark(const char *material, float angle) {
	gameLocal.ProjectDecal(GetPhysics()->GetOrigin(), GetPhysics()->GetAxis()[2],
		spawnArgs.GetFloat("splatDistance", "128"), true, spawnArgs.GetFloat("splatSize", "128"), material, angle);
}

void kaFuncSplat::Event_Remark() {
	// Marks are made oldest first, so overlapping ones are laid down in their former order.
	// Nothing is appended to the list here.
	for (int i = 0; i < marks.Num(); i++) {
		Mark(marks[i].material.c_str(), marks[i].angle);
	}
}

void kaFuncSplat::Event_Activate(kaEntity *activator) {
	// The emitter is switched first, but the splat follows whichever way it went: an activation
	// that turns the emitter off still leaves marks.
	kaFuncEmitter::Event_Activate(activator);
	PostEventSec(&EV_Splat, spawnArgs.GetFloat("splatDelay", "0.25"));
	StartSound("snd_spurt", SND_CHANNEL_ANY, 0, false, nullptr);
}

void kaFuncSplat::Event_Splat() {
	const int count = spawnArgs.GetInt("splatCount", "1");
	for (int i = 0; i < count; i++) {
		const char *material = spawnArgs.RandomPrefix("mtr_splat", gameLocal.random);
		// A draw that gives no material uses up its turn, so fewer than splatCount marks may
		// appear.
		if (material && material[0]) {
			// the angle a mark without one of its own turns by is drawn
			// here, so that the mark can be made again alike
			float angle = spawnArgs.GetFloat("splatAngle", "0");
			// Zero means no fixed angle, and a random one up to a full turn is taken. The list
			// stores the drawn angle, not the zero, or a restored mark would be turned
			// differently.
			if (angle == 0.0f) {
				angle = gameLocal.random.RandomFloat() * kaMath::TWO_PI;
			}
			Mark(material, angle);
			// the render world keeps so many decals at the most, and so
			// many of the latest are made again
			if (marks.Num() == MAX_SPLAT_MARKS) {
				// The oldest mark sits at index 0, so at 32 marks one is dropped before the new
				// one is added and the count stays at 32.
				marks.RemoveIndex(0);
			}
			marks.Append({material, angle});
		}
	}
	StartSound("snd_splat", SND_CHANNEL_ANY, 0, false, nullptr);
}

// ---------------------------------------------------------------- smoke

KA_GAME_CLASS_DEFINE(kaFuncSmoke, kaEntity)
	KA_GAME_EVENT(EV_Activate, kaFuncSmoke::Event_Activate)
KA_GAME_CLASS_END

void kaFuncSmoke::Spawn() {
	const char *smokeName = spawnArgs.GetString("smoke");
	// Without a name smoke is null, and Think then does nothing.
	smoke = smokeName[0] ? static_cast<const kaDeclParticle *>(declManager->FindType(DECL_PARTICLE, smokeName))
						 : nullptr;
	if (spawnArgs.GetBool("start_off")) {
		smokeTime = 0;
		restart = false;
	} else if (smoke) {
		smokeTime = gameLocal.time;
		BecomeActive(TH_UPDATEPARTICLES);
		restart = true;
	}
	// Empty contents keep the entity from blocking or being hit by traces.
	GetPhysics()->SetContents(0);
}

void kaFuncSmoke::Save(kaSaveGame *savefile) const {
	savefile->WriteInt(smokeTime);
	savefile->WriteParticle(smoke);
	savefile->WriteBool(restart);
}

void kaFuncSmoke::Restore(kaRestoreGame *savefile) {
	savefile->ReadInt(smokeTime);
	savefile->ReadParticle(smoke);
	savefile->ReadBool(restart);
}

// smokeTime is the start of the current run, and TH_UPDATEPARTICLES tells whether smoke is being
// emitted at all. A hidden entity emits nothing but keeps its flag, so it can go on when shown.
void kaFuncSmoke::Think() {
	if (CheckDormant() || !smoke || smokeTime == -1) {
		return;
	}
	if ((thinkFlags & TH_UPDATEPARTICLES) && !IsHidden()) {
		// Maps a draw of 0 to 32767 onto -1 up to just under 1; 16384, for example, gives 0.
		const float diversity = 2.0f * (static_cast<float>(gameLocal.random.RandomInt(32768)) / 32768.0f - 0.5f);
		if (!gameLocal.smokeParticles->EmitSmoke(smoke, smokeTime, diversity, GetPhysics()->GetOrigin(),
				GetPhysics()->GetAxis(), timeGroup)) {
			// A false result from EmitSmoke marks the end of a run. With restart set the next run
			// begins now; otherwise the flag is cleared and the smoke stays off until activated.
			if (restart) {
				smokeTime = gameLocal.time;
			} else {
				smokeTime = 0;
				BecomeInactive(TH_UPDATEPARTICLES);
			}
		}
	}
}

void kaFuncSmoke::Event_Activate(kaEntity *) {
	// Activating again while the last run finishes changes nothing, as restart is already false;
	// only after the flag has cleared does an activation start new smoke.
	if (thinkFlags & TH_UPDATEPARTICLES) {
		// the run under way finishes, then it stops
		restart = false;
	} else {
		BecomeActive(TH_UPDATEPARTICLES);
		restart = true;
		smokeTime = gameLocal.time;
	}
}

// ---------------------------------------------------------------- text

KA_GAME_CLASS_DEFINE(kaTextEntity, kaEntity)
KA_GAME_CLASS_END

void kaTextEntity::Spawn() {
	text = spawnArgs.GetString("text");
	playerOriented = spawnArgs.GetBool("playerOriented");
	// The label is a mapping aid: unless "force" is set, it shows only if the developer cvar was
	// on at spawn, as the cvar is not checked again later.
	if (spawnArgs.GetBool("force") || developer.GetBool()) {
		BecomeActive(TH_THINK);
	}
}

void kaTextEntity::Save(kaSaveGame *savefile) const {
	savefile->WriteString(text);
	savefile->WriteBool(playerOriented);
}

void kaTextEntity::Restore(kaRestoreGame *savefile) {
	savefile->ReadString(text);
	savefile->ReadBool(playerOriented);
}

void kaTextEntity::Think() {
	// Any other think flag could still bring the entity here, so all of them are cleared to stop
	// further calls.
	if (!(thinkFlags & TH_THINK)) {
		BecomeInactive(TH_ALL);
		return;
	}
	const kaPlayer *player = static_cast<const kaPlayer *>(gameLocal.GetLocalPlayer());
	// The player's view angles turn the text to face the viewer; with no local player the entity's
	// own axis is used.
	const kaMat3 axis = playerOriented && player ? player->viewAngles.ToMat3() : GetPhysics()->GetAxis();
	gameRenderWorld->DrawText(text.c_str(), GetPhysics()->GetOrigin(), 0.25f, colorWhite, axis, 1, 0, false);
	for (int i = 0; i < targets.Num(); i++) {
		// A target may have been removed since it was set, in which case its handle gives null and
		// no arrow is drawn.
		if (const kaEntity *target = targets[i].GetEntity()) {
			gameRenderWorld->DebugArrow(colorBlue, GetPhysics()->GetOrigin(), target->GetPhysics()->GetOrigin(), 1);
		}
	}
}
