/* Path queries routed to the installed VFS, and the tree operations that act
 * on the local file system directly. */
#define _POSIX_C_SOURCE 200809L
#define _FILE_OFFSET_BITS 64

#include <file/file_path_io.h>

#include <stdlib.h>
#include <string.h>
#include <sys/statvfs.h>

#include <compat/strl.h>
#include <file/file_path.h>
#include <vfs/vfs_implementation.h>

/* Paths of the tree operations are built in buffers of this size; a path that
 * would reach it is not built. */
#define PATH_TREE_MAX 2048
/* The cast comes before the shift because 1 << 62 would not fit a 32-bit int. */
#define COPY_STEP_BUDGET ((int64_t)1 << 62)

/* These start at the local implementations, so queries work before path_vfs_init runs. After it, a
   NULL pointer means that the installed interface lacks the call. */
retro_vfs_stat_t path_stat32_cb = retro_vfs_stat_impl;
retro_vfs_stat_64_t path_stat64_cb = retro_vfs_stat_64_impl;
retro_vfs_mkdir_t path_mkdir_cb = retro_vfs_mkdir_impl;
retro_vfs_set_readonly_t path_set_readonly_cb = retro_vfs_set_readonly_impl;
retro_vfs_get_mtime_t path_get_mtime_cb = retro_vfs_get_mtime_impl;
retro_vfs_set_mtime_t path_set_mtime_cb = retro_vfs_set_mtime_impl;

void path_vfs_init(const struct retro_vfs_interface_info *vfs_info)
{
	const struct retro_vfs_interface *t;
	uint32_t version;

	/* Going back to the local calls first means that a NULL or too old interface does not leave
	   the pointers of an earlier one in place. */
	path_stat32_cb = retro_vfs_stat_impl;
	path_stat64_cb = retro_vfs_stat_64_impl;
	path_mkdir_cb = retro_vfs_mkdir_impl;
	path_set_readonly_cb = retro_vfs_set_readonly_impl;
	path_get_mtime_cb = retro_vfs_get_mtime_impl;
	path_set_mtime_cb = retro_vfs_set_mtime_impl;

	if (!vfs_info || vfs_info->required_interface_version < 3 || !vfs_info->iface)
		return;
	t = vfs_info->iface;
	version = vfs_info->required_interface_version;
	path_stat32_cb = t->stat;
	path_mkdir_cb = t->mkdir;
	/* Members newer than the stated version may not exist in the caller's table, so they are not
	   read. Version 4 supplies stat_64 but leaves the read-only and mtime calls NULL; keeping the
	   local ones would mix two file systems. */
	path_stat64_cb = version >= 4 ? t->stat_64 : NULL;
	path_set_readonly_cb = version >= 5 ? t->set_readonly : NULL;
	path_get_mtime_cb = version >= 5 ? t->get_mtime : NULL;
	path_set_mtime_cb = version >= 5 ? t->set_mtime : NULL;
}

/* With neither callback the result is 0, which the path_is_ tests below read as false. */
int path_stat(const char *path)
{
	if (path_stat64_cb)
		return path_stat64_cb(path, NULL);
	return path_stat32_cb ? path_stat32_cb(path, NULL) : 0;
}

bool path_is_valid(const char *path)
{
	return (path_stat(path) & RETRO_VFS_STAT_IS_VALID) != 0;
}

bool path_is_directory(const char *path)
{
	return (path_stat(path) & RETRO_VFS_STAT_IS_DIRECTORY) != 0;
}

bool path_is_character_special(const char *path)
{
	return (path_stat(path) & RETRO_VFS_STAT_IS_CHARACTER_SPECIAL) != 0;
}

bool path_is_readonly(const char *path)
{
	return (path_stat(path) & RETRO_VFS_STAT_IS_READONLY) != 0;
}

/* When the 64-bit call gives no flags, the 32-bit one is tried and its size widened. -1 means that
   neither found the path, which keeps it apart from an empty file. */
int64_t path_get_size(const char *path)
{
	int64_t size64 = 0;
	int32_t size32 = 0;
	if (path_stat64_cb && path_stat64_cb(path, &size64))
		return size64;
	if (path_stat32_cb && path_stat32_cb(path, &size32))
		return (int64_t)size32;
	return -1;
}

bool path_set_readonly(const char *path, bool readonly)
{
	return path_set_readonly_cb && path_set_readonly_cb(path, readonly) == 0;
}

bool path_get_mtime(const char *path, int64_t *mtime)
{
	return mtime && path_get_mtime_cb && path_get_mtime_cb(path, mtime) == 0;
}

bool path_set_mtime(const char *path, int64_t mtime)
{
	return path_set_mtime_cb && path_set_mtime_cb(path, mtime) == 0;
}

static bool is_separator(char c)
{
	return c == '/' || c == '\\';
}

/* A drive-like first component ("sd:") followed by exactly one name, as in
 * sd:games or sd:/games/: made directly, without looking for a parent. */
static bool is_drive_and_name(const char *path)
{
	/* "sd:/games/" passes: the colon is at index 2, one separator is skipped, "games" is the name
	   and a final slash is allowed. "sd:/games/x" fails because x is left over, "sd:/" because the
	   name is empty. */
	const char *p = path, *name;
	while (*p && *p != ':' && !is_separator(*p))
		p++;
	if (*p != ':' || p == path)
		return false;
	p++;
	if (is_separator(*p))
		p++;
	name = p;
	while (*p && !is_separator(*p))
		p++;
	if (p == name)
		return false;
	if (is_separator(*p))
		p++;
	return *p == '\0';
}

/* Makes missing parents first by calling itself: with just /a present, /a/b/c makes /a/b and then
   /a/b/c. Parents already made stay when a later step fails. */
bool path_mkdir(const char *dir)
{
	int made;

	if (!dir || !*dir)
		return false;
	if (path_is_directory(dir))
		return true;

	if (!is_drive_and_name(dir))
	{
		size_t len = strlen(dir);
		char *parent = (char *)malloc(len + 1);
		bool ok;
		if (!parent)
			return false;
		memcpy(parent, dir, len + 1);
		path_parent_dir(parent, len);
		/* An empty parent, or one equal to dir, leaves nothing further up to try; without these
		   tests the recursion might not end. */
		ok = *parent && strcmp(parent, dir) != 0 && (path_is_directory(parent) || path_mkdir(parent));
		free(parent);
		if (!ok)
			return false;
	}

	if (!path_mkdir_cb)
		return false;
	made = path_mkdir_cb(dir);
	/* -2 is the VFS answer for a path that already exists, perhaps made by another process since
	   the first check. It counts as success if it is a directory, not if it is a file. */
	if (made == -2)
		return path_is_directory(dir);
	return made == 0;
}

bool path_rmdir(const char *dir)
{
	return retro_vfs_rmdir_impl(dir) == 0;
}

bool path_set_private(const char *path)
{
	return retro_vfs_restrict_permissions_impl(path) == 0;
}

static bool is_dot_or_dotdot(const char *name)
{
	return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

bool path_is_empty_directory(const char *path)
{
	vfs_local_dir *d = retro_vfs_opendir_impl(path, true);
	bool empty = true;
	if (!d)
		return false;
	while (empty && retro_vfs_readdir_impl(d))
	{
		const char *name = retro_vfs_dirent_get_name_impl(d);
		if (name && name[0] != '.')
			empty = false;
	}
	retro_vfs_closedir_impl(d);
	return empty;
}

/* Copies a path into a tree buffer and strips its trailing separators (not
 * one that follows a ':'). False when the path does not fit: working on a cut
 * path would touch another tree. */
static bool tree_path(char *buf, const char *path, size_t *len)
{
	size_t n = strlcpy_retro__(buf, path, PATH_TREE_MAX);
	if (n >= PATH_TREE_MAX)
		return false;
	/* "games//" shrinks to "games"; "/" stays because n is 1, and "sd:/" because its slash follows
	   the colon. */
	while (n > 1 && is_separator(buf[n - 1]) && buf[n - 2] != ':')
		buf[--n] = '\0';
	*len = n;
	return true;
}

/* Appends '/' and name to the path of length len; false when it would not fit. */
static bool extend_path(char *buf, size_t len, const char *name, size_t *out_len)
{
	size_t name_len = strlen(name);
	/* With len 2040, a name of 6 characters ends at 2047 and fits with its NUL; one of 7 gives
	   2048 and is refused before buf is touched. */
	if (len + 1 + name_len >= PATH_TREE_MAX)
		return false;
	buf[len] = '/';
	memcpy(buf + len + 1, name, name_len + 1);
	*out_len = len + 1 + name_len;
	return true;
}

/* Deletes what is inside the directory, not the directory itself. The levels of the recursion
   share buf: each appends behind its own len and cuts it back before the next entry. A failure is
   remembered while the remaining entries are still tried. */
static bool empty_tree(char *buf, size_t len)
{
	vfs_local_dir *d = retro_vfs_opendir_impl(buf, true);
	bool ok = true;

	if (!d)
		return false;
	while (retro_vfs_readdir_impl(d))
	{
		const char *name = retro_vfs_dirent_get_name_impl(d);
		size_t sub_len;
		bool gone;

		if (!name || is_dot_or_dotdot(name))
			continue;
		if (!extend_path(buf, len, name, &sub_len))
		{
			ok = false;
			continue;
		}
		/* The order matters for directories: a link to one has to go as a file before empty_tree
		   is tried, which would otherwise delete the contents of the link's target. */
		if (!retro_vfs_dirent_is_dir_impl(d))
			gone = retro_vfs_file_remove_impl(buf) == 0;
		else
			/* an empty directory, a link to one, or a tree to empty first */
			gone = retro_vfs_rmdir_impl(buf) == 0 || retro_vfs_file_remove_impl(buf) == 0 ||
				(empty_tree(buf, sub_len) && retro_vfs_rmdir_impl(buf) == 0);
		if (!gone)
			ok = false;
		buf[len] = '\0';
	}
	retro_vfs_closedir_impl(d);
	return ok;
}

bool path_remove_tree(const char *path)
{
	char *buf;
	size_t len;
	int flags;
	bool ok;

	if (!path || !*path)
		return false;
	if (retro_vfs_rmdir_impl(path) == 0 || retro_vfs_file_remove_impl(path) == 0)
		return true;
	/* Both quick removals failed, and the flags tell how to go on: a path that does not exist
	   counts as removed, a remaining file is a failure, a directory is emptied first. */
	flags = retro_vfs_stat_impl(path, NULL);
	if (!(flags & RETRO_VFS_STAT_IS_VALID))
		return true;
	if (!(flags & RETRO_VFS_STAT_IS_DIRECTORY))
		return false;

	if (!(buf = (char *)malloc(PATH_TREE_MAX)))
		return false;
	ok = tree_path(buf, path, &len) && empty_tree(buf, len);
	ok = ok && retro_vfs_rmdir_impl(buf) == 0;
	free(buf);
	return ok;
}

static bool copy_file(const char *src, const char *dst)
{
	vfs_copy_handle *copy = retro_vfs_copy_begin_impl(src, dst, RETRO_VFS_COPY_REPLACE);
	if (!copy)
		return false;
	/* A step returns 0 while there is more to copy. The loop ends on success and failure alike;
	   the close call tells which it was. */
	while (retro_vfs_copy_step_impl(copy, COPY_STEP_BUDGET, NULL, NULL) == 0)
		;
	return retro_vfs_copy_close_impl(copy) == 0;
}

static bool copy_tree(char *src, size_t src_len, char *dst, size_t dst_len)
{
	vfs_local_dir *d;
	bool ok = true;

	if (!path_is_directory(dst) && !path_mkdir(dst))
		return false;
	if (!(d = retro_vfs_opendir_impl(src, true)))
		return false;
	while (retro_vfs_readdir_impl(d))
	{
		const char *name = retro_vfs_dirent_get_name_impl(d);
		size_t sub_src, sub_dst;

		if (!name || is_dot_or_dotdot(name))
			continue;
		if (!extend_path(src, src_len, name, &sub_src) || !extend_path(dst, dst_len, name, &sub_dst))
			ok = false;
		else if (retro_vfs_dirent_is_dir_impl(d) ? !copy_tree(src, sub_src, dst, sub_dst) : !copy_file(src, dst))
			ok = false;
		/* Both cuts run even after a failed extend_path, since src may have been extended before
		   dst proved too long. */
		src[src_len] = '\0';
		dst[dst_len] = '\0';
	}
	retro_vfs_closedir_impl(d);
	return ok;
}

bool path_copy_tree(const char *src, const char *dst)
{
	char *bufs;
	size_t src_len, dst_len;
	bool ok;

	if (!src || !*src || !dst || !*dst)
		return false;
	if (!(retro_vfs_stat_impl(src, NULL) & RETRO_VFS_STAT_IS_DIRECTORY))
		return copy_file(src, dst);

	if (!(bufs = (char *)malloc(2 * PATH_TREE_MAX)))
		return false;
	ok = tree_path(bufs, src, &src_len) && tree_path(bufs + PATH_TREE_MAX, dst, &dst_len) &&
		copy_tree(bufs, src_len, bufs + PATH_TREE_MAX, dst_len);
	free(bufs);
	return ok;
}

int64_t path_get_free_space(const char *path)
{
	struct statvfs st;
	if (!path || !*path || statvfs(path, &st) != 0)
		return -1;
	/* f_bavail counts blocks open to unprivileged users in units of f_frsize: 1000 blocks of 4096
	   bytes give 4096000. */
	return (int64_t)st.f_bavail * (int64_t)(st.f_frsize ? st.f_frsize : st.f_bsize);
}
