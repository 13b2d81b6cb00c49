// The null object of the game's script side, which answers while no game
// runs (the game object installs its own at start-up) and in tests of the
// script alone.
#include "vesk/script/ScriptGame.h"

namespace {
kaScriptGameNull scriptGameNull;
}

kaScriptGame *scriptGame = &scriptGameNull;
