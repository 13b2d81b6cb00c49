/* Single-producer/single-consumer byte ring.
 *
 * Each side owns one running total and keeps a cached copy of the other side's.
 * The data bytes are published by a release store of the writer's total after
 * every copy is in place, and the other side's total is read with an acquire
 * load, so a consumer that sees n bytes available sees all of them. The totals
 * run freely modulo 2^32; the storage length divides 2^32, so positions stay
 * consistent across the wrap. */
#define _GNU_SOURCE
#include <queues/retro_spsc.h>

#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

/* Moves bytes from one producer thread to one consumer thread through a power-of-two ring held
   either in a heap block or in a memory file mapped twice in a row; a map_size of 0 means the
   heap. Writers check space, copy at the masked write total and then publish, while readers check
   the bytes in use, copy out and then release. The begin and reserve calls only hand out pointers,
   so nothing changes hands until the matching end call. Setup, clear, grow and free touch fields
   of both sides, so neither thread may be using the ring meanwhile. */
#define SPSC_MAX_SIZE 0x40000000u

/* Rounds up to a power of two; 0 when the result would exceed 2^30 or the size
 * is 0 or negative as a signed value. */
static uint32_t spsc_round_size(uint32_t size)
{
	uint32_t n = 1;
	/* The signed test also keeps the loop finite: above 2^31 no power of two fits in 32 bits, so n
	   would shift to 0 and stay there. A size of 1000 gives 1024, and 0x40000001 gives 2^31, which
	   the last line turns into 0. */
	if ((int32_t)size <= 0)
		return 0;
	while (n < size)
		n <<= 1;
	return n > SPSC_MAX_SIZE ? 0 : n;
}

static void spsc_reset_totals(retro_spsc *ring)
{
	/* Relaxed stores are enough because no other thread may be using the ring here. The caches
	   must be reset together with the totals, or the next space check would subtract a stale
	   position. */
	atomic_store_explicit(&ring->write_total, 0, memory_order_relaxed);
	atomic_store_explicit(&ring->read_total, 0, memory_order_relaxed);
	ring->cached_read_total = 0;
	ring->cached_write_total = 0;
}

static bool spsc_init_heap(retro_spsc *ring, uint32_t n)
{
	ring->data = (uint8_t *)malloc(n);
	if (!ring->data)
		return false;
	ring->size = n;
	/* On the heap the mask covers exactly the storage, so size is mask + 1. A mirrored ring can
	   have a larger mask, so code that wraps positions uses mask and code that limits the fill
	   uses size. */
	ring->mask = n - 1;
	ring->map_size = 0;
	spsc_reset_totals(ring);
	return true;
}

bool retro_spsc_init(retro_spsc *ring, uint32_t size)
{
	uint32_t n = spsc_round_size(size);
	if (!ring || !n)
		return false;
	return spsc_init_heap(ring, n);
}

/* Maps one memory file of view_len bytes twice in a row; NULL when any step
 * fails, with everything undone. */
static uint8_t *spsc_map_mirror(uint32_t view_len)
{
	uint8_t *base;
	volatile uint8_t *probe;
	int fd = memfd_create("retro_spsc", MFD_CLOEXEC);
	if (fd < 0)
		return NULL;
	/* A new memory file has length 0, and touching a mapped page beyond its end raises SIGBUS, so
	   it is sized before it is mapped. */
	if (ftruncate(fd, (off_t)view_len) != 0)
	{
		close(fd);
		return NULL;
	}
	/* Reserves one address range for both views first. The MAP_FIXED calls below then replace only
	   pages of this reservation and cannot land on an unrelated mapping. */
	base = (uint8_t *)mmap(NULL, 2 * (size_t)view_len, PROT_NONE,
		MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	if (base == MAP_FAILED)
	{
		close(fd);
		return NULL;
	}
	if (mmap(base, view_len, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0) == MAP_FAILED
		|| mmap(base + view_len, view_len, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0) == MAP_FAILED)
	{
		munmap(base, 2 * (size_t)view_len);
		close(fd);
		return NULL;
	}
	/* The two mappings keep the memory alive, so the descriptor is no longer needed. */
	close(fd);
	/* the second view must alias the first, or spans would silently tear */
	probe = base;
	/* The volatile pointer forces a real load from the second view, where the compiler could
	   otherwise assume that the two addresses hold unrelated bytes. */
	probe[0] = 'Z';
	if (probe[view_len] != 'Z')
	{
		munmap(base, 2 * (size_t)view_len);
		return NULL;
	}
	probe[0] = 0;
	return base;
}

bool retro_spsc_init_mirrored(retro_spsc *ring, uint32_t size)
{
	uint32_t n = 1, view;
	long page;
	if (!ring || (int32_t)size <= 0)
		return false;
	while (n < size)
		n <<= 1;
	page = sysconf(_SC_PAGESIZE);
	if (page <= 0)
		page = 4096;
	/* A view cannot be smaller than a page, so a small ring gets more storage than it may fill.
	   With 4096-byte pages a request for 1000 gives size 1024, view 4096 and mask 4095; the fill
	   limit stays 1024. */
	view = (uint64_t)page > n ? (uint32_t)page : n;
	/* The view has to be a power of two because view - 1 becomes the mask. The largest view
	   accepted is 2^29, so a ring of 2^30 bytes goes to the heap, as does one whose mapping
	   failed; callers can see the difference in map_size. */
	if ((page & (page - 1)) == 0 && view <= 0x3FFFFFFFu)
	{
		uint8_t *base = spsc_map_mirror(view);
		if (base)
		{
			ring->data = base;
			ring->size = n;
			ring->mask = view - 1;
			ring->map_size = view;
			spsc_reset_totals(ring);
			return true;
		}
	}
	n = spsc_round_size(size);
	if (!n)
		return false;
	return spsc_init_heap(ring, n);
}

static void spsc_release_storage(uint8_t *data, uint32_t map_size)
{
	/* The mapping spans both views, hence twice map_size; the heap block goes back to free. */
	if (map_size)
		munmap(data, 2 * (size_t)map_size);
	else
		free(data);
}

void retro_spsc_free(retro_spsc *ring)
{
	if (!ring)
		return;
	if (ring->data)
		spsc_release_storage(ring->data, ring->map_size);
	/* Clearing data makes a second free do nothing and makes the grow calls refuse the ring. The
	   struct itself belongs to the caller. */
	ring->data = NULL;
	ring->size = 0;
	ring->map_size = 0;
}

void retro_spsc_clear(retro_spsc *ring)
{
	if (ring)
		spsc_reset_totals(ring);
}

/* Bytes that can be addressed in one piece from running position pos. */
static uint32_t spsc_contig(const retro_spsc *ring, uint32_t pos)
{
	/* In a mirrored ring a span running past the first view continues in the second, so the fill
	   limit is the only bound. On the heap the run stops at the end of storage: with mask 7 and
	   pos 13 the index is 5 and 3 bytes remain. */
	if (ring->map_size)
		return UINT32_MAX;
	return ring->mask - (pos & ring->mask) + 1;
}

static void spsc_copy_in(retro_spsc *ring, uint32_t pos, const uint8_t *src, uint32_t len)
{
	/* The first piece runs to the end of storage at most and the rest starts at index 0. Callers
	   have already limited len to the free space, so unread bytes are not overwritten. */
	uint32_t first = spsc_contig(ring, pos);
	if (first > len)
		first = len;
	memcpy(ring->data + (pos & ring->mask), src, first);
	if (len > first)
		memcpy(ring->data, src + first, len - first);
}

static void spsc_copy_out(const retro_spsc *ring, uint32_t pos, uint8_t *dst, uint32_t len)
{
	uint32_t first = spsc_contig(ring, pos);
	if (first > len)
		first = len;
	memcpy(dst, ring->data + (pos & ring->mask), first);
	if (len > first)
		memcpy(dst + first, ring->data, len - first);
}

/* Producer's free space: from the cache, and from the consumer's total when the
 * cache shows less than wanted. */
static uint32_t spsc_free_space(retro_spsc *ring, uint32_t w, uint32_t wanted)
{
	/* The unsigned difference stays right when the totals wrap: w = 5 with a cached read total of
	   0xFFFFFFFE means 7 bytes in use. A stale cache can only understate the space, because the
	   consumer only moves its total forward, so the shared total is loaded only when the cache
	   falls short. */
	uint32_t space = ring->size - (w - ring->cached_read_total);
	if (space < wanted)
	{
		ring->cached_read_total = atomic_load_explicit(&ring->read_total, memory_order_acquire);
		space = ring->size - (w - ring->cached_read_total);
	}
	return space;
}

/* Consumer's bytes in use, refreshed likewise. */
static uint32_t spsc_used(retro_spsc *ring, uint32_t r, uint32_t wanted)
{
	uint32_t used = ring->cached_write_total - r;
	if (used < wanted)
	{
		ring->cached_write_total = atomic_load_explicit(&ring->write_total, memory_order_acquire);
		used = ring->cached_write_total - r;
	}
	return used;
}

static void spsc_publish(retro_spsc *ring, uint32_t w, uint32_t count)
{
	/* The release order keeps the data copies ahead of the new total. Storing it earlier would let
	   the consumer read bytes not yet written. */
	atomic_store_explicit(&ring->write_total, w + count, memory_order_release);
}

static void spsc_release(retro_spsc *ring, uint32_t r, uint32_t count)
{
	/* Release order here makes the consumer finish reading before the producer, which loads this
	   total with acquire, can reuse the space. */
	atomic_store_explicit(&ring->read_total, r + count, memory_order_release);
}

/* Copies the bytes at running positions [r, w) from one storage to another,
 * each byte keeping its position. */
static void spsc_move_contents(const retro_spsc *from, retro_spsc *to, uint32_t r, uint32_t w)
{
	while (r != w)
	{
		/* Each step is cut at whichever storage ends first, since the two wrap at different
		   places. Moving positions 6 to 12 from 8 bytes to 16 copies 2 bytes from index 6 to 6,
		   then 4 bytes from index 0 to 8. */
		uint32_t n = w - r;
		uint32_t a = spsc_contig(from, r), b = spsc_contig(to, r);
		if (n > a)
			n = a;
		if (n > b)
			n = b;
		memcpy(to->data + (r & to->mask), from->data + (r & from->mask), n);
		r += n;
	}
}

static void spsc_install(retro_spsc *ring, const retro_spsc *from, uint32_t r, uint32_t w)
{
	ring->data = from->data;
	ring->size = from->size;
	ring->mask = from->mask;
	ring->map_size = from->map_size;
	atomic_store_explicit(&ring->write_total, w, memory_order_relaxed);
	atomic_store_explicit(&ring->read_total, r, memory_order_relaxed);
	ring->cached_write_total = w;
	ring->cached_read_total = r;
}

bool retro_spsc_grow(retro_spsc *ring, uint32_t new_size)
{
	retro_spsc next;
	uint32_t w, r;
	if (!ring || !ring->data)
		return false;
	if (ring->size >= new_size)
		return true;
	/* The new storage is complete before the old one is touched, so a failure leaves the ring as
	   it was. A mirrored ring asks for mirrored storage again but may receive heap storage. */
	if (ring->map_size ? !retro_spsc_init_mirrored(&next, new_size)
		: !retro_spsc_init(&next, new_size))
		return false;
	w = atomic_load_explicit(&ring->write_total, memory_order_acquire);
	r = atomic_load_explicit(&ring->read_total, memory_order_acquire);
	/* The running totals are carried over rather than restarted at 0, so the contents must move
	   before the old storage is released. */
	spsc_move_contents(ring, &next, r, w);
	spsc_release_storage(ring->data, ring->map_size);
	spsc_install(ring, &next, r, w);
	return true;
}

bool retro_spsc_grow_into(retro_spsc *ring, retro_spsc *spare)
{
	retro_spsc old;
	uint32_t w, r;
	if (!ring || !spare || !ring->data || !spare->data || spare->size < ring->size)
		return false;
	w = atomic_load_explicit(&ring->write_total, memory_order_acquire);
	r = atomic_load_explicit(&ring->read_total, memory_order_acquire);
	spsc_move_contents(ring, spare, r, w);
	/* The old storage is saved before the install overwrites it, then handed to spare as an empty
	   ring. Nothing is allocated or freed, so the two structs simply exchange storage; what spare
	   held before is discarded. */
	old.data = ring->data;
	old.size = ring->size;
	old.mask = ring->mask;
	old.map_size = ring->map_size;
	spsc_install(ring, spare, r, w);
	spsc_install(spare, &old, 0, 0);
	return true;
}

uint32_t retro_spsc_write_avail(const retro_spsc *ring)
{
	uint32_t w = atomic_load_explicit(&ring->write_total, memory_order_acquire);
	uint32_t r = atomic_load_explicit(&ring->read_total, memory_order_acquire);
	return ring->size - (w - r);
}

uint32_t retro_spsc_read_avail(const retro_spsc *ring)
{
	uint32_t w = atomic_load_explicit(&ring->write_total, memory_order_acquire);
	uint32_t r = atomic_load_explicit(&ring->read_total, memory_order_acquire);
	return w - r;
}

uint32_t retro_spsc_write(retro_spsc *ring, const void *src, uint32_t len)
{
	uint32_t w = atomic_load_explicit(&ring->write_total, memory_order_relaxed);
	uint32_t space = spsc_free_space(ring, w, len);
	if (len > space)
		len = space;
	if (!len)
		return 0;
	spsc_copy_in(ring, w, (const uint8_t *)src, len);
	spsc_publish(ring, w, len);
	return len;
}

uint32_t retro_spsc_write_pair(retro_spsc *ring, const void *src1, uint32_t len1,
	const void *src2, uint32_t len2)
{
	uint32_t w;
	/* Testing len1 first keeps size - len1 from going below zero, and together the tests keep len1
	   + len2 within size, so the sum cannot overflow. */
	if (len1 > ring->size || len2 > ring->size - len1 || (!len1 && !len2))
		return 0;
	w = atomic_load_explicit(&ring->write_total, memory_order_relaxed);
	if (spsc_free_space(ring, w, len1 + len2) < len1 + len2)
		return 0;
	spsc_copy_in(ring, w, (const uint8_t *)src1, len1);
	spsc_copy_in(ring, w + len1, (const uint8_t *)src2, len2);
	/* A single publish covers both pieces, so the consumer sees the whole pair or none of it. */
	spsc_publish(ring, w, len1 + len2);
	return len1 + len2;
}

uint32_t retro_spsc_write_frames(retro_spsc *ring, const void *src,
	uint32_t frame_count, uint32_t frame_size)
{
	uint32_t w, fit, bytes;
	if (!frame_count || !frame_size)
		return 0;
	w = atomic_load_explicit(&ring->write_total, memory_order_relaxed);
	fit = (ring->size - (w - ring->cached_read_total)) / frame_size;
	if (fit < frame_count)
	{
		/* Free space never reaches UINT32_MAX, so asking for that much forces a reload of the
		   consumer's total. With 10 bytes free and 4-byte frames fit is 2, and the trailing 2
		   bytes stay unused. */
		fit = spsc_free_space(ring, w, UINT32_MAX) / frame_size;
		if (!fit)
			return 0;
	}
	if (frame_count > fit)
		frame_count = fit;
	/* The product cannot overflow, because frame_count has been cut to what fits in the free
	   space. */
	bytes = frame_count * frame_size;
	spsc_copy_in(ring, w, (const uint8_t *)src, bytes);
	spsc_publish(ring, w, bytes);
	return frame_count;
}

uint32_t retro_spsc_peek(retro_spsc *ring, void *dst, uint32_t len)
{
	uint32_t r = atomic_load_explicit(&ring->read_total, memory_order_relaxed);
	uint32_t used = spsc_used(ring, r, len);
	if (len > used)
		len = used;
	if (len)
		spsc_copy_out(ring, r, (uint8_t *)dst, len);
	return len;
}

uint32_t retro_spsc_read(retro_spsc *ring, void *dst, uint32_t len)
{
	uint32_t r = atomic_load_explicit(&ring->read_total, memory_order_relaxed);
	/* Peek copies without moving the read total, so r is still the right base for the release. A
	   short read returns what was there. */
	len = retro_spsc_peek(ring, dst, len);
	if (len)
		spsc_release(ring, r, len);
	return len;
}

uint32_t retro_spsc_skip(retro_spsc *ring, uint32_t len)
{
	uint32_t r = atomic_load_explicit(&ring->read_total, memory_order_relaxed);
	uint32_t used = spsc_used(ring, r, len);
	if (len > used)
		len = used;
	if (len)
		spsc_release(ring, r, len);
	return len;
}

bool retro_spsc_write_reserve(retro_spsc *ring, void **out, uint32_t len)
{
	uint32_t w;
	*out = NULL;
	if (!len || len > ring->size)
		return false;
	w = atomic_load_explicit(&ring->write_total, memory_order_relaxed);
	/* On the heap this can fail with plenty of space free: at index 6 of 8 a request for 3 is
	   refused because only 2 bytes remain before the end. The write total does not move, so
	   repeating the same request fails again until something else is written. */
	if (spsc_contig(ring, w) < len)
		return false;
	if (spsc_free_space(ring, w, len) < len)
		return false;
	*out = ring->data + (w & ring->mask);
	return true;
}

uint32_t retro_spsc_write_begin(retro_spsc *ring, void **out)
{
	uint32_t w = atomic_load_explicit(&ring->write_total, memory_order_relaxed);
	uint32_t contig = spsc_contig(ring, w);
	uint32_t space = ring->size - (w - ring->cached_read_total);
	*out = ring->data + (w & ring->mask);
	/* Equal totals already mean a wholly free ring, and space that covers the contiguous run
	   cannot improve the result; in both cases the load of the consumer's total is skipped. */
	if (w != ring->cached_read_total && space < contig)
		space = spsc_free_space(ring, w, UINT32_MAX);
	return space < contig ? space : contig;
}

void retro_spsc_write_end(retro_spsc *ring, uint32_t count)
{
	/* The count is not checked against what begin or reserve granted, so the caller must keep it
	   within that. Zero abandons the span. */
	if (count)
		spsc_publish(ring, atomic_load_explicit(&ring->write_total, memory_order_relaxed), count);
}

uint32_t retro_spsc_read_begin(retro_spsc *ring, const void **out)
{
	uint32_t r = atomic_load_explicit(&ring->read_total, memory_order_relaxed);
	uint32_t contig = spsc_contig(ring, r);
	uint32_t used = ring->cached_write_total - r;
	*out = ring->data + (r & ring->mask);
	/* A reload helps only if the cached count is short of both the contiguous run and a full ring. */
	if (used < contig && used < ring->size)
		used = spsc_used(ring, r, UINT32_MAX);
	return used < contig ? used : contig;
}

uint32_t retro_spsc_read_begin_pair(retro_spsc *ring, const void **first,
	uint32_t *first_len, const void **second, uint32_t max)
{
	uint32_t r, used, contig;
	*first = NULL;
	*first_len = 0;
	*second = NULL;
	if (!max)
		return 0;
	r = atomic_load_explicit(&ring->read_total, memory_order_relaxed);
	used = spsc_used(ring, r, max);
	if (!used)
		return 0;
	if (max > used)
		max = used;
	contig = spsc_contig(ring, r);
	*first = ring->data + (r & ring->mask);
	*first_len = contig < max ? contig : max;
	/* The second piece exists only when the data wraps on the heap, and its length is the return
	   value minus first_len. With mask 7, index 6 and 5 bytes, first_len is 2 and second holds 3. */
	if (contig < max)
		*second = ring->data;
	return max;
}

void retro_spsc_read_end(retro_spsc *ring, uint32_t count)
{
	if (count)
		spsc_release(ring, atomic_load_explicit(&ring->read_total, memory_order_relaxed), count);
}
