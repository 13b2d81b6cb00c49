// Objectives and their completion entities, video discs, PDAs and item
// removers. Objectives and their completions show their notice on the
// player's HUD.
#include "framework/services/RenderSystem.h"
#include "framework/services/UserInterface.h"
#include "vesk/Game_local.h"
#include "vesk/SysCvar.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/player/Player.h"
#include "vesk/player/PlayerCVars.h"
#include "vesk/world/Item.h"

namespace {

// The objective's screenshot is rendered this long after the map starts.
const int CAMSHOT_DELAY_MS = 250;
// The player's place is sampled this long after the notice appeared.
const int PLAYER_POS_DELAY_MS = 2000;
// How often a shown notice checks whether the player walked away.
const int HIDE_CHECK_MS = 100;
const int SCREENSHOT_SIZE = 256;

kaPlayer *LocalPlayer() {
	return static_cast<kaPlayer *>(gameLocal.GetLocalPlayer());
}

// The screenshot of an objective lives in a folder named after the map.
kaStr ScreenshotPath(const kaDict &spawnArgs) {
	kaStr path = gameLocal.GetMapName();
	path.StripFileExtension();
	path += "/";
	path += spawnArgs.GetString("screenshot");
	path.SetFileExtension(".tga");
	return path;
}

// Where the local player stands once a notice has been up for a while; the
// notice closes when the player walks away from there.
void SampleHideOrigin(kaEntity *self, kaVec3 &hideOrigin) {
	kaPlayer *player = LocalPlayer();
	if (!player) {
		return;
	}
	hideOrigin = player->GetPhysics()->GetOrigin();
	self->PostEventMS(&EV_HideObjective, HIDE_CHECK_MS, player);
}

// Closes the notice and removes the entity once the local player is far
// enough from where it stood; else looks again a moment later. A
// completion closes the HUD's notice without the player's bookkeeping.
void HideWhenAway(kaEntity *self, const kaVec3 &hideOrigin, bool completion) {
	kaPlayer *player = LocalPlayer();
	if (!player) {
		return;
	}
	if ((player->GetPhysics()->GetOrigin() - hideOrigin).Length() > kaObjective::HIDE_DISTANCE) {
		if (!completion) {
			player->HideObjective();
		} else if (player->hud) {
			player->hud->HandleNamedEvent("closeObjective");
		}
		self->PostEventMS(&EV_Remove, 0);
	} else {
		self->PostEventMS(&EV_HideObjective, HIDE_CHECK_MS, player);
	}
}

}  // namespace

// ---------------------------------------------------------------- objectives

KA_GAME_CLASS_DEFINE(kaObjective, kaItem)
	KA_GAME_EVENT(EV_Activate, kaObjective::Event_Trigger)
	KA_GAME_EVENT(EV_HideObjective, kaObjective::Event_HideObjective)
	KA_GAME_EVENT(EV_GetPlayerPos, kaObjective::Event_GetPlayerPos)
	KA_GAME_EVENT(EV_CamShot, kaObjective::Event_CamShot)
KA_GAME_CLASS_END

void kaObjective::Spawn() {
	Hide();
	PostEventMS(&EV_CamShot, CAMSHOT_DELAY_MS);
}

void kaObjective::Save(kaSaveGame *savefile) const {
	savefile->WriteVec3(hideOrigin);
}

void kaObjective::Restore(kaRestoreGame *savefile) {
	savefile->ReadVec3(hideOrigin);
}

void kaObjective::Event_CamShot() {
	const char *camName = spawnArgs.GetString("camShot");
	kaEntity *cam = camName[0] ? gameLocal.FindEntity(camName) : nullptr;
	if (!cam || !cam->cameraTarget || !cam->cameraTarget->GetRenderView() || !gameRenderWorld) {
		return;
	}
	renderView_s view = *cam->cameraTarget->GetRenderView();
	view.width = 640;
	view.height = 480;
	// the sky seen through portal-sky surfaces is drawn first
	gameLocal.RenderPortalSky(view);
	renderSystem->CropRenderSize(SCREENSHOT_SIZE, SCREENSHOT_SIZE, true, false);
	gameRenderWorld->RenderScene(&view);
	renderSystem->CaptureRenderToFile(ScreenshotPath(spawnArgs).c_str(), false);
	renderSystem->UnCrop();
}

void kaObjective::Event_Trigger(kaEntity *) {
	kaPlayer *player = LocalPlayer();
	if (!player || !spawnArgs.FindKey("inv_objective") || !player->hud) {
		return;
	}
	const kaStr shot = ScreenshotPath(spawnArgs);
	const char *title = spawnArgs.GetString("objectivetitle");
	player->hud->SetStateString("screenshot", shot.c_str());
	player->hud->SetStateString("objective", "1");
	player->hud->SetStateString("objectivetext", spawnArgs.GetString("objectivetext"));
	player->hud->SetStateString("objectivetitle", title);
	player->GiveObjective(title, spawnArgs.GetString("objectivetext"), shot.c_str());

	// only the first completion of the same title is enabled
	for (int i = 0; i < MAX_GENTITIES; i++) {
		kaEntity *ent = gameLocal.entities[i];
		if (ent && ent->IsType(kaObjectiveComplete::Type) &&
			!kaStr::Icmp(ent->spawnArgs.GetString("objectivetitle"), title)) {
			ent->spawnArgs.Set("objEnabled", "1");
			break;
		}
	}
	PostEventMS(&EV_GetPlayerPos, PLAYER_POS_DELAY_MS);
}

void kaObjective::Event_GetPlayerPos() {
	SampleHideOrigin(this, hideOrigin);
}

void kaObjective::Event_HideObjective(kaEntity *) {
	HideWhenAway(this, hideOrigin, false);
}

// ---------------------------------------------------------------- videos and PDAs

KA_GAME_CLASS_DEFINE(kaVideoCDItem, kaItem)
KA_GAME_CLASS_END

bool kaVideoCDItem::GiveToPlayer(kaPlayer *player) {
	const char *video = spawnArgs.GetString("video");
	if (player && video[0]) {
		player->GiveVideo(video, &spawnArgs);
	}
	return true;
}

KA_GAME_CLASS_DEFINE(kaPDAItem, kaItem)
KA_GAME_CLASS_END

bool kaPDAItem::GiveToPlayer(kaPlayer *player) {
	if (player) {
		player->GivePDA(spawnArgs.GetString("pda_name"), &spawnArgs);
	}
	return true;
}

// ---------------------------------------------------------------- removers

KA_GAME_CLASS_DEFINE(kaItemRemover, kaEntity)
	KA_GAME_EVENT(EV_Activate, kaItemRemover::Event_Trigger)
KA_GAME_CLASS_END

void kaItemRemover::RemoveItem(kaPlayer *player) {
	player->RemoveInventoryItem(spawnArgs.GetString("remove"));
}

void kaItemRemover::Event_Trigger(kaEntity *activator) {
	if (gameLocal.IsPlayer(activator)) {
		RemoveItem(static_cast<kaPlayer *>(activator));
	}
}

KA_GAME_CLASS_DEFINE(kaObjectiveComplete, kaItemRemover)
	KA_GAME_EVENT(EV_Activate, kaObjectiveComplete::Event_Trigger)
	KA_GAME_EVENT(EV_HideObjective, kaObjectiveComplete::Event_HideObjective)
	KA_GAME_EVENT(EV_GetPlayerPos, kaObjectiveComplete::Event_GetPlayerPos)
KA_GAME_CLASS_END

void kaObjectiveComplete::Spawn() {
	spawnArgs.Set("objEnabled", "0");
	Hide();
}

void kaObjectiveComplete::Save(kaSaveGame *savefile) const {
	savefile->WriteVec3(hideOrigin);
}

void kaObjectiveComplete::Restore(kaRestoreGame *savefile) {
	savefile->ReadVec3(hideOrigin);
}

void kaObjectiveComplete::Event_Trigger(kaEntity *) {
	kaPlayer *player = LocalPlayer();
	if (!spawnArgs.GetBool("objEnabled") || !player) {
		return;
	}
	RemoveItem(player);
	if (!spawnArgs.FindKey("inv_objective") || !player->hud) {
		return;
	}
	player->hud->SetStateString("objective", "2");
	player->hud->SetStateString("objectivetext", spawnArgs.GetString("objectivetext"));
	player->hud->SetStateString("objectivecompletetitle", spawnArgs.GetString("objectivetitle"));
	player->CompleteObjective(spawnArgs.GetString("objectivetitle"));
	PostEventMS(&EV_GetPlayerPos, PLAYER_POS_DELAY_MS);
}

void kaObjectiveComplete::Event_GetPlayerPos() {
	SampleHideOrigin(this, hideOrigin);
}

void kaObjectiveComplete::Event_HideObjective(kaEntity *) {
	HideWhenAway(this, hideOrigin, true);
}
