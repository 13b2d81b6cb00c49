/* Page-level memory: reservations, commits, shared-memory files and areas, and
 * pages for generated code. */
#define _GNU_SOURCE
#include <memmap/memmap.h>

#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

size_t mempagesize(void)
{
	long page = sysconf(_SC_PAGESIZE);
	return page < 0 ? 0 : (size_t)page;
}

/* len rounded up to whole pages; 0 when there is no page size or it overflows. */
static size_t mem_round(size_t len)
{
	size_t page = mempagesize();
	if (!page || len > SIZE_MAX - (page - 1))
		return 0;
	return (len + page - 1) / page * page;
}

void *memreserve_at(void *addr, size_t len)
{
	size_t n = len ? mem_round(len) : 0;
	void *p;
	if (!n)
		return NULL;
	p = mmap(addr, n, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
	return p == MAP_FAILED ? NULL : p;
}

void *memreserve(size_t len)
{
	return memreserve_at(NULL, len);
}

static bool mem_set_access(void *addr, size_t len, int prot)
{
	if (!addr || !len)
		return true;
	return mprotect(addr, mem_round(len), prot) == 0;
}

bool memcommit(void *addr, size_t len)
{
	return mem_set_access(addr, len, PROT_READ | PROT_WRITE);
}

bool memrearm(void *addr, size_t len)
{
	return mem_set_access(addr, len, PROT_NONE);
}

bool memdecommit(void *addr, size_t len, bool reprotect)
{
	if (!addr || !len)
		return true;
	if (reprotect && !memrearm(addr, len))
		return false;
	return madvise(addr, mem_round(len), MADV_DONTNEED) == 0;
}

void memrelease(void *addr, size_t len)
{
	if (addr && len)
		munmap(addr, mem_round(len));
}

bool memprotect(void *addr, size_t len)
{
	return mem_set_access(addr, len, PROT_READ | PROT_EXEC);
}

int memsync(void *begin, void *end)
{
	__builtin___clear_cache((char *)begin, (char *)end);
	return 0;
}

bool memzero_pages(void *addr, size_t len)
{
	if (!addr || !len)
		return true;
	if (madvise(addr, mem_round(len), MADV_DONTNEED) != 0)
		memset(addr, 0, len);
	return true;
}

int memshm_create(const char *name, size_t size)
{
	int fd = memfd_create(name ? name : "memshm", MFD_CLOEXEC);
	if (fd < 0)
		return 0;
	/* descriptor 0 means "no file" to the callers: move off it */
	if (fd == 0)
	{
		int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
		close(fd);
		if (moved < 0)
			return 0;
		fd = moved;
	}
	if (ftruncate(fd, (off_t)size) != 0)
	{
		close(fd);
		return 0;
	}
	return fd;
}

void memshm_destroy(int fd)
{
	if (fd)
		close(fd);
}

static int mem_shm_prot(int prot)
{
	return (prot & MEMSHM_PROT_READ ? PROT_READ : 0) | (prot & MEMSHM_PROT_WRITE ? PROT_WRITE : 0);
}

void *memshm_map(int fd, size_t offset, void *addr, size_t len, int prot)
{
	void *p;
	if (!fd || !len)
		return NULL;
	p = mmap(addr, len, mem_shm_prot(prot), MAP_SHARED, fd, (off_t)offset);
	return p == MAP_FAILED ? NULL : p;
}

void memshm_unmap(void *addr, size_t len)
{
	if (addr && len)
		munmap(addr, len);
}

void *memjit_alloc(size_t len)
{
	void *p;
	if (!len)
		return NULL;
	p = mmap(NULL, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	return p == MAP_FAILED ? NULL : p;
}

void memjit_free(void *addr, size_t len)
{
	if (addr && len)
		munmap(addr, len);
}

bool memjit_write_begin(void *addr, size_t len)
{
	return mem_set_access(addr, len, PROT_READ | PROT_WRITE);
}

bool memjit_write_end(void *addr, size_t len)
{
	if (!memprotect(addr, len))
		return false;
	if (addr && len)
		memsync(addr, (char *)addr + len);
	return true;
}

struct memshm_area
{
	uint8_t *base;
	size_t size;
	uint32_t *mapped; /* one bit per page: part of a mapping */
	uint32_t *start;  /* one bit per page: first page of a mapping */
	int page;
	size_t pages;
};

memshm_area *memshm_area_create(size_t len)
{
	memshm_area *area;
	size_t page = mempagesize(), n = len ? mem_round(len) : 0, words;
	if (!n)
		return NULL;
	area = (memshm_area *)calloc(1, sizeof(*area));
	if (!area)
		return NULL;
	area->pages = n / page;
	words = (area->pages + 31) / 32;
	area->mapped = (uint32_t *)calloc(2 * words, sizeof(uint32_t));
	area->base = (uint8_t *)memreserve(n);
	if (!area->mapped || !area->base)
	{
		free(area->mapped);
		memrelease(area->base, n);
		free(area);
		return NULL;
	}
	area->start = area->mapped + words;
	area->size = n;
	area->page = (int)page;
	return area;
}

void memshm_area_free(memshm_area *area)
{
	if (!area)
		return;
	munmap(area->base, area->size);
	free(area->mapped);
	free(area);
}

void *memshm_area_base(const memshm_area *area)
{
	return area ? area->base : NULL;
}

size_t memshm_area_size(const memshm_area *area)
{
	return area ? area->size : 0;
}

static bool area_bit(const uint32_t *bits, size_t i)
{
	return (bits[i / 32] >> (i % 32)) & 1u;
}

static void area_set(uint32_t *bits, size_t i, bool on)
{
	if (on)
		bits[i / 32] |= 1u << (i % 32);
	else
		bits[i / 32] &= ~(1u << (i % 32));
}

/* The first page and page count of [addr, addr + len) when it is page aligned
 * and lies inside the area. */
static bool area_span(const memshm_area *area, void *addr, size_t len, size_t *first, size_t *count)
{
	size_t n = len ? mem_round(len) : 0, off;
	uint8_t *p = (uint8_t *)addr;
	if (!area || !n || p < area->base || p >= area->base + area->size)
		return false;
	off = (size_t)(p - area->base);
	if (off % (size_t)area->page || n > area->size - off)
		return false;
	*first = off / (size_t)area->page;
	*count = n / (size_t)area->page;
	return true;
}

void *memshm_area_map(memshm_area *area, int fd, size_t offset, void *addr, size_t len, int prot)
{
	size_t first, count;
	void *p;
	if (!fd || !area_span(area, addr, len, &first, &count))
		return NULL;
	for (size_t i = first; i < first + count; ++i)
		if (area_bit(area->mapped, i))
			return NULL;
	p = mmap(addr, count * (size_t)area->page, mem_shm_prot(prot), MAP_SHARED | MAP_FIXED, fd, (off_t)offset);
	if (p == MAP_FAILED)
		return NULL;
	for (size_t i = first; i < first + count; ++i)
	{
		area_set(area->mapped, i, true);
		area_set(area->start, i, i == first);
	}
	return p;
}

bool memshm_area_unmap(memshm_area *area, void *addr, size_t len)
{
	size_t first, count, after;
	if (!area_span(area, addr, len, &first, &count))
		return false;
	if (!area_bit(area->mapped, first) || !area_bit(area->start, first))
		return false;
	for (size_t i = first + 1; i < first + count; ++i)
		if (!area_bit(area->mapped, i) || area_bit(area->start, i))
			return false;
	/* the range must end where the mapping ends */
	after = first + count;
	if (after < area->pages && area_bit(area->mapped, after) && !area_bit(area->start, after))
		return false;
	if (mmap(addr, count * (size_t)area->page, PROT_NONE,
			MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0) == MAP_FAILED)
		return false;
	for (size_t i = first; i < after; ++i)
	{
		area_set(area->mapped, i, false);
		area_set(area->start, i, false);
	}
	return true;
}
