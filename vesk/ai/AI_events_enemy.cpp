// The monster's script events about its enemy, what it can see and hit, its
// attacks, thrown objects and its talk target. The handlers are thin: the
// monster's own operations do the work.
#include <cmath>

#include "framework/ContentsFlags.h"
#include "kalib/Color.h"
#include "kalib/math/Math.h"
#include "vesk/Game_local.h"
#include "vesk/af/AFEntity.h"
#include "vesk/ai/AI.h"
#include "vesk/ai/AICVars.h"
#include "vesk/ai/CombatNode.h"
#include "vesk/physics/Physics.h"
#include "vesk/script/Thread.h"
#include "vesk/weapons/Projectile.h"
#include "vesk/world/Moveable.h"

namespace {

// Size of the static list in Event_FindActorsInBounds, passed along as the limit of the clip
// query.
const int MAX_TOUCHING = 4096;
// Has two jobs: the starting best distance of the nearest-actor searches, which compare squared
// lengths, and the range a script gets when there is no enemy, so that a test such as "range below
// 500" fails by itself.
const float FAR_AWAY = 1e30f;
// how far a line of fire is traced past the enemy
const float FIRE_RANGE = 262144.0f;
// within this of the monster's bounds the enemy is in reach without a
// launch point
const float CLOSE_RANGE = 16.0f;
// Used when a muzzle is pulled back out of walls. CONTENTS_BODY is left out, unlike in the line of
// fire traces, which must notice bodies in the way.
const int PROJECTILE_CONTENTS = CONTENTS_SOLID | CONTENTS_RENDERMODEL;

// The script gets the answer as an integer, 1 or 0.
void ReturnBool(bool value) {
	kaThread::ReturnInt(value ? 1 : 0);
}

// Where a projectile's first trace starts: a point inside the monster's own
// volume on the ray from rayOrigin along the facing, so the projectile cannot
// begin inside a wall the muzzle pokes through. The bounds are the
// projectile's, relative to its own origin.
kaVec3 LaunchStartPoint(const kaBounds &monsterBounds, const kaBounds &projectileBounds,
	const kaVec3 &rayOrigin, const kaVec3 &facing) {
	const kaVec3 size = monsterBounds[1] - monsterBounds[0];
	const kaVec3 psize = projectileBounds[1] - projectileBounds[0];
	// The shrunk box measures size minus psize on each axis, so the monster must be strictly
	// larger on all three or the box would be empty or inverted.
	if (size.x > psize.x && size.y > psize.y && size.z > psize.z) {
		// These are the positions the projectile's origin may take. With a monster spanning -16 to
		// 16 and a projectile spanning -4 to 4 on an axis, the origin may lie between -12 and 12.
		const kaBounds shrunk(monsterBounds[0] + projectileBounds[1], monsterBounds[1] + projectileBounds[0]);
		float scale;
		// scale is read only after a hit; a ray that misses the shrunk box falls through to the
		// centre.
		if (shrunk.RayIntersection(rayOrigin, facing, scale)) {
			return rayOrigin + facing * scale;
		}
	}
	// Reached when the projectile is too large for the monster's bounds or the ray misses. The
	// centre needs neither the facing nor the projectile's size.
	return monsterBounds.GetCenter();
}

// The projectile's clip model bounds turned by the axis; a projectile
// without a clip model is a point.
kaBounds ProjectileBounds(const kaProjectile *proj, const kaMat3 &axis) {
	const kaClipModel *clip = proj->GetPhysics()->GetClipModel();
	if (!clip) {
		// A box without size passes the size test against any monster that has volume and shrinks
		// nothing, so the ray is then met with the full monster bounds.
		return kaBounds(vec3_origin, vec3_origin);
	}
	kaBounds bounds;
	// The box is turned by the same axis the later trace uses, so that the extents taken off the
	// monster's bounds match the projectile as it will be moved.
	bounds.FromTransformedBounds(clip->GetBounds(), vec3_origin, axis);
	return bounds;
}

// Whether the actor may be taken as an enemy on sight.
bool Hostile(const kaAI *monster, const kaEntity *ent) {
	// The null test has to come first, and the reaction is asked only for living actors. Callers
	// may cast to kaActor once this has returned true.
	return ent && ent->IsType(kaActor::Type) && ent->health > 0 &&
		   (monster->ReactionTo(ent) & ATTACK_ON_SIGHT);
}

// The first entity bound straight to the monster that the test accepts is
// let go and loses its owner a little later.
template <class Accept>
void ThrowFirstBound(kaAI *monster, Accept accept) {
	for (kaEntity *ent = monster->GetNextTeamEntity(); ent; ent = ent->GetNextTeamEntity()) {
		// The team chain can also hold entities bound to something other than the monster itself;
		// comparing the bind master skips those.
		if (ent->GetBindMaster() == monster && accept(ent)) {
			ent->Unbind();
			// The monster stays the owner for another 200 ms after the release. Returning right
			// afterwards limits a call to one thrown entity and avoids walking on along a chain
			// that Unbind may have changed.
			ent->PostEventMS(&EV_SetOwner, 200, static_cast<kaEntity *>(nullptr));
			return;
		}
	}
}

}  // namespace

// ---- finding and tracking the enemy

void kaAI::Event_ClosestReachableEnemyOfEntity(kaEntity *team_mate) {
	// The enemies searched are those of team_mate, while distances and paths are measured from
	// this monster. The cast below relies on Error not coming back.
	if (!team_mate || !team_mate->IsType(kaActor::Type)) {
		gameLocal.Error("Entity '%s' is not an AI character or player", team_mate ? team_mate->GetName() : "");
	}
	kaActor *actor = static_cast<kaActor *>(team_mate);
	const kaVec3 &origin = physicsObj.GetOrigin();
	const int areaNum = PointReachableAreaNum(origin);
	kaActor *best = nullptr;
	float bestDist = FAR_AWAY;
	// Area 0 means the monster itself stands nowhere reachable; no path can start there, so the
	// answer is null.
	if (areaNum) {
		for (kaActor *ent = actor->enemyList.Next(); ent; ent = ent->enemyNode.Next()) {
			if (ent->fl.hidden) {
				continue;
			}
			const kaVec3 &entOrigin = ent->GetPhysics()->GetOrigin();
			const float dist = (entOrigin - origin).LengthSqr();
			// The cheap distance test runs before the path search, and bestDist drops only once a
			// path is found. A near enemy that cannot be reached therefore does not hide a farther
			// one that can: with squared distances 100 (no path) and 400 (path), the second is
			// returned.
			if (dist < bestDist) {
				aasPath_s path;
				if (PathToGoal(path, areaNum, origin, PointReachableAreaNum(entOrigin), entOrigin)) {
					best = ent;
					bestDist = dist;
				}
			}
		}
	}
	kaThread::ReturnEntity(best);
}

void kaAI::Event_ClearEnemy() {
	ClearEnemy();
}

void kaAI::Event_Activate(kaEntity *activator) {
	Activate(activator);
}

void kaAI::Event_Touch(kaEntity *other, trace_t *) {
	// A touch wakes the monster only while it has no enemy, so being bumped does not change an
	// existing one. AI_PUSHED is raised either way, even for a null toucher.
	if (!enemy.GetEntity() && other && !other->fl.notarget && (ReactionTo(other) & ATTACK_ON_ACTIVATE)) {
		Activate(other);
	}
	AI_PUSHED = true;
}

void kaAI::Event_FindEnemy(int useFOV) {
	// A monster outside the players' potentially visible set answers null at once and does no
	// sight traces.
	if (!gameLocal.InPlayerPVS(this)) {
		kaThread::ReturnEntity(nullptr);
		return;
	}
	// Clients occupy the first entity slots, and the first one that qualifies wins. The order is
	// by slot, not by distance; Event_FindEnemyAI is the one that looks for the closest.
	for (int i = 0; i < gameLocal.numClients; i++) {
		kaEntity *ent = gameLocal.entities[i];
		if (!ent || !ent->IsType(kaActor::Type) || ent->health <= 0 || !(ReactionTo(ent) & ATTACK_ON_SIGHT)) {
			continue;
		}
		// The sight test comes last, so it runs only for living actors the monster would attack on
		// sight.
		if (CanSee(ent, useFOV != 0)) {
			kaThread::ReturnEntity(ent);
			return;
		}
	}
	kaThread::ReturnEntity(nullptr);
}

// The closest actor in the monster's sight among all that think, in any
// client slot or not; ties keep the one earlier in the list.
void kaAI::Event_FindEnemyAI(int useFOV) {
	const kaVec3 &origin = physicsObj.GetOrigin();
	// The handle has to be given back by FreeCurrentPVS. The loop below has no early return for
	// that reason: a match is remembered in best instead of being returned on the spot.
	const pvsHandle_t pvs = gameLocal.pvs.SetupCurrentPVS(GetPVSAreas(), GetNumPVSAreas());
	kaActor *best = nullptr;
	float bestDist = FAR_AWAY;
	for (kaEntity *ent = gameLocal.activeEntities.Next(); ent; ent = ent->activeNode.Next()) {
		if (ent->fl.hidden || ent->fl.isDormant || !Hostile(this, ent)) {
			continue;
		}
		kaActor *actor = static_cast<kaActor *>(ent);
		// Actors in areas that cannot be visible from the monster's are dropped here, before the
		// costlier CanSee.
		if (!gameLocal.pvs.InCurrentPVS(pvs, actor->GetPVSAreas(), actor->GetNumPVSAreas())) {
			continue;
		}
		const float dist = (actor->GetPhysics()->GetOrigin() - origin).LengthSqr();
		// CanSee is asked only about an actor closer than the best so far. One that is near but
		// hidden from sight leaves bestDist alone, so a visible one farther away can still win.
		if (dist < bestDist && CanSee(actor, useFOV != 0)) {
			best = actor;
			bestDist = dist;
		}
	}
	gameLocal.pvs.FreeCurrentPVS(pvs);
	kaThread::ReturnEntity(best);
}

// The first client actor standing in the view of one of the combat nodes
// the monster targets.
void kaAI::Event_FindEnemyInCombatNodes() {
	if (!gameLocal.InPlayerPVS(this)) {
		kaThread::ReturnEntity(nullptr);
		return;
	}
	for (int i = 0; i < gameLocal.numClients; i++) {
		kaEntity *ent = gameLocal.entities[i];
		if (!Hostile(this, ent)) {
			continue;
		}
		kaActor *actor = static_cast<kaActor *>(ent);
		// The client loop is the outer one, so a lower client slot beats an earlier node in the
		// target list. Targets that are gone or are not combat nodes are passed over.
		for (int j = 0; j < targets.Num(); j++) {
			kaEntity *target = targets[j].GetEntity();
			if (!target || !target->IsType(kaCombatNode::Type)) {
				continue;
			}
			kaCombatNode *node = static_cast<kaCombatNode *>(target);
			// The view tested is the node's, at the actor's present origin. The monster's own
			// sight is not consulted in this loop.
			if (!node->IsDisabled() && node->EntityInView(actor, actor->GetPhysics()->GetOrigin())) {
				kaThread::ReturnEntity(actor);
				return;
			}
		}
	}
	kaThread::ReturnEntity(nullptr);
}

void kaAI::Event_HeardSound(int checkReaction) {
	kaActor *alert = gameLocal.GetAlertEntity();
	// With checkReaction at 0 whoever raised the alert is accepted; otherwise it must be someone
	// the monster attacks on sight. In both cases the monster has to be in the players' visible
	// set.
	if (alert && (!checkReaction || (ReactionTo(alert) & ATTACK_ON_SIGHT)) && gameLocal.InPlayerPVS(this)) {
		const kaVec3 d = alert->GetPhysics()->GetOrigin() - GetPhysics()->GetOrigin();
		// The limit is 2048 units squared, which saves a square root. An alert 2000 units away
		// gives 4000000 and is heard; one at 2100 gives 4410000 and is not.
		if (d.LengthSqr() < 4194304.0f) {
			kaThread::ReturnEntity(alert);
			return;
		}
	}
	kaThread::ReturnEntity(nullptr);
}

// A null entity is a valid way to drop the enemy. Anything else has to be an actor, because
// SetEnemy takes one.
void kaAI::Event_SetEnemy(kaEntity *ent) {
	if (!ent) {
		ClearEnemy();
	} else if (!ent->IsType(kaActor::Type)) {
		gameLocal.Error("'%s' is not an kaActor (player or ai controlled character)", ent->GetName());
	} else {
		SetEnemy(static_cast<kaActor *>(ent));
	}
}

void kaAI::Event_MuzzleFlash(const char *jointname) {
	kaVec3 muzzle;
	kaMat3 axis;
	// Only the position is used; the axis is there because GetMuzzle fills both.
	GetMuzzle(jointname, muzzle, axis);
	TriggerWeaponEffects(muzzle);
}

// A projectile made at the muzzle and carried by the monster (at the joint,
// or by the body without one) until a launch lets it go.
void kaAI::Event_CreateMissile(const char *jointname) {
	if (!projectileDef) {
		gameLocal.Warning("%s (%s) doesn't have a projectile specified", GetName(), GetEntityDefName());
		kaThread::ReturnEntity(nullptr);
		return;
	}
	kaVec3 muzzle;
	kaMat3 axis = viewAxis;
	GetMuzzle(jointname, muzzle, axis);
	// The flight direction is the monster's facing turned into the world by the gravity axis; the
	// axis GetMuzzle fills in is not used for it.
	kaProjectile *made = CreateProjectile(muzzle, viewAxis[0] * physicsObj.GetGravityAxis());
	// When nothing was made there is nothing to bind, and the script receives null.
	if (made) {
		if (jointname && jointname[0]) {
			made->BindToJoint(this, jointname, true);
		} else {
			made->Bind(this, true);
		}
	}
	kaThread::ReturnEntity(made);
}

// Sweeps the projectile's own clip model from inside the monster to the muzzle and returns where
// it stops. With a clear way that is the muzzle itself; with a wall 6 units along a 10 unit way it
// is a point just before the wall. The monster is passed as the entity to ignore, since the sweep
// starts within its bounds.
kaVec3 kaAI::ClearMuzzle(kaProjectile *proj, const kaVec3 &muzzle, const kaMat3 &axis) {
	const kaVec3 start =
		LaunchStartPoint(physicsObj.GetAbsBounds(), ProjectileBounds(proj, axis), muzzle, viewAxis[0]);
	trace_t tr;
	gameLocal.clip.Translation(tr, start, muzzle, proj->GetPhysics()->GetClipModel(), axis, PROJECTILE_CONTENTS,
		this);
	return tr.endPos;
}

// Launches the carried projectile (or a new one) from the point along the
// angles; the script gets the projectile before it flies.
void kaAI::Event_LaunchMissile(const kaVec3 &origin, const kaVec3 &angles) {
	if (!projectileDef) {
		gameLocal.Warning("%s (%s) doesn't have a projectile specified", GetName(), GetEntityDefName());
		kaThread::ReturnEntity(nullptr);
		return;
	}
	// The vector is read as angles with the yaw in y; the first row of the matrix is the direction
	// of flight.
	const kaMat3 axis = kaAngles(angles.x, angles.y, angles.z).ToMat3();
	// CreateProjectile records what it makes in the projectile field, which is why its return
	// value is not needed and the field is read again below.
	if (!projectile.GetEntity()) {
		CreateProjectile(origin, axis[0]);
	}
	kaProjectile *proj = projectile.GetEntity();
	const kaVec3 start = ClearMuzzle(proj, origin, axis);
	kaThread::ReturnEntity(proj);
	proj->Launch(start, axis[0], vec3_origin, 0.0f, 1.0f, 1.0f);
	// Letting go of the reference makes the next launch create a new projectile instead of
	// launching this one again.
	projectile = nullptr;
	TriggerWeaponEffects(start);
	lastAttackTime = gameLocal.time;
}

// A projectile of the named declaration fired from the "pistol" joint at
// the enemy; the carried projectile and the attack time are left alone.
void kaAI::Event_LaunchProjectile(const char *entityDefName) {
	const kaDict *def = gameLocal.FindEntityDefDict(entityDefName);
	kaEntity *ent = nullptr;
	if (def) {
		gameLocal.SpawnEntityDef(*def, &ent, false);
	}
	// A missing declaration and a failed spawn both leave ent null, so one message covers the two
	// cases.
	if (!ent) {
		gameLocal.Error(CAUSE_NOT_FOUND, "Could not spawn entityDef '%s'", entityDefName);
	}
	if (!ent->IsType(kaProjectile::Type)) {
		// The name is copied before the delete because the message is built after the entity is
		// gone.
		const kaStr className = ent->GetClassname();
		delete ent;
		gameLocal.Error(CAUSE_BAD_FORMAT, "'%s' is not an kaProjectile", className.c_str());
	}
	kaProjectile *proj = static_cast<kaProjectile *>(ent);
	const char *const joint = "pistol";
	if (animator.GetJointHandle(joint) == NO_JOINT) {
		// no projectile is left behind in the world by the error
		delete proj;
		gameLocal.Error(CAUSE_NOT_FOUND, "Unknown joint '%s' on %s", joint, GetEntityDefName());
	}
	kaVec3 muzzle;
	kaMat3 axis = viewAxis;
	GetMuzzle(joint, muzzle, axis);
	// Create has to precede ClearMuzzle, which reads the projectile's axis and clip model from its
	// physics object.
	proj->Create(this, muzzle, axis[0]);
	muzzle = ClearMuzzle(proj, muzzle, proj->GetPhysics()->GetAxis());
	kaVec3 dir;
	// The aim is taken from the cleared muzzle, not from the joint, so the direction fits the
	// point the shot really starts from.
	GetAimDir(muzzle, enemy.GetEntity(), this, dir);
	proj->Launch(muzzle, dir, vec3_origin, 0.0f, 1.0f, 1.0f);
	TriggerWeaponEffects(muzzle);
}

void kaAI::Event_AttackMissile(const char *jointname) {
	kaThread::ReturnEntity(LaunchProjectile(jointname, enemy.GetEntity(), true));
}

void kaAI::Event_FireMissileAtTarget(const char *jointname, const char *targetname) {
	kaEntity *target = gameLocal.FindEntity(targetname);
	// An unknown name only draws a warning; LaunchProjectile is still called, with a null target.
	if (!target) {
		gameLocal.Warning("Entity '%s' not found for 'fireMissileAtTarget'", targetname);
	}
	kaThread::ReturnEntity(LaunchProjectile(jointname, target, false));
}

void kaAI::Event_AttackMelee(const char *meleeDefName) {
	ReturnBool(AttackMelee(meleeDefName));
}

void kaAI::Event_BeginAttack(const char *name) {
	BeginAttack(name);
}

void kaAI::Event_EndAttack() {
	EndAttack();
}

void kaAI::Event_EnemyPositionValid() {
	ReturnBool(EnemyPositionValid());
}

void kaAI::Event_LocateEnemy() {
	kaActor *enemyEnt = enemy.GetEntity();
	if (!enemyEnt) {
		return;
	}
	int areaNum = 0;
	// Overwrites lastReachableEnemyPos with the enemy's present navigation position before the two
	// calls that follow. The area number is required by the call but not kept.
	enemyEnt->GetAASLocation(aas, lastReachableEnemyPos, areaNum);
	SetEnemyPosition();
	UpdateEnemyPosition();
}

void kaAI::Event_GetEnemy() {
	kaThread::ReturnEntity(enemy.GetEntity());
}

void kaAI::Event_GetEnemyPos() {
	// This is where the enemy was last seen, which may differ from where it is now.
	// Event_EnemyRange, by contrast, measures to its present origin.
	kaThread::ReturnVector(lastSeenEnemyPos);
}

void kaAI::Event_GetEnemyEyePos() {
	kaThread::ReturnVector(lastSeenEnemyPos + lastSeenEnemyEyeOffset);
}

void kaAI::Event_EnemyRange() {
	kaActor *foe = enemy.GetEntity();
	kaThread::ReturnFloat(
		foe ? (foe->GetPhysics()->GetOrigin() - physicsObj.GetOrigin()).Length() : FAR_AWAY);
}

void kaAI::Event_EnemyRange2D() {
	kaActor *foe = enemy.GetEntity();
	// Height is ignored. An enemy 300 units away on the ground plane and 400 above is at range 300
	// here but at 500 in Event_EnemyRange.
	kaThread::ReturnFloat(foe ? (foe->GetPhysics()->GetOrigin().ToVec2() - physicsObj.GetOrigin().ToVec2()).Length()
							  : FAR_AWAY);
}

void kaAI::Event_PredictEnemyPos(float time) {
	kaActor *foe = enemy.GetEntity();
	if (!foe) {
		// Without an enemy the script gets the monster's own position, so the result is still a
		// usable point.
		kaThread::ReturnVector(physicsObj.GetOrigin());
		return;
	}
	// A ledge ends the prediction unless the monster flies. The choice goes by the monster's move
	// type, not the enemy's.
	const int stop =
		move.moveType == MOVETYPE_FLY ? PREDICT_STOP_BLOCKED : PREDICT_STOP_BLOCKED | PREDICT_STOP_LEDGE;
	const int ms = int(time * 1000.0f);
	predictedPath_s path;
	// The prediction starts from the last seen position but uses the enemy's present velocity. The
	// script's time is in seconds, so 0.5 becomes 500 ms.
	PredictPath(foe, aas, lastSeenEnemyPos, foe->GetPhysics()->GetLinearVelocity(), ms, ms, stop, path);
	kaThread::ReturnVector(path.finalPos);
}

void kaAI::Event_WakeOnFlashlight(int enable) {
	wakeOnFlashlight = enable != 0;
}

// ---- what the monster sees

void kaAI::Event_CanSeeEntity(kaEntity *ent) {
	// The false turns the field of view test off, so an entity behind the monster can count as
	// seen. Null answers 0.
	ReturnBool(ent && CanSee(ent, false));
}

void kaAI::Event_EntityInAttackCone(kaEntity *ent) {
	if (!ent) {
		kaThread::ReturnInt(0);
		return;
	}
	const kaVec3 &gravityNormal = physicsObj.GetGravityNormal();
	kaVec3 dir = ent->GetPhysics()->GetOrigin() - GetEyePosition();
	// Removes the part along gravity so that only the heading counts. With gravity (0, 0, -1), a
	// direction of (30, 40, 50) becomes (30, 40, 0).
	dir -= gravityNormal * (dir * gravityNormal);
	dir.Normalize();
	const float yaw = dir.ToYaw();
	const float cone = spawnArgs.GetFloat("attack_cone", "70");
	// The cone is centred on idealYaw, the heading the monster is turning to, and spans half its
	// angle to either side: 35 degrees by default. Normalizing handles the wrap: an ideal yaw of
	// 170 and a target at -170 differ by 340, which becomes -20 and lies inside.
	ReturnBool(std::fabs(kaMath::AngleNormalize180(idealYaw - yaw)) < cone * 0.5f);
}

void kaAI::Event_FindActorsInBounds(const kaVec3 &mins, const kaVec3 &maxs) {
	// Static to keep so large an array off the stack. Its contents matter only until this call
	// returns.
	static kaEntity *entityList[MAX_TOUCHING];
	const int num = gameLocal.clip.EntitiesTouchingBounds(kaBounds(mins, maxs), CONTENTS_BODY, entityList,
		MAX_TOUCHING);
	for (int i = 0; i < num; i++) {
		kaEntity *ent = entityList[i];
		// The first match in the order of the clip query is returned, which need not be the
		// nearest. The monster's own body can lie within the bounds and has to be skipped.
		if (ent != this && !ent->IsHidden() && ent->health > 0 && ent->IsType(kaActor::Type)) {
			kaThread::ReturnEntity(ent);
			return;
		}
	}
	kaThread::ReturnEntity(nullptr);
}

// ---- whether the monster can hit its enemy

kaVec3 kaAI::JointPoint(const char *jointname) {
	// Gives the joint's world position at the current game time. An unknown joint raises an error,
	// so callers need no failure value.
	const jointHandle_t joint = animator.GetJointHandle(jointname);
	if (joint == NO_JOINT) {
		gameLocal.Error(CAUSE_NOT_FOUND, "Unknown joint '%s' on %s", jointname, GetEntityDefName());
	}
	kaVec3 jointPos;
	kaMat3 axis;
	animator.GetJointTransform(joint, gameLocal.time, jointPos, axis);
	kaVec3 point;
	AnimatorJointToWorld(jointPos, point);
	return point;
}

// The answer of this game time, made by the check when there is none yet:
// the same game time never traces twice, whichever event asked first.
template <class Check>
void kaAI::CachedHitCheck(Check check) {
	kaActor *foe = enemy.GetEntity();
	// Tested before the cache is looked at, so an enemy lost or out of sight gives 0 even when a
	// positive answer is stored for this game time.
	if (!AI_ENEMY_VISIBLE || !foe) {
		kaThread::ReturnInt(0);
		return;
	}
	if (hitCheckTime != gameLocal.time) {
		hitCheckTime = gameLocal.time;
		hitCheckResult = check(foe);
	}
	ReturnBool(hitCheckResult);
}

void kaAI::Event_CanHitEnemy() {
	CachedHitCheck([this](kaActor *foe) {
		const kaVec3 from = GetEyePosition();
		kaVec3 dir = foe->GetEyePosition() - from;
		dir.Normalize();
		trace_t tr;
		// A point is traced along the line through the enemy's eyes and far beyond, so a hit on
		// the enemy shows up as a hit rather than as a trace that merely ended there.
		gameLocal.clip.Translation(tr, from, from + dir * FIRE_RANGE, nullptr, mat3_identity,
			CONTENTS_SOLID | CONTENTS_BODY, this);
		kaEntity *hit = gameLocal.GetTraceEntity(tr);
		// Hitting nothing over the whole range also counts as a clear line.
		if (tr.fraction >= 1.0f || hit == foe) {
			return true;
		}
		// a monster in the way is only hit when it is of another team
		return hit && hit->IsType(kaAI::Type) && static_cast<kaAI *>(hit)->team != team;
	});
}

void kaAI::Event_CanHitEnemyFromJoint(const char *jointname) {
	CachedHitCheck([this, jointname](kaActor *foe) {
		// The joint is looked up inside the check, so its name is examined only when no answer is
		// stored for this game time.
		kaVec3 muzzle = JointPoint(jointname);

		// Must run first: the lines below read the bounds of projectileClipModel and trace with
		// it.
		CreateProjectileClipModel();
		const kaVec3 start = LaunchStartPoint(physicsObj.GetAbsBounds(), projectileClipModel->GetBounds(),
			physicsObj.GetOrigin(), viewAxis[0]);
		trace_t tr;
		gameLocal.clip.Translation(tr, start, muzzle, projectileClipModel, mat3_identity,
			CONTENTS_SOLID | CONTENTS_BODY, this);
		// Where the first trace stopped becomes the muzzle, which keeps the second trace from
		// starting behind a wall the joint reaches through.
		muzzle = tr.endPos;
		gameLocal.clip.Translation(tr, muzzle, foe->GetEyePosition(), projectileClipModel, mat3_identity,
			CONTENTS_SOLID | CONTENTS_BODY, this);
		// This trace ends at the enemy's eyes, so getting there unhindered is a hit. Unlike in
		// Event_CanHitEnemy, a monster of another team in the way blocks the shot.
		return tr.fraction >= 1.0f || gameLocal.GetTraceEntity(tr) == foe;
	});
}

void kaAI::Event_CanHitEnemyFromAnim(const char *animname) {
	// The result of the long way below is not cached; only the close case goes through the shared
	// answer, by way of Event_CanHitEnemy.
	kaActor *foe = enemy.GetEntity();
	if (!AI_ENEMY_VISIBLE || !foe) {
		kaThread::ReturnInt(0);
		return;
	}
	const int anim = GetAnim(ANIMCHANNEL_LEGS, animname);
	if (!anim) {
		kaThread::ReturnInt(0);
		return;
	}
	// close by, the plain line of fire decides
	if (physicsObj.GetAbsBounds().Expand(CLOSE_RANGE).IntersectsBounds(foe->GetPhysics()->GetAbsBounds())) {
		Event_CanHitEnemy();
		return;
	}
	const kaVec3 &org = physicsObj.GetOrigin();
	const kaMat3 &gravityAxis = physicsObj.GetGravityAxis();
	// Works in the monster's gravity frame and drops the height, so the axis built from it only
	// turns about the vertical.
	kaVec3 dir = (lastSeenEnemyPos - org) * gravityAxis.Transpose();
	dir.z = 0.0f;
	dir.Normalize();
	const kaMat3 axis = dir.ToMat3();
	// Places the muzzle as if the monster already faced the enemy's last seen position. With an
	// offset of (20, 0, 40) and the enemy along +y, the muzzle lies at org + (0, 20, 40).
	kaVec3 muzzle = org + missileLaunchOffsets[anim] * axis;

	CreateProjectileClipModel();
	const kaVec3 start =
		LaunchStartPoint(physicsObj.GetAbsBounds(), projectileClipModel->GetBounds(), org, viewAxis[0]);
	trace_t tr;
	gameLocal.clip.Translation(tr, start, muzzle, projectileClipModel, mat3_identity, PROJECTILE_CONTENTS, this);
	muzzle = tr.endPos;
	kaVec3 aimDir;
	// The direction itself is thrown away; whether GetAimDir found one is the answer.
	ReturnBool(GetAimDir(muzzle, foe, this, aimDir));
}

// ---- attacks

void kaAI::Event_DirectDamage(kaEntity *damageTarget, const char *damageDefName) {
	DirectDamage(damageDefName, damageTarget);
}

void kaAI::Event_RadiusDamageFromJoint(const char *jointname, const char *damageDefName) {
	kaVec3 centre = physicsObj.GetOrigin();
	// A null or empty joint name keeps the monster's origin as the centre, while a name that does
	// not exist is an error.
	if (jointname && jointname[0]) {
		const jointHandle_t joint = animator.GetJointHandle(jointname);
		if (joint == NO_JOINT) {
			gameLocal.Error(CAUSE_NOT_FOUND, "Unknown joint '%s' on %s", jointname, GetEntityDefName());
		}
		kaMat3 axis;
		GetJointWorldTransform(joint, gameLocal.time, centre, axis);
	}
	gameLocal.RadiusDamage(centre, this, this, this, this, damageDefName);
}

void kaAI::Event_MeleeAttackToJoint(const char *jointname, const char *meleeDefName) {
	const kaVec3 end = JointPoint(jointname);
	const kaVec3 start = GetEyePosition();
	if (ai_debugMove.GetBool() && gameRenderWorld) {
		gameRenderWorld->DebugLine(colorYellow, start, end, gameLocal.msec);
	}
	trace_t tr;
	// The swing is a trace from the eyes to the joint, so whatever stands between them takes its
	// place.
	gameLocal.clip.TranslationEntities(tr, start, end, nullptr, mat3_identity, CONTENTS_SOLID | CONTENTS_BODY,
		this);
	kaEntity *hit = tr.fraction < 1.0f ? gameLocal.GetTraceEntity(tr) : nullptr;
	// Any actor that is struck takes the damage, whether or not it is the current enemy.
	if (hit && hit->IsType(kaActor::Type)) {
		DirectDamage(meleeDefName, hit);
		kaThread::ReturnInt(1);
		return;
	}
	kaThread::ReturnInt(0);
}

void kaAI::Event_TestMeleeAttack() {
	ReturnBool(TestMelee());
}

// A flyer charges at the enemy's eyes raised by its fly offset, a walker
// at its feet.
kaVec3 kaAI::ChargeGoal(const kaActor *foe) const {
	if (move.moveType == MOVETYPE_FLY) {
		// Subtracting the gravity normal moves upwards. With gravity pointing down, eyes at height
		// 100 and a fly offset of 32, the goal lies at height 132.
		return foe->GetEyePosition() - foe->GetPhysics()->GetGravityNormal() * float(flyOffset);
	}
	return foe->GetPhysics()->GetOrigin();
}

void kaAI::Event_ChargeAttack(const char *damageDefName) {
	// The status is set to failure before the enemy is looked up, so a script that finds no charge
	// under way can read why from the move status.
	StopMove(MOVE_STATUS_DEST_NOT_FOUND);
	kaActor *foe = enemy.GetEntity();
	if (!foe) {
		return;
	}
	// The goal is taken once, at the start. The direct move heads for that point and is not given
	// the enemy to follow.
	const kaVec3 goal = ChargeGoal(foe);
	BeginAttack(damageDefName);
	DirectMoveToPosition(goal);
	TurnToward(goal);
}

void kaAI::Event_TestChargeAttack() {
	kaActor *foe = enemy.GetEntity();
	if (!foe) {
		kaThread::ReturnFloat(0.0f);
		return;
	}
	const kaVec3 &org = physicsObj.GetOrigin();
	const kaVec3 goal = ChargeGoal(foe);
	const int stop = move.moveType == MOVETYPE_FLY
						 ? PREDICT_STOP_BLOCKED
						 : PREDICT_STOP_BLOCKED | PREDICT_STOP_LEDGE | PREDICT_STOP_OBSTACLE;
	predictedPath_s path;
	// The offset to the goal is passed as a velocity over 1000 ms, so an unhindered prediction
	// ends exactly at the goal: one 300 units away is approached at 300 units per second.
	PredictPath(this, aas, org, goal - org, 1000, 1000, stop, path);
	if (ai_debugMove.GetBool() && gameRenderWorld) {
		gameRenderWorld->DebugLine(colorGreen, org, goal, gameLocal.msec);
		// The box turns red for any stop, including one caused by the enemy itself, although that
		// case is answered as a success below.
		gameRenderWorld->DebugBounds(path.finalEvent == 0 ? colorYellow : colorRed, physicsObj.GetBounds(), goal,
			gameLocal.msec);
	}
	// Running into the enemy is what a charge is for, so it counts like a free path.
	if (path.finalEvent == 0 || path.blockingEntity == foe) {
		const float distSqr = (goal - org).LengthSqr();
		// The squared length times its inverse root is the length, about 90000 / 300 = 300. The
		// script gets the distance for a possible charge and 0 for a blocked one.
		kaThread::ReturnFloat(distSqr * kaMath::InvSqrtFast(distSqr));
	} else {
		kaThread::ReturnFloat(0.0f);
	}
}

void kaAI::Event_TestAnimAttack(const char *animname) {
	const int anim = GetAnim(ANIMCHANNEL_LEGS, animname);
	if (!anim) {
		gameLocal.DWarning("missing '%s' animation on '%s' (%s)", animname, GetName(), GetEntityDefName());
		kaThread::ReturnInt(0);
		return;
	}
	const int stop = move.moveType == MOVETYPE_FLY
						 ? PREDICT_STOP_BLOCKED
						 : PREDICT_STOP_BLOCKED | PREDICT_STOP_LEDGE | PREDICT_STOP_OBSTACLE;
	predictedPath_s path;
	// The anim's total movement serves as the velocity for 1000 ms, so the prediction covers just
	// the distance the anim would.
	PredictPath(this, aas, physicsObj.GetOrigin(), animator.GetAnim(anim)->TotalMovementDelta(), 1000, 1000, stop,
		path);
	// Success means the move is stopped by the enemy. The first test keeps a path blocked by no
	// entity from matching an absent enemy, as both would be null.
	ReturnBool(path.blockingEntity && path.blockingEntity == enemy.GetEntity());
}

void kaAI::Event_ThrowMoveable() {
	ThrowFirstBound(this, [](kaEntity *ent) { return ent->IsType(kaMoveable::Type); });
}

void kaAI::Event_ThrowAF() {
	ThrowFirstBound(this, [](kaEntity *ent) { return ent->IsType(kaAFEntity_Base::Type); });
}

// ---- talking

void kaAI::Event_SetTalkTarget(kaEntity *target) {
	if (target && !target->IsType(kaActor::Type)) {
		gameLocal.Error("Cannot set talk target to '%s'.  Not a character or player.", target->GetName());
	}
	// Null is allowed: it clears the target, and AI_TALK drops with it, so the flag and the
	// reference change together.
	talkTarget = static_cast<kaActor *>(target);
	AI_TALK = target != nullptr;
}

void kaAI::Event_GetTalkTarget() {
	kaThread::ReturnEntity(talkTarget.GetEntity());
}

void kaAI::Event_SetTalkState(int state) {
	// Checked before the cast, since talkState_t must hold one of the values below
	// NUM_TALK_STATES.
	if (state < 0 || state >= NUM_TALK_STATES) {
		gameLocal.Error("Invalid talk state (%d)", state);
	}
	talkState = talkState_t(state);
}
