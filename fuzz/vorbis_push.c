/* The Vorbis push stream fed arbitrary bytes in splits chosen by the input's
 * first bytes, with small and changing output windows. */
#include <formats/rvorbis.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	uint32_t seed;
	size_t pos = 0;
	uint8_t *image;
	rvorbis_stream_t *s;
	int16_t out16[2 * 16 * 300];
	float outf[2 * 16 * 300];
	int steps = 0;

	if (size < 4 || size > (1u << 22))
		return 0;
	seed = (uint32_t)data[0] | ((uint32_t)data[1] << 8) | ((uint32_t)data[2] << 16) | ((uint32_t)data[3] << 24);
	data += 4;
	size -= 4;
	image = malloc(size ? size : 1);
	if (!image)
		return 0;
	memcpy(image, data, size);
	s = rvorbis_stream_new();
	while (s && steps++ < 100000)
	{
		size_t piece, used = 0, made = 0;
		int r;
		seed = seed * 1664525u + 1013904223u;
		piece = (seed >> 8) % 700;
		if (piece > size - pos)
			piece = size - pos;
		rvorbis_stream_set_in(s, image + pos, piece);
		if (seed & 1)
			rvorbis_stream_set_out_s16(s, out16, 1 + (seed >> 20) % 300);
		else
			rvorbis_stream_set_out_f32(s, outf, 1 + (seed >> 20) % 300);
		r = rvorbis_stream_process(s, &used, &made);
		pos += used;
		if (r < 0 || r == 2)
		{
			if ((seed & 0x30) == 0x30 && steps < 50)
			{
				/* start over from the beginning or from somewhere inside */
				if (seed & 0x40)
				{
					rvorbis_stream_reset(s);
					pos = size ? (seed >> 9) % size : 0;
				}
				else
				{
					rvorbis_stream_rewind(s);
					pos = 0;
				}
				continue;
			}
			break;
		}
		if (r == 1 && pos >= size)
			break;
	}
	rvorbis_stream_free(s);
	free(image);
	return 0;
}
