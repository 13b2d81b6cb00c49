#ifndef MEMMAP_H
#define MEMMAP_H

/* Address space without backing, pages committed and given back, anonymous
 * shared-memory files and their mappings inside a reserved area, and pages for
 * generated code. Lengths are rounded up to whole pages.
 *
 * No page is ever writable and executable at once: code pages are written
 * while writable and switched to read+execute before they run. */

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Access for shared mappings. */
#define MEMSHM_PROT_READ  0x1
#define MEMSHM_PROT_WRITE 0x2

/* The page size, 0 when the system reports none. */
size_t mempagesize(void);

/* Inaccessible address space of len bytes (at a hinted address); NULL for a
 * length of 0, no page size, or failure. */
void *memreserve(size_t len);
void *memreserve_at(void *addr, size_t len);

/* Makes pages readable and writable, or inaccessible again with their contents
 * kept; true for a NULL address or zero length. */
bool memcommit(void *addr, size_t len);
bool memrearm(void *addr, size_t len);

/* Gives the pages' contents back (accessible pages then read as zeros), making
 * them inaccessible first when reprotect is set. */
bool memdecommit(void *addr, size_t len, bool reprotect);

/* Unmaps; NULL is ignored. */
void memrelease(void *addr, size_t len);

/* Makes written pages readable and executable, and no longer writable. */
bool memprotect(void *addr, size_t len);

/* Flushes the instruction cache for [begin, end); returns 0. */
int memsync(void *begin, void *end);

/* Gives the pages back, or fills them with zeros when that fails; true. */
bool memzero_pages(void *addr, size_t len);

/* An anonymous memory file of size bytes, closed on exec; its descriptor, never
 * 0, or 0 on failure. */
int memshm_create(const char *name, size_t size);
void memshm_destroy(int fd);

/* A shared mapping of the file at a hinted address; NULL on failure or fd 0. */
void *memshm_map(int fd, size_t offset, void *addr, size_t len, int prot);
void memshm_unmap(void *addr, size_t len);

/* Pages for generated code: readable and writable when allocated. Call
 * memjit_write_end before running them (read+execute, instruction cache
 * flushed) and memjit_write_begin before writing them again. */
void *memjit_alloc(size_t len);
void memjit_free(void *addr, size_t len);
bool memjit_write_begin(void *addr, size_t len);
bool memjit_write_end(void *addr, size_t len);

/* A reserved range in which shared mappings are placed page by page. */
typedef struct memshm_area memshm_area;

memshm_area *memshm_area_create(size_t len);
void memshm_area_free(memshm_area *area);
void *memshm_area_base(const memshm_area *area);
size_t memshm_area_size(const memshm_area *area);

/* Maps the file over free whole pages at a page-aligned address inside the
 * area; the mapping, or NULL. */
void *memshm_area_map(memshm_area *area, int fd, size_t offset, void *addr, size_t len, int prot);

/* Turns exactly one whole mapping back into reserved pages. */
bool memshm_area_unmap(memshm_area *area, void *addr, size_t len);

#ifdef __cplusplus
}
#endif

#endif
