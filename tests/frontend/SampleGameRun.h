// What the end-to-end tests of the shipped core on the sample game share: a
// fresh copy of the game, the log's lines and warnings, the frame's pixels,
// and states compared but for the host's clocks.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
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

// A state as a serialize made it, with the host's clocks at that point: the
// frames run and the audio frames handed over.
struct Taken {
	std::vector<uint8_t> bytes;
	int runs = 0;
	long audioFrames = 0;
	std::vector<uint8_t> frame;
	std::vector<uint8_t> firstFrame;  // of the run that led here
};

// Where two states differ other than by the host's clocks having moved on
// from one to the other, or -1. The user commands carry the session's tic,
// its time and sequence, the sound world its sample clock: a 32-bit field
// that moved on by the frames, by their milliseconds or by the audio frames
// between the two is the clock. The trailer's audio hand-off counters are
// the host's too. Every other byte must be the same.
inline long GameApart(const Taken &a, const Taken &b) {
	if (a.bytes.size() != b.bytes.size() || a.bytes.size() < 28) return 0;
	const long frames = b.runs - a.runs, samples = b.audioFrames - a.audioFrames;
	const auto clockMoved = [&](long delta) {
		return delta == frames || (delta >= frames * 16 && delta <= frames * 17) || std::labs(delta - samples) <= 16;
	};
	const size_t n = a.bytes.size() - 28;  // the trailer: rate, remainder, carry, lengths, checksum, magic
	for (size_t i = 0; i < n; i++) {
		if (a.bytes[i] == b.bytes[i]) continue;
		size_t field = SIZE_MAX;
		for (size_t start = i >= 3 ? i - 3 : 0; start <= i && start + 4 <= n && field == SIZE_MAX; start++) {
			int32_t x, y;
			memcpy(&x, &a.bytes[start], 4);
			memcpy(&y, &b.bytes[start], 4);
			if (clockMoved(long(y) - long(x))) field = start;
		}
		if (field == SIZE_MAX) return long(i);
		i = field + 3;
	}
	return -1;
}

// Types a line at the console over the next frames: the back-quote opens it,
// each key is down for one frame and up for the next (Shift held from the
// frame before for a capital), the return key runs the line and the
// back-quote closes the console again.
inline void TypeAtConsole(Frontend &fe, const std::string &line) {
	const unsigned RETURN = 13, BACKQUOTE = 96, LEFT_SHIFT = 304;
	std::vector<unsigned> keys = {BACKQUOTE};
	for (char c : line) keys.push_back(unsigned(c));
	keys.insert(keys.end(), {RETURN, BACKQUOTE});
	const int start = fe.runs + 1;
	fe.input = [&fe, keys, start](unsigned port, unsigned device, unsigned, unsigned id) -> int16_t {
		const int step = fe.runs - start;
		if (port != 0 || device != RETRO_DEVICE_KEYBOARD || step < 0 || step / 2 >= int(keys.size())) return 0;
		const unsigned key = keys[size_t(step / 2)];
		const bool capital = key >= 'A' && key <= 'Z';
		if (id == LEFT_SHIFT) return capital;
		return step % 2 == 1 && id == (capital ? key - 'A' + 'a' : key);
	};
	fe.Run(int(keys.size()) * 2);
	fe.input = nullptr;
}

// The back-quote down for a frame over the next three: the console that a
// command closed before the line's closing back-quote (which opened it
// again) closes.
inline void CloseConsole(Frontend &fe) {
	const int start = fe.runs + 1;
	fe.input = [&fe, start](unsigned port, unsigned device, unsigned, unsigned id) -> int16_t {
		return port == 0 && device == RETRO_DEVICE_KEYBOARD && fe.runs - start == 1 && id == 96;
	};
	fe.Run(3);
	fe.input = nullptr;
}

}  // namespace tavro_test
