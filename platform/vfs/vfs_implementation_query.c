/* Local VFS back end: identity, volume and fs-verity queries, the preferred
 * block size and hole punching. The handle queries examine descriptor handles
 * only; every failure leaves its record all zero. */
#define _GNU_SOURCE
/* Gives 64-bit file offsets and sizes on 32-bit systems too. It has to stand before the first
   system header to take effect. */
#define _FILE_OFFSET_BITS 64

#include <vfs/vfs_implementation.h>

#include <errno.h>
#include <fcntl.h>
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#if defined(__has_include)
#if __has_include(<linux/fsverity.h>)
#include <linux/fsverity.h>
#define VFS_HAVE_VERITY 1
#endif
#endif

#include "vfs_local_internal.h"

/* The statistics' mount flags are meaningful only with this bit. */
#ifndef ST_VALID
#define ST_VALID 0x0020
#endif

/* Room for a 64-byte SHA-512 digest; SHA-256 needs 32. */
#define VFS_VERITY_MAX_DIGEST 64

/* The gate of the handle queries that use stream->fd directly. A NULL stream, one without the
   descriptor flag or one with a negative fd fails before any system call. */
static bool eligible(const vfs_local_file *stream)
{
	return stream && (stream->flags & VFS_LOCAL_DESCRIPTOR) && stream->fd >= 0;
}

/* ENOTDIR counts as missing as well: for "a/b" where "a" is a plain file, nothing can exist at
   that path. */
static bool missing(int err)
{
	return err == ENOENT || err == ENOTDIR;
}

void vfs_fill_identity(struct vfs_identity_record *record, const struct stat *st)
{
	uint64_t ino = (uint64_t)st->st_ino;
	int i;

	memset(record, 0, sizeof(*record));
	record->device = (uint64_t)st->st_dev;
	record->size = (int64_t)st->st_size;
	record->mtime_sec = (int64_t)st->st_mtim.tv_sec;
	record->mtime_nsec = (int32_t)st->st_mtim.tv_nsec;
	record->ctime_sec = (int64_t)st->st_ctim.tv_sec;
	record->ctime_nsec = (int32_t)st->st_ctim.tv_nsec;
	/* Writes the inode number big-endian into the last eight bytes; the first eight stay zero.
	   Inode 0x0102 gives file_id[14] = 0x01 and file_id[15] = 0x02, the same on every byte order. */
	for (i = 0; i < 8; i++)
		record->file_id[15 - i] = (uint8_t)(ino >> (8 * i));
	record->uid = (uint32_t)st->st_uid;
	record->gid = (uint32_t)st->st_gid;
	/* Keeps the permission, set-id and sticky bits and drops the file type, which goes into kind:
	   0100644 becomes 0644. */
	record->mode = (uint16_t)(st->st_mode & 07777);
	record->kind = S_ISREG(st->st_mode) ? RETRO_VFS_KIND_REGULAR
		: S_ISDIR(st->st_mode) ? RETRO_VFS_KIND_DIRECTORY : RETRO_VFS_KIND_OTHER;
	record->valid = 1;
}

/* Reports st_blksize, or 0 on failure. It asks vfs_local_descriptor for the descriptor, so a
   handle that works through a C stream is answered too. */
int64_t retro_vfs_file_get_sparse_granularity_impl(vfs_local_file *stream)
{
	struct stat st;
	int fd = stream ? vfs_local_descriptor(stream) : -1;
	if (fd < 0 || fstat(fd, &st) != 0)
		return 0;
	return (int64_t)st.st_blksize;
}

/* Always refuses with -1 and leaves the file as it is. */
int retro_vfs_file_punch_hole_impl(vfs_local_file *stream, int64_t offset, int64_t len)
{
	(void)stream;
	(void)offset;
	(void)len;
	return -1;
}

int retro_vfs_file_identity_impl(vfs_local_file *stream, struct vfs_identity_record *record)
{
	struct stat st;
	if (!record)
		return 0;
	memset(record, 0, sizeof(*record));
	if (!eligible(stream) || fstat(stream->fd, &st) != 0)
		return 0;
	vfs_fill_identity(record, &st);
	return 1;
}

int retro_vfs_stat_identity_impl(const char *path, struct vfs_identity_record *record)
{
	struct stat st;
	if (!record)
		return -1;
	memset(record, 0, sizeof(*record));
	if (!path || !*path)
		return -1;
	/* stat follows symbolic links, so the record describes the target, and a dangling link counts
	   as missing, 0. */
	if (stat(path, &st) != 0)
		return missing(errno) ? 0 : -1;
	vfs_fill_identity(record, &st);
	return 1;
}

/* ---- Volumes ----------------------------------------------------------- */

static bool local_fs_type(int64_t type)
{
	/* The cast drops the sign extension that a 32-bit signed f_type gets for values such as
	   0x9123683E, which would otherwise match no case. */
	switch ((uint32_t)type)
	{
		case 0xEF53u:     /* ext2/3/4 */
		case 0x9123683Eu: /* btrfs */
		case 0xCA451A4Eu: /* bcachefs */
		case 0xF2F52010u: /* F2FS */
		case 0x58465342u: /* XFS */
		case 0x2FC12FC1u: /* ZFS */
		case 0x01021994u: /* tmpfs */
			return true;
		default:
			return false;
	}
}

static void fill_volume_flags(struct vfs_volume_record *record, const struct statfs *sfs,
	const struct statvfs *svfs)
{
	/* Without ST_VALID the statfs flags say nothing, so the read-only state is then taken from
	   statvfs. */
	bool readonly = (sfs->f_flags & ST_VALID) ? (sfs->f_flags & ST_RDONLY) != 0
		: (svfs->f_flag & ST_RDONLY) != 0;
	if (readonly)
		record->flags |= RETRO_VFS_VOLUME_READONLY;
	if (local_fs_type((int64_t)sfs->f_type))
		record->flags |= RETRO_VFS_VOLUME_LOCAL_FS;
}

/* Compares only at line starts. From "pos:\t0\nmnt_id:\t29\n" it skips the first line and stores
   29. The first matching line decides: if its number is malformed the result is false and mount_id
   is untouched. */
bool vfs_parse_fdinfo_mount_id(const char *text, uint64_t *mount_id)
{
	const char *line = text;
	while (line && *line)
	{
		if (strncmp(line, "mnt_id:", 7) == 0)
		{
			const char *p = line + 7;
			uint64_t value = 0;
			while (*p == ' ' || *p == '\t')
				p++;
			if (*p < '0' || *p > '9')
				return false;
			while (*p >= '0' && *p <= '9')
			{
				uint64_t digit = (uint64_t)(*p++ - '0');
				/* Tests before multiplying, so value cannot wrap. With value 1844674407370955161 a
				   digit 5 still fits and gives UINT64_MAX; a digit 6 lowers the limit to ...160
				   and is refused. */
				if (value > (UINT64_MAX - digit) / 10)
					return false;
				value = value * 10 + digit;
			}
			if (*p != '\n' && *p != '\0')
				return false;
			*mount_id = value;
			return true;
		}
		line = strchr(line, '\n');
		if (line)
			line++;
	}
	return false;
}

static bool mount_id_from_fdinfo(int fd, uint64_t *mount_id)
{
	char name[64];
	char text[512];
	ssize_t got;
	int info;

	snprintf(name, sizeof(name), "/proc/self/fdinfo/%d", fd);
	info = open(name, O_RDONLY | O_CLOEXEC);
	if (info < 0)
		return false;
	do
		got = read(info, text, sizeof(text) - 1);
	while (got < 0 && errno == EINTR);
	close(info);
	if (got < 0)
		return false;
	/* The read left one byte free for this terminator, which the parser needs to find the end of
	   the text. */
	text[got] = '\0';
	return vfs_parse_fdinfo_mount_id(text, mount_id);
}

static bool mount_id_from_statx(int dirfd, const char *path, int at_flags, uint64_t *mount_id)
{
#ifdef STATX_MNT_ID
	struct statx stx;
	/* A kernel may succeed without knowing the mount id, so the returned mask must confirm it
	   before the field is used. */
	if (statx(dirfd, path, at_flags, STATX_MNT_ID, &stx) == 0 && (stx.stx_mask & STATX_MNT_ID))
	{
		*mount_id = stx.stx_mnt_id;
		return true;
	}
#else
	(void)dirfd;
	(void)path;
	(void)at_flags;
	(void)mount_id;
#endif
	return false;
}

/* Answers only what request asks for; with neither bit set it returns 1 and a zeroed record.
   Failure of either part fails the whole query. */
int retro_vfs_file_volume_impl(vfs_local_file *stream, uint32_t request, struct vfs_volume_record *record)
{
	if (!record)
		return 0;
	memset(record, 0, sizeof(*record));
	if (!eligible(stream))
		return 0;

	if (request & RETRO_VFS_VOLUME_REQUEST_FLAGS)
	{
		struct statfs sfs;
		struct statvfs svfs;
		if (fstatfs(stream->fd, &sfs) != 0 || fstatvfs(stream->fd, &svfs) != 0)
		{
			/* The flags part may already have filled the record, so it is cleared again to keep a
			   failed query from leaving half an answer. */
			memset(record, 0, sizeof(*record));
			return 0;
		}
		fill_volume_flags(record, &sfs, &svfs);
	}
	if (request & RETRO_VFS_VOLUME_REQUEST_MOUNT_ID)
	{
		uint64_t id;
		/* The empty path with AT_EMPTY_PATH makes statx examine the descriptor itself. The fdinfo
		   text is read only when statx cannot tell. */
		if (!mount_id_from_statx(stream->fd, "", AT_EMPTY_PATH, &id) && !mount_id_from_fdinfo(stream->fd, &id))
		{
			memset(record, 0, sizeof(*record));
			return 0;
		}
		record->mount_id = id;
		record->flags |= RETRO_VFS_VOLUME_MOUNT_ID_VALID;
	}
	return 1;
}

/* 0 for a path that does not exist, -1 for any other failure; the record is zeroed. */
static int volume_failure(struct vfs_volume_record *record, int err)
{
	memset(record, 0, sizeof(*record));
	return missing(err) ? 0 : -1;
}

int retro_vfs_stat_volume_impl(const char *path, uint32_t request, struct vfs_volume_record *record)
{
	if (!record)
		return -1;
	memset(record, 0, sizeof(*record));
	if (!path || !*path)
		return -1;

	if (request & RETRO_VFS_VOLUME_REQUEST_FLAGS)
	{
		struct statfs sfs;
		struct statvfs svfs;
		if (statfs(path, &sfs) != 0 || statvfs(path, &svfs) != 0)
			return volume_failure(record, errno);
		fill_volume_flags(record, &sfs, &svfs);
	}
	if (request & RETRO_VFS_VOLUME_REQUEST_MOUNT_ID)
	{
		uint64_t id;
		if (!mount_id_from_statx(AT_FDCWD, path, 0, &id))
		{
			bool found;
			/* O_PATH gives a descriptor that fdinfo can describe without needing read permission
			   on the file. */
			int fd = open(path, O_PATH | O_CLOEXEC);
			if (fd < 0)
				return volume_failure(record, errno);
			found = mount_id_from_fdinfo(fd, &id);
			close(fd);
			if (!found)
			{
				memset(record, 0, sizeof(*record));
				return -1;
			}
		}
		record->mount_id = id;
		record->flags |= RETRO_VFS_VOLUME_MOUNT_ID_VALID;
	}
	return 1;
}

/* ---- fs-verity --------------------------------------------------------- */

uint32_t retro_vfs_file_verity_measure_impl(vfs_local_file *stream, void *digest, uint32_t size)
{
#ifdef VFS_HAVE_VERITY
	/* the header's digest is a flexible array: the union gives it room */
	union
	{
		struct fsverity_digest head;
		uint8_t bytes[sizeof(struct fsverity_digest) + VFS_VERITY_MAX_DIGEST];
	} measured;

	if (!eligible(stream) || !digest)
		return 0;
	memset(&measured, 0, sizeof(measured));
	/* On input this tells the kernel how much room follows the header; on success it comes back as
	   the real digest length. */
	measured.head.digest_size = VFS_VERITY_MAX_DIGEST;
	if (ioctl(stream->fd, FS_IOC_MEASURE_VERITY, &measured) != 0)
		return 0;
	/* A digest longer than the caller's buffer is refused whole, never cut: 32 bytes with size 20
	   returns 0 and writes nothing. */
	if (measured.head.digest_size < 1 || measured.head.digest_size > VFS_VERITY_MAX_DIGEST ||
		measured.head.digest_size > size)
		return 0;
	memcpy(digest, measured.head.digest, measured.head.digest_size);
	return measured.head.digest_size;
#else
	(void)stream;
	(void)digest;
	(void)size;
	return 0;
#endif
}

/* Returns 1 when verity is on, 0 when it cannot be enabled here, and -1 for an unusable handle or
   another error. */
int retro_vfs_file_verity_enable_impl(vfs_local_file *stream)
{
#ifdef VFS_HAVE_VERITY
	struct fsverity_enable_arg arg;

	if (!eligible(stream))
		return -1;
	memset(&arg, 0, sizeof(arg));
	arg.version = 1;
	arg.hash_algorithm = FS_VERITY_HASH_ALG_SHA256;
	arg.block_size = 4096;
	/* EEXIST means the file already has verity, so repeating the call succeeds. */
	if (ioctl(stream->fd, FS_IOC_ENABLE_VERITY, &arg) == 0 || errno == EEXIST)
		return 1;
	switch (errno)
	{
		case EPERM:
		case EACCES:
		case ENOTTY:
		case ETXTBSY:
		case EROFS:
		case EOPNOTSUPP:
		case ENOSYS: /* the request is unknown here, as under a user-mode emulator */
			return 0;
		default:
			return -1;
	}
#else
	return eligible(stream) ? 0 : -1;
#endif
}
