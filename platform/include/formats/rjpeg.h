/* JPEG decoder: baseline, extended-sequential 8-bit and progressive frames in
 * memory (every sampling, greyscale, YCbCr, RGB, CMYK and YCCK, restart intervals)
 * to 32-bit pixels. Baseline images whose components share one scan are decoded
 * and handed out a few rows at a time. */
#ifndef TAVRO_FORMATS_RJPEG_H
#define TAVRO_FORMATS_RJPEG_H

#include <stdint.h>

#include <formats/image.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct rjpeg_handle rjpeg_handle;

/* A zero-filled handle, or null. One handle serves any number of files and keeps
 * its memory block for the next one. */
rjpeg_handle *rjpeg_alloc(void);
/* Frees the handle and everything it holds; null is ignored. */
void rjpeg_free(rjpeg_handle *handle);

/* Decodes size bytes at data and delivers every row through sink (bytes R, G, B, A
 * when rgba, else B, G, R, A; A is 255). Width and height (may be null) receive the
 * frame's size, 0 when the header failed. Returns IMAGE_DECODE_OK (1) when every
 * row was delivered; IMAGE_DECODE_BAD_INPUT (0) for a bad header or scan, a refusal
 * by sink->begin or an image above the pixel cap; IMAGE_DECODE_NO_MEMORY (-1) when
 * an allocation failed. Rows already delivered stay delivered. Entropy data that
 * ends early reads as zero bits, so a truncated file still gives every row. */
int rjpeg_decode_rows(rjpeg_handle *handle, const uint8_t *data, unsigned size, int rgba,
	const image_row_sink *sink, int *width, int *height);

/* Caps width x height (0 restores IMAGE_DEFAULT_MAX_PIXELS); larger frames are
 * refused before any memory is taken. */
void rjpeg_set_max_pixels(rjpeg_handle *handle, unsigned max_pixels);

/* Stepwise decode into a whole image, for the image decode front. */
int rjpeg_set_buf_ptr(rjpeg_handle *handle, const void *data, unsigned size);
/* The file arrives in pieces: available bytes of it are there now (never lowered). */
void rjpeg_set_avail(rjpeg_handle *handle, unsigned available);
int rjpeg_need_more(const rjpeg_handle *handle);
void rjpeg_set_out_rgba(rjpeg_handle *handle, int rgba);
/* Makes the driver's stream decoder over the bytes available; 0 without data or memory. */
int rjpeg_start(rjpeg_handle *handle);
/* 1 while the driver is live and has not failed. */
int rjpeg_is_valid(const rjpeg_handle *handle);
/* One driver step: 1 call again, 0 stop (finished, failed or waiting for data). */
int rjpeg_iterate_image(rjpeg_handle *handle);
/* 1 when data holds the segments up to a scan header that a decode can start on. */
int rjpeg_header_ready(const uint8_t *data, unsigned length);
/* IMAGE_PROCESS_BAD_INPUT (-2) or IMAGE_PROCESS_NO_MEMORY (-3) failure, 0 call
 * again, 1 finished: *image receives width x height pixels that the caller frees
 * with free(). */
int rjpeg_process_image(rjpeg_handle *handle, uint32_t **image, int size,
	unsigned *width, unsigned *height, int rgba);
/* Drops a stepwise decode under way. */
void rjpeg_process_free(rjpeg_handle *handle);

#ifdef __cplusplus
}
#endif

#endif
