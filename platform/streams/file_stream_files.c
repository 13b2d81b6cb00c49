/* Whole files over file streams: read and write in one call, atomic writes
 * through a temporary sibling, copies and comparisons.
 *
 * Nothing here leaves a half-written destination behind on failure: a copy
 * removes its destination, an atomic write removes its temporary file, and
 * the target of an atomic write is only ever replaced by a complete, closed
 * temporary file. */
#include <streams/file_stream.h>

#include <stdlib.h>
#include <string.h>

#include <compat/strl.h>
#include <file/file_path.h>
#include <file/file_path_io.h>

#include "file_stream_internal.h"

#define READ_PIECE ((int64_t)64 << 20)
#define GROW_INITIAL 4096
#define COPY_PIECE (256 * 1024)
#define COPY_BUDGET ((int64_t)1 << 40)
#define CMP_BLOCK 256
#define MATCH_PIECE 1024

#define MODE_READ RETRO_VFS_FILE_ACCESS_READ
#define MODE_WRITE RETRO_VFS_FILE_ACCESS_WRITE
#define HINT_UNBUFFERED RETRO_VFS_FILE_ACCESS_HINT_UNBUFFERED

/* ---- Whole-file read and write ----------------------------------------- */

/* Reads a file of known size > 0; the count read, or -1. */
static int64_t read_sized(filestream_handle *f, uint8_t *buf, int64_t size)
{
	int64_t total = 0;
	while (total < size)
	{
		int64_t want = size - total < READ_PIECE ? size - total : READ_PIECE;
		int64_t got = filestream_read(f, buf + total, want);
		if (got < 0)
			return -1;
		if (got == 0)
			break;
		total += got;
	}
	return total;
}

/* Reads a file whose size is not reported, growing the buffer; the count or -1. */
static int64_t read_growing(filestream_handle *f, uint8_t **buf)
{
	size_t cap = GROW_INITIAL, total = 0;
	uint8_t *grown;

	if (!(*buf = (uint8_t *)malloc(cap)))
		return -1;
	for (;;)
	{
		int64_t got;
		if (total + 1 == cap)
		{
			if (cap > SIZE_MAX / 2 || !(grown = (uint8_t *)realloc(*buf, cap * 2)))
				return -1;
			*buf = grown;
			cap *= 2;
		}
		got = filestream_read(f, *buf + total, (int64_t)(cap - 1 - total));
		if (got < 0)
			return -1;
		if (got == 0)
			return (int64_t)total;
		total += (size_t)got;
	}
}

int filestream_read_file(const char *path, void **buf, int64_t *len)
{
	filestream_handle *f;
	uint8_t *data = NULL;
	int64_t size, got = -1;

	if (buf)
		*buf = NULL;
	if (!path || !buf || !(f = filestream_open(path, MODE_READ, HINT_UNBUFFERED)))
		return 0;
	size = filestream_get_size(f);
	if (size > 0)
	{
		/* the buffer holds size + 1 bytes, which a 32-bit size must be able to say */
		if (size < ((int64_t)1 << 32) - 1 && (data = (uint8_t *)malloc((size_t)size + 1)))
			got = read_sized(f, data, size);
		if (got == 0)
			got = -1;
	}
	else if (size == 0 && !path_is_directory(path))
		got = read_growing(f, &data);

	if (got < 0)
	{
		filestream_close(f);
		free(data);
		if (len)
			*len = -1;
		return 0;
	}
	if (filestream_close(f) != 0)
	{
		free(data);
		if (len)
			*len = -1;
		return 0;
	}
	data[got] = '\0';
	*buf = data;
	if (len)
		*len = got;
	return 1;
}

/* Writes the data and closes; true when every byte was written and the close succeeded. */
static bool write_and_close(filestream_handle *f, const void *data, int64_t length)
{
	bool written = length == 0 || filestream_write(f, data, length) == length;
	return filestream_close(f) == 0 && written;
}

int filestream_write_file(const char *path, const void *data, int64_t length)
{
	filestream_handle *f;
	if (!path || length < 0 || (!data && length) || !(f = filestream_open(path, MODE_WRITE, HINT_UNBUFFERED)))
		return 0;
	return write_and_close(f, data, length) ? 1 : 0;
}

/* ---- Atomic writes ----------------------------------------------------- */

int filestream_atomic_temp_name(char *buffer, size_t size, const char *path)
{
	size_t len;
	if (!buffer || !path || !*path)
		return 0;
	len = strlen(path);
	if (size < len + 5)
		return 0;
	memcpy(buffer, path, len);
	memcpy(buffer + len, ".tmp", 5);
	return 1;
}

/* path followed by suffix, on the heap; NULL when out of memory. */
static char *sibling_name(const char *path, const char *suffix)
{
	size_t len = strlen(path), extra = strlen(suffix);
	char *name = (char *)malloc(len + extra + 1);
	if (name)
	{
		memcpy(name, path, len);
		memcpy(name + len, suffix, extra + 1);
	}
	return name;
}

filestream_handle *filestream_open_atomic(const char *path)
{
	filestream_handle *f;
	char *temp;

	if (!path || !*path || !(temp = sibling_name(path, ".tmp")))
		return NULL;
	f = filestream_open(temp, MODE_WRITE, HINT_UNBUFFERED);
	free(temp);
	return f;
}

/* A table's rename may refuse to replace an existing file. The old file is
 * moved aside first and put back when the new one cannot take its place, so
 * the path never loses its old contents to a failed commit. */
static int replace_through_vfs(const char *temp, const char *path)
{
	char *aside = sibling_name(path, ".old");
	int result = 1;

	if (!aside)
		return 1;
	if (filestream_rename(path, aside) == 0)
	{
		if (filestream_rename(temp, path) == 0)
		{
			filestream_delete(aside);
			result = 0;
		}
		else
			filestream_rename(aside, path);
	}
	free(aside);
	return result;
}

int filestream_finish_atomic(const char *path, bool success)
{
	char *temp;
	int result;

	if (!path || !*path || !(temp = sibling_name(path, ".tmp")))
		return -1;
	if (!success)
		result = -1;
	else if (filestream_rename(temp, path) == 0)
		result = 0;
	else
		result = filestream_rename_cb ? replace_through_vfs(temp, path) : 1;
	/* a temporary file that did not become the target never stays behind */
	if (result != 0)
		filestream_delete(temp);
	free(temp);
	return result;
}

int filestream_commit_atomic(filestream_handle *stream, const char *path, bool success)
{
	bool closed;
	if (!stream)
		return -1;
	closed = filestream_close(stream) == 0;
	return filestream_finish_atomic(path, success && closed);
}

int filestream_write_file_atomic(const char *path, const void *data, int64_t length)
{
	filestream_handle *f;
	bool ok;

	if (length < 0 || (!data && length) || !(f = filestream_open_atomic(path)))
		return 0;
	ok = write_and_close(f, data, length);
	return filestream_finish_atomic(path, ok) == 0 ? 1 : 0;
}

/* ---- Copy -------------------------------------------------------------- */

/* 1 copied, -1 failed, 0 when the VFS's copy operations are not available. */
static int copy_through_vfs(const char *source, const char *destination)
{
	struct retro_vfs_copy_handle *copy = filestream_copy_begin(source, destination, RETRO_VFS_COPY_REPLACE);
	int64_t copied, total;

	if (!copy)
		return 0;
	while (filestream_copy_step(copy, COPY_BUDGET, &copied, &total) == 0)
		;
	return filestream_copy_close(copy) == 0 ? 1 : -1;
}

/* Creates the directory that will hold path when it does not exist. */
static bool make_parent(const char *path)
{
	size_t len = strlen(path);
	char *dir = (char *)malloc(len + 1);
	bool ok;

	if (!dir)
		return false;
	memcpy(dir, path, len + 1);
	path_basedir(dir);
	ok = !*dir || path_is_directory(dir) || path_mkdir(dir);
	free(dir);
	return ok;
}

static bool copy_by_streams(const char *source, const char *destination)
{
	filestream_handle *in, *out = NULL;
	uint8_t *piece;
	bool ok = false;

	if (!make_parent(destination) || !(piece = (uint8_t *)malloc(COPY_PIECE)))
		return false;
	if ((in = filestream_open(source, MODE_READ, HINT_UNBUFFERED)) &&
		(out = filestream_open(destination, MODE_WRITE, HINT_UNBUFFERED)))
	{
		for (;;)
		{
			int64_t got = filestream_read(in, piece, COPY_PIECE);
			if (got == 0)
				ok = true;
			if (got <= 0 || filestream_write(out, piece, got) != got)
				break;
		}
	}
	free(piece);
	filestream_close(in);
	/* data the close could not write out makes the copy incomplete */
	if (out && filestream_close(out) != 0)
		ok = false;
	return ok;
}

int filestream_copy(const char *source, const char *destination)
{
	int r;

	if (!source || !destination || !*source || !*destination || source == destination ||
		!strcmp(source, destination) || !path_is_valid(source) || path_is_directory(source) ||
		path_is_directory(destination))
		return -1;
	if ((r = copy_through_vfs(source, destination)) != 0)
		return r > 0 ? 0 : -1;
	if (copy_by_streams(source, destination))
		return 0;
	filestream_delete(destination);
	return -1;
}

/* ---- Comparison -------------------------------------------------------- */

int filestream_cmp(const char *path_a, const char *path_b)
{
	filestream_handle *a = filestream_open(path_a, MODE_READ, 0);
	filestream_handle *b = a ? filestream_open(path_b, MODE_READ, 0) : NULL;
	uint8_t block_a[CMP_BLOCK], block_b[CMP_BLOCK];
	int64_t size_a, size_b;
	int result = -1;

	if (a && b && (size_a = filestream_get_size(a)) >= 0 && (size_b = filestream_get_size(b)) == size_a)
	{
		memset(block_a, 0, sizeof(block_a));
		memset(block_b, 0, sizeof(block_b));
		for (;;)
		{
			int64_t got_a = filestream_read(a, block_a, CMP_BLOCK);
			int64_t got_b = filestream_read(b, block_b, CMP_BLOCK);
			/* a failed or uneven read is an error, never "equal" */
			if (got_a < 0 || got_b != got_a)
			{
				result = -1;
				break;
			}
			if (got_a == 0)
			{
				result = 0;
				break;
			}
			if ((result = memcmp(block_a, block_b, (size_t)got_a)) != 0)
				break;
		}
	}
	filestream_close(a);
	filestream_close(b);
	return result;
}

bool filestream_matches_buf(const char *path, const void *data, int64_t length)
{
	const uint8_t *expect = (const uint8_t *)data;
	uint8_t local[MATCH_PIECE];
	filestream_handle *f;
	int64_t offset = 0;
	bool match;

	if (!path || !*path || length < 0 || (!data && length))
		return false;
	if (!(f = filestream_open(path, MODE_READ, RETRO_VFS_FILE_ACCESS_HINT_FREQUENT_ACCESS)))
		return false;
	match = filestream_get_size(f) == length;
	while (match && offset < length)
	{
		const void *view = NULL;
		int64_t rest = length - offset, n = filestream_view(f, rest, &view);
		if (n < 0)
		{
			n = rest < MATCH_PIECE ? rest : MATCH_PIECE;
			if (filestream_read(f, local, n) != n)
				break;
			view = local;
		}
		if (n == 0 || memcmp(view, expect + offset, (size_t)n) != 0)
			break;
		offset += n;
	}
	match = match && offset == length;
	return filestream_close(f) == 0 && match;
}
