// The least the think needs of what the move commands, turning and flying,
// enemies, melee and aiming will do; each is replaced when its part lands.
#include "vesk/Game_local.h"
#include "vesk/ai/AI.h"

void kaAI::ClearEnemy() {
	enemyNode.Remove();
	enemy = nullptr;
}

void kaAI::UpdateEnemyPosition() {}

// Faces the ideal yaw at once.
void kaAI::Turn() {
	currentYaw = idealYaw;
	viewAxis = kaAngles(0, currentYaw, 0).ToMat3();
}

void kaAI::TurnToward(const kaVec3 &pos) {
	const kaVec3 dir = pos - physicsObj.GetOrigin();
	if (dir.x != 0.0f || dir.y != 0.0f) {
		idealYaw = kaMath::AngleNormalize180(dir.ToYaw());
	}
}

// The animation's own movement since the last frame, turned into the world.
void kaAI::GetMoveDelta(const kaMat3 &oldaxis, const kaMat3 &, kaVec3 &delta) {
	animator.GetDelta(gameLocal.previousTime, gameLocal.time, delta);
	delta = delta * oldaxis;
}

// Heads straight for the destination of a move that travels.
bool kaAI::GetMovePos(kaVec3 &seekPos) {
	seekPos = physicsObj.GetOrigin();
	if (move.moveCommand < MOVE_TO_ENEMY) {
		return false;
	}
	seekPos = move.destination;
	return true;
}

bool kaAI::CheckObstacleAvoidance(const kaVec3 &goalPos, kaVec3 &newPos) {
	newPos = goalPos;
	return false;
}

void kaAI::BlockedFailSafe() {}

bool kaAI::TestMelee() const {
	return false;
}

void kaAI::DirectDamage(const char *, kaEntity *) {}

void kaAI::FlyMove() {
	RunPhysics();
}

void kaAI::UpdateMuzzleFlash() {}

void kaAI::UpdateParticles() {}

void kaAI::SpawnParticles(const char *) {}

bool kaAI::GetAimDir(const kaVec3 &, kaEntity *, const kaEntity *, kaVec3 &aimDir) const {
	aimDir.Zero();
	return false;
}
