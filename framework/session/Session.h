// The session: the engine service that runs a game on top of the others. It
// owns the game's render and sound worlds, turns the frame clock into game
// tics, loads maps a step per frame, draws each frame (the game view, a menu,
// the loading screen or the console) and routes input to its menus. The
// common object drives it (start-up, frames, events, the return to the menu
// after an error), the render system asks it about render demos, the GUI
// system about the save game it reads, and the libretro host reads its map
// state and has it save and load for save states. The implementation is
// kaSessionLocal (framework/session/SessionLocal.h).
#pragma once

class kaDemoFile;
class kaFile;
class kaUserInterface;
class kaRenderWorld;
class kaSoundWorld;
struct backgroundDownload_t;
struct sysEvent_t;

// The version of the save games this build writes.
const int SAVEGAME_VERSION = 18;

// The kinds of message box.
enum msgBoxType_t {
	MSGBOX_OK,
	MSGBOX_ABORT,
	MSGBOX_OK_CANCEL,
	MSGBOX_YES_NO,
	MSGBOX_PROMPT,
	MSGBOX_INFO,
	MSGBOX_WAIT,
};

// A menu's own interpreter of the command text its GUI produced; a non-null
// answer means the text was handled.
typedef const char *(*HandleGuiCommand_t)(const char *menuCommand);

class kaSession {
public:
	virtual ~kaSession() {}

	virtual void Init() = 0;
	virtual void Shutdown() = 0;
	// Ends the game running and returns to the state without a map.
	virtual void Stop() = 0;
	// Draws the frame: views, GUIs, the console; ends the render frame. Out
	// of sequence, it redraws the screen during a long console command.
	virtual void UpdateScreen(bool outOfSequence = true) { (void)outOfSequence; }
	// Redraws the loading screen in the middle of a long load step.
	virtual void PacifierUpdate() {}
	// Advances a map load by a step, or makes user commands and runs game tics.
	virtual void Frame() = 0;
	// A network client or server is running.
	virtual bool IsMultiplayer() { return false; }
	// Whether the session (its menus, the game) took the event.
	virtual bool ProcessEvent(const sysEvent_t *event) = 0;
	virtual void StartMenu(bool playIntro = false) = 0;
	// Makes the GUI the active menu; handle interprets its commands.
	virtual void SetGUI(kaUserInterface *gui, HandleGuiCommand_t handle) { (void)gui, (void)handle; }
	// Hands the active GUI its idle event of the frame.
	virtual void GuiFrameEvents() {}
	// Opens a message box over the active GUI. A box that would have to wait
	// for the answer answers at once with an empty text: a core never waits.
	virtual const char *MessageBox(msgBoxType_t type, const char *message, const char *title = nullptr,
		bool wait = false, const char *fire_yes = nullptr, const char *fire_no = nullptr, bool network = false) {
		(void)type, (void)message, (void)title, (void)wait, (void)fire_yes, (void)fire_no, (void)network;
		return nullptr;
	}
	// Closes the message box when it is the active GUI.
	virtual void StopBox() {}
	// Whether a box is open, and the answer of the last one once it closed:
	// 0 its first button, 1 its second, -1 none (closed another way). A
	// caller of a box that did not wait reads the answer a later frame.
	virtual bool MessageBoxOpen() const { return false; }
	virtual int MessageBoxAnswer() const { return -1; }
	// The download box: it returns at once and shows the transfer's progress
	// frame by frame (the range is the share of a set of transfers this one
	// covers, in percent); its button aborts the transfer, and it closes
	// itself when the transfer has ended. The caller reads the record's
	// status once the record is completed.
	virtual void DownloadProgressBox(backgroundDownload_t *bgl, const char *title, int progress_start = 0,
		int progress_end = 100) {
		(void)bgl, (void)title, (void)progress_start, (void)progress_end;
	}
	// Tells the sound system which world to hear: the menus' or the game's.
	virtual void SetPlayingSoundWorld() {}
	// Told how long a load in the middle of play took (a sound loaded on
	// demand), so that the next frame's time does not count it as play.
	virtual void TimeHitch(int msec) { (void)msec; }
	// The path of the map loaded last ("maps/<name>").
	virtual const char *GetCurrentMapName() { return ""; }
	// The version of the save game being read; GUI windows read their
	// records by it.
	virtual int GetSaveGameVersion() const { return SAVEGAME_VERSION; }
	// Closes the menu and hears the game again.
	virtual void ExitMenu() {}

	// The render-demo file being recorded, null when none.
	virtual kaDemoFile *RenderDemoWriteFile() = 0;
	// The render world whose demo is being recorded.
	virtual kaRenderWorld *RenderDemoWorld() = 0;
	// The version of the render demo being played: from 2 on, entities
	// carry their time group and x-ray mode.
	virtual int RenderDemoVersion() const { return 2; }
	// The sound world of the game or menu being run; null when none.
	virtual kaSoundWorld *SoundWorld() { return nullptr; }
	// The render world the game draws into, where model and collision debug
	// geometry goes; null when there is none.
	virtual kaRenderWorld *RenderWorld() { return nullptr; }

	// The network server's map change: loads the map its server info names, at once.
	virtual void LoadServerMap() {}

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

// Whether a map load is in progress; the host sends silence meanwhile.
bool G_SessionInsideMapChange();
