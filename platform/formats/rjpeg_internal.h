/* JPEG decoder internals shared by its parts: the stream decoder, the entropy
 * decoder, the reconstruction kernels and the decode driver. Not a public header;
 * the tests include it to check the kernels and the parser directly. */
#ifndef TAVRO_FORMATS_RJPEG_INTERNAL_H
#define TAVRO_FORMATS_RJPEG_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RJPEG_FAST_BITS 9
#define RJPEG_FAST_EOB 0x1000u

/* For the small helpers of the inner loops. */
#if defined(__GNUC__)
#define RJPEG_INLINE static inline __attribute__((always_inline))
#else
#define RJPEG_INLINE static inline
#endif
#define RJPEG_MAX_SIDE 16384

/* Built without any vector unit's kernels: the ARM build without NEON, or a build
 * that asks for the plain forms. */
#if (defined(__SSE2__) || defined(__ARM_NEON)) && !defined(RJPEG_NO_SIMD)
#define RJPEG_PLAIN 0
#else
#define RJPEG_PLAIN 1
#endif

/* The quarters of a block, as the decoder notes where it stores coefficients:
 * rows 0-3 or 4-7 by columns 0-3 or 4-7. */
#define RJPEG_UPPER_LEFT 1u
#define RJPEG_UPPER_RIGHT 2u
#define RJPEG_LOWER_LEFT 4u
#define RJPEG_LOWER_RIGHT 8u
/* The quarter of natural position p as one of the flags above. */
#define RJPEG_QUARTER(p) (1u << (((p) >> 5 & 1) * 2 + ((p) >> 2 & 1)))
#define RJPEG_MARKER_NONE 0xFF

typedef void (*rjpeg_idct_fn)(uint8_t *out, int stride, int16_t *block);
typedef void (*rjpeg_dequant_idct_fn)(uint8_t *out, int stride, int16_t *block,
	const uint8_t *quant);
typedef void (*rjpeg_ycbcr_fn)(uint8_t *out, const uint8_t *y, const uint8_t *cb,
	const uint8_t *cr, int count, int step, int rgba);
typedef uint8_t *(*rjpeg_resample_fn)(uint8_t *out, const uint8_t *near, const uint8_t *far,
	int w, int hs);
typedef void (*rjpeg_fused_fn)(uint8_t *out, const uint8_t *y, const uint8_t *cb_near,
	const uint8_t *cb_far, const uint8_t *cr_near, const uint8_t *cr_far, int chroma_width,
	int width, int rgba);

typedef struct rjpeg_huffman {
	uint16_t code[256];
	uint32_t maxcode[18];   /* by length 1 to 17: first code of the next length << (16 - length) */
	int delta[17];          /* by length 1 to 16: first symbol index minus first code */
	uint8_t fast[1 << RJPEG_FAST_BITS];
	uint8_t values[256];
	uint8_t size[257];
} rjpeg_huffman;

typedef struct rjpeg_component {
	uint8_t *plane;
	void *plane_block;
	void *coeff_block;
	int16_t *coeff;
	uint64_t *nonzero;      /* progressive: for each block, bit k set when zig-zag
	                         * coefficient k is non-zero */
	uint8_t *linebuf;
	int id, h, v, tq, hd, ha, dc_pred;
	int x, y, w2, h2, rows;
	int coeff_w, coeff_h;
	int line_base;          /* plane row of the current MCU row's first block row */
} rjpeg_component;

typedef struct rjpeg_jpeg {
	const uint8_t *cur, *start, *limit, *end;
	int starved;
	int nf;
	int adobe_transform;
	int jfif;
	int rgb;
	int width, height;
	rjpeg_idct_fn idct;
	rjpeg_dequant_idct_fn dequant_idct;
	rjpeg_ycbcr_fn ycbcr;
	rjpeg_resample_fn resample_hv2;
	rjpeg_fused_fn fused;
	rjpeg_component comp[4];
	int ring;
	void *block;
	size_t block_size;
	void *spare;
	size_t spare_size;
	int hmax, vmax;
	int mcus_x, mcus_y;
	int mcu_w, mcu_h;
	int code_bits;
	int nomore;
	int progressive;
	int spec_start, spec_end;
	int succ_high, succ_low;
	int eob_run;
	int scan_n;
	int order[4];
	int restart_interval, todo;
	uint32_t code_buffer;
	rjpeg_huffman huff_dc[4];
	rjpeg_huffman huff_ac[4];
	/* short codes resolved with their values (see rjpeg_build_fast): bits 0-3 the
	 * bits taken (bit 4 clear, so the entry itself can be a shift count), 8-11 the
	 * run (AC), bit 12 an AC end of block, 16-31 the value */
	uint32_t fast_dc[4][1 << RJPEG_FAST_BITS];
	uint32_t fast_ac[4][1 << RJPEG_FAST_BITS];
	uint8_t dc_mask, ac_mask, q_mask;
	uint8_t marker;
	uint8_t dequant[4][64];
	/* by zig-zag position: the natural position in bits 0-7, its quarter's flag in
	 * bits 8-11, the step in 16-23 */
	uint32_t dequant_zig[4][64];
	unsigned max_pixels;    /* 0: IMAGE_DEFAULT_MAX_PIXELS */
	int no_memory;          /* a failure was an allocation's, not the data's */
} rjpeg_jpeg;

extern const uint8_t rjpeg_jpeg_dezigzag[64 + 15];
extern const uint32_t rjpeg_bmask[17];
extern const int rjpeg_jbias[16];

/* Stream parsing. */
int rjpeg_decode_jpeg_header(rjpeg_jpeg *j);
int rjpeg_get_marker(rjpeg_jpeg *j);
int rjpeg_process_marker(rjpeg_jpeg *j, int marker);
int rjpeg_process_scan_header(rjpeg_jpeg *j);
int rjpeg_plane_ring_undo(rjpeg_jpeg *j);
int rjpeg_build_huffman(rjpeg_huffman *h, const int *count);
void *rjpeg_arena_take(rjpeg_jpeg *j, size_t size, int clear);
/* Keeps the larger of the current and spare blocks as the spare, frees the other,
 * and clears every component's pointers into the block. */
void rjpeg_arena_release(rjpeg_jpeg *j);
void rjpeg_clear_component_pointers(rjpeg_jpeg *j);
/* Points the read window at size bytes and clears the tables and flags. */
void rjpeg_stream_init(rjpeg_jpeg *j, const uint8_t *data, size_t size);
/* Skips zero fill after entropy data up to the next 0xFF; 0 on any other byte. */
int rjpeg_skip_to_marker(rjpeg_jpeg *j);

/* Entropy decoding. */
void rjpeg_grow_buffer_unsafe(rjpeg_jpeg *j);
void rjpeg_reset_bits(rjpeg_jpeg *j);
int rjpeg_parse_entropy_coded_data(rjpeg_jpeg *j);
int rjpeg_parse_entropy_one_mcu_row_interleaved(rjpeg_jpeg *j, int mcu_row);
int rjpeg_jpeg_decode_block(rjpeg_jpeg *j, int16_t *data, rjpeg_huffman *hdc, const uint32_t *fdc,
	rjpeg_huffman *hac, const uint32_t *fac, int b, const uint32_t *dequant);
int rjpeg_jpeg_decode_block_prog_dc(rjpeg_jpeg *j, int16_t *data, rjpeg_huffman *hdc, int b);

/* Reconstruction kernels. */
void rjpeg_idct_simd(uint8_t *out, int stride, int16_t *block);
#if RJPEG_PLAIN
/* The plain inverse DCT of a block whose AC coefficients lie in the given quarters
 * (flags a superset of those holding non-zero ones, 0 exactly when none is
 * non-zero); leaves the block zero. The same pixels as rjpeg_idct_simd. */
void rjpeg_idct_quarters(uint8_t *out, int stride, int16_t *block, unsigned quarters);
#endif
void rjpeg_dequant_idct_neon(uint8_t *out, int stride, int16_t *block, const uint8_t *quant);
void rjpeg_YCbCr_to_RGB_row(uint8_t *out, const uint8_t *y, const uint8_t *cb,
	const uint8_t *cr, int count, int step, int rgba);
void rjpeg_YCbCr_to_RGB_simd(uint8_t *out, const uint8_t *y, const uint8_t *cb,
	const uint8_t *cr, int count, int step, int rgba);
uint8_t *rjpeg_resample_row_1(uint8_t *out, const uint8_t *near, const uint8_t *far, int w, int hs);
uint8_t *rjpeg_resample_row_v_2(uint8_t *out, const uint8_t *near, const uint8_t *far, int w, int hs);
uint8_t *rjpeg_resample_row_h_2(uint8_t *out, const uint8_t *near, const uint8_t *far, int w, int hs);
uint8_t *rjpeg_resample_row_hv_2_simd(uint8_t *out, const uint8_t *near, const uint8_t *far,
	int w, int hs);
uint8_t *rjpeg_resample_row_generic(uint8_t *out, const uint8_t *near, const uint8_t *far,
	int w, int hs);
void rjpeg_upsample_YCbCr_to_BGRA_simd(uint8_t *out, const uint8_t *y, const uint8_t *cb_near,
	const uint8_t *cb_far, const uint8_t *cr_near, const uint8_t *cr_far, int chroma_width,
	int width, int rgba);
/* Installs the kernel set in a stream decoder. */
void rjpeg_install_kernels(rjpeg_jpeg *j);

#ifdef __cplusplus
}
#endif

#endif
