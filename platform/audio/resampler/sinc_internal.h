/* Records of the two windowed-sinc resamplers, shared with their tests. */
#ifndef SINC_INTERNAL_H
#define SINC_INTERNAL_H

#include <audio/audio_resampler.h>

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SINC_STAGES 4
#define SINC_SCRATCH_FRAMES 129
#define SINC_XFADE_FRAMES 256
#define SINC_CHUNK 256
#define SINC_COEF_HEADER 128

typedef struct resampler_sinc resampler_sinc_t;

/* One filter stage; the resampler is its main stage and owns five more:
 * four decimate-by-2 stages and a spare that carries the old main state
 * through a crossfade. */
struct resampler_sinc
{
	double bandwidth_mod;
	float *main_buffer;       /* history block (main) */
	uint8_t *coef_block;      /* reference count, then the tables (main) */
	float *phase_table;
	float *ring_l, *ring_r;   /* 2 × taps floats each */
	resampler_sinc_t *stages; /* [0..3] decimation, [4] spare (main) */
	float *scratch;           /* two buffers of 129 stereo frames (main) */
	float *xfade;             /* 256 stereo frames (main) */
	uint32_t depth;
	uint32_t prev_depth;
	uint32_t xfade_count;
	uint32_t xfade_len;
	uint32_t phase_bits;
	uint32_t subphase_bits;
	uint32_t subphase_mask;
	uint32_t taps;
	uint32_t ptr;
	uint32_t time;
	float subphase_mod;
	float kaiser_beta;
	void (*kernel)(resampler_sinc_t *s, resampler_block_t *b);
	void (*kernel_mono)(resampler_sinc_t *s, resampler_block_t *b); /* one sample a frame */
	/* sizes for siblings and state */
	uint32_t stage_taps;
	size_t history_bytes;
};

/* Sets the four-lane kernels the processor's vector forms stand in for (the
 * results are the same to the bit), for the tests. */
void sinc_plain_kernels(resampler_sinc_t *re);

typedef struct sinc_resampler_int16 sinc_resampler_int16_t;

struct sinc_resampler_int16
{
	uint8_t *coef_block;
	int32_t *phase_table;
	int16_t *ring_l, *ring_r;
	uint32_t phase_bits;
	uint32_t subphase_bits;
	uint32_t subphase_mask;
	uint32_t taps;
	int interpolating;
	int vector;               /* dot products in the processor's vector unit */
	/* the vector form's rows of an interpolating table, three rows of taps a
	 * phase: the coefficients, the deltas' low parts with their signs, the
	 * high parts (see i16_split_fits; NULL: the deltas as they stand) */
	const int32_t *split_table;
	int32_t *row;
	uint32_t ptr;
	uint32_t time;
	uint32_t step;
	double step_ratio;
	double last_ratio;
	double kaiser_beta;
	double bandwidth_mod;
	sinc_resampler_int16_t *stages;
	int16_t *scratch;
	int16_t *xfade;
	uint32_t depth;
	uint32_t prev_depth;
	uint32_t xfade_count;
	uint32_t xfade_len;
	/* layout for siblings */
	uint8_t *history;
	size_t history_bytes;
	uint32_t stage_taps;
	/* the vector kernel's input chunks and windows widened to 32 bits, left
	 * then right (scratch of one kernel call; NULL: the plain kernel) */
	int32_t *wide;
};

void sinc_i16_kernel(sinc_resampler_int16_t *s, resampler_block_t *b);
/* The same on mono frames: the left channel of the stereo kernel's output */
void sinc_i16_kernel_mono(sinc_resampler_int16_t *s, resampler_block_t *b);

/* The two sums of one output frame over taps (a multiple of 8): the row as it
 * stands for frac 0, else the coefficients between it and the next phase
 * (deltas at row + taps, frac of 2^bits). The vector form returns 0 where
 * the processor has none. */
void sinc_i16_dot_plain(const int32_t *row, uint32_t frac, uint32_t bits, const int16_t *l,
	const int16_t *r, uint32_t taps, int64_t out[2]);
int sinc_i16_dot_vector(const int32_t *row, uint32_t frac, uint32_t bits, const int16_t *l,
	const int16_t *r, uint32_t taps, int64_t out[2]);
/* The same between phases from the split rows of one phase (the three rows
 * of split_table); 0 where there is no vector form or the row does not split
 * (bits above 15, or a delta beyond the high part's range). */
int sinc_i16_dot_split_vector(const int32_t *row, uint32_t frac, uint32_t bits, const int16_t *l,
	const int16_t *r, uint32_t taps, int64_t out[2]);
/* Two frames at one position, rows row and row2 as they stand (out: left and
 * right of the first, then of the second); 0 where there is no vector form. */
int sinc_i16_dot2_vector(const int32_t *row, const int32_t *row2, const int16_t *l,
	const int16_t *r, uint32_t taps, int64_t out[4]);
/* Four sums rounded to output samples as the vector kernel does it; 0 where
 * there is no vector form. */
int sinc_i16_output_vector(const int64_t sums[4], int16_t out[4]);
/* True when the vector form serves an interpolating table of phases rows. */
int sinc_i16_table_vector_ok(const int32_t *table, uint32_t phases, uint32_t taps, uint32_t bits);

/* shared by both resamplers (sinc_cascade.c) */
typedef struct
{
	int window;      /* 0 Lanczos, 1 Kaiser */
	int sidelobes;
	uint32_t phase_bits;
	uint32_t subphase_bits;
	double cutoff;
	double beta;
} sinc_profile_t;

/* true when the ratio lies in the range the accumulator can step */
int sinc_ratio_ok(double ratio, uint32_t bits);
uint32_t sinc_main_taps(const sinc_profile_t *p, double bandwidth);
uint32_t sinc_stage_taps(const sinc_profile_t *p);
/* the cascade depth for a ratio, from the current one, with hysteresis */
uint32_t sinc_choose_depth(double ratio, double bandwidth, uint32_t depth);
/* crossfade length and counter for a change from depth `from` to `to` */
void sinc_crossfade_plan(double ratio, uint32_t main_taps, uint32_t stage_taps, uint32_t from,
	uint32_t to, uint32_t *len, uint32_t *count);
/* the largest chunk of 256, 128, ... 2 (or 1) whose output fits 256 frames */
uint32_t sinc_crossfade_chunk(double ratio);
double sinc_lanczos_coef(int p, int j, int phases, int taps, double cutoff, double eps);

/* A change of cascade depth to D for RE (either resampler, samples of type
 * T): the old main state goes to the spare record, the main stage and the
 * newly switched-on stages start silent. */
#define SINC_BEGIN_TRANSITION(RE, T, RATIO, D)                                          \
	do                                                                                   \
	{                                                                                    \
		__typeof__(RE) spare_ = &(RE)->stages[SINC_STAGES];                              \
		memcpy(spare_->ring_l, (RE)->ring_l, sizeof(T) * 2 * (RE)->taps);                \
		memcpy(spare_->ring_r, (RE)->ring_r, sizeof(T) * 2 * (RE)->taps);                \
		spare_->ptr = (RE)->ptr;                                                         \
		spare_->time = (RE)->time;                                                       \
		SINC_CLEAR_STAGE(T, (RE), 1u << ((RE)->phase_bits + (RE)->subphase_bits));       \
		for (uint32_t s_ = (RE)->depth; s_ < (D); s_++)                                  \
			SINC_CLEAR_STAGE(T, &(RE)->stages[s_], 2);                                   \
		sinc_crossfade_plan((RATIO), (RE)->taps, (RE)->stage_taps, (RE)->depth, (D),     \
			&(RE)->xfade_len, &(RE)->xfade_count);                                       \
		(RE)->prev_depth = (RE)->depth;                                                  \
		(RE)->depth = (D);                                                               \
	} while (0)

#define SINC_CLEAR_STAGE(T, ST, TIME)                                                  \
	do                                                                                   \
	{                                                                                    \
		memset((ST)->ring_l, 0, sizeof(T) * 2 * (ST)->taps);                             \
		memset((ST)->ring_r, 0, sizeof(T) * 2 * (ST)->taps);                             \
		(ST)->ptr = 0;                                                                   \
		(ST)->time = (TIME);                                                             \
	} while (0)

/* The block loop of both resamplers: chunks pass through the decimation
 * stages and the main kernel; during a crossfade the old path (remaining old
 * stages and the spare record) runs beside the new one and MIX(o, i) blends
 * new-path frame i with old frame o while the counter runs. */
#define SINC_CHUNK_LOOP(RE, T, CASCADE, KERNEL, MIX) SINC_CHUNK_LOOP_N(RE, T, 2, CASCADE, KERNEL, MIX)

/* The same on frames of CH channels (2 interleaved stereo, 1 mono) */
#define SINC_CHUNK_LOOP_N(RE, T, CH, CASCADE, KERNEL, MIX)                              \
	while (left)                                                                         \
	{                                                                                    \
		uint32_t n = left < chunk ? left : chunk;                                        \
		uint32_t frames = n;                                                             \
		T *dst = out + (CH) * (size_t)produced;                                          \
		resampler_block_t mb;                                                            \
		if (!(RE)->xfade_count)                                                          \
		{                                                                                \
			const T *src = CASCADE((RE), 0, (RE)->depth, in, &frames);                   \
			mb = (resampler_block_t){src, dst, frames, 0, ratio * ldexp(1.0, (int)(RE)->depth)}; \
			KERNEL((RE), &mb);                                                           \
		}                                                                                \
		else                                                                             \
		{                                                                                \
			__typeof__(RE) spare = &(RE)->stages[SINC_STAGES];                           \
			uint32_t common = (RE)->depth < (RE)->prev_depth ? (RE)->depth : (RE)->prev_depth; \
			const T *src = CASCADE((RE), 0, common, in, &frames);                        \
			resampler_block_t ob;                                                        \
			uint32_t of = frames;                                                        \
			double new_ratio = ratio * ldexp(1.0, (int)(RE)->depth);                     \
			double old_ratio = ratio * ldexp(1.0, (int)(RE)->prev_depth);                \
			if ((RE)->depth > (RE)->prev_depth)                                          \
			{                                                                            \
				ob = (resampler_block_t){src, (RE)->xfade, frames, 0, old_ratio};        \
				KERNEL(spare, &ob);                                                      \
				src = CASCADE((RE), common, (RE)->depth, src, &of);                      \
				mb = (resampler_block_t){src, dst, of, 0, new_ratio};                    \
				KERNEL((RE), &mb);                                                       \
			}                                                                            \
			else                                                                         \
			{                                                                            \
				mb = (resampler_block_t){src, dst, frames, 0, new_ratio};                \
				KERNEL((RE), &mb);                                                       \
				src = CASCADE((RE), common, (RE)->prev_depth, src, &of);                 \
				ob = (resampler_block_t){src, (RE)->xfade, of, 0, old_ratio};            \
				KERNEL(spare, &ob);                                                      \
			}                                                                            \
			if (mb.output_frames && ob.output_frames)                                    \
				for (uint32_t i = 0; i < mb.output_frames && (RE)->xfade_count; i++)     \
				{                                                                        \
					uint32_t o = i < ob.output_frames ? i : ob.output_frames - 1;        \
					MIX(o, i);                                                           \
					(RE)->xfade_count--;                                                 \
				}                                                                        \
		}                                                                                \
		produced += mb.output_frames;                                                    \
		in += (CH) * (size_t)n;                                                          \
		left -= n;                                                                       \
	}

#ifdef __cplusplus
}
#endif

#endif
