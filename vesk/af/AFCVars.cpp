// The articulated-figure entities' console variables, declared in AFCVars.h.
#include "vesk/af/AFCVars.h"

// Vehicles
kaCVar g_vehicleVelocity("g_vehicleVelocity", "1000", CVAR_GAME | CVAR_FLOAT, "");
// Defaults are written as text and read as numbers because of CVAR_FLOAT; the empty last argument
// leaves the variable without a description.
kaCVar g_vehicleForce("g_vehicleForce", "50000", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_vehicleSuspensionUp("g_vehicleSuspensionUp", "32", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_vehicleSuspensionDown("g_vehicleSuspensionDown", "20", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_vehicleSuspensionKCompress("g_vehicleSuspensionKCompress", "200", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_vehicleSuspensionDamping("g_vehicleSuspensionDamping", "400", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_vehicleTireFriction("g_vehicleTireFriction", "0.8", CVAR_GAME | CVAR_FLOAT, "");
// A flag and not a quantity: CVAR_BOOL has it read as on or off, and "0" leaves it off until it is
// set.
kaCVar g_vehicleDebug("g_vehicleDebug", "0", CVAR_GAME | CVAR_BOOL, "");

// Articulated figures
kaCVar af_testSolid("af_testSolid", "1", CVAR_GAME | CVAR_BOOL, "test for bodies initially stuck in solid");
