// A GUI and a GUI manager that do nothing: no state, no windows, no GUI
// files. Doubles derive from them and override what their test watches.
// Header only.
#pragma once

#include "framework/services/UserInterface.h"
#include "kalib/Dict.h"

// Provides GUIs with nothing to show, for code that opens, feeds or draws them. The base class
// drops each state change, while StateGui stores strings and truth values in the inherited
// dictionary so that a test can read them back. The manager creates and finds no GUI, so a test
// passes its own in, or overrides the look-ups to return it.
class NullUserInterface : public kaUserInterface {
public:
	const char *Name() const override { return ""; }
	const char *Comment() const override { return ""; }
	bool IsInteractive() const override { return false; }
	bool IsUniqued() const override { return false; }
	void SetUniqued(bool) override {}
	bool InitFromFile(const char *, bool, bool) override { return false; }
	// Returns an empty command, not null, so a caller can parse it as text. The bool pointer is
	// not written.
	const char *HandleEvent(const sysEvent_t *, int, bool *) override { return ""; }
	void HandleNamedEvent(const char *) override {}
	void Redraw(int) override {}
	void DrawCursor() override {}
	// The setters of this class do not touch the dictionary, so it is empty unless a test or a
	// derived class fills it.
	const kaDict &State() const override { return state; }
	void DeleteStateVar(const char *) override {}
	void SetStateString(const char *, const char *) override {}
	void SetStateBool(const char *, bool) override {}
	void SetStateInt(const char *, int) override {}
	void SetStateFloat(const char *, float) override {}
	// Hands back the caller's own pointer without looking in the dictionary, even if the name is
	// set there. The result lives only as long as the caller's string.
	const char *GetStateString(const char *, const char *defaultString) const override { return defaultString; }
	// Unlike the string getter, this and the two numeric ones ignore the default:
	// GetStateBool("x", "1") is false.
	bool GetStateBool(const char *, const char *) const override { return false; }
	int GetStateInt(const char *, const char *) const override { return 0; }
	float GetStateFloat(const char *, const char *) const override { return 0.0f; }
	void StateChanged(int, bool) override {}
	void SetChildWinVarVal(const char *, const char *, const char *) override {}
	const char *Activate(bool, int) override { return ""; }
	void Trigger(int) override {}
	void ReadFromDemoFile(kaDemoFile *) override {}
	void WriteToDemoFile(kaDemoFile *) override {}
	// Saving and restoring both report success without touching the file, so its position does not
	// move and the two stay in step.
	bool WriteToSaveGame(kaFile *) const override { return true; }
	bool ReadFromSaveGame(kaFile *) override { return true; }
	void SetKeyBindingNames() override {}
	void SetCursor(float, float) override {}
	float CursorX() override { return 0.0f; }
	float CursorY() override { return 0.0f; }

	// Public, so a test can fill it or inspect it directly.
	kaDict state;
};

// A GUI that keeps the state strings and truth values it is given.
class StateGui : public NullUserInterface {
public:
	// Read the value back through Get or State: GetStateString is still the inherited one and
	// returns its default.
	void SetStateString(const char *name, const char *value) override { state.Set(name, value); }
	// Truth values are kept as text, so after SetStateBool("open", true), Get("open") gives "1".
	// Integers and floats are still dropped.
	void SetStateBool(const char *name, bool value) override { state.Set(name, value ? "1" : "0"); }
	// The marker tells a name that was not set from one set to an empty string.
	const char *Get(const char *name) const { return state.GetString(name, "(unset)"); }
};

// The look-ups return null whatever their flags ask for, so a caller has to be ready for a GUI
// that does not exist.
class NullUserInterfaceManager : public kaUserInterfaceManager {
public:
	void Init() override {}
	void Shutdown() override {}
	void Touch(const char *) override {}
	void WritePrecacheCommands(kaFile *) override {}
	void SetSize(float, float) override {}
	void BeginLevelLoad() override {}
	void EndLevelLoad() override {}
	void Reload(bool) override {}
	void ListGuis() const override {}
	bool CheckGui(const char *) const override { return false; }
	// A double that returns real objects from here must override DeAlloc as well, since the
	// inherited one frees nothing.
	kaUserInterface *Alloc() override { return nullptr; }
	void DeAlloc(kaUserInterface *) override {}
	kaUserInterface *FindGui(const char *, bool, bool, bool) override { return nullptr; }
	kaUserInterface *FindDemoGui(const char *) override { return nullptr; }
	kaListGUI *AllocListGUI() const override { return nullptr; }
	void FreeListGUI(kaListGUI *) override {}
};
