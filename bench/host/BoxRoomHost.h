// What the benchmarks of the shipped core share: the build folder, the built
// sample game's archive copied into a fresh root, the sample game's files
// copied loose for a benchmark to add to, the core started on them with New
// Game clicked and the box room loaded, the log read from a line on, and
// console lines typed.
#pragma once

#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <streams/file_stream.h>

#include "frontend/Frontend.h"
#include "frontend/InputScript.h"

namespace box_room {

// The build folder: the benchmark program lives in its bench/ folder.
inline std::string BuildDir() {
	char exe[4096];
	const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
	std::string path = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string("./bench/x");
	path = path.substr(0, path.rfind('/'));
	return path.substr(0, path.rfind('/'));
}

// The built sample game, copied once for each prefix into a fresh root
// named after it (removed at exit): the engine writes its configuration
// beside the game directories.
inline std::string ArchiveCopy(const std::string &prefix) {
	static std::map<std::string, std::string> copies;
	std::string &path = copies[prefix];
	if (path.empty()) {
		std::string root = "/tmp/" + prefix + "-XXXXXX";
		if (!mkdtemp(&root[0])) return BuildDir() + "/content/base/pak000.pk4";
		path = root + "/base/pak000.pk4";
		filestream_copy((BuildDir() + "/content/base/pak000.pk4").c_str(), path.c_str());
		static std::vector<std::string> removeAtExit;
		if (removeAtExit.empty()) {
			atexit([] {
				for (const std::string &dir : removeAtExit) std::filesystem::remove_all(dir);
			});
		}
		removeAtExit.push_back(root);
	}
	return path;
}

// The sample game's files loose in <dir>/base; that folder.
inline std::filesystem::path CopySampleContent(const std::string &dir) {
	const std::filesystem::path base = std::filesystem::path(dir) / "base";
	std::filesystem::copy(BuildDir() + "/content/files/base", base, std::filesystem::copy_options::recursive);
	return base;
}

// An empty archive beside the loose files: the content path the core loads.
inline std::string EmptyArchive(const std::filesystem::path &base) {
	std::ofstream(base / "pak000.pk4", std::ios::binary) << std::string("PK\005\006") + std::string(18, '\0');
	return (base / "pak000.pk4").string();
}

// The core (the shipped one unless named) on the content in the box room,
// its loading screen faded out; null with the reason on failure.
inline std::unique_ptr<tavro_test::Frontend> IntoTheBoxRoom(const std::string &dir, const std::string &content,
	std::string &why, const std::string &core = BuildDir() + "/tavro_libretro.so") {
	tavro_test::FrontendOptions options;
	options.readFrames = false;
	options.saveDirectory = dir + "/save";
	options.variables["vorn_resolution"] = "640x480";
	auto fe = std::make_unique<tavro_test::Frontend>(options);
	if (!fe->Open(core) || !fe->LoadGame(content.c_str())) {
		why = "cannot start the core: " + fe->Error();
		return nullptr;
	}
	fe->Run(15);
	tavro_test::Frontend *f = fe.get();
	fe->input = [f](unsigned port, unsigned device, unsigned, unsigned id) -> int16_t {
		return port == 0 && device == RETRO_DEVICE_MOUSE && id == RETRO_DEVICE_ID_MOUSE_LEFT && f->runs >= 16 &&
			f->runs <= 17;
	};
	fe->Run(50);
	fe->input = nullptr;
	fe->Run(75);
	if (!fe->Logged("msec to load testbox")) {
		why = "the box room did not load";
		return nullptr;
	}
	return fe;
}

// True when a log line from the index on contains the text.
inline bool LoggedSince(const tavro_test::Frontend &fe, size_t from, const std::string &text) {
	for (size_t i = from; i < fe.log.size(); i++) {
		if (fe.log[i].text.find(text) != std::string::npos) return true;
	}
	return false;
}

// Console lines typed one after another from the next frame on; runs until
// they are all in.
inline void Type(tavro_test::Frontend &fe, const std::vector<std::string> &lines) {
	tavro_test::InputScript script;
	std::string error;
	int frame = fe.runs + 1;
	for (const std::string &line : lines) {
		script.Add(std::to_string(frame) + " type " + line, error);
		frame += 2 * int(line.size()) + 24;
	}
	fe.input = [&fe, &script](unsigned port, unsigned device, unsigned index, unsigned id) -> int16_t {
		return script.Frame(fe.runs).Query(port, device, index, id);
	};
	while (fe.runs < frame) fe.Run();
	fe.input = nullptr;
}

}  // namespace box_room
