#ifndef RZIP_H
#define RZIP_H

/* The pk4 (ZIP) archive reader. An archive is opened from its central
 * directory, through a file stream mapped into memory where possible; its
 * entries are read stored or inflated as raw DEFLATE with the CRC-32 checked at
 * each entry's end. Archives are untrusted: the directory is checked against
 * the local headers and the archive's size, and an entry that fails a check is
 * left out with a warning naming the archive and the entry.
 *
 * An open archive may be read by two threads at once, each through entries it
 * opened itself; an entry belongs to one thread at a time. Inflate states come
 * from a pool that both threads share without locks. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct rzip_archive rzip_archive;
typedef struct rzip_file rzip_file;
typedef struct rzip_pool rzip_pool;

/* Receives each problem: the archive's path, the entry's name (NULL for the
 * archive as a whole) and what is wrong. */
typedef void (*rzip_warning_t)(void *user, const char *archive, const char *entry, const char *problem);

enum rzip_method
{
	RZIP_STORED = 0,
	RZIP_DEFLATED = 8
};

/* What an entry has recorded, 0 while nothing went wrong. */
enum rzip_error
{
	RZIP_ERROR_NONE = 0,
	RZIP_ERROR_INFLATE = 1, /* corrupt data, or more or less data than declared */
	RZIP_ERROR_CRC = 2,
	RZIP_ERROR_IO = 3
};

struct rzip_entry_info
{
	const char *name;    /* NUL-terminated; '/' separates folders */
	uint32_t crc32;
	uint32_t size;       /* inflated bytes, below 2^31 */
	uint32_t comp_size;
	int64_t offset;      /* of the data, past the local header */
	uint16_t method;     /* RZIP_STORED or RZIP_DEFLATED */
};

/* Opens the archive at path and reads its directory. Entries that are folders
 * are skipped; entries with unsafe names (an empty, "." or ".." component, a
 * leading '/', a drive letter or other ':', a backslash, a control character),
 * unknown methods, encryption, sizes or data past the directory, local headers
 * that disagree with the directory, or data overlapping another entry's are
 * left out with a warning. NULL, after a warning, when the file cannot be
 * opened or holds no valid directory. warn may be NULL. */
rzip_archive *rzip_archive_open(const char *path, rzip_warning_t warn, void *user);

/* Frees the archive; every entry opened from it must be closed first. */
void rzip_archive_close(rzip_archive *archive);

const char *rzip_archive_path(const rzip_archive *archive);
/* The archive file's size in bytes. */
int64_t rzip_archive_size(const rzip_archive *archive);

/* The entries kept, in directory order. */
int rzip_archive_count(const rzip_archive *archive);
/* NULL for an index out of range. */
const struct rzip_entry_info *rzip_archive_entry(const rzip_archive *archive, int index);

/* The stored bytes of an entry in the mapped archive, or NULL when the entry
 * is deflated or the archive is not mapped. The bytes are not checked. */
const void *rzip_archive_stored_data(const rzip_archive *archive, int index);

/* A pool of count inflate states (at most 32), or NULL. The pool must outlive
 * every entry opened with it. */
rzip_pool *rzip_pool_new(int count);
void rzip_pool_free(rzip_pool *pool);
/* States free in the pool now (a snapshot). */
int rzip_pool_available(const rzip_pool *pool);

/* Opens entry index for reading at its start. A deflated entry takes an
 * inflate state from the pool (pool may be NULL), or makes its own when the
 * pool has none free. A quiet entry reports failures only through
 * rzip_file_error; otherwise they go to the archive's warning callback as
 * well. NULL for a bad index or when memory is short. */
rzip_file *rzip_file_open(rzip_archive *archive, int index, rzip_pool *pool, int quiet);

/* Gives the inflate state back and frees the entry; NULL is ignored. */
void rzip_file_close(rzip_file *entry);

/* Reads up to len bytes from the entry's current position, inflating deflated
 * entries and checking the CRC-32 at the entry's end. Returns the bytes
 * delivered: 0 for a NULL entry, a length of 0 or less, at the end of the
 * entry and when nothing could be read; an inflate failure stops it with the
 * bytes produced so far. Failures are recorded on the entry, not returned. */
int64_t rzip_file_read(rzip_file *entry, void *dst, int64_t len);

/* Moves to an offset from the entry's start: 0, or -1 past the end or after a
 * failure. Going back in a deflated entry inflates again from the start. */
int rzip_file_seek(rzip_file *entry, int64_t offset);
int64_t rzip_file_tell(const rzip_file *entry);
/* The rzip_error recorded on the entry; 0 for NULL. */
int rzip_file_error(const rzip_file *entry);
/* A quiet entry records failures without calling the warning callback (an
 * entry read on another thread than the callback's). */
void rzip_file_set_quiet(rzip_file *entry, int quiet);

#ifdef __cplusplus
}
#endif

#endif
