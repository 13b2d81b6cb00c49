/* The local VFS back end: every slot of the VFS interface served from the
 * platform's own file system, exported so that other programs can call it too.
 * Failures are results only (-1, 0 or NULL); nothing is printed. */
#ifndef TAVRO_VFS_IMPLEMENTATION_H
#define TAVRO_VFS_IMPLEMENTATION_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <libretro.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Flags of a local file handle: the open hints (bit 0 only for mode 1) plus
 * the back end's own bits. */
#define VFS_LOCAL_FREQUENT_ACCESS 0x1u     /* the whole file is mapped; reads use the image */
#define VFS_LOCAL_UNBUFFERED      0x2u     /* hint: descriptor I/O */
#define VFS_LOCAL_DESCRIPTOR      0x100u   /* descriptor I/O in use, otherwise a C stream */
#define VFS_LOCAL_UPDATE_STREAM   0x1000u  /* C stream opened for update: flushing keeps the position */
#define VFS_LOCAL_MAPPED_ON_DEMAND 0x2000u /* the image was made by retro_vfs_file_map_impl */
#define VFS_LOCAL_SIZE_STALE      0x4000u  /* descriptor writes since the size was measured */
#define VFS_LOCAL_STABLE          0x10000u /* stable open (read mode only) */

/* A local file. append_pos and size_stale are touched only through atomic
 * read-modify-write operations: positional writes may run on a worker thread
 * while another thread asks the size. Everything else belongs to one thread. */
typedef struct vfs_local_file
{
	int64_t size_cache;  /* size as last measured or grown by writes */
	int64_t stdio_pos;   /* the C stream's position as last known, -1 unknown */
	int64_t map_pos;     /* read position within the image */
	int64_t map_size;    /* length of the image */
	FILE *fp;            /* NULL on the descriptor path */
	char *path;          /* heap copy of the opened path */
	uint8_t *mapped;     /* read-only image of the whole file, or NULL */
	int fd;              /* -1 unless on the descriptor path */
	uint32_t flags;
	uint64_t append_pos; /* atomic: next offset of an appending positional write */
	uint32_t size_stale; /* atomic: a positional write changed the file */
} vfs_local_file;

/* A directory being listed; entry is valid until the next read or the close. */
typedef struct vfs_local_dir vfs_local_dir;

/* A file copy made in budgeted steps. */
typedef struct vfs_copy_handle vfs_copy_handle;

/* One piece of a gathered write. */
struct retro_vfs_iovec
{
	const void *data;
	uint64_t len;
};

/* ---- File handles and I/O ---------------------------------------------- */

/* mode: 1 read, 2 write (create/truncate), 3 read-write (create/truncate),
 * 6 or 7 update an existing file. Returns NULL on any failure. */
vfs_local_file *retro_vfs_file_open_impl(const char *path, unsigned mode, unsigned hints);
/* Read-only descriptor open of a regular file that also fills the identity
 * record from the same descriptor (zeroed again on failure). */
vfs_local_file *retro_vfs_file_open_stable_impl(const char *path, struct vfs_identity_record *identity);
/* 0, or -1 when closing failed; the handle is freed either way. */
int retro_vfs_file_close_impl(vfs_local_file *stream);
/* The C stream's error indicator; -1 for NULL or a descriptor handle. */
int retro_vfs_file_error_impl(vfs_local_file *stream);
/* The size, re-measured only after writes that may have changed it; 0 for NULL. */
int64_t retro_vfs_file_size_impl(vfs_local_file *stream);
int64_t retro_vfs_file_tell_impl(vfs_local_file *stream);
/* 0 or -1. origin: 0 start, 1 current, 2 end. */
int64_t retro_vfs_file_seek_impl(vfs_local_file *stream, int64_t offset, int origin);
int64_t retro_vfs_file_seek_internal(vfs_local_file *stream, int64_t offset, int origin);
/* Bytes read (0 at the end) or -1. */
int64_t retro_vfs_file_read_impl(vfs_local_file *stream, void *s, uint64_t len);
int64_t retro_vfs_file_write_impl(vfs_local_file *stream, const void *s, uint64_t len);
/* Total bytes written, 0 for count 0, -1 when nothing could be written. */
int64_t retro_vfs_file_writev_impl(vfs_local_file *stream, const struct retro_vfs_iovec *iov, int count);
/* Positional transfers leave the position alone; a negative write offset
 * appends atomically, so concurrent appenders receive disjoint ranges. */
int64_t retro_vfs_file_read_at_impl(vfs_local_file *stream, void *s, uint64_t len, int64_t offset);
int64_t retro_vfs_file_write_at_impl(vfs_local_file *stream, const void *s, uint64_t len, int64_t offset);
int retro_vfs_file_flush_impl(vfs_local_file *stream);
int64_t retro_vfs_file_truncate_impl(vfs_local_file *stream, int64_t length);
const char *retro_vfs_file_get_path_impl(vfs_local_file *stream);
int retro_vfs_file_remove_impl(const char *path);
int retro_vfs_file_rename_impl(const char *old_path, const char *new_path);
/* Points *out into the image at the position and advances past the bytes
 * returned; only for frequent-access handles with an image. */
int64_t retro_vfs_file_view_impl(vfs_local_file *stream, int64_t len, const void **out);
/* A read-only image of the whole file, made on demand and kept until close. */
const void *retro_vfs_file_map_impl(vfs_local_file *stream, int64_t *size);
/* The image made at open for a frequent-access read, or NULL. */
const void *retro_vfs_file_get_mapped_ptr_impl(vfs_local_file *stream, int64_t *size);
/* Advice that the range will be read soon; no result. */
void retro_vfs_file_prefetch_impl(vfs_local_file *stream, int64_t offset, int64_t len);

/* ---- Identity, volume and verity --------------------------------------- */

/* The file system's preferred I/O block size, 0 when unknown. */
int64_t retro_vfs_file_get_sparse_granularity_impl(vfs_local_file *stream);
/* Hole punching is not offered: always -1. */
int retro_vfs_file_punch_hole_impl(vfs_local_file *stream, int64_t offset, int64_t len);
/* 1 filled, 0 not available (record all zero). Descriptor handles only. */
int retro_vfs_file_identity_impl(vfs_local_file *stream, struct vfs_identity_record *record);
/* 1 filled, 0 the path does not exist, -1 otherwise. */
int retro_vfs_stat_identity_impl(const char *path, struct vfs_identity_record *record);
int retro_vfs_file_volume_impl(vfs_local_file *stream, uint32_t request, struct vfs_volume_record *record);
int retro_vfs_stat_volume_impl(const char *path, uint32_t request, struct vfs_volume_record *record);
/* The fs-verity digest length copied to digest, 0 when there is none. */
uint32_t retro_vfs_file_verity_measure_impl(vfs_local_file *stream, void *digest, uint32_t size);
/* 1 enabled (or already), 0 not possible on this file system, -1 otherwise. */
int retro_vfs_file_verity_enable_impl(vfs_local_file *stream);

/* ---- Stat, directories and copying ------------------------------------- */

/* Stat flags; the size is clamped to 2^31 - 1 (and set to 0 on failure). */
int retro_vfs_stat_impl(const char *path, int32_t *size);
/* Stat flags with the full size (left alone on failure). */
int retro_vfs_stat_64_impl(const char *path, int64_t *size);
int retro_vfs_stat_full(const char *path, int64_t *size, int64_t *mtime);
int retro_vfs_get_mtime_impl(const char *path, int64_t *mtime);
/* The access time is kept (at whole seconds). */
int retro_vfs_set_mtime_impl(const char *path, int64_t mtime);
/* 0 created (permissions 0750), -2 already exists, -1 otherwise. */
int retro_vfs_mkdir_impl(const char *dir);
int retro_vfs_rmdir_impl(const char *dir);
/* Read-only clears all write bits; writable adds the owner's. */
int retro_vfs_set_readonly_impl(const char *path, bool readonly);
/* Permissions 0600. */
int retro_vfs_restrict_permissions_impl(const char *path);

/* flags: RETRO_VFS_COPY_REPLACE allows replacing an existing file, which is
 * removed before this returns. NULL when the copy cannot start. */
vfs_copy_handle *retro_vfs_copy_begin_impl(const char *src, const char *dst, uint32_t flags);
/* Copies at most budget bytes (0 or less: 4 MiB); returns 0 more to do,
 * 1 finished, -1 failed (the destination is then removed). */
int retro_vfs_copy_step_impl(vfs_copy_handle *copy, int64_t budget, int64_t *copied, int64_t *total);
/* 0 when the copy had finished; an unfinished destination is removed. */
int retro_vfs_copy_close_impl(vfs_copy_handle *copy);

/* Lists every entry the platform returns, "." and ".." included, whatever
 * include_hidden says; callers skip what they do not want. */
vfs_local_dir *retro_vfs_opendir_impl(const char *dir, bool include_hidden);
bool retro_vfs_readdir_impl(vfs_local_dir *dirstream);
const char *retro_vfs_dirent_get_name_impl(vfs_local_dir *dirstream);
/* Symbolic links and unknown types are followed. */
bool retro_vfs_dirent_is_dir_impl(vfs_local_dir *dirstream);
int retro_vfs_dirent_stat_impl(vfs_local_dir *dirstream, int64_t *size, int64_t *mtime);
int retro_vfs_closedir_impl(vfs_local_dir *dirstream);

/* Set once the kernel's file-to-file copy reported more than it was asked
 * for; from then on every copy uses the buffered method. */
extern unsigned char vfs_cfr_untrusted;

#ifdef __cplusplus
}
#endif

#endif
