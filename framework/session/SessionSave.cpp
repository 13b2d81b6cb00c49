// Save games as far as the session's frame and menus need them: the file
// names, and the save into a file the caller gives (the host's save states).
// Saves on disk and loading come with the save-game menus.
#include <cstring>

#include "framework/Common.h"
#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "framework/session/SessionLocal.h"
#include "kalib/LangDict.h"
#include "sound/sound.h"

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
	const kaDecl *decl = declManager ? declManager->FindType(DECL_MAPDEF, map, false) : nullptr;
	const kaDeclEntityDef *mapDef = dynamic_cast<const kaDeclEntityDef *>(decl);
	const kaLangDict *lang = common->GetLanguageDict();
	const char *name = mapDef && lang ? lang->GetString(mapDef->dict.GetString("name", map)) : map;
	return va("^3AutoSave:^0 %s", name);
}

// A save state is built while the host serialises: it opens no box, whatever
// GUI is up, and leaves the tics of the next frame as they were, so that a
// frontend that takes a state every frame changes nothing of the run.
bool kaSessionLocal::SaveGame(const char *, bool, const char *, kaFile *file) {
	if (!mapSpawned) {
		common->Printf("Not playing a game.\n");
		return false;
	}
	if (IsMultiplayer()) {
		common->Printf("Can't save during net play.\n");
		return false;
	}
	if (!file) {
		// saves on disk come with the save-game menus
		return false;
	}
	if (game && game->GetPersistentPlayerInfo(0).GetInt("health", "0") <= 0) {
		common->Printf("You must be alive to save the game\n");
		return false;
	}

	kaSoundWorld *playing = soundSystem ? soundSystem->GetPlayingSoundWorld() : nullptr;
	if (playing) {
		playing->Pause();
		soundSystem->SetPlayingSoundWorld(nullptr);
	}

	kaStr text = "skarn 3";
	file->WriteString(text);
	file->WriteInt(SAVEGAME_VERSION);
	file->WriteString(mapSpawnData.serverInfo.GetString("si_map"));
	for (int i = 0; i < SESSION_MAX_CLIENTS; i++) {
		if (game) {
			mapSpawnData.persistentPlayerInfo[i] = game->GetPersistentPlayerInfo(i);
		}
		mapSpawnData.persistentPlayerInfo[i].WriteToFileHandle(file);
	}
	if (game) {
		game->SaveGame(file);
	}

	if (playing) {
		soundSystem->SetPlayingSoundWorld(playing);
		playing->UnPause();
	}
	return true;
}

// Loading comes with the save-game menus: the file is taken and closed.
bool kaSessionLocal::LoadGame(const char *, kaFile *file) {
	if (file) {
		fileSystem->CloseFile(file);
	}
	return false;
}
