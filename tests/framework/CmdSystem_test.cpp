/*
 * Drives the command system through the global cmdSystem and checks what ran, in which order, and
 * what was printed. Most tests hand text to Run or BufferCommandText, then compare recorded, which
 * the handler Rec_f fills, and the printed text, taken from the result of Run or from logged. The
 * recorded, selfRuns and offered variables live at namespace scope and outlast a test, so each has
 * to be reset before it is used.
 */
#include "kalib/services/CmdSystem.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/EngineCore.h"

namespace {

// What the command "rec" was run with, one entry per run: its arguments joined.
std::vector<std::string> recorded;

// Keeps the arguments as the tokenizer left them, without the command's name, so a test sees how
// quotes, spaces and separators were treated and not the raw text.
void Rec_f(const kaCmdArgs &args) {
	recorded.push_back(args.Args());
}

void Other_f(const kaCmdArgs &) {}

// Raises a drop error from inside a handler, so the exception passes through the command buffer's
// own loop on its way out.
void Fail_f(const kaCmdArgs &) {
	common->Error("failing on purpose");
}

// Registers rec anew for each test and empties recorded by hand, since a new fixture object does
// not reset a variable outside it.
class CmdTest : public EngineCoreTest {
protected:
	void SetUp() override {
		// The base set-up goes first, because AddCommand below needs a command system that is
		// ready for use.
		EngineCoreTest::SetUp();
		recorded.clear();
		cmdSystem->AddCommand("rec", Rec_f, CMD_FL_SYSTEM, "records its arguments");
	}
};

TEST_F(CmdTest, TheThreeModesRunInTheirOrder) {
	cmdSystem->BufferCommandText(CMD_EXEC_APPEND, "rec appended");
	cmdSystem->BufferCommandText(CMD_EXEC_INSERT, "rec inserted");
	// CMD_EXEC_NOW runs before the call returns and leaves the two buffered lines waiting. The
	// inserted line then runs ahead of the appended one, although it was buffered later.
	cmdSystem->BufferCommandText(CMD_EXEC_NOW, "rec now");
	EXPECT_EQ(recorded, std::vector<std::string>{ "now" });
	cmdSystem->ExecuteCommandBuffer();
	EXPECT_EQ(recorded, (std::vector<std::string>{ "now", "inserted", "appended" }));

	// texts without a line end still run as lines of their own
	recorded.clear();
	cmdSystem->BufferCommandText(CMD_EXEC_APPEND, "rec a");
	cmdSystem->BufferCommandText(CMD_EXEC_APPEND, "rec b");
	cmdSystem->ExecuteCommandBuffer();
	EXPECT_EQ(recorded, (std::vector<std::string>{ "a", "b" }));

	// a text run at once is one command line: no ';' or line splits it
	recorded.clear();
	cmdSystem->BufferCommandText(CMD_EXEC_NOW, "rec x; quit\nrec y");
	// The ';' survives as a token of its own and the line end counts as plain space, so joining
	// the arguments with single spaces gives "x ; quit rec y".
	EXPECT_EQ(recorded, std::vector<std::string>{ "x ; quit rec y" });
}

TEST_F(CmdTest, LinesSplitAtLineEndsAndAtSemicolonsOutsideQuotes) {
	struct Case {
		const char *text;
		std::vector<std::string> runs;
	};
	// The table covers the separators and their exceptions: empty commands between semicolons are
	// skipped, a "//" swallows the rest of its line including any ';', and a single '/' is
	// ordinary text.
	const Case cases[] = {
		{ "rec 1; rec 2", { "1", "2" } },
		{ "rec \"a;b\"; rec c", { "a;b", "c" } },
		{ "rec a\nrec b\r\nrec c", { "a", "b", "c" } },
		{ ";;rec a;;", { "a" } },
		{ "rec a // a comment; rec b\nrec c", { "a", "c" } },
		{ "// rec a; rec b", {} },
		{ "rec a/b;rec c", { "a/b", "c" } },
	};
	for (const Case &c : cases) {
		recorded.clear();
		Run(c.text);
		EXPECT_EQ(recorded, c.runs) << c.text;
	}
	// a quote left open keeps the ';' inside: the line runs once, up to its end
	recorded.clear();
	Run("rec \"open; rec d\nrec e");
	// Only the number of runs and the second one are checked, which leaves open what exactly the
	// unclosed quote yields as an argument.
	ASSERT_EQ(recorded.size(), 2u);
	EXPECT_EQ(recorded[1], "e");
}

TEST_F(CmdTest, TextThatDoesNotFitIsDroppedWithAMessage) {
	// The padding makes one text fit and two not: "rec first" takes 40009 characters, and a second
	// text of about that size finds no room behind or before it.
	const std::string big(40000, ' ');
	Run("");
	cmdSystem->BufferCommandText(CMD_EXEC_APPEND, (big + "rec first").c_str());
	logged.clear();
	cmdSystem->BufferCommandText(CMD_EXEC_APPEND, (big + "rec second").c_str());
	cmdSystem->BufferCommandText(CMD_EXEC_INSERT, (big + "rec third").c_str());
	// The reported size is one more than the length of the text: 40000 + 10 + 1 = 40011 for "rec
	// second", and 40000 + 9 + 1 = 40010 for "rec third". A text is dropped whole, and what was
	// buffered earlier stays intact.
	EXPECT_EQ(logged,
		"kaCmdSystemLocal::BufferCommandText: buffer overflow, 40011 bytes of text dropped\n"
		"kaCmdSystemLocal::BufferCommandText: buffer overflow, 40010 bytes of text dropped\n");
	cmdSystem->ExecuteCommandBuffer();
	EXPECT_EQ(recorded, std::vector<std::string>{ "first" });

	// the buffer holds as many short commands as fit, and runs them in one go
	std::string many;
	for (int i = 0; i < 6000; i++) {
		many += "rec ";
		// A single digit keeps each command at 6 bytes, so the whole text is 6000 * 6 = 36000
		// bytes and stays below the size that fitted above.
		many += std::to_string(i % 10);
		many += ";";
	}
	recorded.clear();
	Run(many.c_str());
	EXPECT_EQ(recorded.size(), 6000u);
}

TEST_F(CmdTest, DispatchGoesToCommandsThenVariablesThenReportsUnknown) {
	// Command names match without regard to case.
	EXPECT_EQ(Run("REC case"), "");
	EXPECT_EQ(recorded, std::vector<std::string>{ "case" });
	EXPECT_EQ(Run("nope 1 2"), "Unknown command 'nope'\n");
	// A variable's name alone prints its value and description; with an argument, as below, it
	// sets the value.
	EXPECT_EQ(Run("com_machineSpec"), "\"com_machineSpec\" is \"-1\", default \"-1\"\n"
		"  hardware class: -1 not yet detected, 0 low, 1 medium, 2 high, 3 ultra\n");
	Run("com_machineSpec 2");
	EXPECT_EQ(com_machineSpec.GetInteger(), 2);

	logged.clear();
	cmdSystem->AddCommand("rec", Rec_f, 0, "the same handler again");
	EXPECT_EQ(logged, "");
	// "Rec" collides with "rec" because names ignore case. Only a different handler is reported;
	// adding the same one again is silent.
	cmdSystem->AddCommand("Rec", Other_f, 0, "another handler");
	EXPECT_EQ(logged, "kaCmdSystemLocal::AddCommand: Rec already defined\n");

	cmdSystem->AddCommand("gameOne", Other_f, CMD_FL_GAME, "");
	// Carries two flags to show that one matching flag is enough for RemoveFlaggedCommands to take
	// the command away.
	cmdSystem->AddCommand("gameTwo", Other_f, CMD_FL_GAME | CMD_FL_CHEAT, "");
	cmdSystem->RemoveFlaggedCommands(CMD_FL_GAME);
	EXPECT_EQ(Run("gameOne"), "Unknown command 'gameOne'\n");
	EXPECT_EQ(Run("gameTwo"), "Unknown command 'gameTwo'\n");
	cmdSystem->RemoveCommand("rec");
	EXPECT_EQ(Run("rec"), "Unknown command 'rec'\n");
}

TEST_F(CmdTest, CheatAndToolCommandsAreRefusedInMultiplayer) {
	cmdSystem->AddCommand("cheatRec", Rec_f, CMD_FL_CHEAT, "");
	cmdSystem->AddCommand("toolRec", Rec_f, CMD_FL_TOOL, "");
	// From here on the engine counts as being in multiplayer. A refused command is skipped with a
	// message, and the rest of the line still runs, so rec 3 gets through.
	Com_SetMultiplayerQuery([] { return true; });
	EXPECT_EQ(Run("cheatRec 1; toolRec 2; rec 3"),
		"Command 'cheatRec' not valid in multiplayer mode.\n"
		"Command 'toolRec' not valid in multiplayer mode.\n");
	EXPECT_EQ(recorded, std::vector<std::string>{ "3" });
	cvarSystem->SetCVarBool("net_allowCheats", true);
	Run("cheatRec 4; toolRec 5");
	// Without a query the game is not multiplayer, so cheatRec 6 runs even though net_allowCheats
	// is off again.
	Com_SetMultiplayerQuery(nullptr);
	cvarSystem->SetCVarBool("net_allowCheats", false);
	Run("cheatRec 6");
	EXPECT_EQ(recorded, (std::vector<std::string>{ "3", "4", "5", "6" }));
}

TEST_F(CmdTest, ExecRunsFilesAndCutsRecursion) {
	services.files.AddFile("a.cfg", "rec a1\nexec b\nrec a2\n");
	services.files.AddFile("b.cfg", "rec b1; exec a.cfg; rec b2");
	services.files.AddFile("self.cfg", "rec self\nexec self\n");
	// The explicit length is needed because a string built from the literal alone would end at the
	// first NUL: 6 + 1 + 8 + 1 + 6 = 22 bytes.
	services.files.AddFile(std::string("nul.cfg"), std::string("rec n1\0exec nul\0rec n2", 22));

	EXPECT_EQ(Run("exec a; rec after"),
		"execing a.cfg\nexecing b.cfg\nexec: a.cfg is already being executed; not run again\n");
	// A script's text runs in place, ahead of whatever followed its exec. So b.cfg runs between a1
	// and a2, its exec of a.cfg is refused while a.cfg is unfinished, and "after" comes last.
	EXPECT_EQ(recorded, (std::vector<std::string>{ "a1", "b1", "b2", "a2", "after" }));

	recorded.clear();
	EXPECT_EQ(Run("exec self.cfg"), "execing self.cfg\nexec: self.cfg is already being executed; not run again\n");
	EXPECT_EQ(recorded, std::vector<std::string>{ "self" });

	// NUL bytes of a file are line ends, not the end of the file's execution
	recorded.clear();
	EXPECT_EQ(Run("exec nul"), "execing nul.cfg\nexec: nul.cfg is already being executed; not run again\n");
	EXPECT_EQ(recorded, (std::vector<std::string>{ "n1", "n2" }));

	// once a file is done it may run again
	recorded.clear();
	// The second exec is accepted because the first has used up its text by then; only the exec
	// inside each run is refused.
	Run("exec self; exec self");
	EXPECT_EQ(recorded, (std::vector<std::string>{ "self", "self" }));

	EXPECT_EQ(Run("exec missing"), "couldn't exec missing.cfg\n");
	EXPECT_EQ(Run("exec"), "exec <filename> : execute a script file\n");

	// a file too big for the buffer is refused
	std::string big;
	for (int i = 0; i < 100000; i++) {
		big += "rec x\n";
	}
	services.files.AddFile("big.cfg", big);
	recorded.clear();
	// The file holds 100000 * 6 = 600000 bytes, and the message counts one more. No part of it
	// runs.
	EXPECT_EQ(Run("exec big"), "execing big.cfg\n"
		"kaCmdSystemLocal::BufferCommandText: buffer overflow, 600001 bytes of text dropped\n");
	EXPECT_TRUE(recorded.empty());
	// The count has to be back at zero even though the last file was refused, so that path must
	// release what it read as well.
	EXPECT_EQ(services.files.buffersOut, 0);
}

TEST_F(CmdTest, ExecNestingIsBounded) {
	// a chain of distinct files, each executing the next
	for (int i = 0; i < 40; i++) {
		// Each file has a different name, so the check for a file already being executed never
		// applies and only the depth limit can stop the chain.
		services.files.AddFile("n" + std::to_string(i) + ".cfg", "rec " + std::to_string(i) + "\nexec n" +
			std::to_string(i + 1) + "\n");
	}
	const std::string out = Run("exec n0");
	EXPECT_NE(out.find("exec: n32.cfg not run: scripts nested more than 32 deep\n"), std::string::npos);
	// n0 to n31 make 32 runs; n32 is the first one refused.
	EXPECT_EQ(recorded.size(), 32u);
}

// Kept outside the test so that the handlers, which capture nothing, can count in it.
int selfRuns;

TEST_F(CmdTest, CommandsThatRunThemselvesEnd) {
	// at once, from inside itself: cut at the nesting limit
	selfRuns = 0;
	cmdSystem->AddCommand("selfNow", [](const kaCmdArgs &) {
		selfRuns++;
		cmdSystem->BufferCommandText(CMD_EXEC_NOW, "selfNow");
	}, 0, "");
	EXPECT_EQ(Run("selfNow"), "kaCmdSystemLocal: commands nested more than 32 deep; 'selfNow' not run\n");
	EXPECT_EQ(selfRuns, 32);

	// buffered again each time: each ExecuteCommandBuffer ends all the same
	selfRuns = 0;
	cmdSystem->AddCommand("selfAgain", [](const kaCmdArgs &) {
		selfRuns++;
		cmdSystem->BufferCommandText(CMD_EXEC_APPEND, "selfAgain");
	}, 0, "");
	Run("selfAgain");
	// The exact number of rounds is left open; the test only asks for many runs and for the call
	// to return.
	EXPECT_GT(selfRuns, 1000);
	const int afterFirst = selfRuns;
	// Text may still be buffered after the call ended. With the command gone, the next Run can use
	// that text up without reaching the handler.
	cmdSystem->RemoveCommand("selfAgain");
	Run("");
	EXPECT_EQ(selfRuns, afterFirst);
}

TEST_F(CmdTest, WaitHoldsTheRestForLaterFrames) {
	Run("rec 1; wait; rec 2; wait 3; rec 3");
	EXPECT_EQ(recorded, std::vector<std::string>{ "1" });
	cmdSystem->ExecuteCommandBuffer();
	EXPECT_EQ(recorded, (std::vector<std::string>{ "1", "2" }));
	// "wait 3" holds the rest through two more calls and lets it go on the third, so the size is
	// still 2 before each call. A bare wait, as above, lasts until the next call.
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(recorded.size(), 2u);
		cmdSystem->ExecuteCommandBuffer();
	}
	EXPECT_EQ(recorded, (std::vector<std::string>{ "1", "2", "3" }));
}

TEST_F(CmdTest, ADropErrorEndsTheCommandAndKeepsTheRest) {
	cmdSystem->AddCommand("fail", Fail_f, 0, "");
	cmdSystem->BufferCommandText(CMD_EXEC_APPEND, "rec 1; fail; rec 2");
	EXPECT_THROW(cmdSystem->ExecuteCommandBuffer(), kaException);
	EXPECT_EQ(recorded, std::vector<std::string>{ "1" });
	// The failing command was taken out of the buffer before it ran, so this call goes on with rec
	// 2 and does not fail again.
	cmdSystem->ExecuteCommandBuffer();
	EXPECT_EQ(recorded, (std::vector<std::string>{ "1", "2" }));
}

TEST_F(CmdTest, EchoAndQuit) {
	EXPECT_EQ(Run("echo hello   \"big world\""), "hello big world\n");
	Run("quit");
	EXPECT_EQ(tavro_test::testHost.quits, 1);
}

TEST_F(CmdTest, ReloadRunsTheKeptCommandAfterwards) {
	EXPECT_FALSE(cmdSystem->PostReloadEngine());
	// Besides keeping these arguments, the call buffers a reloadEngine command. None is registered
	// here, so Run reports it as unknown.
	cmdSystem->SetupReloadEngine(kaCmdArgs("rec after reload", false));
	EXPECT_EQ(Run(""), "Unknown command 'reloadEngine'\n");
	// Answers true when a kept command was there to run, and uses it up: the next call answers
	// false.
	EXPECT_TRUE(cmdSystem->PostReloadEngine());
	EXPECT_EQ(recorded, std::vector<std::string>{ "after reload" });
	EXPECT_FALSE(cmdSystem->PostReloadEngine());
}

std::vector<std::string> offered;

// Stores each offer as a string of its own, so it does not matter how long the caller's text
// lives.
void Offer(const char *s) {
	offered.push_back(s);
}

// The nullptr marks the end of the list for ArgCompletion_String. The array stands outside the
// test because a template argument needs an object with static storage.
const char *colours[] = { "red", "green", nullptr };

TEST_F(CmdTest, BooleanCompletionOffersZeroAndOne) {
	offered.clear();
	// The half-typed "tr" is replaced, not matched: both offers are built from the command name
	// alone.
	kaCmdSystem::ArgCompletion_Boolean(kaCmdArgs("r_fullscreen tr", false), Offer);
	EXPECT_EQ(offered, (std::vector<std::string>{"r_fullscreen 0", "r_fullscreen 1"}));
}

TEST_F(CmdTest, CompletionsOfferWholeCommandLines) {
	offered.clear();
	cmdSystem->CommandCompletion(Offer);
	EXPECT_NE(std::find(offered.begin(), offered.end(), "exec"), offered.end());
	EXPECT_NE(std::find(offered.begin(), offered.end(), "rec"), offered.end());

	offered.clear();
	kaCmdSystem::ArgCompletion_Integer<0, 2>(kaCmdArgs("level", false), Offer);
	kaCmdSystem::ArgCompletion_String<colours>(kaCmdArgs("paint", false), Offer);
	kaCmdSystem::ArgCompletion_Boolean(kaCmdArgs("flag", false), Offer);
	EXPECT_EQ(offered, (std::vector<std::string>{ "level 0", "level 1", "level 2", "paint red",
		"paint green", "flag 0", "flag 1" }));

	services.files.AddFile("maps/a.map", "");
	services.files.AddFile("maps/a.txt", "");
	services.files.AddFile("maps/sub/b.map", "");
	services.files.AddFile("autoexec.cfg", "");
	struct Case {
		const char *line;
		std::vector<std::string> offers;
	};
	cmdSystem->AddCommand("map", Other_f, 0, "", kaCmdSystem::ArgCompletion_MapName);
	// Folders come first and end in '/', so completion can go on inside them. Map offers leave out
	// the "maps/" prefix and files such as a.txt, while exec starts at the root. A command added
	// without a completion function offers nothing.
	const Case cases[] = {
		{ "map ", { "map sub/", "map a.map" } },
		{ "map sub/", { "map sub/b.map" } },
		{ "exec ", { "exec maps/", "exec autoexec.cfg" } },
		{ "rec x", {} },
	};
	for (const Case &c : cases) {
		offered.clear();
		cmdSystem->ArgCompletion(c.line, Offer);
		EXPECT_EQ(offered, c.offers) << c.line;
	}
}

}  // namespace
