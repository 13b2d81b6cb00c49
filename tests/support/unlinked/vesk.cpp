// The game's service pointers in a test program that links the engine without
// the game: null, and the engine's calls are skipped; the tic-rate call is
// recorded in testHost.
#include "framework/UsercmdGen.h"
#include "framework/services/Game.h"
#include "framework/services/GameEdit.h"
#include "support/host/TestHost.h"

kaGame *game = nullptr;
kaGameEdit *gameEdit = nullptr;

void Game_SetUsercmdRate(int hz) {
	tavro_test::testHost.gameUsercmdRate = hz;
}
