// Window events through the desktop: clicks go to the top-most window under
// the cursor and run the deepest action script, modal windows stop the
// search, borders only take the focus, the capture holds motion and ends on
// release, TAB walks the focus within a top-level window, motion runs the
// enter and exit scripts, and named events reach the whole tree.
#include "GuiTestSupport.h"
#include "framework/KeyInput.h"
#include "kalib/services/CVarSystem.h"

namespace {

// Each test loads a GUI text and passes events to the desktop's HandleEvent through Send, whose
// answer holds the commands that scripts left in "cmd". Click and MoveTo place the GUI's cursor
// first, because the events they send carry no position. Focus, capture, hover and child order
// persist from one event to the next, so the steps within a test depend on their order. Key states
// and gui_edit would outlive a test, so TearDown resets them.
class WindowEvents : public gui_test::GuiTextTest {
protected:
	void TearDown() override {
		kaKeyInput::ClearStates();
		cvarSystem->SetCVarBool("gui_edit", false);
		GuiTextTest::TearDown();
	}
	std::string Send(const sysEvent_t &ev) {
		bool visuals = false;
		const char *r = Desktop()->HandleEvent(&ev, &visuals);
		// A null answer gets a text of its own, since a std::string cannot be built from a null
		// pointer and "" already means an empty answer.
		return r ? r : "(null)";
	}
	// One call sends one half of a click, a press unless down is false. No release follows by
	// itself.
	std::string Click(float x, float y, int key = K_MOUSE1, bool down = true) {
		gui.SetCursor(x, y);
		return Send({SE_KEY, key, down ? 1 : 0, 0, nullptr});
	}
	std::string MoveTo(float x, float y) {
		gui.SetCursor(x, y);
		return Send({SE_MOUSE, 0, 0, 0, nullptr});
	}
	std::string Tab() { return Send({SE_KEY, K_TAB, 1, 0, nullptr}); }
	std::string Focused() {
		kaWindow *f = Desktop()->GetFocusedChild();
		return f ? f->GetName() : "";
	}
};

// Two overlapping buttons and a modal one that answers nothing.
const char *const overlapping =
	"windowDef Desktop { rect 0, 0, 640, 480 "
	"windowDef low { rect 0, 0, 100, 100 onAction { set \"cmd\" \"low\"; } } "
	"windowDef high { rect 50, 50, 100, 100 onAction { set \"cmd\" \"high\"; } } "
	"windowDef quiet { rect 300, 0, 100, 100 onAction { set \"cmd\" \"quiet\"; } } "
	"windowDef modal { rect 300, 0, 100, 100 modal 1 onActionRelease { } } }";

TEST_F(WindowEvents, AClickGoesToTheTopMostWindowAndAModalOneEndsTheSearch) {
	ASSERT_TRUE(Load(overlapping));
	// The point (75, 75) lies in both buttons, and high wins as the later sibling. (25, 25) lies
	// in low alone.
	EXPECT_EQ(Click(75, 75), "high");
	EXPECT_EQ(Click(25, 25), "low");
	EXPECT_EQ(Focused(), "low");
	EXPECT_EQ(Click(350, 50), "") << "the modal window answered nothing, quiet is not asked";
	EXPECT_EQ(Click(600, 400), "");
}

TEST_F(WindowEvents, OnlyTheDeepestActionScriptRunsOnPressAndOnRelease) {
	ASSERT_TRUE(Load("windowDef Desktop { onAction { set \"cmd\" \"desktop\"; } "
		"windowDef outer { rect 0, 0, 200, 200 onAction { set \"cmd\" \"outer\"; } "
		"onActionRelease { set \"cmd\" \"outer up\"; } "
		"windowDef inner { rect 0, 0, 50, 50 onAction { set \"cmd\" \"inner\"; } } } }"));
	// The point lies in inner, outer and the desktop. Had more than one action script run, their
	// commands would appear together, joined by " ; ".
	EXPECT_EQ(Click(10, 10), "inner");
	EXPECT_EQ(Click(10, 10, K_MOUSE1, false), "outer up") << "inner has no release script";
	EXPECT_EQ(Click(100, 100), "outer");
	EXPECT_EQ(Click(300, 300), "desktop");
}

TEST_F(WindowEvents, APressOnTheBorderOnlyFocusesAndCapturesWhileEditing) {
	ASSERT_TRUE(Load("windowDef Desktop { windowDef w { rect 0, 0, 100, 100 bordersize 10 "
		"onAction { set \"cmd\" \"act\"; } } }"));
	kaWindow *w = Win("w");
	// The border is 10 wide, so x = 5 falls on it. The press sets the focus, but the action does
	// not run.
	EXPECT_EQ(Click(5, 50), "");
	EXPECT_EQ(Focused(), "w");
	EXPECT_EQ(Desktop()->GetCaptureChild(), nullptr);
	cvarSystem->SetCVarBool("gui_edit", true);
	EXPECT_EQ(Click(5, 50), "");
	EXPECT_EQ(Desktop()->GetCaptureChild(), w);
	EXPECT_TRUE(w->GetFlags() & WIN_CAPTURE);
	cvarSystem->SetCVarBool("gui_edit", false);
	EXPECT_EQ(Click(50, 50), "act") << "inside the border the action runs";
}

TEST_F(WindowEvents, TheCaptureTakesAllMotionAndEndsOnRelease) {
	ASSERT_TRUE(Load("windowDef Desktop { windowDef grip { rect 0, 0, 50, 50 onAction { } } "
		"windowDef other { rect 100, 0, 50, 50 onMouseEnter { set \"cmd\" \"entered\"; } "
		"onActionRelease { set \"cmd\" \"released\"; } } }"));
	kaWindow *grip = Win("grip");
	// The flag is set by hand, because nothing in the GUI text asks for grip to capture the mouse
	// on a press.
	grip->SetFlag(WIN_CAPTUREONCLICK);
	Click(10, 10);
	EXPECT_EQ(Desktop()->GetCaptureChild(), grip);
	// The point lies inside other, whose enter script would have answered "entered" had the motion
	// reached it.
	EXPECT_EQ(MoveTo(120, 10), "") << "the motion went to the captured window only";
	EXPECT_EQ(Click(120, 10, K_MOUSE1, false), "") << "the release ends the capture";
	EXPECT_EQ(Desktop()->GetCaptureChild(), nullptr);
	EXPECT_FALSE(grip->GetFlags() & WIN_CAPTURE);
	// With the capture gone, this is the first motion to reach other, so its enter script runs
	// now.
	EXPECT_EQ(MoveTo(121, 10), "entered");
}

TEST_F(WindowEvents, MotionRunsTheEnterAndExitScriptsOnce) {
	ASSERT_TRUE(Load("windowDef Desktop { "
		"windowDef a { rect 0, 0, 50, 50 onMouseEnter { set \"cmd\" \"in a\"; } onMouseExit { set \"cmd\" \"out a\"; } "
		"onNamedEvent stale { set \"cmd\" \"stale\"; } } "
		"windowDef b { rect 100, 0, 50, 50 onMouseEnter { set \"cmd\" \"in b\"; } } "
		"windowDef none { rect 200, 0, 0, 0 onMouseEnter { set \"cmd\" \"in none\"; } } }"));
	EXPECT_EQ(MoveTo(10, 10), "in a");
	EXPECT_TRUE(Win("a")->hover);
	EXPECT_EQ(MoveTo(20, 10), "") << "still over a";
	// The cursor is over no child here, so ordinary motion would run the exit script of a. The
	// pair -2000, -2000 makes the desktop ignore the event, and a keeps its hover until the next
	// real motion.
	gui.SetCursor(300, 300);
	EXPECT_EQ(Send({SE_MOUSE, -2000, -2000, 0, nullptr}), "") << "the motion is ignored, a is not left";
	gui.HandleNamedEvent("stale");
	// The exit script runs before the enter script, and the pending "stale" is dropped before
	// either adds its command.
	EXPECT_EQ(MoveTo(110, 10), "out a ; in b") << "what a named event left behind is not sent";
	// This motion also leaves b, which has no exit script and so adds nothing to the answer.
	EXPECT_EQ(MoveTo(200, 0), "") << "a window without area is never entered";
}

TEST_F(WindowEvents, TabWalksTheFocusWithinTheTopLevelWindow) {
	ASSERT_TRUE(Load("windowDef Desktop { "
		"windowDef top { rect 0, 0, 300, 300 "
		"windowDef a1 { rect 0, 0, 10, 10 onAction { } } "
		"windowDef hidden { rect 0, 0, 10, 10 visible 0 onAction { } } "
		"windowDef a2 { rect 0, 0, 10, 10 onAction { } } "
		"windowDef box { rect 0, 0, 10, 10 windowDef b1 { rect 0, 0, 5, 5 onAction { } } } } "
		"windowDef other { rect 400, 0, 10, 10 onAction { } } }"));
	Desktop()->SetFocus(Win("a1"));
	// From a1 the walk skips the invisible window, stops at a2, then passes box, which has no
	// action, to reach b1 inside it. At the end the focus stays on b1.
	const char *forward[] = {"a2", "b1", "b1"};
	for (const char *expected : forward) {
		EXPECT_EQ(Tab(), "");
		EXPECT_EQ(Focused(), expected) << "the end of top's subtree does not wrap to other";
	}
	EXPECT_FALSE(Win("a1")->GetFlags() & WIN_FOCUS);
	EXPECT_TRUE(Win("b1")->GetFlags() & WIN_FOCUS);
	// The TAB event does not carry shift; the direction comes from the key state. It stays down
	// for both presses, so the walk goes back from b1 to a2 and a1.
	kaKeyInput::PreliminaryKeyEvent(K_SHIFT, true);
	Tab();
	EXPECT_EQ(Focused(), "a2");
	Tab();
	EXPECT_EQ(Focused(), "a1");
}

TEST_F(WindowEvents, PressingAModalWindowMakesItTheFirstHitButNotTheLastDrawn) {
	ASSERT_TRUE(Load("windowDef Desktop { windowDef m { rect 0, 0, 100, 100 modal 1 onAction { set \"cmd\" \"m\"; } } "
		"windowDef plain { rect 0, 0, 50, 100 onAction { set \"cmd\" \"plain\"; } } }"));
	EXPECT_EQ(Click(25, 50), "plain");
	// The children start as m, plain, and the later one is asked first, so plain wins where the
	// two overlap.
	EXPECT_EQ(Desktop()->children.FindIndex(Win("plain")), 1) << "not modal: the order stays";
	EXPECT_EQ(Click(75, 50), "m");
	// The press moved m to the end of children, where the search for a hit begins. drawWindows is
	// a separate list and keeps its order.
	EXPECT_EQ(Desktop()->children.FindIndex(Win("m")), 1);
	EXPECT_EQ(Desktop()->drawWindows[0].window, Win("m")) << "it keeps its place in the drawing order";
	EXPECT_EQ(Click(25, 50), "m") << "now the first candidate";
}

TEST_F(WindowEvents, KeysGoToTheFocusedWindowFirst) {
	ASSERT_TRUE(Load("windowDef Desktop { wantenter 1 onAction { set \"cmd\" \"enter\"; } "
		"onActionRelease { set \"cmd\" \"enter up\"; } onESC { set \"cmd\" \"escape\"; } "
		"windowDef field { rect 0, 0, 10, 10 wantenter 1 onAction { set \"cmd\" \"field\"; } } }"));
	struct Case {
		int key;
		bool down;
		const char *answer;
	};
	// Loading alone has already given field the focus; no event has been sent yet.
	ASSERT_EQ(Focused(), "field");
	EXPECT_EQ(Send({SE_KEY, K_ENTER, 1, 0, nullptr}), "field") << "the focused window answers first";
	EXPECT_EQ(Send({SE_KEY, K_ESCAPE, 1, 0, nullptr}), "escape") << "it has nothing for escape";
	// Clearing the focus directly leaves the desktop's own scripts to answer the keys.
	Desktop()->focusedChild = nullptr;
	// Enter runs onAction on the press and onActionRelease on the release. Escape answers on the
	// press alone, and a key without a script gives an empty answer.
	const Case unfocused[] = {{K_ENTER, true, "enter"}, {K_ENTER, false, "enter up"}, {K_ESCAPE, true, "escape"},
		{K_ESCAPE, false, ""}, {'x', true, ""}};
	for (const Case &c : unfocused) {
		EXPECT_EQ(Send({SE_KEY, c.key, c.down ? 1 : 0, 0, nullptr}), c.answer) << c.key << " " << c.down;
	}
}

TEST_F(WindowEvents, ButtonThreeSelectsWhileEditingAndTheCursorFollowsTheWindow) {
	ASSERT_TRUE(Load("windowDef Desktop { windowDef a { rect 0, 0, 50, 50 onAction { } } "
		"windowDef b { rect 100, 0, 50, 50 onMouseEnter { } } }"));
	EXPECT_EQ(Click(10, 10, K_MOUSE3), "") << "not while not editing";
	EXPECT_FALSE(Win("a")->GetFlags() & WIN_SELECTED);
	cvarSystem->SetCVarBool("gui_edit", true);
	// The action script of a is empty, so "childsel" comes from the event handling and not from a
	// script.
	EXPECT_EQ(Click(10, 10, K_MOUSE3), "childsel");
	EXPECT_TRUE(Win("a")->GetFlags() & WIN_SELECTED);
	EXPECT_EQ(Click(10, 10, K_MOUSE3), "") << "a second press clears it";
	EXPECT_FALSE(Win("a")->GetFlags() & WIN_SELECTED);

	MoveTo(10, 10);
	EXPECT_EQ(dc.cursorIndex, int(kaDeviceContext::CURSOR_HAND)) << "a window with an action shows the hand";
	// b has a script as well, but an enter script is no action, so the arrow returns.
	MoveTo(110, 10);
	EXPECT_EQ(dc.cursorIndex, int(kaDeviceContext::CURSOR_ARROW));
}

TEST_F(WindowEvents, NamedEventsReachEveryWindowAndTimeCommandsFollowTheNextEvent) {
	ASSERT_TRUE(Load("windowDef Desktop { windowDef a { onNamedEvent go { set \"gui::a\" \"1\"; } "
		"windowDef b { onNamedEvent go { set \"gui::b\" \"1\"; } } } "
		"windowDef t { onTime 0 { set \"cmd\" \"timed\"; } } "
		"windowDef k { rect 0, 0, 10, 10 onAction { set \"cmd\" \"k\"; } } }"));
	// The scripts write to separate state variables instead of "cmd", so each window leaves a
	// trace that can be checked by itself.
	gui.HandleNamedEvent("go");
	EXPECT_STREQ(gui.GetStateString("a"), "1");
	EXPECT_STREQ(gui.GetStateString("b"), "1") << "below a window with an event of the same name";

	gui.active = true;
	gui.SetTime(5000);
	EXPECT_EQ(Click(5, 5), "k ; timed") << "the time pass before the event left its command pending";
	// The time is still 5000 and the onTime script has already run, so nothing is added to the
	// click's own command.
	EXPECT_EQ(Click(5, 5), "k");
}

TEST_F(WindowEvents, ATriggerRunsEveryTriggerScriptAndAppliesTheState) {
	ASSERT_TRUE(Load("windowDef Desktop { onTrigger { set \"gui::top\" \"1\"; } "
		"windowDef a { rect 0, 0, 100, 20 text \"gui::shown\" onTrigger { set \"gui::a\" \"1\"; } } }"));
	gui.SetStateString("shown", "new");
	// The record is emptied first, so a picture found afterwards must come from the trigger.
	render.pics.clear();
	gui.Trigger(2000);
	EXPECT_STREQ(gui.GetStateString("top"), "1");
	EXPECT_STREQ(gui.GetStateString("a"), "1");
	EXPECT_STREQ(Win("a")->text.c_str(), "new") << "the state was applied";
	EXPECT_FALSE(render.pics.empty()) << "and the desktop drawn";
}

}  // namespace
