/* Streaming DEFLATE decoder for raw, zlib and gzip streams.
 *
 * Two paths share one state record. The general path is a state machine in which
 * every step either completes or leaves the record as it was, with the bytes it
 * loaded kept in the bit buffer, so the decoder can stop at any input or output byte.
 * The fast loop runs while at least 15 input bytes and 276 bytes of output room
 * remain: a 64-bit bit buffer refilled 8 bytes at a time, one 11-bit table lookup
 * per literal, length or distance with the extra bits folded in, the next code's
 * entry looked up before the current literal is stored, and matches copied in 8-
 * and 16-byte units. It leaves with every field written back, so the general
 * path can take over at any symbol. */
#include <streams/rinflate.h>

#include <encodings/adler32.h>
#include <encodings/crc32.h>

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "deflate_tables.h"

/* On x86-64 processors with BMI1 the fast loop takes the next code's table index
 * from the current literal's, length's or distance's entry with one bit-field
 * extract (the entry's low 16 bits are the start and width), so one symbol after
 * another waits for a load and one instruction instead of a load, a shift and a
 * mask. */
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define RINF_BEXTR 1
#define RINF_INLINE __attribute__((always_inline)) inline
#else
#define RINF_BEXTR 0
#define RINF_INLINE inline
#endif

#define RINF_WINDOW 32768u
#define RINF_PRIMARY_BITS 11
#define RINF_PRIMARY (1u << RINF_PRIMARY_BITS)
/* the code-length code's codes are at most 7 bits: its table covers them all */
#define RINF_CLEN_BITS 7
#define RINF_MAX_BITS 15
/* the longest match, three literals before it and the 15 bytes a unit copy may run over */
#define RINF_FAST_ROOM 276u
/* two refills of up to 7 bytes each, the second loading 8 */
#define RINF_FAST_IN 15u

/* Table entries: bits 0-7 the bits the symbol takes, its code and any extra bits
 * (so that a shift by the entry's low byte consumes it all); bits 8-12 11 in a
 * literal's, a length's and a distance's, so that their low 16 bits are the start
 * and width of the next code's table index; bits 13-14 the end and invalid flags
 * (entries that take no next index); bit 31 the literal flag. Above bit 15, a
 * literal holds its byte, a code-length symbol its symbol, a length its base
 * (bits 16-24) and code length (25-28), a distance its symbol (16-20) and code
 * length (21-24). */
#define FE_LEN(e) ((e) & 0xFF)
#define FE_LITERAL 0x80000000u
#define FE_END 0x2000u
#define FE_INVALID 0x4000u
#define FE_LENGTH_BASE(e) (((e) >> 16) & 0x1FF)
#define FE_LENGTH_CODE(e) (((e) >> 25) & 15)
#define FE_DIST_SYM(e) (((e) >> 16) & 31)
#define FE_DIST_CODE(e) (((e) >> 21) & 15)

enum {
	ST_DETECT = -1,
	ST_ZLIB_HEADER = 0,
	ST_GZIP_HEADER = 1,
	ST_GZIP_EXTRA = 2,
	ST_GZIP_NAME = 3,
	ST_GZIP_COMMENT = 4,
	ST_GZIP_HCRC = 5,
	ST_GZIP_TRAILER = 6,
	ST_BLOCK_HEADER = 7,
	ST_STORED_LEN = 8,
	ST_STORED_COPY = 9,
	ST_DYNAMIC = 10,
	ST_CODES = 11,
	ST_ZLIB_TRAILER = 12,
	ST_DONE = 13
};

enum { WRAP_RAW = 0, WRAP_ZLIB = 1, WRAP_GZIP = 2, WRAP_DETECT = 3 };
enum { KIND_CLEN = 0, KIND_LITLEN = 1, KIND_DIST = 2 };

/* A canonical Huffman code: the entries by the next `bits` bits of input (11, or 7
 * for the code-length code; 0 where the code is longer or there is none), and the
 * canonical arrays for longer codes. */
typedef struct rinf_table {
	uint32_t fast[RINF_PRIMARY];
	uint16_t first_code[RINF_MAX_BITS + 1];
	uint16_t limit[RINF_MAX_BITS + 1];
	uint16_t first_index[RINF_MAX_BITS + 1];
	uint16_t symbols[288];
	int bits, kind;
} rinf_table;

struct rinflate_state {
	/* Everything up to `window` is stream progress, cleared by rinflate_reset. */
	int32_t state;
	const uint8_t *in;
	uint32_t in_len, in_pos;
	uint8_t *out;
	uint32_t out_cap, out_count;
	uint64_t bitbuf;
	int32_t bitcnt;
	uint32_t win_fill, win_pos, win_reach, win_mark;
	int32_t wrapper;
	int32_t boundary_pending, first_stop_made, start_bit;
	int32_t final_block, block_type;
	uint32_t stored_left;
	int32_t fixed_cached;
	int32_t nlen, ndist, nclen;
	uint8_t clen_lengths[19];
	uint8_t lengths[320];
	int32_t lengths_read, clen_read, clen_built;
	int32_t repeat_symbol;
	uint32_t copy_left, copy_dist;
	int32_t copy_pending;
	int32_t step, match_len, len_extra, dist_extra;
	uint32_t dist_base;
	uint8_t literal;
	int32_t literal_pending;
	uint32_t adler;
	int32_t trailer_read;
	uint32_t crc, total_out;
	uint8_t gz_flags;
	int32_t gz_skip, gz_step;
	int32_t failed;
	/* Kept by rinflate_reset. */
	int32_t stop_at_block;
	int32_t use_bextr;
	uint8_t window[RINF_WINDOW];
	rinf_table lit, dist, clen;
};

/* ---- bit input of the general path ---- */

static int pull_byte(rinflate_state *s)
{
	if (s->in_pos >= s->in_len)
		return 0;
	s->bitbuf |= (uint64_t)s->in[s->in_pos++] << s->bitcnt;
	s->bitcnt += 8;
	return 1;
}

/* Tops the bit buffer up to at least 56 bits, or to all the input there is; the bits
 * above the count stay 0, so a new input buffer continues cleanly. */
static void fill_bits(rinflate_state *s)
{
	if (s->bitcnt < 56 && s->in_len - s->in_pos >= 8) {
		unsigned bc = (unsigned)s->bitcnt;
		s->bitbuf |= rd_load_le64(s->in + s->in_pos) << bc;
		s->in_pos += (63 - bc) >> 3;
		s->bitcnt = (int32_t)(bc | 56);
		s->bitbuf &= ~(uint64_t)0 >> (64 - s->bitcnt);
		return;
	}
	while (s->bitcnt <= 56 && pull_byte(s))
		;
}

static int need_bits(rinflate_state *s, int n)
{
	while (s->bitcnt < n)
		if (!pull_byte(s))
			return 0;
	return 1;
}

static uint32_t peek_bits(const rinflate_state *s, int n)
{
	return (uint32_t)(s->bitbuf & (((uint64_t)1 << n) - 1));
}

static void drop_bits(rinflate_state *s, int n)
{
	s->bitbuf >>= n;
	s->bitcnt -= n;
}

static uint32_t take_bits(rinflate_state *s, int n)
{
	uint32_t v = peek_bits(s, n);
	drop_bits(s, n);
	return v;
}

/* ---- code tables ---- */

static inline uint32_t fast_entry(int kind, unsigned sym, unsigned len)
{
	if (kind == KIND_CLEN)
		return sym << 16 | len;
	if (kind == KIND_LITLEN) {
		if (sym < 256)
			return FE_LITERAL | sym << 16 | RINF_PRIMARY_BITS << 8 | len;
		if (sym == 256)
			return FE_END | len;
		if (sym > 285)
			return FE_INVALID | len;
		sym -= 257;
		return len << 25 | (uint32_t)rd_len_base[sym] << 16 | RINF_PRIMARY_BITS << 8 | (len + rd_len_extra[sym]);
	}
	if (sym > 29)
		return FE_INVALID | len;
	return len << 21 | sym << 16 | RINF_PRIMARY_BITS << 8 | (len + rd_dist_extra[sym]);
}

/* The length of the code alone in an entry of kind's table. */
static unsigned entry_code_len(uint32_t e, int kind)
{
	if (kind == KIND_CLEN || (e & (FE_LITERAL | FE_END | FE_INVALID)))
		return FE_LEN(e);
	return kind == KIND_LITLEN ? FE_LENGTH_CODE(e) : FE_DIST_CODE(e);
}

/* Builds the code of count lengths; 1 on success, 0 for an over-subscribed code or a
 * length above 15. Incomplete codes, also empty ones, are accepted: their missing
 * patterns read as 0 and fail when met. */
static int rinf_build(rinf_table *t, const uint8_t *lengths, int count, int kind)
{
	unsigned n[RINF_MAX_BITS + 1] = {0}, next[RINF_MAX_BITS + 1];
	unsigned code = 0, index = 0, len, bits = kind == KIND_CLEN ? RINF_CLEN_BITS : RINF_PRIMARY_BITS;
	int free_codes, i;

	for (i = 0; i < count; i++) {
		if (lengths[i] > RINF_MAX_BITS)
			return 0;
		n[lengths[i]]++;
	}
	n[0] = 0;
	if (n[1] > 2)
		return 0;
	free_codes = 2 - (int)n[1];
	for (len = 2; len <= RINF_MAX_BITS; len++) {
		free_codes = free_codes * 2 - (int)n[len];
		if (free_codes < 0)
			return 0;
	}
	for (len = 1; len <= RINF_MAX_BITS; len++) {
		code = (code + n[len - 1]) << 1;
		t->first_code[len] = (uint16_t)code;
		t->limit[len] = (uint16_t)(code + n[len]);
		t->first_index[len] = (uint16_t)index;
		next[len] = index;
		index += n[len];
	}
	for (i = 0; i < count; i++)
		if (lengths[i])
			t->symbols[next[lengths[i]]++] = (uint16_t)i;
	t->bits = (int)bits;
	t->kind = kind;

	/* Length by length, the entries for the codes so far are doubled onto the next
	 * half (a code of i bits repeats every 2^i entries) and then the codes of the new
	 * length are written at their reversed patterns; what no code reaches stays 0. */
	t->fast[0] = 0;
	for (len = 1; len <= bits; len++) {
		unsigned k, half = 1u << (len - 1);
		memcpy(t->fast + half, t->fast, half * sizeof(t->fast[0]));
		for (k = 0; k < n[len]; k++) {
			unsigned sym = t->symbols[t->first_index[len] + k];
			unsigned at = rd_reverse_bits(t->first_code[len] + k, len);
			t->fast[at] = fast_entry(kind, sym, len);
		}
	}
	/* a longer code's first bits are no shorter code: clear any entry an incomplete
	 * code's doubling left there */
	for (len = bits + 1; len <= RINF_MAX_BITS; len++) {
		unsigned k;
		for (k = 0; k < n[len]; k++)
			t->fast[rd_reverse_bits((t->first_code[len] + k) >> (len - bits), bits)] = 0;
	}
	return 1;
}

static void build_fixed(rinflate_state *s)
{
	uint8_t l[288];
	memset(l, 8, 144);
	memset(l + 144, 9, 112);
	memset(l + 256, 7, 24);
	memset(l + 280, 8, 8);
	rinf_build(&s->lit, l, 288, KIND_LITLEN);
	memset(l, 5, 30);
	rinf_build(&s->dist, l, 30, KIND_DIST);
}

/* A code longer than the primary table, decoded one bit at a time from the
 * canonical arrays: the symbol with *len set, -1 when more than avail bits would be
 * needed, -2 when no code of up to 15 bits matches. */
static int decode_canonical(const rinf_table *t, uint64_t bits, int avail, int *len)
{
	unsigned code = 0;
	int j;
	for (j = 1; j <= RINF_MAX_BITS; j++) {
		if (j > avail)
			return -1;
		code = code << 1 | (unsigned)((bits >> (j - 1)) & 1);
		if (code < t->limit[j]) {
			*len = j;
			return t->symbols[t->first_index[j] + code - t->first_code[j]];
		}
	}
	return -2;
}

/* The table entry of the next symbol of t's code, its code consumed: 0 (nothing
 * consumed) when the input runs out first, FE_INVALID when the bits match no code. */
static uint32_t rinf_decode(rinflate_state *s, const rinf_table *t)
{
	uint32_t e;
	int len, sym;

	fill_bits(s);
	e = t->fast[s->bitbuf & ((1u << t->bits) - 1)];
	if (e) {
		len = (int)entry_code_len(e, t->kind);
		if (len > s->bitcnt)
			return 0;
		drop_bits(s, len);
		return e;
	}
	sym = decode_canonical(t, s->bitbuf, s->bitcnt, &len);
	if (sym < 0)
		return sym == -1 ? 0 : FE_INVALID;
	drop_bits(s, len);
	return fast_entry(t->kind, (unsigned)sym, (unsigned)len);
}

/* ---- output ---- */

/* Brings the window and the checksums up to date with the output written since the
 * window mark, and recomputes how much history lies before the output buffer. */
static void sync_output(rinflate_state *s)
{
	uint32_t n = s->out_count - s->win_mark;

	if (n) {
		const uint8_t *p = s->out + s->win_mark;
		uint32_t k = n > RINF_WINDOW ? RINF_WINDOW : n, first;

		if (s->wrapper == WRAP_ZLIB)
			s->adler = encoding_adler32(s->adler, p, n);
		else if (s->wrapper == WRAP_GZIP) {
			s->crc = encoding_crc32(s->crc, p, n);
			s->total_out += n;
		}
		p += n - k;
		first = RINF_WINDOW - s->win_pos;
		if (first > k)
			first = k;
		memcpy(s->window + s->win_pos, p, first);
		memcpy(s->window, p + first, k - first);
		s->win_pos = (s->win_pos + k) & (RINF_WINDOW - 1);
		s->win_fill = s->win_fill + k > RINF_WINDOW ? RINF_WINDOW : s->win_fill + k;
		s->win_mark = s->out_count;
	}
	s->win_reach = s->win_fill > s->out_count ? s->win_fill - s->out_count : 0;
}

/* Continues the pending match: 1 when it is complete, 0 when the output is full,
 * -2 when it reaches back past all output and history. */
static int continue_copy(rinflate_state *s)
{
	uint32_t d = s->copy_dist;

	if (d > s->out_count + s->win_reach)
		return -2;
	while (s->copy_left) {
		uint32_t room = s->out_cap - s->out_count, n;
		uint8_t *dst = s->out + s->out_count;

		if (!room)
			return 0;
		n = s->copy_left < room ? s->copy_left : room;
		if (d > s->out_count) {
			/* the source starts before the output buffer: take it from the window,
			 * where output byte -k sits k bytes before the synced part */
			uint32_t k = d - s->out_count;
			uint32_t at = (s->win_pos - s->win_mark - k) & (RINF_WINDOW - 1);
			if (n > k)
				n = k;
			if (n > RINF_WINDOW - at)
				n = RINF_WINDOW - at;
			memcpy(dst, s->window + at, n);
		} else if (d >= n) {
			memcpy(dst, dst - d, n);
		} else {
			const uint8_t *src = dst - d;
			uint32_t i;
			for (i = 0; i < n; i++)
				dst[i] = src[i];
		}
		s->out_count += n;
		s->copy_left -= n;
	}
	s->copy_pending = 0;
	return 1;
}

static void copy8(uint8_t *dst, const uint8_t *src)
{
	memcpy(dst, src, 8);
}

static void copy16(uint8_t *dst, const uint8_t *src)
{
	memcpy(dst, src, 16);
}

/* Copies a match of len bytes at distance dist within the output; may write up to
 * 15 bytes past its end. */
static RINF_INLINE void copy_match(uint8_t *out, uint32_t dist, uint32_t len)
{
	uint8_t *end = out + len;
	const uint8_t *src = out - dist;

	if (dist >= 16) {
		do {
			copy16(out, src);
			out += 16;
			src += 16;
		} while (out < end);
	} else if (dist >= 8) {
		do {
			copy8(out, src);
			out += 8;
			src += 8;
		} while (out < end);
	} else if (dist == 1 || dist == 2 || dist == 4) {
		/* the period divides 16: store the repeated pattern 16 bytes at a time */
		uint8_t pattern[16];
		uint32_t n;
		memcpy(pattern, src, dist);
		for (n = dist; n < 16; n *= 2)
			memcpy(pattern + n, pattern, n);
		do {
			copy16(out, pattern);
			out += 16;
		} while (out < end);
	} else {
		/* distances 3, 5, 6 and 7: the first 16 bytes one at a time, then 8-byte units
		 * from one whole number of periods back, at least 8 bytes */
		uint32_t period = dist * ((8 + dist - 1) / dist), i;
		for (i = 0; i < 16; i++)
			out[i] = src[i];
		out += 16;
		while (out < end) {
			copy8(out, out - period);
			out += 8;
		}
	}
}

static void end_of_block(rinflate_state *s)
{
	if (s->final_block) {
		s->state = s->wrapper == WRAP_ZLIB ? ST_ZLIB_TRAILER
			: s->wrapper == WRAP_GZIP ? ST_GZIP_TRAILER : ST_DONE;
	} else {
		s->state = ST_BLOCK_HEADER;
		if (s->stop_at_block)
			s->boundary_pending = 1;
	}
}

/* ---- the fast loop ---- */

enum { FAST_LEFT = 0, FAST_END_OF_BLOCK = 1, FAST_ERROR = -2 };

/* Tops the bit buffer up to 56-63 bits with one 8-byte load, without a branch. The
 * bits above bc are the input bits that follow, so after a refill all 64 bits of bb
 * are input, and bits already there are only ORed with themselves. */
#define REFILL()                                                                                    \
	do {                                                                                            \
		bb |= rd_load_le64(in) << bc;                                                               \
		in += (63 - bc) >> 3;                                                                       \
		bc |= 56;                                                                                   \
	} while (0)

#define CONSUME(n)                                                                                  \
	do {                                                                                            \
		bb >>= (n);                                                                                 \
		bc -= (n);                                                                                  \
	} while (0)

#if RINF_BEXTR
/* (bb >> (e & 0xFF)) & ((1 << ((e >> 8) & 0xFF)) - 1) in one instruction */
static inline uint64_t bit_field(uint64_t bb, uint32_t e)
{
	uint64_t r;
	__asm__("bextr %2, %1, %0" : "=r"(r) : "r"(bb), "r"((uint64_t)e) : "cc");
	return r;
}
#define NEXT_INDEX(bb_before, e) (bextr ? bit_field(bb_before, e) : bb & (RINF_PRIMARY - 1))
#else
#define NEXT_INDEX(bb_before, e) ((void)(bb_before), bb & (RINF_PRIMARY - 1))
#endif

/* One literal of the primary table: consumed, the entry of the next code looked up
 * before the byte is stored, so that lookup does not wait for the store. */
#define LITERAL()                                                                                   \
	do {                                                                                            \
		uint8_t lit_ = (uint8_t)(e >> 16);                                                          \
		uint64_t before_ = bb;                                                                      \
		CONSUME(FE_LEN(e));                                                                         \
		e = lt[NEXT_INDEX(before_, e)];                                                             \
		*out++ = lit_;                                                                              \
	} while (0)

/* Decodes while at least RINF_FAST_IN input bytes and RINF_FAST_ROOM bytes of output
 * room remain. Each round starts with a refill, so 56 bits are at hand: four literals
 * of up to 11 bits and the lookup of the next code, or a refill more and a length
 * and distance of up to 48 bits. The entry of the next code is looked up from the
 * bits at hand before each refill; it needs 11 bits that are input, and a refill
 * leaves them as they are. Leaves a match whose source lies before the output
 * buffer, and any symbol it cannot finish with the bits at hand, to the general path. */
static RINF_INLINE int fast_loop(rinflate_state *s, const int bextr)
{
	const uint8_t *in = s->in + s->in_pos, *in_end = s->in + s->in_len;
	uint8_t *const base = s->out;
	uint8_t *out = base + s->out_count, *const out_end = base + s->out_cap;
	const uint32_t *lt = s->lit.fast, *dt = s->dist.fast;
	const uint32_t reach = s->win_reach;
	uint64_t bb = s->bitbuf;
	unsigned bc = (unsigned)s->bitcnt;
	int result = FAST_LEFT;
	uint32_t e;

	(void)bextr;
	REFILL();
	e = lt[bb & (RINF_PRIMARY - 1)];
	while (in_end - in >= (ptrdiff_t)RINF_FAST_IN && out_end - out >= (ptrdiff_t)RINF_FAST_ROOM) {
		unsigned length, dist, t;
		uint32_t d;

		REFILL();
		if (e & FE_LITERAL) {
			LITERAL();
			if (e & FE_LITERAL) {
				LITERAL();
				if (e & FE_LITERAL) {
					LITERAL();
					if (e & FE_LITERAL) {
						LITERAL();
						continue;
					}
				}
			}
			/* at least 23 bits are left: top up for the length and distance */
			REFILL();
		}
		/* 56 bits are at hand, enough for any length and distance (48 bits) */
		if (e & (FE_END | FE_INVALID)) {
			if (e & FE_INVALID) {
				result = FAST_ERROR;
				break;
			}
			CONSUME(FE_LEN(e));
			result = FAST_END_OF_BLOCK;
			break;
		}
		if (e) {
			uint64_t before = bb;
			t = FE_LEN(e);
			CONSUME(t);
			d = dt[NEXT_INDEX(before, e)];
			length = FE_LENGTH_BASE(e) + (unsigned)((before & (((uint64_t)1 << t) - 1)) >> FE_LENGTH_CODE(e));
		} else {
			int len, sym = decode_canonical(&s->lit, bb, (int)bc, &len);
			if (sym < 0 || sym > 285) {
				result = FAST_ERROR;
				break;
			}
			CONSUME((unsigned)len);
			if (sym < 256) {
				*out++ = (uint8_t)sym;
				e = lt[bb & (RINF_PRIMARY - 1)];
				continue;
			}
			if (sym == 256) {
				result = FAST_END_OF_BLOCK;
				break;
			}
			t = rd_len_extra[sym - 257];
			length = rd_len_base[sym - 257] + (unsigned)(bb & ((1u << t) - 1));
			CONSUME(t);
			d = dt[bb & (RINF_PRIMARY - 1)];
		}

		if (d & FE_INVALID) {
			result = FAST_ERROR;
			break;
		}
		if (d) {
			uint64_t before = bb;
			t = FE_LEN(d);
			CONSUME(t);
			e = lt[NEXT_INDEX(before, d)];
			dist = rd_dist_base[FE_DIST_SYM(d)] +
				(unsigned)((before & (((uint64_t)1 << t) - 1)) >> FE_DIST_CODE(d));
		} else {
			int len, sym = decode_canonical(&s->dist, bb, (int)bc, &len);
			if (sym < 0 || sym > 29) {
				result = FAST_ERROR;
				break;
			}
			CONSUME((unsigned)len);
			t = rd_dist_extra[sym];
			dist = rd_dist_base[sym] + (unsigned)(bb & ((1u << t) - 1));
			CONSUME(t);
			/* at least 8 bits are counted and 16 are input: enough for the next lookup */
			e = lt[bb & (RINF_PRIMARY - 1)];
		}

		if (dist > (uint32_t)(out - base)) {
			if (dist > (uint32_t)(out - base) + reach) {
				result = FAST_ERROR;
				break;
			}
			s->copy_left = length;
			s->copy_dist = dist;
			s->copy_pending = 1;
			break;
		}
		copy_match(out, dist, length);
		out += length;
	}
	s->in_pos = (uint32_t)(in - s->in);
	s->out_count = (uint32_t)(out - base);
	s->bitcnt = (int32_t)bc;
	/* drop the look-ahead bits of bytes not yet taken, so a new input buffer starts clean */
	s->bitbuf = bc ? bb & (~(uint64_t)0 >> (64 - bc)) : 0;
	return result;
}

static int fast_loop_plain(rinflate_state *s)
{
	return fast_loop(s, 0);
}

#if RINF_BEXTR
static int fast_loop_bextr(rinflate_state *s)
{
	return fast_loop(s, 1);
}

static int can_bextr(void)
{
	return __builtin_cpu_supports("bmi");
}
#else
#define fast_loop_bextr fast_loop_plain
static int can_bextr(void)
{
	return 0;
}
#endif

/* ---- the states ---- */

static int can_run_fast(const rinflate_state *s)
{
	return !s->literal_pending && !s->copy_pending && s->step == 0 && s->in &&
		s->in_len - s->in_pos >= RINF_FAST_IN && s->out_cap - s->out_count >= RINF_FAST_ROOM;
}

/* Literal/length and distance symbols until the end of the block: 1 at the end of
 * the block, 0 when input or output runs out, -2 on corrupt data. */
static int decode_codes(rinflate_state *s)
{
	for (;;) {
		uint32_t e;
		int r;

		if (s->literal_pending) {
			if (s->out_count == s->out_cap)
				return 0;
			s->out[s->out_count++] = s->literal;
			s->literal_pending = 0;
		}
		if (s->copy_pending) {
			r = continue_copy(s);
			if (r <= 0)
				return r;
		}
		if (can_run_fast(s)) {
			r = s->use_bextr ? fast_loop_bextr(s) : fast_loop_plain(s);
			if (r != FAST_LEFT)
				return r;
			if (s->copy_pending)
				continue;
		}
		switch (s->step) {
		case 0:
			e = rinf_decode(s, &s->lit);
			if (!e)
				return 0;
			if (e & FE_LITERAL) {
				if (s->out_count < s->out_cap) {
					s->out[s->out_count++] = (uint8_t)(e >> 16);
				} else {
					s->literal = (uint8_t)(e >> 16);
					s->literal_pending = 1;
				}
				continue;
			}
			if (e & FE_END)
				return 1;
			if (e & FE_INVALID)
				return -2;
			s->match_len = (int32_t)FE_LENGTH_BASE(e);
			s->len_extra = (int32_t)(FE_LEN(e) - FE_LENGTH_CODE(e));
			s->step = 1;
			/* fall through */
		case 1:
			if (!need_bits(s, s->len_extra))
				return 0;
			s->match_len += (int32_t)take_bits(s, s->len_extra);
			s->step = 2;
			/* fall through */
		case 2:
			e = rinf_decode(s, &s->dist);
			if (!e)
				return 0;
			if (e & FE_INVALID)
				return -2;
			s->dist_base = rd_dist_base[FE_DIST_SYM(e)];
			s->dist_extra = (int32_t)(FE_LEN(e) - FE_DIST_CODE(e));
			s->step = 3;
			/* fall through */
		default:
			if (!need_bits(s, s->dist_extra))
				return 0;
			s->copy_dist = s->dist_base + take_bits(s, s->dist_extra);
			s->copy_left = (uint32_t)s->match_len;
			s->copy_pending = 1;
			s->step = 0;
			break;
		}
	}
}

/* The code lengths of a dynamic block and its two codes: 1 when read, 0 when the
 * input runs out, -2 on an invalid header. */
static int read_dynamic_header(rinflate_state *s)
{
	if (s->nlen < 0) {
		if (!need_bits(s, 14))
			return 0;
		s->nlen = (int32_t)take_bits(s, 5) + 257;
		s->ndist = (int32_t)take_bits(s, 5) + 1;
		s->nclen = (int32_t)take_bits(s, 4) + 4;
		memset(s->clen_lengths, 0, sizeof(s->clen_lengths));
		s->clen_read = 0;
		s->clen_built = 0;
	}
	while (s->clen_read < s->nclen) {
		if (!need_bits(s, 3))
			return 0;
		s->clen_lengths[rd_clen_order[s->clen_read++]] = (uint8_t)take_bits(s, 3);
	}
	if (!s->clen_built) {
		if (!rinf_build(&s->clen, s->clen_lengths, 19, KIND_CLEN))
			return -2;
		s->clen_built = 1;
		s->lengths_read = 0;
		s->repeat_symbol = -1;
	}
	while (s->lengths_read < s->nlen + s->ndist) {
		static const uint8_t extra[3] = {2, 3, 7}, first[3] = {3, 3, 11};
		int sym = s->repeat_symbol, n, value;

		if (sym < 0) {
			uint32_t e = rinf_decode(s, &s->clen);
			if (!e || (e & FE_INVALID))
				return e ? -2 : 0;
			sym = (int)(e >> 16);
			if (sym < 16) {
				s->lengths[s->lengths_read++] = (uint8_t)sym;
				continue;
			}
			s->repeat_symbol = sym;
		}
		if (!need_bits(s, extra[sym - 16]))
			return 0;
		n = first[sym - 16] + (int)take_bits(s, extra[sym - 16]);
		s->repeat_symbol = -1;
		if (sym == 16) {
			if (s->lengths_read == 0)
				return -2;
			value = s->lengths[s->lengths_read - 1];
		} else {
			value = 0;
		}
		if (s->lengths_read + n > s->nlen + s->ndist)
			return -2;
		memset(s->lengths + s->lengths_read, value, (size_t)n);
		s->lengths_read += n;
	}
	if (!rinf_build(&s->lit, s->lengths, s->nlen, KIND_LITLEN) ||
		!rinf_build(&s->dist, s->lengths + s->nlen, s->ndist, KIND_DIST))
		return -2;
	return 1;
}

/* Skips s->gz_skip header bytes; 0 when the input runs out first. */
static int skip_bytes(rinflate_state *s)
{
	while (s->gz_skip > 0) {
		if (!need_bits(s, 8))
			return 0;
		drop_bits(s, 8);
		s->gz_skip--;
	}
	return 1;
}

/* Skips a zero-terminated header string; 0 when the input runs out first. */
static int skip_string(rinflate_state *s)
{
	for (;;) {
		if (!need_bits(s, 8))
			return 0;
		if (take_bits(s, 8) == 0)
			return 1;
	}
}

/* Reads the 4-byte trailer field at s->trailer_read, little- or big-endian, and
 * compares it; 1 on a match, 0 when the input runs out, -2 on a mismatch. */
static int check_trailer_word(rinflate_state *s, uint32_t want, int big_endian)
{
	uint32_t v;
	if (!need_bits(s, 32))
		return 0;
	v = take_bits(s, 32);
	if (big_endian)
		v = v >> 24 | (v >> 8 & 0xFF00) | (v << 8 & 0xFF0000) | v << 24;
	if (v != want)
		return -2;
	s->trailer_read += 4;
	return 1;
}

static int inflate_run(rinflate_state *s)
{
	int r;

	if (s->start_bit) {
		if (!need_bits(s, s->start_bit))
			return 0;
		drop_bits(s, s->start_bit);
		s->start_bit = 0;
	}
	for (;;) {
		switch (s->state) {
		case ST_DETECT:
			if (!need_bits(s, 8))
				return 0;
			if (peek_bits(s, 8) == 0x1F) {
				s->wrapper = WRAP_GZIP;
				s->state = ST_GZIP_HEADER;
			} else {
				s->wrapper = WRAP_ZLIB;
				s->state = ST_ZLIB_HEADER;
			}
			break;
		case ST_ZLIB_HEADER: {
			uint32_t cmf, flg;
			if (!need_bits(s, 16))
				return 0;
			cmf = peek_bits(s, 8);
			flg = peek_bits(s, 16) >> 8;
			if ((cmf & 15) != 8 || (cmf * 256 + flg) % 31 != 0 || (flg & 0x20))
				return -2;
			drop_bits(s, 16);
			s->state = ST_BLOCK_HEADER;
			break;
		}
		case ST_GZIP_HEADER:
			if (!s->gz_step) {
				uint32_t magic;
				if (!need_bits(s, 32))
					return 0;
				magic = peek_bits(s, 24);
				s->gz_flags = (uint8_t)(peek_bits(s, 32) >> 24);
				if (magic != 0x088B1F || (s->gz_flags & 0xE0))
					return -2;
				drop_bits(s, 32);
				s->gz_step = 1;
				s->gz_skip = 6;
			}
			if (!skip_bytes(s))
				return 0;
			s->gz_step = 0;
			s->state = ST_GZIP_EXTRA;
			break;
		case ST_GZIP_EXTRA:
			if (s->gz_flags & 4) {
				if (!s->gz_step) {
					if (!need_bits(s, 16))
						return 0;
					s->gz_skip = (int32_t)take_bits(s, 16);
					s->gz_step = 1;
				}
				if (!skip_bytes(s))
					return 0;
				s->gz_step = 0;
			}
			s->state = ST_GZIP_NAME;
			break;
		case ST_GZIP_NAME:
		case ST_GZIP_COMMENT:
			if ((s->gz_flags & (s->state == ST_GZIP_NAME ? 8 : 16)) && !skip_string(s))
				return 0;
			s->state++;
			break;
		case ST_GZIP_HCRC:
			if (s->gz_flags & 2) {
				if (!s->gz_step) {
					s->gz_skip = 2;
					s->gz_step = 1;
				}
				if (!skip_bytes(s))
					return 0;
				s->gz_step = 0;
			}
			s->state = ST_BLOCK_HEADER;
			break;
		case ST_BLOCK_HEADER:
			if (s->stop_at_block) {
				if (!s->first_stop_made) {
					s->first_stop_made = 1;
					return 2;
				}
				if (s->boundary_pending) {
					s->boundary_pending = 0;
					return 2;
				}
			}
			if (!need_bits(s, 3))
				return 0;
			s->final_block = (int32_t)take_bits(s, 1);
			s->block_type = (int32_t)take_bits(s, 2);
			if (s->block_type == 0) {
				drop_bits(s, s->bitcnt & 7);
				s->state = ST_STORED_LEN;
			} else if (s->block_type == 1) {
				if (!s->fixed_cached) {
					build_fixed(s);
					s->fixed_cached = 1;
				}
				s->state = ST_CODES;
			} else if (s->block_type == 2) {
				s->fixed_cached = 0;
				s->nlen = -1;
				s->state = ST_DYNAMIC;
			} else {
				return -2;
			}
			break;
		case ST_STORED_LEN: {
			uint32_t v;
			if (!need_bits(s, 32))
				return 0;
			v = take_bits(s, 32);
			if ((v & 0xFFFF) != (~v >> 16))
				return -2;
			s->stored_left = v & 0xFFFF;
			s->state = ST_STORED_COPY;
			break;
		}
		case ST_STORED_COPY:
			while (s->stored_left) {
				uint32_t n = s->in_len - s->in_pos, room = s->out_cap - s->out_count;
				if (room == 0)
					return 0;
				if (s->bitcnt >= 8) {
					s->out[s->out_count++] = (uint8_t)take_bits(s, 8);
					s->stored_left--;
					continue;
				}
				if (n > room)
					n = room;
				if (n > s->stored_left)
					n = s->stored_left;
				if (n == 0)
					return 0;
				memcpy(s->out + s->out_count, s->in + s->in_pos, n);
				s->out_count += n;
				s->in_pos += n;
				s->stored_left -= n;
			}
			end_of_block(s);
			break;
		case ST_DYNAMIC:
			r = read_dynamic_header(s);
			if (r <= 0)
				return r;
			s->step = 0;
			s->state = ST_CODES;
			break;
		case ST_CODES:
			r = decode_codes(s);
			if (r <= 0)
				return r;
			end_of_block(s);
			break;
		case ST_ZLIB_TRAILER:
			sync_output(s);
			drop_bits(s, s->bitcnt & 7);
			r = check_trailer_word(s, s->adler, 1);
			if (r <= 0)
				return r;
			s->state = ST_DONE;
			break;
		case ST_GZIP_TRAILER:
			sync_output(s);
			drop_bits(s, s->bitcnt & 7);
			if (s->trailer_read == 0 && (r = check_trailer_word(s, s->crc, 0)) <= 0)
				return r;
			if ((r = check_trailer_word(s, s->total_out, 0)) <= 0)
				return r;
			s->state = ST_DONE;
			break;
		default:
			return 1;
		}
	}
}

/* ---- interface ---- */

static void start_stream(rinflate_state *s, int window_bits)
{
	if (window_bits < 0) {
		s->wrapper = WRAP_RAW;
		s->state = ST_BLOCK_HEADER;
	} else if (window_bits < 16) {
		s->wrapper = WRAP_ZLIB;
		s->state = ST_ZLIB_HEADER;
	} else if (window_bits < 32) {
		s->wrapper = WRAP_GZIP;
		s->state = ST_GZIP_HEADER;
	} else {
		s->wrapper = WRAP_DETECT;
		s->state = ST_DETECT;
	}
	s->adler = 1;
	s->crc = 0;
	s->nlen = s->ndist = s->nclen = -1;
	s->repeat_symbol = -1;
}

rinflate_state *rinflate_new(int window_bits)
{
	rinflate_state *s = (rinflate_state *)calloc(1, sizeof(*s));
	if (s) {
		s->use_bextr = can_bextr();
		start_stream(s, window_bits);
	}
	return s;
}

void rinflate_free(rinflate_state *s)
{
	free(s);
}

void rinflate_reset(rinflate_state *s, int window_bits)
{
	if (!s)
		return;
	memset(s, 0, offsetof(rinflate_state, stop_at_block));
	start_stream(s, window_bits);
}

void rinflate_set_in(rinflate_state *s, const void *data, uint32_t len)
{
	s->in = (const uint8_t *)data;
	s->in_len = data ? len : 0;
	s->in_pos = 0;
}

void rinflate_set_out(rinflate_state *s, void *buf, uint32_t capacity)
{
	s->out = (uint8_t *)buf;
	s->out_cap = buf ? capacity : 0;
	s->out_count = 0;
	s->win_reach = s->win_fill;
	s->win_mark = 0;
}

void rinflate_extend_out(rinflate_state *s, uint32_t capacity)
{
	if (capacity >= s->out_count && s->out)
		s->out_cap = capacity;
}

void rinflate_set_dictionary(rinflate_state *s, const void *data, uint32_t len)
{
	uint32_t n;
	if (!s || !data)
		return;
	n = len > RINF_WINDOW ? RINF_WINDOW : len;
	memcpy(s->window, (const uint8_t *)data + (len - n), n);
	s->win_fill = s->win_reach = n;
	s->win_pos = n & (RINF_WINDOW - 1);
	s->win_mark = 0;
}

void rinflate_set_stop_at_block(rinflate_state *s, int flag)
{
	if (s)
		s->stop_at_block = flag != 0;
}

int64_t rinflate_tell_bits(const rinflate_state *s)
{
	if (!s)
		return 0;
	return 8 * (int64_t)s->in_pos - s->bitcnt;
}

void rinflate_set_start_bit(rinflate_state *s, int bit)
{
	if (s)
		s->start_bit = bit & 7;
}

int rinflate_process(rinflate_state *s, uint32_t *consumed, uint32_t *produced)
{
	uint32_t in0 = s->in_pos, out0 = s->out_count;
	int r = -2;

	if (!s->failed) {
		r = inflate_run(s);
		if (r == -2)
			s->failed = 1;
		else
			sync_output(s);
	}
	if (consumed)
		*consumed = s->in_pos - in0;
	if (produced)
		*produced = s->out_count - out0;
	return r;
}

void rd_probe_rinflate_plain(rinflate_state *s, int plain)
{
	if (s)
		s->use_bextr = !plain && can_bextr();
}

int rd_probe_rinflate_bextr(void)
{
	return can_bextr();
}
