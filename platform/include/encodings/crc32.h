/* Running CRCs over byte buffers.
 *
 * Each function takes the running value, the next piece of data and its length, and
 * returns the new running value: a checksum over data that arrives in pieces is the
 * result of passing each return value back in with the next piece. A length of 0
 * returns the running value unchanged and never touches the data, which may then be
 * NULL. The data may have any alignment. The functions keep no state and are safe on
 * any thread. */
#ifndef RETRO_ENCODINGS_CRC32_H
#define RETRO_ENCODINGS_CRC32_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The CRC-32 of ZIP, gzip and PNG (reflected, polynomial 0xEDB88320, inverted on
 * entry and exit). Start with 0; the CRC of "123456789" is 0xCBF43926. */
uint32_t encoding_crc32(uint32_t crc, const void *data, uint32_t len);

/* Test probes: the same result as encoding_crc32 through the slicing tables alone,
 * and whether encoding_crc32 folds with carry-less multiplication on this processor
 * (1) or uses the tables too (0). */
uint32_t rd_probe_crc32_tables(uint32_t crc, const void *data, uint32_t len);
int rd_probe_crc32_folding(void);

/* The CRC-32 of Ogg pages (polynomial 0x04C11DB7 most significant bit first, no
 * inversion). Start with 0 over the page header with its checksum field zeroed. */
uint32_t encoding_crc32_ogg(uint32_t crc, const void *data, uint32_t len);

/* A 16-bit CRC with the CCITT polynomial 0x1021, most significant bit first, no
 * inversion; the start value is the caller's (0xFFFF for CRC-16/CCITT-FALSE). Only
 * the low 16 bits of crc are used, and the result lies in 0 to 65535. */
int encoding_crc16_ccitt(int crc, const void *data, uint32_t len);

#ifdef __cplusplus
}
#endif

#endif
