// The shipped core on the tour's second map, tour_b, loaded with `map tour_b`
// at the console: a player's walk down its gallery, stop by stop, each stop a
// row of scripted input (walk, look, fire, use) and the check of what the
// object did: an entity listed or gone, a log line, or a frame. The launcher
// picked up and fired (its casing ejected, its shell's debris thrown), the
// grabber picked up and the crate held and thrown, the effects on the walls
// (sparks, a splat, smoke, a beam), the influence narrowing the view, and the
// mounted gun taking the player and firing, then the level ending in the lit
// room. A save game and a save state at the beam's stop each bring the stop
// back exactly (the gun hidden: the view weapon drifts with game time). The
// frames stay beside the test's output as tour_b_*.png.
#include <encodings/crc32.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/InputScript.h"
#include "frontend/SampleGameRun.h"
#include "support/PixelProbe.h"

using tavro_test::Frontend;
using tavro_test::LineFrom;
using tavro_test::PixelsIn;

namespace {

// Pixels of the whole frame, but for the view weapon's corner, of the colour test.
template <typename Test>
int PixelsOf(const Frontend &fe, Test test) {
	return PixelsIn(fe, 0, 0, int(fe.frameWidth), int(fe.frameHeight), test) -
		   PixelsIn(fe, 400, 300, int(fe.frameWidth), int(fe.frameHeight), test);
}

bool Crate(int r, int g, int b) { return r == 230 && g == 120 && b == 30; }
bool Beam(int r, int g, int b) { return r == 51 && g == 255 && b == 255; }
bool White(int r, int g, int b) { return r == 255 && g == 255 && b == 255; }
bool Red(int r, int g, int b) { return r == 255 && g == 0 && b == 0; }
bool Chain(int r, int g, int b) { return r == 240 && g == 60 && b == 200; }
bool Gun(int r, int g, int b) { return r == 120 && g == 40 && b == 160; }
// the sparks add their yellow to what lies behind them
bool Spark(int r, int g, int b) { return r == 255 && g == 255 && b < 250; }
// the splat darkens the floor's checks to red
bool Splat(int r, int g, int b) { return r > 30 && r > 3 * g && g == b; }

class TourB : public ::testing::Test {
public:
	void SetUp() override {
		fe.reset(new Frontend(tavro_test::SampleGameOptions(root)));
		ASSERT_TRUE(fe->Open(TAVRO_CORE)) << fe->Error();
		ASSERT_TRUE(fe->LoadGame(tavro_test::CopyOfArchive(root, "base").c_str())) << fe->Error();
		fe->Run(15);
		loaded = fe->log.size();
		Enter("map tour_b");
		RunUntilLoaded(loaded);
	}
	void TearDown() override {
		if (!fe) return;
		// the log beside the frames, for a stop that failed
		if (HasFailure()) {
			std::string log;
			for (const tavro_test::LogLine &line : fe->log) log += line.text;
			FILE *f = fopen("tour_b_log.txt", "w");
			if (f) {
				fputs(log.c_str(), f);
				fclose(f);
			}
		}
		fe->UnloadGame();
	}
	// Frames until the map load that began at the log line has ended, and the
	// loading screen's fade after it.
	void RunUntilLoaded(size_t from) {
		for (int i = 0; i < 200 && LineFrom(*fe, from, "map load I/O census:") < 0; i++) fe->Run(1);
		if (LineFrom(*fe, from, "map load I/O census:") < 0) {
			std::string log;
			for (size_t i = from; i < fe->log.size(); i++) log += fe->log[i].text;
			FAIL() << "the map did not load:\n" << log;
		}
		fe->Run(75);
	}
	// The script's lines ("FRAME ACTION ...", frames counted from 1 for the
	// next frame) over the next frames, the keys' changes typed through the
	// core's keyboard callback as a frontend does.
	void Play(const std::string &script, int frames) {
		tavro_test::InputScript input;
		std::istringstream lines(script);
		std::string line, error;
		const int start = fe->runs;
		while (std::getline(lines, line, ';')) {
			std::istringstream words(line);
			int frame = 0;
			std::string rest;
			if (!(words >> frame)) continue;
			std::getline(words, rest);
			ASSERT_TRUE(input.Add(std::to_string(start + frame) + rest, error)) << line << ": " << error;
		}
		tavro_test::DeviceState devices;
		int polled = 0;
		fe->poll = [&] {
			if (fe->runs != polled) {
				polled = fe->runs;
			} else {
				devices.mouseX = devices.mouseY = 0;
			}
		};
		fe->input = [&devices](unsigned port, unsigned device, unsigned index, unsigned id) {
			return devices.Query(port, device, index, id);
		};
		for (int i = 0; i < frames; i++) {
			const tavro_test::DeviceState now = input.Frame(fe->runs + 1);
			for (const tavro_test::KeyEvent &e : tavro_test::KeyEvents(devices, now)) {
				fe->Type(e.down, e.code, e.character, e.modifiers);
			}
			devices = now;
			fe->Run(1);
		}
		fe->input = nullptr;
		fe->poll = nullptr;
	}
	// A line typed at the console and run, then frames for the console to
	// slide away.
	void Enter(const std::string &line) { Play("1 type " + line, int(line.size() + 3) * 2 + 10); }
	// How many entities `listEntities` lists whose names match the filter.
	int Listed(const std::string &filter) {
		const size_t from = fe->log.size();
		Enter("listEntities " + filter);
		for (size_t i = from; i < fe->log.size(); i++) {
			const std::string &text = fe->log[i].text;
			if (text.rfind("...", 0) == 0 && text.find(" entities") != std::string::npos) return std::stoi(text.substr(3));
		}
		return -1;
	}
	void Keep(const std::string &name) const {
		tavro_test::WritePng("tour_b_" + name + ".png", fe->frame, fe->frameWidth, fe->frameHeight);
	}

	TempDir root;
	std::unique_ptr<Frontend> fe;
	size_t loaded = 0;
};

// One stop of the walk: the input played from where the last stop left the
// player, then the check of what the stop's object did.
struct Stop {
	const char *name;
	const char *input;  // lines "FRAME ACTION ..." split by ';'
	int frames;
	std::function<void(TourB &)> before;  // what the check compares with, taken before the input
	std::function<void(TourB &)> check;
};

class TourBWalk : public TourB {
public:
	Frontend &F() { return *fe; }
	size_t from = 0;  // the stop's first log line
	int seen = 0;     // what `before` counted
};

// Checks of the stops: at least so many entities listed whose names match;
// none; a line logged since the stop began.
std::function<void(TourB &)> Count(const char *filter, int atLeast) {
	return [filter, atLeast](TourB &t) { EXPECT_GE(t.Listed(filter), atLeast) << filter; };
}
std::function<void(TourB &)> Gone(const char *name) {
	return [name](TourB &t) { EXPECT_EQ(t.Listed(name), 0) << name; };
}
std::function<void(TourB &)> Logged(const char *text) {
	return [text](TourB &b) {
		TourBWalk &t = static_cast<TourBWalk &>(b);
		EXPECT_GE(LineFrom(t.F(), t.from, text), 0) << text;
	};
}

// The walk from the start to the gun and the level's end.
const std::vector<Stop> &Stops() {
	static const std::vector<Stop> stops = {
		// walked into, the launcher is taken up at once and its box goes
		{"launcher", "1 key w 40", 400, nullptr, Gone("launcher")},
		// a shot: the shell bursts ahead, throwing its pieces, and the casing
		// flies out
		{"launcher_fired", "1 click left 2", 50, nullptr,
			[](TourB &t) {
				EXPECT_GT(t.Listed("*projectile_debris*") + t.Listed("*projectile_shrapnel*"), 0)
					<< "the shell's pieces";
				EXPECT_EQ(t.Listed("*debris_brass*"), 1) << "a casing a shot";
			}},
		{"grabber", "1 key w 50", 400, nullptr, Gone("grabber")},
		// the crate looked down at and held, the view turned left and up
		// with it, and thrown to the side as the trigger goes up
		{"crate_thrown", "1 move 0 -4 10;40 click left 50;45 move -10 4 10;100 move 10 0 10", 160,
			[](TourB &b) {
				TourBWalk &t = static_cast<TourBWalk &>(b);
				t.Play("1 move 0 -4 10", 40);
				t.seen = PixelsOf(t.F(), Crate);
				t.Keep("crate_before");
				t.Play("1 move 0 4 10", 40);
			},
			[](TourB &b) {
				TourBWalk &t = static_cast<TourBWalk &>(b);
				EXPECT_GT(t.seen, 500) << "the crate on the floor ahead";
				t.Play("1 move 0 -4 10", 40);
				t.Keep("crate_after");
				EXPECT_LT(PixelsOf(t.F(), Crate), t.seen / 2) << "it has gone from there";
				t.Play("1 move 0 4 10", 40);
			}},
		// the effects: the splat's trigger crossed, the sparks and the smoke
		// beside the way, the beam ahead
		{"effects", "1 key w 175", 200, nullptr,
			[](TourB &b) {
				TourBWalk &t = static_cast<TourBWalk &>(b);
				EXPECT_GT(PixelsOf(t.F(), Beam), 500) << "the beam nearer";
				EXPECT_GT(PixelsOf(t.F(), Spark), 20) << "the sparks";
				EXPECT_GT(PixelsOf(t.F(), Splat), 20) << "the splat";
				for (const char *name : {"smoke", "sparks", "splat"}) Count(name, 1)(b);
			}},
		// the influence: the view narrows, and the white block beyond the
		// trigger turns red
		{"influence", "1 key w 305", 340,
			[](TourB &b) {
				TourBWalk &t = static_cast<TourBWalk &>(b);
				t.seen = PixelsOf(t.F(), White);
			},
			[](TourB &b) {
				TourBWalk &t = static_cast<TourBWalk &>(b);
				EXPECT_GT(t.seen, 100) << "the block, white before";
				EXPECT_EQ(PixelsOf(t.F(), White), 0) << "no longer white";
				EXPECT_GT(PixelsOf(t.F(), Red), 400) << "but red, and larger in the narrow view";
				EXPECT_GT(PixelsOf(t.F(), Chain), 50) << "the chain hanging beyond it";
				Count("chain", 1)(b);
			}},
		// walked up to, the gun takes the player and opens the arena's door
		{"gun", "1 key w 260", 300,
			[](TourB &t) {
				t.Enter("s_showStartSound 1");
				t.Enter("g_debugDamage 1");
			},
			Logged("tour_b: on the gun")},
		{"gun_fired", "1 click left 30", 40, nullptr, Count("*projectile_test*", 1)},
		// the arena's monsters see the player through the open door and call
		// out; the sniper walks to its combat node and shoots from there,
		// the brute runs up to the player on the gun and swings at it
		{"arena", "", 300, nullptr,
			[](TourB &b) {
				TourBWalk &t = static_cast<TourBWalk &>(b);
				EXPECT_GE(LineFrom(t.F(), t.from, "StartSound"), 0);
				int sights = 0, shots = 0;
				for (size_t i = t.loaded; i < t.F().log.size(); i++) {
					sights += t.F().log[i].text.find(",monster/sight)") != std::string::npos;
					shots += t.F().log[i].text.find(",monster/fire)") != std::string::npos;
				}
				EXPECT_EQ(sights, 2) << "each monster calls out as it sees the player";
				EXPECT_GT(shots, 0) << "the sniper's shots";
				const size_t from = t.F().log.size();
				t.Enter("listMonsters");
				EXPECT_GE(LineFrom(t.F(), from, "...2 monsters"), 0);
				bool shooting = false, meleeing = false;
				for (size_t i = from; i < t.F().log.size(); i++) {
					const std::string &text = t.F().log[i].text;
					shooting |= text.find("sniper") != std::string::npos && text.find("::state_Shoot") != std::string::npos;
					meleeing |= text.find("brute") != std::string::npos && text.find("::state_Attack") != std::string::npos;
				}
				EXPECT_TRUE(shooting) << "the sniper shoots from its node";
				EXPECT_TRUE(meleeing) << "the brute swings at the player";
				EXPECT_GE(LineFrom(t.F(), t.from, "client:0 health:"), 0) << "blow after blow";
				EXPECT_GE(LineFrom(t.F(), t.loaded, "client:0 health:100 damage:"), 0) << "and they hurt the player";
			}},
		{"end", "", 600, nullptr, Logged("Map: tour_c")},
	};
	return stops;
}

// The stops walked in order, up to the named one (all without a name).
void Walk(TourBWalk &t, const char *last = nullptr) {
	for (const Stop &stop : Stops()) {
		SCOPED_TRACE(stop.name);
		if (stop.before) stop.before(t);
		t.from = t.F().log.size();
		t.Play(stop.input, stop.frames);
		t.Keep(stop.name);
		stop.check(t);
		if (last && std::string(stop.name) == last) return;
	}
}

TEST_F(TourBWalk, TheMapLoadsWithItsNavigationAndNoWarning) {
	EXPECT_GE(LineFrom(*fe, loaded, "Map: tour_b"), 0);
	EXPECT_GE(LineFrom(*fe, loaded, "...23 entities spawned, 0 inhibited"), 0);
	EXPECT_EQ(tavro_test::Warnings(*fe, loaded), std::vector<std::string>());
	// the navigation file the build compiled with the core's own compiler
	const int navigation = LineFrom(*fe, loaded, "loading maps/tour_b.aas48");
	EXPECT_GE(navigation, 0);
	EXPECT_EQ(LineFrom(*fe, size_t(navigation + 1), "done."), navigation + 1);
	Keep("start");
	EXPECT_GT(PixelsOf(*fe, Beam), 200) << "the beam across the gallery ahead";
	EXPECT_GT(PixelsOf(*fe, Gun), 0) << "the gun at its far end";
}

TEST_F(TourBWalk, EachStopsObjectDoesWhatItShould) { Walk(*this); }

uint32_t FrameSum(const Frontend &fe) { return encoding_crc32(0, fe.frame.data(), uint32_t(fe.frame.size())); }

// At the effects' stop, the gun hidden: a state taken there and handed back
// runs on to the same game and the same frames, sparks and smoke and all.
TEST_F(TourBWalk, ASaveStateAtTheEffectsBringsTheStopBackExactly) {
	Walk(*this, "effects");
	Enter("ui_showGun 0");
	fe->Run(240);  // the console's lines gone from the top of the view
	tavro_test::Taken at;
	at.bytes.resize(fe->Core().serialize_size());
	ASSERT_TRUE(fe->Core().serialize(at.bytes.data(), at.bytes.size()));
	at.runs = fe->runs;
	at.audioFrames = long(fe->audio.size() / 2);
	std::vector<uint32_t> straight;
	for (int i = 0; i < 150; i++) {
		fe->Run(1);
		straight.push_back(FrameSum(*fe));
	}
	Keep("state_straight");
	ASSERT_TRUE(fe->Core().unserialize(at.bytes.data(), at.bytes.size()));
	std::vector<uint32_t> restored;
	for (int i = 0; i < 150; i++) {
		fe->Run(1);
		restored.push_back(FrameSum(*fe));
	}
	Keep("state_restored");
	// the first frame after a restore has no earlier tic's view to draw
	// between; from the second on the frames are the same
	EXPECT_EQ(std::vector<uint32_t>(restored.begin() + 1, restored.end()),
		std::vector<uint32_t>(straight.begin() + 1, straight.end()));
}

// At the same stop, a save game made with a key and loaded at the console:
// from the frame the loaded game shows first, the frames are those that
// followed the save.
TEST_F(TourBWalk, ASaveGameAtTheEffectsBringsTheStopBackExactly) {
	Walk(*this, "effects");
	Enter("ui_showGun 0");
	Enter("bind F5 \"saveGame tourstop\"");
	fe->Run(240);  // the console's lines gone from the top of the view
	std::vector<uint32_t> after;
	Play("1 key f5 1", 1);
	const size_t saved = fe->log.size();
	for (int i = 0; i < 240; i++) {
		fe->Run(1);
		after.push_back(FrameSum(*fe));
	}
	ASSERT_TRUE(std::filesystem::exists(root / "base/savegames/tourstop.save")) << fe->log.size() - saved;
	const size_t from = fe->log.size();
	Enter("loadGame tourstop");
	for (int i = 0; i < 300 && LineFrom(*fe, from, "map load I/O census:") < 0; i++) fe->Run(1);
	ASSERT_GE(LineFrom(*fe, from, "map load I/O census:"), 0) << "the save did not load";
	std::vector<uint32_t> loaded;
	for (int i = 0; i < 240; i++) {
		fe->Run(1);
		loaded.push_back(FrameSum(*fe));
	}
	Keep("save_loaded");
	// where the loaded game's frames meet the frames after the save, they
	// go on alike
	size_t meet = 0, at = 0;
	for (; meet < loaded.size(); meet++) {
		const auto found = std::find(after.begin(), after.end(), loaded[meet]);
		if (found != after.end()) {
			at = size_t(found - after.begin());
			break;
		}
	}
	ASSERT_LT(meet, loaded.size()) << "no frame of the loaded game is one after the save";
	const size_t n = std::min(loaded.size() - meet, after.size() - at);
	EXPECT_GE(n, 60u);
	EXPECT_EQ(std::vector<uint32_t>(loaded.begin() + long(meet), loaded.begin() + long(meet + n)),
		std::vector<uint32_t>(after.begin() + long(at), after.begin() + long(at + n)))
		<< "met at frame " << meet << " of the load, " << at << " of the save";
}

}  // namespace
