// The session object's life cycle, its frame (game tics from the tic clock),
// the drawing of each frame with the captured-image wipe, and the routing of
// input events.
#include "framework/session/SessionLocal.h"

#include <cstring>

#include "framework/Console.h"
#include "framework/KeyInput.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/DemoFile.h"
#include "framework/services/RenderSystem.h"
#include "framework/services/RenderWorld.h"
#include "framework/services/UserInterface.h"
#include "framework/services/sound.h"
#include "kalib/CmdArgs.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"
#include "kalib/services/Sys.h"

// Switches on the yaw bars of DrawCmdGraph.
kaCVar kaSessionLocal::com_showAngles("com_showAngles", "0", CVAR_SYSTEM | CVAR_BOOL, "");
kaCVar kaSessionLocal::com_minTics("com_minTics", "1", CVAR_SYSTEM, "");
kaCVar kaSessionLocal::com_showTics("com_showTics", "0", CVAR_SYSTEM | CVAR_BOOL, "");
// Above 0 it replaces the clock's count: 3 runs three tics in a frame, however much time passed.
// Zero and -1 leave the count to the clock, and recording a render demo takes precedence.
kaCVar kaSessionLocal::com_fixedTic("com_fixedTic", "0", CVAR_SYSTEM | CVAR_INTEGER | CVAR_ARCHIVE, "", -1, 10);
kaCVar kaSessionLocal::com_showDemo("com_showDemo", "0", CVAR_SYSTEM | CVAR_BOOL, "");
kaCVar kaSessionLocal::com_skipGameDraw("com_skipGameDraw", "0", CVAR_SYSTEM | CVAR_BOOL, "");
// The length of a screen wipe. At 0 a wipe starts and stops at the same moment, so DrawWipeModel
// draws nothing.
kaCVar kaSessionLocal::com_wipeSeconds("com_wipeSeconds", "1", CVAR_SYSTEM, "");
kaCVar kaSessionLocal::com_guid("com_guid", "", CVAR_SYSTEM | CVAR_ARCHIVE | CVAR_ROM, "");
kaCVar kaSessionLocal::com_numQuicksaves("com_numQuicksaves", "4", CVAR_SYSTEM | CVAR_INTEGER | CVAR_ARCHIVE,
	"number of quicksaves to keep before overwriting the oldest", 1, 99);
kaCVar kaSessionLocal::com_disableAutoSaves("com_disableAutoSaves", "0", CVAR_SYSTEM | CVAR_BOOL | CVAR_ARCHIVE,
	"Don't create Autosaves when entering a new map");
kaCVar kaSessionLocal::gui_configServerRate("gui_configServerRate", "0",
	CVAR_GUI | CVAR_ARCHIVE | CVAR_ROM | CVAR_INTEGER, "");

// There is one session object. The engine reaches it through the interface pointer below, while
// the session's own files use sessLocal directly to get at the fields.
kaSessionLocal sessLocal;
kaSession *session = &sessLocal;

bool G_SessionInsideMapChange() {
	return sessLocal.insideMapChange;
}

namespace {

// A plain function, as the common object takes a function pointer for this question; Shutdown
// takes it back.
bool SessionIsMultiplayer() {
	return sessLocal.IsMultiplayer();
}

bool SessionPlaysDemo() {
	return sessLocal.readDemo != nullptr;
}

// Clears a flag however the scope is left, a drop error included.
class kaFlagScope {
public:
	explicit kaFlagScope(bool &flag) : flag(flag) { flag = true; }
	// Clears the flag instead of restoring its old value, so a second scope on the same flag would
	// end the first one early. UpdateScreen avoids this by returning when the flag is already set.
	~kaFlagScope() { flag = false; }
	// A copy would clear the flag a first time while the original scope is still running.
	kaFlagScope(const kaFlagScope &) = delete;
	kaFlagScope &operator=(const kaFlagScope &) = delete;

private:
	// A reference, so the flag has to outlive the scope.
	bool &flag;
};

}  // namespace

kaSessionLocal::kaSessionLocal() {
	// a static object: every field starts at zero
	loadGameList.SetGranularity(16);
	modsList.SetGranularity(16);
	// Sets the fields that Clear leaves alone. Clear also runs at shutdown, where Shutdown resets
	// the GUI pointers itself.
	guiMainMenu = guiRestartMenu = guiGameOver = guiMsg = guiTakeNotes = guiIntro = guiLoading = guiTest = nullptr;
	guiMapList = nullptr;
	guiHandler = nullptr;
	demoMainMenu = false;
	whiteMaterial = nullptr;
	cmdLogCount = statLogCount = 0;
	latchedTic = lastGameTic = 0;
	lastDemoTic = -1;
	numClients = 0;
	msgAnswer = -1;
	phaseStartRealMs = loadStartRealMs = 0;
	Clear();
}

kaSessionLocal::~kaSessionLocal() {}

// Only forgets the pointers and frees nothing. Whoever calls it must have released the worlds and
// closed the files, as Shutdown does through Stop and its own deletes.
void kaSessionLocal::Clear() {
	rw = nullptr;
	sw = nullptr;
	menuSoundWorld = nullptr;
	readDemo = nullptr;
	writeDemo = nullptr;
	cmdDemoFile = nullptr;
	saveFile = nullptr;
	guiActive = nullptr;
	guiMsgRestore = nullptr;
	demoVersion = hitchMs = bytesNeededForMapLoad = mapLoadStep = loadStartMs = lastPacifierMs = 0;
	saveVersion = 0;
	timeDemo = TD_NO;
	insideMapChange = skipWipe = sameMapReload = autosavePending = closeSaveAtFinish = false;
	advancingLoad = mapSpawned = drawingScreen = loadingSaveGame = syncNextTic = false;
	msgActive = false;
	msgAnswer = -1;
	msgDownload = nullptr;
	msgDownloadStart = msgDownloadEnd = 0;
	currentMapPath.Clear();
	msgCommands[0].Clear();
	msgCommands[1].Clear();
	loadGameList.Clear();
	modsList.Clear();
	ClearWipe();
}

// ------------------------------------------------------------ life cycle

void kaSessionLocal::Init() {
	common->Printf("----- Initializing Session -----\n");
	AddCommands();
	Com_SetMultiplayerQuery(SessionIsMultiplayer);
	Com_SetDemoQuery(SessionPlaysDemo);

	// The render world comes first because both sound worlds are created on it.
	rw = renderSystem->AllocRenderWorld();
	sw = soundSystem->AllocSoundWorld(rw);
	// The menus get a sound world of their own, so that SetPlayingSoundWorld can switch between
	// menu and game sound.
	menuSoundWorld = soundSystem->AllocSoundWorld(rw);

	guiMainMenu = uiManager->FindGui("guis/mainmenu.gui", true, false, true);
	if (!guiMainMenu) {
		guiMainMenu = uiManager->FindGui("guis/demo_mainmenu.gui", true, false, true);
		// Set only when the full menu is absent and the demo's menu was found in its place.
		demoMainMenu = guiMainMenu != nullptr;
	}
	guiMapList = uiManager->AllocListGUI();
	// Either may be null, and a list can only be bound to an existing menu.
	if (guiMapList && guiMainMenu) {
		guiMapList->Config(guiMainMenu, "mapList");
	}
	if (guiMainMenu) {
		kaAsyncNetwork::client.serverBrowser.GUIConfig(guiMainMenu, "serverList");
	}
	guiRestartMenu = uiManager->FindGui("guis/restart.gui", true, false, true);
	guiGameOver = uiManager->FindGui("guis/gameover.gui", true, false, true);
	guiMsg = uiManager->FindGui("guis/msg.gui", true, false, true);
	guiTakeNotes = uiManager->FindGui("guis/takeNotes.gui", true, false, true);
	guiIntro = uiManager->FindGui("guis/intro.gui", true, false, true);
	whiteMaterial = declManager->FindMaterial("_white");
	guiTest = nullptr;
	guiActive = nullptr;
	guiHandler = nullptr;
}

void kaSessionLocal::Shutdown() {
	// a timing in progress prints its result instead of showing a box
	if (timeDemo == TD_YES) {
		timeDemo = TD_YES_THEN_QUIT;
	}
	// Must run while the worlds still exist: it unloads the map and stops the sounds playing in
	// sw.
	Stop();
	if (rw) {
		renderSystem->FreeRenderWorld(rw);
	}
	delete sw;
	delete menuSoundWorld;
	rw = nullptr;
	sw = menuSoundWorld = nullptr;
	mapSpawnData.serverInfo.Clear();
	mapSpawnData.syncedVars.Clear();
	for (int i = 0; i < SESSION_MAX_CLIENTS; i++) {
		mapSpawnData.userInfo[i].Clear();
		mapSpawnData.persistentPlayerInfo[i].Clear();
	}
	if (guiMapList) {
		// The list is released here, while the GUI manager that allocated it is still running.
		uiManager->FreeListGUI(guiMapList);
	}
	guiMapList = nullptr;
	// the GUIs go with the GUI manager, which shuts down after the session
	guiMainMenu = guiRestartMenu = guiGameOver = guiMsg = guiTakeNotes = guiIntro = guiLoading = guiTest = nullptr;
	// From here on the common object must not put its questions to a session that has shut down.
	Com_SetMultiplayerQuery(nullptr);
	Com_SetDemoQuery(nullptr);
	Clear();
}

// A load cut short by an error leaves its step behind: it is forgotten here,
// with the map it was loading, so that the session can load again, and the
// sound muted for the load is heard again.
void kaSessionLocal::Stop() {
	EndGameAndNetwork();
	if (mapLoadStep != 0 || insideMapChange) {
		mapLoadStep = 0;
		currentMapPath.Clear();
		soundSystem->SetMute(false);
	}
	// a save whose load was cut short is not restored by the next map's load
	CloseSaveFile();
	closeSaveAtFinish = false;
	advancingLoad = false;
	guiLoading = nullptr;
	insideMapChange = false;
	drawingScreen = false;
	// Leaves no GUI active; callers that want a menu afterwards open it themselves, as
	// StopAfterError does.
	SetGUI(nullptr, nullptr);
}

void kaSessionLocal::StopAfterError() {
	Stop();
	// After Stop there is neither a map nor a GUI, and Draw would show only the full-screen
	// console.
	StartMenu(false);
}

// The teardown shared by Stop and Disconnect. The map goes before the network connection, and the
// local client or server is closed only if it is running.
void kaSessionLocal::EndGameAndNetwork() {
	ClearWipe();
	UnloadMap();
	if (kaAsyncNetwork::client.IsActive()) {
		kaAsyncNetwork::client.DisconnectFromServer();
	}
	if (kaAsyncNetwork::server.active) {
		kaAsyncNetwork::server.Kill();
	}
	// Null before Init and after Shutdown.
	if (sw) {
		sw->StopAllSounds();
	}
}

void kaSessionLocal::UnloadMap() {
	StopPlayingRenderDemo();
	game->MapShutdown();
	// A map change unloads the old map too, which is why PlayCmdDemoFile has to open its file a
	// second time after the load.
	if (cmdDemoFile) {
		fileSystem->CloseFile(cmdDemoFile);
		cmdDemoFile = nullptr;
	}
	if (writeDemo) {
		StopRecordingRenderDemo();
	}
	// This is what halts the game: Frame returns before running tics, and the loop in FrameTics
	// breaks off.
	mapSpawned = false;
	sys->SetInteractiveIngameGuiActive(false, nullptr);
}

bool kaSessionLocal::IsMultiplayer() {
	return kaAsyncNetwork::client.IsActive() || kaAsyncNetwork::server.active;
}

int kaSessionLocal::GetLocalClientNum() {
	if (kaAsyncNetwork::client.IsActive()) {
		return kaAsyncNetwork::client.GetLocalClientNum();
	}
	// a dedicated server draws the client it is asked to while that client
	// plays; a listen server's own player is client 0
	if (kaAsyncNetwork::server.active && kaAsyncNetwork::serverDedicated.GetInteger()) {
		const int drawn = kaAsyncNetwork::serverDrawClient.GetInteger();
		// -1 means that there is no client to draw; Draw then leaves out the game view and fills
		// the screen with black.
		return drawn >= 0 && drawn < MAX_ASYNC_CLIENTS && kaAsyncNetwork::server.IsClientInGame(drawn) ? drawn : -1;
	}
	return 0;
}

// The host's virtual clock: it moves with frontend frames, not wall time.
int kaSessionLocal::SessionClockMs() const {
	// Whole milliseconds, rounded down: 2,500,999 microseconds give 2500. Redraws within one
	// frontend frame all see the same time.
	return int(sys->Core_MicrosecondsPrecise() / 1000);
}

void kaSessionLocal::SetPlayingSoundWorld() {
	// The main menu, the intro and the loading screen use the menu world. A message box does so
	// only without a map; over a running game it leaves the game's world playing. Other GUIs, such
	// as the restart menu, also keep the game's world.
	const bool menu = guiActive && (guiActive == guiMainMenu || guiActive == guiIntro || guiActive == guiLoading ||
										(guiActive == guiMsg && !mapSpawned));
	soundSystem->SetPlayingSoundWorld(menu ? menuSoundWorld : sw);
}

// ------------------------------------------------------------ the frame

void kaSessionLocal::Frame() {
	if (mapLoadStep != 0) {
		// a frame that advances a load runs no GUI events and no tics
		DriveAsyncMapLoad();
		return;
	}
	if (com_editorActive && (com_editors & 6)) {
		return;
	}
	Com_UpdateFrameTime();
	// Held for the rest of the frame, so every count below is measured against the same tic even
	// if the clock moves on.
	latchedTic = com_ticNumber;
	GuiFrameEvents();
	// A render demo supplies finished frames, so no user commands are made and no game tics run
	// while one plays.
	if (readDemo) {
		AdvanceRenderDemo(false);
		return;
	}
	if (!mapSpawned || guiActive) {
		// keeps the generator's mouse and button state current for the GUIs
		usercmdGen->GetDirectUsercmd();
		if (!mapSpawned) {
			return;
		}
	}
	if (guiActive) {
		// the game stands still under a menu and never catches up
		lastGameTic = latchedTic;
		return;
	}
	// FrameTics is for local games only; a network game's tics are not run from here.
	if (IsMultiplayer()) {
		return;
	}
	// The flag stays set while a menu is open or a network game runs, so a change made then
	// reaches the game in the first local frame after it. Clearing it last keeps the same change
	// from being sent again each frame.
	if (cvarSystem->GetModifiedFlags() & CVAR_USERINFO) {
		mapSpawnData.userInfo[0] = *cvarSystem->MoveCVarsToDict(CVAR_USERINFO);
		game->SetUserInfo(0, mapSpawnData.userInfo[0], false, false);
		cvarSystem->ClearModifiedFlags(CVAR_USERINFO);
	}
	FrameTics();
}

// How many tics this frame runs, then running them.
void kaSessionLocal::FrameTics() {
	// With the latched tic at 120 and the last game tic at 118, two tics are due.
	int numCmdsToRun = latchedTic - lastGameTic;
	if (hitchMs != 0) {
		// With 16 ms tics a hitch of 100 ms skips 6 tics and drops the remaining 4 ms. A skip
		// larger than the backlog makes the count negative, and normally no tic runs until the
		// clock has caught up. The test also prevents a division by zero.
		const int skip = usercmd_msec > 0 ? hitchMs / usercmd_msec : 0;
		hitchMs = 0;
		lastGameTic += skip;
		numCmdsToRun -= skip;
	}
	if (numCmdsToRun > 10) {
		// At most ten tics are made up in a frame. With the last tic at 100 and the latched one at
		// 130, the start moves to 120 and the twenty tics before it are lost.
		lastGameTic = latchedTic - 10;
	}
	if (writeDemo) {
		// A recorded frame covers exactly two tics: it waits until two are due and discards any
		// beyond that, so the demo's pace does not depend on the frame rate.
		if (latchedTic - lastGameTic < 2) {
			return;
		}
		lastGameTic = latchedTic - 2;
	} else if (com_fixedTic.GetInteger() > 0) {
		lastGameTic = latchedTic - com_fixedTic.GetInteger();
	}
	if (syncNextTic) {
		// Cleared before the tics run, because RunGameTic sets it anew from the game's answer. The
		// request overrides the counts chosen above and leaves a single tic.
		syncNextTic = false;
		lastGameTic = latchedTic - 1;
	}
	if (com_showTics.GetBool()) {
		common->Printf("%i ", latchedTic - lastGameTic);
	}
	// counted once: a tic that plays a logged command does not advance
	// lastGameTic
	const int tics = latchedTic - lastGameTic;
	for (int i = 0; i < tics; i++) {
		RunGameTic();
		// A tic can unload the map, by the player's death or a failed demo check. A sync request
		// also ends the batch, and the next frame then runs one tic and drops the rest.
		if (!mapSpawned || syncNextTic) {
			break;
		}
	}
}

void kaSessionLocal::RunGameTic() {
	cmdLogEntry logged = {};
	usercmd_t cmd = {};
	bool fromDemo = false;
	if (cmdDemoFile) {
		// A record cut short counts as the end of the demo. The same tic then goes on with a live
		// command, so the game continues without a gap.
		if (cmdDemoFile->Read(&logged, sizeof(logged)) == int(sizeof(logged))) {
			cmd = logged.cmd;
			fromDemo = true;
		} else {
			common->Printf("Command demo completed at logIndex %i\n", cmdLogCount);
			fileSystem->CloseFile(cmdDemoFile);
			cmdDemoFile = nullptr;
		}
	}
	if (!fromDemo) {
		cmd = usercmdGen->GetDirectUsercmd();
		lastGameTic++;
	}

	// The session drives client 0 only; the other slots get empty commands.
	usercmd_t clientCmds[SESSION_MAX_CLIENTS] = {};
	clientCmds[0] = cmd;
	gameFrameResult_t ret = game->RunFrame(clientCmds);
	// The text is filled in by the game, so it is terminated here before anything parses it as a
	// string.
	ret.sessionCommand[sizeof(ret.sessionCommand) - 1] = '\0';

	if (fromDemo && ret.consistencyHash != logged.consistencyHash) {
		common->Printf("Consistency failure on logIndex %i\n", cmdLogCount);
		// Stop also closes the demo file through UnloadMap, which ends the loop in TimeCmdDemo.
		// The rest of the tic must be skipped, as the map is gone.
		Stop();
		return;
	}
	// When the log is full the game plays on, but further tics are no longer recorded, so a
	// command demo written later ends at that point.
	if (cmdLogCount < int(sizeof(cmdLog) / sizeof(cmdLog[0]))) {
		cmdLog[cmdLogCount].cmd = cmd;
		cmdLog[cmdLogCount].consistencyHash = ret.consistencyHash;
		// One sample of the player's state for every thirty logged tics: at log indices 0, 30, 60
		// and so on.
		if (cmdLogCount % 30 == 0 && statLogCount < int(sizeof(statLog) / sizeof(statLog[0]))) {
			statLog[statLogCount] = {short(ret.health), short(ret.heartRate), short(ret.stamina), short(ret.combat)};
			statLogCount++;
		}
		cmdLogCount++;
	}
	syncNextTic = ret.syncNextGameFrame;

	if (!ret.sessionCommand[0]) {
		return;
	}
	kaCmdArgs args(ret.sessionCommand, false);
	if (!kaStr::Icmp(args.Argv(0), "map")) {
		// Taken from the game before MoveToNewMap, while the old map's players still exist, so
		// that their state carries over to the next map.
		for (int i = 0; i < numClients; i++) {
			mapSpawnData.persistentPlayerInfo[i] = game->GetPersistentPlayerInfo(i);
		}
		mapSpawnData.serverInfo.Delete("devmap");
		MoveToNewMap(args.Argv(1));
	} else if (!kaStr::Icmp(args.Argv(0), "devmap")) {
		mapSpawnData.serverInfo.Set("devmap", "1");
		MoveToNewMap(args.Argv(1));
	} else if (!kaStr::Icmp(args.Argv(0), "died")) {
		// The map is unloaded before the menu opens, so the restart menu has no game behind it.
		UnloadMap();
		SetGUI(guiRestartMenu, nullptr);
	} else if (!kaStr::Icmp(args.Argv(0), "disconnect")) {
		// Put into the command buffer instead of run here, so that the game is not torn down while
		// this tic is still on the stack. Recording is stopped first, to finish its file.
		cmdSystem->BufferCommandText(CMD_EXEC_INSERT, "stoprecording ; disconnect");
	}
}

// ------------------------------------------------------------ drawing

void kaSessionLocal::UpdateScreen(bool) {
	// Nothing is drawn during a save state or without a running renderer. The flag also turns away
	// a call made from inside Draw, which would begin a second frame within the first.
	if (sys->SaveStateActive() || drawingScreen || !renderSystem->IsOpenGLRunning()) {
		return;
	}
	kaFlagScope drawing(drawingScreen);
	renderSystem->BeginFrame(renderSystem->GetScreenWidth(), renderSystem->GetScreenHeight());
	Draw();
	renderSystem->EndFrame(nullptr, nullptr);
}

void kaSessionLocal::BlackFill() {
	renderSystem->SetColor4(0, 0, 0, 1);
	// Full-screen 2D drawing uses a virtual screen of 640 by 480, whatever the real resolution.
	renderSystem->DrawStretchPic(0, 0, 640, 480, 0, 0, 1, 1, whiteMaterial);
}

void kaSessionLocal::Draw() {
	bool fullConsole = false;
	// The branches are in order of precedence: the loading screen, a GUI under test, the active
	// GUI, a render demo, the game. Only when none applies does the console fill the screen.
	if (insideMapChange) {
		if (guiLoading) {
			guiLoading->Redraw(com_frameTime);
		}
		if (guiActive && guiActive == guiMsg) {
			guiMsg->Redraw(com_frameTime);
		}
	} else if (guiTest) {
		BlackFill();
		guiTest->Redraw(com_frameTime);
	} else if (guiActive && !guiActive->GetStateInt("gameDraw", "0")) {
		// The GUI the box was opened over is drawn first, so that it stays visible beneath it.
		if (guiActive == guiMsg && guiMsgRestore) {
			guiMsgRestore->Redraw(com_frameTime);
		}
		if (guiActive == guiTakeNotes && !com_skipGameDraw.GetBool()) {
			game->Draw(GetLocalClientNum());
		}
		guiActive->Redraw(com_frameTime);
	} else if (readDemo) {
		if (rw) {
			rw->RenderScene(&demoView);
		}
		renderSystem->DrawDemoPics();
	} else if (mapSpawned) {
		bool gameDraw = false;
		const int client = GetLocalClientNum();
		if (!com_skipGameDraw.GetBool() && client >= 0) {
			gameDraw = game->Draw(client);
		}
		// Fills the screen when the game drew nothing, so that no old image is left there.
		if (!gameDraw) {
			BlackFill();
		}
		if (writeDemo) {
			renderSystem->WriteDemoPics();
		}
	} else {
		fullConsole = true;
	}
	if (fullConsole) {
		// no map, no GUI: the console over the whole screen
		console->Draw(true);
	}
	// Drawn over the view but below the normal console, so the console stays readable during a
	// wipe. The full-screen console is drawn earlier and is covered by it.
	DrawWipeModel();
	DrawCmdGraph();
	if (!fullConsole) {
		console->Draw(false);
	}
}

// ------------------------------------------------------------ the wipe

void kaSessionLocal::StartWipe(const char *materialName, bool hold) {
	if (sys->SaveStateActive()) {
		// With the stop at zero the start cannot be below it, so no wipe is drawn, and the screen
		// is not captured during a save state.
		wipeHold = false;
		wipeStopMs = 0;
		return;
	}
	console->Close();
	renderSystem->CropRenderSize(640, 480, true, false);
	// Draws the present screen at the cropped size just to capture it. Draw is called directly, as
	// UpdateScreen would begin a frame of its own and end it before the capture.
	Draw();
	renderSystem->CaptureRenderToImage("_scratch");
	renderSystem->UnCrop();
	wipeMaterial = declManager->FindMaterial(materialName, false);
	const int now = SessionClockMs();
	wipeStartMs = unsigned(now);
	// With the clock at 5000 ms and a setting of 1 second the wipe ends at 6000.
	wipeStopMs = unsigned(now + int(com_wipeSeconds.GetFloat() * 1000.0f));
	// A held wipe stays on screen past its end, until ClearWipe, CompleteWipe or another wipe
	// replaces it.
	wipeHold = hold;
}

// Any start not below the stop means no wipe.
void kaSessionLocal::ClearWipe() {
	wipeStartMs = 16;
	wipeStopMs = 0;
	wipeHold = false;
}

void kaSessionLocal::CompleteWipe() {
	// Makes the wipe count as over, even a held one, so that the frame drawn next shows the screen
	// without it.
	wipeStopMs = 0;
	UpdateScreen(true);
}

void kaSessionLocal::DrawWipeModel() {
	const unsigned now = unsigned(SessionClockMs());
	if (wipeStartMs >= wipeStopMs || (now > wipeStopMs && !wipeHold) || !wipeMaterial) {
		return;
	}
	// The share of the wipe that has passed: from 5000 to 6000 ms, a clock of 5250 gives 0.25. A
	// held wipe goes above 1 after its end. The test above has already excluded an empty span, so
	// the divisor is not zero.
	const float fade = float(int(now - wipeStartMs)) / float(int(wipeStopMs - wipeStartMs));
	renderSystem->SetColor4(1, 1, 1, fade);
	renderSystem->DrawStretchPic(0, 0, 640, 480, 0, 0, 1, 1, wipeMaterial);
}

// The yaw of the last sixty tics' commands as bars, bottom left.
void kaSessionLocal::DrawCmdGraph() {
	if (!com_showAngles.GetBool()) {
		return;
	}
	renderSystem->SetColor4(0.1f, 0.1f, 0.1f, 1.0f);
	renderSystem->DrawStretchPic(0, 480 - 128, 3 * 64, 128, 0, 0, 1, 1, whiteMaterial);
	renderSystem->SetColor4(0.9f, 0.9f, 0.9f, 1.0f);
	for (int i = 0; i < 60; i++) {
		// Runs from the oldest tic at the left to the one just before the latched tic at the
		// right.
		const usercmd_t &cmd = usercmdGen->TicCmd(latchedTic - 60 + i);
		// Keeps seven bits of the 16-bit angle as a height of 0 to 127, which fits the 128-high
		// panel. A yaw of 0x4000, a quarter turn, gives a bar 64 high, and so does 0xC000, since
		// the top bit is dropped.
		const int h = (cmd.angles[1] >> 8) & 0x7F;
		renderSystem->DrawStretchPic(float(3 * i), float(480 - h), 1, float(h), 0, 0, 0, 0, whiteMaterial);
	}
}

// ------------------------------------------------------------ input

bool kaSessionLocal::ProcessEvent(const sysEvent_t *event) {
	// Escape without an active GUI goes to the game before the console sees it. With Shift held it
	// passes on to the console instead.
	if (!guiActive && event->evType == SE_KEY && event->evValue2 == 1 && event->evValue == K_ESCAPE &&
		!kaKeyInput::IsDown(K_SHIFT)) {
		console->Close();
		kaUserInterface *gui = nullptr;
		const escReply_t reply = game->HandleESC(&gui);
		if (reply == ESC_IGNORE) {
			return true;
		}
		if (reply == ESC_GUI) {
			SetGUI(gui, nullptr);
			return true;
		}
		// For any other reply the main menu opens.
		StartMenu(false);
		return true;
	}
	if (console->ProcessEvent(event, false)) {
		return true;
	}
	if (guiTest) {
		if (event->evType == SE_KEY && event->evValue2 == 1 && event->evValue == K_ESCAPE) {
			guiTest = nullptr;
			return true;
		}
		static kaStr cmd;
		cmd = guiTest->HandleEvent(event, com_frameTime);
		if (cmd.Length()) {
			common->Printf("testGui event returned: '%s'\n", cmd.c_str());
		}
		return true;
	}
	if (guiActive) {
		// An active GUI takes every event that reaches it, so keys pressed in a menu never trigger
		// game bindings.
		MenuEvent(event);
		return true;
	}
	if (mapSpawned) {
		if (event->evType == SE_KEY && event->evValue2 == 1) {
			kaKeyInput::ExecKeyBinding(event->evValue);
			return true;
		}
		// Key releases and events that are not keys are reported as not taken, leaving them to the
		// caller.
		return false;
	}
	// With neither a map nor a GUI the console is the only thing on screen, so it is made to take
	// the input.
	console->ProcessEvent(event, true);
	return true;
}

// The loaders' messages drive it: the loading bar follows the bytes read.
void kaSessionLocal::PacifierUpdate() {
	if (!insideMapChange || drawingScreen) {
		return;
	}
	// A stepwise load may update whenever the frame time has moved on, as it does not draw here. A
	// load in one go redraws the whole screen, so it waits at least 100 ms between updates.
	const int interval = mapLoadStep != 0 ? 1 : 100;
	if (com_frameTime - lastPacifierMs < interval) {
		return;
	}
	lastPacifierMs = com_frameTime;
	// the server's clients, and a client's server, hear from it while the
	// load blocks its frames
	kaAsyncNetwork::server.PacifierUpdate();
	kaAsyncNetwork::client.PacifierUpdate();
	// Skipped while the expected size is unknown, which would divide by zero. With 30 of 40
	// million bytes read the bar stands at 0.75.
	if (guiLoading && bytesNeededForMapLoad) {
		guiLoading->SetStateFloat("map_loading",
			float(fileSystem->GetReadCount()) / float(bytesNeededForMapLoad));
		guiLoading->StateChanged(com_frameTime, false);
	}
	if (mapLoadStep == 0) {
		// a load in one go draws here; a stepwise one in its frames
		sys->GenerateEvents();
		UpdateScreen(true);
	}
}
