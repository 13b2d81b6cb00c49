/* Deflate64 decoder.
 *
 * The input model is simpler than the raw inflater's: a block header or a symbol is
 * only begun with at least 1024 input bytes at hand (more than any header or symbol
 * needs) or with final input, so decoding never stops inside one. Past the end of
 * final input the bit buffer is filled with zero bytes that are counted, and any use
 * of them fails the data. */
#include <streams/rinflate64.h>

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "deflate_tables.h"

#define R64_WINDOW 65536u
#define R64_PRIMARY_BITS 9
#define R64_PRIMARY (1u << R64_PRIMARY_BITS)
#define R64_MAX_BITS 15
#define R64_LOOKAHEAD 1024

enum { R64_HEADER = 0, R64_CODES = 1, R64_STORED = 2, R64_DONE = 3, R64_FAILED = 4 };

static const uint16_t rinf64_len_base[29] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51,
	59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
static const uint8_t rinf64_len_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4,
	4, 5, 5, 5, 5, 16};
static const uint32_t rinf64_dist_base[32] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385,
	513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
static const uint8_t rinf64_dist_extra[32] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10,
	10, 11, 11, 12, 12, 13, 13, 14, 14};

/* A canonical code: primary entries (symbol * 16 + length) for codes of up to 9 bits,
 * the count of codes of each length, and the symbols by length and value. */
typedef struct rinf64_table {
	uint16_t primary[R64_PRIMARY];
	uint16_t count[R64_MAX_BITS + 1];
	uint16_t symbols[288];
} rinf64_table;

struct rinflate64_state {
	rinf64_table lit, dist;
	const uint8_t *in, *in_end;
	uint64_t bitbuf;
	uint64_t total_out;
	uint32_t overrun;
	uint32_t bitcnt;
	uint32_t copy_left, copy_dist;
	uint32_t stored_left;
	uint16_t win_pos;
	uint8_t state, final_block;
	int32_t pending_literal;
	uint8_t window[R64_WINDOW];
};

/* The output of one call. */
typedef struct r64_out {
	uint8_t *p;
	uint32_t cap, count;
} r64_out;

/* ---- bits ---- */

/* Tops the bit buffer up to at least n bits (n at most 32); past the end of the
 * input, zero bytes are counted as overrun. */
static void need(rinflate64_state *s, uint32_t n)
{
	if (s->bitcnt >= n)
		return;
	if (s->in_end - s->in >= 8) {
		s->bitbuf |= rd_load_le64(s->in) << s->bitcnt;
		s->in += (63 - s->bitcnt) >> 3;
		s->bitcnt |= 56;
		return;
	}
	while (s->bitcnt < n) {
		if (s->in < s->in_end)
			s->bitbuf |= (uint64_t)*s->in++ << s->bitcnt;
		else
			s->overrun++;
		s->bitcnt += 8;
	}
}

static uint32_t bits(rinflate64_state *s, uint32_t n)
{
	uint32_t v;
	need(s, n);
	v = (uint32_t)(s->bitbuf & (((uint64_t)1 << n) - 1));
	s->bitbuf >>= n;
	s->bitcnt -= n;
	return v;
}

/* Bits taken beyond the real input, that is, some of the zero bytes were used. */
static int overran(const rinflate64_state *s)
{
	return s->bitcnt < 8 * s->overrun;
}

/* ---- codes ---- */

/* Builds a code from count lengths; 0 on success, -1 for a length above 15 or an
 * over-subscribed code. Incomplete codes are accepted. */
static int rinf64_build(rinf64_table *t, const uint8_t *lengths, int count)
{
	uint16_t offs[R64_MAX_BITS + 2];
	unsigned next[R64_MAX_BITS + 1], code = 0;
	int i, len, left = 1;

	memset(t->count, 0, sizeof(t->count));
	for (i = 0; i < count; i++) {
		if (lengths[i] > R64_MAX_BITS)
			return -1;
		t->count[lengths[i]]++;
	}
	t->count[0] = 0;
	for (len = 1; len <= R64_MAX_BITS; len++) {
		left = left * 2 - t->count[len];
		if (left < 0)
			return -1;
	}
	offs[1] = 0;
	for (len = 1; len <= R64_MAX_BITS; len++) {
		offs[len + 1] = (uint16_t)(offs[len] + t->count[len]);
		code = (code + t->count[len - 1]) << 1;
		next[len] = code;
	}
	for (i = 0; i < count; i++)
		if (lengths[i])
			t->symbols[offs[lengths[i]]++] = (uint16_t)i;
	/* codes of up to 9 bits at their reversed patterns, repeated for the longer
	 * bit strings that start with them */
	memset(t->primary, 0, sizeof(t->primary));
	for (i = 0; i < count; i++) {
		unsigned l = lengths[i], at;
		if (l == 0 || l > R64_PRIMARY_BITS)
			continue;
		for (at = rd_reverse_bits(next[l]++, l); at < R64_PRIMARY; at += 1u << l)
			t->primary[at] = (uint16_t)(i << 4 | l);
	}
	return 0;
}

/* The next symbol of t's code, or -1 when no code of up to 15 bits matches. */
static int decode(rinflate64_state *s, const rinf64_table *t)
{
	unsigned e, code = 0, first = 0, index = 0, len;

	need(s, R64_MAX_BITS);
	e = t->primary[s->bitbuf & (R64_PRIMARY - 1)];
	if (e) {
		s->bitbuf >>= e & 15;
		s->bitcnt -= e & 15;
		return (int)(e >> 4);
	}
	for (len = 1; len <= R64_MAX_BITS; len++) {
		unsigned n = t->count[len];
		code |= (unsigned)(s->bitbuf >> (len - 1)) & 1;
		if (code < first + n) {
			s->bitbuf >>= len;
			s->bitcnt -= len;
			return t->symbols[index + code - first];
		}
		index += n;
		first = (first + n) << 1;
		code <<= 1;
	}
	return -1;
}

static void build_fixed(rinflate64_state *s)
{
	uint8_t l[288];
	memset(l, 8, 144);
	memset(l + 144, 9, 112);
	memset(l + 256, 7, 24);
	memset(l + 280, 8, 8);
	rinf64_build(&s->lit, l, 288);
	memset(l, 5, 32);
	rinf64_build(&s->dist, l, 32);
}

/* HLIT, HDIST, HCLEN, the code-length code and the two codes; 0 or -1. */
static int read_dynamic(rinflate64_state *s)
{
	uint8_t lengths[286 + 32], clen[19] = {0};
	uint32_t nlen, ndist, nclen, i = 0;

	nlen = bits(s, 5);
	if (nlen > 29)
		return -1;
	nlen += 257;
	ndist = bits(s, 5) + 1;
	nclen = bits(s, 4) + 4;
	for (; i < nclen; i++)
		clen[rd_clen_order[i]] = (uint8_t)bits(s, 3);
	/* the literal/length table holds the code-length code until the lengths are read */
	if (rinf64_build(&s->lit, clen, 19) != 0)
		return -1;
	for (i = 0; i < nlen + ndist;) {
		int sym = decode(s, &s->lit);
		uint32_t n;
		uint8_t v = 0;
		if (sym < 0)
			return -1;
		if (sym < 16) {
			lengths[i++] = (uint8_t)sym;
			continue;
		}
		if (sym == 16) {
			if (i == 0)
				return -1;
			v = lengths[i - 1];
			n = 3 + bits(s, 2);
		} else if (sym == 17) {
			n = 3 + bits(s, 3);
		} else {
			n = 11 + bits(s, 7);
		}
		if (i + n > nlen + ndist)
			return -1;
		memset(lengths + i, v, n);
		i += n;
	}
	if (lengths[256] == 0)
		return -1;
	if (rinf64_build(&s->lit, lengths, (int)nlen) != 0 || rinf64_build(&s->dist, lengths + nlen, (int)ndist) != 0)
		return -1;
	return 0;
}

/* A block header: 0 when read, -1 on invalid data. */
static int read_header(rinflate64_state *s)
{
	uint32_t type;
	s->final_block = (uint8_t)bits(s, 1);
	type = bits(s, 2);
	if (type == 0) {
		uint32_t v;
		bits(s, s->bitcnt & 7);
		v = bits(s, 32);
		if ((v & 0xFFFF) != (~v >> 16))
			return -1;
		s->stored_left = v & 0xFFFF;
		s->state = s->stored_left ? R64_STORED : R64_HEADER;
	} else if (type == 1) {
		build_fixed(s);
		s->state = R64_CODES;
	} else if (type == 2) {
		if (read_dynamic(s) != 0)
			return -1;
		s->state = R64_CODES;
	} else {
		return -1;
	}
	return overran(s) ? -1 : 0;
}

/* ---- output ---- */

/* Continues the pending copy; 1 when done, 0 when the output filled first. */
static int continue_copy(rinflate64_state *s, r64_out *o)
{
	while (s->copy_left) {
		uint32_t room = o->cap - o->count, d = s->copy_dist, n = s->copy_left < room ? s->copy_left : room;
		uint8_t *dst = o->p + o->count;
		if (n == 0)
			return 0;
		if (d > o->count) {
			/* the source lies before this call's output: take it from the window */
			uint32_t k = d - o->count, at = (uint32_t)(s->win_pos - k) & (R64_WINDOW - 1);
			if (n > k)
				n = k;
			if (n > R64_WINDOW - at)
				n = R64_WINDOW - at;
			memcpy(dst, s->window + at, n);
		} else if (d >= n) {
			memcpy(dst, dst - d, n);
		} else {
			const uint8_t *src = dst - d;
			uint32_t i = 0;
			if (d >= 16)
				for (; i + 16 <= n; i += 16)
					memcpy(dst + i, src + i, 16);
			for (; i < n; i++)
				dst[i] = src[i];
		}
		o->count += n;
		s->copy_left -= n;
	}
	return 1;
}

/* Compressed symbols until the block ends (1), the call must end (0) or the data
 * is invalid (-1). */
static int decode_codes(rinflate64_state *s, r64_out *o, int final)
{
	while (final || s->in_end - s->in >= R64_LOOKAHEAD) {
		int sym = decode(s, &s->lit), dsym;
		uint32_t len, dist;
		if (sym < 0)
			return -1;
		if (sym < 256) {
			if (o->count < o->cap) {
				o->p[o->count++] = (uint8_t)sym;
				continue;
			}
			s->pending_literal = sym;
			return 0;
		}
		if (sym == 256) {
			if (overran(s))
				return -1;
			s->state = R64_HEADER;
			return 1;
		}
		if (sym > 285)
			return -1;
		len = rinf64_len_base[sym - 257] + bits(s, rinf64_len_extra[sym - 257]);
		dsym = decode(s, &s->dist);
		if (dsym < 0 || dsym > 31)
			return -1;
		dist = rinf64_dist_base[dsym] + bits(s, rinf64_dist_extra[dsym]);
		if (dist > s->total_out + o->count)
			return -1;
		s->copy_left = len;
		s->copy_dist = dist;
		if (!continue_copy(s, o))
			return 0;
	}
	return 0;
}

/* Stored bytes: 1 when the block is done, 0 when the call must end, -1 when final
 * input ends inside the block. */
static int copy_stored(rinflate64_state *s, r64_out *o, int final)
{
	while (s->stored_left) {
		uint32_t room = o->cap - o->count, n;
		if (room == 0)
			return 0;
		if (s->bitcnt >= 8) {
			o->p[o->count++] = (uint8_t)bits(s, 8);
			s->stored_left--;
			continue;
		}
		/* the bit buffer is empty now, but an 8-byte refill may have left look-ahead
		 * bits of the bytes about to be copied past */
		s->bitbuf = 0;
		n = (uint32_t)(s->in_end - s->in);
		if (n == 0)
			return final ? -1 : 0;
		if (n > room)
			n = room;
		if (n > s->stored_left)
			n = s->stored_left;
		memcpy(o->p + o->count, s->in, n);
		o->count += n;
		s->in += n;
		s->stored_left -= n;
	}
	s->state = R64_HEADER;
	return 1;
}

static int run(rinflate64_state *s, r64_out *o, int final)
{
	for (;;) {
		int r;
		if (s->pending_literal >= 0) {
			if (o->count == o->cap)
				return 0;
			o->p[o->count++] = (uint8_t)s->pending_literal;
			s->pending_literal = -1;
		}
		if (s->copy_left && !continue_copy(s, o))
			return 0;
		switch (s->state) {
		case R64_HEADER:
			if (s->final_block) {
				s->state = R64_DONE;
				break;
			}
			if (!final && s->in_end - s->in < R64_LOOKAHEAD)
				return 0;
			if (read_header(s) != 0)
				return -2;
			break;
		case R64_CODES:
			r = decode_codes(s, o, final);
			if (r <= 0)
				return r < 0 ? -2 : 0;
			break;
		case R64_STORED:
			r = copy_stored(s, o, final);
			if (r <= 0)
				return r < 0 ? -2 : 0;
			break;
		default:
			return 1;
		}
	}
}

/* Keeps the last 64 KiB of this call's output as history for the next. */
static void update_window(rinflate64_state *s, const r64_out *o)
{
	const uint8_t *p = o->p;
	uint32_t n = o->count, first;
	if (n > R64_WINDOW - 1) {
		memcpy(s->window, p + n - R64_WINDOW, R64_WINDOW);
		s->win_pos = 0;
	} else if (n) {
		first = R64_WINDOW - s->win_pos;
		if (first > n)
			first = n;
		memcpy(s->window + s->win_pos, p, first);
		memcpy(s->window, p + first, n - first);
		s->win_pos = (uint16_t)(s->win_pos + n);
	}
	s->total_out += n;
}

rinflate64_state *rinflate64_new(void)
{
	rinflate64_state *s = (rinflate64_state *)malloc(sizeof(*s));
	if (!s)
		return NULL;
	memset(&s->in, 0, offsetof(rinflate64_state, pending_literal) - offsetof(rinflate64_state, in));
	s->pending_literal = -1;
	return s;
}

void rinflate64_free(rinflate64_state *s)
{
	free(s);
}

int rinflate64_process(rinflate64_state *s, const void *in, uint32_t in_len, int in_final, uint32_t *consumed,
	void *out, uint32_t out_cap, uint32_t *produced)
{
	r64_out o;
	static const uint8_t none[1] = {0};
	const uint8_t *start = in ? (const uint8_t *)in : none;
	int r;

	o.p = (uint8_t *)out;
	o.cap = out ? out_cap : 0;
	o.count = 0;
	s->in = start;
	s->in_end = in ? start + in_len : start;
	if (s->state == R64_FAILED)
		r = -2;
	else
		r = run(s, &o, in_final);
	if (r != -2) {
		int pending = s->pending_literal >= 0 || s->copy_left != 0;
		if (overran(s) ||
			(in_final && r != 1 && o.count < o.cap && s->in == s->in_end && !pending))
			r = -2;
	}
	if (r == -2) {
		s->state = R64_FAILED;
	} else {
		update_window(s, &o);
		/* forget look-ahead bits of bytes not taken, which come again next call */
		s->bitbuf &= s->bitcnt ? ~(uint64_t)0 >> (64 - s->bitcnt) : 0;
	}
	if (consumed)
		*consumed = (uint32_t)(s->in - start);
	if (produced)
		*produced = o.count;
	return r;
}

int rinflate64_decode(void *out, uint32_t out_cap, const void *in, uint32_t in_len, uint32_t *produced)
{
	rinflate64_state *s = rinflate64_new();
	uint32_t made = 0;
	int r = -2;

	if (s) {
		r = rinflate64_process(s, in, in_len, 1, NULL, out, out_cap, &made);
		if (r != 1)
			r = -2;
		rinflate64_free(s);
	}
	if (produced)
		*produced = r == 1 ? made : 0;
	return r;
}
