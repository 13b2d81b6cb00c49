// The move commands a monster's script and code give it, the point its
// movers steer toward each frame, the eight-heading wander probes used
// without a path, the obstacle check and the blocked fail-safe; with them the
// monster's path queries over its navigation data.
#include <cmath>

#include "kalib/Color.h"
#include "vesk/Game_local.h"
#include "vesk/ai/AI.h"
#include "vesk/ai/AICVars.h"
#include "vesk/physics/Physics.h"
#include "vesk/player/Player.h"

namespace {

const float FLOOR_SEARCH_DEPTH = 64.0f;
const float GOAL_BOUNDS_SCALE = 2.0f;
const float WANDER_DISTANCE = 256.0f;
const float STEER_RAY = 2048.0f;
// Used as a speed for PROBE_TIME, one second, so a probe looks 48 units ahead.
const float PROBE_LENGTH = 48.0f;
const int PROBE_TIME = 1000;
const float WANDER_DEAD_BAND = 10.0f;
const float OBSTACLE_CONTACT = 2.0f;
// Lies outside the headings in use, 0 to 315, so it cannot be mistaken for one.
const float HEADING_NONE = -1.0f;

void DebugLine(const kaVec4 &color, const kaVec3 &start, const kaVec3 &end, int lifetime, bool depthTest) {
	if (gameRenderWorld) {
		gameRenderWorld->DebugLine(color, start, end, lifetime, depthTest);
	}
}

bool InBox(const kaVec3 &pos, const kaVec3 &mins, const kaVec3 &maxs) {
	return pos.x >= mins.x && pos.y >= mins.y && pos.z >= mins.z && pos.x <= maxs.x && pos.y <= maxs.y &&
		   pos.z <= maxs.z;
}

}  // namespace

bool ValidForBounds(const kaAASSettings *settings, const kaBounds &bounds) {
	return settings->ValidForBounds(bounds);
}

// ---- path queries

bool kaAI::ReachedPos(const kaVec3 &pos, const moveCommand_t moveCommand) const {
	const kaVec3 &org = physicsObj.GetOrigin();
	// A slider must come within 4 units sideways where other movers need 16, so a goal 10 units
	// off along x counts as reached for a walker and not for a slider.
	if (move.moveType == MOVETYPE_SLIDE) {
		return InBox(pos, org + kaVec3(-4, -4, -8), org + kaVec3(4, 4, 64));
	}
	if (moveCommand == MOVE_TO_ENTITY || moveCommand == MOVE_TO_ENEMY) {
		const kaBounds &abs = physicsObj.GetAbsBounds();
		// Here the monster's whole bounds need only touch a small box round the goal, because the
		// target's own body can keep it from reaching that origin. The parameter decides, not
		// move.moveCommand, so a command can ask before it has taken effect.
		const kaBounds near(pos - kaVec3(8, 8, 8), pos + kaVec3(8, 8, 8));
		return abs.IntersectsBounds(near);
	}
	return InBox(pos, org + kaVec3(-16, -16, -8), org + kaVec3(16, 16, 64));
}

// Returns 0 for no area, also when there is no navigation data; callers treat 0 as nowhere to go.
int kaAI::PointReachableAreaNum(const kaVec3 &pos, const float boundsScale) const {
	if (!aas) {
		return 0;
	}
	// Only the sides and the downward reach follow the scale: a corner at x 24 with scale 2
	// searches 48 units each way, while the upward reach is fixed at 32.
	const kaVec3 size = aas->GetSettings()->boundingBoxes[0][1] * boundsScale;
	const kaBounds bounds(-size, kaVec3(size.x, size.y, 32.0f));
	const int flags = move.moveType == MOVETYPE_FLY ? AREA_REACHABLE_WALK | AREA_REACHABLE_FLY : AREA_REACHABLE_WALK;
	return aas->PointReachableAreaNum(pos, bounds, flags);
}

bool kaAI::PathToGoal(aasPath_s &path, int areaNum, const kaVec3 &origin, int goalAreaNum,
	const kaVec3 &goalOrigin) const {
	if (!aas) {
		return false;
	}
	// Copies, because PushPointIntoAreaNum moves the point it is given and the caller's origin
	// must stay as it was.
	kaVec3 org = origin;
	aas->PushPointIntoAreaNum(areaNum, org);
	if (!areaNum) {
		return false;
	}
	kaVec3 goal = goalOrigin;
	aas->PushPointIntoAreaNum(goalAreaNum, goal);
	if (!goalAreaNum) {
		return false;
	}
	if (move.moveType == MOVETYPE_FLY) {
		return aas->FlyPathToGoal(path, areaNum, org, goalAreaNum, goal, travelFlags);
	}
	return aas->WalkPathToGoal(path, areaNum, org, goalAreaNum, goal, travelFlags);
}

// What comes back depends on the case: the horizontal distance without navigation data or inside
// one area, the route's travel time between different areas, and -1 when either end has no area or
// no route joins them. Test for a negative result before comparing.
float kaAI::TravelDistance(const kaVec3 &start, const kaVec3 &end) const {
	const auto horizontal = [&] {
		const float dist = (end.ToVec2() - start.ToVec2()).Length();
		if (ai_debugMove.GetBool() && gameRenderWorld) {
			DebugLine(colorBlue, start, end, gameLocal.msec, false);
			const kaEntity *local = gameLocal.GetLocalPlayer();
			const kaMat3 axis = local && local->IsType(kaPlayer::Type)
									? static_cast<const kaPlayer *>(local)->viewAngles.ToMat3()
									: mat3_identity;
			gameRenderWorld->DrawText(va("%d", int(dist)), (start + end) * 0.5f, 0.1f, colorWhite, axis, 1,
				gameLocal.msec, false);
		}
		return dist;
	};
	if (!aas) {
		return horizontal();
	}
	const int fromArea = PointReachableAreaNum(start, GOAL_BOUNDS_SCALE);
	const int toArea = PointReachableAreaNum(end, GOAL_BOUNDS_SCALE);
	if (!fromArea || !toArea) {
		return -1.0f;
	}
	if (fromArea == toArea) {
		return horizontal();
	}
	int travelTime;
	const kaReachability *reach;
	if (!aas->RouteToGoalArea(fromArea, start, toArea, travelFlags, travelTime, &reach)) {
		return -1.0f;
	}
	if (ai_debugMove.GetBool()) {
		if (move.moveType == MOVETYPE_FLY) {
			aas->ShowFlyPath(start, toArea, end);
		} else {
			aas->ShowWalkPath(start, toArea, end);
		}
	}
	return float(travelTime);
}

void kaAI::DrawRoute() const {
	if (!aas || !move.destinationArea) {
		return;
	}
	switch (move.moveCommand) {
	case MOVE_NONE:
	case MOVE_FACE_ENEMY:
	case MOVE_FACE_ENTITY:
	case MOVE_TO_POSITION_DIRECT:
	case MOVE_WANDER:
		return;
	default:
		if (move.moveType == MOVETYPE_FLY) {
			aas->ShowFlyPath(physicsObj.GetOrigin(), move.destinationArea, move.destination);
		} else {
			aas->ShowWalkPath(physicsObj.GetOrigin(), move.destinationArea, move.destination);
		}
	}
}

// ---- the commands

bool kaAI::MoveDone() const {
	// Reads the command and not AI_MOVE_DONE. The two differ during a face command, where the flag
	// is true while the command still stands.
	return move.moveCommand == MOVE_NONE;
}

// The common end of starting a move. Command, destination and goal are the caller's to set.
// MoveToEnemy and MoveToEntity do not use it, because it would restart moveStartTime each time
// they are repeated.
void kaAI::StartMove() {
	move.moveStatus = MOVE_STATUS_MOVING;
	move.speed = flySpeed;
	move.moveStartTime = gameLocal.time;
	AI_MOVE_DONE = false;
	AI_DEST_UNREACHABLE = false;
	AI_FORWARD = true;
}

bool kaAI::FailUnreachable() {
	StopMove(MOVE_STATUS_DEST_UNREACHABLE);
	// Has to follow StopMove, which clears this flag.
	AI_DEST_UNREACHABLE = true;
	return false;
}

// False as well when goalArea is 0 or the monster itself stands in no known area.
bool kaAI::PathExistsTo(int goalArea, const kaVec3 &goal) const {
	aasPath_s path;
	const kaVec3 &org = physicsObj.GetOrigin();
	return PathToGoal(path, PointReachableAreaNum(org, GOAL_BOUNDS_SCALE), org, goalArea, goal);
}

// Tells the script at once that the move is done, yet leaves the command standing, so the movers
// go on turning toward the target frame after frame. The destination is the monster's own spot, so
// nothing pulls it away.
bool kaAI::FaceWith(kaEntity *goal, const kaVec3 &pos, moveCommand_t command) {
	TurnToward(pos);
	move.goalEntity = goal;
	move.destination = physicsObj.GetOrigin();
	move.moveStatus = MOVE_STATUS_WAITING;
	move.moveCommand = command;
	move.moveStartTime = gameLocal.time;
	move.speed = 0.0f;
	AI_MOVE_DONE = true;
	AI_FORWARD = false;
	AI_DEST_UNREACHABLE = false;
	return true;
}

bool kaAI::FaceEnemy() {
	kaActor *foe = enemy.GetEntity();
	if (!foe) {
		StopMove(MOVE_STATUS_DEST_NOT_FOUND);
		return false;
	}
	return FaceWith(foe, lastSeenEnemyPos, MOVE_FACE_ENEMY);
}

bool kaAI::FaceEntity(kaEntity *ent) {
	if (!ent) {
		StopMove(MOVE_STATUS_DEST_NOT_FOUND);
		return false;
	}
	return FaceWith(ent, ent->GetPhysics()->GetOrigin(), MOVE_FACE_ENTITY);
}

// Goes straight for the point with no area lookup and no path test, so success means just that the
// move has begun. GetMovePos ends it on arrival.
bool kaAI::DirectMoveToPosition(const kaVec3 &pos) {
	if (ReachedPos(pos, move.moveCommand)) {
		StopMove(MOVE_STATUS_DONE);
		return true;
	}
	move.destination = pos;
	move.goalEntity = nullptr;
	move.moveCommand = MOVE_TO_POSITION_DIRECT;
	StartMove();
	if (move.moveType == MOVETYPE_FLY) {
		kaVec3 dir = pos - physicsObj.GetOrigin();
		dir.Normalize();
		// A flyer sets off at full speed right now instead of waiting for its mover to build it
		// up.
		physicsObj.SetLinearVelocity(dir * flySpeed);
	}
	return true;
}

bool kaAI::MoveToEnemyHeight() {
	kaActor *foe = enemy.GetEntity();
	if (!foe || move.moveType != MOVETYPE_FLY) {
		StopMove(MOVE_STATUS_DEST_NOT_FOUND);
		return false;
	}
	// Only the height is replaced; x and y stay as the last command left them. With the enemy last
	// seen at 100, eyes 68 above its origin and a flyOffset of 20, the target height is 188.
	move.destination.z = lastSeenEnemyPos.z + foe->EyeOffset().z + float(flyOffset);
	move.moveCommand = MOVE_TO_ENEMYHEIGHT;
	move.moveStatus = MOVE_STATUS_MOVING;
	move.goalEntity = foe;
	move.moveStartTime = gameLocal.time;
	move.speed = 0.0f;
	AI_MOVE_DONE = false;
	AI_DEST_UNREACHABLE = false;
	AI_FORWARD = false;
	return true;
}

// The area lookup and path test shared by the enemy and entity commands:
// pos is pushed into its area; false when no path leads there.
bool kaAI::GoalAreaWithPath(kaVec3 &pos) {
	// Cleared first, so that without navigation data no area from an earlier move is left for
	// GetMovePos to follow. The true returned in that case means the caller should wander toward
	// pos instead.
	move.destinationArea = 0;
	if (!aas) {
		return true;
	}
	move.destinationArea = PointReachableAreaNum(pos, GOAL_BOUNDS_SCALE);
	aas->PushPointIntoAreaNum(move.destinationArea, pos);
	return PathExistsTo(move.destinationArea, pos);
}

// Can be given again while it is under way: the destination is refreshed, and the start time and
// command are kept. It aims at the last spot where the enemy could be reached, which may differ
// from where it was last seen.
bool kaAI::MoveToEnemy() {
	kaActor *foe = enemy.GetEntity();
	if (!foe) {
		StopMove(MOVE_STATUS_DEST_NOT_FOUND);
		return false;
	}
	if (ReachedPos(lastSeenReachableEnemyPos, MOVE_TO_ENEMY)) {
		// Standing at the reachable spot is success only if the enemy is visible and was last seen
		// right here. Otherwise the monster has come as far as it can, and the move fails as
		// unreachable.
		if (ReachedPos(lastSeenEnemyPos, MOVE_TO_ENEMY) && AI_ENEMY_VISIBLE) {
			StopMove(MOVE_STATUS_DONE);
			return true;
		}
		return FailUnreachable();
	}
	kaVec3 pos = lastSeenReachableEnemyPos;
	if (!GoalAreaWithPath(pos)) {
		// the monster keeps its last command
		AI_DEST_UNREACHABLE = true;
		return false;
	}
	// Zero here means there is no navigation data, since with it a zero area has already failed
	// the path test. A move already under way then just gets its new destination and keeps its
	// wander heading; a new one must first find a free heading.
	if (!move.destinationArea) {
		if (move.moveCommand == MOVE_TO_ENEMY) {
			if (!aas) {
				move.destination = pos;
			}
			return false;
		}
		if (!NewWanderDir(pos)) {
			return FailUnreachable();
		}
	}
	if (move.moveCommand != MOVE_TO_ENEMY) {
		move.moveCommand = MOVE_TO_ENEMY;
		move.moveStartTime = gameLocal.time;
	}
	move.destination = pos;
	move.goalEntity = foe;
	move.speed = flySpeed;
	move.moveStatus = MOVE_STATUS_MOVING;
	AI_MOVE_DONE = false;
	AI_DEST_UNREACHABLE = false;
	AI_FORWARD = true;
	return true;
}

// Besides starting the move, this runs again from GetMovePos in each frame of it, so that the
// destination follows an entity that moves.
bool kaAI::MoveToEntity(kaEntity *ent) {
	if (!ent) {
		StopMove(MOVE_STATUS_DEST_NOT_FOUND);
		return false;
	}
	const kaVec3 entOrigin = ent->GetPhysics()->GetOrigin();
	kaVec3 pos = entOrigin;
	if (move.moveType != MOVETYPE_FLY &&
		(move.moveCommand != MOVE_TO_ENTITY || move.goalEntityOrigin != pos)) {
		ent->GetFloorPos(FLOOR_SEARCH_DEPTH, pos);
	}
	if (ReachedPos(pos, MOVE_TO_ENTITY)) {
		StopMove(MOVE_STATUS_DONE);
		return true;
	}
	if (!GoalAreaWithPath(pos)) {
		AI_DEST_UNREACHABLE = true;
		return false;
	}
	if (!move.destinationArea) {
		if (move.moveCommand == MOVE_TO_ENTITY) {
			if (!aas) {
				move.destination = pos;
			}
			return false;
		}
		if (!NewWanderDir(pos)) {
			return FailUnreachable();
		}
	}
	// A different entity counts as a new move and restarts the clock; repeating the command for
	// the same one does not.
	if (move.moveCommand != MOVE_TO_ENTITY || move.goalEntity.GetEntity() != ent) {
		move.moveStartTime = gameLocal.time;
		move.goalEntity = ent;
		move.moveCommand = MOVE_TO_ENTITY;
	}
	move.destination = pos;
	// Keeps the raw origin, not pos, which the floor search and the push into the area may have
	// moved, because the next call compares it with the entity's raw origin.
	move.goalEntityOrigin = entOrigin;
	move.moveStatus = MOVE_STATUS_MOVING;
	move.speed = flySpeed;
	AI_MOVE_DONE = false;
	AI_DEST_UNREACHABLE = false;
	AI_FORWARD = true;
	return true;
}

// Only searches; the move is left untouched and the caller fills it in from goal. Both aas and ent
// must be non-null, which the three callers check. The entity's bounds go in as an obstacle, so
// the route found does not lead through it.
bool kaAI::MoveToNearestGoal(kaEntity *ent, const kaVec3 &target, kaAASCallback &callback, aasGoal_s &goal) {
	const kaVec3 &org = physicsObj.GetOrigin();
	const int areaNum = PointReachableAreaNum(org, GOAL_BOUNDS_SCALE);
	aasObstacle_s obstacle;
	obstacle.bounds = ent->GetPhysics()->GetAbsBounds();
	return aas->FindNearestGoal(goal, areaNum, org, target, travelFlags, &obstacle, 1, callback);
}

bool kaAI::MoveOutOfRange(kaEntity *ent, float range) {
	if (!aas || !ent) {
		return FailUnreachable();
	}
	// For the enemy this is the place it was last seen, so the monster does not act on knowledge
	// of where an unseen enemy really is.
	const kaVec3 target = ent == enemy.GetEntity() ? lastSeenEnemyPos : ent->GetPhysics()->GetOrigin();
	kaAASFindAreaOutOfRange search(target, range);
	aasGoal_s goal;
	if (!MoveToNearestGoal(ent, target, search, goal)) {
		return FailUnreachable();
	}
	// The nearest fitting spot may be the one the monster already stands on, and then no move is
	// begun.
	if (ReachedPos(goal.origin, move.moveCommand)) {
		StopMove(MOVE_STATUS_DONE);
		return true;
	}
	move.destination = goal.origin;
	move.destinationArea = goal.areaNum;
	move.goalEntity = ent;
	move.moveCommand = MOVE_OUT_OF_RANGE;
	move.moveRange = range;
	StartMove();
	return true;
}

// Unlike its neighbours it starts a move even if the monster already stands at the goal;
// GetMovePos then ends it on its next arrival test.
bool kaAI::MoveToAttackPosition(kaEntity *ent, int attackAnim) {
	if (!aas || !ent) {
		return FailUnreachable();
	}
	const kaVec3 target = ent == enemy.GetEntity() ? lastSeenEnemyPos : ent->GetPhysics()->GetOrigin();
	// an animation number outside the list launches from the origin
	const kaVec3 offset = attackAnim >= 0 && attackAnim < missileLaunchOffsets.Num()
							  ? missileLaunchOffsets[attackAnim]
							  : vec3_origin;
	kaAASFindAttackPosition search(this, physicsObj.GetGravityAxis(), ent, target, offset);
	aasGoal_s goal;
	if (!MoveToNearestGoal(ent, target, search, goal)) {
		return FailUnreachable();
	}
	move.destination = goal.origin;
	move.destinationArea = goal.areaNum;
	move.goalEntity = ent;
	move.moveCommand = MOVE_TO_ATTACK_POSITION;
	move.attackAnim = attackAnim;
	StartMove();
	return true;
}

// The place to hide from and the entity are separate: cover is judged from hideFromPos, while ent
// serves as the obstacle and is stored as the goal entity.
bool kaAI::MoveToCover(kaEntity *ent, const kaVec3 &hideFromPos) {
	if (!aas || !ent) {
		return FailUnreachable();
	}
	kaAASFindCover search(hideFromPos);
	aasGoal_s goal;
	if (!MoveToNearestGoal(ent, hideFromPos, search, goal)) {
		return FailUnreachable();
	}
	if (ReachedPos(goal.origin, move.moveCommand)) {
		StopMove(MOVE_STATUS_DONE);
		return true;
	}
	move.destination = goal.origin;
	move.destinationArea = goal.areaNum;
	move.goalEntity = ent;
	move.moveCommand = MOVE_TO_COVER;
	StartMove();
	return true;
}

// Arrival is tested on pos as given, before it is pushed into its area. With navigation data a
// missing path is a failure; without it the monster sets out on a free heading, and this fails
// only if none is found.
bool kaAI::MoveToPosition(const kaVec3 &pos) {
	if (ReachedPos(pos, move.moveCommand)) {
		StopMove(MOVE_STATUS_DONE);
		return true;
	}
	kaVec3 org = pos;
	move.destinationArea = 0;
	if (aas) {
		move.destinationArea = PointReachableAreaNum(org, GOAL_BOUNDS_SCALE);
		aas->PushPointIntoAreaNum(move.destinationArea, org);
		if (!PathExistsTo(move.destinationArea, org)) {
			return FailUnreachable();
		}
	}
	if (!move.destinationArea && !NewWanderDir(org)) {
		return FailUnreachable();
	}
	move.destination = org;
	move.goalEntity = nullptr;
	move.moveCommand = MOVE_TO_POSITION;
	StartMove();
	return true;
}

bool kaAI::SlideToPosition(const kaVec3 &pos, float time) {
	// Wipes the previous move first, above all its destinationArea and direction, so the fields
	// not set below start from zero.
	StopMove(MOVE_STATUS_DONE);
	move.destination = pos;
	move.goalEntity = nullptr;
	move.moveCommand = MOVE_SLIDE_TO_POSITION;
	move.moveStatus = MOVE_STATUS_MOVING;
	move.moveStartTime = gameLocal.time;
	// Seconds become milliseconds, fitted to whole physics frames so that the slide ends on a
	// frame.
	move.moveDuration = kaPhysics::SnapTimeToPhysicsFrame(int(time * 1000.0f));
	AI_MOVE_DONE = false;
	AI_DEST_UNREACHABLE = false;
	AI_FORWARD = false;
	// A duration of zero would divide by zero. The direction then stays zero from StopMove, and
	// TimedSlideGoal goes to the destination on its first call.
	if (move.moveDuration > 0) {
		// This is a velocity in units per second, not a unit vector as in StepDirection: 100 units
		// in 2 seconds gives 50.
		move.direction = (pos - physicsObj.GetOrigin()) / (float(move.moveDuration) * 0.001f);
		if (move.moveType != MOVETYPE_FLY) {
			move.direction.z = 0.0f;
		}
		move.speed = move.direction.Length();
	}
	return true;
}

bool kaAI::WanderAround() {
	StopMove(MOVE_STATUS_DONE);
	move.destination = physicsObj.GetOrigin() + viewAxis[0] * physicsObj.GetGravityAxis() * WANDER_DISTANCE;
	if (!NewWanderDir(move.destination)) {
		StopMove(MOVE_STATUS_DEST_UNREACHABLE);
		AI_DEST_UNREACHABLE = true;
		return false;
	}
	move.moveCommand = MOVE_WANDER;
	StartMove();
	return true;
}

// ---- steering

bool kaAI::GetMovePos(kaVec3 &goalPos) {
	const kaVec3 &org = physicsObj.GetOrigin();
	goalPos = org;
	switch (move.moveCommand) {
	case MOVE_NONE:
	case MOVE_FACE_ENEMY:
	case MOVE_FACE_ENTITY:
		goalPos = move.destination;
		return false;
	case MOVE_TO_POSITION_DIRECT:
		goalPos = move.destination;
		// Arrival ends the move, but goalPos already holds the old destination, because StopMove
		// is about to replace it.
		if (ReachedPos(move.destination, move.moveCommand)) {
			StopMove(MOVE_STATUS_DONE);
		}
		return false;
	case MOVE_SLIDE_TO_POSITION:
		goalPos = org;
		return false;
	case MOVE_TO_ENTITY:
		MoveToEntity(move.goalEntity.GetEntity());
		break;
	default:
		break;
	}

	move.moveStatus = MOVE_STATUS_MOVING;
	bool result = false;
	// Until blockedUntil has passed, both the arrival test and the path are skipped, and the
	// monster moves on a wander heading instead.
	if (gameLocal.time > move.blockedUntil) {
		if (move.moveCommand == MOVE_WANDER) {
			// Put 256 units ahead again in each such frame, so a wandering monster does not arrive
			// and the move goes on until it is stopped.
			move.destination = org + viewAxis[0] * physicsObj.GetGravityAxis() * WANDER_DISTANCE;
		} else if (ReachedPos(move.destination, move.moveCommand)) {
			StopMove(MOVE_STATUS_DONE);
			goalPos = org;
			return false;
		}
		if (aas && move.destinationArea) {
			const int areaNum = PointReachableAreaNum(org, GOAL_BOUNDS_SCALE);
			aasPath_s path;
			if (areaNum && PathToGoal(path, areaNum, org, move.destinationArea, move.destination)) {
				// The next point along the route, not the final destination.
				goalPos = path.moveGoal;
				// Makes the timer stale, so if the path is lost later, a fresh heading is chosen
				// instead of going back to one from before the path.
				move.nextWanderChange = 0;
				AI_DEST_UNREACHABLE = false;
				result = true;
			} else {
				// Not the end of the move: the monster wanders toward the destination below while
				// the flag tells the script that there is no path.
				AI_DEST_UNREACHABLE = true;
			}
		}
	}

	if (!result) {
		// The current heading is kept until its time is up, provided a new probe still finds it
		// clear; otherwise NewWanderDir picks another. Without the timer the monster could change
		// its mind in each frame.
		if ((gameLocal.time <= move.nextWanderChange && StepDirection(move.wanderHeading)) ||
			NewWanderDir(move.destination)) {
			goalPos = org + move.direction * STEER_RAY;
			result = true;
			if (ai_debugMove.GetBool()) {
				DebugLine(colorYellow, org, goalPos, gameLocal.msec, true);
			}
		} else {
			StopMove(MOVE_STATUS_DEST_UNREACHABLE);
			AI_DEST_UNREACHABLE = true;
			goalPos = org;
			return false;
		}
	}
	if (ai_debugMove.GetBool()) {
		DebugLine(colorCyan, org, goalPos, 0, false);
	}
	return result;
}

// True when the prediction ran its whole time without meeting one of the events in stopEvent. The
// path is of use on false too: StepDirection reads from it where the probe was stopped.
bool kaAI::ProbeClear(const kaVec3 &start, const kaVec3 &velocity, int stopEvent, predictedPath_s &path) const {
	PredictPath(this, aas, start, velocity, PROBE_TIME, PROBE_TIME, stopEvent, path);
	return path.finalEvent == 0;
}

// Stores the heading and direction before it knows whether they are clear, so after a false result
// the move holds a failed try. NewWanderDir stops at its first success, which leaves the good one
// in place.
bool kaAI::StepDirection(float dir) {
	move.wanderHeading = dir;
	move.direction = kaAngles(0, dir, 0).ToForward();
	const kaVec3 org = physicsObj.GetOrigin();
	const bool flyer = move.moveType == MOVETYPE_FLY;
	// Ledges and obstacles stop a walker's probe; a flyer can cross a ledge and is tested for
	// being blocked alone.
	const int stopEvent =
		flyer ? PREDICT_STOP_BLOCKED : PREDICT_STOP_BLOCKED | PREDICT_STOP_LEDGE | PREDICT_STOP_OBSTACLE;
	predictedPath_s path;
	const bool clear = ProbeClear(org, move.direction * PROBE_LENGTH, stopEvent, path);

	// running into the goal is no block
	kaEntity *goal = move.goalEntity.GetEntity();
	if (goal && path.blockingEntity == goal &&
		(move.moveCommand == MOVE_TO_ENEMY || move.moveCommand == MOVE_TO_ENTITY)) {
		return true;
	}
	if (!flyer || path.finalEvent != PREDICT_STOP_BLOCKED) {
		return clear;
	}

	// a flyer looks for a height at which the way is free: below, then up
	move.direction = path.finalVelocity * (1.0f / PROBE_LENGTH);
	// Probes straight down first; its result is ignored, as just the place where it ended is
	// wanted. The way ahead is then tried from down there.
	predictedPath_s floor;
	ProbeClear(org, kaVec3(0, 0, -1024), PREDICT_STOP_BLOCKED, floor);
	if (ProbeClear(floor.finalPos, move.direction * PROBE_LENGTH, PREDICT_STOP_BLOCKED, path)) {
		// From here z marks whether to sink or rise, so the direction is no longer of unit length.
		move.direction.z = -1.0f;
		return true;
	}
	predictedPath_s ceiling;
	ProbeClear(org, kaVec3(0, 0, 256), PREDICT_STOP_BLOCKED, ceiling);
	// Tries the way ahead in steps of 64 up to the ceiling, and the last step is cut to the
	// ceiling itself. From height 0 with the ceiling probe ending at 200, the tries are at 0, 64,
	// 128, 192 and 200.
	for (float z = org.z; z <= ceiling.finalPos.z + 64.0f; z += 64.0f) {
		const kaVec3 start = z > ceiling.finalPos.z ? ceiling.finalPos : kaVec3(org.x, org.y, z);
		if (ProbeClear(start, move.direction * PROBE_LENGTH, PREDICT_STOP_BLOCKED, path)) {
			move.direction.z = 1.0f;
			return true;
		}
	}
	return false;
}

bool kaAI::TryHeading(float heading) {
	return heading != HEADING_NONE && StepDirection(heading);
}

// Tries headings in order of preference and takes the first that is clear: the diagonal toward
// dest, its two axes, the present heading, a sweep of the eight, and turning back last of all. On
// failure the move has already been stopped, so callers need only report it.
bool kaAI::NewWanderDir(const kaVec3 &dest) {
	// The choice holds for 500 to 1000 ms, as long as it stays clear.
	move.nextWanderChange = gameLocal.time + int(500.0f + gameLocal.random.RandomFloat() * 500.0f);
	const kaVec3 &org = physicsObj.GetOrigin();
	// The cast cuts toward zero: a yaw of 100 gives 90, and a yaw of -100 gives -90, which becomes
	// 270. The turnaround for 90 is then 270.
	const float olddir = kaMath::AngleNormalize360(float(int(currentYaw / 45.0f)) * 45.0f);
	const float turnaround = kaMath::AngleNormalize360(olddir - 180.0f);

	const float dx = dest.x - org.x;
	const float dy = dest.y - org.y;
	// An axis on which dest is within 10 units gives no heading. With dx 50 and dy -5, d1 is 0 and
	// d2 is none, so the diagonal is skipped.
	float d1 = dx > WANDER_DEAD_BAND ? 0.0f : (dx < -WANDER_DEAD_BAND ? 180.0f : HEADING_NONE);
	float d2 = dy > WANDER_DEAD_BAND ? 90.0f : (dy < -WANDER_DEAD_BAND ? 270.0f : HEADING_NONE);

	if (d1 != HEADING_NONE && d2 != HEADING_NONE) {
		// With dx 50 and dy -80, d1 is 0 and d2 is 270, which makes the diagonal 315.
		const float diagonal = d1 == 0.0f ? (d2 == 90.0f ? 45.0f : 315.0f) : (d2 == 90.0f ? 135.0f : 225.0f);
		if (diagonal != turnaround && StepDirection(diagonal)) {
			return true;
		}
	}
	// When the y distance is larger, y goes first for certain; otherwise a coin decides. The
	// chance helps a monster out of a spot where the same order would keep failing.
	if ((gameLocal.random.RandomInt() & 1) || std::fabs(dy) > std::fabs(dx)) {
		const float tdir = d1;
		d1 = d2;
		d2 = tdir;
	}
	if (d1 != turnaround && TryHeading(d1)) {
		return true;
	}
	if (d2 != turnaround && TryHeading(d2)) {
		return true;
	}
	if (TryHeading(olddir)) {
		return true;
	}
	// The sweep runs up or down at random, so monsters do not all favour the same side of an
	// obstacle.
	if (gameLocal.random.RandomInt() & 1) {
		for (int tdir = 0; tdir <= 315; tdir += 45) {
			if (float(tdir) != turnaround && StepDirection(float(tdir))) {
				return true;
			}
		}
	} else {
		for (int tdir = 315; tdir >= 0; tdir -= 45) {
			if (float(tdir) != turnaround && StepDirection(float(tdir))) {
				return true;
			}
		}
	}
	if (StepDirection(turnaround)) {
		return true;
	}
	StopMove(MOVE_STATUS_DEST_UNREACHABLE);
	return false;
}

// Returns true only when something must be dealt with right here, and newPos is then its origin,
// so the monster turns to face it. In other cases newPos is the point to steer for.
// AI_OBSTACLE_IN_PATH is wider: it is also set for an obstacle still some way off.
bool kaAI::CheckObstacleAvoidance(const kaVec3 &goalPos, kaVec3 &newPos) {
	if (ignoreObstacles) {
		newPos = goalPos;
		move.obstacleEntity = nullptr;
		return false;
	}
	const kaVec3 &origin = physicsObj.GetOrigin();
	AI_OBSTACLE_IN_PATH = false;
	obstaclePath_s path;
	const bool foundPath = FindPathAroundObstacles(&physicsObj, aas, enemy.GetEntity(), origin, goalPos, path);
	if (ai_showObstacleAvoidance.GetBool()) {
		DebugLine(colorBlue, goalPos + kaVec3(1, 1, 0), goalPos + kaVec3(1, 1, 64), gameLocal.msec, true);
		DebugLine(foundPath ? colorYellow : colorRed, path.seekPos, path.seekPos + kaVec3(0, 0, 64),
			gameLocal.msec, true);
	}

	kaEntity *obstacle = nullptr;
	const auto touching = [&](kaEntity *ent) {
		kaBounds bounds = physicsObj.GetAbsBounds();
		// Widened by 2 units, so bodies that stand against each other without overlapping count as
		// touching.
		bounds.ExpandSelf(OBSTACLE_CONTACT);
		return bounds.IntersectsBounds(ent->GetPhysics()->GetAbsBounds());
	};
	if (!foundPath) {
		if (path.firstObstacle) {
			AI_OBSTACLE_IN_PATH = true;
			if (touching(path.firstObstacle)) {
				obstacle = path.firstObstacle;
			}
		} else if (path.startPosObstacle) {
			AI_OBSTACLE_IN_PATH = true;
			if (touching(path.startPosObstacle)) {
				obstacle = path.startPosObstacle;
			}
		} else {
			// No path and no entity to blame leaves the world itself as the cause.
			move.moveStatus = MOVE_STATUS_BLOCKED_BY_WALL;
		}
	} else if (path.seekPosObstacle) {
		AI_OBSTACLE_IN_PATH = true;
		kaVec3 dir = goalPos - origin;
		dir.Normalize();
		// The dot product is how far the detour leads toward the goal. With the goal due east and
		// the seek position 30 units north it is 0, so the detour gains nothing and the obstacle
		// counts as blocking.
		if ((path.seekPos - origin) * dir < 1.0f) {
			obstacle = path.seekPosObstacle;
		}
	}

	if (obstacle) {
		if (obstacle->IsType(kaActor::Type)) {
			move.moveStatus =
				obstacle == enemy.GetEntity() ? MOVE_STATUS_BLOCKED_BY_ENEMY : MOVE_STATUS_BLOCKED_BY_MONSTER;
		} else {
			move.moveStatus = MOVE_STATUS_BLOCKED_BY_OBJECT;
		}
		newPos = obstacle->GetPhysics()->GetOrigin();
	} else {
		newPos = path.seekPos;
	}
	move.obstacleEntity = obstacle;
	return obstacle != nullptr;
}

// Raises AI_BLOCKED for a monster that has an enemy yet neither gets anywhere nor attacks. It
// relies on MoveClosing calling it after physics has run, so that the origin is this frame's. A
// negative blockedRadius turns it off for that monster.
void kaAI::BlockedFailSafe() {
	if (!ai_blockedFailSafe.GetBool() || blockedRadius < 0.0f) {
		return;
	}
	const kaVec3 &org = physicsObj.GetOrigin();
	// Being in the air, having no enemy or leaving the radius counts as progress and restarts both
	// the place and the clock.
	if (!physicsObj.OnGround() || !enemy.GetEntity() ||
		(org - move.progressOrigin).LengthSqr() > blockedRadius * blockedRadius) {
		move.progressOrigin = org;
		move.progressTime = gameLocal.time;
	}
	// Both waits must have run out. With blockedMoveTime at 750 and the time at 5000, the last
	// progress must lie before 4250, and the last attack before its own limit.
	if (move.progressTime < gameLocal.time - blockedMoveTime && lastAttackTime < gameLocal.time - blockedAttackTime) {
		AI_BLOCKED = true;
		// Restarting the clock makes a monster that stays stuck raise the flag again after another
		// full wait, not in each frame.
		move.progressTime = gameLocal.time;
	}
}
