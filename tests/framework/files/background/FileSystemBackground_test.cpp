/*
 * Exercises the file system's worker: queued reads, writes in the background and prefetched files.
 * Request builds a record, BackgroundDownload hands it over, and WaitFor calls
 * CompleteBackgroundDownloads until the record is marked completed; only then may a test look at
 * the bytes and Free it. Buffers come from the engine heap because ownership can pass to the file
 * system. Queue slots are shared by reads and writes, and a finished transfer keeps its slot until
 * the main thread collects it.
 */
#include "framework/files/FileSystemLocal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "framework/files/FileSystemFixture.h"
#include "kalib/Heap.h"
#include "support/Pk4Bytes.h"
#include "support/TempDir.h"

namespace {

std::string Text(size_t n, unsigned seed) { return FixtureText(n, seed); }

// The real file system with its worker over a fixture tree: a loose file and
// a deflated and a stored entry, each 1 MB.
class BackgroundTest : public FileSystemFixture {
protected:
	void SetUp() override {
		FileSystemFixture::SetUp();
		tree.Write("base/loose.bin", Text(1000000, 1));
		kaPk4Writer w;
		w.Add("deflated.bin", Text(1000000, 2), kaPk4Writer::DEFLATED);
		w.Add("stored.bin", Text(1000000, 3), kaPk4Writer::STORED);
		w.Add("damaged.bin", Text(300000, 4), kaPk4Writer::DEFLATED);
		Pk4Bytes z{w.Finish()};
		// Entry 2 is damaged.bin, whose CRC in the archive is replaced while its data stay intact.
		z.PutBoth32(2, 16, 0xBAD);
		tree.Write("base/pak000.pk4", z.bytes);
		fileSystem->Init();
	}
	// A record reading length bytes at position of the file, buffer and file
	// the file system's to free.
	static backgroundDownload_t *Request(const char *path, int position, int length) {
		backgroundDownload_t *r = new backgroundDownload_t;
		r->opcode = DLTYPE_FILE;
		r->f = fileSystem->OpenFileRead(path);
		r->file.position = position;
		r->file.length = length;
		// Taken from the engine heap, not with new, because either Free or the file system, for an
		// orphaned record, releases it.
		r->file.buffer = Mem_Alloc(length);
		return r;
	}
	// For records that are completed and still belong to the test. An orphaned record is the file
	// system's and must not come here.
	static void Free(backgroundDownload_t *r) {
		fileSystem->CloseFile(r->f);
		Mem_Free(r->file.buffer);
		delete r;
	}
	// Collects finished transfers on this thread as a frame would. After 60 seconds it returns
	// without reporting a failure, so a test that depends on the result has to check completed
	// itself.
	static void WaitFor(const std::vector<backgroundDownload_t *> &records) {
		const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
		for (;;) {
			fileSystem->CompleteBackgroundDownloads();
			bool all = true;
			for (const backgroundDownload_t *r : records) all = all && r->completed;
			if (all || std::chrono::steady_clock::now() > give_up) break;
			std::this_thread::yield();
		}
	}
	static std::string Bytes(const backgroundDownload_t *r) {
		return std::string(static_cast<const char *>(r->file.buffer), size_t(r->file.length));
	}
};

TEST_F(BackgroundTest, ThirtyTwoReadsQueueAndTheNextReadsAtOnce) {
	const char *paths[] = { "loose.bin", "deflated.bin", "stored.bin" };
	const unsigned seeds[] = { 1, 2, 3 };
	std::vector<backgroundDownload_t *> records;
	EXPECT_TRUE(fileSystem->BackgroundDownloadAvailable());
	for (int i = 0; i < 33; i++) {
		// The last record starts at 32 * 20000 = 640000 and ends at 940000, inside the 1000000
		// bytes, so no read comes up short.
		const int which = i % 3, position = i * 20000;
		const bool available = fileSystem->BackgroundDownloadAvailable();
		// Nothing is collected inside this loop. Even reads the worker has finished keep their
		// slots, which makes the limit of 32 exact whatever the timing.
		EXPECT_EQ(available, i < 32) << i;
		backgroundDownload_t *r = Request(paths[which], position, 300000);
		fileSystem->BackgroundDownload(r);
		EXPECT_EQ(r->completed, !available) << "the 33rd is read before the call returns";
		records.push_back(r);
	}
	WaitFor(records);
	for (int i = 0; i < 33; i++) {
		ASSERT_TRUE(records[size_t(i)]->completed) << i;
		// The seed follows the file: record 4, for example, is deflated.bin from 80000 on, made
		// with seed 2.
		EXPECT_EQ(Bytes(records[size_t(i)]), Text(1000000, seeds[i % 3]).substr(size_t(i) * 20000, 300000)) << i;
		Free(records[size_t(i)]);
	}
	EXPECT_TRUE(fileSystem->BackgroundDownloadAvailable());
	EXPECT_TRUE(services.common.warnings.empty());
}

TEST_F(BackgroundTest, OrphansAreFreedWhenTheirReadsFinish) {
	backgroundDownload_t *early = Request("deflated.bin", 0, 1000000);
	backgroundDownload_t *late = Request("stored.bin", 100, 1000);
	fileSystem->BackgroundDownload(early);
	fileSystem->BackgroundDownload(late);
	// From here on the record, its file and its buffer belong to the file system, and early must
	// not be touched again.
	fileSystem->OrphanBackgroundDownload(early);  // still running, or queued
	WaitFor({late});
	EXPECT_EQ(Bytes(late), Text(1000000, 3).substr(100, 1000));
	// The bytes were compared beforehand because this call frees the record immediately.
	fileSystem->OrphanBackgroundDownload(late);   // finished: freed at once
	backgroundDownload_t *never = Request("loose.bin", 0, 10);
	fileSystem->OrphanBackgroundDownload(never);  // never queued
	// the leak checker sees whether the early record went; draining finishes it
	fileSystemLocal.Shutdown(false);
	EXPECT_TRUE(services.common.warnings.empty());
}

TEST_F(BackgroundTest, FailuresOfEntriesAreReportedOnCompletion) {
	// A CRC covers the whole entry, so the read asks for all 300000 bytes, the point at which the
	// mismatch can be known.
	backgroundDownload_t *r = Request("damaged.bin", 0, 300000);
	fileSystem->BackgroundDownload(r);
	WaitFor({r});
	// The warning appears through the main thread's completion call. The record stays the test's
	// and is freed normally.
	EXPECT_EQ(services.common.warnings,
		std::vector<std::string>{tree.Path("base/pak000.pk4") + "/damaged.bin: CRC mismatch"});
	Free(r);

	backgroundDownload_t url;
	url.opcode = DLTYPE_URL;
	url.url.url = "http://example.invalid/x.pk4";
	fileSystem->BackgroundDownload(&url);
	// The failure is final when the call returns, with no completion call in between, so no
	// reference to this record on the stack stays in the queue.
	EXPECT_TRUE(url.completed);
	EXPECT_EQ(url.url.dlstatus, DL_FAILED);
	EXPECT_STRNE(url.url.dlerror, "");
}

TEST_F(BackgroundTest, WritesInTheBackgroundAndTheirRefusal) {
	const std::string data = Text(700000, 9);
	void *buffer = Mem_Alloc(int(data.size()));
	memcpy(buffer, data.data(), data.size());
	// On success the buffer passes to the file system, so the test frees neither this one nor the
	// second.
	ASSERT_TRUE(fileSystem->WriteFileInBackground("shots/a.bin", buffer, int(data.size())));
	void *second = Mem_Alloc(3);
	memcpy(second, "new", 3);
	ASSERT_TRUE(fileSystem->WriteFileInBackground("shots/b.bin", second, 3, "fs_savepath"));

	// with every slot taken the caller keeps its buffer
	std::vector<backgroundDownload_t *> records;
	// Takes whatever slots the two writes have left. The loop ends because no slot is returned
	// without a completion call.
	while (fileSystem->BackgroundDownloadAvailable()) {
		records.push_back(Request("deflated.bin", 0, 1000000));
		fileSystem->BackgroundDownload(records.back());
	}
	void *refused = Mem_Alloc(4);
	EXPECT_FALSE(fileSystem->WriteFileInBackground("shots/c.bin", refused, 4));
	// The refused write left ownership here, so the test has to free the buffer.
	Mem_Free(refused);
	WaitFor(records);
	for (backgroundDownload_t *r : records) Free(r);
	// Shutdown finishes pending writes, so the files can be read back straight afterwards.
	fileSystemLocal.Shutdown(false);
	EXPECT_EQ(TempDir::Read(tree.Path("save/base/shots/a.bin")), data);
	EXPECT_EQ(TempDir::Read(tree.Path("save/base/shots/b.bin")), "new");
	EXPECT_FALSE(TempDir::Exists(tree.Path("save/base/shots/c.bin")));
}

// Written files take their names on the worker as soon as their bytes are
// out: a crash after that never finds only a temporary file. Their buffers
// and slots wait for the main thread, which the frame calls each time.
TEST_F(BackgroundTest, WrittenFilesTakeTheirNamesBeforeTheMainThreadLooks) {
	std::vector<std::string> paths;
	for (int i = 0; fileSystem->BackgroundDownloadAvailable(); i++) {
		// Each file has its own seed and name, so contents swapped between two writes would be
		// noticed.
		const std::string data = Text(20000, unsigned(10 + i));
		void *buffer = Mem_Alloc(int(data.size()));
		memcpy(buffer, data.data(), data.size());
		const std::string name = "shots/" + std::to_string(i) + ".bin";
		ASSERT_TRUE(fileSystem->WriteFileInBackground(name.c_str(), buffer, int(data.size())));
		paths.push_back(tree.Path("save/base/" + name));
	}
	ASSERT_EQ(paths.size(), 32u);
	const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	// Looks only at the disk and makes no completion call, which shows that the worker renames the
	// files without the main thread's help.
	const auto allThere = [&paths] {
		for (const std::string &path : paths) {
			if (!TempDir::Exists(path)) return false;
		}
		return true;
	};
	while (!allThere() && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
	for (size_t i = 0; i < paths.size(); i++) {
		EXPECT_EQ(TempDir::Read(paths[i]), Text(20000, unsigned(10 + i))) << paths[i];
		EXPECT_FALSE(TempDir::Exists(paths[i] + ".tmp")) << paths[i];
	}
	EXPECT_FALSE(fileSystem->BackgroundDownloadAvailable()) << "the slots are the main thread's to give back";
	while (!fileSystem->BackgroundDownloadAvailable() && std::chrono::steady_clock::now() < give_up) {
		// Slots come back only through this call; the loop stops once at least one is free.
		fileSystem->CompleteBackgroundDownloads();
		std::this_thread::yield();
	}
	EXPECT_TRUE(fileSystem->BackgroundDownloadAvailable());
	EXPECT_TRUE(services.common.warnings.empty());
}

// Shutdown finishes whatever is queued or half done on the main thread.
TEST_F(BackgroundTest, ShutdownDrainsEveryTransfer) {
	std::vector<backgroundDownload_t *> records;
	// Far more data than the worker is likely to have read by the time of the shutdown, with even
	// records on the loose file and odd ones on the deflated entry.
	for (int i = 0; i < 12; i++) {
		records.push_back(Request(i % 2 ? "deflated.bin" : "loose.bin", 0, 1000000));
		fileSystem->BackgroundDownload(records.back());
	}
	const std::string data = Text(2000000, 5);
	void *buffer = Mem_Alloc(int(data.size()));
	memcpy(buffer, data.data(), data.size());
	ASSERT_TRUE(fileSystem->WriteFileInBackground("late.bin", buffer, int(data.size())));
	// Returns with all records completed. They are still the test's, unlike orphans, and each one
	// is freed below.
	fileSystemLocal.Shutdown(false);
	for (size_t i = 0; i < records.size(); i++) {
		EXPECT_TRUE(records[i]->completed) << i;
		EXPECT_EQ(Bytes(records[i]), Text(1000000, i % 2 ? 2 : 1)) << i;
		Free(records[i]);
	}
	EXPECT_EQ(TempDir::Read(tree.Path("save/base/late.bin")), data);
	// After the shutdown no transfer is accepted, even though none is in progress.
	EXPECT_FALSE(fileSystem->BackgroundDownloadAvailable());
}

TEST_F(BackgroundTest, PrefetchedFilesServeReadFile) {
	EXPECT_EQ(fileSystem->PrefetchFile("stored.bin"), 1);
	// Names compare without case, so this finds the prefetch already asked for.
	EXPECT_EQ(fileSystem->PrefetchFile("STORED.bin"), 1) << "already pending";
	EXPECT_EQ(fileSystem->PrefetchFile("loose.bin"), 1);
	int length = 0;
	// A file with an outstanding prefetch gives no view, although it exists; ReadFile is the way
	// to collect it.
	EXPECT_EQ(fileSystem->GetFileView("stored.bin", &length, nullptr), nullptr) << "read it with ReadFile";
	for (const std::string &name : {std::string(""), std::string("default.cfg"), std::string(256, 'a'),
			std::string("missing.bin")}) {
		EXPECT_EQ(fileSystem->PrefetchFile(name.c_str()), 0) << name;
	}
	void *buffer = nullptr;
	// The prefetched bytes are used up by this read, with the same terminating zero as an ordinary
	// one. The second read below succeeds without raising the hit count.
	EXPECT_EQ(fileSystem->ReadFile("stored.bin", &buffer), 1000000);
	EXPECT_EQ(std::string(static_cast<char *>(buffer), 1000000), Text(1000000, 3));
	EXPECT_EQ(static_cast<char *>(buffer)[1000000], '\0');
	fileSystem->FreeFile(buffer);
	EXPECT_EQ(fileSystem->GetPrefetchHits(), 1);
	EXPECT_EQ(fileSystem->ReadFile("stored.bin", &buffer), 1000000) << "then from the archive again";
	fileSystem->FreeFile(buffer);
	EXPECT_EQ(fileSystem->GetPrefetchHits(), 1);

	EXPECT_EQ(fileSystem->PrefetchFile("deflated.bin"), 1);
	// Discards prefetches whether finished or not. loose.bin, prefetched above and never read, can
	// then be viewed again.
	fileSystem->ClearPrefetches();  // one pending, one perhaps done
	EXPECT_NE(fileSystem->GetFileView("loose.bin", &length, nullptr), nullptr);
	EXPECT_EQ(length, 1000000);
}

}  // namespace
