// Message boxes laid over the active GUI, and the developers' note-taking
// GUI. The frontend drives the core a frame at a time and no call may wait
// for the player: a box that would block answers at once instead, a box
// opened without waiting is answered a later frame (MessageBoxAnswer), and
// the download box follows its transfer frame by frame.
#include <cstring>

#include "framework/async/AsyncNetwork.h"
#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclManager.h"
#include "framework/services/RenderSystem.h"
#include "framework/services/UserInterface.h"
#include "framework/session/SessionLocal.h"
#include "kalib/LangDict.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"

namespace {

const char *Caption(const char *id) {
	const kaLangDict *lang = common->GetLanguageDict();
	return lang ? lang->GetString(id) : id;
}

// Where the note counter is kept, under the save path: the note GUI's
// counter must not reach outside the engine's own folders.
const char *NOTE_COUNTER_FILE = "viewnotes/notenumber.dat";

// The first base<nnnnn>.tga from number on that does not exist yet.
kaStr FreeScreenshotName(const char *base, int number) {
	kaStr name;
	for (int n = number < 0 ? 0 : number; n <= 99999; n++) {
		name = va("%s%05i.tga", base, n);
		if (fileSystem->ReadFile(name, nullptr, nullptr) < 0) {
			break;
		}
	}
	return name;
}

}  // namespace

// A box is open as long as one was shown and not answered, also when it
// opened over no GUI (no GUI to restore then). A download box whose transfer
// has ended gives way at once: the box its caller opens next (the transfer's
// result) must not wait for the session's frame to close it.
bool kaSessionLocal::BoxDialogSanityCheck() {
	UpdateDownloadBox();
	if (!common->IsInitialized()) {
		common->DPrintf("message box sanity check: !common->IsInitialized()\n");
		return false;
	}
	if (!guiMsg) {
		return false;
	}
	if (guiMsgRestore || msgActive) {
		common->DPrintf("message box sanity check: recursed\n");
		return false;
	}
	if (kaAsyncNetwork::serverDedicated.GetInteger()) {
		common->DPrintf("message box sanity check: not compatible with dedicated server\n");
		return false;
	}
	return true;
}

const char *kaSessionLocal::MessageBox(msgBoxType_t type, const char *message, const char *title, bool wait,
	const char *fire_yes, const char *fire_no, bool) {
	if (!message) message = "";
	if (!title) title = "";
	common->DPrintf("MessageBox: %s - %s\n", title, message);
	if (!BoxDialogSanityCheck()) {
		return nullptr;
	}

	guiMsg->SetStateString("title", title);
	guiMsg->SetStateString("message", message);
	const bool waitBox = type == MSGBOX_WAIT;
	guiMsg->SetStateString("visible_msgbox", waitBox ? "0" : "1");
	guiMsg->SetStateString("visible_waitbox", waitBox ? "1" : "0");
	guiMsg->SetStateString("visible_entry", "0");

	// mid, left, right captions and which of them show
	auto buttons = [this](const char *mid, const char *left, const char *right, const char *shown) {
		if (mid) guiMsg->SetStateString("mid", mid);
		if (left) guiMsg->SetStateString("left", left);
		if (right) guiMsg->SetStateString("right", right);
		guiMsg->SetStateString("visible_mid", shown[0] == '1' ? "1" : "0");
		guiMsg->SetStateString("visible_left", shown[1] == '1' ? "1" : "0");
		guiMsg->SetStateString("visible_right", shown[2] == '1' ? "1" : "0");
	};
	switch (type) {
		case MSGBOX_OK: buttons(Caption("#str_04339"), nullptr, nullptr, "100"); break;
		case MSGBOX_ABORT: buttons(Caption("#str_04340"), nullptr, nullptr, "100"); break;
		case MSGBOX_OK_CANCEL: buttons(nullptr, Caption("#str_04339"), Caption("#str_04340"), "011"); break;
		case MSGBOX_YES_NO: buttons(nullptr, Caption("#str_04341"), Caption("#str_04342"), "011"); break;
		case MSGBOX_PROMPT:
			buttons(nullptr, Caption("#str_04339"), Caption("#str_04340"), "011");
			guiMsg->SetStateString("visible_entry", "1");
			guiMsg->HandleNamedEvent("Prompt");
			break;
		case MSGBOX_INFO: buttons("", nullptr, nullptr, "000"); break;
		case MSGBOX_WAIT: break;
		default: common->Printf("kaSessionLocal::MessageBox: unknown msg box type\n"); break;
	}

	msgDownload = nullptr;
	msgCommands[0] = fire_yes ? fire_yes : "";
	msgCommands[1] = fire_no ? fire_no : "";
	guiMsgRestore = guiActive;
	guiActive = guiMsg;
	guiMsg->SetCursor(325, 290);
	guiActive->Activate(true, com_frameTime);
	msgActive = true;
	msgAnswer = -1;

	if (!wait || type == MSGBOX_OK || type == MSGBOX_ABORT || type == MSGBOX_INFO || type == MSGBOX_WAIT) {
		// open; its buttons answer later through the message GUI's commands
		return nullptr;
	}
	common->Warning("MessageBox: modal '%s' cannot block in a libretro core, answering no/cancel", title);
	msgActive = false;
	guiActive = guiMsgRestore;
	guiMsgRestore = nullptr;
	if (guiActive) {
		guiActive->Activate(true, com_frameTime);
	}
	msgCommands[0].Clear();
	return msgCommands[0].c_str();
}

void kaSessionLocal::HandleMsgCommands(const char *menuCommand) {
	if (guiActive != guiMsg) {
		// only the open box answers
		return;
	}
	const bool first = !kaStr::Icmp(menuCommand, "mid") || !kaStr::Icmp(menuCommand, "left");
	const bool second = !kaStr::Icmp(menuCommand, "right");
	if (msgDownload && first) {
		// the download box's one button aborts; the file system ends the
		// transfer on its next frame and the caller reads its status then
		if (!msgDownload->completed) {
			msgDownload->url.dlstatus = DL_ABORTING;
		}
		CloseBox();
		msgAnswer = 0;
		return;
	}
	if (!kaStr::Icmp(menuCommand, "stop")) {
		CloseBox();
	} else if (first || second) {
		CloseBox();
		msgAnswer = first ? 0 : 1;
		// the button's command runs as if the restored GUI had produced it
		const kaStr command = msgCommands[msgAnswer];
		DispatchCommand(guiActive, command);
	}
}

void kaSessionLocal::CloseBox() {
	msgAnswer = -1;
	msgActive = false;
	msgDownload = nullptr;
	guiActive = guiMsgRestore;
	guiMsgRestore = nullptr;
}

void kaSessionLocal::StopBox() {
	if (guiActive && guiActive == guiMsg) {
		HandleMsgCommands("stop");
	}
}

void kaSessionLocal::DownloadProgressBox(backgroundDownload_t *bgl, const char *title, int progressStart,
	int progressEnd) {
	if (!bgl || !BoxDialogSanityCheck()) {
		// the transfer runs on without a box
		return;
	}
	guiMsg->SetStateString("visible_msgbox", "1");
	guiMsg->SetStateString("visible_waitbox", "0");
	guiMsg->SetStateString("visible_entry", "0");
	guiMsg->SetStateString("mid", "Cancel");
	guiMsg->SetStateString("visible_mid", "1");
	guiMsg->SetStateString("visible_left", "0");
	guiMsg->SetStateString("visible_right", "0");
	guiMsg->SetStateString("title", title ? title : "");
	guiMsg->SetStateString("message", "Connecting..");

	msgCommands[0].Clear();
	msgCommands[1].Clear();
	guiMsgRestore = guiActive;
	guiActive = guiMsg;
	guiMsg->SetCursor(325, 290);
	guiActive->Activate(true, com_frameTime);
	msgActive = true;
	msgAnswer = -1;
	msgDownload = bgl;
	msgDownloadStart = progressStart;
	msgDownloadEnd = progressEnd;
	UpdateDownloadBox();
}

// The bytes so far, of how many when the server said, and the share of the
// whole set of transfers done; the box closes once the transfer has ended
// (done, failed or aborted), the previous GUI active again.
void kaSessionLocal::UpdateDownloadBox() {
	if (!msgDownload || !msgActive) {
		msgDownload = nullptr;
		return;
	}
	const urlDownload_t &url = msgDownload->url;
	if (msgDownload->completed) {
		if (guiActive == guiMsg) {
			CloseBox();
			if (guiActive) {
				guiActive->Activate(true, com_frameTime);
			}
		}
		msgDownload = nullptr;
		return;
	}
	if (url.dlstatus == DL_WAIT) {
		guiMsg->SetStateString("message", "Connecting..");
		return;
	}
	kaStr now, total;
	now.BestUnit("%.2f", float(url.dlnow), MEASURE_SIZE);
	kaStr text = now;
	if (url.dltotal > 0) {
		total.BestUnit("%.2f", float(url.dltotal), MEASURE_SIZE);
		const double done = url.dlnow < url.dltotal ? double(url.dlnow) / url.dltotal : 1.0;
		const int percent = msgDownloadStart + int((msgDownloadEnd - msgDownloadStart) * done);
		text = va("%s / %s (%d%%)", now.c_str(), total.c_str(), percent);
	}
	guiMsg->SetStateString("message", text.c_str());
}

// ------------------------------------------------------------ notes

void kaSessionLocal::HandleNoteCommands(const char *menuCommand) {
	kaUserInterface *notes = guiTakeNotes;
	guiActive = nullptr;
	if (kaStr::Icmp(menuCommand, "note") || !mapSpawned || !notes) {
		return;
	}

	int noteNumber = 1000;
	if (kaFile *file = fileSystem->OpenFileRead(NOTE_COUNTER_FILE)) {
		file->ReadInt(noteNumber);
		fileSystem->CloseFile(file);
	}

	kaStr noteFile = notes->GetStateString("notefile");
	if (!noteFile.Length()) {
		noteFile = cvarSystem->GetCVarString("ui_name");
	}
	kaStr siMap = mapSpawnData.serverInfo.GetString("si_map");
	siMap.StripFileExtension();

	kaStr base = "viewnotes/";
	kaStr severityFolder;
	kaStrList folders;
	if (!notes->GetStateInt("extended")) {
		base += "maps/" + siMap;
		folders.Append(base);
	} else {
		severityFolder = notes->GetStateInt("severity") == 1 ? "WishList_Viewnotes/" : "MustFix_Viewnotes/";
		base += severityFolder;
		const kaDecl *decl = declManager->FindType(DECL_ENTITYDEF, mapSpawnData.serverInfo.GetString("si_map"), false);
		const kaDeclEntityDef *mapDef = dynamic_cast<const kaDeclEntityDef *>(decl);
		base += mapDef ? kaStr(mapDef->dict.GetString("devname")) : siMap;
		const int people = notes->GetStateInt("person_numsel");
		if (people == 0) {
			folders.Append(base + "/Nobody");
		}
		for (int k = 0; k < people; k++) {
			const int sel = notes->GetStateInt(va("person_sel_%i", k));
			folders.Append(base + "/" + notes->GetStateString(va("person_item_%i", sel), "Nobody"));
		}
	}

	kaCVar *noPrint = cvarSystem->Find("con_noPrint");
	const bool printing = noPrint ? noPrint->GetBool() : false;
	if (noPrint) noPrint->SetBool(true);
	for (int i = 0; i < folders.Num(); i++) {
		const kaStr screenshot = FreeScreenshotName(folders[i] + "/" + noteFile, noteNumber);
		kaStr shortName = screenshot;
		shortName.StripPath();
		shortName.StripFileExtension();
		const kaStr record = severityFolder.Length() ? severityFolder + "viewNotes" : folders[i] + "/" + noteFile;
		cmdSystem->BufferCommandText(CMD_EXEC_NOW, va("recordViewNotes \"%s\" \"%s\" \"%s\"\n", record.c_str(),
													   shortName.c_str(), notes->GetStateString("note")));
		cmdSystem->ExecuteCommandBuffer();
		UpdateScreen(true);
		renderSystem->TakeScreenshot(renderSystem->GetScreenWidth(), renderSystem->GetScreenHeight(), screenshot, 1,
			nullptr);
	}
	noteNumber++;
	if (kaFile *file = fileSystem->OpenFileWrite(NOTE_COUNTER_FILE)) {
		file->WriteInt(noteNumber);
		fileSystem->CloseFile(file);
	}
	cmdSystem->BufferCommandText(CMD_EXEC_NOW, "closeViewNotes\n");
	if (noPrint) noPrint->SetBool(printing);
}
