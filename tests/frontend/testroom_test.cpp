// The shipped core in the sample game's lit room, loaded by the main menu's
// second button: the hall's floor lit by the map's light and dark once the
// console has switched the lights off, the pillar's shadow on the wall ahead
// and its going with r_shadows 0, the door shut in the opening and rising
// to show the side room as the player walks up to it, the side room's
// surfaces left out of the scene once the door shuts its portal again, the view entering the
// side room's area as the player walks through, the doorway's trigger calling the level script
// and the end-level target at the side room's far end loading the box room,
// and a change to the box room from there; the test weapon's muzzle flash
// lighting the wall and floor near the player and its shot's decal on the
// wall; the medkit picked up by the hurt player walking into it, and the
// barrel exploding when shot, its blast hurting the player and its light on
// the walls; and in the box room, cheats typed at the console: god mode, an
// entity spawned in view and listed, and noclip walking the player through
// a wall; the HUD naming the room the player is in, and the hall's pool
// slowing the player who walks in it; the screen behind the start playing
// the sample video. Those play with g_monsters 0, which removes the room's
// monster at spawn; with it, the monster waits behind the shut door, walks to
// the player once the door rises and lowers the player's health with its
// melee. The frames stay beside the test's output as
// testroom_*.png.
#include <encodings/crc32.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "frontend/SampleGameRun.h"
#include "support/PixelProbe.h"

using tavro_test::Frontend;
using tavro_test::FrontendOptions;
using tavro_test::GameApart;
using tavro_test::LineFrom;
using tavro_test::PixelsIn;

namespace {

// Where the start's view shows them, in 640 x 480 frame pixels (x0, y0, x1,
// y1, rows from the top): the floor near the light, the wall ahead in the
// pillar's shadow, the lit wall between the shadow and the opening, and the
// side room's far wall through the opening.
struct Rect {
	int x0, y0, x1, y1;
};
const Rect FLOOR = {20, 400, 140, 470}, SHADOW = {205, 140, 245, 260}, BESIDE = {258, 140, 280, 260},
		   OPENING = {296, 205, 344, 250};

// The frame's mean brightness (the mean of the three channels) over the rectangle.
int Brightness(const Frontend &fe, const Rect &r) {
	return MeanBrightness(fe.frame.data(), size_t(fe.frameWidth) * 4, 4, r.x0, r.y0, r.x1, r.y1);
}

// Pixels of the rectangle that are exactly the fullbright wall's colour.
int SideRoomWall(const Frontend &fe, const Rect &r) {
	return PixelsIn(fe, r.x0, r.y0, r.x1, r.y1, [](int red, int green, int blue) {
		return red == 96 && green == 128 && blue == 160;
	});
}

// Keys held in the runs the script names; the console key, letters, digits,
// space, Enter, and '_' as Shift with '-'.
class KeyScript {
public:
	void Hold(unsigned key, int from, int to) { holds.push_back({key, from, to}); }
	// The console opened, the line typed and entered, the console closed, a
	// key a frame from the run on; returns the run after the last.
	int Console(int run, const std::string &line) {
		Hold('`', run, run);
		run += 4;
		for (const char c : line + "\r") {
			// Shift goes down a frame before the key it changes
			if (c == '_') {
				Hold(RSHIFT, run, run + 1);
				run++;
			}
			Hold(c == '_' ? '-' : c == '\r' ? RETURN : unsigned(c), run, run);
			run += 2;
		}
		Hold('`', run, run);
		return run + 2;
	}
	bool Down(unsigned key, int run) const {
		for (const KeyHold &h : holds) {
			if (h.key == key && run >= h.from && run <= h.to) return true;
		}
		return false;
	}

private:
	static const unsigned RETURN = 13, RSHIFT = 303;
	struct KeyHold {
		unsigned key;
		int from, to;
	};
	std::vector<KeyHold> holds;
};

class TestRoom : public ::testing::Test {
protected:
	// The core booted to the main menu, the cursor moved down onto the second
	// button and a click there; back once the room has loaded and the loading
	// screen has faded out.
	void SetUp() override {
		FrontendOptions options;
		options.saveDirectory = root / "save";
		options.variables["vorn_resolution"] = "640x480";
		fe.reset(new Frontend(options));
		ASSERT_TRUE(fe->Open(TAVRO_CORE)) << fe->Error();
		const std::string game = tavro_test::CopyOfArchive(root, "base");
		// the room's monster hunts the player once it sees the player: the
		// tests of the room's other parts play without it
		if (!Monsters()) root.Write("base/skarn.cfg", "set g_monsters 0\n");
		ASSERT_TRUE(fe->LoadGame(game.c_str())) << fe->Error();
		fe->Run(15);
		Frontend &f = *fe;
		f.input = [&f](unsigned port, unsigned device, unsigned, unsigned id) -> int16_t {
			if (port != 0 || device != RETRO_DEVICE_MOUSE) return 0;
			if (f.runs <= 20) return id == RETRO_DEVICE_ID_MOUSE_Y ? 25 : 0;
			return id == RETRO_DEVICE_ID_MOUSE_LEFT && f.runs >= 22 && f.runs <= 23;
		};
		loaded = fe->log.size();
		RunUntilLoaded(loaded);
		f.input = nullptr;
	}
	void TearDown() override {
		if (fe) fe->UnloadGame();
	}
	virtual bool Monsters() const { return false; }

	// Frames until the map load that began at the log line has ended, and the
	// loading screen's fade after it.
	void RunUntilLoaded(size_t from) {
		for (int i = 0; i < 100 && LineFrom(*fe, from, "map load I/O census:") < 0; i++) fe->Run(1);
		ASSERT_GE(LineFrom(*fe, from, "map load I/O census:"), 0) << "the map did not load";
		fe->Run(75);
	}
	// The script's keys over the next frames.
	void Play(const KeyScript &keys, int frames) {
		Frontend &f = *fe;
		f.input = [&f, &keys](unsigned port, unsigned device, unsigned, unsigned id) -> int16_t {
			return port == 0 && device == RETRO_DEVICE_KEYBOARD && keys.Down(id, f.runs);
		};
		fe->Run(frames);
		f.input = nullptr;
	}
	// A console line entered, then frames for the console to slide away.
	void Enter(const std::string &line) {
		KeyScript keys;
		const int end = keys.Console(fe->runs + 1, line);
		Play(keys, end - fe->runs + 10);
	}
	void Keep(const std::string &name) const {
		tavro_test::WritePng("testroom_" + name + ".png", fe->frame, fe->frameWidth, fe->frameHeight);
	}

	TempDir root;
	std::unique_ptr<Frontend> fe;
	size_t loaded = 0;
};

TEST_F(TestRoom, TheSecondMenuButtonLoadsTheLitRoom) {
	EXPECT_GE(LineFrom(*fe, loaded, "Map: testroom"), 0);
	EXPECT_GE(LineFrom(*fe, loaded, "...15 entities spawned, 0 inhibited"), 0)
		<< "the world, the start, the light, the door, three triggers, the end-level target, the medkit, the "
		   "barrel, the monster (which then removes itself), two locations, their border and the pool";
	EXPECT_GE(LineFrom(*fe, loaded, "writing maps/testroom.cm"), 0);
	// the navigation file the build compiled with the core's own compiler
	const int navigation = LineFrom(*fe, loaded, "loading maps/testroom.aas48");
	EXPECT_GE(navigation, 0);
	EXPECT_EQ(LineFrom(*fe, size_t(navigation + 1), "done."), navigation + 1);
	EXPECT_EQ(tavro_test::Warnings(*fe), std::vector<std::string>());
	Keep("lit");
	const int floor = Brightness(*fe, FLOOR), shadow = Brightness(*fe, SHADOW), beside = Brightness(*fe, BESIDE);
	EXPECT_GT(floor, 80) << "the light falls on the floor";
	EXPECT_GT(beside, 80) << "and on the wall ahead";
	EXPECT_LT(shadow, beside / 4) << "but not behind the pillar";
	EXPECT_EQ(SideRoomWall(*fe, OPENING), 0) << "the shut door fills the opening";
	EXPECT_GT(Brightness(*fe, OPENING), 80) << "lit by the hall's light";
}

TEST_F(TestRoom, TheLightSwitchedOffFromTheConsoleLeavesTheHallDark) {
	const int lit = Brightness(*fe, FLOOR);
	const size_t from = fe->log.size();
	Enter("modulatelights 0 0 0");
	EXPECT_GE(LineFrom(*fe, from, "modulated 1 lights"), 0);
	Keep("dark");
	EXPECT_LT(Brightness(*fe, FLOOR), lit / 10) << "the floor near the light goes dark";
	EXPECT_LT(Brightness(*fe, BESIDE), 8) << "so does the wall";
	EXPECT_LT(Brightness(*fe, OPENING), 8) << "and the shut door in the opening";
}

TEST_F(TestRoom, WithoutShadowsThePillarsShadowGoes) {
	const int floor = Brightness(*fe, FLOOR);
	Enter("r_shadows 0");
	Keep("noshadows");
	const int shadow = Brightness(*fe, SHADOW), beside = Brightness(*fe, BESIDE);
	EXPECT_GT(shadow, beside * 3 / 4) << "the wall behind the pillar is lit like its neighbour";
	EXPECT_LT(shadow, beside * 5 / 4);
	EXPECT_EQ(Brightness(*fe, FLOOR), floor) << "the floor in the open is lit as before";
}

// The door rises as the player walks up to it: the opening that showed the
// door shows more and more of the side room's wall over its move, then all
// of it.
TEST_F(TestRoom, TheDoorOpensAsThePlayerWalksUpToIt) {
	const int full = (OPENING.x1 - OPENING.x0) * (OPENING.y1 - OPENING.y0);
	ASSERT_EQ(SideRoomWall(*fe, OPENING), 0) << "shut at the start";
	KeyScript walk;
	walk.Hold('w', fe->runs + 1, fe->runs + 200);
	std::vector<int> seen;
	for (int i = 0; i < 200 && (seen.empty() || seen.back() < full); i++) {
		Play(walk, 1);
		seen.push_back(SideRoomWall(*fe, OPENING));
	}
	Keep("dooropen");
	int partly = 0;
	for (size_t i = 1; i < seen.size(); i++) {
		EXPECT_GE(seen[i], seen[i - 1]) << "the door only rises, frame " << i;
		partly += seen[i] > 0 && seen[i] < full;
	}
	EXPECT_GT(partly, 0) << "a frame in the middle of the move";
	EXPECT_EQ(seen.back(), full) << "the side room's wall through the open door";
}

// The draw surfaces r_showSurfaces reports for the scene's view in the
// frames from the log line on, the most of any frame. A frame's scene is
// its first view, the HUD's and the other GUIs' view comes after it; the
// scene's view is the same one every frame.
int SceneSurfaces(const Frontend &fe, size_t from) {
	int most = -1;
	std::string scene;
	for (size_t i = from; i < fe.log.size(); i++) {
		const std::string &text = fe.log[i].text;
		const size_t at = text.find(" surfs:");
		if (text.find("view:") != 0 || at == std::string::npos) continue;
		if (scene.empty()) scene = text.substr(0, at);
		if (text.compare(0, at, scene) == 0) most = std::max(most, std::stoi(text.substr(at + 7)));
	}
	return most;
}

// The door's portal: open, the side room's surfaces are drawn; shut, they
// are not, seen from the same place. The player walks up until the door
// starts to rise, backs away and stands while the door opens, waits and
// shuts again.
TEST_F(TestRoom, TheShutDoorsPortalKeepsTheSideRoomFromBeingDrawn) {
	const int full = (OPENING.x1 - OPENING.x0) * (OPENING.y1 - OPENING.y0);
	Enter("r_showsurfaces 1");
	KeyScript walk;
	walk.Hold('w', fe->runs + 1, fe->runs + 300);
	for (int i = 0; i < 300 && SideRoomWall(*fe, OPENING) == 0; i++) {
		Play(walk, 1);
	}
	ASSERT_GT(SideRoomWall(*fe, OPENING), 0) << "the door rises";
	KeyScript back;
	back.Hold('s', fe->runs + 1, fe->runs + 40);
	Play(back, 60);
	size_t from = fe->log.size();
	fe->Run(2);
	const int open = SceneSurfaces(*fe, from);
	Keep("portalopen");
	ASSERT_EQ(SideRoomWall(*fe, OPENING), full) << "open, the side room's wall fills the opening";

	for (int i = 0; i < 400 && SideRoomWall(*fe, OPENING) > 0; i++) {
		fe->Run(1);
	}
	ASSERT_EQ(SideRoomWall(*fe, OPENING), 0) << "the door shut again";
	fe->Run(30);
	from = fe->log.size();
	fe->Run(2);
	Keep("portalshut");
	EXPECT_LT(SceneSurfaces(*fe, from), open) << "the side room's surfaces are left out";
}

// r_singleArea draws the view's own area only, and says when the view
// enters another: from the hall the opening shows only the shut door, and
// the walk through it enters the side room's area, which is then drawn.
TEST_F(TestRoom, WalkingThroughTheOpeningEntersTheSideRoomsArea) {
	Enter("r_singlearea 1");
	EXPECT_EQ(SideRoomWall(*fe, OPENING), 0) << "only the hall's area is drawn";
	const size_t from = fe->log.size();
	KeyScript walk;
	walk.Hold('w', fe->runs + 1, fe->runs + 260);
	Play(walk, 280);
	EXPECT_GE(LineFrom(*fe, from, "entering portal area 1"), 0);
	Keep("side");
	const Rect middle = {300, 200, 340, 240};
	EXPECT_EQ(SideRoomWall(*fe, middle), 40 * 40) << "the side room's far wall ahead";
}

// The trigger in the doorway calls the level script, which says so and puts
// the hall's light out; walking on to the side room's far end sets off the
// trigger of the end-level target, and the box room loads.
TEST_F(TestRoom, WalkingThroughTheDoorwayFiresItsTriggerAndTheFarEndLoadsTheBoxRoom) {
	const size_t from = fe->log.size();
	KeyScript walk;
	walk.Hold('w', fe->runs + 1, fe->runs + 600);
	const Frontend &f = *fe;
	int doorway = -1;
	for (int i = 0; i < 600 && LineFrom(f, from, "Map: testbox") < 0; i++) {
		Play(walk, 1);
		if (doorway < 0 && LineFrom(f, from, "testroom: through the doorway") >= 0) {
			doorway = fe->runs;
		}
	}
	ASSERT_GE(doorway, 0) << "the doorway's trigger called the level script";
	const int fired = LineFrom(f, from, "testroom: through the doorway");
	EXPECT_LT(LineFrom(f, size_t(fired) + 1, "testroom: through the doorway"), 0)
		<< "once: the player passes the doorway within its re-arm time and the trigger stays quiet after";
	const int changed = LineFrom(f, from, "Map: testbox");
	ASSERT_GE(changed, 0) << "the end-level target loaded the box room";
	EXPECT_GT(changed, fired);
	RunUntilLoaded(size_t(changed));
	EXPECT_EQ(tavro_test::Warnings(*fe, from), std::vector<std::string>());
	const uint8_t *centre = &fe->frame[(size_t(240) * fe->frameWidth + 320) * 4];
	EXPECT_EQ(std::vector<int>(centre, centre + 3), (std::vector<int>{96, 128, 160})) << "the box room's wall";
}

// The change to another map ends the lit room's light, its shadows and the
// player's sounds with it, and loads the box room without complaint.
TEST_F(TestRoom, ChangingToTheBoxRoomWarnsOfNothing) {
	const size_t from = fe->log.size();
	Enter("map testbox");
	RunUntilLoaded(from);
	EXPECT_GE(LineFrom(*fe, from, "Map: testbox"), 0);
	EXPECT_EQ(tavro_test::Warnings(*fe, from), std::vector<std::string>());
	const uint8_t *centre = &fe->frame[(size_t(240) * fe->frameWidth + 320) * 4];
	EXPECT_EQ(std::vector<int>(centre, centre + 3), (std::vector<int>{96, 128, 160})) << "the box room's wall";
}

// The attack button fires the test weapon, the view turned right onto the
// hall's side wall near the player: for the frames of its muzzle flash the
// flash's light brightens the floor ahead and the wall, which are as before
// once it is out; the shot leaves its dark decal on the wall at the view's
// centre.
TEST_F(TestRoom, FiringFlashesOnTheWallAndTheFloorAndMarksTheWallItHits) {
	Frontend &f = *fe;
	const size_t from = f.log.size();
	const int turnAt = f.runs + 1;
	f.input = [&f, turnAt](unsigned port, unsigned device, unsigned, unsigned id) -> int16_t {
		return port == 0 && device == RETRO_DEVICE_MOUSE && id == RETRO_DEVICE_ID_MOUSE_X && f.runs >= turnAt &&
			f.runs < turnAt + 5 ? 20 : 0;
	};
	fe->Run(30);
	const Rect floor = {20, 400, 300, 470}, wall = {300, 220, 340, 260};
	const int floorBefore = Brightness(f, floor), wallBefore = Brightness(f, wall);
	ASSERT_GT(wallBefore, 120) << "the lit wall at the view's centre";

	const int fireAt = f.runs + 1;
	f.input = [&f, fireAt](unsigned port, unsigned device, unsigned, unsigned id) -> int16_t {
		return port == 0 && device == RETRO_DEVICE_MOUSE && id == RETRO_DEVICE_ID_MOUSE_LEFT && f.runs >= fireAt &&
			f.runs <= fireAt + 1;
	};
	int flashFrames = 0;
	for (int i = 0; i < 14; i++) {
		fe->Run(1);
		if (i == 2) Keep("flash");
		const bool lit = Brightness(f, floor) > floorBefore + 20 && Brightness(f, wall) > wallBefore + 20;
		flashFrames += lit;
		if (!lit) {
			EXPECT_NEAR(Brightness(f, floor), floorBefore, 2) << "frame " << i << ": the flash is out";
		}
	}
	f.input = nullptr;
	// the flash time of 0.1 s is six frames at 60 Hz
	EXPECT_GE(flashFrames, 4);
	EXPECT_LE(flashFrames, 8);
	fe->Run(20);
	Keep("fired");
	EXPECT_LT(Brightness(f, wall), wallBefore - 10) << "the decal darkens the wall";
	EXPECT_GT(PixelsIn(f, wall.x0, wall.y0, wall.x1, wall.y1, [](int r, int g, int b) { return r + g + b < 120; }),
		50);
	EXPECT_EQ(tavro_test::Warnings(f, from), std::vector<std::string>());
}

// Cheats typed at the box room's console: god mode says so; the spawned
// test actor stands ahead of the player, hiding the wall at the view's
// centre, and the entity listing names it; noclip lets the player walk on
// through the wall ahead, as the position the console prints shows.
TEST_F(TestRoom, CheatsTypedInTheBoxRoomActOnThePlayerAndTheMap) {
	size_t from = fe->log.size();
	Enter("map testbox");
	RunUntilLoaded(from);
	// the floor ahead, below the wall's foot
	const Rect ahead = {305, 340, 335, 420};
	const std::vector<uint8_t> before = fe->frame;
	const auto changed = [&] {
		int n = 0;
		for (int y = ahead.y0; y < ahead.y1; y++) {
			for (int x = ahead.x0; x < ahead.x1; x++) {
				const size_t at = (size_t(y) * fe->frameWidth + size_t(x)) * 4;
				n += !std::equal(&before[at], &before[at] + 3, &fe->frame[at]);
			}
		}
		return n;
	};

	from = fe->log.size();
	Enter("god");
	EXPECT_GE(LineFrom(*fe, from, "godmode ON"), 0);
	Enter("give all");
	Enter("give");
	EXPECT_GE(LineFrom(*fe, from, "usage: give <item> [value]"), 0);

	Enter("spawn actor_test");
	Keep("spawned");
	EXPECT_GT(changed(), 30 * 80 / 2) << "the actor stands on the floor ahead";
	from = fe->log.size();
	Enter("listentities");
	bool listed = false;
	for (size_t i = from; i < fe->log.size(); i++) {
		listed = listed || fe->log[i].text.find(": actor_test ") != std::string::npos;
	}
	EXPECT_TRUE(listed) << "the spawned actor in the listing";

	EXPECT_EQ(tavro_test::Warnings(*fe, from), std::vector<std::string>());

	// past the actor and through the wall at x 256, 16 thick, out of the
	// world (the player's clip model warns of that)
	Enter("noclip");
	EXPECT_GE(LineFrom(*fe, from, "noclip ON"), 0);
	KeyScript walk;
	walk.Hold('w', fe->runs + 1, fe->runs + 150);
	Play(walk, 160);
	from = fe->log.size();
	Enter("where");
	const int where = LineFrom(*fe, from, "(");
	ASSERT_GE(where, 0);
	const float x = std::stof(fe->log[size_t(where)].text.substr(1));
	EXPECT_GT(x, 272) << fe->log[size_t(where)].text;
}

// The medkit ahead of the start: a hurt player walking into it takes it, it
// vanishes from the view, and the game lists it no more once it is gone.
TEST_F(TestRoom, WalkingIntoTheMedkitWhileHurtPicksItUp) {
	const Rect kit = {240, 400, 400, 480};
	const auto red = [this, &kit] {
		return PixelsIn(*fe, kit.x0, kit.y0, kit.x1, kit.y1, [](int r, int g, int b) { return r == 200 && g == 48 && b == 32; });
	};
	ASSERT_GT(red(), 500) << "the medkit on the floor ahead";
	size_t from = fe->log.size();
	Enter("listentities medkit");
	EXPECT_GE(LineFrom(*fe, from, "...1 entities"), 0);

	from = fe->log.size();
	Enter("g_debugdamage 1");
	Enter("damage player1 30");
	EXPECT_GE(LineFrom(*fe, from, "client:0 health:100 damage:21 armor:9"), 0) << "hurt, so the medkit is taken";
	KeyScript walk;
	walk.Hold('w', fe->runs + 1, fe->runs + 45);
	Play(walk, 50);
	Keep("medkit");
	EXPECT_EQ(red(), 0) << "the medkit is gone from the view";
	fe->Run(320);
	from = fe->log.size();
	Enter("listentities medkit");
	EXPECT_GE(LineFrom(*fe, from, "...0 entities"), 0) << "and from the game five seconds later";
	Enter("damage player1 30");
	EXPECT_GE(LineFrom(*fe, from, "client:0 health:100 damage:21"), 0) << "the medkit made up for the hurt";
}

// A shot at the barrel in the hall's middle: the view turned onto it, one
// click. The barrel hides, its blast hurts the player standing near, its
// light brightens the wall ahead for a moment, and the game removes it.
TEST_F(TestRoom, AShotAtTheBarrelExplodesIt) {
	Enter("g_debugdamage 1");
	// 18.5 degrees left and 13 down, a third of a degree a mouse unit: the
	// barrel's middle from the start
	Frontend &f = *fe;
	const int from = f.runs;
	f.input = [&f, from](unsigned port, unsigned device, unsigned, unsigned id) -> int16_t {
		if (port != 0 || device != RETRO_DEVICE_MOUSE) return 0;
		const int run = f.runs - from;
		if (id == RETRO_DEVICE_ID_MOUSE_X) return run >= 1 && run <= 14 ? -4 : 0;
		if (id == RETRO_DEVICE_ID_MOUSE_Y) return run >= 1 && run <= 10 ? -4 : 0;
		return 0;
	};
	fe->Run(20);
	f.input = nullptr;
	Keep("barrel");
	const Rect wall = {0, 0, 640, 200};
	const int before = Brightness(*fe, wall);
	size_t log = fe->log.size();
	const int click = fe->runs;
	f.input = [&f, click](unsigned port, unsigned device, unsigned, unsigned id) -> int16_t {
		return port == 0 && device == RETRO_DEVICE_MOUSE && id == RETRO_DEVICE_ID_MOUSE_LEFT && f.runs > click &&
			f.runs <= click + 2;
	};
	int brightest = 0;
	for (int i = 0; i < 40; i++) {
		fe->Run(1);
		const int b = Brightness(*fe, wall);
		if (b > brightest) {
			brightest = b;
			Keep("explosion");
		}
	}
	f.input = nullptr;
	EXPECT_GE(LineFrom(*fe, log, "client:0 health:"), 0) << "the blast reached the player";
	EXPECT_GT(brightest, before + 10) << "the explosion's light on the walls";
	EXPECT_LE(Brightness(*fe, wall), before + 2) << "and gone a moment later";
	fe->Run(320);
	log = fe->log.size();
	Enter("listentities barrel");
	EXPECT_GE(LineFrom(*fe, log, "...0 entities"), 0) << "removed five seconds after";
}

// The HUD's location name: the columns of the bottom-right corner that hold
// its cyan ink, and the leftmost of them (the name is right-aligned, so a
// longer name reaches further left).
struct Ink {
	int pixels = 0;
	int leftmost = -1;
};
Ink LocationInk(const Frontend &fe) {
	Ink ink;
	for (int x = 320; x < 640 && ink.leftmost < 0; x++) {
		if (PixelsIn(fe, x, 440, x + 1, 480, [](int r, int g, int b) { return r < 64 && g > 192 && b > 192; })) {
			ink.leftmost = x;
		}
	}
	ink.pixels = PixelsIn(fe, 320, 440, 640, 480, [](int r, int g, int b) { return r < 64 && g > 192 && b > 192; });
	return ink;
}

// Each room is a location: the HUD names the hall at the start and the
// side room once the player has walked through the opening into it.
TEST_F(TestRoom, TheHudNamesTheRoomThePlayerWalksInto) {
	const Ink hall = LocationInk(*fe);
	ASSERT_GT(hall.pixels, 20) << "the hall's name in the corner";
	Keep("location_hall");
	KeyScript walk;
	walk.Hold('w', fe->runs + 1, fe->runs + 260);
	Play(walk, 280);
	Keep("location_side");
	const Ink side = LocationInk(*fe);
	EXPECT_GT(side.pixels, hall.pixels) << "a longer name";
	EXPECT_LT(side.leftmost, hall.leftmost - 20) << "reaching further left from the corner";
}

// The view's place as "where" prints it: x, y, z.
std::vector<float> Where(const Frontend &fe, size_t from) {
	const int line = LineFrom(fe, from, "(");
	if (line < 0) return {};
	std::vector<float> at(3);
	if (std::sscanf(fe.log[size_t(line)].text.c_str(), "(%f %f %f)", &at[0], &at[1], &at[2]) != 3) return {};
	return at;
}

// The same walk along +y from a stand, once on the hall's dry floor and
// once in its pool: in the water, as deep as the feet, the player covers
// less ground.
TEST_F(TestRoom, WalkingInThePoolIsSlowerThanOnTheDryFloor) {
	const auto walked = [this](const std::string &y) {
		Enter("setviewpos -192 " + y + " 69 90");
		fe->Run(20);
		size_t from = fe->log.size();
		Enter("where");
		const std::vector<float> start = Where(*fe, from);
		KeyScript walk;
		walk.Hold('w', fe->runs + 1, fe->runs + 30);
		Play(walk, 40);
		from = fe->log.size();
		Enter("where");
		const std::vector<float> end = Where(*fe, from);
		EXPECT_EQ(start.size(), 3u);
		EXPECT_EQ(end.size(), 3u);
		return start.size() == 3 && end.size() == 3 ? end[1] - start[1] : 0.0f;
	};
	const float dry = walked("-200");
	const float wet = walked("72");
	Keep("pool");
	EXPECT_GT(dry, 40.0f) << "the dry walk";
	EXPECT_LT(wet, dry * 0.9f) << "the water slows the walk";
	EXPECT_GT(wet, dry * 0.5f) << "but does not stop it";
	EXPECT_EQ(tavro_test::Warnings(*fe, loaded), std::vector<std::string>());
}

// The screen on the hall's -x wall plays the sample video the build made
// from sixteen frames of one colour each (red 8 + 16 i, green 248 - 16 i,
// blue 96): seen from before it, the view's centre shows the frames' colours
// one after the other, in their order, looping.
TEST_F(TestRoom, TheScreenBehindTheStartPlaysTheSampleVideo) {
	Enter("setviewpos -160 -64 69 180");
	fe->Run(10);
	Keep("video");
	std::vector<int> shown;
	for (int i = 0; i < 90; i++) {
		fe->Run(1);
		const uint8_t *p = &fe->frame[(size_t(240) * fe->frameWidth + 320) * 4];
		int nearest = 0, best = 1 << 30;
		for (int f = 0; f < 16; f++) {
			const int d = std::abs(p[0] - (8 + 16 * f)) + std::abs(p[1] - (248 - 16 * f));
			if (d < best) best = d, nearest = f;
		}
		ASSERT_LE(best, 12) << "frame " << i << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
		ASSERT_NEAR(p[2], 96, 8) << "frame " << i;
		shown.push_back(nearest);
	}
	int advances = 0, wraps = 0;
	for (size_t i = 1; i < shown.size(); i++) {
		const int step = (shown[i] - shown[i - 1] + 16) % 16;
		EXPECT_LE(step, 2) << "the frames in their order, at " << i;
		advances += step > 0;
		wraps += shown[i] < shown[i - 1];
	}
	EXPECT_GT(advances, 30) << "the picture changes as the video plays";
	EXPECT_GE(wraps, 1) << "and starts again at its end";
}

// The lit room with its monster, which waits in the side room behind the
// shut door.
class MonsterRoom : public TestRoom {
protected:
	bool Monsters() const override { return true; }
};

// Where the monster's colour shows in the frame: how many pixels, and the
// lowest row (its feet, nearer the bottom of the frame as it comes closer).
struct Seen {
	int pixels = 0;
	int lowest = -1;
};
Seen MonsterInFrame(const Frontend &fe) {
	Seen seen;
	for (int y = 0; y < int(fe.frameHeight); y++) {
		for (int x = 0; x < int(fe.frameWidth); x++) {
			const uint8_t *p = &fe.frame[(size_t(y) * fe.frameWidth + x) * 4];
			if (p[0] == 40 && p[1] == 200 && p[2] == 60) {
				seen.pixels++;
				seen.lowest = y;
			}
		}
	}
	return seen;
}

// The health the HUD shows: its magenta bar, 12 rows from x 20, is two
// pixels a point. Console lines may cross it, so its right end counts.
int HudHealth(const Frontend &fe) {
	int end = 20;
	for (int y = 20; y < 32; y++) {
		for (int x = end; x < int(fe.frameWidth); x++) {
			const uint8_t *p = &fe.frame[(size_t(y) * fe.frameWidth + size_t(x)) * 4];
			if (p[0] == 255 && p[1] == 0 && p[2] == 255) end = x + 1;
		}
	}
	return (end - 20) / 2;
}

// With g_monsters 0 the monster removes itself when the map spawns it.
TEST_F(TestRoom, WithoutMonstersTheRoomsMonsterIsGone) {
	const size_t from = fe->log.size();
	Enter("listentities monster");
	EXPECT_GE(LineFrom(*fe, from, "...0 entities"), 0);
}

// The player walks up to the door until it rises and stands there: the
// monster, hidden behind the door, sees the player through the opening and
// walks over the navigation file toward the player, growing in the frame
// and coming lower in it as it nears; there its swings knock the player back
// and lower the player's health, on the HUD and in the damage printout.
TEST_F(MonsterRoom, TheMonsterWalksToThePlayerOnceTheDoorOpens) {
	size_t from = fe->log.size();
	Enter("listentities monster");
	EXPECT_GE(LineFrom(*fe, from, "...1 entities"), 0) << "the monster spawned";
	EXPECT_EQ(MonsterInFrame(*fe).pixels, 0) << "behind the shut door";
	EXPECT_EQ(HudHealth(*fe), 100);
	Enter("g_debugdamage 1");
	from = fe->log.size();

	KeyScript walk;
	walk.Hold('w', fe->runs + 1, fe->runs + 300);
	for (int i = 0; i < 300 && MonsterInFrame(*fe).pixels == 0; i++) {
		Play(walk, 1);
	}
	const Seen first = MonsterInFrame(*fe);
	ASSERT_GT(first.pixels, 0) << "the door rose on the monster";
	Keep("monster_far");

	std::vector<Seen> seen;
	for (int i = 0; i < 240; i++) {
		fe->Run(1);
		seen.push_back(MonsterInFrame(*fe));
	}
	Keep("monster_near");
	const Seen last = seen.back();
	EXPECT_GT(last.pixels, first.pixels * 2) << "nearer, the monster fills more of the frame";
	EXPECT_GT(last.lowest, first.lowest + 20) << "and its feet show lower in it";
	int moved = 0;
	for (size_t i = 1; i < seen.size(); i++) {
		moved += seen[i].pixels != seen[i - 1].pixels || seen[i].lowest != seen[i - 1].lowest;
	}
	EXPECT_GT(moved, 30) << "its place in the frame changes from frame to frame as it walks";

	for (int i = 0; i < 600 && HudHealth(*fe) > 80; i++) {
		fe->Run(1);
	}
	Keep("monster_melee");
	EXPECT_LE(HudHealth(*fe), 80) << "its melee lowers the player's health";
	EXPECT_GT(HudHealth(*fe), 0);
	const int hit = LineFrom(*fe, from, "client:0 health:100 damage:");
	EXPECT_GE(hit, 0) << "the first hit on the player";
	EXPECT_GE(LineFrom(*fe, size_t(hit + 1), "client:0 health:"), 0) << "and the hits after it";
}

// The player, in god mode, walks up to the door until the monster shows and
// fires at it as it comes: its shots kill the monster, which goes to its
// death state and stays in the room as its body.
TEST_F(MonsterRoom, ThePlayersShotsKillTheMonster) {
	Enter("god");
	KeyScript walk;
	walk.Hold('w', fe->runs + 1, fe->runs + 300);
	for (int i = 0; i < 300 && MonsterInFrame(*fe).pixels == 0; i++) {
		Play(walk, 1);
	}
	ASSERT_GT(MonsterInFrame(*fe).pixels, 0) << "the door rose on the monster";

	// a shot every 12 frames, the button held for two; the console lines in
	// between take the input for their own keys
	Frontend &f = *fe;
	const auto fire = [&f](unsigned port, unsigned device, unsigned, unsigned id) -> int16_t {
		return port == 0 && device == RETRO_DEVICE_MOUSE && id == RETRO_DEVICE_ID_MOUSE_LEFT && f.runs % 12 < 2;
	};
	// the monster listing names each monster's script state
	const auto killedNow = [this] {
		const size_t from = fe->log.size();
		Enter("listmonsters");
		for (size_t i = from; i < fe->log.size(); i++) {
			if (fe->log[i].text.find("::state_Killed") != std::string::npos) return true;
		}
		return false;
	};
	ASSERT_FALSE(killedNow()) << "alive before the first shot";
	bool killed = false;
	for (int i = 0; i < 12 && !killed; i++) {
		f.input = fire;
		fe->Run(60);
		killed = killedNow();
	}
	f.input = nullptr;
	Keep("monster_killed");
	EXPECT_TRUE(killed) << "the monster died of the player's shots";
	const size_t from = fe->log.size();
	Enter("listentities monster");
	EXPECT_GE(LineFrom(*fe, from, "...1 entities"), 0) << "its body stays";
}

}  // namespace

namespace {

std::vector<uint8_t> StateOf(Frontend &fe) {
	std::vector<uint8_t> bytes(fe.Core().serialize_size());
	EXPECT_TRUE(!bytes.empty() && fe.Core().serialize(bytes.data(), bytes.size()));
	return bytes;
}

uint32_t Little32(const std::vector<uint8_t> &b, size_t at) {
	return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The state now, with the host's clocks.
tavro_test::Taken Take(Frontend &fe) {
	tavro_test::Taken t;
	t.bytes = StateOf(fe);
	t.runs = fe.runs;
	t.audioFrames = long(fe.audio.size() / 2);
	t.frame = fe.frame;
	return t;
}

// The checksum of the trailer made again over damaged bytes, as a core that
// wrote them would have.
void Reseal(std::vector<uint8_t> &s) {
	const uint32_t crc = encoding_crc32(0, s.data(), uint32_t(s.size() - 8));
	for (int i = 0; i < 4; i++) s[s.size() - 8 + size_t(i)] = uint8_t(crc >> (8 * i));
}

}  // namespace

// A state of the lit room, then bad copies of it handed over four times each
// with a frame between, as run-ahead and rewind hand states over: each is
// refused and the game runs on as it runs from the state without them. A byte
// flipped in each section, with the checksum as it came or made again, is
// taken or refused; after them all the state still brings the game back
// exactly, and the core unloads cleanly.
TEST_F(TestRoom, BadStatesAreRefusedAndTheGameRunsOnUnchanged) {
	Frontend &f = *fe;
	const std::vector<uint8_t> good = StateOf(f);
	const size_t n = good.size();
	ASSERT_GT(n, 60000u);
	// save game | mixer state | trailer of 28 bytes, the save game's length in it
	const size_t game = Little32(good, n - 12), trailer = n - 28;
	ASSERT_LT(game, trailer) << "the lit room's state carries a mixer state";

	const int frames = 4;
	const auto runFromGood = [&](const std::vector<uint8_t> *bad) {
		EXPECT_TRUE(f.Core().unserialize(good.data(), n));
		for (int i = 0; i < frames; i++) {
			if (bad) {
				EXPECT_FALSE(f.Core().unserialize(bad->data(), bad->size()));
			}
			f.Run(1);
		}
	};
	runFromGood(nullptr);
	const tavro_test::Taken after = Take(f);

	const auto prefix = [&good](size_t length) { return std::vector<uint8_t>(good.begin(), good.begin() + long(length)); };
	std::vector<uint8_t> doubled = good;
	doubled.insert(doubled.end(), good.begin(), good.end());
	std::vector<uint8_t> lengthened = good;
	lengthened.resize(n + 4096);
	const struct {
		const char *what;
		std::vector<uint8_t> bytes;
	} refused[] = {
		{"16 bytes", prefix(16)},
		{"4096 bytes", prefix(4096)},
		{"60000 bytes", prefix(60000)},
		{"cut inside the save game", prefix(game / 2)},
		{"cut after the save game", prefix(game)},
		{"cut inside the mixer state", prefix(game + (trailer - game) / 2)},
		{"cut after the mixer state", prefix(trailer)},
		{"cut inside the trailer", prefix(n - 14)},
		{"cut by a byte", prefix(n - 1)},
		{"lengthened by a byte", [&] { std::vector<uint8_t> s = good; s.push_back(0); return s; }()},
		{"lengthened by 4096 zeros", lengthened},
		{"twice over", doubled},
	};
	for (const auto &c : refused) {
		SCOPED_TRACE(c.what);
		const size_t before = f.log.size();
		runFromGood(&c.bytes);
		const tavro_test::Taken now = Take(f);
		EXPECT_TRUE(now.frame == after.frame) << "the next frames are the frames without the bad state";
		EXPECT_EQ(GameApart(after, now), -1) << "the game is the game without the bad state";
		EXPECT_GE(LineFrom(f, before, "[tavro] state refused, the game goes on:"), 0);
	}

	const size_t flips[] = {8, game / 3, game - 1, game + (trailer - game) / 2, trailer + 4, n - 12, n - 6};
	for (const size_t at : flips) {
		for (const bool reseal : {false, true}) {
			SCOPED_TRACE(at);
			std::vector<uint8_t> damaged = good;
			damaged[at] ^= 0x5a;
			if (reseal) Reseal(damaged);
			ASSERT_TRUE(f.Core().unserialize(good.data(), n));
			for (int i = 0; i < 2; i++) {
				f.Core().unserialize(damaged.data(), damaged.size());
				f.Run(1);
			}
		}
	}
	EXPECT_FALSE(f.Logged("too many errors in quick succession"));
	runFromGood(nullptr);
	const tavro_test::Taken last = Take(f);
	EXPECT_TRUE(last.frame == after.frame) << "the state still brings the game back";
	EXPECT_EQ(GameApart(after, last), -1);
	fe->UnloadGame();
	fe.reset();
}
