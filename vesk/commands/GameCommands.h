// The game's own console commands: cheats and tests on the local player
// (give, god, noclip, kill, ...), entity spawning, removal and listings,
// the view position, and the multiplayer chat and kick. They are added at
// the game's start and removed at its shutdown, not per map.
#pragma once

void AddGameCommands();
void RemoveGameCommands();
