// kaUserInterfaceLocal: one loaded GUI: the window tree under its desktop, the
// state dictionary through which the program and the GUI's windows exchange
// data, the software cursor, the GUI's clock and the command text its events
// produce. What is here is what the window tree and its widgets use; the
// file loading, event routing and drawing of a whole GUI build on it.
#pragma once

#include "kalib/Dict.h"
#include "kalib/Str.h"
#include "ui/UserInterface.h"

class kaDeviceContext;
class kaParser;
class kaWindow;

class kaUserInterfaceLocal : public kaUserInterface {
public:
	kaUserInterfaceLocal();
	~kaUserInterfaceLocal() override;
	kaUserInterfaceLocal(const kaUserInterfaceLocal &) = delete;
	kaUserInterfaceLocal &operator=(const kaUserInterfaceLocal &) = delete;

	const char *Name() const override { return name.c_str(); }
	const char *Comment() const;
	bool IsInteractive() const { return interactive; }
	bool IsUniqued() const override { return uniqued; }
	void SetUniqued(bool b) { uniqued = b; }

	// Reads the window blocks of a GUI text into the desktop: every
	// "windowDef" block (any case) is parsed with the device context, the
	// desktop is marked and its parameters fixed up; other tokens are
	// skipped. False when the text held no window block that parsed.
	bool ParseWindows(kaParser &src, kaDeviceContext *dc, bool rebuild);

	// Drawing the tree comes with the window drawing.
	void Redraw(int time) override { (void)time; }
	void HandleNamedEvent(const char *eventName);
	// Applies the state dictionary to the windows: the "scaleto43" and
	// "noninteractive" keys, then every window's bound variables.
	void StateChanged(int time, bool redraw = false) override;
	// The state dictionary, the flags, the clock, the command texts and the
	// cursor, then the desktop's window records.
	bool WriteToSaveGame(kaFile *savefile) const override;
	// Reads that record over the GUI as its file built it; false for a
	// record that is cut short or holds a negative length.
	bool ReadFromSaveGame(kaFile *savefile) override;

	const kaDict &State() const { return state; }
	kaDict *GetStateDict() { return &state; }
	void DeleteStateVar(const char *varName) { state.Delete(varName); }
	void SetStateString(const char *varName, const char *value) { state.Set(varName, value); }
	void SetStateBool(const char *varName, bool value) { state.Set(varName, va("%i", int(value))); }
	void SetStateInt(const char *varName, int value) { state.Set(varName, va("%i", value)); }
	void SetStateFloat(const char *varName, float value) { state.Set(varName, va("%f", value)); }
	const char *GetStateString(const char *varName, const char *defaultString = "") const {
		return state.GetString(varName, defaultString);
	}
	bool GetStateBool(const char *varName, const char *defaultString = "0") const {
		return state.GetBool(varName, defaultString);
	}
	int GetStateInt(const char *varName, const char *defaultString = "0") const {
		return state.GetInt(varName, defaultString);
	}
	float GetStateFloat(const char *varName, const char *defaultString = "0") const {
		return state.GetFloat(varName, defaultString);
	}

	void SetCursor(float x, float y) {
		cursorX = x;
		cursorY = y;
	}
	float CursorX() const { return cursorX; }
	float CursorY() const { return cursorY; }
	int GetTime() const { return time; }
	void SetTime(int t) { time = t; }
	bool IsActive() const { return active; }
	void SetActive(bool a) { active = a; }

	kaWindow *GetDesktop() const { return desktop; }
	// A binding widget waiting for the next key press; null when none.
	kaWindow *GetBindHandler() const { return bindCapture; }
	void SetBindHandler(kaWindow *win) { bindCapture = win; }
	kaStr &GetPendingCmd() { return pendingCommand; }
	kaStr &GetReturnCmd() { return returnCommand; }

	bool active;
	bool loading;
	bool interactive;
	bool uniqued;
	kaDict state;
	kaWindow *desktop;
	kaWindow *bindCapture;
	kaStr name;
	kaStr activateResult;
	kaStr pendingCommand;
	kaStr returnCommand;
	int fileTime;
	float cursorX, cursorY;
	int time;
	int refs;
	int lastScreenWidth, lastScreenHeight;
};
