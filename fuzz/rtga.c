/* TGA decoder on arbitrary bytes: the row interface into rows sized by begin, then
 * the stepwise interface fed in pieces. Sanitizers catch any read past the input
 * or write past a row. */
#include <formats/rtga.h>

#include <stdlib.h>
#include <string.h>

#include "row_sink.h"

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	rtga_state *st = rtga_alloc();
	if (!st)
		return 0;
	rtga_set_max_pixels(st, 1u << 20);
	struct fuzz_rows r = { 0, 0, NULL };
	image_row_sink sink = { fuzz_begin, fuzz_get_row, fuzz_row_done, &r };
	/* copy so the decoder sees exactly size bytes */
	uint8_t *copy = (uint8_t *)malloc(size ? size : 1);
	memcpy(copy, data, size);
	int w, h;
	rtga_decode_rows(st, copy, (unsigned)size, size & 1, &sink, &w, &h);
	free(r.px);

	rtga_set_buf_ptr(st, copy);
	unsigned piece = size > 0 ? 1u + data[size - 1] * 7u : 1u, avail = 0;
	uint32_t *image = NULL;
	unsigned iw, ih;
	for (int i = 0; i < 4096; i++) {
		avail += piece;
		rtga_set_avail(st, avail);
		int res = rtga_process_image(st, &image, (int)size, &iw, &ih, 1);
		if (res == 1 || res == -2)
			break;
	}
	free(image);
	rtga_free(st);
	free(copy);
	return 0;
}
