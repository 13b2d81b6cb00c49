// The play mode as a player meets it, under a virtual X server: real X
// input (xdotool) clicks the main menu's "New Game", holds the forward key
// and moves the mouse; F6 and F9 save and load the state; the picture the
// window shows (the X server's screen, as it writes it to a file) is the box
// room; the sound reaches SDL's device (its disk driver here). Two windows
// of it play a deathmatch with each other. Also the program's help and its
// wrong arguments, and scripts/play's.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace {

struct Outcome {
	int status;
	std::string output;
};

Outcome Shell(const std::string &command) {
	Outcome out{-1, ""};
	FILE *pipe = popen((command + " 2>&1").c_str(), "r");
	if (!pipe) return out;
	char buffer[4096];
	while (fgets(buffer, sizeof(buffer), pipe)) out.output += buffer;
	const int status = pclose(pipe);
	out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	return out;
}

// The drive script run under a virtual X server of the size (its screen
// kept in the folder given, when one is), xdotool on the path. The X
// server's EGL set-up now and then fails before the window is up: such a
// run is tried once more.
Outcome UnderXvfb(const std::string &drive, const std::string &screenDir, int seconds,
	const std::string &size = "640x480") {
	const std::string screen = "-screen 0 " + size + "x24" + (screenDir.empty() ? "" : " -fbdir " + screenDir);
	Outcome run;
	for (int attempt = 0; attempt < 2; attempt++) {
		run = Shell("PATH=$(dirname " XDOTOOL "):$PATH timeout " + std::to_string(seconds) + " " XVFB_RUN " -a -s '" +
			screen + "' bash " + drive);
		if (run.output.find("play: sound through") != std::string::npos) break;
	}
	return run;
}

// The X server's screen as its -fbdir file holds it: an XWD image of 32-bit
// pixels, blue, green, red and a pad byte, rows from the top.
class Screen {
public:
	explicit Screen(const std::string &path) : file(TempDir::Read(path)) {
		if (file.size() < 100 || Field(4) != 7 || Field(44) != 32) return;
		width = int(Field(16));
		height = int(Field(20));
		stride = Field(48);
		pixels = Field(0) + Field(76) * 12;  // the header, then the colour map
		if (pixels + stride * size_t(height) > file.size()) width = height = 0;
	}
	bool Ok() const { return width > 0 && height > 0; }
	int Width() const { return width; }
	int Height() const { return height; }
	// Red, green and blue at the point.
	std::vector<int> At(int x, int y) const {
		const uint8_t *p = reinterpret_cast<const uint8_t *>(file.data()) + pixels + size_t(y) * stride + size_t(x) * 4;
		return {p[2], p[1], p[0]};
	}

private:
	// the header's fields are big-endian
	size_t Field(size_t at) const {
		const uint8_t *p = reinterpret_cast<const uint8_t *>(file.data()) + at;
		return size_t(p[0]) << 24 | size_t(p[1]) << 16 | size_t(p[2]) << 8 | p[3];
	}

	std::string file;
	int width = 0, height = 0;
	size_t stride = 0, pixels = 0;
};

// The view origins and angles g_showViewPos printed, in order.
struct ViewPos {
	float x, y, z, pitch, yaw, roll;
};
std::vector<ViewPos> ViewPositions(const std::string &log) {
	std::vector<ViewPos> positions;
	for (size_t at = log.find("[INFO] "); at != std::string::npos; at = log.find("[INFO] ", at + 1)) {
		ViewPos p;
		if (sscanf(log.c_str() + at, "[INFO] %f %f %f : %f %f %f", &p.x, &p.y, &p.z, &p.pitch, &p.yaw, &p.roll) == 6) {
			positions.push_back(p);
		}
	}
	return positions;
}

// Pixels of the screen's rectangle for which the test holds.
template <typename Test>
int PixelsIn(const Screen &screen, int x0, int y0, int x1, int y1, Test test) {
	int n = 0;
	for (int y = y0; y < y1; y++) {
		for (int x = x0; x < x1; x++) n += test(screen.At(x, y));
	}
	return n;
}

// Whether the 640 by 480 window at x0 of the screen shows a player's figure
// just ahead: the box figure wears the fullbright wall colour and holds the
// weapon's red, so close up the two fill the middle of the bottom rows while
// the floor shows at both sides (a wall ahead would fill those too).
bool ShowsAFigureJustAhead(const Screen &screen, int x0) {
	const auto near = [](const std::vector<int> &p, int r, int g, int b) {
		return std::abs(p[0] - r) <= 8 && std::abs(p[1] - g) <= 8 && std::abs(p[2] - b) <= 8;
	};
	const auto body = [&](const std::vector<int> &p) { return near(p, 96, 128, 160); };
	const auto figure = [&](const std::vector<int> &p) { return body(p) || near(p, 200, 48, 32); };
	const int rows = 480 - 408, middle = 80 * rows, sides = 2 * 80 * rows;
	const int inMiddle = PixelsIn(screen, x0 + 280, 408, x0 + 360, 480, figure);
	// (the side rows may show the window's own weapon, red too)
	const int atSides = PixelsIn(screen, x0, 408, x0 + 80, 480, body) + PixelsIn(screen, x0 + 560, 408, x0 + 640, 480, body);
	return inMiddle * 10 >= middle * 9 && atSides * 10 <= sides;
}

// The near-white text of the scoreboard's first two lines (the players'
// names and scores) in the window at x0: the smaller of the two counts.
int ScoreboardLines(const Screen &screen, int x0) {
	const auto white = [](const std::vector<int> &p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; };
	return std::min(PixelsIn(screen, x0 + 120, 116, x0 + 440, 148, white),
		PixelsIn(screen, x0 + 120, 152, x0 + 440, 184, white));
}

}  // namespace

TEST(Play, APlayerWalksIntoTheBoxRoomAndLooksAround) {
	TempDir dir;
	std::filesystem::create_directories(dir / "game/base");
	std::filesystem::create_directories(dir / "screen");
	std::filesystem::copy_file(TAVRO_SAMPLE_GAME, dir / "game/base/pak000.pk4");
	dir.Write("game/base/autoexec.cfg", "set g_showViewPos 1\n");
	const std::string out = dir / "out", log = out + "/log.txt";
	// waits for a line of the core's log, at most 60 seconds; and for the
	// game's frames, each of which prints the view's origin, so that the
	// steps hold for game frames whatever the machine's load
	const std::string script =
		"awaited() { for i in $(seq 300); do grep -qF \"$1\" " + log + " 2>/dev/null && return 0; sleep 0.2; done; "
		"echo \"never logged: $1\"; return 1; }\n"
		"frames() { grep -cE '^\\[INFO\\] [-0-9.]+ [-0-9.]+ [-0-9.]+ : ' " + log + "; }\n"
		"after() { local end=$(( $(frames) + $1 )); for i in $(seq 600); do [ $(frames) -ge $end ] && return 0; "
		"sleep 0.1; done; echo \"never ran $1 more frames\"; return 1; }\n"
		"SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + (dir / "audio.raw") + " " TAVRO_PLAY " --core " TAVRO_CORE
		" --content " + (dir / "game/base") + " --out " + out + " --set vorn_resolution=640x480 --window 640x480 &\n"
		"pid=$!\n"
		"awaited 'start-up: longest step' && sleep 0.5\n"
		"xdotool mousemove 100 100; sleep 0.3; xdotool click 1\n"  // the cursor starts over New Game
		"awaited 'map load I/O census:' && after 90\n"            // the loading screen fades out
		"xdotool keydown w; after 40; xdotool keyup w; after 10\n"
		"for i in $(seq 10); do xdotool mousemove_relative -- 20 0; sleep 0.05; done; after 20\n"
		"xdotool key F6; after 10; xdotool key F9; after 20\n"
		"cp " + (dir / "screen/Xvfb_screen0") + " " + (dir / "shot.xwd") + "\n"
		"kill -TERM $pid; wait $pid; echo \"play exited with $?\"\n";
	dir.Write("drive.sh", script);
	const Outcome run = UnderXvfb(dir / "drive.sh", dir / "screen", 240);
	ASSERT_EQ(run.status, 0) << run.output;
	for (const char *line : {"play: sound through disk at 44100 Hz", "play exited with 0", "play: state loaded from "}) {
		EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
	}
	EXPECT_EQ(run.output.find("never "), std::string::npos) << run.output;
	long saved = 0;
	const size_t at = run.output.find("play: state saved to ");
	ASSERT_NE(at, std::string::npos) << run.output;
	EXPECT_EQ(sscanf(run.output.c_str() + run.output.find('(', at), "(%ld bytes)", &saved), 1);
	EXPECT_GT(saved, 16) << "a game's state, not the menu's";

	// the click started the box room; the key walked the player forward, the
	// mouse turned the view
	const std::string core = TempDir::Read(log);
	EXPECT_NE(core.find("Map: testbox"), std::string::npos);
	const std::vector<ViewPos> seen = ViewPositions(core);
	ASSERT_GE(seen.size(), 2u) << core;
	EXPECT_GT(seen.back().x - seen.front().x, 60.0f) << "walked for 40 frames";
	EXPECT_GT(std::abs(seen.back().yaw - seen.front().yaw), 10.0f) << "turned";

	// the window shows the room: the fullbright wall ahead, the floor's
	// checker below
	const Screen shot(dir / "shot.xwd");
	ASSERT_TRUE(shot.Ok());
	ASSERT_EQ(shot.Width(), 640);
	const std::vector<int> wall = shot.At(320, 240), wallColour = {96, 128, 160};
	for (int c = 0; c < 3; c++) EXPECT_NEAR(wall[size_t(c)], wallColour[size_t(c)], 3) << "the wall ahead";
	int floorGreys = 0;
	std::vector<int> last;
	for (int x = 0; x < 640; x += 8) {
		const std::vector<int> p = shot.At(x, 470);
		floorGreys += !last.empty() && std::abs(p[0] - last[0]) > 60;
		last = p;
	}
	EXPECT_GE(floorGreys, 1) << "the floor's two squares";

	// the sound device had the game's sound
	const std::string audio = TempDir::Read(dir / "audio.raw");
	int loudest = 0;
	for (size_t i = 0; i + 1 < audio.size(); i += 2) {
		loudest = std::max(loudest, std::abs(int(int16_t(uint8_t(audio[i]) | uint8_t(audio[i + 1]) << 8))));
	}
	EXPECT_GT(loudest, 5000) << "the player's arrival";
}

// A line typed at the console through scripts/play at a brisk typist's
// pace, real X key events (xdotool) each 20 ms apart: several keys and
// Shift within one frame, the line arrives whole and runs.
TEST(Play, ALineTypedThroughScriptsPlayArrivesWhole) {
#ifndef TAVRO_PLAY_SCRIPT_BUILDS_HERE
	GTEST_SKIP() << "scripts/play builds and runs the tree in the checkout's build folder, not this one";
#endif
	TempDir dir;
	std::filesystem::create_directories(dir / "game/base");
	std::filesystem::copy_file(TAVRO_SAMPLE_GAME, dir / "game/base/pak000.pk4");
	const std::string out = dir / "out", log = out + "/log.txt";
	const std::string line = "echo abc_DEF 123 g_showFPS 1 \"{Q}\" (x) <y>?";
	const std::string script =
		"awaited() { for i in $(seq 600); do grep -qF -- \"$1\" " + log + " 2>/dev/null && return 0; sleep 0.2; done; "
		"echo \"never logged: $1\"; return 1; }\n"
		"JOBS=2 SDL_AUDIODRIVER=dummy " TAVRO_SOURCE_DIR "/scripts/play --content " + (dir / "game/base") + " --out " +
		out + " --set vorn_resolution=640x480 --window 640x480 &\n"
		"pid=$!\n"
		"awaited 'start-up: longest step' && sleep 0.5\n"
		"xdotool mousemove 100 100; sleep 0.3\n"
		"xdotool type --delay 20 '`'; sleep 0.3\n"
		"xdotool type --delay 20 '" + line + "'; xdotool key Return\n"
		"awaited 'abc_DEF 123 g_showFPS 1'\n"
		"kill -TERM $pid; wait $pid; echo \"play exited with $?\"\n";
	dir.Write("drive.sh", script);
	const Outcome run = UnderXvfb(dir / "drive.sh", "", 300);
	ASSERT_EQ(run.status, 0) << run.output;
	EXPECT_NE(run.output.find("play exited with 0"), std::string::npos) << run.output;
	const std::string core = TempDir::Read(log);
	EXPECT_NE(core.find("]" + line + "\n"), std::string::npos) << core;
	EXPECT_EQ(run.output.find("never "), std::string::npos) << run.output;
}

// Two windows on one X screen, each the play program on the shipped archive:
// the left one's autoexec.cfg starts a server on the deathmatch map, the
// right one's joins it (the server pure, as by default). Keys sent
// to the right window walk its player up to the other's, facing each other
// from the spawn points; each window then shows the other's figure just
// ahead, and Tab held in each shows the scoreboard listing both players.
TEST(Play, TwoWindowsPlayADeathmatchAndEachSeesTheOther) {
	TempDir dir;
	// a port of its own for each run of the test
	const std::string port = std::to_string(28000 + getpid() % 1000);
	for (const char *side : {"server", "client"}) {
		std::filesystem::create_directories(dir / (std::string(side) + "/base"));
		std::filesystem::copy_file(TAVRO_SAMPLE_GAME, dir / (std::string(side) + "/base/pak000.pk4"));
	}
	std::filesystem::create_directories(dir / "screen");
	dir.Write("server/base/autoexec.cfg", "set net_port " + port +
		"\nset ui_name Host\nset si_map testdm\nset si_gameType deathmatch\nwait\nwait\nspawnServer\n");
	dir.Write("client/base/autoexec.cfg", "set ui_name Guest\nset g_showViewPos 1\nwait\nwait\nwait\nwait\n"
		"connect 127.0.0.1:" + port + "\n");
	const std::string serverLog = dir / "server-out/log.txt", clientLog = dir / "client-out/log.txt";
	const std::string screen = dir / "screen/Xvfb_screen0";
	const auto play = [&](const std::string &side) {
		return "SDL_AUDIODRIVER=dummy " TAVRO_PLAY " --core " TAVRO_CORE " --content " + (dir / (side + "/base")) +
			" --out " + (dir / (side + "-out")) + " --set vorn_resolution=640x480 --window 640x480 &\n";
	};
	// the client's game frames print the views of both players, so that the
	// steps last game frames whatever the machine's load, and the walk ends
	// once the client's player, facing -x, stands within 64 units of the
	// server's at -384
	const std::string script =
		"awaited() { for i in $(seq 300); do grep -qF \"$2\" $1 2>/dev/null && return 0; sleep 0.2; done; "
		"echo \"never logged: $2\"; return 1; }\n"
		"frames() { grep -cE '^\\[INFO\\] [-0-9.]+ [-0-9.]+ [-0-9.]+ : ' " + clientLog + "; }\n"
		"after() { local end=$(( $(frames) + $1 )); for i in $(seq 1200); do [ $(frames) -ge $end ] && return 0; "
		"sleep 0.1; done; echo \"never ran $1 more frames\"; return 1; }\n"
		"walkedUp() { for i in $(seq 600); do grep -qE '^\\[INFO\\] -3[2-9][0-9](\\.[0-9]+)? [-0-9.]+ [-0-9.]+ : [-0-9.]+ -?180 ' "
		+ clientLog + " && return 0; sleep 0.1; done; echo \"never walked up\"; return 1; }\n" +
		play("server") + "spid=$!\n"
		"awaited " + serverLog + " 'Server spawned on port'\n" +
		play("client") + "cpid=$!\n"
		"sw=$(xdotool search --sync --pid $spid | tail -1); cw=$(xdotool search --sync --pid $cpid | tail -1)\n"
		"xdotool windowmove --sync $sw 0 0; xdotool windowmove --sync $cw 640 0\n"
		"awaited " + clientLog + " 'server: Guest entered the game' && after 60\n"
		"xdotool windowfocus --sync $cw; xdotool keydown w; walkedUp; xdotool keyup w; after 60\n"
		"cp " + screen + " " + (dir / "seen.xwd") + "\n"
		"xdotool windowfocus --sync $sw; xdotool keydown Tab; after 30\n"
		"cp " + screen + " " + (dir / "server-scores.xwd") + "\n"
		"xdotool keyup Tab; xdotool windowfocus --sync $cw; xdotool keydown Tab; after 30\n"
		"cp " + screen + " " + (dir / "client-scores.xwd") + "\n"
		"xdotool keyup Tab\n"
		"kill -TERM $cpid; wait $cpid; echo \"client exited with $?\"; kill -TERM $spid; wait $spid; "
		"echo \"server exited with $?\"\n";
	dir.Write("drive.sh", script);
	const Outcome run = UnderXvfb(dir / "drive.sh", dir / "screen", 300, "1280x480");
	ASSERT_EQ(run.status, 0) << run.output;
	for (const char *line : {"client exited with 0", "server exited with 0"}) {
		EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
	}
	EXPECT_EQ(run.output.find("never "), std::string::npos) << run.output;
	EXPECT_NE(TempDir::Read(serverLog).find("Guest entered the game"), std::string::npos);

	// the server's window on the left, the client's on the right
	const Screen seen(dir / "seen.xwd"), serverScores(dir / "server-scores.xwd"), clientScores(dir / "client-scores.xwd");
	ASSERT_TRUE(seen.Ok() && serverScores.Ok() && clientScores.Ok());
	ASSERT_EQ(seen.Width(), 1280);
	EXPECT_TRUE(ShowsAFigureJustAhead(seen, 0)) << "the server's window shows the client's player";
	EXPECT_TRUE(ShowsAFigureJustAhead(seen, 640)) << "the client's window shows the server's player";
	EXPECT_EQ(ScoreboardLines(seen, 0) + ScoreboardLines(seen, 640), 0) << "no scoreboard without Tab";
	EXPECT_GT(ScoreboardLines(serverScores, 0), 40) << "the server's scoreboard lists both players";
	EXPECT_GT(ScoreboardLines(clientScores, 640), 40) << "the client's scoreboard lists both players";
}

// A newcomer's first run through scripts/play: the console's `map testroom`
// reaches the lit room (the load closes the console), the left button fires, `kill` at the console ends
// the player, a click brings the restart screen and another restarts the
// map. Each step is checked in the core's log or on the X server's screen.
TEST(Play, ANewcomerReachesTheLitRoomFightsDiesAndRestarts) {
#ifndef TAVRO_PLAY_SCRIPT_BUILDS_HERE
	GTEST_SKIP() << "scripts/play builds and runs the tree in the checkout's build folder, not this one";
#endif
	TempDir dir;
	std::filesystem::create_directories(dir / "game/base");
	std::filesystem::create_directories(dir / "screen");
	std::filesystem::copy_file(TAVRO_SAMPLE_GAME, dir / "game/base/pak000.pk4");
	dir.Write("game/base/autoexec.cfg", "set g_showViewPos 1\nset g_debugWeapon 1\n");
	const std::string out = dir / "out", log = out + "/log.txt", screen = dir / "screen/Xvfb_screen0";
	const std::string script =
		"awaited() { for i in $(seq 300); do [ $(grep -cF -- \"$1\" " + log + " 2>/dev/null) -ge ${2:-1} ] && return 0; "
		"sleep 0.2; done; echo \"never logged: $1\"; return 1; }\n"
		"frames() { grep -cE '^\\[INFO\\] [-0-9.]+ [-0-9.]+ [-0-9.]+ : ' " + log + "; }\n"
		"after() { local end=$(( $(frames) + $1 )); for i in $(seq 600); do [ $(frames) -ge $end ] && return 0; "
		"sleep 0.1; done; echo \"never ran $1 more frames\"; return 1; }\n"
		"console() { xdotool type --delay 20 '`'; sleep 0.3; xdotool type --delay 20 \"$1\"; xdotool key Return; "
		"sleep 0.3; xdotool type --delay 20 '`'; }\n"
		"JOBS=2 SDL_AUDIODRIVER=dummy " TAVRO_SOURCE_DIR "/scripts/play --content " + (dir / "game/base") + " --out " +
		out + " --set vorn_resolution=640x480 --window 640x480 &\n"
		"pid=$!\n"
		"awaited 'start-up: longest step' && sleep 0.5\n"
		"xdotool mousemove 100 100; sleep 0.3\n"
		"xdotool type --delay 20 '`'; sleep 0.3; xdotool type --delay 20 'map testroom'; xdotool key Return\n"
		"awaited 'map load I/O census:' && after 90\n"  // the loading screen fades out
		"cp " + screen + " " + (dir / "lit.xwd") + "\n"
		"xdotool click 1; after 30\n"
		"console kill; after 40\n"
		"xdotool click 1; sleep 1; cp " + screen + " " + (dir / "restart.xwd") + "\n"
		"xdotool click 1; awaited 'map load I/O census:' 2 && after 10\n"
		"kill -TERM $pid; wait $pid; echo \"play exited with $?\"\n";
	dir.Write("drive.sh", script);
	const Outcome run = UnderXvfb(dir / "drive.sh", dir / "screen", 300);
	ASSERT_EQ(run.status, 0) << run.output;
	EXPECT_NE(run.output.find("play exited with 0"), std::string::npos) << run.output;
	EXPECT_EQ(run.output.find("never "), std::string::npos) << run.output;
	const std::string core = TempDir::Read(log);

	// the lit room, its HUD's health bar and the hall's name in cyan
	EXPECT_NE(core.find("Map: testroom"), std::string::npos);
	const Screen lit(dir / "lit.xwd");
	ASSERT_TRUE(lit.Ok());
	const std::vector<int> bar = lit.At(100, 26);
	EXPECT_TRUE(bar[0] > 200 && bar[1] < 60 && bar[2] > 200) << "the health bar";
	int cyan = 0;
	for (int x = 320; x < 640; x++) {
		for (int y = 448; y < 472; y++) {
			const std::vector<int> p = lit.At(x, y);
			cyan += p[0] < 60 && p[1] > 200 && p[2] > 200;
		}
	}
	EXPECT_GT(cyan, 10) << "the location's name, the lit room's hall";

	// the shot, then the death: the view falls to the floor
	EXPECT_NE(core.find(": weapon state : Fire"), std::string::npos) << "the weapon fired";
	const std::vector<ViewPos> seen = ViewPositions(core);
	ASSERT_GE(seen.size(), 2u);
	float lowest = seen.front().z;
	for (const ViewPos &p : seen) lowest = std::min(lowest, p.z);
	EXPECT_LT(lowest, seen.front().z - 30.0f) << "the dead player's view lies low";

	// the restart screen, red with its words, and the map loaded again
	const Screen restart(dir / "restart.xwd");
	ASSERT_TRUE(restart.Ok());
	int red = 0;
	for (int y = 0; y < 480; y += 8) {
		for (int x = 0; x < 640; x += 8) {
			const std::vector<int> p = restart.At(x, y);
			red += p[0] > 240 && p[1] < 16 && p[2] < 16;
		}
	}
	EXPECT_GT(red, 80 * 60 * 8 / 10) << "the restart screen";
	const size_t first = core.find("map load I/O census:");
	EXPECT_NE(core.find("map load I/O census:", first + 1), std::string::npos) << "the restart loads the map again";
}

// What the program and scripts/play answer without a window.
TEST(Play, HelpAndWrongArguments) {
	for (const std::string &help : {std::string(TAVRO_PLAY " --help"), std::string(TAVRO_SOURCE_DIR "/scripts/play --help")}) {
		SCOPED_TRACE(help);
		const Outcome out = Shell(help);
		EXPECT_EQ(out.status, 0) << out.output;
		for (const char *line : {"usage: ", "  F6 / F9 ", "  Escape ", "Gamepad "}) {
			EXPECT_NE(out.output.find(line), std::string::npos) << line << "\n" << out.output;
		}
	}
	const struct {
		std::string command, message;
	} wrong[] = {
		{TAVRO_PLAY " --core " TAVRO_CORE " --content x --out y --window big", "tavro_play: --window needs WIDTHxHEIGHT, not 'big'"},
		{TAVRO_PLAY " --core " TAVRO_CORE " --content x --out y --set vorn_game", "tavro_play: --set needs KEY=VALUE, not 'vorn_game'"},
		{TAVRO_PLAY " --core " TAVRO_CORE " --content x --out y --set vorn_bloom=1", "tavro_play: the core has no option 'vorn_bloom'"},
		{TAVRO_PLAY " --frobnicate", "tavro_play: unknown argument: --frobnicate"},
		{TAVRO_SOURCE_DIR "/scripts/play --set vorn_bloom=1", "scripts/play: the core has no option 'vorn_bloom'"},
		{TAVRO_SOURCE_DIR "/scripts/play --content /nowhere/at/all", "scripts/play: no such game directory or archive: "},
	};
	for (const auto &w : wrong) {
		SCOPED_TRACE(w.command);
		const Outcome out = Shell(w.command);
		EXPECT_EQ(out.status, 2) << out.output;
		EXPECT_EQ(out.output.find(w.message), 0u) << out.output;
	}
}
