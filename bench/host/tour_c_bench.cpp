// The tour's yard as a player sees it: the shipped core on the shipped
// archive at its default settings, every frame drawn, the player walking up
// to the cart, getting in and driving it down the yard, steering right for
// a while: the core's time per retro_run (the frontend's read-back apart, as
// the test frontend's report gives it) and its thread's processor time, and
// the longest frame of the drive by each.
//   ours/frame/tour_c: 480 frames, from the start, into the cart and driving.
// No yardstick: the budget is the 16.7 ms of a 60 Hz frame.
#if __has_include("frontend/Frontend.h")

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "BoxRoomHost.h"
#include "frontend/Frontend.h"

namespace {

constexpr int kFrames = 480;     // eight seconds at 60 Hz
constexpr int kEnterFrame = 70;  // the use key, once the player stands behind the seat

void YardFrames(benchmark::State &state) {
	tavro_test::FrontendOptions options;
	options.readFrames = false;
	tavro_test::Frontend fe(options);
	if (!fe.Open(box_room::BuildDir() + "/tavro_libretro.so") ||
		!fe.LoadGame(box_room::ArchiveCopy("tavro-bench-tour-c").c_str())) {
		state.SkipWithError(("cannot start the core: " + fe.Error()).c_str());
		return;
	}
	fe.Run(15);
	const size_t from = fe.log.size();
	box_room::Type(fe, {"map tour_c"});
	for (int i = 0; i < 300 && !box_room::LoggedSince(fe, from, "msec to load tour_c"); i++) fe.Run();
	if (!box_room::LoggedSince(fe, from, "msec to load tour_c")) {
		state.SkipWithError("the tour's yard did not load");
		return;
	}
	fe.Run(75);  // the loading screen's fade
	// W held throughout but for the frames about the use key (E); D held
	// for a second of the drive
	int frame = 0;
	fe.input = [&frame](unsigned port, unsigned device, unsigned, unsigned id) -> int16_t {
		if (port != 0 || device != RETRO_DEVICE_KEYBOARD) return 0;
		if (id == 'e') return frame == kEnterFrame;
		if (id == 'w') return frame < kEnterFrame - 5 || frame > kEnterFrame + 5;
		if (id == 'd') return frame > 240 && frame < 300;
		return 0;
	};
	int64_t longest = 0, longestCpu = 0, cpu = 0;
	for (auto _ : state) {
		fe.Run();
		frame++;
		const int64_t us = fe.runMicroseconds.back();
		longest = std::max(longest, us);
		longestCpu = std::max(longestCpu, fe.runCpuMicroseconds.back());
		cpu += fe.runCpuMicroseconds.back();
		state.SetIterationTime(double(us) / 1e6);
	}
	fe.input = nullptr;
	// on a shared machine the wall clock's longest frame is where the core
	// waited for a processor; the core thread's own time is its work
	state.counters["longest_us"] = double(longest);
	state.counters["cpu_us"] = double(cpu) / double(kFrames);
	state.counters["longest_cpu_us"] = double(longestCpu);
	fe.UnloadGame();
}

}  // namespace

BENCHMARK(YardFrames)
	->Name("ours/frame/tour_c")
	->UseManualTime()
	->Iterations(kFrames)
	->Unit(benchmark::kMicrosecond);

#endif
