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

/* Resamples interleaved 16-bit stereo by an arbitrary ratio. Init builds one coefficient block,
   holding the main phase table and a single-phase table for the halving stages, and one history
   block that i16_layout divides into rings and scratch. Process either runs sinc_i16_kernel
   directly at depth 0 or feeds chunks through i16_cascade first, with i16_mix blending old and new
   output while a depth change fades. Filter position, rings and fade state persist between calls,
   so consecutive blocks join up. Siblings share the coefficient block by reference count and own
   everything else. */
static const sinc_profile_t i16_profiles[5] = {
	{0, 2, 12, 10, 0.98, 5.5},
	{0, 4, 12, 10, 0.98, 5.5},
	{1, 8, 8, 16, 0.825, 5.5},
	{1, 32, 10, 14, 0.90, 10.5},
	{1, 128, 10, 14, 0.962, 14.5},
};
static const sinc_profile_t i16_profile_hq = {1, 192, 10, 14, 0.962, 16.0};

/* Rounds half away from zero. The limits are tested before the cast because converting an
   out-of-range double to int32_t is undefined; 1.0 becomes 1073741824, while 2.0 would not fit and
   gives INT32_MAX. */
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
		/* Each term is the previous one times (x/2)^2 / k^2, so no factorial or power is formed
		   that could overflow. */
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
	/* Maps phase p of tap n to a position in [-1, 1]. Passing p == phases is valid and lands on
	   phase 0 of tap n + 1, which the table builder uses for the last row's deltas. */
	double y = 2.0 * ((double)p + (double)phases * n) / ((double)phases * taps) - 1.0;
	double angle = pi * cutoff * (taps / 2.0) * y;
	double s = fabs(angle) < 1e-11 ? 1.0 : sin(angle) / angle;
	/* fmax keeps the root's argument from going below zero through rounding at the window's edges. */
	return cutoff * s * i16_besseli0(beta * sqrt(fmax(0.0, 1.0 - y * y))) / i0beta;
}

/* Each row takes 2 * taps entries: taps coefficients, then taps differences to the next phase.
   Callers must size the table for both halves. */
void sinc_i16_init_table_kaiser(int32_t *table, int phases, int taps, double beta, double cutoff)
{
	double i0beta = i16_besseli0(beta);
	for (int p = 0; p < phases; p++)
		for (int n = 0; n < taps; n++)
			table[2 * taps * p + n] = i16_round(i16_kaiser(p, n, phases, taps, beta, i0beta, cutoff));
	/* Needs the finished first pass, since it reads row p + 1. Differences are taken between
	   rounded coefficients, so row plus delta hits the next row exactly and no error builds up
	   across phases. */
	for (int p = 0; p < phases; p++)
		for (int n = 0; n < taps; n++)
		{
			int64_t next = p + 1 < phases ? table[2 * taps * (p + 1) + n]
				: i16_round(i16_kaiser(phases, n, phases, taps, beta, i0beta, cutoff));
			table[2 * taps * p + taps + n] = (int32_t)(next - table[2 * taps * p + n]);
		}
}

static int16_t i16_output(int64_t s)
{
	/* Negates before shifting so that halves round away from zero on both sides: 2^29 gives 1 and
	   -2^29 gives -1. */
	int64_t v = s >= 0 ? (s + (1 << 29)) >> 30 : -((-s + (1 << 29)) >> 30);
	return (int16_t)(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

/* Exact 64-bit dot products of one output frame. Integer sums do not depend on
 * their order, so two partial sums per channel keep the multiplier busy. */
static void i16_dot(const int32_t *c, const int16_t *l, const int16_t *r, uint32_t taps,
	int64_t *out_l, int64_t *out_r)
{
	int64_t l0 = 0, l1 = 0, r0 = 0, r1 = 0;
	/* Two taps per step, so taps must be even or the last step reads one entry too far. */
	for (uint32_t n = 0; n < taps; n += 2)
	{
		l0 += (int64_t)c[n] * l[n];
		r0 += (int64_t)c[n] * r[n];
		l1 += (int64_t)c[n + 1] * l[n + 1];
		r1 += (int64_t)c[n + 1] * r[n + 1];
	}
	*out_l = l0 + l1;
	*out_r = r0 + r1;
}

/* The same with coefficients between phases: row + (delta x frac) / 2^bits,
 * the quotient truncated toward zero (a negative product is raised by
 * 2^bits - 1 before the floor shift). */
static void i16_dot_interp(const int32_t *row, const int32_t *delta, uint32_t frac,
	uint32_t bits, const int16_t *l, const int16_t *r, uint32_t taps, int64_t *out_l,
	int64_t *out_r)
{
	int64_t sl = 0, sr = 0, round = ((int64_t)1 << bits) - 1;
	for (uint32_t n = 0; n < taps; n++)
	{
		int64_t v = (int64_t)delta[n] * frac;
		/* v >> 63 is all ones for a negative v, which switches the bias on. With bits 1, delta -3
		   and frac 1, (-3 + 1) >> 1 is -1, where a bare shift would give -2. */
		int64_t c = row[n] + ((v + (round & (v >> 63))) >> bits);
		sl += c * l[n];
		sr += c * r[n];
	}
	*out_l = sl;
	*out_r = sr;
}

/* Time is counted in units of 1/d input frame. An output is due while time < d; otherwise an input
   frame is consumed and d subtracted. The leftover time stays in s, so a block may end between two
   outputs. Data_out must have room for everything produced, as no limit is checked here. */
void sinc_i16_kernel(sinc_resampler_int16_t *s, resampler_block_t *b)
{
	uint32_t d = 1u << (s->phase_bits + s->subphase_bits);
	const int16_t *in = (const int16_t *)b->data_in;
	int16_t *out = (int16_t *)b->data_out;
	uint32_t frames = b->input_frames, produced = 0, taps = s->taps;

	if (b->ratio != s->step_ratio)
	{
		/* Ratio is output over input, so a ratio of 2 makes the step d / 2 and yields two outputs
		   per input frame. The division is redone only when the ratio changes. */
		s->step = (uint32_t)((double)d / b->ratio);
		s->step_ratio = b->ratio;
	}
	if (!frames)
	{
		b->output_frames = 0;
		return;
	}
	while (frames)
	{
		while (frames && s->time >= d)
		{
			/* The ring fills downward, newest sample first. Writing each sample at p and p + taps
			   keeps the taps samples from ptr contiguous, so the dot products never wrap. */
			uint32_t p = s->ptr ? s->ptr - 1 : taps - 1;
			s->ring_l[p] = s->ring_l[p + taps] = in[0];
			s->ring_r[p] = s->ring_r[p + taps] = in[1];
			s->ptr = p;
			s->time -= d;
			in += 2;
			frames--;
		}
		while (s->time < d)
		{
			uint32_t phase = s->time >> s->subphase_bits;
			uint32_t frac = s->time & s->subphase_mask;
			const int16_t *l = s->ring_l + s->ptr, *r = s->ring_r + s->ptr;
			int64_t sl, sr;
			/* With frac 0 the row itself is exact and the deltas can be skipped. A table without
			   deltas ignores frac and uses the phase below; its rows are taps long instead of 2 *
			   taps. */
			if (s->interpolating && frac)
			{
				const int32_t *row = s->phase_table + (size_t)phase * taps * 2;
				i16_dot_interp(row, row + taps, frac, s->subphase_bits, l, r, taps, &sl, &sr);
			}
			else
			{
				i16_dot(s->phase_table + (size_t)phase * taps * (s->interpolating ? 2 : 1), l, r, taps,
					&sl, &sr);
			}
			out[2 * produced] = i16_output(sl);
			out[2 * produced + 1] = i16_output(sr);
			produced++;
			s->time += s->step;
		}
	}
	b->output_frames = produced;
}

static size_t i16_row_bytes(uint32_t u)
{
	/* Rounds 4 * u + 16 up to a multiple of 64, leaving at least 16 spare bytes: u = 16 gives 128,
	   not 64. */
	return (4 * (size_t)u + 79) & ~(size_t)63;
}

/* Carves the history block; the order and sizes here must match the history_bytes sum in init.
   Each ring pair takes 8 bytes per tap: two channels of 2 * taps 16-bit samples. Stages must
   already be allocated, as their ring pointers are set too. */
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
}

/* The entry after the last stage becomes a copy of the main filter with its own rings. Run it
   after i16_layout and after the table fields are set, because it copies them. The copy borrows
   its pointers and must not be freed by itself. */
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
	size_t main_values, main_bytes;
	int32_t *stage_table;

	/* A quality outside 0 to 4 falls back to profile 2. */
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
	/* Below 1, bandwidth_mod narrows the passband: a cutoff of 0.825 at 0.5 becomes 0.4125. */
	cutoff = bandwidth_mod < 1 ? p.cutoff * bandwidth_mod : p.cutoff;
	phases = 1u << p.phase_bits;
	re->taps = u;
	re->stage_taps = v;
	/* The 32 * v term holds four stage ring pairs of 8 * v bytes, so it has to change along with
	   SINC_STAGES. */
	re->history_bytes = 8 * (size_t)u + i16_row_bytes(u) + 32 * (size_t)v + 8 * (size_t)u
		+ 4 * SINC_XFADE_FRAMES + 4 * SINC_SCRATCH_FRAMES * 2;
	main_values = (size_t)u * phases * (p.window ? 2 : 1);
	main_bytes = (main_values * sizeof(int32_t) + 63) & ~(size_t)63;

	re->stages = (sinc_resampler_int16_t *)calloc(SINC_STAGES + 1, sizeof(*re->stages));
	re->history = (uint8_t *)memalign_alloc(128, re->history_bytes);
	re->coef_block = (uint8_t *)memalign_alloc(128, SINC_COEF_HEADER + main_bytes + 2 * sizeof(int32_t) * v);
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
	/* Stages halve the rate, so their cutoff must stay under 0.5. The fixed 0.37125 equals 0.45 *
	   0.825. */
	sinc_i16_init_table_kaiser(stage_table, 1, (int)v, p.beta, p.window ? 0.45 * p.cutoff : 0.37125);

	for (int i = 0; i < SINC_STAGES; i++)
	{
		sinc_resampler_int16_t *st = &re->stages[i];
		st->phase_table = stage_table;
		st->phase_bits = 0;
		/* One subphase bit makes d 2, and ratio 0.5 a step of 4. Time then takes only even values,
		   so frac stays 0 and the deltas are not read. */
		st->subphase_bits = 1;
		st->subphase_mask = 1;
		st->taps = v;
		st->kaiser_beta = p.beta;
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

static const int16_t *i16_cascade(sinc_resampler_int16_t *re, uint32_t from, uint32_t to,
	const int16_t *in, uint32_t *frames)
{
	for (uint32_t s = from; s < to; s++)
	{
		/* Alternates between the two scratch halves so that a stage never overwrites its own
		   input. With from == to the input pointer is returned unchanged. */
		int16_t *out = in == re->scratch ? re->scratch + 2 * SINC_SCRATCH_FRAMES : re->scratch;
		resampler_block_t b = {in, out, *frames, 0, 0.5};
		sinc_i16_kernel(&re->stages[s], &b);
		in = out;
		*frames = b.output_frames;
	}
	return in;
}

static int16_t i16_mix(int16_t old, int16_t now, uint32_t g)
{
	/* g runs from 0 (all old) to 32768 (all new). The largest product, 65535 * 32768, still fits
	   in int32_t with the rounding 16384 added; a larger g could overflow. */
	int32_t p = ((int32_t)now - old) * (int32_t)g;
	return (int16_t)(p >= 0 ? old + ((p + 16384) >> 15) : old - ((16384 - p) >> 15));
}

void sinc_resampler_int16_process(void *data, resampler_block_t *block)
{
	sinc_resampler_int16_t *re = (sinc_resampler_int16_t *)data;
	double ratio = block->ratio;
	const int16_t *in = (const int16_t *)block->data_in;
	int16_t *out = (int16_t *)block->data_out;
	uint32_t left = block->input_frames, produced = 0, chunk;

	block->output_frames = 0;
	if (!re || !sinc_ratio_ok(ratio, re->phase_bits + re->subphase_bits))
		return;
	/* A ratio change during a fade leaves last_ratio alone, so the depth is reconsidered on a
	   later call, once the fade has ended. */
	if (ratio != re->last_ratio && re->xfade_count == 0)
	{
		uint32_t d = sinc_choose_depth(ratio, re->bandwidth_mod, re->depth);
		if (d != re->depth)
			SINC_BEGIN_TRANSITION(re, int16_t, ratio, d);
		re->last_ratio = ratio;
	}
	if (re->depth == 0 && re->xfade_count == 0)
	{
		sinc_i16_kernel(re, block);
		return;
	}
	chunk = re->xfade_count ? sinc_crossfade_chunk(ratio) : SINC_CHUNK;
/* The weight rises as xfade_count falls: length 256 with 64 left gives 24576, three quarters new.
   A count above the length yields pure old output and avoids unsigned wraparound. */
#define I16_MIX(o, i)                                                                   \
	do                                                                                   \
	{                                                                                    \
		uint32_t g = re->xfade_count > re->xfade_len ? 0                                 \
			: ((re->xfade_len - re->xfade_count) << 15) / re->xfade_len;                 \
		dst[2 * (i)] = i16_mix(re->xfade[2 * (o)], dst[2 * (i)], g);                     \
		dst[2 * (i) + 1] = i16_mix(re->xfade[2 * (o) + 1], dst[2 * (i) + 1], g);         \
	} while (0)
	SINC_CHUNK_LOOP(re, int16_t, i16_cascade, sinc_i16_kernel, I16_MIX)
	block->output_frames = produced;
}

void sinc_resampler_int16_reset(void *data)
{
	sinc_resampler_int16_t *re = (sinc_resampler_int16_t *)data;
	if (!re)
		return;
	/* ring_r directly follows ring_l, so one memset clears both channels. */
	memset(re->ring_l, 0, 8 * (size_t)re->taps);
	re->step = 0;
	/* Differs from any nonzero ratio, forcing the kernel to recompute its step. */
	re->step_ratio = 0;
	re->last_ratio = 0;
	re->ptr = 0;
	re->time = 0;
	re->xfade_count = 0;
	re->depth = 0;
}

/* Makes an independent stream with the same filter and silent main history, without recomputing
   tables. */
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
	/* Replaces the ring pointers copied from re, which still point into its history block. */
	i16_layout(s);
	memset(s->ring_l, 0, 8 * (size_t)s->taps);
	s->step_ratio = s->last_ratio = 0;
	s->ptr = s->time = s->step = 0;
	s->xfade_count = 0;
	s->depth = s->prev_depth = 0;
	i16_make_spare(s);
	/* Counted last, so the failure path above has no reference to give back. */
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
	/* atomic_fetch_sub returns the previous count, so 1 marks the last holder. Siblings can
	   therefore be freed in any order. */
	if (atomic_fetch_sub(i16_refcount(re->coef_block), 1) == 1)
		memalign_free(re->coef_block);
	free(re);
}
