// The bind window read from GUI text: a click starts the capture, the next
// key press answers with the bind or clearbind command, and the key names
// come from the GUI state.
#include "GuiTestSupport.h"
#include "framework/KeyInput.h"
#include "ui/BindWindow.h"

namespace {

class BindWindow : public gui_test::GuiTextTest {
protected:
	kaBindWindow *LoadBind(const char *command) {
		EXPECT_TRUE(Load(std::string("windowDef Desktop { rect 0, 0, 640, 480 bindDef b { rect 10, 10, 100, 20 "
			"textscale 0.25 forecolor 1, 1, 1, 1 hovercolor 0, 1, 0, 1 bind \"") + command + "\" } }"));
		return As<kaBindWindow>("b");
	}
	std::string Shown(kaBindWindow *w) {
		render.pics.clear();
		w->Draw(0, 0, 0);
		std::string s;
		for (const gui_test::Pic *p : render.Glyphs()) s += gui_test::RecordingRenderSystem::Glyph(*p);
		return s;
	}
};

TEST_F(BindWindow, AClickWaitsForTheKeyThatIsBound) {
	commonLocal.LanguageDict().AddKeyVal("#str_07000", "press");
	commonLocal.LanguageDict().AddKeyVal("#str_07001", "none");
	gui.SetStateString("_forward", "W");
	kaBindWindow *w = LoadBind("_forward");
	EXPECT_EQ(w->GetFlags() & (WIN_CANFOCUS | WIN_CAPTUREONCLICK), unsigned(WIN_CANFOCUS | WIN_CAPTUREONCLICK));
	EXPECT_EQ(Shown(w), "W") << "the names of the keys bound to the command";

	EXPECT_EQ(Key(w, K_MOUSE1), "");
	EXPECT_TRUE(w->WaitingForKey());
	EXPECT_EQ(gui.GetBindHandler(), w);
	EXPECT_EQ(Shown(w), "press");
	EXPECT_EQ(render.Glyphs()[0]->color, kaVec4(0, 1, 0, 1)) << "the hover colour while waiting";

	EXPECT_EQ(Key(w, 119, false), "") << "releases change nothing";
	EXPECT_EQ(Char(w, 'x'), "");
	EXPECT_TRUE(w->WaitingForKey());
	EXPECT_EQ(Key(w, 119), "bind 119 \"_forward\"");
	EXPECT_FALSE(w->WaitingForKey());

	Key(w, K_MOUSE1);
	EXPECT_EQ(Key(w, K_MOUSE1), "bind 187 \"_forward\"") << "a second click binds the mouse button";
	Key(w, K_MOUSE1);
	EXPECT_EQ(Key(w, K_ESCAPE), "clearbind \"_forward\"");
	EXPECT_EQ(Key(w, 119), "") << "not waiting: other keys do nothing";

	gui.SetStateString("_forward", "");
	kaStr act;
	w->Activate(true, act);
	EXPECT_EQ(Shown(w), "none");
}

TEST_F(BindWindow, TheCommandNameIsQuotedSafely) {
	// an indirect name read from the GUI state cannot end the quoted word
	gui.SetStateString("which", "_x\" ; quit");
	kaBindWindow *w = LoadBind("*which");
	Key(w, K_MOUSE1);
	EXPECT_EQ(Key(w, 65), "bind 65 \"_x' ; quit\"");
}

}  // namespace
