// The game frame's budget: a retro_run of the benchmarks' build of the core
// on the sample game, split into the game's think, physics and routing and
// the renderer's front end, each in microseconds a game tic (the counters;
// host/FrameSplit.h), beside the whole frame. Nothing is drawn
// (r_skipBackEnd from the start): the GL back end's cost is the frame
// table's read-back in docs/performance.md, a cost of the GPU. The scenes:
//   ours/frame/box_room: the box room as shipped, the player standing;
//   ours/frame/box_room_64: the box room with 64 entities of every kind the
//         game has: 8 movers (4 turning, 4 bobbing), 8 doors, 8 items, 8
//         monsters hunting the player (in god mode) over a navigation file
//         written for the room, 8 figures playing their idle, 8 crates (rigid bodies),
//         8 ragdolls (articulated figures) and about 8 projectiles in
//         flight, launched from the middle of the room by its level script
//         and replaced as they hit the walls.
// The lit room with 16 monsters is ours/ai/hunt/16 (vesk/ai). Each issue
// that adds a kind of entity adds it to the 64-entity scene. No yardstick:
// no library runs this game's frame; the budget is the 16.7 ms of a 60 Hz
// frame.
#if __has_include("frontend/Frontend.h")

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BoxRoomHost.h"
#include "BoxRoomNavigation.h"
#include "FrameSplit.h"
#include "frontend/Frontend.h"

namespace {

constexpr int kFrames = 600;  // ten seconds of play at 60 Hz

// The 64-entity scene's placed entities (the projectiles come from the
// level script): classname, how many, and the keys they need.
struct Kind {
	const char *classname;
	int count;
	const char *keys;
};
const Kind kKinds[] = {
	{"func_rotating", 4, "\"model\" \"models/props/crate.ase\"\n\"speed\" \"90\"\n"},
	{"func_bobbing", 4, "\"model\" \"models/props/crate.ase\"\n\"height\" \"16\"\n\"speed\" \"2\"\n"},
	{"func_door", 8, "\"model\" \"models/props/crate.ase\"\n\"angle\" \"90\"\n"},
	{"item_medkit", 8, ""},
	{"monster_test", 8, ""},
	{"func_animate", 8, "\"model\" \"player_test\"\n\"start_anim\" \"idle\"\n"},
	{"moveable_crate", 8, ""},
	{"ragdoll_test", 8, ""},
};
constexpr int kMonsters = 8;

// The scene's own entity definition: a projectile slow enough that about
// eight are in flight from one launch every 0.15 s.
const char *const kDefs =
	"entityDef bench_projectile\n{\n\t\"inherit\"\t\"projectile_test\"\n\t\"velocity\"\t\"200 0 0\"\n}\n";

// The level script: a projectile launched every 0.15 s from the middle of
// the room, above every entity's head, turning 37 degrees from one to the
// next.
const char *const kLevelScript =
	"void bench_shots() {\n"
	"\tentity shot;\n\tvector angles;\n\tvector dir;\n\tvector from = '0 0 100';\n"
	"\twhile (1) {\n"
	"\t\tshot = sys.spawn(\"bench_projectile\");\n"
	"\t\tdir = sys.angToForward(angles);\n"
	"\t\tshot.projectileCreateProjectile($player1, from, dir);\n"
	"\t\tshot.projectileLaunchProjectile(from, dir, '0 0 0');\n"
	"\t\tangles_y = angles_y + 37;\n"
	"\t\tsys.wait(0.15);\n"
	"\t}\n}\n"
	"void main() {\n\tthread bench_shots();\n}\n";

// The cells of an 8 x 8 grid over the floor 56 units apart, without the four
// around the player's start in the middle.
std::vector<std::pair<int, int>> Cells() {
	std::vector<std::pair<int, int>> cells;
	for (int row = 0; row < 8; row++) {
		for (int col = 0; col < 8; col++) {
			if ((row == 3 || row == 4) && (col == 3 || col == 4)) continue;
			cells.emplace_back(-196 + col * 56, -196 + row * 56);
		}
	}
	return cells;
}

// Nothing drawn from the start (the engine's configuration file beside the
// game's folders).
void SkipBackEnd(const std::filesystem::path &base) {
	std::ofstream(base / "skarn.cfg") << "set r_skipBackEnd 1\n";
}

// The sample game's files loose in <dir>/base beside an empty archive, the
// box room with the scene's entities when `scene`; the content path, "" when
// the room's navigation could not be written.
std::string BoxRoom(const std::string &dir, bool scene) {
	const std::filesystem::path base = box_room::CopySampleContent(dir);
	SkipBackEnd(base);
	if (!scene) {
		return box_room::EmptyArchive(base);
	}
	std::ofstream(base / "def/bench_frame.def") << kDefs;
	std::ofstream(base / "maps/testbox.script") << kLevelScript;
	std::ofstream map(base / "maps/testbox.map", std::ios::app);
	const std::vector<std::pair<int, int>> cells = Cells();
	int n = 0;
	for (const Kind &kind : kKinds) {
		for (int i = 0; i < kind.count; i++, n++) {
			map << "// entity bench " << n << "\n{\n\"classname\" \"" << kind.classname << "\"\n\"name\" \"bench" << n
				<< "\"\n\"origin\" \"" << cells[size_t(n)].first << " " << cells[size_t(n)].second << " 1\"\n"
				<< kind.keys << "}\n";
		}
	}
	map.close();
	if (!box_room::WriteNavigation(base.string())) {
		return "";
	}
	return box_room::EmptyArchive(base);
}

void Frames(benchmark::State &state, bool scene) {
	char dir[] = "/tmp/tavro_bench_XXXXXX";
	if (!mkdtemp(dir)) {
		state.SkipWithError("no temporary folder");
		return;
	}
	std::string why;
	const std::string content = BoxRoom(dir, scene);
	std::unique_ptr<tavro_test::Frontend> fe;
	if (content.empty()) {
		why = "cannot write the room's navigation file";
	} else {
		fe = box_room::IntoTheBoxRoom(dir, content, why, frame_split::CorePath());
	}
	if (fe && scene) {
		const size_t from = fe->log.size();
		box_room::Type(*fe, {"god", "listmonsters"});
		// the level script's projectiles are at work a second later
		fe->Run(60);
		if (!box_room::LoggedSince(*fe, from, "..." + std::to_string(kMonsters) + " monsters")) {
			why = "the scene's monsters did not spawn";
			fe.reset();
		}
	}
	frame_split::Counters split;
	if (!fe || !split.Start(*fe, why)) {
		state.SkipWithError(why.c_str());
	} else {
		for (auto _ : state) fe->Run();
		split.Report(state);
		fe->UnloadGame();
	}
	fe.reset();
	std::filesystem::remove_all(dir);
}

// The scene is set up once a run (several seconds), so a run has a fixed
// length.
BENCHMARK_CAPTURE(Frames, box_room, false)->Name("ours/frame/box_room")->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Frames, box_room_64, true)
	->Name("ours/frame/box_room_64")
	->Iterations(kFrames)
	->Unit(benchmark::kMicrosecond);

}  // namespace

#endif
