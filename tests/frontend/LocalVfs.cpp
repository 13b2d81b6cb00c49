/*
 * Serves libretro's VFS calls with POSIX file and directory calls. LocalVfsInterface fills one
 * static table and sets the shared counter, which each table function bumps through Count before
 * its work. Open and OpenDir allocate the handles that Close and CloseDir delete, so a handle is
 * dead after closing. Listing is stateful: ReadDir moves to an entry, and DirentName and
 * DirentIsDir then describe that entry.
 */
#include "frontend/LocalVfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

struct retro_vfs_file_handle {
	int fd;
	std::string path;
};

struct retro_vfs_dir_handle {
	DIR *dir;
	bool includeHidden;
	std::string path;
	struct dirent *entry;
};

namespace tavro_test {

// Shared by every user of the table; while it is null, calls go uncounted.
static int *callCount = nullptr;

static void Count() {
	if (callCount) (*callCount)++;
}

// The text belongs to the handle and goes away with it in Close.
static const char *GetPath(retro_vfs_file_handle *f) {
	Count();
	return f->path.c_str();
}

static retro_vfs_file_handle *Open(const char *path, unsigned mode, unsigned) {
	Count();
	int flags = O_RDONLY;
	// READ_WRITE is the READ and WRITE bits together, so the whole mask is compared; a plain bit
	// test would also match a read-only open.
	if ((mode & RETRO_VFS_FILE_ACCESS_READ_WRITE) == RETRO_VFS_FILE_ACCESS_READ_WRITE) {
		flags = O_RDWR | O_CREAT;
	} else if (mode & RETRO_VFS_FILE_ACCESS_WRITE) {
		flags = O_WRONLY | O_CREAT;
	}
	// WRITE alone empties an existing file; with UPDATE_EXISTING added its contents stay.
	if ((mode & RETRO_VFS_FILE_ACCESS_WRITE) && !(mode & RETRO_VFS_FILE_ACCESS_UPDATE_EXISTING)) flags |= O_TRUNC;
	const int fd = open(path, flags | O_CLOEXEC, 0644);
	if (fd < 0) return nullptr;
	return new retro_vfs_file_handle{fd, path};
}

static int Close(retro_vfs_file_handle *f) {
	Count();
	const int result = close(f->fd);
	// The handle goes even when close fails, so the caller cannot try again with it.
	delete f;
	return result == 0 ? 0 : -1;
}

static int64_t Size(retro_vfs_file_handle *f) {
	Count();
	struct stat st;
	return fstat(f->fd, &st) == 0 ? st.st_size : -1;
}

static int64_t Tell(retro_vfs_file_handle *f) {
	Count();
	return lseek(f->fd, 0, SEEK_CUR);
}

static int64_t Seek(retro_vfs_file_handle *f, int64_t offset, int whence) {
	Count();
	const int origin = whence == RETRO_VFS_SEEK_POSITION_END ? SEEK_END
		: whence == RETRO_VFS_SEEK_POSITION_CURRENT ? SEEK_CUR : SEEK_SET;
	return lseek(f->fd, offset, origin);
}

static int64_t Read(retro_vfs_file_handle *f, void *s, uint64_t len) {
	Count();
	return read(f->fd, s, len);
}

static int64_t Write(retro_vfs_file_handle *f, const void *s, uint64_t len) {
	Count();
	return write(f->fd, s, len);
}

// Write hands its bytes straight to the descriptor, so no buffer here waits to be flushed.
static int Flush(retro_vfs_file_handle *) {
	Count();
	return 0;
}

static int Remove(const char *path) {
	Count();
	return remove(path) == 0 ? 0 : -1;
}

static int Rename(const char *from, const char *to) {
	Count();
	return rename(from, to) == 0 ? 0 : -1;
}

static int64_t Truncate(retro_vfs_file_handle *f, int64_t length) {
	Count();
	return ftruncate(f->fd, length) == 0 ? 0 : -1;
}

static int Stat(const char *path, int32_t *size) {
	Count();
	struct stat st;
	if (!path || stat(path, &st) != 0) return 0;
	if (size) *size = static_cast<int32_t>(st.st_size);
	return RETRO_VFS_STAT_IS_VALID | (S_ISDIR(st.st_mode) ? RETRO_VFS_STAT_IS_DIRECTORY : 0);
}

static int Mkdir(const char *dir) {
	Count();
	if (mkdir(dir, 0755) == 0) return 0;
	// -2 tells a name that already exists apart from other failures.
	return errno == EEXIST ? -2 : -1;
}

static retro_vfs_dir_handle *OpenDir(const char *path, bool includeHidden) {
	Count();
	DIR *dir = opendir(path);
	if (!dir) return nullptr;
	return new retro_vfs_dir_handle{dir, includeHidden, path, nullptr};
}

static bool ReadDir(retro_vfs_dir_handle *d) {
	Count();
	while ((d->entry = readdir(d->dir)) != nullptr) {
		const char *name = d->entry->d_name;
		const bool special = !strcmp(name, ".") || !strcmp(name, "..");
		// Without includeHidden, ".cfg" is skipped but "." and ".." are still returned.
		if (d->includeHidden || special || name[0] != '.') return true;
	}
	return false;
}

static const char *DirentName(retro_vfs_dir_handle *d) {
	Count();
	return d->entry ? d->entry->d_name : nullptr;
}

static bool DirentIsDir(retro_vfs_dir_handle *d) {
	Count();
	if (!d->entry) return false;
	struct stat st;
	// readdir gives a bare name, so the directory's path goes in front; stat follows links, so a
	// link to a directory counts as one.
	const std::string full = d->path + "/" + d->entry->d_name;
	return stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

static int CloseDir(retro_vfs_dir_handle *d) {
	Count();
	closedir(d->dir);
	delete d;
	return 0;
}

retro_vfs_interface *LocalVfsInterface(int *calls) {
	static retro_vfs_interface table = {};
	// A later call redirects the counting of tables handed out earlier too, as they are the same
	// table.
	callCount = calls;
	table.get_path = GetPath;
	table.open = Open;
	table.close = Close;
	table.size = Size;
	table.tell = Tell;
	table.seek = Seek;
	table.read = Read;
	table.write = Write;
	table.flush = Flush;
	table.remove = Remove;
	table.rename = Rename;
	table.truncate = Truncate;
	table.stat = Stat;
	table.mkdir = Mkdir;
	table.opendir = OpenDir;
	table.readdir = ReadDir;
	table.dirent_get_name = DirentName;
	table.dirent_is_dir = DirentIsDir;
	table.closedir = CloseDir;
	return &table;
}

}  // namespace tavro_test
