/* Streaming DEFLATE encoder: raw DEFLATE, a zlib stream or a gzip member.
 *
 * Like the inflater it works on caller-owned buffers and can stop whenever the
 * output is full or the input is used up, continuing exactly there on the next call.
 * Matches come from hash chains over a sliding window, lazily evaluated at levels 4
 * to 9, and each block is written stored, with the fixed codes or with its own codes,
 * whichever costs the fewest bits. One state is used by one thread at a time;
 * states share nothing. There is no reset: a new stream needs a new state. */
#ifndef RETRO_STREAMS_RDEFLATE_H
#define RETRO_STREAMS_RDEFLATE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct rdeflate_state rdeflate_state;

/* A new state, or NULL when memory is short. level 0 writes stored blocks only,
 * 1 to 9 trade speed for size (parameters of levels below 0 or above 9 are those of 0
 * and 9, except that a negative level still chooses the cheapest block kind for its
 * literals). window_bits: negative raw DEFLATE, 0 to 15 zlib, 16 and above gzip; its
 * magnitude gives the window (32 and above, 0 and 16: 32 KiB; 1 to 8: 256 bytes). */
rdeflate_state *rdeflate_new(int level, int window_bits);

void rdeflate_free(rdeflate_state *s);

/* Makes data the input buffer; it must stay valid until consumed or replaced. */
void rdeflate_set_in(rdeflate_state *s, const void *data, uint32_t len);

/* Makes buf the output buffer, with nothing written to it yet. */
void rdeflate_set_out(rdeflate_state *s, void *buf, uint32_t capacity);

/* Requests a sync flush: once all input given so far is encoded, the output ends at
 * a byte boundary with an empty stored block (00 00 FF FF), so everything so far can
 * be decoded. Ignored while a flush is under way. */
void rdeflate_flush(rdeflate_state *s);

/* Marks that no more input will come: the final block and the trailer follow. */
void rdeflate_finish(rdeflate_state *s);

/* Works until the input is used up or the output is full (0), or the whole stream,
 * trailer included, has been written (1, and 1 on every later call). consumed and
 * produced receive the bytes taken and written during the call; either may be NULL. */
int rdeflate_process(rdeflate_state *s, uint32_t *consumed, uint32_t *produced);

#ifdef __cplusplus
}
#endif

#endif
