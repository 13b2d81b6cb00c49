// The script's console variables, declared in ScriptCVars.h.
#include "vesk/script/ScriptCVars.h"

// Script debugging
kaCVar g_debugScript("g_debugScript", "0", CVAR_GAME | CVAR_BOOL, "");
