/* File streams: buffered I/O over the installed VFS or the local back end.
 *
 * Only character and line input read ahead (16 KiB at most); bulk reads and
 * every write go straight to the file, so large transfers are never copied
 * twice. */
#include <streams/file_stream.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "file_stream_internal.h"

/* Read-ahead sizes in the order fill_buffer tries them; a smaller one is used only when the larger
   allocation fails. */
#define RBUF_SIZES {16384, 4096, 1024}
#define FMT_BUF_INITIAL 1024
#define GETLINE_INITIAL 256
#define GETLINE_SLACK 64

/* A null pointer selects the local back end or marks a feature the installed VFS lacks, depending
   on the wrapper. Handles belong to whichever side opened them, so the table must not change while
   streams are open. */
retro_vfs_get_path_t filestream_get_path_cb = NULL;
retro_vfs_open_t filestream_open_cb = NULL;
retro_vfs_close_t filestream_close_cb = NULL;
retro_vfs_tell_t filestream_tell_cb = NULL;
retro_vfs_size_t filestream_size_cb = NULL;
retro_vfs_truncate_t filestream_truncate_cb = NULL;
retro_vfs_seek_t filestream_seek_cb = NULL;
retro_vfs_read_t filestream_read_cb = NULL;
retro_vfs_write_t filestream_write_cb = NULL;
retro_vfs_flush_t filestream_flush_cb = NULL;
retro_vfs_remove_t filestream_remove_cb = NULL;
retro_vfs_rename_t filestream_rename_cb = NULL;
retro_vfs_copy_begin_t filestream_copy_begin_cb = NULL;
retro_vfs_copy_step_t filestream_copy_step_cb = NULL;
retro_vfs_copy_close_t filestream_copy_close_cb = NULL;
retro_vfs_read_at_t filestream_read_at_cb = NULL;
retro_vfs_write_at_t filestream_write_at_cb = NULL;
retro_vfs_view_t filestream_view_cb = NULL;
retro_vfs_map_t filestream_map_cb = NULL;
retro_vfs_identity_t filestream_identity_cb = NULL;
retro_vfs_stat_identity_t filestream_stat_identity_cb = NULL;
retro_vfs_volume_t filestream_volume_cb = NULL;
retro_vfs_stat_volume_t filestream_stat_volume_cb = NULL;
retro_vfs_verity_measure_t filestream_verity_measure_cb = NULL;
retro_vfs_verity_enable_t filestream_verity_enable_cb = NULL;
/* Nonzero when an installed VFS lacks the complete copy trio. It keeps copies from falling through
   to the local back end, which would bypass that VFS. */
int filestream_copy_unavailable = 0;
/* These two hooks have their own setters and are not touched by filestream_vfs_init. */
filestream_mapped_ptr_t filestream_mapped_ptr_cb = NULL;
filestream_prefetch_t filestream_prefetch_cb = NULL;

/* Valid only for a handle that the local back end opened. */
#define LOCAL(h) ((vfs_local_file *)(void *)(h))

static bool vfs_installed(void)
{
	/* The read callback stands for the whole table when a wrapper must choose between the VFS and
	   the local back end. */
	return filestream_read_cb != NULL;
}

/* ---- Installation ------------------------------------------------------ */

void filestream_vfs_init(const struct retro_vfs_interface_info *vfs_info)
{
	const struct retro_vfs_interface *t;
	uint32_t version;

	/* Everything is cleared first, so a null or too old interface returns to the local back end,
	   and no optional callback survives from an earlier table. */
	filestream_get_path_cb = NULL;
	filestream_open_cb = NULL;
	filestream_close_cb = NULL;
	filestream_tell_cb = NULL;
	filestream_size_cb = NULL;
	filestream_truncate_cb = NULL;
	filestream_seek_cb = NULL;
	filestream_read_cb = NULL;
	filestream_write_cb = NULL;
	filestream_flush_cb = NULL;
	filestream_remove_cb = NULL;
	filestream_rename_cb = NULL;
	filestream_copy_begin_cb = NULL;
	filestream_copy_step_cb = NULL;
	filestream_copy_close_cb = NULL;
	filestream_read_at_cb = NULL;
	filestream_write_at_cb = NULL;
	filestream_view_cb = NULL;
	filestream_map_cb = NULL;
	filestream_identity_cb = NULL;
	filestream_stat_identity_cb = NULL;
	filestream_volume_cb = NULL;
	filestream_stat_volume_cb = NULL;
	filestream_verity_measure_cb = NULL;
	filestream_verity_enable_cb = NULL;
	filestream_copy_unavailable = 0;

	if (!vfs_info || vfs_info->required_interface_version < 2 || !vfs_info->iface)
		return;
	t = vfs_info->iface;
	version = vfs_info->required_interface_version;

	filestream_get_path_cb = t->get_path;
	filestream_open_cb = t->open;
	filestream_close_cb = t->close;
	filestream_size_cb = t->size;
	filestream_tell_cb = t->tell;
	filestream_seek_cb = t->seek;
	filestream_read_cb = t->read;
	filestream_write_cb = t->write;
	filestream_flush_cb = t->flush;
	filestream_remove_cb = t->remove;
	filestream_rename_cb = t->rename;
	filestream_truncate_cb = t->truncate;

	/* The version is tested before the newer members are read, since an older table may end before
	   them. The three copy calls are taken together or not at all, because a copy begun on one
	   side cannot be continued on the other. */
	if (version >= 5 && t->copy_begin && t->copy_step && t->copy_close)
	{
		filestream_copy_begin_cb = t->copy_begin;
		filestream_copy_step_cb = t->copy_step;
		filestream_copy_close_cb = t->copy_close;
	}
	else
		filestream_copy_unavailable = 1;
	/* Either pointer may still be null here; the positioned wrappers then return -1. */
	if (version >= 6)
	{
		filestream_read_at_cb = t->read_at;
		filestream_write_at_cb = t->write_at;
	}
	if (version >= 7)
	{
		filestream_view_cb = t->view;
		filestream_map_cb = t->map;
		filestream_identity_cb = t->identity;
		filestream_stat_identity_cb = t->stat_identity;
		filestream_volume_cb = t->volume;
		filestream_stat_volume_cb = t->stat_volume;
		filestream_verity_measure_cb = t->verity_measure;
		filestream_verity_enable_cb = t->verity_enable;
	}
}

void filestream_set_mapped_ptr_cb(filestream_mapped_ptr_t cb)
{
	filestream_mapped_ptr_cb = cb;
}

void filestream_set_prefetch_cb(filestream_prefetch_t cb)
{
	filestream_prefetch_cb = cb;
}

/* ---- The handle's own operations, installed or local ------------------- */

static struct retro_vfs_file_handle *handle_open(const char *path, unsigned mode, unsigned hints)
{
	if (filestream_open_cb)
		return filestream_open_cb(path, mode, hints);
	return (struct retro_vfs_file_handle *)(void *)retro_vfs_file_open_impl(path, mode, hints);
}

static int handle_close(struct retro_vfs_file_handle *h)
{
	return filestream_close_cb ? filestream_close_cb(h) : retro_vfs_file_close_impl(LOCAL(h));
}

static int64_t handle_tell(struct retro_vfs_file_handle *h)
{
	return filestream_tell_cb ? filestream_tell_cb(h) : retro_vfs_file_tell_impl(LOCAL(h));
}

static int64_t handle_seek(struct retro_vfs_file_handle *h, int64_t offset, int origin)
{
	return filestream_seek_cb ? filestream_seek_cb(h, offset, origin) : retro_vfs_file_seek_impl(LOCAL(h), offset, origin);
}

static int64_t handle_read(struct retro_vfs_file_handle *h, void *s, uint64_t len)
{
	return filestream_read_cb ? filestream_read_cb(h, s, len) : retro_vfs_file_read_impl(LOCAL(h), s, len);
}

static int64_t handle_write(struct retro_vfs_file_handle *h, const void *s, uint64_t len)
{
	return filestream_write_cb ? filestream_write_cb(h, s, len) : retro_vfs_file_write_impl(LOCAL(h), s, len);
}

/* ---- Read-ahead and the read/write switch ------------------------------ */

static bool buffer_holds_bytes(const filestream_handle *stream)
{
	/* A nonzero fill also means at least one byte is unread, because consume_buffer empties the
	   buffer on reaching its end. While this holds, the file itself stands at rbuf_base +
	   rbuf_fill, ahead of the position callers see. */
	return stream->rbuf_fill != 0;
}

static void empty_buffer(filestream_handle *stream)
{
	stream->rbuf_fill = 0;
	stream->rbuf_pos = 0;
}

static void consume_buffer(filestream_handle *stream, uint32_t n)
{
	stream->rbuf_pos += n;
	if (stream->rbuf_pos == stream->rbuf_fill)
		empty_buffer(stream);
}

/* C streams need a seek between writing and reading: an empty one will do. */
static void switch_to(filestream_handle *stream, uint8_t op)
{
	uint8_t other = op == FILESTREAM_OP_READ ? FILESTREAM_OP_WRITE : FILESTREAM_OP_READ;
	/* The seek happens only on a change of direction. A failure is recorded in the error flag and
	   the transfer is still attempted. */
	if (stream->last_op == other && handle_seek(stream->handle, 0, RETRO_VFS_SEEK_POSITION_CURRENT) == -1)
		stream->error = 1;
	stream->last_op = op;
}

/* Moves the file back to the logical position and forgets the read-ahead. */
static void drop_buffer(filestream_handle *stream)
{
	if (buffer_holds_bytes(stream) && stream->rbuf_pos != stream->rbuf_fill)
	{
		/* With 100 bytes filled and 30 consumed this is -70, which takes the file from the end of
		   the read-ahead back to the caller's position. */
		int64_t back = (int64_t)stream->rbuf_pos - (int64_t)stream->rbuf_fill;
		if (handle_seek(stream->handle, back, RETRO_VFS_SEEK_POSITION_CURRENT) == -1)
			stream->error = 1;
		else
			stream->last_op = FILESTREAM_OP_NONE;
	}
	empty_buffer(stream);
}

/* 1 filled, 0 end of file or read error, -1 read-ahead unavailable. */
static int fill_buffer(filestream_handle *stream)
{
	static const uint32_t sizes[] = RBUF_SIZES;
	int64_t pos, got;
	size_t i;

	/* Set after the position could not be read. It stays so until a successful filestream_seek
	   allows another attempt. */
	if (stream->rbuf_off)
		return -1;
	/* The buffer is allocated on first use and then kept until close, so the loop does nothing on
	   later fills. */
	for (i = 0; !stream->rbuf && i < sizeof(sizes) / sizeof(sizes[0]); i++)
	{
		if ((stream->rbuf = (uint8_t *)malloc(sizes[i])))
			stream->rbuf_cap = sizes[i];
	}
	if (!stream->rbuf)
		return -1;

	/* The position must be taken before the read moves the file, as filestream_tell later derives
	   its answer from it. Without a position read-ahead cannot work, so it is switched off and
	   callers go to the file directly. */
	pos = handle_tell(stream->handle);
	if (pos < 0)
	{
		if (pos == -1)
			stream->error = 1;
		free(stream->rbuf);
		stream->rbuf = NULL;
		stream->rbuf_off = 1;
		return -1;
	}
	switch_to(stream, FILESTREAM_OP_READ);
	got = handle_read(stream->handle, stream->rbuf, stream->rbuf_cap);
	if (got == -1)
		stream->error = 1;
	/* The fill count stays 0 here, so the buffer still counts as empty after an error or at the
	   end. */
	if (got <= 0)
		return 0;
	stream->rbuf_fill = (uint32_t)got;
	stream->rbuf_pos = 0;
	stream->rbuf_base = pos;
	return 1;
}

/* ---- Opening and closing ----------------------------------------------- */

filestream_handle *filestream_open(const char *path, unsigned mode, unsigned hints)
{
	/* Zeroed memory matters: the buffers are allocated later, when their pointers are found null. */
	filestream_handle *stream = (filestream_handle *)calloc(1, sizeof(*stream));
	if (!stream)
		return NULL;
	if (!(stream->handle = handle_open(path, mode, hints)))
	{
		free(stream);
		return NULL;
	}
	/* Only a read-only stream opened with the frequent-access hint may have its file mapped
	   implicitly, by line_image or filestream_get_mapped_ptr. */
	stream->mappable = mode == RETRO_VFS_FILE_ACCESS_READ && (hints & RETRO_VFS_FILE_ACCESS_HINT_FREQUENT_ACCESS);
	return stream;
}

int filestream_close(filestream_handle *stream)
{
	int result;
	if (!stream)
		return -1;
	/* The stream is freed whatever the close returns, so it must not be used again even after a
	   failure. Pointers that filestream_view gave into the read-ahead end here too. */
	result = handle_close(stream->handle);
	free(stream->rbuf);
	free(stream->fmt_buf);
	free(stream);
	return result;
}

bool filestream_exists(const char *path)
{
	struct retro_vfs_file_handle *h;
	/* Existence is tested by opening for reading, so a file that cannot be opened that way counts
	   as absent. */
	if (!path || !*path || !(h = handle_open(path, RETRO_VFS_FILE_ACCESS_READ, 0)))
		return false;
	handle_close(h);
	return true;
}

struct retro_vfs_file_handle *filestream_get_vfs_handle(filestream_handle *stream)
{
	/* While read-ahead is held, this handle's own position lies beyond the one filestream_tell
	   reports. */
	return stream ? stream->handle : NULL;
}

const char *filestream_get_path(filestream_handle *stream)
{
	if (!stream)
		return NULL;
	return filestream_get_path_cb ? filestream_get_path_cb(stream->handle)
		: retro_vfs_file_get_path_impl(LOCAL(stream->handle));
}

int filestream_delete(const char *path)
{
	return filestream_remove_cb ? filestream_remove_cb(path) : retro_vfs_file_remove_impl(path);
}

int filestream_rename(const char *old_path, const char *new_path)
{
	return filestream_rename_cb ? filestream_rename_cb(old_path, new_path)
		: retro_vfs_file_rename_impl(old_path, new_path);
}

/* ---- Positioning and size ---------------------------------------------- */

int64_t filestream_get_size(filestream_handle *stream)
{
	int64_t size;
	if (!stream)
		return -1;
	size = filestream_size_cb ? filestream_size_cb(stream->handle) : retro_vfs_file_size_impl(LOCAL(stream->handle));
	if (size == -1)
		stream->error = 1;
	return size;
}

int64_t filestream_tell(filestream_handle *stream)
{
	int64_t pos;
	if (!stream)
		return -1;
	/* With a base of 1000 and 30 bytes consumed the answer is 1030, however far the file has been
	   read ahead. */
	if (buffer_holds_bytes(stream))
		return stream->rbuf_base + stream->rbuf_pos;
	pos = handle_tell(stream->handle);
	if (pos == -1)
		stream->error = 1;
	return pos;
}

int64_t filestream_seek(filestream_handle *stream, int64_t offset, int origin)
{
	int64_t result;
	bool buffered;
	if (!stream)
		return -1;
	buffered = buffer_holds_bytes(stream);
	/* A relative offset counts from the caller's position, but the file is past the unread bytes.
	   With 100 filled and 30 consumed, a seek of +10 becomes -60 and lands at base + 40. */
	if (buffered && origin == RETRO_VFS_SEEK_POSITION_CURRENT)
		offset -= (int64_t)(stream->rbuf_fill - stream->rbuf_pos);
	result = handle_seek(stream->handle, offset, origin);
	/* A failed seek returns before the buffer is dropped, so buffered data and its position stay
	   usable. */
	if (result == -1)
	{
		stream->error = 1;
		return -1;
	}
	if (buffered)
		empty_buffer(stream);
	else
		stream->rbuf_off = 0;
	stream->last_op = FILESTREAM_OP_NONE;
	return result;
}

void filestream_rewind(filestream_handle *stream)
{
	if (!stream)
		return;
	filestream_seek(stream, 0, RETRO_VFS_SEEK_POSITION_START);
	/* Cleared after the seek, so a failure of that seek is forgotten as well. */
	stream->error = 0;
}

/* Returns -1 at the end and 0 elsewhere, comparing position and size instead of remembering a
   short read. It is therefore true as soon as the last byte is consumed. */
int filestream_eof(filestream_handle *stream)
{
	int64_t pos, size;
	if (!stream)
		return -1;
	pos = filestream_tell(stream);
	if (pos < 0)
	{
		stream->error = 1;
		pos = -1;
	}
	/* If both queries fail, -1 equals -1 and the stream reports its end, which lets a loop waiting
	   for the end finish. */
	size = filestream_get_size(stream);
	return pos == size ? -1 : 0;
}

int64_t filestream_truncate(filestream_handle *stream, int64_t length)
{
	int64_t result;
	if (!stream)
		return -1;
	/* Dropping the read-ahead keeps bytes cut off by the truncation from being returned later. */
	drop_buffer(stream);
	result = filestream_truncate_cb ? filestream_truncate_cb(stream->handle, length)
		: retro_vfs_file_truncate_impl(LOCAL(stream->handle), length);
	if (result == -1)
		stream->error = 1;
	return result;
}

int filestream_flush(filestream_handle *stream)
{
	int result;
	if (!stream)
		return -1;
	drop_buffer(stream);
	result = filestream_flush_cb ? filestream_flush_cb(stream->handle) : retro_vfs_file_flush_impl(LOCAL(stream->handle));
	/* After a successful flush the next transfer may go in either direction without the extra seek
	   of switch_to. */
	if (result == -1)
		stream->error = 1;
	else
		stream->last_op = FILESTREAM_OP_NONE;
	return result;
}

/* ---- Transfer ---------------------------------------------------------- */

int64_t filestream_read(filestream_handle *stream, void *s, int64_t len)
{
	int64_t taken = 0, got;
	if (!stream || !s || len < 0)
		return -1;
	/* Buffered bytes come first, the rest directly from the file: with 30 unread and 100 wanted,
	   30 are copied and 70 read into place. Reaching the direct read means the buffer is used up,
	   so the file is at the right position. */
	if (buffer_holds_bytes(stream))
	{
		uint32_t unread = stream->rbuf_fill - stream->rbuf_pos;
		taken = len < unread ? len : unread;
		memcpy(s, stream->rbuf + stream->rbuf_pos, (size_t)taken);
		consume_buffer(stream, (uint32_t)taken);
		if (taken == len)
			return taken;
	}
	switch_to(stream, FILESTREAM_OP_READ);
	got = handle_read(stream->handle, (uint8_t *)s + taken, (uint64_t)(len - taken));
	if (got == -1)
	{
		stream->error = 1;
		/* Bytes already taken from the buffer are still delivered; the failure then shows only in
		   the error flag. */
		return taken ? taken : -1;
	}
	return taken + (got > 0 ? got : 0);
}

int64_t filestream_write(filestream_handle *stream, const void *s, int64_t len)
{
	int64_t put;
	if (!stream || len < 0)
		return -1;
	/* The file must first return to the caller's position, or the data would land after the bytes
	   read ahead. */
	drop_buffer(stream);
	switch_to(stream, FILESTREAM_OP_WRITE);
	put = handle_write(stream->handle, s, (uint64_t)len);
	if (put == -1)
		stream->error = 1;
	return put;
}

/* Writes the entries in order as if they were one block and returns the total, which may be short.
   Null entries are accepted only with a count of 0. */
int64_t filestream_writev(filestream_handle *stream, const struct retro_vfs_iovec *entries, int count)
{
	int64_t total = 0;
	int i;
	bool first = true;

	if (!stream || (!entries && count) || count < 0)
		return -1;
	if (count == 0)
		return 0;
	drop_buffer(stream);
	switch_to(stream, FILESTREAM_OP_WRITE);

	if (!vfs_installed())
		total = retro_vfs_file_writev_impl(LOCAL(stream->handle), entries, count);
	else
	{
		/* The installed interface is driven with one write per entry. The loop ends at the first
		   short write, since going on would leave a gap in the caller's data. */
		for (i = 0; i < count; i++)
		{
			int64_t put;
			if (!entries[i].len)
				continue;
			put = filestream_write_cb(stream->handle, entries[i].data, entries[i].len);
			if (put < 0)
			{
				/* -1 is returned only if the first write attempted fails; after that the result is
				   the number of bytes already written. */
				if (first)
					total = -1;
				break;
			}
			first = false;
			total += put;
			if ((uint64_t)put < entries[i].len)
				break;
		}
	}
	if (total == -1)
		stream->error = 1;
	return total;
}

/* Works at an explicit offset and leaves the read-ahead, the last direction and the error flag
   alone. An installed VFS without the call gives -1; it is not imitated with a seek and a read. */
int64_t filestream_read_at(filestream_handle *stream, void *s, int64_t len, int64_t offset)
{
	if (!stream || len < 0)
		return -1;
	if (vfs_installed())
		return filestream_read_at_cb ? filestream_read_at_cb(stream->handle, s, (uint64_t)len, offset) : -1;
	return retro_vfs_file_read_at_impl(LOCAL(stream->handle), s, (uint64_t)len, offset);
}

int64_t filestream_write_at(filestream_handle *stream, const void *s, int64_t len, int64_t offset)
{
	if (!stream || len < 0)
		return -1;
	if (filestream_write_cb)
		return filestream_write_at_cb ? filestream_write_at_cb(stream->handle, s, (uint64_t)len, offset) : -1;
	return retro_vfs_file_write_at_impl(LOCAL(stream->handle), s, (uint64_t)len, offset);
}

int filestream_getc(filestream_handle *stream)
{
	uint8_t byte;
	int64_t got;
	int filled;

	if (!stream)
		return -1;
	/* The byte is returned as 0 to 255, so a 0xFF in the file stays distinct from the -1 for end
	   or error. */
	if (!buffer_holds_bytes(stream))
	{
		filled = fill_buffer(stream);
		if (filled == 0)
			return -1;
		if (filled < 0)
		{
			/* no read-ahead: one byte straight from the file */
			switch_to(stream, FILESTREAM_OP_READ);
			got = handle_read(stream->handle, &byte, 1);
			if (got == -1)
				stream->error = 1;
			return got == 1 ? byte : -1;
		}
	}
	byte = stream->rbuf[stream->rbuf_pos];
	consume_buffer(stream, 1);
	return byte;
}

/* The whole file's image when the stream has one (line input reads it in place). */
static const uint8_t *line_image(filestream_handle *stream, int64_t *size)
{
	*size = 0;
	if (!vfs_installed())
		return (const uint8_t *)retro_vfs_file_get_mapped_ptr_impl(LOCAL(stream->handle), size);
	if (filestream_mapped_ptr_cb)
		return (const uint8_t *)filestream_mapped_ptr_cb(stream->handle, size);
	/* The map callback is the last choice and is used only for streams marked mappable when
	   opened. */
	if (stream->mappable && filestream_map_cb)
		return (const uint8_t *)filestream_map_cb(stream->handle, size);
	return NULL;
}

/* A line straight out of the image: 1 done, 0 at the end, -1 read it buffered. */
static int gets_from_image(filestream_handle *stream, char *s, size_t size)
{
	int64_t length, pos, n;
	const uint8_t *image = line_image(stream, &length), *newline;

	if (!image)
		return -1;
	pos = filestream_tell(stream);
	if (pos < 0)
		return -1;
	/* The string is emptied here even though filestream_gets then returns NULL. */
	if (pos >= length)
	{
		s[0] = '\0';
		return 0;
	}
	n = length - pos;
	/* One byte is reserved for the terminator. The caller guarantees a size above 1, so at least
	   one character fits and each call advances. */
	if ((uint64_t)n > size - 1)
		n = (int64_t)(size - 1);
	/* The newline belongs to the line: from "ab\ncd" the count is 3 and the result "ab\n". */
	if ((newline = (const uint8_t *)memchr(image + pos, '\n', (size_t)n)))
		n = newline - (image + pos) + 1;
	memcpy(s, image + pos, (size_t)n);
	s[n] = '\0';
	/* The image was read without moving the file, so the position is set past the line for
	   whatever call follows. */
	filestream_seek(stream, pos + n, RETRO_VFS_SEEK_POSITION_START);
	return 1;
}

/* Like fgets: keeps the newline, stops at size - 1 characters and terminates the string. A longer
   line is continued by the next call. */
char *filestream_gets(filestream_handle *stream, char *s, size_t size)
{
	size_t stored = 0;
	bool newline = false, at_end = false;

	if (!stream || !s || size == 0)
		return NULL;
	/* The image is tried only with an empty buffer. A size of 1 skips it and the loop below, and
	   gives an empty string. */
	if (size > 1 && !buffer_holds_bytes(stream))
	{
		int r = gets_from_image(stream, s, size);
		if (r >= 0)
			return r ? s : NULL;
	}

	/* Each pass takes what one buffer offers, so a line that crosses the end of the read-ahead is
	   joined from several fills. */
	while (stored < size - 1 && !newline)
	{
		size_t room = size - 1 - stored, unread, n;
		const uint8_t *start, *nl;

		if (!buffer_holds_bytes(stream))
		{
			int filled = fill_buffer(stream);
			if (filled == 0)
			{
				at_end = true;
				break;
			}
			if (filled < 0)
			{
				/* no read-ahead: byte by byte for the rest of the line */
				while (stored < size - 1)
				{
					int c = filestream_getc(stream);
					if (c == -1)
					{
						at_end = true;
						break;
					}
					s[stored++] = (char)c;
					if (c == '\n')
						break;
				}
				break;
			}
		}
		start = stream->rbuf + stream->rbuf_pos;
		unread = stream->rbuf_fill - stream->rbuf_pos;
		n = unread < room ? unread : room;
		if ((nl = (const uint8_t *)memchr(start, '\n', n)))
		{
			n = (size_t)(nl - start) + 1;
			newline = true;
		}
		memcpy(s + stored, start, n);
		stored += n;
		consume_buffer(stream, (uint32_t)n);
	}
	s[stored] = '\0';
	/* A last line without a newline is still returned; NULL follows on the next call, when nothing
	   could be stored. */
	return stored == 0 && at_end ? NULL : s;
}

/* Returns a line of any length in malloc'd memory that the caller frees. Unlike filestream_gets it
   drops the newline, so an empty line is "" and NULL means the end or a failed allocation. */
char *filestream_getline(filestream_handle *stream)
{
	size_t cap = GETLINE_INITIAL, len = 0;
	char *line;
	int c;

	if (!stream || !(line = (char *)malloc(cap + 1)))
		return NULL;
	while ((c = filestream_getc(stream)) != -1 && c != '\n')
	{
		/* cap leaves out the terminator, hence the extra byte in each allocation: 257, then 513,
		   then 1025 bytes. */
		if (len == cap)
		{
			char *grown = (char *)realloc(line, cap * 2 + 1);
			if (!grown)
			{
				free(line);
				return NULL;
			}
			line = grown;
			cap *= 2;
		}
		line[len++] = (char)c;
	}
	if (c == -1 && len == 0)
	{
		free(line);
		return NULL;
	}
	/* A line of 10 characters leaves 246 unused and is shrunk to 11 bytes; one of 200 leaves 56
	   and keeps its block. If shrinking fails, the larger block remains valid. */
	if (cap - len > GETLINE_SLACK)
	{
		char *shrunk = (char *)realloc(line, len + 1);
		if (shrunk)
			line = shrunk;
	}
	line[len] = '\0';
	return line;
}

int filestream_putc(filestream_handle *stream, int c)
{
	uint8_t byte = (uint8_t)(c & 0xFF);
	/* Returns the byte as 0 to 255, so a written 0xFF is not mistaken for the -1 of a failure. */
	return filestream_write(stream, &byte, 1) == 1 ? byte : -1;
}

/* Formats into a buffer the stream owns, then sends the text with a single filestream_write, whose
   result is returned. */
int filestream_vprintf(filestream_handle *stream, const char *format, va_list args)
{
	va_list copy;
	int n;

	if (!stream || !format)
		return -1;
	if (!stream->fmt_buf)
	{
		if (!(stream->fmt_buf = (char *)malloc(FMT_BUF_INITIAL)))
			return -1;
		stream->fmt_cap = FMT_BUF_INITIAL;
	}
	/* A va_list cannot be walked twice, and the text may have to be formatted again, so each pass
	   uses its own copy. */
	va_copy(copy, args);
	n = vsnprintf(stream->fmt_buf, stream->fmt_cap, format, copy);
	va_end(copy);
	if (n < 0)
		return -1;
	/* vsnprintf returns the length without the terminator. Text of exactly 1024 characters
	   therefore does not fit 1024 bytes and needs 1025. */
	if ((uint32_t)n >= stream->fmt_cap)
	{
		/* grown to the largest output and kept for later calls */
		char *grown = (char *)malloc((size_t)n + 1);
		/* The old buffer is released only after the new one exists, so a failed allocation leaves
		   the stream usable. */
		if (!grown)
			return -1;
		free(stream->fmt_buf);
		stream->fmt_buf = grown;
		stream->fmt_cap = (uint32_t)n + 1;
		va_copy(copy, args);
		n = vsnprintf(stream->fmt_buf, stream->fmt_cap, format, copy);
		va_end(copy);
		if (n < 0)
			return -1;
	}
	if (n == 0)
		return 0;
	return (int)filestream_write(stream, stream->fmt_buf, n);
}

int filestream_printf(filestream_handle *stream, const char *format, ...)
{
	va_list args;
	int n;
	va_start(args, format);
	n = filestream_vprintf(stream, format, args);
	va_end(args);
	return n;
}

int filestream_error(filestream_handle *stream)
{
	/* The flag accumulates over calls and is cleared only by filestream_rewind. */
	return stream ? stream->error : 0;
}

/* ---- Memory images and advice ------------------------------------------ */

const void *filestream_get_mapped_ptr(filestream_handle *stream, int64_t *size)
{
	/* Gives the back ends a place to write the size when the caller does not want it. */
	int64_t ignored;
	if (!size)
		size = &ignored;
	*size = 0;
	if (!stream)
		return NULL;
	if (!vfs_installed())
		return retro_vfs_file_get_mapped_ptr_impl(LOCAL(stream->handle), size);
	if (filestream_mapped_ptr_cb)
		return filestream_mapped_ptr_cb(stream->handle, size);
	if (stream->mappable && filestream_map_cb)
		return filestream_map_cb(stream->handle, size);
	return NULL;
}

/* An explicit request to map, so it does not depend on the mappable mark as
   filestream_get_mapped_ptr does. */
const void *filestream_map(filestream_handle *stream, int64_t *size)
{
	if (size)
		*size = 0;
	if (!stream)
		return NULL;
	if (!vfs_installed())
		return retro_vfs_file_map_impl(LOCAL(stream->handle), size);
	return filestream_map_cb ? filestream_map_cb(stream->handle, size) : NULL;
}

/* A view out of the hook's image, moving the file past it. */
static int64_t view_from_image(filestream_handle *stream, int64_t len, const void **out)
{
	int64_t length, pos, n;
	const uint8_t *image = (const uint8_t *)filestream_mapped_ptr_cb(stream->handle, &length);

	if (!image)
		return -1;
	/* The handle's own position is right here because filestream_view comes this way only with an
	   empty buffer. */
	pos = handle_tell(stream->handle);
	if (pos == -1)
		stream->error = 1;
	if (pos < 0 || pos >= length)
		return -1;
	n = length - pos < len ? length - pos : len;
	/* The file is moved first and *out set only on success, so a failed view neither advances nor
	   hands out a pointer. */
	if (handle_seek(stream->handle, pos + n, RETRO_VFS_SEEK_POSITION_START) == -1)
		return -1;
	*out = image + pos;
	return n;
}

/* Lends up to len bytes without copying and moves past them. The result may be shorter than asked,
   as buffered bytes are not joined with the file's. A length of 0 leaves *out untouched. */
int64_t filestream_view(filestream_handle *stream, int64_t len, const void **out)
{
	int64_t result = -1;
	if (!stream || len < 0 || !out)
		return -1;
	if (len == 0)
		return 0;
	if (buffer_holds_bytes(stream))
	{
		uint32_t unread = stream->rbuf_fill - stream->rbuf_pos;
		int64_t n = len < unread ? len : unread;
		*out = stream->rbuf + stream->rbuf_pos;
		consume_buffer(stream, (uint32_t)n);
		return n;
	}
	switch_to(stream, FILESTREAM_OP_READ);
	if (!vfs_installed())
		return retro_vfs_file_view_impl(LOCAL(stream->handle), len, out);
	/* A negative answer from the view callback is not final: the mapped image is tried next, and
	   the answer is returned only when there is no such hook. */
	if (filestream_view_cb && (result = filestream_view_cb(stream->handle, len, out)) >= 0)
		return result;
	if (filestream_mapped_ptr_cb)
		return view_from_image(stream, len, out);
	return result;
}

void filestream_prefetch(filestream_handle *stream, int64_t offset, int64_t len)
{
	if (!stream || !stream->handle)
		return;
	/* Only advice: with an installed VFS and no hook it does nothing and reports nothing. */
	if (!vfs_installed())
		retro_vfs_file_prefetch_impl(LOCAL(stream->handle), offset, len);
	else if (filestream_prefetch_cb)
		filestream_prefetch_cb(stream->handle, offset, len);
}

/* ---- Other queries ----------------------------------------------------- */

int filestream_identity(filestream_handle *stream, struct vfs_identity_record *record)
{
	if (!record)
		return 0;
	/* The record is cleared before anything can fail, so callers never see old contents. The same
	   holds for the three queries that follow. */
	memset(record, 0, sizeof(*record));
	if (!stream)
		return 0;
	if (!vfs_installed())
		return retro_vfs_file_identity_impl(LOCAL(stream->handle), record);
	return filestream_identity_cb ? filestream_identity_cb(stream->handle, record) : 0;
}

int filestream_stat_identity(const char *path, struct vfs_identity_record *record)
{
	if (!record)
		return -1;
	memset(record, 0, sizeof(*record));
	if (!vfs_installed())
		return retro_vfs_stat_identity_impl(path, record);
	/* The queries by path answer -1 when the callback is absent, those on a stream 0. */
	return filestream_stat_identity_cb ? filestream_stat_identity_cb(path, record) : -1;
}

int filestream_volume(filestream_handle *stream, uint32_t request, struct vfs_volume_record *record)
{
	if (!record)
		return 0;
	memset(record, 0, sizeof(*record));
	if (!stream)
		return 0;
	if (!vfs_installed())
		return retro_vfs_file_volume_impl(LOCAL(stream->handle), request, record);
	return filestream_volume_cb ? filestream_volume_cb(stream->handle, request, record) : 0;
}

int filestream_stat_volume(const char *path, uint32_t request, struct vfs_volume_record *record)
{
	/* Unlike its neighbours, this query accepts a null record and passes it on. */
	if (record)
		memset(record, 0, sizeof(*record));
	if (!vfs_installed())
		return retro_vfs_stat_volume_impl(path, request, record);
	return filestream_stat_volume_cb ? filestream_stat_volume_cb(path, request, record) : -1;
}

uint32_t filestream_verity_measure(filestream_handle *stream, void *digest, uint32_t size)
{
	if (!stream || !digest)
		return 0;
	if (!vfs_installed())
		return retro_vfs_file_verity_measure_impl(LOCAL(stream->handle), digest, size);
	return filestream_verity_measure_cb ? filestream_verity_measure_cb(stream->handle, digest, size) : 0;
}

int filestream_verity_enable(filestream_handle *stream)
{
	if (!stream)
		return -1;
	if (!vfs_installed())
		return retro_vfs_file_verity_enable_impl(LOCAL(stream->handle));
	return filestream_verity_enable_cb ? filestream_verity_enable_cb(stream->handle) : 0;
}

struct retro_vfs_copy_handle *filestream_copy_begin(const char *src, const char *dst, uint32_t flags)
{
	/* The three copy calls choose their side separately, so the installed table must stay the same
	   from begin to close for the handle to reach the code that made it. */
	if (filestream_copy_unavailable)
		return NULL;
	if (filestream_copy_begin_cb)
		return filestream_copy_begin_cb(src, dst, flags);
	return (struct retro_vfs_copy_handle *)(void *)retro_vfs_copy_begin_impl(src, dst, flags);
}

int filestream_copy_step(struct retro_vfs_copy_handle *copy, int64_t budget, int64_t *copied, int64_t *total)
{
	if (filestream_copy_unavailable)
		return -1;
	if (filestream_copy_step_cb)
		return filestream_copy_step_cb(copy, budget, copied, total);
	return retro_vfs_copy_step_impl((vfs_copy_handle *)(void *)copy, budget, copied, total);
}

int filestream_copy_close(struct retro_vfs_copy_handle *copy)
{
	if (filestream_copy_unavailable)
		return -1;
	if (filestream_copy_close_cb)
		return filestream_copy_close_cb(copy);
	return retro_vfs_copy_close_impl((vfs_copy_handle *)(void *)copy);
}

int64_t filestream_get_sparse_granularity(filestream_handle *stream)
{
	/* Sparse operations exist only in the local back end. With an installed open callback the
	   handle is of another type and must not go through LOCAL, so the answer is 0 here and -1 for
	   punching. */
	if (!stream || filestream_open_cb)
		return 0;
	return retro_vfs_file_get_sparse_granularity_impl(LOCAL(stream->handle));
}

int filestream_punch_hole(filestream_handle *stream, int64_t offset, int64_t len)
{
	if (!stream || filestream_open_cb)
		return -1;
	return retro_vfs_file_punch_hole_impl(LOCAL(stream->handle), offset, len);
}
