// Lights placed from the console while looking over a level: a projected
// light covering the player's view, a point light at the eye, and the
// removal of the newest light or of all of them (from the level's map
// file too when asked).
#pragma once

#include "kalib/CmdArgs.h"

void Cmd_TestLight_f(const kaCmdArgs &args);
void Cmd_TestPointLight_f(const kaCmdArgs &args);
void Cmd_PopLight_f(const kaCmdArgs &args);
void Cmd_ClearLights_f(const kaCmdArgs &args);
