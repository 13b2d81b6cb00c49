// The GUI system, as far as materials and save games reach it: a GUI
// surface's interface by file name, and a GUI's state in a save game. Until
// the user-interface manager is built, a null manager stands behind the global
// pointer (ui/UserInterfaceNull.cpp); it is null only in programs that link
// the renderer without the GUI system.
#pragma once

class kaFile;

class kaUserInterface {
public:
	virtual ~kaUserInterface() {}
	// The GUI's file name.
	virtual const char *Name() const = 0;
	// Whether this is a private copy rather than the shared one.
	virtual bool IsUniqued() const = 0;
	// Draws the window tree at that time (milliseconds) into the render
	// system's current GUI model through the 2D drawing calls.
	virtual void Redraw(int time) = 0;
	// Applies the state dictionary to the windows at that time.
	virtual void StateChanged(int time, bool redraw = false) = 0;
	// The GUI's run-time state in a save game, over the tree built from its
	// file; false when it could not be written or read.
	virtual bool WriteToSaveGame(kaFile *savefile) const = 0;
	virtual bool ReadFromSaveGame(kaFile *savefile) = 0;
};

class kaUserInterfaceManager {
public:
	virtual ~kaUserInterfaceManager() {}
	// The GUI of that file, loaded on demand with autoLoad.
	virtual kaUserInterface *FindGui(const char *name, bool autoLoad = false, bool needUnique = false,
		bool forceUnique = false) = 0;
	// Loads the GUI of that file if it is not loaded yet.
	virtual void Touch(const char *name) = 0;
	// Re-reads every loaded GUI (all), or only those whose file is newer.
	virtual void Reload(bool all) = 0;
	// Prints every loaded GUI with its size and references.
	virtual void ListGuis() const = 0;
};

extern kaUserInterfaceManager *uiManager;
