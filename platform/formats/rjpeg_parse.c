/* JPEG stream parsing: markers, frame header, Huffman and quantisation tables,
 * restart intervals, scan headers, and the one memory block that holds every
 * component's plane, coefficients and line buffer. Every read is bounded by the
 * read limit: past it a read yields 0 and does not advance. */
#include "rjpeg_internal.h"

#include <formats/image.h>

#include <stdlib.h>
#include <string.h>

const uint8_t rjpeg_jpeg_dezigzag[64 + 15] = {
	0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5,
	12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6, 7, 14, 21, 28,
	35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
	58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
	/* a run past the end of a block lands on the last position */
	63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63
};

const uint32_t rjpeg_bmask[17] = { 0, 1, 3, 7, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095,
	8191, 16383, 32767, 65535 };

const int rjpeg_jbias[16] = { 0, -1, -3, -7, -15, -31, -63, -127, -255, -511, -1023, -2047,
	-4095, -8191, -16383, -32767 };

static int rjpeg_get8(rjpeg_jpeg *j)
{
	if (j->cur >= j->limit)
		return 0;
	return *j->cur++;
}

static int rjpeg_get16(rjpeg_jpeg *j)
{
	int hi = rjpeg_get8(j);
	return hi << 8 | rjpeg_get8(j);
}

static size_t rjpeg_left(const rjpeg_jpeg *j)
{
	return j->cur < j->limit ? (size_t)(j->limit - j->cur) : 0;
}

static void rjpeg_skip(rjpeg_jpeg *j, int n)
{
	if (n <= 0)
		return;
	size_t left = rjpeg_left(j);
	j->cur += (size_t)n < left ? (size_t)n : left;
}

void rjpeg_stream_init(rjpeg_jpeg *j, const uint8_t *data, size_t size)
{
	j->cur = j->start = data;
	j->limit = j->end = data + size;
	j->starved = 0;
	j->dc_mask = j->ac_mask = j->q_mask = 0;
	j->marker = RJPEG_MARKER_NONE;
	j->adobe_transform = -1;
	j->jfif = 0;
	j->rgb = 0;
	j->restart_interval = 0;
	j->progressive = 0;
	j->nf = 0;
	j->width = j->height = 0;
	j->no_memory = 0;
}

int rjpeg_get_marker(rjpeg_jpeg *j)
{
	if (j->marker != RJPEG_MARKER_NONE) {
		int m = j->marker;
		j->marker = RJPEG_MARKER_NONE;
		return m;
	}
	if (j->cur >= j->limit)
		return RJPEG_MARKER_NONE;
	int x = rjpeg_get8(j);
	if (x != 0xFF)
		return RJPEG_MARKER_NONE;
	while (x == 0xFF) {
		if (j->cur >= j->limit)
			return 0;
		x = rjpeg_get8(j);
	}
	return x;
}

int rjpeg_skip_to_marker(rjpeg_jpeg *j)
{
	while (j->cur < j->limit && *j->cur != 0xFF) {
		if (*j->cur != 0)
			return 0;
		j->cur++;
	}
	return 1;
}

int rjpeg_build_huffman(rjpeg_huffman *h, const int *count)
{
	int k = 0;
	for (int i = 0; i < 16; i++)
		for (int n = 0; n < count[i]; n++) {
			if (k >= 256)
				return 0;
			h->size[k++] = (uint8_t)(i + 1);
		}
	h->size[k] = 0;
	unsigned code = 0;
	k = 0;
	for (int len = 1; len <= 16; len++) {
		h->delta[len] = k - (int)code;
		if (h->size[k] == len) {
			while (h->size[k] == len)
				h->code[k++] = (uint16_t)code++;
			/* the codes of this length overflow its code space */
			if (code - 1 >= (1u << len))
				return 0;
		}
		h->maxcode[len] = code << (16 - len);
		code <<= 1;
	}
	h->maxcode[17] = 0xFFFFFFFFu;
	memset(h->fast, 255, sizeof(h->fast));
	for (int i = 0; i < k; i++) {
		int s = h->size[i];
		if (s <= RJPEG_FAST_BITS) {
			int c = h->code[i] << (RJPEG_FAST_BITS - s);
			int m = 1 << (RJPEG_FAST_BITS - s);
			for (int n = 0; n < m; n++)
				h->fast[c + n] = (uint8_t)i;
		}
	}
	return 1;
}

/* Short codes with their magnitude bits resolved in one 9-bit lookup: the bits the
 * code and its value take, the run of zeros before it (AC), and the value already
 * extended to its sign. An AC end of block with no run is in the table as well; the
 * other codes and those whose value bits do not fit read as 0. */
static void rjpeg_build_fast(uint32_t *fast, const rjpeg_huffman *h, int ac)
{
	for (int i = 0; i < (1 << RJPEG_FAST_BITS); i++) {
		int sym = h->fast[i];
		fast[i] = 0;
		if (sym == 255)
			continue;
		int rs = h->values[sym], len = h->size[sym];
		int run = ac ? (rs >> 4) & 15 : 0, magbits = ac ? rs & 15 : rs;
		if (ac && rs == 0) {
			fast[i] = RJPEG_FAST_EOB | (uint32_t)len;
			continue;
		}
		if ((ac && !magbits) || len + magbits > RJPEG_FAST_BITS)
			continue;
		int k = 0;
		if (magbits) {
			k = ((i << len) & ((1 << RJPEG_FAST_BITS) - 1)) >> (RJPEG_FAST_BITS - magbits);
			if (k < (1 << (magbits - 1)))
				k += 1 - (1 << magbits);
		}
		fast[i] = (uint32_t)(uint16_t)k << 16 | (uint32_t)(run << 8 | (len + magbits));
	}
}

static int rjpeg_process_dht(rjpeg_jpeg *j)
{
	int left = rjpeg_get16(j) - 2;
	while (left > 0) {
		int q = rjpeg_get8(j);
		int tc = q >> 4, th = q & 15;
		if (tc > 1 || th > 3)
			return 0;
		int count[16], n = 0;
		for (int i = 0; i < 16; i++) {
			count[i] = rjpeg_get8(j);
			n += count[i];
		}
		if (n > 256)
			return 0;
		rjpeg_huffman *h = tc == 0 ? &j->huff_dc[th] : &j->huff_ac[th];
		if (!rjpeg_build_huffman(h, count))
			return 0;
		for (int i = 0; i < n; i++)
			h->values[i] = (uint8_t)rjpeg_get8(j);
		if (tc == 0) {
			rjpeg_build_fast(j->fast_dc[th], h, 0);
			j->dc_mask |= (uint8_t)(1u << th);
		} else {
			rjpeg_build_fast(j->fast_ac[th], h, 1);
			j->ac_mask |= (uint8_t)(1u << th);
		}
		left -= 17 + n;
	}
	return left == 0;
}

static int rjpeg_process_dqt(rjpeg_jpeg *j)
{
	int left = rjpeg_get16(j) - 2;
	while (left > 0) {
		int q = rjpeg_get8(j);
		/* 8-bit tables only */
		if (q > 3)
			return 0;
		for (int i = 0; i < 64; i++) {
			unsigned v = (unsigned)rjpeg_get8(j);
			j->dequant[q][rjpeg_jpeg_dezigzag[i]] = (uint8_t)v;
			j->dequant_zig[q][i] = v << 16 | RJPEG_QUARTER(rjpeg_jpeg_dezigzag[i]) << 8 |
				rjpeg_jpeg_dezigzag[i];
		}
		j->q_mask |= (uint8_t)(1u << q);
		left -= 65;
	}
	return left == 0;
}

static int rjpeg_starts_with(const rjpeg_jpeg *j, const char *tag, size_t n)
{
	return rjpeg_left(j) >= n && memcmp(j->cur, tag, n) == 0;
}

int rjpeg_process_marker(rjpeg_jpeg *j, int marker)
{
	switch (marker) {
	case 0xC4:
		return rjpeg_process_dht(j);
	case 0xDB:
		return rjpeg_process_dqt(j);
	case 0xDD:
		if (rjpeg_get16(j) != 4)
			return 0;
		j->restart_interval = rjpeg_get16(j);
		return 1;
	default:
		break;
	}
	if (!((marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE))
		return 0;
	int len = rjpeg_get16(j);
	if (len < 2)
		return 0;
	len -= 2;
	if (marker == 0xE0 && len >= 5 && rjpeg_starts_with(j, "JFIF", 5)) {
		j->jfif = 1;
		rjpeg_skip(j, 5);
		len -= 5;
	} else if (marker == 0xEE && len > 11 && rjpeg_left(j) >= 12 && rjpeg_starts_with(j, "Adobe", 5)) {
		j->adobe_transform = j->cur[11];
		rjpeg_skip(j, 12);
		len -= 12;
	}
	rjpeg_skip(j, len);
	return 1;
}

void *rjpeg_arena_take(rjpeg_jpeg *j, size_t size, int clear)
{
	void *block = NULL;
	size_t capacity = size;
	if (j->spare && j->spare_size >= size) {
		block = j->spare;
		capacity = j->spare_size;
		if (clear)
			memset(block, 0, size);
	} else {
		free(j->spare);
		block = clear ? calloc(1, size ? size : 1) : malloc(size ? size : 1);
	}
	j->spare = NULL;
	j->spare_size = 0;
	if (!block) {
		j->no_memory = 1;
		return NULL;
	}
	j->block = block;
	j->block_size = capacity;
	return block;
}

void rjpeg_clear_component_pointers(rjpeg_jpeg *j)
{
	for (int i = 0; i < 4; i++) {
		j->comp[i].plane = NULL;
		j->comp[i].plane_block = NULL;
		j->comp[i].coeff_block = NULL;
		j->comp[i].coeff = NULL;
		j->comp[i].nonzero = NULL;
		j->comp[i].linebuf = NULL;
	}
}

void rjpeg_arena_release(rjpeg_jpeg *j)
{
	if (j->block) {
		if (!j->spare || j->block_size > j->spare_size) {
			free(j->spare);
			j->spare = j->block;
			j->spare_size = j->block_size;
		} else {
			free(j->block);
		}
	}
	j->block = NULL;
	j->block_size = 0;
	rjpeg_clear_component_pointers(j);
}

static uint8_t *rjpeg_align16(uint8_t *p)
{
	return (uint8_t *)(((uintptr_t)p + 15u) & ~(uintptr_t)15u);
}

/* Offsets of each component's plane, coefficients and line buffer in the block;
 * returns the block size, or 0 when it would not fit in an int. */
static size_t rjpeg_layout(const rjpeg_jpeg *j, int with_coeff, size_t plane_at[4],
	size_t coeff_at[4], size_t line_at[4])
{
	uint64_t o = 0;
	for (int i = 0; i < j->nf; i++) {
		const rjpeg_component *c = &j->comp[i];
		plane_at[i] = (size_t)o;
		o = (o + (uint64_t)c->rows * (uint64_t)c->w2 + 30u) & ~(uint64_t)15u;
		coeff_at[i] = (size_t)o;
		if (with_coeff)
			o += (uint64_t)c->coeff_w * (uint64_t)c->coeff_h * (128u + 8u) + 16u;
		line_at[i] = (size_t)o;
		o = (o + (uint64_t)j->width + 18u) & ~(uint64_t)15u;
		if (o > 0x7FFFFFFFu)
			return 0;
	}
	return (size_t)o;
}

static void rjpeg_point_components(rjpeg_jpeg *j, int with_coeff, const size_t plane_at[4],
	const size_t coeff_at[4], const size_t line_at[4])
{
	uint8_t *base = (uint8_t *)j->block;
	for (int i = 0; i < j->nf; i++) {
		rjpeg_component *c = &j->comp[i];
		c->plane_block = base;
		c->plane = rjpeg_align16(base + plane_at[i]);
		c->coeff_block = with_coeff ? base : NULL;
		c->coeff = with_coeff ? (int16_t *)(void *)rjpeg_align16(base + coeff_at[i]) : NULL;
		/* one word a block after the coefficients, 16-byte aligned as they are */
		c->nonzero = with_coeff ? (uint64_t *)(void *)(c->coeff + 64 * (size_t)c->coeff_w * (size_t)c->coeff_h)
			: NULL;
		c->linebuf = base + line_at[i];
	}
}

static int rjpeg_take_component_memory(rjpeg_jpeg *j)
{
	size_t plane_at[4], coeff_at[4], line_at[4];
	size_t size = rjpeg_layout(j, j->progressive, plane_at, coeff_at, line_at);
	if (!size)
		return 0;
	/* cleared in every mode: samples that a damaged scan leaves unwritten (one
	 * that ends at another marker where a restart was due) then read as zero, not
	 * as whatever the reused or new block held */
	if (!rjpeg_arena_take(j, size, 1))
		return 0;
	rjpeg_point_components(j, j->progressive, plane_at, coeff_at, line_at);
	return 1;
}

int rjpeg_plane_ring_undo(rjpeg_jpeg *j)
{
	if (!j->ring)
		return 1;
	for (int i = 0; i < j->nf; i++)
		j->comp[i].rows = j->comp[i].h2;
	size_t plane_at[4], coeff_at[4], line_at[4];
	size_t size = rjpeg_layout(j, 0, plane_at, coeff_at, line_at);
	if (!size)
		return 0;
	if (j->block) {
		if (j->spare) {
			free(j->block);
		} else {
			j->spare = j->block;
			j->spare_size = j->block_size;
		}
		j->block = NULL;
		j->block_size = 0;
	}
	/* cleared for the same reason as the first block */
	if (!rjpeg_arena_take(j, size, 1))
		return 0;
	rjpeg_point_components(j, 0, plane_at, coeff_at, line_at);
	j->ring = 0;
	return 1;
}

static int rjpeg_process_frame_header(rjpeg_jpeg *j)
{
	int lf = rjpeg_get16(j);
	if (lf <= 10 || rjpeg_get8(j) != 8)
		return 0;
	j->height = rjpeg_get16(j);
	j->width = rjpeg_get16(j);
	if (j->height < 1 || j->height > RJPEG_MAX_SIDE || j->width < 1 || j->width > RJPEG_MAX_SIDE)
		return 0;
	int nf = rjpeg_get8(j);
	if ((nf != 1 && nf != 3 && nf != 4) || lf != 8 + 3 * nf)
		return 0;
	j->nf = nf;
	for (int i = 0; i < 4; i++) {
		j->comp[i].plane = NULL;
		j->comp[i].linebuf = NULL;
	}
	for (int i = 0; i < nf; i++) {
		rjpeg_component *c = &j->comp[i];
		c->id = rjpeg_get8(j);
		for (int k = 0; k < i; k++)
			if (j->comp[k].id == c->id)
				return 0;
		int q = rjpeg_get8(j);
		c->h = q >> 4;
		c->v = q & 15;
		if (c->h < 1 || c->h > 4 || c->v < 1 || c->v > 4)
			return 0;
		c->tq = rjpeg_get8(j);
		if (c->tq > 3)
			return 0;
	}
	if (0x3FFFFFFFu / (unsigned)j->width / (unsigned)nf < (unsigned)j->height)
		return 0;
	/* the caller's cap holds before any memory is taken */
	unsigned cap = j->max_pixels ? j->max_pixels : IMAGE_DEFAULT_MAX_PIXELS;
	if ((uint64_t)j->width * (uint64_t)j->height > cap)
		return 0;
	j->hmax = j->vmax = 1;
	for (int i = 0; i < nf; i++) {
		if (j->comp[i].h > j->hmax)
			j->hmax = j->comp[i].h;
		if (j->comp[i].v > j->vmax)
			j->vmax = j->comp[i].v;
	}
	/* the upsamplers take whole ratios only; others would read past a plane row */
	for (int i = 0; i < nf; i++)
		if (j->hmax % j->comp[i].h || j->vmax % j->comp[i].v)
			return 0;
	j->mcu_w = 8 * j->hmax;
	j->mcu_h = 8 * j->vmax;
	j->mcus_x = (j->width + j->mcu_w - 1) / j->mcu_w;
	j->mcus_y = (j->height + j->mcu_h - 1) / j->mcu_h;
	for (int i = 0; i < nf; i++) {
		rjpeg_component *c = &j->comp[i];
		c->x = (j->width * c->h + j->hmax - 1) / j->hmax;
		c->y = (j->height * c->v + j->vmax - 1) / j->vmax;
		c->w2 = j->mcus_x * c->h * 8;
		c->h2 = j->mcus_y * c->v * 8;
		c->rows = j->ring && c->h2 > 24 * c->v ? 24 * c->v : c->h2;
		c->coeff_w = j->mcus_x * c->h;
		c->coeff_h = j->mcus_y * c->v;
	}
	return rjpeg_take_component_memory(j);
}

int rjpeg_decode_jpeg_header(rjpeg_jpeg *j)
{
	j->marker = RJPEG_MARKER_NONE;
	if (rjpeg_get8(j) != 0xFF)
		return 0;
	int b;
	do
		b = rjpeg_get8(j);
	while (b == 0xFF);
	if (b != 0xD8)
		return 0;
	int m = rjpeg_get_marker(j);
	while (m < 0xC0 || m > 0xC2) {
		if (!rjpeg_process_marker(j, m))
			return 0;
		m = rjpeg_get_marker(j);
	}
	j->progressive = m == 0xC2;
	return rjpeg_process_frame_header(j);
}

int rjpeg_process_scan_header(rjpeg_jpeg *j)
{
	int ls = rjpeg_get16(j);
	if (j->cur >= j->limit)
		return 0;
	int ns = rjpeg_get8(j);
	if (ns < 1 || ns > 4 || ns > j->nf || ls != 6 + 2 * ns)
		return 0;
	j->scan_n = ns;
	for (int i = 0; i < ns; i++) {
		int id = rjpeg_get8(j), q = rjpeg_get8(j), which = -1;
		for (int k = 0; k < j->nf; k++)
			if (j->comp[k].id == id)
				which = k;
		if (which < 0)
			return 0;
		j->comp[which].hd = q >> 4;
		j->comp[which].ha = q & 15;
		if (j->comp[which].hd > 3 || j->comp[which].ha > 3)
			return 0;
		j->order[i] = which;
	}
	j->spec_start = rjpeg_get8(j);
	j->spec_end = rjpeg_get8(j);
	int aa = rjpeg_get8(j);
	j->succ_high = aa >> 4;
	j->succ_low = aa & 15;
	if (!j->progressive) {
		if (j->spec_start != 0 || aa != 0)
			return 0;
		j->spec_end = 63;
		for (int i = 0; i < ns; i++) {
			const rjpeg_component *c = &j->comp[j->order[i]];
			if (!(j->q_mask >> c->tq & 1) || !(j->dc_mask >> c->hd & 1) || !(j->ac_mask >> c->ha & 1))
				return 0;
		}
		return 1;
	}
	if (j->spec_start > 63 || j->spec_end > 63 || j->spec_start > j->spec_end || aa >= 224 ||
		j->succ_low > 13)
		return 0;
	for (int i = 0; i < ns; i++) {
		const rjpeg_component *c = &j->comp[j->order[i]];
		if (j->spec_start > 0 && !(j->ac_mask >> c->ha & 1))
			return 0;
		if (j->spec_start == 0 && j->succ_high == 0 && !(j->dc_mask >> c->hd & 1))
			return 0;
	}
	return 1;
}
