/* TGA decoder. The 18-byte header, id field, colour map and run-length packets
 * are read with a bounded reader: bytes at or past the read limit read as 0. */
#include <formats/rtga.h>

#include "rtga_internal.h"

#include <stdlib.h>
#include <string.h>

enum {
	RTGA_PATH_NONE = 0,
	RTGA_PATH_FAST_ROWS = 1,
	RTGA_PATH_GENERIC = 2,
	RTGA_PATH_INDEXED = 3
};

#define RTGA_MAX_SIDE 16384
#define RTGA_HEADER_BYTES 18

struct rtga_state {
	const uint8_t *buffer;
	uint32_t *image;
	const uint8_t *cur, *limit;
	uint8_t cmap_raw[1024];
	int width, height;
	int comp;
	int bottom_up;
	int colour_mapped;
	int rle;
	int depth;
	int cmap_length, cmap_first, cmap_bits;
	int rgba;
	int path;
	int rows_done_fast;
	int total;
	int pixels_done, column, rows_done;
	int packet_left, packet_repeat;
	int read_next;
	uint8_t raw[4];
	uint32_t pal[256];
	const uint8_t *file_end;
	unsigned avail;
	const image_row_sink *sink;
	uint32_t *row;
	uint32_t *scratch;
	unsigned scratch_cap;
	uint8_t incremental, need_more;
	unsigned max_pixels;
	int kernel;
};

rtga_state *rtga_alloc(void)
{
	rtga_state *s = (rtga_state *)calloc(1, sizeof(rtga_state));
	if (s)
		s->kernel = rtga_best_kernel();
	return s;
}

void rtga_free(rtga_state *state)
{
	if (!state)
		return;
	free(state->image);
	free(state->scratch);
	free(state);
}

void rtga_set_max_pixels(rtga_state *state, unsigned max_pixels)
{
	if (state)
		state->max_pixels = max_pixels;
}

static unsigned rtga_left(const rtga_state *s)
{
	return s->cur < s->limit ? (unsigned)(s->limit - s->cur) : 0u;
}

static uint8_t rtga_get8(rtga_state *s)
{
	if (s->cur >= s->limit)
		return 0;
	return *s->cur++;
}

static unsigned rtga_get16(rtga_state *s)
{
	unsigned lo = rtga_get8(s);
	return lo | (unsigned)rtga_get8(s) << 8;
}

static void rtga_skip(rtga_state *s, unsigned n)
{
	unsigned left = rtga_left(s);
	s->cur += n < left ? n : left;
}

/* More of the file is still to come: the reader must not treat the limit as the end. */
static int rtga_more_to_come(const rtga_state *s)
{
	return s->incremental && s->file_end > s->limit;
}

static int rtga_entry_bytes(int bits)
{
	return (bits + 7) / 8;
}

/* Raw pixel bytes (file order) to an output word. 16-bit data reads as grey and
 * alpha, 8-bit as grey. */
static uint32_t rtga_form_pixel(const rtga_state *s, const uint8_t *r)
{
	uint32_t red, green, blue, alpha;
	switch (s->comp) {
	case 1: red = green = blue = r[0]; alpha = 255; break;
	case 2: red = green = blue = r[0]; alpha = r[1]; break;
	case 3: red = r[2]; green = r[1]; blue = r[0]; alpha = 255; break;
	default: red = r[2]; green = r[1]; blue = r[0]; alpha = r[3]; break;
	}
	if (s->rgba)
		return red | green << 8 | blue << 16 | alpha << 24;
	return blue | green << 8 | red << 16 | alpha << 24;
}

static void rtga_build_pal32(rtga_state *s)
{
	int eb = rtga_entry_bytes(s->cmap_bits);
	for (int i = 0; i < 256; i++) {
		uint8_t px[4] = { 0, 0, 0, 0 };
		int entry = i < s->cmap_length ? i : 0;
		memcpy(px, s->cmap_raw + entry * eb, (size_t)eb);
		s->pal[i] = rtga_form_pixel(s, px);
	}
}

static int rtga_grow_scratch(rtga_state *s, unsigned width)
{
	if (s->scratch_cap >= width)
		return 1;
	uint32_t *row = (uint32_t *)realloc(s->scratch, (size_t)width * 4u);
	if (!row)
		return 0;
	s->scratch = row;
	s->scratch_cap = width;
	return 1;
}

/* Header step: checks, the caller's sink or the whole image, colour map, path.
 * IMAGE_DECODE_OK, IMAGE_DECODE_BAD_INPUT or IMAGE_DECODE_NO_MEMORY. */
static int rtga_begin(rtga_state *s, int rgba)
{
	int id_len = rtga_get8(s);
	int cmap_type = rtga_get8(s);
	int type = rtga_get8(s);
	int cmap_first = (int)rtga_get16(s);
	int cmap_length = (int)rtga_get16(s);
	int cmap_bits = rtga_get8(s);
	rtga_skip(s, 4);
	int width = (int)rtga_get16(s);
	int height = (int)rtga_get16(s);
	int depth = rtga_get8(s);
	int bottom_up = 1;
	if (s->cur < s->limit)
		bottom_up = !(rtga_get8(s) & 0x20);
	int rle = 0;
	if (type >= 9 && type <= 11) {
		rle = 1;
		type -= 8;
	}
	if (width == 0 || height == 0 || type < 1 || type > 3)
		return 0;
	if (depth != 8 && depth != 16 && depth != 24 && depth != 32)
		return 0;
	int data_bits = depth;
	if (cmap_type) {
		if (cmap_length == 0)
			return 0;
		if (cmap_bits != 15 && cmap_bits != 16 && cmap_bits != 24 && cmap_bits != 32)
			return 0;
		data_bits = cmap_bits;
	}
	if (width > RTGA_MAX_SIDE || height > RTGA_MAX_SIDE)
		return 0;
	s->width = width;
	s->height = height;
	/* the cap stands before any allocation, the caller's or ours */
	unsigned cap = s->max_pixels ? s->max_pixels : IMAGE_DEFAULT_MAX_PIXELS;
	if ((uint64_t)width * (uint64_t)height > cap)
		return 0;
	if (s->sink) {
		if (s->sink->begin && !s->sink->begin(s->sink->user, (unsigned)width, (unsigned)height))
			return 0;
		if (!rtga_grow_scratch(s, (unsigned)width))
			return IMAGE_DECODE_NO_MEMORY;
	} else {
		free(s->image);
		s->image = (uint32_t *)malloc((size_t)width * (size_t)height * 4u);
		if (!s->image)
			return IMAGE_DECODE_NO_MEMORY;
	}
	s->comp = data_bits / 8;
	s->bottom_up = bottom_up;
	s->colour_mapped = cmap_type;
	s->rle = rle;
	s->depth = depth;
	s->cmap_length = cmap_length;
	s->cmap_first = cmap_first;
	s->cmap_bits = cmap_bits;
	s->rgba = rgba;
	s->total = width * height;
	s->rows_done_fast = 0;
	s->row = NULL;
	rtga_skip(s, (unsigned)id_len);

	s->pixels_done = s->column = s->rows_done = 0;
	s->packet_left = s->packet_repeat = 0;
	memset(s->raw, 0, sizeof(s->raw));
	s->read_next = 1;
	if (!cmap_type && !rle && (data_bits == 24 || data_bits == 32)) {
		s->path = RTGA_PATH_FAST_ROWS;
		return 1;
	}
	if (cmap_type) {
		rtga_skip(s, (unsigned)cmap_first);
		unsigned cmap_bytes = (unsigned)cmap_length * (unsigned)rtga_entry_bytes(cmap_bits);
		if (rtga_left(s) < cmap_bytes)
			return 0;
		memset(s->cmap_raw, 0, sizeof(s->cmap_raw));
		memcpy(s->cmap_raw, s->cur, cmap_bytes < 1024u ? cmap_bytes : 1024u);
		s->cur += cmap_bytes;
		if (!rle) {
			rtga_build_pal32(s);
			s->path = RTGA_PATH_INDEXED;
			return 1;
		}
	}
	s->path = RTGA_PATH_GENERIC;
	return 1;
}

/* The row that output row y goes into: the sink's, the scratch row, or the image's. */
static uint32_t *rtga_obtain_row(rtga_state *s, int y)
{
	if (!s->sink)
		return s->image + (size_t)y * (size_t)s->width;
	uint32_t *row = NULL;
	if (s->sink->get_row)
		row = s->sink->get_row(s->sink->user, (unsigned)y);
	return row ? row : s->scratch;
}

static void rtga_row_done(rtga_state *s, int y, const uint32_t *row)
{
	if (s->sink && s->sink->row_done)
		s->sink->row_done(s->sink->user, (unsigned)y, row);
}

static int rtga_output_row(const rtga_state *s, int n)
{
	return s->bottom_up ? s->height - 1 - n : n;
}

/* Plain conversion of pixels x..w-1 of a row: the form every target runs, and the
 * tail after the vector steps. */
static void rtga_convert_plain_from(uint32_t *restrict out, const uint8_t *restrict in,
	int x, int w, int comp, int rgba)
{
	if (comp == 4) {
		/* whole words with red and blue exchanged, four at a time */
#if defined(__GNUC__)
		typedef uint32_t rtga_u32x4 __attribute__((vector_size(16)));
		for (; x + 4 <= w; x += 4) {
			rtga_u32x4 v;
			memcpy(&v, in + 4 * x, 16);
			v = (v & 0xFF00FF00u) | (v >> 16 & 0xFFu) | (v & 0xFFu) << 16;
			memcpy(out + x, &v, 16);
		}
#endif
		for (; x < w; x++) {
			uint32_t v;
			memcpy(&v, in + 4 * x, 4);
			out[x] = (v & 0xFF00FF00u) | (v >> 16 & 0xFFu) | (v & 0xFFu) << 16;
		}
		return;
	}
	/* four pixels from three little-endian words at a time */
	in += 3 * x;
	for (; x + 4 <= w; x += 4, in += 12) {
		uint32_t w0, w1, w2, p[4];
		memcpy(&w0, in, 4);
		memcpy(&w1, in + 4, 4);
		memcpy(&w2, in + 8, 4);
		p[0] = w0;
		p[1] = w0 >> 24 | w1 << 8;
		p[2] = w1 >> 16 | w2 << 16;
		p[3] = w2 >> 8;
		for (int k = 0; k < 4; k++) {
			uint32_t v = p[k];
			if (rgba)
				v = (v & 0x0000FF00u) | (v >> 16 & 0xFFu) | (v & 0xFFu) << 16;
			out[x + k] = v | 0xFF000000u;
		}
	}
	for (; x < w; x++, in += 3) {
		uint32_t b = in[0], g = in[1], r = in[2];
		out[x] = (rgba ? r | b << 16 : b | r << 16) | g << 8 | 0xFF000000u;
	}
}

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define RTGA_X86 1

static void rtga_convert_with(int kernel, uint32_t *restrict out, const uint8_t *restrict in,
	int w, int comp, int rgba);

/* The shuffles of one 16-byte lane: four pixels with red and blue exchanged, and
 * four 3-byte pixels spread to words (the alpha byte zero, or-ed in later). */
#define RTGA_SWAP_LANE 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15
#define RTGA_SPREAD_RGBA 2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1
#define RTGA_SPREAD_BGRA 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1

/* Pixels from x on through byte shuffles, four a step, from twelve bytes (each
 * 16-byte load stays inside the row) or sixteen; returns the first pixel it left. */
__attribute__((target("ssse3")))
static int rtga_ssse3_steps(uint32_t *out, const uint8_t *in, int x, int w, int comp, int rgba)
{
	if (comp == 4) {
		const __m128i swap = _mm_setr_epi8(RTGA_SWAP_LANE);
		for (; x + 4 <= w; x += 4) {
			__m128i v = _mm_loadu_si128((const __m128i *)(in + 4 * x));
			_mm_storeu_si128((__m128i *)(out + x), _mm_shuffle_epi8(v, swap));
		}
		return x;
	}
	const __m128i spread = rgba ? _mm_setr_epi8(RTGA_SPREAD_RGBA) : _mm_setr_epi8(RTGA_SPREAD_BGRA);
	const __m128i opaque = _mm_set1_epi32((int)0xFF000000u);
	for (; x + 6 <= w; x += 4) {
		__m128i v = _mm_loadu_si128((const __m128i *)(in + 3 * x));
		_mm_storeu_si128((__m128i *)(out + x), _mm_or_si128(_mm_shuffle_epi8(v, spread), opaque));
	}
	return x;
}

__attribute__((target("ssse3")))
static void rtga_convert_ssse3(uint32_t *out, const uint8_t *in, int w, int comp, int rgba)
{
	int x = rtga_ssse3_steps(out, in, 0, w, comp, rgba);
	rtga_convert_plain_from(out, in, x, w, comp, rgba);
}

/* 32-bit rows, 32 pixels a step, then 8; a row of at least 8 ends with one step
 * over its last 8 pixels, which writes again the same words it overlaps. */
__attribute__((target("avx2")))
static void rtga_swap_avx2(uint32_t *out, const uint8_t *in, int w)
{
	const __m256i swap = _mm256_setr_epi8(RTGA_SWAP_LANE, RTGA_SWAP_LANE);
	int x = 0;
	for (; x + 32 <= w; x += 32) {
		const uint8_t *p = in + 4 * x;
		__m256i a = _mm256_loadu_si256((const __m256i *)p);
		__m256i b = _mm256_loadu_si256((const __m256i *)(p + 32));
		__m256i c = _mm256_loadu_si256((const __m256i *)(p + 64));
		__m256i d = _mm256_loadu_si256((const __m256i *)(p + 96));
		_mm256_storeu_si256((__m256i *)(out + x), _mm256_shuffle_epi8(a, swap));
		_mm256_storeu_si256((__m256i *)(out + x + 8), _mm256_shuffle_epi8(b, swap));
		_mm256_storeu_si256((__m256i *)(out + x + 16), _mm256_shuffle_epi8(c, swap));
		_mm256_storeu_si256((__m256i *)(out + x + 24), _mm256_shuffle_epi8(d, swap));
	}
	for (; x + 8 <= w; x += 8) {
		__m256i v = _mm256_loadu_si256((const __m256i *)(in + 4 * x));
		_mm256_storeu_si256((__m256i *)(out + x), _mm256_shuffle_epi8(v, swap));
	}
	if (x < w && w >= 8) {
		__m256i v = _mm256_loadu_si256((const __m256i *)(in + 4 * (w - 8)));
		_mm256_storeu_si256((__m256i *)(out + w - 8), _mm256_shuffle_epi8(v, swap));
		return;
	}
	x = rtga_ssse3_steps(out, in, x, w, 4, 1);
	rtga_convert_plain_from(out, in, x, w, 4, 1);
}

/* Eight 3-byte pixels from the 28 bytes at p: pixels 0-3 from the 16 bytes at p
 * to the low lane, 4-7 from the 16 at p + 12 to the high lane, then each lane
 * spreads. An insert of the second load, not a permute across the lanes, which
 * costs several steps on processors that split 256-bit work in halves. */
__attribute__((target("avx2")))
static inline __m256i rtga_spread8_avx2(const uint8_t *p, __m256i spread, __m256i opaque)
{
	__m128i lo = _mm_loadu_si128((const __m128i *)p);
	__m128i hi = _mm_loadu_si128((const __m128i *)(p + 12));
	__m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
	return _mm256_or_si256(_mm256_shuffle_epi8(v, spread), opaque);
}

/* Thirty-two 3-byte pixels from the 100 bytes at p, spread to words and put at
 * o by STORE (cached or streaming); reads 'spread' and 'opaque' in scope. */
#define RTGA_SPREAD32_AVX2(STORE, o, p) do { \
	const uint8_t *sp_ = (p); \
	uint32_t *so_ = (o); \
	__m256i a_ = rtga_spread8_avx2(sp_, spread, opaque); \
	__m256i b_ = rtga_spread8_avx2(sp_ + 24, spread, opaque); \
	__m256i c_ = rtga_spread8_avx2(sp_ + 48, spread, opaque); \
	__m256i d_ = rtga_spread8_avx2(sp_ + 72, spread, opaque); \
	STORE((__m256i *)so_, a_); \
	STORE((__m256i *)(so_ + 8), b_); \
	STORE((__m256i *)(so_ + 16), c_); \
	STORE((__m256i *)(so_ + 24), d_); \
} while (0)

/* Eight 3-byte pixels from the 32 bytes at p, the words that hold them ('lanes'
 * says which) moved to the two lanes: for the steps whose load must end at the
 * row's end. */
__attribute__((target("avx2")))
static inline __m256i rtga_spread8_permuted_avx2(const uint8_t *p, __m256i lanes, __m256i spread,
	__m256i opaque)
{
	__m256i v = _mm256_permutevar8x32_epi32(_mm256_loadu_si256((const __m256i *)p), lanes);
	return _mm256_or_si256(_mm256_shuffle_epi8(v, spread), opaque);
}

/* 24-bit rows, 32 pixels a step, then 8, each load inside the row; a row
 * of at least 11 ends with steps over its last pixels whose loads end at the
 * row's end, writing again the same words they overlap. */
__attribute__((target("avx2")))
static void rtga_spread_avx2(uint32_t *out, const uint8_t *in, int w, int rgba)
{
	const __m256i spread = rgba ? _mm256_setr_epi8(RTGA_SPREAD_RGBA, RTGA_SPREAD_RGBA)
		: _mm256_setr_epi8(RTGA_SPREAD_BGRA, RTGA_SPREAD_BGRA);
	const __m256i opaque = _mm256_set1_epi32((int)0xFF000000u);
	int x = 0;
	for (; x + 35 <= w; x += 32) {
		RTGA_SPREAD32_AVX2(_mm256_storeu_si256, out + x, in + 3 * x);
	}
	for (; x + 11 <= w; x += 8)
		_mm256_storeu_si256((__m256i *)(out + x), rtga_spread8_avx2(in + 3 * x, spread, opaque));
	if (x < w && w >= 11) {
		/* up to 10 pixels left, x at least 8: steps whose loads end where their
		 * pixels do, the first only when the last does not reach back to x */
		const __m256i last = _mm256_setr_epi32(2, 3, 4, 0, 5, 6, 7, 0);
		if (w - x > 8)
			_mm256_storeu_si256((__m256i *)(out + x),
				rtga_spread8_permuted_avx2(in + 3 * x - 8, last, spread, opaque));
		_mm256_storeu_si256((__m256i *)(out + w - 8),
			rtga_spread8_permuted_avx2(in + 3 * w - 32, last, spread, opaque));
		return;
	}
	x = rtga_ssse3_steps(out, in, x, w, 3, rgba);
	rtga_convert_plain_from(out, in, x, w, 3, rgba);
}

__attribute__((target("avx2")))
static void rtga_convert_avx2(uint32_t *out, const uint8_t *in, int w, int comp, int rgba)
{
	if (comp == 4)
		rtga_swap_avx2(out, in, w);
	else
		rtga_spread_avx2(out, in, w, rgba);
}

/* The AVX2 conversion with streaming stores, a 64-byte line of sixteen pixels
 * a step: a cached store first reads the line it writes, which for rows that
 * leave the cache anyway is a third more memory traffic than the copy. The
 * pixels before the first whole line and after the last go through the cached
 * converters, so that no line is written partly each way. */
/* How far ahead of its loads the streaming form asks for the file's bytes. */
#define RTGA_PREFETCH 768

__attribute__((target("avx2")))
static void rtga_stream_avx2(uint32_t *out, const uint8_t *in, int w, int comp, int rgba)
{
	const __m256i swap = _mm256_setr_epi8(RTGA_SWAP_LANE, RTGA_SWAP_LANE);
	const __m256i spread = rgba ? _mm256_setr_epi8(RTGA_SPREAD_RGBA, RTGA_SPREAD_RGBA)
		: _mm256_setr_epi8(RTGA_SPREAD_BGRA, RTGA_SPREAD_BGRA);
	const __m256i opaque = _mm256_set1_epi32((int)0xFF000000u);
	int head = (int)((64u - ((uintptr_t)out & 63u)) & 63u) / 4;
	int x = head < w ? head : w;
	if ((uintptr_t)out & 3u) {
		rtga_convert_with(RTGA_KERNEL_AVX2, out, in, w, comp, rgba);
		return;
	}
	if (x)
		rtga_convert_with(RTGA_KERNEL_AVX2, out, in, x, comp, rgba);
	if (comp == 4) {
		for (; x + 16 <= w; x += 16) {
			_mm_prefetch((const char *)in + 4 * x + RTGA_PREFETCH, _MM_HINT_T0);
			__m256i a = _mm256_loadu_si256((const __m256i *)(in + 4 * x));
			__m256i b = _mm256_loadu_si256((const __m256i *)(in + 4 * x + 32));
			if (rgba) {
				a = _mm256_shuffle_epi8(a, swap);
				b = _mm256_shuffle_epi8(b, swap);
			}
			_mm256_stream_si256((__m256i *)(out + x), a);
			_mm256_stream_si256((__m256i *)(out + x + 8), b);
		}
	} else {
		/* each eight pixels read 28 bytes: the last step's end inside the row */
		for (; x + 34 <= w; x += 32) {
			const uint8_t *p = in + 3 * x;
			_mm_prefetch((const char *)p + RTGA_PREFETCH, _MM_HINT_T0);
			_mm_prefetch((const char *)p + RTGA_PREFETCH + 64, _MM_HINT_T0);
			RTGA_SPREAD32_AVX2(_mm256_stream_si256, out + x, p);
		}
		for (; x + 18 <= w; x += 16) {
			_mm256_stream_si256((__m256i *)(out + x), rtga_spread8_avx2(in + 3 * x, spread, opaque));
			_mm256_stream_si256((__m256i *)(out + x + 8),
				rtga_spread8_avx2(in + 3 * x + 24, spread, opaque));
		}
	}
	_mm_sfence();
	if (x < w)
		rtga_convert_with(RTGA_KERNEL_AVX2, out + x, in + comp * x, w - x, comp, rgba);
}
#else
#define RTGA_X86 0
#endif

int rtga_best_kernel(void)
{
#if RTGA_X86
	if (__builtin_cpu_supports("avx2"))
		return RTGA_KERNEL_AVX2;
	if (__builtin_cpu_supports("ssse3"))
		return RTGA_KERNEL_SSSE3;
#endif
	return RTGA_KERNEL_PLAIN;
}

static void rtga_convert_with(int kernel, uint32_t *restrict out, const uint8_t *restrict in,
	int w, int comp, int rgba)
{
	if (comp == 4 && !rgba) {
		memcpy(out, in, (size_t)w * 4u);
		return;
	}
#if RTGA_X86
	if (kernel == RTGA_KERNEL_AVX2) {
		rtga_convert_avx2(out, in, w, comp, rgba);
		return;
	}
	if (kernel == RTGA_KERNEL_SSSE3) {
		rtga_convert_ssse3(out, in, w, comp, rgba);
		return;
	}
#else
	(void)kernel;
#endif
	rtga_convert_plain_from(out, in, 0, w, comp, rgba);
}

static int rtga_clamp_kernel(int kernel)
{
	int best = rtga_best_kernel();
	if (kernel > best)
		return best;
	return kernel < RTGA_KERNEL_PLAIN ? RTGA_KERNEL_PLAIN : kernel;
}

void rtga_convert_pixels(int kernel, uint32_t *out, const uint8_t *in, int w, int comp, int rgba)
{
	if (w > 0)
		rtga_convert_with(rtga_clamp_kernel(kernel), out, in, w, comp, rgba);
}

void rtga_use_kernel(rtga_state *state, int kernel)
{
	if (state)
		state->kernel = rtga_clamp_kernel(kernel);
}

void rtga_stream_pixels(uint32_t *out, const uint8_t *in, int w, int comp, int rgba)
{
	if (w <= 0)
		return;
#if RTGA_X86
	if (rtga_best_kernel() == RTGA_KERNEL_AVX2) {
		rtga_stream_avx2(out, in, w, comp, rgba);
		return;
	}
#endif
	rtga_convert_with(rtga_best_kernel(), out, in, w, comp, rgba);
}

/* Whether the rows go out through streaming stores: only for a picture whose
 * rows could not stay in the cache, and never into the scratch row, which the
 * sink reads straight away. */
#if RTGA_X86
static int rtga_streams(const rtga_state *s, const uint32_t *row)
{
	return s->kernel == RTGA_KERNEL_AVX2 && row != s->scratch &&
		(uint64_t)s->width * (uint64_t)s->height * 4u > RTGA_STREAM_BYTES;
}
#endif

static void rtga_convert_row(const rtga_state *s, uint32_t *restrict out,
	const uint8_t *restrict in)
{
#if RTGA_X86
	if (rtga_streams(s, out)) {
		rtga_stream_avx2(out, in, s->width, s->comp, s->rgba);
		return;
	}
#endif
	rtga_convert_with(s->kernel, out, in, s->width, s->comp, s->rgba);
}

/* Path 1: whole rows of uncompressed 24- and 32-bit pixels. Returns rows converted. */
static int rtga_fast_rows(rtga_state *s, int rows)
{
	int target = s->height - s->rows_done_fast < rows ? s->height : s->rows_done_fast + rows;
	unsigned row_bytes = (unsigned)s->comp * (unsigned)s->width;
	int done = 0;
	while (s->rows_done_fast < target && rtga_left(s) >= row_bytes) {
		int y = rtga_output_row(s, s->rows_done_fast);
		uint32_t *row = rtga_obtain_row(s, y);
		rtga_convert_row(s, row, s->cur);
		s->cur += row_bytes;
		rtga_row_done(s, y, row);
		s->rows_done_fast++;
		done++;
	}
	if (s->rows_done_fast >= target || rtga_more_to_come(s))
		return done;
	/* the file is short: the rows it lacks come out black */
	uint32_t fill = s->comp == 4 ? 0u : 0xFF000000u;
	while (s->rows_done_fast < s->height) {
		int y = rtga_output_row(s, s->rows_done_fast);
		uint32_t *row = rtga_obtain_row(s, y);
		for (int x = 0; x < s->width; x++)
			row[x] = fill;
		rtga_row_done(s, y, row);
		s->rows_done_fast++;
		done++;
	}
	s->cur = s->limit;
	return done;
}

static void rtga_put_pixel(rtga_state *s, uint32_t px)
{
	int y = rtga_output_row(s, s->rows_done);
	if (!s->row)
		s->row = rtga_obtain_row(s, y);
	s->row[s->column++] = px;
	s->pixels_done++;
	if (s->column == s->width) {
		rtga_row_done(s, y, s->row);
		s->row = NULL;
		s->column = 0;
		s->rows_done++;
	}
}

/* Path 3: uncompressed 8-bit indices through the ready-made palette. */
static int rtga_indexed_pixels(rtga_state *s, int count)
{
	int target = s->total - s->pixels_done < count ? s->total : s->pixels_done + count;
	int done = 0;
	int wait = rtga_more_to_come(s);
	while (s->pixels_done < target) {
		if (wait && s->cur >= s->limit)
			break;
		rtga_put_pixel(s, s->pal[rtga_get8(s)]);
		done++;
	}
	return done;
}

static void rtga_read_pixel(rtga_state *s)
{
	if (s->colour_mapped) {
		int index = rtga_get8(s);
		if (index >= s->cmap_length)
			index = 0;
		int eb = rtga_entry_bytes(s->cmap_bits);
		memset(s->raw, 0, sizeof(s->raw));
		memcpy(s->raw, s->cmap_raw + index * eb, (size_t)eb);
		return;
	}
	int n = s->depth / 8;
	for (int i = 0; i < n; i++)
		s->raw[i] = rtga_get8(s);
}

/* Path 2: run-length packets and every other pixel kind, one pixel at a time. */
static int rtga_generic_pixels(rtga_state *s, int count)
{
	int target = s->total - s->pixels_done < count ? s->total : s->pixels_done + count;
	int done = 0;
	int wait = rtga_more_to_come(s);
	while (s->pixels_done < target) {
		if (wait && rtga_left(s) < 5)
			break;
		if (s->rle) {
			if (s->packet_left == 0) {
				int h = rtga_get8(s);
				s->packet_left = (h & 0x7F) + 1;
				s->packet_repeat = h >> 7;
				rtga_read_pixel(s);
			} else if (!s->packet_repeat) {
				rtga_read_pixel(s);
			}
		} else {
			rtga_read_pixel(s);
		}
		rtga_put_pixel(s, rtga_form_pixel(s, s->raw));
		if (s->packet_left > 0)
			s->packet_left--;
		done++;
	}
	s->read_next = 0;
	return done;
}

static void rtga_reset_stream(rtga_state *s)
{
	s->sink = NULL;
	s->row = NULL;
	s->path = RTGA_PATH_NONE;
	s->buffer = NULL;
}

int rtga_decode_rows(rtga_state *state, const uint8_t *data, unsigned length, int rgba,
	const image_row_sink *sink, int *width, int *height)
{
	if (width)
		*width = 0;
	if (height)
		*height = 0;
	if (!state || !data || !sink || length < RTGA_HEADER_BYTES)
		return 0;
	free(state->image);
	state->image = NULL;
	state->incremental = state->need_more = 0;
	state->path = RTGA_PATH_NONE;
	state->buffer = data;
	state->cur = data;
	state->limit = state->file_end = data + length;
	state->avail = 0;
	state->width = state->height = 0;
	state->sink = sink;
	int ok = rtga_begin(state, rgba);
	if (width)
		*width = state->width;
	if (height)
		*height = state->height;
	if (ok == IMAGE_DECODE_OK) {
		if (state->path == RTGA_PATH_FAST_ROWS)
			rtga_fast_rows(state, state->height);
		else if (state->path == RTGA_PATH_INDEXED)
			rtga_indexed_pixels(state, state->total);
		else
			rtga_generic_pixels(state, state->total);
	}
	rtga_reset_stream(state);
	return ok;
}

int rtga_set_buf_ptr(rtga_state *state, void *buffer)
{
	if (!state)
		return 0;
	free(state->image);
	state->image = NULL;
	state->path = RTGA_PATH_NONE;
	state->buffer = (const uint8_t *)buffer;
	state->file_end = NULL;
	return 1;
}

static void rtga_raise_limit(rtga_state *s)
{
	if (!s->file_end || !s->buffer)
		return;
	unsigned whole = (unsigned)(s->file_end - s->buffer);
	const uint8_t *limit = s->buffer + (s->avail < whole ? s->avail : whole);
	if (limit > s->limit)
		s->limit = limit;
}

void rtga_set_avail(rtga_state *state, unsigned available)
{
	if (!state)
		return;
	state->incremental = 1;
	if (available > state->avail)
		state->avail = available;
	rtga_raise_limit(state);
}

int rtga_need_more(const rtga_state *state)
{
	return state ? state->need_more : 0;
}

static unsigned rtga_header_span(const uint8_t *data)
{
	unsigned cmap_length = (unsigned)data[5] | (unsigned)data[6] << 8;
	return RTGA_HEADER_BYTES + data[0] + cmap_length * (unsigned)rtga_entry_bytes(data[7]);
}

int rtga_header_ready(const uint8_t *data, unsigned length)
{
	if (!data || length < RTGA_HEADER_BYTES)
		return 0;
	int type = data[2];
	if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11)
		return 0;
	unsigned width = (unsigned)data[12] | (unsigned)data[13] << 8;
	unsigned height = (unsigned)data[14] | (unsigned)data[15] << 8;
	if (!width || !height)
		return 0;
	return length >= rtga_header_span(data);
}

/* Stepwise: the header on the first call, then a bounded slice per call. */
static int rtga_process_header(rtga_state *s, uint32_t **image, int size,
	unsigned *width, unsigned *height, int rgba)
{
	*image = NULL;
	if (size < 0 || !s->buffer)
		return -2;
	s->file_end = s->buffer + size;
	s->cur = s->buffer;
	s->sink = NULL;
	if (s->incremental) {
		unsigned avail = s->avail < (unsigned)size ? s->avail : (unsigned)size;
		s->limit = s->buffer + avail;
		if (avail < RTGA_HEADER_BYTES ||
			(avail < rtga_header_span(s->buffer) && (unsigned)size >= rtga_header_span(s->buffer))) {
			s->need_more = 1;
			return 2;
		}
	} else {
		s->limit = s->file_end;
	}
	int begun = rtga_begin(s, rgba);
	if (begun != IMAGE_DECODE_OK) {
		free(s->image);
		s->image = NULL;
		s->path = RTGA_PATH_NONE;
		return begun == IMAGE_DECODE_NO_MEMORY ? IMAGE_PROCESS_NO_MEMORY : IMAGE_PROCESS_BAD_INPUT;
	}
	if (width)
		*width = (unsigned)s->width;
	if (height)
		*height = (unsigned)s->height;
	return 0;
}

int rtga_process_image(rtga_state *state, uint32_t **image, int size,
	unsigned *width, unsigned *height, int rgba)
{
	if (!state || !image)
		return -2;
	if (state->path == RTGA_PATH_NONE)
		return rtga_process_header(state, image, size, width, height, rgba);
	*image = NULL;
	int finished;
	if (state->path == RTGA_PATH_FAST_ROWS) {
		if (width)
			*width = (unsigned)state->width;
		if (height)
			*height = (unsigned)state->height;
		int rows = 65536 / state->width;
		int done = rtga_fast_rows(state, rows > 1 ? rows : 1);
		if (rtga_more_to_come(state) && done == 0) {
			state->need_more = 1;
			return 2;
		}
		state->need_more = 0;
		finished = state->rows_done_fast >= state->height;
	} else {
		int done = state->path == RTGA_PATH_INDEXED ? rtga_indexed_pixels(state, 65536)
			: rtga_generic_pixels(state, 65536);
		if (rtga_more_to_come(state)) {
			state->need_more = done == 0;
			if (done == 0)
				return 2;
		}
		finished = state->pixels_done >= state->total;
	}
	if (!finished)
		return 0;
	*image = state->image;
	state->image = NULL;
	state->path = RTGA_PATH_NONE;
	return 1;
}
