// The user interface: its state, and the reading of a GUI text's window
// blocks into the desktop.
#include "ui/UserInterfaceLocal.h"

#include <cstdlib>

#include "framework/files/File.h"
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

void kaUserInterfaceLocal::StateChanged(int t, bool redraw) {
	time = t;
	if (desktop) {
		const char *scale = state.GetString("scaleto43", nullptr);
		if (scale) {
			const int v = atoi(scale);
			if (v >= 1) {
				desktop->SetFlag(WIN_SCALETO43);
				desktop->ClearFlag(WIN_NOSCALETO43);
			} else if (v == 0) {
				desktop->ClearFlag(WIN_SCALETO43);
				desktop->SetFlag(WIN_NOSCALETO43);
			}
		}
		desktop->StateChanged(redraw);
	}
	interactive = desktop && !state.GetBool("noninteractive", "0") && desktop->Interactive();
}

static void WriteText(kaFile *f, const kaStr &text) {
	f->WriteInt(text.Length());
	f->Write(text.c_str(), text.Length());
}

// A length and that many bytes; false for a negative length or a record
// that ends early, which is checked before anything is allocated.
static bool ReadText(kaFile *f, kaStr &text) {
	int length = 0;
	if (f->ReadInt(length) != 4 || length < 0 || length > f->Length() - f->Tell()) {
		return false;
	}
	text.Fill(' ', length);
	return length == 0 || f->Read(&text[0], length) == length;
}

bool kaUserInterfaceLocal::WriteToSaveGame(kaFile *f) const {
	f->WriteInt(state.GetNumKeyVals());
	for (int i = 0; i < state.GetNumKeyVals(); i++) {
		const kaKeyValue *kv = state.GetKeyVal(i);
		WriteText(f, kv->GetKey());
		WriteText(f, kv->GetValue());
	}
	f->WriteBool(active);
	f->WriteBool(interactive);
	f->WriteBool(uniqued);
	f->WriteInt(time);
	WriteText(f, activateResult);
	WriteText(f, pendingCommand);
	WriteText(f, returnCommand);
	f->WriteFloat(cursorX);
	f->WriteFloat(cursorY);
	if (desktop) {
		desktop->WriteToSaveGame(f);
	}
	return true;
}

bool kaUserInterfaceLocal::ReadFromSaveGame(kaFile *f) {
	int pairs = 0;
	// a pair takes at least its two lengths
	if (f->ReadInt(pairs) != 4 || pairs < 0 || pairs > (f->Length() - f->Tell()) / 8) {
		return false;
	}
	state.Clear();
	kaStr key, value;
	for (int i = 0; i < pairs; i++) {
		if (!ReadText(f, key) || !ReadText(f, value)) {
			return false;
		}
		state.Set(key, value);
	}
	if (f->ReadBool(active) != 1 || f->ReadBool(interactive) != 1 || f->ReadBool(uniqued) != 1 ||
		f->ReadInt(time) != 4) {
		return false;
	}
	if (!ReadText(f, activateResult) || !ReadText(f, pendingCommand) || !ReadText(f, returnCommand)) {
		return false;
	}
	if (f->ReadFloat(cursorX) != 4 || f->ReadFloat(cursorY) != 4) {
		return false;
	}
	if (desktop) {
		desktop->ReadFromSaveGame(f);
	}
	return true;
}
