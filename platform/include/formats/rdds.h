/* DDS decoder: the top mip level of a DirectDraw Surface file in memory (BC1 to
 * BC7 blocks or uncompressed masked pixels) to 32-bit pixels, about 16384 pixels
 * per call; and the mip levels of GPU-ready block formats as they lie in the file. */
#ifndef TAVRO_FORMATS_RDDS_H
#define TAVRO_FORMATS_RDDS_H

#include <stdint.h>

#include <formats/image.h>
#include <formats/rdds_bcdec.h>

#ifdef __cplusplus
extern "C" {
#endif

enum rdds_format {
	RDDS_FMT_NONE = 0,
	RDDS_FMT_BC1 = 1,
	RDDS_FMT_BC2 = 2,
	RDDS_FMT_BC2_PREMUL = 3,
	RDDS_FMT_BC3 = 4,
	RDDS_FMT_BC3_PREMUL = 5,
	RDDS_FMT_BC4 = 6,
	RDDS_FMT_BC5 = 7,
	RDDS_FMT_BC6H_UF = 8,
	RDDS_FMT_BC6H_SF = 9,
	RDDS_FMT_BC7 = 10,
	RDDS_FMT_UNCOMPRESSED = 11
};

typedef struct rdds_header {
	int format;              /* enum rdds_format, 0 when refused */
	uint32_t width, height;
	uint32_t data_offset;    /* 128, or 148 with the DX10 header */
	uint32_t bit_count;      /* uncompressed only */
	uint32_t luminance;      /* uncompressed only: the luminance flag */
	uint32_t r_mask, g_mask, b_mask, a_mask;
} rdds_header;

#define RDDS_MAX_LEVELS 16

typedef struct rdds_gpu_layout {
	int upload_format;       /* 1 BC1, 2 BC2, 3 BC3, 8 BC7 */
	int level_count;
	int widths[RDDS_MAX_LEVELS];
	int heights[RDDS_MAX_LEVELS];
	int offsets[RDDS_MAX_LEVELS]; /* bytes from the start of the file */
	int sizes[RDDS_MAX_LEVELS];
} rdds_gpu_layout;

typedef struct rdds_state rdds_state;

/* A zero-filled decoder, or null. */
rdds_state *rdds_alloc(void);
/* Frees the decoder and any image it still holds; null is ignored. */
void rdds_free(rdds_state *state);
/* Attaches a file (kept alive by the caller until the decode ends) and resets the
 * decoder; 0 for a null state. */
int rdds_set_buf_ptr(rdds_state *state, const void *buffer);
/* Caps width x height (0 restores IMAGE_DEFAULT_MAX_PIXELS). */
void rdds_set_max_pixels(rdds_state *state, unsigned max_pixels);
/* 1 when the file's header is taken, filling *header; else 0. */
int rdds_parse_header(const uint8_t *data, unsigned size, rdds_header *header);
/* The decoder's format for a DXGI format number, 0 when refused. */
int rdds_from_dxgi(uint32_t dxgi);
/* Lists the mip levels of a BC1, BC2, BC3 or BC7 file of size bytes; 1 when at
 * least one level fits in the file. */
int rdds_get_gpu_layout(const rdds_state *state, int size, rdds_gpu_layout *layout);
/* IMAGE_PROCESS_BAD_INPUT (-2) or IMAGE_PROCESS_NO_MEMORY (-3) failure, 0 call
 * again, 1 finished: *image (null on every other call) then
 * holds width x height pixels, R, G, B, A bytes when rgba else B, G, R, A, that the
 * caller frees with free(). size is read by the first call only. */
int rdds_process_image(rdds_state *state, uint32_t **image, int size,
	unsigned *width, unsigned *height, int rgba);
/* Writes the pixels of a decoded 4 x 4 block (16-byte rows, R, G, B, A) that lie
 * inside the image at (x, y), un-premultiplying when asked, swapping red and blue
 * unless rgba. */
void rdds_emit_edge(const uint8_t *block, uint32_t *image, unsigned width, unsigned height,
	unsigned x, unsigned y, int premultiplied, int rgba);

#ifdef __cplusplus
}
#endif

#endif
