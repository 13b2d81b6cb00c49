// The shipped core on the sample game as the build makes it: the boot from
// the archive alone (its log lines in order, the boot's duplicate frames and
// then the first drawn frame with its audio, the menu's save state, the
// census at unload), the boot from another game directory, copies of the
// game that each lack one file the start-up reads, content paths that name
// nothing, and what a run that ends in a fatal error leaves allocated; the
// main menu, and the map load a click on its "New Game" starts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "frontend/InputScript.h"
#include "frontend/SampleGameSteps.h"
#include "support/PixelProbe.h"
#include "support/TempDir.h"

using tavro_test::CloseConsole;
using tavro_test::CopyOfArchive;
using tavro_test::Frontend;
using tavro_test::FrontendOptions;
using tavro_test::GameApart;
using tavro_test::LineFrom;
using tavro_test::PixelsIn;
using tavro_test::RunWith;
using tavro_test::Taken;
using tavro_test::TypeAtConsole;
using tavro_test::VideoCall;
using tavro_test::Warnings;

namespace {
struct ViewPos {
	float x = 0, y = 0, z = 0;
};
}  // namespace

namespace {

// The game's files loose in <root>/base beside an empty archive, one of them
// missing, or holding the text given instead.
std::string CopyOfFilesWith(const TempDir &root, const std::string &file, const char *text) {
	const std::filesystem::path from = std::string(TAVRO_CONTENT) + "/base", to = root / "base";
	std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
	EXPECT_TRUE(std::filesystem::remove(to / file)) << file << " is not in the sample game";
	if (text) root.Write("base/" + file, text);
	return root.Write("base/pak000.pk4", std::string("PK\005\006") + std::string(18, '\0'));
}

FrontendOptions Options(const TempDir &root) {
	FrontendOptions options;
	options.saveDirectory = root / "save";
	options.variables["vorn_resolution"] = "640x480";
	return options;
}

int VideoOf(const Frontend &fe, int run, VideoCall::Kind kind) {
	int n = 0;
	for (const VideoCall &call : fe.video) n += call.run == run && call.kind == kind;
	return n;
}

// The share of the frame's pixels that are the main menu's blue.
double BlueShare(const Frontend &fe) {
	int blue = 0;
	for (size_t i = 0; i < fe.frame.size(); i += 4) {
		blue += fe.frame[i] <= 3 && fe.frame[i + 1] <= 3 && fe.frame[i + 2] >= 252;
	}
	return fe.frame.empty() ? 0.0 : double(blue) / double(fe.frame.size() / 4);
}

bool NearWhite(int r, int g, int b) {
	return r > 200 && g > 200 && b > 200;
}

}  // namespace

// The test's own start-up file beside the archive plays the test tone once
// the session has made its sound world, after the start-up's last step: the
// first wait passes the file's own run, the second the game's run of the
// buffer in its start-up.
TEST(SampleGame, BootsFromItsArchiveToTheFirstFrame) {
	TempDir root;
	Frontend fe(Options(root));
	ASSERT_TRUE(fe.Open(TAVRO_CORE)) << fe.Error();
	const std::string archive = CopyOfArchive(root, "base");
	root.Write("base/autoexec.cfg", "echo \"test: the start-up tone\"\nwait\nwait\ntestSound test/tone\n");
	ASSERT_TRUE(fe.LoadGame(archive.c_str())) << fe.Error();
	EXPECT_EQ(fe.av.geometry.base_width, 640u);
	EXPECT_EQ(fe.av.geometry.base_height, 480u);

	// one start-up step a frame, each handing over the frame before it
	fe.Run(14);
	for (int run = 1; run <= 14; run++) {
		EXPECT_EQ(VideoOf(fe, run, VideoCall::DUPLICATE), 1) << "run " << run;
		EXPECT_EQ(VideoOf(fe, run, VideoCall::HARDWARE), 0) << "run " << run;
	}
	EXPECT_TRUE(fe.audioCalls.empty()) << "no audio during the boot";
	EXPECT_EQ(fe.Core().serialize_size(), 0u) << "no state while booting";
	fe.Run(9);
	for (int run = 15; run <= 23; run++) EXPECT_EQ(VideoOf(fe, run, VideoCall::HARDWARE), 1) << "run " << run;
	// each picture comes with the GL state the state manager leaves for the
	// frontend: its default framebuffer bound and no program in use
	for (const VideoCall &call : fe.video) {
		if (call.kind != VideoCall::HARDWARE) continue;
		EXPECT_EQ(call.framebuffer, 0u) << "run " << call.run;
		EXPECT_EQ(call.program, 0u) << "run " << call.run;
	}
	std::vector<size_t> sent;
	for (const tavro_test::AudioCall &call : fe.audioCalls) sent.push_back(call.frames);
	EXPECT_EQ(sent, (std::vector<size_t>{728, 736, 736, 736, 736, 736, 736, 736, 728}));
	EXPECT_EQ(fe.audioCalls.front().run, 15);
	// the start-up sound plays in them
	int loudest = 0;
	for (int16_t v : fe.audio) loudest = std::max(loudest, std::abs(int(v)));
	EXPECT_GT(loudest, 10000) << "the start-up tone is heard";

	// the start-up read the game from the archive, in this order
	const char *const lines[] = {
		"[tavro] output path: stock 24-bit, no scene pipeline - display transform and its options have no effect",
		"[tavro] renderer: ES2",
		"[tavro] audio output format: int16 (deterministic integer mixer)",
		"[tavro] game: Vorn 3 (content dir 'base')",
		"----- Initializing File System -----",
		"1 archives in ",
		"----- Initializing Decls -----",
		"185 strings read from strings/english.lang",
		"execing default.cfg",
		"couldn't exec skarn.cfg",
		"execing autoexec.cfg",
		"test: the start-up tone",
		"----- Initializing OpenGL -----",
		"OpenGL vendor: ",
		"----- Initializing Game -----",
		"gamename: baseVORN-1",
		"gamedate: ",
		"Initializing scripts",
		"Compiled 'script/vorn_main.script': ",
		"----- Compile stats -----",
		"...1 aas types",
		"start-up: longest step ",
	};
	size_t at = 0;
	for (const char *line : lines) {
		const int found = LineFrom(fe, at, line);
		ASSERT_GE(found, 0) << "missing or out of order: " << line;
		at = size_t(found) + 1;
	}
	EXPECT_EQ(Warnings(fe), std::vector<std::string>()) << "every file the start-up looks for is there";

	// the boot ends at the main menu
	ASSERT_EQ(fe.frame.size(), 640u * 480u * 4u);
	EXPECT_GE(BlueShare(fe), 0.95);

	// at the menu the state is the menu's tag
	ASSERT_EQ(fe.Core().serialize_size(), 16u);
	std::vector<uint8_t> state(16);
	ASSERT_TRUE(fe.Core().serialize(state.data(), state.size()));
	const uint8_t tag[16] = {'T', 'A', 'V', 'R', 'O', ' ', 'M', 'E', 'N', 'U', ' ', 'v', '1', 0, 0, 0};
	EXPECT_EQ(state, std::vector<uint8_t>(tag, tag + 16));

	fe.UnloadGame();
	EXPECT_GE(LineFrom(fe, 0, "tavro: game frames "), 0);
	EXPECT_TRUE(fe.Logged("tavro: game frames 0, heap allocations 0, renderer allocations 0, file bytes read 0"))
		<< "no game session counts frames yet";
}

TEST(SampleGame, RunsFromTheExpansionsGameDirectory) {
	TempDir root;
	Frontend fe(Options(root));
	ASSERT_TRUE(fe.Open(TAVRO_CORE)) << fe.Error();
	ASSERT_TRUE(fe.LoadGame(CopyOfArchive(root, "vesk").c_str())) << fe.Error();
	fe.Run(15);
	EXPECT_TRUE(fe.Logged("[tavro] game: Vorn 3: Cindervale (fs_game vesk) (content dir 'vesk')"));
	EXPECT_TRUE(fe.Logged("185 strings read from strings/english.lang"));
	EXPECT_EQ(VideoOf(fe, 15, VideoCall::HARDWARE), 1);
	EXPECT_EQ(Warnings(fe), std::vector<std::string>());
	fe.UnloadGame();
}

// Each copy lacks one file, or has one broken: the start-up stops where the
// engine cannot go on without it, and otherwise says what it missed and boots.
TEST(SampleGame, ACopyLackingOneFile) {
	const struct {
		const char *missing;
		std::vector<std::string> lines;  // logged
		const char *absent;              // not logged
		bool boots;
		const char *text = nullptr;      // the file's text instead of none
	} cases[] = {
		{"materials/engine.mtr", {"shutting down: _default material not found"}, "----- start-up step 5", false},
		{"default.cfg", {"couldn't exec default.cfg", "execing autoexec.cfg"}, "execing default.cfg", true},
		{"autoexec.cfg", {"execing default.cfg", "couldn't exec autoexec.cfg"}, "sample game: autoexec.cfg executed",
			true},
		{"strings/english.lang", {"----- start-up step 6", "WARNING: Unknown string id #str_07212"}, "strings read from",
			true},
		{"fonts/english/glyphs.tga", {"WARNING: Couldn't load image: fonts/english/glyphs"}, "no such line", true},
		{"def/aas.def", {"ERROR: Unable to find entityDef for 'aas_types'"}, "aas types", false},
		{"script/vorn_main.script", {"ERROR: Couldn't load script/vorn_main.script"}, "Compiled 'script/vorn_main",
			false},
		{"script/vorn_main.script",
			{"script/vorn_main.script, line 2: The type of parm 1 ('who') does not match the internal type 'entity' "
			 "in definition of 'activate' event."},
			"aas types", false, "// an event declared with the wrong argument type\nscriptEvent void activate(float who);\n"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.missing);
		TempDir root;
		Frontend fe(Options(root));
		ASSERT_TRUE(fe.Open(TAVRO_CORE)) << fe.Error();
		ASSERT_TRUE(fe.LoadGame(CopyOfFilesWith(root, c.missing, c.text).c_str())) << fe.Error();
		fe.Run(16);
		for (const std::string &line : c.lines) EXPECT_TRUE(fe.Logged(line)) << line;
		EXPECT_FALSE(fe.Logged(c.absent));
		EXPECT_EQ(VideoOf(fe, 16, VideoCall::HARDWARE), c.boots ? 1 : 0);
		EXPECT_EQ(fe.shutdownRequests, c.boots ? 0 : 1);
		const std::string missing = c.missing;
		if (c.boots && missing != "fonts/english/glyphs.tga" && missing != "strings/english.lang") {
			EXPECT_EQ(Warnings(fe), std::vector<std::string>());
		}
		fe.UnloadGame();
	}
}

// The path is reported before anything else, then the boot goes on: from the
// directory's loose files when it has them, else to the first file it needs.
TEST(SampleGame, AContentPathThatDoesNotExist) {
	TempDir root;
	std::filesystem::copy(std::string(TAVRO_CONTENT) + "/base", root / "loose", std::filesystem::copy_options::recursive);
	const struct {
		std::string content;
		std::string line;  // the first the core logs
		bool boots;
	} cases[] = {
		{root / "loose/pak000.pk4",
			"[tavro] content path '" + (root / "loose/pak000.pk4") + "' does not exist; the game is read from its directory '" +
				(root / "loose") + "'\n",
			true},
		{root / "nowhere/pak000.pk4",
			"[tavro] content path '" + (root / "nowhere/pak000.pk4") + "' does not exist, nor does its directory '" +
				(root / "nowhere") + "'\n",
			false},
		{CopyOfArchive(root, "base"), "[tavro] output path: ", true},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.content);
		Frontend fe(Options(root));
		ASSERT_TRUE(fe.Open(TAVRO_CORE)) << fe.Error();
		const size_t first = fe.log.size();
		ASSERT_TRUE(fe.LoadGame(c.content.c_str())) << fe.Error();
		ASSERT_GT(fe.log.size(), first);
		EXPECT_EQ(fe.log[first].text.find(c.line), 0u) << fe.log[first].text;
		fe.Run(16);
		EXPECT_EQ(VideoOf(fe, 16, VideoCall::HARDWARE), c.boots ? 1 : 0);
		EXPECT_EQ(fe.Logged("shutting down: no game files in " + (root / "nowhere") + ": no such folder"), !c.boots);
		fe.UnloadGame();
	}
}

namespace {

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
	return __sanitizer_get_current_allocated_bytes();
#else
	return mallinfo2().uordblks;
#endif
}

// Bytes still allocated after a whole run of the core on the content: open,
// load, frames, unload and close.
long LeftAfterARun(const std::string &content) {
	const size_t before = HeapInUse();
	{
		TempDir save;
		FrontendOptions options;
		options.saveDirectory = save.path();
		options.variables["vorn_resolution"] = "640x480";
		Frontend fe(options);
		EXPECT_TRUE(fe.Open(TAVRO_CORE)) << fe.Error();
		EXPECT_TRUE(fe.LoadGame(content.c_str())) << fe.Error();
		fe.Run(16);
		fe.UnloadGame();
		fe.Close();
	}
	return long(HeapInUse()) - long(before);
}

}  // namespace

// A fatal error in the middle of a start-up step shuts the engine down as
// an unload does: what the step had allocated goes too.
TEST(SampleGame, ARunEndedByAFatalErrorLeavesNoMoreAllocatedThanANormalOne) {
	TempDir good, failing;
	const std::string boots = CopyOfArchive(good, "base");
	const std::string fails = CopyOfFilesWith(failing, "materials/engine.mtr", nullptr);
	LeftAfterARun(boots);  // the GL driver keeps some of what its first use made
	const long normal = LeftAfterARun(boots);
	const long fatal = LeftAfterARun(fails);
	// what the GL driver and the C library keep varies by some ten kilobytes
	// a run; the renderer's start-up alone is well over a megabyte
	EXPECT_LT(fatal, normal + 256 * 1024) << "a normal run leaves " << normal << " bytes";
}

// ------------------------------------------------------------ the main menu

namespace {

// A left click held over the frames from `from` to `to` (retro_run numbers).
void ClickAt(Frontend &fe, int from, int to) {
	fe.input = [&fe, from, to](unsigned port, unsigned device, unsigned, unsigned id) -> int16_t {
		const int run = fe.runs;
		return port == 0 && device == RETRO_DEVICE_MOUSE && id == RETRO_DEVICE_ID_MOUSE_LEFT && run >= from &&
			run <= to;
	};
}

// The shipped core booted to its main menu, a click on "New Game" held over
// the next two frames.
void AtTheMainMenuToClickNewGame(Frontend &fe, const TempDir &root) {
	ASSERT_TRUE(fe.Open(TAVRO_CORE)) << fe.Error();
	ASSERT_TRUE(fe.LoadGame(CopyOfArchive(root, "base").c_str())) << fe.Error();
	fe.Run(15);
	ClickAt(fe, 16, 17);
}

}  // namespace

TEST(SampleGame, TheFirstFrameIsTheMainMenu) {
	TempDir root;
	Frontend fe(Options(root));
	ASSERT_TRUE(fe.Open(TAVRO_CORE)) << fe.Error();
	ASSERT_TRUE(fe.LoadGame(CopyOfArchive(root, "base").c_str())) << fe.Error();
	fe.Run(15);
	ASSERT_EQ(VideoOf(fe, 15, VideoCall::HARDWARE), 1);
	EXPECT_GE(BlueShare(fe), 0.95) << "the blue desktop over the whole frame";
	// the button's text in the middle of its quarter, below the boot's notify lines
	EXPECT_GT(PixelsIn(fe, 0, 90, 320, 150, NearWhite), 100) << "the button's text";
	EXPECT_LT(PixelsIn(fe, 240, 90, 420, 150, NearWhite), 10) << "the texts are centred in their buttons";
	EXPECT_GT(PixelsIn(fe, 420, 90, 540, 150, NearWhite), 40) << "Tour's text in the top-right quarter";
	EXPECT_GT(PixelsIn(fe, 0, 330, 320, 380, NearWhite), 100) << "the second button's text in the bottom-left quarter";
	EXPECT_GT(PixelsIn(fe, 320, 330, 640, 380, NearWhite), 100) << "the choice's text in the bottom-right quarter";
	EXPECT_GT(PixelsIn(fe, 320, 240, 640, 300, NearWhite), 100) << "Multiplayer at the top of the bottom-right quarter";
	EXPECT_LT(PixelsIn(fe, 0, 150, 640, 240, NearWhite) + PixelsIn(fe, 0, 240, 320, 330, NearWhite) +
			PixelsIn(fe, 320, 300, 640, 330, NearWhite) + PixelsIn(fe, 0, 380, 640, 480, NearWhite),
		10)
		<< "nothing else is drawn on the menu";
	// every pixel but the cursor's is the desktop's blue or the text's white
	// over it: no default pattern, no console
	const auto other = [](int r, int g, int b) { return std::abs(r - g) > 3 || b < 250; };
	EXPECT_EQ(PixelsIn(fe, 32, 0, 640, 480, other) + PixelsIn(fe, 0, 32, 32, 480, other), 0);
	EXPECT_EQ(Warnings(fe), std::vector<std::string>());
	EXPECT_TRUE(fe.Logged("sample game: autoexec.cfg executed"));
	fe.Run(30);
	ASSERT_FALSE(fe.audio.empty());
	EXPECT_TRUE(std::all_of(fe.audio.begin(), fe.audio.end(), [](int16_t v) { return v == 0; })) << "the menu is quiet";
	fe.UnloadGame();
}

TEST(SampleGame, WithoutTheMainMenuTheConsoleTakesTheScreen) {
	TempDir root;
	Frontend fe(Options(root));
	ASSERT_TRUE(fe.Open(TAVRO_CORE)) << fe.Error();
	ASSERT_TRUE(fe.LoadGame(CopyOfFilesWith(root, "guis/mainmenu.gui", nullptr).c_str())) << fe.Error();
	fe.Run(16);
	EXPECT_TRUE(fe.Logged("Couldn't load gui: 'guis/mainmenu.gui'"));
	EXPECT_EQ(VideoOf(fe, 16, VideoCall::HARDWARE), 1) << "the frames go on";
	EXPECT_LT(BlueShare(fe), 0.05);
	EXPECT_GT(PixelsIn(fe, 0, 0, 640, 480, NearWhite), 500) << "the console's text";
	fe.UnloadGame();
}

// The menu's choice of an archived setting: the cursor moved onto it and a
// click there change the setting, and the next frame writes it into the
// configuration file beside the game.
TEST(SampleGame, AChoiceOfTheMenuIsKeptInTheConfiguration) {
	TempDir root;
	Frontend fe(Options(root));
	ASSERT_TRUE(fe.Open(TAVRO_CORE)) << fe.Error();
	ASSERT_TRUE(fe.LoadGame(CopyOfArchive(root, "base").c_str())) << fe.Error();
	fe.Run(15);
	const std::string config = root / "base/skarn.cfg";
	EXPECT_EQ(TempDir::Read(config).find("seta ui_showGun \"0\""), std::string::npos) << "nothing changed yet";
	// the choice shows the setting as it is; "hidden" is the longer text
	// (its line only: the cursor comes to rest below it)
	const auto rightmostInk = [&fe] {
		int right = -1;
		for (int x = 320; x < 640; x++) right = PixelsIn(fe, x, 340, x + 1, 372, NearWhite) ? x : right;
		return right;
	};
	const int shownRight = rightmostInk();
	// the cursor goes to the bottom-right quarter, then clicks there
	fe.input = [&fe](unsigned port, unsigned device, unsigned, unsigned id) -> int16_t {
		if (port != 0 || device != RETRO_DEVICE_MOUSE) return 0;
		const int run = fe.runs;
		if (run <= 20) return id == RETRO_DEVICE_ID_MOUSE_X ? 30 : id == RETRO_DEVICE_ID_MOUSE_Y ? 25 : 0;
		return id == RETRO_DEVICE_ID_MOUSE_LEFT && run >= 22 && run <= 23;
	};
	fe.Run(10);
	EXPECT_FALSE(fe.Logged("----- Map Initialization -----")) << "the click missed New Game";
	const std::string written = TempDir::Read(config);
	EXPECT_NE(written.find("seta ui_showGun \"0\""), std::string::npos) << written;
	EXPECT_GT(rightmostInk(), shownRight + 8) << "the choice shows the hidden gun";
	fe.UnloadGame();
}

// The click starts the box room's load; its frames show the loading screen
// and send silence, then the map runs.
TEST(SampleGame, NewGameLoadsTheBoxRoomAStepAFrame) {
	TempDir root;
	FrontendOptions options = Options(root);
	// a frontend that takes no duplicates is handed a drawn frame every run
	options.canDupe = false;
	Frontend fe(options);
	AtTheMainMenuToClickNewGame(fe, root);
	if (HasFatalFailure()) return;
	const size_t before = fe.log.size();
	fe.Run(2);
	ASSERT_GE(LineFrom(fe, before, "----- Map Initialization -----"), 0);
	EXPECT_GE(LineFrom(fe, before, "Map: testbox"), 0);

	int green = 0;
	bool silent = true;
	const size_t audioStart = fe.audio.size();
	for (int i = 0; i < 40 && LineFrom(fe, before, "map load I/O census:") < 0; i++) {
		fe.Run(1);
		green += PixelsIn(fe, 0, 0, 640, 480, [](int r, int g, int b) { return r < 8 && g > 120 && b < 8; }) >
			640 * 480 / 2;
	}
	for (size_t i = audioStart; i < fe.audio.size(); i++) silent = silent && fe.audio[i] == 0;
	EXPECT_GT(green, 0) << "the loading screen shows while the map loads";
	EXPECT_TRUE(silent) << "a load sends silence";
	fe.Run(4);
	std::string loadLog;
	for (size_t i = before; i < fe.log.size(); i++) loadLog += fe.log[i].text;
	const int census = LineFrom(fe, before, "map load I/O census: begin ");
	ASSERT_GE(census, 0);
	EXPECT_NE(fe.log[size_t(census)].text.find(" | total "), std::string::npos);
	EXPECT_GT(census, LineFrom(fe, before, "Map: testbox"));
	int loaded = -1;
	for (size_t i = before; i < fe.log.size() && loaded < 0; i++) {
		if (fe.log[i].text.find(" msec to load testbox") != std::string::npos) loaded = int(i);
	}
	EXPECT_GT(loaded, census) << loadLog;
	// the map's first frames fade from the captured loading screen, the right
	// way up: its full bar lies along the bottom
	EXPECT_GT(PixelsIn(fe, 120, 400, 520, 420, NearWhite), 400 * 20 * 9 / 10);
	EXPECT_LT(PixelsIn(fe, 120, 60, 520, 80, NearWhite), 400 * 20 / 10);
	// and none of the lines the load printed: they stay in the console
	EXPECT_EQ(PixelsIn(fe, 0, 0, 640, 64, [](int r, int, int b) { return r > 150 && b > 150; }), 0)
		<< "notify lines in the captured loading screen";

	// the game's own load: the box room's six entities, then the player
	const int spawned = LineFrom(fe, before, "...6 entities spawned, 0 inhibited");
	EXPECT_GT(spawned, LineFrom(fe, before, "Map: testbox")) << loadLog;
	EXPECT_GT(LineFrom(fe, before, "SpawnPlayer: 0"), spawned);
	EXPECT_GE(LineFrom(fe, before, "writing maps/testbox.cm"), 0);

	// once the loading screen has faded out (a second) the game draws the
	// room: no loading green is left, and the floor's checker fills the
	// lower half with its two squares
	fe.Run(70);
	const auto loadingGreen = [](int r, int g, int b) { return r < 8 && g > 120 && b < 8; };
	EXPECT_LT(PixelsIn(fe, 0, 0, 640, 480, loadingGreen), 640 * 480 / 100);
	EXPECT_LT(BlueShare(fe), 0.01) << "the menu is gone";
	const uint8_t *a = &fe.frame[(size_t(420) * fe.frameWidth + 280) * 4];
	const uint8_t *b = &fe.frame[(size_t(420) * fe.frameWidth + 360) * 4];
	EXPECT_GT(std::abs(int(a[0]) - int(b[0])) + std::abs(int(a[1]) - int(b[1])) + std::abs(int(a[2]) - int(b[2])), 60)
		<< "two floor squares either side of the middle";

	// Escape in the game brings the main menu back over it
	const int escapeAt = fe.runs + 1;
	fe.input = [&fe, escapeAt](unsigned port, unsigned device, unsigned, unsigned id) -> int16_t {
		return port == 0 && device == RETRO_DEVICE_KEYBOARD && id == 27 /* the Escape key */ && fe.runs <= escapeAt + 1;
	};
	fe.Run(4);
	EXPECT_GE(BlueShare(fe), 0.95);
	for (int run = 16; run <= fe.runs; run++) {
		EXPECT_EQ(VideoOf(fe, run, VideoCall::HARDWARE), 1) << "one frame presented per run " << run;
	}
	fe.UnloadGame();
}

// The sample's weapon script without the texts given.
std::string WeaponScriptWithout(std::initializer_list<const char *> cuts) {
	std::ifstream in(std::string(TAVRO_CONTENT) + "/base/script/weapon_test.script", std::ios::binary);
	std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	for (const char *cut : cuts) {
		const size_t at = text.find(cut);
		EXPECT_NE(at, std::string::npos) << cut;
		if (at != std::string::npos) text.erase(at, strlen(cut));
	}
	return text;
}

// A map that cannot be loaded ends its load; the menu comes back and loads
// again. The world's geometry fails in the session's own step, the map file
// in the game's, the player's definition and the weapon's script object
// when the player's spawn takes up its weapon.
TEST(SampleGame, AMapThatCannotLoadLeavesTheMenuAbleToTryAgain) {
	const std::string noField = WeaponScriptWithout({"\tboolean\t\tWEAPON_NETRELOAD;\n"});
	const std::string noConstructor =
		WeaponScriptWithout({"\tvoid\t\tinit();\n", "void weapon_test::init() {\n\tweaponState(\"Raise\", 0);\n}\n"});
	const struct {
		const char *missing, *reported;
		const char *text = nullptr;  // the file's text instead of none
	} cases[] = {
		{"maps/testbox.proc", "ERROR: couldn't load maps/testbox"},
		{"maps/testbox.map", "ERROR: Couldn't load maps/testbox"},
		// the player's definition names a joint its figure has not
		{"def/player.def", "ERROR: Joint 'ribs' not found for 'bone_chest' on 'player1'",
			"entityDef player_vornmarine {\n\"spawnclass\" \"kaPlayer\"\n\"scriptobject\" \"player\"\n"
			"\"model\" \"player_test\"\n\"bone_hips\" \"hips\"\n\"bone_chest\" \"ribs\"\n\"bone_head\" \"head\"\n}\n"},
		{"script/weapon_test.script", "ERROR: Missing 'WEAPON_NETRELOAD' field in script object 'weapon_test'",
			noField.c_str()},
		{"script/weapon_test.script", "ERROR: Missing constructor on 'weapon_test' for weapon", noConstructor.c_str()},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.missing);
		TempDir root;
		Frontend fe(Options(root));
		ASSERT_TRUE(fe.Open(TAVRO_CORE)) << fe.Error();
		ASSERT_TRUE(fe.LoadGame(CopyOfFilesWith(root, c.missing, c.text).c_str())) << fe.Error();
		fe.Run(15);
		for (int attempt = 0; attempt < 2; attempt++) {
			SCOPED_TRACE(attempt);
			const size_t before = fe.log.size();
			ClickAt(fe, fe.runs + 1, fe.runs + 2);
			fe.Run(10);
			EXPECT_GE(LineFrom(fe, before, "Map: testbox"), 0);
			EXPECT_GE(LineFrom(fe, before, c.reported), 0);
			EXPECT_GE(BlueShare(fe), 0.95) << "the main menu is back";
		}
		EXPECT_EQ(fe.shutdownRequests, 0);
		fe.UnloadGame();
	}
}

// ------------------------------------------------------------ save games

// A save made at the console in the box room: the save and its description
// at once, the screenshot within a few frames (a capture lands a frame or
// more after it was asked for): 320 x 240, the player's view of the wall.
TEST(SampleGame, ASaveGameAtTheConsoleWritesItsScreenshotWithinAFewFrames) {
	TempDir root;
	Frontend fe(Options(root));
	AtTheMainMenuToClickNewGame(fe, root);
	const size_t before = fe.log.size();
	fe.Run(2);
	for (int i = 0; i < 40 && LineFrom(fe, before, "map load I/O census:") < 0; i++) fe.Run(1);
	ASSERT_GE(LineFrom(fe, before, "map load I/O census:"), 0);
	fe.Run(70);
	TypeAtConsole(fe, "saveGame t1");
	const std::string shot = root / "base/savegames/t1.tga";
	int frames = 0;
	for (; frames < 5 && !std::filesystem::exists(shot); frames++) fe.Run(1);
	ASSERT_TRUE(std::filesystem::exists(shot)) << "after " << frames << " frames";
	EXPECT_TRUE(std::filesystem::exists(root / "base/savegames/t1.save"));
	EXPECT_TRUE(std::filesystem::exists(root / "base/savegames/t1.txt"));
	EXPECT_FALSE(std::filesystem::exists(shot + ".tmp"));
	const std::string tga = TempDir::Read(shot);
	ASSERT_EQ(tga.size(), 18u + 320u * 240u * 4u);
	const auto byte = [&tga](size_t at) { return int(uint8_t(tga[at])); };
	EXPECT_EQ(byte(12) + 256 * byte(13), 320);
	EXPECT_EQ(byte(14) + 256 * byte(15), 240);
	EXPECT_EQ(byte(16), 32);
	// blue, green, red in the middle: the fullbright wall ahead
	const size_t centre = 18 + (size_t(120) * 320 + 160) * 4;
	EXPECT_EQ((std::vector<int>{byte(centre + 2), byte(centre + 1), byte(centre)}), (std::vector<int>{96, 128, 160}));
	fe.UnloadGame();
}

// The engine reloaded from the console at the main menu: the game stops and
// starts again over the restarted file system, and the menu comes back.
TEST(SampleGame, ReloadingTheEngineAtTheMainMenuComesBackToTheMenu) {
	TempDir root;
	Frontend fe(Options(root));
	ASSERT_TRUE(fe.Open(TAVRO_CORE)) << fe.Error();
	ASSERT_TRUE(fe.LoadGame(CopyOfArchive(root, "base").c_str())) << fe.Error();
	fe.Run(15);
	const size_t before = fe.log.size();
	TypeAtConsole(fe, "reloadEngine menu");
	// the menu closed the console before the closing back-quote came, which
	// opened it again: one more back-quote closes it
	CloseConsole(fe);
	fe.Run(2);
	EXPECT_GE(LineFrom(fe, before, "----- reloading the engine -----"), 0);
	EXPECT_GE(LineFrom(fe, before, "----- Game Shutdown -----"), 0);
	EXPECT_GE(LineFrom(fe, before, "----- Initializing Game -----"), 0);
	EXPECT_EQ(Warnings(fe, before), std::vector<std::string>());
	EXPECT_GE(BlueShare(fe), 0.95) << "the main menu again";
	EXPECT_GT(PixelsIn(fe, 0, 90, 320, 150, NearWhite), 100) << "its button's text";
	fe.UnloadGame();
}

// ------------------------------------------------------------ save states

namespace {

// The shipped core in the box room, its loading screen faded out.
void IntoTheBoxRoom(Frontend &fe, const TempDir &root) {
	AtTheMainMenuToClickNewGame(fe, root);
	if (::testing::Test::HasFatalFailure()) return;
	const size_t before = fe.log.size();
	fe.Run(2);
	for (int i = 0; i < 40 && LineFrom(fe, before, "map load I/O census:") < 0; i++) fe.Run(1);
	ASSERT_GE(LineFrom(fe, before, "map load I/O census:"), 0) << "the box room did not load";
	fe.input = nullptr;
	fe.Run(75);
}

// The game's files with an autoexec of the text, booted, and "New Game"
// clicked: the box room loaded, `before` the log's length at the click.
void NewGameWithAutoexec(Frontend &fe, const TempDir &root, const char *autoexec, size_t &before) {
	ASSERT_TRUE(fe.Open(TAVRO_CORE)) << fe.Error();
	ASSERT_TRUE(fe.LoadGame(CopyOfFilesWith(root, "autoexec.cfg", autoexec).c_str())) << fe.Error();
	fe.Run(15);
	ClickAt(fe, 16, 17);
	before = fe.log.size();
	fe.Run(2);
	for (int i = 0; i < 40 && LineFrom(fe, before, "map load I/O census:") < 0; i++) fe.Run(1);
	ASSERT_GE(LineFrom(fe, before, "map load I/O census:"), 0) << "the box room did not load";
	fe.input = nullptr;
}

// The frames differ in more than a few pixels.
int PixelsApart(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
	int n = 0;
	for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
		n += std::abs(int(a[i]) - int(b[i])) + std::abs(int(a[i + 1]) - int(b[i + 1])) +
				std::abs(int(a[i + 2]) - int(b[i + 2])) > 24;
	}
	return n;
}

// The view's origin the game printed last (g_showviewpos), from `from` on.
bool LastViewPos(const Frontend &fe, size_t from, ViewPos &pos) {
	for (size_t i = fe.log.size(); i-- > from;) {
		if (sscanf(fe.log[i].text.c_str(), "%f %f %f : ", &pos.x, &pos.y, &pos.z) == 3 &&
			fe.log[i].text.find(" : ") != std::string::npos) {
			return true;
		}
	}
	return false;
}

}  // namespace

// A state of the box room taken, the player walked on, the state restored
// and the same walk made again: the game runs on from each restore as it
// ran without one, whenever the restore is made, and the view walks as far.
TEST(SampleGame, ASaveStateOfTheBoxRoomBringsTheGameBack) {
	TempDir root;
	Frontend fe(Options(root));
	IntoTheBoxRoom(fe, root);
	if (HasFatalFailure()) return;

	// the frontend asks for the size, then for the bytes: one image within the tic
	const size_t size = fe.Core().serialize_size();
	ASSERT_GT(size, 16u) << "a game's state, not the menu's tag";
	EXPECT_EQ(fe.Core().serialize_size(), size);
	std::vector<uint8_t> state(size);
	ASSERT_TRUE(fe.Core().serialize(state.data(), state.size()));
	EXPECT_EQ(fe.Core().serialize_size(), size);
	EXPECT_FALSE(fe.Core().serialize(state.data(), size - 1)) << "a buffer too small is refused";
	std::vector<uint8_t> again(size);
	ASSERT_TRUE(fe.Core().serialize(again.data(), again.size()));
	EXPECT_EQ(again, state);
	const auto serialize = [&fe] {
		std::vector<uint8_t> bytes(fe.Core().serialize_size());
		EXPECT_TRUE(fe.Core().serialize(bytes.data(), bytes.size()));
		return bytes;
	};
	const auto take = [&fe, &serialize] {
		Taken t;
		t.bytes = serialize();
		t.runs = fe.runs;
		t.audioFrames = long(fe.audio.size() / 2);
		t.frame = fe.frame;
		return t;
	};
	// k tics from the state with the forward key held on each
	const int k = 12;
	const auto walkOn = [&fe, &take] {
		const int from = fe.runs;
		fe.input = [&fe, from](unsigned port, unsigned device, unsigned, unsigned id) -> int16_t {
			return port == 0 && device == RETRO_DEVICE_KEYBOARD && id == 'w' && fe.runs > from && fe.runs <= from + k;
		};
		fe.Run(1);
		const std::vector<uint8_t> first = fe.frame;
		fe.Run(k - 1);
		fe.input = nullptr;
		Taken t = take();
		t.firstFrame = first;
		return t;
	};
	const Taken at = take();
	ASSERT_EQ(at.bytes, state);
	const Taken straight = walkOn();
	EXPECT_GE(GameApart(at, straight), 0) << "the walk changed the game";
	EXPECT_GT(PixelsApart(straight.frame, straight.firstFrame), 640 * 480 / 50) << "the room came nearer";
	fe.Run(20);

	// twice: the state restored, then the same tics, the second restore
	// k + 20 frames after the first
	Taken afterRestore[2];
	for (Taken &after : afterRestore) {
		const size_t before = fe.log.size();
		ASSERT_TRUE(fe.Core().unserialize(state.data(), state.size()));
		std::string restoreLog;
		for (size_t i = before; i < fe.log.size(); i++) restoreLog += fe.log[i].text;
		EXPECT_TRUE(fe.Logged("Savegame was created by skarn3 ")) << restoreLog;
		after = walkOn();
		EXPECT_EQ(GameApart(straight, after), -1) << "the tics from the restore are the tics without it";
		// the first frame after a restore has no earlier tic's eye to draw
		// between, so it may stand a step ahead; it is the game's view
		EXPECT_LT(PixelsApart(after.firstFrame, straight.firstFrame), 640 * 480 / 20) << "the first frame is the game's";
		EXPECT_LT(PixelsApart(after.frame, straight.frame), 640 * 480 / 200) << "the view walked as far\n" << restoreLog;
		EXPECT_LT(BlueShare(fe), 0.01) << "the game, not the menu";
		fe.Run(20);
	}
	EXPECT_EQ(GameApart(afterRestore[0], afterRestore[1]), -1) << "both restores ran on to the same game";
	EXPECT_EQ(Warnings(fe), std::vector<std::string>());
	fe.UnloadGame();
}

// A state taken while the attack button fires the test weapon, restored:
// the firing runs on as it ran without the restore (the weapon's clip and
// state, the inventory, the projectiles in flight, the HUD), and the frames
// agree.
TEST(SampleGame, AStateTakenWhileFiringRunsOnLikeTheUnsavedRun) {
	TempDir root;
	Frontend fe(Options(root));
	IntoTheBoxRoom(fe, root);
	if (HasFatalFailure()) return;
	bool firing = false;
	fe.input = [&firing](unsigned port, unsigned device, unsigned, unsigned id) -> int16_t {
		return firing && port == 0 && device == RETRO_DEVICE_MOUSE && id == RETRO_DEVICE_ID_MOUSE_LEFT;
	};
	const auto take = [&fe] { return tavro_test::TakeState(fe); };
	// the button held for 30 frames from the state on, then 20 frames more
	const auto fireOn = [&] {
		firing = true;
		fe.Run(30);
		firing = false;
		fe.Run(20);
		return take();
	};
	firing = true;
	fe.Run(6);
	const Taken at = take();
	ASSERT_GT(at.bytes.size(), 16u);
	const Taken straight = fireOn();
	EXPECT_GE(GameApart(at, straight), 0) << "the firing changed the game";

	ASSERT_TRUE(fe.Core().unserialize(at.bytes.data(), at.bytes.size()));
	const Taken after = fireOn();
	EXPECT_EQ(GameApart(straight, after), -1) << "the tics from the restore are the tics without it";
	EXPECT_LT(PixelsApart(after.frame, straight.frame), 640 * 480 / 200) << "the frames agree";
	EXPECT_EQ(Warnings(fe), std::vector<std::string>());
	fe.input = nullptr;
	fe.UnloadGame();
}

// The session's commands start from straight ahead after a restore: a state
// taken after the mouse turned the view faces the same way once restored,
// whichever way the view has turned since.
TEST(SampleGame, ASaveStateTakenAfterATurnFacesTheSameWay) {
	TempDir root;
	Frontend fe(Options(root));
	IntoTheBoxRoom(fe, root);
	if (HasFatalFailure()) return;
	const auto turn = [&fe](int frames) {
		const int from = fe.runs;
		fe.input = [&fe, from, frames](unsigned port, unsigned device, unsigned, unsigned id) -> int16_t {
			return port == 0 && device == RETRO_DEVICE_MOUSE && id == RETRO_DEVICE_ID_MOUSE_X && fe.runs > from &&
					fe.runs <= from + frames
				? 12
				: 0;
		};
		fe.Run(frames);
		fe.input = nullptr;
	};
	const std::vector<uint8_t> ahead = fe.frame;
	turn(10);
	fe.Run(3);
	std::vector<uint8_t> state(fe.Core().serialize_size());
	ASSERT_TRUE(fe.Core().serialize(state.data(), state.size()));
	fe.Run(3);
	const std::vector<uint8_t> turned = fe.frame;
	ASSERT_GT(PixelsApart(turned, ahead), 640 * 480 / 50) << "the mouse turned the view";

	turn(10);
	ASSERT_GT(PixelsApart(fe.frame, turned), 640 * 480 / 50) << "and turned it on";
	ASSERT_TRUE(fe.Core().unserialize(state.data(), state.size()));
	fe.Run(3);
	EXPECT_LT(PixelsApart(fe.frame, turned), 640 * 480 / 200) << "the restored view faces as the state's did";
	fe.UnloadGame();
}

// A state that cannot be restored is refused, and the game runs on.
TEST(SampleGame, ASaveStateThatCannotBeRestoredIsRefused) {
	TempDir root;
	Frontend fe(Options(root));
	IntoTheBoxRoom(fe, root);
	if (HasFatalFailure()) return;
	std::vector<uint8_t> state(fe.Core().serialize_size());
	ASSERT_GT(state.size(), 64u);
	ASSERT_TRUE(fe.Core().serialize(state.data(), state.size()));

	// the game's record comes first, some tens of kilobytes; the mixer's after it
	std::vector<uint8_t> otherId = state, cut(state.begin(), state.begin() + 20000);
	otherId[4] ^= 0x20;  // the save's game id, after its length
	const std::vector<uint8_t> garbage(state.size(), 0xA5);
	const struct {
		const char *name;
		const std::vector<uint8_t> &bytes;
	} cases[] = {{"another game's id", otherId}, {"cut within the game's record", cut}, {"garbage", garbage}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		const size_t logFrom = fe.log.size();
		EXPECT_FALSE(fe.Core().unserialize(c.bytes.data(), c.bytes.size()));
		const int presented = int(fe.video.size());
		fe.Run(3);
		EXPECT_EQ(int(fe.video.size()), presented + 3) << "the frames go on";
		EXPECT_EQ(fe.shutdownRequests, 0);
		EXPECT_LT(BlueShare(fe), 0.01) << "in the game, not the menu";
		std::string restoreLog;
		for (size_t i = logFrom; i < fe.log.size(); i++) restoreLog += fe.log[i].text;
		EXPECT_GT(fe.Core().serialize_size(), 16u) << "a game's state again\n" << restoreLog;
	}
	// and the good state still restores
	EXPECT_TRUE(fe.Core().unserialize(state.data(), state.size()));
	fe.Run(3);
	EXPECT_LT(BlueShare(fe), 0.01);
	fe.UnloadGame();
}

// New Game puts the player in the box room: the first frame of the game
// shows the wall ahead, the arrival's sound plays, and a second of the
// forward key walks the view forward by the walk speed.
TEST(SampleGame, NewGamePutsAPlayerInTheBoxRoomWhoWalks) {
	TempDir root;
	Frontend fe(Options(root));
	size_t before = 0;
	NewGameWithAutoexec(fe, root, "set g_showviewpos 1\n", before);
	if (HasFatalFailure()) return;
	const size_t loadedAudio = fe.audio.size();
	// the loading screen fades out over a second
	fe.Run(70);
	// the fullbright wall in its exact colour
	ExpectPixels(fe.frame.data(), size_t(fe.frameWidth) * 4, 4, {{320, 240, 96, 128, 160}});
	int loudest = 0;
	for (size_t i = loadedAudio; i < fe.audio.size(); i++) loudest = std::max(loudest, std::abs(int(fe.audio[i])));
	EXPECT_GT(loudest, 5000) << "the player's arrival is heard";

	ViewPos from, to;
	ASSERT_TRUE(LastViewPos(fe, before, from));
	const std::vector<uint8_t> standing = fe.frame;
	const int pressFrom = fe.runs + 1, pressTo = fe.runs + 60;
	fe.input = [&fe, pressFrom, pressTo](unsigned port, unsigned device, unsigned, unsigned id) -> int16_t {
		return port == 0 && device == RETRO_DEVICE_KEYBOARD && id == 'w' /* the w key */ && fe.runs >= pressFrom &&
			fe.runs <= pressTo;
	};
	const size_t walkLog = fe.log.size();
	fe.Run(60);
	fe.input = nullptr;
	fe.Run(1);
	ASSERT_TRUE(LastViewPos(fe, walkLog, to));
	// the first tics accelerate; the start looks along +x
	EXPECT_GT(to.x - from.x, 126.0f);
	EXPECT_LE(to.x - from.x, 141.0f);
	EXPECT_NEAR(to.y, from.y, 0.5f);
	EXPECT_NE(fe.frame, standing) << "the room comes nearer";
	fe.UnloadGame();
}

// The box room's teleporter pad lies to the start's right: the player
// strafes onto it and the view jumps to the far corner the pad sends to,
// on the floor there, and shows another part of the room.
TEST(SampleGame, StrafingOntoTheTeleporterMovesTheViewToItsDestination) {
	TempDir root;
	Frontend fe(Options(root));
	size_t before = 0;
	NewGameWithAutoexec(fe, root, "set g_showviewpos 1\n", before);
	if (HasFatalFailure()) return;
	fe.Run(70);
	ViewPos from;
	ASSERT_TRUE(LastViewPos(fe, before, from));
	const std::vector<uint8_t> atStart = fe.frame;

	const int pressFrom = fe.runs + 1;
	fe.input = [&fe, pressFrom](unsigned port, unsigned device, unsigned, unsigned id) -> int16_t {
		return port == 0 && device == RETRO_DEVICE_KEYBOARD && id == 'd' && fe.runs >= pressFrom;
	};
	ViewPos at;
	bool arrived = false;
	for (int frame = 0; frame < 180 && !arrived; frame++) {
		const size_t log = fe.log.size();
		fe.Run(1);
		arrived = LastViewPos(fe, log, at) && at.x > 100.0f;
	}
	fe.input = nullptr;
	ASSERT_TRUE(arrived) << "the pad sent the player on";
	EXPECT_NEAR(at.x, 160.0f, 1.0f);
	EXPECT_NEAR(at.y, 160.0f, 1.0f);
	EXPECT_NEAR(at.z, from.z, 1.0f) << "on the floor at the destination";
	fe.Run(5);
	EXPECT_GT(PixelsApart(fe.frame, atStart), 640 * 480 / 20) << "the view shows the room from the corner";
	EXPECT_EQ(Warnings(fe, before), std::vector<std::string>());
	fe.UnloadGame();
}

// The box room's panel stands ahead on the right against the +x wall, past
// the teleporter pad: the player walks forward, strafes right until the
// panel is straight ahead, walks up to it, and a click on its screen turns
// the GUI's button from blue to green.
TEST(SampleGame, AClickOnThePanelsButtonChangesItsColour) {
	TempDir root;
	Frontend fe(Options(root));
	size_t before = 0;
	NewGameWithAutoexec(fe, root, "set g_showviewpos 1\n", before);
	if (HasFatalFailure()) return;
	fe.Run(70);
	// holds the key (or button) until the view's position passes the mark
	const auto until = [&fe](unsigned device, unsigned key, const std::function<bool(const ViewPos &)> &there) {
		const int from = fe.runs + 1;
		fe.input = [&fe, from, device, key](unsigned port, unsigned dev, unsigned, unsigned id) -> int16_t {
			return port == 0 && dev == device && id == key && fe.runs >= from;
		};
		ViewPos at;
		bool reached = false;
		for (int frame = 0; frame < 300 && !reached; frame++) {
			const size_t log = fe.log.size();
			fe.Run(1);
			reached = LastViewPos(fe, log, at) && there(at);
		}
		fe.input = nullptr;
		return reached;
	};
	ASSERT_TRUE(until(RETRO_DEVICE_KEYBOARD, 'w', [](const ViewPos &p) { return p.x > 80.0f; }));
	ASSERT_TRUE(until(RETRO_DEVICE_KEYBOARD, 'd', [](const ViewPos &p) { return p.y < -190.0f; }));
	// forward until the panel stops the walk
	float lastX = 0.0f;
	int still = 0;
	ASSERT_TRUE(until(RETRO_DEVICE_KEYBOARD, 'w', [&](const ViewPos &p) {
		still = std::fabs(p.x - lastX) < 0.01f ? still + 1 : 0;
		lastX = p.x;
		return still >= 10;
	}));
	EXPECT_NEAR(lastX, 224.0f, 2.0f) << "the player stands against the panel";
	fe.Run(10);
	// the button's two colours, (26, 51, 230) and (26, 230, 51)
	const auto blue = [](int r, int g, int b) { return r < 60 && g > 30 && g < 80 && b > 200; };
	const auto green = [](int r, int g, int b) { return r < 60 && g > 200 && b > 30 && b < 80; };
	const int blueBefore = PixelsIn(fe, 0, 0, 640, 480, blue);
	EXPECT_GT(blueBefore, 640 * 480 / 4) << "the panel's screen fills much of the view";
	EXPECT_EQ(PixelsIn(fe, 0, 0, 640, 480, green), 0);

	const int clickFrom = fe.runs + 1;
	fe.input = [&fe, clickFrom](unsigned port, unsigned device, unsigned, unsigned id) -> int16_t {
		return port == 0 && device == RETRO_DEVICE_MOUSE && id == RETRO_DEVICE_ID_MOUSE_LEFT && fe.runs >= clickFrom &&
			fe.runs < clickFrom + 3;
	};
	fe.Run(8);
	fe.input = nullptr;
	EXPECT_GT(PixelsIn(fe, 0, 0, 640, 480, green), blueBefore * 9 / 10) << "the button turned green";
	EXPECT_LT(PixelsIn(fe, 0, 0, 640, 480, blue), blueBefore / 10);
	EXPECT_EQ(Warnings(fe, before), std::vector<std::string>());
	fe.UnloadGame();
}

// On the game's very first start (no skarn.cfg yet) the game binds the
// controls to their defaults, behind the waits of an autoexec.cfg; the
// gamepad's bindings, which the host makes when the boot ends, still hold,
// and the D-pad walks the player.
TEST(SampleGame, TheGamepadWalksOnTheFirstStart) {
	TempDir root;
	Frontend fe(Options(root));
	ASSERT_TRUE(fe.Open(TAVRO_CORE)) << fe.Error();
	fe.Core().set_controller_port_device(0, RETRO_DEVICE_SUBCLASS(RETRO_DEVICE_ANALOG, 2));  // Gamepad Modern
	const std::string content = CopyOfFilesWith(root, "autoexec.cfg", "wait\nwait\nset g_showviewpos 1\n");
	ASSERT_FALSE(TempDir::Exists(root / "base/skarn.cfg"));
	ASSERT_TRUE(fe.LoadGame(content.c_str())) << fe.Error();
	fe.Run(15);
	ClickAt(fe, 16, 17);
	const size_t before = fe.log.size();
	fe.Run(2);
	for (int i = 0; i < 40 && LineFrom(fe, before, "map load I/O census:") < 0; i++) fe.Run(1);
	ASSERT_GE(LineFrom(fe, before, "map load I/O census:"), 0);
	fe.Run(70);
	ViewPos from, to;
	ASSERT_TRUE(LastViewPos(fe, before, from));
	const int pressFrom = fe.runs + 1;
	fe.input = [&fe, pressFrom](unsigned port, unsigned device, unsigned, unsigned id) -> int16_t {
		const bool held = fe.runs >= pressFrom && fe.runs < pressFrom + 60;
		if (port != 0 || device != RETRO_DEVICE_JOYPAD || !held) return 0;
		return id == RETRO_DEVICE_ID_JOYPAD_MASK ? 1 << RETRO_DEVICE_ID_JOYPAD_UP : id == RETRO_DEVICE_ID_JOYPAD_UP;
	};
	const size_t walkLog = fe.log.size();
	fe.Run(61);
	fe.input = nullptr;
	ASSERT_TRUE(LastViewPos(fe, walkLog, to));
	EXPECT_GT(to.x - from.x, 100.0f) << "the D-pad's up walks forward";
	EXPECT_NE(TempDir::Read(root / "base/skarn.cfg").find("seta g_xp_bind_run_once \"1\""), std::string::npos);
	fe.UnloadGame();
}

// ------------------------------------------------------------ the menu over a game

namespace {

// The white of a text in the menu's top-right quarter, where the in-game
// buttons are.
int InGameButtonsInk(const Frontend &fe) {
	return PixelsIn(fe, 320, 0, 640, 240, NearWhite);
}

// The cursor to the top-left corner, then by (dx, dy) mouse units a frame over
// eight frames (the default sensitivity moves it three menu units a unit),
// then a click there.
std::vector<std::string> ClickAtMenu(int dx, int dy) {
	return {"1 move -100 -100 3", "4 move " + std::to_string(dx) + " " + std::to_string(dy) + " 8", "13 click"};
}

}  // namespace

// Escape in the box room opens the main menu with "Resume" and "Quit to
// Menu"; Escape again and "Resume" go back to the game, "Quit to Menu" leaves
// it for the menu as the start shows it.
TEST(SampleGame, TheMainMenuOverAGameResumesItOrQuitsToTheMenu) {
	TempDir root;
	Frontend fe(Options(root));
	IntoTheBoxRoom(fe, root);
	if (HasFatalFailure()) return;
	ASSERT_LT(BlueShare(fe), 0.01);
	const auto escape = [&fe] { RunWith(fe, {"1 key escape"}, 4); };

	escape();
	EXPECT_GE(BlueShare(fe), 0.9) << "the menu";
	EXPECT_GT(InGameButtonsInk(fe), 200) << "Resume and Quit to Menu";
	escape();
	EXPECT_LT(BlueShare(fe), 0.01) << "Escape closes the menu over the game";

	escape();
	ASSERT_GE(BlueShare(fe), 0.9);
	RunWith(fe, ClickAtMenu(20, 2), 16);  // on Resume, at (480, 48)
	EXPECT_LT(BlueShare(fe), 0.01) << "Resume goes back to the game";
	EXPECT_GT(fe.Core().serialize_size(), 16u) << "the game runs";

	escape();
	ASSERT_GE(BlueShare(fe), 0.9);
	std::vector<std::string> quit = ClickAtMenu(20, 7);  // on Quit to Menu, at (480, 168)
	quit.push_back("16 move -100 100 3");               // and the cursor out of the way
	RunWith(fe, quit, 26);
	EXPECT_GE(BlueShare(fe), 0.95) << "the main menu";
	EXPECT_LT(PixelsIn(fe, 320, 0, 640, 90, NearWhite) + PixelsIn(fe, 320, 150, 640, 240, NearWhite), 10)
		<< "as at the start, without the in-game buttons";
	EXPECT_GT(PixelsIn(fe, 420, 90, 540, 150, NearWhite), 40) << "and with Tour in their place";
	EXPECT_EQ(fe.Core().serialize_size(), 16u) << "no game runs";
	escape();
	EXPECT_GE(BlueShare(fe), 0.95) << "Escape without a game leaves the menu up";
	EXPECT_EQ(Warnings(fe), std::vector<std::string>());
	fe.UnloadGame();
}

// The menus' cursor is an arrow, white outlined in black, its point where the
// cursor is, the desktop around it.
TEST(SampleGame, TheCursorIsAnArrow) {
	TempDir root;
	Frontend fe(Options(root));
	ASSERT_TRUE(fe.Open(TAVRO_CORE)) << fe.Error();
	ASSERT_TRUE(fe.LoadGame(CopyOfArchive(root, "base").c_str())) << fe.Error();
	fe.Run(15);
	RunWith(fe, {"1 move 16 60"}, 2);  // from the top left to (48, 180), clear of the texts
	const int x = 48, y = 180;
	const auto black = [](int r, int g, int b) { return r + g + b < 30; };
	const auto blue = [](int r, int g, int b) { return r < 4 && g < 4 && b > 250; };
	EXPECT_EQ(PixelsIn(fe, x, y, x + 1, y + 1, black), 1) << "its point";
	EXPECT_EQ(PixelsIn(fe, x, y, x + 1, y + 15, black), 15) << "its left edge";
	EXPECT_EQ(PixelsIn(fe, x + 1, y + 4, x + 4, y + 5, NearWhite), 3) << "white inside";
	EXPECT_EQ(PixelsIn(fe, x + 2, y, x + 12, y + 1, blue), 10) << "the desktop right of its point";
	EXPECT_EQ(PixelsIn(fe, x + 12, y, x + 32, y + 32, blue), 20 * 32) << "no square around it";
	fe.UnloadGame();
}

// The player's steps are heard while it walks, its landing after a jump, and
// nothing while it stands.
TEST(SampleGame, ThePlayersStepsAndLandingAreHeard) {
	TempDir root;
	Frontend fe(Options(root));
	IntoTheBoxRoom(fe, root);
	if (HasFatalFailure()) return;
	// the loudest sample of the frames a run of the script makes
	const auto loudest = [&fe](const std::vector<std::string> &lines, int frames) {
		const size_t from = fe.audio.size();
		RunWith(fe, lines, frames);
		int peak = 0;
		for (size_t i = from; i < fe.audio.size(); i++) peak = std::max(peak, std::abs(int(fe.audio[i])));
		return peak;
	};
	EXPECT_EQ(loudest({}, 30), 0) << "standing is quiet";
	EXPECT_GT(loudest({"1 key w 60"}, 60), 5000) << "the steps of the walk";
	loudest({}, 30);  // the last step dies away
	EXPECT_EQ(loudest({}, 30), 0) << "standing again";
	EXPECT_EQ(loudest({"1 key space"}, 20), 0) << "in the air";
	EXPECT_GT(loudest({}, 40), 5000) << "the landing";
	fe.UnloadGame();
}

namespace {

// The index of the first line from `from` on that holds the text, or -1.
int LineHolding(const Frontend &fe, size_t from, const std::string &text) {
	(void)from;
	for (size_t i = 0; i < fe.log.size(); i++) {
		if (fe.log[i].text.find(text) != std::string::npos) return int(i);
	}
	return -1;
}

bool WeaponColour(int r, int g, int b) {
	return r == 200 && g == 48 && b == 32;
}

}  // namespace

// New Game hands the player the test weapon of slot 1: its script raises it
// and brings it to rest ready (the weapon's state changes are in the log
// under g_debugWeapon), and its view model, fullbright in its own colour,
// stands low on the right of the view and nowhere else.
TEST(SampleGame, NewGameHandsThePlayerTheTestWeaponRisenToRest) {
	TempDir root;
	Frontend fe(Options(root));
	size_t before = 0;
	NewGameWithAutoexec(fe, root, "set g_debugWeapon 1\n", before);
	if (HasFatalFailure()) return;
	fe.Run(75);

	const int raise = LineHolding(fe, before, ": weapon state : Raise");
	ASSERT_GE(raise, 0) << "the weapon's script started";
	EXPECT_GT(LineHolding(fe, size_t(raise), ": weapon state : Idle"), raise) << "and came to rest";
	EXPECT_EQ(Warnings(fe, before), std::vector<std::string>());

	const int inCorner = PixelsIn(fe, 320, 240, 640, 480, WeaponColour);
	EXPECT_GT(inCorner, 3000) << "the view model low on the right";
	EXPECT_EQ(PixelsIn(fe, 0, 0, 640, 240, WeaponColour) + PixelsIn(fe, 0, 240, 320, 480, WeaponColour), 0);
	fe.UnloadGame();
}

// The attack button fires the test weapon in the box room: its script goes
// to its firing state, the shot's sound is in the audio, and the projectile
// leaves its dark mark on the fullbright wall ahead, where the view's centre
// showed the wall's exact colour before.
TEST(SampleGame, TheAttackButtonFiresTheTestWeaponAtTheWall) {
	TempDir root;
	Frontend fe(Options(root));
	size_t before = 0;
	NewGameWithAutoexec(fe, root, "set g_debugWeapon 1\n", before);
	if (HasFatalFailure()) return;
	fe.Run(75);
	const auto darkened = [](int r, int g, int b) { return r < 80 && g < 100 && b < 120; };
	ASSERT_EQ(PixelsIn(fe, 300, 220, 340, 260, darkened), 0) << "the wall ahead, unmarked";
	const auto loudest = [&fe](size_t from) {
		int peak = 0;
		for (size_t i = from; i < fe.audio.size(); i++) peak = std::max(peak, std::abs(int(fe.audio[i])));
		return peak;
	};
	const size_t quiet = fe.audio.size();
	fe.Run(10);
	const int restPeak = loudest(quiet);

	const size_t fireLog = fe.log.size();
	const size_t fireAudio = fe.audio.size();
	RunWith(fe, {"1 click"}, 12);
	EXPECT_GE(LineHolding(fe, fireLog, ": weapon state : Fire"), 0) << "the weapon fired";
	EXPECT_GT(loudest(fireAudio), std::max(5000, restPeak * 4)) << "the shot is heard";
	EXPECT_GT(PixelsIn(fe, 300, 220, 340, 260, darkened), 100) << "the shot marks the wall";
	EXPECT_EQ(Warnings(fe, before), std::vector<std::string>());
	fe.UnloadGame();
}

// ------------------------------------------------------------ the HUD

namespace {

bool HealthColour(int r, int g, int b) {
	return r > 200 && g < 60 && b > 200;
}

bool AmmoColour(int r, int g, int b) {
	return r > 200 && g > 200 && b < 60;
}

bool CrosshairColour(int r, int g, int b) {
	return r > 200 && g > 100 && g < 160 && b < 60;
}

// The length of the HUD's health bar (two pixels a point) and of its
// ammunition bar (sixteen a round in the clip), along one row of each; the
// crosshair's ticks around the middle.
int HealthBar(const Frontend &fe) {
	return PixelsIn(fe, 0, 26, 640, 27, HealthColour);
}

int AmmoBar(const Frontend &fe) {
	return PixelsIn(fe, 0, 46, 640, 47, AmmoColour);
}

int Crosshair(const Frontend &fe) {
	return PixelsIn(fe, 250, 160, 390, 300, CrosshairColour);
}

}  // namespace

// The HUD over the box room: the health bar is as long as the health, the
// ammunition bar as the clip, the crosshair in the middle; the console's
// damage shortens the one (by what the armour leaves of it, the protection a
// single player gains from repeated hits switched off), a shot the other.
TEST(SampleGame, TheHudShowsTheHealthAndTheClipAndFollowsThem) {
	TempDir root;
	Frontend fe(Options(root));
	size_t before = 0;
	NewGameWithAutoexec(fe, root, "set g_useDynamicProtection 0\n", before);
	if (HasFatalFailure()) return;
	fe.Run(75);
	EXPECT_NEAR(HealthBar(fe), 200, 2) << "100 points";
	EXPECT_NEAR(AmmoBar(fe), 128, 2) << "8 rounds";
	EXPECT_GT(Crosshair(fe), 4 * 24 * 3 * 9 / 10) << "the crosshair";
	EXPECT_EQ(PixelsIn(fe, 290, 200, 350, 255, CrosshairColour), 0) << "clear of the aim point";
	EXPECT_EQ(PixelsIn(fe, 0, 100, 640, 480, HealthColour) + PixelsIn(fe, 0, 100, 640, 480, AmmoColour), 0);

	TypeAtConsole(fe, "damage player1 30");
	fe.Run(5);
	EXPECT_NEAR(HealthBar(fe), 158, 2) << "79 points: the armour takes 9 of the 30";

	RunWith(fe, {"1 click"}, 20);
	EXPECT_NEAR(AmmoBar(fe), 112, 2) << "7 rounds";
	EXPECT_EQ(Warnings(fe, before), std::vector<std::string>());
	fe.UnloadGame();
}

// The HUD's numbers in the bottom-left corner: the console's damage rewrites
// the health and the armour, not the clip; a shot the clip, and R reloads.
// Emptying the clip shows "RELOAD" in red while the weapon reloads by
// itself, and the full clip is back after it.
TEST(SampleGame, TheHudWritesItsNumbersAndShowsTheReload) {
	TempDir root;
	Frontend fe(Options(root));
	size_t before = 0;
	NewGameWithAutoexec(fe, root, "set g_useDynamicProtection 0\n", before);
	if (HasFatalFailure()) return;
	fe.Run(75);
	const auto changedIn = [](const std::vector<uint8_t> &a, const Frontend &now, int x0, int y0, int x1, int y1) {
		int n = 0;
		for (int y = y0; y < y1; y++) {
			for (int x = x0; x < x1; x++) {
				const size_t i = (size_t(y) * now.frameWidth + size_t(x)) * 4;
				n += std::abs(int(a[i]) - int(now.frame[i])) + std::abs(int(a[i + 1]) - int(now.frame[i + 1])) > 60;
			}
		}
		return n;
	};
	const auto reloadRed = [](int r, int g, int b) { return r > 200 && g < 110 && b < 110; };
	const int health[] = {90, 424, 140, 448}, armour[] = {210, 424, 260, 448}, clip[] = {90, 448, 140, 472};
	const auto changed = [&](const std::vector<uint8_t> &was, const int (&r)[4]) {
		return changedIn(was, fe, r[0], r[1], r[2], r[3]);
	};
	EXPECT_GT(PixelsIn(fe, 20, 424, 260, 472, NearWhite), 100) << "the numbers are written";
	EXPECT_EQ(PixelsIn(fe, 20, 400, 120, 424, reloadRed), 0) << "no reload with a full clip";

	std::vector<uint8_t> was = fe.frame;
	TypeAtConsole(fe, "damage player1 30");
	fe.Run(5);
	EXPECT_GT(changed(was, health), 10) << "100 became 79";
	EXPECT_GT(changed(was, armour), 10) << "the armour took its share";
	EXPECT_EQ(changed(was, clip), 0);

	was = fe.frame;
	RunWith(fe, {"1 click"}, 20);
	EXPECT_GT(changed(was, clip), 10) << "8 became 7";
	EXPECT_EQ(changed(was, health), 0);

	// R reloads the clip the shot left short
	const int pressAt = fe.runs + 1;
	fe.input = [&fe, pressAt](unsigned port, unsigned device, unsigned, unsigned id) -> int16_t {
		return port == 0 && device == RETRO_DEVICE_KEYBOARD && id == 'r' && fe.runs <= pressAt + 1;
	};
	for (int i = 0; i < 120 && AmmoBar(fe) < 120; i++) fe.Run(1);
	EXPECT_NEAR(AmmoBar(fe), 128, 2) << "R reloads";
	fe.input = nullptr;

	// the trigger held until the clip is empty, the reload shows
	ClickAt(fe, fe.runs + 1, fe.runs + 200);
	int shown = 0;
	for (int i = 0; i < 200 && !shown; i++) {
		fe.Run(1);
		shown = PixelsIn(fe, 20, 400, 120, 424, reloadRed) > 50;
	}
	EXPECT_TRUE(shown) << "the reload is shown once the clip is empty";
	fe.input = nullptr;
	for (int i = 0; i < 200 && AmmoBar(fe) < 120; i++) fe.Run(1);
	EXPECT_NEAR(AmmoBar(fe), 128, 2) << "the clip is full again";
	EXPECT_EQ(PixelsIn(fe, 20, 400, 120, 424, reloadRed), 0) << "and the reload's word gone";
	EXPECT_EQ(Warnings(fe, before), std::vector<std::string>());
	fe.UnloadGame();
}

// The player killed at the console sees its death: no HUD, the view fallen
// aside. The attack button then ends the game for the red restart screen,
// whose click loads the map's autosave: the player is back with its health.
TEST(SampleGame, AKilledPlayerRestartsFromTheAutosave) {
	TempDir root;
	Frontend fe(Options(root));
	IntoTheBoxRoom(fe, root);
	if (HasFatalFailure()) return;
	const std::vector<uint8_t> alive = fe.frame;
	TypeAtConsole(fe, "kill");
	fe.Run(30);
	EXPECT_EQ(HealthBar(fe) + AmmoBar(fe), 0) << "no HUD over the death";
	EXPECT_EQ(Crosshair(fe), 0) << "nor a crosshair";
	EXPECT_GT(PixelsApart(alive, fe.frame), 640 * 480 / 10) << "the view falls";

	const auto red = [](int r, int g, int b) { return r > 240 && g < 16 && b < 16; };
	ClickAt(fe, fe.runs + 1, fe.runs + 2);
	fe.Run(10);
	EXPECT_GT(PixelsIn(fe, 0, 0, 640, 480, red), 640 * 480 * 9 / 10) << "the restart screen";
	// its words, centred at the top, say that a click restarts: they reach
	// further right than the word alone would
	int right = -1;
	for (int x = 320; x < 640; x++) {
		if (PixelsIn(fe, x, 0, x + 1, 48, NearWhite) > 0) right = x;
	}
	EXPECT_GT(right, 390) << "\"Click to restart\"";

	const size_t before = fe.log.size();
	ClickAt(fe, fe.runs + 1, fe.runs + 2);
	fe.Run(3);
	for (int i = 0; i < 40 && LineFrom(fe, before, "map load I/O census:") < 0; i++) fe.Run(1);
	EXPECT_GE(LineFrom(fe, before, "----- Game Map Init SaveGame -----"), 0) << "the autosave loads";
	fe.input = nullptr;
	fe.Run(75);
	EXPECT_LT(PixelsIn(fe, 0, 0, 640, 480, red), 640 * 480 / 100);
	EXPECT_NEAR(HealthBar(fe), 200, 2) << "alive again";
	EXPECT_NEAR(AmmoBar(fe), 128, 2);
	fe.UnloadGame();
}

// ------------------------------------------------------------ render demos

namespace {

// The pixels of the panel's blue screen, ahead on the right of the start,
// below where the console reaches.
int PanelBlue(const Frontend &fe) {
	return PixelsIn(fe, 500, 250, 630, 320, [](int r, int g, int b) { return r < 60 && g < 90 && b > 200; });
}

}  // namespace

// A render demo recorded at the console in the box room and played back
// draws the frames it recorded: the panel's GUI screen stays blue.
TEST(SampleGame, ARenderDemoOfTheBoxRoomPlaysBackTheScreensItRecorded) {
	TempDir root;
	Frontend fe(Options(root));
	IntoTheBoxRoom(fe, root);
	if (HasFatalFailure()) return;
	// recording closes the console: the line's closing key opens it again
	TypeAtConsole(fe, "recordDemo d1");
	CloseConsole(fe);
	fe.Run(10);
	const int recorded = PanelBlue(fe);
	EXPECT_GT(recorded, 130 * 70 * 9 / 10) << "the screen as the game draws it";
	TypeAtConsole(fe, "stopRecording");
	const size_t from = fe.log.size();
	TypeAtConsole(fe, "playDemo d1");
	CloseConsole(fe);
	EXPECT_GE(LineFrom(fe, from, "reading a v3 render demo"), 0);
	// the recording's frames after its console closed, played one every two tics
	for (int i = 0; i < 4; i++) {
		fe.Run(1);
		EXPECT_EQ(PanelBlue(fe), recorded) << "replayed frame " << i;
	}
	EXPECT_EQ(Warnings(fe), std::vector<std::string>());
	fe.UnloadGame();
}
