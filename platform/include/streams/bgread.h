#ifndef BGREAD_H
#define BGREAD_H

/* Moves one whole buffer between memory and a file in chunks of 256 KiB,
 * checking a cancel flag and a stop flag (set by other threads) before every
 * chunk. *pos is both the bytes already moved and the offset of the next chunk,
 * so an interrupted transfer resumes where it stopped; afterwards *pos == len
 * means complete, -1 failed, anything else short. */

#include <file/rzip.h>
#include <rthreads/retro_atomic.h>
#include <streams/file_stream.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BGREAD_CHUNK 0x40000

/* Reads from the stream, positioned by the caller at the data's start, or from
 * the open archive entry when zip is not NULL. A set cancel flag stores -1 in
 * *pos and returns -1; a set stop flag returns its value with *pos kept. A read
 * of 0 or less returns that value, storing it in *pos when nothing had been
 * read; a short read returns its count and ends the transfer early. Otherwise
 * the last chunk's count. Either flag may be NULL. */
int bgread_read(filestream_handle *stream, rzip_file *zip, void *buf, int len, int *pos,
	const retro_atomic_i32 *cancel, const retro_atomic_i32 *stop);

/* Writes to the stream; short writes continue with the next chunk. Returns the
 * final *pos: len when complete, the current position when stopped, -1 after a
 * failed write (also stored in *pos). */
int bgread_write(filestream_handle *stream, const void *buf, int len, int *pos,
	const retro_atomic_i32 *stop);

#ifdef __cplusplus
}
#endif

#endif
