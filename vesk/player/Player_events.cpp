// What the scripts ask of the player through its events: the tic's command
// and view, the weapons it carries and holds, its items and powers, the
// teleporter's exit, the level triggers it carries, and the Emberfall power's
// end.
#include "framework/services/UserInterface.h"
#include "vesk/Game_local.h"
#include "vesk/af/AFEntity.h"
#include "vesk/player/Player.h"
#include "vesk/script/Thread.h"
#include "vesk/weapons/Weapon.h"

const kaEventDef EV_Player_GetButtons("getButtons", nullptr, 'd');
const kaEventDef EV_Player_GetMove("getMove", nullptr, 'v');
const kaEventDef EV_Player_GetViewAngles("getViewAngles", nullptr, 'v');
const kaEventDef EV_Player_StopFxFov("stopFxFov");
const kaEventDef EV_Player_EnableWeapon("enableWeapon");
const kaEventDef EV_Player_DisableWeapon("disableWeapon");
const kaEventDef EV_Player_GetCurrentWeapon("getCurrentWeapon", nullptr, 's');
const kaEventDef EV_Player_GetPreviousWeapon("getPreviousWeapon", nullptr, 's');
const kaEventDef EV_Player_SelectWeapon("selectWeapon", "s");
const kaEventDef EV_Player_GetWeaponEntity("getWeaponEntity", nullptr, 'e');
const kaEventDef EV_Player_OpenPDA("openPDA");
const kaEventDef EV_Player_InPDA("inPDA", nullptr, 'd');
const kaEventDef EV_Player_ExitTeleporter("exitTeleporter");
const kaEventDef EV_Player_StopAudioLog("stopAudioLog");
const kaEventDef EV_Player_LevelTrigger("levelTrigger");
const kaEventDef EV_Player_GiveInventoryItem("giveInventoryItem", "s");
const kaEventDef EV_Player_RemoveInventoryItem("removeInventoryItem", "s");
const kaEventDef EV_Player_GetIdealWeapon("getIdealWeapon", nullptr, 's');
const kaEventDef EV_Player_SetPowerupTime("setPowerupTime", "dd");
const kaEventDef EV_Player_IsPowerupActive("isPowerupActive", "d", 'd');
const kaEventDef EV_Player_WeaponAvailable("weaponAvailable", "s", 'd');
const kaEventDef EV_Player_StartWarp("startWarp");
const kaEventDef EV_Player_StopEmberfall("stopEmberfall", "d");
const kaEventDef EV_Player_ToggleBloom("toggleBloom", "d");
const kaEventDef EV_Player_SetBloomParms("setBloomParms", "ff");

namespace {

// Emberfall's looping sound.
const int SND_CHANNEL_EMBERFALL = 10;
const int SND_CHANNEL_ANY = 0;

bool NoWeaponsOnMap() {
	return gameLocal.world && gameLocal.world->spawnArgs.GetBool("no_Weapons", "0");
}

// The weapon class of a slot; empty for none.
const char *SlotClass(const kaDict &spawnArgs, int slot) {
	if (slot < 0) {
		return "";
	}
	return spawnArgs.GetString(va("def_weapon%d", slot));
}

bool Owns(const kaInventory &inventory, int slot) {
	return slot >= 0 && slot < MAX_WEAPONS && (unsigned(inventory.weaponBits) & (1u << unsigned(slot))) != 0;
}

}  // namespace

void kaPlayer::Event_GetButtons() {
	kaThread::ReturnInt(usercmd.buttons);
}

void kaPlayer::Event_GetMove() {
	kaThread::ReturnVector(kaVec3(usercmd.forwardmove, usercmd.rightmove, usercmd.upmove));
}

void kaPlayer::Event_GetViewAngles() {
	kaThread::ReturnVector(kaVec3(viewAngles.pitch, viewAngles.yaw, viewAngles.roll));
}

void kaPlayer::Event_StopFxFov() {
	fxFovActive = false;
}

void kaPlayer::Event_EnableWeapon() {
	weaponHidden = NoWeaponsOnMap();
	weaponsEnabled = true;
	if (kaWeapon *held = weapon.GetEntity()) {
		held->ExitCinematic();
	}
}

void kaPlayer::Event_DisableWeapon() {
	weaponHidden = NoWeaponsOnMap();
	weaponsEnabled = false;
	if (kaWeapon *held = weapon.GetEntity()) {
		held->EnterCinematic();
	}
}

void kaPlayer::Event_GetCurrentWeapon() {
	kaThread::ReturnString(SlotClass(spawnArgs, currentWeapon));
}

void kaPlayer::Event_GetPreviousWeapon() {
	// a map without weapons names the first slot, as does a player who never
	// switched
	const int slot = previousWeapon >= 0 && !NoWeaponsOnMap() ? previousWeapon : 0;
	kaThread::ReturnString(SlotClass(spawnArgs, slot));
}

void kaPlayer::Event_GetIdealWeapon() {
	kaThread::ReturnString(SlotClass(spawnArgs, idealWeapon));
}

// The script picks the weapon by class; the combat update of the tic makes
// the switch. Ammunition, toggles and disabled weapons are not checked.
void kaPlayer::Event_SelectWeapon(const char *weaponName) {
	if (gameLocal.isClient) {
		gameLocal.Warning("Cannot switch weapons from script in multiplayer");
		return;
	}
	if (weaponHidden && NoWeaponsOnMap()) {
		idealWeapon = fistsSlot;
		if (kaWeapon *held = weapon.GetEntity()) {
			held->HideWeapon();
		}
		return;
	}
	for (int slot = 0; slot < MAX_WEAPONS; slot++) {
		if (Owns(inventory, slot) && kaStr::Cmp(SlotClass(spawnArgs, slot), weaponName) == 0) {
			idealWeapon = slot;
			weaponHidden = false;
			UpdateHudWeapon(true);
			return;
		}
	}
	gameLocal.Warning("%s is not carrying weapon '%s'", name.c_str(), weaponName);
}

void kaPlayer::Event_GetWeaponEntity() {
	kaThread::ReturnEntity(weapon.GetEntity());
}

void kaPlayer::Event_OpenPDA() {
	if (!gameLocal.isMultiplayer) {
		TogglePDA();
	}
}

void kaPlayer::Event_InPDA() {
	kaThread::ReturnInt(pdaOpen);
}

// The teleporter lets the player out at its exit, pushed along the exit's
// facing; whoever stood there is telefragged, or the player is when another
// player took the exit first.
void kaPlayer::Event_ExitTeleporter() {
	kaEntity *exit = teleportEntity.GetEntity();
	if (!exit) {
		common->DPrintf("Event_ExitTeleporter player %d while not being teleported\n", entityNumber);
		return;
	}
	const float push = exit->spawnArgs.GetFloat("push", "300");
	if (gameLocal.isServer) {
		ServerSendEvent(EVENT_EXIT_TELEPORTER, nullptr, false, -1);
	}
	SetPrivateCameraView(nullptr);

	SetOrigin(exit->GetPhysics()->GetOrigin() + kaVec3(0.0f, 0.0f, 0.25f));
	SetViewAngles(exit->GetPhysics()->GetAxis().ToAngles());
	playerPhysics.SetLinearVelocity(exit->GetPhysics()->GetAxis()[0] * push);
	playerPhysics.ClearPushedVelocity();

	playerView.Flash(kaVec4(1.0f, 1.0f, 1.0f, 1.0f), 120);
	walkIK.EnableAll();
	UpdateVisuals();
	StartSound("snd_teleport_exit", SND_CHANNEL_ANY, 0, false, nullptr);

	if (telefragClient == -1) {
		gameLocal.KillBox(this);
	} else {
		kaEntity *killer = telefragClient >= 0 && telefragClient < MAX_GENTITIES ? gameLocal.entities[telefragClient] : nullptr;
		Damage(killer, killer, vec3_origin, "damage_telefrag", 1.0f, NO_JOINT);
		telefragClient = -1;
	}
	teleportEntity = nullptr;
}

void kaPlayer::Event_StopAudioLog() {
	if (hud) {
		hud->HandleNamedEvent("audioLogDown");
	}
}

// Each trigger the player carries for this map fires, latest first; they
// stay recorded.
void kaPlayer::Event_LevelTrigger() {
	kaStr mapName = gameLocal.GetMapName();
	mapName.StripPath();
	mapName.StripFileExtension();
	for (int i = inventory.levelTriggers.Num() - 1; i >= 0; i--) {
		const kaLevelTriggerInfo &trigger = inventory.levelTriggers[i];
		if (trigger.levelName.Icmp(mapName) != 0) {
			continue;
		}
		if (kaEntity *ent = gameLocal.FindEntity(trigger.triggerName.c_str())) {
			ent->PostEventMS(&EV_Activate, 1, this);
		}
	}
}

void kaPlayer::Event_Gibbed() {
	// a player's body is not removed when it gibs
}

void kaPlayer::Event_GiveInventoryItem(const char *className) {
	GiveItem(className);
}

void kaPlayer::Event_RemoveInventoryItem(const char *itemName) {
	RemoveInventoryItem(itemName);
}

void kaPlayer::Event_WeaponAvailable(const char *weaponClass) {
	kaThread::ReturnInt(WeaponAvailable(weaponClass) ? 1 : 0);
}

void kaPlayer::Event_SetPowerupTime(int powerup, int time) {
	if (time <= 0) {
		ClearPowerup(powerup);
	} else {
		GivePowerUp(powerup, time);
	}
}

void kaPlayer::Event_IsPowerupActive(int powerup) {
	kaThread::ReturnInt(powerup >= 0 && powerup < 32 && PowerUpActive(powerup) ? 1 : 0);
}

void kaPlayer::Event_StartWarp() {
	// the warp's place, centre, radius and time are the view's own; these
	// are the object grabber's
	playerView.AddWarp(GetPhysics()->GetOrigin(), 320.0f, 240.0f, 160.0f, 2000.0f);
}

void kaPlayer::Event_StopEmberfall(int quick) {
	StopEmberfall(quick == 1);
}

void kaPlayer::Event_ToggleBloom(int on) {
	bloomOn = on != 0;
}

void kaPlayer::Event_SetBloomParms(float speed, float intensity) {
	bloomSpeed = speed;
	bloomIntensity = intensity;
}

void kaPlayer::StopEmberfall(bool quick) {
	if (!PowerUpActive(EMBERFALL)) {
		return;
	}
	for (int powerup : {INVULNERABILITY, BERSERK}) {
		if (PowerUpActive(powerup)) {
			ClearPowerup(powerup);
		}
	}
	ClearPowerup(EMBERFALL);
	StopSound(SND_CHANNEL_EMBERFALL, false);
	if (quick) {
		gameLocal.QuickSlowmoReset();
	}
}

void kaPlayer::StartHealthRecharge(int interval) {
	healthRechargeOn = true;
	healthRechargeTime = gameLocal.time;
	healthRechargeInterval = interval;
}
