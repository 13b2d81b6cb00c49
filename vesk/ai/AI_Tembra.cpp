/*
 * Finds an object near the boss that can reach its enemy on a ballistic arc, and launches it, as
 * two script events. The first hands the script an entity or null. The second takes an entity and
 * solves the arc again from where the object is by then, so no state is kept between the two. Both
 * aim at the enemy's last seen eyes, not at its present place.
 */
#include "vesk/ai/AI_Tembra.h"
#include "vesk/Game_local.h"

#include <vector>

#include "vesk/ai/AICVars.h"
#include "vesk/script/Thread.h"
#include "vesk/world/Moveable.h"
#include "vesk/world/WorldCVars.h"

namespace {

const int MAX_THROW_CANDIDATES = 4096;
// Passed as the arc's height limit, large enough that lofted throws are not rejected for height.
const float NO_HEIGHT_LIMIT = 262144.0f;
const int TRAJECTORY_DRAW_TIME = 4000;
const float THROWN_DAMAGE_SECONDS = 2.5f;

const kaEventDef AI_Tembra_ChooseObjectToThrow("tembra_ChooseObjectToThrow", "vvfff", 'e');
const kaEventDef AI_Tembra_ThrowObjectAtEnemy("tembra_ThrowObjectAtEnemy", "ef");

int DrawTime() {
	return ai_debugTrajectory.GetBool() ? TRAJECTORY_DRAW_TIME : 0;
}

}  // namespace

KA_GAME_CLASS_DEFINE(kaAI_Tembra, kaAI)
	KA_GAME_EVENT(AI_Tembra_ChooseObjectToThrow, kaAI_Tembra::Event_ChooseObjectToThrow)
	KA_GAME_EVENT(AI_Tembra_ThrowObjectAtEnemy, kaAI_Tembra::Event_ThrowObjectAtEnemy)
KA_GAME_CLASS_END

void kaAI_Tembra::Event_ChooseObjectToThrow(const kaVec3 &mins, const kaVec3 &maxs, float speed, float minDist,
	float offset) {
	const kaActor *target = enemy.GetEntity();
	if (!target) {
		kaThread::ReturnEntity(nullptr);
		return;
	}
	const kaVec3 &origin = physicsObj.GetOrigin();
	const kaBounds searchBounds(origin + mins, origin + maxs);
	std::vector<kaEntity *> candidates(MAX_THROW_CANDIDATES);
	const int count =
		gameLocal.clip.EntitiesTouchingBounds(searchBounds, -1, candidates.data(), MAX_THROW_CANDIDATES);
	if (!count) {
		kaThread::ReturnEntity(nullptr);
		return;
	}

	const kaVec3 aim = AimPoint();
	// A random start with wrap-around varies the choice while still trying each candidate once:
	// with count 5 and start 3 the order is 3, 4, 0, 1, 2.
	const int start = gameLocal.random.RandomInt(count);
	for (int i = 0; i < count; i++) {
		kaEntity *ent = candidates[(start + i) % count];
		if (!ent->IsType(kaMoveable::Type) || ent->IsHidden()) {
			continue;
		}
		kaPhysics *phys = ent->GetPhysics();
		const kaVec3 &objOrigin = phys->GetOrigin();
		// Measured from the aim point, not from the boss, so this drops objects already close to
		// the enemy.
		if ((objOrigin - aim).Length() < minDist) {
			continue;
		}
		// an object whose way to the enemy passes through the boss stays
		const kaBounds grown = physicsObj.GetAbsBounds().Expand(phys->GetBounds().GetRadius());
		// Growing the box by the object's radius lets a line from its centre stand for its whole
		// width. The line is straight, so it only approximates the arc.
		if (grown.LineIntersection(objOrigin, aim)) {
			continue;
		}
		kaVec3 dir;
		// the object's own clip model stays out of its flight's traces
		if (PredictTrajectory(objOrigin + kaVec3(0, 0, offset), aim, speed, phys->GetGravity(), phys->GetClipModel(),
				phys->GetClipMask(), NO_HEIGHT_LIMIT, ent, target, DrawTime(), dir)) {
			kaThread::ReturnEntity(ent);
			return;
		}
	}
	kaThread::ReturnEntity(nullptr);
}

void kaAI_Tembra::Event_ThrowObjectAtEnemy(kaEntity *ent, float speed) {
	if (!ent) {
		return;
	}
	kaPhysics *phys = ent->GetPhysics();
	kaVec3 velocity;
	if (const kaActor *target = enemy.GetEntity()) {
		kaVec3 dir;
		// a failed search leaves the straight direction to the aim point
		PredictTrajectory(phys->GetOrigin(), AimPoint(), speed, phys->GetGravity(), phys->GetClipModel(),
			phys->GetClipMask(), NO_HEIGHT_LIMIT, ent, target, DrawTime(), dir);
		velocity = dir * speed;
	} else {
		// Without an enemy there is no arc to solve: the object leaves along the boss's forward
		// axis, with nothing added for its fall.
		velocity = (viewAxis[0] * physicsObj.GetGravityAxis()) * speed;
	}
	phys->SetLinearVelocity(velocity);
	// Other entities still get the velocity, but only a moveable has its damage switched on, for
	// 2.5 seconds.
	if (ent->IsType(kaMoveable::Type)) {
		static_cast<kaMoveable *>(ent)->EnableDamage(true, THROWN_DAMAGE_SECONDS);
	}
}
