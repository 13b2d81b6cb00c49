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

struct Outcome {
	int status;
	std::string out, err;
};

// Runs a program with its arguments (and variables before it), and what it
// printed on each stream.
Outcome Execute(const std::vector<std::string> &args, const std::string &environment = "") {
	TempDir streams;
	std::string command = environment;
	for (const std::string &arg : args) command += " '" + arg + "'";
	command += " >'" + (streams / "out") + "' 2>'" + (streams / "err") + "'";
	const int status = system(command.c_str());
	return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, TempDir::Read(streams / "out"), TempDir::Read(streams / "err")};
}

std::vector<std::string> FrontendArgs(const std::string &core, const std::string &content, const std::string &out,
	int frames, std::vector<std::string> extra = {}) {
	std::vector<std::string> args = {TAVRO_FRONTEND, "--core", core, "--content", content, "--out", out, "--frames",
		std::to_string(frames)};
	args.insert(args.end(), extra.begin(), extra.end());
	return args;
}

// The archive as built, alone in <root>/<dir>.
std::string CopyOfArchive(const TempDir &root, const std::string &dir) {
	std::filesystem::create_directories(root / dir);
	std::filesystem::copy_file(TAVRO_SAMPLE_GAME, root / (dir + "/pak000.pk4"));
	return root / (dir + "/pak000.pk4");
}

int Count(const std::string &text, const std::string &part) {
	int n = 0;
	for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
	return n;
}

}  // namespace

TEST(MainCommand, ExitsAndReportsAsTheRunEnded) {
	TempDir root;
	const std::string content = CopyOfArchive(root, "base");
	const std::string lacking = root / "lacking";
	std::filesystem::copy(std::string(TAVRO_CONTENT) + "/base", lacking, std::filesystem::copy_options::recursive);
	std::filesystem::remove(lacking + "/materials/engine.mtr");
	const struct {
		const char *what;
		const char *core;
		std::string content;
		const char *script;
		std::vector<std::string> extra;
		int frames;
		int status;
		std::vector<std::string> report;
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
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		const std::string out = root / "out";
		std::filesystem::remove_all(out);
		const Outcome run = Execute(FrontendArgs(c.core, c.content, out, c.frames, c.extra),
			c.script[0] ? std::string("TAVRO_ENGINE_SCRIPT='") + c.script + "'" : "");
		EXPECT_EQ(run.status, c.status) << run.err;
		const std::string report = TempDir::Read(out + "/report.txt");
		for (const std::string &line : c.report) EXPECT_NE(report.find(line), std::string::npos) << line << " in\n" << report;
		EXPECT_EQ(report.find(c.absent), std::string::npos) << report;
		EXPECT_NE(run.err.find(report), std::string::npos) << "the report is printed too";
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
	EXPECT_EQ(refused.err.find("'vorn_game'"), std::string::npos);
	tavro_test::Frontend fe;
	ASSERT_TRUE(fe.Open(TAVRO_TEST_CORE)) << fe.Error();
	ASSERT_EQ(fe.optionDefinitions.size(), 46u);
	for (const tavro_test::OptionDefinition &option : fe.optionDefinitions) {
		EXPECT_NE(refused.err.find(" " + option.key), std::string::npos) << option.key << " is not listed";
	}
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

// docs/options.md is the page the program makes from the core's table.
TEST(MainCommand, TheOptionsPageIsTheCoresOwnTable) {
	const Outcome listed = Execute({TAVRO_FRONTEND, "--core", TAVRO_CORE, "--list-options"});
	ASSERT_EQ(listed.status, 0) << listed.err;
	EXPECT_EQ(listed.out, TempDir::Read(TAVRO_SOURCE_DIR "/docs/options.md"))
		<< "docs/options.md differs from the core's option table: make it again with\n  " TAVRO_FRONTEND
		   " --core " TAVRO_CORE " --list-options > " TAVRO_SOURCE_DIR "/docs/options.md";
	tavro_test::Frontend fe;
	ASSERT_TRUE(fe.Open(TAVRO_CORE)) << fe.Error();
	for (const tavro_test::OptionDefinition &option : fe.optionDefinitions) {
		SCOPED_TRACE(option.key);
		EXPECT_NE(listed.out.find("- `" + option.key + "`: " + option.label + "\n"), std::string::npos);
		EXPECT_NE(listed.out.find("Default `" + option.defaultValue + "`; values `" + option.values[0].first + "`"),
			std::string::npos);
	}
}

// What scripts/run answers before it sets up or builds anything.
TEST(MainCommand, TheScriptsHelpAndItsWrongArguments) {
	const std::string script = TAVRO_SOURCE_DIR "/scripts/run";
	const Outcome help = Execute({script, "--help"});
	EXPECT_EQ(help.status, 0) << help.err;
	EXPECT_EQ(help.out.find("usage: scripts/run [--content DIR|FILE] [--frames N] [--out DIR] [--set KEY=VALUE]..."), 0u)
		<< help.out;
	EXPECT_NE(help.out.find("\n# Core options\n"), std::string::npos);
	EXPECT_NE(help.out.find("\n- `vorn_game`: Game (Restart Required)\n"), std::string::npos);
	EXPECT_EQ(help.err, "") << "nothing was installed or built";

	TempDir root;
	const std::string game = CopyOfArchive(root, "base");
	const struct {
		std::vector<std::string> args;
		const char *message;
	} wrong[] = {
		{{"--frobnicate"}, "scripts/run: unknown argument: --frobnicate\n"},
		{{"--frames"}, "scripts/run: --frames needs a value\n"},
		{{"--frames", "ten"}, "scripts/run: --frames needs a positive number, not 'ten'\n"},
		{{"--content", root / "nowhere"}, "scripts/run: no such game directory or archive: "},
		{{"--content", game, "--out", root.path()}, "scripts/run: the output folder "},
	};
	for (const auto &w : wrong) {
		std::vector<std::string> args = {script};
		args.insert(args.end(), w.args.begin(), w.args.end());
		const Outcome run = Execute(args);
		EXPECT_EQ(run.status, 2) << w.message;
		EXPECT_EQ(run.err.find(w.message), 0u) << run.err;
		EXPECT_NE(run.err.find("\nusage: scripts/run "), std::string::npos);
	}
	EXPECT_TRUE(TempDir::Exists(game)) << "the game is left as it was";
}
