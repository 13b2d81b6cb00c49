// The game's service pointers in a test program that links the engine without
// the game: null, and the engine's calls are skipped.
#include "framework/services/Game.h"
#include "framework/services/GameEdit.h"

kaGame *game = nullptr;
kaGameEdit *gameEdit = nullptr;
