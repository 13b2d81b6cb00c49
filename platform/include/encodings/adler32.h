/* The Adler-32 checksum of the zlib format.
 *
 * The running value holds the byte sum A in its low 16 bits and the sum of sums B in
 * its high 16 bits; start with 1. A length of 0 returns the running value unchanged
 * and never touches the data, which may then be NULL. The data may have any
 * alignment; the function keeps no state and is safe on any thread. */
#ifndef RETRO_ENCODINGS_ADLER32_H
#define RETRO_ENCODINGS_ADLER32_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

uint32_t encoding_adler32(uint32_t adler, const void *data, uint32_t len);

/* Test probes: the same result as encoding_adler32, computed by the portable loop
 * (rd_probe_adler32) and by the widest vector loop this build has
 * (rd_probe_adler32_on), whose step in bytes rd_probe_adler32_widest gives. */
uint32_t rd_probe_adler32(uint32_t adler, const void *data, uint32_t len);
uint32_t rd_probe_adler32_on(uint32_t adler, const void *data, uint32_t len);
int rd_probe_adler32_widest(void);

#ifdef __cplusplus
}
#endif

#endif
