/* Inverse MDCT and the power-sine window, in float and in fixed point.
 *
 * y[i] = sum over k < n/2 of X[k] cos(pi/(2n) (2i + 1 + n/2)(2k + 1)) is a
 * DCT-IV of size M = n/2 read with a shift and its symmetries; the DCT-IV is
 * computed with one complex FFT of n/4 points between a pre- and a
 * post-rotation:
 *   t[m] = (X[2m] + i X[M-1-2m]) exp(-i pi (4m + 1) / (2n)),
 *   s    = FFT(t) rotated by exp(-2 pi i k / n),
 *   u[2k] = Re s[k], u[M-1-2k] = -Im s[k]. */
#include "rvorbis_internal.h"

#include <math.h>

/* the float and F31 forms of one table value computed in double precision */
static void vorb_set(float *t, int32_t *q, int i, double v)
{
	t[i] = (float)v;
	q[i] = vorb_to_fixed(v, 31);
}

int vorb_init_blocksize(rvorbis *f, int b, int n)
{
	Transform *t = &f->tf[b];
	int q = n >> 2, half = n >> 1, k, bits = 0;
	const double pi = 3.14159265358979323846264;

	t->pre = (float *)vorb_setup_malloc(f, sizeof(float) * (size_t)half);
	t->post = (float *)vorb_setup_malloc(f, sizeof(float) * (size_t)half);
	t->fft = (float *)vorb_setup_malloc(f, sizeof(float) * (size_t)q);
	t->window = (float *)vorb_setup_malloc(f, sizeof(float) * (size_t)half);
	t->pre_q = (int32_t *)vorb_setup_malloc(f, sizeof(int32_t) * (size_t)half);
	t->post_q = (int32_t *)vorb_setup_malloc(f, sizeof(int32_t) * (size_t)half);
	t->fft_q = (int32_t *)vorb_setup_malloc(f, sizeof(int32_t) * (size_t)q);
	t->window_q = (int32_t *)vorb_setup_malloc(f, sizeof(int32_t) * (size_t)half);
	t->bit_reverse = (uint16_t *)vorb_setup_malloc(f, sizeof(uint16_t) * (size_t)q);
	if (!t->pre || !t->post || !t->fft || !t->window || !t->pre_q || !t->post_q
			|| !t->fft_q || !t->window_q || !t->bit_reverse)
		return vorb_set_error(f, RVORBIS_E_OUT_OF_MEMORY);

	for (k = 0; k < q; k++)
	{
		double a = pi * (4 * k + 1) / (2.0 * n);
		double p = 2 * pi * k / n;
		vorb_set(t->pre, t->pre_q, 2 * k, cos(a));
		vorb_set(t->pre, t->pre_q, 2 * k + 1, -sin(a));
		vorb_set(t->post, t->post_q, 2 * k, cos(p));
		vorb_set(t->post, t->post_q, 2 * k + 1, -sin(p));
	}
	for (k = 0; k < q / 2; k++)
	{
		double w = 2 * pi * k / q;
		vorb_set(t->fft, t->fft_q, 2 * k, cos(w));
		vorb_set(t->fft, t->fft_q, 2 * k + 1, -sin(w));
	}
	for (k = 0; k < half; k++)
	{
		float s = (float)sin((k + 0.5) * pi / n);
		float s2 = s * s;
		vorb_set(t->window, t->window_q, k, sin(0.5 * pi * (double)s2));
	}

	while ((1 << bits) < q)
		bits++;
	for (k = 0; k < q; k++)
		t->bit_reverse[k] = (uint16_t)(vorb_bit_reverse((uint32_t)k) >> (32 - bits));
	return 1;
}

/* In-place complex FFT of q points whose input is in bit-reversed order. */
static void vorb_fft(float *x, int q, const float *tw)
{
	int size, start, j;

	/* the first two passes have the factors 1 and -i only */
	for (start = 0; start < q; start += 4)
	{
		float *p = x + 2 * start;
		float ar = p[0] + p[2], ai = p[1] + p[3];
		float br = p[0] - p[2], bi = p[1] - p[3];
		float cr = p[4] + p[6], ci = p[5] + p[7];
		float dr = p[4] - p[6], di = p[5] - p[7];
		p[0] = ar + cr;
		p[1] = ai + ci;
		p[4] = ar - cr;
		p[5] = ai - ci;
		/* d times -i */
		p[2] = br + di;
		p[3] = bi - dr;
		p[6] = br - di;
		p[7] = bi + dr;
	}
	/* each butterfly is the same whichever loop is outside: the longer loop
	 * goes inside */
	for (size = 8; size <= q; size <<= 1)
	{
		int half = size >> 1, step = q / size;
		if (half < step)
		{
			for (j = 0; j < half; j++)
			{
				float wr = tw[2 * j * step], wi = tw[2 * j * step + 1];
				for (start = j; start < q; start += size)
				{
					float *a = x + 2 * start, *b = a + 2 * half;
					float br = b[0] * wr - b[1] * wi;
					float bi = b[0] * wi + b[1] * wr;
					float ar = a[0], ai = a[1];
					a[0] = ar + br;
					a[1] = ai + bi;
					b[0] = ar - br;
					b[1] = ai - bi;
				}
			}
			continue;
		}
		for (start = 0; start < q; start += size)
		{
			float *a = x + 2 * start, *b = a + 2 * half;
			for (j = 0; j < half; j++)
			{
				float wr = tw[2 * j * step], wi = tw[2 * j * step + 1];
				float br = b[2 * j] * wr - b[2 * j + 1] * wi;
				float bi = b[2 * j] * wi + b[2 * j + 1] * wr;
				float ar = a[2 * j], ai = a[2 * j + 1];
				a[2 * j] = ar + br;
				a[2 * j + 1] = ai + bi;
				b[2 * j] = ar - br;
				b[2 * j + 1] = ai - bi;
			}
		}
	}
}

void vorb_inverse_mdct(float *buffer, int n, rvorbis *f, int blocktype)
{
	const Transform *t = &f->tf[blocktype];
	int m = n >> 1, q = n >> 2, k;
	float *x = (float *)vorb_temp_alloc(f, m * (int)sizeof(float));

	for (k = 0; k < q; k++)
	{
		float re = buffer[2 * k], im = buffer[m - 1 - 2 * k];
		float cr = t->pre[2 * k], ci = t->pre[2 * k + 1];
		int r = t->bit_reverse[k];
		x[2 * r] = re * cr - im * ci;
		x[2 * r + 1] = re * ci + im * cr;
	}
	vorb_fft(x, q, t->fft);
	for (k = 0; k < q; k++)
	{
		float cr = t->post[2 * k], ci = t->post[2 * k + 1];
		float ur = x[2 * k] * cr - x[2 * k + 1] * ci;          /* u[2k] */
		float ui = -(x[2 * k] * ci + x[2 * k + 1] * cr);       /* u[m-1-2k] */
		int ja = 2 * k, jb = m - 1 - 2 * k;
		buffer[3 * m / 2 - 1 - ja] = -ur;
		buffer[3 * m / 2 - 1 - jb] = -ui;
		if (ja >= m / 2)
			buffer[ja - m / 2] = ur;
		else
			buffer[ja + 3 * m / 2] = -ur;
		if (jb >= m / 2)
			buffer[jb - m / 2] = ui;
		else
			buffer[jb + 3 * m / 2] = -ui;
	}
	vorb_temp_free(f, m * (int)sizeof(float));
}

void vorb_inverse_mdct_q(int32_t *buffer, int n, rvorbis *f, int blocktype)
{
	const Transform *t = &f->tf[blocktype];
	int m = n >> 1, q = n >> 2;
	int32_t *x = (int32_t *)vorb_temp_alloc(f, m * (int)sizeof(int32_t));

	vorb_mdct_pre_q(f, x, buffer, m, t->pre_q, t->bit_reverse);
	vorb_fft_q(f, x, q, t->fft_q);
	vorb_mdct_post_q(f, buffer, x, t->post_q, m);
	vorb_temp_free(f, m * (int)sizeof(int32_t));
}
