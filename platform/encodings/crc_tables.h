/* The slice-by-8 tables of the CRCs, constant data shared by their loops. */
#ifndef RETRO_ENCODINGS_CRC_TABLES_H
#define RETRO_ENCODINGS_CRC_TABLES_H

#include <stdint.h>

extern const uint32_t crc32_slice8[8][256];
extern const uint32_t crc32_ogg_slice8[8][256];
extern const uint16_t crc16_ccitt_slice8[8][256];

#endif
