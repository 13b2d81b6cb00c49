// GUI files: milliseconds to read a 300-window menu (30 groups of 10 windows,
// each with expression rectangles and colours, texts, an action script and a
// time event) into its window tree; microseconds to evaluate the registers of
// all its windows once, as every frame's time pass does; microseconds per
// Redraw of that menu and of a 50-window HUD (the GUI's side: the device
// context's quads reach a render system that keeps nothing); microseconds
// per mouse motion event routed through the menu.
#include <benchmark/benchmark.h>

#include <string>

#include "fuzz/GuiServices.h"
#include "kalib/Parser.h"
#include "kalib/services/Sys.h"
#include "ui/DeviceContext.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/Window.h"

namespace {

std::string MenuText() {
	std::string text = "windowDef Desktop {\n\trect 0, 0, 640, 480\n\tmenugui 1\n"
		"\tdefinefloat pulse (time % 2000) / 2000\n";
	for (int g = 0; g < 30; g++) {
		const std::string group = "group" + std::to_string(g);
		text += "\twindowDef " + group + " {\n\t\trect " + std::to_string(g * 20) + ", 10, 200, 400\n";
		for (int w = 0; w < 10; w++) {
			const std::string n = std::to_string(g * 10 + w);
			text += "\t\twindowDef item" + n + " {\n"
				"\t\t\trect 10, " + std::to_string(w * 30) + " + 2, 180 - 4, 24\n"
				"\t\t\tforecolor 1, 1, 1, 0.5 + 0.5 * \"Desktop::pulse\"\n"
				"\t\t\tbackcolor 0, 0, 0, time > 1000 ? 0.8 : 0.2\n"
				"\t\t\ttext \"Item " + n + "\"\n"
				"\t\t\ttextscale 0.25\n"
				"\t\t\tonAction { set \"cmd\" \"select " + n + "\"; if \"gui::sel\" == " + n +
				" { set \"text\" \"chosen\"; } }\n"
				"\t\t\tonTime 500 { transition \"forecolor\" \"1 1 1 0\" \"1 1 1 1\" \"200\"; }\n"
				"\t\t}\n";
		}
		text += "\t}\n";
	}
	return text + "}\n";
}

// A HUD of 50 windows: bars and counters bound to the game's state keys,
// mostly plain windows that flatten, and a few full ones with expressions.
std::string HudText() {
	std::string text = "windowDef Desktop {\n\trect 0, 0, 640, 480\n";
	for (int i = 0; i < 40; i++) {
		const std::string n = std::to_string(i);
		text += "\twindowDef label" + n + " { rect " + std::to_string((i % 8) * 80) + ", " +
			std::to_string((i / 8) * 20 + 380) + ", 78, 18 text \"gui::label" + n +
			"\" textscale 0.2 forecolor 1, 1, 1, 1 backcolor 0, 0, 0, 0.5 }\n";
	}
	for (int i = 0; i < 10; i++) {
		const std::string n = std::to_string(i);
		text += "\twindowDef bar" + n + " { rect 10, " + std::to_string(i * 30 + 10) +
			", 200 * \"gui::value" + n + "\", 20 backcolor 1, \"gui::value" + n +
			"\", 0, 1 visible \"gui::shown" + n + "\" text \"gui::title" + n + "\" textscale 0.25 }\n";
	}
	return text + "}\n";
}

// Draws nothing, but registers a font of fixed glyphs so that texts are laid
// out as they are on screen.
class GlyphRenderSystem : public NullRenderSystem {
public:
	bool RegisterFont(const char *, fontInfoEx_t &font) override {
		fontInfo_t *sets[3] = {&font.fontInfoSmall, &font.fontInfoMedium, &font.fontInfoLarge};
		for (fontInfo_t *set : sets) {
			set->glyphScale = 1.0f;
			for (glyphInfo_t &g : set->glyphs) {
				g = glyphInfo_t();
				g.advance = 10;
				g.height = 12;
				g.top = 9;
				g.imageWidth = 10;
				g.imageHeight = 12;
				g.s2 = g.t2 = 1.0f;
				g.material = &sheet;
			}
		}
		font.maxHeightSmall = font.maxHeightMedium = font.maxHeightLarge = 12;
		font.maxWidthSmall = font.maxWidthMedium = font.maxWidthLarge = 10;
		font.name[0] = '\0';
		return true;
	}
	void GetGLSettings(int &width, int &height) override {
		width = 1920;
		height = 1080;
	}
	kaMaterial sheet;
};

// A GUI of that text on the manager's device context, with the services and
// the glyph font in place.
class BenchGui {
public:
	explicit BenchGui(const std::string &text) {
		renderSystem = &glyphs;
		uiManagerLocal.Init();
		kaParser src(text.c_str(), int(text.size()), "guis/bench.gui", GUI_LEXER_FLAGS);
		gui.ParseWindows(src, &uiManagerLocal.dc, true);
		gui.Activate(true, 0);
	}
	~BenchGui() {
		delete gui.desktop;
		gui.desktop = nullptr;
		uiManagerLocal.Shutdown();
	}
	GuiServices services;
	GlyphRenderSystem glyphs;
	kaUserInterfaceLocal gui;
};

void Evaluate(kaWindow *w) {
	w->EvalRegs(-1, true);
	for (int i = 0; i < w->children.Num(); i++) Evaluate(w->children[i]);
}

void OursLoadMenu(benchmark::State &state) {
	GuiServices services;
	kaDeviceContext dc;
	dc.Init();
	const std::string text = MenuText();
	for (auto _ : state) {
		kaUserInterfaceLocal gui;
		kaParser src(text.c_str(), int(text.size()), "guis/bench.gui", GUI_LEXER_FLAGS);
		benchmark::DoNotOptimize(gui.ParseWindows(src, &dc, true));
	}
	state.SetLabel("300 windows");
	dc.Shutdown();
}

void OursEvaluateMenu(benchmark::State &state) {
	GuiServices services;
	kaDeviceContext dc;
	dc.Init();
	const std::string text = MenuText();
	kaUserInterfaceLocal gui;
	kaParser src(text.c_str(), int(text.size()), "guis/bench.gui", GUI_LEXER_FLAGS);
	gui.ParseWindows(src, &dc, true);
	int time = 0;
	for (auto _ : state) {
		gui.SetTime(time += 16);
		Evaluate(gui.GetDesktop());
	}
	state.SetLabel("300 windows");
	dc.Shutdown();
}

// One frame's Redraw each, 16 ms apart, so that the time events run too.
void Redraw(benchmark::State &state, const std::string &text, const char *label) {
	BenchGui bench(text);
	for (int i = 0; i < 10; i++) {
		bench.gui.SetStateString(va("label%d", i), "12345");
		bench.gui.SetStateString(va("title%d", i), "health");
		bench.gui.SetStateFloat(va("value%d", i), 0.5f);
		bench.gui.SetStateInt(va("shown%d", i), 1);
	}
	bench.gui.StateChanged(0);
	int time = 0;
	for (auto _ : state) {
		bench.gui.Redraw(time += 16);
	}
	state.SetLabel(label);
}

void OursRedrawMenu(benchmark::State &state) {
	Redraw(state, MenuText(), "300 windows");
}

void OursRedrawHud(benchmark::State &state) {
	Redraw(state, HudText(), "50 windows");
}

// The cursor moves from item to item of the menu, so that windows are left
// and entered; the time pass and the rectangles run with every event.
void OursMouseEvent(benchmark::State &state) {
	BenchGui bench(MenuText());
	const sysEvent_t motion = {SE_MOUSE, 0, 0, 0, nullptr};
	int time = 0, step = 0;
	for (auto _ : state) {
		step = (step + 1) % 300;
		bench.gui.SetCursor(float((step / 10) * 20 + 20), float((step % 10) * 30 + 25));
		benchmark::DoNotOptimize(bench.gui.HandleEvent(&motion, time += 4));
	}
	state.SetLabel("300 windows");
}

}  // namespace

BENCHMARK(OursRedrawMenu)->Name("ours/ui/redraw_menu_300_windows")->Unit(benchmark::kMicrosecond);
BENCHMARK(OursRedrawHud)->Name("ours/ui/redraw_hud_50_windows")->Unit(benchmark::kMicrosecond);
BENCHMARK(OursMouseEvent)->Name("ours/ui/mouse_event_menu_300_windows")->Unit(benchmark::kMicrosecond);
BENCHMARK(OursLoadMenu)->Name("ours/ui/load_menu_300_windows")->Unit(benchmark::kMillisecond);
BENCHMARK(OursEvaluateMenu)->Name("ours/ui/evaluate_menu_300_windows")->Unit(benchmark::kMicrosecond);
