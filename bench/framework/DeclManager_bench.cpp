// The declaration manager: the scan of 2,000 declarations in 50 files at
// start-up. The yardstick is the floor of the scan on the same files: one
// pass of the lexer over their tokens, without records, names or texts.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "framework/CmdSystem.h"
#include "framework/CommonLocal.h"
#include "framework/DeclManager.h"
#include "framework/FileSystem.h"
#include "kalib/Lexer.h"
#include "kalib/Lib.h"

namespace {

// The benchmark's files, in memory.
class BenchFiles : public kaFileSystem {
public:
	int ReadFile(const char *path, void **buffer, fileTime_t *timestamp) override {
		if (timestamp) {
			*timestamp = 1;
		}
		auto it = files.find(path);
		if (it == files.end()) {
			return -1;
		}
		if (buffer) {
			char *copy = static_cast<char *>(malloc(it->second.size() + 1));
			memcpy(copy, it->second.data(), it->second.size() + 1);
			*buffer = copy;
		}
		return int(it->second.size());
	}
	void FreeFile(void *buffer) override { free(buffer); }
	const void *GetFileView(const char *, int *length, fileTime_t *timestamp) override {
		*length = 0;
		*timestamp = FILE_NOT_FOUND_TIMESTAMP;
		return nullptr;
	}
	void ReleaseFileView(const void *) override {}
	kaFile *OpenFileRead(const char *, bool, const char *) override { return nullptr; }
	kaFile *OpenExplicitFileRead(const char *) override { return nullptr; }
	kaFile *OpenFileWrite(const char *, const char *) override { return nullptr; }
	kaFile *OpenExplicitFileWrite(const char *) override { return nullptr; }
	void CloseFile(kaFile *f) override { delete f; }
	int GetReadCount() override { return 0; }
	kaFileList *ListFiles(const char *folder, const char *, bool, bool, const char *) override {
		kaFileList *list = new kaFileList;
		const std::string prefix = std::string(folder) + "/";
		for (const auto &f : files) {
			if (!f.first.compare(0, prefix.size(), prefix)) {
				list->list.Append(f.first.substr(prefix.size()).c_str());
			}
		}
		return list;
	}

	std::map<std::string, std::string> files;
};

BenchFiles &Files() {
	static BenchFiles files;
	return files;
}

// 50 files of 40 entity definitions with 12 keys each.
void MakeFiles() {
	if (!Files().files.empty()) {
		return;
	}
	for (int f = 0; f < 50; f++) {
		std::string text = "// bench file " + std::to_string(f) + "\n";
		for (int d = 0; d < 40; d++) {
			text += "entityDef bench_" + std::to_string(f) + "_" + std::to_string(d) + " {\n";
			for (int k = 0; k < 12; k++) {
				text += "\t\"key" + std::to_string(k) + "\"\t\"value " + std::to_string(k * d) + "\"\n";
			}
			text += "}\n\n";
		}
		Files().files["def/bench" + std::to_string(f) + ".def"] = text;
	}
}

void StartServices() {
	static bool started = false;
	if (started) {
		return;
	}
	started = true;
	commonLocal.SetLogHook([](const char *) {});
	kaLib::common = common;
	kaLib::fileSystem = fileSystem = &Files();
	MakeFiles();
}

void OursScan(benchmark::State &state) {
	StartServices();
	for (auto _ : state) {
		declManager->Init();
		declManager->RegisterDeclFolder("def", ".def", DECL_ENTITYDEF);
		benchmark::DoNotOptimize(declManager->GetNumDecls(DECL_ENTITYDEF));
		declManager->Shutdown();
	}
	state.counters["decls"] = 2000;
}
BENCHMARK(OursScan)->Name("ours/decl/scan_2000_in_50_files")->Unit(benchmark::kMillisecond);

void PeerScan(benchmark::State &state) {
	StartServices();
	for (auto _ : state) {
		int tokens = 0;
		for (const auto &f : Files().files) {
			kaLexer src(DECL_LEXER_FLAGS);
			src.LoadMemory(f.second.data(), int(f.second.size()), f.first.c_str());
			kaToken token;
			while (src.ReadToken(&token)) {
				tokens++;
			}
		}
		benchmark::DoNotOptimize(tokens);
	}
}
BENCHMARK(PeerScan)->Name("peer/decl/scan_2000_in_50_files")->Unit(benchmark::kMillisecond);

}  // namespace
