// The local back end's file handles: modes, the two I/O paths, the image of
// frequent-access reads, positional and appending writes, sizes and maps.
#include <vfs/vfs_implementation.h>

#include <gtest/gtest.h>
#include <pthread.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace {

// unique_ptr calls its deleter only for a non-null pointer, so a failed open never reaches the
// close function.
struct FileCloser
{
	void operator()(vfs_local_file *f) const { retro_vfs_file_close_impl(f); }
};
using File = std::unique_ptr<vfs_local_file, FileCloser>;

// Without hints the handle is buffered. A refused open gives an empty File, which callers test
// against nullptr.
File Open(const std::string &path, unsigned mode, unsigned hints = 0)
{
	return File(retro_vfs_file_open_impl(path.c_str(), mode, hints));
}

// Collects from the current position up to 7 bytes at a time. The loop ends on 0 and on -1 alike,
// so an unreadable handle gives the same empty string as an empty file.
std::string ReadAll(vfs_local_file *f)
{
	std::string out;
	char buf[7];
	int64_t n;
	while ((n = retro_vfs_file_read_impl(f, buf, sizeof(buf))) > 0)
		out.append(buf, (size_t)n);
	return out;
}

TEST(LocalFile, ModesOnAnExistingFile)
{
	struct Case
	{
		// Modes 2 and 3 empty the file, while 6 and 7 keep its contents and allow both reading and
		// writing, even though 6 lacks bit 1. Modes 0, 4, 5 and 8 must be refused under the hints
		// listed.
		unsigned mode, hints;
		bool opens, truncates, readable, writable;
	};
	const Case cases[] = {
		{1, 0, true, false, true, false},
		{1, 2, true, false, true, false},
		{1, 1, true, false, true, false},
		{2, 0, true, true, false, true},
		{2, 2, true, true, false, true},
		{3, 0, true, true, true, true},
		{3, 2, true, true, true, true},
		{6, 0, true, false, true, true},
		{7, 2, true, false, true, true},
		{0, 0, false, false, false, false},
		{4, 0, false, false, false, false},
		{5, 2, false, false, false, false},
		{8, 0, false, false, false, false},
	};
	TempDir dir;
	for (const Case &c : cases)
	{
		SCOPED_TRACE("mode " + std::to_string(c.mode) + " hints " + std::to_string(c.hints));
		// Written afresh for each case, since the previous one may have emptied or changed the
		// file.
		std::string path = dir.Write("f", "hello");
		File f = Open(path, c.mode, c.hints);
		ASSERT_EQ(c.opens, f != nullptr);
		if (!f)
		{
			// A refused open must not have truncated the file on its way to failing.
			EXPECT_EQ("hello", TempDir::Read(path));
			continue;
		}
		EXPECT_EQ(c.truncates ? 0 : 5, retro_vfs_file_size_impl(f.get()));
		if (c.readable)
		{
			EXPECT_EQ(c.truncates ? "" : "hello", ReadAll(f.get()));
		}
		if (c.writable)
		{
			// Reading has moved the position to the end, so the write needs a return to the start.
			// C streams opened for update also generally require a repositioning between a read
			// and a write.
			EXPECT_EQ(0, retro_vfs_file_seek_impl(f.get(), 0, 0));
			EXPECT_EQ(2, retro_vfs_file_write_impl(f.get(), "HE", 2));
		}
		else
			EXPECT_EQ(-1, retro_vfs_file_write_impl(f.get(), "HE", 2));
		// Closing comes before the read-back because buffered bytes may not be in the file until
		// then.
		f.reset();
		std::string expect = c.truncates ? "" : "hello";
		// Two bytes written over "hello" give "HEllo"; over a truncated file they are all there
		// is.
		if (c.writable)
			expect = c.truncates ? "HE" : "HEllo";
		EXPECT_EQ(expect, TempDir::Read(path));
	}
}

TEST(LocalFile, CreatesOnlyInCreatingModes)
{
	TempDir dir;
	for (unsigned mode : {2u, 3u})
	{
		std::string path = dir / ("new" + std::to_string(mode));
		// The temporary handle is closed at the end of this statement, so the existence check
		// below looks at a file that outlives its handle.
		EXPECT_NE(nullptr, Open(path, mode));
		EXPECT_TRUE(TempDir::Exists(path));
	}
	for (unsigned mode : {1u, 6u, 7u})
		EXPECT_EQ(nullptr, Open(dir / "missing", mode));
	// Calls the function directly because Open takes a std::string, which cannot be built from a
	// null pointer.
	EXPECT_EQ(nullptr, retro_vfs_file_open_impl(nullptr, 1, 0));
	EXPECT_EQ(nullptr, retro_vfs_file_open_impl("", 1, 0));
}

TEST(LocalFile, HintsChooseTheIoPath)
{
	TempDir dir;
	std::string path = dir.Write("f", "abc");
	struct Case
	{
		// Each bit in must has to be set and each bit in must_not clear; bits in neither are not
		// checked. A zero in either column demands nothing.
		unsigned mode, hints, must, must_not;
	};
	// The order matters. The frequent-access case needs a file with contents, because an empty one
	// loses that flag, and the mode 2 case further down truncates the shared file.
	const Case cases[] = {
		{1, 0, 0, VFS_LOCAL_DESCRIPTOR},
		{1, 2, VFS_LOCAL_DESCRIPTOR, VFS_LOCAL_FREQUENT_ACCESS},
		{1, 1, VFS_LOCAL_DESCRIPTOR | VFS_LOCAL_FREQUENT_ACCESS, 0},
		// the frequent-access hint means nothing for writing
		{7, 1, 0, VFS_LOCAL_DESCRIPTOR | VFS_LOCAL_FREQUENT_ACCESS},
		{7, 0, VFS_LOCAL_UPDATE_STREAM, VFS_LOCAL_DESCRIPTOR},
		{2, 0, 0, VFS_LOCAL_UPDATE_STREAM},
		// bits a caller cannot set
		{1, VFS_LOCAL_DESCRIPTOR | VFS_LOCAL_SIZE_STALE, 0, VFS_LOCAL_DESCRIPTOR | VFS_LOCAL_SIZE_STALE},
	};
	for (const Case &c : cases)
	{
		File f = Open(path, c.mode, c.hints);
		ASSERT_NE(nullptr, f);
		EXPECT_EQ(c.must, f->flags & c.must) << c.mode << "/" << c.hints;
		EXPECT_EQ(0u, f->flags & c.must_not) << c.mode << "/" << c.hints;
		// A descriptor handle must have no stream. This comparison places no demand on fp in the
		// other cases.
		EXPECT_EQ(c.must & VFS_LOCAL_DESCRIPTOR ? nullptr : f->fp, f->fp);
	}
}

TEST(LocalFile, FrequentAccessReadsTheImage)
{
	TempDir dir;
	std::string path = dir.Write("f", "0123456789");
	File f = Open(path, 1, 1);
	ASSERT_NE(nullptr, f);

	int64_t size = -1;
	const char *image = (const char *)retro_vfs_file_get_mapped_ptr_impl(f.get(), &size);
	ASSERT_NE(nullptr, image);
	EXPECT_EQ(10, size);
	EXPECT_EQ(0, memcmp(image, "0123456789", 10));

	const void *view = nullptr;
	// The view points into the image itself instead of a copy, and taking it advances the position
	// from 0 to 4.
	EXPECT_EQ(4, retro_vfs_file_view_impl(f.get(), 4, &view));
	EXPECT_EQ(image, view);
	EXPECT_EQ(4, retro_vfs_file_tell_impl(f.get()));
	char buf[16];
	// Only 10 - 4 = 6 bytes remain, so the read is short. At the exact end, both read and view
	// return 0 rather than an error.
	EXPECT_EQ(6, retro_vfs_file_read_impl(f.get(), buf, sizeof(buf)));
	EXPECT_EQ(0, retro_vfs_file_read_impl(f.get(), buf, sizeof(buf)));
	EXPECT_EQ(0, retro_vfs_file_view_impl(f.get(), 4, &view));

	// an image refuses every change
	EXPECT_EQ(-1, retro_vfs_file_write_impl(f.get(), "x", 1));
	EXPECT_EQ(-1, retro_vfs_file_write_at_impl(f.get(), "x", 1, 0));
	EXPECT_EQ(-1, retro_vfs_file_truncate_impl(f.get(), 0));
	EXPECT_EQ(-1, retro_vfs_file_view_impl(f.get(), -1, &view));
	EXPECT_EQ(-1, retro_vfs_file_view_impl(f.get(), 1, nullptr));

	// positional reads come from the image and leave the position alone
	EXPECT_EQ(3, retro_vfs_file_read_at_impl(f.get(), buf, 3, 7));
	EXPECT_EQ(0, memcmp(buf, "789", 3));
	EXPECT_EQ(0, retro_vfs_file_read_at_impl(f.get(), buf, 3, 10));
	EXPECT_EQ(10, retro_vfs_file_tell_impl(f.get()));

	// Prefetch returns nothing to check. One range runs past the 10-byte image and the other
	// starts beyond it, and both calls simply have to return.
	retro_vfs_file_prefetch_impl(f.get(), 5, 100);
	retro_vfs_file_prefetch_impl(f.get(), 50, 1);
}

TEST(LocalFile, SeekRulesOfTheImage)
{
	TempDir dir;
	File f = Open(dir.Write("f", "0123456789"), 1, 1);
	ASSERT_NE(nullptr, f);
	struct Case
	{
		// Origins 0, 1 and 2 count from the start, the current position and the end. From 4, {3,
		// 1} leads to 7 and {-5, 1} would lead to -1, so it fails and stays at 4. Going past the
		// end is allowed from the start (12) but refused from the end. The unknown origin 9
		// returns 0 without moving.
		int64_t offset;
		int origin;
		int64_t result, pos_after;
	};
	// each case starts from position 4
	const Case cases[] = {
		{0, 0, 0, 0},    {-1, 0, -1, 4},  {12, 0, 0, 12}, {-4, 1, 0, 0}, {-5, 1, -1, 4},
		{3, 1, 0, 7},    {0, 2, 0, 10},   {-10, 2, 0, 0}, {1, 2, -1, 4}, {-11, 2, -1, 4},
		{2, 9, 0, 4},
	};
	for (const Case &c : cases)
	{
		ASSERT_EQ(0, retro_vfs_file_seek_impl(f.get(), 4, 0));
		EXPECT_EQ(c.result, retro_vfs_file_seek_impl(f.get(), c.offset, c.origin)) << c.offset << "/" << c.origin;
		EXPECT_EQ(c.pos_after, retro_vfs_file_tell_impl(f.get())) << c.offset << "/" << c.origin;
	}
	char b;
	// Position 11 lies beyond the 10 bytes, where a read fails with -1, unlike one at exactly 10,
	// which returns 0.
	ASSERT_EQ(0, retro_vfs_file_seek_impl(f.get(), 11, 0));
	EXPECT_EQ(-1, retro_vfs_file_read_impl(f.get(), &b, 1));
}

TEST(LocalFile, EmptyFrequentAccessFileReadsThroughTheDescriptor)
{
	TempDir dir;
	File f = Open(dir.Write("empty", ""), 1, 1);
	ASSERT_NE(nullptr, f);
	// With no bytes to image, the open still succeeds but drops the frequent-access flag, so later
	// reads take the ordinary route.
	EXPECT_EQ(0u, f->flags & VFS_LOCAL_FREQUENT_ACCESS);
	// Starts at a wrong value to show that the size is set to 0 even when no pointer is returned.
	int64_t size = 7;
	EXPECT_EQ(nullptr, retro_vfs_file_get_mapped_ptr_impl(f.get(), &size));
	EXPECT_EQ(0, size);
	char b;
	EXPECT_EQ(0, retro_vfs_file_read_impl(f.get(), &b, 1));
	EXPECT_EQ(0, retro_vfs_file_size_impl(f.get()));
}

TEST(LocalFile, MapOnDemand)
{
	TempDir dir;
	std::string path = dir.Write("f", "mapped bytes");
	int64_t size = -1;

	File buffered = Open(path, 1);
	// A buffered handle cannot be mapped, and the size is reset from -1 to 0 on refusal.
	EXPECT_EQ(nullptr, retro_vfs_file_map_impl(buffered.get(), &size));
	EXPECT_EQ(0, size);

	File empty = Open(dir.Write("empty", ""), 1, 2);
	EXPECT_EQ(nullptr, retro_vfs_file_map_impl(empty.get(), &size));

	File f = Open(path, 1, 2);
	const void *first = retro_vfs_file_map_impl(f.get(), &size);
	ASSERT_NE(nullptr, first);
	EXPECT_EQ(12, size);
	// A second call returns the existing mapping, and the size argument may be null.
	EXPECT_EQ(first, retro_vfs_file_map_impl(f.get(), nullptr));
	EXPECT_EQ(0, memcmp(first, "mapped bytes", 12));
	// only the image made at open is handed out as the mapped pointer
	EXPECT_EQ(nullptr, retro_vfs_file_get_mapped_ptr_impl(f.get(), &size));
	// and the handle keeps reading through its descriptor
	char buf[6];
	// Mapping did not move the position, so this read starts at byte 0 and ends at 6.
	EXPECT_EQ(6, retro_vfs_file_read_impl(f.get(), buf, 6));
	EXPECT_EQ(6, retro_vfs_file_tell_impl(f.get()));
}

TEST(LocalFile, BufferedPositionIsTrackedWithoutAskingTheStream)
{
	TempDir dir;
	File f = Open(dir / "f", 3);
	ASSERT_NE(nullptr, f);
	EXPECT_EQ(5, retro_vfs_file_write_impl(f.get(), "hello", 5));
	// stdio_pos holds the known stream position, with -1 for unknown. A write adds its length and
	// a relative seek is computed from it: 5 - 2 = 3.
	EXPECT_EQ(5, f->stdio_pos);
	EXPECT_EQ(5, retro_vfs_file_size_impl(f.get()));
	EXPECT_EQ(0, retro_vfs_file_seek_impl(f.get(), -2, 1));
	EXPECT_EQ(3, f->stdio_pos);
	EXPECT_EQ(0, retro_vfs_file_seek_impl(f.get(), 0, 2));
	// A seek from the end depends on the file's size, so the stored position is dropped. The next
	// tell finds it and stores it again.
	EXPECT_EQ(-1, f->stdio_pos);
	EXPECT_EQ(5, retro_vfs_file_tell_impl(f.get()));
	EXPECT_EQ(5, f->stdio_pos);
	// Six bytes back from the end of a 5-byte file would be -1. The refused seek must not leave
	// the handle in an error state.
	EXPECT_EQ(-1, retro_vfs_file_seek_impl(f.get(), -6, 2));
	EXPECT_EQ(0, retro_vfs_file_error_impl(f.get()));
}

TEST(LocalFile, TruncateAndFlushKeepThePosition)
{
	TempDir dir;
	for (unsigned hints : {0u, 2u})
	{
		// Mode 3 truncates, so the second pass starts empty although it reuses the file of the
		// first, whose handle was closed when its pass ended.
		File f = Open(dir / "f", 3, hints);
		ASSERT_NE(nullptr, f);
		EXPECT_EQ(10, retro_vfs_file_write_impl(f.get(), "0123456789", 10));
		EXPECT_EQ(0, retro_vfs_file_seek_impl(f.get(), 2, 0));
		EXPECT_EQ(0, retro_vfs_file_flush_impl(f.get()));
		EXPECT_EQ(2, retro_vfs_file_tell_impl(f.get()));
		EXPECT_EQ(0, retro_vfs_file_truncate_impl(f.get(), 4));
		EXPECT_EQ(4, retro_vfs_file_size_impl(f.get()));
		EXPECT_EQ(2, retro_vfs_file_tell_impl(f.get()));
		char buf[8];
		// From position 2 in a file cut to 4 bytes only "23" is left, which shows that truncation
		// changed the size but not the position.
		EXPECT_EQ(2, retro_vfs_file_read_impl(f.get(), buf, sizeof(buf)));
		EXPECT_EQ(0, memcmp(buf, "23", 2));
		EXPECT_EQ(-1, retro_vfs_file_truncate_impl(f.get(), -1));
	}
}

TEST(LocalFile, DescriptorWritesMakeTheSizeMeasuredAgain)
{
	TempDir dir;
	std::string path = dir.Write("f", "abc");
	File f = Open(path, 7, 2);
	ASSERT_NE(nullptr, f);
	EXPECT_EQ(3, retro_vfs_file_size_impl(f.get()));
	EXPECT_EQ(0, retro_vfs_file_seek_impl(f.get(), 0, 2));
	EXPECT_EQ(4, retro_vfs_file_write_impl(f.get(), "defg", 4));
	// The write only marks the size as stale. The next size call measures 3 + 4 = 7 and clears the
	// mark.
	EXPECT_NE(0u, f->flags & VFS_LOCAL_SIZE_STALE);
	EXPECT_EQ(7, retro_vfs_file_size_impl(f.get()));
	EXPECT_EQ(0u, f->flags & VFS_LOCAL_SIZE_STALE);
	// a positional write on a buffered handle goes to its descriptor
	File g = Open(path, 6);
	EXPECT_EQ(7, retro_vfs_file_size_impl(g.get()));
	// Writing 2 bytes at offset 9 of a 7-byte file leaves a gap at 7 and 8 and makes the size 11.
	// The size call has to notice this on a buffered handle too.
	EXPECT_EQ(2, retro_vfs_file_write_at_impl(g.get(), "hi", 2, 9));
	EXPECT_EQ(11, retro_vfs_file_size_impl(g.get()));
}

TEST(LocalFile, PositionalTransfers)
{
	TempDir dir;
	File f = Open(dir.Write("f", "abcdef"), 7, 2);
	ASSERT_NE(nullptr, f);
	// A positional write leaves the handle's own position at 0, as the tell below confirms.
	EXPECT_EQ(2, retro_vfs_file_write_at_impl(f.get(), "XY", 2, 2));
	EXPECT_EQ(0, retro_vfs_file_tell_impl(f.get()));
	// appends start at the size found at open
	EXPECT_EQ(3, retro_vfs_file_write_at_impl(f.get(), "123", 3, -1));
	// Offset -1 means append. The first append took bytes 6 to 8 and moved the append cursor to 9,
	// where this one lands, giving 10 bytes in all.
	EXPECT_EQ(1, retro_vfs_file_write_at_impl(f.get(), "4", 1, -1));
	char buf[16] = {};
	EXPECT_EQ(10, retro_vfs_file_read_at_impl(f.get(), buf, sizeof(buf), 0));
	EXPECT_EQ(std::string("abXYef1234"), std::string(buf, 10));
	EXPECT_EQ(0, retro_vfs_file_tell_impl(f.get()));
	EXPECT_EQ(10, retro_vfs_file_size_impl(f.get()));
	// writing nothing is not a failure
	EXPECT_EQ(0, retro_vfs_file_write_at_impl(f.get(), "", 0, 3));
	EXPECT_EQ(0, retro_vfs_file_write_at_impl(f.get(), "", 0, -1));
	EXPECT_EQ(0, retro_vfs_file_read_at_impl(f.get(), buf, 4, 100));
	// The append meaning of -1 belongs to writes only; for a read it is an invalid offset.
	EXPECT_EQ(-1, retro_vfs_file_read_at_impl(f.get(), buf, 4, -1));
	EXPECT_EQ(-1, retro_vfs_file_read_at_impl(f.get(), nullptr, 4, 0));
	EXPECT_EQ(-1, retro_vfs_file_write_at_impl(f.get(), nullptr, 4, 0));
	// A length of 2^63 cannot be represented in the signed 64-bit result, so it must be refused
	// before anything is transferred into the 16-byte buffer.
	EXPECT_EQ(-1, retro_vfs_file_read_at_impl(f.get(), buf, (uint64_t)1 << 63, 0));
	EXPECT_EQ(-1, retro_vfs_file_write_at_impl(nullptr, "x", 1, 0));
}

TEST(LocalFile, AppendCursorIs64Bit)
{
	TempDir dir;
	std::string path = dir / "big";
	// This is 2^32 + 10, which would shrink to 10 if the offset were held in 32 bits. Reading the
	// tail back at this offset proves that the append went past the 4 GiB mark.
	const int64_t size = ((int64_t)4 << 30) + 10;
	{
		File f = Open(path, 2, 2);
		// Extends the file without writing data. The handle closes with this block, so the open
		// below finds the full size and starts its append cursor there.
		ASSERT_EQ(0, retro_vfs_file_truncate_impl(f.get(), size));
	}
	File f = Open(path, 7, 2);
	ASSERT_NE(nullptr, f);
	EXPECT_EQ(size, retro_vfs_file_size_impl(f.get()));
	EXPECT_EQ(3, retro_vfs_file_write_at_impl(f.get(), "end", 3, -1));
	// Preset to ones so that the zeros expected below must come from the read.
	char head[3] = {1, 1, 1};
	EXPECT_EQ(3, retro_vfs_file_read_at_impl(f.get(), head, 3, 0));
	EXPECT_EQ(0, memcmp(head, "\0\0\0", 3)) << "the append wrapped into the start of the file";
	char tail[3];
	EXPECT_EQ(3, retro_vfs_file_read_at_impl(f.get(), tail, 3, size));
	EXPECT_EQ(0, memcmp(tail, "end", 3));
	EXPECT_EQ(size + 3, retro_vfs_file_size_impl(f.get()));
}

// Arguments for one thread. The file handle is shared by all of them and owned by the test, which
// must keep it open until the threads are joined.
struct Appender
{
	vfs_local_file *file;
	int id;
	int records;
};

// Equals the formatted length: "t", 2 digits, space, "r", 5 digits, space, 4 dashes and a newline
// make 16.
constexpr int kRecordSize = 16;

void *AppendRecords(void *arg)
{
	Appender *a = (Appender *)arg;
	for (int i = 0; i < a->records; i++)
	{
		char rec[32];
		// The remainders keep both numbers within their fixed widths, so each record has the same
		// length. The terminating null stays in the buffer and is not written.
		snprintf(rec, sizeof(rec), "t%02d r%05d ----\n", a->id % 100, i % 100000);
		// A short or failed append ends the thread with a non-null result, which the test picks up
		// through pthread_join.
		if (retro_vfs_file_write_at_impl(a->file, rec, kRecordSize, -1) != kRecordSize)
			return (void *)1;
	}
	return nullptr;
}

TEST(LocalFile, ConcurrentAppendsGetDisjointRanges)
{
	TempDir dir;
	constexpr int kThreads = 6, kRecords = 2000;
	for (unsigned hints : {0u, 2u})
	{
		// The header is exactly one record long, so each appended record begins at a multiple of
		// 16.
		std::string path = dir.Write("log", "header-16-bytes\n");
		File f = Open(path, 7, hints);
		ASSERT_NE(nullptr, f);
		pthread_t threads[kThreads];
		// Declared outside the loop because the threads read their entries until they are joined.
		Appender args[kThreads];
		for (int t = 0; t < kThreads; t++)
		{
			args[t] = {f.get(), t, kRecords};
			ASSERT_EQ(0, pthread_create(&threads[t], nullptr, AppendRecords, &args[t]));
		}
		for (int t = 0; t < kThreads; t++)
		{
			void *res;
			pthread_join(threads[t], &res);
			EXPECT_EQ(nullptr, res);
		}
		// 16 + 6 * 2000 * 16 = 192016 bytes. A smaller total would mean that two appends had
		// claimed the same range.
		const int64_t expect = 16 + (int64_t)kThreads * kRecords * kRecordSize;
		EXPECT_EQ(expect, retro_vfs_file_size_impl(f.get()));
		f.reset();

		std::string all = TempDir::Read(path);
		ASSERT_EQ((size_t)expect, all.size());
		std::set<std::string> seen;
		for (size_t off = 16; off < all.size(); off += kRecordSize)
		{
			std::string rec = all.substr(off, kRecordSize);
			ASSERT_EQ('t', rec[0]) << "torn record at " << off;
			ASSERT_EQ('\n', rec[kRecordSize - 1]) << "torn record at " << off;
			// Thread id and index make each record unique, so a repeated one is an error. Together
			// with the final count of 12000, this shows that no record was lost or overwritten.
			EXPECT_TRUE(seen.insert(rec).second) << rec;
		}
		EXPECT_EQ((size_t)kThreads * kRecords, seen.size());
	}
}

TEST(LocalFile, GatheredWrites)
{
	TempDir dir;
	std::vector<std::string> pieces;
	// Lengths cycle through 0, 1 and 2, so empty pieces are mixed in with the others. The 40
	// pieces hold 13 * 1 + 13 * 2 = 39 bytes.
	for (int i = 0; i < 40; i++)
		pieces.push_back(std::string((size_t)(i % 3), (char)('a' + i % 26)));
	std::vector<retro_vfs_iovec> iov;
	std::string expect;
	for (const std::string &p : pieces)
	{
		// The entry borrows the string's memory, so pieces must not be changed or resized while
		// iov is in use.
		iov.push_back({p.data(), p.size()});
		expect += p;
	}
	for (unsigned hints : {0u, 2u})
	{
		std::string path = dir / ("v" + std::to_string(hints));
		File f = Open(path, 2, hints);
		ASSERT_NE(nullptr, f);
		EXPECT_EQ((int64_t)expect.size(), retro_vfs_file_writev_impl(f.get(), iov.data(), (int)iov.size()));
		// A null array is acceptable only with a count of 0, which writes nothing.
		EXPECT_EQ(0, retro_vfs_file_writev_impl(f.get(), nullptr, 0));
		EXPECT_EQ(-1, retro_vfs_file_writev_impl(f.get(), nullptr, 2));
		EXPECT_EQ((int64_t)expect.size(), retro_vfs_file_size_impl(f.get()));
		f.reset();
		EXPECT_EQ(expect, TempDir::Read(path));
	}
}

TEST(LocalFile, BadArguments)
{
	TempDir dir;
	File f = Open(dir.Write("f", "abc"), 1);
	char b[4];
	EXPECT_EQ(-1, retro_vfs_file_read_impl(f.get(), nullptr, 1));
	EXPECT_EQ(-1, retro_vfs_file_read_impl(f.get(), b, (uint64_t)1 << 63));
	EXPECT_EQ(-1, retro_vfs_file_read_impl(nullptr, b, 1));
	// Size answers 0 for a null handle, whereas the calls that follow return -1 or a null pointer.
	EXPECT_EQ(0, retro_vfs_file_size_impl(nullptr));
	EXPECT_EQ(-1, retro_vfs_file_tell_impl(nullptr));
	EXPECT_EQ(-1, retro_vfs_file_seek_impl(nullptr, 0, 0));
	EXPECT_EQ(-1, retro_vfs_file_flush_impl(nullptr));
	EXPECT_EQ(-1, retro_vfs_file_close_impl(nullptr));
	EXPECT_EQ(-1, retro_vfs_file_error_impl(nullptr));
	EXPECT_EQ(nullptr, retro_vfs_file_get_path_impl(nullptr));
	EXPECT_EQ(dir / "f", retro_vfs_file_get_path_impl(f.get()));
	retro_vfs_file_prefetch_impl(nullptr, 0, 1);

	EXPECT_EQ(-1, retro_vfs_file_remove_impl(nullptr));
	EXPECT_EQ(-1, retro_vfs_file_remove_impl(""));
	EXPECT_EQ(-1, retro_vfs_file_remove_impl((dir / "missing").c_str()));
	EXPECT_EQ(-1, retro_vfs_file_rename_impl("", (dir / "g").c_str()));
	EXPECT_EQ(-1, retro_vfs_file_rename_impl((dir / "f").c_str(), nullptr));
	// The handle f is still open while its file is renamed and then removed; neither operation may
	// depend on it being closed.
	EXPECT_EQ(0, retro_vfs_file_rename_impl((dir / "f").c_str(), (dir / "g").c_str()));
	EXPECT_EQ(0, retro_vfs_file_remove_impl((dir / "g").c_str()));
}

TEST(LocalFile, StableOpenFillsTheIdentity)
{
	TempDir dir;
	std::string path = dir.Write("f", "stable");
	vfs_identity_record rec;
	// Filled with a pattern so that the zero in reserved, and the cleared record after a failure,
	// must have been written by the open.
	memset(&rec, 0xAB, sizeof(rec));
	File f(retro_vfs_file_open_stable_impl(path.c_str(), &rec));
	ASSERT_NE(nullptr, f);
	struct stat st;
	ASSERT_EQ(0, stat(path.c_str(), &st));
	EXPECT_EQ(1, rec.valid);
	EXPECT_EQ(RETRO_VFS_KIND_REGULAR, rec.kind);
	EXPECT_EQ(6, rec.size);
	EXPECT_EQ((uint64_t)st.st_dev, rec.device);
	// The inode is stored most significant byte first, so its lowest 8 bits are in the last byte.
	EXPECT_EQ((uint8_t)(st.st_ino & 0xFF), rec.file_id[15]);
	EXPECT_EQ(0, rec.reserved);
	EXPECT_EQ("stable", ReadAll(f.get()));

	memset(&rec, 0xAB, sizeof(rec));
	// A directory is refused even though it exists, and the record must come back entirely zero.
	EXPECT_EQ(nullptr, retro_vfs_file_open_stable_impl(dir.path().c_str(), &rec));
	vfs_identity_record zero = {};
	EXPECT_EQ(0, memcmp(&zero, &rec, sizeof(rec)));
	EXPECT_EQ(nullptr, retro_vfs_file_open_stable_impl(path.c_str(), nullptr));
}

} // namespace
