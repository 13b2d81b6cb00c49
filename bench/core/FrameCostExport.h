// What the benchmarks' build of the core exports beside the libretro entry
// points: the game frame's cost by part (vesk/gamesys/FrameCost.h), and
// what a benchmark's own clients need to join the core's server.
#pragma once

#include <cstdint>

#include "vesk/gamesys/FrameCost.h"

// Starts measuring from 0.
extern "C" void tavro_frame_cost_start(void);
// The totals since the start.
extern "C" frameCostTotals_t tavro_frame_cost_totals(void);
// The server's data checksum (what a connecting client must present).
extern "C" int tavro_server_data_checksum(void);
// The digest folded on with every monster's number, origin and velocity
// (in the game's order of spawned entities).
extern "C" uint64_t tavro_monster_motion_digest(uint64_t digest);
