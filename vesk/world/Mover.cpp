// The scripted mover and the spline path it follows; the definitions the
// mover files share (vesk/world/MoverLocal.h).
#include "vesk/world/Mover.h"
#include "vesk/Game_local.h"

#include <cmath>

#include "framework/ContentsFlags.h"
#include "framework/services/UserInterface.h"
#include "kalib/BitMsg.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/Clip.h"
#include "vesk/script/Thread.h"
#include "vesk/world/MoverLocal.h"
#include "vesk/world/WorldCVars.h"

using namespace movers;

namespace movers {

const kaEventDef EV_FindGuiTargets("<FindGuiTargets>", nullptr);
const kaEventDef EV_InitGuiTargets("<initguitargets>", nullptr);
const kaEventDef EV_OpenPortal("openPortal", nullptr);
const kaEventDef EV_ClosePortal("closePortal", nullptr);
const kaEventDef EV_MatchActivateTeam("<matchteam>", "dd");

// Stage starts, spline times and gui updates in this file take their time from this one clock, so
// they can be compared with each other.
int Now() {
	return gameLocal.slow.time;
}

int Snap(int ms) {
	return kaPhysics::SnapTimeToPhysicsFrame(ms);
}

int UsercmdMsec() {
	return int(USERCMD_MSEC_PRECISE);
}

// The fraction is cut off, not rounded: 0.0015 seconds gives 1, and anything under a millisecond
// gives 0.
int Ms(float seconds) {
	return int(seconds * 1000.0f);
}

void SetGuiKeyOn(const kaList<kaEntityPtr<kaEntity>> &targets, const char *key, const char *val) {
	for (int i = 0; i < targets.Num(); i++) {
		// A target may have been removed since the list was filled; its pointer then resolves to
		// null and is passed over.
		if (kaEntity *ent = targets[i].GetEntity()) {
			SetEntityGuisKey(ent, key, val);
		}
	}
}

// Rebuilds the list from every key that starts with "guiTarget". A name that matches no entity is
// dropped silently, so the call has to come after the targets have spawned.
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

// Writes the count first and then spawn ids instead of pointers; RestoreGuiTargets reads them back
// in this same order.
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
		// The id is kept without looking the entity up, so the list can be restored before the
		// entities it refers to.
		ptr.SetSpawnId(id);
		list.Append(ptr);
	}
}

// Puts the entity on parametric physics, at rest at the given origin and axis. The clip model is
// copied from the physics the entity has now, so SetPhysics has to stay the last step.
void SetupMoverPhysics(kaEntity *self, kaPhysics_Parametric &phys, const kaVec3 &origin, const kaMat3 &axis) {
	phys.SetSelf(self);
	phys.SetClipModel(new kaClipModel(self->GetPhysics()->GetClipModel()), 1.0f);
	phys.SetOrigin(origin);
	phys.SetAxis(axis);
	phys.SetClipMask(CONTENTS_SOLID);
	// A missing "solid" key counts as 1, so a mover lets things through only when the key is set
	// to 0.
	if (!self->spawnArgs.GetBool("solid", "1")) {
		phys.SetContents(0);
	}
	// The pusher flags are cleared for an entity with no render model, and for one with a model
	// unless "nopush" is set.
	if (!self->renderEntity.hModel || !self->spawnArgs.GetBool("nopush")) {
		phys.SetPusher(0);
	}
	// With no extrapolation and zero speeds, both tracks simply hold their start values until a
	// move or turn is programmed.
	phys.SetLinearExtrapolation(EXTRAPOLATION_NONE, 0, 0, origin, vec3_origin, vec3_origin);
	phys.SetAngularExtrapolation(EXTRAPOLATION_NONE, 0, 0, axis.ToAngles(), ang_zero, ang_zero);
	self->SetPhysics(&phys);
}

}  // namespace movers

namespace {

// The five integers are start, total, acceleration, deceleration and the use-angles flag, in the
// order Restore posts them and Event_PostRestore takes them.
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

// Splits the travel time into the acceleration, constant-speed and
// deceleration stages, and picks the stage to start with; the ramps when the
// travel is too short for them share it in proportion.
template <class T>
void SplitTravel(moverStages_t<T> &st, int travelTime, int accelTime, int decelTime, int &accel, int &decel) {
	// For a travel of 300 ms with ramps of 300 and 100, the acceleration gets 300 * 300 / 400 =
	// 225 ms before snapping. The deceleration takes whatever is left, so the two add up to the
	// travel time exactly and the constant-speed stage is 0 ms long. With both ramps 0 and a
	// travel time that is not negative this branch is not entered, so it does not divide by zero.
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
	// The first stage with a share of the travel is chosen. Without an acceleration, a travel of
	// 1000 ms with a deceleration of 400 starts at constant speed, and one with a deceleration of
	// 1000 starts by slowing down.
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
	// Stages of no length are skipped, so no zero-length extrapolation is programmed after the
	// ramp.
	if (st.linearMs > 0) {
		return STAGE_LINEAR;
	}
	return st.decelMs > 0 ? STAGE_DECEL : STAGE_DONE;
}

// Starts a travel over delta: splits the snapped travel time into its
// stages and scales delta to the speed that covers it in them. Gives the
// deceleration's share.
template <class T>
int StartStages(moverStages_t<T> &st, T &delta, int travelTime, int accelTime, int decelTime) {
	int accel = 0, decel = 0;
	SplitTravel(st, travelTime, accelTime, decelTime, accel, decel);
	// A linear ramp covers half the distance that full speed would, so half of both ramps is taken
	// off the time. For 100 units in 1000 ms with two ramps of 200, the factor is 1000 / 800 and
	// the speed 125 units per second: 12.5 units in each ramp and 75 in the 600 ms between them.
	// The caller's delta is overwritten and holds a speed afterwards.
	delta *= 1000.0f / (float(travelTime) - float(accel + decel) * 0.5f);
	st.velocity = delta;
	return decel;
}

// Programs the stage a travel is at through program(kind, duration) and
// moves on to the next; false once the travel is done. The constant-speed
// stage goes on past its time unless it stops.
template <class T, class Program>
bool RunStage(moverStages_t<T> &st, bool linearStops, Program program) {
	// On entry the field names the stage to program now; on return it names the one to come.
	// Callers that need the stage being started, such as the sound updates, must read it before
	// this call.
	switch (st.stage) {
	case STAGE_ACCEL:
		program(EXTRAPOLATION_ACCELLINEAR, st.accelMs);
		st.stage = AfterAccel(st);
		return true;
	case STAGE_LINEAR:
		// Without a stop flag the motion would have a fixed end; adding NOSTOP lets a free spin
		// keep its speed after linearMs.
		program(linearStops ? EXTRAPOLATION_LINEAR : extrapolation_t(EXTRAPOLATION_LINEAR | EXTRAPOLATION_NOSTOP),
			st.linearMs);
		st.stage = st.decelMs ? STAGE_DECEL : STAGE_DONE;
		return true;
	case STAGE_DECEL:
		program(EXTRAPOLATION_DECELLINEAR, st.decelMs);
		st.stage = STAGE_DONE;
		return true;
	case STAGE_DONE:
		break;
	}
	return false;
}

}  // namespace

// Sets the key on each gui the entity's render model carries, skipping empty slots, and tells each
// gui of the change before the visuals are refreshed.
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

// Reads the movement keys, given in seconds, into millisecond fields and puts the mover at rest
// where it was placed. A "move_speed" other than 0 takes precedence over "move_time", because
// BeginMove then works out the travel time from the distance.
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

	// The targets start as the current pose. StartSpline and DoneMoving program targetOrigin even
	// if no move was ever made, so it must be valid from here on.
	targetOrigin = GetPhysics()->GetOrigin();
	targetAngles = GetPhysics()->GetAxis().ToAngles();
	SetupMoverPhysics(this, parametricPhysics, targetOrigin, GetPhysics()->GetAxis());
	parametricPhysics.SetAngularExtrapolation(EXTRAPOLATION_NONE, 0, 0, targetAngles, ang_zero, ang_zero);

	// A handle of 0 means that no portal touches the mover or that there is no render world; the
	// portal events then do nothing.
	portalHandle = gameRenderWorld ? gameRenderWorld->FindPortal(GetPhysics()->GetAbsBounds()) : 0;

	if (spawnArgs.MatchPrefix("guiTarget")) {
		// While the map is starting, the named targets may not have spawned yet and FillGuiTargets
		// would drop them, so the lookup is put off to an event. Later on it can be done at once.
		if (gameLocal.GameState() == GAMESTATE_STARTUP_MAP) {
			PostEventMS(&EV_FindGuiTargets, 0);
		} else {
			FindGuiTargets();
		}
	}
	// The key's value is used here just as a switch: any number but 0 lets the mover take damage
	// and so reach Killed.
	if (spawnArgs.GetInt("health")) {
		fl.takedamage = true;
	}
}

// The order and the conditions of these writes must match Restore exactly, since the stream has no
// field names to find its place by.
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
	// The state is written just for a real portal. Restore tests the handle it has just read in
	// the same way, which keeps the two streams in step.
	if (portalHandle > 0) {
		savefile->WriteInt(gameRenderWorld->GetPortalState(portalHandle));
	}
	SaveGuiTargets(savefile, guiTargetEntities);

	const kaEntity *source = splineSource.GetEntity();
	const kaCurve_Spline<kaVec3> *spline = parametricPhysics.GetSpline();
	const bool attached = source && spline && spline->GetNumValues() > 0;
	// A save can be made after Restore but before Event_PostRestore has attached the curve. The
	// physics has no spline then, and the values kept in splineRestore are written again so that
	// the path is not lost.
	const bool hasSpline = attached || (source && splineRestore.pending);
	savefile->WriteBool(hasSpline);
	if (attached) {
		savefile->WriteInt(splineSource.GetSpawnId());
		const int first = int(spline->GetTime(0));
		savefile->WriteInt(first);
		// The path is stored as its first time and its whole duration; the curve itself is not
		// written but fetched again from the source entity. A curve running from 5000 to 8000 is
		// saved as 5000 and 3000.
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
	// The value is range-checked before the cast, so a damaged file cannot give a stage that
	// RunStage has no case for.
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
		// The source entity may not be restored yet, so its id alone is set here and the curve is
		// fetched later, in Event_PostRestore.
		splineSource.SetSpawnId(id);
		savefile->ReadInt(start);
		savefile->ReadInt(total);
		savefile->ReadInt(accel);
		savefile->ReadInt(decel);
		savefile->ReadInt(useAngles);
		// The numbers are kept besides being posted, because Save needs them if it runs before the
		// event does.
		splineRestore = {true, start, total, accel, decel, useAngles};
		PostEventMS(&EV_PostRestore, 0, start, total, accel, decel, useAngles);
	}
}

// Fetches the curve from its source and gives it the timing it had when saved, so the mover
// carries on from the same point of the path.
void kaMover::Event_PostRestore(int start, int total, int accel, int decel, int useAngles) {
	// Cleared before the checks, so a restore that fails here does not leave later saves writing a
	// path that was never attached.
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
	// The duration is set first and the shift is measured afterwards from the new first time. With
	// a start of 5000 and a total of 3000, the curve then runs from 5000 to 8000.
	spline->MakeUniform(float(total));
	spline->ShiftTime(float(start) - spline->GetTime(0));
	parametricPhysics.SetSpline(spline, accel, decel, useAngles != 0);
	parametricPhysics.SetLinearExtrapolation(EXTRAPOLATION_NONE, 0, 0, targetOrigin, vec3_origin, vec3_origin);
}

void kaMover::Hide() {
	kaEntity::Hide();
	// Clearing the contents stops a hidden mover from blocking anything; Show sets them again.
	parametricPhysics.SetContents(0);
}

void kaMover::Show() {
	kaEntity::Show();
	// The key is tested again so that a mover spawned as passable does not become solid by being
	// hidden and shown.
	if (spawnArgs.GetBool("solid", "1")) {
		parametricPhysics.SetContents(CONTENTS_SOLID);
	}
	SetPhysics(&parametricPhysics);
}

void kaMover::Killed(kaEntity *, kaEntity *, int, const kaVec3 &, int) {
	// Damage is switched off before the targets fire, so that whatever they set off cannot kill
	// the mover a second time.
	fl.takedamage = false;
	ActivateTargets(this);
}

// ReadFromSnapshot must take the fields in this order and with these widths.
void kaMover::WriteToSnapshot(kaBitMsgDelta &msg) const {
	parametricPhysics.WriteToSnapshot(msg);
	msg.WriteBits(transStages.stage, 3);
	msg.WriteBits(rotStages.stage, 3);
	WriteBindToSnapshot(msg);
	WriteGUIToSnapshot(msg);
}

void kaMover::ReadFromSnapshot(const kaBitMsgDelta &msg) {
	// The old stages are kept before they are overwritten, both to notice a change and to choose
	// the sound.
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
		// The field names the stage to come, so the sound is picked from its former value: a
		// change from constant speed to deceleration means that the constant-speed stage has just
		// begun.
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

// The state goes both to the guis of the target entities and to the guis on the mover itself,
// which need not be in the target list.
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
	// The value is a set of blocking flags, so 0 leaves the portal open. Both events check for a
	// handle first.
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

// Ramps and the travelling sound use separate channels, so the acceleration can play both
// together. The deceleration ends the travelling sound and plays its own on the ramp channel.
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

// Turning uses the same sound keys and channels as moving. A mover that does both has one
// travelling sound, which stops when either of them finishes.
void kaMover::UpdateRotationSound(moveStage_t stage) {
	UpdateMoveSound(stage);
}

// Aligns both ramps to physics frames and moves the travel time by the same amounts, which keeps
// the constant-speed stage as long as it was. If 100 became 96, a travel of 1000 would become 996.
// The fields are overwritten, so later moves start from the aligned values.
void kaMover::SnapRamps() {
	const int oldAccel = accelTime;
	accelTime = Snap(accelTime);
	travelTime += accelTime - oldAccel;
	const int oldDecel = decelTime;
	decelTime = Snap(decelTime);
	travelTime += decelTime - oldDecel;
}

// Starts a move from the current local origin to targetOrigin, which the caller must have set. It
// chooses the travel time, splits it into stages and programs the first; Event_UpdateMove programs
// the rest.
void kaMover::BeginMove(kaThread *) {
	moveWaiterThread = 0;
	// Marks the move as one a script may wait for; Event_SetCallback uses the mark to attach the
	// thread.
	pendingCommand = CMD_MOVE;

	kaVec3 org;
	parametricPhysics.GetLocalOrigin(org);
	originDelta = targetOrigin - org;
	// A move of no distance ends at once. DoneMoving clears the pending command, so a script that
	// then asks to wait is told there is nothing to wait for.
	if (originDelta.x == 0.0f && originDelta.y == 0.0f && originDelta.z == 0.0f) {
		DoneMoving();
		return;
	}
	SnapRamps();
	if (speed != 0.0f) {
		const float dist = originDelta.Length();
		// This is the distance covered by the two ramps, at half speed on average. At speed 100
		// with 1000 ms of ramps it is 50 units, so a move of 200 units takes 1000 + 1000 * 150 /
		// 100 = 2500 ms. A move of 40 units fits inside the ramps: it takes 1000 ms and
		// StartStages gives it a peak speed of 80 instead of 100.
		const float rampDist = speed * float(accelTime + decelTime) * 0.5f * 0.001f;
		if (rampDist >= dist) {
			travelTime = accelTime + decelTime;
		} else {
			travelTime = int(float(accelTime + decelTime) + 1000.0f * (dist - rampDist) / speed);
		}
	}
	travelTime = Snap(travelTime);
	StartStages(transStages, originDelta, travelTime, accelTime, decelTime);
	// The event is run directly instead of being posted, so the first stage is programmed before
	// this call returns.
	ProcessEvent(&EV_ReachedPos);
}

// Runs at the start of a move and again whenever the physics reports a stage's end. Each stage
// starts from where the mover is at that moment, not from a position worked out beforehand.
void kaMover::Event_UpdateMove() {
	kaVec3 org;
	parametricPhysics.GetLocalOrigin(org);
	// This has to come before RunStage, which moves the field on to the next stage.
	UpdateMoveSound(transStages.stage);
	// A translation's constant-speed stage always stops, as the mover must not run past its
	// target.
	const bool moving = RunStage(transStages, true, [&](extrapolation_t kind, int ms) {
		parametricPhysics.SetLinearExtrapolation(kind, Now(), ms, org, transStages.velocity, vec3_origin);
	});
	if (moving) {
		return;
	}
	if (g_debugMover.GetBool()) {
		gameLocal.Printf("%d: '%s' move done\n", Now(), name.c_str());
	}
	DoneMoving();
}

void kaMover::DoneMoving() {
	// Holding the mover at targetOrigin removes any small error the stages have added up. For a
	// pending spline command the linear track is left alone.
	if (pendingCommand != CMD_SPLINE) {
		parametricPhysics.SetLinearExtrapolation(EXTRAPOLATION_NONE, 0, 0, targetOrigin, vec3_origin,
			vec3_origin);
	}
	pendingCommand = CMD_NONE;
	// Wakes the script thread that waits for this move, if there is one; the number is cleared so
	// that the next move starts without a waiter.
	kaThread::ObjectMoveDone(moveWaiterThread, this);
	moveWaiterThread = 0;
	StopSound(CHANNEL_MOVE, false);
}

// Turns from the current local angles to targetAngles. With stopWhenDone false and no
// deceleration, the mover goes on spinning after the target is reached.
void kaMover::BeginRotation(kaThread *, bool stopWhenDone) {
	rotateWaiterThread = 0;
	pendingCommand = CMD_ROTATE;
	// Setting a speed leaves the travel time at 0, and a turn does not derive one from that speed,
	// so it gets the smallest one.
	if (!travelTime) {
		travelTime = 1;
	}
	kaAngles ang;
	parametricPhysics.GetLocalAngles(ang);
	// The difference is not wrapped into one turn. Going from 350 to 10 turns back by 340 degrees,
	// and going from 0 to 720 makes two full turns; callers choose the direction by adding or
	// taking off 360.
	angleDelta = targetAngles - ang;
	if (angleDelta.pitch == 0.0f && angleDelta.yaw == 0.0f && angleDelta.roll == 0.0f) {
		targetAngles = targetAngles.Normalize360();
		parametricPhysics.SetAngularExtrapolation(EXTRAPOLATION_NONE, Now(), 0, targetAngles, ang_zero,
			ang_zero);
		haltAtTarget = false;
		DoneRotating();
		return;
	}
	SnapRamps();
	travelTime = Snap(travelTime);
	const int decel = StartStages(rotStages, angleDelta, travelTime, accelTime, decelTime);
	// A deceleration brings the speed down to zero, so such a turn has to halt even if the caller
	// asked for a free spin. The share after the split is what counts.
	haltAtTarget = stopWhenDone || decel != 0;
	ProcessEvent(&EV_ReachedAng);
}

// The counterpart of Event_UpdateMove for turning. It differs at the end: the mover either locks
// to the target angles or keeps its speed, as haltAtTarget says.
void kaMover::Event_UpdateRotation() {
	kaAngles ang;
	parametricPhysics.GetLocalAngles(ang);
	UpdateRotationSound(rotStages.stage);
	const bool turning = RunStage(rotStages, haltAtTarget || rotStages.decelMs, [&](extrapolation_t kind, int ms) {
		parametricPhysics.SetAngularExtrapolation(kind, Now(), ms, ang, rotStages.velocity, ang_zero);
	});
	if (turning) {
		return;
	}
	pendingCommand = CMD_NONE;
	if (haltAtTarget) {
		// Targets such as 370 or -270 are brought back into one turn once reached, so the next
		// turn's difference does not carry the extra 360 degrees.
		targetAngles = targetAngles.Normalize360();
		parametricPhysics.SetAngularExtrapolation(EXTRAPOLATION_NONE, Now(), 0, targetAngles, ang_zero, ang_zero);
		haltAtTarget = false;
	} else if (parametricPhysics.GetAngularExtrapolationType() == EXTRAPOLATION_ACCELLINEAR) {
		// the rotation ended with its acceleration: spin on at that speed
		parametricPhysics.SetAngularExtrapolation(extrapolation_t(EXTRAPOLATION_LINEAR | EXTRAPOLATION_NOSTOP),
			Now(), 0, ang, rotStages.velocity, ang_zero);
	}
	if (g_debugMover.GetBool()) {
		gameLocal.Printf("%d: '%s' rotation done\n", Now(), name.c_str());
	}
	DoneRotating();
}

void kaMover::DoneRotating() {
	pendingCommand = CMD_NONE;
	kaThread::ObjectMoveDone(rotateWaiterThread, this);
	rotateWaiterThread = 0;
	StopSound(CHANNEL_MOVE, false);
}

void kaMover::Event_StopMoving() {
	// The current place becomes the target, because DoneMoving would otherwise put the mover at
	// the end of the move it has just broken off.
	parametricPhysics.GetLocalOrigin(targetOrigin);
	DoneMoving();
}

void kaMover::Event_StopRotating() {
	parametricPhysics.GetLocalAngles(targetAngles);
	// The angles are held here explicitly, as DoneRotating wakes the waiting thread but leaves the
	// angular track as it is.
	parametricPhysics.SetAngularExtrapolation(EXTRAPOLATION_NONE, 0, 0, targetAngles, ang_zero, ang_zero);
	DoneRotating();
}

void kaMover::Event_SetMoveSpeed(float s) {
	if (s <= 0.0f) {
		gameLocal.Error("Cannot set speed less than or equal to 0.");
	}
	// Speed and time exclude each other. A speed clears the time, which BeginMove then works out
	// from each distance; Event_SetMoveTime clears the speed, so that moves of any length take
	// equally long.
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
	// The target is turned into local coordinates because BeginMove compares it with the local
	// origin.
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

// The angle is either a yaw in degrees or one of the codes -1 to -12 for a named direction. The
// result is multiplied by a distance in Event_MoveDir.
void kaMover::VectorForDir(float angle, kaVec3 &vec) {
	kaAngles ang;
	parametricPhysics.GetLocalAngles(ang);
	// The fraction is cut off first, so -1.5 is taken as code -1, while -0.5 becomes 0 and is used
	// as a yaw. A yaw of -5 degrees has to be given as 355.
	switch (int(angle)) {
	case -1:
	case -7:
		vec.Set(0.0f, 0.0f, 1.0f);
		break;
	case -2:
	case -8:
		vec.Set(0.0f, 0.0f, -1.0f);
		break;
	// Codes -3 to -6 use the mover's yaw alone, so the direction stays level however the mover is
	// tilted.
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
	// From here to -12 the full local angles count, so pitch and roll tilt the direction as well.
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

// Speeds a moving mover up to s along its present direction over the given time. No target is
// involved, and the call needs a speed other than zero because the direction is taken from it.
void kaMover::Event_MoveAccelerateTo(float s, float time) {
	if (time < 0.0f) {
		gameLocal.Error("kaMover::Event_MoveAccelerateTo: cannot set acceleration time less than 0.");
	}
	kaVec3 dir = parametricPhysics.GetLinearVelocity();
	const float v = dir.Normalize();
	if (v == 0.0f) {
		gameLocal.Error("kaMover::Event_MoveAccelerateTo: not moving.");
	}
	// Already fast enough: the present motion is left as it is and no command is marked as
	// pending.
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
	// The present speed stays as a constant base and the difference is ramped up on top of it.
	// Going from 50 to 80 gives a base of 50 and a ramp from 0 to 30, so there is no jump at the
	// start.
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
	// The base is the speed to end with, and the ramp fades out the excess. Slowing from 80 to 50
	// gives a base of 50 and a ramp from 30 down to 0.
	parametricPhysics.SetLinearExtrapolation(EXTRAPOLATION_DECELLINEAR, Now(), at, org, dir * (v - s), dir * s);
}

void kaMover::Event_RotateDownTo(int axis, float angle) {
	if (axis < 0 || axis > 2) {
		gameLocal.Error("Invalid axis");
	}
	kaAngles ang;
	parametricPhysics.GetLocalAngles(ang);
	targetAngles[axis] = angle;
	// The target must lie below the present angle for the turn to go down. At 30 degrees, a
	// request for 90 becomes -270, a turn of -300; a request for 10 stays as it is, a turn of -20.
	// An equal angle gives no turn on this axis.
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
	// The mirror of the case above: at 350 degrees, a request for 10 becomes 370 and the mover
	// turns up by 20.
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
	// BeginRotation forgets the waiting thread without waking it, so a script that waits for the
	// earlier turn is released first.
	if (rotateWaiterThread) {
		DoneRotating();
	}
	kaAngles ang;
	parametricPhysics.GetLocalAngles(ang);
	// The angles are a rate per second, and half of the ramps is taken off just as StartStages
	// does, so that the rate comes out again as the full speed. At 90 degrees per second with 1000
	// ms of travel and 200 ms of acceleration, the target is 81 degrees away, and 81 * 1000 / 900
	// is 90.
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

// Each extrapolation lasts half a period, and phase shifts the start by a share of a whole one: a
// period of 4 with a phase of 0.25 gives a start of 1000 and a duration of 2000 ms. The start is
// not measured from the present time, so movers given the same period and phase keep in step
// whenever they are started.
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
	// The duration is in seconds: the size of the swing divided by the speed. A roll of 30 at
	// speed 10 gives 3 seconds and an angular speed of 30 / (0.707 * 3), about 14.1.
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
	// The minus applies to the angles, not to the direction they come from. They become the base
	// of the angular track, to offset the angles the path has at its start.
	const kaAngles ang = -spline->GetCurrentFirstDerivative(0.0f).ToAngles();
	parametricPhysics.SetAngularExtrapolation(EXTRAPOLATION_NONE, 0, 0, ang, ang_zero, ang_zero);
}

// Puts the mover on the source's curve, from now and for the current travel time. An entity
// without a curve is still recorded as the source, but the motion is left unchanged.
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
	// Ramps that do not fit are replaced by two halves, not shared in proportion as for a move:
	// 900 and 300 in a travel of 1000 become 500 each. The fields keep the new values for later
	// moves.
	if (accelTime + decelTime > travelTime) {
		accelTime = travelTime / 2;
		decelTime = travelTime - accelTime;
	}
	// A path has no stages to step through. With the stage already done, the next reached-position
	// event goes straight on to DoneMoving.
	transStages.stage = STAGE_DONE;
	transStages.accelMs = accelTime;
	transStages.linearMs = travelTime;
	transStages.decelMs = decelTime;
	// The curve is stretched to the travel time first and then shifted so that its first time is
	// now; the shift is measured from the times the first call has set.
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
	// Without a source, Save writes no path, and a restored game does not start it again.
	splineSource = nullptr;
}

void kaMover::Event_IsMoving() {
	// This looks at the linear track alone, which StartSpline sets to none, so a mover that is
	// following a path gives 0.
	kaThread::ReturnInt(parametricPhysics.GetLinearExtrapolationType() != EXTRAPOLATION_NONE);
}

void kaMover::Event_IsRotating() {
	kaThread::ReturnInt(parametricPhysics.GetAngularExtrapolationType() != EXTRAPOLATION_NONE);
}

void kaMover::Event_Activate(kaEntity *) {
	Show();
	// The mover is its own source here; if it has no curve, activating it just shows it.
	StartSpline(this);
}

// Called when a script wants to wait for the last command. One thread can wait for a turn and one
// for a move or path; a number of 0 means that the place is free. The pending command is used up
// by the first caller, so a second request returns false, as does one made after the motion has
// ended.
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

// Nothing is changed here; the block is just reported when mover debugging is on.
void kaMover::Event_TeamBlocked(kaEntity *part, kaEntity *blocker) {
	if (g_debugMover.GetBool()) {
		gameLocal.Printf("%d: '%s' stopped due to team member '%s' blocked by '%s'\n", Now(), name.c_str(),
			part ? part->GetName() : "", blocker ? blocker->GetName() : "");
	}
}

void kaMover::Event_PartBlocked(kaEntity *blocker) {
	if (crushDamage > 0.0f && blocker) {
		// The "damage" key is passed on as a scale for the damage definition, not as a number of
		// points. At 0, the default, a blocker is not hurt.
		blocker->Damage(this, this, vec3_origin, "damage_moverCrush", crushDamage, NO_JOINT);
	}
	if (g_debugMover.GetBool()) {
		gameLocal.Printf("%d: '%s' blocked by '%s'\n", Now(), name.c_str(), blocker ? blocker->GetName() : "");
	}
}

// The path entity handles no events of its own. Movers ask it for its curve through GetSpline, as
// they would any other entity.
KA_GAME_CLASS_DEFINE(kaSplinePath, kaEntity)
KA_GAME_CLASS_END
