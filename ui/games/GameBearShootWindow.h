// kaGameBearShootWindow: a small artillery game inside a GUI. A turret at the
// bottom left fires a bear in a ballistic arc, pulled down by gravity and
// pushed by a changing wind, at a helicopter carrying a goal. Every fifth hit
// raises the level (the helicopter patrols up and down, faster each level)
// and adds time; the game ends when the time runs out. The GUI sets the
// turret through two console variables and drives the game through four
// window booleans; the game answers with named events and state keys. One
// fixed step of game time passes per drawn frame.
#pragma once

#include "kalib/Str.h"
#include "kalib/containers/List.h"
#include "kalib/math/Vector.h"
#include "ui/Window.h"

class kaGameBearShootWindow;

// A material drawn as a rotated, coloured rectangle that moves, turns and fades.
class BSEntity {
public:
	explicit BSEntity(kaGameBearShootWindow *game);
	virtual ~BSEntity() {}
	BSEntity(const BSEntity &) = delete;
	BSEntity &operator=(const BSEntity &) = delete;

	virtual void WriteToSaveGame(kaFile *f);
	virtual void ReadFromSaveGame(kaFile *f);
	virtual void Update(float timeslice);
	virtual void Draw(kaDeviceContext *dc);

	void SetMaterial(const char *name);
	void SetSize(float w, float h) {
		width = w;
		height = h;
	}
	void SetVisible(bool v) { visible = v; }

	const kaMaterial *material;
	kaStr materialName;
	float width, height;
	bool visible;
	kaVec4 color;
	kaVec2 position;
	float rotation;
	float rotationSpeed;
	kaVec2 velocity;
	bool fadeIn;
	bool fadeOut;
	kaGameBearShootWindow *window;
};

class kaGameBearShootWindow : public kaWindow {
public:
	kaGameBearShootWindow(kaDeviceContext *dc, kaUserInterfaceLocal *gui);
	explicit kaGameBearShootWindow(kaUserInterfaceLocal *gui);
	~kaGameBearShootWindow() override;

	kaWinVar *GetWinVarByName(const char *name, bool winLookup = false, drawWin_t **owner = nullptr) override;
	const char *HandleEvent(const sysEvent_t *event, bool *updateVisuals) override {
		return kaWindow::HandleEvent(event, updateVisuals);
	}
	void PostParse() override { kaWindow::PostParse(); }
	void Draw(int time, float x, float y) override;
	void WriteToSaveGame(kaFile *f) override;
	void ReadFromSaveGame(kaFile *f) override;
	bool ParseInternalVar(const char *name, kaParser *src) override;

	kaWinBool gamerunning;
	kaWinBool onFire;
	kaWinBool onContinue;
	kaWinBool onNewGame;

	float timeSlice;
	float timeRemaining;
	bool gameOver;
	int currentLevel;
	int goalsHit;
	bool updateScore;
	bool bearHitTarget;
	float bearScale;
	bool bearIsShrinking;
	int bearShrinkStartTime;
	float turretAngle;
	float turretForce;
	float windForce;
	int windUpdateTime;

	kaList<BSEntity *> entities;
	BSEntity *turret;
	BSEntity *bear;
	BSEntity *helicopter;
	BSEntity *goal;
	BSEntity *wind;
	BSEntity *gunBlast;

	static kaCVar bearTurretAngle;
	static kaCVar bearTurretForce;

private:
	void CommonInit();
	void ResetGameState();
	void UpdateGame();
	void UpdateButtons();
	void UpdateBear();
	void UpdateHelicopter();
	void UpdateScore();
	BSEntity *NewEntity(const char *material, float x, float y, float w, float h);
	void DeleteEntities();
	void PlaySound(const char *name, int channel);
	int Now() const;
};
