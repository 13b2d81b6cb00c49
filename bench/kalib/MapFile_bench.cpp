// kaMapFile parsing a generated map of 4000 six-sided brushes over 100
// entities and 200 patches of 9 x 9 control points, read from memory.
// Reports bytes of map text per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "kalib/Lib.h"
#include "kalib/MapFile.h"
#include "kalib/services/FileSystem.h"

namespace {

// The generated map as the only file, lent out as a view.
class MapFileSystem : public kaFileSystem {
public:
	// Only a reference is kept, so the string must outlive this object. The one used below is a
	// function-local static, which does.
	explicit MapFileSystem(const std::string &text) : text(text) {}
	int ReadFile(const char *, void **buffer, fileTime_t *timestamp) override {
		if (buffer) {
			*buffer = nullptr;
		}
		if (timestamp) {
			*timestamp = 0;
		}
		// Reports the size but hands out no buffer. The text itself leaves this class through
		// GetFileView alone.
		return int(text.size());
	}
	void FreeFile(void *) override {}
	// Both out parameters are written unconditionally, so the caller must pass valid pointers. An
	// unknown path returns null with a length of 0.
	const void *GetFileView(const char *path, int *length, fileTime_t *timestamp) override {
		*length = 0;
		*timestamp = 0;
		if (std::string(path) != "maps/bench.map") {
			return nullptr;
		}
		*length = int(text.size());
		return text.data();
	}
	// A view points straight into the string, so there is nothing to free.
	void ReleaseFileView(const void *) override {}
	kaFile *OpenFileRead(const char *, bool, const char *) override { return nullptr; }
	kaFile *OpenExplicitFileRead(const char *) override { return nullptr; }
	kaFile *OpenFileWrite(const char *, const char *) override { return nullptr; }
	kaFile *OpenExplicitFileWrite(const char *) override { return nullptr; }
	void CloseFile(kaFile *) override {}
	int GetReadCount() override { return 0; }

private:
	const std::string &text;
};

const std::string &TheMap() {
	static const std::string text = [] {
		std::string out = "Version 2\n";
		char line[256];
		for (int e = 0; e < 100; e++) {
			snprintf(line, sizeof(line), "// entity %d\n{\n\"classname\" \"%s\"\n\"name\" \"ent%d\"\n", e,
				e == 0 ? "worldspawn" : "func_static", e);
			out += line;
			for (int b = 0; b < 40; b++) {
				out += "{\n brushDef3\n {\n";
				// Each brush gets its own x, which varies its plane distances and texture shifts.
				// Entity 1, brush 2 gives x = 66, so a distance of -82.5 and a shift of 66 / 7,
				// printed as 9.42857.
				const float x = float(e * 64 + b);
				static const float normals[6][3] = { { 1, 0, 0 }, { -1, 0, 0 }, { 0, 1, 0 },
					{ 0, -1, 0 }, { 0, 0, 1 }, { 0, 0, -1 } };
				for (const float *n : normals) {
					snprintf(line, sizeof(line),
						"  ( %g %g %g %g ) ( ( 0.0078125 0 %g ) ( 0 0.0078125 0.25 ) ) \"textures/base/wall%d\" 0 0 0\n",
						n[0], n[1], n[2], -x - 16.5f, x / 7.0f, b % 9);
					out += line;
				}
				out += " }\n}\n";
			}
			for (int p = 0; p < 2; p++) {
				out += "{\n patchDef2\n {\n  \"textures/base/pipe\"\n  ( 9 9 0 0 0 )\n  (\n";
				for (int c = 0; c < 9; c++) {
					out += "   ( ";
					for (int r = 0; r < 9; r++) {
						// Texture coordinates run from 0 to 1 across the patch, since c and r go
						// from 0 to 8.
						snprintf(line, sizeof(line), " ( %g %g %g %g %g )", c * 8.25f, r * 4.5f, e * 3.0f, c / 8.0f,
							r / 8.0f);
						out += line;
					}
					out += " )\n";
				}
				out += "  )\n }\n}\n";
			}
			out += "}\n";
		}
		return out;
	}();
	return text;
}

void OursParse(benchmark::State &state) {
	const std::string &text = TheMap();
	// the map is well formed: nothing is printed, so no common object is needed
	MapFileSystem files(text);
	// The replacement lives on this function's stack, so the previous pointer is saved here and
	// put back at the end. Otherwise the global would dangle once the function returns.
	kaFileSystem *oldFiles = kaLib::fileSystem;
	kaLib::fileSystem = &files;
	kaDict::Init();
	for (auto _ : state) {
		// The map is created and destroyed inside the loop, so a pass covers construction,
		// parsing, the checksum and freeing the result.
		kaMapFile map;
		map.Parse("maps/bench.map", true);
		benchmark::DoNotOptimize(map.GetGeometryCRC());
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
	kaLib::fileSystem = oldFiles;
}

BENCHMARK(OursParse)->Name("ours/mapfile/parse")->Unit(benchmark::kMillisecond);

}  // namespace
