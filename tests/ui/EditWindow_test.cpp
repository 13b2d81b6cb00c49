// The edit window read from GUI text: typing in overstrike and insert mode
// with its limits, deleting, word and line movement, numeric and password
// fields, the console variable mirror with its clamp, the source file, the
// horizontal scroll of a long field and the wrapped, read-only log view.
#include <cstring>

#include "GuiTestSupport.h"
#include "kalib/services/FileSystem.h"
#include "framework/KeyInput.h"
#include "ui/EditWindow.h"
#include "ui/SliderWindow.h"

namespace {

// Each test builds one focused editDef from GUI text through LoadEdit, sends it synthetic key and
// character events, and checks the resulting text, cursor position, paint offset, drawn glyphs or
// console variable. Printable characters go in as character events, while arrows, HOME, END, INS
// and DEL go in as key presses followed by releases. The overstrike mode lives in the shared
// device context and the Ctrl state in the key input, not in the field. A test that switches
// either one therefore switches it back, and TearDown also clears the key states.
class EditWindow : public gui_test::GuiTextTest {
protected:
	void TearDown() override {
		kaKeyInput::ClearStates();
		GuiTextTest::TearDown();
	}
	// Loading deletes the previous desktop, so a pointer from an earlier LoadEdit call dangles
	// afterwards and tests that load twice reassign w. A null result has already been recorded as
	// a failure by As.
	kaEditWindow *LoadEdit(const std::string &items, const std::string &rect = "10, 10, 200, 20") {
		EXPECT_TRUE(Load("windowDef Desktop { rect 0, 0, 640, 480 editDef e { rect " + rect + " textscale 0.25 " +
			items + " } }"));
		kaEditWindow *w = As<kaEditWindow>("e");
		if (w) w->GainFocus();
		return w;
	}
	std::string Text(kaWindow *w) { return w->text.c_str(); }
	// Sets the key state directly instead of sending the window an event, because the field has to
	// find Ctrl held while it handles another key.
	void Ctrl(bool down) { kaKeyInput::PreliminaryKeyEvent(K_CTRL, down); }
};

TEST_F(EditWindow, TypingStopsAtMaxChars) {
	// A limit of 0 does not mean unlimited: the field falls back to 10 characters.
	kaEditWindow *w = LoadEdit("maxchars 0");
	EXPECT_EQ(w->MaxChars(), 10);
	Type(w, "abcdefghijk");
	EXPECT_EQ(Text(w), "abcdefghij") << "the eleventh character does nothing";
	Press(w, K_INS);  // insert mode refuses a full field as well
	Press(w, K_HOME);
	Type(w, "z");
	EXPECT_EQ(Text(w), "abcdefghij");
	Press(w, K_INS);
}

TEST_F(EditWindow, OverstrikeReplacesInsertMovesTheRestRight) {
	kaEditWindow *w = LoadEdit("");
	Type(w, "abc");
	EXPECT_EQ(w->CursorPos(), 3);
	// Two steps left from 3 put the cursor at 1, so the X lands on the b.
	Press(w, K_LEFTARROW);
	Press(w, K_LEFTARROW);
	Type(w, "X");
	EXPECT_EQ(Text(w), "aXc") << "overstrike replaces in the middle";
	Press(w, K_END);
	Type(w, "d");
	EXPECT_EQ(Text(w), "aXcd") << "and appends at the end";
	Press(w, K_INS);
	EXPECT_FALSE(dc.overstrike) << "INS switches the mode for every field";
	Press(w, K_HOME);
	Type(w, "12");
	EXPECT_EQ(Text(w), "12aXcd");
	// The second INS press puts the shared mode back to overstrike.
	Press(w, K_INS);
}

TEST_F(EditWindow, DeletingAtTheEdgesDoesNothing) {
	kaEditWindow *w = LoadEdit("");
	Type(w, "abc");
	Press(w, K_DEL);
	EXPECT_EQ(Text(w), "abc") << "DEL at the end";
	Char(w, K_BACKSPACE);
	EXPECT_EQ(Text(w), "ab");
	Press(w, K_HOME);
	Char(w, K_BACKSPACE);
	// This evaluates to 8, the control code of Ctrl+H, which is ASCII backspace. Like K_BACKSPACE,
	// it has to leave the text alone at position 0.
	Char(w, 'h' - 'a' + 1);
	EXPECT_EQ(Text(w), "ab") << "BACKSPACE at 0";
	Press(w, K_DEL);
	EXPECT_EQ(Text(w), "b");
}

TEST_F(EditWindow, WordMovementWithControl) {
	kaEditWindow *w = LoadEdit("");
	// Nine characters with "two" starting at index 4. A word step left from 9 has to cross both
	// trailing spaces and the word itself to reach 4.
	Type(w, "one two  ");
	Ctrl(true);
	Press(w, K_LEFTARROW);
	EXPECT_EQ(w->CursorPos(), 4) << "the 't' of \"two\"";
	Press(w, K_HOME);
	EXPECT_EQ(w->CursorPos(), 0);
	Press(w, K_RIGHTARROW);
	EXPECT_EQ(w->CursorPos(), 4);
	Press(w, K_END);
	EXPECT_EQ(w->CursorPos(), 9);
	Ctrl(false);
}

TEST_F(EditWindow, NumericPasswordAndTheConsoleKey) {
	kaEditWindow *w = LoadEdit("numeric 1");
	// The minus sign and the letter are dropped, while the digits and the decimal point stay.
	Type(w, "-1.5a");
	EXPECT_EQ(Text(w), "1.5");
	Char(w, sys->GetConsoleKey(false));
	EXPECT_EQ(Text(w), "1.5") << "the console key opens the console instead";

	w = LoadEdit("password 1");
	Type(w, "abcd");
	w->SetFlag(WIN_FOCUS);
	render.pics.clear();
	w->Draw(0, 0, 0);
	std::string drawn;
	for (const gui_test::Pic *p : render.Glyphs()) drawn += gui_test::RecordingRenderSystem::Glyph(*p);
	EXPECT_EQ(drawn, "****_");
	const gui_test::Pic *cursor = render.Glyphs().back();
	// An advance of 10 at scale 0.25 gives 2.5 per star, so the cursor stands 10 units right of
	// the text rectangle's edge.
	EXPECT_FLOAT_EQ(cursor->X(), w->textRect.x + 4 * 2.5f) << "after four star widths";
}

TEST_F(EditWindow, TheConsoleVariableIsMirroredAndClamped) {
	cvarSystem->SetCVarString("test_edit", "2");
	kaEditWindow *w = LoadEdit("cvar \"test_edit\" cvarMax 4");
	kaStr act;
	// Activation copies the variable into the text. The cursor is still at 0 from the empty field,
	// so the 9 typed next overstrikes the 2 instead of following it.
	w->Activate(true, act);
	EXPECT_EQ(Text(w), "2");
	Type(w, "9");
	EXPECT_STREQ(cvarSystem->GetCVarString("test_edit"), "4");
	EXPECT_EQ(Text(w), "9") << "the text keeps what was typed";
	cvarSystem->SetCVarString("test_edit", "3");
	// Drawing is what picks up a value changed from outside.
	w->Draw(0, 0, 0);
	EXPECT_EQ(Text(w), "3");

	cvarSystem->SetCVarString("test_later", "1");
	// With liveUpdate 0 typing leaves the variable alone until a "cvar write" event names the
	// field's own group; group h therefore changes nothing.
	w = LoadEdit("cvar \"test_later\" liveUpdate 0 cvarGroup \"g\"");
	Type(w, "7");
	EXPECT_STREQ(cvarSystem->GetCVarString("test_later"), "1");
	gui.HandleNamedEvent("cvar write h");
	EXPECT_STREQ(cvarSystem->GetCVarString("test_later"), "1");
	gui.HandleNamedEvent("cvar write g");
	EXPECT_STREQ(cvarSystem->GetCVarString("test_later"), "7");
	cvarSystem->SetCVarString("test_later", "5");
	gui.HandleNamedEvent("cvar read g");
	EXPECT_EQ(Text(w), "5");
}

TEST_F(EditWindow, EnterAndEscapeReturnTheWindowsCommand) {
	kaEditWindow *w = LoadEdit("onEnter { set \"cmd\" \"go\"; } onESC { set \"cmd\" \"back\"; }");
	EXPECT_EQ(Key(w, K_ENTER), "go");
	// Cleared so that the next answer holds only the command of the next event.
	w->cmd = "";
	EXPECT_EQ(Char(w, K_ESCAPE), "back");
	w->cmd = "";
	EXPECT_EQ(Key(w, K_KP_ENTER, false), "") << "a release runs onEnterRelease, which it lacks";
}

TEST_F(EditWindow, TheSourceFileBecomesTheText) {
	services.files.AddFile("text/notes.txt", "first line");
	kaEditWindow *w = LoadEdit("source \"text/notes.txt\"");
	EXPECT_EQ(Text(w), "first line");
	// The buffer the file was read into has been given back.
	EXPECT_EQ(services.files.buffersOut, 0);
	// A missing file empties the field, even though the GUI text also gives it "old".
	w = LoadEdit("source \"text/missing.txt\" text \"old\"");
	EXPECT_EQ(Text(w), "");
}

TEST_F(EditWindow, ALongFieldScrollsBackSixCharactersAtOnce) {
	// the text is 38 wide; at scale 0.25 each character measures 2, the widest 2
	kaEditWindow *w = LoadEdit("maxchars 100", "0, 0, 40, 20");
	Type(w, std::string(40, 'x').c_str());
	EXPECT_EQ(w->PaintOffset(), 80 - 38 + 2) << "the cursor kept inside the right edge";
	// Seventeen steps leave the cursor at character 23, 46 units in and still right of the offset
	// 44. The next step reaches 44 exactly, which already counts as past the edge, and the offset
	// drops to 30.
	for (int i = 0; i < 17; i++) Press(w, K_LEFTARROW);
	EXPECT_EQ(w->PaintOffset(), 44) << "cursor at 46: still inside";
	Press(w, K_LEFTARROW);
	EXPECT_EQ(w->PaintOffset(), 44 - 2 - 6 * 2) << "past the left edge: six widths back at once";
	Press(w, K_HOME);
	EXPECT_EQ(w->PaintOffset(), 0);
}

TEST_F(EditWindow, TextScrolledOutOfTheBoxIsNotDrawn) {
	kaEditWindow *w = LoadEdit("maxchars 100", "10, 10, 40, 20");
	Type(w, std::string(40, 'x').c_str());
	// The offset must exceed the box width of 40, so that some characters lie wholly outside it;
	// otherwise the loop below would prove little.
	ASSERT_GT(w->PaintOffset(), 40);
	render.pics.clear();
	Desktop()->Redraw(0, 0);
	// Without any glyph the loop would pass without checking anything.
	ASSERT_FALSE(render.Glyphs().empty());
	for (const gui_test::Pic *p : render.Glyphs()) {
		EXPECT_GT(p->W(), 0.0f) << "at " << p->X();
		EXPECT_GE(p->X(), 10.0f);
		EXPECT_LE(p->X() + p->W(), 50.0f);
	}
}

TEST_F(EditWindow, AReadOnlyLogShowsItsLastLinesWithoutACursor) {
	// 10 lines of 10 units each (5 high + 5 apart); the box shows 3
	std::string lines;
	// The doubled backslash puts the two characters \n into the GUI source, not a raw line feed
	// inside the quoted text.
	for (int i = 0; i < 10; i++) lines += std::string(1, char('a' + i)) + "\\n";
	kaEditWindow *w = LoadEdit("wrap 1 readonly 1 forceScroll 1 text \"" + lines + "\"", "0, 0, 200, 34");
	EXPECT_EQ(w->CursorPos(), -1);
	// One break for the start of the text and one after each of the ten line ends. With three
	// visible lines, 11 - 3 gives the scroller value 8.
	ASSERT_EQ(w->LineBreaks().Num(), 11);
	EXPECT_EQ(w->Scroller()->GetValue(), 8.0f) << "the breaks less the visible lines";
	EXPECT_EQ(w->Scroller()->GetHigh(), 9.0f);
	w->SetFlag(WIN_FOCUS);
	render.pics.clear();
	w->Draw(0, 0, 0);
	for (const gui_test::Pic *p : render.Glyphs()) {
		EXPECT_NE(gui_test::RecordingRenderSystem::Glyph(*p), '_') << "no cursor";
	}
	Type(w, "z");
	EXPECT_EQ(Text(w).find('z'), std::string::npos) << "read-only";
}

TEST_F(EditWindow, ArrowsMoveBetweenWrappedLines) {
	kaEditWindow *w = LoadEdit("wrap 1", "0, 0, 200, 100");
	w->SetFlag(WIN_FOCUS);
	Type(w, "abcdef");
	Char(w, K_ENTER);
	Type(w, "gh");
	// ENTER is stored as a carriage return at index 6, so the second line starts at 7 and the
	// cursor at 9 is in column 2.
	EXPECT_EQ(Text(w), "abcdef\rgh") << "a wrapped field takes the line break";
	EXPECT_EQ(w->CursorPos(), 9);
	Press(w, K_UPARROW);
	EXPECT_EQ(w->CursorPos(), 2) << "the same column a line up";
	Press(w, K_DOWNARROW);
	EXPECT_EQ(w->CursorPos(), 9);
	Press(w, K_HOME);
	EXPECT_EQ(w->CursorPos(), 7) << "the start of the cursor's line";
	// Up from 7 goes to 0, and END then stops at 6, on the line break itself.
	Press(w, K_UPARROW);
	Press(w, K_END);
	EXPECT_EQ(w->CursorPos(), 6) << "one before the next line's start";
}

TEST_F(EditWindow, AnOverlongLimitNeverWritesPastTheBuffer) {
	// The longest text that leaves room for the terminating zero.
	const int last = kaEditWindow::MAX_EDITFIELD - 1;
	std::string full(size_t(last), 'a');
	kaEditWindow *w = LoadEdit("maxchars 5000");
	w->text = kaStr(full.c_str());
	// The text was replaced from outside, so focus is gained again to move the cursor to its new
	// end.
	w->GainFocus();
	Type(w, "b");
	EXPECT_EQ(w->text.Length(), last) << "overstrike at the end of a full buffer";
	Press(w, K_INS);
	Type(w, "b");
	EXPECT_EQ(w->text.Length(), last) << "insert into a full buffer";
	Press(w, K_INS);

	// a text longer than the buffer is cut to it by a keystroke, not overrun
	std::string longer(6000, 'c');
	w->text = kaStr(longer.c_str());
	w->GainFocus();
	Press(w, K_LEFTARROW);
	EXPECT_LE(w->CursorPos(), last);
	Char(w, K_BACKSPACE);
	// The keystrokes cut the 6000 characters to the buffer's longest text, and the backspace then
	// removes one more.
	EXPECT_EQ(w->text.Length(), last - 1);
}

}  // namespace
