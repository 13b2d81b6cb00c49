// The monster's script events that start and stop moves, turn it, choose
// how it moves, save and resume a move, switch clipping, gravity and pushing,
// and answer navigation questions: travel distances, reachability, combat
// cones, random targets, predicted moves and jump velocities.
#include <cmath>
#include <cstring>

#include "framework/ContentsFlags.h"
#include "kalib/Color.h"
#include "kalib/math/Math.h"
#include "vesk/Game_local.h"
#include "vesk/ai/AI.h"
#include "vesk/ai/AICVars.h"
#include "vesk/ai/CombatNode.h"
#include "vesk/physics/Physics.h"
#include "vesk/script/Thread.h"
#include "vesk/world/Misc.h"

namespace {

// What a monster collides with while clipping is on. The jump prediction uses the same mask, so
// that a jump is tested against the things that would stop the monster.
const int MONSTER_CLIPMASK = CONTENTS_SOLID | CONTENTS_MONSTERCLIP | CONTENTS_BODY;
// How far below an entity ReachGoal looks for a floor.
const float FLOOR_SEARCH = 64.0f;
const int MAX_TARGETS = 4096;
// a jump aims this far short of its landing point
const float JUMP_SHORTFALL = 16.0f;

void ReturnBool(bool value) {
	kaThread::ReturnInt(value ? 1 : 0);
}

// A flyer is stopped only by being blocked; anything on foot also stops at ledges and obstacles.
int WalkStopEvents(moveType_t moveType) {
	return moveType == MOVETYPE_FLY ? PREDICT_STOP_BLOCKED
									: PREDICT_STOP_BLOCKED | PREDICT_STOP_LEDGE | PREDICT_STOP_OBSTACLE;
}

// The type test guards the cast, and an entity that is not an actor counts as off the ladder.
bool OnLadder(const kaEntity *ent) {
	return ent->IsType(kaActor::Type) && static_cast<const kaActor *>(ent)->OnLadder();
}

}  // namespace

// ---- move commands

void kaAI::Event_StopMove() {
	// A stop the script asked for reports a finished move, in contrast to the failure status that
	// several move commands below set first.
	StopMove(MOVE_STATUS_DONE);
}

void kaAI::Event_MoveToCover() {
	kaActor *foe = enemy.GetEntity();
	// The old move ends with a failure status, which remains if there is no enemy to hide from.
	// The same order is used by the other commands whose goal may be missing.
	StopMove(MOVE_STATUS_DEST_NOT_FOUND);
	if (foe) {
		MoveToCover(foe, lastSeenEnemyPos);
	}
}

void kaAI::Event_MoveToEnemy() {
	StopMove(MOVE_STATUS_DEST_NOT_FOUND);
	if (enemy.GetEntity()) {
		MoveToEnemy();
	}
}

void kaAI::Event_MoveToEnemyHeight() {
	StopMove(MOVE_STATUS_DEST_NOT_FOUND);
	MoveToEnemyHeight();
}

void kaAI::Event_MoveOutOfRange(kaEntity *entity, float range) {
	StopMove(MOVE_STATUS_DEST_NOT_FOUND);
	MoveOutOfRange(entity, range);
}

void kaAI::Event_MoveToAttackPosition(kaEntity *entity, const char *attack_anim) {
	StopMove(MOVE_STATUS_DEST_NOT_FOUND);
	// Anim number 0 means not found. The old move has already been stopped by then.
	const int anim = GetAnim(ANIMCHANNEL_LEGS, attack_anim);
	if (!anim) {
		gameLocal.Error("Unknown anim '%s'", attack_anim);
	}
	MoveToAttackPosition(entity, anim);
}

void kaAI::Event_MoveToEntity(kaEntity *ent) {
	StopMove(MOVE_STATUS_DEST_NOT_FOUND);
	if (ent) {
		MoveToEntity(ent);
	}
}

void kaAI::Event_MoveToPosition(const kaVec3 &pos) {
	// A plain position cannot be missing, so the old move ends as done here instead of as failed.
	StopMove(MOVE_STATUS_DONE);
	MoveToPosition(pos);
}

void kaAI::Event_MoveToPositionDirect(const kaVec3 &pos) {
	StopMove(MOVE_STATUS_DONE);
	DirectMoveToPosition(pos);
}

void kaAI::Event_Wander() {
	// Unlike the commands above, this one and Event_SlideTo do not call StopMove first.
	WanderAround();
}

void kaAI::Event_SlideTo(const kaVec3 &pos, float time) {
	SlideToPosition(pos, time);
}

void kaAI::Event_MoveStatus() {
	kaThread::ReturnInt(move.moveStatus);
}

void kaAI::Event_WaitMove() {
	// The wait is opened on each call and closed in the same call once the move is done, so a
	// script waiting on a finished move is not held up.
	kaThread::BeginMultiFrameEvent(this, &AI_WaitMove);
	if (MoveDone()) {
		kaThread::EndMultiFrameEvent(this, &AI_WaitMove);
	}
}

// ---- turning and angles

void kaAI::Event_TurnTo(float angle) {
	TurnToward(angle);
}

void kaAI::Event_TurnToPos(const kaVec3 &pos) {
	TurnToward(pos);
}

void kaAI::Event_TurnToEntity(kaEntity *ent) {
	if (ent) {
		TurnToward(ent->GetPhysics()->GetOrigin());
	}
}

void kaAI::Event_FaceEnemy() {
	FaceEnemy();
}

void kaAI::Event_FaceEntity(kaEntity *ent) {
	FaceEntity(ent);
}

void kaAI::Event_FacingIdeal() {
	ReturnBool(FacingIdeal());
}

void kaAI::Event_GetCurrentYaw() {
	kaThread::ReturnFloat(currentYaw);
}

void kaAI::Event_GetTurnDelta() {
	// The signed short way round: from 170 to an ideal of -170 the raw difference is -340, which
	// becomes 20. A monster with a turn rate of 0 cannot turn and reports no remaining angle.
	kaThread::ReturnFloat(turnRate != 0.0f ? kaMath::AngleNormalize180(idealYaw - currentYaw) : 0.0f);
}

void kaAI::Event_GetTurnRate() {
	kaThread::ReturnFloat(turnRate);
}

void kaAI::Event_SetTurnRate(float rate) {
	turnRate = rate;
}

void kaAI::Event_AnimTurn(float angles) {
	animTurnAngles = angles;
	turnVelocity = 0.0f;
	if (angles != 0.0f) {
		animTurnYaw = currentYaw;
		// The amount is the angle still to turn, capped at what the anim covers. With a 90 degree
		// anim, 50 degrees to go gives 50 and 160 to go gives 90.
		animTurnAmount = std::fabs(kaMath::AngleNormalize180(currentYaw - idealYaw));
		if (animTurnAmount > angles) {
			animTurnAmount = angles;
		}
		return;
	}
	// no turning anim: each channel shows only its first anim
	animTurnAmount = 0.0f;
	for (int channel : {ANIMCHANNEL_LEGS, ANIMCHANNEL_TORSO}) {
		kaAnimBlend *blend = animator.CurrentAnim(channel);
		blend->SetSyncedAnimWeight(0, 1.0f);
		blend->SetSyncedAnimWeight(1, 0.0f);
	}
}

void kaAI::Event_GetAngles() {
	kaThread::ReturnVector(kaVec3(0.0f, currentYaw, 0.0f));
}

void kaAI::Event_SetAngles(const kaVec3 &ang) {
	// Only the yaw is taken; pitch and roll from the script are dropped. viewAxis is rebuilt at
	// once to stay in step with currentYaw, while idealYaw keeps its value.
	currentYaw = ang[1];
	viewAxis = kaAngles(0.0f, currentYaw, 0.0f).ToMat3();
}

// ---- move type and flags

void kaAI::Event_GetMoveType() {
	kaThread::ReturnInt(move.moveType);
}

void kaAI::Event_SetMoveType(int moveType) {
	if (moveType < 0 || moveType >= NUM_MOVETYPES) {
		gameLocal.Error("Invalid movetype %d", moveType);
	}
	move.moveType = moveType_t(moveType);
	// The travel flags must change together with the move type, because they decide which links a
	// path may use. Only a flyer gets TRAVEL_FLY.
	travelFlags = moveType == MOVETYPE_FLY ? TRAVEL_WALK | TRAVEL_AIR | TRAVEL_FLY : TRAVEL_WALK | TRAVEL_AIR;
}

void kaAI::Event_SaveMove() {
	// There is a single slot, so a second save replaces the first.
	savedMove = move;
}

void kaAI::Event_RestoreMove() {
	kaEntity *goal = savedMove.goalEntity.GetEntity();
	// The saved command is issued again instead of copying the old state back, so the move is
	// planned afresh from where the monster now stands. The goal entity may have gone since the
	// save, in which case goal is null.
	switch (savedMove.moveCommand) {
	case MOVE_NONE:
		// With no command to repeat, the saved status is passed on, so the script still reads the
		// outcome it had when saving.
		StopMove(savedMove.moveStatus);
		break;
	case MOVE_FACE_ENEMY:
		FaceEnemy();
		break;
	case MOVE_FACE_ENTITY:
		FaceEntity(goal);
		break;
	case MOVE_TO_ENEMY:
		MoveToEnemy();
		break;
	case MOVE_TO_ENEMYHEIGHT:
		MoveToEnemyHeight();
		break;
	case MOVE_TO_ENTITY:
		MoveToEntity(goal);
		break;
	case MOVE_OUT_OF_RANGE:
		MoveOutOfRange(goal, savedMove.moveRange);
		break;
	case MOVE_TO_ATTACK_POSITION:
		MoveToAttackPosition(goal, savedMove.attackAnim);
		break;
	case MOVE_TO_COVER:
		// Cover is sought from the enemy's last seen position as known now, not as it was at the
		// time of the save.
		MoveToCover(goal, lastSeenEnemyPos);
		break;
	case MOVE_TO_POSITION:
		MoveToPosition(savedMove.destination);
		break;
	case MOVE_TO_POSITION_DIRECT:
		DirectMoveToPosition(savedMove.destination);
		break;
	case MOVE_SLIDE_TO_POSITION:
		// The duration is stored in milliseconds and SlideToPosition takes seconds, so 1500
		// becomes 1.5. The slide gets its full duration again, however much had passed.
		SlideToPosition(savedMove.destination, float(savedMove.moveDuration) * 0.001f);
		break;
	case MOVE_WANDER:
		WanderAround();
		break;
	default:
		break;
	}
	kaVec3 goalPos;
	// Obstacle avoidance runs right away if the resumed move has a position to head for.
	if (GetMovePos(goalPos)) {
		kaVec3 newPos;
		CheckObstacleAvoidance(goalPos, newPos);
	}
}

void kaAI::Event_AllowMovement(float flag) {
	allowMove = flag != 0.0f;
}

void kaAI::Event_AllowHiddenMovement(int enable) {
	allowHiddenMovement = enable != 0;
}

void kaAI::Event_AvoidObstacles(int ignore) {
	// only exactly 1 turns avoidance on
	ignoreObstacles = ignore != 1;
}

void kaAI::Event_JumpFrame() {
	AI_JUMP = true;
}

// the clip pair switches gravity with the clipping
void kaAI::Event_EnableClip() {
	// Puts back the standard monster mask, not whatever mask was set before clipping was turned
	// off.
	physicsObj.SetClipMask(MONSTER_CLIPMASK);
	disableGravity = false;
}

void kaAI::Event_DisableClip() {
	// A mask of 0 collides with nothing, the floor included, so gravity has to go off too or the
	// monster would fall through the world.
	physicsObj.SetClipMask(0);
	disableGravity = true;
}

void kaAI::Event_EnableGravity() {
	// The same flag is written by the clip pair above, so the last of these calls decides:
	// Event_EnableClip turns gravity back on even after Event_DisableGravity.
	disableGravity = false;
}

void kaAI::Event_DisableGravity() {
	disableGravity = true;
}

void kaAI::Event_EnableAFPush() {
	afPushMoveables = true;
}

void kaAI::Event_DisableAFPush() {
	afPushMoveables = false;
}

void kaAI::Event_SetFlySpeed(float speed) {
	// a move running at the fly speed keeps running at it
	if (move.speed == flySpeed) {
		// The comparison needs the old flySpeed, so this comes before the field is changed. With a
		// fly speed of 100 set to 150, a move running at 100 goes to 150 and one running at 60
		// stays at 60.
		move.speed = speed;
	}
	flySpeed = speed;
}

void kaAI::Event_SetFlyOffset(int offset) {
	flyOffset = offset;
}

void kaAI::Event_ClearFlyOffset() {
	// Clearing goes back to the offset the monster was spawned with, which is 0 only if its
	// definition gives none.
	flyOffset = spawnArgs.GetInt("fly_offset", "0");
}

void kaAI::Event_KickObstacles(kaEntity *kickEnt, float force) {
	// An entity named by the script takes precedence over the obstacle of the current move. With
	// neither, the kick goes straight ahead and aims at nothing in particular.
	kaEntity *obstacle = kickEnt ? kickEnt : move.obstacleEntity.GetEntity();
	if (!obstacle) {
		KickObstacles(viewAxis[0], force, nullptr);
		return;
	}
	kaVec3 dir = obstacle->GetPhysics()->GetOrigin() - physicsObj.GetOrigin();
	dir.Normalize();
	KickObstacles(dir, force, obstacle);
}

void kaAI::Event_GetObstacle() {
	kaThread::ReturnEntity(move.obstacleEntity.GetEntity());
}

// ---- navigation questions

void kaAI::Event_RandomPath() {
	kaThread::ReturnEntity(kaPathCorner::RandomPath(this, nullptr));
}

void kaAI::Event_TravelDistanceToPoint(const kaVec3 &pos) {
	kaThread::ReturnFloat(TravelDistance(physicsObj.GetOrigin(), pos));
}

void kaAI::Event_TravelDistanceToEntity(kaEntity *ent) {
	// a reference that no longer resolves has no distance
	kaThread::ReturnFloat(ent ? TravelDistance(physicsObj.GetOrigin(), ent->GetPhysics()->GetOrigin()) : -1.0f);
}

void kaAI::Event_TravelDistanceBetweenPoints(const kaVec3 &source, const kaVec3 &dest) {
	kaThread::ReturnFloat(TravelDistance(source, dest));
}

void kaAI::Event_TravelDistanceBetweenEntities(kaEntity *source, kaEntity *dest) {
	// -1 cannot be mistaken for a distance, so a script can tell a missing entity from two
	// entities in the same place.
	kaThread::ReturnFloat(source && dest ? TravelDistance(source->GetPhysics()->GetOrigin(),
											   dest->GetPhysics()->GetOrigin())
										 : -1.0f);
}

void kaAI::Event_CanReachPosition(const kaVec3 &pos) {
	// A position outside every reachable area is answered with 0 before any path search.
	const int toAreaNum = PointReachableAreaNum(pos);
	if (!toAreaNum) {
		kaThread::ReturnInt(0);
		return;
	}
	const kaVec3 &org = physicsObj.GetOrigin();
	aasPath_s path;
	ReturnBool(PathToGoal(path, PointReachableAreaNum(org), org, toAreaNum, pos));
}

// Where a monster would go to reach the entity: its origin for a flyer,
// else the floor below it; false when it has no floor or hangs on a ladder.
static bool ReachGoal(const kaAI *monster, kaEntity *ent, kaVec3 &goal) {
	if (monster->Move().moveType == MOVETYPE_FLY) {
		goal = ent->GetPhysics()->GetOrigin();
		return true;
	}
	// goal may have been written even when this returns false, so callers use it only after true.
	if (!ent->GetFloorPos(FLOOR_SEARCH, goal) || OnLadder(ent)) {
		return false;
	}
	return true;
}

void kaAI::Event_CanReachEntity(kaEntity *ent) {
	kaVec3 goal;
	if (!ent || !ReachGoal(this, ent, goal)) {
		kaThread::ReturnInt(0);
		return;
	}
	// Passes the floor point on; that event also hands the result to the script, so nothing may be
	// returned here as well.
	Event_CanReachPosition(goal);
}

void kaAI::Event_CanReachEnemy() {
	kaActor *foe = enemy.GetEntity();
	if (!foe) {
		kaThread::ReturnInt(0);
		return;
	}
	kaVec3 pos;
	// Stays 0 for an enemy on a ladder when the monster walks, which the test below turns into
	// unreachable.
	int toAreaNum = 0;
	if (move.moveType == MOVETYPE_FLY) {
		pos = foe->GetPhysics()->GetOrigin();
		toAreaNum = PointReachableAreaNum(pos);
	} else if (!foe->OnLadder()) {
		// For a walker the enemy supplies both the position and its area, where
		// Event_CanReachEntity would search for the floor below the entity.
		foe->GetAASLocation(aas, pos, toAreaNum);
	}
	if (!toAreaNum) {
		kaThread::ReturnInt(0);
		return;
	}
	const kaVec3 &org = physicsObj.GetOrigin();
	aasPath_s path;
	ReturnBool(PathToGoal(path, PointReachableAreaNum(org), org, toAreaNum, pos));
}

void kaAI::Event_GetReachableEntityPosition(kaEntity *ent) {
	kaVec3 pos(0.0f, 0.0f, 0.0f);
	if (!ent || !ReachGoal(this, ent, pos)) {
		// The world origin stands for no position, so a script cannot tell it from an entity that
		// really is there.
		kaThread::ReturnVector(vec3_origin);
		return;
	}
	if (aas) {
		aas->PushPointIntoAreaNum(PointReachableAreaNum(pos), pos);
	}
	kaThread::ReturnVector(pos);
}

void kaAI::Event_PushPointIntoAAS(const kaVec3 &pos) {
	kaVec3 point = pos;
	// A point without a reachable area is returned unchanged.
	if (const int areaNum = PointReachableAreaNum(point)) {
		aas->PushPointIntoAreaNum(areaNum, point);
	}
	kaThread::ReturnVector(point);
}

void kaAI::Event_EnemyInCombatCone(kaEntity *ent, int use_current_enemy_location) {
	kaActor *foe = enemy.GetEntity();
	// A monster without targets gets 0 even when the entity passed in is a valid combat node.
	if (!foe || !targets.Num() || !ent || !ent->IsType(kaCombatNode::Type)) {
		kaThread::ReturnInt(0);
		return;
	}
	kaCombatNode *node = static_cast<kaCombatNode *>(ent);
	// Such a node holds the enemy to be in its cone wherever it stands, so the view is not tested.
	if (node->spawnArgs.GetBool("neverLeave")) {
		kaThread::ReturnInt(1);
		return;
	}
	// A nonzero flag tests where the enemy is now; 0 tests where the monster last saw it.
	const kaVec3 &pos = use_current_enemy_location ? foe->GetPhysics()->GetOrigin() : lastSeenEnemyPos;
	ReturnBool(node->EntityInView(foe, pos));
}

void kaAI::Event_GetRandomTarget(const char *type) {
	kaEntity *matches[MAX_TARGETS];
	int num = 0;
	for (int i = 0; i < targets.Num() && num < MAX_TARGETS; i++) {
		kaEntity *ent = targets[i].GetEntity();
		// The whole declaration name must match, including upper and lower case. An entity listed
		// twice among the targets is stored twice and so is twice as likely to be drawn.
		if (ent && !std::strcmp(ent->GetEntityDefName(), type)) {
			matches[num++] = ent;
		}
	}
	// no draw without a match, so the game's random sequence stays put
	kaThread::ReturnEntity(num ? matches[gameLocal.random.Next(num)] : nullptr);
}

// ---- predicted moves and jumps

void kaAI::Event_TestMoveToPosition(const kaVec3 &position) {
	const kaVec3 &org = physicsObj.GetOrigin();
	predictedPath_s path;
	// The offset serves as a velocity over 1000 ms, so an unhindered move ends exactly at the
	// position. A point 200 units away is approached at 200 units per second.
	PredictPath(this, aas, org, position - org, 1000, 1000, WalkStopEvents(move.moveType), path);
	if (ai_debugMove.GetBool() && gameRenderWorld) {
		gameRenderWorld->DebugLine(colorGreen, org, position, gameLocal.msec);
		gameRenderWorld->DebugBounds(colorYellow, physicsObj.GetBounds(), position, gameLocal.msec);
		if (path.finalEvent) {
			// The yellow box marks the place asked for, the red one where the move was stopped.
			gameRenderWorld->DebugBounds(colorRed, physicsObj.GetBounds(), path.finalPos, gameLocal.msec);
		}
	}
	// Any stop counts as failure, whatever caused it; Event_TestChargeAttack, by contrast, accepts
	// being blocked by the enemy.
	ReturnBool(path.finalEvent == 0);
}

// Whether the anim's whole movement, turned to the yaw, goes unstopped.
static void ReturnAnimMoveClear(kaAI *monster, const kaAAS *aas, const char *animname, float yaw) {
	const int anim = monster->GetAnim(ANIMCHANNEL_LEGS, animname);
	if (!anim) {
		gameLocal.DWarning("missing '%s' animation on '%s' (%s)", animname, monster->GetName(),
			monster->GetEntityDefName());
		kaThread::ReturnInt(0);
		return;
	}
	kaPhysics_Monster &physics = monster->MonsterPhysics();
	const kaVec3 &org = physics.GetOrigin();
	// The movement is turned by the yaw first and then into the world by the gravity axis. A delta
	// of (64, 0, 0) at yaw 90 becomes (0, 64, 0) before the gravity axis is applied.
	const kaVec3 delta =
		(monster->GetAnimator()->GetAnim(anim)->TotalMovementDelta() * kaAngles(0.0f, yaw, 0.0f).ToMat3()) *
		physics.GetGravityAxis();
	predictedPath_s path;
	kaAI::PredictPath(monster, aas, org, delta, 1000, 1000, WalkStopEvents(monster->Move().moveType), path);
	if (ai_debugMove.GetBool() && gameRenderWorld) {
		gameRenderWorld->DebugLine(colorGreen, org, org + delta, gameLocal.msec);
		// The box is drawn at the end of the full movement in either colour, not at the point
		// where a blocked move stops.
		gameRenderWorld->DebugBounds(path.finalEvent ? colorRed : colorYellow, physics.GetBounds(), org + delta,
			gameLocal.msec);
	}
	ReturnBool(path.finalEvent == 0);
}

void kaAI::Event_TestAnimMove(const char *animname) {
	// Uses the heading being turned to, so the answer holds for the anim played once the turn is
	// complete.
	ReturnAnimMoveClear(this, aas, animname, idealYaw);
}

void kaAI::Event_TestAnimMoveTowardEnemy(const char *animname) {
	kaActor *foe = enemy.GetEntity();
	if (!foe) {
		kaThread::ReturnInt(0);
		return;
	}
	// The yaw points at the enemy's present origin, whichever way the monster faces or is turning.
	ReturnAnimMoveClear(this, aas, animname, (foe->GetPhysics()->GetOrigin() - physicsObj.GetOrigin()).ToYaw());
}

void kaAI::Event_GetJumpVelocity(const kaVec3 &pos, float speed, float max_height) {
	kaActor *foe = enemy.GetEntity();
	// This comes before the speed test, so a bad speed raises its error only when there is an
	// enemy.
	if (!foe) {
		kaThread::ReturnVector(vec3_origin);
		return;
	}
	if (speed <= 0.0f) {
		gameLocal.Error("Invalid speed.  speed must be > 0.");
	}
	const kaVec3 &start = physicsObj.GetOrigin();
	kaVec3 end = pos;
	kaVec3 dir = end - start;
	// Normalize returns the length the vector had before.
	const float dist = dir.Normalize();
	// A landing point 100 units off is aimed at 84. At 16 units or less the point is left as it
	// is, since pulling it back would put it at or behind the start.
	if (dist > JUMP_SHORTFALL) {
		end -= dir * JUMP_SHORTFALL;
	}
	kaVec3 aimDir;
	// The speed is fixed and only a direction is looked for, subject to max_height. The arc is
	// tested with the monster's own clip model, so it must leave room for its whole body.
	const bool found = PredictTrajectory(start, end, speed, physicsObj.GetGravity(), physicsObj.GetClipModel(),
		MONSTER_CLIPMASK, max_height, this, foe, ai_debugMove.GetBool() ? 4000 : 0, aimDir);
	// The direction times the speed is the launch velocity. A zero vector tells the script that
	// there is no usable jump.
	kaThread::ReturnVector(found ? aimDir * speed : vec3_origin);
}
