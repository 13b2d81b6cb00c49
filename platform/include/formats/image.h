/* Image decoders: the row sink shared by the TGA and JPEG decoders, and the
 * image decode front that drives the TGA, JPEG and DDS decoders by type. */
#ifndef TAVRO_FORMATS_IMAGE_H
#define TAVRO_FORMATS_IMAGE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* How a decoder hands out 32-bit pixel rows, row 0 being the top of the picture. */
typedef struct image_row_sink {
	/* Once, after the header is accepted and before any pixel; 0 fails the decode.
	 * May be null. This is where a caller refuses sizes it will not hold. */
	int (*begin)(void *user, unsigned width, unsigned height);
	/* The row (width words) that output row y goes into; null, or an absent member,
	 * makes the decoder use a scratch row of its own. */
	uint32_t *(*get_row)(void *user, unsigned y);
	/* Once per output row after its last pixel, with the row written. May be null. */
	void (*row_done)(void *user, unsigned y, const uint32_t *pixels);
	void *user;
} image_row_sink;

/* What the row decoders (rtga_decode_rows, rjpeg_decode_rows) return: every row
 * delivered; bad input (a short, malformed or refused header or scan, a refusal
 * by the sink's begin, an image above the pixel cap); or no memory. */
#define IMAGE_DECODE_OK 1
#define IMAGE_DECODE_BAD_INPUT 0
#define IMAGE_DECODE_NO_MEMORY (-1)
/* The failures of the stepwise decoders and of the decode front. */
#define IMAGE_PROCESS_BAD_INPUT (-2)
#define IMAGE_PROCESS_NO_MEMORY (-3)

/* Largest image (in pixels) a decoder builds in memory of its own, unless the
 * caller sets another cap: 16 Mpixel, 64 MiB of 32-bit pixels. */
#define IMAGE_DEFAULT_MAX_PIXELS (1u << 24)

enum image_type_enum {
	IMAGE_TYPE_JPEG = 2,
	IMAGE_TYPE_TGA = 4,
	IMAGE_TYPE_DDS = 6
};

/* Decode front: each call dispatches on the type to that decoder's stepwise calls;
 * any other type selects no decoder. */
void *image_transfer_new(int type);
void image_transfer_free(void *handle, int type);
/* 1 when the decoder is ready to be fed (JPEG: its stream decoder could be made). */
int image_transfer_start(void *handle, int type);
int image_transfer_is_valid(void *handle, int type);
void image_transfer_set_buffer_ptr(void *handle, int type, void *buffer, int size);
void image_transfer_set_avail(void *handle, int type, unsigned available);
/* IMAGE_PROCESS_BAD_INPUT (-2) or IMAGE_PROCESS_NO_MEMORY (-3) failure, 0 in
 * progress, 1 finished (*image then holds width x height 32-bit pixels that the
 * caller frees with free()), 2 waiting for data (TGA only). */
int image_transfer_process(void *handle, int type, uint32_t **image, int size,
	unsigned *width, unsigned *height, int rgba);
/* 1 while the JPEG driver wants another step. */
int image_transfer_iterate(void *handle, int type);
int image_transfer_need_more(void *handle, int type);
void image_transfer_set_rgba(void *handle, int type, int rgba);
/* DDS only: the mip levels of a GPU-ready block format (struct rdds_gpu_layout). */
int image_transfer_get_gpu_layout(void *handle, int type, int size, void *layout);
/* Caps the pixel count of images the decoder builds in memory (0: the default). */
void image_transfer_set_max_pixels(void *handle, int type, unsigned max_pixels);

/* Format options that this build does not have. */
void image_transfer_set_want_10bit(void *handle, int type, int want);
void image_transfer_set_want_fp16(void *handle, int type, int want);
int image_transfer_is_10bit(void *handle, int type);
int image_transfer_is_fp16(void *handle, int type);

/* Animated images and video streams: none are decoded; every call is a stub. */
void image_transfer_anim_free(void *anim);
void image_transfer_anim_get_info(void *anim, unsigned *width, unsigned *height);
void image_transfer_anim_stream_free(void *stream);
void image_transfer_anim_stream_get_info(void *stream, unsigned *width, unsigned *height);
void image_transfer_anim_stream_set_avail(void *stream, unsigned available);
void image_transfer_anim_stream_complete_scan(void *stream);
void image_transfer_anim_stream_set_catchup(void *stream, int on);
void image_transfer_anim_stream_set_want_fp16(void *stream, int want);
void image_transfer_anim_stream_rewind(void *stream);
void *image_transfer_anim_new(const void *data, unsigned size, int type);
int image_transfer_anim_num_frames(void *anim);
int image_transfer_anim_get_frame(void *anim, int frame, uint32_t **pixels, int *delay_ms);
void *image_transfer_anim_stream_new(const void *data, unsigned size, int type);
int image_transfer_anim_stream_next(void *stream, uint32_t **pixels, int *delay_ms);
int image_transfer_anim_stream_waiting(void *stream);
int image_transfer_anim_stream_seekable(void *stream);
int image_transfer_anim_stream_seek_begin(void *stream, int64_t time_ns);
int image_transfer_anim_stream_completed(void *stream);
int image_transfer_anim_stream_media_floor(void *stream);
int image_transfer_anim_stream_consumed(void *stream);
int image_transfer_anim_stream_feed_frontier(void *stream);
int image_transfer_anim_stream_seek_span(void *stream);
int image_transfer_anim_stream_h264(void *stream);
int image_transfer_anim_stream_h265(void *stream);
int image_transfer_anim_stream_set_hw(void *stream, void *hw);
int image_transfer_anim_stream_stop_hw(void *stream);
int image_transfer_anim_stream_hw_frame(void *stream, void *frame);
int image_transfer_anim_stream_set_output(void *stream, void *output);
int image_transfer_anim_stream_set_output_stride(void *stream, int stride);
int image_transfer_anim_stream_is_fp16(void *stream);
int image_transfer_anim_stream_is_hdr(void *stream);
int image_transfer_anim_stream_set_blit_pool(void *stream, void *pool);
int image_transfer_anim_stream_set_argb(void *stream, int argb);
void *image_transfer_detach_anim_stream(void *handle, int type);
int64_t image_transfer_anim_stream_duration_ns(void *stream);
int64_t image_transfer_anim_stream_start_ns(void *stream);
int64_t image_transfer_anim_stream_frame_time_ns(void *stream);
void image_transfer_anim_stream_pin_span(void *stream, int which, int *first, int *last);
void image_transfer_anim_stream_next_span(void *stream, int which, int *first, int *last);
void *image_transfer_anim_stream_new_avail(const void *data, unsigned size, int type,
	unsigned available, int *a, int *b, int *c);
void *image_transfer_anim_stream_new_hw_avail(const void *data, unsigned size, int type,
	unsigned available, int *a, int *b, int *c);
void *image_transfer_anim_stream_new_hw_deferred_avail(const void *data, unsigned size,
	int type, unsigned available, int *a, int *b, int *c);
int image_transfer_anim_stream_seek_step(void *stream, int direction, int64_t *time_ns);

#ifdef __cplusplus
}
#endif

#endif
