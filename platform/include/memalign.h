/* Aligned allocations from the system allocator. */
#ifndef RETRO_MEMALIGN_H
#define RETRO_MEMALIGN_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* size bytes at a multiple of alignment (a power of two, at least 4); NULL
 * when memory runs out. Release with memalign_free. */
void *memalign_alloc(size_t alignment, size_t size);
/* Frees a block from memalign_alloc; NULL is ignored. */
void memalign_free(void *ptr);
/* memalign_alloc(32, size). */
void *memalign_alloc_aligned(size_t size);

#ifdef __cplusplus
}
#endif

#endif
