// How an actor takes damage: the damage definition's amount scaled by the
// hit joint's damage group, handed to the attacker for feedback, held above
// a script-set floor, and turned into pain (a sound and the choice of a pain
// anim), death and gibs; and the ragdoll its figure becomes at death.
#include "vesk/Actor.h"

#include <cmath>

#include "vesk/SysCvar.h"
#include "vesk/WorldSpawn.h"

namespace {

const int SND_CHANNEL_VOICE = 1;

}  // namespace

// Turns a base amount into the amount for the joint that was hit. A location outside damageScales
// leaves the damage unscaled, so callers may pass one that names no joint. Rounding is upward: 10
// at a scale of 0.25 is 2.5 and becomes 3, so a positive scale never reduces a positive hit to
// nothing.
int kaActor::GetDamageForLocation(int damage, int location) const {
	if (location < 0 || location >= damageScales.Num()) {
		return damage;
	}
	return int(ceilf(float(damage) * damageScales[location]));
}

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

	// Selected before Pain and Killed run, so that the times they read and store belong to this
	// actor's time group.
	SetTimeState clock(timeGroup);

	// Icmp answers 0 for a match, so a final boss drops out here unless the inflictor is this one
	// projectile. The world stands in for a null inflictor above, which this call relies on.
	if (finalBoss && kaStr::Icmp(inflictor->GetEntityDefName(), "projectile_emberfall_killer") != 0) {
		return;
	}
	if (!kaStr::Icmp(GetEntityDefName(), "monster_boss_vesk_ostravel") &&
		(!kaStr::Icmp(damageDefName, "damage_ostravel_asteroid") ||
			!kaStr::Icmp(damageDefName, "damage_ostravel_asteroid_splash"))) {
		return;
	}

	const kaDict *damageDef = gameLocal.FindEntityDefDict(damageDefName, false);
	if (!damageDef) {
		gameLocal.Error("Unknown damageDef '%s'", damageDefName);
	}

	// This product truncates while the joint scale rounds up, so the order matters: 15 at 0.5
	// gives 7, and a joint scale of 1.5 then makes it 11.
	int damage = int(float(damageDef->GetInt("damage", "0")) * damageScale);
	damage = GetDamageForLocation(damage, location);

	// the attacker hears of it first and may change the amount
	if (attacker) {
		attacker->DamageFeedback(this, inflictor, damage);
	}
	if (damage > 0) {
		health -= damage;
		// A negative damageCap means no floor. With a floor of 10, health 30 hit for 50 goes to
		// -20, is raised to 10 and ends in Pain. A floor of 0 still lets the actor die.
		if (damageCap >= 0 && health < damageCap) {
			health = damageCap;
		}
		if (health <= 0) {
			if (health < -999) {
				health = -999;
			}
			Killed(inflictor, attacker, damage, dir, location);
			// Gibbing needs health of -21 or lower and the "gib" key set on both the actor and the
			// damage definition.
			if (health < -20 && spawnArgs.GetBool("gib") && damageDef->GetBool("gib", "0")) {
				Gib(dir, damageDefName);
			}
		} else {
			Pain(inflictor, attacker, damage, dir, location);
		}
	} else if (FigureLoaded()) {
		RestFigure();
		BecomeActive(TH_PHYSICS);
	}
}

// Returns true only when a pain anim was chosen into painAnim. A false result can still have
// played a sound.
bool kaActor::Pain(kaEntity *, kaEntity *, int damage, const kaVec3 &, int location) {
	if (FigureLoaded()) {
		RestFigure();
		BecomeActive(TH_PHYSICS);
	}
	if (gameLocal.time < nextPainTime) {
		return false;
	}
	// Set before the threshold test below, so a hit too weak for an anim still uses up the delay
	// and silences the next one.
	nextPainTime = gameLocal.time + painDelay;

	// Damage has already subtracted the hit: 100 health hit for 30 is judged as 70 and plays the
	// medium sound.
	if (health > 75) {
		StartSound("snd_pain_small", SND_CHANNEL_VOICE, 0, false, nullptr);
	} else if (health > 50) {
		StartSound("snd_pain_medium", SND_CHANNEL_VOICE, 0, false, nullptr);
	} else if (health > 25) {
		StartSound("snd_pain_large", SND_CHANNEL_VOICE, 0, false, nullptr);
	} else {
		StartSound("snd_pain_huge", SND_CHANNEL_VOICE, 0, false, nullptr);
	}

	// A painThreshold of 0 turns that test off, and a hit equal to the threshold passes.
	if (!painEnabled || gameLocal.time < preventPainUntil || (painThreshold && damage < painThreshold)) {
		return false;
	}

	const kaStr damageGroup = GetDamageGroup(location);
	const bool groupAnim = !damageGroup.IsEmpty() && damageGroup != "legs";
	painAnim = "";
	// Names are tried from the most specific to the plainest. Prefix "crouch" and group "head" try
	// crouch_pain_head, pain_head, crouch_pain, then pain. Leg hits and joints without a group
	// skip the group names.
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

void kaActor::Gib(const kaVec3 &dir, const char *damageDefName) {
	if (gameLocal.isMultiplayer || gibbed) {
		return;
	}
	// the figure base spawns the pieces and hides the body once it exists
	gibbed = true;
	SpawnGibs(dir, damageDefName);
	// The head is an entity of its own, so hiding the body does not hide it.
	if (kaActorHead *headEnt = head.GetEntity()) {
		headEnt->Hide();
	}
	StopSound(SND_CHANNEL_VOICE, false);
}

void kaActor::SpawnGibs(const kaVec3 &, const char *) {
	RemoveAttachments();
}

// Posts the removal instead of deleting here, and leaves the list's entries in place.
void kaActor::RemoveAttachments() {
	for (int i = 0; i < attachments.Num(); i++) {
		kaAttachInfo &attach = attachments[i];
		kaEntity *ent = attach.ent.GetEntity();
		if (ent && ent->spawnArgs.GetBool("remove")) {
			ent->PostEventMS(&EV_Remove, 0);
		}
	}
}

bool kaActor::StartRagdoll() {
	if (!FigureLoaded()) {
		return false;
	}
	if (FigureActive()) {
		return true;
	}
	// starting the figure from the current pose waits for the figure driver
	return false;
}

void kaActor::StopRagdoll() {}
