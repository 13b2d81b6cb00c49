// Any bytes as a GUI's saved state: read over a GUI built from a fixed text
// (a full window with scripts and transitions' owners, simple windows with
// bound and plain variables) as the GUI's record and then as each simple
// window's record; the GUI is drawn and handles an event afterwards.
#include <cstdint>

#include "GuiServices.h"
#include "kalib/Parser.h"
#include "kalib/services/File.h"
#include "kalib/services/Sys.h"
#include "ui/SimpleWindow.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/Window.h"

static const char guiText[] =
	"windowDef Desktop { rect 0, 0, 640, 480 menugui 1 "
	"windowDef button { rect 10, 10, 100, 40 text \"gui::label\" onAction { set \"cmd\" \"go\"; } "
	"onTime 100 { transition \"forecolor\" \"1 1 1 0\" \"1 1 1 1\" \"200\"; } } "
	"windowDef plain { rect 200, 200, 50, 50 background \"guis/assets/white.tga\" text \"hello\" } "
	"windowDef bound { rect \"gui::r\" backcolor 1, 0, 0, 1 visible \"gui::v\" } }";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	GuiServices services;
	uiManagerLocal.Init();
	{
		kaUserInterfaceLocal gui;
		gui.name = "guis/state.gui";
		kaParser src(guiText, int(sizeof(guiText) - 1), "guis/state.gui", GUI_LEXER_FLAGS);
		try {
			gui.ParseWindows(src, &uiManagerLocal.dc, true);
			kaFile_Memory file("state", reinterpret_cast<const char *>(data), int(size));
			gui.ReadFromSaveGame(&file);
			kaWindow *desktop = gui.GetDesktop();
			for (int i = 0; i < desktop->drawWindows.Num(); i++) {
				if (desktop->drawWindows[i].simple) {
					desktop->drawWindows[i].simple->ReadFromSaveGame(&file);
				}
			}
			gui.Redraw(1000);
			const sysEvent_t click = {SE_KEY, 187, 1, 0, nullptr};
			gui.HandleEvent(&click, 1032);
		} catch (const kaException &) {
		}
	}
	uiManagerLocal.Shutdown();
	return 0;
}
