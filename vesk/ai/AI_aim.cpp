// The monster's aim at a target, its projectile, the smoke it carries on its
// joints, its muzzle-flash light, and kicking moveables aside.
#include <cstring>

#include "framework/decl/DeclManager.h"
#include "vesk/Game_local.h"
#include "vesk/effects/SmokeParticles.h"
#include "vesk/gamesys/ThinkFlags.h"
#include "vesk/af/AFEntity.h"
#include "vesk/ai/AI.h"
#include "vesk/ai/AICVars.h"
#include "vesk/player/Harvest.h"
#include "vesk/weapons/Projectile.h"
#include "vesk/world/Moveable.h"
#include "vesk/world/WorldCVars.h"

namespace {

const int PROJECTILE_CLIP_MASK = 0x801;
const int MAX_KICK_CLIP_MODELS = 4096;

// A moveable whose physics can be pushed: what a monster kicks aside.
bool IsPushable(const kaEntity *ent) {
	return ent->IsType(kaMoveable::Type) && ent->GetPhysics()->IsPushable();
}

}  // namespace

bool kaAI::IsPushableMoveable(const kaEntity *ent) const {
	return IsPushable(ent);
}

// Returns true only when a trajectory to the target was found. On false aimDir is still written:
// the facing when there is no target or projectile definition, otherwise what the last failed
// search left there.
bool kaAI::GetAimDir(const kaVec3 &firePos, kaEntity *aimAtEnt, const kaEntity *ignore, kaVec3 &aimDir) const {
	if (!aimAtEnt || !projectileDef) {
		aimDir = viewAxis[0] * physicsObj.GetGravityAxis();
		return false;
	}
	// The clip model is made on first use and then kept, hence the cast in a const method.
	if (!projectileClipModel) {
		const_cast<kaAI *>(this)->CreateProjectileClipModel();
	}

	kaVec3 targetPos1;
	kaVec3 targetPos2;
	const bool actor = aimAtEnt->IsType(kaActor::Type);
	// The enemy is aimed at where it was last seen, so a monster does not track one it has lost.
	// Other actors are aimed at where they stand now.
	if (aimAtEnt == enemy.GetEntity()) {
		static_cast<kaActor *>(aimAtEnt)->GetAIAimTargets(lastSeenEnemyPos, targetPos1, targetPos2);
	} else if (actor) {
		static_cast<kaActor *>(aimAtEnt)->GetAIAimTargets(aimAtEnt->GetPhysics()->GetOrigin(), targetPos1, targetPos2);
	} else {
		// Something that is not an actor offers one point, its bounds' centre, which is why the
		// second try at the end is for actors only.
		targetPos1 = targetPos2 = aimAtEnt->GetPhysics()->GetAbsBounds().GetCenter();
	}
	if (team == 0 && !std::strcmp(aimAtEnt->GetEntityDefName(), "monster_demon_vulgar")) {
		targetPos1.z -= 28.0f;
		targetPos2.z -= 12.0f;
	}

	const int drawTime = ai_debugTrajectory.GetBool() ? 1000 : 0;
	const auto tryTarget = [&](const kaVec3 &target) {
		// The permitted arc height grows with distance: at 400 units, a ratio of 0.5 would allow
		// 200.
		const float maxHeight = (target - firePos).Length() * projectileHeightToDistanceRatio;
		return PredictTrajectory(firePos, target, projectileSpeed, projectileGravity, projectileClipModel,
			PROJECTILE_CLIP_MASK, maxHeight, ignore, aimAtEnt, drawTime, aimDir);
	};
	if (tryTarget(targetPos1)) {
		return true;
	}
	return actor && tryTarget(targetPos2);
}

// Needs a non-null projectileDef. A projectile still held from an earlier call is reused rather
// than spawned again, but Create runs on each call, so the position and direction are always the
// latest ones.
kaProjectile *kaAI::CreateProjectile(const kaVec3 &pos, const kaVec3 &dir) {
	if (!projectile.GetEntity()) {
		kaEntity *ent = nullptr;
		gameLocal.SpawnEntityDef(*projectileDef, &ent, false);
		if (!ent) {
			gameLocal.Error(CAUSE_NOT_FOUND, "Could not spawn entityDef '%s'", projectileDef->GetString("classname"));
		}
		if (!ent->IsType(kaProjectile::Type)) {
			// The name is fetched before the delete, as the entity cannot be asked for it
			// afterwards.
			const char *className = ent->GetClassname();
			delete ent;
			gameLocal.Error(CAUSE_BAD_FORMAT, "'%s' is not an kaProjectile", className);
		}
		projectile = static_cast<kaProjectile *>(ent);
	}
	projectile.GetEntity()->Create(this, pos, dir);
	return projectile.GetEntity();
}

// Adds one emitter for each non-empty spawn argument whose key has the prefix. Passing the
// previous match back to MatchPrefix continues the walk.
void kaAI::SpawnParticles(const char *keyPrefix) {
	for (const kaKeyValue *kv = spawnArgs.MatchPrefix(keyPrefix); kv; kv = spawnArgs.MatchPrefix(keyPrefix, kv)) {
		const kaStr &value = kv->GetValue();
		if (!value.Length()) {
			continue;
		}
		kaStr particleName = value;
		kaStr jointName = value;
		const int dash = value.Find('-');
		// The value splits at a dash: "smoke-head" has it at index 5 of 10 characters, giving
		// "smoke" and a joint of 10 - 5 - 1 = 4 characters, "head". Without a dash, or with one in
		// front, the whole value serves as both names.
		if (dash > 0) {
			particleName = value.Left(dash);
			jointName = value.Right(value.Length() - dash - 1);
		}
		particleEmitter_s pe;
		// Defaults that UpdateParticles skips, since the emitter is appended whatever
		// SpawnParticlesOnJoint does with it.
		pe.particle = nullptr;
		pe.time = 0;
		pe.joint = NO_JOINT;
		SpawnParticlesOnJoint(pe, particleName.c_str(), jointName.c_str());
		particles.Append(pe);
	}
}

void kaAI::UpdateParticles() {
	// Hiding only pauses the work: the think flag stays set, so the smoke resumes once the monster
	// is shown.
	if (!(thinkFlags & TH_UPDATEPARTICLES) || IsHidden()) {
		return;
	}
	if (particles.Num() == 0) {
		BecomeInactive(TH_UPDATEPARTICLES);
		return;
	}
	int alive = 0;
	for (int i = 0; i < particles.Num(); i++) {
		particleEmitter_s &pe = particles[i];
		// A zero time marks an emitter as stopped.
		if (!pe.particle || !pe.time) {
			continue;
		}
		const SetTimeState ts(timeGroup);
		kaVec3 realVector;
		kaMat3 realAxis;
		// With an active articulated figure the smoke comes from the physics origin, unrotated,
		// instead of from the animated joint.
		if (IsActiveAF()) {
			realAxis = mat3_identity;
			realVector = GetPhysics()->GetOrigin();
		} else {
			kaVec3 jointPos;
			animator.GetJointTransform(pe.joint, gameLocal.time, jointPos, realAxis);
			realAxis *= renderEntity.axis;
			AnimatorJointToWorld(jointPos, realVector);
		}
		// Maps the random 0 to 1 onto -1 to 1, so 0.75 becomes 0.5.
		const float diversity = 2.0f * (gameLocal.random.RandomFloat() - 0.5f);
		bool running = gameLocal.smokeParticles &&
					   gameLocal.smokeParticles->EmitSmoke(pe.particle, pe.time, diversity, realVector, realAxis, timeGroup);
		// A finished emitter either starts over from the current time or is stopped with a zero
		// time. Only running ones count, and when none is left the think flag is dropped.
		if (!running && restartParticles) {
			pe.time = gameLocal.time;
			running = true;
		} else if (!running) {
			pe.time = 0;
		}
		alive += running;
	}
	if (alive == 0) {
		BecomeInactive(TH_UPDATEPARTICLES);
	}
}

void kaAI::UpdateMuzzleFlash() {
	// A handle of -1 means no light exists. Clearing it on expiry keeps the light from being freed
	// twice.
	if (muzzleFlashHandle == -1) {
		return;
	}
	if (gameLocal.time >= muzzleFlashEnd) {
		if (gameRenderWorld) {
			gameRenderWorld->FreeLightDef(muzzleFlashHandle);
		}
		muzzleFlashHandle = -1;
		return;
	}
	kaVec3 muzzle;
	animator.GetJointTransform(flashJoint, gameLocal.time, muzzle, muzzleFlashLight.axis);
	AnimatorJointToWorld(muzzle, muzzleFlashLight.origin);
	if (gameRenderWorld) {
		gameRenderWorld->UpdateLightDef(muzzleFlashHandle, &muzzleFlashLight);
	}
}

// The order matters: the model offset is added in model space, then the view axis turns the sum,
// then the gravity axis, and the origin is added last.
void kaAI::AnimatorJointToWorld(const kaVec3 &jointPos, kaVec3 &world) const {
	world = physicsObj.GetOrigin() + ((jointPos + modelOffset) * viewAxis) * physicsObj.GetGravityAxis();
}

void kaAI::KickObstacles(const kaVec3 &dir, float force, kaEntity *alwaysKick) {
	const kaVec3 &org = physicsObj.GetOrigin();
	kaBounds bounds = physicsObj.GetAbsBounds();
	// The search box is the monster's own, moved 32 units along dir and grown by 8, then stretched
	// to take in its origin so that the ground between is covered.
	bounds.TranslateSelf(dir * 32.0f);
	bounds.ExpandSelf(8.0f);
	bounds.AddPoint(org);

	kaClipModel *clipModels[MAX_KICK_CLIP_MODELS];
	const int num = gameLocal.clip.ClipModelsTouchingBounds(bounds, physicsObj.GetClipMask(), clipModels,
		MAX_KICK_CLIP_MODELS);
	const auto kick = [&](kaEntity *ent) {
		kaVec3 n = ent->GetPhysics()->GetOrigin() - org;
		n.NormalizeFast();
		// c lies between -1 and 1. With n = (1, 0, 0) and c = 1 the push is (1, 0.5, 0.5) before
		// scaling. Multiplying by mass gives light and heavy objects the same change of speed.
		const float c = 2.0f * gameLocal.random.RandomFloat() - 1.0f;
		// away, somewhat up, and somewhat aside at random
		const kaVec3 impulse =
			kaVec3(n.x - 0.5f * c * n.y, n.y + 0.5f * c * n.x, n.z + 0.5f) * (force * ent->GetPhysics()->GetMass());
		ent->ApplyImpulse(this, 0, ent->GetPhysics()->GetOrigin(), impulse);
	};
	for (int i = 0; i < num; i++) {
		kaEntity *ent = clipModels[i]->GetEntity();
		// alwaysKick is passed over here because it gets its kick after the loop, even if it was
		// outside the box or is not a pushable moveable.
		if (!ent || ent == alwaysKick || !clipModels[i]->IsTraceModel() || !IsPushableMoveable(ent)) {
			continue;
		}
		kick(ent);
	}
	if (alwaysKick) {
		kick(alwaysKick);
	}
}

void kaAI::Gib(const kaVec3 &dir, const char *damageDefName) {
	kaEntity *harvestable = harvestEntity.GetEntity();
	// The harvestable is gibbed before the base class gibs the body, and only if the entity still
	// exists and has that type.
	if (harvestable && harvestable->IsType(kaHarvestable::Type)) {
		static_cast<kaHarvestable *>(harvestable)->Gib();
	}
	kaActor::Gib(dir, damageDefName);
}
