// The file system's implementation: search paths over game directories and
// pk4 archives, the file views, the background worker and the pure lists.
#pragma once

#include <deque>
#include <vector>

#include <file/rzip.h>
#include <queues/retro_spsc.h>
#include <rthreads/retro_atomic.h>
#include <rthreads/retro_eventcount.h>

#include "kalib/Dict.h"
#include "kalib/containers/HashIndex.h"
#include "kalib/services/FileSystem.h"

struct sthread_handle;
struct fsBackgroundJob;
struct fsUrlTransfer;

class kaFileSystemLocal : public kaFileSystem {
public:
	// At most this many background transfers are outstanding.
	static constexpr int MAX_BACKGROUND_JOBS = 32;
	// At most this many files, and bytes, are held by the prefetch cache.
	static constexpr int MAX_PREFETCHES = 16;
	static constexpr int MAX_PREFETCH_BYTES = 64 << 20;
	// Inflate states shared by the main thread and the worker.
	static constexpr int INFLATE_POOL_SIZE = 4;

	~kaFileSystemLocal() override;

	void Init() override;
	void Restart() override;
	void Shutdown(bool reloading) override;
	bool IsInitialized() const override { return initialized; }
	bool FoundGameFiles(kaStr &why) const override;

	int ReadFile(const char *relativePath, void **buffer, fileTime_t *timestamp = nullptr) override;
	void FreeFile(void *buffer) override;
	const void *GetFileView(const char *relativePath, int *length, fileTime_t *timestamp) override;
	void ReleaseFileView(const void *view) override;
	int WriteFile(const char *relativePath, const void *buffer, int size,
		const char *basePath = "fs_savepath") override;
	void RemoveFile(const char *relativePath) override;
	kaFile *OpenFileRead(const char *relativePath, bool allowCopyFiles = true,
		const char *gameDir = nullptr) override;
	kaFile *OpenExplicitFileRead(const char *osPath) override;
	kaFile *OpenFileWrite(const char *relativePath, const char *basePath = "fs_savepath") override;
	kaFile *OpenFileAppend(const char *relativePath, bool sync = false,
		const char *basePath = "fs_savepath") override;
	kaFile *OpenExplicitFileWrite(const char *osPath) override;
	kaFile *MakeTemporaryFile() override;
	void CloseFile(kaFile *f) override;
	bool FileIsInPAK(const char *relativePath) override;
	findFile_t FindFile(const char *path, bool scheduleAddons = false) override;

	kaFileList *ListFiles(const char *relativePath, const char *extension, bool sort = false,
		bool fullRelativePath = false, const char *gameDir = nullptr) override;
	kaModList *ListMods() override;
	int GetNumMaps() override;
	const kaDict *GetMapDecl(int index) override;
	void FindMapScreenshot(const char *path, char *buf, int len) override;
	bool HasVESK() const override;

	const char *RelativePathToOSPath(const char *relativePath, const char *basePath = "fs_devpath") override;
	const char *OSPathToRelativePath(const char *osPath) override;
	void CreateOSPath(const char *osPath) override;
	bool RenameOSPath(const char *from, const char *to) override;
	void RemoveOSPath(const char *osPath) override;

	int GetReadCount() override { return readCount; }
	void ResetReadCount() override { readCount = 0; }
	void AddToReadCount(int count) override { readCount += count; }
	void GetIOStats(int &osProbeMiss, int &pakOpen, int &viewBorrow) override;
	void ResetIOStats() override;

	void BackgroundDownload(backgroundDownload_t *bgl) override;
	bool BackgroundDownloadAvailable() override;
	void CompleteBackgroundDownloads() override;
	void OrphanBackgroundDownload(backgroundDownload_t *bgl) override;
	bool WriteFileInBackground(const char *relativePath, void *buffer, int size,
		const char *basePath = "fs_savepath") override;
	int PrefetchFile(const char *relativePath) override;
	void ClearPrefetches() override;
	int GetPrefetchHits() override { return prefetchHits; }

	void UpdatePureServerChecksums() override;
	void GetPureServerChecksums(int checksums[MAX_PURE_PAKS]) override;
	fsPureReply_t SetPureServerChecksums(const int pureChecksums[MAX_PURE_PAKS],
		int missingChecksums[MAX_PURE_PAKS]) override;
	void SetRestartChecksums(const int pureChecksums[MAX_PURE_PAKS]) override;
	void ClearPureChecksums() override;
	int ValidateDownloadPakForChecksum(const char *osPath) override;
	int ValidateDownloadPakForChecksum(int checksum, char path[1024]) override;

	// 0 when the two names are equal under the rules for file names: letter
	// case and the kind of slash do not count.
	static int FilenameCompare(const char *s1, const char *s2);

	// The map declarations, from the declaration manager once it runs: their
	// count, and map i's keys with its "path" (false when it has none).
	typedef int (*mapCount_t)();
	typedef bool (*mapDecl_t)(int index, kaDict &keys);
	void SetMapQuery(mapCount_t count, mapDecl_t decl) { mapCount = count, mapDecl = decl; }

	// The search paths, highest precedence first, as "dir" or "dir/archive.pk4".
	int NumSearchPaths() const { return int(searchPaths.size()); }
	kaStr SearchPathName(int index) const;

private:
	struct fsPack {
		kaStr osPath;
		kaStr gameDir;
		kaStr name;           // the archive's file name
		rzip_archive *archive = nullptr;
		kaHashIndex hash;     // entry indexes by name
		std::vector<int> files;  // the entries found by name, in directory order
		std::vector<bool> checked;  // stored entries whose CRC a view has checked
		int checksum = 0;
		int length = 0;
		fileTime_t time = 0;
		bool referenced = false;
	};
	struct fsSearchPath {
		kaStr dir;            // <base path>/<game dir>
		kaStr gameDir;
		fsPack *pack = nullptr;
	};
	// Where Locate found a file.
	struct fsFound {
		const fsSearchPath *path = nullptr;
		int entry = -1;       // in the path's archive
		kaStr osPath;         // of a loose file
	};
	struct fsView {
		const void *data;
		struct filestream_handle *stream;  // a mapped loose file
		void *copy;                        // an inflated entry
	};

	void AddGameDirectory(const char *basePath, const char *gameDir);
	fsPack *LoadPack(const char *osPath, const char *gameDir, const char *name);
	void FreePacks();
	bool Locate(const char *relativePath, const char *gameDir, fsFound &found);
	kaFile *OpenFound(const char *relativePath, const fsFound &found, bool quiet);
	int FindInPack(const fsPack &pack, const char *relativePath) const;
	bool CheckStoredEntry(fsPack &pack, int entry);
	bool WritePath(const char *relativePath, const char *basePath, kaStr &osPath);
	const char *CurrentGameDir() const;
	const char *BaseGameDir() const;
	void ListDirectory(const char *dir, bool folders, const char *extension, std::vector<kaStr> &names) const;

	static void ArchiveWarning(void *user, const char *archive, const char *entry, const char *problem);
	// Whether a loose search path's folder holds a file (other than an
	// archive) or a folder.
	bool HoldsLooseFiles(const char *dir) const;
	static int ArchiveChecksum(const rzip_archive *archive);
	bool IsPure(const fsPack &pack) const;

	// A whole file read ahead on the worker, waiting to be asked for.
	struct fsPrefetch {
		kaStr name;
		kaFile *file = nullptr;  // open until the read completes
		char *buffer = nullptr;
		int length = 0;
		fileTime_t time = FILE_NOT_FOUND_TIMESTAMP;
		bool ready = false;
		bool failed = false;
	};

	void StartWorker();
	void StopWorker();
	static void WorkerLoop(void *self);
	bool QueueJob(fsBackgroundJob *job);
	static void RunJob(fsBackgroundJob *job, const retro_atomic_i32 *stop);
	void FinishJob(fsBackgroundJob *job);
	static bool SourceOf(kaFile *f, fsBackgroundJob *job);
	void ReportEntryFailure(kaFile *f, bool restoreWarnings);
	void FreeOrphan(backgroundDownload_t *bgl);
	fsPrefetch *FindPrefetch(const char *relativePath);
	void WaitForPrefetch(fsPrefetch *prefetch);
	void FreePrefetch(fsPrefetch *prefetch);

	bool initialized = false;
	kaStr firstArchiveProblem;  // of this Init, for FoundGameFiles
	std::vector<fsSearchPath> searchPaths;
	std::vector<fsPack *> packs;
	std::vector<fsView> views;
	rzip_pool *inflatePool = nullptr;
	mapCount_t mapCount = nullptr;
	mapDecl_t mapDecl = nullptr;
	std::deque<kaDict> mapKeys;  // each map's keys as last asked for; a deque keeps them in place
	kaStr pathBuffer;
	int readCount = 0;
	int osProbeMiss = 0;
	int pakOpen = 0;
	int viewBorrow = 0;
	int temporaryFiles = 0;
	std::vector<int> pureChecksums;     // the archives searched, all when empty
	std::vector<int> restartChecksums;  // the list the next restart applies
	std::vector<int> serverChecksums;   // the archives the current map read

	// the background worker: requests and completions pass through the rings
	sthread_handle *worker = nullptr;
	retro_spsc requests = {};
	retro_spsc completions = {};
	retro_eventcount workToDo = {};   // the worker sleeps on it
	retro_eventcount workDone = {};   // the main thread waits on it for a prefetch
	retro_atomic_i32 stopWorker{0};
	int outstanding = 0;
	std::vector<fsBackgroundJob *> queued;  // every job not yet finished, for orphans
	std::vector<fsUrlTransfer *> urlTransfers;  // downloads from URLs under way
	// the downloads from URLs (FileSystemURL.cpp)
	void StartURLDownload(backgroundDownload_t *bgl);
	void EndURLDownload(
		backgroundDownload_t *bgl, int status, const char *error, errorCause_t cause = CAUSE_UNSPECIFIED);
	bool ReadURLHeader(fsUrlTransfer &transfer, kaStr &error, errorCause_t &cause);
	bool PumpURLDownload(fsUrlTransfer &transfer);
	void PumpURLDownloads();
	void StopURLDownloads();
	std::vector<fsPrefetch *> prefetches;
	int prefetchBytes = 0;
	int prefetchHits = 0;
};

extern kaFileSystemLocal fileSystemLocal;
