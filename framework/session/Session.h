// The session, as far as the common object drives it (start-up, frames,
// events, the return to the menu after an error), the render system asks it
// about render demos and the libretro host reads its map state and has it
// save and load for save states. Until the session is built, a null session
// stands behind the global pointer (framework/session/SessionNull.cpp): the
// console takes the input and is drawn over the whole screen.
#pragma once

class kaDemoFile;
class kaFile;
class kaUserInterface;
class kaRenderWorld;
class kaSoundWorld;
struct sysEvent_t;

// The version of the save games this build writes.
const int SAVEGAME_VERSION = 18;

class kaSession {
public:
	virtual ~kaSession() {}

	virtual void Init() = 0;
	virtual void Shutdown() = 0;
	// Advances a map load by a step, or makes user commands and runs game tics.
	virtual void Frame() = 0;
	// Whether the session (its menus, the game) took the event.
	virtual bool ProcessEvent(const sysEvent_t *event) = 0;
	// Ends the game running, as after a map shutdown.
	virtual void Stop() = 0;
	virtual void StartMenu(bool playIntro = false) = 0;

	// The render-demo file being recorded, null when none.
	virtual kaDemoFile *RenderDemoWriteFile() = 0;
	// The render world whose demo is being recorded.
	virtual kaRenderWorld *RenderDemoWorld() = 0;
	// Redraws the loading screen in the middle of a long load step.
	virtual void PacifierUpdate() {}
	// Draws the frame: views, GUIs, the console; ends the render frame. Out
	// of sequence, it redraws the screen during a long console command.
	virtual void UpdateScreen(bool outOfSequence = true) { (void)outOfSequence; }
	// The sound world of the game or menu being run; null when none.
	virtual kaSoundWorld *SoundWorld() { return nullptr; }
	// Told how long a load in the middle of play took (a sound loaded on
	// demand), so that the frame's time does not count it as play.
	virtual void TimeHitch(int milliseconds) { (void)milliseconds; }
	// The version of the save game being read; GUI windows read their
	// records by it.
	virtual int GetSaveGameVersion() const { return SAVEGAME_VERSION; }

	// A map is loaded.
	virtual bool IsMapLoaded() const = 0;
	// The map-load state: 0 while no map load is in progress, 1 to 10 during one.
	virtual int GetMapLoadState() const = 0;
	// Inside a map change, the resumable map load (G_SessionInsideMapChange).
	virtual bool InsideMapChange() const = 0;
	// The active GUI, null when none; mouse motion is not inverted over one.
	virtual kaUserInterface *GuiActive() const = 0;
	// The whole save game written into file instead of the save directory;
	// false when there is nothing to save.
	virtual bool SaveGame(const char *name, bool autosave, const char *description, kaFile *file) = 0;
	// The save game read back from file; the session owns the file from the
	// call on and closes it.
	virtual bool LoadGame(const char *name, kaFile *file) = 0;
};

extern kaSession *session;
