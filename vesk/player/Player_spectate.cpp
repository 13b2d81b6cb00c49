// The player's multiplayer identity: whether it plays or spectates, its
// team and skin, and how its client's user info reaches it.
#include <cstring>

#include "framework/ContentsFlags.h"
#include "framework/decl/DeclManager.h"
#include "framework/decl/DeclPDA.h"
#include "kalib/geometry/TraceModel.h"
#include "framework/services/UserInterface.h"
#include "kalib/LangDict.h"
#include "kalib/services/Common.h"
#include "vesk/Game_local.h"
#include "vesk/SysCvar.h"
#include "vesk/net/EventQueue.h"
#include "vesk/player/Player.h"
#include "vesk/player/PlayerMatch.h"
#include "vesk/player/PlayerCVars.h"
#include "vesk/weapons/Weapon.h"

// Client settings enter through UserInfoChanged, which turns them into request flags, a team and a
// ready state, then lets UpdateSkinSetup pick the skin and, from its name, a row of this table. It
// does not switch between playing and spectating itself: Spectate flips that state with its side
// effects, and ServerSpectate adds the placement in the world. While the player spectates,
// UpdateSpectating runs from the think cycle and chooses between free flight and following another
// client. Both share the spectator number, which is the player's own while it flies free, and
// nextSpectateChangeTime, which spaces the changes the player asks for.
const kaVec3 kaPlayer::colorBarTable[8] = {
	kaVec3(0.25f, 0.25f, 0.25f),
	kaVec3(1.0f, 0.0f, 0.0f),
	kaVec3(0.0f, 0.8f, 0.1f),
	kaVec3(0.2f, 0.5f, 0.8f),
	kaVec3(1.0f, 0.8f, 0.1f),
	kaVec3(0.425f, 0.484f, 0.445f),
	kaVec3(0.39f, 0.199f, 0.3f),
	kaVec3(0.484f, 0.312f, 0.074f),
};

namespace {

// The first colour word in the skin's name (as written, lower case) picks
// the row of the colour bar; none picks row 0.
int ColorIndexOfSkin(const char *skinName) {
	// The order must keep step with colorBarTable, since word i selects row i + 1: marine_mp_blue
	// matches index 2 and gets row 3. A name holding two of the words takes the one listed first
	// here, wherever it stands in the name.
	static const char *const words[] = {"red", "green", "blue", "yellow", "grey", "purple", "orange"};
	for (int i = 0; i < int(sizeof(words) / sizeof(words[0])); i++) {
		if (strstr(skinName, words[i])) {
			return i + 1;
		}
	}
	return 0;
}

}  // namespace

void kaPlayer::Spectate(bool spectate) {
	if (spectating == spectate) {
		return;
	}
	// Set before the event is built, because the message carries the new value.
	spectating = spectate;
	if (gameLocal.isServer) {
		kaBitMsg msg;
		byte msgBuf[MAX_EVENT_PARAM_SIZE];
		InitMessage(msg, msgBuf, sizeof(msgBuf));
		msg.WriteBits(spectating, 1);
		ServerSendEvent(EVENT_SPECTATE, &msg, false, -1);
	}
	// The map's setting alone decides weaponHidden in both directions; weaponsEnabled carries the
	// change of state.
	const bool noWeapons = gameLocal.world && gameLocal.world->spawnArgs.GetBool("no_Weapons");
	if (spectating) {
		ClearPowerUps();
		// Following oneself means flying free, so no other player's view is taken at the start.
		spectator = entityNumber;
		Init();
		// A dead player may still be driven by its ragdoll. That has to end and the player's own
		// physics return before clipping is switched off on it.
		StopRagdoll();
		SetPhysics(&playerPhysics);
		playerPhysics.DisableClip();
		Hide();
		weaponHidden = noWeapons;
		weaponsEnabled = false;
		if (kaWeapon *held = weapon.GetEntity()) {
			held->EnterCinematic();
		}
		if (crosshairGui) {
			crosshairGui->HandleNamedEvent("aim_clear");
		}
		aimFadeStartTime = 0;
	} else {
		currentWeapon = -1;
		Show();
		weaponHidden = noWeapons;
		weaponsEnabled = true;
		if (kaWeapon *held = weapon.GetEntity()) {
			held->ExitCinematic();
		}
	}
	SetClipModel();
}

// Asking a player who already plays to play still respawns it, while asking a spectator to
// spectate does nothing. Spectate runs first, so the spawn below finds the player shown and with
// weapons enabled.
void kaPlayer::ServerSpectate(bool spectate) {
	if (spectating != spectate) {
		Spectate(spectate);
		if (spectate) {
			SetSpectateOrigin();
			return;
		}
		if (gameLocal.gameType == GAME_DM) {
			gameLocal.PlayerMatch().ClearFrags(entityNumber);
		}
	}
	if (!spectate) {
		if (!weapon.GetEntity()) {
			SetupWeaponEntity();
		}
		kaVec3 origin;
		kaAngles angles;
		SelectInitialSpawnPoint(origin, angles);
		SpawnToPoint(origin, angles);
	}
}

void kaPlayer::SetSpectateOrigin() {
	kaVec3 origin = playerPhysics.GetOrigin();
	// The camera starts above the eye: with an eye height of 68 the origin rises by 93 units.
	origin.z += EyeHeight() + 25.0f;
	SetOrigin(origin);
}

// Returns true when it rewrote an entry of the user info, which happens only with canModify;
// otherwise the settings are just read. In single player only the view weapon's setting counts.
bool kaPlayer::UserInfoChanged(bool canModify) {
	kaDict &user = gameLocal.userInfo[entityNumber];
	drawViewWeapon = user.GetBool("ui_showGun", "1");
	if (!gameLocal.isMultiplayer) {
		return false;
	}
	bool modified = false;
	const bool wants = !kaStr::Icmp(user.GetString("ui_spectate"), "Spectate");
	if (gameLocal.serverInfo.GetBool("si_spectators")) {
		if (canModify && !wants && gameLocal.PlayerMatch().SuddenDeath() &&
			spectateRequested) {
			// a spectator cannot join during sudden death
			user.Set("ui_spectate", "Spectate");
			modified = true;
		} else {
			// Only the turn from spectating to playing asks for a respawn, so the old
			// spectateRequested is tested before it is overwritten.
			if (!wants && spectateRequested) {
				respawnRequested = true;
			}
			spectateRequested = wants;
		}
	} else {
		if (canModify && wants) {
			user.Set("ui_spectate", "Play");
			modified = true;
		} else if (spectating) {
			// Without spectators allowed, one who still spectates is sent to respawn. A wish
			// rewritten just above asks for nothing in this call; a later call finds Play and
			// comes here.
			respawnRequested = true;
		}
		spectateRequested = false;
	}
	const bool ready = !kaStr::Icmp(user.GetString("ui_ready"), "Ready");
	// readyToPlay still holds the previous answer here, so an unchanged setting is not announced
	// again.
	if (ready != readyToPlay && gameLocal.PlayerMatch().Warmup() && !spectateRequested) {
		gameLocal.PlayerMatch().AnnounceReady(user.GetString("ui_name"), ready);
	}
	readyToPlay = ready;
	team = !kaStr::Icmp(user.GetString("ui_team"), "Blue") ? 1 : 0;
	// Balancing sits between reading the team and setting the skin, so UpdateSkinSetup dresses and
	// reports the final team.
	if (canModify && kaPlayerMatch::IsGametypeTeamBased() && !gameLocal.PlayerMatch().InGame(entityNumber) &&
		g_balanceTDM.GetBool()) {
		modified |= BalanceTDM();
	}
	UpdateSkinSetup(false);
	chatting = user.GetBool("ui_chat", "0");
	if (canModify && chatting && AI_DEAD) {
		chatting = false;
		user.Set("ui_chat", "0");
		modified = true;
	}
	return modified;
}

// The count includes this player, under the team it has just asked for, and spectators too. With
// four on red, this player among them, and two on blue, target is 1 and the move leaves three on
// each side.
bool kaPlayer::BalanceTDM() {
	int teamCount[2] = {0, 0};
	for (int i = 0; i < gameLocal.numClients && i < MAX_PLAYER_CLIENTS; i++) {
		kaEntity *ent = gameLocal.entities[i];
		if (ent && ent->IsType(kaPlayer::Type)) {
			const int t = static_cast<kaPlayer *>(ent)->team;
			if (t == 0 || t == 1) {
				teamCount[t]++;
			}
		}
	}
	if (teamCount[0] == teamCount[1]) {
		return false;
	}
	const int target = teamCount[0] < teamCount[1] ? 0 : 1;
	if (team == target) {
		return false;
	}
	gameLocal.DPrintf("team balance: forcing player %d to %s team\n", entityNumber, target ? "blue" : "red");
	team = target;
	gameLocal.userInfo[entityNumber].Set("ui_team", target ? "Blue" : "Red");
	return true;
}

void kaPlayer::UpdateSkinSetup(bool restart) {
	const kaDict &user = gameLocal.userInfo[entityNumber];
	if (restart) {
		team = !kaStr::Icmp(user.GetString("ui_team"), "Blue") ? 1 : 0;
	}
	if (kaPlayerMatch::IsGametypeTeamBased()) {
		playerSkinName = team ? "skins/characters/player/marine_mp_blue" : "skins/characters/player/marine_mp_red";
		// announcedTeam remembers the last team handled, so repeated user info does not switch the
		// player again. A client only records it.
		if (!gameLocal.isClient && team != announcedTeam) {
			gameLocal.PlayerMatch().SwitchToTeam(entityNumber, announcedTeam, team);
		}
		announcedTeam = team;
	} else {
		playerSkinName = user.GetString("ui_skin");
	}
	if (!playerSkinName.Length()) {
		playerSkinName = "skins/characters/player/marine_mp";
	}
	playerSkin = declManager->FindSkin(playerSkinName.c_str(), false);
	colorIndex = ColorIndexOfSkin(playerSkinName.c_str());
	barColor = colorBarTable[colorIndex];
	rankColor = barColor;
	// These names are built on the base skin, so they must be looked up again whenever it changes;
	// red with berserk gives marine_mp_red_berserk. Berserk wins if both are active.
	if (PowerUpActive(BERSERK)) {
		powerupSkin = declManager->FindSkin(va("%s_berserk", playerSkinName.c_str()));
	} else if (PowerUpActive(INVULNERABILITY)) {
		powerupSkin = declManager->FindSkin(va("%s_invuln", playerSkinName.c_str()));
	}
}

void kaPlayer::Hide() {
	kaActor::Hide();
	if (kaWeapon *held = weapon.GetEntity()) {
		held->HideWorldModel();
	}
}

void kaPlayer::Show() {
	kaActor::Show();
	if (kaWeapon *held = weapon.GetEntity()) {
		held->ShowWorldModel();
	}
}

const kaDeclPDA *kaPlayer::GetPDA() const {
	if (!inventory.pdas.Num()) {
		return nullptr;
	}
	return static_cast<const kaDeclPDA *>(declManager->FindType(DECL_PDA, inventory.pdas[0].c_str(), true));
}

// ---------------------------------------------------------------- the spectator's camera

void kaPlayer::UpdateSpectating() {
	if (!gameLocal.isMultiplayer || gameLocal.isClient || !spectating) {
		return;
	}
	kaEntity *ent = spectator >= 0 && spectator < MAX_PLAYER_CLIENTS ? gameLocal.entities[spectator] : nullptr;
	const kaPlayer *followed = ent && ent->IsType(kaPlayer::Type) ? static_cast<kaPlayer *>(ent) : nullptr;
	// Free flight is forced when the followed entity is gone, is no player or has begun to
	// spectate itself. The player's own number passes this test, as that already is free flight.
	if (!followed || (followed != this && followed->spectating)) {
		SpectateFreeFly(true);
	} else if (usercmd.upmove > 0) {
		SpectateFreeFly(false);
	} else if (usercmd.buttons & BUTTON_ATTACK) {
		SpectateCycle();
	}
}

void kaPlayer::SpectateFreeFly(bool force) {
	if (!force && gameLocal.time <= nextSpectateChangeTime) {
		return;
	}
	kaEntity *ent = spectator >= 0 && spectator < MAX_PLAYER_CLIENTS ? gameLocal.entities[spectator] : nullptr;
	const kaPlayer *followed = ent && ent->IsType(kaPlayer::Type) ? static_cast<kaPlayer *>(ent) : nullptr;
	spectator = entityNumber;
	if (followed && followed != this && !followed->spectating && !followed->teleportEntity.GetEntity()) {
		const kaVec3 &origin = followed->playerPhysics.GetOrigin();
		const float height = followed->playerPhysics.IsCrouching() ? pm_crouchviewheight.GetFloat()
																   : pm_normalviewheight.GetFloat();
		// The sweep starts half a box above the feet, so the box does not begin in the floor, and
		// a low ceiling stops it early. With a box of 32 and a view height of 68 it runs from 16
		// to 93 units up; a fraction of 0.5 leaves the camera at 54.5.
		const kaVec3 target = origin + kaVec3(0.0f, 0.0f, height + 25.0f);
		const float box = pm_spectatebbox.GetFloat();
		const kaVec3 start = origin + kaVec3(0.0f, 0.0f, box * 0.5f);
		kaTraceModel trm;
		trm.SetupBox(kaBounds(vec3_origin).Expand(box * 0.5f));
		kaClipModel clip(trm);
		trace_t trace;
		gameLocal.clip.Translation(trace, start, target, &clip, mat3_identity,
			CONTENTS_SOLID | CONTENTS_PLAYERCLIP | CONTENTS_BODY, followed);
		SetOrigin(start + (target - start) * trace.fraction);
		const kaAngles angles = followed->viewAngles;
		SetViewAngles(kaAngles(angles.pitch, angles.yaw, 0.0f));
	} else {
		kaVec3 origin;
		kaAngles angles;
		SelectInitialSpawnPoint(origin, angles);
		origin.z += pm_normalviewheight.GetFloat() + 25.0f;
		SetOrigin(origin);
		SetViewAngles(angles);
	}
	nextSpectateChangeTime = gameLocal.time + 500;
}

void kaPlayer::SpectateCycle() {
	if (gameLocal.time <= nextSpectateChangeTime) {
		return;
	}
	const int remembered = spectator;
	// Spectators are passed over; when all the others spectate, the search returns to the
	// remembered number and the view stays.
	spectator = gameLocal.GetNextClientNum(spectator);
	// at most one pass round the clients
	for (int i = 0; i < MAX_PLAYER_CLIENTS && spectator != remembered; i++) {
		kaEntity *ent = gameLocal.entities[spectator];
		if (!ent || !ent->IsType(kaPlayer::Type) || !static_cast<kaPlayer *>(ent)->spectating) {
			break;
		}
		spectator = gameLocal.GetNextClientNum(spectator);
	}
	nextSpectateChangeTime = gameLocal.time + 500;
}
