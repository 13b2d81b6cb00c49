// The list window read from GUI text: lines read from the state with empty
// ones skipped and the 1025th never read, selection by keys, typing, single
// and double clicks and CTRL-clicks written back into the state, scrolling
// that keeps the current line in view, and the column layout and drawing.
#include "GuiTestSupport.h"
#include "framework/KeyInput.h"
#include "ui/ListWindow.h"
#include "ui/SliderWindow.h"

namespace {

class ListWindow : public gui_test::GuiTextTest {
protected:
	// The key states are static and outlive the fixture. Without the clearing, a CTRL left down by
	// a failed test would change the clicks and keys of the next one.
	void TearDown() override {
		kaKeyInput::ClearStates();
		GuiTextTest::TearDown();
	}
	// Extra desktop items go in front of the list, extra list items inside it. The line height is
	// measured from the loaded window because ClickLine and the scrolling test work out positions
	// from it; it keeps its old value if the window is not a list.
	kaListWindow *LoadList(const std::string &items, const std::string &desktopItems = "") {
		EXPECT_TRUE(Load("windowDef Desktop { rect 0, 0, 640, 480 " + desktopItems +
			" listDef l { rect 10, 10, 300, 100 listname \"lst\" textscale 0.25 " + items + " } }"));
		kaListWindow *w = As<kaListWindow>("l");
		if (w) lineHeight = w->GetMaxCharHeight();
		return w;
	}
	// Writing the keys does not refresh the window by itself: a test follows with Activate or
	// StateChanged. Keys beyond the given lines are left as they were.
	void SetItems(std::initializer_list<const char *> lines) {
		int i = 0;
		for (const char *line : lines) gui.SetStateString(va("lst_item_%i", i++), line);
	}
	void Activate() { gui.Activate(true, 0); }
	std::vector<std::string> Lines(kaListWindow *w) {
		std::vector<std::string> out;
		for (int i = 0; i < w->Items().Num(); i++) out.push_back(w->Items()[i].c_str());
		return out;
	}
	std::vector<int> Sel(kaListWindow *w) {
		std::vector<int> out;
		for (int i = 0; i < w->Selection().Num(); i++) out.push_back(w->Selection()[i]);
		return out;
	}
	std::string Event(sysEventType_t type, int value, int value2, int time) {
		sysEvent_t ev = {type, value, value2, 0, nullptr};
		const char *r = gui.HandleEvent(&ev, time);
		// A null answer becomes a visible text, since a std::string must not be built from a null
		// pointer.
		return r ? r : "(null)";
	}
	// A press and release of the first button on the middle of line k as drawn.
	std::string ClickLine(int k, int time) {
		gui.SetCursor(50.0f, 10.0f + 3.0f + lineHeight * (float(k) + 0.5f));
		// The answer to the press is the one returned; the release is sent just to complete the
		// click.
		const std::string r = Event(SE_KEY, K_MOUSE1, 1, time);
		Event(SE_KEY, K_MOUSE1, 0, time);
		return r;
	}
	std::string KeyAt(int key, int time) {
		const std::string r = Event(SE_KEY, key, 1, time);
		Event(SE_KEY, key, 0, time);
		return r;
	}
	// Going through unsigned char keeps a character above 127 from arriving as a negative value
	// where char is signed.
	void TypeAt(char c, int time) { Event(SE_CHAR, static_cast<unsigned char>(c), 0, time); }
	// The default of -99 cannot be mistaken for a line or for the -1 of an empty list, so a
	// missing key shows up in a failed comparison.
	int StateInt(const char *key) { return gui.GetStateInt(key, "-99"); }

	float lineHeight = 0.0f;
};

TEST_F(ListWindow, LinesComeFromTheStateWithEmptyOnesSkipped) {
	kaListWindow *w = LoadList("");
	SetItems({"one", "", "three"});
	Activate();
	EXPECT_EQ(Lines(w), (std::vector<std::string>{"one", "three"}));
	EXPECT_EQ(Sel(w), std::vector<int>{0}) << "a missing sel key is line 0";

	// Two results of va are in use in one statement, the key and the text, so va must not hand out
	// the same buffer twice in a row.
	for (int i = 0; i < 1100; i++) gui.SetStateString(va("lst_item_%i", i), va("line %i", i));
	gui.StateChanged(0);
	ASSERT_EQ(w->Items().Num(), kaListWindow::MAX_LIST_ITEMS) << "the 1025th key is never read";
	EXPECT_STREQ(w->Items()[1023].c_str(), "line 1023");

	// Loading again makes a new window, so the pointer has to be fetched anew. The state outlives
	// the load, and its 1100 items are cleared before the orphan is set.
	LoadList("");
	w = As<kaListWindow>("l");
	gui.GetStateDict()->Clear();
	gui.SetStateString("lst_item_1", "orphan");
	Activate();
	EXPECT_TRUE(Lines(w).empty()) << "without item 0 the list is empty";
	Desktop()->SetFocus(w);
	// With no lines the last valid index is 0 - 1 = -1, and the clamp ends there. The result is
	// still written to the state and still counts as one selection.
	KeyAt(K_DOWNARROW, 1000);
	EXPECT_EQ(Sel(w), std::vector<int>{-1});
	EXPECT_EQ(StateInt("lst_sel_0"), -1);
	EXPECT_EQ(StateInt("lst_numsel"), 1);
}

TEST_F(ListWindow, KeysMoveTheSelectionAndRunTheActionAbove) {
	kaListWindow *w = LoadList("onAction { set \"cmd\" \"picked\"; }");
	SetItems({"a", "b", "c"});
	Activate();
	// Keys go to the focused window, so without this the list would not see them.
	Desktop()->SetFocus(w);
	EXPECT_EQ(KeyAt(K_DOWNARROW, 1000), "picked") << "a key selection looks like a click to the windows";
	EXPECT_EQ(StateInt("lst_sel_0"), 1);
	KeyAt(K_MWHEELDOWN, 1000);
	KeyAt(K_MWHEELDOWN, 1000);
	EXPECT_EQ(StateInt("lst_sel_0"), 2) << "clamped to the last line";
	KeyAt(K_UPARROW, 1000);
	KeyAt(K_UPARROW, 1000);
	KeyAt(K_UPARROW, 1000);
	EXPECT_EQ(StateInt("lst_sel_0"), 0) << "and to the first";
	KeyAt(K_PGDN, 1000);
	EXPECT_EQ(StateInt("lst_sel_0"), 2) << "a page is half the lines that fit";
	EXPECT_EQ(KeyAt('x', 1000), "") << "other keys do nothing";
}

TEST_F(ListWindow, TypingSelectsByPrefixWithinASecond) {
	kaListWindow *w = LoadList("");
	SetItems({"Alpha", "ABACUS", "abc", "beta"});
	Activate();
	Desktop()->SetFocus(w);
	TypeAt('a', 5000);
	EXPECT_EQ(Sel(w), std::vector<int>{0});
	// The typed prefix is now "ab". "Alpha" no longer fits and the selection moves on to "ABACUS".
	TypeAt('B', 5500);
	EXPECT_EQ(Sel(w), std::vector<int>{1}) << "the first line beginning ab in any case";
	// This is 900 ms after the B but 1400 ms after the a, so the second is counted from the latest
	// character and not from the first.
	TypeAt('c', 6400);
	EXPECT_EQ(Sel(w), std::vector<int>{2}) << "abc, still within a second of the b";
	// 1100 ms have passed, so the prefix is "b" and not "abcb", which would match nothing.
	TypeAt('b', 7500);
	EXPECT_EQ(Sel(w), std::vector<int>{3}) << "after a pause the prefix starts again";
	EXPECT_EQ(StateInt("lst_sel_0"), 3);
	// The prefix is "bz" here, typed 100 ms after the b.
	TypeAt('z', 7600);
	EXPECT_EQ(Sel(w), std::vector<int>{3}) << "no match leaves the selection";
}

TEST_F(ListWindow, ClicksSelectAndADoubleClickRunsOnEnter) {
	kaListWindow *w = LoadList("onEnter { set \"cmd\" \"open\"; }");
	SetItems({"a", "b", "c"});
	Activate();
	EXPECT_NE(ClickLine(1, 1000), "open");
	EXPECT_EQ(Sel(w), std::vector<int>{1});
	// The clicks at 1000 and 1400 are 400 ms apart. This one starts the measure afresh, so the
	// next, 200 ms later at 1600, makes the double click.
	EXPECT_NE(ClickLine(1, 1400), "open") << "after 300 ms the second click only reselects";
	EXPECT_EQ(ClickLine(1, 1600), "open") << "within 300 ms";
	// Only 100 ms have passed, so the time would allow a double click and the change of line is
	// what prevents it.
	EXPECT_NE(ClickLine(2, 1700), "open") << "a double click needs the same line";
	EXPECT_EQ(StateInt("lst_sel_0"), 2);
	ClickLine(7, 2500);
	EXPECT_EQ(Sel(w), std::vector<int>{2}) << "below the last line: the last line";
	// Enter on the number pad runs the same action without a click before it.
	EXPECT_EQ(KeyAt(K_KP_ENTER, 3000), "open");
}

TEST_F(ListWindow, ControlClicksBuildAMultipleSelection) {
	kaListWindow *w = LoadList("multipleSel 1");
	SetItems({"a", "b", "c", "d"});
	Activate();
	ClickLine(1, 1000);
	// This sets the key state without sending the GUI an event; the window finds CTRL held when
	// the click arrives. The clicks are a second apart so that none can pair up as a double click.
	kaKeyInput::PreliminaryKeyEvent(K_CTRL, true);
	ClickLine(3, 2000);
	ClickLine(0, 3000);
	// The selection keeps the order of the clicks and is not sorted by line, and the state slots
	// follow the same order.
	EXPECT_EQ(Sel(w), (std::vector<int>{1, 3, 0}));
	EXPECT_EQ(StateInt("lst_numsel"), 3);
	EXPECT_EQ(StateInt("lst_sel_1"), 3);
	ClickLine(3, 4000);
	EXPECT_EQ(Sel(w), (std::vector<int>{1, 0}));
	EXPECT_EQ(StateInt("lst_numsel"), 2);
	EXPECT_EQ(StateInt("lst_sel_1"), 0);
	kaKeyInput::PreliminaryKeyEvent(K_CTRL, false);
	ClickLine(2, 5000);
	EXPECT_EQ(Sel(w), std::vector<int>{2}) << "a plain click starts a new selection";
}

TEST_F(ListWindow, ScrollingKeepsTheCurrentLineInView) {
	kaListWindow *w = LoadList("");
	// The number of whole lines that fit depends on the font, so the expectations are written in
	// terms of it. With 8 lines, for example, the scroller's high would be 40 - 8 + 1 = 33 and the
	// first line shown 30 - 4 = 26.
	const int fit = int(w->textRect.h / lineHeight);
	ASSERT_GT(fit, 2);
	for (int i = 0; i < 40; i++) gui.SetStateString(va("lst_item_%i", i), va("line %i", i));
	gui.SetStateInt("lst_sel_0", 30);
	Activate();
	EXPECT_EQ(w->Scroller()->GetHigh(), float(40 - fit + 1));
	EXPECT_EQ(w->FirstVisible(), int(30 - 0.5f * fit)) << "the stored line is scrolled to the middle";
	Desktop()->SetFocus(w);
	// Eight steps lead from 30 to 38, one short of the last line. With 8 lines fitting, the view
	// would then start at 38 - 8 + 2 = 32 and show 32 to 39.
	for (int i = 0; i < 8; i++) KeyAt(K_DOWNARROW, 1000);
	EXPECT_EQ(StateInt("lst_sel_0"), 38);
	EXPECT_EQ(w->FirstVisible(), 38 - fit + 2) << "the current line stays one above the bottom";
	EXPECT_EQ(w->Scroller()->GetValue(), float(w->FirstVisible()));
	kaKeyInput::PreliminaryKeyEvent(K_CTRL, true);
	// Two steps move the view up by two lines, from 38 - fit + 2 to 38 - fit, while the stored
	// selection stays at 38.
	KeyAt(K_UPARROW, 1000);
	KeyAt(K_UPARROW, 1000);
	EXPECT_EQ(StateInt("lst_sel_0"), 38) << "CTRL scrolls without moving the selection";
	EXPECT_EQ(w->FirstVisible(), 38 - fit);
	kaKeyInput::PreliminaryKeyEvent(K_CTRL, false);
	// A drag is imitated in two steps. The value has to be set first, because the window takes its
	// new first line from the scroller when it is told of the update.
	w->Scroller()->SetValue(5.0f);
	w->HandleBuddyUpdate(w->Scroller());
	EXPECT_EQ(w->FirstVisible(), 5) << "dragging the scroll bar scrolls";
}

TEST_F(ListWindow, ColumnsFromTheTabTexts) {
	kaListWindow *w = LoadList("tabstops \"0, 100, 250\" tabaligns \"0, 2\" tabtypes \"0, 1\" "
		"tabIconSizes \"16, 16, 24, 24\" tabIconVOffset \"0, 3.5\" mtr_lock \"guis/lock\"");
	const kaList<kaTabRect> &c = w->Columns();
	ASSERT_EQ(c.Num(), 3);
	// A width is the distance to the next stop less 4: 100 - 0 - 4 = 96 and 250 - 100 - 4 = 146.
	// The last column has no next stop and gets -1.
	EXPECT_EQ(c[0].width, 96);
	EXPECT_EQ(c[1].width, 146);
	EXPECT_EQ(c[2].width, -1);
	EXPECT_EQ(c[1].x, 100);
	// Two aligns were given for three columns, so even the 2 meant for the second is dropped.
	// Types are treated differently: the two given are used and the third column falls back to 0.
	for (int i = 0; i < 3; i++) EXPECT_EQ(c[i].align, 0) << "aligns for fewer columns are ignored";
	EXPECT_EQ(c[1].type, 1);
	EXPECT_EQ(c[2].type, 0);
	EXPECT_EQ(c[1].iconSize, kaVec2(24.0f, 24.0f)) << "a size is width, comma, height";
	EXPECT_EQ(c[2].iconSize, kaVec2(0.0f, 0.0f));
	EXPECT_EQ(c[1].iconVOffset, 3.5f);
	// An item whose name begins with mtr_ names an icon material, which also gets the sort order
	// of the GUI.
	EXPECT_EQ(decls.FindMaterial("guis/lock", false)->sort, float(SORT_GUI));

	// The second column has type 1, so its piece is an icon name and never appears among the drawn
	// texts. The third line has four pieces for three columns, which brings the warning.
	SetItems({"plain", "name\tmtr_lock\tend", "a\tmtr_other\tb\tsurplus"});
	Activate();
	render.pics.clear();
	gui.Redraw(0);
	const std::vector<std::string> lines = render.Lines();
	ASSERT_EQ(lines.size(), 3u);
	EXPECT_EQ(lines[0], "plain") << "a line without a tab is drawn in the first column";
	EXPECT_EQ(lines[1], "nameend");
	EXPECT_EQ(lines[2], "ab") << "the surplus piece is not drawn";
	EXPECT_TRUE(Warned("kaListWindow::Draw: gui 'guis/test.gui' window 'l' tabInfo.Num() exceeded"));
	int lockIcons = 0, defaultIcons = 0;
	for (const gui_test::Pic &p : render.pics) {
		if (p.material == decls.FindMaterial("guis/lock", false)) {
			lockIcons++;
			EXPECT_FLOAT_EQ(p.X(), w->textRect.x + 100.0f);
			EXPECT_FLOAT_EQ(p.W(), 24.0f);
		}
		if (p.material == decls.FindMaterial("_default", false)) defaultIcons++;
	}
	EXPECT_EQ(lockIcons, 1);
	EXPECT_GE(defaultIcons, 1) << "an unknown icon name draws the default material";
	for (const gui_test::Pic *g : render.Glyphs()) {
		// The first column is 96 wide, so the limit of 200 leaves out the e of "name" and keeps
		// the one that begins "end".
		if (gui_test::RecordingRenderSystem::Glyph(*g) == 'e' && g->X() > 200.0f) {
			EXPECT_GE(g->X(), w->textRect.x + 250.0f) << "the last column starts at its stop";
		}
	}
}

}  // namespace
