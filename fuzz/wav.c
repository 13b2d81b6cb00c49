/* WAV reader on arbitrary bytes: the walk, whole and partial decodes, byte
 * ranges and the stepwise loader must never read outside the image. */
#include <formats/audio_transfer.h>
#include <formats/rwav.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	rwav_t wav;
	uint8_t *image;
	int16_t *out;
	uint32_t first, count;

	/* a copy of exactly the input's size, so any overread is caught */
	image = malloc(size ? size : 1);
	if (!image)
		return 0;
	memcpy(image, data, size);
	if (rwav_parse(&wav, image, size) == 1)
	{
		size_t offset, bytes;
		uint32_t ch = wav.numchannels;
		count = (uint32_t)((1u << 18) / ch);
		if (count > wav.numsamples)
			count = wav.numsamples;
		if (count == 0)
			count = 1;
		first = size > 0 ? (uint32_t)(data[size - 1] * 37u) % wav.numsamples : 0;
		out = malloc((size_t)count * ch * sizeof(int16_t) + 2);
		if (out)
		{
			rwav_decode_s16(&wav, image, 0, count, out);
			rwav_decode_s16(&wav, image, first, count, out);
			if (rwav_frame_extent(&wav, first, count, &offset, &bytes) == 1)
			{
				uint8_t *range = malloc(bytes ? bytes : 1);
				if (range)
				{
					memcpy(range, image + offset, bytes);
					rwav_decode_s16_at(&wav, range, offset, first, count, out);
					free(range);
				}
			}
			free(out);
		}
		if (rwav_load(&wav, image, size) == 1)
			rwav_free(&wav);
	}
	/* the same image through the front, on both read paths and a seek */
	{
		void *h = audio_transfer_new(AUDIO_TYPE_WAV);
		audio_transfer_set_buffer_ptr(h, AUDIO_TYPE_WAV, image, size);
		if (audio_transfer_start(h, AUDIO_TYPE_WAV))
		{
			unsigned ch = 0;
			uint64_t len = 0;
			size_t n;
			audio_transfer_info(h, AUDIO_TYPE_WAV, &ch, NULL, &len);
			if (ch && ch <= 64)
			{
				float *f = malloc(sizeof(float) * ch * 512);
				int16_t *s = malloc(sizeof(int16_t) * ch * 512);
				if (f && s)
				{
					audio_transfer_read_f32(h, AUDIO_TYPE_WAV, f, 512, &n);
					audio_transfer_seek(h, AUDIO_TYPE_WAV, len / 2);
					audio_transfer_read_s16(h, AUDIO_TYPE_WAV, s, 512, &n);
					audio_transfer_buffer_tell(h, AUDIO_TYPE_WAV);
				}
				free(f);
				free(s);
			}
		}
		audio_transfer_free(h, AUDIO_TYPE_WAV);
	}
	audio_transfer_sniff_type(image, size, NULL);
	free(image);
	return 0;
}
