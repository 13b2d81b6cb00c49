/* The Ogg Vorbis pull decoder on arbitrary bytes: open, length, reads on both
 * paths and seeks must fail cleanly, never read outside the file. */
#include <formats/audio_transfer.h>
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
	/* the sound-file handle: push stream, or the packet reader for files
	 * with several logical streams */
	{
		void *h = audio_transfer_new(AUDIO_TYPE_OGG);
		audio_transfer_set_buffer_ptr(h, AUDIO_TYPE_OGG, image, size);
		if (audio_transfer_start(h, AUDIO_TYPE_OGG))
		{
			unsigned ch = 0;
			uint64_t len = 0;
			size_t n;
			int16_t sbuf[16 * 256];
			float fbuf[16 * 256];
			audio_transfer_info(h, AUDIO_TYPE_OGG, &ch, NULL, &len);
			audio_transfer_read_s16(h, AUDIO_TYPE_OGG, sbuf, 256, &n);
			audio_transfer_seek(h, AUDIO_TYPE_OGG, len / 2);
			audio_transfer_read_f32(h, AUDIO_TYPE_OGG, fbuf, 256, &n);
			audio_transfer_seek(h, AUDIO_TYPE_OGG, 0);
		}
		audio_transfer_free(h, AUDIO_TYPE_OGG);
	}
	free(image);
	return 0;
}
