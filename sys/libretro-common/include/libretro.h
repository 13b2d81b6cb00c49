/* The libretro API as this core uses it, declared here by the core itself.
 *
 * Sections:
 *   - Environment and logging: the callback types a frontend hands the core.
 *   - VFS: the frontend's file-system interface table, the values and records
 *     that pass through it, and the request record of its environment call.
 */
#ifndef TAVRO_LIBRETRO_H
#define TAVRO_LIBRETRO_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------- */
/* Environment and logging                                                 */

/* Environment calls numbered from here on are extensions a frontend may lack. */
#define RETRO_ENVIRONMENT_EXPERIMENTAL 0x10000

/* Asks the frontend for its VFS interface; data is a retro_vfs_interface_info. */
#define RETRO_ENVIRONMENT_GET_VFS_INTERFACE (45 | RETRO_ENVIRONMENT_EXPERIMENTAL)

/* Returns true when the frontend understood and served the call. */
typedef bool (*retro_environment_t)(unsigned cmd, void *data);

enum retro_log_level
{
	RETRO_LOG_DEBUG = 0,
	RETRO_LOG_INFO,
	RETRO_LOG_WARN,
	RETRO_LOG_ERROR
};

typedef void (*retro_log_printf_t)(enum retro_log_level level, const char *fmt, ...);

/* ---------------------------------------------------------------------- */
/* VFS                                                                     */

/* Versions 1 to 3 are the published interface; 4 to 7 are this core's
 * extensions, each appending slots to the table. */
#define RETRO_VFS_INTERFACE_VERSION 7

/* Open modes. UPDATE added to WRITE or READ_WRITE opens an existing file
 * without truncating it; UPDATE alone (4) or with READ (5) is invalid. */
#define RETRO_VFS_FILE_ACCESS_READ        (1 << 0)
#define RETRO_VFS_FILE_ACCESS_WRITE       (1 << 1)
#define RETRO_VFS_FILE_ACCESS_READ_WRITE  (RETRO_VFS_FILE_ACCESS_READ | RETRO_VFS_FILE_ACCESS_WRITE)
#define RETRO_VFS_FILE_ACCESS_UPDATE_EXISTING (1 << 2)

/* Open hints. */
#define RETRO_VFS_FILE_ACCESS_HINT_NONE            0
#define RETRO_VFS_FILE_ACCESS_HINT_FREQUENT_ACCESS (1 << 0)
#define RETRO_VFS_FILE_ACCESS_HINT_UNBUFFERED      (1 << 1)
/* Only the local back end's own stable open uses this one. */
#define RETRO_VFS_FILE_ACCESS_HINT_STABLE          (1 << 16)

/* Seek origins. */
#define RETRO_VFS_SEEK_POSITION_START   0
#define RETRO_VFS_SEEK_POSITION_CURRENT 1
#define RETRO_VFS_SEEK_POSITION_END     2

/* Stat flags; 0 means the path does not exist or cannot be examined. */
#define RETRO_VFS_STAT_IS_VALID             (1 << 0)
#define RETRO_VFS_STAT_IS_DIRECTORY         (1 << 1)
#define RETRO_VFS_STAT_IS_CHARACTER_SPECIAL (1 << 2)
#define RETRO_VFS_STAT_IS_READONLY          (1 << 3)

/* Copy flags. */
#define RETRO_VFS_COPY_REPLACE (1 << 0)

/* Volume request bits and record flags. */
#define RETRO_VFS_VOLUME_REQUEST_FLAGS    (1 << 0)
#define RETRO_VFS_VOLUME_REQUEST_MOUNT_ID (1 << 1)
#define RETRO_VFS_VOLUME_READONLY       (1 << 0)
#define RETRO_VFS_VOLUME_LOCAL_FS       (1 << 1)
#define RETRO_VFS_VOLUME_MOUNT_ID_VALID (1 << 2)

/* Identity record kinds. */
#define RETRO_VFS_KIND_REGULAR   1
#define RETRO_VFS_KIND_DIRECTORY 2
#define RETRO_VFS_KIND_OTHER     3

/* Who a file is and when it changed; all zero when not available. 72 bytes. */
struct vfs_identity_record
{
	uint64_t device;
	int64_t size;
	int64_t mtime_sec;
	int64_t ctime_sec;
	int32_t mtime_nsec;
	int32_t ctime_nsec;
	/* bytes 0-7 zero, bytes 8-15 the 64-bit inode number, most significant first */
	uint8_t file_id[16];
	uint32_t uid;
	uint32_t gid;
	uint16_t mode;
	uint8_t kind;
	uint8_t valid;
	uint32_t reserved;
};

/* The mount that holds a file; all zero when not available. 16 bytes. */
struct vfs_volume_record
{
	uint64_t mount_id;
	uint8_t reserved0;
	uint8_t flags;
	uint8_t reserved1[6];
};

/* Opaque handles; each is released only by the table that made it. */
struct retro_vfs_file_handle;
struct retro_vfs_dir_handle;
struct retro_vfs_copy_handle;

/* Version 1 */
typedef const char *(*retro_vfs_get_path_t)(struct retro_vfs_file_handle *stream);
typedef struct retro_vfs_file_handle *(*retro_vfs_open_t)(const char *path, unsigned mode, unsigned hints);
typedef int (*retro_vfs_close_t)(struct retro_vfs_file_handle *stream);
typedef int64_t (*retro_vfs_size_t)(struct retro_vfs_file_handle *stream);
typedef int64_t (*retro_vfs_tell_t)(struct retro_vfs_file_handle *stream);
typedef int64_t (*retro_vfs_seek_t)(struct retro_vfs_file_handle *stream, int64_t offset, int seek_position);
typedef int64_t (*retro_vfs_read_t)(struct retro_vfs_file_handle *stream, void *s, uint64_t len);
typedef int64_t (*retro_vfs_write_t)(struct retro_vfs_file_handle *stream, const void *s, uint64_t len);
typedef int (*retro_vfs_flush_t)(struct retro_vfs_file_handle *stream);
typedef int (*retro_vfs_remove_t)(const char *path);
typedef int (*retro_vfs_rename_t)(const char *old_path, const char *new_path);
/* Version 2 */
typedef int64_t (*retro_vfs_truncate_t)(struct retro_vfs_file_handle *stream, int64_t length);
/* Version 3 */
typedef int (*retro_vfs_stat_t)(const char *path, int32_t *size);
typedef int (*retro_vfs_mkdir_t)(const char *dir);
typedef struct retro_vfs_dir_handle *(*retro_vfs_opendir_t)(const char *dir, bool include_hidden);
typedef bool (*retro_vfs_readdir_t)(struct retro_vfs_dir_handle *dirstream);
typedef const char *(*retro_vfs_dirent_get_name_t)(struct retro_vfs_dir_handle *dirstream);
typedef bool (*retro_vfs_dirent_is_dir_t)(struct retro_vfs_dir_handle *dirstream);
typedef int (*retro_vfs_closedir_t)(struct retro_vfs_dir_handle *dirstream);
/* Version 4 */
typedef int (*retro_vfs_stat_64_t)(const char *path, int64_t *size);
/* Version 5 */
typedef int (*retro_vfs_set_readonly_t)(const char *path, bool readonly);
typedef int (*retro_vfs_get_mtime_t)(const char *path, int64_t *mtime);
typedef int (*retro_vfs_set_mtime_t)(const char *path, int64_t mtime);
typedef struct retro_vfs_copy_handle *(*retro_vfs_copy_begin_t)(const char *src, const char *dst, uint32_t flags);
typedef int (*retro_vfs_copy_step_t)(struct retro_vfs_copy_handle *copy, int64_t budget,
	int64_t *copied, int64_t *total);
typedef int (*retro_vfs_copy_close_t)(struct retro_vfs_copy_handle *copy);
typedef int (*retro_vfs_dirent_stat_t)(struct retro_vfs_dir_handle *dirstream, int64_t *size, int64_t *mtime);
/* Version 6: positional transfers; the position is untouched, a negative
 * write offset appends. */
typedef int64_t (*retro_vfs_read_at_t)(struct retro_vfs_file_handle *stream, void *s, uint64_t len, int64_t offset);
typedef int64_t (*retro_vfs_write_at_t)(struct retro_vfs_file_handle *stream, const void *s, uint64_t len,
	int64_t offset);
/* Version 7 */
typedef int64_t (*retro_vfs_view_t)(struct retro_vfs_file_handle *stream, int64_t len, const void **out);
typedef const void *(*retro_vfs_map_t)(struct retro_vfs_file_handle *stream, int64_t *size);
typedef int (*retro_vfs_identity_t)(struct retro_vfs_file_handle *stream, struct vfs_identity_record *record);
typedef int (*retro_vfs_stat_identity_t)(const char *path, struct vfs_identity_record *record);
typedef int (*retro_vfs_volume_t)(struct retro_vfs_file_handle *stream, uint32_t request,
	struct vfs_volume_record *record);
typedef int (*retro_vfs_stat_volume_t)(const char *path, uint32_t request, struct vfs_volume_record *record);
typedef uint32_t (*retro_vfs_verity_measure_t)(struct retro_vfs_file_handle *stream, void *digest, uint32_t size);
typedef int (*retro_vfs_verity_enable_t)(struct retro_vfs_file_handle *stream);

/* The table, slot by slot. A table of version N fills the slots of every
 * version up to N; a caller reads no slot beyond the version it negotiated,
 * and a NULL slot means the operation is not offered. */
struct retro_vfs_interface
{
	/* Version 1: slots 0 to 10 */
	retro_vfs_get_path_t get_path;
	retro_vfs_open_t open;
	retro_vfs_close_t close;
	retro_vfs_size_t size;
	retro_vfs_tell_t tell;
	retro_vfs_seek_t seek;
	retro_vfs_read_t read;
	retro_vfs_write_t write;
	retro_vfs_flush_t flush;
	retro_vfs_remove_t remove;
	retro_vfs_rename_t rename;
	/* Version 2: slot 11 */
	retro_vfs_truncate_t truncate;
	/* Version 3: slots 12 to 18 */
	retro_vfs_stat_t stat;
	retro_vfs_mkdir_t mkdir;
	retro_vfs_opendir_t opendir;
	retro_vfs_readdir_t readdir;
	retro_vfs_dirent_get_name_t dirent_get_name;
	retro_vfs_dirent_is_dir_t dirent_is_dir;
	retro_vfs_closedir_t closedir;
	/* Version 4: slot 19 */
	retro_vfs_stat_64_t stat_64;
	/* Version 5: slots 20 to 26 */
	retro_vfs_set_readonly_t set_readonly;
	retro_vfs_get_mtime_t get_mtime;
	retro_vfs_set_mtime_t set_mtime;
	retro_vfs_copy_begin_t copy_begin;
	retro_vfs_copy_step_t copy_step;
	retro_vfs_copy_close_t copy_close;
	retro_vfs_dirent_stat_t dirent_stat;
	/* Version 6: slots 27 and 28 */
	retro_vfs_read_at_t read_at;
	retro_vfs_write_at_t write_at;
	/* Version 7: slots 29 to 36 */
	retro_vfs_view_t view;
	retro_vfs_map_t map;
	retro_vfs_identity_t identity;
	retro_vfs_stat_identity_t stat_identity;
	retro_vfs_volume_t volume;
	retro_vfs_stat_volume_t stat_volume;
	retro_vfs_verity_measure_t verity_measure;
	retro_vfs_verity_enable_t verity_enable;
};

/* The record of RETRO_ENVIRONMENT_GET_VFS_INTERFACE: the core writes the
 * version it asks for and a NULL table; the frontend writes its table and may
 * write back the version it actually provides. */
struct retro_vfs_interface_info
{
	uint32_t required_interface_version;
	struct retro_vfs_interface *iface;
};

#ifdef __cplusplus
}
#endif

#endif
