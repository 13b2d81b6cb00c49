// The player's impulses (the small numbers a bound key puts in one tic's
// command), the words the GUIs it clicks return, and the Escape key.
#include <algorithm>

#include "framework/decl/DeclManager.h"
#include "framework/services/UserInterface.h"
#include "renderer/material/Material.h"
#include "kalib/Lexer.h"
#include "vesk/Game_local.h"
#include "vesk/player/Player.h"
#include "vesk/player/PlayerMatch.h"
#include "vesk/weapons/Weapon.h"

namespace {

// The most health a wall station gives at one use.
const int GUI_HEALTH_STEP = 10;
const int SND_CHANNEL_ANY = 0;
const int SND_CHANNEL_PDA = 9;
// ms the audio log's window stays after the log ends
const int AUDIO_LOG_LINGER = 150;

// The impulses that do something; 0 to 12 pick that weapon slot.
enum {
	IMPULSE_0 = 0,
	IMPULSE_12 = 12,
	IMPULSE_13 = 13,  // reload
	IMPULSE_14 = 14,  // next weapon
	IMPULSE_15 = 15,  // previous weapon
	IMPULSE_17 = 17,  // ready
	IMPULSE_18 = 18,  // centre the view
	IMPULSE_19 = 19,  // the PDA
	IMPULSE_20 = 20,  // team
	IMPULSE_22 = 22,  // spectate
	IMPULSE_25 = 25,  // helmet light
	IMPULSE_27 = 27,  // slot 18
	IMPULSE_28 = 28,  // vote yes
	IMPULSE_29 = 29,  // vote no
	IMPULSE_40 = 40,  // vehicle
	IMPULSE_41 = 41,  // flashlight
	IMPULSE_42 = 42,  // the Cindral, else the Mornak
};

bool Owns(const kaInventory &inventory, int slot) {
	return slot >= 0 && slot < MAX_WEAPONS && (unsigned(inventory.weaponBits) & (1u << unsigned(slot))) != 0;
}

}  // namespace

// Impulses 41 and 42 pick one weapon; picking the one in hand goes back to
// the weapon held before it.
void kaPlayer::QuickSelect(int slot) {
	if (!Owns(inventory, slot)) {
		return;
	}
	if (slot != currentWeapon) {
		SelectWeapon(slot, false);
	} else if (previousWeapon >= 0) {
		SelectWeapon(previousWeapon, false);
	} else {
		NextBestWeapon();
	}
}

void kaPlayer::PerformImpulse(int impulse) {
	// a network client performs it in its prediction, and the server again
	// from the client's command
	if (impulse >= IMPULSE_0 && impulse <= IMPULSE_12) {
		SelectWeapon(impulse, false);
		return;
	}
	const bool localOrClient = gameLocal.isClient || entityNumber == gameLocal.localClientNum;
	switch (impulse) {
	case IMPULSE_13:
		Reload();
		break;
	case IMPULSE_14:
		NextWeapon();
		break;
	case IMPULSE_15:
		PrevWeapon();
		break;
	case IMPULSE_17:
		if (localOrClient) {
			gameLocal.PlayerMatch().ToggleReady();
		}
		break;
	case IMPULSE_20:
		if (localOrClient) {
			gameLocal.PlayerMatch().ToggleTeam();
		}
		break;
	case IMPULSE_22:
		if (localOrClient) {
			gameLocal.PlayerMatch().ToggleSpectate();
		}
		break;
	case IMPULSE_28:
	case IMPULSE_29:
		if (localOrClient) {
			gameLocal.PlayerMatch().CastVote(gameLocal.localClientNum, impulse == IMPULSE_28);
		}
		break;
	case IMPULSE_18:
		viewCentering.Init(float(gameLocal.time), 200.0f, viewAngles.pitch, 0.0f);
		break;
	case IMPULSE_19:
		if (gameLocal.isMultiplayer) {
			break;
		}
		if (pdaOpen) {
			TogglePDA();
		} else if (pdaSlot >= 0) {
			SelectWeapon(pdaSlot, true);
		}
		break;
	case IMPULSE_25:
		// the helmet light is for a server's midnight flag games; no game
		// type of this game plays with flags, so the impulse is refused
		if (gameLocal.isServer && kaPlayerMatch::IsGametypeFlagBased() &&
			gameLocal.serverInfo.GetInt("si_midnight", "0") == 2) {
			ToggleHelmetLight();
		}
		break;
	case IMPULSE_27:
		SelectWeapon(18, false);
		break;
	case IMPULSE_40:
		UseVehicle();
		break;
	case IMPULSE_41: {
		const int slot = WeaponSlotForClass(spawnArgs, "weapon_flashlight", false);
		if (slot >= 0) {
			QuickSelect(slot);
		}
		break;
	}
	case IMPULSE_42: {
		int slot = WeaponSlotForClass(spawnArgs, "weapon_cindral_passive", false);
		if (!Owns(inventory, slot)) {
			slot = WeaponSlotForClass(spawnArgs, "weapon_mornak", false);
		}
		if (slot >= 0) {
			QuickSelect(slot);
		}
		break;
	}
	default:
		break;
	}
}

// "addhealth": a wall station pays out what its "gui_parm1" holds, ten
// points at a time, up to full health.
void kaPlayer::GuiAddHealth(kaEntity *entityGui) {
	if (!entityGui || health >= 100) {
		return;
	}
	const int held = entityGui->spawnArgs.GetInt("gui_parm1", "0");
	const int amount = std::min(held, GUI_HEALTH_STEP);
	entityGui->spawnArgs.Set("gui_parm1", va("%i", held - amount));
	if (kaUserInterface *gui = entityGui->GetRenderEntity()->guis[0]) {
		gui->SetStateInt("gui_parm1", held - amount);
	}
	health = std::min(health + amount, 100);
}

bool kaPlayer::HandleSingleGuiCommand(kaEntity *entityGui, kaLexer *src) {
	kaToken token;
	if (!src->ReadToken(&token)) {
		return false;
	}
	if (token == ";") {
		return false;
	}
	if (token.Icmp("addhealth") == 0) {
		GuiAddHealth(entityGui);
		return true;
	}
	if (token.Icmp("ready") == 0) {
		PerformImpulse(IMPULSE_17);
		return true;
	}
	if (token.Icmp("updatepda") == 0 || token.Icmp("updatepda2") == 0) {
		UpdatePDAInfo(token.Icmp("updatepda") == 0);
		return true;
	}
	const bool pdaShown = pdaGui && pdaOpen;
	if (token.Icmp("stoppdavideo") == 0) {
		if (pdaShown && pdaVideoSound.Length()) {
			StopSound(SND_CHANNEL_PDA, false);
		}
		return true;
	}
	if (token.Icmp("playpdaaudio") == 0) {
		if (pdaShown && pdaAudioShader.Length()) {
			PlayAudioLog();
		}
		return true;
	}
	if (token.Icmp("stoppdaaudio") == 0) {
		if (pdaShown && pdaAudioShader.Length()) {
			if (hud) {
				hud->HandleNamedEvent("audioLogDown");
			}
			StopSound(SND_CHANNEL_PDA, false);
		}
		return true;
	}
	// "close" and "playpdavideo" act and still go on to the next handler, as
	// every other word does
	if (token.Icmp("close") == 0 && pdaShown) {
		TogglePDA();
	} else if (token.Icmp("playpdavideo") == 0 && pdaShown && pdaVideoMaterial.Length()) {
		declManager->FindMaterial(pdaVideoMaterial.c_str())->ResetCinematicTime(gameLocal.time);
		if (pdaVideoSound.Length()) {
			StartSoundShader(declManager->FindSound(pdaVideoSound.c_str()), SND_CHANNEL_PDA, 0, false, nullptr);
		}
	}
	src->UnreadToken(&token);
	return false;
}

// The selected audio log plays on the PDA's channel; its window goes a
// moment after the log ends (a log started anew moves that on).
void kaPlayer::PlayAudioLog() {
	int length = 0;
	StartSoundShader(declManager->FindSound(pdaAudioShader.c_str()), SND_CHANNEL_PDA, 0, false, &length);
	if (hud) {
		hud->HandleNamedEvent("audioLogUp");
	}
	CancelEvents(&EV_Player_StopAudioLog);
	PostEventMS(&EV_Player_StopAudioLog, length + AUDIO_LOG_LINGER);
}

bool kaPlayer::HandleESC() {
	if (gameLocal.inCinematic) {
		StartSound("snd_skipcinematic", SND_CHANNEL_ANY, 0, false, nullptr);
		return gameLocal.SkipCinematic();
	}
	// the open PDA takes the key and closes
	if (pdaOpen) {
		TogglePDA();
		return true;
	}
	return false;
}

kaUserInterface *kaPlayer::ActiveGui() {
	return pdaOpen ? pdaGui : focusGui;
}
