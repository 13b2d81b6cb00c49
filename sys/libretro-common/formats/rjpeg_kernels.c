/* JPEG reconstruction kernels: inverse DCT, chroma upsampling and colour
 * conversion. Each kernel is defined by its integer arithmetic, which fixes every
 * output value; the vector forms below compute exactly the same values. The plain
 * forms use int arithmetic wherever its range holds the values exactly, and keep
 * the 16-bit narrowing only where the vector forms' results depend on it. */
#include "rjpeg_internal.h"

#include <string.h>

/* The vector unit's forms, unless the build asks for the plain ones. */
#if defined(__SSE2__) && !defined(RJPEG_NO_SIMD)
#define RJPEG_SSE2 1
#include <emmintrin.h>
#else
#define RJPEG_SSE2 0
#endif
#if defined(__ARM_NEON) && !defined(RJPEG_NO_SIMD)
#define RJPEG_NEON 1
#include <arm_neon.h>
#else
#define RJPEG_NEON 0
#endif

static uint8_t rjpeg_clamp(int v)
{
	return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
}

#if !RJPEG_SSE2 && !RJPEG_NEON
/* One-dimensional inverse DCT with 12-bit constants, its outputs plus bias through
 * OUT(index, value). With 16-bit inputs every partial sum stays within +-1.1e9,
 * so plain int arithmetic holds it exactly. */
#define RJPEG_IDCT_1D(s0, s1, s2, s3, s4, s5, s6, s7, bias, OUT) do { \
	int p1_ = ((s2) + (s6)) * 2217; \
	int t2_ = p1_ + (s6) * -7567, t3_ = p1_ + (s2) * 3135; \
	int t0_ = ((s0) + (s4)) * 4096 + (bias), t1_ = ((s0) - (s4)) * 4096 + (bias); \
	int x0_ = t0_ + t3_, x3_ = t0_ - t3_, x1_ = t1_ + t2_, x2_ = t1_ - t2_; \
	int p3_ = (s7) + (s3), p4_ = (s5) + (s1); \
	int p5_ = (p3_ + p4_) * 4816; \
	int q1_ = p5_ + ((s7) + (s1)) * -3685, q2_ = p5_ + ((s5) + (s3)) * -10497; \
	p3_ *= -8034; \
	p4_ *= -1597; \
	int d_ = (s1) * 6149 + q1_ + p4_, c_ = (s3) * 12586 + q2_ + p3_; \
	int b_ = (s5) * 8410 + q2_ + p4_, a_ = (s7) * 1223 + q1_ + p3_; \
	OUT(0, x0_ + d_); OUT(7, x0_ - d_); OUT(1, x1_ + c_); OUT(6, x1_ - c_); \
	OUT(2, x2_ + b_); OUT(5, x2_ - b_); OUT(3, x3_ + a_); OUT(4, x3_ - a_); \
} while (0)

/* A pixel of the second pass, most often in range already. */
RJPEG_INLINE uint8_t rjpeg_pixel(int v)
{
	if ((unsigned)v > 255u)
		v = v < 0 ? 0 : 255;
	return (uint8_t)v;
}

/* Four coefficients as one 64-bit word, to test them for zero at once. */
RJPEG_INLINE uint64_t rjpeg_quad(const int16_t *p)
{
	uint64_t v;
	memcpy(&v, p, sizeof(v));
	return v;
}

/* The column pass over the first 'cols' columns, rows 4 to 7 left out where
 * 'lower' says they are zero: the same sums without their zero terms. */
RJPEG_INLINE void rjpeg_idct_columns(int16_t *tmp, const int16_t *in, int cols, int lower)
{
	for (int c = 0; c < cols; c++) {
		const int16_t *s = in + c;
		/* the level shift is added in the 16-bit coefficient */
		int s0 = c ? s[0] : (int16_t)(s[0] + 1024);
#define RJPEG_COLUMN_OUT(k, v) (tmp[(k) * 8 + c] = (int16_t)((v) >> 10))
		/* the rounding 512 rides in the even part's two sums */
		if (lower)
			RJPEG_IDCT_1D(s0, s[8], s[16], s[24], s[32], s[40], s[48], s[56], 512, RJPEG_COLUMN_OUT);
		else
			RJPEG_IDCT_1D(s0, s[8], s[16], s[24], 0, 0, 0, 0, 512, RJPEG_COLUMN_OUT);
#undef RJPEG_COLUMN_OUT
	}
}

/* The row pass, columns 4 to 7 left out where 'right' says they are zero. */
RJPEG_INLINE void rjpeg_idct_rows(uint8_t *out, int stride, const int16_t *tmp, int right)
{
	for (int r = 0; r < 8; r++, out += stride) {
		const int16_t *s = tmp + r * 8;
		/* ((v >> 16) + 1) >> 1 is (v + 65536) >> 17 */
#define RJPEG_ROW_OUT(k, v) (out[k] = rjpeg_pixel((v) >> 17))
		if (right)
			RJPEG_IDCT_1D(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], 65536, RJPEG_ROW_OUT);
		else
			RJPEG_IDCT_1D(s[0], s[1], s[2], s[3], 0, 0, 0, 0, 65536, RJPEG_ROW_OUT);
#undef RJPEG_ROW_OUT
	}
}

/* The block's shape is tested once: whether any coefficient lies in rows 4 to 7
 * and whether any lies in columns 4 to 7. A column pass output is s0 x 4 when its
 * column is zero below s0, so a zero right half stays zero into the row pass; each
 * case runs the transform with its zero terms left out, which gives the same
 * values, without a branch on each column or row. */
static void rjpeg_idct_block(uint8_t *out, int stride, const int16_t *in)
{
	uint64_t upper_right = 0, lower_left = 0, lower_right = 0;
	uint64_t upper_left = (uint64_t)(uint16_t)(in[1] | in[2] | in[3]);
	for (int r = 0; r < 4; r++) {
		if (r)
			upper_left |= rjpeg_quad(in + 8 * r);
		upper_right |= rjpeg_quad(in + 8 * r + 4);
		lower_left |= rjpeg_quad(in + 8 * r + 32);
		lower_right |= rjpeg_quad(in + 8 * r + 36);
	}
	uint64_t lower = lower_left | lower_right, right = upper_right | lower_right;
	if ((upper_left | lower | right) == 0) {
		uint8_t v = rjpeg_clamp(((in[0] + 4) >> 3) + 128);
		for (int r = 0; r < 8; r++)
			memset(out + r * stride, v, 8);
		return;
	}
	int16_t tmp[64];
	if (right) {
		if (lower)
			rjpeg_idct_columns(tmp, in, 8, 1);
		else
			rjpeg_idct_columns(tmp, in, 8, 0);
		rjpeg_idct_rows(out, stride, tmp, 1);
	} else {
		if (lower)
			rjpeg_idct_columns(tmp, in, 4, 1);
		else
			rjpeg_idct_columns(tmp, in, 4, 0);
		rjpeg_idct_rows(out, stride, tmp, 0);
	}
}
#endif

/* Vector forms of the inverse DCT. The odd part's products are regrouped per
 * input (a x 1131 + c x 4816 + ... for the d output, and so on); in wrapping 32-bit
 * arithmetic that is the same sum as the grouped form above. */
#if RJPEG_SSE2
RJPEG_INLINE __m128i rjpeg_k16(int a, int b)
{
	return _mm_setr_epi16((short)a, (short)b, (short)a, (short)b, (short)a, (short)b, (short)a,
		(short)b);
}

/* One-dimensional transform of 8 lanes; outputs in 32 bits, lanes 0-3 and 4-7. */
RJPEG_INLINE void rjpeg_idct_1d_sse2(const __m128i s[8], __m128i lo[8], __m128i hi[8])
{
	const __m128i k26a = rjpeg_k16(2217, -5350), k26b = rjpeg_k16(5352, 2217);
	const __m128i k04a = rjpeg_k16(4096, 4096), k04b = rjpeg_k16(4096, -4096);
	const __m128i kd73 = rjpeg_k16(1131, 4816), kd51 = rjpeg_k16(3219, 5683);
	const __m128i kc73 = rjpeg_k16(-3218, -1129), kc51 = rjpeg_k16(-5681, 4816);
	const __m128i kb73 = rjpeg_k16(4816, -5681), kb51 = rjpeg_k16(1132, 3219);
	const __m128i ka73 = rjpeg_k16(-5680, -3218), ka51 = rjpeg_k16(4816, 1131);
	for (int half = 0; half < 2; half++) {
		__m128i p26, p04, p73, p51;
		if (half == 0) {
			p26 = _mm_unpacklo_epi16(s[2], s[6]);
			p04 = _mm_unpacklo_epi16(s[0], s[4]);
			p73 = _mm_unpacklo_epi16(s[7], s[3]);
			p51 = _mm_unpacklo_epi16(s[5], s[1]);
		} else {
			p26 = _mm_unpackhi_epi16(s[2], s[6]);
			p04 = _mm_unpackhi_epi16(s[0], s[4]);
			p73 = _mm_unpackhi_epi16(s[7], s[3]);
			p51 = _mm_unpackhi_epi16(s[5], s[1]);
		}
		__m128i t2 = _mm_madd_epi16(p26, k26a), t3 = _mm_madd_epi16(p26, k26b);
		__m128i t0 = _mm_madd_epi16(p04, k04a), t1 = _mm_madd_epi16(p04, k04b);
		__m128i x0 = _mm_add_epi32(t0, t3), x3 = _mm_sub_epi32(t0, t3);
		__m128i x1 = _mm_add_epi32(t1, t2), x2 = _mm_sub_epi32(t1, t2);
		__m128i od = _mm_add_epi32(_mm_madd_epi16(p73, kd73), _mm_madd_epi16(p51, kd51));
		__m128i oc = _mm_add_epi32(_mm_madd_epi16(p73, kc73), _mm_madd_epi16(p51, kc51));
		__m128i ob = _mm_add_epi32(_mm_madd_epi16(p73, kb73), _mm_madd_epi16(p51, kb51));
		__m128i oa = _mm_add_epi32(_mm_madd_epi16(p73, ka73), _mm_madd_epi16(p51, ka51));
		__m128i *o = half == 0 ? lo : hi;
		o[0] = _mm_add_epi32(x0, od);
		o[7] = _mm_sub_epi32(x0, od);
		o[1] = _mm_add_epi32(x1, oc);
		o[6] = _mm_sub_epi32(x1, oc);
		o[2] = _mm_add_epi32(x2, ob);
		o[5] = _mm_sub_epi32(x2, ob);
		o[3] = _mm_add_epi32(x3, oa);
		o[4] = _mm_sub_epi32(x3, oa);
	}
}

RJPEG_INLINE void rjpeg_transpose8_sse2(__m128i r[8])
{
	__m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
	__m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
	__m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
	__m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
	__m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
	__m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
	__m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
	__m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
	r[0] = _mm_unpacklo_epi64(b0, b4);
	r[1] = _mm_unpackhi_epi64(b0, b4);
	r[2] = _mm_unpacklo_epi64(b1, b5);
	r[3] = _mm_unpackhi_epi64(b1, b5);
	r[4] = _mm_unpacklo_epi64(b2, b6);
	r[5] = _mm_unpackhi_epi64(b2, b6);
	r[6] = _mm_unpacklo_epi64(b3, b7);
	r[7] = _mm_unpackhi_epi64(b3, b7);
}

/* The low 16 bits of each 32-bit lane, as the narrowing of the vector unit keeps them. */
RJPEG_INLINE __m128i rjpeg_narrow_sse2(__m128i lo, __m128i hi)
{
	lo = _mm_srai_epi32(_mm_slli_epi32(lo, 16), 16);
	hi = _mm_srai_epi32(_mm_slli_epi32(hi, 16), 16);
	return _mm_packs_epi32(lo, hi);
}

static void rjpeg_idct_rows_sse2(uint8_t *out, int stride, __m128i r[8])
{
	__m128i ac = _mm_or_si128(_mm_srli_si128(r[0], 2), r[1]);
	for (int i = 2; i < 8; i++)
		ac = _mm_or_si128(ac, r[i]);
	if (_mm_movemask_epi8(_mm_cmpeq_epi16(ac, _mm_setzero_si128())) == 0xFFFF) {
		int dc = (int16_t)_mm_cvtsi128_si32(r[0]);
		uint8_t v = rjpeg_clamp(((dc + 4) >> 3) + 128);
		for (int k = 0; k < 8; k++)
			memset(out + k * stride, v, 8);
		return;
	}
	__m128i lo[8], hi[8];
	r[0] = _mm_add_epi16(r[0], _mm_cvtsi32_si128(1024));
	rjpeg_idct_1d_sse2(r, lo, hi);
	const __m128i round = _mm_set1_epi32(512);
	for (int k = 0; k < 8; k++)
		r[k] = rjpeg_narrow_sse2(_mm_srai_epi32(_mm_add_epi32(lo[k], round), 10),
			_mm_srai_epi32(_mm_add_epi32(hi[k], round), 10));
	rjpeg_transpose8_sse2(r);
	rjpeg_idct_1d_sse2(r, lo, hi);
	const __m128i one = _mm_set1_epi32(1);
	for (int k = 0; k < 8; k++) {
		__m128i l = _mm_srai_epi32(_mm_add_epi32(_mm_srai_epi32(lo[k], 16), one), 1);
		__m128i h = _mm_srai_epi32(_mm_add_epi32(_mm_srai_epi32(hi[k], 16), one), 1);
		r[k] = _mm_packs_epi32(l, h);
	}
	rjpeg_transpose8_sse2(r);
	for (int k = 0; k < 8; k += 2) {
		__m128i b = _mm_packus_epi16(r[k], r[k + 1]);
		_mm_storel_epi64((__m128i *)(void *)(out + k * stride), b);
		_mm_storel_epi64((__m128i *)(void *)(out + (k + 1) * stride), _mm_srli_si128(b, 8));
	}
}
#endif

#if RJPEG_NEON
/* One-dimensional transform of 8 lanes; outputs in 32 bits, lanes 0-3 and 4-7. */
RJPEG_INLINE void rjpeg_idct_1d_neon(const int16x8_t s[8], int32x4_t lo[8], int32x4_t hi[8])
{
	for (int half = 0; half < 2; half++) {
		int16x4_t s0 = half ? vget_high_s16(s[0]) : vget_low_s16(s[0]);
		int16x4_t s1 = half ? vget_high_s16(s[1]) : vget_low_s16(s[1]);
		int16x4_t s2 = half ? vget_high_s16(s[2]) : vget_low_s16(s[2]);
		int16x4_t s3 = half ? vget_high_s16(s[3]) : vget_low_s16(s[3]);
		int16x4_t s4 = half ? vget_high_s16(s[4]) : vget_low_s16(s[4]);
		int16x4_t s5 = half ? vget_high_s16(s[5]) : vget_low_s16(s[5]);
		int16x4_t s6 = half ? vget_high_s16(s[6]) : vget_low_s16(s[6]);
		int16x4_t s7 = half ? vget_high_s16(s[7]) : vget_low_s16(s[7]);
		int32x4_t t2 = vmlal_n_s16(vmull_n_s16(s2, 2217), s6, -5350);
		int32x4_t t3 = vmlal_n_s16(vmull_n_s16(s2, 5352), s6, 2217);
		int32x4_t t0 = vshlq_n_s32(vaddl_s16(s0, s4), 12);
		int32x4_t t1 = vshlq_n_s32(vsubl_s16(s0, s4), 12);
		int32x4_t x0 = vaddq_s32(t0, t3), x3 = vsubq_s32(t0, t3);
		int32x4_t x1 = vaddq_s32(t1, t2), x2 = vsubq_s32(t1, t2);
		int32x4_t od = vmlal_n_s16(vmlal_n_s16(vmlal_n_s16(vmull_n_s16(s7, 1131), s3, 4816), s5, 3219), s1, 5683);
		int32x4_t oc = vmlal_n_s16(vmlal_n_s16(vmlal_n_s16(vmull_n_s16(s7, -3218), s3, -1129), s5, -5681), s1, 4816);
		int32x4_t ob = vmlal_n_s16(vmlal_n_s16(vmlal_n_s16(vmull_n_s16(s7, 4816), s3, -5681), s5, 1132), s1, 3219);
		int32x4_t oa = vmlal_n_s16(vmlal_n_s16(vmlal_n_s16(vmull_n_s16(s7, -5680), s3, -3218), s5, 4816), s1, 1131);
		int32x4_t *o = half ? hi : lo;
		o[0] = vaddq_s32(x0, od);
		o[7] = vsubq_s32(x0, od);
		o[1] = vaddq_s32(x1, oc);
		o[6] = vsubq_s32(x1, oc);
		o[2] = vaddq_s32(x2, ob);
		o[5] = vsubq_s32(x2, ob);
		o[3] = vaddq_s32(x3, oa);
		o[4] = vsubq_s32(x3, oa);
	}
}

RJPEG_INLINE void rjpeg_transpose8_neon(int16x8_t r[8])
{
	int16x8x2_t a0 = vtrnq_s16(r[0], r[1]), a1 = vtrnq_s16(r[2], r[3]);
	int16x8x2_t a2 = vtrnq_s16(r[4], r[5]), a3 = vtrnq_s16(r[6], r[7]);
	int32x4x2_t b0 = vtrnq_s32(vreinterpretq_s32_s16(a0.val[0]), vreinterpretq_s32_s16(a1.val[0]));
	int32x4x2_t b1 = vtrnq_s32(vreinterpretq_s32_s16(a0.val[1]), vreinterpretq_s32_s16(a1.val[1]));
	int32x4x2_t b2 = vtrnq_s32(vreinterpretq_s32_s16(a2.val[0]), vreinterpretq_s32_s16(a3.val[0]));
	int32x4x2_t b3 = vtrnq_s32(vreinterpretq_s32_s16(a2.val[1]), vreinterpretq_s32_s16(a3.val[1]));
	r[0] = vreinterpretq_s16_s32(vcombine_s32(vget_low_s32(b0.val[0]), vget_low_s32(b2.val[0])));
	r[1] = vreinterpretq_s16_s32(vcombine_s32(vget_low_s32(b1.val[0]), vget_low_s32(b3.val[0])));
	r[2] = vreinterpretq_s16_s32(vcombine_s32(vget_low_s32(b0.val[1]), vget_low_s32(b2.val[1])));
	r[3] = vreinterpretq_s16_s32(vcombine_s32(vget_low_s32(b1.val[1]), vget_low_s32(b3.val[1])));
	r[4] = vreinterpretq_s16_s32(vcombine_s32(vget_high_s32(b0.val[0]), vget_high_s32(b2.val[0])));
	r[5] = vreinterpretq_s16_s32(vcombine_s32(vget_high_s32(b1.val[0]), vget_high_s32(b3.val[0])));
	r[6] = vreinterpretq_s16_s32(vcombine_s32(vget_high_s32(b0.val[1]), vget_high_s32(b2.val[1])));
	r[7] = vreinterpretq_s16_s32(vcombine_s32(vget_high_s32(b1.val[1]), vget_high_s32(b3.val[1])));
}

static void rjpeg_idct_rows_neon(uint8_t *out, int stride, int16x8_t r[8])
{
	int16x8_t ac = vsetq_lane_s16(0, r[0], 0);
	for (int i = 1; i < 8; i++)
		ac = vorrq_s16(ac, r[i]);
	int16x4_t folded = vorr_s16(vget_low_s16(ac), vget_high_s16(ac));
	if (vget_lane_u64(vreinterpret_u64_s16(folded), 0) == 0) {
		int dc = vgetq_lane_s16(r[0], 0);
		uint8_t v = rjpeg_clamp(((dc + 4) >> 3) + 128);
		for (int k = 0; k < 8; k++)
			memset(out + k * stride, v, 8);
		return;
	}
	int32x4_t lo[8], hi[8];
	r[0] = vaddq_s16(r[0], vsetq_lane_s16(1024, vdupq_n_s16(0), 0));
	rjpeg_idct_1d_neon(r, lo, hi);
	for (int k = 0; k < 8; k++)
		r[k] = vcombine_s16(vmovn_s32(vshrq_n_s32(vaddq_s32(lo[k], vdupq_n_s32(512)), 10)),
			vmovn_s32(vshrq_n_s32(vaddq_s32(hi[k], vdupq_n_s32(512)), 10)));
	rjpeg_transpose8_neon(r);
	rjpeg_idct_1d_neon(r, lo, hi);
	for (int k = 0; k < 8; k++) {
		int32x4_t l = vshrq_n_s32(vaddq_s32(vshrq_n_s32(lo[k], 16), vdupq_n_s32(1)), 1);
		int32x4_t h = vshrq_n_s32(vaddq_s32(vshrq_n_s32(hi[k], 16), vdupq_n_s32(1)), 1);
		r[k] = vcombine_s16(vqmovn_s32(l), vqmovn_s32(h));
	}
	rjpeg_transpose8_neon(r);
	for (int k = 0; k < 8; k++)
		vst1_u8(out + k * stride, vqmovun_s16(r[k]));
}
#endif

void rjpeg_idct_simd(uint8_t *out, int stride, int16_t *block)
{
#if RJPEG_SSE2
	__m128i r[8];
	for (int k = 0; k < 8; k++)
		r[k] = _mm_loadu_si128((const __m128i *)(const void *)(block + 8 * k));
	rjpeg_idct_rows_sse2(out, stride, r);
#elif RJPEG_NEON
	int16x8_t r[8];
	for (int k = 0; k < 8; k++)
		r[k] = vld1q_s16(block + 8 * k);
	rjpeg_idct_rows_neon(out, stride, r);
#else
	rjpeg_idct_block(out, stride, block);
#endif
}

void rjpeg_dequant_idct_neon(uint8_t *out, int stride, int16_t *block, const uint8_t *quant)
{
#if RJPEG_SSE2
	__m128i r[8];
	const __m128i zero = _mm_setzero_si128();
	for (int k = 0; k < 8; k++) {
		__m128i q = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)(const void *)(quant + 8 * k)), zero);
		r[k] = _mm_mullo_epi16(_mm_loadu_si128((const __m128i *)(const void *)(block + 8 * k)), q);
	}
	rjpeg_idct_rows_sse2(out, stride, r);
#elif RJPEG_NEON
	int16x8_t r[8];
	for (int k = 0; k < 8; k++)
		r[k] = vmulq_s16(vld1q_s16(block + 8 * k), vreinterpretq_s16_u16(vmovl_u8(vld1_u8(quant + 8 * k))));
	rjpeg_idct_rows_neon(out, stride, r);
#else
	int16_t d[64];
	for (int i = 0; i < 64; i++)
		d[i] = (int16_t)(uint16_t)((unsigned)block[i] * quant[i]);
	rjpeg_idct_block(out, stride, d);
#endif
}

static void rjpeg_store(uint8_t *out, int r, int g, int b, int rgba)
{
	out[0] = rjpeg_clamp(rgba ? r : b);
	out[1] = rjpeg_clamp(g);
	out[2] = rjpeg_clamp(rgba ? b : r);
	out[3] = 255;
}

void rjpeg_YCbCr_to_RGB_row(uint8_t *out, const uint8_t *y, const uint8_t *cb,
	const uint8_t *cr, int count, int step, int rgba)
{
	for (int i = 0; i < count; i++, out += step) {
		int yy = (y[i] << 20) + (1 << 19);
		int crv = cr[i] - 128, cbv = cb[i] - 128;
		int r = yy + crv * 1470208;
		int g = yy - crv * 748800 + ((-cbv * 360960) & -65536);
		int b = yy + cbv * 1858048;
		rjpeg_store(out, r >> 20, g >> 20, b >> 20, rgba);
	}
}

#if !RJPEG_SSE2 && !RJPEG_NEON
/* The 4-bit form in plain arithmetic: the vector unit's (c x 128 x k) >> 15 is
 * (c x k) >> 8 and never saturates, and (16 y + t + 8) >> 4 is y + ((t + 8) >> 4).
 * So each chroma value's share is a table entry, and the clamp is one too. */
#define RJPEG_T4(F, i) F(i), F((i) + 1), F((i) + 2), F((i) + 3)
#define RJPEG_T16(F, i) RJPEG_T4(F, i), RJPEG_T4(F, (i) + 4), RJPEG_T4(F, (i) + 8), RJPEG_T4(F, (i) + 12)
#define RJPEG_T64(F, i) RJPEG_T16(F, i), RJPEG_T16(F, (i) + 16), RJPEG_T16(F, (i) + 32), RJPEG_T16(F, (i) + 48)
#define RJPEG_T256(F, i) RJPEG_T64(F, i), RJPEG_T64(F, (i) + 64), RJPEG_T64(F, (i) + 128), RJPEG_T64(F, (i) + 192)
#define RJPEG_R_CR(c) (int16_t)(((((c) - 128) * 5743 >> 8) + 8) >> 4)
#define RJPEG_B_CB(c) (int16_t)(((((c) - 128) * 7258 >> 8) + 8) >> 4)
#define RJPEG_G_CB(c) (int16_t)((((c) - 128) * -1410 >> 8) + 8)
#define RJPEG_G_CR(c) (int16_t)(((c) - 128) * -2925 >> 8)
/* index v + 256 for v in [-256, 512) */
#define RJPEG_RANGE(i) (uint8_t)((i) < 256 ? 0 : (i) > 511 ? 255 : (i) - 256)

/* Each chroma value's two shares in one entry: the red or blue share plus 256 in
 * the low half, the green share in the high half. The low halves of a cr and a cb
 * entry sum to less than 2^16, so the sum of the two entries holds the sum of the
 * green shares in its high half, and a pixel takes two table loads and one add for
 * its four shares. */
#define RJPEG_PAIR(lo, hi) ((uint32_t)(uint16_t)(lo) | (uint32_t)(uint16_t)(hi) << 16)
#define RJPEG_CR_PAIR(c) RJPEG_PAIR(RJPEG_R_CR(c) + 256, RJPEG_G_CR(c))
#define RJPEG_CB_PAIR(c) RJPEG_PAIR(RJPEG_B_CB(c) + 256, RJPEG_G_CB(c))
/* The clamped value already in its byte of the pixel: the second byte with the
 * opaque alpha, and the third. */
#define RJPEG_RANGE_AT8(i) ((uint32_t)RJPEG_RANGE(i) << 8 | 0xFF000000u)
#define RJPEG_RANGE_AT16(i) ((uint32_t)RJPEG_RANGE(i) << 16)

/* One table block, so that the loops keep one base address. */
static const struct rjpeg_colour_tables {
	uint32_t cr[256], cb[256];
	uint32_t range8[768], range16[768];
	uint8_t range[768];
} rjpeg_tab = {
	{ RJPEG_T256(RJPEG_CR_PAIR, 0) }, { RJPEG_T256(RJPEG_CB_PAIR, 0) },
	{ RJPEG_T256(RJPEG_RANGE_AT8, 0), RJPEG_T256(RJPEG_RANGE_AT8, 256), RJPEG_T256(RJPEG_RANGE_AT8, 512) },
	{ RJPEG_T256(RJPEG_RANGE_AT16, 0), RJPEG_T256(RJPEG_RANGE_AT16, 256), RJPEG_T256(RJPEG_RANGE_AT16, 512) },
	{ RJPEG_T256(RJPEG_RANGE, 0), RJPEG_T256(RJPEG_RANGE, 256), RJPEG_T256(RJPEG_RANGE, 512) }
};

/* Byte order: red first, or blue first. */
RJPEG_INLINE void rjpeg_ycbcr4(uint8_t *out, unsigned yv, unsigned cbv, unsigned crv, int rgba)
{
	const struct rjpeg_colour_tables *t = &rjpeg_tab;
	uint32_t ecr = t->cr[crv], ecb = t->cb[cbv];
	/* clamp-table indices, unsigned so that they need no widening: 256 + y +
	 * share; the green shares' sum, an int16 in the high half, shifted down by 4
	 * more in one arithmetic shift */
	unsigned r = yv + (ecr & 0xFFFFu), b = yv + (ecb & 0xFFFFu);
	unsigned g = yv + (unsigned)(256 + ((int32_t)(ecr + ecb) >> 20));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
	/* one store for the four bytes, each clamped straight into its place */
	uint32_t px = t->range[rgba ? r : b] | t->range8[g] | t->range16[rgba ? b : r];
	memcpy(out, &px, 4);
#else
	out[0] = t->range[rgba ? r : b];
	out[1] = t->range[g];
	out[2] = t->range[rgba ? b : r];
	out[3] = 255;
#endif
}
#endif

/* The 4-bit form over n pixels, n a multiple of 8, 4 bytes a pixel. */
static void rjpeg_ycbcr4_run(uint8_t *out, const uint8_t *y, const uint8_t *cb,
	const uint8_t *cr, int n, int rgba)
{
#if RJPEG_SSE2
	const __m128i zero = _mm_setzero_si128(), bias = _mm_set1_epi16(128), eight = _mm_set1_epi16(8);
	const __m128i kr = _mm_set1_epi16(5743), kgcr = _mm_set1_epi16(-2925);
	const __m128i kgcb = _mm_set1_epi16(-1410), kb = _mm_set1_epi16(7258);
	const __m128i alpha = _mm_set1_epi8((char)0xFF);
	for (int i = 0; i < n; i += 8) {
		__m128i yy = _mm_slli_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)(const void *)(y + i)), zero), 4);
		/* twice the scaled chroma, so the high multiply gives (c * k) >> 15 */
		__m128i b2 = _mm_slli_epi16(_mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)(const void *)(cb + i)), zero), bias), 8);
		__m128i r2 = _mm_slli_epi16(_mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)(const void *)(cr + i)), zero), bias), 8);
		__m128i r = _mm_add_epi16(yy, _mm_mulhi_epi16(r2, kr));
		__m128i g = _mm_add_epi16(_mm_add_epi16(yy, _mm_mulhi_epi16(b2, kgcb)), _mm_mulhi_epi16(r2, kgcr));
		__m128i b = _mm_add_epi16(yy, _mm_mulhi_epi16(b2, kb));
		r = _mm_srai_epi16(_mm_add_epi16(r, eight), 4);
		g = _mm_srai_epi16(_mm_add_epi16(g, eight), 4);
		b = _mm_srai_epi16(_mm_add_epi16(b, eight), 4);
		__m128i first = _mm_packus_epi16(rgba ? r : b, zero), third = _mm_packus_epi16(rgba ? b : r, zero);
		__m128i fg = _mm_unpacklo_epi8(first, _mm_packus_epi16(g, zero));
		__m128i ta = _mm_unpacklo_epi8(third, alpha);
		_mm_storeu_si128((__m128i *)(void *)(out + 4 * i), _mm_unpacklo_epi16(fg, ta));
		_mm_storeu_si128((__m128i *)(void *)(out + 4 * i + 16), _mm_unpackhi_epi16(fg, ta));
	}
#elif RJPEG_NEON
	const int16x8_t bias = vdupq_n_s16(128);
	for (int i = 0; i < n; i += 8) {
		int16x8_t yy = vshlq_n_s16(vreinterpretq_s16_u16(vmovl_u8(vld1_u8(y + i))), 4);
		int16x8_t c_b = vshlq_n_s16(vsubq_s16(vreinterpretq_s16_u16(vmovl_u8(vld1_u8(cb + i))), bias), 7);
		int16x8_t c_r = vshlq_n_s16(vsubq_s16(vreinterpretq_s16_u16(vmovl_u8(vld1_u8(cr + i))), bias), 7);
		int16x8_t r = vaddq_s16(yy, vqdmulhq_n_s16(c_r, 5743));
		int16x8_t g = vaddq_s16(vaddq_s16(yy, vqdmulhq_n_s16(c_b, -1410)), vqdmulhq_n_s16(c_r, -2925));
		int16x8_t b = vaddq_s16(yy, vqdmulhq_n_s16(c_b, 7258));
		uint8x8x4_t px;
		uint8x8_t r8 = vqmovun_s16(vshrq_n_s16(vaddq_s16(r, vdupq_n_s16(8)), 4));
		uint8x8_t b8 = vqmovun_s16(vshrq_n_s16(vaddq_s16(b, vdupq_n_s16(8)), 4));
		px.val[0] = rgba ? r8 : b8;
		px.val[1] = vqmovun_s16(vshrq_n_s16(vaddq_s16(g, vdupq_n_s16(8)), 4));
		px.val[2] = rgba ? b8 : r8;
		px.val[3] = vdup_n_u8(255);
		vst4_u8(out + 4 * i, px);
	}
#else
	if (rgba) {
		for (int i = 0; i < n; i++)
			rjpeg_ycbcr4(out + 4 * i, y[i], cb[i], cr[i], 1);
	} else {
		for (int i = 0; i < n; i++)
			rjpeg_ycbcr4(out + 4 * i, y[i], cb[i], cr[i], 0);
	}
#endif
}

void rjpeg_YCbCr_to_RGB_simd(uint8_t *out, const uint8_t *y, const uint8_t *cb,
	const uint8_t *cr, int count, int step, int rgba)
{
	int i = 0;
	if (step == 4) {
		i = count / 8 * 8;
		rjpeg_ycbcr4_run(out, y, cb, cr, i, rgba);
	}
	rjpeg_YCbCr_to_RGB_row(out + step * i, y + i, cb + i, cr + i, count - i, step, rgba);
}

uint8_t *rjpeg_resample_row_1(uint8_t *out, const uint8_t *near, const uint8_t *far, int w, int hs)
{
	(void)out;
	(void)far;
	(void)w;
	(void)hs;
	return (uint8_t *)near;
}

uint8_t *rjpeg_resample_row_v_2(uint8_t *out, const uint8_t *near, const uint8_t *far, int w, int hs)
{
	(void)hs;
	for (int i = 0; i < w; i++)
		out[i] = (uint8_t)((3 * near[i] + far[i] + 2) >> 2);
	return out;
}

uint8_t *rjpeg_resample_row_h_2(uint8_t *out, const uint8_t *near, const uint8_t *far, int w, int hs)
{
	const uint8_t *in = near;
	(void)far;
	(void)hs;
	if (w == 1) {
		out[0] = out[1] = in[0];
		return out;
	}
	out[0] = in[0];
	out[1] = (uint8_t)((3 * in[0] + in[1] + 2) >> 2);
	for (int i = 1; i < w - 1; i++) {
		int n = 3 * in[i] + 2;
		out[2 * i] = (uint8_t)((n + in[i - 1]) >> 2);
		out[2 * i + 1] = (uint8_t)((n + in[i + 1]) >> 2);
	}
	out[2 * w - 2] = (uint8_t)((3 * in[w - 1] + in[w - 2] + 2) >> 2);
	out[2 * w - 1] = in[w - 1];
	return out;
}

/* Output samples 2i and 2i + 1 of the 2x2 filter for chroma samples i in [i0, i1),
 * written from out[0]; t[i] = 3 near[i] + far[i]. */
static int rjpeg_hv2_t(const uint8_t *near, const uint8_t *far, int i)
{
	return 3 * near[i] + far[i];
}

static void rjpeg_hv2_span(uint8_t *out, const uint8_t *near, const uint8_t *far, int w,
	int i0, int i1)
{
	int i = i0;
	for (; i < i1 && i < 1; i++) {
		int t = rjpeg_hv2_t(near, far, i);
		out[2 * (i - i0)] = (uint8_t)((t + 2) >> 2);
		out[2 * (i - i0) + 1] = (uint8_t)(w == 1 ? (t + 2) >> 2
			: (3 * t + rjpeg_hv2_t(near, far, i + 1) + 8) >> 4);
	}
#if RJPEG_SSE2
	const __m128i zero = _mm_setzero_si128(), eight = _mm_set1_epi16(8);
	for (; i + 8 < w && i + 8 <= i1; i += 8) {
		__m128i t[3];
		for (int k = 0; k < 3; k++) {
			__m128i n = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)(const void *)(near + i - 1 + k)), zero);
			__m128i f = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)(const void *)(far + i - 1 + k)), zero);
			t[k] = _mm_add_epi16(_mm_add_epi16(n, _mm_slli_epi16(n, 1)), f);
		}
		__m128i c3 = _mm_add_epi16(_mm_add_epi16(t[1], _mm_slli_epi16(t[1], 1)), eight);
		__m128i even = _mm_srli_epi16(_mm_add_epi16(c3, t[0]), 4);
		__m128i odd = _mm_srli_epi16(_mm_add_epi16(c3, t[2]), 4);
		__m128i e8 = _mm_packus_epi16(even, zero), o8 = _mm_packus_epi16(odd, zero);
		_mm_storeu_si128((__m128i *)(void *)(out + 2 * (i - i0)), _mm_unpacklo_epi8(e8, o8));
	}
#elif RJPEG_NEON
	for (; i + 8 < w && i + 8 <= i1; i += 8) {
		uint16x8_t t[3];
		for (int k = 0; k < 3; k++)
			t[k] = vmlal_u8(vmovl_u8(vld1_u8(far + i - 1 + k)), vld1_u8(near + i - 1 + k), vdup_n_u8(3));
		uint16x8_t c3 = vmlaq_n_u16(vdupq_n_u16(8), t[1], 3);
		uint8x8x2_t pair;
		pair.val[0] = vshrn_n_u16(vaddq_u16(c3, t[0]), 4);
		pair.val[1] = vshrn_n_u16(vaddq_u16(c3, t[2]), 4);
		vst2_u8(out + 2 * (i - i0), pair);
	}
#endif
	/* samples with both neighbours, the three sums carried along */
	int inner = i1 < w - 1 ? i1 : w - 1;
	if (i < inner) {
		int tp = rjpeg_hv2_t(near, far, i - 1), tc = rjpeg_hv2_t(near, far, i);
		uint8_t *o = out + 2 * (i - i0);
		for (; i < inner; i++, o += 2) {
			int tn = rjpeg_hv2_t(near, far, i + 1), c3 = 3 * tc + 8;
			o[0] = (uint8_t)((c3 + tp) >> 4);
			o[1] = (uint8_t)((c3 + tn) >> 4);
			tp = tc;
			tc = tn;
		}
	}
	for (; i < i1; i++) {
		int t = rjpeg_hv2_t(near, far, i);
		out[2 * (i - i0)] = (uint8_t)((3 * t + rjpeg_hv2_t(near, far, i - 1) + 8) >> 4);
		out[2 * (i - i0) + 1] = (uint8_t)(i == w - 1 ? (t + 2) >> 2
			: (3 * t + rjpeg_hv2_t(near, far, i + 1) + 8) >> 4);
	}
}

static void rjpeg_hv2(uint8_t *out, const uint8_t *near, const uint8_t *far, int w)
{
	rjpeg_hv2_span(out, near, far, w, 0, w);
}

uint8_t *rjpeg_resample_row_hv_2_simd(uint8_t *out, const uint8_t *near, const uint8_t *far,
	int w, int hs)
{
	(void)hs;
	rjpeg_hv2(out, near, far, w);
	return out;
}

uint8_t *rjpeg_resample_row_generic(uint8_t *out, const uint8_t *near, const uint8_t *far,
	int w, int hs)
{
	(void)far;
	for (int i = 0; i < w; i++)
		for (int j = 0; j < hs; j++)
			out[i * hs + j] = near[i];
	return out;
}

/* Chroma is upsampled a chunk at a time so that the scratch stays small. */
#define RJPEG_FUSED_CHUNK 256

/* Pixels [x0, x1) of the row, x0 even: chroma upsampled into scratch a chunk at
 * a time, then converted, the 4-bit form below vector_pixels. */
static void rjpeg_fused_chunks(uint8_t *out, const uint8_t *y, const uint8_t *cb_near,
	const uint8_t *cb_far, const uint8_t *cr_near, const uint8_t *cr_far, int chroma_width,
	int x0, int width, int vector_pixels, int rgba)
{
	uint8_t cb[2 * RJPEG_FUSED_CHUNK + 16], cr[2 * RJPEG_FUSED_CHUNK + 16];
	for (; x0 < width; x0 += 2 * RJPEG_FUSED_CHUNK) {
		int c0 = x0 / 2, c1 = c0 + RJPEG_FUSED_CHUNK;
		if (c1 > (width + 1) / 2)
			c1 = (width + 1) / 2;
		if (c1 > chroma_width)
			c1 = chroma_width;
		rjpeg_hv2_span(cb, cb_near, cb_far, chroma_width, c0, c1);
		rjpeg_hv2_span(cr, cr_near, cr_far, chroma_width, c0, c1);
		int x1 = x0 + 2 * RJPEG_FUSED_CHUNK < width ? x0 + 2 * RJPEG_FUSED_CHUNK : width;
		int v1 = vector_pixels < x1 ? vector_pixels : x1;
		int n = v1 > x0 ? v1 - x0 : 0;
		rjpeg_ycbcr4_run(out + 4 * x0, y + x0, cb, cr, n, rgba);
		rjpeg_YCbCr_to_RGB_row(out + 4 * (x0 + n), y + x0 + n, cb + n, cr + n, x1 - x0 - n, 4, rgba);
	}
}

#if !RJPEG_SSE2 && !RJPEG_NEON
/* Pixels 2 i and 2 i + 1 for chroma samples i in [1, end), each with both
 * neighbours, upsampled and converted in one pass. */
RJPEG_INLINE void rjpeg_fused_inner(uint8_t *out, const uint8_t *y, const uint8_t *cb_near,
	const uint8_t *cb_far, const uint8_t *cr_near, const uint8_t *cr_far, int end, int rgba)
{
	unsigned bp = (unsigned)rjpeg_hv2_t(cb_near, cb_far, 0), bc = (unsigned)rjpeg_hv2_t(cb_near, cb_far, 1);
	unsigned rp = (unsigned)rjpeg_hv2_t(cr_near, cr_far, 0), rc = (unsigned)rjpeg_hv2_t(cr_near, cr_far, 1);
	for (int i = 1; i < end; i++) {
		unsigned bn = (unsigned)rjpeg_hv2_t(cb_near, cb_far, i + 1), rn = (unsigned)rjpeg_hv2_t(cr_near, cr_far, i + 1);
		unsigned b3 = 3 * bc + 8, r3 = 3 * rc + 8;
		rjpeg_ycbcr4(out + 8 * i, y[2 * i], (b3 + bp) >> 4, (r3 + rp) >> 4, rgba);
		rjpeg_ycbcr4(out + 8 * i + 4, y[2 * i + 1], (b3 + bn) >> 4, (r3 + rn) >> 4, rgba);
		bp = bc;
		bc = bn;
		rp = rc;
		rc = rn;
	}
}
#endif

void rjpeg_upsample_YCbCr_to_BGRA_simd(uint8_t *out, const uint8_t *y, const uint8_t *cb_near,
	const uint8_t *cb_far, const uint8_t *cr_near, const uint8_t *cr_far, int chroma_width,
	int width, int rgba)
{
	int vector_pixels = chroma_width > 0 ? 16 * ((chroma_width - 1) / 8) : 0;
	int x0 = 0;
#if !RJPEG_SSE2 && !RJPEG_NEON
	/* without scratch where every pixel takes the 4-bit form: the first two pixels
	 * through the edge rule, then the inner samples fused */
	if (vector_pixels >= 16) {
		rjpeg_fused_chunks(out, y, cb_near, cb_far, cr_near, cr_far, chroma_width, 0, 2,
			vector_pixels, rgba);
		if (rgba)
			rjpeg_fused_inner(out, y, cb_near, cb_far, cr_near, cr_far, vector_pixels / 2, 1);
		else
			rjpeg_fused_inner(out, y, cb_near, cb_far, cr_near, cr_far, vector_pixels / 2, 0);
		x0 = vector_pixels;
	}
#endif
	rjpeg_fused_chunks(out, y, cb_near, cb_far, cr_near, cr_far, chroma_width, x0, width,
		vector_pixels, rgba);
}

void rjpeg_install_kernels(rjpeg_jpeg *j)
{
	j->idct = rjpeg_idct_simd;
	j->dequant_idct = rjpeg_dequant_idct_neon;
	j->ycbcr = rjpeg_YCbCr_to_RGB_simd;
	j->resample_hv2 = rjpeg_resample_row_hv_2_simd;
	j->fused = rjpeg_upsample_YCbCr_to_BGRA_simd;
}
