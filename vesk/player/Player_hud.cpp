// The player's heads-up display. The game draws none of it: it writes named
// state variables into the HUD's GUI and raises named events there, and the
// GUI file decides how they look. The weapon list, the ammunition and the
// vital statistics are written as the HUD is drawn; the pickup notices, the
// hit percentage and the powerup bar once a tic; the tip window and the
// objective window come and go on request. The crosshair is a GUI of its own,
// drawn after the HUD while no GUI surface has the focus.
#include <algorithm>

#include "framework/services/UserInterface.h"
#include "vesk/Game_local.h"
#include "vesk/SysCvar.h"
#include "vesk/player/Player.h"
#include "vesk/player/PlayerMatch.h"
#include "vesk/player/PlayerCVars.h"
#include "vesk/weapons/Weapon.h"

const kaEventDef EV_Player_HideTip("hideTip");

namespace {

// The channel of the HUD's own sounds (the health pulse).
const int SND_CHANNEL_HUD = 7;
// How long an auto-hiding tip stays up.
const int TIP_SHOWN_TIME = 5000;
// Pickup notices: the time between two lines, and between two batches.
const int NOTICE_LINE_TIME = 400;
const int NOTICE_BATCH_TIME = 2000;
// A teammate's name fades over this long after the crosshair leaves it.
const int AIM_FADE_TIME = 2000;

bool Owns(const kaInventory &inventory, int slot) {
	return (unsigned(inventory.weaponBits) & (1u << unsigned(slot))) != 0;
}

}  // namespace

// A spectator following this player sees this player's weapons on its own
// HUD.
void kaPlayer::UpdateHudWeapon(bool flashWeapon) {
	kaUserInterface *target = hud;
	kaEntity *local = gameLocal.GetLocalPlayer();
	if (local && local != this && local->IsType(kaPlayer::Type)) {
		kaPlayer *p = static_cast<kaPlayer *>(local);
		if (p->spectating && p->spectator == entityNumber) {
			assert(p->hud);
			target = p->hud;
		}
	}
	if (!target) {
		return;
	}
	for (int i = 0; i < MAX_WEAPONS; i++) {
		int shown = 0;
		if (Owns(inventory, i)) {
			shown = (spawnArgs.GetString(va("def_weapon%d", i))[0] ? 1 : 0) + (i == idealWeapon ? 1 : 0);
		}
		target->SetStateInt(va("weapon%d", i), shown);
	}
	if (flashWeapon) {
		target->HandleNamedEvent("weaponChange");
	}
}

void kaPlayer::UpdateHudAmmo(kaUserInterface *_hud) {
	kaWeapon *held = weapon.GetEntity();
	assert(held);
	assert(_hud);
	if (!held || !_hud) {
		return;
	}
	const int inClip = held->AmmoInClip();
	const int available = held->AmmoAvailable();
	const int clipSize = held->ClipSize();
	const bool cindral = cindralSlot >= 0 && currentWeapon == cindralSlot;
	if (available >= 0 && held->IsReady() && !cindral) {
		_hud->SetStateString("player_totalammo", va("%i", available));
		_hud->SetStateString("player_ammo", clipSize ? va("%i", inClip) : "--");
		_hud->SetStateString("player_clips", clipSize ? va("%i", available / clipSize) : "--");
		_hud->SetStateString("player_allammo", va("%i/%i", inClip, available));
	} else {
		// infinite ammunition, or a weapon not ready to show its count
		_hud->SetStateString("player_ammo", "");
		_hud->SetStateString("player_totalammo", "");
	}
	_hud->SetStateBool("player_ammo_empty", !cindral && available == 0);
	_hud->SetStateBool("player_clip_empty", !cindral && clipSize != 0 && inClip == 0);
	_hud->SetStateBool("player_clip_low", !cindral && clipSize != 0 && inClip <= held->LowAmmo());
	_hud->SetStateString("player_ammo_count", va("%i", held->AmmoCount()));

	// the Cindral's shots outside its clip; a game without the Cindral tells
	// -1 (no ammunition), without the warning of a missing weapon
	int required = 0;
	const ammo_t cindralAmmo = gameLocal.FindEntityDefDict("weapon_cindral_passive", false)
		? inventory.AmmoIndexForWeaponClass("weapon_cindral_passive", &required)
		: 0;
	_hud->SetStateString("player_cindral_ammo", va("%i", inventory.HasAmmo(cindralAmmo, required)));
	_hud->HandleNamedEvent("cindralAmmoUpdate");
	_hud->HandleNamedEvent("updateAmmo");
}

void kaPlayer::UpdateHudStats(kaUserInterface *_hud) {
	assert(_hud);
	if (!_hud) {
		return;
	}
	const float maxStamina = pm_stamina.GetFloat();
	_hud->SetStateInt("player_health", health);
	_hud->SetStateInt("player_stamina", maxStamina == 0.0f ? 100 : int(100.0f * stamina / maxStamina));
	_hud->SetStateInt("player_armor", inventory.armor);
	_hud->SetStateInt("player_hr", heartRate);
	_hud->SetStateInt("player_nostamina", maxStamina == 0.0f ? 1 : 0);
	_hud->HandleNamedEvent("updateArmorHealthAir");
	_hud->HandleNamedEvent("updatePowerup");

	if (healthPulsePending) {
		_hud->HandleNamedEvent("healthPulse");
		StartSound("snd_healthpulse", SND_CHANNEL_HUD, 0, false, nullptr);
		healthPulsePending = false;
	}
	if (healthTakePending) {
		_hud->HandleNamedEvent("healthPulse");
		StartSound("snd_healthtake", SND_CHANNEL_HUD, 0, false, nullptr);
		healthTakePending = false;
	}
	if (inventory.ammoPulse) {
		_hud->HandleNamedEvent("ammoPulse");
		inventory.ammoPulse = false;
	}
	if (inventory.weaponPulse) {
		UpdateHudWeapon(true);
		_hud->HandleNamedEvent("weaponPulse");
		inventory.weaponPulse = false;
	}
	if (inventory.armorPulse) {
		_hud->HandleNamedEvent("armorPulse");
		inventory.armorPulse = false;
	}
	UpdateHudAmmo(_hud);
}

void kaPlayer::UpdatePowerupHud() {
	if (health <= 0) {
		return;
	}
	if (hudPowerupNum != shownHudPowerup) {
		if (hud) {
			hud->HandleNamedEvent(hudPowerupNum == -1 ? "noPowerup" : "Powerup");
		}
		shownHudPowerup = hudPowerupNum;
	}
	if (hudPowerupNum < 0 || hudPowerupNum >= MAX_POWERUPS || !PowerUpActive(hudPowerupNum) || !hud) {
		return;
	}
	const int remaining = inventory.powerupExpiry[hudPowerupNum] - gameLocal.time;
	// a bar without a length is empty rather than a division by zero
	const int filled = std::max(0, std::min(remaining, hudPowerupLength));
	hud->SetStateInt("player_powerup", hudPowerupLength > 0 ? 100 * filled / hudPowerupLength : 0);
	hud->SetStateInt("player_poweruptime", remaining / 1000);
}

void kaPlayer::UpdateHud() {
	if (!hud || entityNumber != gameLocal.localClientNum) {
		return;
	}
	ShowPickupNotices();
	UpdateAimHighlight();

	hud->SetStateInt("g_showProjectilePct", g_showProjectilePct.GetInteger());
	if (projectilesFired) {
		hud->SetStateString(
			"projectilepct", va("Hit %% %.1f", 100.0f * float(projectileHits) / float(projectilesFired)));
	} else {
		hud->SetStateString("projectilepct", "Hit % 0.0");
	}
	hud->SetStateString("hudLag", clientLagging && gameLocal.isMultiplayer ? "1" : "0");
}

// A teammate the crosshair comes to is named on the HUD in its colour;
// when the crosshair leaves it the name fades, for two seconds.
void kaPlayer::UpdateAimHighlight() {
	if (!gameLocal.isMultiplayer) {
		return;
	}
	if (gameLocal.realClientTime == aimedClientTime) {
		kaEntity *ent = aimedClient >= 0 && aimedClient < MAX_PLAYER_CLIENTS ? gameLocal.entities[aimedClient] : nullptr;
		const kaPlayer *aimed = ent && ent->IsType(kaPlayer::Type) ? static_cast<kaPlayer *>(ent) : nullptr;
		if (aimed && kaPlayerMatch::IsGametypeTeamBased() && aimed->team == team) {
			hud->SetStateString("aim_text", gameLocal.userInfo[aimedClient].GetString("ui_name"));
			hud->SetStateFloat("aim_color", float(aimed->colorIndex));
			hud->HandleNamedEvent("aim_flash");
			MPAimHighlight = true;
			aimFadeStartTime = 0;
		} else if (MPAimHighlight) {
			hud->HandleNamedEvent("aim_fade");
			aimFadeStartTime = gameLocal.realClientTime;
			MPAimHighlight = false;
		}
	}
	if (aimFadeStartTime && gameLocal.realClientTime - aimFadeStartTime > AIM_FADE_TIME) {
		aimFadeStartTime = 0;
	}
}

// The pending pickups go up in batches of five lines (three in multiplayer),
// a line every 400 ms; the next batch starts 2000 ms after the first line of
// the last one.
void kaPlayer::ShowPickupNotices() {
	kaList<kaItemInfo> &pending = inventory.pickupNotices;
	if (pending.Num() == 0 || gameLocal.time <= inventory.nextNoticeTime) {
		return;
	}
	if (inventory.nextNoticeTime != 0 && gameLocal.time - inventory.nextNoticeTime > NOTICE_BATCH_TIME) {
		inventory.nextNoticeLine = 1;
	}
	// the batch's pace counts from its first line
	if (inventory.nextNoticeLine == 1) {
		inventory.noticeBatchStartTime = gameLocal.time;
	}
	const int perBatch = gameLocal.isMultiplayer ? 3 : 5;
	const int shown = std::min(perBatch, pending.Num());
	for (int i = 0; i < shown; i++) {
		const int line = inventory.nextNoticeLine;
		hud->SetStateString(va("itemtext%i", line), pending[0].name.c_str());
		hud->SetStateString(va("itemicon%i", line), pending[0].icon.c_str());
		hud->HandleNamedEvent(va("itemPickup%i", line));
		inventory.nextNoticeLine++;
		pending.RemoveIndex(0);
	}
	if (inventory.nextNoticeLine > perBatch) {
		inventory.nextNoticeTime = inventory.noticeBatchStartTime + NOTICE_BATCH_TIME;
		inventory.nextNoticeLine = 1;
	} else {
		inventory.nextNoticeTime = gameLocal.time + NOTICE_LINE_TIME;
	}
}

void kaPlayer::DrawHUD(kaUserInterface *_hud) {
	kaWeapon *held = weapon.GetEntity();
	if (!held || influenceLevel || privateCamera || gameLocal.GetCamera() || !_hud || !g_showHud.GetBool()) {
		return;
	}
	UpdateHudStats(_hud);
	_hud->SetStateString("weapicon", held->Icon());
	held->UpdateGUI();
	_hud->Redraw(gameLocal.realClientTime);

	// a GUI surface in focus takes the crosshair as its cursor
	if (focusGuiEntity || !crosshairGui || !held->ShowCrosshair()) {
		return;
	}
	const int grabber = held->GetGrabberState();
	const bool grabbing = grabber == 1 || grabber == 2;
	crosshairGui->SetStateString("grabbercursor", grabbing ? "1" : "0");
	crosshairGui->SetStateString("combatcursor", grabbing ? "0" : "1");
	const bool scaleTo43 = !grabbing;
	if (crosshairGui->GetStateBool("scaleto43") != scaleTo43) {
		crosshairGui->SetStateBool("scaleto43", scaleTo43);
		crosshairGui->StateChanged(gameLocal.realClientTime, false);
	}
	crosshairGui->Redraw(gameLocal.realClientTime);
}

void kaPlayer::ShowTip(const char *title, const char *tip, bool autoHide) {
	if (tipShown || !hud) {
		return;
	}
	hud->SetStateString("tip", tip);
	hud->SetStateString("tiptitle", title);
	hud->HandleNamedEvent("tipWindowUp");
	if (autoHide) {
		PostEventMS(&EV_Player_HideTip, TIP_SHOWN_TIME);
	}
	tipShown = true;
}

void kaPlayer::HideTip() {
	if (hud) {
		hud->HandleNamedEvent("tipWindowDown");
	}
	tipShown = false;
}

void kaPlayer::HideObjective() {
	if (hud) {
		hud->HandleNamedEvent("closeObjective");
	}
	objectiveShown = false;
}

void kaPlayer::CloseTipAndObjective() {
	if (!hud) {
		return;
	}
	if (tipShown) {
		HideTip();
	}
	if (objectiveShown) {
		HideObjective();
	}
}

void kaPlayer::Event_HideTip() {
	HideTip();
}

// The HUD and the crosshair of a fresh player, as its spawn finds them in its
// definition; only the local client's player has them in multiplayer.
void kaPlayer::LoadHudGuis() {
	hud = crosshairGui = pdaGui = nullptr;
	pdaOpen = false;
	if (gameLocal.isMultiplayer && entityNumber != gameLocal.localClientNum) {
		return;
	}
	if (gameLocal.isMultiplayer) {
		hud = uiManager->FindGui("guis/mphud.gui", true, false, true);
	} else if (spawnArgs.FindKey("hud")) {
		hud = uiManager->FindGui(spawnArgs.GetString("hud"), true, false, true);
	}
	if (hud) {
		hud->Activate(true, gameLocal.time);
	}
	if (spawnArgs.FindKey("cursor")) {
		const bool mp = gameLocal.isMultiplayer;
		crosshairGui = uiManager->FindGui(spawnArgs.GetString("cursor"), true, mp, mp);
	}
	if (crosshairGui) {
		crosshairGui->SetStateBool("scaleto43", true);
		crosshairGui->StateChanged(gameLocal.time);
		crosshairGui->Activate(true, gameLocal.time);
	}
	pdaGui = uiManager->FindGui("guis/pda.gui", true, false, true);
}
