/* Prefix and window readers over reserved address ranges, the scratch arena and
 * the per-thread pool of small reservations. */
#include <memmap/data_transfer.h>
#include <memmap/memmap.h>
#include <streams/file_stream.h>

#include <stdlib.h>
#include <string.h>

/* Presents a source of known size at one base address that stays put while bytes are filled in. A
   prefix reader grows front to back through the iterate calls, a stream source does the same into
   heap memory it can hand over, and a window reader keeps a prefix plus a moving range. Where
   address space can be reserved, pages are committed ahead of each read and given back when
   passed; on heap storage the reserved length is 0 and the page work drops out. The position marks
   in the transfer drive all of this, and a failure is sticky: it ends iteration and turns window
   operations away. */
#define DT_STEP 65536u
#define DT_COMMIT_AHEAD 0x100000u
#define DT_POOL_SLOTS 4
#define DT_ARENA_FIRST 262144u
#define DT_INERT_FIRST 8u
/* Bounds the doubling of the range array so that the 32-bit capacity cannot wrap: the step from
   2^28 to 2^29 is refused. */
#define DT_INERT_MAX (1u << 28)

/* All pooled ranges of a thread have the one length dt_pool_slot. A range goes to the pool of the
   thread that frees its reader, and a flush reaches the calling thread's pool only. */
static _Thread_local void *dt_pool[DT_POOL_SLOTS];
static _Thread_local int dt_pool_n;
static _Thread_local uint32_t dt_pool_slot;

static uint32_t dt_round_up(const data_transfer *t, uint32_t x)
{
	/* The sum is made in 64 bits so that it cannot wrap. With 4096-byte pages 5000 becomes 9095 /
	   4096 * 4096 = 8192. The result fits 32 bits because the opener limits the total. */
	return (uint32_t)(((uint64_t)x + t->page - 1) / t->page * t->page);
}

static uint32_t dt_round_down(const data_transfer *t, uint32_t x)
{
	return x / t->page * t->page;
}

static uint32_t dt_min(uint32_t a, uint32_t b)
{
	return a < b ? a : b;
}

static uint32_t dt_max(uint32_t a, uint32_t b)
{
	return a > b ? a : b;
}

/* a + b, saturating at 2^32 - 1 */
static uint32_t dt_add_sat(uint32_t a, uint32_t b)
{
	return a > UINT32_MAX - b ? UINT32_MAX : a + b;
}

static uint32_t dt_slot_size(uint32_t page)
{
	return (uint32_t)((DT_COMMIT_AHEAD + (uint64_t)page - 1) / page * page);
}

void *data_transfer_pool_take(uint32_t page, uint32_t *len)
{
	uint32_t slot = dt_slot_size(page ? page : 4096);
	*len = slot;
	/* A range of another slot size is left in the pool; the caller then gets a fresh reservation,
	   which may be NULL although *len is set. */
	if (dt_pool_n > 0 && dt_pool_slot == slot)
		return dt_pool[--dt_pool_n];
	return memreserve(slot);
}

void data_transfer_pool_flush(void)
{
	while (dt_pool_n > 0)
	{
		--dt_pool_n;
		memrelease(dt_pool[dt_pool_n], dt_pool_slot);
	}
}

/* Keeps a pooled range for the next small source when there is room, its pages
 * made inaccessible again. */
static void dt_pool_put(void *base, uint32_t len)
{
	/* An empty pool takes any length and thereby sets the slot size; later ranges must match it.
	   memrearm comes last, so a range that has no place is not rearmed, and one that cannot be
	   rearmed is released. */
	if (dt_pool_n < DT_POOL_SLOTS && (dt_pool_n == 0 || dt_pool_slot == len) && memrearm(base, len))
	{
		dt_pool_slot = len;
		dt_pool[dt_pool_n++] = base;
		return;
	}
	memrelease(base, len);
}

/* Picks one of three storages: a pool slot for small sources, a reservation of its own, or heap
   memory. A cap of 0 means no cap. On failure the caller still owns user, since no release
   callback is set yet. */
data_transfer *data_transfer_open_reader_ex(uint32_t cap, bool use_pool,
	data_transfer_read_at_t read_at, uint32_t total, void *user)
{
	data_transfer *t;
	size_t page = mempagesize();
	if (!read_at || !total)
		return NULL;
	/* Keeps the page-rounded total within 32 bits; with 4096-byte pages the largest total accepted
	   is 4294963200. */
	if (page && (uint64_t)total > 0x100000000ull - page)
		return NULL;
	t = (data_transfer *)calloc(1, sizeof(*t));
	if (!t)
		return NULL;
	t->read_at = read_at;
	t->user = user;
	t->total = total;
	t->cap = cap;
	t->page = page ? (uint32_t)page : 4096;
	if (page)
	{
		uint32_t r = dt_round_up(t, total);
		/* A total of 1000000 rounds to 1003520, which fits the 1048576-byte slot; the whole slot
		   length is then recorded as reserved. */
		if (use_pool && r <= dt_slot_size(t->page))
		{
			t->base = (uint8_t *)data_transfer_pool_take(t->page, &t->reserved);
			t->pooled = t->base != NULL;
		}
		else
		{
			t->base = (uint8_t *)memreserve(r);
			t->reserved = r;
		}
	}
	/* Also reached when a reservation failed. The block counts as committed from the start, and
	   cap becomes its size, so that reading stops at the end of the block. */
	if (!t->base)
	{
		uint32_t size = cap && cap < total ? cap : total;
		t->reserved = 0;
		t->base = (uint8_t *)malloc(size);
		if (!t->base)
		{
			free(t);
			return NULL;
		}
		t->cap = size;
		t->committed = size;
	}
	return t;
}

data_transfer *data_transfer_open_prefix_reader(uint32_t total, uint32_t cap,
	data_transfer_read_at_t read_at, void *user)
{
	return data_transfer_open_reader_ex(cap, true, read_at, total, user);
}

data_transfer *data_transfer_open_source(uint32_t size, data_transfer_stream_t stream, void *user)
{
	data_transfer *t;
	if (!size || !stream)
		return NULL;
	t = (data_transfer *)calloc(1, sizeof(*t));
	if (!t)
		return NULL;
	/* Heap memory rather than a reservation, because data_transfer_source_detach passes this block
	   to the caller. */
	t->base = (uint8_t *)malloc(size);
	if (!t->base)
	{
		free(t);
		return NULL;
	}
	t->stream = stream;
	t->stream_user = user;
	t->total = t->cap = t->committed = size;
	t->page = mempagesize() ? (uint32_t)mempagesize() : 4096;
	return t;
}

int64_t data_transfer_file_read_at(void *stream, uint64_t offset, void *dst, uint32_t len)
{
	int64_t r;
	/* An offset of 2^63 or more would turn negative as a signed position. */
	if ((int64_t)offset < 0)
		return -1;
	r = filestream_read_at((filestream_handle *)stream, dst, len, (int64_t)offset);
	if (r >= 0)
		return r;
	/* Fallback for streams whose positional read fails; unlike that read, it moves the stream's
	   position. */
	if (filestream_seek((filestream_handle *)stream, (int64_t)offset, RETRO_VFS_SEEK_POSITION_START) < 0)
		return -1;
	return filestream_read((filestream_handle *)stream, dst, len);
}

void data_transfer_file_release(void *stream)
{
	filestream_close((filestream_handle *)stream);
}

/* Opens the file and its reader; the stream is closed on any failure. */
static data_transfer *dt_open_file(const char *path, uint32_t limit, bool window)
{
	filestream_handle *stream = filestream_open(path, RETRO_VFS_FILE_ACCESS_READ, 0);
	data_transfer *t = NULL;
	int64_t size;
	if (!stream)
		return NULL;
	size = filestream_get_size(stream);
	if (size > 0 && size < 0x100000000ll)
		t = window ? data_transfer_open_window_reader((uint32_t)size, limit, data_transfer_file_read_at, stream)
			: data_transfer_open_reader_ex(limit, true, data_transfer_file_read_at, (uint32_t)size, stream);
	if (!t)
	{
		filestream_close(stream);
		return NULL;
	}
	/* Set only after the opener succeeded, so a failed open closes the stream once, through the
	   branch above. */
	t->release = data_transfer_file_release;
	return t;
}

data_transfer *data_transfer_open_prefix(const char *path, uint32_t cap)
{
	return dt_open_file(path, cap, false);
}

data_transfer *data_transfer_open_window(const char *path, uint32_t window)
{
	return dt_open_file(path, window, true);
}

void data_transfer_set_release(data_transfer *t, data_transfer_release_t fn)
{
	if (t)
		t->release = fn;
}

static void dt_free_storage(data_transfer *t)
{
	/* Pooled is tested first because a pooled range has a reserved length too. */
	if (t->pooled)
		dt_pool_put(t->base, t->reserved);
	else if (t->reserved)
		memrelease(t->base, t->reserved);
	else
		free(t->base);
}

void data_transfer_free(data_transfer *t)
{
	if (!t)
		return;
	/* The release callback runs while the storage still exists. The base is NULL only after a
	   detach. */
	if (t->release)
		t->release(t->user);
	free(t->inert_ranges);
	if (t->base)
		dt_free_storage(t);
	free(t);
}

/* Pages [start, end) of a reserved range given back; inaccessible when
 * reprotect is set. */
static void dt_give_back(data_transfer *t, uint32_t start, uint32_t end, bool reprotect)
{
	/* Heap storage and empty or reversed ranges fall through here, so callers can pass computed
	   bounds unchecked. */
	if (t->reserved && end > start)
		memdecommit(t->base + start, end - start, reprotect);
}

/* The inert range holding pos, or the index of the first range after it. */
static bool dt_inert_find(const data_transfer *t, uint32_t pos, uint32_t *index)
{
	/* Binary search for the first range whose end lies above pos; it relies on the ranges being
	   sorted and disjoint. With [4096, 8192) and [16384, 20480), pos 8192 gives index 1 and false,
	   as ends are exclusive. */
	uint32_t lo = 0, hi = t->inert_count;
	while (lo < hi)
	{
		uint32_t mid = lo + (hi - lo) / 2;
		if (t->inert_ranges[mid].end <= pos)
			lo = mid + 1;
		else
			hi = mid;
	}
	*index = lo;
	return lo < t->inert_count && t->inert_ranges[lo].start <= pos;
}

static void dt_fail(data_transfer *t)
{
	/* Setting complete as well ends the iterate loop; data_transfer_complete tests failed too, so
	   this does not pass for success. */
	t->complete = 1;
	t->failed = 1;
}

/* One read of n bytes at avail; false when the reading must stop. */
static bool dt_read_step(data_transfer *t, uint32_t n, uint32_t *got)
{
	int64_t r;
	if (t->stream)
	{
		r = t->stream(t->stream_user, t->base + t->avail, n);
		/* A count beyond the room left in the buffer is treated as an error, like a negative one.
		   A short count is normal for a stream. */
		if (r < 0 || r > (int64_t)(t->total - t->avail))
		{
			dt_fail(t);
			return false;
		}
		/* a sequential source that ends early is complete at its own length */
		if (r == 0)
		{
			t->complete = 1;
			return false;
		}
		*got = (uint32_t)r;
		return true;
	}
	/* A positional source has a known length, so here, unlike with a stream, anything but exactly
	   n bytes is a failure. */
	r = t->read_at(t->user, t->avail, t->base + t->avail, n);
	if (r == (int64_t)n)
	{
		*got = n;
		return true;
	}
	/* Bytes that did arrive before the failure stay counted in avail. */
	if (r > 0 && r < (int64_t)n)
		t->avail += (uint32_t)r;
	dt_fail(t);
	return false;
}

/* Makes [committed, avail + n) accessible, at least a megabyte ahead. */
static bool dt_commit_for(data_transfer *t, uint32_t n)
{
	uint32_t need = t->avail + n, target;
	if (t->committed >= need)
		return true;
	if (!t->reserved)
		return false;
	/* Commits ahead to keep commits rare. For a total of 3000000 and 4096-byte pages the targets
	   are 1048576, 2097152 and then 3002368, the rounded total. */
	target = dt_min(dt_max(need, dt_add_sat(t->committed, DT_COMMIT_AHEAD)),
		dt_min(dt_round_up(t, t->total), t->reserved));
	if (target < need || !memcommit(t->base + t->committed, target - t->committed))
		return false;
	t->committed = target;
	return true;
}

/* Jumps over the inert range holding avail; false when there is none. */
static bool dt_skip_inert(data_transfer *t, uint32_t *step)
{
	uint32_t i;
	if (!t->inert_count)
		return false;
	if (dt_inert_find(t, t->avail, &i))
	{
		uint32_t end = t->inert_ranges[i].end;
		/* Committing ahead may already have opened pages of this range, so they are closed again;
		   pages past committed were not opened. */
		dt_give_back(t, t->inert_ranges[i].start, dt_min(end, t->committed), true);
		t->avail = t->cap ? dt_min(end, t->cap) : end;
		/* Moves the commit mark over the hole, so the next commit starts behind it. */
		if (t->committed < t->avail)
			t->committed = t->avail;
		return true;
	}
	/* Shortens the step to end where the next inert range starts: with avail 0 and a range at
	   20480, a 65536-byte step becomes 20480. */
	if (i < t->inert_count && t->inert_ranges[i].start - t->avail < *step)
		*step = t->inert_ranges[i].start - t->avail;
	return false;
}

/* Reads in steps until the source is complete, the cap is met, fn returns false or max bytes were
   read, and returns avail. A false from fn is only a pause; a later call goes on from there. */
uint32_t data_transfer_iterate_while(data_transfer *t, uint32_t max,
	data_transfer_progress_t fn, void *user)
{
	uint64_t sum = 0;
	if (!t)
		return 0;
	/* A window reader's avail is already its total; its bytes come through the window calls. */
	if (t->window || (!t->read_at && !t->stream))
		return t->avail;
	while (!t->complete && !t->capped)
	{
		uint32_t step = DT_STEP, n, got = 0;
		/* Tested before the cap, so a cap equal to the total ends as complete, not capped. */
		if (t->avail >= t->total)
		{
			t->complete = 1;
			break;
		}
		if (t->cap && t->avail >= t->cap)
		{
			t->capped = 1;
			break;
		}
		if (fn && !fn(user, t->avail, t->total))
			break;
		if (dt_skip_inert(t, &step))
			continue;
		n = dt_min(step, t->total - t->avail);
		if (t->cap)
			n = dt_min(n, t->cap - t->avail);
		/* Running out of memory counts as capped, not failed: the prefix read so far stays usable. */
		if (!dt_commit_for(t, n))
		{
			t->capped = 1;
			break;
		}
		if (!dt_read_step(t, n, &got))
			break;
		t->avail += got;
		sum += got;
		/* Tested after a whole step, so max can be exceeded: 100000 reads 131072 bytes. Jumps over
		   inert ranges do not count towards it. */
		if (max && sum >= max)
			break;
	}
	if (t->avail >= t->total && !t->failed)
		t->complete = 1;
	/* a reused reservation must never show an earlier source's bytes */
	if (t->pooled && t->committed > dt_max(t->avail, t->zeroed))
	{
		uint32_t from = dt_max(t->avail, t->zeroed);
		/* A 100000-byte source has 102400 bytes committed, so the last 2400 are cleared. The
		   zeroed mark keeps later calls from clearing the same bytes again, or wiping bytes read
		   since. */
		memset(t->base + from, 0, t->committed - from);
		t->zeroed = t->committed;
	}
	return t->avail;
}

uint32_t data_transfer_iterate(data_transfer *t, uint32_t max)
{
	return data_transfer_iterate_while(t, max, NULL, NULL);
}

/* Inserts [start, end) into the sorted ranges, merging what it overlaps or
 * touches. */
static bool dt_inert_insert(data_transfer *t, uint32_t start, uint32_t end)
{
	uint32_t first = 0, last;
	/* The strict comparison lets a range that merely touches the new one merge. Inserting [8192,
	   12288) between [4096, 8192) and [12288, 16384) leaves the single range [4096, 16384). */
	while (first < t->inert_count && t->inert_ranges[first].end < start)
		++first;
	last = first;
	while (last < t->inert_count && t->inert_ranges[last].start <= end)
	{
		start = dt_min(start, t->inert_ranges[last].start);
		end = dt_max(end, t->inert_ranges[last].end);
		++last;
	}
	/* Only a range that merges with nothing needs a new slot. */
	if (last == first && t->inert_count == t->inert_capacity)
	{
		uint32_t cap = t->inert_capacity ? t->inert_capacity * 2 : DT_INERT_FIRST;
		data_transfer_range *grown;
		if (cap > DT_INERT_MAX)
		{
			dt_fail(t);
			return false;
		}
		grown = (data_transfer_range *)realloc(t->inert_ranges, cap * sizeof(*grown));
		/* The old array is still valid and the reader has not failed; just this range goes
		   unrecorded. */
		if (!grown)
			return false;
		t->inert_ranges = grown;
		t->inert_capacity = cap;
	}
	if (last == first)
	{
		memmove(t->inert_ranges + first + 1, t->inert_ranges + first,
			(t->inert_count - first) * sizeof(*t->inert_ranges));
		++t->inert_count;
	}
	else if (last > first + 1)
	{
		memmove(t->inert_ranges + first + 1, t->inert_ranges + last,
			(t->inert_count - last) * sizeof(*t->inert_ranges));
		t->inert_count -= last - first - 1;
	}
	t->inert_ranges[first].start = start;
	t->inert_ranges[first].end = end;
	return true;
}

/* Declares bytes that need not be read. Heap and pooled storage accept the call without effect and
   read the bytes as usual; otherwise the whole pages inside become inaccessible and must not be
   touched. */
bool data_transfer_prefix_inert(data_transfer *t, uint32_t start, uint32_t end)
{
	uint32_t s, e;
	if (!t || t->window || t->failed || start > end || end > t->total)
		return false;
	if (!t->reserved || t->pooled)
		return true;
	/* Rounds inward, so pages shared with live bytes stay: [5000, 20000) gives [8192, 16384). */
	s = dt_round_up(t, start);
	e = dt_round_down(t, end);
	if (s >= e)
		return true;
	if (!dt_inert_insert(t, s, e))
		return false;
	dt_give_back(t, s, dt_min(e, t->committed), true);
	return true;
}

static bool dt_prefix_reserved(const data_transfer *t)
{
	return t && !t->window && t->reserved && !t->pooled;
}

void data_transfer_discard(data_transfer *t, uint32_t pos)
{
	uint32_t end;
	if (!dt_prefix_reserved(t))
		return;
	/* Only whole pages of bytes already read can go; the page holding pos stays. The pages remain
	   accessible, but their bytes must be brought back with data_transfer_refill before use. */
	end = dt_round_down(t, dt_min(pos, t->avail));
	if (end > t->discarded)
	{
		dt_give_back(t, t->discarded, end, false);
		t->discarded = end;
	}
}

/* Commits and reads [from, to) into place; false when it cannot. */
static bool dt_read_into_place(data_transfer *t, uint32_t from, uint32_t to, bool *short_read)
{
	/* The commit covers whole pages, so its first page may already hold bytes below from; this
	   relies on memcommit keeping the contents of accessible pages. short_read tells a failed read
	   from a failed commit. */
	uint32_t c0 = dt_round_down(t, from), c1 = dt_min(dt_round_up(t, to), t->reserved);
	*short_read = false;
	if (from >= to)
		return true;
	if (t->reserved && !memcommit(t->base + c0, c1 - c0))
		return false;
	if (t->read_at(t->user, from, t->base + from, to - from) != (int64_t)(to - from))
	{
		*short_read = true;
		return false;
	}
	return true;
}

bool data_transfer_refill(data_transfer *t, uint32_t pos)
{
	uint32_t start, end, at;
	bool short_read;
	if (!t)
		return false;
	/* Nothing at or above the discarded mark was given back, so there is nothing to read. */
	if (!dt_prefix_reserved(t) || pos >= t->discarded)
		return !t->failed;
	start = dt_round_down(t, pos);
	end = dt_min(t->discarded, t->avail);
	/* read the parts between the inert ranges */
	for (at = start; at < end;)
	{
		uint32_t i, stop = end;
		if (dt_inert_find(t, at, &i))
		{
			at = t->inert_ranges[i].end;
			continue;
		}
		if (i < t->inert_count)
			stop = dt_min(stop, t->inert_ranges[i].start);
		if (!dt_read_into_place(t, at, stop, &short_read))
		{
			/* A failed commit leaves the reader alive and the discarded mark unmoved, so the call
			   can be repeated; a short read is final. */
			if (short_read)
				dt_fail(t);
			return false;
		}
		at = stop;
	}
	t->discarded = start;
	return !t->failed;
}

/* Hands the buffer of a completely read stream source to the caller, who frees it with free, and
   destroys the reader. On NULL the reader lives on and still belongs to the caller. */
void *data_transfer_source_detach(data_transfer *t, uint32_t *size)
{
	void *data;
	if (!t || !t->stream || !t->complete || t->failed)
		return NULL;
	data = t->base;
	if (size)
		*size = t->avail;
	t->base = NULL;
	data_transfer_free(t);
	return data;
}

void *data_transfer_ptr(const data_transfer *t, uint32_t *size)
{
	/* The size is the total, not the bytes present; in a prefix reader only those below avail have
	   been reached. */
	if (size)
		*size = t ? t->total : 0;
	return t ? t->base : NULL;
}

void *data_transfer_window_base(const data_transfer *t, uint32_t *size)
{
	return data_transfer_ptr(t, size);
}

uint32_t data_transfer_avail(const data_transfer *t)
{
	return t ? t->avail : 0;
}

bool data_transfer_complete(const data_transfer *t)
{
	return t && t->complete && !t->failed;
}

bool data_transfer_capped(const data_transfer *t)
{
	/* Set when the cap was met, but also when memory could not be committed. */
	return t && t->capped;
}

bool data_transfer_failed(const data_transfer *t)
{
	return t && t->failed;
}

bool data_transfer_reserve_supported(void)
{
	return mempagesize() > 0;
}

bool data_transfer_window_is_reserved(const data_transfer *t)
{
	return t && t->window && t->reserved;
}

/* Window operations apply to a live window reader; heap storage already holds
 * the whole source, so they succeed there without doing anything. */
static bool dt_window_usable(const data_transfer *t)
{
	return t && t->window && !t->failed;
}

/* A failed window read: no further operations, and nothing resident beyond
 * what was filled. */
static void dt_window_fail(data_transfer *t)
{
	uint32_t from = dt_round_up(t, t->filled);
	dt_fail(t);
	if (t->reserved > from)
		dt_give_back(t, from, t->reserved, true);
}

/* Gives back [start, end) except the pinned pages. */
static void dt_window_release(data_transfer *t, uint32_t start, uint32_t end)
{
	if (t->pin_start < t->pin_end)
	{
		/* The parts before and after the pin: with a pin of [8192, 12288), releasing [4096, 20480)
		   gives back [4096, 8192) and [12288, 20480). */
		dt_give_back(t, start, dt_min(end, t->pin_start), true);
		dt_give_back(t, dt_max(start, t->pin_end), end, true);
		return;
	}
	dt_give_back(t, start, end, true);
}

data_transfer *data_transfer_open_window_reader(uint32_t total, uint32_t window,
	data_transfer_read_at_t read_at, void *user)
{
	data_transfer *t = data_transfer_open_reader_ex(0, false, read_at, total, user);
	uint32_t w;
	bool short_read;
	if (!t)
		return NULL;
	t->window = 1;
	w = dt_min(total, window);
	/* The first bytes become the kept prefix, which moving the window does not give back. A window
	   of 10000 sets keep, consumed and filled to 10000 and low, the first page that may be given
	   back, to 12288. From here on keep <= consumed <= filled holds. */
	t->keep = t->consumed = t->filled = w;
	t->low = dt_round_up(t, w);
	/* Without a reservation the whole source is read now, which lets the window calls succeed
	   later without work. */
	if (!t->reserved)
		w = total;
	if (!dt_read_into_place(t, 0, w, &short_read))
	{
		data_transfer_free(t);
		return NULL;
	}
	t->avail = total;
	return t;
}

bool data_transfer_window_extend(data_transfer *t, uint32_t end)
{
	uint32_t e;
	bool short_read;
	if (!dt_window_usable(t))
		return false;
	if (!t->reserved)
		return true;
	e = dt_min(end, t->total);
	/* Reading resumes at filled, so bytes already in the window are not read twice. */
	if (e <= t->filled)
		return true;
	if (!dt_read_into_place(t, t->filled, e, &short_read))
	{
		dt_window_fail(t);
		return false;
	}
	t->filled = e;
	return true;
}

bool data_transfer_window_ensure(data_transfer *t, uint32_t from, uint32_t to)
{
	bool short_read;
	if (!dt_window_usable(t))
		return false;
	if (!t->reserved)
		return true;
	/* Reads the range on every call, even if present, and moves none of the window marks. Pages
	   outside the window are kept track of only if they are pinned. */
	if (!dt_read_into_place(t, from, dt_min(to, t->total), &short_read))
	{
		dt_window_fail(t);
		return false;
	}
	return true;
}

/* Raises low to the page holding p, giving back the pages passed over. */
static void dt_window_raise_low(data_transfer *t, uint32_t p)
{
	uint32_t low = dt_round_down(t, p);
	if (low > t->low)
	{
		dt_window_release(t, t->low, low);
		t->low = low;
	}
}

void data_transfer_window_advance(data_transfer *t, uint32_t pos)
{
	uint32_t p;
	if (!dt_window_usable(t) || !t->reserved)
		return;
	/* Cannot pass what was read; data_transfer_window_skip is the call that moves beyond filled. */
	p = dt_min(pos, t->filled);
	if (p <= t->consumed)
		return;
	dt_window_raise_low(t, p);
	t->consumed = p;
}

void data_transfer_window_skip(data_transfer *t, uint32_t pos)
{
	uint32_t p;
	if (!dt_window_usable(t) || !t->reserved)
		return;
	p = dt_min(pos, t->total);
	if (p <= t->filled)
		return;
	/* The gap is not read. With filled at 10000, a skip to 20000 sets low to 16384 and the other
	   marks to 20000, so bytes 16384 to 19999 hold no data. */
	dt_window_raise_low(t, p);
	t->consumed = t->filled = p;
}

void data_transfer_window_rebase(data_transfer *t, uint32_t pos)
{
	uint32_t p;
	if (!dt_window_usable(t) || !t->reserved)
		return;
	/* Rounding down makes reading restart on a page boundary. A target in the page already being
	   filled changes nothing: filled 10000 and pos 12000 give 8192. */
	p = dt_round_down(t, dt_min(pos, t->total));
	if (p > t->filled)
		t->low = t->consumed = t->filled = p;
}

void data_transfer_window_rewind(data_transfer *t)
{
	if (!dt_window_usable(t) || !t->reserved)
		return;
	/* The kept prefix and pinned pages survive; everything after the prefix is read anew by the
	   next extend. */
	dt_window_release(t, t->low, dt_round_up(t, t->filled));
	t->consumed = t->filled = t->keep;
	t->low = dt_round_up(t, t->keep);
	t->last_feed = 0;
}

/* Moves the window to serve reads at pos: drops what lies before pos - lookbehind and reads up to
   pos + want. With filled 100000, pos 90000, lookbehind 32768, want 65536 and budget 16384,
   consumed moves up to 57232, low to 53248, and reading stops at 116384 instead of 155536. True
   can therefore mean less than want; *filled tells how far. */
bool data_transfer_window_feed_budget(data_transfer *t, uint32_t pos, uint32_t want,
	uint32_t lookbehind, uint32_t budget, uint32_t *filled)
{
	uint32_t end;
	if (!dt_window_usable(t))
		return false;
	if (t->reserved)
	{
		/* The window only moves forward, so a smaller pos starts again from the kept prefix. */
		if (pos < t->last_feed)
			data_transfer_window_rewind(t);
		t->last_feed = pos;
		if (pos > lookbehind)
		{
			uint32_t need = pos - lookbehind;
			if (need > t->consumed)
				data_transfer_window_advance(t, need);
			if (need > t->filled)
			{
				/* Even the lookbehind lies past what was read, so the gap is jumped from a page
				   boundary without reading it. */
				uint32_t n = dt_round_down(t, dt_min(need, t->total));
				if (n > t->filled)
					t->low = t->consumed = t->filled = n;
			}
		}
		end = dt_add_sat(pos, want);
		/* The budget applies only once filled has reached pos; before that, limiting the read
		   could leave pos itself without data. */
		if (budget && t->filled >= pos)
			end = dt_min(end, dt_add_sat(t->filled, budget));
		if (!data_transfer_window_extend(t, end))
			return false;
	}
	if (filled)
		*filled = t->reserved ? t->filled : t->total;
	return true;
}

bool data_transfer_window_feed(data_transfer *t, uint32_t pos, uint32_t want, uint32_t lookbehind)
{
	return data_transfer_window_feed_budget(t, pos, want, lookbehind, 0, NULL);
}

bool data_transfer_window_grow_keep(data_transfer *t, uint32_t keep)
{
	uint32_t k, kr;
	bool short_read;
	if (!dt_window_usable(t))
		return false;
	if (!t->reserved)
		return true;
	k = dt_min(keep, t->total);
	if (k <= t->keep)
		return true;
	/* Reads from the old keep even if the window still holds some of it, because pages there may
	   have been given back. */
	if (!dt_read_into_place(t, t->keep, k, &short_read))
	{
		dt_window_fail(t);
		return false;
	}
	kr = dt_round_up(t, k);
	t->keep = k;
	t->consumed = dt_max(t->consumed, k);
	t->filled = dt_max(t->filled, k);
	t->low = dt_max(t->low, kr);
	/* a pin never covers the kept prefix */
	if (t->pin_end <= kr)
		t->pin_start = t->pin_end = 0;
	else if (t->pin_start < kr)
		t->pin_start = kr;
	return true;
}

/* Holds one page range against release by window moves; a new pin replaces the old, and an empty
   range clears it. It reads nothing: data_transfer_window_ensure fills the pages. */
bool data_transfer_window_pin(data_transfer *t, uint32_t start, uint32_t end)
{
	uint32_t s, e, filled_end;
	if (!dt_window_usable(t) || start > end || end > t->total)
		return false;
	if (!t->reserved)
		return true;
	/* Rounds outward but stays clear of the kept prefix: with keep 10000, pinning [5000, 30000)
	   gives [12288, 32768). */
	s = dt_max(dt_round_up(t, t->keep), dt_round_down(t, start));
	e = dt_round_up(t, end);
	if (start == end || s >= e)
		s = e = 0;
	if (s == t->pin_start && e == t->pin_end)
		return true;
	/* the old pin's pages outside the window and outside the new pin go back */
	filled_end = dt_round_up(t, t->filled);
	for (uint32_t p = t->pin_start; p < t->pin_end; p += t->page)
		if ((p < s || p >= e) && (p < t->low || p >= filled_end))
			dt_give_back(t, p, p + t->page, true);
	t->pin_start = s;
	t->pin_end = e;
	return true;
}

/* Bytes of [a, b) inside the pin. */
static uint32_t dt_pinned_in(const data_transfer *t, uint32_t a, uint32_t b)
{
	uint32_t s = dt_max(a, t->pin_start), e = dt_min(b, t->pin_end);
	return e > s ? e - s : 0;
}

uint32_t data_transfer_window_resident(const data_transfer *t)
{
	uint32_t r;
	if (!t)
		return 0;
	if (!t->reserved)
		return t->total;
	/* Kept prefix, window, then pinned bytes outside both. With keep 10000, low 53248, filled
	   116384 and a pin of [20480, 28672) this is 10000 + 63136 + 8192 = 81328. */
	r = dt_min(t->low, t->keep);
	if (t->filled > t->low)
		r += t->filled - t->low;
	r += dt_pinned_in(t, 0, t->low);
	r += dt_pinned_in(t, dt_round_up(t, t->filled), UINT32_MAX);
	return r;
}

void data_transfer_window_punch(data_transfer *t, uint32_t start, uint32_t end)
{
	uint32_t s, e;
	if (!dt_window_usable(t) || !t->reserved)
		return;
	end = dt_min(end, t->reserved);
	if (start > t->reserved)
		return;
	/* Rounds inward and moves no marks. The pin and the kept prefix are not consulted, so the
	   caller must not need these bytes until they are ensured again. */
	s = dt_round_up(t, start);
	e = dt_round_down(t, end);
	if (e > s)
		dt_give_back(t, s, e, false);
}

bool data_transfer_window_peek(data_transfer *t, uint32_t offset, void *dst, uint32_t len)
{
	/* Comparing len with the rest avoids a sum that could wrap. */
	if (!dt_window_usable(t) || offset > t->total || len > t->total - offset)
		return false;
	if (!t->reserved)
	{
		memcpy(dst, t->base + offset, len);
		return true;
	}
	/* Reads straight into dst without touching the window; a short read returns false but does not
	   fail the reader. */
	return t->read_at(t->user, offset, dst, len) == (int64_t)len;
}

void data_transfer_arena_init(data_transfer_arena *arena)
{
	arena->data = NULL;
	arena->size = 0;
	arena->step = 0;
}

/* Grows the block by doubling: 300000 bytes on a new arena give 524288. The block may move, so
   earlier pointers into it are invalid after growth; on failure the old block stays. */
bool data_transfer_arena_ensure(data_transfer_arena *arena, uint32_t size)
{
	uint64_t n;
	void *grown;
	if (size <= arena->size)
		return true;
	/* Below 2^31 the doubling ends at 2^31 at most, which fits the 32-bit size. */
	if (size >= 0x80000000u)
		return false;
	for (n = arena->size ? arena->size : DT_ARENA_FIRST; n < size; n *= 2)
		;
	grown = realloc(arena->data, (size_t)n);
	if (!grown)
		return false;
	arena->data = grown;
	arena->size = arena->step = (uint32_t)n;
	return true;
}

void data_transfer_arena_release(data_transfer_arena *arena)
{
	free(arena->data);
	/* Leaves the arena empty and ready for another ensure. */
	data_transfer_arena_init(arena);
}
