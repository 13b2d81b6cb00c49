// Duplicate frames on the sample game: a frontend that takes them is handed
// one for each frame whose picture could not have changed, and sees frame for
// frame the pictures a frontend that takes none is drawn, through an idle
// menu, the cursor moving (which changes the calls but not the picture), the
// console opening and taking a letter, supersampling switched on and off, and
// a map load into the box room.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/Frontend.h"
#include "support/TempDir.h"

using tavro_test::Frontend;
using tavro_test::FrontendOptions;
using tavro_test::VideoCall;

namespace {

// The runs at which something happens.
const int MOUSE_FROM = 31, MOUSE_TO = 33;
const int CONSOLE_OPEN = 46, CONSOLE_TYPE = 70, CONSOLE_CLOSE = 90;
const int SUPERSAMPLE_ON = 100, SUPERSAMPLE_OFF = 110;
const int NEW_GAME = 130;
const int RUNS = 260;

// The same input for both frontends, by run: the cursor moves, the console
// key, a letter, the console key again, then the cursor goes back onto
// "New Game" and clicks it.
int16_t Script(int run, unsigned port, unsigned device, unsigned id) {
	if (port != 0) return 0;
	if (device == RETRO_DEVICE_MOUSE) {
		if (run >= MOUSE_FROM && run <= MOUSE_TO) return id == RETRO_DEVICE_ID_MOUSE_X ? 9 : 0;
		if (run >= NEW_GAME - 4 && run < NEW_GAME) return id == RETRO_DEVICE_ID_MOUSE_X ? -7 : 0;
		return id == RETRO_DEVICE_ID_MOUSE_LEFT && run >= NEW_GAME && run <= NEW_GAME + 1;
	}
	if (device == RETRO_DEVICE_KEYBOARD) {
		if (id == '`') return run == CONSOLE_OPEN || run == CONSOLE_CLOSE;
		if (id == 'x') return run == CONSOLE_TYPE;
	}
	return 0;
}

struct Played {
	std::vector<std::vector<uint8_t>> frames;  // the frontend's picture after each run
	std::vector<int> kinds;                    // the video call of each run
};

// A fresh copy of the game at the same path each time.
Played Play(const TempDir &root, bool canDupe) {
	std::filesystem::remove_all(root / "game");
	std::filesystem::remove_all(root / "save");
	FrontendOptions options;
	options.saveDirectory = root / "save";
	options.variables["vorn_resolution"] = "640x480";
	options.canDupe = canDupe;
	Frontend fe(options);
	Played out;
	const std::string game = root / "game/base/pak000.pk4";
	std::filesystem::create_directories(root / "game/base");
	std::filesystem::copy_file(TAVRO_SAMPLE_GAME, game);
	// the notify lines show the boot's timings, which differ from run to run;
	// the held weapon sways in the view all the time, so it is not drawn,
	// and the room stands still
	root.Write("game/base/skarn.cfg", "seta con_notifyTime \"0\"\nseta ui_showGun \"0\"\n");
	EXPECT_TRUE(fe.Open(TAVRO_CORE)) << fe.Error();
	EXPECT_TRUE(fe.LoadGame(game.c_str())) << fe.Error();
	fe.input = [&fe](unsigned port, unsigned device, unsigned, unsigned id) {
		return Script(fe.runs, port, device, id);
	};
	for (int run = 1; run <= RUNS; run++) {
		if (run == SUPERSAMPLE_ON) fe.SetVariable("vorn_hdr_ssaa", "2x2");
		if (run == SUPERSAMPLE_OFF) fe.SetVariable("vorn_hdr_ssaa", "disabled");
		const size_t calls = fe.video.size();
		fe.Run(1);
		EXPECT_EQ(fe.video.size(), calls + 1) << "one video call in run " << run;
		out.kinds.push_back(fe.video.empty() ? -1 : int(fe.video.back().kind));
		out.frames.push_back(fe.frame);
	}
	EXPECT_TRUE(fe.Logged("Map: testbox")) << "the click reached New Game";
	fe.UnloadGame();
	return out;
}

// the console's lines of text end where its input line begins, 13 lines of 16
// pixels down; the boot's report of its steps can be the last of them
const int WIDTH = 640, LOG_LINES_END = 64, CONSOLE_LINES_END = 208;

// The pictures are equal from the row on (rows counted from the top).
bool SameBelow(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, int fromRow) {
	const size_t from = size_t(fromRow) * WIDTH * 4;
	return a.size() == b.size() && a.size() > from && std::equal(a.begin() + long(from), a.end(), b.begin() + long(from));
}

int Count(const Played &r, int from, int to, int kind) {
	int n = 0;
	for (int run = from; run <= to; run++) n += r.kinds[size_t(run - 1)] == kind;
	return n;
}

bool Changed(const Played &r, int run) {
	return !SameBelow(r.frames[size_t(run - 1)], r.frames[size_t(run - 2)], LOG_LINES_END);
}

TEST(Duplicates, AFrontendThatTakesThemSeesThePicturesOfOneThatDoesNot) {
	TempDir root;
	const Played drawn = Play(root, false);
	const Played spared = Play(root, true);
	ASSERT_EQ(drawn.frames.size(), size_t(RUNS));
	ASSERT_EQ(spared.frames.size(), size_t(RUNS));

	// a frontend that takes none is handed a drawn frame each run, the boot's too
	EXPECT_EQ(Count(drawn, 1, RUNS, VideoCall::HARDWARE), RUNS);
	// the boot repeats a picture the other frontend was never given; from the
	// first drawn frame on both see the same, but for the lines of the log
	// shown over the top (and the console's lines while it is open), which
	// hold the boot's and the load's timings
	int first = 1;
	while (first <= RUNS && spared.kinds[size_t(first - 1)] != VideoCall::HARDWARE) first++;
	EXPECT_LE(first, 16);
	for (int run = first; run <= RUNS; run++) {
		const int fromRow = run >= CONSOLE_OPEN && run <= CONSOLE_CLOSE ? CONSOLE_LINES_END : LOG_LINES_END;
		ASSERT_TRUE(SameBelow(spared.frames[size_t(run - 1)], drawn.frames[size_t(run - 1)], fromRow))
			<< "the picture after run " << run;
	}

	// each change of the picture comes in a drawn frame (the pictures above
	// would differ otherwise); these are the script's
	const struct {
		const char *what;
		int run;
	} changes[] = {
		{"the console opens", CONSOLE_OPEN},
		{"the console takes a letter", CONSOLE_TYPE},
		{"the console closes", CONSOLE_CLOSE},
		{"supersampling starts", SUPERSAMPLE_ON},
		{"supersampling ends", SUPERSAMPLE_OFF},
		{"the loading screen", NEW_GAME},
	};
	for (const auto &c : changes) {
		EXPECT_TRUE(Changed(drawn, c.run)) << c.what << " changes the picture";
		EXPECT_EQ(spared.kinds[size_t(c.run - 1)], VideoCall::HARDWARE) << c.what;
	}
	for (int run = first + 1; run <= RUNS; run++) {
		if (Changed(drawn, run)) {
			EXPECT_EQ(spared.kinds[size_t(run - 1)], VideoCall::HARDWARE) << "run " << run;
		}
	}

	// the idle menu, the console over it, the menu after the console closed
	// and the room standing still are duplicates after their first frames;
	// frames drawn through the supersampled resolve never are
	EXPECT_GE(Count(spared, MOUSE_TO + 1, CONSOLE_OPEN - 1, VideoCall::DUPLICATE), 6);
	EXPECT_GE(Count(spared, CONSOLE_OPEN + 2, CONSOLE_TYPE - 1, VideoCall::DUPLICATE), 10);
	EXPECT_GE(Count(spared, CONSOLE_CLOSE + 1, SUPERSAMPLE_ON - 1, VideoCall::DUPLICATE), 2);
	EXPECT_EQ(Count(spared, SUPERSAMPLE_ON, SUPERSAMPLE_OFF - 1, VideoCall::DUPLICATE), 0);
	EXPECT_GE(Count(spared, RUNS - 40, RUNS, VideoCall::DUPLICATE), 30);
}

}  // namespace
