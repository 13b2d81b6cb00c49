// Console commands that write what a level designer arranged in the running
// game back into the level's map source: the drag tool's selection, every
// moveable at rest, the ragdolls' poses, the lights and the particle
// emitters; and the drag tool's delete, ragdoll bind and unbind.
#pragma once

#include "kalib/CmdArgs.h"

void Cmd_SaveSelected_f(const kaCmdArgs &args);
void Cmd_DeleteSelected_f(const kaCmdArgs &args);
void Cmd_SaveMoveables_f(const kaCmdArgs &args);
void Cmd_SaveRagdolls_f(const kaCmdArgs &args);
void Cmd_BindRagdoll_f(const kaCmdArgs &args);
void Cmd_UnbindRagdoll_f(const kaCmdArgs &args);
void Cmd_SaveLights_f(const kaCmdArgs &args);
void Cmd_SaveParticles_f(const kaCmdArgs &args);
