// View notes: a viewpoint and a comment recorded per map while looking over
// a level, shown again one after another (the player is moved to each) in
// the HUD's comment window.
#pragma once

#include "kalib/CmdArgs.h"

void Cmd_RecordViewNotes_f(const kaCmdArgs &args);
void Cmd_ShowViewNotes_f(const kaCmdArgs &args);
void Cmd_CloseViewNotes_f(const kaCmdArgs &args);
// Closes a note file left open; at the game's end.
void ShutdownViewNotes();
