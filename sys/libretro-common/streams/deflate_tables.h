/* Constant tables of the DEFLATE format, shared by the inflater and the encoder. */
#ifndef RETRO_STREAMS_DEFLATE_TABLES_H
#define RETRO_STREAMS_DEFLATE_TABLES_H

#include <stdint.h>

/* Base and extra-bit count of the length symbols 257 to 285 (285 is 258, no extra). */
extern const uint16_t rd_len_base[29];
extern const uint8_t rd_len_extra[29];
/* Base and extra-bit count of the distance symbols 0 to 29. */
extern const uint16_t rd_dist_base[30];
extern const uint8_t rd_dist_extra[30];
/* The order in which a dynamic header stores the code-length code's lengths. */
extern const uint8_t rd_clen_order[19];
/* Every byte with its bit order reversed. */
extern const uint8_t rinf_rev8[256];

/* code's low len bits (len 1 to 16) in reverse order. */
static inline unsigned rd_reverse_bits(unsigned code, unsigned len)
{
	unsigned r = (unsigned)rinf_rev8[code & 0xFF] << 8 | rinf_rev8[(code >> 8) & 0xFF];
	return r >> (16 - len);
}

#endif
