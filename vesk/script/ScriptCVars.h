// The script's console variables. The interpreter and the threads read
// g_debugScript by name through the cvar system (a test sets it on the
// cvar-system double); this object registers it with its default.
#pragma once

#include "kalib/services/CVarSystem.h"

// Script debugging
extern kaCVar g_debugScript;
