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
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "BoxRoomHost.h"
#include "QuietHost.h"
#include "frontend/Frontend.h"
#include "kalib/Lib.h"
#include "kalib/MapFile.h"
#include "kalib/services/File.h"
#include "kalib/services/FileSystem.h"
#include "support/AASBuilder.h"
#include "vesk/ai/AASFile.h"

namespace {

// Reads files by their disk paths and writes the one file asked for to disk,
// so that the navigation writer and the map reader of this program work on
// the copied content.
class DiskFiles : public kaFileSystem {
public:
	explicit DiskFiles(const std::string &writeTo_) : writeTo(writeTo_) {}
	int ReadFile(const char *, void **buffer, fileTime_t *) override {
		if (buffer) {
			*buffer = nullptr;
		}
		return -1;
	}
	void FreeFile(void *) override {}
	const void *GetFileView(const char *, int *length, fileTime_t *timestamp) override {
		*length = 0;
		if (timestamp) {
			*timestamp = FILE_NOT_FOUND_TIMESTAMP;
		}
		return nullptr;
	}
	void ReleaseFileView(const void *) override {}
	kaFile *OpenFileRead(const char *, bool, const char *) override { return nullptr; }
	kaFile *OpenExplicitFileRead(const char *path) override {
		std::ifstream in(path, std::ios::binary);
		if (!in) {
			return nullptr;
		}
		std::stringstream bytes;
		bytes << in.rdbuf();
		held = bytes.str();
		return new kaFile_Memory(path, held.data(), int(held.size()));
	}
	kaFile *OpenExplicitFileWrite(const char *) override { return nullptr; }
	kaFile *OpenFileWrite(const char *name, const char *) override { return written = new kaFile_Memory(name); }
	void CloseFile(kaFile *f) override {
		if (f == written) {
			std::ofstream(writeTo, std::ios::binary)
				.write(written->GetDataPtr(), written->Length());
			written = nullptr;
		}
		delete f;
	}
	int GetReadCount() override { return 0; }

private:
	std::string writeTo;
	std::string held;
	kaFile_Memory *written = nullptr;
};

// The room's navigation file for the map's geometry: one walkable area over
// the floor, clear of the walls by the monsters' half width.
bool WriteNavigation(const std::string &base) {
	static const bool started = (kaLib::Init(), true);
	(void)started;
	DiskFiles files(base + "/maps/testbox.aas48");
	kaFileSystem *const oldFiles = kaLib::fileSystem;
	kaFileSystem *const oldGlobal = fileSystem;
	kaLib::fileSystem = fileSystem = &files;
	QuietEngineText();
	kaMapFile map;
	const bool parsed = map.Parse((base + "/maps/testbox.map").c_str(), false, true);
	bool written = false;
	if (parsed) {
		AASBuilder b;
		b.settings.boundingBoxes[0] = kaBounds(kaVec3(-24, -24, 0), kaVec3(24, 24, 82));
		b.settings.numBoundingBoxes = 1;
		b.settings.fileExtension = "aas48";
		b.AddArea(kaBounds(kaVec3(-232, -232, 0), kaVec3(232, 232, 160)));
		kaAASFileLocal file;
		b.Build(file);
		written = file.Write("maps/testbox.aas48", map.GetGeometryCRC());
	}
	LoudEngineText();
	kaLib::fileSystem = oldFiles;
	fileSystem = oldGlobal;
	return written;
}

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
	for (int i = 0; i < count; i++) {
		const int side = count > 32 ? 16 : 8;
		map << "// entity monster " << i << "\n{\n\"classname\" \"bench_monster\"\n\"name\" \"monster" << i
			<< "\"\n\"origin\" \"" << -180 + (i % side) * 360 / side << " " << -180 + (i / side) * 360 / (count / side)
			<< " 1\"\n\"angle\" \"" << (i * 45) % 360 << "\"\n}\n";
	}
	map.close();
	if (!WriteNavigation(base.string())) {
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
