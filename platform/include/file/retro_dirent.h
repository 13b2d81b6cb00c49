/* Directory listing through the installed VFS, or the local back end when
 * none is installed. Every entry is listed, "." and ".." included; callers
 * filter names themselves. A listing belongs to one thread at a time. */
#ifndef TAVRO_FILE_RETRO_DIRENT_H
#define TAVRO_FILE_RETRO_DIRENT_H

#include <stdbool.h>
#include <stdint.h>

#include <libretro.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Takes the listing slots of a table of version 3 or more (and its
 * dirent_stat from version 5); anything else leaves the local back end. */
void dirent_vfs_init(const struct retro_vfs_interface_info *vfs_info);

struct retro_vfs_dir_handle *retro_opendir(const char *name);
struct retro_vfs_dir_handle *retro_opendir_include_hidden(const char *name, bool include_hidden);
/* True when the next entry was read. */
bool retro_readdir(struct retro_vfs_dir_handle *rdir);
const char *retro_dirent_get_name(struct retro_vfs_dir_handle *rdir);
/* path is not used. */
bool retro_dirent_is_dir(struct retro_vfs_dir_handle *rdir, const char *path);
/* Stat flags of the current entry; 0 when the installed VFS cannot tell. */
int retro_dirent_stat(struct retro_vfs_dir_handle *rdir, int64_t *size, int64_t *mtime);
/* Always 0. */
int retro_dirent_error(struct retro_vfs_dir_handle *rdir);
int retro_closedir(struct retro_vfs_dir_handle *rdir);

/* The installed listing operations; NULL means the local back end. */
extern retro_vfs_opendir_t dirent_opendir_cb;
extern retro_vfs_readdir_t dirent_readdir_cb;
extern retro_vfs_dirent_get_name_t dirent_dirent_get_name_cb;
extern retro_vfs_dirent_is_dir_t dirent_dirent_is_dir_cb;
extern retro_vfs_closedir_t dirent_closedir_cb;
extern retro_vfs_dirent_stat_t dirent_dirent_stat_cb;
/* Set when the installed table has no dirent_stat. */
extern bool dirent_stat_unavailable;

#ifdef __cplusplus
}
#endif

#endif
