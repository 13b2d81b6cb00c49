#ifndef RZIP_H
#define RZIP_H

/* What the C layer uses of the archive reader: reading an open pk4 (ZIP)
 * entry. The archive reader itself defines these. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct rzip_file rzip_file;

/* Reads up to len bytes from the entry's current position, inflating deflated
 * entries and checking the CRC-32 at the entry's end. Returns the bytes
 * delivered: 0 for a NULL entry, a length of 0 or less, at the end of the
 * entry and when nothing could be read; an inflate failure stops it with the
 * bytes produced so far. Failures are recorded on the entry, not returned. */
int64_t rzip_file_read(rzip_file *entry, void *dst, int64_t len);

#ifdef __cplusplus
}
#endif

#endif
