// retro_serialize and retro_unserialize of a state in a game, as run-ahead and
// rewind call them every frame: microseconds for the pair, through the test
// build of the core with a scripted session writing a save game of 2 MiB and
// a sound world with 64 KiB of mixer state.
#if __has_include("frontend/Frontend.h")

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "frontend/Frontend.h"
#include "frontend/testcore/EngineDouble.h"

namespace {

std::string TestCorePath() {
	char exe[4096];
	const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
	std::string path = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string("./bench/x");
	path = path.substr(0, path.rfind('/'));  // bench/
	return path.substr(0, path.rfind('/')) + "/tavro_testcore.so";
}

void SerializeUnserialize(benchmark::State &state) {
	tavro_test::FrontendOptions options;
	options.readFrames = false;
	tavro_test::Frontend fe(options);
	char dir[] = "/tmp/tavro_bench_XXXXXX";
	if (!fe.Open(TestCorePath()) || !mkdtemp(dir)) {
		state.SkipWithError(("cannot open the test core: " + fe.Error()).c_str());
		return;
	}
	auto find = reinterpret_cast<engineDouble_t *(*)()>(fe.Symbol("tavro_engine_double"));
	engineDouble_t *engine = find();
	engine->startupCalls = 0;
	engine->mapLoaded = true;
	engine->soundPlaying = true;
	engine->saveBytes = 2 << 20;
	engine->dspBytes = 64 << 10;
	const std::string content = std::string(dir) + "/base/pak000.pk4";
	if (!fe.LoadGame(content.c_str())) {
		state.SkipWithError("cannot load");
		return;
	}
	fe.Run(2);
	std::vector<uint8_t> buffer;
	for (auto _ : state) {
		fe.Run();  // a new tic: the image is built afresh
		const auto start = std::chrono::steady_clock::now();
		buffer.resize(fe.Core().serialize_size());
		const bool saved = fe.Core().serialize(buffer.data(), buffer.size());
		const bool restored = fe.Core().unserialize(buffer.data(), buffer.size());
		const auto end = std::chrono::steady_clock::now();
		if (!saved || !restored) {
			state.SkipWithError("the state did not round-trip");
			break;
		}
		state.SetIterationTime(std::chrono::duration<double>(end - start).count());
	}
	state.counters["state_bytes"] = static_cast<double>(buffer.size());
	fe.UnloadGame();
	rmdir(dir);
}

}  // namespace

BENCHMARK(SerializeUnserialize)
	->Name("ours/host/serialize_unserialize_in_game")
	->UseManualTime()
	->Unit(benchmark::kMicrosecond);

#endif
