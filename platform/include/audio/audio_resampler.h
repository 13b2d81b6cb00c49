/* Windowed-sinc sample-rate converters for interleaved stereo audio: a float
 * one reached through the driver table sinc_resampler, and a 16-bit one in
 * fixed point. Both take one block at a time with its own ratio
 * (output rate / input rate). */
#ifndef AUDIO_RESAMPLER_H
#define AUDIO_RESAMPLER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One block: interleaved stereo frames (left, right), float for the float
 * resampler and int16_t for the 16-bit one (one sample a frame in the mono
 * forms). The output must hold ratio × (input frames + 1) + 2 frames; the
 * call sets output_frames. */
typedef struct resampler_block
{
	const void *data_in;
	void *data_out;
	uint32_t input_frames;
	uint32_t output_frames;
	double ratio;
} resampler_block_t;

typedef struct retro_resampler
{
	void *(*init)(const void *config, double bandwidth_mod, int quality, uint32_t simd_mask);
	void (*process)(void *re, resampler_block_t *block);
	void (*free)(void *re);
	unsigned api_version;
	const char *ident;
	const char *short_ident;
	void (*reset)(void *re);
	unsigned extra_count;
	void *(*sibling)(void *re);
	uint32_t (*fit)(void *re, double ratio, uint32_t out_capacity, uint32_t in_limit);
	size_t (*state)(void *re, void *buffer, size_t size, int restore);
} retro_resampler_t;

/* the float resampler's driver table */
extern const retro_resampler_t sinc_resampler;

/* SIMD mask bit that selects vector kernels (NEON). */
#define RESAMPLER_SIMD_NEON 0x20

/* Float resampler. bandwidth_mod is output rate / input rate (1 or more when
 * upsampling); quality 0 to 5 (see the tables in the source). NULL for a
 * quality above 5, a bandwidth out of range or no memory. */
void *resampler_sinc_new(const void *config, double bandwidth_mod, int quality, uint32_t simd_mask);
void *sinc_resampler_init_hq(double bandwidth_mod, int quality, uint32_t simd_mask, int extra_profile);
void resampler_sinc_process(void *re, resampler_block_t *block);
/* Back to silence. */
void resampler_sinc_reset(void *re);
/* A silent resampler sharing the coefficient tables. */
void *resampler_sinc_sibling(void *re);
/* How many input frames fit an output capacity on the direct path. */
uint32_t resampler_sinc_fit(void *re, double ratio, uint32_t out_capacity, uint32_t in_limit);
/* No buffer: the state size. With a buffer of exactly that size: save
 * (restore 0) or restore (restore 1, after range checks). Returns the size,
 * or 0 when refused (nothing is changed). */
size_t resampler_sinc_state(void *re, void *buffer, size_t size, int restore);
/* The same on mono frames (input and output one sample a frame): each output
 * sample is the left channel of the stereo form's on the input in both
 * channels, to the bit. A resampler keeps to one form between resets; the
 * mono state has the stereo form's size and bytes (right = left) and takes
 * the left channel of a stored one. */
void resampler_sinc_process_mono(void *re, resampler_block_t *block);
size_t resampler_sinc_state_mono(void *re, void *buffer, size_t size, int restore);
void resampler_sinc_free(void *re);
/* Fills a Kaiser-windowed sinc table of phases × taps coefficients, each
 * phase followed by its deltas to the next phase when delta is set. */
void sinc_init_table_kaiser(float *table, int phases, int taps, int delta, double beta,
	float unused, double cutoff);

/* 16-bit resampler, fixed point (coefficients with 30 fractional bits). Its
 * quality numbers: 0, 1 Lanczos; 2 (and unknown numbers), 3, 4 Kaiser. */
void *sinc_resampler_int16_init(double bandwidth_mod, int quality);
void *sinc_resampler_int16_init_hq(double bandwidth_mod, int quality, int extra_profile);
void sinc_resampler_int16_process(void *re, resampler_block_t *block);
/* The same on mono frames (input and output one sample a frame): each output
 * sample is the left channel of a stereo run on the input in both channels. */
void sinc_resampler_int16_process_mono(void *re, resampler_block_t *block);
void sinc_resampler_int16_reset(void *re);
/* Input frames between an input frame and the output at its time: a stream
 * that ends needs this much silence after it to come out whole. */
uint32_t sinc_resampler_int16_delay(const void *re);
void *sinc_resampler_int16_sibling(void *re);
void sinc_resampler_int16_free(void *re);
void sinc_i16_init_table_kaiser(int32_t *table, int phases, int taps, double beta, double cutoff);

#ifdef __cplusplus
}
#endif

#endif
