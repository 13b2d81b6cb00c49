/* Streaming DEFLATE decoder: raw DEFLATE, a zlib stream or a gzip member.
 *
 * The caller owns both buffers. It hands the decoder an input buffer and an output
 * buffer, calls rinflate_process until it returns 1, and may replace either buffer
 * between calls. The decoder keeps everything it needs, including the last 32 KiB of
 * output, to stop at any input or output byte and continue on the next call, so the
 * output buffer may be small and may change from call to call.
 *
 * Contracts:
 * - The input buffer stays valid and unchanged until consumed or replaced.
 * - The output buffer stays valid, and the bytes written to it stay unchanged, until
 *   the next rinflate_set_out: matches copy from them.
 * - The decoder may write up to 15 bytes beyond the produced count, always within the
 *   capacity; those bytes carry no meaning.
 * - The output never passes the capacity, so the capacity is also the caller's limit
 *   on how much a stream may expand: a stream that would produce more (a zip bomb)
 *   returns 0 with the output full and input left, and a caller at its limit reports
 *   that as an error instead of giving more room.
 * - One state is used by one thread at a time; states share nothing. */
#ifndef RETRO_STREAMS_RINFLATE_H
#define RETRO_STREAMS_RINFLATE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct rinflate_state rinflate_state;

/* A new state, or NULL when memory is short. window_bits selects the wrapper:
 * negative raw DEFLATE (starting at a block header), 0 to 15 zlib, 16 to 31 gzip,
 * 32 and above zlib or gzip chosen by the first byte. The window is always 32 KiB. */
rinflate_state *rinflate_new(int window_bits);

/* Frees the state; NULL is harmless. */
void rinflate_free(rinflate_state *s);

/* Makes the state ready for a new stream with the wrapper selected as by
 * rinflate_new: forgets the buffers, the bit buffer, the window, the checksums and
 * all progress; keeps the stop-at-block setting, and stops again before the first
 * block when it is set. NULL is ignored. */
void rinflate_reset(rinflate_state *s, int window_bits);

/* Makes data the input buffer. Bits already taken from the previous buffer are
 * still used first. */
void rinflate_set_in(rinflate_state *s, const void *data, uint32_t len);

/* Makes buf the output buffer with nothing written yet; matches may reach back into
 * the whole window of earlier output. */
void rinflate_set_out(rinflate_state *s, void *buf, uint32_t capacity);

/* Changes the capacity of the current output buffer, which stays where it is; a
 * capacity below the bytes already written changes nothing. */
void rinflate_extend_out(rinflate_state *s, uint32_t capacity);

/* Before the first rinflate_process of a stream: the last min(len, 32768) bytes of
 * data become history that precedes all output. Ignored when s or data is NULL. */
void rinflate_set_dictionary(rinflate_state *s, const void *data, uint32_t len);

/* Nonzero: rinflate_process returns 2 before the first block and after every
 * non-final block, standing at the block header. NULL is ignored. */
void rinflate_set_stop_at_block(rinflate_state *s, int flag);

/* The position, in bits from the start of the current input buffer, of the next
 * bit the decoder will read; negative while bits of an earlier buffer are unread.
 * 0 for NULL. */
int64_t rinflate_tell_bits(const rinflate_state *s);

/* Drops bit & 7 bits from the input at the start of the next rinflate_process.
 * With a raw state, rinflate_set_dictionary holding the 32 KiB of output before a
 * stop and input starting at the byte that holds the stop's first bit, this resumes
 * a stream at a block boundary; such a state reads no trailer. NULL is ignored. */
void rinflate_set_start_bit(rinflate_state *s, int bit);

/* Decodes until the input is used up or the output is full (0), the stream has
 * ended with its trailer checked (1, and 1 on every later call), stop-at-block stands
 * at a block header (2), or the data is corrupt (-2, and -2 on every later call until
 * a reset). consumed receives the input bytes taken into the bit buffer during the
 * call (a few bytes beyond the stream's end may be taken; rinflate_tell_bits gives
 * the exact end), produced the output bytes written; either may be NULL. */
int rinflate_process(rinflate_state *s, uint32_t *consumed, uint32_t *produced);

/* For tests: nonzero makes s decode with the plain fast loop even where the
 * processor has the bit-field extract one (rd_probe_rinflate_bextr: nonzero when it
 * has); 0 goes back to the best one. The choice stays across rinflate_reset. NULL is
 * ignored. */
void rd_probe_rinflate_plain(rinflate_state *s, int plain);
int rd_probe_rinflate_bextr(void);

#ifdef __cplusplus
}
#endif

#endif
