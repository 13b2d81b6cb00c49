// The brick-breaking game from its GUI keys and level images: boards built
// from pixels (alpha choosing the powerup, missing and small images, levels
// repeating), the mouse launching balls, walls, paddle and bricks turning
// them, the last brick and lost balls, powerups, the extra-ball threshold,
// the collision edges, and the save record restored exactly or refused.
#include <array>
#include <cmath>

#include "ui/GuiTestSupport.h"
#include "MinigameTestSupport.h"
#include "framework/KeyInput.h"
#include "renderer/material/ImageTestFiles.h"
#include "ui/games/GameBustOutWindow.h"

namespace {

using image_test::Bytes;

// A 9 x 12 level image with the given pixels (column, row, alpha) set and
// red for every brick.
std::string Level(std::initializer_list<std::array<int, 3>> bricks) {
	Bytes rgba(9 * 12 * 4, 0);
	for (const auto &b : bricks) {
		unsigned char *p = &rgba[size_t((b[1] * 9 + b[0]) * 4)];
		p[0] = 255, p[1] = 51, p[2] = 0, p[3] = (unsigned char)b[2];
	}
	return image_test::Tga(9, 12, rgba);
}

class BustOut : public gui_test::MinigameTest {
protected:
	kaGameBustOutWindow *LoadGame(const std::string &keys) {
		EXPECT_TRUE(Load("windowDef Desktop { rect 0, 0, 640, 480 gameBustOutDef game { rect 0, 0, 640, 480 " + keys +
			" } }"));
		return As<kaGameBustOutWindow>("game");
	}
	// A game of one level with a brick in the first column of row 5 and one
	// (alpha 255) at the far right of the bottom row.
	kaGameBustOutWindow *Start() {
		services.files.AddFile("guis/assets/bustout/level1.tga", Level({{0, 5, 255}, {8, 11, 255}}));
		kaGameBustOutWindow *g = LoadGame("numLevels 1 onNewGame 1");
		Frame(t);
		return g;
	}
	void Click() {
		sysEvent_t ev = {SE_KEY, K_MOUSE1, 1, 0, nullptr};
		gui.HandleEvent(&ev, t);
		ev.evValue2 = 0;
		gui.HandleEvent(&ev, t);
	}
	void Step(int frames = 1) {
		for (int i = 0; i < frames; i++) Frame(t += 16);
	}
	int Bricks(kaGameBustOutWindow *g) {
		int n = 0;
		for (auto &row : g->brickRows) n += row.Num();
		return n;
	}
	BOEntity *Ball(kaGameBustOutWindow *g, float x, float y, float vx, float vy) {
		g->liveBalls++;
		BOEntity *b = new BOEntity(g);
		b->SetSize(24.0f, 24.0f);
		b->position.Set(x, y);
		b->velocity.Set(vx, vy);
		g->ballList.Append(b);
		g->boardEntities.Append(b);
		return b;
	}
	int t = 1000;
};

TEST_F(BustOut, LevelImagesBuildBoardsWithPowerupsByAlphaAndRepeat) {
	services.files.AddFile("guis/assets/bustout/level1.tga", Level({{0, 0, 255}, {3, 2, 127}, {8, 11, 128},
		{4, 4, 1}, {5, 4, 254}, {6, 4, 0}}));
	// level 2 is missing; level 3 is smaller than a board
	services.files.AddFile("guis/assets/bustout/level3.tga", image_test::SolidTga(2, 2, 0, 0, 255, 255));
	cvarSystem->SetCVarBool("developer", true);
	kaGameBustOutWindow *g = LoadGame("numLevels 3 onNewGame 1");
	cvarSystem->SetCVarBool("developer", false);
	EXPECT_TRUE(Warned("level image not correct dimensions! (2 x 2)"));
	Frame(t);
	EXPECT_TRUE(g->gamerunning);
	ASSERT_EQ(Bricks(g), 5);
	EXPECT_EQ(g->bricksLeft, 5);
	const BOBrick *first = g->brickRows[0][0];
	EXPECT_EQ(first->x, 11.0f);
	EXPECT_EQ(first->y, 24.0f);
	EXPECT_FLOAT_EQ(first->width, 68.77778f);
	EXPECT_FLOAT_EQ(first->height, 21.333334f);
	EXPECT_EQ(first->powerupKind, POWERUP_NONE);
	EXPECT_FLOAT_EQ(first->entity->color.y, 0.2f);
	EXPECT_EQ(decls.NameOf(first->entity->material), "game/bustout/brick");
	const BOBrick *big = g->brickRows[2][0];
	EXPECT_FLOAT_EQ(big->x, 11.0f + 3 * 68.77778f);
	EXPECT_FLOAT_EQ(big->y, 24.0f + 2 * 21.333334f);
	EXPECT_EQ(big->powerupKind, POWERUP_BIGPADDLE) << "alpha 127";
	EXPECT_EQ(g->brickRows[11][0]->powerupKind, POWERUP_MULTIBALL) << "alpha 128";
	ASSERT_EQ(g->brickRows[4].Num(), 2) << "alpha 0 is no brick";
	EXPECT_EQ(g->brickRows[4][0]->powerupKind, POWERUP_BIGPADDLE) << "alpha 1";
	EXPECT_EQ(g->brickRows[4][1]->powerupKind, POWERUP_MULTIBALL) << "alpha 254";

	// the missing level is an empty board, the small one fills what it has
	g->onNewLevel = true;
	Frame(t += 16);
	EXPECT_EQ(Bricks(g), 0);
	EXPECT_FLOAT_EQ(g->currentBallSpeed, 250.0f * 1.4f);
	g->onNewLevel = true;
	Frame(t += 16);
	EXPECT_EQ(Bricks(g), 4);
	EXPECT_EQ(g->brickRows[0].Num(), 4) << "the 16 bytes of four pixels, on the top row";
	g->onNewLevel = true;
	Frame(t += 16);
	EXPECT_EQ(g->currentLevel, 4);
	EXPECT_EQ(Bricks(g), 5) << "level 4 repeats the first board";
	EXPECT_EQ(g->currentBallSpeed, 450.0f);
	EXPECT_EQ(State("current_level"), "4");
}

TEST_F(BustOut, LevelCountsOutsideTheRangeAreRefused) {
	for (const char *n : {"0", "-2", "257"}) {
		TakeLogged();
		kaGameBustOutWindow *g = LoadGame(std::string("numLevels ") + n + " onNewGame 1");
		EXPECT_TRUE(Warned("a bust-out game needs 1 to 256 levels")) << n;
		EXPECT_EQ(g->numLevels, 0);
		Frame(t += 16);
		EXPECT_EQ(Bricks(g), 0) << "a game without levels plays an empty board";
	}
}

TEST_F(BustOut, TheMouseLaunchesABallThatTheWallsAndThePaddleTurn) {
	kaGameBustOutWindow *g = LoadGame("");
	gui.SetCursor(300.0f, 400.0f);
	Click();
	ASSERT_EQ(g->liveBalls, 1) << "a click launches even while the game does not run";
	BOEntity *ball = g->ballList[0];
	EXPECT_EQ(ball->position.x, 260.0f + 48.0f);
	EXPECT_EQ(ball->position.y, 430.0f);
	EXPECT_NEAR(ball->velocity.x, 250.0f / std::sqrt(5.0f), 0.1f);
	EXPECT_NEAR(ball->velocity.y, -500.0f / std::sqrt(5.0f), 0.1f);
	Frame(t);
	EXPECT_EQ(ball->position.y, 430.0f) << "it stands still until the game runs";
	Click();
	EXPECT_EQ(g->liveBalls, 1) << "no second ball while one is in play";

	g->gamerunning = true;
	Step();
	EXPECT_EQ(g->paddle->x, 300.0f - 48.0f) << "the paddle follows the cursor";
	EXPECT_EQ(g->paddleShift, 252.0f - 260.0f);
	// up to the top wall: the first touch speeds the game up, once
	while (ball->velocity.y < 0.0f) Step();
	EXPECT_LT(ball->position.y, 20.0f + 8.0f) << "turned below the wall line, one step back";
	EXPECT_EQ(g->currentBallSpeed, 312.5f);
	EXPECT_TRUE(g->ceilingBoostDone);
	EXPECT_GE(sounds.Count("arcade_ballbounce"), 1);
	ball->position.y = 10.0f;
	ball->velocity.y = -10.0f;
	Step();
	EXPECT_EQ(g->currentBallSpeed, 312.5f);

	// onto the paddle's top edge: back up at the current speed
	ball->position.Set(g->paddle->x + 20.0f, 440.0f - 12.0f - 12.0f + 1.0f);
	ball->velocity.Set(0.0f, 100.0f);
	Step();
	EXPECT_LT(ball->velocity.y, 0.0f);
	EXPECT_NEAR(ball->velocity.Length(), 312.5f, 1.0f);
	EXPECT_LT(ball->velocity.x, 0.0f) << "left of the paddle's middle, it goes left";
}

TEST_F(BustOut, BricksScoreFadeAndTheLastOneEndsTheLevel) {
	kaGameBustOutWindow *g = Start();
	ASSERT_EQ(Bricks(g), 2);
	BOBrick *brick = g->brickRows[5][0];
	BOEntity *brickEnt = brick->entity;
	// a ball just under the brick, moving up
	BOEntity *ball = Ball(g, 30.0f, brick->y + brick->height + 1.0f - 12.0f, 0.0f, -200.0f);
	Step();
	EXPECT_EQ(g->playerScore, 100);
	EXPECT_EQ(State("player_score"), "100");
	EXPECT_EQ(Bricks(g), 1);
	EXPECT_GT(ball->velocity.y, 0.0f);
	EXPECT_TRUE(brickEnt->fading);
	EXPECT_FLOAT_EQ(brickEnt->color.w, 1.0f - 2.5f * 0.016f);
	EXPECT_EQ(sounds.Count("arcade_brickhit"), 1);
	Step(30);
	EXPECT_EQ(g->boardEntities.FindIndex(brickEnt), -1) << "faded out and swept";

	// the last brick goes at once and the level ends with the balls cleared
	BOBrick *last = g->brickRows[11][0];
	BOEntity *lastEnt = last->entity;
	ball->position.Set(last->x + 20.0f, last->y + last->height + 1.0f - 12.0f);
	ball->velocity.Set(0.0f, -200.0f);
	Step();
	EXPECT_EQ(g->boardEntities.FindIndex(lastEnt), -1);
	EXPECT_EQ(gui.Count("levelComplete"), 1);
	EXPECT_EQ(g->liveBalls, 0);
	EXPECT_EQ(g->ballList.Num(), 0);
}

TEST_F(BustOut, LostBallsCostSparesThenTheGame) {
	kaGameBustOutWindow *g = Start();
	Ball(g, 100.0f, 490.0f, 0.0f, 100.0f);
	Ball(g, 200.0f, 490.0f, 0.0f, 100.0f);
	Step();
	EXPECT_EQ(g->liveBalls, 0) << "both leave in one update";
	EXPECT_EQ(g->ballList.Num(), 0);
	EXPECT_EQ(g->ballsRemaining, 2);
	EXPECT_EQ(sounds.Count("arcade_missedball"), 1);
	EXPECT_EQ(sounds.played.back().second, 6);
	EXPECT_EQ(State("balls_remaining"), "2");

	g->ballsRemaining = 0;
	Ball(g, 100.0f, 490.0f, 0.0f, 100.0f);
	Step();
	EXPECT_TRUE(g->gameLost);
	EXPECT_EQ(sounds.Count("arcade_sadsound"), 1);
	EXPECT_EQ(gui.Count("GameOver"), 1);
	g->onContinue = true;
	Step();
	EXPECT_FALSE(g->gameLost);
	EXPECT_EQ(g->ballsRemaining, 3);
}

TEST_F(BustOut, AnExtraBallMovesTheThresholdOnFromTheScore) {
	kaGameBustOutWindow *g = Start();
	g->playerScore = 10000;
	BOBrick *brick = g->brickRows[5][0];
	Ball(g, 30.0f, brick->y + brick->height + 1.0f - 12.0f, 0.0f, -200.0f);
	Step();
	EXPECT_EQ(g->playerScore, 10100);
	EXPECT_EQ(gui.Count("extraBall"), 1);
	EXPECT_EQ(g->ballsRemaining, 4);
	EXPECT_EQ(State("next_ball_score"), "20100");
}

TEST_F(BustOut, CaughtPowerupsWidenThePaddleOrSplitTheBall) {
	kaGameBustOutWindow *g = Start();
	gui.SetCursor(300.0f, 400.0f);
	BOEntity *ball = Ball(g, 300.0f, 200.0f, 100.0f, -100.0f);
	ball->SetVisible(true);
	for (int kind : {POWERUP_BIGPADDLE, POWERUP_MULTIBALL}) {
		BOEntity *pu = new BOEntity(g);
		pu->powerupKind = kind;
		pu->SetSize(68.0f, 21.0f);
		pu->position.Set(290.0f, 440.0f - 10.5f - 5.0f);
		pu->velocity.Set(0.0f, 64.0f);
		g->powerupList.Append(pu);
		g->boardEntities.Append(pu);
		Step();
		EXPECT_EQ(g->powerupList.Num(), 0) << kind;
	}
	EXPECT_EQ(g->bigPaddleUntil, t - 16 + 15000);
	EXPECT_EQ(g->paddle->width, 160.0f);
	EXPECT_EQ(decls.NameOf(g->paddle->entity->material), "game/bustout/doublepaddle");
	ASSERT_EQ(g->liveBalls, 3);
	EXPECT_LT(g->ballList[1]->velocity.x, g->ballList[2]->velocity.x);
	EXPECT_NEAR(g->ballList[1]->velocity.Length(), 250.0f, 1.0f);
	EXPECT_EQ(sounds.Count("arcade_powerup"), 2);
	t += 15000;
	Step();
	EXPECT_EQ(g->paddle->width, 96.0f) << "the big paddle lasts 15 seconds";
}

TEST(BustOutBrick, CollisionEdgesAndCorners) {
	BOBrick b;
	b.x = 100.0f, b.y = 100.0f, b.width = 50.0f, b.height = 20.0f;
	struct Case {
		kaVec2 p, v;
		int side;
	} cases[] = {
		{{120, 130}, {0, -1}, COLLIDE_DOWN},         // under it, moving up
		{{120, 133}, {0, -1}, COLLIDE_NONE},         // 13 below: out of reach
		{{120, 130}, {0, 1}, COLLIDE_NONE},          // moving away
		{{120, 90}, {0, 1}, COLLIDE_UP},             // above, moving down
		{{92, 110}, {1, 0}, COLLIDE_LEFT_RIGHT},     // left side
		{{158, 110}, {-1, 0}, COLLIDE_LEFT_RIGHT},   // right side
		{{95, 95}, {1, 1}, COLLIDE_LEFT_RIGHT},      // exactly diagonal to a corner: a side
		{{97, 93}, {1, 1}, COLLIDE_UP},              // more vertical: the top
		{{91, 91}, {1, 1}, COLLIDE_NONE},            // beyond the radius from the corner
	};
	for (const Case &c : cases) {
		EXPECT_EQ(b.checkCollision(c.p, c.v), c.side) << c.p.x << "," << c.p.y;
	}
	b.broken = true;
	EXPECT_EQ(b.checkCollision({120, 130}, {0, -1}), COLLIDE_NONE);
}

TEST_F(BustOut, ASaveRestoresBallsPowerupsAndFadingBricksExactly) {
	kaGameBustOutWindow *g = Start();
	BOBrick *brick = g->brickRows[5][0];
	brick->powerupKind = POWERUP_MULTIBALL;
	BOEntity *ball = Ball(g, 30.0f, brick->y + brick->height + 1.0f - 12.0f, 0.0f, -200.0f);
	ball->SetVisible(true);
	g->bigPaddleUntil = t + 5000;
	Step(3);
	ASSERT_EQ(g->powerupList.Num(), 1);
	const std::string record = Save(g);
	Step();
	const std::string next = Save(g);

	kaGameBustOutWindow *copy = LoadGame("");
	Restore(copy, record);
	EXPECT_EQ(Save(copy), record);
	ASSERT_EQ(copy->ballList.Num(), 1);
	EXPECT_NE(copy->boardEntities.FindIndex(copy->ballList[0]), -1);
	EXPECT_EQ(copy->paddle->entity, copy->boardEntities[0]);
	EXPECT_EQ(copy->bigPaddleUntil, t - 16 + 5000 - 3 * 16);
	t -= 16;
	Step();
	EXPECT_EQ(Save(copy), next) << "the restored game goes on as the saved one did";
}

TEST_F(BustOut, ADamagedSaveRecordIsRefusedAndTheGameReset) {
	kaGameBustOutWindow *g = Start();
	Ball(g, 300.0f, 200.0f, 0.0f, -100.0f);
	const std::string record = Save(g);
	// find the ball list: the count 1 and the ball's index just after the entities
	const int entities = g->boardEntities.Num();
	const std::string ballIndex = std::string("\x01\0\0\0", 4) + char(entities - 1) + std::string(3, '\0');
	const size_t at = record.find(ballIndex);
	ASSERT_NE(at, std::string::npos);
	std::string outside = record;
	outside[at + 4] = char(entities);
	std::string negative = record;
	memset(&negative[at + 4], 0xff, 4);
	// the paddle's entity as the ball too: the sweep of one would free the other
	std::string twoParts = record;
	twoParts[at + 4] = 0;
	for (const std::string &bad : {outside, negative, twoParts, record.substr(0, at + 6)}) {
		TakeLogged();
		Restore(g, bad);
		EXPECT_TRUE(Warned("damaged bust-out save record"));
		EXPECT_EQ(g->boardEntities.Num(), 1) << "only the paddle";
		EXPECT_EQ(g->ballList.Num(), 0);
		ASSERT_NE(g->paddle, nullptr);
		Step();
	}
}

}  // namespace
