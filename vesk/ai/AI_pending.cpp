// The least the think needs of enemies, melee and joint effects; each is
// replaced when its part lands.
#include "framework/decl/DeclManager.h"
#include "framework/decl/DeclParticle.h"
#include "kalib/geometry/TraceModel.h"
#include "vesk/Game_local.h"
#include "vesk/SmokeParticles.h"
#include "vesk/ThinkFlags.h"
#include "vesk/ai/AI.h"

// Holds the monster's enemy, melee and particle helpers. Clearing the enemy drops both the list
// link and the reference, so the two stay in step. The position update and direct damage do
// nothing and the melee test answers false, so FlyMove goes on to its push and blocked checks. The
// particle helper fills in an emitter record and emits smoke from it.
void kaAI::ClearEnemy() {
	enemyNode.Remove();
	enemy = nullptr;
}

void kaAI::UpdateEnemyPosition() {}

bool kaAI::TestMelee() const {
	return false;
}

void kaAI::DirectDamage(const char *, kaEntity *) {}

void kaAI::CreateProjectileClipModel() {
	// An existing model is kept even if projectileRadius has changed; MeasureProjectile deletes it
	// so that the next call builds a fresh one.
	if (projectileClipModel) {
		return;
	}
	kaTraceModel trm;
	trm.SetupBox(kaBounds(kaVec3(-projectileRadius, -projectileRadius, -projectileRadius),
		kaVec3(projectileRadius, projectileRadius, projectileRadius)));
	projectileClipModel = new kaClipModel(trm);
}

const kaDeclParticle *kaAI::SpawnParticlesOnJoint(particleEmitter_s &pe, const char *particleName,
	const char *jointName) {
	// No name clears the whole record quietly, while an unknown joint warns and leaves NO_JOINT in
	// it.
	if (!particleName || !particleName[0]) {
		pe = particleEmitter_s{};
		return nullptr;
	}
	pe.joint = animator.GetJointHandle(jointName);
	if (pe.joint == NO_JOINT) {
		gameLocal.Warning("Unknown particleJoint '%s' on '%s'", jointName, GetName());
		pe.time = 0;
		pe.particle = nullptr;
		return nullptr;
	}
	kaVec3 offset;
	kaMat3 axis;
	animator.GetJointTransform(pe.joint, gameLocal.time, offset, axis);
	// The joint offset is relative to the model, so it is turned by the entity's axis before the
	// origin is added.
	const kaVec3 origin = renderEntity.origin + offset * renderEntity.axis;
	BecomeActive(TH_UPDATEPARTICLES);
	// time 0 would not show
	pe.time = gameLocal.time > 1 ? gameLocal.time : 1;
	pe.particle = static_cast<const kaDeclParticle *>(declManager->FindType(DECL_PARTICLE, particleName));
	if (gameLocal.smokeParticles) {
		gameLocal.smokeParticles->EmitSmoke(pe.particle, pe.time, (gameLocal.random.RandomFloat() - 0.5f) * 2.0f,
			origin, axis, timeGroup);
	}
	return pe.particle;
}
