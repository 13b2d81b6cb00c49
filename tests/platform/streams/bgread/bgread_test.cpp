/*
 * Exercises bgread_read and bgread_write, which move a request in chunks and keep its progress in
 * a position owned by the caller, so a stopped read can go on later with the same buffer and
 * position. Reads come from a file stream or from a fake archive entry: rzip_file_read is defined
 * here, so bgread's reads of an entry reach a buffer whose failures, delays and flag raising the
 * tests control. The tests check the result, the position and the bytes together, since a failed
 * or cancelled request shows as -1 in both numbers while an early end keeps the partial count.
 */
#include <streams/bgread.h>

#include "support/FixtureTree.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

// A stand-in for an open archive entry: serves bytes of a buffer, records the
// count asked for by each call, and can end early, fail or raise a flag.
struct rzip_file
{
	std::vector<uint8_t> data;
	size_t pos = 0;
	size_t fail_at = SIZE_MAX;           // delivers nothing from here on
	std::vector<int64_t> asked;
	// Set to 3 by the first read call, so a stop request appears exactly between the first and
	// second chunk without needing a thread.
	retro_atomic_i32 *raise_after_first = nullptr;
	std::chrono::milliseconds delay{0};
	std::atomic<int> *calls = nullptr;  // counted for a watching thread
};

// C linkage gives this the symbol that bgread calls. The length is recorded before the delay, and
// the call is counted only after the bytes are copied, so a watcher that sees a count knows a
// chunk was delivered.
extern "C" int64_t rzip_file_read(rzip_file *entry, void *dst, int64_t len)
{
	if (!entry || len <= 0)
		return 0;
	entry->asked.push_back(len);
	std::this_thread::sleep_for(entry->delay);
	// The inner max keeps end from falling below pos when fail_at was already passed; otherwise
	// the unsigned subtraction below would wrap to a huge count.
	size_t end = std::min({entry->pos + (size_t)len, entry->data.size(), std::max(entry->fail_at, entry->pos)});
	size_t n = end - entry->pos;
	if (n)
		memcpy(dst, entry->data.data() + entry->pos, n);
	entry->pos = end;
	if (entry->calls)
		++*entry->calls;
	if (entry->raise_after_first && entry->asked.size() == 1)
		entry->raise_after_first->store(3);
	return (int64_t)n;
}

namespace {

// The i / 977 term matters: i * 13 alone repeats every 256 bytes, so all 262144-byte chunks would
// be identical and a chunk stored at the wrong offset would go unnoticed.
std::vector<uint8_t> Pattern(size_t n)
{
	std::vector<uint8_t> v(n);
	for (size_t i = 0; i < n; ++i)
		v[i] = (uint8_t)(i * 13 + i / 977);
	return v;
}

rzip_file Entry(size_t n)
{
	rzip_file e;
	e.data = Pattern(n);
	return e;
}

TEST(BgreadRead, ChunksOf256KiB)
{
	rzip_file entry = Entry(600000);
	std::vector<uint8_t> buf(600000);
	int pos = 0;
	// The result is the size of the last chunk, not the total: 600000 - 2 * 262144 = 75712. The
	// total is in pos.
	EXPECT_EQ(bgread_read(nullptr, &entry, buf.data(), 600000, &pos, nullptr, nullptr), 75712);
	EXPECT_EQ(pos, 600000);
	EXPECT_EQ(entry.asked, (std::vector<int64_t>{262144, 262144, 75712}));
	EXPECT_EQ(buf, entry.data);
}

TEST(BgreadRead, CancelAndStopBetweenChunks)
{
	rzip_file entry = Entry(600000);
	std::vector<uint8_t> buf(600000);
	retro_atomic_i32 cancel{1}, stop{0};
	int pos = 0;
	// A cancel raised beforehand is seen before the first read, so the entry is never asked for
	// anything.
	EXPECT_EQ(bgread_read(nullptr, &entry, buf.data(), 600000, &pos, &cancel, &stop), -1);
	EXPECT_EQ(pos, -1);
	EXPECT_TRUE(entry.asked.empty());

	cancel = 0;
	pos = 0;
	entry.raise_after_first = &stop;
	// The first chunk is kept and the flag's own value comes back, which is why the entry raises 3
	// rather than 1.
	EXPECT_EQ(bgread_read(nullptr, &entry, buf.data(), 600000, &pos, &cancel, &stop), 3) << "the stop flag's value";
	EXPECT_EQ(pos, 262144) << "stopped after the first chunk";
	EXPECT_EQ(bgread_read(nullptr, &entry, buf.data(), 600000, &pos, nullptr, nullptr), 75712) << "resumed";
	EXPECT_EQ(pos, 600000);
	EXPECT_EQ(buf, entry.data);
}

TEST(BgreadRead, ShortAndFailedReadsFromAnEntry)
{
	// The result is the count of the last read, and pos the sum. In the second case the first
	// chunk brings 262144 bytes and the next asks for 37856 but gets 7856, ending at 270000.
	struct Case { size_t size, fail_at; int len; int pos; int result; };
	const Case cases[] = {
		{100, SIZE_MAX, 1000, 100, 100},           // the entry ends early
		{300000, 270000, 300000, 270000, 7856},    // an inflate failure after some data
		{1000, 0, 1000, 0, 0},                     // nothing at all
		{0, SIZE_MAX, 10, 0, 0},
	};
	for (const Case &c : cases)
	{
		rzip_file entry = Entry(c.size);
		entry.fail_at = c.fail_at;
		std::vector<uint8_t> buf(c.len);
		int pos = 0;
		EXPECT_EQ(bgread_read(nullptr, &entry, buf.data(), c.len, &pos, nullptr, nullptr), c.result) << c.size;
		EXPECT_EQ(pos, c.pos) << c.size;
	}
	int pos = 5, len = 5;
	uint8_t b;
	// With pos equal to len neither source is touched, so both may be null.
	EXPECT_EQ(bgread_read(nullptr, nullptr, &b, len, &pos, nullptr, nullptr), 0) << "nothing pending";
	EXPECT_EQ(pos, 5);
}

struct Stream
{
	filestream_handle *s;
	Stream(const std::string &path, unsigned mode, unsigned hints = 0) : s(filestream_open(path.c_str(), mode, hints)) {}
	~Stream() { if (s) filestream_close(s); }
};

// Call it only after the writing stream is closed, or buffered bytes may be missing. A file that
// cannot be opened gives an empty vector.
std::vector<uint8_t> FileBytes(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(BgreadRead, FromAFileStream)
{
	auto data = Pattern(100);
	FixtureTree tree{{"short.bin", std::string(data.begin(), data.end())}, {"empty.bin", ""}};
	std::vector<uint8_t> buf(1000);
	int pos = 0;
	{
		Stream in(tree.Path("short.bin"), RETRO_VFS_FILE_ACCESS_READ);
		ASSERT_NE(in.s, nullptr);
		EXPECT_EQ(bgread_read(in.s, nullptr, buf.data(), 1000, &pos, nullptr, nullptr), 100);
		EXPECT_EQ(pos, 100) << "a file that ends early leaves the partial count";
		EXPECT_TRUE(std::equal(data.begin(), data.end(), buf.begin()));
	}
	{
		Stream in(tree.Path("empty.bin"), RETRO_VFS_FILE_ACCESS_READ);
		pos = 0;
		EXPECT_EQ(bgread_read(in.s, nullptr, buf.data(), 1000, &pos, nullptr, nullptr), 0);
		EXPECT_EQ(pos, 0) << "the end of the file at once";
	}
	{
		// a stream opened for writing only cannot be read: the read fails at once
		Stream out(tree.Path("write-only.bin"), RETRO_VFS_FILE_ACCESS_WRITE);
		ASSERT_NE(out.s, nullptr);
		pos = 0;
		EXPECT_EQ(bgread_read(out.s, nullptr, buf.data(), 1000, &pos, nullptr, nullptr), -1);
		EXPECT_EQ(pos, -1);
	}
}

TEST(BgreadWrite, WholeBuffersStopsAndNothingPending)
{
	FixtureTree tree;
	auto data = Pattern(600000);
	int pos = 0;
	{
		Stream out(tree.Path("out.bin"), RETRO_VFS_FILE_ACCESS_WRITE);
		ASSERT_NE(out.s, nullptr);
		EXPECT_EQ(bgread_write(out.s, data.data(), 600000, &pos, nullptr), 600000);
		EXPECT_EQ(pos, 600000);
	}
	EXPECT_EQ(FileBytes(tree.Path("out.bin")), data);
	{
		Stream out(tree.Path("none.bin"), RETRO_VFS_FILE_ACCESS_WRITE);
		pos = 600000;
		// A complete write reports the full length again, unlike a complete read, which reports 0.
		EXPECT_EQ(bgread_write(out.s, data.data(), 600000, &pos, nullptr), 600000) << "already complete";
		retro_atomic_i32 stop{1};
		pos = 0;
		EXPECT_EQ(bgread_write(out.s, data.data(), 600000, &pos, &stop), 0);
		pos = -1;
		EXPECT_EQ(bgread_write(out.s, data.data(), 600000, &pos, nullptr), -1);
	}
	EXPECT_TRUE(FileBytes(tree.Path("none.bin")).empty()) << "nothing written";
}

// The file may grow to one and a half chunks: the second chunk is cut short and
// the third write fails.
TEST(BgreadWrite, FailureAfterTheFirstChunkLeavesMinusOne)
{
	FixtureTree tree;
	auto data = Pattern(3 * BGREAD_CHUNK);
	rlimit old;
	ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
	// By default SIGXFSZ ends the process when a write passes the size limit; ignored, it lets the
	// write fail with an error instead.
	auto old_handler = signal(SIGXFSZ, SIG_IGN);
	int pos = 0, result;
	{
		// unbuffered, so that each chunk reaches the file at once
		Stream out(tree.Path("limited.bin"), RETRO_VFS_FILE_ACCESS_WRITE, RETRO_VFS_FILE_ACCESS_HINT_UNBUFFERED);
		ASSERT_NE(out.s, nullptr);
		rlimit small = old;
		// Only the soft limit is lowered, so it can be raised again without privileges. It holds
		// for the whole process and is therefore restored right after the write.
		small.rlim_cur = BGREAD_CHUNK + BGREAD_CHUNK / 2;
		ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
		result = bgread_write(out.s, data.data(), (int)data.size(), &pos, nullptr);
		setrlimit(RLIMIT_FSIZE, &old);
	}
	signal(SIGXFSZ, old_handler);
	EXPECT_EQ(result, -1);
	EXPECT_EQ(pos, -1);
	auto written = FileBytes(tree.Path("limited.bin"));
	ASSERT_GE(written.size(), (size_t)BGREAD_CHUNK) << "the first chunk was written";
	EXPECT_TRUE(std::equal(written.begin(), written.end(), data.begin()));
}

// The file system's shutdown: a worker reads while the main thread sets the
// worker's stop flag; the main thread later finishes the request itself.
TEST(BgreadRead, StopFromAnotherThreadThenFinishOnTheMainThread)
{
	const int len = 16 * BGREAD_CHUNK;
	rzip_file entry = Entry(len);
	// Sixteen chunks at 2 ms each give the main thread time to raise the flag in mid-request. The
	// worker may still finish first, so the checks below accept both outcomes.
	entry.delay = std::chrono::milliseconds(2);
	std::vector<uint8_t> buf(len);
	retro_atomic_i32 stop{0};
	std::atomic<int> result{0}, calls{0};
	entry.calls = &calls;
	int pos = 0;
	std::thread worker([&] { result = bgread_read(nullptr, &entry, buf.data(), len, &pos, nullptr, &stop); });
	while (calls.load() == 0)
		std::this_thread::yield();
	stop.store(1, std::memory_order_release);
	// pos, buf and the entry are plain data shared with the worker; they may be read only after
	// the join.
	worker.join();
	EXPECT_EQ(result.load(), pos == len ? BGREAD_CHUNK : 1);
	EXPECT_EQ(pos % BGREAD_CHUNK, 0) << "stopped between chunks";
	const bool finished = pos == len;
	// Since len is a whole number of chunks, a resumed read ends with a full chunk, while a
	// finished request has nothing pending and gives 0.
	EXPECT_EQ(bgread_read(nullptr, &entry, buf.data(), len, &pos, nullptr, nullptr), finished ? 0 : BGREAD_CHUNK);
	EXPECT_EQ(pos, len);
	EXPECT_EQ(buf, entry.data);
}

} // namespace
