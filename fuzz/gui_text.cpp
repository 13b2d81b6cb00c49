// Any text as a GUI file: its window blocks read into a desktop with every
// widget kind, names fixed up, every window's registers evaluated, the tree
// activated (which runs the activation scripts), each named event run, and
// every window drawn once through a device context over a render system
// that draws nothing.
#include <cstdint>

#include "GuiServices.h"
#include "kalib/Parser.h"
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	GuiServices services;
	kaDeviceContext dc;
	dc.Init();
	{
		kaUserInterfaceLocal gui;
		gui.name = "guis/fuzz.gui";
		kaParser src(reinterpret_cast<const char *>(data), int(size), "guis/fuzz.gui",
			LEXER_ERRORS_AS_WARNINGS | LEXER_NO_STRING_CONCAT | LEXER_ALLOW_MULTICHAR_LITERALS |
				LEXER_BACKSLASH_STRING_CONCAT);
		try {
			if (gui.ParseWindows(src, &dc, true)) {
				kaWindow *desktop = gui.GetDesktop();
				kaStr act;
				desktop->Activate(true, act);
				for (int i = 0; i < desktop->namedEvents.Num(); i++) {
					gui.HandleNamedEvent(desktop->namedEvents[i]->name);
				}
				Visit(desktop);
			}
		} catch (const kaException &) {
		}
	}
	dc.Shutdown();
	return 0;
}
