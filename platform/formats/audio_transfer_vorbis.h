/* The type-3 (Ogg Vorbis) handle of the sound-file front. */
#ifndef AUDIO_TRANSFER_VORBIS_H
#define AUDIO_TRANSFER_VORBIS_H

#include <formats/rvorbis.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#define AUDIO_TRANSFER_VORBIS_LINKS 16

typedef struct
{
	const uint8_t *data;
	size_t size;
	rvorbis *dec;
	int channels;
	const uint8_t *header;
	size_t header_size;
	const uint8_t *area;
	size_t area_size;
	const uint32_t *packet_sizes;
	size_t packet_count;
	rvorbis_stream_t *stream;
	size_t stream_offset;
	int packet_mode;
	size_t packet_index;
	size_t packet_offset;
	/* Ogg packet reader for multiplexed files */
	int ogg_reader;
	uint32_t ogg_serial;
	size_t page_cursor;
	int seg_index;
	size_t data_offset;
	uint8_t *reasm;
	size_t reasm_len;
	int64_t length;
	uint64_t position;
	/* the logical streams of a chained file: first byte and first frame */
	int links;
	size_t link_start[AUDIO_TRANSFER_VORBIS_LINKS];
	uint64_t link_base[AUDIO_TRANSFER_VORBIS_LINKS];
} audio_transfer_vorbis_t;

bool audio_transfer_vorbis_start(audio_transfer_vorbis_t *h);
size_t audio_transfer_vorbis_read(audio_transfer_vorbis_t *h, void *dst, size_t frames, int s16);
bool audio_transfer_vorbis_seek(audio_transfer_vorbis_t *h, uint64_t frame);
bool audio_transfer_vorbis_info(audio_transfer_vorbis_t *h, unsigned *channels,
	unsigned *rate, uint64_t *length);
size_t audio_transfer_vorbis_tell(audio_transfer_vorbis_t *h);
void audio_transfer_vorbis_free(audio_transfer_vorbis_t *h);

#endif
