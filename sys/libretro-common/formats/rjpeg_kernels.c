/* JPEG reconstruction kernels: inverse DCT, chroma upsampling and colour
 * conversion. Each kernel is defined by its integer arithmetic, which fixes every
 * output value; the vector forms below compute exactly the same values. Sums that
 * the vector unit computes in wrapping 32-bit lanes are computed here in unsigned
 * arithmetic for the same result. */
#include "rjpeg_internal.h"

#include <string.h>

static uint8_t rjpeg_clamp(int v)
{
	return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
}

static int32_t rjpeg_wrap32(uint32_t v)
{
	return (int32_t)v;
}

/* One-dimensional inverse DCT with 12-bit constants on wrapping 32-bit values. */
#define RJPEG_IDCT_1D(s0, s1, s2, s3, s4, s5, s6, s7, o) do { \
	uint32_t p1_ = ((uint32_t)(s2) + (uint32_t)(s6)) * 2217u; \
	uint32_t t2_ = p1_ + (uint32_t)(s6) * (uint32_t)-7567; \
	uint32_t t3_ = p1_ + (uint32_t)(s2) * 3135u; \
	uint32_t t0_ = ((uint32_t)(s0) + (uint32_t)(s4)) * 4096u; \
	uint32_t t1_ = ((uint32_t)(s0) - (uint32_t)(s4)) * 4096u; \
	uint32_t x0_ = t0_ + t3_, x3_ = t0_ - t3_, x1_ = t1_ + t2_, x2_ = t1_ - t2_; \
	uint32_t a_ = (uint32_t)(s7), b_ = (uint32_t)(s5), c_ = (uint32_t)(s3), d_ = (uint32_t)(s1); \
	uint32_t p3_ = a_ + c_, p4_ = b_ + d_, q1_ = a_ + d_, q2_ = b_ + c_; \
	uint32_t p5_ = (p3_ + p4_) * 4816u; \
	a_ *= 1223u; b_ *= 8410u; c_ *= 12586u; d_ *= 6149u; \
	q1_ = p5_ + q1_ * (uint32_t)-3685; \
	q2_ = p5_ + q2_ * (uint32_t)-10497; \
	p3_ *= (uint32_t)-8034; \
	p4_ *= (uint32_t)-1597; \
	d_ += q1_ + p4_; c_ += q2_ + p3_; b_ += q2_ + p4_; a_ += q1_ + p3_; \
	(o)[0] = x0_ + d_; (o)[7] = x0_ - d_; (o)[1] = x1_ + c_; (o)[6] = x1_ - c_; \
	(o)[2] = x2_ + b_; (o)[5] = x2_ - b_; (o)[3] = x3_ + a_; (o)[4] = x3_ - a_; \
} while (0)

static int rjpeg_ac_zero(const int16_t *block)
{
	for (int i = 1; i < 64; i++)
		if (block[i])
			return 0;
	return 1;
}

static void rjpeg_idct_block(uint8_t *out, int stride, const int16_t *in)
{
	if (rjpeg_ac_zero(in)) {
		uint8_t v = rjpeg_clamp(((in[0] + 4) >> 3) + 128);
		for (int r = 0; r < 8; r++)
			memset(out + r * stride, v, 8);
		return;
	}
	int16_t tmp[64];
	/* the level shift is added in the 16-bit coefficient */
	int16_t dc = (int16_t)(in[0] + 1024);
	for (int c = 0; c < 8; c++) {
		uint32_t o[8];
		RJPEG_IDCT_1D(c ? in[c] : dc, in[8 + c], in[16 + c], in[24 + c], in[32 + c], in[40 + c],
			in[48 + c], in[56 + c], o);
		for (int k = 0; k < 8; k++)
			tmp[k * 8 + c] = (int16_t)((rjpeg_wrap32(o[k] + 512u)) >> 10);
	}
	for (int r = 0; r < 8; r++) {
		const int16_t *s = tmp + r * 8;
		uint32_t o[8];
		RJPEG_IDCT_1D(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], o);
		for (int k = 0; k < 8; k++) {
			int v = (int16_t)(rjpeg_wrap32(o[k]) >> 16);
			out[r * stride + k] = rjpeg_clamp((v + 1) >> 1);
		}
	}
}

void rjpeg_idct_simd(uint8_t *out, int stride, int16_t *block)
{
	rjpeg_idct_block(out, stride, block);
}

void rjpeg_dequant_idct_neon(uint8_t *out, int stride, int16_t *block, const uint8_t *quant)
{
	int16_t d[64];
	for (int i = 0; i < 64; i++)
		d[i] = (int16_t)(uint16_t)((unsigned)block[i] * quant[i]);
	rjpeg_idct_block(out, stride, d);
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
		int g = yy - crv * 748800 + rjpeg_wrap32((uint32_t)(-cbv * 360960) & 0xFFFF0000u);
		int b = yy + cbv * 1858048;
		rjpeg_store(out, r >> 20, g >> 20, b >> 20, rgba);
	}
}

/* (c * k) >> 15 of the vector unit's doubling high multiply, saturated. */
static int rjpeg_mulhi15(int c, int k)
{
	int v = (c * k) >> 15;
	return v > 32767 ? 32767 : v < -32768 ? -32768 : v;
}

static void rjpeg_ycbcr4(uint8_t *out, int yv, int cbv, int crv, int rgba)
{
	int yy = yv * 16;
	int cr = (crv - 128) * 128, cb = (cbv - 128) * 128;
	int r = (int16_t)(yy + rjpeg_mulhi15(cr, 5743));
	int g = (int16_t)(yy + rjpeg_mulhi15(cb, -1410) + rjpeg_mulhi15(cr, -2925));
	int b = (int16_t)(yy + rjpeg_mulhi15(cb, 7258));
	rjpeg_store(out, (r + 8) >> 4, (g + 8) >> 4, (b + 8) >> 4, rgba);
}

void rjpeg_YCbCr_to_RGB_simd(uint8_t *out, const uint8_t *y, const uint8_t *cb,
	const uint8_t *cr, int count, int step, int rgba)
{
	int i = 0;
	if (step == 4)
		for (; i + 8 <= count; i++)
			rjpeg_ycbcr4(out + 4 * i, y[i], cb[i], cr[i], rgba);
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

static void rjpeg_hv2(uint8_t *out, const uint8_t *near, const uint8_t *far, int w)
{
	if (w == 1) {
		out[0] = out[1] = (uint8_t)((3 * near[0] + far[0] + 2) >> 2);
		return;
	}
	int t1 = 3 * near[0] + far[0];
	out[0] = (uint8_t)((t1 + 2) >> 2);
	for (int i = 1; i < w; i++) {
		int t0 = t1;
		t1 = 3 * near[i] + far[i];
		out[2 * i - 1] = (uint8_t)((3 * t0 + t1 + 8) >> 4);
		out[2 * i] = (uint8_t)((3 * t1 + t0 + 8) >> 4);
	}
	out[2 * w - 1] = (uint8_t)((t1 + 2) >> 2);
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

void rjpeg_upsample_YCbCr_to_BGRA_simd(uint8_t *out, const uint8_t *y, const uint8_t *cb_near,
	const uint8_t *cb_far, const uint8_t *cr_near, const uint8_t *cr_far, int chroma_width,
	int width, int rgba)
{
	int vector_pixels = chroma_width > 0 ? 16 * ((chroma_width - 1) / 8) : 0;
	uint8_t cb[2 * RJPEG_FUSED_CHUNK + 2], cr[2 * RJPEG_FUSED_CHUNK + 2];
	for (int x0 = 0; x0 < width; x0 += 2 * RJPEG_FUSED_CHUNK) {
		/* chroma samples c0 - 1 .. c1 cover output pixels x0 .. x0 + 2 * chunk */
		int c0 = x0 / 2, c1 = c0 + RJPEG_FUSED_CHUNK;
		if (c1 > chroma_width)
			c1 = chroma_width;
		for (int i = c0; i < c1; i++) {
			int t = 3 * cb_near[i] + cb_far[i], u = 3 * cr_near[i] + cr_far[i];
			int tl = i > 0 ? 3 * cb_near[i - 1] + cb_far[i - 1] : t;
			int ul = i > 0 ? 3 * cr_near[i - 1] + cr_far[i - 1] : u;
			int tr = i + 1 < chroma_width ? 3 * cb_near[i + 1] + cb_far[i + 1] : t;
			int ur = i + 1 < chroma_width ? 3 * cr_near[i + 1] + cr_far[i + 1] : u;
			int k = 2 * (i - c0);
			cb[k] = (uint8_t)(i > 0 ? (3 * t + tl + 8) >> 4 : (t + 2) >> 2);
			cr[k] = (uint8_t)(i > 0 ? (3 * u + ul + 8) >> 4 : (u + 2) >> 2);
			cb[k + 1] = (uint8_t)(i + 1 < chroma_width ? (3 * t + tr + 8) >> 4 : (t + 2) >> 2);
			cr[k + 1] = (uint8_t)(i + 1 < chroma_width ? (3 * u + ur + 8) >> 4 : (u + 2) >> 2);
		}
		int x1 = x0 + 2 * RJPEG_FUSED_CHUNK < width ? x0 + 2 * RJPEG_FUSED_CHUNK : width;
		for (int x = x0; x < x1; x++) {
			uint8_t *o = out + 4 * x;
			int k = x - x0;
			if (x < vector_pixels)
				rjpeg_ycbcr4(o, y[x], cb[k], cr[k], rgba);
			else
				rjpeg_YCbCr_to_RGB_row(o, y + x, cb + k, cr + k, 1, 4, rgba);
		}
	}
}

void rjpeg_install_kernels(rjpeg_jpeg *j)
{
	j->idct = rjpeg_idct_simd;
	j->dequant_idct = rjpeg_dequant_idct_neon;
	j->ycbcr = rjpeg_YCbCr_to_RGB_simd;
	j->resample_hv2 = rjpeg_resample_row_hv_2_simd;
	j->fused = rjpeg_upsample_YCbCr_to_BGRA_simd;
}
