// The world objects' console variables: the movers' and shockwaves' debug
// output, the moveables' damage in multiplayer, the rotation of dropped
// items and the drawing of the trajectories' tests.
#pragma once

#include "kalib/services/CVarSystem.h"

// Movers and shockwaves
extern kaCVar g_debugMover;
extern kaCVar g_debugShockwave;

// Moveables and items
extern kaCVar g_moveableDamageScale;
extern kaCVar g_dropItemRotation;

// Trajectories (monsters aim by them too)
extern kaCVar ai_debugTrajectory;
