// The entity base's console variables: the effects' switch and the cameras'
// debug output.
#pragma once

#include "kalib/services/CVarSystem.h"

// Effects and cameras
extern kaCVar g_skipFX;
extern kaCVar g_debugCinematic;
extern kaCVar g_showcamerainfo;
