/* Bounded string copy and append for NUL-terminated strings in caller buffers.
 * Neither writes past size; truncation shows only in the returned length. */
#ifndef TAVRO_COMPAT_STRL_H
#define TAVRO_COMPAT_STRL_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Copies min(strlen(src), size - 1) bytes and a NUL (nothing when size is 0).
 * Returns strlen(src): a result >= size means the copy was cut. */
size_t strlcpy_retro__(char *dst, const char *src, size_t size);

/* Appends as much of src as fits and a NUL. Returns the length the complete
 * result would have; when dst holds no NUL within size bytes, writes nothing
 * and returns size + strlen(src). */
size_t strlcat_retro__(char *dst, const char *src, size_t size);

#ifdef __cplusplus
}
#endif

#endif
