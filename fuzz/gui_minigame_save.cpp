// Any bytes as a minigame window's save record: the first byte chooses the
// bear-shoot, bust-out or space-shooter window of a fixed GUI, the rest is
// read as that window's record; the GUI is then drawn, clicked and saved.
#include <cstdint>

#include "GuiServices.h"
#include "kalib/Parser.h"
#include "kalib/services/File.h"
#include "kalib/services/Sys.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/Window.h"

static const char guiText[] =
	"windowDef Desktop { rect 0, 0, 640, 480 "
	"gameBearShootDef bear { rect 0, 0, 640, 480 } "
	"gameBustOutDef bust { rect 0, 0, 640, 480 numLevels 2 } "
	"gameSSDDef ssd { rect 0, 0, 640, 480 levelcount 1 weaponCount 2 leveldata01 \"10 2\" "
	"asteroiddata01 \"100 200 50 150 0.1 0.5 100 300 20 25 50\" astronautdata01 \"100 200 0 1 200 400 10 500 -200\" "
	"powerupdata01 \"100 200 0 1 500 900\" weapondata01 \"4000 10 20\" weapondata02 \"6000 50 40\" } }";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	if (size < 1) {
		return 0;
	}
	GuiServices services;
	uiManagerLocal.Init();
	{
		kaUserInterfaceLocal gui;
		gui.name = "guis/minigames.gui";
		kaParser src(guiText, int(sizeof(guiText) - 1), "guis/minigames.gui", GUI_LEXER_FLAGS);
		try {
			gui.ParseWindows(src, &uiManagerLocal.dc, true);
			static const char *const names[] = {"bear", "bust", "ssd"};
			drawWin_t *dw = gui.GetDesktop()->FindChildByName(names[data[0] % 3]);
			kaFile_Memory file("save", reinterpret_cast<const char *>(data + 1), int(size - 1));
			dw->window->ReadFromSaveGame(&file);
			// as the desktop does once the whole tree has been read
			gui.GetDesktop()->FixupTransitions();
			for (int t = 1000; t < 1100; t += 16) {
				gui.Redraw(t);
				const sysEvent_t click = {SE_KEY, 187, 1, 0, nullptr};
				gui.HandleEvent(&click, t);
			}
			kaFile_Memory out("again");
			dw->window->WriteToSaveGame(&out);
		} catch (const kaException &) {
		}
	}
	uiManagerLocal.Shutdown();
	return 0;
}
