// retro_run as a frontend sees it: microseconds per frame in steady state, and
// the longest single frame of the boot, on the sample content, through the
// built core and the test frontend.
#if __has_include("frontend/Frontend.h")

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <streams/file_stream.h>

#include "frontend/Frontend.h"
#include "BoxRoomHost.h"

namespace {

using box_room::BuildDir;

std::string CorePath() {
	const char *env = getenv("TAVRO_CORE");
	return env ? env : BuildDir() + "/tavro_libretro.so";
}

std::string ContentPath() { return box_room::ArchiveCopy("tavro-bench"); }

tavro_test::FrontendOptions Quiet() {
	tavro_test::FrontendOptions options;
	options.readFrames = false;
	return options;
}

// Runs the boot: frames until the first that hands over audio.
int Boot(tavro_test::Frontend &fe) {
	for (int i = 0; i < 10000 && fe.audioCalls.empty(); i++) fe.Run();
	return fe.runs;
}

void RetroRunSteady(benchmark::State &state) {
	tavro_test::Frontend fe(Quiet());
	if (!fe.Open(CorePath()) || !fe.LoadGame(ContentPath().c_str())) {
		state.SkipWithError(("cannot load the core: " + fe.Error()).c_str());
		return;
	}
	Boot(fe);
	for (auto _ : state) fe.Run();
	fe.UnloadGame();
}

void RetroRunBootLongest(benchmark::State &state) {
	int frames = 0;
	for (auto _ : state) {
		tavro_test::Frontend fe(Quiet());
		if (!fe.Open(CorePath()) || !fe.LoadGame(ContentPath().c_str())) {
			state.SkipWithError(("cannot load the core: " + fe.Error()).c_str());
			return;
		}
		frames = Boot(fe);
		const int64_t longest = *std::max_element(fe.runMicroseconds.begin(), fe.runMicroseconds.end());
		state.SetIterationTime(static_cast<double>(longest) / 1e6);
		fe.UnloadGame();
	}
	state.counters["boot_frames"] = frames;
}

}  // namespace

BENCHMARK(RetroRunSteady)->Name("ours/host/retro_run_steady")->Unit(benchmark::kMicrosecond);
BENCHMARK(RetroRunBootLongest)
	->Name("ours/host/retro_run_boot_longest")
	->UseManualTime()
	->Iterations(5)
	->Unit(benchmark::kMicrosecond);

#endif
