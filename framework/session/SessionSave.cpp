// Save games: the file names, the header the session writes before the
// game's own state, the screenshot and description beside each save, quick
// saves over their slots, and loading through the map load. The host's save
// states use the same two operations with a memory file.
#include <cstring>

#include "framework/CommonLocal.h"
#include "framework/UsercmdGen.h"
#include "framework/services/RenderSystem.h"
#include "kalib/Lexer.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/Sys.h"

#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclManager.h"
#include "framework/services/sound.h"
#include "framework/session/SessionLocal.h"
#include "kalib/LangDict.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"

void kaSessionLocal::ScrubSaveGameFileName(kaStr &saveFileName) {
	kaStr in = saveFileName;
	in.RemoveColors();
	in.StripFileExtension();
	kaStr out;
	for (int i = 0; i < in.Length(); i++) {
		const unsigned char c = static_cast<unsigned char>(in[i]);
		const bool replace = c >= 0x80 || c == ' ' || strchr("',.~!@#$%^&*()[]{}<>\\|/=?+;:-\"", c);
		out += replace ? '_' : char(c);
	}
	saveFileName = out;
}

kaStr kaSessionLocal::GetAutoSaveName(const char *map) const {
	const kaDecl *decl = declManager->FindType(DECL_MAPDEF, map, false);
	const kaDeclEntityDef *mapDef = dynamic_cast<const kaDeclEntityDef *>(decl);
	const kaLangDict *lang = common->GetLanguageDict();
	const char *name = mapDef && lang ? lang->GetString(mapDef->dict.GetString("name", map)) : map;
	return va("^3AutoSave:^0 %s", name);
}

namespace {

const char *const SAVEGAME_ID = "skarn 3";
const char *const SAVEGAME_ID_OLD = "VORN 3";
// The drive must hold more than this for a save on disk.
const int SAVEGAME_MIN_FREE_SPACE = 24;

// The save's files: "savegames/" N with each extension.
kaStr SavePath(const kaStr &fileName, const char *extension) {
	kaStr path = "savegames/" + fileName;
	path += extension;
	return path;
}

// A description file's text: backslashes doubled, double quotes escaped.
kaStr EscapeDescription(const char *text) {
	kaStr out;
	for (const char *p = text; *p; p++) {
		if (*p == '\\' || *p == '"') {
			out += '\\';
		}
		out += *p;
	}
	return out;
}

// The map's display name: its mapDef's "name" through the language table,
// else the map's own name.
kaStr MapDisplayName(const char *map) {
	const kaDecl *decl = declManager->FindType(DECL_MAPDEF, map, false);
	const kaDeclEntityDef *mapDef = dynamic_cast<const kaDeclEntityDef *>(decl);
	if (!mapDef) {
		return map;
	}
	return Session_Translate(mapDef->dict.GetString("name", map));
}

// The pause of the world being heard while the game is saved.
class SoundPause {
public:
	SoundPause() : world(soundSystem->GetPlayingSoundWorld()) {
		if (world) {
			world->Pause();
			soundSystem->SetPlayingSoundWorld(nullptr);
		}
	}
	~SoundPause() {
		if (world) {
			soundSystem->SetPlayingSoundWorld(world);
			world->UnPause();
		}
	}
	SoundPause(const SoundPause &) = delete;
	SoundPause &operator=(const SoundPause &) = delete;

private:
	kaSoundWorld *world;
};

// While a host's save state is loaded: its errors are about outside input,
// which the host refuses, and do not count towards the burst of errors that
// shuts the engine down.
class OutsideInputErrors {
public:
	explicit OutsideInputErrors(bool outside) : outside(outside), history(commonLocal.GetErrorHistory()) {}
	~OutsideInputErrors() {
		if (outside) {
			commonLocal.SetErrorHistory(history);
		}
	}
	OutsideInputErrors(const OutsideInputErrors &) = delete;
	OutsideInputErrors &operator=(const OutsideInputErrors &) = delete;

private:
	bool outside;
	kaCommonLocal::errorHistory_t history;
};

// A save opened for reading, from the game directory when one is set.
kaFile *OpenSaveRead(const kaStr &path) {
	const char *gameDir = cvarSystem->GetCVarString("fs_game");
	return fileSystem->OpenFileRead(path, true, gameDir[0] ? gameDir : nullptr);
}

const char *RateName(int hz) {
	return hz == 60 ? "Interpolation" : "Fixed";
}

// The tic rate a save was made at, from the fourth token of its
// description; 60 when the file is missing, short or holds no rate.
int SavedTicRate(const kaStr &descriptionPath) {
	kaLexer src(LEXER_NO_ERRORS | LEXER_NO_STRING_CONCAT);
	kaToken tok;
	if (!src.LoadFile(descriptionPath)) {
		return 60;
	}
	for (int i = 0; i < 4; i++) {
		if (!src.ReadToken(&tok)) {
			return 60;
		}
	}
	const int rate = tok.type == TT_NUMBER ? tok.GetIntValue() : 0;
	return rate < 1 ? 60 : rate;
}

}  // namespace

// A save state is built while the host serialises: it opens no box, whatever
// GUI is up, and leaves the tics of the next frame as they were, so that a
// frontend that takes a state every frame changes nothing of the run.
bool kaSessionLocal::SaveGame(const char *saveName, bool autosave, const char *saveFileName, kaFile *file) {
	if (!mapSpawned) {
		common->Printf("Not playing a game.\n");
		return false;
	}
	if (IsMultiplayer()) {
		common->Printf("Can't save during net play.\n");
		return false;
	}
	if (game->GetPersistentPlayerInfo(0).GetInt("health", "0") <= 0) {
		if (!file) {
			MessageBox(MSGBOX_OK, Session_Translate("#str_04311"), Session_Translate("#str_04312"), true);
		}
		common->Printf("You must be alive to save the game\n");
		return false;
	}
	if (!file && sys->GetDriveFreeSpace(cvarSystem->GetCVarString("fs_savepath")) <= SAVEGAME_MIN_FREE_SPACE) {
		MessageBox(MSGBOX_OK, Session_Translate("#str_04313"), Session_Translate("#str_04314"), true);
		common->Printf("Not enough drive space to save the game\n");
		return false;
	}

	SoundPause pause;
	kaStr fileName = saveFileName && saveFileName[0] ? saveFileName : saveName;
	ScrubSaveGameFileName(fileName);
	const kaStr savePath = SavePath(fileName, ".save");
	kaFile *out = file;
	if (!out) {
		out = fileSystem->OpenFileWrite(savePath, "fs_savepath");
		if (!out) {
			common->Warning("Failed to open save file '%s'\n", savePath.c_str());
			return false;
		}
	}
	WriteSaveGameHeader(out);
	if (file) {
		return true;
	}
	fileSystem->CloseFile(out);

	if (!autosave) {
		WriteSaveGameScreenshot(SavePath(fileName, ".tga"));
	}
	const kaStr descriptionPath = SavePath(fileName, ".txt");
	kaFile *description = fileSystem->OpenFileWrite(descriptionPath, "fs_savepath");
	if (!description) {
		common->Warning("Failed to open description file '%s'\n", descriptionPath.c_str());
		return false;
	}
	const char *map = mapSpawnData.serverInfo.GetString("si_map");
	description->Printf("\"%s\"\n", EscapeDescription(saveName).c_str());
	description->Printf("\"%s\"\n", MapDisplayName(map).c_str());
	if (autosave) {
		kaStr picture = map;
		picture.StripPath();
		picture.StripFileExtension();
		description->Printf("\"guis/assets/autosave/%s\"\n", picture.c_str());
	} else {
		description->Printf("\"\"\n");
	}
	description->Printf("%d\n", usercmd_hz);
	fileSystem->CloseFile(description);
	syncNextTic = true;
	return true;
}

void kaSessionLocal::WriteSaveGameHeader(kaFile *file) {
	file->WriteString(SAVEGAME_ID);
	file->WriteInt(SAVEGAME_VERSION);
	file->WriteString(mapSpawnData.serverInfo.GetString("si_map"));
	for (int i = 0; i < SESSION_MAX_CLIENTS; i++) {
		mapSpawnData.persistentPlayerInfo[i] = game->GetPersistentPlayerInfo(i);
		mapSpawnData.persistentPlayerInfo[i].WriteToFileHandle(file);
	}
	game->SaveGame(file);
}

// Player 0's view at 320x240, captured beside the save.
void kaSessionLocal::WriteSaveGameScreenshot(const kaStr &path) {
	renderSystem->CropRenderSize(320, 240, false, true);
	game->Draw(0);
	renderSystem->CaptureRenderToFile(path, true);
	renderSystem->UnCrop();
}

// A save state (a given file while the host restores) is refused before
// anything changes when it cannot be restored, and reports a game that failed
// to restore from it: the host must not report a state as restored when the
// map was started afresh instead.
bool kaSessionLocal::LoadGame(const char *saveName, kaFile *file) {
	if (IsMultiplayer()) {
		common->Printf("Can't load during net play.\n");
		return false;
	}
	StopBox();
	kaStr savePath;
	if (file) {
		saveFile = file;
	} else {
		kaStr fileName = saveName ? saveName : "";
		ScrubSaveGameFileName(fileName);
		const int savedRate = SavedTicRate(SavePath(fileName, ".txt"));
		if (savedRate != usercmd_hz) {
			common->Warning("this savegame needs Unlocked Framerate set to %s; the session is running %s",
				RateName(savedRate), RateName(usercmd_hz));
			return false;
		}
		savePath = SavePath(fileName, ".save");
		saveFile = OpenSaveRead(savePath);
		if (!saveFile) {
			common->Warning("Couldn't open savegame file %s", savePath.c_str());
			return false;
		}
	}
	const bool state = file && sys->SaveStateActive();
	const OutsideInputErrors outside(state);
	loadingSaveGame = true;

	kaStr id, map;
	saveFile->ReadString(id);
	if (id != SAVEGAME_ID && id != SAVEGAME_ID_OLD) {
		common->Warning("Attempted to load an invalid savegame: %s", savePath.c_str());
		CloseSaveFile();
		return false;
	}
	int version = 0;
	saveFile->ReadInt(version);
	const bool restorable = version == 16 || version == 17 || version == 18;
	if (!restorable && state) {
		common->Warning("Savegame Version mismatch: the state of version %d is not restored", version);
		CloseSaveFile();
		return false;
	}
	saveVersion = version;
	saveFile->ReadString(map);
	for (int i = 0; i < SESSION_MAX_CLIENTS; i++) {
		mapSpawnData.persistentPlayerInfo[i].ReadFromFileHandle(saveFile);
	}
	if (!restorable) {
		common->Warning("Savegame Version mismatch: aborting loadgame and starting level with persistent data");
		CloseSaveFile();
	}
	common->DPrintf("loading a v%d savegame\n", saveVersion);

	if (map.Length()) {
		mapSpawnData.serverInfo = *cvarSystem->MoveCVarsToDict(CVAR_SERVERINFO);
		mapSpawnData.serverInfo.Set("si_gameType", "singleplayer");
		mapSpawnData.serverInfo.Set("si_map", map);
		mapSpawnData.syncedVars = *cvarSystem->MoveCVarsToDict(CVAR_NETWORKSYNC);
		mapSpawnData.spawnUsercmds[0] = usercmdGen->TicCmd(latchedTic);
		mapSpawnData.spawnUsercmds[0].buttons = 0;
		if (!sys->SaveStateActive()) {
			skipWipe = false;
			mapLoadStep = 1;
			closeSaveAtFinish = loadingSaveGame;
			return true;
		}
		ExecuteMapChange(false);
		SetGUI(nullptr, nullptr);
		// the map load clears the flag when the game could not restore its state
		const bool restored = loadingSaveGame;
		CloseSaveFile();
		return !state || restored;
	}
	CloseSaveFile();
	return !state;
}

void kaSessionLocal::CloseSaveFile() {
	if (saveFile) {
		fileSystem->CloseFile(saveFile);
		saveFile = nullptr;
	}
	loadingSaveGame = false;
}

// ------------------------------------------------------------ quick saves

kaStr kaSessionLocal::QuickSaveName(int slot) {
	kaStr name = Session_Translate("#str_07178");
	if (slot >= 2) {
		name += va("%d", slot);
	}
	return name;
}

// The time of a slot's save, or FILE_NOT_FOUND_TIMESTAMP when it has none.
static fileTime_t SlotTime(const kaStr &name) {
	kaStr fileName = name;
	kaSessionLocal::ScrubSaveGameFileName(fileName);
	kaFile *f = OpenSaveRead(SavePath(fileName, ".save"));
	if (!f) {
		return FILE_NOT_FOUND_TIMESTAMP;
	}
	const fileTime_t time = f->Timestamp();
	fileSystem->CloseFile(f);
	return time;
}

// The first slot without a save, else the one with the oldest (the lower
// slot on equal times).
bool kaSessionLocal::QuickSave() {
	const int slots = com_numQuicksaves.GetInteger();
	int chosen = 1;
	bool seen = false;
	fileTime_t earliest = 0;
	for (int i = 1; i <= slots; i++) {
		const fileTime_t time = SlotTime(QuickSaveName(i));
		if (time == FILE_NOT_FOUND_TIMESTAMP) {
			chosen = i;
			break;
		}
		if (!seen || time < earliest) {
			seen = true;
			earliest = time;
			chosen = i;
		}
	}
	const kaStr name = QuickSaveName(chosen);
	if (!SaveGame(name, false, nullptr, nullptr)) {
		return false;
	}
	common->Printf("%s\n", name.c_str());
	return true;
}

// The slot with the newest save (slot 1 when none exists or on equal times).
bool kaSessionLocal::QuickLoad() {
	const int slots = com_numQuicksaves.GetInteger();
	int chosen = 1;
	bool seen = false;
	fileTime_t latest = 0;
	for (int i = 1; i <= slots; i++) {
		const fileTime_t time = SlotTime(QuickSaveName(i));
		if (time == FILE_NOT_FOUND_TIMESTAMP) {
			continue;
		}
		if (!seen || time > latest) {
			seen = true;
			latest = time;
			chosen = i;
		}
	}
	return LoadGame(QuickSaveName(chosen), nullptr);
}
