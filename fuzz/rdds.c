/* DDS decoder on arbitrary bytes: the sliced decode to the end and the GPU layout.
 * Sanitizers catch any read past the input or write past the image. */
#include <formats/rdds.h>

#include <stdlib.h>
#include <string.h>

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	uint8_t *copy = (uint8_t *)malloc(size ? size : 1);
	memcpy(copy, data, size);
	rdds_state *st = rdds_alloc();
	rdds_set_max_pixels(st, 1u << 20);
	rdds_set_buf_ptr(st, copy);
	uint32_t *image = NULL;
	unsigned w, h;
	int res;
	while ((res = rdds_process_image(st, &image, (int)size, &w, &h, (int)(size & 1))) == 0) {
	}
	if (res == 1) {
		volatile uint32_t sink = image[(size_t)w * h - 1];
		(void)sink;
	}
	free(image);
	rdds_gpu_layout layout;
	rdds_get_gpu_layout(st, (int)size, &layout);
	/* a second file on the same decoder after a partial decode */
	rdds_set_buf_ptr(st, copy);
	if (rdds_process_image(st, &image, (int)size, &w, &h, 1) == 0)
		rdds_process_image(st, &image, (int)size, &w, &h, 1);
	free(image);
	rdds_free(st);
	free(copy);
	return 0;
}
