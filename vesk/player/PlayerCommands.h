// The console commands that act on the local player or hurt an entity:
// give, kill and damage.
#pragma once

void AddPlayerCommands();
void RemovePlayerCommands();
