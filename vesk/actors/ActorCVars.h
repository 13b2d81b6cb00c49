// The actors' console variables: the damage debug lines, the script trace of
// one actor and the inverse kinematics (ik_).
#pragma once

#include "kalib/services/CVarSystem.h"

// Damage debugging
extern kaCVar g_debugDamage;

// Script debugging
extern kaCVar ai_debugScript;

// Inverse kinematics (ik_)
extern kaCVar ik_enable;
extern kaCVar ik_debug;
