#ifndef RETRO_SPSC_H
#define RETRO_SPSC_H

/* Lock-free byte ring between exactly one producer thread and one consumer
 * thread. The record is embedded by callers; its counters sit at fixed offsets
 * so that the producer's pair and the consumer's pair never share a cache line
 * with each other or with whatever follows the record.
 *
 * Side rules: producer operations only on the producer thread, consumer
 * operations only on the consumer thread, the two _avail queries on any thread
 * (a snapshot), and init/free/clear/grow only while neither side is inside any
 * other operation. The data path never blocks, locks, allocates or makes a
 * system call. */

#include <stdbool.h>
#include <stdint.h>
#include <rthreads/retro_atomic.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct retro_spsc
{
	uint8_t *data;      /* heap block, or the first view of a mirrored mapping */
	uint32_t size;      /* capacity: a power of two from 1 to 2^30 */
	uint32_t mask;      /* size - 1 for heap storage, view length - 1 when mirrored */
	uint32_t map_size;  /* length of one mirrored view; 0 for heap storage */
	uint8_t pad0[64 - sizeof(uint8_t *) - 3 * sizeof(uint32_t)];
	retro_atomic_u32 write_total;  /* bytes published; written by the producer only */
	uint32_t cached_read_total;    /* producer's copy of read_total */
	uint8_t pad1[64];
	retro_atomic_u32 read_total;   /* bytes released; written by the consumer only */
	uint32_t cached_write_total;   /* consumer's copy of write_total */
	uint8_t pad2[64];
} retro_spsc;

RETRO_STATIC_ASSERT(sizeof(retro_spsc) == 208, "ring record is 208 bytes");
RETRO_STATIC_ASSERT(offsetof(retro_spsc, write_total) == 64, "producer pair at 64");
RETRO_STATIC_ASSERT(offsetof(retro_spsc, read_total) == 136, "consumer pair at 136");
#if defined(__arm__)
/* With 4-byte pointers every field sits at its published offset. */
RETRO_STATIC_ASSERT(offsetof(retro_spsc, size) == 4 && offsetof(retro_spsc, mask) == 8
	&& offsetof(retro_spsc, map_size) == 12, "ring header at 0, 4, 8, 12");
RETRO_STATIC_ASSERT(offsetof(retro_spsc, cached_read_total) == 68
	&& offsetof(retro_spsc, cached_write_total) == 140, "cached totals at 68 and 140");
#endif

/* Heap ring whose capacity is size rounded up to a power of two. False for a NULL
 * ring, a size of 0 or with its top bit set, a capacity above 2^30, or no memory
 * (then data is NULL). */
bool retro_spsc_init(retro_spsc *ring, uint32_t size);

/* Ring whose storage is mapped twice back to back, so that no span is ever split
 * at the end; silently a heap ring when mirroring is not possible. */
bool retro_spsc_init_mirrored(retro_spsc *ring, uint32_t size);

/* Releases the storage; NULL and a second call are harmless. */
void retro_spsc_free(retro_spsc *ring);

/* Empties the ring: all four totals back to 0. */
void retro_spsc_clear(retro_spsc *ring);

/* Enlarges the storage to at least new_size, same kind, keeping the contents and
 * the running totals. A failure leaves the ring unchanged. */
bool retro_spsc_grow(retro_spsc *ring, uint32_t new_size);

/* Moves the contents into spare's storage (at least as large) and gives spare
 * the ring's old storage, emptied, for the caller to free or reuse. */
bool retro_spsc_grow_into(retro_spsc *ring, retro_spsc *spare);

/* Snapshots: free bytes, and bytes in use. */
uint32_t retro_spsc_write_avail(const retro_spsc *ring);
uint32_t retro_spsc_read_avail(const retro_spsc *ring);

/* Producer: copies as many bytes as fit; returns the count. */
uint32_t retro_spsc_write(retro_spsc *ring, const void *src, uint32_t len);

/* Producer: both pieces one after the other, published together, or nothing;
 * returns len1 + len2 or 0. */
uint32_t retro_spsc_write_pair(retro_spsc *ring, const void *src1, uint32_t len1,
	const void *src2, uint32_t len2);

/* Producer: as many whole frames as fit; returns the number of frames. */
uint32_t retro_spsc_write_frames(retro_spsc *ring, const void *src,
	uint32_t frame_count, uint32_t frame_size);

/* Consumer: copies out up to len bytes and releases them; returns the count. */
uint32_t retro_spsc_read(retro_spsc *ring, void *dst, uint32_t len);

/* Consumer: copies out up to len bytes and keeps them in the ring. */
uint32_t retro_spsc_peek(retro_spsc *ring, void *dst, uint32_t len);

/* Consumer: releases up to len bytes without copying them. */
uint32_t retro_spsc_skip(retro_spsc *ring, uint32_t len);

/* Producer, zero-copy: a contiguous free span of exactly len bytes at the write
 * position, or false with *out NULL. Fill it and call retro_spsc_write_end. */
bool retro_spsc_write_reserve(retro_spsc *ring, void **out, uint32_t len);

/* Producer, zero-copy: the largest contiguous free span at the write position
 * (0 when full); *out always gets the write position's address. */
uint32_t retro_spsc_write_begin(retro_spsc *ring, void **out);

/* Producer: publishes count bytes filled through reserve or begin. */
void retro_spsc_write_end(retro_spsc *ring, uint32_t count);

/* Consumer, zero-copy: the largest contiguous readable span (0 when empty); *out
 * always gets the read position's address. */
uint32_t retro_spsc_read_begin(retro_spsc *ring, const void **out);

/* Consumer, zero-copy: up to max readable bytes as one span, or two when they
 * wrap (the second starts at data and holds the rest). Returns the total. */
uint32_t retro_spsc_read_begin_pair(retro_spsc *ring, const void **first,
	uint32_t *first_len, const void **second, uint32_t max);

/* Consumer: releases count bytes read through the begin operations. */
void retro_spsc_read_end(retro_spsc *ring, uint32_t count);

#ifdef __cplusplus
}
#endif

#endif
