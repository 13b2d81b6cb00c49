// What the benchmarks' build of the core exports beside the libretro entry
// points: the game frame's cost by part (vesk/gamesys/FrameCost.h).
#pragma once

#include "vesk/gamesys/FrameCost.h"

// Starts measuring from 0.
extern "C" void tavro_frame_cost_start(void);
// The totals since the start.
extern "C" frameCostTotals_t tavro_frame_cost_totals(void);
