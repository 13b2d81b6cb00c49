// The window time line and transitions: one pass per game tic, "onTime"
// events that fire once when their time comes, the re-arming by ResetTime,
// the accelerated, linear and decelerated phases of a transition, finished
// transitions held at their end, and transitions resolved again after a save
// game is read.
#include "GuiTestSupport.h"
#include "framework/UsercmdGen.h"

namespace {

// The tic length is a global that the time line reads, so the fixture fixes it at 16 ms and puts
// the old value back for the tests that follow.
class WindowTime : public gui_test::GuiTextTest {
protected:
	void SetUp() override {
		GuiTextTest::SetUp();
		oldMsec = usercmd_msec;
		usercmd_msec = 16;
	}
	void TearDown() override {
		usercmd_msec = oldMsec;
		GuiTextTest::TearDown();
	}
	// One pass of the desktop's time events at that GUI time.
	bool Pass(int time) {
		// The GUI's clock is set before the pass, so that code asking the GUI for the time and
		// code using the argument agree. The result is false when less than a tic has passed since
		// the last pass.
		gui.SetTime(time);
		return Desktop()->RunTimeEvents(time);
	}
	// The commands the time line left for the next event, emptied.
	std::string TakePending() {
		// The text is copied before the GUI's buffer is cleared, since clearing first would lose
		// it. A second call without a pass in between therefore gives an empty string.
		std::string text = gui.GetPendingCmd().c_str();
		gui.GetPendingCmd() = "";
		return text;
	}
	int oldMsec = 0;
};

TEST_F(WindowTime, OnePassPerTicForTheWholeTree) {
	ASSERT_TRUE(Load("windowDef Desktop { windowDef w { onAction { } } }"));
	EXPECT_TRUE(Pass(1000));
	EXPECT_FALSE(Pass(1010)) << "10 ms later the tic has not passed";
	EXPECT_EQ(Win("w")->lastTimeRun, 1000);
	// Exactly 16 ms after the last pass counts as a full tic. The refused call at 1010 must not
	// have moved that starting point.
	EXPECT_TRUE(Pass(1016));
	EXPECT_EQ(Win("w")->lastTimeRun, 1016) << "the child's pass comes with its parent's";
}

TEST_F(WindowTime, TimeLineEventsFireOnceTheirTimeHasCome) {
	ASSERT_TRUE(Load("windowDef Desktop { windowDef w { onTime 0 { set \"cmd\" \"zero\"; } "
		"onTime 500 { set \"cmd\" \"five\"; } onTime 600 { set \"cmd\" \"six\"; } } }"));
	gui.active = true;
	Pass(1000);
	EXPECT_EQ(TakePending(), "zero") << "the clock starts at the first pass";
	EXPECT_EQ(Win("w")->timeLine, 1000);
	Pass(1016);
	EXPECT_EQ(TakePending(), "");
	// The clock started at 1000, so the events are due at 1500 and 1600. Both lie before 1700 and
	// run in order of time, joined by " ; ".
	Pass(1700);
	EXPECT_EQ(TakePending(), "five ; six") << "passes skipped, both fire in one pass";
	Pass(2000);
	EXPECT_EQ(TakePending(), "");

	// an inactive GUI drops the commands of its time line
	ASSERT_TRUE(Load("windowDef Desktop { windowDef w { onTime 0 { set \"cmd\" \"zero\"; } } }"));
	// The event at 0 would be due in this first pass, so the empty result comes from the GUI being
	// inactive.
	gui.active = false;
	Pass(3000);
	EXPECT_EQ(TakePending(), "");
}

TEST_F(WindowTime, ResetTimeRearmsOnlyTheLaterEvents) {
	ASSERT_TRUE(Load("windowDef Desktop { windowDef w { onTime 100 { set \"cmd\" \"a\"; } "
		"onTime 200 { set \"cmd\" \"b\"; } onTime 300 { set \"cmd\" \"c\"; } } }"));
	gui.active = true;
	kaWindow *w = Win("w");
	Pass(1000);
	// With the clock at 1000, a is due at 1100 and b at 1200, while c waits for 1300.
	Pass(1250);
	EXPECT_EQ(TakePending(), "a ; b");
	w->noTime = true;
	// The clock is set back so that 200 ms have passed now, which gives 1050. An event at exactly
	// 200 is armed again, so b fires at the next pass; c is then due at 1350 and must not appear
	// at 1266.
	w->ResetTime(200);
	EXPECT_FALSE(bool(w->noTime));
	EXPECT_EQ(w->timeLine, 1250 - 200);
	EXPECT_FALSE(w->timeLineEvents[0]->pending) << "earlier events keep their state";
	EXPECT_TRUE(w->timeLineEvents[1]->pending);
	Pass(1266);
	EXPECT_EQ(TakePending(), "b");
	Pass(1400);
	EXPECT_EQ(TakePending(), "c");
}

TEST_F(WindowTime, TransitionsAccelerateMoveAndDecelerate) {
	ASSERT_TRUE(Load("windowDef Desktop { windowDef w { rect 0, 0, 100, 100 onAction { } } }"));
	kaWindow *w = Win("w");
	struct Case {
		float accel, decel;
		int at;
		float x;
	};
	// With 0.3 and 0.3 the phases last 300, 400 and 300 ms. Covering 100 units needs a top speed
	// of 100 / (150 + 400 + 150) = 1/7 per ms, so x is 150 / 7 = 21.4286 after the first phase. At
	// 0.8 and 0.8 the top speed is 0.2, and half-way through acceleration x is 12.5.
	const Case cases[] = {
		{0.3f, 0.3f, 300, 21.4286f},
		{0.3f, 0.3f, 500, 50.0f},
		{0.3f, 0.3f, 700, 78.5714f},
		{0.8f, 0.8f, 250, 12.5f},  // the phases become 500 and 500 ms
		{0.8f, 0.8f, 500, 50.0f},
		{0.8f, 0.8f, 750, 87.5f},
		{0.3f, 0.3f, 1100, 100.0f},
	};
	for (const Case &c : cases) {
		// Most cases stop in mid-transition, so the leftover entry and the moved rectangle are
		// reset before the next one.
		w->transitions.Clear();
		w->rect = kaRectangle(0, 0, 100, 100);
		gui.SetTime(10000);
		w->lastTimeRun = 0;
		w->AddTransition(&w->rect, kaVec4(0, 0, 100, 100), kaVec4(100, 0, 100, 100), 1000, c.accel, c.decel);
		// The start time is taken from the GUI's clock, so this must come before the clock is
		// moved on by the case's offset.
		w->StartTransition();
		gui.SetTime(10000 + c.at);
		w->Transition();
		EXPECT_NEAR(w->rect.Value().x, c.x, 1e-3f) << c.accel << " at " << c.at;
		EXPECT_EQ(w->rect.Value().w, 100.0f);
	}
	// Just the last case goes past 1000 ms, so its call to Transition is the one that empties the
	// list and clears the flag.
	EXPECT_EQ(w->transitions.Num(), 0) << "the last one ended";
	EXPECT_FALSE(w->GetFlags() & WIN_INTRANSITION);
}

TEST_F(WindowTime, FinishedTransitionsHoldTheirEndUntilAllHaveEnded) {
	ASSERT_TRUE(Load("windowDef Desktop { windowDef w { onAction { } } }"));
	kaWindow *w = Win("w");
	// The binding is made before the transition starts, so that its writes reach the state
	// dictionary too.
	w->textScale.SetGuiInfo(gui.GetStateDict(), "scale");
	gui.SetTime(1000);
	w->AddTransition(&w->textScale, kaVec4(0, 0, 0, 0), kaVec4(2, 9, 9, 9), 0, 0, 0);
	w->AddTransition(&w->backColor, kaVec4(0, 0, 0, 0), kaVec4(1, 1, 1, 1), 500, 0, 0);
	w->StartTransition();
	Pass(1016);
	EXPECT_FLOAT_EQ(float(w->textScale), 2.0f) << "0 ms: the end value at the next pass, the first component";
	EXPECT_STREQ(gui.GetStateString("scale"), "2.000000") << "written through its binding";
	EXPECT_NEAR(kaVec4(w->backColor).x, 16.0f / 500.0f, 1e-4f);
	// A write from outside does not last: the finished transition stays in the list while the
	// colour is still moving and sets its end value again.
	w->textScale = 5.0f;
	Pass(1032);
	EXPECT_FLOAT_EQ(float(w->textScale), 2.0f) << "set again while the other runs";
	// The colour ends at 1000 + 500 = 1500, so this pass finds both finished and clears the list.
	Pass(1600);
	EXPECT_EQ(kaVec4(w->backColor), kaVec4(1, 1, 1, 1));
	EXPECT_EQ(w->transitions.Num(), 0);
	w->textScale = 5.0f;
	Pass(1616);
	EXPECT_FLOAT_EQ(float(w->textScale), 5.0f) << "and left alone once all have ended";
}

TEST_F(WindowTime, ATransitionWithoutAVariableWarnsAndNeverEnds) {
	ASSERT_TRUE(Load("windowDef Desktop { windowDef w { onAction { } } }"));
	kaWindow *w = Win("w");
	w->AddTransition(nullptr, kaVec4(), kaVec4(), 0, 0, 0);
	w->StartTransition();
	Pass(1000);
	Pass(1016);
	// One warning for each of the two passes. The entry stays although its duration is 0, and so
	// does the flag.
	EXPECT_EQ(Warnings().size(), 2u);
	EXPECT_TRUE(Warned("Invalid transitional data for window w in gui guis/test.gui"));
	EXPECT_TRUE(w->GetFlags() & WIN_INTRANSITION);
}

TEST_F(WindowTime, AfterASaveTransitionsFindTheirVariablesByOwnerAndCode) {
	ASSERT_TRUE(Load("windowDef Desktop { windowDef w { onAction { } } windowDef plain { rect 0, 0, 1, 1 } }"));
	kaWindow *w = Win("w");
	struct Stored {
		const char *owner;
		int offset;
	};
	// The rows take the form a save game leaves: an owner's name where the variable's pointer will
	// go, and the variable's code. The first two can be resolved, and the last three fail for
	// different reasons.
	const Stored stored[] = {{"plain", 356}, {"w", 472}, {"gone", 260}, {"plain", 388}, {nullptr, 260}};
	for (const Stored &s : stored) {
		kaTransitionData data;
		data.data = nullptr;
		if (s.owner) {
			kaWinStr *name = new kaWinStr;
			*name = s.owner;
			data.data = name;
		}
		data.offset = s.offset;
		w->transitions.Append(data);
	}
	// The entries belong to w, but the call goes to the desktop, which handles its children and
	// can find owners anywhere in the tree.
	Desktop()->FixupTransitions();
	ASSERT_EQ(w->transitions.Num(), 2) << "a missing owner, a code its owner lacks and no owner are dropped";
	// The survivors keep their order, and the simple window's member is found as well as the full
	// window's.
	EXPECT_EQ(w->transitions[0].data, &Simple("plain")->foreColor);
	EXPECT_EQ(w->transitions[1].data, &w->rotate);
}

}  // namespace
