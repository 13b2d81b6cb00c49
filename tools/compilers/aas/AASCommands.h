// The area-awareness compiler's console commands, which the host registers
// with the engine's own.
#pragma once

// Registers runAAS, runAASDir and runReach; registering again does nothing.
void AAS_AddCommands();
