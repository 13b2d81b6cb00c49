// The user interface: loading a GUI file, input with the cursor and the pad
// mapped onto the virtual screen, drawing with the aspect values it
// publishes, activation, the state changes, the key-binding names and the
// save-game and demo records.
#include "ui/UserInterfaceLocal.h"

#include <cmath>
#include <cstdlib>

#include "framework/KeyInput.h"
#include "framework/files/DemoFile.h"
#include "framework/services/RenderSystem.h"
#include "kalib/Parser.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"
#include "kalib/services/Sys.h"
#include "renderer/RenderCVars.h"
#include "ui/Window.h"

namespace {

// Resets the loading flag however the load ends.
struct LoadingScope {
	// Redraw returns early while this flag is set, so a half-built window tree is never drawn. The
	// destructor clears it on the successful and the failed return of InitFromFile alike.
	explicit LoadingScope(bool &flag) : flag(flag) { flag = true; }
	~LoadingScope() { flag = false; }
	bool &flag;
};

// The output's pixel size, 640 x 480 while it is not known.
void OutputSize(int &width, int &height) {
	width = height = 0;
	// The zeros set above stand when there is no render system, and the test below then turns them
	// into the fallback size.
	if (renderSystem) {
		renderSystem->GetGLSettings(width, height);
	}
	if (width < 1 || height < 1) {
		width = 640;
		height = 480;
	}
}

// The pad keys a GUI reads as mouse buttons, arrows and enter.
int GuiKeyForPadKey(int key) {
	// The attack binding is tested before the fixed table, so a D-pad direction bound to attack
	// clicks instead of moving the selection.
	if (kaKeyInput::GetUsercmdAction(key) == UB_ATTACK) {
		return K_MOUSE1;
	}
	switch (key) {
		case K_JOY_BTN_SOUTH: return K_MOUSE1;
		case K_JOY_BTN_EAST: return K_MOUSE2;
		case K_JOY_DPAD_UP: return K_UPARROW;
		case K_JOY_DPAD_DOWN: return K_DOWNARROW;
		case K_JOY_DPAD_LEFT: return K_LEFTARROW;
		case K_JOY_DPAD_RIGHT: return K_RIGHTARROW;
		case K_JOY_TRIGGER1: return K_ENTER;
		default: return key;
	}
}

// A stick's step grows with its deflection; a step is never wider than
// the screen, so no deflection can carry the cursor to infinity.
float StickStep(int deflection) {
	// Deflection 100 gives 0.5 * e^3, about 10 units, and the cap takes over from 239 on. Zero
	// would still give half a unit, which is why HandleEvent passes over events without
	// deflection.
	const float step = 0.5f * expf(fabsf(0.03f * float(deflection)));
	// Written as "less than, else the cap" so that an infinite result of expf also ends up as 640.
	const float capped = step < 640.0f ? step : 640.0f;
	return deflection < 0 ? -capped : capped;
}

float ClampTo(float v, float high) {
	return v < 0.0f ? 0.0f : v > high ? high : v;
}

}  // namespace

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

bool kaUserInterfaceLocal::IsMenu() const {
	return desktop && (desktop->GetFlags() & WIN_MENUGUI);
}

bool kaUserInterface::IsUserInterfaceScaledTo43(const kaUserInterface *gui) {
	// The cast is unchecked: gui must not be null and must really be a kaUserInterfaceLocal.
	const kaWindow *desktop = static_cast<const kaUserInterfaceLocal *>(gui)->GetDesktop();
	if (!desktop) {
		return false;
	}
	const unsigned int flags = desktop->GetFlags();
	// With the cvar on, a menu is scaled unless it opts out by WIN_NOSCALETO43. With it off, or
	// for a GUI that is no menu, scaling has to be asked for by WIN_SCALETO43.
	if ((flags & WIN_MENUGUI) && r_scaleMenusTo43.GetBool()) {
		return !(flags & WIN_NOSCALETO43);
	}
	return (flags & WIN_SCALETO43) != 0;
}

// ------------------------------------------------------------ loading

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
		// The depth is shared by all windows rather than kept per GUI, so it must start from zero
		// for a new top-level block, whatever an earlier parse left in it.
		kaWindow::parseDepth = 0;
		// Successive blocks are parsed into the same desktop, and one that succeeds is enough for
		// a true result.
		if (desktop->Parse(&src, rebuild)) {
			desktop->SetFlag(WIN_DESKTOP);
			desktop->FixupParms();
			parsed = true;
		}
	}
	return parsed;
}

bool kaUserInterfaceLocal::InitFromFile(const char *qpath, bool rebuild, bool) {
	if (!qpath || !qpath[0]) {
		return false;
	}
	LoadingScope scope(loading);
	if (rebuild) {
		kaWindow *old = desktop;
		// The members are cleared before the old tree is deleted, so code that reaches this GUI
		// from a window's destructor finds no desktop. The capture pointer may refer to a window
		// of that tree and would dangle.
		desktop = nullptr;
		bindCapture = nullptr;
		delete old;
	}
	if (!desktop) {
		desktop = new kaWindow(this);
	}
	name = qpath;
	state.Set("text", "Test Text!");
	fileTime = 0;
	if (fileSystem) {
		// The null buffer asks for the time stamp alone. Reload compares a newer stamp with this
		// one to decide whether the file changed.
		fileSystem->ReadFile(qpath, nullptr, &fileTime);
	}

	kaDeviceContext *dc = &uiManagerLocal.dc;
	kaParser src(GUI_LEXER_FLAGS);
	if (src.LoadFile(qpath)) {
		ParseWindows(src, dc, rebuild);
		state.Set("name", qpath);
		interactive = desktop->Interactive();
		// From here the manager owns the GUI. A reload passes here again with the GUI already
		// listed, hence AddUnique.
		uiManagerLocal.guis.AddUnique(this);
		return true;
	}

	// The file could not be loaded, so the desktop becomes a full-screen black window with the
	// error in white. A new GUI is not listed on this path and still belongs to the caller, which
	// is why FindGui and Touch delete it; one that was listed before stays listed and shows the
	// message.
	desktop->SetDC(dc);
	desktop->SetFlag(WIN_DESKTOP);
	desktop->name = "Desktop";
	desktop->text = va("Invalid GUI: %s", qpath);
	desktop->rect = kaRectangle(0.0f, 0.0f, 640.0f, 480.0f);
	desktop->drawRect = desktop->rect;
	desktop->foreColor = kaVec4(1.0f, 1.0f, 1.0f, 1.0f);
	desktop->backColor = kaVec4(0.0f, 0.0f, 0.0f, 1.0f);
	desktop->SetupFromState();
	common->Warning("Couldn't load gui: '%s'", qpath);
	return false;
}

// ------------------------------------------------------------ events

// Relative motion moves the cursor by the virtual units an output pixel
// spans; an absolute position is mapped through the area the GUI is drawn
// into. A GUI on a surface in the world takes both as they come, held on
// its surface.
void kaUserInterfaceLocal::MoveCursor(const sysEvent_t *event) {
	const float dx = float(event->evValue), dy = float(event->evValue2);
	if (desktop && !IsMenu()) {
		cursorX = ClampTo(cursorX + dx, 640.0f);
		cursorY = ClampTo(cursorY + dy, 480.0f);
		return;
	}
	int w, h;
	OutputSize(w, h);
	float areaW = float(w), areaH = float(h);
	if (desktop && IsUserInterfaceScaledTo43(this)) {
		// At 1920 x 1080 the aspect is 1.78 and the 4:3 area is 1440 pixels wide, with 240 left
		// over on either side. Absolute x 960 then maps to (960 - 240) * 640 / 1440 = 320, the
		// middle of the virtual screen. Between 1.24 and 1.4 the output counts as 4:3 and is used
		// whole, so 1280 x 1024 (1.25) has no bars.
		const float aspect = float(w) / float(h);
		if (aspect > 1.4f) {
			areaW = float(w) * (4.0f / 3.0f) / aspect;
		} else if (aspect < 1.24f) {
			areaH = float(h) * aspect / (4.0f / 3.0f);
		}
	}
	if (event->evType == SE_MOUSE) {
		// Motion needs the scale but not the bar offset: with an area 1440 pixels wide, 9 pixels
		// move the cursor 4 units.
		cursorX += dx * 640.0f / areaW;
		cursorY += dy * 480.0f / areaH;
	} else {
		cursorX = (dx - (float(w) - areaW) * 0.5f) * 640.0f / areaW;
		cursorY = (dy - (float(h) - areaH) * 0.5f) * 480.0f / areaH;
	}
	if (cursorX < 0.0f) cursorX = 0.0f;
	if (cursorY < 0.0f) cursorY = 0.0f;
}

const char *kaUserInterfaceLocal::HandleEvent(const sysEvent_t *event, int t, bool *updateVisuals) {
	time = t;
	bool visualsIgnored = false;
	if (!updateVisuals) {
		// A local flag stands in for a missing one, so the windows are always handed a valid
		// pointer.
		updateVisuals = &visualsIgnored;
	}

	// The waiting window gets the press as it came, before the pad mapping below, so that a pad
	// button can be bound as itself and not as the mouse button it imitates. The capture ends
	// after this one press; motion and key releases take the normal path meanwhile.
	if (bindCapture && event->evType == SE_KEY && event->evValue2 == 1) {
		kaWindow *handler = bindCapture;
		const char *ret = handler->HandleEvent(event, updateVisuals);
		bindCapture = nullptr;
		return ret;
	}

	// The caller's event is const, and the steps below rewrite its key or type, so they work on a
	// copy.
	sysEvent_t ev = *event;
	if (ev.evType == SE_MOUSE || ev.evType == SE_MOUSE_ABSOLUTE) {
		MoveCursor(&ev);
	} else if (ev.evType == SE_KEY && ev.evValue >= K_JOY_BTN_SOUTH && ev.evValue <= K_JOY_TRIGGER2) {
		ev.evValue = GuiKeyForPadKey(ev.evValue);
	} else if (ev.evType == SE_JOYSTICK && ev.evValue2 != 0 && ev.evValue <= 3) {
		// Axes 0 and 2 move the cursor sideways, 1 and 3 up and down, so either pair can steer it.
		if (ev.evValue == 0 || ev.evValue == 2) {
			cursorX += StickStep(ev.evValue2);
		} else if (ev.evValue == 1 || ev.evValue == 3) {
			cursorY += StickStep(ev.evValue2);
		}
		if (cursorX < 0.0f) cursorX = 0.0f;
		if (cursorY < 0.0f) cursorY = 0.0f;
		// the windows test again what lies under the cursor
		ev.evType = SE_MOUSE;
		// The cursor has already been moved, so the event goes on with zero motion. It does not
		// pass through MoveCursor, which would scale it or add it again.
		ev.evValue = ev.evValue2 = 0;
	}

	if (!desktop) {
		return "";
	}
	return desktop->HandleEvent(&ev, updateVisuals);
}

void kaUserInterfaceLocal::HandleNamedEvent(const char *eventName) {
	if (desktop) {
		desktop->RunNamedEvent(eventName);
	}
}

// ------------------------------------------------------------ drawing

bool kaUserInterfaceLocal::UpdateCstValues(bool force) {
	if (!desktop) {
		return false;
	}
	int width = 0, height = 0;
	if (renderSystem) {
		renderSystem->GetGLSettings(width, height);
	}
	if (width < 1 || height < 1) {
		// The remembered size is left alone here, so the values are published as soon as a valid
		// size is known.
		return false;
	}
	// Activate forces the update, which publishes the values even when the output size has not
	// changed since the last time.
	if (!force && width == lastScreenWidth && height == lastScreenHeight) {
		return false;
	}
	lastScreenWidth = width;
	lastScreenHeight = height;
	const float aspect = float(width) / float(height);
	const float w = desktop->forceAspectWidth, h = desktop->forceAspectHeight;
	SetStateFloat("cstAspectRatio", aspect);
	// The wider side grows and the other keeps its forced size. With 640 x 480 forced, a 1920 x
	// 1080 output gives a width of 853.3 and a horizontal pad of 106.7; a 1280 x 1024 output takes
	// the other branch, with a height of 512 and a vertical pad of 16.
	if (aspect >= 1.3333334f) {
		SetStateFloat("cstWidth", aspect * h);
		SetStateFloat("cstHeight", h);
		SetStateFloat("cstHorPad", (aspect * h - w) * 0.5f);
		SetStateFloat("cstVertPad", 0.0f);
	} else {
		SetStateFloat("cstWidth", w);
		SetStateFloat("cstHeight", w / aspect);
		SetStateFloat("cstHorPad", 0.0f);
		SetStateFloat("cstVertPad", (w / aspect - h) * 0.5f);
	}
	return true;
}

void kaUserInterfaceLocal::Redraw(int t) {
	if (r_skipGuiShaders.GetInteger() > 5 || loading || !desktop) {
		return;
	}
	// The event runs before the windows are drawn, so whatever its script rearranges for the new
	// size already shows in this frame.
	if (IsMenu() && UpdateCstValues(false)) {
		HandleNamedEvent("CstScreenSizeChange");
	}
	time = t;
	uiManagerLocal.dc.PushClipRect(uiManagerLocal.screenRect);
	desktop->Redraw(0.0f, 0.0f);
	uiManagerLocal.dc.PopClipRect();
}

void kaUserInterfaceLocal::DrawCursor() {
	uiManagerLocal.dc.DrawCursor(&cursorX, &cursorY, desktop && !IsMenu() ? 64.0f : 32.0f);
}

// ------------------------------------------------------------ state

void kaUserInterfaceLocal::StateChanged(int t, bool redraw) {
	time = t;
	if (desktop) {
		// Without the key, or with a negative value, the flags from the GUI file stay as they are.
		// Text that is not a number reads as 0 and so opts out of scaling. The two flags are
		// switched together and never both left set by this code.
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
	// Worked out after the windows have taken the new state. A true "noninteractive" key overrides
	// what the window tree answers.
	interactive = desktop && !state.GetBool("noninteractive", "0") && desktop->Interactive();
}

void kaUserInterfaceLocal::SetChildWinVarVal(const char *windowName, const char *varName, const char *value) {
	if (desktop) {
		desktop->SetChildWinVarVal(windowName, varName, value);
	}
}

const char *kaUserInterfaceLocal::Activate(bool activate, int t) {
	active = activate;
	time = t;
	if (!desktop) {
		return "";
	}
	// Activating a GUI that takes no input is not reported to the system, but deactivating is
	// reported in either case, so a GUI that stopped being interactive while active is still
	// released.
	if (interactive || !activate) {
		sys->SetInteractiveIngameGuiActive(activate, this);
	}
	// The desktop fills this string, and the caller receives a pointer into it, good until the
	// member next changes, for example at the following activation. The aspect values are
	// published first so that activation scripts can read them.
	activateResult = "";
	if (IsMenu()) {
		UpdateCstValues(true);
	}
	desktop->Activate(activate, activateResult);
	return activateResult.c_str();
}

void kaUserInterfaceLocal::Trigger(int t) {
	time = t;
	if (desktop) {
		desktop->Trigger();
	}
}

// A window before its children, the children in index order.
static void SetBindingNames(kaWindow *window, kaDict &state) {
	kaWinVar *bind = window->GetWinVarByName("bind");
	if (bind) {
		// The variable's name is the bound command. It becomes the state key, with the names of
		// the keys bound to it as the value, so two windows with the same command share one entry.
		const kaStr command = bind->GetName();
		state.Set(command, kaKeyInput::KeysFromBinding(command));
	}
	for (int i = 0; i < window->children.Num(); i++) {
		SetBindingNames(window->children[i], state);
	}
}

void kaUserInterfaceLocal::SetKeyBindingNames() {
	if (desktop) {
		SetBindingNames(desktop, state);
	}
}

int kaUserInterfaceLocal::Size() {
	return int(sizeof(*this)) + state.Allocated() + name.Allocated() + (desktop ? desktop->Size() : 0);
}

// ------------------------------------------------------------ demo and save-game records

void kaUserInterfaceLocal::WriteToDemoFile(kaDemoFile *f) {
	// ReadFromDemoFile reads in this same order. The dictionary comes first because the reader
	// takes the GUI's name from its "name" key, which InitFromFile sets.
	f->WriteDict(state);
	if (desktop) {
		desktop->WriteToDemoFile(f);
	}
	f->WriteFloat(cursorX);
	f->WriteFloat(cursorY);
}

void kaUserInterfaceLocal::ReadFromDemoFile(kaDemoFile *f) {
	f->ReadDict(state);
	name = state.GetString("name", "");
	bool rebuild = false;
	if (desktop) {
		f->Log("re-using gui\n");
	} else {
		f->Log("creating new gui\n");
		desktop = new kaWindow(this);
		desktop->SetFlag(WIN_DESKTOP);
		desktop->SetDC(&uiManagerLocal.dc);
		// A desktop made here has no windows from a file, so its record is read with rebuild set;
		// an existing tree is reused.
		rebuild = true;
	}
	desktop->ReadFromDemoFile(f, rebuild);
	f->ReadFloat(cursorX);
	f->ReadFloat(cursorY);
	// The manager owns GUIs read from a demo through this list, and FindDemoGui searches it by the
	// name read above.
	uiManagerLocal.demoGuis.AddUnique(this);
}

static void WriteText(kaFile *f, const kaStr &text) {
	// No terminator is written, so an empty text takes just the four bytes of its length.
	f->WriteInt(text.Length());
	f->Write(text.c_str(), text.Length());
}

// A length and that many bytes; false for a negative length or a record
// that ends early, which is checked before anything is allocated.
static bool ReadText(kaFile *f, kaStr &text) {
	int length = 0;
	// With 10 bytes left in the file, a length of 12 is refused here.
	if (f->ReadInt(length) != 4 || length < 0 || length > f->Length() - f->Tell()) {
		return false;
	}
	// Filling gives the string its final length, so the bytes can be read straight into its
	// buffer.
	text.Fill(' ', length);
	return length == 0 || f->Read(&text[0], length) == length;
}

namespace {

// A save file as the window records read it: every read goes to the file,
// and any that came up short is noted. The records read their fields
// without checking each one, so this is how a record that was cut short, or
// abandoned for a length or count past the end, is seen.
class kaShortReadCheck : public kaFile {
public:
	// The wrapped file is borrowed: it must outlive this object and is not closed by it.
	explicit kaShortReadCheck(kaFile *file) : file(file) {}
	const char *GetName() override { return file->GetName(); }
	const char *GetFullPath() override { return file->GetFullPath(); }
	int Read(void *buffer, int len) override {
		const int got = file->Read(buffer, len);
		// Once set, the flag stays set, so later reads that succeed cannot hide an earlier short
		// one.
		cutShort = cutShort || got != len;
		return got;
	}
	int Write(const void *, int) override { return 0; }
	int Length() override { return file->Length(); }
	fileTime_t Timestamp() override { return file->Timestamp(); }
	int Tell() override { return file->Tell(); }
	int Seek(long offset, fsOrigin_t origin) override { return file->Seek(offset, origin); }
	int WriteFloatString(const char *, ...) override { return 0; }

	bool cutShort = false;

private:
	kaFile *file;
};

}  // namespace

bool kaUserInterfaceLocal::WriteToSaveGame(kaFile *f) const {
	// The count comes first so that the reader knows where the pairs end. The order of the fields
	// is the format: a change here needs the same change in ReadFromSaveGame.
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
	// The old state survives a bad count, but a failure after this point leaves the GUI partly
	// overwritten.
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
	// Nothing in the record tells whether window records follow, so the GUI must have a desktop
	// now exactly if it had one when it was saved.
	if (desktop) {
		kaShortReadCheck checked(f);
		desktop->ReadFromSaveGame(&checked);
		return !checked.cutShort;
	}
	return true;
}
