/* JPEG decoder on arbitrary bytes: the row decode into rows sized by begin, the
 * stepwise whole-image decode, and the driver fed in pieces. Sanitizers catch any
 * read past the input or write past a row. */
#include <formats/rjpeg.h>

#include <stdlib.h>
#include <string.h>

#include "row_sink.h"

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	uint8_t *copy = (uint8_t *)malloc(size ? size : 1);
	memcpy(copy, data, size);
	rjpeg_handle *h = rjpeg_alloc();
	rjpeg_set_max_pixels(h, 1u << 20);
	struct fuzz_rows r = { 0, 0, NULL };
	image_row_sink sink = { fuzz_begin, fuzz_get_row, fuzz_row_done, &r };
	int w, hh;
	rjpeg_decode_rows(h, copy, (unsigned)size, 1, &sink, &w, &hh);
	free(r.px);

	uint32_t *image = NULL;
	unsigned iw, ih;
	rjpeg_set_buf_ptr(h, copy, (unsigned)size);
	int res;
	while ((res = rjpeg_process_image(h, &image, (int)size, &iw, &ih, 0)) == 0) {
	}
	free(image);
	image = NULL;
	rjpeg_free(h);

	h = rjpeg_alloc();
	rjpeg_set_max_pixels(h, 1u << 20);
	rjpeg_set_buf_ptr(h, copy, (unsigned)size);
	unsigned avail = 1 + (size > 0 ? data[size - 1] : 0) * 3u, piece = 1 + avail / 2;
	rjpeg_set_avail(h, avail);
	if (rjpeg_start(h)) {
		for (int i = 0; i < 100000 && rjpeg_is_valid(h); i++) {
			if (!rjpeg_iterate_image(h)) {
				if (!rjpeg_need_more(h) || avail >= size)
					break;
				avail += piece;
				rjpeg_set_avail(h, avail);
			}
		}
		if (rjpeg_process_image(h, &image, (int)size, &iw, &ih, 1) == 1)
			free(image);
	}
	rjpeg_free(h);
	free(copy);
	return 0;
}
