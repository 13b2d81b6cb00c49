// What happens to the player when something hurts it: a damage definition
// turned into health and armour loss by skill and protection, the knockback,
// the armour and air sounds, pain, death with its script states and respawn
// times, the death skin, the kill command, the feedback of a hit it scores
// itself, and what is given to it by name.
#include "vesk/player/Player.h"
#include "vesk/player/PlayerMatch.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "framework/ContentsFlags.h"
#include "framework/decl/DeclEntityDef.h"
#include "framework/services/UserInterface.h"
#include "kalib/Color.h"
#include "kalib/LangDict.h"
#include "vesk/Game_local.h"
#include "vesk/SysCvar.h"
#include "vesk/actors/ActorCVars.h"
#include "vesk/player/PlayerCVars.h"
#include "vesk/weapons/Weapon.h"

namespace {

// Turns a named damage definition into lost health and armour and carries the result through to
// pain or death. Damage gathers the hit: CalcDamagePoints splits it between health and armour,
// letting the attacker's DamageFeedback rescale it on the way, and the outcome goes to Pain or
// Killed. Killed does its death work once, guarded by AI_DEAD, which also makes Give and CanGive
// refuse. Kill reuses the same path with a damage definition of its own. Giving works by stat
// name: a few stats are handled here and the remaining names go to the inventory.
const int HEALTH_FLOOR = -999;
const int ARMOR_SOUND_SPACING = 200;
const int DYNAMIC_PROTECTION_SPACING = 500;
const float DYNAMIC_PROTECTION_STEP = 0.05f;
const float DYNAMIC_PROTECTION_MIN = 0.25f;
const int RAGDOLL_RESPAWN_DELAY = 3000;
const int FORCED_RESPAWN_DELAY = 10000;
const int DEATH_FADE_TIME = 12000;
const int GIB_HEALTH = -20;
const int POWERUP_BERSERK = 0;
const int POWERUP_INVULNERABILITY = 4;
const int POWERUP_ENVIRO = 7;

const int SND_CHANNEL_VOICE = 1;
const int SND_CHANNEL_BODY2 = 4;
const int SND_CHANNEL_BODY3 = 5;
const int SND_CHANNEL_ITEM = 7;
// the shader parameter a death skin's material reads the time of death from
const int SHADERPARM_TIME_OF_DEATH = 7;

// The number at the start of a value text, saturated to the int range.
int LeadingInt(const char *value) {
	const long long v = std::strtoll(value ? value : "", nullptr, 10);
	return int(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, v)));
}

// A user command's 16-bit angle in degrees.
float ShortToAngle(short a) {
	return float(a) * (360.0f / 65536.0f);
}

}  // namespace

// Order matters here: the hit is split into health and armour first, then come push, sounds and
// view, and health is lowered last. The tests on health before that point therefore see the value
// from before the hit.
void kaPlayer::Damage(kaEntity *inflictor, kaEntity *attacker, const kaVec3 &dir, const char *damageDefName,
	float damageScale, int location) {
	// the hit runs on the player's own clock in single player
	SetTimeState clock(timeGroup);

	if (gameLocal.isClient || !fl.takedamage || noclip || spectating || gameLocal.inCinematic) {
		return;
	}
	// Event_ExitTeleporter can pass null for both. The world stands in for them, so the code below
	// can use the pointers, and CalcDamagePoints leaves out the skill scaling when the world is
	// the inflictor.
	if (!inflictor) {
		inflictor = gameLocal.world;
	}
	if (!attacker) {
		attacker = gameLocal.world;
	}
	// under an influence the monsters' hits pass the player by
	if (influenceLevel && gameLocal.IsMonster(attacker)) {
		return;
	}

	const kaDeclEntityDef *def = gameLocal.FindEntityDef(damageDefName, false);
	if (!def) {
		gameLocal.Warning("Unknown damageDef '%s'", damageDefName);
		return;
	}
	const kaDict *damageDef = &def->dict;
	gameLocal.CheckDamageDefNumbers(damageDefName, damageDef);
	if (damageDef->GetBool("ignore_player")) {
		return;
	}

	int damage = 0;
	int armorSave = 0;
	CalcDamagePoints(inflictor, attacker, damageDef, damageScale, location, &damage, &armorSave);

	// Kill and the telefrag pass a zero direction. Dividing by its length would spoil the
	// velocity, so such a hit keeps a zero vector and pushes nowhere.
	const kaVec3 unitDir = dir.LengthSqr() > 0.0f ? dir / dir.Length() : vec3_origin;

	const int knockback = damageDef->GetInt("knockback", "20");
	if (knockback != 0 && !fl.noknockback) {
		// A player's own hit pushes it only if the definition sets attackerPushScale; the default
		// of 0 removes the kick.
		const float pushScale = attacker == this ? damageDef->GetFloat("attackerPushScale", "0") : 1.0f;
		const kaVec3 kick = unitDir * g_knockback.GetFloat() * float(knockback) * pushScale / 200.0f;
		playerPhysics.SetLinearVelocity(playerPhysics.GetLinearVelocity() + kick);
		// The value is twice the knockback, held between 50 and 200: 20 gives 40 and is raised to
		// 50, 60 gives 120, and 150 gives 300 and is cut to 200.
		playerPhysics.SetKnockBack(std::min(200, std::max(50, 2 * knockback)));
	}

	if (armorSave != 0) {
		inventory.armor -= armorSave;
		if (gameLocal.time > armorSoundTime + ARMOR_SOUND_SPACING) {
			StartSound("snd_hitArmor", SND_CHANNEL_ITEM, 0, false, nullptr);
		}
		// The time moves on with each armoured hit, heard or not. Hits that keep coming 200 ms
		// apart or closer stay silent after the first, until a longer gap.
		armorSoundTime = gameLocal.time;
	}

	if (damageDef->GetBool("burn")) {
		StartSound("snd_burn", SND_CHANNEL_BODY3, 0, false, nullptr);
	} else if (armorSave == 0 && damageDef->GetBool("no_air") && health >= 1) {
		StartSound("snd_airGasp", SND_CHANNEL_ITEM, 0, false, nullptr);
	}

	if (g_debugDamage.GetBool()) {
		gameLocal.Printf("client:%i health:%i damage:%i armor:%i\n", entityNumber, health, damage, armorSave);
	}

	// the view reacts to the side the hit came from
	const kaMat3 &view = firstPersonAxis;
	// Dot products with the rows of the view's axis turn the world direction into the view's own
	// frame.
	const kaVec3 localDir(unitDir * view[0], unitDir * view[1], unitDir * view[2]);
	// Health has not been lowered yet, so the killing hit still jolts the view, while hits on a
	// body already dead do not.
	if (health >= 1) {
		playerView.DamageImpulse(localDir, *damageDef);
	}

	if (damage >= 1) {
		if (!gameLocal.isMultiplayer) {
			// Below skill 2, a hit that comes more than 500 ms after the last recorded damage
			// lowers the factor by 0.05 before it is applied. A quick burst therefore lowers it
			// once at most.
			if (g_useDynamicProtection.GetBool() && g_skill.GetInteger() < 2 &&
				gameLocal.time > lastDamageTime + DYNAMIC_PROTECTION_SPACING &&
				dynamicProtection > DYNAMIC_PROTECTION_MIN) {
				dynamicProtection -= DYNAMIC_PROTECTION_STEP;
			}
			if (dynamicProtection > 0.0f) {
				// The factor scales only the health loss, since armour was charged above. The
				// result is cut to a whole number but stays at least 1: a factor of 0.5 turns 25
				// into 12, and 1 stays 1.
				damage = std::max(1, int(dynamicProtection * float(damage)));
			}
		}
		health = SaturatedAdd(health, -damage);
		if (health <= 0) {
			health = std::max(health, HEALTH_FLOOR);
			// Set before Killed runs, because Killed hands it on to the match.
			killedByTelefrag = damageDef->GetBool("telefrag");
			lastDamageTime = gameLocal.time;
			Killed(inflictor, attacker, damage, dir, location);
		} else {
			nextBlinkTime = 0;
			AI_PAIN = Pain(inflictor, attacker, damage, dir, location);
			if (!g_testDeath.GetBool()) {
				lastDamageTime = gameLocal.time;
			}
		}
	} else if (af.IsLoaded()) {
		af.Rest();
		BecomeActive(TH_PHYSICS);
	}

	lastDamageDefIndex = def->Index();
	lastDamageDirection = unitDir;
	lastDamageLocation = location;
}

// The steps run in a fixed order, each cutting to a whole number: location, skill, the caller's
// scale, self damage, god mode, the attacker's feedback, armour, team rule. Moving one changes the
// result. For example, 20 points at skill 2 become 34; with a protection of 0.3 and 50 armour,
// 10.2 is rounded up, so armour loses 11 and health 23.
void kaPlayer::CalcDamagePoints(kaEntity *inflictor, kaEntity *attacker, const kaDict *damageDef, float damageScale,
	int location, int *health, int *armor) {
	int damage = damageDef->GetInt("damage", "20");
	damage = GetDamageForLocation(damage, location);

	if (!gameLocal.isMultiplayer && inflictor != gameLocal.world) {
		switch (g_skill.GetInteger()) {
		case 0:
			// The cut to a whole number would turn a 1 point hit into 0 (0.8), so the easiest
			// skill keeps at least 1.
			damage = std::max(1, int(float(damage) * 0.8f));
			break;
		case 2:
			damage = int(float(damage) * 1.7f);
			break;
		case 3:
			damage = int(float(damage) * 3.5f);
			break;
		default:
			break;
		}
	}
	damage = int(float(damage) * damageScale);

	if (attacker == this) {
		damage = int(damageDef->GetFloat("selfDamageScale", gameLocal.isMultiplayer ? "0.5" : "1") * float(damage));
	}
	if (!damageDef->GetInt("noGod") && (godMode || PowerUpActive(POWERUP_INVULNERABILITY))) {
		damage = 0;
	}
	if (attacker) {
		// The damage goes by reference: a player attacking scales it here with its power-up
		// modifier, before armour takes its share.
		attacker->DamageFeedback(this, inflictor, damage);
	}

	int armorSave = 0;
	if (!damageDef->GetInt("noArmor")) {
		const float protection =
			gameLocal.isMultiplayer ? g_armorProtectionMP.GetFloat() : g_armorProtection.GetFloat();
		// Armour can give no more than the player has: with 5 left and 11 asked for, 5 are saved
		// and health takes the rest.
		armorSave = std::min(inventory.armor, int(std::ceil(protection * float(damage))));
		if (damage == 0) {
			armorSave = 0;
		} else if (damage > armorSave) {
			damage -= armorSave;
		} else {
			// armour never takes a whole hit: the player still loses a point
			armorSave = damage - 1;
			damage = 1;
		}
	}

	const bool teamGame = gameLocal.gameType == GAME_TDM;
	if (teamGame && !gameLocal.serverInfo.GetInt("si_teamDamage") && !damageDef->GetInt("noTeam") &&
		attacker != this && attacker && attacker->IsType(kaPlayer::Type) &&
		static_cast<kaPlayer *>(attacker)->team == team) {
		damage = 0;
	}

	*health = damage;
	*armor = armorSave;
}

// Runs on the attacker, called from the victim's CalcDamagePoints. The scaled value goes back
// through the reference, and the hit mark appears only for a non-zero hit on someone else that is
// an actor or a damageable object.
void kaPlayer::DamageFeedback(kaEntity *victim, kaEntity *, int &damage) {
	if (gameLocal.isClient) {
		return;
	}
	damage = int(float(damage) * PowerUpModifier(0));
	// the damageable map objects are the world's, known here by their class's name
	const kaTypeInfo *damagable = kaClass::GetClass("kaDamagable");
	if (victim != this && damage != 0 && victim &&
		(victim->IsType(kaActor::Type) || (damagable && victim->IsType(*damagable)))) {
		SetLastHitTime(gameLocal.time);
	}
}

// The crosshair flashes the name of the client aimed at in its colour;
// false when that client's entity is no player (it has just gone).
bool kaPlayer::SetCrosshairAim(int client) {
	kaEntity *ent = client >= 0 && client < MAX_PLAYER_CLIENTS ? gameLocal.entities[client] : nullptr;
	if (!ent || !ent->IsType(kaPlayer::Type)) {
		return false;
	}
	// The crosshair GUI is used without a test, so callers must have checked it, as SetLastHitTime
	// does.
	crosshairGui->SetStateString("aim_text", gameLocal.userInfo[client].GetString("ui_name"));
	crosshairGui->SetStateFloat("aim_color", float(static_cast<kaPlayer *>(ent)->colorIndex));
	crosshairGui->HandleNamedEvent("aim_flash");
	return true;
}

// A time of 0 only resets the mark. Otherwise the toggle flips once per distinct time, so several
// hits within one tic count as one change, and the multiplayer sound needs more than 10 ms since
// the last.
void kaPlayer::SetLastHitTime(int time) {
	if (time == 0) {
		hitFeedbackTime = 0;
		return;
	}
	if (hitFeedbackTime != time) {
		hitToggle = !hitToggle;
	}
	hitFeedbackTime = time;
	if (gameLocal.isMultiplayer && time - hitSoundTime > 10) {
		hitSoundTime = time;
		StartSound("snd_hit_feedback", 0, 1, false, nullptr);
	}
	if (hud) {
		hud->HandleNamedEvent("hitTime");
	}
	if (!crosshairGui) {
		return;
	}
	// the client aimed at flashes; the one aimed at before flashes and fades
	if (aimedClient != -1) {
		if (SetCrosshairAim(aimedClient)) {
			MPAimHighlight = true;
			aimFadeStartTime = 0;
		}
	} else if (lastAimedClient != -1) {
		if (SetCrosshairAim(lastAimedClient)) {
			crosshairGui->HandleNamedEvent("aim_fade");
			MPAimHighlight = false;
			aimFadeStartTime = gameLocal.realClientTime;
		}
	}
}

// Can be called again for a body that still takes damage. The later calls stop at the AI_DEAD
// test, so the respawn times, the weapon drop and the report to the match happen once per death.
void kaPlayer::Killed(kaEntity *inflictor, kaEntity *attacker, int, const kaVec3 &dir, int) {
	if (gameLocal.isClient) {
		return;
	}
	fl.noknockback = true;
	health = std::max(health, HEALTH_FLOOR);
	if (AI_DEAD) {
		AI_PAIN = true;
		return;
	}

	// Lets the heart rate run from its present value down to 0 over 10000 ms.
	ForceHeartRate(0, 10000);
	if (!g_testDeath.GetBool()) {
		playerView.Fade(colorBlack, DEATH_FADE_TIME);
	}

	AI_DEAD = true;
	SetAnimState(ANIMCHANNEL_LEGS, "Legs_Death", 4);
	SetAnimState(ANIMCHANNEL_TORSO, "Torso_Death", 4);
	SetWaitState("");
	animator.ClearAllJoints();

	if (StartRagdoll()) {
		pm_modelView.SetInteger(0);
		// With a ragdoll, respawn is allowed after 3 seconds and forced 10 seconds later, 13
		// seconds after death.
		respawnAllowedTime = gameLocal.time + RAGDOLL_RESPAWN_DELAY;
		respawnForcedTime = respawnAllowedTime + FORCED_RESPAWN_DELAY;
	} else {
		// The delay is in seconds. The upper bound keeps the product at 1000000000 ms, which fits
		// an int; a delay of 1.5 gives 1500 ms, with the forced respawn at 11500.
		const float delay = std::max(0.0f, std::min(1e6f, spawnArgs.GetFloat("respawn_delay")));
		respawnAllowedTime = gameLocal.time + int(1000.0f * delay);
		respawnForcedTime = respawnAllowedTime + FORCED_RESPAWN_DELAY;
	}

	playerPhysics.SetMovementType(PMT_DEAD);
	StartSound("snd_death", SND_CHANNEL_VOICE, 0, false, nullptr);
	StopSound(SND_CHANNEL_BODY2, false);

	// a dead body can still be gibbed
	fl.takedamage = true;
	if (kaWeapon *held = weapon.GetEntity()) {
		held->OwnerDied();
	}
	DropWeapon(true);

	if (!g_testDeath.GetBool()) {
		LookAtKiller(inflictor, attacker);
	}

	if (gameLocal.isMultiplayer || g_testDeath.GetBool()) {
		const bool byPlayer = attacker && attacker->IsType(kaPlayer::Type);
		// The health test is strict: -20 leaves a whole body, -21 gibs it. A killer with the
		// berserk power-up gibs at any health.
		if (byPlayer &&
			(health < GIB_HEALTH || static_cast<kaPlayer *>(attacker)->PowerUpActive(POWERUP_BERSERK))) {
			gibOnDeath = true;
			gibDirection = dir;
			gibsSpawned = false;
		}
	} else {
		for (int i = 0; i < GetPhysics()->GetNumClipModels(); i++) {
			GetPhysics()->SetContents(CONTENTS_CORPSE | CONTENTS_MONSTERCLIP, i);
		}
	}

	if (gameLocal.isMultiplayer) {
		kaPlayer *killer = attacker && attacker->IsType(kaPlayer::Type) ? static_cast<kaPlayer *>(attacker) : nullptr;
		gameLocal.PlayerMatch().PlayerDeath(this, killer, killedByTelefrag);
	}
	// Must follow the gib test: a player who kills itself is its own attacker there, and its
	// power-up has to be still active to count.
	ClearPowerUps();
	UpdateVisuals();
}

// Looks toward the attacker, or the inflictor if the attacker is missing or the player itself, or
// else straight along the present view.
void kaPlayer::LookAtKiller(kaEntity *inflictor, kaEntity *attacker) {
	const kaVec3 &origin = GetPhysics()->GetOrigin();
	kaVec3 dir;
	if (attacker && attacker != this) {
		dir = attacker->GetPhysics()->GetOrigin() - origin;
	} else if (inflictor && inflictor != this) {
		dir = inflictor->GetPhysics()->GetOrigin() - origin;
	} else {
		dir = viewAxis[0];
	}
	const float yaw = dir.ToYaw();
	const float pitch = ShortToAngle(usercmd.angles[0]);
	const float cmdYaw = ShortToAngle(usercmd.angles[1]);
	const float roll = ShortToAngle(usercmd.angles[2]);
	// The deltas cancel the angles held in the user command: with a command yaw of 90 and a killer
	// at 30, the delta is -60, and the two add up to 30. Pitch and roll add up to 0.
	deltaViewAngles = kaAngles(-pitch, yaw - cmdYaw, -roll);
	viewAngles = kaAngles(0.0f, yaw, 0.0f);
}

void kaPlayer::Kill(bool delayRespawn, bool nodamage) {
	if (spectating) {
		return;
	}
	if (health <= 0) {
		return;
	}
	// Cleared first, as god mode would otherwise reduce the hit to 0 for a definition without
	// noGod.
	godMode = false;
	if (nodamage) {
		ServerSpectate(true);
		respawnRequested = true;
		return;
	}
	Damage(this, this, vec3_origin, "damage_suicide", 1.0f, NO_JOINT);
	if (delayRespawn) {
		// Must come after Damage, since Killed has set its own respawn times by then and these
		// replace them.
		respawnRequested = false;
		const int delay = std::max(0, std::min(1000000, spawnArgs.GetInt("respawn_delay")));
		respawnAllowedTime = gameLocal.time + 1000 * delay;
		respawnForcedTime = respawnAllowedTime + FORCED_RESPAWN_DELAY;
	}
}

// Gives the chest and head positions as if the player stood at the last sighted place. With the
// player at x 40 and the sighting at x 100, both points move by 60 and keep their height.
void kaPlayer::GetAIAimTargets(const kaVec3 &lastSightPos, kaVec3 &first, kaVec3 &second) {
	const kaVec3 offset = lastSightPos - GetPhysics()->GetOrigin();
	kaVec3 chest = GetPhysics()->GetOrigin();
	kaVec3 head = GetPhysics()->GetOrigin();
	kaMat3 axis;
	// a joint the figure lacks leaves the body's origin
	GetJointWorldTransform(chestJointHandle, gameLocal.time, chest, axis);
	GetJointWorldTransform(headJointHandle, gameLocal.time, head, axis);
	first = offset + chest;
	second = offset + head;
}

// ---------------------------------------------------------------- giving

bool kaPlayer::Give(const char *statname, const char *value) {
	if (AI_DEAD) {
		return false;
	}
	if (!value) {
		value = "";
	}
	if (!kaStr::Icmp(statname, "health")) {
		if (health >= inventory.maxHealth) {
			return false;
		}
		const int before = health;
		health = std::min(SaturatedAdd(health, LeadingInt(value)), inventory.maxHealth);
		if (hud && health != before) {
			hud->HandleNamedEvent("healthPulse");
		}
		return true;
	}
	if (!kaStr::Icmp(statname, "stamina")) {
		if (stamina >= 100.0f) {
			return false;
		}
		stamina = std::min(stamina + float(std::atof(value)), 100.0f);
		return true;
	}
	if (!kaStr::Icmp(statname, "heartRate")) {
		heartRate = std::min(SaturatedAdd(heartRate, LeadingInt(value)), 130);
		return true;
	}
	if (!kaStr::Icmp(statname, "air")) {
		// the value is a share of the full supply, in percent
		const int full = pm_air.GetInteger();
		if (airCounter >= full) {
			return false;
		}
		// Done in double and clamped before the cast, so a huge value cannot overflow the int.
		// With a full supply of 1800, a value of 50 adds 900.
		const double more = double(LeadingInt(value)) / 100.0 * double(full);
		airCounter = int(std::max(double(INT_MIN), std::min(double(full), double(airCounter) + more)));
		return true;
	}
	if (!kaStr::Icmp(statname, "enviroTime")) {
		// The value is in seconds: "30" becomes 30000 ms. An active power-up has its expiry pushed
		// back by that much; otherwise a new one starts.
		const double ms = std::max(0.0, std::min(double(INT_MAX / 2), std::atof(value) * 1000.0));
		if (PowerUpActive(POWERUP_ENVIRO)) {
			inventory.powerupExpiry[POWERUP_ENVIRO] = SaturatedAdd(inventory.powerupExpiry[POWERUP_ENVIRO], int(ms));
		} else {
			GivePowerUp(POWERUP_ENVIRO, int(ms));
		}
		return true;
	}
	const bool given = inventory.Give(this, spawnArgs, statname, value, &idealWeapon, true);
	if (!kaStr::Icmp(statname, "ammo_cindral")) {
		cindralReadyPending = false;
	}
	if (!kaStr::Icmp(statname, "ammo_cindral") && hud) {
		int required = 0;
		const ammo_t cindralAmmo = inventory.AmmoIndexForWeaponClass("weapon_cindral_passive", &required);
		hud->SetStateString("player_cindral_ammo", va("%i", inventory.HasAmmo(cindralAmmo, required)));
		hud->HandleNamedEvent("cindralReady");
	}
	return given;
}

// Asks without changing health, stamina, heart rate or air. Its tests for these match the refusals
// in Give and have to be changed together with them.
bool kaPlayer::CanGive(const char *statname, const char *value) {
	if (AI_DEAD) {
		return false;
	}
	if (!value) {
		value = "";
	}
	if (!kaStr::Icmp(statname, "health")) {
		return health < inventory.maxHealth;
	}
	if (!kaStr::Icmp(statname, "stamina")) {
		return stamina < 100.0f;
	}
	if (!kaStr::Icmp(statname, "heartRate")) {
		return true;
	}
	if (!kaStr::Icmp(statname, "air")) {
		return airCounter < pm_air.GetInteger();
	}
	return inventory.CanGive(this, spawnArgs, statname, value, &idealWeapon);
}

kaStr kaPlayer::GetCurrentWeapon() const {
	if (currentWeapon < 0) {
		return "";
	}
	return spawnArgs.GetString(va("def_weapon%d", currentWeapon));
}

bool kaPlayer::GiveItem(kaEntity *item) {
	if (!item || (gameLocal.isMultiplayer && spectating)) {
		return false;
	}
	const kaDict &args = item->spawnArgs;
	// Remembered so that the end of the method can tell whether one of the gives added a notice of
	// its own.
	const int notices = inventory.pickupNotices.Num();
	bool given = false;
	for (const kaKeyValue *kv = args.MatchPrefix("inv_"); kv; kv = args.MatchPrefix("inv_", kv)) {
		// Skipping four characters turns "inv_health" into "health". Give stands before the "or",
		// so each key is given even after an earlier one succeeded.
		given = Give(kv->GetKey().c_str() + 4, kv->GetValue().c_str()) || given;
	}
	if (hud && args.MatchPrefix("inv_weapon")) {
		UpdateHudWeapon(false);
		hud->HandleNamedEvent("weaponPulse");
	}
	// an item whose gives announced themselves (ammunition) is not announced
	// again by its own name
	if (given && inventory.pickupNotices.Num() == notices) {
		inventory.AddPickupName(args.GetString("inv_name"), args.GetString("inv_icon"), this);
	}
	return given;
}

void kaPlayer::GiveItem(const char *classname) {
	kaDict args;
	args.Set("classname", classname);
	args.Set("owner", name.c_str());
	// the item, owned by the player, gives itself on the next event service
	gameLocal.SpawnEntityDef(args);
	TellHudOfPickup();
}

bool kaPlayer::GiveInventoryItem(const kaDict *item) {
	if (!item || (gameLocal.isMultiplayer && spectating)) {
		return false;
	}
	// The inventory keeps its own copy, so the caller's dictionary may go away afterwards.
	inventory.items.Append(new kaDict(*item));
	kaItemInfo info;
	const char *name = item->GetString("inv_name");
	info.name = kaStr::Cmpn(name, "#str_", 5) == 0 ? common->GetLanguageDict()->GetString(name) : name;
	info.icon = item->GetString("inv_icon");
	inventory.pickupNotices.Append(info);
	if (hud) {
		hud->SetStateString("itemicon", info.icon.c_str());
		hud->HandleNamedEvent("invPickup");
	}
	// Comes after the append, because the count sent to the focused GUI is taken from the
	// inventory's items.
	if (item->GetInt("inv_powercell") != 0) {
		UpdateFocusPowerCells();
	}
	return true;
}

// ---------------------------------------------------------------- heart

void kaPlayer::ForceHeartRate(int rate, int duration) {
	heartInfo.Init(float(gameLocal.time), float(duration), float(heartRate), float(rate));
}

// Milliseconds between beats: a rate of 120 gives 500. A rate of 0 or less gives 0 instead of a
// division by zero.
int kaPlayer::HeartBeatPeriod(int rate) {
	if (rate <= 0) {
		return 0;
	}
	return int(60.0f / float(rate) * 1000.0f);
}

// Has to be called repeatedly: the first call after death sets up the skin, later ones watch for
// the time to clear the contents, and a call with health above 0 undoes the skin for the next
// death.
void kaPlayer::UpdateDeathSkin(bool stateHitch) {
	if (!gameLocal.isMultiplayer && !g_testDeath.GetBool()) {
		return;
	}
	if (health > 0) {
		renderEntity.noShadow = false;
		renderEntity.shaderParms[SHADERPARM_TIME_OF_DEATH] = 0.0f;
		UpdateVisuals();
		deathSkinActive = false;
		return;
	}
	if (!deathSkinActive) {
		// the body keeps its contents for the definition's time after the
		// death
		const int keep = spawnArgs.GetInt("deathSkinTime", "0");
		// Zero stands for no pending clear, so a definition without a positive deathSkinTime
		// leaves the contents alone.
		deathContentsClearTime = keep > 0 ? gameLocal.time + keep : 0;
		deathSkinActive = true;
		renderEntity.noShadow = true;
		// The time is in seconds. A hitch sets it 2 seconds back, so that at 5000 ms the material
		// reads 3 instead of 5 and starts with the effect already under way.
		renderEntity.shaderParms[SHADERPARM_TIME_OF_DEATH] = float(gameLocal.time) * 0.001f - (stateHitch ? 2.0f : 0.0f);
		UpdateVisuals();
	}
	if (deathContentsClearTime && gameLocal.time > deathContentsClearTime) {
		SetCombatContents(false);
		deathContentsClearTime = 0;
	}
}
