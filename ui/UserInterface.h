// The GUI system, as far as materials reach it: a GUI surface's interface by
// file name. Until the user-interface manager is built, a null manager stands
// behind the global pointer (ui/UserInterfaceNull.cpp); it is null only in
// programs that link the renderer without the GUI system.
#pragma once

class kaUserInterface {
public:
	virtual ~kaUserInterface() {}
	// Draws the window tree at that time (milliseconds) into the render
	// system's current GUI model through the 2D drawing calls.
	virtual void Redraw(int time) = 0;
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
