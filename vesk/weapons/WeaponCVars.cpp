// The weapons' console variables, declared in WeaponCVars.h.
#include "vesk/weapons/WeaponCVars.h"

// Weapon display and debugging (g_)
kaCVar g_muzzleFlash("g_muzzleFlash", "1", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE, "show muzzle flashes");
kaCVar g_debugWeapon("g_debugWeapon", "0", CVAR_GAME | CVAR_BOOL, "");
kaCVar g_showBrass("g_showBrass", "1", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE, "enables ejected shells from weapon");
