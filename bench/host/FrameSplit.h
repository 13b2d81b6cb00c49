// The game frame split into its parts (think, physics, routing, render front
// end, a server's snapshot writing), as the benchmarks' build of the core counts them
// (bench/core/FrameCostExport.h): a case runs that core, starts the counters
// once its scene is set, and at the end reports each part's microseconds per
// game tic as a counter beside the frame's whole time.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

#include "core/FrameCostExport.h"
#include "frontend/Frontend.h"
#include "host/BoxRoomHost.h"

namespace frame_split {

// The benchmarks' build of the core.
inline std::string CorePath() { return box_room::BuildDir() + "/tavro_benchcore.so"; }

class Counters {
public:
	// Finds the counters in the loaded core and starts them; false with the
	// reason when the core has none.
	bool Start(const tavro_test::Frontend &fe, std::string &why) {
		start = reinterpret_cast<decltype(start)>(fe.Symbol("tavro_frame_cost_start"));
		totals = reinterpret_cast<decltype(totals)>(fe.Symbol("tavro_frame_cost_totals"));
		if (!start || !totals) {
			why = "the core keeps no frame cost counters: load " + CorePath();
			return false;
		}
		start();
		return true;
	}

	// Each part's microseconds per game tic since the start, and the tics per
	// frame; an error when no tic ran, which a scene that ran must have.
	void Report(benchmark::State &state) const {
		if (!totals) {
			return;
		}
		const frameCostTotals_t t = totals();
		if (t.tics == 0) {
			state.SkipWithError("no game tic ran: the scene is not playing");
			return;
		}
		static const char *const names[FRAME_COST_PARTS] = {"think_us", "physics_us", "routing_us", "render_us", "snapshot_us"};
		double sum = 0.0;
		for (int i = 0; i < FRAME_COST_PARTS; i++) {
			const double us = double(t.nanoseconds[i]) / 1000.0 / double(t.tics);
			state.counters[names[i]] = us;
			sum += us;
		}
		state.counters["parts_us"] = sum;
		if (state.iterations() > 0) {
			state.counters["tics_per_frame"] = double(t.tics) / double(state.iterations());
		}
	}

private:
	void (*start)() = nullptr;
	frameCostTotals_t (*totals)() = nullptr;
};

}  // namespace frame_split
