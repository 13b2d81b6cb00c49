// GUI script commands read from GUI text: set with its command, print and
// variable forms, parameters bound after the file ("gui::", "$", "#str_",
// materials and sounds loaded with the GUI), transitions converting a
// rectangle between parents, if without expressions, the remaining commands,
// reports for unknown commands and wrong counts, and the list's save record.
#include "GuiTestSupport.h"
#include "framework/services/sound.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/File.h"
#include "support/NullSoundSystem.h"
#include "ui/GuiScript.h"

namespace {

// The tests put script statements into the onAction block of a window w, run that block and check
// the command text it leaves, the window variables it changes and the warnings it logs. Run loads
// a fresh GUI each time, so window and script pointers from an earlier call are no longer valid,
// while GUI state keys, the GUI time, console variables and the log carry over within a test. The
// fixture also replaces the global session with one whose sound world records direct plays, and
// registers a disconnect command that only counts its calls.
struct RecordingWorld : public tavro_test::NullSoundWorld {
	void PlayShaderDirectly(const char *name, int channel) override { played.push_back(name + (":" + std::to_string(channel))); }
	std::vector<std::string> played;
};

struct SoundSession : public tavro_test::TestSession {
	kaSoundWorld *SoundWorld() override { return &world; }
	RecordingWorld world;
};

// At namespace level because the command's lambda captures nothing; SetUp sets it back to 0 for
// each test.
int disconnects = 0;

class GuiScript : public gui_test::GuiTextTest {
protected:
	void SetUp() override {
		GuiTextTest::SetUp();
		oldSession = session;
		session = &testSession;
		disconnects = 0;
		cmdSystem->AddCommand("disconnect", [](const kaCmdArgs &) { disconnects++; }, 0, "");
	}
	void TearDown() override {
		// The global must stop pointing at testSession, a member of the fixture, before the
		// fixture goes away.
		session = oldSession;
		GuiTextTest::TearDown();
	}
	// Runs the onAction block of a window w holding the items, under a
	// desktop that also holds the extra windows; answers its command text.
	std::string Run(const std::string &action, const std::string &extra = "", const std::string &items = "") {
		EXPECT_TRUE(Load("windowDef Desktop { rect 0, 0, 640, 480 " + extra + " windowDef w { " + items +
			" onAction { " + action + " } } }"));
		kaWindow *w = Win("w");
		// A text that matches no expected command, so a failed load shows up in the comparison
		// instead of crashing.
		if (!w) return "(no window)";
		// Starts from an empty command, so the answer holds only what this run added.
		w->cmd = "";
		w->RunScript(kaWindow::ON_ACTION);
		return w->cmd.c_str();
	}
	SoundSession testSession;
	kaSession *oldSession = nullptr;
};

TEST_F(GuiScript, SetQueuesCommandsPrintsOrSetsAVariable) {
	EXPECT_EQ(Run("set \"cmd\" \"play\";"), "play");
	// The first parameter goes in bare and each further one in quotes.
	EXPECT_EQ(Run("set \"cmd\" \"play\" \"a b\" \"c\";"), "play \"a b\" \"c\"");
	// The destination name matches in any case, and a second command is joined to the first with "
	// ; ".
	EXPECT_EQ(Run("set \"CMD\" \"one\"; set \"cmd\" \"two\";"), "one ; two");
	TakeLogged();
	Run("set \"print\" \"a\" \"b\";");
	EXPECT_NE(logged.find("GUI debug: a b \n"), std::string::npos);

	// The items give w variables of its own for the set to reach, and the second run's forecolor
	// also comes with a register.
	Run("set \"text\" \"hello\";", "", "text \"x\" forecolor 1, 1, 1, 1");
	EXPECT_STREQ(Win("w")->text.c_str(), "hello");
	EXPECT_FALSE(Win("w")->text.GetEval());
	Run("set \"forecolor\" \"0 1 0 1\";", "", "forecolor 1, 0, 0, 1");
	// Evaluates the registers by force: if the colour were still tied to its register, the red
	// from the GUI text would overwrite the green just set.
	Win("w")->EvalRegs(-1, true);
	EXPECT_EQ(Win("w")->foreColor.Value(), kaVec4(0, 1, 0, 1)) << "the colour's register no longer drives it";
}

TEST_F(GuiScript, QuotedParametersCannotEndTheirWord) {
	// Inside the quoted word the double quote becomes a single one and the line feed a space, so
	// the semicolon stays part of the parameter and starts no new command.
	gui.SetStateString("name", "x\" ; quit\nbind");
	EXPECT_EQ(Run("set \"cmd\" \"say\" \"gui::name\";"), "say \"x' ; quit bind\"");
}

TEST_F(GuiScript, ParametersAreBoundAfterTheFile) {
	commonLocal.LanguageDict().AddKeyVal("#str_91000", "Translated");
	gui.SetStateString("title", "from state");
	Run("set \"text\" \"gui::title\";");
	EXPECT_STREQ(Win("w")->text.c_str(), "from state");
	gui.SetStateString("title", "changed");
	Win("w")->UpdateWinVars();  // what the window's time pass does
	// Runs the set once more so that the refreshed parameter reaches the text.
	Win("w")->RunScript(kaWindow::ON_ACTION);
	EXPECT_STREQ(Win("w")->text.c_str(), "changed") << "the parameter is bound to the key";

	Run("set \"text\" \"$src::text\"; set \"nothing\" \"$nowhere\";", "windowDef src { text \"copied\" onAction { } }");
	EXPECT_STREQ(Win("w")->text.c_str(), "copied");
	// Parameter 0 is the destination. Since "nothing" names no variable, the statement holds its
	// own text there, and running the set has written the source "$nowhere" into it.
	kaGuiScript *second = (*Win("w")->scripts[kaWindow::ON_ACTION])[1];
	EXPECT_STREQ(second->Parm(0)->c_str(), "$nowhere") << "an unknown $ keeps its text, and a destination that "
		"names no variable is the statement's own text";
	Run("set \"text\" \"#str_91000\";");
	EXPECT_STREQ(Win("w")->text.c_str(), "Translated");

	Run("set \"background\" \"guis/a\" \"guis/b\";");
	EXPECT_EQ(decls.materials["guis/b"]->sort, float(SORT_GUI)) << "background names are loaded with the GUI";
	// The word after a play is taken as a sound name; the second play has no word after it.
	Run("set \"cmd\" \"play snd_x ; play\";");
	EXPECT_EQ(decls.sounds, std::vector<std::string>{"snd_x"}) << "a play at the end loads nothing";
	// a command text that does not read as tokens loads what it can, and the GUI still loads
	EXPECT_EQ(Run("set \"cmd\" \"play \\\"snd_y\";"), "play \"snd_y");
}

TEST_F(GuiScript, NamesAnyCaseReportsAndStatementEnds) {
	// The brace inside the action already closes onAction, so the braces Run appends close w and
	// the desktop and leave one over.
	Run("SETFOCUS \"other\"; set \"text\" \"x\" }", "windowDef other { onAction { } }");
	EXPECT_EQ(gui.GetDesktop()->focusedChild, Win("other"));
	EXPECT_STREQ(Win("w")->text.c_str(), "x") << "a statement ended by the block's brace";

	// Empties the log, because the next check compares the whole list of warnings.
	TakeLogged();
	Run("foo 1; set \"cmd\" \"after\";");
	EXPECT_EQ(Warnings(), std::vector<std::string>{"file guis/test.gui, line 1: Unknown script call foo"});
	// A start and an end value but no time: both the parameter count and the definition are
	// reported, and no transition is started.
	Run("transition \"rect\" \"0 0 1 1\" \"1 1 1 1\";");
	EXPECT_TRUE(Warned("incorrect number of parameters for script transition"));
	EXPECT_TRUE(Warned("Window w in gui guis/test.gui has a bad transition definition"));
	EXPECT_TRUE(Win("w")->transitions.Num() == 0);
}

TEST_F(GuiScript, TransitionsConvertARectangleBetweenParents) {
	const std::string extra =
		"windowDef a { rect 100, 50, 10, 10 windowDef b { rect 5, 5, 10, 10 text \"1 2 3 4\" onAction { } } onAction { } }";
	// The first source is a rectangle and is converted between the parents' spaces; the second is
	// a text, "1 2 3 4", read as four numbers.
	Run("transition \"rect\" \"$b::rect\" \"0 0 1 1\" \"100\"; transition \"forecolor\" \"$b::text\" \"1 1 1 1\" \"50\" "
		"\"0.5\" \"0.25\";",
		extra, "rect 20, 30, 40, 40");
	kaWindow *w = Win("w");
	ASSERT_EQ(w->transitions.Num(), 2);
	EXPECT_TRUE(w->GetFlags() & WIN_INTRANSITION);
	// b's rect in a's client space, to the screen, into w's parent (the desktop) space
	EXPECT_EQ(w->transitions[0].interp.GetStartValue(), kaVec4(105, 55, 10, 10));
	EXPECT_EQ(w->transitions[0].data, &w->rect);
	// The rectangle is released from its registers, so that they do not write over the moving
	// value.
	EXPECT_FALSE(w->rect.GetEval());
	EXPECT_EQ(w->transitions[1].interp.GetStartValue(), kaVec4(1, 2, 3, 4)) << "any other variable by its text";
	// The acceleration is given as a fraction of the time: 0.5 of 50 is 25.
	EXPECT_FLOAT_EQ(w->transitions[1].interp.GetAcceleration(), 25.0f);

	TakeLogged();
	// The destination exists but is a text, which cannot be interpolated, so it gets a different
	// warning from the unknown name below.
	Run("transition \"text\" \"0 0 0 0\" \"1 1 1 1\" \"10\";");
	EXPECT_TRUE(Warned("Bad transition in gui guis/test.gui in window w"));
	EXPECT_EQ(Win("w")->transitions.Num(), 0);
	Run("transition \"nothing\" \"0 0 0 0\" \"1 1 1 1\" \"10\";");
	EXPECT_TRUE(Warned("Window w in gui guis/test.gui: a transition does not have a valid destination var nothing"));
}

TEST_F(GuiScript, AnIfWithoutExpressionsRunsNeitherBlock) {
	EXPECT_EQ(Run("if 1 { set \"cmd\" \"then\"; } else { set \"cmd\" \"else\"; }"), "")
		<< "a constant condition compiles no operation";
	// Comparing with time compiles an operation, and with the clock at 0 or later the first
	// condition holds and the next one fails.
	EXPECT_EQ(Run("if time >= 0 { set \"cmd\" \"then\"; } else { set \"cmd\" \"else\"; }"), "then");
	EXPECT_EQ(Run("if time < 0 { set \"cmd\" \"then\"; } else { set \"cmd\" \"else\"; }"), "else");
}

TEST_F(GuiScript, TheOtherCommands) {
	gui.SetTime(1000);
	Run("resetTime \"nobody\" \"0\";");
	EXPECT_EQ(Win("w")->timeLine, 1000) << "an unknown window: the calling one is reset";
	Run("resetTime \"t\" \"200\";", "windowDef t { onAction { } }");
	// The time line is the GUI time less the given offset, 1000 - 200. Window w keeps the -1 of a
	// fresh load, since the named window was found.
	EXPECT_EQ(Win("t")->timeLine, 800);
	EXPECT_EQ(Win("w")->timeLine, -1);
	Run("resetTime;");
	EXPECT_EQ(Win("w")->timeLine, 1000);

	Run("showCursor \"0\";");
	// The flag goes on the desktop, although the command runs in w.
	EXPECT_TRUE(Desktop()->GetFlags() & WIN_NOCURSOR);
	Run("showCursor \"1\";");
	EXPECT_FALSE(Desktop()->GetFlags() & WIN_NOCURSOR);

	// Unlike set, runScript adds its separator even when the command is still empty.
	EXPECT_EQ(Run("runScript \"doit\";"), " ; runScript doit");
	EXPECT_EQ(Run("set \"cmd\" \"a\"; runScript \"b\";"), "a ; runScript b");

	Run("localSound \"guisounds_click\";");
	EXPECT_EQ(testSession.world.played, std::vector<std::string>{"guisounds_click:-1"});

	Run("endGame;");
	EXPECT_TRUE(cvarSystem->GetCVarBool("g_nightmare"));
	// Runs the buffered commands, so that the disconnect reaches the counter before it is
	// compared.
	cmdSystem->ExecuteCommandBuffer();
	EXPECT_EQ(disconnects, 1);

	// Nothing is compared here: both commands just have to run, with the register r giving the
	// first something to evaluate.
	Run("evalRegs; resetCinematics;", "", "definefloat r time");
}

TEST_F(GuiScript, AListsSaveRecordHoldsItsOwnedParameters) {
	const std::string action = "transition \"rect\" \"1 2 3 4\" \"5 6 7 8\" \"100\"; if time > 5 { set \"cmd\" \"x\"; }";
	Run(action);
	kaGuiScriptList *list = Win("w")->scripts[kaWindow::ON_ACTION];
	// Parameter 0 is the destination rect, so 1 is the start vector.
	kaWinVar *from = (*list)[0]->Parm(1);
	kaFile_Memory out("script");
	// Four floats and one more byte make 17 per vector. A text takes its characters plus five
	// bytes: 8 for "100" and "cmd", 6 for "x". With 4 for each condition that is 46 + 22 = 68
	// bytes.
	list->WriteToSaveGame(&out);
	// the transition: its condition, two vectors and the time text; the if:
	// its block's set (condition and two texts), then its own condition
	EXPECT_EQ(out.Length(), (4 + 17 + 17 + 8) + ((4 + 8 + 6) + 4));
	// Overwrites the start value after saving, so that only the read can bring "1 2 3 4" back.
	from->Set("0 0 0 0");
	kaFile_Memory in("script", out.GetDataPtr(), out.Length());
	list->ReadFromSaveGame(&in);
	EXPECT_STREQ(from->c_str(), "1 2 3 4");
	// Reading has to consume exactly what was written, or whatever follows the list in a save
	// would be read from the wrong place.
	EXPECT_EQ(in.Tell(), out.Length());
}

}  // namespace
