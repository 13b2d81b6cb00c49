/* Directory listing routed to the installed VFS or the local back end. */
#include <file/retro_dirent.h>

#include <stddef.h>

#include <vfs/vfs_implementation.h>

/* Here NULL means the local back end, unlike the path callbacks, where it means that the call is
   missing. A handle belongs to the back end that opened it, so these must not change while a
   directory is open. */
retro_vfs_opendir_t dirent_opendir_cb = NULL;
retro_vfs_readdir_t dirent_readdir_cb = NULL;
retro_vfs_dirent_get_name_t dirent_dirent_get_name_cb = NULL;
retro_vfs_dirent_is_dir_t dirent_dirent_is_dir_cb = NULL;
retro_vfs_closedir_t dirent_closedir_cb = NULL;
retro_vfs_dirent_stat_t dirent_dirent_stat_cb = NULL;
/* Set when an interface is installed without dirent_stat. A NULL stat callback alone would send
   the interface's handle to the local code, which would read it as a vfs_local_dir. */
bool dirent_stat_unavailable = false;

#define LOCAL(d) ((vfs_local_dir *)(void *)(d))

void dirent_vfs_init(const struct retro_vfs_interface_info *vfs_info)
{
	const struct retro_vfs_interface *t;

	dirent_opendir_cb = NULL;
	dirent_readdir_cb = NULL;
	dirent_dirent_get_name_cb = NULL;
	dirent_dirent_is_dir_cb = NULL;
	dirent_closedir_cb = NULL;
	dirent_dirent_stat_cb = NULL;
	dirent_stat_unavailable = false;

	/* Leaving here keeps the NULL pointers set above, so listings use the local back end. */
	if (!vfs_info || vfs_info->required_interface_version < 3 || !vfs_info->iface)
		return;
	t = vfs_info->iface;
	dirent_opendir_cb = t->opendir;
	dirent_readdir_cb = t->readdir;
	dirent_dirent_get_name_cb = t->dirent_get_name;
	dirent_dirent_is_dir_cb = t->dirent_is_dir;
	dirent_closedir_cb = t->closedir;
	/* The version is tested before the member is read, since an older table may end before it. */
	if (vfs_info->required_interface_version >= 5 && t->dirent_stat)
		dirent_dirent_stat_cb = t->dirent_stat;
	else
		dirent_stat_unavailable = true;
}

struct retro_vfs_dir_handle *retro_opendir_include_hidden(const char *name, bool include_hidden)
{
	if (dirent_opendir_cb)
		return dirent_opendir_cb(name, include_hidden);
	return (struct retro_vfs_dir_handle *)(void *)retro_vfs_opendir_impl(name, include_hidden);
}

struct retro_vfs_dir_handle *retro_opendir(const char *name)
{
	return retro_opendir_include_hidden(name, false);
}

bool retro_readdir(struct retro_vfs_dir_handle *rdir)
{
	return dirent_readdir_cb ? dirent_readdir_cb(rdir) : retro_vfs_readdir_impl(LOCAL(rdir));
}

const char *retro_dirent_get_name(struct retro_vfs_dir_handle *rdir)
{
	return dirent_dirent_get_name_cb ? dirent_dirent_get_name_cb(rdir) : retro_vfs_dirent_get_name_impl(LOCAL(rdir));
}

/* The handle stands at its current entry, so path is not needed. */
bool retro_dirent_is_dir(struct retro_vfs_dir_handle *rdir, const char *path)
{
	(void)path;
	return dirent_dirent_is_dir_cb ? dirent_dirent_is_dir_cb(rdir) : retro_vfs_dirent_is_dir_impl(LOCAL(rdir));
}

int retro_dirent_stat(struct retro_vfs_dir_handle *rdir, int64_t *size, int64_t *mtime)
{
	/* 0 means no information, for a NULL handle as for an interface without entry stats. */
	if (!rdir)
		return 0;
	if (dirent_dirent_stat_cb)
		return dirent_dirent_stat_cb(rdir, size, mtime);
	if (dirent_stat_unavailable)
		return 0;
	return retro_vfs_dirent_stat_impl(LOCAL(rdir), size, mtime);
}

int retro_dirent_error(struct retro_vfs_dir_handle *rdir)
{
	(void)rdir;
	return 0;
}

int retro_closedir(struct retro_vfs_dir_handle *rdir)
{
	return dirent_closedir_cb ? dirent_closedir_cb(rdir) : retro_vfs_closedir_impl(LOCAL(rdir));
}
