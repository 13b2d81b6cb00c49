/* Sound-file decode front: decodes a whole sound file held in memory (RIFF
 * WAVE, or Ogg Vorbis and demuxed Vorbis) into interleaved 16-bit or float
 * frames. Every call takes the handle and the type number it was made for.
 *
 * Calling order: audio_transfer_new, audio_transfer_set_buffer_ptr (and for
 * demuxed Vorbis audio_transfer_set_demuxed_ptr), audio_transfer_start, then
 * any number of infos, reads and seeks, then audio_transfer_free. The file
 * image must stay valid and unchanged for the handle's whole life. */
#ifndef AUDIO_TRANSFER_H
#define AUDIO_TRANSFER_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum audio_transfer_type
{
	AUDIO_TYPE_UNKNOWN = 0,
	AUDIO_TYPE_WAV = 1,
	AUDIO_TYPE_FLAC = 2, /* recognised by extension only */
	AUDIO_TYPE_OGG = 3,
	AUDIO_TYPE_MP3 = 4   /* recognised by extension only */
};

/* read results */
#define AUDIO_TRANSFER_READ_ERROR (-2)
#define AUDIO_TRANSFER_READ_END 1

/* 1, 2, 3 or 4 for the extensions "wav", "flac", "ogg", "mp3" (any case), else 0. */
int audio_decode_get_type(const char *path);
/* 0, 1 (WAV of integer PCM or float) or 3 (Ogg Vorbis) from the content,
 * after any ID3v2 tags, whose total size goes to *skip (may be NULL). */
int audio_transfer_sniff_type(const void *data, size_t size, size_t *skip);
/* 3 when data begins with an Ogg page holding a Vorbis identification header. */
int audio_transfer_ogg_audio_type(const void *data, size_t size);

void *audio_transfer_new(int type);
void audio_transfer_set_buffer_ptr(void *handle, int type, const void *data, size_t size);
/* Demuxed Vorbis: a header block (the three header packets in Xiph lacing)
 * and a packet area with the sizes of its packets (NULL: one packet). */
int audio_transfer_set_demuxed_ptr(void *handle, int type, const void *header,
	size_t header_size, const void *area, size_t area_size, const uint32_t *packet_sizes,
	size_t packet_count);
int audio_transfer_demuxed_packet_frames(void *handle, int type, const void *packet,
	size_t size, int count);
bool audio_transfer_start(void *handle, int type);
bool audio_transfer_is_valid(void *handle, int type);
/* Any output may be NULL. */
bool audio_transfer_info(void *handle, int type, unsigned *channels, unsigned *rate,
	uint64_t *length);
/* Decode up to frames frames at the position: -2 error, 1 nothing delivered
 * (end of stream), 0 otherwise; the frames delivered go to *read. */
int audio_transfer_read_s16(void *handle, int type, int16_t *dst, size_t frames, size_t *read);
int audio_transfer_read_f32(void *handle, int type, float *dst, size_t frames, size_t *read);
bool audio_transfer_seek(void *handle, int type, uint64_t frame);
size_t audio_transfer_buffer_tell(void *handle, int type);
/* The stream's stereo downmix row: 16 cells (left, right gain per input
 * channel), Q15 or float. */
bool audio_transfer_stereo_matrix(void *handle, int type, int32_t *dst);
bool audio_transfer_stereo_matrix_f32(void *handle, int type, float *dst);
/* The downmix row for 1 to 8 channels (Vorbis order for types 3 and 6, WAV
 * order otherwise); NULL for other counts. */
const int32_t *audio_transfer_fold_q15(int type, unsigned channels);
void audio_transfer_free(void *handle, int type);

/* Container interface without effect here: kept so callers of a fuller
 * front link unchanged. */
int audio_transfer_lpcm_format(void *handle, int type);
int audio_transfer_webm_audio_type(const void *data, size_t size);
int audio_transfer_webm_audio_track_type(const void *data, size_t size, int track);
int audio_transfer_set_container_track(void *handle, int type, int track);
int audio_transfer_set_start_trim(void *handle, int type, uint64_t frames);
int audio_transfer_seek_begin_format(void *handle, int type);
int audio_transfer_seek_begin(void *handle, int type);
int audio_transfer_buffer_read_end(void *handle, int type);
void audio_transfer_set_avail(void *handle, int type, size_t count);
int audio_transfer_container_track(void *handle, int type);
int audio_transfer_seek_step(void *handle, int type);
unsigned audio_transfer_set_output_rate(unsigned rate, void *handle, int type);

#ifdef __cplusplus
}
#endif

#endif
