// The weapons' console variables: the weapon's debug print of its script
// states, its muzzle flashes and the ejected shells. The weapon reads the
// debug print and the muzzle flashes; g_showBrass waits for the firing, which
// ejects the shells and is not built. The view weapon's place and sway are
// the player's (vesk/player/PlayerCVars.h), which places the view weapon.
#pragma once

#include "kalib/services/CVarSystem.h"

// Weapon display and debugging (g_)
extern kaCVar g_muzzleFlash;
extern kaCVar g_debugWeapon;
extern kaCVar g_showBrass;
