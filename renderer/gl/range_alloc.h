// A first-fit allocator of aligned byte ranges inside one fixed-size space,
// kept as a sorted list of free ranges that never overlap or touch. It knows
// nothing of GL and hands out offsets only. The record belongs to the caller.
#pragma once

#include <cstdint>

struct range_alloc_span_t {
	uint32_t offset;
	uint32_t length;
};

struct range_alloc_t {
	range_alloc_span_t *free_ranges;  // sorted by offset, heap array
	uint32_t size;                    // the whole space
	uint32_t used;                    // bytes allocated and not freed
	int count;                        // free ranges in the array
	int capacity;                     // pairs the array can hold
};

// One free range {0, size}; 0 when the array cannot be allocated.
int range_alloc_init(range_alloc_t *ra, uint32_t size);
void range_alloc_deinit(range_alloc_t *ra);
// 1 with *offset set to a multiple of alignment (any alignment of 1 or more),
// or 0 when nothing fits or size or alignment is 0.
int range_alloc_alloc(range_alloc_t *ra, uint32_t size, uint32_t alignment, uint32_t *offset);
// Gives back exactly a range that an allocation handed out.
void range_alloc_free(range_alloc_t *ra, uint32_t offset, uint32_t size);
