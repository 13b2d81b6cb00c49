// The GUI system as the rest of the engine sees it: a loaded GUI file
// (kaUserInterface) with its state dictionary, its input, its drawing, its
// save-game and demo records; and the manager that loads, shares, ages,
// reloads and lists GUIs by file path (uiManager). The pointer is null only
// in programs that link the engine core or the renderer without the GUI
// system.
#pragma once

class kaDemoFile;
class kaDict;
class kaFile;
struct sysEvent_t;

class kaUserInterface {
public:
	virtual ~kaUserInterface() {}

	// The GUI's file path.
	virtual const char *Name() const = 0;
	// The desktop window's comment, "" without a desktop.
	virtual const char *Comment() const = 0;
	// Whether the GUI takes input: some window has an "onAction" script and
	// the state key "noninteractive" does not say otherwise.
	virtual bool IsInteractive() const = 0;
	// Whether this is a private copy rather than the shared one.
	virtual bool IsUniqued() const = 0;
	virtual void SetUniqued(bool uniqued) = 0;
	// Loads the GUI file into the window tree (rebuilt from scratch with
	// rebuild). A file that cannot be opened leaves an "Invalid GUI" desktop,
	// warns and answers false.
	virtual bool InitFromFile(const char *qpath, bool rebuild = true, bool cache = true) = 0;
	// Routes one input event at that time (milliseconds) and answers the
	// command text it produced, valid until the next event; updateVisuals is
	// set when the GUI wants to be drawn again.
	virtual const char *HandleEvent(const sysEvent_t *event, int time, bool *updateVisuals = nullptr) = 0;
	// Runs every window's named event of that name.
	virtual void HandleNamedEvent(const char *eventName) = 0;
	// Draws the window tree at that time into the render system's current
	// GUI model through the 2D drawing calls.
	virtual void Redraw(int time) = 0;
	virtual void DrawCursor() = 0;

	// The state dictionary through which the program and the windows
	// exchange values; numbers are stored as text ("%i", "%f").
	virtual const kaDict &State() const = 0;
	virtual void DeleteStateVar(const char *varName) = 0;
	virtual void SetStateString(const char *varName, const char *value) = 0;
	virtual void SetStateBool(const char *varName, bool value) = 0;
	virtual void SetStateInt(const char *varName, int value) = 0;
	virtual void SetStateFloat(const char *varName, float value) = 0;
	// The defaults are texts, converted like stored values.
	virtual const char *GetStateString(const char *varName, const char *defaultString = "") const = 0;
	virtual bool GetStateBool(const char *varName, const char *defaultString = "0") const = 0;
	virtual int GetStateInt(const char *varName, const char *defaultString = "0") const = 0;
	virtual float GetStateFloat(const char *varName, const char *defaultString = "0") const = 0;
	// Applies the state dictionary to the windows at that time.
	virtual void StateChanged(int time, bool redraw = false) = 0;
	// Sets one variable of a named window from text.
	virtual void SetChildWinVarVal(const char *windowName, const char *varName, const char *value) = 0;

	// Runs the windows' "onActivate" or "onDeactivate" scripts; the command
	// text they produced.
	virtual const char *Activate(bool activate, int time) = 0;
	// Runs the windows' "onTrigger" scripts.
	virtual void Trigger(int time) = 0;

	// The GUI in a render demo: its state dictionary and cursor.
	virtual void ReadFromDemoFile(kaDemoFile *f) = 0;
	virtual void WriteToDemoFile(kaDemoFile *f) = 0;
	// The GUI's run-time state in a save game, over the tree built from its
	// file; false when it could not be written or read.
	virtual bool WriteToSaveGame(kaFile *savefile) const = 0;
	virtual bool ReadFromSaveGame(kaFile *savefile) = 0;

	// Writes, for every binding window, the names of the keys bound to its
	// command into the state key of that command.
	virtual void SetKeyBindingNames() = 0;
	// The software cursor, in the virtual 640 x 480 screen.
	virtual void SetCursor(float x, float y) = 0;
	virtual float CursorX() = 0;
	virtual float CursorY() = 0;

	// Whether the GUI is drawn into a 4:3 area of the screen.
	static bool IsUserInterfaceScaledTo43(const kaUserInterface *gui);
};

// A program-side list of text entries with integer ids, mirrored into a
// GUI's state under "<name>_item_<i>" for a list window of that GUI, which
// writes the user's selection back ("<name>_sel_<k>", "<name>_numsel").
class kaListGUI {
public:
	virtual ~kaListGUI() {}

	// Attaches the list to a GUI under a key prefix, whose "<name>_item_<n>"
	// keys each change rewrites.
	virtual void Config(kaUserInterface *gui, const char *name) = 0;
	// Replaces the text of the first entry with that id, or appends one.
	virtual void Add(int id, const char *text) = 0;
	// Appends an entry whose id is the number of entries before it.
	virtual void Push(const char *text) = 0;
	// Removes the first entry with that id; false when there is none.
	virtual bool Del(int id) = 0;
	virtual void Clear() = 0;
	virtual int Num() = 0;
	// The id of the k-th selected entry, -1 when none; its text goes into the
	// buffer (cut to size - 1 characters) when one is given.
	virtual int GetSelection(char *buffer, int size, int k = 0) const = 0;
	// Makes the entry of that index the current line of the list window.
	virtual void SetSelection(int index) = 0;
	virtual int GetNumSelections() = 0;
	virtual bool IsConfigured() const = 0;
	// With updates off, changes are mirrored only when they are switched on
	// again, so that a long list is filled at the cost of one mirror.
	virtual void SetStateChanges(bool enable) = 0;
	// Forgets the GUI and empties the list.
	virtual void Shutdown() = 0;
};

class kaUserInterfaceManager {
public:
	virtual ~kaUserInterfaceManager() {}

	virtual void Init() = 0;
	// Frees every GUI.
	virtual void Shutdown() = 0;
	// Loads a new copy of the GUI of that file.
	virtual void Touch(const char *name) = 0;
	// Writes a "touchGui" line per loaded GUI.
	virtual void WritePrecacheCommands(kaFile *f) = 0;
	// The virtual screen size the device context scales from.
	virtual void SetSize(float width, float height) = 0;
	// Level-load aging: BeginLevelLoad forgets who held the non-menu GUIs,
	// EndLevelLoad frees those nobody asked for again and no material names.
	virtual void BeginLevelLoad() = 0;
	virtual void EndLevelLoad() = 0;
	// Re-reads every loaded GUI (all), or only those whose file is newer.
	virtual void Reload(bool all) = 0;
	// Prints every loaded GUI with its size and references.
	virtual void ListGuis() const = 0;
	// Whether the file of that path can be opened.
	virtual bool CheckGui(const char *qpath) const = 0;
	// A new, empty GUI that nothing holds yet; DeAlloc frees a loaded one.
	virtual kaUserInterface *Alloc() = 0;
	virtual void DeAlloc(kaUserInterface *gui) = 0;
	// The GUI of that file: a non-interactive one is shared unless a private
	// copy is asked for; an interactive one is copied unless forceShared.
	// loadIfMissing loads it when no copy fits; null when it cannot be loaded.
	virtual kaUserInterface *FindGui(const char *qpath, bool loadIfMissing = false, bool needUnique = false,
		bool forceShared = false) = 0;
	// A GUI recreated from a render demo, by its path.
	virtual kaUserInterface *FindDemoGui(const char *qpath) = 0;
	// A new list, not configured, with state updates on; FreeListGUI
	// deletes one (null is ignored).
	virtual kaListGUI *AllocListGUI() const = 0;
	virtual void FreeListGUI(kaListGUI *listgui) = 0;
};

extern kaUserInterfaceManager *uiManager;
