// How an actor takes damage: the damage definition's amount scaled by the
// hit joint's damage group, handed to the attacker for feedback, held above
// a script-set floor, and turned into pain (a sound and the choice of a pain
// anim), death and gibs; and the ragdoll its figure becomes at death.
#include "vesk/Game_local.h"
#include "vesk/actors/Actor.h"

#include <cmath>

#include "vesk/actors/ActorCVars.h"

namespace {

// Pain starts its sounds on this channel and Gib stops the same one, so both have to use the same
// value.
const int SND_CHANNEL_VOICE = 1;

}  // namespace

// Looks up the joint's own scale. A location outside the table leaves the amount unchanged, so a
// hit without a usable joint still does full damage.
int kaActor::GetDamageForLocation(int damage, int location) const {
	if (location < 0 || location >= damageScales.Num()) {
		return damage;
	}
	// Rounded up, so a positive amount on a joint with a positive scale costs at least one point:
	// 5 at scale 0.3 is 1.5 and becomes 2. Only a scale of 0 or less cancels the hit.
	return int(ceilf(float(damage) * damageScales[location]));
}

// An empty string stands for "no group". The pointer leads into the stored string and holds only
// while that entry is left alone, which is why Pain takes a kaStr of it.
const char *kaActor::GetDamageGroup(int location) const {
	if (location < 0 || location >= damageGroups.Num()) {
		return "";
	}
	return damageGroups[location].c_str();
}

void kaActor::Damage(kaEntity *inflictor, kaEntity *attacker, const kaVec3 &dir, const char *damageDefName,
	float damageScale, int location) {
	if (!fl.takedamage) {
		return;
	}
	if (!inflictor) {
		inflictor = gameLocal.world;
	}
	if (!attacker) {
		attacker = gameLocal.world;
	}

	SetTimeState clock(timeGroup);

	// Icmp returns 0 for a match, so a final boss ignores every hit whose inflictor was not
	// spawned from this one definition. A missing inflictor has become the world by now and is
	// turned away too.
	if (finalBoss && kaStr::Icmp(inflictor->GetEntityDefName(), "projectile_emberfall_killer") != 0) {
		return;
	}
	if (!kaStr::Icmp(GetEntityDefName(), "monster_boss_vesk_ostravel") &&
		(!kaStr::Icmp(damageDefName, "damage_ostravel_asteroid") ||
			!kaStr::Icmp(damageDefName, "damage_ostravel_asteroid_splash"))) {
		return;
	}

	const kaDict *damageDef = gameLocal.FindEntityDefDict(damageDefName, false);
	// The lines below dereference damageDef, so this relies on Error not returning.
	if (!damageDef) {
		gameLocal.Error("Unknown damageDef '%s'", damageDefName);
	}
	gameLocal.CheckDamageDefNumbers(damageDefName, damageDef);

	// The fraction is dropped here, before the joint scale rounds up. A damage of 25 at
	// damageScale 0.5 becomes 12, and a joint scale of 0.5 then gives 6, where the unrounded 12.5
	// would have given 7.
	int damage = int(float(damageDef->GetInt("damage", "0")) * damageScale);
	damage = GetDamageForLocation(damage, location);

	// the attacker hears of it first and may change the amount
	if (attacker) {
		attacker->DamageFeedback(this, inflictor, damage);
	}
	if (damage > 0) {
		health -= damage;
		// A negative damageCap means no floor. With a floor of 1, an actor at 10 health hit for 50
		// ends at 1 and goes to Pain; with a floor of 0 it still dies, but never gets low enough
		// to gib.
		if (damageCap >= 0 && health < damageCap) {
			health = damageCap;
		}
		if (health <= 0) {
			if (health < -999) {
				health = -999;
			}
			Killed(inflictor, attacker, damage, dir, location);
			// Gibbing needs the actor's and the damage definition's consent as well as the
			// overkill. From 10 health, a hit of 30 leaves -20 and no gibs, while 31 is enough.
			if (health < -20 && spawnArgs.GetBool("gib") && damageDef->GetBool("gib", "0")) {
				Gib(dir, damageDefName);
			}
		} else {
			Pain(inflictor, attacker, damage, dir, location);
		}
	} else if (af.IsLoaded()) {
		// A hit that costs no health still stirs a loaded figure, just as Pain does for one that
		// hurts.
		af.Rest();
		BecomeActive(TH_PHYSICS);
	}
}

// Returns true only if a pain anim was chosen. A false result may still have played a sound, since
// the sound is limited by painDelay alone and the anim has further conditions.
bool kaActor::Pain(kaEntity *, kaEntity *, int damage, const kaVec3 &, int location) {
	if (af.IsLoaded()) {
		af.Rest();
		BecomeActive(TH_PHYSICS);
	}
	// The delay restarts even if the anim is refused below. With painDelay 500, a hit at 1000
	// silences one at 1400, and one at 1500 gets through.
	if (gameLocal.time < nextPainTime) {
		return false;
	}
	nextPainTime = gameLocal.time + painDelay;

	// Tests the health left after the hit, in points and not as a share of the maximum: 76 is
	// still a small pain, 75 a medium one.
	if (health > 75) {
		StartSound("snd_pain_small", SND_CHANNEL_VOICE, 0, false, nullptr);
	} else if (health > 50) {
		StartSound("snd_pain_medium", SND_CHANNEL_VOICE, 0, false, nullptr);
	} else if (health > 25) {
		StartSound("snd_pain_large", SND_CHANNEL_VOICE, 0, false, nullptr);
	} else {
		StartSound("snd_pain_huge", SND_CHANNEL_VOICE, 0, false, nullptr);
	}

	// A painThreshold of 0 switches that test off, and damage equal to the threshold passes.
	// Leaving here keeps the painAnim of an earlier hit.
	if (!painEnabled || gameLocal.time < preventPainUntil || (painThreshold && damage < painThreshold)) {
		return false;
	}

	const kaStr damageGroup = GetDamageGroup(location);
	const bool groupAnim = !damageGroup.IsEmpty() && damageGroup != "legs";
	painAnim = "";
	// Tries the most specific name first. With prefix "rifle" and group "chest" the order is
	// rifle_pain_chest, pain_chest, rifle_pain, pain. The legs, or a joint without a group, skip
	// the two group names.
	if (!animPrefix.IsEmpty()) {
		if (groupAnim) {
			painAnim = va("%s_pain_%s", animPrefix.c_str(), damageGroup.c_str());
			if (!animator.HasAnim(painAnim.c_str())) {
				painAnim = va("pain_%s", damageGroup.c_str());
				if (!animator.HasAnim(painAnim.c_str())) {
					painAnim = "";
				}
			}
		}
		if (painAnim.IsEmpty()) {
			painAnim = va("%s_pain", animPrefix.c_str());
			if (!animator.HasAnim(painAnim.c_str())) {
				painAnim = "";
			}
		}
	} else if (groupAnim) {
		painAnim = va("pain_%s", damageGroup.c_str());
		if (!animator.HasAnim(painAnim.c_str())) {
			painAnim = "";
		}
	}
	if (painAnim.IsEmpty()) {
		painAnim = "pain";
	}

	if (g_debugDamage.GetBool()) {
		gameLocal.Printf("Damage: joint: '%s', zone '%s', anim '%s'\n", animator.GetJointName(location),
			damageGroup.c_str(), painAnim.c_str());
	}
	return true;
}

// The head is an entity of its own and would stay visible after the body is gibbed, so it is
// hidden separately.
void kaActor::Gib(const kaVec3 &dir, const char *damageDefName) {
	if (gameLocal.isMultiplayer || gibbed) {
		return;
	}
	kaAFEntity_Gibbable::Gib(dir, damageDefName);
	if (kaAFAttachment *headEnt = head.GetEntity()) {
		headEnt->Hide();
	}
	StopSound(SND_CHANNEL_VOICE, false);
}

void kaActor::SpawnGibs(const kaVec3 &dir, const char *damageDefName) {
	kaAFEntity_Gibbable::SpawnGibs(dir, damageDefName);
	RemoveAttachments();
}

void kaActor::RemoveAttachments() {
	for (int i = 0; i < attachments.Num(); i++) {
		kaAttachInfo &attach = attachments[i];
		kaEntity *ent = attach.ent.GetEntity();
		// The handle gives null for an attachment that is already gone. Removal is posted as an
		// event, so no entity is deleted while this loop or its caller is still at work.
		if (ent && ent->spawnArgs.GetBool("remove")) {
			ent->PostEventMS(&EV_Remove, 0);
		}
	}
}

bool kaActor::StartRagdoll() {
	if (!af.IsLoaded()) {
		return false;
	}
	// A running ragdoll counts as success, and the friction setup and the drops below are not
	// repeated.
	if (af.IsActive()) {
		return true;
	}
	GetPhysics()->DisableClip();
	// the bodies take the velocities the animation had over that time
	af.StartFromCurrentPose(spawnArgs.GetInt("velocityTime", "0"));

	const float now = float(gameLocal.time) * 0.001f;
	kaPhysics_AF *phys = af.GetPhysics();
	// The spawn args are offsets in seconds from now, hence the conversion from milliseconds. At
	// 10 s the defaults span 8.4 to 10.8, so the ramp is already two thirds through when the
	// ragdoll starts.
	phys->SetTimeScaleRamp(now + spawnArgs.GetFloat("ragdoll_slomoStart", "-1.6"),
		now + spawnArgs.GetFloat("ragdoll_slomoEnd", "0.8"));
	phys->SetJointFrictionDent(spawnArgs.GetFloat("ragdoll_jointFrictionDent", "0.1"),
		now + spawnArgs.GetFloat("ragdoll_jointFrictionStart", "0.2"),
		now + spawnArgs.GetFloat("ragdoll_jointFrictionEnd", "1.2"));
	phys->SetContactFrictionDent(spawnArgs.GetFloat("ragdoll_contactFrictionDent", "0.1"),
		now + spawnArgs.GetFloat("ragdoll_contactFrictionStart", "1.0"),
		now + spawnArgs.GetFloat("ragdoll_contactFrictionEnd", "2.0"));

	kaAFEntity_Base::DropAFs(this, "death", nullptr);
	gameLocal.DropItems(this, "death", nullptr);
	RemoveAttachments();
	return true;
}

void kaActor::StopRagdoll() {
	if (af.IsActive()) {
		af.Stop();
	}
}
