/* The Ogg Vorbis pull decoder on arbitrary bytes: open, length, reads on both
 * paths and seeks must fail cleanly, never read outside the file. */
#include <formats/rvorbis.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	uint8_t *image;
	rvorbis *v;
	int error = 0;

	if (size > (1u << 22))
		return 0;
	image = malloc(size ? size : 1);
	if (!image)
		return 0;
	memcpy(image, data, size);
	v = rvorbis_open_memory(image, (int)size, &error, NULL);
	if (v)
	{
		rvorbis_info info = rvorbis_get_info(v);
		int ch = info.channels;
		float fbuf[2048];
		int16_t sbuf[2048];
		unsigned len = rvorbis_stream_length_in_samples(v);
		int i;
		for (i = 0; i < 64; i++)
			if (rvorbis_get_samples_float_interleaved(v, ch, fbuf, 2048) <= 0)
				break;
		rvorbis_seek(v, len / 2);
		rvorbis_get_samples_s16_interleaved(v, 3, sbuf, 2048);
		rvorbis_seek(v, len + 10);
		rvorbis_seek_start(v);
		for (i = 0; i < 64; i++)
			if (rvorbis_get_samples_s16_interleaved(v, 1, sbuf, 2048) <= 0)
				break;
		rvorbis_close(v);
	}
	free(image);
	return 0;
}
