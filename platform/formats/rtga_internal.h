/* TGA decoder internals: its row converters. Not a public header; the tests
 * include it to check each vector form against the plain one. */
#ifndef TAVRO_FORMATS_RTGA_INTERNAL_H
#define TAVRO_FORMATS_RTGA_INTERNAL_H

#include <stdint.h>

#include <formats/rtga.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The row converters, narrowest first; a processor runs every form up to its best. */
enum {
	RTGA_KERNEL_PLAIN = 0,
	RTGA_KERNEL_SSSE3 = 1,
	RTGA_KERNEL_AVX2 = 2
};

/* The widest converter this processor runs (RTGA_KERNEL_PLAIN off x86). */
int rtga_best_kernel(void);

/* w pixels of comp (3 or 4) file bytes each at in to output words at out, bytes
 * R, G, B, A when rgba, else B, G, R, A, through the given converter (clamped to
 * the best one). Reads only the w * comp bytes at in; writes only out[0..w). */
void rtga_convert_pixels(int kernel, uint32_t *out, const uint8_t *in, int w, int comp, int rgba);

/* Pictures with more bytes of rows than this write them with streaming stores
 * where the processor has them (AVX2): such rows leave the cache before they
 * are used, the file's bytes passing through it as well, so a store that reads
 * its line first only adds traffic; smaller pictures keep the cached stores,
 * which are the faster while the rows stay in the cache. */
#define RTGA_STREAM_BYTES (2u << 20)

/* rtga_convert_pixels through the best converter with streaming stores (the
 * cached best one where there are none); the rows written are the same. */
void rtga_stream_pixels(uint32_t *out, const uint8_t *in, int w, int comp, int rgba);

/* The state's later decodes use the given converter (clamped to the best one);
 * a new state uses the best. */
void rtga_use_kernel(rtga_state *state, int kernel);

#ifdef __cplusplus
}
#endif

#endif
