// The whole area-awareness compile of one map and one size class, from the
// map text to the written file (written to nowhere), timed per compile:
//   aas/compile/testroom      the sample game's lit room, read from the
//                             content the build made;
//   aas/compile/1000-brushes  the collision model's benchmark level of
//                             1,000 box brushes, sealed in a hull of six.
// The counter peak_kib is the resident memory one compile adds at its peak,
// measured in a child process; areas counts the stored areas. Materials are
// solid but for the sample's triggers, whose contents count for nothing.
// No yardstick: no Debian tool makes these files.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cm/LevelBrushes.h"
#include "bench/tools/ChildPeak.h"
#include "framework/ContentsFlags.h"
#include "framework/decl/DeclManager.h"
#include "fuzz/QuietCommon.h"
#include "kalib/Lib.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"
#include "renderer/material/Material.h"
#include "support/NullDeclManager.h"
#include "tools/compilers/aas/AASBuild.h"
#include "vesk/ai/AASFile.h"

namespace {

// One map file by its name; every other file is missing, and what is
// written goes nowhere.
class MapFiles : public kaFileSystem {
public:
	std::string name;
	std::string text;

	int ReadFile(const char *path, void **buffer, fileTime_t *timestamp) override {
		if (name != path) {
			return -1;
		}
		if (timestamp) {
			*timestamp = 0;
		}
		if (buffer) {
			char *copy = static_cast<char *>(malloc(text.size() + 1));
			memcpy(copy, text.data(), text.size());
			copy[text.size()] = '\0';
			*buffer = copy;
		}
		return int(text.size());
	}
	void FreeFile(void *buffer) override { free(buffer); }
	// the map is read through a view of the text
	const void *GetFileView(const char *path, int *length, fileTime_t *timestamp) override {
		if (name != path) {
			*length = 0;
			*timestamp = FILE_NOT_FOUND_TIMESTAMP;
			return nullptr;
		}
		*length = int(text.size());
		*timestamp = 0;
		return text.data();
	}
	void ReleaseFileView(const void *) override {}
	kaFile *OpenFileRead(const char *, bool, const char *) override { return nullptr; }
	kaFile *OpenExplicitFileRead(const char *) override { return nullptr; }
	kaFile *OpenFileWrite(const char *, const char *) override { return new Sink; }
	kaFile *OpenExplicitFileWrite(const char *) override { return new Sink; }
	void CloseFile(kaFile *f) override { delete f; }
	int GetReadCount() override { return 0; }

private:
	class Sink : public kaFile {
	public:
		const char *GetName() override { return "sink"; }
		const char *GetFullPath() override { return "sink"; }
		int Read(void *, int) override { return 0; }
		int Write(const void *, int len) override { return len; }
		int Length() override { return 0; }
		fileTime_t Timestamp() override { return 0; }
		int WriteFloatString(const char *, ...) override { return 0; }
	};
};

class BenchMaterials : public tavro_test::NullDeclManager {
public:
	const kaMaterial *FindMaterial(const char *name, bool) override {
		return strstr(name, "trigger") ? &trigger : &solid;
	}

private:
	struct Contents : kaMaterial {
		explicit Contents(int c) { contentsFlags = c; }
	};
	Contents solid{ CONTENTS_SOLID };
	Contents trigger{ CONTENTS_TRIGGER };
};

std::string BoxBrushText(const kaBounds &b) {
	const kaPlane planes[6] = { kaPlane(-1, 0, 0, b[0].x), kaPlane(1, 0, 0, -b[1].x), kaPlane(0, -1, 0, b[0].y),
		kaPlane(0, 1, 0, -b[1].y), kaPlane(0, 0, -1, b[0].z), kaPlane(0, 0, 1, -b[1].z) };
	std::string text = "{\nbrushDef3\n{\n";
	char line[160];
	for (const kaPlane &p : planes) {
		snprintf(line, sizeof(line), " ( %g %g %g %g ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/solid\" 0 0 0\n",
			p.a, p.b, p.c, p.d);
		text += line;
	}
	return text + "}\n}\n";
}

// The benchmark level inside a hull, with the player's start at the first
// grid point clear of every brush by more than the size class's box.
std::string LevelMap() {
	std::vector<kaBounds> boxes = LevelBrushes(1000);
	kaBounds all;
	all.Clear();
	for (const kaBounds &b : boxes) {
		all.AddBounds(b);
	}
	const kaBounds inner(all[0] - kaVec3(64, 64, 64), all[1] + kaVec3(64, 64, 64));
	const kaVec3 &lo = inner[0], &hi = inner[1];
	const float t = 16.0f;
	const kaBounds hull[6] = {
		kaBounds(kaVec3(lo.x - t, lo.y - t, lo.z - t), kaVec3(hi.x + t, hi.y + t, lo.z)),
		kaBounds(kaVec3(lo.x - t, lo.y - t, hi.z), kaVec3(hi.x + t, hi.y + t, hi.z + t)),
		kaBounds(kaVec3(lo.x - t, lo.y - t, lo.z), kaVec3(lo.x, hi.y + t, hi.z)),
		kaBounds(kaVec3(hi.x, lo.y - t, lo.z), kaVec3(hi.x + t, hi.y + t, hi.z)),
		kaBounds(kaVec3(lo.x, lo.y - t, lo.z), kaVec3(hi.x, lo.y, hi.z)),
		kaBounds(kaVec3(lo.x, hi.y, lo.z), kaVec3(hi.x, hi.y + t, hi.z)),
	};
	std::string text = "Version 2\n{\n\"classname\" \"worldspawn\"\n";
	for (const kaBounds &b : boxes) {
		text += BoxBrushText(b);
	}
	for (const kaBounds &b : hull) {
		text += BoxBrushText(b);
	}
	text += "}\n";
	for (float x = lo.x + 48; x < hi.x; x += 32) {
		const kaBounds clear(kaVec3(x - 48, lo.y + 16, lo.z + 8), kaVec3(x + 48, lo.y + 112, lo.z + 104));
		bool free = true;
		for (const kaBounds &b : boxes) {
			free = free && !b.IntersectsBounds(clear);
		}
		if (free) {
			char origin[96];
			snprintf(origin, sizeof(origin), "%g %g %g", x, lo.y + 64, lo.z + 16);
			return text + "{\n\"classname\" \"info_player_start\"\n\"origin\" \"" + origin + "\"\n}\n";
		}
	}
	return text;
}

std::string TestRoomMap() {
#ifdef TAVRO_CONTENT_FILES
	std::ifstream in(std::string(TAVRO_CONTENT_FILES) + "/base/maps/testroom.map", std::ios::binary);
	std::ostringstream text;
	text << in.rdbuf();
	return text.str();
#else
	return std::string();
#endif
}

void Compile(benchmark::State &state, const std::string &mapText) {
	if (mapText.empty()) {
		state.SkipWithError("no map");
		return;
	}
	static QuietCommon quiet;
	static MapFiles files;
	static BenchMaterials materials;
	kaCommon *oldCommon = common;
	kaFileSystem *oldFiles = fileSystem;
	kaDeclManager *oldDecls = declManager;
	kaCommon *oldLibCommon = kaLib::common;
	kaFileSystem *oldLibFiles = kaLib::fileSystem;
	common = kaLib::common = &quiet;
	fileSystem = kaLib::fileSystem = &files;
	declManager = &materials;
	files.name = "maps/bench.map";
	files.text = mapText;
	kaAASSettings settings;
	settings.playerFlood = true;

	std::string error;
	const long peak = ChildPeakKiB([&] {
		try {
			kaAASBuild builder;
			builder.Build("maps/bench", &settings);
		} catch (const kaException &) {
			// the timed loop reports it
		}
	});
	int areas = 0;
	for (auto _ : state) {
		kaAASBuild builder;
		bool built = false;
		try {
			built = builder.Build("maps/bench", &settings) && builder.GetFile();
		} catch (const kaException &e) {
			error = e.error;
		}
		if (!built) {
			error = "the compile failed: " + error;
			state.SkipWithError(error.c_str());
			break;
		}
		state.PauseTiming();
		areas = builder.GetFile()->GetNumAreas();
		state.ResumeTiming();
	}
	state.counters["areas"] = areas;
	state.counters["peak_kib"] = double(peak);
	common = oldCommon;
	fileSystem = oldFiles;
	declManager = oldDecls;
	kaLib::common = oldLibCommon;
	kaLib::fileSystem = oldLibFiles;
}

const bool registered = [] {
	kaMath::Init();
	benchmark::RegisterBenchmark("ours/aas/compile/testroom", [](benchmark::State &state) {
		static const std::string text = TestRoomMap();
		Compile(state, text);
	})->Unit(benchmark::kMillisecond);
	benchmark::RegisterBenchmark("ours/aas/compile/1000-brushes", [](benchmark::State &state) {
		static const std::string text = LevelMap();
		Compile(state, text);
	})->Unit(benchmark::kMillisecond);
	return true;
}();

}  // namespace
