// The slider window read from GUI text: keys stepping past the bounds and
// the draw clamping them, the right button stepping towards the cursor,
// the console variable exchanged live or by group events, dragging along
// horizontal and flipped vertical tracks, and the sliders that draw nothing.
#include "GuiTestSupport.h"
#include "framework/KeyInput.h"
#include "kalib/services/CVarSystem.h"
#include "ui/SliderWindow.h"

namespace {

class SliderWindow : public gui_test::GuiTextTest {
protected:
	void SetUp() override {
		GuiTextTest::SetUp();
		decls.SetImage("thumb", 20, 20);
		thumb = decls.FindMaterial("thumb", false);
	}
	kaSliderWindow *LoadSlider(const std::string &items, const std::string &rect = "100, 100, 200, 20") {
		EXPECT_TRUE(Load("windowDef Desktop { rect 0, 0, 640, 480 sliderDef s { rect " + rect +
			" thumbshader \"thumb\" " + items + " } }"));
		return As<kaSliderWindow>("s");
	}
	// The thumb pictures of one redraw.
	std::vector<gui_test::Pic> Thumbs(int time = 0) {
		render.pics.clear();
		gui.Redraw(time);
		std::vector<gui_test::Pic> out;
		for (const gui_test::Pic &p : render.pics) {
			if (p.material == thumb) out.push_back(p);
		}
		return out;
	}
	void Event(sysEventType_t type, int value, int value2) {
		sysEvent_t ev = {type, value, value2, 0, nullptr};
		gui.HandleEvent(&ev, 0);
	}
	// Moves the cursor to a point of the virtual screen through the GUI.
	void MoveTo(float x, float y) {
		Event(SE_MOUSE, int(x - gui.CursorX()), int(y - gui.CursorY()));
	}
	float Value(kaSliderWindow *s) { return s->GetValue(); }

	const kaMaterial *thumb = nullptr;
};

TEST_F(SliderWindow, KeysStepPastTheBoundsAndTheNextDrawClamps) {
	cvarSystem->SetCVarString("test_slider", "9");
	kaSliderWindow *s = LoadSlider("low 0 high 10 step 3 cvar \"test_slider\"");
	gui.Activate(true, 0);
	EXPECT_EQ(Value(s), 9.0f) << "activation reads the console variable";
	EXPECT_EQ(gui.State().GetFloat("test_slider"), 9.0f);
	Press(s, K_RIGHTARROW);
	EXPECT_EQ(Value(s), 12.0f) << "not clamped by the key";
	EXPECT_EQ(cvarSystem->GetCVarFloat("test_slider"), 12.0f) << "a change is written through";
	const std::vector<gui_test::Pic> pics = Thumbs();
	ASSERT_EQ(pics.size(), 1u);
	EXPECT_EQ(Value(s), 10.0f);
	EXPECT_FLOAT_EQ(pics[0].X(), 280.0f) << "the thumb at the end of the track";
	EXPECT_FLOAT_EQ(pics[0].W(), 20.0f);
	Press(s, K_KP_LEFTARROW);
	Press(s, K_LEFTARROW);
	Press(s, K_LEFTARROW);
	Press(s, K_LEFTARROW);
	EXPECT_EQ(Value(s), -2.0f);
	Thumbs();
	EXPECT_EQ(Value(s), 0.0f);
}

TEST_F(SliderWindow, RightClickStepsTowardsTheCursor) {
	cvarSystem->SetCVarString("test_vslider", "50");
	kaSliderWindow *s = LoadSlider("vertical 1 cvar \"test_vslider\"", "100, 100, 20, 200");
	gui.Activate(true, 0);
	const std::vector<gui_test::Pic> pics = Thumbs();
	ASSERT_EQ(pics.size(), 1u);
	EXPECT_FLOAT_EQ(pics[0].Y(), 190.0f) << "halfway down a track of 180";
	gui.SetCursor(110.0f, 150.0f);
	Press(s, K_MOUSE2);
	EXPECT_EQ(Value(s), 49.0f) << "above the thumb";
	gui.SetCursor(110.0f, 300.0f);
	Press(s, K_MOUSE2);
	Press(s, K_MOUSE2);
	EXPECT_EQ(Value(s), 51.0f) << "below the thumb";
}

TEST_F(SliderWindow, WithoutLiveUpdateOnlyGroupEventsExchangeTheValue) {
	cvarSystem->SetCVarString("test_group", "4");
	kaSliderWindow *s = LoadSlider("liveUpdate 0 cvarGroup \"g\" cvar \"test_group\"");
	gui.Activate(true, 0);
	EXPECT_EQ(Value(s), 4.0f) << "activation reads even so";
	cvarSystem->SetCVarString("test_group", "6");
	Thumbs();
	EXPECT_EQ(Value(s), 4.0f) << "no reading on draw";
	gui.HandleNamedEvent("cvar read h");
	EXPECT_EQ(Value(s), 4.0f) << "another group";
	gui.HandleNamedEvent("cvar read g");
	EXPECT_EQ(Value(s), 6.0f);
	Press(s, K_RIGHTARROW);
	EXPECT_EQ(cvarSystem->GetCVarFloat("test_group"), 6.0f) << "the key changes only the state";
	EXPECT_EQ(gui.State().GetFloat("test_group"), 7.0f);
	gui.HandleNamedEvent("cvar write g");
	EXPECT_EQ(cvarSystem->GetCVarFloat("test_group"), 7.0f);
}

TEST_F(SliderWindow, DraggingMapsTheCursorOntoTheTrack) {
	cvarSystem->SetCVarString("test_drag", "0");
	kaSliderWindow *s = LoadSlider("cvar \"test_drag\"");
	gui.Activate(true, 0);
	Thumbs();
	MoveTo(150.0f, 110.0f);
	Event(SE_KEY, K_MOUSE1, 1);
	EXPECT_TRUE(s->GetFlags() & WIN_CAPTURE);
	EXPECT_FLOAT_EQ(Value(s), 40.0f / 180.0f * 100.0f) << "the press jumps to the cursor";
	MoveTo(200.0f, 300.0f);
	EXPECT_FLOAT_EQ(Value(s), 50.0f) << "while captured, only x counts";
	const std::vector<gui_test::Pic> pics = Thumbs();
	ASSERT_EQ(pics.size(), 1u);
	EXPECT_FLOAT_EQ(pics[0].X() + pics[0].W() / 2, 200.0f) << "the thumb's centre follows the cursor";
	EXPECT_EQ(pics[0].color, kaVec4(s->hoverColor)) << "drawn in the hover colour while dragged";
	MoveTo(50.0f, 110.0f);
	EXPECT_EQ(Value(s), 0.0f);
	MoveTo(600.0f, 110.0f);
	EXPECT_EQ(Value(s), 100.0f);
	EXPECT_EQ(cvarSystem->GetCVarFloat("test_drag"), 100.0f);
	Event(SE_KEY, K_MOUSE1, 0);
	EXPECT_FALSE(s->GetFlags() & WIN_CAPTURE);
	MoveTo(200.0f, 110.0f);
	EXPECT_EQ(Value(s), 100.0f) << "released, motion changes nothing";
}

TEST_F(SliderWindow, AFlippedVerticalSliderHasItsHighBoundOnTop) {
	cvarSystem->SetCVarString("test_flip", "0");
	kaSliderWindow *s = LoadSlider("vertical 1 verticalflip 1 low 0 high 10 cvar \"test_flip\"", "100, 100, 20, 200");
	gui.Activate(true, 0);
	Thumbs();
	MoveTo(110.0f, 150.0f);
	Event(SE_KEY, K_MOUSE1, 1);
	EXPECT_FLOAT_EQ(Value(s), 10.0f * (1.0f - 40.0f / 180.0f));
	MoveTo(110.0f, 50.0f);
	EXPECT_EQ(Value(s), 10.0f) << "above the track";
	MoveTo(110.0f, 400.0f);
	EXPECT_EQ(Value(s), 0.0f) << "below the track";
	const std::vector<gui_test::Pic> pics = Thumbs();
	ASSERT_EQ(pics.size(), 1u);
	EXPECT_FLOAT_EQ(pics[0].Y(), 280.0f) << "the low bound at the bottom";
}

TEST_F(SliderWindow, SlidersThatDrawNothing) {
	kaSliderWindow *s = LoadSlider("");
	EXPECT_TRUE(Warned("kaSliderWindow::InitCvar: gui 'guis/test.gui' window 's' has an empty cvar string"));
	EXPECT_TRUE(Thumbs().empty());

	TakeLogged();
	s = LoadSlider("cvar \"no_such_variable\"");
	EXPECT_FALSE(Warned("empty cvar")) << "a missing variable is not warned about";
	EXPECT_TRUE(Thumbs().empty());
	Press(s, K_RIGHTARROW);
	EXPECT_EQ(gui.State().GetFloat("no_such_variable"), 1.0f) << "but the state key is written";

	cvarSystem->SetCVarString("test_empty", "7");
	s = LoadSlider("low 5 high 5 cvar \"test_empty\"");
	gui.Activate(true, 0);
	EXPECT_TRUE(Thumbs().empty()) << "an empty range draws no thumb";
	EXPECT_EQ(Value(s), 7.0f) << "and leaves the value unclamped";
}

}  // namespace
