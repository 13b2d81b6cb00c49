/* Image decode front: one set of calls that drives the TGA, JPEG and DDS decoders
 * by image type through their stepwise interfaces. Animated images and video
 * streams are not decoded here; their calls are stubs. */
#include <formats/image.h>
#include <formats/rdds.h>
#include <formats/rjpeg.h>
#include <formats/rtga.h>

#include <stddef.h>

/* Routes each image call to one of three decoders by the type argument, so a caller drives them
   all through one untyped handle. The type alone decides how the handle is cast, so the value
   given to image_transfer_new must come with that handle in every later call. The source buffer
   has to be set before image_transfer_process, which is called repeatedly while the decoder works
   through the image. Steps that a format does not have answer with a fixed value. The animation
   and stream calls keep no state: they ignore their handles and return NULL or a fixed number. */
void *image_transfer_new(int type)
{
	switch (type) {
	case IMAGE_TYPE_JPEG: return rjpeg_alloc();
	case IMAGE_TYPE_TGA: return rtga_alloc();
	case IMAGE_TYPE_DDS: return rdds_alloc();
	/* An unlisted type gives NULL, as a failed allocation of the DDS state does, so the caller
	   cannot tell the two apart. */
	default: return NULL;
	}
}

/* The type must match the one used at creation, or the memory goes to another decoder's free
   routine. An unlisted type releases nothing. */
void image_transfer_free(void *handle, int type)
{
	switch (type) {
	case IMAGE_TYPE_JPEG: rjpeg_free((rjpeg_handle *)handle); break;
	case IMAGE_TYPE_TGA: rtga_free((rtga_state *)handle); break;
	case IMAGE_TYPE_DDS: rdds_free((rdds_state *)handle); break;
	default: break;
	}
}

/* Only JPEG has a start step. A 1 for TGA or DDS says nothing about the data: the DDS header is
   first parsed by the first image_transfer_process call. */
int image_transfer_start(void *handle, int type)
{
	switch (type) {
	case IMAGE_TYPE_JPEG: return rjpeg_start((rjpeg_handle *)handle) ? 1 : 0;
	case IMAGE_TYPE_TGA:
	case IMAGE_TYPE_DDS: return 1;
	default: return 0;
	}
}

/* TGA and DDS report valid without a look at the handle; a bad DDS file shows up later as -2 from
   image_transfer_process. */
int image_transfer_is_valid(void *handle, int type)
{
	switch (type) {
	case IMAGE_TYPE_JPEG: return rjpeg_is_valid((rjpeg_handle *)handle);
	case IMAGE_TYPE_TGA:
	case IMAGE_TYPE_DDS: return 1;
	default: return 0;
	}
}

void image_transfer_set_buffer_ptr(void *handle, int type, void *buffer, int size)
{
	switch (type) {
	case IMAGE_TYPE_JPEG:
		/* The decoder takes an unsigned size, so a negative one is passed as 0; unclamped, -1
		   would turn into the largest unsigned value. */
		rjpeg_set_buf_ptr((rjpeg_handle *)handle, buffer, size > 0 ? (unsigned)size : 0u);
		break;
	case IMAGE_TYPE_TGA: rtga_set_buf_ptr((rtga_state *)handle, buffer); break;
	/* The size is dropped here because the DDS decoder gets it with each process call. Setting the
	   pointer also discards a DDS decode that is under way. */
	case IMAGE_TYPE_DDS: rdds_set_buf_ptr((rdds_state *)handle, buffer); break;
	default: break;
	}
}

/* DDS has no partial input: it compares the size given to image_transfer_process with the bytes
   its top level needs, so that data must be present before the first process call. */
void image_transfer_set_avail(void *handle, int type, unsigned available)
{
	switch (type) {
	case IMAGE_TYPE_JPEG: rjpeg_set_avail((rjpeg_handle *)handle, available); break;
	case IMAGE_TYPE_TGA: rtga_set_avail((rtga_state *)handle, available); break;
	default: break;
	}
}

/* Decoder results pass through unchanged. For DDS, 0 means call again, 1 means *image now holds
   the finished pixels, and other values are errors. */
int image_transfer_process(void *handle, int type, uint32_t **image, int size,
	unsigned *width, unsigned *height, int rgba)
{
	switch (type) {
	case IMAGE_TYPE_JPEG:
		return rjpeg_process_image((rjpeg_handle *)handle, image, size, width, height, rgba);
	case IMAGE_TYPE_TGA:
		return rtga_process_image((rtga_state *)handle, image, size, width, height, rgba);
	case IMAGE_TYPE_DDS:
		return rdds_process_image((rdds_state *)handle, image, size, width, height, rgba);
	default:
		/* An unlisted type leaves image, width and height untouched. */
		return 0;
	}
}

/* JPEG alone has this separate input step; the other types do their work inside
   image_transfer_process, so 0 is returned for them. */
int image_transfer_iterate(void *handle, int type)
{
	if (type == IMAGE_TYPE_JPEG)
		return rjpeg_iterate_image((rjpeg_handle *)handle) ? 1 : 0;
	return 0;
}

int image_transfer_need_more(void *handle, int type)
{
	if (type == IMAGE_TYPE_JPEG)
		return rjpeg_need_more((rjpeg_handle *)handle);
	return 0;
}

/* TGA and DDS take the channel order from the rgba argument of image_transfer_process instead; DDS
   keeps the value of the first call for the whole image. */
void image_transfer_set_rgba(void *handle, int type, int rgba)
{
	if (type == IMAGE_TYPE_JPEG)
		rjpeg_set_out_rgba((rjpeg_handle *)handle, rgba);
}

/* The untyped layout pointer is cast to rdds_gpu_layout, so it must point to that struct. For
   other types the result is 0 and the struct stays as it was. */
int image_transfer_get_gpu_layout(void *handle, int type, int size, void *layout)
{
	if (type == IMAGE_TYPE_DDS)
		return rdds_get_gpu_layout((rdds_state *)handle, size, (rdds_gpu_layout *)layout);
	return 0;
}

/* Set this before the first process call: DDS checks the limit only there, and takes 0 to mean
   IMAGE_DEFAULT_MAX_PIXELS. */
void image_transfer_set_max_pixels(void *handle, int type, unsigned max_pixels)
{
	switch (type) {
	case IMAGE_TYPE_JPEG: rjpeg_set_max_pixels((rjpeg_handle *)handle, max_pixels); break;
	case IMAGE_TYPE_TGA: rtga_set_max_pixels((rtga_state *)handle, max_pixels); break;
	case IMAGE_TYPE_DDS: rdds_set_max_pixels((rdds_state *)handle, max_pixels); break;
	default: break;
	}
}

/* The request is dropped, in line with image_transfer_is_10bit, which answers 0 for every handle. */
void image_transfer_set_want_10bit(void *handle, int type, int want)
{
	(void)handle; (void)type; (void)want;
}

void image_transfer_set_want_fp16(void *handle, int type, int want)
{
	(void)handle; (void)type; (void)want;
}

int image_transfer_is_10bit(void *handle, int type)
{
	(void)handle; (void)type;
	return 0;
}

int image_transfer_is_fp16(void *handle, int type)
{
	(void)handle; (void)type;
	return 0;
}

/* Animation and stream stubs. */
void image_transfer_anim_free(void *anim) { (void)anim; }
/* Width and height are not written, so the caller has to give them a value beforehand. */
void image_transfer_anim_get_info(void *anim, unsigned *width, unsigned *height)
{
	(void)anim; (void)width; (void)height;
}
void image_transfer_anim_stream_free(void *stream) { (void)stream; }
void image_transfer_anim_stream_get_info(void *stream, unsigned *width, unsigned *height)
{
	(void)stream; (void)width; (void)height;
}
void image_transfer_anim_stream_set_avail(void *stream, unsigned available)
{
	(void)stream; (void)available;
}
void image_transfer_anim_stream_complete_scan(void *stream) { (void)stream; }
void image_transfer_anim_stream_set_catchup(void *stream, int on) { (void)stream; (void)on; }
void image_transfer_anim_stream_set_want_fp16(void *stream, int want) { (void)stream; (void)want; }
void image_transfer_anim_stream_rewind(void *stream) { (void)stream; }
void *image_transfer_anim_new(const void *data, unsigned size, int type)
{
	(void)data; (void)size; (void)type;
	return NULL;
}
int image_transfer_anim_num_frames(void *anim) { (void)anim; return 0; }
int image_transfer_anim_get_frame(void *anim, int frame, uint32_t **pixels, int *delay_ms)
{
	(void)anim; (void)frame; (void)pixels; (void)delay_ms;
	return 0;
}
void *image_transfer_anim_stream_new(const void *data, unsigned size, int type)
{
	(void)data; (void)size; (void)type;
	return NULL;
}
int image_transfer_anim_stream_next(void *stream, uint32_t **pixels, int *delay_ms)
{
	(void)stream; (void)pixels; (void)delay_ms;
	return 0;
}
int image_transfer_anim_stream_waiting(void *stream) { (void)stream; return 0; }
int image_transfer_anim_stream_seekable(void *stream) { (void)stream; return 0; }
int image_transfer_anim_stream_seek_begin(void *stream, int64_t time_ns)
{
	(void)stream; (void)time_ns;
	return 0;
}
int image_transfer_anim_stream_completed(void *stream) { (void)stream; return 0; }
int image_transfer_anim_stream_media_floor(void *stream) { (void)stream; return 0; }
int image_transfer_anim_stream_consumed(void *stream) { (void)stream; return 0; }
int image_transfer_anim_stream_feed_frontier(void *stream) { (void)stream; return 0; }
int image_transfer_anim_stream_seek_span(void *stream) { (void)stream; return 0; }
int image_transfer_anim_stream_h264(void *stream) { (void)stream; return 0; }
int image_transfer_anim_stream_h265(void *stream) { (void)stream; return 0; }
int image_transfer_anim_stream_set_hw(void *stream, void *hw) { (void)stream; (void)hw; return 0; }
int image_transfer_anim_stream_stop_hw(void *stream) { (void)stream; return 0; }
int image_transfer_anim_stream_hw_frame(void *stream, void *frame)
{
	(void)stream; (void)frame;
	return 0;
}
int image_transfer_anim_stream_set_output(void *stream, void *output)
{
	(void)stream; (void)output;
	return 0;
}
int image_transfer_anim_stream_set_output_stride(void *stream, int stride)
{
	(void)stream; (void)stride;
	return 0;
}
int image_transfer_anim_stream_is_fp16(void *stream) { (void)stream; return 0; }
int image_transfer_anim_stream_is_hdr(void *stream) { (void)stream; return 0; }
int image_transfer_anim_stream_set_blit_pool(void *stream, void *pool)
{
	(void)stream; (void)pool;
	return 0;
}
int image_transfer_anim_stream_set_argb(void *stream, int argb) { (void)stream; (void)argb; return 0; }
void *image_transfer_detach_anim_stream(void *handle, int type)
{
	(void)handle; (void)type;
	return NULL;
}
int64_t image_transfer_anim_stream_duration_ns(void *stream) { (void)stream; return 0; }
int64_t image_transfer_anim_stream_start_ns(void *stream) { (void)stream; return 0; }
/* The result is -1 here, unlike the two calls above, since 0 could be read as a frame at time
   zero. */
int64_t image_transfer_anim_stream_frame_time_ns(void *stream) { (void)stream; return -1; }

/* Reports the empty span 0 to 0, so callers get defined values although no stream exists. Either
   pointer may be NULL. */
static void image_transfer_zero_span(int *first, int *last)
{
	if (first)
		*first = 0;
	if (last)
		*last = 0;
}

void image_transfer_anim_stream_pin_span(void *stream, int which, int *first, int *last)
{
	(void)stream; (void)which;
	image_transfer_zero_span(first, last);
}

void image_transfer_anim_stream_next_span(void *stream, int which, int *first, int *last)
{
	(void)stream; (void)which;
	image_transfer_zero_span(first, last);
}

/* Shared by the three constructors below: clears whichever outputs were passed, so none is left
   unset beside the NULL handle. */
static void *image_transfer_no_stream(int *a, int *b, int *c)
{
	if (a)
		*a = 0;
	if (b)
		*b = 0;
	if (c)
		*c = 0;
	return NULL;
}

void *image_transfer_anim_stream_new_avail(const void *data, unsigned size, int type,
	unsigned available, int *a, int *b, int *c)
{
	(void)data; (void)size; (void)type; (void)available;
	return image_transfer_no_stream(a, b, c);
}

void *image_transfer_anim_stream_new_hw_avail(const void *data, unsigned size, int type,
	unsigned available, int *a, int *b, int *c)
{
	(void)data; (void)size; (void)type; (void)available;
	return image_transfer_no_stream(a, b, c);
}

void *image_transfer_anim_stream_new_hw_deferred_avail(const void *data, unsigned size,
	int type, unsigned available, int *a, int *b, int *c)
{
	(void)data; (void)size; (void)type; (void)available;
	return image_transfer_no_stream(a, b, c);
}

/* Fails with -1, where image_transfer_anim_stream_seek_begin returns 0, and still gives *time_ns a
   defined value. */
int image_transfer_anim_stream_seek_step(void *stream, int direction, int64_t *time_ns)
{
	(void)stream; (void)direction;
	if (time_ns)
		*time_ns = 0;
	return -1;
}
