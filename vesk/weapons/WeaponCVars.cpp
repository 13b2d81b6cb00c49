// The weapons' console variables, declared in WeaponCVars.h.
#include "vesk/weapons/WeaponCVars.h"

// Weapon display, debugging and position (g_)
kaCVar g_muzzleFlash("g_muzzleFlash", "1", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE, "show muzzle flashes");
kaCVar g_debugWeapon("g_debugWeapon", "0", CVAR_GAME | CVAR_BOOL, "");
kaCVar g_showBrass("g_showBrass", "1", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE, "enables ejected shells from weapon");
kaCVar g_gunX("g_gunX", "0", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_gunY("g_gunY", "0", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_gunZ("g_gunZ", "0", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_mpWeaponAngleScale("g_mpWeaponAngleScale", "0", CVAR_GAME | CVAR_FLOAT, "Control the weapon sway in MP");
