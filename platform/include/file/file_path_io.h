/* Path queries through the installed VFS (or the local back end): stat
 * flags, directory creation with parents, sizes, times, read-only state.
 * Tree removal, tree copy, the empty-directory test, private permissions and
 * free space always act on the local file system directly. */
#ifndef TAVRO_FILE_PATH_IO_H
#define TAVRO_FILE_PATH_IO_H

#include <stdbool.h>
#include <stdint.h>

#include <libretro.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Resets the slots to the local back end, then takes what a table of
 * version 3 or more offers. */
void path_vfs_init(const struct retro_vfs_interface_info *vfs_info);

/* Stat flags (RETRO_VFS_STAT_*), 0 when the path does not exist. */
int path_stat(const char *path);
bool path_is_valid(const char *path);
bool path_is_directory(const char *path);
bool path_is_character_special(const char *path);
bool path_is_readonly(const char *path);
/* The size in bytes, -1 when the path cannot be examined. */
int64_t path_get_size(const char *path);
bool path_set_readonly(const char *path, bool readonly);
bool path_get_mtime(const char *path, int64_t *mtime);
bool path_set_mtime(const char *path, int64_t mtime);
/* True when the directory exists afterwards, parents included. */
bool path_mkdir(const char *dir);
bool path_rmdir(const char *dir);
/* Permissions 0600. */
bool path_set_private(const char *path);
/* True when the directory holds no entry whose name does not begin with '.'. */
bool path_is_empty_directory(const char *path);
/* True when the path no longer exists afterwards. */
bool path_remove_tree(const char *path);
/* True when every file and directory was copied. */
bool path_copy_tree(const char *src, const char *dst);
/* Bytes available to unprivileged users on the path's file system, or -1. */
int64_t path_get_free_space(const char *path);

/* The installed operations; NULL means not available. */
extern retro_vfs_stat_t path_stat32_cb;
extern retro_vfs_stat_64_t path_stat64_cb;
extern retro_vfs_mkdir_t path_mkdir_cb;
extern retro_vfs_set_readonly_t path_set_readonly_cb;
extern retro_vfs_get_mtime_t path_get_mtime_cb;
extern retro_vfs_set_mtime_t path_set_mtime_cb;

#ifdef __cplusplus
}
#endif

#endif
