/* What the float and the 16-bit resampler share: ratio limits, tap counts,
 * the choice of the decimation depth and the crossfade between depths. */
#include "sinc_internal.h"

#include <math.h>

int sinc_ratio_ok(double ratio, uint32_t bits)
{
	double lim = ldexp(1.0, (int)bits);
	/* The kernels add the truncated 2^bits / ratio to a 32-bit clock: the upper bound keeps that
	   step at least 1, the lower one keeps the sum from wrapping. */
	return ratio > 0 && isfinite(ratio) && ratio <= lim && ratio >= lim / (4294967295.0 - lim);
}

static uint32_t round8(uint32_t n)
{
	return (n + 7) & ~7u;
}

uint32_t sinc_main_taps(const sinc_profile_t *p, double bandwidth)
{
	uint32_t taps = (uint32_t)(2 * p->sidelobes);
	if (bandwidth < 1.0)
		taps = (uint32_t)ceil(2.0 * p->sidelobes / bandwidth);
	/* The dot products take eight taps a pass, so 27 becomes 32. */
	return round8(taps);
}

uint32_t sinc_stage_taps(const sinc_profile_t *p)
{
	return round8(p->window ? (uint32_t)ceil(4.0 * p->sidelobes / 0.9) : 36u);
}

uint32_t sinc_choose_depth(double ratio, double bandwidth, uint32_t depth)
{
	uint32_t d = depth;
	/* Entry and exit thresholds differ to stop toggling: at bandwidth 1, 0.96 enters depth 1 and
	   0.975 leaves it. */
	while (d < SINC_STAGES && ratio * ldexp(1.0, (int)d) < bandwidth * (d == 0 ? 0.97 : 0.9))
		d++;
	while (d > 0 && ratio * ldexp(1.0, (int)d - 1) >= bandwidth * (d == 1 ? 0.975 : 1.25))
		d--;
	return d;
}

void sinc_crossfade_plan(double ratio, uint32_t main_taps, uint32_t stage_taps, uint32_t from,
	uint32_t to, uint32_t *len, uint32_t *count)
{
	double delay = ratio * main_taps * ldexp(1.0, (int)to);
	uint32_t l;
	for (uint32_t s = from; s < to; s++)
		delay += ratio * stage_taps * ldexp(1.0, (int)s);
	if (delay > 8192)
		delay = 8192;
	/* While count exceeds len the mix keeps the old path, giving the silent new filters time to
	   fill: delay 36 gives len 256, count 293. */
	l = (uint32_t)delay;
	*len = delay < 256 ? 256 : l + 1;
	*count = l + 1 + *len;
}

uint32_t sinc_crossfade_chunk(double ratio)
{
	/* Ratio 2 gives 64, since 128 * 2 + 4 exceeds 256. */
	for (uint32_t size = SINC_CHUNK; size >= 2; size >>= 1)
		if (ratio * size + 4 <= SINC_XFADE_FRAMES)
			return size;
	return 1;
}

static double sinc_of(double x, double eps)
{
	return fabs(x) < eps ? 1.0 : sin(x) / x;
}

double sinc_lanczos_coef(int p, int j, int phases, int taps, double cutoff, double eps)
{
	const double pi = 3.14159265358979323846;
	double y = 2.0 * ((double)j * phases + p) / ((double)phases * taps) - 1.0;
	/* At the centre y is 0, where eps avoids 0 / 0. */
	return cutoff * sinc_of(pi * cutoff * (taps / 2.0) * y, eps) * sinc_of(pi * y, eps);
}
