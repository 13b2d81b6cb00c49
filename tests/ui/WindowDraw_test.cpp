// Window drawing on the recording render system: the rectangles a window
// places, borders and inverted rectangles, what r_skipGuiShaders leaves out
// (the variable's range ends at 3),
// shadowed text, the rotation a child inherits, anchoring handed down on the
// first draw, the cursor of a menu, and how a simple window draws unlike a
// full one.
#include "GuiTestSupport.h"
#include "framework/UsercmdGen.h"
#include "kalib/services/CVarSystem.h"

namespace {

// Each test loads a small GUI text, draws the desktop through Draw and checks the pictures that
// the render system recorded. Draw empties that record first, so With and Fills see the latest
// draw alone. The pointers they return lead into render.pics and must not be used after another
// Draw. Console variables outlive a test, so TearDown puts the two changed here back to 0 before
// the base class cleans up.
class WindowDraw : public gui_test::GuiTextTest {
protected:
	void TearDown() override {
		for (const char *name : {"r_skipGuiShaders", "gui_edit"}) cvarSystem->SetCVarInteger(name, 0);
		GuiTextTest::TearDown();
	}
	void Draw(int time = 1000) {
		render.pics.clear();
		gui.SetTime(time);
		Desktop()->Redraw(0, 0);
	}
	// The pictures drawn with that material, in order.
	std::vector<const gui_test::Pic *> With(const char *material) {
		std::vector<const gui_test::Pic *> out;
		for (const gui_test::Pic &p : render.pics) {
			if (decls.NameOf(p.material) == material) out.push_back(&p);
		}
		return out;
	}
	std::vector<const gui_test::Pic *> Fills() { return With("guis/assets/white.tga"); }
};

TEST_F(WindowDraw, BordersShrinkTheClientOnceAndInvertedRectanglesExtendBack) {
	ASSERT_TRUE(Load("windowDef Desktop { windowDef w { rect 10, 10, 100, 50 bordersize 2 textalignx 3 "
		"onAction { } } windowDef inv { rect 100, 100, 40, 20 invertrect 1 backcolor 1, 0, 0, 1 onAction { } } }"));
	kaWindow *w = Win("w");
	w->CalcClientRect(0, 0);
	// The border moves the origin in by 2 and is taken off each size once: 10 + 2 = 12, 100 - 2 =
	// 98, 50 - 2 = 48. The text rectangle loses the border again, and textalignx adds 3 to its x:
	// 12 + 2 + 3 = 17.
	EXPECT_EQ(w->clientRect, kaRectangle(12, 12, 98, 48));
	EXPECT_EQ(w->textRect, kaRectangle(17, 14, 96, 46));
	Draw();
	const std::vector<const gui_test::Pic *> fills = Fills();
	ASSERT_EQ(fills.size(), 1u);
	// The declared corner (100, 100) becomes the far one: the fill starts at 100 - 40 = 60 and 100
	// - 20 = 80. w sets no backcolor, so the one fill belongs to inv.
	EXPECT_EQ(fills[0]->X(), 60.0f);
	EXPECT_EQ(fills[0]->Y(), 80.0f);
	EXPECT_EQ(fills[0]->color, kaVec4(1, 0, 0, 1));
	EXPECT_EQ(w->drawRect, kaRectangle(10, 10, 100, 50)) << "the rectangles are relative again after the draw";
	EXPECT_EQ(w->actualX, 10.0f);
}

TEST_F(WindowDraw, ANaturalScaleWithoutAnImageKeepsThePlainScale) {
	ASSERT_TRUE(Load("windowDef Desktop { windowDef w { rect 0, 0, 100, 50 background \"guis/noimage\" "
		"naturalmatscale 1 matscalex 2 onAction { } } }"));
	ASSERT_TRUE(Win("w")->GetFlags() & WIN_NATURALMAT);
	Draw();
	const std::vector<const gui_test::Pic *> pics = With("guis/noimage");
	ASSERT_EQ(pics.size(), 1u);
	// The texture range shows the scale in use: matscalex 2 spans two repeats across, and the
	// unset vertical scale spans one.
	EXPECT_FLOAT_EQ(pics[0]->S2() - pics[0]->S1(), 2.0f) << "no division by an image width of 0";
	EXPECT_FLOAT_EQ(pics[0]->T2() - pics[0]->T1(), 1.0f);
}

TEST_F(WindowDraw, SkippingGuiShadersLeavesOutDrawingTimeEventsOrTexts) {
	ASSERT_TRUE(Load("windowDef Desktop { windowDef w { rect 0, 0, 100, 100 backcolor 1, 1, 1, 1 text \"ab\" "
		"onAction { } } }"));
	struct Case {
		int skip;
		bool drawn, timed, text;
	};
	// Value 1 drops drawing, time events and texts, 2 keeps just the time events, and 3 drops just
	// those.
	const Case cases[] = {
		{0, true, true, true},
		{1, false, false, false},
		{2, false, true, false},
		{3, true, false, true},
	};
	int time = 1000;
	for (const Case &c : cases) {
		cvarSystem->SetCVarInteger("r_skipGuiShaders", c.skip);
		// The time moves on for each case, so lastTimeRun can equal it only if this very draw ran
		// the time events.
		time += 100;
		Draw(time);
		EXPECT_EQ(!Fills().empty(), c.drawn) << c.skip;
		EXPECT_EQ(Desktop()->lastTimeRun == time, c.timed) << c.skip;
		EXPECT_EQ(!render.Glyphs().empty(), c.text) << c.skip;
	}
}

TEST_F(WindowDraw, AShadowIsABlackCopyWithoutColoursDrawnFirst) {
	ASSERT_TRUE(Load("windowDef Desktop { windowDef w { rect 0, 0, 200, 50 text \"^1ab\" shadow 2 "
		"forecolor 0, 0, 1, 1 onAction { } } }"));
	Draw();
	const std::vector<const gui_test::Pic *> glyphs = render.Glyphs();
	// The escape "^1" is not drawn, so two letters make two glyphs for the shadow and then two for
	// the text.
	ASSERT_EQ(glyphs.size(), 4u);
	EXPECT_EQ(glyphs[0]->color, kaVec4(0, 0, 0, 1));
	EXPECT_EQ(glyphs[1]->color, kaVec4(0, 0, 0, 1));
	EXPECT_FLOAT_EQ(glyphs[0]->X(), glyphs[2]->X() + 2);
	EXPECT_FLOAT_EQ(glyphs[0]->Y(), glyphs[2]->Y() + 2);
	EXPECT_EQ(glyphs[2]->color, kaVec4(1, 0, 0, 1)) << "the escape colours the text itself";
}

TEST_F(WindowDraw, AChildInheritsItsParentsRotationButNotPastASimpleSibling) {
	// The empty onAction blocks matter: p, a and b load as full windows, while s has no script and
	// loads as a simple one.
	ASSERT_TRUE(Load("windowDef Desktop { windowDef p { rect 100, 100, 100, 100 rotate 90 onAction { } "
		"windowDef a { rect 0, 0, 10, 10 backcolor 1, 0, 0, 1 onAction { } } "
		"windowDef s { rect 0, 0, 10, 10 backcolor 0, 1, 0, 1 } "
		"windowDef b { rect 0, 0, 10, 10 backcolor 0, 0, 1, 1 onAction { } } } }"));
	ASSERT_NE(Simple("s"), nullptr);
	Draw();
	const std::vector<const gui_test::Pic *> fills = Fills();
	ASSERT_EQ(fills.size(), 3u);
	// a quarter turn about the parent's centre (150, 150) moves (100, 100) to (100, 200)
	EXPECT_NEAR(fills[0]->verts[0].xyz.x, 100.0f, 1e-3f);
	EXPECT_NEAR(fills[0]->verts[0].xyz.y, 200.0f, 1e-3f);
	EXPECT_NEAR(fills[1]->verts[0].xyz.y, 200.0f, 1e-3f) << "the simple window too";
	// b has the same rectangle as a, yet its corner stays at (100, 100), because it is drawn after
	// the simple window s.
	EXPECT_EQ(fills[2]->verts[0].xyz, kaVec3(100, 100, 0)) << "it ends with the identity";
}

TEST_F(WindowDraw, AnAnchoredParentHandsItsAnchorToItsChildren) {
	ASSERT_TRUE(Load("windowDef Desktop { windowDef p { cstAnchor 2 cstAnchorTo 1 cstAnchorFactor 0.5 "
		"onAction { } windowDef c { cstAnchor 5 onAction { } } windowDef s { rect 0, 0, 1, 1 } } }"));
	kaWindow *c = Win("c");
	// The child starts with a value of its own, so reading 2 after the draw shows that the
	// parent's anchor replaced it.
	c->cstAnchor = 5;
	Draw();
	EXPECT_EQ(int(c->cstAnchor), 2);
	EXPECT_EQ(int(c->cstAnchorTo), 1);
	EXPECT_FLOAT_EQ(float(c->cstAnchorFactor), 0.5f);
	// s declares no anchor at all and receives the parent's too.
	EXPECT_EQ(int(Simple("s")->cstAnchor), 2);
}

TEST_F(WindowDraw, AMenuDrawsTheCursorUnlessItIsHidden) {
	struct Case {
		const char *desktop;
		bool active, edit, cursor;
	};
	// Either menugui or an active GUI brings the cursor. In these rows hidecursor removes it, and
	// so does nocursor until gui_edit is on.
	const Case cases[] = {
		{"menugui 1", false, false, true},
		{"", false, false, false},
		{"", true, false, true},
		{"menugui 1 hidecursor 1", false, false, false},
		{"menugui 1 nocursor 1", true, false, false},
		{"menugui 1 nocursor 1", true, true, true},
	};
	for (const Case &c : cases) {
		ASSERT_TRUE(Load(std::string("windowDef Desktop { ") + c.desktop + " }"));
		gui.active = c.active;
		cvarSystem->SetCVarBool("gui_edit", c.edit);
		Draw();
		EXPECT_EQ(!With("ui/assets/guicursor_arrow.tga").empty(), c.cursor) << c.desktop << " " << c.active;
	}
}

TEST_F(WindowDraw, ASimpleWindowDrawsOnlyPositiveAlphasAndNothingWhenHidden) {
	ASSERT_TRUE(Load("windowDef Desktop { windowDef full { rect 0, 0, 10, 10 backcolor 1, 1, 1, -1 onAction { } } "
		"windowDef simple { rect 0, 0, 10, 10 backcolor 1, 1, 1, -1 } "
		"windowDef hidden { rect 0, 0, 10, 10 visible 0 bordersize 1 bordercolor 1, 1, 1, 1 text \"ab\" } "
		"windowDef noclip { rect 0, 0, 10, 10 noclip 1 backcolor 1, 1, 1, 1 } }"));
	ASSERT_NE(Simple("simple"), nullptr);
	ASSERT_NE(Simple("hidden"), nullptr);
	Draw();
	const std::vector<const gui_test::Pic *> fills = Fills();
	// full and simple share the fill alpha -1, so the count tells them apart: a third fill would
	// mean that simple had drawn as well.
	ASSERT_EQ(fills.size(), 2u) << "the full window's fill and the unclipped one";
	EXPECT_EQ(fills[0]->color.w, -1.0f);
	EXPECT_TRUE(render.Glyphs().empty());
	// noclip is declared last, so no later sibling could have switched clipping on again for it.
	EXPECT_TRUE(dc.clippingEnabled) << "clipping is on again after the unclipped window";
}

}  // namespace
