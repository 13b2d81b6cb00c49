// The brick-breaking game: level images into boards, the fixed-step update
// (paddle, balls against walls, paddle and bricks, powerups, score), the
// mouse button that launches a ball, drawing and the save record.
#include "ui/games/GameBustOutWindow.h"

#include <algorithm>
#include <cstring>

#include "framework/KeyInput.h"
#include "framework/decl/DeclManager.h"
#include "framework/services/sound.h"
#include "framework/session/Session.h"
#include "kalib/Heap.h"
#include "kalib/Parser.h"
#include "kalib/math/Math.h"
#include "kalib/services/Common.h"
#include "kalib/services/File.h"
#include "kalib/services/Sys.h"
#include "renderer/StaticAlloc.h"
#include "renderer/material/ImageFiles.h"
#include "ui/DeviceContext.h"
#include "ui/UserInterfaceLocal.h"

static const float BALL_RADIUS = 12.0f;
// In units per second: at the 0.016 step a ball covers 250 * 0.016 = 4 units a frame, less than
// its radius of 12, so it enters the contact band around a brick before it can cross the edge.
static const float BALL_SPEED = 250.0f;
static const float BALL_MAXSPEED = 450.0f;
static const float BRICK_WIDTH = 68.77778f;
static const float BRICK_HEIGHT = 21.333334f;
static const int BIGPADDLE_TIME = 15000;
// Kept apart from channels 1 to 3, which UpdateBall cycles through for bounces and brick hits.
static const int S_UNIQUE_CHANNEL = 6;

// The game's lengths and normalisations use the fast reciprocal square root.
static float FastLength(const kaVec2 &v) {
	// s / sqrt(s) is sqrt(s): for (3, 4) that is 25 * 0.2 = 5, within the error of the fast root.
	const float s = v.LengthSqr();
	return s * kaMath::InvSqrtFast(s);
}

// The result is close to unit length; callers multiply it by currentBallSpeed to turn a direction
// into a velocity.
static kaVec2 FastNormalized(const kaVec2 &v) {
	return v * kaMath::InvSqrtFast(v.LengthSqr());
}

// ------------------------------------------------------------ entity

BOEntity::BOEntity(kaGameBustOutWindow *game)
	: visible(true),
	  material(nullptr),
	  width(8.0f),
	  height(8.0f),
	  color(1.0f, 1.0f, 1.0f, 1.0f),
	  position(0.0f, 0.0f),
	  velocity(0.0f, 0.0f),
	  powerupKind(POWERUP_NONE),
	  expired(false),
	  fading(false),
	  window(game) {}

// The name is kept beside the pointer because the save record stores the name, and loading looks
// the material up again from it.
void BOEntity::SetMaterial(const char *name) {
	materialName = name;
	material = GuiFindMaterial(name);
}

// The field order is the record format and must match ReadFromSaveGame. The window pointer is not
// stored; the loader passes it to the constructor.
void BOEntity::WriteToSaveGame(kaFile *f) {
	f->WriteBool(visible);
	WinVar_WriteString(f, materialName);
	f->WriteFloat(width);
	f->WriteFloat(height);
	f->WriteVec4(color);
	f->WriteVec2(position);
	f->WriteVec2(velocity);
	f->WriteInt(powerupKind);
	f->WriteBool(expired);
	f->WriteBool(fading);
}

void BOEntity::ReadFromSaveGame(kaFile *f) {
	f->ReadBool(visible);
	kaStr name;
	WinVar_ReadString(f, name);
	SetMaterial(name);
	f->ReadFloat(width);
	f->ReadFloat(height);
	f->ReadVec4(color);
	f->ReadVec2(position);
	f->ReadVec2(velocity);
	f->ReadInt(powerupKind);
	f->ReadBool(expired);
	f->ReadBool(fading);
}

// Advances one step. A hidden entity neither moves nor fades, so it cannot expire here.
void BOEntity::Update(float timeslice, int) {
	if (!visible) {
		return;
	}
	position += velocity * timeslice;
	if (fading) {
		// Alpha drops by 2.5 * 0.016 = 0.04 a step, so a broken brick takes about 25 frames to
		// vanish. Setting expired hands it to the sweep in UpdateGame, which deletes it.
		color.w = float(double(color.w) - 2.5 * double(timeslice));
		if (color.w <= 0.0f) {
			color.w = 0.0f;
			expired = true;
		}
	}
}

void BOEntity::Draw(kaDeviceContext *dc) {
	if (visible) {
		dc->DrawMaterialRotated(position.x, position.y, width, height, material, color, 1.0f, 1.0f, 0.0f);
	}
}

// ------------------------------------------------------------ brick

BOBrick::BOBrick()
	: x(0.0f), y(0.0f), width(0.0f), height(0.0f), powerupKind(POWERUP_NONE), broken(false), entity(nullptr) {}

// The entity joins boardEntities, which owns it; the brick just points at it. That lets the entity
// outlive its brick and fade out after the brick is deleted. The paddle is built through here too,
// so its entity is in the list as well.
BOBrick::BOBrick(BOEntity *ent, float bx, float by, float bw, float bh)
	: x(bx), y(by), width(bw), height(bh), powerupKind(POWERUP_NONE), broken(false), entity(ent) {
	entity->position.Set(x, y);
	entity->SetSize(width, height);
	entity->SetMaterial("game/bustout/brick");
	entity->window->boardEntities.Append(entity);
}

void BOBrick::WriteToSaveGame(kaFile *f) {
	f->WriteFloat(x);
	f->WriteFloat(y);
	f->WriteFloat(width);
	f->WriteFloat(height);
	f->WriteInt(powerupKind);
	f->WriteBool(broken);
	// The pointer is saved as a position in boardEntities, so the entities have to be written
	// first and in list order.
	f->WriteInt(entity->window->boardEntities.FindIndex(entity));
}

// Returns false when the stored index is out of range, already taken, or names an entity that is
// expired or fading. The entity pointer is then null and the caller must discard the brick.
bool BOBrick::ReadFromSaveGame(kaFile *f, kaGameBustOutWindow *game) {
	f->ReadFloat(x);
	f->ReadFloat(y);
	f->ReadFloat(width);
	f->ReadFloat(height);
	f->ReadInt(powerupKind);
	f->ReadBool(broken);
	int index = -1;
	f->ReadInt(index);
	entity = game->ClaimEntity(index);
	return entity != nullptr;
}

// A side of the rectangle is touched when the point is within the ball's
// radius of it, inside its span, or of its nearer corner from that side.
int BOBrick::checkCollision(const kaVec2 &pos, const kaVec2 &vel) const {
	if (broken) {
		return COLLIDE_NONE;
	}
	const float left = x, top = y, right = x + width, bottom = y + height;
	// the bottom and top edges win where the distance is more vertical
	auto nearCorner = [&](float cx, float cy, bool vertical) {
		// The axis with the larger distance decides which side owns a corner hit, and an exact
		// diagonal goes to the left and right sides. For d = (5, 8) the vertical test wins, and
		// the length of about 9.4 is below 12, so it is a hit.
		const kaVec2 d = pos - kaVec2(cx, cy);
		const bool side = vertical ? kaMath::Fabs(d.y) > kaMath::Fabs(d.x) : kaMath::Fabs(d.x) >= kaMath::Fabs(d.y);
		return side && FastLength(d) < BALL_RADIUS;
	};
	// Each of the four tests asks that the ball moves towards the side and that its centre is
	// still outside it. A ball that has just bounced is moving away, so it is not reflected again
	// on the next frame. Example: a brick with its bottom at 45.3 and a rising ball centred at 55
	// leave a gap of 9.7, which gives COLLIDE_DOWN.
	if (vel.y < 0.0f && pos.y > bottom) {
		if (pos.x > left && pos.x < right) {
			if (pos.y - bottom < BALL_RADIUS) return COLLIDE_DOWN;
		} else if (nearCorner(pos.x <= left ? left : right, bottom, true)) {
			return COLLIDE_DOWN;
		}
	}
	if (vel.y > 0.0f && pos.y < top) {
		if (pos.x > left && pos.x < right) {
			if (top - pos.y < BALL_RADIUS) return COLLIDE_UP;
		} else if (nearCorner(pos.x <= left ? left : right, top, true)) {
			return COLLIDE_UP;
		}
	}
	if (vel.x > 0.0f && pos.x < left) {
		if (pos.y > top && pos.y < bottom) {
			if (left - pos.x < BALL_RADIUS) return COLLIDE_LEFT_RIGHT;
		} else if (nearCorner(left, pos.y <= top ? top : bottom, false)) {
			return COLLIDE_LEFT_RIGHT;
		}
	}
	if (vel.x < 0.0f && pos.x > right) {
		if (pos.y > top && pos.y < bottom) {
			if (pos.x - right < BALL_RADIUS) return COLLIDE_LEFT_RIGHT;
		} else if (nearCorner(right, pos.y <= top ? top : bottom, false)) {
			return COLLIDE_LEFT_RIGHT;
		}
	}
	return COLLIDE_NONE;
}

// ------------------------------------------------------------ window

kaGameBustOutWindow::kaGameBustOutWindow(kaDeviceContext *d, kaUserInterfaceLocal *g) : kaWindow(d, g) {
	CommonInit();
}

kaGameBustOutWindow::kaGameBustOutWindow(kaUserInterfaceLocal *g) : kaWindow(g) {
	CommonInit();
}

kaGameBustOutWindow::~kaGameBustOutWindow() {
	DestroyAll();
	Mem_Free(levelImages);
}

// Frees the paddle, the entities and the bricks, and leaves the counters alone; a caller that goes
// on using the window must set liveBalls and bricksLeft itself. The bricks go after the entities
// they point at, so a brick destructor must not touch its entity.
void kaGameBustOutWindow::DestroyAll() {
	delete paddle;
	paddle = nullptr;
	boardEntities.DeleteContents(true);
	ballList.Clear();
	powerupList.Clear();
	for (kaList<BOBrick *> &row : brickRows) {
		row.DeleteContents(true);
	}
}

// The paddle is a brick outside brickRows, which gives it the same checkCollision as the bricks.
// The brick constructor sets the brick material, so the paddle's own has to be set afterwards.
void kaGameBustOutWindow::CreatePaddle() {
	paddle = new BOBrick(new BOEntity(this), 260.0f, 440.0f, 96.0f, 24.0f);
	paddle->entity->SetMaterial("game/bustout/paddle");
}

void kaGameBustOutWindow::CommonInit() {
	kaDict *state = gui->GetStateDict();
	gamerunning.SetGuiInfo(state, "gamerunning");
	onFire.SetGuiInfo(state, "onFire");
	onContinue.SetGuiInfo(state, "onContinue");
	onNewGame.SetGuiInfo(state, "onNewGame");
	onNewLevel.SetGuiInfo(state, "onNewLevel");

	static const char *const materials[] = {"game/bustout/ball", "game/bustout/doublepaddle",
		"game/bustout/powerup_bigpaddle", "game/bustout/powerup_multiball", "game/bustout/brick"};
	for (const char *m : materials) {
		declManager->FindMaterial(m);
	}
	static const char *const sounds[] = {"arcade_ballbounce", "arcade_brickhit", "arcade_missedball",
		"arcade_sadsound", "arcade_extraball", "arcade_powerup"};
	for (const char *s : sounds) {
		declManager->FindSound(s);
	}

	// Runs from both constructors. The level fields are set here and not in ResetGameState, so
	// loaded level images survive a new game.
	paddle = nullptr;
	paddleShift = 0.0f;
	ResetGameState();
	levelsLoaded = false;
	numLevels = 0;
	levelImages = nullptr;
	levelBlocks = 0;
	CreatePaddle();
}

// Clearing onNewGame here is what keeps UpdateGame from restarting on the next frame. The paddle
// is left as it is, and bricksLeft goes to zero because SetCurrentBoard counts up from it.
void kaGameBustOutWindow::ResetGameState() {
	gamerunning = false;
	onFire = false;
	onContinue = false;
	onNewGame = false;
	onNewLevel = false;
	gameLost = false;
	ballsRemaining = 3;
	frameStep = 0.016f;
	nextBallScore = 10000;
	currentBallSpeed = BALL_SPEED;
	liveBalls = 0;
	scoreChanged = false;
	bricksLeft = 0;
	currentLevel = 1;
	playerScore = 0;
	bigPaddleUntil = 0;
	ClearBoard();
}

// Entities are marked expired before their bricks are deleted, since the brick holds the pointer
// needed to reach them. They stay in boardEntities until the sweep in UpdateGame.
void kaGameBustOutWindow::ClearBoard() {
	ClearPowerups();
	ceilingBoostDone = false;
	for (kaList<BOBrick *> &row : brickRows) {
		for (int j = 0; j < row.Num(); j++) {
			row[j]->entity->expired = true;
		}
		row.DeleteContents(true);
	}
}

// With liveBalls at 0, UpdateBall returns early, so clearing the balls at the end of a level does
// not cost a spare ball.
void kaGameBustOutWindow::ClearBalls() {
	for (int i = 0; i < ballList.Num(); i++) {
		ballList[i]->expired = true;
	}
	ballList.Clear();
	liveBalls = 0;
}

void kaGameBustOutWindow::ClearPowerups() {
	for (int i = 0; i < powerupList.Num(); i++) {
		powerupList[i]->expired = true;
	}
	powerupList.Clear();
}

kaWinVar *kaGameBustOutWindow::GetWinVarByName(const char *varName, bool winLookup, drawWin_t **owner) {
	if (!kaStr::Icmp(varName, "gamerunning")) return &gamerunning;
	if (!kaStr::Icmp(varName, "onFire")) return &onFire;
	if (!kaStr::Icmp(varName, "onContinue")) return &onContinue;
	if (!kaStr::Icmp(varName, "onNewGame")) return &onNewGame;
	if (!kaStr::Icmp(varName, "onNewLevel")) return &onNewLevel;
	return kaWindow::GetWinVarByName(varName, winLookup, owner);
}

bool kaGameBustOutWindow::ParseInternalVar(const char *varName, kaParser *src) {
	// The two arrays are parallel: a name and its variable must stand at the same index.
	kaWinBool *const vars[] = {&gamerunning, &onFire, &onContinue, &onNewGame, &onNewLevel};
	static const char *const names[] = {"gamerunning", "onFire", "onContinue", "onNewGame", "onNewLevel"};
	for (int i = 0; i < 5; i++) {
		if (!kaStr::Icmp(varName, names[i])) {
			*vars[i] = src->ParseBool();
			return true;
		}
	}
	if (!kaStr::Icmp(varName, "numLevels")) {
		const int n = src->ParseInt();
		// The number has already been taken from the source, so the keyword counts as handled even
		// when it is refused. numLevels then keeps its former value and no images are loaded.
		if (n < 1 || n > MAX_LEVELS) {
			src->Warning("numLevels %d: a bust-out game needs 1 to %d levels", n, MAX_LEVELS);
			return true;
		}
		numLevels = n;
		LoadBoardFiles();
		return true;
	}
	return kaWindow::ParseInternalVar(varName, src);
}

void kaGameBustOutWindow::LoadBoardFiles() {
	// The images are loaded once. numLevels may change later, through another keyword or a saved
	// game, while levelBlocks keeps the number of boards really allocated.
	if (levelsLoaded) {
		return;
	}
	// levels whose image does not load stay empty boards
	levelBlocks = numLevels;
	// Cleared memory has alpha 0 throughout, which SetCurrentBoard reads as no brick.
	levelImages = static_cast<unsigned char *>(Mem_ClearedAlloc(levelBlocks * LEVEL_IMAGE_BYTES));
	for (int i = 0; i < levelBlocks; i++) {
		const kaStr name = va("guis/assets/bustout/level%i.tga", i + 1);
		unsigned char *pic = nullptr;
		int w = 0, h = 0;
		R_LoadImage(name, &pic, &w, &h, nullptr, false);
		if (!pic) {
			continue;
		}
		// A wrong size gives a warning and the image is still used. The copy below is capped at
		// one board's bytes, and pixels are taken in sequence, so the rows of a narrower image run
		// on into each other.
		if (w != BOARD_COLUMNS || h != BOARD_ROWS) {
			common->DWarning("Pyre Bust-Out level image not correct dimensions! (%d x %d)", w, h);
		}
		// a smaller image fills as many bricks as it has pixels
		const int bytes = std::min(LEVEL_IMAGE_BYTES, w * h * 4);
		memcpy(levelImages + i * LEVEL_IMAGE_BYTES, pic, size_t(bytes));
		R_StaticFree(pic);
	}
	levelsLoaded = true;
}

// Adds the bricks of the current level to brickRows and bricksLeft. It does not clear the old
// board, so ClearBoard must come first and bricksLeft must be zero.
void kaGameBustOutWindow::SetCurrentBoard() {
	if (numLevels < 1) {
		return;
	}
	// Levels count from 1 and wrap round: with 12 boards, level 13 gives 12 % 12 = 0, the first
	// board again.
	const int board = (currentLevel - 1) % numLevels;
	// A level below 1 gives a negative remainder, and numLevels can exceed the boards allocated;
	// both would index outside levelImages.
	if (board < 0 || board >= levelBlocks) {
		return;
	}
	const unsigned char *pixels = levelImages + board * LEVEL_IMAGE_BYTES;
	float by = 24.0f;
	for (int r = 0; r < BOARD_ROWS; r++) {
		float bx = 11.0f;
		// The x step sits in the loop header so that the continue for an empty pixel still moves
		// on one column.
		for (int c = 0; c < BOARD_COLUMNS; c++, bx += BRICK_WIDTH) {
			const unsigned char *p = pixels + (r * BOARD_COLUMNS + c) * 4;
			if (p[3] == 0) {
				continue;
			}
			BOBrick *brick = new BOBrick(new BOEntity(this), bx, by, BRICK_WIDTH, BRICK_HEIGHT);
			brick->SetColor(kaVec4(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1.0f));
			const float a = p[3] / 255.0f;
			// Alpha picks the powerup: 255 gives none, 128 to 254 multiball and 1 to 127 the big
			// paddle, as 127 / 255 is just under 0.5.
			brick->powerupKind = a >= 1.0f ? POWERUP_NONE : a < 0.5f ? POWERUP_BIGPADDLE : POWERUP_MULTIBALL;
			// Empty columns are not stored, so an index within a row is not a column number.
			brickRows[r].Append(brick);
			bricksLeft++;
		}
		by += BRICK_HEIGHT;
	}
}

// The new ball is hidden and at rest; the caller shows it and gives it a velocity. boardEntities
// owns it, while ballList refers to it and liveBalls follows the length of that list.
BOEntity *kaGameBustOutWindow::CreateNewBall() {
	BOEntity *ball = new BOEntity(this);
	ball->position.Set(300.0f, 416.0f);
	ball->SetMaterial("game/bustout/ball");
	ball->SetSize(BALL_RADIUS * 2.0f, BALL_RADIUS * 2.0f);
	ball->SetVisible(false);
	liveBalls++;
	ballList.Append(ball);
	boardEntities.Append(ball);
	return ball;
}

// Reads the position and kind from the brick, so it must run before the brick is deleted.
BOEntity *kaGameBustOutWindow::CreatePowerup(BOBrick *brick) {
	BOEntity *pu = new BOEntity(this);
	pu->position.Set(brick->x, brick->y);
	pu->velocity.Set(0.0f, 64.0f);
	pu->powerupKind = brick->powerupKind;
	pu->SetMaterial(brick->powerupKind == POWERUP_BIGPADDLE   ? "game/bustout/powerup_bigpaddle"
					: brick->powerupKind == POWERUP_MULTIBALL ? "game/bustout/powerup_multiball"
															  : "textures/common/nodraw");
	pu->SetSize(68.0f, 21.0f);
	pu->SetVisible(true);
	powerupList.Append(pu);
	boardEntities.Append(pu);
	return pu;
}

void kaGameBustOutWindow::PlaySound(const char *name, int channel) {
	if (kaSoundWorld *sw = session->SoundWorld()) {
		sw->PlayShaderDirectly(name, channel);
	}
}

// Centres the paddle under the cursor, by half of 160 or half of 96. It must run before
// UpdateBall, which uses the new position and paddleShift, the movement in this frame and not per
// second.
void kaGameBustOutWindow::UpdatePaddle() {
	const float oldX = paddle->x;
	const float cursorX = gui->CursorX();
	if (gui->GetTime() < bigPaddleUntil) {
		paddle->x = cursorX - 80.0f;
		paddle->width = 160.0f;
		paddle->entity->width = 160.0f;
		paddle->entity->SetMaterial("game/bustout/doublepaddle");
	} else {
		paddle->x = cursorX - 48.0f;
		paddle->width = 96.0f;
		paddle->entity->width = 96.0f;
		paddle->entity->SetMaterial("game/bustout/paddle");
	}
	paddle->entity->position.x = paddle->x;
	paddleShift = paddle->x - oldX;
}

void kaGameBustOutWindow::UpdateBall() {
	// Also keeps the lost-ball branch at the end from running again on each frame while the player
	// has yet to launch.
	if (liveBalls <= 0) {
		return;
	}
	static int bounceChannel = 1;
	bool playSoundBounce = false;
	bool playSoundBrick = false;

	for (int i = 0; i < ballList.Num(); i++) {
		BOEntity *ball = ballList[i];
		if (ball->position.y > 480.0f) {
			ball->expired = true;
			continue;
		}
		kaVec2 &vel = ball->velocity;
		// The direction is tested along with the position, so a ball still beyond the limit after
		// a bounce is not turned back into the wall.
		if (ball->position.y < 20.0f && vel.y < 0.0f) {
			vel.y = -vel.y;
			playSoundBounce = true;
			if (!ceilingBoostDone) {
				ceilingBoostDone = true;
				// Happens once per board, for example 250 to 312.5. A ball in flight keeps its
				// pace until the paddle next sends it up, where currentBallSpeed is applied.
				currentBallSpeed *= 1.25f;
			}
		}
		// Positions are top left corners: 608 plus the ball's 24 is 632, which leaves the same
		// margin of 8 as on the left of a 640 wide area.
		if (ball->position.x > 608.0f && vel.x > 0.0f) {
			vel.x = -vel.x;
			playSoundBounce = true;
		} else if (ball->position.x < 8.0f && vel.x < 0.0f) {
			vel.x = -vel.x;
			playSoundBounce = true;
		}

		const kaVec2 centre = ball->position + kaVec2(BALL_RADIUS, BALL_RADIUS);
		const int paddleHit = paddle->checkCollision(centre, vel);
		if (paddleHit == COLLIDE_LEFT_RIGHT && vel.y > 0.0f) {
			vel.x = -vel.x;
			playSoundBounce = true;
		} else if (paddleHit == COLLIDE_UP && vel.y > 0.0f) {
			// where the ball meets the paddle, and how the paddle moves, steer it
			const float half = gui->GetTime() < bigPaddleUntil ? 80.0f : 48.0f;
			const float offset = ball->position.x - (paddle->x + half);
			const float nx = vel.x + 2.0f * paddleShift + 2.0f * offset;
			// The vector is rescaled so that steering changes the angle and not the pace. With
			// velocity (100, 200), paddleShift 3 and offset 12, nx is 100 + 6 + 24 = 130, and
			// (130, -200) at speed 250 becomes about (136, -210).
			vel = FastNormalized(kaVec2(nx, -vel.y)) * currentBallSpeed;
			playSoundBounce = true;
		}

		bool hitBrick = false;
		// A ball breaks one brick a frame at most. Two hits in one step could flip the same axis
		// twice and send the ball straight on.
		for (int r = 0; r < BOARD_ROWS && !hitBrick; r++) {
			for (int j = 0; j < brickRows[r].Num(); j++) {
				BOBrick *brick = brickRows[r][j];
				const int side = brick->checkCollision(centre, vel);
				if (side == COLLIDE_NONE) {
					continue;
				}
				brick->broken = true;
				// The entity is left in boardEntities to fade out alone; the brick itself is gone
				// a few lines below.
				brick->entity->fading = true;
				if (brick->powerupKind != POWERUP_NONE) {
					CreatePowerup(brick);
				}
				bricksLeft--;
				scoreChanged = true;
				playerScore += 100;
				if (bricksLeft == 0) {
					// The last brick skips the fade, so the sweep removes it before UpdateScore
					// sends levelComplete.
					brick->entity->expired = true;
				}
				brickRows[r].RemoveIndex(j);
				delete brick;
				if (side == COLLIDE_LEFT_RIGHT) {
					vel.x = -vel.x;
				} else {
					vel.y = -vel.y;
				}
				playSoundBrick = true;
				hitBrick = true;
				break;
			}
		}

		if (playSoundBounce || playSoundBrick) {
			PlaySound(playSoundBounce ? "arcade_ballbounce" : "arcade_brickhit", bounceChannel);
			bounceChannel = bounceChannel == 3 ? 1 : bounceChannel + 1;
		}
	}

	// Runs backwards so that a removal does not shift an unvisited entry. It has to come before
	// the sweep in UpdateGame, which deletes these entities and would leave dangling pointers in
	// ballList.
	for (int i = ballList.Num() - 1; i >= 0; i--) {
		if (ballList[i]->expired) {
			ballList.RemoveIndex(i);
			liveBalls--;
		}
	}
	if (liveBalls == 0) {
		// ballsRemaining counts spares beyond the ball in play: starting from 3, three losses
		// bring it to 0 and the fourth ends the game, unless extra balls were earned.
		if (ballsRemaining > 0) {
			ballsRemaining--;
			PlaySound("arcade_missedball", S_UNIQUE_CHANNEL);
		} else {
			gameLost = true;
			PlaySound("arcade_sadsound", S_UNIQUE_CHANNEL);
		}
		ClearPowerups();
		scoreChanged = true;
	}
}

void kaGameBustOutWindow::UpdatePowerups() {
	for (int i = 0; i < powerupList.Num(); i++) {
		BOEntity *pu = powerupList[i];
		if (pu->position.y > 480.0f) {
			pu->expired = true;
			// Stepping i back makes the loop visit the entry that moves into the freed place.
			powerupList.RemoveIndex(i--);
			continue;
		}
		const kaVec2 centre = pu->position + kaVec2(pu->width * 0.5f, pu->height * 0.5f);
		// The test treats the powerup as a ball of radius 12 around its centre. It falls straight
		// down, so just the paddle's top edge and upper corners can catch it.
		if (paddle->checkCollision(centre, pu->velocity) == COLLIDE_NONE) {
			continue;
		}
		if (pu->powerupKind == POWERUP_BIGPADDLE) {
			// A second catch restarts the full period; it does not add to the time left.
			bigPaddleUntil = gui->GetTime() + BIGPADDLE_TIME;
		} else if (pu->powerupKind == POWERUP_MULTIBALL) {
			for (float dx : {-35.0f, 35.0f}) {
				BOEntity *ball = CreateNewBall();
				// the first ball of the list leads; with none, the new ball itself
				const BOEntity *first = ballList[0];
				ball->position = first->position;
				ball->SetVisible(true);
				// The new balls share the leader's place and fan out to either side: a leader at
				// (100, -200) gives directions (65, -200) and (135, -200), both brought to the
				// current speed.
				ball->velocity = FastNormalized(kaVec2(first->velocity.x + dx, first->velocity.y)) * currentBallSpeed;
			}
		}
		PlaySound("arcade_powerup", S_UNIQUE_CHANNEL);
		pu->expired = true;
		powerupList.RemoveIndex(i--);
	}
}

void kaGameBustOutWindow::UpdateScore() {
	// The state keys are not refreshed on this path and keep their last values.
	if (gameLost) {
		gui->HandleNamedEvent("GameOver");
		return;
	}
	if (bricksLeft == 0) {
		ClearBalls();
		gui->HandleNamedEvent("levelComplete");
	}
	if (playerScore >= nextBallScore) {
		ballsRemaining++;
		gui->HandleNamedEvent("extraBall");
		PlaySound("arcade_extraball", S_UNIQUE_CHANNEL);
		// The next threshold counts from the score reached, not from the old threshold: passing
		// 10000 with 10200 sets it to 20200.
		nextBallScore = playerScore + 10000;
	}
	gui->SetStateString("player_score", va("%i", playerScore));
	gui->SetStateString("balls_remaining", va("%i", ballsRemaining));
	gui->SetStateString("current_level", va("%i", currentLevel));
	gui->SetStateString("next_ball_score", va("%i", nextBallScore));
}

void kaGameBustOutWindow::UpdateGame() {
	// The three requests are handled before the gamerunning test, so the GUI can start a game
	// while none is running. ResetGameState clears onNewGame and gamerunning, hence the assignment
	// after it.
	if (onNewGame) {
		ResetGameState();
		SetCurrentBoard();
		gamerunning = true;
	}
	// Board, level and score stay; the player gets three spares and launches again.
	if (onContinue) {
		gameLost = false;
		ballsRemaining = 3;
		onContinue = false;
	}
	if (onNewLevel) {
		currentLevel++;
		ClearBoard();
		SetCurrentBoard();
		scoreChanged = true;
		onNewLevel = false;
		// Uses the level already raised: level 2 gives 250 * 1.4 = 350, level 3 gives 400, and
		// from level 4 on the cap of 450 holds. This also drops the ceiling boost of the previous
		// board.
		currentBallSpeed = std::min(BALL_MAXSPEED, BALL_SPEED * (1.0f + float(currentLevel) / 5.0f));
	}
	if (!gamerunning) {
		return;
	}

	// The paddle goes first, then balls, then powerups, since the later two test against the
	// paddle's new place. Expired entries leave ballList and powerupList in these calls, before
	// the sweep below frees them.
	UpdatePaddle();
	UpdateBall();
	UpdatePowerups();

	const int time = gui->GetTime();
	for (int i = 0; i < boardEntities.Num(); i++) {
		boardEntities[i]->Update(frameStep, time);
	}
	for (int i = boardEntities.Num() - 1; i >= 0; i--) {
		if (boardEntities[i]->expired) {
			delete boardEntities[i];
			boardEntities.RemoveIndex(i);
		}
	}

	// Comes after the sweep because it can send events and clear the balls; balls expired here are
	// deleted by a later sweep.
	if (scoreChanged) {
		UpdateScore();
		scoreChanged = false;
	}
}

const char *kaGameBustOutWindow::HandleEvent(const sysEvent_t *event, bool *updateVisuals) {
	const char *ret = kaWindow::HandleEvent(event, updateVisuals);
	// A mouse press launches a ball when none is in play. evValue2 is nonzero for a press, so the
	// release does nothing.
	if (event->evType == SE_KEY && event->evValue == K_MOUSE1 && event->evValue2 && liveBalls == 0) {
		BOEntity *ball = CreateNewBall();
		ball->SetVisible(true);
		ball->position.Set(paddle->entity->position.x + 48.0f, 430.0f);
		const float s = currentBallSpeed;
		// Up and to the right, twice as steep as wide: about (112, -224) at speed 250. The ball
		// starts overlapping the paddle, but UpdateBall ignores paddle contact while a ball rises.
		ball->velocity = FastNormalized(kaVec2(s, -s * 2.0f)) * s;
	}
	return ret;
}

void kaGameBustOutWindow::Draw(int, float, float) {
	// Drawing drives the game, one fixed step per call, so its pace follows the frame rate.
	UpdateGame();
	// Goes from newest to oldest, so older entities are painted over newer ones and the paddle,
	// created first, ends on top.
	for (int i = boardEntities.Num() - 1; i >= 0; i--) {
		boardEntities[i]->Draw(dc);
	}
}

// ------------------------------------------------------------ save games

void kaGameBustOutWindow::WriteToSaveGame(kaFile *f) {
	kaWindow::WriteToSaveGame(f);
	gamerunning.WriteToSaveGame(f);
	onFire.WriteToSaveGame(f);
	onContinue.WriteToSaveGame(f);
	onNewGame.WriteToSaveGame(f);
	onNewLevel.WriteToSaveGame(f);

	f->WriteFloat(frameStep);
	f->WriteBool(gameLost);
	f->WriteInt(numLevels);

	f->WriteInt(bricksLeft);
	f->WriteInt(currentLevel);
	f->WriteBool(scoreChanged);
	f->WriteInt(playerScore);
	f->WriteInt(nextBallScore);
	f->WriteInt(bigPaddleUntil);

	f->WriteFloat(paddleShift);
	f->WriteFloat(currentBallSpeed);
	f->WriteInt(ballsRemaining);
	f->WriteInt(liveBalls);
	f->WriteBool(ceilingBoostDone);

	// Entities come before the lists, the paddle and the rows, which all refer to them by index.
	f->WriteInt(boardEntities.Num());
	for (int i = 0; i < boardEntities.Num(); i++) {
		boardEntities[i]->WriteToSaveGame(f);
	}
	for (const kaList<BOEntity *> *list : {&ballList, &powerupList}) {
		f->WriteInt(list->Num());
		for (int i = 0; i < list->Num(); i++) {
			f->WriteInt(boardEntities.FindIndex((*list)[i]));
		}
	}
	paddle->WriteToSaveGame(f);
	for (kaList<BOBrick *> &row : brickRows) {
		f->WriteInt(row.Num());
		for (int j = 0; j < row.Num(); j++) {
			row[j]->WriteToSaveGame(f);
		}
	}
}

// The smallest records: an entity with an empty material name, a brick.
static const int BO_ENTITY_RECORD_MIN = 1 + 4 + 4 * 2 + 4 * 4 + 4 * 2 + 4 * 2 + 4 + 2;
// Four floats, the powerup kind, the broken flag and the entity index: 16 + 4 + 1 + 4 = 25 bytes.
// It must change together with BOBrick::WriteToSaveGame.
static const int BO_BRICK_RECORD = 4 * 4 + 4 + 1 + 4;

// A count is trusted no further than the records the file can still hold.
static bool ReadCount(kaFile *f, int recordSize, int &count) {
	count = -1;
	// With 100 bytes left and records of 25, a count above 4 is refused before anything is
	// allocated for it. A short read fails too.
	return f->ReadInt(count) == 4 && count >= 0 && count <= (f->Length() - f->Tell()) / recordSize;
}

// On failure the entries already added stay in the list; the caller clears them with DestroyAll.
bool kaGameBustOutWindow::ReadEntityIndexes(kaFile *f, kaList<BOEntity *> &list) {
	int count;
	if (!ReadCount(f, 4, count)) {
		return false;
	}
	for (int i = 0; i < count; i++) {
		int index = -1;
		f->ReadInt(index);
		BOEntity *ent = ClaimEntity(index);
		if (!ent) {
			return false;
		}
		list.Append(ent);
	}
	return true;
}

BOEntity *kaGameBustOutWindow::ClaimEntity(int index) {
	// claimed must already match boardEntities in size. A repeated index is refused, as two
	// holders of one entity would leave the second with a dangling pointer once the first let it
	// expire.
	if (index < 0 || index >= boardEntities.Num() || claimed[index]) {
		return nullptr;
	}
	// the game expires and fades only entities that no list or brick holds any
	// more: one that a list or brick holds must not, or the sweep deletes it there
	BOEntity *ent = boardEntities[index];
	if (ent->expired || ent->fading) {
		return nullptr;
	}
	claimed[index] = true;
	return ent;
}

// Reads in the order of WriteToSaveGame. Once ok turns false the remaining steps are skipped,
// since the file position no longer means anything.
void kaGameBustOutWindow::ReadFromSaveGame(kaFile *f) {
	kaWindow::ReadFromSaveGame(f);
	DestroyAll();

	gamerunning.ReadFromSaveGame(f);
	onFire.ReadFromSaveGame(f);
	onContinue.ReadFromSaveGame(f);
	onNewGame.ReadFromSaveGame(f);
	onNewLevel.ReadFromSaveGame(f);

	f->ReadFloat(frameStep);
	f->ReadBool(gameLost);
	f->ReadInt(numLevels);

	f->ReadInt(bricksLeft);
	f->ReadInt(currentLevel);
	f->ReadBool(scoreChanged);
	f->ReadInt(playerScore);
	f->ReadInt(nextBallScore);
	f->ReadInt(bigPaddleUntil);

	f->ReadFloat(paddleShift);
	f->ReadFloat(currentBallSpeed);
	f->ReadInt(ballsRemaining);
	f->ReadInt(liveBalls);
	f->ReadBool(ceilingBoostDone);

	int count;
	bool ok = ReadCount(f, BO_ENTITY_RECORD_MIN, count);
	for (int i = 0; ok && i < count; i++) {
		BOEntity *ent = new BOEntity(this);
		ent->ReadFromSaveGame(f);
		boardEntities.Append(ent);
	}
	// each entity plays one part at most: a ball, a powerup, the paddle or a brick
	claimed.SetNum(boardEntities.Num());
	for (int i = 0; i < claimed.Num(); i++) {
		claimed[i] = false;
	}
	ok = ok && ReadEntityIndexes(f, ballList) && ReadEntityIndexes(f, powerupList);
	if (ok) {
		// The default constructor is used because it does not register an entity; the one already
		// loaded is claimed instead.
		paddle = new BOBrick();
		ok = paddle->ReadFromSaveGame(f, this);
	}
	for (int r = 0; ok && r < BOARD_ROWS; r++) {
		ok = ReadCount(f, BO_BRICK_RECORD, count);
		for (int j = 0; ok && j < count; j++) {
			BOBrick *brick = new BOBrick();
			ok = brick->ReadFromSaveGame(f, this);
			if (ok) {
				brickRows[r].Append(brick);
			} else {
				delete brick;
			}
		}
	}
	if (!ok) {
		common->Warning("Window '%s' in gui '%s': damaged bust-out save record, the game is reset", GetName(),
			gui->Name());
		// DestroyAll must come before ResetGameState, whose ClearBoard follows the entity pointer
		// of each brick still in a row. It also removes a paddle whose entity could not be
		// claimed, and CreatePaddle then builds a new one.
		DestroyAll();
		ResetGameState();
		CreatePaddle();
	}
}
