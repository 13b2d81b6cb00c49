// What the menus show, written into their GUIs' state before they open and
// after the save-game commands change the saves on disk: the load list with
// dates and tic-rate notes, the mods list, and the main menu's flags.
#include <algorithm>

#include "framework/services/UserInterface.h"
#include "framework/session/SessionLocal.h"
#include "kalib/Lexer.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"
#include "kalib/services/Sys.h"

// Newest first.
static bool NewerSave(const fileTIME_T &a, const fileTIME_T &b) {
	return b.timeStamp < a.timeStamp;
}

// Leaves the names in the order the file system listed them and sorts only fileTimes, whose index
// leads back to the name. Entries are appended, so the caller passes fileTimes in empty.
void kaSessionLocal::GetSaveGameList(kaStrList &fileList, kaList<fileTIME_T> &fileTimes) {
	const kaStr gameDir = cvarSystem->GetCVarString("fs_game");
	kaFileList *files =
		fileSystem->ListFiles("savegames", ".save", false, false, gameDir.Length() ? gameDir.c_str() : nullptr);
	fileList = files->GetList();
	fileSystem->FreeFileList(files);

	for (int i = 0; i < fileList.Num(); i++) {
		fileTIME_T entry = {i, 0};
		// The time is read while the name still has its extension, which the path needs.
		fileSystem->ReadFile("savegames/" + fileList[i], nullptr, &entry.timeStamp);
		fileList[i].StripLeading('/');
		fileList[i].StripFileExtension();
		fileTimes.Append(entry);
	}
	// Saves with equal times keep their listed order.
	std::stable_sort(fileTimes.Ptr(), fileTimes.Ptr() + fileTimes.Num(), NewerSave);
}

// Rebuilds loadGameList and the GUI's rows in the same order, so loadgame_sel_0 can be used as an
// index into the list.
void kaSessionLocal::SetSaveGameGuiVars() {
	if (!guiActive) {
		return;
	}
	kaStrList names;
	kaList<fileTIME_T> times;
	loadGameList.Clear();
	GetSaveGameList(names, times);
	loadGameList.SetNum(names.Num());
	for (int i = 0; i < times.Num(); i++) {
		loadGameList[i] = names[times[i].index];
		kaLexer src(LEXER_NO_ERRORS | LEXER_NO_STRING_CONCAT);
		kaStr line;
		int rate = 60;
		if (src.LoadFile(va("savegames/%s.txt", loadGameList[i].c_str()))) {
			kaToken tok;
			src.ReadToken(&tok);
			line = tok;
			// The tic rate is the fourth token. A file that ends sooner, or holds a rate of 0 or
			// less, counts as 60.
			if (src.ReadToken(&tok) && src.ReadToken(&tok) && src.ReadToken(&tok)) {
				rate = tok.GetIntValue();
			}
			if (rate <= 0) {
				rate = 60;
			}
		} else {
			line = loadGameList[i];
		}
		// Only a save whose rate differs from the current one gets a note. At a usercmd_hz of 120,
		// a save made at 60 shows [Interpolation] and one made at 30 shows [Fixed 30 Hz].
		if (rate != usercmd_hz) {
			line += rate != 60 ? va(" [Fixed %d Hz]", rate) : " [Interpolation]";
		}
		// The tab separates the save's text from its date.
		line += "\t";
		line += sys->TimeStampToStr(times[i].timeStamp);
		guiActive->SetStateString(va("loadgame_item_%i", i), line);
	}
	// only the entry just past the end of a longer list goes
	guiActive->DeleteStateVar(va("loadgame_item_%i", times.Num()));
	guiActive->SetStateString("loadgame_sel_0", "-1");
	guiActive->SetStateString("loadgame_shot", "guis/assets/blankLevelShot");
}

// Fills modsList in the order of the rows, which loadMod relies on when it turns the selected row
// into a directory.
void kaSessionLocal::SetModsMenuGuiVars() {
	if (!guiActive) {
		return;
	}
	kaModList *list = fileSystem->ListMods();
	const int count = list ? list->GetNumMods() : 0;
	modsList.SetNum(count);
	for (int i = 0; i < count; i++) {
		guiActive->SetStateString(va("modsList_item_%i", i), list->GetDescription(i));
		modsList[i] = list->GetMod(i);
	}
	guiActive->DeleteStateVar(va("modsList_item_%i", count));
	guiActive->SetStateString("modsList_sel_0", "-1");
	if (list) {
		fileSystem->FreeModList(list);
	}
}

// Resets what should not carry over from the last visit, such as the chosen server and the typed
// address, and copies the current settings in.
void kaSessionLocal::SetMainMenuGuiVars() {
	if (!guiMainMenu) {
		return;
	}
	guiMainMenu->SetStateString("serverlist_sel_0", "-1");
	guiMainMenu->SetStateString("serverlist_selid_0", "-1");
	guiMainMenu->SetStateInt("com_machineSpec", com_machineSpec.GetInteger());
	guiMainMenu->SetStateString("inetGame", "");
	guiMainMenu->SetKeyBindingNames();
	// "0" is no map running, "1" a single player game and "2" a multiplayer game.
	guiMainMenu->SetStateString("inGame", mapSpawned ? (IsMultiplayer() ? "2" : "1") : "0");
	guiMainMenu->SetStateString("nightmare", cvarSystem->GetCVarBool("g_nightmare") ? "1" : "0");
	guiMainMenu->SetStateString("browser_levelshot", "guis/assets/splash/pdtempa");
	guiMainMenu->SetChildWinVarVal("OS3", "visible", "0");
	guiMainMenu->SetChildWinVarVal("OS4", "rect", "34 150 320 16");
	guiMainMenu->SetChildWinVarVal("ADV5", "visible", "0");
	guiMainMenu->SetChildWinVarVal("ADV7", "rect", "20 142 400 16");
	SetMainMenuSkin();
	// Writes into guiActive, not guiMainMenu; SetGUI calls this function only once the two are the
	// same.
	SetModsMenuGuiVars();
	guiMainMenu->SetStateString("driver_prompt", "0");
}
