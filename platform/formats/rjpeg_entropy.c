/* JPEG entropy decoding: the bit reader with byte unstuffing and marker detection,
 * Huffman symbols, baseline blocks (dequantised and transformed straight into the
 * component plane), progressive DC and AC scans on stored coefficients, and
 * restart intervals. Data that ends inside entropy data reads as zero bits. */
#include "rjpeg_internal.h"

#include <string.h>

static void rjpeg_fill_zeros(rjpeg_jpeg *j)
{
	while (j->code_bits <= 24)
		j->code_bits += 8;
}

RJPEG_INLINE void rjpeg_add_byte(rjpeg_jpeg *j, unsigned b)
{
	j->code_buffer |= (uint32_t)b << (24 - j->code_bits);
	j->code_bits += 8;
}

void rjpeg_grow_buffer_unsafe(rjpeg_jpeg *j)
{
	if (j->nomore) {
		rjpeg_fill_zeros(j);
		return;
	}
	int more = j->end > j->limit;
	if (j->cur >= j->limit && more) {
		j->starved = 1;
		return;
	}
	while (j->code_bits <= 24) {
		int want = (32 - j->code_bits) / 8;
		if (j->limit - j->cur >= 4) {
			const uint8_t *c = j->cur;
			uint32_t word = (uint32_t)c[0] << 24 | (uint32_t)c[1] << 16 | (uint32_t)c[2] << 8 | c[3];
			/* no 0xFF among the four: the wanted bytes go in at once, the bits of
			 * the byte after them masked off */
			uint32_t ones = ~word;
			if (((ones - 0x01010101u) & ~ones & 0x80808080u) == 0) {
				int low = 32 - j->code_bits - 8 * want;
				j->code_buffer |= (word >> j->code_bits) & ~((1u << low) - 1u);
				j->code_bits += 8 * want;
				j->cur += want;
				continue;
			}
		}
		if (j->cur >= j->limit) {
			if (more) {
				j->starved = 1;
				return;
			}
			rjpeg_add_byte(j, 0);
			continue;
		}
		unsigned b = *j->cur++;
		if (b != 0xFF) {
			rjpeg_add_byte(j, b);
			continue;
		}
		const uint8_t *after = j->cur;
		while (after < j->limit && *after == 0xFF)
			after++;
		if (after >= j->limit) {
			if (more) {
				j->cur--;
				j->starved = 1;
				return;
			}
			j->cur = after;
			j->nomore = 1;
			rjpeg_fill_zeros(j);
			return;
		}
		if (*after == 0 && after == j->cur) {
			/* a stuffed 0xFF data byte */
			j->cur++;
			rjpeg_add_byte(j, 0xFF);
			continue;
		}
		j->marker = *after;
		j->cur = after + 1;
		j->nomore = 1;
		rjpeg_fill_zeros(j);
		return;
	}
}

/* The bit buffer and its count, held in locals across a block's loop so that they
 * stay in registers; written back to the decoder only around a refill. */
typedef struct rjpeg_bits {
	uint32_t buf;
	int n;
} rjpeg_bits;

RJPEG_INLINE rjpeg_bits rjpeg_bits_load(const rjpeg_jpeg *j)
{
	rjpeg_bits b = { j->code_buffer, j->code_bits };
	return b;
}

RJPEG_INLINE void rjpeg_bits_store(rjpeg_jpeg *j, const rjpeg_bits *b)
{
	j->code_buffer = b->buf;
	j->code_bits = b->n;
}

RJPEG_INLINE void rjpeg_bits_refill(rjpeg_jpeg *j, rjpeg_bits *b)
{
	rjpeg_bits_store(j, b);
	rjpeg_grow_buffer_unsafe(j);
	*b = rjpeg_bits_load(j);
}

RJPEG_INLINE void rjpeg_bits_skip(rjpeg_bits *b, int n)
{
	b->buf <<= n;
	b->n -= n;
}

RJPEG_INLINE int rjpeg_huff_decode_bits(rjpeg_jpeg *j, rjpeg_bits *b, const rjpeg_huffman *h)
{
	if (b->n < 16)
		rjpeg_bits_refill(j, b);
	int k = h->fast[b->buf >> (32 - RJPEG_FAST_BITS)];
	if (k < 255) {
		int s = h->size[k];
		if (s > b->n)
			return -1;
		rjpeg_bits_skip(b, s);
		return h->values[k];
	}
	uint32_t temp = b->buf >> 16;
	for (k = RJPEG_FAST_BITS + 1; temp >= h->maxcode[k]; k++) {
	}
	if (k == 17) {
		/* a bad code: the block fails */
		b->n = b->n > 16 ? b->n - 16 : 0;
		b->buf <<= 16;
		return -1;
	}
	if (k > b->n)
		return -1;
	int c = (int)((b->buf >> (32 - k)) & rjpeg_bmask[k]) + h->delta[k];
	if ((unsigned)c >= 256u)
		return -1;
	rjpeg_bits_skip(b, k);
	return h->values[c];
}

/* n magnitude bits (1 to 15) as a signed value; a leading 0 bit is negative. */
RJPEG_INLINE int rjpeg_extend_receive_bits(rjpeg_jpeg *j, rjpeg_bits *b, int n)
{
	if (b->n < n) {
		rjpeg_bits_refill(j, b);
		if (b->n < n)
			return 0;
	}
	int positive = (int)(b->buf >> 31);
	int k = (int)(b->buf >> (32 - n));
	rjpeg_bits_skip(b, n);
	return positive ? k : k + rjpeg_jbias[n];
}

RJPEG_INLINE int rjpeg_get_bits_bits(rjpeg_jpeg *j, rjpeg_bits *b, int n)
{
	if (b->n < n) {
		rjpeg_bits_refill(j, b);
		if (b->n < n)
			return 0;
	}
	int k = (int)(b->buf >> (32 - n));
	rjpeg_bits_skip(b, n);
	return k;
}

RJPEG_INLINE int16_t rjpeg_mul16(int v, unsigned q)
{
	return (int16_t)(uint16_t)((unsigned)v * q);
}

static int16_t rjpeg_shl16(int v, int shift)
{
	return (int16_t)(uint16_t)((unsigned)v << shift);
}

/* The value of a fast entry: its top half, signed. */
RJPEG_INLINE int rjpeg_fast_value(uint32_t r)
{
	return (int)(int16_t)(uint16_t)(r >> 16);
}

RJPEG_INLINE int rjpeg_dc_update(rjpeg_jpeg *j, int b, int diff)
{
	/* the predictor wraps as the 16-bit results it feeds do */
	int dc = (int)(int16_t)(uint16_t)((unsigned)j->comp[b].dc_pred + (unsigned)diff);
	j->comp[b].dc_pred = dc;
	return dc;
}

/* The DC difference of a block; 0 with ok cleared on bad data. */
RJPEG_INLINE int rjpeg_decode_dc_bits(rjpeg_jpeg *j, rjpeg_bits *bits, const rjpeg_huffman *hdc,
	const uint32_t *fdc, int *ok)
{
	if (bits->n < 16)
		rjpeg_bits_refill(j, bits);
	uint32_t e = fdc[bits->buf >> (32 - RJPEG_FAST_BITS)];
	int s = (int)(e & 15);
	if (e && s <= bits->n) {
		rjpeg_bits_skip(bits, s);
		return rjpeg_fast_value(e);
	}
	int t = rjpeg_huff_decode_bits(j, bits, hdc);
	if (t < 0 || t > 15) {
		*ok = 0;
		return 0;
	}
	return t ? rjpeg_extend_receive_bits(j, bits, t) : 0;
}

/* The coefficients of one baseline block, dequantised, into data (zero on entry);
 * the count of zig-zag positions passed, or 0 on bad data. *quarters receives the
 * flags of the quarters where AC coefficients were stored, or 0 when every one
 * stored is zero (a product can wrap to zero). */
RJPEG_INLINE int rjpeg_decode_block_bits(rjpeg_jpeg *j, rjpeg_bits *bits, int16_t *data,
	const rjpeg_huffman *hdc, const uint32_t *fdc, const rjpeg_huffman *hac,
	const uint32_t *fac, int b, const uint32_t *dequant, unsigned *quarters)
{
	/* the stored positions' entries, and the stored values, ORed together */
	uint32_t where = 0;
	unsigned any = 0;
	int ok = 1;
	int diff = rjpeg_decode_dc_bits(j, bits, hdc, fdc, &ok);
	if (!ok)
		return 0;
	data[0] = rjpeg_mul16(rjpeg_dc_update(j, b, diff), dequant[0] >> 16);
	int k = 1;
	do {
		/* a refill that is not starved leaves at least 25 bits, enough for any short
		 * code with its value; a starved block fails whatever it holds */
		if (bits->n < 16) {
			rjpeg_bits_refill(j, bits);
			if (j->starved)
				return 0;
		}
		uint32_t r = fac[bits->buf >> (32 - RJPEG_FAST_BITS)];
		if (r) {
			bits->buf <<= r & 31;
			bits->n -= (int)(r & 15);
			if (r & RJPEG_FAST_EOB)
				break;
			k += (r >> 8) & 15;
			if (k >= 64)
				return 0;
			uint32_t at = dequant[k++];
			int16_t v = rjpeg_mul16(rjpeg_fast_value(r), at >> 16);
			data[(uint8_t)at] = v;
			where |= at;
			any |= (uint16_t)v;
			continue;
		}
		int rs = rjpeg_huff_decode_bits(j, bits, hac);
		if (rs < 0)
			return 0;
		int s = rs & 15;
		if (s == 0) {
			if (rs != 0xF0)
				break;
			k += 16;
			continue;
		}
		k += rs >> 4;
		if (k > 63)
			return 0;
		uint32_t at = dequant[k++];
		int16_t v = rjpeg_mul16(rjpeg_extend_receive_bits(j, bits, s), at >> 16);
		data[(uint8_t)at] = v;
		where |= at;
		any |= (uint16_t)v;
	} while (k < 64);
	*quarters = any ? where >> 8 & 15u : 0;
	return k;
}

int rjpeg_jpeg_decode_block(rjpeg_jpeg *j, int16_t *data, rjpeg_huffman *hdc, const uint32_t *fdc,
	rjpeg_huffman *hac, const uint32_t *fac, int b, const uint32_t *dequant)
{
	rjpeg_bits bits = rjpeg_bits_load(j);
	unsigned quarters = 0;
	int k = rjpeg_decode_block_bits(j, &bits, data, hdc, fdc, hac, fac, b, dequant, &quarters);
	rjpeg_bits_store(j, &bits);
	return j->starved ? 0 : k;
}

int rjpeg_jpeg_decode_block_prog_dc(rjpeg_jpeg *j, int16_t *data, rjpeg_huffman *hdc, int b)
{
	if (j->spec_end != 0)
		return 0;
	rjpeg_bits bits = rjpeg_bits_load(j);
	int ok = 1;
	if (j->succ_high == 0) {
		int t = rjpeg_huff_decode_bits(j, &bits, hdc);
		if (t < 0 || t > 15) {
			ok = 0;
		} else {
			int diff = t ? rjpeg_extend_receive_bits(j, &bits, t) : 0;
			data[0] = rjpeg_shl16(rjpeg_dc_update(j, b, diff), j->succ_low);
		}
	} else if (rjpeg_get_bits_bits(j, &bits, 1)) {
		data[0] = (int16_t)(uint16_t)((unsigned)data[0] + (1u << j->succ_low));
	}
	rjpeg_bits_store(j, &bits);
	return ok && !j->starved;
}

/* The correction bit of a coefficient already set: a set bit moves it one step of
 * the scan's bit away from zero, unless that bit is already in it. The bits are as
 * good as random, so the step is taken without a branch. */
RJPEG_INLINE void rjpeg_refine(rjpeg_jpeg *j, rjpeg_bits *b, int16_t *p, int bit)
{
	int v = *p, one = rjpeg_get_bits_bits(j, b, 1);
	int step = v > 0 ? bit : -bit;
	*p = (int16_t)(v + (step & -(one & ((v & bit) == 0))));
}

/* The correction bits of the coefficients at the positions in set, lowest first. */
RJPEG_INLINE void rjpeg_refine_set(rjpeg_jpeg *j, rjpeg_bits *b, int16_t *data, uint64_t set, int bit)
{
	while (set) {
		int k = __builtin_ctzll(set);
		set &= set - 1;
		rjpeg_refine(j, b, &data[rjpeg_jpeg_dezigzag[k]], bit);
	}
}

/* An end-of-band run of 2^r - 1 further blocks plus r extra bits. */
RJPEG_INLINE void rjpeg_start_eob_run(rjpeg_jpeg *j, rjpeg_bits *b, int r)
{
	j->eob_run = (1 << r) - 1;
	if (r)
		j->eob_run += rjpeg_get_bits_bits(j, b, r);
}

/* Stores a first scan's coefficient at zig-zag position k and keeps the block's
 * bit of it (a value shifted to the scan's bit can wrap to zero). A damaged run
 * can carry k past the block's end; the store then lands on the last position,
 * and so does the bit. */
RJPEG_INLINE void rjpeg_put_first(int16_t *data, uint64_t *nonzero, int k, int v, int shift)
{
	int16_t c = rjpeg_shl16(v, shift);
	int at = k < 63 ? k : 63;
	data[rjpeg_jpeg_dezigzag[k]] = c;
	*nonzero = (*nonzero & ~((uint64_t)1 << at)) | (uint64_t)(c != 0) << at;
}

/* The first AC scan of a band: its coefficients, shifted to the scan's bit. */
RJPEG_INLINE int rjpeg_prog_ac_first(rjpeg_jpeg *j, rjpeg_bits *b, int16_t *data,
	uint64_t *nonzero, const rjpeg_huffman *hac, const uint32_t *fac)
{
	int k = j->spec_start, end = j->spec_end;
	do {
		if (b->n < 16)
			rjpeg_bits_refill(j, b);
		uint32_t r = fac[b->buf >> (32 - RJPEG_FAST_BITS)];
		if (r) {
			int s = r & 15;
			k += (r >> 8) & 15;
			if (s > b->n)
				return 0;
			rjpeg_bits_skip(b, s);
			if (r & RJPEG_FAST_EOB) {
				rjpeg_start_eob_run(j, b, 0);
				break;
			}
			rjpeg_put_first(data, nonzero, k++, rjpeg_fast_value(r), j->succ_low);
			continue;
		}
		int rs = rjpeg_huff_decode_bits(j, b, hac);
		if (rs < 0)
			return 0;
		int s = rs & 15, rr = rs >> 4;
		if (s == 0) {
			if (rr < 15) {
				rjpeg_start_eob_run(j, b, rr);
				break;
			}
			k += 16;
		} else {
			k += rr;
			rjpeg_put_first(data, nonzero, k++, rjpeg_extend_receive_bits(j, b, s), j->succ_low);
		}
	} while (k <= end);
	return 1;
}

/* A refinement scan of a band: a correction bit for each coefficient already set,
 * and the newly set ones of magnitude one. The block's bits of its set coefficients
 * give their places; a correction never makes a coefficient zero. */
RJPEG_INLINE int rjpeg_prog_ac_refine(rjpeg_jpeg *j, rjpeg_bits *b, int16_t *data,
	uint64_t *nonzero, const rjpeg_huffman *hac)
{
	int bit = 1 << j->succ_low, end = j->spec_end, k = j->spec_start;
	/* the band's positions, and those of them already set */
	const uint64_t band = ~(uint64_t)0 >> (63 - end);
	const uint64_t set = *nonzero;
	if (j->eob_run) {
		j->eob_run--;
		rjpeg_refine_set(j, b, data, set & band & (~(uint64_t)0 << k), bit);
		return 1;
	}
	do {
		int rs = rjpeg_huff_decode_bits(j, b, hac);
		if (rs < 0)
			return 0;
		int s = rs & 15, r = rs >> 4;
		uint64_t ahead = band & (~(uint64_t)0 << k);
		if (s == 0) {
			if (r < 15) {
				/* the rest of the band takes correction bits only */
				rjpeg_start_eob_run(j, b, r);
				rjpeg_refine_set(j, b, data, set & ahead, bit);
				return 1;
			}
		} else {
			if (s != 1)
				return 0;
			s = rjpeg_get_bits_bits(j, b, 1) ? bit : -bit;
		}
		/* the new coefficient goes to the zero after r zeros, the set ones before it
		 * taking their correction bits on the way; with too few zeros left, the walk
		 * ends at the end of the band */
		int at = k + r;
		if (at > end || (set & ahead & (((uint64_t)2 << at) - 1)) != 0) {
			uint64_t zeros = ~set & ahead;
			for (; r > 0 && zeros; r--)
				zeros &= zeros - 1;
			if (!zeros) {
				rjpeg_refine_set(j, b, data, set & ahead, bit);
				return 1;
			}
			at = __builtin_ctzll(zeros);
			rjpeg_refine_set(j, b, data, set & ahead & ((zeros & -zeros) - 1), bit);
		}
		/* else no set coefficient before it: the place is r zeros ahead. A run of
		 * sixteen zeros (s = 0) stores a zero there. */
		data[rjpeg_jpeg_dezigzag[at]] = (int16_t)s;
		*nonzero |= ((uint64_t)1 << at) & -(uint64_t)(s != 0);
		k = at + 1;
	} while (k <= end);
	return 1;
}

static int rjpeg_decode_block_prog_ac(rjpeg_jpeg *j, int16_t *data, uint64_t *nonzero,
	rjpeg_huffman *hac, const uint32_t *fac)
{
	if (j->spec_start == 0)
		return 0;
	if (j->succ_high == 0 && j->eob_run) {
		j->eob_run--;
		return 1;
	}
	rjpeg_bits b = rjpeg_bits_load(j);
	int ok = j->succ_high == 0 ? rjpeg_prog_ac_first(j, &b, data, nonzero, hac, fac)
		: rjpeg_prog_ac_refine(j, &b, data, nonzero, hac);
	rjpeg_bits_store(j, &b);
	return ok && !j->starved;
}

void rjpeg_reset_bits(rjpeg_jpeg *j)
{
	j->code_bits = 0;
	j->code_buffer = 0;
	j->nomore = 0;
	for (int i = 0; i < 4; i++)
		j->comp[i].dc_pred = 0;
	j->marker = RJPEG_MARKER_NONE;
	j->todo = j->restart_interval ? j->restart_interval : 0x7FFFFFFF;
	j->eob_run = 0;
}

/* After each MCU: 1 to go on, 0 when the scan ends at a marker other than RSTn. */
static int rjpeg_restart_step(rjpeg_jpeg *j)
{
	if (--j->todo > 0)
		return 1;
	if (j->code_bits < 24)
		rjpeg_grow_buffer_unsafe(j);
	if (j->marker < 0xD0 || j->marker > 0xD7)
		return 0;
	rjpeg_reset_bits(j);
	return 1;
}

/* Zeroes the coefficients a block may have set: the first k zig-zag positions one by
 * one for a short block, the whole block at once otherwise. */
static void rjpeg_clear_used(int16_t *data, int k)
{
	if (k > 8) {
		memset(data, 0, 64 * sizeof(*data));
		return;
	}
	for (int i = 0; i < k; i++)
		data[rjpeg_jpeg_dezigzag[i]] = 0;
}

/* A baseline block of component n, decoded and transformed into its plane at block
 * column bx of plane row 'line'; the bit buffer stays in registers between the two
 * decoding steps. */
static int rjpeg_baseline_block(rjpeg_jpeg *j, int n, int bx, int line, int16_t *data)
{
	rjpeg_component *c = &j->comp[n];
	rjpeg_bits bits = rjpeg_bits_load(j);
	unsigned quarters = 0;
	int k = rjpeg_decode_block_bits(j, &bits, data, &j->huff_dc[c->hd], j->fast_dc[c->hd],
		&j->huff_ac[c->ha], j->fast_ac[c->ha], n, j->dequant_zig[c->tq], &quarters);
	rjpeg_bits_store(j, &bits);
	if (!k || j->starved) {
		rjpeg_clear_used(data, 64);
		return 0;
	}
	uint8_t *out = c->plane + (size_t)c->w2 * (size_t)line + 8 * bx;
#if RJPEG_PLAIN
	/* the decoder's note of the block's shape spares the transform testing it,
	 * and the transform clears what the block holds */
	(void)k;
	rjpeg_idct_quarters(out, c->w2, data, quarters);
#else
	(void)quarters;
	j->idct(out, c->w2, data);
	rjpeg_clear_used(data, k);
#endif
	return 1;
}

/* One block of a scan component at block (bx, by) of its plane or coefficients;
 * a baseline block goes to plane row 'line'. */
static int rjpeg_scan_block(rjpeg_jpeg *j, int n, int bx, int by, int line, int16_t *data)
{
	rjpeg_component *c = &j->comp[n];
	if (!j->progressive)
		return rjpeg_baseline_block(j, n, bx, line, data);
	size_t at = (size_t)by * (size_t)c->coeff_w + (size_t)bx;
	int16_t *coeff = c->coeff + 64 * at;
	if (j->spec_start == 0)
		return rjpeg_jpeg_decode_block_prog_dc(j, coeff, &j->huff_dc[c->hd], n);
	return rjpeg_decode_block_prog_ac(j, coeff, c->nonzero + at, &j->huff_ac[c->ha], j->fast_ac[c->ha]);
}

static int rjpeg_scan_mcu(rjpeg_jpeg *j, int mx, int my, int16_t *data)
{
	for (int k = 0; k < j->scan_n; k++) {
		int n = j->order[k];
		rjpeg_component *c = &j->comp[n];
		/* the ring holds whole MCU rows, so a block row never wraps inside it */
		if (mx == 0)
			c->line_base = (8 * c->v * my) % c->rows;
		if (j->progressive && j->spec_start != 0)
			return 0; /* an interleaved scan carries DC only */
		if (!j->progressive) {
			for (int y = 0; y < c->v; y++)
				for (int x = 0; x < c->h; x++)
					if (!rjpeg_baseline_block(j, n, mx * c->h + x, c->line_base + 8 * y, data))
						return 0;
			continue;
		}
		for (int y = 0; y < c->v; y++)
			for (int x = 0; x < c->h; x++)
				if (!rjpeg_scan_block(j, n, mx * c->h + x, my * c->v + y, c->line_base + 8 * y, data))
					return 0;
	}
	return 1;
}

int rjpeg_parse_entropy_coded_data(rjpeg_jpeg *j)
{
	int16_t data[64];
	memset(data, 0, sizeof(data));
	rjpeg_reset_bits(j);
	if (j->scan_n == 1) {
		int n = j->order[0];
		const rjpeg_component *c = &j->comp[n];
		int w = (c->x + 7) >> 3, h = (c->y + 7) >> 3;
		for (int by = 0; by < h; by++)
			for (int bx = 0; bx < w; bx++) {
				if (!rjpeg_scan_block(j, n, bx, by, 8 * by, data))
					return 0;
				if (!rjpeg_restart_step(j))
					return 1;
			}
		return 1;
	}
	for (int my = 0; my < j->mcus_y; my++)
		for (int mx = 0; mx < j->mcus_x; mx++) {
			if (!rjpeg_scan_mcu(j, mx, my, data))
				return 0;
			if (!rjpeg_restart_step(j))
				return 1;
		}
	return 1;
}

int rjpeg_parse_entropy_one_mcu_row_interleaved(rjpeg_jpeg *j, int mcu_row)
{
	int16_t data[64];
	memset(data, 0, sizeof(data));
	for (int mx = 0; mx < j->mcus_x; mx++) {
		if (!rjpeg_scan_mcu(j, mx, mcu_row, data) || j->starved)
			return 0;
		if (!rjpeg_restart_step(j))
			return 1;
	}
	return !j->starved;
}
