// The user interface: its state, and the reading of a GUI text's window
// blocks into the desktop.
#include "ui/UserInterfaceLocal.h"

#include "kalib/Parser.h"
#include "ui/Window.h"

kaUserInterfaceLocal::kaUserInterfaceLocal()
	: active(false),
	  loading(false),
	  interactive(false),
	  uniqued(false),
	  desktop(nullptr),
	  bindCapture(nullptr),
	  fileTime(0),
	  cursorX(0.0f),
	  cursorY(0.0f),
	  time(0),
	  refs(1),
	  lastScreenWidth(0),
	  lastScreenHeight(0) {}

kaUserInterfaceLocal::~kaUserInterfaceLocal() {
	delete desktop;
}

const char *kaUserInterfaceLocal::Comment() const {
	return desktop ? desktop->GetComment() : "";
}

bool kaUserInterfaceLocal::ParseWindows(kaParser &src, kaDeviceContext *dc, bool rebuild) {
	if (!desktop) {
		desktop = new kaWindow(this);
	}
	bool parsed = false;
	kaToken token;
	while (src.ReadToken(&token)) {
		if (token.Icmp("windowDef") != 0) {
			continue;
		}
		desktop->SetDC(dc);
		kaWindow::parseDepth = 0;
		if (desktop->Parse(&src, rebuild)) {
			desktop->SetFlag(WIN_DESKTOP);
			desktop->FixupParms();
			parsed = true;
		}
	}
	return parsed;
}

void kaUserInterfaceLocal::HandleNamedEvent(const char *eventName) {
	if (desktop) {
		desktop->RunNamedEvent(eventName);
	}
}
