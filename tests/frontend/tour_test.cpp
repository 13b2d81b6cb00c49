// The shipped core's tour of the sample game, its three maps walked stop by
// stop, each stop a row of its map's table below (the input played there,
// then the effect seen: the frame, a log line, a HUD value, an entity listed
// or gone). Each map's tests are a suite of their own (TourA, TourB, TourC),
// which the build runs as a test of its own, side by side with the others.
//
// TourA, the first map, tour_a, started by the main menu's "Tour": the
// pickups, P before the PDA (the HUD's tip that there is none), the PDA,
// glass, movers, the elevator, the locked door, the video disc and the PDA
// listing its video, the radio, the speaker, the fade
// triggers, the camera, the count trigger's door, the earthquake, the
// shaking block, the exit. A save game and a save state taken at three
// stops bring the stop back exactly, an elevator saved between its floors
// loads back on its way and arrives when it would have, and the exit leads
// on into the second map's start.
//
// TourB, the second map, tour_b, loaded with `map tour_b` at the console: a
// player's walk down its gallery. The launcher picked up and fired (its
// casing ejected, its shell's debris thrown), the grabber picked up and the
// crate held and thrown back behind the player, the effects on the walls
// (sparks, a splat, smoke, a beam), the steam pipe jetting its steam, the
// claw closing its fingers, the influence narrowing the view, and the
// mounted gun taking the player and firing, then the level ending in the
// yard. A save game and a save state at the effects' stop, the steam pipe
// and the claw in view, each bring the stop back exactly.
//
// TourC, the third map, tour_c, the yard: the tour started from the main
// menu, then `map tour_c` at the console. The player walks up to the cart,
// gets in with the use key, drives it ahead and round to the right, gets
// out with the use key and walks on; the figure of loose pieces lies fallen
// on the left; the exit leads back to the lit room. A save state or a save
// game taken while driving brings the drive back exactly.
//
// Frames are compared with the gun hidden (the view weapon drifts with the
// game's time). The frames stay beside the test's output as tour_*.png,
// tour_b_*.png and tour_c_*.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "frontend/TourStops.h"

using tavro_test::FrameSum;
using tavro_test::Frontend;
using tavro_test::LineFrom;
using tavro_test::PixelsIn;
using tavro_test::TourRect;
using tavro_test::TourRun;
using tavro_test::TourStop;
using tavro_test::TypeAtConsole;

namespace {

// The whole frame, for the maps' checks of a colour anywhere in it.
const TourRect FRAME = {0, 0, 640, 480};

}  // namespace

// ----------------------------------------------------------------------
// TourA: the first map, tour_a
// ----------------------------------------------------------------------

namespace {

const TourRect VIEW = {0, 60, 640, 400}, CENTRE = {280, 200, 360, 280};
// the HUD's armour and ammunition counts
const TourRect ARMOUR_COUNT = {210, 424, 260, 448}, AMMO_COUNT = {210, 448, 260, 472};

// An item of the tour's colour, on the floor ahead, taken by walking into it:
// gone from the frame at once, the HUD's count changed where one is named.
std::function<std::string(TourRun &)> Taken(int r, int g, int b, const TourRect *count = nullptr) {
	return [=](TourRun &run) -> std::string {
		if (run.Colour(FRAME, r, g, b) > 0) return Fail(run, "the item still shows");
		if (count && run.Changed(*count) == 0) return "the HUD's count did not change";
		return "";
	};
}

// The pixels of the open PDA's video list written in its light green (over
// black, or over the selected row's blue).
int PdaVideoRows(TourRun &run) {
	return tavro_test::PixelsIn(*run.fe, 20, 140, 220, 200,
		[](int r, int g, int) { return g > r + 20; });
}

// The first map's stops, in the order the player meets them.
const std::vector<TourStop> &TourAStops() {
	static const std::vector<TourStop> stops = {
		// the row of pickups along the entry room's floor
		{"armour", {"1 key w 40"}, 60, Taken(40, 80, 220, &ARMOUR_COUNT)},
		{"ammo", {"1 key w 20"}, 40, Taken(220, 200, 40, &AMMO_COUNT)},
		{"hurt", {"1 key w 22"}, 90,
			[](TourRun &run) -> std::string {
				const int health = run.HudHealth();
				return health < 100 && health > 50 ? "" : Fail(run, "the strip left health " + std::to_string(health));
			}},
		{"medkit", {"1 key w 25"}, 40,
			[](TourRun &run) -> std::string {
				if (run.Colour(FRAME, 200, 48, 32) > 0) return Fail(run, "the health pack still shows");
				return run.HudHealth() == 100 ? "" : "health " + std::to_string(run.HudHealth()) + " after the pack";
			}},
		// the suit's visor tints the view green: the walls are not their colour
		{"envirosuit", {"1 key w 25"}, 40,
			[](TourRun &run) -> std::string {
				if (run.Colour(FRAME, 160, 40, 200) > 0) return Fail(run, "the suit still shows");
				if (run.Colour(CENTRE, 96, 128, 160) > 0) return "the wall ahead shows untinted";
				return "";
			}},
		{"key", {"1 key w 25"}, 40, Taken(240, 140, 20)},
		// the PDA, once taken, opens on its mail, its list of videos empty;
		// its "Close" shuts it
		{"pda", {"1 key w 25"}, 40,
			[](TourRun &run) -> std::string {
				if (run.Colour(FRAME, 0, 0, 0) < 640 * 480 / 2) return Fail(run, "no PDA over the view");
				if (PdaVideoRows(run) > 0) return "a video listed before the disc";
				return run.Listed("pda") == 0 || run.Colour(FRAME, 40, 200, 200) == 0 ? "" : "the PDA still lies there";
			}},
		// over the open PDA the mouse moves its cursor, down and right from
		// the top-left corner alike (3 units a mouse unit) to (300, 300),
		// where its white arrow shows on the black screen
		{"pda_cursor", {"1 move 10 10 10"}, 20,
			[](TourRun &run) -> std::string {
				const int arrow = tavro_test::PixelsIn(*run.fe, 296, 296, 320, 330,
					[](int r, int g, int b) { return r > 200 && g > 200 && b > 200; });
				return arrow > 10 ? "" : Fail(run, "no cursor at (300, 300)");
			}},
		// on from there to its "Close" at (570, 450), a click there
		{"pda_closed", {"1 move 9 5 10", "14 click"}, 30,
			[](TourRun &run) -> std::string {
				return run.Colour(FRAME, 0, 0, 0) < 640 * 4 ? "" : Fail(run, "the PDA still covers the view");
			}},
		// the glass ahead fills the opening (the suit's visor gone by then)
		{"glass", {}, 30,
			[](TourRun &run) -> std::string {
				return run.Colour({200, 100, 440, 380}, 160, 224, 224) > 30000 ? "" : Fail(run, "no glass ahead");
			}},
		// the glass shot once cracks where the shot struck (its shards stay
		// in place, see the report), and no longer stops the player
		{"glass_shot", {"1 click"}, 60,
			[](TourRun &run) -> std::string {
				const int cracked = run.Changed({200, 100, 440, 380});
				return cracked > 200 ? "" : Fail(run, "the shot left the glass as it was");
			}},
		{"glass_through", {"1 key w 80"}, 90,
			[](TourRun &run) -> std::string {
				const std::vector<float> at = run.Where();
				return at.size() == 3 && at[0] > 24.0f ? "" : Fail(run, "the player is not through the opening");
			}},
		// the bobbing block on the left and the turning bar on the right of
		// the view move from frame to frame
		{"movers", {}, 2,
			[](TourRun &run) -> std::string {
				const TourRect left = {0, 0, 320, 480}, right = {320, 0, 640, 480};
				const auto seen = [&run](const TourRect &r) { return run.Colour(r, 200, 120, 160); };
				const std::vector<uint8_t> before = run.fe->frame;
				const int bobber = seen(left), rotater = seen(right);
				run.fe->Run(30);
				if (bobber == 0 || rotater == 0) return "the movers are not in view";
				run.stopFrame = before;
				if (run.Changed(left) < 200) return "the bobbing block stands still";
				if (run.Changed(right) < 200) return "the turning bar stands still";
				return "";
			}},
		// the platform beside the walk rises with the player on it
		{"plat", {"1 type setviewpos 170 128 69 0", "80 key w 20"}, 240,
			[](TourRun &run) -> std::string {
				const std::vector<float> at = run.Where();
				return at.size() == 3 && at[2] > 120.0f ? "" : Fail(run, "the platform did not rise");
			}},
		// the elevator's car at the ledge's foot takes the player up to it
		{"elevator", {"1 type setviewpos 300 0 69 0", "80 key w 25"}, 300,
			[](TourRun &run) -> std::string {
				const std::vector<float> at = run.Where();
				return at.size() == 3 && at[2] > 180.0f ? "" : Fail(run, "the car did not go up");
			}},
		// off the car, across the ledge: the locked door opens for the key
		{"lockeddoor", {"1 key w 80"}, 100,
			[](TourRun &run) -> std::string {
				const std::vector<float> at = run.Where();
				return at.size() == 3 && at[0] > 548.0f ? "" : Fail(run, "the player is not through the door");
			}},
		// the video disc on the floor: gone, and the HUD tells of the video
		{"disc", {"1 key w 20"}, 30,
			[](TourRun &run) -> std::string {
				if (run.Colour(FRAME, 90, 60, 30) > 0) return Fail(run, "the disc still shows");
				const int notice = tavro_test::PixelsIn(*run.fe, 560, 40, 620, 56,
					[](int r, int g, int b) { return r == 255 && g >= 126 && g <= 129 && b == 0; });
				return notice > 300 ? "" : "no VIDEO on the HUD";
			}},
		// the PDA opened with P lists the disc's video, selected, its title
		// beneath; P again closes it
		{"pda_videos", {"1 key p 2"}, 60,
			[](TourRun &run) -> std::string {
				if (run.Colour(FRAME, 0, 0, 0) < 640 * 480 / 2) return Fail(run, "no PDA over the view");
				if (PdaVideoRows(run) < 40) return "no video in the PDA's list";
				const int title = tavro_test::PixelsIn(*run.fe, 20, 210, 220, 240,
					[](int r, int g, int b) { return r > 100 && g > 100 && b < r - 40; });
				return title > 40 ? "" : "no title of the selected video";
			}},
		{"pda_videos_closed", {"1 key p 2"}, 20,
			[](TourRun &run) -> std::string {
				return run.Colour(FRAME, 0, 0, 0) < 640 * 4 ? "" : Fail(run, "the PDA still covers the view");
			}},
		// across the room the radio chatters: the HUD's RADIO while it does,
		// gone once it is over
		{"radio", {"1 key w 25"}, 30,
			[](TourRun &run) -> std::string {
				return run.Colour({560, 20, 620, 36}, 0, 255, 0) > 300 ? "" : Fail(run, "no RADIO on the HUD");
			}},
		{"radio_over", {}, 150,
			[](TourRun &run) -> std::string {
				return run.Colour({560, 20, 620, 36}, 0, 255, 0) == 0 ? "" : "the RADIO stays on the HUD";
			}},
		// the speaker's tone, heard standing near it and not before
		{"speaker", {"1 key w 30"}, 100,
			[](TourRun &run) -> std::string {
				return run.Loudness(30) > 100 ? "" : Fail(run, "silence at the speaker: " + std::to_string(run.Loudness(30)));
			}},
		// the first fade trigger darkens the view to black, the second brings
		// it back
		{"fade", {"1 key w 50"}, 60,
			[](TourRun &run) -> std::string {
				return run.Colour(VIEW, 0, 0, 0) > 640 * 340 * 9 / 10 ? "" : Fail(run, "the view is not black");
			}},
		{"unfade", {"1 key w 30"}, 60,
			[](TourRun &run) -> std::string {
				return run.Colour(VIEW, 0, 0, 0) < 640 * 4 ? "" : Fail(run, "the view is still dark");
			}},
		// the security camera on the far wall sees the player and sounds its
		// alarm a second later
		{"camera", {"1 key w 40"}, 150,
			[](TourRun &run) -> std::string {
				return run.Said("tour_a: the camera saw the player") ? "" : Fail(run, "no alarm from the camera");
			}},
		// the two plates: the first leaves the door shut, the second opens it
		{"plate_left", {"1 key w 40", "50 key a 40"}, 120,
			[](TourRun &run) -> std::string {
				const std::vector<float> at = run.Where();
				if (at.size() != 3 || at[1] < 64.0f) return Fail(run, "not on the left plate");
				return run.Listed("countdoor") == 1 ? "" : "no door";
			}},
		{"plate_right", {"1 key d 80", "90 key a 40"}, 200,
			[](TourRun &run) -> std::string {
				const int shut = run.ColourAtStart(FRAME, 140, 100, 40), now = run.Colour(FRAME, 140, 100, 40);
				if (shut < 500) return Fail(run, "the door was not in view");
				return now < shut / 3 ? "" : Fail(run, "the door did not open: " + std::to_string(now));
			}},
		// in the last room an earthquake shakes the view while the player
		// stands; the shaking block shakes after it
		{"earthquake", {"1 key w 80"}, 90,
			[](TourRun &run) -> std::string {
				const TourRect right = {400, 100, 640, 400};
				int moved = 0;
				for (int i = 0; i < 20; i++) {
					run.stopFrame = run.fe->frame;
					run.fe->Run(1);
					moved += run.Changed(right) > 100;
				}
				return moved >= 5 ? "" : Fail(run, "the view stood still in the quake");
			}},
		{"shaker", {}, 150,
			[](TourRun &run) -> std::string {
				const TourRect left = {0, 60, 320, 400}, right = {400, 100, 640, 400};
				if (run.Colour(left, 100, 180, 220) == 0) return Fail(run, "the shaking block is not in view");
				int shook = 0, viewMoved = 0;
				for (int i = 0; i < 30; i++) {
					run.stopFrame = run.fe->frame;
					run.fe->Run(1);
					shook += run.Changed(left) > 5;
					viewMoved += run.Changed(right) > 0;
				}
				if (viewMoved) return "the view still moves after the quake";
				return shook >= 5 ? "" : "the block stands still";
			}},
		// the last room's far end: the exit to the tour's second map
		{"exit", {"1 key w 120"}, 140,
			[](TourRun &run) -> std::string {
				return run.Said("tour_b") ? "" : Fail(run, "no change to tour_b");
			}},
	};
	return stops;
}

TEST(TourA, TheFirstMapsStopsInTheirOrder) {
	TourRun run;
	ASSERT_TRUE(run.Start());
	EXPECT_EQ(tavro_test::Warnings(*run.fe), std::vector<std::string>());
	run.Tour(TourAStops(), "tour_");
}

// The HUD's tip box above the crosshair (170, 96, 300 x 64), dark blue, its
// amber title over its white words: the pixels of each in the frame now.
struct TipPixels {
	int box, title, words;
};
TipPixels TipShown(TourRun &run) {
	Frontend &fe = *run.fe;
	const auto near = [](int r, int g, int b, int r0, int g0, int b0) {
		return std::abs(r - r0) < 12 && std::abs(g - g0) < 12 && std::abs(b - b0) < 12;
	};
	return {PixelsIn(fe, 170, 96, 470, 160, [&](int r, int g, int b) { return near(r, g, b, 26, 38, 102); }),
		PixelsIn(fe, 180, 102, 460, 122, [](int r, int, int b) { return r > 140 && r > b + 60; }),
		PixelsIn(fe, 180, 126, 460, 154, [](int r, int g, int b) { return r > 160 && g > 160 && b > 160; })};
}

// P before any PDA is held shows the player's no-PDA tip on the HUD, its
// title and its words, for five seconds, and the weapon in hand stays (the
// HUD's clip bar unchanged); then it goes.
TEST(TourA, PBeforeThePdaShowsTheNoPdaTipForFiveSeconds) {
	TourRun run;
	ASSERT_TRUE(run.Start());
	const TipPixels before = TipShown(run);
	EXPECT_EQ(before.box, 0);
	run.stopFrame = run.fe->frame;
	run.Play({"1 key p"}, 20);
	tavro_test::WritePng("tour_pda_tip.png", run.fe->frame, run.fe->frameWidth, run.fe->frameHeight);
	const TipPixels shown = TipShown(run);
	EXPECT_GT(shown.box, 300 * 64 / 2) << "no tip box over the view";
	EXPECT_GT(shown.title, 20) << "no title in the tip";
	EXPECT_GT(shown.words, 20) << "no words in the tip";
	EXPECT_EQ(run.Changed({20, 40, 420, 52}), 0) << "the clip bar changed: the weapon was put away";
	run.Play({}, 250);
	EXPECT_GT(TipShown(run).box, 300 * 64 / 2) << "the tip went before five seconds";
	run.Play({}, 60);
	EXPECT_EQ(TipShown(run).box, 0) << "the tip still shows after five seconds";
}

}  // namespace

namespace {

// The stop of the table by its name.
const TourStop &StopNamed(const std::string &name) {
	for (const TourStop &stop : TourAStops()) {
		if (name == stop.name) return stop;
	}
	static const TourStop none = {"none", {}, 0, nullptr};
	ADD_FAILURE() << "no stop " << name;
	return none;
}


}  // namespace

// At three stops (the key taken, in the entry room; the movers, in the
// hall, the bobbing block and the turning bar in view; through the locked
// door, in the end room): a save state brings the stop back exactly, the
// frames after it the frames after the stop; a save game, made with a key,
// loads back to the same place, undoing what came after it, and its frames
// meet those that followed the save and go on alike.
TEST(TourA, ASaveStateAndASaveGameAtAStopBringItBack) {
	for (const char *at : {"key", "movers", "lockeddoor"}) {
		SCOPED_TRACE(at);
		TourRun run;
		// the console's notify lines, which no state holds, off the frames
		ASSERT_TRUE(run.Start("seta con_notifyTime \"0\"\n"));
		run.Tour(TourAStops(), "tour_save_", at);
		run.Visit(StopNamed(at), "tour_save_");
		Frontend &fe = *run.fe;

		const tavro_test::StateRunOn state = tavro_test::RunOnFromAState(fe, 60);
		tavro_test::ExpectTheSameFromTheSecond(state.restored, state.straight);

		const std::vector<float> where = run.Where();
		tavro_test::GameRunOn game;
		// god mode, something of the game's own that the load must undo
		ASSERT_TRUE(tavro_test::RunOnFromASaveGame(run, 240, game, [&run] { run.Console("god"); }));
		tavro_test::WritePng(std::string("tour_loaded_") + at + ".png", fe.frame, fe.frameWidth, fe.frameHeight);
		tavro_test::ExpectTheLoadedFramesMeetTheSaved(game.loaded, game.after, 60);
		const std::vector<float> back = run.Where();
		ASSERT_EQ(back.size(), 3u);
		ASSERT_EQ(where.size(), 3u);
		for (int k = 0; k < 3; k++) EXPECT_NEAR(back[size_t(k)], where[size_t(k)], 0.5f) << "the place, axis " << k;
		// god mode off again, as at the save: the console's god turns it on
		const size_t godFrom = fe.log.size();
		run.Console("god");
		EXPECT_GE(LineFrom(fe, godFrom, "godmode ON"), 0) << "the load left god mode on";
		EXPECT_EQ(tavro_test::Warnings(fe, game.loadLog), std::vector<std::string>());
	}
}

namespace {

// The game time (ms) at which the mover's move ended, as the movers'
// debug print tells it in the log from the line on; -1 if it did not.
int MoveDoneAt(const Frontend &fe, size_t from, const std::string &mover) {
	const std::string done = ": '" + mover + "' move done";
	for (size_t i = from; i < fe.log.size(); i++) {
		int ms = 0;
		if (fe.log[i].text.find(done) != std::string::npos && std::sscanf(fe.log[i].text.c_str(), "%d:", &ms) == 1) return ms;
	}
	return -1;
}

}  // namespace

// The elevator saved between its floors, the player riding the car: the
// save loads back with the car (and the player on it) where it was, and
// the car goes on to its floor, arriving at the game time it did when the
// game ran on from the save (the map's load takes no game time, and the
// game time of the arrival does not depend on how many frames the console
// typing took in either run).
TEST(TourA, AnElevatorSavedBetweenFloorsLoadsBackOnItsWay) {
	TourRun run;
	// the movers print the game time at which each move ends
	ASSERT_TRUE(run.Start("set g_debugMover \"1\"\n"));
	run.Tour(TourAStops(), "tour_car_", "elevator");
	Frontend &fe = *run.fe;
	// onto the car, which sets off as the player steps on; the save is
	// entered as it rises
	run.Play(StopNamed("elevator").input, 100);
	const size_t saveLog = fe.log.size();
	TypeAtConsole(fe, "saveGame carmoving");
	const std::vector<float> at = run.Where();
	ASSERT_EQ(at.size(), 3u);
	EXPECT_GE(LineFrom(fe, saveLog, "]saveGame carmoving"), 0);
	ASSERT_GT(at[2], 76.5f) << "the car on its way";
	ASSERT_LT(at[2], 190.0f) << "still between the floors";

	fe.Run(200);
	const std::vector<float> arrived = run.Where();
	ASSERT_EQ(arrived.size(), 3u);
	const int arrivedAt = MoveDoneAt(fe, saveLog, "car");
	ASSERT_GT(arrivedAt, 0) << "the car's arrival after the save";
	const size_t from = fe.log.size();
	TypeAtConsole(fe, "loadGame carmoving");
	ASSERT_TRUE(run.UntilLoaded(from));
	EXPECT_EQ(tavro_test::Warnings(fe, from), std::vector<std::string>());
	const std::vector<float> loaded = run.Where();
	ASSERT_EQ(loaded.size(), 3u);
	EXPECT_GE(loaded[2], at[2] - 1.0f) << "not back at the first floor";
	fe.Run(200);
	const std::vector<float> again = run.Where();
	ASSERT_EQ(again.size(), 3u);
	EXPECT_NEAR(again[2], arrived[2], 0.5f) << "on to its floor";
	EXPECT_NEAR(again[0], arrived[0], 0.5f);
	// within two game frames of 16 ms
	const int againAt = MoveDoneAt(fe, from, "car");
	ASSERT_GT(againAt, 0) << "the car's arrival after the load";
	EXPECT_NEAR(againAt, arrivedAt, 33) << "the car arrives at the time it did before";
}

// The tour's two maps as one walk: the first map's exit loads the second
// from the shipped archive (the fresh root holds nothing else), with its
// navigation and no warning, the player at its start.
TEST(TourA, TheFirstMapsExitLeadsIntoTheSecond) {
	TourRun run;
	ASSERT_TRUE(run.Start());
	run.Tour(TourAStops(), "tour_ab_");
	Frontend &fe = *run.fe;
	const size_t from = run.stopLog;  // the exit stop's start
	ASSERT_TRUE(run.UntilLoaded(from, "Map: tour_b"));
	EXPECT_GE(LineFrom(fe, from, "...26 entities spawned, 0 inhibited"), 0);
	EXPECT_GE(LineFrom(fe, from, "loading maps/tour_b.aas48"), 0);
	EXPECT_EQ(tavro_test::Warnings(fe, from), std::vector<std::string>());
	// tour_b's start stands at (-480 0 1), looking down the gallery
	const std::vector<float> at = run.Where();
	ASSERT_EQ(at.size(), 3u);
	EXPECT_NEAR(at[0], -480.0f, 1.0f);
	EXPECT_NEAR(at[1], 0.0f, 1.0f);
	EXPECT_GT(at[2], 1.0f);
	EXPECT_LT(at[2], 90.0f);
	tavro_test::WritePng("tour_ab_start.png", fe.frame, fe.frameWidth, fe.frameHeight);
}

// ----------------------------------------------------------------------
// TourB: the second map, tour_b
// ----------------------------------------------------------------------

namespace {

// Pixels of the whole frame, but for the view weapon's corner, of the colour test.
template <typename Test>
int PixelsOf(const TourRun &run, Test test) {
	const Frontend &fe = *run.fe;
	return PixelsIn(fe, 0, 0, int(fe.frameWidth), int(fe.frameHeight), test) -
		   PixelsIn(fe, 400, 300, int(fe.frameWidth), int(fe.frameHeight), test);
}

bool Crate(int r, int g, int b) { return r == 230 && g == 120 && b == 30; }
bool Beam(int r, int g, int b) { return r == 51 && g == 255 && b == 255; }
bool White(int r, int g, int b) { return r == 255 && g == 255 && b == 255; }
bool Red(int r, int g, int b) { return r == 255 && g == 0 && b == 0; }
bool Chain(int r, int g, int b) { return r == 240 && g == 60 && b == 200; }
bool Gun(int r, int g, int b) { return r == 120 && g == 40 && b == 160; }
bool Pipe(int r, int g, int b) { return r == 20 && g == 60 && b == 150; }
bool Claw(int r, int g, int b) { return r == 40 && g == 200 && b == 80; }
// the sparks add their yellow to what lies behind them
bool Spark(int r, int g, int b) { return r == 255 && g == 255 && b < 250; }
// the splat darkens the floor's checks to red
bool Splat(int r, int g, int b) { return r > 30 && r > 3 * g && g == b; }
// the steam adds its grey to the wall's blue, which the blue saturates
bool Steam(int r, int g, int b) { return b == 255 && r > 150 && r < 255 && g > r; }

std::string Count(const char *what, int n, int atLeast) {
	return n >= atLeast ? "" : std::string(what) + ": " + std::to_string(n) + ", not " + std::to_string(atLeast);
}

// Checks of the stops: gone from the listing; a line logged since the stop began.
std::function<std::string(TourRun &)> Gone(const char *name) {
	return [name](TourRun &run) { return run.Listed(name) == 0 ? "" : Fail(run, std::string(name) + " still there"); };
}
std::function<std::string(TourRun &)> Logged(const char *text) {
	return [text](TourRun &run) { return run.Said(text) ? "" : Fail(run, std::string("no \"") + text + "\""); };
}

// How many of the next frames differ from the one before in the pixels the
// colour test picks out.
template <typename Test>
int FramesMoving(TourRun &run, Test test, int frames) {
	int moved = 0;
	for (int i = 0; i < frames; i++) {
		const std::vector<uint8_t> before = run.fe->frame;
		run.fe->Run(1);
		int changed = 0;
		for (size_t at = 0; at + 3 < before.size(); at += 4) {
			changed += test(before[at], before[at + 1], before[at + 2]) !=
				test(run.fe->frame[at], run.fe->frame[at + 1], run.fe->frame[at + 2]);
		}
		moved += changed > 0;
	}
	return moved;
}

// The view weapon shown on the walk: the launcher ejects its casings from
// its joint; the save tests hide it before they compare frames.
const char *const SHOW_GUN = "seta ui_showGun \"1\"\n";

// The walk from the start to the gun and the level's end.
const std::vector<TourStop> &TourBStops() {
	static const std::vector<TourStop> stops = {
		// walked into, the launcher is taken up at once and its box goes
		{"launcher", {"1 key w 40"}, 400, Gone("launcher")},
		// a shot: the shell bursts ahead, throwing its pieces, and the casing
		// flies out
		{"launcher_fired", {"1 click left 2"}, 50,
			[](TourRun &run) -> std::string {
				if (run.Listed("*projectile_debris*") + run.Listed("*projectile_shrapnel*") <= 0) {
					return Fail(run, "none of the shell's pieces");
				}
				const int brass = run.Listed("*debris_brass*");
				return brass == 1 ? "" : Fail(run, std::to_string(brass) + " casings for one shot");
			}},
		{"grabber", {"1 key w 50"}, 400, Gone("grabber")},
		// the crate on the floor ahead, looked down at
		{"crate", {"1 move 0 -4 10"}, 40,
			[](TourRun &run) { return Count("the crate's pixels ahead", PixelsOf(run, Crate), 500); }},
		// held, the view turned round with it, thrown back behind the player
		// as the trigger goes up, the view turned back; so the crate lies
		// nowhere on the way on, wherever it lands
		{"crate_thrown", {"1 click left 190", "11 move 10 0 164", "200 move -10 0 164"}, 370,
			[](TourRun &run) -> std::string {
				const int before = run.ColourAtStart({0, 0, 640, 480}, 230, 120, 30), now = PixelsOf(run, Crate);
				run.Play({"1 move 0 4 10"}, 40);
				if (now >= before / 2) return Fail(run, "the crate still lies ahead: " + std::to_string(now));
				const std::vector<float> at = run.WhereFacing();
				if (at.size() != 4 || std::fabs(std::remainder(at[3], 360.0f)) > 1.0f) {
					return Fail(run, "the view not turned back");
				}
				return "";
			}},
		// the effects: the splat's trigger crossed, the sparks and the smoke
		// beside the way, the beam ahead
		{"effects", {"1 key w 175"}, 200,
			[](TourRun &run) -> std::string {
				std::string wrong = Count("the beam nearer", PixelsOf(run, Beam), 500);
				wrong += Count("the sparks", PixelsOf(run, Spark), 20);
				wrong += Count("the splat", PixelsOf(run, Splat), 20);
				for (const char *name : {"smoke", "sparks", "splat"}) wrong += Count(name, run.Listed(name), 1);
				return wrong;
			}},
		// on toward the beam, the steam pipe ahead on the left jets its puffs
		{"steam", {"1 key w 130"}, 160,
			[](TourRun &run) -> std::string {
				std::string wrong = Count("the pipe", PixelsOf(run, Pipe), 100);
				wrong += Count("the steam", PixelsOf(run, Steam), 50);
				wrong += Count("frames the puffs moved", FramesMoving(run, Steam, 10), 8);
				return wrong + Count("listed", run.Listed("steampipe"), 1);
			}},
		// over the claw's trigger: the script closes its fingers, which turn
		// for a while and then hold
		{"claw", {"1 key w 70"}, 80,
			[](TourRun &run) -> std::string {
				if (!run.Said("tour_b: the claw closes")) return Fail(run, "the claw's trigger not crossed");
				std::string wrong = Count("the claw", PixelsOf(run, Claw), 100);
				wrong += Count("frames the fingers turned", FramesMoving(run, Claw, 20), 5);
				run.fe->Run(180);
				return wrong + (FramesMoving(run, Claw, 20) == 0 ? "" : "the fingers do not hold");
			}},
		// the influence: the view narrows, and the white block beyond the
		// trigger turns red
		{"influence", {"1 key w 110"}, 150,
			[](TourRun &run) -> std::string {
				std::string wrong = Count("the block, white before", run.ColourAtStart({0, 0, 640, 480}, 255, 255, 255), 100);
				if (PixelsOf(run, White) != 0) wrong += "the block still white";
				wrong += Count("the block red, larger in the narrow view", PixelsOf(run, Red), 400);
				wrong += Count("the chain hanging beyond it", PixelsOf(run, Chain), 50);
				return wrong + Count("the chain listed", run.Listed("chain"), 1);
			}},
		// walked up to, the gun takes the player and opens the arena's door
		{"gun", {"1 type s_showStartSound 1", "60 type g_debugDamage 1", "120 key w 260"}, 420,
			Logged("tour_b: on the gun")},
		{"gun_fired", {"1 click left 30"}, 40,
			[](TourRun &run) { return Count("the gun's rounds", run.Listed("*projectile_test*"), 1); }},
		// the arena's monsters see the player through the open door and call
		// out; the sniper walks to its combat node and shoots from there,
		// the brute runs up to the player on the gun and swings at it
		{"arena", {}, 300,
			[](TourRun &run) -> std::string {
				if (!run.Said("StartSound")) return Fail(run, "no sounds shown");
				std::string wrong;
				if (run.Times(",monster/sight)", run.mapLog) != 2) wrong += "each monster calls out as it sees the player; ";
				if (run.Times(",monster/fire)", run.mapLog) == 0) wrong += "no shots of the sniper; ";
				const std::vector<std::string> listed = run.Console("listMonsters");
				bool two = false, shooting = false, meleeing = false;
				for (const std::string &text : listed) {
					two |= text.find("...2 monsters") != std::string::npos;
					shooting |= text.find("sniper") != std::string::npos && text.find("::state_Shoot") != std::string::npos;
					meleeing |= text.find("brute") != std::string::npos && text.find("::state_Attack") != std::string::npos;
				}
				if (!two) wrong += "not two monsters; ";
				if (!shooting) wrong += "the sniper does not shoot from its node; ";
				if (!meleeing) wrong += "the brute does not swing at the player; ";
				if (!run.Said("client:0 health:")) wrong += "no blows at the player; ";
				if (run.Times("client:0 health:100 damage:", run.mapLog) == 0) wrong += "nothing hurt the player; ";
				return wrong.empty() ? "" : Fail(run, wrong);
			}},
		{"end", {}, 600, Logged("Map: tour_c")},
	};
	return stops;
}

TEST(TourB, TheMapLoadsWithItsNavigationAndNoWarning) {
	TourRun run;
	ASSERT_TRUE(run.StartMap("tour_b", SHOW_GUN));
	const Frontend &fe = *run.fe;
	EXPECT_GE(LineFrom(fe, run.mapLog, "...26 entities spawned, 0 inhibited"), 0);
	EXPECT_EQ(tavro_test::Warnings(fe, run.mapLog), std::vector<std::string>());
	// the navigation file the build compiled with the core's own compiler
	const int navigation = LineFrom(fe, run.mapLog, "loading maps/tour_b.aas48");
	EXPECT_GE(navigation, 0);
	EXPECT_EQ(LineFrom(fe, size_t(navigation + 1), "done."), navigation + 1);
	tavro_test::WritePng("tour_b_start.png", fe.frame, fe.frameWidth, fe.frameHeight);
	EXPECT_GT(PixelsOf(run, Beam), 200) << "the beam across the gallery ahead";
	EXPECT_GT(PixelsOf(run, Gun), 0) << "the gun at its far end";
}

TEST(TourB, EachStopsObjectDoesWhatItShould) {
	TourRun run;
	ASSERT_TRUE(run.StartMap("tour_b", SHOW_GUN));
	run.Tour(TourBStops(), "tour_b_");
}

// The map started for a save test, the console's notify lines (which no
// state holds) off the frames, and the walk up to the effects' stop and
// through it; then the gun hidden.
bool UpToTheEffects(TourRun &run) {
	if (!run.StartMap("tour_b", std::string(SHOW_GUN) + "seta con_notifyTime \"0\"\n")) return false;
	run.Tour(TourBStops(), "tour_b_save_", "steam");
	run.Console("ui_showGun 0");
	return true;
}

// At the effects' stop: a state taken there and handed back runs on to the
// same game and the same frames, sparks and smoke and steam and all.
TEST(TourB, ASaveStateAtTheEffectsBringsTheStopBackExactly) {
	TourRun run;
	ASSERT_TRUE(UpToTheEffects(run));
	const tavro_test::StateRunOn state = tavro_test::RunOnFromAState(*run.fe, 150);
	tavro_test::WritePng("tour_b_state_restored.png", run.fe->frame, run.fe->frameWidth, run.fe->frameHeight);
	tavro_test::ExpectTheSameFromTheSecond(state.restored, state.straight);
}

// At the same stop, a save game made with a key and loaded at the console:
// where the loaded game's frames meet the frames after the save, they go
// on alike.
TEST(TourB, ASaveGameAtTheEffectsBringsTheStopBackExactly) {
	TourRun run;
	ASSERT_TRUE(UpToTheEffects(run));
	tavro_test::GameRunOn game;
	ASSERT_TRUE(tavro_test::RunOnFromASaveGame(run, 240, game));
	tavro_test::WritePng("tour_b_save_loaded.png", run.fe->frame, run.fe->frameWidth, run.fe->frameHeight);
	tavro_test::ExpectTheLoadedFramesMeetTheSaved(game.loaded, game.after, 60);
}

}  // namespace

// ----------------------------------------------------------------------
// TourC: the third map, tour_c, the yard
// ----------------------------------------------------------------------

namespace {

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
const std::vector<TourStop> &TourCStops() {
	static const std::vector<TourStop> stops = {
		// the cart ahead; walked up to, it stops the player behind its seat
		{"cart", {"1 key w 60"}, 80,
			[](TourRun &run) -> std::string {
				Kept().walked = run.WhereFacing();
				if (Cart(run) < 640 * 480 / 4) return "the cart does not fill the view" + At(Kept().walked);
				return Kept().walked.size() == 4 && Kept().walked[0] < -340.0f && Kept().walked[0] > -400.0f
					? ""
					: "the player is not stopped behind the cart" + At(Kept().walked);
			}},
		// the use key: the player sits at the cart's eyes, lower than standing
		{"enter", {"1 key e 1"}, 40,
			[](TourRun &run) -> std::string {
				Kept().inCart = run.WhereFacing();
				const std::vector<float> &w = Kept().walked, &c = Kept().inCart;
				if (c.size() != 4 || w.size() != 4) return "no view position";
				return c[0] > w[0] + 24.0f && c[2] < w[2] - 10.0f ? "" : "the player is not in the cart" + At(c);
			}},
		// forward: the cart, the view with it, goes ahead along the yard
		{"drive", {"1 key w 60"}, 70,
			[](TourRun &run) -> std::string {
				Kept().driven = run.WhereFacing();
				const std::vector<float> &c = Kept().inCart, &d = Kept().driven;
				if (d.size() != 4 || c.size() != 4) return "no view position";
				return d[0] > c[0] + 100.0f && std::fabs(d[1] - c[1]) < 20.0f ? "" : "the cart did not drive ahead" + At(d);
			}},
		// forward and to the right: it turns right as it goes
		{"turn", {"1 key w 40", "1 key d 40"}, 50,
			[](TourRun &run) -> std::string {
				const std::vector<float> d = Kept().driven, t = run.WhereFacing();
				Kept().driven = t;
				if (t.size() != 4 || d.size() != 4) return "no view position";
				const float turned = std::remainder(d[3] - t[3], 360.0f);
				return turned > 20.0f && t[1] < d[1] - 10.0f ? "" : "the cart did not turn right" + At(t);
			}},
		// the use key again: out of the cart, the player stands and walks on
		// while the cart stays
		{"leave", {"1 key e 1", "40 key w 40"}, 100,
			[](TourRun &run) -> std::string {
				const std::vector<float> at = run.WhereFacing();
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
						" low, " + std::to_string(high) + " high" + At(run.WhereFacing());
			}},
		// the exit across the yard's far end: the lit room loads
		{"exit", {"1 type setviewpos 1300 0 69 0", "60 key w 60"}, 240,
			[](TourRun &run) -> std::string {
				return run.Said("Map: testroom") ? "" : "no change to the lit room" + At(run.WhereFacing());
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
	run.Tour(TourCStops(), "tour_c_");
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
	run.Tour(TourCStops(), "tour_c_save_", "drive");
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
	const std::vector<float> there = run.WhereFacing();
	tavro_test::WritePng("tour_c_state_straight.png", run.fe->frame, run.fe->frameWidth, run.fe->frameHeight);
	ASSERT_TRUE(run.fe->Core().unserialize(at.bytes.data(), at.bytes.size()));
	const std::vector<uint32_t> restored = Driving(run, 120);
	EXPECT_EQ(run.WhereFacing(), there) << "the drive ends where it did";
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
	const std::vector<float> driven = run.WhereFacing();
	ASSERT_EQ(driven.size(), 4u);
	EXPECT_LT(driven[2], 60.0f) << "the player sits in the cart" << At(driven);
	tavro_test::ExpectTheLoadedFramesMeetTheSaved(again, after, 60, At(driven));
}

}  // namespace
