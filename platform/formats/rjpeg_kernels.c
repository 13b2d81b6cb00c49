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
/* AVX2 forms, chosen at run time, where the compiler can build them. */
#if RJPEG_SSE2 && (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define RJPEG_AVX2 1
#include <immintrin.h>
#else
#define RJPEG_AVX2 0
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

/* A block without AC coefficients: one value, as the full transform gives it
 * unless the level shift wraps. */
RJPEG_INLINE void rjpeg_idct_flat(uint8_t *out, int stride, int dc)
{
	uint8_t v = rjpeg_clamp(((dc + 4) >> 3) + 128);
	for (int r = 0; r < 8; r++)
		memset(out + r * stride, v, 8);
}

/* Both passes with the zero terms of the block's shape left out: 'lower' whether
 * rows 4 to 7 may hold coefficients, 'right' whether columns 4 to 7 may. A column
 * pass output is s0 x 4 when its column is zero below s0, so a zero right half
 * stays zero into the row pass. Leaving out terms that are zero gives the same
 * values, so a shape wider than the block's own gives the same pixels. */
RJPEG_INLINE void rjpeg_idct_shaped(uint8_t *out, int stride, const int16_t *in, int lower,
	int right)
{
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

/* The block's shape is tested once, from four 64-bit words for each quarter,
 * without a branch on each column or row. */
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
	if ((upper_left | lower | right) == 0)
		rjpeg_idct_flat(out, stride, in[0]);
	else
		rjpeg_idct_shaped(out, stride, in, lower != 0, right != 0);
}

void rjpeg_idct_quarters(uint8_t *out, int stride, int16_t *block, unsigned quarters)
{
	if (!quarters)
		rjpeg_idct_flat(out, stride, block[0]);
	else
		rjpeg_idct_shaped(out, stride, block, (quarters & (RJPEG_LOWER_LEFT | RJPEG_LOWER_RIGHT)) != 0,
			(quarters & (RJPEG_UPPER_RIGHT | RJPEG_LOWER_RIGHT)) != 0);
	/* the upper left quarter holds the DC */
	for (int r = 0; r < 4; r++) {
		memset(block + 8 * r, 0, 4 * sizeof(*block));
		if (quarters & RJPEG_UPPER_RIGHT)
			memset(block + 8 * r + 4, 0, 4 * sizeof(*block));
		if (quarters & RJPEG_LOWER_LEFT)
			memset(block + 8 * r + 32, 0, 4 * sizeof(*block));
		if (quarters & RJPEG_LOWER_RIGHT)
			memset(block + 8 * r + 36, 0, 4 * sizeof(*block));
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

/* One pass of the transform in 32 bits over the inputs interleaved in pairs
 * (s0, s4), (s1, s5), (s2, s6), (s3, s7), for the vector type T whose intrinsics
 * start with P and whose pair constants K makes; bias joins every output through
 * the even part. */
#define RJPEG_IDCT_PASS(T, P, K, p04, p15, p26, p37, bias, o) do { \
	T t0_ = P##_add_epi32(P##_madd_epi16(p04, K(4096, 4096)), bias); \
	T t1_ = P##_add_epi32(P##_madd_epi16(p04, K(4096, -4096)), bias); \
	T t2_ = P##_madd_epi16(p26, K(2217, -5350)), t3_ = P##_madd_epi16(p26, K(5352, 2217)); \
	T x0_ = P##_add_epi32(t0_, t3_), x3_ = P##_sub_epi32(t0_, t3_); \
	T x1_ = P##_add_epi32(t1_, t2_), x2_ = P##_sub_epi32(t1_, t2_); \
	T od_ = P##_add_epi32(P##_madd_epi16(p15, K(5683, 3219)), P##_madd_epi16(p37, K(4816, 1131))); \
	T oc_ = P##_add_epi32(P##_madd_epi16(p15, K(4816, -5681)), P##_madd_epi16(p37, K(-1129, -3218))); \
	T ob_ = P##_add_epi32(P##_madd_epi16(p15, K(3219, 1132)), P##_madd_epi16(p37, K(-5681, 4816))); \
	T oa_ = P##_add_epi32(P##_madd_epi16(p15, K(1131, 4816)), P##_madd_epi16(p37, K(-3218, -5680))); \
	(o)[0] = P##_add_epi32(x0_, od_); \
	(o)[7] = P##_sub_epi32(x0_, od_); \
	(o)[1] = P##_add_epi32(x1_, oc_); \
	(o)[6] = P##_sub_epi32(x1_, oc_); \
	(o)[2] = P##_add_epi32(x2_, ob_); \
	(o)[5] = P##_sub_epi32(x2_, ob_); \
	(o)[3] = P##_add_epi32(x3_, oa_); \
	(o)[4] = P##_sub_epi32(x3_, oa_); \
} while (0)

/* One half (four lanes) of a one-dimensional pass. */
RJPEG_INLINE void rjpeg_idct_half_sse2(__m128i p04, __m128i p15, __m128i p26, __m128i p37,
	__m128i bias, __m128i o[8])
{
	RJPEG_IDCT_PASS(__m128i, _mm, rjpeg_k16, p04, p15, p26, p37, bias, o);
}

/* Bits 10 to 25 of each sum, the low 16 bits of its >> 10 as the vector unit's
 * narrowing keeps them; lanes in the order c0 c4 c1 c5 c2 c6 c3 c7, so that each
 * 32-bit lane holds one of the next pass's input pairs. */
RJPEG_INLINE __m128i rjpeg_narrow_pairs_sse2(__m128i lo, __m128i hi, __m128i high_half)
{
	lo = _mm_srli_epi32(_mm_slli_epi32(lo, 6), 16);
	hi = _mm_and_si128(_mm_slli_epi32(hi, 6), high_half);
	return _mm_or_si128(lo, hi);
}

/* Four rows of pairs to four vectors of one pair kind each, rows in lane order. */
RJPEG_INLINE void rjpeg_transpose_pairs_sse2(__m128i a, __m128i b, __m128i c, __m128i d,
	__m128i p[4])
{
	__m128i u0 = _mm_unpacklo_epi32(a, b), u1 = _mm_unpackhi_epi32(a, b);
	__m128i u2 = _mm_unpacklo_epi32(c, d), u3 = _mm_unpackhi_epi32(c, d);
	p[0] = _mm_unpacklo_epi64(u0, u2);
	p[1] = _mm_unpackhi_epi64(u0, u2);
	p[2] = _mm_unpacklo_epi64(u1, u3);
	p[3] = _mm_unpackhi_epi64(u1, u3);
}

/* Four output rows from the columns' sums over those rows, as bytes, two rows to
 * each result. */
RJPEG_INLINE void rjpeg_rows_out_sse2(const __m128i o[8], __m128i *rows01, __m128i *rows23)
{
	__m128i w01 = _mm_packs_epi32(_mm_srai_epi32(o[0], 17), _mm_srai_epi32(o[1], 17));
	__m128i w23 = _mm_packs_epi32(_mm_srai_epi32(o[2], 17), _mm_srai_epi32(o[3], 17));
	__m128i w45 = _mm_packs_epi32(_mm_srai_epi32(o[4], 17), _mm_srai_epi32(o[5], 17));
	__m128i w67 = _mm_packs_epi32(_mm_srai_epi32(o[6], 17), _mm_srai_epi32(o[7], 17));
	/* bytes by column, four rows each: 0-3, then 4-7 */
	__m128i left = _mm_packus_epi16(w01, w23), right = _mm_packus_epi16(w45, w67);
	__m128i e0 = _mm_unpacklo_epi8(left, right), e1 = _mm_unpackhi_epi8(left, right);
	__m128i f0 = _mm_unpacklo_epi8(e0, e1), f1 = _mm_unpackhi_epi8(e0, e1);
	*rows01 = _mm_unpacklo_epi8(f0, f1);
	*rows23 = _mm_unpackhi_epi8(f0, f1);
}

RJPEG_INLINE void rjpeg_store_rows_sse2(uint8_t *out, int stride, __m128i rows)
{
	_mm_storel_epi64((__m128i *)(void *)out, rows);
	_mm_storeh_pi((__m64 *)(void *)(out + stride), _mm_castsi128_ps(rows));
}

/* The whole transform in registers: the columns' pass, its results narrowed
 * straight into the rows' input pairs, the rows' pass, and bytes out. The row
 * pass's inputs are 16-bit, so its sums stay exact, and its rounding
 * ((v >> 16) + 1) >> 1 is (v + 65536) >> 17. */
RJPEG_INLINE void rjpeg_idct_rows_sse2(uint8_t *out, int stride, const __m128i r[8])
{
	__m128i ac = _mm_or_si128(_mm_srli_si128(r[0], 2), r[1]);
	ac = _mm_or_si128(_mm_or_si128(ac, _mm_or_si128(r[2], r[3])),
		_mm_or_si128(_mm_or_si128(r[4], r[5]), _mm_or_si128(r[6], r[7])));
	if (_mm_movemask_epi8(_mm_cmpeq_epi16(ac, _mm_setzero_si128())) == 0xFFFF) {
		int dc = (int16_t)_mm_cvtsi128_si32(r[0]);
		uint8_t v = rjpeg_clamp(((dc + 4) >> 3) + 128);
		for (int k = 0; k < 8; k++)
			memset(out + k * stride, v, 8);
		return;
	}
	/* the level shift is added in the 16-bit coefficient */
	__m128i r0 = _mm_add_epi16(r[0], _mm_cvtsi32_si128(1024));
	__m128i lo[8], hi[8], p[4], q[4];
	__m128i bias = _mm_set1_epi32(512);
	rjpeg_idct_half_sse2(_mm_unpacklo_epi16(r0, r[4]), _mm_unpacklo_epi16(r[1], r[5]),
		_mm_unpacklo_epi16(r[2], r[6]), _mm_unpacklo_epi16(r[3], r[7]), bias, lo);
	rjpeg_idct_half_sse2(_mm_unpackhi_epi16(r0, r[4]), _mm_unpackhi_epi16(r[1], r[5]),
		_mm_unpackhi_epi16(r[2], r[6]), _mm_unpackhi_epi16(r[3], r[7]), bias, hi);
	const __m128i high_half = _mm_set1_epi32((int)0xFFFF0000u);
	rjpeg_transpose_pairs_sse2(rjpeg_narrow_pairs_sse2(lo[0], hi[0], high_half),
		rjpeg_narrow_pairs_sse2(lo[1], hi[1], high_half), rjpeg_narrow_pairs_sse2(lo[2], hi[2], high_half),
		rjpeg_narrow_pairs_sse2(lo[3], hi[3], high_half), p);
	rjpeg_transpose_pairs_sse2(rjpeg_narrow_pairs_sse2(lo[4], hi[4], high_half),
		rjpeg_narrow_pairs_sse2(lo[5], hi[5], high_half), rjpeg_narrow_pairs_sse2(lo[6], hi[6], high_half),
		rjpeg_narrow_pairs_sse2(lo[7], hi[7], high_half), q);
	bias = _mm_set1_epi32(65536);
	__m128i rows01, rows23;
	rjpeg_idct_half_sse2(p[0], p[1], p[2], p[3], bias, lo);
	rjpeg_rows_out_sse2(lo, &rows01, &rows23);
	rjpeg_store_rows_sse2(out, stride, rows01);
	rjpeg_store_rows_sse2(out + 2 * stride, stride, rows23);
	rjpeg_idct_half_sse2(q[0], q[1], q[2], q[3], bias, hi);
	rjpeg_rows_out_sse2(hi, &rows01, &rows23);
	rjpeg_store_rows_sse2(out + 4 * stride, stride, rows01);
	rjpeg_store_rows_sse2(out + 6 * stride, stride, rows23);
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

/* Forms for processors with AVX2, chosen when the kernels are installed: both
 * halves of a pass in one register. */
#if RJPEG_AVX2
#define RJPEG_AVX2_FN static inline __attribute__((always_inline, target("avx2")))

RJPEG_AVX2_FN __m256i rjpeg_k16_avx2(int a, int b)
{
	return _mm256_set1_epi32((int)((uint32_t)(uint16_t)a | (uint32_t)(uint16_t)b << 16));
}

/* A one-dimensional pass over eight lanes. */
RJPEG_AVX2_FN void rjpeg_idct_pass_avx2(__m256i p04, __m256i p15, __m256i p26, __m256i p37,
	__m256i bias, __m256i o[8])
{
	RJPEG_IDCT_PASS(__m256i, _mm256, rjpeg_k16_avx2, p04, p15, p26, p37, bias, o);
}

/* Rows k and k + 4 of the column pass narrowed to pairs, one to each half. */
RJPEG_AVX2_FN __m256i rjpeg_narrow_pairs_avx2(__m256i row_k, __m256i row_k4, __m256i high_half)
{
	__m256i lo = _mm256_permute2x128_si256(row_k, row_k4, 0x20);
	__m256i hi = _mm256_permute2x128_si256(row_k, row_k4, 0x31);
	lo = _mm256_srli_epi32(_mm256_slli_epi32(lo, 6), 16);
	hi = _mm256_and_si256(_mm256_slli_epi32(hi, 6), high_half);
	return _mm256_or_si256(lo, hi);
}

RJPEG_AVX2_FN void rjpeg_store_rows_avx2(uint8_t *out, int stride, __m128i rows)
{
	_mm_storel_epi64((__m128i *)(void *)out, rows);
	_mm_storeh_pi((__m64 *)(void *)(out + stride), _mm_castsi128_ps(rows));
}

/* The transform of rows held two to a register: [0 1], [2 3], [4 5], [6 7]. */
RJPEG_AVX2_FN void rjpeg_idct_avx2(uint8_t *out, int stride, __m256i y01, __m256i y23,
	__m256i y45, __m256i y67)
{
	const __m256i not_dc = _mm256_setr_epi16(0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
	__m256i any = _mm256_or_si256(_mm256_and_si256(y01, not_dc), _mm256_or_si256(y23, _mm256_or_si256(y45, y67)));
	if (_mm256_testz_si256(any, any)) {
		int dc = (int16_t)_mm_cvtsi128_si32(_mm256_castsi256_si128(y01));
		uint8_t v = rjpeg_clamp(((dc + 4) >> 3) + 128);
		for (int k = 0; k < 8; k++)
			memset(out + k * stride, v, 8);
		return;
	}
	/* the level shift is added in the 16-bit coefficient */
	y01 = _mm256_add_epi16(y01, _mm256_setr_epi16(1024, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
	/* pairs of rows (a, b): the low four lanes in the low half, the high four in the high half */
	__m256i l04 = _mm256_unpacklo_epi16(y01, y45), h04 = _mm256_unpackhi_epi16(y01, y45);
	__m256i l26 = _mm256_unpacklo_epi16(y23, y67), h26 = _mm256_unpackhi_epi16(y23, y67);
	__m256i o[8];
	rjpeg_idct_pass_avx2(_mm256_permute2x128_si256(l04, h04, 0x20), _mm256_permute2x128_si256(l04, h04, 0x31),
		_mm256_permute2x128_si256(l26, h26, 0x20), _mm256_permute2x128_si256(l26, h26, 0x31),
		_mm256_set1_epi32(512), o);
	const __m256i high_half = _mm256_set1_epi32((int)0xFFFF0000u);
	__m256i v0 = rjpeg_narrow_pairs_avx2(o[0], o[4], high_half);
	__m256i v1 = rjpeg_narrow_pairs_avx2(o[1], o[5], high_half);
	__m256i v2 = rjpeg_narrow_pairs_avx2(o[2], o[6], high_half);
	__m256i v3 = rjpeg_narrow_pairs_avx2(o[3], o[7], high_half);
	/* rows 0-3 in the low half, 4-7 in the high half, to one pair kind each */
	__m256i u0 = _mm256_unpacklo_epi32(v0, v1), u1 = _mm256_unpackhi_epi32(v0, v1);
	__m256i u2 = _mm256_unpacklo_epi32(v2, v3), u3 = _mm256_unpackhi_epi32(v2, v3);
	rjpeg_idct_pass_avx2(_mm256_unpacklo_epi64(u0, u2), _mm256_unpackhi_epi64(u0, u2),
		_mm256_unpacklo_epi64(u1, u3), _mm256_unpackhi_epi64(u1, u3), _mm256_set1_epi32(65536), o);
	__m256i w01 = _mm256_packs_epi32(_mm256_srai_epi32(o[0], 17), _mm256_srai_epi32(o[1], 17));
	__m256i w23 = _mm256_packs_epi32(_mm256_srai_epi32(o[2], 17), _mm256_srai_epi32(o[3], 17));
	__m256i w45 = _mm256_packs_epi32(_mm256_srai_epi32(o[4], 17), _mm256_srai_epi32(o[5], 17));
	__m256i w67 = _mm256_packs_epi32(_mm256_srai_epi32(o[6], 17), _mm256_srai_epi32(o[7], 17));
	__m256i left = _mm256_packus_epi16(w01, w23), right = _mm256_packus_epi16(w45, w67);
	__m256i e0 = _mm256_unpacklo_epi8(left, right), e1 = _mm256_unpackhi_epi8(left, right);
	__m256i f0 = _mm256_unpacklo_epi8(e0, e1), f1 = _mm256_unpackhi_epi8(e0, e1);
	/* rows [0 1 | 4 5] and [2 3 | 6 7] */
	__m256i g0 = _mm256_unpacklo_epi8(f0, f1), g1 = _mm256_unpackhi_epi8(f0, f1);
	rjpeg_store_rows_avx2(out, stride, _mm256_castsi256_si128(g0));
	rjpeg_store_rows_avx2(out + 2 * stride, stride, _mm256_castsi256_si128(g1));
	rjpeg_store_rows_avx2(out + 4 * stride, stride, _mm256_extracti128_si256(g0, 1));
	rjpeg_store_rows_avx2(out + 6 * stride, stride, _mm256_extracti128_si256(g1, 1));
}

RJPEG_AVX2_FN __m256i rjpeg_load_rows_avx2(const int16_t *block)
{
	return _mm256_loadu_si256((const __m256i *)(const void *)block);
}

__attribute__((target("avx2")))
static void rjpeg_idct_simd_avx2(uint8_t *out, int stride, int16_t *block)
{
	rjpeg_idct_avx2(out, stride, rjpeg_load_rows_avx2(block), rjpeg_load_rows_avx2(block + 16),
		rjpeg_load_rows_avx2(block + 32), rjpeg_load_rows_avx2(block + 48));
}

RJPEG_AVX2_FN __m256i rjpeg_dequant_rows_avx2(const int16_t *block, const uint8_t *quant)
{
	__m256i q = _mm256_cvtepu8_epi16(_mm_loadu_si128((const __m128i *)(const void *)quant));
	return _mm256_mullo_epi16(rjpeg_load_rows_avx2(block), q);
}

__attribute__((target("avx2")))
static void rjpeg_dequant_idct_avx2(uint8_t *out, int stride, int16_t *block, const uint8_t *quant)
{
	rjpeg_idct_avx2(out, stride, rjpeg_dequant_rows_avx2(block, quant),
		rjpeg_dequant_rows_avx2(block + 16, quant + 16), rjpeg_dequant_rows_avx2(block + 32, quant + 32),
		rjpeg_dequant_rows_avx2(block + 48, quant + 48));
}

static int rjpeg_has_avx2(void)
{
	return __builtin_cpu_supports("avx2");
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

#if RJPEG_SSE2
/* The 20-bit form of four pixels in 32-bit lanes. Every constant of the form is a
 * multiple of 256, so (y << 20) + 2^19 + c k is 256 (4096 y + c k / 256 + 2048):
 * each channel is one multiply-add of the pairs (y, c), and its shift by 20 is
 * (s + 2048) >> 12. Green's cb share has its low 16 bits cleared, which is the
 * share / 256 with its low 8 bits cleared. */
RJPEG_INLINE void rjpeg_ycc20_sse2(__m128i pyr, __m128i pyb, __m128i *r, __m128i *g, __m128i *b)
{
	const __m128i half = _mm_set1_epi32(2048), high = _mm_set1_epi32(-256);
	__m128i gb = _mm_and_si128(_mm_madd_epi16(pyb, rjpeg_k16(0, -1410)), high);
	*r = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(pyr, rjpeg_k16(4096, 5743)), half), 12);
	*g = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(pyr, rjpeg_k16(4096, -2925)), gb),
		half), 12);
	*b = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(pyb, rjpeg_k16(4096, 7258)), half), 12);
}

/* rjpeg_YCbCr_to_RGB_row over n pixels, n a multiple of 8, 4 bytes a pixel. */
static void rjpeg_ycbcr20_run_sse2(uint8_t *out, const uint8_t *y, const uint8_t *cb,
	const uint8_t *cr, int n, int rgba)
{
	const __m128i zero = _mm_setzero_si128(), bias = _mm_set1_epi16(128);
	const __m128i alpha = _mm_set1_epi8((char)0xFF);
	for (int i = 0; i < n; i += 8) {
		__m128i yy = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)(const void *)(y + i)), zero);
		__m128i cbv = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)(const void *)(cb + i)), zero), bias);
		__m128i crv = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)(const void *)(cr + i)), zero), bias);
		__m128i r0, g0, b0, r1, g1, b1;
		rjpeg_ycc20_sse2(_mm_unpacklo_epi16(yy, crv), _mm_unpacklo_epi16(yy, cbv), &r0, &g0, &b0);
		rjpeg_ycc20_sse2(_mm_unpackhi_epi16(yy, crv), _mm_unpackhi_epi16(yy, cbv), &r1, &g1, &b1);
		__m128i rr = _mm_packs_epi32(r0, r1), gg = _mm_packs_epi32(g0, g1), bb = _mm_packs_epi32(b0, b1);
		__m128i lead = _mm_packus_epi16(rgba ? rr : bb, zero), third = _mm_packus_epi16(rgba ? bb : rr, zero);
		__m128i fg = _mm_unpacklo_epi8(lead, _mm_packus_epi16(gg, zero));
		__m128i ta = _mm_unpacklo_epi8(third, alpha);
		_mm_storeu_si128((__m128i *)(void *)(out + 4 * i), _mm_unpacklo_epi16(fg, ta));
		_mm_storeu_si128((__m128i *)(void *)(out + 4 * i + 16), _mm_unpackhi_epi16(fg, ta));
	}
}
#endif

/* The 20-bit form over count pixels, 4 bytes a pixel. */
static void rjpeg_ycbcr20(uint8_t *out, const uint8_t *y, const uint8_t *cb, const uint8_t *cr,
	int count, int rgba)
{
	int i = 0;
#if RJPEG_SSE2
	i = count / 8 * 8;
	rjpeg_ycbcr20_run_sse2(out, y, cb, cr, i, rgba);
#endif
	rjpeg_YCbCr_to_RGB_row(out + 4 * i, y + i, cb + i, cr + i, count - i, 4, rgba);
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
		rjpeg_ycbcr20(out + 4 * (x0 + n), y + x0 + n, cb + n, cr + n, x1 - x0 - n, rgba);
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

#if RJPEG_SSE2
/* 3 near + far for eight chroma samples. */
RJPEG_INLINE __m128i rjpeg_t_sse2(const uint8_t *near, const uint8_t *far)
{
	const __m128i zero = _mm_setzero_si128();
	__m128i n = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)(const void *)near), zero);
	__m128i f = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)(const void *)far), zero);
	return _mm_add_epi16(_mm_add_epi16(n, _mm_slli_epi16(n, 1)), f);
}

/* Sixteen pixels' upsampled chroma, from the sums of samples i - 1, i and i + 1,
 * as the conversion takes it: (c - 128) x 256, in pixel order. The 128 is 2048
 * before the shift by 4, so it joins the rounding 8. */
RJPEG_INLINE void rjpeg_hv2_scaled_sse2(__m128i prev, __m128i cur, __m128i next, __m128i *lo,
	__m128i *hi)
{
	__m128i c3 = _mm_add_epi16(_mm_add_epi16(cur, _mm_slli_epi16(cur, 1)), _mm_set1_epi16(8 - 2048));
	__m128i even = _mm_slli_epi16(_mm_srai_epi16(_mm_add_epi16(c3, prev), 4), 8);
	__m128i odd = _mm_slli_epi16(_mm_srai_epi16(_mm_add_epi16(c3, next), 4), 8);
	*lo = _mm_unpacklo_epi16(even, odd);
	*hi = _mm_unpackhi_epi16(even, odd);
}

/* The 4-bit form of eight pixels: y x 16 + 8 and the scaled chroma to the
 * channels before their clamp. No sum leaves 16 bits: |share| < 2900. */
RJPEG_INLINE void rjpeg_ycc_sse2(__m128i yy, __m128i cb, __m128i cr, __m128i *r, __m128i *g,
	__m128i *b)
{
	*r = _mm_srai_epi16(_mm_add_epi16(yy, _mm_mulhi_epi16(cr, _mm_set1_epi16(5743))), 4);
	*g = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(yy, _mm_mulhi_epi16(cb, _mm_set1_epi16(-1410))),
		_mm_mulhi_epi16(cr, _mm_set1_epi16(-2925))), 4);
	*b = _mm_srai_epi16(_mm_add_epi16(yy, _mm_mulhi_epi16(cb, _mm_set1_epi16(7258))), 4);
}

/* The neighbour sums of a block of eight samples: the previous block's last
 * sample (the first sample's own at the left edge) and the next block's first. */
RJPEG_INLINE __m128i rjpeg_prev_sse2(__m128i cur, __m128i last)
{
	return _mm_or_si128(_mm_slli_si128(cur, 2), _mm_srli_si128(last, 14));
}

RJPEG_INLINE __m128i rjpeg_next_sse2(__m128i cur, __m128i following)
{
	return _mm_or_si128(_mm_srli_si128(cur, 2), _mm_slli_si128(following, 14));
}

/* Block k of N chroma samples (2 N pixels) of a fused kernel for the vector type
 * T (intrinsics P, whole-register suffix SI, helpers rjpeg_*_S): the sums of the
 * samples before and after, the upsampled chroma and the converted channels as
 * bytes in rr, gg and bb. The kernel's cb_cur, cb_last, cr_cur and cr_last carry
 * the sums from block to block; y points at the block's luma. */
#define RJPEG_FUSED_BLOCK(T, P, SI, S, N, k, blocks, rr, gg, bb) do { \
	int i_ = (N) * (k); \
	T zero_ = P##_setzero_##SI(), cbf_ = zero_, crf_ = zero_, cbn_, crn_; \
	if ((k) + 1 < (blocks)) { \
		cbf_ = rjpeg_t_##S(cb_near + i_ + (N), cb_far + i_ + (N)); \
		crf_ = rjpeg_t_##S(cr_near + i_ + (N), cr_far + i_ + (N)); \
		cbn_ = rjpeg_next_##S(cb_cur, cbf_); \
		crn_ = rjpeg_next_##S(cr_cur, crf_); \
	} else { \
		/* the last block reads no further than sample N (k + 1) */ \
		cbn_ = rjpeg_t_##S(cb_near + i_ + 1, cb_far + i_ + 1); \
		crn_ = rjpeg_t_##S(cr_near + i_ + 1, cr_far + i_ + 1); \
	} \
	T cb0_, cb1_, cr0_, cr1_, r0_, g0_, b0_, r1_, g1_, b1_; \
	rjpeg_hv2_scaled_##S(rjpeg_prev_##S(cb_cur, cb_last), cb_cur, cbn_, &cb0_, &cb1_); \
	rjpeg_hv2_scaled_##S(rjpeg_prev_##S(cr_cur, cr_last), cr_cur, crn_, &cr0_, &cr1_); \
	cb_last = cb_cur; \
	cr_last = cr_cur; \
	cb_cur = cbf_; \
	cr_cur = crf_; \
	T yv_ = P##_loadu_##SI((const T *)(const void *)y), eight_ = P##_set1_epi16(8); \
	rjpeg_ycc_##S(P##_add_epi16(P##_slli_epi16(P##_unpacklo_epi8(yv_, zero_), 4), eight_), \
		cb0_, cr0_, &r0_, &g0_, &b0_); \
	rjpeg_ycc_##S(P##_add_epi16(P##_slli_epi16(P##_unpackhi_epi8(yv_, zero_), 4), eight_), \
		cb1_, cr1_, &r1_, &g1_, &b1_); \
	rr = P##_packus_epi16(r0_, r1_); \
	gg = P##_packus_epi16(g0_, g1_); \
	bb = P##_packus_epi16(b0_, b1_); \
} while (0)

/* Pixels 16 k to 16 k + 15 for blocks k in [first, blocks), upsampled and
 * converted in registers and stored as sixteen bytes at a time. Block k reads
 * chroma samples 8 k - 1 to 8 k + 8, so 8 blocks + 1 samples must exist. */
RJPEG_INLINE void rjpeg_fused_sse2(uint8_t *out, const uint8_t *y, const uint8_t *cb_near,
	const uint8_t *cb_far, const uint8_t *cr_near, const uint8_t *cr_far, int first, int blocks,
	int rgba)
{
	const __m128i alpha = _mm_set1_epi8((char)0xFF);
	int i0 = 8 * first;
	__m128i cb_cur = rjpeg_t_sse2(cb_near + i0, cb_far + i0);
	__m128i cr_cur = rjpeg_t_sse2(cr_near + i0, cr_far + i0);
	/* at the left edge sample -1 stands in as sample 0: (4 t + 8) >> 4 is (t + 2) >> 2 */
	__m128i cb_last = _mm_slli_si128(cb_cur, 14), cr_last = _mm_slli_si128(cr_cur, 14);
	if (first > 0) {
		cb_last = rjpeg_t_sse2(cb_near + i0 - 8, cb_far + i0 - 8);
		cr_last = rjpeg_t_sse2(cr_near + i0 - 8, cr_far + i0 - 8);
	}
	out += 64 * first;
	y += 16 * first;
	for (int k = first; k < blocks; k++, out += 64, y += 16) {
		__m128i rr, gg, bb;
		RJPEG_FUSED_BLOCK(__m128i, _mm, si128, sse2, 8, k, blocks, rr, gg, bb);
		__m128i lead = rgba ? rr : bb, third = rgba ? bb : rr;
		__m128i fg0 = _mm_unpacklo_epi8(lead, gg), fg1 = _mm_unpackhi_epi8(lead, gg);
		__m128i ta0 = _mm_unpacklo_epi8(third, alpha), ta1 = _mm_unpackhi_epi8(third, alpha);
		_mm_storeu_si128((__m128i *)(void *)out, _mm_unpacklo_epi16(fg0, ta0));
		_mm_storeu_si128((__m128i *)(void *)(out + 16), _mm_unpackhi_epi16(fg0, ta0));
		_mm_storeu_si128((__m128i *)(void *)(out + 32), _mm_unpacklo_epi16(fg1, ta1));
		_mm_storeu_si128((__m128i *)(void *)(out + 48), _mm_unpackhi_epi16(fg1, ta1));
	}
}
#endif

void rjpeg_upsample_YCbCr_to_BGRA_simd(uint8_t *out, const uint8_t *y, const uint8_t *cb_near,
	const uint8_t *cb_far, const uint8_t *cr_near, const uint8_t *cr_far, int chroma_width,
	int width, int rgba)
{
	int vector_pixels = chroma_width > 0 ? 16 * ((chroma_width - 1) / 8) : 0;
	int x0 = 0;
#if RJPEG_SSE2
	/* every pixel of a whole block takes the 4-bit form */
	int blocks = vector_pixels / 16 < width / 16 ? vector_pixels / 16 : width / 16;
	if (blocks > 0) {
		if (rgba)
			rjpeg_fused_sse2(out, y, cb_near, cb_far, cr_near, cr_far, 0, blocks, 1);
		else
			rjpeg_fused_sse2(out, y, cb_near, cb_far, cr_near, cr_far, 0, blocks, 0);
		x0 = 16 * blocks;
	}
#elif !RJPEG_NEON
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

#if RJPEG_AVX2
/* 3 near + far for sixteen chroma samples. */
RJPEG_AVX2_FN __m256i rjpeg_t_avx2(const uint8_t *near, const uint8_t *far)
{
	__m256i n = _mm256_cvtepu8_epi16(_mm_loadu_si128((const __m128i *)(const void *)near));
	__m256i f = _mm256_cvtepu8_epi16(_mm_loadu_si128((const __m128i *)(const void *)far));
	return _mm256_add_epi16(_mm256_add_epi16(n, _mm256_slli_epi16(n, 1)), f);
}

/* rjpeg_hv2_scaled_sse2 for 32 pixels: pixels 0-7 and 16-23 in lo, 8-15 and
 * 24-31 in hi, the halves the luma's unpacking gives. */
RJPEG_AVX2_FN void rjpeg_hv2_scaled_avx2(__m256i prev, __m256i cur, __m256i next, __m256i *lo,
	__m256i *hi)
{
	__m256i c3 = _mm256_add_epi16(_mm256_add_epi16(cur, _mm256_slli_epi16(cur, 1)),
		_mm256_set1_epi16(8 - 2048));
	__m256i even = _mm256_slli_epi16(_mm256_srai_epi16(_mm256_add_epi16(c3, prev), 4), 8);
	__m256i odd = _mm256_slli_epi16(_mm256_srai_epi16(_mm256_add_epi16(c3, next), 4), 8);
	*lo = _mm256_unpacklo_epi16(even, odd);
	*hi = _mm256_unpackhi_epi16(even, odd);
}

RJPEG_AVX2_FN void rjpeg_ycc_avx2(__m256i yy, __m256i cb, __m256i cr, __m256i *r, __m256i *g,
	__m256i *b)
{
	*r = _mm256_srai_epi16(_mm256_add_epi16(yy, _mm256_mulhi_epi16(cr, _mm256_set1_epi16(5743))), 4);
	*g = _mm256_srai_epi16(_mm256_add_epi16(_mm256_add_epi16(yy,
		_mm256_mulhi_epi16(cb, _mm256_set1_epi16(-1410))), _mm256_mulhi_epi16(cr, _mm256_set1_epi16(-2925))), 4);
	*b = _mm256_srai_epi16(_mm256_add_epi16(yy, _mm256_mulhi_epi16(cb, _mm256_set1_epi16(7258))), 4);
}

/* The sums one sample before and after each of sixteen, across the halves. */
RJPEG_AVX2_FN __m256i rjpeg_prev_avx2(__m256i cur, __m256i last)
{
	return _mm256_alignr_epi8(cur, _mm256_permute2x128_si256(last, cur, 0x21), 14);
}

RJPEG_AVX2_FN __m256i rjpeg_next_avx2(__m256i cur, __m256i following)
{
	return _mm256_alignr_epi8(_mm256_permute2x128_si256(cur, following, 0x21), cur, 2);
}

/* rjpeg_fused_sse2 for pixels 32 k to 32 k + 31, blocks k in [0, blocks); block
 * k reads chroma samples 16 k - 1 to 16 k + 16. */
RJPEG_AVX2_FN void rjpeg_fused_avx2(uint8_t *out, const uint8_t *y, const uint8_t *cb_near,
	const uint8_t *cb_far, const uint8_t *cr_near, const uint8_t *cr_far, int blocks, int rgba)
{
	const __m256i alpha = _mm256_set1_epi8((char)0xFF);
	__m256i cb_cur = rjpeg_t_avx2(cb_near, cb_far), cr_cur = rjpeg_t_avx2(cr_near, cr_far);
	/* at the left edge sample -1 stands in as sample 0 */
	__m256i cb_last = _mm256_broadcastw_epi16(_mm256_castsi256_si128(cb_cur));
	__m256i cr_last = _mm256_broadcastw_epi16(_mm256_castsi256_si128(cr_cur));
	for (int k = 0; k < blocks; k++, out += 128, y += 32) {
		/* the packing puts the 32 pixels back in order */
		__m256i rr, gg, bb;
		RJPEG_FUSED_BLOCK(__m256i, _mm256, si256, avx2, 16, k, blocks, rr, gg, bb);
		__m256i lead = rgba ? rr : bb, third = rgba ? bb : rr;
		__m256i fg0 = _mm256_unpacklo_epi8(lead, gg), fg1 = _mm256_unpackhi_epi8(lead, gg);
		__m256i ta0 = _mm256_unpacklo_epi8(third, alpha), ta1 = _mm256_unpackhi_epi8(third, alpha);
		/* pixels [0-3 | 16-19], [4-7 | 20-23], [8-11 | 24-27], [12-15 | 28-31] */
		__m256i q0 = _mm256_unpacklo_epi16(fg0, ta0), q1 = _mm256_unpackhi_epi16(fg0, ta0);
		__m256i q2 = _mm256_unpacklo_epi16(fg1, ta1), q3 = _mm256_unpackhi_epi16(fg1, ta1);
		_mm256_storeu_si256((__m256i *)(void *)out, _mm256_permute2x128_si256(q0, q1, 0x20));
		_mm256_storeu_si256((__m256i *)(void *)(out + 32), _mm256_permute2x128_si256(q2, q3, 0x20));
		_mm256_storeu_si256((__m256i *)(void *)(out + 64), _mm256_permute2x128_si256(q0, q1, 0x31));
		_mm256_storeu_si256((__m256i *)(void *)(out + 96), _mm256_permute2x128_si256(q2, q3, 0x31));
	}
}

/* rjpeg_upsample_YCbCr_to_BGRA_simd with 32 pixels a step, then one step of 16
 * where the 4-bit pixels leave one. */
__attribute__((target("avx2")))
static void rjpeg_upsample_YCbCr_to_BGRA_avx2(uint8_t *out, const uint8_t *y,
	const uint8_t *cb_near, const uint8_t *cb_far, const uint8_t *cr_near, const uint8_t *cr_far,
	int chroma_width, int width, int rgba)
{
	int vector_pixels = chroma_width > 0 ? 16 * ((chroma_width - 1) / 8) : 0;
	int blocks = vector_pixels / 16 < width / 16 ? vector_pixels / 16 : width / 16;
	int wide = blocks / 2;
	if (wide > 0) {
		if (rgba)
			rjpeg_fused_avx2(out, y, cb_near, cb_far, cr_near, cr_far, wide, 1);
		else
			rjpeg_fused_avx2(out, y, cb_near, cb_far, cr_near, cr_far, wide, 0);
	}
	if (blocks > 2 * wide)
		rjpeg_fused_sse2(out, y, cb_near, cb_far, cr_near, cr_far, 2 * wide, blocks, rgba);
	rjpeg_fused_chunks(out, y, cb_near, cb_far, cr_near, cr_far, chroma_width, 16 * blocks, width,
		vector_pixels, rgba);
}
#endif

void rjpeg_install_kernels(rjpeg_jpeg *j)
{
	j->idct = rjpeg_idct_simd;
	j->dequant_idct = rjpeg_dequant_idct_neon;
	j->ycbcr = rjpeg_YCbCr_to_RGB_simd;
	j->resample_hv2 = rjpeg_resample_row_hv_2_simd;
	j->fused = rjpeg_upsample_YCbCr_to_BGRA_simd;
#if RJPEG_AVX2
	if (rjpeg_has_avx2()) {
		j->idct = rjpeg_idct_simd_avx2;
		j->dequant_idct = rjpeg_dequant_idct_avx2;
		j->fused = rjpeg_upsample_YCbCr_to_BGRA_avx2;
	}
#endif
}
