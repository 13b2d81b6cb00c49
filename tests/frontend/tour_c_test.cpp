// The shipped core on the tour's third map, tour_c, the yard: the tour
// started from the main menu, then `map tour_c` at the console. The player
// walks up to the cart, gets in with the use key, drives it ahead and
// round to the right, gets out with the use key and walks on; the figure
// of loose pieces lies fallen on the left; the exit leads back to the lit
// room. A save state or a save game taken while driving brings the drive
// back exactly (frames compared with the gun hidden). The frames stay beside
// the test's output as tour_c_*.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/TourStops.h"

using tavro_test::FrameSum;
using tavro_test::Frontend;
using tavro_test::LineFrom;
using tavro_test::TourRect;
using tavro_test::TourRun;
using tavro_test::TourStop;

namespace {

const TourRect FRAME = {0, 0, 640, 480};

// The view's place and yaw as "where" prints them; empty if it printed none.
std::vector<float> View(TourRun &run) {
	for (const std::string &line : run.Console("where")) {
		std::vector<float> at(4);
		if (std::sscanf(line.c_str(), "(%f %f %f) %f", &at[0], &at[1], &at[2], &at[3]) == 4) return at;
	}
	return {};
}

std::string At(const std::vector<float> &at) {
	std::string text = " (the view at";
	for (float f : at) text += " " + std::to_string(f);
	return text + ")";
}

// The cart's and the fallen figure's colours.
int Cart(const TourRun &run, const TourRect &r = FRAME) { return run.Colour(r, 60, 200, 60); }
int Figure(const TourRun &run, const TourRect &r = FRAME) { return run.Colour(r, 250, 90, 90); }

// What the stops keep to compare with later ones.
struct Drive {
	std::vector<float> walked, inCart, driven;
};

Drive &Kept() {
	static Drive kept;
	return kept;
}

// The yard's stops, in the order the player meets them.
const std::vector<TourStop> &TourC() {
	static const std::vector<TourStop> stops = {
		// the cart ahead; walked up to, it stops the player behind its seat
		{"cart", {"1 key w 60"}, 80,
			[](TourRun &run) -> std::string {
				Kept().walked = View(run);
				if (Cart(run) < 640 * 480 / 4) return "the cart does not fill the view" + At(Kept().walked);
				return Kept().walked.size() == 4 && Kept().walked[0] < -340.0f && Kept().walked[0] > -400.0f
					? ""
					: "the player is not stopped behind the cart" + At(Kept().walked);
			}},
		// the use key: the player sits at the cart's eyes, lower than standing
		{"enter", {"1 key e 1"}, 40,
			[](TourRun &run) -> std::string {
				Kept().inCart = View(run);
				const std::vector<float> &w = Kept().walked, &c = Kept().inCart;
				if (c.size() != 4 || w.size() != 4) return "no view position";
				return c[0] > w[0] + 24.0f && c[2] < w[2] - 10.0f ? "" : "the player is not in the cart" + At(c);
			}},
		// forward: the cart, the view with it, goes ahead along the yard
		{"drive", {"1 key w 60"}, 70,
			[](TourRun &run) -> std::string {
				Kept().driven = View(run);
				const std::vector<float> &c = Kept().inCart, &d = Kept().driven;
				if (d.size() != 4 || c.size() != 4) return "no view position";
				return d[0] > c[0] + 100.0f && std::fabs(d[1] - c[1]) < 20.0f ? "" : "the cart did not drive ahead" + At(d);
			}},
		// forward and to the right: it turns right as it goes
		{"turn", {"1 key w 40", "1 key d 40"}, 50,
			[](TourRun &run) -> std::string {
				const std::vector<float> d = Kept().driven, t = View(run);
				Kept().driven = t;
				if (t.size() != 4 || d.size() != 4) return "no view position";
				const float turned = std::remainder(d[3] - t[3], 360.0f);
				return turned > 20.0f && t[1] < d[1] - 10.0f ? "" : "the cart did not turn right" + At(t);
			}},
		// the use key again: out of the cart, the player stands and walks on
		// while the cart stays
		{"leave", {"1 key e 1", "40 key w 40"}, 100,
			[](TourRun &run) -> std::string {
				const std::vector<float> at = View(run);
				const std::vector<float> &d = Kept().driven;
				if (at.size() != 4 || d.size() != 4) return "no view position";
				return at[2] > d[2] + 15.0f ? "" : "the player is still in the cart" + At(at);
			}},
		// the figure lies on the ground on the left: looked at, its pieces
		// show low in the view, none at its top
		{"figure", {"1 type setviewpos 150 0 69 45"}, 60,
			[](TourRun &run) -> std::string {
				const int low = Figure(run, {0, 240, 640, 480}), high = Figure(run, {0, 0, 640, 200});
				return low > 200 && high == 0 ? "" : "the figure does not lie on the ground: " + std::to_string(low) +
						" low, " + std::to_string(high) + " high" + At(View(run));
			}},
		// the exit across the yard's far end: the lit room loads
		{"exit", {"1 type setviewpos 1300 0 69 0", "60 key w 60"}, 240,
			[](TourRun &run) -> std::string {
				return run.Said("Map: testroom") ? "" : "no change to the lit room" + At(View(run));
			}},
	};
	return stops;
}

// The run's log beside the frames, for a test that failed.
struct LogOnFailure {
	TourRun &run;
	~LogOnFailure() {
		if (!::testing::Test::HasFailure() || !run.fe) return;
		FILE *f = std::fopen("tour_c_log.txt", "w");
		if (!f) return;
		for (const tavro_test::LogLine &line : run.fe->log) std::fputs(line.text.c_str(), f);
		std::fclose(f);
	}
};

// The tour started, then the yard loaded at the console; false, reported,
// when either failed.
bool StartInTheYard(TourRun &run) {
	if (!run.Start()) return false;
	const size_t from = run.fe->log.size();
	run.Play({"1 type map tour_c"}, 40);
	return run.UntilLoaded(from, "Map: tour_c");
}

TEST(TourC, TheYardLoadsWithNoWarning) {
	TourRun run;
	LogOnFailure log{run};
	const size_t from = 0;
	ASSERT_TRUE(StartInTheYard(run));
	EXPECT_GE(LineFrom(*run.fe, from, "Map: tour_c"), 0);
	EXPECT_GE(LineFrom(*run.fe, size_t(LineFrom(*run.fe, from, "Map: tour_c")), "...6 entities spawned, 0 inhibited"), 0);
	EXPECT_EQ(tavro_test::Warnings(*run.fe, from), std::vector<std::string>());
	tavro_test::WritePng("tour_c_start.png", run.fe->frame, run.fe->frameWidth, run.fe->frameHeight);
	EXPECT_GT(Cart(run), 1000) << "the cart ahead";
}

TEST(TourC, EachStopsObjectDoesWhatItShould) {
	TourRun run;
	LogOnFailure log{run};
	ASSERT_TRUE(StartInTheYard(run));
	run.Tour(TourC(), "tour_c_");
}

// The frames' sums over the next frames, forward held throughout (and right
// for ten frames in thirty when it steers), the other lines of input
// besides; the cart drives on.
std::vector<uint32_t> Driving(TourRun &run, int frames, const std::vector<std::string> &also = {}, bool steer = true) {
	std::vector<uint32_t> sums;
	for (int i = 0; i < frames; i++) {
		std::vector<std::string> lines = {"1 key w 1"};
		if (steer && i % 30 >= 20) lines.push_back("1 key d 1");
		if (i == 0) lines.insert(lines.end(), also.begin(), also.end());
		run.Play(lines, 1);
		sums.push_back(FrameSum(*run.fe));
	}
	return sums;
}

// Into the cart, sitting still until the console's lines have gone from the
// top of the view, then driving off: the stop at which the saves are taken.
bool DrivingOff(TourRun &run) {
	if (!StartInTheYard(run)) return false;
	run.Tour(TourC(), "tour_c_save_", "drive");
	run.fe->Run(240);
	Driving(run, 10);
	return !::testing::Test::HasFailure();
}

// A state taken as the cart drives and handed back runs on to the same
// frames: the cart, its wheels and the driver's view where they were.
TEST(TourC, ASaveStateWhileDrivingBringsTheDriveBackExactly) {
	TourRun run;
	LogOnFailure log{run};
	ASSERT_TRUE(DrivingOff(run));
	const tavro_test::Taken at = tavro_test::TakeState(*run.fe);
	const std::vector<uint32_t> straight = Driving(run, 120);
	const std::vector<float> there = View(run);
	tavro_test::WritePng("tour_c_state_straight.png", run.fe->frame, run.fe->frameWidth, run.fe->frameHeight);
	ASSERT_TRUE(run.fe->Core().unserialize(at.bytes.data(), at.bytes.size()));
	const std::vector<uint32_t> restored = Driving(run, 120);
	EXPECT_EQ(View(run), there) << "the drive ends where it did";
	tavro_test::WritePng("tour_c_state_restored.png", run.fe->frame, run.fe->frameWidth, run.fe->frameHeight);
	tavro_test::ExpectTheSameFromTheSecond(restored, straight);
}

// A save game made with a key as the cart drives straight on loads with no
// warning, the player still its driver, sitting low at the cart's eyes; held
// forward, the loaded drive meets the frames the unbroken drive showed after
// the save and goes on alike (the gun hidden, whose sway the load restarts).
TEST(TourC, ASaveGameWhileDrivingBringsTheDriveBackExactly) {
	TourRun run;
	LogOnFailure log{run};
	ASSERT_TRUE(DrivingOff(run));
	run.Console("ui_showGun 0");
	run.Console("bind F5 \"saveGame tourdrive\"");
	run.fe->Run(240);  // the console's lines gone from the top of the view
	Driving(run, 30, {}, false);
	// the save's notify line stays at the top of the unbroken run's view for
	// some three seconds: the frames after it are those that can meet
	const std::vector<uint32_t> after = Driving(run, 300, {"1 key f5 1"}, false);
	ASSERT_TRUE(std::filesystem::exists(run.root / "base/savegames/tourdrive.save"));
	// forward held from the key that loads the save on, through the load,
	// so that the loaded game's first tics drive as the unbroken run's did
	run.Console("bind F5 \"loadGame tourdrive\"");
	const size_t from = run.fe->log.size();
	Driving(run, 1, {"1 key f5 1"}, false);
	for (int i = 0; i < 300 && LineFrom(*run.fe, from, "map load I/O census:") < 0; i++) Driving(run, 1, {}, false);
	ASSERT_GE(LineFrom(*run.fe, from, "Map: tour_c"), 0) << "the save did not load";
	const std::vector<uint32_t> again = Driving(run, 300, {}, false);
	tavro_test::WritePng("tour_c_save_loaded.png", run.fe->frame, run.fe->frameWidth, run.fe->frameHeight);
	EXPECT_EQ(tavro_test::Warnings(*run.fe, from), std::vector<std::string>());
	const std::vector<float> driven = View(run);
	ASSERT_EQ(driven.size(), 4u);
	EXPECT_LT(driven[2], 60.0f) << "the player sits in the cart" << At(driven);
	tavro_test::ExpectTheLoadedFramesMeetTheSaved(again, after, 60, At(driven));
}

}  // namespace
