// Monsters hunting the player in the sample game's lit room (maps/testroom as
// the content build made it), a game frame at a time.
//   ours/ai/hunt/<n>: one retro_run of the benchmarks' build of the core
//         with n test monsters spawned on a grid over the hall (past 16
//         packed over the hall, then the side room: 256 fill both), those
//         in the hall seeing the player, walking to the player over the
//         room's navigation file and swinging at it (the player in god
//         mode, so the hunt never ends); nothing is drawn (r_skipBackEnd) and the software rasterizer
//         runs on the calling thread, so the frame is the game's tic with its
//         scripts, animation, physics and routing, the renderer's front end,
//         plus the core's own loop (n = 0 measures the room alone). The
//         counters split the tic into think, physics, routing and the render
//         front end (host/FrameSplit.h), in microseconds a tic;
//   peer/ai/hunt/<n>: the yardstick, a plain loop of the queries the same
//         monsters ask of the same room each tic, in-process: a sight line
//         from the eye to the player's eye, the monster's box moved a walk
//         step along the floor with its ground check, and a route from its
//         navigation area to the player's.
// What ours costs over the peer is what the monster code adds to the clip
// world's traces and the navigation's routing; a 60 Hz tic has 16.7 ms.
#if __has_include("frontend/Frontend.h")

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <streams/file_stream.h>

#include "cm/CollisionModel_local.h"
#include "cm/SolidDecls.h"
#include "frontend/Frontend.h"
#include "host/BoxRoomHost.h"
#include "host/FrameSplit.h"
#include "fuzz/MemoryFileSystem.h"
#include "fuzz/QuietCommon.h"
#include "kalib/MapFile.h"
#include "kalib/geometry/TraceModel.h"
#include "vesk/ai/AAS_local.h"
#include "vesk/ai/AASFile.h"
#include "vesk/physics/Clip.h"
#include "vesk/physics/SlotBodyGame.h"
#include "vesk/physics/SwappedServices.h"

namespace {

const bool mathReady = (kaMath::Init(), true);

// Where the monsters stand, on the hall's floor clear of the pillar, the
// barrel and the medkit; the player starts at (-192, -64).
const float kGridX[] = {-60.0f, 20.0f, 100.0f, 200.0f};
const float kGridY[] = {-200.0f, -120.0f, 40.0f, 180.0f};
const kaVec3 kPlayer(-192.0f, -64.0f, 1.0f);
const kaVec3 kEye(0.0f, 0.0f, 68.0f);
const kaBounds kMonsterBox(kaVec3(-16, -16, 0), kaVec3(16, 16, 72));
constexpr int kSightMask = 1;           // solid
constexpr int kMoveMask = 1 | 65536 | 256;  // solid, monster clip and body
constexpr float kWalkStep = 96.0f / 60.0f;  // a walk's units per tic
constexpr int kTravelWalk = 0x2;
constexpr int kHuntFrames = 600;  // ten seconds of the hunt at 60 Hz

// The frames a run measures: kHuntFrames, or TAVRO_HUNT_FRAMES when set (a
// few frames under callgrind; the difference of two runs is the frames'
// instructions without the entering).
int HuntFrames() {
	const char *env = std::getenv("TAVRO_HUNT_FRAMES");
	const int n = env ? std::atoi(env) : 0;
	return n > 0 ? n : kHuntFrames;
}

// Whether a monster's box at (x, y) stays a unit clear of the rooms' walls,
// the pillar, the barrel, the medkit, the hurting strip, the doorway, the
// side room's own monster and the player's start.
bool ClearSpot(float x, float y) {
	auto near = [&](float minX, float minY, float maxX, float maxY) {
		return x > minX - 17 && x < maxX + 17 && y > minY - 17 && y < maxY + 17;
	};
	const bool hall = x >= -239 && x <= 239 && y >= -239 && y <= 239;
	const bool side = x >= 289 && x <= 622 && y >= -175 && y <= 175;
	return (hall || side) && !near(128, 96, 160, 128) && !near(-16, -16, 16, 16) && !near(-112, -76, -88, -52) &&
		!near(-256, -256, 256, -232) && !near(-224, -96, -160, -32) && !near(240, -112, 290, -16) &&
		!near(544, -80, 576, -48);
}

// The first 16 on the hall's grid, the rest packed over both rooms (33 units
// apart, a box of 32 each: 256 fit), the hall's spots first; fewer than n
// when the rooms are full.
std::vector<kaVec3> Grid(int n) {
	constexpr float kPitch = 33.0f;
	std::vector<kaVec3> spots;
	for (int i = 0; i < n && i < 16; i++) {
		spots.emplace_back(kGridX[i % 4], kGridY[(i / 4) % 4], 1.0f);
	}
	auto taken = [&](float x, float y) {
		for (const kaVec3 &s : spots) {
			if (std::fabs(s.x - x) < kPitch && std::fabs(s.y - y) < kPitch) return true;
		}
		return false;
	};
	for (float x = -239; x <= 622 && int(spots.size()) < n; x += kPitch) {
		for (float y = -239; y <= 239 && int(spots.size()) < n; y += kPitch) {
			if (ClearSpot(x, y) && !taken(x, y)) spots.emplace_back(x, y, 1.0f);
		}
	}
	return spots;
}

using box_room::BuildDir;

std::string ReadBuilt(const std::string &path) {
	std::ifstream in(BuildDir() + "/content/files/base/" + path, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

std::string ContentPath() { return box_room::ArchiveCopy("tavro-hunt"); }

// The core in the lit room with n monsters hunting the player; false when it
// cannot be had.
bool EnterTheHunt(tavro_test::Frontend &fe, int n, std::string &why) {
	// nothing is drawn from the start: the console lines typed below would
	// otherwise each take a frame drawn by the software rasterizer (the
	// engine may have written its own configuration there at the last exit)
	const std::string content = ContentPath();
	std::ofstream(std::filesystem::path(content).parent_path() / "skarn.cfg") << "set r_skipBackEnd 1\n";
	if (!fe.Open(frame_split::CorePath()) || !fe.LoadGame(content.c_str())) {
		why = "cannot load the core: " + fe.Error();
		return false;
	}
	for (int i = 0; i < 10000 && fe.audioCalls.empty(); i++) fe.Run();
	const size_t from = fe.log.size();
	box_room::Type(fe, {"map testroom"});
	for (int i = 0; i < 2000 && !box_room::LoggedSince(fe, from, "map load I/O census:"); i++) fe.Run();
	if (!box_room::LoggedSince(fe, from, "map load I/O census:")) {
		why = "the lit room did not load";
		return false;
	}
	fe.Run(120);
	const std::vector<kaVec3> spots = Grid(n);
	if (int(spots.size()) < n) {
		why = "the rooms hold only " + std::to_string(spots.size()) + " monsters";
		return false;
	}
	// the spawns from a file: typed, each line would take frames of the
	// hunt that the monsters spawned before it already run
	std::ofstream spawns(std::filesystem::path(content).parent_path() / "hunt_spawns.cfg");
	for (const kaVec3 &at : spots) {
		spawns << "spawn monster_test origin \"" << int(at.x) << " " << int(at.y) << " 1\"\n";
	}
	spawns.close();
	const std::vector<std::string> lines = {"god", "exec hunt_spawns.cfg", "listmonsters"};
	const size_t spawned = fe.log.size();
	box_room::Type(fe, lines);
	fe.Run(60);
	// the room's own monster waits behind the door
	if (!box_room::LoggedSince(fe, spawned, "..." + std::to_string(n + 1) + " monsters")) {
		why = "the monsters were not spawned";
		return false;
	}
	return true;
}

void OursHunt(benchmark::State &state) {
	// the software rasterizer's thread pool (what the core still draws)
	// would wake for every frame and drown the tic in its handovers
	setenv("LP_NUM_THREADS", "0", 0);
	tavro_test::FrontendOptions options;
	options.readFrames = false;
	tavro_test::Frontend fe(options);
	std::string why;
	frame_split::Counters split;
	if (!EnterTheHunt(fe, int(state.range(0)), why) || !split.Start(fe, why)) {
		state.SkipWithError(why.c_str());
		return;
	}
	// TAVRO_HUNT_HASH set: every monster's origin and velocity after each
	// frame folded into one digest, printed at the end, for checking that a
	// change keeps the ways the monsters take to the bit
	using digest_t = uint64_t (*)(uint64_t);
	const digest_t digest =
		std::getenv("TAVRO_HUNT_HASH") ? reinterpret_cast<digest_t>(fe.Symbol("tavro_monster_motion_digest")) : nullptr;
	uint64_t motion = 14695981039346656037ull;
	int frames = 0;
	for (auto _ : state) {
		fe.Run();
		if (digest) {
			motion = digest(motion);
			frames++;
		}
	}
	if (digest) {
		std::printf("hunt/%d motion digest %016llx over %d frames\n", int(state.range(0)),
			static_cast<unsigned long long>(motion), frames);
	}
	state.counters["monsters"] = double(state.range(0));
	split.Report(state);
	fe.UnloadGame();
}

// The lit room's clip world and navigation file, read from the content
// build's files, made for one benchmark and gone with it.
class LitRoom {
public:
	LitRoom() : game(clip, 32, kaVec3(0.0f, 0.0f, -1066.0f)) {
		const std::string map = ReadBuilt("maps/testroom.map");
		files.SetFile(reinterpret_cast<const uint8_t *>(map.data()), map.size());
		loaded = clipLoaded = !map.empty() && mapFile.Parse("maps/testroom.map");
		files.SetFile(nullptr, 0);
		if (clipLoaded) {
			collisionModelManagerLocal.LoadMap(&mapFile);
			clip.Init();
		}
		const std::string nav = ReadBuilt("maps/testroom.aas48");
		files.SetFile(reinterpret_cast<const uint8_t *>(nav.data()), nav.size());
		kaAASFileLocal *file = new kaAASFileLocal;
		// the second line of the file holds the CRC of the map it was made for
		const size_t line = nav.find('\n');
		const unsigned crc =
			line == std::string::npos ? 0 : unsigned(std::strtoul(nav.c_str() + line + 1, nullptr, 10));
		if (loaded && file->Load("maps/testroom.aas48", crc)) {
			aas.file = file;
			aas.SetupRouting();
		} else {
			delete file;
			loaded = false;
		}
		files.SetFile(nullptr, 0);
		trm.SetupBox(kMonsterBox);
		box = std::make_unique<kaClipModel>(trm);
	}
	~LitRoom() {
		box.reset();
		aas.Shutdown();
		if (clipLoaded) {
			clip.Shutdown();
			kaClipModel::ClearTraceModelCache();
			collisionModelManagerLocal.FreeMap();
		}
	}

	kaClip clip;
	SlotBodyGame game;
	cm_test::SolidDecls decls;
	QuietCommon quiet;
	MemoryFileSystem files;
	SwappedServices swapped{&decls, &game, &quiet, &files};
	kaMapFile mapFile;
	kaAASLocal aas;
	kaTraceModel trm;
	std::unique_ptr<kaClipModel> box;
	bool loaded = false, clipLoaded = false;
};

void PeerHunt(benchmark::State &state) {
	LitRoom room;
	if (!room.loaded) {
		state.SkipWithError("no lit room: build the sample content first");
		return;
	}
	const std::vector<kaVec3> spots = Grid(int(state.range(0)));
	const int goalArea = room.aas.PointAreaNum(kPlayer + kaVec3(0, 0, 4));
	int routed = 0;
	for (auto _ : state) {
		for (const kaVec3 &at : spots) {
			trace_t tr;
			room.clip.Translation(tr, at + kEye, kPlayer + kEye, nullptr, mat3_identity, kSightMask, nullptr);
			kaVec3 step = kPlayer - at;
			step.z = 0.0f;
			step.Normalize();
			room.clip.Translation(tr, at, at + step * kWalkStep, room.box.get(), mat3_identity, kMoveMask, nullptr);
			room.clip.Translation(tr, tr.endPos, tr.endPos - kaVec3(0, 0, 1), room.box.get(), mat3_identity,
				kMoveMask, nullptr);
			const int area = room.aas.PointAreaNum(at + kaVec3(0, 0, 4));
			int travelTime = 0;
			const kaReachability *reach = nullptr;
			routed += room.aas.RouteToGoalArea(area, at, goalArea, kTravelWalk, travelTime, &reach);
		}
	}
	state.counters["monsters"] = double(state.range(0));
	state.counters["routed"] = double(routed) / double(state.iterations());
}

// The hunt is entered once a run (core, map, monsters: several seconds), so a
// run has a fixed length instead of the rounds of growing length the library
// would start afresh for a short frame.
BENCHMARK(OursHunt)->Name("ours/ai/hunt")->Arg(0)->Arg(16)->Arg(32)->Arg(64)->Arg(128)->Arg(256)->Iterations(HuntFrames())->Unit(benchmark::kMicrosecond);
BENCHMARK(PeerHunt)->Name("peer/ai/hunt")->Arg(0)->Arg(16)->Arg(32)->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMicrosecond);

}  // namespace

#endif
