// The choice window read from GUI text over the real console variables: its
// lists from the ";"-separated texts, the linked variable and GUI key,
// stepping, type-ahead, grouped reads and writes, display-mode injection,
// and choices outside the list.
#include "GuiTestSupport.h"
#include "framework/KeyInput.h"
#include "renderer/VidModes.h"
#include "ui/ChoiceWindow.h"

namespace {

// Each test builds a desktop with one choice window named "c", drives it with keys, characters,
// named events or draws, and then compares its index and lists with the console variable and the
// GUI state. Tests that load a second definition take a fresh pointer from LoadChoice before going
// on.
class ChoiceWindow : public gui_test::GuiTextTest {
protected:
	// The items text goes into the definition unchanged, so a caller must escape quotes inside it.
	// A failed load is reported by EXPECT_TRUE because ASSERT_TRUE cannot be used in a function
	// that returns a value.
	kaChoiceWindow *LoadChoice(const std::string &items) {
		EXPECT_TRUE(Load("windowDef Desktop { rect 0, 0, 640, 480 choiceDef c { rect 10, 10, 200, 20 " + items + " } }"));
		return As<kaChoiceWindow>("c");
	}
	// Copying into standard strings lets one EXPECT_EQ compare a whole list, its length included,
	// and print it when it differs.
	static std::vector<std::string> Entries(const kaList<kaStr> &list) {
		std::vector<std::string> out;
		for (int i = 0; i < list.Num(); i++) out.push_back(list[i].c_str());
		return out;
	}
	using Strings = std::vector<std::string>;
};

TEST_F(ChoiceWindow, EntriesAreJoinedTokensAndValuesKeepTheirSign) {
	commonLocal.LanguageDict().AddKeyVal("#str_90001", "Easy");
	commonLocal.LanguageDict().AddKeyVal("#str_90002", "Hard");
	struct Case {
		const char *choices, *values;
		Strings entries, valueEntries;
	};
	// Tokens are joined by one space, so the double space in "Very  High" shrinks. A trailing or
	// doubled ";" adds no entry: "a b;;c" gives two. A minus sticks to the token after it, so "x -
	// 2" becomes "x -2".
	const Case cases[] = {
		{"Very  High ;Low", "", {"Very High", "Low"}, {}},
		{"#str_90001;#str_90002;", "-1;0;1", {"Easy", "Hard"}, {"-1", "0", "1"}},
		{"a b;;c", "x - 2;y", {"a b", "c"}, {"x -2", "y"}},
	};
	for (const Case &c : cases) {
		std::string items = std::string("choices \"") + c.choices + "\"";
		// An empty values text leaves the keyword out, so the first row tests a window that has no
		// values at all.
		if (*c.values) items += std::string(" values \"") + c.values + "\"";
		kaChoiceWindow *w = LoadChoice(items);
		EXPECT_EQ(Entries(w->Choices()), c.entries) << c.choices;
		EXPECT_EQ(Entries(w->Values()), c.valueEntries) << c.values;
	}
	// The second row sets two choices against three values. The mismatch only warns; both lists
	// were kept in full above.
	EXPECT_TRUE(Warned("kaChoiceWindow:: gui 'guis/test.gui' window 'c' has value count unequal to choices count"));
	EXPECT_TRUE(As<kaChoiceWindow>("c")->GetFlags() & WIN_CANFOCUS);
}

TEST_F(ChoiceWindow, ABrokenListTextWarnsOnceItChanges) {
	// the lists are read again on a draw whenever their text changed: a
	// lexer error there warns instead of dropping every frame
	kaChoiceWindow *w = LoadChoice("choices \"a;b\" values \"1;\\\"2\"");
	// After unescaping, the values text is 1;"2 with a string that never closes. The entry read
	// before the error, "1", stays in the list.
	EXPECT_TRUE(Warned("file <ChoiceVals>, line 1:"));
	EXPECT_EQ(w->Values().Num(), 1);
	// Dropping the messages logged by the load makes the next check see only what the draw adds.
	TakeLogged();
	w->Draw(0, 0, 0);
	EXPECT_TRUE(Warnings().empty()) << "the same text is not read again";
}

TEST_F(ChoiceWindow, TheShownEntryFollowsTheConsoleVariable) {
	cvarSystem->SetCVarString("test_detail", "HIGH");
	// With choiceType 1 the variable's text is looked up among the values: "HIGH" matches "high"
	// at index 1.
	kaChoiceWindow *w = LoadChoice("choices \"Low;High\" values \"low;high\" choiceType 1 cvar \"test_detail\"");
	EXPECT_EQ(w->CurrentChoice(), 1) << "values compare without case";
	cvarSystem->SetCVarString("test_detail", "low");
	w->Draw(0, 0, 0);
	EXPECT_EQ(w->CurrentChoice(), 0) << "every draw reads the variable";

	// choice type 0 keeps the index; a number outside the list shows the first entry
	cvarSystem->SetCVarString("test_index", "5");
	w = LoadChoice("choices \"a;b\" cvar \"test_index\"");
	EXPECT_EQ(w->CurrentChoice(), 0);
	cvarSystem->SetCVarString("test_index", "1");
	w->Draw(0, 0, 0);
	EXPECT_EQ(w->CurrentChoice(), 1);
	// This definition has no gui keyword, so the variable's own name serves as the state key.
	EXPECT_STREQ(gui.GetStateString("test_index"), "1") << "the variable is mirrored under its name";
}

TEST_F(ChoiceWindow, ClicksAndArrowsStepAndWrapWritingAtOnce) {
	cvarSystem->SetCVarString("test_step", "2");
	kaChoiceWindow *w = LoadChoice("choices \"a;b;c\" cvar \"test_step\" gui \"stepKey\"");
	EXPECT_EQ(w->CurrentChoice(), 2);
	Press(w, K_MOUSE1);
	EXPECT_EQ(w->CurrentChoice(), 0) << "past the last entry to the first";
	EXPECT_STREQ(cvarSystem->GetCVarString("test_step"), "0");
	EXPECT_STREQ(gui.GetStateString("stepKey"), "0");
	Press(w, K_LEFTARROW);
	EXPECT_EQ(w->CurrentChoice(), 2) << "before the first to the last";
	// The right arrow wraps from 2 to 0, then the second mouse button steps back twice: 0 to 2,
	// then 2 to 1.
	Press(w, K_KP_RIGHTARROW);
	Press(w, K_MOUSE2);
	Press(w, K_MOUSE2);
	EXPECT_EQ(w->CurrentChoice(), 1);
	EXPECT_STREQ(cvarSystem->GetCVarString("test_step"), "1");
	EXPECT_EQ(Key(w, K_UPARROW, false), "") << "releases of other keys do nothing";
	EXPECT_EQ(w->CurrentChoice(), 1);
}

TEST_F(ChoiceWindow, TypingJumpsToTheNextEntryWithThatLetter) {
	kaChoiceWindow *w = LoadChoice("choices \"High;Low;Hard\"");
	ASSERT_EQ(w->CurrentChoice(), 0);
	// The search starts behind the current entry and ignores case: from "High" it passes "Low" and
	// stops at "Hard". A letter that matches nothing, like the 'z' below, leaves the choice alone.
	Char(w, 'h');
	EXPECT_EQ(w->CurrentChoice(), 2);
	Char(w, 'h');
	EXPECT_EQ(w->CurrentChoice(), 0) << "wraps to the first match before it";
	Char(w, 'L');
	EXPECT_EQ(w->CurrentChoice(), 1);
	Char(w, 'z');
	EXPECT_EQ(w->CurrentChoice(), 1);
}

TEST_F(ChoiceWindow, WithoutLiveUpdateOnlyTheGroupsWriteEventWrites) {
	cvarSystem->SetCVarString("test_group", "0");
	kaChoiceWindow *w =
		LoadChoice("choices \"a;b\" cvar \"test_group\" liveUpdate 0 updateGroup \"video\"");
	// The click moves the window's own index only; the variable keeps "0" until the write event
	// names this window's group.
	Press(w, K_MOUSE1);
	EXPECT_EQ(w->CurrentChoice(), 1);
	EXPECT_STREQ(cvarSystem->GetCVarString("test_group"), "0");
	gui.HandleNamedEvent("cvar write audio");
	EXPECT_STREQ(cvarSystem->GetCVarString("test_group"), "0");
	gui.HandleNamedEvent("cvar write video");
	EXPECT_STREQ(cvarSystem->GetCVarString("test_group"), "1");

	// Variable and window now disagree, 0 against 1. The draw after the "audio" event shows that
	// without live update a draw alone does not fetch the variable.
	cvarSystem->SetCVarString("test_group", "0");
	gui.HandleNamedEvent("cvar read audio");
	w->Draw(0, 0, 0);
	EXPECT_EQ(w->CurrentChoice(), 1) << "another group's read changes nothing";
	gui.HandleNamedEvent("cvar read video");
	w->Draw(0, 0, 0);
	EXPECT_EQ(w->CurrentChoice(), 0);
}

TEST_F(ChoiceWindow, AMissingVariableLinksNothing) {
	kaChoiceWindow *w = LoadChoice("choices \"a;b\" cvar \"test_missing\" gui \"missingKey\"");
	Press(w, K_MOUSE1);
	EXPECT_EQ(w->CurrentChoice(), 1);
	EXPECT_EQ(gui.State().FindKey("missingKey"), nullptr) << "not even the gui key";
	EXPECT_EQ(cvarSystem->Find("test_missing"), nullptr);

	// a window linked to nothing draws nothing for a choice outside its list
	w = LoadChoice("choices \"a;b\" currentchoice 7 shadow 2");
	render.pics.clear();
	w->Draw(0, 0, 0);
	EXPECT_TRUE(render.pics.empty());
	// Stepping on from 7 in a list of two lands on the first entry, so a click brings the window
	// back into range.
	Press(w, K_MOUSE1);
	EXPECT_EQ(w->CurrentChoice(), 0);

	// linked but with no choices: the placeholder entry
	cvarSystem->SetCVarString("test_empty", "0");
	w = LoadChoice("cvar \"test_empty\"");
	EXPECT_EQ(Entries(w->Choices()), (Strings{"No Choices Defined"}));
}

TEST_F(ChoiceWindow, DisplayModesAreInjectedOnRequest) {
	cvarSystem->SetCVarString("r_mode", "3");
	kaChoiceWindow *w = LoadChoice("choices \"a\" cvar \"r_mode\" injectResolutions 1");
	kaStr expected = R_GetVidModeValsString(true);
	EXPECT_EQ(w->Values()[0], "-1") << "the custom entry leads";
	// Counting starts at one because separators stand between entries: "-1;0;1" has two of them
	// and three values.
	int count = 1;
	for (int i = 0; i < expected.Length(); i++) count += expected[i] == ';';
	EXPECT_EQ(w->Values().Num(), count);
	EXPECT_EQ(w->Choices().Num(), count);

	w = LoadChoice("choices \"a\" cvar \"r_mode\" injectResolutions 1 injectCustomResolutionMode 0");
	EXPECT_NE(w->Values()[0], "-1");
	w = LoadChoice("choices \"a\" cvar \"r_mode\" injectResolutions 0");
	EXPECT_EQ(w->Choices().Num(), 1);
}

TEST_F(ChoiceWindow, DrawsTheShadowThenTheEntryInTheHoverColourWithFocus) {
	kaChoiceWindow *w = LoadChoice("choices \"ab;cd\" shadow 2 textscale 0.25 forecolor 0, 0, 1, 1 hovercolor 0, 1, 0, 1");
	w->CalcClientRect(0, 0);
	render.pics.clear();
	w->Draw(0, 0, 0);
	const std::vector<const gui_test::Pic *> glyphs = render.Glyphs();
	// Two characters drawn twice: glyphs 0 and 1 are the shadow of "ab", 2 and 3 the text itself.
	ASSERT_EQ(glyphs.size(), 4u);
	EXPECT_EQ(glyphs[0]->color, kaVec4(0, 0, 0, 1)) << "the shadow first, in black";
	EXPECT_FLOAT_EQ(glyphs[0]->X(), glyphs[2]->X() + 2);
	EXPECT_FLOAT_EQ(glyphs[0]->Y(), glyphs[2]->Y() + 2);
	EXPECT_EQ(glyphs[2]->color, kaVec4(0, 0, 1, 1));
	w->SetFlag(WIN_FOCUS);
	render.pics.clear();
	// The click moves on to "cd", which is also two characters long, so glyph 2 is still the first
	// one after the shadow.
	Press(w, K_MOUSE1);
	w->Draw(0, 0, 0);
	EXPECT_EQ(render.Glyphs()[2]->color, kaVec4(0, 1, 0, 1));
}

}  // namespace
