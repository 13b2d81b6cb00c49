// The declaration manager: the scan of 2,000 declarations in 50 files at
// start-up, and the first-use parse of an entity definition of 40 keys that
// inherits through two levels (each level is parsed on that first use).
//
// The scan's yardstick does the scan's work with common parts: the same
// lexer finds each declaration's type, name and braced text; a hash map of
// the standard library keeps a record per declaration; each file and each
// text are digested with nettle's MD5 (a text twice, as ours checks it
// against the old text and keeps its own checksum); each text is kept
// Huffman-coded by zlib (a Huffman-only stream, reset per text; a small
// window and hash, which Huffman-only coding does not use, and a symbol
// buffer of 1,024 that holds most texts in one block, the fastest of the
// settings tried). The
// first parse's yardstick reads the 120 keys into a dictionary without a
// declaration around them.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include <nettle/md5.h>
#include <zlib.h>

#include "MemoryFiles.h"
#include "QuietHost.h"
#include "framework/CommonLocal.h"
#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclManagerLocal.h"
#include "framework/decl/DeclManager.h"
#include "kalib/Lexer.h"
#include "kalib/Lib.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/FileSystem.h"

namespace {

// The benchmark's files, in memory, listed by folder.
class BenchFiles : public kaMemoryFiles {
public:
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

// The engine's own declaration manager on the benchmark's files, set again
// for every case: a case run before may have left its own doubles behind
// the service pointers.
void StartServices() {
	MakeFiles();
	QuietEngineText();
	kaLib::common = common;
	kaLib::fileSystem = fileSystem = &Files();
	declManager = &declManagerLocal;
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

// What the yardstick keeps of a declaration.
struct PeerDecl {
	std::string type;
	const std::string *file;
	int offset, length, line;
	uint32_t checksum;
	std::vector<unsigned char> packed;
};

uint32_t PeerDigest(const void *data, size_t length) {
	md5_ctx ctx;
	uint8_t digest[MD5_DIGEST_SIZE];
	md5_init(&ctx);
	md5_update(&ctx, length, static_cast<const uint8_t *>(data));
	md5_digest(&ctx, MD5_DIGEST_SIZE, digest);
	uint32_t words[4];
	memcpy(words, digest, sizeof(words));
	return words[0] ^ words[1] ^ words[2] ^ words[3];
}

void PeerPack(z_stream &z, const char *text, int length, std::vector<unsigned char> &out) {
	deflateReset(&z);
	out.resize(deflateBound(&z, uLong(length)));
	z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text));
	z.avail_in = uInt(length);
	z.next_out = out.data();
	z.avail_out = uInt(out.size());
	deflate(&z, Z_FINISH);
	out.resize(out.size() - z.avail_out);
}

void PeerRecords(benchmark::State &state) {
	StartServices();
	z_stream z = {};
	deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -9, 4, Z_HUFFMAN_ONLY);
	for (auto _ : state) {
		std::unordered_map<std::string, PeerDecl> decls;
		std::vector<uint32_t> fileChecksums;
		for (const auto &f : Files().files) {
			if (f.first.compare(0, 4, "def/")) {
				continue;
			}
			// the file is read into memory, as the manager's file system does
			std::string buffer = f.second;
			fileChecksums.push_back(PeerDigest(buffer.data(), buffer.size()));
			kaLexer src(DECL_LEXER_FLAGS);
			src.LoadMemory(buffer.data(), int(buffer.size()), f.first.c_str());
			kaToken type, name, brace;
			while (src.ReadToken(&type)) {
				const int start = src.GetLastWhiteSpaceEnd();
				const int line = src.GetLineNum();
				if (!src.ReadToken(&name) || !src.ReadToken(&brace) || !src.SkipBracedSection(false)) {
					break;
				}
				const int length = src.GetFileOffset() - start;
				PeerDecl &decl = decls[std::string(type.c_str()) + " " + name.c_str()];
				decl.type = type.c_str();
				decl.file = &f.first;
				decl.offset = start;
				decl.length = length;
				decl.line = line;
				const uint32_t checksum = PeerDigest(buffer.data() + start, size_t(length));
				if (decl.packed.empty() || checksum != decl.checksum) {
					decl.checksum = PeerDigest(buffer.data() + start, size_t(length));
					PeerPack(z, buffer.data() + start, length, decl.packed);
				}
			}
		}
		benchmark::DoNotOptimize(decls.size());
		benchmark::DoNotOptimize(fileChecksums.data());
	}
	deflateEnd(&z);
	state.counters["decls"] = 2000;
}
BENCHMARK(PeerRecords)->Name("peer/decl/scan_2000_in_50_files")->Unit(benchmark::kMillisecond);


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
		if (!levels[i]) {
			state.SkipWithError("the inheritance chain's declarations were not found");
			declManager->Shutdown();
			return;
		}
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
