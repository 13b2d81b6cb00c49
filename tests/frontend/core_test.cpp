// The core end to end through the test frontend: the shipped core on the sample
// content, and the test build of the core whose scripted engine shows what the
// host's boot, frames, audio, errors, quit requests and context loss reach.
#include <encodings/crc32.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <set>
#include <sstream>

#include <string>
#include <vector>

#include "frontend/Frontend.h"
#include "frontend/testcore/EngineDouble.h"
#include "framework/services/RenderSystem.h"
#include "support/PixelProbe.h"
#include "support/TempDir.h"

using tavro_test::Frontend;
using tavro_test::FrontendOptions;
using tavro_test::VideoCall;

namespace {

// Opens the test core with the options; engine is its script.
struct TestCore {
	// Opens the core at once and leaves it without content, so a test can change the engine's
	// script between construction and Load. A failed open is recorded with EXPECT, which lets the
	// constructor finish; the tests then fail on their own checks.
	explicit TestCore(FrontendOptions options = FrontendOptions()) : fe(options) {
		EXPECT_TRUE(fe.Open(TAVRO_TEST_CORE)) << fe.Error();
		// The script lives inside the loaded core, so its address comes from an accessor function
		// looked up by name. Without that symbol engine points at the local missing member, and a
		// test that writes its script does not go through a null pointer.
		auto find = reinterpret_cast<engineDouble_t *(*)()>(fe.Symbol("tavro_engine_double"));
		engine = find ? find() : &missing;
	}
	// Content whose directory and root exist.
	bool Load(const std::string &dirName = "base") {
		// Only the directory is made; the pak000.pk4 named below is not written here. The result
		// of mkdir is ignored because a test may load twice from the same directory.
		const std::string dir = root / dirName;
		mkdir(dir.c_str(), 0755);
		return fe.LoadGame((dir + "/pak000.pk4").c_str());
	}
	// Counts the repeated-frame calls made during one run. Runs are numbered from 1 and go on
	// counting across loads, so after an unload the next content does not start at run 1 again.
	int DuplicatesIn(int run) const {
		int n = 0;
		for (const VideoCall &call : fe.video) n += call.run == run && call.kind == VideoCall::DUPLICATE;
		return n;
	}
	// Sums the frames over all audio calls of the run. A run that sends 728 frames twice gives
	// 1456 here, so a test that cares about the single calls has to walk audioCalls itself.
	size_t AudioFramesIn(int run) const {
		size_t n = 0;
		for (const tavro_test::AudioCall &call : fe.audioCalls) n += call.run == run ? call.frames : 0;
		return n;
	}

	// Declared before fe and therefore destroyed after it: the directory outlives the frontend
	// that has content open below it.
	TempDir root;
	Frontend fe;
	// Points into the core that fe opened, or at missing; it is not owned here.
	engineDouble_t *engine;
	engineDouble_t missing;
};

// Copies the argument pointers into strings, so that EXPECT_EQ compares the text and not the
// addresses.
std::vector<std::string> Argv(const engineDouble_t &e) {
	std::vector<std::string> args;
	for (int i = 0; i < e.argc; i++) args.push_back(e.argv[i]);
	return args;
}

// The game's part of a command line, then the base path the host always adds.
std::vector<std::string> WithBasePath(std::vector<std::string> args, const std::string &base) {
	// The argument list is taken by value, so the caller's table entry stays as it is. With
	// {"+set", "fs_game", "vesk"} and the base "/tmp/r" the result has six entries, the last three
	// being "+set", "fs_basepath", "/tmp/r".
	args.insert(args.end(), {"+set", "fs_basepath", base});
	return args;
}

}  // namespace

// Nothing is loaded in this test, so each answer has to be available from the core straight after
// it is opened.
TEST(Core, AnswersTheSystemQueriesBeforeAnyContent) {
	Frontend fe;
	ASSERT_TRUE(fe.Open(TAVRO_CORE)) << fe.Error();
	EXPECT_EQ(fe.Core().api_version(), 1u);
	retro_system_info info;
	fe.Core().get_system_info(&info);
	EXPECT_STREQ(info.library_name, "tavro");
	EXPECT_STREQ(info.library_version, "v1.5.0");
	EXPECT_STREQ(info.valid_extensions, "pk4");
	EXPECT_TRUE(info.need_fullpath);
	EXPECT_FALSE(info.block_extract);
	retro_system_av_info av;
	fe.Core().get_system_av_info(&av);
	EXPECT_EQ(av.geometry.base_width, 1920u);
	EXPECT_EQ(av.geometry.max_height, 1080u);
	// 1920 / 1080 = 1.7777778, the ratio of the default size above.
	EXPECT_FLOAT_EQ(av.geometry.aspect_ratio, 1.7777778f);
	EXPECT_EQ(av.timing.fps, 60.0);
	EXPECT_EQ(av.timing.sample_rate, 44100.0);
	EXPECT_EQ(fe.Core().get_region(), 0u);

	// The order counts as well as the content. The larger ids have libretro's subclass form, (id +
	// 1) << 8 | base device: 513 is 2 << 8 | 1, a kind of joypad, and 773 is 3 << 8 | 5, a kind of
	// analog pad.
	const std::vector<std::pair<std::string, unsigned>> devices = {{"Gamepad Classic", 1},
		{"Gamepad Classic Alt", 513}, {"Gamepad Modern", 773}, {"RetroKeyboard/RetroMouse", 3}};
	// An assertion and not an expectation: the loop below indexes fe.controllers up to the size of
	// the expected list.
	ASSERT_EQ(fe.controllers.size(), devices.size());
	for (size_t i = 0; i < devices.size(); i++) {
		EXPECT_EQ(fe.controllers[i].desc, devices[i].first);
		EXPECT_EQ(fe.controllers[i].id, devices[i].second);
	}
	EXPECT_GE(fe.EnvCalls(RETRO_ENVIRONMENT_GET_PERF_INTERFACE), 1);
	EXPECT_GE(fe.EnvCalls(RETRO_ENVIRONMENT_GET_INPUT_BITMASKS), 1);

	// the entry points and the C services are exported, nothing else
	for (const char *name : {"retro_serialize_size", "retro_cheat_set", "retro_get_memory_data",
			"retro_load_game_special", "retro_vfs_file_open_impl", "retro_vfs_copy_begin_impl", "retro_vfs_opendir_impl",
			"retro_vfs_stat_impl", "retro_spsc_init", "retro_eventcount_init", "retro_opendir", "retro_readdir",
			"retro_dirent_get_name", "retro_closedir"}) {
		EXPECT_NE(fe.Symbol(name), nullptr) << name;
	}
	// A hidden name gives a null symbol. Globals with names as common as sys or host could collide
	// with those of the frontend or of another library in the same process if the core exported
	// them.
	for (const char *name : {"vfs_hybrid_init", "retro_sleep_until_us", "host", "common", "renderSystem",
			"sys", "filestream_open"}) {
		EXPECT_EQ(fe.Symbol(name), nullptr) << name;
	}
}

// The information file the build puts beside the core says what the core
// answers: its version, extensions and path need, the GL ES context it asks
// for, its save states and option tables.
TEST(Core, TheInfoFileBesideItSaysWhatItDoes) {
	const std::string core = TAVRO_CORE;
	// The information file is looked up in the directory of the core, so the path in TAVRO_CORE
	// must contain a slash.
	std::ifstream in(core.substr(0, core.rfind('/')) + "/tavro_libretro.info");
	ASSERT_TRUE(in) << "no tavro_libretro.info beside " << core;
	std::map<std::string, std::string> fields;
	for (std::string line; std::getline(in, line);) {
		const size_t eq = line.find(" = \"");
		// Blank lines must be skipped before the next check, because back() on an empty string is
		// undefined.
		if (line.empty() || line[0] == '#') continue;
		ASSERT_TRUE(eq != std::string::npos && line.back() == '"') << "not a field: " << line;
		// For corename = "tavro" the separator starts at 8, the value at 8 + 4 = 12, and its
		// length is 18 - 8 - 5 = 5, which leaves out the closing quote.
		fields[line.substr(0, eq)] = line.substr(eq + 4, line.size() - eq - 5);
	}
	for (const char *key : {"display_name", "authors", "corename", "systemname", "description"}) {
		// Indexing the map adds an empty string for a key that is not there, so an absent field
		// fails here just like an empty one.
		EXPECT_FALSE(fields[key].empty()) << key;
	}
	Frontend fe;
	ASSERT_TRUE(fe.Open(TAVRO_CORE)) << fe.Error();
	retro_system_info info;
	fe.Core().get_system_info(&info);
	EXPECT_EQ(fields["corename"], info.library_name);
	EXPECT_EQ(fields["display_version"], info.library_version);
	EXPECT_EQ(fields["supported_extensions"], info.valid_extensions);
	EXPECT_EQ(fields["needs_fullpath"], info.need_fullpath ? "true" : "false");
	EXPECT_EQ(fields["core_options"], "true");
	EXPECT_EQ(fields["core_options_version"], "2.0");
	EXPECT_GE(fe.EnvCalls(RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2_INTL), 1);
	// The refusal is what backs the supports_no_game field checked next: a core that accepted a
	// null game would have to say "true".
	EXPECT_FALSE(fe.LoadGame(nullptr)) << "no content, no game";
	EXPECT_EQ(fields["supports_no_game"], "false");

	TempDir root;
	std::filesystem::create_directories(root / "base");
	std::filesystem::copy_file(TAVRO_SAMPLE_GAME, root / "base/pak000.pk4");
	ASSERT_TRUE(fe.Open(TAVRO_CORE)) << fe.Error();
	ASSERT_TRUE(fe.LoadGame((root / "base/pak000.pk4").c_str())) << fe.Error();
	// Stops the test here when no context was negotiated, since fe.hw is dereferenced below.
	ASSERT_TRUE(fe.hwAccepted);
	EXPECT_EQ(fields["hw_render"], "true");
	EXPECT_EQ(fe.hw->context_type, RETRO_HW_CONTEXT_OPENGLES2);
	EXPECT_EQ(fields["required_hw_api"], "OpenGL ES >= 2.0");
	// The boot takes 14 runs and the state size is zero until it is over, so a smaller number of
	// runs would not reach the menu's state.
	fe.Run(16);
	EXPECT_EQ(fe.Core().serialize_size(), 16u) << "the menu's state";
	EXPECT_EQ(fields["savestate"], "true");
	EXPECT_EQ(fields["savestate_features"], "serialized");
	fe.UnloadGame();
}

// A copy of the sample game's files under a temporary root: the engine writes
// its configuration beside the game directories.
static std::string CopyOfSampleContent(const TempDir &root) {
	// The parent comes first, because mkdir does not create the directories above the one it is
	// given.
	mkdir((root / "base").c_str(), 0755);
	for (const char *dir : {"base/materials", "base/def", "base/script"}) mkdir((root / dir).c_str(), 0755);
	for (const char *name : {"default.cfg", "autoexec.cfg", "materials/engine.mtr", "def/aas.def",
			 "script/vorn_main.script", "script/vorn_defs.script", "script/player.script", "script/actor.script",
			 "script/monster.script", "script/weapon_test.script", "script/weapon_grabber.script",
			 "script/weapon_pda.script"}) {
		// Read in binary mode and copied through the stream buffer, so the copy has the same bytes
		// as the source, line ends included.
		std::ifstream in(std::string(TAVRO_CONTENT "/base/") + name, std::ios::binary);
		std::stringstream text;
		text << in.rdbuf();
		root.Write(std::string("base/") + name, text.str());
	}
	// The four signature bytes and 18 zeros make the 22-byte end record of a zip archive without
	// entries, so the content comes from the loose files written above. The zeros are added as a
	// counted string because a plain literal would end at the first of them.
	return root.Write("base/pak000.pk4", std::string("PK\005\006") + std::string(18, '\0'));
}

TEST(Core, LoadsTheSampleContentAndRunsFrames) {
	TempDir save, root;
	FrontendOptions options;
	options.saveDirectory = save.path();
	Frontend fe(options);
	ASSERT_TRUE(fe.Open(TAVRO_CORE)) << fe.Error();
	ASSERT_TRUE(fe.LoadGame(CopyOfSampleContent(root).c_str())) << fe.Error();
	const char *const lines[] = {
		"[tavro] output path: stock 24-bit, no scene pipeline - display transform and its options have no effect",
		"[tavro] renderer: ES2",
		"[tavro] audio output format: int16 (deterministic integer mixer)",
		"[tavro] game: Vorn 3 (content dir 'base')",
	};
	size_t at = 0;
	for (const tavro_test::LogLine &line : fe.log) {
		// Matches the four lines as an ordered subsequence: at moves on only when the line it
		// waits for begins a log line, and other lines may stand between. The test at < 4 comes
		// first so that the array is not read past its end.
		if (at < 4 && line.text.find(lines[at]) == 0) at++;
	}
	EXPECT_EQ(at, 4u) << "boot lines out of order or missing";
	EXPECT_EQ(fe.pixelFormat, RETRO_PIXEL_FORMAT_XRGB8888);
	EXPECT_EQ(fe.serializationQuirks, 0x66u);
	ASSERT_TRUE(fe.hw);
	EXPECT_EQ(fe.hw->context_type, RETRO_HW_CONTEXT_OPENGLES2);
	EXPECT_TRUE(fe.hw->depth && fe.hw->stencil && fe.hw->bottom_left_origin);
	EXPECT_FALSE(fe.hw->cache_context);
	struct stat st;
	// The test itself makes only the save root, so a directory named after the content's below it
	// must come from the load.
	EXPECT_TRUE(stat((save / "base").c_str(), &st) == 0 && S_ISDIR(st.st_mode)) << "the content's save directory";

	// 14 boot frames, then the after-game step and 9 frames with audio
	fe.Run(14 + 9);
	std::vector<size_t> sent;
	for (const tavro_test::AudioCall &call : fe.audioCalls) sent.push_back(call.frames);
	// 44100 / 60 is 735 frames a run, but sizes go out in multiples of 8 and the rest is carried
	// over. The first run sends 728 and carries 7, the second has 735 + 7 = 742 and sends 736 with
	// 6 left, and so on until the eighth uses up the carry and the ninth sends 728 again.
	EXPECT_EQ(sent, (std::vector<size_t>{728, 736, 736, 736, 736, 736, 736, 736, 728}));
	ASSERT_FALSE(fe.audioCalls.empty()) << "the boot did not end";
	// The 14 boot runs send no audio, so the first call belongs to run 15.
	EXPECT_EQ(fe.audioCalls.front().run, 15);
	EXPECT_TRUE(fe.Logged("sample game: autoexec.cfg executed"));
	fe.UnloadGame();
	EXPECT_TRUE(fe.Logged("tavro: game frames 0, heap allocations 0, renderer allocations 0, file bytes read 0"));
}

// The sample game with a clear colour of its own in the autoexec.
static std::string SampleGame(const TempDir &root, const char *clear) {
	// The copy must come first: it writes the sample's own autoexec.cfg, which the next line
	// replaces. For the clear value 1 0 0 the new file holds the single line set r_clear "1 0 0".
	const std::string content = CopyOfSampleContent(root);
	root.Write("base/autoexec.cfg", std::string("set r_clear \"") + clear + "\"\n");
	return content;
}

TEST(Core, BootsTheEngineStepByStepThenPresentsAClearedFramePerRun) {
	TempDir root;
	const std::string content = SampleGame(root, "1 0 0");
	FrontendOptions options;
	options.saveDirectory = root / "save";
	Frontend fe(options);
	ASSERT_TRUE(fe.Open(TAVRO_CORE)) << fe.Error();
	for (int load = 0; load < 2; load++) {  // a second content boots from the start again
		ASSERT_TRUE(fe.LoadGame(content.c_str())) << fe.Error();
		// The log and the run counter keep growing over both loads. The marks taken here limit the
		// checks to the current one; without them the second pass would find the first boot's
		// lines.
		const size_t firstLine = fe.log.size();
		const int firstRun = fe.runs;
		fe.Run(17);
		for (int run = firstRun + 1; run <= firstRun + 14; run++) {
			int duplicates = 0;
			for (const VideoCall &call : fe.video) duplicates += call.run == run && call.kind == VideoCall::DUPLICATE;
			EXPECT_EQ(duplicates, 1) << "boot run " << run;
		}
		for (int run = firstRun + 15; run <= firstRun + 17; run++) {
			int presented = 0;
			for (const VideoCall &call : fe.video) presented += call.run == run && call.kind == VideoCall::HARDWARE;
			EXPECT_EQ(presented, 1) << "run " << run;
		}
		std::vector<std::string> expected;
		for (int step = 0; step < 13; step++) {
			expected.push_back("----- start-up step " + std::to_string(step) + ": ");
			// The renderer's own heading has to appear after the heading of step 9 and before that
			// of step 10, which ties the OpenGL start to that step.
			if (step == 9) expected.push_back("----- Initializing OpenGL -----");
		}
		expected.push_back("start-up: longest step ");
		size_t at = 0;
		for (size_t i = firstLine; i < fe.log.size() && at < expected.size(); i++) {
			if (fe.log[i].text.find(expected[at]) == 0) at++;
		}
		// The conditional keeps the message from reading expected one past its end when all the
		// lines were found.
		EXPECT_EQ(at, expected.size()) << "missing or out of order: " << (at < expected.size() ? expected[at] : "");
		// Guards the raw reads below: the second offset, 1919 * 4 + 1079 * 1920 * 4 = 8294396, is
		// the last pixel of a buffer of 8294400 bytes.
		ASSERT_EQ(fe.frame.size(), 1920u * 1080u * 4u);
		// the red clear shows through the translucent 2D drawing over the whole screen
		for (const int corner : {0, 1919 * 4 + 1079 * 1920 * 4}) {
			const uint8_t *px = fe.frame.data() + corner;
			// The drawing over the clear darkens it by an amount that does not matter here, so red
			// only has to be above zero, while green and blue must stay exactly zero.
			EXPECT_GT(px[0], 0) << "red at byte " << corner;
			EXPECT_EQ(px[1], 0) << "green at byte " << corner;
			EXPECT_EQ(px[2], 0) << "blue at byte " << corner;
		}
		fe.UnloadGame();
		// Emptied so that the second content has to deliver a picture of its own; the first one's
		// would otherwise pass the checks again.
		fe.frame.clear();
	}
}

// Keeps the scripted engine's default start-up of 14 calls, one for each run. Many tests below set
// startupCalls to 0 instead, so that their first run already holds an engine frame.
TEST(Core, BootsOneStartupStepPerFrameOnRepeatedFrames) {
	TestCore t;
	ASSERT_TRUE(t.Load());
	t.fe.Run(14);
	EXPECT_EQ(t.engine->initCalls, 14);
	EXPECT_EQ(t.engine->frames, 0);
	EXPECT_TRUE(t.fe.audioCalls.empty()) << "no audio during the boot";
	for (int run = 1; run <= 14; run++) EXPECT_EQ(t.DuplicatesIn(run), 1) << "run " << run;
	EXPECT_EQ(t.fe.video.size(), 14u);

	// the after-game step, then the first frame in the same call
	t.fe.Run(2);
	EXPECT_EQ(t.engine->initCalls, 15);
	EXPECT_EQ(t.engine->frames, 2);
	EXPECT_EQ(t.AudioFramesIn(15), 728u);
	EXPECT_EQ(t.AudioFramesIn(16), 736u);
	EXPECT_EQ(t.engine->lastMixFrames, 736);
	ASSERT_FALSE(t.fe.audio.empty());
	// Samples are interleaved: entry 0 is the left and entry 1 the right channel of the first
	// frame, so opposite signs show that the channels are not swapped or merged.
	EXPECT_EQ(t.fe.audio[0], 1000);
	EXPECT_EQ(t.fe.audio[1], -1000);
	// the clock counts every frontend frame, the boot's too
	EXPECT_EQ(t.engine->frameCountAtFrame, 16u);
	// The division is done in integers: 16 * 1000000 / 60 = 266666, which makes 282666
	// microseconds, and the next line expects 282 milliseconds. Multiplying before dividing
	// matters, because adding up 16 rounded steps of 16666 would give 266656.
	EXPECT_EQ(t.engine->clockAtFrame, 16000 + 16 * 1000000 / 60);
	EXPECT_EQ(t.engine->millisecondsAtFrame, (16000 + 16 * 1000000 / 60) / 1000);
	EXPECT_GT(t.engine->realClockAtFrame, 0);
	EXPECT_EQ(t.engine->glsmCalls[GLSM_CTL_STATE_CONTEXT_INIT], 1);
	// One bind and one unbind for each of the 16 runs, the 14 boot runs included.
	EXPECT_EQ(t.engine->glsmCalls[GLSM_CTL_STATE_BIND], 16);
	EXPECT_EQ(t.engine->glsmCalls[GLSM_CTL_STATE_UNBIND], 16);
}

// The arguments depend on the content's directory and on the vorn_game option together, so the
// table crosses the two. One run is enough to see the command line, since the first start-up call
// receives it.
TEST(Core, BuildsTheCommandLineFromTheContentPath) {
	struct Case {
		const char *dir;       // below the root; "" puts the content at a bare name
		const char *vornGame;  // null: unset
		std::vector<std::string> argv;
		const char *title;
	};
	// An explicit option wins over the directory name: "vesk" with "vorn3" adds no fs_game.
	// Without one the directory decides, in any case of letters, though the title keeps the
	// spelling, as with "VESK". A directory that is no known game is passed as fs_gamedirname, and
	// a name with a dot is cut there: "my.mod" becomes "my".
	const Case cases[] = {
		{"vesk", "auto", {"+set", "fs_game", "vesk"}, "Vorn 3: Cindervale (fs_game vesk) (content dir 'vesk')"},
		{"vesk", "vorn3", {}, "Vorn 3 (content dir 'vesk')"},
		{"VESK", nullptr, {"+set", "fs_game", "vesk"}, "(content dir 'VESK')"},
		{"base", "vesk", {"+set", "fs_game", "vesk"}, "(fs_game vesk) (content dir 'base')"},
		{"Base", nullptr, {}, "Vorn 3 (content dir 'Base')"},
		{"mymod", nullptr, {"+set", "fs_gamedirname", "mymod"}, "Vorn 3 (content dir 'mymod')"},
		{"my.mod", nullptr, {"+set", "fs_gamedirname", "my"}, "(content dir 'my')"},
		{"mymod", "vesk", {"+set", "fs_game", "vesk", "+set", "fs_gamedirname", "mymod"}, "(content dir 'mymod')"},
	};
	for (const Case &c : cases) {
		FrontendOptions options;
		// The variable is left out entirely for a null entry, which is how the option's default
		// comes into play.
		if (c.vornGame) options.variables["vorn_game"] = c.vornGame;
		TestCore t(options);
		ASSERT_TRUE(t.Load(c.dir)) << c.dir;
		t.fe.Run();
		// The base path is the directory above the content's: for root/vesk/pak000.pk4 it is root,
		// and "vesk" appears only in the game's own arguments.
		EXPECT_EQ(Argv(*t.engine), WithBasePath(c.argv, t.root.path())) << c.dir;
		EXPECT_TRUE(t.fe.Logged(c.title)) << c.dir;
		EXPECT_EQ(t.engine->basePath, t.root.path()) << c.dir;
	}
}

TEST(Core, ContentPathsWithoutDirectoryOrTooLong) {
	{
		FrontendOptions options;
		options.variables["vorn_game"] = "vesk";
		TestCore t(options);
		// A bare file name leaves no directory to derive the game from, so only the option can
		// name it here, and the base path falls back to the current directory.
		ASSERT_TRUE(t.fe.LoadGame("pak000.pk4"));
		t.fe.Run();
		EXPECT_EQ(Argv(*t.engine), WithBasePath({"+set", "fs_game", "vesk"}, "."));
		EXPECT_STREQ(t.engine->basePath, ".");
		EXPECT_TRUE(t.fe.Logged("names no directory"));
		EXPECT_TRUE(t.fe.Logged("(content dir '')"));
	}
	{
		TestCore t;
		// Backslashes must separate path parts on every platform the test runs on. Otherwise the
		// whole string would count as one bare file name and the base path would be "." as in the
		// block above.
		ASSERT_TRUE(t.fe.LoadGame("C:\\games\\vesk\\pak000.pk4"));
		t.fe.Run();
		EXPECT_EQ(Argv(*t.engine), WithBasePath({"+set", "fs_game", "vesk"}, "C:\\games"));
		EXPECT_STREQ(t.engine->basePath, "C:\\games");
	}
	{
		// the first 1023 of 1200 characters are used, and the log says so
		const std::string path = "/root/" + std::string(1100, 'a') + "/mod/pak000.pk4";
		TestCore t;
		ASSERT_TRUE(t.fe.LoadGame(path.c_str()));
		t.fe.Run();
		// 6 characters of "/root/", 1100 of the long name and 15 of "/mod/pak000.pk4" make 1121.
		EXPECT_TRUE(t.fe.Logged("content path of 1121 characters cut to its first 1023"));
		// The cut falls inside the long name, so what is left is "/root/" and 1017 letters. That
		// remainder is taken as the file, which makes "root" the game directory and leaves an
		// empty string above it as the base path.
		EXPECT_EQ(Argv(*t.engine), WithBasePath({"+set", "fs_gamedirname", "root"}, ""));
		EXPECT_STREQ(t.engine->basePath, "");
	}
}

TEST(Core, RefusesContentItCannotRun) {
	struct Case {
		const char *name;
		bool hwRender;
		std::set<int> formats;
		// Null means that the load gets no game record at all, as opposed to a record with an
		// empty path.
		const char *content;
		std::vector<std::string> lines;
		bool askedFrontend;  // for a pixel format and a context, before refusing
	};
	const Case cases[] = {
		{"no hardware context", false, {1}, "/x/base/pak000.pk4",
			{"Could not setup glsm.", "tavro: the frontend refused an OpenGL ES 2 context."}, true},
		{"no pixel format", true, {}, "/x/base/pak000.pk4", {"XRGB8888 is not supported."}, true},
		{"no content record", true, {1}, nullptr, {}, false},
		{"empty content path", true, {1}, "", {"[tavro] no content path"}, false},
	};
	for (const Case &c : cases) {
		FrontendOptions options;
		options.hwRender = c.hwRender;
		options.pixelFormats = c.formats;
		TestCore t(options);
		EXPECT_FALSE(t.fe.LoadGame(c.content)) << c.name;
		for (const std::string &line : c.lines) EXPECT_TRUE(t.fe.Logged(line)) << c.name << ": " << line;
		// The order of the checks is what counts here: a load without usable content must fail
		// before it changes the frontend's video state, while the other two cases can fail only by
		// asking.
		EXPECT_EQ(!t.fe.pixelFormatRequests.empty(), c.askedFrontend) << c.name;
		if (!c.askedFrontend) {
			EXPECT_EQ(t.fe.EnvCalls(RETRO_ENVIRONMENT_SET_HW_RENDER), 0) << c.name;
		}
		// without content a frame boots nothing
		t.fe.Run();
		EXPECT_EQ(t.engine->initCalls, 0) << c.name;
		EXPECT_EQ(t.DuplicatesIn(1), 1) << c.name;
	}
}

// A value an option does not offer falls back to the default, and the log
// says so once for each time it is chosen, and again for the next content.
TEST(Core, ReportsAnOptionValueItDoesNotOffer) {
	FrontendOptions options;
	options.variables = {{"vorn_hdr_bloom", "huge"}, {"vorn_framerate", "1000"}, {"vorn_game", "vesk"}};
	TestCore t(options);
	const auto reports = [&t](const std::string &line) {
		int n = 0;
		// The whole text is compared, trailing newline included, and the level must be a warning,
		// so a line that merely contains the message does not count.
		for (const tavro_test::LogLine &l : t.fe.log) n += l.level == RETRO_LOG_WARN && l.text == line;
		return n;
	};
	const std::string bloom = "[tavro] option vorn_hdr_bloom: 'huge' is not one of its values; using 'standard'\n";
	const std::string rate = "[tavro] option vorn_framerate: '1000' is not one of its values; using 'auto'\n";
	ASSERT_TRUE(t.Load());
	EXPECT_EQ(t.fe.av.timing.fps, 60.0) << "the default's rate";
	t.fe.Run(16);
	// The option is read more than once with the same bad value in these 16 runs, yet reported
	// once: the core remembers what it has already complained about.
	EXPECT_EQ(reports(bloom), 1) << "read at the load and after the boot";
	EXPECT_EQ(reports(rate), 1);
	// "vesk" is one of the offered values, so the checked options include one that must stay
	// silent.
	EXPECT_FALSE(t.fe.Logged("option vorn_game:"));
	// A valid value in between makes the core forget the report, so "huge" is reported a second
	// time. "Huge" is a different value, since the comparison respects case, and gets a line of
	// its own without adding to the count of the first.
	t.fe.SetVariable("vorn_hdr_bloom", "subtle");
	t.fe.Run();
	t.fe.SetVariable("vorn_hdr_bloom", "huge");
	t.fe.Run();
	t.fe.SetVariable("vorn_hdr_bloom", "Huge");
	t.fe.Run();
	EXPECT_EQ(reports(bloom), 2) << "chosen again";
	EXPECT_TRUE(t.fe.Logged("[tavro] option vorn_hdr_bloom: 'Huge' is not one of its values"));
	t.fe.UnloadGame();
	ASSERT_TRUE(t.Load());
	// Counted straight after the second load and before any run, so the new report comes from the
	// load itself.
	EXPECT_EQ(reports(rate), 2) << "the next content";
}

// The options the load reads before the boot are checked as the others are.
TEST(Core, ReportsAGameItDoesNotOffer) {
	// No run follows the load in this test: both the complaint and the fallback have to be logged
	// while the content is loaded, since the command line is built from the result.
	FrontendOptions options;
	options.variables = {{"vorn_game", "quake"}};
	TestCore t(options);
	ASSERT_TRUE(t.Load());
	EXPECT_TRUE(t.fe.Logged("[tavro] option vorn_game: 'quake' is not one of its values; using 'auto'\n"));
	EXPECT_TRUE(t.fe.Logged("[tavro] game: Vorn 3 (content dir"));
}

TEST(Core, NegotiatesTheOutputPath) {
	struct Case {
		const char *format;  // vorn_color_format, null: unset
		std::set<int> accepted;
		// The formats asked for, in order, with repeats. It shows the path of the negotiation and
		// not only where it ended.
		std::vector<int> requests;
		std::vector<std::string> lines;
	};
	// A wide format that is accepted is asked for twice, first as a probe and then as the choice:
	// {4, 4}. A refused one is asked for once before the next lower is tried, so 16-bit output on
	// a frontend with 1 and 4 gives {5, 4, 4}, and with 1 alone {5, 4, 1}. The 24-bit format at
	// the end of the chain is asked for once.
	const Case cases[] = {
		{nullptr, {1}, {1}, {"output path: stock 24-bit"}},
		{"24bit-tonemapped", {1}, {1}, {"output path: 24-bit tone-mapped, full scene pipeline"}},
		{"30bit-hdr", {1, 4}, {4, 4}, {"output path: 30-bit HDR10, PQ encode"}},
		{"30bit-hdr", {1}, {4, 1}, {"has no HDR10 surface", "output path: 24-bit tone-mapped"}},
		{"16bit-scrgb", {1, 4, 5}, {5, 5}, {"output path: 16-bit scRGB, linear Rec.709 at 80 nits"}},
		{"16bit-scrgb", {1, 4}, {5, 4, 4}, {"has no scRGB FP16 surface", "output path: 30-bit HDR10"}},
		{"16bit-scrgb", {1}, {5, 4, 1}, {"has no scRGB FP16 surface", "has no HDR10 surface", "24-bit tone-mapped"}},
	};
	for (const Case &c : cases) {
		FrontendOptions options;
		if (c.format) options.variables["vorn_color_format"] = c.format;
		options.pixelFormats = c.accepted;
		TestCore t(options);
		EXPECT_TRUE(t.Load()) << (c.format ? c.format : "unset");
		EXPECT_EQ(t.fe.pixelFormatRequests, c.requests) << (c.format ? c.format : "unset");
		for (const std::string &line : c.lines) EXPECT_TRUE(t.fe.Logged(line)) << line;
	}

	FrontendOptions options;
	options.variables = {{"vorn_color_format", "24bit-tonemapped"}, {"vorn_hdr_precision", "fp32"},
		{"vorn_hdr_true_blend", "disabled"}};
	TestCore t(options);
	ASSERT_TRUE(t.Load());
	EXPECT_TRUE(t.fe.Logged("[tavro] FP32 scene target, multi-pass blending clamped per pass"));
}

TEST(Core, HandsFloatAudioToAFrontendThatOffersIt) {
	FrontendOptions options;
	options.floatAudio = true;
	TestCore t(options);
	// Without a scripted boot the first of the two runs below already sends audio.
	t.engine->startupCalls = 0;
	ASSERT_TRUE(t.Load());
	EXPECT_TRUE(t.fe.Logged("[tavro] audio output format: float32 [-1,1] (negotiated)"));
	EXPECT_TRUE(t.engine->outputFloat);
	t.fe.Run(2);
	EXPECT_TRUE(t.fe.audio.empty());
	// Two samples for each frame: (728 + 736) * 2 = 2928. The block sizes are the same as for
	// integer output; only the sample type differs.
	ASSERT_EQ(t.fe.audioFloat.size(), (728u + 736u) * 2);
	// The scripted sample 1000 is scaled by 1 / 32768 to about 0.0305.
	EXPECT_FLOAT_EQ(t.fe.audioFloat[0], 1000 / 32768.0f);
	EXPECT_TRUE(t.fe.audioCalls[0].isFloat);
}

TEST(Core, FatalErrorsEndTheRunButNotTheFrontend) {
	struct Case {
		const char *name;
		// A plain function pointer is enough, because the lambdas in the table capture nothing.
		// The script is applied before the load, so that faults in the start-up calls are in place
		// when the boot begins.
		void (*script)(engineDouble_t &);
		const char *line;
		// Engine frame 1 falls in run 15, after the 14 boot runs, so a fault in frame 2 shows in
		// run 16. A fault in start-up call 5 shows in run 5.
		int failingRun;
		int shutdowns;  // of the scripted engine, by the host
	};
	const Case cases[] = {
		{"fatal error in a frame", [](engineDouble_t &e) { e.fatalAtFrame = 2; },
			"[tavro] Sys_Error: frame 2 is fatal", 16, 1},
		{"Sys_Error in a frame", [](engineDouble_t &e) { e.sysErrorAtFrame = 1; },
			"[tavro] Sys_Error: frame 1 went wrong", 15, 1},
		{"fatal error in a start-up step", [](engineDouble_t &e) { e.fatalAtCall = 5; },
			"[tavro] Sys_Error: start-up call 5 is fatal", 5, 1},
		{"drop error out of a start-up step", [](engineDouble_t &e) { e.errorAtCall = 3; },
			"[tavro] engine error: start-up call 3 failed", 3, 1},
		// the common object shuts itself down before its fatal hook
		{"the common object's fatal error", [](engineDouble_t &e) { e.commonFatalAtFrame = 1; },
			"[tavro] fatal error: frame 1 is fatal to the common object", 15, 0},
	};
	for (const Case &c : cases) {
		TestCore t;
		c.script(*t.engine);
		ASSERT_TRUE(t.Load());
		t.fe.Run(c.failingRun);
		// Taken after the failing run, so the five runs that follow must leave both numbers
		// unchanged.
		const size_t audioBefore = t.fe.audioCalls.size();
		const int framesBefore = t.engine->frames;
		EXPECT_TRUE(t.fe.Logged(c.line)) << c.name;
		bool asError = false;
		// Level 3 is libretro's error level. The message must also open the line, which the search
		// for the text in the log above does not demand.
		for (const tavro_test::LogLine &line : t.fe.log) asError |= line.level == 3 && line.text.find(c.line) == 0;
		EXPECT_TRUE(asError) << c.name << ": logged at level 3";
		EXPECT_EQ(t.engine->shutdowns, c.shutdowns) << c.name;
		EXPECT_EQ(t.fe.shutdownRequests, 1) << c.name;
		// The failing run still owes the frontend a picture and repeats the last one; the runs
		// after it do the same, because the frontend goes on calling until it unloads.
		EXPECT_EQ(t.DuplicatesIn(c.failingRun), 1) << c.name;

		t.fe.Run(5);
		EXPECT_EQ(t.engine->frames, framesBefore) << c.name << ": the engine stays stopped";
		EXPECT_EQ(t.fe.audioCalls.size(), audioBefore) << c.name;
		for (int run = c.failingRun + 1; run <= c.failingRun + 5; run++) EXPECT_EQ(t.DuplicatesIn(run), 1) << c.name;

		t.fe.UnloadGame();
		// The unload must see that the engine is already down. In the last case the count stays at
		// zero, because there the common object did the work itself.
		EXPECT_EQ(t.engine->shutdowns, c.shutdowns) << c.name << ": not shut down twice";
		EXPECT_FALSE(t.fe.Logged("tavro: game frames")) << c.name;
	}
}

TEST(Core, TheEnginesConsoleLinesReachTheLog) {
	TestCore t;
	t.engine->startupCalls = 0;
	// Frame 2 prints and frame 3 fails, so the log has to keep the printed lines ahead of the
	// shutdown message.
	t.engine->commonPrintAtFrame = 2;
	t.engine->commonFatalAtFrame = 3;
	ASSERT_TRUE(t.Load());
	t.fe.Run(3);
	std::vector<std::string> engine;
	for (const tavro_test::LogLine &line : t.fe.log) {
		// the host's own lines start with "[tavro]", but for the resolution's
		const bool host = line.text.find("[tavro]") == 0 || line.text.find("Got size: ") == 0;
		if (line.level == RETRO_LOG_INFO && !host) engine.push_back(line.text);
	}
	EXPECT_EQ(engine, (std::vector<std::string>{"engine line one\n", "engine line two continued\n",
		"shutting down: frame 3 is fatal to the common object\n"}));
}

TEST(Core, AFailedRunLeavesTheCoreReadyForTheNextContent) {
	TestCore t;
	t.engine->startupCalls = 0;
	t.engine->fatalAtFrame = 1;
	ASSERT_TRUE(t.Load());
	t.fe.Run();
	t.fe.UnloadGame();
	// Frames are counted on over both contents, but the fault is cleared so that nothing in the
	// script can stop the second one.
	t.engine->fatalAtFrame = 0;
	ASSERT_TRUE(t.Load("vesk"));
	t.fe.Run(3);
	// One frame of the failed run and three of the new content: the counter is not reset by the
	// unload.
	EXPECT_EQ(t.engine->frames, 4) << "the second content runs";
	EXPECT_EQ(t.fe.shutdownRequests, 1);
}

TEST(Core, QuitRequestsReachTheFrontend) {
	// Both answers of the frontend are tried. The engine's side must be the same in each; the
	// refusal only adds a line to the log.
	for (bool accept : {true, false}) {
		FrontendOptions options;
		options.acceptShutdown = accept;
		TestCore t(options);
		t.engine->startupCalls = 0;
		// Frame 2 scripts a quit and frame 3 the start of a process. Together they must lead to a
		// single shutdown request and a single buffered "quit" command.
		t.engine->quitAtFrame = 2;
		t.engine->startProcessAtFrame = 3;
		ASSERT_TRUE(t.Load());
		t.fe.Run(4);
		EXPECT_EQ(t.fe.shutdownRequests, 1);
		EXPECT_EQ(t.engine->frames, 4) << "the engine keeps running until the frontend unloads";
		EXPECT_EQ(t.fe.Logged("[tavro] quit: the frontend does not close content on request"), !accept);
		EXPECT_EQ(t.engine->bufferedCommands, 1);
		EXPECT_STREQ(t.engine->lastCommand, "quit\n");
	}
}

TEST(Core, ContextLossFreesAndRebuildsGLResources) {
	TestCore t;
	ASSERT_TRUE(t.Load());
	t.fe.Run(3);
	// while booting the engine is left alone
	t.fe.DestroyContext();
	t.fe.ResetContext();
	EXPECT_EQ(t.engine->freeDerivedCalls + t.engine->freeVertexCacheCalls + t.engine->reinitCalls, 0);
	// One reset came with the first context at the load, the second from the call above. The state
	// manager is told even during the boot, while the engine's resources are not touched.
	EXPECT_EQ(t.engine->glsmCalls[GLSM_CTL_STATE_CONTEXT_RESET], 2);

	// Goes to run 18, past the 14 boot runs, so the engine has run four frames when the context is
	// lost.
	t.fe.Run(15);
	t.fe.DestroyContext();
	// Freeing has to happen in the destroy callback and rebuilding in the reset callback: the
	// first is the last moment when the old GL names still mean something, the second the first
	// when new ones can be made.
	EXPECT_EQ(t.engine->freeVertexCacheCalls, 1);
	EXPECT_EQ(t.engine->freeDerivedCalls, 1);
	t.fe.ResetContext();
	EXPECT_EQ(t.engine->reinitCalls, 1);
	EXPECT_EQ(t.engine->resetViewCalls, 1);
	EXPECT_EQ(t.engine->regenerateCalls, 1);
	EXPECT_EQ(t.engine->glsmCalls[GLSM_CTL_STATE_CONTEXT_RESET], 3);
	// One setup for each of the three context resets.
	EXPECT_EQ(t.engine->glsmCalls[GLSM_CTL_STATE_SETUP], 3);

	// a renderer whose GL state is not up has nothing to free
	t.engine->glInitialized = false;
	t.fe.DestroyContext();
	EXPECT_EQ(t.engine->freeDerivedCalls, 1);
	t.fe.ResetContext();
	t.fe.Run();
	// The four frames before the loss and one after it: losing the context does not stop the
	// engine.
	EXPECT_EQ(t.engine->frames, 5);
}

TEST(Core, UnloadShutsTheEngineDownAndReportsTheCensus) {
	TestCore t;
	t.engine->startupCalls = 0;
	t.engine->steady = true;
	t.engine->heapAllocsPerFrame = 3;
	t.engine->rendererAllocsPerFrame = 2;
	t.engine->bytesReadPerFrame = 100;
	t.engine->programs = 12;
	t.engine->programMisses = 1;
	ASSERT_TRUE(t.Load());
	// Ten steady frames with 3 heap allocations, 2 renderer allocations and 100 bytes read each
	// add up to the 30, 20 and 1000 in the line below.
	t.fe.Run(10);
	t.engine->steady = false;  // a map load: these frames are not counted
	t.fe.Run(2);
	t.fe.UnloadGame();
	EXPECT_EQ(t.engine->shutdowns, 1);
	EXPECT_TRUE(t.fe.Logged("tavro: gl programs 12, made on the draw path 1"));
	EXPECT_TRUE(t.fe.Logged("tavro: game frames 10, heap allocations 30, renderer allocations 20, file bytes read 1000"));

	// unloading in the middle of the boot stops the engine as well
	TestCore booting;
	ASSERT_TRUE(booting.Load());
	// Four of the 14 boot runs, so the engine is partly started when the unload comes. It has to
	// be shut down all the same, but there is no census to report.
	booting.fe.Run(4);
	booting.fe.UnloadGame();
	EXPECT_EQ(booting.engine->shutdowns, 1);
	EXPECT_FALSE(booting.fe.Logged("tavro: game frames"));
}

TEST(Core, KeepsWhatTheFirstEnvironmentCallObtained) {
	FrontendOptions options;
	// The frontend hands out its log interface a single time. A core that asked again and took the
	// refusal as its new state would lose its log.
	options.logInterfaceAnswers = 1;
	options.vfsVersion = 3;
	TestCore t(options);
	EXPECT_TRUE(t.fe.Logged("[vfs] hybrid: local-first with frontend v3 fallback"));
	const int vfsAsks = t.fe.EnvCalls(RETRO_ENVIRONMENT_GET_VFS_INTERFACE);
	// Takes the services away and then repeats the environment call and init, as a frontend may
	// do. What the core got the first time must survive that.
	t.fe.Options().perfInterface = false;
	t.fe.Options().vfsVersion = 0;
	t.fe.Core().set_environment(Frontend::EnvironmentCallback());
	t.fe.Core().init();
	EXPECT_EQ(t.fe.EnvCalls(RETRO_ENVIRONMENT_GET_VFS_INTERFACE), vfsAsks) << "the VFS is not asked for again";
	ASSERT_TRUE(t.Load());
	EXPECT_TRUE(t.fe.Logged("[tavro] renderer: ES2")) << "the first log interface still serves";
	// Set after the load here, which still works because the host asks for the start-up calls only
	// when it is run.
	t.engine->startupCalls = 0;
	t.fe.Run();
	EXPECT_GT(t.engine->realClockAtFrame, 0) << "and so does the first performance interface";
}

TEST(Core, RunsWithoutLogOrPerformanceInterface) {
	FrontendOptions options;
	options.logInterface = false;
	options.perfInterface = false;
	TestCore t(options);
	t.engine->startupCalls = 0;
	ASSERT_TRUE(t.Load());
	t.fe.Run(2);
	EXPECT_TRUE(t.fe.log.empty());
	// The real clock needs the performance interface and stays at zero without it; where that
	// interface is offered the other tests see a value above zero.
	EXPECT_EQ(t.engine->realClockAtFrame, 0);
	EXPECT_EQ(t.engine->frames, 2);
}

TEST(Core, PresentsWhatTheEngineDrewAsAHardwareFrame) {
	FrontendOptions options;
	options.variables["vorn_color_format"] = "24bit";
	TestCore t(options);
	// One start-up call leaves a single boot run, so runs 2 to 4 are engine frames and video
	// entries 1 to 3 belong to them.
	t.engine->startupCalls = 1;
	t.engine->present = true;
	// The colours are packed as 0xRRGGBB: 0x2040c0 is red 0x20, green 0x40 and blue 0xc0, which is
	// how the lower half is checked below.
	t.engine->clearColor = 0x2040c0;
	t.engine->topColor = 0xc08000;
	ASSERT_TRUE(t.Load());
	t.fe.Run(4);
	ASSERT_EQ(t.fe.video.size(), 4u);
	EXPECT_EQ(t.fe.video[0].kind, VideoCall::DUPLICATE) << "the boot's frame";
	for (size_t i = 1; i < 4; i++) {
		EXPECT_EQ(t.fe.video[i].kind, VideoCall::HARDWARE);
		EXPECT_EQ(t.fe.video[i].width, 1920u);
		EXPECT_EQ(t.fe.video[i].height, 1080u);
		// A hardware frame has no rows in memory, so there is no pitch to report.
		EXPECT_EQ(t.fe.video[i].pitch, 0u);
	}
	ASSERT_EQ(t.fe.frame.size(), 1920u * 1080u * 4u);
	// the record's rows run from the top: the top half is the top colour; the
	// frontend's framebuffer holds 8 bits a channel on GL ES 2 as well, so
	// 0x20, 0x40 and 0xc0 (no multiples of 17) come back as they were drawn
	ExpectPixels(t.fe.frame.data(), 1920 * 4, 4,
		{{0, 0, 0xc0, 0x80, 0x00}, {1919, 539, 0xc0, 0x80, 0x00}, {0, 540, 0x20, 0x40, 0xc0},
			{1919, 1079, 0x20, 0x40, 0xc0}});
	// the state manager is bound for the engine's frame and unbound once the
	// frame has returned, before the picture goes to the frontend: once each a run
	EXPECT_EQ(t.engine->glsmCalls[GLSM_CTL_STATE_UNBIND], 4);
	EXPECT_EQ(t.engine->glsmCalls[GLSM_CTL_STATE_BIND], 4);
}

// A frontend that shares its context takes the pictures with the core's GL
// state: the state manager is never asked to bind or unbind it.
TEST(Core, ASharedContextIsLeftAsTheEngineLeavesIt) {
	FrontendOptions options;
	options.sharedContext = true;
	TestCore t(options);
	t.engine->startupCalls = 1;
	t.engine->present = true;
	ASSERT_TRUE(t.Load());
	t.fe.Run(3);
	ASSERT_EQ(t.fe.video.size(), 3u);
	EXPECT_EQ(t.fe.video[2].kind, VideoCall::HARDWARE);
	for (glsmCtl_t op : {GLSM_CTL_STATE_SETUP, GLSM_CTL_STATE_BIND, GLSM_CTL_STATE_UNBIND}) {
		EXPECT_EQ(t.engine->glsmCalls[op], 0) << op;
	}
	// The context reset from the load is still passed on; it is only setup, bind and unbind that
	// are left out when the context is shared.
	EXPECT_EQ(t.engine->glsmCalls[GLSM_CTL_STATE_CONTEXT_RESET], 1);
}

// However many pictures the engine's frame ends (a load in one go draws its
// loading screen several times, a held frame none), the frontend is handed the
// last of them once, after the frame has returned, and the frame's audio once:
// the silence of a map change, then the mix.
TEST(Core, AFrameHandsOverItsLastPictureOnce) {
	FrontendOptions options;
	options.variables["vorn_color_format"] = "24bit";
	TestCore t(options);
	t.engine->startupCalls = 1;
	t.engine->present = true;
	t.engine->stepColor = true;
	// Three pictures in one frame against a single hand-over: more than one hardware call in a run
	// means that an inner picture got through to the frontend.
	t.engine->picturesPerFrame = 3;
	t.engine->insideMapChange = true;
	ASSERT_TRUE(t.Load());
	t.fe.Run(3);  // the boot's frame, then the engine's frames 1 and 2
	ASSERT_EQ(t.engine->frames, 2);
	ASSERT_EQ(t.fe.video.size(), 3u);
	for (int run = 2; run <= 3; run++) {
		int pictures = 0;
		for (const VideoCall &call : t.fe.video) pictures += call.run == run && call.kind == VideoCall::HARDWARE;
		EXPECT_EQ(pictures, 1) << "run " << run;
	}
	ASSERT_EQ(t.fe.frame.size(), 1920u * 1080u * 4u);
	// Frame 2 times three pictures, plus index 2 for the last of them, gives 8. An earlier picture
	// of the frame would leave a different red.
	EXPECT_EQ(t.fe.frame[0], 2 * 3 + 2) << "the red of frame 2's last picture";

	t.engine->picturesPerFrame = 0;
	t.fe.Run();
	// The total stays at three, so the run does not send a repeated frame in its place either.
	EXPECT_EQ(t.fe.video.size(), 3u) << "a frame that ends no picture hands over none";

	// Run 4 is included although it showed no picture: its audio has to arrive like that of the
	// runs before it.
	for (int run = 2; run <= 4; run++) {
		std::vector<size_t> sent;
		for (const tavro_test::AudioCall &call : t.fe.audioCalls) {
			if (call.run == run) sent.push_back(call.frames);
		}
		ASSERT_EQ(sent.size(), 2u) << "run " << run << ": the silence, then the mix";
		EXPECT_EQ(sent[0], sent[1]) << "run " << run;
	}
	// Six audio calls but three mixes: the silence is sent without running the mixer.
	EXPECT_EQ(t.engine->mixCalls, 3);
}

TEST(Core, OptionsSetThroughTheEnvironmentReachTheCore) {
	FrontendOptions options;
	options.variables["vorn_framerate"] = "100";
	options.variables["vorn_resolution"] = "1280x720";
	TestCore t(options);
	// An exact count, so adding or removing an option means changing this number too.
	EXPECT_EQ(t.fe.optionDefaults.size(), 46u);
	EXPECT_EQ(t.fe.optionDefaults["vorn_hdr_rolloff"], "reinhard");
	ASSERT_TRUE(t.Load());
	EXPECT_EQ(t.fe.av.timing.fps, 100.0);
	EXPECT_EQ(t.fe.av.geometry.base_width, 1280u);
	EXPECT_EQ(t.fe.av.geometry.base_height, 720u);
	EXPECT_TRUE(t.fe.Logged("[tavro] simulation tick 60 Hz, output 100 Hz"));
	EXPECT_GT(t.fe.EnvCalls(RETRO_ENVIRONMENT_SET_CORE_OPTIONS_DISPLAY), 0);
	t.fe.Run(16);
	// 44100 / 100 is 441 frames a run, sent in multiples of 8. This is the second engine frame,
	// with 441 + 1 = 442 available, of which 440 go out.
	EXPECT_EQ(t.AudioFramesIn(16), 440u);

	// a change in the menu is applied in the next frame
	t.fe.SetVariable("vorn_specular_falloff", "tailed");
	t.fe.SetVariable("vorn_framerate", "50");  // restart only
	t.fe.Run();
	EXPECT_STREQ(t.engine->lastCommand, "reloadImages\n");
	t.fe.Run();
	// At 50 Hz a run would carry about 882 frames. The unchanged 440 shows that the new rate waits
	// for a restart, while the other option took effect in the next frame.
	EXPECT_EQ(t.AudioFramesIn(18), 440u);
}

namespace {

// A booted test core in a game: a map is loaded and a sound world plays.
struct InGame : TestCore {
	// The base constructor has opened the core by now, so the script can be filled in before the
	// load. With no start-up calls both runs are engine frames, and a test starts with a game that
	// can be saved.
	explicit InGame(FrontendOptions options = FrontendOptions()) : TestCore(options) {
		engine->startupCalls = 0;
		engine->mapLoaded = true;
		engine->soundPlaying = true;
		EXPECT_TRUE(Load());
		fe.Run(2);
	}
	std::vector<uint8_t> State() {
		std::vector<uint8_t> state(fe.Core().serialize_size());
		// The size decides the buffer, as it does for a frontend. An empty size fails the
		// expectation before serialize is called with nothing to write to.
		EXPECT_TRUE(!state.empty() && fe.Core().serialize(state.data(), state.size()));
		return state;
	}
	bool Restore(const std::vector<uint8_t> &state) { return fe.Core().unserialize(state.data(), state.size()); }
};

void PutLittle32(std::vector<uint8_t> &bytes, size_t at, uint32_t v) {
	// Written byte by byte from the lowest, whatever the byte order of the machine: 48000 is
	// 0xbb80 and gives 80 bb 00 00. The caller must make sure that four bytes follow at.
	for (int i = 0; i < 4; i++) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

TEST(SaveState, DuringTheBootEveryCallIsRefused) {
	TestCore t;
	ASSERT_TRUE(t.Load());
	// Three of the 14 boot runs, so the engine exists but has no session to save.
	t.fe.Run(3);
	uint8_t buffer[64] = {};
	EXPECT_EQ(t.fe.Core().serialize_size(), 0u);
	EXPECT_FALSE(t.fe.Core().serialize(buffer, sizeof(buffer)));
	EXPECT_FALSE(t.fe.Core().unserialize(buffer, sizeof(buffer)));
	EXPECT_EQ(t.engine->saves, 0);
}

TEST(SaveState, AtTheMenuTheStateIsTheMenuTag) {
	InGame t;
	// Without a map the same booted core counts as being at its menu.
	t.engine->mapLoaded = false;
	ASSERT_EQ(t.fe.Core().serialize_size(), 16u);
	std::vector<uint8_t> tag = t.State();
	const uint8_t expected[16] = {'T', 'A', 'V', 'R', 'O', ' ', 'M', 'E', 'N', 'U', ' ', 'v', '1', 0, 0, 0};
	EXPECT_EQ(tag, std::vector<uint8_t>(expected, expected + 16));
	EXPECT_EQ(t.engine->saves, 0);
	// at the menu there is nothing to do; in a game the tag leaves it for the menu
	EXPECT_TRUE(t.Restore(tag));
	EXPECT_EQ(t.engine->immediateCommands, 0);
	t.engine->mapLoaded = true;
	EXPECT_TRUE(t.Restore(tag));
	// The command is carried out at once and not queued, so the game is left before unserialize
	// returns.
	EXPECT_EQ(t.engine->immediateCommands, 1);
	EXPECT_STREQ(t.engine->lastCommand, "disconnect\n");
	// not while a map loads
	t.engine->loadInProgress = true;
	// Disconnecting in the middle of a load would pull the map away from under it, so the call is
	// refused and no command is issued.
	EXPECT_FALSE(t.Restore(tag));
	EXPECT_EQ(t.engine->immediateCommands, 1);
	EXPECT_EQ(t.engine->loads, 0);
}

TEST(SaveState, InAGameTheSaveGameCarriesTheMixerSection) {
	InGame t;
	const size_t size = t.fe.Core().serialize_size();
	// the session's save (header and payload), the mixer state, seven integers
	EXPECT_EQ(size, 12u + 1000 + 64 + 28);
	EXPECT_EQ(t.fe.Core().serialize_size(), size);
	// The size queries share one built image, so asking again in the same tic costs no second
	// save, and the size cannot differ from what serialize then copies.
	EXPECT_EQ(t.engine->saves, 1) << "built once in a tic";
	EXPECT_TRUE(t.engine->activeInSave);
	// Eight extra bytes with a known pattern show whether anything is written past the image.
	std::vector<uint8_t> state(size + 8, 0xee);
	ASSERT_TRUE(t.fe.Core().serialize(state.data(), state.size()));
	EXPECT_EQ(state[size], 0xee) << "only the image is copied";
	EXPECT_EQ(t.engine->saves, 1);
	// the trailer: rate, remainder, carry, section length, save game length,
	// checksum, "SND4"
	EXPECT_EQ(std::string(state.begin() + static_cast<long>(size) - 4, state.begin() + static_cast<long>(size)), "SND4");
	// The section length counts the mixer state and the three integers before it, rate, remainder
	// and carry: 64 + 12 = 76, which fits in the lowest byte.
	EXPECT_EQ(state[size - 16], 64 + 12);
	// The save game length is 1012, or 0x3f4, so two bytes hold it: f4 and 03.
	EXPECT_EQ(state[size - 12] | state[size - 11] << 8, 12 + 1000);
	EXPECT_EQ(state[size - 28] | state[size - 27] << 8, 44100 & 0xffff);

	// a buffer one byte short gets nothing
	std::vector<uint8_t> shortBuffer(size - 1, 0xee);
	// The size is checked before anything is copied; a partial state would be useless to the
	// frontend.
	EXPECT_FALSE(t.fe.Core().serialize(shortBuffer.data(), shortBuffer.size()));
	EXPECT_EQ(shortBuffer[0], 0xee);
	// the next tic builds again
	t.fe.Run();
	t.State();
	EXPECT_EQ(t.engine->saves, 2);

	// no sound world playing: the save game and the trailer, no mixer state
	t.engine->soundPlaying = false;
	t.fe.Run();
	EXPECT_EQ(t.fe.Core().serialize_size(), 12u + 1000 + 28);
	// a failing or throwing save gives no state
	t.fe.Run();
	t.engine->saveFails = true;
	EXPECT_EQ(t.fe.Core().serialize_size(), 0u);
	t.engine->saveFails = false;
	// No run separates this from the failed save above, so the session must be asked again: a
	// failure is not kept as the tic's image. The exception has to be caught in the host, as it
	// must not reach the frontend.
	t.engine->saveThrows = true;
	EXPECT_EQ(t.fe.Core().serialize_size(), 0u);
	EXPECT_TRUE(t.fe.Logged("[tavro] state: SaveGame threw: the session cannot save here"));
	t.engine->saveThrows = false;
	t.fe.Run();
	EXPECT_GT(t.fe.Core().serialize_size(), 0u) << "the engine keeps running";
}

TEST(SaveState, RestoresTheGameAndTheMixerState) {
	InGame t;
	const std::vector<uint8_t> state = t.State();
	// The frames in between move the game on, so the restore goes back to an older state and not
	// to the current one.
	t.fe.Run(3);
	EXPECT_TRUE(t.Restore(state));
	EXPECT_EQ(t.engine->loadsAccepted, 1);
	// The mixer section is taken off first; the session gets 1012 of the 1104 bytes.
	EXPECT_EQ(t.engine->lastLoadSize, 12 + 1000) << "the session sees the save game alone";
	EXPECT_TRUE(t.engine->activeInLoad);
	EXPECT_EQ(t.engine->dspReads, 1);
	EXPECT_TRUE(t.engine->dspIntact);
	// a restore invalidates the cached image
	const int saves = t.engine->saves;
	// No run has passed since the restore, so it is the restore itself that must discard the image
	// built before it.
	t.State();
	EXPECT_EQ(t.engine->saves, saves + 1);
}

// The checksum recomputed over a damaged image, as if this core had made it.
void Reseal(std::vector<uint8_t> &s) {
	// Covers everything but the last 8 bytes, the checksum and the magic: for 1104 bytes it runs
	// over the first 1096 and is stored at 1096. The image must have at least 8 bytes, or the
	// subtraction wraps around.
	PutLittle32(s, s.size() - 8, encoding_crc32(0, s.data(), static_cast<uint32_t>(s.size() - 8)));
}

TEST(SaveState, DamagedStatesRestoreNothingOrOnlyTheGame) {
	InGame t;
	const std::vector<uint8_t> good = t.State();
	const size_t n = good.size();
	struct Case {
		const char *what;
		std::function<void(std::vector<uint8_t> &)> damage;
		// The three results differ on purpose. A state whose mixer part cannot be used still
		// restores the game and answers true, whereas broken framing or a bad save game restores
		// nothing.
		bool answer;
		bool gameLoaded;
		bool mixerRead;
	};
	const Case cases[] = {
		{"intact", [](std::vector<uint8_t> &) {}, true, true, true},
		{"truncated to half", [n](std::vector<uint8_t> &s) { s.resize(n / 2); }, false, false, false},
		{"truncated by one byte", [n](std::vector<uint8_t> &s) { s.resize(n - 1); }, false, false, false},
		{"truncated to the save game and its mixer state", [n](std::vector<uint8_t> &s) { s.resize(n - 28); }, false,
			false, false},
		{"lengthened by one byte", [](std::vector<uint8_t> &s) { s.push_back(0); }, false, false, false},
		{"lengthened by a copy of the trailer", [n](std::vector<uint8_t> &s) { s.insert(s.end(), s.end() - 28, s.end()); },
			false, false, false},
		{"one byte", [](std::vector<uint8_t> &s) { s.resize(1); }, false, false, false},
		{"wrong save magic", [](std::vector<uint8_t> &s) { s[0] = 'X'; }, false, false, false},
		{"random bytes", [](std::vector<uint8_t> &s) {
			 // A fixed start value gives the same bytes in each test run. The upper half of the
			 // product is used because the low bits of such a generator repeat quickly.
			 uint32_t x = 12345;
			 for (uint8_t &b : s) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 16);
		 }, false, false, false},
		{"damaged trailer magic", [n](std::vector<uint8_t> &s) { s[n - 1] ^= 1; }, false, false, false},
		{"damaged checksum", [n](std::vector<uint8_t> &s) { s[n - 8] ^= 1; }, false, false, false},
		{"section length past the start", [n](std::vector<uint8_t> &s) { PutLittle32(s, n - 16, static_cast<uint32_t>(n)); },
			false, false, false},
		{"section length negative", [n](std::vector<uint8_t> &s) { PutLittle32(s, n - 16, 0xfffffff0u); }, false, false,
			false},
		{"section length too small", [n](std::vector<uint8_t> &s) { PutLittle32(s, n - 16, 11); }, false, false, false},
		{"game length one short", [n](std::vector<uint8_t> &s) { PutLittle32(s, n - 12, 12 + 1000 - 1); }, false, false,
			false},
		{"mixer state damaged", [](std::vector<uint8_t> &s) { s[12 + 1000 + 5] ^= 0x40; }, false, false, false},
		{"save payload damaged", [](std::vector<uint8_t> &s) { s[100] ^= 0xff; }, false, false, false},
		// made so by a core: the framing holds, what it frames is checked by its readers
		{"save payload damaged and resealed", [](std::vector<uint8_t> &s) { s[100] ^= 0xff; Reseal(s); }, false, false,
			false},
		{"carry out of range", [n](std::vector<uint8_t> &s) { PutLittle32(s, n - 20, 8); Reseal(s); }, true, true, false},
		{"remainder out of range", [n](std::vector<uint8_t> &s) { PutLittle32(s, n - 24, 0x80000000u); Reseal(s); },
			true, true, false},
		{"other sample rate", [n](std::vector<uint8_t> &s) { PutLittle32(s, n - 28, 48000); Reseal(s); }, true, true,
			false},
		// the earlier layout ended at "SND3" after the section length
		{"earlier layout", [n](std::vector<uint8_t> &s) { s.resize(n - 8); PutLittle32(s, n - 12, 0x33444E53u); }, true,
			true, true},
		{"earlier layout cut by one byte", [n](std::vector<uint8_t> &s) {
			 // Dropping 8 bytes removes the checksum and the magic, and "SND3" then overwrites the
			 // save game length: 1104 bytes become 1096 that end in 53 4e 44 33. Without the last
			 // of them there is no magic left to recognise.
			 s.resize(n - 8);
			 PutLittle32(s, n - 12, 0x33444E53u);
			 s.pop_back();
		 }, false, false, false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		// Each case damages a fresh copy, so no case inherits the damage of the one before.
		std::vector<uint8_t> state = good;
		c.damage(state);
		// The counters run on through the whole table, so each case looks at the difference it
		// makes.
		const int loaded = t.engine->loadsAccepted, reads = t.engine->dspReads;
		EXPECT_EQ(t.Restore(state), c.answer);
		EXPECT_EQ(t.engine->loadsAccepted - loaded, c.gameLoaded ? 1 : 0);
		EXPECT_EQ(t.engine->dspReads - reads, c.mixerRead ? 1 : 0);
	}
	EXPECT_TRUE(t.fe.Logged("[tavro] state was saved at 48000 Hz, running at 44100 Hz: skipping the mixer DSP section"));
	EXPECT_TRUE(t.fe.Logged("[tavro] state refused, the game goes on: checksum mismatch (damaged)"));
	// A null pointer and a size of zero are refused before any byte is looked at.
	EXPECT_FALSE(t.fe.Core().unserialize(nullptr, 10));
	EXPECT_FALSE(t.fe.Core().unserialize(good.data(), 0));
}

TEST(SaveState, AStateSavedAtAnotherRateRestoresTheGameOnly) {
	FrontendOptions at48;
	at48.variables["vorn_sound_samplerate"] = "48000";
	// Both cores are open at the same time, each with its own script: this one still reports 48000
	// at the end, after the other has run at 44100.
	InGame saved(at48);
	const std::vector<uint8_t> state = saved.State();
	InGame t;
	EXPECT_TRUE(t.Restore(state));
	EXPECT_EQ(t.engine->loadsAccepted, 1);
	EXPECT_EQ(t.engine->dspReads, 0);
	EXPECT_TRUE(t.fe.Logged("[tavro] state was saved at 48000 Hz, running at 44100 Hz"));
	EXPECT_EQ(saved.engine->lastSampleRate, 48000);
}

TEST(Core, ScriptedInputReachesTheEventsOfEachFrame) {
	TestCore t;
	t.engine->startupCalls = 0;
	t.engine->pumpEvents = true;
	ASSERT_TRUE(t.Load());
	t.fe.Core().set_controller_port_device(0, RETRO_DEVICE_JOYPAD);
	int frame = 0;
	// Holds frame by reference, so the script follows the loop variable without being set again.
	// Queries it does not name are answered with 0, which means released or centred.
	t.fe.input = [&frame](unsigned port, unsigned device, unsigned index, unsigned id) -> int16_t {
		if (port != 0) return 0;
		if (device == RETRO_DEVICE_JOYPAD && id == RETRO_DEVICE_ID_JOYPAD_MASK) {
			// The buttons are asked for as one bit mask, so B is the bit at its own index. It is
			// held in frames 2 and 3.
			return frame >= 2 && frame < 4 ? 1 << RETRO_DEVICE_ID_JOYPAD_B : 0;
		}
		if (device == RETRO_DEVICE_KEYBOARD && id == 'k') return frame == 4;
		if (device == RETRO_DEVICE_MOUSE && id == RETRO_DEVICE_ID_MOUSE_X) return frame == 5 ? 4 : 0;
		if (device == RETRO_DEVICE_ANALOG && index == RETRO_DEVICE_INDEX_ANALOG_LEFT && id == RETRO_DEVICE_ID_ANALOG_Y) {
			return frame == 6 ? -20000 : 0;
		}
		return 0;
	};
	const unsigned pollsBefore = t.fe.polls;
	// The loop leaves frame at 4, and the run after the checks below relies on that: it is the
	// first frame with B released and k pressed.
	for (frame = 1; frame <= 3; frame++) t.fe.Run();
	EXPECT_EQ(t.fe.polls - pollsBefore, 3u) << "one poll per event pass";
	EXPECT_EQ(t.engine->keyEvents, 1) << "held over two frames: one key-down";
	EXPECT_EQ(t.engine->lastKey, 197);  // JOY_BTN_SOUTH
	EXPECT_EQ(t.engine->lastKeyDown, 1);
	t.fe.Run();  // frame 4: B released, k pressed
	// The key-down of B, its release and the key-down of k. Holding B through frame 3 added
	// nothing.
	EXPECT_EQ(t.engine->keyEvents, 3);
	EXPECT_EQ(t.engine->lastKey, 'k');
	EXPECT_EQ(t.engine->lastChar, 'k');
	EXPECT_EQ(t.engine->keyboardPolls, 2);
	frame = 5;
	t.fe.Run();
	// A movement of 4 times the sensitivity of 3.0.
	EXPECT_EQ(t.engine->mouseX, 12) << "sensitivity 3.0";
	frame = 6;
	t.fe.Run();
	// A stick axis reaches the engine as a key: -20000 on the Y axis, where negative is forward,
	// is far enough from the centre to count as pressed.
	EXPECT_EQ(t.engine->lastKey, 243);  // AUX9: the stick pushed forward
	EXPECT_EQ(t.engine->lastKeyDown, 1);
}
