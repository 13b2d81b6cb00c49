// The file system: game directories, archives and the files in them.
//
// Relative paths name a file in the game directories; in one game directory
// loose files win over pk4 archives and a later archive name over an earlier
// one, and a mod ("fs_game") wins over its base ("fs_game_base"), which wins
// over the base game. Operating-system paths name a file outside that search.
#pragma once

#include <cstring>

#include "kalib/Str.h"
#include "kalib/containers/List.h"
#include "kalib/services/File.h"

class kaDict;

// The most archives a pure list holds, with its 0 terminator.
const int MAX_PURE_PAKS = 128;

// The names a listing found, relative to the listed folder unless asked for
// as full relative paths.
class kaFileList {
public:
	const char *GetBasePath() const { return basePath.c_str(); }
	int GetNumFiles() const { return list.Num(); }
	const char *GetFile(int index) const { return list[index].c_str(); }
	const kaStrList &GetList() const { return list; }

	kaStr basePath;
	kaStrList list;
};

// The mod directories found beside the base game, with their descriptions.
class kaModList {
	friend class kaFileSystemLocal;
public:
	int GetNumMods() const { return mods.Num(); }
	const char *GetMod(int index) const { return mods[index]; }
	const char *GetDescription(int index) const { return descriptions[index]; }

private:
	kaStrList mods;
	kaStrList descriptions;
};

enum fsPureReply_t {
	PURE_OK,       // every archive present and in use
	PURE_RESTART,  // present, but a restart of the file system is needed
	PURE_MISSING,  // some archives are missing
};

enum findFile_t {
	FIND_NO,
	FIND_YES,
	FIND_ADDON,  // only in an add-on archive that is not loaded
};

enum dlType_t {
	DLTYPE_URL = 0,   // download from an http:// URL into the record's file
	DLTYPE_FILE = 1,  // read part of an open file into memory
};

enum dlStatus_t {
	DL_WAIT = 0,
	DL_INPROGRESS = 1,
	DL_DONE = 2,
	DL_ABORTING = 3,
	DL_FAILED = 4,
};

struct fileDownload_t {
	int position = 0;  // byte offset in the file
	int length = 0;    // bytes to read
	void *buffer = nullptr;
};

struct urlDownload_t {
	kaStr url;
	char dlerror[1024] = {};
	errorCause_t dlcause = CAUSE_UNSPECIFIED;  // what failed, beside dlerror's words
	int dltotal = 0;
	int dlnow = 0;
	int dlstatus = DL_WAIT;
};

// A background transfer. The caller fills it and hands it to
// BackgroundDownload; the file system sets completed on the main thread.
// Until then the record, its file and its buffer belong to the file system.
// A record given up with OrphanBackgroundDownload is deleted, its file closed
// and its buffer freed with Mem_Free: make the record with new and the buffer
// with Mem_Alloc.
struct backgroundDownload_t {
	backgroundDownload_t *next = nullptr;  // the caller's own chaining
	dlType_t opcode = DLTYPE_FILE;
	kaFile *f = nullptr;
	fileDownload_t file;
	urlDownload_t url;
	bool completed = false;
};

class kaFileSystem {
public:
	virtual ~kaFileSystem() {}

	// Start-up builds the search paths from the fs_ variables; Restart builds
	// them again (applying the restart checksums); Shutdown finishes every
	// background transfer and closes the archives.
	virtual void Init() {}
	virtual void Restart() {}
	virtual void Shutdown(bool reloading) { (void)reloading; }
	virtual bool IsInitialized() const { return false; }
	// After Init: false when no search path holds anything the game could
	// read (no archive opened, no loose file or folder); why then names the
	// folders searched and the first archive that could not be opened.
	virtual bool FoundGameFiles(kaStr &why) const { (void)why; return true; }
	// True while files are copied between search paths (never here).
	virtual bool PerformingCopyFiles() const { return false; }

	// Reads a whole file through the search paths into a buffer with a 0 byte
	// after the data; returns its length, or -1 when it is missing (buffer null).
	// With a null buffer pointer only the length and time stamp are given.
	virtual int ReadFile(const char *relativePath, void **buffer, fileTime_t *timestamp = nullptr) = 0;
	virtual void FreeFile(void *buffer) = 0;
	// A read-only view of a whole file, or null; each view is a borrow.
	virtual const void *GetFileView(const char *relativePath, int *length, fileTime_t *timestamp) = 0;
	virtual void ReleaseFileView(const void *view) = 0;
	// Writes the bytes as the file under the directory the named variable holds.
	virtual int WriteFile(const char *relativePath, const void *buffer, int size,
		const char *basePath = "fs_savepath") { (void)relativePath, (void)buffer, (void)size, (void)basePath; return -1; }
	virtual void RemoveFile(const char *relativePath) { (void)relativePath; }
	virtual kaFile *OpenFileRead(const char *relativePath, bool allowCopyFiles = true,
		const char *gameDir = nullptr) = 0;
	virtual kaFile *OpenExplicitFileRead(const char *osPath) = 0;
	virtual kaFile *OpenFileWrite(const char *relativePath, const char *basePath = "fs_savepath") = 0;
	virtual kaFile *OpenFileAppend(const char *relativePath, bool sync = false,
		const char *basePath = "fs_savepath") { (void)relativePath, (void)sync, (void)basePath; return nullptr; }
	virtual kaFile *OpenExplicitFileWrite(const char *osPath) = 0;
	// A new temporary file opened for reading and writing, or null.
	virtual kaFile *MakeTemporaryFile() { return nullptr; }
	// Flushes, closes and deletes the file object; null is ignored.
	virtual void CloseFile(kaFile *f) = 0;
	virtual bool FileIsInPAK(const char *relativePath) { (void)relativePath; return false; }
	virtual findFile_t FindFile(const char *path, bool scheduleAddons = false) {
		(void)path, (void)scheduleAddons;
		return FIND_NO;
	}

	// The files below relativePath (not in its subfolders) whose names end in
	// extension, or its subfolders when extension is "/", over all search
	// paths without repeats; names relative to the folder unless
	// fullRelativePath. Freed with FreeFileList. A file system that cannot
	// list answers an empty list.
	virtual kaFileList *ListFiles(const char *relativePath, const char *extension, bool sort = false,
		bool fullRelativePath = false, const char *gameDir = nullptr) {
		(void)relativePath, (void)extension, (void)sort, (void)fullRelativePath, (void)gameDir;
		return new kaFileList;
	}
	virtual void FreeFileList(kaFileList *fileList) { delete fileList; }
	virtual kaModList *ListMods() { return nullptr; }
	virtual void FreeModList(kaModList *modList) { delete modList; }
	virtual int GetNumMaps() { return 0; }
	virtual const kaDict *GetMapDecl(int index) { (void)index; return nullptr; }
	virtual void FindMapScreenshot(const char *path, char *buf, int len) {
		(void)path;
		if (buf && len > 0) buf[0] = '\0';
	}
	virtual bool HasVESK() const { return false; }
	bool HasVesk() const { return HasVESK(); }

	// <value of the named variable>/<game directory>/<relative path>, and back.
	virtual const char *RelativePathToOSPath(const char *relativePath, const char *basePath = "fs_devpath") {
		(void)basePath;
		return relativePath;
	}
	// The path relative to the game directories; the input itself when it lies
	// in none of them.
	virtual const char *OSPathToRelativePath(const char *osPath) { return osPath; }
	// Creates the missing directories of an operating-system path.
	virtual void CreateOSPath(const char *osPath) { (void)osPath; }
	// Moves a whole file to another operating-system path, replacing what is
	// there; false when it could not be moved.
	virtual bool RenameOSPath(const char *from, const char *to) { (void)from, (void)to; return false; }
	virtual void RemoveOSPath(const char *osPath) { (void)osPath; }

	// A relative path the file system lets callers name: forward slashes, no
	// leading slash, no ".." component and no drive or other ':' that would
	// leave the game directories. The cleaned path, or false.
	static bool CleanRelativePath(const char *path, kaStr &out) {
		if (!path || !path[0]) {
			return false;
		}
		out = path;
		out.BackSlashesToSlashes();
		if (out[0] == '/' || out.Find(':') >= 0) {
			return false;
		}
		const char *p = out.c_str();
		while (*p) {
			const char *end = strchr(p, '/');
			const size_t n = end ? size_t(end - p) : strlen(p);
			if (n == 2 && p[0] == '.' && p[1] == '.') {
				return false;
			}
			p += n;
			if (*p == '/') {
				p++;
			}
		}
		return true;
	}
	// The path of a loadable library; always "" here.
	virtual void FindDLL(const char *basename, char dllPath[1024]) { (void)basename; dllPath[0] = '\0'; }

	// Bytes read through the file system so far.
	virtual int GetReadCount() = 0;
	virtual void ResetReadCount() {}
	virtual void AddToReadCount(int count) { (void)count; }
	// The load census: operating-system probes that missed, archive entries
	// opened and file views borrowed.
	virtual void GetIOStats(int &osProbeMiss, int &pakOpen, int &viewBorrow) {
		osProbeMiss = pakOpen = viewBorrow = 0;
	}
	virtual void ResetIOStats() {}

	// Background transfers on the file system's worker thread.
	virtual void BackgroundDownload(backgroundDownload_t *bgl) { if (bgl) bgl->completed = true; }
	virtual bool BackgroundDownloadAvailable() { return false; }
	virtual void CompleteBackgroundDownloads() {}
	virtual void OrphanBackgroundDownload(backgroundDownload_t *bgl) { (void)bgl; }
	// Takes a Mem_Alloc buffer and frees it once written; false leaves it with
	// the caller.
	virtual bool WriteFileInBackground(const char *relativePath, void *buffer, int size,
		const char *basePath = "fs_savepath") {
		(void)relativePath, (void)buffer, (void)size, (void)basePath;
		return false;
	}
	// 1 when a whole-file read into the prefetch cache started or is pending.
	virtual int PrefetchFile(const char *relativePath) { (void)relativePath; return 0; }
	virtual void ClearPrefetches() {}
	virtual int GetPrefetchHits() { return 0; }

	// Pure archives: the checksums of the archives in use, compared with a
	// server's list.
	virtual void UpdatePureServerChecksums() {}
	virtual void GetPureServerChecksums(int checksums[MAX_PURE_PAKS]) { checksums[0] = 0; }
	virtual fsPureReply_t SetPureServerChecksums(const int pureChecksums[MAX_PURE_PAKS],
		int missingChecksums[MAX_PURE_PAKS]) {
		(void)pureChecksums;
		missingChecksums[0] = 0;
		return PURE_OK;
	}
	virtual void SetRestartChecksums(const int pureChecksums[MAX_PURE_PAKS]) { (void)pureChecksums; }
	virtual void ClearPureChecksums() {}
	// Client: the checksum of a downloaded archive, 0 when it is not one.
	virtual int ValidateDownloadPakForChecksum(const char *osPath) { (void)osPath; return 0; }
	// Server: the size of the archive with that checksum and its relative name,
	// when it may be downloaded; else 0.
	virtual int ValidateDownloadPakForChecksum(int checksum, char path[1024]) {
		(void)checksum;
		path[0] = '\0';
		return 0;
	}
};

extern kaFileSystem *fileSystem;
