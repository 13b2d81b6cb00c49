// The kick of the player's view and the screen's colour fades.
#include "vesk/player/PlayerView.h"

#include <algorithm>

#include "framework/services/RenderSystem.h"
#include "kalib/Dict.h"
#include "framework/decl/DeclManager.h"
#include "vesk/Game_local.h"
#include "vesk/player/Player.h"
#include "vesk/player/PlayerCVars.h"
#include "vesk/SysCvar.h"
#include "vesk/gamesys/SaveGame.h"

namespace {

const float MAX_KICK = 70.0f;
const float SCREEN_WIDTH = 640.0f;
const float SCREEN_HEIGHT = 480.0f;

}  // namespace

kaPlayerView::kaPlayerView()
	: kickEndTime(0), kickAngles(ang_zero), fadeColor(0, 0, 0, 0), fadeToColor(0, 0, 0, 0),
	  fadeFromColor(0, 0, 0, 0), fadeRate(0.0f), fadeEndTime(0), player(nullptr) {}

void kaPlayerView::ClearEffects() {
	kickEndTime = 0;
	kickAngles.Zero();
	fadeColor.Zero();
	fadeToColor.Zero();
	fadeFromColor.Zero();
	fadeRate = 0.0f;
	fadeEndTime = 0;
}

void kaPlayerView::DamageImpulse(const kaVec3 &localKickDir, const kaDict &damageDef) {
	const float kickTime = damageDef.GetFloat("kick_time");
	if (kickTime == 0.0f) {
		return;
	}
	const int t0 = gameLocal.GetTimeGroupTime(0);
	kickEndTime = int(float(t0) + g_kickTime.GetFloat() * kickTime);
	kickAngles = kaAngles(localKickDir.x + localKickDir.z, localKickDir.y * 0.5f, localKickDir.y);
	const float amplitude = damageDef.GetFloat("kick_amplitude");
	if (amplitude != 0.0f) {
		kickAngles *= amplitude;
	}
}

kaAngles kaPlayerView::AngleOffset() const {
	const int t0 = gameLocal.GetTimeGroupTime(0);
	if (t0 >= kickEndTime) {
		return ang_zero;
	}
	const float d = float(kickEndTime - t0);
	kaAngles offset = kickAngles * (d * d * g_kickAmplitude.GetFloat());
	for (int i = 0; i < 3; i++) {
		offset[i] = std::max(-MAX_KICK, std::min(MAX_KICK, offset[i]));
	}
	return offset;
}

void kaPlayerView::Fade(const kaVec4 &color, int time) {
	SetTimeState clock(player ? player->timeGroup : 0);
	fadeFromColor = fadeEndTime ? fadeColor : kaVec4(0, 0, 0, 1.0f - color[3]);
	fadeToColor = color;
	if (time <= 0) {
		fadeRate = 0.0f;
		time = 0;
		fadeColor = color;
	} else {
		fadeRate = 1.0f / float(time);
	}
	fadeEndTime = gameLocal.realClientTime == 0 && time == 0 ? 1 : gameLocal.realClientTime + time;
}

void kaPlayerView::Flash(const kaVec4 &color, int time) {
	Fade(kaVec4(0, 0, 0, 0), time);
	fadeFromColor = color;
}

void kaPlayerView::ScreenFade() {
	if (!fadeEndTime) {
		return;
	}
	SetTimeState clock(player ? player->timeGroup : 0);
	const int ms = fadeEndTime - gameLocal.realClientTime;
	if (ms <= 0) {
		fadeColor = fadeToColor;
		if (fadeColor[3] == 0.0f) {
			fadeEndTime = 0;
		}
	} else {
		const float f = float(ms) * fadeRate;
		fadeColor = fadeFromColor * f + fadeToColor * (1.0f - f);
	}
	if (fadeColor[3] != 0.0f) {
		renderSystem->SetColor4(fadeColor[0], fadeColor[1], fadeColor[2], fadeColor[3]);
		renderSystem->DrawStretchPic(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, 0, 0, 1, 1,
			declManager->FindMaterial("_white"));
		renderSystem->SetColor4(1, 1, 1, 1);
	}
}

void kaPlayerView::SingleView(kaUserInterface *hud, const renderView_s *view) {
	if (!view) {
		return;
	}
	// the listener's placement, the PDA screen, the shake, the portal sky and
	// the full-screen effects come here: they are not built, and the view is
	// rendered as it is
	if (gameRenderWorld) {
		gameRenderWorld->RenderScene(view);
	}
	if (!hud || !player || player->spectating) {
		return;
	}
	if (pm_thirdPerson.GetBool() || g_skipViewEffects.GetBool()) {
		return;
	}
	// the damage blobs are drawn here, before the HUD, and the armour, tunnel
	// and QRV overlays after it: they are not built
	player->DrawHUD(hud);
}

void kaPlayerView::RenderPlayerView(kaUserInterface *hud, const renderView_s *view) {
	SingleView(hud, view);
	ScreenFade();
}

void kaPlayerView::Save(kaSaveGame *savefile) const {
	savefile->WriteInt(kickEndTime);
	savefile->WriteAngles(kickAngles);
	savefile->WriteVec4(fadeColor);
	savefile->WriteVec4(fadeToColor);
	savefile->WriteVec4(fadeFromColor);
	savefile->WriteFloat(fadeRate);
	savefile->WriteInt(fadeEndTime);
}

void kaPlayerView::Restore(kaRestoreGame *savefile) {
	savefile->ReadInt(kickEndTime);
	savefile->ReadAngles(kickAngles);
	savefile->ReadVec4(fadeColor);
	savefile->ReadVec4(fadeToColor);
	savefile->ReadVec4(fadeFromColor);
	savefile->ReadFloat(fadeRate);
	savefile->ReadInt(fadeEndTime);
}
