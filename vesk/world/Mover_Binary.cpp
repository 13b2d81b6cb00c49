// The two-position mover and its teams.
#include "vesk/Game_local.h"
#include "vesk/world/Mover.h"

#include "framework/ContentsFlags.h"
#include "kalib/BitMsg.h"
#include "kalib/bv/Bounds.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/script/Thread.h"
#include "vesk/world/MoverLocal.h"

using namespace movers;

namespace {

// Moves an entity between two positions, alone or in step with others that share a "team" name.
// Uses and the Goto methods act on the chain's master, then walk nextInTeam and give each member a
// timed motion through SetMoverState. Arrival comes back as EV_ReachedPos, which settles the
// state, wakes a waiting script, fires targets and may post the way back. Spawn only builds the
// team and the physics; InitSpeed or InitTime must then supply the positions and travel time
// before the first move.
const kaEventDef EV_Mover_Enable("enable", nullptr);
const kaEventDef EV_Mover_Disable("disable", nullptr);
const kaEventDef EV_ReturnToPos1("<returntopos1>", nullptr);

}  // namespace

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
	// Targets and blocked triggers are handed an activator even if nobody has used the mover yet.
	activator = this;
	buddyNames.SetGranularity(16);
	guiTargetEntities.SetGranularity(16);
	fl.networkSync = true;
}

kaMover_Binary::~kaMover_Binary() {
	// ForgetTeam leaves teamMaster null, and then there is no chain to unlink from.
	if (!teamMaster) {
		return;
	}
	if (teamMaster == this) {
		// the next member leads what is left of the chain
		for (kaMover_Binary *m = nextInTeam; m; m = m->nextInTeam) {
			m->teamMaster = nextInTeam;
		}
	} else {
		// The chain is singly linked, so the member before this one has to be searched for from
		// the master.
		for (kaMover_Binary *m = teamMaster; m; m = m->nextInTeam) {
			if (m->nextInTeam == this) {
				m->nextInTeam = nextInTeam;
				break;
			}
		}
	}
}

// teamName is stored before the search because the search compares that field on other movers, and
// later movers will compare against this one.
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
		// The first mover in the list with the same name, ignoring case, becomes master. If that
		// is this mover, it stays its own master.
		for (kaEntity *ent = gameLocal.spawnedEntities.Next(); ent; ent = ent->spawnNode.Next()) {
			if (ent->IsType(kaMover_Binary::Type) &&
				!kaStr::Icmp(static_cast<kaMover_Binary *>(ent)->teamName.c_str(), teamName.c_str())) {
				teamMaster = static_cast<kaMover_Binary *>(ent);
				if (teamMaster != this) {
					// JoinTeam enters the entity's own team; the nextInTeam chain used for
					// activation is joined separately below.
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
	// Each joining member recomputes the centre of the chain so far, so the master's sounds come
	// from the middle of the group. Two halves spanning 0 to 64 and 64 to 128 put it at 64.
	for (kaMover_Binary *m = teamMaster; m; m = m->nextInTeam) {
		soundOrigin += m->GetPhysics()->GetAbsBounds();
	}
	teamMaster->refSound.origin = soundOrigin.GetCenter();

	if (spawnArgs.MatchPrefix("guiTarget")) {
		// During map startup the named entities may not have spawned yet, so the search waits for
		// the event queue.
		if (gameLocal.GameState() == GAMESTATE_STARTUP_MAP) {
			PostEventMS(&EV_FindGuiTargets, 0);
		} else {
			FindGuiTargets();
		}
	}
}

// Restore reads these values in exactly this order, so a field added here must be added at the
// same place there.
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
	// The portal state is present only for a nonzero handle, and Restore makes the same test to
	// stay aligned with the stream.
	if (portalHandle) {
		savefile->WriteInt(gameRenderWorld->GetPortalState(portalHandle));
	}
	savefile->WriteBool(blockedFlag);
	savefile->WriteBool(playerOnly);
	SaveGuiTargets(savefile, guiTargetEntities);
}

// The movers' team drops its links with the entity's own.
void kaMover_Binary::ForgetTeam() {
	// With teamMaster null, Master() returns this mover, so it goes on working as a team of one.
	kaEntity::ForgetTeam();
	teamMaster = nullptr;
	nextInTeam = nullptr;
}

namespace {

// A member of a binary mover's team: another binary mover or none.
kaMover_Binary *RestoredTeamMover(kaRestoreGame *savefile, const char *name) {
	kaClass *obj = nullptr;
	savefile->ReadObject(obj);
	// The type is checked before the cast, since the saved object could be of another class. Null
	// passes through as no member.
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
	// The range check keeps the later switches on travelState within the four states.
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
	// Emptied first, so that names already in the list are not doubled by the saved ones.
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

// Climbs teamMaster links until a mover is its own master or has none. Callers start from here to
// reach the whole chain, because nextInTeam only leads forward.
kaMover_Binary *kaMover_Binary::Master() {
	kaMover_Binary *m = this;
	while (m->teamMaster && m->teamMaster != m) {
		m = m->teamMaster;
	}
	return m;
}

// Inserts directly behind the master, not at the end: A joined by B and then C gives the order A,
// C, B.
void kaMover_Binary::JoinActivateTeam(kaMover_Binary *master) {
	teamMaster = master;
	nextInTeam = master->nextInTeam;
	master->nextInTeam = this;
}

// Binds this member and those after it, so it has to be called on the master to bind the whole
// team.
void kaMover_Binary::BindTeam(kaEntity *bindTo) {
	for (kaMover_Binary *m = this; m; m = m->nextInTeam) {
		m->Bind(bindTo, true);
	}
}

// Turns the end positions into world coordinates while the old binding still holds; PostBind turns
// them into the space of the new one. Skipping either half would leave them measured in the wrong
// frame.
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
		// The movestate values are "1" at position 1, "2" at position 2, "3" on the way to
		// position 2 and "4" on the way back.
		SetGuiState("movestate", "1");
	}
}

void kaMover_Binary::SetGuiState(const char *key, const char *val) const {
	SetGuiKeyOn(guiTargetEntities, key, val);
}

// Starts at this member, so callers that mean the whole chain call it on the master.
void kaMover_Binary::SetGuiStates(const char *state) {
	for (kaMover_Binary *m = this; m; m = m->nextInTeam) {
		if (m->guiTargetEntities.Num()) {
			m->SetGuiState("movestate", state);
		}
	}
}

void kaMover_Binary::UpdateBuddies(int val) {
	// Only mode 2 drives the buddies; they get 0 on arrival at position 1 and 1 at position 2.
	// Names that match no entity are skipped.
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

// Angles -1 and -2 are markers for straight up and straight down; other values are a yaw in
// degrees, so 90 gives (0, 1, 0). A real yaw of -1 has to be written as 359.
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
	// Callers test the handle first, as members without a portal are normal.
	assert(portalHandle);
	gameLocal.SetPortalState(portalHandle, open ? 0 : PORTAL_CLOSED);
}

void kaMover_Binary::Event_OpenPortal() {
	// Begins at the master whichever member gets the event, since each member may have its own
	// portal.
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
		// A hidden member leaves its portal and navigation area as they are.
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
	// A speed of zero falls back to 100, which also avoids a division by zero. 200 units at 100
	// units per second give 2000 ms before snapping.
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
	// SetMoverState divides by travelMs, so coinciding positions or a zero time must still leave
	// at least 1 ms.
	if (travelMs <= 1) {
		travelMs = 1;
	}
	travelState = BIN_POS1;
	parametricPhysics.SetLinearExtrapolation(EXTRAPOLATION_NONE, 0, 0, position1, vec3_origin, vec3_origin);
	// An interpolation of zero length clears any earlier acceleration curve.
	parametricPhysics.SetLinearInterpolation(0, 0, 0, 0, vec3_origin, vec3_origin);
	SetOrigin(position1);
	// Posted, not called, so that a target search which Spawn posted can fill the list first.
	PostEventMS(&EV_InitGuiTargets, 0);
}

void kaMover_Binary::UpdateMoverSound(moverState_t state) {
	// Only the master sounds, so a team of several movers is heard once.
	if (this != Master()) {
		return;
	}
	if (state == BIN_1TO2) {
		StartSound("snd_open", CHANNEL_ANY, 0, false, nullptr);
	} else if (state == BIN_2TO1) {
		StartSound("snd_close", CHANNEL_ANY, 0, false, nullptr);
	}
}

// Time is when the motion starts and need not be now: a reversal passes a time in the past, a use
// one slightly ahead.
void kaMover_Binary::SetMoverState(moverState_t newstate, int time) {
	// Starting a new state drops the registered script thread, so a script has to register after
	// the move has begun.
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
		// The velocity is in units per second while travelMs is in milliseconds, hence the factor
		// 1000: 128 units in 2000 ms give 64.
		parametricPhysics.SetLinearExtrapolation(EXTRAPOLATION_LINEAR, time, travelMs, from,
			(1.0f / float(travelMs)) * ((to - from) * 1000.0f), vec3_origin);
		// With an acceleration or deceleration time the interpolation shapes the move; otherwise
		// it is cleared and the plain linear motion remains.
		if (accelTime || decelTime) {
			parametricPhysics.SetLinearInterpolation(time, accelTime, decelTime, travelMs, from, to);
		} else {
			parametricPhysics.SetLinearInterpolation(0, 0, 0, 0, vec3_origin, vec3_origin);
		}
		break;
	}
	}
}

// Covers this member and those behind it, all with the same start time, which keeps them in step.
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
	// Raised on the master this brings the whole chain back; raised on another member, only the
	// rest of the chain from there.
	for (kaMover_Binary *m = this; m; m = m->nextInTeam) {
		m->SetMoverState(BIN_2TO1, Now());
	}
}

void kaMover_Binary::Event_SetCallback() {
	// The script is told whether there is anything to wait for. One thread is remembered per
	// mover, so a later caller replaces an earlier one.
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
	// A move past its end time counts as finished, not as negative time left.
	return remaining < 0 ? 0 : remaining;
}

void kaMover_Binary::GotoPosition1() {
	kaMover_Binary *master = Master();
	master->SetGuiStates("4");
	if (master->travelState == BIN_1TO2) {
		const int remaining = RemainingTravel();
		// Backdating the start makes the reversed move begin where the mover now is. With 1000 ms
		// of travel, 300 done and 700 left, the way back starts 700 ms ago and ends in 300 ms.
		const int start = master->GetPhysics()->GetTime() - remaining;
		for (kaMover_Binary *m = master; m; m = m->nextInTeam) {
			m->SetMoverState(BIN_2TO1, start);
		}
		// The mover had not left position 2's opposite end, so the reversed move is already over
		// and arrival is handled at once.
		if (remaining >= master->travelMs) {
			master->ProcessEvent(&EV_ReachedPos);
		}
	} else if (master->travelState == BIN_POS2) {
		for (kaMover_Binary *m = master; m; m = m->nextInTeam) {
			// Pending returns are dropped so that one already scheduled does not start the way
			// back a second time.
			m->CancelEvents(&EV_ReturnToPos1);
		}
		// With "toggle" set on the master, a mover resting at position 2 stays there on this call.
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
		// The same backdating as in GotoPosition1, mirrored. No portal event is needed, because
		// arrival at position 1 is what closes the portal.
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
		// The portal opens as soon as the mover starts, as the gap can be seen through long before
		// position 2.
		master->ProcessEvent(&EV_OpenPortal);
	}
}

void kaMover_Binary::Use_BinaryMover(kaEntity *newActivator) {
	kaMover_Binary *master = Master();
	// The master's flag decides for the whole team, and the master also keeps the activator that
	// is later passed to targets.
	if (!master->useEnabled) {
		return;
	}
	master->activator = newActivator;
	switch (master->travelState) {
	case BIN_POS1:
		for (kaMover_Binary *m = master; m; m = m->nextInTeam) {
			// The start lies one user command ahead, and every member gets the same delay.
			m->SetMoverState(BIN_1TO2, Now() + UsercmdMsec());
		}
		master->SetGuiStates("3");
		master->ProcessEvent(&EV_OpenPortal);
		break;
	case BIN_POS2:
		// A wait of exactly -1 keeps the mover at position 2 however often it is used.
		if (master->waitTime == -1.0f) {
			return;
		}
		master->SetGuiStates("4");
		for (kaMover_Binary *m = master; m; m = m->nextInTeam) {
			// Cancelling before posting restarts the wait instead of stacking returns: with a wait
			// of 3, a use 2 seconds after arrival moves the return to 5 seconds after it. A
			// "toggle" master returns without waiting.
			m->CancelEvents(&EV_ReturnToPos1);
			m->PostEventSec(&EV_ReturnToPos1, master->spawnArgs.GetBool("toggle") ? 0.0f : master->waitTime);
		}
		break;
	// A use in mid-travel turns the team round.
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

// Runs for the member that arrived, not for the chain, so state, waiting thread and final position
// are settled on this mover while portals and activator go through the master.
void kaMover_Binary::Event_Reached_BinaryMover() {
	kaMover_Binary *master = Master();
	if (travelState == BIN_2TO1) {
		// The thread is woken before its number is cleared, or the script would wait on.
		kaThread::ObjectMoveDone(moveWaiterThread, this);
		moveWaiterThread = 0;
		travelState = BIN_POS1;
		stateTime = Now();
		Signal(SIG_MOVER_POS1);
		parametricPhysics.SetLinearExtrapolation(EXTRAPOLATION_NONE, Now(), 0, position1, vec3_origin,
			vec3_origin);
		SetGuiStates("1");
		UpdateBuddies(0);
		// Closing waits until arrival, so the portal stays open while the mover is still on its
		// way.
		master->ProcessEvent(&EV_ClosePortal);
		// A "continuous" mover activates itself again after its wait and so cycles until disabled.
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
		// A negative wait or "toggle" leaves the mover at position 2 until something else sends it
		// back.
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
		// Clearing only resets the flags; the "triggerBlocked" entities fire when the team becomes
		// blocked.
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

// ReadFromSnapshot must take the physics, the state and the binding in this same order and width.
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
		// A received state does not pass through SetMoverState, so the sound is started here, and
		// only on a change to avoid repeating it with each snapshot.
		if (travelState != oldState) {
			UpdateMoverSound(travelState);
		}
		UpdateVisuals();
	}
}
