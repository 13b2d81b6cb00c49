/* Sound-file decode front: type sniffing, the WAV handle, downmix rows and
 * the dispatch to the Vorbis handle. */
#include <formats/audio_transfer.h>
#include <formats/rwav.h>
#include <file/file_path.h>

#include <stdlib.h>
#include <string.h>

#include "audio_transfer_vorbis.h"

/* Routes calls on an opaque handle either to the in-memory WAV reader defined here or to the
   Vorbis functions, chosen by the type code passed with each call. A caller finds a type from the
   name or the bytes, creates a zeroed handle, attaches its data, starts it, and then reads, seeks
   or queries. The type must match the one used at creation, since it decides what the handle is
   cast to. Input buffers are borrowed: the handle keeps the pointer and freeing it leaves the data
   alone. Lengths and positions count frames, one sample for each channel. */
typedef struct
{
	const uint8_t *data;
	size_t size;
	rwav_t wav;
	/* Set once the header has parsed; reads, seeks and queries refuse the handle while it is 0. */
	int started;
	/* Next frame to read. It stays at or below wav.numsamples, and wav_read relies on that when it
	   subtracts. */
	uint32_t position;
	/* Bytes per frame for whole-byte sample sizes, 0 for 4-bit data, which has no byte address per
	   frame. */
	uint32_t stride;
	/* Holds 16-bit output on its way to float for coded formats; it grows on demand and is owned
	   by the handle. */
	int16_t *scratch;
	size_t scratch_samples;
} audio_transfer_wav_t;

/* Q15 gains (left, right) per input channel; row n serves n channels */
static const int32_t fold_vorbis[9][16] = {
	{0},
	{32768, 32768},
	{32768, 0, 0, 32768},
	{32768, 0, 23170, 23170, 0, 32768},
	{32768, 0, 0, 32768, 23170, 0, 0, 23170},
	{32768, 0, 23170, 23170, 0, 32768, 23170, 0, 0, 23170},
	{32768, 0, 23170, 23170, 0, 32768, 23170, 0, 0, 23170, 0, 0},
	{32768, 0, 23170, 23170, 0, 32768, 23170, 0, 0, 23170, 16384, 16384, 0, 0},
	{32768, 0, 23170, 23170, 0, 32768, 23170, 0, 0, 23170, 23170, 0, 0, 23170, 0, 0},
};

/* The same kind of gains for WAV channel order. With 3 channels the one shared by both sides comes
   third here but second in fold_vorbis, so the tables can't be swapped. 23170 is about 32768 times
   0.7071. */
static const int32_t fold_wav[9][16] = {
	{0},
	{32768, 32768},
	{32768, 0, 0, 32768},
	{32768, 0, 0, 32768, 23170, 23170},
	{32768, 0, 0, 32768, 23170, 0, 0, 23170},
	{32768, 0, 0, 32768, 23170, 23170, 23170, 0, 0, 23170},
	{32768, 0, 0, 32768, 23170, 23170, 0, 0, 23170, 0, 0, 23170},
	{32768, 0, 0, 32768, 23170, 23170, 0, 0, 16384, 16384, 23170, 0, 0, 23170},
	{32768, 0, 0, 32768, 23170, 23170, 0, 0, 23170, 0, 0, 23170, 23170, 0, 0, 23170},
};

/* Assembles little-endian values byte by byte, so neither alignment nor host byte order matters:
   0x34 0x12 gives 0x1234. */
static uint32_t rd16(const uint8_t *p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8); }
static uint32_t rd32(const uint8_t *p) { return rd16(p) | (rd16(p + 2) << 16); }

/* Folds ASCII letters without consulting the locale. */
static int ascii_ieq(const char *a, const char *b)
{
	for (; *a && *b; a++, b++)
	{
		char x = (*a >= 'A' && *a <= 'Z') ? (char)(*a + 32) : *a;
		char y = (*b >= 'A' && *b <= 'Z') ? (char)(*b + 32) : *b;
		if (x != y)
			return 0;
	}
	/* At least one string has ended here, so they match only if both have: "wav" against "wave"
	   compares the terminator with 'e' and fails. */
	return *a == *b;
}

/* Judges by the extension alone and opens nothing; a missing or empty extension is unknown. */
int audio_decode_get_type(const char *path)
{
	const char *ext = path_get_extension(path);
	if (!ext || !*ext)
		return AUDIO_TYPE_UNKNOWN;
	if (ascii_ieq(ext, "wav"))
		return AUDIO_TYPE_WAV;
	if (ascii_ieq(ext, "flac"))
		return AUDIO_TYPE_FLAC;
	if (ascii_ieq(ext, "ogg"))
		return AUDIO_TYPE_OGG;
	if (ascii_ieq(ext, "mp3"))
		return AUDIO_TYPE_MP3;
	return AUDIO_TYPE_UNKNOWN;
}

/* Looks at the first page only, which must lie whole in the buffer and begin with a Vorbis
   identification header. */
int audio_transfer_ogg_audio_type(const void *data, size_t size)
{
	const uint8_t *p = (const uint8_t *)data;
	size_t n, body = 0;
	/* 28 bytes cover the fixed 27-byte page header and the first entry of the segment table. */
	if (!p || size < 28 || memcmp(p, "OggS", 4) != 0 || p[4] != 0)
		return 0;
	n = p[26];
	/* Leaves room for the segment table and the signature behind it before either is read. */
	if (n < 1 || n + 35 > size || 27 + n > size)
		return 0;
	for (size_t i = 0; i < n; i++)
		body += p[27 + i];
	if (body < 7 || 27 + n + body > size)
		return 0;
	/* A Vorbis identification packet is the type byte 1 followed by "vorbis". */
	return (p[27 + n] == 1 && memcmp(p + 28 + n, "vorbis", 6) == 0) ? AUDIO_TYPE_OGG : 0;
}

/* Walks the RIFF chunks until "fmt " gives the format tag. PCM (1) and float (3) are accepted;
   another tag, or no such chunk, yields 0. */
static int sniff_riff(const uint8_t *p, size_t size)
{
	/* Chunks start after "RIFF", the 32-bit size and "WAVE". */
	size_t pos = 12;
	if (size < 20 || memcmp(p + 8, "WAVE", 4) != 0)
		return 0;
	while (pos + 8 <= size)
	{
		uint32_t csize = rd32(p + pos + 4);
		size_t payload = pos + 8;
		if (memcmp(p + pos, "fmt ", 4) == 0 && csize >= 2 && size - payload >= 2)
		{
			uint32_t tag = rd16(p + payload);
			/* An extensible header keeps the real tag in the first two bytes of its sub-format
			   GUID, 24 bytes into the chunk. */
			if (tag == 0xFFFE && csize >= 26 && size - payload >= 26)
				tag = rd16(p + payload + 24);
			return (tag == 1 || tag == 3) ? AUDIO_TYPE_WAV : 0;
		}
		/* Stops before a chunk length that overruns the buffer could move pos out of range. */
		if (csize > size - payload)
			return 0;
		/* Chunks are padded to even length, so a 5-byte payload advances 6 bytes. */
		pos = payload + csize + (csize & 1);
	}
	return 0;
}

/* Skips leading ID3v2 tags, then decides by signature. When skip is given it receives the offset
   of the audio data, even if the type then proves unknown; it stays 0 if a tag claims more bytes
   than the buffer holds. */
int audio_transfer_sniff_type(const void *data, size_t size, size_t *skip)
{
	const uint8_t *p = (const uint8_t *)data;
	size_t off = 0;

	if (skip)
		*skip = 0;
	if (!p)
		return 0;
	/* Repeats for tags placed back to back. Size bytes above 0x7F rule out a tag, because each
	   carries just 7 bits. */
	while (size - off >= 10 && memcmp(p + off, "ID3", 3) == 0 && p[off + 3] != 0xFF
			&& p[off + 6] <= 0x7F && p[off + 7] <= 0x7F && p[off + 8] <= 0x7F && p[off + 9] <= 0x7F)
	{
		/* Size bytes 0, 0, 2, 1 mean 2 * 128 + 1 = 257, plus the 10-byte tag header: 267. */
		size_t len = 10 + (((size_t)p[off + 6] << 21) | ((size_t)p[off + 7] << 14)
			| ((size_t)p[off + 8] << 7) | p[off + 9]);
		/* This flag announces a 10-byte footer that the stored size leaves out. */
		if (p[off + 5] & 0x10)
			len += 10;
		/* Keeps off within size, so the unsigned subtraction in the loop condition can't wrap. */
		if (len > size - off)
			return 0;
		off += len;
	}
	if (skip)
		*skip = off;
	p += off;
	size -= off;
	if (size < 4)
		return 0;
	if (memcmp(p, "OggS", 4) == 0)
		return audio_transfer_ogg_audio_type(p, size);
	if (p[0] == 0x1A && p[1] == 0x45 && p[2] == 0xDF && p[3] == 0xA3)
		return 0;
	if (memcmp(p, "RIFF", 4) == 0)
		return sniff_riff(p, size);
	return 0;
}

/* Zeroed memory is the required initial state: not started, no decoder, no scratch buffer. Returns
   NULL for other types and when allocation fails. */
void *audio_transfer_new(int type)
{
	if (type == AUDIO_TYPE_WAV)
		return calloc(1, sizeof(audio_transfer_wav_t));
	if (type == AUDIO_TYPE_OGG)
		return calloc(1, sizeof(audio_transfer_vorbis_t));
	return NULL;
}

/* Stores the pointer without copying, so the buffer must outlive every later read through the
   handle. */
void audio_transfer_set_buffer_ptr(void *handle, int type, const void *data, size_t size)
{
	if (!handle)
		return;
	if (type == AUDIO_TYPE_WAV)
	{
		audio_transfer_wav_t *w = (audio_transfer_wav_t *)handle;
		w->data = (const uint8_t *)data;
		w->size = size;
	}
	else if (type == AUDIO_TYPE_OGG)
	{
		audio_transfer_vorbis_t *v = (audio_transfer_vorbis_t *)handle;
		v->data = (const uint8_t *)data;
		v->size = size;
	}
}

/* Supplies bare packets instead of a file. A non-null header makes the Vorbis start take the
   demuxed route; with packet_sizes null, the whole area counts as one packet. All three buffers
   are borrowed. */
int audio_transfer_set_demuxed_ptr(void *handle, int type, const void *header,
	size_t header_size, const void *area, size_t area_size, const uint32_t *packet_sizes,
	size_t packet_count)
{
	audio_transfer_vorbis_t *v = (audio_transfer_vorbis_t *)handle;
	if (!v || type != AUDIO_TYPE_OGG)
		return 0;
	v->header = (const uint8_t *)header;
	v->header_size = header_size;
	v->area = (const uint8_t *)area;
	v->area_size = area_size;
	v->packet_sizes = packet_sizes;
	v->packet_count = packet_count;
	return 1;
}

/* Needs a handle already started from a demuxed header. Returns -1 for a refused packet. */
int audio_transfer_demuxed_packet_frames(void *handle, int type, const void *packet,
	size_t size, int count)
{
	audio_transfer_vorbis_t *v = (audio_transfer_vorbis_t *)handle;
	int n;
	if (type != AUDIO_TYPE_OGG || !v || !packet || !size || !v->dec || !v->header || size > 0x7FFFFFFF)
		return -1;
	n = rvorbis_packet_frames(v->dec, (const unsigned char *)packet, (int)size);
	if (n < 0)
		return -1;
	/* With count 0 the packet has still gone through the decoder's frame query; just the reported
	   number is suppressed. */
	return count ? n : 0;
}

/* Parses the header and puts the position at frame 0, so starting again also rewinds. */
static bool wav_start(audio_transfer_wav_t *w)
{
	uint32_t bits;
	if (!w->data || rwav_parse(&w->wav, w->data, w->size) != 1)
		return false;
	bits = w->wav.bitspersample;
	if (bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
		return false;
	w->started = 1;
	w->position = 0;
	/* Stereo 24-bit gives 2 * 3 = 6 bytes per frame. */
	w->stride = bits >= 8 ? w->wav.numchannels * (bits / 8) : 0;
	return true;
}

bool audio_transfer_start(void *handle, int type)
{
	if (!handle)
		return false;
	if (type == AUDIO_TYPE_WAV)
		return wav_start((audio_transfer_wav_t *)handle);
	if (type == AUDIO_TYPE_OGG)
		return audio_transfer_vorbis_start((audio_transfer_vorbis_t *)handle);
	return false;
}

bool audio_transfer_is_valid(void *handle, int type)
{
	if (!handle)
		return false;
	if (type == AUDIO_TYPE_WAV)
		return ((audio_transfer_wav_t *)handle)->started != 0;
	if (type == AUDIO_TYPE_OGG)
		return ((audio_transfer_vorbis_t *)handle)->dec != NULL;
	return false;
}

/* Each output pointer may be null; nothing is written for a WAV handle that hasn't started. */
bool audio_transfer_info(void *handle, int type, unsigned *channels, unsigned *rate,
	uint64_t *length)
{
	if (!handle)
		return false;
	if (type == AUDIO_TYPE_WAV)
	{
		audio_transfer_wav_t *w = (audio_transfer_wav_t *)handle;
		if (!w->started)
			return false;
		if (channels)
			*channels = w->wav.numchannels;
		if (rate)
			*rate = w->wav.samplerate;
		if (length)
			*length = w->wav.numsamples;
		return true;
	}
	if (type == AUDIO_TYPE_OGG)
		return audio_transfer_vorbis_info((audio_transfer_vorbis_t *)handle, channels, rate, length);
	return false;
}

/* Scales to 16 bits, rounding halves away from zero and clamping: 1.0 becomes 32768 and is held at
   32767. */
static int16_t float_to_s16(float x)
{
	float y = x * 32768.0f;
	/* NaN fails the self-comparison. NaN, infinities and absurdly large values become silence
	   rather than a full-scale click. */
	if (!(y == y) || y >= 1e9f || y <= -1e9f)
		y = 0;
	/* The cast below truncates toward zero, so the half is added in the direction of the sign:
	   -2.6 becomes -3.1, then -3. */
	y = y >= 0 ? y + 0.5f : y - 0.5f;
	if (y > 32767.0f)
		y = 32767.0f;
	if (y < -32768.0f)
		y = -32768.0f;
	return (int16_t)y;
}

/* Codecs whose samples must go through rwav_decode_s16 even when the caller wants floats. */
static int wav_coded(const rwav_t *w)
{
	return w->codec == RWAV_CODEC_ALAW || w->codec == RWAV_CODEC_ULAW
		|| w->codec == RWAV_CODEC_MSADPCM || w->codec == RWAV_CODEC_IMAADPCM;
}

/* Delivers up to frames from the current position and advances it. A return of 0 means the end,
   unless *error was set because the scratch buffer couldn't grow. */
static size_t wav_read(audio_transfer_wav_t *w, void *dst, size_t frames, int s16, int *error)
{
	const rwav_t *wav = &w->wav;
	size_t ch = wav->numchannels, n, samples;
	const uint8_t *src;

	/* Clamps to what is left: at position 900 of 1000, a request for 256 becomes 100. */
	if (frames > wav->numsamples - w->position)
		frames = wav->numsamples - w->position;
	if (frames == 0)
		return 0;
	if (wav_coded(wav))
	{
		if (s16)
			n = rwav_decode_s16(wav, w->data, w->position, (uint32_t)frames, (int16_t *)dst);
		else
		{
			size_t need = frames * ch;
			if (need > w->scratch_samples)
			{
				/* Goes through a temporary so that the old buffer stays owned by the handle if
				   realloc fails. */
				int16_t *p = (int16_t *)realloc(w->scratch, need * sizeof(int16_t));
				if (!p)
				{
					*error = 1;
					return 0;
				}
				w->scratch = p;
				w->scratch_samples = need;
			}
			n = rwav_decode_s16(wav, w->data, w->position, (uint32_t)frames, w->scratch);
			for (size_t i = 0; i < n * ch; i++)
				((float *)dst)[i] = w->scratch[i] * (1.0f / 32768.0f);
		}
		/* Advances by the frames actually decoded, which may be fewer than requested. */
		w->position += (uint32_t)n;
		return n;
	}

	samples = frames * ch;
	/* Widened to size_t before multiplying, so the byte offset isn't computed in 32 bits. */
	src = w->data + wav->data_offset + (size_t)w->position * w->stride;
	if (s16)
	{
		if (wav->codec == RWAV_CODEC_FLOAT)
			for (size_t i = 0; i < samples; i++)
			{
				uint32_t bits = rd32(src + 4 * i);
				float x;
				memcpy(&x, &bits, 4);
				((int16_t *)dst)[i] = float_to_s16(x);
			}
		else
			rwav_decode_s16(wav, w->data, w->position, (uint32_t)frames, (int16_t *)dst);
	}
	else
	{
		float *out = (float *)dst;
		for (size_t i = 0; i < samples; i++)
		{
			switch (wav->bitspersample)
			{
				case 8:
					/* 8-bit WAV samples are unsigned around 128: 0 maps to -1.0 and 255 to
					   0.9921875. */
					out[i] = ((int)src[i] - 128) * (1.0f / 128.0f);
					break;
				case 16:
					out[i] = (int16_t)rd16(src + 2 * i) * (1.0f / 32768.0f);
					break;
				case 24:
				{
					uint32_t u = (uint32_t)src[3 * i] | ((uint32_t)src[3 * i + 1] << 8)
						| ((uint32_t)src[3 * i + 2] << 16);
					/* Sign-extends 24 bits: 0xFFFFFF flips to 0x7FFFFF, and subtracting 0x800000
					   leaves -1. */
					int32_t v = (int32_t)(u ^ 0x800000u) - 0x800000;
					out[i] = (float)v * (1.0f / 8388608.0f);
					break;
				}
				default:
				{
					uint32_t bits = rd32(src + 4 * i);
					memcpy(&out[i], &bits, 4);
					break;
				}
			}
		}
	}
	w->position += (uint32_t)frames;
	return frames;
}

/* Shared body of both read calls. *read is cleared first, so it is 0 on every error path. */
static int read_common(void *handle, int type, void *dst, size_t frames, size_t *read, int s16)
{
	size_t n;
	int error = 0;

	if (read)
		*read = 0;
	if (!handle || !dst)
		return AUDIO_TRANSFER_READ_ERROR;
	if (type == AUDIO_TYPE_WAV)
	{
		audio_transfer_wav_t *w = (audio_transfer_wav_t *)handle;
		if (!w->started)
			return AUDIO_TRANSFER_READ_ERROR;
		n = wav_read(w, dst, frames, s16, &error);
		if (error)
			return AUDIO_TRANSFER_READ_ERROR;
	}
	else if (type == AUDIO_TYPE_OGG)
	{
		audio_transfer_vorbis_t *v = (audio_transfer_vorbis_t *)handle;
		if (!v->dec)
			return AUDIO_TRANSFER_READ_ERROR;
		n = audio_transfer_vorbis_read(v, dst, frames, s16);
	}
	else
		return AUDIO_TRANSFER_READ_ERROR;
	if (read)
		*read = n;
	/* Zero frames reports the end, and so does a request for zero frames. */
	return n ? 0 : AUDIO_TRANSFER_READ_END;
}

int audio_transfer_read_s16(void *handle, int type, int16_t *dst, size_t frames, size_t *read)
{
	return read_common(handle, type, dst, frames, read, 1);
}

int audio_transfer_read_f32(void *handle, int type, float *dst, size_t frames, size_t *read)
{
	return read_common(handle, type, dst, frames, read, 0);
}

/* Seeking exactly to the length is allowed for WAV; the next read then reports the end. */
bool audio_transfer_seek(void *handle, int type, uint64_t frame)
{
	if (!handle)
		return false;
	if (type == AUDIO_TYPE_WAV)
	{
		audio_transfer_wav_t *w = (audio_transfer_wav_t *)handle;
		if (!w->started || frame > w->wav.numsamples)
			return false;
		w->position = (uint32_t)frame;
		return true;
	}
	if (type == AUDIO_TYPE_OGG)
		return audio_transfer_vorbis_seek((audio_transfer_vorbis_t *)handle, frame);
	return false;
}

/* Gives a byte offset into the input, not a frame number. */
size_t audio_transfer_buffer_tell(void *handle, int type)
{
	if (!handle)
		return 0;
	if (type == AUDIO_TYPE_WAV)
	{
		audio_transfer_wav_t *w = (audio_transfer_wav_t *)handle;
		const rwav_t *wav = &w->wav;
		if (!w->started)
			return 0;
		/* ADPCM can't be addressed per frame, so this gives the end of the block holding the
		   position. With 505 frames in a 256-byte block, position 600 lies in block 1 and yields
		   data_offset + 512. */
		if (wav->codec == RWAV_CODEC_MSADPCM || wav->codec == RWAV_CODEC_IMAADPCM)
			return wav->data_offset + (size_t)wav->block_size * (w->position / wav->frames_per_block + 1);
		return wav->data_offset + (size_t)w->position * w->stride;
	}
	if (type == AUDIO_TYPE_OGG)
		return audio_transfer_vorbis_tell((audio_transfer_vorbis_t *)handle);
	return 0;
}

/* The channel count is known only after a successful start, hence the NULL for an unstarted
   handle. */
static const int32_t *matrix_row(void *handle, int type)
{
	unsigned ch = 0;
	if (!handle)
		return NULL;
	if (type == AUDIO_TYPE_WAV)
	{
		audio_transfer_wav_t *w = (audio_transfer_wav_t *)handle;
		if (!w->started)
			return NULL;
		ch = w->wav.numchannels;
	}
	else if (type == AUDIO_TYPE_OGG)
	{
		audio_transfer_vorbis_t *v = (audio_transfer_vorbis_t *)handle;
		if (!v->dec)
			return NULL;
		ch = (unsigned)rvorbis_get_info(v->dec).channels;
	}
	else
		return NULL;
	return audio_transfer_fold_q15(type, ch);
}

/* Copies all 16 gains, left and right for each channel; entries beyond the channel count are zero. */
bool audio_transfer_stereo_matrix(void *handle, int type, int32_t *dst)
{
	const int32_t *row = matrix_row(handle, type);
	if (!row || !dst)
		return false;
	memcpy(dst, row, 16 * sizeof(int32_t));
	return true;
}

bool audio_transfer_stereo_matrix_f32(void *handle, int type, float *dst)
{
	const int32_t *row = matrix_row(handle, type);
	if (!row || !dst)
		return false;
	/* 23170 / 32768 is 0.70709, so that entry is replaced by the closer float for the square root
	   of one half. */
	for (int i = 0; i < 16; i++)
		dst[i] = row[i] == 23170 ? 0.70710677f : (float)row[i] / 32768.0f;
	return true;
}

/* Returns a pointer into a static table, which the caller must not free. Counts outside 1 to 8
   give NULL because the tables have no usable row for them. */
const int32_t *audio_transfer_fold_q15(int type, unsigned channels)
{
	if (channels < 1 || channels > 8)
		return NULL;
	return (type == AUDIO_TYPE_OGG || type == 6) ? fold_vorbis[channels] : fold_wav[channels];
}

/* Releases what the handle owns, then the handle. A type that audio_transfer_new doesn't create is
   left untouched. */
void audio_transfer_free(void *handle, int type)
{
	if (!handle)
		return;
	if (type == AUDIO_TYPE_WAV)
		free(((audio_transfer_wav_t *)handle)->scratch);
	else if (type == AUDIO_TYPE_OGG)
		audio_transfer_vorbis_free((audio_transfer_vorbis_t *)handle);
	else
		return;
	free(handle);
}

int audio_transfer_lpcm_format(void *handle, int type) { (void)handle; (void)type; return 0; }
int audio_transfer_webm_audio_type(const void *data, size_t size) { (void)data; (void)size; return 0; }
int audio_transfer_webm_audio_track_type(const void *data, size_t size, int track)
{
	(void)data;
	(void)size;
	(void)track;
	return 0;
}
int audio_transfer_set_container_track(void *handle, int type, int track)
{
	(void)handle;
	(void)type;
	(void)track;
	return 0;
}
int audio_transfer_set_start_trim(void *handle, int type, uint64_t frames)
{
	(void)handle;
	(void)type;
	(void)frames;
	return 0;
}
int audio_transfer_seek_begin_format(void *handle, int type) { (void)handle; (void)type; return 0; }
int audio_transfer_seek_begin(void *handle, int type) { (void)handle; (void)type; return 0; }
int audio_transfer_buffer_read_end(void *handle, int type) { (void)handle; (void)type; return 0; }
void audio_transfer_set_avail(void *handle, int type, size_t count)
{
	(void)handle;
	(void)type;
	(void)count;
}
int audio_transfer_container_track(void *handle, int type) { (void)handle; (void)type; return -1; }
int audio_transfer_seek_step(void *handle, int type) { (void)handle; (void)type; return -1; }
/* Echoes the requested rate; the handle is neither read nor changed. */
unsigned audio_transfer_set_output_rate(unsigned rate, void *handle, int type)
{
	(void)handle;
	(void)type;
	return rate;
}
