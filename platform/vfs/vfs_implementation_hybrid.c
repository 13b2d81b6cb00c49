/* The hybrid VFS: local first, the frontend's VFS as the fallback.
 *
 * Path operations try the local back end and ask the frontend only when the
 * local call failed; a path holding "://" belongs to the frontend alone.
 * Handle operations go to the back end that made the handle. A frontend slot
 * is used only within the version the frontend reported and when it is set;
 * otherwise the failure value of the slot is returned. The globals are
 * written once at start-up, so the operations may run on several threads at
 * once on different handles. */
#define _POSIX_C_SOURCE 200809L

#include <vfs/vfs_implementation_hybrid.h>

#include <stdlib.h>
#include <string.h>

#include <file/file_path_io.h>
#include <file/retro_dirent.h>
#include <streams/file_stream.h>
#include <vfs/vfs_implementation.h>

/* The values start at 1, so a record fresh from calloc names neither back end until the opening
   function sets its kind. */
enum
{
	HYB_LOCAL = 1,
	HYB_FRONT = 2
};

/* Callers hold this wrapper as an opaque retro_vfs_file_handle. It owns inner and path, and
   hyb_close ends both. A bare handle from either back end must not be passed to the operations
   here, as they would read its memory as kind. */
typedef struct vfs_hybrid_handle
{
	uint32_t kind;
	uint32_t mappable; /* opened with mode 1 and the frequent-access hint */
	/* A vfs_local_file when kind is HYB_LOCAL, the frontend's own file handle when it is
	   HYB_FRONT. Cast it only after testing kind. */
	void *inner;
	char *path;        /* NULL when copying it failed; the handle still works */
} vfs_hybrid_handle;

/* The same wrapping for directories. It keeps no path, since no directory operation here returns
   one. */
typedef struct vfs_hybrid_dir_handle
{
	uint32_t kind;
	void *inner;
} vfs_hybrid_dir_handle;

typedef struct vfs_hybrid_copy_handle
{
	uint32_t kind;
	void *inner;
} vfs_hybrid_copy_handle;

/* Set together by vfs_hybrid_init. While hyb_front is NULL every FRONT_OFFERS test is false,
   whatever the version says. */
const struct retro_vfs_interface *hyb_front = NULL;
uint32_t hyb_front_version = 0;

/* The frontend serves a slot of this version when it has one. */
#define FRONT_OFFERS(slot, version) \
	(hyb_front && hyb_front_version >= (version) && hyb_front->slot)

/* The casts go through void pointers because wrappers and public handle types are unrelated
   structs. They check nothing: a NULL handle stays NULL, and each operation has to test for it. */
#define FILE_OF(s) ((vfs_hybrid_handle *)(void *)(s))
#define DIR_OF(d) ((vfs_hybrid_dir_handle *)(void *)(d))
#define COPY_OF(c) ((vfs_hybrid_copy_handle *)(void *)(c))
#define LOCAL_FILE(h) ((vfs_local_file *)(h)->inner)
#define FRONT_FILE(h) ((struct retro_vfs_file_handle *)(h)->inner)
#define LOCAL_DIR(h) ((vfs_local_dir *)(h)->inner)
#define FRONT_DIR(h) ((struct retro_vfs_dir_handle *)(h)->inner)
#define LOCAL_COPY(h) ((vfs_copy_handle *)(h)->inner)
#define FRONT_COPY(h) ((struct retro_vfs_copy_handle *)(h)->inner)

static bool is_front_path(const char *path)
{
	return path && strstr(path, "://") != NULL;
}

/* ---- Files ------------------------------------------------------------- */

static const char *hyb_get_path(struct retro_vfs_file_handle *stream)
{
	vfs_hybrid_handle *h = FILE_OF(stream);
	if (!h)
		return NULL;
	/* The frontend's own answer wins for its files; without that slot the copy made by hyb_open is
	   returned. That copy belongs to the handle, so the pointer is dead after hyb_close, and it
	   may be NULL. */
	if (h->kind == HYB_FRONT && FRONT_OFFERS(get_path, 1))
		return hyb_front->get_path(FRONT_FILE(h));
	return h->path;
}

static struct retro_vfs_file_handle *hyb_open(const char *path, unsigned mode, unsigned hints)
{
	vfs_hybrid_handle *h;
	void *inner = NULL;
	uint32_t kind = HYB_LOCAL;

	if (!path)
		return NULL;
	if (!is_front_path(path))
		inner = retro_vfs_file_open_impl(path, mode, hints);
	/* A path with "://" skipped the local try, so inner is still NULL and this one test covers
	   both the frontend-only path and the failed local open. */
	if (!inner && FRONT_OFFERS(open, 1))
	{
		inner = hyb_front->open(path, mode, hints);
		kind = HYB_FRONT;
	}
	if (!inner)
		return NULL;

	/* The wrapper is allocated after the file is open, so a failure here has to close the file
	   through the back end that opened it. hyb_front needs no NULL test: kind is HYB_FRONT only
	   after FRONT_OFFERS succeeded. */
	if (!(h = (vfs_hybrid_handle *)calloc(1, sizeof(*h))))
	{
		if (kind == HYB_LOCAL)
			retro_vfs_file_close_impl((vfs_local_file *)inner);
		else if (hyb_front->close)
			hyb_front->close((struct retro_vfs_file_handle *)inner);
		return NULL;
	}
	h->kind = kind;
	/* The mode must equal plain read. A read and write open gives 0 even with the frequent-access
	   hint, and hyb_mapped_ptr then refuses to map a frontend file. */
	h->mappable = mode == RETRO_VFS_FILE_ACCESS_READ && (hints & RETRO_VFS_FILE_ACCESS_HINT_FREQUENT_ACCESS);
	h->inner = inner;
	h->path = strdup(path);
	return (struct retro_vfs_file_handle *)(void *)h;
}

/* The wrapper and its path are freed whatever the back end answers, so a result of -1 does not
   leave a handle to retry with. A frontend without a close slot also gives -1. */
static int hyb_close(struct retro_vfs_file_handle *stream)
{
	vfs_hybrid_handle *h = FILE_OF(stream);
	int result = -1;
	if (!h)
		return -1;
	if (h->kind == HYB_LOCAL)
		result = retro_vfs_file_close_impl(LOCAL_FILE(h));
	else if (hyb_front && hyb_front->close)
		result = hyb_front->close(FRONT_FILE(h));
	free(h->path);
	free(h);
	return result;
}

/* The version-1 file slots belong with the frontend's open: a handle it made
 * is served by them without a version test. */
#define FILE_CALL(h, fail, local_call, front_slot, front_call) \
	do                                                          \
	{                                                           \
		if (!(h))                                               \
			return fail;                                        \
		if ((h)->kind == HYB_LOCAL)                             \
			return local_call;                                  \
		if (!hyb_front || !hyb_front->front_slot)               \
			return fail;                                        \
		return front_call;                                      \
	} while (0)

/* Later file slots need the frontend's version as well. */
#define FILE_CALL_V(h, fail, version, local_call, front_slot, front_call) \
	do                                                                     \
	{                                                                      \
		if (!(h))                                                          \
			return fail;                                                   \
		if ((h)->kind == HYB_LOCAL)                                        \
			return local_call;                                             \
		if (!FRONT_OFFERS(front_slot, version))                            \
			return fail;                                                   \
		return front_call;                                                 \
	} while (0)

static int64_t hyb_size(struct retro_vfs_file_handle *stream)
{
	vfs_hybrid_handle *h = FILE_OF(stream);
	/* The macro returns on each of its branches, so nothing may follow it in a function. Its call
	   arguments are pasted in as text and run only in the branch taken, which is why they may
	   dereference h before any visible NULL test. */
	FILE_CALL(h, -1, retro_vfs_file_size_impl(LOCAL_FILE(h)), size, hyb_front->size(FRONT_FILE(h)));
}

static int64_t hyb_tell(struct retro_vfs_file_handle *stream)
{
	vfs_hybrid_handle *h = FILE_OF(stream);
	FILE_CALL(h, -1, retro_vfs_file_tell_impl(LOCAL_FILE(h)), tell, hyb_front->tell(FRONT_FILE(h)));
}

static int64_t hyb_seek(struct retro_vfs_file_handle *stream, int64_t offset, int origin)
{
	vfs_hybrid_handle *h = FILE_OF(stream);
	FILE_CALL(h, -1, retro_vfs_file_seek_impl(LOCAL_FILE(h), offset, origin), seek,
		hyb_front->seek(FRONT_FILE(h), offset, origin));
}

static int64_t hyb_read(struct retro_vfs_file_handle *stream, void *s, uint64_t len)
{
	vfs_hybrid_handle *h = FILE_OF(stream);
	FILE_CALL(h, -1, retro_vfs_file_read_impl(LOCAL_FILE(h), s, len), read, hyb_front->read(FRONT_FILE(h), s, len));
}

static int64_t hyb_write(struct retro_vfs_file_handle *stream, const void *s, uint64_t len)
{
	vfs_hybrid_handle *h = FILE_OF(stream);
	FILE_CALL(h, -1, retro_vfs_file_write_impl(LOCAL_FILE(h), s, len), write, hyb_front->write(FRONT_FILE(h), s, len));
}

static int hyb_flush(struct retro_vfs_file_handle *stream)
{
	vfs_hybrid_handle *h = FILE_OF(stream);
	FILE_CALL(h, -1, retro_vfs_file_flush_impl(LOCAL_FILE(h)), flush, hyb_front->flush(FRONT_FILE(h)));
}

static int64_t hyb_truncate(struct retro_vfs_file_handle *stream, int64_t length)
{
	vfs_hybrid_handle *h = FILE_OF(stream);
	/* Truncation came with version 2, so a frontend that reported version 1 gets -1 for its own
	   files while local files can still be truncated. */
	FILE_CALL_V(h, -1, 2, retro_vfs_file_truncate_impl(LOCAL_FILE(h), length), truncate,
		hyb_front->truncate(FRONT_FILE(h), length));
}

static int64_t hyb_read_at(struct retro_vfs_file_handle *stream, void *s, uint64_t len, int64_t offset)
{
	vfs_hybrid_handle *h = FILE_OF(stream);
	/* Positional reads are not imitated with seek and read on an older frontend; the caller gets
	   -1 and the stream position is left alone. */
	FILE_CALL_V(h, -1, 6, retro_vfs_file_read_at_impl(LOCAL_FILE(h), s, len, offset), read_at,
		hyb_front->read_at(FRONT_FILE(h), s, len, offset));
}

static int64_t hyb_write_at(struct retro_vfs_file_handle *stream, const void *s, uint64_t len, int64_t offset)
{
	vfs_hybrid_handle *h = FILE_OF(stream);
	FILE_CALL_V(h, -1, 6, retro_vfs_file_write_at_impl(LOCAL_FILE(h), s, len, offset), write_at,
		hyb_front->write_at(FRONT_FILE(h), s, len, offset));
}

static int64_t hyb_view(struct retro_vfs_file_handle *stream, int64_t len, const void **out)
{
	vfs_hybrid_handle *h = FILE_OF(stream);
	FILE_CALL_V(h, -1, 7, retro_vfs_file_view_impl(LOCAL_FILE(h), len, out), view,
		hyb_front->view(FRONT_FILE(h), len, out));
}

static const void *hyb_map(struct retro_vfs_file_handle *stream, int64_t *size)
{
	vfs_hybrid_handle *h = FILE_OF(stream);
	/* Cleared first, so the refusals that never reach a back end, a NULL handle or a missing slot,
	   also leave a length of 0 beside the NULL result. */
	if (size)
		*size = 0;
	FILE_CALL_V(h, NULL, 7, retro_vfs_file_map_impl(LOCAL_FILE(h), size), map, hyb_front->map(FRONT_FILE(h), size));
}

/* The result is an unsigned digest length, so failure is 0 here and not -1. */
static uint32_t hyb_verity_measure(struct retro_vfs_file_handle *stream, void *digest, uint32_t size)
{
	vfs_hybrid_handle *h = FILE_OF(stream);
	FILE_CALL_V(h, 0, 7, retro_vfs_file_verity_measure_impl(LOCAL_FILE(h), digest, size), verity_measure,
		hyb_front->verity_measure(FRONT_FILE(h), digest, size));
}

static int hyb_verity_enable(struct retro_vfs_file_handle *stream)
{
	vfs_hybrid_handle *h = FILE_OF(stream);
	/* Tested ahead of the macro because the two failures differ: a NULL handle is an error, -1,
	   while a frontend without the slot answers 0, which the local back end uses for "not
	   supported". */
	if (!h)
		return -1;
	FILE_CALL_V(h, 0, 7, retro_vfs_file_verity_enable_impl(LOCAL_FILE(h)), verity_enable,
		hyb_front->verity_enable(FRONT_FILE(h)));
}

static int hyb_identity(struct retro_vfs_file_handle *stream, struct vfs_identity_record *record)
{
	vfs_hybrid_handle *h = FILE_OF(stream);
	if (!record)
		return 0;
	/* Zeroed before the handle is looked at, so a NULL handle or a missing slot returns 0 with a
	   clean record instead of the caller's old contents. */
	memset(record, 0, sizeof(*record));
	FILE_CALL_V(h, 0, 7, retro_vfs_file_identity_impl(LOCAL_FILE(h), record), identity,
		hyb_front->identity(FRONT_FILE(h), record));
}

static int hyb_volume(struct retro_vfs_file_handle *stream, uint32_t request, struct vfs_volume_record *record)
{
	vfs_hybrid_handle *h = FILE_OF(stream);
	if (!record)
		return 0;
	memset(record, 0, sizeof(*record));
	FILE_CALL_V(h, 0, 7, retro_vfs_file_volume_impl(LOCAL_FILE(h), request, record), volume,
		hyb_front->volume(FRONT_FILE(h), request, record));
}

/* Installed by vfs_hybrid_init as the file stream's mapped-pointer callback. Unlike hyb_map, it
   maps a frontend file only if the open asked for it, while local files are left to the back end's
   decision. */
const void *hyb_mapped_ptr(struct retro_vfs_file_handle *stream, int64_t *size)
{
	vfs_hybrid_handle *h = FILE_OF(stream);
	if (size)
		*size = 0;
	if (!h)
		return NULL;
	if (h->kind == HYB_LOCAL)
		return retro_vfs_file_get_mapped_ptr_impl(LOCAL_FILE(h), size);
	/* a frontend file is mapped only when it was opened for frequent access */
	if (h->mappable && FRONT_OFFERS(map, 7))
		return hyb_front->map(FRONT_FILE(h), size);
	return NULL;
}

/* Only a hint: nothing is reported back, and for a frontend file or a NULL handle the call does
   nothing. */
void hyb_prefetch(struct retro_vfs_file_handle *stream, int64_t offset, int64_t len)
{
	vfs_hybrid_handle *h = FILE_OF(stream);
	if (h && h->kind == HYB_LOCAL)
		retro_vfs_file_prefetch_impl(LOCAL_FILE(h), offset, len);
}

/* ---- Paths ------------------------------------------------------------- */

/* The result of a path operation whose local try failed with local_result:
 * the local failure without a frontend, -1 when it lacks the slot. */
#define PATH_FALLBACK(local_result, slot, version, ...)                 \
	(!hyb_front ? (local_result) : FRONT_OFFERS(slot, version) ? hyb_front->slot(__VA_ARGS__) : -1)

static int hyb_remove(const char *path)
{
	int local;
	if (!path)
		return -1;
	if (is_front_path(path))
		return FRONT_OFFERS(remove, 1) ? hyb_front->remove(path) : -1;
	/* Only 0 counts as local success. Any other result moves on to the frontend, so a file that
	   the local back end cannot remove may still be removed there. */
	if ((local = retro_vfs_file_remove_impl(path)) == 0)
		return 0;
	/* With local = -1 and no frontend the caller sees that -1. With a frontend, its answer
	   replaces the local one, even when it is a failure too. */
	return PATH_FALLBACK(local, remove, 1, path);
}

static int hyb_rename(const char *old_path, const char *new_path)
{
	int local;
	if (!old_path || !new_path)
		return -1;
	/* One frontend path is enough to send the whole rename to the frontend, since the local back
	   end could not handle both ends. It then receives both names as given, including a plain
	   local one. */
	if (is_front_path(old_path) || is_front_path(new_path))
		return FRONT_OFFERS(rename, 1) ? hyb_front->rename(old_path, new_path) : -1;
	if ((local = retro_vfs_file_rename_impl(old_path, new_path)) == 0)
		return 0;
	return PATH_FALLBACK(local, rename, 1, old_path, new_path);
}

static int hyb_stat(const char *path, int32_t *size)
{
	int flags;
	if (!path)
		return retro_vfs_stat_impl(path, size);
	/* The result is a set of flags and 0 means nothing was found, so the test is the reverse of
	   the one in hyb_remove: non-zero ends the search. */
	if (!is_front_path(path) && (flags = retro_vfs_stat_impl(path, size)) != 0)
		return flags;
	return FRONT_OFFERS(stat, 3) ? hyb_front->stat(path, size) : 0;
}

static int hyb_stat_64(const char *path, int64_t *size)
{
	int flags;
	if (!path)
		return 0;
	if (!is_front_path(path) && (flags = retro_vfs_stat_64_impl(path, size)) != 0)
		return flags;
	if (FRONT_OFFERS(stat_64, 4))
		return hyb_front->stat_64(path, size);
	/* Only a frontend at exactly version 3 gets the 32-bit query. From version 4 on, an empty
	   stat_64 slot means 0 and the older slot is not tried. */
	if (hyb_front_version == 3 && FRONT_OFFERS(stat, 3))
	{
		int32_t size32 = 0;
		flags = hyb_front->stat(path, &size32);
		/* The size is widened only when the query succeeded. With flags of 0 the caller gets 0,
		   whatever the frontend wrote to size32. */
		if (size)
			*size = flags ? (int64_t)size32 : 0;
		return flags;
	}
	return 0;
}

static int hyb_mkdir(const char *dir)
{
	int local;
	if (!dir)
		return -1;
	/* "already exists" is a final answer too */
	if (!is_front_path(dir) && (local = retro_vfs_mkdir_impl(dir)) != -1)
		return local;
	/* Reached for a frontend path or after a local -1. With no usable slot the answer is -1 again,
	   so PATH_FALLBACK is not needed to keep the local result. */
	return FRONT_OFFERS(mkdir, 3) ? hyb_front->mkdir(dir) : -1;
}

static int hyb_set_readonly(const char *path, bool readonly)
{
	int local;
	if (!path)
		return -1;
	if (is_front_path(path))
		return FRONT_OFFERS(set_readonly, 5) ? hyb_front->set_readonly(path, readonly) : -1;
	if ((local = retro_vfs_set_readonly_impl(path, readonly)) == 0)
		return 0;
	/* A frontend older than version 5 turns any local failure into -1; only without a frontend
	   does the local code reach the caller unchanged. */
	return PATH_FALLBACK(local, set_readonly, 5, path, readonly);
}

static int hyb_get_mtime(const char *path, int64_t *mtime)
{
	int local;
	if (!path)
		return -1;
	/* A frontend path never falls back to the local call, so a missing slot is final and mtime is
	   not written here. */
	if (is_front_path(path))
		return FRONT_OFFERS(get_mtime, 5) ? hyb_front->get_mtime(path, mtime) : -1;
	if ((local = retro_vfs_get_mtime_impl(path, mtime)) == 0)
		return 0;
	return PATH_FALLBACK(local, get_mtime, 5, path, mtime);
}

static int hyb_set_mtime(const char *path, int64_t mtime)
{
	int local;
	if (!path)
		return -1;
	if (is_front_path(path))
		return FRONT_OFFERS(set_mtime, 5) ? hyb_front->set_mtime(path, mtime) : -1;
	if ((local = retro_vfs_set_mtime_impl(path, mtime)) == 0)
		return 0;
	return PATH_FALLBACK(local, set_mtime, 5, path, mtime);
}

static int hyb_stat_identity(const char *path, struct vfs_identity_record *record)
{
	int local = -1;
	if (!path || !record)
		return retro_vfs_stat_identity_impl(path, record);
	/* Only 1 means the record was filled. Both 0, no such path, and -1, another failure, let the
	   frontend try, because the path may be reachable only through it. */
	if (!is_front_path(path) && (local = retro_vfs_stat_identity_impl(path, record)) == 1)
		return 1;
	/* Without a frontend the local result stands, which keeps the difference between 0 for a
	   missing path and -1 for an error. Once a frontend is present but lacks the slot, both end as
	   -1 below. */
	if (!hyb_front && !is_front_path(path))
		return local;
	if (FRONT_OFFERS(stat_identity, 7))
		return hyb_front->stat_identity(path, record);
	if (record)
		memset(record, 0, sizeof(*record));
	return -1;
}

static int hyb_stat_volume(const char *path, uint32_t request, struct vfs_volume_record *record)
{
	int local = -1;
	if (!path || !record)
		return retro_vfs_stat_volume_impl(path, request, record);
	/* Same order as hyb_stat_identity: 1 is final, 0 and -1 go on to the frontend. The request
	   bits are passed to either back end unchanged. */
	if (!is_front_path(path) && (local = retro_vfs_stat_volume_impl(path, request, record)) == 1)
		return 1;
	if (!hyb_front && !is_front_path(path))
		return local;
	if (FRONT_OFFERS(stat_volume, 7))
		return hyb_front->stat_volume(path, request, record);
	if (record)
		memset(record, 0, sizeof(*record));
	return -1;
}

/* ---- Directories ------------------------------------------------------- */

static struct retro_vfs_dir_handle *hyb_opendir(const char *dir, bool include_hidden)
{
	vfs_hybrid_dir_handle *h;
	void *inner = NULL;
	uint32_t kind = HYB_LOCAL;

	if (!dir)
		return NULL;
	if (!is_front_path(dir))
		inner = retro_vfs_opendir_impl(dir, include_hidden);
	/* As in hyb_open, inner is NULL here both for a frontend path and after a failed local try.
	   Directories entered the interface with version 3. */
	if (!inner && FRONT_OFFERS(opendir, 3))
	{
		inner = hyb_front->opendir(dir, include_hidden);
		kind = HYB_FRONT;
	}
	if (!inner)
		return NULL;
	/* The directory is already open, so without a wrapper it must be closed again by the back end
	   that opened it, or it would leak. */
	if (!(h = (vfs_hybrid_dir_handle *)calloc(1, sizeof(*h))))
	{
		if (kind == HYB_LOCAL)
			retro_vfs_closedir_impl((vfs_local_dir *)inner);
		else if (hyb_front->closedir)
			hyb_front->closedir((struct retro_vfs_dir_handle *)inner);
		return NULL;
	}
	h->kind = kind;
	h->inner = inner;
	return (struct retro_vfs_dir_handle *)(void *)h;
}

/* Directory counterpart of FILE_CALL, for slots that take the handle and nothing else. No version
   test is needed: a frontend handle exists only if hyb_opendir found version 3 or later, the
   version of these slots. */
#define DIR_CALL(h, fail, local_call, front_slot)          \
	do                                                     \
	{                                                      \
		if (!(h))                                          \
			return fail;                                   \
		if ((h)->kind == HYB_LOCAL)                        \
			return local_call;                             \
		if (!hyb_front || !hyb_front->front_slot)          \
			return fail;                                   \
		return hyb_front->front_slot(FRONT_DIR(h));        \
	} while (0)

static bool hyb_readdir(struct retro_vfs_dir_handle *dirstream)
{
	vfs_hybrid_dir_handle *h = DIR_OF(dirstream);
	DIR_CALL(h, false, retro_vfs_readdir_impl(LOCAL_DIR(h)), readdir);
}

static const char *hyb_dirent_get_name(struct retro_vfs_dir_handle *dirstream)
{
	vfs_hybrid_dir_handle *h = DIR_OF(dirstream);
	DIR_CALL(h, NULL, retro_vfs_dirent_get_name_impl(LOCAL_DIR(h)), dirent_get_name);
}

static bool hyb_dirent_is_dir(struct retro_vfs_dir_handle *dirstream)
{
	vfs_hybrid_dir_handle *h = DIR_OF(dirstream);
	DIR_CALL(h, false, retro_vfs_dirent_is_dir_impl(LOCAL_DIR(h)), dirent_is_dir);
}

static int hyb_dirent_stat(struct retro_vfs_dir_handle *dirstream, int64_t *size, int64_t *mtime)
{
	vfs_hybrid_dir_handle *h = DIR_OF(dirstream);
	if (!h)
		return 0;
	if (h->kind == HYB_LOCAL)
		return retro_vfs_dirent_stat_impl(LOCAL_DIR(h), size, mtime);
	/* This slot is newer than the other directory slots, so a frontend handle from version 3 or 4
	   must be refused here by version, with 0 as the failure value. */
	return FRONT_OFFERS(dirent_stat, 5) ? hyb_front->dirent_stat(FRONT_DIR(h), size, mtime) : 0;
}

static int hyb_closedir(struct retro_vfs_dir_handle *dirstream)
{
	vfs_hybrid_dir_handle *h = DIR_OF(dirstream);
	int result = -1;
	if (!h)
		return -1;
	if (h->kind == HYB_LOCAL)
		result = retro_vfs_closedir_impl(LOCAL_DIR(h));
	else if (hyb_front && hyb_front->closedir)
		result = hyb_front->closedir(FRONT_DIR(h));
	/* Freed even when the back end reports failure or has no closedir slot; the handle must not be
	   used again. */
	free(h);
	return result;
}

/* ---- Copies ------------------------------------------------------------ */

static struct retro_vfs_copy_handle *hyb_copy_begin(const char *src, const char *dst, uint32_t flags)
{
	vfs_hybrid_copy_handle *h;
	/* Here the wrapper comes first, unlike in hyb_open, so running out of memory is noticed before
	   any copy has begun and there is nothing to undo. */
	if (!src || !dst || !(h = (vfs_hybrid_copy_handle *)calloc(1, sizeof(*h))))
		return NULL;
	if (!is_front_path(src) && !is_front_path(dst))
	{
		h->inner = retro_vfs_copy_begin_impl(src, dst, flags);
		h->kind = HYB_LOCAL;
	}
	/* A failed local start is retried on the frontend with the same flags. If either path holds
	   "://" the local try was skipped, and inner is still NULL from calloc. */
	if (!h->inner && FRONT_OFFERS(copy_begin, 5))
	{
		h->inner = hyb_front->copy_begin(src, dst, flags);
		h->kind = HYB_FRONT;
	}
	/* Neither back end began the copy. Only the wrapper is released, as no inner handle exists. */
	if (!h->inner)
	{
		free(h);
		return NULL;
	}
	return (struct retro_vfs_copy_handle *)(void *)h;
}

static int hyb_copy_step(struct retro_vfs_copy_handle *copy, int64_t budget, int64_t *copied, int64_t *total)
{
	vfs_hybrid_copy_handle *h = COPY_OF(copy);
	if (!h)
		return -1;
	if (h->kind == HYB_LOCAL)
		return retro_vfs_copy_step_impl(LOCAL_COPY(h), budget, copied, total);
	/* The slot is tested without a version, because a frontend copy handle can come only from
	   copy_begin, which already required version 5. */
	if (!hyb_front || !hyb_front->copy_step)
		return -1;
	return hyb_front->copy_step(FRONT_COPY(h), budget, copied, total);
}

/* Ends the copy in its own back end and frees the wrapper in every case. The result is the back
   end's, or -1 for a NULL handle or a frontend without the slot. */
static int hyb_copy_close(struct retro_vfs_copy_handle *copy)
{
	vfs_hybrid_copy_handle *h = COPY_OF(copy);
	int result = -1;
	if (!h)
		return -1;
	if (h->kind == HYB_LOCAL)
		result = retro_vfs_copy_close_impl(LOCAL_COPY(h));
	else if (hyb_front && hyb_front->copy_close)
		result = hyb_front->copy_close(FRONT_COPY(h));
	free(h);
	return result;
}

/* ---- The table and its installation ------------------------------------ */

const struct retro_vfs_interface hyb_iface = {
	hyb_get_path,
	hyb_open,
	hyb_close,
	hyb_size,
	hyb_tell,
	hyb_seek,
	hyb_read,
	hyb_write,
	hyb_flush,
	hyb_remove,
	hyb_rename,
	hyb_truncate,
	hyb_stat,
	hyb_mkdir,
	hyb_opendir,
	hyb_readdir,
	hyb_dirent_get_name,
	hyb_dirent_is_dir,
	hyb_closedir,
	hyb_stat_64,
	hyb_set_readonly,
	hyb_get_mtime,
	hyb_set_mtime,
	hyb_copy_begin,
	hyb_copy_step,
	hyb_copy_close,
	hyb_dirent_stat,
	hyb_read_at,
	hyb_write_at,
	hyb_view,
	hyb_map,
	hyb_identity,
	hyb_stat_identity,
	hyb_volume,
	hyb_stat_volume,
	hyb_verity_measure,
	hyb_verity_enable,
};

/* Asks the frontend for its interface and, if it gets one, installs the hybrid table in the file,
   path and directory layers. It must run before other threads use those layers, since the globals
   are written without a lock. */
void vfs_hybrid_init(retro_environment_t environ_cb, retro_log_printf_t log_cb)
{
	/* version 2 is never asked for */
	static const uint32_t versions[] = {7, 6, 5, 4, 3, 1};
	struct retro_vfs_interface_info info = {0, NULL};
	struct retro_vfs_interface_info ours;
	size_t i;
	bool offered = false;

	/* Goes from newest to oldest and stops at the first success. A frontend that refuses
	   everything above 4 is asked for 7, 6, 5 and then 4. A NULL environ_cb skips the loop and
	   leaves offered false. */
	for (i = 0; environ_cb && !offered && i < sizeof(versions) / sizeof(versions[0]); i++)
	{
		/* Both fields are set again in each round, so nothing a refused call wrote there can pass
		   for an answer to the next one. */
		info.required_interface_version = versions[i];
		info.iface = NULL;
		offered = environ_cb(RETRO_ENVIRONMENT_GET_VFS_INTERFACE, &info) && info.iface;
	}
	/* Without a frontend interface nothing is installed, and the layers keep whatever operations
	   they already had. */
	if (!offered)
		return;

	hyb_front = info.iface;
	/* Read back after the call, so a version the callback wrote into the struct is the one that
	   counts, not the number asked for. Every FRONT_OFFERS test depends on it. Both globals are
	   set before the table is installed, so its first call already finds the fallback. */
	hyb_front_version = info.required_interface_version;

	/* The table is announced at the full version even over an old frontend, since local files
	   support it all. The operations themselves answer with a failure value where the frontend
	   falls short. */
	ours.required_interface_version = RETRO_VFS_INTERFACE_VERSION;
	/* The cast drops const only because the field is not const. The table itself is a constant and
	   must not be written through this pointer. */
	ours.iface = (struct retro_vfs_interface *)&hyb_iface;
	filestream_vfs_init(&ours);
	path_vfs_init(&ours);
	dirent_vfs_init(&ours);
	filestream_set_mapped_ptr_cb(hyb_mapped_ptr);
	filestream_set_prefetch_cb(hyb_prefetch);

	if (log_cb)
		log_cb(RETRO_LOG_INFO, "[vfs] hybrid: local-first with frontend v%u fallback%s\n",
			(unsigned)hyb_front_version, " (sandboxed platform: full fallback)");
}
