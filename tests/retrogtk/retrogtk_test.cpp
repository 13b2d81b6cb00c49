// The core in retro-gtk: it boots under a frontend written elsewhere, logs
// through it, and the frame that frontend shows is the one the engine drew:
// the test core's colours, the shipped core's main menu on the sample game,
// the box room that a click on the menu's "New Game" loads, and the lit
// room: its light, its pillar's shadow, the walk into its side room, and
// the test weapon's muzzle flash and decal, and its monster come into view;
// and a line typed at the console through retro-gtk's keyboard; the tour's
// three maps walked, a frame kept at each stop.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/PixelProbe.h"
#include "support/TempDir.h"

namespace {

struct HarnessRun {
	int status;
	std::string output;
};

// One harness run under xvfb-run; retro-gtk's EGL set-up now and then fails
// before the core boots, so such a run is tried once more. `more` holds the
// harness's optional arguments (the click's frame, the awaited log text),
// quoted for the shell; `env` more of its environment, quoted likewise.
HarnessRun RunHarness(const std::string &core, const std::string &content, int frames, int shot, const std::string &out,
	const std::string &script, const std::string &more = "", const std::string &env = "") {
	HarnessRun run{-1, ""};
	for (int attempt = 0; attempt < 2; attempt++) {
		const std::string command = env + " TAVRO_ENGINE_SCRIPT='" + script + "' timeout 240 " XVFB_RUN " -a " RETROGTK_HARNESS " " +
			core + " " + content + " " + std::to_string(frames) + " " + std::to_string(shot) + " " + out + " " +
			more + " 2>&1";
		run.output.clear();
		FILE *pipe = popen(command.c_str(), "r");
		if (!pipe) continue;
		char buffer[4096];
		while (fgets(buffer, sizeof(buffer), pipe)) run.output += buffer;
		const int status = pclose(pipe);
		run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
		if (run.output.find("booted:") != std::string::npos) break;
	}
	return run;
}

// The game directory with the one material the renderer's start-up needs and
// what the game's start-up needs: its scripts and area-awareness types.
std::string SampleContent(const TempDir &dir) {
	for (const char *folder : {"base", "base/materials", "base/script", "base/def"}) {
		mkdir((dir / folder).c_str(), 0755);
	}
	dir.Write("base/materials/engine.mtr", "_default\n{\n}\n");
	dir.Write("base/script/vorn_defs.script", "");
	dir.Write("base/script/vorn_main.script", "");
	dir.Write("base/def/aas.def", "entityDef aas_types { \"type0\" \"aas48\" }\n");
	return dir.Write("base/pak000.pk4", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
}

// The sample game's archive in a fresh game directory.
std::string SampleGame(const TempDir &dir) {
	mkdir((dir / "base").c_str(), 0755);
	const std::string content = dir / "base/pak000.pk4";
	std::filesystem::copy_file(TAVRO_SAMPLE_GAME, content);
	return content;
}

// A frame retro-gtk showed, as the harness saved it.
class Shot {
public:
	explicit Shot(const std::string &path) {
		GError *error = nullptr;
		frame = gdk_pixbuf_new_from_file(path.c_str(), &error);
		if (!frame) message = error ? error->message : "no picture";
		g_clear_error(&error);
	}
	~Shot() {
		if (frame) g_object_unref(frame);
	}
	Shot(const Shot &) = delete;
	Shot &operator=(const Shot &) = delete;

	bool Ok() const { return frame != nullptr; }
	const std::string &Message() const { return message; }
	int Width() const { return gdk_pixbuf_get_width(frame); }
	int Height() const { return gdk_pixbuf_get_height(frame); }
	const uint8_t *At(int x, int y) const {
		return gdk_pixbuf_get_pixels(frame) + static_cast<size_t>(y) * static_cast<size_t>(gdk_pixbuf_get_rowstride(frame)) +
			static_cast<size_t>(x * gdk_pixbuf_get_n_channels(frame));
	}
	// The mean of the three channels over a rectangle given in fractions of
	// the frame's width and height.
	int Brightness(double x0, double y0, double x1, double y1) const {
		return MeanBrightness(gdk_pixbuf_get_pixels(frame), static_cast<size_t>(gdk_pixbuf_get_rowstride(frame)),
			gdk_pixbuf_get_n_channels(frame), int(x0 * Width()), int(y0 * Height()), int(x1 * Width()),
			int(y1 * Height()));
	}

private:
	GdkPixbuf *frame = nullptr;
	std::string message;
};

}  // namespace

TEST(RetroGtk, ShowsTheFrameTheEngineDrew) {
	TempDir dir;
	const std::string content = SampleContent(dir);
	const HarnessRun run = RunHarness(TAVRO_TEST_CORE, content, 30, 10, dir.path(),
		"present stepColor startupCalls=3 clearColor=0x0040c0 topColor=0xc08000");
	EXPECT_EQ(run.status, 0) << run.output;
	for (const char *line : {"booted: api 1, 60.0 fps", "[tavro] renderer: ES2",
			"[tavro] game: Vorn 3 (content dir 'base')", "frame 10 saved: 1920x1080", "27 video outputs"}) {
		EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
	}

	GError *error = nullptr;
	GdkPixbuf *frame = gdk_pixbuf_new_from_file((dir / "frame.png").c_str(), &error);
	ASSERT_TRUE(frame) << (error ? error->message : "");
	ASSERT_EQ(gdk_pixbuf_get_width(frame), 1920);
	ASSERT_EQ(gdk_pixbuf_get_height(frame), 1080);
	// the tenth presented frame: red 10 below, the top colour above
	ExpectPixels(gdk_pixbuf_get_pixels(frame), static_cast<size_t>(gdk_pixbuf_get_rowstride(frame)),
		gdk_pixbuf_get_n_channels(frame),
		{{5, 5, 0xc0, 0x80, 0x00}, {1900, 500, 0xc0, 0x80, 0x00}, {5, 1075, 10, 0x40, 0xc0},
			{1900, 600, 10, 0x40, 0xc0}});
	g_object_unref(frame);
}

TEST(RetroGtk, LoadsTheShippedCore) {
	TempDir dir;
	const std::string content = SampleContent(dir);
	const HarnessRun run = RunHarness(TAVRO_CORE, content, 20, 0, dir.path(), "");
	EXPECT_EQ(run.status, 0) << run.output;
	for (const char *line : {"booted: api 1, 60.0 fps",
			"[tavro] output path: stock 24-bit, no scene pipeline", "[tavro] audio output format: int16",
			"[tavro] game: Vorn 3 (content dir 'base')", "frames: 20 iterated"}) {
		EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
	}
	// save states come with their own work; the harness reports what happened
	EXPECT_NE(run.output.find("state: "), std::string::npos);
}

// retro-gtk's keyboard, a window of the harness's, types a line at the
// console within one frame: the keys and Shift reach the core in the order
// typed, and the line runs as it was typed.
TEST(RetroGtk, ALineTypedInOneFrameRunsAsTyped) {
	TempDir dir;
	const std::string content = SampleGame(dir);
	const std::string line = "echo abc_DEF 123 g_showFPS 1 {Q} (x) <y>?";
	// the menu is up from frame 15
	const HarnessRun run = RunHarness(TAVRO_CORE, content, 30, 0, dir.path(), "", "", "RETROGTK_TYPE='20:" + line + "'");
	ASSERT_EQ(run.status, 0) << run.output;
	EXPECT_NE(run.output.find("typed: " + line), std::string::npos) << run.output;
	EXPECT_NE(run.output.find(": ]" + line + "\n"), std::string::npos) << run.output;
	EXPECT_NE(run.output.find(": abc_DEF 123 g_showFPS 1 "), std::string::npos) << run.output;
}

TEST(RetroGtk, ShowsTheSampleGamesMainMenu) {
	TempDir dir;
	const std::string content = SampleGame(dir);
	const HarnessRun run = RunHarness(TAVRO_CORE, content, 30, 5, dir.path(), "");
	EXPECT_EQ(run.status, 0) << run.output;
	EXPECT_EQ(run.output.find("Couldn't load gui"), std::string::npos) << run.output;

	GError *error = nullptr;
	GdkPixbuf *frame = gdk_pixbuf_new_from_file((dir / "frame.png").c_str(), &error);
	ASSERT_TRUE(frame) << (error ? error->message : "") << "\n" << run.output;
	const int width = gdk_pixbuf_get_width(frame), height = gdk_pixbuf_get_height(frame);
	const int channels = gdk_pixbuf_get_n_channels(frame);
	const size_t stride = static_cast<size_t>(gdk_pixbuf_get_rowstride(frame));
	const uint8_t *pixels = gdk_pixbuf_get_pixels(frame);
	// a menu keeps the 4:3 shape of its virtual screen in the middle of a wide frame
	const int menuWidth = height * 4 / 3, left = (width - menuWidth) / 2;
	long blue = 0, white = 0;
	for (int y = 0; y < height; y++) {
		for (int x = left; x < left + menuWidth; x++) {
			const uint8_t *p = pixels + static_cast<size_t>(y) * stride + static_cast<size_t>(x * channels);
			blue += p[0] <= 3 && p[1] <= 3 && p[2] >= 252;
			white += x < left + menuWidth / 2 && y < height / 2 && p[0] > 200 && p[1] > 200 && p[2] > 200;
		}
	}
	EXPECT_GE(double(blue) / (double(menuWidth) * double(height)), 0.95) << "the menu's blue desktop";
	EXPECT_GT(white, 100) << "the New Game button's text in the top-left quarter";
	g_object_unref(frame);
}

// The mouse retro-gtk hands the core clicks "New Game" (the cursor starts over
// it); once the load has ended and the loading screen has faded out (a
// second), the frame retro-gtk shows is the box room: the wall ahead at the
// centre, the floor's checker below. The frame stays beside the test's
// output as retrogtk_boxroom.png.
TEST(RetroGtk, NewGameShowsTheBoxRoom) {
	TempDir dir;
	const std::string content = SampleGame(dir);
	// the menu is up from frame 15; the run ends with the shot, or at the bound
	const HarnessRun run = RunHarness(TAVRO_CORE, content, 1200, 70, dir.path(), "", "20 'map load I/O census:'");
	ASSERT_EQ(run.status, 0) << run.output;
	for (const char *line : {"mouse left down", "Map: testbox", "SpawnPlayer: 0",
			"waited text at video output"}) {
		EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
	}

	GError *error = nullptr;
	GdkPixbuf *frame = gdk_pixbuf_new_from_file((dir / "frame.png").c_str(), &error);
	ASSERT_TRUE(frame) << (error ? error->message : "") << "\n" << run.output;
	std::filesystem::copy_file(dir / "frame.png", "retrogtk_boxroom.png",
		std::filesystem::copy_options::overwrite_existing);
	const int width = gdk_pixbuf_get_width(frame), height = gdk_pixbuf_get_height(frame);
	const int channels = gdk_pixbuf_get_n_channels(frame);
	const size_t stride = static_cast<size_t>(gdk_pixbuf_get_rowstride(frame));
	const uint8_t *pixels = gdk_pixbuf_get_pixels(frame);
	const auto at = [&](int x, int y) { return pixels + static_cast<size_t>(y) * stride + static_cast<size_t>(x * channels); };
	const uint8_t *centre = at(width / 2, height / 2);
	EXPECT_NEAR(centre[0], 96, 3);
	EXPECT_NEAR(centre[1], 128, 3);
	EXPECT_NEAR(centre[2], 160, 3);
	// two floor squares either side of the middle, near the bottom
	const uint8_t *a = at(width / 2 - width / 16, height * 7 / 8), *b = at(width / 2 + width / 16, height * 7 / 8);
	EXPECT_GT(std::abs(int(a[0]) - int(b[0])) + std::abs(int(a[1]) - int(b[1])) + std::abs(int(a[2]) - int(b[2])), 60)
		<< "the floor's checker";
	g_object_unref(frame);
}

// ------------------------------------------------------------ the lit room

namespace {

// Where the start's view in the lit room shows them, in fractions of the
// 16:9 frame (x0, y0, x1, y1): the floor near the light, the wall ahead in
// the pillar's shadow, the lit wall between the shadow and the opening, and
// the shut door in the opening.
struct Area {
	double x0, y0, x1, y1;
};
const Area FLOOR = {0.02, 0.78, 0.18, 0.90}, SHADOW = {0.37, 0.30, 0.41, 0.55}, BESIDE = {0.428, 0.30, 0.452, 0.55},
		   OPENING = {0.47, 0.44, 0.53, 0.52};

int Brightness(const Shot &shot, const Area &a) {
	return shot.Brightness(a.x0, a.y0, a.x1, a.y1);
}

// The sample game started with the console lines given (autoexec.cfg beside
// the archive, which the loose file overrides), run until the frames after
// the awaited log line; the frame shown then stays beside the test's output
// as retrogtk_testroom_<name>.png. The console's map command waits two
// frames for the session, as the game's own autoexec.cfg does. A click, when
// given, is that many frames after the awaited line. The room's monster,
// which hunts the player once it sees the player, is left out unless asked
// for.
HarnessRun RunTestRoom(const TempDir &dir, const std::string &lines, const std::string &awaited, int after,
	const std::string &name, const std::string &walk = "", int click = 0, bool monsters = false) {
	const std::string content = SampleGame(dir);
	dir.Write("base/autoexec.cfg", std::string(monsters ? "" : "set g_monsters 0\n") + "wait\nwait\n" + lines);
	HarnessRun run = RunHarness(TAVRO_CORE, content, 1200, after, dir.path(), "",
		std::to_string(-click) + " '" + awaited + "' " + walk);
	if (run.status == 0) {
		std::filesystem::copy_file(dir / "frame.png", "retrogtk_testroom_" + name + ".png",
			std::filesystem::copy_options::overwrite_existing);
	}
	return run;
}

}  // namespace

// The map's light falls on the floor and on the wall ahead, but not on the
// wall behind the pillar; the opening holds the shut door, lit like the walls.
TEST(RetroGtk, TheLitRoomShowsItsLightAndThePillarsShadow) {
	TempDir dir;
	const HarnessRun run = RunTestRoom(dir, "map testroom\n", "map load I/O census:", 80, "lit");
	ASSERT_EQ(run.status, 0) << run.output;
	EXPECT_EQ(run.output.find("WARNING"), std::string::npos) << run.output;
	const Shot shot(dir / "frame.png");
	ASSERT_TRUE(shot.Ok()) << shot.Message() << "\n" << run.output;
	const int floor = Brightness(shot, FLOOR), shadow = Brightness(shot, SHADOW), beside = Brightness(shot, BESIDE);
	EXPECT_GT(floor, 80);
	EXPECT_GT(beside, 80);
	EXPECT_LT(shadow, beside / 4) << "the pillar's shadow";
	const uint8_t *opening = shot.At(int((OPENING.x0 + OPENING.x1) / 2 * shot.Width()),
		int((OPENING.y0 + OPENING.y1) / 2 * shot.Height()));
	EXPECT_NE(std::vector<int>(opening, opening + 3), (std::vector<int>{96, 128, 160})) << "not the side room";
	EXPECT_GT(int(opening[0]) + opening[1] + opening[2], 3 * 80) << "the shut door, lit";
}

// The console's modulateLights 0 0 0, once the room has loaded, darkens it;
// r_shadows 0 lights the wall behind the pillar like its neighbour.
TEST(RetroGtk, TheLitRoomDarkWithoutItsLightAndWithoutShadows) {
	TempDir dark;
	const HarnessRun off = RunTestRoom(dark, "map testroom\nwait 120\nmodulateLights 0 0 0\n", "modulated 1 lights", 5,
		"dark");
	ASSERT_EQ(off.status, 0) << off.output;
	const Shot unlit(dark / "frame.png");
	ASSERT_TRUE(unlit.Ok()) << unlit.Message() << "\n" << off.output;
	EXPECT_LT(Brightness(unlit, FLOOR), 8) << "the floor near the light goes dark";

	TempDir bare;
	const HarnessRun flat = RunTestRoom(bare, "seta r_shadows 0\nmap testroom\n", "map load I/O census:", 80, "noshadows");
	ASSERT_EQ(flat.status, 0) << flat.output;
	const Shot lit(bare / "frame.png");
	ASSERT_TRUE(lit.Ok()) << lit.Message() << "\n" << flat.output;
	const int shadow = Brightness(lit, SHADOW), beside = Brightness(lit, BESIDE);
	EXPECT_GT(shadow, beside * 3 / 4) << "no shadow behind the pillar";
	EXPECT_LT(shadow, beside * 5 / 4);
}

// The harness's controller, a joypad now, holds the D-pad's forward while
// the player walks through the opening; with r_singleArea the view says it
// entered the side room's area, whose far wall it then shows. It is the
// game's first start: the defaults it binds then leave the pad's bindings.
TEST(RetroGtk, WalkingIntoTheLitRoomsSideRoomEntersItsArea) {
	TempDir dir;
	const HarnessRun run =
		RunTestRoom(dir, "set r_singleArea 1\nmap testroom\n", "map load I/O census:", 360, "side", "80 340");
	ASSERT_EQ(run.status, 0) << run.output;
	for (const char *line : {"pad up down", "entering portal area 1"}) {
		EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
	}
	const Shot shot(dir / "frame.png");
	ASSERT_TRUE(shot.Ok()) << shot.Message() << "\n" << run.output;
	const uint8_t *centre = shot.At(shot.Width() / 2, shot.Height() / 2);
	EXPECT_EQ(std::vector<int>(centre, centre + 3), (std::vector<int>{96, 128, 160})) << "the side room's far wall";
}

// A click fires the test weapon at the shut door ahead: a frame of its
// muzzle flash shows the floor before the player brighter than the room
// without the shot, and a frame after the flash shows the shot's dark decal
// on the door at the view's centre, the floor as it was.
TEST(RetroGtk, FiringInTheLitRoomFlashesAndMarksTheDoor) {
	const Area near = {0.05, 0.85, 0.40, 0.97}, centre = {0.485, 0.46, 0.515, 0.54};
	TempDir calm;
	const HarnessRun unfired = RunTestRoom(calm, "map testroom\n", "map load I/O census:", 84, "unfired");
	ASSERT_EQ(unfired.status, 0) << unfired.output;
	const Shot before(calm / "frame.png");
	ASSERT_TRUE(before.Ok()) << before.Message() << "\n" << unfired.output;

	TempDir flashing;
	const HarnessRun flash = RunTestRoom(flashing, "map testroom\n", "map load I/O census:", 84, "flash", "", 80);
	ASSERT_EQ(flash.status, 0) << flash.output;
	EXPECT_NE(flash.output.find("mouse left down"), std::string::npos) << flash.output;
	const Shot flashed(flashing / "frame.png");
	ASSERT_TRUE(flashed.Ok()) << flashed.Message() << "\n" << flash.output;
	EXPECT_GT(Brightness(flashed, near), Brightness(before, near) + 20) << "the muzzle flash lights the floor";

	TempDir marked;
	const HarnessRun fired = RunTestRoom(marked, "map testroom\n", "map load I/O census:", 130, "fired", "", 80);
	ASSERT_EQ(fired.status, 0) << fired.output;
	EXPECT_EQ(fired.output.find("WARNING"), std::string::npos) << fired.output;
	const Shot after(marked / "frame.png");
	ASSERT_TRUE(after.Ok()) << after.Message() << "\n" << fired.output;
	EXPECT_NEAR(Brightness(after, near), Brightness(before, near), 3) << "the flash is out";
	EXPECT_LT(Brightness(after, centre), Brightness(before, centre) - 10) << "the shot's decal on the door";
}

// The player walks up to the door, which rises on the monster waiting
// behind it; the monster comes for the player, and a frame a few seconds
// later shows it near, its colour filling a good part of the view.
TEST(RetroGtk, TheLitRoomsMonsterComesIntoView) {
	TempDir dir;
	const HarnessRun run =
		RunTestRoom(dir, "map testroom\n", "map load I/O census:", 480, "monster", "80 230", 0, true);
	ASSERT_EQ(run.status, 0) << run.output;
	const Shot shot(dir / "frame.png");
	ASSERT_TRUE(shot.Ok()) << shot.Message() << "\n" << run.output;
	int monster = 0;
	for (int y = 0; y < shot.Height(); y++) {
		for (int x = 0; x < shot.Width(); x++) {
			const uint8_t *p = shot.At(x, y);
			monster += p[0] == 40 && p[1] == 200 && p[2] == 60;
		}
	}
	EXPECT_GT(monster, shot.Width() * shot.Height() / 50) << "the monster in view";
}

// The tour's first map in retro-gtk: loaded from the console, walked stop
// by stop (placed at each with setviewpos, walking with the joypad where the
// stop is a walk) with a frame kept at each, which shows the stop's object
// in its own colour. The frames stay in the test's folder as tour_*.png.
namespace {

// A stop of a walk: script lines (frames counted from the stop's start)
// played over its frames, and a colour its frame shows, that of the stop's
// object.
struct WalkStop {
	const char *name;
	std::vector<std::string> lines;
	int frames;
	uint8_t r, g, b;
};

// The map typed at the menu's console, loaded and its loading screen gone,
// and its stops walked in retro-gtk, a frame kept at the end of each as
// retrogtk_<prefix><stop>.png and checked for the stop's colour; then the
// lines of `last` over its frames, after which the log holds `said`.
void WalkKeepingFrames(const std::string &map, const std::vector<WalkStop> &stops, const std::string &prefix,
	const std::vector<std::string> &last = {}, int lastFrames = 0, const std::string &said = "") {
	TempDir dir;
	const std::string content = SampleGame(dir);
	std::string script = "20 type map " + map + "\n";
	int frame = 300;
	for (const WalkStop &stop : stops) {
		for (const std::string &line : stop.lines) {
			const int at = std::stoi(line);
			script += std::to_string(frame + at) + line.substr(line.find(' ')) + "\n";
		}
		frame += stop.frames;
		script += std::to_string(frame) + " shot " + prefix + stop.name + ".png\n";
	}
	for (const std::string &line : last) {
		script += std::to_string(frame + std::stoi(line)) + line.substr(line.find(' ')) + "\n";
	}
	frame += lastFrames;
	const std::string path = dir.Write("walk.txt", script);
	const HarnessRun run = RunHarness(TAVRO_CORE, content, frame + 5, 0, dir.path(), "", "",
		"RETROGTK_SCRIPT='" + path + "'");
	ASSERT_EQ(run.status, 0) << run.output;
	EXPECT_NE(run.output.find("Map: " + map), std::string::npos) << run.output;
	EXPECT_NE(run.output.find(said), std::string::npos) << run.output;
	for (const WalkStop &stop : stops) {
		SCOPED_TRACE(stop.name);
		const std::string shotName = prefix + stop.name + ".png";
		const Shot shot(dir / shotName);
		ASSERT_TRUE(shot.Ok()) << shot.Message() << "\n" << run.output;
		std::filesystem::copy_file(dir / shotName, "retrogtk_" + shotName, std::filesystem::copy_options::overwrite_existing);
		int seen = 0;
		for (int y = 0; y < shot.Height(); y++) {
			for (int x = 0; x < shot.Width(); x++) {
				const uint8_t *p = shot.At(x, y);
				seen += p[0] == stop.r && p[1] == stop.g && p[2] == stop.b;
			}
		}
		EXPECT_GT(seen, 200) << "the stop's object in view";
	}
}

}  // namespace

TEST(RetroGtk, WalksTheTourKeepingAFrameAtEachStop) {
	WalkKeepingFrames("tour_a",
		{
			{"pickups", {}, 10, 40, 80, 220},
			{"armour", {"1 walk 40"}, 60, 220, 200, 40},
			{"key", {"1 type setviewpos -240 0 69 0", "30 walk 12"}, 60, 40, 200, 200},
			{"glass", {"1 type setviewpos -100 0 69 0"}, 30, 160, 224, 224},
			{"movers", {"1 type setviewpos 40 0 69 0"}, 30, 200, 120, 160},
			{"elevator", {"1 type setviewpos 300 0 69 0", "5 walk 25"}, 200, 140, 40, 40},
			{"lockeddoor", {"1 walk 90"}, 110, 140, 100, 40},
			{"plates", {"1 type setviewpos 1000 0 197 0"}, 30, 60, 120, 200},
			{"countdoor", {}, 2, 140, 100, 40},
			{"lastroom", {"1 type setviewpos 1380 0 197 0"}, 30, 100, 180, 220},
		},
		"tour_");
}

// The gallery: each object ahead as the player comes to it, the influence's
// block red once its trigger is crossed.
TEST(RetroGtk, WalksTheGalleryKeepingAFrameAtEachStop) {
	WalkKeepingFrames("tour_b",
		{
			{"launcher", {}, 10, 220, 180, 40},
			{"grabber", {"1 type setviewpos -370 0 69 0"}, 30, 40, 220, 220},
			{"crate", {"1 type setviewpos -220 0 69 0"}, 30, 230, 120, 30},
			{"effects", {"1 type setviewpos 150 0 69 0"}, 30, 51, 255, 255},
			{"steam", {"1 type setviewpos 450 0 69 0"}, 30, 20, 60, 150},
			{"claw", {"1 type setviewpos 624 0 69 0"}, 30, 40, 200, 80},
			{"influence", {"1 type setviewpos 780 0 69 0", "60 walk 40"}, 120, 255, 0, 0},
			{"chain", {"1 type setviewpos 950 0 69 0"}, 30, 240, 60, 200},
			{"gun", {"1 type setviewpos 1250 0 69 0"}, 30, 120, 40, 160},
		},
		"tour_b_");
}

// The yard: the cart walked up to, got into with the use key, driven ahead
// and round to the right, and left; the fallen figure; the exit to the lit
// room.
TEST(RetroGtk, WalksTheYardKeepingAFrameAtEachStop) {
	WalkKeepingFrames("tour_c",
		{
			{"cart", {"1 key w 60"}, 80, 60, 200, 60},
			{"enter", {"1 key e 1"}, 40, 60, 200, 60},
			{"drive", {"1 key w 60"}, 70, 60, 200, 60},
			{"turn", {"1 key w 40", "1 key d 40"}, 50, 60, 200, 60},
			{"leave", {"1 key e 1", "40 key w 40"}, 100, 60, 200, 60},
			{"figure", {"1 type setviewpos 150 0 69 45"}, 60, 250, 90, 90},
		},
		"tour_c_", {"1 type setviewpos 1300 0 69 0", "60 key w 60"}, 240, "Map: testroom");
}
