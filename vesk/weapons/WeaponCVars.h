// The weapons' console variables: the weapon's debug print of its script
// states, its muzzle flashes, the ejected shells, and the view weapon's place
// and sway, which the player reads when it places the view weapon. The
// weapon reads the debug print and the muzzle flashes; g_showBrass waits for
// the firing, which ejects the shells and is not built.
#pragma once

#include "kalib/services/CVarSystem.h"

// Weapon display, debugging and position (g_)
extern kaCVar g_muzzleFlash;
extern kaCVar g_debugWeapon;
extern kaCVar g_showBrass;
extern kaCVar g_gunX;
extern kaCVar g_gunY;
extern kaCVar g_gunZ;
extern kaCVar g_mpWeaponAngleScale;
