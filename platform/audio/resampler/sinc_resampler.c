/* Float windowed-sinc resampler for interleaved stereo (and a mono form of
 * it, the left channel's arithmetic alone): a polyphase main
 * filter (Kaiser with interpolated phases, or Lanczos), up to four
 * decimate-by-2 stages before it when the ratio falls well below the
 * filter's bandwidth, and a crossfade between old and new cascade depths. */
#include <audio/audio_resampler.h>
#include <memalign.h>

#include <math.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>

#include "sinc_internal.h"

#define SINC_STATE_WORDS 16

static const sinc_profile_t sinc_profiles[6] = {
	{1, 8, 8, 16, 0.825, 5.5},
	{0, 2, 12, 10, 0.98, 5.5},
	{0, 4, 12, 10, 0.98, 5.5},
	{1, 8, 8, 16, 0.825, 5.5},
	{1, 32, 10, 14, 0.90, 10.5},
	{1, 128, 10, 14, 0.962, 14.5},
};
static const sinc_profile_t sinc_profile_hq = {1, 192, 10, 14, 0.962, 16.0};

/* I0(x) as the 18-term series sum (x^2/4)^k / (k!)^2 */
static double besseli0(double x)
{
	double sum = 0, term = 1, q = x * x / 4;
	for (int k = 0; k < 18; k++)
	{
		sum += term;
		term *= q / ((double)(k + 1) * (k + 1));
	}
	return sum;
}

static double kaiser_coef(int p, int n, int phases, int taps, double beta, double i0beta, double cutoff)
{
	const double pi = 3.14159265358979323846;
	double y = 2.0 * ((double)n * phases + p) / ((double)phases * taps) - 1.0;
	double angle = pi * cutoff * (taps / 2.0) * y;
	double s = fabs(angle) < 1e-5 ? 1.0 : sin(angle) / angle;
	double w = besseli0(beta * sqrt(fmax(0.0, 1.0 - y * y))) / i0beta;
	return cutoff * s * w;
}

void sinc_init_table_kaiser(float *table, int phases, int taps, int delta, double beta,
	float unused, double cutoff)
{
	double i0beta = besseli0(beta);
	int stride = delta ? 2 * taps : taps;
	(void)unused;
	for (int p = 0; p < phases; p++)
		for (int n = 0; n < taps; n++)
			table[p * stride + n] = (float)kaiser_coef(p, n, phases, taps, beta, i0beta, cutoff);
	if (!delta)
		return;
	for (int p = 0; p < phases; p++)
		for (int n = 0; n < taps; n++)
		{
			float next = p + 1 < phases ? table[(p + 1) * stride + n]
				: (float)kaiser_coef(phases, n, phases, taps, beta, i0beta, cutoff);
			table[p * stride + taps + n] = next - table[p * stride + n];
		}
}

/* Dot products of one output frame; eight partial sums each, partial sum k
 * taking taps k, k + 8, k + 16 ... in order, and the eight added pairwise at
 * the end. With the compiler's generic vectors the eight are two vectors of
 * four lanes; a target without a vector unit gets the same operations lane by
 * lane, so the sums are the same to the bit either way.
 * Each kernel takes the channel count (2: interleaved stereo, 1: mono) as a
 * constant argument and is inlined into a stereo and a mono form; the mono
 * form is the left channel's arithmetic of the stereo one, so its sums are the
 * stereo left sums to the bit. */
#if defined(__GNUC__)
#define SINC_INLINE static inline __attribute__((always_inline))
typedef float sinc_v4 __attribute__((vector_size(16)));

static inline sinc_v4 sinc_load4(const float *p)
{
	sinc_v4 v;
	memcpy(&v, p, sizeof(v));
	return v;
}

static inline float sinc_fold(sinc_v4 a, sinc_v4 b)
{
	return ((a[0] + b[0]) + (a[1] + b[1])) + ((a[2] + b[2]) + (a[3] + b[3]));
}

SINC_INLINE void sinc_dot_n(const float *c, const float *l, const float *r, uint32_t taps, float *out,
	int ch)
{
	sinc_v4 la = {0, 0, 0, 0}, lb = la, ra = la, rb = la;
	for (uint32_t n = 0; n < taps; n += 8)
	{
		sinc_v4 c0 = sinc_load4(c + n), c1 = sinc_load4(c + n + 4);
		la += c0 * sinc_load4(l + n);
		lb += c1 * sinc_load4(l + n + 4);
		if (ch == 2)
		{
			ra += c0 * sinc_load4(r + n);
			rb += c1 * sinc_load4(r + n + 4);
		}
	}
	out[0] = sinc_fold(la, lb);
	if (ch == 2)
		out[1] = sinc_fold(ra, rb);
}

SINC_INLINE void sinc_dot_interp_n(const float *row, float frac, const float *l, const float *r,
	uint32_t taps, float *out, int ch)
{
	const float *delta = row + taps;
	sinc_v4 la = {0, 0, 0, 0}, lb = la, ra = la, rb = la, f = {frac, frac, frac, frac};
	for (uint32_t n = 0; n < taps; n += 8)
	{
		sinc_v4 c0 = sinc_load4(row + n) + f * sinc_load4(delta + n);
		sinc_v4 c1 = sinc_load4(row + n + 4) + f * sinc_load4(delta + n + 4);
		la += c0 * sinc_load4(l + n);
		lb += c1 * sinc_load4(l + n + 4);
		if (ch == 2)
		{
			ra += c0 * sinc_load4(r + n);
			rb += c1 * sinc_load4(r + n + 4);
		}
	}
	out[0] = sinc_fold(la, lb);
	if (ch == 2)
		out[1] = sinc_fold(ra, rb);
}

/* Two output frames at one history position (upsampling): the same sums as two
 * single calls, interleaved so that the two sets of partial sums overlap. The
 * body takes the taps n to n + 7 of both frames' coefficients c0, c1 and d0, d1.
 * out holds the first frame's CH sums, then the second's. */
#define SINC_DOT2(CH, BODY0, BODY1)                                                     \
	do                                                                                   \
	{                                                                                    \
		sinc_v4 la = {0, 0, 0, 0}, lb = la, ra = la, rb = la, ma = la, mb = la, qa = la, qb = la; \
		for (uint32_t n = 0; n < taps; n += 8)                                           \
		{                                                                                \
			/* one half at a time, so that the eight sums stay in registers */           \
			{                                                                            \
				sinc_v4 l0 = sinc_load4(l + n);                                          \
				BODY0;                                                                   \
				la += c0 * l0;                                                           \
				ma += d0 * l0;                                                           \
				if ((CH) == 2)                                                           \
				{                                                                        \
					sinc_v4 r0 = sinc_load4(r + n);                                      \
					ra += c0 * r0;                                                       \
					qa += d0 * r0;                                                       \
				}                                                                        \
			}                                                                            \
			{                                                                            \
				sinc_v4 l1 = sinc_load4(l + n + 4);                                      \
				BODY1;                                                                   \
				lb += c1 * l1;                                                           \
				mb += d1 * l1;                                                           \
				if ((CH) == 2)                                                           \
				{                                                                        \
					sinc_v4 r1 = sinc_load4(r + n + 4);                                  \
					rb += c1 * r1;                                                       \
					qb += d1 * r1;                                                       \
				}                                                                        \
			}                                                                            \
		}                                                                                \
		out[0] = sinc_fold(la, lb);                                                      \
		if ((CH) == 2)                                                                   \
			out[1] = sinc_fold(ra, rb);                                                  \
		out[CH] = sinc_fold(ma, mb);                                                     \
		if ((CH) == 2)                                                                   \
			out[3] = sinc_fold(qa, qb);                                                  \
	} while (0)

SINC_INLINE void sinc_dot2_n(const float *c, const float *c2, const float *l, const float *r,
	uint32_t taps, float *out, int ch)
{
	SINC_DOT2(ch, sinc_v4 c0 = sinc_load4(c + n); sinc_v4 d0 = sinc_load4(c2 + n),
		sinc_v4 c1 = sinc_load4(c + n + 4); sinc_v4 d1 = sinc_load4(c2 + n + 4));
}

SINC_INLINE void sinc_dot2_interp_n(const float *row, float frac, const float *row2, float frac2,
	const float *l, const float *r, uint32_t taps, float *out, int ch)
{
	const float *delta = row + taps, *delta2 = row2 + taps;
	sinc_v4 f = {frac, frac, frac, frac}, g = {frac2, frac2, frac2, frac2};
	SINC_DOT2(ch, sinc_v4 c0 = sinc_load4(row + n) + f * sinc_load4(delta + n);
		sinc_v4 d0 = sinc_load4(row2 + n) + g * sinc_load4(delta2 + n),
		sinc_v4 c1 = sinc_load4(row + n + 4) + f * sinc_load4(delta + n + 4);
		sinc_v4 d1 = sinc_load4(row2 + n + 4) + g * sinc_load4(delta2 + n + 4));
}
#else
#define SINC_INLINE static inline

SINC_INLINE void sinc_dot_n(const float *c, const float *l, const float *r, uint32_t taps, float *out,
	int ch)
{
	float sl[8] = {0}, sr[8] = {0};
	for (uint32_t n = 0; n < taps; n += 8)
		for (int k = 0; k < 8; k++)
		{
			sl[k] += c[n + k] * l[n + k];
			if (ch == 2)
				sr[k] += c[n + k] * r[n + k];
		}
	out[0] = ((sl[0] + sl[4]) + (sl[1] + sl[5])) + ((sl[2] + sl[6]) + (sl[3] + sl[7]));
	if (ch == 2)
		out[1] = ((sr[0] + sr[4]) + (sr[1] + sr[5])) + ((sr[2] + sr[6]) + (sr[3] + sr[7]));
}

SINC_INLINE void sinc_dot_interp_n(const float *row, float frac, const float *l, const float *r,
	uint32_t taps, float *out, int ch)
{
	float sl[8] = {0}, sr[8] = {0};
	const float *delta = row + taps;
	for (uint32_t n = 0; n < taps; n += 8)
		for (int k = 0; k < 8; k++)
		{
			float c = row[n + k] + frac * delta[n + k];
			sl[k] += c * l[n + k];
			if (ch == 2)
				sr[k] += c * r[n + k];
		}
	out[0] = ((sl[0] + sl[4]) + (sl[1] + sl[5])) + ((sl[2] + sl[6]) + (sl[3] + sl[7]));
	if (ch == 2)
		out[1] = ((sr[0] + sr[4]) + (sr[1] + sr[5])) + ((sr[2] + sr[6]) + (sr[3] + sr[7]));
}

SINC_INLINE void sinc_dot2_n(const float *c, const float *c2, const float *l, const float *r,
	uint32_t taps, float *out, int ch)
{
	sinc_dot_n(c, l, r, taps, out, ch);
	sinc_dot_n(c2, l, r, taps, out + ch, ch);
}

SINC_INLINE void sinc_dot2_interp_n(const float *row, float frac, const float *row2, float frac2,
	const float *l, const float *r, uint32_t taps, float *out, int ch)
{
	sinc_dot_interp_n(row, frac, l, r, taps, out, ch);
	sinc_dot_interp_n(row2, frac2, l, r, taps, out + ch, ch);
}
#endif

/* The stereo and mono forms the kernels call */
#define SINC_PLAIN_FORMS(SUFFIX, CH)                                                     \
	static void sinc_dot##SUFFIX(const float *c, const float *l, const float *r,         \
		uint32_t taps, float *out)                                                       \
	{                                                                                    \
		sinc_dot_n(c, l, r, taps, out, CH);                                              \
	}                                                                                    \
	static void sinc_dot_interp##SUFFIX(const float *row, float frac, const float *l,    \
		const float *r, uint32_t taps, float *out)                                       \
	{                                                                                    \
		sinc_dot_interp_n(row, frac, l, r, taps, out, CH);                               \
	}                                                                                    \
	static void sinc_dot2##SUFFIX(const float *c, const float *c2, const float *l,       \
		const float *r, uint32_t taps, float *out)                                       \
	{                                                                                    \
		sinc_dot2_n(c, c2, l, r, taps, out, CH);                                         \
	}                                                                                    \
	static void sinc_dot2_interp##SUFFIX(const float *row, float frac, const float *row2, \
		float frac2, const float *l, const float *r, uint32_t taps, float *out)          \
	{                                                                                    \
		sinc_dot2_interp_n(row, frac, row2, frac2, l, r, taps, out, CH);                 \
	}
SINC_PLAIN_FORMS(, 2)
SINC_PLAIN_FORMS(_mono, 1)

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
/* The same sums in eight-lane vectors on processors with AVX: lane k is
 * partial sum k, so each lane takes the same products in the same order as
 * the two four-lane vectors above, and the fold is the same. Multiplies and
 * adds stay separate (AVX has no fused multiply-add), so every result is the
 * same to the bit. */
#include <immintrin.h>

#define SINC_AVX 1
#define SINC_AVX_INLINE __attribute__((target("avx"))) SINC_INLINE
typedef float sinc_v8 __attribute__((vector_size(32)));

SINC_AVX_INLINE sinc_v8 sinc_load8(const float *p)
{
	sinc_v8 v;
	memcpy(&v, p, sizeof(v));
	return v;
}

/* The fold ((a0 + a4) + (a1 + a5)) + ((a2 + a6) + (a3 + a7)) of a sum's
 * eight lanes, in the vector unit: the halves added, then neighbours twice
 * (vhaddps adds lanes 0 and 1, 2 and 3 of each operand). Addition commutes,
 * so each sum is the plain fold's to the bit; several sums share the
 * shuffles and adds. */
SINC_AVX_INLINE __m128 sinc_halves(sinc_v8 a)
{
	__m256 v = (__m256)a;
	return _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
}

SINC_AVX_INLINE float sinc_fold8(sinc_v8 a)
{
	__m128 h = sinc_halves(a);
	h = _mm_hadd_ps(h, h);
	return _mm_cvtss_f32(_mm_hadd_ps(h, h));
}

/* The folds of a and b to out[0] and out[1] */
SINC_AVX_INLINE void sinc_fold2(sinc_v8 a, sinc_v8 b, float *out)
{
	__m128 h = _mm_hadd_ps(sinc_halves(a), sinc_halves(b));
	_mm_storel_pi((__m64 *)(void *)out, _mm_hadd_ps(h, h));
}

/* The folds of a[0 .. 3] to out[0 .. 3] */
SINC_AVX_INLINE __m128 sinc_fold4(const sinc_v8 *a)
{
	return _mm_hadd_ps(_mm_hadd_ps(sinc_halves(a[0]), sinc_halves(a[1])),
		_mm_hadd_ps(sinc_halves(a[2]), sinc_halves(a[3])));
}

SINC_AVX_INLINE void sinc_dot_avx_n(const float *c, const float *l, const float *r, uint32_t taps,
	float *out, int ch)
{
	sinc_v8 sl = {0}, sr = {0};
	for (uint32_t n = 0; n < taps; n += 8)
	{
		sinc_v8 k = sinc_load8(c + n);
		sl += k * sinc_load8(l + n);
		if (ch == 2)
			sr += k * sinc_load8(r + n);
	}
	if (ch == 2)
		sinc_fold2(sl, sr, out);
	else
		out[0] = sinc_fold8(sl);
}

SINC_AVX_INLINE void sinc_dot_interp_avx_n(const float *row, float frac, const float *l,
	const float *r, uint32_t taps, float *out, int ch)
{
	const float *delta = row + taps;
	sinc_v8 sl = {0}, sr = {0}, f = {frac, frac, frac, frac, frac, frac, frac, frac};
	for (uint32_t n = 0; n < taps; n += 8)
	{
		sinc_v8 k = sinc_load8(row + n) + f * sinc_load8(delta + n);
		sl += k * sinc_load8(l + n);
		if (ch == 2)
			sr += k * sinc_load8(r + n);
	}
	if (ch == 2)
		sinc_fold2(sl, sr, out);
	else
		out[0] = sinc_fold8(sl);
}

/* Two frames' coefficients k, m over one position's eight samples x, y into
 * the sums a[0 .. 2 CH - 1] (first frame's channels, then the second's). */
SINC_AVX_INLINE void sinc_step2(sinc_v8 *a, sinc_v8 k, sinc_v8 m, sinc_v8 x, sinc_v8 y, int ch)
{
	a[0] += k * x;
	if (ch == 2)
		a[1] += k * y;
	a[ch] += m * x;
	if (ch == 2)
		a[3] += m * y;
}

/* The folds of a[0 .. count - 1] (2, 4 or 8) to out */
SINC_AVX_INLINE void sinc_fold_all(const sinc_v8 *a, int count, float *out)
{
	if (count == 2)
	{
		sinc_fold2(a[0], a[1], out);
		return;
	}
	_mm_storeu_ps(out, sinc_fold4(a));
	if (count == 8)
		_mm_storeu_ps(out + 4, sinc_fold4(a + 4));
}

SINC_AVX_INLINE void sinc_dot2_avx_n(const float *c, const float *c2, const float *l,
	const float *r, uint32_t taps, float *out, int ch)
{
	sinc_v8 a[4] = {{0}};
	for (uint32_t n = 0; n < taps; n += 8)
	{
		sinc_v8 x = sinc_load8(l + n), y = ch == 2 ? sinc_load8(r + n) : x;
		sinc_step2(a, sinc_load8(c + n), sinc_load8(c2 + n), x, y, ch);
	}
	sinc_fold_all(a, 2 * ch, out);
}

/* The sums' first products: 0 + p is p but for p = -0, where the sum would
 * have been +0; a sum can then differ only in the sign of a zero, which
 * adding +0 to the folded sums (sinc_fold_all_signed) takes back, so each
 * result is the plain sum's to the bit with one add fewer a lane. */
SINC_AVX_INLINE void sinc_first2(sinc_v8 *a, sinc_v8 k, sinc_v8 m, sinc_v8 x, sinc_v8 y, int ch)
{
	a[0] = k * x;
	if (ch == 2)
		a[1] = k * y;
	a[ch] = m * x;
	if (ch == 2)
		a[3] = m * y;
}

/* sinc_fold_all of count (4 or 8) sums, with +0 added to each */
SINC_AVX_INLINE void sinc_fold_all_signed(const sinc_v8 *a, int count, float *out)
{
	_mm_storeu_ps(out, _mm_add_ps(sinc_fold4(a), _mm_setzero_ps()));
	if (count == 8)
		_mm_storeu_ps(out + 4, _mm_add_ps(sinc_fold4(a + 4), _mm_setzero_ps()));
}

/* Positions of two frames each at exact 2x, the windows read from a chunk's
 * layout (sinc_pair_layout), where each older position's window is the newer
 * one's a sample on: l, r the newest window, count positions (2, or 4 in
 * mono). out holds the oldest position's two frames first. Each sum is that
 * of sinc_dot2_avx, with eight chains of adds in flight instead of four. */
SINC_AVX_INLINE void sinc_dot_pairs_avx_n(const float *c, const float *c2, const float *l,
	const float *r, uint32_t taps, float *out, int ch, int count)
{
	sinc_v8 a[8], k = sinc_load8(c), m = sinc_load8(c2);
	/* (unrolled, so that the sums stay in registers) */
#pragma GCC unroll 4
	for (int i = 0; i < count; i++)
	{
		/* the oldest position first */
		const float *w = l + (count - 1 - i);
		sinc_v8 x = sinc_load8(w), y = ch == 2 ? sinc_load8(r + (w - l)) : x;
		sinc_first2(a + 2 * ch * i, k, m, x, y, ch);
	}
	for (uint32_t n = 8; n < taps; n += 8)
	{
		k = sinc_load8(c + n);
		m = sinc_load8(c2 + n);
#pragma GCC unroll 4
		for (int i = 0; i < count; i++)
		{
			const float *w = l + n + (count - 1 - i);
			sinc_v8 x = sinc_load8(w), y = ch == 2 ? sinc_load8(r + (w - l)) : x;
			sinc_step2(a + 2 * ch * i, k, m, x, y, ch);
		}
	}
	sinc_fold_all_signed(a, 8, out);
}

SINC_AVX_INLINE void sinc_dot_pairs2_mono_avx(const float *c, const float *c2, const float *l,
	uint32_t taps, float *out)
{
	sinc_v8 a[4] = {{0}};
	for (uint32_t n = 0; n < taps; n += 8)
	{
		sinc_v8 k = sinc_load8(c + n), m = sinc_load8(c2 + n);
		sinc_step2(a, k, m, sinc_load8(l + n + 1), sinc_load8(l + n + 1), 1);
		sinc_step2(a + 2, k, m, sinc_load8(l + n), sinc_load8(l + n), 1);
	}
	sinc_fold_all(a, 4, out);
}

/* A chunk's n entries (even) from its layout wl, wr: the frames of its
 * entries in order, two positions a pass (four in mono, then two) */
__attribute__((target("avx"))) static void sinc_pairs_run_avx(const float *c, const float *c2,
	const float *wl, const float *wr, uint32_t n, uint32_t taps, float *out)
{
	for (uint32_t i = n; i >= 2; i -= 2, out += 8)
		sinc_dot_pairs_avx_n(c, c2, wl + i - 2, wr + i - 2, taps, out, 2, 2);
}

__attribute__((target("avx"))) static void sinc_pairs_run_mono_avx(const float *c, const float *c2,
	const float *wl, const float *wr, uint32_t n, uint32_t taps, float *out)
{
	uint32_t i = n;
	(void)wr;
	for (; i >= 4; i -= 4, out += 8)
		sinc_dot_pairs_avx_n(c, c2, wl + i - 4, wl, taps, out, 1, 4);
	if (i)
		sinc_dot_pairs2_mono_avx(c, c2, wl, taps, out);
}

/* The frames at two positions k entries apart (1 or 2): l, r the newer
 * position's history, the older one's k samples on, but for its oldest k,
 * which the newer entries overwrote: o_l[i], o_r[i] were its samples
 * taps - 1 - i. The chains of adds of both frames overlap; each sum is that
 * of the single-frame kernel (an interpolation by frac 0 leaves a coefficient
 * as it is). out holds the older frame's CH sums, then the newer's. */
SINC_AVX_INLINE void sinc_dot_next_avx_n(const float *row, float frac, const float *row2,
	float frac2, const float *l, const float *r, uint32_t k, const float *o_l, const float *o_r,
	uint32_t taps, float *out, int interpolate, int ch)
{
	const float *delta = row + taps, *delta2 = row2 + taps;
	sinc_v8 a[4] = {{0}}, f = {frac, frac, frac, frac, frac, frac, frac, frac};
	sinc_v8 g = {frac2, frac2, frac2, frac2, frac2, frac2, frac2, frac2};
	uint32_t n = 0;
	for (;; n += 8)
	{
		sinc_v8 c = sinc_load8(row + n), c2 = sinc_load8(row2 + n);
		sinc_v8 x = sinc_load8(l + k + n), y = ch == 2 ? sinc_load8(r + k + n) : x;
		if (interpolate)
		{
			c = c + f * sinc_load8(delta + n);
			c2 = c2 + g * sinc_load8(delta2 + n);
		}
		if (n + 8 == taps)
		{
			/* the oldest samples (a read past a ring's end, k - 1 samples
			 * into what follows it in the history block, is replaced) */
			x[7] = o_l[0];
			y[7] = o_r[0];
			if (k == 2)
			{
				x[6] = o_l[1];
				y[6] = o_r[1];
			}
		}
		a[0] += c * x;
		a[ch] += c2 * sinc_load8(l + n);
		if (ch == 2)
		{
			a[1] += c * y;
			a[3] += c2 * sinc_load8(r + n);
		}
		if (n + 8 == taps)
			break;
	}
	sinc_fold_all(a, 2 * ch, out);
}

#define SINC_NEXT_FORM(NAME, INTERP, CH)                                                 \
	__attribute__((target("avx"))) static void NAME(const float *row, float frac,        \
		const float *row2, float frac2, const float *l, const float *r, uint32_t k,      \
		const float *o_l, const float *o_r, uint32_t taps, float *out)                     \
	{                                                                                    \
		sinc_dot_next_avx_n(row, frac, row2, frac2, l, r, k, o_l, o_r, taps, out, INTERP, CH); \
	}
SINC_NEXT_FORM(sinc_dot_next_avx, 0, 2)
SINC_NEXT_FORM(sinc_dot_next_interp_avx, 1, 2)
SINC_NEXT_FORM(sinc_dot_next_mono_avx, 0, 1)
SINC_NEXT_FORM(sinc_dot_next_interp_mono_avx, 1, 1)

SINC_AVX_INLINE void sinc_dot2_interp_avx_n(const float *row, float frac, const float *row2,
	float frac2, const float *l, const float *r, uint32_t taps, float *out, int ch)
{
	const float *delta = row + taps, *delta2 = row2 + taps;
	sinc_v8 a[4] = {{0}};
	sinc_v8 f = {frac, frac, frac, frac, frac, frac, frac, frac};
	sinc_v8 g = {frac2, frac2, frac2, frac2, frac2, frac2, frac2, frac2};
	for (uint32_t n = 0; n < taps; n += 8)
	{
		sinc_v8 x = sinc_load8(l + n), y = ch == 2 ? sinc_load8(r + n) : x;
		sinc_step2(a, sinc_load8(row + n) + f * sinc_load8(delta + n),
			sinc_load8(row2 + n) + g * sinc_load8(delta2 + n), x, y, ch);
	}
	sinc_fold_all(a, 2 * ch, out);
}

#define SINC_AVX_FORMS(SUFFIX, CH)                                                       \
	__attribute__((target("avx"))) static void sinc_dot##SUFFIX##_avx(const float *c,    \
		const float *l, const float *r, uint32_t taps, float *out)                       \
	{                                                                                    \
		sinc_dot_avx_n(c, l, r, taps, out, CH);                                          \
	}                                                                                    \
	__attribute__((target("avx"))) static void sinc_dot_interp##SUFFIX##_avx(            \
		const float *row, float frac, const float *l, const float *r, uint32_t taps,     \
		float *out)                                                                      \
	{                                                                                    \
		sinc_dot_interp_avx_n(row, frac, l, r, taps, out, CH);                           \
	}                                                                                    \
	__attribute__((target("avx"))) static void sinc_dot2##SUFFIX##_avx(const float *c,   \
		const float *c2, const float *l, const float *r, uint32_t taps, float *out)      \
	{                                                                                    \
		sinc_dot2_avx_n(c, c2, l, r, taps, out, CH);                                     \
	}                                                                                    \
	__attribute__((target("avx"))) static void sinc_dot2_interp##SUFFIX##_avx(           \
		const float *row, float frac, const float *row2, float frac2, const float *l,    \
		const float *r, uint32_t taps, float *out)                                       \
	{                                                                                    \
		sinc_dot2_interp_avx_n(row, frac, row2, frac2, l, r, taps, out, CH);             \
	}
SINC_AVX_FORMS(, 2)
SINC_AVX_FORMS(_mono, 1)

static int sinc_have_avx(void)
{
	return __builtin_cpu_supports("avx");
}

#define SINC_PICK(V, NAME) ((V) ? NAME##_avx : NAME)
#else
static int sinc_have_avx(void)
{
	return 0;
}

#define SINC_PICK(V, NAME) ((void)(V), NAME)
#endif

/* The form of NAME for the kernel's channel count and vector choice */
#define SINC_FORM(NAME) (ch == 2 ? SINC_PICK(vector, NAME) : SINC_PICK(vector, NAME##_mono))

#ifdef SINC_AVX
/* At exact 2x the input goes in chunks laid out newest first, channel by
 * channel, behind them the taps - 1 newest samples of the history, in
 * SINC_PAIR_SPAN floats a channel: after the chunk's entry i the window is
 * the layout at n - 1 - i, so a window is a pointer and no sample is patched
 * or stored twice. A chunk takes up to SINC_PAIR_CHUNK frames, fewer where a
 * long filter's history leaves less room; filters whose history leaves no
 * room for two take the general loop. */
#define SINC_PAIR_CHUNK 256u
#define SINC_PAIR_SPAN 1024u
#define SINC_ALIGN32 __attribute__((aligned(32)))

/* One channel's samples of eight stereo frames as the shuffle picks them,
 * frames 5 4 1 0 | 7 6 3 2 in pairs, put newest first: 7 6 5 4 | 3 2 1 0 */
SINC_AVX_INLINE __m256 sinc_pairs_reversed(__m256 x)
{
	__m256d d = _mm256_castps_pd(x), swapped = _mm256_permute2f128_pd(d, d, 0x01);
	return _mm256_castpd_ps(_mm256_blend_pd(_mm256_unpacklo_pd(swapped, d), _mm256_unpackhi_pd(d, swapped), 0xc));
}

SINC_AVX_INLINE void sinc_pair_layout_n(const resampler_sinc_t *s, const float *in, uint32_t n,
	float *wl, float *wr, int ch)
{
	uint32_t i = 0;
	for (; i + 8 <= n; i += 8)
	{
		/* eight frames a step: each channel's samples picked, newest first */
		__m256 v0 = _mm256_loadu_ps(in + ch * i), v1;
		if (ch == 1)
		{
			__m256 r = _mm256_permute_ps(v0, _MM_SHUFFLE(0, 1, 2, 3));
			_mm256_storeu_ps(wl + n - 8 - i, _mm256_permute2f128_ps(r, r, 0x01));
			continue;
		}
		v1 = _mm256_loadu_ps(in + 2 * i + 8);
		_mm256_storeu_ps(wl + n - 8 - i, sinc_pairs_reversed(_mm256_shuffle_ps(v1, v0, _MM_SHUFFLE(0, 2, 0, 2))));
		_mm256_storeu_ps(wr + n - 8 - i, sinc_pairs_reversed(_mm256_shuffle_ps(v1, v0, _MM_SHUFFLE(1, 3, 1, 3))));
	}
	for (; i < n; i++)
	{
		wl[n - 1 - i] = in[ch * i];
		if (ch == 2)
			wr[n - 1 - i] = in[2 * i + 1];
	}
	memcpy(wl + n, s->ring_l + s->ptr, sizeof(float) * (s->taps - 1));
	if (ch == 2)
		memcpy(wr + n, s->ring_r + s->ptr, sizeof(float) * (s->taps - 1));
}

__attribute__((target("avx"))) static void sinc_pair_layout(const resampler_sinc_t *s,
	const float *in, uint32_t n, float *wl, float *wr, int ch)
{
	if (ch == 2)
		sinc_pair_layout_n(s, in, n, wl, wr, 2);
	else
		sinc_pair_layout_n(s, in, n, wl, wr, 1);
}

/* The ring as n entries one at a time leave it: the newest window at the
 * new position, both copies of each sample */
static void sinc_ring_write(float *ring, uint32_t ptr, uint32_t taps, const float *w)
{
	memcpy(ring + ptr, w, sizeof(float) * taps);
	memcpy(ring, w + taps - ptr, sizeof(float) * ptr);
	memcpy(ring + taps + ptr, w, sizeof(float) * (taps - ptr));
}

SINC_INLINE void sinc_pair_commit(resampler_sinc_t *s, uint32_t n, const float *wl, const float *wr,
	int ch)
{
	uint32_t ptr = (uint32_t)(((uint64_t)s->ptr + s->taps - n % s->taps) % s->taps);
	sinc_ring_write(s->ring_l, ptr, s->taps, wl);
	if (ch == 2)
		sinc_ring_write(s->ring_r, ptr, s->taps, wr);
	s->ptr = ptr;
}
#endif

SINC_INLINE void sinc_run(resampler_sinc_t *s, resampler_block_t *b, int interpolate, int vector, int ch)
{
	uint32_t bits = s->phase_bits + s->subphase_bits;
	uint32_t d = 1u << bits;
	uint32_t step = (uint32_t)((double)d / b->ratio);
	const float *in = (const float *)b->data_in;
	float *out = (float *)b->data_out;
	uint32_t frames = b->input_frames, produced = 0, taps = s->taps;
#ifdef SINC_AVX
	/* two steps make one input period: every position gives the same two
	 * frames, two whole phases for a clock in the first step */
	int pairs = vector && 2 * (uint64_t)step == d && s->time >= d && s->time - d < step
		&& !(interpolate && ((s->time - d) & s->subphase_mask || (s->time - d + step) & s->subphase_mask));
#endif

#define SINC_PUSH()                                                                     \
	do                                                                                   \
	{                                                                                    \
		uint32_t p = s->ptr ? s->ptr - 1 : taps - 1;                                     \
		s->ring_l[p] = s->ring_l[p + taps] = in[0];                                      \
		if (ch == 2)                                                                     \
			s->ring_r[p] = s->ring_r[p + taps] = in[1];                                  \
		s->ptr = p;                                                                      \
		in += ch;                                                                        \
		frames--;                                                                        \
	} while (0)
#ifdef SINC_AVX
	if (pairs && taps + 1 <= SINC_PAIR_SPAN)
	{
		/* two positions at a time (four in mono) from each chunk's layout;
		 * the clock comes back to where it was */
		uint32_t t = s->time - d, stride = interpolate ? 2 * taps : taps;
		const float *c = s->phase_table + (size_t)(t >> s->subphase_bits) * stride;
		const float *c2 = s->phase_table + (size_t)((t + step) >> s->subphase_bits) * stride;
		SINC_ALIGN32 float wl[SINC_PAIR_SPAN], wr[SINC_PAIR_SPAN];
		uint32_t room = SINC_PAIR_SPAN - (taps - 1), most = room < SINC_PAIR_CHUNK ? room : SINC_PAIR_CHUNK;
		while (frames >= 2)
		{
			uint32_t n = (frames < most ? frames : most) & ~1u;
			sinc_pair_layout(s, in, n, wl, wr, ch);
			(ch == 2 ? sinc_pairs_run_avx : sinc_pairs_run_mono_avx)(c, c2, wl, wr, n, taps,
				out + ch * produced);
			produced += 2 * n;
			sinc_pair_commit(s, n, wl, wr, ch);
			in += ch * (size_t)n;
			frames -= n;
		}
	}
#endif
	while (frames)
	{
		while (frames && s->time >= d)
		{
			SINC_PUSH();
			s->time -= d;
		}
		while (s->time < d)
		{
			const float *l = s->ring_l + s->ptr, *r = s->ring_r + s->ptr;
			uint32_t phase = s->time >> s->subphase_bits, sub = s->time & s->subphase_mask;
			if (step < d - s->time)
			{
				/* a second frame at this position */
				uint32_t t2 = s->time + step, phase2 = t2 >> s->subphase_bits;
				uint32_t sub2 = t2 & s->subphase_mask;
				if (!interpolate)
					SINC_FORM(sinc_dot2)(s->phase_table + (size_t)phase * taps, s->phase_table + (size_t)phase2 * taps,
						l, r, taps, out + ch * produced);
				else if (sub || sub2)
					SINC_FORM(sinc_dot2_interp)(s->phase_table + (size_t)phase * taps * 2, (float)sub * s->subphase_mod,
						s->phase_table + (size_t)phase2 * taps * 2, (float)sub2 * s->subphase_mod,
						l, r, taps, out + ch * produced);
				else
					SINC_FORM(sinc_dot2)(s->phase_table + (size_t)phase * taps * 2,
						s->phase_table + (size_t)phase2 * taps * 2, l, r, taps, out + ch * produced);
				produced += 2;
				s->time = t2 + step;
				continue;
			}
#ifdef SINC_AVX
			if (vector)
			{
				/* the next frame a few entries on: both at once */
				uint64_t t2 = (uint64_t)s->time + step;
				uint32_t k = (uint32_t)(t2 / d);
				uint32_t t3 = (uint32_t)(t2 - (uint64_t)k * d);
				/* (a next frame that has a second one beside it goes with that) */
				if (k <= 2 && k <= frames && step >= d - t3)
				{
					size_t stride = (size_t)taps * (interpolate ? 2 : 1);
					const float *row = s->phase_table + (size_t)phase * stride;
					float frac = (float)sub * s->subphase_mod, o_l[2], o_r[2] = {0, 0};
					for (uint32_t i = 0; i < k; i++)
					{
						o_l[i] = s->ring_l[s->ptr + taps - 1];
						if (ch == 2)
							o_r[i] = s->ring_r[s->ptr + taps - 1];
						SINC_PUSH();
					}
					s->time = t3;
					(interpolate ? (ch == 2 ? sinc_dot_next_interp_avx : sinc_dot_next_interp_mono_avx)
						: (ch == 2 ? sinc_dot_next_avx : sinc_dot_next_mono_avx))(row, frac,
						s->phase_table + (size_t)(s->time >> s->subphase_bits) * stride,
						(float)(s->time & s->subphase_mask) * s->subphase_mod, s->ring_l + s->ptr,
						s->ring_r + s->ptr, k, o_l, o_r, taps, out + ch * produced);
					produced += 2;
					s->time += step;
					continue;
				}
			}
#endif
			/* at a whole phase the interpolation adds frac x delta = 0, which
			 * leaves every coefficient as it is */
			if (interpolate && sub)
				SINC_FORM(sinc_dot_interp)(s->phase_table + (size_t)phase * taps * 2, (float)sub * s->subphase_mod,
					l, r, taps, out + ch * produced);
			else
				SINC_FORM(sinc_dot)(s->phase_table + (size_t)phase * taps * (interpolate ? 2 : 1), l, r, taps,
					out + ch * produced);
			produced++;
			s->time += step;
		}
	}
#undef SINC_PUSH
	b->output_frames = produced;
}

/* The kernels a stage record points to: Lanczos tables (whole phases) or
 * interpolated Kaiser ones, stereo or mono, plain or vector */
#define SINC_KERNEL(NAME, INTERP, VECTOR, CH)                                           \
	static void NAME(resampler_sinc_t *s, resampler_block_t *b)                          \
	{                                                                                    \
		sinc_run(s, b, INTERP, VECTOR, CH);                                              \
	}
SINC_KERNEL(sinc_kernel_plain, 0, 0, 2)
SINC_KERNEL(sinc_kernel_interp, 1, 0, 2)
SINC_KERNEL(sinc_kernel_plain_mono, 0, 0, 1)
SINC_KERNEL(sinc_kernel_interp_mono, 1, 0, 1)
#ifdef SINC_AVX
SINC_KERNEL(sinc_kernel_plain_avx, 0, 1, 2)
SINC_KERNEL(sinc_kernel_interp_avx, 1, 1, 2)
SINC_KERNEL(sinc_kernel_plain_mono_avx, 0, 1, 1)
SINC_KERNEL(sinc_kernel_interp_mono_avx, 1, 1, 1)
#endif

static void sinc_set_kernels(resampler_sinc_t *st, int interp, int avx)
{
	st->kernel = interp ? SINC_PICK(avx, sinc_kernel_interp) : SINC_PICK(avx, sinc_kernel_plain);
	st->kernel_mono = interp ? SINC_PICK(avx, sinc_kernel_interp_mono) : SINC_PICK(avx, sinc_kernel_plain_mono);
}

void sinc_plain_kernels(resampler_sinc_t *re)
{
	int interp = re->kernel == sinc_kernel_interp;
#ifdef SINC_AVX
	interp = interp || re->kernel == sinc_kernel_interp_avx;
#endif
	sinc_set_kernels(re, interp, 0);
	sinc_set_kernels(&re->stages[SINC_STAGES], interp, 0);
	for (int i = 0; i < SINC_STAGES; i++)
		sinc_set_kernels(&re->stages[i], 0, 0);
}

/* Points every ring and buffer of a resampler into its history block. */
static void sinc_layout(resampler_sinc_t *re)
{
	float *p = re->main_buffer;
	uint32_t u = re->taps, v = re->stage_taps;
	re->ring_l = p;
	re->ring_r = p + 2 * u;
	p += 4 * u;
	for (int i = 0; i < SINC_STAGES; i++)
	{
		re->stages[i].ring_l = p;
		re->stages[i].ring_r = p + 2 * v;
		p += 4 * v;
	}
	re->stages[SINC_STAGES].ring_l = p;
	re->stages[SINC_STAGES].ring_r = p + 2 * u;
	p += 4 * u;
	re->xfade = p;
	p += 2 * SINC_XFADE_FRAMES;
	re->scratch = p;
}

/* The spare record starts as the main stage without stage records. */
static void sinc_make_spare(resampler_sinc_t *re)
{
	resampler_sinc_t *spare = &re->stages[SINC_STAGES];
	float *l = spare->ring_l, *r = spare->ring_r;
	*spare = *re;
	spare->stages = NULL;
	spare->ring_l = l;
	spare->ring_r = r;
}

static atomic_int *sinc_refcount(uint8_t *block)
{
	return (atomic_int *)(void *)block;
}

void *sinc_resampler_init_hq(double bandwidth_mod, int quality, uint32_t simd_mask, int extra_profile)
{
	sinc_profile_t p;
	resampler_sinc_t *re;
	uint32_t u, v, phases;
	double cutoff;
	size_t main_floats, coef_bytes;
	float *stage_table;
	int avx = sinc_have_avx();

	(void)simd_mask; /* the kernels follow the processor, whatever the mask */
	if (quality < 0 || quality > 5)
		return NULL;
	p = sinc_profiles[quality];
	if (extra_profile && bandwidth_mod >= 2)
		p = sinc_profile_hq;
	if (!sinc_ratio_ok(bandwidth_mod, p.phase_bits + p.subphase_bits))
		return NULL;

	re = (resampler_sinc_t *)calloc(1, sizeof(*re));
	if (!re)
		return NULL;
	re->bandwidth_mod = bandwidth_mod < 1 ? bandwidth_mod : 1;
	u = sinc_main_taps(&p, bandwidth_mod);
	v = sinc_stage_taps(&p);
	cutoff = bandwidth_mod < 1 ? p.cutoff * bandwidth_mod : p.cutoff;
	phases = 1u << p.phase_bits;
	re->taps = u;
	re->stage_taps = v;
	re->history_bytes = 32u * u + 64u * v + 4112;
	main_floats = (size_t)u * phases * (p.window ? 2 : 1);
	coef_bytes = SINC_COEF_HEADER + (main_floats + v) * sizeof(float);

	re->main_buffer = (float *)memalign_alloc(128, re->history_bytes);
	re->coef_block = (uint8_t *)memalign_alloc(128, coef_bytes);
	re->stages = (resampler_sinc_t *)calloc(SINC_STAGES + 1, sizeof(*re->stages));
	if (!re->main_buffer || !re->coef_block || !re->stages)
	{
		memalign_free(re->main_buffer);
		memalign_free(re->coef_block);
		free(re->stages);
		free(re);
		return NULL;
	}
	memset(re->main_buffer, 0, re->history_bytes);
	atomic_init(sinc_refcount(re->coef_block), 1);

	re->phase_table = (float *)(void *)(re->coef_block + SINC_COEF_HEADER);
	stage_table = re->phase_table + main_floats;
	re->phase_bits = p.phase_bits;
	re->subphase_bits = p.subphase_bits;
	re->subphase_mask = (1u << p.subphase_bits) - 1;
	re->subphase_mod = 1.0f / (float)(1u << p.subphase_bits);
	re->kaiser_beta = (float)p.beta;
	if (p.window)
	{
		sinc_init_table_kaiser(re->phase_table, (int)phases, (int)u, 1, p.beta, 0.0f, cutoff);
		sinc_set_kernels(re, 1, avx);
	}
	else
	{
		for (uint32_t ph = 0; ph < phases; ph++)
			for (uint32_t j = 0; j < u; j++)
				re->phase_table[ph * u + j] = (float)sinc_lanczos_coef((int)ph, (int)j, (int)phases, (int)u, cutoff, 1e-5);
		sinc_set_kernels(re, 0, avx);
	}
	sinc_init_table_kaiser(stage_table, 1, (int)v, 0, p.beta, 0.0f,
		p.window ? 0.45 * p.cutoff : 0.37125);

	for (int i = 0; i < SINC_STAGES; i++)
	{
		resampler_sinc_t *st = &re->stages[i];
		st->phase_table = stage_table;
		st->phase_bits = 0;
		st->subphase_bits = 1;
		st->subphase_mask = 1;
		st->subphase_mod = 0.5f;
		st->taps = v;
		st->kaiser_beta = (float)p.beta;
		sinc_set_kernels(st, 0, avx);
	}
	sinc_layout(re);
	sinc_make_spare(re);
	return re;
}

void *resampler_sinc_new(const void *config, double bandwidth_mod, int quality, uint32_t simd_mask)
{
	(void)config;
	return sinc_resampler_init_hq(bandwidth_mod, quality, simd_mask, 0);
}

/* Runs stages [from, to) at ratio 0.5 starting from in; returns the buffer
 * holding the result and its frame count in *frames. Mono frames take the
 * start of each scratch buffer, so frame i of a stage sits where the stereo
 * form keeps frame i's pair. */
SINC_INLINE const float *sinc_cascade_n(resampler_sinc_t *re, uint32_t from, uint32_t to,
	const float *in, uint32_t *frames, int ch)
{
	for (uint32_t s = from; s < to; s++)
	{
		float *out = in == re->scratch ? re->scratch + 2 * SINC_SCRATCH_FRAMES : re->scratch;
		resampler_block_t b = {in, out, *frames, 0, 0.5};
		if (ch == 2)
			re->stages[s].kernel(&re->stages[s], &b);
		else
			re->stages[s].kernel_mono(&re->stages[s], &b);
		in = out;
		*frames = b.output_frames;
	}
	return in;
}

SINC_INLINE void sinc_process(void *data, resampler_block_t *block, int ch)
{
	resampler_sinc_t *re = (resampler_sinc_t *)data;
	double ratio = block->ratio;
	const float *in = (const float *)block->data_in;
	float *out = (float *)block->data_out;
	uint32_t left = block->input_frames, produced = 0, chunk;

	block->output_frames = 0;
	if (!re || !sinc_ratio_ok(ratio, re->phase_bits + re->subphase_bits))
		return;
#define FLOAT_KERNEL(st, b) (ch == 2 ? (st)->kernel((st), (b)) : (st)->kernel_mono((st), (b)))
	if (re->depth == 0 && re->xfade_count == 0 && ratio >= 0.97 * re->bandwidth_mod)
	{
		FLOAT_KERNEL(re, block);
		return;
	}
	chunk = SINC_CHUNK;
	if (re->xfade_count == 0)
	{
		uint32_t d = sinc_choose_depth(ratio, re->bandwidth_mod, re->depth);
		if (d != re->depth)
			SINC_BEGIN_TRANSITION(re, float, ratio, d);
	}
	if (re->xfade_count)
		chunk = sinc_crossfade_chunk(ratio);

#define FLOAT_CASCADE(RE, FROM, TO, IN, FRAMES) sinc_cascade_n((RE), (FROM), (TO), (IN), (FRAMES), ch)
#define FLOAT_MIX(o, i)                                                                 \
	do                                                                                   \
	{                                                                                    \
		float g = re->xfade_count > re->xfade_len ? 0.0f                                 \
			: 1.0f - (float)re->xfade_count / (float)re->xfade_len;                      \
		for (int c = 0; c < ch; c++)                                                     \
		{                                                                                \
			float old = re->xfade[ch * (o) + c];                                         \
			dst[ch * (i) + c] = old + g * (dst[ch * (i) + c] - old);                     \
		}                                                                                \
	} while (0)
	SINC_CHUNK_LOOP_N(re, float, ch, FLOAT_CASCADE, FLOAT_KERNEL, FLOAT_MIX)
#undef FLOAT_KERNEL
#undef FLOAT_CASCADE
#undef FLOAT_MIX
	block->output_frames = produced;
}

void resampler_sinc_process(void *data, resampler_block_t *block)
{
	sinc_process(data, block, 2);
}

void resampler_sinc_process_mono(void *data, resampler_block_t *block)
{
	sinc_process(data, block, 1);
}

void resampler_sinc_reset(void *data)
{
	resampler_sinc_t *re = (resampler_sinc_t *)data;
	if (!re)
		return;
	memset(re->ring_l, 0, sizeof(float) * 2 * re->taps);
	memset(re->ring_r, 0, sizeof(float) * 2 * re->taps);
	re->ptr = 0;
	re->time = 0;
	re->xfade_count = 0;
	re->depth = 0;
}

void *resampler_sinc_sibling(void *data)
{
	resampler_sinc_t *re = (resampler_sinc_t *)data, *s;
	if (!re)
		return NULL;
	s = (resampler_sinc_t *)malloc(sizeof(*s));
	if (!s)
		return NULL;
	*s = *re;
	s->main_buffer = (float *)memalign_alloc(128, re->history_bytes);
	s->stages = (resampler_sinc_t *)calloc(SINC_STAGES + 1, sizeof(*s->stages));
	if (!s->main_buffer || !s->stages)
	{
		memalign_free(s->main_buffer);
		free(s->stages);
		free(s);
		return NULL;
	}
	memset(s->main_buffer, 0, re->history_bytes);
	for (int i = 0; i < SINC_STAGES; i++)
	{
		s->stages[i] = re->stages[i];
		s->stages[i].ptr = 0;
		s->stages[i].time = 0;
	}
	sinc_layout(s);
	s->ptr = s->time = 0;
	s->xfade_count = 0;
	s->depth = s->prev_depth = 0;
	sinc_make_spare(s);
	atomic_fetch_add(sinc_refcount(s->coef_block), 1);
	return s;
}

uint32_t resampler_sinc_fit(void *data, double ratio, uint32_t out_capacity, uint32_t in_limit)
{
	resampler_sinc_t *re = (resampler_sinc_t *)data;
	uint32_t d, step, time, in = 0;
	uint64_t out = 0;

	if (!re || !sinc_ratio_ok(ratio, re->phase_bits + re->subphase_bits) || re->depth
			|| re->xfade_count || ratio < 0.97 * re->bandwidth_mod || in_limit == 0)
		return 0;
	d = 1u << (re->phase_bits + re->subphase_bits);
	step = (uint32_t)((double)d / ratio);
	time = re->time;
	if (time < d)
		return 0;
	while (in < in_limit)
	{
		uint64_t made = 0;
		uint64_t t = time;
		t -= d;
		while (t < d)
		{
			made++;
			t += step;
		}
		if (out + made > out_capacity)
			break;
		out += made;
		time = (uint32_t)t;
		in++;
	}
	return in;
}

static void put32(uint8_t *p, uint32_t v)
{
	for (int i = 0; i < 4; i++)
		p[i] = (uint8_t)(v >> (8 * i));
}

static uint32_t get32(const uint8_t *p)
{
	return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

/* Frame pairs of equal samples from mono frames, and the left samples of pairs */
static void sinc_spread(float *dst, const float *src, uint32_t frames)
{
	for (uint32_t i = 0; i < frames; i++)
		dst[2 * i] = dst[2 * i + 1] = src[i];
}

static void sinc_take_left(float *dst, const float *src, uint32_t frames)
{
	for (uint32_t i = 0; i < frames; i++)
		dst[i] = src[2 * i];
}

/* The mono form's history block h as the stereo form holds it for the same
 * samples in both channels: every right ring a copy of its left one, the
 * crossfade and scratch buffers in frame pairs. A state saved by either form
 * so restores into either. */
static void sinc_mono_as_stereo(const resampler_sinc_t *re, float *h)
{
	const float *scratch2 = re->scratch + 2 * SINC_SCRATCH_FRAMES;
	memcpy(h + (re->ring_r - re->main_buffer), re->ring_l, sizeof(float) * 2 * re->taps);
	for (int i = 0; i <= SINC_STAGES; i++)
	{
		const resampler_sinc_t *st = &re->stages[i];
		memcpy(h + (st->ring_r - re->main_buffer), st->ring_l, sizeof(float) * 2 * st->taps);
	}
	sinc_spread(h + (re->xfade - re->main_buffer), re->xfade, SINC_XFADE_FRAMES);
	sinc_spread(h + (re->scratch - re->main_buffer), re->scratch, SINC_SCRATCH_FRAMES);
	sinc_spread(h + (scratch2 - re->main_buffer), scratch2, SINC_SCRATCH_FRAMES);
}

/* The mono form takes the left channel of a stored state's buffers h (its
 * rings are read from the left only) */
static void sinc_mono_from_stereo(resampler_sinc_t *re, const float *h)
{
	float *scratch2 = re->scratch + 2 * SINC_SCRATCH_FRAMES;
	sinc_take_left(re->xfade, h + (re->xfade - re->main_buffer), SINC_XFADE_FRAMES);
	sinc_take_left(re->scratch, h + (re->scratch - re->main_buffer), SINC_SCRATCH_FRAMES);
	sinc_take_left(scratch2, h + (scratch2 - re->main_buffer), SINC_SCRATCH_FRAMES);
}

static size_t sinc_state(void *data, void *buffer, size_t size, int restore, int ch)
{
	resampler_sinc_t *re = (resampler_sinc_t *)data;
	size_t total;
	uint8_t *w;
	resampler_sinc_t *rec[SINC_STAGES + 1];

	if (!re)
		return 0;
	total = re->history_bytes + 4 * SINC_STATE_WORDS;
	if (!buffer)
		return total;
	if (size != total)
		return 0;
	for (int i = 0; i <= SINC_STAGES; i++)
		rec[i] = &re->stages[i];
	w = (uint8_t *)buffer + re->history_bytes;
	if (!restore)
	{
		memcpy(buffer, re->main_buffer, re->history_bytes);
		if (ch == 1)
			sinc_mono_as_stereo(re, (float *)buffer);
		put32(w, re->ptr);
		put32(w + 4, re->time);
		put32(w + 8, re->depth);
		put32(w + 12, re->xfade_count);
		put32(w + 16, re->prev_depth);
		put32(w + 20, re->xfade_len);
		for (int i = 0; i <= SINC_STAGES; i++)
		{
			put32(w + 24 + 8 * i, rec[i]->ptr);
			put32(w + 28 + 8 * i, rec[i]->time);
		}
		return total;
	}
	/* a state from elsewhere is checked before anything is changed */
	{
		uint32_t depth = get32(w + 8), count = get32(w + 12), prev = get32(w + 16), len = get32(w + 20);
		if (get32(w) >= re->taps || depth > SINC_STAGES || prev > SINC_STAGES || len > 8193
				|| count > 2 * 8193 || (count && (len == 0 || depth == prev)))
			return 0;
		for (int i = 0; i <= SINC_STAGES; i++)
			if (get32(w + 24 + 8 * i) >= rec[i]->taps)
				return 0;
		memcpy(re->main_buffer, buffer, re->history_bytes);
		if (ch == 1)
			sinc_mono_from_stereo(re, (const float *)buffer);
		re->ptr = get32(w);
		re->time = get32(w + 4);
		re->depth = depth;
		re->xfade_count = count;
		re->prev_depth = prev;
		re->xfade_len = len;
		for (int i = 0; i <= SINC_STAGES; i++)
		{
			rec[i]->ptr = get32(w + 24 + 8 * i);
			rec[i]->time = get32(w + 28 + 8 * i);
		}
	}
	return total;
}

size_t resampler_sinc_state(void *data, void *buffer, size_t size, int restore)
{
	return sinc_state(data, buffer, size, restore, 2);
}

size_t resampler_sinc_state_mono(void *data, void *buffer, size_t size, int restore)
{
	return sinc_state(data, buffer, size, restore, 1);
}

void resampler_sinc_free(void *data)
{
	resampler_sinc_t *re = (resampler_sinc_t *)data;
	if (!re)
		return;
	memalign_free(re->main_buffer);
	free(re->stages);
	if (atomic_fetch_sub(sinc_refcount(re->coef_block), 1) == 1)
		memalign_free(re->coef_block);
	free(re);
}

const retro_resampler_t sinc_resampler = {
	resampler_sinc_new,
	resampler_sinc_process,
	resampler_sinc_free,
	1,
	"sinc",
	"sinc",
	resampler_sinc_reset,
	3,
	resampler_sinc_sibling,
	resampler_sinc_fit,
	resampler_sinc_state,
};
