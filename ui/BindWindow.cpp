// The bind window: the capture of the next key after a click and the bind
// or clearbind command it answers with.
#include "ui/BindWindow.h"

#include "framework/KeyInput.h"
#include "kalib/LangDict.h"
#include "kalib/services/Common.h"
#include "kalib/services/Sys.h"
#include "ui/DeviceContext.h"
#include "ui/GuiScript.h"
#include "ui/UserInterfaceLocal.h"

// Turns a click followed by a key press into a console command. PostParse ties bindVar to the GUI
// state under the text it was parsed with, so its name is the command to bind and its value is
// what Draw shows. One binding takes two presses through HandleEvent: the mouse press sets
// waitingForKey and registers the window as bind handler, and the next press gives the command
// text.
kaBindWindow::kaBindWindow(kaDeviceContext *d, kaUserInterfaceLocal *g) : kaWindow(d, g) {
	CommonInit();
}

kaBindWindow::kaBindWindow(kaUserInterfaceLocal *g) : kaWindow(g) {
	CommonInit();
}

void kaBindWindow::CommonInit() {
	bindVar = "";
	waitingForKey = false;
}

kaWinVar *kaBindWindow::GetWinVarByName(const char *varName, bool fixup, drawWin_t **owner) {
	if (!kaStr::Icmp(varName, "bind")) {
		return &bindVar;
	}
	return kaWindow::GetWinVarByName(varName, fixup, owner);
}

void kaBindWindow::PostParse() {
	kaWindow::PostParse();
	// Copied first, because the text of the variable becomes the name of the state key it is tied
	// to.
	const kaStr command = bindVar.Str();
	bindVar.SetGuiInfo(gui->GetStateDict(), command);
	bindVar.Update();
	flags |= WIN_CANFOCUS | WIN_CAPTUREONCLICK;
}

const char *kaBindWindow::HandleEvent(const sysEvent_t *event, bool *) {
	static char ret[256];
	// Releases are ignored, so letting go of the button that started the capture is not taken as
	// the key.
	if (event->evType != SE_KEY || !event->evValue2) {
		return "";
	}
	const int key = event->evValue;
	if (!waitingForKey) {
		if (key == K_MOUSE1) {
			waitingForKey = true;
			gui->SetBindHandler(this);
		}
		return "";
	}
	// Any key ends the wait, Escape included.
	waitingForKey = false;
	// the name may come from the GUI state through "*": it is quoted safely
	const kaStr command = GuiScript_Quoted(bindVar.GetName());
	if (key == K_ESCAPE) {
		kaStr::snPrintf(ret, sizeof(ret), "clearbind %s", command.c_str());
	} else {
		kaStr::snPrintf(ret, sizeof(ret), "bind %i %s", key, command.c_str());
	}
	return ret;
}

void kaBindWindow::Activate(bool activate, kaStr &act) {
	kaWindow::Activate(activate, act);
	bindVar.Update();
}

static const char *Translated(const char *key) {
	const kaLangDict *lang = common->GetLanguageDict();
	// Without a dictionary the key itself is shown.
	return lang ? lang->GetString(key) : key;
}

void kaBindWindow::Draw(int, float, float) {
	kaVec4 color = foreColor;
	kaStr shown;
	if (waitingForKey) {
		shown = Translated("#str_07000");
	} else {
		bindVar.Update();
		shown = bindVar.Length() ? bindVar.Str() : kaStr(Translated("#str_07001"));
	}
	if (waitingForKey || (hover && !noEvents && Contains(gui->CursorX(), gui->CursorY()))) {
		color = hoverColor;
	} else {
		hover = false;
	}
	dc->DrawText(shown, textScale, textAlign, color, textRect, false, -1);
}
