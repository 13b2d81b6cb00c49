/* The pk4 (ZIP) archive reader: the central directory, checked against the
 * local headers, and entries read stored or inflated with their CRC-32. */
#include <file/rzip.h>

#include <encodings/crc32.h>
#include <rthreads/retro_atomic.h>
#include <streams/file_stream.h>
#include <streams/rinflate.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The three sizes cover the fixed part of each record; names, extra fields and comments follow it
   and are counted separately. */
#define RZIP_EOCD_SIZE 22
#define RZIP_CDIR_SIZE 46
#define RZIP_LOCAL_SIZE 30
#define RZIP_MAX_COMMENT 0xFFFF
#define RZIP_MAX_SIZE 0x7FFFFFFFu
/* input handed to the inflater at a time when the archive is not mapped */
#define RZIP_CHUNK 32768

/* Open files keep pointers to the archive and into entries, so the archive has to outlive them. */
struct rzip_archive
{
	char *path;
	filestream_handle *stream;
	const uint8_t *image;      /* the mapped archive, or NULL */
	int64_t size;
	struct rzip_entry_info *entries;
	int count;
	char *names;               /* every kept name, NUL-terminated */
	rzip_warning_t warn;
	void *user;
};

/* The array has 32 places because free_mask has one bit for each state. */
struct rzip_pool
{
	retro_atomic_u32 free_mask;  /* bit i set: states[i] is free */
	int count;
	rinflate_state *states[32];
};

/* One open entry with its own read position. The first error is kept for the life of the handle,
   and reads and seeks are refused from then on. */
struct rzip_file
{
	rzip_archive *archive;
	const struct rzip_entry_info *info;
	rzip_pool *pool;
	int slot;                  /* the pool's state in use, -1 for an own one */
	rinflate_state *inflate;
	filestream_handle *stream; /* for an archive that is not mapped */
	uint8_t *chunk;
	uint32_t in_given;         /* compressed bytes handed to the inflater */
	uint32_t in_left;          /* of those, not consumed yet */
	int64_t pos;
	uint32_t crc;
	/* The CRC grows while crc_pos equals pos. A seek in a stored entry can part the two, and the
	   CRC then waits until reading comes back to crc_pos. */
	int64_t crc_pos;           /* bytes the running CRC covers */
	int ended;                 /* the deflate stream has ended */
	int error;
	int quiet;
};

static uint16_t get16(const uint8_t *p)
{
	return (uint16_t)(p[0] | p[1] << 8);
}

static uint32_t get32(const uint8_t *p)
{
	/* The casts matter: a top byte of 0x80 or more shifted by 24 would overflow a signed int. */
	return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static void warn_about(const rzip_archive *a, const char *entry, const char *problem)
{
	if (a->warn)
		a->warn(a->user, a->path, entry, problem);
}

/* A name fit for a warning: control characters become '?'. */
static void printable_name(char *out, size_t size, const uint8_t *name, uint32_t len)
{
	/* The room for the NUL is taken off first, so size must be at least 1. A 300-byte name shown
	   in a 256-byte buffer keeps 255 characters. */
	size_t i, n = len < size - 1 ? len : size - 1;
	for (i = 0; i < n; i++)
		out[i] = name[i] < 32 || name[i] == 127 ? '?' : (char)name[i];
	out[n] = '\0';
}

/* Whether an entry name stays inside the folder it is unpacked into. */
static int name_is_safe(const uint8_t *name, uint32_t len)
{
	uint32_t i, start = 0;
	if (len == 0 || name[0] == '/')
		return 0;
	/* The loop runs one step past the last byte so that the final component is checked as well.
	   "a/.." is refused at i = 4, where start is 2 and n is 2. An empty component passes at the
	   very end, so "a/" is accepted and "a//b" is not. */
	for (i = 0; i <= len; i++)
	{
		if (i < len && name[i] != '/')
		{
			if (name[i] < 32 || name[i] == 127 || name[i] == '\\' || name[i] == ':')
				return 0;
			continue;
		}
		/* a component ends here */
		{
			uint32_t n = i - start;
			if (n == 0 && i < len)
				return 0;
			if ((n == 1 && name[start] == '.') || (n == 2 && name[start] == '.' && name[start + 1] == '.'))
				return 0;
		}
		start = i + 1;
	}
	return 1;
}

/* A positional read, through a seek where the installed VFS has none. */
static int64_t read_at(filestream_handle *stream, void *dst, uint32_t len, int64_t offset)
{
	int64_t got = filestream_read_at(stream, dst, len, offset);
	if (got >= 0)
		return got;
	if (filestream_seek(stream, offset, RETRO_VFS_SEEK_POSITION_START) < 0)
		return -1;
	return filestream_read(stream, dst, len);
}

/* Copies len bytes at offset out of the archive; 0 when they are not all there. */
static int read_bytes(rzip_archive *a, void *dst, int64_t offset, uint32_t len)
{
	/* Testing offset against size first keeps the subtraction from going negative, and comparing
	   len with the rest avoids a sum that could overflow. */
	if (offset < 0 || offset > a->size || len > a->size - offset)
		return 0;
	if (a->image)
	{
		memcpy(dst, a->image + offset, len);
		return 1;
	}
	return read_at(a->stream, dst, len, offset) == (int64_t)len;
}

/* Whether the archive holds exactly these bytes at offset. */
static int same_bytes(rzip_archive *a, int64_t offset, const uint8_t *bytes, uint32_t len)
{
	/* Comparing in pieces needs no allocation for long names: 600 bytes are checked as 256, 256
	   and 88. */
	uint8_t piece[256];
	uint32_t done = 0;
	while (done < len)
	{
		uint32_t n = len - done < sizeof(piece) ? len - done : (uint32_t)sizeof(piece);
		if (!read_bytes(a, piece, offset + done, n) || memcmp(piece, bytes + done, n) != 0)
			return 0;
		done += n;
	}
	return 1;
}

/* The end-of-directory record: the last signature whose record and comment fit. */
static int64_t find_end_record(rzip_archive *a, uint8_t *record)
{
	/* The record sits at most one full comment before the end of the file, so reading the last 22
	   + 65535 = 65557 bytes is enough. A smaller file is read whole. */
	int64_t span = a->size < RZIP_EOCD_SIZE + RZIP_MAX_COMMENT ? a->size : RZIP_EOCD_SIZE + RZIP_MAX_COMMENT;
	int64_t start = a->size - span, at;
	uint8_t *tail;
	if (span < RZIP_EOCD_SIZE || !(tail = (uint8_t *)malloc((size_t)span)))
		return -1;
	if (!read_bytes(a, tail, start, (uint32_t)span))
	{
		free(tail);
		return -1;
	}
	/* The scan goes backwards from the last place where a record fits. With a 10-byte comment at
	   the end it matches at span - 32, where 22 + 10 reaches span exactly. */
	for (at = span - RZIP_EOCD_SIZE; at >= 0; at--)
	{
		const uint8_t *p = tail + at;
		if (p[0] == 'P' && p[1] == 'K' && p[2] == 5 && p[3] == 6
			&& at + RZIP_EOCD_SIZE + get16(p + 20) <= span)
		{
			memcpy(record, p, RZIP_EOCD_SIZE);
			free(tail);
			return start + at;
		}
	}
	free(tail);
	return -1;
}

/* The bytes an entry occupies, from its local header up to but not including end. The index leads
   back to the entry once sorting has changed the order. */
struct rzip_span
{
	int64_t start, end;
	int index;
};

static int compare_spans(const void *a, const void *b)
{
	const struct rzip_span *x = (const struct rzip_span *)a, *y = (const struct rzip_span *)b;
	/* The 64-bit offsets are compared, not subtracted, because the difference might not fit an
	   int. Equal starts fall back to directory order, which makes the result definite. */
	if (x->start != y->start)
		return x->start < y->start ? -1 : 1;
	return x->index - y->index;
}

/* Checks one directory record against its local header; the problem, or NULL
 * with the entry filled in. */
static const char *check_entry(rzip_archive *a, const uint8_t *rec, int64_t dir_offset,
	struct rzip_entry_info *info, int64_t *span_start, int64_t *span_end)
{
	uint8_t local[RZIP_LOCAL_SIZE];
	/* The caller has already made sure that the record with its name lies inside the directory
	   buffer, so these reads need no further bounds. */
	uint16_t flags = get16(rec + 8), method = get16(rec + 10);
	uint32_t crc = get32(rec + 16), comp = get32(rec + 20), size = get32(rec + 24);
	uint32_t name_len = get16(rec + 28);
	int64_t local_offset = get32(rec + 42), data;
	const uint8_t *name = rec + RZIP_CDIR_SIZE;

	if (!name_is_safe(name, name_len))
		return "unsafe name refused";
	if (flags & 1)
		return "encrypted entry refused";
	if (method != RZIP_STORED && method != RZIP_DEFLATED)
		return "unknown compression method";
	if (size > RZIP_MAX_SIZE || comp > RZIP_MAX_SIZE)
		return "entry too large";
	if (method == RZIP_STORED && comp != size)
		return "stored entry with two sizes";
	/* Entries have to lie before the central directory, so dir_offset is the limit here and for
	   the data below, not the file size. */
	if (local_offset + RZIP_LOCAL_SIZE > dir_offset || !read_bytes(a, local, local_offset, RZIP_LOCAL_SIZE))
		return "local header past the end";
	if (get32(local) != 0x04034B50u || get16(local + 8) != method || get16(local + 26) != name_len
		|| !same_bytes(a, local_offset + RZIP_LOCAL_SIZE, name, name_len))
		return "local header disagrees with the directory";
	/* Flag bit 3 says that the CRC and sizes follow the data, and the local fields may then be
	   zero. They are compared when the bit is clear; otherwise the directory's values stand alone. */
	if (!(get16(local + 6) & 8) && (get32(local + 14) != crc || get32(local + 18) != comp || get32(local + 22) != size))
		return "local header disagrees with the directory";
	/* The extra field's length comes from the local header, as it can differ from the directory's.
	   A header at 100 with a 9-byte name and 4 extra bytes puts the data at 143; 50 compressed
	   bytes then give the span 100 to 193. */
	data = local_offset + RZIP_LOCAL_SIZE + name_len + get16(local + 28);
	if (data + comp > dir_offset)
		return "data past the end";
	info->crc32 = crc;
	info->size = size;
	info->comp_size = comp;
	info->offset = data;
	info->method = method;
	*span_start = local_offset;
	*span_end = data + comp;
	return NULL;
}

/* Reads the directory into the archive; 0 when there is none to read. */
static int read_directory(rzip_archive *a)
{
	uint8_t end[RZIP_EOCD_SIZE];
	int64_t end_at = find_end_record(a, end), dir_offset, dir_size, pos;
	uint32_t total, i, names_used = 0;
	uint8_t *dir;
	struct rzip_span *spans;
	int kept = 0, k;

	if (end_at < 0)
	{
		warn_about(a, NULL, "not an archive (no end of directory)");
		return 0;
	}
	total = get16(end + 10);
	dir_size = get32(end + 12);
	dir_offset = get32(end + 16);
	if (get16(end + 4) != 0 || get16(end + 6) != 0 || get16(end + 8) != total)
	{
		warn_about(a, NULL, "archives on several disks are not read");
		return 0;
	}
	/* 0xFFFF entries and offset 0xFFFFFFFF are the marks of a ZIP64 archive, whose real values are
	   stored elsewhere, so both are refused. */
	if (dir_offset + dir_size > end_at || total == 0xFFFF || dir_offset == 0xFFFFFFFF)
	{
		warn_about(a, NULL, "directory past the end");
		return 0;
	}
	dir = (uint8_t *)malloc((size_t)dir_size + 1);
	a->entries = (struct rzip_entry_info *)calloc(total ? total : 1, sizeof(*a->entries));
	/* dir_size is enough for the names: each takes name_len + 1 bytes here but at least 46 +
	   name_len in the directory. The extra byte keeps the request above zero for an empty
	   directory. */
	a->names = (char *)malloc((size_t)dir_size + 1);
	spans = (struct rzip_span *)calloc(total ? total : 1, sizeof(*spans));
	if (!dir || !a->entries || !a->names || !spans || !read_bytes(a, dir, dir_offset, (uint32_t)dir_size))
	{
		free(dir);
		free(spans);
		warn_about(a, NULL, "directory cannot be read");
		return 0;
	}
	for (i = 0, pos = 0; i < total; i++)
	{
		const uint8_t *rec = dir + pos;
		uint32_t name_len, record_len;
		const char *problem;
		char shown[256];
		/* The fixed part must fit before the signature or any length is read from it. Truncation
		   ends the loop but keeps the entries found so far. */
		if (pos + RZIP_CDIR_SIZE > dir_size || get32(rec) != 0x02014B50u)
		{
			warn_about(a, NULL, "directory is truncated");
			break;
		}
		name_len = get16(rec + 28);
		record_len = RZIP_CDIR_SIZE + name_len + get16(rec + 30) + get16(rec + 32);
		if (pos + record_len > dir_size)
		{
			warn_about(a, NULL, "directory is truncated");
			break;
		}
		pos += record_len;
		/* folders carry no data */
		if (name_len > 0 && rec[RZIP_CDIR_SIZE + name_len - 1] == '/' && get32(rec + 24) == 0)
			continue;
		problem = check_entry(a, rec, dir_offset, &a->entries[kept], &spans[kept].start, &spans[kept].end);
		/* kept does not advance for a refused entry, so the next record reuses its slots in
		   entries and spans. */
		if (problem)
		{
			printable_name(shown, sizeof(shown), rec + RZIP_CDIR_SIZE, name_len);
			warn_about(a, shown, problem);
			continue;
		}
		memcpy(a->names + names_used, rec + RZIP_CDIR_SIZE, name_len);
		a->names[names_used + name_len] = '\0';
		/* For now the name field holds an offset into names; the last loop turns it into a
		   pointer. */
		a->entries[kept].name = (const char *)(uintptr_t)names_used;
		names_used += name_len + 1;
		spans[kept].index = kept;
		kept++;
	}
	free(dir);

	/* an entry whose bytes begin inside an earlier one's is refused */
	qsort(spans, (size_t)kept, sizeof(*spans), compare_spans);
	{
		/* reach is the end of the last accepted span. After 100 to 193, a span starting at 150 is
		   refused and one starting at 193 is kept. A refused span does not move reach. */
		int64_t reach = 0;
		for (k = 0; k < kept; k++)
		{
			if (spans[k].start < reach)
			{
				/* 0xFFFF serves as a refusal mark, as check_entry lets just the stored and
				   deflated methods through. */
				a->entries[spans[k].index].method = 0xFFFF;
				continue;
			}
			reach = spans[k].end;
		}
	}
	free(spans);
	a->count = 0;
	for (k = 0; k < kept; k++)
	{
		struct rzip_entry_info info = a->entries[k];
		info.name = a->names + (uintptr_t)info.name;
		if (info.method == 0xFFFF)
		{
			warn_about(a, info.name, "overlaps another entry");
			continue;
		}
		/* Closing the gaps in place works because count is never ahead of k, and info was copied
		   out beforehand. The directory order is kept. */
		a->entries[a->count++] = info;
	}
	return 1;
}

rzip_archive *rzip_archive_open(const char *path, rzip_warning_t warn, void *user)
{
	rzip_archive *a;
	int64_t mapped = 0;
	if (!path)
		return NULL;
	if (!(a = (rzip_archive *)calloc(1, sizeof(*a))) || !(a->path = (char *)malloc(strlen(path) + 1)))
	{
		free(a);
		return NULL;
	}
	memcpy(a->path, path, strlen(path) + 1);
	a->warn = warn;
	a->user = user;
	a->stream = filestream_open(path, RETRO_VFS_FILE_ACCESS_READ, RETRO_VFS_FILE_ACCESS_HINT_FREQUENT_ACCESS);
	if (!a->stream)
	{
		warn_about(a, NULL, "cannot be opened");
		/* The calloc above left unset members at NULL, so the close function can take a half-built
		   archive. */
		rzip_archive_close(a);
		return NULL;
	}
	a->size = filestream_get_size(a->stream);
	a->image = (const uint8_t *)filestream_get_mapped_ptr(a->stream, &mapped);
	/* Entry offsets count from the start of the file up to its full size, so a mapping of another
	   length is dropped and the stream is used. */
	if (a->image && mapped != a->size)
		a->image = NULL;
	if (a->size < 0 || !read_directory(a))
	{
		rzip_archive_close(a);
		return NULL;
	}
	return a;
}

/* Close the files opened from this archive first. Pointers from rzip_archive_entry and
   rzip_archive_stored_data must not be used afterwards. */
void rzip_archive_close(rzip_archive *a)
{
	if (!a)
		return;
	if (a->stream)
		filestream_close(a->stream);
	free(a->entries);
	free(a->names);
	free(a->path);
	free(a);
}

const char *rzip_archive_path(const rzip_archive *a)
{
	return a ? a->path : NULL;
}

int64_t rzip_archive_size(const rzip_archive *a)
{
	return a ? a->size : 0;
}

int rzip_archive_count(const rzip_archive *a)
{
	return a ? a->count : 0;
}

const struct rzip_entry_info *rzip_archive_entry(const rzip_archive *a, int index)
{
	/* The index counts accepted entries, so it can differ from the position in the ZIP directory
	   when folders or refused entries came before. */
	return a && index >= 0 && index < a->count ? &a->entries[index] : NULL;
}

/* Gives size bytes straight from the mapping, with no copy, no terminating NUL and no CRC check.
   NULL tells the caller to read through rzip_file_open instead. */
const void *rzip_archive_stored_data(const rzip_archive *a, int index)
{
	const struct rzip_entry_info *info = rzip_archive_entry(a, index);
	if (!info || !a->image || info->method != RZIP_STORED)
		return NULL;
	return a->image + info->offset;
}

/* ---- The pool of inflate states ----------------------------------------- */

rzip_pool *rzip_pool_new(int count)
{
	rzip_pool *pool;
	int i;
	if (count < 1 || count > 32 || !(pool = (rzip_pool *)calloc(1, sizeof(*pool))))
		return NULL;
	pool->count = count;
	for (i = 0; i < count; i++)
	{
		if (!(pool->states[i] = rinflate_new(-15)))
		{
			rzip_pool_free(pool);
			return NULL;
		}
	}
	/* A shift by 32 is undefined for a 32-bit value, hence the separate case; a count of 4 gives
	   0xF. The mask is stored last, with release order, so a thread that sees a free bit also sees
	   its state. */
	atomic_store_explicit(&pool->free_mask, count == 32 ? 0xFFFFFFFFu : (1u << count) - 1, memory_order_release);
	return pool;
}

/* Files that took a state from the pool must be closed before this, as they still use it and give
   it back on closing. */
void rzip_pool_free(rzip_pool *pool)
{
	int i;
	if (!pool)
		return;
	for (i = 0; i < pool->count; i++)
		rinflate_free(pool->states[i]);
	free(pool);
}

int rzip_pool_available(const rzip_pool *pool)
{
	uint32_t mask, n = 0;
	if (!pool)
		return 0;
	mask = atomic_load_explicit(&((rzip_pool *)pool)->free_mask, memory_order_acquire);
	/* Each round clears the lowest set bit: 1010 becomes 1000, then 0, so n is 2. Other threads
	   may change the mask meanwhile, so the count is a snapshot. */
	for (; mask; mask &= mask - 1)
		n++;
	return (int)n;
}

/* A free slot taken from the mask, or -1. */
static int pool_take(rzip_pool *pool)
{
	uint32_t mask;
	if (!pool)
		return -1;
	mask = atomic_load_explicit(&pool->free_mask, memory_order_acquire);
	while (mask)
	{
		int slot = 0;
		uint32_t bit;
		while (!(mask & (1u << slot)))
			slot++;
		bit = 1u << slot;
		/* When another thread changed the mask, the failed exchange loads the new value into it
		   and the search starts again. From 1100 slot 2 is taken and 1000 is left. */
		if (atomic_compare_exchange_weak_explicit(&pool->free_mask, &mask, mask & ~bit,
				memory_order_acq_rel, memory_order_acquire))
			return slot;
	}
	return -1;
}

static void pool_give(rzip_pool *pool, int slot)
{
	/* Release order pairs with the acquire in pool_take, so the next owner sees the state as this
	   one left it. */
	atomic_fetch_or_explicit(&pool->free_mask, 1u << slot, memory_order_release);
}

/* ---- Entries ------------------------------------------------------------ */

static void record_error(rzip_file *f, int error)
{
	/* The error code is the index into this table, so the RZIP_ERROR_ values and the order of the
	   texts must change together. */
	static const char *const problems[] = {"", "inflate error", "CRC mismatch", "read error"};
	/* The first error wins, which also limits a file to one warning. */
	if (f->error)
		return;
	f->error = error;
	if (!f->quiet)
		warn_about(f->archive, f->info->name, problems[error]);
}

/* Rewinds a deflated entry to its start. */
static void restart_inflate(rzip_file *f)
{
	rinflate_reset(f->inflate, -15);
	f->in_given = 0;
	f->in_left = 0;
	f->pos = 0;
	f->crc = 0;
	f->crc_pos = 0;
	f->ended = 0;
}

rzip_file *rzip_file_open(rzip_archive *archive, int index, rzip_pool *pool, int quiet)
{
	const struct rzip_entry_info *info = rzip_archive_entry(archive, index);
	rzip_file *f;
	if (!info || !(f = (rzip_file *)calloc(1, sizeof(*f))))
		return NULL;
	f->archive = archive;
	f->info = info;
	f->quiet = quiet;
	f->slot = -1;
	if (!archive->image)
	{
		/* An unmapped archive gets a stream per open file, because the seek fallback in read_at
		   moves the stream's position and shared use would disturb other readers. */
		f->stream = filestream_open(archive->path, RETRO_VFS_FILE_ACCESS_READ, RETRO_VFS_FILE_ACCESS_HINT_NONE);
		if (!f->stream || (info->method == RZIP_DEFLATED && !(f->chunk = (uint8_t *)malloc(RZIP_CHUNK))))
		{
			rzip_file_close(f);
			return NULL;
		}
	}
	if (info->method == RZIP_DEFLATED)
	{
		/* With no pool or no free slot the file gets a state of its own, and slot stays -1 so that
		   closing frees it. */
		if ((f->slot = pool_take(pool)) >= 0)
		{
			f->pool = pool;
			f->inflate = pool->states[f->slot];
		}
		else if (!(f->inflate = rinflate_new(-15)))
		{
			rzip_file_close(f);
			return NULL;
		}
		/* A state from the pool still holds what its last user left, so it is reset before the
		   first read. */
		restart_inflate(f);
	}
	return f;
}

void rzip_file_close(rzip_file *f)
{
	if (!f)
		return;
	if (f->slot >= 0)
		pool_give(f->pool, f->slot);
	else
		rinflate_free(f->inflate);
	if (f->stream)
		filestream_close(f->stream);
	free(f->chunk);
	free(f);
}

/* Hands the inflater its next input once it has consumed the last; 0 when all
 * the entry's data has been given. */
static int give_input(rzip_file *f)
{
	/* A mapped archive hands over the rest in one go; otherwise 70000 compressed bytes arrive as
	   32768, 32768 and 4464. The chunk is overwritten, so in_left must be 0 on entry. A read error
	   also returns 0, and f->error tells it from the end of the data. */
	uint32_t n = f->info->comp_size - f->in_given;
	if (n == 0)
		return 0;
	if (f->archive->image)
		rinflate_set_in(f->inflate, f->archive->image + f->info->offset + f->in_given, n);
	else
	{
		if (n > RZIP_CHUNK)
			n = RZIP_CHUNK;
		if (read_at(f->stream, f->chunk, n, f->info->offset + f->in_given) != (int64_t)n)
		{
			record_error(f, RZIP_ERROR_IO);
			return 0;
		}
		rinflate_set_in(f->inflate, f->chunk, n);
	}
	f->in_given += n;
	f->in_left = n;
	return 1;
}

/* Inflates into out until it holds cap bytes or the stream ends (1); -1 after
 * corrupt or truncated data. */
static int inflate_into(rzip_file *f, void *out, uint32_t cap, uint32_t *made)
{
	*made = 0;
	rinflate_set_out(f->inflate, out, cap);
	for (;;)
	{
		uint32_t consumed = 0, produced = 0;
		int r;
		/* Running out of input is no failure by itself, as the inflater may still have output to
		   deliver. Just a recorded read error stops here. */
		if (f->in_left == 0 && !give_input(f) && f->error)
			return -1;
		r = rinflate_process(f->inflate, &consumed, &produced);
		f->in_left -= consumed < f->in_left ? consumed : f->in_left;
		*made += produced;
		if (r == 1)
		{
			f->ended = 1;
			return 1;
		}
		if (r < 0)
			return -1;
		/* A full buffer returns 0 even if the stream's end has not been seen yet; finish_entry
		   deals with that case. */
		if (*made >= cap)
			return 0;
		if (f->in_left == 0 && f->in_given == f->info->comp_size && consumed == 0 && produced == 0)
			return -1; /* the data ends inside the stream */
	}
}

/* At the entry's end: the stream must end there and the CRC must match. */
static void finish_entry(rzip_file *f)
{
	/* The last read can fill its buffer before the inflater reports the end. Asking for one more
	   byte settles it: the stream must end with nothing made, otherwise it is longer than the
	   directory says. */
	if (f->info->method == RZIP_DEFLATED && !f->ended)
	{
		uint8_t probe[16];
		uint32_t made;
		if (inflate_into(f, probe, 1, &made) != 1 || made != 0)
		{
			record_error(f, RZIP_ERROR_INFLATE);
			return;
		}
	}
	/* After seeks that left part of a stored entry unread the CRC does not cover everything, so it
	   is not compared. */
	if (f->crc_pos == f->pos && f->crc != f->info->crc32)
		record_error(f, RZIP_ERROR_CRC);
}

int64_t rzip_file_read(rzip_file *f, void *dst, int64_t len)
{
	uint32_t want, got = 0;
	if (!f || len <= 0 || f->error || f->pos >= f->info->size)
		return 0;
	/* The request is cut to what is left of the entry: 500 bytes asked at pos 900 of 1000 become
	   100. */
	want = len < (int64_t)(f->info->size - f->pos) ? (uint32_t)len : (uint32_t)(f->info->size - f->pos);
	if (f->info->method == RZIP_STORED)
	{
		int64_t at = f->info->offset + f->pos;
		if (f->archive->image)
			memcpy(dst, f->archive->image + at, want);
		else if (read_at(f->stream, dst, want, at) != (int64_t)want)
		{
			record_error(f, RZIP_ERROR_IO);
			return 0;
		}
		got = want;
	}
	else
	{
		int r = inflate_into(f, dst, want, &got);
		/* A stream that ends before want bytes is shorter than its declared size. The bytes made
		   so far are still returned, so callers have to look at rzip_file_error as well as the
		   count. */
		if (r < 0 || (r == 1 && got < want))
			record_error(f, f->error ? f->error : RZIP_ERROR_INFLATE);
	}
	if (f->crc_pos == f->pos)
	{
		f->crc = encoding_crc32(f->crc, dst, got);
		f->crc_pos += got;
	}
	f->pos += got;
	if (f->pos == f->info->size && !f->error)
		finish_entry(f);
	return got;
}

int rzip_file_seek(rzip_file *f, int64_t offset)
{
	if (!f || f->error || offset < 0 || offset > f->info->size)
		return -1;
	if (f->info->method == RZIP_STORED)
	{
		f->pos = offset;
		return 0;
	}
	/* Inflating goes forward only, so a step back starts over. From 10000 to 9000 it restarts and
	   discards 4096, 4096 and 808 bytes. The discarded bytes pass through the CRC, so the check at
	   the end still holds. */
	if (offset < f->pos)
		restart_inflate(f);
	while (f->pos < offset)
	{
		uint8_t skip[4096];
		int64_t n = offset - f->pos < (int64_t)sizeof(skip) ? offset - f->pos : (int64_t)sizeof(skip);
		if (rzip_file_read(f, skip, n) != n)
			return -1;
	}
	return 0;
}

int64_t rzip_file_tell(const rzip_file *f)
{
	return f ? f->pos : 0;
}

int rzip_file_error(const rzip_file *f)
{
	return f ? f->error : 0;
}

/* Affects warnings from here on; errors are recorded in either case. */
void rzip_file_set_quiet(rzip_file *f, int quiet)
{
	if (f)
		f->quiet = quiet;
}
