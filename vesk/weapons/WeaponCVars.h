// The weapons' console variables: the weapon's debug print of its script
// states and traces, its muzzle flashes and the shells its firing ejects, the
// holder's shadow (which the player reads too) and the projectiles' test
// particle.
// The view weapon's place and sway are the player's
// (vesk/player/PlayerCVars.h), which places the view weapon.
#pragma once

#include "kalib/services/CVarSystem.h"

// Weapon display and debugging (g_)
extern kaCVar g_muzzleFlash;
extern kaCVar g_debugWeapon;
extern kaCVar g_showBrass;

// The holder's shadow and the particle editor's test particle (g_)
extern kaCVar g_showPlayerShadow;
extern kaCVar g_testParticle;
extern kaCVar g_testParticleName;
