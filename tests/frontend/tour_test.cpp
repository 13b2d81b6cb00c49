// The shipped core's tour of the sample game, started by the main menu's
// "Tour": the player walks the first map's stops in their order, each a row
// of the table below (the input played there, then the effect seen: the
// frame, a log line, a HUD value, an entity listed or gone). A save game
// and a save state taken at two stops bring the stop back exactly, and an
// elevator saved between its floors loads back on its way. The frames stay
// beside the test's output as tour_*.png.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/TourStops.h"

using tavro_test::TourRect;
using tavro_test::TourRun;
using tavro_test::TourStop;

namespace {

const TourRect FRAME = {0, 0, 640, 480}, VIEW = {0, 60, 640, 400}, CENTRE = {280, 200, 360, 280};
// the HUD's armour and ammunition counts
const TourRect ARMOUR_COUNT = {210, 424, 260, 448}, AMMO_COUNT = {210, 448, 260, 472};

std::string Fail(TourRun &run, const std::string &what) {
	std::string log;
	for (size_t i = run.stopLog; i < run.fe->log.size(); i++) log += "\n  " + run.fe->log[i].text;
	const std::vector<float> at = run.Where();
	return what + log + (at.size() == 3 ? " (the view at " + std::to_string(at[0]) + " " + std::to_string(at[1]) + " " +
			std::to_string(at[2]) + ")" : "");
}

// An item of the tour's colour, on the floor ahead, taken by walking into it:
// gone from the frame at once, the HUD's count changed where one is named.
std::function<std::string(TourRun &)> Taken(int r, int g, int b, const TourRect *count = nullptr) {
	return [=](TourRun &run) -> std::string {
		if (run.Colour(FRAME, r, g, b) > 0) return Fail(run, "the item still shows");
		if (count && run.Changed(*count) == 0) return "the HUD's count did not change";
		return "";
	};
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
		// the PDA, once taken, opens on its mail; its "Close" shuts it
		{"pda", {"1 key w 25"}, 40,
			[](TourRun &run) -> std::string {
				if (run.Colour(FRAME, 0, 0, 0) < 640 * 480 / 2) return Fail(run, "no PDA over the view");
				return run.Listed("pda") == 0 || run.Colour(FRAME, 40, 200, 200) == 0 ? "" : "the PDA still lies there";
			}},
		// (the PDA's impulse, bound to a key: the cursor over the PDA does
		// not reach its "Close" button, see the report)
		{"pda_closed", {"1 type bind p _impulse19", "60 key p"}, 80,
			[](TourRun &run) -> std::string {
				return run.Colour(FRAME, 0, 0, 0) < 640 * 4 ? "" : "the PDA still covers the view";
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
		{"lockeddoor", {"1 key w 120"}, 140,
			[](TourRun &run) -> std::string {
				const std::vector<float> at = run.Where();
				return at.size() == 3 && at[0] > 560.0f ? "" : Fail(run, "the player is not through the door");
			}},
		// the end room's far end: the exit to the tour's second map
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
