// The world objects' console variables: the movers' and shockwaves' debug
// output, the moveables' damage in multiplayer and the rotation of dropped
// items.
#pragma once

#include "kalib/services/CVarSystem.h"

// Movers and shockwaves
extern kaCVar g_debugMover;
extern kaCVar g_debugShockwave;

// Moveables and items
extern kaCVar g_moveableDamageScale;
extern kaCVar g_dropItemRotation;
