// The player's screen effects: the kick that damage gives the view, and the
// colour fades and flashes drawn over the whole screen after the view.
#pragma once

#include "framework/services/RenderWorld.h"
#include "kalib/math/Angles.h"
#include "kalib/math/Matrix.h"
#include "kalib/math/Vector.h"

class FullscreenFXManager;
class kaDict;
class kaMaterial;
class kaPlayer;
class kaPlayerView;
class kaRestoreGame;
class kaSaveGame;
class kaUserInterface;

// Owns a view's full-screen effects. A copy of a view (a snapshot of its
// state) gets effects of its own, fresh and tied to no view.
class FullscreenFXOwner {
public:
	explicit FullscreenFXOwner(kaPlayerView *view);
	FullscreenFXOwner(const FullscreenFXOwner &);
	FullscreenFXOwner &operator=(const FullscreenFXOwner &) { return *this; }
	~FullscreenFXOwner();
	FullscreenFXManager *operator->() const { return manager; }
	FullscreenFXManager *get() const { return manager; }

private:
	FullscreenFXManager *manager;
};

// A splash of damage drawn over the view, on the 640 x 480 screen, fading out
// from fadeStartTime to endTime.
struct DamageBlob_t {
	const kaMaterial *material;
	float x, y, width, height;
	float s1, t1, s2, t2;
	int endTime;
	int fadeStartTime;
	float drift;  // added to y every drawn frame
};

class kaPlayerView {
public:
	static constexpr int MAX_SCREEN_BLOBS = 8;

	kaPlayerView();
	void SetPlayerEntity(kaPlayer *p) { player = p; }
	void ClearEffects();

	// A hit from the direction in the player's own frame: the double vision,
	// the view kick and the blob its damage definition asks for ("dv_",
	// "kick_", "blob_" keys); a burst within 150 ms counts once.
	void DamageImpulse(const kaVec3 &localKickDir, const kaDict &damageDef);
	// The weapon's recoil kicks the view unless a kick is still running.
	void WeaponFireFeedback(const kaDict *weaponDef);
	// The blob to reuse: the one that ends first.
	DamageBlob_t *GetScreenBlob();
	// The kick the camera adds to the view angles now.
	kaAngles AngleOffset() const;
	// This tic's random shake, as strong as the sound world's shakes are at
	// the player's eye; the view turns by it as drawn.
	void CalculateShake();
	kaMat3 ShakeAxis() const { return shakeAngles.ToMat3(); }

	// The screen blends to the colour over the time (ms); a flash starts at
	// the colour and clears over the time.
	void Fade(const kaVec4 &color, int time);
	void Flash(const kaVec4 &color, int time);
	// Advances the fade and draws its colour over the whole screen.
	void ScreenFade();

	// The 3D view, then over it the HUD and the overlays (unless the player
	// spectates, looks in third person or the view effects are skipped) and
	// the test post-process material; nothing without a view.
	void SingleView(kaUserInterface *hud, const renderView_s *renderView);
	// The single view of the frame (the game hands the view of the frame,
	// placed between the tics), then the screen's fade and a client's
	// lagometer.
	void RenderPlayerView(kaUserInterface *hud, const renderView_s *renderView);

	// The lens warp over the view (the grabber's pull); there is one warp,
	// its id is 1.
	int AddWarp(const kaVec3 &worldOrigin, float centerX, float centerY, float initialRadius, float durationMs);
	void FreeWarp(int id);

	// The blobs, the kick, the overlays' materials and the fade.
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	DamageBlob_t screenBlobs[MAX_SCREEN_BLOBS];
	int doubleVisionEndTime;  // time group 1
	int kickEndTime;
	kaAngles kickAngles;
	float lastImpulseTime;  // seconds of time group 0
	kaVec4 fadeColor;
	kaVec4 fadeToColor;
	kaVec4 fadeFromColor;
	float fadeRate;
	int fadeEndTime;
	kaAngles shakeAngles;
	FullscreenFXOwner fxManager;  // the full-screen effects
	bool qrvVision = false;  // the player stands in an energy beam

	// The overlays' materials, found once. The berserk, infrared and blood
	// spray looks are kept in the save image but drawn by no effect; the
	// lagometer's may be missing.
	const kaMaterial *doubleVisionMaterial;
	const kaMaterial *tunnelMaterial;
	const kaMaterial *armorMaterial;
	const kaMaterial *berserkMaterial;
	const kaMaterial *irGogglesMaterial;
	const kaMaterial *bloodSprayMaterial;
	const kaMaterial *qrvMaterial;
	const kaMaterial *lagometerMaterial;
	renderView_s view;  // carried in the save image

private:
	// The game's sound is heard from the view, in the location the HUD
	// names.
	void PlaceListener(const kaUserInterface *hud, const renderView_s &at) const;
	void DrawScreenBlobs();
	// Over the HUD: the armour's pulse after a hit, the tunnel of low health
	// and the QRV vision.
	void DrawOverlays() const;
	// The client's prediction graph in the bottom-left corner.
	void DrawLagometer() const;

	kaPlayer *player;
};
