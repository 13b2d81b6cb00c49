// The session object: one static kaSessionLocal, reached through `session`
// and, by the host and the network code, directly as `sessLocal`.
//
// SessionLocal.cpp holds its life cycle, the frame with its game tics, the
// drawing of each frame, the wipe and the event routing; SessionMapLoad.cpp
// the map-load state machine; SessionMenu.cpp the menus and the dispatch of
// their command text; SessionMenuState.cpp the values the menus show;
// SessionMsgBox.cpp the message boxes and the note-taking GUI;
// SessionSave.cpp save games; SessionCommands.cpp the console commands;
// SessionRenderDemo.cpp render demos; SessionCmdDemo.cpp command demos.
#pragma once

#include "framework/UsercmdGen.h"
#include "framework/services/Game.h"
#include "framework/services/RenderWorld.h"
#include "framework/session/Session.h"
#include "kalib/CmdArgs.h"
#include "kalib/Dict.h"
#include "kalib/Str.h"
#include "kalib/containers/List.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/Sys.h"

class kaListGUI;
class kaMaterial;

const int SESSION_MAX_CLIENTS = 32;

// The data a map is spawned from.
struct mapSpawnData_t {
	kaDict serverInfo;
	kaDict syncedVars;
	kaDict userInfo[SESSION_MAX_CLIENTS];
	kaDict persistentPlayerInfo[SESSION_MAX_CLIENTS];
	usercmd_t spawnUsercmds[SESSION_MAX_CLIENTS];  // run during the warm-up tics
};

// One tic's command and the game's hash for it; also the command demo's record.
struct cmdLogEntry {
	usercmd_t cmd;
	int consistencyHash;
};
static_assert(sizeof(cmdLogEntry) == 36, "a command log entry is 36 bytes");

// The player's state every 30 logged tics, cut to 16 bits.
struct statLogEntry {
	short health, heartRate, stamina, combat;
};

// A save game found on disk: its place in the list of names, its time stamp.
struct fileTIME_T {
	int index;
	fileTime_t timeStamp;
};

// Whether a render demo is being timed, and what follows its end.
enum timeDemo_t {
	TD_NO,
	TD_YES,             // the result is shown in a box
	TD_YES_THEN_QUIT,   // the result is printed and the program quits
};

// The host's real clock in milliseconds, for the load and demo timings the
// session reports (the session's own clock moves with frontend frames).
inline int Session_WallClockMs() {
	return int(sys->Core_RealMicroseconds() / 1000);
}

class kaSessionLocal : public kaSession {
public:
	kaSessionLocal();
	~kaSessionLocal() override;

	// ---- kaSession
	void Init() override;
	void Shutdown() override;
	void Stop() override;
	void UpdateScreen(bool outOfSequence = true) override;
	void PacifierUpdate() override;
	void Frame() override;
	void LoadServerMap() override { ExecuteMapChange(); }
	bool IsMultiplayer() override;
	bool ProcessEvent(const sysEvent_t *event) override;
	void StartMenu(bool playIntro = false) override;
	void SetGUI(kaUserInterface *gui, HandleGuiCommand_t handle) override;
	void GuiFrameEvents() override;
	const char *MessageBox(msgBoxType_t type, const char *message, const char *title = nullptr, bool wait = false,
		const char *fire_yes = nullptr, const char *fire_no = nullptr, bool network = false) override;
	void StopBox() override;
	bool MessageBoxOpen() const override { return msgActive; }
	int MessageBoxAnswer() const override { return msgActive ? -1 : msgAnswer; }
	void DownloadProgressBox(backgroundDownload_t *bgl, const char *title, int progress_start = 0,
		int progress_end = 100) override;
	void SetPlayingSoundWorld() override;
	void TimeHitch(int msec) override { hitchMs += msec; }
	const char *GetCurrentMapName() override { return currentMapPath.c_str(); }
	int GetSaveGameVersion() const override { return saveVersion; }
	void ExitMenu() override;

	kaDemoFile *RenderDemoWriteFile() override { return writeDemo; }
	kaRenderWorld *RenderDemoWorld() override { return rw; }
	int RenderDemoVersion() const override { return demoVersion; }
	// A menu's sounds are heard in the menus' world, the game's in its own.
	kaSoundWorld *SoundWorld() override { return guiActive && menuSoundWorld ? menuSoundWorld : sw; }
	kaRenderWorld *RenderWorld() override { return rw; }
	bool IsMapLoaded() const override { return mapSpawned; }
	int GetMapLoadState() const override { return mapLoadStep; }
	bool InsideMapChange() const override { return insideMapChange; }
	kaUserInterface *GuiActive() const override { return guiActive; }
	bool SaveGame(const char *saveName, bool autosave, const char *saveFileName, kaFile *file) override;
	bool LoadGame(const char *saveName, kaFile *file) override;

	// ---- the object and its frame
	void Clear();
	void UnloadMap();
	// A drop error met outside the frame (a load from the console or the
	// host) ends the game as the frame's handler does: stopped, at the menu.
	void StopAfterError();
	void RunGameTic();
	void Draw();
	int GetLocalClientNum();
	void StartWipe(const char *materialName, bool hold = false);
	void ClearWipe();
	void CompleteWipe();
	void DrawWipeModel();
	void DrawCmdGraph();

	// ---- the map load
	void StartNewGame(const char *mapName, bool devmap = false);
	void MoveToNewMap(const char *mapName);
	void BeginMapChangeAsync(bool skipWipe);
	bool AdvanceMapLoad();
	bool DriveAsyncMapLoad();
	void FinishAsyncMapLoad();
	void ExecuteMapChange(bool noFadeWipe = false);
	void ExecuteMapChangeSteps();
	void MapLoad_Begin();
	void MapLoad_Geometry();
	void MapLoad_Spawn();
	bool RestoreSavedGame(const kaStr &mapFile);
	bool MapLoad_SpawnPump();
	void MapLoad_SpawnPlayers();
	void MapLoad_SoundStart();
	bool MapLoad_SoundPump();
	void MapLoad_SoundFinish();
	void MapLoad_MediaStart();
	bool MapLoad_MediaPump();
	void MapLoad_MediaFinish();
	void MapLoad_Media();
	void MapLoad_Warmup();
	void MapLoad_Done();
	void MapLoadPhaseMark(const char *name);
	void LoadLoadingGui(const char *mapName);
	void ShowLoadingGui();
	int GetBytesNeededForMapLoad(const char *mapName);
	void SetBytesNeededForMapLoad(const char *mapName, int bytesNeeded);

	// ---- the menus
	kaUserInterface *GetActiveMenu() { return guiActive; }
	void DispatchCommand(kaUserInterface *gui, const char *menuCommand, bool doIngame = true);
	void MenuEvent(const sysEvent_t *event);
	bool HandleSaveGameMenuCommand(kaCmdArgs &args, int &icmd);
	void HandleMainMenuCommands(const char *menuCommand);
	void HandleRestartMenuCommands(const char *menuCommand);
	void HandleIntroMenuCommands(const char *menuCommand);
	void HandleChatMenuCommands(const char *menuCommand);
	void HandleInGameCommands(const char *menuCommand);
	void UpdateMPLevelShot();
	void SetMainMenuSkin();
	// the values the menus show
	void GetSaveGameList(kaList<kaStr> &fileList, kaList<fileTIME_T> &fileTimes);
	void SetSaveGameGuiVars();
	void SetModsMenuGuiVars();
	void SetMainMenuGuiVars();
	// message boxes and notes
	bool BoxDialogSanityCheck();
	void HandleMsgCommands(const char *menuCommand);
	// The open download box: its progress text, or closed once its transfer ended.
	void UpdateDownloadBox();
	void CloseBox();
	void HandleNoteCommands(const char *menuCommand);

	// ---- console commands
	void AddCommands();
	void MapCommand(const kaCmdArgs &args, bool devmap);
	void Disconnect();
	void TestGUI(const char *name);
	void TakeNotes(const char *noteFile, bool extended = false);

	// ---- render demos
	void StartRecordingRenderDemo(const char *name);
	void StopRecordingRenderDemo();
	void DemoShot(const char *name);
	void StartPlayingRenderDemo(kaStr name);
	void AdvanceRenderDemo(bool singleFrameOnly);
	void ReadDemoFrames(int &skipFrames);
	void StopPlayingRenderDemo();
	void TimeRenderDemo(const char *name, bool twice = false);
	void CompressDemoFile(const char *scheme, const char *name);
	// The first name the format (with one %i) gives for 0 to 998 that no
	// file has; the name for 998 when all are taken.
	static kaStr FindUnusedFileName(const char *format);
	static void ArgCompletion_DemoName(const kaCmdArgs &args, void (*callback)(const char *s));

	// ---- command demos
	void WriteCmdDemo(const char *name, bool save = false);
	void SaveCmdDemoToFile(kaFile *file);
	// False when the file ended before the spawn data did.
	bool LoadCmdDemoFromFile(kaFile *file);
	void StartPlayingCmdDemo(const char *name);
	void PlayCmdDemoFile(const char *name);
	void TimeCmdDemo(const char *name);

	// ---- save games
	static void ScrubSaveGameFileName(kaStr &saveFileName);
	kaStr GetAutoSaveName(const char *mapName) const;
	// The session's header, then the game's state.
	void WriteSaveGameHeader(kaFile *file);
	void WriteSaveGameScreenshot(const kaStr &path);
	// Closes the save being read, if any, and ends its load.
	void CloseSaveFile();
	// The quick save of a slot: "#str_07178"'s text, numbered from slot 2.
	static kaStr QuickSaveName(int slot);
	bool QuickSave();
	bool QuickLoad();

	// ---- the session's console variables
	static kaCVar com_showAngles;
	static kaCVar com_minTics;
	static kaCVar com_showTics;
	static kaCVar com_fixedTic;
	static kaCVar com_showDemo;
	static kaCVar com_skipGameDraw;
	static kaCVar com_wipeSeconds;
	static kaCVar com_guid;
	static kaCVar com_numQuicksaves;
	static kaCVar com_disableAutoSaves;
	static kaCVar gui_configServerRate;

	// ---- worlds and demos
	kaRenderWorld *rw;
	kaSoundWorld *sw;
	kaSoundWorld *menuSoundWorld;
	kaDemoFile *readDemo;
	kaDemoFile *writeDemo;
	int demoVersion;
	int timeDemo;  // a timeDemo_t
	int timeDemoStartMs;
	int demoFrames;
	int demoTimeOffset;
	renderView_s demoView;
	int hitchMs;

	// ---- the map load
	bool insideMapChange;
	int bytesNeededForMapLoad;
	int mapLoadStep;
	bool skipWipe;
	kaStr mapName, mapPath;
	bool sameMapReload;
	int loadStartMs;
	bool autosavePending;
	bool closeSaveAtFinish;
	bool advancingLoad;
	kaStr autosaveMap;
	int lastPacifierMs;
	mapSpawnData_t mapSpawnData;
	kaStr currentMapPath;
	bool mapSpawned;
	int phaseStartRealMs, loadStartRealMs;
	kaStr loadCensus;
	int numClients;

	// ---- the logs
	int cmdLogCount;
	cmdLogEntry cmdLog[216000];  // an hour of tics at 60 a second
	int statLogCount;
	statLogEntry statLog[7200];

	// ---- the frame
	bool drawingScreen;
	bool loadingSaveGame;
	kaFile *saveFile;
	int saveVersion;
	kaFile *cmdDemoFile;
	int latchedTic;
	int lastGameTic;
	int lastDemoTic;
	bool syncNextTic;

	// ---- the GUIs
	kaUserInterface *guiActive;
	HandleGuiCommand_t guiHandler;
	kaUserInterface *guiMainMenu;
	kaUserInterface *guiRestartMenu;
	kaUserInterface *guiGameOver;
	kaUserInterface *guiMsg;
	kaUserInterface *guiTakeNotes;
	kaUserInterface *guiIntro;
	kaUserInterface *guiLoading;
	kaUserInterface *guiTest;
	kaUserInterface *guiMsgRestore;
	kaListGUI *guiMapList;  // the main menu's "mapList"
	bool demoMainMenu;
	kaStr msgCommands[2];  // the first button's command, the second's
	bool msgActive;
	int msgAnswer;         // -1 none, 0 the first button, 1 the second
	backgroundDownload_t *msgDownload;  // the open download box's transfer, null for other boxes
	int msgDownloadStart, msgDownloadEnd;  // its share of the whole set, in percent
	kaList<kaStr> loadGameList;
	kaList<kaStr> modsList;

	// ---- the wipe
	const kaMaterial *whiteMaterial;
	const kaMaterial *wipeMaterial;
	unsigned int wipeStartMs, wipeStopMs;
	bool wipeHold;

private:
	// The wipe cleared, the map unloaded, the network ended, the game's sounds stopped.
	void EndGameAndNetwork();
	void FrameTics();
	void BlackFill();
	int SessionClockMs() const;
	void SetDevMap(bool devmap);
	bool StartServerCommand();
	void MainMenuCommand(const kaCmdArgs &args, int &icmd, bool &done);
	void RebuildMapList();
};

extern kaSessionLocal sessLocal;

// The language table's text of an id such as "#str_02087"; the id itself
// without a table.
const char *Session_Translate(const char *id);
