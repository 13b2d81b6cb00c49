// The field window read from GUI text: the characters cut from the start of a
// text too wide for it, and the cursor placed from a GUI state key.
#include "GuiTestSupport.h"
#include "ui/FieldWindow.h"

namespace {

class FieldWindow : public gui_test::GuiTextTest {
protected:
	kaFieldWindow *LoadField(const char *items) {
		// 42 wide: a text rectangle of 40, sixteen characters at scale 0.25
		EXPECT_TRUE(Load(std::string("windowDef Desktop { rect 0, 0, 640, 480 fieldDef f { rect 0, 0, 42, 20 "
			"textscale 0.25 text \"gui::line\" ") + items + " } }"));
		return As<kaFieldWindow>("f");
	}
	// The characters in drawing order: the cursor at a position is drawn
	// right after the character it stands in front of.
	std::string Drawn(kaFieldWindow *w) {
		render.pics.clear();
		w->Draw(0, 0, 0);
		std::string s;
		for (const gui_test::Pic *p : render.Glyphs()) s += gui_test::RecordingRenderSystem::Glyph(*p);
		return s;
	}
};

TEST_F(FieldWindow, AWideTextLosesItsStart) {
	kaFieldWindow *w = LoadField("cursorvar \"cur\" showcursor 1");
	gui.SetStateString("line", "abc");
	EXPECT_EQ(Drawn(w), "a_bc") << "a missing cursor key puts the cursor at 0";
	EXPECT_EQ(w->PaintOffset(), 0);

	gui.SetStateString("line", std::string(32, 'x').c_str());
	gui.SetStateString("cur", "99");
	const std::string drawn = Drawn(w);
	EXPECT_EQ(w->PaintOffset(), 16) << "twice as wide: drawn from its middle";
	EXPECT_EQ(drawn, std::string(16, 'x') + "_") << "the cursor past the end shows after the last character";
}

TEST_F(FieldWindow, NoCursorWithoutShowCursorOrFocus) {
	kaFieldWindow *w = LoadField("cursorvar \"cur\"");
	gui.SetStateString("line", "abc");
	gui.SetStateString("cur", "1");
	EXPECT_EQ(Drawn(w), "abc");
	w->SetFlag(WIN_FOCUS);
	EXPECT_EQ(Drawn(w), "ab_c");
}

}  // namespace
