// The frame runner the tour's frame benchmarks share: the shipped core on
// the shipped archive at its default settings, every frame drawn, one of
// the tour's maps loaded at the console (and console lines typed there, to
// place the player), then the keys a walk holds, frame by frame, through
// the measured frames: the core's time per retro_run (the frontend's
// read-back apart, as the test frontend's report gives it) and its
// thread's processor time, and the longest frame by each.
// No yardstick: the budget is the 16.7 ms of a 60 Hz frame.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "BoxRoomHost.h"
#include "frontend/Frontend.h"

namespace tour_frames {

constexpr int kFrames = 480;  // eight seconds at 60 Hz

// A walk through one map: the map, the console lines typed once it has
// loaded, and whether the keyboard key is down at the measured frame (0 the
// first).
struct TourWalk {
	std::string map;
	std::vector<std::string> setup;
	std::function<bool(int frame, unsigned key)> held;
};

// The map loaded and its loading screen faded, the setup typed; false, with
// the benchmark's error set, when the core did not start or the map did not
// load.
inline bool IntoTheMap(benchmark::State &state, tavro_test::Frontend &fe, const TourWalk &walk) {
	if (!fe.Open(box_room::BuildDir() + "/tavro_libretro.so") ||
		!fe.LoadGame(box_room::ArchiveCopy("tavro-bench-" + walk.map).c_str())) {
		state.SkipWithError(("cannot start the core: " + fe.Error()).c_str());
		return false;
	}
	fe.Run(15);
	const size_t from = fe.log.size();
	const std::string loaded = "msec to load " + walk.map;
	box_room::Type(fe, {"map " + walk.map});
	for (int i = 0; i < 300 && !box_room::LoggedSince(fe, from, loaded); i++) fe.Run();
	if (!box_room::LoggedSince(fe, from, loaded)) {
		state.SkipWithError((walk.map + " did not load").c_str());
		return false;
	}
	fe.Run(75);  // the loading screen's fade
	if (!walk.setup.empty()) box_room::Type(fe, walk.setup);
	return true;
}

// The walk's frames measured, one a benchmark iteration.
inline void RunTourFrames(benchmark::State &state, const TourWalk &walk) {
	tavro_test::FrontendOptions options;
	options.readFrames = false;
	tavro_test::Frontend fe(options);
	if (!IntoTheMap(state, fe, walk)) return;
	int frame = 0;
	fe.input = [&frame, &walk](unsigned port, unsigned device, unsigned, unsigned id) -> int16_t {
		return port == 0 && device == RETRO_DEVICE_KEYBOARD && walk.held(frame, id);
	};
	int64_t longest = 0, longestCpu = 0, cpu = 0;
	for (auto _ : state) {
		fe.Run();
		const int64_t us = fe.runMicroseconds.back();
		longest = std::max(longest, us);
		longestCpu = std::max(longestCpu, fe.runCpuMicroseconds.back());
		cpu += fe.runCpuMicroseconds.back();
		state.SetIterationTime(double(us) / 1e6);
		frame++;
	}
	fe.input = nullptr;
	// on a shared machine the wall clock's longest frame is where the core
	// waited for a processor; the core thread's own time is its work
	state.counters["longest_us"] = double(longest);
	state.counters["cpu_us"] = double(cpu) / double(std::max(frame, 1));
	state.counters["longest_cpu_us"] = double(longestCpu);
	fe.UnloadGame();
}

}  // namespace tour_frames

// The benchmark of a walk, named ours/frame/<map>, over kFrames frames.
#define TOUR_FRAMES_BENCHMARK(function, name)    \
	BENCHMARK(function)                          \
		->Name(name)                             \
		->UseManualTime()                        \
		->Iterations(tour_frames::kFrames)       \
		->Unit(benchmark::kMicrosecond)
