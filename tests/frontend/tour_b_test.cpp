// The shipped core on the tour's second map, tour_b, loaded with `map tour_b`
// at the console: a player's walk down its gallery, stop by stop, each stop a
// row of the table below (the input played there, then the check of what the
// object did: an entity listed or gone, a log line, or a frame). The launcher
// picked up and fired (its casing ejected, its shell's debris thrown), the
// grabber picked up and the crate held and thrown back behind the player,
// the effects on the walls (sparks, a splat, smoke, a beam), the steam pipe
// jetting its steam, the claw closing its fingers, the influence narrowing
// the view, and the mounted gun taking the player and firing, then the level
// ending in the lit room. A save game and a save state at the effects' stop,
// the steam pipe and the claw in view, each bring the stop back exactly (the
// gun hidden: the view weapon drifts with game time). The frames stay beside
// the test's output as tour_b_*.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "frontend/TourStops.h"

using tavro_test::FrameSum;
using tavro_test::Frontend;
using tavro_test::LineFrom;
using tavro_test::PixelsIn;
using tavro_test::TourRun;
using tavro_test::TourStop;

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
const std::vector<TourStop> &TourB() {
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

TEST(TourBWalk, TheMapLoadsWithItsNavigationAndNoWarning) {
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

TEST(TourBWalk, EachStopsObjectDoesWhatItShould) {
	TourRun run;
	ASSERT_TRUE(run.StartMap("tour_b", SHOW_GUN));
	run.Tour(TourB(), "tour_b_");
}

// The map started for a save test, the console's notify lines (which no
// state holds) off the frames, and the walk up to the effects' stop and
// through it; then the gun hidden.
bool UpToTheEffects(TourRun &run) {
	if (!run.StartMap("tour_b", std::string(SHOW_GUN) + "seta con_notifyTime \"0\"\n")) return false;
	run.Tour(TourB(), "tour_b_save_", "steam");
	run.Console("ui_showGun 0");
	return true;
}

// At the effects' stop: a state taken there and handed back runs on to the
// same game and the same frames, sparks and smoke and steam and all.
TEST(TourBWalk, ASaveStateAtTheEffectsBringsTheStopBackExactly) {
	TourRun run;
	ASSERT_TRUE(UpToTheEffects(run));
	const tavro_test::StateRunOn state = tavro_test::RunOnFromAState(*run.fe, 150);
	tavro_test::WritePng("tour_b_state_restored.png", run.fe->frame, run.fe->frameWidth, run.fe->frameHeight);
	tavro_test::ExpectTheSameFromTheSecond(state.restored, state.straight);
}

// At the same stop, a save game made with a key and loaded at the console:
// where the loaded game's frames meet the frames after the save, they go
// on alike.
TEST(TourBWalk, ASaveGameAtTheEffectsBringsTheStopBackExactly) {
	TourRun run;
	ASSERT_TRUE(UpToTheEffects(run));
	tavro_test::GameRunOn game;
	ASSERT_TRUE(tavro_test::RunOnFromASaveGame(run, 240, game));
	tavro_test::WritePng("tour_b_save_loaded.png", run.fe->frame, run.fe->frameWidth, run.fe->frameHeight);
	tavro_test::ExpectTheLoadedFramesMeetTheSaved(game.loaded, game.after, 60);
}

}  // namespace
