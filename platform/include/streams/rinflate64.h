/* Deflate64 decoder: the extended DEFLATE of ZIP archives, with a 64 KiB window,
 * length symbol 285 meaning 3 plus 16 extra bits (up to 65538) and distance symbols
 * 30 and 31 (up to 65536). Raw data only: no wrapper, dictionary or stop points.
 *
 * Instead of stopping inside a header or a symbol, the decoder waits until at least
 * 1024 input bytes are at hand before it begins a block header or a symbol, unless
 * the input is marked final; past the end of final input it reads zero bytes and
 * counts them, and refuses the data when it used any of them. The output never
 * passes its capacity. One state is used by one thread at a time. */
#ifndef RETRO_STREAMS_RINFLATE64_H
#define RETRO_STREAMS_RINFLATE64_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct rinflate64_state rinflate64_state;

/* A new state, or NULL when memory is short. */
rinflate64_state *rinflate64_new(void);

void rinflate64_free(rinflate64_state *s);

/* Decodes from in into out (a new buffer each call; the window carries the
 * history). Returns 1 when the final block has ended (and on every later call), 0
 * when more input or more output room is needed, -2 on invalid or truncated data
 * (and on every later call). consumed receives the input bytes taken during the
 * call, produced the bytes written; either may be NULL. Input not consumed is handed
 * in again, followed by new input, on the next call. */
int rinflate64_process(rinflate64_state *s, const void *in, uint32_t in_len, int in_final, uint32_t *consumed,
	void *out, uint32_t out_cap, uint32_t *produced);

/* One shot: decodes all of in into out. 1 with *produced set; -2 for invalid data,
 * for output too small to hold everything, or when memory is short (*produced is
 * then 0). produced may be NULL. */
int rinflate64_decode(void *out, uint32_t out_cap, const void *in, uint32_t in_len, uint32_t *produced);

#ifdef __cplusplus
}
#endif

#endif
