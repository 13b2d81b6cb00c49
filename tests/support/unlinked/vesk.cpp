// The game in a test program that links the engine without the game: a game
// without a map and an editing side without entities; the tic-rate call is
// recorded in testHost.
#include "framework/UsercmdGen.h"
#include "support/NullGame.h"
#include "support/host/TestHost.h"

namespace {
tavro_test::NullGame nullGame;
tavro_test::NullGameEdit nullGameEdit;
}  // namespace

kaGame *game = &nullGame;
kaGameEdit *gameEdit = &nullGameEdit;

void Game_SetUsercmdRate(int hz) {
	tavro_test::testHost.gameUsercmdRate = hz;
}
