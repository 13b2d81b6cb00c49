/* Streaming DEFLATE encoder for raw, zlib and gzip streams.
 *
 * Input is copied into a 64 KiB window; symbols are gathered from it by hash-chain
 * matching (level 0: literals only) into a block of at most 16382 symbols; the block
 * is then written as whichever of a stored, a fixed-code and a dynamic-code block
 * costs the fewest bits, counted from the symbol frequencies. Writing goes through a
 * 64-bit bit buffer and can stop at any step when the output is full. */
#include <streams/rdeflate.h>

#include <encodings/adler32.h>
#include <encodings/crc32.h>

#include <assert.h>
#include <stdlib.h>
#include <string.h>

#include "deflate_tables.h"

/* RD_NOINLINE keeps a rare slow path from making its caller too large to inline;
 * RD_ALWAYS_INLINE makes one copy of a loop for each constant it is called with */
#if defined(__GNUC__) || defined(__clang__)
#define RD_NOINLINE __attribute__((noinline))
#define RD_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define RD_NOINLINE
#define RD_ALWAYS_INLINE inline
#endif

#define RD_WINDOW_BYTES 65544u /* 64 KiB and 8 bytes of look-ahead for the comparisons */
#define RD_SLIDE 32768u
#define RD_HASH_SIZE 32768u
#define RD_MAX_SYMBOLS 16384
#define RD_GATHER_LIMIT 16382 /* gathering stops here */
#define RD_CLOSE_LIMIT 16379  /* a block with more symbols is closed */
#define RD_MIN_MATCH 3
#define RD_MAX_MATCH 258
#define RD_LITLEN 286
#define RD_DIST 30
#define RD_CLEN 19
#define RD_MAX_RLE (288 + 32)
#define RD_NONE UINT32_MAX
/* The second index of the lazy levels (see the state). Its tunings change no
 * stream, only the speed; a test build sets them so that every block switches it
 * and every walk of other bytes is handed over. */
#define RD_FOUR_BITS 16
#define RD_FOUR_SIZE (1u << RD_FOUR_BITS)
#ifndef RD_FOUR_OTHERS
#define RD_FOUR_OTHERS 8 /* candidates of other bytes a four-byte walk passes */
#endif
#ifndef RD_FOUR_ON
#define RD_FOUR_ON 10 /* candidates per search in a block that build it */
#endif
#ifndef RD_FOUR_OFF
#define RD_FOUR_OFF 5 /* candidates per search in a block that drop it */
#endif
#ifndef RD_FOUR_MIN_SEARCHES
#define RD_FOUR_MIN_SEARCHES 256 /* a block with fewer searches decides nothing */
#endif

#if defined(__GNUC__) || defined(__clang__)
#define RD_PREFETCH(p) __builtin_prefetch(p)
#else
#define RD_PREFETCH(p) ((void)(p))
#endif

enum { WRAP_RAW = 0, WRAP_ZLIB = 1, WRAP_GZIP = 2 };
enum { FLUSH_NONE = 0, FLUSH_REQUESTED = 1, FLUSH_MARKER = 2 };
enum {
	EMIT_HEADER = 0,
	EMIT_CLEN,
	EMIT_RLE,
	EMIT_SYMBOLS,
	EMIT_EOB,
	EMIT_STORED_BYTES,
	EMIT_DONE,
	EMIT_STREAM_ALIGN,
	EMIT_TRAILER
};

typedef struct rd_params {
	uint16_t good, lazy, nice, chain;
} rd_params;

static const rd_params rd_levels[10] = {
	{0, 0, 0, 0}, {4, 0, 8, 4}, {4, 0, 16, 8}, {4, 0, 24, 16}, {4, 4, 16, 16},
	{8, 16, 32, 32}, {8, 16, 128, 128}, {8, 32, 128, 256}, {32, 128, 258, 512}, {32, 258, 258, 4096},
};

static const uint8_t rd_gzip_header[10] = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 0xFF};

struct rdeflate_state {
	int32_t level, wrapper, good, lazy, nice, chain, wsize;
	uint8_t zlib_cmf, zlib_flg;

	uint8_t window[RD_WINDOW_BYTES + 8];
	uint32_t fill, pos, block_start;
	/* by hash: the latest position inserted, plus head_base (0: none) */
	uint16_t head[RD_HASH_SIZE];
	/* by window position: the previous position of its chain in the heads' form
	 * (position plus head_base, 0: none), lowered with the heads, so that a link to
	 * a discarded position reads as none; two bytes a link keep the walk's loads in
	 * fewer cache lines. Indexed by the position itself, and holding positions
	 * rather than distances, so that each step of the walk is one load; the links
	 * move with the window when it slides. */
	uint16_t link[RD_WINDOW_BYTES];
	int32_t head_base;
	/* The lazy levels' second index, kept while their walks run long. A candidate
	 * that can beat a match of three bytes or more agrees with the position in four
	 * bytes, and in long chains most candidates agree in three only: chaining the
	 * positions by a hash of four bytes as well lets such a search visit only
	 * those. The chain budget still counts the three-byte chain's candidates, so
	 * each position also keeps its rank in that chain (a running count per hash,
	 * whose differences give the candidates between two positions). Built from the
	 * three-byte chains when a block's walks were long, dropped when they were
	 * short (the upkeep then costs more than the walks save). */
	struct {
		uint16_t head[RD_FOUR_SIZE];
		uint16_t link[RD_WINDOW_BYTES];
		uint16_t rank[RD_WINDOW_BYTES];
		uint16_t count[RD_HASH_SIZE];
		/* a position inserted with three bytes of look-ahead, whose four-byte hash
		 * waits for its fourth byte (RD_NONE: none) */
		uint32_t deferred;
		int32_t on;
		/* this block's searches and the candidates the three-byte walk takes for
		 * them (counted, or reckoned from the ranks while the index is kept) */
		uint32_t searches;
		uint32_t steps;
		/* the positions found in the chains while building */
		uint64_t seen[RD_WINDOW_BYTES / 64 + 1];
	} four;

	/* the block's symbols: distance 0 marks a literal held in sym_len */
	uint16_t sym_dist[RD_MAX_SYMBOLS];
	uint16_t sym_len[RD_MAX_SYMBOLS];
	int32_t nsym;
	int32_t lfreq[RD_LITLEN], dfreq[RD_DIST];
	int32_t match_pending, pend_len, pend_dist, pend_lit;

	uint64_t bitbuf;
	int32_t bitcnt;
	uint8_t *out;
	uint32_t out_cap, out_count;
	const uint8_t *in;
	uint32_t in_len, in_pos;
	uint32_t adler, crc, total_in;

	int32_t finish, flush_state, done;
	int32_t emit_step, emit_index, final_block, count_left;
	int32_t block_ready, stored_chosen, dynamic_chosen, header_written, stream_end;

	int32_t fixed_built;
	uint16_t fixed_lcode[288], fixed_dcode[RD_DIST];
	uint8_t fixed_llen[288], fixed_dlen[RD_DIST];

	uint8_t dyn_llen[288], dyn_dlen[RD_DIST];
	uint16_t dyn_lcode[288], dyn_dcode[RD_DIST];
	int32_t hlit, hdist, hclen;
	uint8_t clen_len[RD_CLEN];
	uint16_t clen_code[RD_CLEN];
	uint8_t rle_sym[RD_MAX_RLE], rle_extra[RD_MAX_RLE];
	int32_t rle_count;

	/* working space of rd_gen_lengths */
	struct {
		uint16_t sym[288], sorted[288], tmp[288];
		uint32_t freq[288];
		uint32_t weight[2 * 288];
		int32_t parent[2 * 288];
		uint8_t depth[2 * 288];
	} scratch;
};

/* ---- bits ---- */

static void put_bits(rdeflate_state *s, uint32_t v, int n)
{
	s->bitbuf |= (uint64_t)v << s->bitcnt;
	s->bitcnt += n;
}

/* Moves whole bytes of the bit buffer to the output; 1 once all have gone. */
static int rd_flush_bytes(rdeflate_state *s)
{
	while (s->bitcnt >= 8 && s->out_count < s->out_cap) {
		s->out[s->out_count++] = (uint8_t)s->bitbuf;
		s->bitbuf >>= 8;
		s->bitcnt -= 8;
	}
	return s->bitcnt < 8;
}

/* Room for one more step of at most 48 bits: the buffer must hold at most 16. */
static int step_room(rdeflate_state *s)
{
	rd_flush_bytes(s);
	return s->bitcnt <= 16;
}

/* ---- Huffman code lengths ---- */

/* Stable sort of the n symbols in s->scratch.sym by frequency, into sorted. */
static void sort_by_freq(rdeflate_state *s, int n)
{
	uint16_t *a = s->scratch.sym, *b = s->scratch.tmp;
	const uint32_t *f = s->scratch.freq;
	int i;

	if (n <= 48) {
		for (i = 0; i < n; i++) {
			uint16_t v = a[i];
			int j = i;
			while (j > 0 && f[b[j - 1]] > f[v]) {
				b[j] = b[j - 1];
				j--;
			}
			b[j] = v;
		}
	} else {
		uint32_t maxf = 0;
		int shift;
		for (i = 0; i < n; i++)
			if (f[a[i]] > maxf)
				maxf = f[a[i]];
		/* least significant byte first, one pass per byte the largest frequency needs */
		for (shift = 0; shift < 32 && (shift == 0 || (maxf >> shift) != 0); shift += 8) {
			uint32_t count[257] = {0};
			for (i = 0; i < n; i++)
				count[((f[a[i]] >> shift) & 0xFF) + 1]++;
			for (i = 1; i < 257; i++)
				count[i] += count[i - 1];
			for (i = 0; i < n; i++)
				b[count[(f[a[i]] >> shift) & 0xFF]++] = a[i];
			memcpy(a, b, (size_t)n * sizeof(*a));
		}
	}
	memcpy(s->scratch.sorted, n <= 48 ? b : a, (size_t)n * sizeof(*a));
}

/* Code lengths of at most limit bits for the count frequencies. */
static void rd_gen_lengths(rdeflate_state *s, const int32_t *freqs, int count, int limit, uint8_t *lengths)
{
	uint16_t *sorted = s->scratch.sorted;
	uint32_t *w = s->scratch.weight;
	int32_t *parent = s->scratch.parent;
	uint8_t *depth = s->scratch.depth;
	int n = 0, i, leaf, node, made, overflow = 0;

	memset(lengths, 0, (size_t)count);
	for (i = 0; i < count; i++)
		if (freqs[i] > 0) {
			s->scratch.sym[n] = (uint16_t)i;
			s->scratch.freq[i] = (uint32_t)freqs[i];
			n++;
		}
	if (n == 0)
		return;
	if (n == 1) {
		lengths[s->scratch.sym[0]] = 1;
		return;
	}
	sort_by_freq(s, n);

	/* two queues: the sorted leaves 0..n-1 and the internal nodes n.. in creation order;
	 * a leaf wins a tie with a node */
	for (i = 0; i < n; i++)
		w[i] = s->scratch.freq[sorted[i]];
	leaf = 0;
	node = n;
	for (made = n; made < 2 * n - 1; made++) {
		int k, pick[2];
		for (k = 0; k < 2; k++) {
			if (leaf < n && (node >= made || w[leaf] <= w[node]))
				pick[k] = leaf++;
			else
				pick[k] = node++;
		}
		w[made] = w[pick[0]] + w[pick[1]];
		parent[pick[0]] = parent[pick[1]] = made;
	}
	depth[2 * n - 2] = 0;
	for (i = 2 * n - 3; i >= 0; i--) {
		int d = depth[parent[i]] + 1;
		depth[i] = (uint8_t)(d > 255 ? 255 : d);
	}
	for (i = 0; i < n; i++) {
		int d = depth[i];
		if (d > limit) {
			d = limit;
			overflow = 1;
		}
		lengths[sorted[i]] = (uint8_t)d;
	}
	if (overflow) {
		/* Kraft sum in units of 2^-limit */
		int64_t sum = 0, full = (int64_t)1 << limit;
		for (i = 0; i < n; i++)
			sum += (int64_t)1 << (limit - lengths[sorted[i]]);
		while (sum > full) {
			/* lengthen the least frequent code of the longest length below the limit */
			int best = -1;
			for (i = 0; i < n; i++)
				if (lengths[sorted[i]] < limit && (best < 0 || lengths[sorted[i]] > lengths[sorted[best]]))
					best = i;
			sum -= (int64_t)1 << (limit - lengths[sorted[best]] - 1);
			lengths[sorted[best]]++;
		}
		while (sum < full) {
			/* shorten the least frequent code of the longest length */
			int best = 0;
			for (i = 1; i < n; i++)
				if (lengths[sorted[i]] > lengths[sorted[best]])
					best = i;
			sum += (int64_t)1 << (limit - lengths[sorted[best]]);
			lengths[sorted[best]]--;
		}
	}
}

/* Canonical codes for the lengths, stored bit-reversed for the LSB-first output. */
static void rd_codes_from_lengths(const uint8_t *lengths, int count, uint16_t *codes)
{
	unsigned n[16] = {0}, next[16];
	unsigned code = 0;
	int i, len;

	for (i = 0; i < count; i++)
		n[lengths[i]]++;
	n[0] = 0;
	for (len = 1; len < 16; len++) {
		code = (code + n[len - 1]) << 1;
		next[len] = code;
	}
	for (i = 0; i < count; i++)
		codes[i] = lengths[i] ? (uint16_t)rd_reverse_bits(next[lengths[i]]++, lengths[i]) : 0;
}

static void build_fixed(rdeflate_state *s)
{
	memset(s->fixed_llen, 8, 144);
	memset(s->fixed_llen + 144, 9, 112);
	memset(s->fixed_llen + 256, 7, 24);
	memset(s->fixed_llen + 280, 8, 8);
	rd_codes_from_lengths(s->fixed_llen, 288, s->fixed_lcode);
	memset(s->fixed_dlen, 5, RD_DIST);
	rd_codes_from_lengths(s->fixed_dlen, RD_DIST, s->fixed_dcode);
	s->fixed_built = 1;
}

/* ---- symbols ---- */

static unsigned dist_code(unsigned dist)
{
	return dist <= 256 ? rd_dist_code_lo[dist - 1] : rd_dist_code_hi[(dist - 1) >> 7];
}

static void record_literal(rdeflate_state *s, unsigned c)
{
	s->sym_dist[s->nsym] = 0;
	s->sym_len[s->nsym] = (uint16_t)c;
	s->nsym++;
	s->lfreq[c]++;
}

static void record_match(rdeflate_state *s, unsigned len, unsigned dist)
{
	unsigned lc = rd_length_code[len], dc = dist_code(dist);
	s->sym_dist[s->nsym] = (uint16_t)dist;
	s->sym_len[s->nsym] = (uint16_t)len;
	s->nsym++;
	s->lfreq[257 + lc]++;
	s->dfreq[dc]++;
}

/* ---- matching ---- */

static unsigned hash3(const uint8_t *p)
{
	return (((unsigned)p[0] << 10) & 0x7C00) ^ ((unsigned)p[1] << 5) ^ p[2];
}

/* Takes n from each of the count values at v, saturating at none. The callers'
 * counts are constants and multiples of 8, so that the compiler vectorises the
 * loops. */
static void lower_values(uint16_t *v, uint32_t count, uint16_t n)
{
	uint32_t i;
	for (i = 0; i < count; i++)
		v[i] = (uint16_t)(v[i] > n ? v[i] - n : 0);
}

/* The same from the count values at from, which do not overlap to, into to. */
static void lower_into(uint16_t *restrict to, const uint16_t *restrict from, uint32_t count, uint16_t n)
{
	uint32_t i;
	for (i = 0; i < count; i++)
		to[i] = (uint16_t)(from[i] > n ? from[i] - n : 0);
}

/* The links of the window's upper part, moved down by RD_SLIDE and lowered by n
 * (the whole part, whatever it holds: links past the window's fill are not read
 * before they are written); the last few land where the first ones were read. */
static void move_links(uint16_t *link, uint16_t n)
{
	lower_into(link, link + RD_SLIDE, RD_SLIDE, n);
	lower_into(link + RD_SLIDE, link + 2 * RD_SLIDE, RD_WINDOW_BYTES - 2 * RD_SLIDE, n);
}

/* Takes n from every head, saturating at none, keeping the positions of the rest. */
static void lower_heads(rdeflate_state *s, unsigned n)
{
	lower_values(s->head, RD_HASH_SIZE, (uint16_t)n);
	if (s->four.on)
		lower_values(s->four.head, RD_FOUR_SIZE, (uint16_t)n);
	s->head_base -= (int32_t)n;
}

/* The hash of the position after the one whose hash is h; next is that position's
 * third byte. */
static inline unsigned roll_hash(unsigned h, unsigned next)
{
	return ((h << 5) ^ next) & (RD_HASH_SIZE - 1);
}

/* The four-byte hash of the bytes at p: any mix serves, as the walk compares the
 * bytes themselves. */
static inline unsigned hash4(const uint8_t *p)
{
	uint32_t v;
	memcpy(&v, p, 4);
	return (v * 2654435761u) >> (32 - RD_FOUR_BITS);
}

/* A window that fills before its block ends holds 65544 positions, and the last
 * few do not fit the heads' two bytes: the first insertion past 65534 drops the
 * positions below 32767 from the heads and the links, which no walk from there on
 * reaches (0 then reads as position 32766, below every lower limit). The links of
 * the dropped positions below 32760 are left as they are: no walk reads them. */
RD_NOINLINE static void drop_low_links(rdeflate_state *s)
{
	const uint32_t from = RD_SLIDE - 8; /* from a multiple of 8 below 32767 */
	lower_values(s->link + from, RD_WINDOW_BYTES - from, RD_SLIDE - 1);
	if (s->four.on)
		lower_values(s->four.link + from, RD_WINDOW_BYTES - from, RD_SLIDE - 1);
}

/* Puts pos, whose head value is here, at the head of its four-byte chain, or
 * defers that until its fourth byte is in the window. */
static inline void insert_four(rdeflate_state *s, uint32_t pos, int32_t here)
{
	if (pos + 4 <= s->fill) {
		unsigned k = hash4(s->window + pos);
		s->four.link[pos] = s->four.head[k];
		s->four.head[k] = (uint16_t)here;
	} else {
		s->four.deferred = pos;
	}
}

/* The insertion deferred for want of a fourth byte, once that byte is in. */
static void insert_deferred(rdeflate_state *s)
{
	uint32_t p = s->four.deferred;
	if (p != RD_NONE && p + 4 <= s->fill) {
		s->four.deferred = RD_NONE;
		insert_four(s, p, (int32_t)p + s->head_base);
	}
}

/* How the chains are kept: the greedy levels', the lazy levels' without and with
 * the second index. */
enum { RD_GREEDY, RD_LAZY, RD_LAZY_FOUR };

/* Puts pos, whose hash is h and head value here (pos + head_base, which fits in two
 * bytes), at the head of its chain, and of the second index when it is kept. */
static inline void insert_at(rdeflate_state *s, uint32_t pos, int32_t here, unsigned h, int mode)
{
	s->link[pos] = s->head[h];
	s->head[h] = (uint16_t)here;
	if (mode == RD_LAZY_FOUR) {
		s->four.rank[pos] = ++s->four.count[h];
		insert_four(s, pos, here);
	}
}

/* Inserts pos, whose hash is h, into its chain and returns the previous head's
 * value (0, or below every lower limit, when there is none). */
static inline int32_t insert(rdeflate_state *s, uint32_t pos, unsigned h, int mode)
{
	int32_t here = (int32_t)pos + s->head_base, old;
	if (here > 0xFFFF) {
		lower_heads(s, RD_SLIDE - 1);
		drop_low_links(s);
		here = (int32_t)pos + s->head_base;
	}
	old = s->head[h];
	insert_at(s, pos, here, h, mode);
	return old;
}

static unsigned lowest_byte_set(uint64_t x)
{
#if defined(__GNUC__) || defined(__clang__)
	return (unsigned)__builtin_ctzll(x) >> 3;
#else
	unsigned n = 0;
	while (!(x & 0xFF)) {
		x >>= 8;
		n++;
	}
	return n;
#endif
}

/* How many of the first most bytes at a and b agree. */
static unsigned match_length(const uint8_t *a, const uint8_t *b, unsigned most)
{
	unsigned n = 0;
	while (n + 8 <= most) {
		uint64_t x = rd_load_le64(a + n) ^ rd_load_le64(b + n);
		if (x)
			return n + lowest_byte_set(x);
		n += 8;
	}
	while (n < most && a[n] == b[n])
		n++;
	return n;
}

/* The search's best match so far and the two bytes that end a match of its length. */
typedef struct rd_best {
	unsigned len, dist;
	uint16_t end_pair;
} rd_best;

/* Compares the candidate at cand with the bytes at pos; 1 when its match is long
 * enough to end the search. */
static inline int try_candidate(const uint8_t *window, uint32_t pos, uint32_t cand, unsigned most, unsigned nice,
	rd_best *b)
{
	const uint8_t *m = window + cand, *scan = window + pos;
	uint16_t pair;
	memcpy(&pair, m + b->len - 1, 2);
	if (pair == b->end_pair) {
		unsigned n = match_length(scan, m, most);
		if (n > b->len) {
			b->len = n;
			b->dist = pos - cand;
			if (n >= most || n >= nice)
				return 1;
			memcpy(&b->end_pair, scan + n - 1, 2);
		}
	}
	return 0;
}

/* The address of array a's element at index -base, for indexing a by position
 * plus head_base. With the base at 1 it lies just before the array, and the walk
 * reads no element there (every value it indexes by is at least the base), so it
 * is reckoned as an integer rather than as a pointer outside the array. */
static inline const void *shift_by_base(const void *a, int32_t base, size_t size)
{
	return (const void *)((uintptr_t)a - (uintptr_t)(intptr_t)base * size);
}

/* The lowest position a search at pos may reach back to. */
static inline uint32_t reach_from(const rdeflate_state *s, uint32_t pos)
{
	return pos > (uint32_t)s->wsize ? pos - (uint32_t)s->wsize : 0;
}

/* A search's bounds, in the heads' form (positions plus head_base). */
typedef struct rd_walk {
	const uint8_t *window;
	const uint16_t *link;
	uint32_t pos, lower;
	unsigned limit;
} rd_walk;

/* Sets up a search at pos longer than beat; 0 when nothing can be found. */
static inline int walk_begin(const rdeflate_state *s, uint32_t pos, uint32_t head, unsigned most, unsigned beat,
	rd_walk *w, rd_best *b)
{
	const int32_t base = s->head_base;
	w->window = (const uint8_t *)shift_by_base(s->window, base, 1);
	w->link = (const uint16_t *)shift_by_base(s->link, base, 2);
	w->lower = reach_from(s, pos) + (uint32_t)base;
	w->pos = pos + (uint32_t)base;
	if (head < w->lower || beat >= most)
		return 0;
	w->limit = (unsigned)(beat >= (unsigned)s->good ? s->chain >> 2 : s->chain);
	b->len = beat;
	b->dist = 0;
	memcpy(&b->end_pair, w->window + w->pos + beat - 1, 2);
	return 1;
}

/* The result of a search: the best length with *dist set, or 0. */
static inline unsigned walk_end(const rd_best *b, unsigned *dist)
{
	if (b->len <= 2 || b->dist == 0)
		return 0;
	*dist = b->dist;
	return b->len;
}

/* The longest match at pos longer than beat, of at most most bytes, starting the
 * chain at the head value head: its length with *dist set, or 0. The chain's
 * candidates are visited nearest first, at most the chain budget of them, and the
 * first of the longest wins. The lazy levels count the candidates visited. */
static inline unsigned longest_match(rdeflate_state *s, uint32_t pos, int32_t head, unsigned most, unsigned beat,
	unsigned *dist, int lazy)
{
	const unsigned nice = (unsigned)s->nice;
	uint32_t cand = (uint32_t)head;
	unsigned budget;
	rd_walk w;
	rd_best b;

	if (!walk_begin(s, pos, cand, most, beat, &w, &b))
		return 0;
	budget = w.limit;
	{
		const uint8_t *const window = w.window;
		const uint16_t *link = w.link;
#if defined(__GNUC__) || defined(__clang__)
		/* keeps the compiler from taking base off each loaded link instead of once */
		__asm__("" : "+r"(link));
#endif
		for (;;) {
			if (try_candidate(window, w.pos, cand, most, nice, &b) || --budget == 0)
				break;
			cand = link[cand];
			if (cand < w.lower)
				break;
		}
	}
	if (lazy)
		s->four.steps += w.limit - budget + 1;
	return walk_end(&b, dist);
}

/* Whether the three bytes at a and b agree. */
static inline int same3(const uint8_t *a, const uint8_t *b)
{
	uint16_t x, y;
	memcpy(&x, a, 2);
	memcpy(&y, b, 2);
	return x == y && a[2] == b[2];
}

/* The same search through the second index. A match longer than three bytes comes
 * from the four-byte chain, whose candidates that agree in four bytes are those of
 * the three-byte chain that can beat three, in the same order; a candidate's rank
 * says whether the budget reaches it. Only when there is none does a search that
 * need beat only two take the first candidate of the three-byte chain that agrees
 * in three. A four-byte chain crowded with other bytes of the same hash hands the
 * search to the three-byte walk, so that no walk runs unbounded. */
static inline unsigned longest_match_four(rdeflate_state *s, uint32_t pos, int32_t head, unsigned most,
	unsigned beat, unsigned *dist)
{
	const unsigned nice = (unsigned)s->nice;
	rd_walk w;
	rd_best b;

	if (!walk_begin(s, pos, (uint32_t)head, most, beat, &w, &b))
		return 0;
	if (most >= 4) {
		const uint8_t *const window = w.window;
		const uint16_t *four = (const uint16_t *)shift_by_base(s->four.link, s->head_base, 2);
		const uint16_t *rank = (const uint16_t *)shift_by_base(s->four.rank, s->head_base, 2);
		const uint16_t rank_here = rank[w.pos];
		unsigned reached = 0, others = 0;
		uint32_t cur4, cand;
		memcpy(&cur4, window + w.pos, 4);
#if defined(__GNUC__) || defined(__clang__)
		__asm__("" : "+r"(four));
#endif
		for (cand = four[w.pos]; cand >= w.lower;) {
			uint32_t next = four[cand], c4;
			memcpy(&c4, window + cand, 4);
			if (c4 == cur4) {
				unsigned r = (uint16_t)(rank_here - rank[cand]);
				if (r > w.limit) {
					reached = w.limit;
					break;
				}
				reached = r;
				if (try_candidate(window, w.pos, cand, most, nice, &b))
					break;
			} else if (++others > RD_FOUR_OTHERS) {
				return longest_match(s, pos, head, most, beat, dist, 1);
			}
			cand = next;
		}
		s->four.steps += reached;
		if (b.dist != 0 || beat >= 3)
			return walk_end(&b, dist);
	}
	{
		uint32_t cand = (uint32_t)head;
		unsigned budget = w.limit;
		for (;;) {
			if (same3(w.window + cand, w.window + w.pos)) {
				b.len = 3;
				b.dist = w.pos - cand;
				break;
			}
			if (--budget == 0)
				break;
			cand = w.link[cand];
			if (cand < w.lower)
				break;
		}
		s->four.steps += w.limit - budget + 1;
	}
	return walk_end(&b, dist);
}

/* Builds the second index from the three-byte chains: each position still in
 * reach gets its rank (the head 0, the one before it -1, ...; each hash's count
 * starts again at 0) and goes into its four-byte chain in the order of insertion. */
static void build_four(rdeflate_state *s)
{
	const int32_t base = s->head_base;
	const uint32_t lo = reach_from(s, s->pos);
	uint32_t h, p;

	memset(s->four.head, 0, sizeof(s->four.head));
	memset(s->four.count, 0, sizeof(s->four.count));
	memset(s->four.seen, 0, sizeof(s->four.seen));
	for (h = 0; h < RD_HASH_SIZE; h++) {
		uint32_t v = s->head[h];
		uint16_t r = 0;
		while (v != 0 && v >= lo + (uint32_t)base) {
			p = v - (uint32_t)base;
			s->four.rank[p] = r--;
			s->four.seen[p >> 6] |= (uint64_t)1 << (p & 63);
			v = s->link[p];
		}
	}
	s->four.deferred = RD_NONE;
	s->four.on = 1;
	for (p = lo; p < s->pos; p++)
		if (s->four.seen[p >> 6] >> (p & 63) & 1)
			insert_four(s, p, (int32_t)p + base);
}

/* After a block of the lazy levels: keeps the second index while the three-byte
 * walks average many candidates a search, and drops it when they average few. */
static void choose_index(rdeflate_state *s)
{
	const uint32_t n = s->four.searches, steps = s->four.steps, least = RD_FOUR_MIN_SEARCHES;
	s->four.searches = 0;
	s->four.steps = 0;
	if (n < least)
		return;
	if (!s->four.on && steps > RD_FOUR_ON * n)
		build_four(s);
	else if (s->four.on && steps < RD_FOUR_OFF * n)
		s->four.on = 0;
}

/* The look-ahead at pos of a window filled up to fill, at most a longest match. */
static unsigned lookahead_at(uint32_t pos, uint32_t fill)
{
	unsigned n = fill - pos;
	return n < RD_MAX_MATCH ? n : RD_MAX_MATCH;
}

/* Inserts the positions from up to to that have three bytes in the window, each
 * hash rolled from the one before. */
static inline void insert_span(rdeflate_state *s, uint32_t from, uint32_t to, int mode)
{
	uint32_t end = s->fill >= RD_MIN_MATCH ? s->fill - (RD_MIN_MATCH - 1) : 0;
	int32_t here;
	unsigned h;
	if (to > end)
		to = end;
	if (from >= to)
		return;
	if ((int32_t)to - 1 + s->head_base > 0xFFFF) {
		for (; from < to; from++)
			insert(s, from, hash3(s->window + from), mode);
		return;
	}
	here = (int32_t)from + s->head_base;
	h = hash3(s->window + from);
	for (;;) {
		insert_at(s, from, here, h, mode);
		/* the byte after the last three is inside the window's slack */
		h = roll_hash(h, s->window[from + RD_MIN_MATCH]);
		if (++from == to)
			break;
		here++;
	}
}

static void gather_stored(rdeflate_state *s)
{
	while (s->pos < s->fill && s->nsym < RD_GATHER_LIMIT)
		record_literal(s, s->window[s->pos++]);
}

/* The position stays in a local, as in the lazy gathering below. */
static void gather_greedy(rdeflate_state *s)
{
	const uint32_t fill = s->fill;
	uint32_t pos = s->pos;
	while (pos < fill && s->nsym < RD_GATHER_LIMIT) {
		unsigned most = lookahead_at(pos, fill), len = 0, dist = 0;
		if (most >= RD_MIN_MATCH) {
			int32_t cand = insert(s, pos, hash3(s->window + pos), RD_GREEDY);
			len = longest_match(s, pos, cand, most, 2, &dist, 0);
		}
		if (len >= RD_MIN_MATCH) {
			record_match(s, len, dist);
			/* long matches insert only the positions right after their start */
			insert_span(s, pos + 1, pos + (len <= 32 ? len : 8), RD_GREEDY);
			pos += len;
		} else {
			record_literal(s, s->window[pos++]);
		}
	}
	s->pos = pos;
}

/* Records the match held for lazy evaluation, which starts at the position before
 * pos, and inserts the positions it covers; returns the position after it. */
static inline uint32_t record_held(rdeflate_state *s, uint32_t pos, unsigned len, unsigned dist, int mode)
{
	const uint32_t start = pos - 1;
	record_match(s, len, dist);
	insert_span(s, pos + 1, start + len, mode);
	return start + len;
}

static void record_pending(rdeflate_state *s)
{
	s->pos = record_held(s, s->pos, (unsigned)s->pend_len, (unsigned)s->pend_dist,
		s->four.on ? RD_LAZY_FOUR : RD_LAZY);
	s->match_pending = 0;
}

/* The lazy gathering keeps the position, the held match and the counts in locals:
 * the frequency counts are stores the compiler must assume reach the state's other
 * fields, which would put each of those through memory every step. A search at the
 * position after the last one takes its hash rolled from that one's, and each
 * search fetches the heads the next will read. One copy of the loop for each way
 * of keeping the chains. */
static RD_ALWAYS_INLINE void gather_lazy_with(rdeflate_state *s, int mode)
{
	const uint32_t fill = s->fill;
	const unsigned nice = (unsigned)s->nice, lazy = (unsigned)s->lazy;
	uint32_t pos = s->pos, searches = 0, rolled_pos = RD_NONE;
	unsigned rolled = 0;
	int pending = s->match_pending;
	unsigned pend_len = (unsigned)s->pend_len, pend_dist = (unsigned)s->pend_dist, pend_lit = (unsigned)s->pend_lit;

	while (pos < fill && s->nsym < RD_GATHER_LIMIT) {
		unsigned most = lookahead_at(pos, fill), len = 0, dist = 0;
		if (most >= RD_MIN_MATCH) {
			const unsigned h = pos == rolled_pos ? rolled : hash3(s->window + pos);
			const int32_t cand = insert(s, pos, h, mode);
			const unsigned beat = pending ? pend_len : 2;
			/* the bytes read lie within the window's slack */
			rolled = roll_hash(h, s->window[pos + RD_MIN_MATCH]);
			rolled_pos = pos + 1;
			RD_PREFETCH(&s->head[rolled]);
			if (mode == RD_LAZY_FOUR)
				RD_PREFETCH(&s->four.head[hash4(s->window + pos + 1)]);
			searches++;
			len = mode == RD_LAZY_FOUR ? longest_match_four(s, pos, cand, most, beat, &dist)
						   : longest_match(s, pos, cand, most, beat, &dist, 1);
		}
		if (!pending) {
			if (len < RD_MIN_MATCH) {
				record_literal(s, s->window[pos++]);
			} else if (len >= nice || len > lazy) {
				record_match(s, len, dist);
				insert_span(s, pos + 1, pos + len, mode);
				pos += len;
			} else {
				pending = 1;
				pend_len = len;
				pend_dist = dist;
				pend_lit = s->window[pos++];
			}
		} else if (len > pend_len) {
			record_literal(s, pend_lit);
			pend_len = len;
			pend_dist = dist;
			pend_lit = s->window[pos++];
		} else {
			pos = record_held(s, pos, pend_len, pend_dist, mode);
			pending = 0;
		}
	}
	s->pos = pos;
	s->match_pending = pending;
	s->pend_len = (int32_t)pend_len;
	s->pend_dist = (int32_t)pend_dist;
	s->pend_lit = (int32_t)pend_lit;
	s->four.searches += searches;
}

static void gather_lazy(rdeflate_state *s)
{
	if (s->four.on) {
		insert_deferred(s);
		gather_lazy_with(s, RD_LAZY_FOUR);
	} else {
		gather_lazy_with(s, RD_LAZY);
	}
}

/* ---- block choice ---- */

static void run_length_code(rdeflate_state *s)
{
	uint8_t all[288 + RD_DIST];
	int total = s->hlit + s->hdist, i = 0;

	memcpy(all, s->dyn_llen, (size_t)s->hlit);
	memcpy(all + s->hlit, s->dyn_dlen, (size_t)s->hdist);
	s->rle_count = 0;
	while (i < total) {
		int v = all[i], run = 1;
		while (i + run < total && all[i + run] == v)
			run++;
		i += run;
		if (v != 0) {
			s->rle_sym[s->rle_count] = (uint8_t)v;
			s->rle_extra[s->rle_count++] = 0;
			run--;
			while (run >= 3) {
				int k = run < 6 ? run : 6;
				s->rle_sym[s->rle_count] = 16;
				s->rle_extra[s->rle_count++] = (uint8_t)(k - 3);
				run -= k;
			}
		} else {
			while (run > 10) {
				int k = run < 138 ? run : 138;
				s->rle_sym[s->rle_count] = 18;
				s->rle_extra[s->rle_count++] = (uint8_t)(k - 11);
				run -= k;
			}
			if (run > 2) {
				s->rle_sym[s->rle_count] = 17;
				s->rle_extra[s->rle_count++] = (uint8_t)(run - 3);
				run = 0;
			}
		}
		while (run-- > 0) {
			s->rle_sym[s->rle_count] = (uint8_t)v;
			s->rle_extra[s->rle_count++] = 0;
		}
	}
}

static int64_t dynamic_cost(rdeflate_state *s)
{
	static const int rle_extra_bits[3] = {2, 3, 7};
	int32_t cfreq[RD_CLEN] = {0};
	int64_t cost;
	int i;

	rd_gen_lengths(s, s->lfreq, RD_LITLEN, 15, s->dyn_llen);
	rd_gen_lengths(s, s->dfreq, RD_DIST, 15, s->dyn_dlen);
	rd_codes_from_lengths(s->dyn_llen, RD_LITLEN, s->dyn_lcode);
	rd_codes_from_lengths(s->dyn_dlen, RD_DIST, s->dyn_dcode);
	for (s->hlit = RD_LITLEN; s->hlit > 257 && !s->dyn_llen[s->hlit - 1]; s->hlit--)
		;
	for (s->hdist = RD_DIST; s->hdist > 1 && !s->dyn_dlen[s->hdist - 1]; s->hdist--)
		;
	run_length_code(s);
	for (i = 0; i < s->rle_count; i++)
		cfreq[s->rle_sym[i]]++;
	rd_gen_lengths(s, cfreq, RD_CLEN, 7, s->clen_len);
	rd_codes_from_lengths(s->clen_len, RD_CLEN, s->clen_code);
	for (s->hclen = RD_CLEN; s->hclen > 4 && !s->clen_len[rd_clen_order[s->hclen - 1]]; s->hclen--)
		;

	cost = 17 + 3 * (int64_t)s->hclen;
	for (i = 0; i < s->rle_count; i++)
		cost += s->clen_len[s->rle_sym[i]] + (s->rle_sym[i] >= 16 ? rle_extra_bits[s->rle_sym[i] - 16] : 0);
	for (i = 0; i < RD_LITLEN; i++)
		cost += (int64_t)s->lfreq[i] * (s->dyn_llen[i] + (i > 256 ? rd_len_extra[i - 257] : 0));
	for (i = 0; i < RD_DIST; i++)
		cost += (int64_t)s->dfreq[i] * (s->dyn_dlen[i] + rd_dist_extra[i]);
	return cost;
}

/* The bits the block's symbols take with the fixed codes, the end of block aside. */
static int64_t fixed_cost(const rdeflate_state *s)
{
	int64_t cost = 0;
	int i;
	for (i = 0; i < 144; i++)
		cost += 8 * (int64_t)s->lfreq[i];
	for (i = 144; i < 256; i++)
		cost += 9 * (int64_t)s->lfreq[i];
	for (i = 257; i < RD_LITLEN; i++)
		cost += (int64_t)s->lfreq[i] * ((i < 280 ? 7 : 8) + 5 + rd_len_extra[i - 257]);
	for (i = 0; i < RD_DIST; i++)
		cost += (int64_t)s->dfreq[i] * rd_dist_extra[i];
	return cost;
}

static void choose_block(rdeflate_state *s)
{
	s->stored_chosen = s->dynamic_chosen = 0;
	if (s->level == 0) {
		s->stored_chosen = 1;
	} else {
		int64_t stored, fixed, dynamic;
		s->lfreq[256]++;
		dynamic = dynamic_cost(s);
		fixed = fixed_cost(s) + 10;
		stored = 8 * (int64_t)(s->pos - s->block_start) + 43;
		if (stored <= fixed && stored <= dynamic)
			s->stored_chosen = 1;
		else if (dynamic <= fixed)
			s->dynamic_chosen = 1;
	}
	if (!s->stored_chosen && !s->dynamic_chosen && !s->fixed_built)
		build_fixed(s);
	s->emit_step = EMIT_HEADER;
	s->emit_index = 0;
	s->block_ready = 1;
}

/* ---- block writing ---- */

static void put_symbol(rdeflate_state *s, int i, const uint16_t *lcode, const uint8_t *llen, const uint16_t *dcode,
	const uint8_t *dlen)
{
	unsigned dist = s->sym_dist[i], len = s->sym_len[i];
	if (dist == 0) {
		put_bits(s, lcode[len], llen[len]);
	} else {
		unsigned lc = rd_length_code[len], dc = dist_code(dist);
		put_bits(s, lcode[257 + lc], llen[257 + lc]);
		put_bits(s, len - rd_len_base[lc], rd_len_extra[lc]);
		put_bits(s, dcode[dc], dlen[dc]);
		put_bits(s, dist - rd_dist_base[dc], rd_dist_extra[dc]);
	}
}

/* Eight bytes at p, the lowest first, at any alignment. */
static void store_le64(uint8_t *p, uint64_t v)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
	memcpy(p, &v, 8);
#else
	int i;
	for (i = 0; i < 8; i++)
		p[i] = (uint8_t)(v >> (8 * i));
#endif
}

/* Writes the block's symbols while the output has room for eight more bytes: the
 * whole bytes of the bit buffer go out with one 8-byte store before each symbol
 * (the bytes past them are written again later), and the buffer, its count and
 * the output position stay in locals. The bits are those of put_symbol. */
static void put_symbols_fast(rdeflate_state *s, const uint16_t *lcode, const uint8_t *llen, const uint16_t *dcode,
	const uint8_t *dlen)
{
	uint64_t bits = s->bitbuf;
	unsigned count = (unsigned)s->bitcnt;
	uint32_t at = s->out_count;
	uint8_t *const out = s->out;
	const uint16_t *const sdist = s->sym_dist, *const slen = s->sym_len;
	int i = s->emit_index;
	const int n = s->nsym;

	for (; i < n && s->out_cap - at >= 8; i++) {
		unsigned dist = sdist[i], len = slen[i];
		store_le64(out + at, bits);
		at += count >> 3;
		bits >>= count & 56;
		count &= 7;
		if (dist == 0) {
			bits |= (uint64_t)lcode[len] << count;
			count += llen[len];
		} else {
			unsigned lc = rd_length_code[len], dc = dist_code(dist);
			bits |= (uint64_t)lcode[257 + lc] << count;
			count += llen[257 + lc];
			bits |= (uint64_t)(len - rd_len_base[lc]) << count;
			count += rd_len_extra[lc];
			bits |= (uint64_t)dcode[dc] << count;
			count += dlen[dc];
			bits |= (uint64_t)(dist - rd_dist_base[dc]) << count;
			count += rd_dist_extra[dc];
		}
	}
	s->bitbuf = bits;
	s->bitcnt = (int32_t)count;
	s->out_count = at;
	s->emit_index = i;
}

/* Writes the ready block; 1 when it is all in the bit buffer or the output, 0 when
 * the output filled first. */
static int write_block(rdeflate_state *s)
{
	const uint16_t *lcode = s->dynamic_chosen ? s->dyn_lcode : s->fixed_lcode;
	const uint16_t *dcode = s->dynamic_chosen ? s->dyn_dcode : s->fixed_dcode;
	const uint8_t *llen = s->dynamic_chosen ? s->dyn_llen : s->fixed_llen;
	const uint8_t *dlen = s->dynamic_chosen ? s->dyn_dlen : s->fixed_dlen;

	for (;;) {
		switch (s->emit_step) {
		case EMIT_HEADER:
			if (!step_room(s))
				return 0;
			if (s->stored_chosen) {
				uint32_t n = s->pos - s->block_start;
				/* level 0 holds at most 16382 bytes, and above 65535 bytes a stored
				 * block would cost more than the fixed codes of its at most 16383
				 * symbols, so it is never chosen */
				assert(n <= 65535);
				put_bits(s, (uint32_t)s->final_block, 3);
				put_bits(s, 0, (8 - (s->bitcnt & 7)) & 7);
				put_bits(s, n | (~n & 0xFFFF) << 16, 32);
				s->count_left = (int32_t)n;
				s->emit_step = EMIT_STORED_BYTES;
			} else if (s->dynamic_chosen) {
				put_bits(s, (uint32_t)s->final_block | 4, 3);
				put_bits(s, (uint32_t)(s->hlit - 257), 5);
				put_bits(s, (uint32_t)(s->hdist - 1), 5);
				put_bits(s, (uint32_t)(s->hclen - 4), 4);
				s->emit_step = EMIT_CLEN;
			} else {
				put_bits(s, (uint32_t)s->final_block | 2, 3);
				s->emit_step = EMIT_SYMBOLS;
			}
			s->emit_index = 0;
			break;
		case EMIT_CLEN:
			while (s->emit_index < s->hclen) {
				if (!step_room(s))
					return 0;
				put_bits(s, s->clen_len[rd_clen_order[s->emit_index++]], 3);
			}
			s->emit_index = 0;
			s->emit_step = EMIT_RLE;
			break;
		case EMIT_RLE:
			while (s->emit_index < s->rle_count) {
				static const int extra[3] = {2, 3, 7};
				unsigned sym = s->rle_sym[s->emit_index];
				if (!step_room(s))
					return 0;
				put_bits(s, s->clen_code[sym], s->clen_len[sym]);
				if (sym >= 16)
					put_bits(s, s->rle_extra[s->emit_index], extra[sym - 16]);
				s->emit_index++;
			}
			s->emit_index = 0;
			s->emit_step = EMIT_SYMBOLS;
			break;
		case EMIT_SYMBOLS:
			put_symbols_fast(s, lcode, llen, dcode, dlen);
			while (s->emit_index < s->nsym) {
				if (!step_room(s))
					return 0;
				put_symbol(s, s->emit_index++, lcode, llen, dcode, dlen);
			}
			s->emit_step = EMIT_EOB;
			break;
		case EMIT_EOB:
			if (!step_room(s))
				return 0;
			put_bits(s, lcode[256], llen[256]);
			s->emit_step = EMIT_DONE;
			break;
		case EMIT_STORED_BYTES:
			/* the header ended on a byte boundary: copy straight to the output */
			if (!rd_flush_bytes(s))
				return 0;
			while (s->count_left > 0) {
				uint32_t room = s->out_cap - s->out_count, n = (uint32_t)s->count_left;
				if (room == 0)
					return 0;
				if (n > room)
					n = room;
				memcpy(s->out + s->out_count, s->window + s->pos - (uint32_t)s->count_left, n);
				s->out_count += n;
				s->count_left -= (int32_t)n;
			}
			s->emit_step = EMIT_DONE;
			break;
		default:
			rd_flush_bytes(s);
			return 1;
		}
	}
}

static void slide_window(rdeflate_state *s)
{
	memmove(s->window, s->window + RD_SLIDE, s->fill - RD_SLIDE);
	/* the heads and links of the discarded positions become none, the rest keep
	 * their positions; the links move with the window (level 0 keeps none), and so
	 * does the second index while it is kept */
	const unsigned n = (unsigned)(s->head_base + (int32_t)RD_SLIDE - 1);
	if (s->level != 0)
		move_links(s->link, (uint16_t)n);
	if (s->four.on) {
		move_links(s->four.link, (uint16_t)n);
		memmove(s->four.rank, s->four.rank + RD_SLIDE, (RD_WINDOW_BYTES - RD_SLIDE) * sizeof(s->four.rank[0]));
		if (s->four.deferred != RD_NONE)
			s->four.deferred = s->four.deferred >= RD_SLIDE ? s->four.deferred - RD_SLIDE : RD_NONE;
	}
	s->fill -= RD_SLIDE;
	s->pos -= RD_SLIDE;
	s->block_start -= RD_SLIDE;
	lower_heads(s, n);
	s->head_base += (int32_t)RD_SLIDE;
}

static void end_block(rdeflate_state *s)
{
	s->nsym = 0;
	memset(s->lfreq, 0, sizeof(s->lfreq));
	memset(s->dfreq, 0, sizeof(s->dfreq));
	s->block_start = s->pos;
	s->block_ready = 0;
	s->emit_step = EMIT_HEADER;
	if (s->final_block) {
		s->stream_end = 1;
		s->emit_step = EMIT_STREAM_ALIGN;
	} else {
		if (s->pos >= RD_SLIDE)
			slide_window(s);
		if (s->lazy)
			choose_index(s);
	}
}

/* ---- stream ---- */

static void take_input(rdeflate_state *s)
{
	uint32_t n = s->in_len - s->in_pos, room = RD_WINDOW_BYTES - s->fill;
	const uint8_t *p;
	if (n > room)
		n = room;
	if (n == 0)
		return;
	p = s->in + s->in_pos;
	memcpy(s->window + s->fill, p, n);
	if (s->wrapper == WRAP_ZLIB)
		s->adler = encoding_adler32(s->adler, p, n);
	else if (s->wrapper == WRAP_GZIP) {
		s->crc = encoding_crc32(s->crc, p, n);
		s->total_in += n;
	}
	s->fill += n;
	s->in_pos += n;
}

static int write_header(rdeflate_state *s)
{
	int size = s->wrapper == WRAP_ZLIB ? 2 : s->wrapper == WRAP_GZIP ? 10 : 0;
	while (s->header_written < size) {
		if (s->out_count == s->out_cap)
			return 0;
		s->out[s->out_count++] = s->wrapper == WRAP_GZIP ? rd_gzip_header[s->header_written]
			: s->header_written == 0 ? s->zlib_cmf : s->zlib_flg;
		s->header_written++;
	}
	return 1;
}

/* The bits up to a byte boundary, then the trailer; 1 when all is written. */
static int write_stream_end(rdeflate_state *s)
{
	if (s->emit_step == EMIT_STREAM_ALIGN) {
		put_bits(s, 0, (8 - (s->bitcnt & 7)) & 7);
		s->emit_step = EMIT_TRAILER;
		s->emit_index = 0;
	}
	if (!rd_flush_bytes(s))
		return 0;
	for (;;) {
		uint8_t b;
		int i = s->emit_index;
		if (s->wrapper == WRAP_ZLIB && i < 4)
			b = (uint8_t)(s->adler >> (24 - 8 * i));
		else if (s->wrapper == WRAP_GZIP && i < 8)
			b = (uint8_t)((i < 4 ? s->crc : s->total_in) >> (8 * (i & 3)));
		else
			break;
		if (s->out_count == s->out_cap)
			return 0;
		s->out[s->out_count++] = b;
		s->emit_index++;
	}
	s->done = 1;
	return 1;
}

static void gather(rdeflate_state *s)
{
	if (s->level == 0)
		gather_stored(s);
	else if (s->lazy == 0)
		gather_greedy(s);
	else
		gather_lazy(s);
}

static int deflate_run(rdeflate_state *s)
{
	if (s->done)
		return 1;
	if (!write_header(s))
		return 0;
	take_input(s);
	for (;;) {
		int all_taken;
		if (s->stream_end)
			return write_stream_end(s);
		if (s->block_ready) {
			if (!write_block(s))
				return 0;
			end_block(s);
			take_input(s);
			continue;
		}
		if (s->flush_state == FLUSH_MARKER) {
			if (!rd_flush_bytes(s))
				return 0;
			s->flush_state = FLUSH_NONE;
		}
		gather(s);
		all_taken = s->in_pos == s->in_len && s->pos == s->fill;
		if (s->finish && all_taken) {
			if (s->match_pending)
				record_pending(s);
			s->final_block = 1;
			choose_block(s);
		} else if (s->nsym > RD_CLOSE_LIMIT || (s->fill == RD_WINDOW_BYTES && s->pos == s->fill)) {
			/* a match held for lazy evaluation goes into this block: a stored block
			 * copies the bytes up to the position, which include the match's first */
			if (s->match_pending)
				record_pending(s);
			choose_block(s);
		} else if (s->flush_state == FLUSH_REQUESTED && all_taken) {
			if (s->match_pending)
				record_pending(s);
			if (s->nsym > 0) {
				choose_block(s);
			} else {
				if (!step_room(s))
					return 0;
				put_bits(s, 0, 3);
				put_bits(s, 0, (8 - (s->bitcnt & 7)) & 7);
				put_bits(s, 0xFFFF0000u, 32);
				s->flush_state = FLUSH_MARKER;
			}
		} else {
			return 0;
		}
	}
}

/* ---- interface ---- */

rdeflate_state *rdeflate_new(int level, int window_bits)
{
	rdeflate_state *s = (rdeflate_state *)calloc(1, sizeof(*s));
	int clamped = level < 0 ? 0 : level > 9 ? 9 : level;
	int bits = window_bits < -64 ? 64 : window_bits < 0 ? -window_bits : window_bits;

	if (!s)
		return NULL;
	s->level = level;
	s->wrapper = window_bits < 0 ? WRAP_RAW : window_bits < 16 ? WRAP_ZLIB : WRAP_GZIP;
	if (bits >= 32)
		bits = 15;
	else if (bits >= 16)
		bits -= 16;
	if (bits == 0)
		bits = 15;
	else if (bits < 8)
		bits = 8;
	if (bits > 15)
		bits = 15;
	s->wsize = 1 << bits;
	s->good = rd_levels[clamped].good;
	s->lazy = rd_levels[clamped].lazy;
	s->nice = rd_levels[clamped].nice;
	s->chain = rd_levels[clamped].chain;
	s->zlib_cmf = (uint8_t)((bits - 8) * 16 + 8);
	s->zlib_flg = (uint8_t)(0x80 + (31 - (s->zlib_cmf * 256 + 0x80) % 31) % 31);
	s->adler = 1;
	s->head_base = 1;
	s->four.deferred = RD_NONE;
	s->four.on = s->lazy != 0;
	return s;
}

void rdeflate_free(rdeflate_state *s)
{
	free(s);
}

void rdeflate_set_in(rdeflate_state *s, const void *data, uint32_t len)
{
	s->in = (const uint8_t *)data;
	s->in_len = data ? len : 0;
	s->in_pos = 0;
}

void rdeflate_set_out(rdeflate_state *s, void *buf, uint32_t capacity)
{
	s->out = (uint8_t *)buf;
	s->out_cap = buf ? capacity : 0;
	s->out_count = 0;
}

void rdeflate_flush(rdeflate_state *s)
{
	if (s->flush_state == FLUSH_NONE)
		s->flush_state = FLUSH_REQUESTED;
}

void rdeflate_finish(rdeflate_state *s)
{
	s->finish = 1;
}

int rdeflate_process(rdeflate_state *s, uint32_t *consumed, uint32_t *produced)
{
	uint32_t in0 = s->in_pos, out0 = s->out_count;
	int r = deflate_run(s);
	if (consumed)
		*consumed = s->in_pos - in0;
	if (produced)
		*produced = s->out_count - out0;
	return r;
}
