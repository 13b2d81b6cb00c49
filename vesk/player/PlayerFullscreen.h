// The full-screen effects laid over the player's 3D view: the emberfall and
// multiplayer powerup looks (an accumulating feedback image), the breathing
// lens warp, the envirosuit visor, the damage double vision, the influence
// overlay and the zoom bloom. Each is a set of screen quads or triangles on
// the 640 x 480 virtual screen with materials that read the captured images
// "_currentRender", "_accum" and "_scratch"; each fades in and out, the frame
// captured before it drawing back over it with the inverse of its fade.
#pragma once

#include "kalib/Str.h"
#include "kalib/containers/List.h"
#include "kalib/math/Vector.h"

class kaMaterial;
class kaPlayerView;
class kaRestoreGame;
class kaSaveGame;
class FullscreenFXManager;
struct renderView_s;

// An effect's fade: off, fading in, on, fading out; a fade that began runs
// to its end whatever the trigger does meanwhile.
class FxFader {
public:
	enum { FX_STATE_OFF = 0, FX_STATE_RAMPUP = 1, FX_STATE_RAMPDOWN = 2, FX_STATE_ON = 3 };

	virtual ~FxFader() = default;
	// Advances the fade at now; true when the effect shows (alpha above 0).
	bool SetTriggerState(bool active, int now);
	virtual void Save(kaSaveGame *savefile) const;
	virtual void Restore(kaRestoreGame *savefile);

	float GetAlpha() const { return alpha; }
	int GetState() const { return state; }
	void SetFadeTime(int t) { fadeTime = t; }

private:
	int endTime = 0;
	int state = FX_STATE_OFF;
	float alpha = 0.0f;
	int fadeTime = 1000;
};

class FullscreenFX {
public:
	virtual ~FullscreenFX() = default;
	virtual void Initialize() = 0;
	virtual bool Active() = 0;
	virtual void HighQuality() = 0;
	virtual void LowQuality() {}
	virtual void AccumPass(const renderView_s *) {}
	virtual bool HasAccum() { return false; }
	virtual void Save(kaSaveGame *savefile) const { fader.Save(savefile); }
	virtual void Restore(kaRestoreGame *savefile) { fader.Restore(savefile); }

	kaStr name;
	FxFader fader;
	FullscreenFXManager *manager = nullptr;
};

// The five materials of a look that accumulates over the frames: the
// accumulation's start and its capture step, the accumulation drawn, and the
// current render's capture and drawing.
struct FxAccumLook {
	const kaMaterial *acInit = nullptr;
	const kaMaterial *acCapture = nullptr;
	const kaMaterial *acDraw = nullptr;
	const kaMaterial *crCapture = nullptr;
	const kaMaterial *crDraw = nullptr;

	// dir names the folder of the five materials, with its slash.
	void Load(const char *dir);
	// Starts the accumulation afresh when clear is set (and clears it), else
	// adds the frame to it; captures the result.
	void Accumulate(bool &clear, const kaVec2 &shift) const;
	void Draw(const kaVec2 &shift) const;
};

class FullscreenFX_Emberfall : public FullscreenFX {
public:
	void Initialize() override;
	bool Active() override;
	void HighQuality() override;
	void AccumPass(const renderView_s *view) override;
	bool HasAccum() override { return true; }
	void Restore(kaRestoreGame *savefile) override;
	// 0 to 2 by the power that shows, -1 none.
	int DetermineLevel();

private:
	FxAccumLook looks[3];
	bool clearAccumBuffer = true;
};

class FullscreenFX_Multiplayer : public FullscreenFX {
public:
	void Initialize() override;
	bool Active() override;
	void HighQuality() override;
	void AccumPass(const renderView_s *view) override;
	bool HasAccum() override { return true; }
	void Restore(kaRestoreGame *savefile) override;
	int DetermineLevel();

private:
	FxAccumLook look;
	bool clearAccumBuffer = true;
};

// Three points of a warp wedge: x, y on the virtual screen, z, w the
// texture coordinates.
struct WarpPolygon_t {
	kaVec4 outer1;
	kaVec4 outer2;
	kaVec4 center;
};

class FullscreenFX_Warp : public FullscreenFX {
public:
	void Initialize() override;
	bool Active() override { return enabled; }
	void HighQuality() override;
	void Save(kaSaveGame *savefile) const override;
	void Restore(kaRestoreGame *savefile) override;
	void EnableWarp(bool on, int now) {
		enabled = on;
		startTime = now;
	}
	// The share of the radius the inner image is drawn at, 0.3 to 0.7.
	static float Interp(int elapsedMs);

private:
	void DrawWarp(WarpPolygon_t polygon, float interp);

	const kaMaterial *material = nullptr;
	bool enabled = false;
	int startTime = 0;
};

class FullscreenFX_EnviroSuit : public FullscreenFX {
public:
	void Initialize() override;
	bool Active() override;
	void HighQuality() override;

private:
	const kaMaterial *material = nullptr;
};

class FullscreenFX_DoubleVision : public FullscreenFX {
public:
	void Initialize() override;
	bool Active() override;
	void HighQuality() override;

private:
	const kaMaterial *material = nullptr;
	int testCounter = 0;  // the time left while only the test switch shows it
};

class FullscreenFX_InfluenceVision : public FullscreenFX {
public:
	void Initialize() override {}
	bool Active() override;
	void HighQuality() override;
};

class FullscreenFX_Bloom : public FullscreenFX {
public:
	void Initialize() override;
	bool Active() override;
	void HighQuality() override;
	void Save(kaSaveGame *savefile) const override;
	void Restore(kaRestoreGame *savefile) override;
	float CurrentIntensity() const { return currentIntensity; }

private:
	const kaMaterial *drawMaterial = nullptr;
	const kaMaterial *initMaterial = nullptr;
	const kaMaterial *currentMaterial = nullptr;
	float currentIntensity = 0.0f;
	float targetIntensity = 0.0f;
};

class FullscreenFXManager {
public:
	virtual ~FullscreenFXManager();

	void Initialize(kaPlayerView *view);
	// Renders the view's scene and lays the active effects over it.
	void Process(const renderView_s *view);
	FullscreenFX *FindFX(const kaStr &name);
	void CreateFX(const kaStr &name, const kaStr &type, int fadeTime);
	void Blendback(float alpha);
	void CaptureCurrentRender();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	const kaVec2 &GetShiftScale() const { return shiftScale; }
	bool HighQualityMode() const { return highQualityMode; }
	kaPlayerView *GetPlayerView() const { return playerView; }
	int Count() const { return fxList.Num(); }
	FullscreenFX *FX(int index) const { return fxList[index]; }

	// The effects' quads: the whole virtual screen with the texture's corners.
	static void DrawFullScreen(float s1, float t1, float s2, float t2, const kaMaterial *material);

private:
	// The captured images come into being with the view's effects.
	void PrimeImages();

	kaList<FullscreenFX *> fxList;
	bool highQualityMode = false;
	kaVec2 shiftScale = kaVec2(0.0f, 0.0f);
	kaPlayerView *playerView = nullptr;
	const kaMaterial *blendBackMaterial = nullptr;
};
