/* 16-bit windowed-sinc resampler: the float resampler's design in fixed
 * point. Coefficients carry 30 fractional bits, histories hold 16-bit
 * samples, dot products are exact 64-bit sums rounded once and saturated. */
#include <audio/audio_resampler.h>
#include <memalign.h>

#include <math.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>

#include "sinc_internal.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define I16_AVX2 1
#else
#define I16_AVX2 0
#endif

/* The kernels take the channel count (2: interleaved stereo, 1: mono) as a
 * constant argument; each is inlined into a stereo and a mono form, and the
 * mono form is the left channel's arithmetic of the stereo one. */
#define I16_INLINE static inline __attribute__((always_inline))

static const sinc_profile_t i16_profiles[5] = {
	{0, 2, 12, 10, 0.98, 5.5},
	{0, 4, 12, 10, 0.98, 5.5},
	{1, 8, 8, 16, 0.825, 5.5},
	{1, 32, 10, 14, 0.90, 10.5},
	{1, 128, 10, 14, 0.962, 14.5},
};
static const sinc_profile_t i16_profile_hq = {1, 192, 10, 14, 0.962, 16.0};

static int32_t i16_round(double x)
{
	double v = x * 1073741824.0;
	v = v >= 0 ? floor(v + 0.5) : ceil(v - 0.5);
	if (v >= 2147483647.0)
		return INT32_MAX;
	if (v <= -2147483648.0)
		return INT32_MIN;
	return (int32_t)v;
}

/* I0(x) summed until a term falls below 1e-21 of the sum */
static double i16_besseli0(double x)
{
	double sum = 1, term = 1, q = (x / 2) * (x / 2);
	for (int k = 1; k < 1000; k++)
	{
		term *= q / ((double)k * k);
		sum += term;
		if (term < 1e-21 * sum)
			break;
	}
	return sum;
}

static double i16_kaiser(int p, int n, int phases, int taps, double beta, double i0beta, double cutoff)
{
	const double pi = 3.14159265358979323846;
	double y = 2.0 * ((double)p + (double)phases * n) / ((double)phases * taps) - 1.0;
	double angle = pi * cutoff * (taps / 2.0) * y;
	double s = fabs(angle) < 1e-11 ? 1.0 : sin(angle) / angle;
	return cutoff * s * i16_besseli0(beta * sqrt(fmax(0.0, 1.0 - y * y))) / i0beta;
}

void sinc_i16_init_table_kaiser(int32_t *table, int phases, int taps, double beta, double cutoff)
{
	double i0beta = i16_besseli0(beta);
	for (int p = 0; p < phases; p++)
		for (int n = 0; n < taps; n++)
			table[2 * taps * p + n] = i16_round(i16_kaiser(p, n, phases, taps, beta, i0beta, cutoff));
	for (int p = 0; p < phases; p++)
		for (int n = 0; n < taps; n++)
		{
			int64_t next = p + 1 < phases ? table[2 * taps * (p + 1) + n]
				: i16_round(i16_kaiser(phases, n, phases, taps, beta, i0beta, cutoff));
			table[2 * taps * p + taps + n] = (int32_t)(next - table[2 * taps * p + n]);
		}
}

/* The sum / 2^30 rounded half away from zero and saturated. Below zero the
 * floor of (s + 2^29 - 1) / 2^30 is the rounding away from zero, so the sign
 * only takes one off the bias, without a branch (the sign of audio is no
 * pattern a predictor follows). */
static int16_t i16_output(int64_t s)
{
	int64_t v = (s + (1 << 29) + (s >> 63)) >> 30;
	return (int16_t)(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

/* Exact 64-bit dot products of one output frame. Integer sums do not depend on
 * their order, so two partial sums per channel keep the multiplier busy. */
I16_INLINE void i16_dot_n(const int32_t *c, const int16_t *l, const int16_t *r, uint32_t taps,
	int64_t *out_l, int64_t *out_r, int ch)
{
	int64_t l0 = 0, l1 = 0, r0 = 0, r1 = 0;
	for (uint32_t n = 0; n < taps; n += 2)
	{
		l0 += (int64_t)c[n] * l[n];
		if (ch == 2)
			r0 += (int64_t)c[n] * r[n];
		l1 += (int64_t)c[n + 1] * l[n + 1];
		if (ch == 2)
			r1 += (int64_t)c[n + 1] * r[n + 1];
	}
	*out_l = l0 + l1;
	if (ch == 2)
		*out_r = r0 + r1;
}

/* The same with coefficients between phases: row + (delta x frac) / 2^bits,
 * the quotient truncated toward zero (a negative product is raised by
 * 2^bits - 1 before the floor shift). */
I16_INLINE void i16_dot_interp_n(const int32_t *row, const int32_t *delta, uint32_t frac,
	uint32_t bits, const int16_t *l, const int16_t *r, uint32_t taps, int64_t *out_l,
	int64_t *out_r, int ch)
{
	int64_t sl = 0, sr = 0, round = ((int64_t)1 << bits) - 1;
	for (uint32_t n = 0; n < taps; n++)
	{
		int64_t v = (int64_t)delta[n] * frac;
		int64_t c = row[n] + ((v + (round & (v >> 63))) >> bits);
		sl += c * l[n];
		if (ch == 2)
			sr += c * r[n];
	}
	*out_l = sl;
	if (ch == 2)
		*out_r = sr;
}

/* The stereo and mono forms the kernel calls */
#define I16_PLAIN_FORMS(SUFFIX, CH)                                                      \
	static void i16_dot##SUFFIX(const int32_t *c, const int16_t *l, const int16_t *r,    \
		uint32_t taps, int64_t *out_l, int64_t *out_r)                                   \
	{                                                                                    \
		i16_dot_n(c, l, r, taps, out_l, out_r, CH);                                      \
	}                                                                                    \
	static void i16_dot_interp##SUFFIX(const int32_t *row, const int32_t *delta,         \
		uint32_t frac, uint32_t bits, const int16_t *l, const int16_t *r, uint32_t taps, \
		int64_t *out_l, int64_t *out_r)                                                  \
	{                                                                                    \
		i16_dot_interp_n(row, delta, frac, bits, l, r, taps, out_l, out_r, CH);          \
	}
I16_PLAIN_FORMS(, 2)
I16_PLAIN_FORMS(_mono, 1)

/* The vector kernel takes its input in chunks of at most I16_CHUNK frames.
 * Each chunk is laid out once, widened, newest first, before the window the
 * ring holds: w[n - 1 - i] = input i, w[n ...] = the window, so the window
 * after j entered frames starts at w + n - j. The samples are not stored
 * again per frame, and no load of a window waits for a store just made. */
#define I16_CHUNK 512u

static size_t i16_wide_span(uint32_t taps)
{
	return I16_CHUNK + (size_t)taps + 8;
}

#if I16_AVX2
/* The same sums in 256-bit vectors, eight taps a step, over histories widened
 * to 32 bits (the chunks above). The signed 32 x 32-bit multiply of the low
 * halves of 64-bit lanes gives exact products: the even taps as loaded, the odd ones from the
 * coefficients shifted down into the low halves and from the samples one
 * further on. Integer sums do not depend on their order, so the results are
 * those of the plain forms. */
#define I16_LOAD(p) _mm256_loadu_si256((const __m256i *)(const void *)(p))

__attribute__((target("avx2"))) I16_INLINE void i16_avx2_taps(__m256i c, const int32_t *l,
	const int32_t *r, __m256i acc[4], int ch)
{
	__m256i co = _mm256_srli_epi64(c, 32);
	acc[0] = _mm256_add_epi64(acc[0], _mm256_mul_epi32(c, I16_LOAD(l)));
	acc[1] = _mm256_add_epi64(acc[1], _mm256_mul_epi32(co, I16_LOAD(l + 1)));
	if (ch == 2)
	{
		acc[2] = _mm256_add_epi64(acc[2], _mm256_mul_epi32(c, I16_LOAD(r)));
		acc[3] = _mm256_add_epi64(acc[3], _mm256_mul_epi32(co, I16_LOAD(r + 1)));
	}
}

/* The lane sums of a and b: [sum a, sum b] */
__attribute__((target("avx2"))) I16_INLINE __m128i i16_avx2_sum2(__m256i a, __m256i b)
{
	__m256i t = _mm256_add_epi64(_mm256_unpacklo_epi64(a, b), _mm256_unpackhi_epi64(a, b));
	return _mm_add_epi64(_mm256_castsi256_si128(t), _mm256_extracti128_si256(t, 1));
}

/* One frame's sums from the four accumulators of i16_avx2_taps: [left, right] */
__attribute__((target("avx2"))) I16_INLINE __m128i i16_avx2_fold(__m256i acc[4])
{
	return i16_avx2_sum2(_mm256_add_epi64(acc[0], acc[1]), _mm256_add_epi64(acc[2], acc[3]));
}

/* The lane sums of a[0], b[0], a[1], b[1] (the four lanes of each added
 * pairwise, then the halves): one vector of four sums */
__attribute__((target("avx2"))) I16_INLINE __m256i i16_avx2_sum4(__m256i a0, __m256i b0, __m256i a1, __m256i b1)
{
	__m256i u = _mm256_add_epi64(_mm256_unpacklo_epi64(a0, b0), _mm256_unpackhi_epi64(a0, b0));
	__m256i v = _mm256_add_epi64(_mm256_unpacklo_epi64(a1, b1), _mm256_unpackhi_epi64(a1, b1));
	return _mm256_add_epi64(_mm256_permute2x128_si256(u, v, 0x20), _mm256_permute2x128_si256(u, v, 0x31));
}

/* i16_output on each 64-bit lane: the sum / 2^30 rounded half away from zero
 * and saturated; the four results are the low four 16-bit lanes. For sums
 * within 2^60 either side of zero the quotient (s + 2^29 + sign) / 2^30 fits
 * 32 bits, so the low half of the logical shift is the arithmetic one's, and
 * the pack to 16 bits saturates it as the plain form's bounds do. Every sum
 * of products lies there: a filter's coefficients are at most its cutoff x
 * 2^30 and its taps x cutoff stay below 2^9 (the taps grow as the cutoff
 * falls), so with 16-bit samples a sum stays below 2^54. */
__attribute__((target("avx2"))) I16_INLINE __m128i i16_avx2_output(__m256i s)
{
	__m256i neg = _mm256_cmpgt_epi64(_mm256_setzero_si256(), s);
	__m256i v = _mm256_add_epi64(_mm256_add_epi64(s, neg), _mm256_set1_epi64x(1 << 29));
	v = _mm256_permutevar8x32_epi32(_mm256_srli_epi64(v, 30), _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
	return _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_castsi256_si128(v));
}

/* The low n 16-bit lanes of v to out */
__attribute__((target("avx2"))) I16_INLINE void i16_store(int16_t *out, __m128i v, int n)
{
	int16_t h[8];
	memcpy(h, &v, sizeof(h));
	memcpy(out, h, (size_t)n * sizeof(*out));
}

/* One frame's sums: [left, right] (mono: [left, 0]) */
__attribute__((target("avx2"))) I16_INLINE __m128i i16_dot_avx2_n(const int32_t *c,
	const int32_t *l, const int32_t *r, uint32_t taps, int ch)
{
	__m256i acc[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
		_mm256_setzero_si256()};
	for (uint32_t n = 0; n < taps; n += 8)
		i16_avx2_taps(I16_LOAD(c + n), l + n, r + n, acc, ch);
	return i16_avx2_fold(acc);
}

/* Two output frames at one history position (upsampling): rows c and c2 over
 * the same samples, which are loaded once. The sums: left and right of the
 * first frame, then of the second (mono: the two frames' sums). */
__attribute__((target("avx2"))) I16_INLINE __m256i i16_dot2_avx2_n(const int32_t *c,
	const int32_t *c2, const int32_t *l, const int32_t *r, uint32_t taps, int ch)
{
	__m256i a0 = _mm256_setzero_si256(), a1 = a0, a2 = a0, a3 = a0;
	for (uint32_t n = 0; n < taps; n += 8)
	{
		__m256i sl = I16_LOAD(l + n), slo = I16_LOAD(l + n + 1), sr = sl, sro = slo;
		__m256i x = I16_LOAD(c + n), y = I16_LOAD(c2 + n);
		__m256i xo = _mm256_srli_epi64(x, 32), yo = _mm256_srli_epi64(y, 32);
		if (ch == 2)
		{
			sr = I16_LOAD(r + n);
			sro = I16_LOAD(r + n + 1);
		}
		a0 = _mm256_add_epi64(a0, _mm256_add_epi64(_mm256_mul_epi32(x, sl), _mm256_mul_epi32(xo, slo)));
		if (ch == 2)
			a1 = _mm256_add_epi64(a1, _mm256_add_epi64(_mm256_mul_epi32(x, sr), _mm256_mul_epi32(xo, sro)));
		a2 = _mm256_add_epi64(a2, _mm256_add_epi64(_mm256_mul_epi32(y, sl), _mm256_mul_epi32(yo, slo)));
		if (ch == 2)
			a3 = _mm256_add_epi64(a3, _mm256_add_epi64(_mm256_mul_epi32(y, sr), _mm256_mul_epi32(yo, sro)));
	}
	if (ch == 2)
		return i16_avx2_sum4(a0, a1, a2, a3);
	return _mm256_castsi128_si256(i16_avx2_sum2(a0, a2));
}

/* One channel of four frames at two neighbouring positions (exact 2x): rows
 * x and y over l, the newer position's window, and over the older one a
 * sample on (the chunk's layout holds both whole). acc: the older position's
 * sums of x and y, then the newer's. */
__attribute__((target("avx2"))) I16_INLINE void i16_dot4_channel(const int32_t *x, const int32_t *y,
	const int32_t *l, uint32_t taps, __m256i acc[4])
{
	for (uint32_t n = 0; n < taps; n += 8)
	{
		__m256i cx = I16_LOAD(x + n), cy = I16_LOAD(y + n);
		__m256i cxo = _mm256_srli_epi64(cx, 32), cyo = _mm256_srli_epi64(cy, 32);
		__m256i s0 = I16_LOAD(l + n), s1 = I16_LOAD(l + n + 1), s2 = I16_LOAD(l + n + 2);
		acc[2] = _mm256_add_epi64(acc[2], _mm256_add_epi64(_mm256_mul_epi32(cx, s0), _mm256_mul_epi32(cxo, s1)));
		acc[3] = _mm256_add_epi64(acc[3], _mm256_add_epi64(_mm256_mul_epi32(cy, s0), _mm256_mul_epi32(cyo, s1)));
		acc[0] = _mm256_add_epi64(acc[0], _mm256_add_epi64(_mm256_mul_epi32(cx, s1), _mm256_mul_epi32(cxo, s2)));
		acc[1] = _mm256_add_epi64(acc[1], _mm256_add_epi64(_mm256_mul_epi32(cy, s1), _mm256_mul_epi32(cyo, s2)));
	}
}

/* The four sums a pass of two positions makes (older, then newer; each row
 * x, then y; per channel a and b), rounded to 4 x CH output samples: the
 * older position's frames first, each frame's channels in order */
__attribute__((target("avx2"))) I16_INLINE void i16_dot4_store(const __m256i a[4], const __m256i b[4],
	int16_t *out, int ch)
{
	if (ch == 1)
	{
		i16_store(out, i16_avx2_output(i16_avx2_sum4(a[0], a[1], a[2], a[3])), 4);
		return;
	}
	__m128i older = i16_avx2_output(i16_avx2_sum4(a[0], b[0], a[1], b[1]));
	__m128i newer = i16_avx2_output(i16_avx2_sum4(a[2], b[2], a[3], b[3]));
	_mm_storeu_si128((__m128i *)(void *)out, _mm_unpacklo_epi64(older, newer));
}

/* Four frames at two neighbouring positions, rows x and y at each, to out
 * (i16_dot4_store). One channel at a time keeps the sums in registers; the
 * pass pays one clock step and one rounding for four frames. */
__attribute__((target("avx2"))) I16_INLINE void i16_dot4_avx2_n(const int32_t *x, const int32_t *y,
	const int32_t *l, const int32_t *r, uint32_t taps, int16_t *out, int ch)
{
	__m256i a[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
		_mm256_setzero_si256()};
	__m256i b[4] = {a[0], a[0], a[0], a[0]};
	i16_dot4_channel(x, y, l, taps, a);
	if (ch == 2)
		i16_dot4_channel(x, y, r, taps, b);
	i16_dot4_store(a, b, out, ch);
}

/* Rows symmetric about their middle, as the filter's phases at a whole
 * input period and half of it are: c[j] = c[taps - j] (the row at a whole
 * period, its middle a tap) and c[j] = c[taps - 1 - j] (at half of one) */
static int i16_row_even(const int32_t *c, uint32_t taps)
{
	for (uint32_t j = 1; j < taps / 2; j++)
		if (c[j] != c[taps - j])
			return 0;
	return 1;
}

static int i16_row_odd(const int32_t *c, uint32_t taps)
{
	for (uint32_t j = 0; j < taps / 2; j++)
		if (c[j] != c[taps - 1 - j])
			return 0;
	return 1;
}

/* The count samples of w in reverse order: v[i] = w[count - 1 - i] */
__attribute__((target("avx2"))) static void i16_reverse(const int32_t *w, int32_t *v, uint32_t count)
{
	const __m256i back = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
	uint32_t i = 0;
	for (; i + 8 <= count; i += 8)
		_mm256_storeu_si256((__m256i *)(void *)(v + i),
			_mm256_permutevar8x32_epi32(I16_LOAD(w + count - 8 - i), back));
	for (; i < count; i++)
		v[i] = w[count - 1 - i];
}

/* Products of the even and the odd 32-bit lanes of c and p, into acc */
__attribute__((target("avx2"))) I16_INLINE __m256i i16_avx2_pairs(__m256i acc, __m256i c, __m256i co, __m256i p)
{
	return _mm256_add_epi64(acc, _mm256_add_epi64(_mm256_mul_epi32(c, p),
		_mm256_mul_epi32(co, _mm256_srli_epi64(p, 32))));
}

/* i16_dot4_channel for symmetric rows, x even and y odd (i16_row_even,
 * i16_row_odd): each coefficient takes the sum of the two samples it meets,
 * so half the multiplies. w + b is the newer window; v is the chunk's layout
 * reversed (its last index m), where the samples of a window from its far end
 * inward lie in order. The even row's pairs take its first coefficient twice,
 * against the sample just past the window, and its middle one not at all:
 * both mended after the sums (integer sums in any order are the same). */
__attribute__((target("avx2"))) I16_INLINE void i16_dot4_sym_channel(const int32_t *x, const int32_t *y,
	const int32_t *w, const int32_t *v, uint32_t m, uint32_t b, uint32_t taps, __m256i acc[4])
{
	const int32_t *wn = w + b, *vo = v + (m - b - taps - 1);
	for (uint32_t j = 0; j < taps / 2; j += 8)
	{
		__m256i cx = I16_LOAD(x + j), cy = I16_LOAD(y + j);
		__m256i cxo = _mm256_srli_epi64(cx, 32), cyo = _mm256_srli_epi64(cy, 32);
		__m256i sn = I16_LOAD(wn + j), so = I16_LOAD(wn + 1 + j);
		__m256i v0 = I16_LOAD(vo + j), v1 = I16_LOAD(vo + 1 + j), v2 = I16_LOAD(vo + 2 + j);
		acc[0] = i16_avx2_pairs(acc[0], cx, cxo, _mm256_add_epi32(so, v0));
		acc[1] = i16_avx2_pairs(acc[1], cy, cyo, _mm256_add_epi32(so, v1));
		acc[2] = i16_avx2_pairs(acc[2], cx, cxo, _mm256_add_epi32(sn, v1));
		acc[3] = i16_avx2_pairs(acc[3], cy, cyo, _mm256_add_epi32(sn, v2));
	}
	acc[0] = _mm256_add_epi64(acc[0], _mm256_setr_epi64x((int64_t)x[taps / 2] * wn[1 + taps / 2]
		- (int64_t)x[0] * wn[1 + taps], 0, 0, 0));
	acc[2] = _mm256_add_epi64(acc[2], _mm256_setr_epi64x((int64_t)x[taps / 2] * wn[taps / 2]
		- (int64_t)x[0] * wn[taps], 0, 0, 0));
}

/* i16_dot4_avx2_n over symmetric rows: windows at b in the layouts wl, wr,
 * their reversals vl, vr (last index m) */
__attribute__((target("avx2"))) I16_INLINE void i16_dot4_sym_avx2_n(const int32_t *x, const int32_t *y,
	const int32_t *wl, const int32_t *wr, const int32_t *vl, const int32_t *vr, uint32_t m, uint32_t b,
	uint32_t taps, int16_t *out, int ch)
{
	__m256i a[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
		_mm256_setzero_si256()};
	__m256i c[4] = {a[0], a[0], a[0], a[0]};
	i16_dot4_sym_channel(x, y, wl, vl, m, b, taps, a);
	if (ch == 2)
		i16_dot4_sym_channel(x, y, wr, vr, m, b, taps, c);
	i16_dot4_store(a, c, out, ch);
}

/* Coefficients between phases in 32-bit lanes, for tables whose interpolated
 * coefficients stay within 32 bits (i16_vector_fits) and bits <= 16. With
 * delta = 2^16 dh + dl (dl unsigned) the truncated quotient is
 * dh x frac x 2^(16 - bits) + (dl x frac + round) >> bits, round = 2^bits - 1
 * for a negative delta: the first term divides exactly and both fit 32 bits. */
__attribute__((target("avx2"))) I16_INLINE __m128i i16_dot_interp_avx2_n(const int32_t *row,
	const int32_t *delta, uint32_t frac, uint32_t bits, const int32_t *l, const int32_t *r,
	uint32_t taps, int ch)
{
	__m256i acc[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
		_mm256_setzero_si256()};
	const __m256i f = _mm256_set1_epi32((int)frac);
	const __m256i fh = _mm256_set1_epi32((int)(frac << (16 - bits)));
	const __m256i low = _mm256_set1_epi32(0xFFFF);
	const __m128i down = _mm_cvtsi32_si128((int)bits), up = _mm_cvtsi32_si128((int)(32 - bits));
	for (uint32_t n = 0; n < taps; n += 8)
	{
		__m256i d = I16_LOAD(delta + n);
		__m256i hi = _mm256_mullo_epi32(_mm256_srai_epi32(d, 16), fh);
		__m256i round = _mm256_srl_epi32(_mm256_srai_epi32(d, 31), up);
		__m256i lo = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(d, low), f), round);
		__m256i c = _mm256_add_epi32(I16_LOAD(row + n), _mm256_add_epi32(hi, _mm256_srl_epi32(lo, down)));
		i16_avx2_taps(c, l + n, r + n, acc, ch);
	}
	return i16_avx2_fold(acc);
}

/* The coefficients of 8 taps between phases from split rows (i16_split) */
__attribute__((target("avx2"))) I16_INLINE __m256i i16_split_coefs(const int32_t *row, __m256i f,
	__m128i down, uint32_t taps)
{
	__m256i low = _mm256_sra_epi32(_mm256_madd_epi16(I16_LOAD(row + taps), f), down);
	return _mm256_add_epi32(I16_LOAD(row), _mm256_add_epi32(_mm256_madd_epi16(I16_LOAD(row + 2 * taps), f), low));
}

/* The same from split rows (i16_split): the delta's two parts multiplied by
 * frac in 16 x 16-bit multiply-adds, the low part's with its round, which
 * spares the splitting of each delta and the 32-bit multiplies. */
__attribute__((target("avx2"))) I16_INLINE __m128i i16_dot_split_avx2_n(const int32_t *row,
	uint32_t frac, uint32_t bits, const int32_t *l, const int32_t *r, uint32_t taps, int ch)
{
	__m256i acc[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
		_mm256_setzero_si256()};
	const __m256i f = _mm256_set1_epi32((int)(frac | (((1u << bits) - 1) << 16)));
	const __m128i down = _mm_cvtsi32_si128((int)bits);
	for (uint32_t n = 0; n < taps; n += 8)
		i16_avx2_taps(i16_split_coefs(row + n, f, down, taps), l + n, r + n, acc, ch);
	return i16_avx2_fold(acc);
}

/* Two frames from split rows, each at its own phase and history position, in
 * one pass: left and right of the first, then of the second (mono: the two
 * frames' sums). A frame alone keeps fewer chains of sums and pays the
 * frame's fold and rounding alone. */
__attribute__((target("avx2"))) I16_INLINE __m256i i16_dot_split2_avx2_n(const int32_t *row,
	uint32_t frac, const int32_t *row2, uint32_t frac2, uint32_t bits, const int32_t *l,
	const int32_t *r, const int32_t *l2, const int32_t *r2, uint32_t taps, int ch)
{
	__m256i a[8] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
		_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
		_mm256_setzero_si256()};
	const uint32_t round = ((1u << bits) - 1) << 16;
	const __m256i f = _mm256_set1_epi32((int)(frac | round)), f2 = _mm256_set1_epi32((int)(frac2 | round));
	const __m128i down = _mm_cvtsi32_si128((int)bits);
	for (uint32_t n = 0; n < taps; n += 8)
	{
		i16_avx2_taps(i16_split_coefs(row + n, f, down, taps), l + n, r + n, a, ch);
		i16_avx2_taps(i16_split_coefs(row2 + n, f2, down, taps), l2 + n, r2 + n, a + 4, ch);
	}
	if (ch == 2)
		return i16_avx2_sum4(_mm256_add_epi64(a[0], a[1]), _mm256_add_epi64(a[2], a[3]),
			_mm256_add_epi64(a[4], a[5]), _mm256_add_epi64(a[6], a[7]));
	return _mm256_castsi128_si256(i16_avx2_sum2(_mm256_add_epi64(a[0], a[1]), _mm256_add_epi64(a[4], a[5])));
}

/* n (a multiple of 8) samples widened to 32 bits, and back */
__attribute__((target("avx2"))) static void i16_widen(const int16_t *from, int32_t *to, uint32_t n)
{
	for (uint32_t i = 0; i < n; i += 8)
		_mm256_storeu_si256((__m256i *)(void *)(to + i),
			_mm256_cvtepi16_epi32(_mm_loadu_si128((const __m128i *)(const void *)(from + i))));
}

__attribute__((target("avx2"))) static void i16_narrow(const int32_t *from, int16_t *to, uint32_t n)
{
	for (uint32_t i = 0; i < n; i += 8)
	{
		__m256i v = I16_LOAD(from + i);
		_mm_storeu_si128((__m128i *)(void *)(to + i),
			_mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
	}
}

__attribute__((target("avx2"))) I16_INLINE void i16_lay_out(const int16_t *ring, const int16_t *in,
	uint32_t n, uint32_t taps, int32_t *w, int ch)
{
	i16_widen(ring, w + n, taps);
	memset(w + n + taps, 0, 8 * sizeof(*w));
	for (uint32_t i = 0; i < n; i++)
		w[n - 1 - i] = in[ch * i];
}

/* The block loop of the vector form: the plain kernel's clock over the laid
 * out chunks. Two frames at one history position that both lie on whole
 * phases take one pass over the samples. Afterwards the ring holds the last
 * window, from its start. */
__attribute__((target("avx2"))) I16_INLINE void i16_kernel_avx2_n(sinc_resampler_int16_t *s,
	const int16_t *in, int16_t *out, uint32_t frames, uint32_t *made, int ch)
{
	uint32_t d = 1u << (s->phase_bits + s->subphase_bits), produced = 0, taps = s->taps;
	const int32_t *table = s->split_table ? s->split_table : s->phase_table;
	size_t stride = (size_t)taps * (s->split_table ? 3 : s->interpolating ? 2 : 1);
	int32_t *wl = s->wide, *wr = s->wide + i16_wide_span(taps);

	while (frames)
	{
		uint32_t n = frames < I16_CHUNK ? frames : I16_CHUNK, k = n;
		i16_lay_out(s->ring_l + s->ptr, in, n, taps, wl, ch);
		if (ch == 2)
			i16_lay_out(s->ring_r + s->ptr, in + 1, n, taps, wr, ch);
		/* exact 2x with both frames of a position on whole phases: every
		 * position gives the same two frames, and the clock comes back to
		 * where it was after each input frame */
		if (2 * (uint64_t)s->step == d && s->time >= d && s->time - d < s->step
			&& !(s->interpolating && ((s->time - d) & s->subphase_mask || (s->time - d + s->step) & s->subphase_mask)))
		{
			uint32_t t = s->time - d;
			const int32_t *x = table + (t >> s->subphase_bits) * stride;
			const int32_t *y = table + ((t + s->step) >> s->subphase_bits) * stride;
			if (k >= 2 && taps % 16 == 0 && i16_row_even(x, taps) && i16_row_odd(y, taps))
			{
				/* the layouts' last index: the window's end and the zeros after it */
				uint32_t m = n + taps + 7;
				int32_t *vl = wr + i16_wide_span(taps), *vr = vl + i16_wide_span(taps);
				i16_reverse(wl, vl, m + 1);
				if (ch == 2)
					i16_reverse(wr, vr, m + 1);
				for (; k >= 2; k -= 2, produced += 4)
					i16_dot4_sym_avx2_n(x, y, wl, wr, vl, vr, m, k - 2, taps, out + ch * produced, ch);
			}
			for (; k >= 2; k -= 2, produced += 4)
				i16_dot4_avx2_n(x, y, wl + k - 2, wr + k - 2, taps, out + ch * produced, ch);
		}
		while (k)
		{
			while (k && s->time >= d)
			{
				s->time -= d;
				k--;
			}
			while (s->time < d)
			{
				uint32_t phase = s->time >> s->subphase_bits;
				uint32_t frac = s->interpolating ? s->time & s->subphase_mask : 0;
				const int32_t *l = wl + k, *r = wr + k, *row = table + phase * stride;
				if (s->step < d - s->time && !frac)
				{
					uint32_t t2 = s->time + s->step;
					if (!s->interpolating || !(t2 & s->subphase_mask))
					{
						__m256i sums = i16_dot2_avx2_n(row,
							table + (t2 >> s->subphase_bits) * stride, l, r, taps, ch);
						i16_store(out + ch * produced, i16_avx2_output(sums), 2 * ch);
						produced += 2;
						s->time = t2 + s->step;
						continue;
					}
				}
				if (s->split_table)
				{
					/* the next frame, where it lies in this chunk, goes with this one */
					uint32_t t2 = s->time + s->step, k2 = k;
					while (k2 && t2 >= d)
					{
						t2 -= d;
						k2--;
					}
					if (t2 < d)
					{
						__m256i sums = i16_dot_split2_avx2_n(row, frac, table + (t2 >> s->subphase_bits) * stride,
							t2 & s->subphase_mask, s->subphase_bits, l, r, wl + k2, wr + k2, taps, ch);
						i16_store(out + ch * produced, i16_avx2_output(sums), 2 * ch);
						produced += 2;
						s->time = t2 + s->step;
						k = k2;
						continue;
					}
				}
				__m128i sums = !frac ? i16_dot_avx2_n(row, l, r, taps, ch)
					: s->split_table ? i16_dot_split_avx2_n(row, frac, s->subphase_bits, l, r, taps, ch)
					: i16_dot_interp_avx2_n(row, row + taps, frac, s->subphase_bits, l, r, taps, ch);
				/* one sum alone rounds faster in a scalar register */
				if (ch == 2)
					i16_store(out + 2 * produced, i16_avx2_output(_mm256_castsi128_si256(sums)), 2);
				else
					out[produced] = i16_output(_mm_cvtsi128_si64(sums));
				produced++;
				s->time += s->step;
			}
		}
		s->ptr = 0;
		i16_narrow(wl, s->ring_l, taps);
		i16_narrow(wl, s->ring_l + taps, taps);
		if (ch == 2)
		{
			i16_narrow(wr, s->ring_r, taps);
			i16_narrow(wr, s->ring_r + taps, taps);
		}
		in += ch * (size_t)n;
		frames -= n;
	}
	*made = produced;
}

__attribute__((target("avx2"))) static void i16_kernel_avx2(sinc_resampler_int16_t *s,
	const int16_t *in, int16_t *out, uint32_t frames, uint32_t *made)
{
	i16_kernel_avx2_n(s, in, out, frames, made, 2);
}

__attribute__((target("avx2"))) static void i16_kernel_avx2_mono(sinc_resampler_int16_t *s,
	const int16_t *in, int16_t *out, uint32_t frames, uint32_t *made)
{
	i16_kernel_avx2_n(s, in, out, frames, made, 1);
}

/* Stereo forms for the test entries */
__attribute__((target("avx2"))) static void i16_dot_avx2(const int32_t *c, const int32_t *l,
	const int32_t *r, uint32_t taps, int64_t out[2])
{
	_mm_storeu_si128((__m128i *)(void *)out, i16_dot_avx2_n(c, l, r, taps, 2));
}

__attribute__((target("avx2"))) static void i16_dot2_avx2(const int32_t *c, const int32_t *c2,
	const int32_t *l, const int32_t *r, uint32_t taps, int64_t out[4])
{
	_mm256_storeu_si256((__m256i *)(void *)out, i16_dot2_avx2_n(c, c2, l, r, taps, 2));
}

__attribute__((target("avx2"))) static void i16_dot_interp_avx2(const int32_t *row,
	const int32_t *delta, uint32_t frac, uint32_t bits, const int32_t *l, const int32_t *r,
	uint32_t taps, int64_t out[2])
{
	_mm_storeu_si128((__m128i *)(void *)out, i16_dot_interp_avx2_n(row, delta, frac, bits, l, r, taps, 2));
}

__attribute__((target("avx2"))) static void i16_dot_split_avx2(const int32_t *row, uint32_t frac,
	uint32_t bits, const int32_t *l, const int32_t *r, uint32_t taps, int64_t out[2])
{
	_mm_storeu_si128((__m128i *)(void *)out, i16_dot_split_avx2_n(row, frac, bits, l, r, taps, 2));
}

/* i16_output in the vector form, for the test entry */
__attribute__((target("avx2"))) static void i16_output_avx2(const int64_t sums[4], int16_t out[4])
{
	i16_store(out, i16_avx2_output(I16_LOAD(sums)), 4);
}

/* The test entries' histories widened, with the one sample past the window
 * the odd taps' loads reach */
static int32_t *i16_widened(const int16_t *l, uint32_t taps)
{
	int32_t *w = (int32_t *)calloc((size_t)taps + 8, sizeof(int32_t));
	if (w)
		for (uint32_t n = 0; n < taps; n++)
			w[n] = l[n];
	return w;
}

/* Both channels widened; false, holding nothing, when either cannot be */
static int i16_widened_pair(const int16_t *l, const int16_t *r, uint32_t taps, int32_t **wl, int32_t **wr)
{
	*wl = i16_widened(l, taps);
	*wr = i16_widened(r, taps);
	if (*wl && *wr)
		return 1;
	free(*wl);
	free(*wr);
	return 0;
}

static int i16_have_avx2(void)
{
	return __builtin_cpu_supports("avx2");
}
#else
static int i16_have_avx2(void)
{
	return 0;
}
#endif

/* True when every coefficient between phases of an interpolating table stays
 * within 32 bits (row + delta does), which the vector form's lanes need. */
static int i16_vector_fits(const int32_t *table, uint32_t phases, uint32_t taps, uint32_t bits)
{
	if (bits > 16)
		return 0;
	for (uint32_t p = 0; p < phases; p++)
	{
		const int32_t *row = table + (size_t)p * taps * 2;
		for (uint32_t n = 0; n < taps; n++)
		{
			int64_t next = (int64_t)row[n] + row[taps + n];
			if (next > INT32_MAX || next < INT32_MIN)
				return 0;
		}
	}
	return 1;
}

/* A delta split for the vector form's 16 x 16-bit multiply-adds: delta =
 * hi x 2^16 + lo with lo a signed 16-bit value, so that the truncated
 * quotient delta x frac / 2^bits is hi x 2^(16 - bits) x frac (which divides
 * exactly) + (lo x frac + round) >> bits, round = 2^bits - 1 for a negative
 * delta. The low word is lo beside the sign (1 below zero) as two 16-bit
 * lanes, the high word hi x 2^(16 - bits) in the lower lane, so one
 * multiplier [frac, 2^bits - 1] takes both. Every part must fit 16 bits:
 * bits <= 15 and hi x 2^(16 - bits) within 16 bits (a delta of about 2^29 at
 * 14 bits, where the built tables' deltas stay below 2^21). */
static int i16_split(int32_t delta, uint32_t bits, int32_t *low, int32_t *high)
{
	int32_t lo = ((delta & 0xFFFF) ^ 0x8000) - 0x8000;
	int64_t hi;
	if (bits > 15 || bits < 1)
		return 0;
	hi = ((int64_t)delta - lo) / 65536 * ((int64_t)1 << (16 - bits));
	if (hi < -32768 || hi > 32767)
		return 0;
	*low = (int32_t)((uint32_t)lo & 0xFFFFu) | (delta < 0 ? 0x10000 : 0);
	*high = (int32_t)((uint32_t)hi & 0xFFFFu);
	return 1;
}

/* The split rows of an interpolating table (row, low words, high words a
 * phase); false when a delta does not split */
static int i16_split_table(const int32_t *table, uint32_t phases, uint32_t taps, uint32_t bits,
	int32_t *split)
{
	for (uint32_t p = 0; p < phases; p++)
	{
		const int32_t *row = table + (size_t)p * taps * 2;
		int32_t *to = split + (size_t)p * taps * 3;
		for (uint32_t n = 0; n < taps; n++)
		{
			to[n] = row[n];
			if (!i16_split(row[taps + n], bits, &to[taps + n], &to[2 * taps + n]))
				return 0;
		}
	}
	return 1;
}

/* One output frame's sums in the plain form */
I16_INLINE void i16_frame(const sinc_resampler_int16_t *s, const int32_t *row, uint32_t frac,
	const int16_t *l, const int16_t *r, int64_t *sl, int64_t *sr, int ch)
{
	if (frac && ch == 2)
		i16_dot_interp(row, row + s->taps, frac, s->subphase_bits, l, r, s->taps, sl, sr);
	else if (frac)
		i16_dot_interp_mono(row, row + s->taps, frac, s->subphase_bits, l, r, s->taps, sl, sr);
	else if (ch == 2)
		i16_dot(row, l, r, s->taps, sl, sr);
	else
		i16_dot_mono(row, l, r, s->taps, sl, sr);
}

void sinc_i16_dot_plain(const int32_t *row, uint32_t frac, uint32_t bits, const int16_t *l,
	const int16_t *r, uint32_t taps, int64_t out[2])
{
	if (frac)
		i16_dot_interp(row, row + taps, frac, bits, l, r, taps, &out[0], &out[1]);
	else
		i16_dot(row, l, r, taps, &out[0], &out[1]);
}

int sinc_i16_dot_vector(const int32_t *row, uint32_t frac, uint32_t bits, const int16_t *l,
	const int16_t *r, uint32_t taps, int64_t out[2])
{
#if I16_AVX2
	int32_t *wl, *wr;
	if (!i16_have_avx2() || !i16_widened_pair(l, r, taps, &wl, &wr))
		return 0;
	if (frac)
		i16_dot_interp_avx2(row, row + taps, frac, bits, wl, wr, taps, out);
	else
		i16_dot_avx2(row, wl, wr, taps, out);
	free(wl);
	free(wr);
	return 1;
#else
	(void)row, (void)frac, (void)bits, (void)l, (void)r, (void)taps, (void)out;
	return 0;
#endif
}

int sinc_i16_dot_split_vector(const int32_t *row, uint32_t frac, uint32_t bits, const int16_t *l,
	const int16_t *r, uint32_t taps, int64_t out[2])
{
#if I16_AVX2
	int32_t *wl, *wr, *split = (int32_t *)malloc(3 * sizeof(int32_t) * taps);
	int ok = split && i16_have_avx2() && i16_split_table(row, 1, taps, bits, split)
		&& i16_widened_pair(l, r, taps, &wl, &wr);
	if (ok)
	{
		i16_dot_split_avx2(split, frac, bits, wl, wr, taps, out);
		free(wl);
		free(wr);
	}
	free(split);
	return ok;
#else
	(void)row, (void)frac, (void)bits, (void)l, (void)r, (void)taps, (void)out;
	return 0;
#endif
}

int sinc_i16_dot2_vector(const int32_t *row, const int32_t *row2, const int16_t *l,
	const int16_t *r, uint32_t taps, int64_t out[4])
{
#if I16_AVX2
	int32_t *wl, *wr;
	if (!i16_have_avx2() || !i16_widened_pair(l, r, taps, &wl, &wr))
		return 0;
	i16_dot2_avx2(row, row2, wl, wr, taps, out);
	free(wl);
	free(wr);
	return 1;
#else
	(void)row, (void)row2, (void)l, (void)r, (void)taps, (void)out;
	return 0;
#endif
}

int sinc_i16_output_vector(const int64_t sums[4], int16_t out[4])
{
#if I16_AVX2
	if (i16_have_avx2())
	{
		i16_output_avx2(sums, out);
		return 1;
	}
#endif
	(void)sums, (void)out;
	return 0;
}

int sinc_i16_table_vector_ok(const int32_t *table, uint32_t phases, uint32_t taps, uint32_t bits)
{
	return i16_vector_fits(table, phases, taps, bits);
}

I16_INLINE void i16_kernel(sinc_resampler_int16_t *s, resampler_block_t *b, int ch)
{
	uint32_t d = 1u << (s->phase_bits + s->subphase_bits);
	const int16_t *in = (const int16_t *)b->data_in;
	int16_t *out = (int16_t *)b->data_out;
	uint32_t frames = b->input_frames, produced = 0, taps = s->taps;

	if (b->ratio != s->step_ratio)
	{
		s->step = (uint32_t)((double)d / b->ratio);
		s->step_ratio = b->ratio;
	}
	if (!frames)
	{
		b->output_frames = 0;
		return;
	}
#if I16_AVX2
	if (s->vector && s->wide)
	{
		if (ch == 2)
			i16_kernel_avx2(s, in, out, frames, &b->output_frames);
		else
			i16_kernel_avx2_mono(s, in, out, frames, &b->output_frames);
		return;
	}
#endif
	while (frames)
	{
		while (frames && s->time >= d)
		{
			uint32_t p = s->ptr ? s->ptr - 1 : taps - 1;
			s->ring_l[p] = s->ring_l[p + taps] = in[0];
			if (ch == 2)
				s->ring_r[p] = s->ring_r[p + taps] = in[1];
			s->ptr = p;
			s->time -= d;
			in += ch;
			frames--;
		}
		while (s->time < d)
		{
			uint32_t phase = s->time >> s->subphase_bits;
			uint32_t frac = s->time & s->subphase_mask;
			const int16_t *l = s->ring_l + s->ptr, *r = s->ring_r + s->ptr;
			int64_t sl, sr;
			i16_frame(s, s->phase_table + (size_t)phase * taps * (s->interpolating ? 2 : 1),
				s->interpolating ? frac : 0, l, r, &sl, &sr, ch);
			out[ch * produced] = i16_output(sl);
			if (ch == 2)
				out[2 * produced + 1] = i16_output(sr);
			produced++;
			s->time += s->step;
		}
	}
	b->output_frames = produced;
}

void sinc_i16_kernel(sinc_resampler_int16_t *s, resampler_block_t *b)
{
	i16_kernel(s, b, 2);
}

void sinc_i16_kernel_mono(sinc_resampler_int16_t *s, resampler_block_t *b)
{
	i16_kernel(s, b, 1);
}

static size_t i16_row_bytes(uint32_t u)
{
	return (4 * (size_t)u + 79) & ~(size_t)63;
}

static void i16_layout(sinc_resampler_int16_t *re)
{
	uint8_t *p = re->history;
	uint32_t u = re->taps, v = re->stage_taps;
	re->ring_l = (int16_t *)(void *)p;
	re->ring_r = re->ring_l + 2 * u;
	p += 8 * (size_t)u;
	re->row = (int32_t *)(void *)p;
	p += i16_row_bytes(u);
	for (int i = 0; i < SINC_STAGES; i++)
	{
		re->stages[i].ring_l = (int16_t *)(void *)p;
		re->stages[i].ring_r = re->stages[i].ring_l + 2 * v;
		p += 8 * (size_t)v;
	}
	re->stages[SINC_STAGES].ring_l = (int16_t *)(void *)p;
	re->stages[SINC_STAGES].ring_r = re->stages[SINC_STAGES].ring_l + 2 * u;
	p += 8 * (size_t)u;
	re->xfade = (int16_t *)(void *)p;
	p += 4 * SINC_XFADE_FRAMES;
	re->scratch = (int16_t *)(void *)p;
	p += 4 * SINC_SCRATCH_FRAMES * 2;
	/* the vector kernel's widened histories, shared by the main kernel, the
	 * stages and the spare record (one kernel runs at a time) */
	re->wide = (int32_t *)(void *)(re->history + (((size_t)(p - re->history) + 63) & ~(size_t)63));
	for (int i = 0; i <= SINC_STAGES; i++)
		re->stages[i].wide = re->wide;
}

static void i16_make_spare(sinc_resampler_int16_t *re)
{
	sinc_resampler_int16_t *spare = &re->stages[SINC_STAGES];
	int16_t *l = spare->ring_l, *r = spare->ring_r;
	*spare = *re;
	spare->stages = NULL;
	spare->ring_l = l;
	spare->ring_r = r;
}

static atomic_int *i16_refcount(uint8_t *block)
{
	return (atomic_int *)(void *)block;
}

void *sinc_resampler_int16_init_hq(double bandwidth_mod, int quality, int extra_profile)
{
	sinc_profile_t p;
	sinc_resampler_int16_t *re;
	uint32_t u, v, phases;
	double cutoff;
	size_t main_values, main_bytes, stage_bytes, split_bytes;
	int32_t *stage_table;

	p = (quality >= 0 && quality <= 4) ? i16_profiles[quality] : i16_profiles[2];
	if (extra_profile && bandwidth_mod >= 2)
		p = i16_profile_hq;
	if (!sinc_ratio_ok(bandwidth_mod, p.phase_bits + p.subphase_bits))
		return NULL;
	re = (sinc_resampler_int16_t *)calloc(1, sizeof(*re));
	if (!re)
		return NULL;
	re->bandwidth_mod = bandwidth_mod < 1 ? bandwidth_mod : 1;
	u = sinc_main_taps(&p, bandwidth_mod);
	v = sinc_stage_taps(&p);
	cutoff = bandwidth_mod < 1 ? p.cutoff * bandwidth_mod : p.cutoff;
	phases = 1u << p.phase_bits;
	re->taps = u;
	re->stage_taps = v;
	re->history_bytes = 8 * (size_t)u + i16_row_bytes(u) + 32 * (size_t)v + 8 * (size_t)u
		+ 4 * SINC_XFADE_FRAMES + 4 * SINC_SCRATCH_FRAMES * 2 + 63 + 16 * i16_wide_span(u > v ? u : v);
	main_values = (size_t)u * phases * (p.window ? 2 : 1);
	main_bytes = (main_values * sizeof(int32_t) + 63) & ~(size_t)63;
	stage_bytes = (2 * sizeof(int32_t) * v + 63) & ~(size_t)63;
	split_bytes = p.window && p.subphase_bits <= 15 && i16_have_avx2() ? 3 * sizeof(int32_t) * u * phases : 0;

	re->stages = (sinc_resampler_int16_t *)calloc(SINC_STAGES + 1, sizeof(*re->stages));
	re->history = (uint8_t *)memalign_alloc(128, re->history_bytes);
	re->coef_block = (uint8_t *)memalign_alloc(128, SINC_COEF_HEADER + main_bytes + stage_bytes + split_bytes);
	if (!re->stages || !re->history || !re->coef_block)
	{
		free(re->stages);
		memalign_free(re->history);
		memalign_free(re->coef_block);
		free(re);
		return NULL;
	}
	atomic_init(i16_refcount(re->coef_block), 1);
	re->phase_table = (int32_t *)(void *)(re->coef_block + SINC_COEF_HEADER);
	stage_table = (int32_t *)(void *)(re->coef_block + SINC_COEF_HEADER + main_bytes);
	re->phase_bits = p.phase_bits;
	re->subphase_bits = p.subphase_bits;
	re->subphase_mask = (1u << p.subphase_bits) - 1;
	re->kaiser_beta = p.beta;
	re->interpolating = p.window;
	if (p.window)
		sinc_i16_init_table_kaiser(re->phase_table, (int)phases, (int)u, p.beta, cutoff);
	else
		for (uint32_t ph = 0; ph < phases; ph++)
			for (uint32_t j = 0; j < u; j++)
				re->phase_table[ph * u + j] = i16_round(sinc_lanczos_coef((int)ph, (int)j, (int)phases, (int)u, cutoff, 1e-11));
	sinc_i16_init_table_kaiser(stage_table, 1, (int)v, p.beta, p.window ? 0.45 * p.cutoff : 0.37125);
	re->vector = i16_have_avx2()
		&& (!p.window || i16_vector_fits(re->phase_table, phases, u, p.subphase_bits));
	if (re->vector && split_bytes)
	{
		int32_t *split = (int32_t *)(void *)(re->coef_block + SINC_COEF_HEADER + main_bytes + stage_bytes);
		if (i16_split_table(re->phase_table, phases, u, p.subphase_bits, split))
			re->split_table = split;
	}

	for (int i = 0; i < SINC_STAGES; i++)
	{
		sinc_resampler_int16_t *st = &re->stages[i];
		st->phase_table = stage_table;
		st->phase_bits = 0;
		st->subphase_bits = 1;
		st->subphase_mask = 1;
		st->taps = v;
		st->kaiser_beta = p.beta;
		st->vector = i16_have_avx2();
	}
	i16_layout(re);
	memset(re->ring_l, 0, 8 * (size_t)u);
	i16_make_spare(re);
	return re;
}

void *sinc_resampler_int16_init(double bandwidth_mod, int quality)
{
	return sinc_resampler_int16_init_hq(bandwidth_mod, quality, 0);
}

/* The stage kernel of ch channels */
#define I16_KERNEL(S, B) (ch == 2 ? sinc_i16_kernel((S), (B)) : sinc_i16_kernel_mono((S), (B)))

I16_INLINE const int16_t *i16_cascade_n(sinc_resampler_int16_t *re, uint32_t from, uint32_t to,
	const int16_t *in, uint32_t *frames, int ch)
{
	for (uint32_t s = from; s < to; s++)
	{
		int16_t *out = in == re->scratch ? re->scratch + 2 * SINC_SCRATCH_FRAMES : re->scratch;
		resampler_block_t b = {in, out, *frames, 0, 0.5};
		I16_KERNEL(&re->stages[s], &b);
		in = out;
		*frames = b.output_frames;
	}
	return in;
}

static int16_t i16_mix(int16_t old, int16_t now, uint32_t g)
{
	int32_t p = ((int32_t)now - old) * (int32_t)g;
	return (int16_t)(p >= 0 ? old + ((p + 16384) >> 15) : old - ((16384 - p) >> 15));
}

#define I16_CASCADE(RE, FROM, TO, IN, FRAMES) i16_cascade_n((RE), (FROM), (TO), (IN), (FRAMES), ch)

I16_INLINE void i16_process(void *data, resampler_block_t *block, int ch)
{
	sinc_resampler_int16_t *re = (sinc_resampler_int16_t *)data;
	double ratio = block->ratio;
	const int16_t *in = (const int16_t *)block->data_in;
	int16_t *out = (int16_t *)block->data_out;
	uint32_t left = block->input_frames, produced = 0, chunk;

	block->output_frames = 0;
	if (!re || !sinc_ratio_ok(ratio, re->phase_bits + re->subphase_bits))
		return;
	if (ratio != re->last_ratio && re->xfade_count == 0)
	{
		uint32_t d = sinc_choose_depth(ratio, re->bandwidth_mod, re->depth);
		if (d != re->depth)
			SINC_BEGIN_TRANSITION(re, int16_t, ratio, d);
		re->last_ratio = ratio;
	}
	if (re->depth == 0 && re->xfade_count == 0)
	{
		I16_KERNEL(re, block);
		return;
	}
	chunk = re->xfade_count ? sinc_crossfade_chunk(ratio) : SINC_CHUNK;
#define I16_MIX(o, i)                                                                   \
	do                                                                                   \
	{                                                                                    \
		uint32_t g = re->xfade_count > re->xfade_len ? 0                                 \
			: ((re->xfade_len - re->xfade_count) << 15) / re->xfade_len;                 \
		dst[ch * (i)] = i16_mix(re->xfade[ch * (o)], dst[ch * (i)], g);                 \
		if (ch == 2)                                                                     \
			dst[2 * (i) + 1] = i16_mix(re->xfade[2 * (o) + 1], dst[2 * (i) + 1], g);     \
	} while (0)
	SINC_CHUNK_LOOP_N(re, int16_t, ch, I16_CASCADE, I16_KERNEL, I16_MIX)
	block->output_frames = produced;
}

void sinc_resampler_int16_process(void *data, resampler_block_t *block)
{
	i16_process(data, block, 2);
}

void sinc_resampler_int16_process_mono(void *data, resampler_block_t *block)
{
	i16_process(data, block, 1);
}

void sinc_resampler_int16_reset(void *data)
{
	sinc_resampler_int16_t *re = (sinc_resampler_int16_t *)data;
	if (!re)
		return;
	memset(re->ring_l, 0, 8 * (size_t)re->taps);
	re->step = 0;
	re->step_ratio = 0;
	re->last_ratio = 0;
	re->ptr = 0;
	re->time = 0;
	re->xfade_count = 0;
	re->depth = 0;
}

uint32_t sinc_resampler_int16_delay(const void *data)
{
	const sinc_resampler_int16_t *re = (const sinc_resampler_int16_t *)data;
	return re ? re->taps / 2 + 1 : 0;
}

void *sinc_resampler_int16_sibling(void *data)
{
	sinc_resampler_int16_t *re = (sinc_resampler_int16_t *)data, *s;
	if (!re)
		return NULL;
	s = (sinc_resampler_int16_t *)malloc(sizeof(*s));
	if (!s)
		return NULL;
	*s = *re;
	s->history = (uint8_t *)memalign_alloc(128, re->history_bytes);
	s->stages = (sinc_resampler_int16_t *)calloc(SINC_STAGES + 1, sizeof(*s->stages));
	if (!s->history || !s->stages)
	{
		memalign_free(s->history);
		free(s->stages);
		free(s);
		return NULL;
	}
	for (int i = 0; i < SINC_STAGES; i++)
	{
		s->stages[i] = re->stages[i];
		s->stages[i].ptr = s->stages[i].time = s->stages[i].step = 0;
		s->stages[i].step_ratio = 0;
	}
	i16_layout(s);
	memset(s->ring_l, 0, 8 * (size_t)s->taps);
	s->step_ratio = s->last_ratio = 0;
	s->ptr = s->time = s->step = 0;
	s->xfade_count = 0;
	s->depth = s->prev_depth = 0;
	i16_make_spare(s);
	atomic_fetch_add(i16_refcount(s->coef_block), 1);
	return s;
}

void sinc_resampler_int16_free(void *data)
{
	sinc_resampler_int16_t *re = (sinc_resampler_int16_t *)data;
	if (!re)
		return;
	memalign_free(re->history);
	free(re->stages);
	if (atomic_fetch_sub(i16_refcount(re->coef_block), 1) == 1)
		memalign_free(re->coef_block);
	free(re);
}
