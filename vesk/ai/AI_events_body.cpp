// The monster's script events for its body: solid, non-solid or ragdoll,
// health and damage, death, the burning and shrivelling effects and the
// smoke emitters, where its head looks, and the two waits of the body
// (an animation's action, no more thinking this frame).
#include <cmath>

#include "framework/ContentsFlags.h"
#include "kalib/math/Math.h"
#include "vesk/Game_local.h"
#include "vesk/gamesys/ThinkFlags.h"
#include "vesk/ai/AI.h"
#include "vesk/physics/Physics.h"
#include "vesk/script/Thread.h"
#include "vesk/world/Moveable.h"

namespace {

const int MAX_TOUCHING = 4096;
const int MONSTER_CLIPMASK = CONTENTS_SOLID | CONTENTS_MONSTERCLIP | CONTENTS_BODY;
// the material parameters a burning death drives: when the burn began, and
// how far the body has shrivelled (1 whole, 0.5 shrivelled)
const int PARM_BURN_TIME = 7;
const int PARM_SHRIVEL = 8;
// a death that no hit on a joint caused
const int NO_LOCATION = -1;

// A push away from the monster and upward, with the bit-trick inverse square
// root; straight above the monster the push goes a fixed way.
kaVec3 PushAwayVelocity(const kaVec3 &from, const kaVec3 &to) {
	const float dx = to.x - from.x;
	const float dy = to.y - from.y;
	const float r = kaMath::InvSqrtFast(dx * dx + dy * dy + 900.0f);
	if (std::fabs(dx * r) >= 0.15f || std::fabs(dy * r) >= 0.15f) {
		return kaVec3(dx * r, dy * r, 30.0f * r) * 300.0f;
	}
	return kaVec3(145.2913f, 145.2913f, 217.93695f);
}

}  // namespace

// ---- solid, non-solid and ragdoll

void kaAI::Event_CanBecomeSolid() {
	static kaClipModel *clipModels[MAX_TOUCHING];
	const int num =
		gameLocal.clip.ClipModelsTouchingBounds(physicsObj.GetAbsBounds(), MONSTER_CLIPMASK, clipModels, MAX_TOUCHING);
	bool clear = true;
	for (int i = 0; i < num; i++) {
		kaClipModel *cm = clipModels[i];
		kaEntity *hit = cm->GetEntity();
		if (cm->IsRenderModel() || !hit || hit == this || !hit->fl.takedamage) {
			continue;
		}
		// moveables in the way are pushed off, whatever the answer
		const bool barrel = hit->IsType(kaBarrel::Type) || hit->IsType(kaExplodingBarrel::Type);
		if ((spawnClearMoveables && hit->IsType(kaMoveable::Type)) || barrel) {
			hit->GetPhysics()->SetLinearVelocity(
				PushAwayVelocity(physicsObj.GetOrigin(), hit->GetPhysics()->GetOrigin()));
		}
		if (physicsObj.ClipContents(cm)) {
			clear = false;
		}
	}
	kaThread::ReturnFloat(clear ? 1.0f : 0.0f);
}

void kaAI::Event_BecomeSolid() {
	physicsObj.EnableClip();
	if (spawnArgs.GetBool("big_monster")) {
		physicsObj.SetContents(0);
	} else if (useCombatBBox) {
		physicsObj.SetContents(CONTENTS_BODY | CONTENTS_SOLID);
	} else {
		physicsObj.SetContents(CONTENTS_BODY);
	}
	physicsObj.LinkClip();
	fl.takedamage = !spawnArgs.GetBool("noDamage");
}

void kaAI::Event_BecomeNonSolid() {
	fl.takedamage = false;
	physicsObj.SetContents(0);
	physicsObj.UnlinkClip();
}

void kaAI::Event_BecomeRagdoll() {
	kaThread::ReturnInt(StartRagdoll() ? 1 : 0);
}

void kaAI::Event_StopRagdoll() {
	StopRagdoll();
	SetPhysics(&physicsObj);
}

// ---- health, damage, death

void kaAI::Event_SetHealth(float newHealth) {
	// the script's number toward zero, as every script number converts
	health = int(newHealth);
	fl.takedamage = true;
	AI_DEAD = health < 1;
}

void kaAI::Event_GetHealth() {
	kaThread::ReturnFloat(float(health));
}

void kaAI::Event_AllowDamage() {
	fl.takedamage = true;
}

void kaAI::Event_IgnoreDamage() {
	fl.takedamage = false;
}

void kaAI::Event_Kill() {
	// the death comes when posted events are next serviced, not inside the
	// calling script
	PostEventMS(&AI_RealKill, 0);
}

void kaAI::Event_RealKill() {
	health = 0;
	if (af.IsLoaded()) {
		af.Rest();
		BecomeActive(TH_PHYSICS);
	}
	Killed(this, this, 0, vec3_origin, NO_LOCATION);
}

// ---- burning, shrivelling and smoke

void kaAI::Event_PreBurn() {
	renderEntity.noShadow = true;
	noGrab = true;
}

void kaAI::Event_Burn() {
	renderEntity.shaderParms[PARM_BURN_TIME] = float(gameLocal.time) * 0.001f;
	SpawnParticles("smoke_burnParticleSystem");
	UpdateVisuals();
}

void kaAI::Event_ClearBurn() {
	renderEntity.noShadow = spawnArgs.GetBool("noshadows");
	renderEntity.shaderParms[PARM_BURN_TIME] = 0.0f;
	UpdateVisuals();
}

void kaAI::Event_Shrivel(float shrivel_time) {
	if (kaThread::BeginMultiFrameEvent(this, &AI_Shrivel)) {
		if (shrivel_time <= 0.0f) {
			kaThread::EndMultiFrameEvent(this, &AI_Shrivel);
			return;
		}
		shrivelRate = 0.001f / shrivel_time;
		shrivelStart = gameLocal.time;
	}
	float t = shrivelRate * float(gameLocal.time - shrivelStart);
	if (t > 0.25f) {
		renderEntity.noShadow = true;
	}
	if (t > 1.0f) {
		t = 1.0f;
		kaThread::EndMultiFrameEvent(this, &AI_Shrivel);
	}
	renderEntity.shaderParms[PARM_SHRIVEL] = 1.0f - t * 0.5f;
	UpdateVisuals();
}

void kaAI::Event_SetSmokeVisibility(int num, int on) {
	const int count = particles.Num();
	if (num >= count) {
		gameLocal.Warning("Particle #%d out of range (%d particles) on entity '%s'", num, count, GetName());
		return;
	}
	int time = 0;
	if (on) {
		time = gameLocal.time;
		BecomeActive(TH_UPDATEPARTICLES);
	}
	if (num >= 0) {
		particles[num].time = time;
	} else {
		for (int i = 0; i < count; i++) {
			particles[i].time = time;
		}
	}
	UpdateVisuals();
}

void kaAI::Event_NumSmokeEmitters() {
	kaThread::ReturnInt(particles.Num());
}

// ---- looks

void kaAI::Event_LookAtEntity(kaEntity *ent, float duration) {
	if (ent == this) {
		ent = nullptr;
	}
	const int until = gameLocal.time + int(duration * 1000.0f);
	// a look that is still on only lasts longer
	if (ent == focusEntity.GetEntity() && focusTime >= gameLocal.time) {
		focusTime = until;
		return;
	}
	focusEntity = ent;
	nextBlinkTime = 0;
	alignHeadTime = gameLocal.time;
	forceAlignHeadTime = gameLocal.time + 1000;
	focusTime = until;
}

void kaAI::Event_LookAtEnemy(float duration) {
	Event_LookAtEntity(enemy.GetEntity(), duration);
}

void kaAI::Event_SetJointMod(int allow) {
	allowJointMod = allow != 0;
}

// ---- waiting and thinking

void kaAI::Event_WaitAction(const char *waitForState) {
	if (kaThread::BeginMultiFrameEvent(this, &AI_WaitAction)) {
		SetWaitState(waitForState);
	}
	if (!WaitState()) {
		kaThread::EndMultiFrameEvent(this, &AI_WaitAction);
	}
}

void kaAI::Event_StopThinking() {
	BecomeInactive(TH_THINK);
	if (kaThread *thread = kaThread::CurrentThread()) {
		thread->GetInterpreter().doneProcessing = true;
	}
}

void kaAI::Event_TriggerParticles(const char *jointName) {
	TriggerParticles(jointName);
}

void kaAI::Event_TriggerFX(const char *jointName, const char *fxName) {
	TriggerFX(jointName, fxName);
}

void kaAI::Event_StartEmitter(const char *name, const char *jointName, const char *particleName) {
	kaThread::ReturnEntity(StartEmitter(name, jointName, particleName));
}

void kaAI::Event_GetEmitter(const char *name) {
	kaThread::ReturnEntity(GetEmitter(name));
}

void kaAI::Event_StopEmitter(const char *name) {
	StopEmitter(name);
}
