// kaGameBustOutWindow: a brick-breaking game inside a GUI. A paddle follows
// the mouse cursor, balls bounce off the walls, the paddle and a wall of
// bricks built from small level images (9 x 12 pixels, one brick per pixel
// whose alpha is not 0; the alpha chooses a powerup), and falling powerups
// widen the paddle or split the ball. The GUI drives the game through five
// window booleans and shows the named events and state keys it sends. One
// fixed step of game time passes per drawn frame.
#pragma once

#include "kalib/Str.h"
#include "kalib/containers/List.h"
#include "kalib/math/Vector.h"
#include "ui/Window.h"

class kaGameBustOutWindow;

// Anything the game draws: the paddle, a brick, a ball, a falling powerup.
class BOEntity {
public:
	explicit BOEntity(kaGameBustOutWindow *game);
	virtual ~BOEntity() {}
	BOEntity(const BOEntity &) = delete;
	BOEntity &operator=(const BOEntity &) = delete;

	virtual void WriteToSaveGame(kaFile *f);
	virtual void ReadFromSaveGame(kaFile *f);
	virtual void Update(float timeslice, int guiTime);
	virtual void Draw(kaDeviceContext *dc);

	void SetMaterial(const char *name);
	void SetSize(float w, float h) {
		width = w;
		height = h;
	}
	void SetColor(float r, float g, float b, float a) { color.Set(r, g, b, a); }
	void SetVisible(bool v) { visible = v; }

	bool visible;
	kaStr materialName;
	const kaMaterial *material;
	float width, height;
	kaVec4 color;
	kaVec2 position;
	kaVec2 velocity;
	int powerupKind;
	bool expired;
	bool fading;
	kaGameBustOutWindow *window;
};

enum { POWERUP_NONE = 0, POWERUP_BIGPADDLE, POWERUP_MULTIBALL };
// Which edge checkCollision found.
enum { COLLIDE_NONE = 0, COLLIDE_DOWN, COLLIDE_UP, COLLIDE_LEFT_RIGHT };

// The collision rectangle of a brick or of the paddle; it shows through an
// entity of the window that it does not own.
class BOBrick {
public:
	BOBrick();
	BOBrick(BOEntity *ent, float x, float y, float width, float height);
	virtual ~BOBrick() {}
	BOBrick(const BOBrick &) = delete;
	BOBrick &operator=(const BOBrick &) = delete;

	virtual void WriteToSaveGame(kaFile *f);
	// False when the record names no entity of the window.
	virtual bool ReadFromSaveGame(kaFile *f, kaGameBustOutWindow *game);

	void SetColor(const kaVec4 &c) { entity->color = c; }
	// Which edge a ball centred at pos and moving by vel touches, if any.
	int checkCollision(const kaVec2 &pos, const kaVec2 &vel) const;

	float x, y, width, height;
	int powerupKind;
	bool broken;
	BOEntity *entity;
};

class kaGameBustOutWindow : public kaWindow {
public:
	static constexpr int BOARD_ROWS = 12;
	static constexpr int BOARD_COLUMNS = 9;
	static constexpr int LEVEL_IMAGE_BYTES = BOARD_ROWS * BOARD_COLUMNS * 4;
	// "numLevels" beyond this is refused: each level is a file to read.
	static constexpr int MAX_LEVELS = 256;

	kaGameBustOutWindow(kaDeviceContext *dc, kaUserInterfaceLocal *gui);
	explicit kaGameBustOutWindow(kaUserInterfaceLocal *gui);
	~kaGameBustOutWindow() override;

	kaWinVar *GetWinVarByName(const char *name, bool winLookup = false, drawWin_t **owner = nullptr) override;
	const char *HandleEvent(const sysEvent_t *event, bool *updateVisuals) override;
	void PostParse() override { kaWindow::PostParse(); }
	void Draw(int time, float x, float y) override;
	void WriteToSaveGame(kaFile *f) override;
	void ReadFromSaveGame(kaFile *f) override;
	bool ParseInternalVar(const char *name, kaParser *src) override;

	kaList<BOEntity *> boardEntities;
	kaWinBool gamerunning;
	kaWinBool onFire;
	kaWinBool onContinue;
	kaWinBool onNewGame;
	kaWinBool onNewLevel;

	float frameStep;
	bool gameLost;
	int numLevels;
	unsigned char *levelImages;
	bool levelsLoaded;
	int bricksLeft;
	int currentLevel;
	bool scoreChanged;
	int playerScore;
	int nextBallScore;
	int bigPaddleUntil;
	float paddleShift;
	float currentBallSpeed;
	int ballsRemaining;
	int liveBalls;
	bool ceilingBoostDone;
	kaList<BOEntity *> ballList;
	kaList<BOEntity *> powerupList;
	BOBrick *paddle;
	kaList<BOBrick *> brickRows[BOARD_ROWS];

private:
	void CommonInit();
	void ResetGameState();
	void ClearBoard();
	void ClearBalls();
	void ClearPowerups();
	void LoadBoardFiles();
	void SetCurrentBoard();
	BOEntity *CreateNewBall();
	BOEntity *CreatePowerup(BOBrick *brick);
	void UpdateGame();
	void UpdatePaddle();
	void UpdateBall();
	void UpdatePowerups();
	void UpdateScore();
	void CreatePaddle();
	// Deletes the paddle, every entity and every brick and empties the lists.
	void DestroyAll();
	bool ReadEntityIndexes(kaFile *f, kaList<BOEntity *> &list);

public:
	// While a save record is read: the entity at that index for one of the
	// lists, the paddle or a brick; null when it is out of range, already
	// taken by another or about to be swept.
	BOEntity *ClaimEntity(int index);

private:
	void PlaySound(const char *name, int channel);

	int levelBlocks;  // level images the buffer holds
	kaList<bool> claimed;  // the entities given a part, while a record is read
};
