// The RoQ encoder on 60 generated frames of 256 x 256 (a moving checker over
// a gradient): ours/roq/encode/60x256 runs the whole `roq` job per iteration,
// from the parameter file to the closed video, with no codebook cache files
// left from the run before. Items are frames.
// Yardstick: peer/roq/encode/60x256 runs Debian's ffmpeg on the same frames
// when it is installed (it is skipped otherwise).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>

#include "fuzz/QuietCommon.h"
#include "kalib/Lib.h"
#include "kalib/services/Common.h"
#include "kalib/services/File.h"
#include "kalib/services/FileSystem.h"
#include "renderer/material/Cinematic.h"
#include "support/RoqFrames.h"
#include "tools/compilers/roq/Roq.h"

namespace {

const int kSide = 256, kFrames = 60;

// Files by name in memory; files written replace them when closed.
class FrameFiles : public kaFileSystem {
public:
	std::map<std::string, std::string> files;

	int ReadFile(const char *name, void **buffer, fileTime_t *timestamp) override {
		auto it = files.find(name);
		if (timestamp) *timestamp = 0;
		if (it == files.end()) {
			if (buffer) *buffer = nullptr;
			return -1;
		}
		if (buffer) {
			char *copy = static_cast<char *>(malloc(it->second.size() + 1));
			memcpy(copy, it->second.data(), it->second.size());
			copy[it->second.size()] = 0;
			*buffer = copy;
		}
		return int(it->second.size());
	}
	void FreeFile(void *buffer) override { free(buffer); }
	const void *GetFileView(const char *, int *, fileTime_t *) override { return nullptr; }
	void ReleaseFileView(const void *) override {}
	kaFile *OpenFileRead(const char *name, bool, const char *) override {
		auto it = files.find(name);
		return it == files.end() ? nullptr : new Memory(name, it->second, nullptr);
	}
	kaFile *OpenExplicitFileRead(const char *name) override { return OpenFileRead(name, true, nullptr); }
	kaFile *OpenFileWrite(const char *name, const char *) override { return new Memory(name, std::string(), this); }
	kaFile *OpenExplicitFileWrite(const char *name) override { return OpenFileWrite(name, nullptr); }
	void CloseFile(kaFile *f) override {
		Memory *m = static_cast<Memory *>(f);
		if (m && m->owner) files[m->name] = m->bytes;
		delete m;
	}
	int GetReadCount() override { return 0; }

private:
	class Memory : public kaFile {
	public:
		Memory(const std::string &name, const std::string &bytes, FrameFiles *owner)
			: name(name), bytes(bytes), owner(owner) {}
		const char *GetName() override { return name.c_str(); }
		const char *GetFullPath() override { return name.c_str(); }
		int Read(void *buffer, int len) override {
			const size_t n = std::min(size_t(len < 0 ? 0 : len), bytes.size() - pos);
			memcpy(buffer, bytes.data() + pos, n);
			pos += n;
			return int(n);
		}
		int Write(const void *buffer, int len) override {
			bytes.append(static_cast<const char *>(buffer), size_t(len));
			return len;
		}
		int Length() override { return int(bytes.size()); }
		fileTime_t Timestamp() override { return 0; }
		int WriteFloatString(const char *, ...) override { return 0; }

		std::string name, bytes;
		FrameFiles *owner;
		size_t pos = 0;
	};
};

std::string FrameName(int f) {
	char name[32];
	snprintf(name, sizeof(name), "src/f%03d.tga", f);
	return name;
}

void OursEncode(benchmark::State &state) {
	static QuietCommon quiet;
	FrameFiles frames;
	for (int f = 0; f < kFrames; f++) frames.files[FrameName(f)] = tavro_test::RoqTga(kSide, kSide, f, tavro_test::MovingChecker);
	frames.files["bench.param"] = "filename video/bench.roq\ninput\nsrc/f*.tga [000-059]\nend_input\n";
	const std::map<std::string, std::string> sources = frames.files;
	kaCommon *oldCommon = common, *oldLibCommon = kaLib::common;
	kaFileSystem *oldFiles = fileSystem, *oldLibFiles = kaLib::fileSystem;
	common = kaLib::common = &quiet;
	fileSystem = kaLib::fileSystem = &frames;
	kaCinematic::InitCinematic();
	size_t bytes = 0;
	for (auto _ : state) {
		state.PauseTiming();
		frames.files = sources;  // no cache files from the run before
		state.ResumeTiming();
		roq encoder;
		theRoQ = &encoder;
		encoder.EncodeStream("bench.param");
		bytes = frames.files["video/bench.roq"].size();
	}
	state.SetItemsProcessed(state.iterations() * kFrames);
	state.counters["kib"] = double(bytes) / 1024.0;
	state.SetLabel("items are frames");
	kaCinematic::ShutdownCinematic();
	common = oldCommon;
	kaLib::common = oldLibCommon;
	fileSystem = oldFiles;
	kaLib::fileSystem = oldLibFiles;
}

void PeerEncode(benchmark::State &state) {
	if (system("command -v ffmpeg >/dev/null 2>&1") != 0) {
		state.SkipWithError("ffmpeg is not installed");
		return;
	}
	char dir[] = "/tmp/tavro-roq-XXXXXX";
	if (!mkdtemp(dir)) {
		state.SkipWithError("no scratch directory");
		return;
	}
	for (int f = 0; f < kFrames; f++) {
		const std::string tga = tavro_test::RoqTga(kSide, kSide, f, tavro_test::MovingChecker);
		char path[96];
		snprintf(path, sizeof(path), "%s/f%03d.tga", dir, f);
		FILE *out = fopen(path, "wb");
		if (out) {
			fwrite(tga.data(), 1, tga.size(), out);
			fclose(out);
		}
	}
	const std::string command = std::string("ffmpeg -v error -y -framerate 30 -i ") + dir + "/f%03d.tga -c:v roqvideo " + dir + "/out.roq";
	for (auto _ : state) {
		if (system(command.c_str()) != 0) {
			state.SkipWithError("ffmpeg failed");
			break;
		}
	}
	state.SetItemsProcessed(state.iterations() * kFrames);
	state.SetLabel("items are frames");
	system((std::string("rm -rf ") + dir).c_str());
}

const bool registered = [] {
	benchmark::RegisterBenchmark("ours/roq/encode/60x256", OursEncode)->Unit(benchmark::kMillisecond)->Iterations(2);
	benchmark::RegisterBenchmark("peer/roq/encode/60x256", PeerEncode)->Unit(benchmark::kMillisecond)->Iterations(2);
	return true;
}();

}  // namespace
