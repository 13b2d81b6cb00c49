/* Aligned allocation: the system allocator's pointer is kept just before the
 * aligned block (a pointer-sized slot, so it also holds 64-bit pointers). */
#include <memalign.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

void *memalign_alloc(size_t alignment, size_t size)
{
	uintptr_t addr;
	void *raw;

	if (alignment < 4)
		alignment = 4;
	if (alignment & (alignment - 1))
		return NULL;
	if (size > SIZE_MAX - alignment - sizeof(void *))
		return NULL;
	raw = malloc(size + alignment + sizeof(void *));
	if (!raw)
		return NULL;
	addr = ((uintptr_t)raw + alignment + sizeof(void *)) & ~(uintptr_t)(alignment - 1);
	memcpy((void *)(addr - sizeof(void *)), &raw, sizeof(raw));
	return (void *)addr;
}

void memalign_free(void *ptr)
{
	void *raw;
	if (!ptr)
		return;
	memcpy(&raw, (char *)ptr - sizeof(void *), sizeof(raw));
	free(raw);
}

void *memalign_alloc_aligned(size_t size)
{
	return memalign_alloc(32, size);
}
