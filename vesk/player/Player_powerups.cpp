// The player's timed powers: giving one (its bit, its end time and what it
// does at once: notices, sounds, stamina, the HUD's envirosuit bar, the
// suit's muffled hearing and its helmet's light, which rides on the eye, the
// skin worn over the body's own), clearing one, the per-tic expiry with the
// health pool that pays out in pulses and the health drain of the hardest
// skill, and the factors berserk lends.
#include "vesk/net/EventQueue.h"
#include "vesk/player/Player.h"

#include <algorithm>
#include <climits>

#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclManager.h"
#include "framework/services/UserInterface.h"
#include "framework/services/sound.h"
#include "vesk/Game_local.h"
#include "vesk/SysCvar.h"
#include "vesk/player/PlayerCVars.h"
#include "vesk/weapons/Weapon.h"

namespace {

// Gives, expires and clears the player's timed powers, and pays health in or out over time.
// GivePowerUp on the player tells the clients, has the inventory record bit and end time, then
// applies the power's immediate effects; ClearPowerup undoes them. UpdatePowerUps ends what has
// run out, then picks the body's skin, then pulses the health pool and drains health. A
// multiplayer server sends each give and clear as an event, while clients skip the expiry pass.
// GiveHealthPool and PowerUpModifier fill the pool that UpdatePowerUps pays out.
const int HEALTH_PULSE = 5;
const int HEALTH_PULSE_SPACING = 333;
const int ENVIROTIME_LENGTH = 60000;
const int SND_CHANNEL_ANY = 0;
const int SND_CHANNEL_POWERUP = 10;

// The definitions whose "time" is a powerup's default duration.
const char *const powerupDefs[MAX_POWERUPS] = {
	"powerup_berserk", "powerup_invisibility", "powerup_megahealth", "powerup_adrenaline",
	"powerup_invulnerability", nullptr, nullptr, nullptr,
};

// Guards both the per-powerup arrays and the shift that forms the bit, so it must pass before
// either is touched.
bool ValidPowerup(int powerup) {
	return powerup >= 0 && powerup < MAX_POWERUPS;
}

}  // namespace

// Clients give and clear the powerup themselves: its skin, screen effect and
// HUD bar follow. Clients that join later learn it from the snapshots.
void kaPlayer::SendPowerupEvent(int powerup, bool given) const {
	// Only a multiplayer server gets past this, so the give and clear paths can call it
	// unconditionally in single player and on clients.
	if (!gameLocal.isMultiplayer || gameLocal.isClient) {
		return;
	}
	kaBitMsg msg;
	byte msgBuf[MAX_EVENT_PARAM_SIZE];
	InitMessage(msg, msgBuf, sizeof(msgBuf));
	msg.WriteShort(powerup);
	msg.WriteBits(given, 1);
	ServerSendEvent(EVENT_POWERUP, &msg, false, -1);
}

void kaInventory::GivePowerUp(kaPlayer *, int powerup, int msec) {
	if (!ValidPowerup(powerup)) {
		return;
	}
	// A duration of 0 asks for the definition's default. With no definition either, the end time
	// is the current time, and the next expiry pass clears the power.
	if (msec == 0 && powerupDefs[powerup]) {
		if (const kaDeclEntityDef *def = gameLocal.FindEntityDef(powerupDefs[powerup], false)) {
			// The definition counts in seconds: "30" becomes 30000 ms. Negative values become 0,
			// and the cap of INT_MAX / 2000 (1073741) keeps the product within an int.
			msec = std::max(0, std::min(INT_MAX / 2000, def->dict.GetInt("time"))) * 1000;
		}
	}
	powerupBits |= 1 << powerup;
	// Giving a power again replaces its end time; the time left from the earlier one is not added.
	powerupExpiry[powerup] = SaturatedAdd(gameLocal.time, msec);
}

bool kaPlayer::GivePowerUp(int powerup, int msec) {
	if (!ValidPowerup(powerup)) {
		gameLocal.Warning("Player given power up %i\n which is out of range", powerup);
		return false;
	}
	SendPowerupEvent(powerup, true);
	// False in single player as well as on clients, so the notices and the weapon choice that
	// depend on it happen on a multiplayer server alone.
	const bool server = gameLocal.isMultiplayer && !gameLocal.isClient;
	if (powerup == MEGAHEALTH) {
		if (server) {
			inventory.AddPickupName("#str_00100629", "", this);
		}
		if (spawnArgs.FindKey("snd_megahealth")) {
			StartSound("snd_megahealth", SND_CHANNEL_ANY, 0, false, nullptr);
		}
		if (const kaDeclEntityDef *def = gameLocal.FindEntityDef("powerup_megahealth", false)) {
			health = def->dict.GetInt("inv_health");
		}
		TellHudOfPickup();
		// Returns before the inventory is told, so this path sets no bit and no end time: the
		// health is set at once to the definition's inv_health.
		return true;
	}
	inventory.GivePowerUp(this, powerup, msec);
	switch (powerup) {
	case BERSERK:
		if (server) {
			inventory.AddPickupName("#str_00100627", "", this);
			idealWeapon = 1;
		}
		if (gameLocal.isMultiplayer && spawnArgs.FindKey("snd_berserk_third")) {
			StartSound("snd_berserk_third", SND_CHANNEL_POWERUP, 0, false, nullptr);
		}
		if (playerSkinName.Length()) {
			// The skin is found by name: a player skin "skins/a" looks for "skins/a_berserk".
			// Without a player skin name, powerupSkin stays as it was.
			powerupSkin = declManager->FindSkin(va("%s_berserk", playerSkinName.c_str()));
		}
		break;
	case INVISIBILITY:
		if (server) {
			inventory.AddPickupName("#str_00100628", "", this);
		}
		powerupSkin = declManager->FindSkin(spawnArgs.GetString("skin_invisibility"));
		// A handle of -1 means the body has no model in the render world yet, so there are no
		// decals to take off.
		if (modelDefHandle != -1 && gameRenderWorld) {
			gameRenderWorld->RemoveDecals(modelDefHandle);
		}
		if (kaWeapon *held = weapon.GetEntity()) {
			held->UpdateSkin();
		}
		break;
	case ADRENALINE:
		inventory.AddPickupName("#str_00100799", "", this);
		stamina = 100.0f;
		break;
	case INVULNERABILITY:
		if (server) {
			inventory.AddPickupName("#str_00100630", "", this);
		}
		if (gameLocal.isMultiplayer && playerSkinName.Length()) {
			powerupSkin = declManager->FindSkin(va("%s_invuln", playerSkinName.c_str()));
		}
		break;
	case EMBERFALL:
		for (const char *key : {"snd_emberfall_start", "snd_emberfall_loop"}) {
			if (spawnArgs.FindKey(key)) {
				StartSound(key, key[13] == 's' ? SND_CHANNEL_ANY : SND_CHANNEL_POWERUP, 0, false, nullptr);
			}
		}
		break;
	case ENVIROSUIT:
		// the suit's muffled hearing and its helmet's light
		if (gameSoundWorld) {
			gameSoundWorld->SetEnviroSuit(true);
		}
		if (const kaDict *lightDef = gameLocal.FindEntityDefDict("envirosuit_light", false)) {
			kaEntity *light = nullptr;
			if (gameLocal.SpawnEntityDef(*lightDef, &light, false) && light) {
				light->SetOrigin(firstPersonOrigin);
				light->UpdateVisuals();
				light->Present();
				helmetLight = light;
			}
		}
		break;
	case ENVIROTIME:
		hudPowerupNum = ENVIROTIME;
		// The bar's full length is this constant, whatever duration the caller passed in msec.
		hudPowerupLength = ENVIROTIME_LENGTH;
		break;
	default:
		break;
	}
	TellHudOfPickup();
	return true;
}

void kaPlayer::TellHudOfPickup() {
	if (hud) {
		hud->HandleNamedEvent("itemPickup");
	}
}

void kaPlayer::ClearPowerup(int powerup) {
	if (!ValidPowerup(powerup)) {
		return;
	}
	SendPowerupEvent(powerup, false);
	// The bit and the skin go before the switch, so the held weapon's UpdateSkin runs with the
	// power already off.
	inventory.powerupBits &= ~(1 << powerup);
	inventory.powerupExpiry[powerup] = 0;
	powerupSkin = nullptr;
	switch (powerup) {
	case INVISIBILITY:
		if (kaWeapon *held = weapon.GetEntity()) {
			held->UpdateSkin();
		}
		break;
	case BERSERK:
		if (gameLocal.isMultiplayer) {
			StopSound(SND_CHANNEL_POWERUP, false);
		} else {
			// Outside multiplayer the end of berserk also switches the health recharge off.
			healthRechargeOn = false;
		}
		break;
	case INVULNERABILITY:
		if (gameLocal.isMultiplayer) {
			StopSound(SND_CHANNEL_POWERUP, false);
		}
		break;
	case EMBERFALL:
		StopSound(SND_CHANNEL_POWERUP, false);
		break;
	case ENVIROSUIT:
		hudPowerupNum = -1;
		if (gameSoundWorld) {
			gameSoundWorld->SetEnviroSuit(false);
		}
		if (kaEntity *light = helmetLight.GetEntity()) {
			light->PostEventMS(&EV_Remove, 0);
		}
		// The removal is only posted as an event, so the reference is dropped here and
		// MoveHelmetLight finds nothing to move from now on.
		helmetLight = nullptr;
		break;
	default:
		break;
	}
}

// A light that exists is taken away; otherwise one is spawned from the definition and placed on
// the eye at once. If the definition is missing or the spawn fails, nothing changes.
void kaPlayer::ToggleHelmetLight() {
	if (kaEntity *light = helmetLight.GetEntity()) {
		light->PostEventMS(&EV_Remove, 0);
		helmetLight = nullptr;
		return;
	}
	const kaDict *lightDef = gameLocal.FindEntityDefDict("envirosuit_light", false);
	kaEntity *light = nullptr;
	if (!lightDef || !gameLocal.SpawnEntityDef(*lightDef, &light, false) || !light) {
		return;
	}
	light->fl.networkSync = true;
	helmetLight = light;
	MoveHelmetLight();
}

// The helmet's light rides on the eye, placed and turned by the light's
// definition.
void kaPlayer::MoveHelmetLight() {
	kaEntity *light = helmetLight.GetEntity();
	const kaDict *lightDef = light ? gameLocal.FindEntityDefDict("envirosuit_light", false) : nullptr;
	if (!lightDef) {
		return;
	}
	const kaVec3 offset = lightDef->GetVector("enviro_offset");
	const kaVec3 turn = lightDef->GetVector("enviro_angle_offset");
	kaAngles angles = firstPersonAxis.ToAngles();
	// The turn is added angle by angle to the view's angles, not composed as a rotation.
	angles += kaAngles(turn.x, turn.y, turn.z);
	// The offset is measured along the view's own axes, so it turns with the eye: (10, 0, 5) lies
	// 10 units along the first axis and 5 along the third.
	light->SetOrigin(firstPersonOrigin + offset.x * firstPersonAxis[0] + offset.y * firstPersonAxis[1] +
		offset.z * firstPersonAxis[2]);
	light->SetAxis(angles.ToMat3());
	light->UpdateVisuals();
	light->Present();
}

void kaPlayer::ClearPowerUps() {
	for (int p = 0; p < MAX_POWERUPS; p++) {
		// Active powers go through ClearPowerup so that their sounds, skins and light end too; the
		// wipe after the loop then resets whatever bits and times remain.
		if (PowerUpActive(p)) {
			ClearPowerup(p);
		}
	}
	inventory.powerupBits = 0;
	for (int &expiry : inventory.powerupExpiry) {
		expiry = 0;
	}
	if (gameLocal.isMultiplayer) {
		if (kaEntity *light = helmetLight.GetEntity()) {
			light->PostEventMS(&EV_Remove, 0);
		}
	}
}

void kaPlayer::UpdatePowerUps() {
	if (gameLocal.isClient) {
		return;
	}
	for (int p = 0; p < MAX_POWERUPS; p++) {
		if (!PowerUpActive(p)) {
			continue;
		}
		// An end time equal to the current time already counts as over.
		if (inventory.powerupExpiry[p] <= gameLocal.time) {
			ClearPowerup(p);
		} else if (p == ENVIROSUIT) {
			MoveHelmetLight();
		}
	}
	// the living body wears the powerup's skin over its own
	if (health > 0) {
		// Chosen after the expiry loop, so a power that ended in this pass no longer shows. A dead
		// body keeps the skin it had.
		renderEntity.skin = powerupSkin ? powerupSkin : playerSkin;
	}

	if (healthPool != 0.0f && gameLocal.time > nextHealthPulseTime && !AI_DEAD && health > 0) {
		// A pulse pays at most 5: a pool of 12 pays 5, 5 and 2. Reaching past the maximum discards
		// the rest, so 98 of 100 with 20 in the pool ends at 100 and an empty pool.
		const int step = int(std::min(healthPool, float(HEALTH_PULSE)));
		health += step;
		if (health > inventory.maxHealth) {
			health = inventory.maxHealth;
			healthPool = 0.0f;
		} else {
			healthPool -= float(step);
		}
		healthPulsePending = true;
		nextHealthPulseTime = gameLocal.time + HEALTH_PULSE_SPACING;
	}

	if (!gameLocal.inCinematic && influenceLevel == 0 && g_skill.GetInteger() == 3 &&
		gameLocal.time > nextHealthTakeTime && !AI_DEAD && health > g_healthTakeLimit.GetInteger()) {
		if (!PowerUpActive(INVULNERABILITY)) {
			// The limit is a floor: at health 27, with an amount of 5 and a limit of 25, the
			// result is 25. Invulnerability spares the health, but the pending flag and the timer
			// still advance.
			health = std::max(health - g_healthTakeAmt.GetInteger(), g_healthTakeLimit.GetInteger());
		}
		healthTakePending = true;
		nextHealthTakeTime = gameLocal.time + g_healthTakeTime.GetInteger() * 1000;
	}
}

// An index outside 0 to 3, or no berserk, gives 1. On a multiplayer server the call also changes
// state: it empties the health pool without megahealth, and with it refills an empty one.
float kaPlayer::PowerUpModifier(int kind) {
	static const float berserkFactors[] = {1.7f, 2.0f, 30.0f, 2.0f};
	float factor = 1.0f;
	if (PowerUpActive(BERSERK) && kind >= 0 && kind < 4) {
		factor = berserkFactors[kind];
	}
	if (gameLocal.isMultiplayer && !gameLocal.isClient) {
		if (!PowerUpActive(MEGAHEALTH)) {
			healthPool = 0.0f;
		} else if (healthPool <= 0.0f && !AI_DEAD && health > 0) {
			// Capped by the health still missing: at 40 of 100 an empty pool gets 60, not 100.
			healthPool = std::min(healthPool + 100.0f, float(inventory.maxHealth - health));
			nextHealthPulseTime = gameLocal.time;
		}
	}
	return factor;
}

void kaPlayer::GiveHealthPool(float amount) {
	if (AI_DEAD || health <= 0) {
		return;
	}
	// The cap covers the whole pool, not just the new amount: 20 pooled plus 25 given, with 30
	// health missing, leaves 30.
	healthPool = std::min(healthPool + amount, float(inventory.maxHealth - health));
	nextHealthPulseTime = gameLocal.time;
}
