/* File streams: the one file API the rest of the system uses.
 *
 * A stream wraps a file handle of the installed VFS (or of the local back end
 * when none is installed) and adds read-ahead for character and line input,
 * the read/write switching of C streams, a sticky error flag and formatted
 * output. Failures are results (-1, 0 or NULL) plus the error flag; nothing
 * is printed. A stream belongs to one thread at a time. */
#ifndef TAVRO_STREAMS_FILE_STREAM_H
#define TAVRO_STREAMS_FILE_STREAM_H

#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include <libretro.h>
#include <vfs/vfs_implementation.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct filestream_handle filestream_handle;

/* Hooks the hybrid VFS installs beside the table. */
typedef const void *(*filestream_mapped_ptr_t)(struct retro_vfs_file_handle *handle, int64_t *size);
typedef void (*filestream_prefetch_t)(struct retro_vfs_file_handle *handle, int64_t offset, int64_t len);

/* ---- Installation (once, before any stream is opened) ------------------ */

/* Takes the slots the table's version offers (version 2 or more); any other
 * info installs nothing, and the local back end serves. */
void filestream_vfs_init(const struct retro_vfs_interface_info *vfs_info);
void filestream_set_mapped_ptr_cb(filestream_mapped_ptr_t cb);
void filestream_set_prefetch_cb(filestream_prefetch_t cb);

/* ---- Opening and closing ----------------------------------------------- */

/* mode and hints as for the VFS open (RETRO_VFS_FILE_ACCESS_*). */
filestream_handle *filestream_open(const char *path, unsigned mode, unsigned hints);
/* The close result; the stream is freed in every case. */
int filestream_close(filestream_handle *stream);
/* True when the path opens for reading. */
bool filestream_exists(const char *path);
struct retro_vfs_file_handle *filestream_get_vfs_handle(filestream_handle *stream);
const char *filestream_get_path(filestream_handle *stream);
int filestream_delete(const char *path);
int filestream_rename(const char *old_path, const char *new_path);

/* ---- Positioning and size ---------------------------------------------- */

int64_t filestream_get_size(filestream_handle *stream);
/* The logical position: read-ahead bytes not yet consumed do not count. */
int64_t filestream_tell(filestream_handle *stream);
int64_t filestream_seek(filestream_handle *stream, int64_t offset, int origin);
/* Seeks to the start and clears the error flag (nothing else clears it). */
void filestream_rewind(filestream_handle *stream);
/* -1 when the position is at the size, else 0. */
int filestream_eof(filestream_handle *stream);
int64_t filestream_truncate(filestream_handle *stream, int64_t length);
int filestream_flush(filestream_handle *stream);

/* ---- Transfer ---------------------------------------------------------- */

/* Bytes read (0 at the end) or -1. Bulk reads bypass the read-ahead buffer. */
int64_t filestream_read(filestream_handle *stream, void *s, int64_t len);
int64_t filestream_write(filestream_handle *stream, const void *s, int64_t len);
int64_t filestream_writev(filestream_handle *stream, const struct retro_vfs_iovec *entries, int count);
/* Positional transfers leave the position, the buffer and the read/write
 * state alone; a negative write offset appends. */
int64_t filestream_read_at(filestream_handle *stream, void *s, int64_t len, int64_t offset);
int64_t filestream_write_at(filestream_handle *stream, const void *s, int64_t len, int64_t offset);
/* The next byte (0 to 255), or -1 at the end or on error. */
int filestream_getc(filestream_handle *stream);
/* One line of at most size - 1 bytes, newline kept, always terminated; NULL
 * when nothing was stored at the end of the file. */
char *filestream_gets(filestream_handle *stream, char *s, size_t size);
/* One line without its newline in a heap string the caller frees; NULL at
 * the end of the file. */
char *filestream_getline(filestream_handle *stream);
/* c & 0xFF when written, else -1. */
int filestream_putc(filestream_handle *stream, int c);
/* Bytes written, 0 for empty output, -1 on failure. */
int filestream_vprintf(filestream_handle *stream, const char *format, va_list args);
int filestream_printf(filestream_handle *stream, const char *format, ...)
#if defined(__GNUC__)
	__attribute__((format(printf, 2, 3)))
#endif
	;
/* The sticky error flag (0 for NULL). */
int filestream_error(filestream_handle *stream);

/* ---- Formatted input ---------------------------------------------------- */

/* Scans up to 4095 bytes at the position against format and leaves the
 * stream just after the text used. Returns the values assigned, or -1 when
 * nothing could be read. Conversions: d i u o x X (modifiers hh h l ll j z t
 * I I32 I64, each storing its C type), a e f g and capitals (float, or double
 * with l or L), s c [set] (char, or 32-bit code points from UTF-8 with l),
 * p (a whole pointer), n (characters used so far, not counted). s and [ that
 * store need a width, which bounds the characters stored before the
 * terminator; without one they stop the scan. */
int filestream_scanf(filestream_handle *stream, const char *format, ...);
int filestream_vscanf(filestream_handle *stream, const char *format, va_list args);

/* ---- Whole files, atomic writes, copies and comparisons ------------------ */

/* 1 with *buf a heap copy of the whole file plus a NUL (the caller frees it)
 * and *len its length; 0 with *buf NULL (and *len -1 once the file opened). */
int filestream_read_file(const char *path, void **buf, int64_t *len);
/* 1 when the file was created or truncated, written whole and closed cleanly. */
int filestream_write_file(const char *path, const void *data, int64_t length);

/* An atomic write goes to path + ".tmp", which only a complete, closed file
 * leaves, by being renamed onto path; on any failure it is removed. */
filestream_handle *filestream_open_atomic(const char *path);
/* 1 with path + ".tmp" in buffer; 0 when size < strlen(path) + 5 or for NULL or "". */
int filestream_atomic_temp_name(char *buffer, size_t size, const char *path);
/* Closes the stream, then finishes with success only if the close succeeded. */
int filestream_commit_atomic(filestream_handle *stream, const char *path, bool success);
/* 0 committed; 1 the temporary file could not take the path's place (the
 * path keeps its old contents); -1 aborted or failed. */
int filestream_finish_atomic(const char *path, bool success);
/* 1 committed, 0 otherwise. */
int filestream_write_file_atomic(const char *path, const void *data, int64_t length);

/* 0 when destination now holds a full copy (its directory is created when
 * missing); -1 otherwise, with no partial destination left. */
int filestream_copy(const char *source, const char *destination);
/* 0 when both files have the same size and bytes; -1 when either cannot be
 * opened or read, or the sizes differ; else the sign of the first difference. */
int filestream_cmp(const char *path_a, const char *path_b);
/* True when the file holds exactly the length bytes of data. */
bool filestream_matches_buf(const char *path, const void *data, int64_t length);

/* ---- Memory images and advice ------------------------------------------ */

/* A read-only image of the whole file valid until the stream closes, or NULL;
 * *size is set to 0 first. Only streams opened for frequent-access reading. */
const void *filestream_get_mapped_ptr(filestream_handle *stream, int64_t *size);
const void *filestream_map(filestream_handle *stream, int64_t *size);
/* Points *out at up to len bytes at the position and moves past them. */
int64_t filestream_view(filestream_handle *stream, int64_t len, const void **out);
void filestream_prefetch(filestream_handle *stream, int64_t offset, int64_t len);

/* ---- Other queries (the failure value when the VFS lacks the slot) ----- */

int filestream_identity(filestream_handle *stream, struct vfs_identity_record *record);
int filestream_stat_identity(const char *path, struct vfs_identity_record *record);
int filestream_volume(filestream_handle *stream, uint32_t request, struct vfs_volume_record *record);
int filestream_stat_volume(const char *path, uint32_t request, struct vfs_volume_record *record);
uint32_t filestream_verity_measure(filestream_handle *stream, void *digest, uint32_t size);
int filestream_verity_enable(filestream_handle *stream);
struct retro_vfs_copy_handle *filestream_copy_begin(const char *src, const char *dst, uint32_t flags);
int filestream_copy_step(struct retro_vfs_copy_handle *copy, int64_t budget, int64_t *copied, int64_t *total);
int filestream_copy_close(struct retro_vfs_copy_handle *copy);
int64_t filestream_get_sparse_granularity(filestream_handle *stream);
int filestream_punch_hole(filestream_handle *stream, int64_t offset, int64_t len);

#ifdef __cplusplus
}
#endif

#endif
