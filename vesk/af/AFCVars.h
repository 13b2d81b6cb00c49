// The articulated-figure entities' console variables: the figures' start-up
// test for bodies stuck in solid, and the vehicles' motor, suspension and
// tyres, read by the vehicles every think.
#pragma once

#include "kalib/services/CVarSystem.h"

// Vehicles
extern kaCVar g_vehicleVelocity;
extern kaCVar g_vehicleForce;
extern kaCVar g_vehicleSuspensionUp;
extern kaCVar g_vehicleSuspensionDown;
extern kaCVar g_vehicleSuspensionKCompress;
extern kaCVar g_vehicleSuspensionDamping;
extern kaCVar g_vehicleTireFriction;
extern kaCVar g_vehicleDebug;

// Articulated figures
extern kaCVar af_testSolid;
