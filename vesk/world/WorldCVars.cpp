// The world objects' console variables, declared in WorldCVars.h.
#include "vesk/world/WorldCVars.h"

// Movers and shockwaves
kaCVar g_debugMover("g_debugMover", "0", CVAR_GAME | CVAR_BOOL, "");
kaCVar g_debugShockwave("g_debugShockwave", "0", CVAR_GAME | CVAR_BOOL, "Debug the shockwave");

// Moveables and items
kaCVar g_moveableDamageScale("g_moveableDamageScale", "0.1", CVAR_GAME | CVAR_FLOAT,
	"scales damage wrt mass of object in multiplayer");
kaCVar g_dropItemRotation("g_dropItemRotation", "", CVAR_GAME, "");

// Trajectories (monsters aim by them too)
kaCVar ai_debugTrajectory("ai_debugTrajectory", "0", CVAR_GAME | CVAR_BOOL, "draws trajectory tests for monsters");
