/* TGA decoder: Truevision TGA files in memory (raw and run-length; true colour,
 * grey and 8-bit colour-mapped) to 32-bit pixels. */
#ifndef TAVRO_FORMATS_RTGA_H
#define TAVRO_FORMATS_RTGA_H

#include <stdint.h>

#include <formats/image.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct rtga_state rtga_state;

/* A zero-filled decoder, or null. One decoder serves any number of files. */
rtga_state *rtga_alloc(void);
/* Frees the decoder, its scratch row and any image it still holds; null is ignored. */
void rtga_free(rtga_state *state);

/* Decodes length bytes at data, delivering every row through sink (bytes R, G, B, A
 * when rgba, else B, G, R, A). Width and height (may be null) are 0 unless the
 * header passed its checks. Returns IMAGE_DECODE_OK (1) when the header was
 * accepted and every row was delivered; IMAGE_DECODE_BAD_INPUT (0) for a short or
 * refused header, a refusal by sink->begin or an image above the decoder's pixel
 * cap; IMAGE_DECODE_NO_MEMORY (-1) for a failed allocation. Short pixel data is no
 * failure: missing pixels come out black. */
int rtga_decode_rows(rtga_state *state, const uint8_t *data, unsigned length, int rgba,
	const image_row_sink *sink, int *width, int *height);

/* Caps width x height (0 restores IMAGE_DEFAULT_MAX_PIXELS); larger images are
 * refused by the header step before anything is allocated. */
void rtga_set_max_pixels(rtga_state *state, unsigned max_pixels);

/* Stepwise whole-image decode, for the image decode front. */
/* Attaches a file (its size comes with the first rtga_process_image); 0 for null. */
int rtga_set_buf_ptr(rtga_state *state, void *buffer);
/* The file arrives in pieces: available bytes of it are there now (never lowered). */
void rtga_set_avail(rtga_state *state, unsigned available);
/* 1 when the last rtga_process_image waited for data. */
int rtga_need_more(const rtga_state *state);
/* 1 when data holds a whole TGA header with its id field and colour map. */
int rtga_header_ready(const uint8_t *data, unsigned length);
/* IMAGE_PROCESS_BAD_INPUT (-2) or IMAGE_PROCESS_NO_MEMORY (-3) failure, 0 call
 * again, 1 finished (*image receives width x height pixels that the caller frees
 * with free()), 2 waiting for data. Each call does a bounded amount of work. */
int rtga_process_image(rtga_state *state, uint32_t **image, int size,
	unsigned *width, unsigned *height, int rgba);

#ifdef __cplusplus
}
#endif

#endif
