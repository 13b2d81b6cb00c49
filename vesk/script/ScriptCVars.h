// The script's console variables. The interpreter and the threads read
// g_debugScript on every run of a thread, so through the declared variable
// once the cvar system holds it (the same value the lookup by name finds,
// without the name's hash); by name otherwise, as a cvar system that has not
// taken the declared variables (a test's double) keeps values set by name.
#pragma once

#include "kalib/services/CVarSystem.h"

// Script debugging
extern kaCVar g_debugScript;

inline bool ScriptDebugOn() {
	return g_debugScript.IsRegistered() ? g_debugScript.GetBool() : cvarSystem->GetCVarBool("g_debugScript");
}
