/* The fixed-point kernels of the transform and of the 16-bit output: the
 * transform's pre- and post-rotation and FFT passes, inverse coupling, the
 * windows' overlap-add and the F28 to 16-bit conversion with its
 * interleaving. Each has a plain form; on x86 processors with AVX2 a vector
 * form gives the same results to the bit (every product is rounded on its
 * own, every sum wraps or saturates as in the plain form). */
#include "rvorbis_internal.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__)) \
	&& !defined(RVORBIS_NO_SIMD)
#include <immintrin.h>
#define RVORBIS_AVX2 1
#define RV_AVX2 __attribute__((target("avx2")))
#else
#define RVORBIS_AVX2 0
#endif

int vorb_simd_available(void)
{
#if RVORBIS_AVX2
	return __builtin_cpu_supports("avx2");
#else
	return 0;
#endif
}

#if RVORBIS_AVX2
static inline int vorb_vector(const rvorbis *f)
{
	return !f->plain_kernels && vorb_simd_available();
}
#endif

/* ---- plain forms ---- */

static void vorb_mdct_pre_q_plain(int32_t *x, const int32_t *buffer, int m, const int32_t *pre,
	const uint16_t *bit_reverse)
{
	for (int k = 0; k < m >> 1; k++)
	{
		int32_t re = buffer[2 * k], im = buffer[m - 1 - 2 * k];
		int32_t cr = pre[2 * k], ci = pre[2 * k + 1];
		int r = bit_reverse[k];
		x[2 * r] = vorb_subw(vorb_mul31(re, cr), vorb_mul31(im, ci));
		x[2 * r + 1] = vorb_addw(vorb_mul31(re, ci), vorb_mul31(im, cr));
	}
}

/* The post-rotation of x by w and the rotated values (re, im) into the n
 * outputs, by the DCT-IV's symmetries: u[2k] = re, u[m-1-2k] = -im, read
 * with a shift of m/2 and the signs of the window's halves. */
static void vorb_mdct_post_q_plain(int32_t *buffer, const int32_t *x, const int32_t *w, int m)
{
	for (int k = 0; k < m >> 1; k++)
	{
		int32_t cr = w[2 * k], ci = w[2 * k + 1];
		int32_t ur = vorb_subw(vorb_mul31(x[2 * k], cr), vorb_mul31(x[2 * k + 1], ci));
		int32_t ui = vorb_subw(0, vorb_addw(vorb_mul31(x[2 * k], ci), vorb_mul31(x[2 * k + 1], cr)));
		int32_t nur = vorb_subw(0, ur), nui = vorb_subw(0, ui);
		int ja = 2 * k, jb = m - 1 - 2 * k;
		buffer[3 * m / 2 - 1 - ja] = nur;
		buffer[3 * m / 2 - 1 - jb] = nui;
		if (ja >= m / 2)
			buffer[ja - m / 2] = ur;
		else
			buffer[ja + 3 * m / 2] = nur;
		if (jb >= m / 2)
			buffer[jb - m / 2] = ui;
		else
			buffer[jb + 3 * m / 2] = nui;
	}
}

/* the first two passes have the factors 1 and -i only */
static void vorb_fft_q_first(int32_t *x, int q)
{
	for (int start = 0; start < q; start += 4)
	{
		int32_t *p = x + 2 * start;
		int32_t ar = vorb_addw(p[0], p[2]), ai = vorb_addw(p[1], p[3]);
		int32_t br = vorb_subw(p[0], p[2]), bi = vorb_subw(p[1], p[3]);
		int32_t cr = vorb_addw(p[4], p[6]), ci = vorb_addw(p[5], p[7]);
		int32_t dr = vorb_subw(p[4], p[6]), di = vorb_subw(p[5], p[7]);
		p[0] = vorb_addw(ar, cr);
		p[1] = vorb_addw(ai, ci);
		p[4] = vorb_subw(ar, cr);
		p[5] = vorb_subw(ai, ci);
		p[2] = vorb_addw(br, di);
		p[3] = vorb_subw(bi, dr);
		p[6] = vorb_subw(br, di);
		p[7] = vorb_addw(bi, dr);
	}
}

static void vorb_fft_q_plain(int32_t *x, int q, const int32_t *tw)
{
	int size, start, j;

	vorb_fft_q_first(x, q);
	/* each butterfly is the same whichever loop is outside: the longer loop
	 * goes inside */
	for (size = 8; size <= q; size <<= 1)
	{
		int half = size >> 1, step = q / size;
		if (half < step)
		{
			for (j = 0; j < half; j++)
			{
				int32_t wr = tw[2 * j * step], wi = tw[2 * j * step + 1];
				for (start = j; start < q; start += size)
				{
					int32_t *a = x + 2 * start, *b = a + 2 * half;
					int32_t br = vorb_subw(vorb_mul31(b[0], wr), vorb_mul31(b[1], wi));
					int32_t bi = vorb_addw(vorb_mul31(b[0], wi), vorb_mul31(b[1], wr));
					int32_t ar = a[0], ai = a[1];
					a[0] = vorb_addw(ar, br);
					a[1] = vorb_addw(ai, bi);
					b[0] = vorb_subw(ar, br);
					b[1] = vorb_subw(ai, bi);
				}
			}
			continue;
		}
		for (start = 0; start < q; start += size)
		{
			int32_t *a = x + 2 * start, *b = a + 2 * half;
			for (j = 0; j < half; j++)
			{
				int32_t wr = tw[2 * j * step], wi = tw[2 * j * step + 1];
				int32_t br = vorb_subw(vorb_mul31(b[2 * j], wr), vorb_mul31(b[2 * j + 1], wi));
				int32_t bi = vorb_addw(vorb_mul31(b[2 * j], wi), vorb_mul31(b[2 * j + 1], wr));
				int32_t ar = a[2 * j], ai = a[2 * j + 1];
				a[2 * j] = vorb_addw(ar, br);
				a[2 * j + 1] = vorb_addw(ai, bi);
				b[2 * j] = vorb_subw(ar, br);
				b[2 * j + 1] = vorb_subw(ai, bi);
			}
		}
	}
}

static void vorb_overlap_q_plain(int32_t *buf, const int32_t *prev, const int32_t *w, int p, int j, int n)
{
	for (; j < n; ++j)
		buf[j] = vorb_addw(vorb_mul31(buf[j], w[j]), vorb_mul31(prev[j], w[p - 1 - j]));
}

static void vorb_couple_q_plain(int32_t *m, int32_t *a, int j, int n)
{
	for (; j < n; ++j)
	{
		int32_t mj = m[j], aj = a[j], m2, a2;
		if (mj > 0)
		{
			if (aj > 0)
			{
				m2 = mj;
				a2 = mj - aj;
			}
			else
			{
				a2 = mj;
				m2 = mj + aj;
			}
		}
		else if (aj > 0)
		{
			m2 = mj;
			a2 = mj + aj;
		}
		else
		{
			/* the one difference that can leave the range */
			a2 = mj;
			m2 = vorb_sat32((int64_t)mj - aj);
		}
		m[j] = m2;
		a[j] = a2;
	}
}

static void vorb_s16_strided_plain(int16_t *out, int stride, const int32_t *src, int j, int k)
{
	for (; j < k; ++j)
		out[(size_t)j * stride] = vorb_sample_s16(src[j]);
}

/* ---- vector forms ---- */

#if RVORBIS_AVX2
/* The rounded F31 products of the even 32-bit lanes, each in the low half of
 * its 64-bit lane: bits 31 to 62 of x * w + 2^30 are the low 32 bits of the
 * plain form's shift. */
RV_AVX2 static inline __m256i rv_mul31_low(__m256i x, __m256i w)
{
	__m256i p = _mm256_add_epi64(_mm256_mul_epi32(x, w), _mm256_set1_epi64x(1 << 30));
	return _mm256_srli_epi64(p, 31);
}

/* the same products in the high halves of the 64-bit lanes */
RV_AVX2 static inline __m256i rv_mul31_high(__m256i x, __m256i w)
{
	__m256i p = _mm256_add_epi64(_mm256_mul_epi32(x, w), _mm256_set1_epi64x(1 << 30));
	return _mm256_slli_epi64(p, 1);
}

/* eight lane-wise F31 products */
RV_AVX2 static inline __m256i rv_mul31(__m256i x, __m256i w)
{
	__m256i even = rv_mul31_low(x, w);
	__m256i odd = rv_mul31_high(_mm256_srli_epi64(x, 32), _mm256_srli_epi64(w, 32));
	return _mm256_blend_epi32(even, odd, 0xAA);
}

/* four complex F31 products, real and imaginary parts interleaved */
RV_AVX2 static inline __m256i rv_cmul31(__m256i b, __m256i w)
{
	__m256i bi = _mm256_srli_epi64(b, 32), wi = _mm256_srli_epi64(w, 32);
	__m256i re = _mm256_sub_epi32(rv_mul31_low(b, w), rv_mul31_low(bi, wi));
	__m256i im = _mm256_add_epi32(rv_mul31_high(b, wi), rv_mul31_high(bi, w));
	return _mm256_blend_epi32(re, im, 0xAA);
}

RV_AVX2 static inline __m256i rv_load(const int32_t *p)
{
	return _mm256_loadu_si256((const __m256i *)(const void *)p);
}

RV_AVX2 static inline void rv_store(int32_t *p, __m256i v)
{
	_mm256_storeu_si256((__m256i *)(void *)p, v);
}

/* m is a multiple of 8 (blocks have at least 64 samples) */
RV_AVX2 static void vorb_mdct_pre_q_avx2(int32_t *x, const int32_t *buffer, int m, const int32_t *pre,
	const uint16_t *bit_reverse)
{
	/* the imaginary parts run down from the end, at every other value */
	const __m256i down = _mm256_setr_epi32(7, 7, 5, 5, 3, 3, 1, 1);
	for (int k = 0; k < m >> 1; k += 4)
	{
		__m256i re = rv_load(buffer + 2 * k);
		__m256i im = _mm256_permutevar8x32_epi32(rv_load(buffer + m - 8 - 2 * k), down);
		__m256i y = rv_cmul31(_mm256_blend_epi32(re, im, 0xAA), rv_load(pre + 2 * k));
		__m128i lo = _mm256_castsi256_si128(y), hi = _mm256_extracti128_si256(y, 1);
		_mm_storel_epi64((__m128i *)(void *)(x + 2 * bit_reverse[k]), lo);
		_mm_storel_epi64((__m128i *)(void *)(x + 2 * bit_reverse[k + 1]), _mm_unpackhi_epi64(lo, lo));
		_mm_storel_epi64((__m128i *)(void *)(x + 2 * bit_reverse[k + 2]), hi);
		_mm_storel_epi64((__m128i *)(void *)(x + 2 * bit_reverse[k + 3]), _mm_unpackhi_epi64(hi, hi));
	}
}

/* The rotation in place in x (scratch here), then the same writes as the
 * plain form, by region: each of the three quarters
 * of the output (the middle one is two) takes one part of values running
 * forward through x and the other part of values running back. With q = m/2
 * and h = q/2:
 *   [0, m/2):       re[h + j],  -im[h - 1 - j]
 *   [m/2, 3m/2):    im[k],      -re[q - 1 - k]
 *   [3m/2, 2m):    -re[j],       im[q - 1 - j]
 * m is a multiple of 16. */
RV_AVX2 static void vorb_mdct_post_q_avx2(int32_t *buffer, int32_t *x, const int32_t *w, int m)
{
	const __m256i fwd_re = _mm256_setr_epi32(0, 0, 2, 0, 4, 0, 6, 0);
	const __m256i fwd_im = _mm256_setr_epi32(1, 0, 3, 0, 5, 0, 7, 0);
	const __m256i back_re = _mm256_setr_epi32(0, 6, 0, 4, 0, 2, 0, 0);
	const __m256i back_im = _mm256_setr_epi32(0, 7, 0, 5, 0, 3, 0, 1);
	const __m256i zero = _mm256_setzero_si256();
	int q = m >> 1, h = q >> 1, k;

	for (k = 0; k < q; k += 4)
		rv_store(x + 2 * k, rv_cmul31(rv_load(x + 2 * k), rv_load(w + 2 * k)));
	for (k = 0; k < h; k += 4)
	{
		__m256i fwd = rv_load(x + 2 * (h + k)), back = rv_load(x + 2 * (h - 4 - k));
		rv_store(buffer + 2 * k, _mm256_blend_epi32(_mm256_permutevar8x32_epi32(fwd, fwd_re),
			_mm256_sub_epi32(zero, _mm256_permutevar8x32_epi32(back, back_im)), 0xAA));
	}
	for (k = 0; k < q; k += 4)
	{
		__m256i fwd = rv_load(x + 2 * k), back = rv_load(x + 2 * (q - 4 - k));
		rv_store(buffer + q + 2 * k, _mm256_blend_epi32(_mm256_permutevar8x32_epi32(fwd, fwd_im),
			_mm256_sub_epi32(zero, _mm256_permutevar8x32_epi32(back, back_re)), 0xAA));
	}
	for (k = 0; k < h; k += 4)
	{
		__m256i fwd = rv_load(x + 2 * k), back = rv_load(x + 2 * (q - 4 - k));
		rv_store(buffer + 3 * q + 2 * k, _mm256_blend_epi32(
			_mm256_sub_epi32(zero, _mm256_permutevar8x32_epi32(fwd, fwd_re)),
			_mm256_permutevar8x32_epi32(back, back_im), 0xAA));
	}
}

/* q is 16 to 2048 (blocks of 64 to 8192 samples); the passes with more than
 * one block take their twiddles, at a stride in the table, into one
 * contiguous row first */
RV_AVX2 static void vorb_fft_q_avx2(int32_t *x, int q, const int32_t *tw)
{
	int32_t row[1024];

	vorb_fft_q_first(x, q);
	for (int size = 8; size <= q; size <<= 1)
	{
		int half = size >> 1, step = q / size;
		const int32_t *w = tw;
		if (step > 1)
		{
			for (int j = 0; j < half; j++)
			{
				row[2 * j] = tw[2 * j * step];
				row[2 * j + 1] = tw[2 * j * step + 1];
			}
			w = row;
		}
		for (int start = 0; start < q; start += size)
		{
			int32_t *a = x + 2 * start, *b = a + 2 * half;
			for (int j = 0; j < half; j += 4)
			{
				__m256i bv = rv_cmul31(rv_load(b + 2 * j), rv_load(w + 2 * j));
				__m256i av = rv_load(a + 2 * j);
				rv_store(a + 2 * j, _mm256_add_epi32(av, bv));
				rv_store(b + 2 * j, _mm256_sub_epi32(av, bv));
			}
		}
	}
}

RV_AVX2 static void vorb_overlap_q_avx2(int32_t *buf, const int32_t *prev, const int32_t *w, int p, int n)
{
	const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
	int j = 0;
	for (; j + 8 <= n; j += 8)
	{
		__m256i down = _mm256_permutevar8x32_epi32(rv_load(w + p - 8 - j), reverse);
		rv_store(buf + j, _mm256_add_epi32(rv_mul31(rv_load(buf + j), rv_load(w + j)),
			rv_mul31(rv_load(prev + j), down)));
	}
	vorb_overlap_q_plain(buf, prev, w, p, j, n);
}

/* Eight values a step: both sums are made and the signs of magnitude and
 * angle pick; m - a saturates where it overflowed (the signs of m and a
 * differ and the wrapped result's differs from m's). */
RV_AVX2 static void vorb_couple_q_avx2(int32_t *m, int32_t *a, int n)
{
	const __m256i zero = _mm256_setzero_si256(), max = _mm256_set1_epi32(INT32_MAX);
	int j = 0;
	for (; j + 8 <= n; j += 8)
	{
		__m256i mv = rv_load(m + j), av = rv_load(a + j);
		__m256i mp = _mm256_cmpgt_epi32(mv, zero), ap = _mm256_cmpgt_epi32(av, zero);
		__m256i sum = _mm256_add_epi32(mv, av), dif = _mm256_sub_epi32(mv, av);
		__m256i ovf = _mm256_srai_epi32(_mm256_and_si256(_mm256_xor_si256(mv, av), _mm256_xor_si256(mv, dif)), 31);
		__m256i sat = _mm256_xor_si256(_mm256_srai_epi32(mv, 31), max);
		__m256i m2 = _mm256_blendv_epi8(_mm256_blendv_epi8(_mm256_blendv_epi8(dif, sat, ovf), sum, mp), mv, ap);
		__m256i a2 = _mm256_blendv_epi8(mv, _mm256_blendv_epi8(sum, dif, mp), ap);
		rv_store(m + j, m2);
		rv_store(a + j, a2);
	}
	vorb_couple_q_plain(m, a, j, n);
}

/* Four F28 samples to 16 bits: the magnitude (as unsigned, so that INT32_MIN
 * stays whole) is rounded and shifted, the sign put back, and the pack
 * saturates as the plain form clamps. */
RV_AVX2 static inline __m128i rv_s16_4(const int32_t *src)
{
	__m128i s = _mm_loadu_si128((const __m128i *)(const void *)src);
	__m128i m = _mm_srai_epi32(s, 31);
	__m128i u = _mm_sub_epi32(_mm_xor_si128(s, m), m);
	__m128i v = _mm_srli_epi32(_mm_add_epi32(u, _mm_set1_epi32(4096)), 13);
	return _mm_sub_epi32(_mm_xor_si128(v, m), m);
}

RV_AVX2 static inline __m128i rv_s16_8(const int32_t *src)
{
	return _mm_packs_epi32(rv_s16_4(src), rv_s16_4(src + 4));
}

RV_AVX2 static void vorb_s16_mono_avx2(int16_t *out, const int32_t *src, int k)
{
	int j = 0;
	for (; j + 8 <= k; j += 8)
		_mm_storeu_si128((__m128i *)(void *)(out + j), rv_s16_8(src + j));
	vorb_s16_strided_plain(out, 1, src, j, k);
}

RV_AVX2 static void vorb_s16_stereo_avx2(int16_t *out, const int32_t *a, const int32_t *b, int k)
{
	int j = 0;
	for (; j + 8 <= k; j += 8)
	{
		__m128i l = rv_s16_8(a + j), r = rv_s16_8(b + j);
		_mm_storeu_si128((__m128i *)(void *)(out + 2 * j), _mm_unpacklo_epi16(l, r));
		_mm_storeu_si128((__m128i *)(void *)(out + 2 * j + 8), _mm_unpackhi_epi16(l, r));
	}
	vorb_s16_strided_plain(out, 2, a, j, k);
	vorb_s16_strided_plain(out + 1, 2, b, j, k);
}
#endif

/* ---- the forms chosen ---- */

#if RVORBIS_AVX2
#define VORB_VECTOR(f, call)                                                          \
	do                                                                               \
	{                                                                                \
		if (vorb_vector(f))                                                          \
		{                                                                            \
			call;                                                                    \
			return;                                                                  \
		}                                                                            \
	} while (0)
#else
#define VORB_VECTOR(f, call) (void)(f)
#endif

void vorb_mdct_pre_q(const rvorbis *f, int32_t *x, const int32_t *buffer, int m, const int32_t *pre,
	const uint16_t *bit_reverse)
{
	VORB_VECTOR(f, vorb_mdct_pre_q_avx2(x, buffer, m, pre, bit_reverse));
	vorb_mdct_pre_q_plain(x, buffer, m, pre, bit_reverse);
}

void vorb_mdct_post_q(const rvorbis *f, int32_t *buffer, int32_t *x, const int32_t *w, int m)
{
	VORB_VECTOR(f, vorb_mdct_post_q_avx2(buffer, x, w, m));
	vorb_mdct_post_q_plain(buffer, x, w, m);
}

void vorb_fft_q(const rvorbis *f, int32_t *x, int q, const int32_t *tw)
{
	VORB_VECTOR(f, vorb_fft_q_avx2(x, q, tw));
	vorb_fft_q_plain(x, q, tw);
}

void vorb_overlap_q(const rvorbis *f, int32_t *buf, const int32_t *prev, const int32_t *w, int p, int n)
{
	VORB_VECTOR(f, vorb_overlap_q_avx2(buf, prev, w, p, n));
	vorb_overlap_q_plain(buf, prev, w, p, 0, n);
}

void vorb_couple_q(const rvorbis *f, int32_t *m, int32_t *a, int n)
{
	VORB_VECTOR(f, vorb_couple_q_avx2(m, a, n));
	vorb_couple_q_plain(m, a, 0, n);
}

void vorb_s16_mono(const rvorbis *f, int16_t *out, const int32_t *src, int k)
{
	VORB_VECTOR(f, vorb_s16_mono_avx2(out, src, k));
	vorb_s16_strided_plain(out, 1, src, 0, k);
}

void vorb_s16_stereo(const rvorbis *f, int16_t *out, const int32_t *a, const int32_t *b, int k)
{
	VORB_VECTOR(f, vorb_s16_stereo_avx2(out, a, b, k));
	vorb_s16_strided_plain(out, 2, a, 0, k);
	vorb_s16_strided_plain(out + 1, 2, b, 0, k);
}

void vorb_s16_strided(int16_t *out, int stride, const int32_t *src, int k)
{
	vorb_s16_strided_plain(out, stride, src, 0, k);
}
