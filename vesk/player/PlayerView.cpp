// The kick of the player's view and the screen's colour fades.
#include "vesk/player/PlayerView.h"

#include <algorithm>
#include <cstring>

#include "framework/services/RenderSystem.h"
#include "framework/services/RenderWorld.h"
#include "framework/services/UserInterface.h"
#include "framework/services/sound.h"
#include "kalib/Dict.h"
#include "framework/decl/DeclManager.h"
#include "vesk/Game_local.h"
#include "vesk/player/Player.h"
#include "vesk/player/PlayerCVars.h"
#include "vesk/player/PlayerFullscreen.h"
#include "vesk/SysCvar.h"
#include "vesk/gamesys/SaveGame.h"

namespace {

const float MAX_KICK = 70.0f;
const float SCREEN_WIDTH = 640.0f;
const float SCREEN_HEIGHT = 480.0f;

// The armour's pulse after a hit it took lasts this long.
const float ARMOR_PULSE_MS = 250.0f;
// The lagometer's place and size on the 640 x 480 screen.
const float LAGOMETER_X = 10.0f;
const float LAGOMETER_Y = 380.0f;
const float LAGOMETER_SIZE = 64.0f;

// The material over the whole screen in the colour.
void DrawFullScreen(const kaMaterial *material, float r, float g, float b, float a) {
	// The colour stays set in the renderer afterwards, so callers return it to white when they
	// have finished drawing.
	renderSystem->SetColor4(r, g, b, a);
	renderSystem->DrawStretchPic(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, 0, 0, 1, 1, material);
}

// The material g_testPostProcess names over the whole screen; a name of no
// material is said and forgotten.
void DrawTestPostProcess() {
	const char *name = g_testPostProcess.GetString();
	if (!name[0]) {
		return;
	}
	const kaMaterial *material = declManager->FindMaterial(name, false);
	if (!material) {
		common->Printf("Material not found.\n");
		// Clearing the name keeps the message from being printed again on every frame.
		g_testPostProcess.SetString("");
		return;
	}
	DrawFullScreen(material, 1, 1, 1, 1);
	renderSystem->SetColor4(1, 1, 1, 1);
}

}  // namespace

// Effects that end this long before now are long over.
const int EFFECTS_LONG_AGO = 99999;
// A burst of hits within this time is one impulse.
const int IMPULSE_BURST_TIME = 150;
const int MAX_DOUBLE_VISION_TIME = 5000;

// Members are built in the order the class declares them: fxManager receives this while the
// materials, the view and the player are still unset, so the effects' Initialize must not read
// those.
kaPlayerView::kaPlayerView()
	: doubleVisionEndTime(0), kickEndTime(0), kickAngles(ang_zero), lastImpulseTime(0.0f), fadeColor(0, 0, 0, 0),
	  fadeToColor(0, 0, 0, 0), fadeFromColor(0, 0, 0, 0), fadeRate(0.0f), fadeEndTime(0), shakeAngles(ang_zero),
	  fxManager(this), doubleVisionMaterial(declManager->FindMaterial("_scratch")),
	  tunnelMaterial(declManager->FindMaterial("textures/decals/tunnel")),
	  armorMaterial(declManager->FindMaterial("armorViewEffect")),
	  berserkMaterial(declManager->FindMaterial("textures/decals/berserk")),
	  irGogglesMaterial(declManager->FindMaterial("textures/decals/irblend")),
	  bloodSprayMaterial(declManager->FindMaterial("textures/decals/bloodspray")),
	  qrvMaterial(declManager->FindMaterial("textures/decals/qrvvision")),
	  lagometerMaterial(declManager->FindMaterial("textures/sfx/lagometer", false)), player(nullptr) {
	memset(screenBlobs, 0, sizeof(screenBlobs));
	memset(&view, 0, sizeof(view));
	// every effect starts long over
	const int t0 = gameLocal.GetTimeGroupTime(0);
	// Kept in seconds, unlike the other times: with the clock at 0 this gives -99.999, and
	// DamageImpulse ignores a last impulse that is not above zero.
	lastImpulseTime = float(t0 - EFFECTS_LONG_AGO) * 0.001f;
	doubleVisionEndTime = gameLocal.GetTimeGroupTime(1) - EFFECTS_LONG_AGO;
	kickEndTime = t0 - EFFECTS_LONG_AGO;
	for (DamageBlob_t &blob : screenBlobs) {
		// An end time equal to now already counts as over in DrawScreenBlobs.
		blob.endTime = t0;
	}
}

FullscreenFXOwner::FullscreenFXOwner(kaPlayerView *view) : manager(new FullscreenFXManager) {
	manager->Initialize(view);
}

// Each copy needs a manager of its own because the destructor deletes it; a shared pointer would
// be deleted twice. Assignment likewise leaves the target's manager in place.
FullscreenFXOwner::FullscreenFXOwner(const FullscreenFXOwner &) : manager(new FullscreenFXManager) {
	manager->Initialize(nullptr);
}

FullscreenFXOwner::~FullscreenFXOwner() {
	delete manager;
}

// Puts the timed effects back to their state after construction. The shake, the player, the
// materials and the full-screen effects are left alone; a fadeEndTime of 0 makes ScreenFade do
// nothing.
void kaPlayerView::ClearEffects() {
	const int t0 = gameLocal.GetTimeGroupTime(0);
	lastImpulseTime = float(t0 - EFFECTS_LONG_AGO) * 0.001f;
	doubleVisionEndTime = gameLocal.GetTimeGroupTime(1) - EFFECTS_LONG_AGO;
	kickEndTime = t0 - EFFECTS_LONG_AGO;
	kickAngles.Zero();
	for (DamageBlob_t &blob : screenBlobs) {
		blob.endTime = t0;
	}
	fadeColor.Zero();
	fadeToColor.Zero();
	fadeFromColor.Zero();
	fadeRate = 0.0f;
	fadeEndTime = 0;
	qrvVision = false;
}

// Finished blobs have the earliest end times and so are taken first. When all the blobs still
// show, the one nearest its end is overwritten; on a tie the lowest index wins.
DamageBlob_t *kaPlayerView::GetScreenBlob() {
	DamageBlob_t *oldest = &screenBlobs[0];
	for (DamageBlob_t &blob : screenBlobs) {
		if (blob.endTime < oldest->endTime) {
			oldest = &blob;
		}
	}
	return oldest;
}

void kaPlayerView::DamageImpulse(const kaVec3 &localKickDir, const kaDict &damageDef) {
	if (!g_hitEffect.GetBool()) {
		return;
	}
	const int t0 = gameLocal.GetTimeGroupTime(0);
	const int t1 = gameLocal.GetTimeGroupTime(1);
	// After an impulse at 2.0 s, hits are ignored until the clock reaches 2150 ms. An ignored hit
	// does not move lastImpulseTime, so steady fire cannot hold the window open.
	if (lastImpulseTime > 0.0f && t0 < int(lastImpulseTime * 1000.0f) + IMPULSE_BURST_TIME) {
		return;
	}

	const float dvTime = damageDef.GetFloat("dv_time");
	if (dvTime != 0.0f) {
		// An expired end time is first raised to now, so that the new time counts from now, while
		// a running one is extended. With now at 10000, an end at 12000 and 4000 to add, the sum
		// of 16000 is cut to 15000.
		doubleVisionEndTime = std::max(doubleVisionEndTime, t1);
		doubleVisionEndTime += int(g_dvTime.GetFloat() * dvTime);
		doubleVisionEndTime = std::min(doubleVisionEndTime, t1 + MAX_DOUBLE_VISION_TIME);
	}

	const float kickTime = damageDef.GetFloat("kick_time");
	if (kickTime != 0.0f) {
		// A new kick replaces a running one rather than adding to it.
		kickEndTime = int(float(t0) + g_kickTime.GetFloat() * kickTime);
		// The sideways part of the hit goes into the second angle at half strength and into the
		// third in full: a direction of (0, 1, 0) gives (0, 0.5, 1).
		kickAngles = kaAngles(localKickDir.x + localKickDir.z, localKickDir.y * 0.5f, localKickDir.y);
		const float amplitude = damageDef.GetFloat("kick_amplitude");
		// A missing or zero amplitude leaves the kick unscaled instead of cancelling it.
		if (amplitude != 0.0f) {
			kickAngles *= amplitude;
		}
	}

	const float blobTime = damageDef.GetFloat("blob_time");
	if (blobTime != 0.0f) {
		DamageBlob_t *blob = GetScreenBlob();
		blob->fadeStartTime = t0;
		// The blob's life is scaled by the current tic length against the normal one: at half the
		// normal msecPrecise it lasts half as long on this clock.
		blob->endTime = int(float(t0) + g_blobTime.GetFloat() * blobTime *
			(gameLocal.msecPrecise / USERCMD_MSEC_PRECISE));
		blob->material = declManager->FindMaterial(damageDef.GetString("mtr_blob"));
		// The masked random number is 0 to 63, so the place shifts by -32 to 31 units on each
		// axis.
		blob->x = damageDef.GetFloat("blob_x") + float((gameLocal.random.RandomInt() & 63) - 32);
		blob->y = damageDef.GetFloat("blob_y") + float((gameLocal.random.RandomInt() & 63) - 32);
		// Ranges from 224/256 (0.875) to 287/256 (about 1.12). Width and height share the one
		// factor, which keeps the blob's proportions.
		const float scale = float(256 + (gameLocal.random.RandomInt() & 63) - 32) / 256.0f;
		blob->width = damageDef.GetFloat("blob_width") * g_blobSize.GetFloat() * scale;
		blob->height = damageDef.GetFloat("blob_height") * g_blobSize.GetFloat() * scale;
		blob->s1 = blob->t1 = 0.0f;
		blob->s2 = blob->t2 = 1.0f;
	}
	lastImpulseTime = float(t0) * 0.001f;
}

void kaPlayerView::CalculateShake() {
	const int t0 = gameLocal.GetTimeGroupTime(0);
	// Without a sound world or a player the amplitude is zero, which also clears the shake of the
	// tic before.
	const float amplitude =
		gameSoundWorld && player ? gameSoundWorld->CurrentShakeAmplitudeForPosition(t0, player->firstPersonOrigin) : 0.0f;
	// three draws a tic whatever the amplitude, so that the game's random
	// numbers run alike with and without a shake
	for (int i = 0; i < 3; i++) {
		shakeAngles[i] = amplitude * (2.0f * gameLocal.random.RandomFloat() - 1.0f);
	}
}

void kaPlayerView::WeaponFireFeedback(const kaDict *weaponDef) {
	const int recoilTime = weaponDef ? weaponDef->GetInt("recoilTime", "0") : 0;
	const int t0 = gameLocal.GetTimeGroupTime(0);
	// A null weaponDef gives a recoilTime of 0 and leaves here, before the definition is read
	// below. A kick from damage is not cut short by recoil either.
	if (recoilTime == 0 || kickEndTime >= t0) {
		return;
	}
	kickAngles = weaponDef->GetAngles("recoilAngles", "5 0 0");
	kickEndTime = int(float(t0) + g_kickTime.GetFloat() * float(recoilTime));
}

// The blobs still showing, each faded by the time it has left.
void kaPlayerView::DrawScreenBlobs() {
	const int t0 = gameLocal.GetTimeGroupTime(0);
	for (DamageBlob_t &blob : screenBlobs) {
		if (blob.endTime <= t0) {
			continue;
		}
		blob.y += blob.drift;
		const int span = blob.endTime - blob.fadeStartTime;
		// The opacity is the share of the life that is left: a blob from 1000 to 1400 has 100/400
		// = 0.25 at 1300. A span of zero or less skips the division and draws at full strength.
		const float fade = span > 0 ? std::min(1.0f, float(blob.endTime - t0) / float(span)) : 1.0f;
		if (fade != 0.0f && blob.material) {
			renderSystem->SetColor4(1, 1, 1, fade);
			renderSystem->DrawStretchPic(
				blob.x, blob.y, blob.width, blob.height, blob.s1, blob.t1, blob.s2, blob.t2, blob.material);
		}
	}
	renderSystem->SetColor4(1, 1, 1, 1);
}

kaAngles kaPlayerView::AngleOffset() const {
	const int t0 = gameLocal.GetTimeGroupTime(0);
	if (t0 >= kickEndTime) {
		return ang_zero;
	}
	// The kick dies away with the square of the milliseconds left. With an angle of 5 and
	// g_kickAmplitude at 0.0001, 100 ms left gives 5 and 50 ms left gives 1.25. Because long kicks
	// grow just as fast, each angle is then held within MAX_KICK either way.
	const float d = float(kickEndTime - t0);
	kaAngles offset = kickAngles * (d * d * g_kickAmplitude.GetFloat());
	for (int i = 0; i < 3; i++) {
		offset[i] = std::max(-MAX_KICK, std::min(MAX_KICK, offset[i]));
	}
	return offset;
}

void kaPlayerView::Fade(const kaVec4 &color, int time) {
	// ScreenFade sets the same time group before it reads realClientTime; the end time stored here
	// is only comparable on the same clock.
	SetTimeState clock(player ? player->timeGroup : 0);
	// A fade begun during another carries on from the colour last computed, without a jump.
	// Otherwise it starts from black with the opposite alpha: a fade to opaque black starts clear,
	// and a fade to clear starts as opaque black.
	fadeFromColor = fadeEndTime ? fadeColor : kaVec4(0, 0, 0, 1.0f - color[3]);
	fadeToColor = color;
	if (time <= 0) {
		fadeRate = 0.0f;
		time = 0;
		fadeColor = color;
	} else {
		fadeRate = 1.0f / float(time);
	}
	// Zero in fadeEndTime means no fade, so an immediate fade at clock 0 is stored as 1 to be seen
	// by ScreenFade.
	fadeEndTime = gameLocal.realClientTime == 0 && time == 0 ? 1 : gameLocal.realClientTime + time;
}

void kaPlayerView::Flash(const kaVec4 &color, int time) {
	Fade(kaVec4(0, 0, 0, 0), time);
	// Must follow Fade, which sets its own starting colour. With a time of zero or less the fade
	// is already over and the flash is not seen.
	fadeFromColor = color;
}

void kaPlayerView::ScreenFade() {
	if (!fadeEndTime) {
		return;
	}
	SetTimeState clock(player ? player->timeGroup : 0);
	const int ms = fadeEndTime - gameLocal.realClientTime;
	if (ms <= 0) {
		// A finished fade to a visible colour stays active and is drawn on every frame until
		// another fade or ClearEffects replaces it; one that ends clear switches itself off.
		fadeColor = fadeToColor;
		if (fadeColor[3] == 0.0f) {
			fadeEndTime = 0;
		}
	} else {
		// Falls from 1 to 0 over the fade: with 250 ms left of 1000 it is 0.25, which mixes a
		// quarter of the starting colour with three quarters of the target.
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

void kaPlayerView::PlaceListener(const kaUserInterface *hud, const renderView_s &at) const {
	if (!gameSoundWorld || !player) {
		return;
	}
	const kaStr location = hud ? hud->GetStateString("location") : "Undefined";
	gameSoundWorld->PlaceListener(
		at.viewOrigin, at.viewAxis, player->entityNumber + 1, gameLocal.GetTimeGroupTime(0), location);
}

void kaPlayerView::SingleView(kaUserInterface *hud, const renderView_s *renderView) {
	if (!renderView) {
		return;
	}
	// Placed before the PDA's early return, so the sound still follows the view while the screen
	// hides it, and taken from the unshaken view.
	PlaceListener(hud, *renderView);
	// the open PDA screen hides everything else
	if (player && player->pdaOpen) {
		if (player->pdaGui) {
			player->pdaGui->Redraw(gameLocal.GetTimeGroupTime(1));
		}
		return;
	}
	// the shaken view, behind the sky its portals show, is rendered with its
	// full-screen effects over it
	renderView_s shaken = *renderView;
	// The shake goes into a copy; the caller's view is const and stays steady.
	shaken.viewAxis = shaken.viewAxis * ShakeAxis();
	if (gameLocal.IsPortalSkyAcive() && gameLocal.RenderPortalSky(shaken)) {
		shaken.forceUpdate = true;
	}
	fxManager->Process(&shaken);
	// Spectators and views without a HUD stop here and miss the test material too, whereas third
	// person and g_skipViewEffects only leave out the blobs, HUD and overlays.
	if (!hud || !player || player->spectating) {
		return;
	}
	if (!pm_thirdPerson.GetBool() && !g_skipViewEffects.GetBool()) {
		DrawScreenBlobs();
		player->DrawHUD(hud);
		DrawOverlays();
	}
	DrawTestPostProcess();
}

void kaPlayerView::DrawOverlays() const {
	const int t0 = gameLocal.GetTimeGroupTime(0);
	// Both times belong to time group 1. 100 ms after the hit the pulse is 0.4 and the overlay is
	// drawn with alpha 0.6; from 250 ms on it is gone.
	const float pulse = float(gameLocal.GetTimeGroupTime(1) - player->armorSoundTime) / ARMOR_PULSE_MS;
	if (pulse > 0.0f && pulse < 1.0f) {
		DrawFullScreen(armorMaterial, 1, 1, 1, 1.0f - pulse);
	}
	// the tunnel closes in as the health falls; its material reads the time
	// of the last hit from the red
	const float health = g_testHealthVision.GetFloat() != 0.0f ? g_testHealthVision.GetFloat() : float(player->health);
	// This alpha is the share of health, not the strength of the effect: 40 health passes 0.4 to
	// the material, and at 100 or more the tunnel is not drawn at all.
	const float alpha = std::max(0.0f, std::min(1.0f, health / 100.0f));
	if (alpha < 1.0f) {
		if (player->health > 0) {
			DrawFullScreen(tunnelMaterial, lastImpulseTime, 1, 1, alpha);
		} else {
			// For a dead player the red carries the current time instead of the last hit's, and
			// the alpha is fixed at 0 even if the test value is higher.
			DrawFullScreen(tunnelMaterial, float(t0) * 0.001f, 1, 1, 0);
		}
	}
	if (qrvVision) {
		DrawFullScreen(qrvMaterial, 1, 1, 1, 1);
	}
	renderSystem->SetColor4(1, 1, 1, 1);
}

// The order sets what covers what: the fade lies over the HUD and overlays, and the lagometer over
// the fade, so it stays readable on a faded screen. Without a view the last two are still drawn.
void kaPlayerView::RenderPlayerView(kaUserInterface *hud, const renderView_s *renderView) {
	SingleView(hud, renderView);
	ScreenFade();
	DrawLagometer();
}

void kaPlayerView::DrawLagometer() const {
	if (!net_clientLagOMeter.GetBool() || !gameLocal.isClient || !lagometerMaterial) {
		return;
	}
	float x = LAGOMETER_X, y = LAGOMETER_Y, width = LAGOMETER_SIZE, height = LAGOMETER_SIZE;
	// These stay 0 when the aspect is not to be adjusted, which skips the correction below.
	int glWidth = 0, glHeight = 0;
	if (cvarSystem->GetCVarBool("cst_hudAdjustAspect")) {
		renderSystem->GetGLSettings(glWidth, glHeight);
	}
	if (glWidth > 0 && glHeight > 0) {
		// kept square on a screen wider or narrower than 4:3, in its corner
		const float aspect = float(glWidth) / float(glHeight);
		const bool wide = aspect >= 4.0f / 3.0f;
		// One of the two factors is 1. At 1920 x 1080 sx is 0.75, so a width of 48 covers 144
		// pixels, as does the height of 64. At 1280 x 1024 sy is 0.9375: the height becomes 60 and
		// y 386.25, which scales the gap to the bottom edge by the same factor.
		const float sy = SCREEN_HEIGHT / (wide ? SCREEN_HEIGHT : SCREEN_WIDTH / aspect);
		const float sx = SCREEN_WIDTH / (wide ? aspect * SCREEN_HEIGHT : SCREEN_WIDTH);
		x = LAGOMETER_X * sx;
		y = (1.0f - sy) * SCREEN_HEIGHT + sy * LAGOMETER_Y;
		width = LAGOMETER_SIZE * sx;
		height = LAGOMETER_SIZE * sy;
	}
	renderSystem->SetColor4(1, 1, 1, 1);
	renderSystem->DrawStretchPic(x, y, width, height, 0, 0, 1, 1, lagometerMaterial);
}

// The sequence of writes is the file format: Restore must read the same fields in the same order
// and types, so a change here needs its twin there. The lagometer's material is not written and
// keeps the one found at construction.
void kaPlayerView::Save(kaSaveGame *savefile) const {
	for (const DamageBlob_t &blob : screenBlobs) {
		savefile->WriteMaterial(blob.material);
		for (float f : {blob.x, blob.y, blob.width, blob.height, blob.s1, blob.t1, blob.s2, blob.t2}) {
			savefile->WriteFloat(f);
		}
		savefile->WriteInt(blob.endTime);
		savefile->WriteInt(blob.fadeStartTime);
		savefile->WriteFloat(blob.drift);
	}
	savefile->WriteInt(doubleVisionEndTime);
	savefile->WriteMaterial(doubleVisionMaterial);
	savefile->WriteInt(kickEndTime);
	savefile->WriteAngles(kickAngles);
	savefile->WriteBool(qrvVision);
	for (const kaMaterial *material :
		{tunnelMaterial, armorMaterial, berserkMaterial, irGogglesMaterial, bloodSprayMaterial, qrvMaterial}) {
		savefile->WriteMaterial(material);
	}
	savefile->WriteFloat(lastImpulseTime);
	savefile->WriteVec4(fadeColor);
	savefile->WriteVec4(fadeToColor);
	savefile->WriteVec4(fadeFromColor);
	savefile->WriteFloat(fadeRate);
	savefile->WriteInt(fadeEndTime);
	savefile->WriteAngles(shakeAngles);
	savefile->WriteObject(player);
	savefile->WriteRenderView(view);
	fxManager->Save(savefile);
}

void kaPlayerView::Restore(kaRestoreGame *savefile) {
	for (DamageBlob_t &blob : screenBlobs) {
		savefile->ReadMaterial(blob.material);
		// Pointers let the loop fill the fields in place, in the order Save lists their values.
		for (float *f : {&blob.x, &blob.y, &blob.width, &blob.height, &blob.s1, &blob.t1, &blob.s2, &blob.t2}) {
			savefile->ReadFloat(*f);
		}
		savefile->ReadInt(blob.endTime);
		savefile->ReadInt(blob.fadeStartTime);
		savefile->ReadFloat(blob.drift);
	}
	savefile->ReadInt(doubleVisionEndTime);
	savefile->ReadMaterial(doubleVisionMaterial);
	savefile->ReadInt(kickEndTime);
	savefile->ReadAngles(kickAngles);
	savefile->ReadBool(qrvVision);
	for (const kaMaterial **material : {&tunnelMaterial, &armorMaterial, &berserkMaterial, &irGogglesMaterial,
			 &bloodSprayMaterial, &qrvMaterial}) {
		savefile->ReadMaterial(*material);
	}
	savefile->ReadFloat(lastImpulseTime);
	savefile->ReadVec4(fadeColor);
	savefile->ReadVec4(fadeToColor);
	savefile->ReadVec4(fadeFromColor);
	savefile->ReadFloat(fadeRate);
	savefile->ReadInt(fadeEndTime);
	savefile->ReadAngles(shakeAngles);
	// the view's player is its owner: another object in its place is a
	// damaged file
	kaClass *owner = nullptr;
	savefile->ReadObject(owner);
	// The type must be checked before the static_cast below, which verifies nothing itself.
	if (owner && !owner->IsType(kaPlayer::Type)) {
		savefile->Error("kaPlayerView::Restore: the view's player is a '%s'", owner->GetClassname());
	}
	// A null owner in the file leaves the player that was already set.
	if (owner) {
		player = static_cast<kaPlayer *>(owner);
	}
	savefile->ReadRenderView(view);
	fxManager->Restore(savefile);
}

// Switches the one warp on from now; the position, radius and duration have no part in it, and the
// warp is switched off through FreeWarp. The id is returned even when no effect named "warp" is
// found.
int kaPlayerView::AddWarp(const kaVec3 &, float, float, float, float) {
	if (FullscreenFX *warp = fxManager->FindFX("warp")) {
		// The cast relies on the effect found under "warp" being a FullscreenFX_Warp.
		static_cast<FullscreenFX_Warp *>(warp)->EnableWarp(true, gameLocal.GetTimeGroupTime(0));
	}
	return 1;
}

// The id is ignored, so any value ends the one warp; without such an effect nothing happens.
void kaPlayerView::FreeWarp(int) {
	if (FullscreenFX *warp = fxManager->FindFX("warp")) {
		static_cast<FullscreenFX_Warp *>(warp)->EnableWarp(false, gameLocal.GetTimeGroupTime(0));
	}
}
