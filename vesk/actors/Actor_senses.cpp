// The actor's eyes and what it can see, its blinking, the state functions of
// its script object that its script thread runs, and the actors that have it
// as their enemy.
#include "vesk/Game_local.h"
#include "vesk/actors/Actor.h"

#include <cmath>

#include "framework/ContentsFlags.h"
#include "kalib/math/Math.h"
#include "vesk/actors/ActorCVars.h"
#include "vesk/script/Thread.h"

namespace {

// State hand-overs one tic allows before the thread waits for the next.
const int MAX_STATE_CHANGES = 20;

}  // namespace

// ---------------------------------------------------------------- eyes and view

void kaActor::SetFOV(float fov) {
	// Stores the cosine of half the angle so that CheckFOV can compare it with a dot product. An
	// fov of 90 gives about 0.707; an fov of 0 gives exactly 1, which CheckFOV takes as no limit.
	fovCosine = cosf(fov * 0.5f * kaMath::M_DEG2RAD);
}

// Only the height of eyeOffset is used, measured against gravity, so the eyes stay above the
// origin even where gravity doesn't point down the z axis.
kaVec3 kaActor::EyeOffset() const {
	return GetPhysics()->GetGravityNormal() * -eyeOffset.z;
}

kaVec3 kaActor::GetEyePosition() const {
	return GetPhysics()->GetOrigin() + GetPhysics()->GetGravityNormal() * -eyeOffset.z;
}

void kaActor::GetViewPos(kaVec3 &origin, kaMat3 &axis) const {
	origin = GetEyePosition();
	axis = viewAxis;
}

renderView_s *kaActor::GetRenderView() {
	renderView_s *view = kaAFEntity_Gibbable::GetRenderView();
	// The base class prepares the view first; setting these two fields earlier could let it
	// overwrite them.
	view->viewAxis = viewAxis;
	view->viewOrigin = GetEyePosition();
	return view;
}

bool kaActor::CheckFOV(const kaVec3 &pos) const {
	if (fovCosine == 1.0f) {
		return true;
	}
	const kaVec3 &gravityDir = GetPhysics()->GetGravityNormal();
	kaVec3 delta = pos - GetEyePosition();
	// only the horizontal direction counts
	delta -= gravityDir * (gravityDir * delta);
	delta.Normalize();
	// The product of two unit vectors is the cosine of the angle between them. With an fov of 90,
	// a target 40 degrees aside gives 0.766 and is seen, one at 50 degrees gives 0.643 and is not.
	return viewAxis[0] * delta >= fovCosine;
}

// The cheap tests come first and the trace last. Another actor is looked for at its eyes, any
// other entity at its origin.
bool kaActor::CanSee(kaEntity *ent, bool useFov) const {
	if (!ent || ent->IsHidden()) {
		return false;
	}
	const kaVec3 eye = GetEyePosition();
	const kaVec3 toPos = ent->IsType(kaActor::Type) ? static_cast<kaActor *>(ent)->GetEyePosition()
													: ent->GetPhysics()->GetOrigin();
	if (useFov && !CheckFOV(toPos)) {
		return false;
	}
	trace_t tr;
	gameLocal.clip.Translation(tr, eye, toPos, nullptr, mat3_identity, CONTENTS_OPAQUE, this);
	// An opaque target stops the trace on its own surface, so hitting the entity itself counts as
	// seeing it.
	return tr.fraction >= 1.0f || gameLocal.GetTraceEntity(tr) == ent;
}

bool kaActor::PointVisible(const kaVec3 &point) const {
	trace_t results;
	const kaVec3 start = GetEyePosition();
	// Raised by one unit so that a point lying on the floor isn't hidden by the floor itself.
	const kaVec3 end = point + kaVec3(0.0f, 0.0f, 1.0f);
	gameLocal.clip.Translation(results, start, end, nullptr, mat3_identity, CONTENTS_OPAQUE, this);
	return results.fraction >= 1.0f;
}

void kaActor::GetAIAimTargets(const kaVec3 &lastSightPos, kaVec3 &headPos, kaVec3 &chestPos) {
	headPos = lastSightPos + EyeOffset();
	// The point halfway between the head and the bounds' centre placed at lastSightPos. With
	// lastSightPos at height 100, eyes 68 up and a centre at 37, the sum is 168 + 100 + 37 = 305,
	// and half of it is 152.5.
	chestPos = (headPos + lastSightPos + GetPhysics()->GetBounds().GetCenter()) * 0.5f;
}

void kaActor::TurnWithMaster(float deltaYaw) {
	kaAngles angles = GetDeltaViewAngles();
	angles.yaw += deltaYaw;
	SetDeltaViewAngles(angles);
}

// ---------------------------------------------------------------- blinking

int kaActor::NextBlinkTime() {
	// A random time between blinkMin and blinkMax from now: with 500 and 8000, a draw of 0.5 gives
	// 500 + 3750 = 4250 ms.
	return gameLocal.time + blinkMin + int(gameLocal.random.RandomFloat() * float(blinkMax - blinkMin));
}

void kaActor::CheckBlink() {
	if (!blinkAnim || health <= 0 || !eyeFocusEnabled || gameLocal.time < nextBlinkTime) {
		return;
	}
	HeadAnimator()->PlayAnim(ANIMCHANNEL_EYELIDS, blinkAnim, gameLocal.time, 1);
	nextBlinkTime = NextBlinkTime();
}

// ---------------------------------------------------------------- script states

void kaActor::UnknownFunction(const char *funcname) const {
	const char *type = scriptObject.GetTypeName();
	// raised on the thread that asked, so that the error names its script line
	if (kaThread *thread = kaThread::CurrentThread() ? kaThread::CurrentThread() : scriptThread) {
		thread->Error("Unknown function '%s' in '%s'", funcname, type);
	}
	gameLocal.Error("Unknown function '%s' in '%s'", funcname, type);
}

const function_t *kaActor::GetScriptFunction(const char *funcname) {
	const function_t *func = scriptObject.GetFunction(funcname);
	if (!func) {
		UnknownFunction(funcname);
	}
	return func;
}

void kaActor::SetState(const function_t *newState) {
	if (!newState) {
		gameLocal.Error("kaActor::SetState: Null state");
	}
	if (ai_debugScript.GetInteger() == entityNumber) {
		gameLocal.Printf("%d: %s: State: %s\n", gameLocal.time, name.c_str(), newState->Name());
	}
	// Both are set, so that UpdateScript sees no pending change and doesn't start the state a
	// second time.
	currentState = newState;
	nextState = newState;
	scriptThread->CallFunction(this, currentState, true);
}

void kaActor::SetState(const char *statename) {
	SetState(GetScriptFunction(statename));
}

void kaActor::UpdateScript() {
	if (!scriptThread) {
		return;
	}
	scriptThread->SetTraceCalls(ai_debugScript.GetInteger() == entityNumber);
	// a state function may hand over to another state a few times in one tic
	for (int i = 0; i < MAX_STATE_CHANGES; i++) {
		// Comes before the waiting test, so a state requested while the old one waits is still
		// started.
		if (nextState != currentState) {
			SetState(nextState);
		}
		if (scriptThread->IsWaiting()) {
			return;
		}
		scriptThread->Execute();
		// No hand-over was asked for, so this tic's work is done. A restart passes this test
		// because currentState was cleared.
		if (nextState == currentState) {
			return;
		}
	}
	// Reached when states keep handing over to each other. The pending state isn't lost: nextState
	// still differs, and the next call takes it up.
	scriptThread->Warning("kaActor::UpdateScript: exited loop to prevent lockup");
}

const char *kaActor::WaitState() const {
	return waitState.IsEmpty() ? nullptr : waitState.c_str();
}

void kaActor::SetWaitState(const char *_waitstate) {
	waitState = _waitstate;
}

// ---------------------------------------------------------------- enemies

bool kaActor::HasEnemies() const {
	for (kaActor *ent = enemyList.Next(); ent; ent = ent->enemyNode.Next()) {
		if (!ent->IsHidden()) {
			return true;
		}
	}
	return false;
}

kaActor *kaActor::ClosestEnemyToPoint(const kaVec3 &pos) {
	kaActor *bestEnt = nullptr;
	float bestDistSquared = 0.0f;
	for (kaActor *ent = enemyList.Next(); ent; ent = ent->enemyNode.Next()) {
		if (ent->IsHidden()) {
			continue;
		}
		const float distSquared = (ent->GetPhysics()->GetOrigin() - pos).LengthSqr();
		// Squared distances order the same way as real ones and save the root. At equal distance
		// the earlier enemy in the list wins.
		if (!bestEnt || distSquared < bestDistSquared) {
			bestEnt = ent;
			bestDistSquared = distSquared;
		}
	}
	return bestEnt;
}

kaActor *kaActor::EnemyWithMostHealth() {
	kaActor *bestEnt = nullptr;
	// Lies below the -999 at which Damage stops health, so even a dead enemy can be picked if no
	// healthier one is visible.
	int most = -9999;
	for (kaActor *ent = enemyList.Next(); ent; ent = ent->enemyNode.Next()) {
		if (!ent->IsHidden() && ent->health > most) {
			bestEnt = ent;
			most = ent->health;
		}
	}
	return bestEnt;
}
