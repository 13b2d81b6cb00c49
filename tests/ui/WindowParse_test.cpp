// The GUI file grammar: variables made from unknown items by their value's
// kind, register entries against plain assignments, the window keywords and
// the classes they make, re-parsed and hidden windows, GUI-wide vectors,
// the internal keywords, script blocks with if/else, errors that warn with
// the file and line and let the load go on, and nesting that is bounded.
#include <typeinfo>

#include "GuiTestSupport.h"
#include "ui/BindWindow.h"
#include "ui/ChoiceWindow.h"
#include "ui/EditWindow.h"
#include "ui/FieldWindow.h"
#include "ui/games/GameBearShootWindow.h"
#include "ui/games/GameBustOutWindow.h"
#include "ui/games/GameSSDWindow.h"
#include "ui/ListWindow.h"
#include "ui/MarkerWindow.h"
#include "ui/RenderWindow.h"
#include "ui/GuiScript.h"
#include "ui/SliderWindow.h"

namespace {

// No test here draws a frame. Values are read straight after the load, or after an explicit
// EvalRegs, RunScript, HandleNamedEvent or Parse call.
class WindowParse : public gui_test::GuiTextTest {
protected:
	kaWindow *LoadOne(const std::string &items) {
		EXPECT_TRUE(Load("windowDef Desktop {\n" + items + "\n}"));
		return Desktop();
	}
};

TEST_F(WindowParse, UnknownItemsBecomeVariablesOfTheirValuesKind) {
	kaWindow *d = LoadOne("foo 12 bar 1.5 baz word");
	EXPECT_NE(dynamic_cast<kaWinInt *>(d->GetWinVarByName("foo")), nullptr);
	EXPECT_EQ(d->GetWinVarByName("foo")->x(), 12.0f);
	EXPECT_NE(dynamic_cast<kaWinFloat *>(d->GetWinVarByName("bar")), nullptr);
	EXPECT_STREQ(d->GetWinVarByName("baz")->c_str(), "word");
	// Both lookups must give the same object, so this compares pointers, not values.
	EXPECT_EQ(d->GetWinVarByName("FOO"), d->GetWinVarByName("foo")) << "names are lower-cased";

	// a built-in variable without a register row is set; one with a row gets a register
	d = LoadOne("notime 1 visible 0");
	// The value goes straight into the member here, so there is no register that could write it
	// again later.
	EXPECT_TRUE(bool(d->noTime));
	EXPECT_EQ(d->RegList().FindReg("notime"), nullptr);
	ASSERT_NE(d->RegList().FindReg("visible"), nullptr);
	EXPECT_FALSE(bool(d->visible));
	EXPECT_EQ(d->RegList().FindReg("visible")->type, kaRegister::BOOL);

	// a "gui::" item binds a text to that state key and writes the value at once
	d = LoadOne("\"gui::score\" 42");
	// No event or frame lies between the load and this check, so the parser itself must have
	// written the state.
	EXPECT_STREQ(gui.GetStateString("score"), "42");
	// Sharing the GUI's own dictionary shows that the variable is bound to the key and does not
	// hold a private copy.
	EXPECT_EQ(d->GetWinVarByName("gui::score")->GetDict(), gui.GetStateDict());
}

TEST_F(WindowParse, WindowKeywordsMakeTheirClasses) {
	// The empty onAction keeps w a full window. Without it w would be flattened into a simple
	// window, and neither Win nor the child count would include it.
	ASSERT_TRUE(Load("windowDef Desktop { editDef e { } choiceDef c { } sliderDef s { } bindDef b { } fieldDef f { } "
		"listDef l { } markerDef m { } renderDef r { } gameSSDDef g { } gameBustOutDef o { } gameBearShootDef a { } "
		"windowDef w { onAction { } } }"));
	EXPECT_NE(dynamic_cast<kaEditWindow *>(Win("e")), nullptr);
	EXPECT_NE(dynamic_cast<kaChoiceWindow *>(Win("c")), nullptr);
	EXPECT_NE(dynamic_cast<kaSliderWindow *>(Win("s")), nullptr);
	EXPECT_NE(dynamic_cast<kaBindWindow *>(Win("b")), nullptr);
	EXPECT_NE(dynamic_cast<kaFieldWindow *>(Win("f")), nullptr);
	EXPECT_NE(dynamic_cast<kaListWindow *>(Win("l")), nullptr);
	EXPECT_NE(dynamic_cast<kaMarkerWindow *>(Win("m")), nullptr);
	EXPECT_NE(dynamic_cast<kaGameSSDWindow *>(Win("g")), nullptr);
	EXPECT_NE(dynamic_cast<kaGameBustOutWindow *>(Win("o")), nullptr);
	EXPECT_NE(dynamic_cast<kaGameBearShootWindow *>(Win("a")), nullptr);
	EXPECT_NE(dynamic_cast<kaRenderWindow *>(Win("r")), nullptr);
	ASSERT_NE(Win("w"), nullptr);
	// A dynamic_cast to kaWindow would also accept a derived class, so the exact type is compared.
	// The assertion before it matters because typeid on a dereferenced null pointer throws.
	EXPECT_EQ(typeid(*Win("w")), typeid(kaWindow));
	EXPECT_EQ(Desktop()->children.Num(), 12);
	EXPECT_TRUE(Desktop()->GetFlags() & WIN_DESKTOP);
	EXPECT_EQ(Win("w")->GetParent(), Desktop());
	// Children are numbered from zero in file order, so the last of the twelve has index 11.
	EXPECT_EQ(Win("w")->childIndex, 11);
}

TEST_F(WindowParse, ASecondBlockOfAFullWindowIsReadIntoIt) {
	ASSERT_TRUE(Load("windowDef Desktop { windowDef a { text \"one\" onAction { } } windowDef a { text \"two\" "
		"onAction { } } windowDef b { text \"x\" } windowDef b { text \"y\" } }"));
	EXPECT_EQ(Desktop()->children.Num(), 1) << "no second child";
	EXPECT_STREQ(Win("a")->text.c_str(), "two");
	// a flattened first window is not found as a full window: a second is made
	int simple = 0;
	// The draw list holds full and simple windows together. The entry for a has no simple pointer
	// and adds 0, while the two blocks of b add 1 each.
	for (int i = 0; i < Desktop()->drawWindows.Num(); i++) simple += Desktop()->drawWindows[i].simple != nullptr;
	EXPECT_EQ(simple, 2);
}

TEST_F(WindowParse, ABlockReadAgainIsAddedToItsWindow) {
	// other windows already point into the window a second block names: it
	// keeps what it had (focus, variables, children) and takes the rest
	ASSERT_TRUE(Load("windowDef Desktop { windowDef a { definefloat x 4 windowDef f { onAction { } } onAction { } } "
		"windowDef b { definefloat r \"a::x\" * 2 onAction { } } "
		"windowDef a { text \"again\" windowDef g { onAction { } } } }"));
	// The block of b stands between the two blocks of a, so its expression refers to a::x before a
	// is read again. Replacing a, or its x, at the second block would break that reference.
	kaWindow *a = Win("a");
	EXPECT_STREQ(a->text.c_str(), "again");
	EXPECT_NE(Win("f"), nullptr);
	EXPECT_NE(Win("g"), nullptr);
	// The first block made f before g was read, so the focus has to move on to the child added by
	// the second block.
	EXPECT_EQ(Desktop()->focusedChild, Win("g"));
	Win("b")->EvalRegs(-1, true);
	// 4 * 2 = 8: the expression still reaches the x from the first block, although the second
	// block does not mention it.
	EXPECT_EQ(Win("b")->GetWinVarByName("r")->x(), 8.0f);
}

// Vectors defined in a child go to the desktop, so the one in w meets the desktop's own rect
// register under the same name. The kinds differ, and the register must end up with no variable.
TEST_F(WindowParse, ARegisterGivenAVariableOfAnotherKindBindsNothing) {
	// a GUI-wide vector named like the desktop's rectangle register would
	// otherwise be read and written as a rectangle
	kaWindow *d = LoadOne("rect 0, 0, 640, 480 windowDef w { definevec4 rect 1, 2, 3, 4 onAction { } }");
	kaRegister *reg = d->RegList().FindReg("rect");
	ASSERT_NE(reg, nullptr);
	EXPECT_EQ(reg->type, kaRegister::RECTANGLE);
	EXPECT_EQ(reg->var, nullptr);
	d->EvalRegs(-1, true);
	// Evaluation must bring out neither the register's 0 0 640 480 nor the vector's 1 2 3 4.
	EXPECT_STREQ(d->GetWinVarByName("rect")->c_str(), "0 0 0 0");
	EXPECT_TRUE(kaRegister::Fits(kaRegister::STRING, &d->backGroundName));
	EXPECT_FALSE(kaRegister::Fits(kaRegister::BOOL, &d->rect));
}

TEST_F(WindowParse, AnimationsHideTheirWindowAndVectorsGoToTheDesktop) {
	ASSERT_TRUE(Load("windowDef Desktop { windowDef outer { rect 5, 5, 100, 100 windowDef inner { "
		"animationDef anim { onAction { } } definevec4 shared 1, 2, 3, 4 onAction { } } onAction { } } }"));
	// The vector is defined two levels down, so finding it on the desktop shows that it goes to
	// the top of the tree and not just to the next parent.
	kaWindow *inner = Win("inner");
	EXPECT_FALSE(bool(inner->visible));
	EXPECT_EQ(inner->rect.Value(), kaRectangle(0, 0, 0, 0));
	EXPECT_NE(Win("anim"), nullptr) << "the child is still made";
	EXPECT_EQ(inner->GetWinVarByName("shared"), nullptr);
	kaWinVar *shared = Desktop()->GetWinVarByName("shared");
	ASSERT_NE(shared, nullptr);
	EXPECT_STREQ(shared->c_str(), "1 2 3 4");
	// The register has to move with the variable, because the desktop is the window that evaluates
	// it.
	EXPECT_NE(Desktop()->RegList().FindReg("shared"), nullptr);
}

TEST_F(WindowParse, InternalKeywords) {
	kaWindow *d = LoadOne(
		"showtime 1 showcoords 0 nowrap 1 wantenter 1 naturalmatscale 1 noclip 1 nocursor 1 menugui 1 modal 1 "
		"invertrect 1 scaleto43 1 forceaspectwidth 1280 forceaspectheight 960 matscalex 2 matscaley -3 bordersize 4 "
		"shadow 2 textalign -1 textalignx 3 textaligny 5 shear 0.5, 0.25 name \"Renamed\" comment \"a note\" "
		"font \"fonts/bank\" cstNoClipBackground 1");
	// The flags are compared as a whole, so an unexpected extra bit fails too. WIN_BORDER comes
	// from bordersize and WIN_DESKTOP from being the top window, while showcoords 0 must add
	// nothing.
	const unsigned expected = WIN_SHOWTIME | WIN_NOWRAP | WIN_WANTENTER | WIN_NATURALMAT | WIN_NOCLIP | WIN_NOCURSOR |
		WIN_MENUGUI | WIN_MODAL | WIN_INVERTRECT | WIN_SCALETO43 | WIN_BORDER | WIN_DESKTOP;
	EXPECT_EQ(d->GetFlags(), expected);
	EXPECT_EQ(d->forceAspectWidth, 1280.0f);
	EXPECT_EQ(d->matScaleY, -3.0f);
	EXPECT_EQ(d->borderSize, 4.0f);
	EXPECT_EQ(d->textShadow, 2);
	EXPECT_EQ(d->textAlign, -1);
	EXPECT_EQ(d->textAlignY, 5.0f);
	EXPECT_EQ(d->shear, kaVec2(0.5f, 0.25f));
	EXPECT_STREQ(d->GetName(), "Renamed");
	EXPECT_STREQ(d->GetComment(), "a note");
	EXPECT_EQ(gui.Comment(), std::string("a note"));
	EXPECT_EQ(d->fontIndex, 1);
	EXPECT_TRUE(d->cstNoClipBackground);

	// The keyword has three outcomes: 1 sets WIN_SCALETO43, as above, 0 sets WIN_NOSCALETO43, and
	// -1 leaves both clear.
	d = LoadOne("scaleto43 0");
	EXPECT_TRUE(d->GetFlags() & WIN_NOSCALETO43);
	// The refusal must be in place before the load, since fonts are registered while parsing. The
	// refused name has a language folder that the GUI text leaves out, so the path is completed on
	// the way to the renderer.
	render.refusedFonts.insert("fonts/english/gone");
	d = LoadOne("scaleto43 -1 font \"fonts/gone\"");
	EXPECT_FALSE(d->GetFlags() & (WIN_SCALETO43 | WIN_NOSCALETO43));
	// In an unsigned byte, -1 reads back as 255.
	EXPECT_EQ(d->fontIndex, 255) << "a font that cannot be registered stores -1";
	TakeLogged();
	d = LoadOne("play \"sound/x\" text \"after\"");
	EXPECT_TRUE(Warned("play encountered during gui parse.."));
	// The text after play is still read correctly, so the parser also consumed the argument of
	// play and stayed in step.
	EXPECT_STREQ(d->text.c_str(), "after");
}

// The focus passes from a to b as the blocks are read. The editDef between them does not take it,
// and c has nothing to act on, so it does not take it from b.
TEST_F(WindowParse, TheLastFocusablePlainWindowHoldsTheFocus) {
	ASSERT_TRUE(Load("windowDef Desktop { windowDef a { onAction { } } editDef e { } windowDef b { onAction { } } "
		"windowDef c { } }"));
	EXPECT_EQ(Desktop()->focusedChild, Win("b"));
	EXPECT_TRUE(Win("b")->GetFlags() & WIN_FOCUS);
	EXPECT_FALSE(Win("a")->GetFlags() & WIN_FOCUS);
	EXPECT_FALSE(Win("e")->GetFlags() & WIN_FOCUS) << "widgets do not take it while parsing";
	EXPECT_TRUE(Win("a")->GetFlags() & WIN_CANFOCUS);
	EXPECT_EQ(Win("a")->cursorKind, 1) << "an onAction window shows the hand";
}

TEST_F(WindowParse, ScriptBlocksWithIfAndElse) {
	// The variable c is 1, so the first branch is due. The last set has no semicolon, which makes
	// the closing brace end the statement.
	kaWindow *d = LoadOne("c 1 onAction { if (c > 0) { set \"text\" \"a\"; } else if (c < 0) "
		"{ set \"text\" \"b\"; } else { set \"text\" \"c\"; } set \"cmd\" \"done\" }");
	kaGuiScriptList *list = d->scripts[kaWindow::ON_ACTION];
	ASSERT_NE(list, nullptr);
	ASSERT_EQ(list->Num(), 2) << "the if-statement and the set ended by the block's brace";
	kaGuiScript *ifs = (*list)[0];
	// The condition is kept as a register index, so a value of zero or more means that an
	// expression was compiled for it.
	EXPECT_GE(ifs->conditionReg, 0);
	ASSERT_NE(ifs->elseList, nullptr);
	ASSERT_EQ(ifs->elseList->Num(), 1) << "else if: exactly one if-statement, no braces";
	EXPECT_NE((*ifs->elseList)[0]->elseList, nullptr);
	EXPECT_EQ((*list)[1]->NumParms(), 2);
	// With c at 1 only the first branch may run. The set behind the if-statement must run as well,
	// which cmd shows.
	d->RunScript(kaWindow::ON_ACTION);
	EXPECT_STREQ(d->text.c_str(), "a");
	EXPECT_STREQ(d->cmd.c_str(), "done");
}

TEST_F(WindowParse, ErrorsWarnWithTheFileAndLineAndTheLoadGoesOn) {
	ASSERT_TRUE(Load("windowDef Desktop {\n"
		"windowDef s { shear 0.1 0.2 filler text \"kept\" onAction { } }\n"
		"onNamedEvent ready { set \"text\" \"x\"; }\n"
		"onTime 250 { set \"text\" \"y\"; }\n"
		"text \"end\"\n"
		"}"));
	EXPECT_TRUE(Warned("file guis/test.gui, line 2: Expected comma in shear definiation"));
	EXPECT_STREQ(Win("s")->text.c_str(), "kept") << "the window goes on after the error";
	EXPECT_STREQ(Win("s")->GetWinVarByName("shear")->c_str(), "filler") << "the keyword then read as a variable";
	EXPECT_STREQ(Desktop()->text.c_str(), "end");
	EXPECT_EQ(Desktop()->namedEvents.Num(), 1);
	ASSERT_EQ(Desktop()->timeLineEvents.Num(), 1);
	EXPECT_EQ(Desktop()->timeLineEvents[0]->time, 250);
	// An event is armed by parsing alone and stays pending until the time line reaches it.
	EXPECT_TRUE(Desktop()->timeLineEvents[0]->pending);
	gui.HandleNamedEvent("READY");
	EXPECT_STREQ(Desktop()->text.c_str(), "x") << "named events match without case";

	TakeLogged();
	Load("windowDef Desktop {\n\nonAction { { } } }");
	EXPECT_TRUE(Warned("file guis/test.gui, line 3: Unexpected {"));
	// the end of the file inside a block
	TakeLogged();
	// A text that ends inside a block fails the whole load, unlike the bad item above, after which
	// the load still succeeds.
	EXPECT_FALSE(Load("windowDef Desktop { windowDef a { text \"x\""));
	EXPECT_TRUE(Warned("Unexpected end of file"));
	TakeLogged();
	EXPECT_FALSE(Load("windowDef Desktop { onNamedEvent"));
	EXPECT_TRUE(Warned("Expected event name"));
	EXPECT_FALSE(Load("not a gui at all"));
}

// Each way of nesting gets 5000 levels against a limit of 128. The load has to stop with a warning
// instead of using up the stack.
TEST_F(WindowParse, NestingIsBounded) {
	const int deep = 5000;
	// The open text is a printf format. The windows use the number to get distinct names, w0, w1
	// and so on; the other formats ignore the extra argument, which printf permits.
	struct Case {
		const char *what, *open, *close;
	};
	const Case cases[] = {
		{"windows", "windowDef w%d { ", "} "},
		{"parentheses", "(", ")"},
		{"script blocks", "if 1 { ", "} "},
		{"else-if chains", "if 0 { } else ", ""},
	};
	for (const Case &c : cases) {
		std::string text = "windowDef Desktop { ";
		const bool expression = std::string(c.what) == "parentheses";
		// Parentheses become "definefloat r (((1)))", windows nest directly in the desktop, and
		// the two script cases need an onAction block around them.
		text += expression ? "definefloat r " : std::string(c.what) == "windows" ? "" : "onAction { ";
		for (int i = 0; i < deep; i++) {
			char open[64];
			snprintf(open, sizeof(open), c.open, i);
			text += open;
		}
		text += expression ? "1" : std::string(c.what) == "windows" ? "" : "set \"text\" \"x\"; ";
		for (int i = 0; i < deep; i++) text += c.close;
		// Expressions and windows leave just the desktop's brace to close, while script cases must
		// close onAction as well.
		text += expression || std::string(c.what) == "windows" ? "}" : "} }";
		TakeLogged();
		Load(text);
		EXPECT_TRUE(Warned("nested deeper than 128")) << c.what;
		// The depth is shared by all loads. A level that was not given back on the way out would
		// bring the next case closer to the limit before it starts.
		EXPECT_EQ(kaWindow::parseDepth, 0) << c.what;
	}
}

TEST_F(WindowParse, RegisterEntriesCompileAndTheTreeIsPlaced) {
	ASSERT_TRUE(Load("windowDef Desktop { rect 0, 0, 640, 480 windowDef w { rect 10 + 5, 20, 100, 50 bordersize 2 "
		"forecolor 1, 0.5, 0, 1 onAction { } } }"));
	kaWindow *w = Win("w");
	EXPECT_EQ(w->rect.Value(), kaRectangle(15, 20, 100, 50));
	EXPECT_EQ(w->foreColor.Value(), kaVec4(1, 0.5f, 0, 1));
	// The border of 2 moves the origin from 15, 20 to 17, 22 and takes 2 once from each size,
	// giving 98 by 48. The text rectangle repeats the same step from there.
	EXPECT_EQ(w->clientRect, kaRectangle(17, 22, 98, 48));
	EXPECT_EQ(w->textRect, kaRectangle(19, 24, 96, 46));
	EXPECT_EQ(w->actualX, 15.0f) << "placed on the screen after the file";
	EXPECT_TRUE(w->GetFlags() & WIN_BORDER);

	// rebuilding reads the block again into the same window without growing its registers
	const int registers = w->NumExpressionRegisters();
	// The text begins with the window's name, without windowDef, because Parse takes over after
	// the keyword.
	std::string again = "w { rect 10 + 5, 20, 100, 50 onAction { } }";
	kaParser src(again.c_str(), int(again.size()), "guis/again.gui", GUI_LEXER_FLAGS);
	EXPECT_TRUE(w->Parse(&src, true));
	// The colour has four components but three distinct values, 1, 0.5 and 0, so dropping it frees
	// three registers.
	EXPECT_EQ(w->NumExpressionRegisters(), registers - 3) << "the colour's constants are gone, the rect's kept";
}

}  // namespace
