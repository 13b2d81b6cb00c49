/* Local VFS back end: copying a file in budgeted steps.
 *
 * The kernel's file-to-file copy moves the data without passing it through
 * the process; where the kernel refuses (another file system, no support),
 * a buffered method reads and writes through local file handles instead. A
 * copy that fails or is abandoned never leaves a partial destination. */
#define _GNU_SOURCE
#define _FILE_OFFSET_BITS 64

#include <vfs/vfs_implementation.h>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define VFS_PATH_MAX 2048
#define COPY_DEFAULT_BUDGET ((int64_t)4 << 20)
#define COPY_KERNEL_PIECE ((int64_t)16 << 20)
#define COPY_BUFFER_MAX (128 * 1024)
#define COPY_BUFFER_MIN (16 * 1024)

enum
{
	COPY_IN_PROGRESS = 0,
	COPY_FINISHED = 1,
	COPY_FAILED = -1
};

struct vfs_copy_handle
{
	char *src_path;
	char *dst_path;
	int64_t total;
	int64_t copied;
	int state;
	int src_fd;
	int dst_fd;
	vfs_local_file *src_file;
	vfs_local_file *dst_file;
	uint8_t *buffer;
	uint32_t buffer_size;
};

unsigned char vfs_cfr_untrusted = 0;

/* Copies on other threads may set the flag at any time; it only goes 0 to 1. */
static bool kernel_untrusted(void)
{
	return __atomic_load_n(&vfs_cfr_untrusted, __ATOMIC_RELAXED) != 0;
}

static bool is_separator(char c)
{
	return c == '/' || c == '\\';
}

/* Makes the directory and every missing ancestor with 0750. path is a
 * writable copy that is restored before returning. */
static bool create_parents(char *path)
{
	size_t len;
	char *cut, saved;
	bool ok;

	if (mkdir(path, 0750) == 0 || errno == EEXIST)
		return true;
	len = strlen(path);
	while (len > 1 && is_separator(path[len - 1]))
		len--;
	/* the separator run before the final component */
	while (len > 0 && !is_separator(path[len - 1]))
		len--;
	if (len == 0)
		return false;
	while (len > 1 && is_separator(path[len - 2]))
		len--;
	cut = path + len - 1;
	if (cut == path)
		return false;
	saved = *cut;
	*cut = '\0';
	ok = create_parents(path);
	*cut = saved;
	if (!ok)
		return false;
	return mkdir(path, 0750) == 0 || errno == EEXIST;
}

/* Creates the destination's parent directory when it has one. */
static bool prepare_parent(const char *dst)
{
	char parent[VFS_PATH_MAX];
	const char *last = NULL, *p;
	size_t len;

	for (p = dst + 1; *p; p++)
		if (is_separator(*p))
			last = p;
	if (!last)
		return true;
	len = (size_t)(last - dst);
	if (len >= VFS_PATH_MAX)
		return false;
	memcpy(parent, dst, len);
	parent[len] = '\0';
	if (!create_parents(parent))
		return false;
	return (retro_vfs_stat_full(parent, NULL, NULL) & RETRO_VFS_STAT_IS_DIRECTORY) != 0;
}

/* Clears the way for the destination; false when the copy must not start. */
static bool prepare_destination(const char *src, const char *dst, uint32_t flags)
{
	struct stat src_st, dst_st;
	int dst_flags = retro_vfs_stat_full(dst, NULL, NULL);

	if (!dst_flags)
		return prepare_parent(dst);
	/* the same file under another spelling or a hard link: replacing it
	 * would delete the source */
	if (stat(src, &src_st) == 0 && stat(dst, &dst_st) == 0 && src_st.st_dev == dst_st.st_dev &&
		src_st.st_ino == dst_st.st_ino)
		return false;
	if (!(flags & RETRO_VFS_COPY_REPLACE) || (dst_flags & RETRO_VFS_STAT_IS_DIRECTORY))
		return false;
	if (remove(dst) == 0)
		return true;
	if (!(dst_flags & RETRO_VFS_STAT_IS_READONLY))
		return false;
	return retro_vfs_set_readonly_impl(dst, false) == 0 && remove(dst) == 0;
}

static void close_descriptors(vfs_copy_handle *copy)
{
	if (copy->src_fd >= 0)
		close(copy->src_fd);
	if (copy->dst_fd >= 0)
		close(copy->dst_fd);
	copy->src_fd = copy->dst_fd = -1;
}

static void close_files(vfs_copy_handle *copy)
{
	if (copy->src_file)
		retro_vfs_file_close_impl(copy->src_file);
	if (copy->dst_file)
		retro_vfs_file_close_impl(copy->dst_file);
	copy->src_file = copy->dst_file = NULL;
}

static int fail_copy(vfs_copy_handle *copy)
{
	close_descriptors(copy);
	close_files(copy);
	if (copy->dst_path)
		remove(copy->dst_path);
	copy->state = COPY_FAILED;
	return COPY_FAILED;
}

static bool open_kernel_method(vfs_copy_handle *copy)
{
	if (kernel_untrusted())
		return false;
	copy->src_fd = open(copy->src_path, O_RDONLY | O_CLOEXEC);
	if (copy->src_fd < 0)
		return false;
	copy->dst_fd = open(copy->dst_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
	if (copy->dst_fd < 0)
	{
		close_descriptors(copy);
		return false;
	}
	posix_fadvise(copy->src_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
	if (copy->total > 0)
		posix_fallocate(copy->dst_fd, 0, (off_t)copy->total);
	return true;
}

/* Opens the buffered method; resume continues a copy already under way. */
static bool open_buffered_method(vfs_copy_handle *copy, bool resume)
{
	int64_t remaining = copy->total - copy->copied;
	uint32_t size = COPY_BUFFER_MAX;

	if (remaining >= 1 && remaining <= COPY_BUFFER_MAX)
		size = remaining < COPY_BUFFER_MIN ? COPY_BUFFER_MIN : (uint32_t)remaining;
	if (!copy->buffer)
	{
		copy->buffer = (uint8_t *)malloc(size);
		if (!copy->buffer && (copy->buffer = (uint8_t *)malloc(size = COPY_BUFFER_MIN)) == NULL)
			return false;
		copy->buffer_size = size;
	}

	copy->src_file = retro_vfs_file_open_impl(copy->src_path, 1, RETRO_VFS_FILE_ACCESS_HINT_UNBUFFERED);
	copy->dst_file = retro_vfs_file_open_impl(copy->dst_path, resume ? 7 : 2, RETRO_VFS_FILE_ACCESS_HINT_UNBUFFERED);
	if (!copy->src_file || !copy->dst_file ||
		(resume && (retro_vfs_file_seek_impl(copy->src_file, copy->copied, 0) != 0 ||
		retro_vfs_file_seek_impl(copy->dst_file, copy->copied, 0) != 0)))
	{
		close_files(copy);
		return false;
	}
	return true;
}

vfs_copy_handle *retro_vfs_copy_begin_impl(const char *src, const char *dst, uint32_t flags)
{
	vfs_copy_handle *copy;
	int64_t total = 0;
	int src_flags;

	if (!src || !dst || !*src || !*dst || src == dst || strcmp(src, dst) == 0)
		return NULL;
	src_flags = retro_vfs_stat_full(src, &total, NULL);
	if (!src_flags || (src_flags & (RETRO_VFS_STAT_IS_DIRECTORY | RETRO_VFS_STAT_IS_CHARACTER_SPECIAL)))
		return NULL;
	if (!prepare_destination(src, dst, flags))
		return NULL;

	copy = (vfs_copy_handle *)calloc(1, sizeof(*copy));
	if (!copy)
		return NULL;
	copy->src_fd = copy->dst_fd = -1;
	copy->total = total;
	if ((copy->src_path = strdup(src)) && (copy->dst_path = strdup(dst)) &&
		(open_kernel_method(copy) || open_buffered_method(copy, false)))
		return copy;

	free(copy->src_path);
	free(copy->dst_path);
	free(copy->buffer);
	free(copy);
	remove(dst);
	return NULL;
}

static int step_buffered(vfs_copy_handle *copy, int64_t budget)
{
	while (budget > 0)
	{
		int64_t want = budget < copy->buffer_size ? budget : copy->buffer_size;
		int64_t got = retro_vfs_file_read_impl(copy->src_file, copy->buffer, (uint64_t)want);
		if (got < 0)
			return fail_copy(copy);
		if (got == 0)
		{
			int closed = retro_vfs_file_close_impl(copy->dst_file);
			copy->dst_file = NULL;
			if (closed != 0)
				return fail_copy(copy);
			close_files(copy);
			copy->state = COPY_FINISHED;
			return COPY_FINISHED;
		}
		if (retro_vfs_file_write_impl(copy->dst_file, copy->buffer, (uint64_t)got) != got)
			return fail_copy(copy);
		copy->copied += got;
		budget -= got;
	}
	return COPY_IN_PROGRESS;
}

static bool kernel_refused(int err)
{
	return err == EPERM || err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP;
}

static int step_kernel(vfs_copy_handle *copy, int64_t budget)
{
	while (copy->copied < copy->total)
	{
		int64_t want = copy->total - copy->copied;
		off_t in_off = (off_t)copy->copied, out_off = (off_t)copy->copied;
		ssize_t got;

		if (want > COPY_KERNEL_PIECE)
			want = COPY_KERNEL_PIECE;
		if (want > budget)
			want = budget;
		got = copy_file_range(copy->src_fd, &in_off, copy->dst_fd, &out_off, (size_t)want, 0);
		if (got < 0)
		{
			if (errno == EINTR)
				continue;
			if (copy->copied == 0 && kernel_refused(errno))
			{
				close_descriptors(copy);
				if (!open_buffered_method(copy, false))
					return fail_copy(copy);
				return step_buffered(copy, budget);
			}
			return fail_copy(copy);
		}
		if (got == 0)
			break; /* the source ended early */
		if (got > want)
		{
			/* a kernel that reports more than asked cannot be trusted again, nor
			 * this piece: the buffered method copies it afresh */
			__atomic_store_n(&vfs_cfr_untrusted, 1, __ATOMIC_RELAXED);
			break;
		}
		copy->copied += got;
		budget -= got;
		if (budget <= 0)
			break;
	}

	if (kernel_untrusted() && copy->copied < copy->total)
	{
		close_descriptors(copy);
		if (!open_buffered_method(copy, true))
			return fail_copy(copy);
		return COPY_IN_PROGRESS;
	}
	if (budget > 0 || copy->copied >= copy->total)
	{
		bool ok = ftruncate(copy->dst_fd, (off_t)copy->copied) == 0;
		ok = close(copy->dst_fd) == 0 && ok;
		copy->dst_fd = -1;
		if (!ok)
			return fail_copy(copy);
		close_descriptors(copy);
		copy->state = COPY_FINISHED;
	}
	return copy->state;
}

int retro_vfs_copy_step_impl(vfs_copy_handle *copy, int64_t budget, int64_t *copied, int64_t *total)
{
	if (!copy)
		return -1;
	if (copy->state == COPY_IN_PROGRESS)
	{
		if (budget <= 0)
			budget = COPY_DEFAULT_BUDGET;
		if (copy->src_fd >= 0)
			step_kernel(copy, budget);
		else
			step_buffered(copy, budget);
	}
	if (copied)
		*copied = copy->copied;
	if (total)
		*total = copy->total;
	return copy->state;
}

int retro_vfs_copy_close_impl(vfs_copy_handle *copy)
{
	int state;
	if (!copy)
		return -1;
	if (copy->state == COPY_IN_PROGRESS)
		fail_copy(copy); /* abandoned: the unfinished destination goes */
	state = copy->state;
	close_descriptors(copy);
	close_files(copy);
	free(copy->src_path);
	free(copy->dst_path);
	free(copy->buffer);
	free(copy);
	return state == COPY_FINISHED ? 0 : -1;
}
