// The game object system's console variables. The event dispatch reads
// g_debugTriggers by name through the cvar system (a test sets it on the
// cvar-system double); this object registers it with its default.
#pragma once

#include "kalib/services/CVarSystem.h"

// Event debugging
extern kaCVar g_debugTriggers;
