#include "vesk/commands/ViewNotes.h"

#include <memory>

#include "framework/services/UserInterface.h"
#include "kalib/Lexer.h"
#include "kalib/services/File.h"
#include "kalib/services/FileSystem.h"
#include "vesk/Game_local.h"
#include "vesk/player/Player.h"

namespace {

kaPlayer *LocalPlayer() {
	kaEntity *player = gameLocal.GetLocalPlayer();
	return player && player->IsType(kaPlayer::Type) ? static_cast<kaPlayer *>(player) : nullptr;
}

void ShowComments(kaPlayer *player, const char *text) {
	if (player->hud) {
		player->hud->SetStateString("viewcomments", text);
		player->hud->HandleNamedEvent("showViewComments");
	}
}

void HideComments(kaPlayer *player) {
	if (player->hud) {
		player->hud->HandleNamedEvent("hideViewComments");
	}
}

// The note file being shown; its read position is where the cycle stands.
// It outlives map changes, as the notes of one map may be shown on the next
// until they run out, and goes with the game's commands (its file is the
// file system's, which must still be there).
std::unique_ptr<kaLexer> parser;

kaLexer &NotesParser() {
	if (!parser) {
		parser.reset(new kaLexer(LEXER_ERRORS_AS_WARNINGS | LEXER_NO_STRING_CONCAT | LEXER_NO_STRING_ESCAPES |
			LEXER_ALLOW_PATH_NAMES));
	}
	return *parser;
}

}  // namespace

void Cmd_RecordViewNotes_f(const kaCmdArgs &args) {
	if (args.Argc() <= 3) {
		return;
	}
	kaPlayer *player = LocalPlayer();
	if (!player) {
		return;
	}
	kaVec3 origin;
	kaMat3 axis;
	player->GetViewPos(origin, axis);

	kaStr name = args.Argv(1);
	name.SetFileExtension(".txt");
	// the file system refuses a name that would leave the game's folders
	if (kaFile *file = fileSystem->OpenFileAppend(name.c_str(), false, "fs_cdpath")) {
		file->WriteFloatString("\"view\"\t( %s )\t( %s )\r\n", origin.ToString(2), axis.ToString(2));
		file->WriteFloatString("\"comments\"\t\"%s: %s\"\r\n\r\n", args.Argv(2), args.Argv(3));
		fileSystem->CloseFile(file);
	}

	kaStr shown = args.Argv(1);
	shown.StripLeading("viewnotes/");
	shown += " -- Loc: ";
	shown += origin.ToString(2);
	shown += "\n";
	shown += args.Argv(3);
	ShowComments(player, shown.c_str());
}

void Cmd_ShowViewNotes_f(const kaCmdArgs &args) {
	kaPlayer *player = LocalPlayer();
	if (!player) {
		return;
	}
	kaLexer &parser = NotesParser();
	if (!parser.IsLoaded()) {
		kaStr mapName = gameLocal.GetMapName();
		mapName.StripFileExtension();
		kaStr name = kaStr("viewnotes/") + mapName + "/" + (args.Argc() > 1 ? args.Argv(1) : "comments");
		name.SetFileExtension(".txt");
		if (!parser.LoadFile(name.c_str())) {
			gameLocal.Printf("No view notes for %s\n", gameLocal.GetMapName());
			return;
		}
	}
	kaVec3 origin;
	kaMat3 axis;
	kaToken comment;
	if (parser.ExpectTokenString("view") && parser.Parse1DMatrix(3, origin.ToFloatPtr()) &&
		parser.Parse1DMatrix(9, axis.ToFloatPtr()) && parser.ExpectTokenString("comments") &&
		parser.ReadToken(&comment)) {
		ShowComments(player, comment.c_str());
		player->Teleport(origin, axis.ToAngles(), nullptr);
		return;
	}
	// past the last note: the next call starts from the first again
	parser.FreeSource();
	HideComments(player);
}

void ShutdownViewNotes() {
	parser.reset();
}

void Cmd_CloseViewNotes_f(const kaCmdArgs &) {
	kaPlayer *player = LocalPlayer();
	if (!player) {
		return;
	}
	if (player->hud) {
		player->hud->SetStateString("viewcomments", "");
	}
	HideComments(player);
}
