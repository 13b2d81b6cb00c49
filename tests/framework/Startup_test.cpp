// The common object's start-up step by step over the real engine core, file
// system and declaration manager, with a recording double of the session;
// the engine frame and its drop errors; the shutdown and a second boot.
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/CommonLocal.h"
#include "framework/Console.h"
#include "framework/KeyInput.h"
#include "framework/decl/DeclManager.h"
#include "kalib/services/FileSystem.h"
#include "framework/session/Session.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/Heap.h"
#include "support/FixtureTree.h"
#include "support/HostSession.h"
#include "support/NullGame.h"
#include "support/host/TestHost.h"
#include "support/NullSoundSystem.h"
#include "support/TempDir.h"
#include "support/TestServices.h"
#include "support/host/TestHost.h"

namespace {

// One list for the session, the sound, the game and the probe command, so that a test can compare
// the order of calls between them.
std::vector<std::string> calls;

class RecordingSession : public HostSession {
public:
	void Init() override {
		calls.push_back("session Init");
		// The call is recorded before the error, so the list shows that the step was entered even
		// though it did not finish.
		if (initFails) common->Error("the session cannot start");
	}
	void Shutdown() override { calls.push_back("session Shutdown"); }
	void Frame() override {
		frames++;
		// frames is already raised to 1 or more here, so the default of 0 for errorAtFrame means
		// no error. An erroring frame still counts.
		if (frames == errorAtFrame) common->Error("frame %d went wrong", frames);
	}
	void UpdateScreen(bool) override { screens++; }
	void Stop() override { calls.push_back("session Stop"); }
	void StartMenu(bool) override { calls.push_back("session StartMenu"); }
	int frames = 0, screens = 0, errorAtFrame = 0;
	bool initFails = false;
};

// What reached the sound system, with the number of steps done by then.
class RecordingSound : public tavro_test::NullSoundSystem {
public:
	void RegisterDeclClasses() override { Record("sound RegisterDeclClasses"); }
	void Init() override { Record("sound Init"); }
	void Shutdown() override { Record("sound Shutdown"); }
	// The count is read at the moment of the call: "after 8" means steps 0 to 7 were done and the
	// ninth was under way.
	static void Record(const char *what) {
		calls.push_back(std::string(what) + " after " + std::to_string(commonLocal.StartupStepsDone()));
	}
};

// The game's start and end, in the calls.
class RecordingGame : public tavro_test::NullGame {
public:
	void Init() override { calls.push_back("game Init"); }
	void Shutdown() override { calls.push_back("game Shutdown"); }
};

// Args leaves out the command's own name, so "probe buffered" is recorded once with the word put
// back in front.
void Probe_f(const kaCmdArgs &args) {
	calls.push_back(std::string("probe ") + args.Args());
}

// A drop error, which the engine catches and goes on from; the argument tells which line raised
// it.
void Fail_f(const kaCmdArgs &args) {
	common->Error("line %s failed", args.Argv(1));
}

void Fatal_f(const kaCmdArgs &) {
	common->FatalError("the configuration is fatal");
}

// Does not build on the ready engine core as the other tests do, because bringing the core up and
// down through commonLocal is the subject here.
class StartupTest : public ::testing::Test {
protected:
	void SetUp() override {
		tavro_test::testHost.ClearOutput();
		calls.clear();
		// The common object is global and several tests raise errors on purpose, so each starts
		// with no errors remembered.
		commonLocal.ClearErrorHistory();
		oldSession = session;
		// This is the fixture's own member, which hides the global game of the same name; that one
		// has to be written ::game.
		session = &game;
		tree.Write("base/default.cfg", "set sample_default 1\nbind MOUSE1 \"_attack\"\n");
		tree.Write("base/autoexec.cfg", "set sample_auto 1\n");
	}
	void TearDown() override {
		// The shutdown still calls into the session, so the double stays in place until it is
		// over. Tests that have shut down already come here with nothing left to undo.
		commonLocal.Shutdown();
		session = oldSession;
	}

	// Runs Com_InitIncremental until it answers false; the number of calls.
	int Boot(std::vector<const char *> extra = {}) {
		std::vector<const char *> argv = Argv();
		argv.insert(argv.end(), extra.begin(), extra.end());
		// Counts the last call too, the one that answers false: 14 calls that ask for more and the
		// final one make 15. The limit of 100 ends a boot that would never finish.
		int n = 1;
		while (Com_InitIncremental(int(argv.size()), argv.data()) && n < 100) n++;
		return n;
	}
	// The tree is the base path; what the engine writes goes to its "save".
	std::vector<const char *> Argv() {
		// Kept in members because the list holds bare pointers into them, which must stay valid
		// after this returns.
		base = tree.Path();
		save = tree.Path("save");
		return {"+set", "fs_basepath", base.c_str(), "+set", "fs_savepath", save.c_str(), "+set", "fs_configpath",
			save.c_str()};
	}

	// Runs a command at once; what it printed.
	std::string Run(const char *text) {
		// The captured output only grows, so what comes after this position belongs to the
		// command.
		const size_t start = logged.size();
		cmdSystem->BufferCommandText(CMD_EXEC_NOW, text);
		return logged.substr(start);
	}

	static std::string &Logged() { return tavro_test::testHost.printed; }

	// The host's own buffer, not a copy: clearing it in a test empties the real capture.
	std::string &logged = Logged();
	std::string base, save;
	ScopedServices services;  // the platform double behind kaLib::sys
	FixtureTree tree;
	RecordingSession game;
	kaSession *oldSession = nullptr;
};

TEST_F(StartupTest, RunsTheStepsInOrderOnePerCallThenTheReport) {
	EXPECT_EQ(Boot(), 15);  // the initialisation, 13 steps, the after-game step
	// Each search starts where the last line was found, so a step logged too early counts as
	// missing.
	size_t at = 0;
	for (int step = 0; step < kaCommonLocal::NUM_STARTUP_STEPS; step++) {
		const std::string line =
			"----- start-up step " + std::to_string(step) + ": " + Com_StartupStepName(step) + " -----";
		const size_t found = logged.find(line, at);
		ASSERT_NE(found, std::string::npos) << line << " missing or out of order";
		at = found;
	}
	EXPECT_NE(logged.find("start-up: longest step ", at), std::string::npos);
	EXPECT_TRUE(commonLocal.IsInitialized());
	EXPECT_EQ(calls, (std::vector<std::string>{"session Init", "session StartMenu"})) << "the boot ends at the menu";
	// A command that is known proves that the step which adds it has run.
	EXPECT_EQ(Run("listMaterials").find("Unknown command"), std::string::npos) << "declarations started";
	EXPECT_NE(logged.find("Sys_InitNetworking: adding loopback interface"), std::string::npos);
	EXPECT_EQ(Run("serverInfo").find("Unknown command"), std::string::npos) << "the network front started";

	// the command line's variables reached the file system before its step,
	// the configuration files ran in their step
	EXPECT_STREQ(cvarSystem->GetCVarString("fs_basepath"), tree.Path().c_str());
	// One variable from default.cfg and one from autoexec.cfg, so both files were executed.
	EXPECT_STREQ(cvarSystem->GetCVarString("sample_default"), "1");
	EXPECT_STREQ(cvarSystem->GetCVarString("sample_auto"), "1");
	EXPECT_STREQ(kaKeyInput::GetBinding(K_MOUSE1), "_attack");
	EXPECT_GE(Con_NumLines(), 10) << "the console keeps what start-up printed";

	calls.clear();
	commonLocal.Shutdown();
	EXPECT_EQ(calls, (std::vector<std::string>{"session Shutdown"}));
	EXPECT_FALSE(commonLocal.IsInitialized());
	EXPECT_EQ(cvarSystem->Find("sample_auto"), nullptr) << "the variables went with the shutdown";
}

// The file system lists the map declarations once they are read, each with
// its name as "path" beside its own keys (the engine's own folders carry
// them here, as this test runs without the game's).
TEST_F(StartupTest, TheFileSystemListsTheMapDeclarationsWithTheirPaths) {
	// Written before the boot, since the declarations are read during it.
	tree.Write("base/materials/maps.mtr",
		"mapDef arena { \"name\" \"Arena\" \"deathmatch\" \"1\" }\nmapDef yard { \"Tourney\" \"1\" }\n");
	EXPECT_EQ(Boot(), 15);
	ASSERT_EQ(fileSystem->GetNumMaps(), 2);
	const kaDict *arena = fileSystem->GetMapDecl(0);
	const kaDict *yard = fileSystem->GetMapDecl(1);
	ASSERT_TRUE(arena && yard);
	EXPECT_STREQ(arena->GetString("path"), "arena");
	EXPECT_STREQ(arena->GetString("name"), "Arena");
	EXPECT_EQ(arena->GetInt("deathmatch"), 1);
	EXPECT_STREQ(yard->GetString("path"), "yard");
	EXPECT_EQ(yard->GetInt("Tourney"), 1);
	// Asked again after the second map was fetched: the two pointers must not share one
	// dictionary.
	EXPECT_STREQ(arena->GetString("path"), "arena") << "a later map's keys leave the first in place";
	EXPECT_EQ(fileSystem->GetMapDecl(2), nullptr);
	EXPECT_EQ(fileSystem->GetMapDecl(-1), nullptr);
}

TEST_F(StartupTest, TheSoundSystemInstallsItsDeclarationsFirstAndStartsInItsOwnStep) {
	RecordingSound sound;
	kaSoundSystem *const oldSound = soundSystem;
	soundSystem = &sound;
	EXPECT_EQ(Boot(), 15);
	// Shut down here and not in TearDown, so that the sound system's end is recorded and the local
	// double is not used after the test.
	commonLocal.Shutdown();
	soundSystem = oldSound;
	// The declaration classes come in with two steps done, before the declarations are read. On
	// the way down the session goes first, and the count is back at 8 when the sound system ends.
	EXPECT_EQ(calls, (std::vector<std::string>{"sound RegisterDeclClasses after 2", "sound Init after 8",
		"session Init", "session StartMenu", "session Shutdown", "sound Shutdown after 8"}));
}

TEST_F(StartupTest, ASecondContentBootsAgainFromTheStart) {
	EXPECT_EQ(Boot(), 15);
	commonLocal.Shutdown();
	// Emptied so that the step line found below can only come from the second boot.
	logged.clear();
	calls.clear();
	EXPECT_EQ(Boot(), 15);
	EXPECT_NE(logged.find("----- start-up step 1: file system -----"), std::string::npos);
	EXPECT_EQ(calls, (std::vector<std::string>{"session Init", "session StartMenu"}));
	EXPECT_EQ(Run("listMaterials").find("Unknown command"), std::string::npos);
}

TEST_F(StartupTest, ShutdownInTheMiddleUndoesOnlyTheStepsThatRan) {
	std::vector<const char *> argv = Argv();
	for (int i = 0; i < 4; i++) ASSERT_TRUE(Com_InitIncremental(int(argv.size()), argv.data()));  // init, steps 0-2
	EXPECT_EQ(commonLocal.StartupStepsDone(), 3);
	commonLocal.Shutdown();
	// Nothing to undo for a step that did not run: a session Shutdown in the list would be one
	// without its Init.
	EXPECT_TRUE(calls.empty()) << "the session's step never ran";
	EXPECT_EQ(commonLocal.StartupStepsDone(), 0);
	EXPECT_EQ(Boot(), 15) << "and a boot after it starts from the beginning";
}

// An error out of a step leaves the step part way: the shutdown undoes it
// as it undoes the steps before it, but a configuration read only in part
// is not written over the saved one.
TEST_F(StartupTest, AStepCutShortByAnErrorIsUndoneByTheShutdown) {
	game.initFails = true;
	// The error passes through the boot to its caller, with the session's step entered but not
	// finished.
	EXPECT_THROW(Boot(), kaException);
	commonLocal.Shutdown();
	// The session is shut down although its Init threw, since it may have set up part of itself.
	EXPECT_EQ(calls, (std::vector<std::string>{"session Init", "session Shutdown"}));
	EXPECT_EQ(commonLocal.StartupStepsDone(), 0);

	const std::string saved = "seta sample_saved \"1\"\n";
	// The second half stops the configuration step: the variable has been changed to 2 when the
	// fatal error comes, so a write at shutdown would replace the saved 1.
	tree.Write("save/base/skarn.cfg", saved);
	tree.Write("base/default.cfg", "seta sample_saved 2\nfatal\n");
	std::vector<const char *> argv = Argv();
	// The first call alone brings up the command system; the command must be added after it and
	// before the configuration step reads the file.
	ASSERT_TRUE(Com_InitIncremental(int(argv.size()), argv.data()));
	cmdSystem->AddCommand("fatal", Fatal_f, CMD_FL_SYSTEM, "raises a fatal error");
	EXPECT_THROW(while (Com_InitIncremental(int(argv.size()), argv.data())) {}, TestFatalError);
	// No shutdown is called between the error and this check: the fatal error has already undone
	// the steps.
	EXPECT_EQ(commonLocal.StartupStepsDone(), 0);
	std::ifstream in(tree.Path("save/base/skarn.cfg"));
	EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), saved);
}

TEST_F(StartupTest, AConfigurationThatErrorsInEveryLineStopsNothing) {
	std::string lines;
	for (int i = 0; i < 50; i++) lines += "fail " + std::to_string(i) + "\n";
	tree.Write("base/default.cfg", lines + "set after_failures 1\n");
	std::vector<const char *> argv = Argv();
	ASSERT_TRUE(Com_InitIncremental(int(argv.size()), argv.data()));
	cmdSystem->AddCommand("fail", Fail_f, CMD_FL_SYSTEM, "raises a drop error");
	// Starts at 1 for the call above and counts only the calls that ask for more, so 14 here is
	// the same boot as the 15 of Boot.
	int n = 1;
	EXPECT_NO_THROW(while (Com_InitIncremental(int(argv.size()), argv.data())) n++;);
	EXPECT_EQ(n, 14);
	EXPECT_STREQ(cvarSystem->GetCVarString("after_failures"), "1");
	EXPECT_NE(logged.find("ERROR: line 49 failed"), std::string::npos);
	EXPECT_TRUE(commonLocal.IsInitialized());
}

TEST_F(StartupTest, TheFrameCatchesADropErrorAndTheNextFrameRuns) {
	Boot();
	game.errorAtFrame = 2;
	commonLocal.Frame();
	EXPECT_NO_THROW(commonLocal.Frame());
	EXPECT_NE(logged.find("ERROR: frame 2 went wrong"), std::string::npos);
	// After the error the session is stopped and the menu opened, so the player is not left in a
	// broken game.
	EXPECT_EQ(calls, (std::vector<std::string>{"session Init", "session StartMenu", "session Stop", "session StartMenu"}));
	commonLocal.Frame();
	EXPECT_EQ(game.frames, 3);
	EXPECT_EQ(game.screens, 2) << "the failed frame drew nothing";
}

TEST_F(StartupTest, ACommandLineThatStartsAGameOpensNoMenu) {
	for (const char *starter : {"map", "devmap", "playDemo", "connect", "loadGame"}) {
		calls.clear();
		// The set before the starter must not count as one itself. The joined string is a
		// temporary, which lives until the end of this statement and so through the whole boot.
		Boot({"+set", "developer", "0", (std::string("+") + starter).c_str(), "x"});
		EXPECT_EQ(calls, (std::vector<std::string>{"session Init"})) << starter;
		// Each pass needs a full boot, so the engine goes down before the next starter.
		commonLocal.Shutdown();
	}
}

TEST_F(StartupTest, CommandLineCommandsRunAfterTheStartUpAndTheirSetsBefore) {
	Boot({"+set", "sample_line", "7", "+echo", "from", "the", "line"});
	EXPECT_STREQ(cvarSystem->GetCVarString("sample_line"), "7");
	EXPECT_EQ(logged.find("from the line"), std::string::npos) << "buffered, not yet run";
	commonLocal.Frame();
	EXPECT_NE(logged.find("from the line\n"), std::string::npos);
}

TEST_F(StartupTest, TheConfigurationIsWrittenOnlyWhenAnArchivedVariableChanged) {
	Boot();
	const std::string config = tree.Path("save/base/skarn.cfg");
	struct stat st;
	commonLocal.Frame();
	// A result other than 0 means the file does not exist.
	EXPECT_NE(stat(config.c_str(), &st), 0) << "nothing changed since the configuration was read";
	// The archive flag is what marks the configuration as changed; the write itself waits for the
	// next frame.
	cvarSystem->SetCVarString("sample_archived", "5", CVAR_ARCHIVE);
	commonLocal.Frame();
	EXPECT_EQ(stat(config.c_str(), &st), 0);
}

// The frame finishes what the file system's worker did: a written file's slot
// comes back, so a game that writes a picture a frame never runs out of them.
TEST_F(StartupTest, TheFrameGivesFinishedBackgroundWritesTheirSlotsBack) {
	Boot();
	// A deadline, so that slots which never come back fail the assertion below instead of hanging
	// the test.
	const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	for (int i = 0; i < 40; i++) {
		while (!fileSystem->BackgroundDownloadAvailable() && std::chrono::steady_clock::now() < give_up) {
			// Running a frame is what gives back the slots of finished writes; waiting alone would
			// not free any.
			commonLocal.Frame();
			std::this_thread::yield();
		}
		// The write goes on after the call returns, so each file gets a heap buffer of its own,
		// and the test does not touch or free it once it is handed over.
		void *buffer = Mem_Alloc(4);
		memcpy(buffer, "shot", 4);
		const std::string name = "shots/" + std::to_string(i) + ".tga";
		ASSERT_TRUE(fileSystem->WriteFileInBackground(name.c_str(), buffer, 4)) << name;
	}
	// The last writes may still be under way; after the shutdown all 40 files must be complete.
	commonLocal.Shutdown();
	for (int i = 0; i < 40; i++) {
		EXPECT_EQ(TempDir::Read(tree.Path("save/base/shots/" + std::to_string(i) + ".tga")), "shot") << i;
	}
}

TEST_F(StartupTest, TheMachineSpecStepSetsThePresetsOfTheDetectedSpec) {
	Boot();
	// The double reports 512 MB, which gives spec 1, and the boot has already applied its presets.
	EXPECT_EQ(cvarSystem->GetCVarInteger("com_machineSpec"), 1) << "512 MB";
	EXPECT_STREQ(cvarSystem->GetCVarString("image_downSizeBump"), "1");
	EXPECT_STREQ(cvarSystem->GetCVarString("image_downSizeBumpLimit"), "256");
	// each spec's presets; below the lowest counts as it, above the highest as it
	struct Case {
		int spec;
		const char *downSize, *downSizeBump, *bumpLimit, *ignoreHighQuality;
	} cases[] = {{-1, "1", "1", "128", "1"}, {0, "1", "1", "128", "1"}, {1, "0", "1", "256", "0"},
		{2, "0", "0", "128", "0"}, {3, "0", "0", "128", "0"}, {9, "0", "0", "128", "0"}};
	// The rows run on the same engine, so a spec must also put back what the one before changed:
	// spec 1 has to return image_downSize from 1 to 0.
	for (const Case &c : cases) {
		cvarSystem->SetCVarInteger("com_machineSpec", c.spec);
		Run("execMachineSpec");
		EXPECT_STREQ(cvarSystem->GetCVarString("image_downSize"), c.downSize) << c.spec;
		EXPECT_STREQ(cvarSystem->GetCVarString("image_downSizeBump"), c.downSizeBump) << c.spec;
		EXPECT_STREQ(cvarSystem->GetCVarString("image_downSizeBumpLimit"), c.bumpLimit) << c.spec;
		EXPECT_STREQ(cvarSystem->GetCVarString("image_ignoreHighQuality"), c.ignoreHighQuality) << c.spec;
	}
}

TEST_F(StartupTest, ReloadEngineRestartsTheGameOverTheNewSearchPathsThenRunsWhatWasKept) {
	RecordingGame recording;
	kaGame *oldGame = ::game;
	::game = &recording;
	Boot();
	cmdSystem->AddCommand("probe", Probe_f, CMD_FL_SYSTEM, "");
	// a file of a game directory the running search paths do not hold
	tree.Write("mod/only.txt", "the mod's");
	// -1 means not found: the file is on disk, but the search paths were built without mod, and
	// changing fs_game does not rebuild them by itself.
	EXPECT_EQ(fileSystem->ReadFile("only.txt", nullptr), -1);
	cvarSystem->SetCVarString("fs_game", "mod");

	calls.clear();
	// Only stores the command; the next frame does the reload and runs it afterwards, when the new
	// game is up.
	cmdSystem->SetupReloadEngine(kaCmdArgs("probe after the reload", false));
	commonLocal.Frame();
	EXPECT_EQ(calls, (std::vector<std::string>{"session Stop", "game Shutdown", "game Init", "probe after the reload"}));
	// The length of "the mod's", now found through the rebuilt search paths.
	EXPECT_EQ(fileSystem->ReadFile("only.txt", nullptr), 9);

	// from the mods menu: the reload ends at the menu
	calls.clear();
	Run("reloadEngine menu");
	// No probe this time: the kept command ran once and was not kept for a second reload.
	EXPECT_EQ(calls, (std::vector<std::string>{"session Stop", "game Shutdown", "game Init", "session StartMenu"}));
	// The engine goes down while the local double is still the game, and only then does the old
	// pointer return.
	commonLocal.Shutdown();
	::game = oldGame;
}

TEST_F(StartupTest, TheGuiFrameRunsTheSessionsFrameAndTheCommandsOnlyWhenAsked) {
	Boot();
	cmdSystem->AddCommand("probe", Probe_f, CMD_FL_SYSTEM, "");
	calls.clear();
	cmdSystem->BufferCommandText(CMD_EXEC_APPEND, "probe buffered\n");
	commonLocal.GUIFrame(false, false);
	// The session's frame runs with both arguments false as well; only the command buffer depends
	// on them.
	EXPECT_EQ(game.frames, 1);
	EXPECT_TRUE(calls.empty()) << "the buffer waits";
	commonLocal.GUIFrame(true, true);
	EXPECT_EQ(game.frames, 2);
	EXPECT_EQ(calls, std::vector<std::string>{"probe buffered"});
	EXPECT_EQ(game.screens, 0) << "the frame that runs it draws the screen";
}

}  // namespace
