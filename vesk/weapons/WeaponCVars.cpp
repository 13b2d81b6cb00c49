// The weapons' console variables, declared in WeaponCVars.h.
#include "vesk/weapons/WeaponCVars.h"

// Weapon display and debugging (g_)
kaCVar g_muzzleFlash("g_muzzleFlash", "1", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE, "show muzzle flashes");
kaCVar g_debugWeapon("g_debugWeapon", "0", CVAR_GAME | CVAR_BOOL, "");
kaCVar g_showBrass("g_showBrass", "1", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE, "enables ejected shells from weapon");

// The holder's shadow, which the world model's follows (the player reads it
// too), and the particle editor's test particle, which projectiles show (g_)
kaCVar g_showPlayerShadow("g_showPlayerShadow", "0", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE,
	"enables shadow of player model");
kaCVar g_testParticle("g_testParticle", "0", CVAR_GAME | CVAR_INTEGER,
	"test particle visualation, set by the particle editor");
kaCVar g_testParticleName("g_testParticleName", "", CVAR_GAME,
	"name of the particle being tested by the particle editor");
