/* Local VFS back end: file handles and I/O.
 *
 * One handle type carries two I/O paths: a fully buffered C stream, or a raw
 * descriptor with an optional read-only image of the whole file. Positions,
 * lengths and offsets are 64-bit on both; one platform transfer moves at most
 * 1 GiB. */
#define _GNU_SOURCE
/* Makes off_t 64 bits wide on 32-bit systems too; it has to come before the first system header to
   take effect. */
#define _FILE_OFFSET_BITS 64

#include <vfs/vfs_implementation.h>

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "vfs_local_internal.h"

/* These checks stop the build if a change in the headers moves a field or alters the padding of a
   record. */
_Static_assert(sizeof(struct vfs_identity_record) == 72, "identity record layout");
_Static_assert(offsetof(struct vfs_identity_record, file_id) == 40, "identity record layout");
_Static_assert(offsetof(struct vfs_identity_record, mode) == 64, "identity record layout");
_Static_assert(offsetof(struct vfs_identity_record, valid) == 67, "identity record layout");
_Static_assert(sizeof(struct vfs_volume_record) == 16, "volume record layout");
_Static_assert(offsetof(struct vfs_volume_record, flags) == 9, "volume record layout");
/* The interface must consist of exactly 37 pointer-sized slots; adding a slot means updating this
   count. */
_Static_assert(sizeof(struct retro_vfs_interface) == 37 * sizeof(void (*)(void)), "37 slots");

#define VFS_PIECE ((uint64_t)1 << 30)        /* largest transfer per platform call */
#define VFS_STREAM_BUFFER (64 * 1024)
#define VFS_MAP_LIMIT ((int64_t)1 << 32)     /* images are made below 4 GiB only */
#define VFS_GATHER_MAX 16

/* The hints a caller may pass; the other bits of the flags word are ours. */
#define VFS_HINT_MASK (VFS_LOCAL_FREQUENT_ACCESS | VFS_LOCAL_UNBUFFERED | VFS_LOCAL_STABLE)

static uint64_t min_u64(uint64_t a, uint64_t b)
{
	return a < b ? a : b;
}

/* Both conditions are needed. An image made later by retro_vfs_file_map_impl leaves the
   frequent-access flag clear, so such a handle goes on reading through its descriptor and the
   kernel's file position. */
static bool uses_image(const vfs_local_file *stream)
{
	return (stream->flags & VFS_LOCAL_FREQUENT_ACCESS) && stream->mapped;
}

/* The descriptor behind either I/O path, -1 when there is none. */
int vfs_local_descriptor(const vfs_local_file *stream)
{
	if (stream->flags & VFS_LOCAL_DESCRIPTOR)
		return stream->fd;
	return stream->fp ? fileno(stream->fp) : -1;
}

/* Zero is excluded because mmap rejects an empty mapping. The SIZE_MAX test matters where size_t
   is 32 bits, since the length is cast to it. */
static bool length_fits_map(int64_t length)
{
	return length > 0 && length < VFS_MAP_LIMIT && (uint64_t)length <= (uint64_t)SIZE_MAX;
}

static uint8_t *map_whole_file(int fd, int64_t length)
{
	/* Turns MAP_FAILED into NULL, so that a plain pointer test tells whether a handle has an
	   image. */
	void *p = mmap(NULL, (size_t)length, PROT_READ, MAP_SHARED, fd, 0);
	return p == MAP_FAILED ? NULL : (uint8_t *)p;
}

/* Measures by seeking to the end and back to where the descriptor was. */
static int64_t measure_by_seek(int fd, int64_t back_to)
{
	off_t end = lseek(fd, 0, SEEK_END);
	/* Pipes and other unseekable files end here with -1. */
	if (end < 0)
		return -1;
	if (lseek(fd, (off_t)back_to, SEEK_SET) < 0)
		return -1;
	return (int64_t)end;
}

static int64_t measure_stream_by_seek(FILE *fp)
{
	/* Rewinds to the start rather than to the earlier position, so it suits only a newly opened
	   stream. */
	if (fseeko(fp, 0, SEEK_END) != 0)
		return -1;
	off_t end = ftello(fp);
	if (fseeko(fp, 0, SEEK_SET) != 0 || end < 0)
		return -1;
	return (int64_t)end;
}

/* Releases memory only; the descriptor, stream and mapping must have been closed before. */
static void free_handle(vfs_local_file *stream)
{
	free(stream->path);
	free(stream);
}

/* May return false with the descriptor already open. The cleanup in open_local depends on fd and
   mapped being stored in the handle as soon as they exist. */
static bool open_descriptor(vfs_local_file *stream, int oflags, struct vfs_identity_record *identity)
{
	/* O_NONBLOCK keeps the open from waiting on a FIFO without a writer, so that the file type
	   check below is reached. O_NOCTTY prevents a terminal from becoming the controlling one. */
	if (stream->flags & VFS_LOCAL_STABLE)
		oflags |= O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
	stream->fd = open(stream->path, oflags, 0666);
	if (stream->fd < 0)
		return false;
	stream->flags |= VFS_LOCAL_DESCRIPTOR;

	if (stream->flags & VFS_LOCAL_STABLE)
	{
		struct stat st;
		/* The type check and the identity both come from the open descriptor, so they describe the
		   file actually opened even if the path is replaced meanwhile. */
		if (fstat(stream->fd, &st) != 0 || !S_ISREG(st.st_mode))
			return false;
		if (identity)
			vfs_fill_identity(identity, &st);
	}

	if (stream->flags & VFS_LOCAL_FREQUENT_ACCESS)
	{
		int64_t length = measure_by_seek(stream->fd, 0);
		if (length < 0)
			return false;
		stream->mapped = length_fits_map(length) ? map_whole_file(stream->fd, length) : NULL;
		if (stream->mapped)
		{
			stream->map_pos = 0;
			stream->map_size = length;
		}
		else
			/* too large, empty or unmappable: read through the descriptor */
			stream->flags &= ~VFS_LOCAL_FREQUENT_ACCESS;
	}
	return true;
}

static bool open_stream(vfs_local_file *stream, const char *mode_str)
{
	stream->fp = fopen(stream->path, mode_str);
	if (!stream->fp)
		return false;
	/* Must run before any other operation on the stream. Passing NULL leaves the allocation of the
	   buffer to the C library. */
	setvbuf(stream->fp, NULL, _IOFBF, VFS_STREAM_BUFFER);
	return true;
}

static void measure_size_at_open(vfs_local_file *stream, unsigned mode)
{
	struct stat st;
	int fd = vfs_local_descriptor(stream);

	/* Both modes truncate on opening, so the size is known to be 0. Otherwise the image length is
	   preferred, then fstat for regular files, and seeking is the last resort; -1 records that
	   nothing worked. */
	if (mode == 2 || mode == 3)
		stream->size_cache = 0;
	else if (uses_image(stream))
		stream->size_cache = stream->map_size;
	else if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0)
		stream->size_cache = (int64_t)st.st_size;
	else if (stream->fp)
		stream->size_cache = measure_stream_by_seek(stream->fp);
	else
		stream->size_cache = fd >= 0 ? measure_by_seek(fd, 0) : -1;
}

static vfs_local_file *open_local(const char *path, unsigned mode, unsigned hints,
	struct vfs_identity_record *identity)
{
	const char *mode_str;
	int oflags;
	bool ok;
	vfs_local_file *stream = (vfs_local_file *)calloc(1, sizeof(*stream));

	if (!stream)
		return NULL;
	/* calloc left 0 here, which is a valid descriptor; without -1 the cleanup paths would close
	   standard input. */
	stream->fd = -1;
	if (path && !(stream->path = strdup(path)))
	{
		free(stream);
		return NULL;
	}

	stream->flags = hints & VFS_HINT_MASK;
	/* Only mode 1 keeps these two hints. In mode 3 a frequent-access hint is dropped, and the file
	   opens as a buffered stream unless the unbuffered hint is set as well. */
	if (mode != 1)
		stream->flags &= ~(VFS_LOCAL_FREQUENT_ACCESS | VFS_LOCAL_STABLE);

	/* Modes 2 and 3 create or truncate the file; 6 and 7 need an existing file and keep its
	   contents. */
	switch (mode)
	{
		case 1: mode_str = "rb"; oflags = O_RDONLY; break;
		case 2: mode_str = "wb"; oflags = O_WRONLY | O_CREAT | O_TRUNC; break;
		case 3: mode_str = "w+b"; oflags = O_RDWR | O_CREAT | O_TRUNC; break;
		case 6:
		case 7: mode_str = "r+b"; oflags = O_RDWR; break;
		default:
			free_handle(stream);
			return NULL;
	}
	if (!stream->path)
	{
		free_handle(stream);
		return NULL;
	}

	/* Any remaining hint selects the descriptor path; without hints the handle uses a C stream and
	   fd stays -1. */
	if (stream->flags & (VFS_LOCAL_UNBUFFERED | VFS_LOCAL_FREQUENT_ACCESS | VFS_LOCAL_STABLE))
		ok = open_descriptor(stream, oflags, identity);
	else
	{
		if (mode == 3 || mode == 6 || mode == 7)
			stream->flags |= VFS_LOCAL_UPDATE_STREAM;
		ok = open_stream(stream, mode_str);
	}
	if (!ok)
	{
		/* A failed open can have got part of the way, so each resource is released only if it was
		   acquired. */
		if (stream->mapped)
			munmap(stream->mapped, (size_t)stream->map_size);
		if (stream->fd >= 0)
			close(stream->fd);
		if (stream->fp)
			fclose(stream->fp);
		free_handle(stream);
		return NULL;
	}

	measure_size_at_open(stream, mode);
	/* a 64-bit cursor: appends stay correct in files of 4 GiB and more */
	__atomic_store_n(&stream->append_pos, stream->size_cache > 0 ? (uint64_t)stream->size_cache : 0,
		__ATOMIC_SEQ_CST);
	__atomic_store_n(&stream->size_stale, 0, __ATOMIC_SEQ_CST);
	return stream;
}

vfs_local_file *retro_vfs_file_open_impl(const char *path, unsigned mode, unsigned hints)
{
	return open_local(path, mode, hints, NULL);
}

vfs_local_file *retro_vfs_file_open_stable_impl(const char *path, struct vfs_identity_record *identity)
{
	vfs_local_file *stream;
	if (!identity)
		return NULL;
	/* Cleared here and again on failure, so a NULL result never comes with a partly filled record. */
	memset(identity, 0, sizeof(*identity));
	stream = open_local(path, 1, VFS_LOCAL_STABLE, identity);
	if (!stream)
		memset(identity, 0, sizeof(*identity));
	return stream;
}

int retro_vfs_file_close_impl(vfs_local_file *stream)
{
	int result = 0;
	if (!stream)
		return -1;
	if (stream->flags & VFS_LOCAL_DESCRIPTOR)
	{
		/* Both kinds of image are unmapped: the one made at open and the one made on demand. */
		if (stream->mapped && (stream->flags & (VFS_LOCAL_FREQUENT_ACCESS | VFS_LOCAL_MAPPED_ON_DEMAND)))
			munmap(stream->mapped, (size_t)stream->map_size);
	}
	else if (stream->fp && fclose(stream->fp) != 0)
		result = -1;
	/* Applies to descriptor handles only, because fclose has already closed a stream's own
	   descriptor. The handle is freed even when the result is -1, so it must not be used again. */
	if (stream->fd >= 0 && close(stream->fd) != 0)
		result = -1;
	free_handle(stream);
	return result;
}

int retro_vfs_file_error_impl(vfs_local_file *stream)
{
	/* Only streams keep an error indicator; descriptor handles answer -1 here. */
	if (!stream || (stream->flags & VFS_LOCAL_DESCRIPTOR) || !stream->fp)
		return -1;
	return ferror(stream->fp);
}

/* Returns 0 on success, not the new position; retro_vfs_file_tell_impl gives that. */
int64_t retro_vfs_file_seek_internal(vfs_local_file *stream, int64_t offset, int origin)
{
	if (!stream)
		return -1;

	if (uses_image(stream))
	{
		int64_t target;
		switch (origin)
		{
			case 0:
				if (offset < 0)
					return -1;
				target = offset;
				break;
			case 1:
				/* Checks before adding: map_pos is never negative, so only a positive offset can
				   overflow. */
				if ((offset < 0 && stream->map_pos + offset < 0) ||
					(offset > 0 && offset > INT64_MAX - stream->map_pos))
					return -1;
				target = stream->map_pos + offset;
				break;
			case 2:
				/* Seeking from the end goes backwards only; positions past the image can be
				   reached through origins 0 and 1. */
				if (offset > 0 || stream->map_size + offset < 0)
					return -1;
				target = stream->map_size + offset;
				break;
			default:
				return 0;
		}
		/* a position beyond the image is allowed; reads there fail */
		stream->map_pos = target;
		return 0;
	}

	if (stream->flags & VFS_LOCAL_DESCRIPTOR)
	{
		int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
		if (whence < 0 || lseek(stream->fd, (off_t)offset, whence) < 0)
			return -1;
		return 0;
	}

	{
		int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
		/* stdio_pos caches the stream position and -1 means unknown. After a failed seek the
		   position is in doubt, so the cache is dropped. */
		if (whence < 0 || !stream->fp || fseeko(stream->fp, (off_t)offset, whence) != 0)
		{
			stream->stdio_pos = -1;
			return -1;
		}
		/* Absolute and relative seeks can be followed by arithmetic. A seek from the end cannot,
		   so the next tell asks the C library. */
		if (origin == 0)
			stream->stdio_pos = offset;
		else if (origin == 1 && stream->stdio_pos >= 0)
			stream->stdio_pos += offset;
		else
			stream->stdio_pos = -1;
		return 0;
	}
}

int64_t retro_vfs_file_seek_impl(vfs_local_file *stream, int64_t offset, int origin)
{
	return retro_vfs_file_seek_internal(stream, offset, origin);
}

int64_t retro_vfs_file_tell_impl(vfs_local_file *stream)
{
	if (!stream)
		return -1;
	if (uses_image(stream))
		return stream->map_pos;
	if (stream->flags & VFS_LOCAL_DESCRIPTOR)
	{
		off_t pos = lseek(stream->fd, 0, SEEK_CUR);
		return pos < 0 ? -1 : (int64_t)pos;
	}
	/* Asks the C library only when the cached position is unknown, then keeps the answer for later
	   calls. */
	if (stream->stdio_pos < 0 && stream->fp)
	{
		off_t pos = ftello(stream->fp);
		stream->stdio_pos = pos < 0 ? -1 : (int64_t)pos;
	}
	return stream->stdio_pos;
}

int64_t retro_vfs_file_read_impl(vfs_local_file *stream, void *s, uint64_t len)
{
	uint8_t *out = (uint8_t *)s;
	uint64_t total = 0;

	/* The result is a signed 64-bit count, so a length of 2^63 or more could not be reported. */
	if (!stream || !s || len >= ((uint64_t)1 << 63))
		return -1;

	if (uses_image(stream))
	{
		uint64_t n;
		if (stream->map_pos == stream->map_size)
			return 0;
		if (stream->map_pos > stream->map_size)
			return -1;
		/* At position 90 of a 100-byte image a request for 32 bytes copies 10. The next read finds
		   the position equal to the size and returns 0. */
		n = min_u64(len, (uint64_t)(stream->map_size - stream->map_pos));
		memcpy(out, stream->mapped + stream->map_pos, (size_t)n);
		stream->map_pos += (int64_t)n;
		return (int64_t)n;
	}

	if (stream->flags & VFS_LOCAL_DESCRIPTOR)
	{
		while (total < len)
		{
			size_t piece = (size_t)min_u64(len - total, VFS_PIECE);
			ssize_t got = read(stream->fd, out + total, piece);
			if (got < 0)
			{
				if (errno == EINTR)
					continue;
				/* Bytes already delivered take priority over the error: the caller gets the short
				   count. */
				return total ? (int64_t)total : -1;
			}
			total += (uint64_t)got;
			/* A short read ends the call instead of trying again, so a terminal or pipe hands over
			   what it has. */
			if ((size_t)got < piece)
				break;
		}
		return (int64_t)total;
	}

	if (!stream->fp)
		return -1;
	while (total < len)
	{
		size_t piece = (size_t)min_u64(len - total, VFS_PIECE);
		size_t got = fread(out + total, 1, piece, stream->fp);
		total += got;
		if (got < piece)
			break;
	}
	if (ferror(stream->fp))
	{
		/* After an error the true position is unclear, so the cached one is dropped even if some
		   bytes arrived. */
		stream->stdio_pos = -1;
		/* a read error is not the end of the file */
		if (total == 0)
			return -1;
	}
	if (stream->stdio_pos >= 0)
		stream->stdio_pos += (int64_t)total;
	return (int64_t)total;
}

/* Writes in pieces on a descriptor; short pieces end the call. */
static int64_t write_descriptor(vfs_local_file *stream, const uint8_t *data, uint64_t len)
{
	uint64_t total = 0;
	while (total < len)
	{
		size_t piece = (size_t)min_u64(len - total, VFS_PIECE);
		ssize_t put = write(stream->fd, data + total, piece);
		if (put < 0)
		{
			if (errno == EINTR)
				continue;
			break;
		}
		total += (uint64_t)put;
		if ((size_t)put < piece)
			break;
	}
	/* The descriptor path does not track how far the file grew; it marks the size for measuring at
	   the next size query. */
	if (total)
		stream->flags |= VFS_LOCAL_SIZE_STALE;
	if (total == 0 && len > 0)
		return -1;
	return (int64_t)total;
}

int64_t retro_vfs_file_write_impl(vfs_local_file *stream, const void *s, uint64_t len)
{
	const uint8_t *data = (const uint8_t *)s;
	uint64_t total = 0;
	int64_t pos;

	if (!stream || (!s && len) || len >= ((uint64_t)1 << 63))
		return -1;

	if (stream->flags & VFS_LOCAL_DESCRIPTOR)
	{
		/* A handle with an image from open is read-only. */
		if (stream->flags & VFS_LOCAL_FREQUENT_ACCESS)
			return -1;
		return write_descriptor(stream, data, len);
	}

	if (!stream->fp)
		return -1;
	/* The starting position has to be taken before writing, as both the new position and the new
	   size are derived from it. */
	pos = retro_vfs_file_tell_impl(stream);
	while (total < len)
	{
		size_t piece = (size_t)min_u64(len - total, VFS_PIECE);
		size_t put = fwrite(data + total, 1, piece, stream->fp);
		total += put;
		if (put < piece)
			break;
	}
	if (total == len && pos >= 0)
		stream->stdio_pos = pos + (int64_t)total;
	else
		stream->stdio_pos = -1;
	/* Bytes may still sit in the stream's buffer where fstat cannot see them, so the cached size
	   grows here. Writing 50 bytes at position 80 of a 100-byte file raises it to 130. */
	if (total && pos >= 0 && pos + (int64_t)total > stream->size_cache)
		stream->size_cache = pos + (int64_t)total;
	if (total == 0 && len > 0)
		return -1;
	return (int64_t)total;
}

/* One call of the platform's gathered write, repeated when interrupted. */
static ssize_t writev_retrying(int fd, const struct iovec *iov, int count)
{
	ssize_t put;
	/* EINTR with a negative result means that nothing was written, so repeating the call
	   duplicates no data. */
	do
		put = writev(fd, iov, count);
	while (put < 0 && errno == EINTR);
	return put;
}

/* Gathers up to 16 buffers or 1 GiB per platform call. It stops at the first short write, so the
   bytes written are always an unbroken prefix of the input. */
static int64_t writev_descriptor(vfs_local_file *stream, const struct retro_vfs_iovec *iov, int count)
{
	uint64_t total = 0;
	int i = 0;

	while (i < count)
	{
		struct iovec batch[VFS_GATHER_MAX];
		uint64_t batch_len = 0;
		int n = 0;

		if (iov[i].len > VFS_PIECE)
		{
			/* too long for one batch: the ordinary write splits it */
			int64_t put = write_descriptor(stream, (const uint8_t *)iov[i].data, iov[i].len);
			if (put < 0)
				break;
			total += (uint64_t)put;
			if ((uint64_t)put < iov[i].len)
				break;
			i++;
			continue;
		}
		/* Comparing with the remaining budget avoids overflow in a sum of lengths. The first
		   buffer always passes, as longer ones were handled above, so n is at least 1 and the
		   outer loop advances. */
		while (i + n < count && n < VFS_GATHER_MAX && iov[i + n].len <= VFS_PIECE - batch_len)
		{
			batch[n].iov_base = (void *)iov[i + n].data;
			batch[n].iov_len = (size_t)iov[i + n].len;
			batch_len += iov[i + n].len;
			n++;
		}
		{
			ssize_t put = writev_retrying(stream->fd, batch, n);
			if (put < 0)
				break;
			total += (uint64_t)put;
			if (put > 0)
				stream->flags |= VFS_LOCAL_SIZE_STALE;
			if ((uint64_t)put < batch_len)
				break;
		}
		i += n;
	}
	/* i < count means the loop ended early. A vector of empty buffers reaches the end and returns
	   0 instead of an error. */
	if (total == 0 && i < count)
		return -1;
	return (int64_t)total;
}

int64_t retro_vfs_file_writev_impl(vfs_local_file *stream, const struct retro_vfs_iovec *iov, int count)
{
	uint64_t total = 0;
	int i;

	if (!stream || (!iov && count != 0) || count < 0)
		return -1;
	if (count == 0)
		return 0;

	if (stream->flags & VFS_LOCAL_DESCRIPTOR)
	{
		if (stream->flags & VFS_LOCAL_FREQUENT_ACCESS)
			return -1;
		return writev_descriptor(stream, iov, count);
	}

	for (i = 0; i < count; i++)
	{
		int64_t put;
		if (iov[i].len == 0)
			continue;
		put = retro_vfs_file_write_impl(stream, iov[i].data, iov[i].len);
		/* An error after earlier buffers were written is reported as the partial total. */
		if (put < 0)
			return total ? (int64_t)total : -1;
		total += (uint64_t)put;
		if ((uint64_t)put < iov[i].len)
			break;
	}
	return (int64_t)total;
}

/* Reads at an explicit offset and leaves the handle's own position alone. */
int64_t retro_vfs_file_read_at_impl(vfs_local_file *stream, void *s, uint64_t len, int64_t offset)
{
	uint8_t *out = (uint8_t *)s;
	uint64_t total = 0;
	int fd;

	if (!stream || !s || offset < 0 || len >= ((uint64_t)1 << 63))
		return -1;

	if (stream->mapped && (stream->flags & VFS_LOCAL_FREQUENT_ACCESS))
	{
		uint64_t n;
		/* Any offset at or past the end gives 0 here, while the sequential read fails for a
		   position beyond the image. */
		if (offset >= stream->map_size)
			return 0;
		n = min_u64(len, (uint64_t)(stream->map_size - offset));
		memcpy(out, stream->mapped + offset, (size_t)n);
		return (int64_t)n;
	}

	/* For a stream this reads the file itself, not the stream's buffer, so buffered writes show up
	   only once they are flushed. */
	if ((fd = vfs_local_descriptor(stream)) < 0)
		return -1;
	while (total < len)
	{
		size_t piece = (size_t)min_u64(len - total, VFS_PIECE);
		ssize_t got = pread(fd, out + total, piece, (off_t)(offset + (int64_t)total));
		if (got < 0)
		{
			if (errno == EINTR)
				continue;
			return total ? (int64_t)total : -1;
		}
		/* Only a read of 0 bytes ends the loop; unlike the sequential read, a short piece is
		   followed by another attempt. */
		if (got == 0)
			break;
		total += (uint64_t)got;
	}
	return (int64_t)total;
}

int64_t retro_vfs_file_write_at_impl(vfs_local_file *stream, const void *s, uint64_t len, int64_t offset)
{
	const uint8_t *data = (const uint8_t *)s;
	uint64_t total = 0;
	int fd;

	if (!stream || !s || len >= ((uint64_t)1 << 63) || uses_image(stream))
		return -1;
	if ((fd = vfs_local_descriptor(stream)) < 0)
		return -1;
	/* writing nothing succeeds at writing nothing */
	if (len == 0)
		return 0;

	/* A negative offset means append. The cursor starts at the size found on opening and is
	   advanced only here. With the cursor at 100, appends of 10 and 20 bytes claim 100 to 109 and
	   110 to 129, in whichever order they arrive. */
	if (offset < 0)
	{
		/* concurrent appenders each claim a disjoint range of the cursor */
		uint64_t claimed = __atomic_fetch_add(&stream->append_pos, len, __ATOMIC_SEQ_CST);
		/* Written as a subtraction because claimed + len could exceed the signed range; len is
		   below 2^63, so the right side cannot wrap. */
		if (claimed > (uint64_t)INT64_MAX - len)
			return -1;
		offset = (int64_t)claimed;
	}
	else if ((uint64_t)offset > (uint64_t)INT64_MAX - len)
		return -1;

	while (total < len)
	{
		size_t piece = (size_t)min_u64(len - total, VFS_PIECE);
		ssize_t put = pwrite(fd, data + total, piece, (off_t)(offset + (int64_t)total));
		if (put < 0 && errno == EINTR)
			continue;
		if (put <= 0)
			break;
		total += (uint64_t)put;
	}
	if (total == 0)
		return -1;
	/* Concurrent writers touch this atomic rather than the ordinary flags word, whose updates
	   could overwrite each other. The load skips the store when the mark is already set. */
	if (!__atomic_load_n(&stream->size_stale, __ATOMIC_SEQ_CST))
		__atomic_store_n(&stream->size_stale, 1, __ATOMIC_SEQ_CST);
	return (int64_t)total;
}

static bool measure_size(vfs_local_file *stream, int64_t *size)
{
	struct stat st;
	if (stream->flags & VFS_LOCAL_DESCRIPTOR)
	{
		off_t here;
		if (fstat(stream->fd, &st) == 0 && S_ISREG(st.st_mode))
		{
			*size = (int64_t)st.st_size;
			return true;
		}
		/* Files that are not regular, such as block devices, are measured by seeking, so the
		   current position is saved and restored. */
		here = lseek(stream->fd, 0, SEEK_CUR);
		if (here < 0 || (*size = measure_by_seek(stream->fd, (int64_t)here)) < 0)
			return false;
		return true;
	}
	if (!stream->fp || fstat(fileno(stream->fp), &st) != 0)
		return false;
	/* buffered bytes not yet flushed count too */
	*size = (int64_t)st.st_size > stream->size_cache ? (int64_t)st.st_size : stream->size_cache;
	return true;
}

int64_t retro_vfs_file_size_impl(vfs_local_file *stream)
{
	uint32_t was_stale;
	int64_t size;

	if (!stream)
		return 0;
	if (!(stream->flags & VFS_LOCAL_SIZE_STALE) && !__atomic_load_n(&stream->size_stale, __ATOMIC_SEQ_CST))
		return stream->size_cache;

	/* The mark is cleared before measuring. A positional write that finishes during the
	   measurement sets it again and the next call measures anew; clearing it afterwards would lose
	   that write. */
	was_stale = __atomic_exchange_n(&stream->size_stale, 0, __ATOMIC_SEQ_CST);
	if (measure_size(stream, &size))
	{
		stream->size_cache = size;
		stream->flags &= ~VFS_LOCAL_SIZE_STALE;
	}
	else if (was_stale)
		__atomic_store_n(&stream->size_stale, 1, __ATOMIC_SEQ_CST);
	return stream->size_cache;
}

int retro_vfs_file_flush_impl(vfs_local_file *stream)
{
	if (!stream)
		return -1;
	/* Descriptor writes are not buffered in this process, so there is nothing to flush; data is
	   not forced to the disk. */
	if (stream->flags & VFS_LOCAL_DESCRIPTOR)
		return stream->fd >= 0 ? 0 : -1;
	if (!stream->fp)
		return -1;
	/* C requires a flush or a seek between writing and reading on an update stream. Seeking back
	   to the saved position allows either to come next. */
	if (stream->flags & VFS_LOCAL_UPDATE_STREAM)
	{
		off_t pos = ftello(stream->fp);
		if (pos < 0 || fflush(stream->fp) != 0 || fseeko(stream->fp, pos, SEEK_SET) != 0)
			return -1;
		return 0;
	}
	return fflush(stream->fp) == 0 ? 0 : -1;
}

int64_t retro_vfs_file_truncate_impl(vfs_local_file *stream, int64_t length)
{
	if (!stream || length < 0)
		return -1;
	if (stream->flags & VFS_LOCAL_DESCRIPTOR)
	{
		if ((stream->flags & VFS_LOCAL_FREQUENT_ACCESS) || ftruncate(stream->fd, (off_t)length) != 0)
			return -1;
	}
	else
	{
		off_t pos;
		bool ok;
		/* Buffered bytes must reach the file first; written after the truncation, they could
		   extend it again. */
		if (!stream->fp || (pos = ftello(stream->fp)) < 0 || fflush(stream->fp) != 0)
			return -1;
		ok = ftruncate(fileno(stream->fp), (off_t)length) == 0;
		/* the position comes back even when the truncation failed */
		if (fseeko(stream->fp, pos, SEEK_SET) != 0 || !ok)
			return -1;
	}
	stream->size_cache = length;
	stream->flags &= ~VFS_LOCAL_SIZE_STALE;
	return 0;
}

const char *retro_vfs_file_get_path_impl(vfs_local_file *stream)
{
	/* The string belongs to the handle and is valid until it is closed. */
	return stream ? stream->path : NULL;
}

int retro_vfs_file_remove_impl(const char *path)
{
	if (!path || !*path)
		return -1;
	/* On POSIX systems remove also deletes an empty directory. */
	return remove(path) == 0 ? 0 : -1;
}

int retro_vfs_file_rename_impl(const char *old_path, const char *new_path)
{
	if (!old_path || !*old_path || !new_path || !*new_path)
		return -1;
	/* POSIX rename replaces an existing target, and it fails when the two paths are on different
	   file systems. */
	return rename(old_path, new_path) == 0 ? 0 : -1;
}

/* Reads without copying: hands out a pointer into the image and advances the position. The pointer
   is valid until the handle is closed, and *out is set only when the call gets past the
   end-of-image checks. */
int64_t retro_vfs_file_view_impl(vfs_local_file *stream, int64_t len, const void **out)
{
	int64_t n;
	if (!stream || len < 0 || !out || !(stream->flags & VFS_LOCAL_DESCRIPTOR) || !uses_image(stream))
		return -1;
	if (stream->map_pos == stream->map_size)
		return 0;
	if (stream->map_pos > stream->map_size)
		return -1;
	n = stream->map_size - stream->map_pos;
	if (len < n)
		n = len;
	*out = stream->mapped + stream->map_pos;
	stream->map_pos += n;
	return n;
}

const void *retro_vfs_file_map_impl(vfs_local_file *stream, int64_t *size)
{
	int64_t length;
	if (size)
		*size = 0;
	if (!stream || !(stream->flags & VFS_LOCAL_DESCRIPTOR) || stream->fd < 0)
		return NULL;
	/* An existing image is reused at its original length, so growth of the file after the first
	   call does not show. The handle owns the mapping and close releases it. */
	if (!stream->mapped)
	{
		length = retro_vfs_file_size_impl(stream);
		if (!length_fits_map(length) || !(stream->mapped = map_whole_file(stream->fd, length)))
			return NULL;
		stream->map_size = length;
		stream->flags |= VFS_LOCAL_MAPPED_ON_DEMAND;
	}
	if (size)
		*size = stream->map_size;
	return stream->mapped;
}

/* Reports only an image made when the file was opened; it never creates one. */
const void *retro_vfs_file_get_mapped_ptr_impl(vfs_local_file *stream, int64_t *size)
{
	if (size)
		*size = 0;
	if (!stream || !uses_image(stream))
		return NULL;
	if (size)
		*size = stream->map_size;
	return stream->mapped;
}

void retro_vfs_file_prefetch_impl(vfs_local_file *stream, int64_t offset, int64_t len)
{
	int fd;
	if (!stream || len <= 0 || offset < 0)
		return;
	if (uses_image(stream))
	{
		long page = sysconf(_SC_PAGESIZE);
		int64_t start, end;
		if (offset >= stream->map_size)
			return;
		/* Clips to the image without computing offset + len first, which could overflow. */
		end = len > stream->map_size - offset ? stream->map_size : offset + len;
		/* madvise needs a page-aligned address. With 4096-byte pages an offset of 5000 is lowered
		   to 4096, and the length grows to match. */
		start = page > 0 ? offset - offset % page : offset;
		madvise(stream->mapped + start, (size_t)(end - start), MADV_WILLNEED);
		return;
	}
	/* Purely a hint: its result is ignored, and later reads work the same without it. */
	if ((fd = vfs_local_descriptor(stream)) >= 0)
		posix_fadvise(fd, (off_t)offset, (off_t)len, POSIX_FADV_WILLNEED);
}
