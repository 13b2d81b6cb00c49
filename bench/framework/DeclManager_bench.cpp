// The declaration manager: the scan of 2,000 declarations in 50 files at
// start-up, and the first-use parse of an entity definition of 40 keys that
// inherits through two levels (each level is parsed on that first use). The
// yardsticks are the floors on the same texts: one pass of the lexer over the
// tokens, without records, names or texts; and the 120 keys read and set into
// a dictionary without a declaration around them.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "QuietHost.h"
#include "framework/CommonLocal.h"
#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclManager.h"
#include "kalib/Lexer.h"
#include "kalib/Lib.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/FileSystem.h"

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
	// the three levels of inheritance, 40 keys each
	std::string chain;
	const char *const levels[] = {"bench_leaf", "bench_parent", "bench_grandparent"};
	for (int level = 0; level < 3; level++) {
		chain += std::string("entityDef ") + levels[level] + " {\n";
		if (level < 2) {
			chain += std::string("\t\"inherit\"\t\"") + levels[level + 1] + "\"\n";
		}
		for (int k = 0; k < 40; k++) {
			chain += "\t\"key" + std::to_string(level * 20 + k) + "\"\t\"level " + std::to_string(level) + "\"\n";
		}
		chain += "}\n";
	}
	Files().files["inherit/chain.def"] = chain;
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
	QuietEngineText();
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

const char *ChainText() {
	return Files().files["inherit/chain.def"].c_str();
}

void OursFirstParse(benchmark::State &state) {
	StartServices();
	declManager->Init();
	declManager->RegisterDeclFolder("inherit", ".def", DECL_ENTITYDEF);
	kaDecl *levels[3];
	const char *const names[] = {"bench_leaf", "bench_parent", "bench_grandparent"};
	for (int i = 0; i < 3; i++) {
		levels[i] = const_cast<kaDecl *>(declManager->FindDeclWithoutParsing(DECL_ENTITYDEF, names[i], false));
	}
	for (auto _ : state) {
		for (kaDecl *level : levels) {
			level->Invalidate();
		}
		const kaDeclEntityDef *leaf =
			static_cast<const kaDeclEntityDef *>(declManager->FindType(DECL_ENTITYDEF, "bench_leaf", false));
		benchmark::DoNotOptimize(leaf->dict.GetNumKeyVals());
	}
	declManager->Shutdown();
}
BENCHMARK(OursFirstParse)->Name("ours/decl/entitydef_first_parse_40_keys_2_levels")->Unit(benchmark::kMicrosecond);

void PeerFirstParse(benchmark::State &state) {
	StartServices();
	const std::string text = ChainText();
	for (auto _ : state) {
		kaDict dict;
		kaLexer src(DECL_LEXER_FLAGS);
		src.LoadMemory(text.data(), int(text.size()), "chain");
		kaToken key, value;
		while (src.ReadToken(&key)) {
			if (key == "entityDef") {
				src.ReadToken(&key);  // the name
				src.ReadToken(&key);  // the opening brace
				continue;
			}
			if (key == "}") {
				continue;
			}
			if (!src.ReadToken(&value)) {
				break;
			}
			dict.Set(key, value);
		}
		benchmark::DoNotOptimize(dict.GetNumKeyVals());
	}
}
BENCHMARK(PeerFirstParse)->Name("peer/decl/entitydef_first_parse_40_keys_2_levels")->Unit(benchmark::kMicrosecond);

}  // namespace
