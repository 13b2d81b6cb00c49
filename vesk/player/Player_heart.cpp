// The player's heart and breath. The heart rate rises with lost health, lost
// stamina and fresh damage, blends toward that rate over seconds and beats
// louder, heard by this player only, the weaker the player is. The air runs
// out in 60 Hz steps while the player's area is open to the map's vacuum,
// and once it is gone the vacuum hurts.
#include <algorithm>

#include "framework/UsercmdGen.h"
#include "framework/services/RenderWorld.h"
#include "framework/services/UserInterface.h"
#include "framework/services/sound.h"
#include "vesk/Game_local.h"
#include "vesk/player/Player.h"
#include "vesk/player/PlayerCVars.h"

namespace {

const int BASE_HEARTRATE = 70;         // at rest, full health
const int ZEROSTAMINA_HEARTRATE = 115;  // out of breath
const int MAX_HEARTRATE = 130;         // the top of the loudness scale
const int DEATH_HEARTRATE = 30;        // what a dying heart slows to before it stops
const int ADRENALINE_HEARTRATE = 135;
const int LOWHEALTH_HEARTRATE_ADJ = 20;  // added per 100 health lost
const int DMG_HEARTRATE_BONUS_MAX = 15;

const int HEART_SILENT = -40;        // dB offsets of the beat
const int HEART_DAMAGED_MAX = 5;
const int HEART_DYING_MAX = 15;

const int SND_CHANNEL_ANY = 0;
const int SND_CHANNEL_AIR = 4;
const int SND_CHANNEL_HEART = 8;

// Stepping the blend's rate anew happens at most this often (ms).
const int HEART_ADJUST_INTERVAL = 2500;

// The resting rate at this health: 70 at full health, 90 at none.
int HealthHeartRate(int health) {
	return int(90.0f + (float(health) / -100.0f) * float(LOWHEALTH_HEARTRATE_ADJ));
}

// What a fresh hit adds to the rate, by the time since it (ms).
int DamageBonus(int sinceDamage) {
	if (sinceDamage > 4999) {
		return 0;
	}
	if (sinceDamage > 2499) {
		return 5;
	}
	if (sinceDamage >= 1000) {
		return 10;
	}
	return DMG_HEARTRATE_BONUS_MAX;
}

}  // namespace

int kaPlayer::GetBaseHeartRate() const {
	const int base = HealthHeartRate(health);
	// without stamina the body never tires
	const float full = pm_stamina.GetFloat();
	const float tired = full > 0.0f ? 1.0f - stamina / full : 0.0f;
	const int rate = int(float(base) + tired * float(ZEROSTAMINA_HEARTRATE - base));
	const int sinceDamage = lastDamageTime ? gameLocal.time - lastDamageTime : 99999;
	return rate + DamageBonus(sinceDamage);
}

void kaPlayer::AdjustHeartRate(int target, float timeInSecs, float delay, bool force) {
	if (heartInfo.GetEndValue() == float(target)) {
		return;
	}
	if (AI_DEAD.IsLinked() && AI_DEAD && !force) {
		return;
	}
	lastHeartAdjustTime = gameLocal.time;
	heartInfo.Init(float(gameLocal.time) + delay * 1000.0f, timeInSecs * 1000.0f, float(heartRate), float(target));
}

void kaPlayer::SetCurrentHeartRate() {
	const int base = HealthHeartRate(health);
	if (PowerUpActive(ADRENALINE)) {
		heartRate = ADRENALINE_HEARTRATE;
	} else {
		heartRate = int(heartInfo.GetCurrentValue(float(gameLocal.time)));
		if (health >= 0 && gameLocal.time > lastHeartAdjustTime + HEART_ADJUST_INTERVAL) {
			AdjustHeartRate(GetBaseHeartRate(), 2.5f, 0.0f, false);
		}
	}

	// a stopped heart has no period and never beats
	const int period = HeartBeatPeriod(heartRate);
	if (period <= 0 || gameLocal.time - lastHeartBeatTime <= period) {
		return;
	}
	float loudness = 0.0f;
	if (heartRate > BASE_HEARTRATE && health > 0) {
		loudness = float(heartRate - base) / float(MAX_HEARTRATE - base) * float(HEART_DAMAGED_MAX - HEART_SILENT);
	} else if (health <= 0) {
		const float dying = std::clamp(float(heartRate - DEATH_HEARTRATE) / float(BASE_HEARTRATE - DEATH_HEARTRATE), 0.0f, 1.0f);
		loudness = dying * float(HEART_DYING_MAX - HEART_SILENT);
	}
	loudness += float(HEART_SILENT);
	if (loudness != float(HEART_SILENT)) {
		StartSound("snd_heartbeat", SND_CHANNEL_HEART, SSF_PRIVATE_SOUND, false, nullptr);
		if (kaSoundEmitter *emitter = GetSoundEmitter()) {
			soundShaderParms_t parms = {};
			parms.volume = loudness;
			emitter->ModifySound(SND_CHANNEL_HEART, &parms);
		}
	}
	lastHeartBeatTime = gameLocal.time;
}

bool kaPlayer::InVacuum() {
	if (gameLocal.vacuumAreaNum == -1 || PowerUpActive(ENVIROTIME) || !gameRenderWorld) {
		return false;
	}
	const int numAreas = GetNumPVSAreas();
	if (numAreas <= 0) {
		return false;
	}
	const int area = numAreas == 1 ? GetPVSAreas()[0] : gameRenderWorld->PointInArea(GetPhysics()->GetOrigin());
	return area >= 0 && gameRenderWorld->AreasAreConnected(gameLocal.vacuumAreaNum, area, PORTAL_BLOCKS_THIRD);
}

void kaPlayer::UpdateAir() {
	if (health <= 0) {
		return;
	}
	const bool newInVacuum = InVacuum();
	const int fullAir = pm_air.GetInteger();
	if (newInVacuum) {
		if (!inVacuum) {
			StartSound("snd_decompress", SND_CHANNEL_ANY, SSF_GLOBAL, false, nullptr);
			StartSound("snd_noAir", SND_CHANNEL_AIR, 0, false, nullptr);
			if (hud) {
				hud->HandleNamedEvent("noAir");
			}
		}
		// one breath per 1/60 s whatever the tic rate
		const int f = gameLocal.framenum;
		const int hz = std::max(usercmd_hz, 1);
		if ((f * 60) / hz != (f * 60 - 60) / hz) {
			airCounter--;
		}
		if (airCounter < 0) {
			airCounter = 0;
			const kaDict *def = gameLocal.FindEntityDefDict("damage_noair", false);
			const int delay = def ? int(def->GetFloat("delay", "3.0") * 1000.0f) : 3000;
			if (gameLocal.time > lastAirDamageTime + delay) {
				Damage(nullptr, nullptr, vec3_origin, "damage_noair", 1.0f, 0);
				lastAirDamageTime = gameLocal.time;
			}
		}
	} else {
		if (inVacuum) {
			StartSound("snd_recompress", SND_CHANNEL_ANY, SSF_GLOBAL, false, nullptr);
			StopSound(SND_CHANNEL_AIR, false);
			if (hud) {
				hud->HandleNamedEvent("Air");
			}
		}
		// breath comes back twice as fast as it goes
		airCounter = std::min(airCounter + 2, fullAir);
	}
	inVacuum = newInVacuum;
	if (hud) {
		hud->SetStateInt("player_air", fullAir ? 100 * airCounter / fullAir : 0);
	}
}
