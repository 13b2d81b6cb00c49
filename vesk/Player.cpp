// The player.
#include "vesk/Player.h"

#include <cstring>

#include "kalib/math/Angles.h"
#include "renderer/frontend/RenderWorld.h"
#include "vesk/Game_local.h"
#include "vesk/SysCvar.h"
#include "vesk/gamesys/SaveGame.h"

// Places the player's eye at the map's start point and turns it into a render view on request.
// Spawn or Restore fills the eye and its axis, Save writes them in the order Restore reads them,
// and GetRenderView builds the view from them anew on each call.
KA_GAME_CLASS_DEFINE(kaPlayer, kaEntity)
KA_GAME_CLASS_END

kaPlayer::kaPlayer() : eye(0.0f, 0.0f, 0.0f) {
	viewAxis.Identity();
}

kaPlayer::~kaPlayer() {}

void kaPlayer::Spawn() {
	const kaEntity *start = gameLocal.FindEntityUsingDef(nullptr, "info_player_start");
	if (start) {
		eye = start->spawnArgs.GetVector("origin");
		viewAxis = kaAngles(0.0f, start->spawnArgs.GetFloat("angle"), 0.0f).ToMat3();
	}
	// Without a start point the eye ends up at this height above the world origin.
	eye.z += pm_normalviewheight.GetFloat();
}

// The view: a restored player is made afresh and does not spawn.
void kaPlayer::Save(kaSaveGame *savefile) const {
	savefile->WriteVec3(eye);
	savefile->WriteMat3(viewAxis);
}

void kaPlayer::Restore(kaRestoreGame *savefile) {
	savefile->ReadVec3(eye);
	savefile->ReadMat3(viewAxis);
}

void kaPlayer::SavePersistantInfo() {
	kaDict &info = gameLocal.persistentPlayerInfo[entityNumber];
	info.Set("health", va("%i", health));
}

renderView_s *kaPlayer::GetRenderView() {
	if (!renderView) {
		renderView = new renderView_s;
	}
	// The block is reused, so clearing it drops the last view's values; the returned pointer holds
	// this view only until the next call.
	memset(renderView, 0, sizeof(*renderView));
	renderView->viewId = entityNumber + 1;
	renderView->width = 640;
	renderView->height = 480;
	gameLocal.CalcFov(g_fov.GetFloat(), renderView->fov_x, renderView->fov_y);
	renderView->viewOrigin = eye;
	renderView->viewAxis = viewAxis;
	renderView->time = gameLocal.slow.time;
	memcpy(renderView->shaderParms, gameLocal.globalShaderParms, sizeof(gameLocal.globalShaderParms));
	renderView->globalMaterial = gameLocal.globalMaterial;
	return renderView;
}
