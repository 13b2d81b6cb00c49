/* Local VFS back end: the stat family, directories, permissions, times and
 * directory listing. Status queries follow symbolic links. */
#define _GNU_SOURCE
#define _FILE_OFFSET_BITS 64

#include <vfs/vfs_implementation.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <file/file_path.h>

#define VFS_PATH_MAX 2048

struct vfs_local_dir
{
	char *path;
	DIR *dir;
	/* Owned by the stream, not by this struct: NULL before the first read and after the last, and
	   its contents may be overwritten by the next read. */
	struct dirent *entry;
};

/* The valid bit is set for every successful stat, so callers can take a zero result to mean
   failure, even for a plain writable file. */
static int flags_of(const struct stat *st)
{
	int flags = RETRO_VFS_STAT_IS_VALID;
	if (S_ISDIR(st->st_mode))
		flags |= RETRO_VFS_STAT_IS_DIRECTORY;
	if (S_ISCHR(st->st_mode))
		flags |= RETRO_VFS_STAT_IS_CHARACTER_SPECIAL;
	/* Only the owner's write bit counts: mode 0464 is reported read-only although the group may
	   write. */
	if (!(st->st_mode & S_IWUSR))
		flags |= RETRO_VFS_STAT_IS_READONLY;
	return flags;
}

/* On failure the result is 0 and the outputs keep their old values, so callers must test the flags
   or preset them. */
int retro_vfs_stat_full(const char *path, int64_t *size, int64_t *mtime)
{
	struct stat st;
	if (!path || !*path || stat(path, &st) != 0)
		return 0;
	if (size)
		*size = (int64_t)st.st_size;
	if (mtime)
		*mtime = (int64_t)st.st_mtime;
	return flags_of(&st);
}

int retro_vfs_stat_impl(const char *path, int32_t *size)
{
	int64_t full = 0;
	int flags = retro_vfs_stat_full(path, &full, NULL);
	/* Sizes beyond 32 bits are clamped, not wrapped: a 3 GiB file reports 2147483647. A failed
	   query stores 0. */
	if (size)
		*size = !flags ? 0 : full > INT32_MAX ? INT32_MAX : (int32_t)full;
	return flags;
}

int retro_vfs_stat_64_impl(const char *path, int64_t *size)
{
	return retro_vfs_stat_full(path, size, NULL);
}

int retro_vfs_get_mtime_impl(const char *path, int64_t *mtime)
{
	if (!mtime || !retro_vfs_stat_full(path, NULL, mtime))
		return -1;
	return 0;
}

int retro_vfs_set_mtime_impl(const char *path, int64_t mtime)
{
	struct stat st;
	struct timeval times[2];
	if (!path || !*path || stat(path, &st) != 0)
		return -1;
	/* utimes sets both times at once, so the current access time is passed back, cut to whole
	   seconds. */
	times[0].tv_sec = st.st_atime;
	times[0].tv_usec = 0;
	times[1].tv_sec = (time_t)mtime;
	times[1].tv_usec = 0;
	return utimes(path, times) == 0 ? 0 : -1;
}

int retro_vfs_mkdir_impl(const char *dir)
{
	if (!dir || !*dir)
		return -1;
	if (mkdir(dir, 0750) == 0)
		return 0;
	/* -2 means the name is already taken, possibly by something other than a directory. */
	return errno == EEXIST ? -2 : -1;
}

int retro_vfs_rmdir_impl(const char *dir)
{
	if (!dir || !*dir)
		return -1;
	return rmdir(dir) == 0 ? 0 : -1;
}

int retro_vfs_set_readonly_impl(const char *path, bool readonly)
{
	struct stat st;
	mode_t mode;
	if (!path || !*path || stat(path, &st) != 0)
		return -1;
	mode = st.st_mode & 07777;
	/* Not symmetric: 0664 becomes 0444 when made read-only, and then 0644 when made writable,
	   since only the owner's bit returns. */
	mode = readonly ? (mode & ~(mode_t)0222) : (mode | S_IWUSR);
	return chmod(path, mode) == 0 ? 0 : -1;
}

int retro_vfs_restrict_permissions_impl(const char *path)
{
	if (!path || !*path)
		return -1;
	return chmod(path, 0600) == 0 ? 0 : -1;
}

/* ---- Listing ----------------------------------------------------------- */

vfs_local_dir *retro_vfs_opendir_impl(const char *dir, bool include_hidden)
{
	vfs_local_dir *d;
	(void)include_hidden; /* every entry is listed; callers filter */
	if (!dir || !*dir)
		return NULL;
	if (!(d = (vfs_local_dir *)calloc(1, sizeof(*d))))
		return NULL;
	/* calloc left path NULL, so the shared cleanup also works when strdup is what failed. */
	if (!(d->path = strdup(dir)) || !(d->dir = opendir(dir)))
	{
		free(d->path);
		free(d);
		return NULL;
	}
	return d;
}

bool retro_vfs_readdir_impl(vfs_local_dir *dirstream)
{
	if (!dirstream)
		return false;
	/* The end of the listing and a read error both give false. */
	dirstream->entry = readdir(dirstream->dir);
	return dirstream->entry != NULL;
}

const char *retro_vfs_dirent_get_name_impl(vfs_local_dir *dirstream)
{
	if (!dirstream || !dirstream->entry)
		return NULL;
	return dirstream->entry->d_name;
}

bool retro_vfs_dirent_is_dir_impl(vfs_local_dir *dirstream)
{
	char *joined;
	bool is_dir;
	if (!dirstream || !dirstream->entry)
		return false;
	/* The entry type usually spares a stat; a link needs one because its target may be a
	   directory. */
	switch (dirstream->entry->d_type)
	{
		case DT_DIR:
			return true;
		case DT_UNKNOWN:
		case DT_LNK:
			break;
		default:
			return false;
	}
	/* the stream cannot tell: ask the status of the joined path */
	if (!(joined = (char *)malloc(VFS_PATH_MAX)))
		return false;
	fill_pathname_join(joined, dirstream->path, dirstream->entry->d_name, VFS_PATH_MAX);
	is_dir = (retro_vfs_stat_full(joined, NULL, NULL) & RETRO_VFS_STAT_IS_DIRECTORY) != 0;
	free(joined);
	return is_dir;
}

int retro_vfs_dirent_stat_impl(vfs_local_dir *dirstream, int64_t *size, int64_t *mtime)
{
	struct stat st;
	/* The name is resolved against the open directory's descriptor, so no path is joined; a
	   dangling link yields 0. */
	if (!dirstream || !dirstream->entry ||
		fstatat(dirfd(dirstream->dir), dirstream->entry->d_name, &st, 0) != 0)
		return 0;
	if (size)
		*size = (int64_t)st.st_size;
	if (mtime)
		*mtime = (int64_t)st.st_mtime;
	return flags_of(&st);
}

int retro_vfs_closedir_impl(vfs_local_dir *dirstream)
{
	if (!dirstream)
		return -1;
	/* Names obtained from this stream become invalid here. */
	closedir(dirstream->dir);
	free(dirstream->path);
	free(dirstream);
	return 0;
}
