// The RoQ encoder's console command, which the host registers with the
// engine's own.
#pragma once

// Registers roq; registering again does nothing.
void RoQ_AddCommands();
