// The sample game's tour as a table of stops, each what the player does
// there and what must then hold, and what the tour tests share to run them:
// the core on a fresh copy of the shipped archive, the tour started from
// the main menu (or one of its maps at the console), and checks of the log,
// the entities, the HUD and the frame.
#pragma once

#include <encodings/crc32.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frontend/SampleGameSteps.h"
#include "support/PixelProbe.h"

namespace tavro_test {

struct TourRun;

// One stop: the lines of an input script (walk "key w 40", look "move 8 0
// 10", use "key e", fire "click", "type <console line>"; frames counted
// from the stop's start, 1 the first) played over `frames` runs, then the
// check, which returns "" when the stop's effect is seen and what is wrong
// otherwise. The frame at the stop's end is kept as tour_<name>.png.
struct TourStop {
	const char *name;
	std::vector<std::string> input;
	int frames;
	std::function<std::string(TourRun &)> check;
};

// A rectangle of the 640 x 480 frame, rows from the top.
struct TourRect {
	int x0, y0, x1, y1;
};

// The core booted on a copy of the archive in a fresh root, the gun hidden
// (the view weapon drifts with the game's time, so frames compare only
// without it), the tour started by the main menu's "Tour".
struct TourRun {
	TempDir root;
	std::unique_ptr<Frontend> fe;
	size_t mapLog = 0;                 // the log's length as the current map began to load
	size_t stopLog = 0;                // the log's length at the current stop's start
	std::vector<uint8_t> stopFrame;    // the frame at the current stop's start

	// The tour started as a player starts it, from the main menu; false,
	// with the failure reported, when it did not start.
	bool Start(const std::string &config = "") {
		if (!Boot(config)) return false;
		const size_t from = fe->log.size();
		// the cursor from the top-left corner onto "Tour" at (480, 96), a click
		Play({"1 move -100 -100 3", "4 move 20 4 8", "13 click"}, 14);
		return UntilLoaded(from, "Map: tour_a");
	}

	// One of the tour's maps started at the console (`map NAME`) instead.
	bool StartMap(const std::string &map, const std::string &config = "") {
		if (!Boot(config)) return false;
		const size_t from = fe->log.size();
		Console("map " + map);
		return UntilLoaded(from, "Map: " + map);
	}

	// The core booted on the game with the config's lines, at the main menu.
	bool Boot(const std::string &config) {
		FrontendOptions options = SampleGameOptions(root);
		fe.reset(new Frontend(options));
		if (!fe->Open(TAVRO_CORE)) {
			ADD_FAILURE() << fe->Error();
			return false;
		}
		const std::string game = CopyOfArchive(root, "base");
		root.Write("base/skarn.cfg", "seta ui_showGun \"0\"\n" + config);
		if (!fe->LoadGame(game.c_str())) {
			ADD_FAILURE() << fe->Error();
			return false;
		}
		fe->Run(15);
		return true;
	}
	~TourRun() {
		if (fe) fe->UnloadGame();
	}

	// Frames until the map load that began after the log line has ended and
	// the loading screen has faded; false, reported, when none did.
	bool UntilLoaded(size_t from, const std::string &map = "") {
		mapLog = from;
		for (int i = 0; i < 200 && LineFrom(*fe, from, "map load I/O census:") < 0; i++) fe->Run(1);
		if (LineFrom(*fe, from, "map load I/O census:") < 0 || (!map.empty() && LineFrom(*fe, from, map) < 0)) {
			ADD_FAILURE() << "no load of " << (map.empty() ? "a map" : map);
			return false;
		}
		fe->Run(75);
		return true;
	}

	// The input script's lines over the next frames.
	void Play(const std::vector<std::string> &lines, int frames) { RunWith(*fe, lines, frames); }

	// A console line run (Shift held for the characters that need it), then
	// frames for the console to slide away; the log's lines it printed.
	std::vector<std::string> Console(const std::string &line) {
		const size_t from = fe->log.size();
		Play({"1 type " + line}, int(line.size() + 3) * 2 + 10);
		std::vector<std::string> lines;
		for (size_t i = from; i < fe->log.size(); i++) lines.push_back(fe->log[i].text);
		return lines;
	}

	// How many entities the listing finds by the name.
	int Listed(const std::string &name) {
		for (const std::string &line : Console("listentities " + name)) {
			int n = 0;
			if (std::sscanf(line.c_str(), "...%d entities", &n) == 1) return n;
		}
		return -1;
	}

	// The view's place as "where" prints it: x, y, z; empty if it printed none.
	std::vector<float> Where() {
		std::vector<float> at = WhereFacing();
		if (!at.empty()) at.pop_back();
		return at;
	}

	// The same and the view's yaw in degrees after them.
	std::vector<float> WhereFacing() {
		for (const std::string &line : Console("where")) {
			std::vector<float> at(4);
			if (std::sscanf(line.c_str(), "(%f %f %f) %f", &at[0], &at[1], &at[2], &at[3]) == 4) return at;
		}
		return {};
	}

	// The stop's log from its start holds a line containing the text.
	bool Said(const std::string &text) const { return Times(text, stopLog) > 0; }

	// How many lines of the log from the line on contain the text.
	int Times(const std::string &text, size_t from) const {
		int n = 0;
		for (size_t i = from; i < fe->log.size(); i++) n += fe->log[i].text.find(text) != std::string::npos;
		return n;
	}

	// Pixels of the rectangle of exactly that colour, in the frame now.
	int Colour(const TourRect &r, int red, int green, int blue) const {
		return PixelsIn(*fe, r.x0, r.y0, r.x1, r.y1,
			[=](int r2, int g2, int b2) { return r2 == red && g2 == green && b2 == blue; });
	}

	// The same in the frame at the stop's start.
	int ColourAtStart(const TourRect &r, int red, int green, int blue) const {
		int n = 0;
		for (int y = r.y0; y < r.y1; y++) {
			for (int x = r.x0; x < r.x1; x++) {
				const uint8_t *p = &stopFrame[(size_t(y) * fe->frameWidth + size_t(x)) * 4];
				n += p[0] == red && p[1] == green && p[2] == blue;
			}
		}
		return n;
	}

	// Pixels of the rectangle that differ from the frame at the stop's start.
	int Changed(const TourRect &r) const {
		int n = 0;
		for (int y = r.y0; y < r.y1; y++) {
			for (int x = r.x0; x < r.x1; x++) {
				const size_t at = (size_t(y) * fe->frameWidth + size_t(x)) * 4;
				n += stopFrame.size() == fe->frame.size() &&
					(stopFrame[at] != fe->frame[at] || stopFrame[at + 1] != fe->frame[at + 1] ||
						stopFrame[at + 2] != fe->frame[at + 2]);
			}
		}
		return n;
	}

	// The loudness (the mean absolute sample) of the last frames' audio.
	int Loudness(int frames) const {
		const size_t n = std::min(fe->audio.size(), size_t(frames) * 735 * 2);
		long sum = 0;
		for (size_t i = fe->audio.size() - n; i < fe->audio.size(); i++) sum += std::abs(int(fe->audio[i]));
		return n ? int(sum / long(n)) : 0;
	}

	// The health the HUD's magenta bar shows, two pixels a point from x 20.
	int HudHealth() const {
		int end = 20;
		for (int y = 20; y < 32; y++) {
			for (int x = end; x < int(fe->frameWidth); x++) {
				const uint8_t *p = &fe->frame[(size_t(y) * fe->frameWidth + size_t(x)) * 4];
				if (p[0] == 255 && p[1] == 0 && p[2] == 255) end = x + 1;
			}
		}
		return (end - 20) / 2;
	}

	// One stop played and checked; false when its check failed.
	bool Visit(const TourStop &stop, const std::string &prefix) {
		SCOPED_TRACE(stop.name);
		stopLog = fe->log.size();
		stopFrame = fe->frame;
		Play(stop.input, stop.frames);
		WritePng(prefix + stop.name + ".png", fe->frame, fe->frameWidth, fe->frameHeight);
		const std::string wrong = stop.check(*this);
		EXPECT_EQ(wrong, "") << "at the stop " << stop.name;
		return wrong.empty();
	}

	// The stops in their order, up to (not including) the one named, or all.
	void Tour(const std::vector<TourStop> &stops, const std::string &prefix, const std::string &until = "") {
		for (const TourStop &stop : stops) {
			if (until == stop.name) return;
			Visit(stop, prefix);
		}
	}
};

// What is wrong at a stop, with the stop's log and where the view is, for
// the check's failure.
inline std::string Fail(TourRun &run, const std::string &what) {
	std::string log;
	for (size_t i = run.stopLog; i < run.fe->log.size(); i++) log += "\n  " + run.fe->log[i].text;
	const std::vector<float> at = run.Where();
	return what + log + (at.size() == 3 ? " (the view at " + std::to_string(at[0]) + " " + std::to_string(at[1]) + " " +
			std::to_string(at[2]) + ")" : "");
}

// The frame's sum, for comparing runs of frames.
inline uint32_t FrameSum(const Frontend &fe) {
	return encoding_crc32(0, fe.frame.data(), uint32_t(fe.frame.size()));
}

// The sums of the next frames.
inline std::vector<uint32_t> FrameSums(Frontend &fe, int frames) {
	std::vector<uint32_t> sums;
	for (int i = 0; i < frames; i++) {
		fe.Run(1);
		sums.push_back(FrameSum(fe));
	}
	return sums;
}

// A save state taken now: the sums of the frames after it, and those of the
// same frames again once it is handed back.
struct StateRunOn {
	std::vector<uint32_t> straight, restored;
};
inline StateRunOn RunOnFromAState(Frontend &fe, int frames) {
	StateRunOn run;
	const Taken state = TakeState(fe);
	run.straight = FrameSums(fe, frames);
	EXPECT_TRUE(fe.Core().unserialize(state.bytes.data(), state.bytes.size()));
	run.restored = FrameSums(fe, frames);
	return run;
}

// A save game made with a key (F5, bound to "saveGame tourstop"): the sums of
// the frames after it; then `between` (what the load must undo), the save
// loaded at the console and the sums of the loaded game's frames. The log's
// length as the load began is `loadLog`; false, reported, when the save was
// not written or did not load.
struct GameRunOn {
	std::vector<uint32_t> after, loaded;
	size_t loadLog = 0;
};
inline bool RunOnFromASaveGame(TourRun &run, int frames, GameRunOn &out, const std::function<void()> &between = {}) {
	Frontend &fe = *run.fe;
	run.Console("bind F5 \"saveGame tourstop\"");
	run.Play({"1 key f5 1"}, 1);
	out.after = FrameSums(fe, frames);
	if (!std::filesystem::exists(run.root / "base/savegames/tourstop.save")) {
		ADD_FAILURE() << "no save written";
		return false;
	}
	if (between) between();
	out.loadLog = fe.log.size();
	run.Console("loadGame tourstop");
	for (int i = 0; i < 300 && LineFrom(fe, out.loadLog, "map load I/O census:") < 0; i++) fe.Run(1);
	if (LineFrom(fe, out.loadLog, "map load I/O census:") < 0) {
		ADD_FAILURE() << "the save did not load";
		return false;
	}
	out.loaded = FrameSums(fe, frames);
	return true;
}

// The frames after a state handed back against those after it was taken:
// the first frame after a restore has no earlier tic's view to draw
// between, so from the second on they are the same.
inline void ExpectTheSameFromTheSecond(const std::vector<uint32_t> &restored, const std::vector<uint32_t> &straight) {
	ASSERT_EQ(restored.size(), straight.size());
	ASSERT_GT(restored.size(), 1u);
	EXPECT_EQ(std::vector<uint32_t>(restored.begin() + 1, restored.end()),
		std::vector<uint32_t>(straight.begin() + 1, straight.end()));
}

// The frames of a loaded save game against those that followed the save in
// the unbroken run: where they first meet, they go on alike for at least
// `least` frames (the load's own frames, its loading screen and fade, meet
// none).
inline void ExpectTheLoadedFramesMeetTheSaved(const std::vector<uint32_t> &loaded, const std::vector<uint32_t> &after,
	size_t least, const std::string &where = "") {
	size_t meet = 0, at = 0;
	for (; meet < loaded.size(); meet++) {
		const auto found = std::find(after.begin(), after.end(), loaded[meet]);
		if (found != after.end()) {
			at = size_t(found - after.begin());
			break;
		}
	}
	ASSERT_LT(meet, loaded.size()) << "no frame of the loaded game is one after the save" << where;
	const size_t n = std::min(loaded.size() - meet, after.size() - at);
	EXPECT_GE(n, least);
	EXPECT_EQ(std::vector<uint32_t>(loaded.begin() + long(meet), loaded.begin() + long(meet + n)),
		std::vector<uint32_t>(after.begin() + long(at), after.begin() + long(at + n)))
		<< "met at frame " << meet << " of the load, " << at << " of the save" << where;
}

}  // namespace tavro_test
