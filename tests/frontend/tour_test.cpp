// The shipped core's tour of the sample game, started by the main menu's
// "Tour": the player walks the first map's stops in their order (pickups,
// the PDA, glass, movers, the elevator, the locked door, the video disc and
// the PDA listing its video, the radio, the speaker, the fade triggers, the
// camera, the count trigger's door, the earthquake, the shaking block, the
// exit), each a row of the table below (the input played there, then the
// effect seen: the frame, a log line, a HUD value, an entity listed or
// gone). A save game and a save state taken at three stops bring the stop
// back exactly, an elevator saved between its floors loads back on its way
// and arrives when it would have, and the exit leads on into the second
// map's start. The frames stay beside the test's output as tour_*.png.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frontend/TourStops.h"

using tavro_test::TourRect;
using tavro_test::TourRun;
using tavro_test::Frontend;
using tavro_test::LineFrom;
using tavro_test::TourStop;
using tavro_test::TypeAtConsole;

namespace {

const TourRect FRAME = {0, 0, 640, 480}, VIEW = {0, 60, 640, 400}, CENTRE = {280, 200, 360, 280};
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
const std::vector<TourStop> &TourA() {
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

TEST(Tour, TheFirstMapsStopsInTheirOrder) {
	TourRun run;
	ASSERT_TRUE(run.Start());
	EXPECT_EQ(tavro_test::Warnings(*run.fe), std::vector<std::string>());
	run.Tour(TourA(), "tour_");
}

}  // namespace

namespace {

// The stop of the table by its name.
const TourStop &StopNamed(const std::string &name) {
	for (const TourStop &stop : TourA()) {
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
TEST(Tour, ASaveStateAndASaveGameAtAStopBringItBack) {
	for (const char *at : {"key", "movers", "lockeddoor"}) {
		SCOPED_TRACE(at);
		TourRun run;
		// the console's notify lines, which no state holds, off the frames
		ASSERT_TRUE(run.Start("seta con_notifyTime \"0\"\n"));
		run.Tour(TourA(), "tour_save_", at);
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
TEST(Tour, AnElevatorSavedBetweenFloorsLoadsBackOnItsWay) {
	TourRun run;
	// the movers print the game time at which each move ends
	ASSERT_TRUE(run.Start("set g_debugMover \"1\"\n"));
	run.Tour(TourA(), "tour_car_", "elevator");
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
TEST(Tour, TheFirstMapsExitLeadsIntoTheSecond) {
	TourRun run;
	ASSERT_TRUE(run.Start());
	run.Tour(TourA(), "tour_ab_");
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
