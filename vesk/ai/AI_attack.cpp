// The monster's attacks: melee strikes of a damage definition on the enemy
// in reach, projectiles launched from a muzzle with jitter, cone and spread,
// the muzzle flash, and the feedback of the damage it deals and takes.
#include <cmath>

#include "framework/ContentsFlags.h"
#include "framework/decl/DeclManager.h"
#include "kalib/Color.h"
#include "kalib/geometry/TraceModel.h"
#include "vesk/Game_local.h"
#include "vesk/SysCvar.h"
#include "vesk/ai/AI.h"
#include "vesk/ai/AICVars.h"
#include "vesk/player/Player.h"
#include "vesk/weapons/Projectile.h"
#include "vesk/weapons/WeaponCVars.h"

namespace {

// The channel of melee hit and miss sounds.
const int SND_CHANNEL_MELEE = 13;
const int PROJECTILE_CLIP_MASK = 0x801;  // solid and monster clip
// How far ahead of the origin the muzzle of a monster without a joint is.
const float DEFAULT_MUZZLE_AHEAD = 14.0f;
// The reach box grows this much above and below the monster's bounds.
const float MELEE_BOX_GROWTH = 4.0f;
// A lethal strike on the player misses within the first second of every
// window of at least five seconds.
const int SAVING_THROW_MISS_TIME = 1000;
const int SAVING_THROW_WINDOW = 5000;
const int SHADERPARM_TIMEOFFSET = 4;
const int SHADERPARM_DIVERSITY = 5;

// A rotation whose first row is the unit direction.
kaMat3 AxisAlong(const kaVec3 &dir) {
	return dir.ToMat3();
}

}  // namespace

bool kaAI::TestMelee() const {
	kaActor *foe = enemy.GetEntity();
	if (!foe || meleeRange == 0.0f) {
		return false;
	}
	const kaBounds &own = physicsObj.GetBounds();
	kaBounds reach(kaVec3(-meleeRange, -meleeRange, own[0].z - MELEE_BOX_GROWTH),
		kaVec3(meleeRange, meleeRange, own[1].z + MELEE_BOX_GROWTH));
	reach.TranslateSelf(physicsObj.GetOrigin());
	kaBounds enemyBounds = foe->GetPhysics()->GetBounds();
	enemyBounds.TranslateSelf(foe->GetPhysics()->GetOrigin());
	if (ai_debugMove.GetBool() && gameRenderWorld) {
		gameRenderWorld->DebugBounds(colorYellow, reach, vec3_origin, gameLocal.msec);
	}
	if (!reach.IntersectsBounds(enemyBounds)) {
		return false;
	}
	trace_t tr;
	gameLocal.clip.Translation(tr, GetEyePosition(), foe->GetEyePosition(), nullptr, mat3_identity,
		CONTENTS_SOLID | CONTENTS_BODY, this);
	return tr.fraction == 1.0f || gameLocal.GetTraceEntity(tr) == foe;
}

namespace {

// Starts the sound the definition names under the key on the melee channel;
// nothing when the key names none.
void PlayMeleeSound(kaEntity *ent, const kaDict *def, const char *key) {
	const char *name = def->GetString(key);
	if (name[0]) {
		ent->StartSoundShader(declManager->FindSound(name), SND_CHANNEL_MELEE, 0, false, nullptr);
	}
}

}  // namespace

void kaAI::DirectDamage(const char *meleeDefName, kaEntity *ent) {
	const kaDict *def = gameLocal.FindEntityDefDict(meleeDefName, false);
	if (!def) {
		gameLocal.Error("Unknown damage def '%s' on '%s'", meleeDefName, GetName());
	}
	if (!ent) {
		return;
	}
	if (!ent->fl.takedamage) {
		PlayMeleeSound(this, def, "snd_miss");
		return;
	}
	PlayMeleeSound(this, def, "snd_hit");
	const kaVec3 kickDir = def->GetVector("kickDir", "0 0 0");
	const kaVec3 globalKickDir = (kickDir * viewAxis) * physicsObj.GetGravityAxis();
	ent->Damage(this, this, globalKickDir, meleeDefName, 1.0f, NO_JOINT);
	// a running attack hits once
	EndAttack();
}

bool kaAI::AttackMelee(const char *meleeDefName) {
	const kaDict *def = gameLocal.FindEntityDefDict(meleeDefName, false);
	if (!def) {
		gameLocal.Error(CAUSE_NOT_FOUND, "Unknown melee '%s'", meleeDefName);
	}
	kaActor *foe = enemy.GetEntity();
	if (!foe) {
		PlayMeleeSound(this, def, "snd_miss");
		return false;
	}

	bool forceMiss = false;
	const int skill = g_skill.GetInteger();
	if (foe->IsType(kaPlayer::Type) && (skill == 0 || skill == 1)) {
		kaPlayer *player = static_cast<kaPlayer *>(foe);
		int damage = 0;
		int armor = 0;
		// only a measure: the feedback it gives this monster is no hit
		const bool hitEnemy = AI_HIT_ENEMY;
		player->CalcDamagePoints(this, this, def, 1.0f, NO_JOINT, &damage, &armor);
		AI_HIT_ENEMY = hitEnemy;
		if (player->health <= damage) {
			int t = gameLocal.time - player->savingThrowTime;
			if (t > SAVING_THROW_WINDOW) {
				player->savingThrowTime = gameLocal.time;
				t = 0;
			}
			if (t < SAVING_THROW_MISS_TIME) {
				gameLocal.Printf("Saving throw.\n");
				forceMiss = true;
			}
		}
	}
	if (forceMiss || !TestMelee()) {
		PlayMeleeSound(this, def, "snd_miss");
		return false;
	}

	PlayMeleeSound(this, def, "snd_hit");
	const kaVec3 kickDir = def->GetVector("kickDir", "0 0 0");
	const kaVec3 globalKickDir = (kickDir * viewAxis) * physicsObj.GetGravityAxis();
	foe->Damage(this, this, globalKickDir, meleeDefName, 1.0f, NO_JOINT);
	lastAttackTime = gameLocal.time;
	return true;
}

void kaAI::BeginAttack(const char *name) {
	attackName = name;
	lastAttackTime = gameLocal.time;
}

void kaAI::EndAttack() {
	attackName = "";
}

void kaAI::CreateProjectileClipModel() {
	if (projectileClipModel) {
		return;
	}
	kaTraceModel trm;
	trm.SetupBox(kaBounds(kaVec3(-projectileRadius, -projectileRadius, -projectileRadius),
		kaVec3(projectileRadius, projectileRadius, projectileRadius)));
	projectileClipModel = new kaClipModel(trm);
}

void kaAI::RemoveProjectile() {
	if (kaProjectile *prepared = projectile.GetEntity()) {
		prepared->PostEventMS(&EV_Remove, 0);
		projectile = nullptr;
	}
}

void kaAI::GetMuzzle(const char *jointname, kaVec3 &muzzle, kaMat3 &axis) {
	if (jointname && jointname[0]) {
		const jointHandle_t joint = animator.GetJointHandle(jointname);
		if (joint == NO_JOINT) {
			gameLocal.Error(CAUSE_NOT_FOUND, "Unknown joint '%s' on %s", jointname, GetEntityDefName());
		}
		GetJointWorldTransform(joint, gameLocal.time, muzzle, axis);
		return;
	}
	// ahead of the body at half its height; the axis is left as it was
	muzzle = physicsObj.GetOrigin() + (viewAxis[0] * physicsObj.GetGravityAxis()) * DEFAULT_MUZZLE_AHEAD;
	muzzle -= physicsObj.GetGravityNormal() * physicsObj.GetBounds()[1].z * 0.5f;
}

kaProjectile *kaAI::LaunchProjectile(const char *jointname, kaEntity *target, bool clampToAttackCone) {
	if (!projectileDef) {
		gameLocal.Warning("%s (%s) doesn't have a projectile specified", GetName(), GetEntityDefName());
		return nullptr;
	}
	const float attack_accuracy = spawnArgs.GetFloat("attack_accuracy", "7");
	const float attack_cone = spawnArgs.GetFloat("attack_cone", "70");
	const float projectile_spread = spawnArgs.GetFloat("projectile_spread", "0");
	const int num_projectiles = spawnArgs.GetInt("num_projectiles", "1");

	kaVec3 muzzle(vec3_origin);
	kaMat3 axis = viewAxis;
	GetMuzzle(jointname, muzzle, axis);
	if (!projectile.GetEntity()) {
		CreateProjectile(muzzle, axis[0]);
	}
	kaProjectile *lastProjectile = projectile.GetEntity();

	if (target) {
		kaVec3 toTarget = target->GetPhysics()->GetAbsBounds().GetCenter() - muzzle;
		toTarget.Normalize();
		axis = AxisAlong(toTarget);
	} else {
		axis = viewAxis;
	}
	// a projectile's bounds point up: its box is turned to lie along the aim
	kaMat3 coneAxis;
	coneAxis[0] = -axis[2];
	coneAxis[1] = axis[1];
	coneAxis[2] = axis[0];

	if (!spawnArgs.GetBool("forceMuzzle", "0")) {
		// the projectile starts inside the body and is traced out to the muzzle
		const kaBounds &ownerBounds = physicsObj.GetAbsBounds();
		kaBounds projBounds;
		projBounds.FromTransformedBounds(lastProjectile->GetPhysics()->GetClipModel()->GetBounds(), vec3_origin,
			coneAxis);
		kaVec3 start;
		float distance = 0.0f;
		const kaVec3 ownerSize = ownerBounds[1] - ownerBounds[0];
		const kaVec3 projSize = projBounds[1] - projBounds[0];
		if (ownerSize.x > projSize.x && ownerSize.y > projSize.y && ownerSize.z > projSize.z) {
			const kaBounds shrunk(ownerBounds[0] + projBounds[1], ownerBounds[1] + projBounds[0]);
			if (shrunk.RayIntersection(muzzle, viewAxis[0], distance)) {
				start = muzzle + distance * viewAxis[0];
			} else {
				start = ownerBounds.GetCenter();
			}
		} else {
			start = ownerBounds.GetCenter();
		}
		trace_t tr;
		gameLocal.clip.Translation(tr, start, muzzle, lastProjectile->GetPhysics()->GetClipModel(), coneAxis,
			PROJECTILE_CLIP_MASK, this);
		muzzle = tr.endPos;
	}

	kaVec3 dir;
	GetAimDir(muzzle, target, this, dir);
	kaAngles ang = dir.ToAngles();

	// a slow waver of the aim, out of step between monsters
	const double t = double(gameLocal.time + entityNumber * 497) * 0.001;
	ang.pitch += FastSine(float(t * 5.1)) * attack_accuracy;
	ang.yaw += FastSine(float(t * 6.7)) * attack_accuracy;

	if (clampToAttackCone) {
		const float diff = kaMath::AngleNormalize180(ang.yaw - currentYaw);
		if (diff > attack_cone) {
			ang.yaw = currentYaw + attack_cone;
		} else if (diff < -attack_cone) {
			ang.yaw = currentYaw - attack_cone;
		}
	}

	axis = ang.ToMat3();
	const float spreadRad = projectile_spread * kaMath::M_DEG2RAD;
	for (int i = 0; i < num_projectiles; i++) {
		const float angle = sinf(spreadRad * gameLocal.random.RandomFloat());
		const float spin = kaMath::TWO_PI * gameLocal.random.RandomFloat();
		float sinSpin = 0.0f;
		float cosSpin = 0.0f;
		kaMath::SinCos(spin, sinSpin, cosSpin);
		dir = axis[0] + axis[2] * (angle * sinSpin) - axis[1] * (angle * cosSpin);
		dir.Normalize();
		if (!projectile.GetEntity()) {
			CreateProjectile(muzzle, dir);
		}
		lastProjectile = projectile.GetEntity();
		lastProjectile->Launch(muzzle, dir, vec3_origin, 0.0f, 1.0f, 1.0f);
		projectile = nullptr;
	}

	TriggerWeaponEffects(muzzle);
	lastAttackTime = gameLocal.time;
	return lastProjectile;
}

void kaAI::TriggerWeaponEffects(const kaVec3 &) {
	if (!g_muzzleFlash.GetBool()) {
		return;
	}
	renderEntity.shaderParms[SHADERPARM_TIMEOFFSET] = -float(gameLocal.time) * 0.001f;
	renderEntity.shaderParms[SHADERPARM_DIVERSITY] = (gameLocal.random.RandomFloat() - 0.5f) * 2.0f;
	if (flashJoint == NO_JOINT) {
		return;
	}
	kaVec3 org(vec3_origin);
	kaMat3 axis(mat3_identity);
	GetJointWorldTransform(flashJoint, gameLocal.time, org, axis);
	if (muzzleFlashLight.lightRadius.x <= 0.0f) {
		return;
	}
	// placed at the joint now; the think keeps it there while it burns
	muzzleFlashLight.origin = org;
	muzzleFlashLight.axis = axis;
	muzzleFlashLight.shaderParms[SHADERPARM_TIMEOFFSET] = -float(gameLocal.time) * 0.001f;
	if (gameRenderWorld) {
		if (muzzleFlashHandle != -1) {
			gameRenderWorld->UpdateLightDef(muzzleFlashHandle, &muzzleFlashLight);
		} else {
			muzzleFlashHandle = gameRenderWorld->AddLightDef(&muzzleFlashLight);
		}
	}
	muzzleFlashEnd = gameLocal.time + flashTime;
	UpdateVisuals();
}

void kaAI::DamageFeedback(kaEntity *victim, kaEntity *inflictor, int &damage) {
	if (victim == this && inflictor && inflictor->IsType(kaProjectile::Type)) {
		// half of its own fire, rounded up so that a hit still hurts
		damage = (damage + 1) / 2;
	} else if (victim == enemy.GetEntity()) {
		AI_HIT_ENEMY = true;
	}
}
