// The monster's enemy: choosing and dropping it, how the monster reacts to
// others, where the enemy was last seen and where it can be reached, sight
// lines, waking up and talking.
#include "framework/ContentsFlags.h"
#include "kalib/Color.h"
#include "vesk/Game_local.h"
#include "vesk/ai/AI.h"
#include "vesk/ai/AICVars.h"
#include "vesk/player/Player.h"

namespace {

// How far below an actor its floor is looked for.
const float FLOOR_SEARCH_DEPTH = 64.0f;
// An alert is heard within this distance (squared: 2048 units).
const float ALERT_DISTANCE_SQR = 2048.0f * 2048.0f;
// The route steps tried for a visible point.
const int VISIBLE_POINT_STEPS = 10;

}  // namespace

// The answer is a set of ATTACK_ bits that callers test one at a time, as Activate does with
// ATTACK_ON_ACTIVATE. Within a team only rank matters: a rank 3 monster answers ATTACK_ON_DAMAGE
// for a teammate of rank 1, and ATTACK_IGNORE for one of rank 3 or 5.
int kaAI::ReactionTo(const kaEntity *ent) const {
	// The type test must come before the cast to kaActor below, since team and rank exist only on
	// actors.
	if (ent->fl.hidden || !ent->IsType(kaActor::Type)) {
		return ATTACK_IGNORE;
	}
	if (ent->IsType(kaPlayer::Type) && static_cast<const kaPlayer *>(ent)->noclip) {
		return ATTACK_IGNORE;
	}
	const kaActor *actor = static_cast<const kaActor *>(ent);
	if (actor->team != team) {
		// A notarget actor loses only the on-sight bit, so hurting the monster or activating it
		// can still make it an enemy.
		if (actor->fl.notarget) {
			return ATTACK_ON_DAMAGE | ATTACK_ON_ACTIVATE;
		}
		return ATTACK_ON_SIGHT | ATTACK_ON_DAMAGE | ATTACK_ON_ACTIVATE;
	}
	// a rank-0 monster never fights its own team back
	if (rank && actor->rank < rank) {
		return ATTACK_ON_DAMAGE;
	}
	return ATTACK_IGNORE;
}

// Takes a new enemy and seeds all the remembered positions, so that movement has a goal before the
// first UpdateEnemyPosition. A dead monster or a null argument ends in ClearEnemy instead.
void kaAI::SetEnemy(kaActor *newEnemy) {
	if (AI_DEAD) {
		ClearEnemy();
		return;
	}
	// Cleared before the null test on purpose of order only: ClearEnemy sets the flag again, so a
	// null enemy still leaves it true.
	AI_ENEMY_DEAD = false;
	if (!newEnemy) {
		ClearEnemy();
		return;
	}
	// Setting the same enemy again keeps what was learned about its position.
	if (enemy.GetEntity() == newEnemy) {
		return;
	}
	enemy = newEnemy;
	// The monster hangs itself into the enemy's own list; ClearEnemy takes it out again, so the
	// node and the enemy pointer must change together.
	enemyNode.AddToEnd(newEnemy->enemyList);
	if (newEnemy->health <= 0) {
		EnemyDead();
		return;
	}

	int enemyAreaNum = 0;
	// This has to precede SetEnemyPosition, which copies lastReachableEnemyPos and falls back on
	// it when the seen position lies in no reachable area.
	newEnemy->GetAASLocation(aas, lastReachableEnemyPos, enemyAreaNum);
	SetEnemyPosition();
	SetChatSound();

	// From here the enemy's origin stands as the reachable position, with no route tested. If it
	// has a reachable area, the point is pushed into that area; without one, or without navigation
	// data, the raw origin stays.
	lastReachableEnemyPos = lastSeenEnemyPos;
	lastSeenReachableEnemyPos = lastReachableEnemyPos;
	if (aas) {
		const int areaNum = PointReachableAreaNum(lastReachableEnemyPos, 1.0f);
		if (areaNum) {
			aas->PushPointIntoAreaNum(areaNum, lastReachableEnemyPos);
			lastSeenReachableEnemyPos = lastReachableEnemyPos;
		}
	}
}

// Only a move toward the enemy is stopped; any other move goes on. AI_ENEMY_DEAD ends true here,
// so scripts read "no enemy" and "enemy dead" alike.
void kaAI::ClearEnemy() {
	if (move.moveCommand == MOVE_TO_ENEMY) {
		StopMove(MOVE_STATUS_DEST_NOT_FOUND);
	}
	enemyNode.Remove();
	enemy = nullptr;
	AI_ENEMY_IN_FOV = false;
	AI_ENEMY_VISIBLE = false;
	AI_ENEMY_DEAD = true;
	SetChatSound();
}

// Keeps two memories apart. The last reachable position follows the enemy even unseen, while the
// last seen one changes only through SetEnemyPosition, when the enemy is visible or heard.
void kaAI::UpdateEnemyPosition() {
	kaActor *foe = enemy.GetEntity();
	if (!foe) {
		return;
	}
	const kaVec3 &org = physicsObj.GetOrigin();

	kaVec3 enemyPos;
	bool onGround = true;
	if (move.moveType == MOVETYPE_FLY) {
		enemyPos = foe->GetPhysics()->GetOrigin();
	} else {
		// An enemy in the air or on a ladder gives no ground point, so the earlier reachable
		// position is kept.
		onGround = foe->GetFloorPos(FLOOR_SEARCH_DEPTH, enemyPos) && !foe->OnLadder();
	}
	if (onGround) {
		if (!aas) {
			lastReachableEnemyPos = enemyPos;
		} else {
			const int enemyAreaNum = PointReachableAreaNum(enemyPos, 1.0f);
			aasPath_s path;
			if (enemyAreaNum && PathToGoal(path, PointReachableAreaNum(org, 2.0f), org, enemyAreaNum, enemyPos)) {
				lastReachableEnemyPos = enemyPos;
			}
		}
	}

	// Both flags are worked out afresh on each call, and the field of view is tested only after
	// CanSee succeeds. In view therefore implies visible, but a visible enemy may be outside the
	// view.
	AI_ENEMY_IN_FOV = false;
	AI_ENEMY_VISIBLE = false;
	if (CanSee(foe, false)) {
		AI_ENEMY_VISIBLE = true;
		if (CheckFOV(foe->GetPhysics()->GetOrigin())) {
			AI_ENEMY_IN_FOV = true;
		}
		SetEnemyPosition();
	} else if (gameLocal.GetAlertEntity() == foe &&
			   (foe->GetPhysics()->GetOrigin() - org).LengthSqr() < ALERT_DISTANCE_SQR) {
		// heard near by: the monster learns where the enemy is
		SetEnemyPosition();
	}

	if (ai_debugMove.GetBool() && gameRenderWorld) {
		const kaBounds &bounds = foe->GetPhysics()->GetBounds();
		gameRenderWorld->DebugBounds(colorLtGrey, bounds, lastReachableEnemyPos, gameLocal.msec);
		gameRenderWorld->DebugBounds(colorWhite, bounds, lastSeenReachableEnemyPos, gameLocal.msec);
	}
}

// Records where the enemy is now and, if the monster is moving to it, redirects that move. The
// reachable goal starts as the last reachable position and is replaced by the seen one only when a
// route is found.
void kaAI::SetEnemyPosition() {
	kaActor *foe = enemy.GetEntity();
	if (!foe) {
		return;
	}
	const bool toEnemy = move.moveCommand == MOVE_TO_ENEMY;
	lastSeenReachableEnemyPos = lastReachableEnemyPos;
	lastSeenEnemyEyeOffset = foe->EyeOffset();
	lastSeenEnemyPos = foe->GetPhysics()->GetOrigin();

	kaVec3 pos;
	if (move.moveType == MOVETYPE_FLY) {
		pos = lastSeenEnemyPos;
	} else if (!foe->GetFloorPos(FLOOR_SEARCH_DEPTH, pos) || foe->OnLadder()) {
		// The seen position and eye offset are already stored at this point; only the move's
		// destination is left as it was.
		if (toEnemy) {
			AI_DEST_UNREACHABLE = true;
		}
		return;
	}

	int enemyAreaNum = 0;
	int reachableAreaNum = 0;
	if (!aas) {
		lastSeenReachableEnemyPos = lastSeenEnemyPos;
		if (toEnemy) {
			AI_DEST_UNREACHABLE = false;
		}
	} else {
		// Starting from the move's present area means that a failed route leaves that area
		// unchanged further down.
		reachableAreaNum = move.destinationArea;
		enemyAreaNum = PointReachableAreaNum(lastSeenEnemyPos, 1.0f);
		// Second try: when the seen origin is in no reachable area, the last reachable position
		// supplies both the area and the goal point.
		if (!enemyAreaNum) {
			enemyAreaNum = PointReachableAreaNum(lastReachableEnemyPos, 1.0f);
			pos = lastReachableEnemyPos;
		}
		if (!enemyAreaNum) {
			if (toEnemy) {
				AI_DEST_UNREACHABLE = true;
			}
		} else {
			const kaVec3 &org = physicsObj.GetOrigin();
			aasPath_s path;
			if (PathToGoal(path, PointReachableAreaNum(org, 2.0f), org, enemyAreaNum, pos)) {
				lastSeenReachableEnemyPos = pos;
				reachableAreaNum = enemyAreaNum;
				if (toEnemy) {
					AI_DEST_UNREACHABLE = false;
				}
			} else if (toEnemy) {
				AI_DEST_UNREACHABLE = true;
			}
		}
	}

	if (!toEnemy) {
		return;
	}
	if (!aas) {
		move.destination = lastSeenReachableEnemyPos;
	} else if (enemyAreaNum) {
		move.destinationArea = reachableAreaNum;
		move.destination = lastSeenReachableEnemyPos;
	}
	if (move.moveType == MOVETYPE_FLY) {
		// a flyer aims for the height of the enemy's eyes
		predictedPath_s path;
		const kaVec3 lift(0.0f, 0.0f, foe->EyeOffset().z + float(flyOffset));
		PredictPath(this, aas, move.destination, lift, 1000, 1000, PREDICT_STOP_BLOCKED, path);
		move.destination = path.finalPos;
		// The lifted point can lie in another area than the ground point, so the area is looked up
		// again after the prediction.
		move.destinationArea = PointReachableAreaNum(move.destination, 1.0f);
	}
}

bool kaAI::EnemyPositionValid() const {
	if (!enemy.GetEntity()) {
		return false;
	}
	if (AI_ENEMY_VISIBLE) {
		return true;
	}
	trace_t tr;
	// Traces from the monster's eyes to where the enemy's eyes were last seen. A trace stopped at
	// 0.6 of the way gives true; one that gets through, with 1.0, gives false, because the enemy
	// would have been visible there.
	gameLocal.clip.Translation(tr, GetEyePosition(), lastSeenEnemyPos + lastSeenEnemyEyeOffset, nullptr,
		mat3_identity, CONTENTS_OPAQUE, this);
	// out of sight from here, the enemy may still be there; in sight, it is not
	return tr.fraction < 1.0f;
}

// Asks whether the actor, standing at actorOrigin, would see the monster at pos. The cheap area
// test comes first and uses the monster's present areas, not those of pos.
bool kaAI::EntityCanSeePos(kaActor *actor, const kaVec3 &actorOrigin, const kaVec3 &pos) {
	const pvsHandle_t handle = gameLocal.pvs.SetupCurrentPVS(actor->GetPVSAreas(), actor->GetNumPVSAreas());
	const bool inPVS = gameLocal.pvs.InCurrentPVS(handle, GetPVSAreas(), GetNumPVSAreas());
	// The handle is released before the early return, so that both outcomes give it back.
	gameLocal.pvs.FreeCurrentPVS(handle);
	if (!inPVS) {
		return false;
	}

	const kaVec3 eye = actorOrigin + actor->EyeOffset();
	kaVec3 point = pos + kaVec3(0.0f, 0.0f, 1.0f);
	// The lambda captures point by reference, which is why raising point.z below changes the
	// second trace.
	const auto sees = [&] {
		trace_t tr;
		gameLocal.clip.Translation(tr, eye, point, nullptr, mat3_identity, CONTENTS_SOLID, actor);
		return tr.fraction >= 1.0f || gameLocal.GetTraceEntity(tr) == this;
	};
	// The monster's own clip model is taken out for both traces and put back after them; a return
	// between the two calls would leave it disabled.
	physicsObj.DisableClip();
	bool visible = sees();
	if (!visible) {
		// the top of the monster's box may show where its feet do not
		const kaBounds &bounds = physicsObj.GetBounds();
		// With a box 74 units high, the first trace ends 1 unit above pos and the second 75 units
		// above it.
		point.z += bounds[1].z - bounds[0].z;
		visible = sees();
	}
	physicsObj.EnableClip();
	return visible;
}

// Follows the route from origin toward target and returns the end of the first step the monster
// can see. Failure also returns origin, so a caller cannot tell it from an origin that was already
// visible.
kaVec3 kaAI::FirstVisiblePointOnPath(const kaVec3 origin, const kaVec3 &target, int travelFlags) const {
	if (!aas) {
		return origin;
	}
	const int areaNum = PointReachableAreaNum(origin, 2.0f);
	const int targetAreaNum = PointReachableAreaNum(target, 2.0f);
	if (!areaNum || !targetAreaNum) {
		return origin;
	}
	if (areaNum == targetAreaNum || PointVisible(origin)) {
		return origin;
	}
	int curAreaNum = areaNum;
	kaVec3 curOrigin = origin;
	for (int i = 0; i < VISIBLE_POINT_STEPS; i++) {
		int travelTime = 0;
		const kaReachability *reach = nullptr;
		if (!aas->RouteToGoalArea(curAreaNum, curOrigin, targetAreaNum, travelFlags, travelTime, &reach)) {
			break;
		}
		// A route without a further reachability has no more steps to walk, so the target itself
		// is returned, with no visibility test.
		if (!reach) {
			return target;
		}
		curAreaNum = reach->toAreaNum;
		curOrigin = reach->end;
		if (PointVisible(curOrigin)) {
			return curOrigin;
		}
	}
	return origin;
}

// Wakes the monster. Waiting cinematics take precedence: one is played and neither AI_ACTIVATED
// nor the enemy is touched.
void kaAI::Activate(kaEntity *activator) {
	if (AI_DEAD) {
		return;
	}
	dormantStart = 0;
	if (numCinematics) {
		PlayCinematic();
		return;
	}
	AI_ACTIVATED = true;
	// Anything but a player as activator, null included, is replaced by the local player, so a
	// trigger set off by something else can still turn the monster on the player.
	kaEntity *player = activator && activator->IsType(kaPlayer::Type) ? activator : gameLocal.GetLocalPlayer();
	if (player && (ReactionTo(player) & ATTACK_ON_ACTIVATE)) {
		SetEnemy(static_cast<kaActor *>(player));
	}
	if (!cinematic) {
		return;
	}
	// in a cinematic nothing may show a frame late
	UpdateAIScript();
	// The order matters: the script may choose a new animation, which must be evaluated before the
	// visuals are updated and presented. The head goes through the same steps after the body.
	animator.ForceUpdate();
	UpdateAnimation();
	UpdateVisuals();
	Present();
	if (kaAFAttachment *headEnt = head.GetEntity()) {
		RunPhysics();
		headEnt->GetAnimator()->ForceUpdate();
		headEnt->UpdateAnimation();
		headEnt->UpdateVisuals();
		headEnt->Present();
	}
}

void kaAI::TouchedByFlashlight(kaActor *flashlightOwner) {
	if (wakeOnFlashlight) {
		Activate(flashlightOwner);
	}
}

// A null actor ends the talk by clearing AI_TALK, but like any other call it counts only while the
// state is TALK_OK.
void kaAI::TalkTo(kaActor *actor) {
	if (talkState != TALK_OK) {
		return;
	}
	if (actor && team == 1 && actor->team != team) {
		Activate(actor);
	}
	talkTarget = actor;
	AI_TALK = actor != nullptr;
}

// Death is tested before hiding, so a hidden corpse answers TALK_DEAD, while a monster set to
// TALK_NEVER keeps that answer even when dead.
talkState_t kaAI::GetTalkState() const {
	if (talkState != TALK_NEVER && AI_DEAD) {
		return TALK_DEAD;
	}
	if (IsHidden()) {
		return TALK_NEVER;
	}
	return talkState;
}
