// The stand-in for the game's script side until the game object installs itself.
#include "vesk/script/ScriptGame.h"

namespace {
kaScriptGameNull scriptGameNull;
}

kaScriptGame *scriptGame = &scriptGameNull;
