// Lines put into the world from the console (addline, addarrow), kept for
// the whole run and drawn every game frame over everything: marks a level's
// author leaves while walking it.
#pragma once

#include "kalib/CmdArgs.h"

// Draws the used lines into the game's render world for this frame.
void D_DrawDebugLines();

void Cmd_AddDebugLine_f(const kaCmdArgs &args);
void Cmd_RemoveDebugLine_f(const kaCmdArgs &args);
void Cmd_BlinkDebugLine_f(const kaCmdArgs &args);
void Cmd_ListDebugLines_f(const kaCmdArgs &args);
