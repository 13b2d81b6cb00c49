// File streams over the local back end, and over an installed table that
// passes through to it (to see which slots a table of each version lends).
#include <streams/file_stream.h>

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "support/TempDir.h"
#include "support/VfsPassThrough.h"
#include "platform/streams/file_stream_internal.h"

namespace {

// unique_ptr skips the deleter for null, so the result of a failed open can be held and compared
// without being closed.
struct StreamCloser
{
	void operator()(filestream_handle *s) const { filestream_close(s); }
};
using Stream = std::unique_ptr<filestream_handle, StreamCloser>;

Stream Open(const std::string &path, unsigned mode, unsigned hints = 0)
{
	return Stream(filestream_open(path.c_str(), mode, hints));
}

// Asks the back end directly, beneath the stream's read-ahead, so it can differ from
// filestream_tell. The cast holds only while the local back end is in use, because an installed
// table may have handles of its own.
int64_t FilePosition(filestream_handle *s)
{
	return retro_vfs_file_tell_impl((vfs_local_file *)(void *)filestream_get_vfs_handle(s));
}

std::string Lines(size_t n)
{
	std::string out;
	for (size_t i = 0; i < n; i++)
		out += "line " + std::to_string(i) + "\n";
	return out;
}

class FileStream : public ::testing::Test
{
protected:
	// The installed table and the callbacks are global, so anything left set would reach later
	// tests. Streams local to a test body are already closed by now, still through the table they
	// were opened with.
	void TearDown() override
	{
		filestream_vfs_init(nullptr);
		filestream_set_mapped_ptr_cb(nullptr);
		filestream_set_prefetch_cb(nullptr);
	}
	TempDir dir_;
};

TEST_F(FileStream, ReadAheadKeepsTheLogicalPosition)
{
	// Nearly 49000 bytes, about three times the 16384-byte read-ahead, so the bulk read below must
	// go on from the buffer into the file.
	const std::string text = Lines(5000);
	Stream s = Open(dir_.Write("f", text), 1);
	ASSERT_NE(nullptr, s);
	EXPECT_EQ('l', filestream_getc(s.get()));
	EXPECT_EQ(1, filestream_tell(s.get()));
	EXPECT_EQ(16384, FilePosition(s.get())) << "the file stands after the read-ahead";
	// A relative seek counts from the logical position: 1 - 1 = 0. Counted from the file's own
	// position it would land at 16383.
	EXPECT_EQ(0, filestream_seek(s.get(), -1, RETRO_VFS_SEEK_POSITION_CURRENT));
	EXPECT_EQ(0, filestream_tell(s.get()));

	// a bulk read takes the buffered bytes first, then the file
	EXPECT_EQ('l', filestream_getc(s.get()));
	std::vector<char> rest(text.size());
	// Asks for one byte more than is left, so a short count is the expected result and the end is
	// reached.
	EXPECT_EQ((int64_t)text.size() - 1, filestream_read(s.get(), rest.data(), (int64_t)rest.size()));
	EXPECT_EQ(0, memcmp(rest.data(), text.data() + 1, text.size() - 1));
	EXPECT_EQ(-1, filestream_eof(s.get()));
	EXPECT_EQ(0, filestream_read(s.get(), rest.data(), 4));
	EXPECT_EQ(-1, filestream_getc(s.get()));
	EXPECT_EQ(0, filestream_error(s.get())) << "the end of the file is not an error";
}

TEST_F(FileStream, EmptyFile)
{
	Stream s = Open(dir_.Write("empty", ""), 1);
	// The end is reported before anything has been read.
	EXPECT_EQ(-1, filestream_eof(s.get()));
	EXPECT_EQ(-1, filestream_getc(s.get()));
	char line[8];
	EXPECT_EQ(nullptr, filestream_gets(s.get(), line, sizeof(line)));
	EXPECT_EQ(nullptr, filestream_getline(s.get()));
	EXPECT_EQ(0, filestream_error(s.get()));
	EXPECT_EQ(0, filestream_get_size(s.get()));
}

TEST_F(FileStream, LinesBufferedAndFromTheImage)
{
	const std::string text = "first\nsecond line\n\nlast without newline";
	std::string path = dir_.Write("f", text);
	// Hint 0 reads through the buffer and hint 1 through the mapped image; both must split the
	// lines alike.
	for (unsigned hints : {0u, 1u})
	{
		for (size_t size : {2u, 5u, 64u})
		{
			SCOPED_TRACE("hints " + std::to_string(hints) + " size " + std::to_string(size));
			Stream s = Open(path, 1, hints);
			std::string joined;
			char buf[64];
			int lines = 0;
			while (filestream_gets(s.get(), buf, size))
			{
				// At most size - 1 characters and the terminator are stored. With size 2 each call
				// yields a single character, and a longer line comes out over several calls.
				ASSERT_LT(strlen(buf), size);
				joined += buf;
				lines++;
				// Stops a loop that makes no progress. The text has 39 characters, so even size 2
				// needs only 39 calls.
				ASSERT_LT(lines, 100);
			}
			EXPECT_EQ(text, joined);
			EXPECT_EQ((int64_t)text.size(), filestream_tell(s.get()));
			EXPECT_EQ(nullptr, filestream_gets(s.get(), buf, size));
		}
	}
	Stream s = Open(path, 1);
	char one[1] = {'#'};
	// A size of 1 has room for the terminator alone: the buffer comes back holding an empty
	// string. A size of 0 cannot hold even that and gives null.
	EXPECT_EQ(one, filestream_gets(s.get(), one, 1));
	EXPECT_EQ('\0', one[0]);
	EXPECT_EQ(nullptr, filestream_gets(s.get(), one, 0));
	EXPECT_EQ(nullptr, filestream_gets(nullptr, one, 1));
}

TEST_F(FileStream, GetlineGrowsForLongLines)
{
	const std::string longline(300, 'x');
	Stream s = Open(dir_.Write("f", longline + "\n\nshort"), 1);
	char *line = filestream_getline(s.get());
	ASSERT_NE(nullptr, line);
	// The newline is removed, unlike in filestream_gets. The caller owns each line and must free
	// it.
	EXPECT_EQ(longline, line);
	free(line);
	line = filestream_getline(s.get());
	// A blank line is an empty string; null is kept for the end of the file.
	EXPECT_STREQ("", line);
	free(line);
	line = filestream_getline(s.get());
	EXPECT_STREQ("short", line);
	free(line);
	EXPECT_EQ(nullptr, filestream_getline(s.get()));
}

TEST_F(FileStream, WritesGoToTheLogicalPosition)
{
	std::string path = dir_.Write("f", "line one\nline two\n");
	{
		// This mode allows both directions and keeps the existing contents, whereas mode 3 below
		// starts the file empty.
		Stream s = Open(path, 7);
		char buf[32];
		ASSERT_NE(nullptr, filestream_gets(s.get(), buf, sizeof(buf)));
		// The line used 9 bytes, but the read-ahead has moved the file to its end at 18. The write
		// must go back to 9, or the text would be appended.
		EXPECT_EQ(9, filestream_write(s.get(), "LINE TWO\n", 9));
		EXPECT_EQ(18, filestream_tell(s.get()));
	}
	EXPECT_EQ("line one\nLINE TWO\n", TempDir::Read(path));

	// reading right after writing, and writing right after reading
	{
		Stream s = Open(path, 3);
		EXPECT_EQ(5, filestream_write(s.get(), "hello", 5));
		EXPECT_EQ(0, filestream_seek(s.get(), 0, RETRO_VFS_SEEK_POSITION_START));
		EXPECT_EQ('h', filestream_getc(s.get()));
		// Only the low byte is written and returned, so the 0x100 bit disappears.
		EXPECT_EQ('X', filestream_putc(s.get(), 'X' | 0x100));
		char rest[8] = {};
		// The X replaced the e at offset 1, so reading goes on at offset 2 and finds three bytes.
		// The zeroed array supplies the terminator for the comparison.
		EXPECT_EQ(3, filestream_read(s.get(), rest, sizeof(rest)));
		EXPECT_STREQ("llo", rest);
		EXPECT_EQ(1, filestream_write(s.get(), "!", 1));
		EXPECT_EQ(0, filestream_flush(s.get()));
		EXPECT_EQ(6, filestream_get_size(s.get()));
	}
	EXPECT_EQ("hXllo!", TempDir::Read(path));
}

TEST_F(FileStream, ErrorIsStickyUntilRewind)
{
	// Opened for writing only, so the read below fails and sets the error flag. The seek, write
	// and flush that follow succeed without clearing it.
	Stream s = Open(dir_.Write("f", "abc"), 2);
	char b;
	EXPECT_EQ(-1, filestream_read(s.get(), &b, 1));
	EXPECT_EQ(1, filestream_error(s.get()));
	EXPECT_EQ(0, filestream_seek(s.get(), 0, RETRO_VFS_SEEK_POSITION_START));
	EXPECT_EQ(1, filestream_write(s.get(), "x", 1));
	EXPECT_EQ(0, filestream_flush(s.get()));
	EXPECT_EQ(1, filestream_error(s.get()));
	filestream_rewind(s.get());
	EXPECT_EQ(0, filestream_error(s.get()));
	EXPECT_EQ(0, filestream_error(nullptr));
}

TEST_F(FileStream, PositionalTransfersLeaveTheStreamAlone)
{
	Stream s = Open(dir_.Write("f", Lines(100)), 7);
	EXPECT_EQ('l', filestream_getc(s.get()));
	// The buffer fill and the last operation are noted here to show that positional transfers
	// change neither, nor the logical position.
	const uint32_t fill = s->rbuf_fill;
	const uint8_t op = s->last_op;
	char buf[5] = {};
	EXPECT_EQ(4, filestream_read_at(s.get(), buf, 4, 5));
	EXPECT_STREQ("0\nli", buf);
	EXPECT_EQ(2, filestream_write_at(s.get(), "ZZ", 2, 0));
	EXPECT_EQ(1, filestream_tell(s.get()));
	EXPECT_EQ(fill, s->rbuf_fill);
	EXPECT_EQ(1u, s->rbuf_pos);
	EXPECT_EQ(op, s->last_op);
	EXPECT_EQ(-1, filestream_read_at(s.get(), buf, -1, 0));
	EXPECT_EQ(-1, filestream_read_at(nullptr, buf, 1, 0));
	EXPECT_EQ(0, filestream_write_at(s.get(), "", 0, 0));
}

TEST_F(FileStream, FormattedOutput)
{
	std::string path = dir_ / "f";
	{
		Stream s = Open(path, 2);
		EXPECT_EQ(6, filestream_printf(s.get(), "%s-%03d", "ab", 7));
		const std::string big(5000, 'q');
		EXPECT_EQ(5000, filestream_printf(s.get(), "%s", big.c_str()));
		// 5000 characters and the terminator. Later, shorter output reuses the buffer without
		// shrinking it.
		EXPECT_EQ(5001u, s->fmt_cap) << "the format buffer grows to the largest output";
		// Empty output is a success of 0 characters, distinct from the -1 of a failure.
		EXPECT_EQ(0, filestream_printf(s.get(), "%s", ""));
		EXPECT_EQ(1, filestream_printf(s.get(), "\n"));
		EXPECT_EQ(5001u, s->fmt_cap);
	}
	EXPECT_EQ("ab-007" + std::string(5000, 'q') + "\n", TempDir::Read(path));
	EXPECT_EQ(-1, filestream_printf(nullptr, "x"));
}

TEST_F(FileStream, MappedPointerAndViews)
{
	const std::string text = "0123456789";
	std::string path = dir_.Write("f", text);
	Stream mapped = Open(path, 1, 1);
	int64_t size = -1;
	const char *image = (const char *)filestream_get_mapped_ptr(mapped.get(), &size);
	ASSERT_NE(nullptr, image);
	EXPECT_EQ(10, size);
	EXPECT_EQ(0, memcmp(image, text.data(), 10));
	const void *view = nullptr;
	EXPECT_EQ(3, filestream_view(mapped.get(), 3, &view));
	// The view points into the image itself; no bytes are copied.
	EXPECT_EQ(image, view);
	EXPECT_EQ(0, filestream_view(mapped.get(), 0, &view));
	EXPECT_EQ(-1, filestream_view(mapped.get(), -1, &view));
	filestream_prefetch(mapped.get(), 0, 10);

	Stream plain = Open(path, 1);
	// Without an image the size is set to 0 as well, replacing the 10 left by the mapped stream.
	EXPECT_EQ(nullptr, filestream_get_mapped_ptr(plain.get(), &size));
	EXPECT_EQ(0, size);
	// views come out of the read-ahead while it holds bytes
	EXPECT_EQ('0', filestream_getc(plain.get()));
	EXPECT_EQ(4, filestream_view(plain.get(), 4, &view));
	EXPECT_EQ(0, memcmp(view, "1234", 4));
	// A view uses up what it returns: one character read and four viewed leave the position at 5.
	EXPECT_EQ(5, filestream_tell(plain.get()));

	Stream unbuffered = Open(path, 1, 2);
	EXPECT_NE(nullptr, filestream_map(unbuffered.get(), &size));
	EXPECT_EQ(10, size);
}

TEST_F(FileStream, GatheredWrites)
{
	std::string path = dir_ / "f";
	{
		Stream s = Open(path, 2);
		// The empty entry in the middle must neither end the write nor count as a failure; the
		// total is 2 + 0 + 3 = 5.
		retro_vfs_iovec iov[] = {{"ab", 2}, {"", 0}, {"cde", 3}};
		EXPECT_EQ(5, filestream_writev(s.get(), iov, 3));
		// A null array is accepted only with a count of 0.
		EXPECT_EQ(0, filestream_writev(s.get(), nullptr, 0));
		EXPECT_EQ(-1, filestream_writev(s.get(), nullptr, 1));
		EXPECT_EQ(-1, filestream_writev(nullptr, iov, 1));
	}
	EXPECT_EQ("abcde", TempDir::Read(path));
}

TEST_F(FileStream, OpeningAndPaths)
{
	std::string path = dir_.Write("f", "x");
	EXPECT_TRUE(filestream_exists(path.c_str()));
	EXPECT_FALSE(filestream_exists((dir_ / "missing").c_str()));
	EXPECT_FALSE(filestream_exists(""));
	EXPECT_FALSE(filestream_exists(nullptr));
	EXPECT_EQ(nullptr, filestream_open((dir_ / "missing").c_str(), 1, 0));
	// Mode 4 names neither reading nor writing, so the open is refused although the file exists.
	EXPECT_EQ(nullptr, filestream_open(path.c_str(), 4, 0));
	Stream s = Open(path, 1);
	EXPECT_EQ(path, filestream_get_path(s.get()));
	EXPECT_NE(nullptr, filestream_get_vfs_handle(s.get()));
	EXPECT_EQ(0, filestream_rename(path.c_str(), (dir_ / "g").c_str()));
	EXPECT_EQ(0, filestream_delete((dir_ / "g").c_str()));
	// The first delete removed the file, so repeating it must report a failure.
	EXPECT_NE(0, filestream_delete((dir_ / "g").c_str()));
	EXPECT_EQ(-1, filestream_close(nullptr));
}

TEST_F(FileStream, LocalQueriesAndCopies)
{
	std::string path = dir_.Write("f", "copy me");
	Stream s = Open(path, 1, 2);
	vfs_identity_record id;
	EXPECT_EQ(1, filestream_identity(s.get(), &id));
	EXPECT_EQ(1, filestream_stat_identity(path.c_str(), &id));
	vfs_volume_record vol;
	EXPECT_EQ(1, filestream_volume(s.get(), RETRO_VFS_VOLUME_REQUEST_MOUNT_ID, &vol));
	EXPECT_EQ(1, filestream_stat_volume(path.c_str(), RETRO_VFS_VOLUME_REQUEST_MOUNT_ID, &vol));
	EXPECT_GT(filestream_get_sparse_granularity(s.get()), 0);
	// The stream was opened for reading only, so a hole cannot be made in it.
	EXPECT_EQ(-1, filestream_punch_hole(s.get(), 0, 1));
	EXPECT_EQ(-1, filestream_verity_enable(nullptr));

	retro_vfs_copy_handle *copy = filestream_copy_begin(path.c_str(), (dir_ / "g").c_str(), 0);
	ASSERT_NE(nullptr, copy);
	// A result of 1 means the copy is complete, here after a single step. The handle must still be
	// closed, and the close reports the outcome.
	EXPECT_EQ(1, filestream_copy_step(copy, 0, nullptr, nullptr));
	EXPECT_EQ(0, filestream_copy_close(copy));
	EXPECT_EQ("copy me", TempDir::Read(dir_ / "g"));
}

TEST_F(FileStream, InstalledTableLendsTheSlotsOfItsVersion)
{
	std::string path = dir_.Write("f", "one\ntwo\n");
	retro_vfs_interface table = PassThrough();
	struct Case
	{
		uint32_t version;
		bool installed, copies, positional, views;
	};
	// A table of version 1 is too old to be installed, so the local back end stays and offers
	// everything. From version 2 the table is used, and copies come with 5, positional reads with
	// 6, and views, mapping and identity with 7.
	const Case cases[] = {
		{1, false, true, true, true}, {2, true, false, false, false}, {5, true, true, false, false},
		{6, true, true, true, false}, {7, true, true, true, true},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE("version " + std::to_string(c.version));
		retro_vfs_interface_info info = {c.version, &table};
		// The stream of the previous round was closed at the end of the loop body, so no stream
		// outlives the table it was opened with.
		filestream_vfs_init(&info);
		EXPECT_EQ(c.installed, filestream_read_cb != nullptr);
		Stream s = Open(path, 1, 1);
		ASSERT_NE(nullptr, s);
		char buf[4];
		// Offset 4 is the start of "two". A table without the positional slot gives -1 rather than
		// falling back to the local back end.
		EXPECT_EQ(c.positional ? 3 : -1, filestream_read_at(s.get(), buf, 3, 4));
		const void *view;
		EXPECT_EQ(c.views ? 2 : -1, filestream_view(s.get(), 2, &view));
		int64_t size;
		EXPECT_EQ(c.views, filestream_get_mapped_ptr(s.get(), &size) != nullptr);
		vfs_identity_record id;
		EXPECT_EQ(c.views ? 1 : 0, filestream_identity(s.get(), &id));
		retro_vfs_copy_handle *copy = filestream_copy_begin(path.c_str(), (dir_ / "g").c_str(), 1);
		EXPECT_EQ(c.copies, copy != nullptr);
		if (copy)
		{
			EXPECT_EQ(1, filestream_copy_step(copy, 0, nullptr, nullptr));
			EXPECT_EQ(0, filestream_copy_close(copy));
		}
		// the slots of version 1 always come through
		EXPECT_EQ(8, filestream_get_size(s.get()));
	}

	// a copy slot missing inside the version makes every copy unavailable
	table.copy_step = nullptr;
	// Version 5 promises the copy slots, but copy_step is now null. The begin slot is still there,
	// yet no copy may start, since it could never be carried forward; hence no destination file
	// appears either.
	retro_vfs_interface_info info = {5, &table};
	filestream_vfs_init(&info);
	EXPECT_EQ(1, filestream_copy_unavailable);
	EXPECT_EQ(nullptr, filestream_copy_begin(path.c_str(), (dir_ / "h").c_str(), 1));
	EXPECT_FALSE(TempDir::Exists(dir_ / "h"));

	// line input of a mappable stream reads through the map slot
	info.required_interface_version = 7;
	// The table is installed again because the version decides which slots are taken, and the map
	// slot needs 7.
	filestream_vfs_init(&info);
	Stream s = Open(path, 1, 1);
	char line[16];
	EXPECT_STREQ("one\n", filestream_gets(s.get(), line, sizeof(line)));
	EXPECT_EQ(4, filestream_tell(s.get()));
	EXPECT_EQ(nullptr, s->rbuf) << "no read-ahead was needed";
	// The table offers no such query, so the answer is 0, where the local back end gave a positive
	// size.
	EXPECT_EQ(0, filestream_get_sparse_granularity(s.get()));
}

} // namespace
