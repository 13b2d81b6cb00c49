// Reading every entry of a 100 MB pk4 through ReadFile against "unzip -p" of
// the same archive, and ReadFile of a small loose file. The archive (many
// small entries and a few large ones, deflated) is made in a temporary folder
// when the benchmark starts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <file/file_path_io.h>

#include "QuietHost.h"
#include "framework/CommonLocal.h"
#include "framework/files/FileSystemLocal.h"
#include "kalib/services/CVarSystem.h"
#include "tools/mkpk4/Pk4Writer.h"

namespace {

struct Pk4Fixture {
	std::string root;
	std::string archive;
	std::vector<std::string> names;
	int64_t bytes = 0;

	Pk4Fixture() {
		char dir[] = "/tmp/tavro-bench-fs-XXXXXX";
		root = mkdtemp(dir) ? dir : "/tmp";
		path_mkdir((root + "/base").c_str());
		archive = root + "/base/pak000.pk4";
		// words of a small vocabulary: text that deflates about as game text does
		static const char *const words[] = { "material", "textures/base/wall", "{", "}", "blend", "map",
			"diffusemap", "0.5", "entityDef", "\"origin\"", "\"128 64 0\"", "model", "anim", "idle", "\n", "\t" };
		unsigned seed = 7;
		auto text = [&](size_t n) {
			std::string s;
			s.reserve(n + 32);
			while (s.size() < n) {
				seed = seed * 1103515245u + 12345u;
				s += words[(seed >> 16) % 16];
				s += ' ';
			}
			s.resize(n);
			return s;
		};
		kaPk4Writer w;
		for (int i = 0; bytes < 40000000; i++) {
			const std::string name = "decls/file" + std::to_string(i) + ".txt";
			const std::string data = text(1000 + (i * 7919) % 15000);
			w.Add(name, data);
			names.push_back(name);
			bytes += int64_t(data.size());
		}
		for (int i = 0; i < 3; i++) {
			const std::string name = "video/large" + std::to_string(i) + ".bin";
			const std::string data = text(20000000);
			w.Add(name, data);
			names.push_back(name);
			bytes += int64_t(data.size());
		}
		w.WriteTo(archive);
	}
	~Pk4Fixture() {
		path_remove_tree(root.c_str());
	}
};

Pk4Fixture &Fixture() {
	static Pk4Fixture fixture;
	return fixture;
}

// Other benchmarks put doubles behind the service pointers and leave them
// there: every case takes the real file system back before it reads.
void StartFileSystem() {
	static bool started = false;
	kaLib::fileSystem = fileSystem = &fileSystemLocal;
	kaLib::common = common;
	kaLib::cvarSystem = cvarSystem;
	if (started) {
		return;
	}
	started = true;
	QuietEngineText();
	kaLib::common = common;
	kaLib::cvarSystem = cvarSystem;
	cvarSystem->Init();
	cvarSystem->SetCVarString("fs_basepath", Fixture().root.c_str());
	cvarSystem->SetCVarString("fs_savepath", Fixture().root.c_str());
	FILE *f = fopen((Fixture().root + "/base/small.cfg").c_str(), "wb");
	fputs("bind w _forward\nbind s _back\nseta com_machineSpec 2\n", f);
	fclose(f);
	fileSystem->Init();
}

void ReadAllEntries(benchmark::State &state) {
	StartFileSystem();
	for (auto _ : state) {
		for (const std::string &name : Fixture().names) {
			void *buffer = nullptr;
			if (fileSystem->ReadFile(name.c_str(), &buffer) < 0) {
				state.SkipWithError(("cannot read " + name).c_str());
				return;
			}
			fileSystem->FreeFile(buffer);
		}
	}
	state.SetBytesProcessed(state.iterations() * Fixture().bytes);
}

void UnzipAllEntries(benchmark::State &state) {
	const std::string command = "unzip -p " + Fixture().archive + " > /dev/null";
	for (auto _ : state) {
		if (system(command.c_str()) != 0) {
			state.SkipWithError("unzip failed");
			break;
		}
	}
	state.SetBytesProcessed(state.iterations() * Fixture().bytes);
}

void ReadSmallLooseFile(benchmark::State &state) {
	StartFileSystem();
	for (auto _ : state) {
		void *buffer = nullptr;
		if (fileSystem->ReadFile("small.cfg", &buffer) < 0) {
			state.SkipWithError("cannot read small.cfg");
			return;
		}
		fileSystem->FreeFile(buffer);
	}
}

BENCHMARK(ReadAllEntries)->Name("ours/fs/pk4_read_all")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(UnzipAllEntries)->Name("peer/fs/pk4_read_all")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReadSmallLooseFile)->Name("ours/fs/read_small_loose")->Unit(benchmark::kMicrosecond);

}  // namespace
