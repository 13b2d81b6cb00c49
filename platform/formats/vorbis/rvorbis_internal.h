/* The Vorbis decoder's object and the functions its files share. */
#ifndef RVORBIS_INTERNAL_H
#define RVORBIS_INTERNAL_H

#include <formats/rvorbis.h>

#include <assert.h>
#include <stdint.h>
#include <string.h>

#define RVORBIS_MAX_CHANNELS 16
#define NO_CODE 255
#define FAST_HUFFMAN_BITS 10
#define FAST_HUFFMAN_SIZE (1 << FAST_HUFFMAN_BITS)
#define EOP (-1)
/* Setup headers are small; one that asks for more than this (huge codebooks
 * or value tables claimed by a few bits) is refused rather than allocated. */
#define RVORBIS_SETUP_MEMORY_CAP (16u << 20)

typedef struct
{
	uint16_t dimensions;
	uint32_t entries;
	uint8_t *codeword_lengths;
	float minimum_value;
	float delta_value;
	uint8_t value_bits;
	uint8_t lookup_type;
	uint8_t sequence_p;
	uint8_t sparse;
	uint8_t rows_sorted; /* value rows follow the sorted order (sparse, expanded) */
	uint32_t lookup_values;
	float *multiplicands;
	int32_t *multiplicands_q;
	uint32_t *codewords;
	int16_t fast_huffman[FAST_HUFFMAN_SIZE];
	uint32_t *sorted_codewords;
	int *sorted_values;
	int sorted_entries;
} Codebook;

typedef struct
{
	uint8_t partitions;
	uint8_t partition_class_list[32];
	uint8_t class_dimensions[16];
	uint8_t class_subclasses[16];
	uint8_t class_masterbooks[16];
	int16_t subclass_books[16][8];
	uint16_t Xlist[250];
	uint8_t sorted_order[250];
	uint8_t neighbors[250][2];
	uint8_t floor1_multiplier;
	uint8_t rangebits;
	int values;
} Floor1;

typedef struct
{
	uint32_t begin, end;
	uint32_t part_size;
	uint8_t classifications;
	uint8_t classbook;
	uint8_t **classdata;
	int16_t (*residue_books)[8];
} Residue;

typedef struct
{
	uint8_t magnitude;
	uint8_t angle;
	uint8_t mux;
} MappingChannel;

typedef struct
{
	uint16_t coupling_steps;
	MappingChannel *chan;
	uint8_t submaps;
	uint8_t submap_floor[16];
	uint8_t submap_residue[16];
} Mapping;

typedef struct
{
	uint8_t blockflag;
	uint8_t mapping;
	uint16_t windowtype;
	uint16_t transformtype;
} Mode;

typedef struct
{
	uint32_t page_start, page_end;
	uint32_t after_previous_page_start;
	uint32_t first_decoded_sample;
	uint32_t last_decoded_sample;
} PageInfo;

/* Per block size: the transform's twiddles (float and F31) and windows. */
typedef struct
{
	float *pre;      /* n/4 complex: exp(-i pi (4k + 1) / (2n)) */
	float *post;     /* n/4 complex: exp(-2 pi i k / n) */
	float *fft;      /* n/8 complex: exp(-8 pi i k / n) */
	float *window;   /* n/2 */
	int32_t *pre_q, *post_q, *fft_q, *window_q;
	uint16_t *bit_reverse; /* n/4 */
} Transform;

struct rvorbis
{
	/* stream description */
	unsigned int sample_rate;
	int channels;
	unsigned int setup_memory_required;
	unsigned int temp_memory_required;
	unsigned int setup_temp_memory_required;

	/* byte source */
	const uint8_t *stream;
	const uint8_t *stream_start;
	const uint8_t *stream_end;
	uint32_t stream_len;
	uint8_t packet_mode;
	uint8_t packet_pending;
	uint32_t packet_bytes_left;
	uint32_t first_audio_page_offset;

	PageInfo p_first, p_last;

	/* memory */
	rvorbis_alloc alloc;
	int setup_offset;
	int temp_offset;
	/* heap mode: one block for a packet's temporary needs, made at setup */
	char *scratch;
	int scratch_top;

	int eof;
	int error;

	/* header configuration */
	int blocksize[2];
	int blocksize_0, blocksize_1;
	int codebook_count;
	Codebook *codebooks;
	int floor_count;
	uint16_t floor_types[64];
	Floor1 *floor_config;
	int residue_count;
	uint16_t residue_types[64];
	Residue *residue_config;
	int mapping_count;
	Mapping *mapping;
	int mode_count;
	Mode mode_config[64];

	uint32_t total_samples;

	/* decode state: float or F28 samples by the output mode */
	float *channel_buffers[RVORBIS_MAX_CHANNELS];
	float *previous_window[RVORBIS_MAX_CHANNELS];
	int previous_length;
	int16_t *finalY[RVORBIS_MAX_CHANNELS];
	uint32_t current_loc;
	int current_loc_valid;

	Transform tf[2];
	int fixed_output;

	/* page and packet state */
	int segment_count;
	uint8_t segments[255];
	uint8_t page_flag;
	uint8_t bytes_in_seg;
	uint8_t first_decode;
	uint8_t first_frame_pending;
	uint8_t plain_kernels; /* the fixed-point kernels' plain forms even where vector ones run */
	int next_seg;
	int last_seg;
	int last_seg_which;
	uint32_t acc;
	int valid_bits;
	int packet_bytes;
	int end_seg_with_known_loc;
	uint32_t known_loc_for_packet;

	/* samples of the last frame handed out beyond its centre */
	int frame_lead;
	int discard_samples_deferred;
	int channel_buffer_start;
	int channel_buffer_end;
};

#define PAGEFLAG_continued_packet 1
#define PAGEFLAG_first_page 2
#define PAGEFLAG_last_page 4

/* wrapping 32-bit arithmetic of the fixed-point transform */
static inline int32_t vorb_addw(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }
static inline int32_t vorb_subw(int32_t a, int32_t b) { return (int32_t)((uint32_t)a - (uint32_t)b); }
/* F31 product, rounded: (x * f + 2^30) >> 31 */
static inline int32_t vorb_mul31(int32_t x, int32_t f)
{
	return (int32_t)(((int64_t)x * f + (1 << 30)) >> 31);
}
static inline int32_t vorb_sat32(int64_t v)
{
	return (int32_t)(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
}

/* The position of the largest sorted codeword not above code (first stream
 * bit in bit 31). */
static inline int vorb_sorted_search(const Codebook *c, uint32_t code)
{
	int x = 0, n = c->sorted_entries;
	while (n > 1)
	{
		int m = x + (n >> 1);
		if (c->sorted_codewords[m] <= code)
		{
			x = m;
			n -= (n >> 1);
		}
		else
			n >>= 1;
	}
	return x;
}

/* F28 sample to 16 bits: s / 2^13 rounded half away from zero, clamped */
static inline int16_t vorb_sample_s16(int32_t s)
{
	int64_t v = s >= 0 ? ((int64_t)s + 4096) >> 13 : -((4096 - (int64_t)s) >> 13);
	return (int16_t)(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

static inline int vorb_ilog(int32_t n)
{
	int bits = 0;
	if (n < 0)
		return 0;
	while (n)
	{
		bits++;
		n >>= 1;
	}
	return bits;
}

static inline uint32_t vorb_bit_reverse(uint32_t n)
{
	n = ((n & 0xAAAAAAAAu) >> 1) | ((n & 0x55555555u) << 1);
	n = ((n & 0xCCCCCCCCu) >> 2) | ((n & 0x33333333u) << 2);
	n = ((n & 0xF0F0F0F0u) >> 4) | ((n & 0x0F0F0F0Fu) << 4);
	n = ((n & 0xFF00FF00u) >> 8) | ((n & 0x00FF00FFu) << 8);
	return (n >> 16) | (n << 16);
}

static inline int vorb_set_error(rvorbis *f, int e)
{
	f->error = e;
	return 0;
}

#ifdef __cplusplus
extern "C" {
#endif

/* byte source (rvorbis_ogg.c) */
int vorb_get8(rvorbis *f);
uint32_t vorb_get32(rvorbis *f);
int vorb_getn(rvorbis *f, uint8_t *data, int n);
void vorb_skip(rvorbis *f, int n);
int vorb_set_file_offset(rvorbis *f, uint32_t loc);
uint32_t vorb_get_file_offset(rvorbis *f);
int vorb_start_page(rvorbis *f);
int vorb_start_page_no_capturepattern(rvorbis *f);
int vorb_next_segment(rvorbis *f);
int vorb_start_packet(rvorbis *f);
int vorb_maybe_start_packet(rvorbis *f);
int vorb_get8_packet_raw(rvorbis *f);
uint32_t vorb_get_bits(rvorbis *f, int n);
void vorb_prep_huffman(rvorbis *f);
void vorb_flush_packet(rvorbis *f);
int vorb_find_page(rvorbis *f, uint32_t *end, int *last);
/* makes a bare packet the byte source */
void vorb_packet_source(rvorbis *f, const uint8_t *data, int len);

/* setup (rvorbis_setup.c) */
/* x * 2^bits rounded half away from zero, saturated; NaN gives 0 */
int32_t vorb_to_fixed(double x, int bits);
int vorb_parse_id_header(rvorbis *f);
int vorb_start_decoder_setup(rvorbis *f);
void *vorb_setup_malloc(rvorbis *f, size_t sz);
void vorb_deinit(rvorbis *f);
/* places a set-up decoder in the arena or on the heap; NULL when out of memory */
rvorbis *vorb_place_decoder(rvorbis *p);
void *vorb_temp_alloc(rvorbis *f, int size);
void vorb_temp_free(rvorbis *f, int size);

/* transform (rvorbis_mdct.c) */
int vorb_init_blocksize(rvorbis *f, int b, int n);
void vorb_inverse_mdct(float *buffer, int n, rvorbis *f, int blocktype);
void vorb_inverse_mdct_q(int32_t *buffer, int n, rvorbis *f, int blocktype);

/* fixed-point kernels (rvorbis_kernels.c): a vector form where the processor
 * has one, unless f->plain_kernels, with the plain form's results */
int vorb_simd_available(void);
/* the transform's pre-rotation of m coefficients into bit-reversed order */
void vorb_mdct_pre_q(const rvorbis *f, int32_t *x, const int32_t *buffer, int m, const int32_t *pre,
	const uint16_t *bit_reverse);
/* the m/2 complex values of x (real and imaginary interleaved, scratch
 * afterwards) rotated by w into the block's n = 2m outputs */
void vorb_mdct_post_q(const rvorbis *f, int32_t *buffer, int32_t *x, const int32_t *w, int m);
/* in-place FFT of q complex values in bit-reversed order */
void vorb_fft_q(const rvorbis *f, int32_t *x, int q, const int32_t *tw);
/* buf[j] = buf[j] w[j] + prev[j] w[p - 1 - j] for j < n */
void vorb_overlap_q(const rvorbis *f, int32_t *buf, const int32_t *prev, const int32_t *w, int p, int n);
/* one step of inverse coupling: magnitude and angle back to two channels */
void vorb_couple_q(const rvorbis *f, int32_t *m, int32_t *a, int n);
/* k F28 samples to 16 bits: one channel contiguous, two interleaved, or one
 * channel at a stride */
void vorb_s16_mono(const rvorbis *f, int16_t *out, const int32_t *src, int k);
void vorb_s16_stereo(const rvorbis *f, int16_t *out, const int32_t *a, const int32_t *b, int k);
void vorb_s16_strided(int16_t *out, int stride, const int32_t *src, int k);

/* codebooks and residue (rvorbis_residue.c) */
int vorb_codebook_decode_scalar(rvorbis *f, Codebook *c);
int vorb_decode_entry(rvorbis *f, Codebook *c);
void vorb_decode_residue(rvorbis *f, float **buffers, int ch, int n, int rn, uint8_t *do_not_decode);
void vorb_decode_residue_q(rvorbis *f, int32_t **buffers, int ch, int n, int rn, uint8_t *do_not_decode);

/* packet decode (rvorbis_decode.c) */
int vorb_decode_initial(rvorbis *f, int *p_left_start, int *p_left_end,
	int *p_right_start, int *p_right_end, int *mode);
int vorb_decode_packet(rvorbis *f, int *len, int *p_left, int *p_right);
int vorb_finish_frame(rvorbis *f, int len, int left, int right);
/* decodes the next frame into the read window; 0 at the end or on failure */
int vorb_pump_frame(rvorbis *f);
/* copies readable frames interleaved; returns the frames copied */
int vorb_copy_float(rvorbis *f, int channels, float *out, int frames);
int vorb_copy_s16(rvorbis *f, int channels, int16_t *out, int frames);

#ifdef __cplusplus
}
#endif

#endif
