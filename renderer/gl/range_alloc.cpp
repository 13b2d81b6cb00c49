// First fit over the sorted free list; frees find their place by bisection
// and merge with both neighbours in place.
#include "renderer/gl/range_alloc.h"

#include <cstdlib>
#include <cstring>

int range_alloc_init(range_alloc_t *ra, uint32_t size) {
	memset(ra, 0, sizeof(*ra));
	ra->free_ranges = static_cast<range_alloc_span_t *>(malloc(16 * sizeof(range_alloc_span_t)));
	ra->size = size;
	if (!ra->free_ranges) {
		return 0;
	}
	ra->capacity = 16;
	ra->count = 1;
	ra->free_ranges[0] = {0, size};
	return 1;
}

void range_alloc_deinit(range_alloc_t *ra) {
	free(ra->free_ranges);
	memset(ra, 0, sizeof(*ra));
}

// Room for one more range; the array doubles and never shrinks.
static bool reserve_one(range_alloc_t *ra) {
	if (ra->count < ra->capacity) {
		return true;
	}
	const int grown = ra->count > 0 ? 2 * ra->count : 16;
	void *p = realloc(ra->free_ranges, size_t(grown) * sizeof(range_alloc_span_t));
	if (!p) {
		return false;
	}
	ra->free_ranges = static_cast<range_alloc_span_t *>(p);
	ra->capacity = grown;
	return true;
}

static void insert_at(range_alloc_t *ra, int at, range_alloc_span_t span) {
	memmove(ra->free_ranges + at + 1, ra->free_ranges + at, size_t(ra->count - at) * sizeof(span));
	ra->free_ranges[at] = span;
	ra->count++;
}

static void remove_at(range_alloc_t *ra, int at) {
	memmove(ra->free_ranges + at, ra->free_ranges + at + 1, size_t(ra->count - at - 1) * sizeof(range_alloc_span_t));
	ra->count--;
}

int range_alloc_alloc(range_alloc_t *ra, uint32_t size, uint32_t alignment, uint32_t *offset) {
	if (!size || !alignment || ra->count < 1) {
		return 0;
	}
	for (int i = 0; i < ra->count; i++) {
		const uint32_t start = ra->free_ranges[i].offset;
		const uint32_t length = ra->free_ranges[i].length;
		const uint32_t bumped = start + alignment - 1;
		const uint32_t aligned = bumped - bumped % alignment;
		if (aligned < start) {
			continue;  // the alignment wraps past the end of the space
		}
		const uint32_t gap = aligned - start;
		if (gap > length || length - gap < size) {
			continue;
		}
		const uint32_t end = start + length;
		const uint32_t allocEnd = aligned + size;
		if (aligned == start && allocEnd == end) {
			remove_at(ra, i);
		} else if (aligned == start) {
			ra->free_ranges[i] = {allocEnd, end - allocEnd};
		} else if (allocEnd == end) {
			ra->free_ranges[i].length = gap;
		} else {
			if (!reserve_one(ra)) {
				return 0;
			}
			ra->free_ranges[i].length = gap;
			insert_at(ra, i + 1, {allocEnd, end - allocEnd});
		}
		ra->used += size;
		*offset = aligned;
		return 1;
	}
	return 0;
}

void range_alloc_free(range_alloc_t *ra, uint32_t offset, uint32_t size) {
	if (!size) {
		return;
	}
	ra->used -= size;
	// the first free range whose offset is not below the freed one
	int lo = 0, hi = ra->count;
	while (lo < hi) {
		const int mid = lo + (hi - lo) / 2;
		if (ra->free_ranges[mid].offset < offset) {
			lo = mid + 1;
		} else {
			hi = mid;
		}
	}
	range_alloc_span_t *prev = lo > 0 ? &ra->free_ranges[lo - 1] : nullptr;
	range_alloc_span_t *next = lo < ra->count ? &ra->free_ranges[lo] : nullptr;
	const bool joinsPrev = prev && prev->offset + prev->length == offset;
	const bool joinsNext = next && next->offset == offset + size;
	if (joinsPrev && joinsNext) {
		prev->length += size + next->length;
		remove_at(ra, lo);
	} else if (joinsPrev) {
		prev->length += size;
	} else if (joinsNext) {
		next->offset = offset;
		next->length += size;
	} else if (reserve_one(ra)) {
		insert_at(ra, lo, {offset, size});
	}
	// without room the range stays out of the list: its bytes are lost, not reused twice
}
