// The shipped core on the sample game as the build makes it: the boot from
// the archive alone (its log lines in order, the boot's duplicate frames and
// then the first drawn frame with its audio, the menu's save state, the
// census at unload), the boot from another game directory, copies of the
// game that each lack one file the start-up reads, content paths that name
// nothing, and what a run that ends in a fatal error leaves allocated.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/Frontend.h"
#include "support/TempDir.h"

using tavro_test::Frontend;
using tavro_test::FrontendOptions;
using tavro_test::VideoCall;

namespace {

// The archive as built, alone in <root>/<dir>.
std::string CopyOfArchive(const TempDir &root, const std::string &dir) {
	const std::string path = root / (dir + "/pak000.pk4");
	std::filesystem::create_directories(root / dir);
	std::filesystem::copy_file(TAVRO_SAMPLE_GAME, path);
	return path;
}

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

// The index of the first line from `from` on that starts with the text, or -1.
int LineFrom(const Frontend &fe, size_t from, const std::string &text) {
	for (size_t i = from; i < fe.log.size(); i++) {
		if (fe.log[i].text.find(text) == 0) return int(i);
	}
	return -1;
}

std::vector<std::string> Warnings(const Frontend &fe) {
	std::vector<std::string> warnings;
	for (const tavro_test::LogLine &line : fe.log) {
		if (line.text.find("WARNING") != std::string::npos) warnings.push_back(line.text);
	}
	return warnings;
}

}  // namespace

TEST(SampleGame, BootsFromItsArchiveToTheFirstFrame) {
	TempDir root;
	Frontend fe(Options(root));
	ASSERT_TRUE(fe.Open(TAVRO_CORE)) << fe.Error();
	ASSERT_TRUE(fe.LoadGame(CopyOfArchive(root, "base").c_str())) << fe.Error();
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
	std::vector<size_t> sent;
	for (const tavro_test::AudioCall &call : fe.audioCalls) sent.push_back(call.frames);
	EXPECT_EQ(sent, (std::vector<size_t>{728, 736, 736, 736, 736, 736, 736, 736, 728}));
	EXPECT_EQ(fe.audioCalls.front().run, 15);
	// the start-up sound of the game's autoexec.cfg plays in them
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
		"21 strings read from strings/english.lang",
		"execing default.cfg",
		"couldn't exec skarn.cfg",
		"execing autoexec.cfg",
		"sample game: autoexec.cfg executed",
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

	// the console over the whole frame, its text drawn from the font's sheet
	ASSERT_EQ(fe.frame.size(), 640u * 480u * 4u);
	int ink = 0;
	for (size_t i = 0; i < fe.frame.size(); i += 4) {
		ink += fe.frame[i] > 200 && fe.frame[i + 1] > 200 && fe.frame[i + 2] > 200;
	}
	EXPECT_GT(ink, 500);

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
	EXPECT_TRUE(fe.Logged("21 strings read from strings/english.lang"));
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
		{"strings/english.lang", {"----- start-up step 6"}, "strings read from", true},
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
		if (c.boots && std::string(c.missing) != "fonts/english/glyphs.tga") {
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
		EXPECT_EQ(fe.Logged("shutting down: _default material not found"), !c.boots);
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
