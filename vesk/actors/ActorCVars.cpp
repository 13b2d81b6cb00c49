// The actors' console variables, declared in ActorCVars.h.
#include "vesk/actors/ActorCVars.h"

// Damage debugging
kaCVar g_debugDamage("g_debugDamage", "0", CVAR_GAME | CVAR_BOOL, "");

// Script debugging
kaCVar ai_debugScript("ai_debugScript", "-1", CVAR_GAME | CVAR_INTEGER,
	"displays script calls for the specified monster entity number");

// Inverse kinematics (ik_)
kaCVar ik_enable("ik_enable", "1", CVAR_GAME | CVAR_BOOL, "enable IK");
kaCVar ik_debug("ik_debug", "0", CVAR_GAME | CVAR_BOOL, "show IK debug lines");
