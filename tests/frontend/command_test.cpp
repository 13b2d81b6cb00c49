// The main command as a user meets it: the test frontend's program run on
// the shipped core and the test core (how a run ends and what the report
// says, game directories and archives as content, the options it refuses,
// the options page), and the arguments scripts/run answers without building.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frontend/Frontend.h"
#include "support/TempDir.h"

namespace {

// Each test starts the frontend program or scripts/run as a separate process through a shell, then
// checks its exit status, its two output streams and the files it left in the output folder.
// Execute does the running and hands back an Outcome; FrontendArgs builds the usual argument list
// for it, and CopyOfArchive gives each test its own game to run on. Most tests are a table of
// cases walked by one loop, and cases that share an output folder depend on it being removed
// between runs or on nothing having been written. Two tests also open the core in this process, to
// compare the program's text with the core's own option table.
struct Outcome {
	int status;
	std::string out, err;
};

// Runs a program with its arguments (and variables before it), and what it
// printed on each stream.
Outcome Execute(const std::vector<std::string> &args, const std::string &environment = "") {
	// Holds the two stream files and must outlive the command; both are read into the result
	// before this folder goes out of scope at the return.
	TempDir streams;
	// The environment text goes in front unquoted, so that the shell reads NAME='value' as an
	// assignment for this one command. Callers quote the value themselves. Each argument is
	// wrapped in single quotes, which keeps spaces and # literal, as in '16 type a~b', but means
	// an argument must not contain a single quote.
	std::string command = environment;
	for (const std::string &arg : args) command += " '" + arg + "'";
	command += " >'" + (streams / "out") + "' 2>'" + (streams / "err") + "'";
	const int status = system(command.c_str());
	// system() returns a wait status, not an exit code: an exit with 2 has to be unpacked by
	// WEXITSTATUS. An end other than a normal exit becomes -1, which matches none of the statuses
	// the tests expect.
	return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, TempDir::Read(streams / "out"), TempDir::Read(streams / "err")};
}

// The extra arguments come last, after --frames and its number. A test of a wrong or missing
// --frames therefore builds its own list instead of calling this.
std::vector<std::string> FrontendArgs(const std::string &core, const std::string &content, const std::string &out,
	int frames, std::vector<std::string> extra = {}) {
	std::vector<std::string> args = {TAVRO_FRONTEND, "--core", core, "--content", content, "--out", out, "--frames",
		std::to_string(frames)};
	args.insert(args.end(), extra.begin(), extra.end());
	return args;
}

// The archive as built, alone in <root>/<dir>.
std::string CopyOfArchive(const TempDir &root, const std::string &dir) {
	// copy_file throws when the target exists, so call this once for a given root and dir.
	std::filesystem::create_directories(root / dir);
	std::filesystem::copy_file(TAVRO_SAMPLE_GAME, root / (dir + "/pak000.pk4"));
	return root / (dir + "/pak000.pk4");
}

int Count(const std::string &text, const std::string &part) {
	int n = 0;
	// The search resumes one character after the last match, so overlapping matches count too:
	// "aa" is found twice in "aaa".
	for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
	return n;
}

}  // namespace

TEST(MainCommand, ExitsAndReportsAsTheRunEnded) {
	TempDir root;
	const std::string content = CopyOfArchive(root, "base");
	const std::string lacking = root / "lacking";
	std::filesystem::copy(std::string(TAVRO_CONTENT) + "/base", lacking, std::filesystem::copy_options::recursive);
	// The copy of the loose game is complete but for this one file, so the core finds a game to
	// start on and fails later, on the missing _default material.
	std::filesystem::remove(lacking + "/materials/engine.mtr");
	std::filesystem::create_directories(root / "broken");
	const std::string notAnArchive = root.Write("broken/pak000.pk4", "not an archive");
	// Neither the archive nor its folder is created, unlike the empty folder below: the two cases
	// expect different messages.
	const std::string nowhere = root / "nowhere/pak000.pk4";
	const std::string empty = root / "empty";
	std::filesystem::create_directories(empty);
	const struct {
		const char *what;
		const char *core;
		std::string content;
		// Handed to the program in TAVRO_ENGINE_SCRIPT; with "" the variable is not set at all.
		const char *script;
		std::vector<std::string> extra;
		// The frames asked for, which a run may not reach: the quit and fatal cases ask for 3 and
		// expect the report to say 2 run.
		int frames;
		// 0 when the frames ran out or the core asked to close, 1 when the core shut down on an
		// error.
		int status;
		std::vector<std::string> report;
		// Text the report must not hold. It keeps the two kinds of stop apart: a console quit must
		// not read as an error, nor an error as a request to close.
		const char *absent;
	} cases[] = {
		{"frames to the end", TAVRO_TEST_CORE, content, "startupCalls=0", {}, 3, 0,
			{"frames: 3 run, ", "audio: 2200 frames in 3 calls\n"}, "stopped:"},
		{"float audio", TAVRO_TEST_CORE, content, "startupCalls=0", {"--float-audio"}, 3, 0,
			{"audio: 2200 frames in 3 calls, float\n"}, "stopped:"},
		{"a frontend that takes no duplicates", TAVRO_CORE, content, "", {"--no-dupe"}, 30, 0,
			{"frames: 30 run, 30 presented, 30 video calls\n"}, "stopped:"},
		{"a console quit", TAVRO_TEST_CORE, content, "startupCalls=0 quitAtFrame=2", {}, 3, 0,
			{"frames: 2 run, ", "stopped: the core asked to close the content\n"}, "on an error"},
		{"a fatal error in a frame", TAVRO_TEST_CORE, content, "startupCalls=0 fatalAtFrame=2", {}, 3, 1,
			{"frames: 2 run, ", "stopped: the core shut down on an error: [tavro] Sys_Error: frame 2 is fatal\n"},
			"asked to close"},
		{"the shipped core on a game lacking its engine materials", TAVRO_CORE, lacking, "", {}, 10, 1,
			{"stopped: the core shut down on an error: [tavro] fatal error: _default material not found\n",
				"frame.png: no frame was presented"},
			"asked to close"},
		// the report names the first cause the log holds, then its consequence
		{"the shipped core on an archive that is not one", TAVRO_CORE, notAnArchive, "", {}, 10, 1,
			{"stopped: the core shut down on an error: WARNING: " + notAnArchive +
				": not an archive (no end of directory)\n  and then: [tavro] fatal error: no game files in " +
				(root / "broken") + ": " + notAnArchive + ": not an archive (no end of directory)\n"},
			"asked to close"},
		{"the shipped core on an empty game folder", TAVRO_CORE, empty, "", {}, 10, 1,
			{"stopped: the core shut down on an error: [tavro] fatal error: no game files in " + empty +
				": no archive and no loose file\n"},
			"asked to close"},
		{"the shipped core on a game folder that is not there", TAVRO_CORE, nowhere, "", {}, 10, 1,
			{"stopped: the core shut down on an error: [tavro] content path '" + nowhere +
				"' does not exist, nor does its directory '" + (root / "nowhere") +
				"'\n  and then: [tavro] fatal error: no game files in "},
			"asked to close"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		const std::string out = root / "out";
		// The cases share one output folder. Without this, a run that wrote nothing would be
		// judged by the report of the case before it.
		std::filesystem::remove_all(out);
		const Outcome run = Execute(FrontendArgs(c.core, c.content, out, c.frames, c.extra),
			c.script[0] ? std::string("TAVRO_ENGINE_SCRIPT='") + c.script + "'" : "");
		EXPECT_EQ(run.status, c.status) << run.err;
		const std::string report = TempDir::Read(out + "/report.txt");
		for (const std::string &line : c.report) EXPECT_NE(report.find(line), std::string::npos) << line << " in\n" << report;
		EXPECT_EQ(report.find(c.absent), std::string::npos) << report;
		// An empty report would be found in whatever was printed; the expected lines checked above
		// rule that out.
		EXPECT_NE(run.err.find(report), std::string::npos) << "the report is printed too";
		// These files are expected after failed runs too, even where the report says that no frame
		// was presented.
		for (const char *file : {"log.txt", "frame.png", "audio.wav"}) {
			EXPECT_TRUE(TempDir::Exists(out + "/" + file)) << file;
		}
	}
}

TEST(MainCommand, RunsOnAGameDirectoryOrAnArchiveInOne) {
	TempDir root;
	const std::string archive = CopyOfArchive(root, "mymod");
	std::filesystem::copy(std::string(TAVRO_CONTENT) + "/base", root / "loose", std::filesystem::copy_options::recursive);
	const struct {
		std::string content;
		// Texts sought in the run's log.txt. The content dir is the folder's own name, whether the
		// archive, its folder or the folder with a trailing slash was given.
		std::vector<std::string> lines;
	} cases[] = {
		{archive, {"(content dir 'mymod')", "1 archives in "}},
		{root / "mymod", {"(content dir 'mymod')", "1 archives in "}},
		{root / "mymod/", {"(content dir 'mymod')", "1 archives in "}},
		{root / "loose", {"does not exist; the game is read from its directory", "(content dir 'loose')",
			"0 archives in "}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.content);
		const std::string out = root / "out";
		std::filesystem::remove_all(out);
		const Outcome run = Execute(FrontendArgs(TAVRO_CORE, c.content, out, 16));
		EXPECT_EQ(run.status, 0) << run.err;
		const std::string log = TempDir::Read(out + "/log.txt");
		for (const std::string &line : c.lines) EXPECT_NE(log.find(line), std::string::npos) << line;
		EXPECT_EQ(TempDir::Read(out + "/report.txt").find("0 presented"), std::string::npos);
	}
	// the engine writes its configuration into the game directory
	EXPECT_TRUE(TempDir::Exists(root / "mymod/skarn.cfg"));
}

TEST(MainCommand, RefusesAnOptionTheCoreDoesNotHaveAndLogsARefusedValue) {
	TempDir root;
	const std::string content = CopyOfArchive(root, "base");
	const std::string out = root / "out";
	const Outcome refused =
		Execute(FrontendArgs(TAVRO_TEST_CORE, content, out, 3, {"--set", "vorn_bloom=intense", "--set", "vorn_game=vesk"}));
	EXPECT_EQ(refused.status, 2);
	EXPECT_NE(refused.err.find("tavro_frontend: the core has no option 'vorn_bloom'\n"), std::string::npos) << refused.err;
	// The quotes matter: the refusal names a bad key as 'vorn_bloom', while the list of valid keys
	// has them after a space. The valid vorn_game may stand in that list but must not be named as
	// refused.
	EXPECT_EQ(refused.err.find("'vorn_game'"), std::string::npos);
	tavro_test::Frontend fe;
	ASSERT_TRUE(fe.Open(TAVRO_TEST_CORE)) << fe.Error();
	// Update this number when the test core gains or loses an option. It also keeps the loop below
	// from passing on an empty table.
	ASSERT_EQ(fe.optionDefinitions.size(), 46u);
	for (const tavro_test::OptionDefinition &option : fe.optionDefinitions) {
		EXPECT_NE(refused.err.find(" " + option.key), std::string::npos) << option.key << " is not listed";
	}
	// Has to come before the accepted run below, which writes to the same folder.
	EXPECT_FALSE(TempDir::Exists(out)) << "nothing ran";

	// a value not in the option's list: the run goes on with the default, and
	// says so once although the options are read more than once
	const Outcome accepted = Execute(FrontendArgs(TAVRO_TEST_CORE, content, out, 3, {"--set", "vorn_hdr_bloom=huge"}),
		"TAVRO_ENGINE_SCRIPT='startupCalls=1'");
	EXPECT_EQ(accepted.status, 0) << accepted.err;
	EXPECT_EQ(Count(TempDir::Read(out + "/log.txt"),
				  "[WARN] [tavro] option vorn_hdr_bloom: 'huge' is not one of its values; using 'standard'\n"),
		1);
}

// Each wrong argument is refused by name before anything is written.
TEST(MainCommand, RefusesWrongArgumentsNamingThem) {
	TempDir root;
	const std::string content = CopyOfArchive(root, "base");
	// The bad key is on the third line and the message expects ":3:", so the comment line counts
	// in the numbering.
	const std::string script = root.Write("input.txt", "# a click, then a key\n16 click\n20 key foo\n");
	const struct {
		std::vector<std::string> args;
		std::string message;
	} wrong[] = {
		{{"--frames", "12abc"}, "tavro_frontend: --frames needs a positive number, not '12abc'\n"},
		{{"--frames", "0"}, "tavro_frontend: --frames needs a positive number, not '0'\n"},
		{{"--frames"}, "tavro_frontend: --frames needs a value\n"},
		{{"--set", "vorn_game"}, "tavro_frontend: --set needs KEY=VALUE, not 'vorn_game'\n"},
		{{"--at", "16 jump"}, "tavro_frontend: --at '16 jump': no action is named 'jump' (key, click, move, wheel, type or shot)\n"},
		{{"--at", "x:click"}, "tavro_frontend: --at 'x:click': 'x' is not a frame number (1 or more)\n"},
		{{"--at", "16"}, "tavro_frontend: --at '16': no action after the frame\n"},
		{{"--at", "16 key"}, "tavro_frontend: --at '16 key': 'key' needs a key's name\n"},
		{{"--at", "16 key w 0"}, "tavro_frontend: --at '16 key w 0': '0' is not a number of frames (1 or more)\n"},
		{{"--at", "16 click sideways"}, "no mouse button is named 'sideways' (left, right or middle)\n"},
		{{"--at", "16 move 3"}, "tavro_frontend: --at '16 move 3': 'move' needs the motion in x and y, whole numbers\n"},
		{{"--at", "16 wheel"}, "'wheel' needs up or down\n"},
		{{"--at", "16 type a~b"}, "'type' cannot type '~'"},
		{{"--at", "16 shot ../up.png"}, "tavro_frontend: --at '16 shot ../up.png': 'shot' needs one file name, without a folder\n"},
		{{"--input", script}, "tavro_frontend: --input " + script + ":3: no key is named 'foo'\n"},
		{{"--input", root / "none.txt"}, "tavro_frontend: --input " + (root / "none.txt") + ": cannot be read\n"},
	};
	const std::string out = root / "out";
	for (const auto &w : wrong) {
		SCOPED_TRACE(w.message);
		// Built by hand because FrontendArgs would add a --frames of its own. The case's arguments
		// go last, so a lone "--frames" or "--set" really has nothing after it.
		std::vector<std::string> args = {TAVRO_FRONTEND, "--core", TAVRO_TEST_CORE, "--content", content, "--out", out};
		args.insert(args.end(), w.args.begin(), w.args.end());
		const Outcome run = Execute(args);
		EXPECT_EQ(run.status, 2);
		EXPECT_NE(run.err.find(w.message), std::string::npos) << run.err;
		EXPECT_NE(run.err.find("\nusage: tavro_frontend "), std::string::npos);
		// The folder is shared by the cases and not removed between them, so it must stay absent
		// through the whole table.
		EXPECT_FALSE(TempDir::Exists(out)) << "nothing ran";
	}
	// --check accepts what a run would and writes nothing
	const Outcome checked = Execute({TAVRO_FRONTEND, "--check", "--core", TAVRO_TEST_CORE, "--content", content, "--out",
		out, "--at", "16:click", "--at", "20 type echo Hi!", "--set", "vorn_game=vesk"});
	EXPECT_EQ(checked.status, 0) << checked.err;
	EXPECT_FALSE(TempDir::Exists(out));
}

// The scripted input of a run reaches the game as a player's would: a line
// typed at the console with capitals (g_showViewPos prints the view's
// origin), a click on "New Game" and the forward key held in the box room,
// whose frame the run ends on; a shot along the way keeps the menu's frame.
TEST(MainCommand, ScriptedInputPlaysTheSampleGame) {
	TempDir root;
	const std::string content = CopyOfArchive(root, "base");
	// The order of the frames carries the test: the line typed from 16, the menu's picture at 60,
	// the click at 70, and the key only at 190, once the map has had time to load. The key is held
	// for 40 frames, so it is up again before the run ends at 240.
	const std::string script = root.Write("walk.txt", "60 shot menu.png\n70 click   # New Game\n190 key w 40\n");
	const std::string out = root / "out";
	const Outcome run = Execute(FrontendArgs(TAVRO_CORE, content, out, 240,
		{"--set", "vorn_resolution=640x480", "--at", "16:type set g_showViewPos 1", "--input", script}));
	ASSERT_EQ(run.status, 0) << run.err;
	const std::string log = TempDir::Read(out + "/log.txt");
	EXPECT_NE(log.find("set g_showViewPos 1"), std::string::npos) << "the typed line";
	EXPECT_NE(log.find("Map: testbox"), std::string::npos) << "the click on New Game";
	// the first and the last view origin printed
	float x0 = 0, x1 = 0, y, z;
	bool first = true;
	// Tries each "[INFO] " in the log and keeps those followed by three numbers; other lines
	// convert fewer and are passed over. x0 stays at the first match while x1 follows to the last.
	for (size_t at = log.find("[INFO] "); at != std::string::npos; at = log.find("[INFO] ", at + 1)) {
		float x;
		if (sscanf(log.c_str() + at, "[INFO] %f %f %f : ", &x, &y, &z) == 3) {
			if (first) x0 = x;
			x1 = x;
			first = false;
		}
	}
	ASSERT_FALSE(first) << "no view origin was printed";
	// Only x is compared, so the player must start out facing along +x. A single printed origin
	// gives a difference of 0 and fails.
	EXPECT_GT(x1 - x0, 60.0f) << "the held key walked the player forward";
	EXPECT_NE(TempDir::Read(out + "/report.txt").find("frames: 240 run, "), std::string::npos);
	// the frame is the room's: the fullbright wall ahead, no menu blue
	std::vector<uint8_t> rgba;
	unsigned width = 0, height = 0;
	ASSERT_TRUE(tavro_test::ReadPng(out + "/frame.png", rgba, width, height));
	ASSERT_EQ(width, 640u);
	// Four bytes a pixel, rows from the top: at 640 x 480 the centre is pixel 240 * 640 + 320 =
	// 153920, byte 615680.
	const uint8_t *centre = &rgba[(size_t(height / 2) * width + width / 2) * 4];
	EXPECT_EQ((std::vector<int>{centre[0], centre[1], centre[2]}), (std::vector<int>{96, 128, 160}));
	std::vector<uint8_t> menu;
	ASSERT_TRUE(tavro_test::ReadPng(out + "/menu.png", menu, width, height));
	// ReadPng has overwritten width and height with the menu picture's; equal sizes keep the
	// centre's index within both pictures.
	ASSERT_EQ(menu.size(), rgba.size());
	const uint8_t *menuCentre = &menu[(size_t(height / 2) * width + width / 2) * 4];
	EXPECT_NE((std::vector<int>{menuCentre[0], menuCentre[1], menuCentre[2]}), (std::vector<int>{96, 128, 160}))
		<< "the shot is of the menu, before the room";
}

// docs/options.md is the page the program makes from the core's table.
TEST(MainCommand, TheOptionsPageIsTheCoresOwnTable) {
	const Outcome listed = Execute({TAVRO_FRONTEND, "--core", TAVRO_CORE, "--list-options"});
	ASSERT_EQ(listed.status, 0) << listed.err;
	// Compared byte for byte, so a changed label, help text, default or value in the core fails
	// here until the page is made again.
	EXPECT_EQ(listed.out, TempDir::Read(TAVRO_SOURCE_DIR "/docs/options.md"))
		<< "docs/options.md differs from the core's option table: make it again with\n  " TAVRO_FRONTEND
		   " --core " TAVRO_CORE " --list-options > " TAVRO_SOURCE_DIR "/docs/options.md";
	tavro_test::Frontend fe;
	ASSERT_TRUE(fe.Open(TAVRO_CORE)) << fe.Error();
	for (const tavro_test::OptionDefinition &option : fe.optionDefinitions) {
		SCOPED_TRACE(option.key);
		EXPECT_NE(listed.out.find("- `" + option.key + "`: " + option.label + "\n"), std::string::npos);
		// Ties the default and the first value to the layout OptionsPage writes. values[0] needs
		// each option to have at least one value. A value's label follows its closing back-quote,
		// so it plays no part in the match.
		EXPECT_NE(listed.out.find("Default `" + option.defaultValue + "`; values `" + option.values[0].first + "`"),
			std::string::npos);
	}
}

// What scripts/run answers before it sets up or builds anything.
TEST(MainCommand, TheScriptsHelpAndItsWrongArguments) {
	const std::string script = TAVRO_SOURCE_DIR "/scripts/run";
	const Outcome help = Execute({script, "--help"});
	EXPECT_EQ(help.status, 0) << help.err;
	// Found at 0 means that the output begins with the usage line.
	EXPECT_EQ(help.out.find("usage: scripts/run [--content DIR|FILE] [--frames N] [--out DIR] [--set KEY=VALUE]..."), 0u)
		<< help.out;
	EXPECT_NE(help.out.find("\n# Core options\n"), std::string::npos);
	EXPECT_NE(help.out.find("\n- `vorn_game`: Game (Restart Required)\n"), std::string::npos);
	EXPECT_NE(help.out.find("  --at FRAME:ACTION "), std::string::npos);
	EXPECT_EQ(help.err, "") << "nothing was installed or built";

	TempDir root;
	const std::string game = CopyOfArchive(root, "base");
	// an output folder an earlier run left: a refused run keeps it
	std::filesystem::create_directories(root / "kept");
	const std::string earlier = root.Write("kept/log.txt", "an earlier run's log");
	const struct {
		std::vector<std::string> args;
		const char *message;
	} wrong[] = {
		{{"--frobnicate"}, "scripts/run: unknown argument: --frobnicate\n"},
		{{"--frames"}, "scripts/run: --frames needs a value\n"},
		{{"--frames", "ten"}, "scripts/run: --frames needs a positive number, not 'ten'\n"},
		{{"--frames", "12abc"}, "scripts/run: --frames needs a positive number, not '12abc'\n"},
		{{"--set", "vorn_game"}, "scripts/run: --set needs KEY=VALUE, not 'vorn_game'\n"},
		{{"--set", "=vesk"}, "scripts/run: --set needs KEY=VALUE, not '=vesk'\n"},
		{{"--out", root / "kept", "--set", "vorn_bloom=1"}, "scripts/run: the core has no option 'vorn_bloom' (--set vorn_bloom=1)"},
		{{"--input", root / "nowhere.txt"}, "scripts/run: no such input file: "},
		{{"--content", root / "nowhere"}, "scripts/run: no such game directory or archive: "},
		{{"--content", game, "--out", root.path()}, "scripts/run: the output folder "},
	};
	for (const auto &w : wrong) {
		std::vector<std::string> args = {script};
		args.insert(args.end(), w.args.begin(), w.args.end());
		const Outcome run = Execute(args);
		EXPECT_EQ(run.status, 2) << w.message;
		// Stricter than for the frontend program above: the message must be the very first thing
		// on the error stream, so output from a setup or build step ahead of it would fail the
		// case.
		EXPECT_EQ(run.err.find(w.message), 0u) << run.err;
		EXPECT_NE(run.err.find("\nusage: scripts/run "), std::string::npos);
	}
	EXPECT_TRUE(TempDir::Exists(game)) << "the game is left as it was";
	EXPECT_EQ(TempDir::Read(earlier), "an earlier run's log") << "the output folder is left as it was";
}
