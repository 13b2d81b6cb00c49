/* The image decode front on arbitrary bytes: the first byte picks the image type
 * (and whether the file arrives in pieces), the rest is the file. */
#include <formats/image.h>
#include <formats/rdds.h>

#include <stdlib.h>
#include <string.h>

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1)
		return 0;
	static const int types[4] = { IMAGE_TYPE_JPEG, IMAGE_TYPE_TGA, IMAGE_TYPE_DDS, 3 };
	int type = types[data[0] & 3], pieces = data[0] & 4;
	size_t n = size - 1;
	uint8_t *file = (uint8_t *)malloc(n ? n : 1);
	memcpy(file, data + 1, n);
	void *h = image_transfer_new(type);
	image_transfer_set_max_pixels(h, type, 1u << 20);
	image_transfer_set_buffer_ptr(h, type, file, (int)n);
	unsigned avail = pieces ? 64u : (unsigned)n;
	if (pieces)
		image_transfer_set_avail(h, type, avail);
	if (image_transfer_start(h, type)) {
		for (int i = 0; i < 100000 && image_transfer_iterate(h, type); i++) {
		}
		uint32_t *image = NULL;
		unsigned w, hh;
		for (int i = 0; i < 100000; i++) {
			int res = image_transfer_process(h, type, &image, (int)n, &w, &hh, 1);
			if (res == 1 || res == -2)
				break;
			if (res == 2 || image_transfer_need_more(h, type)) {
				avail += 97;
				image_transfer_set_avail(h, type, avail);
			}
		}
		free(image);
		rdds_gpu_layout layout;
		image_transfer_get_gpu_layout(h, type, (int)n, &layout);
	}
	image_transfer_free(h, type);
	free(file);
	return 0;
}
