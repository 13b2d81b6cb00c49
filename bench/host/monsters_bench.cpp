// Game tics of the box room with 32 and 128 monsters standing on a grid,
// through the shipped core on the sample game, the room's navigation file
// written beside its map (one area over the floor). Idle monsters run an
// empty script; walking ones cycle the walk anim on their legs, whose move
// the think applies each tic. Milliseconds per frame (the tic and its
// drawing), beside the room without monsters. No yardstick: the host is
// measured on its own.
#if __has_include("frontend/Frontend.h")

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "BoxRoomHost.h"
#include "BoxRoomNavigation.h"
#include "frontend/Frontend.h"

namespace {

const char *const MONSTER_FIELDS =
	"boolean AI_TALK; boolean AI_DAMAGE; boolean AI_PAIN; float AI_SPECIAL_DAMAGE; boolean AI_DEAD;\n"
	"boolean AI_ENEMY_VISIBLE; boolean AI_ENEMY_IN_FOV; boolean AI_ENEMY_DEAD; boolean AI_MOVE_DONE;\n"
	"boolean AI_ONGROUND; boolean AI_ACTIVATED; boolean AI_FORWARD; boolean AI_JUMP; boolean AI_BLOCKED;\n"
	"boolean AI_OBSTACLE_IN_PATH; boolean AI_DEST_UNREACHABLE; boolean AI_HIT_ENEMY; boolean AI_PUSHED;\n";

// The sample game's files loose in <dir>/base beside an empty archive, the
// box room with the monsters added and its navigation file; the content
// path, or "" when the navigation could not be written.
std::string BoxRoomWithMonsters(const std::string &dir, int count, bool walking) {
	const std::filesystem::path base = box_room::CopySampleContent(dir);
	std::ofstream(base / "def/bench_monster.def")
		<< "entityDef bench_monster\n{\n\t\"spawnclass\"\t\"kaAI\"\n\t\"scriptobject\"\t\"bench_monster\"\n"
		   "\t\"model\"\t\"actor_test\"\n\t\"mins\"\t\"-10 -10 0\"\n\t\"maxs\"\t\"10 10 70\"\n"
		   "\t\"health\"\t\"100\"\n\t\"use_aas\"\t\"aas48\"\n}\n";
	std::ofstream(base / "script/vorn_main.script", std::ios::app)
		<< "\nobject bench_monster {\n"
		<< MONSTER_FIELDS << "void init(); };\nvoid bench_monster::init() { "
		<< (walking ? "playCycle(2, \"walk\"); " : "") << "}\n";
	std::ofstream map(base / "maps/testbox.map", std::ios::app);
	// a grid with a row to spare, leaving out the spots the player's box
	// would overlap where it spawns (the spawn kills an actor standing there)
	const int side = count > 32 ? 16 : 8, rows = count / side + 1;
	for (int slot = 0, i = 0; i < count && slot < side * rows; slot++) {
		const int x = -180 + (slot % side) * 360 / side, y = -180 + (slot / side) * 360 / rows;
		if (abs(x) < 32 && abs(y) < 32) continue;
		map << "// entity monster " << i << "\n{\n\"classname\" \"bench_monster\"\n\"name\" \"monster" << i
			<< "\"\n\"origin\" \"" << x << " " << y << " 1\"\n\"angle\" \"" << (i * 45) % 360 << "\"\n}\n";
		i++;
	}
	map.close();
	if (!box_room::WriteNavigation(base.string())) {
		return "";
	}
	return box_room::EmptyArchive(base);
}

// The core in the box room with the monsters; null on failure.
std::unique_ptr<tavro_test::Frontend> IntoTheBoxRoom(const std::string &dir, int count, bool walking,
	std::string &why) {
	const std::string content = BoxRoomWithMonsters(dir, count, walking);
	if (content.empty()) {
		why = "cannot write the room's navigation file";
		return nullptr;
	}
	std::unique_ptr<tavro_test::Frontend> fe = box_room::IntoTheBoxRoom(dir, content, why);
	if (fe && count && fe->Logged("has no AAS file")) {
		why = "the monsters found no navigation file";
		return nullptr;
	}
	return fe;
}

void BoxRoomMonsters(benchmark::State &state, bool walking) {
	char dir[] = "/tmp/tavro_bench_XXXXXX";
	if (!mkdtemp(dir)) {
		state.SkipWithError("no temporary folder");
		return;
	}
	const int count = int(state.range(0));
	std::string why;
	std::unique_ptr<tavro_test::Frontend> fe = IntoTheBoxRoom(dir, count, walking, why);
	for (auto _ : state) {
		if (!fe) {
			state.SkipWithError(why.c_str());
			break;
		}
		const auto start = std::chrono::steady_clock::now();
		fe->Run();
		state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
	}
	state.counters["monsters"] = double(count);
	if (fe) {
		fe->UnloadGame();
	}
	fe.reset();
	std::filesystem::remove_all(dir);
}

}  // namespace

BENCHMARK_CAPTURE(BoxRoomMonsters, idle, false)
	->Name("ours/host/box_room_monsters_idle")
	->Arg(0)
	->Arg(32)
	->Arg(128)
	->UseManualTime()
	->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BoxRoomMonsters, walking, true)
	->Name("ours/host/box_room_monsters_walking")
	->Arg(32)
	->Arg(128)
	->UseManualTime()
	->Unit(benchmark::kMillisecond);

#endif
