// The file system's worker thread: reads of open files, whole-file writes and
// prefetches move in chunks on it while the main thread goes on. Requests and
// completions pass through two rings of job pointers; only the main thread
// allocates engine memory, frees it, prints or touches the caller's records.
// The worker sees a job only between taking it from the request ring and
// putting it into the completion ring. A write's file takes its name on the
// worker as soon as its bytes are out, so that nothing but the temporary file
// of an unfinished write is ever left behind; the main thread finishes the
// jobs each frame (CompleteBackgroundDownloads), reporting a failed write and
// freeing its buffer.
#include "framework/files/FileSystemLocal.h"
#include "kalib/services/Common.h"

#include <cstring>

#include <file/file_path_io.h>
#include <rthreads/rthreads.h>
#include <streams/bgread.h>
#include <streams/file_stream.h>

#include "kalib/Heap.h"

// The stop flag's value; larger than any chunk, so a stopped read tells itself
// apart from a short one by what bgread_read returns.
static const int STOP_REQUESTED = BGREAD_CHUNK + 1;

struct fsBackgroundJob {
	enum Kind { READ, WRITE, PREFETCH };
	Kind kind = READ;
	// the transfer, read by the worker
	filestream_handle *stream = nullptr;
	rzip_file *zip = nullptr;
	void *buffer = nullptr;
	int offset = 0;
	int length = 0;
	retro_atomic_i32 cancel{0};
	// written by the worker
	int pos = 0;
	bool started = false;
	bool done = false;
	bool committed = false;  // a write's file has taken its name
	// the main thread's
	backgroundDownload_t *request = nullptr;
	kaFile *file = nullptr;
	kaStr path;
	void *prefetch = nullptr;
	bool orphaned = false;
};

// ---------------------------------------------------------------- the worker

void kaFileSystemLocal::StartWorker() {
	const uint32_t ringBytes = MAX_BACKGROUND_JOBS * sizeof(fsBackgroundJob *);
	stopWorker.store(0);
	outstanding = 0;
	if (!retro_spsc_init(&requests, ringBytes) || !retro_spsc_init(&completions, ringBytes)
		|| !retro_eventcount_init(&workToDo) || !retro_eventcount_init(&workDone)
		|| !(worker = sthread_create(WorkerLoop, this))) {
		common->Warning("kaFileSystemLocal: no background I/O thread; transfers run at once");
		retro_spsc_free(&requests);
		retro_spsc_free(&completions);
		worker = nullptr;
	}
}

void kaFileSystemLocal::WorkerLoop(void *self) {
	kaFileSystemLocal *fs = static_cast<kaFileSystemLocal *>(self);
	sthread_setname("fs worker");
	for (;;) {
		fsBackgroundJob *job;
		if (retro_spsc_read(&fs->requests, &job, sizeof(job)) == sizeof(job)) {
			RunJob(job, &fs->stopWorker);
			// once handed back the job is the main thread's, which may free it
			const bool done = job->done;
			retro_spsc_write(&fs->completions, &job, sizeof(job));
			retro_eventcount_notify(&fs->workDone);
			if (!done) {
				break;  // stopped: the main thread finishes the rest
			}
			continue;
		}
		const uint32_t ticket = retro_eventcount_prepare_wait(&fs->workToDo);
		if (retro_spsc_read_avail(&fs->requests) >= sizeof(job)) {
			retro_eventcount_cancel_wait(&fs->workToDo);
			continue;
		}
		if (fs->stopWorker.load(std::memory_order_acquire)) {
			retro_eventcount_cancel_wait(&fs->workToDo);
			break;
		}
		retro_eventcount_commit_wait(&fs->workToDo, ticket);
	}
}

// Moves the job's bytes; with a stop flag it may leave them half moved, and
// then done stays false so that the job can be resumed.
void kaFileSystemLocal::RunJob(fsBackgroundJob *job, const retro_atomic_i32 *stop) {
	if (!job->started) {
		job->started = true;
		if (job->kind != fsBackgroundJob::WRITE) {
			const bool placed = job->zip ? rzip_file_seek(job->zip, job->offset) == 0
				: filestream_seek(job->stream, job->offset, RETRO_VFS_SEEK_POSITION_START) >= 0;
			if (!placed) {
				job->pos = -1;
				job->done = true;
				return;
			}
		}
	}
	if (job->kind == fsBackgroundJob::WRITE) {
		bgread_write(job->stream, job->buffer, job->length, &job->pos, stop);
		const bool stopped = stop && stop->load(std::memory_order_acquire) && job->pos >= 0 && job->pos < job->length;
		job->done = !stopped;
		if (job->done) {
			// closed and renamed at once, or the temporary file removed
			job->committed = filestream_commit_atomic(job->stream, job->path.c_str(), job->pos == job->length) == 0;
			job->stream = nullptr;
		}
		return;
	}
	const int result = bgread_read(job->stream, job->zip, job->buffer, job->length, &job->pos, &job->cancel, stop);
	job->done = !(result == STOP_REQUESTED && job->pos >= 0 && job->pos < job->length);
}

void kaFileSystemLocal::StopWorker() {
	if (!worker) {
		return;
	}
	stopWorker.store(STOP_REQUESTED, std::memory_order_release);
	retro_eventcount_notify(&workToDo);
	sthread_join(worker);
	worker = nullptr;
	// the worker is gone: what it left half done and what it never took are
	// finished here, in order
	fsBackgroundJob *job;
	while (retro_spsc_read(&completions, &job, sizeof(job)) == sizeof(job)) {
		if (!job->done) {
			RunJob(job, nullptr);
		}
		FinishJob(job);
	}
	while (retro_spsc_read(&requests, &job, sizeof(job)) == sizeof(job)) {
		RunJob(job, nullptr);
		FinishJob(job);
	}
	retro_spsc_free(&requests);
	retro_spsc_free(&completions);
	retro_eventcount_free(&workToDo);
	retro_eventcount_free(&workDone);
}

bool kaFileSystemLocal::QueueJob(fsBackgroundJob *job) {
	if (!worker || outstanding >= MAX_BACKGROUND_JOBS
		|| retro_spsc_write(&requests, &job, sizeof(job)) != sizeof(job)) {
		return false;
	}
	outstanding++;
	queued.push_back(job);
	retro_eventcount_notify(&workToDo);
	return true;
}

// The stream or archive entry behind a file the worker can read.
bool kaFileSystemLocal::SourceOf(kaFile *f, fsBackgroundJob *job) {
	if (kaFile_Permanent *p = dynamic_cast<kaFile_Permanent *>(f)) {
		job->stream = p->GetStream();
		return job->stream != nullptr;
	}
	if (kaFile_InZip *z = dynamic_cast<kaFile_InZip *>(f)) {
		// the worker must not print: the entry only records its failures
		job->zip = z->GetEntry();
		rzip_file_set_quiet(job->zip, 1);
		return true;
	}
	return false;
}

// An archive entry that failed while the worker read it, reported now.
void kaFileSystemLocal::ReportEntryFailure(kaFile *f, bool restoreWarnings) {
	kaFile_InZip *z = dynamic_cast<kaFile_InZip *>(f);
	if (!z) {
		return;
	}
	const int error = rzip_file_error(z->GetEntry());
	if (error == RZIP_ERROR_CRC) {
		common->Warning("%s: CRC mismatch", z->GetFullPath());
	} else if (error != RZIP_ERROR_NONE) {
		common->Warning("%s: inflate error", z->GetFullPath());
	}
	if (restoreWarnings) {
		rzip_file_set_quiet(z->GetEntry(), 0);
	}
}

// --------------------------------------------------------- finished jobs

void kaFileSystemLocal::FinishJob(fsBackgroundJob *job) {
	for (size_t i = 0; i < queued.size(); i++) {
		if (queued[i] == job) {
			queued.erase(queued.begin() + long(i));
			outstanding--;
			break;
		}
	}
	const bool complete = job->pos == job->length;
	switch (job->kind) {
		case fsBackgroundJob::READ:
			ReportEntryFailure(job->request->f, !job->orphaned);
			if (job->orphaned) {
				FreeOrphan(job->request);
			} else {
				job->request->completed = true;
			}
			break;
		case fsBackgroundJob::WRITE:
			if (!job->committed || !complete) {
				common->Warning("kaFileSystemLocal::WriteFileInBackground: failed to write %s", job->path.c_str());
			}
			Mem_Free(job->buffer);
			break;
		case fsBackgroundJob::PREFETCH: {
			ReportEntryFailure(job->file, false);
			delete job->file;
			if (job->orphaned) {
				Mem_Free(job->buffer);
				break;
			}
			fsPrefetch *prefetch = static_cast<fsPrefetch *>(job->prefetch);
			prefetch->file = nullptr;
			prefetch->ready = true;
			prefetch->failed = !complete;
			break;
		}
	}
	delete job;
}

// Also called each frame by the common frame, so that finished writes give
// back their buffers and their slots.
void kaFileSystemLocal::CompleteBackgroundDownloads() {
	PumpURLDownloads();
	if (!worker) {
		return;
	}
	fsBackgroundJob *job;
	while (retro_spsc_read(&completions, &job, sizeof(job)) == sizeof(job)) {
		FinishJob(job);
	}
}

// ------------------------------------------------------------ the requests

void kaFileSystemLocal::BackgroundDownload(backgroundDownload_t *bgl) {
	if (!bgl) {
		return;
	}
	bgl->completed = false;
	if (bgl->opcode == DLTYPE_URL) {
		StartURLDownload(bgl);
		return;
	}
	if (bgl->opcode != DLTYPE_FILE) {
		bgl->completed = true;
		return;
	}
	fsBackgroundJob *job = new fsBackgroundJob;
	job->request = bgl;
	job->buffer = bgl->file.buffer;
	job->offset = bgl->file.position;
	job->length = bgl->file.length;
	if (bgl->f && bgl->file.length > 0 && SourceOf(bgl->f, job) && QueueJob(job)) {
		return;
	}
	delete job;
	// nothing to queue it on: read at once
	if (bgl->f) {
		ReportEntryFailure(bgl->f, true);
		if (bgl->f->Seek(bgl->file.position, FS_SEEK_SET) == 0 && bgl->file.length > 0) {
			bgl->f->Read(bgl->file.buffer, bgl->file.length);
		}
	}
	bgl->completed = true;
}

bool kaFileSystemLocal::BackgroundDownloadAvailable() {
	return worker && outstanding < MAX_BACKGROUND_JOBS;
}

void kaFileSystemLocal::FreeOrphan(backgroundDownload_t *bgl) {
	CloseFile(bgl->f);
	Mem_Free(bgl->file.buffer);
	delete bgl;
}

void kaFileSystemLocal::OrphanBackgroundDownload(backgroundDownload_t *bgl) {
	if (!bgl) {
		return;
	}
	for (fsBackgroundJob *job : queued) {
		if (job->kind == fsBackgroundJob::READ && job->request == bgl) {
			// the read is dropped as soon as the worker looks at it again
			job->orphaned = true;
			job->cancel.store(1, std::memory_order_release);
			return;
		}
	}
	FreeOrphan(bgl);
}

bool kaFileSystemLocal::WriteFileInBackground(const char *relativePath, void *buffer, int size, const char *basePath) {
	kaStr osPath;
	if (!BackgroundDownloadAvailable() || !buffer || size < 0 || !WritePath(relativePath, basePath, osPath)) {
		return false;
	}
	kaStr dir = osPath;
	dir.StripFilename();
	path_mkdir(dir.c_str());
	filestream_handle *stream = filestream_open_atomic(osPath.c_str());
	if (!stream) {
		return false;
	}
	fsBackgroundJob *job = new fsBackgroundJob;
	job->kind = fsBackgroundJob::WRITE;
	job->stream = stream;
	job->buffer = buffer;
	job->length = size;
	job->path = osPath;
	if (!QueueJob(job)) {
		filestream_commit_atomic(stream, osPath.c_str(), false);
		delete job;
		return false;
	}
	return true;
}

// --------------------------------------------------------------- prefetches

kaFileSystemLocal::fsPrefetch *kaFileSystemLocal::FindPrefetch(const char *relativePath) {
	for (fsPrefetch *p : prefetches) {
		if (FilenameCompare(p->name.c_str(), relativePath) == 0) {
			return p;
		}
	}
	return nullptr;
}

int kaFileSystemLocal::PrefetchFile(const char *relativePath) {
	if (!relativePath || !relativePath[0] || strlen(relativePath) >= 256 || kaStr::CheckExtension(relativePath, ".cfg")) {
		return 0;
	}
	if (FindPrefetch(relativePath)) {
		return 1;
	}
	if (!BackgroundDownloadAvailable() || int(prefetches.size()) >= MAX_PREFETCHES) {
		return 0;
	}
	kaFile *f = OpenFileRead(relativePath);
	if (!f) {
		return 0;
	}
	const int length = f->Length();
	fsBackgroundJob *job = new fsBackgroundJob;
	job->kind = fsBackgroundJob::PREFETCH;
	job->file = f;
	job->length = length;
	if (length < 0 || prefetchBytes + length > MAX_PREFETCH_BYTES || !SourceOf(f, job)) {
		delete job;
		delete f;
		return 0;
	}
	fsPrefetch *prefetch = new fsPrefetch;
	prefetch->name = relativePath;
	prefetch->name.BackSlashesToSlashes();
	prefetch->file = f;
	prefetch->length = length;
	prefetch->time = f->Timestamp();
	prefetch->buffer = static_cast<char *>(Mem_Alloc(length + 1));
	prefetch->buffer[length] = '\0';
	job->buffer = prefetch->buffer;
	job->prefetch = prefetch;
	if (!QueueJob(job)) {
		Mem_Free(prefetch->buffer);
		delete prefetch;
		delete job;
		delete f;
		return 0;
	}
	prefetches.push_back(prefetch);
	prefetchBytes += length;
	return 1;
}

void kaFileSystemLocal::WaitForPrefetch(fsPrefetch *prefetch) {
	while (!prefetch->ready) {
		const uint32_t ticket = retro_eventcount_prepare_wait(&workDone);
		if (retro_spsc_read_avail(&completions) > 0) {
			retro_eventcount_cancel_wait(&workDone);
		} else {
			retro_eventcount_commit_wait(&workDone, ticket);
		}
		CompleteBackgroundDownloads();
	}
}

// Takes the prefetch out of the cache; its buffer is the caller's after this.
void kaFileSystemLocal::FreePrefetch(fsPrefetch *prefetch) {
	for (size_t i = 0; i < prefetches.size(); i++) {
		if (prefetches[i] == prefetch) {
			prefetches.erase(prefetches.begin() + long(i));
			break;
		}
	}
	prefetchBytes -= prefetch->length;
	delete prefetch;
}

void kaFileSystemLocal::ClearPrefetches() {
	while (!prefetches.empty()) {
		fsPrefetch *prefetch = prefetches.back();
		if (!prefetch->ready) {
			for (fsBackgroundJob *job : queued) {
				if (job->prefetch == prefetch) {
					job->orphaned = true;
					job->cancel.store(1, std::memory_order_release);
				}
			}
		} else {
			Mem_Free(prefetch->buffer);
		}
		FreePrefetch(prefetch);
	}
}
