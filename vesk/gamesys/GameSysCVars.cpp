// The game object system's console variables, declared in GameSysCVars.h.
#include "vesk/gamesys/GameSysCVars.h"

// Event debugging
kaCVar g_debugTriggers("g_debugTriggers", "0", CVAR_GAME | CVAR_BOOL, "");
