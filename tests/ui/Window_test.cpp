// The window tree: which windows flatten into simple windows and what those
// keep, lookups by name and by point, anchoring handed down by SetDC, the
// integer running sum of client origins, variables by name (built-in,
// defined, "gui::" and "window::variable"), transition codes, and the
// defaults a window starts with.
#include "GuiTestSupport.h"
#include "kalib/services/Common.h"

namespace {

class Window : public gui_test::GuiTextTest {};

TEST_F(Window, PlainWindowsFlattenIntoSimpleOnes) {
	ASSERT_TRUE(Load("windowDef Desktop { windowDef plain { rect 1, 2, 3, 4 forecolor 1, 0, 0, 1 text \"gui::label\" "
		"noevents 1 } windowDef acting { onAction { } } windowDef parent { windowDef kid { } } }"));
	kaSimpleWindow *plain = Simple("plain");
	ASSERT_NE(plain, nullptr);
	EXPECT_EQ(Win("plain"), nullptr) << "not among the full children";
	// Just acting and parent count here. The window kid is a child of parent, and plain lives in
	// the draw list alone.
	EXPECT_EQ(Desktop()->children.Num(), 2);
	EXPECT_NE(Win("acting"), nullptr) << "an empty onAction keeps it full";
	EXPECT_NE(Win("parent"), nullptr) << "so do children";
	EXPECT_EQ(plain->rect.Value(), kaRectangle(1, 2, 3, 4));
	EXPECT_EQ(plain->foreColor.Value(), kaVec4(1, 0, 0, 1));
	EXPECT_EQ(plain->GetParent(), Desktop());

	// bound variables keep their binding and the parent refreshes them
	gui.SetStateString("label", "hello");
	// Changing the state does not touch the window's text by itself; the parent's refresh copies
	// it in.
	Desktop()->UpdateWinVars();
	EXPECT_STREQ(plain->text.c_str(), "hello");
	EXPECT_TRUE(bool(plain->visible));

	// A simple window has a reduced set of variables, so a name that it lacks gives null.
	EXPECT_EQ(plain->GetWinVarByName("hoverColor"), nullptr);
	EXPECT_EQ(plain->GetWinVarByName("FORECOLOR"), &plain->foreColor);
	drawWin_t owner = {nullptr, nullptr};
	// The code alone does not tell whose rotate is meant, so the owner is filled in as well. Here
	// it names the simple window, although the desktop was asked.
	EXPECT_EQ(Desktop()->GetWinVarOffset(&plain->rotate, &owner), 472);
	EXPECT_EQ(owner.simple, plain);

	// with the GUI editor running nothing is flattened
	com_editors = 4;
	ASSERT_TRUE(Load("windowDef Desktop { windowDef plain { } }"));
	// Flattening is decided during the load, so the switch can be reset before the result is
	// checked.
	com_editors = 0;
	EXPECT_NE(Win("plain"), nullptr);
}

TEST_F(Window, FindingByNameAndByPoint) {
	// On the screen a covers 10 to 110, inner 15 to 35 and b 50 to 150, since children are placed
	// relative to their parent.
	ASSERT_TRUE(Load("windowDef Desktop { rect 0, 0, 640, 480 windowDef a { rect 10, 10, 100, 100 "
		"windowDef inner { rect 5, 5, 20, 20 onAction { } } onAction { } } windowDef b { rect 50, 50, 100, 100 "
		"onAction { } } windowDef none { rect 200, 200, 0, 0 onAction { } } windowDef s { } }"));
	// The search includes the window it starts from, and that entry has its full pointer set and
	// its simple pointer null.
	drawWin_t *self = Desktop()->FindChildByName("desktop");
	ASSERT_NE(self, nullptr);
	EXPECT_EQ(self->window, Desktop());
	EXPECT_EQ(self->simple, nullptr);
	EXPECT_EQ(Desktop()->FindChildByName("INNER")->window, Win("inner")) << "depth first, any case";
	EXPECT_NE(Desktop()->FindChildByName("s")->simple, nullptr);
	EXPECT_EQ(Desktop()->FindSimpleWinByName("S"), Desktop()->FindChildByName("s")->simple);
	EXPECT_EQ(Desktop()->FindChildByName("nobody"), nullptr);

	EXPECT_EQ(Desktop()->FindChildByPoint(110, 110), Win("b")) << "the later child is on top";
	// The point is on the corner of a and inside b. Passing b leaves it out, which lets a caller
	// step down through overlapping windows.
	EXPECT_EQ(Desktop()->FindChildByPoint(110, 110, Win("b")), Win("a")) << "and the next one below it";
	EXPECT_EQ(Desktop()->FindChildByPoint(20, 20), Win("inner"));
	EXPECT_EQ(Desktop()->FindChildByPoint(35, 35), Win("inner")) << "the right and bottom edges count";
	// The origin of this empty window is exactly the point asked for. Since edges count, an empty
	// window would be hit here if its size were not checked.
	EXPECT_EQ(Desktop()->FindChildByPoint(200, 200), Desktop()) << "a window of no size holds nothing";
	EXPECT_EQ(Desktop()->FindChildByPoint(700, 10), nullptr);
}

// The anchor of hud replaces the 7 that meter sets for itself, and it reaches needle two levels
// down. The desktop keeps its default of -1, so hud is left with its own values.
TEST_F(Window, SetDCHandsAnAnchorDown) {
	ASSERT_TRUE(Load("windowDef Desktop { windowDef hud { cstAnchor 2 cstAnchorTo 4 cstAnchorFactor 0.5 "
		"windowDef meter { cstAnchor 7 windowDef needle { onAction { } } onAction { } } onAction { } } }"));
	Desktop()->SetDC(&dc);
	kaWindow *hud = Win("hud"), *meter = Win("meter"), *needle = Win("needle");
	EXPECT_EQ(int(hud->cstAnchor), 2) << "the desktop is not anchored";
	for (kaWindow *w : {meter, needle}) {
		EXPECT_EQ(int(w->cstAnchor), 2) << w->GetName();
		EXPECT_EQ(int(w->cstAnchorTo), 4) << w->GetName();
		EXPECT_EQ(float(w->cstAnchorFactor), 0.5f) << w->GetName();
	}
}

// The sum is cut to an integer after each window, so the order from the desktop downwards matters:
// 20.6 becomes 20, and 20 + 10.7 becomes 30. Vertically, 3.9 becomes 3.
TEST_F(Window, ClientOriginsSumAsIntegers) {
	ASSERT_TRUE(Load("windowDef Desktop { rect 20.6, 0, 640, 480 windowDef w { rect 10.7, 3.9, 10, 10 onAction { } } }"));
	kaRectangle r(1, 1, 5, 5);
	Win("w")->ClientToScreen(&r);
	EXPECT_EQ(r.x, 31.0f) << "10, then 30 (not 31.3)";
	EXPECT_EQ(r.y, 4.0f);
	Win("w")->ScreenToClient(&r);
	// The way back subtracts the same integer origin, so the rectangle returns exactly.
	EXPECT_EQ(r, kaRectangle(1, 1, 5, 5));
}

TEST_F(Window, VariablesByName) {
	ASSERT_TRUE(Load("windowDef Desktop { windowDef menu { text \"hi\" definefloat rotate 3 onAction { } } "
		"windowDef s { text \"simple\" } }"));
	kaWindow *menu = Win("menu");
	kaWinVar *rotate = menu->GetWinVarByName("rotate");
	// Both variables exist side by side. Code that uses the member directly does not see the value
	// 3 given in the file.
	EXPECT_NE(rotate, &menu->rotate) << "a defined variable shadows the built-in";
	EXPECT_EQ(rotate->x(), 3.0f);
	EXPECT_EQ(menu->GetWinVarByName("BACKGROUND"), &menu->backGroundName);
	EXPECT_EQ(menu->GetWinVarByName("backGroundName"), &menu->backGroundName);

	gui.SetStateString("foo", "bar");
	kaWinVar *foo = menu->GetWinVarByName("gui::foo");
	ASSERT_NE(foo, nullptr);
	EXPECT_STREQ(foo->c_str(), "bar");
	EXPECT_EQ(menu->GetWinVarByName("gui::foo"), foo) << "made once";
	EXPECT_EQ(menu->GetWinVarByName("foo"), foo) << "and found by its key too";
	// The two are the defined rotate and the one variable made for gui::foo; the repeated lookups
	// added nothing.
	EXPECT_EQ(menu->definedVars.Num(), 2);

	EXPECT_EQ(Desktop()->GetWinVarByName("menu::text", true), &menu->text);
	EXPECT_EQ(Desktop()->GetWinVarByName("menu::text", false), nullptr) << "only with fix-up";
	drawWin_t *owner = nullptr;
	kaWinVar *simpleText = Desktop()->GetWinVarByName("s::text", true, &owner);
	ASSERT_NE(owner, nullptr);
	// A simple window is not a kaWindow, so the owner is reported as a draw list entry through
	// which the caller reaches it.
	EXPECT_EQ(simpleText, &owner->simple->text);
	EXPECT_EQ(Desktop()->GetWinVarByName("gone::text", true), nullptr);

	// setting a named window's variable stops its expression from driving it
	Desktop()->SetChildWinVarVal("menu", "text", "set");
	EXPECT_STREQ(menu->text.c_str(), "set");
	// If the variable were still evaluated, the next evaluation would write the file's "hi" over
	// the new text.
	EXPECT_FALSE(menu->text.GetEval());
}

TEST_F(Window, DefaultsAndTheGuisView) {
	// This window is built directly, without a parser, so the values below come from the
	// constructor.
	kaWindow w(&dc, &gui);
	EXPECT_EQ(w.timeLine, -1);
	EXPECT_EQ(w.forceAspectWidth, 640.0f);
	EXPECT_EQ(float(w.textScale), 0.35f);
	EXPECT_TRUE(bool(w.visible));
	EXPECT_EQ(w.foreColor.Value(), kaVec4(1, 1, 1, 1));
	EXPECT_EQ(w.backColor.Value(), kaVec4(0, 0, 0, 0));
	EXPECT_EQ(int(w.cstAnchor), -1);
	EXPECT_EQ(w.rect.Value(), kaRectangle(0, 0, 0, 0));
	w.text = "kept";
	// CommonInit must spare the text, while SetDefaults clears it. The two are not interchangeable
	// on a window that already has content.
	w.CommonInit();
	EXPECT_STREQ(w.text.c_str(), "kept") << "construction defaults leave the text";
	w.SetDefaults();
	EXPECT_STREQ(w.text.c_str(), "");

	ASSERT_TRUE(Load("windowDef Desktop { windowDef a { windowDef b { text \"gui::t\" onAction { } } } }"));
	// Neither the desktop nor a has an action or a bound text of its own. Both answers come from
	// b, two levels down, so the whole tree is searched.
	EXPECT_TRUE(Desktop()->Interactive());
	EXPECT_TRUE(Desktop()->ContainsStateVars());
	// The total must exceed one bare window object, because the desktop also accounts for what it
	// holds.
	EXPECT_GT(Desktop()->Size(), int(sizeof(kaWindow)));
	ASSERT_TRUE(Load("windowDef Desktop { windowDef a { } }"));
	EXPECT_FALSE(Desktop()->Interactive());
	EXPECT_FALSE(Desktop()->ContainsStateVars());
}

}  // namespace
