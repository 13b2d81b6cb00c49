// A pure server's archive check on the client, the download of the archives
// the server offers, and the check for a newer version through master 0.
//
// Everything here reads what a server or a master sent: lists are bounded by
// the tables they fill and end at the end of the packet, a downloaded
// archive lands in the player's own game folder under its own name (any
// folder the server names is dropped), written under a temporary name and
// taking its place only once it is whole and its checksum is the one the
// server's pure list asked for.
//
// Nothing here waits for the player or a transfer: the questions are boxes
// answered a later frame, and the transfers run one at a time, a step of
// the list each frame, shown by the session's download box.
#include <climits>
#include <cstring>

#include "framework/async/AsyncNetwork.h"
#include "framework/async/MasterMessage.h"
#include "kalib/Heap.h"
#include "kalib/LangDict.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/Common.h"
#include "kalib/services/Sys.h"

namespace {

const int VERSION_ANSWER_TIME = 2000;  // client ms master 0 has to announce an update
const int COPY_CHUNK = 1048576;
const char *const PARTIAL_SUFFIX = ".download";

// An address the platform may open in a web browser: the web's own schemes,
// never a local file or a program.
bool WebAddress(const char *url) {
	return !kaStr::Icmpn(url, "http://", 7) || !kaStr::Icmpn(url, "https://", 8);
}

void OpenWebAddress(const char *url) {
	if (!WebAddress(url)) {
		common->Warning("refused to open '%s': not a web address", url);
		return;
	}
	kaLib::sys->OpenURL(url, false);
}

void Tell(const char *message, const char *title) {
	session->MessageBox(MSGBOX_OK, message, title, true);
}

// The name a downloaded archive takes in the player's game folder: the last
// part of the server's name, which must name an archive.
bool LocalArchiveName(const kaStr &serverName, kaStr &name) {
	serverName.ExtractFileName(name);
	kaStr extension;
	name.ExtractFileExtension(extension);
	return name.Length() > 4 && !extension.Icmp("pk4");
}

// The transfer's reason for the player: the file system's text, or the
// status when it gave none.
const char *FailureReason(const urlDownload_t &url) {
	if (url.dlerror[0]) {
		return url.dlerror;
	}
	return url.dlstatus == DL_ABORTING ? "aborted" : "the transfer did not end";
}

void WriteChecksums(kaBitMsg &msg, const int checksums[MAX_PURE_PAKS]) {
	for (int i = 0; i < MAX_PURE_PAKS - 1 && checksums[i]; i++) {
		msg.WriteInt(checksums[i]);
	}
	msg.WriteInt(0);
}

}  // namespace

// ---------------------------------------------------------------- pure servers

void kaAsyncClient::ProcessPureMessage(const netadr_t from, const kaBitMsg &msg) {
	if (clientState != CS_CONNECTING) {
		common->Printf("clientState != CS_CONNECTING, pure msg ignored\n");
		return;
	}
	if (!ValidatePureServerChecksums(from, msg)) {
		return;
	}
	int checksums[MAX_PURE_PAKS];
	fileSystem->GetPureServerChecksums(checksums);
	byte buffer[MAX_MESSAGE_SIZE];
	kaBitMsg out;
	out.Init(buffer, sizeof(buffer));
	kaMasterMessage::BeginConnectionless(out, "pureClient");
	out.WriteInt(serverChallenge);
	out.WriteShort(clientId);
	WriteChecksums(out, checksums);
	SendConnectionless(from, out);
}

void kaAsyncClient::ProcessReliableMessagePure(const kaBitMsg &msg) {
	// closes the box that waits for the pure list
	session->SetGUI(nullptr, nullptr);
	if (msg.RemainingReadBits() < 32) {
		Malformed(serverAddress, "pure list");
		return;
	}
	const int initId = msg.ReadInt();
	if (initId != gameInitId) {
		common->DPrintf("ignoring pure server checksum from an outdated gameInitId (%d)\n", initId);
		return;
	}
	const int listStart = msg.GetReadCount();
	if (!ValidatePureServerChecksums(serverAddress, msg)) {
		return;
	}
	// a server without archives sends the empty list and expects no answer
	const bool emptyList = msg.GetReadCount() - listStart == 4;
	if (kaAsyncNetwork::verbose.GetInteger()) {
		common->Printf("received new pure server info. ExecuteMapChange and report back\n");
	}
	session->LoadServerMap();
	if (emptyList) {
		return;
	}
	int checksums[MAX_PURE_PAKS];
	fileSystem->GetPureServerChecksums(checksums);
	byte buffer[MAX_MESSAGE_SIZE];
	kaBitMsg out;
	out.Init(buffer, sizeof(buffer));
	out.WriteByte(CLIENT_RELIABLE_PURE);
	out.WriteInt(gameInitId);
	WriteChecksums(out, checksums);
	QueueReliable(out);
}

// A pure list holds at most 127 checksums and its terminating 0, as the
// server's own list does.
bool kaAsyncClient::ValidatePureServerChecksums(const netadr_t from, const kaBitMsg &msg) {
	int checksums[MAX_PURE_PAKS];
	for (int n = 0;; n++) {
		if (msg.RemainingReadBits() < 32) {
			Malformed(from, "pure list");
			return false;
		}
		const int checksum = msg.ReadInt();
		if (n == MAX_PURE_PAKS - 1 && checksum != 0) {
			common->Warning("MAX_PURE_PAKS ( %d ) exceeded in kaAsyncClient::ProcessPureMessage\n", MAX_PURE_PAKS);
			return false;
		}
		checksums[n] = checksum;
		if (!checksum) {
			break;
		}
	}
	int missing[MAX_PURE_PAKS];
	switch (fileSystem->SetPureServerChecksums(checksums, missing)) {
		case PURE_OK:
			return true;
		case PURE_RESTART:
			cmdSystem->BufferCommandText(CMD_EXEC_NOW, "disconnect");
			clientState = CS_RESTARTING;
			fileSystem->SetRestartChecksums(checksums);
			cmdSystem->BufferCommandText(CMD_EXEC_NOW, "reloadEngine");
			return false;
		case PURE_MISSING:
			// the list the downloads, once saved, make the search path
			memcpy(downloadPureChecksums, checksums, sizeof(downloadPureChecksums));
			MissingArchives(from, missing);
			return false;
	}
	return false;
}

void kaAsyncClient::MissingArchives(const netadr_t from, const int missing[MAX_PURE_PAKS]) {
	kaStr text;
	int count = 0;
	while (count < MAX_PURE_PAKS - 1 && missing[count]) {
		text += va("0x%x ", unsigned(missing[count]));
		count++;
	}
	const int allowDownload = kaAsyncNetwork::clientDownload.GetInteger();
	if (allowDownload && clientState < CS_CONNECTED) {
		common->DPrintf("missing %d paks: %s\n", count, text.c_str());
		const int id = GetDownloadRequest(missing, count);
		byte buffer[MAX_MESSAGE_SIZE];
		kaBitMsg out;
		out.Init(buffer, sizeof(buffer));
		kaMasterMessage::BeginConnectionless(out, "downloadRequest");
		out.WriteInt(serverChallenge);
		out.WriteShort(clientId);
		out.WriteInt(id);
		for (int i = 0; i < downloadCount; i++) {
			out.WriteInt(downloadChecksums[i + 1]);
		}
		out.WriteInt(0);
		SendConnectionless(from, out);
		return;
	}
	if (allowDownload) {
		// the archives are asked for during the new connection
		cmdSystem->BufferCommandText(CMD_EXEC_NOW, "reconnect");
		return;
	}
	kaStr message = va(Localized("#str_07210"), Sys_NetAdrToString(from));
	if (count) {
		message += va(Localized("#str_06751"), count, text.c_str());
	}
	common->Printf("%s", message.c_str());
	cmdSystem->BufferCommandText(CMD_EXEC_NOW, "disconnect");
	Tell(message.c_str(), Localized("#str_06735"));
}

// Slot 0 stands for the leading entry of the server's list (no separate game
// archive is asked for); the requested checksums follow with their 0. The
// same set asked for again keeps its id.
int kaAsyncClient::GetDownloadRequest(const int checksums[MAX_PURE_PAKS], int count) {
	if (count > MAX_PURE_PAKS - 2) {
		count = MAX_PURE_PAKS - 2;
	}
	if (count < 0) {
		count = 0;
	}
	if (downloadRequestId != -1 && count == downloadCount &&
		memcmp(checksums, downloadChecksums + 1, sizeof(int) * size_t(count)) == 0) {
		return downloadRequestId;
	}
	downloadChecksums[0] = 0;
	memcpy(downloadChecksums + 1, checksums, sizeof(int) * size_t(count));
	downloadChecksums[count + 1] = 0;
	downloadCount = count;
	const unsigned t = unsigned(kaLib::sys->GetMilliseconds());
	downloadRequestId = int((t * 69069u + 1u) & 0x7FFFu);
	return downloadRequestId;
}

// ---------------------------------------------------------------- the server's offer

void kaAsyncClient::ProcessDownloadInfoMessage(const netadr_t from, const kaBitMsg &msg) {
	if (msg.RemainingReadBits() < 40) {
		Malformed(from, "download info");
		return;
	}
	const int id = msg.ReadInt();
	const int type = msg.ReadByte();
	if (downloadRequestId == -1 || id != downloadRequestId) {
		common->Warning("bad download id from server, ignored");
		return;
	}
	downloadRequestId = -1;
	if (type == SERVER_DL_REDIRECT) {
		char url[1024];
		msg.ReadString(url, sizeof(url));
		cmdSystem->BufferCommandText(CMD_EXEC_NOW, "disconnect");
		downloadRedirect = url;
		Ask(QUESTION_REDIRECT, va(Localized("#str_07217"), url), Localized("#str_07218"));
		return;
	}
	if (type == SERVER_DL_LIST) {
		cmdSystem->BufferCommandText(CMD_EXEC_NOW, "disconnect");
		if (downloadList.Num()) {
			common->Warning("tried to process a download list while already busy downloading things");
			return;
		}
		bool allAvailable = true;
		bool leadingOffered = false;
		if (ReadDownloadList(msg, allAvailable, leadingOffered)) {
			DecideDownloads(allAvailable, leadingOffered);
			return;
		}
		Malformed(from, "download list");
		downloadList.Clear();
		downloadTotalBytes = 0;
	}
	cmdSystem->BufferCommandText(CMD_EXEC_NOW, "disconnect");
	Tell(Localized("#str_07223"), Localized("#str_07218"));
}

// False for a list that is cut, holds an unknown entry kind, more entries
// than were asked for, a negative size or a file name outside the save path.
bool kaAsyncClient::ReadDownloadList(const kaBitMsg &msg, bool &allAvailable, bool &leadingOffered) {
	downloadTotalBytes = 0;
	long long total = 0;
	int entries = 0;
	for (;; entries++) {
		if (msg.RemainingReadBits() < 8) {
			return false;
		}
		const int kind = msg.ReadByte();
		if (kind == SERVER_PAK_END) {
			break;
		}
		if (entries >= MAX_PURE_PAKS || (kind != SERVER_PAK_YES && kind != SERVER_PAK_NO)) {
			return false;
		}
		char name[1024];
		msg.ReadString(name, sizeof(name));
		kaStr local;
		pakDlEntry_t entry;
		entry.fileName = name;
		entry.size = 0;
		entry.checksum = 0;
		if (kind == SERVER_PAK_YES) {
			char url[1024];
			msg.ReadString(url, sizeof(url));
			if (msg.RemainingReadBits() < 32) {
				return false;
			}
			entry.size = msg.ReadInt();
			kaStr clean;
			if (!kaFileSystem::CleanRelativePath(name, clean) || !LocalArchiveName(clean, local)) {
				common->Warning("%s: refused download name '%s'", Sys_NetAdrToString(serverAddress), name);
				return false;
			}
			if (entry.size < 0 || (total += entry.size) > INT_MAX) {
				return false;
			}
			entry.fileName = clean;
			entry.url = url;
			entry.checksum = downloadChecksums[entries];
			common->Printf("download %s from %s ( 0x%x )\n", name, url, unsigned(entry.checksum));
			if (entries == 0) {
				leadingOffered = true;
			}
		} else if (entries > 0 || downloadChecksums[0] != 0) {
			common->Printf("no download offered for %s ( 0x%x )\n", name, unsigned(downloadChecksums[entries]));
			allAvailable = false;
		}
		downloadList.Append(entry);
	}
	downloadTotalBytes = int(total);
	// the leading entry is the server's own; the others answer the request
	const int answered = entries > 0 ? entries - 1 : 0;
	if (downloadCount > answered) {
		common->Printf("%d files were ignored by the server\n", downloadCount - answered);
		allAvailable = false;
	}
	return true;
}

// A kept list is worked off by HandleDownloads once no question is open.
void kaAsyncClient::DecideDownloads(bool allAvailable, bool leadingOffered) {
	cmdSystem->BufferCommandText(CMD_EXEC_NOW, "disconnect");
	downloadAllAvailable = allAvailable;
	if (downloadTotalBytes == 0) {
		downloadList.Clear();
		Tell(Localized("#str_07219"), Localized("#str_07218"));
		return;
	}
	if (leadingOffered) {
		Ask(QUESTION_LEADING, Localized("#str_07220"), Localized("#str_07221"));
	} else if (!allAvailable) {
		Answered(QUESTION_LEADING, true);
	} else if (kaAsyncNetwork::clientDownload.GetInteger() == 1) {
		kaStr total;
		total.BestUnit("%.2f", float(downloadTotalBytes), MEASURE_SIZE);
		Ask(QUESTION_ARCHIVES, va(Localized("#str_07224"), total.c_str()), Localized("#str_07218"));
	}
}

// ---------------------------------------------------------------- questions

// A box already open refuses the question, which then counts as a no (its
// answer is not this question's).
void kaAsyncClient::Ask(downloadQuestion_t question, const char *message, const char *title) {
	if (session->MessageBoxOpen()) {
		common->Warning("%s: another box is open, taken as no", title);
		Answered(question, false);
		return;
	}
	session->MessageBox(MSGBOX_YES_NO, message, title, false, "yes");
	if (session->MessageBoxOpen()) {
		downloadQuestion = question;
		return;
	}
	Answered(question, session->MessageBoxAnswer() == 0);
}

bool kaAsyncClient::TakeAnswer() {
	if (downloadQuestion == QUESTION_NONE) {
		return true;
	}
	if (session->MessageBoxOpen()) {
		return false;
	}
	const downloadQuestion_t question = downloadQuestion;
	downloadQuestion = QUESTION_NONE;
	Answered(question, session->MessageBoxAnswer() == 0);
	return downloadQuestion == QUESTION_NONE;
}

void kaAsyncClient::Answered(downloadQuestion_t question, bool yes) {
	switch (question) {
		case QUESTION_REDIRECT:
			if (yes) {
				OpenWebAddress(downloadRedirect.c_str());
			}
			break;
		case QUESTION_LEADING:
			if (!yes) {
				downloadList.Clear();
			} else if (!downloadAllAvailable) {
				// only some of the archives: asked again with the total
				kaStr total;
				total.BestUnit("%.2f", float(downloadTotalBytes), MEASURE_SIZE);
				Ask(QUESTION_ARCHIVES, va(Localized("#str_07222"), total.c_str()), Localized("#str_07218"));
			}
			break;
		case QUESTION_ARCHIVES:
			if (!yes) {
				downloadList.Clear();
			}
			break;
		case QUESTION_UPDATE:
			if (!yes) {
				updateState = UPDATE_DONE;
			} else if (!updateDirect) {
				OpenWebAddress(updateUrl.c_str());
				updateState = UPDATE_DONE;
			} else {
				DownloadUpdate();
			}
			break;
		case QUESTION_NONE:
			break;
	}
}

// ---------------------------------------------------------------- per frame

void kaAsyncClient::HandleDownloads() {
	if (!TakeAnswer()) {
		return;
	}
	if (updateState == UPDATE_SENT) {
		if (clientTime > updateRequestTime + VERSION_ANSWER_TIME) {
			updateState = UPDATE_DONE;
			if (updateAskedByUser) {
				Tell(Localized("#str_04839"), Localized("#str_04837"));
				updateAskedByUser = false;
			}
			common->DPrintf("No update available\n");
			return;
		}
		if (download.completed) {
			DownloadArchives();
		}
		return;
	}
	if (!download.completed) {
		return;
	}
	if (updateState == UPDATE_DOWNLOADING) {
		updateState = UPDATE_DONE;
		FinishUpdate();
		return;
	}
	if (updateState == UPDATE_READY) {
		HandleUpdate();
		return;
	}
	DownloadArchives();
}

void kaAsyncClient::DownloadArchives() {
	if (downloadTemporary && !downloadList.Num()) {
		// the list was given up while its transfer ran
		fileSystem->CloseFile(downloadTemporary);
		downloadTemporary = nullptr;
		download.f = nullptr;
		downloadNumber = 0;
		return;
	}
	if (downloadTemporary) {
		const bool saved = FinishArchive(downloadList[0]);
		if (!saved) {
			downloadList.Clear();
			downloadNumber = 0;
			return;
		}
		downloadedBytes += downloadList[0].size;
		downloadNumber++;
		downloadList.RemoveIndex(0);
	}
	if (!downloadList.Num() && !downloadNumber) {
		return;
	}
	if (!downloadNumber) {
		// counted in the titles: the archives that are transferred (the
		// server's leading entry, never offered, is not one)
		downloadedBytes = 0;
		downloadNumber = 1;
		downloadListCount = 0;
		for (int i = 0; i < downloadList.Num(); i++) {
			downloadListCount += !downloadList[i].url.IsEmpty();
		}
	}
	while (downloadList.Num() && downloadList[0].url.IsEmpty()) {
		downloadList.RemoveIndex(0);
	}
	if (!downloadList.Num()) {
		downloadNumber = 0;
		ArchivesDownloaded();
		return;
	}
	if (!StartArchive(downloadList[0])) {
		downloadList.Clear();
		downloadNumber = 0;
	}
}

bool kaAsyncClient::StartArchive(const pakDlEntry_t &entry) {
	common->Printf("start download for %s\n", entry.url.c_str());
	kaFile *temporary = fileSystem->MakeTemporaryFile();
	if (!temporary) {
		common->Warning("could not create temporary file");
		return false;
	}
	downloadTemporary = temporary;
	download.opcode = DLTYPE_URL;
	download.f = temporary;
	download.url.dlstatus = DL_WAIT;
	download.url.dlnow = 0;
	download.url.dltotal = entry.size;
	download.url.dlerror[0] = '\0';
	download.url.url = entry.url;
	download.completed = false;
	fileSystem->BackgroundDownload(&download);

	kaStr title = va(Localized("#str_07213"), entry.fileName.c_str());
	if (downloadListCount > 1) {
		title += va(" (%d/%d)", downloadNumber, downloadListCount);
	}
	int start = 0;
	int end = 100;
	if (downloadTotalBytes > 0) {
		start = int(double(downloadedBytes) * 100.0 / downloadTotalBytes);
		end = int((double(downloadedBytes) + entry.size) * 100.0 / downloadTotalBytes);
	}
	// follows the transfer frame by frame; HandleDownloads goes on once the
	// record is completed
	session->DownloadProgressBox(&download, title.c_str(), start, end);
	return true;
}

bool kaAsyncClient::FinishArchive(const pakDlEntry_t &entry) {
	kaFile *temporary = downloadTemporary;
	downloadTemporary = nullptr;
	download.f = nullptr;
	bool saved = false;
	if (download.url.dlstatus != DL_DONE) {
		common->Warning("download failed: %s", entry.url.c_str());
		if (download.url.dlerror[0]) {
			common->Warning("curl error: %s", download.url.dlerror);
		}
		Tell(va("%s\n%s", Localized("#str_07215"), FailureReason(download.url)), Localized("#str_07216"));
	} else {
		common->Printf("file downloaded\n");
		saved = SaveArchive(entry, temporary);
	}
	fileSystem->CloseFile(temporary);
	return saved;
}

// The engine reloads with the server's list as its search (the new archives
// are found when the file system starts again), then connects again.
void kaAsyncClient::ArchivesDownloaded() {
	fileSystem->SetRestartChecksums(downloadPureChecksums);
	cmdSystem->BufferCommandText(CMD_EXEC_APPEND, "reloadEngine\nreconnect\n");
}

// The transfer copied next to its place under a temporary name, checked, and
// only then moved into place.
bool kaAsyncClient::SaveArchive(const pakDlEntry_t &entry, kaFile *temporary) {
	kaStr name;
	if (!LocalArchiveName(entry.fileName, name)) {
		return false;
	}
	const kaStr target = fileSystem->RelativePathToOSPath(name.c_str(), "fs_savepath");
	const kaStr partial = target + PARTIAL_SUFFIX;
	temporary->Seek(0, FS_SEEK_END);
	const int length = temporary->Tell();
	temporary->Seek(0, FS_SEEK_SET);
	if (length != entry.size) {
		common->Warning("download of %s is %d bytes of %d", entry.fileName.c_str(), length, entry.size);
		Tell(Localized("#str_07215"), Localized("#str_07216"));
		return false;
	}
	fileSystem->CreateOSPath(partial.c_str());
	kaFile *out = fileSystem->OpenExplicitFileWrite(partial.c_str());
	if (!out) {
		common->Warning("could not open %s for writing", partial.c_str());
		Tell(Localized("#str_07215"), Localized("#str_07216"));
		return false;
	}
	byte *chunk = static_cast<byte *>(Mem_Alloc(COPY_CHUNK));
	bool whole = true;
	for (int done = 0; done < length && whole;) {
		const int n = length - done < COPY_CHUNK ? length - done : COPY_CHUNK;
		const int got = temporary->Read(chunk, n);
		if (got != n) {
			common->Warning("short read %d of %d in kaFileSystem::HandleDownload", got, n);
			whole = false;
		} else if (out->Write(chunk, n) != n) {
			common->Warning("short write of %d in kaFileSystem::HandleDownload", n);
			whole = false;
		}
		done += n;
	}
	Mem_Free(chunk);
	fileSystem->CloseFile(out);
	if (!whole) {
		fileSystem->RemoveOSPath(partial.c_str());
		Tell(Localized("#str_07215"), Localized("#str_07216"));
		return false;
	}
	const int checksum = fileSystem->ValidateDownloadPakForChecksum(partial.c_str());
	if (!checksum || checksum != entry.checksum) {
		Tell(va(Localized("#str_07214"), checksum, entry.checksum), "Download failed");
		fileSystem->RemoveOSPath(partial.c_str());
		return false;
	}
	if (!fileSystem->RenameOSPath(partial.c_str(), target.c_str())) {
		common->Warning("could not move %s into place", target.c_str());
		fileSystem->RemoveOSPath(partial.c_str());
		Tell(Localized("#str_07215"), Localized("#str_07216"));
		return false;
	}
	common->Printf("saved as %s\n", target.c_str());
	return true;
}

// ---------------------------------------------------------------- the version check

void kaAsyncClient::SendVersionCheck(bool fromMenu) {
	if (updateState != UPDATE_NONE && !fromMenu) {
		common->DPrintf("up-to-date check was already performed\n");
		return;
	}
	// a port that does not open is reported; the request goes out regardless
	InitPort();
	const netadr_t master = kaAsyncNetwork::GetMasterAddress();
	if (master.type != NA_BAD) {
		byte buffer[MAX_MESSAGE_SIZE];
		kaBitMsg msg;
		msg.Init(buffer, sizeof(buffer));
		kaMasterMessage::WriteVersionCheck(msg, cvarSystem->GetCVarString("si_version"),
			cvarSystem->GetCVarString("com_guid"));
		SendConnectionless(master, msg);
	}
	common->DPrintf("sent a version check request\n");
	updateState = UPDATE_SENT;
	updateAskedByUser = fromMenu;
	updateRequestTime = clientTime;
}

void kaAsyncClient::SendVersionDLUpdate(int state) {
	const netadr_t master = kaAsyncNetwork::GetMasterAddress();
	if (master.type == NA_BAD) {
		return;
	}
	byte buffer[MAX_MESSAGE_SIZE];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	kaMasterMessage::WriteVersionDL(msg, versionDLState_t(state));
	SendConnectionless(master, msg);
}

void kaAsyncClient::ProcessVersionMessage(const netadr_t from, const kaBitMsg &msg) {
	if (updateState != UPDATE_SENT) {
		common->Printf("ProcessVersionMessage: version reply, != UPDATE_SENT\n");
		return;
	}
	masterNewVersion_t version;
	if (!kaMasterMessage::ReadNewVersion(msg, version)) {
		Malformed(from, "version answer");
		return;
	}
	common->Printf("A new version is available\n");
	updateMessage = version.message;
	updateDirect = version.directDownload;
	updateUrl = version.url;
	updateMime = version.fileKind;
	updateFallbackUrl = version.fallbackUrl;
	updateState = UPDATE_READY;
}

void kaAsyncClient::HandleUpdate() {
	Ask(QUESTION_UPDATE, updateMessage.c_str(), Localized("#str_04330"));
}

// The update goes to the save path under the last part of its URL; the
// client neither opens nor starts it.
void kaAsyncClient::DownloadUpdate() {
	updateUrl.ExtractFileName(updateFileName);
	kaStr clean;
	if (updateFileName == ".." || !kaFileSystem::CleanRelativePath(updateFileName.c_str(), clean)) {
		common->Warning("refused update file name '%s'", updateFileName.c_str());
		updateState = UPDATE_DONE;
		return;
	}
	updateFile = fileSystem->OpenFileWrite(updateFileName.c_str(), "fs_savepath");
	if (!updateFile) {
		common->Warning("could not open %s for the update", updateFileName.c_str());
		updateState = UPDATE_DONE;
		return;
	}
	download.opcode = DLTYPE_URL;
	download.f = updateFile;
	download.completed = false;
	download.url.dlstatus = DL_WAIT;
	download.url.dlnow = 0;
	download.url.dltotal = 0;
	download.url.dlerror[0] = '\0';
	download.url.url = updateUrl;
	fileSystem->BackgroundDownload(&download);
	updateState = UPDATE_DOWNLOADING;
	SendVersionDLUpdate(VERSION_DL_STARTED);
	// HandleDownloads finishes the update once the record is completed
	session->DownloadProgressBox(&download, va("Downloading %s\n", updateFileName.c_str()), 0, 100);
}

void kaAsyncClient::FinishUpdate() {
	download.f = nullptr;
	if (download.url.dlstatus == DL_DONE) {
		SendVersionDLUpdate(VERSION_DL_SUCCEEDED);
		const kaStr path = updateFile->GetFullPath();
		fileSystem->CloseFile(updateFile);
		updateFile = nullptr;
		Tell(va(Localized("#str_04333"), path.c_str()), Localized("#str_04334"));
		return;
	}
	if (download.url.dlerror[0]) {
		common->Warning("update download failed. curl error: %s", download.url.dlerror);
	}
	SendVersionDLUpdate(VERSION_DL_FAILED);
	fileSystem->CloseFile(updateFile);
	updateFile = nullptr;
	fileSystem->RemoveFile(updateFileName.c_str());
	Tell(va("%s\n%s", Localized("#str_04335"), FailureReason(download.url)), Localized("#str_04336"));
	if (updateFallbackUrl.Length()) {
		OpenWebAddress(updateFallbackUrl.c_str());
	} else {
		common->Printf("no fallback URL\n");
	}
}
