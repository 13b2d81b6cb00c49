#ifndef DATA_TRANSFER_H
#define DATA_TRANSFER_H

/* Large sources mirrored into one reserved address range, so that byte o of the
 * source is always at base + o, with memory committed only where data is
 * resident. A prefix reader fills the range from the start in 64 KiB steps; a
 * window reader keeps a prefix plus a sliding window and gives back the pages
 * behind it. Without address-space reservation both fall back to one heap
 * block. A record is used by one thread at a time. */

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Positional read of the source: bytes read, negative on error. */
typedef int64_t (*data_transfer_read_at_t)(void *user, uint64_t offset, void *dst, uint32_t len);
/* Sequential read of a source buffer: bytes read (0 at its end), negative on error. */
typedef int64_t (*data_transfer_stream_t)(void *user, void *dst, uint32_t len);
typedef void (*data_transfer_release_t)(void *user);
/* Progress callback of data_transfer_iterate_while; false stops the reading. */
typedef bool (*data_transfer_progress_t)(void *user, uint32_t avail, uint32_t total);

typedef struct data_transfer_range
{
	uint32_t start, end;
} data_transfer_range;

typedef struct data_transfer
{
	data_transfer_read_at_t read_at;
	data_transfer_release_t release;
	void *user;
	uint8_t *base;
	uint32_t reserved;   /* length of the reserved range; 0 for heap storage */
	uint32_t committed;  /* prefix reader: accessible bytes from base; heap: block size */
	uint32_t cap;        /* most bytes a prefix reader may read; 0 = no cap */
	uint32_t total;      /* size of the source */
	uint32_t avail;      /* prefix reader: bytes read from the start */
	uint32_t discarded;  /* prefix reader: leading bytes whose pages were given back */
	data_transfer_range *inert_ranges; /* sorted page ranges that are never read */
	uint32_t inert_count, inert_capacity;
	uint32_t page;
	uint8_t complete, failed, capped, pooled, window;
	uint32_t keep;       /* window: resident prefix */
	uint32_t consumed;   /* window: position the consumer has finished with */
	uint32_t filled;     /* window: bytes read into place */
	uint32_t last_feed;
	data_transfer_stream_t stream;
	void *stream_user;
	uint32_t pin_start, pin_end; /* window: pages kept although behind the window */
	uint32_t low;        /* window: first resident page of the window */
	uint32_t zeroed;     /* pooled: bytes beyond the data cleared so far */
} data_transfer;

typedef struct data_transfer_arena
{
	void *data;
	uint32_t size, step;
} data_transfer_arena;

/* Prefix readers of total bytes; the pool of reservations may serve small
 * sources. NULL without read_at, for a total of 0 or one too large. */
data_transfer *data_transfer_open_reader_ex(uint32_t cap, bool use_pool,
	data_transfer_read_at_t read_at, uint32_t total, void *user);
data_transfer *data_transfer_open_prefix_reader(uint32_t total, uint32_t cap,
	data_transfer_read_at_t read_at, void *user);

/* A window reader with its first min(total, window) bytes read. */
data_transfer *data_transfer_open_window_reader(uint32_t total, uint32_t window,
	data_transfer_read_at_t read_at, void *user);

/* A heap buffer of size bytes filled by the stream callback through iterate. */
data_transfer *data_transfer_open_source(uint32_t size, data_transfer_stream_t stream, void *user);

/* File-backed readers: the file opened for reading (its size must be from 1 to
 * 2^32 - 1 bytes), read through data_transfer_file_read_at and closed when the
 * reader is freed. NULL on failure. */
data_transfer *data_transfer_open_prefix(const char *path, uint32_t cap);
data_transfer *data_transfer_open_window(const char *path, uint32_t window);

/* Positional read of a file stream (user); falls back to a seek and a
 * sequential read where the stream has no positional read. -1 for a negative
 * offset or a failed seek. */
int64_t data_transfer_file_read_at(void *stream, uint64_t offset, void *dst, uint32_t len);
void data_transfer_file_release(void *stream);

void data_transfer_set_release(data_transfer *t, data_transfer_release_t fn);

/* Calls release, gives the storage back (to the calling thread's pool when it
 * came from a pool) and frees the record; NULL is ignored. */
void data_transfer_free(data_transfer *t);

/* Reads on until complete, capped, failed, or max bytes more (0 = no limit);
 * returns avail. fn, when given, is asked before every step. */
uint32_t data_transfer_iterate(data_transfer *t, uint32_t max);
uint32_t data_transfer_iterate_while(data_transfer *t, uint32_t max,
	data_transfer_progress_t fn, void *user);

/* Marks [start, end) as never to be read (shrunk to whole pages). */
bool data_transfer_prefix_inert(data_transfer *t, uint32_t start, uint32_t end);

/* Gives back the whole pages of the prefix below min(pos, avail), and reads
 * them again from pos on. */
void data_transfer_discard(data_transfer *t, uint32_t pos);
bool data_transfer_refill(data_transfer *t, uint32_t pos);

/* Hands a completed source buffer to the caller and frees the record. */
void *data_transfer_source_detach(data_transfer *t, uint32_t *size);

void *data_transfer_ptr(const data_transfer *t, uint32_t *size);
void *data_transfer_window_base(const data_transfer *t, uint32_t *size);
uint32_t data_transfer_avail(const data_transfer *t);
bool data_transfer_complete(const data_transfer *t);
bool data_transfer_capped(const data_transfer *t);
bool data_transfer_failed(const data_transfer *t);
bool data_transfer_reserve_supported(void);
bool data_transfer_window_is_reserved(const data_transfer *t);
uint32_t data_transfer_window_resident(const data_transfer *t);

/* Moves the window for a consumer at pos that needs want bytes ahead and
 * lookbehind bytes behind; with a budget, reads at most budget bytes past what
 * is already filled. *filled gets the end of the filled data. */
bool data_transfer_window_feed(data_transfer *t, uint32_t pos, uint32_t want, uint32_t lookbehind);
bool data_transfer_window_feed_budget(data_transfer *t, uint32_t pos, uint32_t want,
	uint32_t lookbehind, uint32_t budget, uint32_t *filled);
bool data_transfer_window_extend(data_transfer *t, uint32_t end);
bool data_transfer_window_ensure(data_transfer *t, uint32_t from, uint32_t to);
void data_transfer_window_advance(data_transfer *t, uint32_t pos);
void data_transfer_window_skip(data_transfer *t, uint32_t pos);
void data_transfer_window_rebase(data_transfer *t, uint32_t pos);
void data_transfer_window_rewind(data_transfer *t);
bool data_transfer_window_grow_keep(data_transfer *t, uint32_t keep);
bool data_transfer_window_pin(data_transfer *t, uint32_t start, uint32_t end);
void data_transfer_window_punch(data_transfer *t, uint32_t start, uint32_t end);
bool data_transfer_window_peek(data_transfer *t, uint32_t offset, void *dst, uint32_t len);

void data_transfer_arena_init(data_transfer_arena *arena);
bool data_transfer_arena_ensure(data_transfer_arena *arena, uint32_t size);
void data_transfer_arena_release(data_transfer_arena *arena);

/* A reservation of round_up(1 MiB) from the calling thread's pool, or a new
 * one; *len gets its length. */
void *data_transfer_pool_take(uint32_t page, uint32_t *len);
void data_transfer_pool_flush(void);

#ifdef __cplusplus
}
#endif

#endif
