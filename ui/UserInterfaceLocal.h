// kaUserInterfaceLocal: one loaded GUI: the window tree under its desktop, the
// state dictionary through which the program and the GUI's windows exchange
// data, the software cursor, the GUI's clock and the command text its events
// produce. kaUserInterfaceManagerLocal owns every GUI and the one device
// context they all draw through.
#pragma once

#include "framework/services/UserInterface.h"
#include "kalib/Dict.h"
#include "kalib/Str.h"
#include "kalib/containers/List.h"
#include "kalib/services/File.h"
#include "ui/DeviceContext.h"
#include "ui/Rectangle.h"

class kaParser;
class kaWindow;

class kaUserInterfaceLocal : public kaUserInterface {
public:
	kaUserInterfaceLocal();
	~kaUserInterfaceLocal() override;
	kaUserInterfaceLocal(const kaUserInterfaceLocal &) = delete;
	kaUserInterfaceLocal &operator=(const kaUserInterfaceLocal &) = delete;

	const char *Name() const override { return name.c_str(); }
	const char *Comment() const override;
	bool IsInteractive() const override { return interactive; }
	bool IsUniqued() const override { return uniqued; }
	void SetUniqued(bool b) override { uniqued = b; }
	bool InitFromFile(const char *qpath, bool rebuild = true, bool cache = true) override;
	const char *HandleEvent(const sysEvent_t *event, int time, bool *updateVisuals = nullptr) override;
	void HandleNamedEvent(const char *eventName) override;
	void Redraw(int time) override;
	void DrawCursor() override;

	const kaDict &State() const override { return state; }
	void DeleteStateVar(const char *varName) override { state.Delete(varName); }
	void SetStateString(const char *varName, const char *value) override { state.Set(varName, value); }
	void SetStateBool(const char *varName, bool value) override { state.Set(varName, va("%i", int(value))); }
	void SetStateInt(const char *varName, int value) override { state.Set(varName, va("%i", value)); }
	void SetStateFloat(const char *varName, float value) override { state.Set(varName, va("%f", value)); }
	const char *GetStateString(const char *varName, const char *defaultString = "") const override {
		return state.GetString(varName, defaultString);
	}
	bool GetStateBool(const char *varName, const char *defaultString = "0") const override {
		return state.GetBool(varName, defaultString);
	}
	int GetStateInt(const char *varName, const char *defaultString = "0") const override {
		return state.GetInt(varName, defaultString);
	}
	float GetStateFloat(const char *varName, const char *defaultString = "0") const override {
		return state.GetFloat(varName, defaultString);
	}
	// The "scaleto43" and "noninteractive" keys, then every window's bound
	// variables and registers.
	void StateChanged(int time, bool redraw = false) override;
	void SetChildWinVarVal(const char *windowName, const char *varName, const char *value) override;

	const char *Activate(bool activate, int time) override;
	void Trigger(int time) override;

	void ReadFromDemoFile(kaDemoFile *f) override;
	void WriteToDemoFile(kaDemoFile *f) override;
	// The state dictionary, the flags, the clock, the command texts and the
	// cursor, then the desktop's window records.
	bool WriteToSaveGame(kaFile *savefile) const override;
	// Reads that record over the GUI as its file built it; false for a
	// record that is cut short or holds a negative length.
	bool ReadFromSaveGame(kaFile *savefile) override;

	void SetKeyBindingNames() override;
	void SetCursor(float x, float y) override {
		cursorX = x;
		cursorY = y;
	}
	float CursorX() override { return cursorX; }
	float CursorY() override { return cursorY; }

	// Reads the window blocks of a GUI text into the desktop: every
	// "windowDef" block (any case) is parsed with the device context, the
	// desktop is marked and its parameters fixed up; other tokens are
	// skipped. False when the text held no window block that parsed.
	bool ParseWindows(kaParser &src, kaDeviceContext *dc, bool rebuild);
	// An estimate of the bytes the GUI occupies, for the listing.
	int Size();

	kaDict *GetStateDict() { return &state; }
	int GetTime() const { return time; }
	void SetTime(int t) { time = t; }
	bool IsActive() const { return active; }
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
	fileTime_t fileTime;
	float cursorX, cursorY;
	int time;
	int refs;
	int lastScreenWidth, lastScreenHeight;

private:
	bool IsMenu() const;
	// Publishes the output's aspect values ("cstAspectRatio" and the rest);
	// true when they changed.
	bool UpdateCstValues(bool force);
	void MoveCursor(const sysEvent_t *event);
};

class kaUserInterfaceManagerLocal : public kaUserInterfaceManager {
public:
	kaUserInterfaceManagerLocal();
	~kaUserInterfaceManagerLocal() override;
	kaUserInterfaceManagerLocal(const kaUserInterfaceManagerLocal &) = delete;
	kaUserInterfaceManagerLocal &operator=(const kaUserInterfaceManagerLocal &) = delete;

	void Init() override;
	void Shutdown() override;
	void Touch(const char *name) override;
	void WritePrecacheCommands(kaFile *f) override;
	void SetSize(float width, float height) override;
	void BeginLevelLoad() override;
	void EndLevelLoad() override;
	void Reload(bool all) override;
	void ListGuis() const override;
	bool CheckGui(const char *qpath) const override;
	kaUserInterface *Alloc() override;
	void DeAlloc(kaUserInterface *gui) override;
	kaUserInterface *FindGui(const char *qpath, bool loadIfMissing = false, bool needUnique = false,
		bool forceShared = false) override;
	kaUserInterface *FindDemoGui(const char *qpath) override;
	kaListGUI *AllocListGUI() const override;
	void FreeListGUI(kaListGUI *listgui) override;

	kaRectangle screenRect;
	kaDeviceContext dc;
	// Every GUI loaded from a file, in load order, and those made from a
	// render demo; the manager owns both.
	kaList<kaUserInterfaceLocal *> guis;
	kaList<kaUserInterfaceLocal *> demoGuis;

private:
	// Whether a material declaration names the GUI as its surface's GUI.
	static bool NamedByMaterial(const kaUserInterface *gui);
};

extern kaUserInterfaceManagerLocal uiManagerLocal;
