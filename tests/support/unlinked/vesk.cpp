// The game in a test program that links the engine without the game: a game
// without a map and an editing side without entities.
#include "support/NullGame.h"

namespace {
tavro_test::NullGame nullGame;
tavro_test::NullGameEdit nullGameEdit;
}  // namespace

kaGame *game = &nullGame;
kaGameEdit *gameEdit = &nullGameEdit;
