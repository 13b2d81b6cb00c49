// What a monster does when hurt and when it dies, hiding and showing it,
// whether it may chatter, and the effects it starts on its joints: smoke,
// FX and named emitter entities bound to joints.
#include <cstring>

#include "framework/ContentsFlags.h"
#include "framework/decl/DeclManager.h"
#include "framework/decl/DeclParticle.h"
#include "vesk/Game_local.h"
#include "vesk/effects/SmokeParticles.h"
#include "vesk/gamesys/ThinkFlags.h"
#include "vesk/actors/ActorCVars.h"
#include "vesk/af/AFEntity.h"
#include "vesk/ai/AI.h"
#include "vesk/entities/Fx.h"
#include "vesk/player/Harvest.h"

namespace {

const int SND_CHANNEL_VOICE = 1;
const int SND_CHANNEL_AMBIENT = 12;
const int SHADERPARM_TIMEOFFSET = 4;
// How long a dead monster's head takes to let go of its anims.
const int HEAD_CLEAR_TIME = 100;

// The inflictor's "special_damage", 0 without an inflictor.
float SpecialDamage(const kaEntity *inflictor) {
	return inflictor ? float(inflictor->spawnArgs.GetInt("special_damage", "0")) : 0.0f;
}

}  // namespace

// The result is the base class's answer, but AI_DAMAGE is set even when that answer is false, so a
// hit without a pain reaction still shows as damage.
bool kaAI::Pain(kaEntity *inflictor, kaEntity *attacker, int damage, const kaVec3 &dir, int location) {
	AI_PAIN = kaActor::Pain(inflictor, attacker, damage, dir, location);
	AI_DAMAGE = true;
	nextBlinkTime = 0;  // blinks at once
	// Self-inflicted damage ends here: the monster never becomes its own enemy through this
	// method, and AI_SPECIAL_DAMAGE keeps the value of an earlier hit.
	if (attacker == this) {
		return AI_PAIN;
	}
	AI_SPECIAL_DAMAGE = SpecialDamage(inflictor);
	// A new attacker becomes the enemy when it is an actor and the reaction to it has the
	// ATTACK_ON_DAMAGE bit. The type test must stay ahead of the static_cast below.
	if (attacker && attacker != enemy.GetEntity() && attacker->IsType(kaActor::Type) &&
		(ReactionTo(attacker) & ATTACK_ON_DAMAGE)) {
		gameLocal.AlertAI(attacker);
		SetEnemy(static_cast<kaActor *>(attacker));
	}
	return AI_PAIN;
}

// A later killing hit on a dead monster comes through here too. It ends the attack and refreshes
// AI_SPECIAL_DAMAGE, then leaves at the AI_DEAD test, so targets, drops and the harvest entity are
// handled once per death.
void kaAI::Killed(kaEntity *inflictor, kaEntity *attacker, int, const kaVec3 &, int location) {
	EndAttack();
	if (g_debugDamage.GetBool()) {
		gameLocal.Printf("Damage: joint: '%s', zone '%s'\n", animator.GetJointName(jointHandle_t(location)),
			GetDamageGroup(location));
	}
	AI_SPECIAL_DAMAGE = SpecialDamage(inflictor);
	if (AI_DEAD) {
		// a dead monster only flinches
		AI_PAIN = true;
		AI_DAMAGE = true;
		return;
	}

	StopSound(SND_CHANNEL_VOICE, false);
	// The head is an entity of its own with its own voice channel and animator, so stopping the
	// body's sound does not silence it. A monster without one skips this.
	if (kaAFAttachment *headEnt = head.GetEntity()) {
		headEnt->StopSound(SND_CHANNEL_VOICE, false);
		headEnt->GetAnimator()->ClearAllAnims(gameLocal.time, HEAD_CLEAR_TIME);
	}

	move.moveType = MOVETYPE_DEAD;
	// Flying and delta movement are switched off and gravity comes back, so a monster that hovered
	// in life does not stay in the air.
	disableGravity = false;
	afPushMoveables = false;
	physicsObj.UseFlyMove(false);
	physicsObj.ForceDeltaMove(false);
	StopSound(SND_CHANNEL_AMBIENT, false);

	// The attacker may be null or no actor, such as a piece of the world. Then nobody is alerted,
	// but the targets below still fire.
	if (attacker && attacker->IsType(kaActor::Type)) {
		gameLocal.AlertAI(attacker);
	}
	ActivateTargets(attacker);
	RemoveAttachments();
	RemoveProjectile();
	StopMove(MOVE_STATUS_DONE);
	ClearEnemy();
	AI_DEAD = true;

	// The living monster's clip model loses its contents and its link before the ragdoll starts,
	// so the ragdoll's bodies do not collide with the box they lie in.
	physicsObj.SetContents(0);
	physicsObj.GetClipModel()->Unlink();
	Unbind();

	// The death sound depends on a ragdoll or on "model_death". With neither, this method starts
	// none.
	if (StartRagdoll()) {
		StartSound("snd_death", SND_CHANNEL_VOICE, 0, false, nullptr);
	}
	kaStr modelDeath;
	if (spawnArgs.GetString("model_death", "", modelDeath)) {
		// the second start, after a ragdoll's, replaces the first
		StartSound("snd_death", SND_CHANNEL_VOICE, 0, false, nullptr);
		// Sets the parm to minus the current time in seconds, so a material that adds it to its
		// time starts its effect from zero at death. At 12500 ms the parm is -12.5.
		renderEntity.shaderParms[SHADERPARM_TIMEOFFSET] = -float(gameLocal.time) * 0.001f;
		SetModel(modelDeath.c_str());
		physicsObj.SetLinearVelocity(vec3_origin);
		physicsObj.PutToRest();
		physicsObj.DisableImpact();
		noGrab = true;
	}

	restartParticles = false;
	SetState(GetScriptFunction("state_Killed"));
	// Cleared after the switch of state, so a wait from the monster's last living state does not
	// carry over into state_Killed.
	SetWaitState("");

	SpawnDrops();
	SpawnHarvest();
}

// Every key that begins with "def_drops" spawns one entity of the class its value names, so
// "def_drops" and "def_drops2" give two. They all appear at the same origin, the monster's.
void kaAI::SpawnDrops() {
	const char *const prefix = "def_drops";
	for (const kaKeyValue *kv = spawnArgs.MatchPrefix(prefix); kv; kv = spawnArgs.MatchPrefix(prefix, kv)) {
		kaDict args;
		args.Set("classname", kv->GetValue().c_str());
		args.Set("origin", physicsObj.GetOrigin().ToString(2));
		gameLocal.SpawnEntityDef(args);
	}
}

void kaAI::SpawnHarvest() {
	if (!spawnArgs.GetBool("harvest_on_death", "0")) {
		return;
	}
	// With false as the second argument an unknown type gives null instead of a default
	// definition, hence the test below.
	const kaDict *harvestDef = gameLocal.FindEntityDefDict(spawnArgs.GetString("def_harvest_type"), false);
	if (harvestDef) {
		kaEntity *ent = nullptr;
		gameLocal.SpawnEntityDef(*harvestDef, &ent, false);
		harvestEntity = ent;
	}
	// Read back from harvestEntity and not from the spawn result, so a failed spawn shows as null
	// here. An entity that is not harvestable skips Init but is still made to think.
	if (kaEntity *body = harvestEntity.GetEntity()) {
		if (body->IsType(kaHarvestable::Type)) {
			static_cast<kaHarvestable *>(body)->Init(this);
		}
		body->BecomeActive(TH_THINK);
	}
}

// Takes the monster out of the clip world and stops its damage, sound and move. Show undoes the
// collision, damage and ambient sound, but restores neither the move nor the two enemy flags.
void kaAI::Hide() {
	kaActor::Hide();
	fl.takedamage = false;
	physicsObj.SetContents(0);
	physicsObj.GetClipModel()->Unlink();
	StopSound(SND_CHANNEL_AMBIENT, false);
	SetChatSound();
	AI_ENEMY_IN_FOV = false;
	AI_ENEMY_VISIBLE = false;
	StopMove(MOVE_STATUS_DONE);
}

void kaAI::Show() {
	kaActor::Show();
	// A "big_monster" is linked below with contents of 0, so traces that look for body or solid
	// contents pass through its box. This test comes first and outranks useCombatBBox.
	if (spawnArgs.GetBool("big_monster", "0")) {
		physicsObj.SetContents(0);
	} else if (useCombatBBox) {
		physicsObj.SetContents(CONTENTS_BODY | CONTENTS_SOLID);
	} else {
		physicsObj.SetContents(CONTENTS_BODY);
	}
	physicsObj.GetClipModel()->Link(gameLocal.clip);
	// Taken from the spawn args, not from the value before Hide: a change made to takedamage
	// during play is lost after hiding and showing.
	fl.takedamage = !spawnArgs.GetBool("noDamage", "0");
	SetChatSound();
	StartSound("snd_ambient", SND_CHANNEL_AMBIENT, 0, false, nullptr);
}

bool kaAI::CanPlayChatterSounds() const {
	if (AI_DEAD || IsHidden()) {
		return false;
	}
	// An enemy outranks "no_idle_chatter": that key silences a monster only while it has none.
	if (enemy.GetEntity()) {
		return true;
	}
	return !spawnArgs.GetBool("no_idle_chatter", "0");
}

const kaDeclParticle *kaAI::SpawnParticlesOnJoint(particleEmitter_s &pe, const char *particleName,
	const char *jointName) {
	// No particle name is a valid request for no effect: the whole emitter is reset without a
	// warning. An unknown joint also returns null, but warns and leaves pe.joint at NO_JOINT.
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
	kaVec3 offset(vec3_origin);
	kaMat3 axis(mat3_identity);
	animator.GetJointTransform(pe.joint, gameLocal.time, offset, axis);
	// The joint's offset is relative to the model, so it is turned by the entity's axis and added
	// to its origin to get a world position.
	const kaVec3 origin = renderEntity.origin + offset * renderEntity.axis;
	BecomeActive(TH_UPDATEPARTICLES);
	// time 0 would not show
	pe.time = gameLocal.time > 1 ? gameLocal.time : 1;
	pe.particle = static_cast<const kaDeclParticle *>(declManager->FindType(DECL_PARTICLE, particleName));
	if (gameLocal.smokeParticles) {
		// Spreads the random number over -1 to 1, so 0.75 becomes 0.5.
		gameLocal.smokeParticles->EmitSmoke(pe.particle, pe.time, (gameLocal.random.RandomFloat() - 0.5f) * 2.0f,
			origin, axis, timeGroup);
	}
	return pe.particle;
}

// Restarts the effects already set up on the joint by giving them a new start time. Several
// entries on one joint all restart, and their particles stay as they were.
void kaAI::TriggerParticles(const char *jointName) {
	const jointHandle_t joint = animator.GetJointHandle(jointName);
	for (int i = 0; i < particles.Num(); i++) {
		if (particles[i].joint == joint) {
			particles[i].time = gameLocal.time;
			BecomeActive(TH_UPDATEPARTICLES);
		}
	}
}

void kaAI::TriggerFX(const char *jointName, const char *fxName) {
	// "origin" is reserved for the entity itself and is tested before the joint lookup, so a joint
	// of that name cannot be reached here.
	if (!std::strcmp(jointName, "origin")) {
		kaEntityFx::StartFx(fxName, nullptr, nullptr, this, true);
		return;
	}
	const jointHandle_t joint = animator.GetJointHandle(jointName);
	if (joint == NO_JOINT) {
		gameLocal.Warning("Unknown fx joint '%s' on entity %s", jointName, GetName());
		return;
	}
	kaVec3 joint_origin(vec3_origin);
	kaMat3 joint_axis(mat3_identity);
	GetJointWorldTransform(joint, gameLocal.time, joint_origin, joint_axis);
	kaEntityFx::StartFx(fxName, &joint_origin, &joint_axis, this, true);
}

// Names are unique per monster. If the name already has a live emitter, that one is returned and
// the joint and model passed in are ignored. Null means that nothing was registered.
kaEntity *kaAI::StartEmitter(const char *name, const char *jointName, const char *particleModel) {
	if (kaEntity *existing = GetEmitter(name)) {
		return existing;
	}
	// Keeps the strcpy below within its array. A name exactly as long as the array is refused too,
	// since the terminating zero needs a place.
	if (std::strlen(name) >= sizeof(funcEmitter_s::name)) {
		gameLocal.Warning("Emitter name '%s' on '%s' is longer than %d characters", name, GetName(),
			int(sizeof(funcEmitter_s::name)) - 1);
		return nullptr;
	}
	const jointHandle_t joint = animator.GetJointHandle(jointName);
	if (joint == NO_JOINT) {
		gameLocal.Warning("Unknown emitter joint '%s' on '%s'", jointName, GetName());
		return nullptr;
	}
	const kaDeclEntityDef *emitterDef = gameLocal.FindEntityDef("func_emitter", false);
	if (!emitterDef) {
		gameLocal.Warning("No entityDef 'func_emitter' for the emitter '%s' on '%s'", name, GetName());
		return nullptr;
	}

	kaVec3 offset(vec3_origin);
	kaMat3 axis(mat3_identity);
	GetJointWorldTransform(joint, gameLocal.time, offset, axis);
	// A copy, so the keys set below do not change the shared definition.
	kaDict args = emitterDef->dict;
	args.Set("model", particleModel);
	args.Set("origin", offset.ToString(2));
	args.Set("start_off", "1");
	kaEntity *ent = nullptr;
	gameLocal.SpawnEntityDef(args, &ent, false);
	if (!ent) {
		return nullptr;
	}
	// The "origin" key holds two decimals, so the exact position is set again here. It must happen
	// before the bind, which attaches the emitter where it stands.
	ent->GetPhysics()->SetOrigin(offset);
	ent->GetPhysics()->SetAxis(physicsObj.GetGravityAxis());
	if (kaClipModel *clip = ent->GetPhysics()->GetClipModel()) {
		clip->SetOwner(this);
	}

	funcEmitter_s newEmitter{};
	std::strcpy(newEmitter.name, name);
	newEmitter.particle = ent;
	newEmitter.joint = joint;
	funcEmitters.Set(newEmitter.name, newEmitter);

	ent->BindToJoint(this, joint, true);
	ent->BecomeActive(TH_THINK);
	ent->Show();
	// The emitter was spawned with "start_off", so it needs this activation. Being posted, it runs
	// after this method has returned.
	ent->PostEventMS(&EV_Activate, 0, this);
	return ent;
}

// Null means either no entry or an entry without an entity. In the second case StartEmitter spawns
// a new one and replaces the entry.
kaEntity *kaAI::GetEmitter(const char *name) const {
	funcEmitter_s *emitter = nullptr;
	funcEmitters.Get(name, &emitter);
	return emitter ? emitter->particle : nullptr;
}

void kaAI::StopEmitter(const char *name) {
	funcEmitter_s *emitter = nullptr;
	funcEmitters.Get(name, &emitter);
	if (!emitter) {
		return;
	}
	// The entity is dealt with before the entry is removed, because emitter points into the table.
	// The entry goes even without an entity, which frees the name for StartEmitter.
	if (kaEntity *ent = emitter->particle) {
		ent->Unbind();
		ent->PostEventMS(&EV_Remove, 0);
	}
	funcEmitters.Remove(name);
}
