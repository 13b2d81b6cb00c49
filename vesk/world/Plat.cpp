// The platform: the two-position mover its trigger on top sends up.
#include "vesk/Game_local.h"
#include "vesk/world/Mover.h"

#include "framework/ContentsFlags.h"
#include "kalib/bv/Bounds.h"
#include "kalib/geometry/TraceModel.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/Clip.h"
#include "vesk/world/MoverLocal.h"

using namespace movers;

// Adds a player trigger, crush damage and blocking behaviour to the two-position mover. Spawn
// takes the map position as the top and rests the platform below it; a touch in the trigger then
// enters the base class through Use_BinaryMover. When the platform is bound, the trigger's offset
// from the bind master is recorded and Think uses it to carry the trigger along.
KA_GAME_CLASS_DEFINE(kaPlat, kaMover_Binary)
	KA_GAME_EVENT(EV_Touch, kaPlat::Event_Touch)
	KA_GAME_EVENT(EV_TeamBlocked, kaPlat::Event_TeamBlocked)
	KA_GAME_EVENT(EV_PartBlocked, kaPlat::Event_PartBlocked)
KA_GAME_CLASS_END

kaPlat::kaPlat() {
	localTriggerOrigin.Zero();
	localTriggerAxis.Identity();
}

kaPlat::~kaPlat() {
	// The platform owns its trigger model; deleting null is harmless when "no_touch" left it
	// unset.
	delete trigger;
}

void kaPlat::Spawn() {
	const float speed = spawnArgs.GetFloat("speed", "100");
	crushDamage = spawnArgs.GetFloat("damage", "0");
	waitTime = spawnArgs.GetFloat("wait", "1");
	const float lip = spawnArgs.GetFloat("lip", "8");
	const float accel = spawnArgs.GetFloat("accel_time", "0.25");
	const float decel = spawnArgs.GetFloat("decel_time", "0.25");
	float height = 0.0f;
	// Without a "height" key the travel is the model's height less the lip: 136 units with a lip
	// of 8 give 128.
	if (!spawnArgs.GetFloat("height", "0", height)) {
		const kaBounds &b = GetPhysics()->GetBounds();
		height = (b[1].z - b[0].z) - lip;
	}
	const bool noTouch = spawnArgs.GetBool("no_touch", "0");

	const kaVec3 pos2 = GetPhysics()->GetOrigin();
	kaVec3 pos1 = pos2;
	pos1.z -= height;
	float time = 0.0f;
	// A "time" key takes precedence over the speed.
	if (spawnArgs.GetFloat("time", "1", time)) {
		InitTime(pos1, pos2, time, accel, decel);
	} else {
		InitSpeed(pos1, pos2, speed, accel, decel);
	}
	SetMoverState(BIN_POS1, Now());
	UpdateVisuals();
	if (!noTouch) {
		// InitTime or InitSpeed has already moved the origin to the bottom, so the trigger is
		// placed there.
		SpawnPlatTrigger(GetPhysics()->GetOrigin());
	}
}

void kaPlat::SpawnPlatTrigger(const kaVec3 &pos) {
	const kaBounds &b = GetPhysics()->GetBounds();
	// The trigger is inset 33 units from each side and reaches 8 above the top. A side from -64 to
	// 64 becomes -31 to 31; one from -32 to 32 would turn inside out and becomes 0 to 1 below.
	kaBounds volume(kaVec3(b[0].x + 33.0f, b[0].y + 33.0f, b[0].z), kaVec3(b[1].x - 33.0f, b[1].y - 33.0f, b[1].z + 8.0f));
	for (int axis = 0; axis < 2; axis++) {
		// too narrow for the margins: a strip through the middle
		if (volume[1][axis] <= volume[0][axis]) {
			volume[0][axis] = (b[0][axis] + b[1][axis]) * 0.5f;
			volume[1][axis] = volume[0][axis] + 1.0f;
		}
	}
	kaTraceModel trm;
	trm.SetupBox(volume);
	trigger = new kaClipModel(trm);
	trigger->Link(gameLocal.clip, this, DOOR_TRIGGER_ID, pos, mat3_identity);
	trigger->SetContents(CONTENTS_TRIGGER);
}

void kaPlat::Save(kaSaveGame *savefile) const {
	savefile->WriteClipModel(trigger);
	savefile->WriteVec3(localTriggerOrigin);
	savefile->WriteMat3(localTriggerAxis);
}

void kaPlat::Restore(kaRestoreGame *savefile) {
	savefile->ReadClipModel(trigger);
	savefile->ReadVec3(localTriggerOrigin);
	savefile->ReadMat3(localTriggerAxis);
}

void kaPlat::Event_Touch(kaEntity *other, trace_t *trace) {
	// Only a living player touching this trigger while the platform rests at the bottom sends it
	// up; touches on the platform's other clip models are ignored.
	if (!other || !gameLocal.IsPlayer(other) || GetMoverState() != BIN_POS1 || !trigger || !trace ||
		trace->contact.id != trigger->GetId() || other->health < 1) {
		return;
	}
	Use_BinaryMover(other);
}

void kaPlat::Event_TeamBlocked(kaEntity *, kaEntity *) {
	// In mid-travel a use reverses the direction, so a blocked platform backs away.
	Use_BinaryMover(activator.GetEntity());
}

void kaPlat::Event_PartBlocked(kaEntity *blockingEntity) {
	if (crushDamage > 0.0f && blockingEntity) {
		blockingEntity->Damage(this, this, vec3_origin, "damage_moverCrush", crushDamage, NO_JOINT);
	}
}

void kaPlat::GetLocalTriggerPosition(const kaClipModel *triggerModel) {
	kaVec3 origin;
	kaMat3 axis;
	if (!triggerModel || !GetMasterPosition(origin, axis)) {
		return;
	}
	// The transposed axis undoes the master's rotation. With an unrotated master at (100, 0, 0), a
	// trigger at (100, 0, 40) is stored as (0, 0, 40).
	localTriggerOrigin = (triggerModel->GetOrigin() - origin) * axis.Transpose();
	localTriggerAxis = triggerModel->GetAxis() * axis.Transpose();
}

void kaPlat::PreBind() {
	kaMover_Binary::PreBind();
}

void kaPlat::PostBind() {
	kaMover_Binary::PostBind();
	// Runs after the new binding exists, since the offset is measured from the new master.
	GetLocalTriggerPosition(trigger);
}

void kaPlat::Think() {
	kaEntity::Think();
	kaVec3 masterOrigin;
	kaMat3 masterAxis;
	// An unbound platform leaves its trigger where it was first linked, at the bottom, while it
	// travels.
	if ((thinkFlags & TH_PHYSICS) && trigger && GetMasterPosition(masterOrigin, masterAxis)) {
		trigger->Link(gameLocal.clip, this, 0, masterOrigin + localTriggerOrigin * masterAxis,
			localTriggerAxis * masterAxis);
	}
}
