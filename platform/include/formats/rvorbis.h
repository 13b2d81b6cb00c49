/* Vorbis I audio decoder. Three ways in: a whole Ogg file in memory (pull
 * decoder), bare Vorbis packets (packet interface), and Ogg bytes pushed in
 * pieces of any size (push stream). Output is float or 16-bit; 16-bit output
 * runs a fixed-point path with no floating-point work per sample.
 * Nothing here prints or throws; failures are return values and an error
 * code kept in the decoder. */
#ifndef RVORBIS_H
#define RVORBIS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct rvorbis rvorbis;
typedef struct rvorbis_stream rvorbis_stream_t;

/* A caller-owned arena: every allocation of the decoder comes from it. Its
 * length must be a multiple of 4. */
typedef struct
{
	char *alloc_buffer;
	int alloc_buffer_length_in_bytes;
} rvorbis_alloc;

typedef struct
{
	unsigned int sample_rate;
	int channels;
	unsigned int setup_memory_required;
	unsigned int setup_temp_memory_required;
	unsigned int temp_memory_required;
	int max_frame_size; /* the long block size / 2 */
} rvorbis_info;

enum rvorbis_error
{
	RVORBIS_E_NONE = 0,
	RVORBIS_E_OUT_OF_MEMORY = 2,
	RVORBIS_E_UNSUPPORTED = 3,
	RVORBIS_E_TOO_MANY_CHANNELS = 4,
	RVORBIS_E_UNEXPECTED_EOF = 10,
	RVORBIS_E_SEEK_INVALID = 11,
	RVORBIS_E_INVALID_SETUP = 20,
	RVORBIS_E_INVALID_STREAM = 21,
	RVORBIS_E_MISSING_CAPTURE_PATTERN = 30,
	RVORBIS_E_INVALID_STREAM_VERSION = 31,
	RVORBIS_E_CONTINUED_PACKET_FLAG = 32,
	RVORBIS_E_INVALID_FIRST_PAGE = 34,
	RVORBIS_E_NO_LAST_PAGE = 36,
	RVORBIS_E_SEEK_FAILED = 37
};

/* ---- whole file in memory ---- */

/* Opens a decoder on an Ogg Vorbis file of len bytes; the data must outlive
 * the decoder. NULL on failure, with the code in *error when given. */
rvorbis *rvorbis_open_memory(const unsigned char *data, int len, int *error,
	const rvorbis_alloc *alloc);
rvorbis_info rvorbis_get_info(rvorbis *f);
/* The last error code; reading it clears it. */
int rvorbis_get_error(rvorbis *f);
void rvorbis_close(rvorbis *f);
/* How far into its byte source the decoder has read. */
unsigned int rvorbis_buffer_tell(rvorbis *f);
/* Interleaved frames for channels outputs (missing ones are zero, extra ones
 * dropped): at most num_values / channels frames. Returns the frames written;
 * 0 at the end of the stream. */
int rvorbis_get_samples_float_interleaved(rvorbis *f, int channels, float *buffer,
	int num_floats);
int rvorbis_get_samples_s16_interleaved(rvorbis *f, int channels, int16_t *buffer,
	int num_shorts);
/* Back to the first sample. 1 on success. */
int rvorbis_seek_start(rvorbis *f);
/* The next sample read is sample_number (clamped to the last sample). 1 on success. */
int rvorbis_seek(rvorbis *f, unsigned int sample_number);
/* Total samples per channel from the last page; 0 when unknown. */
unsigned int rvorbis_stream_length_in_samples(rvorbis *f);
/* Selects fixed-point (1) or float (0) decoding; the samples not yet read are
 * converted, so nothing is lost by switching. */
rvorbis *rvorbis_set_output_mode(rvorbis *f, int fixed);

/* ---- bare packets ---- */

/* Opens a decoder from the identification header (30 bytes) and the setup
 * header. The setup bytes must outlive the decoder. */
rvorbis *rvorbis_open_packets(const unsigned char *ident, int ident_len,
	const unsigned char *setup, int setup_len, int *error, const rvorbis_alloc *alloc);
/* Forgets the overlap and position: the next packet is decoded as the first. */
void rvorbis_packet_reset(rvorbis *f);
/* Decodes one audio packet (fixed selects the fixed-point path). Returns the
 * frames it made readable, 0 for the first packet or a header packet, -1 on
 * a bad call. */
int rvorbis_packet_decode(rvorbis *f, const unsigned char *packet, int len, int fixed);
/* Frames decoded and not yet read. */
int rvorbis_packet_pending(rvorbis *f);
int rvorbis_packet_read_float(rvorbis *f, int channels, float *buffer, int num_floats);
int rvorbis_packet_read_s16(rvorbis *f, int channels, int16_t *buffer, int num_shorts);
/* The frames a packet will make readable, from its first bits only; -1 for a
 * bad packet. */
int rvorbis_packet_frames(rvorbis *f, const unsigned char *packet, int len);

/* ---- push stream ---- */

rvorbis_stream_t *rvorbis_stream_new(void);
void rvorbis_stream_free(rvorbis_stream_t *s);
/* The next input piece; it is read in place and must stay valid until the
 * next call of rvorbis_stream_process returns. */
rvorbis_stream_t *rvorbis_stream_set_in(rvorbis_stream_t *s, const void *data, size_t size);
void rvorbis_stream_set_out_s16(rvorbis_stream_t *s, int16_t *buffer, size_t frames);
rvorbis_stream_t *rvorbis_stream_set_out_f32(rvorbis_stream_t *s, float *buffer, size_t frames);
/* Runs until the output is full (0; with no output window: once the decoder
 * exists), the input is used up (1), the stream ended (2) or a fatal error
 * (-1). Reports the input bytes consumed and frames produced so far. */
int rvorbis_stream_process(rvorbis_stream_t *s, size_t *consumed, size_t *produced);
int rvorbis_stream_info(rvorbis_stream_t *s, rvorbis_info *info);
rvorbis *rvorbis_stream_decoder(rvorbis_stream_t *s);
uint64_t rvorbis_stream_granule(rvorbis_stream_t *s);
/* The output position in frames. */
uint64_t rvorbis_stream_tell(rvorbis_stream_t *s);
int rvorbis_stream_pos_known(rvorbis_stream_t *s);
/* The stream error (0 or -1); reading it clears it. -1 for NULL. */
int rvorbis_stream_get_error(rvorbis_stream_t *s);
/* Back to the start of the data, position 0: the first logical stream of a
 * chained file, whose headers are read again when the decoder is a later one's. */
rvorbis_stream_t *rvorbis_stream_rewind(rvorbis_stream_t *s);
/* Back to the first page of a chained file's logical stream whose first frame
 * is at the given output position: the next input begins with that page, and
 * the stream's headers are read anew. The decoder pointer stays valid until
 * the new setup header replaces it. */
rvorbis_stream_t *rvorbis_stream_rewind_to(rvorbis_stream_t *s, uint64_t position);
/* Ready to resynchronise at any byte offset within the current logical
 * stream; the position is unknown until a page with a granule position has
 * been delivered. */
void rvorbis_stream_reset(rvorbis_stream_t *s);

#ifdef __cplusplus
}
#endif

#endif
