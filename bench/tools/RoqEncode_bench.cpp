// The RoQ encoder on 60 generated frames of 256 x 256 (a moving checker over
// a gradient): ours/roq/encode/60x256 runs the whole `roq` job per iteration,
// from the parameter file to the closed video, with no codebook cache files
// left from the run before. Items are frames.
// Yardstick: peer/roq/encode/60x256 runs Debian's ffmpeg on the same frames
// when it is installed (it fails otherwise).
// Both report the quality of what they wrote as the engine's player shows it:
// `psnr`, in dB over R, G and B of every frame shown against its source, and
// the file's size in `kib`, so that speed is compared at a known quality.
#include <benchmark/benchmark.h>

#include <cmath>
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
		int Tell() override { return int(pos); }
		// the player seeks back to the start when it rewinds
		int Seek(long offset, fsOrigin_t origin) override {
			const long base = origin == FS_SEEK_CUR ? long(pos) : origin == FS_SEEK_END ? long(bytes.size()) : 0;
			if (base + offset < 0 || base + offset > long(bytes.size())) return -1;
			pos = size_t(base + offset);
			return 0;
		}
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

// The engine's services pointed at a quiet console and the files for the
// life of a case, then given back.
class Surroundings {
public:
	explicit Surroundings(FrameFiles &files)
		: oldCommon(common), oldLibCommon(kaLib::common), oldFiles(fileSystem), oldLibFiles(kaLib::fileSystem) {
		static QuietCommon quiet;
		common = kaLib::common = &quiet;
		fileSystem = kaLib::fileSystem = &files;
		kaCinematic::InitCinematic();
	}
	~Surroundings() {
		kaCinematic::ShutdownCinematic();
		common = oldCommon;
		kaLib::common = oldLibCommon;
		fileSystem = oldFiles;
		kaLib::fileSystem = oldLibFiles;
	}
	Surroundings(const Surroundings &) = delete;
	Surroundings &operator=(const Surroundings &) = delete;

private:
	kaCommon *oldCommon, *oldLibCommon;
	kaFileSystem *oldFiles, *oldLibFiles;
};

// PSNR of the frames the player shows of a video against the generated
// sources: 10 log10(255^2 / MSE) over R, G and B of all of them. The player
// stops at the end of the file before it shows the last frame, so that one
// is left out. 0 when the video does not play to the end.
double ShownPsnr(const char *name) {
	kaCinematicLocal player;
	if (!player.InitFromFile(name, false)) return 0.0;
	player.ResetTime(0);
	player.ImageForTime(0);
	double squares = 0.0;
	size_t samples = 0;
	for (int f = 0; f + 1 < kFrames; f++) {
		const videoFrame_t shown = player.ImageForTime((f + 1) * 1000 / 30 + 1);
		if (!shown.image || shown.imageWidth != kSide || shown.imageHeight != kSide) return 0.0;
		for (int y = 0; y < kSide; y++) {
			for (int x = 0; x < kSide; x++) {
				unsigned char source[3];
				tavro_test::MovingChecker(x, y, f, source);
				for (int c = 0; c < 3; c++) {
					const double d = double(shown.image[4 * (y * kSide + x) + c]) - double(source[c]);
					squares += d * d;
				}
			}
		}
		samples += size_t(3 * kSide * kSide);
	}
	player.Close();
	return squares == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * double(samples) / squares);
}

void OursEncode(benchmark::State &state) {
	FrameFiles frames;
	for (int f = 0; f < kFrames; f++) frames.files[FrameName(f)] = tavro_test::RoqTga(kSide, kSide, f, tavro_test::MovingChecker);
	frames.files["bench.param"] = "filename video/bench.roq\ninput\nsrc/f*.tga [000-059]\nend_input\n";
	const std::map<std::string, std::string> sources = frames.files;
	Surroundings surroundings(frames);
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
	state.counters["psnr"] = ShownPsnr("video/bench.roq");
	state.SetLabel("items are frames");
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
	FrameFiles made;
	FILE *in = fopen((std::string(dir) + "/out.roq").c_str(), "rb");
	if (in) {
		std::string bytes;
		char buffer[65536];
		for (size_t n; (n = fread(buffer, 1, sizeof(buffer), in)) > 0;) bytes.append(buffer, n);
		fclose(in);
		state.counters["kib"] = double(bytes.size()) / 1024.0;
		made.files["video/peer.roq"] = bytes;
		Surroundings surroundings(made);
		state.counters["psnr"] = ShownPsnr("video/peer.roq");
	}
	system((std::string("rm -rf ") + dir).c_str());
}

const bool registered = [] {
	benchmark::RegisterBenchmark("ours/roq/encode/60x256", OursEncode)->Unit(benchmark::kMillisecond)->Iterations(2);
	benchmark::RegisterBenchmark("peer/roq/encode/60x256", PeerEncode)->Unit(benchmark::kMillisecond)->Iterations(2);
	return true;
}();

}  // namespace
