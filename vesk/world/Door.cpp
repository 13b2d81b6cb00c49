// The door: the two-position mover that opens by touch, locks, reverses when
// blocked and closes its portal and navigation areas.
#include "vesk/Game_local.h"
#include "vesk/world/Mover.h"

#include <cmath>

#include "framework/ContentsFlags.h"
#include "kalib/bv/Bounds.h"
#include "kalib/geometry/TraceModel.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/Clip.h"
#include "vesk/player/Player.h"
#include "vesk/script/Thread.h"
#include "vesk/world/MoverLocal.h"

using namespace movers;

// declared with the player, which sends it; defined here in its place among
// the door's events
const kaEventDef EV_SpectatorTouch("spectatorTouch", "et");

namespace {

const kaEventDef EV_Door_Open("open", nullptr);
const kaEventDef EV_Door_Close("close", nullptr);
// The argument is the state that Lock stores: 0 unlocks, other values lock, and 2 makes the next
// activation unlock the door without moving it.
const kaEventDef EV_Door_Lock("lock", "d");
const kaEventDef EV_Door_IsOpen("isOpen", nullptr, 'f');
const kaEventDef EV_Door_IsLocked("isLocked", nullptr, 'f');
const kaEventDef EV_Door_StartOpen("<startOpen>", nullptr);
const kaEventDef EV_Door_SpawnDoorTrigger("<spawnDoorTrigger>", nullptr);
const kaEventDef EV_Door_SpawnSoundTrigger("<spawnSoundTrigger>", nullptr);

}  // namespace

// A door works as part of an activate chain. The chain's master creates the triggers at spawn, and
// touch, use and activation end in Use_BinaryMover. The lock state lives in the "locked" spawn
// argument of each door, not in a field, so code that changes it must go through Lock to keep the
// chain and the navigation areas in step.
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
	// The door owns both trigger clip models; either may be null if it was never spawned.
	delete touchTrigger;
	delete lockedSoundTrigger;
}

void kaDoor::Spawn() {
	kaVec3 dir;
	float dirValue = 0.0f;
	if (!spawnArgs.GetFloat("movedir", "0", dirValue)) {
		// Without movedir, the angle key gives the direction of travel, not a rotation, so the
		// entity is turned back to zero before its bounds are measured below.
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
	// The door's extent along its direction of travel, less the lip that stays in view. A door of
	// size (8, 128, 96) moving along y with lip 8 travels 128 - 8 = 120 units.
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

	// Triggers and team matching belong to the master alone, so that a team gets one set. The work
	// is posted, not called, and so runs after this Spawn has returned.
	if (teamMaster == this) {
		bool matchTeam = true;
		if (health) {
			fl.takedamage = true;
		} else if (!noTouch) {
			PostEventMS(&EV_Door_SpawnDoorTrigger, 0);
			// Event_SpawnDoorTrigger matches the team itself once the trigger exists, so it is not
			// posted here as well.
			matchTeam = false;
		}
		if (matchTeam) {
			PostEventMS(&EV_MatchActivateTeam, 0, int(travelState), Now());
			if (spawnArgs.GetString("snd_locked", "")[0] && spawnArgs.GetInt("locked")) {
				PostEventMS(&EV_Door_SpawnSoundTrigger, 0);
			}
		}
	}

	// A handle of 0 means no portal; the code tests for it before each portal change.
	portalHandle = gameRenderWorld ? gameRenderWorld->FindPortal(GetPhysics()->GetAbsBounds()) : 0;
	if (!startOpen) {
		ProcessEvent(&EV_ClosePortal);
		if (playerOnly) {
			// Has to follow the ClosePortal event, which leaves the areas of an unlocked,
			// touchable door open. It goes straight to the game, so aasAreasClosed does not record
			// it.
			gameLocal.SetAASAreaState(GetPhysics()->GetAbsBounds(), AREACONTENTS_CLUSTERPORTAL, true);
		}
	}

	const int locked = spawnArgs.GetInt("locked");
	if (locked) {
		PostEventMS(&EV_Door_Lock, 0, locked);
	}
	if (spawnArgs.GetBool("continuous")) {
		// The door is its own activator here, since nobody triggered it.
		PostEventSec(&EV_Activate, spawnArgs.GetFloat("delay"), this);
	}

	companionDoor = nullptr;
	blockedFlag = false;
	useEnabled = true;
	refSound.parms.shaderFlags |= SSF_NO_OCCLUSION;
}

void kaDoor::Save(kaSaveGame *savefile) const {
	// Restore reads the fields in this same order; a field added to one must be added at the same
	// place in the other.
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
	// Reading the flag alone would not change the navigation areas, so the state is applied again.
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
	// The object comes back as the base class, so its type is checked before the downcast. Null
	// passes and means no companion.
	if (obj && !obj->IsType(kaDoor::Type)) {
		savefile->Error("door '%s' has a companion door of class '%s' in the save game", GetName(), obj->GetClassname());
	}
	companionDoor = static_cast<kaDoor *>(obj);
}

bool kaDoor::AllowPlayerOnly(kaEntity *ent) const {
	return !playerOnly || gameLocal.IsPlayer(ent);
}

void kaDoor::SetAASAreaState(bool closed) {
	// Remembered so that a save can carry the state and Restore can reapply it.
	aasAreasClosed = closed;
	gameLocal.SetAASAreaState(parametricPhysics.GetAbsBounds(), AREACONTENTS_CLUSTERPORTAL | AREACONTENTS_OBSTACLE,
		closed);
}

bool kaDoor::SyncLockAllows() const {
	if (!syncLockName.Length()) {
		return true;
	}
	kaEntity *sync = gameLocal.FindEntity(syncLockName.c_str());
	// Refuses only if the name leads to a door that is open now. An empty name, an unknown entity
	// or one that is not a door lets the move go ahead. Two doors naming each other thus act as an
	// airlock.
	return !sync || !sync->IsType(kaDoor::Type) || !static_cast<kaDoor *>(sync)->IsOpen();
}

void kaDoor::Use(kaEntity *, kaEntity *newActivator) {
	if (!gameLocal.RequirementMet(newActivator, requiredItem, removeRequiredItem != 0)) {
		return;
	}
	if (!SyncLockAllows()) {
		return;
	}
	// Targets fire only after the item and sync checks, so a refused use triggers nothing.
	ActivateTargets(newActivator);
	Use_BinaryMover(newActivator);
}

void kaDoor::Lock(int f) {
	kaMover_Binary *master = Master();
	// Starts from the master whichever door was called, so the whole chain shares one lock state.
	for (kaMover_Binary *m = master; m; m = m->GetActivateChain()) {
		if (!m->IsType(kaDoor::Type)) {
			continue;
		}
		kaDoor *door = static_cast<kaDoor *>(m);
		// Only the master handles sounds, so a double door is heard once.
		if (door == master) {
			if (!door->lockedSoundTrigger && door->spawnArgs.GetString("snd_locked", "")[0]) {
				door->PostEventMS(&EV_Door_SpawnSoundTrigger, 0);
			}
			// Reads the old lock state, so it must come before the Set below. Unlocking a door
			// that was not locked stays silent.
			if (!f && door->spawnArgs.GetInt("locked")) {
				door->StartSound("snd_unlocked", CHANNEL_ANY, 0, false, nullptr);
			}
		}
		door->spawnArgs.Set("locked", va("%i", f));
		// Unlocking opens the areas at once. Locking closes them only for a door at its first
		// position; one standing open is still passable, and Event_ClosePortal closes its areas
		// later.
		if (!f || (!IsHidden() && door->GetMoverState() == BIN_POS1)) {
			door->SetAASAreaState(f != 0);
		}
	}
	if (f) {
		Close();
	}
}

// Joins the world bounds of this door and those after it in the chain, then widens the box by size
// on both sides of its thinnest axis, the way through. It also makes these doors take damage, a
// side effect callers should know of.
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
	// A tie between x and y picks x, and z wins only if strictly smaller. Extents (8, 128, 96)
	// give axis 0, and size 120 makes that side 8 + 240 = 248.
	int best = extent.y >= extent.x ? 0 : 1;
	if (extent.z < extent[best]) {
		best = 2;
	}
	thinAxis = best;
	bounds[0][best] -= size;
	bounds[1][best] += size;
	// Made relative to the origin because the caller links the clip model at that origin.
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
		// For a rotation the transpose is the inverse, so this stores the pose in the master's
		// space; Think applies the reverse. With unrotated axes, a master at x 100 and a trigger
		// at 130 store 30, and when the master moves to 200 the trigger is linked at 230.
		triggerLocalOrigin = (trigger->GetOrigin() - origin) * axis.Transpose();
		triggerLocalAxis = trigger->GetAxis() * axis.Transpose();
	} else {
		triggerLocalOrigin = trigger->GetOrigin();
		triggerLocalAxis = mat3_identity;
	}
}

void kaDoor::Event_SpawnDoorTrigger() {
	// Both Spawn and Event_Activate can post this event, so a second run must not replace the
	// trigger.
	if (touchTrigger) {
		return;
	}
	bool toggle = false;
	// One toggling door makes the whole chain toggle, as its doors move together.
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
	// An identity axis fits because the box was built from world-aligned bounds.
	touchTrigger->Link(gameLocal.clip, this, DOOR_TRIGGER_ID, GetPhysics()->GetOrigin(), mat3_identity);
	touchTrigger->SetContents(CONTENTS_TRIGGER);
	GetLocalTriggerPosition(touchTrigger);
	// This is the match that Spawn left out for doors with a touch trigger.
	MatchActivateTeam(travelState, Now());
}

void kaDoor::Event_SpawnSoundTrigger() {
	if (lockedSoundTrigger) {
		return;
	}
	kaBounds bounds;
	// Half the touch size, so 60 units by default: a player must come closer to hear that the door
	// is locked.
	CalcTriggerBounds(triggerSize * 0.5f, bounds);
	kaTraceModel trm;
	trm.SetupBox(bounds);
	lockedSoundTrigger = new kaClipModel(trm);
	lockedSoundTrigger->Link(gameLocal.clip, this, DOOR_SOUND_TRIGGER_ID, GetPhysics()->GetOrigin(), mat3_identity);
	lockedSoundTrigger->SetContents(CONTENTS_TRIGGER);
	// Overwrites the pose stored for the touch trigger. One pose can serve both, since both are
	// linked at the door's origin with an identity axis and differ only in their boxes.
	GetLocalTriggerPosition(lockedSoundTrigger);
}

void kaDoor::Event_Touch(kaEntity *other, trace_t *trace) {
	if (!useEnabled || !trace) {
		return;
	}
	// Both triggers belong to this entity, so the contact id tells which one was hit.
	if (touchTrigger && trace->contact.id == touchTrigger->GetId()) {
		// Touches while the door travels from position 1 to 2 are ignored; in its other states
		// they reach Use.
		if (!noTouch && !IsLocked() && GetMoverState() != BIN_1TO2 && AllowPlayerOnly(other)) {
			Use(this, other);
		}
	} else if (lockedSoundTrigger && trace->contact.id == lockedSoundTrigger->GetId() && gameLocal.IsPlayer(other) &&
			   IsLocked() && nextLockedSoundTime < Now()) {
		StartSound("snd_locked", CHANNEL_ANY, 0, false, nullptr);
		// At least ten seconds between locked sounds, since touches repeat while a player stands
		// in the trigger.
		nextLockedSoundTime = Now() + 10000;
	}
}

void kaDoor::Event_Activate(kaEntity *newActivator) {
	if (spawnArgs.GetInt("locked")) {
		// A door that spawned without a touch trigger gets one when it is unlocked, unless its
		// chain toggles.
		if (!touchTrigger) {
			PostEventMS(&EV_Door_SpawnDoorTrigger, 0);
		}
		if (buddyName.Length()) {
			if (kaEntity *buddy = gameLocal.FindEntity(buddyName.c_str())) {
				buddy->SetShaderParm(SHADERPARM_STATE, 1.0f);
				buddy->UpdateVisuals();
			}
		}
		// Saved first because Lock(0) overwrites the value. With 1 the door unlocks and goes on to
		// move; with 2 it stops after unlocking.
		const int old = spawnArgs.GetInt("locked");
		Lock(0);
		if (old == 2) {
			return;
		}
	}
	// Tested after the unlocking, which therefore stands even if the sync door forbids the move.
	if (!SyncLockAllows()) {
		return;
	}
	ActivateTargets(newActivator);
	renderEntity.shaderParms[SHADERPARM_STATE] = 1.0f;
	UpdateVisuals();
	Use_BinaryMover(newActivator);
}

void kaDoor::Event_StartOpen() {
	// Swaps the ends so that the open place becomes position 1, the rest position. The order
	// matters: position1 needs the old position2 before that is replaced by the current origin.
	// Ends at 0 and 120 become 120 and 0.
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
	// Takes every key that begins with the prefix, so numbered keys can name several entities;
	// names that match no entity are skipped. The activations are posted and run after the current
	// event.
	for (const kaKeyValue *kv = spawnArgs.MatchPrefix(prefix); kv; kv = spawnArgs.MatchPrefix(prefix, kv)) {
		if (kaEntity *ent = gameLocal.FindEntity(kv->GetValue().c_str())) {
			ent->PostEventMS(&EV_Activate, 0, by);
		}
	}
}

void kaDoor::Event_Reached_BinaryMover() {
	// The direction of travel is tested before the base handler runs, while travelState still
	// describes the move that has just ended.
	if (travelState == BIN_1TO2) {
		ActivateKeyTargets("triggerOpened");
	} else if (travelState == BIN_2TO1) {
		SetBlocked(false);
		ActivateKeyTargets("triggerClosed");
	}
	kaMover_Binary::Event_Reached_BinaryMover();
}

void kaDoor::Event_TeamBlocked(kaEntity *blockedEntity, kaEntity *blockingEntity) {
	// Set for crushers too, and cleared once a move back to position 1 is complete.
	SetBlocked(true);
	if (crusher) {
		return;
	}
	// A crusher has returned above and keeps pushing; other doors are used again on behalf of the
	// master's activator, and the companion is told so that it reacts too.
	Use_BinaryMover(Master()->GetActivator());
	if (companionDoor) {
		companionDoor->ProcessEvent(&EV_TeamBlocked, blockedEntity, blockingEntity);
	}
}

void kaDoor::Event_PartBlocked(kaEntity *blockingEntity) {
	// With the default damage of 0 a blocked door hurts nothing; otherwise the value scales the
	// damage definition.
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
	// A closed door that opens by touch stays usable for navigation; only a locked or no_touch one
	// shuts its areas. This door's state decides for the chain.
	const bool closeAreas = IsLocked() || noTouch;
	for (kaMover_Binary *m = this; m; m = m->GetActivateChain()) {
		// Hiding a door opened its portal, and closing it here would blank the view through a door
		// that cannot be seen.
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
	// Only a door at position 1 needs this. The one-second pause matters because the player lands
	// inside the same trigger and would be sent straight back.
	if (!touchTrigger || GetMoverState() != BIN_POS1 || Now() - player->lastSpectateTeleport < 1000) {
		return;
	}
	const kaBounds &bounds = touchTrigger->GetAbsBounds();
	kaVec3 center = bounds.GetCenter();
	// Moves the player to the far side, halfway between the centre and the trigger's edge. With a
	// trigger from -124 to 124, a touch at 50 lands at 0 + (-124 - 0) * 0.5 = -62.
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
			// A companion moved by this master is already in the chain; its Hide or Show would
			// come back here through the master and never end.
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
			// The base version is named on purpose: the door's own Hide would forward to the
			// master and start this walk again. Show below does the same.
			m->kaEntity::Hide();
		} else {
			m->GetPhysics()->EnableClip();
			m->kaEntity::Show();
		}
	}
}

void kaDoor::Hide() {
	// A call on any member goes to the master, so a team is hidden as a whole.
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
	// The stored pose depends on the bind master, so it is worked out again once the binding is
	// done. Either trigger will do, and null leaves the pose unchanged.
	GetLocalTriggerPosition(touchTrigger ? touchTrigger : lockedSoundTrigger);
}

void kaDoor::Think() {
	kaEntity::Think();
	// Triggers are clip models of their own and do not follow a bind master by themselves, so they
	// are linked again from the stored pose. For an unbound door they stay where they were
	// spawned.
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
