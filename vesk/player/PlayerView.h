// The player's screen effects: the kick that damage gives the view, and the
// colour fades and flashes drawn over the whole screen after the view.
#pragma once

#include "kalib/math/Angles.h"
#include "kalib/math/Vector.h"

class kaDict;
class kaPlayer;
class kaRestoreGame;
class kaSaveGame;
class kaUserInterface;
struct renderView_s;

class kaPlayerView {
public:
	kaPlayerView();
	void SetPlayerEntity(kaPlayer *p) { player = p; }
	void ClearEffects();

	// The view kick of a hit from the direction in the player's own frame,
	// by the "kick_" keys of the damage definition.
	void DamageImpulse(const kaVec3 &localKickDir, const kaDict &damageDef);
	// The kick the camera adds to the view angles now.
	kaAngles AngleOffset() const;

	// The screen blends to the colour over the time (ms); a flash starts at
	// the colour and clears over the time.
	void Fade(const kaVec4 &color, int time);
	void Flash(const kaVec4 &color, int time);
	// Advances the fade and draws its colour over the whole screen.
	void ScreenFade();

	// The 3D view, then over it the HUD (unless the player spectates, looks
	// in third person or the view effects are skipped); nothing without a
	// view.
	void SingleView(kaUserInterface *hud, const renderView_s *view);
	// The single view of the frame (the game hands the view of the frame,
	// placed between the tics), then the screen's fade.
	void RenderPlayerView(kaUserInterface *hud, const renderView_s *view);

	// The kick and the fade; the player is the owner's own.
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	int kickEndTime;
	kaAngles kickAngles;
	kaVec4 fadeColor;
	kaVec4 fadeToColor;
	kaVec4 fadeFromColor;
	float fadeRate;
	int fadeEndTime;

private:
	kaPlayer *player;
};
