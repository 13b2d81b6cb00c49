// The movers: the scripted mover, the spline path, the two-position mover
// and its teams, and the door.
#include "vesk/world/Mover.h"

#include <cmath>

#include "framework/ContentsFlags.h"
#include "framework/services/UserInterface.h"
#include "kalib/BitMsg.h"
#include "kalib/bv/Bounds.h"
#include "kalib/geometry/TraceModel.h"
#include "kalib/math/Math.h"
#include "vesk/SysCvar.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/Clip.h"
#include "vesk/player/Player.h"
#include "vesk/script/Thread.h"
#include "vesk/world/WorldCVars.h"

namespace {

const kaEventDef EV_FindGuiTargets("<FindGuiTargets>", nullptr);
const kaEventDef EV_InitGuiTargets("<initguitargets>", nullptr);
const kaEventDef EV_PostRestore("<postrestore>", "ddddd");
const kaEventDef EV_StopMoving("stopMoving", nullptr);
const kaEventDef EV_StopRotating("stopRotating", nullptr);
const kaEventDef EV_Speed("speed", "f");
const kaEventDef EV_Time("time", "f");
const kaEventDef EV_AccelTime("accelTime", "f");
const kaEventDef EV_DecelTime("decelTime", "f");
const kaEventDef EV_MoveTo("moveTo", "e");
const kaEventDef EV_MoveToPos("moveToPos", "v");
const kaEventDef EV_Move("move", "ff");
const kaEventDef EV_MoveAccelerateTo("accelTo", "ff");
const kaEventDef EV_MoveDecelerateTo("decelTo", "ff");
const kaEventDef EV_RotateDownTo("rotateDownTo", "df");
const kaEventDef EV_RotateUpTo("rotateUpTo", "df");
const kaEventDef EV_RotateTo("rotateTo", "v");
const kaEventDef EV_Rotate("rotate", "v");
const kaEventDef EV_RotateOnce("rotateOnce", "v");
const kaEventDef EV_Bob("bob", "ffv");
const kaEventDef EV_Sway("sway", "ffv");
const kaEventDef EV_OpenPortal("openPortal", nullptr);
const kaEventDef EV_ClosePortal("closePortal", nullptr);
const kaEventDef EV_AccelSound("accelSound", "s");
const kaEventDef EV_DecelSound("decelSound", "s");
const kaEventDef EV_MoveSound("moveSound", "s");
const kaEventDef EV_EnableSplineAngles("enableSplineAngles", nullptr);
const kaEventDef EV_DisableSplineAngles("disableSplineAngles", nullptr);
const kaEventDef EV_RemoveInitialSplineAngles("removeInitialSplineAngles", nullptr);
const kaEventDef EV_StartSpline("startSpline", "e");
const kaEventDef EV_StopSpline("stopSpline", nullptr);
const kaEventDef EV_IsMoving("isMoving", nullptr, 'd');
const kaEventDef EV_IsRotating("isRotating", nullptr, 'd');

const kaEventDef EV_Mover_Enable("enable", nullptr);
const kaEventDef EV_Mover_Disable("disable", nullptr);
const kaEventDef EV_ReturnToPos1("<returntopos1>", nullptr);
const kaEventDef EV_MatchActivateTeam("<matchteam>", "dd");

const kaEventDef EV_Door_Open("open", nullptr);
const kaEventDef EV_Door_Close("close", nullptr);
const kaEventDef EV_Door_Lock("lock", "d");
const kaEventDef EV_Door_IsOpen("isOpen", nullptr, 'f');
const kaEventDef EV_Door_IsLocked("isLocked", nullptr, 'f');
const kaEventDef EV_Door_StartOpen("<startOpen>", nullptr);
const kaEventDef EV_Door_SpawnDoorTrigger("<spawnDoorTrigger>", nullptr);
const kaEventDef EV_Door_SpawnSoundTrigger("<spawnSoundTrigger>", nullptr);
}  // namespace

// shared with the player, which sends it; defined here in its place among
// the door's events
const kaEventDef EV_SpectatorTouch("spectatorTouch", "et");

namespace {

// Sound channels of the movers.
const int CHANNEL_ANY = 0;
const int CHANNEL_MOVE = 3;
const int CHANNEL_RAMP = 4;

// Clip-model ids of the door's two triggers.
const int DOOR_TRIGGER_ID = 255;
const int DOOR_SOUND_TRIGGER_ID = 254;

// The portal state that blocks view, sound and the rest.
const int PORTAL_CLOSED = 7;

// The shader parameter that shows a mover's or a door's state.
const int SHADERPARM_STATE = 7;

// No joint: damage that hits the whole body.
const int NO_JOINT = -1;

// The clock every mover runs on: time group 0's.
int Now() {
	return gameLocal.slow.time;
}

int Snap(int ms) {
	return kaPhysics::SnapTimeToPhysicsFrame(ms);
}

int UsercmdMsec() {
	return int(USERCMD_MSEC_PRECISE);
}

// Seconds as whole milliseconds, cut toward zero.
int Ms(float seconds) {
	return int(seconds * 1000.0f);
}

// Splits the travel time into the acceleration, constant-speed and
// deceleration stages, and picks the stage to start with; the ramps when the
// travel is too short for them share it in proportion.
template <class T>
void SplitTravel(moverStages_t<T> &st, int travelTime, int accelTime, int decelTime, int &accel, int &decel) {
	if (travelTime < accelTime + decelTime) {
		accel = Snap(travelTime * accelTime / (accelTime + decelTime));
		decel = travelTime - accel;
	} else {
		accel = accelTime;
		decel = decelTime;
	}
	st.accelMs = accel;
	st.linearMs = travelTime - accel - decel;
	st.decelMs = decel;
	if (accelTime) {
		st.stage = STAGE_ACCEL;
	} else if (travelTime > decelTime) {
		st.stage = STAGE_LINEAR;
	} else {
		st.stage = STAGE_DECEL;
	}
}

// The stage after the acceleration.
template <class T>
moveStage_t AfterAccel(const moverStages_t<T> &st) {
	if (st.linearMs > 0) {
		return STAGE_LINEAR;
	}
	return st.decelMs > 0 ? STAGE_DECEL : STAGE_DONE;
}

void SetGuiKeyOn(const kaList<kaEntityPtr<kaEntity>> &targets, const char *key, const char *val) {
	for (int i = 0; i < targets.Num(); i++) {
		if (kaEntity *ent = targets[i].GetEntity()) {
			SetEntityGuisKey(ent, key, val);
		}
	}
}

void FillGuiTargets(const kaDict &args, kaList<kaEntityPtr<kaEntity>> &list) {
	list.Clear();
	for (const kaKeyValue *kv = args.MatchPrefix("guiTarget"); kv; kv = args.MatchPrefix("guiTarget", kv)) {
		kaEntity *ent = gameLocal.FindEntity(kv->GetValue().c_str());
		if (ent) {
			kaEntityPtr<kaEntity> ptr;
			ptr = ent;
			list.Append(ptr);
		}
	}
}

void SaveGuiTargets(kaSaveGame *savefile, const kaList<kaEntityPtr<kaEntity>> &list) {
	savefile->WriteInt(list.Num());
	for (int i = 0; i < list.Num(); i++) {
		savefile->WriteInt(list[i].GetSpawnId());
	}
}

void RestoreGuiTargets(kaRestoreGame *savefile, kaList<kaEntityPtr<kaEntity>> &list) {
	int num = 0;
	savefile->ReadInt(num);
	list.Clear();
	for (int i = 0; i < num; i++) {
		int id = 0;
		savefile->ReadInt(id);
		kaEntityPtr<kaEntity> ptr;
		ptr.SetSpawnId(id);
		list.Append(ptr);
	}
}

// Sets the physics up as every mover has it at spawn.
void SetupMoverPhysics(kaEntity *self, kaPhysics_Parametric &phys, const kaVec3 &origin, const kaMat3 &axis) {
	phys.SetSelf(self);
	phys.SetClipModel(new kaClipModel(self->GetPhysics()->GetClipModel()), 1.0f);
	phys.SetOrigin(origin);
	phys.SetAxis(axis);
	phys.SetClipMask(CONTENTS_SOLID);
	if (!self->spawnArgs.GetBool("solid", "1")) {
		phys.SetContents(0);
	}
	if (!self->renderEntity.hModel || !self->spawnArgs.GetBool("nopush")) {
		phys.SetPusher(0);
	}
	phys.SetLinearExtrapolation(EXTRAPOLATION_NONE, 0, 0, origin, vec3_origin, vec3_origin);
	phys.SetAngularExtrapolation(EXTRAPOLATION_NONE, 0, 0, axis.ToAngles(), ang_zero, ang_zero);
	self->SetPhysics(&phys);
}

}  // namespace

void SetEntityGuisKey(kaEntity *ent, const char *key, const char *val) {
	for (int j = 0; j < MAX_RENDERENTITY_GUI; j++) {
		if (kaUserInterface *gui = ent->GetRenderEntity()->guis[j]) {
			gui->SetStateString(key, val);
			gui->StateChanged(Now(), true);
		}
	}
	ent->UpdateVisuals();
}

// ---------------------------------------------------------------- kaMover

KA_GAME_CLASS_DEFINE(kaMover, kaEntity)
	KA_GAME_EVENT(EV_FindGuiTargets, kaMover::Event_FindGuiTargets)
	KA_GAME_EVENT(EV_Thread_SetCallback, kaMover::Event_SetCallback)
	KA_GAME_EVENT(EV_TeamBlocked, kaMover::Event_TeamBlocked)
	KA_GAME_EVENT(EV_PartBlocked, kaMover::Event_PartBlocked)
	KA_GAME_EVENT(EV_ReachedPos, kaMover::Event_UpdateMove)
	KA_GAME_EVENT(EV_ReachedAng, kaMover::Event_UpdateRotation)
	KA_GAME_EVENT(EV_PostRestore, kaMover::Event_PostRestore)
	KA_GAME_EVENT(EV_StopMoving, kaMover::Event_StopMoving)
	KA_GAME_EVENT(EV_StopRotating, kaMover::Event_StopRotating)
	KA_GAME_EVENT(EV_Speed, kaMover::Event_SetMoveSpeed)
	KA_GAME_EVENT(EV_Time, kaMover::Event_SetMoveTime)
	KA_GAME_EVENT(EV_AccelTime, kaMover::Event_SetAccelTime)
	KA_GAME_EVENT(EV_DecelTime, kaMover::Event_SetDecelTime)
	KA_GAME_EVENT(EV_MoveTo, kaMover::Event_MoveTo)
	KA_GAME_EVENT(EV_MoveToPos, kaMover::Event_MoveToPos)
	KA_GAME_EVENT(EV_Move, kaMover::Event_MoveDir)
	KA_GAME_EVENT(EV_MoveAccelerateTo, kaMover::Event_MoveAccelerateTo)
	KA_GAME_EVENT(EV_MoveDecelerateTo, kaMover::Event_MoveDecelerateTo)
	KA_GAME_EVENT(EV_RotateDownTo, kaMover::Event_RotateDownTo)
	KA_GAME_EVENT(EV_RotateUpTo, kaMover::Event_RotateUpTo)
	KA_GAME_EVENT(EV_RotateTo, kaMover::Event_RotateTo)
	KA_GAME_EVENT(EV_Rotate, kaMover::Event_Rotate)
	KA_GAME_EVENT(EV_RotateOnce, kaMover::Event_RotateOnce)
	KA_GAME_EVENT(EV_Bob, kaMover::Event_Bob)
	KA_GAME_EVENT(EV_Sway, kaMover::Event_Sway)
	KA_GAME_EVENT(EV_OpenPortal, kaMover::Event_OpenPortal)
	KA_GAME_EVENT(EV_ClosePortal, kaMover::Event_ClosePortal)
	KA_GAME_EVENT(EV_AccelSound, kaMover::Event_SetSound)
	KA_GAME_EVENT(EV_DecelSound, kaMover::Event_SetSound)
	KA_GAME_EVENT(EV_MoveSound, kaMover::Event_SetSound)
	KA_GAME_EVENT(EV_EnableSplineAngles, kaMover::Event_EnableSplineAngles)
	KA_GAME_EVENT(EV_DisableSplineAngles, kaMover::Event_DisableSplineAngles)
	KA_GAME_EVENT(EV_RemoveInitialSplineAngles, kaMover::Event_RemoveInitialSplineAngles)
	KA_GAME_EVENT(EV_StartSpline, kaMover::Event_StartSpline)
	KA_GAME_EVENT(EV_StopSpline, kaMover::Event_StopSpline)
	KA_GAME_EVENT(EV_IsMoving, kaMover::Event_IsMoving)
	KA_GAME_EVENT(EV_IsRotating, kaMover::Event_IsRotating)
	KA_GAME_EVENT(EV_Activate, kaMover::Event_Activate)
	KA_GAME_EVENT(EV_InitGuiTargets, kaMover::Event_InitGuiTargets)
KA_GAME_CLASS_END

kaMover::kaMover() {
	transStages.velocity.Zero();
	rotStages.velocity.Zero();
	targetAngles.Zero();
	angleDelta.Zero();
	targetOrigin.Zero();
	originDelta.Zero();
	guiTargetEntities.SetGranularity(16);
	fl.networkSync = true;
}

void kaMover::Spawn() {
	pendingCommand = CMD_NONE;
	haltAtTarget = false;
	moveWaiterThread = 0;
	rotateWaiterThread = 0;

	accelTime = Ms(spawnArgs.GetFloat("accel_time", "0"));
	decelTime = Ms(spawnArgs.GetFloat("decel_time", "0"));
	travelTime = Ms(spawnArgs.GetFloat("move_time", "1"));
	speed = spawnArgs.GetFloat("move_speed", "0");
	crushDamage = spawnArgs.GetFloat("damage", "0");

	targetOrigin = GetPhysics()->GetOrigin();
	targetAngles = GetPhysics()->GetAxis().ToAngles();
	SetupMoverPhysics(this, parametricPhysics, targetOrigin, GetPhysics()->GetAxis());
	parametricPhysics.SetAngularExtrapolation(EXTRAPOLATION_NONE, 0, 0, targetAngles, ang_zero, ang_zero);

	portalHandle = gameRenderWorld ? gameRenderWorld->FindPortal(GetPhysics()->GetAbsBounds()) : 0;

	if (spawnArgs.MatchPrefix("guiTarget")) {
		if (gameLocal.GameState() == GAMESTATE_STARTUP_MAP) {
			PostEventMS(&EV_FindGuiTargets, 0);
		} else {
			FindGuiTargets();
		}
	}
	if (spawnArgs.GetInt("health")) {
		fl.takedamage = true;
	}
}

void kaMover::Save(kaSaveGame *savefile) const {
	savefile->WriteStaticObject(parametricPhysics);
	savefile->WriteInt(transStages.stage);
	savefile->WriteInt(transStages.accelMs);
	savefile->WriteInt(transStages.linearMs);
	savefile->WriteInt(transStages.decelMs);
	savefile->WriteVec3(transStages.velocity);
	savefile->WriteInt(rotStages.stage);
	savefile->WriteInt(rotStages.accelMs);
	savefile->WriteInt(rotStages.linearMs);
	savefile->WriteInt(rotStages.decelMs);
	savefile->WriteFloat(rotStages.velocity.pitch);
	savefile->WriteFloat(rotStages.velocity.yaw);
	savefile->WriteFloat(rotStages.velocity.roll);
	savefile->WriteInt(moveWaiterThread);
	savefile->WriteInt(rotateWaiterThread);
	savefile->WriteAngles(targetAngles);
	savefile->WriteAngles(angleDelta);
	savefile->WriteVec3(targetOrigin);
	savefile->WriteVec3(originDelta);
	savefile->WriteFloat(speed);
	savefile->WriteInt(travelTime);
	savefile->WriteInt(decelTime);
	savefile->WriteInt(accelTime);
	savefile->WriteBool(haltAtTarget);
	savefile->WriteBool(followSplineAngles);
	savefile->WriteInt(pendingCommand);
	savefile->WriteFloat(crushDamage);
	savefile->WriteInt(portalHandle);
	if (portalHandle > 0) {
		savefile->WriteInt(gameRenderWorld->GetPortalState(portalHandle));
	}
	SaveGuiTargets(savefile, guiTargetEntities);

	const kaEntity *source = splineSource.GetEntity();
	const kaCurve_Spline<kaVec3> *spline = parametricPhysics.GetSpline();
	const bool attached = source && spline && spline->GetNumValues() > 0;
	const bool hasSpline = attached || (source && splineRestore.pending);
	savefile->WriteBool(hasSpline);
	if (attached) {
		savefile->WriteInt(splineSource.GetSpawnId());
		const int first = int(spline->GetTime(0));
		savefile->WriteInt(first);
		savefile->WriteInt(int(spline->GetTime(spline->GetNumValues() - 1) - first));
		savefile->WriteInt(parametricPhysics.GetSplineAcceleration());
		savefile->WriteInt(parametricPhysics.GetSplineDeceleration());
		savefile->WriteInt(parametricPhysics.UsingSplineAngles() ? 1 : 0);
	} else if (hasSpline) {
		savefile->WriteInt(splineSource.GetSpawnId());
		savefile->WriteInt(splineRestore.start);
		savefile->WriteInt(splineRestore.total);
		savefile->WriteInt(splineRestore.accel);
		savefile->WriteInt(splineRestore.decel);
		savefile->WriteInt(splineRestore.useAngles);
	}
}

void kaMover::Restore(kaRestoreGame *savefile) {
	savefile->ReadStaticObject(parametricPhysics);
	RestorePhysics(&parametricPhysics);
	transStages.stage = moveStage_t(savefile->ReadIntWithin(STAGE_ACCEL, STAGE_DONE, "the translation stage"));
	savefile->ReadInt(transStages.accelMs);
	savefile->ReadInt(transStages.linearMs);
	savefile->ReadInt(transStages.decelMs);
	savefile->ReadVec3(transStages.velocity);
	rotStages.stage = moveStage_t(savefile->ReadIntWithin(STAGE_ACCEL, STAGE_DONE, "the rotation stage"));
	savefile->ReadInt(rotStages.accelMs);
	savefile->ReadInt(rotStages.linearMs);
	savefile->ReadInt(rotStages.decelMs);
	savefile->ReadFloat(rotStages.velocity.pitch);
	savefile->ReadFloat(rotStages.velocity.yaw);
	savefile->ReadFloat(rotStages.velocity.roll);
	savefile->ReadInt(moveWaiterThread);
	savefile->ReadInt(rotateWaiterThread);
	savefile->ReadAngles(targetAngles);
	savefile->ReadAngles(angleDelta);
	savefile->ReadVec3(targetOrigin);
	savefile->ReadVec3(originDelta);
	savefile->ReadFloat(speed);
	savefile->ReadInt(travelTime);
	savefile->ReadInt(decelTime);
	savefile->ReadInt(accelTime);
	savefile->ReadBool(haltAtTarget);
	savefile->ReadBool(followSplineAngles);
	pendingCommand = moverCommand_t(savefile->ReadIntWithin(CMD_NONE, CMD_SPLINE, "the pending command"));
	savefile->ReadFloat(crushDamage);
	savefile->ReadInt(portalHandle);
	if (portalHandle > 0) {
		int state = 0;
		savefile->ReadInt(state);
		gameLocal.SetPortalState(portalHandle, state);
	}
	RestoreGuiTargets(savefile, guiTargetEntities);

	bool hasSpline = false;
	savefile->ReadBool(hasSpline);
	if (hasSpline) {
		int id = 0, start = 0, total = 0, accel = 0, decel = 0, useAngles = 0;
		savefile->ReadInt(id);
		splineSource.SetSpawnId(id);
		savefile->ReadInt(start);
		savefile->ReadInt(total);
		savefile->ReadInt(accel);
		savefile->ReadInt(decel);
		savefile->ReadInt(useAngles);
		splineRestore = {true, start, total, accel, decel, useAngles};
		PostEventMS(&EV_PostRestore, 0, start, total, accel, decel, useAngles);
	}
}

void kaMover::Event_PostRestore(int start, int total, int accel, int decel, int useAngles) {
	splineRestore.pending = false;
	kaEntity *source = splineSource.GetEntity();
	if (!source) {
		gameLocal.Warning("Invalid spline entity during restore\n");
		return;
	}
	kaCurve_Spline<kaVec3> *spline = source->GetSpline();
	if (!spline) {
		gameLocal.Warning("Invalid spline entity during restore\n");
		return;
	}
	spline->MakeUniform(float(total));
	spline->ShiftTime(float(start) - spline->GetTime(0));
	parametricPhysics.SetSpline(spline, accel, decel, useAngles != 0);
	parametricPhysics.SetLinearExtrapolation(EXTRAPOLATION_NONE, 0, 0, targetOrigin, vec3_origin, vec3_origin);
}

void kaMover::Hide() {
	kaEntity::Hide();
	parametricPhysics.SetContents(0);
}

void kaMover::Show() {
	kaEntity::Show();
	if (spawnArgs.GetBool("solid", "1")) {
		parametricPhysics.SetContents(CONTENTS_SOLID);
	}
	SetPhysics(&parametricPhysics);
}

void kaMover::Killed(kaEntity *, kaEntity *, int, const kaVec3 &, int) {
	fl.takedamage = false;
	ActivateTargets(this);
}

void kaMover::WriteToSnapshot(kaBitMsgDelta &msg) const {
	parametricPhysics.WriteToSnapshot(msg);
	msg.WriteBits(transStages.stage, 3);
	msg.WriteBits(rotStages.stage, 3);
	WriteBindToSnapshot(msg);
	WriteGUIToSnapshot(msg);
}

void kaMover::ReadFromSnapshot(const kaBitMsgDelta &msg) {
	const moveStage_t oldMove = transStages.stage;
	const moveStage_t oldRot = rotStages.stage;
	parametricPhysics.ReadFromSnapshot(msg);
	// the stages take two of the three bits sent: a damaged message stays
	// within them
	transStages.stage = moveStage_t(msg.ReadBits(3) & 3);
	rotStages.stage = moveStage_t(msg.ReadBits(3) & 3);
	ReadBindFromSnapshot(msg);
	ReadGUIFromSnapshot(msg);
	if (msg.HasChanged()) {
		if (transStages.stage != oldMove) {
			UpdateMoveSound(oldMove);
		}
		if (rotStages.stage != oldRot) {
			UpdateRotationSound(oldRot);
		}
		UpdateVisuals();
	}
}

void kaMover::FindGuiTargets() {
	FillGuiTargets(spawnArgs, guiTargetEntities);
}

void kaMover::GuiTargetsFromKeys(kaList<kaEntityPtr<kaEntity>> &list) const {
	FillGuiTargets(spawnArgs, list);
}

void kaMover::Event_FindGuiTargets() {
	FindGuiTargets();
}

void kaMover::Event_InitGuiTargets() {
	SetGuiStates("1");
}

void kaMover::SetGuiState(const char *key, const char *val) const {
	gameLocal.Printf("Setting %s to %s\n", key, val);
	SetGuiKeyOn(guiTargetEntities, key, val);
}

void kaMover::SetGuiStates(const char *state) {
	if (guiTargetEntities.Num()) {
		SetGuiState("movestate", state);
	}
	for (int i = 0; i < MAX_RENDERENTITY_GUI; i++) {
		if (kaUserInterface *gui = renderEntity.guis[i]) {
			gui->SetStateString("movestate", state);
			gui->StateChanged(Now(), true);
		}
	}
}

void kaMover::SetPortalState(bool open) {
	gameLocal.SetPortalState(portalHandle, open ? 0 : PORTAL_CLOSED);
}

void kaMover::Event_OpenPortal() {
	if (portalHandle) {
		SetPortalState(true);
	}
}

void kaMover::Event_ClosePortal() {
	if (portalHandle) {
		SetPortalState(false);
	}
}

void kaMover::UpdateMoveSound(moveStage_t stage) {
	switch (stage) {
	case STAGE_ACCEL:
		StartSound("snd_accel", CHANNEL_RAMP, 0, false, nullptr);
		StartSound("snd_move", CHANNEL_MOVE, 0, false, nullptr);
		break;
	case STAGE_LINEAR:
		StartSound("snd_move", CHANNEL_MOVE, 0, false, nullptr);
		break;
	case STAGE_DECEL:
		StopSound(CHANNEL_MOVE, false);
		StartSound("snd_decel", CHANNEL_RAMP, 0, false, nullptr);
		break;
	case STAGE_DONE:
		StopSound(CHANNEL_MOVE, false);
		break;
	}
}

void kaMover::UpdateRotationSound(moveStage_t stage) {
	UpdateMoveSound(stage);
}

void kaMover::SnapRamps() {
	const int oldAccel = accelTime;
	accelTime = Snap(accelTime);
	travelTime += accelTime - oldAccel;
	const int oldDecel = decelTime;
	decelTime = Snap(decelTime);
	travelTime += decelTime - oldDecel;
}

void kaMover::BeginMove(kaThread *) {
	moveWaiterThread = 0;
	pendingCommand = CMD_MOVE;

	kaVec3 org;
	parametricPhysics.GetLocalOrigin(org);
	originDelta = targetOrigin - org;
	if (originDelta.x == 0.0f && originDelta.y == 0.0f && originDelta.z == 0.0f) {
		DoneMoving();
		return;
	}
	int accel = 0, decel = 0;
	SnapRamps();
	if (speed != 0.0f) {
		const float dist = originDelta.Length();
		const float rampDist = speed * float(accelTime + decelTime) * 0.5f * 0.001f;
		if (rampDist >= dist) {
			travelTime = accelTime + decelTime;
		} else {
			travelTime = int(float(accelTime + decelTime) + 1000.0f * (dist - rampDist) / speed);
		}
	}
	travelTime = Snap(travelTime);
	SplitTravel(transStages, travelTime, accelTime, decelTime, accel, decel);
	originDelta *= 1000.0f / (float(travelTime) - float(accel + decel) * 0.5f);
	transStages.velocity = originDelta;
	ProcessEvent(&EV_ReachedPos);
}

void kaMover::Event_UpdateMove() {
	kaVec3 org;
	parametricPhysics.GetLocalOrigin(org);
	UpdateMoveSound(transStages.stage);
	switch (transStages.stage) {
	case STAGE_ACCEL:
		parametricPhysics.SetLinearExtrapolation(EXTRAPOLATION_ACCELLINEAR, Now(), transStages.accelMs, org,
			transStages.velocity, vec3_origin);
		transStages.stage = AfterAccel(transStages);
		break;
	case STAGE_LINEAR:
		parametricPhysics.SetLinearExtrapolation(EXTRAPOLATION_LINEAR, Now(), transStages.linearMs, org,
			transStages.velocity, vec3_origin);
		transStages.stage = transStages.decelMs ? STAGE_DECEL : STAGE_DONE;
		break;
	case STAGE_DECEL:
		parametricPhysics.SetLinearExtrapolation(EXTRAPOLATION_DECELLINEAR, Now(), transStages.decelMs, org,
			transStages.velocity, vec3_origin);
		transStages.stage = STAGE_DONE;
		break;
	case STAGE_DONE:
		if (g_debugMover.GetBool()) {
			gameLocal.Printf("%d: '%s' move done\n", Now(), name.c_str());
		}
		DoneMoving();
		break;
	}
}

void kaMover::DoneMoving() {
	if (pendingCommand != CMD_SPLINE) {
		parametricPhysics.SetLinearExtrapolation(EXTRAPOLATION_NONE, 0, 0, targetOrigin, vec3_origin,
			vec3_origin);
	}
	pendingCommand = CMD_NONE;
	kaThread::ObjectMoveDone(moveWaiterThread, this);
	moveWaiterThread = 0;
	StopSound(CHANNEL_MOVE, false);
}

void kaMover::BeginRotation(kaThread *, bool stopWhenDone) {
	rotateWaiterThread = 0;
	pendingCommand = CMD_ROTATE;
	if (!travelTime) {
		travelTime = 1;
	}
	kaAngles ang;
	parametricPhysics.GetLocalAngles(ang);
	angleDelta = targetAngles - ang;
	if (angleDelta.pitch == 0.0f && angleDelta.yaw == 0.0f && angleDelta.roll == 0.0f) {
		targetAngles = targetAngles.Normalize360();
		parametricPhysics.SetAngularExtrapolation(EXTRAPOLATION_NONE, Now(), 0, targetAngles, ang_zero,
			ang_zero);
		haltAtTarget = false;
		DoneRotating();
		return;
	}
	int accel = 0, decel = 0;
	SnapRamps();
	travelTime = Snap(travelTime);
	SplitTravel(rotStages, travelTime, accelTime, decelTime, accel, decel);
	haltAtTarget = stopWhenDone || decel != 0;
	angleDelta *= 1000.0f / (float(travelTime) - float(accel + decel) * 0.5f);
	rotStages.velocity = angleDelta;
	ProcessEvent(&EV_ReachedAng);
}

void kaMover::Event_UpdateRotation() {
	kaAngles ang;
	parametricPhysics.GetLocalAngles(ang);
	UpdateRotationSound(rotStages.stage);
	switch (rotStages.stage) {
	case STAGE_ACCEL:
		parametricPhysics.SetAngularExtrapolation(EXTRAPOLATION_ACCELLINEAR, Now(), rotStages.accelMs, ang,
			rotStages.velocity, ang_zero);
		rotStages.stage = AfterAccel(rotStages);
		break;
	case STAGE_LINEAR: {
		const int kind = (haltAtTarget || rotStages.decelMs)
							 ? EXTRAPOLATION_LINEAR
							 : (EXTRAPOLATION_LINEAR | EXTRAPOLATION_NOSTOP);
		parametricPhysics.SetAngularExtrapolation(extrapolation_t(kind), Now(), rotStages.linearMs, ang,
			rotStages.velocity, ang_zero);
		rotStages.stage = rotStages.decelMs ? STAGE_DECEL : STAGE_DONE;
		break;
	}
	case STAGE_DECEL:
		parametricPhysics.SetAngularExtrapolation(EXTRAPOLATION_DECELLINEAR, Now(), rotStages.decelMs, ang,
			rotStages.velocity, ang_zero);
		rotStages.stage = STAGE_DONE;
		break;
	case STAGE_DONE:
		pendingCommand = CMD_NONE;
		if (haltAtTarget) {
			targetAngles = targetAngles.Normalize360();
			parametricPhysics.SetAngularExtrapolation(EXTRAPOLATION_NONE, Now(), 0, targetAngles, ang_zero,
				ang_zero);
			haltAtTarget = false;
		} else if (parametricPhysics.GetAngularExtrapolationType() == EXTRAPOLATION_ACCELLINEAR) {
			// the rotation ended with its acceleration: spin on at that speed
			parametricPhysics.SetAngularExtrapolation(
				extrapolation_t(EXTRAPOLATION_LINEAR | EXTRAPOLATION_NOSTOP), Now(), 0, ang, rotStages.velocity,
				ang_zero);
		}
		if (g_debugMover.GetBool()) {
			gameLocal.Printf("%d: '%s' rotation done\n", Now(), name.c_str());
		}
		DoneRotating();
		break;
	}
}

void kaMover::DoneRotating() {
	pendingCommand = CMD_NONE;
	kaThread::ObjectMoveDone(rotateWaiterThread, this);
	rotateWaiterThread = 0;
	StopSound(CHANNEL_MOVE, false);
}

void kaMover::Event_StopMoving() {
	parametricPhysics.GetLocalOrigin(targetOrigin);
	DoneMoving();
}

void kaMover::Event_StopRotating() {
	parametricPhysics.GetLocalAngles(targetAngles);
	parametricPhysics.SetAngularExtrapolation(EXTRAPOLATION_NONE, 0, 0, targetAngles, ang_zero, ang_zero);
	DoneRotating();
}

void kaMover::Event_SetMoveSpeed(float s) {
	if (s <= 0.0f) {
		gameLocal.Error("Cannot set speed less than or equal to 0.");
	}
	speed = s;
	travelTime = 0;
}

void kaMover::Event_SetMoveTime(float t) {
	if (t <= 0.0f) {
		gameLocal.Error("Cannot set time less than or equal to 0.");
	}
	speed = 0.0f;
	travelTime = Ms(t);
}

void kaMover::Event_SetAccelTime(float t) {
	if (t < 0.0f) {
		gameLocal.Error("Cannot set acceleration time less than 0.");
	}
	accelTime = Ms(t);
}

void kaMover::Event_SetDecelTime(float t) {
	if (t < 0.0f) {
		gameLocal.Error("Cannot set deceleration time less than 0.");
	}
	decelTime = Ms(t);
}

void kaMover::MoveToPos(const kaVec3 &pos) {
	targetOrigin = GetLocalCoordinates(pos);
	BeginMove();
}

void kaMover::Event_MoveTo(kaEntity *ent) {
	if (!ent) {
		gameLocal.Warning("Entity not found");
		return;
	}
	targetOrigin = GetLocalCoordinates(ent->GetPhysics()->GetOrigin());
	BeginMove();
}

void kaMover::Event_MoveToPos(const kaVec3 &pos) {
	MoveToPos(pos);
}

void kaMover::VectorForDir(float angle, kaVec3 &vec) {
	kaAngles ang;
	parametricPhysics.GetLocalAngles(ang);
	switch (int(angle)) {
	case -1:
	case -7:
		vec.Set(0.0f, 0.0f, 1.0f);
		break;
	case -2:
	case -8:
		vec.Set(0.0f, 0.0f, -1.0f);
		break;
	case -3:
		vec = kaAngles(0.0f, ang.yaw + 90.0f, 0.0f).ToForward();
		break;
	case -4:
		vec = kaAngles(0.0f, ang.yaw - 90.0f, 0.0f).ToForward();
		break;
	case -5:
		vec = kaAngles(0.0f, ang.yaw, 0.0f).ToForward();
		break;
	case -6:
		vec = kaAngles(0.0f, ang.yaw + 180.0f, 0.0f).ToForward();
		break;
	case -9:
		vec = -ang.ToMat3()[1];
		break;
	case -10:
		vec = ang.ToMat3()[1];
		break;
	case -11:
		vec = ang.ToForward();
		break;
	case -12:
		vec = -ang.ToForward();
		break;
	default:
		vec = GetWorldVector(kaAngles(0.0f, angle, 0.0f).ToForward());
		break;
	}
}

void kaMover::Event_MoveDir(float angle, float distance) {
	kaVec3 dir;
	VectorForDir(angle, dir);
	kaVec3 org;
	parametricPhysics.GetLocalOrigin(org);
	targetOrigin = org + dir * distance;
	BeginMove();
}

void kaMover::Event_MoveAccelerateTo(float s, float time) {
	if (time < 0.0f) {
		gameLocal.Error("kaMover::Event_MoveAccelerateTo: cannot set acceleration time less than 0.");
	}
	kaVec3 dir = parametricPhysics.GetLinearVelocity();
	const float v = dir.Normalize();
	if (v == 0.0f) {
		gameLocal.Error("kaMover::Event_MoveAccelerateTo: not moving.");
	}
	if (s <= v) {
		return;
	}
	const int at = Snap(Ms(time));
	pendingCommand = CMD_MOVE;
	transStages.stage = STAGE_ACCEL;
	transStages.accelMs = at;
	transStages.linearMs = 0;
	transStages.decelMs = 0;
	StartSound("snd_accel", CHANNEL_RAMP, 0, false, nullptr);
	StartSound("snd_move", CHANNEL_MOVE, 0, false, nullptr);
	kaVec3 org;
	parametricPhysics.GetLocalOrigin(org);
	parametricPhysics.SetLinearExtrapolation(EXTRAPOLATION_ACCELLINEAR, Now(), at, org, dir * (s - v), dir * v);
}

void kaMover::Event_MoveDecelerateTo(float s, float time) {
	if (time < 0.0f) {
		gameLocal.Error("kaMover::Event_MoveDecelerateTo: cannot set deceleration time less than 0.");
	}
	kaVec3 dir = parametricPhysics.GetLinearVelocity();
	const float v = dir.Normalize();
	if (v == 0.0f) {
		gameLocal.Error("kaMover::Event_MoveDecelerateTo: not moving.");
	}
	if (s >= v) {
		return;
	}
	const int at = Snap(Ms(time));
	pendingCommand = CMD_MOVE;
	transStages.stage = STAGE_DECEL;
	transStages.accelMs = 0;
	transStages.linearMs = 0;
	transStages.decelMs = at;
	StartSound("snd_decel", CHANNEL_RAMP, 0, false, nullptr);
	StartSound("snd_move", CHANNEL_MOVE, 0, false, nullptr);
	kaVec3 org;
	parametricPhysics.GetLocalOrigin(org);
	parametricPhysics.SetLinearExtrapolation(EXTRAPOLATION_DECELLINEAR, Now(), at, org, dir * (v - s), dir * s);
}

void kaMover::Event_RotateDownTo(int axis, float angle) {
	if (axis < 0 || axis > 2) {
		gameLocal.Error("Invalid axis");
	}
	kaAngles ang;
	parametricPhysics.GetLocalAngles(ang);
	targetAngles[axis] = angle;
	if (angle > ang[axis]) {
		targetAngles[axis] -= 360.0f;
	}
	BeginRotation(kaThread::CurrentThread(), true);
}

void kaMover::Event_RotateUpTo(int axis, float angle) {
	if (axis < 0 || axis > 2) {
		gameLocal.Error("Invalid axis");
	}
	kaAngles ang;
	parametricPhysics.GetLocalAngles(ang);
	targetAngles[axis] = angle;
	if (angle < ang[axis]) {
		targetAngles[axis] += 360.0f;
	}
	BeginRotation(kaThread::CurrentThread(), true);
}

void kaMover::Event_RotateTo(const kaAngles &angles) {
	targetAngles = angles;
	BeginRotation(kaThread::CurrentThread(), true);
}

void kaMover::Event_Rotate(const kaAngles &angles) {
	if (rotateWaiterThread) {
		DoneRotating();
	}
	kaAngles ang;
	parametricPhysics.GetLocalAngles(ang);
	targetAngles = ang + angles * float(travelTime - (accelTime + decelTime) / 2) * 0.001f;
	BeginRotation(kaThread::CurrentThread(), false);
}

void kaMover::Event_RotateOnce(const kaAngles &angles) {
	if (rotateWaiterThread) {
		DoneRotating();
	}
	kaAngles ang;
	parametricPhysics.GetLocalAngles(ang);
	targetAngles = ang + angles;
	BeginRotation(kaThread::CurrentThread(), true);
}

void kaMover::Event_Bob(float period, float phase, const kaVec3 &depth) {
	kaVec3 org;
	parametricPhysics.GetLocalOrigin(org);
	parametricPhysics.SetLinearExtrapolation(extrapolation_t(EXTRAPOLATION_DECELSINE | EXTRAPOLATION_NOSTOP),
		int(period * 1000.0f * phase), int(period * 500.0f), org, depth * 2.0f, vec3_origin);
}

void kaMover::Event_Sway(float s, float phase, const kaAngles &depth) {
	if (s <= 0.0f) {
		// a sway needs a speed: nothing to program without one
		gameLocal.Warning("'%s': sway speed must be greater than 0", name.c_str());
		return;
	}
	const float duration = kaVec3(depth.pitch, depth.yaw, depth.roll).Length() / s;
	const kaAngles angSpeed = depth / (std::sqrt(0.5f) * duration);
	kaAngles ang;
	parametricPhysics.GetLocalAngles(ang);
	parametricPhysics.SetAngularExtrapolation(extrapolation_t(EXTRAPOLATION_DECELSINE | EXTRAPOLATION_NOSTOP),
		int(duration * 1000.0f * phase), int(duration * 1000.0f), ang, angSpeed, ang_zero);
}

void kaMover::Event_EnableSplineAngles() {
	followSplineAngles = true;
}

void kaMover::Event_DisableSplineAngles() {
	followSplineAngles = false;
}

void kaMover::Event_RemoveInitialSplineAngles() {
	const kaCurve_Spline<kaVec3> *spline = parametricPhysics.GetSpline();
	if (!spline) {
		return;
	}
	const kaAngles ang = -spline->GetCurrentFirstDerivative(0.0f).ToAngles();
	parametricPhysics.SetAngularExtrapolation(EXTRAPOLATION_NONE, 0, 0, ang, ang_zero, ang_zero);
}

void kaMover::StartSpline(kaEntity *source) {
	if (!source) {
		return;
	}
	splineSource = source;
	kaCurve_Spline<kaVec3> *spline = source->GetSpline();
	if (!spline) {
		return;
	}
	moveWaiterThread = 0;
	pendingCommand = CMD_SPLINE;
	if (accelTime + decelTime > travelTime) {
		accelTime = travelTime / 2;
		decelTime = travelTime - accelTime;
	}
	transStages.stage = STAGE_DONE;
	transStages.accelMs = accelTime;
	transStages.linearMs = travelTime;
	transStages.decelMs = decelTime;
	spline->MakeUniform(float(travelTime));
	spline->ShiftTime(float(Now()) - spline->GetTime(0));
	parametricPhysics.SetSpline(spline, accelTime, decelTime, followSplineAngles);
	parametricPhysics.SetLinearExtrapolation(EXTRAPOLATION_NONE, 0, 0, targetOrigin, vec3_origin, vec3_origin);
}

void kaMover::Event_StartSpline(kaEntity *source) {
	StartSpline(source);
}

void kaMover::Event_StopSpline() {
	parametricPhysics.SetSpline(nullptr, 0, 0, followSplineAngles);
	splineSource = nullptr;
}

void kaMover::Event_IsMoving() {
	kaThread::ReturnInt(parametricPhysics.GetLinearExtrapolationType() != EXTRAPOLATION_NONE);
}

void kaMover::Event_IsRotating() {
	kaThread::ReturnInt(parametricPhysics.GetAngularExtrapolationType() != EXTRAPOLATION_NONE);
}

void kaMover::Event_Activate(kaEntity *) {
	Show();
	StartSpline(this);
}

void kaMover::Event_SetCallback() {
	if (pendingCommand == CMD_ROTATE && !rotateWaiterThread) {
		rotateWaiterThread = kaThread::CurrentThreadNum();
		pendingCommand = CMD_NONE;
		kaThread::ReturnInt(true);
	} else if ((pendingCommand == CMD_MOVE || pendingCommand == CMD_SPLINE) && !moveWaiterThread) {
		moveWaiterThread = kaThread::CurrentThreadNum();
		pendingCommand = CMD_NONE;
		kaThread::ReturnInt(true);
	} else {
		kaThread::ReturnInt(false);
	}
}

void kaMover::Event_TeamBlocked(kaEntity *part, kaEntity *blocker) {
	if (g_debugMover.GetBool()) {
		gameLocal.Printf("%d: '%s' stopped due to team member '%s' blocked by '%s'\n", Now(), name.c_str(),
			part ? part->GetName() : "", blocker ? blocker->GetName() : "");
	}
}

void kaMover::Event_PartBlocked(kaEntity *blocker) {
	if (crushDamage > 0.0f && blocker) {
		blocker->Damage(this, this, vec3_origin, "damage_moverCrush", crushDamage, NO_JOINT);
	}
	if (g_debugMover.GetBool()) {
		gameLocal.Printf("%d: '%s' blocked by '%s'\n", Now(), name.c_str(), blocker ? blocker->GetName() : "");
	}
}

KA_GAME_CLASS_DEFINE(kaSplinePath, kaEntity)
KA_GAME_CLASS_END

// ---------------------------------------------------------------- kaMover_Binary

KA_GAME_CLASS_DEFINE(kaMover_Binary, kaEntity)
	KA_GAME_EVENT(EV_FindGuiTargets, kaMover_Binary::Event_FindGuiTargets)
	KA_GAME_EVENT(EV_Thread_SetCallback, kaMover_Binary::Event_SetCallback)
	KA_GAME_EVENT(EV_ReturnToPos1, kaMover_Binary::Event_ReturnToPos1)
	KA_GAME_EVENT(EV_Activate, kaMover_Binary::Event_Use_BinaryMover)
	KA_GAME_EVENT(EV_ReachedPos, kaMover_Binary::Event_Reached_BinaryMover)
	KA_GAME_EVENT(EV_MatchActivateTeam, kaMover_Binary::Event_MatchActivateTeam)
	KA_GAME_EVENT(EV_Mover_Enable, kaMover_Binary::Event_Enable)
	KA_GAME_EVENT(EV_Mover_Disable, kaMover_Binary::Event_Disable)
	KA_GAME_EVENT(EV_OpenPortal, kaMover_Binary::Event_OpenPortal)
	KA_GAME_EVENT(EV_ClosePortal, kaMover_Binary::Event_ClosePortal)
	KA_GAME_EVENT(EV_InitGuiTargets, kaMover_Binary::Event_InitGuiTargets)
KA_GAME_CLASS_END

kaMover_Binary::kaMover_Binary() {
	position1.Zero();
	position2.Zero();
	activator = this;
	buddyNames.SetGranularity(16);
	guiTargetEntities.SetGranularity(16);
	fl.networkSync = true;
}

kaMover_Binary::~kaMover_Binary() {
	if (!teamMaster) {
		return;
	}
	if (teamMaster == this) {
		// the next member leads what is left of the chain
		for (kaMover_Binary *m = nextInTeam; m; m = m->nextInTeam) {
			m->teamMaster = nextInTeam;
		}
	} else {
		for (kaMover_Binary *m = teamMaster; m; m = m->nextInTeam) {
			if (m->nextInTeam == this) {
				m->nextInTeam = nextInTeam;
				break;
			}
		}
	}
}

void kaMover_Binary::Spawn() {
	portalHandle = 0;
	useEnabled = true;
	moveWaiterThread = 0;
	nextInTeam = nullptr;
	teamMaster = this;

	waitTime = spawnArgs.GetFloat("wait", "0");
	buddyUpdateMode = spawnArgs.GetInt("updateStatus", "0");
	for (const kaKeyValue *kv = spawnArgs.MatchPrefix("buddy"); kv; kv = spawnArgs.MatchPrefix("buddy", kv)) {
		buddyNames.Append(kv->GetValue());
	}
	teamName = spawnArgs.GetString("team", "");
	if (teamName.Length()) {
		for (kaEntity *ent = gameLocal.spawnedEntities.Next(); ent; ent = ent->spawnNode.Next()) {
			if (ent->IsType(kaMover_Binary::Type) &&
				!kaStr::Icmp(static_cast<kaMover_Binary *>(ent)->teamName.c_str(), teamName.c_str())) {
				teamMaster = static_cast<kaMover_Binary *>(ent);
				if (teamMaster != this) {
					JoinTeam(teamMaster);
				}
				break;
			}
		}
	}

	SetupMoverPhysics(this, parametricPhysics, GetPhysics()->GetOrigin(), GetPhysics()->GetAxis());
	if (teamMaster != this) {
		JoinActivateTeam(teamMaster);
	}

	kaBounds soundOrigin;
	soundOrigin.Clear();
	for (kaMover_Binary *m = teamMaster; m; m = m->nextInTeam) {
		soundOrigin += m->GetPhysics()->GetAbsBounds();
	}
	teamMaster->refSound.origin = soundOrigin.GetCenter();

	if (spawnArgs.MatchPrefix("guiTarget")) {
		if (gameLocal.GameState() == GAMESTATE_STARTUP_MAP) {
			PostEventMS(&EV_FindGuiTargets, 0);
		} else {
			FindGuiTargets();
		}
	}
}

void kaMover_Binary::Save(kaSaveGame *savefile) const {
	savefile->WriteVec3(position1);
	savefile->WriteVec3(position2);
	savefile->WriteInt(travelState);
	savefile->WriteObject(teamMaster);
	savefile->WriteObject(nextInTeam);
	for (int s : reservedSounds) {
		savefile->WriteInt(s);
	}
	savefile->WriteFloat(waitTime);
	savefile->WriteFloat(crushDamage);
	savefile->WriteInt(travelMs);
	savefile->WriteInt(accelTime);
	savefile->WriteInt(decelTime);
	savefile->WriteInt(activator.GetSpawnId());
	savefile->WriteInt(stateTime);
	savefile->WriteString(teamName.c_str());
	savefile->WriteBool(useEnabled);
	savefile->WriteInt(moveWaiterThread);
	savefile->WriteInt(buddyUpdateMode);
	savefile->WriteInt(buddyNames.Num());
	for (int i = 0; i < buddyNames.Num(); i++) {
		savefile->WriteString(buddyNames[i].c_str());
	}
	savefile->WriteStaticObject(parametricPhysics);
	savefile->WriteInt(portalHandle);
	if (portalHandle) {
		savefile->WriteInt(gameRenderWorld->GetPortalState(portalHandle));
	}
	savefile->WriteBool(blockedFlag);
	savefile->WriteBool(playerOnly);
	SaveGuiTargets(savefile, guiTargetEntities);
}

// The movers' team drops its links with the entity's own.
void kaMover_Binary::ForgetTeam() {
	kaEntity::ForgetTeam();
	teamMaster = nullptr;
	nextInTeam = nullptr;
}

namespace {

// A member of a binary mover's team: another binary mover or none.
kaMover_Binary *RestoredTeamMover(kaRestoreGame *savefile, const char *name) {
	kaClass *obj = nullptr;
	savefile->ReadObject(obj);
	if (obj && !obj->IsType(kaMover_Binary::Type)) {
		savefile->Error("mover '%s' has a team member of class '%s' in the save game", name, obj->GetClassname());
	}
	return static_cast<kaMover_Binary *>(obj);
}

}  // namespace

void kaMover_Binary::Restore(kaRestoreGame *savefile) {
	int num = 0;
	savefile->ReadVec3(position1);
	savefile->ReadVec3(position2);
	travelState = moverState_t(savefile->ReadIntWithin(BIN_POS1, BIN_2TO1, "the mover state"));
	teamMaster = RestoredTeamMover(savefile, GetName());
	nextInTeam = RestoredTeamMover(savefile, GetName());
	for (int &s : reservedSounds) {
		savefile->ReadInt(s);
	}
	savefile->ReadFloat(waitTime);
	savefile->ReadFloat(crushDamage);
	savefile->ReadInt(travelMs);
	savefile->ReadInt(accelTime);
	savefile->ReadInt(decelTime);
	savefile->ReadInt(num);
	activator.SetSpawnId(num);
	savefile->ReadInt(stateTime);
	savefile->ReadString(teamName);
	savefile->ReadBool(useEnabled);
	savefile->ReadInt(moveWaiterThread);
	savefile->ReadInt(buddyUpdateMode);
	savefile->ReadInt(num);
	buddyNames.Clear();
	for (int i = 0; i < num; i++) {
		kaStr buddy;
		savefile->ReadString(buddy);
		buddyNames.Append(buddy);
	}
	savefile->ReadStaticObject(parametricPhysics);
	RestorePhysics(&parametricPhysics);
	savefile->ReadInt(portalHandle);
	if (portalHandle) {
		int state = 0;
		savefile->ReadInt(state);
		gameLocal.SetPortalState(portalHandle, state);
	}
	savefile->ReadBool(blockedFlag);
	savefile->ReadBool(playerOnly);
	RestoreGuiTargets(savefile, guiTargetEntities);
}

kaMover_Binary *kaMover_Binary::Master() {
	kaMover_Binary *m = this;
	while (m->teamMaster && m->teamMaster != m) {
		m = m->teamMaster;
	}
	return m;
}

void kaMover_Binary::JoinActivateTeam(kaMover_Binary *master) {
	teamMaster = master;
	nextInTeam = master->nextInTeam;
	master->nextInTeam = this;
}

void kaMover_Binary::BindTeam(kaEntity *bindTo) {
	for (kaMover_Binary *m = this; m; m = m->nextInTeam) {
		m->Bind(bindTo, true);
	}
}

void kaMover_Binary::PreBind() {
	position1 = GetWorldCoordinates(position1);
	position2 = GetWorldCoordinates(position2);
}

void kaMover_Binary::PostBind() {
	position1 = GetLocalCoordinates(position1);
	position2 = GetLocalCoordinates(position2);
}

void kaMover_Binary::FindGuiTargets() {
	FillGuiTargets(spawnArgs, guiTargetEntities);
}

void kaMover_Binary::Event_FindGuiTargets() {
	FindGuiTargets();
}

void kaMover_Binary::Event_InitGuiTargets() {
	if (guiTargetEntities.Num()) {
		SetGuiState("movestate", "1");
	}
}

void kaMover_Binary::SetGuiState(const char *key, const char *val) const {
	SetGuiKeyOn(guiTargetEntities, key, val);
}

void kaMover_Binary::SetGuiStates(const char *state) {
	for (kaMover_Binary *m = this; m; m = m->nextInTeam) {
		if (m->guiTargetEntities.Num()) {
			m->SetGuiState("movestate", state);
		}
	}
}

void kaMover_Binary::UpdateBuddies(int val) {
	if (buddyUpdateMode != 2) {
		return;
	}
	for (int i = 0; i < buddyNames.Num(); i++) {
		if (kaEntity *buddy = gameLocal.FindEntity(buddyNames[i].c_str())) {
			buddy->SetShaderParm(SHADERPARM_STATE, float(val));
			buddy->UpdateVisuals();
		}
	}
}

void kaMover_Binary::GetMovedir(float angle, kaVec3 &movedir) {
	if (angle == -1.0f) {
		movedir.Set(0.0f, 0.0f, 1.0f);
	} else if (angle == -2.0f) {
		movedir.Set(0.0f, 0.0f, -1.0f);
	} else {
		movedir = kaAngles(0.0f, angle, 0.0f).ToForward();
	}
}

void kaMover_Binary::SetPortalState(bool open) {
	assert(portalHandle);
	gameLocal.SetPortalState(portalHandle, open ? 0 : PORTAL_CLOSED);
}

void kaMover_Binary::Event_OpenPortal() {
	for (kaMover_Binary *m = Master(); m; m = m->nextInTeam) {
		if (m->portalHandle) {
			m->SetPortalState(true);
		}
		if (m->playerOnly) {
			gameLocal.SetAASAreaState(m->GetPhysics()->GetAbsBounds(), AREACONTENTS_CLUSTERPORTAL, false);
		}
	}
}

void kaMover_Binary::Event_ClosePortal() {
	for (kaMover_Binary *m = Master(); m; m = m->nextInTeam) {
		if (m->IsHidden()) {
			continue;
		}
		if (m->portalHandle) {
			m->SetPortalState(false);
		}
		if (m->playerOnly) {
			gameLocal.SetAASAreaState(m->GetPhysics()->GetAbsBounds(), AREACONTENTS_CLUSTERPORTAL, true);
		}
	}
}

void kaMover_Binary::InitSpeed(const kaVec3 &mpos1, const kaVec3 &mpos2, float mspeed, float maccelTime,
	float mdecelTime) {
	position1 = mpos1;
	position2 = mpos2;
	accelTime = Snap(Ms(maccelTime));
	decelTime = Snap(Ms(mdecelTime));
	const float s = mspeed ? mspeed : 100.0f;
	travelMs = Snap(int((position2 - position1).Length() * 1000.0f / s));
	RestAtPosition1();
}

void kaMover_Binary::InitTime(const kaVec3 &mpos1, const kaVec3 &mpos2, float mtime, float maccelTime,
	float mdecelTime) {
	position1 = mpos1;
	position2 = mpos2;
	accelTime = Snap(Ms(maccelTime));
	decelTime = Snap(Ms(mdecelTime));
	travelMs = Snap(Ms(mtime));
	RestAtPosition1();
}

void kaMover_Binary::RestAtPosition1() {
	if (travelMs <= 1) {
		travelMs = 1;
	}
	travelState = BIN_POS1;
	parametricPhysics.SetLinearExtrapolation(EXTRAPOLATION_NONE, 0, 0, position1, vec3_origin, vec3_origin);
	parametricPhysics.SetLinearInterpolation(0, 0, 0, 0, vec3_origin, vec3_origin);
	SetOrigin(position1);
	PostEventMS(&EV_InitGuiTargets, 0);
}

void kaMover_Binary::UpdateMoverSound(moverState_t state) {
	if (this != Master()) {
		return;
	}
	if (state == BIN_1TO2) {
		StartSound("snd_open", CHANNEL_ANY, 0, false, nullptr);
	} else if (state == BIN_2TO1) {
		StartSound("snd_close", CHANNEL_ANY, 0, false, nullptr);
	}
}

void kaMover_Binary::SetMoverState(moverState_t newstate, int time) {
	moveWaiterThread = 0;
	travelState = newstate;
	UpdateMoverSound(newstate);
	stateTime = time;
	switch (newstate) {
	case BIN_POS1:
		Signal(SIG_MOVER_POS1);
		parametricPhysics.SetLinearExtrapolation(EXTRAPOLATION_NONE, time, 0, position1, vec3_origin,
			vec3_origin);
		break;
	case BIN_POS2:
		Signal(SIG_MOVER_POS2);
		parametricPhysics.SetLinearExtrapolation(EXTRAPOLATION_NONE, time, 0, position2, vec3_origin,
			vec3_origin);
		break;
	case BIN_1TO2:
	case BIN_2TO1: {
		const bool opening = newstate == BIN_1TO2;
		Signal(opening ? SIG_MOVER_1TO2 : SIG_MOVER_2TO1);
		const kaVec3 &from = opening ? position1 : position2;
		const kaVec3 &to = opening ? position2 : position1;
		parametricPhysics.SetLinearExtrapolation(EXTRAPOLATION_LINEAR, time, travelMs, from,
			(1.0f / float(travelMs)) * ((to - from) * 1000.0f), vec3_origin);
		if (accelTime || decelTime) {
			parametricPhysics.SetLinearInterpolation(time, accelTime, decelTime, travelMs, from, to);
		} else {
			parametricPhysics.SetLinearInterpolation(0, 0, 0, 0, vec3_origin, vec3_origin);
		}
		break;
	}
	}
}

void kaMover_Binary::MatchActivateTeam(moverState_t newstate, int time) {
	for (kaMover_Binary *m = this; m; m = m->nextInTeam) {
		m->SetMoverState(newstate, time);
	}
}

void kaMover_Binary::Event_MatchActivateTeam(int newstate, int time) {
	MatchActivateTeam(moverState_t(newstate), time);
}

void kaMover_Binary::Event_Enable() {
	for (kaMover_Binary *m = Master(); m; m = m->nextInTeam) {
		m->Enable(true);
	}
}

void kaMover_Binary::Event_Disable() {
	for (kaMover_Binary *m = Master(); m; m = m->nextInTeam) {
		m->Enable(false);
	}
}

void kaMover_Binary::Event_ReturnToPos1() {
	for (kaMover_Binary *m = this; m; m = m->nextInTeam) {
		m->SetMoverState(BIN_2TO1, Now());
	}
}

void kaMover_Binary::Event_SetCallback() {
	if (travelState == BIN_1TO2 || travelState == BIN_2TO1) {
		moveWaiterThread = kaThread::CurrentThreadNum();
		kaThread::ReturnInt(true);
	} else {
		kaThread::ReturnInt(false);
	}
}

int kaMover_Binary::RemainingTravel() {
	kaMover_Binary *master = Master();
	const int remaining = master->GetPhysics()->GetLinearEndTime() - master->GetPhysics()->GetTime();
	return remaining < 0 ? 0 : remaining;
}

void kaMover_Binary::GotoPosition1() {
	kaMover_Binary *master = Master();
	master->SetGuiStates("4");
	if (master->travelState == BIN_1TO2) {
		const int remaining = RemainingTravel();
		const int start = master->GetPhysics()->GetTime() - remaining;
		for (kaMover_Binary *m = master; m; m = m->nextInTeam) {
			m->SetMoverState(BIN_2TO1, start);
		}
		if (remaining >= master->travelMs) {
			master->ProcessEvent(&EV_ReachedPos);
		}
	} else if (master->travelState == BIN_POS2) {
		for (kaMover_Binary *m = master; m; m = m->nextInTeam) {
			m->CancelEvents(&EV_ReturnToPos1);
		}
		if (!master->spawnArgs.GetBool("toggle")) {
			master->ProcessEvent(&EV_ReturnToPos1);
		}
	}
}

void kaMover_Binary::GotoPosition2() {
	kaMover_Binary *master = Master();
	master->SetGuiStates("3");
	if (master->travelState == BIN_2TO1) {
		const int remaining = RemainingTravel();
		const int start = master->GetPhysics()->GetTime() - remaining;
		for (kaMover_Binary *m = master; m; m = m->nextInTeam) {
			m->SetMoverState(BIN_1TO2, start);
		}
		if (remaining >= master->travelMs) {
			master->ProcessEvent(&EV_ReachedPos);
		}
	} else if (master->travelState == BIN_POS1) {
		for (kaMover_Binary *m = master; m; m = m->nextInTeam) {
			m->SetMoverState(BIN_1TO2, Now());
		}
		master->ProcessEvent(&EV_OpenPortal);
	}
}

void kaMover_Binary::Use_BinaryMover(kaEntity *newActivator) {
	kaMover_Binary *master = Master();
	if (!master->useEnabled) {
		return;
	}
	master->activator = newActivator;
	switch (master->travelState) {
	case BIN_POS1:
		for (kaMover_Binary *m = master; m; m = m->nextInTeam) {
			m->SetMoverState(BIN_1TO2, Now() + UsercmdMsec());
		}
		master->SetGuiStates("3");
		master->ProcessEvent(&EV_OpenPortal);
		break;
	case BIN_POS2:
		if (master->waitTime == -1.0f) {
			return;
		}
		master->SetGuiStates("4");
		for (kaMover_Binary *m = master; m; m = m->nextInTeam) {
			m->CancelEvents(&EV_ReturnToPos1);
			m->PostEventSec(&EV_ReturnToPos1, master->spawnArgs.GetBool("toggle") ? 0.0f : master->waitTime);
		}
		break;
	case BIN_1TO2:
		GotoPosition1();
		break;
	case BIN_2TO1:
		GotoPosition2();
		break;
	}
}

void kaMover_Binary::Event_Use_BinaryMover(kaEntity *newActivator) {
	Use_BinaryMover(newActivator);
}

void kaMover_Binary::Event_Reached_BinaryMover() {
	kaMover_Binary *master = Master();
	if (travelState == BIN_2TO1) {
		kaThread::ObjectMoveDone(moveWaiterThread, this);
		moveWaiterThread = 0;
		travelState = BIN_POS1;
		stateTime = Now();
		Signal(SIG_MOVER_POS1);
		parametricPhysics.SetLinearExtrapolation(EXTRAPOLATION_NONE, Now(), 0, position1, vec3_origin,
			vec3_origin);
		SetGuiStates("1");
		UpdateBuddies(0);
		master->ProcessEvent(&EV_ClosePortal);
		if (useEnabled && waitTime >= 0.0f && spawnArgs.GetBool("continuous")) {
			PostEventSec(&EV_Activate, waitTime, this);
		}
		SetBlocked(false);
	} else if (travelState == BIN_1TO2) {
		kaThread::ObjectMoveDone(moveWaiterThread, this);
		moveWaiterThread = 0;
		if (master == this) {
			StartSound("snd_opened", CHANNEL_ANY, 0, false, nullptr);
		}
		travelState = BIN_POS2;
		stateTime = Now();
		Signal(SIG_MOVER_POS2);
		parametricPhysics.SetLinearExtrapolation(EXTRAPOLATION_NONE, Now(), 0, position2, vec3_origin,
			vec3_origin);
		SetGuiStates("2");
		UpdateBuddies(1);
		if (useEnabled && waitTime >= 0.0f && !spawnArgs.GetBool("toggle")) {
			PostEventSec(&EV_ReturnToPos1, waitTime);
		}
		ActivateTargets(master->activator.GetEntity());
		SetBlocked(false);
	} else {
		gameLocal.Error("Event_Reached_BinaryMover: bad moverState");
	}
}

void kaMover_Binary::SetBlocked(bool b) {
	kaMover_Binary *master = Master();
	for (kaMover_Binary *m = master; m; m = m->nextInTeam) {
		m->blockedFlag = b;
		if (!b) {
			continue;
		}
		for (const kaKeyValue *kv = m->spawnArgs.MatchPrefix("triggerBlocked"); kv;
			 kv = m->spawnArgs.MatchPrefix("triggerBlocked", kv)) {
			if (kaEntity *ent = gameLocal.FindEntity(kv->GetValue().c_str())) {
				ent->PostEventMS(&EV_Activate, 0, master->activator.GetEntity());
			}
		}
	}
}

void kaMover_Binary::WriteToSnapshot(kaBitMsgDelta &msg) const {
	parametricPhysics.WriteToSnapshot(msg);
	msg.WriteBits(travelState, 3);
	WriteBindToSnapshot(msg);
}

void kaMover_Binary::ReadFromSnapshot(const kaBitMsgDelta &msg) {
	const moverState_t oldState = travelState;
	parametricPhysics.ReadFromSnapshot(msg);
	// the states take two of the three bits sent
	travelState = moverState_t(msg.ReadBits(3) & 3);
	ReadBindFromSnapshot(msg);
	if (msg.HasChanged()) {
		if (travelState != oldState) {
			UpdateMoverSound(travelState);
		}
		UpdateVisuals();
	}
}

// ---------------------------------------------------------------- kaDoor

KA_GAME_CLASS_DEFINE(kaDoor, kaMover_Binary)
	KA_GAME_EVENT(EV_TeamBlocked, kaDoor::Event_TeamBlocked)
	KA_GAME_EVENT(EV_PartBlocked, kaDoor::Event_PartBlocked)
	KA_GAME_EVENT(EV_Touch, kaDoor::Event_Touch)
	KA_GAME_EVENT(EV_Activate, kaDoor::Event_Activate)
	KA_GAME_EVENT(EV_Door_Open, kaDoor::Event_Open)
	KA_GAME_EVENT(EV_Door_Close, kaDoor::Event_Close)
	KA_GAME_EVENT(EV_Door_Lock, kaDoor::Event_Lock)
	KA_GAME_EVENT(EV_Door_IsOpen, kaDoor::Event_IsOpen)
	KA_GAME_EVENT(EV_Door_IsLocked, kaDoor::Event_IsLocked)
	KA_GAME_EVENT(EV_ReachedPos, kaDoor::Event_Reached_BinaryMover)
	KA_GAME_EVENT(EV_SpectatorTouch, kaDoor::Event_SpectatorTouch)
	KA_GAME_EVENT(EV_Door_StartOpen, kaDoor::Event_StartOpen)
	KA_GAME_EVENT(EV_Door_SpawnDoorTrigger, kaDoor::Event_SpawnDoorTrigger)
	KA_GAME_EVENT(EV_Door_SpawnSoundTrigger, kaDoor::Event_SpawnSoundTrigger)
	KA_GAME_EVENT(EV_OpenPortal, kaDoor::Event_OpenPortal)
	KA_GAME_EVENT(EV_ClosePortal, kaDoor::Event_ClosePortal)
KA_GAME_CLASS_END

kaDoor::kaDoor() {
	triggerLocalOrigin.Zero();
	triggerLocalAxis.Identity();
}

kaDoor::~kaDoor() {
	delete touchTrigger;
	delete lockedSoundTrigger;
}

void kaDoor::Spawn() {
	kaVec3 dir;
	float dirValue = 0.0f;
	if (!spawnArgs.GetFloat("movedir", "0", dirValue)) {
		SetAngles(ang_zero);
		dirValue = spawnArgs.GetFloat("angle", "0");
	}
	GetMovedir(dirValue, dir);

	triggerSize = spawnArgs.GetFloat("triggersize", "120");
	crusher = spawnArgs.GetBool("crusher", "0");
	noTouch = spawnArgs.GetBool("no_touch", "0");
	playerOnly = spawnArgs.GetBool("player_only", "0");
	syncLockName = spawnArgs.GetString("syncLock", "");
	buddyName = spawnArgs.GetString("buddy", "");
	requiredItem = spawnArgs.GetString("requires", "");
	removeRequiredItem = spawnArgs.GetInt("removeItem", "0");
	crushDamage = spawnArgs.GetFloat("damage", "0");
	waitTime = spawnArgs.GetFloat("wait", "3");
	const float lip = spawnArgs.GetFloat("lip", "8");
	fl.solidForTeam = true;

	const kaVec3 pos1 = GetPhysics()->GetOrigin();
	const kaVec3 size = GetPhysics()->GetAbsBounds()[1] - GetPhysics()->GetAbsBounds()[0];
	const float distance = std::fabs(dir.x) * size.x + std::fabs(dir.y) * size.y + std::fabs(dir.z) * size.z - lip;
	const kaVec3 pos2 = pos1 + dir * distance;

	const bool startOpen = spawnArgs.GetBool("start_open", "0");
	if (startOpen) {
		PostEventMS(&EV_Door_StartOpen, 1);
	}
	float time = 0.0f;
	if (spawnArgs.GetFloat("time", "1", time)) {
		InitTime(pos1, pos2, time, 0.0f, 0.0f);
	} else {
		InitSpeed(pos1, pos2, spawnArgs.GetFloat("speed", "400"), 0.0f, 0.0f);
	}

	if (teamMaster == this) {
		bool matchTeam = true;
		if (health) {
			fl.takedamage = true;
		} else if (!noTouch) {
			PostEventMS(&EV_Door_SpawnDoorTrigger, 0);
			matchTeam = false;
		}
		if (matchTeam) {
			PostEventMS(&EV_MatchActivateTeam, 0, int(travelState), Now());
			if (spawnArgs.GetString("snd_locked", "")[0] && spawnArgs.GetInt("locked")) {
				PostEventMS(&EV_Door_SpawnSoundTrigger, 0);
			}
		}
	}

	portalHandle = gameRenderWorld ? gameRenderWorld->FindPortal(GetPhysics()->GetAbsBounds()) : 0;
	if (!startOpen) {
		ProcessEvent(&EV_ClosePortal);
		if (playerOnly) {
			gameLocal.SetAASAreaState(GetPhysics()->GetAbsBounds(), AREACONTENTS_CLUSTERPORTAL, true);
		}
	}

	const int locked = spawnArgs.GetInt("locked");
	if (locked) {
		PostEventMS(&EV_Door_Lock, 0, locked);
	}
	if (spawnArgs.GetBool("continuous")) {
		PostEventSec(&EV_Activate, spawnArgs.GetFloat("delay"), this);
	}

	companionDoor = nullptr;
	blockedFlag = false;
	useEnabled = true;
	refSound.parms.shaderFlags |= SSF_NO_OCCLUSION;
}

void kaDoor::Save(kaSaveGame *savefile) const {
	savefile->WriteFloat(triggerSize);
	savefile->WriteBool(crusher);
	savefile->WriteBool(noTouch);
	savefile->WriteBool(aasAreasClosed);
	savefile->WriteString(buddyName.c_str());
	savefile->WriteInt(nextLockedSoundTime);
	savefile->WriteVec3(triggerLocalOrigin);
	savefile->WriteMat3(triggerLocalAxis);
	savefile->WriteString(requiredItem.c_str());
	savefile->WriteInt(removeRequiredItem);
	savefile->WriteString(syncLockName.c_str());
	savefile->WriteInt(thinAxis);
	savefile->WriteClipModel(touchTrigger);
	savefile->WriteClipModel(lockedSoundTrigger);
	savefile->WriteObject(companionDoor);
}

void kaDoor::Restore(kaRestoreGame *savefile) {
	savefile->ReadFloat(triggerSize);
	savefile->ReadBool(crusher);
	savefile->ReadBool(noTouch);
	savefile->ReadBool(aasAreasClosed);
	SetAASAreaState(aasAreasClosed);
	savefile->ReadString(buddyName);
	savefile->ReadInt(nextLockedSoundTime);
	savefile->ReadVec3(triggerLocalOrigin);
	savefile->ReadMat3(triggerLocalAxis);
	savefile->ReadString(requiredItem);
	savefile->ReadInt(removeRequiredItem);
	savefile->ReadString(syncLockName);
	savefile->ReadInt(thinAxis);
	savefile->ReadClipModel(touchTrigger);
	savefile->ReadClipModel(lockedSoundTrigger);
	kaClass *obj = nullptr;
	savefile->ReadObject(obj);
	if (obj && !obj->IsType(kaDoor::Type)) {
		savefile->Error("door '%s' has a companion door of class '%s' in the save game", GetName(), obj->GetClassname());
	}
	companionDoor = static_cast<kaDoor *>(obj);
}

bool kaDoor::AllowPlayerOnly(kaEntity *ent) const {
	return !playerOnly || gameLocal.IsPlayer(ent);
}

void kaDoor::SetAASAreaState(bool closed) {
	aasAreasClosed = closed;
	gameLocal.SetAASAreaState(parametricPhysics.GetAbsBounds(), AREACONTENTS_CLUSTERPORTAL | AREACONTENTS_OBSTACLE,
		closed);
}

bool kaDoor::SyncLockAllows() const {
	if (!syncLockName.Length()) {
		return true;
	}
	kaEntity *sync = gameLocal.FindEntity(syncLockName.c_str());
	return !sync || !sync->IsType(kaDoor::Type) || !static_cast<kaDoor *>(sync)->IsOpen();
}

void kaDoor::Use(kaEntity *, kaEntity *newActivator) {
	if (!gameLocal.RequirementMet(newActivator, requiredItem, removeRequiredItem != 0)) {
		return;
	}
	if (!SyncLockAllows()) {
		return;
	}
	ActivateTargets(newActivator);
	Use_BinaryMover(newActivator);
}

void kaDoor::Lock(int f) {
	kaMover_Binary *master = Master();
	for (kaMover_Binary *m = master; m; m = m->GetActivateChain()) {
		if (!m->IsType(kaDoor::Type)) {
			continue;
		}
		kaDoor *door = static_cast<kaDoor *>(m);
		if (door == master) {
			if (!door->lockedSoundTrigger && door->spawnArgs.GetString("snd_locked", "")[0]) {
				door->PostEventMS(&EV_Door_SpawnSoundTrigger, 0);
			}
			if (!f && door->spawnArgs.GetInt("locked")) {
				door->StartSound("snd_unlocked", CHANNEL_ANY, 0, false, nullptr);
			}
		}
		door->spawnArgs.Set("locked", va("%i", f));
		if (!f || (!IsHidden() && door->GetMoverState() == BIN_POS1)) {
			door->SetAASAreaState(f != 0);
		}
	}
	if (f) {
		Close();
	}
}

void kaDoor::CalcTriggerBounds(float size, kaBounds &bounds) {
	bounds = GetPhysics()->GetAbsBounds();
	fl.takedamage = true;
	for (kaMover_Binary *m = GetActivateChain(); m; m = m->GetActivateChain()) {
		if (m->IsType(kaDoor::Type)) {
			bounds.AddBounds(m->GetPhysics()->GetAbsBounds());
			m->fl.takedamage = true;
		}
	}
	const kaVec3 extent = bounds[1] - bounds[0];
	int best = extent.y >= extent.x ? 0 : 1;
	if (extent.z < extent[best]) {
		best = 2;
	}
	thinAxis = best;
	bounds[0][best] -= size;
	bounds[1][best] += size;
	bounds[0] -= GetPhysics()->GetOrigin();
	bounds[1] -= GetPhysics()->GetOrigin();
}

void kaDoor::GetLocalTriggerPosition(const kaClipModel *trigger) {
	kaVec3 origin;
	kaMat3 axis;
	if (!trigger) {
		return;
	}
	if (GetMasterPosition(origin, axis)) {
		triggerLocalOrigin = (trigger->GetOrigin() - origin) * axis.Transpose();
		triggerLocalAxis = trigger->GetAxis() * axis.Transpose();
	} else {
		triggerLocalOrigin = trigger->GetOrigin();
		triggerLocalAxis = mat3_identity;
	}
}

void kaDoor::Event_SpawnDoorTrigger() {
	if (touchTrigger) {
		return;
	}
	bool toggle = false;
	for (kaMover_Binary *m = Master(); m; m = m->GetActivateChain()) {
		if (m->IsType(kaDoor::Type) && m->spawnArgs.GetBool("toggle")) {
			toggle = true;
			break;
		}
	}
	if (toggle) {
		// toggling doors open only when used
		for (kaMover_Binary *m = Master(); m; m = m->GetActivateChain()) {
			if (m->IsType(kaDoor::Type)) {
				m->spawnArgs.Set("toggle", "1");
			}
		}
		return;
	}
	if (spawnArgs.GetString("snd_locked", "")[0] && spawnArgs.GetInt("locked")) {
		PostEventMS(&EV_Door_SpawnSoundTrigger, 0);
	}
	kaBounds bounds;
	CalcTriggerBounds(triggerSize, bounds);
	kaTraceModel trm;
	trm.SetupBox(bounds);
	touchTrigger = new kaClipModel(trm);
	touchTrigger->Link(gameLocal.clip, this, DOOR_TRIGGER_ID, GetPhysics()->GetOrigin(), mat3_identity);
	touchTrigger->SetContents(CONTENTS_TRIGGER);
	GetLocalTriggerPosition(touchTrigger);
	MatchActivateTeam(travelState, Now());
}

void kaDoor::Event_SpawnSoundTrigger() {
	if (lockedSoundTrigger) {
		return;
	}
	kaBounds bounds;
	CalcTriggerBounds(triggerSize * 0.5f, bounds);
	kaTraceModel trm;
	trm.SetupBox(bounds);
	lockedSoundTrigger = new kaClipModel(trm);
	lockedSoundTrigger->Link(gameLocal.clip, this, DOOR_SOUND_TRIGGER_ID, GetPhysics()->GetOrigin(), mat3_identity);
	lockedSoundTrigger->SetContents(CONTENTS_TRIGGER);
	GetLocalTriggerPosition(lockedSoundTrigger);
}

void kaDoor::Event_Touch(kaEntity *other, trace_t *trace) {
	if (!useEnabled || !trace) {
		return;
	}
	if (touchTrigger && trace->contact.id == touchTrigger->GetId()) {
		if (!noTouch && !IsLocked() && GetMoverState() != BIN_1TO2 && AllowPlayerOnly(other)) {
			Use(this, other);
		}
	} else if (lockedSoundTrigger && trace->contact.id == lockedSoundTrigger->GetId() && gameLocal.IsPlayer(other) &&
			   IsLocked() && nextLockedSoundTime < Now()) {
		StartSound("snd_locked", CHANNEL_ANY, 0, false, nullptr);
		nextLockedSoundTime = Now() + 10000;
	}
}

void kaDoor::Event_Activate(kaEntity *newActivator) {
	if (spawnArgs.GetInt("locked")) {
		if (!touchTrigger) {
			PostEventMS(&EV_Door_SpawnDoorTrigger, 0);
		}
		if (buddyName.Length()) {
			if (kaEntity *buddy = gameLocal.FindEntity(buddyName.c_str())) {
				buddy->SetShaderParm(SHADERPARM_STATE, 1.0f);
				buddy->UpdateVisuals();
			}
		}
		const int old = spawnArgs.GetInt("locked");
		Lock(0);
		if (old == 2) {
			return;
		}
	}
	if (!SyncLockAllows()) {
		return;
	}
	ActivateTargets(newActivator);
	renderEntity.shaderParms[SHADERPARM_STATE] = 1.0f;
	UpdateVisuals();
	Use_BinaryMover(newActivator);
}

void kaDoor::Event_StartOpen() {
	position1 = position2;
	position2 = GetPhysics()->GetOrigin();
	float time = 0.0f;
	if (spawnArgs.GetFloat("time", "1", time)) {
		InitTime(position1, position2, time, 0.0f, 0.0f);
	} else {
		InitSpeed(position1, position2, spawnArgs.GetFloat("speed", "400"), 0.0f, 0.0f);
	}
}

void kaDoor::Event_IsOpen() {
	kaThread::ReturnFloat(IsOpen() ? 1.0f : 0.0f);
}

void kaDoor::Event_IsLocked() {
	kaThread::ReturnFloat(float(IsLocked()));
}

void kaDoor::ActivateKeyTargets(const char *prefix) {
	kaEntity *by = Master()->GetActivator();
	for (const kaKeyValue *kv = spawnArgs.MatchPrefix(prefix); kv; kv = spawnArgs.MatchPrefix(prefix, kv)) {
		if (kaEntity *ent = gameLocal.FindEntity(kv->GetValue().c_str())) {
			ent->PostEventMS(&EV_Activate, 0, by);
		}
	}
}

void kaDoor::Event_Reached_BinaryMover() {
	if (travelState == BIN_1TO2) {
		ActivateKeyTargets("triggerOpened");
	} else if (travelState == BIN_2TO1) {
		SetBlocked(false);
		ActivateKeyTargets("triggerClosed");
	}
	kaMover_Binary::Event_Reached_BinaryMover();
}

void kaDoor::Event_TeamBlocked(kaEntity *blockedEntity, kaEntity *blockingEntity) {
	SetBlocked(true);
	if (crusher) {
		return;
	}
	Use_BinaryMover(Master()->GetActivator());
	if (companionDoor) {
		companionDoor->ProcessEvent(&EV_TeamBlocked, blockedEntity, blockingEntity);
	}
}

void kaDoor::Event_PartBlocked(kaEntity *blockingEntity) {
	if (crushDamage > 0.0f && blockingEntity) {
		blockingEntity->Damage(this, this, vec3_origin, "damage_moverCrush", crushDamage, NO_JOINT);
	}
}

void kaDoor::Event_OpenPortal() {
	for (kaMover_Binary *m = this; m; m = m->GetActivateChain()) {
		if (!m->IsType(kaDoor::Type)) {
			continue;
		}
		kaDoor *door = static_cast<kaDoor *>(m);
		if (door->portalHandle) {
			door->SetPortalState(true);
		}
		door->SetAASAreaState(false);
	}
}

void kaDoor::Event_ClosePortal() {
	const bool closeAreas = IsLocked() || noTouch;
	for (kaMover_Binary *m = this; m; m = m->GetActivateChain()) {
		if (!m->IsType(kaDoor::Type) || m->IsHidden()) {
			continue;
		}
		kaDoor *door = static_cast<kaDoor *>(m);
		if (door->portalHandle) {
			door->SetPortalState(false);
		}
		door->SetAASAreaState(closeAreas);
	}
}

void kaDoor::Event_SpectatorTouch(kaEntity *other, trace_t *trace) {
	if (!other || !gameLocal.IsPlayer(other) || !trace) {
		return;
	}
	kaPlayer *player = static_cast<kaPlayer *>(other);
	if (!touchTrigger || GetMoverState() != BIN_POS1 || Now() - player->lastSpectateTeleport < 1000) {
		return;
	}
	const kaBounds &bounds = touchTrigger->GetAbsBounds();
	kaVec3 center = bounds.GetCenter();
	if (trace->endPos[thinAxis] > center[thinAxis]) {
		center[thinAxis] += (bounds[0][thinAxis] - center[thinAxis]) * 0.5f;
	} else {
		center[thinAxis] += (bounds[1][thinAxis] - center[thinAxis]) * 0.5f;
	}
	other->SetOrigin(center);
	player->lastSpectateTeleport = Now();
}

void kaDoor::HideOrShowTeam(bool hide) {
	for (kaMover_Binary *m = this; m; m = m->GetActivateChain()) {
		if (m->IsType(kaDoor::Type)) {
			kaDoor *door = static_cast<kaDoor *>(m);
			kaDoor *companion = door->companionDoor;
			if (companion && companion != this && companion->GetMoveMaster() != this) {
				if (hide) {
					companion->Hide();
				} else {
					companion->Show();
				}
			}
			for (kaClipModel *trigger : {door->touchTrigger, door->lockedSoundTrigger}) {
				if (trigger) {
					if (hide) {
						trigger->Disable();
					} else {
						trigger->Enable();
					}
				}
			}
			if (door->portalHandle) {
				if (hide) {
					door->SetPortalState(true);
				} else if (door->GetMoverState() == BIN_POS1) {
					door->SetPortalState(false);
				}
			}
			door->SetAASAreaState(hide ? false : (IsLocked() || noTouch));
		}
		if (hide) {
			m->GetPhysics()->DisableClip();
			m->kaEntity::Hide();
		} else {
			m->GetPhysics()->EnableClip();
			m->kaEntity::Show();
		}
	}
}

void kaDoor::Hide() {
	kaMover_Binary *master = Master();
	if (master != this) {
		master->Hide();
		return;
	}
	HideOrShowTeam(true);
}

void kaDoor::Show() {
	kaMover_Binary *master = Master();
	if (master != this) {
		master->Show();
		return;
	}
	HideOrShowTeam(false);
}

void kaDoor::PreBind() {
	kaMover_Binary::PreBind();
}

void kaDoor::PostBind() {
	kaMover_Binary::PostBind();
	GetLocalTriggerPosition(touchTrigger ? touchTrigger : lockedSoundTrigger);
}

void kaDoor::Think() {
	kaEntity::Think();
	if ((thinkFlags & TH_PHYSICS) && IsBound()) {
		kaVec3 masterOrigin;
		kaMat3 masterAxis;
		GetMasterPosition(masterOrigin, masterAxis);
		for (kaClipModel *trigger : {touchTrigger, lockedSoundTrigger}) {
			if (trigger) {
				trigger->Link(gameLocal.clip, this, trigger->GetId(), masterOrigin + triggerLocalOrigin * masterAxis,
					triggerLocalAxis * masterAxis);
			}
		}
	}
}

// ---------------------------------------------------------------- periodic movers

KA_GAME_CLASS_DEFINE(kaMover_Periodic, kaEntity)
	KA_GAME_EVENT(EV_TeamBlocked, kaMover_Periodic::Event_TeamBlocked)
	KA_GAME_EVENT(EV_PartBlocked, kaMover_Periodic::Event_PartBlocked)
KA_GAME_CLASS_END

kaMover_Periodic::kaMover_Periodic() {
	fl.neverDormant = false;
}

void kaMover_Periodic::Spawn() {
	damage = spawnArgs.GetFloat("damage", "0");
	if (!spawnArgs.GetBool("solid", "1")) {
		GetPhysics()->SetContents(0);
	}
}

void kaMover_Periodic::SetupPhysics() {
	physicsObj.SetSelf(this);
	physicsObj.SetClipModel(new kaClipModel(GetPhysics()->GetClipModel()), 1.0f);
	physicsObj.SetOrigin(GetPhysics()->GetOrigin());
	physicsObj.SetAxis(GetPhysics()->GetAxis());
	physicsObj.SetClipMask(CONTENTS_SOLID);
	if (!spawnArgs.GetBool("nopush", "0")) {
		physicsObj.SetPusher(0);
	}
	SetPhysics(&physicsObj);
}

void kaMover_Periodic::Save(kaSaveGame *savefile) const {
	savefile->WriteFloat(damage);
	savefile->WriteStaticObject(physicsObj);
}

void kaMover_Periodic::Restore(kaRestoreGame *savefile) {
	savefile->ReadFloat(damage);
	savefile->ReadStaticObject(physicsObj);
	RestorePhysics(&physicsObj);
}

void kaMover_Periodic::Think() {
	if (CheckDormant()) {
		return;
	}
	RunPhysics();
	Present();
}

void kaMover_Periodic::Event_PartBlocked(kaEntity *blockingEntity) {
	if (damage > 0.0f && blockingEntity) {
		blockingEntity->Damage(this, this, vec3_origin, "damage_moverCrush", damage, NO_JOINT);
	}
}

void kaMover_Periodic::WriteToSnapshot(kaBitMsgDelta &msg) const {
	physicsObj.WriteToSnapshot(msg);
	WriteBindToSnapshot(msg);
}

void kaMover_Periodic::ReadFromSnapshot(const kaBitMsgDelta &msg) {
	physicsObj.ReadFromSnapshot(msg);
	ReadBindFromSnapshot(msg);
	if (msg.HasChanged()) {
		UpdateVisuals();
	}
}

KA_GAME_CLASS_DEFINE(kaRotater, kaMover_Periodic)
	KA_GAME_EVENT(EV_Activate, kaRotater::Event_Activate)
KA_GAME_CLASS_END

kaRotater::kaRotater() {
	activatedBy = this;
}

void kaRotater::Spawn() {
	SetupPhysics();
	physicsObj.SetLinearExtrapolation(EXTRAPOLATION_NONE, Now(), 0, physicsObj.GetOrigin(), vec3_origin,
		vec3_origin);
	physicsObj.SetAngularExtrapolation(extrapolation_t(EXTRAPOLATION_LINEAR | EXTRAPOLATION_NOSTOP), Now(), 0,
		physicsObj.GetAxis().ToAngles(), ang_zero, ang_zero);
	if (spawnArgs.GetBool("start_on", "0")) {
		ProcessEvent(&EV_Activate, this);
	}
}

void kaRotater::Save(kaSaveGame *savefile) const {
	savefile->WriteInt(activatedBy.GetSpawnId());
}

void kaRotater::Restore(kaRestoreGame *savefile) {
	int id = 0;
	savefile->ReadInt(id);
	activatedBy.SetSpawnId(id);
}

void kaRotater::Event_Activate(kaEntity *activator) {
	activatedBy = activator;
	kaAngles delta = ang_zero;
	if (spawnArgs.GetBool("rotate")) {
		spawnArgs.Set("rotate", "0");
	} else {
		spawnArgs.Set("rotate", "1");
		const float speed = spawnArgs.GetFloat("speed", "100");
		if (spawnArgs.GetBool("x_axis")) {
			delta.roll = speed;
		} else if (spawnArgs.GetBool("y_axis")) {
			delta.pitch = speed;
		} else {
			delta.yaw = speed;
		}
	}
	physicsObj.SetAngularExtrapolation(extrapolation_t(EXTRAPOLATION_LINEAR | EXTRAPOLATION_NOSTOP), Now(), 0,
		physicsObj.GetAxis().ToAngles(), delta, ang_zero);
}

KA_GAME_CLASS_DEFINE(kaBobber, kaMover_Periodic)
KA_GAME_CLASS_END

void kaBobber::Spawn() {
	const float speed = spawnArgs.GetFloat("speed", "4");
	const float height = spawnArgs.GetFloat("height", "32");
	const float phase = spawnArgs.GetFloat("phase", "0");
	kaVec3 delta = vec3_origin;
	if (spawnArgs.GetBool("x_axis")) {
		delta.x = height;
	} else if (spawnArgs.GetBool("y_axis")) {
		delta.y = height;
	} else {
		delta.z = height;
	}
	SetupPhysics();
	physicsObj.SetLinearExtrapolation(extrapolation_t(EXTRAPOLATION_DECELSINE | EXTRAPOLATION_NOSTOP),
		int(phase * 1000.0f), int(speed * 500.0f), physicsObj.GetOrigin(), delta * 2.0f, vec3_origin);
}

KA_GAME_CLASS_DEFINE(kaPendulum, kaMover_Periodic)
KA_GAME_CLASS_END

void kaPendulum::Spawn() {
	const float speed = spawnArgs.GetFloat("speed", "30");
	const float phase = spawnArgs.GetFloat("phase", "0");
	float freq = 0.0f;
	if (spawnArgs.GetFloat("freq", "", freq)) {
		if (freq <= 0.0f) {
			gameLocal.Error("Invalid frequency on entity '%s'", name.c_str());
		}
	} else {
		float length = std::fabs(GetPhysics()->GetBounds()[0].z);
		if (length < 8.0f) {
			length = 8.0f;
		}
		freq = std::sqrt(g_gravity.GetFloat() / (3.0f * length)) / (2.0f * kaMath::PI);
	}
	SetupPhysics();
	physicsObj.SetLinearExtrapolation(EXTRAPOLATION_NONE, 0, 0, physicsObj.GetOrigin(), vec3_origin, vec3_origin);
	physicsObj.SetAngularExtrapolation(extrapolation_t(EXTRAPOLATION_DECELSINE | EXTRAPOLATION_NOSTOP),
		int(phase * 1000.0f), int(500.0f / freq), physicsObj.GetAxis().ToAngles(), kaAngles(0.0f, 0.0f, 2.0f * speed),
		ang_zero);
}

KA_GAME_CLASS_DEFINE(kaRiser, kaMover_Periodic)
	KA_GAME_EVENT(EV_Activate, kaRiser::Event_Activate)
KA_GAME_CLASS_END

void kaRiser::Spawn() {
	SetupPhysics();
	if (!spawnArgs.GetBool("solid", "1")) {
		physicsObj.SetContents(0);
	}
	physicsObj.SetLinearExtrapolation(EXTRAPOLATION_NONE, 0, 0, physicsObj.GetOrigin(), vec3_origin, vec3_origin);
}

void kaRiser::Event_Activate(kaEntity *) {
	if (!IsHidden() && spawnArgs.GetBool("hide")) {
		Hide();
		return;
	}
	Show();
	const float time = spawnArgs.GetFloat("time", "4");
	const float height = spawnArgs.GetFloat("height", "32");
	physicsObj.SetLinearExtrapolation(EXTRAPOLATION_LINEAR, Now(), Ms(time), physicsObj.GetOrigin(),
		kaVec3(0.0f, 0.0f, height), vec3_origin);
}

// ---------------------------------------------------------------- platforms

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
	if (!spawnArgs.GetFloat("height", "0", height)) {
		const kaBounds &b = GetPhysics()->GetBounds();
		height = (b[1].z - b[0].z) - lip;
	}
	const bool noTouch = spawnArgs.GetBool("no_touch", "0");

	const kaVec3 pos2 = GetPhysics()->GetOrigin();
	kaVec3 pos1 = pos2;
	pos1.z -= height;
	float time = 0.0f;
	if (spawnArgs.GetFloat("time", "1", time)) {
		InitTime(pos1, pos2, time, accel, decel);
	} else {
		InitSpeed(pos1, pos2, speed, accel, decel);
	}
	SetMoverState(BIN_POS1, Now());
	UpdateVisuals();
	if (!noTouch) {
		SpawnPlatTrigger(GetPhysics()->GetOrigin());
	}
}

void kaPlat::SpawnPlatTrigger(const kaVec3 &pos) {
	const kaBounds &b = GetPhysics()->GetBounds();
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
	if (!other || !gameLocal.IsPlayer(other) || GetMoverState() != BIN_POS1 || !trigger || !trace ||
		trace->contact.id != trigger->GetId() || other->health < 1) {
		return;
	}
	Use_BinaryMover(other);
}

void kaPlat::Event_TeamBlocked(kaEntity *, kaEntity *) {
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
	localTriggerOrigin = (triggerModel->GetOrigin() - origin) * axis.Transpose();
	localTriggerAxis = triggerModel->GetAxis() * axis.Transpose();
}

void kaPlat::PreBind() {
	kaMover_Binary::PreBind();
}

void kaPlat::PostBind() {
	kaMover_Binary::PostBind();
	GetLocalTriggerPosition(trigger);
}

void kaPlat::Think() {
	kaEntity::Think();
	kaVec3 masterOrigin;
	kaMat3 masterAxis;
	if ((thinkFlags & TH_PHYSICS) && trigger && GetMasterPosition(masterOrigin, masterAxis)) {
		trigger->Link(gameLocal.clip, this, 0, masterOrigin + localTriggerOrigin * masterAxis,
			localTriggerAxis * masterAxis);
	}
}
