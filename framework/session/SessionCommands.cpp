// The session's console commands: their registration at start-up and the
// small ones that belong to no other part of the session (maps from the
// console, precache lists, disconnecting, testing a GUI, view notes, the
// server info and a sound hitch). The demo commands call into
// SessionRenderDemo.cpp and SessionCmdDemo.cpp.
#include <cstring>

#include "framework/Console.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/decl/DeclManager.h"
#include "framework/services/ModelManager.h"
#include "framework/services/UserInterface.h"
#include "framework/services/sound.h"
#include "framework/session/SessionLocal.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"

namespace {

// Passes the text with CMD_EXEC_NOW instead of queueing it, because Session_TestMap_f needs its
// commands carried out one after the other.
void ExecuteNow(const char *text) {
	cmdSystem->BufferCommandText(CMD_EXEC_NOW, text);
}

// The first argument, with its extension dropped.
kaStr MapArgument(const kaCmdArgs &args) {
	kaStr map = args.Argv(1);
	// "game/foo.map" becomes "game/foo", so callers can append ".map" themselves without doubling
	// it. They test the result for length zero to catch a missing name.
	map.StripFileExtension();
	return map;
}

void Sess_WritePrecache_f(const kaCmdArgs &args) {
	if (args.Argc() != 2) {
		common->Printf("USAGE: writePrecache <execFile>\n");
		return;
	}
	kaStr name = args.Argv(1);
	// Adds the extension only when the name has none: "level1" becomes "level1.cfg".
	name.DefaultFileExtension(".cfg");
	kaFile *f = fileSystem->OpenFileWrite(name, "fs_configpath");
	if (!f) {
		// the managers write into an open file: without one there is nothing to do
		common->Printf("couldn't open %s\n", name.c_str());
		return;
	}
	// The three managers write into the same open file in turn, so declarations come first, then
	// models, then GUIs. The file may be closed only after the last of them.
	declManager->WritePrecacheCommands(f);
	renderModelManager->WritePrecacheCommands(f);
	uiManager->WritePrecacheCommands(f);
	fileSystem->CloseFile(f);
}

// Differs from devmap in this flag alone: false switches the "developer" cvar off, and makes a
// call without a map name print the current map.
void Session_Map_f(const kaCmdArgs &args) {
	sessLocal.MapCommand(args, false);
}

void Session_DevMap_f(const kaCmdArgs &args) {
	sessLocal.MapCommand(args, true);
}

// This system has no map compiler, so the second line is reported as an
// unknown command.
void Session_TestMap_f(const kaCmdArgs &args) {
	const kaStr map = MapArgument(args);
	if (!map.Length()) {
		return;
	}
	// Leaves the running game before the map is touched and started again.
	ExecuteNow("disconnect");
	ExecuteNow(va("dmap maps/%s.map", map.c_str()));
	ExecuteNow(va("devmap %s", map.c_str()));
}

void Session_WriteCmdDemo_f(const kaCmdArgs &args) {
	if (args.Argc() == 1) {
		// The pattern carries a %03i for a running number, giving names such as
		// demos/cmdDemo007.cdemo.
		const kaStr name = kaSessionLocal::FindUnusedFileName("demos/cmdDemo%03i.cdemo");
		sessLocal.WriteCmdDemo(name);
	} else if (args.Argc() == 2) {
		// "writeCmdDemo foo" gives demos/foo.cdemo, the same path that playCmdDemo builds from
		// "foo", so a demo is played under the name it was written with.
		sessLocal.WriteCmdDemo(va("demos/%s.cdemo", args.Argv(1)));
	} else {
		common->Printf("usage: writeCmdDemo [demoName]\n");
	}
}

// If the demo's data or its map fails to load, StartPlayingCmdDemo first returns the session to
// the menu and then throws the error on.
void Session_PlayCmdDemo_f(const kaCmdArgs &args) {
	sessLocal.StartPlayingCmdDemo(args.Argv(1));
}

void Session_TimeCmdDemo_f(const kaCmdArgs &args) {
	sessLocal.TimeCmdDemo(args.Argv(1));
}

void Session_ExitCmdDemo_f(const kaCmdArgs &) {
	if (!sessLocal.cmdDemoFile) {
		common->Printf("not reading from a cmdDemo\n");
		return;
	}
	fileSystem->CloseFile(sessLocal.cmdDemoFile);
	// RunGameTic takes a non-null pointer as the sign that a demo is playing and would read from
	// the closed file. With null it turns to live input, and the map stays loaded.
	sessLocal.cmdDemoFile = nullptr;
	common->Printf("Command demo exited at logIndex %i\n", sessLocal.cmdLogCount);
}

void Session_RecordDemo_f(const kaCmdArgs &args) {
	if (args.Argc() == 2) {
		sessLocal.StartRecordingRenderDemo(va("demos/%s.demo", args.Argv(1)));
	} else {
		// Without exactly one argument the recording gets a free numbered name, so it does not
		// depend on the user choosing one.
		sessLocal.StartRecordingRenderDemo(kaSessionLocal::FindUnusedFileName("demos/demo%03i.demo"));
	}
}

void Session_StopRecordingDemo_f(const kaCmdArgs &) {
	sessLocal.StopRecordingRenderDemo();
}

void Session_PlayDemo_f(const kaCmdArgs &args) {
	if (args.Argc() >= 2) {
		sessLocal.StartPlayingRenderDemo(va("demos/%s", args.Argv(1)));
	}
}

void Session_TimeDemo_f(const kaCmdArgs &args) {
	if (args.Argc() >= 2) {
		// Anything typed after the name sets the second parameter: "timeDemo foo x" has three
		// arguments and passes true.
		sessLocal.TimeRenderDemo(va("demos/%s", args.Argv(1)), args.Argc() > 2);
	}
}

void Session_TimeDemoQuit_f(const kaCmdArgs &args) {
	sessLocal.TimeRenderDemo(va("demos/%s", args.Argv(1)));
	// Raised only if the call above left a timing in progress; in any other state the mode is kept
	// as it is.
	if (sessLocal.timeDemo == TD_YES) {
		sessLocal.timeDemo = TD_YES_THEN_QUIT;
	}
}

void Session_CompressDemo_f(const kaCmdArgs &args) {
	if (args.Argc() == 2) {
		// The scheme goes first and the file second, the reverse of the command line:
		// "compressDemo foo 1" calls CompressDemoFile("1", "foo").
		sessLocal.CompressDemoFile("2", args.Argv(1));
	} else if (args.Argc() == 3) {
		sessLocal.CompressDemoFile(args.Argv(2), args.Argv(1));
	} else {
		common->Printf("use: CompressDemo <file> [scheme]\nscheme is the same as com_compressDemo, defaults to 2");
	}
}

void Session_Disconnect_f(const kaCmdArgs &) {
	sessLocal.Disconnect();
}

void Session_DemoShot_f(const kaCmdArgs &args) {
	if (args.Argc() == 2) {
		sessLocal.DemoShot(va("demos/shot_%s.demo", args.Argv(1)));
	} else {
		sessLocal.DemoShot(kaSessionLocal::FindUnusedFileName("demos/shot%03i.demo"));
	}
}

void Session_TestGUI_f(const kaCmdArgs &args) {
	sessLocal.TestGUI(args.Argv(1));
}

// "saveGame" without a name, or named "quick", saves into the next quick-save
// slot; "loadGame" likewise loads the newest quick save.
void SaveGame_f(const kaCmdArgs &args) {
	// Icmp ignores case and returns zero on a match, so "Quick" also means the quick save.
	if (args.Argc() < 2 || !kaStr::Icmp(args.Argv(1), "quick")) {
		sessLocal.QuickSave();
		return;
	}
	// The null file sends the save to the save directory. The message is printed only when the
	// save succeeded.
	if (sessLocal.SaveGame(args.Argv(1), false, nullptr, nullptr)) {
		common->Printf("Saved %s\n", args.Argv(1));
	}
}

void LoadGame_f(const kaCmdArgs &args) {
	// Closed before either kind of load, since Draw puts an open console over the loading screen
	// too.
	console->Close();
	// The reverse of the test in SaveGame_f: a non-zero Icmp means a real save name was given.
	if (args.Argc() >= 2 && kaStr::Icmp(args.Argv(1), "quick")) {
		sessLocal.LoadGame(args.Argv(1), nullptr);
	} else {
		sessLocal.QuickLoad();
	}
}

void TakeViewNotes_f(const kaCmdArgs &args) {
	sessLocal.TakeNotes(args.Argc() > 1 ? args.Argv(1) : "", false);
}

void TakeViewNotes2_f(const kaCmdArgs &args) {
	sessLocal.TakeNotes(args.Argc() > 1 ? args.Argv(1) : "", true);
}

void Session_RescanSI_f(const kaCmdArgs &) {
	// The spawn data keeps its own copy of the server info, which command demos also write out.
	sessLocal.mapSpawnData.serverInfo = *cvarSystem->MoveCVarsToDict(CVAR_SERVERINFO);
	// Only a server running here passes the change to the game at once; otherwise the new values
	// just stay in the spawn data.
	if (kaAsyncNetwork::server.active) {
		game->SetServerInfo(sessLocal.mapSpawnData.serverInfo);
	}
}

// The sound stumbles once; the session's own time skip is TimeHitch.
void Session_Hitch_f(const kaCmdArgs &) {
	// This may be the menus' world or the game's, whichever SetPlayingSoundWorld chose last.
	kaSoundWorld *playing = soundSystem->GetPlayingSoundWorld();
	if (!playing) {
		return;
	}
	// The mute encloses both the pause and the resume, so it has to come first and be lifted last.
	soundSystem->SetMute(true);
	playing->Pause();
	playing->UnPause();
	soundSystem->SetMute(false);
}

void SaveGameCompletion(const kaCmdArgs &args, void (*callback)(const char *s)) {
	cmdSystem->ArgCompletion_FolderExtension(args, callback, "savegames/", 1, ".save", nullptr);
}

// Whom an extended view note can be addressed to: the folders of the notes.
const char *const notePeople[] = {
	"Nobody", "Art", "Audio", "Design", "Levels", "Lighting", "Animation", "Characters", "Effects", "Gameplay",
	"Interface", "Programming", "Rendering", "Physics", "Scripting", "Story", "Cinematics", "Testing", "Production",
	"Localization", "Performance", "Network", "Tools",
};
// Ties the list to its expected length: adding or removing a name fails to compile until this
// count is changed with it.
static_assert(sizeof(notePeople) / sizeof(notePeople[0]) == 23, "23 people to address a note to");

// One row of the command table; its fields are handed to AddCommand in this same order.
struct sessionCommand_t {
	const char *name;
	cmdFunction_t function;
	int flags;
	const char *description;
	// Null for a command whose arguments are not completed.
	argCompletion_t completion;
};

const int SYS = CMD_FL_SYSTEM;
// The cheat flag is added for writePrecache, saveGame, loadGame and hitch.
const int SYS_CHEAT = CMD_FL_SYSTEM | CMD_FL_CHEAT;

// A new command needs only a row here, since AddCommands registers whatever the table holds.
const sessionCommand_t sessionCommands[] = {
	{"writePrecache", Sess_WritePrecache_f, SYS_CHEAT, "writes precache commands", nullptr},
	{"map", Session_Map_f, SYS, "loads a map", kaCmdSystem::ArgCompletion_MapName},
	{"devmap", Session_DevMap_f, SYS, "loads a map in developer mode", kaCmdSystem::ArgCompletion_MapName},
	{"testmap", Session_TestMap_f, SYS, "tests a map", kaCmdSystem::ArgCompletion_MapName},
	{"writeCmdDemo", Session_WriteCmdDemo_f, SYS, "writes a command demo", nullptr},
	{"playCmdDemo", Session_PlayCmdDemo_f, SYS, "plays back a command demo", nullptr},
	{"timeCmdDemo", Session_TimeCmdDemo_f, SYS, "times a command demo", nullptr},
	{"exitCmdDemo", Session_ExitCmdDemo_f, SYS, "exits a command demo", nullptr},
	{"recordDemo", Session_RecordDemo_f, SYS, "records a demo", nullptr},
	{"stopRecording", Session_StopRecordingDemo_f, SYS, "stops demo recording", nullptr},
	{"playDemo", Session_PlayDemo_f, SYS, "plays back a demo", kaSessionLocal::ArgCompletion_DemoName},
	{"timeDemo", Session_TimeDemo_f, SYS, "times a demo", kaSessionLocal::ArgCompletion_DemoName},
	{"timeDemoQuit", Session_TimeDemoQuit_f, SYS, "times a demo and quits", kaSessionLocal::ArgCompletion_DemoName},
	{"compressDemo", Session_CompressDemo_f, SYS, "compresses a demo file", kaSessionLocal::ArgCompletion_DemoName},
	{"disconnect", Session_Disconnect_f, SYS, "disconnects from a game", nullptr},
	{"demoShot", Session_DemoShot_f, SYS, "writes a screenshot for a demo", nullptr},
	{"testGUI", Session_TestGUI_f, SYS, "tests a gui", nullptr},
	{"saveGame", SaveGame_f, SYS_CHEAT, "saves a game", nullptr},
	{"loadGame", LoadGame_f, SYS_CHEAT, "loads a game", SaveGameCompletion},
	{"takeViewNotes", TakeViewNotes_f, SYS, "take notes about the current map from the current view", nullptr},
	{"takeViewNotes2", TakeViewNotes2_f, SYS, "extended take view notes", nullptr},
	{"rescanSI", Session_RescanSI_f, SYS, "internal - rescan serverinfo cvars and tell game", nullptr},
	{"hitch", Session_Hitch_f, SYS_CHEAT, "hitches the game", nullptr},
};

}  // namespace

// Init calls this before it creates the worlds and finds the GUIs, so a handler must not be run
// until Init is done.
void kaSessionLocal::AddCommands() {
	for (const sessionCommand_t &c : sessionCommands) {
		cmdSystem->AddCommand(c.name, c.function, c.flags, c.description, c.completion);
	}
}

// "map" and "devmap": both start the map as a developer map, so neither
// autosaves.
void kaSessionLocal::MapCommand(const kaCmdArgs &args, bool devmap) {
	const kaStr map = MapArgument(args);
	if (!map.Length()) {
		const char *current = mapSpawnData.serverInfo.GetString("si_map");
		// Only plain "map" reports the current map, and only when si_map is set; "devmap" without
		// a name does nothing.
		if (!devmap && current[0]) {
			common->Printf("Current Map: %s\n", current);
		}
		return;
	}
	const kaStr path = va("maps/%s.map", map.c_str());
	switch (fileSystem->FindFile(path, true)) {
		case FIND_NO:
			common->Printf("Can't find map %s\n", path.c_str());
			return;
		case FIND_ADDON: {
			common->Printf("map %s is in an addon pak - reloading\n", path.c_str());
			// The map is in a pak that needs an engine reload first. The command is rebuilt with
			// the word the user typed and the stripped name, so that it can be issued again.
			kaCmdArgs reload;
			reload.AppendArg(devmap ? "devmap" : "map");
			reload.AppendArg(map);
			cmdSystem->SetupReloadEngine(reload);
			return;
		}
		case FIND_YES:
			// Set before the game starts so that the load already sees it. Plain "map" also
			// switches off what an earlier "devmap" switched on.
			cvarSystem->SetCVarBool("developer", devmap);
			StartNewGame(map, true);
			return;
	}
}

void kaSessionLocal::Disconnect() {
	EndGameAndNetwork();
	// Left set, this flag would make UpdateScreen return at once, and insideMapChange would keep
	// Draw on the loading screen.
	drawingScreen = false;
	insideMapChange = false;
	SetGUI(nullptr, nullptr);
	StartMenu(false);
	soundSystem->SetMute(false);
}

void kaSessionLocal::TestGUI(const char *name) {
	// While guiTest is set, Draw shows it in place of menus and game, and ProcessEvent feeds it
	// the input. An empty name ends the test.
	guiTest = name && name[0] ? uiManager->FindGui(name, true, false, true) : nullptr;
}

void kaSessionLocal::TakeNotes(const char *noteFile, bool extended) {
	if (!mapSpawned) {
		common->Printf("No map loaded!\n");
		return;
	}
	// Looked up on each call because the plain and the extended notes use different GUIs but share
	// this one pointer, which Draw compares with the active GUI to keep the game view behind it.
	guiTakeNotes = uiManager->FindGui(extended ? "guis/takeNotes2.gui" : "guis/takeNotes.gui", true, false, true);
	if (extended && guiTakeNotes) {
		// the list leaves its entries in the GUI's state when it goes
		kaListGUI *people = uiManager->AllocListGUI();
		if (people) {
			people->Config(guiTakeNotes, "person");
			for (const char *person : notePeople) {
				people->Push(person);
			}
			uiManager->FreeListGUI(people);
		}
	}
	SetGUI(guiTakeNotes, nullptr);
	// The GUI may not have been found, and then there is nothing to fill in.
	if (!guiActive) {
		return;
	}
	// Clears the text of the previous note, as the GUI keeps its state between uses. The state is
	// set before Activate so that the GUI opens with it.
	guiActive->SetStateString("note", "");
	guiActive->SetStateString("notefile", noteFile ? noteFile : "");
	guiActive->SetStateBool("extended", extended);
	guiActive->Activate(true, com_frameTime);
}
