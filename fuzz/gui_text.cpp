// Any text as a GUI file: its window blocks read into a desktop with every
// widget kind, names fixed up, every window's registers evaluated, the tree
// activated (which runs the activation scripts), each named event run, every
// window's text drawn, then the whole GUI drawn, clicked, walked with TAB,
// typed into and triggered over a render system that draws nothing.
#include <cstdint>

#include "GuiServices.h"
#include "kalib/Parser.h"
#include "kalib/services/Sys.h"
#include "ui/DeviceContext.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/Window.h"

static void Visit(kaWindow *w) {
	w->EvalRegs(-1, true);
	w->CalcClientRect(0, 0);
	w->Draw(0, 0, 0);
	for (int i = 0; i < w->children.Num(); i++) {
		Visit(w->children[i]);
	}
}

// Input a player could give the GUI, at times a tic or more apart.
static void Play(kaUserInterfaceLocal &gui) {
	const sysEvent_t events[] = {
		{SE_MOUSE, 20, 30, 0, nullptr}, {SE_KEY, 187, 1, 0, nullptr}, {SE_KEY, 187, 0, 0, nullptr},
		{SE_MOUSE_ABSOLUTE, 320, 240, 0, nullptr}, {SE_KEY, 188, 1, 0, nullptr}, {SE_KEY, 188, 0, 0, nullptr},
		{SE_KEY, 9, 1, 0, nullptr}, {SE_CHAR, 'a', 0, 0, nullptr}, {SE_KEY, 13, 1, 0, nullptr},
		{SE_KEY, 27, 1, 0, nullptr}, {SE_JOYSTICK, 1, 40, 0, nullptr}, {SE_KEY, 197, 1, 0, nullptr},
	};
	int time = 100;
	for (const sysEvent_t &ev : events) {
		gui.HandleEvent(&ev, time += 17);
		gui.Redraw(time += 17);
	}
	gui.Trigger(time += 17);
	gui.StateChanged(time += 17, true);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	GuiServices services;
	uiManagerLocal.Init();
	{
		kaUserInterfaceLocal gui;
		gui.name = "guis/fuzz.gui";
		kaParser src(reinterpret_cast<const char *>(data), int(size), "guis/fuzz.gui", GUI_LEXER_FLAGS);
		try {
			if (gui.ParseWindows(src, &uiManagerLocal.dc, true)) {
				kaWindow *desktop = gui.GetDesktop();
				gui.Activate(true, 50);
				for (int i = 0; i < desktop->namedEvents.Num(); i++) {
					gui.HandleNamedEvent(desktop->namedEvents[i]->name);
				}
				Visit(desktop);
				Play(gui);
			}
		} catch (const kaException &) {
		}
	}
	uiManagerLocal.Shutdown();
	return 0;
}
