// What the player looks at within reach: a character that can talk, or an
// entity's interactive GUI surface, which then takes the crosshair as its
// mouse and, when it first gains focus, learns what the player carries. The
// focus lingers a moment after the player looks away.
#include <cmath>

#include "framework/ContentsFlags.h"
#include "framework/services/RenderWorld.h"
#include "framework/services/UserInterface.h"
#include "kalib/LangDict.h"
#include "kalib/services/Common.h"
#include "kalib/services/Sys.h"
#include "vesk/Game_local.h"
#include "vesk/af/AFEntity.h"
#include "vesk/player/Player.h"
#include "vesk/player/PlayerCVars.h"
#include "vesk/weapons/Weapon.h"

namespace {

const float FOCUS_DISTANCE = 80.0f;
const float MP_AIM_DISTANCE = 768.0f;
const int FOCUS_TIME = 300;      // ms a character or vehicle stays in focus
const int FOCUS_GUI_TIME = 500;  // ms a GUI does
const int MAX_FOCUS_CLIP_MODELS = 4096;
const int SND_CHANNEL_ANY = 0;
// A GUI's screen, which its mouse moves on.
const int GUI_WIDTH = 640;
const int GUI_HEIGHT = 480;

// The GUI answers an event with commands, which the player runs for the
// GUI's entity.
void SendGuiEvent(kaPlayer *player, kaUserInterface *gui, kaEntity *ent, const sysEvent_t &ev) {
	const char *command = gui->HandleEvent(&ev, gameLocal.time);
	if (command && command[0]) {
		player->HandleGuiCommands(ent, command);
	}
}

}  // namespace

void kaPlayer::ClearFocus() {
	focusGuiEntity = nullptr;
	focusGui = nullptr;
	focusActor = nullptr;
	focusVehicle = nullptr;
	talkCursor = 0;
}

// Whether the eye's line from start to end stops on the entity itself, not
// on a wall or another entity before it.
bool kaPlayer::EyeLineReaches(const kaEntity *ent, const kaVec3 &start, const kaVec3 &end) const {
	trace_t trace;
	gameLocal.clip.Translation(trace, start, end, nullptr, mat3_identity, CONTENTS_SOLID | CONTENTS_RENDERMODEL, this);
	return trace.fraction < 1.0f && trace.contact.entityNum == ent->entityNumber;
}

// A vehicle is focused when the eye's line reaches it; true when it took the
// focus.
bool kaPlayer::FocusOnVehicle(kaEntity *ent, const kaVec3 &start, const kaVec3 &end) {
	if (!EyeLineReaches(ent, start, end)) {
		return false;
	}
	focusVehicle = ent;
	focusActor = nullptr;
	talkCursor = 0;
	focusGuiEntity = nullptr;
	focusGui = nullptr;
	focusTime = gameLocal.time + FOCUS_TIME;
	return true;
}

// A talking character is focused when the eye's line reaches the entity
// itself; true when it took the focus.
bool kaPlayer::FocusOnCharacter(kaEntity *ent, const kaVec3 &start, const kaVec3 &end) {
	kaEntity *body = ent;
	if (ent->IsType(kaAFAttachment::Type)) {
		body = static_cast<kaAFAttachment *>(ent)->GetBody();
	}
	kaActor *talker = gameLocal.TalkingMonster(body);
	if (!talker) {
		return false;
	}
	if (!EyeLineReaches(ent, start, end)) {
		return false;
	}
	focusActor = talker;
	talkCursor = 1;
	focusGuiEntity = nullptr;
	focusGui = nullptr;
	focusVehicle = nullptr;
	focusTime = gameLocal.time + FOCUS_TIME;
	return true;
}

void kaPlayer::FocusOnGui(kaEntity *ent, kaUserInterface *gui, float x, float y) {
	focusVehicle = nullptr;
	focusActor = nullptr;
	talkCursor = 0;
	const bool fresh = focusGuiEntity != ent;
	focusGuiEntity = ent;
	focusGui = gui;
	if (fresh) {
		FillFocusGui(ent, gui);
	}
	// the cursor jumps to the corner, then to the point looked at
	SendGuiEvent(this, gui, ent, sys->GenerateMouseMoveEvent(-2000, -2000));
	SendGuiEvent(this, gui, ent, sys->GenerateMouseMoveEvent(int(x * GUI_WIDTH), int(y * GUI_HEIGHT)));
	focusTime = gameLocal.time + FOCUS_GUI_TIME;
}

int kaPlayer::PowerCellCount() const {
	int powerCells = 0;
	for (int i = 0; i < inventory.items.Num(); i++) {
		powerCells += inventory.items[i]->GetInt("inv_powercell") != 0;
	}
	return powerCells;
}

void kaPlayer::UpdateFocusPowerCells() {
	if (focusGui) {
		focusGui->SetStateInt("powercell_count", PowerCellCount());
	}
}

// A panel first looked at learns what the player carries and how it fares.
void kaPlayer::FillFocusGui(kaEntity *ent, kaUserInterface *gui) {
	gui->SetStateInt("inv_count", inventory.items.Num());
	for (int i = 0; i < inventory.items.Num(); i++) {
		const kaDict *item = inventory.items[i];
		gui->SetStateString(va("inv_name_%i", i), item->GetString("inv_name"));
		gui->SetStateString(va("inv_icon_%i", i), item->GetString("inv_icon"));
		gui->SetStateString(va("inv_text_%i", i), item->GetString("inv_text"));
		if (const kaKeyValue *id = item->MatchPrefix("inv_id")) {
			gui->SetStateString(va("inv_id_%i", i), id->GetValue().c_str());
		}
		gui->SetStateInt(item->GetString("inv_name"), 1);
	}
	// the PDAs' security clearances are set here once the inventory holds them
	gui->SetStateInt("powercell_count", PowerCellCount());
	gui->SetStateString("player_health", va("%i", health));
	// without stamina the player is never tired
	const float full = pm_stamina.GetFloat();
	const int staminaShown = full > 0.0f ? int(stamina * 100.0f / full) : 100;
	gui->SetStateString("player_stamina", va("%i%%", staminaShown));
	gui->SetStateString("player_armor", va("%i%%", inventory.armor));
	for (const kaKeyValue *kv = ent->spawnArgs.MatchPrefix("gui_parm"); kv;
		 kv = ent->spawnArgs.MatchPrefix("gui_parm", kv)) {
		gui->SetStateString(kv->GetKey().c_str(), kv->GetValue().c_str());
	}
}

void kaPlayer::UpdateFocus() {
	if (gameLocal.inCinematic) {
		return;
	}
	// a player attacking a character not yet in focus keeps attacking it
	const bool allowFocus = !gameLocal.isMultiplayer && (focusActor || !(usercmd.buttons & BUTTON_ATTACK));

	kaEntity *oldFocusEntity = focusGuiEntity;
	kaUserInterface *oldFocusGui = focusGui;
	kaActor *oldFocusActor = focusActor;
	const int oldTalkCursor = talkCursor;
	if (focusTime <= gameLocal.time) {
		ClearFocus();
	}
	if (spectating) {
		return;
	}

	const kaVec3 start = GetEyePosition();
	const kaVec3 forward = viewAngles.ToForward();
	const kaVec3 end = start + forward * FOCUS_DISTANCE;

	if (gameLocal.isMultiplayer && entityNumber == gameLocal.localClientNum) {
		trace_t trace;
		gameLocal.clip.Translation(trace, start, start + forward * MP_AIM_DISTANCE, nullptr, mat3_identity,
			CONTENTS_SOLID | CONTENTS_BODY, this);
		const int aimed = trace.fraction < 1.0f && trace.contact.entityNum < MAX_PLAYER_CLIENTS
			? trace.contact.entityNum : -1;
		if (aimed != aimedClient) {
			lastAimedClient = aimedClient;
			aimedClient = aimed;
			aimedClientTime = gameLocal.realClientTime;
		}
	}

	kaBounds bounds(start);
	bounds.AddPoint(end);
	static kaClipModel *clipModelList[MAX_FOCUS_CLIP_MODELS];
	const int listed = gameLocal.clip.ClipModelsTouchingBounds(bounds, -1, clipModelList, MAX_FOCUS_CLIP_MODELS);
	for (int i = 0; i < listed; i++) {
		kaEntity *ent = clipModelList[i]->GetEntity();
		if (!ent || ent->IsHidden()) {
			continue;
		}
		// while characters and vehicles may take the focus, one that cannot
		// is not looked at for a GUI; otherwise it is an entity like any other
		if (allowFocus && (ent->IsType(kaAFAttachment::Type) || gameLocal.IsMonster(ent))) {
			if (FocusOnCharacter(ent, start, end)) {
				break;
			}
			continue;
		}
		if (allowFocus && ent->IsType(kaAFEntity_Vehicle::Type)) {
			if (FocusOnVehicle(ent, start, end)) {
				break;
			}
			continue;
		}
		kaUserInterface *firstGui = ent->GetRenderEntity()->guis[0];
		if (!firstGui || !firstGui->IsInteractive() || ent->spawnArgs.GetInt("inv_item", "0") != 0) {
			continue;
		}
		const guiTraceResult_s hit = gameRenderWorld->GuiTrace(ent->GetModelDefHandle(), start, end);
		if (hit.x == -1.0f || hit.guiId < 1 || hit.guiId > MAX_RENDERENTITY_GUI) {
			continue;
		}
		kaUserInterface *gui = ent->GetRenderEntity()->guis[hit.guiId - 1];
		if (!gui) {
			continue;
		}
		FocusOnGui(ent, gui, hit.x, hit.y);
		break;
	}

	if (focusGuiEntity && focusGui && focusGuiEntity != oldFocusEntity) {
		if (oldFocusEntity && oldFocusGui) {
			oldFocusGui->Activate(false, gameLocal.time);
		}
		const char *command = focusGui->Activate(true, gameLocal.time);
		if (command && command[0]) {
			HandleGuiCommands(focusGuiEntity, command);
		}
		StartSound("snd_guienter", SND_CHANNEL_ANY, 0, false, nullptr);
	} else if (!focusGui && oldFocusEntity && oldFocusGui) {
		const char *command = oldFocusGui->Activate(false, gameLocal.time);
		if (command && command[0]) {
			HandleGuiCommands(oldFocusEntity, command);
		}
		StartSound("snd_guiexit", SND_CHANNEL_ANY, 0, false, nullptr);
	}

	if (crosshairGui && talkCursor != oldTalkCursor) {
		crosshairGui->SetStateInt("talkcursor", talkCursor);
	}
	if (focusActor != oldFocusActor && hud) {
		if (focusActor) {
			hud->SetStateString("npc", focusActor->spawnArgs.GetString("npc_name", "Joe"));
			hud->SetStateString("npc_action", common->GetLanguageDict()->GetString("#str_02036"));
			hud->HandleNamedEvent("showNPC");
		} else {
			hud->SetStateString("npc", "");
			hud->SetStateString("npc_action", "");
			hud->HandleNamedEvent("hideNPC");
		}
	}
}

void kaPlayer::RouteGuiMouse(kaUserInterface *gui) {
	// the user command carries its tic's mouse motion (the generator's
	// deltas, saturated), not a running position: the motion itself moves
	// the GUI's cursor, so a steady motion keeps it going
	if (usercmd.mx == 0 && usercmd.my == 0) {
		return;
	}
	const sysEvent_t ev = sys->GenerateMouseMoveEvent(usercmd.mx, usercmd.my);
	gui->HandleEvent(&ev, gameLocal.time);
	prevMouseX = usercmd.mx;
	prevMouseY = usercmd.my;
}

void kaPlayer::Weapon_NPC() {
	if (idealWeapon != currentWeapon) {
		Weapon_Combat();
	}
	StopFiring();
	if (kaWeapon *held = weapon.GetEntity()) {
		held->LowerWeapon();
	}
	if ((usercmd.buttons & BUTTON_ATTACK) && !(prevButtons & BUTTON_ATTACK)) {
		// the press is the character's, not the weapon's
		heldButtonMask |= BUTTON_ATTACK;
		gameLocal.TalkToMonster(focusActor, this);
	}
}

void kaPlayer::Weapon_GUI() {
	if (!pdaOpen) {
		if (idealWeapon != currentWeapon) {
			Weapon_Combat();
		}
		StopFiring();
		if (kaWeapon *held = weapon.GetEntity()) {
			held->LowerWeapon();
		}
	}
	// a network client predicts the click on the GUI only when asked to, and
	// leaves its commands to the server
	if (gameLocal.isClient && !net_clientPredictGUI.GetBool()) {
		return;
	}
	kaUserInterface *gui = ActiveGui();
	if (!gui || !((usercmd.buttons ^ prevButtons) & BUTTON_ATTACK)) {
		return;
	}
	const sysEvent_t ev = sys->GenerateMouseButtonEvent(1, (usercmd.buttons & BUTTON_ATTACK) != 0);
	bool updateVisuals = false;
	const char *command = gui->HandleEvent(&ev, gameLocal.time, &updateVisuals);
	if (updateVisuals && focusGuiEntity && gui == focusGui) {
		focusGuiEntity->UpdateVisuals();
	}
	if (gameLocal.isClient) {
		return;
	}
	if (command && command[0]) {
		// the commands' "close" is taken by the generic handling before the
		// player's own words see it; on the open PDA's screen it closes
		// the PDA
		const bool close = HandleGuiCommands(focusGuiEntity ? focusGuiEntity : this, command);
		if (close && pdaOpen && gui == pdaGui) {
			TogglePDA();
		}
	}
}
