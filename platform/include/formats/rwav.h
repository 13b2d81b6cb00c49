/* RIFF WAVE reader: walks the chunks of a file held in memory and decodes any
 * run of frames to interleaved signed 16-bit samples. No state is kept between
 * calls, so reads may start at any frame. */
#ifndef RWAV_H
#define RWAV_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum rwav_codec
{
	RWAV_CODEC_PCM = 0,
	RWAV_CODEC_FLOAT = 1,
	RWAV_CODEC_ALAW = 2,
	RWAV_CODEC_ULAW = 3,
	RWAV_CODEC_MSADPCM = 4,
	RWAV_CODEC_IMAADPCM = 5
};

typedef struct rwav
{
	uint32_t bitspersample;    /* as stored: 4, 8, 16, 24 or 32 */
	uint32_t codec;            /* enum rwav_codec */
	uint32_t block_size;       /* bytes of one frame, or of one ADPCM block */
	uint32_t frames_per_block; /* 1 except for ADPCM */
	uint32_t num_coefs;        /* Microsoft ADPCM coefficient pairs, 0 to 16 */
	int16_t coefs[16][2];
	uint32_t numchannels;
	uint32_t samplerate;
	uint32_t numsamples;       /* total frames */
	uint32_t datasize;         /* bytes of the whole blocks in the data chunk */
	void *samples;             /* raw copy of the data made by rwav_load, or NULL */
	uint32_t data_offset;      /* file offset of the data chunk's payload */
} rwav_t;

typedef struct rwav_iterator
{
	rwav_t *out;
	const uint8_t *data;
	size_t size;
	size_t copied;
	int step;
} rwav_iterator_t;

/* Fills *out from the file image. 1 on success, -1 for a file that is not a
 * WAVE file this reader takes (or NULL arguments). */
int rwav_parse(rwav_t *out, const void *data, size_t size);

/* Decodes up to count frames from frame first into dst (count × channels
 * samples). Returns the frames decoded: fewer at the end of the data, at an
 * undecodable ADPCM block, 0 for bad arguments. data is the file image. */
size_t rwav_decode_s16(const rwav_t *wav, const void *data, uint32_t first,
	uint32_t count, int16_t *dst);

/* The byte range of the file holding count frames from first (whole blocks
 * for ADPCM). 1 on success, 0 when no frame is in range. Either out may be NULL. */
int rwav_frame_extent(const rwav_t *wav, uint32_t first, uint32_t count,
	size_t *offset, size_t *bytes);

/* As rwav_decode_s16, from a buffer that holds the range rwav_frame_extent
 * reported; buf_offset is the file offset of its first byte. */
size_t rwav_decode_s16_at(const rwav_t *wav, const void *buf, size_t buf_offset,
	uint32_t first, uint32_t count, int16_t *dst);

/* Stepwise loader: parses, then copies the raw data bytes into wav->samples
 * 4096 bytes a step. rwav_iterate returns 0 while more is to do, 1 when done,
 * -1 on error. */
void rwav_init(rwav_iterator_t *iter, rwav_t *out, const void *data, size_t size);
int rwav_iterate(rwav_iterator_t *iter);
/* Runs the loader to its end: 1 or -1. */
int rwav_load(rwav_t *out, const void *data, size_t size);
/* Frees the samples copy. */
void rwav_free(rwav_t *wav);

#ifdef __cplusplus
}
#endif

#endif
