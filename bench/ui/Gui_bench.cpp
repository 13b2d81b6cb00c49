// GUI files: milliseconds to read a 300-window menu (30 groups of 10 windows,
// each with expression rectangles and colours, texts, an action script and a
// time event) into its window tree, and microseconds to evaluate the
// registers of all its windows once, as every frame's time pass does.
#include <benchmark/benchmark.h>

#include <string>

#include "fuzz/GuiServices.h"
#include "kalib/Parser.h"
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

const int FLAGS =
	LEXER_ERRORS_AS_WARNINGS | LEXER_NO_STRING_CONCAT | LEXER_ALLOW_MULTICHAR_LITERALS | LEXER_BACKSLASH_STRING_CONCAT;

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
		kaParser src(text.c_str(), int(text.size()), "guis/bench.gui", FLAGS);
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
	kaParser src(text.c_str(), int(text.size()), "guis/bench.gui", FLAGS);
	gui.ParseWindows(src, &dc, true);
	int time = 0;
	for (auto _ : state) {
		gui.SetTime(time += 16);
		Evaluate(gui.GetDesktop());
	}
	state.SetLabel("300 windows");
	dc.Shutdown();
}

}  // namespace

BENCHMARK(OursLoadMenu)->Name("ours/ui/load_menu_300_windows")->Unit(benchmark::kMillisecond);
BENCHMARK(OursEvaluateMenu)->Name("ours/ui/evaluate_menu_300_windows")->Unit(benchmark::kMicrosecond);
