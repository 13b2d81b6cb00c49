// The full-screen effects: their fades, what each draws and when it shows,
// the manager's pass over them each drawn view, and their save image.
#include "vesk/player/PlayerFullscreen.h"

#include <cassert>
#include <cmath>

#include "framework/decl/DeclManager.h"
#include "framework/services/RenderSystem.h"
#include "framework/services/RenderWorld.h"
#include "vesk/Game_local.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/player/Player.h"
#include "vesk/player/PlayerCVars.h"
#include "vesk/player/PlayerView.h"

namespace {

// These are virtual units, not window pixels: quads span 640 by 480 at each resolution, and the
// warp divides its points by them to get texture coordinates.
const float SCREEN_W = 640.0f;
const float SCREEN_H = 480.0f;
// Side in pixels of the square that accumulating looks are drawn and captured in; the
// low-resolution mode crops the whole view to the same square.
const int ACCUM_SIZE = 512;

// The powerups the looks follow.
const int POWERUP_BERSERK = 0;
// These numbers serve both as arguments to PowerUpActive and as indices into the inventory's
// powerupExpiry, so they must agree with the player's numbering.
const int POWERUP_INVULNERABILITY = 4;
const int POWERUP_EMBERFALL = 5;
const int POWERUP_ENVIROSUIT = 6;

const int DOUBLE_VISION_TEST_WRAP = 312;

const kaMaterial *Material(const char *name) {
	return declManager->FindMaterial(name);
}

// The cast does not check the type, and a null player passes through it as null, so callers test
// the result before using it.
kaPlayer *LocalPlayer() {
	return static_cast<kaPlayer *>(gameLocal.GetLocalPlayer());
}

// Clock of the fades and the warp. Double vision reads time group 1 instead, so the two times must
// not be mixed.
int Now() {
	return gameLocal.GetTimeGroupTime(0);
}

// The texture's shifted corners: the part of a captured image the screen fills.
void DrawShifted(const kaVec2 &shift, const kaMaterial *material) {
	// The t coordinate runs from shift.y at the top of the screen down to 0, because captured
	// images are stored bottom row first.
	FullscreenFXManager::DrawFullScreen(0.0f, shift.y, shift.x, 0.0f, material);
}

}  // namespace

// ---------------------------------------------------------------- the fader

bool FxFader::SetTriggerState(bool active, int now) {
	// Only the two resting states answer the trigger. If it drops halfway through a fade-in, the
	// fade still reaches ON, and a later call starts the fade-out.
	if (active && state == FX_STATE_OFF) {
		state = FX_STATE_RAMPUP;
		endTime = now + fadeTime;
	} else if (!active && state == FX_STATE_ON) {
		state = FX_STATE_RAMPDOWN;
		endTime = now + fadeTime;
	}
	switch (state) {
	case FX_STATE_OFF:
		alpha = 0.0f;
		break;
	case FX_STATE_RAMPUP:
		if (endTime > now) {
			// With a fadeTime of 1000 triggered at 5000, endTime is 6000 and a call at 5250 gives
			// 0.25. The call that starts the fade gives 0, so the effect is first drawn on a later
			// one. A fadeTime of 0 never gets to this division: endTime equals now, and the state
			// turns ON in the same call.
			alpha = 1.0f - float(endTime - now) / float(fadeTime);
		} else {
			state = FX_STATE_ON;
			alpha = 1.0f;
		}
		break;
	case FX_STATE_RAMPDOWN:
		if (endTime > now) {
			alpha = float(endTime - now) / float(fadeTime);
		} else {
			// With a fadeTime of 0 the release gets here at once, so the effect vanishes in the
			// call that drops the trigger.
			state = FX_STATE_OFF;
			alpha = 0.0f;
		}
		break;
	case FX_STATE_ON:
		alpha = 1.0f;
		break;
	default:
		break;
	}
	return alpha > 0.0f;
}

void FxFader::Save(kaSaveGame *savefile) const {
	// The end time is an absolute game time, so it only makes sense if the game clock is restored
	// with it. Restore must read the four values in this same order.
	savefile->WriteInt(endTime);
	savefile->WriteInt(state);
	savefile->WriteFloat(alpha);
	savefile->WriteInt(fadeTime);
}

void FxFader::Restore(kaRestoreGame *savefile) {
	savefile->ReadInt(endTime);
	savefile->ReadInt(state);
	savefile->ReadFloat(alpha);
	// The saved duration replaces the one CreateFX set.
	savefile->ReadInt(fadeTime);
}

// ---------------------------------------------------------------- accumulating looks

void FxAccumLook::Load(const char *dir) {
	// The folder becomes a kaStr so that + can join each material name to it.
	const kaStr folder = dir;
	acInit = Material((folder + "ac_init").c_str());
	acCapture = Material((folder + "ac_capture").c_str());
	acDraw = Material((folder + "ac_draw").c_str());
	crCapture = Material((folder + "cr_capture").c_str());
	crDraw = Material((folder + "cr_draw").c_str());
}

void FxAccumLook::Accumulate(bool &clear, const kaVec2 &shift) const {
	renderSystem->SetColor4(1.0f, 1.0f, 1.0f, 1.0f);
	if (clear) {
		// The flag belongs to the calling effect. Resetting it here makes only the first frame of
		// a look use acInit; later frames build on the image captured by the previous one.
		clear = false;
		FullscreenFXManager::DrawFullScreen(0.0f, 1.0f, 1.0f, 0.0f, acInit);
	} else {
		// The old accumulation goes down first and the current frame over it, then the capture
		// below stores the mix for the next frame. Another order would lose one of the two from
		// the feedback.
		FullscreenFXManager::DrawFullScreen(0.0f, 1.0f, 1.0f, 0.0f, acCapture);
		DrawShifted(shift, crCapture);
	}
	renderSystem->CaptureRenderToImage("_accum");
}

void FxAccumLook::Draw(const kaVec2 &shift) const {
	renderSystem->SetColor4(1.0f, 1.0f, 1.0f, 1.0f);
	// The accumulation is the base and the current render goes over it, so the order of the two
	// draws matters.
	FullscreenFXManager::DrawFullScreen(0.0f, 1.0f, 1.0f, 0.0f, acDraw);
	DrawShifted(shift, crDraw);
}

// ---------------------------------------------------------------- emberfall

void FullscreenFX_Emberfall::Initialize() {
	for (int level = 0; level < 3; level++) {
		// Folders count from 1 and levels from 0: level 0 loads bloodorb1 and level 2 loads
		// bloodorb3.
		looks[level].Load(va("textures/smf/bloodorb%d/", level + 1));
	}
}

// A test value of 0 to 2 forces that level. Otherwise the first match wins: with invulnerability
// and berserk both running the result is 2, and berserk hides emberfall in the same way.
int FullscreenFX_Emberfall::DetermineLevel() {
	const int test = g_testEmberfallFX.GetInteger();
	if (test >= 0 && test < 3) {
		return test;
	}
	kaPlayer *player = LocalPlayer();
	if (!player) {
		return -1;
	}
	if (player->PowerUpActive(POWERUP_INVULNERABILITY)) {
		return 2;
	}
	if (player->PowerUpActive(POWERUP_BERSERK)) {
		return 1;
	}
	return player->PowerUpActive(POWERUP_EMBERFALL) ? 0 : -1;
}

bool FullscreenFX_Emberfall::Active() {
	// This comes before DetermineLevel, so g_testEmberfallFX has no effect in multiplayer or
	// during a cinematic.
	if (gameLocal.isMultiplayer || gameLocal.inCinematic) {
		return false;
	}
	if (DetermineLevel() >= 0) {
		return true;
	}
	// the next look starts a fresh accumulation once this one has faded
	if (fader.GetAlpha() == 0.0f) {
		clearAccumBuffer = true;
	}
	return false;
}

void FullscreenFX_Emberfall::AccumPass(const renderView_s *) {
	const int level = DetermineLevel();
	// During a fade-out no power may be left and the level is then -1. The clamp keeps the index
	// inside looks by falling back to the first one.
	looks[level > 0 ? level : 0].Accumulate(clearAccumBuffer, manager->GetShiftScale());
}

void FullscreenFX_Emberfall::HighQuality() {
	const int level = DetermineLevel();
	looks[level > 0 ? level : 0].Draw(manager->GetShiftScale());
}

void FullscreenFX_Emberfall::Restore(kaRestoreGame *savefile) {
	FullscreenFX::Restore(savefile);
	// The accumulated image is not part of the save, so the feedback has to start again from
	// acInit.
	clearAccumBuffer = true;
}

// ---------------------------------------------------------------- multiplayer

void FullscreenFX_Multiplayer::Initialize() {
	look.Load("textures/smf/multiplayer1/");
}

// Only the sign of the result matters to this effect, which has a single look: 0 and 2 both show
// it, -1 does not.
int FullscreenFX_Multiplayer::DetermineLevel() {
	const int test = g_testMultiplayerFX.GetInteger();
	if (test >= 0 && test < 3) {
		return test;
	}
	kaPlayer *player = LocalPlayer();
	if (player && player->PowerUpActive(POWERUP_INVULNERABILITY)) {
		return 2;
	}
	return player && player->PowerUpActive(POWERUP_BERSERK) ? 0 : -1;
}

bool FullscreenFX_Multiplayer::Active() {
	// Outside multiplayer the look can show only if the test variable has been moved from -1.
	if (!gameLocal.isMultiplayer && g_testMultiplayerFX.GetInteger() == -1) {
		return false;
	}
	if (DetermineLevel() >= 0) {
		return true;
	}
	if (fader.GetAlpha() == 0.0f) {
		// Active sees the alpha of the previous pass, so the flag is set only once the fade-out
		// has finished, not while the old look is still visible.
		clearAccumBuffer = true;
	}
	return false;
}

void FullscreenFX_Multiplayer::AccumPass(const renderView_s *) {
	look.Accumulate(clearAccumBuffer, manager->GetShiftScale());
}

void FullscreenFX_Multiplayer::HighQuality() {
	look.Draw(manager->GetShiftScale());
}

void FullscreenFX_Multiplayer::Restore(kaRestoreGame *savefile) {
	FullscreenFX::Restore(savefile);
	clearAccumBuffer = true;
}

// ---------------------------------------------------------------- warp

void FullscreenFX_Warp::Initialize() {
	material = Material("textures/smf/warp");
}

// The share swings around 0.5 with a period of about 6.3 seconds: 0 ms gives 0.5, about 1571 ms
// gives 0.3 and about 4712 ms gives 0.7.
float FullscreenFX_Warp::Interp(int elapsedMs) {
	const double t = double(elapsedMs) / 1000.0;
	const double i = (std::sin(t) + 1.0) / 2.0;
	return float(0.7 * (1.0 - i) + 0.3 * i);
}

void FullscreenFX_Warp::HighQuality() {
	const float interp = Interp(Now() - startTime);
	const float radius = 200.0f;
	const kaVec2 center(320.0f, 240.0f);
	// Forty wedges of 9 degrees close the circle. Angle 0 points down the screen: x is 320, y is
	// 440, and the texture coordinates are 0.5 and about 0.083, t being flipped as captured images
	// need.
	for (int a = 0; a < 360; a += 9) {
		const float a1 = float(a) * kaMath::M_DEG2RAD;
		const float a2 = float(a + 9) * kaMath::M_DEG2RAD;
		WarpPolygon_t polygon;
		const kaVec2 p1(center.x + radius * std::sin(a1), center.y + radius * std::cos(a1));
		const kaVec2 p2(center.x + radius * std::sin(a2), center.y + radius * std::cos(a2));
		polygon.outer1.Set(p1.x, p1.y, p1.x / SCREEN_W, 1.0f - p1.y / SCREEN_H);
		polygon.outer2.Set(p2.x, p2.y, p2.x / SCREEN_W, 1.0f - p2.y / SCREEN_H);
		polygon.center.Set(center.x, center.y, 0.5f, 0.5f);
		DrawWarp(polygon, interp);
	}
}

// Splits the wedge at a middle edge whose screen position follows interp while its texture
// position stays halfway. At 0.5 the picture is undistorted. At 0.3 the texture from 100 units out
// lands 60 units from the centre and the inside shrinks; at 0.7 it lands at 140 and the inside
// grows.
void FullscreenFX_Warp::DrawWarp(WarpPolygon_t polygon, float interp) {
	const kaVec2 &shift = manager->GetShiftScale();
	const kaVec2 outer1(polygon.outer1.x, polygon.outer1.y), outer2(polygon.outer2.x, polygon.outer2.y);
	const kaVec2 center(polygon.center.x, polygon.center.y);
	const kaVec2 mid1 = outer1 * interp + center * (1.0f - interp);
	const kaVec2 mid2 = outer2 * interp + center * (1.0f - interp);
	// Scales the coordinates to the part of the captured image that the frame fills.
	auto shifted = [&](float s, float t) { return kaVec2(s * shift.x, t * shift.y); };
	const kaVec2 tOuter1 = shifted(polygon.outer1.z, polygon.outer1.w);
	const kaVec2 tOuter2 = shifted(polygon.outer2.z, polygon.outer2.w);
	const kaVec2 tCenter = shifted(polygon.center.z, polygon.center.w);
	const kaVec2 tMid1 = shifted((polygon.outer1.z + polygon.center.z) / 2.0f, (polygon.outer1.w + polygon.center.w) / 2.0f);
	const kaVec2 tMid2 = shifted((polygon.outer2.z + polygon.center.z) / 2.0f, (polygon.outer2.w + polygon.center.w) / 2.0f);
	// The first two triangles make up the outer band between the rim and the middle edge, the
	// third the inner tip.
	renderSystem->DrawStretchTri(outer1, mid2, mid1, tOuter1, tMid2, tMid1, material);
	renderSystem->DrawStretchTri(outer1, outer2, mid2, tOuter1, tOuter2, tMid2, material);
	renderSystem->DrawStretchTri(mid1, mid2, center, tMid1, tMid2, tCenter, material);
}

void FullscreenFX_Warp::Save(kaSaveGame *savefile) const {
	FullscreenFX::Save(savefile);
	savefile->WriteBool(enabled);
	// The start time is saved so that the swing goes on from the same phase.
	savefile->WriteInt(startTime);
}

void FullscreenFX_Warp::Restore(kaRestoreGame *savefile) {
	FullscreenFX::Restore(savefile);
	savefile->ReadBool(enabled);
	savefile->ReadInt(startTime);
}

// ---------------------------------------------------------------- envirosuit, double vision, influence

void FullscreenFX_EnviroSuit::Initialize() {
	material = Material("textures/smf/enviro_suit");
}

bool FullscreenFX_EnviroSuit::Active() {
	kaPlayer *player = LocalPlayer();
	return player && player->PowerUpActive(POWERUP_ENVIROSUIT);
}

void FullscreenFX_EnviroSuit::HighQuality() {
	renderSystem->SetColor4(1.0f, 1.0f, 1.0f, 1.0f);
	FullscreenFXManager::DrawFullScreen(0.0f, 0.0f, 1.0f, 1.0f, material);
}

void FullscreenFX_DoubleVision::Initialize() {
	material = Material("textures/smf/doubleVision");
}

bool FullscreenFX_DoubleVision::Active() {
	const kaPlayerView *view = manager->GetPlayerView();
	// Tests the view first: a manager initialized with a null view never shows this effect by
	// itself.
	return view && gameLocal.GetTimeGroupTime(1) < view->doubleVisionEndTime;
}

void FullscreenFX_DoubleVision::HighQuality() {
	const int now = gameLocal.GetTimeGroupTime(1);
	int left = 0;
	// Active also proves that the player view exists, so the end time can be read without another
	// null check.
	if (Active()) {
		left = manager->GetPlayerView()->doubleVisionEndTime - now;
	} else {
		// shown only by the test switch: a counter stands for the time left
		if (testCounter > DOUBLE_VISION_TEST_WRAP) {
			testCounter = 0;
		}
		left = testCounter++;
	}
	// The offset grows with the time left up to half the image. With an amplitude of 0.001, 300 ms
	// left gives 0.3 and 800 ms is held at 0.5.
	float shift = g_dvAmplitude.GetFloat() * float(left);
	if (shift > 0.5f) {
		shift = 0.5f;
	}
	float c = 1.0f;
	if (kaPlayer *player = LocalPlayer()) {
		const int *expiry = player->inventory.powerupExpiry;
		// Dropping green and blue tints both copies red while one of these powers runs; in
		// multiplayer only berserk counts.
		if (now < expiry[POWERUP_BERSERK] ||
			(!gameLocal.isMultiplayer && (now < expiry[POWERUP_EMBERFALL] || now < expiry[POWERUP_INVULNERABILITY]))) {
			c = 0.0f;
		}
	}
	// The sine swings the offset, and its square root argument makes the swings come faster as the
	// time runs out. The absolute value keeps the offset from going negative.
	shift = std::fabs(shift * std::sin(std::sqrt(2.0f * float(left)) * g_dvFrequency.GetFloat()));
	const kaVec2 &scale = manager->GetShiftScale();
	renderSystem->SetColor4(1.0f, c, c, 1.0f);
	// The first copy is opaque and loses a strip at its left edge. The second, at half alpha,
	// loses one at its right edge, so the two pictures are pulled apart sideways.
	FullscreenFXManager::DrawFullScreen(shift, scale.y, scale.x, 0.0f, material);
	renderSystem->SetColor4(1.0f, c, c, 0.5f);
	FullscreenFXManager::DrawFullScreen(0.0f, scale.y, (1.0f - shift) * scale.x, 0.0f, material);
}

bool FullscreenFX_InfluenceVision::Active() {
	kaPlayer *player = LocalPlayer();
	// An influence entity alone activates the effect, but HighQuality draws nothing without a
	// material.
	return player && (player->influenceMaterial || player->influenceEntity.GetEntity());
}

void FullscreenFX_InfluenceVision::HighQuality() {
	kaPlayer *player = LocalPlayer();
	// The test switch can show this effect while Active is false, so the player may be null here.
	if (!player) {
		return;
	}
	float alpha = 1.0f;
	if (kaEntity *source = player->influenceEntity.GetEntity()) {
		const float d = (source->GetPhysics()->GetOrigin() - player->GetPhysics()->GetOrigin()).Length();
		// Inside the radius the overlay weakens with distance: 64 units from a source with a
		// radius of 256 gives an alpha of 0.75. Testing for a radius of 0 avoids dividing by it.
		if (player->influenceRadius != 0.0f && d < player->influenceRadius) {
			const float frac = d / player->influenceRadius;
			alpha = 1.0f - (frac < 0.0f ? 0.0f : (frac > 1.0f ? 1.0f : frac));
		}
	}
	if (player->influenceMaterial) {
		renderSystem->SetColor4(1.0f, 1.0f, 1.0f, alpha);
		FullscreenFXManager::DrawFullScreen(0.0f, 0.0f, 1.0f, 1.0f, player->influenceMaterial);
	}
}

// ---------------------------------------------------------------- bloom

void FullscreenFX_Bloom::Initialize() {
	drawMaterial = Material("textures/smf/bloom2/draw");
	initMaterial = Material("textures/smf/bloom2/init");
	currentMaterial = Material("textures/smf/bloom2/currentMaterial");
}

bool FullscreenFX_Bloom::Active() {
	kaPlayer *player = LocalPlayer();
	return player && player->bloomOn;
}

void FullscreenFX_Bloom::HighQuality() {
	renderSystem->SetColor4(1.0f, 1.0f, 1.0f, 1.0f);
	// The test variable sets the target only when the effect shows without the player's bloom
	// being on.
	targetIntensity = g_testBloomIntensity.GetFloat();
	kaPlayer *player = LocalPlayer();
	if (player && player->bloomOn) {
		targetIntensity = player->bloomIntensity;
	}
	const float delta = targetIntensity - currentIntensity;
	// The intensity moves by 0.001 per drawn frame, not by elapsed time: going from 0 to 0.05
	// takes about 50 frames. The threshold stops it from jittering around the target.
	if (std::fabs(delta) > 0.001f) {
		currentIntensity += delta > 0.0f ? 0.001f : -0.001f;
	}
	const int passes = g_testBloomNumPasses.GetInteger();
	const kaVec2 &shift = manager->GetShiftScale();
	if (passes < 1) {
		return;
	}
	// A single pass is drawn separately because the brightness below divides by passes - 1.
	if (passes == 1) {
		DrawShifted(shift, drawMaterial);
		return;
	}
	float scale = 1.0f;
	for (int k = 0; k < passes; k++) {
		// Brightness falls evenly from 1 to 0: five passes use 1, 0.75, 0.5, 0.25 and 0.
		const float c = 1.0f - float(k) / float(passes - 1);
		renderSystem->SetColor4(c, c, c, 1.0f);
		// The texture window widens around its centre, which makes the picture smaller on each
		// pass. With an intensity of 0.1 the second pass spans -0.05 to 1.05 before the shift is
		// applied.
		const float lo = 0.5f - scale / 2.0f;
		const float hi = 0.5f + scale / 2.0f;
		FullscreenFXManager::DrawFullScreen(lo * shift.x, hi * shift.y, hi * shift.x, lo * shift.y, drawMaterial);
		scale += currentIntensity;
	}
}

void FullscreenFX_Bloom::Save(kaSaveGame *savefile) const {
	FullscreenFX::Save(savefile);
	// Keeping both values lets a bloom that was still easing go on from where it was.
	savefile->WriteFloat(currentIntensity);
	savefile->WriteFloat(targetIntensity);
}

void FullscreenFX_Bloom::Restore(kaRestoreGame *savefile) {
	FullscreenFX::Restore(savefile);
	savefile->ReadFloat(currentIntensity);
	savefile->ReadFloat(targetIntensity);
}

// ---------------------------------------------------------------- the manager

FullscreenFXManager::~FullscreenFXManager() {
	// The manager owns the effects that CreateFX allocated; the list holds plain pointers, so they
	// must be deleted explicitly.
	fxList.DeleteContents(true);
}

void FullscreenFXManager::Initialize(kaPlayerView *view) {
	playerView = view;
	blendBackMaterial = Material("textures/smf/blendBack");
	// The order of these calls matters three times: it is the drawing order, it gives the index
	// that g_testFullscreenFX selects (0 for emberfall to 6 for bloom), and it is the order of the
	// save data.
	CreateFX("emberfall", "emberfall", 1000);
	CreateFX("warp", "warp", 0);
	CreateFX("envirosuit", "envirosuit", 500);
	CreateFX("doublevision", "doublevision", 0);
	CreateFX("multiplayer", "multiplayer", 1000);
	CreateFX("influencevision", "influencevision", 1000);
	CreateFX("bloom", "bloom", 0);
	if (view) {
		PrimeImages();
	}
}

void FullscreenFXManager::PrimeImages() {
	// Each crop must be matched by an UnCrop before the next one, or the later captures would be
	// taken at the wrong size.
	renderSystem->CropRenderSize(ACCUM_SIZE, ACCUM_SIZE, true, false);
	renderSystem->CaptureRenderToImage("_accum");
	renderSystem->UnCrop();
	renderSystem->CropRenderSize(ACCUM_SIZE, ACCUM_SIZE / 2, true, false);
	renderSystem->CaptureRenderToImage("_scratch");
	renderSystem->UnCrop();
	CaptureCurrentRender();
}

void FullscreenFXManager::CreateFX(const kaStr &name, const kaStr &type, int fadeTime) {
	FullscreenFX *fx = nullptr;
	if (type == "emberfall") {
		fx = new FullscreenFX_Emberfall;
	} else if (type == "warp") {
		fx = new FullscreenFX_Warp;
	} else if (type == "envirosuit") {
		fx = new FullscreenFX_EnviroSuit;
	} else if (type == "doublevision") {
		fx = new FullscreenFX_DoubleVision;
	} else if (type == "multiplayer") {
		fx = new FullscreenFX_Multiplayer;
	} else if (type == "influencevision") {
		fx = new FullscreenFX_InfluenceVision;
	} else if (type == "bloom") {
		fx = new FullscreenFX_Bloom;
	}
	// only the fixed names are ever passed
	assert(fx);
	if (!fx) {
		return;
	}
	// Initialize runs before the name and the manager are set, so an effect's Initialize must not
	// use either of them.
	fx->Initialize();
	fx->name = name;
	fx->manager = this;
	fx->fader.SetFadeTime(fadeTime);
	fxList.Append(fx);
}

// Returns the first effect of that name, or null when there is none.
FullscreenFX *FullscreenFXManager::FindFX(const kaStr &name) {
	for (int i = 0; i < fxList.Num(); i++) {
		if (fxList[i]->name == name) {
			return fxList[i];
		}
	}
	return nullptr;
}

// Draws in whatever colour was set last, so callers set the colour first when it matters.
void FullscreenFXManager::DrawFullScreen(float s1, float t1, float s2, float t2, const kaMaterial *material) {
	renderSystem->DrawStretchPic(0.0f, 0.0f, SCREEN_W, SCREEN_H, s1, t1, s2, t2, material);
}

void FullscreenFXManager::CaptureCurrentRender() {
	renderSystem->CaptureRenderToImage("_currentRender");
}

// Fades an effect by covering it with the frame captured before it: an alpha of 0.25 puts that
// frame back at 0.75. At full alpha nothing needs to be covered.
void FullscreenFXManager::Blendback(float alpha) {
	if (alpha >= 1.0f) {
		return;
	}
	renderSystem->SetColor4(1.0f, 1.0f, 1.0f, 1.0f - alpha);
	DrawShifted(shiftScale, blendBackMaterial);
}

void FullscreenFXManager::Process(const renderView_s *view) {
	if (g_lowresFullscreenFX.GetBool()) {
		// The cropped frame fills its whole captured image, so texture coordinates need no
		// scaling.
		shiftScale.Set(1.0f, 1.0f);
		highQualityMode = false;
		renderSystem->CropRenderSize(ACCUM_SIZE, ACCUM_SIZE, true, false);
	} else {
		highQualityMode = true;
		int w = 0, h = 0;
		renderSystem->GetGLSettings(w, h);
		shiftScale.Set(PowerOfTwoShare(w), PowerOfTwoShare(h));
	}
	if (gameRenderWorld) {
		gameRenderWorld->RenderScene(view);
	}
	const int test = g_testFullscreenFX.GetInteger();
	for (int i = 0; i < fxList.Num(); i++) {
		FullscreenFX *fx = fxList[i];
		// Active must stay first in this test. It also sets the flag that restarts an
		// accumulation, and a test value placed before it would skip that call.
		const bool triggered = fx->Active() || test == -2 || test == i;
		// The fader is stepped even for effects that are not triggered, since that is what carries
		// out their fade-out.
		if (!fx->fader.SetTriggerState(triggered, Now())) {
			continue;
		}
		// The capture is taken anew for each visible effect, so an effect builds on the ones
		// before it. It must precede AccumPass, which draws over the frame, and it is also what
		// Blendback puts back.
		CaptureCurrentRender();
		if (fx->HasAccum()) {
			if (highQualityMode) {
				// At full resolution the accumulation needs its own crop; in the low-resolution
				// mode the view is already cropped to that size.
				renderSystem->CropRenderSize(ACCUM_SIZE, ACCUM_SIZE, true, false);
				fx->AccumPass(view);
				renderSystem->UnCrop();
			} else {
				fx->AccumPass(view);
			}
		}
		fx->HighQuality();
		Blendback(fx->fader.GetAlpha());
	}
	if (!highQualityMode) {
		// The small frame has to be captured before the crop ends; it is then stretched over the
		// full screen. White at full alpha is set again because the effects and Blendback leave
		// other colours behind.
		CaptureCurrentRender();
		renderSystem->UnCrop();
		renderSystem->SetColor4(1.0f, 1.0f, 1.0f, 1.0f);
		DrawFullScreen(0.0f, 1.0f, 1.0f, 0.0f, blendBackMaterial);
	}
}

void FullscreenFXManager::Save(kaSaveGame *savefile) const {
	savefile->WriteBool(highQualityMode);
	savefile->WriteVec2(shiftScale);
	// No count or names are written, so a save can only be read back by a manager whose effects
	// were created in the same order.
	for (int i = 0; i < fxList.Num(); i++) {
		fxList[i]->Save(savefile);
	}
}

// Initialize must have built the list already, as this only fills existing effects. The mode and
// the scale are set again by the next Process.
void FullscreenFXManager::Restore(kaRestoreGame *savefile) {
	savefile->ReadBool(highQualityMode);
	savefile->ReadVec2(shiftScale);
	for (int i = 0; i < fxList.Num(); i++) {
		fxList[i]->Restore(savefile);
	}
}
