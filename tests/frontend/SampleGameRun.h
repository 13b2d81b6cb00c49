// What the end-to-end tests of the shipped core on the sample game share: a
// fresh copy of the game, the log's lines and warnings, and the frame's
// pixels.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/Frontend.h"
#include "support/TempDir.h"

namespace tavro_test {

// The archive as built, alone in <root>/<dir>.
inline std::string CopyOfArchive(const TempDir &root, const std::string &dir) {
	const std::string path = root / (dir + "/pak000.pk4");
	std::filesystem::create_directories(root / dir);
	std::filesystem::copy_file(TAVRO_SAMPLE_GAME, path);
	return path;
}

// The frontend's settings for a run on the sample game: its save folder in
// the root, a small picture.
inline FrontendOptions SampleGameOptions(const TempDir &root) {
	FrontendOptions options;
	options.saveDirectory = root / "save";
	options.variables["vorn_resolution"] = "640x480";
	return options;
}

// The index of the first line from `from` on that starts with the text, or -1.
inline int LineFrom(const Frontend &fe, size_t from, const std::string &text) {
	for (size_t i = from; i < fe.log.size(); i++) {
		if (fe.log[i].text.find(text) == 0) return int(i);
	}
	return -1;
}

// The log's warnings from the line on.
inline std::vector<std::string> Warnings(const Frontend &fe, size_t from = 0) {
	std::vector<std::string> warnings;
	for (size_t i = from; i < fe.log.size(); i++) {
		if (fe.log[i].text.find("WARNING") != std::string::npos) warnings.push_back(fe.log[i].text);
	}
	return warnings;
}

// Pixels of the rectangle (in frame pixels, rows from the top) for which the
// test holds.
template <typename Test>
int PixelsIn(const Frontend &fe, int x0, int y0, int x1, int y1, Test test) {
	int n = 0;
	for (int y = y0; y < y1; y++) {
		for (int x = x0; x < x1; x++) {
			const uint8_t *p = &fe.frame[(size_t(y) * fe.frameWidth + size_t(x)) * 4];
			n += test(p[0], p[1], p[2]);
		}
	}
	return n;
}

}  // namespace tavro_test
