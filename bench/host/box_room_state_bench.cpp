// retro_serialize and retro_unserialize of the box room with 100 more
// entities (animated figures standing on a grid), through the shipped core
// on the sample game: milliseconds to build and copy a state, and to restore
// it (the restore reloads the map). No yardstick: the host is measured on its
// own, against a frame and a map load of its own.
#if __has_include("frontend/Frontend.h")

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BoxRoomHost.h"
#include "frontend/Frontend.h"

namespace {

constexpr int kExtraEntities = 100;

// The entities of a map file: each has its classname.
int MapEntities(const std::filesystem::path &map) {
	std::ifstream in(map);
	int count = 0;
	for (std::string line; std::getline(in, line);) {
		count += line.find("\"classname\"") != std::string::npos;
	}
	return count;
}

// The sample game's files loose in <dir>/base beside an empty archive, the
// box room with the figures added; the content path. entities is what the
// map then holds.
std::string BoxRoomWithFigures(const std::string &dir, int &entities) {
	const std::filesystem::path base = box_room::CopySampleContent(dir);
	entities = MapEntities(base / "maps/testbox.map") + kExtraEntities;
	std::ofstream(base / "def/bench.def") << "entityDef bench_figure\n{\n\t\"spawnclass\"\t\"kaAnimatedEntity\"\n"
											 "\t\"model\"\t\"player_test\"\n}\n";
	std::ofstream map(base / "maps/testbox.map", std::ios::app);
	for (int i = 0; i < kExtraEntities; i++) {
		map << "// entity " << i + 2 << "\n{\n\"classname\" \"bench_figure\"\n\"name\" \"figure" << i << "\"\n\"origin\" \""
			<< -200 + (i % 10) * 40 << " " << -200 + (i / 10) * 40 << " 1\"\n}\n";
	}
	return box_room::EmptyArchive(base);
}

// The count of the last "N entities spawned" line of the log, or -1.
int SpawnedEntities(const tavro_test::Frontend &fe) {
	int count = -1;
	for (const tavro_test::LogLine &line : fe.log) {
		const size_t at = line.text.find(" entities spawned");
		if (at == std::string::npos) continue;
		size_t start = at;
		while (start > 0 && isdigit(static_cast<unsigned char>(line.text[start - 1]))) start--;
		if (start < at) count = std::stoi(line.text.substr(start, at - start));
	}
	return count;
}

// The core in the box room with the figures; null on failure.
std::unique_ptr<tavro_test::Frontend> IntoTheBoxRoom(const std::string &dir, std::string &why) {
	int entities = 0;
	const std::string content = BoxRoomWithFigures(dir, entities);
	std::unique_ptr<tavro_test::Frontend> fe = box_room::IntoTheBoxRoom(dir, content, why);
	// The game spawns entities of its own beside the map's (the player's
	// weapon, say), so the count may exceed the map's; fewer means figures
	// were refused.
	if (fe && SpawnedEntities(*fe) < entities) {
		why = "the figures did not spawn";
		return nullptr;
	}
	return fe;
}

// Each iteration runs a frame (a new tic, so the image is built afresh),
// then times the half of the round trip the case measures.
void BoxRoomState(benchmark::State &state, bool restore) {
	char dir[] = "/tmp/tavro_bench_XXXXXX";
	if (!mkdtemp(dir)) {
		state.SkipWithError("no temporary folder");
		return;
	}
	std::string why;
	std::unique_ptr<tavro_test::Frontend> fe = IntoTheBoxRoom(dir, why);
	std::vector<uint8_t> buffer;
	for (auto _ : state) {
		if (!fe) {
			state.SkipWithError(why.c_str());
			break;
		}
		fe->Run();
		const auto start = std::chrono::steady_clock::now();
		buffer.resize(fe->Core().serialize_size());
		const bool saved = fe->Core().serialize(buffer.data(), buffer.size());
		const auto saveEnd = std::chrono::steady_clock::now();
		const bool restored = fe->Core().unserialize(buffer.data(), buffer.size());
		const auto end = std::chrono::steady_clock::now();
		if (!saved || !restored) {
			state.SkipWithError("the state did not round-trip");
			break;
		}
		state.SetIterationTime(std::chrono::duration<double>(restore ? end - saveEnd : saveEnd - start).count());
	}
	state.counters["state_bytes"] = static_cast<double>(buffer.size());
	if (fe) fe->UnloadGame();
	fe.reset();
	std::filesystem::remove_all(dir);
}

}  // namespace

BENCHMARK_CAPTURE(BoxRoomState, serialize, false)
	->Name("ours/host/box_room_100_entities_serialize")
	->UseManualTime()
	->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BoxRoomState, unserialize, true)
	->Name("ours/host/box_room_100_entities_unserialize")
	->UseManualTime()
	->Unit(benchmark::kMillisecond);

#endif
