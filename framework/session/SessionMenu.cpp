// The session's menus: which GUI is the active one, the input and the idle
// event it gets every frame, and the command text its events produce, routed
// by the GUI that produced it to the handler of that menu.
#include <cstring>

#include "kalib/services/CmdSystem.h"
#include "kalib/services/Common.h"
#include "framework/Console.h"
#include "framework/EventLoop.h"
#include "framework/KeyInput.h"
#include "framework/async/AsyncNetwork.h"
#include "kalib/services/FileSystem.h"
#include "framework/session/SessionLocal.h"
#include "kalib/CmdArgs.h"
#include "kalib/LangDict.h"
#include "kalib/Lexer.h"
#include "framework/decl/DeclManager.h"
#include "framework/services/sound.h"
#include "framework/services/UserInterface.h"

namespace {

// The mod directories built on the expansion: they run over its files.
const char *const expansionMods[] = {
	"cindermod", "ashfall", "vesk_tc", "deepcore", "redline", "hollow",
};

const char *DefaultStartMap = "game/mars_city1";

// The server list's column a sort command of the menu names, -1 for any
// other command.
int SortColumn(const char *cmd) {
	static const struct {
		const char *command;
		serverSort_t column;
	} sorts[] = {{"sortServerName", SORT_BY_NAME}, {"sortGame", SORT_BY_GAME}, {"sortPlayers", SORT_BY_PLAYERS},
		{"sortPing", SORT_BY_PING}, {"sortGameType", SORT_BY_GAMETYPE}, {"sortMap", SORT_BY_MAP}};
	for (const auto &s : sorts) {
		if (!kaStr::Icmp(cmd, s.command)) {
			return s.column;
		}
	}
	return -1;
}

// Matches the whole directory name without regard to case. The loadMod command sets fs_game_base
// to "vesk" on true and empties it on false.
bool IsExpansionMod(const char *dir) {
	for (const char *mod : expansionMods) {
		if (!kaStr::Icmp(dir, mod)) {
			return true;
		}
	}
	return false;
}

// A fully zeroed event, handed to a GUI when it has to run a frame without real input.
sysEvent_t EmptyEvent() {
	sysEvent_t event;
	memset(&event, 0, sizeof(event));
	return event;
}

// The text runs before this returns, and callers rely on that: the video command compares the
// machine spec right after setMachineSpec, and exec restores cvars right after cvar_restart.
void ExecuteNow(const char *text) {
	cmdSystem->BufferCommandText(CMD_EXEC_NOW, text);
}

// The next word as a command's argument, the empty text when there is none.
const char *NextWord(const kaCmdArgs &args, int &icmd) {
	return icmd < args.Argc() ? args.Argv(icmd++) : "";
}

}  // namespace

// Without a language dictionary the id itself comes back, so a caller gets text to show either
// way.
const char *Session_Translate(const char *id) {
	const kaLangDict *lang = common->GetLanguageDict();
	return lang ? lang->GetString(id) : id;
}

// Does nothing when the main menu is already up, so its state is not reset and the intro event is
// not sent twice. The pause and the switch to the menu sound world made here are undone by
// ExitMenu.
void kaSessionLocal::StartMenu(bool playIntro) {
	if (guiActive && guiActive == guiMainMenu) {
		return;
	}
	if (readDemo) {
		UnloadMap();
	}
	if (sw && !sw->IsPaused()) {
		sw->Pause();
	}
	soundSystem->SetPlayingSoundWorld(menuSoundWorld);
	// SetGUI has to come before the named event and the game_list text, because it fills the
	// menu's state and activates it first.
	SetGUI(guiMainMenu, nullptr);
	if (guiMainMenu) {
		guiMainMenu->HandleNamedEvent(playIntro ? "playIntro" : "noIntro");
		guiMainMenu->SetStateString("game_list", Session_Translate(fileSystem->HasVESK() ? "#str_07202" : "#str_07212"));
	}
	console->Close();
}

// Makes gui the active one, or leaves none active when it is null. The handler is used by
// DispatchCommand only for a GUI that none of its earlier cases claims.
void kaSessionLocal::SetGUI(kaUserInterface *gui, HandleGuiCommand_t handle) {
	// Must be set before the state is filled below: SetSaveGameGuiVars and SetModsMenuGuiVars
	// write into guiActive and return at once when it is null.
	guiActive = gui;
	guiHandler = handle;
	if (guiMsgRestore) {
		common->DPrintf("kaSessionLocal::SetGUI: cleared an active message box\n");
		guiMsgRestore = nullptr;
	}
	// the box it replaces is closed, also one opened over no GUI; a
	// download it showed runs on unseen
	msgActive = false;
	msgDownload = nullptr;
	if (!guiActive) {
		return;
	}
	if (guiActive == guiMainMenu) {
		SetSaveGameGuiVars();
		SetMainMenuGuiVars();
	} else if (guiActive == guiRestartMenu) {
		SetSaveGameGuiVars();
	}
	// The state is complete by now, so the GUI handles its first event and is activated with the
	// current lists and flags.
	const sysEvent_t event = EmptyEvent();
	guiActive->HandleEvent(&event, com_frameTime);
	guiActive->Activate(true, com_frameTime);
}

// Drops the active GUI without sending it an event or deactivating it, then gives the sound back
// to the game's world. HandleInGameCommands is the path that closes a GUI with its events.
void kaSessionLocal::ExitMenu() {
	guiActive = nullptr;
	soundSystem->SetPlayingSoundWorld(sw);
	if (sw && sw->IsPaused()) {
		sw->UnPause();
	}
}

void kaSessionLocal::MenuEvent(const sysEvent_t *event) {
	if (!guiActive) {
		return;
	}
	const kaStr menuCommand = guiActive->HandleEvent(event, com_frameTime);
	// A key that produced a command is used up here and does not also run a function key's
	// binding.
	if (menuCommand.Length()) {
		DispatchCommand(guiActive, menuCommand);
		return;
	}
	// the function keys keep their bindings inside menus
	if (event->evType == SE_KEY && event->evValue2 == 1 && event->evValue >= K_F1 && event->evValue <= K_F12) {
		kaKeyInput::ExecKeyBinding(event->evValue);
	}
}

void kaSessionLocal::GuiFrameEvents() {
	// The names of bound keys depend on the gamepad layout, so they are refreshed once per change.
	// Clearing the flag keeps this from running every frame.
	if (kaCVar *layout = cvarSystem->Find("joy_gamepadLayout")) {
		if (layout->IsModified()) {
			if (guiMainMenu) {
				guiMainMenu->SetKeyBindingNames();
			}
			layout->ClearModified();
		}
	}
	UpdateDownloadBox();
	// Set before the early return below, so that the player's commands are released again in the
	// frame after the last menu and the console have closed.
	usercmdGen->InhibitUsercmd(INHIBIT_SESSION, console->Active() || guiActive != nullptr);

	// A GUI under test takes the frame event in place of the active one.
	kaUserInterface *gui = guiTest ? guiTest : guiActive;
	if (!gui) {
		return;
	}
	const sysEvent_t event = EmptyEvent();
	const kaStr cmd = gui->HandleEvent(&event, com_frameTime);
	if (cmd.Length()) {
		DispatchCommand(guiActive, cmd);
	}
}

// A null gui stands for the active one. Each comparison also checks gui itself, because a menu
// that was not loaded is null too and would otherwise match. Main menu commands end here, whatever
// doIngame says.
void kaSessionLocal::DispatchCommand(kaUserInterface *gui, const char *menuCommand, bool doIngame) {
	if (!gui) {
		gui = guiActive;
	}
	if (gui && gui == guiMainMenu) {
		HandleMainMenuCommands(menuCommand);
		return;
	}
	if (gui && gui == guiIntro) {
		HandleIntroMenuCommands(menuCommand);
	} else if (gui && gui == guiMsg) {
		HandleMsgCommands(menuCommand);
	} else if (gui && gui == guiTakeNotes) {
		HandleNoteCommands(menuCommand);
	} else if (gui && gui == guiRestartMenu) {
		// This case looks at guiActive, not at gui: a GUI whose state has gameDraw set belongs to
		// the game code, which answers what the session does next. No answer closes the GUI,
		// "main" opens the main menu, and an answer beginning with "sound " is run as a main menu
		// command. Other answers change nothing.
		HandleRestartMenuCommands(menuCommand);
	} else if (guiActive && guiActive->GetStateInt("gameDraw", "0")) {
		const char *answer = game->HandleGuiCommands(menuCommand);
		if (!answer) {
			guiActive = nullptr;
		} else if (!kaStr::Icmp(answer, "main")) {
			StartMenu(false);
		} else if (!kaStr::Icmpn(answer, "sound ", 6)) {
			HandleMainMenuCommands(answer);
		}
	} else if (guiHandler) {
		// A handler that returns true has dealt with the command completely, so the in-game
		// handling below is skipped.
		if (guiHandler(menuCommand)) {
			return;
		}
	} else if (!doIngame) {
		common->DPrintf("kaSessionLocal::DispatchCommand: no dispatch found for command '%s'\n", menuCommand);
		return;
	}
	if (doIngame) {
		HandleInGameCommands(menuCommand);
	}
}

// ------------------------------------------------------------ the main menu

void kaSessionLocal::HandleMainMenuCommands(const char *menuCommand) {
	kaCmdArgs args(menuCommand, false);
	int icmd = 0;
	bool done = false;
	while (!done && icmd < args.Argc()) {
		const char *cmd = args.Argv(icmd++);
		// Save-game words are consumed here and do not reach the game code or MainMenuCommand.
		if (HandleSaveGameMenuCommand(args, icmd)) {
			continue;
		}
		game->HandleMainMenuCommands(cmd, guiActive);
		MainMenuCommand(args, icmd, done);
	}
}

// The word just taken (at icmd - 1) with the words after it that it takes.
void kaSessionLocal::MainMenuCommand(const kaCmdArgs &args, int &icmd, bool &done) {
	// The caller has already advanced icmd, so it is at least 1 here.
	const char *cmd = args.Argv(icmd - 1);
	if (!kaStr::Icmp(cmd, "startGame")) {
		cvarSystem->SetCVarInteger("g_skill", guiMainMenu ? guiMainMenu->GetStateInt("skill") : 0);
		StartNewGame(icmd < args.Argc() ? args.Argv(icmd++) : DefaultStartMap);
		// the GUIs' frame: the events without their commands, the frame time
		// and the session's frame, which begins the load
		common->GUIFrame(false, false);
		SetGUI(guiIntro, nullptr);
		if (guiIntro) {
			guiIntro->StateChanged(com_frameTime, true);
		}
		// The intro's "play" commands go to the menu sound world, so that one has to be playing
		// until HandleIntroMenuCommands leaves the menu.
		soundSystem->SetPlayingSoundWorld(menuSoundWorld);
	} else if (!kaStr::Icmp(cmd, "quit")) {
		ExitMenu();
		common->Quit();
		done = true;
	} else if (!kaStr::Icmp(cmd, "loadMod")) {
		const int choice = guiActive ? guiActive->GetStateInt("modsList_sel_0") : -1;
		// The selection is "-1" until the player picks a row. Rows and modsList share their order,
		// so the row number is the index.
		if (choice >= 0 && choice < modsList.Num()) {
			cvarSystem->SetCVarString("fs_game", modsList[choice]);
			cvarSystem->SetCVarString("fs_game_base", IsExpansionMod(modsList[choice]) ? "vesk" : "");
			// Appended instead of run at once, so this handler and the GUI that called it have
			// returned before the engine reloads.
			cmdSystem->BufferCommandText(CMD_EXEC_APPEND, "reloadEngine menu\n");
		}
	} else if (!kaStr::Icmp(cmd, "UpdateServers")) {
		if (guiActive && guiActive->GetStateBool("lanSet")) {
			ExecuteNow("LANScan");
		} else {
			kaAsyncNetwork::GetNETServers();
		}
	} else if (!kaStr::Icmp(cmd, "RefreshServers")) {
		if (guiActive && guiActive->GetStateBool("lanSet")) {
			ExecuteNow("LANScan");
		} else {
			kaAsyncNetwork::client.serverBrowser.NetScan();
		}
	} else if (!kaStr::Icmp(cmd, "FilterServers")) {
		kaAsyncNetwork::client.serverBrowser.ApplyFilter();
	} else if (SortColumn(cmd) >= 0) {
		kaAsyncNetwork::client.serverBrowser.SetSorting(serverSort_t(SortColumn(cmd)));
	} else if (!kaStr::Icmp(cmd, "serverList")) {
		kaAsyncNetwork::client.serverBrowser.GUIUpdateSelected();
	} else if (!kaStr::Icmp(cmd, "LANConnect")) {
		const int sel = guiActive ? guiActive->GetStateInt("serverList_selid_0") : 0;
		ExecuteNow(va("Connect %d\n", sel));
		done = true;
	} else if (!kaStr::Icmp(cmd, "MAPScan")) {
		RebuildMapList();
	} else if (!kaStr::Icmp(cmd, "click_mapList")) {
		// The selection is the id that RebuildMapList gave the row, which is the map's index in
		// the file system's list and not the row number.
		const int index = guiMapList ? guiMapList->GetSelection(nullptr, 0) : -1;
		if (const kaDict *map = index >= 0 ? fileSystem->GetMapDecl(index) : nullptr) {
			cvarSystem->SetCVarString("si_map", map->GetString("path"));
		}
		UpdateMPLevelShot();
	} else if (!kaStr::Icmp(cmd, "inetConnect")) {
		const char *server = guiMainMenu ? guiMainMenu->GetStateString("inetGame") : "";
		// An empty address leaves done unset, and the words that follow are still run.
		if (server[0]) {
			ExecuteNow(va("connect %s", server));
			done = true;
		}
	} else if (!kaStr::Icmp(cmd, "startMultiplayer")) {
		done = StartServerCommand();
	} else if (!kaStr::Icmp(cmd, "mpSkin")) {
		if (icmd < args.Argc()) {
			cvarSystem->SetCVarString("ui_skin", args.Argv(icmd++));
			SetMainMenuSkin();
		}
	} else if (!kaStr::Icmp(cmd, "close")) {
		// Without a running map there is nothing to go back to, so the main menu stays open.
		if (mapSpawned) {
			ExitMenu();
		}
	} else if (!kaStr::Icmp(cmd, "resetdefaults")) {
		ExecuteNow("exec default.cfg");
		if (guiMainMenu) guiMainMenu->SetKeyBindingNames();
	} else if (!kaStr::Icmp(cmd, "bind")) {
		// Takes a key number and the command to bind. With fewer than two words left neither is
		// consumed.
		if (args.Argc() - icmd >= 2) {
			const int key = atoi(args.Argv(icmd++));
			const kaStr bind = args.Argv(icmd++);
			// A command holds at most two keys. With two already bound and a new one chosen, the
			// old bindings are dropped first and the new key becomes the only one. Choosing a key
			// it already has drops nothing.
			if (kaKeyInput::NumBinds(bind) >= 2 && !kaKeyInput::KeyIsBoundTo(key, bind)) {
				kaKeyInput::UnbindBinding(bind);
			}
			kaKeyInput::SetBinding(key, bind);
			if (guiMainMenu) guiMainMenu->SetKeyBindingNames();
		}
	} else if (!kaStr::Icmp(cmd, "play")) {
		if (icmd < args.Argc()) {
			kaStr snd = args.Argv(icmd++);
			int channel = 1;
			// A first word of one character is the channel and the sound follows it: "play 2 name"
			// plays on channel 2, "play name" on channel 1.
			if (snd.Length() == 1) {
				channel = atoi(snd);
				snd = NextWord(args, icmd);
			}
			if (menuSoundWorld) menuSoundWorld->PlayShaderDirectly(snd, channel);
		}
	} else if (!kaStr::Icmp(cmd, "music")) {
		if (icmd < args.Argc() && menuSoundWorld) {
			menuSoundWorld->PlayShaderDirectly(args.Argv(icmd++), 2);
		}
	} else if (!kaStr::Icmp(cmd, "sound")) {
		const kaStr what = NextWord(args, icmd);
		if (what.Length() == 0 || !what.Icmp("speakers")) {
			cvarSystem->SetCVarBool("s_HRTF", cvarSystem->GetCVarInteger("s_numberOfSpeakers") == 6);
		} else if (!what.Icmp("drivar")) {
			ExecuteNow("s_restart\n");
		}
	} else if (!kaStr::Icmp(cmd, "video")) {
		const kaStr what = NextWord(args, icmd);
		const int oldSpec = com_machineSpec.GetInteger();
		const char *const levels[] = {"low", "medium", "high", "ultra"};
		// The position in the table is the value of the spec: "high" sets 2. A word that is no
		// level leaves the spec alone.
		for (int i = 0; i < 4; i++) {
			if (!what.Icmp(levels[i])) com_machineSpec.SetInteger(i);
		}
		if (!what.Icmp("recommended")) {
			ExecuteNow("setMachineSpec\n");
		}
		// Compared after the levels and "recommended" have been handled, so a change made by
		// either is caught. Choosing the current level again does not run execMachineSpec.
		if (com_machineSpec.GetInteger() != oldSpec && guiActive) {
			guiActive->SetStateInt("com_machineSpec", com_machineSpec.GetInteger());
			guiActive->StateChanged(com_frameTime, false);
			ExecuteNow("execMachineSpec\n");
		}
		if (!what.Icmp("restart")) {
			// The GUI gets its write event before the restart, so that settings it still holds can
			// reach the cvars that the restart reads.
			if (guiActive) guiActive->HandleNamedEvent("cvar write render");
			ExecuteNow("vid_restart\n");
		}
	} else if (!kaStr::Icmp(cmd, "clearBind")) {
		if (icmd < args.Argc()) {
			kaKeyInput::UnbindBinding(args.Argv(icmd++));
			if (guiMainMenu) guiMainMenu->SetKeyBindingNames();
		}
	} else if (!kaStr::Icmp(cmd, "chatdone")) {
		if (guiActive) guiActive->SetStateString("chattext", "");
	} else if (!kaStr::Icmp(cmd, "exec")) {
		// Read before the line runs, because cvar_restart resets the cvars and the player's
		// language would be lost. It is put back as the last step, after default.cfg and the
		// machine spec.
		const kaStr lang = cvarSystem->GetCVarString("sys_lang");
		const kaStr line = NextWord(args, icmd);
		ExecuteNow(line);
		if (!line.Icmp("cvar_restart")) {
			ExecuteNow("exec default.cfg");
			ExecuteNow("setMachineSpec\n");
			// the renderer applies the brightness again only on a change
			const float brightness = cvarSystem->GetCVarFloat("r_brightness");
			cvarSystem->SetCVarFloat("r_brightness", 0.0f);
			cvarSystem->SetCVarFloat("r_brightness", brightness);
			cvarSystem->SetModifiedFlags(CVAR_USERINFO);
			if (guiActive) guiActive->SetStateInt("com_machineSpec", com_machineSpec.GetInteger());
			cvarSystem->SetCVarString("sys_lang", lang);
		}
	} else if (!kaStr::Icmp(cmd, "loadBinds")) {
		if (guiMainMenu) guiMainMenu->SetKeyBindingNames();
	} else if (!kaStr::Icmp(cmd, "systemCvars")) {
		if (guiActive) {
			guiActive->HandleNamedEvent("cvar read render");
			guiActive->HandleNamedEvent("cvar read sound");
		}
	} else if (!kaStr::Icmp(cmd, "CheckUpdate")) {
		kaAsyncNetwork::client.SendVersionCheck(false);
	} else if (!kaStr::Icmp(cmd, "CheckUpdate2")) {
		kaAsyncNetwork::client.SendVersionCheck(true);
	} else if (!kaStr::Icmp(cmd, "punkbuster")) {
		// the word after it names a filter this server list does not
		// have; the list is filtered again
		NextWord(args, icmd);
		kaAsyncNetwork::client.serverBrowser.ApplyFilter();
	}
}

// Answers whether the rest of the words are dropped: they are when the
// server starts.
bool kaSessionLocal::StartServerCommand() {
	const bool dedicated = guiActive && guiActive->GetStateInt("dedicated") != 0;
	cvarSystem->SetCVarBool("net_LANServer", guiActive && guiActive->GetStateBool("server_type"));
	const bool lan = cvarSystem->GetCVarBool("net_LANServer");
	const int rate = gui_configServerRate.GetInteger();
	// A rate of 0 or less leaves both the client rate and the number of players as they are.
	if (rate > 0) {
		// On a LAN, or with setting 5, the top rate is used and the players are not limited by it.
		if (rate == 5 || lan) {
			cvarSystem->SetCVarInteger("net_serverMaxClientRate", 25600);
		} else {
			// Counts the players served over the network: on a server that is not dedicated, the
			// host takes one slot without needing a connection.
			const int players = cvarSystem->GetCVarInteger("si_maxPlayers") - (dedicated ? 0 : 1);
			static const int rates[5] = {0, 8000, 9500, 10500, 14000};
			static const int allowed[5] = {0, 2, 3, 4, 4};
			const int allow = rate >= 1 && rate <= 4 ? allowed[rate] : 0;
			if (rate >= 1 && rate <= 4) {
				cvarSystem->SetCVarInteger("net_serverMaxClientRate", rates[rate]);
			}
			if (players > allow) {
				// Turns the allowed clients back into slots, adding the host's own. With rate 2
				// and six slots on a server that is not dedicated, players is 5 and allow is 3, so
				// the box offers 4 and OK sets si_maxPlayers to 4.
				const int v = dedicated ? allow : allow + 1;
				const char *answer = MessageBox(MSGBOX_OK_CANCEL, va(Session_Translate("#str_04315"), v),
					Session_Translate("#str_04316"), true, "OK");
				// No answer means cancelled: the menu stays open, while net_LANServer and the
				// client rate keep the values just set.
				if (!answer || !answer[0]) {
					return false;
				}
				cvarSystem->SetCVarInteger("si_maxPlayers", v);
			}
		}
	}
	// Still needed after the limit above, which lets up to five slots through: with rate 3 the
	// allowed 4 clients plus the host make 5, and the question is asked.
	if (!dedicated && !lan && cvarSystem->GetCVarInteger("si_maxPlayers") > 4) {
		const char *answer =
			MessageBox(MSGBOX_YES_NO, Session_Translate("#str_00100625"), Session_Translate("#str_00100626"), true, "yes");
		if (!answer || !answer[0]) {
			return false;
		}
	}
	cvarSystem->SetCVarInteger("net_serverDedicated", dedicated ? 1 : 0);
	// The menu is left first; the server starts when the command buffer reaches the appended
	// command.
	ExitMenu();
	cmdSystem->BufferCommandText(CMD_EXEC_APPEND, "SpawnServer\n");
	return true;
}

// The maps of the game type (deathmatch for single player) in the map list,
// the current si_map selected; si_map becomes the selected map.
void kaSessionLocal::RebuildMapList() {
	kaStr gametype = cvarSystem->GetCVarString("si_gameType");
	// Single player has no map list of its own here, and the game type is also the key looked up
	// in each map's declaration, so a usable one is needed.
	if (!gametype.Length() || !gametype.Icmp("singleplayer")) {
		gametype = "Deathmatch";
	}
	const kaStr current = cvarSystem->GetCVarString("si_map");
	if (guiMapList) {
		guiMapList->Clear();
		// The first row is the fallback when the current map does not support the game type.
		guiMapList->SetSelection(0);
	}
	for (int i = 0; i < fileSystem->GetNumMaps() && guiMapList; i++) {
		const kaDict *dict = fileSystem->GetMapDecl(i);
		// A map is listed only when its declaration has a nonzero value under the game type's
		// name.
		if (!dict || !dict->GetInt(gametype)) {
			continue;
		}
		const char *name = dict->GetString("name");
		// The row's id is the declaration index i, because skipped maps make rows and indices
		// differ. If maps 0, 3 and 5 are listed and map 3 is current, row 1 gets selected below
		// and GetSelection then returns 3.
		guiMapList->Add(i, Session_Translate(name[0] ? name : dict->GetString("path")));
		if (!current.Icmp(dict->GetString("path"))) {
			guiMapList->SetSelection(guiMapList->Num() - 1);
		}
	}
	const int selection = guiMapList ? guiMapList->GetSelection(nullptr, 0) : -1;
	const kaDict *chosen = selection >= 0 ? fileSystem->GetMapDecl(selection) : nullptr;
	cvarSystem->SetCVarString("si_map", chosen ? chosen->GetString("path") : "");
	UpdateMPLevelShot();
}

// Handles the word at icmd - 1. True means the word was a save-game command, even if it had
// nothing to do, and the caller goes on to the next word. False leaves icmd untouched.
bool kaSessionLocal::HandleSaveGameMenuCommand(kaCmdArgs &args, int &icmd) {
	const char *cmd = args.Argv(icmd - 1);
	const int selection = guiActive ? guiActive->GetStateInt("loadgame_sel_0") : -1;
	// Holds only with an active GUI, since the selection is -1 without one. The code below
	// therefore uses guiActive unchecked once this is true.
	const bool valid = selection >= 0 && selection < loadGameList.Num();
	if (!kaStr::Icmp(cmd, "loadGame")) {
		if (valid) {
			LoadGame(loadGameList[selection], nullptr);
		}
		return true;
	}
	if (!kaStr::Icmp(cmd, "saveGame")) {
		const kaStr name = guiActive ? guiActive->GetStateString("saveGameName") : "";
		bool confirmed = false;
		if (icmd < args.Argc()) {
			// "saveGame 1" comes confirmed and skips the check for an existing file; "saveGame" or
			// "saveGame 0" runs it.
			confirmed = atoi(args.Argv(icmd++)) != 0;
		}
		if (!name.Length()) {
			return true;
		}
		if (!confirmed) {
			// Only this copy is turned into a file name for the check; SaveGame gets the name as
			// the player typed it.
			kaStr file = name;
			ScrubSaveGameFileName(file);
			file = "savegames/" + file;
			file.SetFileExtension(".save");
			// The file is opened just to learn whether it exists.
			if (kaFile *existing = fileSystem->OpenFileRead(file, true, cvarSystem->GetCVarString("fs_game"))) {
				fileSystem->CloseFile(existing);
				file.SetFileExtension(".txt");
				kaLexer src(LEXER_NO_ERRORS | LEXER_NO_STRING_CONCAT);
				kaToken tok, tok2;
				// The description file holds the name, the description and the screenshot as its
				// first three tokens. The first two are read over, and a third that is not empty
				// marks an autosave, which is refused; any other save only brings up the overwrite
				// event.
				const bool autosave = src.LoadFile(file) && src.ReadToken(&tok) && src.ReadToken(&tok) &&
									  src.ReadToken(&tok2) && tok2.Length() > 0;
				// guiActive is set here, because the name would be empty without it.
				guiActive->HandleNamedEvent(autosave ? "autosaveOverwriteError" : "saveGameOverwrite");
				return true;
			}
		}
		SaveGame(name, false, nullptr, nullptr);
		SetSaveGameGuiVars();
		if (guiActive) {
			// The list is sorted newest first, so the new save is row 0. This has to follow
			// SetSaveGameGuiVars, which sets the selection to "-1".
			guiActive->SetStateInt("loadgame_sel_0", 0);
			guiActive->StateChanged(com_frameTime, false);
		}
		return true;
	}
	if (!kaStr::Icmp(cmd, "deleteGame")) {
		if (valid) {
			// Points into loadGameList, so the three files must be removed before
			// SetSaveGameGuiVars clears and rebuilds that list.
			const char *save = loadGameList[selection];
			fileSystem->RemoveFile(va("savegames/%s.save", save));
			fileSystem->RemoveFile(va("savegames/%s.tga", save));
			fileSystem->RemoveFile(va("savegames/%s.txt", save));
			SetSaveGameGuiVars();
			if (guiActive) guiActive->StateChanged(com_frameTime, false);
		}
		return true;
	}
	if (!kaStr::Icmp(cmd, "updateSaveGameInfo")) {
		if (valid) {
			const kaStr save = loadGameList[selection];
			kaLexer src(LEXER_NO_ERRORS | LEXER_NO_STRING_CONCAT);
			kaToken tok;
			kaStr saveName, description, screenshot;
			if (src.LoadFile(va("savegames/%s.txt", save.c_str()))) {
				// The first token serves as both name and description, then the second replaces
				// the description if there is one. Without a description file the save's file name
				// stands in for both.
				src.ReadToken(&tok);
				saveName = tok;
				description = tok;
				if (src.ReadToken(&tok)) description = tok;
				if (src.ReadToken(&tok)) screenshot = tok;
			} else {
				saveName = description = save;
			}
			// Saves that name no screenshot use the image stored beside them; autosaves name one.
			if (!screenshot.Length()) {
				screenshot = va("savegames/%s.tga", save.c_str());
			}
			// The result is not needed: the lookup makes the material known before the GUI is
			// given its name.
			declManager->FindMaterial(screenshot);
			guiActive->SetStateString("loadgame_shot", screenshot);
			saveName.RemoveColors();
			guiActive->SetStateString("saveGameName", saveName);
			guiActive->SetStateString("saveGameDescription", description);
			fileTime_t stamp = 0;
			// With no buffer passed, only the file's time stamp is fetched.
			fileSystem->ReadFile(va("savegames/%s.save", save.c_str()), nullptr, &stamp);
			const kaStr date = sys->TimeStampToStr(stamp);
			// The text has the date and the time separated by a tab. With the tab at 10 in a text
			// of 16 characters, the date is the first 10 and the time the last 5. Without a tab
			// everything goes into the date.
			const int tab = date.Find('\t');
			guiActive->SetStateString("saveGameDate", tab >= 0 ? date.Left(tab).c_str() : date.c_str());
			guiActive->SetStateString("saveGameTime", tab >= 0 ? date.Right(date.Length() - tab - 1).c_str() : "");
		}
		return true;
	}
	return false;
}

// ------------------------------------------------------------ the other menus

void kaSessionLocal::HandleRestartMenuCommands(const char *menuCommand) {
	kaCmdArgs args(menuCommand, false);
	int icmd = 0;
	while (icmd < args.Argc()) {
		const char *cmd = args.Argv(icmd++);
		if (HandleSaveGameMenuCommand(args, icmd)) {
			continue;
		}
		if (!kaStr::Icmp(cmd, "restart")) {
			const kaStr map = mapSpawnData.serverInfo.GetString("si_map");
			// Tries the map's autosave first. The map is started afresh when autosaves are
			// disabled or the load fails.
			if (com_disableAutoSaves.GetBool() || !LoadGame(va("Autosave_%s", map.c_str()), nullptr)) {
				MoveToNewMap(map);
			}
		} else if (!kaStr::Icmp(cmd, "quit")) {
			ExitMenu();
			common->Quit();
			return;
		} else if (!kaStr::Icmp(cmd, "exec")) {
			// Appended here, while the main menu's exec runs its line at once.
			cmdSystem->BufferCommandText(CMD_EXEC_APPEND, NextWord(args, icmd));
		} else if (!kaStr::Icmp(cmd, "play")) {
			if (icmd < args.Argc() && sw) {
				// The restart menu plays through the game's sound world; the main menu and the
				// intro use the menu's.
				sw->PlayShaderDirectly(args.Argv(icmd++), -1);
			}
		}
	}
}

void kaSessionLocal::HandleIntroMenuCommands(const char *menuCommand) {
	kaCmdArgs args(menuCommand, false);
	int icmd = 0;
	while (icmd < args.Argc()) {
		const char *cmd = args.Argv(icmd++);
		if (!kaStr::Icmp(cmd, "startGame")) {
			// The intro's sounds are stopped before ExitMenu hands the sound to the game's world
			// and resumes it.
			if (menuSoundWorld) menuSoundWorld->ClearAllSoundEmitters();
			ExitMenu();
		} else if (!kaStr::Icmp(cmd, "play")) {
			if (icmd < args.Argc() && menuSoundWorld) {
				menuSoundWorld->PlayShaderDirectly(args.Argv(icmd++), -1);
			}
		}
	}
}

void kaSessionLocal::HandleChatMenuCommands(const char *menuCommand) {
	kaCmdArgs args(menuCommand, false);
	for (int i = 0; i < args.Argc(); i++) {
		const char *cmd = args.Argv(i);
		if (!kaStr::Icmp(cmd, "netready")) {
			// A toggle: each netready flips the player's state.
			cvarSystem->SetCVarBool("ui_ready", !cvarSystem->GetCVarBool("ui_ready"));
		} else if (!kaStr::Icmp(cmd, "netstart")) {
			ExecuteNow("netcommand start\n");
		}
	}
}

// "close" first: the active GUI gets an empty event and goes.
void kaSessionLocal::HandleInGameCommands(const char *menuCommand) {
	const kaCmdArgs args(menuCommand, false);
	if (!kaStr::Icmp(args.Argv(0), "close") && guiActive) {
		const sysEvent_t event = EmptyEvent();
		guiActive->HandleEvent(&event, com_frameTime);
		// The GUI handles its last event and is deactivated while it is still the active one.
		// Unlike ExitMenu, this neither switches the sound world nor resumes it.
		guiActive->Activate(false, com_frameTime);
		guiActive = nullptr;
	}
}

// Shows the picture of the map in si_map, so callers set that cvar first.
void kaSessionLocal::UpdateMPLevelShot() {
	char screenshot[1024];
	fileSystem->FindMapScreenshot(cvarSystem->GetCVarString("si_map"), screenshot, sizeof(screenshot));
	if (guiMainMenu) {
		guiMainMenu->SetStateString("current_levelshot", screenshot);
	}
}

// Sets the flag skinN to 1 for the skin in ui_skin and to 0 for the others, N being its place,
// from 1, in the list separated by semicolons. With "a;b" and ui_skin "b", skinId becomes 2 and
// skin2 is set. A skin that is not in the list selects skin1.
void kaSessionLocal::SetMainMenuSkin() {
	if (!guiMainMenu) {
		return;
	}
	const kaStr skins = cvarSystem->GetCVarString("mod_validSkins");
	const char *uiSkin = cvarSystem->GetCVarString("ui_skin");
	int skinId = 1, count = 1;
	for (int start = 0; start <= skins.Length();) {
		int end = skins.Find(';', start);
		if (end < 0) end = skins.Length();
		// An empty list, or the end after a closing semicolon, adds no entry.
		if (end == start && end == skins.Length()) break;
		if (!skins.Mid(start, end - start).Icmp(uiSkin)) {
			skinId = count;
		}
		count++;
		start = end + 1;
	}
	// The flags are cleared first, so the one set afterwards is the only one left on.
	for (int i = 0; i < count; i++) {
		guiMainMenu->SetStateInt(va("skin%i", i + 1), 0);
	}
	guiMainMenu->SetStateInt(va("skin%i", skinId), 1);
}
